// The scheduler of a host: its run window, which jobs it may run, the
// requests it passes to running jobs, how it starts a job, and how it
// takes back and clears out old rows.
#include <gtest/gtest.h>

#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "jobqueuetest.h"
#include "scopedtz.h"

namespace
{
QDateTime s_now;
QDateTime FixedNow(void) { return s_now; }

// Runner starts the test holds back, to look at and run itself.
QList<void *> s_starts;
int HoldStart(void *(* /*entry*/)(void *), void *arg)
{
    s_starts << arg;
    return 0;
}
int FailStart(void *(* /*entry*/)(void *), void * /*arg*/)
{
    return 11;
}

void SetStatusTime(int id, const QDateTime &when)
{
    Exec(QString("UPDATE jobqueue SET statustime = '%1' WHERE id = %2")
             .arg(DbTime(when)).arg(id));
}
} // namespace

TEST_F(JobQueueTest, RunWindowOpensBetweenItsEndsAndAhead)
{
    ScopedTZ tz("UTC");
    JobQueue::SetClockForTesting(FixedNow);
    struct Case
    {
        const char *start;
        const char *end;
        const char *now;
        int         mins;
        bool        open;
        const char *message;
    };
    const Case cases[] = {
        {"00:00", "23:59", "23:58", 0, true, nullptr},
        {"00:00", "23:59", "23:59", 0, false, nullptr},
        {"22:00", "06:00", "23:30", 0, true, nullptr},
        {"22:00", "06:00", "05:59", 0, true, nullptr},
        {"22:00", "06:00", "06:00", 0, false, nullptr},
        {"22:00", "06:00", "21:59", 0, false, nullptr},
        {"10:00", "10:00", "10:00", 0, false, nullptr},
        {"10:00", "10:00", "15:00", 0, false, nullptr},
        {"22:00", "23:00", "21:45", 30, true,
         "Job run window will start within 30 minutes"},
        {"22:00", "23:00", "21:00", 30, false, nullptr},
        {"01:00", "05:00", "23:50", 90, true,
         "Job run window will start within 90 minutes (tomorrow)"},
        {"01:00", "05:00", "23:50", 60, false, nullptr},
        {"7pm", "23:59", "12:00", 0, true,
         "Invalid JobQueueWindowStart time '7pm', using 00:00"},
        {"00:00", "late", "23:58", 0, true,
         "Invalid JobQueueWindowEnd time 'late', using 23:59"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1-%2 at %3 +%4")
                         .arg(c.start, c.end, c.now).arg(c.mins)
                         .toStdString());
        Override("JobQueueWindowStart", c.start);
        Override("JobQueueWindowEnd", c.end);
        s_now = QDateTime(QDate(2026, 3, 1),
                          QTime::fromString(c.now, "hh:mm"), Qt::UTC);
        JobLogCapture log;
        EXPECT_EQ(JobQueue::InJobRunWindow(c.mins), c.open);
        if (c.message)
        {
            EXPECT_TRUE(log.Collect().contains(c.message));
        }
    }
}

TEST_F(JobQueueTest, AllowedToRunFollowsTheSettingsAndTheHost)
{
    JobQueue::SetFirstWaitForTesting(600000);
    JobQueue queue(false);
    const QString here = gCoreContext->GetHostName();
    Override("JobAllowCommFlag", "0");
    Override("JobAllowUserJob2", "0");
    struct Case { int type; const char *host; bool allowed; };
    const Case cases[] = {
        {kJobTranscode, "", true},        {kJobMetadata, "here", true},
        {kJobUserJob1, "", true},         {kJobCommFlag, "", false},
        {kJobUserJob2, "", false},        {0x40, "", false},
        {kJobTranscode, "elsewhere", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("type %1 on '%2'").arg(c.type).arg(c.host)
                         .toStdString());
        const QString host = QString(c.host) == "here" ? here : c.host;
        EXPECT_EQ(JobQueueTestPeer::Allowed(queue,
                                            QueuedRow(1, c.type, 0, host)),
                  c.allowed);
    }
}

TEST_F(JobQueueTest, RecoveryTakesBackThisHostsAndDayOldJobs)
{
    const QString here = gCoreContext->GetHostName();
    const QDateTime now = ZorvDate::current();
    int mine = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusRunning,
                      kJobCmdRun, here);
    int fresh = AddJob(kJobTranscode, kChanID, kStart, kJobStatusRunning,
                       kJobCmdRun, "other");
    int stale = AddJob(kJobMetadata, kChanID, kStart, kJobStatusPaused,
                       kJobCmdRun, "other");
    int waiting = AddJob(kJobUserJob1, kChanID, kStart, kJobStatusQueued,
                         kJobCmdRun, "other");
    SetStatusTime(fresh, now.addSecs(-3600));
    SetStatusTime(stale, now.addSecs(-25 * 3600));
    SetStatusTime(waiting, now.addSecs(-25 * 3600));

    JobLogCapture log;
    JobQueue::RecoverQueue(false);
    EXPECT_EQ(Rows(QString("SELECT id, status, hostname FROM jobqueue "
                           "ORDER BY id")),
              QStringList({QString("%1|1|").arg(mine),
                           QString("%1|4|other").arg(fresh),
                           QString("%1|1|").arg(stale),
                           QString("%1|1|other").arg(waiting)}));
    EXPECT_TRUE(log.Collect().contains(
        "RecoverQueue: Recovering 'Flag Commercials' for chanid 1001 @ "
        "20260301200000 from 'Running' state."));

    // Kept on the recording's host when asked; only old ones by request.
    Override("JobsRunOnRecordHost", "1");
    Exec(QString("UPDATE jobqueue SET status = 4, hostname = '%1' "
                 "WHERE id = %2").arg(here).arg(mine));
    JobQueue::RecoverOldJobsInQueue();
    EXPECT_EQ(Rows(QString("SELECT status FROM jobqueue WHERE id = %1")
                       .arg(mine)), QStringList("4"));
    JobQueue::RecoverQueue(false);
    EXPECT_EQ(Rows(QString("SELECT status, hostname FROM jobqueue "
                           "WHERE id = %1").arg(mine)),
              QStringList(QString("1|%1").arg(here)));
}

TEST_F(JobQueueTest, CleanupDeletesOldFinishedAndOlderErroredRows)
{
    const QDateTime now = ZorvDate::current();
    struct Row { int status; int days; bool kept; };
    const Row rows[] = {
        {kJobStatusFinished, 3, false}, {kJobStatusFinished, 1, true},
        {kJobStatusAborted, 3, false},  {kJobStatusCancelled, 3, false},
        {kJobStatusErrored, 3, true},   {kJobStatusErrored, 5, false},
        {kJobStatusRunning, 9, true},
    };
    QStringList kept;
    for (const Row &r : rows)
    {
        int id = AddJob(kJobCommFlag, kChanID, kStart, r.status);
        SetStatusTime(id, now.addDays(-r.days));
        if (r.kept)
            kept << QString::number(id);
    }
    JobQueue::CleanupOldJobsInQueue();
    EXPECT_EQ(Rows("SELECT id FROM jobqueue ORDER BY id"), kept);
}

TEST_F(JobQueueTest, LocalJobMessagesReachOnlyRunningJobs)
{
    JobQueue::SetFirstWaitForTesting(600000);
    JobQueue queue(false);
    int id = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusRunning,
                    kJobCmdRun, "other");
    JobQueueTestPeer::Register(queue, id, kJobCommFlag, nullptr);
    JobQueueTestPeer::Register(queue, 7, kJobUserJob1, nullptr);

    auto send = [&queue](const QString &message) {
        ZorvEvent event(message);
        queue.customEvent(&event);
    };

    send("LOCAL_JOB STOP ID 7");
    EXPECT_EQ(JobQueueTestPeer::Control(queue, 7), kJobCmdStop);
    send("LOCAL_JOB  RESUME   ID 7 ");
    EXPECT_EQ(JobQueueTestPeer::Control(queue, 7), kJobCmdRun);
    send("LOCAL_JOB PAUSE 2 1001 " + kStart.toString(Qt::ISODate));
    EXPECT_EQ(JobQueueTestPeer::Control(queue, id), kJobCmdPause);
    send("LOCAL_JOB RESTART ID " + QString::number(id));
    EXPECT_EQ(JobQueueTestPeer::Control(queue, id), kJobCmdRestart);

    JobLogCapture log;
    send("LOCAL_JOB STOP ID 99");
    send("LOCAL_JOB STOP ID");
    send("LOCAL_JOB");
    send("LOCAL_JOB STOP 2 1001");
    send("OTHER_JOB STOP ID 7");
    EXPECT_EQ(JobQueueTestPeer::Control(queue, 7), kJobCmdRun);
    EXPECT_EQ(JobQueueTestPeer::Control(queue, id), kJobCmdRestart);
    EXPECT_TRUE(log.Collect().contains(
        "Unable to determine jobID for message: LOCAL_JOB STOP ID 99.  "
        "Program will not be flagged."));
}

TEST_F(JobQueueTest, ProcessJobEndsJobsItCannotRun)
{
    JobQueue::SetFirstWaitForTesting(600000);
    JobQueue::SetThreadStartForTesting(HoldStart);
    s_starts.clear();
    Exec("INSERT INTO recorded (chanid, starttime, endtime, basename, "
         "recgroup) VALUES (1001, '2026-03-01 20:00:00', "
         "'2026-03-01 20:30:00', '1001_20260301200000.ts', 'Deleted')");
    Override("UserJob1", "zorvtranscode");
    {
        JobQueue queue(false);
        int missing = AddJob(kJobCommFlag, kChanID + 1, kStart,
                             kJobStatusQueued, kJobCmdRun, "other");
        int deleted = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusQueued,
                             kJobCmdRun, "other");
        int unknown = AddJob(0x40, 0, kStart, kJobStatusQueued, kJobCmdRun,
                             "other");
        int user = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued,
                          kJobCmdRun, "other");

        const jobqueueentry rows[] = {
            QueuedRow(missing, kJobCommFlag, kChanID + 1, ""),
            QueuedRow(deleted, kJobCommFlag, kChanID, ""),
            QueuedRow(unknown, 0x40, 0, ""),
            QueuedRow(user, kJobUserJob1, 0, ""),
        };
        for (const jobqueueentry &row : rows)
            JobQueueTestPeer::Process(queue, row);

        EXPECT_EQ(Rows("SELECT status, comment FROM jobqueue ORDER BY id"),
                  QStringList({"304|Unable to retrieve program info from "
                               "database",
                               "320|Program has been deleted",
                               "304|UNKNOWN JobType, unable to process!",
                               "3|"}));
        EXPECT_TRUE(Rows("SELECT recusage FROM inuseprograms").isEmpty());
        ASSERT_EQ(s_starts.size(), 1);
        EXPECT_EQ(JobQueueTestPeer::Entry(s_starts[0]),
                  &JobQueue::TranscodeThread);
        EXPECT_EQ(JobQueueTestPeer::Running(queue), QList<int>({user}));

        // Run the held runner here: with no recording it errs at once.
        JobQueueTestPeer::RunHeld(s_starts.takeFirst());
        EXPECT_EQ(Rows(QString("SELECT status, comment FROM jobqueue "
                               "WHERE id = %1").arg(user)),
                  QStringList("304|ProgramInfo data not found"));
        EXPECT_TRUE(JobQueueTestPeer::Running(queue).isEmpty());

        // A runner that cannot start ends its job instead of leaving it
        // starting.
        JobQueue::SetThreadStartForTesting(FailStart);
        int lost = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued,
                          kJobCmdRun, "other");
        JobQueueTestPeer::Process(queue,
                                  QueuedRow(lost, kJobUserJob1, 0, ""));
        EXPECT_EQ(Rows(QString("SELECT status, comment FROM jobqueue "
                               "WHERE id = %1").arg(lost)),
                  QStringList("304|Unable to start runner thread"));
        EXPECT_TRUE(JobQueueTestPeer::Running(queue).isEmpty());
    }
}

TEST_F(JobQueueTest, PassesSkipClaimCancelResetAndStartOneJobAtATime)
{
    JobQueue::SetFirstWaitForTesting(0);
    JobQueue::SetThreadStartForTesting(HoldStart);
    s_starts.clear();
    Override("JobQueueCheckFrequency", "1");
    Override("UserJob1", "true");
    const QString here = gCoreContext->GetHostName();
    const QDateTime later = ZorvDate::current().addSecs(3600);

    int foreign = AddJob(kJobCommFlag, 0, kStart, kJobStatusQueued,
                         kJobCmdRun, "other");
    int future = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued,
                        kJobCmdRun, "", later);
    // Without a host, so the recovery at the start leaves it to the pass.
    int stopped = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued,
                         kJobCmdStop);
    int first = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued);
    int second = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued);
    // Left running by a host that never claimed it.
    int orphan = AddJob(kJobUserJob1, 0, kStart, kJobStatusRunning);

    JobLogCapture log;
    QByteArray text;
    {
        JobQueue queue(false);
        for (int i = 0; i < 600 && s_starts.size() < 3; ++i)
            QThread::msleep(100);
        EXPECT_EQ(s_starts.size(), 3);
        // Every held start has to run, or the queue would wait for it.
        while (!s_starts.isEmpty())
            JobQueueTestPeer::RunHeld(s_starts.takeFirst());
    }
    text = log.Collect();

    EXPECT_EQ(Rows(QString("SELECT status, cmds, hostname FROM jobqueue "
                           "WHERE id IN (%1, %2, %3) ORDER BY id")
                       .arg(foreign).arg(future).arg(stopped)),
              QStringList({"1|0|other", "1|0|", QString("320|0|%1")
                                                     .arg(here)}));
    EXPECT_EQ(Rows(QString("SELECT status, hostname FROM jobqueue WHERE id "
                           "IN (%1, %2, %3) ORDER BY id")
                       .arg(first).arg(second).arg(orphan)),
              QStringList({QString("272|%1").arg(here),
                           QString("272|%1").arg(here),
                           QString("272|%1").arg(here)}));
    EXPECT_TRUE(text.contains(
        "Skipping 'Flag Commercials' job for jobID #" +
        QByteArray::number(foreign) + ", should run on 'other' instead"));
    EXPECT_TRUE(text.contains("this job is not scheduled to run until " +
                              later.toString(Qt::ISODate).toUtf8()));

    // One start a pass: each comes on a later pass than the one before,
    // and the orphan waits in the queue once it has been reset.
    auto at = [&text](const char *head, int id) {
        return text.indexOf(QString("%1 'UserJobDesc1' job for jobID #%2")
                                .arg(head).arg(id).toUtf8());
    };
    const int p1 = at("Processing", first);
    const int reset = at("Resetting", orphan);
    const int p2 = at("Processing", second);
    const int p3 = at("Processing", orphan);
    ASSERT_GE(p1, 0);
    ASSERT_GT(reset, p1);
    ASSERT_GT(p2, reset);
    ASSERT_GT(p3, p2);
    EXPECT_TRUE(text.mid(p1, p2 - p1).contains("Currently set to run up to"));
    EXPECT_TRUE(text.mid(p2, p3 - p2).contains("Currently set to run up to"));
    EXPECT_TRUE(text.contains(
        QString("Resetting 'UserJobDesc1' job for jobID #%1 to Queued "
                "status, because no hostname is set.").arg(orphan).toUtf8()));
}

TEST_F(JobQueueTest, PassesHandStopPauseAndRestartToRunningJobs)
{
    JobQueue::SetFirstWaitForTesting(0);
    Override("JobQueueCheckFrequency", "1");
    const QString here = gCoreContext->GetHostName();

    JobLogCapture log;
    JobQueue queue(false);
    ASSERT_TRUE(WaitForPasses(log, 1));
    // Added once recovery is over, so it stays running.
    int running = AddJob(kJobCommFlag, 0, kStart, kJobStatusRunning,
                         kJobCmdRun, here);
    JobQueueTestPeer::Register(queue, running, kJobCommFlag, nullptr);

    struct Step { int cmds; int control; int cmdsAfter; const char *log; };
    const Step steps[] = {
        {kJobCmdPause, kJobCmdPause, kJobCmdRun, "Pausing"},
        {kJobCmdRestart, kJobCmdRun, kJobCmdRun, "Restart"},
        // Stop stays in the table until the job has ended.
        {kJobCmdStop, kJobCmdStop, kJobCmdStop, "Stopping"},
    };
    for (const Step &step : steps)
    {
        SCOPED_TRACE(step.log);
        Exec(QString("UPDATE jobqueue SET cmds = %1 WHERE id = %2")
                 .arg(step.cmds).arg(running));
        ASSERT_TRUE(WaitForPasses(log, 2));
        EXPECT_EQ(JobQueueTestPeer::Control(queue, running), step.control);
        EXPECT_EQ(Rows(QString("SELECT status, cmds FROM jobqueue "
                               "WHERE id = %1").arg(running)),
                  QStringList(QString("4|%1").arg(step.cmdsAfter)));
        EXPECT_TRUE(log.Peek().contains(
            QString("%1 'Flag Commercials' job for jobID #%2")
                .arg(step.log).arg(running).toUtf8()));
    }
    queue.RemoveRunningJob(running);
}

TEST_F(JobQueueTest, PassAtTheMaximumVisitsNoJobButMessagesStillStop)
{
    JobQueue::SetFirstWaitForTesting(0);
    Override("JobQueueCheckFrequency", "1");
    Override("JobQueueMaxSimultaneousJobs", "1");
    const QString here = gCoreContext->GetHostName();

    JobLogCapture log;
    {
        JobQueue queue(false);
        ASSERT_TRUE(WaitForPasses(log, 1));
        // Added once recovery is over, so it stays running.
        int running = AddJob(kJobCommFlag, 0, kStart, kJobStatusRunning,
                             kJobCmdStop, here);
        int stopped = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued,
                             kJobCmdStop, here);
        JobQueueTestPeer::Register(queue, running, kJobCommFlag, nullptr);
        ASSERT_TRUE(WaitForPasses(log, 2));
        EXPECT_EQ(JobQueueTestPeer::Control(queue, running), kJobCmdRun);
        EXPECT_EQ(Rows(QString("SELECT status FROM jobqueue WHERE id = %1")
                           .arg(stopped)), QStringList("1"));

        ZorvEvent event(QString("LOCAL_JOB STOP ID %1").arg(running));
        queue.customEvent(&event);
        EXPECT_EQ(JobQueueTestPeer::Control(queue, running), kJobCmdStop);
        queue.RemoveRunningJob(running);
    }
    EXPECT_TRUE(log.Collect().contains(
        "Currently Running 1 jobs. (At Maximum, no new jobs can be started "
        "until a running job completes)"));
}

TEST_F(JobQueueTest, DestructionWakesTheWaitingLoopWithoutAnotherPass)
{
    JobQueue::SetFirstWaitForTesting(0);
    // A wait that a test run would never sit out.
    Override("JobQueueCheckFrequency", "3600");
    JobLogCapture log;
    {
        JobQueue queue(false);
        for (int i = 0; i < 3000 &&
                        !log.Peek().contains("Currently set to run up to");
             ++i)
            QThread::msleep(20);
    }
    EXPECT_EQ(log.Collect().count("Currently set to run up to"), 1);
}
