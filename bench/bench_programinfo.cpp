// The program record's wire form against the same 47 fields through
// QDataStream, and against a plain QStringList of 47 prepared strings as
// the floor: 10,000 records written and read per iteration. Each
// "X_Zorv" result is printed at the end as a ratio; "bytes_per_record"
// counts what operator new handed out.

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QDataStream>
#include <QDateTime>

#include <atomic>

#include "programinfo.h"
#include "benchratio.h"

namespace {

std::atomic<uint64_t> s_allocated {0};

constexpr int kRecords = 10000;

QStringList SampleItems(void)
{
    return {"Title of a show", "A subtitle", "A longer description of the episode",
            "2", "5", "S02E05", "Drama", "1051", "5_1", "CALL", "Channel",
            "/rec/1051_20130420183000.ts", "123456789012", "1366482600",
            "1366486200", "77", "host1", "3", "4", "5", "-7", "-3", "42", "4",
            "15", "6", "1366482600", "1366486200", "513", "Movies", "", "SH01",
            "EP01", "ref", "1366490000", "0.75", "1999-05-12", "Default", "9",
            "41", "Default", "3", "5", "2", "1999", "1", "2"};
}

void BM_WireRoundTrip_Zorv(benchmark::State &state)
{
    ProgramInfo record(SampleItems());
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        uint64_t before = s_allocated;
        QStringList list;
        for (int i = 0; i < kRecords; ++i)
            record.ToStringList(list);
        QStringList::const_iterator it = list.cbegin();
        ProgramInfo target;
        for (int i = 0; i < kRecords; ++i)
            target.FromStringList(it, list.cend());
        benchmark::DoNotOptimize(target.GetChanID());
        bytes += s_allocated - before;
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["bytes_per_record"] =
        double(bytes) / double(state.iterations() * kRecords);
}
BENCHMARK(BM_WireRoundTrip_Zorv)->Unit(benchmark::kMillisecond);

// The same 47 values in their native types through a binary stream.
struct Fields
{
    QString texts[25];
    quint32 numbers[17];
    QDateTime times[5];
};

void BM_WireRoundTrip_QDataStream(benchmark::State &state)
{
    const QStringList items = SampleItems();
    Fields src;
    for (int i = 0; i < 25; ++i)
        src.texts[i] = items[i];
    for (int i = 0; i < 17; ++i)
        src.numbers[i] = items[25 + i].toUInt();
    for (auto &t : src.times)
        t = QDateTime::fromSecsSinceEpoch(1366482600, Qt::UTC);
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        uint64_t before = s_allocated;
        QByteArray data;
        {
            QDataStream out(&data, QIODevice::WriteOnly);
            for (int r = 0; r < kRecords; ++r)
            {
                for (const QString &t : src.texts)
                    out << t;
                for (quint32 n : src.numbers)
                    out << n;
                for (const QDateTime &t : src.times)
                    out << t;
            }
        }
        QDataStream in(data);
        Fields dst;
        for (int r = 0; r < kRecords; ++r)
        {
            for (QString &t : dst.texts)
                in >> t;
            for (quint32 &n : dst.numbers)
                in >> n;
            for (QDateTime &t : dst.times)
                in >> t;
        }
        benchmark::DoNotOptimize(dst.numbers[0]);
        bytes += s_allocated - before;
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["bytes_per_record"] =
        double(bytes) / double(state.iterations() * kRecords);
}
BENCHMARK(BM_WireRoundTrip_QDataStream)->Unit(benchmark::kMillisecond);

// The floor: appending 47 prepared strings and reading them back.
void BM_WireRoundTrip_PlainList(benchmark::State &state)
{
    const QStringList items = SampleItems();
    uint64_t bytes = 0;
    for (auto _ : state)
    {
        uint64_t before = s_allocated;
        QStringList list;
        for (int i = 0; i < kRecords; ++i)
            list << items;
        qsizetype total = 0;
        for (const QString &s : qAsConst(list))
            total += s.size();
        benchmark::DoNotOptimize(total);
        bytes += s_allocated - before;
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["bytes_per_record"] =
        double(bytes) / double(state.iterations() * kRecords);
}
BENCHMARK(BM_WireRoundTrip_PlainList)->Unit(benchmark::kMillisecond);

} // namespace

// Qt's containers allocate with malloc and realloc: count every byte
// asked for, at the C library's door.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_realloc(void *ptr, size_t size);
void *__libc_calloc(size_t n, size_t size);

void *malloc(size_t size)
{
    s_allocated += size;
    return __libc_malloc(size);
}

void *realloc(void *ptr, size_t size)
{
    s_allocated += size;
    return __libc_realloc(ptr, size);
}

void *calloc(size_t n, size_t size)
{
    s_allocated += n * size;
    return __libc_calloc(n, size);
}
}

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
