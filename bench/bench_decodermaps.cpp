// The decoder's map look-ups over maps of 100,000 entries: FindPosition
// against std::lower_bound over a vector and std::map::lower_bound on the
// same key frames; TranslatePosition and TranslatePositionFrameToMs (with
// a cut list of 4 marks) against the same interpolation written on the two
// standard containers. Each "X_Zorv" result is printed as a ratio.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <QMutexLocker>

#include "benchratio.h"
#include "decoderbase.h"

namespace {

constexpr int kEntries = 100000;
constexpr int kDistance = 12;     // frames between key frames
constexpr int kQueries = 4096;

// A decoder that only holds maps.
class MapDecoder : public DecoderBase
{
  public:
    MapDecoder(void) : DecoderBase(nullptr, ProgramInfo())
    {
        m_positionMapType = MARK_GOP_BYFRAME;
        m_keyframeDist = 1;
        m_dontSyncPositionMap = true;
        for (int i = 0; i < kEntries; ++i)
        {
            int64_t frame = int64_t(i) * kDistance;
            m_positionMap.push_back({frame, frame, frame * 188 * 40});
            m_frameToDurMap[uint64_t(frame)] = uint64_t(frame) * 40;
            m_durToFrameMap[uint64_t(frame) * 40] = uint64_t(frame);
        }
    }
    int OpenFile(RingBuffer *, bool, char *, int) override { return 0; }
    bool GetFrame(DecodeTypes) override { return false; }
    bool LastFrameIsKey(void) override { return true; }
    void WriteStoredData(RingBuffer *, bool, int32_t) override {}
    int32_t UpdateStoredFrameNum(int32_t) override { return 0; }
    QString GetDecoderName(void) override { return "bench"; }
    ZorvCodecID GetVideoCodecID(void) const override { return kCodec_NONE; }

    const frm_offset_map_t &Durations(void) const { return m_frameToDurMap; }
};

MapDecoder &Decoder(void)
{
    static MapDecoder s_decoder;
    return s_decoder;
}

const std::vector<int64_t> &Frames(void)
{
    static std::vector<int64_t> s_frames = [] {
        std::vector<int64_t> v;
        for (int i = 0; i < kEntries; ++i)
            v.push_back(int64_t(i) * kDistance);
        return v;
    }();
    return s_frames;
}

const std::map<int64_t, int64_t> &FrameMap(void)
{
    static std::map<int64_t, int64_t> s_map = [] {
        std::map<int64_t, int64_t> m;
        for (int64_t f : Frames())
            m[f] = f * 40;
        return m;
    }();
    return s_map;
}

const std::vector<std::pair<int64_t, int64_t>> &FramePairs(void)
{
    static std::vector<std::pair<int64_t, int64_t>> s_pairs = [] {
        std::vector<std::pair<int64_t, int64_t>> v;
        for (int64_t f : Frames())
            v.emplace_back(f, f * 40);
        return v;
    }();
    return s_pairs;
}

const std::vector<int64_t> &Queries(void)
{
    static std::vector<int64_t> s_queries = [] {
        std::mt19937 gen(7);
        std::uniform_int_distribution<int64_t> dist(0, int64_t(kEntries - 1) * kDistance);
        std::vector<int64_t> v(kQueries);
        for (auto &q : v)
            q = dist(gen);
        return v;
    }();
    return s_queries;
}

// Four marks: two cut regions well inside the map.
const MarkMap &CutList(void)
{
    static const MarkMap s_cut {
        {120000, MARK_CUT_START}, {180000, MARK_CUT_END},
        {600000, MARK_CUT_START}, {660000, MARK_CUT_END}};
    return s_cut;
}

// The reference interpolations: the entry at or before and the one at or
// after, as the decoder computes them.
int64_t InterpolateVector(const std::vector<std::pair<int64_t, int64_t>> &v,
                          int64_t key)
{
    auto after = std::lower_bound(
        v.begin(), v.end(), key,
        [](const std::pair<int64_t, int64_t> &e, int64_t k) { return e.first < k; });
    if (after == v.end())
        return v.back().second + (key - v.back().first) * 40;
    if (after->first == key)
        return after->second;
    auto before = after - 1;
    return before->second + (key - before->first) * (after->second - before->second) /
                                (after->first - before->first);
}

int64_t InterpolateMap(const std::map<int64_t, int64_t> &m, int64_t key)
{
    auto after = m.lower_bound(key);
    if (after == m.end())
        return m.rbegin()->second + (key - m.rbegin()->first) * 40;
    if (after->first == key)
        return after->second;
    auto before = std::prev(after);
    return before->second + (key - before->first) * (after->second - before->second) /
                                (after->first - before->first);
}

template <typename Interp>
int64_t AbsToRel(int64_t pos, Interp interp)
{
    int64_t subtraction = 0;
    int64_t start = 0;
    bool within = false;
    const MarkMap &cut = CutList();
    for (auto mark = cut.cbegin(); mark != cut.cend(); ++mark)
    {
        if (int64_t(mark.key()) > pos)
            break;
        int64_t m = interp(int64_t(mark.key()));
        if (mark.value() == MARK_CUT_START && !within)
        {
            within = true;
            start = m;
        }
        else if (mark.value() == MARK_CUT_END && within)
        {
            within = false;
            subtraction += m - start;
        }
    }
    int64_t p = interp(pos);
    if (within)
        subtraction += p - start;
    return p - subtraction;
}

void BM_FindPosition_Zorv(benchmark::State &state)
{
    MapDecoder &dec = Decoder();
    const auto &queries = Queries();
    size_t i = 0;
    int lower = 0;
    int upper = 0;
    for (auto _ : state)
    {
        dec.FindPosition(queries[i++ % kQueries], true, lower, upper);
        benchmark::DoNotOptimize(lower);
        benchmark::DoNotOptimize(upper);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPosition_Zorv);

void BM_FindPosition_VectorLowerBound(benchmark::State &state)
{
    const auto &frames = Frames();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
    {
        int64_t q = queries[i++ % kQueries];
        auto it = std::lower_bound(frames.begin(), frames.end(), q);
        auto upper = it - frames.begin();
        auto lower = (it != frames.end() && *it == q) ? upper : upper - 1;
        benchmark::DoNotOptimize(lower);
        benchmark::DoNotOptimize(upper);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPosition_VectorLowerBound);

void BM_FindPosition_MapLowerBound(benchmark::State &state)
{
    const auto &map = FrameMap();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = map.lower_bound(queries[i++ % kQueries]);
        benchmark::DoNotOptimize(it);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindPosition_MapLowerBound);

void BM_TranslatePosition_Zorv(benchmark::State &state)
{
    const frm_offset_map_t &map = Decoder().Durations();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(DecoderBase::TranslatePosition(
            map, uint64_t(queries[i++ % kQueries]), 40.0F));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslatePosition_Zorv);

void BM_TranslatePosition_VectorLowerBound(benchmark::State &state)
{
    const auto &pairs = FramePairs();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(InterpolateVector(pairs, queries[i++ % kQueries]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslatePosition_VectorLowerBound);

void BM_TranslatePosition_MapLowerBound(benchmark::State &state)
{
    const auto &map = FrameMap();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(InterpolateMap(map, queries[i++ % kQueries]));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TranslatePosition_MapLowerBound);

void BM_FrameToMs_Zorv(benchmark::State &state)
{
    MapDecoder &dec = Decoder();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(dec.TranslatePositionFrameToMs(
            uint64_t(queries[i++ % kQueries]), 25.0F, CutList()));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToMs_Zorv);

void BM_FrameToMs_VectorLowerBound(benchmark::State &state)
{
    const auto &pairs = FramePairs();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(AbsToRel(queries[i++ % kQueries], [&](int64_t k) {
            return InterpolateVector(pairs, k);
        }));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToMs_VectorLowerBound);

void BM_FrameToMs_MapLowerBound(benchmark::State &state)
{
    const auto &map = FrameMap();
    const auto &queries = Queries();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(AbsToRel(queries[i++ % kQueries], [&](int64_t k) {
            return InterpolateMap(map, k);
        }));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameToMs_MapLowerBound);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    IdleThread idle;
    return RunBenchmarks(argc, argv, reporter);
}
