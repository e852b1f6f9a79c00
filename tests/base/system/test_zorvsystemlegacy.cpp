// The child-process runner against the test child program.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <climits>
#include <memory>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "corecontexttesthelpers.h"
#include "outputcapture.h"
#include "tempdir.h"
#include "logging/zorvlogging.h"
#include "logging/verbosecontrol.h"
#include "logger/logcontrol.h"
#include "system/zorvcommandtemplate.h"
#include "system/zorvsystem.h"
#include "system/zorvsystemlegacy.h"

namespace
{
const QString kChild = TEST_CHILD_PATH;

QStringList ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.split('\n');
}

// The arguments a child wrote with --argfile0, zero-separated.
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

// The console log with the runner's category on, for lines that come
// from the runner's threads.
class SystemLogCapture
{
  public:
    SystemLogCapture()
        : m_oldLevel(logLevel), m_oldMask(verboseMask)
    {
        verboseMask |= VB_GENERAL | VB_SYSTEM;
        logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
        logLevel = LOG_DEBUG;
        m_capture = std::make_unique<OutputCapture>(1);
    }
    ~SystemLogCapture()
    {
        m_capture.reset();
        logLevel = m_oldLevel;
        verboseMask = m_oldMask;
    }
    bool WaitFor(const QString &text, int timeoutMs = 15000)
    {
        return m_capture->WaitFor(text.toUtf8(), timeoutMs);
    }
    QString Peek(void) { return QString::fromUtf8(m_capture->Peek()); }

  private:
    int                            m_oldLevel;
    uint64_t                       m_oldMask;
    std::unique_ptr<OutputCapture> m_capture;
};

// Delivers the runner's queued signals until cond holds (bounded).
template <typename Cond>
bool ProcessUntil(Cond cond, int timeoutMs = 20000)
{
    for (int waited = 0; waited <= timeoutMs; waited += 10)
    {
        QCoreApplication::sendPostedEvents();
        if (cond())
            return true;
        QThread::msleep(10);
    }
    return false;
}

// Bounded wait for a file the child writes.
bool WaitForFile(const QString &path)
{
    for (int i = 0; i < 500; ++i)
    {
        if (QFile(path).size() > 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}
}

TEST(ZorvSystemLegacy, ArgumentsReachTheChildIntact)
{
    TempDir tmp;
    QString file = tmp.FilePath("args");
    QStringList args { "--argfile", file, "a b;c", "$HOME", "'q' \"x\"",
                       "`id`", "" };
    ZorvSystemLegacy ms(kChild, args, kSysFlagNone);
    EXPECT_EQ(ms.GetStatus(), uint(kStatusReady));
    ms.Run();
    EXPECT_EQ(ms.Wait(), 0u);
    EXPECT_EQ(ReadLines(file), args);
}

TEST(ZorvSystemLegacy, ShellFlagSplitsArguments)
{
    TempDir tmp;
    QString file = tmp.FilePath("args");
    ZorvSystemLegacy ms(kChild, {"--argfile", file, "x y"}, kSysFlagShell);
    ms.Run();
    EXPECT_EQ(ms.Wait(), 0u);
    EXPECT_EQ(ReadLines(file), QStringList({"--argfile", file, "x", "y"}));
}

TEST(ZorvSystemLegacy, BackgroundChildIsDetachedAndWaitReturnsAtOnce)
{
    TempDir tmp;
    QString sid = tmp.FilePath("sid");
    auto ms = std::make_unique<ZorvSystemLegacy>(
        kChild, QStringList{"--sidfile", sid, "--sleep", "60000"},
        kSysFlagBackground);
    ms->Run();
    // The child sleeps for a minute; Wait must not.
    EXPECT_EQ(ms->Wait(0), uint(kStatusRunning));
    EXPECT_EQ(ms->Wait(-1), uint(kStatusRunning));
    ASSERT_TRUE(WaitForFile(sid));
    EXPECT_EQ(ReadLines(sid), QStringList{"leader"});
    ms.reset();   // terminates the child

    // A foreground child stays in our session.
    QString sid2 = tmp.FilePath("sid2");
    ZorvSystemLegacy fg(kChild, {"--sidfile", sid2}, kSysFlagNone);
    fg.Run();
    EXPECT_EQ(fg.Wait(), 0u);
    EXPECT_EQ(ReadLines(sid2), QStringList{"member"});
}

TEST(ZorvSystemLegacy, StatusCodes)
{
    ZorvSystemLegacy exit3(kChild, {"--exit", "3"}, kSysFlagNone);
    exit3.Run();
    EXPECT_EQ(exit3.Wait(), 3u);

    ZorvSystemLegacy missing("/nonexistent/zorvprogram", {}, kSysFlagNone);
    EXPECT_EQ(missing.GetStatus(), uint(kStatusNotExecutable));
    uint errorStatus = 0;
    QObject::connect(&missing, &ZorvSystemLegacy::error,
                     [&](uint status) { errorStatus = status; });
    missing.Run();
    EXPECT_EQ(errorStatus, uint(kStatusNotExecutable));

    // A single line is only taken through the shell.
    ZorvSystemLegacy line(kChild + " --exit 4", kSysFlagNone);
    EXPECT_EQ(line.GetStatus(), uint(kStatusNotUnderstood));
    EXPECT_EQ(zorv_system(kChild + " --exit 4"), 4u);
    EXPECT_EQ(zorv_system("exit 0"), 0u);
}

TEST(ZorvSystemLegacy, TimeOutEndsTheChild)
{
    ZorvSystemLegacy ms(kChild, {"--sleep", "60000"}, kSysFlagNone);
    ms.Run(1);
    uint status = ms.Wait();
    EXPECT_NE(status, 0u);
    EXPECT_NE(status, uint(kStatusRunning));
}

TEST(ZorvSystemLegacy, StandardStreams)
{
    TempDir tmp;
    QString in = tmp.FilePath("stdin");
    ZorvSystemLegacy ms(kChild, {"--stdout", "--stderr", "oops",
                                 "--stdin", in},
                        kSysFlagStdin | kSysFlagStdout | kSysFlagStderr);
    // Only the bytes before a zero byte are delivered.
    EXPECT_EQ(ms.Write(QByteArray("hello\0world", 11)), 5);
    ms.Run();
    EXPECT_EQ(ms.Wait(), 0u);
    EXPECT_EQ(ms.ReadAll(), QByteArray("--stdout\n--stderr\noops\n--stdin\n") +
                                in.toUtf8() + "\n");
    EXPECT_EQ(ms.ReadAllErr(), QByteArray("oops\n"));
    EXPECT_EQ(ReadLines(in), QStringList{"hello"});
}

TEST(ZorvSystemLegacy, PropagatedLoggingOptions)
{
    TempDir tmp;
    QString file = tmp.FilePath("args");
    ZorvSystemLegacy ms(kChild, {"--argfile", file}, kSysFlagPropagateLogs);
    ms.Run();
    EXPECT_EQ(ms.Wait(), 0u);

    QStringList expected {"--argfile", file};
    expected << logPropagateArgList;
    if (!logPropagateQuiet())
        expected << "--quiet";
    EXPECT_EQ(ReadLines(file), expected);
}

TEST(ZorvSystemLegacy, AnonymisedLogCommandAndShellEscape)
{
    ZorvSystemLegacy ms(kChild, {"--secret", "pw"}, kSysFlagAnonLog);
    EXPECT_EQ(ms.GetLogCmd(), kChild + " (anonymized)");

    EXPECT_EQ(ZorvSystemLegacy::ShellEscape("plain"), "plain");
    EXPECT_EQ(ZorvSystemLegacy::ShellEscape("it's here"), "\"it\\'s here\"");
}

TEST(ZorvSystemLegacy, FlagProcessingSetsItsKeys)
{
    struct Case
    {
        const char *command;
        uint        flags;
        QStringList expected;
    };
    const QStringList all {"IsInUI", "RunInBackground", "UseShell",
                           "BlockInputDevs", "DisableDrawing", "ProcessEvents",
                           "DisableUDP", "UseStdin", "UseStdout", "UseStderr",
                           "AutoCleanup", "AnonLog", "OnlyLowExitVal",
                           "PropagateLogs", "SetDirectory"};
    const Case cases[] = {
        {"true", kSysFlagBackground, {"RunInBackground"}},
        {"true", kSysFlagShell, {"UseShell"}},
        {"true", kSysFlagStdin | kSysFlagStdout | kSysFlagStderr,
         {"UseStdin", "UseStdout", "UseStderr"}},
        {"true", kSysFlagAutoCleanup, {}},
        {"true", kSysFlagAutoCleanup | kSysFlagBackground,
         {"RunInBackground", "AutoCleanup"}},
        {"true", kSysFlagAnonLog | kSysFlagLowExitOnly,
         {"AnonLog", "OnlyLowExitVal"}},
        {"true", kSysFlagPropagateLogs, {"PropagateLogs"}},
        // Off the UI thread the UI keys stay unset whatever is asked.
        {"true", kSysFlagProcessEvents | kSysFlagNoUdp, {}},
        {"sleep 1 &", kSysFlagShell, {"RunInBackground", "UseShell"}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 0x%2").arg(c.command).arg(c.flags, 0, 16)
                         .toStdString());
        ZorvSystemLegacy ms;
        ms.SetCommand(c.command, c.flags | kSysFlagShell);
        QStringList expected = c.expected;
        if (!expected.contains("UseShell"))
            expected << "UseShell";
        for (const QString &key : all)
            EXPECT_EQ(ms.GetSetting(key.toLatin1().constData()),
                      expected.contains(key)) << key.toStdString();
    }

    ZorvSystemLegacy bg("sleep 0 &", kSysFlagShell);
    EXPECT_EQ(bg.GetCommand(), "sleep 0");
    EXPECT_TRUE(bg.isBackground());
    // Without the shell a line is never split, "&" or not.
    ZorvSystemLegacy noShell("sleep 0 &", kSysFlagNone);
    EXPECT_EQ(noShell.GetStatus(), uint(kStatusNotUnderstood));
}

TEST(ZorvSystemLegacy, LogOptionsAndAnonymisedLogLines)
{
    QString quiet = logPropagateQuiet() ? QString() : QString(" --quiet");
    ZorvSystemLegacy line("echo hi", kSysFlagShell | kSysFlagPropagateLogs);
    EXPECT_EQ(line.GetCommand(), "echo hi" + logPropagateArgs + quiet);
    EXPECT_TRUE(line.GetArgs().isEmpty());

    ZorvSystemLegacy list("/bin/echo", {"x"},
                          kSysFlagShell | kSysFlagPropagateLogs);
    QStringList expected {"x"};
    expected << logPropagateArgList;
    if (!logPropagateQuiet())
        expected << "--quiet";
    EXPECT_EQ(list.GetArgs(), expected);

    ZorvSystemLegacy bare("/bin/true", {}, kSysFlagAnonLog);
    EXPECT_EQ(bare.GetLogCmd(), "/bin/true (anonymized)");
}

TEST(ZorvSystemLegacy, CommandsThatCannotRun)
{
    SystemLogCapture log;
    ZorvSystemLegacy missing("zorv-no-such-program", {}, kSysFlagNone);
    EXPECT_EQ(missing.GetStatus(), uint(kStatusNotExecutable));
    EXPECT_TRUE(log.WaitFor("ZorvSystemLegacy(zorv-no-such-program) command "
                            "not executable, \n\t\t\teno: "));
    QList<uint> errors;
    QObject::connect(&missing, &ZorvSystemLegacy::error,
                     [&](uint status) { errors << status; });
    missing.Run();
    EXPECT_EQ(errors, QList<uint>({kStatusNotExecutable}));

    // A bare name is looked up along PATH, as exec does.
    ZorvSystemLegacy found("true", {}, kSysFlagNone);
    found.Run();
    EXPECT_EQ(found.Wait(), 0u);

    ZorvSystemLegacy line("true now", kSysFlagNone);
    EXPECT_EQ(line.GetStatus(), uint(kStatusNotUnderstood));
    EXPECT_TRUE(log.WaitFor("ZorvSystemLegacy(true now) command not understood"));

    // A start that fails in the child is a failed start, not an exit code.
    ZorvSystemLegacy nodir("true", kSysFlagShell);
    nodir.SetDirectory("/nonexistent/zorv");
    QList<uint> nodirErrors;
    QObject::connect(&nodir, &ZorvSystemLegacy::error,
                     [&](uint status) { nodirErrors << status; });
    nodir.Run();
    EXPECT_EQ(nodirErrors, QList<uint>({kStatusStartFailed}));
    EXPECT_TRUE(log.WaitFor("CreateProcess() failed"));
}

TEST(ZorvSystemLegacy, OutputArrivesChunkByChunk)
{
    ZorvSystemLegacy ms(kChild, {"--chunks", "3", "300", "--stderr", "oops"},
                        kSysFlagStdout | kSysFlagStderr);
    QList<int> ready;
    bool done = false;
    QObject::connect(&ms, &ZorvSystemLegacy::readDataReady,
                     [&](int fd) { ready << fd; });
    QObject::connect(&ms, &ZorvSystemLegacy::finished, [&]() { done = true; });
    ms.Run();
    ASSERT_TRUE(ProcessUntil([&] { return done; }));
    EXPECT_EQ(ms.ReadAll(), QByteArray("chunk0\nchunk1\nchunk2\n"));
    EXPECT_EQ(ms.ReadAllErr(), QByteArray("oops\n"));
    // Separate writes, separate reads: only a stalled reader merges them.
    EXPECT_GE(ready.count(1), 2);
    EXPECT_LE(ready.count(1), 3);
    EXPECT_GE(ready.count(2), 1);
}

TEST(ZorvSystemLegacy, ChildEchoingLargeInputFinishes)
{
    // The child answers as it reads: output must be drained while the
    // input is still being written.
    QByteArray input(100 * 1024 * 1024, 'e');
    for (int i = 0; i < input.size(); i += 4099)
        input[i] = char('a' + i % 26);
    ZorvSystemLegacy ms(kChild, {"--echo"}, kSysFlagStdin | kSysFlagStdout);
    EXPECT_EQ(ms.Write(input), input.size());
    ms.Run();
    EXPECT_EQ(ms.Wait(), 0u);
    EXPECT_EQ(ms.ReadAll().size(), input.size());
    EXPECT_TRUE(ms.ReadAll() == input);
}

TEST(ZorvSystemLegacy, TimeOutTermsThenKills)
{
    struct Case
    {
        QStringList args;
        const char *line;
        uint        status;
    };
    const Case cases[] = {
        {{"--sleep", "60000"}, "timed out, issuing TERM signal", 15 * 256},
        {{"--ignoreterm", "--sleep", "60000"},
         "timed out, issuing KILL signal", 9 * 256},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.line);
        SystemLogCapture log;
        ZorvSystemLegacy ms(kChild, c.args, kSysFlagNone);
        QList<uint> errors;
        QObject::connect(&ms, &ZorvSystemLegacy::error,
                         [&](uint status) { errors << status; });
        ms.Run(2);
        EXPECT_EQ(ms.Wait(), c.status);
        ASSERT_TRUE(ProcessUntil([&] { return !errors.isEmpty(); }));
        EXPECT_EQ(errors, QList<uint>({c.status}));
        EXPECT_TRUE(log.WaitFor(c.line));
        EXPECT_TRUE(log.Peek().contains(
            QRegularExpression("Managed child \\(Handle: \\d+\\) timed out, "
                               "issuing TERM signal")));
    }
}

TEST(ZorvSystemLegacy, WaitSignalAndNiceOnARunningChild)
{
    SystemLogCapture log;
    ZorvSystemLegacy ms(kChild, {"--sleep", "60000"}, kSysFlagNone);
    ms.Run();
    EXPECT_FALSE(ms.SetNice(10));
    EXPECT_EQ(ms.GetNice(), 0);

    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(ms.Wait(5), uint(kStatusRunning));
    EXPECT_GE(timer.elapsed(), 4900);

    ms.Signal(static_cast<ZorvSignal>(0));
    ms.Signal(static_cast<ZorvSignal>(12));
    EXPECT_TRUE(log.WaitFor("Programmer error: Unknown signal"));
    EXPECT_EQ(log.Peek().count("Programmer error: Unknown signal"), 2);
    EXPECT_EQ(ms.GetStatus(), uint(kStatusRunning));

    // Stop and continue reach the child and leave it running.
    ms.Signal(kSigStop);
    ms.Signal(kSigContinue);
    ms.Signal(kSigTerm);
    EXPECT_EQ(ms.Wait(), uint(15 * 256));
}

// Priorities asked of the runner reach the child only; unset ones leave
// the child with what it inherits.
TEST(ZorvSystemLegacy, NiceAndIOPriorityApplyToTheChildOnly)
{
    auto readOwn = [](const QString &pid) {
        QProcess p;
        p.start("/bin/sh", {"-c", "cut -d' ' -f19 /proc/$1/stat; ionice -p $1",
                            "sh", pid});
        p.waitForFinished(10000);
        return QString::fromUtf8(p.readAllStandardOutput()).split('\n').mid(0, 2);
    };
    const QStringList own = readOwn(QString::number(::getpid()));
    ASSERT_EQ(own.size(), 2);

    struct Case
    {
        const char *label;
        int         nice;     // INT_MIN: not set
        int         ioprio;   // INT_MIN: not set
        QString     niceOut;
        QString     ioOut;
    };
    const Case cases[] = {
        { "preview priorities", 10, 7, "10", "best-effort: prio 7" },
        { "best effort level 0", 3, 0, "3", "best-effort: prio 0" },
        { "idle class", 19, 8, "19", "idle" },
        { "negative I/O priority leaves it", 5, -1, "5", own[1] },
        { "nothing set", INT_MIN, INT_MIN, own[0], own[1] },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.label);
        TempDir tmp;
        QString out = tmp.FilePath("prio");
        ZorvSystemLegacy ms("/bin/sh",
            {"-c", "{ cut -d' ' -f19 /proc/$$/stat; ionice -p $$; } > \"$1\"",
             "sh", out}, kSysFlagNone);
        if (c.nice != INT_MIN)
        {
            EXPECT_TRUE(ms.SetNice(c.nice));
        }
        if (c.ioprio != INT_MIN)
        {
            EXPECT_TRUE(ms.SetIOPrio(c.ioprio));
        }
        ms.Run();
        EXPECT_EQ(ms.Wait(), 0u);
        EXPECT_EQ(ReadLines(out), QStringList({c.niceOut, c.ioOut}));
        EXPECT_EQ(readOwn(QString::number(::getpid())), own);
    }
}

TEST(ZorvSystemLegacy, ChildKeepsOnlyItsStandardDescriptors)
{
    TempDir tmp;
    QString fds = tmp.FilePath("fds");
    int leaky = ::open("/dev/null", O_RDONLY);   // no close-on-exec
    ASSERT_GE(leaky, 0);
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));

    // A child of the same process started elsewhere keeps its exit code:
    // the runner reaps only its own.
    QProcess other;
    other.start("/bin/sh", {"-c", "sleep 0.5; exit 5"});
    ASSERT_TRUE(other.waitForStarted());

    ZorvSystemLegacy ms(kChild, {"--fdfile", fds, "--sleep", "1000"},
                        kSysFlagStdout);
    ms.Run();
    EXPECT_EQ(ms.Wait(), 0u);
    EXPECT_EQ(ReadLines(fds), QStringList({"0", "1", "2"}));

    ASSERT_TRUE(other.waitForFinished(20000));
    EXPECT_EQ(other.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(other.exitCode(), 5);
    ::close(leaky);
}

TEST(ZorvSystemLegacy, BackgroundRunsAreFreedAfterTheirEnd)
{
    EXPECT_EQ(zorv_system(kChild + " --sleep 200", kSysFlagBackground),
              uint(kStatusRunning));

    auto *ms = new ZorvSystemLegacy(kChild + " --sleep 200",
                                    kSysFlagShell | kSysFlagBackground |
                                        kSysFlagAutoCleanup);
    bool destroyed = false;
    QObject::connect(ms, &QObject::destroyed, [&]() { destroyed = true; });
    ms->Run();
    EXPECT_TRUE(ProcessUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return destroyed;
    }));
}

TEST(ZorvSystemLegacy, DeletingARunningBackgroundRunner)
{
    SystemLogCapture log;
    TempDir tmp;
    auto *ms = new ZorvSystemLegacy(kChild, {"--sleep", "60000"},
                                    kSysFlagBackground | kSysFlagStdout);
    ms->Run();
    ASSERT_TRUE(log.WaitFor("has started!"));
    QRegularExpressionMatch m = QRegularExpression(
        "Managed child \\(Handle: (\\d+)\\) has started!").match(log.Peek());
    ASSERT_TRUE(m.hasMatch());
    pid_t pid = m.captured(1).toInt();
    delete ms;
    EXPECT_TRUE(log.WaitFor(
        QString("Structure for child handle %1 already deleted!").arg(pid)));
    EXPECT_FALSE(log.Peek().contains(QString("Managed child (Handle: %1) has "
                                             "exited!").arg(pid)));
}

TEST(ZorvSystemLegacy, NoEndIsReportedAfterShutdown)
{
    QProcess proc;
    proc.start(TEST_CORECHILD_PATH, {"systemshutdown"});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 0);
    QByteArray err = proc.readAllStandardError();
    EXPECT_TRUE(err.contains("I reported=no")) << err.constData();
    EXPECT_TRUE(err.contains("I status=142")) << err.constData();
}

namespace
{
// Records the types of the events that reach it, as the main window would
// see them.
class TypeRecorder : public QObject
{
  public:
    bool event(QEvent *e) override
    {
        m_types << e->type();
        return true;
    }
    QList<int> m_types;
};

class SystemLegacyGUITest : public CoreContextTest
{
  protected:
    void SetUp() override
    {
        CoreContextTest::SetUp();
        m_saved = gCoreContext;
        m_guiCtx = new ZorvCoreContext("0.1", nullptr);
        m_guiCtx->SetGUIObject(&m_types);
        gCoreContext = m_guiCtx;
    }
    void TearDown() override
    {
        gCoreContext = m_saved;
        ZorvCoreContext::SetTeardownHookForTesting(SocketsOnlyTeardown);
        delete m_guiCtx;
        ZorvCoreContext::SetTeardownHookForTesting(nullptr);
        CoreContextTest::TearDown();
    }

    TypeRecorder     m_types;
    ZorvCoreContext *m_guiCtx {nullptr};
    ZorvCoreContext *m_saved {nullptr};
};
} // namespace

TEST_F(SystemLegacyGUITest, UIIsBlockedAroundTheChild)
{
    const QList<int> pre {ZorvEvent::kLockInputDevicesEventType,
                          ZorvEvent::kDisableUDPListenerEventType,
                          ZorvEvent::kPushDisableDrawingEventType};
    const QList<int> post {ZorvEvent::kPopDisableDrawingEventType,
                           ZorvEvent::kEnableUDPListenerEventType,
                           ZorvEvent::kUnlockInputDevicesEventType};

    ZorvSystemLegacy ms("true", {}, kSysFlagNoUdp | kSysFlagProcessEvents);
    EXPECT_TRUE(ms.GetSetting("IsInUI"));
    EXPECT_TRUE(ms.GetSetting("ProcessEvents"));
    ms.Run();
    EXPECT_EQ(m_types.m_types, pre);
    EXPECT_EQ(ms.Wait(), 0u);
    ASSERT_TRUE(ProcessUntil([&] { return m_types.m_types.size() == 6; }));
    EXPECT_EQ(m_types.m_types, pre + post);

    m_types.m_types.clear();
    ZorvSystemLegacy failing("true", kSysFlagShell | kSysFlagNoUdp);
    failing.SetDirectory("/nonexistent/zorv");
    failing.Run();
    EXPECT_EQ(failing.GetStatus(), uint(kStatusStartFailed));
    ASSERT_TRUE(ProcessUntil([&] { return m_types.m_types.size() == 6; }));
    EXPECT_EQ(m_types.m_types, pre + post);

    // Kept input and drawing, and a background line: nothing is blocked.
    m_types.m_types.clear();
    ZorvSystemLegacy keep("true", {}, kSysFlagKeepInputDevs | kSysFlagKeepDrawing);
    EXPECT_FALSE(keep.GetSetting("BlockInputDevs"));
    EXPECT_FALSE(keep.GetSetting("DisableDrawing"));
    ZorvSystemLegacy amp("true &", kSysFlagShell);
    EXPECT_FALSE(amp.GetSetting("IsInUI"));
    EXPECT_FALSE(amp.GetSetting("BlockInputDevs"));
}

TEST(ZorvSystemInterface, WrapperOperations)
{
    std::unique_ptr<ZorvSystem> running(ZorvSystem::Create(
        QStringList{kChild, "--sleep", "60000"}));
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->GetExitValue(), -2);
    EXPECT_EQ(running->GetOutputStream(), nullptr);
    EXPECT_EQ(running->GetInputStream(), nullptr);
    EXPECT_EQ(running->GetCpuPriority(), ZorvSystem::kNormalPriority);

    // Below a second the wait is one second; above, to the nearest one.
    struct Case { uint ms; qint64 atLeast; };
    for (const Case &c : {Case{1, 950}, Case{1499, 950}, Case{1500, 1950}})
    {
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(running->WaitFinished(c.ms));
        EXPECT_GE(timer.elapsed(), c.atLeast) << c.ms;
    }
    running->SendSignal(kSigKill);
    EXPECT_TRUE(running->WaitFinished(0));
    EXPECT_EQ(running->GetExitValue(), 9 * 256);

    std::unique_ptr<ZorvSystem> output(ZorvSystem::Create(
        QStringList{kChild, "--stdout"}, kSysFlagStdout));
    QIODevice *out = output->GetOutputStream();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->readAll(), QByteArray("--stdout\n"));
    EXPECT_EQ(output->GetExitValue(), 0);
}

TEST(ZorvCommandTemplate, ValuesArePositionalParametersInEveryPlace)
{
    const QStringList values {
        "two words", "both ' and \" quotes", "$(id)", "`id`", "a;b", "*",
        "line\nbreak", "back\\slash", "%TEN%", "",
    };
    struct Place
    {
        const char *text;     // %V% stands for the value
        QString     expected; // the one argument, with v for the value
    };
    const Place places[] = {
        {"%V%", "v"},
        {"\"%V%\"", "v"},
        {"'%V%'", "v"},
        {"x%V%y", "xvy"},
        {"\"in %V% dq\"", "in v dq"},
        {"'in %V% sq'", "in v sq"},
    };

    TempDir tmp;
    QString file = tmp.FilePath("args");
    for (const QString &value : values)
    {
        for (const Place &place : places)
        {
            SCOPED_TRACE((value + " @ " + place.text).toStdString());
            ZorvCommandTemplate tmpl(
                QString("'%1' --argfile0 '%2' %3 %V%")
                    .arg(kChild, file, place.text));
            tmpl.Bind("V", value);
            EXPECT_FALSE(!value.isEmpty() && value != "*" &&
                         tmpl.GetScript().contains(value));
            EXPECT_EQ(zorv_system(tmpl), 0u);
            QString expected = place.expected;
            expected.replace("v", value);
            EXPECT_EQ(ReadArgs0(file),
                      QStringList({"--argfile0", file, expected, value}));
        }
    }
}

TEST(ZorvCommandTemplate, ListItemsStaySeparateWordsInEveryPlace)
{
    const QStringList items {"--verbose", "two words", "$(id) ';'"};
    struct Place
    {
        const char *text;         // %L% stands for the list
        QStringList withItems;    // the arguments it gives
        QStringList withoutItems; // the same for an empty list
    };
    const Place places[] = {
        {"%L%", items, {}},
        {"x%L%y", {"x--verbose", "two words", "$(id) ';'y"}, {"xy"}},
        {"\"in %L% dq\"", {"in --verbose", "two words", "$(id) ';' dq"},
         {"in  dq"}},
        {"'in %L% sq'", {"in --verbose", "two words", "$(id) ';' sq"},
         {"in  sq"}},
    };

    TempDir tmp;
    QString file = tmp.FilePath("args");
    for (const Place &place : places)
    {
        for (bool empty : {false, true})
        {
            SCOPED_TRACE(QString("%1 %2").arg(place.text).arg(empty)
                             .toStdString());
            // The second use refers to the same parameters again.
            ZorvCommandTemplate tmpl(
                QString("'%1' --argfile0 '%2' %3 %V% %L%")
                    .arg(kChild, file, place.text));
            tmpl.BindList("L", empty ? QStringList() : items);
            tmpl.Bind("V", "v");
            EXPECT_EQ(tmpl.GetValues().size(), empty ? 1 : 4);
            EXPECT_FALSE(tmpl.GetScript().contains("verbose"));
            EXPECT_EQ(zorv_system(tmpl), 0u);
            QStringList expected {"--argfile0", file};
            expected << (empty ? place.withoutItems : place.withItems) << "v"
                     << (empty ? QStringList() : items);
            EXPECT_EQ(ReadArgs0(file), expected);
        }
    }
}

TEST(ZorvCommandTemplate, WordsAreSeparateBareAndOneTextInQuotes)
{
    const QStringList words {"CARDID", "$(id)", "a';'b"};
    const struct { const char *text; QStringList args; } places[] = {
        {"%W%", words},
        {"\"%W%\"", {"CARDID $(id) a';'b"}},
        {"\"<%W%>\"", {"<CARDID $(id) a';'b>"}},
        {"'<%W%>'", {"<CARDID $(id) a';'b>"}},
    };

    TempDir tmp;
    QString file = tmp.FilePath("args");
    for (const auto &place : places)
    {
        SCOPED_TRACE(place.text);
        ZorvCommandTemplate tmpl(QString("'%1' --argfile0 '%2' %3")
                                     .arg(kChild, file, place.text));
        tmpl.BindWords("W", words);
        EXPECT_EQ(zorv_system(tmpl), 0u);
        EXPECT_EQ(ReadArgs0(file), QStringList({"--argfile0", file}) + place.args);
    }
}

TEST(ZorvCommandTemplate, ManyValuesFunctionsPipesAndBackground)
{
    TempDir tmp;
    QString file = tmp.FilePath("args");
    // The tenth value needs braces: $10 would be $1 followed by "0".
    QString line = QString("'%1' --argfile0 '%2'").arg(kChild, file);
    QStringList expected {"--argfile0", file};
    ZorvCommandTemplate tmpl;
    for (int i = 1; i <= 10; ++i)
    {
        line += QString(" %V%1%").arg(i);
        expected << QString("v%1 $x").arg(i);
    }
    line += " %FN% %UNKNOWN% %lower%";
    expected << "from function" << "%UNKNOWN%" << "%lower%";
    tmpl.SetTemplate(line);
    for (int i = 1; i <= 10; ++i)
        tmpl.Bind(QString("V%1").arg(i), QString("v%1 $x").arg(i));
    tmpl.BindFunction([](QString &text) {
        text.replace("%FN%", "from function");
    });
    EXPECT_EQ(tmpl.GetValues().size(), 11);
    EXPECT_EQ(zorv_system(tmpl), 0u);
    EXPECT_EQ(ReadArgs0(file), expected);

    // Pipes and redirections of the line still work.
    QString out = tmp.FilePath("tee");
    ZorvCommandTemplate pipe(QString("printf %s %T% | tee '%1' >/dev/null").arg(out));
    pipe.Bind("T", "a b; rm -rf x");
    EXPECT_EQ(zorv_system(pipe), 0u);
    EXPECT_EQ(ReadLines(out), QStringList("a b; rm -rf x"));

    // A trailing "&" runs in the background.
    ZorvCommandTemplate bg(QString("'%1' --sleep 500 &").arg(kChild));
    EXPECT_TRUE(bg.IsBackground());
    EXPECT_EQ(zorv_system(bg), uint(kStatusRunning));

    // Log options end the script as references too.
    ZorvCommandTemplate logs("echo %T%");
    logs.Bind("T", "x");
    QStringList args = logs.GetArguments(kSysFlagPropagateLogs);
    QStringList options = logPropagateArgList;
    if (!logPropagateQuiet())
        options << "--quiet";
    EXPECT_EQ(args.mid(0, 4), QStringList({"-c", args[1], "zorv", "x"}));
    EXPECT_EQ(args.mid(4), options);
    EXPECT_TRUE(args[1].startsWith("echo \"${1}\""));
    EXPECT_EQ(args[1].count("${"), 1 + options.size());
}
