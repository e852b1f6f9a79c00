// The upgrade driver: which stored versions it accepts, the schema lock,
// statement failures and the version row.

#include <gtest/gtest.h>

#include "dbcheck.h"
#include "dbcheck_p.h"
#include "schematesthelpers.h"

using namespace schematest;

namespace
{
const char kSettingsTable[] =
    "CREATE TABLE settings ("
    " value varchar(128) NOT NULL DEFAULT '',"
    " data varchar(16000) NOT NULL DEFAULT '',"
    " hostname varchar(64) DEFAULT NULL,"
    " KEY value (value, hostname)"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8";

class SchemaDriverTest : public SchemaTestBase
{
  protected:
    void SetUp(void) override
    {
        SchemaTestBase::SetUp();
        if (!Available())
            return;
        DropAllTables();
    }

    // Whatever the outcome, an upgrade run gives everything back.
    static void ExpectRunGaveEverythingBack(void)
    {
        OtherClient other(Params());
        // Other test programs may be upgrading too: the lock is free when
        // another client can take it.
        EXPECT_EQ(other.Value("SELECT GET_LOCK('schemaLock', 60)"), "1");
        other.Value("SELECT RELEASE_LOCK('schemaLock')");
        EXPECT_FALSE(GetZorvDB()->SuppressDBMessages());
        ExpectSettingsCacheOn();
    }

    static void ExpectSettingsCacheOn(void)
    {
        if (!Tables().contains("settings"))
            return;
        Exec("DELETE FROM settings WHERE value = 'SchemaTestCacheProbe'");
        Exec("INSERT INTO settings VALUES ('SchemaTestCacheProbe', 'a', NULL)");
        gCoreContext->ClearSettingsCache();
        EXPECT_EQ(gCoreContext->GetSetting("SchemaTestCacheProbe"), "a");
        Exec("UPDATE settings SET data = 'b' "
             "WHERE value = 'SchemaTestCacheProbe'");
        EXPECT_EQ(gCoreContext->GetSetting("SchemaTestCacheProbe"), "a")
            << "the settings cache is off";
        Exec("DELETE FROM settings WHERE value = 'SchemaTestCacheProbe'");
        gCoreContext->ClearSettingsCache();
    }

    static void StoreVersion(const QString &version)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO settings (value, data, hostname) "
                  "VALUES ('DBSchemaVer', :V, NULL)");
        q.bindValue(":V", version);
        EXPECT_TRUE(q.exec());
    }
};

TEST_F(SchemaDriverTest, StoredVersionDecidesTheOutcome)
{
    const QByteArray kUnrecognized =
        "Unrecognized database schema version. Unable to upgrade database.";
    const QByteArray kTooOld =
        "Your database version is too old to upgrade with this version of "
        "ZorvTV. You will need to use zorvtv-setup from ZorvTV 0.22, 0.23, "
        "or 0.24 to upgrade your database before upgrading to this version "
        "of ZorvTV.";
    struct Case { const char *stored; bool result; QByteArray message; };
    const Case kCases[] = {
        {"", false, kUnrecognized},
        {"abc", false, kUnrecognized},
        {"1026", false, kUnrecognized},
        {"1027", false, kTooOld},
        {"1243", false, kTooOld},
        {"1317", true, QByteArray()},
        {"1400", false, "has newer TV schema (1400) than expected (1317)"},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.stored);
        DropAllTables();
        Exec(kSettingsTable);
        StoreVersion(c.stored);

        LogCapture logs;
        bool ok = UpgradeTVDatabaseSchema(true, true);
        QByteArray log = logs.Finish();

        EXPECT_EQ(ok, c.result);
        if (!c.message.isEmpty())
        {
            EXPECT_TRUE(log.contains(c.message)) << log.toStdString();
        }
        EXPECT_FALSE(log.contains("Upgrading to ZorvTV schema version"));
        EXPECT_EQ(Tables(), QStringList{"settings"});
        EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                       "WHERE value = 'DBSchemaVer'"),
                  QStringList{QString(c.stored) + "|NULL"});
        ExpectRunGaveEverythingBack();
    }
}

TEST_F(SchemaDriverTest, OlderVersionsTakeTheOldSteps)
{
    // Step 1300 to 1301 alters a table this database lacks.
    Exec(kSettingsTable);
    StoreVersion("1300");
    LogCapture logs;
    EXPECT_FALSE(UpgradeTVDatabaseSchema(true, true));
    QByteArray log = logs.Finish();
    EXPECT_TRUE(log.contains("Upgrading to ZorvTV schema version 1301"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("DB Error (Performing database upgrade)"));
    EXPECT_EQ(Value("SELECT data FROM settings WHERE value = 'DBSchemaVer'"),
              "1300");
    ExpectRunGaveEverythingBack();
}

TEST_F(SchemaDriverTest, InitializeRefusesADatabaseWithTables)
{
    Exec(kSettingsTable);
    Exec("CREATE TABLE other (a int)");
    LogCapture logs;
    EXPECT_FALSE(InitializeZorvSchema());
    QByteArray log = logs.Finish();
    EXPECT_TRUE(log.contains(
        "Told to create a NEW database schema, but the database\nalready has "
        "1 tables.\nIf you are sure this is a good ZorvTV database, verify\n"
        "that the settings table has the DBSchemaVer variable.\n"))
        << log.toStdString();
    EXPECT_EQ(Tables(), (QStringList{"other", "settings"}));
}

TEST_F(SchemaDriverTest, InitializeAcceptsALoneSchemaLockTable)
{
    Exec("CREATE TABLE schemalock (schemalock int(1))");
    EXPECT_TRUE(InitializeZorvSchema());
    EXPECT_EQ(Tables().size(), 80);
    EXPECT_EQ(Value("SELECT data FROM settings WHERE value = 'DBSchemaVer'"),
              "1307");
}

TEST_F(SchemaDriverTest, LockHeldElsewhereFailsWithoutChange)
{
    OtherClient holder(Params());
    ASSERT_EQ(holder.Value("SELECT GET_LOCK('schemaLock', 10)"), "1");

    int saved = SetSchemaLockRetries(2);
    LogCapture logs;
    bool ok = UpgradeTVDatabaseSchema(true, true);
    QByteArray log = logs.Finish();
    SetSchemaLockRetries(saved);

    EXPECT_FALSE(ok);
    EXPECT_EQ(log.count("Waiting for database schema upgrade lock"), 2);
    EXPECT_TRUE(log.contains("Failed to get schema upgrade lock"));
    EXPECT_FALSE(log.contains("Got schema upgrade lock"));
    EXPECT_TRUE(Tables().isEmpty());

    EXPECT_EQ(holder.Value("SELECT RELEASE_LOCK('schemaLock')"), "1");
    ExpectRunGaveEverythingBack();
}

TEST_F(SchemaDriverTest, FailingStatementStopsTheStepAtItsStart)
{
    Exec(kSettingsTable);
    StoreVersion("1307");
    const char *const kList[] = {
        "CREATE TABLE steptest (a int)",
        "",
        "INSERT INTO steptest VALUES (1)",
        "INSERT INTO no_such_table VALUES (1)",
        "INSERT INTO steptest VALUES (2)",
        nullptr};

    QString dbver = "1307";
    LogCapture logs;
    EXPECT_FALSE(performActualUpdate(kList, "1308", dbver));
    QByteArray log = logs.Finish();

    EXPECT_TRUE(log.contains(
        "DB Error (Performing database upgrade): \nQuery was: INSERT INTO "
        "no_such_table VALUES (1) \nError was: Driver error was"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("\nnew version: 1308"));
    EXPECT_EQ(Rows("SELECT a FROM steptest"), QStringList{"1"});
    EXPECT_EQ(dbver, "1307");
    EXPECT_EQ(Value("SELECT data FROM settings WHERE value = 'DBSchemaVer'"),
              "1307");
}

TEST_F(SchemaDriverTest, EmptyStatementsAreSkipped)
{
    Exec(kSettingsTable);
    StoreVersion("1307");
    const char *const kList[] = {"", "CREATE TABLE steptest (a int)", "",
                                 nullptr};
    QString dbver = "1307";
    EXPECT_TRUE(performActualUpdate(kList, "1308", dbver));
    EXPECT_EQ(dbver, "1308");
    EXPECT_TRUE(Tables().contains("steptest"));
}

TEST_F(SchemaDriverTest, VersionRowEndsAsOneGlobalRow)
{
    struct Case { const char *name; QStringList rows; const char *version; };
    const Case kCases[] = {
        {"host row and two global rows",
         {"'1307', 'somehost'", "'1307', NULL", "'1306', NULL"}, "1308"},
        {"rewrite with the same value", {"'1307', NULL"}, "1307"},
        {"no row yet", {}, "1310"},
        {"only a host row", {"'1309', 'somehost'"}, "1310"},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.name);
        DropAllTables();
        Exec(kSettingsTable);
        for (const QString &r : c.rows)
            Exec("INSERT INTO settings (value, data, hostname) VALUES "
                 "('DBSchemaVer', " + r + ")");
        QString dbver = "before";
        EXPECT_TRUE(UpdateDBVersionNumber(c.version, dbver));
        EXPECT_EQ(dbver, c.version);
        EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                       "WHERE value = 'DBSchemaVer'"),
                  QStringList{QString(c.version) + "|NULL"});
    }
}

TEST_F(SchemaDriverTest, FailedVersionWriteKeepsTheStartVersion)
{
    for (const char *event : {"UPDATE", "INSERT"})
    {
        SCOPED_TRACE(event);
        DropAllTables();
        Exec(kSettingsTable);
        if (QString(event) == "UPDATE")
            StoreVersion("1307");
        Exec(QString("CREATE TRIGGER settings_refuse BEFORE %1 ON settings "
                     "FOR EACH ROW SIGNAL SQLSTATE '45000' "
                     "SET MESSAGE_TEXT = 'refused by test'").arg(event));

        const char *const kList[] = {"CREATE TABLE steptest (a int)", nullptr};
        QString dbver = "1307";
        LogCapture logs;
        EXPECT_FALSE(performActualUpdate(kList, "1308", dbver));
        QByteArray log = logs.Finish();
        EXPECT_TRUE(log.contains("DB Error (Setting new DB version number)"))
            << log.toStdString();
        EXPECT_EQ(dbver, "1307");
        EXPECT_EQ(Rows("SELECT data FROM settings "
                       "WHERE value = 'DBSchemaVer'"),
                  QString(event) == "UPDATE" ? QStringList{"1307"}
                                             : QStringList{});
        Exec("DROP TRIGGER settings_refuse");
    }
}
} // namespace
