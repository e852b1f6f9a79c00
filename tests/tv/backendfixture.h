#ifndef ZORV_TEST_BACKENDFIXTURE_H
#define ZORV_TEST_BACKENDFIXTURE_H

#include <gtest/gtest.h>

#include <memory>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "fakefileserver.h"
#include "logger/logcontrol.h"
#include "logging/zorvlogging.h"
#include "tempdir.h"

// A backend on loopback serving a directory, which is also the master
// that the core context talks to.
class BackendFixture : public ::testing::Test
{
  protected:
    static void SetUpTestSuite(void)
    {
        // Failures of a transfer say why on the console.
        verboseMask |= VB_GENERAL;
        logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
        if (logLevel < LOG_INFO)
            logLevel = LOG_INFO;
    }

    void SetUp(void) override
    {
        ASSERT_TRUE(m_dir.IsValid());
        m_server = std::make_unique<FakeFileServer>(m_dir.Path());
        ASSERT_TRUE(m_server->IsListening());
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        m_wasIgnored = GetZorvDB()->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
        gCoreContext->OverrideSettingForSession("MasterServerIP", "127.0.0.1");
        gCoreContext->OverrideSettingForSession(
            "MasterServerPort", QString::number(m_server->Port()));
    }
    void TearDown(void) override
    {
        m_server.reset();
        gCoreContext->ClearOverrideSettingForSession("MasterServerIP");
        gCoreContext->ClearOverrideSettingForSession("MasterServerPort");
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
    }
    QString Url(const QString &name, const QString &userinfo = "Videos") const
    {
        const QString user = userinfo.isEmpty() ? QString() : userinfo + "@";
        return "zorv://" + user +
               QString("127.0.0.1:%1/").arg(m_server->Port()) + name;
    }

    TempDir                         m_dir;
    std::unique_ptr<FakeFileServer> m_server;
    bool                            m_wasIgnored {false};
};

#endif // ZORV_TEST_BACKENDFIXTURE_H
