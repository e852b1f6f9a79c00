#include "avstreamlist.h"

#include <algorithm>

extern "C" {
#include <libavformat/avformat.h>
}

#include "mediaformatbridge.h"
#include "mpegts/mpegtsdemux_p.h"

namespace {

constexpr unsigned kMaxStreams = 100;

} // namespace

void av_remove_stream(AVFormatContext *s, int id, int removeFilter)
{
    if (!s)
        return;
    MediaFormatBridge *bridge = MediaFormatGetBridge(s);
    if (!bridge)
    {
        // Without a bridge a record taken out would never be freed.
        av_log(s, AV_LOG_ERROR, "av_remove_stream: no bridge on the context, nothing removed\n");
        return;
    }
    bool removed = false;
    for (unsigned i = 0; i < s->nb_streams;)
    {
        AVStream *st = s->streams[i];
        if (st->id != id)
        {
            ++i;
            continue;
        }
        av_log(s, AV_LOG_DEBUG, "av_remove_stream 0x%x\n", id);
        // Streams of this library have no codec context of their own; the
        // library's internal one goes with the record.
        av_log(s, AV_LOG_DEBUG, "av_remove_stream: no change to cur_st\n");
        av_log(s, AV_LOG_DEBUG, "av_remove_stream: removing... s->nb_streams=%d i=%d\n",
               s->nb_streams, i);
        if (!removed)
        {
            // Queued packets still name the old indexes.
            avformat_flush(s);
            removed = true;
        }
        std::copy(s->streams + i + 1, s->streams + s->nb_streams, s->streams + i);
        s->streams[--s->nb_streams] = nullptr;
        // The record stays allocated: a PES state of the demuxer may still
        // name it, and its index now belongs to another stream.
        st->discard = AVDISCARD_ALL;
        bridge->m_removed.push_back(st);

        if (removeFilter && mpegts::IsOurDemuxer(s->iformat) && s->priv_data)
        {
            av_log(s, AV_LOG_DEBUG, "av_remove_stream: mpegts_remove_stream\n");
            mpegts::RemoveStream(static_cast<mpegts::MpegTsContext *>(s->priv_data), id);
        }
    }
    if (removed)
    {
        av_log(s, AV_LOG_DEBUG, "av_remove_stream: renumbering streams\n");
        for (unsigned i = 0; i < s->nb_streams; ++i)
            s->streams[i]->index = int(i);
    }
}

AVStream *av_add_stream(AVFormatContext *s, AVStream *st, int id)
{
    if (!st)
    {
        av_log(s, AV_LOG_ERROR, "av_add_stream: Error, AVStream is NULL");
        return nullptr;
    }
    MediaFormatBridge *bridge = MediaFormatGetBridge(s);
    auto it = bridge ? std::find(bridge->m_removed.begin(), bridge->m_removed.end(), st)
                     : std::vector<AVStream *>::iterator();
    if (!bridge || it == bridge->m_removed.end())
    {
        // Only the library can make a stream record; one it did not make
        // for this context cannot be freed with it.
        av_log(s, AV_LOG_ERROR, "av_add_stream: Error, AVStream was not removed from this context");
        return nullptr;
    }

    av_remove_stream(s, id, 0);

    if (s->nb_streams >= kMaxStreams)
    {
        av_log(s, AV_LOG_ERROR, "av_add_stream: Error, (s->nb_streams >= MAX_STREAMS)");
        return nullptr;
    }
    auto **streams = static_cast<AVStream **>(
        av_realloc_array(s->streams, s->nb_streams + 1, sizeof(AVStream *)));
    if (!streams)
        return nullptr;
    s->streams = streams;
    // The record may have moved in the list while av_remove_stream ran.
    bridge->m_removed.erase(std::find(bridge->m_removed.begin(), bridge->m_removed.end(), st));

    if (s->iformat)
        st->codecpar->bit_rate = 0;
    st->index = int(s->nb_streams);
    st->id = id;
    st->start_time = AV_NOPTS_VALUE;
    st->duration = AV_NOPTS_VALUE;
    st->discard = AVDISCARD_DEFAULT;
    mpegts::SetPtsInfo(st, 33, 1, 90000);
    s->streams[s->nb_streams++] = st;
    // Resets the timestamp state the library keeps per stream.
    avformat_flush(s);
    return st;
}

void av_estimate_timings(AVFormatContext *s, int64_t oldOffset)
{
    (void)oldOffset;
    if (s)
        av_log(s, AV_LOG_DEBUG, "av_estimate_timings: keeping the estimate of the stream analysis\n");
}
