// The software OSD of the video output: what DisplayOSD costs for an
// unchanged 1920 x 200 OSD band on a 1080-line frame (painter, region and
// bookkeeping included) against the bare blend of that band.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "benchratio.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "osd.h"
#include "osdblend.h"
#include "videooutputnull.h"

namespace
{

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const QRect kBand(0, kHeight - 200, kWidth, 200);

struct Frame
{
    Frame()
    {
        const int size = kWidth * kHeight * 3 / 2;
        bytes.assign(static_cast<size_t>(size), 80);
        init_video_frame(&frame, FMT_YV12, bytes.data(), kWidth, kHeight, size);
    }
    std::vector<unsigned char> bytes;
    VideoFrame_ frame {};
};

void BM_DisplayOSDBand_Zorv(benchmark::State &state)
{
    VideoOutputNull vo;
    if (!vo.Init(QSize(kWidth, kHeight), QSize(kWidth, kHeight), 1.7777F, 0,
                 QRect(), kCodec_H264))
    {
        state.SkipWithError("renderer would not start");
        return;
    }
    OSD osd;
    osd.SetAreas({{kBand, QColor(20, 40, 200, 160)}});
    Frame f;
    // The first call draws; the ones measured find it unchanged.
    vo.DisplayOSD(&f.frame, &osd);
    for (auto _ : state)
        benchmark::DoNotOptimize(vo.DisplayOSD(&f.frame, &osd));
    state.SetItemsProcessed(state.iterations());
}

void BM_DisplayOSDBand_Blend(benchmark::State &state)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.fillRect(kBand, QColor(20, 40, 200, 160));
    }
    Frame f;
    for (auto _ : state)
    {
        yuv888_to_yv12(&f.frame, &image, kBand.left(), kBand.top(),
                       kBand.right() + 1, kBand.bottom() + 1);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_DisplayOSDBand_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DisplayOSDBand_Blend)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    // The OSD painter draws with Qt's raster engine, which wants a GUI
    // application; no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");
    GetZorvDB()->IgnoreDatabase(true);

    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    return 0;
}
