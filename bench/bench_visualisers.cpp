// The audio visualisers: a spectrum draw (two 512-point transforms, 64
// bars into a 1280 x 720 picture through the QImage painter) against the
// two transforms alone, so the difference is our overhead; and one goom
// picture at 1200 x 800 against copying a picture of that size, the least
// any generator of it could cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <QGuiApplication>
#include <QImage>

#include <fftw3.h>

#include "audioplayer.h"
#include "benchratio.h"
#include "visualisations/goom/goom.h"
#include "visualisations/videovisualspectrum.h"
#include "zorvpainter_qimage.h"

namespace
{

constexpr int kSamples = 512;

// A few tones across the scale, so that many bars stand and are drawn.
std::vector<int16_t> Tones(double phase)
{
    std::vector<int16_t> out(kSamples);
    for (int i = 0; i < kSamples; ++i)
    {
        double v = 0;
        for (double hz : {220.0, 1000.0, 3500.0, 9000.0})
            v += 450 * std::sin(2.0 * M_PI * hz * i / 44100.0 + phase);
        out[i] = static_cast<int16_t>(v);
    }
    return out;
}

class BenchRender : public ZorvRender
{
  public:
    BenchRender() : ZorvRender(kRenderTypeOpenGL2) {}
};

void BM_SpectrumDraw_Zorv(benchmark::State &state)
{
    AudioPlayer audio(nullptr, false);
    auto *render = new BenchRender;
    QImage image(1280, 720, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    ZorvQImagePainter painter;
    {
        VideoVisualSpectrum vis(&audio, render);
        std::vector<int16_t> left = Tones(0.0);
        std::vector<int16_t> right = Tones(1.0);
        std::vector<int16_t> interleaved;
        for (int i = 0; i < kSamples; ++i)
        {
            interleaved.push_back(left[i]);
            interleaved.push_back(right[i]);
        }
        {
            QMutexLocker locker(vis.mutex());
            vis.add(interleaved.data(), interleaved.size() * 2, 100, 2, 16);
        }
        // The one node stays the shown one, as it does while the clock
        // stands between two buffers.
        for (auto _ : state)
        {
            vis.Draw(QRect(0, 0, 1280, 720), &painter, &image);
            benchmark::ClobberMemory();
        }
    }
    render->DecrRef();
    state.SetItemsProcessed(state.iterations());
}

void BM_SpectrumDraw_FFTW(benchmark::State &state)
{
    double *in[2];
    fftw_complex *out[2];
    fftw_plan plans[2];
    for (int c = 0; c < 2; ++c)
    {
        in[c] = fftw_alloc_real(kSamples);
        out[c] = fftw_alloc_complex(kSamples / 2 + 1);
        plans[c] = fftw_plan_dft_r2c_1d(kSamples, in[c], out[c], FFTW_MEASURE);
        std::vector<int16_t> tones = Tones(c);
        for (int i = 0; i < kSamples; ++i)
            in[c][i] = tones[i];
    }
    for (auto _ : state)
    {
        fftw_execute(plans[0]);
        fftw_execute(plans[1]);
        benchmark::DoNotOptimize(out[0][10][0]);
        benchmark::DoNotOptimize(out[1][10][0]);
    }
    for (int c = 0; c < 2; ++c)
    {
        fftw_destroy_plan(plans[c]);
        fftw_free(in[c]);
        fftw_free(out[c]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GoomUpdate_Zorv(benchmark::State &state)
{
    goom_init(1200, 800, 0);
    int16_t blocks[4][2][512];
    for (int b = 0; b < 4; ++b)
    {
        std::vector<int16_t> left = Tones(b);
        std::vector<int16_t> right = Tones(b + 0.5);
        std::memcpy(blocks[b][0], left.data(), sizeof(blocks[b][0]));
        std::memcpy(blocks[b][1], right.data(), sizeof(blocks[b][1]));
    }
    int b = 0;
    for (auto _ : state)
    {
        uint32_t *picture = goom_update(blocks[b], 0);
        benchmark::DoNotOptimize(picture);
        b = (b + 1) & 3;
    }
    goom_close();
    state.SetItemsProcessed(state.iterations());
}

void BM_GoomUpdate_Memcpy(benchmark::State &state)
{
    std::vector<uint32_t> from(1200 * 800, 0xFF102030U);
    std::vector<uint32_t> to(1200 * 800);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), to.size() * sizeof(uint32_t));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_SpectrumDraw_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpectrumDraw_FFTW)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoomUpdate_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GoomUpdate_Memcpy)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The QImage painter draws with Qt's raster engine, which wants a GUI
    // application; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    return 0;
}
