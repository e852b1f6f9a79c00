#ifndef RTPTSDATAPACKET_H
#define RTPTSDATAPACKET_H

#include "recorders/rtp/rtpdatapacket.h"
#include "zorvtvexp.h"

// An RTP packet that carries MPEG-2 transport stream. The payload is valid
// only after IsValid has found where it starts.
class ZTV_PUBLIC RTPTSDataPacket : public RTPDataPacket
{
  public:
    explicit RTPTSDataPacket(const RTPDataPacket &packet)
        : RTPDataPacket(packet) {}

    const unsigned char *TSPayload(void) const
    {
        return reinterpret_cast<const unsigned char *>(m_data.constData()) +
               m_payloadOffset;
    }
    uint32_t TSPayloadSize(void) const
    {
        const int size = m_data.size() - m_payloadOffset - int(PaddingLength());
        return size < 0 ? 0 : uint32_t(size);
    }
};

#endif // RTPTSDATAPACKET_H
