#ifndef PACKETBUFFER_H
#define PACKETBUFFER_H

#include <cstdint>
#include <deque>

#include <QMap>

#include "recorders/rtp/udppacket.h"
#include "zorvtvexp.h"

// Between the sockets and the listeners of an IPTV stream: a pool of empty
// packets, so that steady reception reuses packet storage, and the packets
// ready for delivery. Used on one thread only.
class ZTV_PUBLIC PacketBuffer
{
  public:
    PacketBuffer(void);
    virtual ~PacketBuffer() = default;
    PacketBuffer(const PacketBuffer &) = delete;
    PacketBuffer &operator=(const PacketBuffer &) = delete;

    virtual void StoreDataPacket(const UDPPacket &packet) = 0;
    virtual void StoreFECPacket(const UDPPacket &packet, uint fec_index) = 0;

    UDPPacket TakeEmptyPacket(void);
    // Packets of another generation (made before the keys wrapped, or by
    // another buffer) are dropped rather than pooled.
    void      ReleasePacket(const UDPPacket &packet);

    bool      HasReadyPacket(void) const { return !m_ready.empty(); }
    // A packet with key 0 and no data when none is ready.
    UDPPacket TakeReadyPacket(void);

    int       EmptyPoolSize(void) const { return m_emptyPool.size(); }
    int       ReadySize(void) const { return int(m_ready.size()); }

  protected:
    uint64_t                 m_nextKey {0};
    QMap<uint64_t, UDPPacket> m_emptyPool;
    // Packets are polymorphic, so a QList would allocate each one on its
    // own; about 1,900 a second pass through here per 20 Mbit/s stream.
    std::deque<UDPPacket>     m_ready;
};

#endif // PACKETBUFFER_H
