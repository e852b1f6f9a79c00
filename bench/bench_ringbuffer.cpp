// FileRingBuffer::Read with read-ahead over a 1 GiB file made here (warm
// cache), in 4 KiB, 32 KiB and 1316-byte reads, against the media-format
// library's file protocol through avio_read and against plain read();
// Read with the rate monitor on against off; a seek served from the
// buffer against lseek plus read. Each "X_Zorv" result is printed at the
// end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

#include "benchratio.h"
#include "fileringbuffer.h"

namespace {

const qint64 kFileSize = 1024LL * 1024 * 1024;

std::unique_ptr<QTemporaryDir> g_dir;
QString                        g_path;

void SetUpFile(void)
{
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zorvbench-XXXXXX");
    g_path = g_dir->filePath("media.ts");
    QFile f(g_path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray chunk(4 * 1024 * 1024, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 131 + (i >> 12));
    for (qint64 n = 0; n < kFileSize / chunk.size(); ++n)
        f.write(chunk);
    f.close();

    // Warm the page cache so that every contender reads from memory.
    QByteArray buf(1 << 20, '\0');
    QFile r(g_path);
    if (r.open(QIODevice::ReadOnly))
        while (r.read(buf.data(), buf.size()) > 0) {}
}

void TearDownFile(void)
{
    g_dir.reset();
}

std::unique_ptr<FileRingBuffer> OpenRingBuffer(bool monitor)
{
    auto rb = std::make_unique<FileRingBuffer>(g_path, false, true, 2000);
    rb->EnableBitrateMonitor(monitor);
    rb->Start();
    return rb;
}

void ReadRingBuffer(benchmark::State &state, bool monitor)
{
    const int block = static_cast<int>(state.range(0));
    auto rb = OpenRingBuffer(monitor);
    if (!rb->IsOpen())
    {
        state.SkipWithError("no file");
        return;
    }
    QByteArray buf(block, '\0');
    for (auto _ : state)
    {
        if (rb->Read(buf.data(), block) <= 0)
        {
            rb->Seek(0, SEEK_SET);
            rb->Read(buf.data(), block);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * block);
}

void BM_Read_Zorv(benchmark::State &state)
{
    ReadRingBuffer(state, false);
}
BENCHMARK(BM_Read_Zorv)->Arg(4096)->Arg(32768)->Arg(1316)->UseRealTime();

void BM_Read_AVIO(benchmark::State &state)
{
    const int block = static_cast<int>(state.range(0));
    AVIOContext *ctx = nullptr;
    const QByteArray url = ("file:" + g_path).toUtf8();
    if (avio_open2(&ctx, url.constData(), AVIO_FLAG_READ, nullptr, nullptr) < 0)
    {
        state.SkipWithError("avio_open2 failed");
        return;
    }
    QByteArray buf(block, '\0');
    for (auto _ : state)
    {
        if (avio_read(ctx, reinterpret_cast<unsigned char *>(buf.data()),
                      block) <= 0)
        {
            avio_seek(ctx, 0, SEEK_SET);
            avio_read(ctx, reinterpret_cast<unsigned char *>(buf.data()), block);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    avio_closep(&ctx);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(BM_Read_AVIO)->Arg(4096)->Arg(32768)->Arg(1316)->UseRealTime();

void BM_Read_Posix(benchmark::State &state)
{
    const int block = static_cast<int>(state.range(0));
    const int fd = ::open(QFile::encodeName(g_path).constData(), O_RDONLY);
    QByteArray buf(block, '\0');
    for (auto _ : state)
    {
        if (::read(fd, buf.data(), block) <= 0)
        {
            ::lseek(fd, 0, SEEK_SET);
            (void)::read(fd, buf.data(), block);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(BM_Read_Posix)->Arg(4096)->Arg(32768)->Arg(1316)->UseRealTime();

// The rate monitor's cost: on ("Zorv") against off.
void BM_Monitor_Zorv(benchmark::State &state)
{
    ReadRingBuffer(state, true);
}
BENCHMARK(BM_Monitor_Zorv)->Arg(32768)->UseRealTime();

void BM_Monitor_Off(benchmark::State &state)
{
    ReadRingBuffer(state, false);
}
BENCHMARK(BM_Monitor_Off)->Arg(32768)->UseRealTime();

// A short step back and a read, served from the buffer, against lseek
// plus read.
void BM_Seek_Zorv(benchmark::State &state)
{
    auto rb = OpenRingBuffer(false);
    QByteArray buf(65536, '\0');
    rb->Read(buf.data(), buf.size());
    for (auto _ : state)
    {
        rb->Seek(-8192, SEEK_CUR);
        rb->Read(buf.data(), 8192);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Seek_Zorv)->UseRealTime();

void BM_Seek_Lseek(benchmark::State &state)
{
    const int fd = ::open(QFile::encodeName(g_path).constData(), O_RDONLY);
    std::vector<char> buf(65536);
    (void)::read(fd, buf.data(), buf.size());
    for (auto _ : state)
    {
        ::lseek(fd, -8192, SEEK_CUR);
        (void)::read(fd, buf.data(), 8192);
        benchmark::DoNotOptimize(buf.data());
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Seek_Lseek)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUpFile, TearDownFile);
}
