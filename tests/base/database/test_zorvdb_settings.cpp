// The settings database against the settings table of the test server.
#include <gtest/gtest.h>

#include <QMap>
#include <QVariant>

#include <thread>

#include "dbfixture.h"
#include "dbtesthelpers.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "outputcapture.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"

using namespace dbtest;

namespace
{
// Writes a row as another program would, bypassing the settings database.
void PutRow(const QString &key, const QString &data, const QString &host)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO settings (value, data, hostname) "
                  "VALUES (:KEY, :DATA, :HOST)");
    query.bindValue(":KEY", key);
    query.bindValue(":DATA", data);
    query.bindValue(":HOST", host.isNull() ? QVariant(QVariant::String)
                                           : QVariant(host));
    EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
}

// Makes every write of the key FailKey fail inside the server.
const char kFailTrigger[] =
    "CREATE TRIGGER settings_fail_%1 BEFORE %2 ON settings FOR EACH ROW "
    "IF NEW.value = 'FailKey' THEN "
    "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'; "
    "END IF";
}

using SettingsDB = SettingsDBFixture;

TEST_F(SettingsDB, HostRowWinsThenGlobalRow)
{
    ZorvDB *db = GetZorvDB();
    const QString host = kTestHost;

    PutRow("Both", "global", QString());
    PutRow("Both", "mine", host);
    PutRow("Both", "theirs", "otherhost");
    PutRow("GlobalOnly", "g", QString());
    PutRow("OtherOnly", "o", "otherhost");

    for (bool cache : {false, true})
    {
        db->ActivateSettingsCache(cache);
        for (int pass = 0; pass < 2; ++pass)     // the second from the cache
        {
            EXPECT_EQ(db->GetSetting("both", "d"), "mine");
            EXPECT_EQ(db->GetSetting("GLOBALONLY", "d"), "g");
            EXPECT_EQ(db->GetSetting("OtherOnly", "d"), "d");
            EXPECT_EQ(db->GetSettingOnHost("Both", host.toUpper(), "d"), "mine");
            EXPECT_EQ(db->GetSettingOnHost("Both", "OtherHost", "d"), "theirs");
            // Never the global row.
            EXPECT_EQ(db->GetSettingOnHost("GlobalOnly", host), "");
        }
    }
    db->ActivateSettingsCache(false);
    EXPECT_EQ(db->GetSettingOnHost("GlobalOnly", host, "d"), "d");
}

TEST_F(SettingsDB, TypedReads)
{
    ZorvDB *db = GetZorvDB();
    PutRow("Text", "abc", QString());
    PutRow("Num", "42", kTestHost);
    PutRow("Float", "2.5", QString());

    EXPECT_EQ(db->GetNumSetting("Text", 7), 0);      // not the default
    EXPECT_EQ(db->GetNumSetting("Num", 7), 42);
    EXPECT_EQ(db->GetNumSetting("Absent", 7), 7);
    EXPECT_EQ(db->GetNumSetting("Absent"), 0);
    EXPECT_EQ(db->GetSetting("Absent"), "");
    EXPECT_DOUBLE_EQ(db->GetFloatSetting("Text", 1.5), 0.0);
    EXPECT_DOUBLE_EQ(db->GetFloatSetting("Float", 1.5), 2.5);
    EXPECT_DOUBLE_EQ(db->GetFloatSetting("Absent", 1.23456789), 1.23457);
    EXPECT_DOUBLE_EQ(db->GetFloatSetting("Absent"), 0.0);
    EXPECT_EQ(db->GetNumSettingOnHost("Num", kTestHost, 1), 42);
    EXPECT_EQ(db->GetNumSettingOnHost("Num", "otherhost"), 0);
    EXPECT_DOUBLE_EQ(db->GetFloatSettingOnHost("Num", kTestHost, 1.0), 42.0);
    EXPECT_DOUBLE_EQ(db->GetFloatSettingOnHost("Absent", kTestHost, 1.23456789),
                     1.23457);
    EXPECT_DOUBLE_EQ(db->GetFloatSettingOnHost("Absent", kTestHost), 0.0);
}

TEST_F(SettingsDB, CacheKeepsTheFirstDefault)
{
    ZorvDB *db = GetZorvDB();
    db->ActivateSettingsCache(true);
    EXPECT_EQ(db->GetSetting("Absent", "A"), "A");
    EXPECT_EQ(db->GetSetting("absent", "B"), "A");

    // The one-argument form caches nothing for an absent key.
    EXPECT_EQ(db->GetSetting("Absent2"), "");
    EXPECT_EQ(db->GetSetting("Absent2", "B"), "B");

    // A row written behind the cache's back shows once the entry is cleared.
    PutRow("Absent", "row", QString());
    EXPECT_EQ(db->GetSetting("Absent", "C"), "A");
    db->ClearSettingsCache("absent");
    EXPECT_EQ(db->GetSetting("Absent", "C"), "row");
}

TEST_F(SettingsDB, GetSettingsReadsWhatGetSettingWould)
{
    ZorvDB *db = GetZorvDB();
    PutRow("Both", "global", QString());
    PutRow("Both", "mine", kTestHost);
    PutRow("GlobalOnly", "g", QString());
    PutRow("It's", "quoted", kTestHost);
    PutRow("Other", "o", "otherhost");

    for (bool cache : {false, true})
    {
        db->ActivateSettingsCache(cache);
        const QMap<QString, QVariant> defaults {
            {"Both", "d1"}, {"GlobalOnly", "d2"}, {"it's", "d3"},
            {"Other", "d4"}, {"Absent", "d5"}};
        QMap<QString, QVariant> map = defaults;
        EXPECT_TRUE(db->GetSettings(map));
        EXPECT_EQ(map.value("Both").toString(), "mine");
        EXPECT_EQ(map.value("GlobalOnly").toString(), "g");
        EXPECT_EQ(map.value("it's").toString(), "quoted");
        EXPECT_EQ(map.value("Other").toString(), "d4");
        EXPECT_EQ(map.value("Absent").toString(), "d5");

        // The cache holds what a single read gives.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
        {
            EXPECT_EQ(db->GetSetting(it.key(), defaults[it.key()].toString()),
                      it.value().toString());
        }
    }
    db->ActivateSettingsCache(false);

    // A host name with an apostrophe is a value like any other.
    db->SetLocalHostname("o'brien");
    PutRow("Both", "his", "o'brien");
    QMap<QString, QVariant> map {{"Both", "d"}};
    EXPECT_TRUE(db->GetSettings(map));
    EXPECT_EQ(map.value("Both").toString(), "his");
    db->SetLocalHostname(kTestHost);

    // Overrides answer without the database.
    db->OverrideSettingForSession("GlobalOnly", "over");
    map = {{"GlobalOnly", "d"}};
    EXPECT_TRUE(db->GetSettings(map));
    EXPECT_EQ(map.value("GlobalOnly").toString(), "over");
    db->ClearOverrideSettingForSession("GlobalOnly");
}

TEST_F(SettingsDB, SavesChangeTheRowInPlace)
{
    ZorvDB *db = GetZorvDB();
    const QString host = kTestHost;

    EXPECT_TRUE(db->SaveSettingOnHost("Key", "one", host));
    EXPECT_TRUE(db->SaveSettingOnHost("Key", "one", host));   // unchanged
    EXPECT_TRUE(db->SaveSettingOnHost("KEY", "two", host));
    EXPECT_TRUE(db->SaveSettingOnHost("Key", "global", ""));
    EXPECT_EQ(Rows("Key"), QStringList({"NULL=global", host + "=two"}));

    EXPECT_TRUE(db->SaveSetting("Num", 12));
    EXPECT_EQ(Rows("Num"), QStringList({host + "=12"}));
    EXPECT_TRUE(db->SaveSettingOnHost("Null", QString(), host));
    EXPECT_EQ(Rows("Null"), QStringList({host + "="}));

    EXPECT_TRUE(db->ClearSettingOnHost("Key", host));
    EXPECT_EQ(Rows("Key"), QStringList({"NULL=global"}));
    EXPECT_TRUE(db->ClearSetting("Num"));
    EXPECT_TRUE(Rows("Num").isEmpty());

    // Saving clears the cached entries of the key.
    db->ActivateSettingsCache(true);
    EXPECT_EQ(db->GetSetting("Key", "d"), "global");
    EXPECT_TRUE(db->SaveSettingOnHost("Key", "three", host));
    EXPECT_EQ(db->GetSetting("Key", "d"), "three");
}

TEST_F(SettingsDB, BadSavesAreRefused)
{
    ZorvDB *db = GetZorvDB();
    LogScope logs(VB_GENERAL, LOG_INFO);
    OutputCapture out(1);
    EXPECT_FALSE(db->SaveSettingOnHost("", "x", kTestHost));
    EXPECT_TRUE(out.WaitFor("SaveSettingOnHost('') - Illegal null key"));
    out.Stop();
    EXPECT_FALSE(db->ClearSettingOnHost("", kTestHost));
}

TEST_F(SettingsDB, FailingWriteKeepsTheOldRow)
{
    ZorvDB *db = GetZorvDB();
    PutRow("FailKey", "old", kTestHost);
    ASSERT_TRUE(Exec(QString(kFailTrigger).arg("ins", "INSERT")));
    ASSERT_TRUE(Exec(QString(kFailTrigger).arg("upd", "UPDATE")));

    EXPECT_FALSE(db->SaveSettingOnHost("FailKey", "new", kTestHost));
    EXPECT_FALSE(db->SaveSettingOnHost("FailKey", "new", ""));
    EXPECT_EQ(Rows("FailKey"), QStringList({QString(kTestHost) + "=old"}));
    EXPECT_TRUE(db->SaveSettingOnHost("OtherKey", "fine", kTestHost));

    ASSERT_TRUE(Exec("DROP TRIGGER settings_fail_ins"));
    ASSERT_TRUE(Exec("DROP TRIGGER settings_fail_upd"));
}

TEST_F(SettingsDB, SavesWithoutADatabaseWaitForTheUIThread)
{
    ZorvDB *db = GetZorvDB();
    const QString host = kTestHost;
    ASSERT_TRUE(gCoreContext->IsUIThread());

    db->SetHaveDBConnection(false);
    ASSERT_FALSE(db->HaveValidDatabase());
    EXPECT_FALSE(db->SaveSettingOnHost("Delayed", "later", host));
    EXPECT_FALSE(db->SaveSettingOnHost("DelayedGlobal", "g", ""));
    EXPECT_FALSE(db->SaveSettingOnHost("FailKey", "v1", host));
    EXPECT_FALSE(db->SaveSettingOnHost("FailKey", "v2", host));
    // The local host's value shows at once, as a session override.
    EXPECT_EQ(db->GetSetting("Delayed", "d"), "later");
    EXPECT_EQ(db->GetSetting("DelayedGlobal", "d"), "d");
    EXPECT_FALSE(db->WriteDelayedSettings());

    db->SetHaveDBConnection(true);
    bool otherThread = true;
    std::thread t([&] {
        otherThread = db->WriteDelayedSettings();
        GetZorvDB()->GetDBManager()->CloseDatabases();
    });
    t.join();
    EXPECT_FALSE(otherThread);
    EXPECT_TRUE(Rows("Delayed").isEmpty());

    // A record that fails stays queued, once and in its place.
    ASSERT_TRUE(Exec(QString(kFailTrigger).arg("ins", "INSERT")));
    EXPECT_TRUE(db->WriteDelayedSettings());
    EXPECT_EQ(Rows("Delayed"), QStringList({host + "=later"}));
    EXPECT_EQ(Rows("DelayedGlobal"), QStringList({"NULL=g"}));
    EXPECT_TRUE(Rows("FailKey").isEmpty());
    EXPECT_TRUE(db->WriteDelayedSettings());
    ASSERT_TRUE(Exec("DROP TRIGGER settings_fail_ins"));

    EXPECT_TRUE(db->WriteDelayedSettings());
    EXPECT_EQ(Rows("FailKey"), QStringList({host + "=v2"}));
    EXPECT_TRUE(db->WriteDelayedSettings());

    db->ClearOverrideSettingForSession("Delayed");
    db->ClearOverrideSettingForSession("FailKey");
}

TEST_F(SettingsDB, ClearWithoutADatabaseDropsTheOverride)
{
    ZorvDB *db = GetZorvDB();
    PutRow("Cleared", "row", kTestHost);
    db->SetHaveDBConnection(false);
    EXPECT_FALSE(db->SaveSettingOnHost("Cleared", "over", kTestHost));
    EXPECT_EQ(db->GetSetting("Cleared", "d"), "over");
    EXPECT_FALSE(db->ClearSettingOnHost("Cleared", kTestHost));
    EXPECT_EQ(db->GetSetting("Cleared", "d"), "d");
    db->SetHaveDBConnection(true);
    EXPECT_TRUE(db->WriteDelayedSettings());
    EXPECT_TRUE(Rows("Cleared").isEmpty());
}

TEST_F(SettingsDB, IgnoredDatabaseOnlyOverrides)
{
    ZorvDB *db = GetZorvDB();
    PutRow("Ignored", "row", kTestHost);
    db->IgnoreDatabase(true);
    EXPECT_EQ(db->GetSetting("Ignored", "d"), "d");
    EXPECT_TRUE(db->SaveSettingOnHost("Ignored", "x", "otherhost"));
    EXPECT_TRUE(db->SaveSettingOnHost("Ignored", "mine", kTestHost));
    EXPECT_EQ(db->GetSetting("Ignored", "d"), "mine");
    EXPECT_TRUE(db->ClearSettingOnHost("Ignored", kTestHost));
    EXPECT_EQ(db->GetSetting("Ignored", "d"), "d");
    db->IgnoreDatabase(false);
    EXPECT_EQ(Rows("Ignored"), QStringList({QString(kTestHost) + "=row"}));
}

TEST_F(SettingsDB, OverridesReadBackUntilCleared)
{
    ZorvDB *db = GetZorvDB();
    const QString host = kTestHost;

    for (bool cache : {false, true})
    {
        db->ActivateSettingsCache(cache);
        db->OverrideSettingForSession("RunFrontendInWindow", "1");
        EXPECT_EQ(db->GetSetting("runfrontendinwindow", "0"), "1");
        EXPECT_EQ(db->GetNumSetting("RunFrontendInWindow", 0), 1);
        // The host-qualified copy of an override lives in the cache only.
        EXPECT_EQ(db->GetSettingOnHost("RunFrontendInWindow", host, "0"),
                  cache ? "1" : "0");

        // A saved row does not beat the session override.
        EXPECT_TRUE(db->SaveSettingOnHost("RunFrontendInWindow", "2", host));
        EXPECT_EQ(db->GetSetting("RunFrontendInWindow", "0"), "1");

        db->ClearOverrideSettingForSession("RunFrontendInWindow");
        EXPECT_EQ(db->GetSetting("RunFrontendInWindow", "0"), "2");
        EXPECT_TRUE(db->ClearSettingOnHost("RunFrontendInWindow", host));
        EXPECT_EQ(db->GetSetting("RunFrontendInWindow", "0"), "0");
    }
}

TEST_F(SettingsDB, PasswordValuesStayOutOfTheDebugLog)
{
    ZorvDB *db = GetZorvDB();
    db->SetSuppressDBMessages(false);
    LogScope logs(VB_DATABASE, LOG_DEBUG);
    OutputCapture out(1);
    QByteArray marker = LogMarker(10);
    EXPECT_TRUE(db->SaveSettingOnHost("WebPassword", "hunter2secretvalue",
                                      kTestHost));
    EXPECT_EQ(db->GetSetting("WebPassword"), "hunter2secretvalue");
    ASSERT_TRUE(out.WaitFor(LogMarker(11)));
    QByteArray text = After(out.Stop(), marker);
    EXPECT_TRUE(text.contains("MSqlQuery::exec(")) << text.constData();
    EXPECT_TRUE(text.contains("'********'")) << text.constData();
    EXPECT_TRUE(text.contains("Result: \"data = ********\""))
        << text.constData();
    EXPECT_FALSE(text.contains("hunter2secretvalue")) << text.constData();
}

TEST_F(SettingsDB, ResolutionSettings)
{
    ZorvDB *db = GetZorvDB();
    struct Case
    {
        QString resolution;     // empty: no row
        int     width, height;
        double  rate, aspect;
    };
    PutRow("TVRefreshRate", "50", kTestHost);
    PutRow("TVForceAspect", "1.5", kTestHost);
    PutRow("TVWidth", "720", kTestHost);
    PutRow("TVHeight", "0", kTestHost);
    const Case cases[] = {
        { "1920x1080", 1920, 1080, 50.0, 1.5 },
        { "1920X1080", 11, 22, 33.0, 44.0 },        // all left alone
        { "1920x1080x60", 11, 22, 33.0, 44.0 },
        { "axb", 11, 22, 33.0, 44.0 },
        { "", 720, 22, 0.0, 0.0 },                   // width and height rows
    };
    for (const Case &c : cases)
    {
        db->ClearSettingOnHost("TVResolution", kTestHost);
        if (!c.resolution.isEmpty())
            PutRow("TVResolution", c.resolution, kTestHost);
        int w = 11, h = 22;
        double aspect = 44.0, rate = 33.0;
        db->GetResolutionSetting("TV", w, h, aspect, rate);
        EXPECT_EQ(w, c.width) << c.resolution.toStdString();
        EXPECT_EQ(h, c.height) << c.resolution.toStdString();
        EXPECT_DOUBLE_EQ(rate, c.rate) << c.resolution.toStdString();
        EXPECT_DOUBLE_EQ(aspect, c.aspect) << c.resolution.toStdString();
    }

    PutRow("GuiResolution3", "640x480", kTestHost);
    int w = 0, h = 0;
    db->GetResolutionSetting("Gui", w, h, 3);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST(ZorvDBText, CommaListWrapsBeforeTheColumn)
{
    QMap<QString, QVariant> none;
    EXPECT_EQ(ZorvDB::toCommaList(none, 0, 80), "");

    QMap<QString, QVariant> b;
    b[":A"] = 1;
    b[":B"] = QString("x");
    b[":C"] = QVariant(QVariant::String);
    b[":D"] = QVariant();
    EXPECT_EQ(ZorvDB::toCommaList(b, 0, 80),
              ":A=1, :B=\"x\", :C=NULL, :D=NULL\n");
    EXPECT_EQ(ZorvDB::toCommaList(b, 2, 80),
              "  :A=1, :B=\"x\", :C=NULL, :D=NULL\n");

    QMap<QString, QVariant> wide;
    for (int i = 0; i < 12; ++i)
        wide[QString(":KEY%1").arg(i, 2, 10, QChar('0'))] = QString(10, 'v');
    QString text = ZorvDB::toCommaList(wide, 0, 80);
    EXPECT_TRUE(text.endsWith(QString(10, 'v') + "\"\n"));
    QStringList lines = text.split('\n');
    EXPECT_EQ(lines.takeLast(), "");
    EXPECT_GT(lines.size(), 1);
    for (const QString &line : lines)
    {
        EXPECT_LE(line.size(), 80) << line.toStdString();
        EXPECT_TRUE(line.startsWith(":KEY")) << line.toStdString();
    }
    // An item longer than the line still gets a line of its own.
    QMap<QString, QVariant> big {{":A", 1}, {":LONG", QString(100, 'x')}};
    EXPECT_EQ(ZorvDB::toCommaList(big, 0, 80),
              ":A=1,\n:LONG=\"" + QString(100, 'x') + "\"\n");

    QMap<QString, QVariant> secret {{":VALUE", "WebPassword"},
                                    {":DATA", "hunter2"},
                                    {":DBPASS", "x"}};
    EXPECT_EQ(ZorvDB::toCommaList(secret, 0, 80),
              ":DATA=********, :DBPASS=********, :VALUE=\"WebPassword\"\n");
}
