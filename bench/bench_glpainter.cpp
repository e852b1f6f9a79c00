// One user-interface frame through the OpenGL painter, on the
// fixed-function render ("GL1") and on the shader render ("GL2"), against
// the same frame drawn by QPainter into a QImage: 200 images, already
// cached as textures, and 50 solid rounded rectangles with an outline, on
// a 1280 x 720 frame. Each GL frame ends with glFinish, so that what is
// timed is a frame that has been drawn.
// Needs a display with GL: run it with ZORV_TEST_DISPLAY (or DISPLAY) set,
// for example under Xvfb, where Mesa's llvmpipe answers; the ratio there
// compares two software rasterisers and is for information.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGLWidget>
#include <QImage>
#include <QPainter>

#include <memory>
#include <vector>

#include "benchdisplay.h"
#include "benchratio.h"
#include "zorvimage.h"
#include "zorvpainter_opengl.h"
#include "zorvrender_opengl.h"

namespace {

const QSize kScreen(1280, 720);
constexpr int kImages = 200;
constexpr int kRoundRects = 50;
const QSize kImageSize(64, 48);

QRect ImageArea(int i)
{
    return { (i % 20) * 64, (i / 20) * 72, kImageSize.width(), kImageSize.height() };
}

QRect RoundRectArea(int i)
{
    return { (i % 10) * 128 + 4, (i / 10) * 144 + 8, 120, 60 };
}

QColor Colour(int i)
{
    return { (i * 37) % 256, (i * 91) % 256, (i * 53) % 256, 255 };
}

QImage Picture(int i)
{
    QImage image(kImageSize, QImage::Format_ARGB32);
    image.fill(Colour(i));
    QPainter p(&image);
    p.fillRect(8, 8, 32, 24, Colour(i + 100));
    return image;
}

QPen Outline(void)
{
    QPen pen(QColor(255, 255, 255, 200));
    pen.setWidth(2);
    return pen;
}

struct Window
{
    std::unique_ptr<QGLWidget>          widget;
    ZorvRenderOpenGL                   *render {nullptr};
    std::unique_ptr<ZorvOpenGLPainter>  painter;
    std::vector<ZorvImage *>            images;
};

std::vector<QImage> &Pictures(void)
{
    static std::vector<QImage> s_pictures;
    return s_pictures;
}

Window &GLWindow(const char *name)
{
    static Window s_windows[2];
    return s_windows[QByteArray(name) == "opengl2" ? 1 : 0];
}

bool OpenWindow(const char *name)
{
    Window &w = GLWindow(name);
    w.widget = std::make_unique<QGLWidget>();
    w.render = ZorvRenderOpenGL::Create(name);
    w.widget->setContext(w.render);   // the widget owns it from here
    w.widget->resize(kScreen);
    if (!w.widget->isValid())
        return false;
    w.render->Init();
    w.painter = std::make_unique<ZorvOpenGLPainter>(w.render, w.widget.get());
    // The frame is drawn into the back buffer and never shown.
    w.painter->SetSwapControl(false);
    for (int i = 0; i < kImages; ++i)
    {
        ZorvImage *image = w.painter->GetFormatImage();
        image->Assign(Pictures()[i]);
        w.images.push_back(image);
    }
    return true;
}

void CloseWindow(const char *name)
{
    Window &w = GLWindow(name);
    for (ZorvImage *image : w.images)
        image->DecrRef();
    w.images.clear();
    w.painter.reset();
    w.widget.reset();
}

void DrawGLFrame(Window &w)
{
    w.render->SetViewPort(QRect(QPoint(0, 0), kScreen));
    w.painter->Begin(w.widget.get());
    w.render->ClearFramebuffer();
    const QRect source(QPoint(0, 0), kImageSize);
    for (int i = 0; i < kImages; ++i)
        w.painter->DrawImage(ImageArea(i), w.images[i], source, 255);
    for (int i = 0; i < kRoundRects; ++i)
        w.painter->DrawRoundRect(RoundRectArea(i), 12, QBrush(Colour(i)),
                                 Outline(), 255);
    w.painter->End();
    OpenGLLocker locker(w.render);
    glFinish();
}

void Frame_Zorv(benchmark::State &state, const char *name)
{
    Window &w = GLWindow(name);
    DrawGLFrame(w);   // the images become textures here, once
    for (auto _ : state)
        DrawGLFrame(w);
    state.SetItemsProcessed(state.iterations());
}

void Frame_QPainter(benchmark::State &state)
{
    QImage frame(kScreen, QImage::Format_ARGB32_Premultiplied);
    const QRect source(QPoint(0, 0), kImageSize);
    for (auto _ : state)
    {
        frame.fill(Qt::transparent);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = 0; i < kImages; ++i)
            p.drawImage(ImageArea(i), Pictures()[i], source);
        p.setPen(Outline());
        for (int i = 0; i < kRoundRects; ++i)
        {
            p.setBrush(Colour(i));
            p.drawRoundedRect(RoundRectArea(i), 12, 12);
        }
        p.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

void FrameGL1_Zorv(benchmark::State &state) { Frame_Zorv(state, "opengl"); }
void FrameGL1_QPainter(benchmark::State &state) { Frame_QPainter(state); }
void FrameGL2_Zorv(benchmark::State &state) { Frame_Zorv(state, "opengl2"); }
void FrameGL2_QPainter(benchmark::State &state) { Frame_QPainter(state); }

BENCHMARK(FrameGL1_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameGL1_QPainter)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameGL2_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(FrameGL2_QPainter)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    const QByteArray display = UseBenchDisplay("bench_glpainter");
    if (display.isEmpty())
        return 1;
    QApplication app(argc, argv);
    IdleThread idle;

    for (int i = 0; i < kImages; ++i)
        Pictures().push_back(Picture(i));
    for (const char *name : { "opengl", "opengl2" })
    {
        if (!OpenWindow(name))
        {
            fprintf(stderr, "bench_glpainter: no GL context on %s\n",
                    display.constData());
            return 1;
        }
    }

    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    CloseWindow("opengl2");
    CloseWindow("opengl");
    return 0;
}
