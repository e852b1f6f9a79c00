// What every recorder shares: options, frame rate, key-frame queries and
// the pause and stop handshakes with the controller.
#include <gtest/gtest.h>

#include <QThread>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "logcapture.h"
#include "recordertestutil.h"
#include "recordingprofile.h"

using rectest::TestRecorder;
using rectest::TVRecDouble;

namespace {

class RecorderBaseTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasIgnored = GetZorvDB()->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
        m_mask = verboseMask;
        verboseMask |= VB_RECORD;
    }
    void TearDown() override
    {
        verboseMask = m_mask;
        GetZorvDB()->ClearOverrideSettingForSession("TVFormat");
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }
    bool     m_wasIgnored {false};
    uint64_t m_mask {0};
};

TEST_F(RecorderBaseTest, TvFormatSetsRateAndNtsc)
{
    struct Case { const char *format; double rate; bool ntsc; };
    const Case cases[] = {
        { "NTSC", 29.97, true }, { "ntsc-jp", 29.97, true },
        { "PAL-M", 29.97, false }, { "atsc", 29.97, true },
        { "PAL", 25.0, false }, { "SECAM", 25.0, false }, { "", 25.0, false },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.format);
        TestRecorder rec;
        rec.SetOption("tvformat", QString(c.format));
        EXPECT_DOUBLE_EQ(rec.GetFrameRate(), c.rate);
        EXPECT_EQ(rec.IsNTSC(), c.ntsc);
    }
}

TEST_F(RecorderBaseTest, FrameRateIsKeptAsHundredths)
{
    struct Case { double rate; uint32_t num; bool ntscRate; };
    const Case cases[] = {
        { 29.97, 2997, true }, { 25.0, 2500, false }, { 29.95, 2995, false },
        { 29.96, 2996, true }, { 59.94, 5994, false },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.rate);
        TestRecorder rec;
        rec.SetFrameRate(c.rate);
        EXPECT_EQ(rec.GetFrameRateRatio(), FrameRate(c.num, 100));
        EXPECT_EQ(rec.IsNTSCFrameRate(), c.ntscRate);
    }
}

TEST_F(RecorderBaseTest, ProfileOptionsAndUnknownNames)
{
    GetZorvDB()->OverrideSettingForSession("TVFormat", "PAL");
    RecordingProfile profile("Live TV");
    profile.setValue("recordingtype", "audio");
    profile.setValue("wait_for_seqstart", "0");

    DebugLogCapture log;
    TestRecorder rec;
    rec.ApplyProfileOptions(&profile, "/dev/dvb0", "", "");
    rec.SetIntOption(&profile, "wait_for_seqstart");
    rec.SetIntOption(&profile, "absent_int");
    rec.SetStrOption(&profile, "absent_text");
    rec.SetOption("colour", QString("blue"));
    rec.SetOption("depth", 7);
    const QByteArray text = log.Collect();

    EXPECT_EQ(rec.VideoDevice(), "/dev/dvb0");
    EXPECT_EQ(rec.RecordingType(), "audio");
    EXPECT_FALSE(rec.WaitsForKeyframe());
    EXPECT_DOUBLE_EQ(rec.GetFrameRate(), 25.0);
    EXPECT_TRUE(text.contains("SetIntOption(...absent_int): Option not in profile."));
    EXPECT_TRUE(text.contains("SetStrOption(...absent_text): Option not in profile."));
    EXPECT_TRUE(text.contains("RecBase[NULL](/dev/dvb0): SetOption(colour,blue): "
                              "Option not recognized"));
    EXPECT_TRUE(text.contains("SetOption(): Unknown int option: depth: 7"));
}

TEST_F(RecorderBaseTest, KeyframePositionLooksBackToTheNearestKeyframe)
{
    TestRecorder rec;
    EXPECT_EQ(rec.GetKeyframePosition(0), -1);

    rec.SetPositionMap({ { 12, 5000 }, { 24, 9000 }, { 36, 15000 } });
    struct Case { uint64_t frame; long long pos; };
    const Case cases[] = {
        { 0, -1 }, { 11, -1 }, { 12, 5000 }, { 13, 5000 }, { 30, 9000 },
        { 36, 15000 }, { 37, 15000 }, { 100000, 15000 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(rec.GetKeyframePosition(c.frame), c.pos) << c.frame;
}

TEST_F(RecorderBaseTest, KeyframeRangesAndTheirLog)
{
    TestRecorder rec;
    RecorderPosMap out { { 1, 1 } };
    {
        DebugLogCapture log;
        EXPECT_TRUE(rec.GetKeyframePositions(0, -1, out));
        EXPECT_TRUE(out.empty());
        EXPECT_FALSE(log.Collect().contains("GetKeyframePositions("));
    }

    rec.SetPositionMap({ { 0, 0 }, { 12, 5000 }, { 24, 9000 }, { 36, 15000 } });
    DebugLogCapture log;
    EXPECT_TRUE(rec.GetKeyframePositions(12, -1, out));
    EXPECT_EQ(out, RecorderPosMap({ { 12, 5000 }, { 24, 9000 }, { 36, 15000 } }));
    EXPECT_TRUE(rec.GetKeyframeDurations(1, 24, out));
    EXPECT_EQ(out, RecorderPosMap({ { 12, 5000 }, { 24, 9000 } }));
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("GetKeyframePositions(12,9223372036854775807,#3) out of 4"));
    EXPECT_TRUE(text.contains("GetKeyframeDurations(1,24,#2) out of 4"));
}

TEST_F(RecorderBaseTest, StopAndPauseWithoutARunLoop)
{
    TestRecorder rec;
    rec.StopRecording();                // never started: returns at once
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_TRUE(rec.WaitForPause(10));  // nothing asked
    rec.Pause();
    EXPECT_FALSE(rec.WaitForPause(20)); // nobody to pause
    EXPECT_FALSE(rec.IsPaused());
}

TEST_F(RecorderBaseTest, PauseAndUnpauseAcrossThreads)
{
    TVRecDouble tvrec(9101);
    TestRecorder rec(&tvrec);
    QThread *thread = QThread::create([&rec] { rec.run(); });
    thread->start();
    for (int i = 0; i < 2000 && !rec.IsRecording(); ++i)
        QThread::msleep(5);
    ASSERT_TRUE(rec.IsRecording());

    rec.Pause();
    EXPECT_TRUE(rec.WaitForPause(10000));
    EXPECT_TRUE(rec.IsPaused());
    EXPECT_EQ(tvrec.m_pauses.load(), 1);
    EXPECT_TRUE(rec.IsRecording());     // pausing is no stop

    rec.Unpause();
    for (int i = 0; i < 2000 && rec.IsPaused(); ++i)
        QThread::msleep(5);
    EXPECT_FALSE(rec.IsPaused());

    // A stop wakes a paused loop too.
    rec.Pause();
    EXPECT_TRUE(rec.WaitForPause(10000));
    rec.StopRecording();
    EXPECT_FALSE(rec.IsRecording());
    EXPECT_TRUE(thread->wait(10000));
    delete thread;
}

} // namespace
