// Session overrides of settings, identity, language and locale of the core context.
#include <gtest/gtest.h>

#include <QLocale>

#include <thread>

#include "outputcapture.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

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
