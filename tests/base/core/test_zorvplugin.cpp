// The plug-in manager over plug-in libraries built by the tests, copied
// under chosen names into the plug-in directory of a temporary install
// prefix. Each library copy logs its calls (see pluginlibs/testplugin.cpp).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include "dbfixture.h"
#include "envguard.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "core/zorvplugin.h"
#include "database/zorvdb.h"
#include "system/zorvdirs.h"

namespace
{
// A temporary install prefix whose plug-in directory holds the given
// libraries (file name -> built library), and the call log they write.
class PluginDir
{
  public:
    explicit PluginDir(const QList<QPair<QString, QString>> &libraries)
        : m_prefix("ZORVTVDIR"), m_log("ZORV_TEST_PLUGIN_LOG")
    {
        qputenv("ZORVTVDIR", QFile::encodeName(m_tmp.Path()));
        qputenv("ZORV_TEST_PLUGIN_LOG", QFile::encodeName(LogPath()));
        InitializeZorvDirs();
        QDir().mkpath(GetPluginsDir());
        for (const auto &lib : libraries)
            QFile::copy(lib.second, GetPluginsDir() + lib.first);
    }
    QString LogPath(void) const { return m_tmp.FilePath("calls.log"); }
    QStringList Calls(void) const
    {
        QFile f(LogPath());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void ClearCalls(void) const { QFile::remove(LogPath()); }

  private:
    TempDir  m_tmp;
    EnvGuard m_prefix;
    EnvGuard m_log;
};

const QString kGood { TEST_PLUGIN_GOOD_PATH };
const QString kInitFail { TEST_PLUGIN_INITFAIL_PATH };
const QString kNoInit { TEST_PLUGIN_NOINIT_PATH };
const QString kBare { TEST_PLUGIN_BARE_PATH };

class PluginTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_GENERAL); }
    void TearDown() override { InitializeZorvDirs(); }
};
}

TEST_F(PluginTest, ScansInNameOrderIgnoringCase)
{
    PluginDir dir({{"libBravo.so", kGood}, {"libalpha.so", kGood},
                   {"libCharlie.so", kInitFail}, {"libdelta.so", kNoInit},
                   {"libecho.so", kBare}, {"notaplugin.txt", kGood}});

    ZorvPluginManager *manager = nullptr;
    QByteArray log = LoggedDuring([&] { manager = new ZorvPluginManager(); });

    // Every library that has an init is called once, in name order
    // ignoring case, with the library version; the type is asked after a
    // successful init only.
    EXPECT_EQ(dir.Calls(), (QStringList{
        "libalpha.so init 0.1", "libalpha.so type",
        "libBravo.so init 0.1", "libBravo.so type",
        "libCharlie.so init 0.1",
        "libecho.so init 0.1"}));

    // A failing init is one line; a missing one is two.
    EXPECT_EQ(log.count("Unable to initialize plugin 'Charlie'."), 1);
    EXPECT_EQ(log.count("Unable to initialize plugin 'delta'."), 1);
    EXPECT_TRUE(log.contains("ZorvPlugin::init() dlerror: ")) << log.constData();
    EXPECT_TRUE(log.contains("zorvplugin_init")) << log.constData();

    ASSERT_NE(manager->GetPlugin("alpha"), nullptr);
    EXPECT_EQ(manager->GetPlugin("alpha")->getName(), "alpha");
    EXPECT_NE(manager->GetPlugin("Bravo"), nullptr);
    EXPECT_NE(manager->GetPlugin("echo"), nullptr);
    EXPECT_EQ(manager->GetPlugin("Charlie"), nullptr);
    EXPECT_EQ(manager->GetPlugin("delta"), nullptr);
    EXPECT_EQ(manager->GetPlugin("nothere"), nullptr);

    // Results: false for success, true for every kind of failure.
    dir.ClearCalls();
    EXPECT_FALSE(manager->run_plugin("alpha"));
    EXPECT_TRUE(manager->run_plugin("echo"));        // no run entry point
    EXPECT_FALSE(manager->config_plugin("Bravo"));
    EXPECT_TRUE(manager->config_plugin("echo"));
    EXPECT_EQ(dir.Calls(), (QStringList{"libalpha.so run", "libBravo.so config"}));

    delete manager;
}

TEST_F(PluginTest, UnknownPluginsAreLoadedOnFirstUse)
{
    PluginDir dir({});
    ZorvPluginManager manager;

    // Not there at all: one attempt per call, then the operation's line.
    bool result = false;
    QByteArray log = LoggedDuring([&] { result = manager.run_plugin("ghost"); });
    EXPECT_TRUE(result);
    const int emerg = log.indexOf("ZorvPlugin::init() dlerror: ");
    const int init = log.indexOf("Unable to initialize plugin 'ghost'.");
    const int run = log.indexOf("Unable to run plugin 'ghost': not initialized");
    EXPECT_GE(emerg, 0) << log.constData();
    EXPECT_GT(init, emerg) << log.constData();
    EXPECT_GT(run, init) << log.constData();
    EXPECT_EQ(log.count("Unable to initialize plugin"), 1);

    log = LoggedDuring([&] { result = manager.config_plugin("ghost"); });
    EXPECT_TRUE(result);
    EXPECT_TRUE(log.contains("Unable to configure plugin 'ghost': not initialized"));
    log = LoggedDuring([&] { result = manager.destroy_plugin("ghost"); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains("Unable to destroy plugin 'ghost': not initialized"));

    // A library that appears after the scan is found by its name.
    QFile::copy(kGood, GetPluginsDir() + "liblate.so");
    EXPECT_FALSE(manager.run_plugin("late"));
    EXPECT_EQ(dir.Calls(), (QStringList{"liblate.so init 0.1", "liblate.so type",
                                        "liblate.so run"}));
    ZorvPlugin *late = manager.GetPlugin("late");
    ASSERT_NE(late, nullptr);

    // Destroyed, the plug-in stays known and loaded: the next run reaches
    // the same library without a new init.
    dir.ClearCalls();
    EXPECT_TRUE(manager.destroy_plugin("late"));
    EXPECT_FALSE(manager.run_plugin("late"));
    EXPECT_EQ(manager.GetPlugin("late"), late);
    EXPECT_EQ(dir.Calls(), (QStringList{"liblate.so destroy", "liblate.so run"}));

    // All destroyed and forgotten: a later call loads it afresh.
    dir.ClearCalls();
    manager.DestroyAllPlugins();
    EXPECT_EQ(manager.GetPlugin("late"), nullptr);
    EXPECT_FALSE(manager.run_plugin("late"));
    EXPECT_EQ(dir.Calls(), (QStringList{"liblate.so destroy", "liblate.so init 0.1",
                                        "liblate.so type", "liblate.so run"}));
}

TEST_F(PluginTest, MissingDirectoryOrLibrariesWarnOnce)
{
    PluginDir dir({});
    QByteArray log = LoggedDuring([] { ZorvPluginManager manager; });
    EXPECT_EQ(log.count("No libraries in plugins directory "), 1) << log.constData();

    QDir(GetPluginsDir()).removeRecursively();
    log = LoggedDuring([] { ZorvPluginManager manager; });
    EXPECT_EQ(log.count("No plugins directory "), 1) << log.constData();
}

// Neither the free-space query nor the loader's error text may interpose
// the C library's functions of the same name.
TEST(PluginShimTest, BaseLibraryDefinesNoCLibraryNames)
{
    QProcess nm;
    nm.start("nm", {"-D", "--defined-only", TEST_ZORVBASE_PATH});
    ASSERT_TRUE(nm.waitForFinished(60000));
    ASSERT_EQ(nm.exitCode(), 0) << nm.readAllStandardError().constData();
    const QStringList lines = QString::fromLocal8Bit(nm.readAllStandardOutput())
                                  .split('\n', Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 100);
    for (const QString &line : lines)
    {
        const QString symbol = line.section(' ', -1);
        EXPECT_NE(symbol, "statfs");
        EXPECT_NE(symbol, "dlerror");
        EXPECT_NE(symbol, "statfs64");
    }
}

namespace
{
class PluginSettingsTest : public SettingsDBFixture
{
  protected:
    static void SetUpTestSuite()
    {
        SettingsDBFixture::SetUpTestSuite();
        StartTestConsoleLog(VB_GENERAL);
    }
    void TearDown() override
    {
        InitializeZorvDirs();
        SettingsDBFixture::TearDown();
    }
};
}

TEST_F(PluginSettingsTest, ConfigureRereadsSettingsOnlyWithItsEntry)
{
    PluginDir dir({{"libfull.so", kGood}, {"libbare.so", kBare}});
    ZorvPluginManager manager;

    ZorvDB *db = GetZorvDB();
    db->ActivateSettingsCache(true);
    db->SaveSetting("PluginTestValue", "before");
    EXPECT_EQ(db->GetSetting("PluginTestValue"), "before");
    // The plug-in's own change, behind the cache's back.
    ASSERT_TRUE(Exec("UPDATE settings SET data = 'after' "
                     "WHERE value = 'PluginTestValue'"));
    EXPECT_EQ(db->GetSetting("PluginTestValue"), "before");

    EXPECT_TRUE(manager.config_plugin("bare"));
    EXPECT_EQ(db->GetSetting("PluginTestValue"), "before");

    EXPECT_FALSE(manager.config_plugin("full"));
    EXPECT_EQ(db->GetSetting("PluginTestValue"), "after");
}
