// The audio output's sample conversions, volume and downmix against the
// media library's resampler doing the same work: format conversion on a
// mono layout, and rematrixing with our coefficients.
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "audio/audioconvert.h"
#include "audio/audiooutpututil.h"
#include "audio/matrixdownmix.h"
#include "benchratio.h"

namespace
{
constexpr int kBytes = 1 << 20;

// The formats under test by index; the resampler has no 24-bit format, so
// its 32-bit one stands in for both.
const AudioFormat kFormats[] = {kFormatU8, kFormatS16, kFormatS24, kFormatS32};
const char *const kFormatNames[] = {"U8", "S16", "S24", "S32"};
const AVSampleFormat kSwrFormats[] = {AV_SAMPLE_FMT_U8, AV_SAMPLE_FMT_S16,
                                      AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_S32};

struct Swr
{
    Swr(AVChannelLayout in, AVChannelLayout out, AVSampleFormat infmt,
        AVSampleFormat outfmt, const double *matrix)
    {
        swr_alloc_set_opts2(&ctx, &out, outfmt, 48000, &in, infmt, 48000, 0,
                            nullptr);
        if (matrix)
            swr_set_matrix(ctx, matrix, in.nb_channels);
        swr_init(ctx);
    }
    ~Swr() { swr_free(&ctx); }
    Swr(const Swr &) = delete;
    Swr &operator=(const Swr &) = delete;

    int Convert(uint8_t *out, const uint8_t *in, int count)
    {
        return swr_convert(ctx, &out, count, &in, count);
    }

    SwrContext *ctx {nullptr};
};

const AVChannelLayout kMono = AV_CHANNEL_LAYOUT_MONO;

std::vector<uint8_t> Noise(int bytes)
{
    std::vector<uint8_t> data(bytes);
    uint32_t seed = 1;
    for (auto &b : data)
    {
        seed = seed * 1664525U + 1013904223U;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return data;
}

std::vector<float> Signal(int samples)
{
    std::vector<float> data(samples);
    for (int i = 0; i < samples; ++i)
        data[i] = static_cast<float>((i * 7919) % 2001 - 1000) / 1000.0F;
    return data;
}

// state.range(0): format index; state.range(1): 1 for the vector paths.
void SetPaths(benchmark::State &state)
{
    AudioConvert::SetVectorPathsAllowed(state.range(1) != 0);
    state.SetLabel(std::string(kFormatNames[state.range(0)]) +
                   (state.range(1) ? " SSE2" : " scalar"));
}

void ToFloat_Zorv(benchmark::State &state)
{
    SetPaths(state);
    const AudioFormat format = kFormats[state.range(0)];
    const std::vector<uint8_t> in = Noise(kBytes);
    const int samples = kBytes / AudioOutputSettings::SampleSize(format);
    std::vector<float> out(samples);
    for (auto _ : state)
    {
        AudioConvert::toFloat(format, out.data(), in.data(), kBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * samples);
    AudioConvert::SetVectorPathsAllowed(true);
}

void ToFloat_Swr(benchmark::State &state)
{
    SetPaths(state);
    const AVSampleFormat format = kSwrFormats[state.range(0)];
    const std::vector<uint8_t> in = Noise(kBytes);
    const int samples = kBytes / av_get_bytes_per_sample(format);
    std::vector<float> out(samples);
    Swr swr(kMono, kMono, format, AV_SAMPLE_FMT_FLT, nullptr);
    for (auto _ : state)
    {
        swr.Convert(reinterpret_cast<uint8_t *>(out.data()), in.data(),
                    samples);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * samples);
}

void FromFloat_Zorv(benchmark::State &state)
{
    SetPaths(state);
    const AudioFormat format = kFormats[state.range(0)];
    const std::vector<float> in = Signal(kBytes / 4);
    std::vector<uint8_t> out(kBytes);
    for (auto _ : state)
    {
        AudioConvert::fromFloat(format, out.data(), in.data(), kBytes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBytes / 4));
    AudioConvert::SetVectorPathsAllowed(true);
}

void FromFloat_Swr(benchmark::State &state)
{
    SetPaths(state);
    const std::vector<float> in = Signal(kBytes / 4);
    std::vector<uint8_t> out(kBytes);
    Swr swr(kMono, kMono, AV_SAMPLE_FMT_FLT, kSwrFormats[state.range(0)],
            nullptr);
    for (auto _ : state)
    {
        swr.Convert(out.data(), reinterpret_cast<const uint8_t *>(in.data()),
                    kBytes / 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBytes / 4));
}

// Volume 70 with the upmix flag: a gain of 0.735, one coefficient.
constexpr int kVolume = 70;
constexpr double kGain = 0.7F * 0.7F * 1.5F;

void AdjustVolume_Zorv(benchmark::State &state)
{
    AudioConvert::SetVectorPathsAllowed(state.range(0) != 0);
    state.SetLabel(state.range(0) ? "SSE2" : "scalar");
    std::vector<float> buf = Signal(kBytes / 4);
    for (auto _ : state)
    {
        AudioOutputUtil::AdjustVolume(buf.data(), kBytes, kVolume, false,
                                      true);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBytes / 4));
    AudioConvert::SetVectorPathsAllowed(true);
}

void AdjustVolume_Swr(benchmark::State &state)
{
    const std::vector<float> in = Signal(kBytes / 4);
    std::vector<float> out(kBytes / 4);
    const double matrix[1] = {kGain};
    Swr swr(kMono, kMono, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLT, matrix);
    for (auto _ : state)
    {
        swr.Convert(reinterpret_cast<uint8_t *>(out.data()),
                    reinterpret_cast<const uint8_t *>(in.data()), kBytes / 4);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * (kBytes / 4));
}

constexpr double a = 0.7071068;
constexpr double b = 0.8164966;
constexpr double c = 0.5773503;

// The same weights as the downmix tables, as [output][input].
const double kSixToTwo[2 * 6] = {1, 0, a, 0, b, -c,
                                 0, 1, a, 0, -c, b};
const double kEightToSix[6 * 8] = {
    1, 0, 0, 0, 0, 0, 0, 0,
    0, 1, 0, 0, 0, 0, 0, 0,
    0, 0, 1, 0, 0, 0, 0, 0,
    0, 0, 0, 1, 0, 0, 0, 0,
    0, 0, 0, 0, a, 0, a, 0,
    0, 0, 0, 0, 0, a, 0, a,
};

// state.range(0): input channels (6 or 8); outputs are 2 or 6.
int OutputsFor(int in) { return in == 6 ? 2 : 6; }

void Downmix_Zorv(benchmark::State &state)
{
    const int in = static_cast<int>(state.range(0));
    const int outc = OutputsFor(in);
    const int frames = kBytes / 4 / in;
    const std::vector<float> src = Signal(frames * in);
    std::vector<float> dst(frames * outc);
    for (auto _ : state)
    {
        MatrixDownmix(in, outc, dst.data(), src.data(), frames);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void Downmix_Swr(benchmark::State &state)
{
    const int in = static_cast<int>(state.range(0));
    const int outc = OutputsFor(in);
    const int frames = kBytes / 4 / in;
    const std::vector<float> src = Signal(frames * in);
    std::vector<float> dst(frames * outc);
    AVChannelLayout inLayout;
    AVChannelLayout outLayout;
    av_channel_layout_default(&inLayout, in);
    av_channel_layout_default(&outLayout, outc);
    Swr swr(inLayout, outLayout, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_FLT,
            in == 6 ? kSixToTwo : kEightToSix);
    for (auto _ : state)
    {
        swr.Convert(reinterpret_cast<uint8_t *>(dst.data()),
                    reinterpret_cast<const uint8_t *>(src.data()), frames);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
}

void FormatArgs(benchmark::internal::Benchmark *bench)
{
    for (int f = 0; f < 4; ++f)
        for (int vector : {0, 1})
            bench->Args({f, vector});
}
} // namespace

BENCHMARK(ToFloat_Zorv)->Apply(FormatArgs);
BENCHMARK(ToFloat_Swr)->Apply(FormatArgs);
BENCHMARK(FromFloat_Zorv)->Apply(FormatArgs);
BENCHMARK(FromFloat_Swr)->Apply(FormatArgs);
BENCHMARK(AdjustVolume_Zorv)->Arg(0)->Arg(1);
BENCHMARK(AdjustVolume_Swr)->Arg(0)->Arg(1);
BENCHMARK(Downmix_Zorv)->Arg(6)->Arg(8);
BENCHMARK(Downmix_Swr)->Arg(6)->Arg(8);

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
