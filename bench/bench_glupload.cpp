// Uploading one 1920 x 1080 BGRA video frame into a texture of the OpenGL
// render, the way the video path does: through GetTextureBuffer and
// UpdateTexture with a pixel buffer, and with the client buffer, each
// against a plain glTexSubImage2D of the same bytes into the same texture
// on the same context. Each iteration ends with glFinish, so that what is
// timed is an upload that has arrived.
// Needs a display with GL: run it with ZORV_TEST_DISPLAY (or DISPLAY) set,
// for example under Xvfb, where Mesa's llvmpipe answers.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGLWidget>

#include <cstring>
#include <memory>

#include "benchdisplay.h"
#include "benchratio.h"
#include "zorvrender_opengl.h"

namespace {

const QSize kFrame(1920, 1080);
const int kFrameBytes = kFrame.width() * kFrame.height() * 4;

struct Context
{
    std::unique_ptr<QGLWidget> widget;
    ZorvRenderOpenGL          *render {nullptr};
    QByteArray                 frame;
};

Context &Gl(void)
{
    static Context s_context;
    return s_context;
}

void Upload_Zorv(benchmark::State &state, bool usePBO)
{
    ZorvRenderOpenGL *render = Gl().render;
    uint tex = render->CreateTexture(kFrame, usePBO, 0);
    if (!tex)
    {
        state.SkipWithError("no texture");
        return;
    }
    for (auto _ : state)
    {
        void *buffer = render->GetTextureBuffer(tex);
        if (buffer)
            std::memcpy(buffer, Gl().frame.constData(), kFrameBytes);
        render->UpdateTexture(tex, buffer);
        OpenGLLocker locker(render);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(kFrameBytes));
    render->DeleteTexture(tex);
}

void Upload_Plain(benchmark::State &state)
{
    ZorvRenderOpenGL *render = Gl().render;
    uint tex = render->CreateTexture(kFrame, false, 0);
    bool rect = false;
    uint target = render->GetTextureType(rect);
    if (!tex)
    {
        state.SkipWithError("no texture");
        return;
    }
    OpenGLLocker locker(render);
    glBindTexture(target, tex);
    for (auto _ : state)
    {
        glTexSubImage2D(target, 0, 0, 0, kFrame.width(), kFrame.height(),
                        GL_BGRA, GL_UNSIGNED_BYTE, Gl().frame.constData());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * int64_t(kFrameBytes));
    render->DeleteTexture(tex);
}

void UploadPBO_Zorv(benchmark::State &state) { Upload_Zorv(state, true); }
void UploadPBO_glTexSubImage2D(benchmark::State &state) { Upload_Plain(state); }
void UploadClient_Zorv(benchmark::State &state) { Upload_Zorv(state, false); }
void UploadClient_glTexSubImage2D(benchmark::State &state) { Upload_Plain(state); }

BENCHMARK(UploadPBO_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(UploadPBO_glTexSubImage2D)->Unit(benchmark::kMicrosecond);
BENCHMARK(UploadClient_Zorv)->Unit(benchmark::kMicrosecond);
BENCHMARK(UploadClient_glTexSubImage2D)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    const QByteArray display = UseBenchDisplay("bench_glupload");
    if (display.isEmpty())
        return 1;
    QApplication app(argc, argv);
    IdleThread idle;

    Context &gl = Gl();
    gl.widget = std::make_unique<QGLWidget>();
    gl.render = ZorvRenderOpenGL::Create("opengl");
    gl.widget->setContext(gl.render);   // the widget owns it from here
    gl.widget->resize(256, 256);
    if (!gl.widget->isValid())
    {
        fprintf(stderr, "bench_glupload: no GL context on %s\n", display.constData());
        return 1;
    }
    gl.render->Init();
    gl.frame = QByteArray(kFrameBytes, '\0');
    for (int i = 0; i < kFrameBytes; ++i)
        gl.frame[i] = static_cast<char>(i * 31);

    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    gl.widget.reset();
    return 0;
}
