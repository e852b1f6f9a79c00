// The frame pool's cycle of one frame (take, release, start, done,
// de-limbo) on one thread and on two contending threads, against a mutex
// over two std::deque queues doing the same moves; and a filter chain of
// one plug-in that does nothing, against calling that plug-in directly.
// Each "X_Zorv" result is printed as a ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "benchratio.h"
#include "filtermanager.h"
#include "system/zorvdirs.h"
#include "videobuffers.h"

namespace {

VideoBuffers &Pool(void)
{
    static VideoBuffers *s_pool = []
    {
        auto *pool = new VideoBuffers();
        pool->Init(31, true, 1, 12, 4, 2);
        return pool;
    }();
    return *s_pool;
}

void BM_PoolCycle_Zorv(benchmark::State &state)
{
    VideoBuffers &pool = Pool();
    for (auto _ : state)
    {
        VideoFrame_ *frame = pool.GetNextFreeFrame();
        pool.ReleaseFrame(frame);
        pool.StartDisplayingFrame();
        pool.DoneDisplayingFrame(frame);
        pool.DeLimboFrame(frame);
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolCycle_Zorv)->Threads(1)->Threads(2)->UseRealTime();

// The same moves with a plain lock and two queues: free and shown.
struct TwoDeques
{
    std::mutex                lock;
    std::deque<VideoFrame_ *> free;
    std::deque<VideoFrame_ *> used;
    VideoFrame_               frames[32] {};
    TwoDeques()
    {
        for (VideoFrame_ &f : frames)
            free.push_back(&f);
    }
};

TwoDeques &Deques(void)
{
    static TwoDeques *s_deques = new TwoDeques();
    return *s_deques;
}

void BM_PoolCycle_TwoDeques(benchmark::State &state)
{
    TwoDeques &q = Deques();
    for (auto _ : state)
    {
        VideoFrame_ *frame = nullptr;
        {
            std::lock_guard<std::mutex> locker(q.lock);
            frame = q.free.front();
            q.free.pop_front();
        }
        {
            std::lock_guard<std::mutex> locker(q.lock);
            q.used.push_back(frame);
        }
        {
            std::lock_guard<std::mutex> locker(q.lock);
            benchmark::DoNotOptimize(q.used.front());
        }
        {
            std::lock_guard<std::mutex> locker(q.lock);
            q.used.erase(std::find(q.used.begin(), q.used.end(), frame));
            q.free.push_back(frame);
        }
        benchmark::DoNotOptimize(frame);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PoolCycle_TwoDeques)->Threads(1)->Threads(2)->UseRealTime();

// An install tree whose filters directory holds the no-op plug-in.
struct NoopFilter
{
    QTemporaryDir                  prefix;
    std::unique_ptr<FilterManager> manager;
    std::unique_ptr<FilterChain>   chain;
    VideoFilter                   *direct {nullptr};
    VideoFrame_                    frame {};

    NoopFilter()
    {
        qputenv("ZORVTVDIR", QFile::encodeName(prefix.path()));
        InitializeZorvDirs();
        QDir().mkpath(GetFiltersDir());
        QFile::setPermissions(GetFiltersDir(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::copy(BENCH_FILTER_NOOP_PATH, GetFiltersDir() + "noop.so");
        manager = std::make_unique<FilterManager>();
        VideoFrameType in = FMT_YV12;
        VideoFrameType out = FMT_YV12;
        int width = 720;
        int height = 576;
        int bufsize = 0;
        chain.reset(manager->LoadFilters("noop", in, out, width, height, bufsize));
        direct = manager->LoadFilter(manager->GetFilterInfo("noop"), FMT_YV12,
                                     FMT_YV12, width, height, "", 1);
    }
};

NoopFilter &Noop(void)
{
    static NoopFilter *s_noop = new NoopFilter();
    return *s_noop;
}

void BM_FilterProcess_Zorv(benchmark::State &state)
{
    NoopFilter &noop = Noop();
    if (!noop.chain)
    {
        state.SkipWithError("the no-op filter did not load");
        return;
    }
    for (auto _ : state)
        noop.chain->ProcessFrame(&noop.frame, kScan_Progressive);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterProcess_Zorv);

void BM_FilterProcess_Direct(benchmark::State &state)
{
    NoopFilter &noop = Noop();
    if (!noop.direct)
    {
        state.SkipWithError("the no-op filter did not load");
        return;
    }
    VideoFilter *filter = noop.direct;
    for (auto _ : state)
        benchmark::DoNotOptimize(filter->process(filter, &noop.frame, 0));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FilterProcess_Direct);

} // namespace

int main(int argc, char **argv)
{
    IdleThread idle;
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
