// The audio engine's whole chain, from AddData to the bytes its output
// thread hands the device, against the media libraries doing the same work
// directly: 48 kHz 16-bit stereo through float and a software volume back
// to 16 bits, and 5.1 encoded to AC-3 and packed into S/PDIF bursts. An
// item is one second of audio; time is the process's CPU time, so the
// output thread's share counts and its waits do not. The engine's polls
// (10 ms while the ring holds less than a fragment, 1 ms in a drain) cost a
// wake-up each, so the run keeps the ring fed and drains only when full.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/audiooutputbase.h"
#include "benchratio.h"

namespace
{
constexpr int kRate = 48000;
constexpr int kBlock = 4800;         // frames per call: 100 ms
constexpr int kBlocksPerSecond = kRate / kBlock;

// A device that takes every fragment at once.
class BenchOutput : public AudioOutputBase
{
  public:
    explicit BenchOutput(const AudioSettings &settings)
        : AudioOutputBase(settings)
    {
        ApplyDeviceSettings(settings);
    }
    ~BenchOutput() override { KillAudio(); }

    int GetVolumeChannel(int /*channel*/) const override { return 100; }
    void SetVolumeChannel(int /*channel*/, int /*volume*/) override {}

    std::atomic<uint64_t> m_written {0};

  protected:
    bool OpenDevice() override
    {
        m_fragmentSize = 1536 * m_outputBytesPerFrame;
        m_soundcardBufferSize = m_fragmentSize;
        return true;
    }
    void ReleaseDevice() override {}
    void WriteAudio(unsigned char *aubuf, int size) override
    {
        benchmark::DoNotOptimize(aubuf);
        m_written += static_cast<uint64_t>(size);
    }
    int GetBufferedOnSoundcard() const override { return 0; }
};

std::vector<int16_t> Pcm(int channels)
{
    std::vector<int16_t> pcm(static_cast<size_t>(kRate) * channels);
    for (size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<int16_t>(
            8000 * std::sin(0.001 * static_cast<double>(i) * (1 + i % channels)));
    return pcm;
}

// Custom capabilities: 16-bit only; with AC-3 the device takes 5.1 only
// encoded.
AudioOutputSettings Device(bool ac3)
{
    AudioOutputSettings caps;
    caps.AddSupportedRate(kRate);
    caps.AddSupportedFormat(kFormatS16);
    caps.AddSupportedChannels(2);
    if (ac3)
    {
        caps.AddSupportedChannels(8);
        caps.setFeature(kFeatureAC3);
    }
    return caps;
}

void Feed(BenchOutput &out, std::vector<int16_t> &pcm, int channels,
          int64_t &timecode)
{
    for (int b = 0; b < kBlocksPerSecond; ++b)
    {
        int16_t *block = pcm.data() + static_cast<size_t>(b) * kBlock * channels;
        // A full ring waits for the output thread; otherwise the thread
        // works alongside, as it does while a player feeds it.
        while (!out.AddData(block, kBlock * channels * 2, timecode, kBlock))
            out.DrainBuffer();
        timecode += 100;
    }
}

void Chain_Zorv(benchmark::State &state)
{
    const bool ac3 = state.range(0) != 0;
    const int channels = ac3 ? 6 : 2;
    AudioOutputSettings caps = Device(ac3);
    BenchOutput out(AudioSettings("Bench", "Bench", kFormatS16, channels, 0,
                                  kRate, kSourceVideo, false, false, 1, &caps));
    if (!ac3)
    {
        out.SWVolume(true);
        out.SetSoftwareVolume(70, false);
    }
    out.Reconfigure(AudioSettings(kFormatS16, channels, 0, kRate, false, 1, 0));
    if (!out.AddData(nullptr, 0, 0, 0))
    {
        state.SkipWithError("the engine did not open");
        return;
    }
    std::vector<int16_t> pcm = Pcm(channels);
    int64_t timecode = 0;
    for (auto _ : state)
        Feed(out, pcm, channels, timecode);
    // What is left in the ring (a few seconds against hundreds) is played
    // after the clock stops.
    out.DrainBuffer();
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(ac3 ? "5.1 to AC-3 bursts" : "stereo, float volume, 16-bit");
}

// Stereo: one resampler context turns 16 bits into float and applies the
// gain, another turns float back into 16 bits.
void Stereo_Direct(benchmark::State &state, std::vector<int16_t> &pcm)
{
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext *in = nullptr;
    SwrContext *back = nullptr;
    swr_alloc_set_opts2(&in, &stereo, AV_SAMPLE_FMT_FLT, kRate, &stereo,
                        AV_SAMPLE_FMT_S16, kRate, 0, nullptr);
    // 70 % as the engine applies it: the square of the level.
    const double matrix[4] = {0.49, 0, 0, 0.49};
    swr_set_matrix(in, matrix, 2);
    swr_init(in);
    swr_alloc_set_opts2(&back, &stereo, AV_SAMPLE_FMT_S16, kRate, &stereo,
                        AV_SAMPLE_FMT_FLT, kRate, 0, nullptr);
    swr_init(back);

    std::vector<float> floats(static_cast<size_t>(kBlock) * 2);
    std::vector<int16_t> out(static_cast<size_t>(kBlock) * 2);
    for (auto _ : state)
    {
        for (int b = 0; b < kBlocksPerSecond; ++b)
        {
            const auto *src = reinterpret_cast<const uint8_t *>(
                pcm.data() + static_cast<size_t>(b) * kBlock * 2);
            auto *f = reinterpret_cast<uint8_t *>(floats.data());
            swr_convert(in, &f, kBlock, &src, kBlock);
            const auto *fc = reinterpret_cast<const uint8_t *>(floats.data());
            auto *o = reinterpret_cast<uint8_t *>(out.data());
            swr_convert(back, &o, kBlock, &fc, kBlock);
            benchmark::DoNotOptimize(out.data());
        }
    }
    swr_free(&in);
    swr_free(&back);
}

int WriteBytes(void *opaque, uint8_t *buf, int size)
{
    auto *count = static_cast<uint64_t *>(opaque);
    benchmark::DoNotOptimize(buf);
    *count += static_cast<uint64_t>(size);
    return size;
}

// 5.1: the resampler makes the encoder's planar 32-bit frames, the
// fixed-point AC-3 encoder encodes them and the burst muxer packs them.
void AC3_Direct(benchmark::State &state, std::vector<int16_t> &pcm)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("ac3_fixed");
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->bit_rate = 448000;
    ctx->sample_rate = kRate;
    av_channel_layout_default(&ctx->ch_layout, 6);
    ctx->sample_fmt = AV_SAMPLE_FMT_S32P;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
    {
        avcodec_free_context(&ctx);
        state.SkipWithError("no AC-3 encoder");
        return;
    }
    SwrContext *swr = nullptr;
    swr_alloc_set_opts2(&swr, &ctx->ch_layout, AV_SAMPLE_FMT_S32P, kRate,
                        &ctx->ch_layout, AV_SAMPLE_FMT_S16, kRate, 0, nullptr);
    swr_init(swr);

    uint64_t written = 0;
    AVFormatContext *oc = avformat_alloc_context();
    oc->oformat = av_guess_format("spdif", nullptr, nullptr);
    auto *iobuf = static_cast<unsigned char *>(av_malloc(192000));
    oc->pb = avio_alloc_context(iobuf, 192000, 1, &written, nullptr,
                                &WriteBytes, nullptr);
    AVStream *st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_id = AV_CODEC_ID_AC3;
    const bool ok = avformat_write_header(oc, nullptr) >= 0;

    AVFrame *frame = av_frame_alloc();
    frame->nb_samples = ctx->frame_size;
    frame->format = AV_SAMPLE_FMT_S32P;
    frame->sample_rate = kRate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame, 0);
    AVPacket *packet = av_packet_alloc();

    for (auto _ : state)
    {
        if (!ok)
            break;
        for (int b = 0; b < kBlocksPerSecond; ++b)
        {
            const auto *src = reinterpret_cast<const uint8_t *>(
                pcm.data() + static_cast<size_t>(b) * kBlock * 6);
            swr_convert(swr, nullptr, 0, &src, kBlock);
            // Whole encoder frames out of what the resampler holds.
            while (swr_get_out_samples(swr, 0) >= ctx->frame_size)
            {
                av_frame_make_writable(frame);
                swr_convert(swr, frame->data, ctx->frame_size, nullptr, 0);
                avcodec_send_frame(ctx, frame);
                while (avcodec_receive_packet(ctx, packet) == 0)
                {
                    av_write_frame(oc, packet);
                    av_packet_unref(packet);
                }
            }
        }
    }
    if (!ok)
        state.SkipWithError("no burst muxer");
    else
        av_write_trailer(oc);
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
    swr_free(&swr);
    avcodec_free_context(&ctx);
}

void Chain_Direct(benchmark::State &state)
{
    const bool ac3 = state.range(0) != 0;
    std::vector<int16_t> pcm = Pcm(ac3 ? 6 : 2);
    if (ac3)
        AC3_Direct(state, pcm);
    else
        Stereo_Direct(state, pcm);
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(ac3 ? "5.1 to AC-3 bursts" : "stereo, float volume, 16-bit");
}
} // namespace

BENCHMARK(Chain_Zorv)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Chain_Direct)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
