// Media type scan of a mounted medium: ZorvMediaDevice::ScanMediaType over
// a tree of 100,000 files against the same walk with the standard
// library's recursive directory iterator.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <QDir>
#include <QTemporaryDir>

#include "devices/zorvmedia.h"
#include "benchratio.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDirs = 200;
constexpr int kFilesPerDir = 500;           // 100,000 files in all
const char *const kExtensions[] = {"mp3", "JPG", "ogg", "flac", "png",
                                   "avi", "mkv", "txt", "nfo", "m4a"};

QTemporaryDir *s_tree = nullptr;

class BenchDevice : public ZorvMediaDevice
{
  public:
    BenchDevice() : ZorvMediaDevice(nullptr, "/dev/null", false, false) {}
    ZorvMediaStatus checkMedia(void) override { return m_status; }
};

// 200 directories, two levels deep, of 500 empty files each, plus a few
// hidden entries and links that both walks skip.
void MakeTree(void)
{
    s_tree = new QTemporaryDir(QDir::tempPath() + "/zorvbench-media-XXXXXX");
    const fs::path root = s_tree->path().toStdString();
    for (int d = 0; d < kDirs; ++d)
    {
        fs::path dir = root / ("group" + std::to_string(d / 20)) /
                       ("album" + std::to_string(d));
        fs::create_directories(dir);
        for (int f = 0; f < kFilesPerDir; ++f)
        {
            std::ofstream(dir / ("track" + std::to_string(f) + "." +
                                 kExtensions[(d + f) % 10]));
        }
        std::ofstream(dir / ".hidden.mp3");
    }
    fs::create_directory_symlink(root / "group0", root / "linked");
}

void ScanMediaType_Zorv(benchmark::State &state)
{
    BenchDevice dev;
    const QString root = s_tree->path();
    for (auto _ : state)
    {
        ExtensionCounts counts;
        dev.ScanMediaType(root, counts);
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * kDirs * kFilesPerDir);
}

void ScanMediaType_StdFs(benchmark::State &state)
{
    const fs::path root = s_tree->path().toStdString();
    for (auto _ : state)
    {
        std::map<std::string, unsigned> counts;
        for (auto it = fs::recursive_directory_iterator(root);
             it != fs::recursive_directory_iterator(); ++it)
        {
            const std::string name = it->path().filename().string();
            if (name[0] == '.')
            {
                if (it->is_directory())
                    it.disable_recursion_pending();
                continue;
            }
            if (it->is_symlink() || !it->is_regular_file())
                continue;
            size_t dot = name.rfind('.');
            if (dot == std::string::npos || dot + 1 == name.size())
                continue;
            std::string ext = name.substr(dot + 1);
            std::transform(ext.begin(), ext.end(), ext.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            ++counts[ext];
        }
        benchmark::DoNotOptimize(counts);
    }
    state.SetItemsProcessed(state.iterations() * kDirs * kFilesPerDir);
}

BENCHMARK(ScanMediaType_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(ScanMediaType_StdFs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, MakeTree,
                         [] { delete s_tree; });
}
