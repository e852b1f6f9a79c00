// Position maps: SavePositionMap of 50,000 entries and QueryPositionMap
// back, against the same rows as one multi-row INSERT and one plain
// SELECT through the same QMYSQL driver; the in-memory replacement against
// a plain std::map copy. Each "X_Zorv" result is printed as a ratio.
//
// Needs the server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (as
// scripts/testdb.sh prints them).

#include <benchmark/benchmark.h>

#include <map>

#include <QSqlDatabase>
#include <QSqlQuery>

#include <unistd.h>

#include "adminexec.h"
#include "core/zorvcorecontext.h"
#include "database/mdbmanager.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "programinfo.h"
#include "benchratio.h"

namespace {

constexpr int kEntries = 50000;

DatabaseParams gParams;
QString gProblem;
QString gDatabase;

frm_offset_map_t Entries(void)
{
    frm_offset_map_t map;
    for (int i = 0; i < kEntries; ++i)
        map[uint64_t(i) * 12] = uint64_t(i) * 188 * 400;
    return map;
}

ProgramInfo Recording(void)
{
    ProgramInfo p;
    p.SetChanID(1051);
    p.SetRecordingStartTime(QDateTime::fromSecsSinceEpoch(1366482600, Qt::UTC));
    p.SetPathname("/rec/1051_20130420183000.ts");
    return p;
}

QSqlDatabase Plain(void)
{
    return PlainConnection(gParams, "benchplain");
}

void SetUp(void)
{
    gProblem = TestServerParams(gParams, QString("zb_posmap_%1").arg(getpid()));
    if (!gProblem.isEmpty())
        return;
    gDatabase = gParams.databaseName;
    QString p = RecreateDatabase(gParams);
    for (const char *table : {"recordedseek", "plainseek"})
    {
        if (p.isEmpty())
            p = AdminExec(gParams, QString(
                "CREATE TABLE %1 (chanid int(10) unsigned NOT NULL DEFAULT '0', "
                "starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00', "
                "mark mediumint(8) unsigned NOT NULL DEFAULT '0', "
                "`offset` bigint(20) unsigned NOT NULL, "
                "type tinyint(4) NOT NULL DEFAULT '0', "
                "PRIMARY KEY (chanid,starttime,type,mark)) "
                "ENGINE=MyISAM DEFAULT CHARSET=utf8").arg(table), gDatabase);
    }
    if (!p.isEmpty())
    {
        gProblem = p;
        return;
    }
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");
    GetZorvDB()->SetDatabaseParams(gParams);
}

void TearDown(void)
{
    QSqlDatabase::removeDatabase("benchplain");
    GetZorvDB()->GetDBManager()->CloseDatabases();
    if (!gDatabase.isEmpty())
        AdminExec(gParams, "DROP DATABASE IF EXISTS `" + gDatabase + "`");
}

#define NEED_SERVER(state) \
    if (!gProblem.isEmpty()) { state.SkipWithError(gProblem.toStdString().c_str()); return; }

void BM_PositionMapSave_Zorv(benchmark::State &state)
{
    NEED_SERVER(state);
    ProgramInfo rec = Recording();
    frm_offset_map_t map = Entries();
    for (auto _ : state)
        rec.SavePositionMap(map, MARK_GOP_BYFRAME);
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PositionMapSave_Zorv)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PositionMapSave_MultiRowInsert(benchmark::State &state)
{
    NEED_SERVER(state);
    frm_offset_map_t map = Entries();
    QSqlDatabase db = Plain();
    for (auto _ : state)
    {
        QSqlQuery q(db);
        q.exec("DELETE FROM plainseek WHERE chanid = 1051 AND "
               "starttime = '2013-04-20 18:30:00' AND type = 9");
        QString sql = "INSERT INTO plainseek (chanid, starttime, mark, type, `offset`) VALUES ";
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
        {
            sql += QString("%1(1051,'2013-04-20 18:30:00',%2,9,%3)")
                       .arg(first ? "" : ",").arg(it.key()).arg(it.value());
            first = false;
        }
        if (!q.exec(sql))
            state.SkipWithError("insert failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PositionMapSave_MultiRowInsert)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PositionMapQuery_Zorv(benchmark::State &state)
{
    NEED_SERVER(state);
    ProgramInfo rec = Recording();
    frm_offset_map_t map = Entries();
    rec.SavePositionMap(map, MARK_GOP_BYFRAME);
    for (auto _ : state)
    {
        frm_offset_map_t back;
        rec.QueryPositionMap(back, MARK_GOP_BYFRAME);
        if (back.size() != kEntries)
            state.SkipWithError("short map");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PositionMapQuery_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PositionMapQuery_RawQuery(benchmark::State &state)
{
    NEED_SERVER(state);
    QSqlDatabase db = Plain();
    for (auto _ : state)
    {
        QSqlQuery q(db);
        q.exec("SELECT mark, `offset` FROM plainseek WHERE chanid = 1051 AND "
               "starttime = '2013-04-20 18:30:00' AND type = 9");
        frm_offset_map_t back;
        while (q.next())
            back[q.value(0).toULongLong()] = q.value(1).toULongLong();
        if (back.size() != kEntries)
            state.SkipWithError("short map");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PositionMapQuery_RawQuery)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PositionMapMemory_Zorv(benchmark::State &state)
{
    PMapDBReplacement replacement;
    ProgramInfo rec = Recording();
    rec.SetPositionMapDBReplacement(&replacement);
    frm_offset_map_t map = Entries();
    for (auto _ : state)
    {
        rec.SavePositionMap(map, MARK_GOP_BYFRAME);
        frm_offset_map_t back;
        rec.QueryPositionMap(back, MARK_GOP_BYFRAME);
        benchmark::DoNotOptimize(back.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PositionMapMemory_Zorv)->Unit(benchmark::kMillisecond);

void BM_PositionMapMemory_StdMap(benchmark::State &state)
{
    std::map<uint64_t, uint64_t> map;
    for (int i = 0; i < kEntries; ++i)
        map[uint64_t(i) * 12] = uint64_t(i) * 188 * 400;
    std::map<uint64_t, uint64_t> stored;
    for (auto _ : state)
    {
        stored = map;
        std::map<uint64_t, uint64_t> back = stored;
        benchmark::DoNotOptimize(back.size());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PositionMapMemory_StdMap)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
