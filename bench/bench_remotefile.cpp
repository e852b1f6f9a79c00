// RemoteFile::Read over loopback from the fake file server, in blocks of
// 4 KiB, 64 KiB and 1 MiB, against a raw TCP copy of the same bytes and
// against QFile reads of the file itself. Items are blocks, so the time
// per item is the per-block latency; each "X_Zorv" result is printed at
// the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "benchratio.h"
#include "fakefileserver.h"
#include "network/remotefile.h"

namespace {

const int kFileSize = 64 * 1024 * 1024;

std::unique_ptr<QTemporaryDir>  g_dir;
std::unique_ptr<FakeFileServer> g_server;
QString                         g_path;

void SetUpFiles(void)
{
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zorvbench-XXXXXX");
    g_path = g_dir->filePath("media.bin");
    QFile f(g_path);
    if (!f.open(QIODevice::WriteOnly))
        return;
    QByteArray chunk(1024 * 1024, '\0');
    for (int i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>(i * 131);
    for (int n = 0; n < kFileSize / chunk.size(); ++n)
        f.write(chunk);
    f.close();
    g_server = std::make_unique<FakeFileServer>(g_dir->path());
}

void TearDownFiles(void)
{
    g_server.reset();
    g_dir.reset();
}

void BM_Read_Zorv(benchmark::State &state)
{
    const int block = static_cast<int>(state.range(0));
    const QString url = QString("zorv://Videos@127.0.0.1:%1/media.bin")
        .arg(g_server->Port());
    RemoteFile rf(url, false, false, 0);
    if (!rf.isOpen())
    {
        state.SkipWithError("remote file did not open");
        return;
    }
    QByteArray buf(block, '\0');
    long long pos = 0;
    for (auto _ : state)
    {
        if (pos + block > kFileSize)
        {
            state.PauseTiming();
            rf.Seek(0, SEEK_SET, -1);
            pos = 0;
            state.ResumeTiming();
        }
        const int got = rf.Read(buf.data(), block);
        if (got != block)
        {
            state.SkipWithError("short read");
            break;
        }
        pos += got;
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(BM_Read_Zorv)->Arg(4096)->Arg(65536)->Arg(1 << 20)->UseRealTime();

// The same bytes pushed by a thread over one loopback connection, read
// block by block with recv.
void BM_Read_RawTCP(benchmark::State &state)
{
    const int block = static_cast<int>(state.range(0));
    QFile f(g_path);
    if (!f.open(QIODevice::ReadOnly))
    {
        state.SkipWithError("no file");
        return;
    }
    const QByteArray content = f.readAll();

    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    ::listen(lfd, 1);
    ::getsockname(lfd, reinterpret_cast<sockaddr *>(&addr), &len);

    std::atomic<bool> stop {false};
    std::thread writer([&] {
        int fd = ::accept(lfd, nullptr, nullptr);
        qint64 off = 0;
        while (!stop && fd >= 0)
        {
            const qint64 n = std::min<qint64>(1 << 20, content.size() - off);
            ssize_t w = ::send(fd, content.constData() + off, size_t(n), MSG_NOSIGNAL);
            if (w <= 0)
                break;
            off = (off + w) % content.size();
        }
        if (fd >= 0)
            ::close(fd);
    });

    int cfd = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(cfd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    ::connect(cfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));

    QByteArray buf(block, '\0');
    for (auto _ : state)
    {
        int done = 0;
        while (done < block)
        {
            ssize_t n = ::recv(cfd, buf.data() + done, size_t(block - done), 0);
            if (n <= 0)
                break;
            done += int(n);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    stop = true;
    ::close(cfd);
    writer.join();
    ::close(lfd);
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(BM_Read_RawTCP)->Arg(4096)->Arg(65536)->Arg(1 << 20)->UseRealTime();

void BM_Read_QFile(benchmark::State &state)
{
    const int block = static_cast<int>(state.range(0));
    QFile f(g_path);
    if (!f.open(QIODevice::ReadOnly))
    {
        state.SkipWithError("no file");
        return;
    }
    QByteArray buf(block, '\0');
    for (auto _ : state)
    {
        if (f.read(buf.data(), block) != block)
        {
            f.seek(0);
            f.read(buf.data(), block);
        }
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(BM_Read_QFile)->Arg(4096)->Arg(65536)->Arg(1 << 20)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUpFiles, TearDownFiles);
}
