// The software deinterlacer of the video output, loaded from the test
// filter plug-ins, and stepping of the picture attributes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "envguard.h"
#include "fakevideooutput.h"
#include "filterprobe.h"
#include "logcapture.h"
#include "system/zorvdirs.h"
#include "tempdir.h"
#include "videoouttestenv.h"

namespace
{

int Count(const std::string &prefix)
{
    int n = 0;
    for (const std::string &e : FilterProbeEvents())
        n += e.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

// An install tree whose filters directory holds test plug-in "a".
class VideoOutputDeint : public VideoOutTest
{
  protected:
    void SetUp(void) override
    {
        VideoOutTest::SetUp();
        ASSERT_TRUE(m_prefix.IsValid());
        m_env = std::make_unique<EnvGuard>("ZORVTVDIR");
        qputenv("ZORVTVDIR", QFile::encodeName(m_prefix.Path()));
        InitializeZorvDirs();
        const QString dir = QDir(GetFiltersDir()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(dir));
        ASSERT_TRUE(QFile::copy(TEST_FILTER_A_PATH, dir + "/alpha.so"));
        FilterProbeClear();
    }
    void TearDown(void) override
    {
        m_vo.reset();
        m_env.reset();
        InitializeZorvDirs();
        VideoOutTest::TearDown();
    }

    // A 720 x 576 renderer whose profile picks the deinterlacer given.
    FakeVideoOutput &Renderer(const QString &deint, PIPState pip = kPIPOff)
    {
        m_vo = std::make_unique<FakeVideoOutput>();
        if (!deint.isNull())
            m_vo->UseProfile({{"pref_deint0", deint}, {"pref_max_cpus", "2"}});
        m_vo->SetPIPState(pip);
        m_vo->Init(QSize(720, 576), QSize(720, 576), 1.3333F, 0,
                   QRect(0, 0, 1920, 1080), kCodec_MPEG2);
        return *m_vo;
    }

    TempDir                          m_prefix;
    std::unique_ptr<EnvGuard>        m_env;
    std::unique_ptr<FakeVideoOutput> m_vo;
};

TEST_F(VideoOutputDeint, LoadsTheProfilesDeinterlacerOnce)
{
    FakeVideoOutput &vo = Renderer("a");
    auto capture = std::make_unique<PlaybackLogCapture>();
    bool on = vo.SetupDeinterlace(true);
    QByteArray log = capture->Collect();
    capture.reset();
    EXPECT_TRUE(on);
    EXPECT_TRUE(vo.IsDeinterlacing());
    EXPECT_EQ(vo.GetDeinterlacer(), "a");
    EXPECT_EQ(Count("init a 1->1 720x576 opts= threads=2"), 1)
        << ::testing::PrintToString(FilterProbeEvents());
    EXPECT_TRUE(log.contains("VideoOutput: Using deinterlace method a"));

    // Asking again, even for another filter, keeps what is loaded.
    EXPECT_TRUE(vo.SetupDeinterlace(true, "b"));
    EXPECT_EQ(vo.GetDeinterlacer(), "a");
    EXPECT_EQ(Count("init "), 1);

    // Off and on again reuses the chain.
    EXPECT_FALSE(vo.SetDeinterlacingEnabled(false));
    EXPECT_TRUE(vo.SetDeinterlacingEnabled(true));
    EXPECT_EQ(Count("init "), 1);

    // Changing it goes through off; the old chain is released first.
    vo.BestDeint();
    EXPECT_TRUE(vo.IsDeinterlacing());
    EXPECT_EQ(Count("cleanup a"), 1);
    EXPECT_EQ(Count("init "), 2);
}

TEST_F(VideoOutputDeint, PictureInPictureIsNeverDeinterlaced)
{
    for (PIPState pip : {kPIPonTV, kPIPStandAlone})
    {
        SCOPED_TRACE(int(pip));
        FakeVideoOutput &vo = Renderer("a", pip);
        EXPECT_FALSE(vo.SetupDeinterlace(true));
        EXPECT_FALSE(vo.SetDeinterlacingEnabled(true));
        EXPECT_FALSE(vo.IsDeinterlacing());
        EXPECT_EQ(Count("init "), 0);
    }
}

TEST_F(VideoOutputDeint, RefusesDeinterlacersSoftwareCannotRun)
{
    for (const char *name : {"deint_bob", "yadifdoublerate", "opengldeint_blend",
                             "vdpauonefield"})
    {
        SCOPED_TRACE(name);
        FakeVideoOutput &vo = Renderer(name);
        auto capture = std::make_unique<PlaybackLogCapture>();
        bool on = vo.SetupDeinterlace(true);
        QByteArray log = capture->Collect();
        capture.reset();
        EXPECT_FALSE(on);
        EXPECT_TRUE(log.contains(
            QString("Failed to approve '%1' deinterlacer as a software "
                    "deinterlacer").arg(name).toUtf8()));
        EXPECT_TRUE(log.contains("VideoOutput: Couldn't load deinterlace filter \n"));
        EXPECT_FALSE(vo.IsDeinterlacing());
        EXPECT_EQ(vo.GetDeinterlacer(), "");
        EXPECT_FALSE(vo.NeedsDoubleFramerate());
    }
}

TEST_F(VideoOutputDeint, FilterThatResizesSetsTheVideoSize)
{
    FakeVideoOutput &vo = Renderer("a=half");
    EXPECT_TRUE(vo.SetupDeinterlace(true));
    EXPECT_EQ(vo.GetWindow().GetVideoDim(), QSize(360, 288));
}

TEST_F(VideoOutputDeint, FailuresLeaveDeinterlacingOff)
{
    struct Case
    {
        const char *what;
        QString     deint;   // null: no profile at all
        const char *logged;
    };
    const Case cases[] = {
        {"no profile", QString(), "Couldn't load deinterlace filter \n"},
        {"unknown filter", "nosuchdeint", "Couldn't load deinterlace filter nosuchdeint\n"},
        {"plug-in refuses", "a=fail", "Couldn't load deinterlace filter a=fail\n"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        FakeVideoOutput &vo = Renderer(c.deint);
        auto capture = std::make_unique<PlaybackLogCapture>();
        bool on = vo.SetupDeinterlace(true);
        QByteArray log = capture->Collect();
        capture.reset();
        EXPECT_FALSE(on);
        EXPECT_TRUE(log.contains(QByteArray("VideoOutput: ") + c.logged))
            << log.toStdString();
        EXPECT_TRUE(log.contains("VideoOutput: Using deinterlace method \n"));
        EXPECT_FALSE(vo.IsDeinterlacing());
    }
}

TEST_F(VideoOutputDeint, RatePredicatesFollowTheNameOnlyWhileOn)
{
    struct Case
    {
        const char *name;
        bool        on;
        bool        doubleRate;
        bool        bob;
        bool        extra;
    };
    const Case cases[] = {
        {"deint_bob", true, true, true, false},
        {"deint_bob", false, false, false, false},
        {"opengldoubleratekerneldeint", true, true, false, false},
        {"kerneldoubleprocessdeint", true, true, false, true},
        {"kerneldoubleprocessdeint", false, false, false, false},
        {"yadifdeint", true, false, false, false},
    };
    FakeVideoOutput vo;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + (c.on ? " on" : " off"));
        vo.SetDeinterlaceState(c.name, c.on);
        EXPECT_EQ(vo.NeedsDoubleFramerate(), c.doubleRate);
        EXPECT_EQ(vo.IsBobMode(), c.bob);
        EXPECT_EQ(vo.IsExtraProcessingRequired(), c.extra);
    }
}

TEST_F(VideoOutputDeint, StepsPictureAttributesWithinTheirRanges)
{
    for (const char *key : {"PlaybackHue", "PlaybackStudioLevels",
                            "PlaybackBrightness"})
        Forget(key);
    Override("PlaybackHue", 0);
    Override("PlaybackStudioLevels", 0);
    Override("PlaybackBrightness", 100);

    FakeVideoOutput vo;
    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_Hue, true), -1)
        << "unsupported attributes are not stepped";
    vo.SetSupportedAttributes(0x1F);

    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_Hue, false), 0);
    EXPECT_EQ(vo.SetPictureAttribute(kPictureAttribute_Hue, 99), 99);
    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_Hue, true), 0);

    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_StudioLevels, true), 1);
    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_StudioLevels, true), 1);
    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_StudioLevels, false), 0);
    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_StudioLevels, false), 0);

    EXPECT_EQ(vo.ChangePictureAttribute(kPictureAttribute_Brightness, true), 100);
    EXPECT_EQ(vo.GetPictureAttribute(kPictureAttribute_Brightness), 100);
}

} // namespace
