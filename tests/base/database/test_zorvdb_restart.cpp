// Settings saved while the database server is away: the settings database
// reaches the test server through a relay that the tests cut and restore,
// and reads the table back over a connection of its own, beside the pool.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <cstdio>
#include <thread>

#include "coretesthelpers.h"
#include "dbfixture.h"
#include "dbtesthelpers.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "tcpproxy.h"
#include "database/zorvdb.h"

using namespace dbtest;

namespace
{
const char kDirectConnection[] = "restart_direct";

class SettingsRestart : public SettingsDBFixture
{
  protected:
    void SetUp(void) override
    {
        SettingsDBFixture::SetUp();
        if (!Available())
            return;

        ASSERT_TRUE(m_proxy.Start(Params().port));
        DatabaseParams params = Params();
        params.port = m_proxy.Port();
        ZorvDB *db = GetZorvDB();
        db->GetDBManager()->CloseDatabases();
        db->SetDatabaseParams(params);
        db->SetHaveDBConnection(false);
        db->SetHaveSchema(false);
        {
            MSqlQuery query(MSqlQuery::InitCon());
        }
        ASSERT_TRUE(db->HaveValidDatabase());

        if (!QSqlDatabase::contains(kDirectConnection))
        {
            QSqlDatabase direct =
                QSqlDatabase::addDatabase("QMYSQL", kDirectConnection);
            direct.setHostName(Params().hostName);
            direct.setPort(Params().port);
            direct.setUserName(Params().userName);
            direct.setPassword(Params().password);
        }
        QSqlDatabase direct = QSqlDatabase::database(kDirectConnection, false);
        direct.setDatabaseName(DatabaseName());
        ASSERT_TRUE(direct.open()) << direct.lastError().text().toStdString();
    }

    void TearDown(void) override
    {
        if (!Available())
            return;
        ZorvDB *db = GetZorvDB();
        m_proxy.SetDown(false);
        db->GetDBManager()->CloseDatabases();
        db->SetDatabaseParams(Params());
        for (const QString &key : m_keys)
            db->ClearOverrideSettingForSession(key);
        QSqlDatabase::database(kDirectConnection, false).close();
        SettingsDBFixture::TearDown();
    }

    void Cut(void)
    {
        m_proxy.SetDown(true);
        ASSERT_TRUE(WaitUntil([this] { return m_proxy.Relayed() == 0; }));
    }

    // The first saves after a cut meet the dead connection and fail; once
    // an open has failed, the database is no longer usable.
    // They fail, and are queued all the same.
    void SaveUntilTheLossShows(void)
    {
        ZorvDB *db = GetZorvDB();
        for (int i = 0; i < 50 && db->HaveValidDatabase(); ++i)
        {
            EXPECT_FALSE(db->SaveSetting("RestartFirst", i));
            m_lastFirst = QString::number(i);
        }
        m_keys << "RestartFirst";
        ASSERT_FALSE(db->HaveValidDatabase());
    }

    // A save that the test expects to be queued.
    void Queue(const QString &key, const QString &value)
    {
        EXPECT_FALSE(GetZorvDB()->SaveSetting(key, value)) << key.toStdString();
        m_keys << key;
    }

    // "key host=data" for every row whose key starts with prefix, sorted.
    static QStringList DirectRows(const QString &prefix)
    {
        QSqlQuery query(QSqlDatabase::database(kDirectConnection, false));
        query.prepare("SELECT value, hostname, data FROM settings "
                      "WHERE value LIKE :PREFIX ORDER BY value, hostname");
        query.bindValue(":PREFIX", prefix + "%");
        QStringList rows;
        if (!query.exec())
        {
            ADD_FAILURE() << query.lastError().text().toStdString();
            return rows;
        }
        while (query.next())
        {
            rows << query.value(0).toString() + " " +
                        query.value(1).toString() + "=" +
                        query.value(2).toString();
        }
        rows.sort();
        return rows;
    }

    TcpProxy    m_proxy;
    QStringList m_keys;
    QString     m_lastFirst;
};

QString Row(const QString &key, const QString &value)
{
    return key + " " + SettingsDBFixture::kTestHost + "=" + value;
}
} // namespace

// Readable failures for row lists.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList &list, std::ostream *os)
{
    *os << "{" << list.join(" | ").toStdString() << "}";
}
QT_END_NAMESPACE

namespace
{
} // namespace

TEST_F(SettingsRestart, SaveAfterTheReturnWritesTheQueueFirstOverOneConnection)
{
    ZorvDB *db = GetZorvDB();
    ASSERT_TRUE(db->SaveSetting("RestartKey0", "before"));
    Cut();
    SaveUntilTheLossShows();

    // 2,000 saves over 500 keys: the last round holds each key's value.
    constexpr int kKeys = 500;
    constexpr int kRounds = 4;
    QStringList expected;
    for (int round = 0; round < kRounds; ++round)
    {
        for (int k = 0; k < kKeys; ++k)
        {
            QString key = QString("RestartKey%1").arg(k);
            QString value = QString("round%1-%2").arg(round).arg(k);
            Queue(key, value);
            if (round == kRounds - 1)
                expected << Row(key, value);
        }
    }
    expected.sort();
    // Meanwhile the values read back as session overrides.
    EXPECT_EQ(db->GetSetting("RestartKey7", "d"), "round3-7");
    EXPECT_EQ(DirectRows("RestartKey"),
              QStringList({Row("RestartKey0", "before")}));

    // No other code opens a connection: the saves themselves notice the
    // server's return, and the first to do so writes the queue before
    // itself.
    const int acceptsBefore = m_proxy.Accepts();
    m_proxy.SetDown(false);
    int attempt = 0;
    qint64 returnMs = -1;
    ASSERT_TRUE(WaitUntil([&] {
        QElapsedTimer timer;
        timer.start();
        bool written = db->SaveSetting("RestartAfter", ++attempt);
        if (written)
            returnMs = timer.elapsed();
        return written;
    }));
    printf("[ INFO     ] the save that wrote a queue of %d took %lld ms\n",
           kKeys * kRounds, returnMs);
    RecordProperty("queue_flush_ms", int(returnMs));

    EXPECT_EQ(m_proxy.Accepts() - acceptsBefore, 1);
    EXPECT_EQ(DirectRows("RestartKey"), expected);
    EXPECT_EQ(DirectRows("RestartFirst"),
              QStringList({Row("RestartFirst", m_lastFirst)}));
    EXPECT_EQ(DirectRows("RestartAfter"),
              QStringList({Row("RestartAfter", QString::number(attempt))}));
    EXPECT_TRUE(db->HaveValidDatabase());
    EXPECT_TRUE(db->SaveSetting("RestartAfter", "direct"));
    EXPECT_EQ(DirectRows("RestartAfter"),
              QStringList({Row("RestartAfter", "direct")}));
}

TEST_F(SettingsRestart, ReadsNoticeTheReturnToo)
{
    ZorvDB *db = GetZorvDB();
    Cut();
    SaveUntilTheLossShows();
    Queue("RestartRead", "queued");
    m_proxy.SetDown(false);

    ASSERT_TRUE(WaitUntil([&] {
        db->GetSetting("RestartUnknown", "d");
        return db->HaveValidDatabase();
    }));
    EXPECT_EQ(DirectRows("RestartRead"),
              QStringList({Row("RestartRead", "queued")}));
}

TEST_F(SettingsRestart, WorkerNoticesTheReturnAndTheUIThreadWritesTheQueue)
{
    Cut();
    SaveUntilTheLossShows();
    Queue("WorkerQueued", "queued");
    Queue("WorkerShared", "old");
    m_proxy.SetDown(false);

    // Each attempt saves a newer value; the one that finds the server back
    // is written at once, and what the queue holds of its key is older.
    int attempts = 0;
    bool written = false;
    std::thread worker([&] {
        written = WaitUntil([&] {
            return GetZorvDB()->SaveSetting(
                "WorkerShared", QString("new%1").arg(++attempts));
        });
        GetZorvDB()->GetDBManager()->CloseDatabases();
    });
    worker.join();
    ASSERT_TRUE(written);
    const QString newest = QString("new%1").arg(attempts);

    EXPECT_EQ(DirectRows("WorkerShared"),
              QStringList({Row("WorkerShared", newest)}));
    EXPECT_TRUE(DirectRows("WorkerQueued").isEmpty())
        << "the queue was written on the worker";

    ASSERT_TRUE(WaitUntil([] {
        QCoreApplication::processEvents();
        return !DirectRows("WorkerQueued").isEmpty();
    }));
    EXPECT_EQ(DirectRows("WorkerQueued"),
              QStringList({Row("WorkerQueued", "queued")}));
    EXPECT_EQ(DirectRows("WorkerShared"),
              QStringList({Row("WorkerShared", newest)}));
}

// A host program queues saves during a cut and ends, with the cut still
// there or after the relay is back.
TEST_F(SettingsRestart, ProgramEndFlushesTheQueueOrNamesWhatIsLost)
{
    struct Case
    {
        bool restoreBeforeExit;
        QStringList rows;
        const char *logLine;
    };
    const Case cases[] = {
        { false, {}, "3 settings could not be saved: ChildFirst, ChildKey1, ChildKey2" },
        { true,
          { "ChildKey1 dbwriteschild=childvalue-c",
            "ChildKey2 dbwriteschild=childvalue-b" },
          nullptr },
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.restoreBeforeExit ? "restored" : "still cut");
        QSqlQuery clear(QSqlDatabase::database(kDirectConnection, false));
        ASSERT_TRUE(clear.exec("DELETE FROM settings"));
        m_proxy.SetDown(false);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORV_CHILD_DB_HOST", Params().hostName);
        env.insert("ZORV_CHILD_DB_PORT", QString::number(m_proxy.Port()));
        env.insert("ZORV_CHILD_DB_USER", Params().userName);
        env.insert("ZORV_CHILD_DB_PASS", Params().password);
        env.insert("ZORV_CHILD_DB_NAME", DatabaseName());
        QProcess child;
        child.setProcessEnvironment(env);
        child.setReadChannel(QProcess::StandardError);
        child.start(TEST_DBWRITESCHILD_PATH, QStringList());
        ASSERT_TRUE(child.waitForStarted(10000));

        QByteArray steps;
        auto awaitStep = [&](const QByteArray &step) {
            for (int i = 0; i < 300 && !steps.contains("I " + step + "\n");
                 ++i)
            {
                child.waitForReadyRead(100);
                steps += child.readAllStandardError();
            }
            return steps.contains("I " + step + "\n");
        };

        ASSERT_TRUE(awaitStep("ready")) << steps.constData();
        Cut();
        child.write("cut\n");
        ASSERT_TRUE(awaitStep("queued")) << steps.constData();
        if (c.restoreBeforeExit)
            m_proxy.SetDown(false);
        child.write("exit\n");
        ASSERT_TRUE(child.waitForFinished(60000));
        steps += child.readAllStandardError();
        QByteArray log = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << steps.constData() << log.constData();

        EXPECT_EQ(DirectRows("ChildKey"), c.rows);
        if (c.logLine)
        {
            EXPECT_TRUE(log.contains(c.logLine)) << log.constData();
            EXPECT_FALSE(log.contains("childvalue")) << log.constData();
        }
        else
        {
            EXPECT_FALSE(log.contains("could not be saved")) << log.constData();
        }
    }
}
