#include <gtest/gtest.h>

#include <memory>

#include "jitterometer.h"
#include "logcapture.h"
#include "videosync.h"

namespace {

// Time moves only when the code under test looks at it (by tick) or
// sleeps; the sleeps are recorded.
class FakeClock : public VideoSyncClock
{
  public:
    int64_t NowMicroseconds(void) override
    {
        ++m_reads;
        int64_t now = m_now;
        m_now += m_tick;
        return now;
    }
    void SleepMicroseconds(int64_t usecs) override
    {
        m_sleeps.push_back(usecs);
        m_now += usecs;
    }

    int64_t m_now {1000000000};
    int64_t m_tick {0};
    int     m_reads {0};
    std::vector<int64_t> m_sleeps;
};

class VideoSyncTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        VideoSyncClock::Set(&m_clock);
        VideoSync::ResetTrials();
    }
    void TearDown(void) override
    {
        VideoSyncClock::Set(nullptr);
        VideoSync::ResetTrials();
    }

    FakeClock m_clock;
};

// Exposes the schedule arithmetic.
class ProbeSync : public USleepVideoSync
{
  public:
    using USleepVideoSync::USleepVideoSync;
    using VideoSync::CalcDelay;
    void SetNextDue(int64_t due) { m_nextDue = due; }
};

TEST_F(VideoSyncTest, InStepWhenFramesSpanWholeRefreshes)
{
    const struct { int frame; int refresh; bool interlaced; bool inStep; } cases[] = {
        {40000, 20000, false, true},   // 25 fps on 50 Hz
        {33367, 16667, false, true},   // 29.97 fps on 60 Hz
        {41667, 16667, false, true},   // 24 fps on 60 Hz
        {40000, 16667, false, false},  // 25 fps on 60 Hz
        {40000, 0, false, false},      // refresh rate unknown
        {40000, -20000, false, false},
        {40000, 10000, true, true},
    };
    for (const auto &c : cases)
    {
        USleepVideoSync sync(nullptr, c.frame, c.refresh, c.interlaced);
        EXPECT_EQ(sync.IsInStep(), c.inStep) << c.frame << "/" << c.refresh;
    }

    DebugLogCapture capture;
    verboseMask |= VB_PLAYBACK;
    DummyVideoSync sync(nullptr, 40000, 20000, false);
    QString log = QString::fromUtf8(capture.Collect());
    EXPECT_TRUE(log.contains(
        "VSYNC: Set video sync frame interval to 40000 (synced:1)"))
        << log.toStdString();
    EXPECT_EQ(sync.WaitForFrame(1000), 0);
    EXPECT_EQ(sync.GetName(), "Dummy");
}

TEST_F(VideoSyncTest, DelayIsClampedAndTheScheduleRestarts)
{
    const struct { int64_t ahead; bool interlaced; int delay; } cases[] = {
        {10 * 40000, false, 4 * 40000},
        {10 * 40000, true, 4 * 20000},
        {4 * 40000, false, 4 * 40000},
        {-3 * 40000, false, -40000},
        {-40000, false, -40000},
        {-20000, false, -20000},
    };
    for (const auto &c : cases)
    {
        ProbeSync sync(nullptr, 40000, 20000, c.interlaced);
        int64_t now = m_clock.m_now;
        sync.SetNextDue(now + c.ahead);
        EXPECT_EQ(sync.CalcDelay(), c.delay) << c.ahead;
        EXPECT_EQ(sync.GetNextDue(), now + c.delay)
            << c.ahead;
    }

    // Frames shorter than refreshes are never pulled forward.
    ProbeSync fast(nullptr, 10000, 20000, false);
    fast.SetNextDue(m_clock.m_now - 50000);
    EXPECT_EQ(fast.CalcDelay(), -50000);
}

TEST_F(VideoSyncTest, SleeperWaitsTheDelay)
{
    USleepVideoSync sync(nullptr, 40000, 20000, false);
    sync.Start();
    sync.WaitForFrame(40000);
    ASSERT_EQ(m_clock.m_sleeps.size(), 1U);
    EXPECT_EQ(m_clock.m_sleeps[0], 40000);

    // Late: no sleep.
    m_clock.m_now += 100000;
    sync.WaitForFrame(40000);
    EXPECT_EQ(m_clock.m_sleeps.size(), 1U);
}

TEST_F(VideoSyncTest, BusyWaitSleepsThenSpinsAndLearns)
{
    m_clock.m_tick = 300;
    BusyWaitVideoSync sync(nullptr, 40000, 20000, false);
    sync.Start();

    sync.WaitForFrame(40000);
    // Woken 5100 early (the first frame raises the margin by 100), then
    // spun the rest away in more than one round.
    ASSERT_EQ(m_clock.m_sleeps.size(), 1U);
    EXPECT_NEAR(m_clock.m_sleeps[0], 40000 - 5100, 600);
    EXPECT_EQ(sync.GetWakeEarly(), 5100 - 200);
    EXPECT_LE(sync.GetDelay(), 0);
    EXPECT_GE(sync.GetSpinMargin(), 0);

    // A late frame neither sleeps nor spins.
    m_clock.m_now += 200000;
    int reads = m_clock.m_reads;
    sync.WaitForFrame(40000);
    EXPECT_EQ(m_clock.m_sleeps.size(), 1U);
    EXPECT_EQ(m_clock.m_reads, reads + 1);
    EXPECT_EQ(sync.GetWakeEarly(), 4900);
}

TEST_F(VideoSyncTest, BusyWaitKeepsWakingEarlierWhileTheSpinIsShort)
{
    // A coarse clock: the sleep lands past the target, the spin ends at once.
    m_clock.m_tick = 10000;
    BusyWaitVideoSync sync(nullptr, 40000, 20000, false);
    sync.Start();
    sync.WaitForFrame(60000);
    EXPECT_EQ(sync.GetWakeEarly(), 5100);
}

TEST_F(VideoSyncTest, BestMethodSkipsAKindWhoseTrialNeverFinished)
{
    std::unique_ptr<VideoSync> best(VideoSync::BestMethod(nullptr, 40000, 20000, false));
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->GetName(), "USleep with busy wait");
    EXPECT_FALSE(VideoSync::IsTrying());

    VideoSync::ResetTrials(1);
    DebugLogCapture capture;
    verboseMask |= VB_PLAYBACK;
    std::unique_ptr<VideoSync> none(VideoSync::BestMethod(nullptr, 40000, 20000, false));
    QString log = QString::fromUtf8(capture.Collect());
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(VideoSync::IsTrying());
    EXPECT_TRUE(log.contains("VSYNC: A previous trial crashed, skipping 1"))
        << log.toStdString();
}

TEST_F(VideoSyncTest, JitterometerLogsEachBlock)
{
    m_clock.m_tick = 0;
    DebugLogCapture capture;
    Jitterometer meter("", 25);
    EXPECT_FALSE(meter.RecordCycleTime());  // only starts timing
    bool done = false;
    for (int i = 0; i < 25; ++i)
    {
        m_clock.m_now += 40000;
        done = meter.RecordCycleTime();
        EXPECT_EQ(done, i == 24) << i;
    }
    EXPECT_FLOAT_EQ(meter.GetLastFPS(), 25.0F);
    EXPECT_FLOAT_EQ(meter.GetLastSD(), 0.0F);
    EXPECT_EQ(meter.GetLastCPUStats(), "N/A");

    // Uneven frames: one block of 20000 and 60000.
    meter.SetNumCycles(2);
    m_clock.m_now += 20000;
    EXPECT_FALSE(meter.RecordCycleTime());
    m_clock.m_now += 60000;
    EXPECT_TRUE(meter.RecordCycleTime());
    EXPECT_FLOAT_EQ(meter.GetLastFPS(), 25.0F);
    EXPECT_NEAR(meter.GetLastSD(), 28284.27F / 40000.0F, 1e-5);

    // One cycle per block has no spread.
    Jitterometer single("Single", 1);
    single.RecordStartTime();
    m_clock.m_now += 33000;
    EXPECT_TRUE(single.RecordEndTime());

    Jitterometer off("Off", 0);
    EXPECT_FALSE(off.RecordCycleTime());
    EXPECT_FALSE(off.RecordEndTime());
    Jitterometer negative("Negative", -3);
    EXPECT_FALSE(negative.RecordCycleTime());

    QString log = QString::fromUtf8(capture.Collect());
    EXPECT_TRUE(log.contains(
        "JitterometerFPS:   25.00 Mean: 40000 Std.Dev:     0 CPUs: N/A"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(
        "JitterometerFPS:   25.00 Mean: 40000 Std.Dev: 28284 CPUs: N/A"));
    EXPECT_TRUE(log.contains(
        "SingleFPS:   30.30 Mean: 33000 Std.Dev:     0 CPUs: N/A"));
}

} // namespace
