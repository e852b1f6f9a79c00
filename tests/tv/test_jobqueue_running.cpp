// The records of the jobs a host runs, and the command lines and
// descriptions of jobs built from the settings.
#include <gtest/gtest.h>

#include <QFile>
#include <QSemaphore>

#include <pthread.h>

#include "jobqueuetest.h"
#include "logging/verbosecontrol.h"
#include "system/zorvcommandtemplate.h"
#include "tempdir.h"

namespace
{
const QString kChild = TEST_CHILD_PATH;

// A recording whose deletion the test sees.
class WatchedProgram : public ProgramInfo
{
  public:
    WatchedProgram(uint chanid, const QDateTime &start)
        : ProgramInfo(chanid, start) {}
    ~WatchedProgram() override { ++s_deleted; }
    static int s_deleted;
};
int WatchedProgram::s_deleted = 0;

// The arguments the child wrote with --argfile0.
QStringList ReadArgs0(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray data = f.readAll();
    if (data.endsWith('\0'))
        data.chop(1);
    QStringList result;
    for (const QByteArray &part : data.split('\0'))
        result << QString::fromUtf8(part);
    return result;
}

// What the runner entry saw, handed back to the test thread.
struct EntrySeen
{
    QSemaphore done;
    JobQueue  *queue {nullptr};
    int        id {0};
    int        detachState {-1};
};
EntrySeen *s_seen = nullptr;

void *RecordEntry(void *arg)
{
    auto *args = static_cast<jobthreadargs *>(arg);
    s_seen->queue = args->queue;
    s_seen->id = args->id;
    delete args;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0)
    {
        pthread_attr_getdetachstate(&attr, &s_seen->detachState);
        pthread_attr_destroy(&attr);
    }
    s_seen->done.release();
    return nullptr;
}

void AddRecordedRow(uint transcoder)
{
    Exec(QString("INSERT INTO recorded (chanid, starttime, endtime, basename, "
                 "transcoder) VALUES (1001, '2026-03-01 20:00:00', "
                 "'2026-03-01 20:30:00', '1001_20260301200000.ts', %1)")
             .arg(transcoder));
}
} // namespace

TEST_F(JobQueueTest, RunningJobsAreFoundAndEndedWithTheirMarks)
{
    AddRecordedRow(0);
    auto *program = new WatchedProgram(kChanID, kStart);
    ASSERT_EQ(program->GetChanID(), kChanID);
    program->MarkAsInUse(true, kJobQueueInUseID);
    ProgramInfo player(kChanID, kStart);
    player.MarkAsInUse(true, "player");
    ASSERT_EQ(Rows("SELECT recusage FROM inuseprograms ORDER BY recusage"),
              QStringList({"jobqueue", "player"}));

    WatchedProgram::s_deleted = 0;
    {
        JobQueue queue(false);
        // A job without a recording comes first and is passed over.
        JobQueueTestPeer::Register(queue, 3, kJobUserJob1, nullptr);
        JobQueueTestPeer::Register(queue, 7, kJobCommFlag, program);
        EXPECT_EQ(queue.GetRunningJobID(kChanID, kStart), 7);
        EXPECT_EQ(queue.GetRunningJobID(kChanID, kStart.addSecs(1)), 0);
        EXPECT_EQ(queue.GetRunningJobID(kChanID + 1, kStart), 0);

        queue.RemoveRunningJob(99);
        EXPECT_EQ(JobQueueTestPeer::Running(queue), QList<int>({3, 7}));
        EXPECT_EQ(WatchedProgram::s_deleted, 0);

        queue.RemoveRunningJob(7);
        EXPECT_EQ(JobQueueTestPeer::Running(queue), QList<int>({3}));
        EXPECT_EQ(WatchedProgram::s_deleted, 1);
        EXPECT_EQ(Rows("SELECT recusage FROM inuseprograms"),
                  QStringList("player"));
        EXPECT_EQ(queue.GetRunningJobID(kChanID, kStart), 0);

        queue.RemoveRunningJob(3);
        EXPECT_TRUE(JobQueueTestPeer::Running(queue).isEmpty());
    }
    player.MarkAsInUse(false, "player");
}

TEST_F(JobQueueTest, RunnerEntryRunsOnADetachedThreadWithItsJob)
{
    EntrySeen seen;
    s_seen = &seen;
    // The runners' niceness is read once, as the queue is made.
    Override("JobQueueCPU", "2");
    JobQueue queue(false);
    Override("JobQueueCPU", "0");
    EXPECT_EQ(JobQueueTestPeer::CpuLevel(queue), 2);
    queue.StartChildJob(RecordEntry, 42);
    ASSERT_TRUE(seen.done.tryAcquire(1, 20000));
    EXPECT_EQ(seen.queue, &queue);
    EXPECT_EQ(seen.id, 42);
    EXPECT_EQ(seen.detachState, int(PTHREAD_CREATE_DETACHED));
    s_seen = nullptr;
}

TEST_F(JobQueueTest, BuiltInProgramsAreReturnedPlain)
{
    struct Case
    {
        int         type;
        const char *key;
        const char *value;    // null: no setting
        const char *expected;
    };
    const Case cases[] = {
        {kJobTranscode, "JobQueueTranscodeCommand", nullptr, "zorvtranscode"},
        {kJobTranscode, "JobQueueTranscodeCommand", "", "zorvtranscode"},
        {kJobTranscode, "JobQueueTranscodeCommand", "  \t ", "zorvtranscode"},
        {kJobTranscode, "JobQueueTranscodeCommand", "zorvtranscode",
         "zorvtranscode"},
        {kJobCommFlag, "JobQueueCommFlagCommand", nullptr, "zorvcommflag"},
        {kJobCommFlag, "JobQueueCommFlagCommand", " ", "zorvcommflag"},
        {kJobCommFlag, "JobQueueCommFlagCommand", "zorvcommflag",
         "zorvcommflag"},
        // A user job may name a built-in program as well.
        {kJobUserJob4, "UserJob4", "zorvtranscode", "zorvtranscode"},
        // Nothing to run: the runner decides what that means.
        {kJobUserJob4, "UserJob4", nullptr, ""},
        {kJobMetadata, "JobQueueMetadataCommand", "x %JOBID%", ""},
    };
    JobQueue queue(false);
    RecordingInfo rec = Showing();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 '%2'").arg(c.key, c.value).toStdString());
        GetZorvDB()->ClearOverrideSettingForSession(c.key);
        if (c.value)
            Override(c.key, c.value);
        ZorvCommandTemplate bound("stale");
        EXPECT_EQ(queue.GetJobCommand(12, c.type, &rec, &bound), c.expected);
        EXPECT_EQ(bound.GetTemplate(), c.expected);
        EXPECT_TRUE(bound.GetValues().isEmpty());
    }
}

TEST_F(JobQueueTest, RecordingValuesReachTheCommandAsArguments)
{
    TempDir tmp;
    const QString argfile = tmp.FilePath("args");
    const QString marker = tmp.FilePath("p");
    ShowingFields fields;
    fields.recordid = 77;
    RecordingInfo rec = Showing(fields);
    rec.SetTitle(QString("News; touch %1 $(id) \"x\"").arg(marker));
    JobQueue queue(false);

    Override("UserJob1", QString("'%1' --argfile0 '%2' %JOBID% %TITLE%")
                             .arg(kChild, argfile));
    ZorvCommandTemplate bound;
    const QString script = queue.GetJobCommand(12, kJobUserJob1, &rec, &bound);
    EXPECT_EQ(script, bound.GetScript());
    EXPECT_FALSE(script.contains("touch"));
    EXPECT_EQ(zorv_system(bound), 0u);
    EXPECT_EQ(ReadArgs0(argfile),
              QStringList({"--argfile0", argfile, "12", rec.GetTitle()}));
    EXPECT_FALSE(QFile::exists(marker));

    // A wrapper around the flagger gets the record's own values, the log
    // mask and the transcoder profile, read when the command is made.
    Override("JobQueueCommFlagCommand",
             QString("'%1' --argfile0 '%2' %JOBID% %RECID% %TRANSPROFILE% "
                     "%VERBOSELEVEL% %CHANID%").arg(kChild, argfile));
    for (uint transcoder : {0U, 27U})
    {
        SCOPED_TRACE(transcoder);
        Exec("DELETE FROM recorded");
        AddRecordedRow(transcoder);
        ZorvCommandTemplate flag;
        queue.GetJobCommand(13, kJobCommFlag, &rec, &flag);
        EXPECT_EQ(zorv_system(flag), 0u);
        EXPECT_EQ(ReadArgs0(argfile),
                  QStringList({"--argfile0", argfile, "13", "77",
                               transcoder ? QString("27")
                                          : QString("autodetect"),
                               QString::number(verboseMask), "1001"}));
    }
}

TEST_F(JobQueueTest, OnlyKnownTokensAreBound)
{
    Override("UserJob2", "tool %JOBID% %TITLE% %VERBOSELEVEL% %VERBOSEMODE% "
                         "%TRANSPROFILE% %jobid% %NOSUCH%");
    JobQueue queue(false);

    // Without a recording only the job id is known.
    ZorvCommandTemplate bound;
    EXPECT_EQ(queue.GetJobCommand(12, kJobUserJob2, nullptr, &bound),
              "tool \"${1}\" %TITLE% %VERBOSELEVEL% %VERBOSEMODE% "
              "%TRANSPROFILE% %jobid% %NOSUCH%");
    EXPECT_EQ(bound.GetValues(), QStringList("12"));

    RecordingInfo rec = Showing();
    const QStringList savedOptions = logPropagateArgList;
    logPropagateArgList = QStringList({"--verbose", "general"});
    const QString script = queue.GetJobCommand(12, kJobUserJob2, &rec, &bound);
    logPropagateArgList = savedOptions;
    EXPECT_TRUE(script.endsWith("%jobid% %NOSUCH%")) << script.toStdString();
    EXPECT_EQ(bound.GetValues(),
              QStringList({"12", "News", QString::number(verboseMask),
                           "--verbose", "general", "autodetect"}));
}

TEST_F(JobQueueTest, LoggingOptionsStaySeparateArguments)
{
    TempDir tmp;
    const QString argfile = tmp.FilePath("args");
    RecordingInfo rec = Showing();
    rec.SetTitle("Two  words");
    JobQueue queue(false);
    Override("UserJob3", QString("'%1' --argfile0 '%2' \"--t=%TITLE%\" "
                                 "%VERBOSEMODE%").arg(kChild, argfile));

    const QStringList savedOptions = logPropagateArgList;
    const QStringList options {"--verbose", "general,jobqueue", "--logpath",
                               "/var/log/zorv dir", "--loglevel", "info"};
    logPropagateArgList = options;
    ZorvCommandTemplate bound;
    queue.GetJobCommand(5, kJobUserJob3, &rec, &bound);
    logPropagateArgList = savedOptions;

    EXPECT_EQ(zorv_system(bound), 0u);
    EXPECT_EQ(ReadArgs0(argfile),
              QStringList({"--argfile0", argfile, "--t=Two  words"}) + options);
}
