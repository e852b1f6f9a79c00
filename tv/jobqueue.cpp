#include "jobqueue.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>
#include <QVariant>

#include <cstring>

#include <pthread.h>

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
QString tr(const char *text)
{
    return QCoreApplication::translate("JobQueue", text);
}

JobQueue::ClockFunc s_clock = nullptr;
JobQueue::SleepFunc s_sleep = nullptr;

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
    : m_jobCpuLevel(gCoreContext->GetNumSetting("JobQueueCPU", 0))
{
}

JobQueue::~JobQueue()
{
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

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int err = pthread_create(&thread, &attr, entry, args);
    pthread_attr_destroy(&attr);
    if (err != 0)
    {
        // The entry never ran, so nobody else frees the block.
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Unable to start a runner thread for job %1: %2")
                .arg(jobID).arg(std::strerror(err)));
        delete args;
    }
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
