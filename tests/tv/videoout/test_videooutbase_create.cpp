// Renderer creation: which renderers are tried, in what order, with which
// window, and what a renderer keeps when it is initialised again.
#include <gtest/gtest.h>

#include <memory>

#include <QWidget>

#include "fakevideooutput.h"
#include "logcapture.h"
#include "schemadb.h"
#include "schematesthelpers.h"
#include "videodisplayprofile.h"
#include "videooutputmakers.h"
#include "videoouttestenv.h"
#include "zorvmainwindow.h"
#include "zorvplayer.h"

namespace
{

// Makes fakes under the names given and remembers what it made.
class FakeMakers
{
  public:
    explicit FakeMakers(QStringList failing = {}) : m_failing(failing) {}

    VideoOutputMakers::Maker Maker(void)
    {
        return [this](const QString &name) -> VideoOutput *
        {
            m_made << name;
            auto *vo = new FakeVideoOutput(name, !m_failing.contains(name));
            m_last = vo;
            return vo;
        };
    }
    QMap<QString, VideoOutputMakers::Maker> All(void)
    {
        return {{"null", Maker()}, {"direct3d", Maker()}, {"opengl", Maker()}};
    }

    QStringList      m_failing;
    QStringList      m_made;
    FakeVideoOutput *m_last {nullptr};
};

// A widget with a window of its own, as the video needs.
std::unique_ptr<QWidget> NativeWidget(QWidget *parent = nullptr)
{
    auto widget = std::make_unique<QWidget>(parent);
    widget->setAttribute(Qt::WA_NativeWindow);
    widget->resize(800, 450);
    (void)widget->winId();
    return widget;
}

QStringList Tried(const QByteArray &log)
{
    const QByteArray key("VideoOutput: Trying video renderer: '");
    QStringList tried;
    for (const QByteArray &line : log.split('\n'))
    {
        int at = line.indexOf(key);
        if (at >= 0)
        {
            QByteArray rest = line.mid(at + key.size());
            tried << QString::fromUtf8(rest.left(rest.indexOf('\'')));
        }
    }
    return tried;
}

class VideoOutputCreate : public VideoOutTest
{
  protected:
    void SetUp(void) override
    {
        VideoOutTest::SetUp();
        VideoDisplayProfile::ResetCatalogueForTesting();
    }
    void TearDown(void) override
    {
        VideoDisplayProfile::ResetCatalogueForTesting();
        VideoOutTest::TearDown();
    }

    static VideoOutput *CreateWith(QWidget *widget, uint flags = 0,
                                   PIPState pip = kPIPOff,
                                   const QRect &embed = QRect(),
                                   const QString &decoder = "ffmpeg")
    {
        return VideoOutput::Create(decoder, kCodec_MPEG2, nullptr, pip,
                                   QSize(720, 576), QSize(720, 576), 1.3333F,
                                   widget, embed, 25.0F, flags);
    }
};

TEST_F(VideoOutputCreate, NullVideoTriesOnlyNullWithoutAWindow)
{
    FakeMakers fakes;
    VideoOutputMakers::Scope scope(fakes.All());
    Override("VertScanPercentage", 10);

    PlaybackLogCapture capture;
    std::unique_ptr<VideoOutput> vo(CreateWith(nullptr, kVideoIsNull));
    QByteArray log = capture.Collect();

    ASSERT_TRUE(vo);
    EXPECT_EQ(fakes.m_made, QStringList {"null"});
    EXPECT_EQ(Tried(log), QStringList {"null"});
    EXPECT_EQ(fakes.m_last->m_calls, QStringList {"Init"});
    EXPECT_EQ(fakes.m_last->m_winid, WId(0));
    EXPECT_TRUE(fakes.m_last->m_winRect.isNull());
    EXPECT_FALSE(log.contains("No window for video output."));

    // Scaling stays off, so the overscan setting never reaches the picture.
    fakes.m_last->MoveResize();
    EXPECT_EQ(fakes.m_last->GetWindow().GetDisplayVideoRect().height(), 1080);
}

TEST_F(VideoOutputCreate, FallsBackFromAFailingRendererToTheNext)
{
    FakeMakers fakes({"direct3d"});
    VideoOutputMakers::Scope scope(fakes.All());
    auto widget = NativeWidget();

    PlaybackLogCapture capture;
    std::unique_ptr<VideoOutput> vo(CreateWith(widget.get()));
    QByteArray log = capture.Collect();

    ASSERT_TRUE(vo);
    EXPECT_EQ(fakes.m_made, (QStringList {"direct3d", "opengl"}));
    EXPECT_EQ(Tried(log), (QStringList {"direct3d", "opengl"}));
    EXPECT_TRUE(log.contains("VideoOutput: Allowed renderers: direct3d,opengl,opengl-lite"));
    auto *made = static_cast<FakeVideoOutput *>(vo.get());
    EXPECT_EQ(made->m_name, "opengl");
    EXPECT_EQ(made->m_calls,
              (QStringList {"SetPIPState(0)", "SetVideoFrameRate(25)", "Init"}));
    EXPECT_EQ(made->m_winid, widget->winId());
    EXPECT_EQ(made->m_winRect, QRect(0, 0, 800, 450));
}

TEST_F(VideoOutputCreate, DeviceRenderersWithoutMakersAllFallThrough)
{
    // What this platform has: only the null renderer can be made, and it
    // is not on a displaying player's list.
    auto widget = NativeWidget();
    PlaybackLogCapture capture;
    std::unique_ptr<VideoOutput> vo(CreateWith(widget.get()));
    QByteArray log = capture.Collect();

    EXPECT_FALSE(vo);
    EXPECT_EQ(Tried(log), (QStringList {"direct3d", "opengl", "opengl-lite"}));
    EXPECT_TRUE(log.contains(
        "VideoOutput: Not compiled with any useable video output method."));
}

void AddVaapiRenderer(RenderOptionRefs &opts)
{
    opts.AddRenderer("openglvaapi", {}, {"opengl2"}, {"ffmpeg"}, 110);
}

TEST_F(VideoOutputCreate, OpenGLVaapiAloneMakesNothing)
{
    VideoDisplayProfile::ResetCatalogueForTesting(&AddVaapiRenderer);
    FakeMakers fakes;
    QMap<QString, VideoOutputMakers::Maker> makers = fakes.All();
    VideoOutputMakers::Scope scope(makers, [](ZorvCodecID, const QSize &)
                                   { return QStringList {"openglvaapi"}; });
    auto widget = NativeWidget();

    PlaybackLogCapture capture;
    std::unique_ptr<VideoOutput> vo(CreateWith(widget.get()));
    QByteArray log = capture.Collect();

    EXPECT_FALSE(vo);
    EXPECT_TRUE(fakes.m_made.isEmpty()) << fakes.m_made.join(",").toStdString();
    EXPECT_EQ(Tried(log), QStringList {"openglvaapi"});
    EXPECT_TRUE(log.contains(
        "VideoOutput: Not compiled with any useable video output method."));
}

TEST_F(VideoOutputCreate, NoWindowStopsAtTheFirstRenderer)
{
    FakeMakers fakes;
    VideoOutputMakers::Scope scope(fakes.All());

    PlaybackLogCapture capture;
    std::unique_ptr<VideoOutput> vo(CreateWith(nullptr));
    QByteArray log = capture.Collect();

    EXPECT_FALSE(vo);
    EXPECT_EQ(fakes.m_made, QStringList {"direct3d"});
    EXPECT_EQ(Tried(log), QStringList {"direct3d"});
    EXPECT_TRUE(log.contains("VideoOutput: No window for video output."));
    EXPECT_FALSE(log.contains("Not compiled with any useable"));
}

TEST_F(VideoOutputCreate, FindsTheMainWindowsPlaybackChild)
{
    FakeMakers fakes;
    VideoOutputMakers::Scope scope(fakes.All());
    auto child = NativeWidget(GetZorvMainWindow());
    child->setObjectName("video playback window");

    std::unique_ptr<VideoOutput> vo(CreateWith(nullptr));
    ASSERT_TRUE(vo);
    EXPECT_EQ(fakes.m_last->m_winid, child->winId());
    EXPECT_EQ(fakes.m_last->m_winRect, QRect(0, 0, 800, 450));
}

TEST_F(VideoOutputCreate, StandAlonePipUsesTheEmbeddingRectangle)
{
    struct Case
    {
        PIPState state;
        QRect    expected;
    };
    const QRect embed(100, 50, 320, 180);
    const Case cases[] = {
        {kPIPOff, QRect(0, 0, 800, 450)},
        {kPIPonTV, QRect(0, 0, 800, 450)},
        {kPIPStandAlone, embed},
        {kPBPLeft, QRect(0, 0, 800, 450)},
    };
    auto widget = NativeWidget();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(int(c.state));
        FakeMakers fakes;
        VideoOutputMakers::Scope scope(fakes.All());
        std::unique_ptr<VideoOutput> vo(CreateWith(widget.get(), 0, c.state,
                                                   embed));
        ASSERT_TRUE(vo);
        EXPECT_EQ(fakes.m_last->m_winRect, c.expected);
        EXPECT_EQ(vo->GetWindow().GetPIPState(), c.state);
    }
}

TEST_F(VideoOutputCreate, InitAgainKeepsTheEmbedding)
{
    FakeVideoOutput vo;
    ASSERT_TRUE(vo.Init(QSize(720, 576), QSize(720, 576), 1.3333F, 0,
                        QRect(0, 0, 1920, 1080), kCodec_MPEG2));
    const QRect embed(10, 20, 300, 200);
    vo.EmbedInWidget(embed);

    ASSERT_TRUE(vo.Init(QSize(1280, 720), QSize(1280, 720), 1.7777F, 0,
                        QRect(0, 0, 1920, 1080), kCodec_H264));
    EXPECT_TRUE(vo.IsEmbedding());
    EXPECT_EQ(vo.GetWindow().GetEmbeddingRect(), embed);
    EXPECT_EQ(vo.GetWindow().GetVideoDim(), QSize(1280, 720));
}

TEST_F(VideoOutputCreate, PreferredRendererCheckSkipsProfilesForTheSameSize)
{
    FakeVideoOutput vo;
    vo.UseProfile({{"pref_videorenderer", "opengl"}});
    ASSERT_TRUE(vo.Init(QSize(720, 576), QSize(720, 576), 1.3333F, 0,
                        QRect(0, 0, 1920, 1080), kCodec_MPEG2));

    {
        PlaybackLogCapture capture;
        EXPECT_TRUE(vo.IsPreferredRenderer(QSize(720, 576)));
        EXPECT_FALSE(capture.Collect().contains("VDP: "));
    }
    {
        // Another size builds a profile to ask; it has no preference here.
        PlaybackLogCapture capture;
        EXPECT_TRUE(vo.IsPreferredRenderer(QSize(1920, 1080)));
        EXPECT_TRUE(capture.Collect().contains("VDP: LoadBestPreferences(1920x1080"));
    }
}

TEST_F(VideoOutputCreate, CollectsRenderersInOrderWithTheCpuDeinterlacers)
{
    QStringList renderers;
    QMap<QString, QStringList> safe;
    QMap<QString, QStringList> deints;
    QMap<QString, QStringList> osds;
    QMap<QString, QStringList> groups;
    QMap<QString, uint> priorities;
    QStringList decoders {"ffmpeg"};
    QMap<QString, QStringList> equiv;
    RenderOptionRefs opts {renderers, safe, deints, osds, groups, priorities,
                           decoders, equiv};

    VideoOutput::CollectRenderOptions(opts);

    const QStringList cpu {
        "onefield", "deint_blend", "kerneldeint", "kerneldoubleprocessdeint",
        "deint_greedy", "greedyhdoubleprocessdeint", "yadifdeint",
        "yadifdoubleprocessdeint", "field_orderdoubleprocessdeint", "none"};
    EXPECT_EQ(renderers,
              (QStringList {"null", "direct3d", "opengl", "opengl-lite"}));
    EXPECT_EQ(deints.value("null"), cpu);
    EXPECT_EQ(deints.value("direct3d"), cpu);
    EXPECT_EQ(deints.value("opengl").mid(0, cpu.size()), cpu);
    EXPECT_EQ(priorities.value("null"), 10U);
    EXPECT_EQ(osds.value("null"), QStringList {"softblend"});
}

} // namespace

// ---- with the host's display profile from the database

namespace
{

using schematest::Exec;

void AddTestDecoder(RenderOptionRefs &opts)
{
    // A decoder the OpenGL profile's own decoder does not stand in for.
    opts.decoders << "testdec";
    opts.safeRenderers["testdec"] << "direct3d" << "opengl" << "opengl-lite";
}

class VideoOutputCreateDB : public SchemaDBFixture
{
  public:
    static void SetUpTestSuite(void)
    {
        SchemaDBFixture::SetUpTestSuite();
        VideoDisplayProfile::ResetCatalogueForTesting(&AddTestDecoder);
    }
    static void TearDownTestSuite(void)
    {
        VideoDisplayProfile::ResetCatalogueForTesting();
        SchemaDBFixture::TearDownTestSuite();
    }
};

TEST_F(VideoOutputCreateDB, OpenGLNormalProfileChoosesTheFirstRenderer)
{
    const QString host = gCoreContext->GetHostName();
    ASSERT_TRUE(Exec("DELETE FROM displayprofiles"));
    ASSERT_TRUE(Exec("DELETE FROM displayprofilegroups"));
    VideoDisplayProfile::CreateOpenGLProfiles(host);
    VideoDisplayProfile::SetDefaultProfileName("OpenGL Normal", host);

    struct Case
    {
        const char *decoder;
        const char *first;
        bool        preferred;
    };
    const Case cases[] = {
        {"ffmpeg", "opengl", true},     // the profile's choice
        {"testdec", "direct3d", false}, // not the profile's decoder: priority
    };
    auto widget = NativeWidget();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.decoder);
        FakeMakers fakes;
        VideoOutputMakers::Scope scope(fakes.All());
        PlaybackLogCapture capture;
        std::unique_ptr<VideoOutput> vo(VideoOutput::Create(
            c.decoder, kCodec_H264, nullptr, kPIPOff, QSize(1920, 1080),
            QSize(1920, 1080), 1.7777F, widget.get(), QRect(), 25.0F, 0));
        QByteArray log = capture.Collect();

        ASSERT_TRUE(vo);
        EXPECT_EQ(fakes.m_made, QStringList {c.first});
        EXPECT_EQ(log.contains("VideoOutput: Preferred renderer: opengl"),
                  c.preferred);
        // A profile of its own: the renderer's deinterlacer comes from it.
        EXPECT_NE(vo->GetDisplayProfile(), nullptr);
    }
}

} // namespace
