#include "mediaformatlookup.h"

#include <atomic>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/version.h>
}

#include "mpegts/mpegtsdemux_p.h"

namespace {

std::atomic<unsigned> s_loadedVersionOverride {0};

unsigned LoadedVersion(void)
{
    const unsigned v = s_loadedVersionOverride.load();
    return v ? v : avformat_version();
}

// Our demuxer reaches below the public interface, so it runs only on the
// library release it was built against.
bool OurDemuxerUsable(void)
{
    const unsigned loaded = LoadedVersion();
    return AV_VERSION_MAJOR(loaded) == LIBAVFORMAT_VERSION_MAJOR &&
           AV_VERSION_MINOR(loaded) == LIBAVFORMAT_VERSION_MINOR;
}

const AVInputFormat *StockMpegts(void)
{
    return av_find_input_format("mpegts");
}

// An ID3v2 tag at the start of a probe buffer: its whole length, else 0.
int Id3v2TagLength(const uint8_t *buf, int size)
{
    if (size < 10 || memcmp(buf, "ID3", 3) != 0 || buf[3] == 0xff || buf[4] == 0xff ||
        (buf[6] & 0x80) || (buf[7] & 0x80) || (buf[8] & 0x80) || (buf[9] & 0x80))
    {
        return 0;
    }
    int len = ((buf[6] & 0x7f) << 21) | ((buf[7] & 0x7f) << 14) |
              ((buf[8] & 0x7f) << 7) | (buf[9] & 0x7f);
    len += 10;
    if (buf[5] & 0x10)
        len += 10;
    return len;
}

// Our probe on the buffer the stock probe scores: zeros for an empty one,
// the bytes behind a leading ID3v2 tag when enough follow it.
int OurScore(const AVProbeData *pd)
{
    static const uint8_t kZeros[AVPROBE_PADDING_SIZE] = { 0 };
    AVProbeData lpd = *pd;
    if (!lpd.buf)
    {
        lpd.buf = const_cast<uint8_t *>(kZeros);
        lpd.buf_size = 0;
    }
    if (lpd.buf_size > 10)
    {
        const int id3len = Id3v2TagLength(lpd.buf, lpd.buf_size);
        if (id3len > 0 && lpd.buf_size > id3len + 16)
        {
            lpd.buf += id3len;
            lpd.buf_size -= id3len;
        }
    }
    return mpegts::Probe(&lpd);
}

} // namespace

bool MediaFormatIsOurDemuxer(const AVInputFormat *fmt)
{
    return fmt && mpegts::IsOurDemuxer(fmt);
}

void MediaFormatSetLoadedVersionForTest(unsigned version)
{
    s_loadedVersionOverride.store(version);
}

const AVInputFormat *MediaFormatFindInputFormat(const char *name)
{
    if (!name)
        return nullptr;
    if (strcmp(name, "mpegts-ffmpeg") == 0)
        return StockMpegts();
    if (strcmp(name, "mpegts") == 0)
    {
        if (OurDemuxerUsable())
            return mpegts::Demuxer();
        const unsigned loaded = LoadedVersion();
        av_log(nullptr, AV_LOG_ERROR,
               "MediaFormat: libavformat %u.%u is loaded, the mpegts demuxer needs %d.%d; "
               "using the stock one\n",
               AV_VERSION_MAJOR(loaded), AV_VERSION_MINOR(loaded),
               LIBAVFORMAT_VERSION_MAJOR, LIBAVFORMAT_VERSION_MINOR);
        return StockMpegts();
    }
    return av_find_input_format(name);
}

const AVInputFormat *MediaFormatProbeInputFormat(const AVProbeData *pd, int isOpened,
                                                 int *scoreRet)
{
    int stockScore = 0;
    const AVInputFormat *stock = av_probe_input_format3(pd, isOpened, &stockScore);
    int best = stockScore;
    const AVInputFormat *result = stock;

    // Ours needs a file, so it is scored only for an opened input.
    if (isOpened && OurDemuxerUsable())
    {
        const int ours = OurScore(pd);
        if (ours > stockScore)
        {
            best = ours;
            result = mpegts::Demuxer();
        }
        else if (ours == stockScore)
        {
            // Both transport-stream demuxers score a buffer alike; any other
            // tie leaves the probe undecided.
            result = (stock && stock == StockMpegts()) ? mpegts::Demuxer() : nullptr;
        }
    }
    if (scoreRet)
        *scoreRet = best;
    return result;
}
