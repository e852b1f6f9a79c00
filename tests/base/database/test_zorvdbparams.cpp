// Connection parameters, old-style settings files and the command splitter.
#include <gtest/gtest.h>

#include <QDir>

#include "dbtesthelpers.h"
#include "database/oldsettings.h"
#include "fuzzseed.h"
#include "outputcapture.h"
#include "tempdir.h"
#include "database/zorvdbparams.h"
#include "system/zorvmiscutil.h"

using namespace dbtest;

TEST(DatabaseParams, Defaults)
{
    DatabaseParams p;
    EXPECT_EQ(p.hostName, "localhost");
    EXPECT_TRUE(p.pingHost);
    EXPECT_EQ(p.port, 3306);
    EXPECT_EQ(p.userName, "zorvtv");
    EXPECT_EQ(p.password, "qabnex");
    EXPECT_EQ(p.databaseName, "zorvconverg");
    EXPECT_EQ(p.driverType, "QMYSQL");
    EXPECT_FALSE(p.localHostNameEnabled);
    EXPECT_EQ(p.localHostName, "my-unique-identifier-goes-here");
    EXPECT_FALSE(p.wakeEnabled);
    EXPECT_EQ(p.wakeReconnectWait, 0);
    EXPECT_EQ(p.wakeRetryCount, 5);
    EXPECT_EQ(p.wakeCommand, "echo 'WOLsqlServerCommand not set'");
    EXPECT_FALSE(p.forceSave);
    EXPECT_TRUE(p.IsValid("config.xml"));

    DatabaseParams changed;
    changed.hostName = "db";
    changed.port = 1;
    changed.wakeEnabled = true;
    changed.forceSave = true;
    changed.serverVersion = changed.serverBranch = changed.serverProtocol =
        changed.serverBinary = changed.serverSchema = "x";
    changed.LoadDefaults();
    EXPECT_EQ(changed, p);
    EXPECT_FALSE(changed.forceSave);
    for (const QString *text : {&changed.serverVersion, &changed.serverBranch,
                                &changed.serverProtocol, &changed.serverBinary,
                                &changed.serverSchema})
        EXPECT_TRUE(text->isEmpty());
}

TEST(DatabaseParams, ValidityNamesTheFirstEmptyField)
{
    struct Case { const char *emptied; const char *line; };
    const Case cases[] = {
        { "host user", "DBHostName is not set in config.xml" },
        { "user", "DBUserName is not set in config.xml" },
        { "password name", "DBPassword is not set in config.xml" },
        { "name", "DBName is not set in config.xml" },
    };
    LogScope logs(VB_GENERAL, LOG_INFO);
    int serial = 100;
    for (const Case &c : cases)
    {
        DatabaseParams p;
        QString emptied = c.emptied;
        if (emptied.contains("host"))
            p.hostName.clear();
        if (emptied.contains("user"))
            p.userName.clear();
        if (emptied.contains("password"))
            p.password.clear();
        if (emptied.contains("name"))
            p.databaseName.clear();

        OutputCapture out(1);
        QByteArray marker = LogMarker(serial++);
        EXPECT_FALSE(p.IsValid("config.xml"));
        ASSERT_TRUE(out.WaitFor(LogMarker(serial++)));
        QByteArray text = After(out.Stop(), marker);
        EXPECT_TRUE(text.contains(c.line)) << text.constData();
        EXPECT_EQ(text.count(" is not set in "), 1) << text.constData();
        EXPECT_FALSE(text.contains("qabnex"));
    }
}

TEST(DatabaseParams, Equality)
{
    struct Case
    {
        const char *what;
        void (*change)(DatabaseParams &);
        bool equal;
    };
    const Case cases[] = {
        { "host", [](DatabaseParams &p) { p.hostName = "Localhost"; }, false },
        { "ping", [](DatabaseParams &p) { p.pingHost = false; }, false },
        { "port", [](DatabaseParams &p) { p.port = 3307; }, false },
        { "user", [](DatabaseParams &p) { p.userName = "x"; }, false },
        { "password", [](DatabaseParams &p) { p.password = "x"; }, false },
        { "database", [](DatabaseParams &p) { p.databaseName = "x"; }, false },
        { "driver", [](DatabaseParams &p) { p.driverType = "x"; }, false },
        { "local host flag",
          [](DatabaseParams &p) { p.localHostNameEnabled = true; }, false },
        { "wake flag", [](DatabaseParams &p) { p.wakeEnabled = true; }, false },
        { "local name off",
          [](DatabaseParams &p) { p.localHostName = "x"; }, true },
        { "wake command off",
          [](DatabaseParams &p) { p.wakeCommand = "x"; }, true },
        { "wake wait off",
          [](DatabaseParams &p) { p.wakeReconnectWait = 9; }, true },
        { "wake count off",
          [](DatabaseParams &p) { p.wakeRetryCount = 9; }, true },
        { "force save", [](DatabaseParams &p) { p.forceSave = true; }, true },
        { "versions",
          [](DatabaseParams &p) {
              p.serverVersion = p.serverBranch = p.serverProtocol =
                  p.serverBinary = p.serverSchema = "9";
          }, true },
    };
    for (const Case &c : cases)
    {
        DatabaseParams a;
        DatabaseParams b;
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }

    // Under their flags the guarded fields count.
    DatabaseParams a;
    DatabaseParams b;
    a.localHostNameEnabled = b.localHostNameEnabled = true;
    b.localHostName = "other";
    EXPECT_NE(a, b);
    for (auto change : {+[](DatabaseParams &p) { p.wakeCommand = "x"; },
                        +[](DatabaseParams &p) { p.wakeReconnectWait = 9; },
                        +[](DatabaseParams &p) { p.wakeRetryCount = 9; }})
    {
        DatabaseParams c;
        DatabaseParams d;
        c.wakeEnabled = d.wakeEnabled = true;
        EXPECT_EQ(c, d);
        change(d);
        EXPECT_NE(c, d);
    }
}

TEST(OldSettings, ReadsKeyValueLines)
{
    TempDir tmp;
    const QByteArray text =
        "# comment=ignored\n"
        "\n"
        "no equals sign\n"
        "plain=value\n"
        "int Width=5\n"
        "intWidth=7\n"
        "str Name=a=b\n"
        "flt Ratio=1.5\n"
        "spaced = both \n"
        "crlf=x\r\n"
        "Number=12abc\n"
        "plain=later\n"
        "last=no newline";
    WriteSeed("fuzz_oldsettings", text);
    QString path = tmp.WriteFile("look.txt", text);
    Settings s(path);

    EXPECT_EQ(s.GetSetting("plain"), "later");
    EXPECT_EQ(s.GetNumSetting("Width", 0), 5);
    EXPECT_EQ(s.GetNumSetting("idth", 0), 7);
    EXPECT_EQ(s.GetSetting("Name"), "a=b");
    EXPECT_FLOAT_EQ(s.GetFloatSetting("Ratio", 0.0F), 1.5F);
    EXPECT_EQ(s.GetSetting("spaced "), " both ");
    EXPECT_EQ(s.GetSetting("spaced", "d"), "d");
    EXPECT_EQ(s.GetSetting("crlf"), "x\r");
    EXPECT_EQ(s.GetSetting("last"), "no newline");
    EXPECT_EQ(s.GetSetting("# comment", "d"), "d");
    EXPECT_EQ(s.GetSetting("no equals sign", "d"), "d");
    EXPECT_EQ(s.GetNumSetting("Number", 3), 3);
    EXPECT_EQ(s.GetNumSetting("plain", 4), 4);
    EXPECT_FLOAT_EQ(s.GetFloatSetting("plain", 2.5F), 2.5F);
    EXPECT_EQ(s.GetSetting("absent", "dflt"), "dflt");

    s.SetSetting("i", 42);
    s.SetSetting("f", 1234567.0F);
    s.SetSetting("g", 0.000012345678F);
    s.SetSetting("h", 3.25F);
    EXPECT_EQ(s.GetSetting("i"), "42");
    EXPECT_EQ(s.GetSetting("f"), "1.23457e+06");
    EXPECT_EQ(s.GetSetting("g"), "1.23457e-05");
    EXPECT_EQ(s.GetSetting("h"), "3.25");
}

TEST(OldSettings, LoadsTheFourPlacesInOrder)
{
    TempDir prefix;
    TempDir conf;
    TempDir cwd;
    prefix.WriteFile("share/zorvtv/look.txt", "a=share\nb=share\nc=share\n");
    prefix.WriteFile("etc/zorvtv/look.txt", "b=etc\nc=etc\n");
    conf.WriteFile("look.txt", "c=conf\nd=conf\n");
    cwd.WriteFile("look.txt", "d=cwd\n");

    QString oldDir = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(cwd.Path()));
    {
        Settings s("none-here.txt");
        EXPECT_TRUE(s.LoadSettingsFiles("look.txt", prefix.Path(),
                                        conf.Path()));
        EXPECT_EQ(s.GetSetting("a"), "share");
        EXPECT_EQ(s.GetSetting("b"), "etc");
        EXPECT_EQ(s.GetSetting("c"), "conf");
        EXPECT_EQ(s.GetSetting("d"), "cwd");
    }
    {
        // Only the file in the current directory.
        Settings s("none-here.txt");
        EXPECT_TRUE(s.LoadSettingsFiles("look.txt", "/nonexistent",
                                        "/nonexistent"));
        EXPECT_EQ(s.GetSetting("d"), "cwd");
    }
    {
        LogScope logs(VB_FILE, LOG_INFO);
        Settings s("none-here.txt");
        OutputCapture out(1);
        QByteArray marker = LogMarker(200);
        EXPECT_FALSE(s.LoadSettingsFiles("missing.txt", prefix.Path(),
                                         conf.Path()));
        ASSERT_TRUE(out.WaitFor(LogMarker(201)));
        QByteArray text = After(out.Stop(), marker);
        EXPECT_EQ(text.count("No such file "), 4) << text.constData();
        EXPECT_TRUE(text.contains("(old)Settings::ReadSettings(./missing.txt)"
                                  " - No such file ./missing.txt"))
            << text.constData();
    }
    ASSERT_TRUE(QDir::setCurrent(oldDir));
}

TEST(SplitCommandLine, Table)
{
    struct Case { QString line; bool ok; QStringList words; };
    const Case cases[] = {
        { "wake host", true, {"wake", "host"} },
        { "  wake \t host\n", true, {"wake", "host"} },
        { "echo 'a b;c'", true, {"echo", "a b;c"} },
        { "echo \"a 'b' \\\"c\\\" \\$HOME\"", true,
          {"echo", "a 'b' \"c\" \\$HOME"} },
        { "echo a\\ b \\'x", true, {"echo", "a b", "'x"} },
        { "echo $HOME `id` $(id) ~ *", true,
          {"echo", "$HOME", "`id`", "$(id)", "~", "*"} },
        { "echo ab'c d'\"e\"f", true, {"echo", "abc def"} },
        { "echo '' \"\"", true, {"echo", "", ""} },
        { "echo 'a\\b'", true, {"echo", "a\\b"} },
        { "echo 'open", false, {} },
        { "echo \"open", false, {} },
        { "echo trailing\\", false, {} },
        { "", false, {} },
        { "   ", false, {} },
    };
    for (const Case &c : cases)
    {
        bool ok = !c.ok;
        QStringList words = SplitCommandLine(c.line, &ok);
        EXPECT_EQ(ok, c.ok) << c.line.toStdString();
        EXPECT_EQ(words, c.words) << c.line.toStdString() << " gave "
                                  << words.join("|").toStdString();
    }
}
