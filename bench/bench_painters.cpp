// The painters against Qt's own raster painter and libswscale:
// - text drawn from the string cache (200 distinct strings, all cache
//   hits, one frame of the QImage painter) against QPainter::drawText of
//   the same strings into a QImage;
// - OSD-sized pictures drawn by the QImage painter, one copy per frame and
//   a copy then a blend on the same spot, against QPainter::drawImage in
//   source and source-over modes;
// - ConvertToYUV of a 1920 x 1080 picture against libswscale converting
//   BGRA to YUVA444P.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QStringList>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "benchratio.h"
#include "zorvfontproperties.h"
#include "zorvimage.h"
#include "zorvpainter_qimage.h"

namespace {

constexpr int kStrings = 200;
const QSize kScreen(1280, 720);
const QSize kOSD(960, 180);
const QSize kFrame(1920, 1080);

QStringList Strings(void)
{
    QStringList strings;
    for (int i = 0; i < kStrings; ++i)
        strings << QString("Programme %1: News and weather at %2:%3")
                       .arg(i).arg(i % 24).arg((i * 7) % 60, 2, 10, QChar('0'));
    return strings;
}

QRect StringArea(int i)
{
    return {(i % 4) * 320, (i / 4) * 14, 310, 14};
}

ZorvFontProperties BenchFont(void)
{
    ZorvFontProperties font;
    QFont face("DejaVu Sans");
    face.setPixelSize(11);
    font.SetFace(face);
    font.SetColor(Qt::white);
    return font;
}

QImage Screen(void)
{
    QImage target(kScreen, QImage::Format_ARGB32);
    target.fill(Qt::transparent);
    return target;
}

void DrawTextHits_Zorv(benchmark::State &state)
{
    const QStringList strings = Strings();
    const ZorvFontProperties font = BenchFont();
    QImage target = Screen();
    ZorvQImagePainter painter;
    auto frame = [&] {
        painter.Begin(&target);
        for (int i = 0; i < kStrings; ++i)
            painter.DrawText(StringArea(i), strings[i], Qt::AlignLeft, font,
                             255, StringArea(i));
        painter.End();
    };
    frame();  // renders each string once
    for (auto _ : state)
        frame();
    state.SetItemsProcessed(state.iterations() * kStrings);
}

void DrawTextHits_QPainter(benchmark::State &state)
{
    const QStringList strings = Strings();
    const ZorvFontProperties font = BenchFont();
    QImage target = Screen();
    for (auto _ : state)
    {
        QPainter painter(&target);
        painter.setFont(font.face());
        painter.setPen(font.color());
        for (int i = 0; i < kStrings; ++i)
            painter.drawText(StringArea(i), Qt::AlignLeft, strings[i]);
        painter.end();
    }
    state.SetItemsProcessed(state.iterations() * kStrings);
}

ZorvImage *OSDPicture(ZorvPainter &painter)
{
    QImage pixels(kOSD, QImage::Format_ARGB32);
    pixels.fill(QColor(20, 40, 160, 180));
    ZorvImage *im = painter.GetFormatImage();
    im->Assign(pixels);
    return im;
}

void DrawImageCopy_Zorv(benchmark::State &state)
{
    QImage target = Screen();
    ZorvQImagePainter painter;
    ZorvImage *im = OSDPicture(painter);
    for (auto _ : state)
    {
        painter.Begin(&target);
        painter.DrawImage(160, 500, im, 255);
        painter.End();
    }
    state.SetItemsProcessed(state.iterations());
    im->DecrRef();
}

void DrawImageCopy_QPainter(benchmark::State &state)
{
    QImage target = Screen();
    QImage pixels(kOSD, QImage::Format_ARGB32);
    pixels.fill(QColor(20, 40, 160, 180));
    for (auto _ : state)
    {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(160, 500, pixels);
        painter.end();
    }
    state.SetItemsProcessed(state.iterations());
}

void DrawImageCopyBlend_Zorv(benchmark::State &state)
{
    QImage target = Screen();
    ZorvQImagePainter painter;
    ZorvImage *im = OSDPicture(painter);
    for (auto _ : state)
    {
        painter.Begin(&target);
        painter.DrawImage(160, 500, im, 255);
        painter.DrawImage(160, 500, im, 255);
        painter.End();
    }
    state.SetItemsProcessed(state.iterations());
    im->DecrRef();
}

void DrawImageCopyBlend_QPainter(benchmark::State &state)
{
    QImage target = Screen();
    QImage pixels(kOSD, QImage::Format_ARGB32);
    pixels.fill(QColor(20, 40, 160, 180));
    for (auto _ : state)
    {
        QPainter painter(&target);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(160, 500, pixels);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.drawImage(160, 500, pixels);
        painter.end();
    }
    state.SetItemsProcessed(state.iterations());
}

QImage FramePixels(void)
{
    QImage pixels(kFrame, QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
    {
        auto *line = reinterpret_cast<QRgb *>(pixels.scanLine(y));
        for (int x = 0; x < pixels.width(); ++x)
            line[x] = qRgba(x & 0xFF, y & 0xFF, (x + y) & 0xFF, 200);
    }
    return pixels;
}

void ConvertToYUV_Zorv(benchmark::State &state)
{
    const QImage pixels = FramePixels();
    ZorvQImagePainter painter;
    for (auto _ : state)
    {
        state.PauseTiming();
        ZorvImage *im = painter.GetFormatImage();
        im->Assign(pixels);
        im->bits();  // a copy of its own, as a loaded picture has
        state.ResumeTiming();

        im->ConvertToYUV();

        state.PauseTiming();
        benchmark::DoNotOptimize(im->constBits());
        im->DecrRef();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations());
}

void ConvertToYUV_swscale(benchmark::State &state)
{
    const QImage pixels = FramePixels();
    const int w = kFrame.width();
    const int h = kFrame.height();
    // QImage's ARGB32 lies in memory as B, G, R, A on little-endian hosts.
    SwsContext *sws = sws_getContext(w, h, AV_PIX_FMT_BGRA, w, h,
                                     AV_PIX_FMT_YUVA444P, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    if (!sws)
    {
        state.SkipWithError("no swscale context");
        return;
    }
    std::vector<uint8_t> planes(static_cast<size_t>(w) * h * 4);
    uint8_t *dst[4] = {planes.data(), planes.data() + w * h,
                       planes.data() + 2 * w * h, planes.data() + 3 * w * h};
    int dstStride[4] = {w, w, w, w};
    const uint8_t *src[1] = {pixels.constBits()};
    int srcStride[1] = {static_cast<int>(pixels.bytesPerLine())};
    for (auto _ : state)
    {
        sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
        benchmark::DoNotOptimize(planes.data());
    }
    state.SetItemsProcessed(state.iterations());
    sws_freeContext(sws);
}

BENCHMARK(DrawTextHits_Zorv);
BENCHMARK(DrawTextHits_QPainter);
BENCHMARK(DrawImageCopy_Zorv);
BENCHMARK(DrawImageCopy_QPainter);
BENCHMARK(DrawImageCopyBlend_Zorv);
BENCHMARK(DrawImageCopyBlend_QPainter);
BENCHMARK(ConvertToYUV_Zorv);
BENCHMARK(ConvertToYUV_swscale);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    IdleThread idle;

    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    return 0;
}
