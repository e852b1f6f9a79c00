// Readers of recorder replies and the live-TV chain's list form. The
// key-frame map walk behind FillPositionMap and FillDurationMap on 10k,
// 100k and 500k pairs, against std::from_chars into a std::map and into a
// QMap; the chain's list write, read and ReloadAll(list) for 10, 100 and
// 1000 entries, against formatting and parsing the same dates as ISO text
// with QDateTime and against a QJsonDocument round trip of the same
// entries. Each "X_Zorv" result is printed as a ratio.

#include <benchmark/benchmark.h>

#include <charconv>
#include <map>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QStringList>

#include "livetvchain.h"
#include "logging/zorvlogging.h"
#include "remoteencoder_p.h"
#include "benchratio.h"

namespace {

QStringList Pairs(int pairs)
{
    QStringList reply;
    reply.reserve(pairs * 2);
    for (int i = 0; i < pairs; ++i)
        reply << QString::number(uint64_t(i) * 15)
              << QString::number(uint64_t(i) * 188 * 1200);
    return reply;
}

template <typename Map>
void FromChars(const QStringList &reply, Map &map)
{
    for (int i = 0; i + 1 < reply.size(); i += 2)
    {
        QByteArray key = reply[i].toLatin1();
        QByteArray value = reply[i + 1].toLatin1();
        uint64_t k = 0;
        uint64_t v = 0;
        if (std::from_chars(key.constData(), key.constData() + key.size(), k).ec != std::errc())
            return;
        if (std::from_chars(value.constData(), value.constData() + value.size(), v).ec != std::errc())
            return;
        map[k] = v;
    }
}

void BM_PairRead_Zorv(benchmark::State &state)
{
    const QStringList reply = Pairs(int(state.range(0)));
    for (auto _ : state)
    {
        frm_offset_map_t map;
        ReadPositionPairs(reply, map);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PairRead_FromCharsStdMap(benchmark::State &state)
{
    const QStringList reply = Pairs(int(state.range(0)));
    for (auto _ : state)
    {
        std::map<uint64_t, uint64_t> map;
        FromChars(reply, map);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_PairRead_FromCharsQMap(benchmark::State &state)
{
    const QStringList reply = Pairs(int(state.range(0)));
    for (auto _ : state)
    {
        QMap<uint64_t, uint64_t> map;
        FromChars(reply, map);
        benchmark::DoNotOptimize(map);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

const QDateTime kStart(QDate(2013, 4, 20), QTime(18, 0, 0), Qt::UTC);

QStringList ChainList(int entries)
{
    QStringList list(QString::number(entries));
    for (int i = 0; i < entries; ++i)
    {
        list << QString::number(1000 + i % 50)
             << kStart.addSecs(i * 1800).toString(Qt::ISODate)
             << kStart.addSecs(i * 1800 + 1800).toString(Qt::ISODate)
             << QString::number(i % 2) << "zorv://backend:6543/" << "MPEG"
             << QString::number(i % 50) << "Tuner 1";
    }
    return list;
}

QList<QDateTime> Dates(int entries)
{
    QList<QDateTime> dates;
    for (int i = 0; i < entries; ++i)
        dates << kStart.addSecs(i * 1800) << kStart.addSecs(i * 1800 + 1800);
    return dates;
}

QJsonDocument JsonChain(const QStringList &list)
{
    QJsonArray array;
    for (int i = 1; i + 7 < list.size(); i += 8)
    {
        QJsonObject entry;
        entry["chanid"] = list[i].toInt();
        entry["starttime"] = list[i + 1];
        entry["endtime"] = list[i + 2];
        entry["discontinuity"] = list[i + 3] == "1";
        entry["hostprefix"] = list[i + 4];
        entry["cardtype"] = list[i + 5];
        entry["channame"] = list[i + 6];
        entry["input"] = list[i + 7];
        array.append(entry);
    }
    QJsonObject root;
    root["nextpos"] = list[0].toInt();
    root["entries"] = array;
    return QJsonDocument(root);
}

void BM_ChainWrite_Zorv(benchmark::State &state)
{
    LiveTVChain chain;
    chain.entriesFromStringList(ChainList(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.entriesToStringList());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainWrite_IsoFormat(benchmark::State &state)
{
    const QList<QDateTime> dates = Dates(int(state.range(0)));
    for (auto _ : state)
    {
        QStringList out;
        for (const QDateTime &dt : dates)
            out << dt.toString(Qt::ISODate);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainWrite_Json(benchmark::State &state)
{
    const QJsonDocument doc = JsonChain(ChainList(int(state.range(0))));
    for (auto _ : state)
        benchmark::DoNotOptimize(doc.toJson(QJsonDocument::Compact));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainRead_Zorv(benchmark::State &state)
{
    const QStringList list = ChainList(int(state.range(0)));
    LiveTVChain chain;
    for (auto _ : state)
        benchmark::DoNotOptimize(chain.entriesFromStringList(list));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainRead_IsoParse(benchmark::State &state)
{
    QStringList texts;
    for (const QDateTime &dt : Dates(int(state.range(0))))
        texts << dt.toString(Qt::ISODate);
    for (auto _ : state)
    {
        for (const QString &text : texts)
            benchmark::DoNotOptimize(QDateTime::fromString(text, Qt::ISODate));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainRead_Json(benchmark::State &state)
{
    const QByteArray json =
        JsonChain(ChainList(int(state.range(0)))).toJson(QJsonDocument::Compact);
    for (auto _ : state)
    {
        QJsonDocument doc = QJsonDocument::fromJson(json);
        for (const QJsonValue &value : doc.object()["entries"].toArray())
        {
            QJsonObject entry = value.toObject();
            benchmark::DoNotOptimize(QDateTime::fromString(
                entry["starttime"].toString(), Qt::ISODate));
            benchmark::DoNotOptimize(QDateTime::fromString(
                entry["endtime"].toString(), Qt::ISODate));
            benchmark::DoNotOptimize(entry["input"].toString());
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A follower's reload from a broadcast: the list read and the current
// position found again.
void BM_ChainReload_Zorv(benchmark::State &state)
{
    const QStringList list = ChainList(int(state.range(0)));
    LiveTVChain chain;
    chain.ReloadAll(list);
    for (auto _ : state)
        chain.ReloadAll(list);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ChainReload_IsoParse(benchmark::State &state)
{
    BM_ChainRead_IsoParse(state);
}

void BM_ChainReload_Json(benchmark::State &state)
{
    BM_ChainRead_Json(state);
}

} // namespace

BENCHMARK(BM_PairRead_Zorv)->Arg(10000)->Arg(100000)->Arg(500000);
BENCHMARK(BM_PairRead_FromCharsStdMap)->Arg(10000)->Arg(100000)->Arg(500000);
BENCHMARK(BM_PairRead_FromCharsQMap)->Arg(10000)->Arg(100000)->Arg(500000);
BENCHMARK(BM_ChainWrite_Zorv)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainWrite_IsoFormat)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainWrite_Json)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainRead_Zorv)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainRead_IsoParse)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainRead_Json)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainReload_Zorv)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainReload_IsoParse)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(BM_ChainReload_Json)->Arg(10)->Arg(100)->Arg(1000);

int main(int argc, char **argv)
{
    // The readers log what they cannot read; the benchmark reads no errors.
    verboseMask = 0;
    IdleThread idle;
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
