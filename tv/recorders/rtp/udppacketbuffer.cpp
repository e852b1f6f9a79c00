#include "recorders/rtp/udppacketbuffer.h"

void UDPPacketBuffer::StoreDataPacket(const UDPPacket &packet)
{
    m_ready.push_back(packet);
}

void UDPPacketBuffer::StoreFECPacket(const UDPPacket &packet, uint /*fec_index*/)
{
    ReleasePacket(packet);
}
