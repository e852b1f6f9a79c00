// The upmixer's frequency-domain decoder against the filter library's FFT
// stereo-to-5.1 filter on the same input and the same block and hop, and
// the AC-3 passthrough encoder against the fixed-point AC-3 encoder and the
// burst muxer driven directly. One item is a 4,096-frame hop (upmix) or one
// burst (AC-3); the budget of a hop at 48 kHz is 85 ms.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "audio/audiooutputdigitalencoder.h"
#include "audio/surrounddecoder.h"
#include "benchratio.h"

namespace
{
constexpr int kBlock = 8192;
constexpr int kHop = kBlock / 2;
constexpr int kRate = 48000;

// A few seconds of stereo: two tones moving across the field over noise.
std::vector<float> Stereo(int frames)
{
    std::vector<float> s(static_cast<size_t>(frames) * 2);
    uint32_t seed = 7;
    for (int i = 0; i < frames; ++i)
    {
        seed = seed * 1664525U + 1013904223U;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0F - 0.5F;
        const double pan = 0.5 + 0.5 * std::sin(i * 2e-4);
        const double a = 0.3 * std::sin(2 * M_PI * 440.0 * i / kRate);
        const double b = 0.2 * std::sin(2 * M_PI * 1234.0 * i / kRate);
        s[2 * i] = static_cast<float>(a * pan + b + 0.05 * noise);
        s[2 * i + 1] = static_cast<float>(a * (1 - pan) - b + 0.05 * noise);
    }
    return s;
}

const std::vector<float> &Input()
{
    static const std::vector<float> s_input = Stereo(kHop * 32);
    return s_input;
}

void Upmix_Zorv(benchmark::State &state)
{
    SurroundDecoder dec(kBlock);
    dec.setSteeringMode(state.range(0) != 0);
    const std::vector<float> &in = Input();
    const int hops = static_cast<int>(in.size() / 2 / kHop);
    int hop = 0;
    for (auto _ : state)
    {
        float **buf = dec.inputBuffers();
        const float *src = in.data() + static_cast<size_t>(hop) * kHop * 2;
        for (int k = 0; k < kHop; ++k)
        {
            buf[0][k] = src[2 * k];
            buf[1][k] = src[2 * k + 1];
        }
        dec.decode(0.65F, 0.0F, 1.0F);
        benchmark::DoNotOptimize(dec.outputBuffers()[0][0]);
        hop = (hop + 1) % hops;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "linear steering" : "simple steering");
}

// abuffer -> surround (same block and hop, one thread) -> abuffersink.
struct SurroundFilter
{
    SurroundFilter()
    {
        graph = avfilter_graph_alloc();
        graph->nb_threads = 1;
        char args[128];
        snprintf(args, sizeof(args),
                 "sample_rate=%d:sample_fmt=flt:channel_layout=stereo:"
                 "time_base=1/%d",
                 kRate, kRate);
        avfilter_graph_create_filter(&src, avfilter_get_by_name("abuffer"),
                                     "in", args, nullptr, graph);
        avfilter_graph_create_filter(
            &upmix, avfilter_get_by_name("surround"), "upmix",
            "chl_out=5.1:win_size=8192:overlap=0.5", nullptr, graph);
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("abuffersink"),
                                     "out", nullptr, nullptr, graph);
        avfilter_link(src, 0, upmix, 0);
        avfilter_link(upmix, 0, sink, 0);
        ok = avfilter_graph_config(graph, nullptr) >= 0;
        frame = av_frame_alloc();
        out = av_frame_alloc();
    }
    ~SurroundFilter()
    {
        av_frame_free(&frame);
        av_frame_free(&out);
        avfilter_graph_free(&graph);
    }
    SurroundFilter(const SurroundFilter &) = delete;
    SurroundFilter &operator=(const SurroundFilter &) = delete;

    void Push(const float *samples, int64_t pts)
    {
        frame->nb_samples = kHop;
        frame->format = AV_SAMPLE_FMT_FLT;
        frame->sample_rate = kRate;
        av_channel_layout_default(&frame->ch_layout, 2);
        frame->pts = pts;
        av_frame_get_buffer(frame, 0);
        std::memcpy(frame->data[0], samples, sizeof(float) * kHop * 2);
        if (av_buffersrc_add_frame(src, frame) < 0)
            return;
        while (av_buffersink_get_frame(sink, out) >= 0)
        {
            benchmark::DoNotOptimize(out->data[0]);
            av_frame_unref(out);
        }
    }

    AVFilterGraph *graph {nullptr};
    AVFilterContext *src {nullptr};
    AVFilterContext *upmix {nullptr};
    AVFilterContext *sink {nullptr};
    AVFrame *frame {nullptr};
    AVFrame *out {nullptr};
    bool ok {false};
};

void Upmix_Filter(benchmark::State &state)
{
    SurroundFilter filter;
    if (!filter.ok)
    {
        state.SkipWithError("no surround filter");
        return;
    }
    const std::vector<float> &in = Input();
    const int hops = static_cast<int>(in.size() / 2 / kHop);
    int64_t pts = 0;
    for (auto _ : state)
    {
        const int hop = static_cast<int>((pts / kHop) % hops);
        filter.Push(in.data() + static_cast<size_t>(hop) * kHop * 2, pts);
        pts += kHop;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(state.range(0) ? "linear steering" : "simple steering");
}

constexpr int kChannels = 6;
constexpr int kAC3Frame = 1536;

// One second of 5.1 at 16 bits.
const std::vector<int16_t> &Pcm()
{
    static std::vector<int16_t> s_pcm = [] {
        std::vector<int16_t> pcm(static_cast<size_t>(kAC3Frame) * 31 * kChannels);
        for (size_t i = 0; i < pcm.size(); ++i)
            pcm[i] = static_cast<int16_t>(
                8000 * std::sin(0.001 * i * (1 + i % kChannels)));
        return pcm;
    }();
    return s_pcm;
}

void AC3_Zorv(benchmark::State &state)
{
    AudioOutputDigitalEncoder enc;
    if (!enc.Init(AV_CODEC_ID_AC3, 448000, kRate, kChannels))
    {
        state.SkipWithError("no AC-3 encoder");
        return;
    }
    const std::vector<int16_t> &pcm = Pcm();
    const int frames = static_cast<int>(pcm.size() / kChannels / kAC3Frame);
    std::vector<uint8_t> out(1 << 17);
    int i = 0;
    for (auto _ : state)
    {
        auto *src = const_cast<int16_t *>(pcm.data()) +
                    static_cast<size_t>(i) * kAC3Frame * kChannels;
        enc.Encode(src, kAC3Frame * kChannels * 2, kFormatS16);
        benchmark::DoNotOptimize(enc.GetFrames(out.data(), 6144));
        i = (i + 1) % frames;
    }
    state.SetItemsProcessed(state.iterations());
}

// The fixed-point encoder fed planar 32-bit frames and the burst muxer
// writing into memory, with nothing of ours in between.
struct DirectAC3
{
    DirectAC3()
    {
        const AVCodec *codec = avcodec_find_encoder_by_name("ac3_fixed");
        ctx = avcodec_alloc_context3(codec);
        ctx->bit_rate = 448000;
        ctx->sample_rate = kRate;
        av_channel_layout_default(&ctx->ch_layout, kChannels);
        ctx->sample_fmt = AV_SAMPLE_FMT_S32P;
        if (avcodec_open2(ctx, codec, nullptr) < 0)
            return;
        frame = av_frame_alloc();
        frame->nb_samples = ctx->frame_size;
        frame->format = AV_SAMPLE_FMT_S32P;
        frame->sample_rate = kRate;
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        av_frame_get_buffer(frame, 0);
        packet = av_packet_alloc();

        oc = avformat_alloc_context();
        oc->oformat = av_guess_format("spdif", nullptr, nullptr);
        auto *iobuf = static_cast<unsigned char *>(av_malloc(192000));
        oc->pb = avio_alloc_context(iobuf, 192000, 1, this, nullptr, &Write,
                                    nullptr);
        AVStream *st = avformat_new_stream(oc, nullptr);
        st->codecpar->codec_id = AV_CODEC_ID_AC3;
        ok = avformat_write_header(oc, nullptr) >= 0;
    }
    ~DirectAC3()
    {
        if (ok)
            av_write_trailer(oc);
        if (oc)
        {
            av_freep(&oc->pb->buffer);
            avio_context_free(&oc->pb);
            avformat_free_context(oc);
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    DirectAC3(const DirectAC3 &) = delete;
    DirectAC3 &operator=(const DirectAC3 &) = delete;

    static int Write(void *opaque, uint8_t *buf, int size)
    {
        auto *self = static_cast<DirectAC3 *>(opaque);
        self->bytes.insert(self->bytes.end(), buf, buf + size);
        return size;
    }

    void Encode(const int16_t *in)
    {
        av_frame_make_writable(frame);
        for (int c = 0; c < kChannels; ++c)
        {
            auto *plane = reinterpret_cast<int32_t *>(frame->data[c]);
            for (int f = 0; f < kAC3Frame; ++f)
                plane[f] = in[f * kChannels + c] * 65536;
        }
        avcodec_send_frame(ctx, frame);
        while (avcodec_receive_packet(ctx, packet) == 0)
        {
            av_write_frame(oc, packet);
            av_packet_unref(packet);
        }
    }

    AVCodecContext *ctx {nullptr};
    AVFrame *frame {nullptr};
    AVPacket *packet {nullptr};
    AVFormatContext *oc {nullptr};
    std::vector<uint8_t> bytes;
    bool ok {false};
};

void AC3_Direct(benchmark::State &state)
{
    DirectAC3 direct;
    if (!direct.ok)
    {
        state.SkipWithError("no AC-3 encoder or burst muxer");
        return;
    }
    const std::vector<int16_t> &pcm = Pcm();
    const int frames = static_cast<int>(pcm.size() / kChannels / kAC3Frame);
    direct.bytes.reserve(1 << 17);
    int i = 0;
    for (auto _ : state)
    {
        direct.Encode(pcm.data() + static_cast<size_t>(i) * kAC3Frame * kChannels);
        benchmark::DoNotOptimize(direct.bytes.data());
        direct.bytes.clear();
        i = (i + 1) % frames;
    }
    state.SetItemsProcessed(state.iterations());
}
} // namespace

BENCHMARK(Upmix_Zorv)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(Upmix_Filter)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(AC3_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(AC3_Direct)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
