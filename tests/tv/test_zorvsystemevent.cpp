#include <gtest/gtest.h>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "recordinginfo.h"
#include "zorvsystemevent.h"

namespace {

// Inside a backend a message stays in the process, so a listener on the
// core context sees exactly what a host's event handler would receive.
class SystemRecEventTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_listener);
    }
    void TearDown() override
    {
        gCoreContext->removeListener(&m_listener);
        gCoreContext->SetBackend(m_wasBackend);
    }

    EventRecorder m_listener;
    bool          m_wasBackend {false};
};

TEST_F(SystemRecEventTest, SendsCardChannelStartAndStatus)
{
    RecordingInfo rec;
    rec.SetInputID(3);
    rec.SetChanID(1001);
    // A local start time still goes out as the UTC instant.
    rec.SetRecordingStartTime(
        QDateTime(QDate(2026, 12, 17), QTime(10, 0, 5), Qt::UTC).toLocalTime());
    rec.SetRecordingStatus(rsRecording);

    RecordingInfo copy(rec);
    rec.SetChanID(7);  // the copy is independent
    SendZorvSystemRecEvent("REC_STARTED_WRITING", &copy);

    const QString expected =
        QString("SYSTEM_EVENT REC_STARTED_WRITING CARDID 3 CHANID 1001 "
                "STARTTIME 2026-12-17T10:00:05Z RECSTATUS -2 SENDER %1")
            .arg(gCoreContext->GetHostName());
    EXPECT_TRUE(m_listener.WaitFor(expected)) << m_listener.Messages().join("\n").toStdString();
}

TEST_F(SystemRecEventTest, WithoutARecordingLogsAndSendsNothing)
{
    DebugLogCapture log;
    SendZorvSystemRecEvent("REC_STARTED", nullptr);
    EXPECT_TRUE(log.Collect().contains(
        "ZorvSystemEventHandler: SendZorvSystemRecEvent() called with empty "
        "RecordingInfo"));
    EXPECT_TRUE(m_listener.Messages().isEmpty());
}

TEST(RecordingInfoStandIn, DesiredTimesAreUnsetUntilGiven)
{
    RecordingInfo rec;
    EXPECT_FALSE(rec.GetDesiredStartTime().isValid());
    EXPECT_FALSE(rec.GetDesiredEndTime().isValid());
    const QDateTime start(QDate(2026, 1, 2), QTime(3, 4), Qt::UTC);
    rec.SetDesiredStartTime(start);
    rec.SetDesiredEndTime(start.addSecs(1800));
    RecordingInfo copy(rec);
    EXPECT_EQ(copy.GetDesiredStartTime(), start);
    EXPECT_EQ(copy.GetDesiredEndTime(), start.addSecs(1800));
}

} // namespace
