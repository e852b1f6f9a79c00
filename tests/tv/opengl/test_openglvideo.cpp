// The OpenGL video path on a render that records instead of drawing: the
// input format chosen from the features, the stages and their frame
// buffers, sizes, uploads, GPU deinterlacers and what each draw is given.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "openglvideotest.h"
#include "recordinggl.h"
#include "videocolourspace.h"
#include "videorender.h"
#include "yv12pack.h"

namespace {

const int kGLSL = kGLCapShaders | kGLCapFrameBuffers | kGLCapMultiTexture;
const int kARB  = kGLCapFragmentPrograms | kGLCapFrameBuffers | kGLCapMultiTexture;

struct Geometry
{
    QSize   m_video {720, 576};
    QSize   m_display {720, 576};
    QRect   m_visible {0, 0, 720, 576};
    QRect   m_displayVideo {0, 0, 720, 576};
    QRect   m_videoRect {0, 0, 720, 576};
    bool    m_viewportControl {true};
    QString m_options;
    bool    m_hardwareDecoding {false};
};

class OpenGLVideoTest : public OpenGLVideoEnvironment
{
  protected:
    VideoRender *MakeRender(int features, bool rects = false)
    {
        m_render.reset(new VideoRender(m_gl, features, rects));
        m_gl.Clear();
        return m_render.get();
    }
    bool Init(TestVideo &video, const Geometry &g = Geometry())
    {
        return video.Init(m_render.get(), &m_colourSpace, g.m_video, g.m_display,
                          g.m_visible, g.m_displayVideo, g.m_videoRect,
                          g.m_viewportControl, g.m_options, g.m_hardwareDecoding);
    }
    // The video path goes before its render.
    void TearDown(void) override
    {
        m_render.reset();
        OpenGLVideoEnvironment::TearDown();
    }

    RecordingGL      m_gl;
    VideoColourSpace m_colourSpace;
    VideoRenderPtr   m_render;
};

using Stages = std::vector<VideoFilterStage>;

// Input formats

TEST_F(OpenGLVideoTest, InputFormatFollowsFeaturesAndOptions)
{
    struct Case
    {
        const char        *name;
        int                features;
        const char        *options;
        bool               hardware;
        bool               noUYVY;
        InputTextureFormat format;
        Stages             stages;
        bool               attributes;  // the picture attributes stay
        const char        *logged;
    };
    const Case cases[] = {
        { "hardware decoding", kGLSL | kGLCapYCbCrMesa, "", true, false,
          kInputRGBA, { kStageResize }, false, "GLVid: Using raw RGBA input textures." },
        { "shaders", kGLSL, "", false, false,
          kInputUYVY, { kStageColourConversion, kStageResize }, true,
          "GLVid: Using custom UYVY input textures." },
        { "fragment programs", kARB, "", false, false,
          kInputUYVY, { kStageColourConversion, kStageResize }, true,
          "GLVid: Using custom UYVY input textures." },
        { "UYVY switched off", kGLSL, "", false, true,
          kInputBGRA, { kStageColourConversion }, true,
          "GLVid: Using plain BGRA input textures." },
        { "driver YCbCr preferred", kGLSL | kGLCapYCbCrMesa, "preferycbcr", false, false,
          kInputYCbCrMesa, { kStageResize }, false,
          "GLVid: Using YCbCr->BGRA input textures." },
        { "Apple YCbCr without programs", kGLCapFrameBuffers | kGLCapYCbCrApple, "",
          false, false, kInputYCbCrApple, { kStageResize }, false,
          "GLVid: Using YCbCr->BGRA input textures." },
        { "driver YCbCr preferred but missing", kGLSL, "preferycbcr", false, false,
          kInputUYVY, { kStageColourConversion, kStageResize }, true,
          "GLVid: You have selected the opengl-lite profile but no required "
          "OpenGL extensions are available." },
        { "bicubic without frame buffers", kGLCapShaders, "openglbicubic", false, false,
          kInputBGRA, { kStageColourConversion }, true,
          "GLVid: No OpenGL feature support for Bicubic filter." },
        { "no program support", kGLCapFrameBuffers, "", false, false,
          kInputBGRA, { kStageResize }, false,
          "GLVid: Failed to setup colourspace conversion." },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        EnvGuard guard("OPENGL_NOUYVY");
        if (c.noUYVY)
            qputenv("OPENGL_NOUYVY", "1");
        MakeRender(c.features);
        m_colourSpace.SetSupportedAttributes(0x1F);
        PlaybackLogCapture log;
        {
            TestVideo video;
            Geometry g;
            g.m_options = c.options;
            g.m_hardwareDecoding = c.hardware;
            ASSERT_TRUE(Init(video, g));
            EXPECT_EQ(video.Format(), c.format);
            EXPECT_EQ(video.Stages(), c.stages);
            EXPECT_NE(video.Input(), 0U);
            EXPECT_EQ(m_colourSpace.GetSupportedAttributes(), c.attributes ? 0x1FU : 0U);
        }
        QString out = log.Collect();
        EXPECT_TRUE(out.contains(c.logged)) << out.toStdString();
        // Everything the path made went with it.
        EXPECT_EQ(m_render->TextureCount(), 0);
        EXPECT_EQ(m_render->FrameBufferCount(), 0);
        EXPECT_TRUE(m_render->m_live.isEmpty());
    }
}

TEST_F(OpenGLVideoTest, InputTexturesBySizeAndFormat)
{
    struct Case { int features; bool rects; InputTextureFormat format; QSize actual;
                  QSize allocation; uint dataFormat; };
    const Case cases[] = {
        // Two pixels a texel, but the programs step in whole-picture units.
        { kGLSL, false, kInputUYVY, {360, 576}, {1024, 1024}, GL_RGBA },
        { kGLSL, true, kInputUYVY, {360, 576}, {720, 576}, GL_RGBA },
        { kGLCapFrameBuffers, false, kInputBGRA, {720, 576}, {1024, 1024}, GL_BGRA },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.rects);
        MakeRender(c.features, c.rects);
        TestVideo video;
        ASSERT_TRUE(Init(video));
        EXPECT_EQ(video.Format(), c.format);
        EXPECT_EQ(video.RectTextures(), c.rects);
        EXPECT_EQ(m_render->ActualSize(video.Input()), c.actual);
        EXPECT_EQ(video.InputTextureSize(), c.allocation);
        EXPECT_EQ(m_render->DataFormat(video.Input()), c.dataFormat);
        EXPECT_EQ(m_render->Target(video.Input()),
                  c.rects ? uint(GL_TEXTURE_RECTANGLE) : uint(GL_TEXTURE_2D));
    }
}

TEST_F(OpenGLVideoTest, BicubicKeepsTwoDimensionalTextures)
{
    MakeRender(kARB | kGLCapRectTextures, true);
    TestVideo video;
    Geometry g;
    g.m_options = "openglbicubic";
    g.m_displayVideo = QRect(0, 0, 1440, 1152);  // scaled up
    ASSERT_TRUE(Init(video, g));
    EXPECT_FALSE(video.RectTextures());
    EXPECT_EQ(video.Stages(), (Stages{ kStageColourConversion, kStageBicubic }));
    EXPECT_NE(video.HelperTexture(), 0U);
    EXPECT_EQ(m_render->Target(video.Input()), uint(GL_TEXTURE_2D));
}

TEST_F(OpenGLVideoTest, BicubicNeedsFragmentProgramsElsePlainScaling)
{
    // The shader render has no bicubic stage: it scales plainly and keeps
    // its rectangle textures.
    MakeRender(kGLSL, true);
    Geometry g;
    g.m_options = "openglbicubic";
    g.m_displayVideo = QRect(0, 0, 1440, 1152);
    {
        TestVideo video;
        PlaybackLogCapture log;
        ASSERT_TRUE(Init(video, g));
        EXPECT_TRUE(log.Collect().contains("GLVid: No OpenGL feature support for Bicubic filter."));
        EXPECT_EQ(video.Format(), kInputUYVY);
        EXPECT_EQ(video.Stages(), (Stages{ kStageColourConversion, kStageResize }));
        EXPECT_TRUE(video.RectTextures());
    }

    // A refused bicubic stage leaves the UYVY input its resize stage.
    MakeRender(kARB);
    m_render->m_failHelper = true;
    TestVideo video;
    ASSERT_TRUE(Init(video, g));
    EXPECT_EQ(video.Stages(), (Stages{ kStageColourConversion, kStageResize }));
    EXPECT_EQ(video.HelperTexture(), 0U);
}

TEST_F(OpenGLVideoTest, InitFailsWithoutRenderOrAnyStage)
{
    TestVideo nothing;
    EXPECT_FALSE(nothing.Init(nullptr, &m_colourSpace, {720, 576}, {720, 576},
                              {0, 0, 720, 576}, {0, 0, 720, 576}, {0, 0, 720, 576},
                              true, "", false));

    // No texture can be made at all: even the fallback fails.
    MakeRender(kGLSL);
    TestVideo video;
    Geometry g;
    g.m_video = QSize(0, 0);
    PlaybackLogCapture log;
    EXPECT_FALSE(Init(video, g));
    EXPECT_TRUE(log.Collect().contains("GLVid: Fatal error"));
    EXPECT_TRUE(video.Stages().empty());
    EXPECT_EQ(m_render->TextureCount(), 0);
    EXPECT_TRUE(m_render->m_live.isEmpty());
}

TEST_F(OpenGLVideoTest, FailedProgramFallsBackToSoftwareConversion)
{
    MakeRender(kGLSL);
    m_render->m_failPrograms = true;
    m_colourSpace.SetSupportedAttributes(0x1F);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    EXPECT_EQ(video.Format(), kInputBGRA);
    EXPECT_EQ(video.Stages(), Stages{ kStageResize });
    EXPECT_EQ(m_colourSpace.GetSupportedAttributes(), 0U);
    // One input texture: the UYVY one went.
    EXPECT_EQ(m_render->TextureCount(), 1);
    EXPECT_EQ(m_render->DataFormat(video.Input()), uint(GL_BGRA));
}

// Stages

TEST_F(OpenGLVideoTest, AddAndRemoveAreIdempotent)
{
    MakeRender(kGLSL);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    int programs = m_render->m_programs.size();
    int frameBuffers = m_render->FrameBufferCount();
    const auto *master = video.Stage(kStageColourConversion);

    EXPECT_TRUE(video.AddFilter(kStageColourConversion));
    EXPECT_TRUE(video.AddFilter(kStageResize));
    EXPECT_EQ(video.Stage(kStageColourConversion), master);
    EXPECT_EQ(m_render->m_programs.size(), programs);
    EXPECT_EQ(m_render->FrameBufferCount(), frameBuffers);

    EXPECT_TRUE(video.RemoveFilter(kStageBicubic));
    EXPECT_EQ(video.Stages(), (Stages{ kStageColourConversion, kStageResize }));
}

TEST_F(OpenGLVideoTest, ResizeAfterAnotherStageNeedsFrameBuffers)
{
    qputenv("OPENGL_NOUYVY", "1");
    MakeRender(kGLCapShaders);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    ASSERT_EQ(video.Stages(), Stages{ kStageColourConversion });

    PlaybackLogCapture log;
    EXPECT_FALSE(video.AddFilter(kStageResize));
    EXPECT_TRUE(log.Collect().contains(
        "GLVid: GL_EXT_framebuffer_object not available for scaling/resizing filter."));
    EXPECT_EQ(video.Stages(), Stages{ kStageColourConversion });
    EXPECT_FALSE(video.AddFilter(kStageBicubic));
}

TEST_F(OpenGLVideoTest, DeinterlacingScaledDownGetsAResizeStage)
{
    // A deinterlaced picture is scaled after the conversion, not by it;
    // the stage stays when deinterlacing stops.
    qputenv("OPENGL_NOUYVY", "1");
    MakeRender(kGLSL);
    TestVideo video;
    Geometry g;
    g.m_displayVideo = QRect(0, 0, 640, 360);
    ASSERT_TRUE(Init(video, g));
    EXPECT_EQ(video.Stages(), Stages{ kStageColourConversion });
    video.EnableDeinterlacing(true);
    EXPECT_EQ(video.Stages(), (Stages{ kStageColourConversion, kStageResize }));
    video.EnableDeinterlacing(false);
    EXPECT_EQ(video.Stages(), (Stages{ kStageColourConversion, kStageResize }));
    EXPECT_TRUE(m_render->LockIsFree());
}

TEST_F(OpenGLVideoTest, LinkingGivesFrameBuffersAndFilters)
{
    MakeRender(kARB);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    ASSERT_TRUE(video.AddDeinterlacer("openglkerneldeint"));
    // A third stage, so that one frame buffer is neither first nor last.
    ASSERT_TRUE(video.AddFilter(kStageBicubic));
    ASSERT_EQ(video.Stages(),
              (Stages{ kStageColourConversion, kStageResize, kStageBicubic }));

    const auto *master = video.Stage(kStageColourConversion);
    const auto *resize = video.Stage(kStageResize);
    const auto *bicubic = video.Stage(kStageBicubic);
    EXPECT_EQ(master->output, kOutputFrameBuffer);
    EXPECT_EQ(resize->output, kOutputFrameBuffer);
    EXPECT_EQ(bicubic->output, kOutputWindow);
    ASSERT_EQ(master->frameBuffers.size(), 1);
    ASSERT_EQ(resize->frameBuffers.size(), 1);
    EXPECT_TRUE(bicubic->frameBuffers.isEmpty());
    EXPECT_EQ(m_render->ActualSize(master->frameBufferTextures[0]), QSize(720, 576));

    EXPECT_EQ(m_render->Filter(video.Input()), uint(GL_NEAREST));
    for (uint ref : video.References())
        EXPECT_EQ(m_render->Filter(ref), uint(GL_NEAREST));
    EXPECT_EQ(m_render->Filter(master->frameBufferTextures[0]), uint(GL_NEAREST));
    EXPECT_EQ(m_render->Filter(resize->frameBufferTextures[0]), uint(GL_LINEAR));

    // Back to one stage: it draws to the window, with nothing left over.
    EXPECT_TRUE(video.Drop(kStageBicubic));
    EXPECT_TRUE(video.Drop(kStageResize));
    EXPECT_TRUE(video.LinkFilters());
    EXPECT_EQ(master->output, kOutputWindow);
    EXPECT_TRUE(master->frameBuffers.isEmpty());
    EXPECT_EQ(m_render->FrameBufferCount(), 0);
    EXPECT_EQ(m_render->Filter(video.Input()), uint(GL_LINEAR));
}

// Sizes

TEST_F(OpenGLVideoTest, AllocationAndViewportSizes)
{
    struct Case { QSize in; QSize twoD; };
    const Case cases[] = {
        { {720, 576}, {1024, 1024} },
        { {1920, 1088}, {2048, 2048} },
        { {50, 30}, {64, 64} },
        { {64, 65}, {64, 128} },
    };
    for (bool rects : { false, true })
    {
        SCOPED_TRACE(rects);
        MakeRender(kGLSL, rects);
        TestVideo video;
        ASSERT_TRUE(Init(video));
        for (const Case &c : cases)
            EXPECT_EQ(video.AllocationSize(c.in), rects ? c.in : c.twoD)
                << c.in.width() << "x" << c.in.height();

        // Never smaller than the video.
        video.SetViewPort(QSize(640, 360));
        EXPECT_EQ(video.ViewportSize(), QSize(720, 576));
        EXPECT_EQ(m_render->GetViewPort(), QRect(0, 0, 720, 576));
        video.SetViewPort(QSize(1280, 400));
        EXPECT_EQ(video.ViewportSize(), QSize(1280, 576));
    }
}

TEST_F(OpenGLVideoTest, PictureInPictureLeavesTheViewportAlone)
{
    MakeRender(kGLSL);
    m_render->SetViewPort(QRect(0, 0, 1920, 1080));
    TestVideo video;
    Geometry g;
    g.m_viewportControl = false;
    g.m_visible = QRect(0, 0, 320, 240);
    g.m_displayVideo = QRect(10, 10, 320, 240);
    ASSERT_TRUE(Init(video, g));
    EXPECT_EQ(m_render->GetViewPort(), QRect(0, 0, 1920, 1080));
    video.SetMainViewportSize(QSize(1280, 720));
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    video.DrawFrame(true, kScan_Progressive, false, 1, 0, false);
    ASSERT_FALSE(m_render->m_draws.isEmpty());
    EXPECT_EQ(m_render->m_draws.last().m_viewport, QRect(0, 0, 1280, 720));
}

// Uploads

TEST_F(OpenGLVideoTest, PackedUploadsCarryThePackedFrame)
{
    qputenv("OPENGL_NOUYVY", "1");
    MakeRender(kGLSL);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    ASSERT_EQ(video.Format(), kInputBGRA);

    // Chroma that differs from row to row tells the two packings apart.
    TestFrame frame(720, 576, [](int x, int y) { return (x + 3 * y) & 0xff; },
                    [](int x, int y) { return (x * 5 + y * 11) & 0xff; },
                    [](int x, int y) { return (255 - x - y * 7) & 0xff; });
    QByteArray progressive(720 * 576 * 4, '\0');
    QByteArray interlaced(720 * 576 * 4, '\0');
    const QSize size(720, 576);
    PackProgressiveFrame(frame.Buffer(), reinterpret_cast<unsigned char *>(progressive.data()),
                         frame.Frame()->offsets, frame.Frame()->pitches, size);
    PackInterlacedFrame(frame.Buffer(), reinterpret_cast<unsigned char *>(interlaced.data()),
                        frame.Frame()->offsets, frame.Frame()->pitches, size);
    ASSERT_NE(progressive, interlaced);

    struct Case { const char *name; int interlacedFlag; bool softwareBob; const QByteArray &bytes; };
    const Case cases[] = {
        { "progressive", 0, false, progressive },
        { "interlaced", 1, false, interlaced },
        { "interlaced under the software bob", 1, true, progressive },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        frame.Frame()->interlaced_frame = c.interlacedFlag;
        m_gl.Clear();
        video.UploadFrame(frame.Frame(), c.softwareBob);
        EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 1);
        EXPECT_TRUE(m_gl.LastUpload() == c.bytes);
        EXPECT_TRUE(video.InputUpdated());
        EXPECT_TRUE(m_render->LockIsFree());
    }
}

TEST_F(OpenGLVideoTest, SoftwareConversionsFillTheirFormats)
{
    // Y' 100, Cb 50, Cr 200 everywhere.
    TestFrame frame = TestFrame::Flat(64, 32, 100, 50, 200);

    MakeRender(kGLSL);
    {
        TestVideo video;
        ASSERT_TRUE(Init(video, [] { Geometry g; g.m_video = g.m_display = QSize(64, 32);
                                     return g; }()));
        ASSERT_EQ(video.Format(), kInputUYVY);
        video.UploadFrame(frame.Frame());
        QByteArray bytes = m_gl.LastUpload();
        ASSERT_EQ(bytes.size(), 32 * 32 * 4);
        for (int i = 0; i < bytes.size(); i += 4)
        {
            ASSERT_EQ(uchar(bytes[i]), 50) << i;
            ASSERT_EQ(uchar(bytes[i + 1]), 100) << i;
            ASSERT_EQ(uchar(bytes[i + 2]), 200) << i;
            ASSERT_EQ(uchar(bytes[i + 3]), 100) << i;
        }
    }

    // Without programs the CPU makes BGRA: studio-range (100, 50, 200) is
    // about R 213, G 70, B 0.
    MakeRender(kGLCapFrameBuffers);
    {
        TestVideo video;
        ASSERT_TRUE(Init(video, [] { Geometry g; g.m_video = g.m_display = QSize(64, 32);
                                     return g; }()));
        ASSERT_EQ(video.Format(), kInputBGRA);
        ASSERT_EQ(video.Stages(), Stages{ kStageResize });
        video.UploadFrame(frame.Frame());
        QByteArray bytes = m_gl.LastUpload();
        ASSERT_EQ(bytes.size(), 64 * 32 * 4);
        EXPECT_NEAR(uchar(bytes[0]), 0, 3);    // B
        EXPECT_NEAR(uchar(bytes[1]), 70, 3);   // G
        EXPECT_NEAR(uchar(bytes[2]), 213, 3);  // R
    }
}

TEST_F(OpenGLVideoTest, UnsuitableFramesKeepThePreviousPicture)
{
    qputenv("OPENGL_NOUYVY", "1");
    MakeRender(kGLSL);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    TestFrame good = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(good.Frame());
    QByteArray before = m_gl.LastUpload();
    video.DrawFrame(true, kScan_Progressive, false, 1, 0, false);
    uint drawn = m_render->m_draws.last().m_textures.first();

    TestFrame wider = TestFrame::Flat(722, 576, 30, 40, 50);
    TestFrame shorter = TestFrame::Flat(720, 574, 30, 40, 50);
    TestFrame other = TestFrame::Flat(720, 576, 30, 40, 50);
    other.Frame()->codec = FMT_YUV422P;
    TestFrame empty = TestFrame::Flat(720, 576, 30, 40, 50);
    empty.Frame()->buf = nullptr;
    for (TestFrame *frame : { &wider, &shorter, &other, &empty })
    {
        m_gl.Clear();
        m_render->ClearRecords();
        video.UploadFrame(frame->Frame());
        EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 0);
        EXPECT_FALSE(video.InputUpdated());
        video.DrawFrame(true, kScan_Progressive, false, 2, 0, false);
        ASSERT_EQ(m_render->m_draws.size(), 1);
        EXPECT_EQ(m_render->m_draws[0].m_textures.first(), drawn);
    }
    video.UploadFrame(nullptr);
    EXPECT_TRUE(m_render->LockIsFree());
}

TEST_F(OpenGLVideoTest, UnmappedPixelBufferUploadsNothingAndUnlocks)
{
    MakeRender(kGLSL | kGLCapPixelBuffers);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    m_gl.m_mapFails = true;
    m_gl.Clear();
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 0);
    EXPECT_FALSE(video.InputUpdated());
    EXPECT_TRUE(m_render->LockIsFree());

    m_gl.m_mapFails = false;
    video.UploadFrame(frame.Frame());
    EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 1);
    EXPECT_TRUE(m_render->LockIsFree());
}

// Deinterlacers

TEST_F(OpenGLVideoTest, AddingDeinterlacers)
{
    MakeRender(kARB);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    const int textures = m_render->TextureCount();

    ASSERT_TRUE(video.AddDeinterlacer("opengldeint_blend"));
    EXPECT_EQ(video.HardwareDeinterlacer(), QString("opengldeint_blend"));
    EXPECT_EQ(video.Stage(kStageColourConversion)->programs.size(), 3);
    EXPECT_TRUE(video.References().isEmpty());
    int programs = m_render->m_programs.size();
    EXPECT_TRUE(video.AddDeinterlacer("opengldeint_blend"));
    EXPECT_EQ(m_render->m_programs.size(), programs);

    // An unknown name converts only, but keeps the references.
    PlaybackLogCapture log;
    ASSERT_TRUE(video.AddDeinterlacer("mystery"));
    EXPECT_TRUE(log.Collect().contains("GLVid: Unrecognised OpenGL deinterlacer"));
    const auto *master = video.Stage(kStageColourConversion);
    ASSERT_EQ(master->programs.size(), 3);
    EXPECT_EQ(video.References().size(), 2);
    EXPECT_EQ(m_render->TextureCount(), textures + 2);
    QString field = m_render->ProgramOf(master->programs[1]).m_fragment;
    EXPECT_FALSE(field.contains("CMP res, prev"));
    // The blend programs went with the blend deinterlacer.
    EXPECT_EQ(m_render->m_live.size(), 3);
    EXPECT_EQ(m_render->m_deleted.size(), 2);
}

TEST_F(OpenGLVideoTest, DeinterlacersNeedPrograms)
{
    MakeRender(kGLCapFrameBuffers);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    const int textures = m_render->TextureCount();
    PlaybackLogCapture log;
    EXPECT_FALSE(video.AddDeinterlacer("openglkerneldeint"));
    EXPECT_TRUE(log.Collect().contains("GLVid: No shader support for OpenGL deinterlacing."));
    EXPECT_EQ(m_render->TextureCount(), textures);
    EXPECT_TRUE(video.HardwareDeinterlacer().isEmpty());
}

TEST_F(OpenGLVideoTest, FailedDeinterlacerProgramsLeaveNothing)
{
    MakeRender(kGLSL);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    const int textures = m_render->TextureCount();
    m_render->m_failPrograms = true;
    EXPECT_FALSE(video.AddDeinterlacer("openglkerneldeint"));
    EXPECT_TRUE(video.HardwareDeinterlacer().isEmpty());
    EXPECT_EQ(video.Stage(kStageColourConversion)->programs.size(), 1);
    EXPECT_TRUE(video.References().isEmpty());
    EXPECT_EQ(m_render->TextureCount(), textures);
}

TEST_F(OpenGLVideoTest, KernelDeinterlacerProgramsFollowScanAndFieldOrder)
{
    MakeRender(kGLSL);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    ASSERT_TRUE(video.AddDeinterlacer("openglkerneldeint"));
    video.EnableDeinterlacing(true);
    const auto *master = video.Stage(kStageColourConversion);
    ASSERT_EQ(master->programs.size(), 3);
    const QVector<uint32_t> programs = master->programs;

    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128, true);
    auto masterDraw = [this]() { return m_render->m_draws.first(); };

    // The first upload: the references hold no pictures yet.
    const uint firstInput = video.Input();
    video.UploadFrame(frame.Frame());
    EXPECT_NE(video.Input(), firstInput);
    EXPECT_EQ(video.References().first(), firstInput);
    m_render->ClearRecords();
    video.DrawFrame(true, kScan_Interlaced, false, 1, 0, false);
    EXPECT_EQ(masterDraw().m_program, programs[0]);
    EXPECT_EQ(masterDraw().m_textures.size(), 3);

    video.UploadFrame(frame.Frame());
    struct Case { FrameScanType scan; bool topFirst; int entry; };
    const Case cases[] = {
        { kScan_Interlaced, true, 1 },
        { kScan_Intr2ndField, true, 2 },
        { kScan_Interlaced, false, 2 },
        { kScan_Intr2ndField, false, 1 },
        { kScan_Progressive, true, 0 },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.entry);
        m_render->ClearRecords();
        video.DrawFrame(c.topFirst, c.scan, false, 2, 0, false);
        EXPECT_EQ(masterDraw().m_program, programs[c.entry]);
        // The newest picture, then the one before and the one before that.
        QVector<uint> expected { video.Input() };
        expected += video.References();
        EXPECT_EQ(masterDraw().m_textures, expected);
        ASSERT_EQ(m_render->m_params.size(), 1);
        EXPECT_EQ(m_render->m_params[0].m_program, programs[c.entry]);
        EXPECT_EQ(m_render->m_params[0].m_uniform, QString("m_colourMatrix"));
    }

    // Switched off: no rotation, no references bound, whole pictures.
    video.EnableDeinterlacing(false);
    const uint input = video.Input();
    video.UploadFrame(frame.Frame());
    EXPECT_EQ(video.Input(), input);
    m_render->ClearRecords();
    video.DrawFrame(true, kScan_Interlaced, false, 3, 0, false);
    EXPECT_EQ(masterDraw().m_program, programs[0]);
    EXPECT_EQ(masterDraw().m_textures, QVector<uint>{ input });
}

// Drawing

TEST_F(OpenGLVideoTest, OneStageDrawsTurnedOverIntoTheWindow)
{
    qputenv("OPENGL_NOUYVY", "1");
    MakeRender(kGLSL);
    TestVideo video;
    Geometry g;
    g.m_visible = QRect(0, 0, 1024, 768);
    g.m_displayVideo = QRect(100, 50, 720, 576);
    g.m_videoRect = QRect(8, 4, 704, 568);
    ASSERT_TRUE(Init(video, g));
    ASSERT_EQ(video.Stages(), Stages{ kStageColourConversion });
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    m_render->ClearRecords();
    video.DrawFrame(true, kScan_Progressive, false, 42, 0, false);

    ASSERT_EQ(m_render->m_draws.size(), 1);
    const VideoRender::Draw &draw = m_render->m_draws[0];
    EXPECT_EQ(draw.m_target, 0U);
    EXPECT_EQ(draw.m_source, QRectF(8, 4, 704, 568));
    // Top and bottom exchanged.
    EXPECT_DOUBLE_EQ(draw.m_destination.top(), 50 + 576);
    EXPECT_DOUBLE_EQ(draw.m_destination.bottom(), 50);
    EXPECT_DOUBLE_EQ(draw.m_destination.left(), 100);
    EXPECT_DOUBLE_EQ(draw.m_destination.width(), 720);
    EXPECT_EQ(draw.m_viewport, QRect(0, 0, 1024, 768));
    EXPECT_EQ(video.CurrentFrame(), 42);
    EXPECT_FALSE(video.InputUpdated());
}

TEST_F(OpenGLVideoTest, TwoStagesDrawThroughTheFrameBuffer)
{
    MakeRender(kGLSL);
    TestVideo video;
    Geometry g;
    g.m_visible = QRect(0, 0, 1280, 720);
    g.m_displayVideo = QRect(190, 0, 900, 720);
    ASSERT_TRUE(Init(video, g));
    ASSERT_EQ(video.Stages(), (Stages{ kStageColourConversion, kStageResize }));
    const auto *master = video.Stage(kStageColourConversion);
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    m_render->ClearRecords();
    video.DrawFrame(true, kScan_Progressive, false, 1, 0, false);

    ASSERT_EQ(m_render->m_draws.size(), 2);
    const VideoRender::Draw &first = m_render->m_draws[0];
    EXPECT_EQ(first.m_target, master->frameBuffers[0]);
    EXPECT_EQ(first.m_textures, QVector<uint>{ video.Input() });
    // Two pixels a texel.
    EXPECT_EQ(first.m_source, QRectF(0, 0, 360, 576));
    EXPECT_DOUBLE_EQ(first.m_destination.top(), 576);
    EXPECT_DOUBLE_EQ(first.m_destination.bottom(), 0);
    EXPECT_DOUBLE_EQ(first.m_destination.width(), 720);
    EXPECT_EQ(first.m_viewport, QRect(0, 0, 720, 576));
    EXPECT_NE(first.m_program, 0U);

    const VideoRender::Draw &second = m_render->m_draws[1];
    EXPECT_EQ(second.m_target, 0U);
    EXPECT_EQ(second.m_textures, QVector<uint>{ master->frameBufferTextures[0] });
    EXPECT_EQ(second.m_source, QRectF(0, 0, 720, 576));
    EXPECT_EQ(second.m_destination, QRectF(190, 0, 900, 720));
    EXPECT_EQ(second.m_program, 0U);
    EXPECT_EQ(second.m_viewport, QRect(0, 0, 1280, 720));

    // The colour matrix goes to the conversion's program on every frame.
    ASSERT_EQ(m_render->m_params.size(), 1);
    EXPECT_EQ(m_render->m_params[0].m_program, first.m_program);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m_render->m_params[0].m_values[i], m_colourSpace.GetColourMatrix()[i]);
}

TEST_F(OpenGLVideoTest, StereoscopicModesCutTheFinalSource)
{
    MakeRender(kGLSL);
    TestVideo video;
    Geometry g;
    g.m_videoRect = QRect(16, 8, 704, 560);
    ASSERT_TRUE(Init(video, g));
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    struct Case { int mode; QRectF source; };
    const Case cases[] = {
        { 0, {16, 8, 704, 560} },
        { 1, {16, 8, 704, 560} },
        { 2, {8, 8, 352, 560} },
        { 3, {16, 8, 704, 560} },
        { 4, {16, 4, 704, 280} },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.mode);
        m_render->ClearRecords();
        video.DrawFrame(true, kScan_Progressive, false, 1, c.mode, false);
        ASSERT_EQ(m_render->m_draws.size(), 2);
        EXPECT_EQ(m_render->m_draws[0].m_source, QRectF(0, 0, 360, 576));
        EXPECT_EQ(m_render->m_draws[1].m_source, c.source);
    }
}

TEST_F(OpenGLVideoTest, BorderOnTheFinalStageOnly)
{
    MakeRender(kGLSL);
    TestVideo video;
    Geometry g;
    g.m_visible = QRect(0, 0, 1280, 720);
    g.m_displayVideo = QRect(190, 30, 900, 660);
    ASSERT_TRUE(Init(video, g));
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    for (bool border : { false, true })
    {
        m_render->ClearRecords();
        video.DrawFrame(true, kScan_Progressive, false, 1, 0, border);
        if (!border)
        {
            EXPECT_TRUE(m_render->m_rects.isEmpty());
            continue;
        }
        ASSERT_EQ(m_render->m_rects.size(), 1);
        const VideoRender::Rect &rect = m_render->m_rects[0];
        EXPECT_EQ(rect.m_area, QRect(180, 20, 920, 680));
        EXPECT_EQ(rect.m_colour, QColor(127, 0, 0, 255));
        EXPECT_TRUE(rect.m_noPen);
        EXPECT_EQ(rect.m_alpha, 255);
    }
}

TEST_F(OpenGLVideoTest, SoftwareBobShowsOneHalfOfTheSource)
{
    MakeRender(kGLSL);
    TestVideo video;
    ASSERT_TRUE(Init(video));
    video.SetSoftwareDeinterlacerName("deint_bob");
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    // Two stages on 2-D textures: the source stays in texels, the lower
    // half for one field, the upper half for the other, a quarter line
    // apart.
    const double bob = 0.25;
    struct Case { FrameScanType scan; double top; double bottom; };
    const Case cases[] = {
        { kScan_Interlaced, 288 - bob, 576 - bob },
        { kScan_Intr2ndField, 0 + bob, 288 + bob },
    };
    for (const Case &c : cases)
    {
        m_render->ClearRecords();
        video.DrawFrame(true, c.scan, true, 1, 0, false);
        ASSERT_EQ(m_render->m_draws.size(), 2);
        EXPECT_DOUBLE_EQ(m_render->m_draws[1].m_source.top(), c.top);
        EXPECT_DOUBLE_EQ(m_render->m_draws[1].m_source.bottom(), c.bottom);
    }
    // Without software deinterlacing this frame the picture is whole.
    m_render->ClearRecords();
    video.DrawFrame(true, kScan_Interlaced, false, 1, 0, false);
    EXPECT_EQ(m_render->m_draws[1].m_source, QRectF(0, 0, 720, 576));
}

TEST_F(OpenGLVideoTest, GPUBobMovesTheDestinationHalfALine)
{
    qputenv("OPENGL_NOUYVY", "1");
    MakeRender(kGLSL);
    TestVideo video;
    Geometry g;
    g.m_displayVideo = QRect(0, 0, 720, 576);
    ASSERT_TRUE(Init(video, g));
    ASSERT_TRUE(video.AddDeinterlacer("opengldeint_bob"));
    video.EnableDeinterlacing(true);
    TestFrame frame = TestFrame::Flat(720, 576, 100, 128, 128);
    video.UploadFrame(frame.Frame());
    for (bool topFirst : { true, false })
    {
        m_render->ClearRecords();
        video.DrawFrame(topFirst, kScan_Interlaced, false, 1, 0, false);
        ASSERT_EQ(m_render->m_draws.size(), 1);
        EXPECT_DOUBLE_EQ(m_render->m_draws[0].m_destination.bottom(), topFirst ? -0.5 : 0.5);
    }
}

TEST_F(OpenGLVideoTest, NothingIsDrawnWithoutSetUp)
{
    MakeRender(kGLSL);
    TestVideo video;
    video.DrawFrame(true, kScan_Progressive, false, 1, 0, true);
    EXPECT_TRUE(m_render->m_draws.isEmpty());
    EXPECT_TRUE(m_render->m_rects.isEmpty());
}

} // namespace
