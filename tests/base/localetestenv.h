#ifndef ZORV_TEST_LOCALETESTENV_H
#define ZORV_TEST_LOCALETESTENV_H

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLocale>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "dbfixture.h"
#include "outputcapture.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "system/zorvdirs.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

// Share and configuration directories of the test's own, the core context
// and the settings the locale and translation code reads, cleared before
// and after each test.
class LocaleTestEnv : public SettingsDBFixture
{
  protected:
    void SetUp() override
    {
        // The settings live in the database, so these tests need one.
        SettingsDBFixture::SetUp();
        if (!Available())
            return;
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        if (gCoreContext->GetHostName().isEmpty())
            gCoreContext->SetLocalHostname("zorvtesthost");

        ASSERT_TRUE(m_prefix.IsValid());
        ASSERT_TRUE(m_conf.IsValid());
        m_hadPrefix = qEnvironmentVariableIsSet("ZORVTVDIR");
        m_hadConf = qEnvironmentVariableIsSet("ZORVCONFDIR");
        m_oldPrefix = qgetenv("ZORVTVDIR");
        m_oldConf = qgetenv("ZORVCONFDIR");
        qputenv("ZORVTVDIR", m_prefix.Path().toLocal8Bit());
        qputenv("ZORVCONFDIR", m_conf.Path().toLocal8Bit());
        InitializeZorvDirs();
        ClearSettings();
    }

    void TearDown() override
    {
        if (!Available())
            return;
        ClearSettings();
        if (m_hadPrefix)
            qputenv("ZORVTVDIR", m_oldPrefix);
        else
            qunsetenv("ZORVTVDIR");
        if (m_hadConf)
            qputenv("ZORVCONFDIR", m_oldConf);
        else
            qunsetenv("ZORVCONFDIR");
        InitializeZorvDirs();
        SettingsDBFixture::TearDown();
    }

    // Keys that tests set; cleared on the host and the global rows.
    virtual QStringList SettingKeys(void) const
    {
        return { "Language", "Country" };
    }

    void ClearSettings(void)
    {
        ZorvDB *db = GetZorvDB();
        for (const auto &key : SettingKeys())
        {
            db->ClearSettingOnHost(key, gCoreContext->GetHostName());
            db->ClearSettingOnHost(key, QString());
        }
        db->ClearSettingsCache();
    }

    static void SetGlobal(const QString &key, const QString &value)
    {
        GetZorvDB()->SaveSettingOnHost(key, value, QString());
    }

    // The code the system's locale gives when the settings give none.
    static QString SystemCode(void)
    {
        QString name = QLocale::system().name();
        return (name.isEmpty() || name == "C") ? QString("en_US") : name;
    }

    QString ShareFile(const QString &name, const QByteArray &data) const
    {
        return m_prefix.WriteFile("share/zorvtv/" + name, data);
    }

    QString ConfFile(const QString &name, const QByteArray &data) const
    {
        return m_conf.WriteFile(name, data);
    }

    // The console logger, started once for the run, so that a test can
    // watch for a message with an OutputCapture of descriptor 1.
    static void StartConsoleLogging(void)
    {
        verboseMask |= VB_GENERAL;
        if (logLevel < LOG_INFO)
            logLevel = LOG_INFO;
        logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
    }

    // Some state is taken once per process (the system locale, the core
    // context's locale), so those tests run again in a child of this test
    // program, where only the named test does its work.
    static bool IsChild(const char *name)
    {
        return qgetenv("ZORV_TEST_LOCALE_CHILD") == name;
    }

    static void RunInChild(const char *suite, const char *name,
                           const QStringList &env = QStringList())
    {
        QProcessEnvironment penv = QProcessEnvironment::systemEnvironment();
        for (const auto &var : env)
            penv.insert(var.section('=', 0, 0), var.section('=', 1));
        penv.insert("ZORV_TEST_LOCALE_CHILD", name);
        QProcess child;
        child.setProcessEnvironment(penv);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    { QString("--gtest_filter=%1.%2").arg(suite, name) });
        ASSERT_TRUE(child.waitForFinished(60000));
        QByteArray out = child.readAll();
        EXPECT_EQ(QProcess::NormalExit, child.exitStatus()) << out.constData();
        EXPECT_EQ(0, child.exitCode()) << out.constData();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
        EXPECT_FALSE(out.contains("SKIPPED")) << out.constData();
    }

    TempDir m_prefix;
    TempDir m_conf;

  private:
    bool m_hadPrefix {false};
    bool m_hadConf {false};
    QByteArray m_oldPrefix;
    QByteArray m_oldConf;
};

#endif // ZORV_TEST_LOCALETESTENV_H
