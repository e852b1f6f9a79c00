// The transport-stream demuxer "mpegts" against the stock library's one
// ("mpegts-ffmpeg") on the same 200 MB stream made here: MPEG-2 video and
// two MP2 audio streams muxed by libavformat, which repeats the PAT and PMT
// every 100 ms. Both are read to the end through av_read_frame with the
// frame parsers off, so the figure is the demuxers' own; MB/s and packets/s
// are reported. Also the time of one PMT change with eight streams, which
// removes and re-creates every stream and calls the decoder back (absolute,
// the stock demuxer has no such path).
//
// A host program always has more threads than one: one idle thread stays
// alive for the whole run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}

#include "avmemoryio.h"
#include "benchratio.h"
#include "mediaformatbridge.h"
#include "mediaformatlookup.h"
#include "mpegtestutil.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kTargetBytes = 200u * 1024 * 1024;
constexpr int kFps = 25;
constexpr int kVideoFrameBytes = 30000;   // 6 Mbit/s
constexpr int kAudioFrameBytes = 576;     // 192 kbit/s, 24 ms frames

Bytes MakeStream(void)
{
    Bytes out;
    out.reserve(kTargetBytes + (1 << 20));
    avtest::MemoryWriter writer(&out);
    AVFormatContext *oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr);
    oc->pb = writer.Context();
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream *video = avformat_new_stream(oc, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
    video->codecpar->width = 720;
    video->codecpar->height = 576;
    video->time_base = { 1, 90000 };
    AVStream *audio[2];
    for (AVStream *&a : audio)
    {
        a = avformat_new_stream(oc, nullptr);
        a->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
        a->codecpar->codec_id = AV_CODEC_ID_MP2;
        a->codecpar->sample_rate = 48000;
        av_channel_layout_default(&a->codecpar->ch_layout, 2);
        a->time_base = { 1, 90000 };
    }
    if (avformat_write_header(oc, nullptr) < 0)
    {
        fprintf(stderr, "cannot write the stream header\n");
        return {};
    }
    AVPacket *pkt = av_packet_alloc();
    int64_t audioPts = 0;
    for (int64_t frame = 0; out.size() < kTargetBytes; ++frame)
    {
        const int64_t pts = frame * 90000 / kFps;
        av_new_packet(pkt, kVideoFrameBytes);
        memset(pkt->data, int(frame & 0x7f), size_t(pkt->size));
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = pts;
        av_interleaved_write_frame(oc, pkt);
        while (audioPts <= pts)
        {
            for (int a = 0; a < 2; ++a)
            {
                av_new_packet(pkt, kAudioFrameBytes);
                memset(pkt->data, 0x55 + a, size_t(pkt->size));
                pkt->stream_index = audio[a]->index;
                pkt->pts = pkt->dts = audioPts;
                av_interleaved_write_frame(oc, pkt);
            }
            audioPts += 2160;
        }
    }
    av_packet_free(&pkt);
    av_write_trailer(oc);
    avformat_free_context(oc);
    writer.Flush();
    return out;
}

const Bytes &Stream(void)
{
    static const Bytes s_stream = MakeStream();
    return s_stream;
}

// Reads a stream to the end; returns the packets read.
int64_t ReadAll(const Bytes &data, const char *format, MediaFormatStreamsChanged changed = nullptr,
                void *opaque = nullptr)
{
    avtest::MemoryReader reader(data);
    AVFormatContext *ic = avformat_alloc_context();
    ic->pb = reader.Context();
    ic->flags |= AVFMT_FLAG_NOPARSE;
    if (MediaFormatOpenInput(&ic, nullptr, MediaFormatFindInputFormat(format), nullptr) < 0)
        return -1;
    if (changed)
    {
        MediaFormatGetBridge(ic)->m_streamsChanged = changed;
        MediaFormatGetBridge(ic)->m_streamsChangedOpaque = opaque;
    }
    AVPacket *pkt = av_packet_alloc();
    int64_t packets = 0;
    int ret = 0;
    while ((ret = av_read_frame(ic, pkt)) >= 0 || ret == AVERROR(EAGAIN))
    {
        if (ret >= 0)
        {
            ++packets;
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    MediaFormatCloseInput(&ic);
    return packets;
}

void Read(benchmark::State &state, const char *format)
{
    const Bytes &data = Stream();
    int64_t packets = 0;
    for (auto _ : state)
        packets = ReadAll(data, format);
    if (packets <= 0)
        state.SkipWithError("the stream did not open");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    state.SetItemsProcessed(int64_t(state.iterations()) * packets);
    state.counters["packets"] = double(packets);
}

void BM_TsRead_Zorv(benchmark::State &state) { Read(state, "mpegts"); }
void BM_TsRead_FFmpeg(benchmark::State &state) { Read(state, "mpegts-ffmpeg"); }
// CPU time: the machines these run on are shared, and wall time there
// mostly measures the neighbours.
BENCHMARK(BM_TsRead_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TsRead_FFmpeg)->Unit(benchmark::kMillisecond);

// PMTs that alternate the PID of one of eight streams, one PES between.
Bytes PmtChanges(int changes)
{
    using mpegtest::PmtStream;
    Bytes out;
    uint8_t cc[0x2000] = { 0 };
    auto put = [&](const Bytes &section, uint16_t pid)
    {
        const std::vector<TSPacket> pkts = mpegtest::Packetize(section, pid, cc[pid]);
        cc[pid] = uint8_t((cc[pid] + pkts.size()) & 0xf);
        for (const TSPacket &p : pkts)
            out.insert(out.end(), p.data(), p.data() + TSPacket::kSize);
    };
    for (int i = 0; i <= changes; ++i)
    {
        std::vector<PmtStream> streams = { { 0x02, 0x101, {} } };
        for (int a = 0; a < 7; ++a)
            streams.push_back({ 0x04, uint16_t(0x110 + a + ((a == 0 && (i & 1)) ? 0x10 : 0)), {} });
        put(mpegtest::MakeSection(0x00, 1, mpegtest::PatBody({ { 1, 0x100 } })), 0);
        put(mpegtest::MakeSection(0x02, 1, mpegtest::PmtBody(0x101, {}, streams), uint8_t(i & 0x1f)),
            0x100);
    }
    return out;
}

void BM_PmtChange8_Zorv(benchmark::State &state)
{
    constexpr int kChanges = 2000;
    const Bytes data = PmtChanges(kChanges);
    int calls = 0;
    for (auto _ : state)
    {
        calls = 0;
        ReadAll(data, "mpegts", [](void *opaque) { ++*static_cast<int *>(opaque); }, &calls);
    }
    if (calls != kChanges)
        state.SkipWithError("not every PMT changed the streams");
    // One item a change: the reporter prints the time of one.
    state.SetItemsProcessed(int64_t(state.iterations()) * kChanges);
}
BENCHMARK(BM_PmtChange8_Zorv)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    av_log_set_level(AV_LOG_QUIET);
    IdleThread idle;
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
