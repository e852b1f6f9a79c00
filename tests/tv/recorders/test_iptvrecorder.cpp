// The IPTV recorder on an IPTV channel tuned to a loopback source: when
// its stream data is attached, pausing and resuming, the wait for a PMT
// and the end of its loop.
#include <gtest/gtest.h>

#include "core/zorvcorecontext.h"
#include "recorders/iptvchannel.h"
#include "recorders/iptvrecorder.h"
#include "recorders/iptvtestutil.h"
#include "recordertestutil.h"
#include "threads/mthread.h"

using iptvtest::RecordLog;
using iptvtest::RecordingStreamData;

namespace {

class IPTVRecorderTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite(void)
    {
        // The recorder reads its settings through the core context.
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
    }
    void SetUp(void) override
    {
        m_port = iptvtest::FreeUdpPort();
        ASSERT_TRUE(m_channel.Tune(IPTVTuningData(
            QString("udp://0.0.0.0:%1").arg(m_port), 0,
            IPTVTuningData::FECNone, "", 0, "", 0)));
    }
    bool Flows(RecordingStreamData *sd, uint32_t number, int timeoutMs = 5000)
    {
        return iptvtest::ReachesStreamData(*sd, m_port, number, timeoutMs);
    }

    uint16_t             m_port {0};
    rectest::TVRecDouble m_tvrec {9301};
    IPTVChannel          m_channel {&m_tvrec, "freebox"};
};

TEST_F(IPTVRecorderTest, OpenAttachesTheStreamDataToTheChannel)
{
    RecordLog log;
    IPTVRecorder rec(&m_tvrec, &m_channel);
    auto *first = new RecordingStreamData();   // the recorder's to delete
    rec.SetStreamData(first);
    EXPECT_FALSE(Flows(first, 1, 1000));        // stored only

    ASSERT_TRUE(rec.Open());
    EXPECT_TRUE(rec.IsOpen());
    EXPECT_TRUE(Flows(first, 2));
    EXPECT_TRUE(rec.Open());

    auto *second = new RecordingStreamData();
    rec.SetStreamData(second);                  // deletes the first
    EXPECT_TRUE(Flows(second, 3));

    rec.Close();
    EXPECT_FALSE(rec.IsOpen());
    EXPECT_FALSE(Flows(second, 4, 1000));
    EXPECT_EQ(log.Collect().count("IPTVRec: Card already open"), 1);
}

TEST_F(IPTVRecorderTest, PausesDetachAndStopLeavesAReleasePending)
{
    RecordLog log;
    verboseMask |= VB_CHANNEL;
    IPTVRecorder rec(&m_tvrec, &m_channel);
    auto *sd = new RecordingStreamData();
    rec.SetStreamData(sd);

    MThread thread("RecThread", &rec);
    thread.start();
    ASSERT_TRUE(iptvtest::WaitUntil([&]() { return rec.IsRecording(); }));
    EXPECT_TRUE(Flows(sd, 1));

    // Nothing is written without a PMT, and it keeps saying so.
    const QByteArray warning = "Recording will not commence until a PMT is set.";
    ASSERT_TRUE(iptvtest::WaitUntil([&]() {
        return log.Peek().count(warning) >= 3;
    }));

    for (int pause = 1; pause <= 2; ++pause)
    {
        rec.Pause();
        ASSERT_TRUE(rec.WaitForPause(5000));
        EXPECT_EQ(m_tvrec.m_pauses.load(), pause);
        EXPECT_FALSE(Flows(sd, 10 * pause, 1000));
        EXPECT_EQ(m_tvrec.m_pauses.load(), pause);   // once per pause

        rec.Unpause();
        ASSERT_TRUE(iptvtest::WaitUntil([&]() { return !rec.IsPaused(); }));
        EXPECT_TRUE(Flows(sd, 10 * pause + 1));
    }

    rec.StopRecording();
    EXPECT_FALSE(rec.IsRecording());
    thread.wait();
    EXPECT_FALSE(Flows(sd, 50, 1000));

    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("IPTVRec: run -- ending..."));
    EXPECT_TRUE(text.contains("IPTVRec: run -- end"));
    // The recorder's Close detached last and scheduled the release.
    EXPECT_TRUE(text.mid(text.lastIndexOf("IPTVRec: Close()"))
                    .contains("Scheduling for deletion: StreamHandler(0x"));
}

} // namespace
