// Queueing jobs under the duplicate rule, listing the queue, claiming jobs
// for a host and removing all jobs of a recording.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "database/mdbmanager.h"
#include "jobqueuetest.h"

namespace
{
QList<int> Ids(const QMap<int, jobqueueentry> &jobs)
{
    QList<int> ids;
    for (const jobqueueentry &job : jobs)
        ids << job.id;
    return ids;
}

// The pauses DeleteAllJobs asked for; with s_finishOnWait, the first long
// one ends every running job, as another host's runner would.
QList<int> s_pauses;
bool s_finishOnWait = false;
QStringList s_seenWhileWaiting;

void RecordPause(int ms)
{
    s_pauses << ms;
    if (ms < 1000 || !s_finishOnWait || !s_seenWhileWaiting.isEmpty())
        return;
    s_seenWhileWaiting = Rows("SELECT CONCAT(type, ':', status, ':', cmds) "
                              "FROM jobqueue ORDER BY id");
    Exec(QString("UPDATE jobqueue SET status = %1 WHERE status = %2")
             .arg(kJobStatusFinished).arg(kJobStatusRunning));
}
} // namespace

TEST_F(JobQueueTest, NewJobsStoreWhatTheyWereGiven)
{
    JobQueue::SetClockForTesting(TestNow);

    // A job of no recording: -1 in the table, no duplicate check, null
    // texts stored empty and an invalid run time as now.
    EXPECT_TRUE(JobQueue::QueueJob(kJobUserJob2, 0, kStart, QString(),
                                   QString(), QString(), kJobFlagUseCutlist,
                                   kJobStatusQueued, QDateTime()));
    EXPECT_TRUE(JobQueue::QueueJob(kJobTranscode, kChanID, kStart,
                                   "--a 'b'", "why", "hostA",
                                   kJobFlagLiveRecording, kJobStatusPending,
                                   kStart.addSecs(90)));
    EXPECT_EQ(Jobs(), QStringList({
        "-1|2026-03-01 20:00:00|512|1|0|1||||2013-05-01 22:30:00",
        "1001|2026-03-01 20:00:00|1|2|0|2|hostA|--a 'b'|why|"
        "2026-03-01 20:01:30",
    }));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM jobqueue WHERE inserttime > "
                    "NOW() - INTERVAL 1 HOUR AND statustime > "
                    "NOW() - INTERVAL 1 HOUR"), "2");

    // Listed as channel 0 and named by its id.
    int id = Value("SELECT id FROM jobqueue WHERE chanid = -1").toInt();
    QMap<int, jobqueueentry> jobs;
    JobLogCapture log;
    ASSERT_EQ(JobQueue::GetJobsInQueue(jobs, kJobListAll), 2);
    EXPECT_EQ(jobs[0].id, id);
    EXPECT_EQ(jobs[0].chanid, 0U);
    EXPECT_EQ(jobs[1].chanid, kChanID);
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains(QString("GetJobsInQueue: Found 'UserJobDesc2' "
                                     "Job for jobID #%1 in Queued state.")
                                 .arg(id).toUtf8())) << out.constData();
    EXPECT_TRUE(out.contains("Job for chanid 1001 @ 20260301200000 in "
                             "Pending state.")) << out.constData();
}

TEST_F(JobQueueTest, DuplicateRuleFollowsTheOldJob)
{
    enum Outcome { kInserted, kReplaced, kUnchanged, kRemoved };
    struct Case
    {
        int     status;   // 0: no old job
        int     cmds;
        bool    result;
        Outcome outcome;
    };
    const Case cases[] = {
        {0, kJobCmdRun, true, kInserted},
        {kJobStatusQueued, kJobCmdRun, true, kReplaced},
        {kJobStatusPending, kJobCmdRun, true, kReplaced},
        {kJobStatusRetrying, kJobCmdRun, true, kReplaced},
        {kJobStatusFinished, kJobCmdRun, true, kReplaced},
        {kJobStatusErrored, kJobCmdRun, true, kReplaced},
        {kJobStatusCancelled, kJobCmdRun, true, kReplaced},
        {kJobStatusStarting, kJobCmdRun, false, kUnchanged},
        {kJobStatusRunning, kJobCmdRun, false, kUnchanged},
        {kJobStatusStopping, kJobCmdRun, false, kUnchanged},
        {kJobStatusPaused, kJobCmdRun, false, kUnchanged},
        {kJobStatusErroring, kJobCmdRun, false, kUnchanged},
        {kJobStatusAborting, kJobCmdRun, false, kUnchanged},
        // Told to stop: a waiting job goes without a successor, a finished
        // one is replaced as ever, a running one stays.
        {kJobStatusQueued, kJobCmdStop, false, kRemoved},
        {kJobStatusRetrying, kJobCmdStop | kJobCmdPause, false, kRemoved},
        {kJobStatusFinished, kJobCmdStop, true, kReplaced},
        {kJobStatusRunning, kJobCmdStop, false, kUnchanged},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("status %1 cmds %2").arg(c.status).arg(c.cmds)
                         .toStdString());
        Exec("DELETE FROM jobqueue");
        // Jobs of another type or recording are never touched.
        int other = AddJob(kJobCommFlag, kChanID, kStart.addSecs(60),
                           kJobStatusQueued);
        AddJob(kJobTranscode, kChanID, kStart, kJobStatusQueued);
        int old = c.status ? AddJob(kJobCommFlag, kChanID, kStart, c.status,
                                    c.cmds)
                           : -1;
        const QStringList before = Jobs();

        EXPECT_EQ(JobQueue::QueueJob(kJobCommFlag, kChanID, kStart, "new", "",
                                     "", 0, kJobStatusQueued,
                                     kStart.addSecs(5)), c.result);

        const QStringList after =
            Rows(QString("SELECT args FROM jobqueue WHERE type = %1 AND "
                         "starttime = '2026-03-01 20:00:00' AND id <> %2")
                     .arg(kJobCommFlag).arg(old));
        EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM jobqueue WHERE id = %1 "
                                "OR type = %2").arg(other).arg(kJobTranscode)),
                  "2");
        switch (c.outcome)
        {
            case kInserted:
            case kReplaced:
                EXPECT_EQ(after, QStringList("new"));
                EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM jobqueue "
                                        "WHERE id = %1").arg(old)), "0");
                break;
            case kUnchanged:
                EXPECT_EQ(Jobs(), before);
                break;
            case kRemoved:
                EXPECT_TRUE(after.isEmpty());
                EXPECT_EQ(Jobs().size(), 2);
                break;
        }
    }
}

TEST_F(JobQueueTest, JobsOfAMaskAreQueuedInTheConfiguredOrder)
{
    JobQueue::SetClockForTesting(TestNow);
    struct Case
    {
        const char *before;      // "AutoTranscodeBeforeAutoCommflag"
        const char *deferDays;   // "DeferAutoTranscodeDays"
        int         mask;
        QStringList types;       // in id order
        const char *transcodeAt;
    };
    const Case cases[] = {
        {"0", "0", 0x107, {"4", "2", "1", "256"}, "2013-05-01 22:30:00"},
        {"1", "0", 0x107, {"4", "1", "2", "256"}, "2013-05-01 22:30:00"},
        // Put off to the night two days later, unless it goes first.
        {"0", "2", 0x107, {"4", "2", "1", "256"}, "2013-05-03 00:00:00"},
        {"1", "2", 0x107, {"4", "1", "2", "256"}, "2013-05-01 22:30:00"},
        {"0", "0", 0xf03, {"2", "1", "256", "512", "1024", "2048"},
         "2013-05-01 22:30:00"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.before, c.deferDays)
                         .arg(c.mask, 0, 16).toStdString());
        Exec("DELETE FROM jobqueue");
        Override("AutoTranscodeBeforeAutoCommflag", c.before);
        Override("DeferAutoTranscodeDays", c.deferDays);
        EXPECT_TRUE(JobQueue::QueueJobs(c.mask, kChanID, kStart, "args",
                                        "queued", "hostB"));
        EXPECT_EQ(Types(), c.types);
        EXPECT_EQ(Value(QString("SELECT CAST(schedruntime AS CHAR) FROM "
                                "jobqueue WHERE type = %1").arg(kJobTranscode)),
                  c.transcodeAt);
        EXPECT_EQ(Rows("SELECT DISTINCT CONCAT_WS('|', chanid, status, flags, "
                       "hostname, args, comment) FROM jobqueue"),
                  QStringList("1001|1|0|hostB|args|queued"));
    }

    // Failed inserts do not change the answer.
    Exec("DELETE FROM jobqueue");
    FailInserts();
    EXPECT_TRUE(JobQueue::QueueJobs(0x107, kChanID, kStart, "", "", ""));
    EXPECT_TRUE(Jobs().isEmpty());
}

TEST_F(JobQueueTest, RecordingJobsFollowTheRuleTheChannelAndTheHost)
{
    // The rule of the showing takes its switches from these defaults.
    Override("AutoCommercialFlag", "0");
    Override("AutoMetadataLookup", "0");
    EXPECT_FALSE(JobQueue::QueueRecordingJobs(Showing(), kJobNone));
    EXPECT_TRUE(Jobs().isEmpty());

    RecordingInfo commFree = Showing();
    commFree.SetProgramFlags(commFree.GetProgramFlags() |
                             kFlagChanCommFree);
    EXPECT_FALSE(JobQueue::QueueRecordingJobs(commFree, kJobCommFlag));
    EXPECT_TRUE(Jobs().isEmpty());
    EXPECT_TRUE(JobQueue::QueueRecordingJobs(commFree,
                                             kJobCommFlag | kJobTranscode));
    EXPECT_EQ(Types(), QStringList("1"));

    Exec("DELETE FROM jobqueue");
    Override("AutoCommercialFlag", "1");
    Override("AutoRunUserJob3", "1");
    EXPECT_TRUE(JobQueue::QueueRecordingJobs(Showing(), kJobNone));
    EXPECT_EQ(Rows("SELECT CONCAT(chanid, '|', starttime + 0, '|', type, "
                   "'|', hostname, '|', args) FROM jobqueue ORDER BY id"),
              QStringList({"1001|20260301200000|2||", "1001|20260301200000|1024||"}));

    // On the recording's host when so configured.
    Exec("DELETE FROM jobqueue");
    Override("JobsRunOnRecordHost", "1");
    EXPECT_TRUE(JobQueue::QueueRecordingJobs(Showing(), kJobTranscode));
    EXPECT_EQ(Rows("SELECT hostname FROM jobqueue"), QStringList("otherhost"));
}

TEST_F(JobQueueTest, ListingSelectsByItsFlags)
{
    const int q = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusQueued);
    const int r = AddJob(kJobTranscode, kChanID, kStart, kJobStatusRunning);
    const int f = AddJob(kJobMetadata, kChanID, kStart, kJobStatusFinished);
    const int e = AddJob(kJobUserJob1, kChanID, kStart, kJobStatusErrored);
    const int old = AddJob(kJobUserJob2, kChanID, kStart, kJobStatusFinished);
    Exec(QString("UPDATE jobqueue SET statustime = NOW() - INTERVAL 5 HOUR "
                 "WHERE id = %1").arg(old));

    struct Case
    {
        int        flags;
        QList<int> ids;
    };
    const Case cases[] = {
        {0, {}},
        {kJobListAll, {q, r, f, e, old}},
        {kJobListAll | kJobListError, {q, r, f, e, old}},
        {kJobListDone, {f, e, old}},
        {kJobListNotDone, {q, r}},
        {kJobListError, {e}},
        {kJobListRecent, {q, r, f, e}},
        {kJobListError | kJobListNotDone, {q, r, e}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.flags);
        QMap<int, jobqueueentry> jobs;
        jobs[7] = jobqueueentry();
        EXPECT_EQ(JobQueue::GetJobsInQueue(jobs, c.flags), c.ids.size());
        EXPECT_EQ(Ids(jobs), c.ids);
        QList<int> keys;
        for (int k = 0; k < c.ids.size(); ++k)
            keys << k;
        EXPECT_EQ(jobs.keys(), keys);
    }
}

TEST_F(JobQueueTest, ListingReadsEveryFieldInRunOrderWithDenseKeys)
{
    const int later = AddJob(kJobTranscode, kChanID, kStart, kJobStatusQueued,
                             kJobCmdPause, "hostA", kStart.addSecs(7200));
    const int unknown = AddJob(0x1000, kChanID, kStart, kJobStatusQueued);
    const int sooner = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusQueued,
                              kJobCmdRun, "", kStart.addSecs(3600));
    const int first = AddJob(kJobMetadata, kChanID, kStart, kJobStatusQueued,
                             kJobCmdRun, "", kStart.addSecs(3600));
    Exec(QString("UPDATE jobqueue SET flags = 1 WHERE id = %1").arg(later));

    QMap<int, jobqueueentry> jobs;
    JobLogCapture log;
    ASSERT_EQ(JobQueue::GetJobsInQueue(jobs, kJobListNotDone), 3);
    EXPECT_EQ(jobs.keys(), QList<int>({0, 1, 2}));
    // By run time, then id; the unknown type takes no key.
    EXPECT_EQ(Ids(jobs), QList<int>({sooner, first, later}));
    EXPECT_TRUE(log.Collect().contains(
        "GetJobsInQueue: Unknown Job Type: 4096"));
    Q_UNUSED(unknown);

    const jobqueueentry &job = jobs[2];
    EXPECT_EQ(job.chanid, kChanID);
    EXPECT_EQ(job.starttime, kStart);
    EXPECT_EQ(job.starttime.timeSpec(), Qt::UTC);
    EXPECT_EQ(job.starttimestr, "20260301200000");
    EXPECT_EQ(job.schedruntime, kStart.addSecs(7200));
    EXPECT_EQ(job.schedruntime.timeSpec(), Qt::UTC);
    EXPECT_EQ(job.type, kJobTranscode);
    EXPECT_EQ(job.cmds, kJobCmdPause);
    EXPECT_EQ(job.flags, kJobFlagUseCutlist);
    EXPECT_EQ(job.status, kJobStatusQueued);
    EXPECT_EQ(job.hostname, "hostA");
    EXPECT_EQ(job.args, "old args");
    EXPECT_EQ(job.comment, "old comment");
    // The database clock wrote both; the session keeps them in UTC.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    EXPECT_LT(qAbs(job.inserttime.secsTo(now)), 3600);
    EXPECT_LT(qAbs(job.statustime.secsTo(now)), 3600);
    EXPECT_EQ(job.inserttime.timeSpec(), Qt::UTC);
}

TEST_F(JobQueueTest, JobsOfARecordingStillBeingMadeWait)
{
    Exec("INSERT INTO recorded (chanid, starttime, endtime, basename) VALUES "
         "(1001, '2026-03-01 20:00:00', NOW() + INTERVAL 1 HOUR, "
         "'1001_20260301200000.ts')");
    const int flag = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusQueued);
    const int meta = AddJob(kJobMetadata, kChanID, kStart, kJobStatusQueued);
    AddJob(kJobTranscode, kChanID, kStart, kJobStatusQueued);
    // No recorded row: no end time holds it back.
    const int loose = AddJob(kJobTranscode, kChanID, kStart.addDays(1),
                             kJobStatusQueued);

    QMap<int, jobqueueentry> jobs;
    {
        JobLogCapture log;
        EXPECT_EQ(JobQueue::GetJobsInQueue(jobs, kJobListAll), 1);
        EXPECT_EQ(Ids(jobs), QList<int>({loose}));
        QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains(
            "GetJobsInQueue: Ignoring 'Flag Commercials' Job for chanid 1001 "
            "@ 20260301200000 in Queued state.  Endtime in future."))
            << out.constData();
    }

    Override("AutoCommflagWhileRecording", "1");
    EXPECT_EQ(JobQueue::GetJobsInQueue(jobs, kJobListAll), 3);
    EXPECT_EQ(Ids(jobs), QList<int>({flag, meta, loose}));

    Exec("UPDATE recorded SET endtime = NOW() - INTERVAL 1 MINUTE");
    Override("AutoCommflagWhileRecording", "0");
    EXPECT_EQ(JobQueue::GetJobsInQueue(jobs, kJobListAll), 4);
}

TEST_F(JobQueueTest, OneOfTwoHostsClaimsAJob)
{
    const int id = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusQueued);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE(round);
        ASSERT_TRUE(JobQueue::ChangeJobHost(id, "") || round == 0);
        std::atomic<int> ready {0};
        bool claimed[2] {false, false};
        std::vector<std::thread> hosts;
        for (int h = 0; h < 2; ++h)
        {
            hosts.emplace_back([&, h] {
                {
                    // Each host on a connection of its own, let go
                    // together.
                    MSqlQuery warm(MSqlQuery::InitCon());
                    warm.exec("SELECT 1");
                }
                ++ready;
                while (ready < 2)
                    std::this_thread::yield();
                claimed[h] = JobQueue::ChangeJobHost(
                    id, h == 0 ? "hostA" : "hostB");
                GetZorvDB()->GetDBManager()->CloseDatabases();
            });
        }
        for (std::thread &t : hosts)
            t.join();
        ASSERT_NE(claimed[0], claimed[1]);
        EXPECT_EQ(Value("SELECT hostname FROM jobqueue"),
                  claimed[0] ? "hostA" : "hostB");
    }

    // A held job is not taken over; released, it can be claimed again.
    const QString holder = Value("SELECT hostname FROM jobqueue");
    const QString other = holder == "hostA" ? "hostB" : "hostA";
    EXPECT_FALSE(JobQueue::ChangeJobHost(id, other));
    EXPECT_TRUE(JobQueue::ChangeJobHost(id, ""));
    EXPECT_EQ(Value("SELECT hostname FROM jobqueue"), "");
    EXPECT_TRUE(JobQueue::ChangeJobHost(id, other));
    EXPECT_EQ(Value("SELECT hostname FROM jobqueue"), other);
    EXPECT_FALSE(JobQueue::ChangeJobHost(id + 1, other));
}

TEST_F(JobQueueTest, DeleteAllJobsStopsWaitsThenDeletes)
{
    const int q = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusQueued);
    const int r = AddJob(kJobTranscode, kChanID, kStart, kJobStatusRunning);
    AddJob(kJobMetadata, kChanID, kStart, kJobStatusFinished);
    AddJob(kJobCommFlag, kChanID, kStart.addSecs(60), kJobStatusQueued);
    Q_UNUSED(q);
    Q_UNUSED(r);

    s_pauses.clear();
    s_seenWhileWaiting.clear();
    s_finishOnWait = true;
    JobQueue::SetSleepForTesting(RecordPause);
    EXPECT_TRUE(JobQueue::DeleteAllJobs(kChanID, kStart));
    // Queued: cancelled; the rest: told to stop; then waited for.
    EXPECT_EQ(s_seenWhileWaiting,
              QStringList({"2:320:0", "1:4:4", "4:272:4", "2:1:0"}));
    EXPECT_EQ(s_pauses, QList<int>({1, 1000, 1}));
    EXPECT_EQ(Jobs(), QStringList("1001|2026-03-01 20:01:00|2|1|0|0||"
                                  "old args|old comment|2026-03-01 20:00:00"));

    // A recording without jobs is done after one look.
    s_pauses.clear();
    EXPECT_TRUE(JobQueue::DeleteAllJobs(kChanID, kStart.addDays(2)));
    EXPECT_EQ(s_pauses, QList<int>({1}));
    EXPECT_EQ(Jobs().size(), 1);
}

TEST_F(JobQueueTest, DeleteAllJobsKeepsTheRowsOfJobsThatNeverEnd)
{
    AddJob(kJobCommFlag, kChanID, kStart, kJobStatusQueued);
    const int r = AddJob(kJobTranscode, kChanID, kStart, kJobStatusRunning);
    const int f = AddJob(kJobMetadata, kChanID, kStart, kJobStatusFinished);

    s_pauses.clear();
    s_finishOnWait = false;
    JobQueue::SetSleepForTesting(RecordPause);
    JobLogCapture log;
    EXPECT_FALSE(JobQueue::DeleteAllJobs(kChanID, kStart));
    EXPECT_EQ(s_pauses.size(), 180);
    EXPECT_EQ(Types(), QStringList({"2", "1", "4"}));
    EXPECT_EQ(Rows("SELECT CONCAT(status, ':', cmds) FROM jobqueue "
                   "ORDER BY id"),
              QStringList({"320:0", "4:4", "272:4"}));

    const QString out = QString::fromUtf8(log.Collect());
    EXPECT_EQ(out.count("JobQueue: Waiting on 1 jobs still running for "
                        "chanid 1001 @ 2026-03-01T20:00:00Z"), 18);
    EXPECT_TRUE(out.contains("JobQueue: In DeleteAllJobs: There are Jobs left "
                             "in the JobQueue that are still running for "
                             "chanid 1001 @ 2026-03-01T20:00:00Z."));
    EXPECT_TRUE(out.contains(QString("JobQueue: Job ID %1: 'Transcode' with "
                                     "status 'Running' and comment 'old "
                                     "comment'").arg(r)));
    EXPECT_TRUE(out.contains(QString("JobQueue: Job ID %1: 'Look up Metadata' "
                                     "with status 'Finished'").arg(f)));
    EXPECT_FALSE(out.contains("'Flag Commercials' with status"));
}
