// One 1920 x 1080 YV12 frame through the OpenGL video path: UploadFrame
// plus DrawFrame on the shader render, with the frame packed on the CPU
// into a BGRA texture and with the CPU conversion to UYVY, each against
// the media library's scaler converting YUV420P to BGRA, a plain
// glTexSubImage2D and one textured quad of the same size on the same
// context. Each iteration ends with glFinish, so that what is timed is a
// picture that has been drawn; the clock is the wall clock, as llvmpipe
// rasterises on threads of its own.
// Needs a display with GL: run it with ZORV_TEST_DISPLAY (or DISPLAY) set,
// for example under Xvfb, where Mesa's llvmpipe answers.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QApplication>
#include <QGLWidget>
#include <QOpenGLContext>

#include <memory>

#include "benchdisplay.h"
#include "benchratio.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "openglvideo.h"
#include "videocolourspace.h"
#include "videoframe.h"
#include "zorvrender_opengl.h"

namespace {

const QSize kFrame(1920, 1080);

struct Context
{
    std::unique_ptr<QGLWidget> widget;
    ZorvRenderOpenGL          *render {nullptr};
    QByteArray                 buffer;
    VideoFrame                 frame {};
    std::unique_ptr<VideoColourSpace> colourSpace;
};

Context &Gl(void)
{
    static Context s_context;
    return s_context;
}

void Frame_Zorv(benchmark::State &state, bool uyvy)
{
    if (uyvy)
        qunsetenv("OPENGL_NOUYVY");
    else
        qputenv("OPENGL_NOUYVY", "1");
    Context &gl = Gl();
    QRect whole(QPoint(0, 0), kFrame);
    OpenGLVideo video;
    if (!video.Init(gl.render, gl.colourSpace.get(), kFrame, kFrame, whole, whole,
                    whole, true, "", false))
    {
        state.SkipWithError("no video path");
        return;
    }
    int64_t number = 0;
    for (auto _ : state)
    {
        video.UploadFrame(&gl.frame);
        video.DrawFrame(true, kScan_Progressive, false, ++number, 0, false);
        OpenGLLocker locker(gl.render);
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

// What a player without the video path would do: convert on the CPU,
// upload, draw one quad.
void Frame_Plain(benchmark::State &state)
{
    Context &gl = Gl();
    const int width = kFrame.width();
    const int height = kFrame.height();
    SwsContext *sws = sws_getContext(width, height, AV_PIX_FMT_YUV420P, width, height,
                                     AV_PIX_FMT_BGRA, SWS_FAST_BILINEAR, nullptr,
                                     nullptr, nullptr);
    QByteArray bgra(width * height * 4, '\0');
    uint8_t *srcData[4];
    int srcLines[4];
    uint8_t *dstData[4];
    int dstLines[4];
    av_image_fill_arrays(srcData, srcLines, gl.frame.buf, AV_PIX_FMT_YUV420P,
                         width, height, 1);
    av_image_fill_arrays(dstData, dstLines, reinterpret_cast<uint8_t *>(bgra.data()),
                         AV_PIX_FMT_BGRA, width, height, 1);

    OpenGLLocker locker(gl.render);
    auto useProgram = reinterpret_cast<void (*)(GLuint)>(
        QOpenGLContext::currentContext()->getProcAddress("glUseProgram"));
    auto activeTexture = reinterpret_cast<void (*)(GLenum)>(
        QOpenGLContext::currentContext()->getProcAddress("glActiveTexture"));
    if (!sws || !useProgram || !activeTexture)
    {
        sws_freeContext(sws);
        state.SkipWithError("no scaler or GL entry points");
        return;
    }
    useProgram(0);
    activeTexture(GL_TEXTURE0);
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA,
                 GL_UNSIGNED_BYTE, nullptr);
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);

    for (auto _ : state)
    {
        sws_scale(sws, srcData, srcLines, 0, height, dstData, dstLines);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_BGRA,
                        GL_UNSIGNED_BYTE, bgra.constData());
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1); glVertex2f(-1, -1);
        glTexCoord2f(1, 1); glVertex2f(1, -1);
        glTexCoord2f(1, 0); glVertex2f(1, 1);
        glTexCoord2f(0, 0); glVertex2f(-1, 1);
        glEnd();
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());

    glDisable(GL_TEXTURE_2D);
    glDeleteTextures(1, &tex);
    sws_freeContext(sws);
}

void FramePacked_Zorv(benchmark::State &state) { Frame_Zorv(state, false); }
void FramePacked_swsTexQuad(benchmark::State &state) { Frame_Plain(state); }
void FrameUYVY_Zorv(benchmark::State &state) { Frame_Zorv(state, true); }
void FrameUYVY_swsTexQuad(benchmark::State &state) { Frame_Plain(state); }

BENCHMARK(FramePacked_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FramePacked_swsTexQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameUYVY_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameUYVY_swsTexQuad)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    const QByteArray display = UseBenchDisplay("bench_glvideo");
    if (display.isEmpty())
        return 1;
    QApplication app(argc, argv);
    IdleThread idle;

    // The colour space reads its picture settings; without a database
    // they are the defaults.
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");
    GetZorvDB()->IgnoreDatabase(true);

    Context &gl = Gl();
    gl.widget = std::make_unique<QGLWidget>();
    gl.render = ZorvRenderOpenGL::Create("opengl2");
    gl.widget->setContext(gl.render);   // the widget owns it from here
    gl.widget->resize(kFrame);
    if (!gl.widget->isValid())
    {
        fprintf(stderr, "bench_glvideo: no GL context on %s\n", display.constData());
        return 1;
    }
    gl.render->Init();
    gl.colourSpace = std::make_unique<VideoColourSpace>();

    // A picture with detail in every plane.
    int size = kFrame.width() * kFrame.height() * 3 / 2;
    gl.buffer = QByteArray(size, '\0');
    for (int i = 0; i < size; ++i)
        gl.buffer[i] = static_cast<char>((i * 7 + i / 1920) & 0xff);
    init_video_frame(&gl.frame, FMT_YV12,
                     reinterpret_cast<unsigned char *>(gl.buffer.data()),
                     kFrame.width(), kFrame.height(), size);
    gl.frame.interlaced_frame = 0;

    benchmark::Initialize(&argc, argv);
    PerItemRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    gl.colourSpace.reset();
    gl.widget.reset();
    return 0;
}
