// Pooled connections and queries against the test database server.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QTcpServer>

#include <memory>
#include <thread>

#include "coretesthelpers.h"
#include "dbfixture.h"
#include "dbtesthelpers.h"
#include "database/mdbmanager.h"
#include "database/msqldatabase.h"
#include "database/msqlquery.h"
#include "threads/mthread.h"
#include "threads/mthreadpool.h"
#include "outputcapture.h"
#include "tcpproxy.h"
#include "tempdir.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"

using namespace dbtest;

namespace
{
const QString kChild = TEST_CHILD_PATH;

qlonglong ConnectionId(MSqlQuery &query)
{
    if (!query.exec("SELECT CONNECTION_ID()") || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

// The connection id of a shared query of the calling thread.
qlonglong SharedConnectionId(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    return ConnectionId(query);
}

// Whether the server still has a session with that id (it drops a closed
// one shortly after the client has gone, hence the bounded wait).
bool SessionGone(qlonglong id)
{
    return WaitUntil([id] {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT COUNT(*) FROM information_schema.PROCESSLIST "
                      "WHERE ID = :ID");
        query.bindValue(":ID", id);
        return query.exec() && query.next() && query.value(0).toInt() == 0;
    });
}

QString ConnectionName(const _MSqlQueryInfo &qi)
{
    return qi.db ? qi.db->GetConnectionName() : QString();
}

// Points the settings database at other parameters for one scope.
class ParamsScope
{
  public:
    explicit ParamsScope(const DatabaseParams &params)
        : m_saved(GetZorvDB()->GetDatabaseParams())
    {
        GetZorvDB()->GetDBManager()->CloseDatabases();
        GetZorvDB()->SetDatabaseParams(params);
    }
    ~ParamsScope()
    {
        GetZorvDB()->GetDBManager()->CloseDatabases();
        GetZorvDB()->SetDatabaseParams(m_saved);
    }

  private:
    DatabaseParams m_saved;
};
}

using MSqlQueryDB = DBFixture;

TEST_F(MSqlQueryDB, BoundInsertAndSelect)
{
    MSqlQuery query(MSqlQuery::InitCon());
    ASSERT_TRUE(query.isConnected());
    ASSERT_TRUE(query.exec("CREATE TABLE things (id INT NOT NULL, "
                           "name VARCHAR(64) NOT NULL, "
                           "stamp DATETIME NOT NULL)"))
        << query.lastError().text().toStdString();

    // Values that would change the statement if they were pasted into it.
    const QString names[] = { "plain", "it's", "a'); DROP TABLE things; --",
                              QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e") };
    int id = 0;
    for (const QString &name : names)
    {
        ASSERT_TRUE(query.prepare("INSERT INTO things (id, name, stamp) "
                                  "VALUES (:ID, :NAME, :STAMP)"));
        query.bindValue(":ID", ++id);
        query.bindValue(":NAME", name);
        query.bindValue(":STAMP", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5),
                                            Qt::UTC));
        ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    id = 0;
    for (const QString &name : names)
    {
        ASSERT_TRUE(query.prepare("SELECT id, stamp FROM things "
                                  "WHERE name = :NAME"));
        query.bindValue(":NAME", name);
        ASSERT_TRUE(query.exec());
        ASSERT_TRUE(query.next()) << name.toStdString();
        EXPECT_EQ(query.value(0).toInt(), ++id);
        EXPECT_EQ(query.value(1).toDateTime().toString(Qt::ISODate),
                  "2024-01-02T03:04:05");
        EXPECT_FALSE(query.next());
    }
}

TEST_F(MSqlQueryDB, EveryConnectionRunsTheSessionOptions)
{
    // The shared connection, then one of its own next to it.
    MSqlQuery shared(MSqlQuery::InitCon());
    MSqlQuery separate(MSqlQuery::InitCon(MSqlQuery::kSeparateConnection));
    for (MSqlQuery *query : {&shared, &separate})
    {
        ASSERT_TRUE(query->isConnected());
        ASSERT_TRUE(query->exec("SELECT @@session.time_zone, "
                                "@@session.sql_mode"));
        ASSERT_TRUE(query->next());
        EXPECT_EQ(query->value(0).toString(), "+00:00");
        EXPECT_EQ(query->value(1).toString(), "");
    }
    EXPECT_NE(ConnectionId(shared), ConnectionId(separate));
}

// Connection names count from 0 per pool, so this runs in a process of its
// own with a fresh settings database.
TEST_F(MSqlQueryDB, SharedQueriesShareOneNamedConnection)
{
    if (qgetenv("ZORV_TEST_POOL_CHILD") != "1")
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORV_TEST_POOL_CHILD", "1");
        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    { "--gtest_filter=MSqlQueryDB."
                      "SharedQueriesShareOneNamedConnection" });
        ASSERT_TRUE(child.waitForFinished(60000));
        QByteArray out = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << out.constData();
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.constData();
        return;
    }

    auto make = [](MSqlQuery::ConnectionReuse reuse, QString &name) {
        _MSqlQueryInfo qi = MSqlQuery::InitCon(reuse);
        name = ConnectionName(qi);
        return std::make_unique<MSqlQuery>(qi);
    };
    const auto kShared = MSqlQuery::kSharedConnection;
    const auto kSeparate = MSqlQuery::kSeparateConnection;

    QString na, nb, nc;
    auto a = make(kShared, na);
    auto b = make(kShared, nb);
    auto c = make(kSeparate, nc);
    EXPECT_EQ(na, "DBManager0");
    EXPECT_EQ(nb, "DBManager0");
    EXPECT_EQ(nc, "DBManager1");
    EXPECT_EQ(ConnectionId(*a), ConnectionId(*b));

    // With a gone, b still holds DBManager0: the pool has only DBManager1.
    a.reset();
    c.reset();
    QString n1, n2;
    auto d1 = make(kSeparate, n1);
    auto d2 = make(kSeparate, n2);
    EXPECT_EQ(n1, "DBManager1");
    EXPECT_EQ(n2, "DBManager2");
    d1.reset();
    d2.reset();

    // Once b ends, DBManager0 is back, handed out after the older ones.
    b.reset();
    QString m1, m2, m3;
    auto e1 = make(kSeparate, m1);
    auto e2 = make(kSeparate, m2);
    auto e3 = make(kSeparate, m3);
    EXPECT_EQ(QStringList({m1, m2, m3}),
              QStringList({"DBManager1", "DBManager2", "DBManager0"}));
}

TEST_F(MSqlQueryDB, KilledConnectionRunsItsNextStatementAfterOneReconnect)
{
    MSqlQuery victim(MSqlQuery::InitCon(MSqlQuery::kSeparateConnection));
    ASSERT_TRUE(victim.exec("CREATE TABLE killed (id INT NOT NULL, "
                            "name VARCHAR(16) NOT NULL)"));
    ASSERT_TRUE(victim.exec("INSERT INTO killed VALUES (1, 'one'), "
                            "(2, 'two')"));
    qlonglong id = ConnectionId(victim);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(victim.prepare("SELECT name, CONNECTION_ID(), "
                               "@@session.time_zone FROM killed "
                               "WHERE id = :ID"));

    {
        MSqlQuery killer(MSqlQuery::InitCon(MSqlQuery::kSeparateConnection));
        ASSERT_TRUE(killer.prepare("KILL CONNECTION :ID"));
        killer.bindValue(":ID", id);
        ASSERT_TRUE(killer.exec());
    }

    LogScope logs(VB_GENERAL, LOG_INFO);
    OutputCapture out(1);

    // This client first reports the dropped session as a lost connection
    // (2013). That is not retried: the statement may have run.
    victim.bindValue(":ID", 1);
    EXPECT_FALSE(victim.exec());
    EXPECT_EQ(victim.lastError().nativeErrorCode(), "2013");

    // The next statement finds the server gone (2006): one reconnect, the
    // statement prepared and bound again, and it runs.
    victim.bindValue(":ID", 2);
    ASSERT_TRUE(victim.exec()) << victim.lastError().text().toStdString();
    ASSERT_TRUE(victim.next());
    EXPECT_EQ(victim.value(0).toString(), "two");
    EXPECT_NE(victim.value(1).toLongLong(), id);
    EXPECT_EQ(victim.value(2).toString(), "+00:00");

    ASSERT_TRUE(out.WaitFor("MySQL reconnected successfully"));
    EXPECT_TRUE(victim.exec("SELECT 1"));
    QByteArray text = out.Stop();
    EXPECT_EQ(text.count("MySQL reconnected successfully"), 1)
        << text.constData();
}

TEST_F(MSqlQueryDB, ServerDownFailsAfterOneAttemptPerCall)
{
    TcpProxy proxy;
    ASSERT_TRUE(proxy.Start(Params().port));
    DatabaseParams params = Params();
    params.port = proxy.Port();
    ParamsScope scope(params);

    MSqlQuery query(MSqlQuery::InitCon(MSqlQuery::kSeparateConnection));
    ASSERT_TRUE(query.isConnected());
    ASSERT_TRUE(query.prepare("SELECT :X"));
    query.bindValue(":X", 7);
    ASSERT_TRUE(query.exec());

    proxy.SetDown(true);
    ASSERT_TRUE(WaitUntil([&] { return proxy.Relayed() == 0; }));

    // The lost connection, then the gone server: neither call gets
    // through, and each makes at most one attempt to reconnect.
    for (int call = 0; call < 3; ++call)
    {
        int before = proxy.Accepts();
        EXPECT_FALSE(query.exec());
        EXPECT_LE(proxy.Accepts() - before, 1) << "call " << call;
        if (call > 0)
        {
            EXPECT_EQ(proxy.Accepts() - before, 1) << "call " << call;
        }
    }
}

TEST_F(MSqlQueryDB, NullStringIsRetriedAsEmpty)
{
    MSqlQuery query(MSqlQuery::InitCon());
    ASSERT_TRUE(query.exec("CREATE TABLE notnull (name VARCHAR(16) NOT NULL)"));
    ASSERT_TRUE(query.prepare("INSERT INTO notnull (name) VALUES (:NAME)"));
    query.bindValue(":NAME", QString());

    LogScope logs(VB_GENERAL, LOG_INFO);
    OutputCapture out(1);
    EXPECT_TRUE(query.exec());
    EXPECT_TRUE(out.WaitFor("Original query failed, but resend with empty "
                            "strings in place of NULL strings worked. "))
        << out.Peek().constData();
    out.Stop();

    ASSERT_TRUE(query.exec("SELECT COUNT(*) FROM notnull WHERE name = ''"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toInt(), 1);
}

TEST_F(MSqlQueryDB, SchemaMakesTheDatabaseValid)
{
    ZorvDB *db = GetZorvDB();
    {
        MSqlQuery query(MSqlQuery::InitCon());
        ASSERT_TRUE(query.isConnected());
        // The suite's tables so far may not amount to a schema; make sure.
        ASSERT_TRUE(query.exec("CREATE TABLE IF NOT EXISTS schema_a (i INT)"));
        ASSERT_TRUE(query.exec("CREATE TABLE IF NOT EXISTS schema_b (i INT)"));
    }
    // The test is only learnt as a connection opens.
    db->GetDBManager()->CloseDatabases();
    db->SetHaveSchema(false);
    MSqlQuery query(MSqlQuery::InitCon());
    ASSERT_TRUE(query.isConnected());
    EXPECT_TRUE(db->HaveValidDatabase());
}

TEST_F(MSqlQueryDB, ExecWithoutPrepareFails)
{
    MSqlQuery query(MSqlQuery::InitCon());
    ASSERT_TRUE(query.isConnected());
    LogScope logs(VB_GENERAL, LOG_INFO);
    OutputCapture out(1);
    EXPECT_FALSE(query.exec());
    EXPECT_TRUE(out.WaitFor("MSqlQuery::exec(void) called without a "
                            "prepared query."));
}

TEST_F(MSqlQueryDB, TestDatabaseProbesWithoutTouchingTheProcessState)
{
    ZorvDB *db = GetZorvDB();
    {
        MSqlQuery query(MSqlQuery::InitCon());
        ASSERT_TRUE(query.exec("CREATE TABLE IF NOT EXISTS schema_a (i INT)"));
        ASSERT_TRUE(query.exec("CREATE TABLE IF NOT EXISTS schema_b (i INT)"));
    }
    db->SetHaveDBConnection(true);
    db->SetHaveSchema(true);

    LogScope logs(VB_DATABASE, LOG_INFO);
    OutputCapture out(1);

    // No user: no connection at all.
    EXPECT_FALSE(TestDatabase(Params().hostName, "", "x"));
    EXPECT_FALSE(TestDatabase("", Params().userName, "x"));

    // A probe that fails leaves the process's flags alone.
    EXPECT_FALSE(TestDatabase(Params().hostName, Params().userName,
                              "wrong password", Params().databaseName,
                              Params().port));
    EXPECT_TRUE(db->HaveValidDatabase());

    // So does one that works on a database without a schema.
    db->SetHaveSchema(false);
    EXPECT_TRUE(TestDatabase(Params().hostName, Params().userName,
                             Params().password, "information_schema",
                             Params().port));
    EXPECT_FALSE(db->HaveSchema());
    db->SetHaveSchema(true);

    ASSERT_TRUE(out.WaitFor("Database connection deleted: dbtest"));
    QByteArray text = out.Stop();
    // Two probes made a connection; the two without user or host did not.
    EXPECT_EQ(text.count("Database connection created: dbtest"), 2)
        << text.constData();
    EXPECT_FALSE(text.contains("wrong password"));
}

TEST_F(MSqlQueryDB, LoopbackOnTheDefaultPortMeansTheLocalSocket)
{
    struct Case { int port; const char *handleHost; };
    // The client library takes "localhost" as its Unix socket, so only the
    // handle shows the rewrite.
    const Case cases[] = {
        { 3306, "localhost" },
        { 0, "localhost" },
        { Params().port, "127.0.0.1" },
    };
    for (const Case &c : cases)
    {
        DatabaseParams params = Params();
        params.hostName = "127.0.0.1";
        params.port = c.port;
        ParamsScope scope(params);
        _MSqlQueryInfo qi = MSqlQuery::InitCon(MSqlQuery::kSeparateConnection);
        MSqlQuery query(qi);
        EXPECT_EQ(qi.qsqldb.hostName(), c.handleHost) << "port " << c.port;
        if (c.port == Params().port)
        {
            EXPECT_TRUE(query.isConnected());
        }
    }
    GetZorvDB()->SetHaveDBConnection(true);
}

TEST_F(MSqlQueryDB, EscapeAsAQuery)
{
    struct Case
    {
        QString      query;
        MSqlBindings bindings;
        QString      expected;
    };
    const Case cases[] = {
        // A placeholder inside quotes is text.
        { "SELECT ':NAME', :NAME", {{":NAME", "x"}}, "SELECT ':NAME', 'x'" },
        // A name that begins another is replaced by position.
        { ":A, :AB, :A", {{":A", 1}, {":AB", 2}}, "1, 2, 1" },
        { "v = :S", {{":S", "it's"}}, "v = 'it''s'" },
        { "v = :N", {{":N", QVariant(QVariant::String)}}, "v = NULL" },
        { "v = :MISSING", {}, "v = NULL" },
    };
    for (const Case &c : cases)
    {
        QString query = c.query;
        MSqlBindings bindings = c.bindings;
        MSqlEscapeAsAQuery(query, bindings);
        EXPECT_EQ(query, c.expected) << c.query.toStdString();
    }

    QString query = "v = :MISSING";
    MSqlBindings bindings;
    MSqlEscapeAsAQuery(query, bindings);
    EXPECT_TRUE(bindings.contains(":MISSING"));

    MSqlBindings more {{":A", 1}, {":B", 2}};
    MSqlAddMoreBindings(more, bindings);
    MSqlBindings from {{":B", 3}};
    MSqlAddMoreBindings(more, from);
    EXPECT_EQ(more.keys(), QStringList({":A", ":B", ":MISSING"}));
    EXPECT_EQ(more.value(":B").toInt(), 3);
}

TEST_F(MSqlQueryDB, IdleConnectionsArePurgedAfterAnHour)
{
    FakeClock clock;
    MDBManager *mgr = GetZorvDB()->GetDBManager();
    LogScope logs(VB_DATABASE, LOG_INFO);

    // A thread that is not the UI thread keeps nothing idle.
    qlonglong first = -1, kept = -1, fresh = -1;
    QByteArray purgeLog;
    std::thread worker([&] {
        first = SharedConnectionId();
        clock.Advance(3600);
        mgr->PurgeIdleConnections(false);
        kept = SharedConnectionId();

        clock.Advance(3601);
        OutputCapture out(1);
        QByteArray marker = LogMarker(1);
        mgr->PurgeIdleConnections(false);
        out.WaitFor(LogMarker(2));
        purgeLog = After(out.Stop(), marker);
        fresh = SharedConnectionId();
        mgr->CloseDatabases();
    });
    worker.join();
    EXPECT_GT(first, 0);
    EXPECT_EQ(kept, first);
    EXPECT_NE(fresh, first);
    EXPECT_TRUE(purgeLog.contains("Purged 1 idle of 1 total DB connections."))
        << purgeLog.constData();
    EXPECT_FALSE(purgeLog.contains("New DB connection")) << purgeLog.constData();
}

TEST_F(MSqlQueryDB, UIThreadKeepsOneFreshConnection)
{
    EnsureCoreContext();
    ASSERT_TRUE(gCoreContext->IsUIThread());
    FakeClock clock;
    MDBManager *mgr = GetZorvDB()->GetDBManager();
    mgr->CloseDatabases();
    LogScope logs(VB_DATABASE, LOG_INFO);

    qlonglong first = SharedConnectionId();
    clock.Advance(3601);

    OutputCapture out(1);
    QByteArray marker = LogMarker(3);
    mgr->PurgeIdleConnections(false);
    ASSERT_TRUE(out.WaitFor(LogMarker(4))) << out.Peek().constData();
    QByteArray text = After(out.Stop(), marker);
    EXPECT_TRUE(text.contains("Purged 1 idle of 1 total DB connections."))
        << text.constData();
    EXPECT_TRUE(text.contains("New DB connection, total: ")) << text.constData();
    // The replacement is not opened until it is used.
    EXPECT_FALSE(text.contains("Connected to database")) << text.constData();

    OutputCapture use(1);
    marker = LogMarker(5);
    qlonglong second = SharedConnectionId();
    ASSERT_TRUE(use.WaitFor(LogMarker(6)));
    text = After(use.Stop(), marker);
    EXPECT_TRUE(text.contains("Connected to database")) << text.constData();
    EXPECT_FALSE(text.contains("New DB connection")) << text.constData();
    EXPECT_NE(second, first);
}

TEST_F(MSqlQueryDB, ThreadsCloseAndPoolThreadsPurgeTheirConnections)
{
    FakeClock clock;

    qlonglong threadId = -1;
    FuncTask work([&] { threadId = SharedConnectionId(); });
    MThread thread("DBTestThread", &work);
    thread.start();
    ASSERT_TRUE(thread.wait(30000));
    ASSERT_GT(threadId, 0);
    EXPECT_TRUE(SessionGone(threadId));

    // After each task a pool thread drops what has been idle too long.
    std::atomic<qlonglong> taskId {-1};
    MThreadPool::globalInstance()->start(
        new FuncTask([&] {
            taskId = SharedConnectionId();
            clock.Advance(4000);
        }, true), "DBTestTask", 0);
    ASSERT_TRUE(WaitUntil([&] { return taskId != -1; }));
    ASSERT_GT(taskId.load(), 0);
    EXPECT_TRUE(SessionGone(taskId));
}

TEST(MSqlQueryNoDB, EmptyHostGivesNoConnection)
{
    DatabaseParams none;
    none.hostName.clear();
    ParamsScope scope(none);
    MSqlQuery query(MSqlQuery::InitCon());
    EXPECT_FALSE(query.isConnected());
    EXPECT_FALSE(query.prepare("SELECT 1"));
    EXPECT_FALSE(query.exec());
    EXPECT_FALSE(query.exec("SELECT 1"));
    EXPECT_FALSE(MSqlQuery::testDBConnection());
}

TEST(MSqlDatabaseWake, EveryRoundRunsTheWakeCommandWithoutAShell)
{
    // A port on which nobody listens.
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    int deadPort = server.serverPort();
    server.close();

    TempDir tmp;
    QString file = tmp.FilePath("wake");
    DatabaseParams params;
    params.hostName = "127.0.0.1";
    params.port = deadPort;
    params.wakeEnabled = true;
    params.wakeRetryCount = 5;
    params.wakeReconnectWait = 0;
    params.wakeCommand = QString("'%1' --appendfile \"%2\" 'a b;c'")
                             .arg(kChild, file);

    LogScope logs(VB_GENERAL, LOG_INFO);
    {
        ParamsScope scope(params);
        OutputCapture out(1);
        {
            MSqlQuery query(MSqlQuery::InitCon());
            EXPECT_FALSE(query.isConnected());
        }
        ASSERT_TRUE(out.WaitFor("WOL failed, unable to connect to database!"))
            << out.Peek().constData();
        QByteArray text = out.Stop();
        EXPECT_EQ(text.count("Using WOL to wakeup database server"), 5);
        for (int i = 1; i <= 5; ++i)
        {
            QString line = QString("Using WOL to wakeup database server "
                                   "(Try %1 of 5)").arg(i);
            EXPECT_TRUE(text.contains(line.toUtf8())) << i;
        }
        EXPECT_FALSE(text.contains("Failed to run WOL command"));
    }

    QStringList once { "--appendfile", file, "a b;c", "<end>" };
    QStringList expected;
    for (int i = 0; i < 5; ++i)
        expected << once;
    EXPECT_EQ(ReadLines(file), expected);

    // A command that cannot be split is reported each round.
    params.wakeRetryCount = 1;
    params.wakeCommand = "'unclosed";
    {
        ParamsScope scope(params);
        OutputCapture out(1);
        {
            MSqlQuery query(MSqlQuery::InitCon());
        }
        ASSERT_TRUE(out.WaitFor("WOL failed, unable to connect to database!"));
        EXPECT_TRUE(out.Stop().contains(
            "Failed to run WOL command ''unclosed'"));
    }
    GetZorvDB()->SetHaveDBConnection(false);
}
