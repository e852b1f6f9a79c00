// Channel lists: sorting generated channels with the channel-number
// comparator (one thread, and four threads sorting copies at once) against
// std::stable_sort with a comparator over keys parsed once beforehand; and
// loading 10000 channels with their card and group ids in one statement
// against one plain SELECT of the same channel rows. Printed as ratios.
//
// Needs the server named by ZORV_TEST_DB_HOST, _PORT, _USER and _PASS (as
// printed by scripts/testdb.sh start) for the loading pair; the benchmark
// makes a database of its own there and drops it at the end.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <QString>
#include <QStringList>

#include "adminexec.h"
#include "benchratio.h"
#include "benchtvdb.h"
#include "channelinfo.h"
#include "channelutil.h"
#include "dbcheck.h"
#include "core/zorvcorecontext.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"

namespace {

DatabaseParams gParams;
QString gProblem;
QString gDatabase;
const int kLoadedChannels = 10000;

// Channel numbers of every kind the comparator meets: plain numbers, ATSC
// pairs with each separator, numbers made of stored ATSC numbers, names.
ChannelInfoList Generate(int count)
{
    ChannelInfoList list;
    list.reserve(count);
    const char seps[] = {'_', '-', '#', '.'};
    for (int i = 0; i < count; ++i)
    {
        const uint n = uint((i * 7919) % (count * 2));
        QString channum;
        uint major = 0, minor = 0;
        switch (i % 5)
        {
            case 0: channum = QString::number(n); break;
            case 1: channum = QString("%1%2%3").arg(n / 10).arg(seps[i % 4]).arg(n % 10); break;
            case 2: major = n / 10; minor = n % 10 + 1;
                    channum = QString("%1%2").arg(major).arg(minor); break;
            case 3: channum = QString::number(n % 100); break;
            default: channum = QString("ch%1").arg(n % 50); break;
        }
        list.emplace_back(channum, QString("CALL%1").arg(n % 97), uint(i + 1),
                          major, minor, 0, true, QString(), QString(), 1);
    }
    return list;
}

struct ParsedKey
{
    bool     numeric {false};
    uint32_t number  {0};
    uint32_t major   {0};
    uint32_t minor   {0};
    const ChannelInfo *chan {nullptr};
};

// The same ordering, with every channel number parsed once up front.
ParsedKey Parse(const ChannelInfo &c)
{
    ParsedKey k;
    k.chan = &c;
    k.number = c.channum.toUInt(&k.numeric);
    k.major = c.atsc_major_chan;
    k.minor = c.atsc_minor_chan;
    int idx = -1;
    for (int i = 0; i < c.channum.size(); ++i)
    {
        const QChar ch = c.channum.at(i);
        if (ch == '_' || ch == '-' || ch == '#' || ch == '.')
        {
            idx = i;
            break;
        }
    }
    if (idx >= 0)
    {
        bool ok1 = false, ok2 = false;
        const uint32_t maj = c.channum.left(idx).toUInt(&ok1);
        const uint32_t min = c.channum.mid(idx + 1).toUInt(&ok2);
        if (ok1 && ok2)
        {
            k.major = maj;
            k.minor = min;
            k.numeric = false;
        }
    }
    if (k.minor && k.numeric &&
        QString("%1%2").arg(k.major).arg(k.minor).toInt() != int(k.number))
        k.minor = 0;
    return k;
}

bool LessParsed(const ParsedKey &a, const ParsedKey &b)
{
    if ((a.minor || b.minor) && (a.minor || a.numeric) && (b.minor || b.numeric))
    {
        const uint32_t ak = a.minor ? a.major : a.number;
        const uint32_t bk = b.minor ? b.major : b.number;
        if (const int cmp = int(ak - bk))
            return cmp < 0;
        if (const int cmp = int(a.minor - b.minor))
            return cmp < 0;
    }
    if (a.numeric && b.numeric)
    {
        if (const int cmp = int(a.number - b.number))
            return cmp < 0;
    }
    else if (a.numeric != b.numeric)
    {
        return a.numeric;
    }
    else if (const int cmp = QString::localeAwareCompare(a.chan->channum,
                                                         b.chan->channum))
    {
        return cmp < 0;
    }
    return QString::localeAwareCompare(a.chan->callsign, b.chan->callsign) < 0;
}

void SortPreParsed(ChannelInfoList &list)
{
    std::vector<ParsedKey> keys;
    keys.reserve(list.size());
    for (const ChannelInfo &c : list)
        keys.push_back(Parse(c));
    std::stable_sort(keys.begin(), keys.end(), LessParsed);
    ChannelInfoList sorted;
    sorted.reserve(list.size());
    for (const ParsedKey &k : keys)
        sorted.push_back(*k.chan);
    list.swap(sorted);
}

template <typename Sort>
void RunSort(benchmark::State &state, int threads, Sort sort)
{
    const ChannelInfoList original = Generate(int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<ChannelInfoList> copies(size_t(threads), original);
        state.ResumeTiming();
        if (threads == 1)
        {
            sort(copies[0]);
        }
        else
        {
            std::vector<std::thread> workers;
            for (ChannelInfoList &copy : copies)
                workers.emplace_back([&copy, &sort] { sort(copy); });
            for (std::thread &t : workers)
                t.join();
        }
        benchmark::DoNotOptimize(copies.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * threads);
}

void BM_SortChannels_Zorv(benchmark::State &state)
{
    RunSort(state, 1, [](ChannelInfoList &l) { ChannelUtil::SortChannels(l, "channum"); });
}
void BM_SortChannels_PreParsed(benchmark::State &state)
{
    RunSort(state, 1, SortPreParsed);
}
void BM_SortChannels4Threads_Zorv(benchmark::State &state)
{
    RunSort(state, 4, [](ChannelInfoList &l) { ChannelUtil::SortChannels(l, "channum"); });
}
void BM_SortChannels4Threads_PreParsed(benchmark::State &state)
{
    RunSort(state, 4, SortPreParsed);
}

QString Admin(const QString &statement)
{
    return AdminExec(gParams, statement, gDatabase);
}

void SetUp(void)
{
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("zorvbenchhost");
    gProblem = MakeBenchTVDatabase(gParams, QString("zb_channels_%1").arg(getpid()),
                                   gDatabase);
    if (!gProblem.isEmpty())
        return;

    // Two sources with two cards each; every channel in one or two groups.
    QStringList rows;
    for (int i = 0; i < kLoadedChannels; ++i)
    {
        rows << QString("(%1, %2, '%3', 'CALL%4', 'Name %1', 1, NOW())")
                .arg(i + 1).arg(i % 2 + 1).arg(i % 3 ? QString::number(i)
                                                     : QString("%1_%2").arg(i / 10).arg(i % 10))
                .arg(i % 97);
        if (rows.size() == 1000 || i + 1 == kLoadedChannels)
        {
            gProblem = Admin("INSERT INTO channel (chanid, sourceid, channum, "
                             "callsign, name, visible, last_record) VALUES " + rows.join(","));
            rows.clear();
            if (!gProblem.isEmpty())
            {
                gProblem = gProblem.right(300);
                return;
            }
        }
    }
    gProblem = Admin("INSERT INTO capturecard (cardid, cardtype, videodevice, hostname) "
                     "VALUES (1, 'DVB', 'a', 'h'), (2, 'DVB', 'a', 'h'), "
                     "(3, 'MPEG', 'b', 'h'), (4, 'MPEG', 'c', 'h')");
    if (gProblem.isEmpty())
        gProblem = Admin("INSERT INTO cardinput (cardid, sourceid, inputname) VALUES "
                         "(1, 1, 'DVBInput'), (2, 1, 'DVBInput'), (3, 2, 'Tuner'), "
                         "(4, 2, 'Tuner')");
    if (gProblem.isEmpty())
        gProblem = Admin("INSERT INTO channelgroup (chanid, grpid) "
                         "SELECT chanid, 1 FROM channel");
    if (gProblem.isEmpty())
        gProblem = Admin("INSERT INTO channelgroup (chanid, grpid) "
                         "SELECT chanid, 2 FROM channel WHERE chanid % 3 = 0");
}

void TearDown(void)
{
    if (gDatabase.isEmpty() || gParams.hostName.isEmpty())
        return;
    GetZorvDB()->GetDBManager()->CloseDatabases();
    AdminExec(gParams, "DROP DATABASE IF EXISTS `" + gDatabase + "`");
}

void BM_LoadChannels_Zorv(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    for (auto _ : state)
    {
        ChannelInfoList list = ChannelUtil::GetChannelsInternal(0, false, false,
                                                                QString(), 0);
        if (list.size() != size_t(kLoadedChannels))
        {
            state.SkipWithError("wrong channel count");
            return;
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kLoadedChannels);
}

void BM_LoadChannels_PlainSelect(benchmark::State &state)
{
    if (!gProblem.isEmpty())
    {
        state.SkipWithError(gProblem.toStdString().c_str());
        return;
    }
    for (auto _ : state)
    {
        ChannelInfoList list;
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT channum, callsign, chanid, atsc_major_chan, "
                      "atsc_minor_chan, name, icon, mplexid, visible, sourceid, "
                      "xmltvid FROM channel");
        if (!query.exec())
        {
            state.SkipWithError("plain select failed");
            return;
        }
        while (query.next())
        {
            list.emplace_back(query.value(0).toString(), query.value(1).toString(),
                              query.value(2).toUInt(), query.value(3).toUInt(),
                              query.value(4).toUInt(), query.value(7).toUInt(),
                              query.value(8).toBool(), query.value(5).toString(),
                              query.value(6).toString(), query.value(9).toUInt());
            list.back().xmltvid = query.value(10).toString();
        }
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * kLoadedChannels);
}

BENCHMARK(BM_SortChannels_Zorv)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortChannels_PreParsed)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortChannels4Threads_Zorv)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SortChannels4Threads_PreParsed)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadChannels_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadChannels_PlainSelect)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
