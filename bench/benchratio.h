#ifndef BENCHRATIO_H
#define BENCHRATIO_H

// Shared reporting and main() body for the benchmarks that compare our
// implementation ("X_Zorv") against references ("X_<other>").

#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

// The figures of a run: time per item of ours and of the peer, by name. A
// benchmark records its figure each time it runs (repetitions included);
// the medians of what was recorded are printed.
struct Figure
{
    std::vector<double> project;
    std::vector<double> peer;
};

inline std::map<std::string, Figure> &Figures(void)
{
    static std::map<std::string, Figure> s_figures;
    return s_figures;
}

inline void RecordFigure(const std::string &name, double projectNs, double peerNs)
{
    Figure &f = Figures()[name];
    f.project.push_back(projectNs);
    f.peer.push_back(peerNs);
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// One line a figure, tab-separated, for scripts/bench.sh: name, ours and
// the peer in ns an item, and the ratio of the peer's time to ours (above 1
// we are faster).
inline void PrintFigures(void)
{
    for (const auto &entry : Figures())
    {
        double project = Median(entry.second.project);
        double peer = Median(entry.second.peer);
        printf("figure\t%s\t%.2f\t%.2f\t%.2f\n", entry.first.c_str(), project,
               peer, project > 0 ? peer / project : 0.0);
    }
    fflush(stdout);
}

// Prints each "X_Zorv" result as a ratio of its time per item to every
// other result of X. Runs without an items counter fall back to their
// adjusted real time per iteration. With --benchmark_repetitions the
// median of the repetitions is taken: on a shared machine a single run says
// more about the neighbours than about the code.
class PerItemRatioReporter : public benchmark::ConsoleReporter
{
  public:
    explicit PerItemRatioReporter(int nameWidth = 40) : m_nameWidth(nameWidth) {}

    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs)
        {
            bool median = run.run_type == Run::RT_Aggregate &&
                          run.aggregate_name == "median";
            if (!median &&
                (run.run_type != Run::RT_Iteration || run.iterations == 0))
                continue;
            double perOp = run.GetAdjustedRealTime() *
                           benchmark::GetTimeUnitMultiplier(benchmark::kNanosecond) /
                           benchmark::GetTimeUnitMultiplier(run.time_unit);
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end() && items->second.value > 0)
                perOp = 1e9 / items->second.value;
            std::string name = run.run_name.str();
            size_t pos = name.find('_', 3);
            size_t end = name.find('/', pos);
            std::string family = name.substr(0, pos);
            std::string impl = name.substr(pos + 1, end == std::string::npos
                                                        ? std::string::npos
                                                        : end - pos - 1);
            std::string rest = end == std::string::npos ? "" : name.substr(end);
            // A repetition's own figure never replaces its median.
            std::string key = family + rest;
            if (median)
                m_medians[key].insert(impl);
            else if (m_medians[key].count(impl))
                continue;
            m_results[key][impl] = perOp;
        }
    }

    void Finalize(void) override
    {
        ConsoleReporter::Finalize();
        printf("\nns per item, ours against the references:\n");
        for (const auto &entry : m_results)
        {
            auto ours = entry.second.find("Zorv");
            if (ours == entry.second.end())
                continue;
            printf("%-*s Zorv %10.1f ns\n", m_nameWidth, entry.first.c_str(),
                   ours->second);
            for (const auto &ref : entry.second)
            {
                if (ref.first == "Zorv")
                    continue;
                printf("    vs %-*s %10.1f ns  ratio %.2f\n", m_nameWidth - 7,
                       ref.first.c_str(), ref.second,
                       ref.second > 0 ? ours->second / ref.second : 0.0);
                RecordFigure(entry.first + " vs " + ref.first, ours->second,
                             ref.second);
            }
        }
        fflush(stdout);
    }

  private:
    int m_nameWidth;
    std::map<std::string, std::map<std::string, double>> m_results;
    std::map<std::string, std::set<std::string>>         m_medians;
};

// A thread that waits, doing nothing, for as long as it lives. Host programs
// always have several threads, and locks cost more once a second exists.
class IdleThread
{
  public:
    IdleThread(void)
        : m_thread([this]
          {
              std::unique_lock<std::mutex> lock(m_lock);
              m_wake.wait(lock, [this] { return m_stop; });
          })
    {
    }
    ~IdleThread(void)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }
    IdleThread(const IdleThread &) = delete;
    IdleThread &operator=(const IdleThread &) = delete;

  private:
    std::mutex              m_lock;
    std::condition_variable m_wake;
    bool                    m_stop {false};
    std::thread             m_thread;
};

// The body of a benchmark main(): a Qt application, the selected
// benchmarks reported through reporter, with optional work before and after.
inline int RunBenchmarks(int argc, char **argv,
                         benchmark::BenchmarkReporter &reporter,
                         const std::function<void()> &setUp = {},
                         const std::function<void()> &tearDown = {})
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (setUp)
        setUp();
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintFigures();
    if (tearDown)
        tearDown();
    return 0;
}

#endif // BENCHRATIO_H
