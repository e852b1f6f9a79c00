#ifndef UDPPACKETBUFFER_H
#define UDPPACKETBUFFER_H

#include "recorders/rtp/packetbuffer.h"
#include "zorvtvexp.h"

// Plain datagrams, delivered in arrival order; FEC packets go back unused.
class ZTV_PUBLIC UDPPacketBuffer : public PacketBuffer
{
  public:
    void StoreDataPacket(const UDPPacket &packet) override;
    void StoreFECPacket(const UDPPacket &packet, uint fec_index) override;
};

#endif // UDPPACKETBUFFER_H
