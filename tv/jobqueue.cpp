#include "jobqueue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>
#include <QThread>
#include <QVariant>

#include <cstring>

#include <pthread.h>

#include "database/mdbmanager.h"
#include "previewgenerator.h"
#include "system/zorvdirs.h"
#include "system/zorvsystemlegacy.h"
#include "threads/mthread.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "logging/verbosecontrol.h"
#include "logging/zorvlogging.h"
#include "programinfo.h"
#include "recordinginfo.h"

#define LOC QString("JobQueue: ")

namespace
{
JobQueue::ClockFunc s_clock = nullptr;
JobQueue::SleepFunc s_sleep = nullptr;
int s_firstWaitMs = -1;
JobQueue::ThreadStartFunc s_threadStart = nullptr;

int StartDetached(void *(*entry)(void *), void *arg)
{
    if (s_threadStart)
        return s_threadStart(entry, arg);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int err = pthread_create(&thread, &attr, entry, arg);
    pthread_attr_destroy(&attr);
    return err;
}

QDateTime Now(void)
{
    return s_clock ? s_clock() : ZorvDate::current();
}

void Pause(int ms)
{
    if (s_sleep)
        s_sleep(ms);
    else
        QThread::msleep(ulong(ms));
}

// How GetJobsInQueue and the log lines name a job's recording.
QString JobLabel(int id, int chanid, const QString &starttimestr)
{
    if (chanid == -1)
        return QString("jobID #%1").arg(id);
    return QString("chanid %1 @ %2").arg(chanid).arg(starttimestr);
}

// The first column of the first row of a statement on one job id; an
// invalid value when there is no row or the statement failed.
QVariant QueryJobColumn(const char *statement, int jobID, const char *where)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    query.bindValue(":ID", jobID);
    if (!query.exec())
    {
        ZorvDB::DBError(where, query);
        return QVariant();
    }
    if (!query.next())
        return QVariant();
    return query.value(0);
}

// One statement that writes one job by id. A negative id is refused
// before any statement runs.
bool UpdateJob(const char *statement, int jobID, const char *placeholder,
               const QVariant &value, const char *where)
{
    if (jobID < 0)
        return false;
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    query.bindValue(":ID", jobID);
    if (placeholder)
        query.bindValue(placeholder, value);
    if (!query.exec())
    {
        ZorvDB::DBError(where, query);
        return false;
    }
    return true;
}

bool SendJobCommand(const char *pattern, int jobID, int command)
{
    ZorvEvent me(QString(pattern).arg(jobID));
    gCoreContext->dispatch(me);
    return JobQueue::ChangeJobCmds(jobID, command);
}
} // namespace

JobQueue::JobQueue(bool /*master*/)
    : m_localHost(gCoreContext->GetHostName()),
      m_jobCpuLevel(gCoreContext->GetNumSetting("JobQueueCPU", 0))
{
    m_queueThread = new MThread("JobQueue", this);
    setAutoDelete(false);

    // The thread's first step waits for this lock, so it never sees a
    // half-made queue.
    QMutexLocker locker(&m_queueWakeLock);
    m_queueActive = true;
    m_queueThread->start(QThread::currentThread()->priority());
    gCoreContext->addListener(this);
}

JobQueue::~JobQueue()
{
    {
        QMutexLocker locker(&m_queueWakeLock);
        m_queueActive = false;
        m_queueWake.wakeAll();
    }
    m_queueThread->wait();
    delete m_queueThread;
    m_queueThread = nullptr;

    gCoreContext->removeListener(this);

    // Stop the children politely, then firmly; each runner sees m_ending
    // and leaves its row for the next start's recovery.
    QList<ZorvSystemLegacy *> children;
    {
        QMutexLocker locker(&m_activeJobsLock);
        m_ending = true;
        for (runningjobentry &entry : m_activeJobs)
        {
            if (entry.child)
                entry.child->Term(false);
        }
    }
    {
        QMutexLocker locker(&m_runnersLock);
        if (m_runners > 0)
            m_runnersDone.wait(&m_runnersLock, 3000);
    }
    {
        QMutexLocker locker(&m_activeJobsLock);
        for (runningjobentry &entry : m_activeJobs)
        {
            if (entry.child)
                entry.child->Term(true);
        }
    }
    {
        QMutexLocker locker(&m_runnersLock);
        while (m_runners > 0)
            m_runnersDone.wait(&m_runnersLock);
    }

    QMutexLocker locker(&m_activeJobsLock);
    for (runningjobentry &entry : m_activeJobs)
    {
        delete entry.program;
        entry.program = nullptr;
    }
    m_activeJobs.clear();
}

void JobQueue::SetClockForTesting(ClockFunc clock)
{
    s_clock = clock;
}

void JobQueue::SetSleepForTesting(SleepFunc sleeper)
{
    s_sleep = sleeper;
}

void JobQueue::SetFirstWaitForTesting(int ms)
{
    s_firstWaitMs = ms;
}

void JobQueue::SetThreadStartForTesting(ThreadStartFunc start)
{
    s_threadStart = start;
}

// ---------------------------------------------------------------- queueing

bool JobQueue::QueueJob(int jobType, uint chanid, const QDateTime &recstartts,
                        const QString &args, const QString &comment,
                        QString host, int flags, int status,
                        QDateTime schedruntime)
{
    if (!schedruntime.isValid())
        schedruntime = Now();

    int storedChanid = -1;
    if (chanid)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT status, id, cmds FROM jobqueue "
                      "WHERE chanid = :CHANID AND starttime = :STARTTIME "
                      "AND type = :JOBTYPE;");
        query.bindValue(":CHANID", chanid);
        query.bindValue(":STARTTIME", recstartts);
        query.bindValue(":JOBTYPE", jobType);
        if (!query.exec())
        {
            ZorvDB::DBError("Error in JobQueue::QueueJob()", query);
            return false;
        }

        int oldStatus = kJobStatusUnknown;
        int oldID = -1;
        int oldCmds = kJobCmdRun;
        if (query.next())
        {
            oldStatus = query.value(0).toInt();
            oldID = query.value(1).toInt();
            oldCmds = query.value(2).toInt();
        }

        switch (oldStatus)
        {
            case kJobStatusUnknown:
                break;
            // A job under way is never replaced.
            case kJobStatusStarting:
            case kJobStatusRunning:
            case kJobStatusStopping:
            case kJobStatusPaused:
            case kJobStatusErroring:
            case kJobStatusAborting:
                return false;
            default:
                DeleteJob(oldID);
                break;
        }

        // A waiting job told to stop is gone now and gets no successor.
        if (!(oldStatus & kJobStatusDone) && (oldCmds & kJobCmdStop))
            return false;

        storedChanid = int(chanid);
    }

    if (host.isNull())
        host = "";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO jobqueue (chanid, starttime, inserttime, type, "
                  "status, statustime, schedruntime, hostname, args, comment, "
                  "flags) "
                  "VALUES (:CHANID, :STARTTIME, now(), :JOBTYPE, :STATUS, "
                  "now(), :SCHEDRUNTIME, :HOST, :ARGS, :COMMENT, :FLAGS);");
    query.bindValue(":CHANID", storedChanid);
    query.bindValue(":STARTTIME", recstartts);
    query.bindValue(":JOBTYPE", jobType);
    query.bindValue(":STATUS", status);
    query.bindValue(":SCHEDRUNTIME", schedruntime);
    query.bindValue(":HOST", host);
    query.bindValue(":ARGS", args.isNull() ? QString("") : args);
    query.bindValue(":COMMENT", comment.isNull() ? QString("") : comment);
    query.bindValue(":FLAGS", flags);
    if (!query.exec())
    {
        ZorvDB::DBError("Error in JobQueue::StartJob()", query);
        return false;
    }
    return true;
}

bool JobQueue::QueueJobs(int jobTypes, uint chanid,
                         const QDateTime &recstartts, const QString &args,
                         const QString &comment, const QString &host)
{
    auto queue = [&](int type, const QDateTime &schedruntime) {
        if (JobIsInMask(type, jobTypes))
            QueueJob(type, chanid, recstartts, args, comment, host, 0,
                     kJobStatusQueued, schedruntime);
    };

    if (gCoreContext->GetNumSetting("AutoTranscodeBeforeAutoCommflag", 0))
    {
        queue(kJobMetadata, QDateTime());
        queue(kJobTranscode, QDateTime());
        queue(kJobCommFlag, QDateTime());
    }
    else
    {
        queue(kJobMetadata, QDateTime());
        queue(kJobCommFlag, QDateTime());

        // Transcoding is heavy: it may be put off to a night days later.
        QDateTime schedruntime = Now();
        int defer = gCoreContext->GetNumSetting("DeferAutoTranscodeDays", 0);
        if (defer)
        {
            schedruntime = QDateTime(schedruntime.toUTC().date().addDays(defer),
                                     QTime(0, 0, 0, 0), Qt::UTC);
        }
        queue(kJobTranscode, schedruntime);
    }

    for (int type : {kJobUserJob1, kJobUserJob2, kJobUserJob3, kJobUserJob4})
        queue(type, QDateTime());

    return true;
}

bool JobQueue::QueueRecordingJobs(const RecordingInfo &recinfo, int jobTypes)
{
    if (jobTypes == kJobNone)
        jobTypes = recinfo.GetAutoRunJobs();

    if (recinfo.IsCommercialFree())
        RemoveJobsFromMask(kJobCommFlag, jobTypes);

    if (jobTypes == kJobNone)
        return false;

    QString host = "";
    if (gCoreContext->GetNumSetting("JobsRunOnRecordHost", 0))
        host = recinfo.GetHostname();

    return QueueJobs(jobTypes, recinfo.GetChanID(),
                     recinfo.GetRecordingStartTime(), "", "", host);
}

int JobQueue::GetJobsInQueue(QMap<int, jobqueueentry> &jobs, int findJobs)
{
    const QDateTime recentLimit = Now().addSecs(-4 * 60 * 60);
    const bool commflagWhileRecording =
        gCoreContext->GetNumSetting("AutoCommflagWhileRecording", 0) != 0;

    jobs.clear();
    int count = 0;

    MSqlQuery query(MSqlQuery::InitCon());
    query.setForwardOnly(true);
    query.prepare("SELECT j.id, j.chanid, j.starttime, j.inserttime, j.type, "
                  "j.cmds, j.flags, j.status, j.statustime, j.hostname, "
                  "j.args, j.comment, r.endtime, j.schedruntime "
                  "FROM jobqueue j "
                  "LEFT JOIN recorded r "
                  "  ON j.chanid = r.chanid AND j.starttime = r.starttime "
                  "ORDER BY j.schedruntime, j.id;");
    if (!query.exec())
    {
        ZorvDB::DBError("Error in JobQueue::GetJobs(), Unable to query list "
                        "of Jobs in Queue.", query);
        return 0;
    }

    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
        QString("GetJobsInQueue: findJobs search bitmask %1, "
                "found %2 total jobs")
            .arg(findJobs).arg(query.size()));

    while (query.next())
    {
        jobqueueentry job;
        job.id = query.value(0).toInt();
        job.starttime = ZorvDate::as_utc(query.value(2).toDateTime());
        job.schedruntime = ZorvDate::as_utc(query.value(13).toDateTime());
        job.type = query.value(4).toInt();
        job.status = query.value(7).toInt();
        job.statustime = ZorvDate::as_utc(query.value(8).toDateTime());
        job.starttimestr = job.starttime.toString("yyyyMMddhhmmss");

        int rowChanid = query.value(1).toInt();
        job.chanid = (rowChanid == -1) ? 0 : uint(rowChanid);
        const QString label = JobLabel(job.id, rowChanid, job.starttimestr);

        // A recording still being made is left to its live jobs.
        QDateTime endtime;
        const QVariant recordedEnd = query.value(12);
        if (!recordedEnd.isNull())
            endtime = ZorvDate::as_utc(recordedEnd.toDateTime());
        if (endtime.isValid() && endtime > Now() &&
            !(commflagWhileRecording &&
              (job.type == kJobCommFlag || job.type == kJobMetadata)))
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                QString("GetJobsInQueue: Ignoring '%1' Job for %2 in %3 "
                        "state.  Endtime in future.")
                    .arg(JobText(job.type), label, StatusText(job.status)));
            continue;
        }

        bool wanted =
            (findJobs & kJobListAll) ||
            ((findJobs & kJobListDone) && (job.status & kJobStatusDone)) ||
            ((findJobs & kJobListNotDone) && !(job.status & kJobStatusDone)) ||
            ((findJobs & kJobListError) && job.status == kJobStatusErrored) ||
            ((findJobs & kJobListRecent) && job.statustime > recentLimit);
        if (!wanted)
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                QString("GetJobsInQueue: Ignore '%1' Job for %2 in %3 state.")
                    .arg(JobText(job.type), label, StatusText(job.status)));
            continue;
        }

        LOG(VB_JOBQUEUE, LOG_INFO, LOC +
            QString("GetJobsInQueue: Found '%1' Job for %2 in %3 state.")
                .arg(JobText(job.type), label, StatusText(job.status)));

        job.inserttime = ZorvDate::as_utc(query.value(3).toDateTime());
        job.cmds = query.value(5).toInt();
        job.flags = query.value(6).toInt();
        job.hostname = query.value(9).toString();
        job.args = query.value(10).toString();
        job.comment = query.value(11).toString();

        if ((job.type & kJobUserJobMask) && !UserJobTypeToIndex(job.type))
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                QString("GetJobsInQueue: Unknown Job Type: %1").arg(job.type));
            job.type = kJobNone;
        }

        if (job.type != kJobNone)
            jobs[count++] = job;
    }

    return count;
}

bool JobQueue::ChangeJobHost(int jobID, const QString &newHostname)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (!newHostname.isEmpty())
    {
        // Only a job no host owns can be taken: of several hosts that
        // claim it at once, one changes the row.
        query.prepare("UPDATE jobqueue SET hostname = :NEWHOSTNAME "
                      "WHERE hostname = :EMPTY AND id = :ID;");
        query.bindValue(":NEWHOSTNAME", newHostname);
        query.bindValue(":EMPTY", "");
        query.bindValue(":ID", jobID);
    }
    else
    {
        query.prepare("UPDATE jobqueue SET hostname = :EMPTY WHERE id = :ID;");
        query.bindValue(":EMPTY", "");
        query.bindValue(":ID", jobID);
    }

    if (!query.exec())
    {
        ZorvDB::DBError(QString("Error in JobQueue::ChangeJobHost(), Unable "
                                "to set hostname to '%1' for job %2.")
                            .arg(newHostname).arg(jobID),
                        query);
        return false;
    }
    return query.numRowsAffected() > 0;
}

bool JobQueue::DeleteAllJobs(uint chanid, const QDateTime &recstartts)
{
    const QString recording =
        QString("chanid %1 @ %2")
            .arg(chanid).arg(recstartts.toString(Qt::ISODate));

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE jobqueue SET status = :CANCELLED "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME "
                  "AND status = :QUEUED;");
    query.bindValue(":CANCELLED", kJobStatusCancelled);
    query.bindValue(":CHANID", chanid);
    query.bindValue(":STARTTIME", recstartts);
    query.bindValue(":QUEUED", kJobStatusQueued);
    if (!query.exec())
        ZorvDB::DBError("Cancel Pending Jobs", query);

    query.prepare("UPDATE jobqueue SET cmds = :CMD "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME "
                  "AND status <> :CANCELLED;");
    query.bindValue(":CMD", kJobCmdStop);
    query.bindValue(":CHANID", chanid);
    query.bindValue(":STARTTIME", recstartts);
    query.bindValue(":CANCELLED", kJobStatusCancelled);
    if (!query.exec())
    {
        ZorvDB::DBError("Stop Unfinished Jobs", query);
        return false;
    }

    bool jobsLeft = true;
    for (int pass = 0; pass < 90; ++pass)
    {
        Pause(1);
        query.prepare("SELECT id FROM jobqueue "
                      "WHERE chanid = :CHANID and starttime = :STARTTIME "
                      "AND status NOT IN "
                      "(:FINISHED,:ABORTED,:ERRORED,:CANCELLED);");
        query.bindValue(":CHANID", chanid);
        query.bindValue(":STARTTIME", recstartts);
        query.bindValue(":FINISHED", kJobStatusFinished);
        query.bindValue(":ABORTED", kJobStatusAborted);
        query.bindValue(":ERRORED", kJobStatusErrored);
        query.bindValue(":CANCELLED", kJobStatusCancelled);
        if (!query.exec())
        {
            ZorvDB::DBError("Stop Unfinished Jobs", query);
            return false;
        }

        int running = 0;
        while (query.next())
            ++running;
        if (running == 0)
        {
            jobsLeft = false;
            break;
        }

        if (pass % 5 == 0)
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                QString("Waiting on %1 jobs still running for %2")
                    .arg(running).arg(recording));
        }
        Pause(1000);
    }

    if (jobsLeft)
    {
        query.prepare("SELECT id, type, status, comment FROM jobqueue "
                      "WHERE chanid = :CHANID AND starttime = :STARTTIME "
                      "AND status <> :CANCELLED ORDER BY id;");
        query.bindValue(":CHANID", chanid);
        query.bindValue(":STARTTIME", recstartts);
        query.bindValue(":CANCELLED", kJobStatusCancelled);
        if (!query.exec())
        {
            ZorvDB::DBError("Error in JobQueue::DeleteAllJobs(), Unable to "
                            "query list of Jobs left in Queue.", query);
            return false;
        }

        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("In DeleteAllJobs: There are Jobs left in the JobQueue "
                    "that are still running for %1.").arg(recording));
        while (query.next())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Job ID %1: '%2' with status '%3' and comment '%4'")
                    .arg(query.value(0).toInt())
                    .arg(JobText(query.value(1).toInt()),
                         StatusText(query.value(2).toInt()),
                         query.value(3).toString()));
        }
        return false;
    }

    query.prepare("DELETE FROM jobqueue "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME;");
    query.bindValue(":CHANID", chanid);
    query.bindValue(":STARTTIME", recstartts);
    if (!query.exec())
        ZorvDB::DBError("Delete All Jobs", query);
    return true;
}

// ------------------------------------------- one job by type and recording

int JobQueue::GetJobID(int jobType, uint chanid, const QDateTime &recstartts)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT id FROM jobqueue WHERE chanid = :CHANID "
                  "AND starttime = :STARTTIME AND type = :JOBTYPE;");
    query.bindValue(":CHANID", chanid);
    query.bindValue(":STARTTIME", recstartts);
    query.bindValue(":JOBTYPE", jobType);
    if (!query.exec())
    {
        ZorvDB::DBError("Error in JobQueue::GetJobID()", query);
        return -1;
    }
    return query.next() ? query.value(0).toInt() : -1;
}

int JobQueue::GetJobStatus(int jobType, uint chanid,
                           const QDateTime &recstartts)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT status FROM jobqueue WHERE type = :TYPE "
                  "AND chanid = :CHANID AND starttime = :STARTTIME;");
    query.bindValue(":TYPE", jobType);
    query.bindValue(":CHANID", chanid);
    query.bindValue(":STARTTIME", recstartts);
    if (!query.exec())
    {
        ZorvDB::DBError("Error in JobQueue::GetJobStatus()", query);
        return kJobStatusUnknown;
    }
    return query.next() ? query.value(0).toInt() : int(kJobStatusUnknown);
}

bool JobQueue::IsJobQueuedOrRunning(int jobType, uint chanid,
                                    const QDateTime &recstartts)
{
    int status = GetJobStatus(jobType, chanid, recstartts);
    return status != kJobStatusUnknown && !(status & kJobStatusDone);
}

bool JobQueue::IsJobQueued(int jobType, uint chanid,
                           const QDateTime &recstartts)
{
    return (GetJobStatus(jobType, chanid, recstartts) & kJobStatusQueued) != 0;
}

bool JobQueue::ChangeJobCmds(int jobType, uint chanid,
                             const QDateTime &recstartts, int newCmds)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE jobqueue SET cmds = :CMDS WHERE type = :TYPE "
                  "AND chanid = :CHANID AND starttime = :STARTTIME;");
    query.bindValue(":CMDS", newCmds);
    query.bindValue(":TYPE", jobType);
    query.bindValue(":CHANID", chanid);
    query.bindValue(":STARTTIME", recstartts);
    if (!query.exec())
    {
        ZorvDB::DBError("Error in JobQueue::ChangeJobCmds()", query);
        return false;
    }
    return true;
}

// ------------------------------------------------------------ one job by id

bool JobQueue::GetJobInfoFromID(int jobID, int &jobType, uint &chanid,
                                QDateTime &recstartts)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT type, chanid, starttime FROM jobqueue "
                  "WHERE id = :ID;");
    query.bindValue(":ID", jobID);
    if (!query.exec())
    {
        ZorvDB::DBError("Error in JobQueue::GetJobInfoFromID()", query);
        return false;
    }
    if (!query.next())
        return false;
    jobType = query.value(0).toInt();
    chanid = query.value(1).toUInt();
    recstartts = ZorvDate::as_utc(query.value(2).toDateTime());
    return true;
}

bool JobQueue::GetJobInfoFromID(int jobID, int &jobType, uint &chanid,
                                QString &recstartts)
{
    QDateTime start;
    if (!GetJobInfoFromID(jobID, jobType, chanid, start))
        return false;
    recstartts = ZorvDate::toString(start, ZorvDate::kFormatFileName |
                                               ZorvDate::kFormatForceUTC);
    return true;
}

int JobQueue::GetJobCmd(int jobID)
{
    return QueryJobColumn("SELECT cmds FROM jobqueue WHERE id = :ID;", jobID,
                          "Error in JobQueue::GetJobCmd()").toInt();
}

QString JobQueue::GetJobArgs(int jobID)
{
    return QueryJobColumn("SELECT args FROM jobqueue WHERE id = :ID;", jobID,
                          "Error in JobQueue::GetJobArgs()").toString();
}

int JobQueue::GetJobFlags(int jobID)
{
    return QueryJobColumn("SELECT flags FROM jobqueue WHERE id = :ID;", jobID,
                          "Error in JobQueue::GetJobFlags()").toInt();
}

int JobQueue::GetJobStatus(int jobID)
{
    return QueryJobColumn("SELECT status FROM jobqueue WHERE id = :ID;",
                          jobID, "Error in JobQueue::GetJobStatus()").toInt();
}

bool JobQueue::DeleteJob(int jobID)
{
    return UpdateJob("DELETE FROM jobqueue WHERE id = :ID;", jobID, nullptr,
                     QVariant(), "Error in JobQueue::DeleteJob()");
}

bool JobQueue::ChangeJobCmds(int jobID, int newCmds)
{
    return UpdateJob("UPDATE jobqueue SET cmds = :CMDS WHERE id = :ID;",
                     jobID, ":CMDS", newCmds,
                     "Error in JobQueue::ChangeJobCmds()");
}

bool JobQueue::ChangeJobFlags(int jobID, int newFlags)
{
    return UpdateJob("UPDATE jobqueue SET flags = :FLAGS WHERE id = :ID;",
                     jobID, ":FLAGS", newFlags,
                     "Error in JobQueue::ChangeJobFlags()");
}

bool JobQueue::ChangeJobStatus(int jobID, int newStatus,
                               const QString &comment)
{
    if (jobID < 0)
        return false;

    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
        QString("ChangeJobStatus(%1, %2, '%3')")
            .arg(jobID).arg(StatusText(newStatus), comment));

    // The condition on the old status makes a repeated change a no-op, so
    // a late writer cannot replace the comment of the status it repeats.
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE jobqueue SET status = :STATUS, comment = :COMMENT "
                  "WHERE id = :ID AND status <> :NEWSTATUS;");
    query.bindValue(":STATUS", newStatus);
    query.bindValue(":COMMENT", comment.isNull() ? QString("") : comment);
    query.bindValue(":ID", jobID);
    query.bindValue(":NEWSTATUS", newStatus);
    if (!query.exec())
    {
        ZorvDB::DBError("Error in JobQueue::ChangeJobStatus()", query);
        return false;
    }
    return true;
}

bool JobQueue::ChangeJobComment(int jobID, const QString &comment)
{
    if (jobID < 0)
        return false;

    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
        QString("ChangeJobComment(%1, '%2')").arg(jobID).arg(comment));

    return UpdateJob("UPDATE jobqueue SET comment = :COMMENT WHERE id = :ID;",
                     jobID, ":COMMENT",
                     comment.isNull() ? QString("") : comment,
                     "Error in JobQueue::ChangeJobComment()");
}

bool JobQueue::ChangeJobArgs(int jobID, const QString &args)
{
    return UpdateJob("UPDATE jobqueue SET args = :ARGS WHERE id = :ID;",
                     jobID, ":ARGS", args.isNull() ? QString("") : args,
                     "Error in JobQueue::ChangeJobArgs()");
}

bool JobQueue::PauseJob(int jobID)
{
    return SendJobCommand("GLOBAL_JOB PAUSE ID %1", jobID, kJobCmdPause);
}

bool JobQueue::ResumeJob(int jobID)
{
    return SendJobCommand("GLOBAL_JOB RESUME ID %1", jobID, kJobCmdResume);
}

bool JobQueue::RestartJob(int jobID)
{
    return SendJobCommand("GLOBAL_JOB RESTART ID %1", jobID, kJobCmdRestart);
}

bool JobQueue::StopJob(int jobID)
{
    return SendJobCommand("GLOBAL_JOB STOP ID %1", jobID, kJobCmdStop);
}

// --------------------------------------------------------- texts and masks

QString JobQueue::JobText(int jobType)
{
    switch (jobType)
    {
        case kJobTranscode: return tr("Transcode");
        case kJobCommFlag:  return tr("Flag Commercials");
        case kJobMetadata:  return tr("Look up Metadata");
        default:            break;
    }

    if (jobType & kJobUserJobMask)
    {
        // The administrator's own description; the key shows when unset.
        QString key = QString("UserJobDesc%1").arg(UserJobTypeToIndex(jobType));
        return gCoreContext->GetSetting(key, key);
    }

    return tr("Unknown Job");
}

QString JobQueue::StatusText(int status)
{
    switch (status)
    {
        case kJobStatusUnknown:   return tr("Unknown");
        case kJobStatusQueued:    return tr("Queued");
        case kJobStatusPending:   return tr("Pending");
        case kJobStatusStarting:  return tr("Starting");
        case kJobStatusRunning:   return tr("Running");
        case kJobStatusStopping:  return tr("Stopping");
        case kJobStatusPaused:    return tr("Paused");
        case kJobStatusRetrying:  return tr("Retrying");
        case kJobStatusErroring:  return tr("Erroring");
        case kJobStatusAborting:  return tr("Aborting");
        case kJobStatusDone:      return tr("Done (Invalid status!)");
        case kJobStatusFinished:  return tr("Finished");
        case kJobStatusAborted:   return tr("Aborted");
        case kJobStatusErrored:   return tr("Errored");
        case kJobStatusCancelled: return tr("Cancelled");
        default:                  break;
    }
    return tr("Undefined");
}

int JobQueue::UserJobTypeToIndex(int jobType)
{
    int bits = (jobType & kJobUserJobMask) >> 8;
    if (!bits)
        return 0;
    // The lowest bit decides; bits above the fourth user job name none.
    int index = 1;
    while (!(bits & 1))
    {
        bits >>= 1;
        ++index;
    }
    return index <= 4 ? index : 0;
}

QString JobQueue::PrettyPrint(qint64 bytes)
{
    struct Unit
    {
        const char *suffix;
        float       limit;
        int         decimals;
    };
    static const Unit kUnits[] = {
        {"bytes", 9999, 0}, {"kB", 999, 0}, {"MB", 999, 1}, {"GB", 999, 1},
        {"TB", 999, 1},     {"PB", 999, 1}, {"EB", 999, 1}, {"ZB", 999, 1},
        {"YB", 0, 0},
    };

    auto value = static_cast<float>(bytes);
    size_t row = 0;
    while (kUnits[row].limit != 0 && value > kUnits[row].limit)
    {
        value /= 1024;
        ++row;
    }
    return QString("%1 %2")
        .arg(QString::number(double(value), 'f', kUnits[row].decimals),
             kUnits[row].suffix);
}

// ------------------------------------------------- the jobs this host runs

QString JobQueue::GetJobCommand(int id, int jobType, ProgramInfo *tmpInfo,
                                ZorvCommandTemplate *bound)
{
    QString command;
    QString builtin;

    if (jobType == kJobTranscode)
    {
        command = gCoreContext->GetSetting("JobQueueTranscodeCommand");
        builtin = "zorvtranscode";
    }
    else if (jobType == kJobCommFlag)
    {
        command = gCoreContext->GetSetting("JobQueueCommFlagCommand");
        builtin = "zorvcommflag";
    }
    else if (jobType & kJobUserJobMask)
    {
        command = gCoreContext->GetSetting(
            QString("UserJob%1").arg(UserJobTypeToIndex(jobType)), "");
    }

    if (!builtin.isEmpty())
    {
        if (command.trimmed().isEmpty())
            command = builtin;
        // The runner builds the built-in program's own command line.
        if (command == builtin)
        {
            if (bound)
                *bound = ZorvCommandTemplate(command);
            return command;
        }
    }

    ZorvCommandTemplate tmpl(command);
    if (!command.isEmpty())
    {
        tmpl.Bind("JOBID", QString::number(id));
        if (tmpInfo)
        {
            tmpInfo->BindMatches(tmpl);
            tmpl.Bind("VERBOSELEVEL", QString::number(verboseMask));
            tmpl.BindList("VERBOSEMODE", logPropagateArgList);
            uint transcoder = tmpInfo->QueryTranscoderID();
            tmpl.Bind("TRANSPROFILE", transcoder ? QString::number(transcoder)
                                                 : QString("autodetect"));
        }
    }

    if (bound)
        *bound = tmpl;
    return tmpl.GetScript();
}

QString JobQueue::GetJobDescription(int jobType)
{
    if (jobType == kJobTranscode)
        return "Transcode";
    if (jobType == kJobCommFlag)
        return "Commercial Detection";
    if (jobType & kJobUserJobMask)
    {
        return gCoreContext->GetSetting(
            QString("UserJobDesc%1").arg(UserJobTypeToIndex(jobType)),
            "Unknown Job");
    }
    return "Unknown Job";
}

int JobQueue::GetRunningJobID(uint chanid, const QDateTime &recstartts)
{
    QMutexLocker locker(&m_activeJobsLock);
    for (const runningjobentry &entry : qAsConst(m_activeJobs))
    {
        if (entry.program && entry.program->GetChanID() == chanid &&
            entry.program->GetRecordingStartTime() == recstartts)
            return entry.id;
    }
    return 0;
}

void JobQueue::StartChildJob(void *(*entry)(void *), int jobID)
{
    auto *args = new jobthreadargs;
    args->queue = this;
    args->id = jobID;
    auto *runner = new RunnerStart {entry, args, this};

    {
        QMutexLocker locker(&m_runnersLock);
        ++m_runners;
    }
    int err = StartDetached(RunnerTrampoline, runner);
    if (err != 0)
    {
        // The entry never ran, so nobody else frees the blocks or ends the
        // job.
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Unable to start a runner thread for job %1: %2")
                .arg(jobID).arg(std::strerror(err)));
        delete args;
        delete runner;
        ChangeJobStatus(jobID, kJobStatusErrored,
                        tr("Unable to start runner thread"));
        RemoveRunningJob(jobID);
        RunnerDone();
    }
}

void *JobQueue::RunnerTrampoline(void *param)
{
    auto *runner = static_cast<RunnerStart *>(param);
    runner->entry(runner->args);
    // The entry has freed its block; only the count is left to touch.
    JobQueue *queue = runner->queue;
    delete runner;
    queue->RunnerDone();
    return nullptr;
}

void JobQueue::RunnerDone(void)
{
    QMutexLocker locker(&m_runnersLock);
    if (--m_runners == 0)
        m_runnersDone.wakeAll();
}

void JobQueue::RemoveRunningJob(int id)
{
    QMutexLocker locker(&m_activeJobsLock);
    auto it = m_activeJobs.find(id);
    if (it == m_activeJobs.end())
        return;
    if (it->program)
    {
        it->program->MarkAsInUse(false, kJobQueueInUseID);
        delete it->program;
        it->program = nullptr;
    }
    m_activeJobs.erase(it);
}

// ------------------------------------------------------------ the scheduler

namespace
{
QString Label(const jobqueueentry &job)
{
    if (job.chanid == 0)
        return QString("jobID #%1").arg(job.id);
    return QString("chanid %1 @ %2").arg(job.chanid).arg(job.starttimestr);
}

// "Text 'type' job for label": the common head of the pass's messages.
QString About(const char *head, const jobqueueentry &job)
{
    return QString("%1 '%2' job for %3")
        .arg(head, JobQueue::JobText(job.type), Label(job));
}

bool IsActive(int status)
{
    return status == kJobStatusStarting || status == kJobStatusRunning ||
           status == kJobStatusPaused;
}
} // namespace

void JobQueue::run(void)
{
    {
        QMutexLocker locker(&m_queueWakeLock);
        m_queueWake.wakeAll();
    }

    RecoverQueue();

    {
        QMutexLocker locker(&m_queueWakeLock);
        if (m_queueActive)
            m_queueWake.wait(&m_queueWakeLock,
                             s_firstWaitMs >= 0 ? ulong(s_firstWaitMs)
                                                : 10000UL);
    }

    ProcessQueue();
}

void JobQueue::customEvent(QEvent *e)
{
    if (e->type() != ZorvEvent::ZorvEventMessage)
        return;
    auto *me = dynamic_cast<ZorvEvent *>(e);
    if (!me || !me->Message().startsWith("LOCAL_JOB"))
        return;

    const QString message = me->Message().simplified();
    const QStringList tokens = message.split(' ', Qt::SkipEmptyParts);
    // A short message names no job; reading past its end would.
    const bool byID = tokens.size() > 2 && tokens[2] == "ID";
    if (tokens.size() < (byID ? 4 : 5))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Ignoring incomplete message: %1").arg(message));
        return;
    }
    const QString action = tokens[1];

    int jobID = -1;
    if (byID)
    {
        jobID = tokens[3].toInt();
    }
    else
    {
        jobID = GetJobID(tokens[2].toInt(), tokens[3].toUInt(),
                         ZorvDate::fromString(tokens[4]));
    }

    QMutexLocker locker(&m_activeJobsLock);
    auto it = m_activeJobs.find(jobID);
    if (it == m_activeJobs.end())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Unable to determine jobID for message: %1.  "
                    "Program will not be flagged.").arg(message));
        return;
    }

    LOG(VB_JOBQUEUE, LOG_INFO,
        LOC + QString("Received message '%1'").arg(message));

    if (action == "STOP")
        it->control = kJobCmdStop;
    else if (action == "PAUSE")
        it->control = kJobCmdPause;
    else if (action == "RESUME")
        it->control = kJobCmdRun;
    else if (action == "RESTART")
        it->control = kJobCmdRestart;
}

void JobQueue::ProcessQueue(void)
{
    LOG(VB_JOBQUEUE, LOG_INFO, LOC + "ProcessQueue() started");

    bool inWindow = true;
    bool atMax = false;

    QMutexLocker wakeLocker(&m_queueWakeLock);
    while (m_queueActive)
    {
        wakeLocker.unlock();

        // Below one second the loop would spin on the table.
        const int sleepTime = std::max(
            1, gCoreContext->GetNumSetting("JobQueueCheckFrequency", 30));
        const bool startedJobAlready = ProcessQueuePass(inWindow, atMax);

        wakeLocker.relock();
        if (m_queueActive)
        {
            m_queueWake.wait(&m_queueWakeLock,
                             startedJobAlready ? 5000UL
                                               : ulong(sleepTime) * 1000UL);
        }
    }
}

bool JobQueue::ProcessQueuePass(bool &inWindow, bool &atMax)
{
    bool startedJobAlready = false;
    QMap<int, int> jobStatus;
    const int maxJobs =
        gCoreContext->GetNumSetting("JobQueueMaxSimultaneousJobs", 3);
    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
        QString("Currently set to run up to %1 job(s) max.").arg(maxJobs));

    {
        QMutexLocker locker(&m_activeJobsLock);
        for (runningjobentry &entry : m_activeJobs)
        {
            if (entry.program)
                entry.program->UpdateInUseMark();
        }
    }

    m_runningCount = 0;
    QMap<int, jobqueueentry> jobs;
    GetJobsInQueue(jobs, kJobListNotDone);

    if (!jobs.empty())
    {
        inWindow = InJobRunWindow(0);
        for (const jobqueueentry &job : qAsConst(jobs))
        {
            if (job.hostname == m_localHost && IsActive(job.status))
                m_runningCount++;
        }

        QString message = QString("Currently Running %1 jobs.")
                              .arg(m_runningCount);
        if (!inWindow)
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC + message +
                "  Jobs in Queue, but we are outside of the Job Queue "
                "time window, no new jobs can be started.");
        }
        else if (m_runningCount < maxJobs)
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC + message);
            atMax = false;
        }
        else
        {
            if (!atMax)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + message +
                    " (At Maximum, no new jobs can be started until a "
                    "running job completes)");
            }
            atMax = true;
        }

        for (auto it = jobs.cbegin();
             it != jobs.cend() && m_runningCount < maxJobs; ++it)
        {
            const jobqueueentry &job = *it;

            if (inWindow && !job.hostname.isEmpty() &&
                job.hostname != m_localHost)
            {
                jobStatus[job.id] = job.status;
                LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                    About("Skipping", job) +
                    QString(", should run on '%1' instead")
                        .arg(job.hostname));
                continue;
            }

            if (inWindow)
            {
                int otherJob = GetRunningJobID(job.chanid, job.starttime);
                if (otherJob && jobStatus.contains(otherJob) &&
                    !(jobStatus[otherJob] & kJobStatusDone))
                {
                    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                        About("Skipping", job) +
                        QString(", Job ID %1 is already running for "
                                "this recording with a status of '%2'")
                            .arg(otherJob)
                            .arg(StatusText(jobStatus[otherJob])));
                    continue;
                }
            }

            jobStatus[job.id] = job.status;

            if (inWindow && !AllowedToRun(job))
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Skipping", job) +
                    ", not allowed to run on this backend.");
                continue;
            }

            if (job.schedruntime > Now())
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Skipping", job) +
                    QString(", this job is not scheduled to run until "
                            "%1.")
                        .arg(job.schedruntime.toString(Qt::ISODate)));
                continue;
            }

            const bool queued = job.status == kJobStatusQueued;
            if ((job.cmds & kJobCmdStop) && !queued)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Stopping", job));
                QMutexLocker locker(&m_activeJobsLock);
                auto entry = m_activeJobs.find(job.id);
                if (entry != m_activeJobs.end())
                    entry->control = kJobCmdStop;
            }
            else if ((job.cmds & kJobCmdStop) && queued)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                    About("Cancelling", job));
                if (job.hostname == m_localHost ||
                    ChangeJobHost(job.id, m_localHost))
                {
                    ChangeJobStatus(job.id, kJobStatusCancelled, "");
                    ChangeJobCmds(job.id, kJobCmdRun);
                }
                else
                {
                    LOG(VB_JOBQUEUE, LOG_ERR, LOC +
                        About("Unable to claim", job));
                }
            }
            else if ((job.cmds & kJobCmdPause) && !queued)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Pausing", job));
                {
                    QMutexLocker locker(&m_activeJobsLock);
                    auto entry = m_activeJobs.find(job.id);
                    if (entry != m_activeJobs.end())
                        entry->control = kJobCmdPause;
                }
                ChangeJobCmds(job.id, kJobCmdRun);
            }
            else if ((job.cmds & kJobCmdRestart) && !queued)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Restart", job));
                {
                    QMutexLocker locker(&m_activeJobsLock);
                    auto entry = m_activeJobs.find(job.id);
                    if (entry != m_activeJobs.end())
                        entry->control = kJobCmdRun;
                }
                ChangeJobCmds(job.id, kJobCmdRun);
            }
            else if (queued)
            {
                if (startedJobAlready)
                    continue;
                if (inWindow && job.hostname.isEmpty() &&
                    !ChangeJobHost(job.id, m_localHost))
                {
                    LOG(VB_JOBQUEUE, LOG_ERR, LOC +
                        About("Unable to claim", job));
                    continue;
                }
                if (!inWindow)
                {
                    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                        About("Skipping", job) +
                        ", current time is outside of the Job Queue "
                        "processing window.");
                    continue;
                }
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Processing", job) +
                    QString(", current status is '%1'")
                        .arg(StatusText(job.status)));
                ProcessJob(job);
                startedJobAlready = true;
            }
            else if (job.hostname.isEmpty())
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Resetting", job) +
                    QString(" to %1 status, because no hostname is set.")
                        .arg(StatusText(kJobStatusQueued)));
                ChangeJobStatus(job.id, kJobStatusQueued, "");
                ChangeJobCmds(job.id, kJobCmdRun);
            }
            else if (inWindow)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC + About("Skipping", job) +
                    QString(", current job status is '%1'")
                        .arg(StatusText(job.status)));
            }
        }
    }

    if (QCoreApplication::applicationName() == "zorvjobqueue")
    {
        if (m_runningCount < 1 && gCoreContext->IsBlockingClient())
        {
            gCoreContext->AllowShutdown();
            LOG(VB_GENERAL, LOG_INFO,
                "No jobs running. Allowing shutdown.");
        }
        else if (m_runningCount >= 1 && !gCoreContext->IsBlockingClient())
        {
            gCoreContext->BlockShutdown();
            LOG(VB_GENERAL, LOG_INFO,
                QString("%1 jobs running. Blocking shutdown.")
                    .arg(m_runningCount));
        }
    }

    return startedJobAlready;
}

bool JobQueue::AllowedToRun(jobqueueentry job)
{
    if (!job.hostname.isEmpty() && job.hostname != m_localHost)
        return false;

    QString allowSetting;
    if (job.type & kJobUserJobMask)
        allowSetting = QString("JobAllowUserJob%1")
                           .arg(UserJobTypeToIndex(job.type));
    else if (job.type == kJobCommFlag)
        allowSetting = "JobAllowCommFlag";
    else if (job.type == kJobMetadata)
        allowSetting = "JobAllowMetadata";
    else if (job.type == kJobTranscode)
        allowSetting = "JobAllowTranscode";
    else
        return false;

    return gCoreContext->GetNumSetting(allowSetting, 1) != 0;
}

void JobQueue::ProcessJob(jobqueueentry job)
{
    if (!MSqlQuery::testDBConnection())
    {
        LOG(VB_JOBQUEUE, LOG_ERR, LOC +
            "ProcessJob(): Unable to open database connection");
        return;
    }

    ChangeJobStatus(job.id, kJobStatusPending, "");

    ProgramInfo *pginfo = nullptr;
    if (job.chanid)
    {
        pginfo = new ProgramInfo(job.chanid, job.starttime);
        if (!pginfo->GetChanID())
        {
            LOG(VB_JOBQUEUE, LOG_ERR, LOC +
                QString("Unable to retrieve program info for chanid %1 @ %2")
                    .arg(job.chanid)
                    .arg(job.starttime.toString(Qt::ISODate)));
            ChangeJobStatus(job.id, kJobStatusErrored,
                            tr("Unable to retrieve program info from "
                               "database"));
            delete pginfo;
            return;
        }
        pginfo->SetPathname(pginfo->GetPlaybackURL());
    }

    QMutexLocker locker(&m_activeJobsLock);

    ChangeJobStatus(job.id, kJobStatusStarting, "");
    runningjobentry entry;
    entry.id = job.id;
    entry.type = job.type;
    entry.control = kJobCmdRun;
    entry.description = GetJobDescription(job.type);
    entry.command = GetJobCommand(job.id, job.type, pginfo,
                                  &entry.boundCommand);
    entry.program = pginfo;
    auto old = m_activeJobs.find(job.id);
    if (old != m_activeJobs.end())
        delete old->program;
    m_activeJobs[job.id] = entry;

    if (pginfo)
        pginfo->MarkAsInUse(true, kJobQueueInUseID);

    if (pginfo && pginfo->GetRecordingGroup() == "Deleted")
    {
        ChangeJobStatus(job.id, kJobStatusCancelled,
                        tr("Program has been deleted"));
        RemoveRunningJob(job.id);
    }
    else if (job.type == kJobTranscode || entry.command == "zorvtranscode")
    {
        StartChildJob(TranscodeThread, job.id);
    }
    else if (job.type == kJobCommFlag || entry.command == "zorvcommflag")
    {
        StartChildJob(FlagCommercialsThread, job.id);
    }
    else if (job.type == kJobMetadata ||
             entry.command == "zorvmetadatalookup")
    {
        StartChildJob(MetadataLookupThread, job.id);
    }
    else if (job.type & kJobUserJobMask)
    {
        StartChildJob(UserJobThread, job.id);
    }
    else
    {
        ChangeJobStatus(job.id, kJobStatusErrored,
                        tr("UNKNOWN JobType, unable to process!"));
        RemoveRunningJob(job.id);
    }
}

bool JobQueue::IsJobRunning(int jobType, uint chanid,
                            const QDateTime &recstartts)
{
    int status = GetJobStatus(jobType, chanid, recstartts);
    return status != kJobStatusUnknown && status != kJobStatusQueued &&
           !(status & kJobStatusDone);
}

bool JobQueue::IsJobRunning(int jobType, const ProgramInfo &pginfo)
{
    return IsJobRunning(jobType, pginfo.GetChanID(),
                        pginfo.GetRecordingStartTime());
}

bool JobQueue::InJobRunWindow(int orStartsWithinMins)
{
    orStartsWithinMins = std::max(0, orStartsWithinMins);

    QString queueStartTimeStr =
        gCoreContext->GetSetting("JobQueueWindowStart", "00:00");
    QString queueEndTimeStr =
        gCoreContext->GetSetting("JobQueueWindowEnd", "23:59");

    QTime queueStartTime = QTime::fromString(queueStartTimeStr, "hh:mm");
    if (!queueStartTime.isValid())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Invalid JobQueueWindowStart time '%1', using 00:00")
                .arg(queueStartTimeStr));
        queueStartTime = QTime(0, 0);
    }
    QTime queueEndTime = QTime::fromString(queueEndTimeStr, "hh:mm");
    if (!queueEndTime.isValid())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Invalid JobQueueWindowEnd time '%1', using 23:59")
                .arg(queueEndTimeStr));
        queueEndTime = QTime(23, 59);
    }

    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
        QString("Currently set to run new jobs from %1 to %2")
            .arg(queueStartTimeStr, queueEndTimeStr));

    const QDateTime nowLocal = Now().toLocalTime();
    const QTime now = nowLocal.time();

    if (queueStartTime <= now && now < queueEndTime)
        return true;
    if (queueStartTime > queueEndTime &&
        (now < queueEndTime || queueStartTime <= now))
        return true;

    if (orStartsWithinMins > 0)
    {
        const qint64 limit = qint64(orStartsWithinMins) * 60;
        if (now <= queueStartTime)
        {
            if (now.secsTo(queueStartTime) <= limit)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                    QString("Job run window will start within %1 minutes")
                        .arg(orStartsWithinMins));
                return true;
            }
        }
        else
        {
            QDateTime start(nowLocal.date().addDays(1), queueStartTime,
                            Qt::LocalTime);
            if (nowLocal.secsTo(start) <= limit)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                    QString("Job run window will start within %1 minutes "
                            "(tomorrow)").arg(orStartsWithinMins));
                return true;
            }
        }
    }

    return false;
}

bool JobQueue::HasRunningOrPendingJobs(int startingWithinMins)
{
    const bool checkQueued =
        startingWithinMins <= 0 || InJobRunWindow(startingWithinMins);
    QDateTime maxSchedRunTime;
    if (checkQueued && startingWithinMins > 0)
    {
        maxSchedRunTime = Now().addSecs(qint64(startingWithinMins) * 60);
        LOG(VB_JOBQUEUE, LOG_INFO, LOC +
            QString("HasRunningOrPendingJobs: checking for jobs starting "
                    "before: %1")
                .arg(maxSchedRunTime.toString(Qt::ISODate)));
    }

    QMap<int, jobqueueentry> jobs;
    if (GetJobsInQueue(jobs, kJobListNotDone) == 0)
        return false;

    for (const jobqueueentry &job : qAsConst(jobs))
    {
        if (job.status == kJobStatusRunning)
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                "HasRunningOrPendingJobs: found running job");
            return true;
        }
        if (checkQueued && job.status != kJobStatusUnknown &&
            !(job.status & kJobStatusDone))
        {
            if (startingWithinMins <= 0)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                    "HasRunningOrPendingJobs: found pending job");
                return true;
            }
            if (job.schedruntime <= maxSchedRunTime)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                    QString("HasRunningOrPendingJobs: found pending job "
                            "scheduled to start at: %1")
                        .arg(job.schedruntime.toString(Qt::ISODate)));
                return true;
            }
        }
    }
    return false;
}

void JobQueue::RecoverQueue(bool justOld)
{
    LOG(VB_JOBQUEUE, LOG_INFO, LOC +
        "RecoverQueue: Checking for unfinished jobs to recover.");

    QMap<int, jobqueueentry> jobs;
    if (GetJobsInQueue(jobs, kJobListNotDone) == 0)
        return;

    const QDateTime oldDate = Now().addDays(-1);
    const QString hostname = gCoreContext->GetHostName();
    const bool keepHost =
        gCoreContext->GetNumSetting("JobsRunOnRecordHost", 0) != 0;

    for (const jobqueueentry &job : qAsConst(jobs))
    {
        const bool unfinished = job.status == kJobStatusStarting ||
                                job.status == kJobStatusRunning ||
                                job.status == kJobStatusPaused ||
                                job.status == kJobStatusStopping ||
                                (job.cmds & kJobCmdStop);
        if (!unfinished)
            continue;
        if (!((!justOld && job.hostname == hostname) ||
              job.statustime < oldDate))
            continue;

        LOG(VB_JOBQUEUE, LOG_INFO, LOC +
            QString("RecoverQueue: Recovering '%1' for %2 from '%3' state.")
                .arg(JobText(job.type), Label(job), StatusText(job.status)));
        ChangeJobStatus(job.id, kJobStatusQueued, "");
        ChangeJobCmds(job.id, kJobCmdRun);
        if (!keepHost)
            ChangeJobHost(job.id, "");
    }
}

void JobQueue::CleanupOldJobsInQueue(void)
{
    const QDateTime now = Now();
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM jobqueue "
                  "WHERE (status in (:FINISHED, :ABORTED, :CANCELLED) "
                  "AND statustime < :DONEPURGEDATE) "
                  "OR (status in (:ERRORED) "
                  "AND statustime < :ERRORSPURGEDATE)");
    query.bindValue(":FINISHED", kJobStatusFinished);
    query.bindValue(":ABORTED", kJobStatusAborted);
    query.bindValue(":CANCELLED", kJobStatusCancelled);
    query.bindValue(":ERRORED", kJobStatusErrored);
    query.bindValue(":DONEPURGEDATE", now.addDays(-2));
    query.bindValue(":ERRORSPURGEDATE", now.addDays(-4));
    if (!query.exec())
    {
        ZorvDB::DBError("JobQueue::CleanupOldJobsInQueue: Error deleting "
                        "old finished jobs.", query);
    }
}

// ---------------------------------------------------------------- runners

namespace
{
// The shell's own "cannot run" and "not found" mean the program is
// missing, as the runner's 129 does for a program run directly.
uint ShellStatus(uint status)
{
    return (status == 126 || status == 127) ? kStatusNotExecutable : status;
}

QString Details(ProgramInfo *program)
{
    return QString("%1 recorded from channel %3")
        .arg(program->toString(ProgramInfo::kVerbosityTitles, ":", "\""))
        .arg(program->toString(ProgramInfo::kVerbosityRecordingKey, ":",
                               "\""));
}

template <void (JobQueue::*Body)(int)>
void *RunnerEntry(void *param, const char *name)
{
    auto *args = static_cast<jobthreadargs *>(param);
    JobQueue *queue = args->queue;
    const int id = args->id;
    delete args;

    MThread::ThreadSetup(QString(name).arg(id));
    (queue->*Body)(id);
    MThread::ThreadCleanup();
    return nullptr;
}

qint64 LocalSize(const QString &filename)
{
    QFileInfo info(filename);
    return info.exists() ? info.size() : 0;
}
} // namespace

void *JobQueue::TranscodeThread(void *param)
{
    return RunnerEntry<&JobQueue::DoTranscodeThread>(param, "Transcode_%1");
}

void *JobQueue::FlagCommercialsThread(void *param)
{
    return RunnerEntry<&JobQueue::DoFlagCommercialsThread>(param,
                                                           "Commflag_%1");
}

void *JobQueue::MetadataLookupThread(void *param)
{
    return RunnerEntry<&JobQueue::DoMetadataLookupThread>(param,
                                                          "Metadata_%1");
}

void *JobQueue::UserJobThread(void *param)
{
    return RunnerEntry<&JobQueue::DoUserJobThread>(param, "UserJob_%1");
}

void JobQueue::LowerPriority(ZorvSystemLegacy *child, bool transcode) const
{
    int level = m_jobCpuLevel;
    if (transcode && level < 0)
        level = 1;
    if (level == 0)
    {
        child->SetNice(17);
        child->SetIOPrio(8);
    }
    else if (level == 1)
    {
        child->SetNice(transcode ? 17 : 10);
        child->SetIOPrio(7);
    }
}

bool JobQueue::RunChild(int jobID, ZorvSystemLegacy *child, bool throughShell,
                        uint &status)
{
    bool ran = false;
    {
        QMutexLocker locker(&m_activeJobsLock);
        auto it = m_activeJobs.find(jobID);
        if (!m_ending && it != m_activeJobs.end())
        {
            LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                QString("Running command: '%1'").arg(it->command));
            LOG(VB_JOBQUEUE, LOG_DEBUG, LOC +
                QString("Command line: %1")
                    .arg((QStringList(child->GetCommand()) + child->GetArgs())
                             .join(' ')));
            // A long child holds no pooled connection of this thread.
            GetZorvDB()->GetDBManager()->CloseDatabases();
            it->child = child;
            child->Run(0);
            ran = true;
        }
    }
    if (ran)
    {
        status = child->Wait(0);
        QMutexLocker locker(&m_activeJobsLock);
        auto it = m_activeJobs.find(jobID);
        if (it != m_activeJobs.end())
            it->child = nullptr;
        ran = !m_ending;
    }
    delete child;

    if (!ran)
    {
        // The queue is ending: the row stays for the next start.
        RemoveRunningJob(jobID);
        return false;
    }
    if (throughShell)
        status = ShellStatus(status);
    return true;
}

void JobQueue::DoTranscodeThread(int jobID)
{
    ProgramInfo *program = nullptr;
    QString entryCommand;
    {
        QMutexLocker locker(&m_activeJobsLock);
        program = m_activeJobs[jobID].program;
        if (!program)
        {
            LOG(VB_JOBQUEUE, LOG_ERR, LOC +
                "The JobQueue cannot currently transcode files that do not "
                "have a chanid/starttime in the recorded table.");
            ChangeJobStatus(jobID, kJobStatusErrored,
                            "ProgramInfo data not found");
            RemoveRunningJob(jobID);
            return;
        }
    }

    ChangeJobStatus(jobID, kJobStatusRunning, "");

    ZorvCommandTemplate configured;
    QString path;
    QStringList args;
    bool builtin = false;
    {
        QMutexLocker locker(&m_activeJobsLock);
        program->Reload();
        const bool useCutlist = program->HasCutlist() &&
                                (GetJobFlags(jobID) & kJobFlagUseCutlist);
        const uint transcoder = program->QueryTranscoderID();
        const runningjobentry &entry = m_activeJobs[jobID];
        if (entry.command == "zorvtranscode")
        {
            builtin = true;
            path = GetProgramPath("zorvtranscode");
            args << "-j" << QString::number(jobID) << "--profile"
                 << (transcoder ? QString::number(transcoder)
                                : QString("autodetect"));
            if (useCutlist)
                args << "--honorcutlist";
            args << logPropagateArgList;
        }
        else
        {
            configured = entry.boundCommand;
            path = entry.command.split(' ', Qt::SkipEmptyParts).value(0);
        }
    }
    const uint transcoder = program->QueryTranscoderID();

    QString profilearg;
    if (transcoder)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT name FROM recordingprofiles WHERE id = :ID;");
        query.bindValue(":ID", transcoder);
        if (query.exec() && query.next())
            profilearg = query.value(0).toString();
        else
            profilearg = QString("Autodetect(%1)").arg(transcoder);
    }
    else
    {
        profilearg = "Autodetect";
    }

    const QString title =
        program->toString(ProgramInfo::kVerbosityTitles, ":", "\"");
    int retrylimit = 3;
    bool retry = false;
    bool lastAskedRestart = false;
    do
    {
        retry = false;
        ChangeJobStatus(jobID, kJobStatusStarting, "");
        program->SaveTranscodeStatus(kTranscodingRunning);

        QString filename = program->GetPlaybackURL(false, true);
        const qint64 origfilesize = LocalSize(filename);
        qint64 filesize = 0;

        QString msg = QString("Transcode %1")
                          .arg(StatusText(GetJobStatus(jobID)));
        QString details = QString("%1: %2 (%3)")
                              .arg(title, profilearg,
                                   PrettyPrint(origfilesize));
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("%1 for %2")
                                            .arg(msg, details));

        ZorvSystemLegacy *child =
            builtin ? new ZorvSystemLegacy(path, args, kSysFlagNone)
                    : configured.CreateRunner(kSysFlagNone);
        LowerPriority(child, true);
        uint result = 0;
        if (!RunChild(jobID, child, !builtin, result))
            return;
        const int status = GetJobStatus(jobID);
        lastAskedRestart = false;

        if (result == kStatusNotExecutable || result == 145)
        {
            ChangeJobStatus(jobID, kJobStatusErrored,
                            tr("ERROR: Unable to find zorvtranscode, check "
                               "backend logs."));
            program->SaveTranscodeStatus(kTranscodingNotTranscoded);
            msg = QString("Transcode %1")
                      .arg(StatusText(GetJobStatus(jobID)));
            details = QString("%1: %2 does not exist or is not executable")
                          .arg(title, path);
            LOG(VB_GENERAL, LOG_ERR, LOC + QString("%1 for %2")
                                               .arg(msg, details));
            break;
        }
        if (result == 148)
        {
            lastAskedRestart = true;
            if (retrylimit > 0)
            {
                LOG(VB_JOBQUEUE, LOG_INFO, LOC +
                    "Transcode command restarting");
                retry = true;
                retrylimit--;
                program->SaveTranscodeStatus(kTranscodingNotTranscoded);
                continue;
            }
        }

        if (status == kJobStatusFinished)
        {
            ChangeJobStatus(jobID, kJobStatusFinished, tr("Finished."));
            filename = program->GetPlaybackURL(false, true);
            QFileInfo info(filename);
            if (info.exists())
            {
                filesize = info.size();
                ChangeJobComment(jobID, QString("%1: %2 => %3")
                                            .arg(profilearg,
                                                 PrettyPrint(origfilesize),
                                                 PrettyPrint(filesize)));
                if (filesize > 0)
                    program->SaveFilesize(uint64_t(filesize));
                details = QString("%1: %2 (%3)")
                              .arg(title, profilearg, PrettyPrint(filesize));
            }
            else
            {
                const QString err =
                    QString("could not stat '%1'").arg(filename);
                ChangeJobStatus(jobID, kJobStatusFinished, err);
                details = QString("%1: %2").arg(title, err);
            }
            program->SaveTranscodeStatus(kTranscodingComplete);
        }
        else
        {
            program->SaveTranscodeStatus(kTranscodingNotTranscoded);
            const QString comment =
                QString("exit status %1, job status was \"%2\"")
                    .arg(result).arg(StatusText(status));
            ChangeJobStatus(jobID, kJobStatusErrored, comment);
            details = QString("%1: %2 (%3)").arg(title, profilearg, comment);
        }

        msg = QString("Transcode %1").arg(StatusText(GetJobStatus(jobID)));
        LOG(VB_GENERAL, LOG_INFO, LOC + msg + ": " + details);
    } while (retry);

    // Only a run that asked again with no allowance left is an overrun; a
    // late run that finished stands.
    if (lastAskedRestart && retrylimit == 0)
    {
        LOG(VB_JOBQUEUE, LOG_ERR, LOC +
            "Retry limit exceeded for transcoder, setting job status to "
            "errored.");
        ChangeJobStatus(jobID, kJobStatusErrored, tr("Retry limit exceeded"));
    }

    RemoveRunningJob(jobID);
}

namespace
{
// What differs between the flagging and the lookup runner.
struct LookupKind
{
    const char *noProgram;
    const char *noDbLog;
    const char *noDbComment;
    const char *startLog;
    const char *notFound;
    const char *messageHead;
};

const LookupKind kFlagging {
    "The JobQueue cannot currently commflag files that do not have a "
    "chanid/starttime in the recorded table.",
    "Commercial Detection failed.  Could not open new database connection "
    "for %1. Program cannot be flagged.",
    "Could not open new database connection for commercial detector.",
    "Commercial Detection Starting for ",
    "Unable to find zorvcommflag",
    "Commercial Detection %1",
};

const LookupKind kLookup {
    "The JobQueue cannot currently perform lookups for items which do not "
    "have a chanid/starttime in the recorded table.",
    "Metadata Lookup failed.  Could not open new database connection for "
    "%1. Program cannot be looked up.",
    "Could not open new database connection for metadata lookup.",
    "Metadata Lookup Starting for ",
    "Unable to find zorvmetadatalookup",
    "Metadata Lookup %1",
};
} // namespace

void JobQueue::DoFlagCommercialsThread(int jobID)
{
    DoRecordingToolThread(jobID, true);
}

void JobQueue::DoMetadataLookupThread(int jobID)
{
    DoRecordingToolThread(jobID, false);
}

void JobQueue::DoRecordingToolThread(int jobID, bool flagging)
{
    const LookupKind &kind = flagging ? kFlagging : kLookup;
    ProgramInfo *program = nullptr;
    {
        QMutexLocker locker(&m_activeJobsLock);
        program = m_activeJobs[jobID].program;
        if (!program)
        {
            LOG(VB_JOBQUEUE, LOG_ERR, LOC + kind.noProgram);
            ChangeJobStatus(jobID, kJobStatusErrored,
                            "ProgramInfo data not found");
            RemoveRunningJob(jobID);
            return;
        }
    }

    QString details = Details(program);
    if (!MSqlQuery::testDBConnection())
    {
        LOG(VB_JOBQUEUE, LOG_ERR, LOC + QString(kind.noDbLog).arg(details));
        ChangeJobStatus(jobID, kJobStatusErrored, tr(kind.noDbComment));
        RemoveRunningJob(jobID);
        return;
    }
    LOG(VB_GENERAL, LOG_INFO, LOC + kind.startLog + details);

    // The lookup program is always the built-in one; the flagger may be a
    // configured command, which runs through the shell.
    ZorvSystemLegacy *child = nullptr;
    bool builtin = true;
    {
        QMutexLocker locker(&m_activeJobsLock);
        const runningjobentry &entry = m_activeJobs[jobID];
        QStringList args {"-j", QString::number(jobID)};
        if (!flagging)
        {
            child = new ZorvSystemLegacy(
                GetProgramPath("zorvmetadatalookup"),
                args << logPropagateArgList, kSysFlagNone);
        }
        else if (entry.command == "zorvcommflag")
        {
            args << "--noprogress" << logPropagateArgList;
            child = new ZorvSystemLegacy(GetProgramPath("zorvcommflag"), args,
                                         kSysFlagLowExitOnly);
        }
        else
        {
            builtin = false;
            child = entry.boundCommand.CreateRunner(kSysFlagLowExitOnly);
        }
    }

    uint result = 0;
    if (!RunChild(jobID, child, !builtin, result))
        return;

    QMutexLocker locker(&m_activeJobsLock);
    const int control = m_activeJobs[jobID].control;
    bool warn = true;
    QString comment;
    if (result == kStatusNotExecutable || result == 145)
    {
        comment = tr(kind.notFound);
        ChangeJobStatus(jobID, kJobStatusErrored, comment);
    }
    else if (control == kJobCmdStop)
    {
        comment = tr("Aborted by user");
        ChangeJobStatus(jobID, kJobStatusAborted, comment);
    }
    else if (result == 146)
    {
        comment = tr("Unable to open file or init decoder");
        ChangeJobStatus(jobID, kJobStatusErrored, comment);
    }
    else if (result <= 127)
    {
        comment = flagging ? QCoreApplication::translate(
                                 "JobQueue", "%n commercial break(s)", "",
                                 int(result))
                           : tr("Metadata Lookup Complete.");
        ChangeJobStatus(jobID, kJobStatusFinished, comment);
        warn = false;
        program->SendUpdateEvent();
        if (flagging)
        {
            if (!program->IsLocal())
                program->SetPathname(program->GetPlaybackURL(false, true));
            if (program->IsLocal())
            {
                auto *pg = new PreviewGenerator(program, QString(),
                                                PreviewGenerator::kModeLocal);
                pg->Run();
                pg->deleteLater();
            }
        }
    }
    else
    {
        comment = tr("Failed with exit status %1").arg(result);
        ChangeJobStatus(jobID, kJobStatusErrored, comment);
    }

    const QString msg = QCoreApplication::translate(
        "JobQueue", kind.messageHead, "Job ID")
        .arg(StatusText(GetJobStatus(jobID)));
    if (!comment.isEmpty())
        details += QString(" (%1)").arg(comment);
    if (warn)
        LOG(VB_GENERAL, LOG_ERR, LOC + msg + ": " + details);
    else
        LOG(VB_GENERAL, LOG_INFO, LOC + msg + ": " + details);

    RemoveRunningJob(jobID);
}

void JobQueue::DoUserJobThread(int jobID)
{
    ProgramInfo *program = nullptr;
    QString description;
    QString command;
    ZorvCommandTemplate bound;
    {
        QMutexLocker locker(&m_activeJobsLock);
        const runningjobentry &entry = m_activeJobs[jobID];
        program = entry.program;
        description = entry.description;
        command = entry.command;
        bound = entry.boundCommand;
    }

    ChangeJobStatus(jobID, kJobStatusRunning, "");

    QString about;
    if (program)
    {
        about = QString("%1 for %2 recorded from channel %3")
                    .arg(description,
                         program->toString(ProgramInfo::kVerbosityTitles, ":",
                                           "\""),
                         program->toString(
                             ProgramInfo::kVerbosityRecordingKey, ":", "\""));
    }
    else
    {
        about = QString("%1 for jobID %2").arg(description).arg(jobID);
    }
    LOG(VB_GENERAL, LOG_INFO, LOC + "Started " + about);

    // A blank command would make the shell succeed at doing nothing.
    if (command.trimmed().isEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("User Job '%1' has no command.").arg(description));
        ChangeJobStatus(jobID, kJobStatusErrored,
                        tr("ERROR: User Job command is empty, check "
                           "settings."));
        RemoveRunningJob(jobID);
        return;
    }

    ZorvSystemLegacy *child = bound.CreateRunner(kSysFlagNone);
    LowerPriority(child, false);
    uint result = 0;
    if (!RunChild(jobID, child, true, result))
        return;

    if (result == kStatusNotExecutable || result == 145)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("User Job '%1' failed, unable to find executable, check "
                    "your PATH and backend logs.").arg(command));
        LOG(VB_GENERAL, LOG_NOTICE, LOC +
            QString("Current PATH: '%1'").arg(qEnvironmentVariable("PATH")));
        ChangeJobStatus(jobID, kJobStatusErrored,
                        tr("ERROR: Unable to find executable, check backend "
                           "logs."));
    }
    else if (result != 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("User Job '%1' failed.").arg(command));
        ChangeJobStatus(jobID, kJobStatusErrored,
                        tr("ERROR: User Job returned non-zero, check logs."));
    }
    else
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + "Finished " + about);
        ChangeJobStatus(jobID, kJobStatusFinished,
                        tr("Successfully Completed."));
        if (program)
            program->SendUpdateEvent();
    }

    RemoveRunningJob(jobID);
}
