#ifndef RTPPACKETBUFFER_H
#define RTPPACKETBUFFER_H

#include <cstdint>

#include <QMap>

#include "recorders/rtp/packetbuffer.h"
#include "recorders/rtp/rtpdatapacket.h"
#include "zorvtvexp.h"

// RTP packets held back and released in sequence-number order, across the
// wrap of the 16-bit sequence number. Release is in batches: once more
// than 500 packets are held, all but the last 100 go out, so a packet that
// arrives late still overtakes later numbers and a lost one is not waited
// for.
class ZTV_PUBLIC RTPPacketBuffer : public PacketBuffer
{
  public:
    void StoreDataPacket(const UDPPacket &packet) override;
    void StoreFECPacket(const UDPPacket &packet, uint fec_index) override;

    // Ordering key of the packet stored last, for the tests of the wrap.
    uint64_t LastKey(void) const { return m_lastKey; }
    int      HeldBackSize(void) const { return m_unordered.size(); }

  private:
    int32_t                        m_highSeqCountdown {0};
    uint64_t                       m_wrapOffset {0};
    QMap<uint64_t, RTPDataPacket>  m_unordered;
    uint64_t                       m_lastKey {0};
};

#endif // RTPPACKETBUFFER_H
