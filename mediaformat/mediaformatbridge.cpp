#include "mediaformatbridge.h"

#include <mutex>
#include <unordered_map>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

namespace {

// Looked up at open, close and stream changes only, never per packet.
std::mutex s_bridgesLock;
std::unordered_map<const AVFormatContext *, MediaFormatBridge *> s_bridges;

} // namespace

const char *MediaFormatDataCodecName(uint32_t id)
{
    switch (id)
    {
        case kDataCodecMpeg2Vbi: return "MPEG2VBI";
        case kDataCodecDvbVbi:   return "DVB_VBI";
        case kDataCodecDsmccB:   return "DSMCC_B";
        default:                 return nullptr;
    }
}

void MediaFormatPictureCaptionsFromFrame(const AVFrame *frame,
                                         MediaFormatPictureCaptions &out)
{
    out.atsc.clear();
    out.scte.clear();
    const AVFrameSideData *sd =
        frame ? av_frame_get_side_data(frame, AV_FRAME_DATA_A53_CC) : nullptr;
    if (!sd || !sd->data)
        return;
    // A block's count has five bits: 31 triples at most.
    constexpr size_t kMaxTriples = 31;
    size_t left = sd->size / 3;
    const uint8_t *p = sd->data;
    while (left > 0)
    {
        const size_t n = left < kMaxTriples ? left : kMaxTriples;
        if (out.atsc.size() + 2 + 3 * n > MediaFormatPictureCaptions::kMaxSize)
            break;
        // Process-caption-data flag with the count; the marker byte of
        // broadcast user data after it.
        out.atsc.push_back(static_cast<uint8_t>(0x40 | n));
        out.atsc.push_back(0xFF);
        out.atsc.insert(out.atsc.end(), p, p + 3 * n);
        p += 3 * n;
        left -= n;
    }
}

MediaFormatStreamInfo MediaFormatBridge::StreamInfo(const AVStream *st) const
{
    auto it = m_streamInfo.find(st);
    return it == m_streamInfo.end() ? MediaFormatStreamInfo() : it->second;
}

MediaFormatBridge *MediaFormatGetBridge(const AVFormatContext *s)
{
    std::lock_guard<std::mutex> locker(s_bridgesLock);
    auto it = s_bridges.find(s);
    return it == s_bridges.end() ? nullptr : it->second;
}

MediaFormatBridge *MediaFormatAttachBridge(AVFormatContext *s)
{
    if (!s)
        return nullptr;
    std::lock_guard<std::mutex> locker(s_bridgesLock);
    MediaFormatBridge *&bridge = s_bridges[s];
    if (!bridge)
        bridge = new MediaFormatBridge;
    return bridge;
}

void MediaFormatBridge::ReturnRemovedStreams(AVFormatContext *s)
{
    if (m_removed.empty())
        return;
    auto **streams = static_cast<AVStream **>(
        av_realloc_array(s->streams, s->nb_streams + m_removed.size(),
                         sizeof(AVStream *)));
    if (!streams)
    {
        // Without room in the list the records cannot reach the library's
        // free; a leak is better than a double free.
        av_log(s, AV_LOG_ERROR, "MediaFormatBridge: cannot return %zu removed streams\n",
               m_removed.size());
        return;
    }
    s->streams = streams;
    for (AVStream *st : m_removed)
    {
        st->index = int(s->nb_streams);
        s->streams[s->nb_streams++] = st;
    }
    m_removed.clear();
}

namespace {

MediaFormatBridge *TakeBridge(const AVFormatContext *s)
{
    std::lock_guard<std::mutex> locker(s_bridgesLock);
    auto it = s_bridges.find(s);
    if (it == s_bridges.end())
        return nullptr;
    MediaFormatBridge *bridge = it->second;
    s_bridges.erase(it);
    return bridge;
}

} // namespace

void MediaFormatDetachBridge(AVFormatContext *s)
{
    MediaFormatBridge *bridge = TakeBridge(s);
    if (!bridge)
        return;
    bridge->ReturnRemovedStreams(s);
    delete bridge;
}

int MediaFormatOpenInput(AVFormatContext **ps, const char *url,
                         const AVInputFormat *fmt, AVDictionary **options)
{
    if (!ps)
        return AVERROR(EINVAL);
    if (!*ps)
    {
        *ps = avformat_alloc_context();
        if (!*ps)
            return AVERROR(ENOMEM);
    }
    AVFormatContext *s = *ps;
    MediaFormatBridge *bridge = MediaFormatAttachBridge(s);
    if (!bridge)
    {
        avformat_free_context(s);
        *ps = nullptr;
        return AVERROR(ENOMEM);
    }
    int ret = avformat_open_input(ps, url, fmt, options);
    if (ret < 0)
    {
        // The library freed the context (the demuxer returned its removed
        // records before); only the bridge is left.
        delete TakeBridge(s);
        return ret;
    }
    bridge->m_buildIndex = 1;
    return ret;
}

void MediaFormatCloseInput(AVFormatContext **ps)
{
    if (!ps || !*ps)
        return;
    // Out of the registry before the context is freed, so a context that
    // another thread allocates at the same address never finds it.
    MediaFormatBridge *bridge = TakeBridge(*ps);
    if (bridge)
        bridge->ReturnRemovedStreams(*ps);
    avformat_close_input(ps);
    delete bridge;
}
