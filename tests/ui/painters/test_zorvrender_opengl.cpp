// The OpenGL render on the recording GL table: creation, procedure lookup,
// feature detection and its switches, the counted lock, textures, pixel
// and frame buffers, and the drawing helpers with their vertex caches.
#include <gtest/gtest.h>

#include <QFile>
#include <QOpenGLContext>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

#include "envguard.h"
#include "glstateguard.h"
#include "logcapture.h"
#include "proberender.h"
#include "recordinggl.h"
#include "zorvrender_opengl.h"

namespace {

class OpenGLRenderTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        m_gl.emplace({ "OPENGL_NOMULTITEX", "OPENGL_NOVERTARRAY", "OPENGL_NOFBO",
                       "OPENGL_NOPBO", "OPENGL_NOVBO", "OPENGL_NOFENCE",
                       "OPENGL_NOYCBCR", "OPENGL_NOMIPMAP", "OPENGL_NORECT" });
    }
    void TearDown(void) override { m_gl.reset(); }

    // A render initialised on a driver that offers everything, with
    // rectangle textures only when asked.
    ProbePtr Initialised(RecordingGL &gl, bool rects = false)
    {
        if (gl.m_extensions.isEmpty())
            gl.OfferEverything();
        if (rects)
            gl.AddExtension("GL_ARB_texture_rectangle");
        ProbePtr render(new ProbeRender(gl.Table()));
        render->Init();
        gl.Clear();
        return render;
    }

    std::optional<GLStateGuard> m_gl;
};

// Creation

TEST_F(OpenGLRenderTest, CreateChoosesTheRenderByPainterName)
{
    struct Case { const char *painter; RenderType type; };
    const Case cases[] = {
        { "opengl2", kRenderTypeOpenGL2 },
        { "auto-opengl2-slim", kRenderTypeOpenGL2 },
        { "OpenGL2", kRenderTypeOpenGL1 },
        { "opengl", kRenderTypeOpenGL1 },
    };
    for (const Case &c : cases)
    {
        RecordingGL gl;
        DebugLogCapture log;
        RenderPtr render(ZorvRenderOpenGL::Create(c.painter, nullptr, gl.Table()));
        QString out = log.Collect();
        ASSERT_NE(render, nullptr) << c.painter;
        EXPECT_EQ(render->Type(), c.type) << c.painter;
        EXPECT_TRUE(out.contains("OpenGL: Could not determine whether Sync to "
                                 "VBlank is enabled.")) << c.painter;
        EXPECT_FALSE(render->format().depth()) << c.painter;
    }
}

TEST_F(OpenGLRenderTest, ProceduresAreLookedUpThroughTheContextOnly)
{
    RecordingGL gl;
    gl.m_procedures.insert("glGenFramebuffersEXT");
    ProbePtr render(new ProbeRender(gl.Table()));
    DebugLogCapture log;
    render->Init();
    QString out = log.Collect();

    QList<QByteArray> lookups = gl.Lookups();
    // Missing everywhere: all four suffixes, in order, then a debug line.
    int at = lookups.indexOf("glGenFencesAPPLE");
    ASSERT_GE(at, 0);
    EXPECT_EQ(lookups.mid(at, 4),
              (QList<QByteArray>{ "glGenFencesAPPLE", "glGenFencesAPPLEARB",
                                  "glGenFencesAPPLEEXT", "glGenFencesAPPLEOES" }));
    EXPECT_TRUE(out.contains("Extension not found: glGenFencesAPPLE"));
    // Found under a suffix: the search stops there.
    EXPECT_EQ(lookups.count("glGenFramebuffersOES"), 0);
    EXPECT_EQ(lookups.count("glGenFramebuffersEXT"), 1);
    EXPECT_EQ(out.count("Extension not found: "), 20);
    // 21 procedures, at most four names each; nothing else was asked.
    EXPECT_EQ(lookups.size(), 20 * 4 + 3);

    // Nor was an OpenGL ES library brought into the process to ask it.
    QFile maps("/proc/self/maps");
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    EXPECT_FALSE(maps.readAll().contains("libGLESv2"));
}

// Features

TEST_F(OpenGLRenderTest, EachFeatureNeedsItsExtensionProceduresAndSwitch)
{
    struct Row
    {
        int bit;
        const char *extension;
        QList<QByteArray> procedures;
        const char *variable;
        const char *message;
    };
    const QList<QByteArray> buffers = { "glMapBuffer", "glBindBuffer",
        "glGenBuffers", "glDeleteBuffers", "glBufferData", "glUnmapBuffer" };
    const Row rows[] = {
        { kGLCapMultiTexture, "GL_ARB_multitexture", { "glActiveTexture" },
          "OPENGL_NOMULTITEX", "Disabling multi-texturing." },
        { kGLCapVertexArrays, "GL_EXT_vertex_array", {},
          "OPENGL_NOVERTARRAY", "Disabling Vertex Arrays." },
        { kGLCapFrameBuffers, "GL_EXT_framebuffer_object",
          { "glGenFramebuffers", "glBindFramebuffer", "glFramebufferTexture2D",
            "glDeleteFramebuffers", "glCheckFramebufferStatus" },
          "OPENGL_NOFBO", "Disabling Framebuffer Objects." },
        { kGLCapPixelBuffers, "GL_ARB_pixel_buffer_object", buffers,
          "OPENGL_NOPBO", "Disabling Pixel Buffer Objects." },
        { kGLCapVertexBuffers, "GL_ARB_vertex_buffer_object", buffers,
          "OPENGL_NOVBO", "Disabling Vertex Buffer Objects." },
        { kGLCapFenceNV, "GL_NV_fence",
          { "glGenFencesNV", "glDeleteFencesNV", "glSetFenceNV", "glFinishFenceNV" },
          "OPENGL_NOFENCE", "Disabling fences." },
        { kGLCapFenceApple, "GL_APPLE_fence",
          { "glGenFencesAPPLE", "glDeleteFencesAPPLE", "glSetFenceAPPLE",
            "glFinishFenceAPPLE" },
          "OPENGL_NOFENCE", "Disabling fences." },
        { kGLCapYCbCrMesa, "GL_MESA_ycbcr_texture", {},
          "OPENGL_NOYCBCR", "Disabling YCbCr textures." },
        { kGLCapYCbCrApple, "GL_APPLE_ycbcr_422", {},
          "OPENGL_NOYCBCR", "Disabling YCbCr textures." },
        { kGLCapMipmaps, "GL_SGIS_generate_mipmap", {},
          "OPENGL_NOMIPMAP", "Disabling mipmapping." },
    };

    enum Variant { kAll, kNoExtension, kNoProcedure, kSwitchedOff };
    for (const Row &row : rows)
    {
        for (Variant variant : { kAll, kNoExtension, kNoProcedure, kSwitchedOff })
        {
            if (variant == kNoProcedure && row.procedures.isEmpty())
                continue;
            SCOPED_TRACE(QString("%1 variant %2").arg(row.extension).arg(variant)
                         .toStdString());
            ZorvRenderOpenGL::ResetProcessState();
            EnvGuard guard(row.variable);
            RecordingGL gl;
            gl.OfferEverything("ARB");
            if (variant == kNoExtension)
            {
                // Also drop names that contain this one.
                gl.m_extensions.replace(row.extension, "GL_x_gone");
            }
            if (variant == kNoProcedure)
                gl.m_procedures.remove(row.procedures.last() + "ARB");
            if (variant == kSwitchedOff)
                qputenv(row.variable, "");

            DebugLogCapture log;
            ProbePtr render(new ProbeRender(gl.Table()));
            render->Init();
            QString out = log.Collect();

            EXPECT_EQ(bool(render->GetFeatures() & row.bit), variant == kAll);
            EXPECT_EQ(out.contains(QString("OpenGL: ") + row.message),
                      variant == kSwitchedOff);
        }
    }
}

TEST_F(OpenGLRenderTest, SwitchesAreReadAndReportedOncePerProcess)
{
    qputenv("OPENGL_NOFBO", "0");
    DebugLogCapture log;
    for (int i = 0; i < 2; ++i)
    {
        RecordingGL gl;
        ProbePtr render = Initialised(gl);
        EXPECT_FALSE(render->GetFeatures() & kGLCapFrameBuffers);
        EXPECT_TRUE(render->GetFeatures() & kGLCapPixelBuffers);
        // Unset now: the second render still goes by the first reading.
        qunsetenv("OPENGL_NOFBO");
    }
    QString out = log.Collect();
    EXPECT_EQ(out.count("Disabling Framebuffer Objects."), 1);
    EXPECT_EQ(out.count("OpenGL vendor  : Test GL vendor"), 1);
}

TEST_F(OpenGLRenderTest, BothFencesAreFoundAndTheAppleOneIsUsed)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    EXPECT_TRUE(render->GetFeatures() & kGLCapFenceNV);
    EXPECT_TRUE(render->GetFeatures() & kGLCapFenceApple);

    // Without a fence a fenced flush is a plain one.
    render->Flush(true);
    EXPECT_EQ(gl.Texts(), QStringList{ "glFlush()" });

    gl.Clear();
    render->SetFence();
    render->Flush(true);
    render->Flush(false);
    EXPECT_EQ(gl.Texts(), (QStringList{ "glGenFencesAPPLE(1,1)",
        "glSetFenceAPPLE(1)", "glFinishFenceAPPLE(1)", "glFlush()" }));

    // Its teardown deletes the fence the same way.
    gl.Clear();
    render.reset();
    EXPECT_EQ(gl.Count("glDeleteFencesAPPLE"), 1);
    EXPECT_EQ(gl.Count("glDeleteFencesNV"), 0);
}

TEST_F(OpenGLRenderTest, NVFenceWaitsForEverything)
{
    RecordingGL gl;
    gl.OfferEverything();
    gl.m_extensions.replace("GL_APPLE_fence", "GL_x_gone");
    ProbePtr render = Initialised(gl);
    render->SetFence();
    render->Flush(true);
    EXPECT_EQ(gl.Texts(), (QStringList{ "glGenFencesNV(1,1)",
        QString("glSetFenceNV(1,%1)").arg(GL_ALL_COMPLETED_NV),
        "glFinishFenceNV(1)" }));
}

TEST_F(OpenGLRenderTest, DriverLimitsAndTheirComplaints)
{
    struct Case { GLint size; GLint units; bool multi; int wantSize;
                  const char *error; };
    const Case cases[] = {
        { 0, 8, true, 512, nullptr },
        { 8192, 2, true, 8192,
          "Insufficient texture units for advanced OpenGL features." },
        { 4096, 4, false, 4096, "Multi-texturing not supported. Certain "
                                "OpenGL features will not work" },
    };
    for (const Case &c : cases)
    {
        ZorvRenderOpenGL::ResetProcessState();
        RecordingGL gl;
        gl.OfferEverything();
        gl.m_maxTextureSize = c.size;
        gl.m_maxTextureUnits = c.units;
        if (!c.multi)
            gl.m_extensions.replace("GL_ARB_multitexture", "GL_x_gone");
        DebugLogCapture log;
        ProbePtr render = Initialised(gl);
        QString out = log.Collect();
        EXPECT_EQ(render->GetMaxTextureSize(), c.wantSize);
        EXPECT_EQ(bool(render->GetFeatures() & kGLCapMultiTexture), c.multi);
        if (c.error)
            EXPECT_TRUE(out.contains(QString("OpenGL: ") + c.error)) << c.error;
        else
            EXPECT_FALSE(out.contains("Insufficient")) << out.toStdString();
        EXPECT_TRUE(out.contains(QString("Max texture size: %1 x %1")
                                 .arg(c.wantSize)));
        EXPECT_TRUE(out.contains("OpenGL: Initialised ZorvRenderOpenGL"));
    }
}

TEST_F(OpenGLRenderTest, RecommendedRendererRejectsSoftwareRendering)
{
    struct Case { bool direct; const char *renderer; bool good;
                  const char *warning; };
    const Case cases[] = {
        { true, "llvmpipe (LLVM 15.0.6, 256 bits)", true, nullptr },
        { false, "llvmpipe (LLVM 15.0.6, 256 bits)", false,
          "OpenGL is using software rendering." },
        { true, "Mesa X11 software rasterizer", false,
          "OpenGL is using software rasterizer." },
        { true, "Gallium 0.4 on SoftPipe", false,
          "OpenGL seems to be using software fallback." },
    };
    for (const Case &c : cases)
    {
        RecordingGL gl;
        gl.m_renderer = c.renderer;
        ProbePtr render(new ProbeRender(gl.Table()));
        QGLFormat format = render->format();
        format.setDirectRendering(c.direct);
        render->setFormat(format);
        DebugLogCapture log;
        EXPECT_EQ(render->IsRecommendedRenderer(), c.good) << c.renderer;
        QString out = log.Collect();
        if (c.warning)
            EXPECT_TRUE(out.contains(QString("OpenGL: ") + c.warning)) << c.renderer;
        else
            EXPECT_FALSE(out.contains("OpenGL is using")) << c.renderer;
    }
}

// Context state and the lock

TEST_F(OpenGLRenderTest, RepeatedStateChangesMakeNoCalls)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);

    render->SetViewPort(QRect(0, 0, 640, 480));
    render->SetViewPort(QRect(0, 0, 640, 480));
    render->SetViewPort(QRect(10, 20, 320, 240), true);
    EXPECT_EQ(gl.Texts(), (QStringList{ "glViewport(0,0,640,480)",
                                        "glViewport(10,20,320,240)" }));
    EXPECT_EQ(render->m_matrixViews, 1);
    EXPECT_EQ(render->GetViewPort(), QRect(10, 20, 320, 240));

    gl.Clear();
    render->SetBackground(0, 0, 0, 0);
    render->SetBackground(255, 0, 0, 255);
    render->SetBackground(255, 0, 0, 255);
    render->SetBlend(true);
    render->SetBlend(true);
    render->SetBlend(false);
    EXPECT_EQ(gl.Texts(), (QStringList{ "glClearColor(1,0,0,1)",
        QString("glEnable(%1)").arg(GL_BLEND),
        QString("glDisable(%1)").arg(GL_BLEND) }));
}

TEST_F(OpenGLRenderTest, NestedLocksHoldOffOtherThreadsUntilTheLastRelease)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);

    for (int i = 0; i < 3; ++i)
        render->makeCurrent();
    for (int i = 0; i < 2; ++i)
    {
        render->doneCurrent();
        EXPECT_FALSE(render->LockIsFree()) << "after release " << i + 1;
    }

    // A thread that waits for the render gets it with the last release.
    std::atomic<bool> got {false};
    std::unique_ptr<QThread> waiter(QThread::create([&]()
    {
        OpenGLLocker locker(render.get());
        got = true;
    }));
    waiter->start();
    EXPECT_FALSE(got);
    render->doneCurrent();
    ASSERT_TRUE(waiter->wait(10000));
    EXPECT_TRUE(got);
    EXPECT_TRUE(render->LockIsFree());
    // Nothing here made a context current: this render has none.
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
}

TEST_F(OpenGLRenderTest, UnmatchedReleaseIsReportedAndUnlocksNothing)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);

    DebugLogCapture log;
    render->doneCurrent();
    EXPECT_TRUE(log.Collect().contains("OpenGL: Mis-matched calls to makeCurrent()"));
    EXPECT_TRUE(render->LockIsFree());

    // Nor can another thread release what this one holds.
    render->makeCurrent();
    DebugLogCapture log2;
    std::unique_ptr<QThread> other(QThread::create([&]() { render->doneCurrent(); }));
    other->start();
    ASSERT_TRUE(other->wait(10000));
    EXPECT_TRUE(log2.Collect().contains("Mis-matched calls to makeCurrent()"));
    EXPECT_FALSE(render->LockIsFree());
    render->doneCurrent();
    EXPECT_TRUE(render->LockIsFree());
}

TEST_F(OpenGLRenderTest, VideoSyncIsNeverAvailable)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    EXPECT_FALSE(render->HasGLXWaitVideoSyncSGI());
    EXPECT_EQ(render->GetVideoSyncCount(), 0U);
    unsigned int count = 7;
    render->WaitForVideoSync(2, 1, &count);
    EXPECT_EQ(count, 7U);
    EXPECT_TRUE(render->LockIsFree());
}

// Textures

TEST_F(OpenGLRenderTest, TexturesAreAllocatedAndClearedToTheirStorageSize)
{
    struct Case { QSize content; uint target; QSize storage; };
    const Case cases[] = {
        { QSize(100, 50), GL_TEXTURE_2D, QSize(128, 64) },
        { QSize(100, 50), GL_TEXTURE_RECTANGLE, QSize(100, 50) },
        { QSize(1, 1), GL_TEXTURE_2D, QSize(64, 64) },
        { QSize(65, 64), GL_TEXTURE_2D, QSize(128, 64) },
    };
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    for (const Case &c : cases)
    {
        gl.Clear();
        uint tex = render->CreateTexture(c.content, false, c.target);
        ASSERT_NE(tex, 0U);
        EXPECT_EQ(render->GetTextureSize(tex), c.storage);
        QList<GLCall> specs = gl.CallsOf("glTexImage2D");
        ASSERT_EQ(specs.size(), 1);
        EXPECT_EQ(specs[0].m_args[0], c.target);
        EXPECT_EQ(specs[0].m_args[3], c.storage.width());
        EXPECT_EQ(specs[0].m_args[4], c.storage.height());
        EXPECT_EQ(specs[0].m_args[8], 1.0) << "storage starts as zero bytes";
        EXPECT_EQ(render->GetTextureDataSize(tex), c.content.width() * c.content.height() * 4);
    }
    EXPECT_EQ(render->GetTextureSize(999U), QSize(-1, -1));
    EXPECT_EQ(render->GetTextureDataSize(999U), 0);
}

TEST_F(OpenGLRenderTest, BufferSizesByFormatAndType)
{
    struct Case { uint format; uint type; int bytes; };
    const Case cases[] = {
        { GL_BGRA, GL_UNSIGNED_BYTE, 400 },
        { GL_RGBA, GL_FLOAT, 1600 },
        { GL_YCBCR_MESA, GL_UNSIGNED_SHORT_8_8_MESA, 400 },
        { GL_RGB_422_APPLE, GL_UNSIGNED_BYTE, 200 },
        { GL_LUMINANCE, GL_UNSIGNED_BYTE, 0 },
        { GL_BGRA, GL_UNSIGNED_SHORT, 0 },
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ZorvRenderOpenGL::GetBufferSize(QSize(10, 10), c.format, c.type),
                  c.bytes) << c.format << " " << c.type;
    }
    EXPECT_EQ(ZorvRenderOpenGL::GetBufferSize(QSize(0, 10), GL_BGRA, GL_UNSIGNED_BYTE), 0);

    // A format without a size cannot be made, and leaves nothing behind.
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    EXPECT_EQ(render->CreateTexture(QSize(10, 10), false, GL_TEXTURE_2D,
                                    GL_UNSIGNED_BYTE, GL_LUMINANCE), 0U);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
    EXPECT_EQ(gl.Count("glTexImage2D"), 0);
    // Nor does a side too large to describe.
    EXPECT_EQ(render->CreateTexture(QSize(1 << 30, 4), false, GL_TEXTURE_2D), 0U);
    EXPECT_TRUE(render->LockIsFree());
}

TEST_F(OpenGLRenderTest, DefaultTargetIsRectangleUnlessSwitchedOff)
{
    for (bool norect : { false, true })
    {
        ZorvRenderOpenGL::ResetProcessState();
        if (norect)
            qputenv("OPENGL_NORECT", "1");
        RecordingGL gl;
        DebugLogCapture log;
        ProbePtr render = Initialised(gl, true);
        QString out = log.Collect();
        uint want = norect ? GL_TEXTURE_2D : GL_TEXTURE_RECTANGLE;
        EXPECT_EQ(bool(render->GetFeatures() & kGLCapRectTextures), !norect);
        EXPECT_EQ(out.contains("OpenGL: Disabling NPOT textures."), norect);

        gl.Clear();
        uint tex = render->CreateTexture(QSize(100, 50), false, 0);
        EXPECT_EQ(gl.CallsOf("glTexImage2D").value(0).m_args.value(0), want);
        EXPECT_EQ(render->GetTextureSize(tex),
                  norect ? QSize(128, 64) : QSize(100, 50));
        qunsetenv("OPENGL_NORECT");
    }
}

TEST_F(OpenGLRenderTest, MipmapFilterOnlyWhereMipmapsCanBeMade)
{
    struct Case { bool mipmaps; uint target; uint minFilter; };
    const Case cases[] = {
        { true, GL_TEXTURE_2D, GL_LINEAR_MIPMAP_LINEAR },
        { true, GL_TEXTURE_RECTANGLE, GL_LINEAR },
        { false, GL_TEXTURE_2D, GL_LINEAR },
    };
    for (const Case &c : cases)
    {
        RecordingGL gl;
        gl.OfferEverything();
        if (!c.mipmaps)
            gl.m_extensions.replace("GL_SGIS_generate_mipmap", "GL_x_gone");
        ProbePtr render = Initialised(gl);
        uint tex = render->CreateTexture(QSize(16, 16), false, c.target,
                                         GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA8,
                                         GL_LINEAR_MIPMAP_LINEAR, GL_REPEAT);
        ASSERT_NE(tex, 0U);
        QStringList params;
        for (const GLCall &call : gl.CallsOf("glTexParameteri"))
            params << call.Text();
        auto param = [&](GLenum name, GLint value)
        {
            return QString("glTexParameteri(%1,%2,%3)").arg(c.target).arg(name).arg(value);
        };
        QStringList want;
        if (c.minFilter == GL_LINEAR_MIPMAP_LINEAR)
            want << param(GL_GENERATE_MIPMAP, GL_TRUE);
        want << param(GL_TEXTURE_MIN_FILTER, c.minFilter)
             << param(GL_TEXTURE_MAG_FILTER, GL_LINEAR)
             << param(GL_TEXTURE_WRAP_S, GL_REPEAT)
             << param(GL_TEXTURE_WRAP_T, GL_REPEAT);
        EXPECT_EQ(params, want) << c.target << " mipmaps " << c.mipmaps;
        EXPECT_EQ(gl.Count("glHint"), c.minFilter == GL_LINEAR_MIPMAP_LINEAR ? 1 : 0);
    }
}

TEST_F(OpenGLRenderTest, UploadWithoutBufferKeepsTheTextureBoundAndLocked)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    uint tex = render->CreateTexture(QSize(8, 4), false, GL_TEXTURE_2D);
    gl.Clear();

    EXPECT_EQ(render->GetTextureBuffer(tex, false), nullptr);
    EXPECT_EQ(gl.Texts(), QStringList{ QString("glBindTexture(%1,%2)")
                                       .arg(GL_TEXTURE_2D).arg(tex) });
    EXPECT_FALSE(render->LockIsFree());

    QByteArray pixels(8 * 4 * 4, '\x7f');
    render->UpdateTexture(tex, pixels.data());
    QList<GLCall> uploads = gl.CallsOf("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].Text(), QString("glTexSubImage2D(%1,0,0,0,8,4,%2,%3)")
              .arg(GL_TEXTURE_2D).arg(GL_BGRA).arg(GL_UNSIGNED_BYTE));
    EXPECT_EQ(uploads[0].m_pointer, pixels.constData());
    EXPECT_TRUE(render->LockIsFree());

    // The client buffer: zeroed, of the content's size, kept for the
    // texture's life.
    auto *buffer = static_cast<unsigned char *>(render->GetTextureBuffer(tex));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(std::count(buffer, buffer + 8 * 4 * 4, 0), 8 * 4 * 4);
    render->UpdateTexture(tex, buffer);
    EXPECT_EQ(render->GetTextureBuffer(tex), buffer);
    render->UpdateTexture(tex, buffer);
    EXPECT_EQ(gl.CallsOf("glTexSubImage2D").last().m_pointer, buffer);

    // Names the render did not make: no lock, no call.
    gl.Clear();
    EXPECT_EQ(render->GetTextureBuffer(999U), nullptr);
    render->UpdateTexture(999U, pixels.data());
    render->DeleteTexture(999U);
    EXPECT_TRUE(gl.Calls().isEmpty());
    EXPECT_TRUE(render->LockIsFree());
}

TEST_F(OpenGLRenderTest, PixelBufferUploadAndAFailedMapping)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    uint tex = render->CreateTexture(QSize(8, 4), true, GL_TEXTURE_2D);
    ASSERT_NE(tex, 0U);
    gl.Clear();

    void *mapped = render->GetTextureBuffer(tex);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped, gl.MappedBuffer().data());
    EXPECT_EQ(gl.MappedBuffer().size(), 8 * 4 * 4);
    render->UpdateTexture(tex, nullptr);
    QStringList calls = gl.Texts();
    QString unpack = QString::number(GL_PIXEL_UNPACK_BUFFER);
    EXPECT_EQ(calls.mid(calls.size() - 3),
              (QStringList{ QString("glUnmapBuffer(%1)").arg(unpack),
                  QString("glTexSubImage2D(%1,0,0,0,8,4,%2,%3)").arg(GL_TEXTURE_2D)
                      .arg(GL_BGRA).arg(GL_UNSIGNED_BYTE),
                  QString("glBindBuffer(%1,0)").arg(unpack) }));
    EXPECT_EQ(gl.CallsOf("glTexSubImage2D").last().m_pointer, nullptr);
    EXPECT_TRUE(render->LockIsFree());

    // A mapping that fails unbinds the buffer at once; the upload that
    // follows then reads only from the memory it is given.
    gl.m_mapFails = true;
    gl.Clear();
    EXPECT_EQ(render->GetTextureBuffer(tex), nullptr);
    EXPECT_EQ(gl.Texts().last(), QString("glBindBuffer(%1,0)").arg(unpack));
    EXPECT_FALSE(render->LockIsFree());
    render->UpdateTexture(tex, nullptr);
    EXPECT_EQ(gl.Count("glTexSubImage2D"), 0);
    EXPECT_EQ(gl.Count("glUnmapBuffer"), 0);
    EXPECT_TRUE(render->LockIsFree());

    QByteArray frame(8 * 4 * 4, '\x11');
    render->GetTextureBuffer(tex);
    render->UpdateTexture(tex, frame.data());
    EXPECT_EQ(gl.CallsOf("glTexSubImage2D").value(0).m_pointer, frame.constData());
    EXPECT_TRUE(render->LockIsFree());

    // The texture takes its buffers with it.
    gl.Clear();
    render->DeleteTexture(tex);
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
    EXPECT_EQ(gl.Count("glDeleteBuffers"), 2); // pixel and vertex buffer
}

TEST_F(OpenGLRenderTest, FrameBufferStatusesAreReported)
{
    struct Case { GLenum status; QString message; };
    const Case cases[] = {
        { 0x8CD5, "Created frame buffer object (128x64)." },
        { 0x8CD6, "Frame buffer incomplete_ATTACHMENT" },
        { 0x8CD7, "Frame buffer incomplete_MISSING_ATTACHMENT" },
        { 0x8CD8, "Frame buffer incomplete_DUPLICATE_ATTACHMENT" },
        { 0x8CD9, "Frame buffer incomplete_DIMENSIONS" },
        { 0x8CDA, "Frame buffer incomplete_FORMATS" },
        { 0x8CDB, "Frame buffer incomplete_DRAW_BUFFER" },
        { 0x8CDC, "Frame buffer incomplete_READ_BUFFER" },
        { 0x8CDD, "Frame buffer unsupported." },
        { 0x1234, "Unknown frame buffer error 4660." },
    };
    uint64_t oldMask = verboseMask;
    verboseMask |= VB_PLAYBACK;
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    render->SetViewPort(QRect(0, 0, 640, 480));
    uint tex = render->CreateTexture(QSize(100, 50), false, GL_TEXTURE_2D);
    for (const Case &c : cases)
    {
        gl.m_framebufferStatus = c.status;
        gl.Clear();
        DebugLogCapture log;
        uint fb = 0;
        bool complete = render->CreateFrameBuffer(fb, tex);
        QString out = log.Collect();
        EXPECT_EQ(complete, c.status == GL_FRAMEBUFFER_COMPLETE) << c.status;
        EXPECT_TRUE(out.contains("OpenGL: " + c.message)) << out.toStdString();
        EXPECT_NE(fb, 0U);
        // The viewport is the texture's while attaching, then the render's.
        QList<GLCall> viewports = gl.CallsOf("glViewport");
        ASSERT_EQ(viewports.size(), 2);
        EXPECT_EQ(viewports[0].Text(), "glViewport(0,0,128,64)");
        EXPECT_EQ(viewports[1].Text(), "glViewport(0,0,640,480)");
        EXPECT_EQ(render->GetViewPort(), QRect(0, 0, 640, 480));

        gl.Clear();
        render->BindFramebuffer(fb);
        if (complete)
        {
            EXPECT_EQ(gl.Texts(), QStringList{ QString("glBindFramebuffer(%1,%2)")
                                               .arg(GL_FRAMEBUFFER).arg(fb) });
            render->DeleteFrameBuffer(fb);
        }
        else
        {
            // The name written out was deleted; binding it does nothing.
            EXPECT_TRUE(gl.Calls().isEmpty());
        }
        render->BindFramebuffer(0);
    }
    verboseMask = oldMask;

    // Without frame buffer objects, or for a texture it does not know, no
    // call is made and the name is left alone.
    gl.Clear();
    uint fb = 77;
    EXPECT_FALSE(render->CreateFrameBuffer(fb, 999U));
    EXPECT_EQ(fb, 77U);
    EXPECT_TRUE(gl.Calls().isEmpty());
}

TEST_F(OpenGLRenderTest, FrameBufferMadeWhileAnotherIsBoundIsBoundAgainLater)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    uint texA = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    uint texB = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    uint fbA = 0;
    uint fbB = 0;
    ASSERT_TRUE(render->CreateFrameBuffer(fbA, texA));
    render->BindFramebuffer(fbA);
    // Making B leaves the window bound ...
    ASSERT_TRUE(render->CreateFrameBuffer(fbB, texB));
    gl.Clear();
    // ... so drawing into A must bind it again.
    render->BindFramebuffer(fbA);
    EXPECT_EQ(gl.Texts(), QStringList{ QString("glBindFramebuffer(%1,%2)")
                                       .arg(GL_FRAMEBUFFER).arg(fbA) });
}

// Drawing

TEST_F(OpenGLRenderTest, DrawBitmapChecksTextureAndTarget)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    uint tex = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    uint target = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    uint fb = 0;
    ASSERT_TRUE(render->CreateFrameBuffer(fb, target));
    QRect area(0, 0, 64, 64);

    render->DrawBitmap(0, 0, area, area, 0);
    render->DrawBitmap(999U, 0, area, area, 0);
    render->DrawBitmap(nullptr, 1, 0, QRectF(area), QRectF(area), 0);
    render->DrawBitmap(&tex, 0, 0, QRectF(area), QRectF(area), 0);
    EXPECT_EQ(render->m_bitmapDraws, 0);

    render->DrawBitmap(tex, fb, area, area, 0);
    EXPECT_EQ(render->m_boundAtDraw, fb);
    // A deleted frame buffer, or one never made, is the window.
    render->DeleteFrameBuffer(fb);
    render->DrawBitmap(tex, fb, area, area, 0);
    EXPECT_EQ(render->m_boundAtDraw, 0U);
    render->DrawBitmap(&tex, 1, 4242U, QRectF(area), QRectF(area), 0);
    EXPECT_EQ(render->m_boundAtDraw, 0U);
    EXPECT_EQ(render->m_bitmapDraws, 3);
    EXPECT_TRUE(render->LockIsFree());
}

TEST_F(OpenGLRenderTest, TextureVerticesClampToTheSourceInIntegerFormOnly)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    uint tex = render->CreateTexture(QSize(100, 50), false, GL_TEXTURE_2D);
    ASSERT_EQ(render->GetTextureSize(tex), QSize(128, 64));
    QRect src(0, 0, 100, 50);
    QRect dst(10, 10, 200, 100);
    const float s = 100.0F / 128;
    const float t = 50.0F / 64;

    ASSERT_TRUE(render->UpdateTextureVertices(tex, src, dst));
    const float wantInt[16] = { 10, 10, 10, 60, 110, 10, 110, 60,
                                0, t, 0, 0, s, t, s, 0 };
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(render->VertexData(tex)[i], wantInt[i]) << i;

    ASSERT_TRUE(render->UpdateTextureVertices(tex, QRectF(src), QRectF(dst)));
    const float wantReal[16] = { 10, 10, 10, 110, 210, 10, 210, 110,
                                 0, t, 0, 0, s, t, s, 0 };
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(render->VertexData(tex)[i], wantReal[i]) << i;

    // Rectangle textures keep pixel coordinates.
    uint rect = render->CreateTexture(QSize(100, 50), false, GL_TEXTURE_RECTANGLE);
    ASSERT_TRUE(render->UpdateTextureVertices(rect, src, dst));
    EXPECT_FLOAT_EQ(render->VertexData(rect)[9], 50);
    EXPECT_FLOAT_EQ(render->VertexData(rect)[12], 100);

    EXPECT_FALSE(render->UpdateTextureVertices(999U, src, dst));
}

TEST_F(OpenGLRenderTest, CachedVerticesByPrimitive)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    QRect area(0, 0, 10, 5);
    const float strip[8] = { 0, 0, 0, 5, 10, 0, 10, 5 };
    const float loop[8] = { 0, 0, 0, 5, 10, 5, 10, 0 };
    float *s = render->GetCachedVertices(GL_TRIANGLE_STRIP, area);
    float *l = render->GetCachedVertices(GL_LINE_LOOP, area);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ(s[i], strip[i]) << i;
        EXPECT_FLOAT_EQ(l[i], loop[i]) << i;
    }
    EXPECT_EQ(render->GetCachedVertices(GL_TRIANGLE_STRIP, area), s);
}

TEST_F(OpenGLRenderTest, RectanglesFarApartNeverShareAnEntry)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    struct Pair { QRect a; QRect b; };
    const Pair pairs[] = {
        { QRect(4106, 0, 30, 40), QRect(10, 0, 30, 40) },
        { QRect(-20, 0, 30, 40), QRect(20, 0, 30, 40) },
        { QRect(0, 4106, 30, 40), QRect(0, 10, 30, 40) },
        { QRect(0, 0, 4126, 40), QRect(0, 0, 30, 40) },
    };
    for (const Pair &p : pairs)
    {
        render->ExpireVertices(0);
        float *a = render->GetCachedVertices(GL_TRIANGLE_STRIP, p.a);
        float *b = render->GetCachedVertices(GL_TRIANGLE_STRIP, p.b);
        EXPECT_NE(a, b);
        EXPECT_EQ(render->CachedVertexCount(), 2U);
        EXPECT_FLOAT_EQ(a[0], p.a.left());
        EXPECT_FLOAT_EQ(b[0], p.b.left());
        EXPECT_FLOAT_EQ(a[4], p.a.left() + p.a.width());
        EXPECT_FLOAT_EQ(b[4], p.b.left() + p.b.width());
    }
}

TEST_F(OpenGLRenderTest, VertexBuffersExpireLeastRecentlyUsedFirst)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    auto rect = [](int i) { return QRect(i, 0, 10, 10); };
    auto bufferOf = [&](int i)
    {
        gl.Clear();
        render->GetCachedVBO(GL_TRIANGLE_STRIP, rect(i));
        return static_cast<uint>(gl.CallsOf("glBindBuffer").value(0).m_args.value(1));
    };

    uint first = bufferOf(0);
    // A new buffer holds the rectangle's strip.
    ASSERT_EQ(gl.Count("glGenBuffers"), 1);
    const auto *copied = reinterpret_cast<const float *>(gl.MappedBuffer().constData());
    EXPECT_FLOAT_EQ(copied[4], 10);
    EXPECT_FLOAT_EQ(copied[7], 10);
    uint second = bufferOf(1);
    for (int i = 2; i < 500; ++i)
        bufferOf(i);
    EXPECT_EQ(gl.Count("glDeleteBuffers"), 0);

    // Used again, the first is young; the 501st entry pushes out the second.
    EXPECT_EQ(bufferOf(0), first);
    EXPECT_EQ(gl.Count("glGenBuffers"), 0);
    bufferOf(500);
    QList<GLCall> deleted = gl.CallsOf("glDeleteBuffers");
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].m_args[1], second);
    EXPECT_EQ(bufferOf(0), first);
    EXPECT_EQ(render->CachedVertexCount(), 500U);

    // A mapping that fails still caches the buffer.
    gl.m_mapFails = true;
    bufferOf(1000);
    EXPECT_EQ(gl.Count("glGenBuffers"), 1);
    EXPECT_EQ(gl.Count("glMapBuffer"), 1);
    EXPECT_EQ(gl.Count("glUnmapBuffer"), 1);
    bufferOf(1000);
    EXPECT_EQ(gl.Count("glGenBuffers"), 0);
}

TEST_F(OpenGLRenderTest, TextureUnitAndTargetChangesAreSkippedWhenRedundant)
{
    for (bool multi : { false, true })
    {
        RecordingGL gl;
        gl.OfferEverything();
        if (!multi)
            gl.m_extensions.replace("GL_ARB_multitexture", "GL_x_gone");
        ProbePtr render = Initialised(gl);
        render->ActiveTexture(GL_TEXTURE1);
        render->ActiveTexture(GL_TEXTURE1);
        EXPECT_EQ(gl.Count("glActiveTexture"), multi ? 1 : 0);
    }

    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    uint tex = render->CreateTexture(QSize(8, 8), false, GL_TEXTURE_2D);
    uint rect = render->CreateTexture(QSize(8, 8), false, GL_TEXTURE_RECTANGLE);
    gl.Clear();
    render->EnableTextures(rect);
    render->EnableTextures(rect);
    render->EnableTextures(999U);
    render->EnableTextures(tex);
    render->DisableTextures();
    render->DisableTextures();
    EXPECT_EQ(gl.Texts(), (QStringList{
        QString("glDisable(%1)").arg(GL_TEXTURE_RECTANGLE),
        QString("glEnable(%1)").arg(GL_TEXTURE_2D),
        QString("glDisable(%1)").arg(GL_TEXTURE_2D) }));
}

TEST_F(OpenGLRenderTest, BicubicWeightsAtTheEdges)
{
    float out[4];
    ZorvRenderOpenGL::StoreBicubicWeights(0.0F, out);
    EXPECT_FLOAT_EQ(out[0], 0.2F);
    EXPECT_FLOAT_EQ(out[1], 1.0F);
    EXPECT_FLOAT_EQ(out[2], 5.0F / 6.0F);
    EXPECT_FLOAT_EQ(out[3], 0.0F);

    // At 1 the two halves swap places.
    ZorvRenderOpenGL::StoreBicubicWeights(1.0F, out);
    EXPECT_FLOAT_EQ(out[0], 1.0F);
    EXPECT_FLOAT_EQ(out[1], 0.2F);
    EXPECT_FLOAT_EQ(out[2], 1.0F / 6.0F);
}

TEST_F(OpenGLRenderTest, TeardownDeletesEverythingItMade)
{
    RecordingGL gl;
    ProbePtr render = Initialised(gl);
    uint tex = render->CreateTexture(QSize(8, 8), true, GL_TEXTURE_2D);
    uint fb = 0;
    ASSERT_TRUE(render->CreateFrameBuffer(fb, tex));
    render->GetCachedVBO(GL_TRIANGLE_STRIP, QRect(0, 0, 4, 4));
    gl.Clear();
    DebugLogCapture log;
    render.reset();
    EXPECT_TRUE(log.Collect().contains("OpenGL: Deleting OpenGL Resources"));
    EXPECT_EQ(gl.Count("glDeleteTextures"), 1);
    EXPECT_EQ(gl.Count("glDeleteFramebuffers"), 1);
    EXPECT_EQ(gl.Count("glDeleteBuffers"), 3); // pixel, vertex, cached
}

} // namespace
