// Creating a new TV database up to the current schema version: the whole
// UpgradeTVDatabaseSchema run against the same statements written to a
// file by this benchmark and piped through the mariadb command-line client
// into another empty database. Printed at the end as a ratio.
//
// Needs the server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (as
// printed by scripts/testdb.sh start) and the mariadb client. The
// benchmark makes two databases of its own there and drops them at the end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include "adminexec.h"
#include "benchratio.h"
#include "dbcheck.h"
#include "dbcheck_p.h"
#include "database/mdbmanager.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"

namespace {

DatabaseParams gParams;
QString gProblem;
QString gOurs;
QString gTheirs;
QString gScript;

QString AdminExec(const QString &statement)
{
    return ::AdminExec(gParams, statement);
}

QString FreshDatabase(const QString &name)
{
    DatabaseParams params = gParams;
    params.databaseName = name;
    return RecreateDatabase(params);
}

// The statements of a new database up to the current version, as one
// client script with the session options our connections set.
void WriteScript(void)
{
    QByteArray sql = "SET @@session.sql_mode='';\n"
                     "SET @@session.time_zone='+00:00';\n";
    auto add = [&sql](const char *const *list, int version) {
        for (const char *const *s = list; *s; ++s)
            if (**s)
                sql += QByteArray(*s) + ";\n";
        sql += "UPDATE settings SET data = '" + QByteArray::number(version) +
               "' WHERE value = 'DBSchemaVer' AND hostname IS NULL;\n";
    };
    add(InitialSchemaStatements(), 1307);
    for (int v = 1307; v < kCurrentTVSchemaVersion.toInt(); ++v)
        add(SchemaUpgradeStep(v), v + 1);

    gScript = QDir::temp().filePath(
        QString("bench_schema_%1.sql").arg(getpid()));
    QFile f(gScript);
    if (!f.open(QIODevice::WriteOnly) || f.write(sql) != sql.size())
        gProblem = "cannot write " + gScript;
}

void SetUp(void)
{
    gProblem = TestServerParams(gParams, QString());
    if (!gProblem.isEmpty())
        return;
    gOurs = QString("zb_schema_ours_%1").arg(getpid());
    gTheirs = QString("zb_schema_client_%1").arg(getpid());

    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");
    WriteScript();
}

void TearDown(void)
{
    GetZorvDB()->GetDBManager()->CloseDatabases();
    AdminExec("DROP DATABASE IF EXISTS `" + gOurs + "`");
    AdminExec("DROP DATABASE IF EXISTS `" + gTheirs + "`");
    if (!gScript.isEmpty())
        QFile::remove(gScript);
}

void BM_CreateSchema_Zorv(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        ZorvDB *zdb = GetZorvDB();
        zdb->GetDBManager()->CloseDatabases();
        QString p = FreshDatabase(gOurs);
        DatabaseParams params = gParams;
        params.databaseName = gOurs;
        zdb->SetDatabaseParams(params);
        zdb->SetHaveSchema(false);
        state.ResumeTiming();

        if (!p.isEmpty() || !UpgradeTVDatabaseSchema(true, true))
        {
            state.SkipWithError(("upgrade failed " + p).toStdString().c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CreateSchema_MariadbClient(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        QString p = FreshDatabase(gTheirs);
        QProcess client;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MYSQL_PWD", gParams.password);
        client.setProcessEnvironment(env);
        client.setStandardInputFile(gScript);
        state.ResumeTiming();

        client.start("mariadb",
                     {"--host=" + gParams.hostName,
                      "--port=" + QString::number(gParams.port),
                      "--user=" + gParams.userName, "--batch",
                      "--database=" + gTheirs});
        bool ok = p.isEmpty() && client.waitForFinished(120000) &&
                  client.exitStatus() == QProcess::NormalExit &&
                  client.exitCode() == 0;
        if (!ok)
        {
            state.SkipWithError(
                ("mariadb client failed: " + p +
                 QString::fromLocal8Bit(client.readAllStandardError()))
                    .toStdString()
                    .c_str());
            return;
        }
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CreateSchema_Zorv)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_CreateSchema_MariadbClient)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
