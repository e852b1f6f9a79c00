// The child-process runner against QProcess: 100 MB of a helper's output
// read through each, and the delay from the helper's exit to the finished
// signal. Each "X_Zorv" result is printed at the end as a ratio.

#include <benchmark/benchmark.h>

#include <ctime>

#include <QEventLoop>
#include <QProcess>

#include "system/zorvsystemlegacy.h"
#include "benchratio.h"

namespace {

const QString kHelper = BENCH_SYSTEM_CHILD_PATH;
constexpr qint64 kBytes = 100LL * 1024 * 1024;

qint64 MonotonicNs(void)
{
    timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Runs the helper through the runner and returns when finished arrives,
// with the time it arrived.
qint64 RunZorv(const QStringList &args, uint flags, QByteArray *out,
               QByteArray *err)
{
    ZorvSystemLegacy ms(kHelper, args, flags);
    QEventLoop loop;
    qint64 endedAt = 0;
    QObject::connect(&ms, &ZorvSystemLegacy::finished, [&]() {
        endedAt = MonotonicNs();
        loop.quit();
    });
    QObject::connect(&ms, &ZorvSystemLegacy::error, [&](uint) {
        endedAt = MonotonicNs();
        loop.quit();
    });
    ms.Run();
    loop.exec();
    if (out)
        *out = ms.ReadAll();
    if (err)
        *err = ms.ReadAllErr();
    return endedAt;
}

qint64 RunQProcess(const QStringList &args, QByteArray *out, QByteArray *err)
{
    QProcess proc;
    QEventLoop loop;
    qint64 endedAt = 0;
    QByteArray collected;
    QObject::connect(&proc, &QProcess::readyReadStandardOutput,
                     [&]() { collected += proc.readAllStandardOutput(); });
    QObject::connect(&proc,
                     QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                     [&]() {
                         endedAt = MonotonicNs();
                         loop.quit();
                     });
    proc.start(kHelper, args);
    loop.exec();
    collected += proc.readAllStandardOutput();
    if (out)
        *out = collected;
    if (err)
        *err = proc.readAllStandardError();
    return endedAt;
}

void BM_ReadOutput_Zorv(benchmark::State &state)
{
    for (auto _ : state)
    {
        QByteArray out;
        RunZorv({"emit", QString::number(kBytes)}, kSysFlagStdout, &out,
                nullptr);
        if (out.size() != kBytes)
            state.SkipWithError("short output");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.SetItemsProcessed(state.iterations() * (kBytes >> 20));
}
BENCHMARK(BM_ReadOutput_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadOutput_QProcess(benchmark::State &state)
{
    for (auto _ : state)
    {
        QByteArray out;
        RunQProcess({"emit", QString::number(kBytes)}, &out, nullptr);
        if (out.size() != kBytes)
            state.SkipWithError("short output");
    }
    state.SetBytesProcessed(state.iterations() * kBytes);
    state.SetItemsProcessed(state.iterations() * (kBytes >> 20));
}
BENCHMARK(BM_ReadOutput_QProcess)->Unit(benchmark::kMillisecond)->UseRealTime();

// Manual time: from the helper's last clock reading to finished.
void BM_ExitDelay_Zorv(benchmark::State &state)
{
    for (auto _ : state)
    {
        QByteArray err;
        qint64 endedAt = RunZorv({"stamp"}, kSysFlagStderr, nullptr, &err);
        qint64 exitedAt = err.trimmed().toLongLong();
        state.SetIterationTime(double(endedAt - exitedAt) / 1e9);
    }
}
BENCHMARK(BM_ExitDelay_Zorv)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(40);

void BM_ExitDelay_QProcess(benchmark::State &state)
{
    for (auto _ : state)
    {
        QByteArray err;
        qint64 endedAt = RunQProcess({"stamp"}, nullptr, &err);
        qint64 exitedAt = err.trimmed().toLongLong();
        state.SetIterationTime(double(endedAt - exitedAt) / 1e9);
    }
}
BENCHMARK(BM_ExitDelay_QProcess)->UseManualTime()->Unit(benchmark::kMillisecond)
    ->Iterations(40);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, {},
                         [] { ShutdownZorvSystemLegacy(); });
}
