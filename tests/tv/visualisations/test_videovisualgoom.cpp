// The goom visualiser and its picture generator: picture sizes, what the
// generator is fed, the texture it is shown through, the one-at-a-time
// rule, and the generator's own pictures.
#include <gtest/gtest.h>

#include <QByteArray>

#include "logcapture.h"
#include "recordinggl.h"
#include "visualisations/goom/goom.h"
#include "visualisations/videovisualgoom.h"
#include "visualtesthelpers.h"
#include "zorvmainwindow.h"

namespace
{

using Block = int16_t[2][512];

// Writes down what reaches the generator and hands out its own pictures:
// one buffer per call when asked, the same one otherwise.
struct GoomRecorder
{
    static inline std::vector<std::vector<int16_t>> s_left;
    static inline std::vector<std::vector<int16_t>> s_right;
    static inline bool s_newPicture = true;
    static inline std::vector<std::vector<uint32_t>> s_pictures;
    static inline QSize s_size;

    static uint32_t *Update(const int16_t data[2][512], int forced)
    {
        EXPECT_EQ(forced, 0);
        s_left.emplace_back(data[0], data[0] + 512);
        s_right.emplace_back(data[1], data[1] + 512);
        if (s_newPicture || s_pictures.empty())
        {
            uint32_t fill = 0xFF000000U | static_cast<uint32_t>(s_pictures.size() + 1);
            s_pictures.emplace_back(
                static_cast<size_t>(s_size.width()) * s_size.height(), fill);
        }
        return s_pictures.back().data();
    }

    explicit GoomRecorder(QSize size)
    {
        s_left.clear();
        s_right.clear();
        s_pictures.clear();
        s_newPicture = true;
        s_size = size;
        VideoVisualGoom::SetUpdateForTesting(&Update);
    }
    ~GoomRecorder() { VideoVisualGoom::SetUpdateForTesting(nullptr); }
};

class GoomTest : public ::testing::Test
{
  protected:
    GoomTest()
    {
        m_audio.SetAudioParams(kFormatS16, 2, 2, AV_CODEC_ID_PCM_S16LE, 44100,
                               false);
        m_screen = GetZorvMainWindow()->GetUIScreenRect();
        GetZorvMainWindow()->SetUIScreenRect(QRect(0, 0, 1920, 1080));
    }
    ~GoomTest() override { GetZorvMainWindow()->SetUIScreenRect(m_screen); }

    // An OpenGL render of the given type on a driver that offers every
    // feature, pixel buffers and mipmaps among them.
    RenderHolder<ProbeGLRender> MakeRender(RenderType type)
    {
        if (m_gl.m_extensions.isEmpty())
            m_gl.OfferEverything();
        RenderHolder<ProbeGLRender> render(new ProbeGLRender(m_gl.Table(), type));
        render->Init();
        m_gl.Clear();
        return render;
    }

    AudioPlayer m_audio {nullptr, false};
    RecordingGL m_gl;
    QRect       m_screen;
};

TEST_F(GoomTest, PictureIsTheSmallerOfItsLimitAndTheScreen)
{
    struct Case
    {
        QRect       screen;
        const char *name;
        QSize       size;
    };
    const Case cases[] = {
        {{0, 0, 1920, 1080}, "Goom", {600, 400}},
        {{0, 0, 1920, 1080}, "Goom HD", {1200, 800}},
        {{0, 0, 1024, 576}, "Goom HD", {1024, 576}},
        {{0, 0, 500, 700}, "Goom", {500, 400}},
    };
    PlainRender *render = new PlainRender(kRenderTypeOpenGL2);
    RenderHolder<PlainRender> hold(render);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        GetZorvMainWindow()->SetUIScreenRect(c.screen);
        DebugLogCapture log;
        std::unique_ptr<VideoVisual> vis(VideoVisual::Create(c.name, &m_audio, render));
        ASSERT_NE(vis, nullptr);
        EXPECT_EQ(vis->Name(), c.name);
        EXPECT_EQ(static_cast<VideoVisualGoom *>(vis.get())->PictureSize(), c.size);
        EXPECT_TRUE(log.Collect().contains(
            QString("Visualiser: Initialised Goom (%1x%2)")
                .arg(c.size.width()).arg(c.size.height()).toUtf8()));
    }
}

TEST_F(GoomTest, TheShownNodeFeedsBothInputsPaddedWithSilence)
{
    GoomRecorder recorder(QSize(600, 400));
    auto render = MakeRender(kRenderTypeOpenGL2);
    VideoVisualGoom vis(&m_audio, render.get(), false);
    const QRect area(0, 0, 1280, 720);

    // Without a node the generator is not asked and nothing is shown yet.
    vis.Draw(area, nullptr, nullptr);
    EXPECT_TRUE(GoomRecorder::s_left.empty());
    EXPECT_EQ(m_gl.Count("glGenTextures"), 0);

    struct Case
    {
        const char          *what;
        std::vector<int16_t> left;
        std::vector<int16_t> right;
    };
    const Case cases[] = {
        {"stereo", Sine(440, 9000), Sine(1000, -7000)},
        {"mono, 300 samples", Sine(440, 9000, 300), {}},
        {"stereo, 300 samples", Sine(440, 9000, 300), Sine(880, 100, 300)},
    };
    int64_t clock = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        clock += 100;
        Feed(vis, c.left, c.right, clock);
        m_audio.SetAudioTime(clock - 50);
        vis.Draw(area, nullptr, nullptr);
        ASSERT_FALSE(GoomRecorder::s_left.empty());
        const std::vector<int16_t> &right = c.right.empty() ? c.left : c.right;
        const size_t n = c.left.size();
        std::vector<int16_t> expectLeft(c.left), expectRight(right);
        expectLeft.resize(512, 0);
        expectRight.resize(512, 0);
        EXPECT_EQ(GoomRecorder::s_left.back(), expectLeft) << n;
        EXPECT_EQ(GoomRecorder::s_right.back(), expectRight) << n;
    }

    // The last node stays until a newer one is due: each draw shows it.
    size_t calls = GoomRecorder::s_left.size();
    vis.Draw(area, nullptr, nullptr);
    EXPECT_EQ(GoomRecorder::s_left.size(), calls + 1);
}

TEST_F(GoomTest, PictureIsUploadedWhenNewAndDrawnStretchedEveryTime)
{
    GoomRecorder recorder(QSize(600, 400));
    auto render = MakeRender(kRenderTypeOpenGL2);
    ASSERT_TRUE(render->GetFeatures() & kGLCapPixelBuffers);
    auto *vis = new VideoVisualGoom(&m_audio, render.get(), false);
    const QRect area(10, 20, 1280, 720);
    Feed(*vis, Sine(440, 9000), Sine(440, 9000), 100);

    vis->Draw(area, nullptr, nullptr);
    // One texture, of the picture's size, RGBA, with a pixel buffer.
    ASSERT_EQ(m_gl.Count("glGenTextures"), 1);
    QList<GLCall> images = m_gl.CallsOf("glTexImage2D");
    ASSERT_FALSE(images.isEmpty());
    EXPECT_EQ(images[0].m_args[2], GL_RGBA8);
    EXPECT_EQ(images[0].m_args[3], 1024);   // storage rounded up
    EXPECT_EQ(images[0].m_args[4], 512);
    EXPECT_EQ(images[0].m_args[6], GL_RGBA);
    EXPECT_EQ(images[0].m_args[7], GL_UNSIGNED_BYTE);
    QStringList texts = m_gl.Texts();
    auto has = [&](const QString &call) { return texts.contains(call); };
    EXPECT_TRUE(has(QString("glTexParameteri(%1,%2,%3)").arg(GL_TEXTURE_2D)
                    .arg(GL_TEXTURE_MIN_FILTER).arg(GL_LINEAR_MIPMAP_LINEAR)));
    EXPECT_TRUE(has(QString("glTexParameteri(%1,%2,%3)").arg(GL_TEXTURE_2D)
                    .arg(GL_TEXTURE_WRAP_S).arg(GL_CLAMP_TO_EDGE)));

    // The picture went through the mapped pixel buffer, whole.
    const std::vector<uint32_t> &first = GoomRecorder::s_pictures.back();
    QByteArray bytes(reinterpret_cast<const char *>(first.data()),
                     static_cast<int>(first.size() * 4));
    EXPECT_EQ(m_gl.MappedBuffer(), bytes);
    QList<GLCall> uploads = m_gl.CallsOf("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].m_args[4], 600);
    EXPECT_EQ(uploads[0].m_args[5], 400);
    EXPECT_EQ(uploads[0].m_args[6], GL_RGBA);
    EXPECT_EQ(uploads[0].m_pointer, nullptr);   // from the bound buffer

    ASSERT_EQ(render->m_bitmaps.size(), 1U);
    const auto &draw = render->m_bitmaps[0];
    ASSERT_EQ(draw.m_textures.size(), 1U);
    EXPECT_NE(draw.m_textures[0], 0U);
    EXPECT_EQ(draw.m_src, QRectF(0, 0, 600, 400));
    EXPECT_EQ(draw.m_dst, QRectF(area));
    EXPECT_EQ(draw.m_prog, 0U);
    EXPECT_EQ(draw.m_target, 0U);

    // The same picture again is drawn but not uploaded; a new one is.
    GoomRecorder::s_newPicture = false;
    vis->Draw(area, nullptr, nullptr);
    EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 1);
    EXPECT_EQ(render->m_bitmaps.size(), 2U);
    GoomRecorder::s_newPicture = true;
    vis->Draw(QRect(0, 0, 640, 360), nullptr, nullptr);
    EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 2);
    ASSERT_EQ(render->m_bitmaps.size(), 3U);
    EXPECT_EQ(render->m_bitmaps[2].m_dst, QRectF(0, 0, 640, 360));
    EXPECT_EQ(m_gl.Count("glGenTextures"), 1);

    // Going, it deletes its texture and closes the generator.
    m_gl.Clear();
    delete vis;
    EXPECT_EQ(m_gl.Count("glDeleteTextures"), 1);
    EXPECT_FALSE(VideoVisualGoom::InUse());
    VideoVisualGoom::SetUpdateForTesting(nullptr);
    Block silence {};
    EXPECT_EQ(goom_update(silence, 0), nullptr);
}

TEST_F(GoomTest, WithoutPixelBuffersThePictureIsUploadedFromItsOwnMemory)
{
    GoomRecorder recorder(QSize(600, 400));
    qputenv("OPENGL_NOPBO", "1");
    ZorvRenderOpenGL::ResetProcessState();
    auto render = MakeRender(kRenderTypeOpenGL1);
    qunsetenv("OPENGL_NOPBO");
    ZorvRenderOpenGL::ResetProcessState();
    ASSERT_FALSE(render->GetFeatures() & kGLCapPixelBuffers);

    VideoVisualGoom vis(&m_audio, render.get(), false);
    Feed(vis, Sine(440, 9000), Sine(440, 9000), 100);
    vis.Draw(QRect(0, 0, 800, 600), nullptr, nullptr);
    QList<GLCall> uploads = m_gl.CallsOf("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].m_pointer, GoomRecorder::s_pictures.back().data());
    EXPECT_EQ(m_gl.Count("glMapBuffer") + m_gl.Count("glMapBufferARB"), 0);
    EXPECT_EQ(render->m_bitmaps.size(), 1U);
}

TEST_F(GoomTest, OnlyOpenGLRendersAreDrawnTo)
{
    GoomRecorder recorder(QSize(600, 400));
    struct Case
    {
        int  type;
        bool gl;
    };
    for (const Case &c : {Case {2, true}, Case {1, false}, Case {2, false}})
    {
        SCOPED_TRACE(c.type);
        RenderHolder<ZorvRender> render(
            c.gl ? static_cast<ZorvRender *>(MakeRender(static_cast<RenderType>(c.type)).release())
                 : new PlainRender(static_cast<RenderType>(c.type)));
        VideoVisualGoom vis(&m_audio, render.get(), false);
        Feed(vis, Sine(440, 9000), Sine(440, 9000), 100);
        size_t before = GoomRecorder::s_left.size();
        vis.Draw(QRect(0, 0, 800, 600), nullptr, nullptr);
        // The picture is computed all the same; it is not shown.
        EXPECT_EQ(GoomRecorder::s_left.size(), before + 1);
        EXPECT_EQ(m_gl.Count("glGenTextures"), 0);
        if (c.gl)
        {
            EXPECT_TRUE(static_cast<ProbeGLRender *>(render.get())->m_bitmaps.empty());
        }
    }
}

TEST_F(GoomTest, OneGoomVisualiserAtATime)
{
    auto render = MakeRender(kRenderTypeOpenGL2);
    std::unique_ptr<VideoVisual> first(VideoVisual::Create("Goom", &m_audio, render.get()));
    ASSERT_NE(first, nullptr);
    for (const char *name : {"Goom", "Goom HD"})
    {
        DebugLogCapture log;
        EXPECT_EQ(VideoVisual::Create(name, &m_audio, render.get()), nullptr) << name;
        EXPECT_TRUE(log.Collect().contains("Visualiser: Goom is already in use"));
    }
    // Others are not held back.
    std::unique_ptr<VideoVisual> bars(VideoVisual::Create("Spectrum", &m_audio, render.get()));
    EXPECT_NE(bars, nullptr);

    first.reset();
    std::unique_ptr<VideoVisual> second(VideoVisual::Create("Goom HD", &m_audio, render.get()));
    ASSERT_NE(second, nullptr);
    Feed(*second, Sine(440, 9000), Sine(440, 9000), 100);
    second->Draw(QRect(0, 0, 800, 600), nullptr, nullptr);
    EXPECT_EQ(render->m_bitmaps.size(), 1U);
    EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 1);
}

TEST(VisualFactoryListTest, EachRenderOffersWhatItCanDraw)
{
    struct Case
    {
        int         type;
        QStringList names;
    };
    const Case cases[] = {
        {kRenderTypeDirect3D9, {"Spectrum"}},
        {2, {"Goom", "Goom HD", "Spectrum"}},
        {kRenderTypeOpenGL1, {"Goom", "Goom HD", "Spectrum"}},
        {kRenderTypeOpenGL2, {"Circles", "Goom", "Goom HD", "Spectrum"}},
        {5, {"Circles", "Goom", "Goom HD", "Spectrum"}},
        {6, {"Spectrum"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VideoVisual::GetVisualiserList(static_cast<RenderType>(c.type)),
                  c.names) << c.type;

    AudioPlayer audio(nullptr, false);
    RenderHolder<PlainRender> render(new PlainRender(kRenderTypeOpenGL2));
    for (const char *name : {"Spectrum", "Circles"})
    {
        std::unique_ptr<VideoVisual> vis(VideoVisual::Create(name, &audio, render.get()));
        ASSERT_NE(vis, nullptr) << name;
        EXPECT_EQ(vis->Name(), name);
        EXPECT_TRUE(audio.HasVisual(vis.get()));
    }
    EXPECT_EQ(VideoVisual::Create("Oscilloscope", &audio, render.get()), nullptr);
    EXPECT_EQ(VideoVisual::Create("spectrum", &audio, render.get()), nullptr);
}

// The generator on its own.

std::vector<uint32_t> Picture(const uint32_t *pixels, QSize size)
{
    return std::vector<uint32_t>(pixels, pixels + size.width() * size.height());
}

void FillBlock(Block &block, const std::vector<int16_t> &left,
               const std::vector<int16_t> &right)
{
    for (int i = 0; i < 512; ++i)
    {
        block[0][i] = left[i];
        block[1][i] = right[i];
    }
}

const uint8_t *Pixel(const uint32_t *picture, QSize size, int x, int y)
{
    return reinterpret_cast<const uint8_t *>(picture + y * size.width() + x);
}

TEST(GoomGeneratorTest, SameSamplesGiveTheSamePictures)
{
    const QSize size(320, 200);
    std::vector<std::vector<uint32_t>> runs[2];
    for (auto &run : runs)
    {
        goom_init(size.width(), size.height(), 0);
        for (int i = 0; i < 20; ++i)
        {
            Block block;
            FillBlock(block, Sine(200 + 50 * i, 6000), Sine(300 + 70 * i, 9000));
            run.push_back(Picture(goom_update(block, 0), size));
        }
        goom_close();
    }
    EXPECT_TRUE(runs[0] == runs[1]);
    EXPECT_FALSE(runs[0][18] == runs[0][19]);
}

TEST(GoomGeneratorTest, PicturesAlternateAndAreOpaque)
{
    const QSize size(160, 100);
    goom_init(size.width(), size.height(), 0);
    Block block;
    FillBlock(block, Sine(440, 12000), Sine(660, 12000));
    uint32_t *previous = nullptr;
    for (int i = 0; i < 6; ++i)
    {
        uint32_t *picture = goom_update(block, 0);
        ASSERT_NE(picture, nullptr);
        EXPECT_NE(picture, previous) << i;
        for (int p = 0; p < size.width() * size.height(); ++p)
            ASSERT_EQ(reinterpret_cast<const uint8_t *>(picture + p)[3], 255) << p;
        previous = picture;
    }
    goom_close();
    EXPECT_EQ(goom_update(block, 0), nullptr);
}

TEST(GoomGeneratorTest, ASineLightsItsTraceAndSilenceFadesToBlack)
{
    const QSize size(400, 300);
    goom_init(size.width(), size.height(), 0);
    Block block;
    // Zero at column 0 of either trace: the left one crosses row 100, the
    // right one row 200.
    FillBlock(block, Sine(441, 12000), Sine(441, 12000));
    const uint32_t *picture = goom_update(block, 0);
    auto lit = [&](int x, int y) {
        const uint8_t *p = Pixel(picture, size, x, y);
        return p[0] + p[1] + p[2] > 0;
    };
    EXPECT_TRUE(lit(0, 100));
    EXPECT_TRUE(lit(0, 200));
    // Far from both traces it is black.
    EXPECT_FALSE(lit(0, 5));
    EXPECT_FALSE(lit(size.width() - 1, size.height() - 1));
    int lines = 0;
    for (int y = 0; y < size.height(); ++y)
        lines += lit(0, y) ? 1 : 0;
    EXPECT_EQ(lines, 2);

    Block silence {};
    for (int i = 0; i < 64; ++i)
        picture = goom_update(silence, 0);
    for (int p = 0; p < size.width() * size.height(); ++p)
        ASSERT_EQ(picture[p] & ~(0xFFU << (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? 24 : 0)),
                  0U) << p;
    goom_close();
}

TEST(GoomGeneratorTest, AnEmptySizeGivesNoPicture)
{
    Block block {};
    for (QSize size : {QSize(0, 400), QSize(600, 0), QSize(-1, -1)})
    {
        goom_init(size.width(), size.height(), 0);
        EXPECT_EQ(goom_update(block, 0), nullptr);
        goom_close();
    }
}

} // namespace
