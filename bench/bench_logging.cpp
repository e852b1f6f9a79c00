// The log call side by side with spdlog:
//  - a disabled log site against an inline test of two globals and against
//    spdlog's level check;
//  - an enabled LogPrintLine at 1, 4 and 16 threads against an spdlog async
//    logger with a null sink;
//  - logger lines per second written to a file against spdlog's async
//    file logger.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.
// One idle extra thread stays alive throughout, as in any host program,
// so that locks cost what they cost with several threads.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QString>
#include <QTemporaryDir>

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"
#include "benchratio.h"

namespace
{

// Descriptor 1 goes to the null device while the logger may write, so that
// console lines neither cost a terminal nor mix with the report.
int g_realStdout = -1;

void ConsoleToNullNow(void)
{
    fflush(stdout);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
}

// Waits until the logger has handled everything queued, then gives the
// console back.
void DrainAndRestoreNow(void)
{
    LogPrintLine(VB_GENERAL | VB_FLUSH, LOG_INFO, __FILE__, __LINE__,
                 __FUNCTION__, 1, "drained");
    dup2(g_realStdout, 1);
}

void ConsoleToNull(const benchmark::State & /*state*/) { ConsoleToNullNow(); }

std::unique_ptr<QTemporaryDir> g_dir;

// Descriptor 1 goes to a fresh file while the logger writes its lines.
void ConsoleToFile(const benchmark::State & /*state*/)
{
    fflush(stdout);
    QByteArray path = (g_dir->path() + "/console.log").toLocal8Bit();
    int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 1);
    close(fd);
}

std::unique_ptr<IdleThread> g_idle;
void DrainAndRestore(const benchmark::State & /*state*/) { DrainAndRestoreNow(); }

// The inline reference: the same two globals a log site would test.
uint64_t g_inlineMask = VB_GENERAL;
int      g_inlineLevel = LOG_INFO;

void BM_DisabledSite_Zorv(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
    {
        LOG(VB_RECORD, LOG_DEBUG, QString("disabled %1").arg(i));
        benchmark::ClobberMemory();
        ++i;
    }
}
BENCHMARK(BM_DisabledSite_Zorv);

void BM_DisabledSite_Inline(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
    {
        if (((g_inlineMask & VB_RECORD) == VB_RECORD) &&
            g_inlineLevel >= LOG_DEBUG)
        {
            benchmark::DoNotOptimize(QString("disabled %1").arg(i));
        }
        benchmark::ClobberMemory();
        ++i;
    }
}
BENCHMARK(BM_DisabledSite_Inline);

std::shared_ptr<spdlog::logger> g_nullLogger;

void BM_DisabledSite_Spdlog(benchmark::State &state)
{
    g_nullLogger->set_level(spdlog::level::info);
    int i = 0;
    for (auto _ : state)
    {
        g_nullLogger->debug("disabled {}", i);
        benchmark::ClobberMemory();
        ++i;
    }
}
BENCHMARK(BM_DisabledSite_Spdlog);

// Bounded so that producers cannot run far ahead of the one logger thread.
constexpr int kEnabledIterations = 20000;

void BM_EnabledCall_Zorv(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
    {
        LOG(VB_GENERAL, LOG_INFO, QString("enabled message %1").arg(i));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnabledCall_Zorv)->Iterations(kEnabledIterations)
    ->Threads(1)->Threads(4)->Threads(16)->UseRealTime()
    ->Setup(ConsoleToNull)->Teardown(DrainAndRestore);

std::shared_ptr<spdlog::details::thread_pool> g_asyncPool;
std::shared_ptr<spdlog::async_logger>         g_asyncNull;

void SpdlogAsyncSetup(const benchmark::State & /*state*/)
{
    g_asyncPool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
    g_asyncNull = std::make_shared<spdlog::async_logger>(
        "asyncnull", std::make_shared<spdlog::sinks::null_sink_mt>(),
        g_asyncPool, spdlog::async_overflow_policy::block);
    g_asyncNull->set_level(spdlog::level::info);
}

void SpdlogAsyncTeardown(const benchmark::State & /*state*/)
{
    g_asyncNull.reset();
    g_asyncPool.reset();   // drains the queue and joins the worker
}

void BM_EnabledCall_Spdlog(benchmark::State &state)
{
    int i = 0;
    for (auto _ : state)
    {
        g_asyncNull->info("enabled message {}", i);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EnabledCall_Spdlog)->Iterations(kEnabledIterations)
    ->Threads(1)->Threads(4)->Threads(16)->UseRealTime()
    ->Setup(SpdlogAsyncSetup)->Teardown(SpdlogAsyncTeardown);

constexpr int kBatch = 10000;

// Lines from the log call to a file, including the logger's work.
void BM_LoggerLines_Zorv(benchmark::State &state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; i++)
            LOG(VB_GENERAL, LOG_INFO, QString("throughput line %1").arg(i));
        LogPrintLine(VB_GENERAL | VB_FLUSH, LOG_INFO, __FILE__, __LINE__,
                     __FUNCTION__, 1, "batch end");
    }
    state.SetItemsProcessed(state.iterations() * (kBatch + 1));
}
BENCHMARK(BM_LoggerLines_Zorv)->UseRealTime()->Unit(benchmark::kMillisecond)
    ->Setup(ConsoleToFile)->Teardown(DrainAndRestore);

void BM_LoggerLines_Spdlog(benchmark::State &state)
{
    std::string path = (g_dir->path() + "/spdlog.log").toStdString();
    for (auto _ : state)
    {
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto logger = std::make_shared<spdlog::async_logger>(
            "asyncfile",
            std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true),
            pool, spdlog::async_overflow_policy::block);
        for (int i = 0; i < kBatch; i++)
            logger->info("throughput line {}", i);
        logger->info("batch end");
        logger.reset();
        pool.reset();   // waits until every line is written
    }
    state.SetItemsProcessed(state.iterations() * (kBatch + 1));
}
BENCHMARK(BM_LoggerLines_Spdlog)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter(36);
    return RunBenchmarks(
        argc, argv, reporter,
        [] {
            g_realStdout = dup(1);
            g_idle = std::make_unique<IdleThread>();
            g_dir = std::make_unique<QTemporaryDir>();
            g_nullLogger = std::make_shared<spdlog::logger>(
                "null", std::make_shared<spdlog::sinks::null_sink_mt>());

            verboseMask = VB_GENERAL | VB_FLUSH;
            ConsoleToNullNow();
            logStart("", 0, 0, 0, LOG_INFO);
            DrainAndRestoreNow();
        },
        [] {
            ConsoleToNullNow();
            logStop();
            dup2(g_realStdout, 1);
            g_dir.reset();
            g_idle.reset();
        });
}
