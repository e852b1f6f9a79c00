// The child-process runner against the test child program.
#include <gtest/gtest.h>

#include <QFile>
#include <QThread>

#include <memory>

#include "tempdir.h"
#include "logging/zorvlogging.h"
#include "logging/verbosecontrol.h"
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
