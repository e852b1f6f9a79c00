// The one file that reaches below the stock library's public interface:
// the input-format record with its entry points and private-data size, and
// the two stream set-up functions the library exports for its own demuxers.
// Everything here is pinned to the ABI of libavformat 59 as Debian ships it.

#include "mpegts/mpegtsdemux_p.h"

extern "C" {
#include <libavformat/version.h>

// Exported by libavformat 59 for its demuxers, not declared in its public
// headers.
void avpriv_set_pts_info(AVStream *st, int pts_wrap_bits,
                         unsigned int pts_num, unsigned int pts_den);
void avpriv_stream_set_need_parsing(AVStream *st, enum AVStreamParseType type);
}

static_assert(LIBAVFORMAT_VERSION_MAJOR == 59,
              "the mpegts input format is laid out for libavformat 59");

namespace mpegts {

namespace {

AVInputFormat MakeDemuxer(void)
{
    AVInputFormat f {};
    f.name           = "mpegts";
    f.long_name      = "MPEG-2 transport stream format";
    f.flags          = AVFMT_SHOW_IDS | AVFMT_TS_DISCONT;
    f.priv_data_size = sizeof(MpegTsContext);
    f.read_probe     = Probe;
    f.read_header    = ReadHeader;
    f.read_packet    = ReadEntry;
    f.read_close     = ReadClose;
    f.read_timestamp = ReadTimestampEntry;
    return f;
}

const AVInputFormat s_demuxer = MakeDemuxer();

} // namespace

const AVInputFormat *Demuxer(void)
{
    return &s_demuxer;
}

bool IsOurDemuxer(const AVInputFormat *fmt)
{
    return fmt == &s_demuxer;
}

void SetPtsInfo(AVStream *st, int wrapBits, unsigned num, unsigned den)
{
    avpriv_set_pts_info(st, wrapBits, num, den);
}

void SetFullParsing(AVStream *st)
{
    avpriv_stream_set_need_parsing(st, AVSTREAM_PARSE_FULL);
}

void SetNoParsing(AVStream *st)
{
    avpriv_stream_set_need_parsing(st, AVSTREAM_PARSE_NONE);
}

} // namespace mpegts
