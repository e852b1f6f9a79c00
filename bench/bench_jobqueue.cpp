// The scheduler's look at the queue: GetJobsInQueue over 1,000 and 10,000
// job rows (a third of them finished, half of them joined to a recorded
// row), against the same SELECT iterated raw through QSqlQuery, reading
// every column; and one whole scheduler pass over the same rows against
// GetJobsInQueue alone, whose ratio must not grow with the row count. Each
// "X_Zorv" result is printed as a ratio.
//
// The rows leave a pass nothing to change: running jobs belong to another
// host, and this host's waiting jobs are scheduled far ahead, so every
// pass visits every row and starts, claims and resets none.
//
// Needs the server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (as
// scripts/testdb.sh prints them); the benchmark makes a database of its
// own with the TV schema there and drops it at the end.

#include <benchmark/benchmark.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <unistd.h>

#include "adminexec.h"
#include "benchratio.h"
#include "benchtvdb.h"
#include "core/zorvcorecontext.h"
#include "database/mdbmanager.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "dbcheck.h"
#include "jobqueue.h"

namespace {

const QDateTime kFirst = QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);
const QDateTime kFarAhead = QDateTime(QDate(2100, 1, 1), QTime(0, 0), Qt::UTC);
const char kHost[] = "zorvbenchhost";

DatabaseParams gParams;
QString gProblem;
QString gDatabase;
int gFilled = 0;
int gNotDone = 0;
JobQueue *gQueue = nullptr;

QSqlDatabase Plain(void)
{
    const bool opened = QSqlDatabase::database("benchplain", false).isOpen();
    QSqlDatabase db = PlainConnection(gParams, "benchplain");
    // The peer reads times as the project's own connections do, in UTC.
    if (!opened)
        QSqlQuery(db).exec("SET @@session.time_zone='+00:00'");
    return db;
}

QString Db(const QDateTime &t) { return t.toString("yyyy-MM-dd hh:mm:ss"); }

// rows jobs, three to a recording, over rows / 3 recordings; every other
// recording has its recorded row, ended long ago.
QString Fill(int rows)
{
    if (gFilled == rows)
        return QString();
    QSqlQuery q(Plain());
    q.exec("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'");
    if (!q.exec("TRUNCATE TABLE jobqueue") || !q.exec("TRUNCATE TABLE recorded"))
        return "truncate: " + q.lastError().text();

    const int types[] = {kJobCommFlag, kJobTranscode, kJobUserJob1};
    const int statuses[] = {kJobStatusQueued, kJobStatusRunning,
                            kJobStatusFinished};
    QStringList jobs;
    QStringList recorded;
    gNotDone = 0;
    for (int i = 0; i < rows; ++i)
    {
        if (statuses[(i / 3) % 3] != kJobStatusFinished)
            ++gNotDone;
        int recording = i / 3;
        QDateTime start = kFirst.addSecs(recording * 1800);
        uint chanid = 1001 + recording % 50;
        if (i % 3 == 0 && recording % 2 == 0)
            recorded << QString("(%1,'%2','%3','%1_%4.ts')")
                            .arg(chanid).arg(Db(start))
                            .arg(Db(start.addSecs(1800)))
                            .arg(start.toString("yyyyMMddhhmmss"));
        const int status = statuses[(i / 3) % 3];
        const bool here = i % 4 && status != kJobStatusRunning;
        jobs << QString("(%1,'%2',NOW(),%3,0,0,%4,'%5','--arg %6','',"
                        "'%7')")
                    .arg(chanid).arg(Db(start)).arg(types[i % 3])
                    .arg(status).arg(here ? kHost : "host1").arg(i)
                    .arg(Db(kFarAhead.addSecs(i * 60)));
        if (jobs.size() == 1000 || i == rows - 1)
        {
            if (!q.exec("INSERT INTO jobqueue (chanid, starttime, inserttime, "
                        "type, cmds, flags, status, hostname, args, comment, "
                        "schedruntime) VALUES " + jobs.join(',')))
                return "job rows: " + q.lastError().text();
            jobs.clear();
        }
    }
    if (!recorded.isEmpty() &&
        !q.exec("INSERT INTO recorded (chanid, starttime, endtime, basename) "
                "VALUES " + recorded.join(',')))
        return "recorded rows: " + q.lastError().text();
    gFilled = rows;
    return QString();
}

void SetUp(void)
{
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname(kHost);
    gProblem = MakeBenchTVDatabase(gParams, QString("zb_jobqueue_%1").arg(getpid()),
                                   gDatabase);
}

void TearDown(void)
{
    delete gQueue;
    gQueue = nullptr;
    QSqlDatabase::removeDatabase("benchplain");
    GetZorvDB()->GetDBManager()->CloseDatabases();
    if (!gDatabase.isEmpty())
        AdminExec(gParams, "DROP DATABASE IF EXISTS `" + gDatabase + "`");
}

bool Ready(benchmark::State &state)
{
    QString problem = gProblem.isEmpty() ? Fill(int(state.range(0))) : gProblem;
    if (!problem.isEmpty())
    {
        state.SkipWithError(problem.toStdString().c_str());
        return false;
    }
    return true;
}

void BM_GetJobsInQueue_Zorv(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const int rows = int(state.range(0));
    for (auto _ : state)
    {
        QMap<int, jobqueueentry> jobs;
        int found = JobQueue::GetJobsInQueue(jobs, kJobListNotDone);
        if (found != gNotDone)
        {
            state.SkipWithError("unexpected job count");
            return;
        }
        benchmark::DoNotOptimize(jobs);
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GetJobsInQueue_Zorv)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

void BM_GetJobsInQueue_RawQuery(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const int rows = int(state.range(0));
    const QString sql =
        "SELECT j.id, j.chanid, j.starttime, j.inserttime, j.type, "
        "j.cmds, j.flags, j.status, j.statustime, j.hostname, "
        "j.args, j.comment, r.endtime, j.schedruntime "
        "FROM jobqueue j "
        "LEFT JOIN recorded r "
        "  ON j.chanid = r.chanid AND j.starttime = r.starttime "
        "ORDER BY j.schedruntime, j.id;";
    for (auto _ : state)
    {
        QSqlQuery q(Plain());
        q.setForwardOnly(true);
        // Prepared, as the project's query layer sends it.
        if (!q.prepare(sql) || !q.exec())
        {
            state.SkipWithError("query failed");
            return;
        }
        int seen = 0;
        while (q.next())
        {
            ++seen;
            int numbers = 0;
            for (int col : {0, 1, 4, 5, 6, 7})
                numbers += q.value(col).toInt();
            QString texts;
            for (int col : {9, 10, 11})
                texts = q.value(col).toString();
            QDateTime times[5];
            int t = 0;
            for (int col : {2, 3, 8, 12, 13})
                times[t++] = q.value(col).toDateTime();
            benchmark::DoNotOptimize(numbers);
            benchmark::DoNotOptimize(texts);
            benchmark::DoNotOptimize(times);
        }
        if (seen != rows)
        {
            state.SkipWithError("row count");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_GetJobsInQueue_RawQuery)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace

// Runs single passes of a queue whose own loop stays asleep.
class JobQueueTestPeer
{
  public:
    static bool Pass(JobQueue &queue)
    {
        bool inWindow = true;
        bool atMax = false;
        return queue.ProcessQueuePass(inWindow, atMax);
    }
};

namespace {

void BM_SchedulerPass_Zorv(benchmark::State &state)
{
    if (!Ready(state))
        return;
    if (!gQueue)
    {
        // Every row is visited: none counts against the maximum.
        GetZorvDB()->OverrideSettingForSession("JobQueueMaxSimultaneousJobs",
                                               "1000000");
        JobQueue::SetFirstWaitForTesting(24 * 3600 * 1000);
        gQueue = new JobQueue(false);
    }
    const int rows = int(state.range(0));
    for (auto _ : state)
    {
        if (JobQueueTestPeer::Pass(*gQueue))
        {
            state.SkipWithError("a pass started a job");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SchedulerPass_Zorv)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

void BM_SchedulerPass_GetJobsInQueue(benchmark::State &state)
{
    if (!Ready(state))
        return;
    const int rows = int(state.range(0));
    for (auto _ : state)
    {
        QMap<int, jobqueueentry> jobs;
        benchmark::DoNotOptimize(
            JobQueue::GetJobsInQueue(jobs, kJobListNotDone));
    }
    state.SetItemsProcessed(state.iterations() * rows);
}
BENCHMARK(BM_SchedulerPass_GetJobsInQueue)->Arg(1000)->Arg(10000)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
