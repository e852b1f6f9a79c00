// Storage-group listings over a tree of 100,000 files: GetDirFileList
// (recursive names) and GetFileInfoList (encoded entries with sizes, one
// directory at a time) against std::filesystem::recursive_directory_iterator
// doing the same work. Each "X_Zorv" result is printed at the end as a
// ratio to the reference of X.
//
// The tree lies in a built-in group under a temporary configuration
// directory, so no database is needed.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "benchratio.h"
#include "storage/storagegroup.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "system/zorvdirs.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDirs = 100;
constexpr int kFilesPerDir = 1000;
constexpr int kFiles = kDirs * kFilesPerDir;

QTemporaryDir *gTemp = nullptr;
QString gRoot;              // the group directory holding the tree
QStringList gSubdirs;       // full paths of the tree's directories
StorageGroup *gGroup = nullptr;

void MakeTree(void)
{
    gTemp = new QTemporaryDir(QDir::tempPath() + "/zorvbench-sg-XXXXXX");
    qputenv("ZORVCONFDIR", (gTemp->path() + "/conf").toUtf8());
    qputenv("ZORVTV_NOSGFALLBACK", "1");
    InitializeZorvDirs();

    // No database: the group is a built-in one.
    DatabaseParams none;
    none.hostName.clear();
    GetZorvDB()->SetDatabaseParams(none);
    GetZorvDB()->SetSuppressDBMessages(true);

    gGroup = new StorageGroup("3rdParty", "benchhost", false);
    gRoot = gGroup->GetFirstDir();
    std::string payload(64, 'x');
    for (int d = 0; d < kDirs; ++d)
    {
        QString dir = QString("%1/dir%2").arg(gRoot).arg(d, 3, 10, QChar('0'));
        QDir().mkpath(dir);
        gSubdirs << dir;
        std::string base = dir.toStdString() + "/file";
        for (int f = 0; f < kFilesPerDir; ++f)
        {
            std::ofstream out(base + std::to_string(f) + ".mpg");
            out << payload;
        }
    }
    fprintf(stderr, "tree of %d files in %s\n", kFiles, qPrintable(gRoot));
}

void RemoveTree(void)
{
    delete gGroup;
    delete gTemp;
}

void BM_DirFileList_Zorv(benchmark::State &state)
{
    for (auto _ : state)
    {
        QStringList files = gGroup->GetDirFileList(gRoot, "", true);
        if (files.size() != kFiles)
            state.SkipWithError("wrong file count");
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_DirFileList_StdFs(benchmark::State &state)
{
    const fs::path root(gRoot.toStdString());
    for (auto _ : state)
    {
        QStringList files;
        for (const auto &entry : fs::recursive_directory_iterator(root))
        {
            if (entry.is_regular_file())
            {
                files << QString::fromStdString(
                    entry.path().lexically_relative(root).string());
            }
        }
        if (files.size() != kFiles)
            state.SkipWithError("wrong file count");
        benchmark::DoNotOptimize(files);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_FileInfoList_Zorv(benchmark::State &state)
{
    for (auto _ : state)
    {
        int count = 0;
        for (const QString &dir : qAsConst(gSubdirs))
            count += gGroup->GetFileInfoList(dir + "/").size();
        if (count != kFiles)
            state.SkipWithError("wrong entry count");
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

void BM_FileInfoList_StdFs(benchmark::State &state)
{
    const fs::path root(gRoot.toStdString());
    for (auto _ : state)
    {
        QStringList entries;
        int count = 0;
        for (const auto &entry : fs::recursive_directory_iterator(root))
        {
            QString name = QString::fromStdString(entry.path().filename());
            if (entry.is_directory())
            {
                entries << QString("dir::%1::0").arg(name);
                continue;
            }
            QString rel = QString::fromStdString(
                entry.path().parent_path().lexically_relative(root).string());
            entries << QString("file::%1::%2::%3/%4")
                           .arg(name).arg(qint64(entry.file_size()))
                           .arg(rel, name);
            ++count;
        }
        if (count != kFiles)
            state.SkipWithError("wrong entry count");
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}

BENCHMARK(BM_DirFileList_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirFileList_StdFs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileInfoList_Zorv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileInfoList_StdFs)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, MakeTree, RemoveTree);
}
