// Install and configuration directories, from the program's own directory
// and the two environment variables.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "logcapture.h"
#include "tempdir.h"
#include "system/zorvdirs.h"
#include "logging/zorvlogging.h"

namespace
{
// Sets (or unsets, for a null value) an environment variable for the test
// and restores it afterwards.
class ScopedEnv
{
  public:
    ScopedEnv(const char *name, const QByteArray &value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)),
          m_old(qgetenv(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

  private:
    const char *m_name;
    bool        m_had;
    QByteArray  m_old;
};

QString AppDir(void)
{
    return QDir(QCoreApplication::applicationDirPath()).canonicalPath();
}

QString ParentOfAppDir(void)
{
    QDir dir(QCoreApplication::applicationDirPath());
    dir.cdUp();
    return dir.canonicalPath();
}

void ExpectLayout(const QString &prefix, const QString &label)
{
    SCOPED_TRACE(label.toStdString());
    EXPECT_EQ(GetInstallPrefix(), prefix);
    EXPECT_EQ(GetShareDir(), prefix + "/share/zorvtv/");
    EXPECT_EQ(GetLibraryDir(), prefix + "/lib/zorvtv/");
    EXPECT_EQ(GetThemesParentDir(), prefix + "/share/zorvtv/themes/");
    EXPECT_EQ(GetPluginsDir(), prefix + "/lib/zorvtv/plugins/");
    EXPECT_EQ(GetTranslationsDir(), prefix + "/share/zorvtv/i18n/");
    EXPECT_EQ(GetFiltersDir(), prefix + "/lib/zorvtv/filters/");
    EXPECT_EQ(GetFontsDir(), prefix + "/share/zorvtv/fonts/");
    EXPECT_EQ(GetProgramPath("zorvpreviewgen"), prefix + "/bin/zorvpreviewgen");
    EXPECT_EQ(FindTranslation("en_GB"),
              prefix + "/share/zorvtv/i18n/zorvfrontend_en_gb.qm");
    EXPECT_EQ(FindPluginName("demo"),
              prefix + "/lib/zorvtv/plugins/libdemo.so");
}
} // namespace

// Each row sets the two variables, initialises and checks every directory
// and the log lines that explain where they came from.
TEST(ZorvDirsTable, PrefixAndConfigurationFromEnvironment)
{
    TempDir absPrefix;
    ASSERT_TRUE(absPrefix.IsValid());
    const QString home = QDir::homePath();
    // An absolute prefix is taken as written, not made canonical.
    const QString unclean = absPrefix.Path() + "/x/../y";

    struct Case
    {
        const char *label;
        QByteArray  prefixEnv;   // null: unset
        QByteArray  confEnv;     // null: unset
        QString     prefix;
        QString     conf;
        QStringList logs;
        QStringList absent;
    };
    const Case cases[] = {
        { "nothing set", QByteArray(), QByteArray(), AppDir(),
          home + "/.zorvtv",
          { QString("Relative PREFIX! (.), appDir=%1").arg(AppDir()),
            "Using runtime prefix = " + AppDir(),
            "Using configuration directory = " + home + "/.zorvtv" },
          { "Relative PREFIX does not resolve", "Read conf dir" } },
        { "parent prefix, $HOME twice", "..", "$HOME/cfg-$HOME",
          ParentOfAppDir(), home + "/cfg-" + home,
          { QString("Relative PREFIX! (..), appDir=%1").arg(AppDir()),
            "Using runtime prefix = " + ParentOfAppDir(),
            "Read conf dir = $HOME/cfg-$HOME",
            "Using configuration directory = " + home + "/cfg-" + home },
          { "Relative PREFIX does not resolve" } },
        { "relative prefix that does not exist", "no/such/dir/here",
          "/etc/zorv-conf", AppDir(), "/etc/zorv-conf",
          { "Relative PREFIX does not resolve, using " + AppDir(),
            "Read conf dir = /etc/zorv-conf" },
          {} },
        { "absolute prefix", unclean.toLocal8Bit(), QByteArray(), unclean,
          home + "/.zorvtv",
          { "Using runtime prefix = " + unclean },
          { "Relative PREFIX" } },
        // An empty variable is no setting at all.
        { "empty variables", "", "", AppDir(), home + "/.zorvtv",
          {}, { "Read conf dir", "Relative PREFIX does not resolve" } },
    };

    for (const auto &c : cases)
    {
        ScopedEnv prefix("ZORVTVDIR", c.prefixEnv);
        ScopedEnv conf("ZORVCONFDIR", c.confEnv);

        DebugLogCapture log;
        InitializeZorvDirs();
        QByteArray out = log.Collect();

        ExpectLayout(c.prefix, c.label);
        EXPECT_EQ(GetConfDir(), c.conf) << c.label;
        for (const auto &line : c.logs)
            EXPECT_TRUE(out.contains(line.toUtf8()))
                << c.label << ": no '" << line.toStdString() << "' in\n"
                << out.constData();
        for (const auto &line : c.absent)
            EXPECT_FALSE(out.contains(line.toUtf8()))
                << c.label << ": unexpected '" << line.toStdString() << "'";
    }

    InitializeZorvDirs();
}

TEST(ZorvDirsTable, NameFiltersMatchTheNamesTheyFind)
{
    InitializeZorvDirs();
    EXPECT_EQ(GetPluginsNameFilter(), "lib*.so");
    EXPECT_EQ(GetTranslationsNameFilter(), "zorvfrontend_*.qm");

    // The plug-in manager lists with the filter and opens by name, so every
    // name it builds must pass the filter.
    for (const QString &name : QStringList{ "demo", "x", "lib", "a.b" })
    {
        QString file = QFileInfo(FindPluginName(name)).fileName();
        EXPECT_TRUE(QDir::match(GetPluginsNameFilter(), file)) << file.toStdString();
        EXPECT_EQ(QFileInfo(FindPluginName(name)).path() + "/",
                  GetPluginsDir());
    }
    for (const QString &code : QStringList{ "en_GB", "DE", "pt_br" })
    {
        QString file = QFileInfo(FindTranslation(code)).fileName();
        EXPECT_TRUE(QDir::match(GetTranslationsNameFilter(), file))
            << file.toStdString();
        EXPECT_EQ(file, "zorvfrontend_" + code.toLower() + ".qm");
    }
}
