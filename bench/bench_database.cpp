// Pooled queries and the settings cache against the layers beneath them:
// MSqlQuery against a bare QSqlQuery and a MariaDB C API prepared
// statement, cached GetSetting against a QHash under a QReadWriteLock, and
// the flush of queued saves against writing them one statement at a time.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.
//
// Needs the server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (as
// printed by scripts/testdb.sh start). The benchmark makes a database of
// its own there and drops it at the end.

#include <benchmark/benchmark.h>

#include <mysql.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QHash>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "adminexec.h"
#include "benchratio.h"

namespace {

const char kHost[] = "zorvbenchhost";
const char kRawConnection[] = "bench_database_raw";
const char kSelect[] = "SELECT name FROM benchrow WHERE id = :ID";
const char kSelectC[] = "SELECT name FROM benchrow WHERE id = ?";
constexpr int kRowId = 7;
constexpr int kKeys = 64;

DatabaseParams gParams;
QString gProblem;  // empty when the database is usable

QString KeyName(int i)
{
    return QString("benchsetting%1").arg(i);
}

// Runs one statement on a private administrative connection.
QString AdminExec(const QString &statement, const QString &database = {})
{
    return ::AdminExec(gParams, statement, database);
}

void SetUpDatabase(void)
{
    gProblem = TestServerParams(gParams, QString("zb_bench_database_%1").arg(getpid()));
    if (gProblem.isEmpty())
        gProblem = RecreateDatabase(gParams);
    if (!gProblem.isEmpty())
        return;
    const QString db = gParams.databaseName;
    QStringList tables {
        "CREATE TABLE settings ("
        " value VARCHAR(128) NOT NULL DEFAULT '',"
        " data VARCHAR(16000) NOT NULL DEFAULT '',"
        " hostname VARCHAR(64) DEFAULT NULL,"
        " KEY value (value, hostname)"
        ") ENGINE=MyISAM DEFAULT CHARSET=utf8mb3",
        "CREATE TABLE benchrow (id INT NOT NULL PRIMARY KEY,"
        " name VARCHAR(64) NOT NULL)",
        "INSERT INTO benchrow VALUES (1, 'first'), (7, 'seventh row'),"
        " (9, 'last')",
    };
    QStringList rows;
    for (int i = 0; i < kKeys; ++i)
        rows << QString("('%1', 'value %2', '%3')").arg(KeyName(i)).arg(i)
                    .arg(kHost);
    tables << "INSERT INTO settings (value, data, hostname) VALUES " +
                  rows.join(", ");
    for (const QString &statement : tables)
    {
        gProblem = AdminExec(statement, db);
        if (!gProblem.isEmpty())
            return;
    }

    gCoreContext = new ZorvCoreContext("bench", nullptr);
    gCoreContext->SetLocalHostname(kHost);
    ZorvDB *zdb = GetZorvDB();
    zdb->GetDBManager()->CloseDatabases();
    zdb->SetHaveDBConnection(false);
    zdb->SetHaveSchema(false);
    zdb->SetDatabaseParams(gParams);
    {
        // The schema is looked for as the first connection opens.
        MSqlQuery query(MSqlQuery::InitCon());
        if (!query.isConnected() || !zdb->HaveValidDatabase())
        {
            gProblem = "the settings database is not usable";
            return;
        }
    }

    // Fill the cache once: the timed calls are all hits.
    zdb->ActivateSettingsCache(true);
    for (int i = 0; i < kKeys; ++i)
    {
        if (zdb->GetSetting(KeyName(i), "missing") != QString("value %1").arg(i))
        {
            gProblem = "settings did not read back";
            return;
        }
    }

    QSqlDatabase raw = QSqlDatabase::addDatabase("QMYSQL", kRawConnection);
    raw.setHostName(gParams.hostName);
    raw.setPort(gParams.port);
    raw.setUserName(gParams.userName);
    raw.setPassword(gParams.password);
    raw.setDatabaseName(gParams.databaseName);
    if (!raw.open())
        gProblem = "raw connection: " + raw.lastError().text();
}

void TearDownDatabase(void)
{
    if (QSqlDatabase::contains(kRawConnection))
    {
        QSqlDatabase::database(kRawConnection, false).close();
        QSqlDatabase::removeDatabase(kRawConnection);
    }
    if (gParams.databaseName.isEmpty())
        return;
    GetZorvDB()->GetDBManager()->CloseDatabases();
    QString problem = AdminExec(
        QString("DROP DATABASE IF EXISTS `%1`").arg(gParams.databaseName));
    if (!problem.isEmpty())
        fprintf(stderr, "%s\n", qPrintable(problem));
}

bool Unavailable(benchmark::State &state)
{
    if (gProblem.isEmpty())
        return false;
    state.SkipWithError(qPrintable(gProblem));
    return true;
}

// --- One-row SELECT: prepare, bind, exec, next -----------------------------

void BM_SelectOneRow_Zorv(benchmark::State &state)
{
    if (Unavailable(state))
        return;
    MSqlQuery query(MSqlQuery::InitCon());
    bool ok = true;
    for (auto _ : state)
    {
        query.prepare(kSelect);
        query.bindValue(":ID", kRowId);
        ok = query.exec() && query.next() && ok;
        benchmark::DoNotOptimize(query.value(0));
    }
    if (!ok)
        state.SkipWithError("query failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectOneRow_Zorv)->UseRealTime();

void BM_SelectOneRow_QSqlQuery(benchmark::State &state)
{
    if (Unavailable(state))
        return;
    QSqlQuery query(QSqlDatabase::database(kRawConnection));
    bool ok = true;
    for (auto _ : state)
    {
        query.prepare(kSelect);
        query.bindValue(":ID", kRowId);
        ok = query.exec() && query.next() && ok;
        benchmark::DoNotOptimize(query.value(0));
    }
    if (!ok)
        state.SkipWithError("query failed");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectOneRow_QSqlQuery)->UseRealTime();

void BM_SelectOneRow_MariaDBC(benchmark::State &state)
{
    if (Unavailable(state))
        return;
    MYSQL *conn = mysql_init(nullptr);
    QByteArray host = gParams.hostName.toUtf8();
    QByteArray user = gParams.userName.toUtf8();
    QByteArray pass = gParams.password.toUtf8();
    QByteArray db = gParams.databaseName.toUtf8();
    if (!mysql_real_connect(conn, host.constData(), user.constData(),
                            pass.constData(), db.constData(),
                            static_cast<unsigned>(gParams.port), nullptr, 0))
    {
        state.SkipWithError(mysql_error(conn));
        mysql_close(conn);
        return;
    }
    MYSQL_STMT *stmt = mysql_stmt_init(conn);
    bool ok = true;
    for (auto _ : state)
    {
        // As the other two, the statement is prepared again each time.
        int id = kRowId;
        MYSQL_BIND param;
        memset(&param, 0, sizeof(param));
        param.buffer_type = MYSQL_TYPE_LONG;
        param.buffer = &id;

        char name[65];
        unsigned long length = 0;
        my_bool isNull = 0;
        MYSQL_BIND result;
        memset(&result, 0, sizeof(result));
        result.buffer_type = MYSQL_TYPE_STRING;
        result.buffer = name;
        result.buffer_length = sizeof(name);
        result.length = &length;
        result.is_null = &isNull;

        ok = mysql_stmt_prepare(stmt, kSelectC, strlen(kSelectC)) == 0 &&
             mysql_stmt_bind_param(stmt, &param) == 0 &&
             mysql_stmt_execute(stmt) == 0 &&
             mysql_stmt_bind_result(stmt, &result) == 0 &&
             mysql_stmt_fetch(stmt) == 0 && ok;
        mysql_stmt_free_result(stmt);
        benchmark::DoNotOptimize(name);
    }
    if (!ok)
        state.SkipWithError(mysql_stmt_error(stmt));
    mysql_stmt_close(stmt);
    mysql_close(conn);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SelectOneRow_MariaDBC)->UseRealTime();

// --- Settings cache hits ---------------------------------------------------

std::vector<QString> Keys(void)
{
    std::vector<QString> keys;
    for (int i = 0; i < kKeys; ++i)
        keys.push_back(KeyName(i));
    return keys;
}

void BM_SettingHit_Zorv(benchmark::State &state)
{
    if (Unavailable(state))
        return;
    ZorvDB *zdb = GetZorvDB();
    const std::vector<QString> keys = Keys();
    const QString fallback("missing");
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
        benchmark::DoNotOptimize(zdb->GetSetting(keys[i++ % kKeys], fallback));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingHit_Zorv)->Threads(1)->Threads(4)->Threads(8)
    ->UseRealTime();

QReadWriteLock gRefLock;
QHash<QString, QString> gRefCache;

void FillReferenceCache(void)
{
    QWriteLocker locker(&gRefLock);
    for (int i = 0; i < kKeys; ++i)
        gRefCache.insert(KeyName(i), QString("value %1").arg(i));
}

void BM_SettingHit_QHashRWLock(benchmark::State &state)
{
    const std::vector<QString> keys = Keys();
    const QString fallback("missing");
    size_t i = static_cast<size_t>(state.thread_index()) * 7;
    for (auto _ : state)
    {
        QReadLocker locker(&gRefLock);
        benchmark::DoNotOptimize(
            gRefCache.value(keys[i++ % kKeys], fallback));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SettingHit_QHashRWLock)->Threads(1)->Threads(4)->Threads(8)
    ->UseRealTime();

// --- Writing a queue of saves made while the server was away -------------
//
// 2,000 saves over 500 keys of another host (no session overrides), the
// first round adding rows and the later ones changing them. Ours flushes
// the queue through WriteDelayedSettings; the peer writes the same rows one
// statement at a time, each prepared anew on a fresh pooled query.

constexpr int kQueuedSaves = 2000;
constexpr int kQueuedKeys = 500;
const char kFlushHost[] = "zorvflushhost";

QString FlushKey(int i)
{
    return QString("flushkey%1").arg(i % kQueuedKeys);
}

QString FlushValue(int i)
{
    return QString("value %1").arg(i);
}

bool ClearFlushRows(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    return query.exec("DELETE FROM settings WHERE value LIKE 'flushkey%'");
}

void BM_FlushQueue_Zorv(benchmark::State &state)
{
    if (Unavailable(state))
        return;
    ZorvDB *zdb = GetZorvDB();
    bool ok = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        ok = ClearFlushRows() && ok;
        zdb->SetHaveDBConnection(false);
        for (int i = 0; i < kQueuedSaves; ++i)
            zdb->SaveSettingOnHost(FlushKey(i), FlushValue(i), kFlushHost);
        zdb->SetHaveDBConnection(true);
        state.ResumeTiming();

        ok = zdb->WriteDelayedSettings() && ok;
    }
    if (!ok)
        state.SkipWithError("flush failed");
    state.SetItemsProcessed(state.iterations() * kQueuedSaves);
}
BENCHMARK(BM_FlushQueue_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime();

bool WriteOneAtATime(const QString &key, const QString &value)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE settings SET data = :DATA "
                  "WHERE value = :KEY AND hostname = :HOSTNAME ;");
    query.bindValue(":DATA", value);
    query.bindValue(":KEY", key);
    query.bindValue(":HOSTNAME", kFlushHost);
    if (!query.exec())
        return false;
    if (query.numRowsAffected() > 0)
        return true;
    query.prepare("SELECT COUNT(*) FROM settings "
                  "WHERE value = :KEY AND hostname = :HOSTNAME ;");
    query.bindValue(":KEY", key);
    query.bindValue(":HOSTNAME", kFlushHost);
    if (!query.exec() || !query.next())
        return false;
    if (query.value(0).toInt() > 0)
        return true;
    query.prepare("INSERT INTO settings (value,data,hostname) "
                  "VALUES ( :KEY, :DATA, :HOSTNAME );");
    query.bindValue(":KEY", key);
    query.bindValue(":DATA", value);
    query.bindValue(":HOSTNAME", kFlushHost);
    return query.exec();
}

void BM_FlushQueue_OneAtATime(benchmark::State &state)
{
    if (Unavailable(state))
        return;
    bool ok = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        ok = ClearFlushRows() && ok;
        state.ResumeTiming();

        for (int i = 0; i < kQueuedSaves; ++i)
            ok = WriteOneAtATime(FlushKey(i), FlushValue(i)) && ok;
    }
    if (!ok)
        state.SkipWithError("write failed");
    state.SetItemsProcessed(state.iterations() * kQueuedSaves);
}
BENCHMARK(BM_FlushQueue_OneAtATime)->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(
        argc, argv, reporter,
        [] {
            FillReferenceCache();
            SetUpDatabase();
        },
        TearDownDatabase);
}
