// The log server's paths side by side with references:
//  - the item wire form (toJson, create(json)) against QJsonDocument used
//    directly on the same sixteen members;
//  - items from 1 and 8 clients over loopback into the file sink against
//    raw libzmq dealer-to-router throughput for the same messages;
//  - file-sink lines (format plus write) against spdlog's basic file sink.
// Each "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zmq.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "logger/loggingitem.h"
#include "logserver/loggingserver.h"
#include "logserver/logsinks_p.h"
#include "threads/mthread.h"
#include "logging/zorvlogging.h"
#include "benchratio.h"

namespace
{

std::unique_ptr<QTemporaryDir> g_dir;
int g_fileSerial = 0;

// A log file name the server accepts: <app>.<yyyyMMddhhmmss>.<pid>.log.
QString NewLogFileName(void)
{
    return g_dir->path() +
           QString("/benchclient.20260101000000.%1.log").arg(++g_fileSerial);
}

// An item as a client sends it: every member set, a typical message.
LoggingItem *MakeItem(const QString &logFile, int serial)
{
    LoggingItem *item = LoggingItem::create("tv/recorder/recorderbase.cpp",
                                            "ProcessFrame", 1234, LOG_INFO,
                                            kLogMessage);
    item->setPid(4321);
    item->setTid(0);
    item->setThreadName("RecThread");
    item->setAppName("benchclient");
    item->setLogFile(logFile);
    item->setTable(QString());
    item->setMessage(QString("Recorder: wrote frame %1 of stream \"main\" "
                             "at offset 1048576, key frame")
                         .arg(serial, 8, 10, QChar('0')));
    return item;
}

// ---- Wire form --------------------------------------------------------

QJsonObject ItemAsQJson(const LoggingItem *item)
{
    QJsonObject obj;
    obj.insert("pid", item->pid());
    obj.insert("tid", item->tid());
    obj.insert("threadId", static_cast<qint64>(item->threadId()));
    obj.insert("usec", static_cast<qint64>(item->usec()));
    obj.insert("line", item->line());
    obj.insert("type", item->type());
    obj.insert("level", item->level());
    obj.insert("facility", item->facility());
    obj.insert("epoch", item->epoch());
    obj.insert("file", item->file());
    obj.insert("function", item->function());
    obj.insert("threadName", item->threadName());
    obj.insert("appName", item->appName());
    obj.insert("table", item->table());
    obj.insert("logFile", item->logFile());
    obj.insert("message", item->message());
    return obj;
}

// What a decoder with QJsonDocument fills: the same sixteen members.
struct PlainItem
{
    int pid, line, type, level, facility;
    qint64 tid, epoch;
    quint64 threadId;
    uint usec;
    QString file, function, threadName, appName, table, logFile, message;
};

void BM_ItemEncode_Zorv(benchmark::State &state)
{
    LoggingItem *item = MakeItem("/var/log/zorv/benchclient.20260101000000.1.log", 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(item->toJson());
    state.SetItemsProcessed(state.iterations());
    item->DecrRef();
}
BENCHMARK(BM_ItemEncode_Zorv);

void BM_ItemEncode_QJsonDocument(benchmark::State &state)
{
    LoggingItem *item = MakeItem("/var/log/zorv/benchclient.20260101000000.1.log", 1);
    for (auto _ : state)
    {
        QJsonDocument doc(ItemAsQJson(item));
        benchmark::DoNotOptimize(doc.toJson(QJsonDocument::Compact));
    }
    state.SetItemsProcessed(state.iterations());
    item->DecrRef();
}
BENCHMARK(BM_ItemEncode_QJsonDocument);

void BM_ItemDecode_Zorv(benchmark::State &state)
{
    LoggingItem *item = MakeItem("/var/log/zorv/benchclient.20260101000000.1.log", 1);
    QByteArray json = item->toJson();
    item->DecrRef();
    for (auto _ : state)
    {
        LoggingItem *decoded = LoggingItem::create(json);
        benchmark::DoNotOptimize(decoded->messageChars());
        decoded->DecrRef();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemDecode_Zorv);

void BM_ItemDecode_QJsonDocument(benchmark::State &state)
{
    LoggingItem *item = MakeItem("/var/log/zorv/benchclient.20260101000000.1.log", 1);
    QByteArray json = QJsonDocument(ItemAsQJson(item)).toJson(QJsonDocument::Compact);
    item->DecrRef();
    for (auto _ : state)
    {
        QJsonObject obj = QJsonDocument::fromJson(json).object();
        PlainItem out;
        out.pid = obj.value("pid").toInt(-1);
        out.tid = obj.value("tid").toVariant().toLongLong();
        out.threadId = obj.value("threadId").toVariant().toULongLong();
        out.usec = static_cast<uint>(obj.value("usec").toInt());
        out.line = obj.value("line").toInt();
        out.type = obj.value("type").toInt();
        out.level = obj.value("level").toInt(6);
        out.facility = obj.value("facility").toInt();
        out.epoch = obj.value("epoch").toVariant().toLongLong();
        out.file = obj.value("file").toString();
        out.function = obj.value("function").toString();
        out.threadName = obj.value("threadName").toString();
        out.appName = obj.value("appName").toString();
        out.table = obj.value("table").toString();
        out.logFile = obj.value("logFile").toString();
        out.message = obj.value("message").toString();
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ItemDecode_QJsonDocument);

// ---- End to end over loopback ----------------------------------------

constexpr int kItemsPerClient = 4000;
constexpr int kWaitMs = 30000;

int FreePort(void)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

void *g_zmq = nullptr;
int g_serverPort = 0;
bool g_serverUp = false;

void *NewDealer(int port, const QByteArray &id)
{
    void *socket = zmq_socket(g_zmq, ZMQ_DEALER);
    int linger = 0;
    zmq_setsockopt(socket, ZMQ_LINGER, &linger, sizeof(linger));
    int hwm = 0;   // no limit: the blocking sends below pace themselves
    zmq_setsockopt(socket, ZMQ_SNDHWM, &hwm, sizeof(hwm));
    if (!id.isEmpty())
        zmq_setsockopt(socket, ZMQ_ROUTING_ID, id.constData(), id.size());
    zmq_connect(socket, QString("tcp://127.0.0.1:%1").arg(port)
                            .toLatin1().constData());
    return socket;
}

// Each client sends its share from a thread of its own.
void SendFromClients(const std::vector<void *> &dealers,
                     const std::vector<QByteArray> &frames, int perClient)
{
    std::vector<std::thread> senders;
    for (void *dealer : dealers)
    {
        senders.emplace_back([dealer, &frames, perClient] {
            for (int i = 0; i < perClient; ++i)
            {
                const QByteArray &frame = frames[i % frames.size()];
                zmq_send(dealer, frame.constData(), frame.size(), 0);
            }
        });
    }
    for (std::thread &sender : senders)
        sender.join();
}

// Counts the lines of a growing file, reading only what is new.
class LineCounter
{
  public:
    explicit LineCounter(const QString &path) : m_file(path) {}

    // Waits until the file holds at least target lines; false on time-out.
    bool WaitFor(qint64 target)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_lines < target)
        {
            if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly))
            {
                if (clock.elapsed() > kWaitMs)
                    return false;
                MThread::usleep(1000);
                continue;
            }
            QByteArray chunk = m_file.read(1 << 20);
            if (chunk.isEmpty())
            {
                if (clock.elapsed() > kWaitMs)
                    return false;
                MThread::usleep(200);
                continue;
            }
            m_lines += chunk.count('\n');
        }
        return true;
    }

  private:
    QFile  m_file;
    qint64 m_lines {0};
};

std::vector<QByteArray> ItemFrames(const QString &logFile)
{
    std::vector<QByteArray> frames;
    for (int i = 0; i < 64; ++i)
    {
        LoggingItem *item = MakeItem(logFile, i);
        frames.push_back(item->toJson());
        item->DecrRef();
    }
    return frames;
}

void BM_EndToEnd_Zorv(benchmark::State &state)
{
    if (!g_serverUp)
    {
        state.SkipWithError("log server did not start");
        return;
    }
    int clients = static_cast<int>(state.range(0));
    QString logFile = NewLogFileName();
    std::vector<QByteArray> frames = ItemFrames(logFile);

    // Each client registers with its first item, naming the shared file.
    std::vector<void *> dealers;
    static int s_clientSerial = 0;
    for (int c = 0; c < clients; ++c)
    {
        QByteArray id = QByteArray("bench") + QByteArray::number(++s_clientSerial);
        dealers.push_back(NewDealer(g_serverPort, id));
    }
    SendFromClients(dealers, frames, 1);
    LineCounter counter(logFile);
    qint64 expected = clients;
    if (!counter.WaitFor(expected))
        state.SkipWithError("registration items never reached the file");

    for (auto _ : state)
    {
        if (expected < 0)
            break;
        SendFromClients(dealers, frames, kItemsPerClient);
        expected += static_cast<qint64>(clients) * kItemsPerClient;
        if (!counter.WaitFor(expected))
        {
            state.SkipWithError("items never reached the file");
            expected = -1;
        }
    }
    state.SetItemsProcessed(state.iterations() * clients * kItemsPerClient);
    state.SetBytesProcessed(state.iterations() * clients * kItemsPerClient *
                            frames[0].size());

    for (void *dealer : dealers)
        zmq_close(dealer);
    QFile::remove(logFile);
}
BENCHMARK(BM_EndToEnd_Zorv)->Arg(1)->Arg(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_EndToEnd_RawZmq(benchmark::State &state)
{
    int clients = static_cast<int>(state.range(0));
    std::vector<QByteArray> frames =
        ItemFrames("/var/log/zorv/benchclient.20260101000000.1.log");

    int port = FreePort();
    void *router = zmq_socket(g_zmq, ZMQ_ROUTER);
    int linger = 0;
    zmq_setsockopt(router, ZMQ_LINGER, &linger, sizeof(linger));
    int hwm = 0;
    zmq_setsockopt(router, ZMQ_RCVHWM, &hwm, sizeof(hwm));
    int timeout = 100;
    zmq_setsockopt(router, ZMQ_RCVTIMEO, &timeout, sizeof(timeout));
    if (zmq_bind(router, QString("tcp://127.0.0.1:%1").arg(port)
                             .toLatin1().constData()) != 0)
    {
        zmq_close(router);
        state.SkipWithError("cannot bind the reference router");
        return;
    }

    // The router side receives whole messages and counts the payloads.
    std::atomic<qint64> received {0};
    std::atomic<bool> stop {false};
    std::thread receiver([&] {
        while (!stop)
        {
            zmq_msg_t part;
            zmq_msg_init(&part);
            if (zmq_msg_recv(&part, router, 0) < 0)
            {
                zmq_msg_close(&part);
                continue;
            }
            bool more = zmq_msg_more(&part);
            zmq_msg_close(&part);
            if (!more)
                received.fetch_add(1, std::memory_order_release);
        }
    });

    std::vector<void *> dealers;
    for (int c = 0; c < clients; ++c)
        dealers.push_back(NewDealer(port, QByteArray()));

    qint64 expected = 0;
    bool failed = false;
    for (auto _ : state)
    {
        SendFromClients(dealers, frames, kItemsPerClient);
        expected += static_cast<qint64>(clients) * kItemsPerClient;
        QElapsedTimer clock;
        clock.start();
        while (received.load(std::memory_order_acquire) < expected)
        {
            if (clock.elapsed() > kWaitMs)
            {
                failed = true;
                break;
            }
            MThread::usleep(200);
        }
        if (failed)
        {
            state.SkipWithError("reference messages never arrived");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * clients * kItemsPerClient);
    state.SetBytesProcessed(state.iterations() * clients * kItemsPerClient *
                            frames[0].size());

    for (void *dealer : dealers)
        zmq_close(dealer);
    stop = true;
    receiver.join();
    zmq_close(router);
}
BENCHMARK(BM_EndToEnd_RawZmq)->Arg(1)->Arg(8)->UseRealTime()
    ->Unit(benchmark::kMillisecond)->MinTime(1.0);

// ---- File-sink lines --------------------------------------------------

// Lines per iteration before the file is emptied again, so that a long run
// does not fill the disk.
constexpr int kLinesPerTruncate = 200000;

void BM_FileSinkLine_Zorv(benchmark::State &state)
{
    QString path = NewLogFileName();
    auto *sink = new FileLogger(path.toLocal8Bit().constData());
    LoggingItem *item = MakeItem(path, 1);
    qlonglong epoch = 0;
    uint usec = 0;
    logTimeStamp(&epoch, &usec);
    item->setEpoch(epoch);
    item->setUsec(usec);

    int written = 0;
    for (auto _ : state)
    {
        if (!sink->logmsg(item))
        {
            state.SkipWithError("the file sink refused a line");
            break;
        }
        if (++written == kLinesPerTruncate)
        {
            state.PauseTiming();
            if (::truncate(path.toLocal8Bit().constData(), 0) != 0)
                state.SkipWithError("cannot empty the sink's file");
            written = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
    item->DecrRef();
    delete sink;
    QFile::remove(path);
}
BENCHMARK(BM_FileSinkLine_Zorv);

void BM_FileSinkLine_Spdlog(benchmark::State &state)
{
    QString path = NewLogFileName();
    std::string file = path.toStdString();
    auto sink = std::make_shared<spdlog::sinks::basic_file_sink_st>(file, true);
    spdlog::logger logger("benchfile", sink);
    // The same fields as the server's short line form.
    logger.set_pattern("%Y-%m-%d %H:%M:%S.%f %L [%P] %t %s:%# (%!) - %v");
    logger.set_level(spdlog::level::info);

    LoggingItem *item = MakeItem(path, 1);
    std::string message = item->messageChars();
    item->DecrRef();
    spdlog::source_loc where{"tv/recorder/recorderbase.cpp", 1234,
                             "ProcessFrame"};

    int written = 0;
    for (auto _ : state)
    {
        logger.log(where, spdlog::level::info, "{}", message);
        if (++written == kLinesPerTruncate)
        {
            state.PauseTiming();
            // Appending writes follow the file's new end.
            if (::truncate(file.c_str(), 0) != 0)
                state.SkipWithError("cannot empty the sink's file");
            written = 0;
            state.ResumeTiming();
        }
    }
    logger.flush();
    state.SetItemsProcessed(state.iterations());
    QFile::remove(path);
}
BENCHMARK(BM_FileSinkLine_Spdlog);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter(36);
    return RunBenchmarks(
        argc, argv, reporter,
        [] {
            // The server's own status lines would only queue up unread.
            verboseMask = 0;
            g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() +
                                                    "/bench_logserver-XXXXXX");
            g_zmq = zmq_ctx_new();
            g_serverPort = FreePort();
            logLinkSetPort(g_serverPort);
            logServerSetIdleMs(24 * 3600 * 1000);
            g_serverUp = logServerStart();
            if (!g_serverUp)
                fprintf(stderr, "bench_logserver: the log server did not "
                                "start on port %d\n", g_serverPort);
        },
        [] {
            logServerStop();
            zmq_ctx_term(g_zmq);
            g_dir.reset();
        });
}
