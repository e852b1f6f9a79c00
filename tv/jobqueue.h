#ifndef JOBQUEUE_H
#define JOBQUEUE_H

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QWaitCondition>

#include "system/zorvcommandtemplate.h"
#include "zorvtvexp.h"

class MThread;
class ProgramInfo;
class RecordingInfo;
class ZorvSystemLegacy;

// The work done on a recording after it is made, as stored in the shared
// jobqueue table. A job type has one bit; a job mask ORs several.
enum JobType
{
    kJobNone        = 0x0000,
    kJobTranscode   = 0x0001,
    kJobCommFlag    = 0x0002,
    kJobMetadata    = 0x0004,

    kJobUserJob1    = 0x0100,
    kJobUserJob2    = 0x0200,
    kJobUserJob3    = 0x0400,
    kJobUserJob4    = 0x0800,
    // Any of these bits marks a user job.
    kJobUserJobMask = 0xff00,
};

// Every finished status, and no other, carries kJobStatusDone.
enum JobStatus
{
    kJobStatusUnknown   = 0x0000,
    kJobStatusQueued    = 0x0001,
    kJobStatusPending   = 0x0002,
    kJobStatusStarting  = 0x0003,
    kJobStatusRunning   = 0x0004,
    kJobStatusStopping  = 0x0005,
    kJobStatusPaused    = 0x0006,
    kJobStatusRetrying  = 0x0007,
    kJobStatusErroring  = 0x0008,
    kJobStatusAborting  = 0x0009,

    kJobStatusDone      = 0x0100,
    kJobStatusFinished  = 0x0110,
    kJobStatusAborted   = 0x0120,
    kJobStatusErrored   = 0x0130,
    kJobStatusCancelled = 0x0140,
};

// What the host that runs a job is asked to do with it; kJobCmdRun once
// the request has been handled.
enum JobCommand
{
    kJobCmdRun     = 0x0000,
    kJobCmdPause   = 0x0001,
    kJobCmdResume  = 0x0002,
    kJobCmdStop    = 0x0004,
    kJobCmdRestart = 0x0008,
};

enum JobFlags
{
    // A transcode honours the recording's cut list.
    kJobFlagUseCutlist    = 0x0001,
    // Queued as the recording started, while it is still being made.
    kJobFlagLiveRecording = 0x0002,
};

// Which jobs GetJobsInQueue lists; the bits may be combined.
enum JobListFlag
{
    kJobListAll     = 0x0001,
    kJobListDone    = 0x0002,
    kJobListNotDone = 0x0004,
    kJobListError   = 0x0008,
    // Status changed within the last four hours.
    kJobListRecent  = 0x0010,
};

// One row of the jobqueue table as GetJobsInQueue lists it. Times are UTC.
struct jobqueueentry
{
    int       id {0};
    uint      chanid {0};          // 0 for a job of no recording
    QDateTime starttime;
    QDateTime schedruntime;
    QString   starttimestr;        // yyyyMMddhhmmss
    QDateTime inserttime;
    int       type {kJobNone};
    int       cmds {kJobCmdRun};
    int       flags {0};
    int       status {kJobStatusUnknown};
    QDateTime statustime;
    QString   hostname;
    QString   args;
    QString   comment;
};

// A job this host started and whose runner has not yet ended.
struct runningjobentry
{
    int                 id {0};
    int                 type {kJobNone};
    // The JobCommand last asked of the running job.
    int                 control {kJobCmdRun};
    QString             description;
    // The script text, for the log and to spot a built-in program's name.
    QString             command;
    // What the runner runs. Its recording values are read from program,
    // so the two live and die together.
    ZorvCommandTemplate boundCommand;
    // Owned; null for a job without a recording.
    ProgramInfo        *program {nullptr};
    // The child while the runner waits for it, so that the queue's end
    // can stop it. Owned by the runner.
    ZorvSystemLegacy   *child {nullptr};
};

class JobQueue;

// Handed to a runner thread, which frees it.
struct jobthreadargs
{
    JobQueue *queue {nullptr};
    int       id {0};
};

// The job queue of a host, and the operations every program may use on
// the shared table. The static operations keep no state and take no lock:
// each runs its statements on the calling thread's own connection.
class ZTV_PUBLIC JobQueue : public QObject, public QRunnable
{
    Q_OBJECT

  public:
    // master: whether the host program is the master backend; the queue
    // works the same either way. Starts the scheduler thread; the object
    // must live on a thread with an event loop to receive "LOCAL_JOB".
    explicit JobQueue(bool master);
    // Ends the loop, stops every running child and waits for its runner.
    // A job so ended keeps its row, for the next start to take it back.
    ~JobQueue() override;

    void customEvent(QEvent *e) override;
    void run(void) override;

    // ---- Scheduling on any host.

    // Whether a job of the type has started and not finished.
    static bool IsJobRunning(int jobType, uint chanid,
                             const QDateTime &recstartts);
    static bool IsJobRunning(int jobType, const ProgramInfo &pginfo);
    // Whether new jobs may start now, or within the minutes.
    static bool InJobRunWindow(int orStartsWithinMins = 0);
    static bool HasRunningOrPendingJobs(int startingWithinMins = 0);
    // Puts unfinished jobs back in the queue: this host's (unless
    // justOld) and any host's whose status is a day old.
    static void RecoverQueue(bool justOld = false);
    static void RecoverOldJobsInQueue(void) { RecoverQueue(true); }
    static void CleanupOldJobsInQueue(void);

    JobQueue(const JobQueue &) = delete;
    JobQueue &operator=(const JobQueue &) = delete;

    // ---- Queueing, listing, claiming and removing jobs.

    // Inserts a job unless one of the type for the recording is under
    // way. A queued, pending, retrying or finished one is replaced, and a
    // waiting one told to stop is removed without a successor. chanid 0
    // queues a job of no recording; a null host lets any host take it; an
    // invalid schedruntime means now. The check and the insert are
    // separate statements (the table has no transactions), so two hosts
    // queueing the same job in the same instant may both insert it.
    static bool QueueJob(int jobType, uint chanid,
                         const QDateTime &recstartts, const QString &args,
                         const QString &comment, QString host, int flags,
                         int status, QDateTime schedruntime);
    // Each type of the mask, in the configured order. Always true: the
    // single inserts report their own failures.
    static bool QueueJobs(int jobTypes, uint chanid,
                          const QDateTime &recstartts, const QString &args,
                          const QString &comment, const QString &host);
    // The given types, or for kJobNone the rule's automatic ones. False
    // when nothing is left to queue.
    static bool QueueRecordingJobs(const RecordingInfo &recinfo,
                                   int jobTypes);
    // Fills jobs with the rows selected by the JobListFlag bits under the
    // keys 0 to n-1, by schedule time and id; returns n.
    static int GetJobsInQueue(QMap<int, jobqueueentry> &jobs, int findJobs);
    // A non-empty host claims a job that no host owns; an empty one
    // releases it. True when a row changed.
    static bool ChangeJobHost(int jobID, const QString &newHostname);
    // Cancels the queued jobs of the recording, tells the others to stop
    // and deletes every row once all have ended. Blocks for up to about
    // 90 seconds; false, with the rows kept, when jobs are still running.
    static bool DeleteAllJobs(uint chanid, const QDateTime &recstartts);

    // ---- One job, by type and recording.

    // -1 when there is none.
    static int GetJobID(int jobType, uint chanid,
                        const QDateTime &recstartts);
    // kJobStatusUnknown when there is none.
    static int GetJobStatus(int jobType, uint chanid,
                            const QDateTime &recstartts);
    static bool IsJobQueuedOrRunning(int jobType, uint chanid,
                                     const QDateTime &recstartts);
    // A bit test: starting, stopping, retrying and aborting jobs count too.
    static bool IsJobQueued(int jobType, uint chanid,
                            const QDateTime &recstartts);
    static bool ChangeJobCmds(int jobType, uint chanid,
                              const QDateTime &recstartts, int newCmds);

    // ---- One job, by id. The changes refuse a negative id at once; a
    // change that matches no row still succeeds.

    // False, with the outputs untouched, when there is no such job.
    static bool GetJobInfoFromID(int jobID, int &jobType, uint &chanid,
                                 QDateTime &recstartts);
    // The start time as yyyyMMddhhmmss.
    static bool GetJobInfoFromID(int jobID, int &jobType, uint &chanid,
                                 QString &recstartts);
    static int GetJobCmd(int jobID);
    static QString GetJobArgs(int jobID);
    static int GetJobFlags(int jobID);
    static int GetJobStatus(int jobID);
    static bool DeleteJob(int jobID);
    static bool ChangeJobCmds(int jobID, int newCmds);
    static bool ChangeJobFlags(int jobID, int newFlags);
    // Leaves a job alone that already has the status, comment included.
    static bool ChangeJobStatus(int jobID, int newStatus,
                                const QString &comment);
    static bool ChangeJobComment(int jobID, const QString &comment);
    static bool ChangeJobArgs(int jobID, const QString &args);
    // Each tells the job's host through a "GLOBAL_JOB" event, then stores
    // the command for hosts that poll.
    static bool PauseJob(int jobID);
    static bool ResumeJob(int jobID);
    static bool RestartJob(int jobID);
    static bool StopJob(int jobID);

    // ---- Texts and masks.

    static QString JobText(int jobType);
    static QString StatusText(int status);
    // 1 to 4 for the user jobs; 0 for anything else.
    static int UserJobTypeToIndex(int jobType);
    static bool JobIsInMask(int job, int mask) { return (job & mask) != 0; }
    static bool JobIsNotInMask(int job, int mask)
    {
        return !JobIsInMask(job, mask);
    }
    static void AddJobsToMask(int jobs, int &mask) { mask |= jobs; }
    static void RemoveJobsFromMask(int jobs, int &mask) { mask &= ~jobs; }
    static void ClearJobMask(int &mask) { mask = kJobNone; }

    // A byte count with its unit: "9999 bytes", "10 kB", "1.9 MB".
    static QString PrettyPrint(qint64 bytes);

    // ---- The jobs this host runs.

    // The command of the job from the settings. A configured command
    // becomes bound: the job id, the recording's values and the logging
    // options are parameters, never script text. Returns the script text;
    // bound, when given, receives what is to run. A built-in program's
    // name comes back plain, for the runner to build its own line.
    QString GetJobCommand(int id, int jobType, ProgramInfo *tmpInfo,
                          ZorvCommandTemplate *bound = nullptr);
    QString GetJobDescription(int jobType);

    // A job started here for the recording; 0 when there is none.
    int GetRunningJobID(uint chanid, const QDateTime &recstartts);
    // Runs entry on a detached thread of its own with a jobthreadargs.
    void StartChildJob(void *(*entry)(void *), int jobID);
    // Forgets a started job: its recording loses this host's in-use mark.
    void RemoveRunningJob(int id);

    // Test seams: the clock of the transcode deferral (UTC), and the
    // pauses while DeleteAllJobs waits. Null puts the real ones back.
    using ClockFunc = QDateTime (*)(void);
    static void SetClockForTesting(ClockFunc clock);
    using SleepFunc = void (*)(int ms);
    static void SetSleepForTesting(SleepFunc sleeper);
    // The scheduler's first wait after its recovery; negative for the
    // real 10 s.
    static void SetFirstWaitForTesting(int ms);
    // Stands in for starting a runner thread: returns 0 or an errno.
    using ThreadStartFunc = int (*)(void *(*entry)(void *), void *arg);
    static void SetThreadStartForTesting(ThreadStartFunc start);

    // ---- Runners, each on its own thread.

    static void *TranscodeThread(void *param);
    static void *FlagCommercialsThread(void *param);
    static void *MetadataLookupThread(void *param);
    static void *UserJobThread(void *param);

  private:
    void ProcessQueue(void);
    // One look at the table; true when it started a job. The two marks
    // outlive the pass: whether the run window was open, and whether the
    // "at maximum" line has been logged.
    bool ProcessQueuePass(bool &inWindow, bool &atMax);
    bool AllowedToRun(jobqueueentry job);
    void ProcessJob(jobqueueentry job);

    void DoTranscodeThread(int jobID);
    void DoFlagCommercialsThread(int jobID);
    void DoMetadataLookupThread(int jobID);
    void DoUserJobThread(int jobID);
    // The flagger and the lookup differ only in their texts, their
    // command and what success leaves behind.
    void DoRecordingToolThread(int jobID, bool flagging);

    // Runs the child to its end while the queue can stop it, then frees
    // it. A shell's own "cannot run" statuses count as the runner's. False
    // when the queue is ending: the job is then forgotten, its row left.
    bool RunChild(int jobID, ZorvSystemLegacy *child, bool throughShell,
                  uint &status);
    // The child's priority from "JobQueueCPU".
    void LowerPriority(ZorvSystemLegacy *child, bool transcode) const;
    // Every runner thread runs its entry through this, so the queue
    // counts it until its end.
    struct RunnerStart
    {
        void *(*entry)(void *);
        void *args;
        JobQueue *queue;
    };
    static void *RunnerTrampoline(void *param);
    void RunnerDone(void);

    // Lets tests stand in for the scheduler that registers started jobs.
    friend class JobQueueTestPeer;

    QString                    m_localHost;
    int                        m_runningCount {0};

    // "JobQueueCPU": how nice the runners make their children.
    int                        m_jobCpuLevel {0};
    // Recursive: a runner ends its job while it holds the lock.
    QRecursiveMutex            m_activeJobsLock;
    QMap<int, runningjobentry> m_activeJobs;
    // Set under m_activeJobsLock once the queue is ending: no new child.
    bool                       m_ending {false};

    MThread                   *m_queueThread {nullptr};
    QWaitCondition             m_queueWake;
    QMutex                     m_queueWakeLock;
    bool                       m_queueActive {false};

    // Runner threads not yet ended; the destructor waits for none left.
    QMutex                     m_runnersLock;
    QWaitCondition             m_runnersDone;
    int                        m_runners {0};
};

#endif // JOBQUEUE_H
