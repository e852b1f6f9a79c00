#ifndef ZORV_TEST_TSDEMUXTESTUTIL_H
#define ZORV_TEST_TSDEMUXTESTUTIL_H

// Transport streams written in code for the demuxer tests, the media-format
// log captured line by line, and a format context opened over a stream in
// memory with the project's open and close.

#include <cstdarg>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "avmemoryio.h"
#include "mediaformatbridge.h"
#include "mediaformatlookup.h"
#include "mpegtestutil.h"
#include "tsbuilder.h"

namespace tsdemux {

using mpegtest::Bytes;

// Every av_log line while it lives, at every level.
class AvLogCapture
{
  public:
    AvLogCapture()
    {
        std::lock_guard<std::mutex> locker(Lock());
        Text().clear();
        av_log_set_callback(Callback);
    }
    ~AvLogCapture() { av_log_set_callback(av_log_default_callback); }
    AvLogCapture(const AvLogCapture &) = delete;
    AvLogCapture &operator=(const AvLogCapture &) = delete;

    std::string Lines(void) const
    {
        std::lock_guard<std::mutex> locker(Lock());
        return Text();
    }
    int Count(const std::string &needle) const
    {
        const std::string text = Lines();
        int n = 0;
        for (size_t pos = text.find(needle); pos != std::string::npos;
             pos = text.find(needle, pos + needle.size()))
        {
            ++n;
        }
        return n;
    }
    bool Has(const std::string &needle) const { return Count(needle) > 0; }
    void Clear(void)
    {
        std::lock_guard<std::mutex> locker(Lock());
        Text().clear();
    }

  private:
    static std::mutex &Lock(void) { static std::mutex s_lock; return s_lock; }
    static std::string &Text(void) { static std::string s_text; return s_text; }
    static void Callback(void * /*avcl*/, int level, const char *fmt, va_list vl)
    {
        if (level > AV_LOG_DEBUG)
            return;
        char line[2048];
        vsnprintf(line, sizeof(line), fmt, vl);
        std::lock_guard<std::mutex> locker(Lock());
        Text() += line;
    }
};

using tsbuild::MakePes;
using tsbuild::Pattern;
using tsbuild::Pts;
using tsbuild::TsWriter;
using tsbuild::WriteTables;

struct ReadPacket
{
    int      stream;
    int64_t  pts;
    int64_t  dts;
    int64_t  pos;
    int      flags;
    Bytes    data;
};

// A format context over bytes in memory, opened with the project's open.
class Demux
{
  public:
    explicit Demux(const Bytes &data, bool seekable = true)
        : m_data(data), m_seekable(seekable), m_reader(m_data, seekable) {}
    ~Demux() { Close(); }
    Demux(const Demux &) = delete;
    Demux &operator=(const Demux &) = delete;

    int Open(const char *format = "mpegts", bool parse = false, int64_t probesize = 0)
    {
        // Every stream a test opens is a seed for the fuzz target, behind
        // the mode byte that makes it seekable.
        QByteArray seed(1, char(m_seekable ? 0x01 : 0x00));
        seed.append(reinterpret_cast<const char *>(m_data.data()), int(m_data.size()));
        WriteSeed("fuzz_mpegtsdemux", seed);
        m_ic = avformat_alloc_context();
        m_ic->pb = m_reader.Context();
        if (!parse)
            m_ic->flags |= AVFMT_FLAG_NOPARSE;
        if (probesize > 0)
            m_ic->probesize = probesize;
        return MediaFormatOpenInput(&m_ic, nullptr, MediaFormatFindInputFormat(format), nullptr);
    }
    void Close(void) { MediaFormatCloseInput(&m_ic); }

    // Counts the callbacks of stream changes.
    void WatchChanges(void)
    {
        MediaFormatBridge *bridge = MediaFormatGetBridge(m_ic);
        bridge->m_streamsChanged = [](void *opaque) { ++static_cast<Demux *>(opaque)->m_changes; };
        bridge->m_streamsChangedOpaque = this;
    }

    // Reads up to max packets; stops at the first error but try-again.
    std::vector<ReadPacket> ReadAll(int max = 100000, int *lastError = nullptr)
    {
        std::vector<ReadPacket> packets;
        AVPacket *pkt = av_packet_alloc();
        int ret = 0;
        int again = 0;
        while (int(packets.size()) < max)
        {
            ret = av_read_frame(m_ic, pkt);
            if (ret == AVERROR(EAGAIN) && ++again < 1000)
                continue;
            if (ret < 0)
                break;
            packets.push_back({ pkt->stream_index, pkt->pts, pkt->dts, pkt->pos, pkt->flags,
                                Bytes(pkt->data, pkt->data + pkt->size) });
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        if (lastError)
            *lastError = ret;
        return packets;
    }

    AVFormatContext *Ctx(void) const { return m_ic; }
    MediaFormatBridge *Bridge(void) const { return MediaFormatGetBridge(m_ic); }
    std::vector<int> StreamIds(void) const
    {
        std::vector<int> ids;
        for (unsigned i = 0; i < m_ic->nb_streams; ++i)
            ids.push_back(m_ic->streams[i]->id);
        return ids;
    }

    int m_changes {0};

  private:
    Bytes               m_data;
    bool                m_seekable;
    avtest::MemoryReader m_reader;
    AVFormatContext    *m_ic {nullptr};
};

} // namespace tsdemux

#endif // ZORV_TEST_TSDEMUXTESTUTIL_H
