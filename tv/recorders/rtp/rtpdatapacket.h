#ifndef RTPDATAPACKET_H
#define RTPDATAPACKET_H

#include <cstdint>

#include "recorders/rtp/udppacket.h"
#include "zorvtvexp.h"

// A datagram read as an RTP packet: the fixed header, the CSRC list, an
// optional header extension and trailing padding. IsValid checks that all
// of them fit in the datagram and finds where the payload starts; the
// header accessors need at least the 12 fixed bytes, which IsValid checks
// first (they read nothing and give 0 on a shorter datagram).
class ZTV_PUBLIC RTPDataPacket : public UDPPacket
{
  public:
    explicit RTPDataPacket(const UDPPacket &packet) : UDPPacket(packet) {}
    RTPDataPacket(const RTPDataPacket &other) = default;
    RTPDataPacket(void) = default;
    RTPDataPacket &operator=(const RTPDataPacket &other) = default;

    bool IsValid(void) const override;

    uint32_t Version(void) const { return Byte(0) >> 6; }
    bool     HasPadding(void) const { return (Byte(0) & 0x20) != 0; }
    bool     ExtensionBit(void) const { return (Byte(0) & 0x10) != 0; }
    uint32_t CSRCCount(void) const { return Byte(0) & 0x0f; }
    uint32_t PayloadType(void) const { return Byte(1) & 0x7f; }
    uint32_t SequenceNumber(void) const
    {
        return (uint32_t(Byte(2)) << 8) | Byte(3);
    }
    uint32_t PaddingLength(void) const
    {
        return HasPadding() && !m_data.isEmpty()
            ? uint8_t(m_data.at(m_data.size() - 1)) : 0;
    }

    enum { kPayloadTypeTS = 33 };

  protected:
    uint8_t Byte(int i) const
    {
        return i < m_data.size() ? uint8_t(m_data.at(i)) : 0;
    }

    mutable int m_payloadOffset {0};
};

#endif // RTPDATAPACKET_H
