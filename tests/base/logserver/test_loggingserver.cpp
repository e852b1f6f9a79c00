// The log server, its sinks and the logger's link to it. The server runs
// in the stand-in log-server program and the linking programs in a child
// of their own; the tests play raw ZeroMQ clients and servers.

#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>
#include <zmq.h>

#include <functional>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "dbfixture.h"
#include "logger/loggingitem.h"
#include "logserver/loggingserver.h"
#include "tempdir.h"

namespace {

// A TCP port on 127.0.0.1 that was free a moment ago.
int FreePort(void)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    socklen_t len = sizeof(addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    int port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

class ZmqContext
{
  public:
    ZmqContext() : m_ctx(zmq_ctx_new()) {}
    ~ZmqContext() { zmq_ctx_term(m_ctx); }
    void *get(void) const { return m_ctx; }

  private:
    void *m_ctx;
};

QList<QByteArray> RecvMessage(void *socket)
{
    QList<QByteArray> msg;
    int more = 1;
    while (more)
    {
        zmq_msg_t part;
        zmq_msg_init(&part);
        if (zmq_msg_recv(&part, socket, ZMQ_DONTWAIT) < 0)
        {
            zmq_msg_close(&part);
            break;
        }
        msg << QByteArray(static_cast<const char *>(zmq_msg_data(&part)),
                          static_cast<int>(zmq_msg_size(&part)));
        more = zmq_msg_more(&part);
        zmq_msg_close(&part);
    }
    return msg;
}

// A log client as the server sees it: a dealer with a known identity.
class RawClient
{
  public:
    RawClient(const ZmqContext &ctx, const QByteArray &id, int port)
      : m_id(id)
    {
        m_socket = zmq_socket(ctx.get(), ZMQ_DEALER);
        int linger = 0;
        zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof(linger));
        int hwm = 100000;
        zmq_setsockopt(m_socket, ZMQ_SNDHWM, &hwm, sizeof(hwm));
        zmq_setsockopt(m_socket, ZMQ_ROUTING_ID, id.constData(), id.size());
        zmq_connect(m_socket, QString("tcp://127.0.0.1:%1").arg(port)
                                  .toLatin1().constData());
    }
    ~RawClient() { Close(); }

    void Close(void)
    {
        if (m_socket)
            zmq_close(m_socket);
        m_socket = nullptr;
    }

    QString Hex(void) const { return QString::fromLatin1(m_id.toHex()); }
    void Send(const QByteArray &frame)
    {
        zmq_send(m_socket, frame.constData(), frame.size(), ZMQ_DONTWAIT);
    }
    // Answers every ping, as a live logger does; returns how many came.
    int Pump(void)
    {
        int pings = 0;
        if (!m_socket || !m_alive)
            return 0;
        while (!RecvMessage(m_socket).isEmpty())
        {
            ++pings;
            Send(QByteArray());
        }
        m_pings += pings;
        return pings;
    }
    void SetAlive(bool alive) { m_alive = alive; }
    int Pings(void) const { return m_pings; }

  private:
    QByteArray m_id;
    void      *m_socket {nullptr};
    bool       m_alive {true};
    int        m_pings {0};
};

QByteArray ItemJson(const QString &message, const QString &logFile,
                    const QString &table = QString(), int level = LOG_INFO,
                    const QString &function = "func", qlonglong tid = 0)
{
    LoggingItem *item = LoggingItem::create("file.cpp", "x", 12,
                                            static_cast<LogLevel_t>(level),
                                            kLogMessage);
    item->setFunction(function);
    item->setPid(4321);
    item->setTid(tid);
    item->setThreadName("Worker");
    item->setAppName("client");
    item->setLogFile(logFile);
    item->setTable(table);
    item->setMessage(message);
    QByteArray json = item->toJson();
    item->DecrRef();
    return json;
}

// The stand-in log-server program with its console output.
class ServerProcess
{
  public:
    ServerProcess(int port, int secondMs, int idleMs,
                  const QMap<QString, QString> &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORV_TEST_LOG_PORT", QString::number(port));
        env.insert("ZORV_TEST_LOG_SECOND_MS", QString::number(secondMs));
        env.insert("ZORV_TEST_LOG_IDLE_MS", QString::number(idleMs));
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        m_proc.setProcessEnvironment(env);
        m_proc.start(TEST_LOGSERVER_PATH, QStringList());
        m_proc.waitForStarted(10000);
    }
    ~ServerProcess()
    {
        if (m_proc.state() != QProcess::NotRunning)
        {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

    // Reads output, pumping the clients, until cond holds or time is up.
    bool WaitFor(const std::function<bool()> &cond, QList<RawClient *> clients,
                 int timeoutMs = 15000)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;)
        {
            Read();
            for (RawClient *client : clients)
                client->Pump();
            if (cond())
                return true;
            if (clock.elapsed() > timeoutMs)
                return false;
            if (m_proc.state() == QProcess::NotRunning)
            {
                Read();
                return cond();
            }
            m_proc.waitForReadyRead(20);
        }
    }
    bool WaitForMessage(const QString &text, QList<RawClient *> clients = {},
                        int timeoutMs = 15000)
    {
        return WaitFor([&]() { return Count(text) > 0; }, clients, timeoutMs);
    }

    // The logged messages (console lines without time and mark).
    QStringList Messages(void) { Read(); return m_messages; }
    int Count(const QString &text) const { return m_messages.count(text); }
    int IndexOf(const QString &text) const { return m_messages.indexOf(text); }
    QStringList Lines(void) { Read(); return m_lines; }
    bool WaitEnd(int timeoutMs)
    {
        bool ok = m_proc.waitForFinished(timeoutMs);
        Read();
        return ok;
    }
    int ExitCode(void) const { return m_proc.exitCode(); }
    QByteArray Err(void) { return m_proc.readAllStandardError(); }

    // The console time of the first line with this message, in ms.
    qint64 TimeOf(const QString &text) const
    {
        for (const QString &line : m_lines)
        {
            if (line.mid(30) == text)
            {
                return QDateTime::fromString(line.left(23),
                    "yyyy-MM-dd HH:mm:ss.zzz").toMSecsSinceEpoch();
            }
        }
        return -1;
    }

  private:
    void Read(void)
    {
        m_buffer += m_proc.readAllStandardOutput();
        int nl;
        while ((nl = m_buffer.indexOf('\n')) >= 0)
        {
            QString line = QString::fromUtf8(m_buffer.left(nl));
            m_buffer.remove(0, nl + 1);
            m_lines << line;
            // "YYYY-MM-DD HH:MM:SS.uuuuuu M  message"
            if (line.size() >= 30 && line.at(26) == ' ' && line.at(28) == ' ' &&
                line.at(29) == ' ')
                m_messages << line.mid(30);
            else
                m_messages << line;
        }
    }

    QProcess    m_proc;
    QByteArray  m_buffer;
    QStringList m_lines;
    QStringList m_messages;
};

QString LogName(const TempDir &dir, const QString &app)
{
    return dir.FilePath(app + ".20240131235959.4321.log");
}

QList<QByteArray> FileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

// ---- Server start ------------------------------------------------------

TEST(LogServer, SecondStartChangesNothing)
{
    ServerProcess server(FreePort(), 100, 600, {{"ZORV_TEST_STUB_MODE", "twice"}});
    ASSERT_TRUE(server.WaitForMessage("I start2=1"));
    EXPECT_EQ(server.Count("I start=1"), 1);
    // One server run: one forward thread, one shutdown timer.
    ASSERT_TRUE(server.WaitForMessage("Shutting down because of idleness"));
    ASSERT_TRUE(server.WaitEnd(10000));
    EXPECT_EQ(server.Count("Starting 5min shutdown timer"), 1);
    EXPECT_EQ(server.Count("Added logging to zorvlogserver locally"), 1);
    EXPECT_EQ(server.Count("Starting zorvlogserver"), 0);
    EXPECT_EQ(server.Count("I exit=1"), 1);
}

TEST(LogServer, PortInUseFailsAndReleasesTheWaitingLogger)
{
    ZmqContext ctx;
    int port = FreePort();
    void *holder = zmq_socket(ctx.get(), ZMQ_ROUTER);
    int linger = 0;
    zmq_setsockopt(holder, ZMQ_LINGER, &linger, sizeof(linger));
    ASSERT_EQ(zmq_bind(holder, QString("tcp://127.0.0.1:%1").arg(port)
                                   .toLatin1().constData()), 0);

    // Logging starts first and waits for the server, which then fails.
    ServerProcess server(port, 100, 600, {{"ZORV_TEST_STUB_MODE", "logfirst"}});
    ASSERT_TRUE(server.WaitEnd(20000));
    zmq_close(holder);
    EXPECT_EQ(server.ExitCode(), 3);
    EXPECT_EQ(server.Count("I start=0"), 1);
    EXPECT_TRUE(server.Messages().filter(
        QRegularExpression("^Exception during socket setup: .+")).size() == 1)
        << server.Messages().join("\n").toStdString();
}

// ---- Clients, sinks, expiry and idleness -------------------------------

TEST(LogServer, ClientsSinksExpiryAndIdleShutdown)
{
    TempDir dir;
    ZmqContext ctx;
    int port = FreePort();
    ServerProcess server(port, 100, 2500);
    const QString fileA = LogName(dir, "shared");
    const QString fileOther = LogName(dir, "other");

    ASSERT_TRUE(server.WaitForMessage("Starting 5min shutdown timer"));
    // The server's own logger is its first client.
    ASSERT_TRUE(server.WaitFor([&]() {
        return server.Messages().filter(QRegularExpression(
            "^New Client: [0-9a-f]+ \\(#1\\)$")).size() == 1; }, {}));
    EXPECT_EQ(server.Count("Added logging to zorvlogserver locally"), 1);

    // An empty first frame: pinged back, not registered.
    RawClient a(ctx, "clientA", port);
    a.SetAlive(false);
    a.Send(QByteArray());
    QElapsedTimer clock;
    clock.start();
    int pinged = 0;
    while (pinged == 0 && clock.elapsed() < 5000)
    {
        a.SetAlive(true);
        pinged = a.Pump();
        a.SetAlive(false);
        usleep(10000);
    }
    EXPECT_GT(pinged, 0);
    a.SetAlive(true);
    EXPECT_EQ(server.Messages().filter("New Client: " + a.Hex()).size(), 0);

    // Its first item registers it; the second client shares the file.
    a.Send(ItemJson("first from A", fileA));
    RawClient b(ctx, "clientB", port);
    ASSERT_TRUE(server.WaitForMessage("New Client: " + a.Hex() + " (#2)", {&a}));
    EXPECT_TRUE(server.WaitForMessage("Aborting shutdown timer", {&a}));
    b.Send(ItemJson("first from B", fileA));
    ASSERT_TRUE(server.WaitForMessage("New Client: " + b.Hex() + " (#3)", {&a, &b}));
    EXPECT_EQ(server.Count("Added logging to " + fileA), 1);

    // Later items of A name another file and a table: ignored.
    a.Send(ItemJson("second from A", fileOther, "logging"));
    // Field shapes: unknown level, a second thread id, a line past 2047.
    b.Send(ItemJson("odd level", fileA, QString(), 42));
    b.Send(ItemJson("with tid", fileA, QString(), LOG_ERR, "func", 77));
    b.Send(ItemJson(QString(1900, 'm'), fileA, QString(), LOG_INFO,
                    QString(300, 'f')));
    const QByteArray utf8 = QString::fromUtf8("Grüße 日本").toUtf8();
    {
        // A sender's UTF-8 bytes, as its logger would put them on the wire.
        LoggingItem *item = LoggingItem::create(
            ItemJson("placeholder", fileA));
        item->setMessage(QString::fromUtf8(utf8));
        b.Send(item->toJson());
        item->DecrRef();
    }
    ASSERT_TRUE(server.WaitFor([&]() {
        QFile f(fileA);
        if (!f.open(QIODevice::ReadOnly))
            return false;
        QByteArray all = f.readAll();
        return all.count('\n') >= 7 && all.contains(utf8 + "\n") &&
               all.contains("second from A");
        }, {&a, &b}));
    EXPECT_FALSE(QFile::exists(fileOther));
    EXPECT_EQ(server.Messages().filter("Added logging to " + fileOther).size(), 0);
    EXPECT_EQ(server.Messages().filter("database logging").size(), 0);

    // Two senders: their lines may interleave, so find each by its text.
    QList<QByteArray> lines = FileLines(fileA);
    ASSERT_EQ(lines.size(), 7);
    auto lineWith = [&](const QByteArray &text) -> QByteArray
    {
        for (const QByteArray &line : lines)
            if (line.contains(text))
                return line;
        return QByteArray();
    };
    QRegularExpression shape(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} I \\[4321\\] "
        "Worker file\\.cpp:12 \\(func\\) - first from A$");
    EXPECT_TRUE(shape.match(QString::fromLatin1(lineWith("first from A"))).hasMatch())
        << lines.join("\n").constData();
    EXPECT_TRUE(lineWith("first from B").endsWith(" - first from B"));
    // A's later item went to the first file.
    EXPECT_TRUE(lineWith("second from A").endsWith(" - second from A"));
    EXPECT_EQ(lineWith("odd level").mid(27, 2), QByteArray("- "));
    EXPECT_TRUE(lineWith("with tid").contains(
        " E [4321/77] Worker file.cpp:12 (func) - with tid"));
    // Cut to 2047 bytes that still end the line: B's next entry starts a
    // line of its own.
    QByteArray cut = lineWith("fffff");
    EXPECT_EQ(cut.size(), 2046);
    EXPECT_TRUE(cut.endsWith("mmmm")) << cut.right(40).constData();
    EXPECT_TRUE(lineWith(utf8).endsWith(" - " + utf8));
    EXPECT_FALSE(lineWith(utf8).contains("mmmm"));

    // Names the server refuses: nothing made, client registered anyway.
    struct Refused { const char *id; QString path; };
    QDir().mkpath(dir.FilePath("sub"));
    const Refused refused[] = {
        {"rel", "relative.20240131235959.1.log"},
        {"dots", dir.FilePath("sub/../dots.20240131235959.1.log")},
        {"nodir", dir.FilePath("missing/app.20240131235959.1.log")},
        {"name", dir.FilePath("notours.log")},
    };
    QList<RawClient *> others;
    for (const Refused &r : refused)
    {
        auto *c = new RawClient(ctx, r.id, port);
        c->Send(ItemJson("refused", r.path));
        others << c;
    }
    RawClient badTable(ctx, "badtable", port);
    badTable.Send(ItemJson("table", QString(), "log ging'"));
    QList<RawClient *> all {&a, &b, &badTable};
    all << others;
    ASSERT_TRUE(server.WaitFor([&]() {
        return server.Messages().filter(QRegularExpression(
            "^New Client: .* \\(#8\\)$")).size() == 1; }, all));
    EXPECT_FALSE(QFile::exists(dir.FilePath("dots.20240131235959.1.log")));
    EXPECT_FALSE(QFile::exists(dir.FilePath("missing")));
    EXPECT_FALSE(QFile::exists(dir.FilePath("notours.log")));
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(
        "relative.20240131235959.1.log")));
    EXPECT_EQ(server.Messages().filter("Added logging to /").size(), 1);
    EXPECT_EQ(server.Messages().filter("Added database logging").size(), 0);

    // A silent client is expired; the shared file stays open until both
    // of its clients are gone.
    for (RawClient *c : others)
        c->SetAlive(false);
    badTable.SetAlive(false);
    a.SetAlive(false);
    ASSERT_TRUE(server.WaitFor([&]() {
        return server.Messages().filter("Expiring client " + a.Hex()).size() == 1; },
        {&b}));
    EXPECT_EQ(server.Messages().filter("Removed logging to " + fileA).size(), 0);
    b.SetAlive(false);
    ASSERT_TRUE(server.WaitFor([&]() {
        return server.Count("Removed logging to " + fileA) == 1; }, {}));
    QStringList msgs = server.Messages();
    int expB = msgs.indexOf(QRegularExpression("^Expiring client " + b.Hex() + " .*"));
    EXPECT_LT(expB, server.IndexOf("Removed logging to " + fileA));

    // Every client expired once, counting down to the server's own logger.
    ASSERT_TRUE(server.WaitForMessage("Shutting down because of idleness"));
    msgs = server.Messages();
    QStringList expiring = msgs.filter(QRegularExpression("^Expiring client "));
    EXPECT_EQ(expiring.size(), 7) << expiring.join("\n").toStdString();
    QList<int> counts;
    for (const QString &m : expiring)
        counts << QRegularExpression("\\(#(\\d+)\\)$").match(m).captured(1).toInt();
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, (QList<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(server.Count("Starting 5min shutdown timer"), 2);
    EXPECT_LT(server.IndexOf("Aborting shutdown timer"),
              msgs.lastIndexOf("Starting 5min shutdown timer"));
    EXPECT_TRUE(server.WaitEnd(10000));
    EXPECT_EQ(server.Count("I exit=1"), 1);
    qDeleteAll(others);
}

TEST(LogServer, FailedWriteClosesTheFileSink)
{
    TempDir dir;
    ZmqContext ctx;
    int port = FreePort();
    ServerProcess server(port, 100, 600);
    const QString full = LogName(dir, "full");
    ASSERT_TRUE(QFile::link("/dev/full", full));

    RawClient c(ctx, "full", port);
    c.Send(ItemJson("one", full));
    c.Send(ItemJson("two", full));
    ASSERT_TRUE(server.WaitFor([&]() {
        return server.Messages().filter(QRegularExpression(
            "^Closed Log output on fd \\d+ due to errors$")).size() == 1; },
        {&c}));
    c.Send(ItemJson("three", full));
    c.SetAlive(false);
    ASSERT_TRUE(server.WaitForMessage("Shutting down because of idleness"));
    EXPECT_EQ(server.Messages().filter("Closed Log output").size(), 1);
    // Closed already: nothing to report at removal.
    EXPECT_EQ(server.Messages().filter("Removed logging to").size(), 0);
}

TEST(LogServer, EachItemIsDecodedOnceForAllSinksOfItsClient)
{
    // The server runs in this process, so that its decodes can be counted;
    // the client names both a file and the table, two sinks.
    TempDir dir;
    ZmqContext ctx;
    int port = FreePort();
    logLinkSetPort(port);
    logLinkSetSecondMs(100);
    ASSERT_TRUE(logServerStart());

    const QString file = LogName(dir, "once");
    const int kItems = 50;
    quint64 before = LoggingItem::wireDecodes();
    RawClient c(ctx, "onceclient", port);
    for (int i = 0; i < kItems; ++i)
        c.Send(ItemJson(QString("item %1").arg(i), file, "logging"));

    QElapsedTimer clock;
    clock.start();
    while (FileLines(file).size() < kItems && clock.elapsed() < 15000)
    {
        c.Pump();
        usleep(10000);
    }
    QList<QByteArray> lines = FileLines(file);
    logServerStop();

    ASSERT_EQ(lines.size(), kItems);
    EXPECT_TRUE(lines.first().endsWith(" - item 0"));
    EXPECT_TRUE(lines.last().endsWith(QString(" - item %1").arg(kItems - 1)
                                          .toLatin1()));
    EXPECT_EQ(LoggingItem::wireDecodes() - before, quint64(kItems));
}

// ---- The logger's link -------------------------------------------------

namespace {

struct LinkChild
{
    QProcess proc;
    QByteArray out;
    QByteArray err;

    void Start(const QStringList &args, int port, int secondMs,
               const QMap<QString, QString> &extra = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZORV_TEST_LOG_PORT", QString::number(port));
        env.insert("ZORV_TEST_LOG_SECOND_MS", QString::number(secondMs));
        env.insert("ZORVTVDIR", TEST_LOGPREFIX_DIR);
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            env.insert(it.key(), it.value());
        proc.setProcessEnvironment(env);
        proc.start(TEST_LINKCHILD_PATH, args);
        proc.waitForStarted(10000);
    }
    bool Finish(int timeoutMs)
    {
        bool ok = proc.state() == QProcess::NotRunning ||
                  proc.waitForFinished(timeoutMs);
        out += proc.readAllStandardOutput();
        err += proc.readAllStandardError();
        if (!ok)
            proc.kill();
        return ok && proc.exitCode() == 0;
    }
    int CountMessage(const QByteArray &text) const
    {
        int n = 0;
        for (const QByteArray &line : out.split('\n'))
            n += line.endsWith("  " + text) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST(LogLink, AnsweringServerIsNotLaunchedAndGetsItems)
{
    TempDir dir;
    ZmqContext ctx;
    int port = FreePort();
    void *router = zmq_socket(ctx.get(), ZMQ_ROUTER);
    int linger = 0;
    zmq_setsockopt(router, ZMQ_LINGER, &linger, sizeof(linger));
    ASSERT_EQ(zmq_bind(router, QString("tcp://127.0.0.1:%1").arg(port)
                                   .toLatin1().constData()), 0);

    LinkChild child;
    const QString record = dir.FilePath("launches");
    child.Start({"answered"}, port, 1000, {{"ZORV_TEST_STUB_RECORD", record}});
    QList<QByteArray> items;
    int pings = 0;
    QElapsedTimer clock;
    clock.start();
    while (!child.proc.waitForFinished(1) && clock.elapsed() < 20000)
    {
        zmq_pollitem_t item {router, 0, ZMQ_POLLIN, 0};
        zmq_poll(&item, 1, 20);
        QList<QByteArray> msg;
        while (!(msg = RecvMessage(router)).isEmpty())
        {
            ASSERT_EQ(msg.size(), 2);
            if (msg[1].isEmpty())
            {
                ++pings;
                if (pings == 1)   // answer the first ping at once
                {
                    zmq_send(router, msg[0].constData(), msg[0].size(), ZMQ_SNDMORE);
                    zmq_send(router, "", 0, 0);
                }
            }
            else
            {
                items << msg[1];
            }
        }
    }
    ASSERT_TRUE(child.Finish(5000)) << child.err.constData();
    zmq_close(router);

    EXPECT_GE(pings, 2);   // the first ping, and the answer to our reply
    EXPECT_FALSE(QFile::exists(record));
    EXPECT_EQ(child.CountMessage("Starting zorvlogserver"), 0);
    EXPECT_EQ(child.CountMessage(QString("Added logging to zorvlogserver at TCP:%1")
                                     .arg(port).toLatin1()), 1);
    QStringList messages;
    for (const QByteArray &json : items)
    {
        LoggingItem *item = LoggingItem::create(json);
        messages << item->message();
        EXPECT_EQ(item->appName(), "linkchild");
        EXPECT_EQ(item->tid(), 0);
        item->DecrRef();
    }
    EXPECT_TRUE(messages.contains("item one"));
    EXPECT_TRUE(messages.contains("item two"));
    EXPECT_FALSE(messages.contains(""));
}

TEST(LogLink, SilentServerIsLaunchedByTheRules)
{
    TempDir dir;
    int port = FreePort();   // nothing listens there
    const QString record = dir.FilePath("launches");
    const QString release = dir.FilePath("release");
    LinkChild child;
    // A link second of 100 ms: relaunches at 0.5 s and 3.5 s.
    child.Start({"silent", record, release, dir.Path()}, port, 100,
                {{"ZORV_TEST_STUB_RECORD", record},
                 {"ZORV_TEST_STUB_RELEASE", release}});
    ASSERT_TRUE(child.Finish(40000)) << child.err.constData();

    QString expectedArgs;
    for (const QByteArray &line : child.out.split('\n'))
    {
        if (line.startsWith("I args="))
            expectedArgs = QString::fromUtf8(line.mid(7));
    }
    ASSERT_TRUE(expectedArgs.contains(dir.Path() + "/a b;c"));

    // Let the released stand-ins write their last line.
    QElapsedTimer clock;
    clock.start();
    while (FileLines(record).size() < 6 && clock.elapsed() < 15000)
        usleep(20000);
    QList<QByteArray> lines = FileLines(record);
    QList<QByteArray> launches;
    int released = 0;
    for (const QByteArray &line : lines)
    {
        if (line == "released")
            ++released;
        else if (line != "timeout")
            launches << line;
    }
    EXPECT_EQ(launches.size(), 3) << lines.join("\n").constData();
    EXPECT_EQ(released, launches.size());
    for (const QByteArray &launch : launches)
    {
        QStringList args;
        for (const QByteArray &hex : launch.split(' '))
            args << QString::fromLocal8Bit(QByteArray::fromHex(hex));
        ASSERT_FALSE(args.isEmpty());
        EXPECT_EQ(args.takeFirst(), "--daemon");
        EXPECT_EQ(args.join('|'), expectedArgs);
    }
    EXPECT_EQ(child.CountMessage("Starting zorvlogserver"), 3);
    EXPECT_EQ(child.CountMessage("while the server starts"), 1);
}

TEST(LogLink, SetupFailureLeavesTheConsole)
{
    LinkChild child;
    child.Start({"badlink"}, 0, 1000);
    ASSERT_TRUE(child.Finish(20000));
    EXPECT_TRUE(child.err.contains("Exception during logging socket setup: "))
        << child.err.constData();
    EXPECT_EQ(child.CountMessage("console goes on"), 1);
    EXPECT_EQ(child.CountMessage("Starting zorvlogserver"), 0);
}

// ---- Database sink -----------------------------------------------------

class LogServerDB : public DBFixture
{
  protected:
    static bool Exec(const QString &statement)
    {
        QSqlDatabase db = Admin();
        QSqlQuery query(db);
        bool ok = query.exec(statement);
        if (!ok)
            ADD_FAILURE() << statement.toStdString() << ": "
                          << query.lastError().text().toStdString();
        return ok;
    }
    static int Scalar(const QString &statement)
    {
        QSqlQuery query(Admin());
        if (!query.exec(statement) || !query.next())
            return -1;
        return query.value(0).toInt();
    }
    static QSqlDatabase Admin(void)
    {
        const QString name = "logserverdb_admin";
        if (QSqlDatabase::contains(name))
            return QSqlDatabase::database(name);
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", name);
        DatabaseParams p = Params();
        db.setHostName(p.hostName);
        db.setPort(p.port);
        db.setUserName(p.userName);
        db.setPassword(p.password);
        db.setDatabaseName(p.databaseName);
        db.open();
        return db;
    }
    static void TearDownTestSuite(void)
    {
        if (QSqlDatabase::contains("logserverdb_admin"))
        {
            QSqlDatabase::database("logserverdb_admin").close();
            QSqlDatabase::removeDatabase("logserverdb_admin");
        }
        DBFixture::TearDownTestSuite();
    }
    static QMap<QString, QString> StubEnv(void)
    {
        DatabaseParams p = Params();
        return {{"ZORV_TEST_STUB_DB", QStringList{p.hostName,
                    QString::number(p.port), p.userName, p.password,
                    p.databaseName}.join('|')}};
    }
    static void MakeLoggingTable(bool withFunction)
    {
        Exec(QString("CREATE TABLE logging (id INT AUTO_INCREMENT PRIMARY KEY, "
             "host VARCHAR(64), application VARCHAR(64), pid INT, tid BIGINT, "
             "thread VARCHAR(64), filename VARCHAR(255), line INT, %1"
             "msgtime DATETIME, level INT, message VARCHAR(2048)) "
             "CHARACTER SET utf8").arg(withFunction ? "function VARCHAR(255), "
                                                    : ""));
    }
};

// A first table that makes the database look like it has a schema.
TEST_F(LogServerDB, RowsReachTheTableAndRefusedRowsAreDropped)
{
    Exec("DROP TABLE IF EXISTS logging");
    Exec("CREATE TABLE IF NOT EXISTS other_a (x INT)");
    Exec("CREATE TABLE IF NOT EXISTS other_b (x INT)");
    MakeLoggingTable(true);
    Exec("CREATE TRIGGER logging_reject BEFORE INSERT ON logging FOR EACH ROW "
         "BEGIN IF NEW.message = 'reject me' THEN SIGNAL SQLSTATE '45000' "
         "SET MESSAGE_TEXT = 'rejected by test'; END IF; END");

    ZmqContext ctx;
    int port = FreePort();
    ServerProcess server(port, 100, 600, StubEnv());
    ASSERT_TRUE(server.WaitForMessage("I db=1"));

    RawClient c(ctx, "dbclient", port);
    LoggingItem *item = LoggingItem::create(ItemJson("first row", QString(),
                                                     "logging", LOG_WARNING));
    item->setEpoch(1706745599);   // 2024-01-31 23:59:59 UTC
    item->setTid(5);
    c.Send(item->toJson());
    item->DecrRef();
    c.Send(ItemJson("", QString(), "logging"));
    c.Send(ItemJson("reject me", QString(), "logging"));
    c.Send(ItemJson(QString::fromUtf8("after the refused one – ü"), QString(),
                    "logging"));
    ASSERT_TRUE(server.WaitFor([&]() {
        return Scalar("SELECT COUNT(*) FROM logging") >= 2; }, {&c}));
    EXPECT_EQ(server.Count("Added database logging to table logging"), 1);
    EXPECT_TRUE(server.WaitFor([&]() { return server.Messages().filter(
        "dropping a message after 3 failed inserts").size() == 1; }, {&c}));

    QSqlQuery query(Admin());
    ASSERT_TRUE(query.exec("SELECT host, application, pid, tid, thread, "
                           "filename, line, function, msgtime, level, message "
                           "FROM logging ORDER BY id"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), "stubhost");
    EXPECT_EQ(query.value(1).toString(), "client");
    EXPECT_EQ(query.value(2).toInt(), 4321);
    EXPECT_EQ(query.value(3).toLongLong(), 5);
    EXPECT_EQ(query.value(4).toString(), "Worker");
    EXPECT_EQ(query.value(5).toString(), "file.cpp");
    EXPECT_EQ(query.value(6).toInt(), 12);
    EXPECT_EQ(query.value(7).toString(), "func");
    EXPECT_EQ(query.value(8).toDateTime().toString("yyyy-MM-dd HH:mm:ss"),
              QDateTime::fromSecsSinceEpoch(1706745599)
                  .toString("yyyy-MM-dd HH:mm:ss"));
    EXPECT_EQ(query.value(9).toInt(), LOG_WARNING);
    EXPECT_EQ(query.value(10).toString(), "first row");
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(10).toString(),
              QString::fromUtf8("after the refused one – ü"));
    EXPECT_FALSE(query.next());
    c.SetAlive(false);
    ASSERT_TRUE(server.WaitForMessage("Removing database logging"));
}

TEST_F(LogServerDB, BacklogDisablesAndReenables)
{
    Exec("DROP TABLE IF EXISTS logging");
    Exec("CREATE TABLE IF NOT EXISTS other_a (x INT)");
    Exec("CREATE TABLE IF NOT EXISTS other_b (x INT)");
    // A table without the function column is not the logging table.
    MakeLoggingTable(false);

    ZmqContext ctx;
    int port = FreePort();
    ServerProcess server(port, 100, 600, StubEnv());
    ASSERT_TRUE(server.WaitForMessage("I db=1"));
    RawClient c(ctx, "backlog", port);
    for (int i = 0; i < 1001; ++i)
    {
        c.Send(ItemJson(QString("row %1").arg(i), QString(), "logging"));
        if (i % 100 == 0)
            c.Pump();
    }
    ASSERT_TRUE(server.WaitForMessage(
        "Disabling DB Logging: too many messages queued", {&c}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM logging"), 0);

    // Now a real logging table: the queue drains and logging resumes.
    Exec("DROP TABLE logging");
    MakeLoggingTable(true);
    int extra = 0;
    ASSERT_TRUE(server.WaitFor([&]() {
        c.Send(ItemJson(QString("late %1").arg(extra++), QString(), "logging"));
        usleep(20000);
        return server.Count("Reenabling DB Logging") > 0; }, {&c}, 20000));
    EXPECT_EQ(server.Count("Disabling DB Logging: too many messages queued"), 1);
    EXPECT_GT(server.TimeOf("Reenabling DB Logging") -
              server.TimeOf("Disabling DB Logging: too many messages queued"),
              1000);
    ASSERT_TRUE(server.WaitFor([&]() {
        return Scalar("SELECT COUNT(*) FROM logging") >= 1000; }, {&c}));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM logging WHERE message = 'row 999'"), 1);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM logging WHERE message = 'row 1000'"), 0);

    // The database goes away with rows queued: the stop gives up in time.
    Exec("CREATE TRIGGER logging_reject BEFORE INSERT ON logging FOR EACH ROW "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'database gone'");
    for (int i = 0; i < 200; ++i)
        c.Send(ItemJson(QString("lost %1").arg(i), QString(), "logging"));
    c.Pump();
    c.SetAlive(false);
    ASSERT_TRUE(server.WaitForMessage("Removing database logging", {}, 20000));
    ASSERT_TRUE(server.WaitFor([&]() {
        return server.Messages().filter("DBLogging: giving up").size() == 1; },
        {}, 20000)) << server.Messages().join("\n").toStdString();
    EXPECT_TRUE(server.WaitEnd(20000));
}
