// Turning parsed options into process configuration: logging, settings
// overrides, log file and pid file.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <unistd.h>

#include "commandlinetesthelpers.h"
#include "tempdir.h"
#include "core/zorvcommandlineparser.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"
#include "zorvversion.h"

namespace
{

class ConfigParser : public ZorvCommandLineParser
{
  public:
    explicit ConfigParser(bool logging = true)
        : ZorvCommandLineParser("configtest")
    {
        addHelp();
        addWindowed();
        addMouse();
        addDaemon();
        addSettingsOverride();
        addPIDFile();
        if (logging)
            addLogging();
    }
};

bool ParseQuiet(ZorvCommandLineParser &parser, const QStringList &args)
{
    bool ok = false;
    ParseCaptured(parser, args, &ok);
    return ok;
}

// In a child: parses args, runs ConfigureLogging and prints what it set,
// then stops the logger so that its console lines are out.
int ConfigureInChild(const QStringList &args, unsigned progress = 0)
{
    ConfigParser parser;
    EXPECT_TRUE(ParseQuiet(parser, args));
    int res = parser.ConfigureLogging("general", progress);
    printf("RESULT=%d MASK=0x%llx LEVEL=%d FACILITY=%d\n", res,
           static_cast<unsigned long long>(verboseMask), logLevel,
           parser.GetSyslogFacility());
    printf("VERBOSE=[%s]\n", verboseString.toLocal8Bit().constData());
    printf("PROPAGATE=[%s]\n", logPropagateArgs.toLocal8Bit().constData());
    if (res == 0)
        printf("FILEPATH=[%s]\n",
               parser.toString("filepath").toLocal8Bit().constData());
    fflush(stdout);
    logStop();
    return res;
}

QString Field(const QByteArray &out, const char *name)
{
    QRegularExpression re(QString("%1=\\[([^\\]]*)\\]").arg(name));
    auto m = re.match(QString::fromLocal8Bit(out));
    return m.hasMatch() ? m.captured(1) : QString("<missing>");
}

} // namespace

// -------------------------------------------------------------------------
// ConfigureLogging, one process per case

#define CHILD_CASE(NAME, ...)                                                 \
    if (IsCommandLineChild(#NAME))                                            \
    {                                                                         \
        ConfigureInChild(__VA_ARGS__);                                        \
        return;                                                               \
    }                                                                         \
    QByteArray out = RunCommandLineChild("CommandLineConfig", #NAME);

TEST(CommandLineConfig, LoggingDefaults)
{
    CHILD_CASE(LoggingDefaults, {});
    const QString mask = QString::number(VB_GENERAL | VB_STDIO | VB_FLUSH, 16);
    EXPECT_TRUE(out.contains(QString("RESULT=0 MASK=0x%1 LEVEL=6 FACILITY=-2")
                             .arg(mask).toLatin1())) << out.constData();
    EXPECT_EQ(QString(""), Field(out, "FILEPATH"));
    EXPECT_EQ(QString(" --verbose general --loglevel info"),
              Field(out, "PROPAGATE"));
    // The start-up lines through the console logger.
    // The application's name, not the parser's.
    EXPECT_TRUE(out.contains(QString("%1 version: %2 [%3] %4")
                             .arg(QCoreApplication::applicationName(),
                                  ZORV_SOURCE_BRANCH, ZORV_SOURCE_VERSION,
                                  ZORV_WEB_ADDRESS).toLatin1()))
        << out.constData();
    EXPECT_TRUE(out.contains(QString("Qt version: compile: %1, runtime: %2")
                             .arg(ZORV_QT_BUILD_VERSION, qVersion())
                             .toLatin1())) << out.constData();
    EXPECT_TRUE(out.contains("Enabled verbose msgs:  general"))
        << out.constData();
}

TEST(CommandLineConfig, LoggingQuietTwice)
{
    CHILD_CASE(LoggingQuietTwice, { "-q", "-q" });
    EXPECT_TRUE(out.contains("RESULT=0 MASK=0x0 ")) << out.constData();
    EXPECT_EQ(QString("none"), Field(out, "VERBOSE"));
    EXPECT_TRUE(Field(out, "PROPAGATE").endsWith("--quiet --quiet"))
        << out.constData();
}

TEST(CommandLineConfig, LoggingProgressEmptiesMask)
{
    CHILD_CASE(LoggingProgressEmptiesMask, { "-q" }, 2);
    EXPECT_TRUE(out.contains("RESULT=0 MASK=0x0 ")) << out.constData();
    // quiet itself stays 1.
    EXPECT_TRUE(Field(out, "PROPAGATE").endsWith("info --quiet"))
        << out.constData();
}

TEST(CommandLineConfig, LoggingVerboseInt)
{
    CHILD_CASE(LoggingVerboseInt, { "-V", "6", "--loglevel", "WARNING" });
    const QString mask = QString::number(6 | VB_STDIO | VB_FLUSH, 16);
    EXPECT_TRUE(out.contains(QString("RESULT=0 MASK=0x%1 LEVEL=4 ")
                             .arg(mask).toLatin1())) << out.constData();
    EXPECT_EQ(QString(" general"), Field(out, "VERBOSE"));
}

TEST(CommandLineConfig, LoggingUnknownLevel)
{
    CHILD_CASE(LoggingUnknownLevel, { "--loglevel", "loud" });
    EXPECT_TRUE(out.contains("Unknown log level: loud\n")) << out.constData();
    EXPECT_TRUE(out.contains("RESULT=132 ")) << out.constData();
    // Logging never started: nothing propagated.
    EXPECT_EQ(QString(""), Field(out, "PROPAGATE"));
}

TEST(CommandLineConfig, LoggingVerboseHelp)
{
    CHILD_CASE(LoggingVerboseHelp, { "-v", "help" });
    EXPECT_TRUE(out.contains("RESULT=132 ")) << out.constData();
    EXPECT_EQ(QString(""), Field(out, "PROPAGATE"));
    EXPECT_FALSE(out.contains("Enabled verbose msgs")) << out.constData();
}

TEST(CommandLineConfig, LoggingDaemonQuiet)
{
    CHILD_CASE(LoggingDaemonQuiet, { "-d", "-v", "general,network",
                                     "--syslog", "NONE" });
    const QString mask =
        QString::number(VB_GENERAL | VB_NETWORK | VB_STDIO | VB_FLUSH, 16);
    EXPECT_TRUE(out.contains(QString("RESULT=0 MASK=0x%1 LEVEL=6 FACILITY=-2")
                             .arg(mask).toLatin1())) << out.constData();
    EXPECT_TRUE(Field(out, "PROPAGATE").endsWith("--loglevel info --quiet"))
        << out.constData();
}

TEST(CommandLineConfig, LoggingLogPathDirectory)
{
    static TempDir dir;
    if (IsCommandLineChild("LoggingLogPathDirectory"))
    {
        ConfigureInChild({ "--logpath", qEnvironmentVariable("ZORV_CMD_DIR") });
        return;
    }
    QByteArray out = RunCommandLineChild("CommandLineConfig",
                                         "LoggingLogPathDirectory",
                                         { "ZORV_CMD_DIR=" + dir.Path() });
    QString path = Field(out, "FILEPATH");
    QRegularExpression re(QRegularExpression::escape(dir.Path()) +
                          "/zorvtests\\.\\d{14}\\.\\d+\\.log");
    EXPECT_TRUE(re.match(path).hasMatch()) << qPrintable(path);
    EXPECT_TRUE(Field(out, "PROPAGATE").contains(" --logpath " + dir.Path()))
        << out.constData();
}

TEST(CommandLineConfig, LoggingLogPathPlainFile)
{
    static TempDir dir;
    if (IsCommandLineChild("LoggingLogPathPlainFile"))
    {
        ConfigureInChild({ "--logpath", qEnvironmentVariable("ZORV_CMD_FILE") });
        return;
    }
    QString file = dir.WriteFile("plain", "x");
    QByteArray out = RunCommandLineChild("CommandLineConfig",
                                         "LoggingLogPathPlainFile",
                                         { "ZORV_CMD_FILE=" + file });
    EXPECT_TRUE(out.contains((file + " is not a directory, disabling logfiles")
                             .toLocal8Bit())) << out.constData();
    EXPECT_EQ(QString(""), Field(out, "FILEPATH"));
    EXPECT_FALSE(Field(out, "PROPAGATE").contains("--logpath"))
        << out.constData();
}

// -------------------------------------------------------------------------
// Single logging options, in this process (nothing is started)

TEST(CommandLineConfig, LogFilePathValues)
{
    TempDir dir;
    ConfigParser parser;
    ASSERT_TRUE(ParseQuiet(parser, { "--logpath", dir.Path() }));
    QString path = parser.GetLogFilePath();
    QString name = QString("%1.%2.%3.log")
        .arg(QCoreApplication::applicationName(), "(\\d{14})")
        .arg(getpid());
    QRegularExpression re("^" + QRegularExpression::escape(dir.Path() + "/") +
                          name.replace(".", "\\.").replace("\\.(", ".(") + "$");
    EXPECT_TRUE(re.match(path).hasMatch()) << qPrintable(path);
    EXPECT_EQ(dir.Path(), parser.toString("logdir"));
    EXPECT_EQ(QFileInfo(path).fileName(), parser.toString("logfile"));
    EXPECT_EQ(path, parser.toString("filepath"));

    ConfigParser none;
    ASSERT_TRUE(ParseQuiet(none, {}));
    EXPECT_TRUE(none.GetLogFilePath().isEmpty());
    EXPECT_FALSE(none.toBool("filepath"));
}

TEST(CommandLineConfig, LevelAndFacilityReaders)
{
    struct Case
    {
        QStringList args;
        LogLevel_t level;
        int facility;
    };
    const Case cases[] = {
        { {}, LOG_INFO, -2 },
        { { "--loglevel", "warning" }, LOG_WARNING, -2 },
        { { "--loglevel", "WARNING", "--syslog", "NONE" }, LOG_WARNING, -2 },
        { { "--loglevel", "debug", "--syslog", "local0" }, LOG_DEBUG, -2 },
    };
    for (const auto &tc : cases)
    {
        ConfigParser parser;
        ASSERT_TRUE(ParseQuiet(parser, tc.args));
        EXPECT_EQ(tc.level, parser.GetLogLevel());
        EXPECT_EQ(tc.facility, parser.GetSyslogFacility());
    }

    // Without the logging set the level reads as info.
    ConfigParser bare(false);
    EXPECT_EQ(LOG_INFO, bare.GetLogLevel());

    ConfigParser bad;
    ASSERT_TRUE(ParseQuiet(bad, { "--loglevel", "loud" }));
    OutputCapture err(2);
    EXPECT_EQ(LOG_UNKNOWN, bad.GetLogLevel());
    EXPECT_EQ(QByteArray("Unknown log level: loud\n"), err.Stop());
}

// -------------------------------------------------------------------------
// Settings overrides

TEST(CommandLineConfig, OverrideFileLines)
{
    TempDir dir;
    QString file = dir.WriteFile("overrides",
        "A=1\n"
        "B = 2\n"
        "'C'='3'\n"
        "D=\n"
        "E=5=6\n"
        "#F=7\n"
        "G==1\n"
        "=H\n"
        "# a comment\n"
        "\"Q\"=\"x'\n"
        "R=crlf\r\n"
        "A=9\n");
    ConfigParser parser;
    ASSERT_TRUE(ParseQuiet(parser, { "--override-settings-file", file }));
    QMap<QString, QString> want {
        { "A", "9" }, { "B ", " 2" }, { "C", "3" }, { "#F", "7" },
        { "G", "1" }, { "Q", "x" }, { "R", "crlf\r" } };
    EXPECT_EQ(want, parser.GetSettingsOverride());
}

TEST(CommandLineConfig, OverrideLongLineIsSplit)
{
    TempDir dir;
    // 1022 bytes make one piece; the rest of the line is a line of its own.
    QByteArray line = "K=" + QByteArray(1020, 'v') + "L=2\n";
    QString file = dir.WriteFile("long", line);
    ConfigParser parser;
    ASSERT_TRUE(ParseQuiet(parser, { "--override-settings-file", file }));
    QMap<QString, QString> got = parser.GetSettingsOverride();
    EXPECT_EQ(QString(1020, 'v'), got.value("K"));
    EXPECT_EQ(QString("2"), got.value("L"));
}

TEST(CommandLineConfig, OverridePrecedence)
{
    TempDir dir;
    QString file = dir.WriteFile("o", "A=2\nHideMouseCursor=5\n");
    ConfigParser parser;
    ASSERT_TRUE(ParseQuiet(parser, {
        "-O", "A=1", "-O", "RunFrontendInWindow=0", "-O", "Z=z",
        "--override-settings-file", file, "--windowed",
        "--no-mouse-cursor" }));
    QMap<QString, QString> want { { "A", "2" }, { "HideMouseCursor", "1" },
                                  { "RunFrontendInWindow", "1" },
                                  { "Z", "z" } };
    EXPECT_EQ(want, parser.GetSettingsOverride());
    // Read once: a second call after the file has gone gives the same map,
    // and the merged map now lives in the option.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(want, parser.GetSettingsOverride());
    EXPECT_EQ(want, parser.toMap("overridesettings"));

    struct Case
    {
        QStringList args;
        QMap<QString, QString> want;
    };
    const Case cases[] = {
        { {}, {} },
        { { "-nw" }, { { "RunFrontendInWindow", "0" } } },
        { { "--mouse-cursor" }, { { "HideMouseCursor", "0" } } },
        { { "--no-mouse-cursor" }, { { "HideMouseCursor", "1" } } },
    };
    for (const auto &tc : cases)
    {
        ConfigParser p;
        ASSERT_TRUE(ParseQuiet(p, tc.args));
        EXPECT_EQ(tc.want, p.GetSettingsOverride());
    }

    // "--windowed" with "--no-windowed" never gets this far.
    ConfigParser both;
    EXPECT_FALSE(ParseQuiet(both, { "--windowed", "--no-windowed" }));
}

TEST(CommandLineConfig, OverrideFileMissing)
{
    TempDir dir;
    QString missing = dir.FilePath("nope");
    ConfigParser parser;
    ASSERT_TRUE(ParseQuiet(parser, { "-O", "A=1", "--override-settings-file",
                                     missing }));
    OutputCapture err(2);
    QMap<QString, QString> got = parser.GetSettingsOverride();
    EXPECT_EQ((QByteArray("Failed to open the override settings file: '") +
               missing.toLatin1() + "'\n"), err.Stop());
    EXPECT_EQ((QMap<QString, QString>{ { "A", "1" } }), got);

    // Without the set, the merged map gets an option of its own.
    ZorvCommandLineParser bare("bare");
    bare.addWindowed();
    ASSERT_TRUE(ParseQuiet(bare, { "-w" }));
    EXPECT_EQ((QMap<QString, QString>{ { "RunFrontendInWindow", "1" } }),
              bare.GetSettingsOverride());
    EXPECT_EQ(bare.GetSettingsOverride(), bare.toMap("overridesettings"));
}

TEST(CommandLineConfig, OverrideVerboseAndApply)
{
    if (!gCoreContext)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);

    OutputCapture trace(2);
    qputenv("VERBOSE_PARSER", "1");
    ConfigParser parser;
    qunsetenv("VERBOSE_PARSER");
    ArgVector vec({ "-O", "ZorvCmdTestKey=forced", "-O",
                    "ZorvCmdTestKeyWithAVeryLongNameBeyond30=x" });
    ASSERT_TRUE(parser.Parse(vec.argc(), vec.argv()));
    trace.Stop();

    OutputCapture err(2);
    parser.ApplySettingsOverride();
    QByteArray text = err.Stop();
    EXPECT_TRUE(text.startsWith("Applying settings override\nOption Overrides:\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("    " + QByteArray("ZorvCmdTestKey")
                              .rightJustified(30) + " - forced\n"))
        << text.constData();
    EXPECT_TRUE(text.contains("    ZorvCmdTestKeyWithAVeryLongNameBeyond30 - x\n"))
        << text.constData();

    EXPECT_EQ(QString("forced"),
              gCoreContext->GetSetting("ZorvCmdTestKey", "unset"));
    EXPECT_EQ(QString("x"), gCoreContext->GetSetting(
                  "zorvcmdtestkeywithaverylongnamebeyond30", "unset"));
    gCoreContext->ClearOverrideSettingForSession("ZorvCmdTestKey");
    gCoreContext->ClearOverrideSettingForSession(
        "ZorvCmdTestKeyWithAVeryLongNameBeyond30");

    // One entry A=1: 33 blanks before it; an empty map still prints the
    // heading.
    OutputCapture quiet(2);
    qputenv("VERBOSE_PARSER", "");
    ConfigParser one;
    ConfigParser empty;
    qunsetenv("VERBOSE_PARSER");
    ArgVector a({ "-O", "A=1" });
    ASSERT_TRUE(one.Parse(a.argc(), a.argv()));
    ArgVector b({});
    ASSERT_TRUE(empty.Parse(b.argc(), b.argv()));
    quiet.Stop();
    OutputCapture err2(2);
    one.GetSettingsOverride();
    empty.GetSettingsOverride();
    EXPECT_EQ(QByteArray("Option Overrides:\n") + QByteArray(33, ' ') +
              "A - 1\nOption Overrides:\n", err2.Stop());
}

// -------------------------------------------------------------------------
// Daemonize: ignores SIGPIPE for the whole process, so in a child

TEST(CommandLineConfig, Daemonize)
{
    if (IsCommandLineChild("Daemonize"))
    {
        TempDir dir;
        struct Case
        {
            QStringList args;
            QString user;
            int result;
            const char *err;
        };
        const QString pidfile = dir.FilePath("app.pid");
        const QString missing = dir.FilePath("nodir/app.pid");
        const Case cases[] = {
            { { "-d", "--pidfile", pidfile }, "", 145,
              "Failed to daemonize: \n\t\t\teno: " },
            { { "--pidfile", pidfile }, "zorv", 136,
              "--user option is not supported on Windows\n" },
            { { "-d", "--pidfile", missing }, "", 145,
              "Failed to daemonize: " },
            { { "--pidfile", missing }, "", 136,
              "Could not open pid file: \n\t\t\teno: No such file or "
              "directory (2)\n" },
            { {}, "", 0, "" },
        };
        for (const auto &tc : cases)
        {
            SCOPED_TRACE(tc.args.join(' ').toStdString());
            dir.WriteFile("app.pid", "old\n");
            ConfigParser parser;
            ASSERT_TRUE(ParseQuiet(parser, tc.args));
            if (!tc.user.isEmpty())
                parser.SetValue("username", QVariant(tc.user));
            OutputCapture err(2);
            EXPECT_EQ(tc.result, parser.Daemonize());
            QByteArray text = err.Stop();
            EXPECT_TRUE(text.startsWith(tc.err)) << text.constData();
            // Refusals leave the pid file as it was.
            QFile f(pidfile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(QByteArray("old\n"), f.readAll());
            EXPECT_FALSE(QFileInfo::exists(missing));
        }

        ConfigParser parser;
        ASSERT_TRUE(ParseQuiet(parser, { "-p", pidfile }));
        EXPECT_EQ(0, parser.Daemonize());
        QFile f(pidfile);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QByteArray::number(getpid()) + "\n", f.readAll());
        return;
    }
    RunCommandLineChild("CommandLineConfig", "Daemonize");
}
