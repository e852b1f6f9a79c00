// The demuxer's filters driven by packets in memory, with the services of
// the SDT turned into programs of the format context.

#include "mpegtsparse.h"

#include <cstring>
#include <string>

extern "C" {
#include <libavutil/intreadwrite.h>
}

#include "mediaformatbridge.h"
#include "mpegts/mpegtsdemux_p.h"

namespace mpegts {

namespace {

constexpr int kSdtPid = 0x11;
constexpr int kSdtTid = 0x42;

// A length-prefixed name, or false when it runs past the end.
bool ReadName(const uint8_t **pp, const uint8_t *end, std::string *name)
{
    const uint8_t *p = *pp;
    if (end - p < 1)
        return false;
    const int len = *p++;
    if (len > end - p)
        return false;
    name->assign(reinterpret_cast<const char *>(p), size_t(len));
    *pp = p + len;
    return true;
}

void SdtCallback(MpegTsFilter *filter, const uint8_t *section, int length)
{
    auto *ts = static_cast<MpegTsContext *>(filter->u.section.opaque);
    SectionHeader h;
    const uint8_t *p = section;
    const uint8_t *end = section + length - 4;
    if (length < 4 || ParseSectionHeader(&h, &p, end) < 0 || h.tid != kSdtTid)
        return;
    // Original network id and a reserved byte.
    if (end - p < 3)
        return;
    p += 3;
    while (end - p >= 5)
    {
        const int sid = AV_RB16(p);
        const int loopLength = AV_RB16(p + 3) & 0xfff;
        p += 5;
        if (loopLength > end - p)
            return;
        const uint8_t *loopEnd = p + loopLength;
        while (loopEnd - p >= 2)
        {
            const int tag = p[0];
            const int len = p[1];
            p += 2;
            if (len > loopEnd - p)
                return;
            const uint8_t *descEnd = p + len;
            if (tag == 0x48 && len >= 1)
            {
                const uint8_t *q = p + 1;  // behind the service type
                std::string provider;
                std::string name;
                if (ReadName(&q, descEnd, &provider) && ReadName(&q, descEnd, &name))
                {
                    AVProgram *program = av_new_program(ts->stream, sid);
                    if (program)
                    {
                        av_dict_set(&program->metadata, "service_name", name.c_str(), 0);
                        av_dict_set(&program->metadata, "service_provider", provider.c_str(), 0);
                    }
                }
            }
            p = descEnd;
        }
        p = loopEnd;
    }
}

} // namespace

} // namespace mpegts

mpegts::MpegTsContext *ff_mpegts_parse_open(AVFormatContext *s)
{
    using namespace mpegts;
    auto *ts = static_cast<MpegTsContext *>(av_mallocz(sizeof(MpegTsContext)));
    if (!ts)
        return nullptr;
    ts->stream = s;
    ts->bridge = MediaFormatGetBridge(s);
    ts->rawPacketSize = kTsPacketSize;
    ts->autoGuess = 1;
    OpenSectionFilter(ts, kSdtPid, SdtCallback, ts);
    OpenSectionFilter(ts, kPatPid, PatCallback, ts);
    return ts;
}

int ff_mpegts_parse_packet(mpegts::MpegTsContext *ts, AVPacket *pkt,
                           const uint8_t *buf, int len)
{
    using namespace mpegts;
    if (!ts || !buf)
        return -1;
    ts->pkt = pkt;
    const uint8_t *p = buf;
    for (;;)
    {
        ts->stopParse = 0;
        if (len < kTsPacketSize)
            return -1;
        if (p[0] != 0x47)
        {
            ++p;
            --len;
            continue;
        }
        HandlePacket(ts, p);
        p += kTsPacketSize;
        len -= kTsPacketSize;
        if (ts->stopParse == 1)
            return int(p - buf);
    }
}

void ff_mpegts_parse_close(mpegts::MpegTsContext *ts)
{
    using namespace mpegts;
    if (!ts)
        return;
    CloseAllFilters(ts);
    ClearPrograms(ts);
    FreePesPool(ts);
    av_free(ts);
}
