// Settings overrides, wrapList and the core context.
#include <gtest/gtest.h>

#include <QLocale>

#include <thread>

#include "outputcapture.h"
#include "zorvcorecontext.h"
#include "zorvdb.h"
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
