#ifndef AVFORMATDECODER_PMT_P_H
#define AVFORMATDECODER_PMT_P_H

// The PMT copy the transport-stream demuxer keeps for a format context, as
// the caption, teletext and carousel scans read it.

#include <cstdint>
#include <vector>

#include "mediaformatbridge.h"

struct AVFormatContext;

namespace afd
{
// A copy of the last PMT section, or nothing when the context has none or
// the bytes are not a whole PMT section: the table views trust the
// section length, so it must not run past the bytes kept.
inline std::vector<uint8_t> CurrentPmt(const AVFormatContext *ic)
{
    const MediaFormatBridge *bridge = ic ? MediaFormatGetBridge(ic) : nullptr;
    if (!bridge)
        return {};
    const std::vector<uint8_t> &pmt = bridge->m_pmt;
    if (pmt.size() < 12 || pmt[0] != 0x02)
        return {};
    const size_t sectionLength = 3 + (((pmt[1] & 0x0fU) << 8) | pmt[2]);
    if (sectionLength < 12 || sectionLength > pmt.size())
        return {};
    return pmt;
}
} // namespace afd

#endif // AVFORMATDECODER_PMT_P_H
