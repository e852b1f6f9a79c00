// Guide listings and record comparisons at the sizes a guide screen sees:
// LoadFromProgram of 20,000 rows merged with a 1,000-entry schedule,
// against the same query iterated raw through QSqlQuery and against that
// iteration plus a hash join of the schedule on (channel, start); ToMap of
// one record against the QDateTime and QLocale formatting it is made of;
// IsSameProgram and IsSameTimeslot against the case-insensitive title
// compare every call begins with. Each "X_Zorv" result is printed as a
// ratio.
//
// Needs the server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (as
// scripts/testdb.sh prints them); the benchmark makes a database of its
// own with the TV schema there and drops it at the end.

#include <benchmark/benchmark.h>

#include <QHash>
#include <QLocale>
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
#include "programinfo.h"

namespace {

constexpr int kChannels = 100;
constexpr int kPerChannel = 200;
constexpr int kRows = kChannels * kPerChannel;
constexpr int kScheduled = 1000;

const QDateTime kFirst = QDateTime(QDate(2026, 12, 17), QTime(0, 0), Qt::UTC);

DatabaseParams gParams;
QString gProblem;
QString gDatabase;

QString Title(int channel, int slot)
{
    return QString("Show %1 of channel %2").arg(slot % 37).arg(channel);
}

QDateTime SlotStart(int slot) { return kFirst.addSecs(slot * 1800); }

QSqlDatabase Plain(void)
{
    return PlainConnection(gParams, "benchplain");
}

QString Fill(void)
{
    QSqlDatabase db = Plain();
    QSqlQuery q(db);
    // The rows leave most columns to their defaults, as the listings
    // loader's own connection (not strict) lets it.
    q.exec("SET SESSION sql_mode = 'NO_ENGINE_SUBSTITUTION'");
    QStringList chans;
    for (int c = 0; c < kChannels; ++c)
        chans << QString("(%1,'%2','CALL%2','Channel %2',%3,0)")
                     .arg(1001 + c).arg(c + 1).arg(c + 1);
    if (!q.exec("INSERT INTO channel (chanid, channum, callsign, name, "
                "atsc_major_chan, atsc_minor_chan) VALUES " + chans.join(',')))
        return "channel rows: " + q.lastError().text();
    for (int c = 0; c < kChannels; ++c)
    {
        QStringList rows;
        for (int s = 0; s < kPerChannel; ++s)
        {
            rows << QString("(%1,'%2','%3','%4','Episode %5','A description "
                            "of episode %5 long enough to look like one.',"
                            "'Drama','series','SH%6','EP%6%5','','','')")
                        .arg(1001 + c)
                        .arg(SlotStart(s).toString("yyyy-MM-dd hh:mm:ss"))
                        .arg(SlotStart(s + 1).toString("yyyy-MM-dd hh:mm:ss"))
                        .arg(Title(c, s))
                        .arg(s)
                        .arg(c * 1000 + s % 37);
        }
        if (!q.exec("INSERT INTO program (chanid, starttime, endtime, title, "
                    "subtitle, description, category, category_type, "
                    "seriesid, programid, audioprop, subtitletypes, videoprop) "
                    "VALUES " + rows.join(',')))
            return "program rows: " + q.lastError().text();
    }
    return QString();
}

// A scheduled showing as the scheduler's plan holds it, for every 20th row.
void Schedule(ProgramList &sched)
{
    for (int i = 0; i < kScheduled; ++i)
    {
        int c = i % kChannels;
        int s = (i / kChannels) * 20 + 3;
        ProgramInfo row(Title(c, s), "", "", "", "", 1001 + c,
                        QString::number(c + 1), QString("CALL%1").arg(c + 1),
                        "", "", SlotStart(s), SlotStart(s + 1), SlotStart(s),
                        SlotStart(s + 1), "", "", ProgramInfo::kCategoryNone,
                        0.0F, 0, 0, 0, QDate(), rsUnknown, 0, kNotRecording, 0,
                        false, false, 0, 0, 0, ProgramList());
        QStringList wire;
        row.ToStringList(wire);
        wire[21] = QString::number(rsWillRecord);
        wire[22] = "42";
        wire[23] = QString::number(kSingleRecord);
        sched.push_back(new ProgramInfo(wire));
    }
}

void SetUp(void)
{
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");
    gProblem = MakeBenchTVDatabase(gParams, QString("zb_proglists_%1").arg(getpid()),
                                   gDatabase);
    if (gProblem.isEmpty())
        gProblem = Fill();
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

void BM_LoadFromProgram_Zorv(benchmark::State &state)
{
    NEED_SERVER(state);
    ProgramList sched;
    Schedule(sched);
    size_t willRecord = 0;
    for (auto _ : state)
    {
        ProgramList list;
        if (!LoadFromProgram(list, "WHERE program.chanid > 0 ", {}, sched) ||
            list.size() != size_t(kRows))
        {
            state.SkipWithError("LoadFromProgram failed");
            return;
        }
        willRecord = 0;
        for (const ProgramInfo *p : list)
            willRecord += p->GetRecordingStatus() == rsWillRecord ? 1 : 0;
    }
    if (willRecord != size_t(kScheduled))
        state.SkipWithError("schedule not merged");
    state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_LoadFromProgram_Zorv)->Unit(benchmark::kMillisecond);

// The text LoadFromProgram sends for the clause above, with the default
// channel order.
QString ListingQuery(void)
{
    const QString order = "atsc_major_chan,%1atsc_minor_chan,%1channum,%1callsign ";
    return
        "SELECT STRAIGHT_JOIN program.description, sub.* FROM ( "
        "SELECT DISTINCT program.chanid, program.starttime, program.endtime, "
        "    program.title, program.subtitle, program.category, "
        "    channel.channum, channel.callsign, channel.name, "
        "    program.previouslyshown, channel.commmethod, "
        "    channel.outputfilters, program.seriesid, program.programid, "
        "    program.airdate, program.stars, program.originalairdate, "
        "    program.category_type, oldrecstatus.recordid, "
        "    oldrecstatus.rectype, oldrecstatus.recstatus, "
        "    oldrecstatus.findid, program.videoprop+0, program.audioprop+0, "
        "    program.subtitletypes+0, program.syndicatedepisodenumber, "
        "    program.partnumber, program.parttotal, "
        "    channel.atsc_major_chan, channel.atsc_minor_chan "
        "FROM program "
        "LEFT JOIN channel ON program.chanid = channel.chanid "
        "LEFT JOIN oldrecorded AS oldrecstatus ON "
        "    oldrecstatus.future = 0 AND "
        "    program.title = oldrecstatus.title AND "
        "    channel.callsign = oldrecstatus.station AND "
        "    program.starttime = oldrecstatus.starttime "
        "WHERE program.chanid > 0 "
        " GROUP BY program.starttime, channel.channum, "
        "  channel.callsign, program.title "
        " ORDER BY program.starttime, " + QString(order).arg("") +
        " LIMIT 20000 "
        " ) AS sub, program WHERE program.chanid=sub.chanid AND "
        "program.starttime=sub.starttime"
        " ORDER BY sub.starttime, " + QString(order).arg("sub.").prepend("sub.");
}

// Every value of every row read as LoadFromProgram reads it; with a
// schedule, each row looks its showing up in a hash on (channel, start).
void IterateRaw(benchmark::State &state, const ProgramList *sched)
{
    NEED_SERVER(state);
    QHash<QPair<uint, qint64>, const ProgramInfo *> index;
    if (sched)
        for (const ProgramInfo *s : *sched)
            index.insert({s->GetChanID(), s->GetScheduledStartTime().toSecsSinceEpoch()}, s);
    const QString sql = ListingQuery();
    size_t found = 0;
    for (auto _ : state)
    {
        QSqlQuery q(Plain());
        q.setForwardOnly(true);
        // Prepared, as the project's query layer sends it: the server
        // answers a prepared statement in the binary protocol.
        if (!q.prepare(sql) || !q.exec())
        {
            state.SkipWithError("query failed");
            return;
        }
        int rows = 0;
        found = 0;
        while (q.next())
        {
            ++rows;
            QString texts;
            for (int col : {0, 4, 5, 6, 7, 8, 9, 12, 13, 14, 18, 26})
                texts = q.value(col).toString();
            uint numbers = 0;
            for (int col : {1, 10, 11, 15, 19, 20, 21, 22, 23, 24, 25, 27, 28})
                numbers += q.value(col).toUInt();
            float stars = q.value(16).toFloat();
            QDate air = q.value(17).toDate();
            QDateTime start = q.value(2).toDateTime();
            start.setTimeSpec(Qt::UTC);
            QDateTime end = q.value(3).toDateTime();
            benchmark::DoNotOptimize(texts);
            benchmark::DoNotOptimize(numbers);
            benchmark::DoNotOptimize(stars);
            benchmark::DoNotOptimize(air);
            benchmark::DoNotOptimize(end);
            if (sched)
                found += index.contains({q.value(1).toUInt(), start.toSecsSinceEpoch()});
        }
        if (rows != kRows)
        {
            state.SkipWithError("row count");
            return;
        }
    }
    if (sched && found != size_t(kScheduled))
        state.SkipWithError("schedule not joined");
    state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_LoadFromProgram_RawQuery(benchmark::State &state)
{
    IterateRaw(state, nullptr);
}
BENCHMARK(BM_LoadFromProgram_RawQuery)->Unit(benchmark::kMillisecond);

void BM_LoadFromProgram_HashJoin(benchmark::State &state)
{
    ProgramList sched;
    Schedule(sched);
    IterateRaw(state, &sched);
}
BENCHMARK(BM_LoadFromProgram_HashJoin)->Unit(benchmark::kMillisecond);

ProgramInfo Recording(void)
{
    const QDateTime start = QDateTime(QDate(2026, 12, 17), QTime(20, 0), Qt::UTC);
    ProgramInfo p("News at eight", "Pilot", "The first one.", "", "News", 1001,
                  "1", "CALL1", "Channel 1", "", start, start.addSecs(3600),
                  start, start.addSecs(3600), "SH1", "EP1",
                  ProgramInfo::kCategorySeries, 0.5F, 2026, 0, 0,
                  QDate(2026, 1, 2), rsRecorded, 42, kSingleRecord, 0, false,
                  false, 0, 0, 0, ProgramList());
    p.SetFilesize(1234567890);
    return p;
}

void BM_ToMap_Zorv(benchmark::State &state)
{
    NEED_SERVER(state);
    ProgramInfo p = Recording();
    for (auto _ : state)
    {
        QHash<QString, QString> map;
        p.ToMap(map);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToMap_Zorv);

// The formatting ToMap does, alone: twenty-two date and time texts in the
// locale's formats and the file size twice.
void BM_ToMap_QtFormatting(benchmark::State &state)
{
    NEED_SERVER(state);
    ProgramInfo p = Recording();
    const QLocale locale = gCoreContext->GetQLocale();
    const QString time = locale.timeFormat(QLocale::ShortFormat);
    const QString date = locale.dateFormat(QLocale::LongFormat);
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    const QDateTime times[] = {p.GetScheduledStartTime(), p.GetScheduledEndTime(),
                               p.GetRecordingStartTime(), p.GetRecordingEndTime(),
                               p.GetLastModifiedTime()};
    for (auto _ : state)
    {
        QHash<QString, QString> map;
        int i = 0;
        for (const QDateTime &t : times)
        {
            QDateTime local = t.toLocalTime();
            map[QString::number(i++)] = local.toString(time);
            map[QString::number(i++)] = local.toString(date);
            map[QString::number(i++)] = local.toString(shortDate);
            map[QString::number(i++)] = local.toString(time);
        }
        map["year"] = times[0].toLocalTime().toString("yyyy");
        map["size"] = locale.toString(p.GetFilesize() / (1024.0 * 1024 * 1024), 'f', 2);
        map["bytes"] = locale.toString(quint64(p.GetFilesize()));
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToMap_QtFormatting);

// Pairs whose titles are equal but for case, so every call gets past its
// first compare; 1,000 pairs an iteration.
std::vector<std::pair<ProgramInfo, ProgramInfo>> Pairs(void)
{
    std::vector<std::pair<ProgramInfo, ProgramInfo>> pairs;
    for (int i = 0; i < 1000; ++i)
    {
        ProgramInfo a = Recording();
        a.SetTitle(QString("News at eight %1").arg(i));
        a.SetSubtitle(QString("Episode %1").arg(i));
        ProgramInfo b = a;
        b.SetTitle(a.GetTitle().toUpper());
        b.SetSubtitle(QString("Episode %1").arg(i + i % 2));
        pairs.emplace_back(a, b);
    }
    return pairs;
}

void BM_IsSameProgram_Zorv(benchmark::State &state)
{
    auto pairs = Pairs();
    for (auto _ : state)
    {
        int same = 0;
        for (const auto &pr : pairs)
            same += pr.first.IsSameProgram(pr.second) ? 1 : 0;
        benchmark::DoNotOptimize(same);
    }
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_IsSameProgram_Zorv);

void BM_IsSameTimeslot_Zorv(benchmark::State &state)
{
    auto pairs = Pairs();
    for (auto _ : state)
    {
        int same = 0;
        for (const auto &pr : pairs)
            same += pr.first.IsSameTimeslot(pr.second) ? 1 : 0;
        benchmark::DoNotOptimize(same);
    }
    state.SetItemsProcessed(state.iterations() * pairs.size());
}
BENCHMARK(BM_IsSameTimeslot_Zorv);

void TitleCompare(benchmark::State &state)
{
    auto pairs = Pairs();
    for (auto _ : state)
    {
        int same = 0;
        for (const auto &pr : pairs)
            same += pr.first.GetTitle().compare(pr.second.GetTitle(),
                                                Qt::CaseInsensitive) == 0;
        benchmark::DoNotOptimize(same);
    }
    state.SetItemsProcessed(state.iterations() * pairs.size());
}

void BM_IsSameProgram_TitleCompare(benchmark::State &state) { TitleCompare(state); }
BENCHMARK(BM_IsSameProgram_TitleCompare);
void BM_IsSameTimeslot_TitleCompare(benchmark::State &state) { TitleCompare(state); }
BENCHMARK(BM_IsSameTimeslot_TitleCompare);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
