// The core context's link to the master backend: connecting, the
// handshake, requests with their one resend, backend events and messages.
#include <QFile>
#include "loopback.h"
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "corecontexttesthelpers.h"
#include "fakebackend.h"
#include "threads/mthreadpool.h"
#include "sockettesthelpers.h"
#include "core/zorvcorecontext.h"
#include "events/zorvevent.h"
#include "network/zorvprotoversion.h"
#include "network/zorvsocket.h"

namespace {

const QString kHandshake =
    QString("ZORV_PROTO_VERSION %1 %2").arg(ZORV_PROTO_VERSION, ZORV_PROTO_TOKEN);

// A port on 127.0.0.1 that refuses every connection for as long as the
// object lives: bound, so that nobody else can take it, but not listening.
class DeadPort
{
  public:
    DeadPort()
    {
        m_fd = BindLoopback(false, &m_port);
    }
    ~DeadPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    DeadPort(const DeadPort &) = delete;
    DeadPort &operator=(const DeadPort &) = delete;

    quint16 Port(void) const { return m_port; }

  private:
    int     m_fd {-1};
    quint16 m_port {0};
};

// Answers every ordinary request with "OK" and the request's name.
QStringList EchoOK(const QStringList &request)
{
    return {"OK", request.value(0)};
}

} // namespace

class CoreContextLinkTest : public CoreContextTest
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_GENERAL); }

    // A master that accepts, pointed at by the settings.
    void StartMaster(void)
    {
        ASSERT_TRUE(m_fake.IsListening());
        m_fake.SetHandshake(FakeBackend::Handshake::kAccept);
        m_fake.SetHandler(EchoOK);
        PointAt(m_fake.Port());
    }

    // Connects through a first request and forgets what it left behind.
    void Connect(void)
    {
        QStringList list("HELLO");
        ASSERT_TRUE(m_ctx->SendReceiveStringList(list));
        ASSERT_TRUE(m_fake.WaitForConnections(2));
        ASSERT_TRUE(WaitFor([&] { return m_fake.EventSocketCount() == 1; }));
        m_gui.Clear();
    }

    FakeBackend m_fake;
};

TEST_F(CoreContextLinkTest, DefaultsGoToLocalhost6543)
{
    // Whatever listens on the default port here (usually nothing), the
    // try line shows where the connection went.
    QByteArray log = LoggedDuring([&] {
        m_ctx->SafeConnectToMasterServer(false, true);
    });
    EXPECT_TRUE(log.contains(
        "ZorvCoreContext: Connecting to backend server: localhost:6543 "
        "(try 1 of 1)")) << log.constData();
}

TEST_F(CoreContextLinkTest, AnnouncementsOfCommandAndEventSockets)
{
    struct Case { const char *idle; const char *type; };
    const Case cases[] = { {"0", "Monitor"}, {"5", "Playback"} };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.idle);
        FakeBackend fake;
        fake.SetHandshake(FakeBackend::Handshake::kAccept);
        fake.SetHandler(EchoOK);
        PointAt(fake.Port());
        Override("idleTimeoutSecs", c.idle);

        auto *ctx = new ZorvCoreContext("0.1", &m_gui);
        ctx->SetLocalHostname(kHost);
        QStringList list("QUERY_X");
        EXPECT_TRUE(ctx->SendReceiveStringList(list));
        EXPECT_EQ(list, QStringList({"OK", "QUERY_X"}));
        EXPECT_TRUE(ctx->IsConnectedToMaster());
        EXPECT_EQ(ctx->IsBlockingClient(), QString(c.type) == "Playback");
        ASSERT_TRUE(fake.WaitForRequests(4));

        const QList<QStringList> command = fake.RequestsOn(0);
        ASSERT_EQ(command.size(), 3);
        EXPECT_EQ(command[0], QStringList(kHandshake));
        EXPECT_EQ(command[1],
                  QStringList(QString("ANN %1 %2 0").arg(c.type, kHost)));
        EXPECT_EQ(command[2], QStringList("QUERY_X"));
        // No handshake on the event socket.
        EXPECT_EQ(fake.RequestsOn(1),
                  QList<QStringList>({QStringList(QString("ANN Monitor %1 1")
                                                      .arg(kHost))}));

        EXPECT_EQ(m_gui.Messages(), QStringList("CONNECTION_RESTABLISHED"));
        m_gui.Clear();
        ZorvCoreContext::SetTeardownHookForTesting(SocketsOnlyTeardown);
        delete ctx;
        ZorvCoreContext::SetTeardownHookForTesting(nullptr);
    }
}

TEST_F(CoreContextLinkTest, DeadPortIsTriedAsOftenAsSet)
{
    DeadPort dead;
    ASSERT_NE(dead.Port(), 0);
    PointAt(dead.Port());
    Override("BackendConnectRetry", "3");

    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_ctx->SafeConnectToMasterServer(false, true));
    });
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_TRUE(log.contains(
            QString("ZorvCoreContext: Connecting to backend server: "
                    "127.0.0.1:%1 (try %2 of 3)")
                .arg(m_db->GetSetting("MasterServerPort")).arg(i).toUtf8()))
            << i;
    }
    EXPECT_EQ(log.count("(try "), 3);
    EXPECT_EQ(log.count("Connection to master server timed out."), 1);
    EXPECT_EQ(m_gui.Messages(), QStringList("CONNECTION_FAILURE"));
    EXPECT_FALSE(m_ctx->IsConnectedToMaster());
}

TEST_F(CoreContextLinkTest, RefusedEventSocketDropsTheCommandSocket)
{
    // Handshake and announcement of the command socket pass; the event
    // socket's announcement is refused.
    ASSERT_TRUE(m_fake.IsListening());
    m_fake.QueueReply({"ACCEPT"});
    m_fake.QueueReply({"OK"});
    m_fake.QueueReply({"ERROR", "no room"});
    PointAt(m_fake.Port());

    bool ok = true;
    QByteArray log = LoggedDuring([&] {
        ok = m_ctx->SafeConnectToMasterServer(false, true);
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains(
        "ZorvCoreContext: Problem connecting event socket to master backend"))
        << log.constData();
    EXPECT_FALSE(m_ctx->IsConnectedToMaster());
    EXPECT_EQ(m_gui.Messages(),
              QStringList({"CONNECTION_RESTABLISHED", "CONNECTION_FAILURE"}));
    EXPECT_EQ(m_fake.RequestsOn(1),
              QList<QStringList>({QStringList(QString("ANN Monitor %1 1")
                                                  .arg(kHost))}));
}

TEST_F(CoreContextLinkTest, HandshakeRefusalStopsAtOnce)
{
    // REJECT and a reply that makes no sense are both a mismatch; only the
    // refusal carries the backend's version to the GUI.
    struct Case { bool reject; const char *logLine; };
    const Case cases[] = {
        {true, "Protocol version or token mismatch (frontend=77/"},
        {false, "Unexpected response to ZORV_PROTO_VERSION: HELLO"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.logLine);
        FakeBackend fake;
        if (c.reject)
            fake.SetHandshake(FakeBackend::Handshake::kReject, "99");
        else
            fake.QueueReply({"HELLO"});

        bool mismatch = false;
        ZorvSocket *sock = nullptr;
        QByteArray log = LoggedDuring([&] {
            sock = m_ctx->ConnectCommandSocket("127.0.0.1", fake.Port(),
                                               "ANN Monitor ctxhost 0",
                                               &mismatch, true, 3, -1);
        });
        EXPECT_EQ(sock, nullptr);
        EXPECT_TRUE(mismatch);
        EXPECT_EQ(fake.ConnectionCount(), 1);
        EXPECT_EQ(log.count("(try "), 1);
        EXPECT_TRUE(log.contains(c.logLine)) << log.constData();
        EXPECT_FALSE(log.contains("Connection to master server timed out"));

        QList<EventRecorder::Entry> events = m_gui.Events();
        if (c.reject)
        {
            ASSERT_EQ(events.size(), 1);
            EXPECT_EQ(events[0].first, "VERSION_MISMATCH");
            EXPECT_EQ(events[0].second, QStringList("99"));
        }
        else
        {
            EXPECT_TRUE(events.isEmpty());
        }
        m_gui.Clear();
    }
}

TEST_F(CoreContextLinkTest, SilentHandshakeIsRetriedWithMoreTime)
{
    FakeBackend fake;
    fake.SetHandshake(FakeBackend::Handshake::kSilence);

    bool mismatch = false;
    ZorvSocket *sock = nullptr;
    QByteArray log = LoggedDuring([&] {
        sock = m_ctx->ConnectCommandSocket("127.0.0.1", fake.Port(),
                                           "ANN Monitor ctxhost 0",
                                           &mismatch, true, 2, 200);
    });
    EXPECT_EQ(sock, nullptr);
    EXPECT_FALSE(mismatch);
    EXPECT_EQ(fake.ConnectionCount(), 2);
    EXPECT_EQ(log.count("Protocol version check failure."), 2);
    // The second try waits half as long again.
    EXPECT_TRUE(log.contains("timed out after 200 ms")) << log.constData();
    EXPECT_TRUE(log.contains("timed out after 300 ms")) << log.constData();
    EXPECT_EQ(log.count("Connection to master server timed out."), 1);
    EXPECT_EQ(m_gui.Messages(), QStringList("CONNECTION_FAILURE"));
}

TEST_F(CoreContextLinkTest, ProtocolLineOncePerContext)
{
    StartMaster();
    QByteArray log = LoggedDuring([&] {
        for (int i = 0; i < 2; ++i)
        {
            ZorvSocket *sock = m_ctx->ConnectCommandSocket(
                "127.0.0.1", m_fake.Port(), "ANN Monitor ctxhost 0");
            ASSERT_NE(sock, nullptr);
            sock->DecrRef();
        }
    });
    EXPECT_EQ(log.count("Using protocol version 77"), 1);
    EXPECT_EQ(m_gui.Count("CONNECTION_RESTABLISHED"), 2);
}

TEST_F(CoreContextLinkTest, ErrorAndEmptyReplies)
{
    StartMaster();
    Connect();

    struct Case
    {
        QStringList reply;
        bool        ok;
        const char *logLine;   // null: no line of its own
    };
    const Case cases[] = {
        {{"ERROR", "x"}, false, "Protocol query 'Q' responded with the error 'x'"},
        {{"ERROR"}, false,
         "Protocol query 'Q' responded with an error, but no error message."},
        {{"ERROR", "x", "y"}, false,
         "Protocol query 'Q' responded with an error, but no error message."},
        {{"A", "B"}, true, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.reply.join(",").toStdString());
        m_fake.QueueReply(c.reply);
        QStringList list("Q");
        bool ok = true;
        QByteArray log = LoggedDuring([&] {
            ok = m_ctx->SendReceiveStringList(list, true);
        });
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(list, c.reply);
        if (c.logLine)
        {
            EXPECT_TRUE(log.contains(c.logLine)) << log.constData();
        }
        EXPECT_FALSE(log.contains("Connection to backend server lost"));
    }
    EXPECT_TRUE(m_gui.Messages().isEmpty());
}

TEST_F(CoreContextLinkTest, DroppedExchangeIsResentOnce)
{
    StartMaster();
    Connect();

    m_fake.QueueDrop();
    QStringList list({"QUERY_THING", "a", "b c"});
    QByteArray log = LoggedDuring([&] {
        EXPECT_TRUE(m_ctx->SendReceiveStringList(list));
    });
    EXPECT_EQ(list, QStringList({"OK", "QUERY_THING"}));
    EXPECT_TRUE(log.contains("Connection to backend server lost"));

    int sent = 0;
    for (const QStringList &request : m_fake.Requests())
    {
        if (request.value(0) == "QUERY_THING")
        {
            EXPECT_EQ(request, QStringList({"QUERY_THING", "a", "b c"}));
            ++sent;
        }
    }
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(m_gui.Count("CONNECTION_RESTABLISHED"), 1);
    EXPECT_EQ(m_gui.Count("PERSISTENT_CONNECTION_FAILURE"), 0);
}

TEST_F(CoreContextLinkTest, FailedReconnectIsPersistentFailure)
{
    StartMaster();
    Connect();

    // The lost connection cannot be made again: the master now refuses.
    m_fake.SetHandshake(FakeBackend::Handshake::kReject, "99");
    m_fake.QueueDrop();
    QStringList list("Q");
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_ctx->SendReceiveStringList(list));
    });
    EXPECT_TRUE(log.contains("Reconnection to backend server failed"));
    EXPECT_TRUE(m_gui.WaitFor("PERSISTENT_CONNECTION_FAILURE"));
    EXPECT_FALSE(m_ctx->IsConnectedToMaster());
}

TEST_F(CoreContextLinkTest, BackendEventsReachListeners)
{
    StartMaster();
    Connect();
    EventRecorder listener;
    m_ctx->addListener(&listener);

    ASSERT_TRUE(m_fake.SendToEventSockets(
        FakeBackend::Frame({"BACKEND_MESSAGE", "m", "x", "y"})));
    ASSERT_TRUE(listener.WaitFor("m"));
    QList<EventRecorder::Entry> events = listener.Events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].second, QStringList({"x", "y"}));

    // Three lists in one write, with the ones that carry no event between.
    listener.Clear();
    QByteArray log = LoggedDuring([&] {
        QByteArray bytes =
            FakeBackend::Frame({"OK", "whatever"}) +
            FakeBackend::Frame({"BACKEND_MESSAGE"}) +
            FakeBackend::Frame({"BACKEND_MESSAGE", "first"}) +
            FakeBackend::Frame({"BACKEND_MESSAGE", "CLEAR_SETTINGS_CACHE"}) +
            FakeBackend::Frame({"BACKEND_MESSAGE", "last", "z"});
        ASSERT_TRUE(m_fake.SendToEventSockets(bytes));
        ASSERT_TRUE(listener.WaitFor("last"));
    });
    EXPECT_EQ(listener.Messages(), QStringList({"first", "last"}));
    EXPECT_EQ(log.count("Received remote 'Clear Cache' request"), 1);

    // A closed event socket is news for the listeners too.
    listener.Clear();
    m_fake.DropEventSockets();
    EXPECT_TRUE(listener.WaitFor("BACKEND_SOCKETS_CLOSED"));
    m_ctx->removeListener(&listener);
}

TEST_F(CoreContextLinkTest, SystemEventsAndMessages)
{
    StartMaster();
    Connect();

    // The master holds its answer to MESSAGE until the caller is back: the
    // message goes out from the pool, never from the caller's thread.
    std::atomic<bool> release {false};
    std::atomic<bool> replied {false};
    m_fake.SetHandler([&](const QStringList &request) {
        if (request.value(0) == "MESSAGE")
        {
            WaitFor([&] { return release.load(); }, 30000);
            replied = true;
        }
        return EchoOK(request);
    });

    m_ctx->SendSystemEvent("X");
    EXPECT_FALSE(replied.load());
    release = true;
    MThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(replied.load());

    QList<QStringList> messages;
    for (const QStringList &r : m_fake.Requests())
        if (r.value(0) == "MESSAGE")
            messages << r;
    EXPECT_EQ(messages,
              QList<QStringList>({{"MESSAGE", QString("SYSTEM_EVENT X SENDER %1")
                                                  .arg(kHost)}}));

    // The setup program sends no system events.
    const QString appName = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("zorvtv-setup");
    m_ctx->SendSystemEvent("Y");
    QCoreApplication::setApplicationName(appName);

    // In a backend a message stays in the process.
    EventRecorder listener;
    m_ctx->addListener(&listener);
    m_ctx->SetBackend(true);
    m_ctx->SendMessage("LOCAL_ONLY");
    EXPECT_TRUE(listener.WaitFor("LOCAL_ONLY"));
    m_ctx->removeListener(&listener);

    MThreadPool::globalInstance()->waitForDone();
    QStringList list("PING");
    EXPECT_TRUE(m_ctx->SendReceiveStringList(list));
    int sent = 0;
    for (const QStringList &r : m_fake.Requests())
        sent += r.value(0) == "MESSAGE" ? 1 : 0;
    EXPECT_EQ(sent, 1);
    m_fake.SetHandler(EchoOK);
}

TEST_F(CoreContextLinkTest, SendEventCarriesTheExtraData)
{
    StartMaster();
    Connect();

    // An event made from a message alone passes on its single "empty".
    m_ctx->SendEvent(ZorvEvent("T"));
    m_ctx->SendEvent(ZorvEvent("U", QStringList({"a", "b"})));
    MThreadPool::globalInstance()->waitForDone();

    QList<QStringList> messages;
    for (const QStringList &r : m_fake.Requests())
        if (r.value(0) == "MESSAGE")
            messages << r;
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages.contains(QStringList({"MESSAGE", "T", "empty"})));
    EXPECT_TRUE(messages.contains(QStringList({"MESSAGE", "U", "a", "b"})));
}

TEST_F(CoreContextLinkTest, ShutdownBlocking)
{
    StartMaster();
    // Without a connection nothing is sent and nothing changes.
    m_ctx->BlockShutdown();
    EXPECT_FALSE(m_ctx->IsBlockingClient());
    EXPECT_EQ(m_fake.ConnectionCount(), 0);

    Connect();
    m_ctx->BlockShutdown();
    EXPECT_TRUE(m_ctx->IsBlockingClient());
    m_ctx->AllowShutdown();
    EXPECT_FALSE(m_ctx->IsBlockingClient());

    QStringList onCommand;
    for (const QStringList &r : m_fake.RequestsOn(0))
        onCommand << r.value(0);
    QStringList onEvent;
    for (const QStringList &r : m_fake.RequestsOn(1))
        onEvent << r.value(0);
    EXPECT_TRUE(onCommand.endsWith("ALLOW_SHUTDOWN"));
    EXPECT_EQ(onCommand.count("BLOCK_SHUTDOWN"), 1);
    EXPECT_EQ(onEvent.mid(1), QStringList({"BLOCK_SHUTDOWN", "ALLOW_SHUTDOWN"}));
}

TEST_F(CoreContextLinkTest, MasterHostNameIsAskedUntilKnown)
{
    StartMaster();
    Connect();

    m_fake.QueueReply({"ERROR", "busy"});
    EXPECT_EQ(m_ctx->GetMasterHostName(), QString());
    m_fake.QueueReply({"masterhost"});
    EXPECT_EQ(m_ctx->GetMasterHostName(), "masterhost");
    EXPECT_EQ(m_ctx->GetMasterHostName(), "masterhost");

    int asked = 0;
    for (const QStringList &r : m_fake.Requests())
        asked += r == QStringList("QUERY_HOSTNAME") ? 1 : 0;
    EXPECT_EQ(asked, 2);

    m_fake.QueueReply({"FALSE"});
    EXPECT_TRUE(m_ctx->IsFrontendOnly());
    EXPECT_EQ(m_fake.Requests().last(),
              QStringList({"QUERY_IS_ACTIVE_BACKEND", kHost}));

    // The prefix names the master as the command socket reached it.
    EXPECT_EQ(m_ctx->GetMasterHostPrefix("Videos", "a.mpg"),
              QString("zorv://Videos@127.0.0.1:%1/a.mpg").arg(m_fake.Port()));
}

TEST_F(CoreContextLinkTest, WakeCommandRunsBetweenTries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString runs = dir.filePath("runs");
    const QString gate = dir.filePath("gate");
    Override("WOLbackendCommand",
             QString("%1 %2 %3 'a b' c;d $HOME").arg(TEST_WAKECMD_PATH, runs,
                                                      gate));
    Override("WOLbackendConnectRetry", "5");
    Override("WOLbackendReconnectWaitTime", "0");
    DeadPort deadPort;
    ASSERT_NE(deadPort.Port(), 0);
    const quint16 dead = deadPort.Port();

    FakeBackend live;
    live.SetHandshake(FakeBackend::Handshake::kAccept);

    auto runCount = [&] {
        QFile f(runs);
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        return int(f.readAll().count('\n'));
    };

    OutputCapture capture(1);
    bool firstFailed = false;
    ZorvSocket *second = nullptr;
    std::thread waker([&] {
        ZorvSocket *first = m_ctx->ConnectCommandSocket(
            "127.0.0.1", dead, "ANN Monitor ctxhost 0");
        firstFailed = (first == nullptr);
        if (first)
            first->DecrRef();
    });
    // No ASSERT until both threads are joined: the gate must open.
    EXPECT_TRUE(WaitFor([&] { return runCount() >= 1; }));

    // Another connection, to another backend, waits for the wake-up.
    std::thread other([&] {
        second = m_ctx->ConnectCommandSocket("127.0.0.1", live.Port(),
                                             "ANN Monitor ctxhost 0");
    });
    EXPECT_TRUE(capture.WaitFor(
        "ZorvCoreContext: Wake-On-LAN in progress, waiting...", 10000));
    EXPECT_EQ(live.ConnectionCount(), 0);

    QFile(gate).open(QIODevice::WriteOnly);
    waker.join();
    other.join();
    LOG(VB_GENERAL, LOG_INFO, QString("wake-test-end"));
    capture.WaitFor("wake-test-end");
    const QByteArray log = capture.Stop();

    EXPECT_TRUE(firstFailed);
    ASSERT_NE(second, nullptr);
    second->DecrRef();
    EXPECT_EQ(live.ConnectionCount(), 1);

    QFile f(runs);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Word by word, with no shell between: nothing is split at ';' or
    // expanded.
    EXPECT_EQ(f.readAll(), QByteArray("a b|c;d|$HOME\n").repeated(4));
    EXPECT_TRUE(log.contains(QString("127.0.0.1:%1 (try 5 of 5)")
                                 .arg(dead).toUtf8())) << log.constData();
    EXPECT_FALSE(log.contains(QString("127.0.0.1:%1 (try 6").arg(dead).toUtf8()));
}
