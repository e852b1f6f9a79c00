#ifndef UDPPACKET_H
#define UDPPACKET_H

#include <cstdint>

#include <QByteArray>

#include "zorvtvexp.h"

// One received datagram. The key identifies the packet within the pool of
// the buffer that made it; key 0 stands for "no packet".
class ZTV_PUBLIC UDPPacket
{
  public:
    explicit UDPPacket(uint64_t key) : m_key(key) {}
    UDPPacket(void) = default;
    UDPPacket(const UDPPacket &other) = default;
    UDPPacket &operator=(const UDPPacket &other) = default;
    virtual ~UDPPacket() = default;

    virtual bool IsValid(void) const { return true; }

    uint64_t Key(void) const { return m_key; }
    // Write access: a pooled packet's bytes are resized for the next
    // datagram and keep their storage.
    QByteArray &Data(void) { return m_data; }
    const QByteArray &Data(void) const { return m_data; }

  protected:
    uint64_t   m_key {0};
    QByteArray m_data;
};

#endif // UDPPACKET_H
