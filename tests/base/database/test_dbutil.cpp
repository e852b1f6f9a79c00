// Database utilities: server version, new-database test, backup window,
// table check, client count, schema lock and time zones.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTcpServer>

#include <climits>
#include <thread>

#include "coretesthelpers.h"
#include "dbfixture.h"
#include "dbtesthelpers.h"
#include "database/dbutil.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "outputcapture.h"
#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"

using namespace dbtest;

namespace
{
// A counter of the server's session status for the calling thread's shared
// connection. A test keeps its own query open around a call, so the code
// under test shares that same connection and its statements are counted.
qlonglong SessionStatus(MSqlQuery &query, const QString &name)
{
    query.prepare("SHOW SESSION STATUS WHERE Variable_name = :NAME");
    query.bindValue(":NAME", name);
    if (!query.exec() || !query.next())
    {
        ADD_FAILURE() << "no status " << name.toStdString();
        return -1;
    }
    return query.value(1).toLongLong();
}

// Statements the server received from this connection while func ran, not
// counting the status reads themselves.
template <typename Func>
qlonglong StatementsDuring(Func func)
{
    MSqlQuery query(MSqlQuery::InitCon());
    qlonglong before = SessionStatus(query, "Questions");
    qlonglong idle = SessionStatus(query, "Questions") - before;
    before = SessionStatus(query, "Questions");
    func();
    return SessionStatus(query, "Questions") - before - idle;
}

// A plain connection of its own to a database, for counting clients.
class ExtraConnection
{
  public:
    ExtraConnection(const DatabaseParams &p, const QString &database)
        : m_name(QString("dbutil_extra_%1").arg(s_serial++))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", m_name);
        db.setHostName(p.hostName);
        db.setPort(p.port);
        db.setUserName(p.userName);
        db.setPassword(p.password);
        db.setDatabaseName(database);
        m_open = db.open();
    }
    ~ExtraConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    bool IsOpen(void) const { return m_open; }

  private:
    QString m_name;
    bool    m_open {false};
    static inline int s_serial {0};
};

// Sessions of the server whose current database is name.
int SessionsOn(const QString &name)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                  "WHERE DB = :DB");
    query.bindValue(":DB", name);
    if (!query.exec() || !query.next())
        return -1;
    return query.value(0).toInt();
}
}

// ---------------------------------------------------------------------------
// Suites over a database with the settings table (MyISAM) and schemalock.

class DBUtilTest : public SettingsDBFixture
{
  protected:
    void TearDown(void) override
    {
        if (Available())
        {
            for (const char *key : { "DBMSVersionOverride",
                                     "BackupDBLastRunStart",
                                     "BackupDBLastRunEnd" })
                gCoreContext->ClearOverrideSettingForSession(key);
        }
        SettingsDBFixture::TearDown();
    }
};

TEST_F(DBUtilTest, VersionOverrideComparesWithoutAStatement)
{
    gCoreContext->OverrideSettingForSession("DBMSVersionOverride", "5.1");
    DBUtil util;
    struct Case { int major, minor, point, expected; };
    const Case cases[] = {
        {5, 1, 0, 0}, {5, 1, 3, -4}, {4, 9, 9, 1}, {5, 0, 15, 1}, {6, 0, 0, -1},
    };
    qlonglong sent = StatementsDuring([&] {
        for (const Case &c : cases)
        {
            EXPECT_EQ(util.CompareDBMSVersion(c.major, c.minor, c.point),
                      c.expected)
                << c.major << "." << c.minor << "." << c.point;
        }
        EXPECT_EQ(util.GetDBMSVersion(), "5.1");
    });
    EXPECT_EQ(sent, 0);

    // Runs of digits, not positions, make the numbers.
    gCoreContext->OverrideSettingForSession("DBMSVersionOverride",
                                            "5.5.31-log");
    DBUtil other;
    EXPECT_EQ(other.CompareDBMSVersion(5, 0, 15), 5);
    EXPECT_EQ(other.CompareDBMSVersion(5, 5, 31), 0);
}

TEST_F(DBUtilTest, VersionWithoutDigitsIsUnknownAndAskedAgain)
{
    gCoreContext->OverrideSettingForSession("DBMSVersionOverride", "abc");
    DBUtil util;
    EXPECT_EQ(util.CompareDBMSVersion(5, 1, 0), INT_MIN);
    EXPECT_EQ(util.CompareDBMSVersion(5, 1, 0), INT_MIN);

    // The next call asks again and sees the new answer.
    gCoreContext->OverrideSettingForSession("DBMSVersionOverride", "10.0");
    EXPECT_EQ(util.CompareDBMSVersion(10, 0, 0), 0);
    EXPECT_EQ(util.GetDBMSVersion(), "10.0");
}

TEST_F(DBUtilTest, ServerVersionIsReadOnce)
{
    DBUtil util;
    QString version;
    // The override setting is read, then the server asked.
    EXPECT_GT(StatementsDuring([&] { version = util.GetDBMSVersion(); }), 0);
    ASSERT_TRUE(version.startsWith("10.11.")) << version.toStdString();
    EXPECT_GE(util.CompareDBMSVersion(10, 11, 0), 0);
    EXPECT_EQ(util.CompareDBMSVersion(10, 12, 0), -1);
    EXPECT_EQ(util.CompareDBMSVersion(10, 10, 99), 1);
    EXPECT_EQ(util.CompareDBMSVersion(11, 0, 0), -1);
    EXPECT_EQ(StatementsDuring([&] {
                  util.GetDBMSVersion();
                  util.CompareDBMSVersion(10, 11, 0);
              }), 0);
}

TEST_F(DBUtilTest, BackupWindow)
{
    struct Case
    {
        int         startAge;   // seconds before now
        int         endAge;     // seconds before now; INT_MIN: no end time
        const char *separator;
        bool        running;
    };
    const Case cases[] = {
        {599, INT_MIN, " ", true},
        {600, INT_MIN, " ", false},
        {599, INT_MIN, "T", true},
        {600, INT_MIN, "T", false},
        {10, INT_MIN, " ", true},
        // An end time older than the start: the run after it is going on.
        {600, 5000, " ", true},
        {601, 5000, " ", false},
        {600, 5000, "T", true},
        {601, 5000, "T", false},
        // An end time at or after the start: finished.
        {30, 30, " ", false},
        {30, 20, "T", false},
    };
    auto text = [](const QDateTime &when, const char *separator) {
        return when.toString("yyyy-MM-dd") + separator +
               when.toString("hh:mm:ss");
    };

    for (const Case &c : cases)
    {
        bool result = false;
        bool stable = false;
        // A second that ticks over during the call would move the age by
        // one, so such a round is done again.
        for (int attempt = 0; attempt < 5 && !stable; ++attempt)
        {
            QDateTime now = ZorvDate::current(true);
            gCoreContext->SaveSetting("BackupDBLastRunStart",
                                      text(now.addSecs(-c.startAge),
                                           c.separator));
            gCoreContext->SaveSetting("BackupDBLastRunEnd",
                c.endAge == INT_MIN ? QString()
                                    : text(now.addSecs(-c.endAge),
                                           c.separator));
            result = DBUtil::IsBackupInProgress();
            stable = ZorvDate::current(true) == now;
        }
        ASSERT_TRUE(stable);
        EXPECT_EQ(result, c.running) << "start " << c.startAge << " end "
                                     << c.endAge << " sep '" << c.separator
                                     << "'";
    }

    gCoreContext->SaveSetting("BackupDBLastRunStart", QString());
    gCoreContext->SaveSetting("BackupDBLastRunEnd", QString());
    EXPECT_FALSE(DBUtil::IsBackupInProgress());
    // A start time that is no date at all says nothing is running.
    gCoreContext->SaveSetting("BackupDBLastRunStart", "yesterday");
    EXPECT_FALSE(DBUtil::IsBackupInProgress());
}

TEST_F(DBUtilTest, BackupIsRefused)
{
    LogScope logs(VB_GENERAL, LOG_INFO);
    OutputCapture out(1);
    QByteArray marker = LogMarker(1);
    QString file = "untouched";
    DBUtil util;
    qlonglong sent = StatementsDuring([&] {
        EXPECT_EQ(util.BackupDB(file, true), kBackupDisabled);
    });
    EXPECT_EQ(sent, 0);
    EXPECT_TRUE(file.isNull());
    ASSERT_TRUE(out.WaitFor(LogMarker(2)));
    EXPECT_TRUE(After(out.Stop(), marker)
                    .contains("Database backups disabled on Windows."));
}

TEST_F(DBUtilTest, CheckRepairStatusListsTablesNotEndingOK)
{
    MSqlQuery query(MSqlQuery::InitCon());
    ASSERT_TRUE(query.exec(
        "SELECT 'db.A' AS `Table`, 'check' AS Op, 'status' AS Msg_type, "
        "       'OK' AS Msg_text "
        "UNION ALL SELECT 'db.B', 'check', 'error', 'Size of datafile is wrong' "
        "UNION ALL SELECT 'db.B', 'check', 'status', 'OK' "
        "UNION ALL SELECT 'db.C', 'check', 'warning', 'Table is marked as crashed' "
        "UNION ALL SELECT 'db.C', 'check', 'status', 'Table is marked as crashed'"))
        << query.lastError().text().toStdString();
    EXPECT_EQ(DBUtil::CheckRepairStatus(query), QStringList{"db.C"});

    // A failing table in the middle, and "info" rows that change nothing.
    ASSERT_TRUE(query.exec(
        "SELECT 'x.A' AS `Table`, 'error' AS Msg_type, 'bad' AS Msg_text "
        "UNION ALL SELECT 'x.A', 'info', 'still bad' "
        "UNION ALL SELECT 'x.B', 'STATUS', 'ok' "
        "UNION ALL SELECT 'x.C', 'info', 'nothing said'"));
    EXPECT_EQ(DBUtil::CheckRepairStatus(query), QStringList{"x.A"});
}

TEST_F(DBUtilTest, CheckTablesChecksTheMyISAMTables)
{
    EXPECT_EQ(DBUtil::GetTables(QStringList{"MyISAM"}),
              QStringList{QString("`%1`.`settings`").arg(DatabaseName())});
    MSqlQuery query(MSqlQuery::InitCon());
    qlonglong before = SessionStatus(query, "Com_check");
    EXPECT_TRUE(DBUtil::CheckTables(false, "QUICK"));
    EXPECT_EQ(SessionStatus(query, "Com_check") - before, 1);
}

TEST_F(DBUtilTest, CountClientsEstimatesProgramsOfThisDatabase)
{
    // A database next door whose sessions must not count.
    ASSERT_TRUE(Exec(QString("CREATE DATABASE IF NOT EXISTS `%1_other`")
                         .arg(DatabaseName())));
    std::vector<std::unique_ptr<ExtraConnection>> others;
    for (int i = 0; i < 3; ++i)
    {
        others.push_back(std::make_unique<ExtraConnection>(
            Params(), DatabaseName() + "_other"));
        ASSERT_TRUE(others.back()->IsOpen());
    }

    std::vector<std::unique_ptr<ExtraConnection>> ours;
    MSqlQuery hold(MSqlQuery::InitCon());
    int base = SessionsOn(DatabaseName());
    ASSERT_GE(base, 1);
    for (int total : {4, 5, 8, 9})
    {
        if (total < base)
            continue;
        while (int(ours.size()) + base < total)
        {
            ours.push_back(std::make_unique<ExtraConnection>(Params(),
                                                             DatabaseName()));
            ASSERT_TRUE(ours.back()->IsOpen());
        }
        ASSERT_EQ(SessionsOn(DatabaseName()), total);
        EXPECT_EQ(DBUtil::CountClients(), (total + 3) / 4) << total;
    }
    EXPECT_EQ(DBUtil::CountClients(), 3);

    others.clear();
    ours.clear();
    Exec(QString("DROP DATABASE `%1_other`").arg(DatabaseName()));
}

TEST_F(DBUtilTest, SchemaLockBelongsToOneConnection)
{
    TestGate taken;
    TestGate release;
    std::atomic<bool> holderGot {false};
    std::atomic<bool> holderSecondTry {true};
    std::thread holder([&] {
        {
            MSqlQuery query(MSqlQuery::InitCon());
            // The lock is the server's: a test of another process may hold
            // it for a moment.
            holderGot = WaitUntil([&] { return DBUtil::TryLockSchema(query, 1); },
                                  600);
            taken.Open();
            release.Wait();
            DBUtil::UnlockSchema(query);
        }
        GetZorvDB()->GetDBManager()->CloseDatabases();
    });
    ASSERT_TRUE(taken.Wait());
    ASSERT_TRUE(holderGot);

    {
        MSqlQuery query(MSqlQuery::InitCon());
        EXPECT_FALSE(DBUtil::TryLockSchema(query, 1));

        // Releasing a lock this connection does not hold is no error.
        LogScope logs(VB_GENERAL, LOG_INFO);
        OutputCapture out(1);
        QByteArray marker = LogMarker(3);
        DBUtil::UnlockSchema(query);
        ASSERT_TRUE(out.WaitFor(LogMarker(4)));
        EXPECT_FALSE(After(out.Stop(), marker).contains("DB Error"));
    }

    release.Open();
    holder.join();

    // Free again: this connection takes it, a second thread cannot.
    MSqlQuery query(MSqlQuery::InitCon());
    ASSERT_TRUE(WaitUntil([&] { return DBUtil::TryLockSchema(query, 1); }));
    std::thread other([&] {
        {
            MSqlQuery mine(MSqlQuery::InitCon());
            holderSecondTry = DBUtil::TryLockSchema(mine, 0);
        }
        GetZorvDB()->GetDBManager()->CloseDatabases();
    });
    other.join();
    EXPECT_FALSE(holderSecondTry);
    DBUtil::UnlockSchema(query);
}

TEST_F(DBUtilTest, TimeZoneSupport)
{
    EXPECT_TRUE(DBUtil::CheckTimeZoneSupport());
}

TEST_F(DBUtilTest, NothingWorksWithoutAServer)
{
    // A port on which nobody listens.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    DatabaseParams bad = Params();
    bad.hostName = "127.0.0.1";
    bad.port = server.serverPort();
    bad.wakeEnabled = false;
    server.close();
    ZorvDB *zdb = GetZorvDB();
    DatabaseParams saved = zdb->GetDatabaseParams();
    zdb->GetDBManager()->CloseDatabases();
    zdb->SetDatabaseParams(bad);

    EXPECT_FALSE(DBUtil::IsNewDatabase());
    EXPECT_TRUE(DBUtil::GetTables().isEmpty());
    EXPECT_FALSE(DBUtil::CheckTables());
    EXPECT_FALSE(DBUtil::RepairTables(QStringList{"`a`.`b`"}));
    EXPECT_EQ(DBUtil::CountClients(), 0);
    EXPECT_FALSE(DBUtil::CheckTimeZoneSupport());
    {
        MSqlQuery query(MSqlQuery::InitCon());
        EXPECT_FALSE(DBUtil::TryLockSchema(query, 0));
    }

    zdb->GetDBManager()->CloseDatabases();
    zdb->SetDatabaseParams(saved);
    zdb->SetHaveDBConnection(true);
    zdb->SetHaveSchema(true);
}

// ---------------------------------------------------------------------------
// A database that starts empty, for the new-database test.

class DBUtilEmptyDB : public DBFixture
{
};

TEST_F(DBUtilEmptyDB, NewDatabaseIsEmptyOrOnlyTheLock)
{
    auto exec = [](const QString &sql) {
        MSqlQuery query(MSqlQuery::InitCon());
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
    };
    EXPECT_TRUE(DBUtil::IsNewDatabase());
    // MyISAM checks send nothing when there is nothing to check.
    exec("CREATE TABLE plain (id INT) ENGINE=InnoDB");
    {
        MSqlQuery query(MSqlQuery::InitCon());
        qlonglong before = SessionStatus(query, "Com_check");
        EXPECT_TRUE(DBUtil::CheckTables(true, "QUICK"));
        EXPECT_EQ(SessionStatus(query, "Com_check"), before);
    }
    exec("DROP TABLE plain");

    exec("CREATE TABLE schemalock (schemalock INT)");
    EXPECT_TRUE(DBUtil::IsNewDatabase());
    // A view is no base table.
    exec("CREATE VIEW someview AS SELECT 1 AS one");
    EXPECT_TRUE(DBUtil::IsNewDatabase());
    exec("CREATE TABLE settings (value VARCHAR(128))");
    EXPECT_FALSE(DBUtil::IsNewDatabase());
    EXPECT_EQ(DBUtil::GetTables().size(), 2);
    exec("DROP TABLE schemalock");
    EXPECT_FALSE(DBUtil::IsNewDatabase());
    exec("DROP TABLE settings");
    exec("DROP VIEW someview");
}
