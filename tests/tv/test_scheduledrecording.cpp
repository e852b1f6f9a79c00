// Reschedule requests: their texts, and how they reach the scheduler from
// inside a backend and from any other program.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QStringList>

#include <unistd.h>

#include "corecontexttesthelpers.h"
#include "fakebackend.h"
#include "logcapture.h"
#include "loopback.h"
#include "scheduledrecording.h"

TEST(ScheduledRecordingTest, RequestTexts)
{
    const QDateTime unset;
    const QDateTime evening(QDate(2026, 3, 1), QTime(20, 15), Qt::UTC);
    struct Case
    {
        uint recordid, sourceid, mplexid;
        QDateTime when;
        const char *why;
        const char *text;
    };
    const Case kCases[] = {
        {12, 0, 0, unset, "SaveRule News", "MATCH 12 0 0 - SaveRule News"},
        // A reason with blanks stays one trailing field.
        {0, 1, 3, unset, "DeleteRule Late Show",
         "MATCH 0 1 3 - DeleteRule Late Show"},
        {0, 4, 9, evening, "EITScanner",
         "MATCH 0 4 9 2026-03-01T20:15:00Z EITScanner"},
        // Markers in a title are the title's own text.
        {7, 0, 0, unset, "SaveRule 100% %1 %2",
         "MATCH 7 0 0 - SaveRule 100% %1 %2"},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ScheduledRecording::BuildMatchRequest(
                      c.recordid, c.sourceid, c.mplexid, c.when, c.why),
                  QStringList(c.text));
    }
    EXPECT_EQ(ScheduledRecording::BuildPlaceRequest("Reactivate"),
              QStringList("PLACE Reactivate"));
}

// The requests go through the process-wide context.
class ScheduledRecordingSendTest : public CoreContextTest
{
  protected:
    void SetUp() override
    {
        CoreContextTest::SetUp();
        m_saved = gCoreContext;
        gCoreContext = m_ctx;
        ASSERT_TRUE(m_fake.IsListening());
        m_fake.SetHandshake(FakeBackend::Handshake::kAccept);
        m_fake.SetHandler([](const QStringList &) {
            return QStringList("OK");
        });
        PointAt(m_fake.Port());
    }
    void TearDown() override
    {
        gCoreContext = m_saved;
        CoreContextTest::TearDown();
    }

    // The requests that reached the master, handshake and announcements
    // left out.
    QList<QStringList> Reschedules(void) const
    {
        QList<QStringList> result;
        for (const QStringList &r : m_fake.Requests())
            if (r.value(0) == "RESCHEDULE_RECORDINGS")
                result << r;
        return result;
    }

    FakeBackend      m_fake;
    ZorvCoreContext *m_saved {nullptr};
};

TEST_F(ScheduledRecordingSendTest, InsideABackendTheSchedulerGetsAnEvent)
{
    m_ctx->SetBackend(true);
    EventRecorder listener;
    m_ctx->addListener(&listener);

    ScheduledRecording::RescheduleMatch(12, 0, 0, QDateTime(),
                                        "SaveRule News");

    QList<EventRecorder::Entry> events = listener.Events();
    m_ctx->removeListener(&listener);
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].first, "RESCHEDULE_RECORDINGS");
    EXPECT_EQ(events[0].second, QStringList("MATCH 12 0 0 - SaveRule News"));
    EXPECT_EQ(m_fake.ConnectionCount(), 0);
}

TEST_F(ScheduledRecordingSendTest, ElsewhereTheMasterGetsTheCommand)
{
    ScheduledRecording::RescheduleMatch(12, 0, 0, QDateTime(),
                                        "SaveRule News");
    ScheduledRecording::ReschedulePlace("Reactivate");

    EXPECT_EQ(Reschedules(),
              (QList<QStringList>{
                  {"RESCHEDULE_RECORDINGS", "MATCH 12 0 0 - SaveRule News"},
                  {"RESCHEDULE_RECORDINGS", "PLACE Reactivate"}}));
}

TEST_F(ScheduledRecordingSendTest, AFailedSendIsLoggedOnce)
{
    uint16_t port = 0;
    const int fd = BindLoopback(false, &port);
    ASSERT_GE(fd, 0);
    PointAt(port);

    DebugLogCapture logs;
    ScheduledRecording::RescheduleMatch(12, 0, 0, QDateTime(),
                                        "SaveRule News");
    const QByteArray log = logs.Collect();
    ::close(fd);

    EXPECT_EQ(log.count("Error rescheduling MATCH 12 0 0 - SaveRule News "
                        "in ScheduledRecording::SendReschedule"),
              1)
        << log.constData();
    EXPECT_TRUE(Reschedules().isEmpty());
}
