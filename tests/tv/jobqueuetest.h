#ifndef JOBQUEUETEST_H
#define JOBQUEUETEST_H

// Shared by the job queue suites: the recording suites' database and
// backend context with an empty job table, rows made by hand, the table
// read back as text, and the clock and pause seams put back after each
// test.

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QThread>

#include "jobqueue.h"
#include "logcapture.h"
#include "recordinginfotest.h"

// Lets the tests register started jobs as the scheduler does.
class JobQueueTestPeer
{
  public:
    static void Register(JobQueue &queue, int id, int type,
                         ProgramInfo *program)
    {
        QMutexLocker locker(&queue.m_activeJobsLock);
        runningjobentry entry;
        entry.id = id;
        entry.type = type;
        entry.program = program;
        queue.m_activeJobs[id] = entry;
    }
    static int CpuLevel(JobQueue &queue) { return queue.m_jobCpuLevel; }
    static int Control(JobQueue &queue, int id)
    {
        QMutexLocker locker(&queue.m_activeJobsLock);
        return queue.m_activeJobs.value(id).control;
    }
    static bool Allowed(JobQueue &queue, const jobqueueentry &job)
    {
        return queue.AllowedToRun(job);
    }
    static void Process(JobQueue &queue, const jobqueueentry &job)
    {
        queue.ProcessJob(job);
    }
    // Runs a held thread start on the calling thread.
    static void RunHeld(void *start) { JobQueue::RunnerTrampoline(start); }
    // The runner entry behind a thread start of the queue.
    static void *(*Entry(void *start))(void *)
    {
        return static_cast<JobQueue::RunnerStart *>(start)->entry;
    }
    static QList<int> Running(JobQueue &queue)
    {
        QMutexLocker locker(&queue.m_activeJobsLock);
        return queue.m_activeJobs.keys();
    }
};

// The console log with the job-queue category on.
class JobLogCapture : public DebugLogCapture
{
  public:
    JobLogCapture() : m_mask(verboseMask) { verboseMask |= VB_JOBQUEUE; }
    ~JobLogCapture() { verboseMask = m_mask; }
    JobLogCapture(const JobLogCapture &) = delete;
    JobLogCapture &operator=(const JobLogCapture &) = delete;

  private:
    uint64_t m_mask;
};

class JobQueueTest : public RecordingInfoTest
{
  protected:
    void SetUp() override
    {
        RecordingInfoTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        Exec("DELETE FROM jobqueue");
        Exec("DELETE FROM inuseprograms");
        m_listener.Clear();
    }
    void TearDown() override
    {
        JobQueue::SetClockForTesting(nullptr);
        JobQueue::SetSleepForTesting(nullptr);
        JobQueue::SetFirstWaitForTesting(-1);
        JobQueue::SetThreadStartForTesting(nullptr);
        if (Available())
            Exec("DROP TRIGGER IF EXISTS jobqueue_fail");
        RecordingInfoTest::TearDown();
    }

    // A row as another host or an older program would have left it; its id.
    static int AddJob(int type, int chanid, const QDateTime &start,
                      int status, int cmds = kJobCmdRun,
                      const QString &host = "",
                      const QDateTime &schedruntime = kStart)
    {
        // The insert time is part of the table's unique key: rows of one
        // type and recording made within a second need their own.
        static int s_serial = 0;
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("INSERT INTO jobqueue (chanid, starttime, inserttime, "
                      "type, cmds, status, hostname, args, comment, "
                      "schedruntime) VALUES (:CHANID, :START, "
                      "now() + INTERVAL :SERIAL SECOND, :TYPE, :CMDS, "
                      ":STATUS, :HOST, 'old args', 'old comment', :SCHED)");
        query.bindValue(":SERIAL", ++s_serial);
        query.bindValue(":CHANID", chanid);
        query.bindValue(":START", start);
        query.bindValue(":TYPE", type);
        query.bindValue(":CMDS", cmds);
        query.bindValue(":STATUS", status);
        query.bindValue(":HOST", host);
        query.bindValue(":SCHED", schedruntime);
        if (!query.exec())
        {
            ADD_FAILURE() << query.lastError().text().toStdString();
            return -1;
        }
        return query.lastInsertId().toInt();
    }

    // "chanid|starttime|type|status|cmds|flags|hostname|args|comment|
    // schedruntime" of every row, by id.
    static QStringList Jobs(void)
    {
        return Rows("SELECT chanid, CAST(starttime AS CHAR), type, status, "
                    "cmds, flags, hostname, args, comment, "
                    "CAST(schedruntime AS CHAR) FROM jobqueue ORDER BY id");
    }
    static QStringList Types(void)
    {
        return Rows("SELECT type FROM jobqueue ORDER BY id");
    }

    // Every insert fails from now on, while reads still work.
    static void FailInserts(void)
    {
        Exec("CREATE TRIGGER jobqueue_fail BEFORE INSERT ON jobqueue "
             "FOR EACH ROW SIGNAL SQLSTATE '45000' "
             "SET MESSAGE_TEXT = 'refused by the test'");
    }
};

// A queued row as a pass would list it.
inline jobqueueentry QueuedRow(int id, int type, uint chanid,
                               const QString &host)
{
    jobqueueentry job;
    job.id = id;
    job.type = type;
    job.chanid = chanid;
    job.starttime = kStart;
    job.starttimestr = kStart.toString("yyyyMMddhhmmss");
    job.hostname = host;
    job.status = kJobStatusQueued;
    return job;
}

// Waits until count scheduler passes have begun after the call. Lines
// reach the log in the order they were logged, so the first pass counted
// read the table after everything the caller wrote before it; with two,
// that pass is over.
inline bool WaitForPasses(DebugLogCapture &log, int count,
                          int timeoutMs = 60000)
{
    static int s_serial = 0;
    const QByteArray mark =
        "jobqueue-test-pass-mark-" + QByteArray::number(++s_serial);
    LOG(VB_GENERAL, LOG_NOTICE, QString::fromUtf8(mark));
    for (int waited = 0; waited <= timeoutMs; waited += 20)
    {
        const QByteArray text = log.Peek();
        const int from = text.indexOf(mark);
        if (from >= 0 &&
            text.mid(from).count("Currently set to run up to") >= count)
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The time of the clock seam of the deferral tests.
const QDateTime kTestNow(QDate(2013, 5, 1), QTime(22, 30), Qt::UTC);
inline QDateTime TestNow(void) { return kTestNow; }

#endif // JOBQUEUETEST_H
