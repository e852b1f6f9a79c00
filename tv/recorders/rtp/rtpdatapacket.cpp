#include "recorders/rtp/rtpdatapacket.h"

#include "logging/zorvlogging.h"

#define LOC QString("RTPDataPacket: ")

bool RTPDataPacket::IsValid(void) const
{
    const int size = m_data.size();
    if (size < 12)
        return false;

    if (Version() != 2)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("Version incorrect %1")
            .arg(Version()));
        return false;
    }

    // Padding only comes with full-sized packets of transport stream; a
    // short padded packet is damage, not a stream.
    if (HasPadding() && size < 1328)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("HasPadding && %1 < 1328")
            .arg(size));
        return false;
    }

    int off = 12 + 4 * int(CSRCCount());
    if (off > size)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("off %1 > sz %2")
            .arg(off).arg(size));
        return false;
    }

    if (ExtensionBit())
    {
        // The extension's own 4-byte header must be there before its
        // length can be read.
        if (off + 4 > size)
        {
            LOG(VB_GENERAL, LOG_INFO, LOC + QString("off + ext %1 > sz %2")
                .arg(off + 4).arg(size));
            return false;
        }
        const uint32_t words = (uint32_t(Byte(off + 2)) << 8) | Byte(off + 3);
        off += 4 * int(words + 1);
    }

    if (off > size)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("off + ext %1 > sz %2")
            .arg(off).arg(size));
        return false;
    }

    m_payloadOffset = off;
    return true;
}
