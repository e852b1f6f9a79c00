// Feeds datagrams to the RTP and UDP packet buffers and reads every packet
// they release as the IPTV stream handler does: header checks, payload
// bounds, padding. The input is a run of datagrams, each preceded by a
// 16-bit length, so the fuzzer controls sizes and sequence numbers.
#include <cstddef>
#include <cstdint>

#include "recorders/rtp/rtppacketbuffer.h"
#include "recorders/rtp/rtptsdatapacket.h"
#include "recorders/rtp/udppacketbuffer.h"
#include "fuzzcommon.h"

static volatile uint32_t g_sink;

static void Drain(PacketBuffer &buffer)
{
    while (buffer.HasReadyPacket())
    {
        RTPDataPacket packet(buffer.TakeReadyPacket());
        if (packet.IsValid() && packet.PayloadType() == RTPDataPacket::kPayloadTypeTS)
        {
            RTPTSDataPacket ts(packet);
            if (ts.IsValid())
            {
                const unsigned char *payload = ts.TSPayload();
                uint32_t sum = ts.SequenceNumber();
                for (uint32_t i = 0; i < ts.TSPayloadSize(); ++i)
                    sum += payload[i];
                g_sink = sum;
            }
        }
        buffer.ReleasePacket(packet);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    RTPPacketBuffer rtp;
    UDPPacketBuffer udp;
    size_t pos = 0;
    uint32_t count = 0;
    while (pos + 2 <= size)
    {
        size_t length = (size_t(data[pos]) << 8) | data[pos + 1];
        pos += 2;
        if (length > size - pos)
            length = size - pos;

        for (PacketBuffer *buffer : {static_cast<PacketBuffer *>(&rtp),
                                     static_cast<PacketBuffer *>(&udp)})
        {
            UDPPacket packet = buffer->TakeEmptyPacket();
            packet.Data() = QByteArray(reinterpret_cast<const char *>(data + pos),
                                       int(length));
            if (count % 7 == 6)
                buffer->StoreFECPacket(packet, count % 2);
            else
                buffer->StoreDataPacket(packet);
        }
        pos += length;
        ++count;
        // Release in between too, as the write timer does.
        if (count % 64 == 0)
        {
            Drain(rtp);
            Drain(udp);
        }
    }
    Drain(rtp);
    Drain(udp);
    return 0;
}
