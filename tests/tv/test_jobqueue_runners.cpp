// The runners of the jobs a host starts: the transcoder, the commercial
// flagger, the metadata lookup and user jobs, each run as a stand-in
// program that reports how it was run, may write its job row, and exits
// with the status the test chose; the priorities they run at; how a
// running job ends when the queue goes; and the shutdown blocking of the
// standalone job-queue program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <csignal>
#include <memory>

#include <sys/resource.h>
#include <unistd.h>

#include "jobqueuetest.h"
#include "masterlink.h"
#include "previewtesthelpers.h"

using previewtest::PreviewEnvironment;
using previewtest::ProcessUntil;

namespace
{
// The stand-in for the program <name>. It counts its runs in
// ctl/<name>.runs, writes its arguments to ctl/<name>.args, its nice value
// and I/O class to ctl/<name>.prio and its pid to ctl/<name>.pid; runs the
// statements of ctl/<name>.probe and appends their rows to ctl/<name>.seen;
// marks ctl/<name>.started and sleeps while ctl/<name>.block exists; then
// runs the statements of ctl/<name>.sql.<run>, appends ctl/<name>.grow.<run>
// to the recording, and exits with line <run> of ctl/<name>.codes (or its
// last line, or 0). "@JOB@" in the statements becomes the job id of "-j".
QByteArray FakeJobProgram(const QString &ctl, const QString &name)
{
    return QString(
        "#!/bin/sh\n"
        "ctl='%1'\n"
        "name='%2'\n"
        "run=$(( $(cat \"$ctl/$name.runs\" 2>/dev/null || echo 0) + 1 ))\n"
        "echo \"$run\" > \"$ctl/$name.runs\"\n"
        "printf '%s\\n' \"$@\" > \"$ctl/$name.args\"\n"
        "{ cut -d' ' -f19 /proc/$$/stat; ionice -p $$; } "
        "> \"$ctl/$name.prio\"\n"
        "echo $$ > \"$ctl/$name.pid\"\n"
        "job=\n"
        "while [ $# -gt 0 ]; do\n"
        "  case \"$1\" in -j) job=$2; shift;; esac\n"
        "  shift\n"
        "done\n"
        "sql() {\n"
        "  sed \"s/@JOB@/$job/g\" \"$1\" |\n"
        "    mariadb --defaults-extra-file=\"$ctl/my.cnf\" -N\n"
        "}\n"
        "[ -f \"$ctl/$name.probe\" ] && sql \"$ctl/$name.probe\" "
        ">> \"$ctl/$name.seen\"\n"
        ": > \"$ctl/$name.started\"\n"
        "while [ -f \"$ctl/$name.block\" ]; do sleep 0.02; done\n"
        "[ -f \"$ctl/$name.sql.$run\" ] && sql \"$ctl/$name.sql.$run\"\n"
        "[ -f \"$ctl/$name.grow.$run\" ] && "
        "cat \"$ctl/$name.grow.$run\" >> \"$(cat \"$ctl/recfile\")\"\n"
        "code=$(sed -n \"${run}p\" \"$ctl/$name.codes\" 2>/dev/null)\n"
        "[ -n \"$code\" ] || code=$(tail -n 1 \"$ctl/$name.codes\" "
        "2>/dev/null)\n"
        "exit \"${code:-0}\"\n").arg(ctl, name).toUtf8();
}

const char *const kPrograms[] = {"zorvtranscode", "zorvcommflag",
                                 "zorvmetadatalookup", "userjob"};

const qint64 kRecordingSize = 1000;

// The nice value and the I/O class line of this process.
QStringList OwnPriority(void)
{
    QProcess ionice;
    ionice.start("ionice", {"-p", QString::number(getpid())});
    ionice.waitForFinished(10000);
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, 0);
    return {QString::number(nice),
            QString::fromUtf8(ionice.readAllStandardOutput()).trimmed()};
}

class JobRunnerTest : public JobQueueTest
{
  protected:
    void SetUp() override
    {
        JobQueueTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        m_env = std::make_unique<PreviewEnvironment>(true);
        ASSERT_TRUE(m_env->IsValid());
        for (const char *name : kPrograms)
            Install(name);
        const DatabaseParams params = Params();
        m_env->SetCtl("my.cnf",
                      QString("[client]\nhost=%1\nport=%2\nuser=%3\n"
                              "password=%4\ndatabase=%5\n")
                          .arg(params.hostName).arg(params.port)
                          .arg(params.userName, params.password,
                               params.databaseName).toUtf8());

        m_here = gCoreContext->GetHostName();
        Exec("DELETE FROM storagegroup");
        Exec(QString("INSERT INTO storagegroup (groupname, hostname, "
                     "dirname) VALUES ('Default', '%1', '%2')")
                 .arg(m_here, m_env->SgDir()));
        m_recfile = m_env->Write("sg/1001_20260301200000.ts",
                                 QByteArray(int(kRecordingSize), 'r'));
        m_env->SetCtl("recfile", m_recfile.toUtf8());
        Exec(QString("INSERT INTO recorded (chanid, starttime, endtime, "
                     "title, subtitle, basename, hostname, storagegroup, "
                     "transcoder) VALUES (1001, '2026-03-01 20:00:00', "
                     "'2026-03-01 20:30:00', 'News', 'Pilot', "
                     "'1001_20260301200000.ts', '%1', 'Default', 27)")
                 .arg(m_here));
        Exec("INSERT INTO recordingprofiles (id, name) VALUES (27, 'HQ')");

        // The runners start from the job rows; no pass gets in the way.
        JobQueue::SetFirstWaitForTesting(600000);
    }
    void TearDown() override
    {
        m_env.reset();
        JobQueueTest::TearDown();
    }

    void Install(const QString &name)
    {
        const QString path = m_env->Write("prefix/bin/" + name,
                                          FakeJobProgram(m_env->Ctl(), name));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                        QFile::ExeOwner);
    }
    QString Program(const QString &name) const
    {
        return m_env->Path("prefix/bin/" + name);
    }
    QString Ctl(const QString &name) const
    {
        return m_env->Ctl() + "/" + name;
    }
    // Exit codes, one a run.
    void Codes(const QString &name, const QStringList &codes)
    {
        m_env->SetCtl(name + ".codes", codes.join('\n').toUtf8() + "\n");
    }

    // Queues a job for the recording (chanid 0: none) and starts it as a
    // pass would; its id. The row names no host, so the recovery at the
    // queue's start, which may still be under way, leaves it alone.
    int Start(JobQueue &queue, int type, uint chanid = kChanID)
    {
        int id = AddJob(type, chanid, kStart, kJobStatusQueued);
        JobQueueTestPeer::Process(queue, QueuedRow(id, type, chanid, ""));
        return id;
    }
    static bool WaitForRunners(JobQueue &queue)
    {
        return ProcessUntil(
            [&queue] { return JobQueueTestPeer::Running(queue).isEmpty(); },
            60000);
    }
    bool WaitForFile(const QString &name)
    {
        return ProcessUntil([&] { return QFile::exists(Ctl(name)); }, 30000);
    }
    static QString StatusOf(int id)
    {
        return Value(QString("SELECT CONCAT(status, '|', comment) FROM "
                             "jobqueue WHERE id = %1").arg(id));
    }
    static QString Recorded(const char *column)
    {
        return Value(QString("SELECT %1 FROM recorded").arg(column));
    }

    std::unique_ptr<PreviewEnvironment> m_env;
    QString                             m_here;
    QString                             m_recfile;
};
} // namespace

TEST_F(JobRunnerTest, FlaggingAndLookupTurnExitStatusesIntoStatuses)
{
    struct Case
    {
        const char *label;
        int         type;
        const char *program;     // the stand-in that runs
        const char *code;
        const char *configured;  // "JobQueueCommFlagCommand"
        bool        missing;     // the program is not installed
        bool        stop;        // "LOCAL_JOB STOP" while it runs
        const char *expected;
    };
    const Case cases[] = {
        {"5 breaks", kJobCommFlag, "zorvcommflag", "5", nullptr, false, false,
         "272|5 commercial break(s)"},
        {"no breaks", kJobCommFlag, "zorvcommflag", "0", nullptr, false, false,
         "272|0 commercial break(s)"},
        {"no decoder", kJobCommFlag, "zorvcommflag", "146", nullptr, false,
         false, "304|Unable to open file or init decoder"},
        {"failed", kJobCommFlag, "zorvcommflag", "200", nullptr, false, false,
         "304|Failed with exit status 200"},
        {"missing", kJobCommFlag, "zorvcommflag", "0", nullptr, true, false,
         "304|Unable to find zorvcommflag"},
        {"stopped", kJobCommFlag, "zorvcommflag", "0", nullptr, false, true,
         "288|Aborted by user"},
        {"stopped, then not found", kJobCommFlag, "zorvcommflag", "145",
         nullptr, false, true, "304|Unable to find zorvcommflag"},
        {"configured, not found", kJobCommFlag, nullptr, "0", "exit 127",
         false, false, "304|Unable to find zorvcommflag"},
        {"configured wrapper", kJobCommFlag, "userjob", "3",
         "'%1' -j %JOBID%", false, false, "272|3 commercial break(s)"},
        {"lookup 127", kJobMetadata, "zorvmetadatalookup", "127", nullptr,
         false, false, "272|Metadata Lookup Complete."},
        {"lookup 128", kJobMetadata, "zorvmetadatalookup", "128", nullptr,
         false, false, "304|Failed with exit status 128"},
        {"lookup missing", kJobMetadata, "zorvmetadatalookup", "0", nullptr,
         true, false, "304|Unable to find zorvmetadatalookup"},
        {"lookup stopped", kJobMetadata, "zorvmetadatalookup", "0", nullptr,
         false, true, "288|Aborted by user"},
    };
    const QStringList savedOptions = logPropagateArgList;
    logPropagateArgList = QStringList({"--loglevel", "info"});
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        GetZorvDB()->ClearOverrideSettingForSession("JobQueueCommFlagCommand");
        if (c.configured)
        {
            QString command = c.configured;
            if (command.contains("%1"))
                command = command.arg(Program("userjob"));
            Override("JobQueueCommFlagCommand", command);
        }
        for (const char *name : kPrograms)
            Install(name);
        for (const QString &f : QDir(m_env->Ctl()).entryList(QDir::Files))
            if (f != "my.cnf" && f != "recfile" && f != "image.png" &&
                f != "sgdir")
                m_env->RemoveCtl(f);
        if (c.program)
        {
            Codes(c.program, {c.code});
            if (c.missing)
                QFile::remove(Program(c.program));
            if (c.stop)
                m_env->SetCtl(QString(c.program) + ".block", "");
        }
        JobQueue queue(false);
        const int id = Start(queue, c.type);
        if (c.stop)
        {
            ASSERT_TRUE(WaitForFile(QString(c.program) + ".started"));
            ZorvEvent stop(QString("LOCAL_JOB STOP ID %1").arg(id));
            queue.customEvent(&stop);
            m_env->RemoveCtl(QString(c.program) + ".block");
        }
        ASSERT_TRUE(WaitForRunners(queue));
        EXPECT_EQ(StatusOf(id), c.expected);

        const bool finished = QString(c.expected).startsWith("272");
        // Flagging makes the recording's preview here once it succeeded.
        EXPECT_EQ(QFile::exists(Ctl("args")),
                  finished && c.type == kJobCommFlag);
        EXPECT_TRUE(Rows("SELECT recusage FROM inuseprograms").isEmpty());
        if (c.program && !c.missing && !c.configured)
        {
            const QString job = QString::number(id);
            const QStringList args =
                c.type == kJobCommFlag
                    ? QStringList({"-j", job, "--noprogress", "--loglevel",
                                   "info"})
                    : QStringList({"-j", job, "--loglevel", "info"});
            EXPECT_EQ(m_env->CtlLines(QString(c.program) + ".args"), args);
        }
    }
    logPropagateArgList = savedOptions;
}

TEST_F(JobRunnerTest, TranscodesRestartFinishAndFail)
{
    const QString finish =
        "UPDATE jobqueue SET status = 272, comment = 'done' WHERE id = @JOB@;";
    const QString stillRunning =
        "UPDATE jobqueue SET status = 4 WHERE id = @JOB@;";
    struct Case
    {
        const char *label;
        QStringList codes;
        int         sqlRun;      // the run that writes sql; 0: none
        QString     sql;
        bool        missing;
        const char *expected;    // status|comment
        const char *transcoded;
        int         runs;
    };
    const Case cases[] = {
        {"restarted twice, then finished", {"148", "148", "0"}, 3, finish,
         false, "272|HQ: 1000 bytes => 1500 bytes", "1", 3},
        {"exit 0 while running", {"0"}, 1, stillRunning, false,
         "304|exit status 0, job status was \"Running\"", "0", 1},
        // A late run that finishes is not an overrun.
        {"finished on the fourth run", {"148", "148", "148", "0"}, 4, finish,
         false, "272|HQ: 1000 bytes => 1500 bytes", "1", 4},
        {"restart asked once too often", {"148"}, 0, QString(), false,
         "304|exit status 148, job status was \"Starting\"", "0", 4},
        {"missing", {"0"}, 0, QString(), true,
         "304|ERROR: Unable to find zorvtranscode, check backend logs.", "0",
         0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        for (const QString &f : QDir(m_env->Ctl()).entryList(QDir::Files))
            if (f.startsWith("zorvtranscode."))
                m_env->RemoveCtl(f);
        Install("zorvtranscode");
        m_env->Write("sg/1001_20260301200000.ts",
                     QByteArray(int(kRecordingSize), 'r'));
        Exec("UPDATE recorded SET transcoded = 0, filesize = 0");
        Codes("zorvtranscode", c.codes);
        m_env->SetCtl("zorvtranscode.probe",
                      "SELECT j.status, r.transcoded FROM jobqueue j, "
                      "recorded r WHERE j.id = @JOB@;");
        if (c.sqlRun)
        {
            m_env->SetCtl(QString("zorvtranscode.sql.%1").arg(c.sqlRun),
                          c.sql.toUtf8());
            m_env->SetCtl(QString("zorvtranscode.grow.%1").arg(c.sqlRun),
                          QByteArray(500, 'g'));
        }
        if (c.missing)
            QFile::remove(Program("zorvtranscode"));

        JobLogCapture log;
        JobQueue queue(false);
        const int id = Start(queue, kJobTranscode);
        ASSERT_TRUE(WaitForRunners(queue));
        const QByteArray text = log.Collect();

        EXPECT_EQ(StatusOf(id), c.expected);
        EXPECT_EQ(Recorded("transcoded"), c.transcoded);
        EXPECT_EQ(Recorded("filesize"),
                  QString(c.transcoded) == "1" ? "1500" : "0");
        // Every run starts as "Starting" with the transcode under way.
        QStringList seen;
        for (int run = 0; run < c.runs; ++run)
            seen << "3\t2";
        EXPECT_EQ(m_env->CtlLines("zorvtranscode.seen"), seen);
        EXPECT_EQ(text.contains("Retry limit exceeded for transcoder, "
                                "setting job status to errored."),
                  QString(c.label) == "restart asked once too often");
        if (c.runs)
        {
            EXPECT_EQ(m_env->CtlLines("zorvtranscode.args").mid(0, 4),
                      QStringList({"-j", QString::number(id), "--profile",
                                   "27"}));
        }
    }
}

TEST_F(JobRunnerTest, UserJobsReportTheirOutcome)
{
    struct Case
    {
        const char *label;
        const char *command;    // %1: the stand-in
        const char *code;
        uint        chanid;
        const char *expected;
        const char *logged;
    };
    const Case cases[] = {
        {"success", "'%1' -j %JOBID% %TITLE%", "0", kChanID,
         "272|Successfully Completed.",
         "Finished Backup for News:Pilot recorded from channel 1001 at "},
        {"no recording", "'%1' -j %JOBID% %TITLE%", "0", 0,
         "272|Successfully Completed.", "Started Backup for jobID"},
        {"non-zero", "'%1' -j %JOBID%", "3", kChanID,
         "304|ERROR: User Job returned non-zero, check logs.", "' failed."},
        {"not found", "'%1.none' -j %JOBID%", "0", kChanID,
         "304|ERROR: Unable to find executable, check backend logs.",
         "Current PATH: '"},
        {"empty", "   ", "0", kChanID,
         "304|ERROR: User Job command is empty, check settings.",
         "User Job 'Backup' has no command."},
    };
    Override("UserJobDesc1", "Backup");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        QString command = c.command;
        if (command.contains("%1"))
            command = command.arg(Program("userjob"));
        Override("UserJob1", command);
        m_env->RemoveCtl("userjob.runs");
        m_env->RemoveCtl("userjob.args");
        Codes("userjob", {c.code});

        JobLogCapture log;
        JobQueue queue(false);
        const int id = Start(queue, kJobUserJob1, c.chanid);
        ASSERT_TRUE(WaitForRunners(queue));
        const QByteArray text = log.Collect();

        EXPECT_EQ(StatusOf(id), c.expected);
        EXPECT_TRUE(text.contains(c.logged)) << text.constData();
        const bool ran = QString(c.label) != "empty" &&
                         QString(c.label) != "not found";
        EXPECT_EQ(QFile::exists(Ctl("userjob.runs")), ran);
        if (QString(c.label) == "success")
        {
            EXPECT_EQ(m_env->CtlLines("userjob.args"),
                      QStringList({"-j", QString::number(id), "News"}));
        }
    }
}

TEST_F(JobRunnerTest, ChildrenRunAtTheConfiguredPriority)
{
    const QStringList own = OwnPriority();
    struct Case
    {
        const char *level;
        QStringList transcode;
        QStringList userjob;
    };
    const Case cases[] = {
        {"0", {"17", "idle"}, {"17", "idle"}},
        {"1", {"17", "best-effort: prio 7"}, {"10", "best-effort: prio 7"}},
        {"-1", {"17", "best-effort: prio 7"}, own},
        {"2", own, own},
    };
    Override("UserJob1", QString("'%1' -j %JOBID%").arg(Program("userjob")));
    m_env->SetCtl("zorvtranscode.sql.1",
                  "UPDATE jobqueue SET status = 272 WHERE id = @JOB@;");
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.level);
        m_env->RemoveCtl("zorvtranscode.runs");
        Override("JobQueueCPU", c.level);
        JobQueue queue(false);
        Start(queue, kJobTranscode);
        Start(queue, kJobUserJob1, 0);
        ASSERT_TRUE(WaitForRunners(queue));
        EXPECT_EQ(m_env->CtlLines("zorvtranscode.prio"), c.transcode);
        EXPECT_EQ(m_env->CtlLines("userjob.prio"), c.userjob);
    }
    // Only the children were lowered.
    EXPECT_EQ(OwnPriority(), own);
}

TEST_F(JobRunnerTest, QueueEndStopsSleepingChildrenAndLeavesTheirRows)
{
    // The shell hands over to the program, so stopping the child stops it.
    Override("UserJob1",
             QString("exec '%1' -j %JOBID%").arg(Program("userjob")));
    m_env->SetCtl("userjob.block", "");
    m_env->SetCtl("zorvcommflag.block", "");
    int user = 0;
    int flag = 0;
    {
        JobQueue queue(false);
        user = Start(queue, kJobUserJob1, 0);
        flag = Start(queue, kJobCommFlag);
        ASSERT_TRUE(WaitForFile("userjob.started"));
        ASSERT_TRUE(WaitForFile("zorvcommflag.started"));
    }
    // Both children are gone, their runners have ended, and the rows wait
    // for the next start's recovery.
    for (const char *name : {"userjob", "zorvcommflag"})
    {
        SCOPED_TRACE(name);
        const pid_t pid = m_env->CtlLines(QString(name) + ".pid")
                              .value(0).toInt();
        ASSERT_GT(pid, 0);
        EXPECT_EQ(::kill(pid, 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
    // The user-job runner marks its job running; the flagger leaves that
    // to the program it runs.
    EXPECT_EQ(StatusOf(user), "4|");
    EXPECT_EQ(StatusOf(flag), "3|");
    EXPECT_TRUE(Rows("SELECT recusage FROM inuseprograms").isEmpty());

    // The next start of this host takes back what it had claimed.
    Exec(QString("UPDATE jobqueue SET hostname = '%1'").arg(m_here));
    m_env->RemoveCtl("userjob.block");
    m_env->RemoveCtl("zorvcommflag.block");
    JobQueue next(false);
    EXPECT_TRUE(ProcessUntil([&] {
        return StatusOf(user) == "1|" && StatusOf(flag) == "1|";
    }));
}

TEST_F(JobRunnerTest, StandaloneQueueBlocksShutdownWhileAJobRuns)
{
    MasterLink link;
    link.Override("idleTimeoutSecs", "0");
    link.Fake().SetHandler([](const QStringList &) {
        return QStringList("OK");
    });
    QStringList hello("HELLO");
    ASSERT_TRUE(gCoreContext->SendReceiveStringList(hello));
    ASSERT_TRUE(link.Fake().WaitForConnections(2));
    ASSERT_FALSE(gCoreContext->IsBlockingClient());

    const QString oldName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("zorvjobqueue");
    JobQueue::SetFirstWaitForTesting(0);
    Override("JobQueueCheckFrequency", "1");
    Override("UserJob1", QString("'%1' -j %JOBID%").arg(Program("userjob")));
    m_env->SetCtl("userjob.block", "");
    const int id = AddJob(kJobUserJob1, 0, kStart, kJobStatusQueued);

    auto count = [&link](const char *command) {
        int n = 0;
        for (const QStringList &request : link.Fake().RequestsOn(0))
            n += request.value(0) == command ? 1 : 0;
        return n;
    };
    JobLogCapture log;
    {
        JobQueue queue(false);
        ASSERT_TRUE(WaitForFile("userjob.started"));
        EXPECT_TRUE(ProcessUntil([&] { return count("BLOCK_SHUTDOWN"); }));
        // Further passes while the job runs send nothing more.
        ASSERT_TRUE(WaitForPasses(log, 3));
        EXPECT_TRUE(gCoreContext->IsBlockingClient());
        EXPECT_EQ(count("ALLOW_SHUTDOWN"), 0);

        m_env->RemoveCtl("userjob.block");
        EXPECT_TRUE(ProcessUntil([&] { return count("ALLOW_SHUTDOWN"); }));
        ASSERT_TRUE(WaitForPasses(log, 3));
    }
    QCoreApplication::setApplicationName(oldName);

    EXPECT_EQ(StatusOf(id), "272|Successfully Completed.");
    EXPECT_EQ(count("BLOCK_SHUTDOWN"), 1);
    EXPECT_EQ(count("ALLOW_SHUTDOWN"), 1);
    EXPECT_FALSE(gCoreContext->IsBlockingClient());
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("1 jobs running. Blocking shutdown."));
    EXPECT_TRUE(text.contains("No jobs running. Allowing shutdown."));
}
