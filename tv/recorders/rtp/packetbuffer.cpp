#include "recorders/rtp/packetbuffer.h"

#include <QRandomGenerator>

PacketBuffer::PacketBuffer(void)
{
    // A random start for the keys keeps the generations of buffers apart:
    // the upper half of every key this buffer issues stays the same (all
    // zeros or all ones) until the lower half overflows.
    auto *rng = QRandomGenerator::global();
    while (m_nextKey == 0)
    {
        // Four draws of 31 bits, shifted and mixed with 32-bit wrap-around.
        uint32_t r[4];
        for (uint32_t &v : r)
            v = rng->generate() & 0x7fffffff;
        const auto mixed = int32_t((r[0] << 24) ^ (r[1] << 16) ^
                                   (r[2] << 8) ^ r[3]);
        m_nextKey = uint64_t(int64_t(mixed));
    }
}

UDPPacket PacketBuffer::TakeEmptyPacket(void)
{
    if (m_emptyPool.isEmpty())
        return UDPPacket(m_nextKey++);

    auto first = m_emptyPool.begin();
    UDPPacket packet = *first;
    m_emptyPool.erase(first);
    return packet;
}

void PacketBuffer::ReleasePacket(const UDPPacket &packet)
{
    if ((packet.Key() >> 32) == (m_nextKey >> 32))
        m_emptyPool[packet.Key()] = packet;
}

UDPPacket PacketBuffer::TakeReadyPacket(void)
{
    if (m_ready.empty())
        return UDPPacket(0);
    UDPPacket packet = m_ready.front();
    m_ready.pop_front();
    return packet;
}
