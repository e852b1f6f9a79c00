// The string-list wire format, a protocol round trip and the file hash,
// against QDataStream on a QStringList, libzmq REQ/REP over TCP and a plain
// read(2) of the same bytes. Each "X_Zorv" result is printed at the end as
// a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <zmq.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QHostAddress>

#include "system/zorvmiscutil.h"
#include "network/zorvsocket.h"
#include "benchratio.h"

namespace {

QStringList MakeList(int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QString("item %1 of the list").arg(i);
    return list;
}

void BM_Encode_Zorv(benchmark::State &state)
{
    QStringList list = MakeList(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZorvSocket::FrameStringList(list));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Encode_Zorv)->Arg(2)->Arg(47)->Arg(1000);

void BM_Encode_QDataStream(benchmark::State &state)
{
    QStringList list = MakeList(int(state.range(0)));
    for (auto _ : state)
    {
        QByteArray out;
        QDataStream ds(&out, QIODevice::WriteOnly);
        ds << list;
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Encode_QDataStream)->Arg(2)->Arg(47)->Arg(1000);

void BM_Decode_Zorv(benchmark::State &state)
{
    QByteArray body = ZorvSocket::FrameStringList(MakeList(int(state.range(0)))).mid(8);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZorvSocket::SplitStringListBody(body));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decode_Zorv)->Arg(2)->Arg(47)->Arg(1000);

void BM_Decode_QDataStream(benchmark::State &state)
{
    QByteArray data;
    {
        QDataStream ds(&data, QIODevice::WriteOnly);
        ds << MakeList(int(state.range(0)));
    }
    for (auto _ : state)
    {
        QStringList list;
        QDataStream ds(data);
        ds >> list;
        benchmark::DoNotOptimize(list);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decode_QDataStream)->Arg(2)->Arg(47)->Arg(1000);

// Echoes every framed message back until the peer goes.
void EchoPeer(int lfd, std::atomic<bool> *ready)
{
    *ready = true;
    int fd = ::accept(lfd, nullptr, nullptr);
    if (fd < 0)
        return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    std::vector<char> buf(1 << 16);
    while (true)
    {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0)
            break;
        if (::send(fd, buf.data(), size_t(n), MSG_NOSIGNAL) != n)
            break;
    }
    ::close(fd);
}

void BM_RoundTrip_Zorv(benchmark::State &state)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    ::listen(lfd, 1);
    ::getsockname(lfd, reinterpret_cast<sockaddr *>(&addr), &len);
    std::atomic<bool> ready {false};
    std::thread peer(EchoPeer, lfd, &ready);

    auto *sock = new ZorvSocket();
    if (!sock->ConnectToHost(QHostAddress(QHostAddress::LocalHost),
                             ntohs(addr.sin_port)))
    {
        state.SkipWithError("connect failed");
    }
    const QStringList request = MakeList(2);
    for (auto _ : state)
    {
        QStringList list = request;
        if (!sock->SendReceiveStringList(list))
        {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    sock->DecrRef();
    peer.join();
    ::close(lfd);
}
BENCHMARK(BM_RoundTrip_Zorv)->UseRealTime();

void BM_RoundTrip_ZmqReqRep(benchmark::State &state)
{
    void *ctx = zmq_ctx_new();
    void *rep = zmq_socket(ctx, ZMQ_REP);
    zmq_bind(rep, "tcp://127.0.0.1:*");
    char endpoint[256];
    size_t elen = sizeof(endpoint);
    zmq_getsockopt(rep, ZMQ_LAST_ENDPOINT, endpoint, &elen);
    std::thread peer([rep] {
        char buf[4096];
        while (true)
        {
            int n = zmq_recv(rep, buf, sizeof(buf), 0);
            if (n < 0 || zmq_send(rep, buf, size_t(n), 0) < 0)
                break;
        }
    });

    void *req = zmq_socket(ctx, ZMQ_REQ);
    zmq_connect(req, endpoint);
    QByteArray request = ZorvSocket::FrameStringList(MakeList(2));
    char reply[4096];
    for (auto _ : state)
    {
        zmq_send(req, request.constData(), size_t(request.size()), 0);
        benchmark::DoNotOptimize(zmq_recv(req, reply, sizeof(reply), 0));
    }
    state.SetItemsProcessed(state.iterations());
    zmq_close(req);
    zmq_ctx_shutdown(ctx);
    peer.join();
    zmq_close(rep);
    zmq_ctx_term(ctx);
}
BENCHMARK(BM_RoundTrip_ZmqReqRep)->UseRealTime();

QString HashFile(void)
{
    QString path = QDir::tempPath() + "/zorvbench-hash.bin";
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        QByteArray data(128 * 1024, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 31);
        f.write(data);
    }
    return path;
}

void BM_FileHash_Zorv(benchmark::State &state)
{
    QString path = HashFile();
    for (auto _ : state)
        benchmark::DoNotOptimize(FileHash(path));
    state.SetItemsProcessed(state.iterations());
    QFile::remove(path);
}
BENCHMARK(BM_FileHash_Zorv);

void BM_FileHash_Read(benchmark::State &state)
{
    QString path = HashFile();
    QByteArray name = QFile::encodeName(path);
    std::vector<char> buf(128 * 1024);
    for (auto _ : state)
    {
        int fd = ::open(name.constData(), O_RDONLY);
        benchmark::DoNotOptimize(::read(fd, buf.data(), buf.size()));
        ::close(fd);
    }
    state.SetItemsProcessed(state.iterations());
    QFile::remove(path);
}
BENCHMARK(BM_FileHash_Read);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter);
}
