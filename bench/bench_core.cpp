// Thread pool, threaded file writer and date formatting against Qt's thread
// pool, plain write(2) and stdio, and Qt's own date formatting.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QRunnable>
#include <QThreadPool>

#include "threads/mthreadpool.h"
#include "threads/threadedfilewriter.h"
#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"
#include "benchratio.h"

namespace {

const int kFlags = O_WRONLY | O_CREAT | O_TRUNC;

std::string BenchFile(void)
{
    return (QDir::tempPath() + "/zorvbench-tfw.bin").toStdString();
}

// One untimed pass fills the writer's spare blocks, as in a recording that
// has been running for a while; the first touch of fresh memory is a cost
// of the first seconds only.
void WarmUp(ThreadedFileWriter &tfw)
{
    std::vector<char> data(65536, 'w');
    for (int i = 0; i < 512; ++i)
        tfw.Write(data.data(), data.size());
    tfw.Seek(0, SEEK_SET);
}

// --- Caller-side Write latency -------------------------------------------

void WriteLatency(benchmark::State &state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<char> data(size, 'x');
    std::vector<double> samples;
    samples.reserve(1 << 20);
    uint64_t sinceFlush = 0;
    bool dropped = false;
    {
        ThreadedFileWriter tfw(QString::fromStdString(BenchFile()), kFlags,
                               0644);
        tfw.Open();
        WarmUp(tfw);
        for (auto _ : state)
        {
            auto t0 = std::chrono::steady_clock::now();
            tfw.Write(data.data(), size);
            auto t1 = std::chrono::steady_clock::now();
            if (samples.size() < samples.capacity())
                samples.push_back(
                    std::chrono::duration<double, std::nano>(t1 - t0).count());
            sinceFlush += size;
            // Keep the backlog well below the limit, outside the timing.
            if (sinceFlush >= 32u * 1024 * 1024)
            {
                state.PauseTiming();
                tfw.Flush();
                sinceFlush = 0;
                state.ResumeTiming();
            }
        }
        dropped = tfw.HasDroppedData();
    }
    unlink(BenchFile().c_str());
    if (dropped)
        state.SkipWithError("writer dropped data");
    if (!samples.empty())
    {
        double sum = 0;
        for (double s : samples)
            sum += s;
        std::sort(samples.begin(), samples.end());
        state.counters["mean_ns"] = sum / samples.size();
        state.counters["p99_ns"] = samples[samples.size() * 99 / 100];
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_WriteLatency_Zorv(benchmark::State &state) { WriteLatency(state); }
BENCHMARK(BM_WriteLatency_Zorv)->Arg(188)->Arg(65536)->UseRealTime();

// --- Sustained throughput to the page cache -------------------------------

constexpr size_t kBlock = 65536;
constexpr size_t kTotal = 64u * 1024 * 1024;

// Each pass writes kTotal bytes over the same file region, so the page
// cache holds the file and every method is timed to the end of its flush.
void BM_Throughput_Zorv(benchmark::State &state)
{
    std::vector<char> data(kBlock, 't');
    {
        ThreadedFileWriter tfw(QString::fromStdString(BenchFile()), kFlags,
                               0644);
        tfw.Open();
        WarmUp(tfw);
        for (auto _ : state)
        {
            for (size_t done = 0; done < kTotal; done += kBlock)
                tfw.Write(data.data(), kBlock);
            // Seek waits until every queued byte is written.
            tfw.Seek(0, SEEK_SET);
        }
        if (tfw.HasDroppedData())
            state.SkipWithError("writer dropped data");
    }
    unlink(BenchFile().c_str());
    state.SetBytesProcessed(state.iterations() * kTotal);
    state.SetItemsProcessed(state.iterations() * (kTotal / kBlock));
}
BENCHMARK(BM_Throughput_Zorv)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Throughput_write2(benchmark::State &state)
{
    std::vector<char> data(kBlock, 't');
    int fd = open(BenchFile().c_str(), kFlags, 0644);
    for (auto _ : state)
    {
        for (size_t done = 0; done < kTotal; done += kBlock)
        {
            if (write(fd, data.data(), kBlock) != static_cast<ssize_t>(kBlock))
                state.SkipWithError("write failed");
        }
        lseek(fd, 0, SEEK_SET);
    }
    close(fd);
    unlink(BenchFile().c_str());
    state.SetBytesProcessed(state.iterations() * kTotal);
    state.SetItemsProcessed(state.iterations() * (kTotal / kBlock));
}
BENCHMARK(BM_Throughput_write2)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Throughput_fwrite(benchmark::State &state)
{
    std::vector<char> data(kBlock, 't');
    std::vector<char> buffer(kBlock);
    FILE *f = fopen(BenchFile().c_str(), "wb");
    setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    for (auto _ : state)
    {
        for (size_t done = 0; done < kTotal; done += kBlock)
            fwrite(data.data(), 1, kBlock, f);
        fseek(f, 0, SEEK_SET);
    }
    fclose(f);
    unlink(BenchFile().c_str());
    state.SetBytesProcessed(state.iterations() * kTotal);
    state.SetItemsProcessed(state.iterations() * (kTotal / kBlock));
}
BENCHMARK(BM_Throughput_fwrite)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- Thread pool -----------------------------------------------------------

class EmptyTask : public QRunnable
{
  public:
    EmptyTask() { setAutoDelete(false); }
    void run() override {}
};

constexpr int kTasks = 10000;

void BM_PoolDispatch_Zorv(benchmark::State &state)
{
    MThreadPool pool("bench");
    EmptyTask task;
    for (auto _ : state)
    {
        for (int i = 0; i < kTasks; ++i)
            pool.start(&task, "empty");
        pool.waitForDone();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PoolDispatch_Zorv)->UseRealTime();

void BM_PoolDispatch_QThreadPool(benchmark::State &state)
{
    QThreadPool pool;
    EmptyTask task;
    for (auto _ : state)
    {
        for (int i = 0; i < kTasks; ++i)
            pool.start(&task);
        pool.waitForDone();
    }
    state.SetItemsProcessed(state.iterations() * kTasks);
}
BENCHMARK(BM_PoolDispatch_QThreadPool)->UseRealTime();

void BM_PoolStartCall_Zorv(benchmark::State &state)
{
    MThreadPool pool("bench");
    EmptyTask task;
    for (auto _ : state)
        pool.start(&task, "empty");
    pool.waitForDone();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolStartCall_Zorv)->UseRealTime();

void BM_PoolStartCall_QThreadPool(benchmark::State &state)
{
    QThreadPool pool;
    EmptyTask task;
    for (auto _ : state)
        pool.start(&task);
    pool.waitForDone();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolStartCall_QThreadPool)->UseRealTime();

void BM_PoolTryStartCall_Zorv(benchmark::State &state)
{
    MThreadPool pool("bench");
    EmptyTask task;
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.tryStart(&task, "empty"));
    pool.waitForDone();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolTryStartCall_Zorv)->UseRealTime();

void BM_PoolTryStartCall_QThreadPool(benchmark::State &state)
{
    QThreadPool pool;
    EmptyTask task;
    for (auto _ : state)
        benchmark::DoNotOptimize(pool.tryStart(&task));
    pool.waitForDone();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolTryStartCall_QThreadPool)->UseRealTime();

// --- Date formatting -------------------------------------------------------

void DateFormat(benchmark::State &state, uint32_t flags)
{
    QDateTime dt = QDateTime::currentDateTimeUtc();
    for (auto _ : state)
        benchmark::DoNotOptimize(ZorvDate::toString(dt, flags));
    state.SetItemsProcessed(state.iterations());
}

void BM_DateFull_Zorv(benchmark::State &state)
{
    DateFormat(state, ZorvDate::kFormatDateFull | ZorvDate::kFormatAddYear);
}
BENCHMARK(BM_DateFull_Zorv);

void BM_DateFull_QDateTime(benchmark::State &state)
{
    QDateTime dt = QDateTime::currentDateTimeUtc().toLocalTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(dt.toString("ddd d MMMM yyyy"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateFull_QDateTime);

void BM_DateTime_Zorv(benchmark::State &state)
{
    DateFormat(state, ZorvDate::kFormatTime);
}
BENCHMARK(BM_DateTime_Zorv);

void BM_DateTime_QDateTime(benchmark::State &state)
{
    QDateTime dt = QDateTime::currentDateTimeUtc().toLocalTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(dt.toString("h:mm AP"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateTime_QDateTime);

void BM_DateRelative_Zorv(benchmark::State &state)
{
    DateFormat(state, ZorvDate::kFormatDateFull | ZorvDate::kFormatRelativeDay |
                          ZorvDate::kFormatTime);
}
BENCHMARK(BM_DateRelative_Zorv);

void BM_DateRelative_QDateTime(benchmark::State &state)
{
    QDateTime dt = QDateTime::currentDateTimeUtc().toLocalTime();
    for (auto _ : state)
        benchmark::DoNotOptimize(dt.toString("ddd d MMMM, h:mm AP"));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DateRelative_QDateTime);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(
        argc, argv, reporter,
        [] {
            gCoreContext = new ZorvCoreContext("bench", nullptr);
            // A running (quiet) logger, as in a host program: pool workers
            // register their task names with it.
            logStart("", 0, 1, 0, LOG_INFO);
        },
        [] {
            MThreadPool::ShutdownAllPools();
            logStop();
        });
}
