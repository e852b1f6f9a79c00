// The job vocabulary and the operations on single jobs of the shared table.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "jobqueuetest.h"

namespace
{
// Makes every statement on the job table fail while it lives.
class HiddenJobTable
{
  public:
    HiddenJobTable()
    {
        m_ok = Exec("RENAME TABLE jobqueue TO jobqueue_hidden");
    }
    ~HiddenJobTable()
    {
        if (m_ok)
            Exec("RENAME TABLE jobqueue_hidden TO jobqueue");
    }
    HiddenJobTable(const HiddenJobTable &) = delete;
    HiddenJobTable &operator=(const HiddenJobTable &) = delete;
    bool Ok(void) const { return m_ok; }

  private:
    bool m_ok {false};
};
} // namespace

TEST(JobQueueTexts, StatusTextsIndexesMasksAndByteCounts)
{
    const std::pair<int, const char *> statuses[] = {
        {kJobStatusUnknown, "Unknown"},   {kJobStatusQueued, "Queued"},
        {kJobStatusRunning, "Running"},   {kJobStatusAborting, "Aborting"},
        {kJobStatusDone, "Done (Invalid status!)"},
        {kJobStatusFinished, "Finished"}, {kJobStatusErrored, "Errored"},
        {kJobStatusCancelled, "Cancelled"},
        {0x150, "Undefined"}, {10, "Undefined"}, {-1, "Undefined"},
    };
    for (const auto &s : statuses)
        EXPECT_EQ(JobQueue::StatusText(s.first), s.second) << s.first;

    const std::pair<int, int> indexes[] = {
        {kJobNone, 0},   {kJobMetadata, 0}, {0x100, 1},  {0x200, 2},
        {0x300, 1},      {0x400, 3},        {0x800, 4},  {0x1000, 0},
        {0x8000, 0},     {0x1100, 1},       {0x107, 1},
    };
    for (const auto &i : indexes)
        EXPECT_EQ(JobQueue::UserJobTypeToIndex(i.first), i.second) << i.first;

    for (int mask : {0, 1, 0x107, 0xffff, -1})
    {
        EXPECT_FALSE(JobQueue::JobIsInMask(kJobNone, mask)) << mask;
        EXPECT_TRUE(JobQueue::JobIsNotInMask(kJobNone, mask)) << mask;
    }
    EXPECT_TRUE(JobQueue::JobIsInMask(kJobCommFlag, 0x107));
    EXPECT_FALSE(JobQueue::JobIsInMask(kJobCommFlag, 0x105));
    int mask = 0x105;
    JobQueue::RemoveJobsFromMask(kJobCommFlag, mask);
    EXPECT_EQ(mask, 0x105);
    JobQueue::RemoveJobsFromMask(kJobTranscode | kJobUserJob1, mask);
    EXPECT_EQ(mask, kJobMetadata);
    JobQueue::AddJobsToMask(kJobCommFlag | kJobUserJob2, mask);
    EXPECT_EQ(mask, 0x206);
    JobQueue::ClearJobMask(mask);
    EXPECT_EQ(mask, 0);

    const std::pair<qint64, const char *> sizes[] = {
        {0, "0 bytes"},
        {9999, "9999 bytes"},
        {10000, "10 kB"},
        {1048576, "1.0 MB"},
        {2000000, "1.9 MB"},
        {Q_INT64_C(3) << 30, "3.0 GB"},
        {Q_INT64_C(5) << 30, "5.0 GB"},
        {Q_INT64_C(7) << 40, "7.0 TB"},
        {std::numeric_limits<qint64>::max(), "8.0 EB"},
    };
    for (const auto &s : sizes)
        EXPECT_EQ(JobQueue::PrettyPrint(s.first), s.second) << s.first;
}

TEST_F(JobQueueTest, TextsAndDescriptionsOfJobTypes)
{
    JobQueue queue(false);
    EXPECT_EQ(JobQueue::JobText(kJobTranscode), "Transcode");
    EXPECT_EQ(JobQueue::JobText(kJobCommFlag), "Flag Commercials");
    EXPECT_EQ(JobQueue::JobText(kJobMetadata), "Look up Metadata");
    EXPECT_EQ(JobQueue::JobText(kJobNone), "Unknown Job");
    EXPECT_EQ(JobQueue::JobText(8), "Unknown Job");
    // An unset description shows its key; a type of no user job reads
    // the key of index 0.
    EXPECT_EQ(JobQueue::JobText(kJobUserJob1), "UserJobDesc1");
    EXPECT_EQ(JobQueue::JobText(0x1000), "UserJobDesc0");
    Override("UserJobDesc0", "Zero");
    Override("UserJobDesc2", "Archive");
    EXPECT_EQ(JobQueue::JobText(0x1000), "Zero");
    EXPECT_EQ(JobQueue::JobText(kJobUserJob2), "Archive");

    EXPECT_EQ(queue.GetJobDescription(kJobTranscode), "Transcode");
    EXPECT_EQ(queue.GetJobDescription(kJobCommFlag), "Commercial Detection");
    EXPECT_EQ(queue.GetJobDescription(kJobMetadata), "Unknown Job");
    EXPECT_EQ(queue.GetJobDescription(kJobUserJob3), "Unknown Job");
    EXPECT_EQ(queue.GetJobDescription(kJobUserJob2), "Archive");
}

TEST_F(JobQueueTest, QueuedAndRunningFollowTheStatusOfTheType)
{
    const int kStatuses[] = {
        kJobStatusUnknown,  kJobStatusQueued,   kJobStatusPending,
        kJobStatusStarting, kJobStatusRunning,  kJobStatusStopping,
        kJobStatusPaused,   kJobStatusRetrying, kJobStatusErroring,
        kJobStatusAborting, kJobStatusDone,     kJobStatusFinished,
        kJobStatusAborted,  kJobStatusErrored,  kJobStatusCancelled,
    };
    for (int status : kStatuses)
    {
        SCOPED_TRACE(status);
        Exec("DELETE FROM jobqueue");
        // Another type of the same recording does not count.
        AddJob(kJobTranscode, kChanID, kStart, kJobStatusQueued);
        if (status != kJobStatusUnknown)
            AddJob(kJobCommFlag, kChanID, kStart, status);

        bool queued = status == 1 || status == 3 || status == 5 ||
                      status == 7 || status == 9;
        bool live = status >= 1 && status <= 9;
        EXPECT_EQ(JobQueue::IsJobQueued(kJobCommFlag, kChanID, kStart),
                  queued);
        EXPECT_EQ(JobQueue::IsJobQueuedOrRunning(kJobCommFlag, kChanID,
                                                 kStart), live);
        EXPECT_EQ(JobQueue::GetJobStatus(kJobCommFlag, kChanID, kStart),
                  status);
    }
}

TEST_F(JobQueueTest, GettersAndChangesOfOneJob)
{
    int id = AddJob(kJobTranscode, kChanID, kStart, kJobStatusQueued,
                    kJobCmdRun, "hostA");
    ASSERT_GT(id, 0);
    EXPECT_EQ(JobQueue::GetJobID(kJobTranscode, kChanID, kStart), id);
    EXPECT_EQ(JobQueue::GetJobID(kJobCommFlag, kChanID, kStart), -1);
    EXPECT_EQ(JobQueue::GetJobID(kJobTranscode, kChanID, kStart.addSecs(1)),
              -1);

    int type = -5;
    uint chanid = 77;
    QDateTime start;
    ASSERT_TRUE(JobQueue::GetJobInfoFromID(id, type, chanid, start));
    EXPECT_EQ(type, kJobTranscode);
    EXPECT_EQ(chanid, kChanID);
    EXPECT_EQ(start, kStart);
    EXPECT_EQ(start.timeSpec(), Qt::UTC);
    QString startText = "kept";
    ASSERT_TRUE(JobQueue::GetJobInfoFromID(id, type, chanid, startText));
    EXPECT_EQ(startText, "20260301200000");

    // A missing job leaves every output alone.
    type = -5;
    chanid = 77;
    startText = "kept";
    QDateTime kept = kEnd;
    EXPECT_FALSE(JobQueue::GetJobInfoFromID(id + 1, type, chanid, startText));
    EXPECT_FALSE(JobQueue::GetJobInfoFromID(id + 1, type, chanid, kept));
    EXPECT_EQ(type, -5);
    EXPECT_EQ(chanid, 77U);
    EXPECT_EQ(startText, "kept");
    EXPECT_EQ(kept, kEnd);

    EXPECT_EQ(JobQueue::GetJobArgs(id), "old args");
    EXPECT_TRUE(JobQueue::ChangeJobArgs(id, "--two words"));
    EXPECT_TRUE(JobQueue::ChangeJobFlags(id, kJobFlagUseCutlist));
    EXPECT_TRUE(JobQueue::ChangeJobCmds(id, kJobCmdPause));
    EXPECT_TRUE(JobQueue::ChangeJobComment(id, "50% done"));
    EXPECT_EQ(JobQueue::GetJobArgs(id), "--two words");
    EXPECT_EQ(JobQueue::GetJobFlags(id), kJobFlagUseCutlist);
    EXPECT_EQ(JobQueue::GetJobCmd(id), kJobCmdPause);
    EXPECT_EQ(JobQueue::GetJobStatus(id), kJobStatusQueued);
    EXPECT_EQ(Value("SELECT comment FROM jobqueue"), "50% done");
    EXPECT_TRUE(JobQueue::ChangeJobCmds(kJobTranscode, kChanID, kStart,
                                        kJobCmdStop));
    EXPECT_EQ(JobQueue::GetJobCmd(id), kJobCmdStop);

    // Missing jobs read as empty values; changes of them still succeed.
    EXPECT_EQ(JobQueue::GetJobArgs(id + 1), "");
    EXPECT_EQ(JobQueue::GetJobFlags(id + 1), 0);
    EXPECT_EQ(JobQueue::GetJobCmd(id + 1), kJobCmdRun);
    EXPECT_EQ(JobQueue::GetJobStatus(id + 1), kJobStatusUnknown);
    EXPECT_TRUE(JobQueue::ChangeJobFlags(id + 1, kJobFlagUseCutlist));
    EXPECT_TRUE(JobQueue::DeleteJob(id + 1));

    // Negative ids are refused by every change.
    EXPECT_FALSE(JobQueue::DeleteJob(-1));
    EXPECT_FALSE(JobQueue::ChangeJobCmds(-1, kJobCmdRun));
    EXPECT_FALSE(JobQueue::ChangeJobFlags(-1, 0));
    EXPECT_FALSE(JobQueue::ChangeJobStatus(-1, kJobStatusRunning, ""));
    EXPECT_FALSE(JobQueue::ChangeJobComment(-1, "x"));
    EXPECT_FALSE(JobQueue::ChangeJobArgs(-1, "x"));
    EXPECT_EQ(Jobs().size(), 1);

    EXPECT_TRUE(JobQueue::DeleteJob(id));
    EXPECT_TRUE(Jobs().isEmpty());
}

TEST_F(JobQueueTest, RepeatedStatusKeepsItsComment)
{
    int id = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusRunning);
    JobLogCapture log;
    EXPECT_TRUE(JobQueue::ChangeJobStatus(id, kJobStatusRunning, "again"));
    EXPECT_EQ(Value("SELECT CONCAT(status, '|', comment) FROM jobqueue"),
              "4|old comment");
    EXPECT_TRUE(JobQueue::ChangeJobStatus(id, kJobStatusFinished, "done"));
    EXPECT_EQ(Value("SELECT CONCAT(status, '|', comment) FROM jobqueue"),
              "272|done");
    EXPECT_TRUE(log.Collect().contains(
        QString("JobQueue: ChangeJobStatus(%1, Finished, 'done')")
            .arg(id).toUtf8()));
}

TEST_F(JobQueueTest, CommandsAreAnnouncedThenStored)
{
    struct Case
    {
        std::function<bool(int)> send;
        const char              *word;
        int                      cmds;
    };
    const Case cases[] = {
        {JobQueue::PauseJob, "PAUSE", kJobCmdPause},
        {JobQueue::ResumeJob, "RESUME", kJobCmdResume},
        {JobQueue::RestartJob, "RESTART", kJobCmdRestart},
        {JobQueue::StopJob, "STOP", kJobCmdStop},
    };
    int id = AddJob(kJobCommFlag, kChanID, kStart, kJobStatusRunning);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.word);
        m_listener.Clear();
        EXPECT_TRUE(c.send(id));
        EXPECT_EQ(m_listener.Messages(),
                  QStringList(QString("GLOBAL_JOB %1 ID %2").arg(c.word)
                                  .arg(id)));
        EXPECT_EQ(JobQueue::GetJobCmd(id), c.cmds);
    }

    // The event goes out even for an id that cannot be stored.
    m_listener.Clear();
    EXPECT_FALSE(JobQueue::PauseJob(-1));
    EXPECT_EQ(m_listener.Messages(), QStringList("GLOBAL_JOB PAUSE ID -1"));
}

TEST_F(JobQueueTest, FailedStatementsAreReportedWithTheirTexts)
{
    {
        // Refused ids run no statement, so nothing is reported.
        HiddenJobTable hidden;
        ASSERT_TRUE(hidden.Ok());
        JobLogCapture log;
        EXPECT_FALSE(JobQueue::ChangeJobStatus(-1, kJobStatusRunning, "x"));
        EXPECT_FALSE(JobQueue::ChangeJobComment(-1, "x"));
        EXPECT_FALSE(JobQueue::DeleteJob(-1));
        QByteArray out = log.Collect();
        EXPECT_FALSE(out.contains("ChangeJobStatus")) << out.constData();
        EXPECT_FALSE(out.contains("Error in")) << out.constData();
    }

    struct Case
    {
        std::function<bool(void)> call; // true when the empty value came
        const char               *text;
    };
    QMap<int, jobqueueentry> jobs;
    jobs[5] = jobqueueentry();
    const Case cases[] = {
        {[] { return JobQueue::GetJobStatus(-1) == 0; },
         "Error in JobQueue::GetJobStatus()"},
        {[] { return JobQueue::GetJobID(1, kChanID, kStart) == -1; },
         "Error in JobQueue::GetJobID()"},
        {[] { return JobQueue::GetJobArgs(1).isEmpty(); },
         "Error in JobQueue::GetJobArgs()"},
        {[] { return !JobQueue::ChangeJobArgs(1, "a"); },
         "Error in JobQueue::ChangeJobArgs()"},
        {[] {
             return !JobQueue::QueueJob(kJobCommFlag, kChanID, kStart, "", "",
                                        "", 0, kJobStatusQueued, kStart);
         },
         "Error in JobQueue::QueueJob()"},
        {[&jobs] {
             return JobQueue::GetJobsInQueue(jobs, kJobListAll) == 0 &&
                    jobs.isEmpty();
         },
         "Error in JobQueue::GetJobs(), Unable to query list of Jobs in "
         "Queue."},
        {[] { return !JobQueue::ChangeJobHost(3, "hostA"); },
         "Error in JobQueue::ChangeJobHost(), Unable to set hostname to "
         "'hostA' for job 3."},
        {[] { return !JobQueue::DeleteAllJobs(kChanID, kStart); },
         "Stop Unfinished Jobs"},
    };
    HiddenJobTable hidden;
    ASSERT_TRUE(hidden.Ok());
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.text);
        JobLogCapture log;
        EXPECT_TRUE(c.call());
        QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains(c.text)) << out.constData();
    }
}

TEST_F(JobQueueTest, FailedInsertIsReportedAsAFailedStart)
{
    FailInserts();
    JobLogCapture log;
    EXPECT_FALSE(JobQueue::QueueJob(kJobCommFlag, 0, kStart, "", "", "", 0,
                                    kJobStatusQueued, kStart));
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("Error in JobQueue::StartJob()"))
        << out.constData();
    EXPECT_TRUE(Jobs().isEmpty());
}
