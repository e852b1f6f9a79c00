// Settings overrides, wrapList, install directories and the core context.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

#include "outputcapture.h"
#include "zorvcorecontext.h"
#include "zorvdb.h"
#include "zorvdirs.h"
#include "zorvlogging.h"
#include "zorvmiscutil.h"

namespace
{
void EnsureCoreContext(void)
{
    if (!gCoreContext)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
    if (gCoreContext->GetHostName().isEmpty())
        gCoreContext->SetLocalHostname("zorvtesthost");
}

void StartConsoleLogging(void)
{
    verboseMask |= VB_GENERAL;
    if (logLevel < LOG_INFO)
        logLevel = LOG_INFO;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
}

// Restores an environment variable when the test ends.
class EnvGuard
{
  public:
    explicit EnvGuard(const char *name)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
          m_value(qgetenv(name)) {}
    ~EnvGuard()
    {
        if (m_had)
            qputenv(m_name, m_value);
        else
            qunsetenv(m_name);
    }

  private:
    const char *m_name;
    bool        m_had;
    QByteArray  m_value;
};
}

TEST(SettingsOverride, SchemaVersionIsRefusedInAnyCase)
{
    EnsureCoreContext();
    StartConsoleLogging();

    for (const char *key : {"DBSchemaVer", "dbschemaver", "DBSCHEMAVER"})
    {
        OutputCapture out(1);
        gCoreContext->OverrideSettingForSession(key, "9999");
        QByteArray expected = QString("ERROR: Refusing to allow override "
                                      "for '%1'.").arg(key).toUtf8();
        EXPECT_TRUE(out.WaitFor(expected)) << out.Peek().constData();
        out.Stop();
        EXPECT_EQ(gCoreContext->GetSetting("DBSchemaVer", "none"), "none");
        EXPECT_EQ(GetZorvDB()->GetSetting("dbschemaver"), "");
    }
}

TEST(WrapList, Table)
{
    struct Case { QStringList in; int width; QStringList out; };
    const QString word20 = "abcdefghijklmnopqrst";
    const Case cases[] = {
        // Widths below 5 count as 5.
        { {"abcd efgh"}, 3, {"abcd", "efgh"} },
        { {"abcd efgh"}, 5, {"abcd", "efgh"} },
        { {"short"}, 10, {"short"} },
        // A blank right at the width, right after it, or earlier.
        { {"abcde fgh"}, 6, {"abcde", "fgh"} },
        { {"abcde   fgh"}, 5, {"abcde", "fgh"} },
        { {"ab cdefgh ij"}, 6, {"ab", "cdefgh", "ij"} },
        // A word too long for the line: width - 1 letters and "-", the rest
        // wrapped again.
        { {word20}, 10, {"abcdefghi-", "jklmnopqr-", "st"} },
        { {"one two three four", "x"}, 9, {"one two", "three", "four", "x"} },
    };
    for (const auto &c : cases)
    {
        QStringList list = c.in;
        wrapList(list, c.width);
        EXPECT_EQ(list, c.out) << c.in.join("|").toStdString() << " width "
                               << c.width << " gave "
                               << list.join("|").toStdString();
        for (const QString &line : list)
            EXPECT_LE(line.size(), qMax(c.width, 5));
    }
}

TEST(ZorvDirs, DefaultsFollowTheProgramDirectory)
{
    EnvGuard prefix("ZORVTVDIR");
    EnvGuard conf("ZORVCONFDIR");
    qunsetenv("ZORVTVDIR");
    qunsetenv("ZORVCONFDIR");
    InitializeZorvDirs();

    QString d = QDir(QCoreApplication::applicationDirPath()).canonicalPath();
    EXPECT_EQ(GetInstallPrefix(), d);
    EXPECT_EQ(GetShareDir(), d + "/share/zorvtv/");
    EXPECT_EQ(GetLibraryDir(), d + "/lib/zorvtv/");
    EXPECT_EQ(GetTranslationsDir(), d + "/share/zorvtv/i18n/");
    EXPECT_EQ(GetPluginsDir(), d + "/lib/zorvtv/plugins/");
    EXPECT_EQ(GetFiltersDir(), d + "/lib/zorvtv/filters/");
    EXPECT_EQ(GetThemesParentDir(), d + "/share/zorvtv/themes/");
    EXPECT_EQ(GetFontsDir(), d + "/share/zorvtv/fonts/");
    EXPECT_EQ(GetConfDir(), QDir::homePath() + "/.zorvtv");
    EXPECT_EQ(FindTranslation("en_GB"),
              GetTranslationsDir() + "zorvfrontend_en_gb.qm");
    EXPECT_TRUE(FindPluginName("demo").startsWith(GetPluginsDir() + "libdemo"));
}

TEST(ZorvDirs, EnvironmentOverrides)
{
    EnvGuard prefix("ZORVTVDIR");
    EnvGuard conf("ZORVCONFDIR");

    qputenv("ZORVTVDIR", "..");
    qputenv("ZORVCONFDIR", "$HOME/cfg-$HOME");
    InitializeZorvDirs();
    QDir parent(QCoreApplication::applicationDirPath());
    parent.cdUp();
    EXPECT_EQ(GetInstallPrefix(), parent.canonicalPath());
    EXPECT_EQ(GetConfDir(), QDir::homePath() + "/cfg-" + QDir::homePath());

    // A relative prefix that does not exist falls back to the program's.
    qputenv("ZORVTVDIR", "no/such/dir/here");
    InitializeZorvDirs();
    EXPECT_EQ(GetInstallPrefix(),
              QDir(QCoreApplication::applicationDirPath()).canonicalPath());

    qputenv("ZORVTVDIR", "/opt/zorv");
    InitializeZorvDirs();
    EXPECT_EQ(GetInstallPrefix(), "/opt/zorv");
    EXPECT_EQ(GetShareDir(), "/opt/zorv/share/zorvtv/");

    qunsetenv("ZORVTVDIR");
    qunsetenv("ZORVCONFDIR");
    InitializeZorvDirs();
}

TEST(CoreContext, IdentityLanguageAndLocale)
{
    EnsureCoreContext();
    EXPECT_TRUE(gCoreContext->IsUIThread());
    EXPECT_FALSE(gCoreContext->HasGUI());
    EXPECT_EQ(gCoreContext->GetDB(), GetZorvDB());
    EXPECT_EQ(gCoreContext->GetHostName(), GetZorvDB()->GetHostName());

    bool otherThread = true;
    std::thread t([&] { otherThread = gCoreContext->IsUIThread(); });
    t.join();
    EXPECT_FALSE(otherThread);

    gCoreContext->ResetLanguage();
    gCoreContext->OverrideSettingForSession("Language", "de_DE");
    EXPECT_EQ(gCoreContext->GetLanguageAndVariant(), "de_de");
    EXPECT_EQ(gCoreContext->GetLanguage(), "de");
    gCoreContext->ClearOverrideSettingForSession("Language");
    gCoreContext->ResetLanguage();
    EXPECT_EQ(gCoreContext->GetLanguage(), "en");

    EXPECT_NE(gCoreContext->GetQLocale().language(), QLocale::C);
    EXPECT_TRUE(gCoreContext->Init());
}
