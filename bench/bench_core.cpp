// Thread pool, threaded file writer and date formatting against Qt's thread
// pool, plain write(2) and stdio, and Qt's own date formatting.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <time.h>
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
// of the first seconds only. It queues more than the deepest backlog below
// (64 MB) before it waits, so that the timed passes find every block they
// need.
void WarmUp(ThreadedFileWriter &tfw)
{
    std::vector<char> data(65536, 'w');
    for (int i = 0; i < 1040; ++i)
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
constexpr size_t kTotal = 1024u * 1024 * 1024;
constexpr size_t kBlocks = kTotal / kBlock;
// The writer gives up past its backlog limit (128 MB), and the page cache
// takes bytes faster than any disk, so the caller waits for the queue to
// drain after each stretch (the argument, in MB), as a caller that outruns
// its disk would have to. A stretch of 8 MB keeps the backlog in the
// cache, as in a recording, where the writer is never far behind; one of
// 64 MB shows what a deep backlog costs, every block coming from memory.

double CpuNs(clockid_t clock)
{
    timespec ts {};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e9 + ts.tv_nsec;
}

// Wall, process and calling-thread time of one stretch of work.
struct Spent
{
    double wall {0};
    double process {0};
    double thread {0};

    template <typename F>
    void Add(F work)
    {
        double p0 = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        double t0 = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        auto w0 = std::chrono::steady_clock::now();
        work();
        auto w1 = std::chrono::steady_clock::now();
        wall += std::chrono::duration<double, std::nano>(w1 - w0).count();
        process += CpuNs(CLOCK_PROCESS_CPUTIME_ID) - p0;
        thread += CpuNs(CLOCK_THREAD_CPUTIME_ID) - t0;
    }
};

// The writer and write(2) take turns over the same region of the same file
// in each iteration, so both meet the same page cache and the same
// writeback. The writer copies each block once more than write(2) does
// (the caller's buffer is free again when Write returns): the counters give
// the CPU time a block of the caller and of the other threads (the write
// thread), which is what the wall time shows when the process gets less
// than two cores.
void BM_WriteThroughput(benchmark::State &state)
{
    const std::string file = BenchFile();
    const size_t stretch = size_t(state.range(0)) * 1024 * 1024;
    std::vector<char> data(kBlock, 't');
    Spent ours;
    Spent theirs;
    bool failed = false;
    {
        ThreadedFileWriter tfw(QString::fromStdString(file), kFlags, 0644);
        tfw.Open();
        WarmUp(tfw);
        int fd = open(file.c_str(), O_WRONLY);
        // The file's blocks are allocated once, untimed: whichever side went
        // first into an empty file would pay the file system's allocation
        // of every block, which the other then overwrites for free.
        for (size_t done = 0; done < kTotal && fd >= 0; done += kBlock)
        {
            if (write(fd, data.data(), kBlock) != static_cast<ssize_t>(kBlock))
                failed = true;
        }
        lseek(fd, 0, SEEK_SET);
        for (auto _ : state)
        {
            double before = ours.wall;
            ours.Add([&]
            {
                for (size_t done = 0; done < kTotal; done += kBlock)
                {
                    tfw.Write(data.data(), kBlock);
                    if ((done + kBlock) % stretch == 0)
                        tfw.Flush();
                }
                // Seek waits until every queued byte is written.
                tfw.Seek(0, SEEK_SET);
            });
            theirs.Add([&]
            {
                for (size_t done = 0; done < kTotal; done += kBlock)
                {
                    if (write(fd, data.data(), kBlock) !=
                        static_cast<ssize_t>(kBlock))
                        failed = true;
                }
                lseek(fd, 0, SEEK_SET);
            });
            state.SetIterationTime((ours.wall - before) / 1e9);
        }
        close(fd);
        failed = failed || fd < 0 || tfw.HasDroppedData();
    }
    unlink(file.c_str());
    if (failed)
    {
        state.SkipWithError("a write failed or the writer dropped data");
        return;
    }
    const double blocks = double(kBlocks) * double(state.iterations());
    state.SetBytesProcessed(int64_t(state.iterations() * kTotal));
    state.SetItemsProcessed(int64_t(blocks));
    state.counters["write2_ratio"] = theirs.wall / ours.wall;
    state.counters["zorv_caller_cpu_ns"] = ours.thread / blocks;
    state.counters["zorv_others_cpu_ns"] = (ours.process - ours.thread) / blocks;
    state.counters["write2_cpu_ns"] = theirs.process / blocks;
    RecordFigure("ThreadedFileWriter 1 GB, flushed every " +
                     std::to_string(state.range(0)) + " MB vs write(2)",
                 ours.wall / blocks, theirs.wall / blocks);
}
BENCHMARK(BM_WriteThroughput)->Arg(8)->Arg(64)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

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
    IdleThread idle;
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
