// Channel-number completion as a frontend asks for it after each key
// press: the recorder controller's prefix check on 2,000 channels over
// four cards, against the same candidate queries (both passes, every
// spacer, rows read) issued directly through MSqlQuery. Printed as a
// ratio per key press.
//
// Needs the server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (as
// printed by scripts/testdb.sh start); the benchmark makes a database of
// its own there and drops it at the end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <QSqlError>
#include <QString>
#include <QStringList>

#include "adminexec.h"
#include "benchratio.h"
#include "benchtvdb.h"
#include "core/zorvcorecontext.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "dbcheck.h"
#include "logging/zorvlogging.h"
#include "tvrec.h"

namespace {

DatabaseParams gParams;
QString gProblem;
QString gDatabase;
const int kChannels = 2000;

// What a viewer types, digit by digit, for a few channels of the list.
const QStringList kKeyPresses = {
    "1", "12", "123", "5", "51", "512", "7", "70", "705",
    "1", "19", "199", "3", "33", "9", "99", "999",
};

// Rows go in through the project's own connection, whose session options
// fill the columns the rows leave out, as the controller's tables expect.
QString Exec(const QString &statement)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (query.exec(statement))
        return QString();
    return statement.left(60) + "...: " + query.lastError().text();
}

void SetUp(void)
{
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");
    gProblem = MakeBenchTVDatabase(gParams, QString("zb_prefix_%1").arg(getpid()),
                                   gDatabase);
    if (!gProblem.isEmpty())
        return;

    // Two sources of 1,000 channels, each on two cards; every fourth
    // channel number is a spaced major and minor pair.
    QStringList rows;
    for (int i = 0; i < kChannels; ++i)
    {
        const int n = i / 2 + 1;
        const QString channum = (i % 4 == 3)
            ? QString("%1_%2").arg(n / 10).arg(n % 10) : QString::number(n);
        rows << QString("(%1, %2, '%3', 'CALL%1')")
                    .arg(i + 1).arg(i % 2 + 1).arg(channum);
    }
    gProblem = Exec("INSERT INTO channel (chanid, sourceid, channum, callsign) "
                     "VALUES " + rows.join(","));
    if (gProblem.isEmpty())
        gProblem = Exec("INSERT INTO capturecard (cardid, cardtype, videodevice, "
                         "hostname) VALUES (1, 'DVB', 'a', 'h'), "
                         "(2, 'DVB', 'b', 'h'), (3, 'DVB', 'c', 'h'), "
                         "(4, 'DVB', 'd', 'h')");
    if (gProblem.isEmpty())
        gProblem = Exec("INSERT INTO cardinput (cardid, sourceid, inputname) "
                         "VALUES (1, 1, 'A'), (2, 1, 'A'), (3, 2, 'B'), "
                         "(4, 2, 'B')");
}

void TearDown(void)
{
    if (gDatabase.isEmpty() || gParams.hostName.isEmpty())
        return;
    GetZorvDB()->GetDBManager()->CloseDatabases();
    AdminExec(gParams, "DROP DATABASE IF EXISTS `" + gDatabase + "`");
}

void BM_ChannelPrefix_Zorv(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    TVRec rec(1);
    for (auto _ : state)
    {
        for (const QString &prefix : kKeyPresses)
        {
            uint card = 0;
            bool extra = false;
            QString spacer;
            benchmark::DoNotOptimize(
                rec.CheckChannelPrefix(prefix, card, extra, spacer));
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeyPresses.size());
}

// The candidate texts of one pass, as the controller makes them.
QStringList Candidates(const QString &prefix)
{
    QStringList out {prefix};
    if (prefix.length() < 2)
        return out;
    for (const char *spacer : {"_", "-", "#", "."})
        out << prefix.left(prefix.length() - 1) + spacer + prefix.right(1);
    return out;
}

void BM_ChannelPrefix_DirectQueries(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    for (auto _ : state)
    {
        for (const QString &prefix : kKeyPresses)
        {
            int found = 0;
            MSqlQuery query(MSqlQuery::InitCon());
            for (const char *compare : {"=", "<>"})
            {
                query.prepare(QString(
                    "SELECT channel.chanid, channel.channum, capturecard.cardid "
                    "FROM channel, capturecard, cardinput "
                    "WHERE channel.channum LIKE :CHANNUM ESCAPE '!' AND "
                    "      channel.sourceid = cardinput.sourceid AND "
                    "      cardinput.cardid = capturecard.cardid AND "
                    "      capturecard.cardid %1 :CARDID").arg(compare));
                for (const QString &candidate : Candidates(prefix))
                {
                    query.bindValue(":CHANNUM", candidate + "%");
                    query.bindValue(":CARDID", 1);
                    if (!query.exec())
                    {
                        state.SkipWithError("query failed");
                        return;
                    }
                    while (query.next())
                    {
                        benchmark::DoNotOptimize(query.value(1).toString());
                        ++found;
                    }
                }
            }
            benchmark::DoNotOptimize(found);
        }
    }
    state.SetItemsProcessed(state.iterations() * kKeyPresses.size());
}

BENCHMARK(BM_ChannelPrefix_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ChannelPrefix_DirectQueries)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    verboseMask = 0;
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
