#include "recorders/rtp/rtppacketbuffer.h"

static constexpr int32_t kWrapWindow   = 500;
static constexpr int     kMaxHeldBack  = 500;
static constexpr int     kKeptHeldBack = 100;

void RTPPacketBuffer::StoreDataPacket(const UDPPacket &udp_packet)
{
    // Without its 4 header bytes a datagram has no sequence number to
    // order it by; it goes back to the pool unused.
    if (udp_packet.Data().size() < 4)
    {
        ReleasePacket(udp_packet);
        return;
    }

    RTPDataPacket packet(udp_packet);
    uint32_t seq = packet.SequenceNumber();

    // A low number shortly after high ones belongs to the next cycle; the
    // wrap is taken for good once no high number has been seen for a while.
    const bool wasHigh = m_highSeqCountdown > 0;
    if (seq > 32768)
        m_highSeqCountdown = kWrapWindow;
    else
        m_highSeqCountdown--;
    if (m_highSeqCountdown < 0)
        m_highSeqCountdown = 0;

    if (m_highSeqCountdown > 0 && seq < uint32_t(kWrapWindow))
        seq += 65536;
    else if (m_highSeqCountdown == 0 && wasHigh)
        m_wrapOffset += 65536;

    const uint64_t key = uint32_t(seq + uint32_t(m_wrapOffset));
    m_lastKey = key;
    // A duplicate replaces the earlier copy, which is freed, not pooled.
    m_unordered[key] = packet;

    if (m_unordered.size() > kMaxHeldBack)
    {
        while (m_unordered.size() > kKeptHeldBack)
        {
            auto first = m_unordered.begin();
            m_ready.push_back(*first);
            m_unordered.erase(first);
        }
    }
}

void RTPPacketBuffer::StoreFECPacket(const UDPPacket &packet, uint /*fec_index*/)
{
    ReleasePacket(packet);
}
