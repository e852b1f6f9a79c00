// The protocol socket against a scripted loopback peer.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "fakebackend.h"
#include "fuzzseed.h"
#include "sockettesthelpers.h"
#include "core/zorvcorecontext.h"
#include "events/zorvevent.h"
#include "hooks/zorvclock.h"
#include "network/zorvprotoversion.h"
#include "network/zorvsocket.h"

namespace
{
// Records what the socket reports, from whichever thread it comes.
class RecordingCBs : public ZorvSocketCBs
{
  public:
    void connected(ZorvSocket *socket) override
    {
        QMutexLocker locker(&m_lock);
        m_events << "connected";
        m_peerAtConnect = socket->GetPeerAddress();
        m_portAtConnect = socket->GetPeerPort();
    }
    void error(ZorvSocket * /*socket*/, int err) override
    {
        QMutexLocker locker(&m_lock);
        m_events << QString("error %1").arg(err);
    }
    void readyRead(ZorvSocket * /*socket*/) override
    {
        QMutexLocker locker(&m_lock);
        m_events << "readyRead";
    }
    void connectionFailed(ZorvSocket * /*socket*/) override {}
    void connectionClosed(ZorvSocket * /*socket*/) override
    {
        QMutexLocker locker(&m_lock);
        m_events << "closed";
    }
    QStringList Events(void)
    {
        QMutexLocker locker(&m_lock);
        return m_events;
    }
    bool Has(const QString &event) { return Events().contains(event); }

    QMutex       m_lock;
    QStringList  m_events;
    QHostAddress m_peerAtConnect;
    int          m_portAtConnect {-1};
};

// Holds the creator's reference for the test's scope.
struct SocketRef
{
    explicit SocketRef(ZorvSocketCBs *cb = nullptr) : s(new ZorvSocket(-1, cb)) {}
    ~SocketRef() { s->DecrRef(); }
    ZorvSocket *operator->() const { return s; }
    ZorvSocket *s;
};

// A port on 127.0.0.1 that nobody listens on.
quint16 ClosedPort(void)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr));
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

std::atomic<qint64> s_fakeNow {0};
qint64 FastClock(void)
{
    // Every look at the clock is five seconds later.
    return s_fakeNow.fetch_add(5000);
}

class ZorvSocketTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_SOCKET); }

    void SetUp() override
    {
        ASSERT_TRUE(m_peer.IsListening());
        ASSERT_TRUE(m_sock->ConnectToHost(QHostAddress(QHostAddress::LocalHost),
                                          m_peer.Port()));
        ASSERT_TRUE(m_peer.WaitForConnections(1));
    }

    FakeBackend  m_peer;
    RecordingCBs m_cbs;
    SocketRef    m_sock {&m_cbs};
};
}

TEST_F(ZorvSocketTest, WriterFramesListsExactly)
{
    struct Case { QStringList list; QByteArray wire; };
    const Case cases[] = {
        {{"a", "b"}, QByteArray("7       a[]:[]b")},
        {{"", ""}, QByteArray("5       []:[]")},
        {{QString::fromUtf8("\xc3\xa9")}, QByteArray("2       \xc3\xa9")},
        {{"x[]:[]y"}, QByteArray("7       x[]:[]y")},
    };
    QByteArray expected;
    for (const Case &c : cases)
    {
        EXPECT_TRUE(m_sock->WriteStringList(c.list));
        expected += c.wire;
    }
    ASSERT_TRUE(m_peer.WaitForRequests(4));
    EXPECT_EQ(m_peer.RawReceived(), expected);
}

TEST_F(ZorvSocketTest, WriterRefusesListsThatCannotTravel)
{
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->WriteStringList(QStringList{""}));
        EXPECT_FALSE(m_sock->WriteStringList(QStringList{}));
    });
    EXPECT_TRUE(log.contains("WriteStringList: Error, joined null string."));
    EXPECT_TRUE(log.contains("WriteStringList: Error, invalid string list."));
    EXPECT_TRUE(m_sock->IsConnected());
    EXPECT_TRUE(m_peer.RawReceived().isEmpty());
}

TEST_F(ZorvSocketTest, ReaderAcceptsBothAlignmentsAndSplitsOnSeparator)
{
    struct Case { QByteArray wire; QStringList list; };
    const Case cases[] = {
        {"7       a[]:[]b", {"a", "b"}},
        {"       7a[]:[]b", {"a", "b"}},
        {"5       []:[]", {"", ""}},
        {"12      x[]:[]y[]:[]", {"x", "y", ""}},
        {QByteArray("5       ab\0cd", 13), {"ab"}},
        {"2       \xc3\xa9", {QString::fromUtf8("\xc3\xa9")}},
    };
    for (const Case &c : cases)
    {
        const QByteArray &wire = c.wire;
        WriteSeed("fuzz_stringlist", wire);
        ASSERT_TRUE(m_peer.SendRaw(wire));
        QStringList got;
        EXPECT_TRUE(m_sock->ReadStringList(got, 5000)) << wire.constData();
        EXPECT_EQ(got, c.list) << wire.constData();
    }
}

TEST_F(ZorvSocketTest, BadPrefixIsDrainedAndConnectionStays)
{
    const QByteArray prefixes[] = {"0       ", "-5      ", "abc     "};
    for (const QByteArray &prefix : prefixes)
    {
        WriteSeed("fuzz_stringlist", prefix + "junkjunk" + FakeBackend::Frame({"next"}));
        ASSERT_TRUE(m_peer.SendRaw(prefix + "junkjunk"));
        QStringList got {"stale"};
        QByteArray log = LoggedDuring([&] {
            EXPECT_FALSE(m_sock->ReadStringList(got, 5000));
        });
        EXPECT_TRUE(got.isEmpty());
        EXPECT_TRUE(log.contains("Protocol error: '" + prefix +
                                 "' is not a valid size prefix."))
            << log.constData();
        EXPECT_TRUE(m_sock->IsConnected());

        // Drained: the next message is read in step.
        ASSERT_TRUE(m_peer.SendRaw(FakeBackend::Frame({"next"})));
        EXPECT_TRUE(m_sock->ReadStringList(got, 5000));
        EXPECT_EQ(got, QStringList{"next"});
    }
}

TEST_F(ZorvSocketTest, PrefixAboveTheCapClosesTheConnection)
{
    ASSERT_TRUE(m_peer.SendRaw("99999999abc"));
    QStringList got;
    EXPECT_FALSE(m_sock->ReadStringList(got, 5000));
    EXPECT_TRUE(WaitFor([&] { return m_cbs.Has("closed"); }));
    EXPECT_FALSE(m_sock->IsConnected());
}

TEST_F(ZorvSocketTest, LargeBodyInSmallPiecesArrivesWhole)
{
    QStringList big;
    for (int i = 0; i < 1024; ++i)
        big << QString(1019, QChar('a' + i % 26));
    QByteArray frame = FakeBackend::Frame(big);
    ASSERT_GT(frame.size(), 1000000);
    m_peer.QueueRaw(frame, 0, 8192, 1);

    QStringList got {"go"};
    EXPECT_TRUE(m_sock->SendReceiveStringList(got));
    EXPECT_EQ(got, big);
}

TEST_F(ZorvSocketTest, PrefixTimeLimitClosesTheConnection)
{
    // Late by far more than the limit, even on a loaded machine.
    m_peer.QueueReply({"late"}, 500);
    ASSERT_TRUE(m_sock->WriteStringList({"ask"}));
    QStringList got;
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->ReadStringList(got, 1));
    });
    EXPECT_TRUE(log.contains("ReadStringList: Error, timed out after 1 ms.")) << log.constData();
    EXPECT_TRUE(WaitFor([&] { return m_cbs.Has("closed"); }));
    EXPECT_FALSE(m_sock->IsConnected());
}

TEST_F(ZorvSocketTest, ZeroTimeLimitNeedsThePrefixWaiting)
{
    ASSERT_TRUE(m_peer.SendRaw(FakeBackend::Frame({"ready"})));
    ASSERT_TRUE(WaitFor([&] { return m_sock->IsDataAvailable(); }));
    QStringList got;
    EXPECT_TRUE(m_sock->ReadStringList(got, 0));
    EXPECT_EQ(got, QStringList{"ready"});

    // Nothing waiting: it fails at once and the connection goes.
    EXPECT_FALSE(m_sock->ReadStringList(got, 0));
    EXPECT_TRUE(WaitFor([&] { return !m_sock->IsConnected(); }));
}

TEST_F(ZorvSocketTest, StalledBodyWarnsThenFailsAndCloses)
{
    ZorvClock::SetForTesting(FastClock);
    ASSERT_TRUE(m_peer.SendRaw("10      abc"));
    QStringList got;
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->ReadStringList(got, 5000));
    });
    ZorvClock::SetForTesting(nullptr);

    EXPECT_TRUE(log.contains("ReadStringList: Waiting for data: 3 7")) << log.constData();
    EXPECT_TRUE(log.contains("Error, ReadStringList timeout (readBlock)"));
    EXPECT_TRUE(got.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return !m_sock->IsConnected(); }));
}

TEST_F(ZorvSocketTest, SendReceiveKeepsShortRepliesAndRefusesEvents)
{
    m_peer.QueueReply({"one", "two"});
    QStringList list {"QUERY"};
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->SendReceiveStringList(list, 3));
    });
    EXPECT_TRUE(log.contains("Response too short."));
    EXPECT_EQ(list, QStringList({"one", "two"}));

    m_peer.QueueReply({"BACKEND_MESSAGE", "SOMETHING", "empty"});
    list = QStringList{"QUERY"};
    log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->SendReceiveStringList(list));
    });
    EXPECT_TRUE(log.contains("Got ZorvEvent on non-event socket"));
    EXPECT_EQ(list.value(0), "BACKEND_MESSAGE");

    m_peer.QueueReply({"OK"});
    list = QStringList{"QUERY"};
    EXPECT_TRUE(m_sock->SendReceiveStringList(list, 1));
    EXPECT_EQ(list, QStringList{"OK"});
}

TEST_F(ZorvSocketTest, ValidateOnceWithOurVersionAndToken)
{
    m_peer.QueueReply({"ACCEPT", "77"});
    EXPECT_TRUE(m_sock->Validate(5000));
    EXPECT_TRUE(m_sock->Validate(5000));
    ASSERT_TRUE(m_peer.WaitForRequests(1));
    QThread::msleep(50);
    QList<QStringList> reqs = m_peer.Requests();
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0], QStringList{"ZORV_PROTO_VERSION 77 " ZORV_PROTO_TOKEN});
    EXPECT_EQ(QByteArray(ZORV_PROTO_TOKEN).size(), 8);
    EXPECT_TRUE(m_sock->IsValidated());
}

namespace
{
class MismatchListener : public QObject
{
  public:
    bool event(QEvent *e) override
    {
        if (e->type() == ZorvEvent::ZorvEventMessage)
        {
            auto *me = static_cast<ZorvEvent *>(e);
            m_got << me->Message() + ":" + me->ExtraDataList().join(",");
            return true;
        }
        return QObject::event(e);
    }
    QStringList m_got;
};
}

TEST_F(ZorvSocketTest, RejectLogsMismatchAndPostsWhenAsked)
{
    if (!gCoreContext)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
    MismatchListener gui;
    gCoreContext->SetGUIObject(&gui);

    m_peer.QueueReply({"REJECT", "76"});
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->Validate(5000, true));
    });
    EXPECT_TRUE(log.contains("Protocol version or token mismatch (frontend=77/"
                             ZORV_PROTO_TOKEN ",backend=76/\?\?)"));
    QCoreApplication::sendPostedEvents(&gui);
    EXPECT_EQ(gui.m_got, QStringList{"VERSION_MISMATCH:76"});

    // Not asked: nothing posted.
    m_peer.QueueReply({"REJECT", "75"});
    EXPECT_FALSE(m_sock->Validate(5000, false));
    QCoreApplication::sendPostedEvents(&gui);
    EXPECT_EQ(gui.m_got.size(), 1);

    gCoreContext->SetGUIObject(nullptr);

    m_peer.QueueReply({"REJECT"});
    log = LoggedDuring([&] { EXPECT_FALSE(m_sock->Validate(5000)); });
    EXPECT_TRUE(log.contains("Unexpected response to ZORV_PROTO_VERSION: REJECT"));
    EXPECT_FALSE(m_sock->IsValidated());
}

TEST_F(ZorvSocketTest, AnnounceRules)
{
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->Announce({"ANN Playback host 0"}));
    });
    EXPECT_TRUE(log.contains("refusing to announce unvalidated socket"));

    m_peer.QueueReply({"ACCEPT", "77"});
    ASSERT_TRUE(m_sock->Validate(5000));
    m_peer.QueueReply({"OK"}, 200);
    EXPECT_TRUE(m_sock->Announce({"ANN Playback host 0"}));
    EXPECT_TRUE(m_sock->IsAnnounced());
    EXPECT_EQ(m_sock->GetAnnounce(), QStringList{"ANN Playback host 0"});

    log = LoggedDuring([&] {
        EXPECT_FALSE(m_sock->Announce({"ANN Monitor host 1"}));
    });
    EXPECT_TRUE(log.contains("refusing to re-announce socket"));

    // A new connection starts over.
    log = LoggedDuring([&] {
        EXPECT_TRUE(m_sock->ConnectToHost(QHostAddress(QHostAddress::LocalHost),
                                          m_peer.Port()));
    });
    EXPECT_TRUE(log.contains("connect() called with already open socket, closing"));
    EXPECT_FALSE(m_sock->IsValidated());
    EXPECT_FALSE(m_sock->IsAnnounced());
    EXPECT_TRUE(m_sock->GetAnnounce().isEmpty());
}

TEST_F(ZorvSocketTest, ReadyReadCallbackFollowsTheSwitch)
{
    ASSERT_TRUE(m_peer.SendRaw(FakeBackend::Frame({"unasked"})));
    EXPECT_TRUE(WaitFor([&] { return m_cbs.Has("readyRead"); }));
    QStringList got;
    ASSERT_TRUE(m_sock->ReadStringList(got, 5000));

    m_sock->SetReadyReadCallbackEnabled(false);
    int before = m_cbs.Events().count("readyRead");
    ASSERT_TRUE(m_peer.SendRaw(FakeBackend::Frame({"quiet"})));
    ASSERT_TRUE(WaitFor([&] { return m_sock->IsDataAvailable(); }));
    ASSERT_TRUE(m_sock->ReadStringList(got, 5000));
    EXPECT_EQ(got, QStringList{"quiet"});
    EXPECT_EQ(m_cbs.Events().count("readyRead"), before);
    m_sock->SetReadyReadCallbackEnabled(true);
}

TEST_F(ZorvSocketTest, IsDataAvailableDoesNotWaitForABusySocketThread)
{
    m_peer.QueueReply({"slow"}, 1500);
    std::atomic<bool> done {false};
    std::thread reader([&] {
        QStringList list {"ask"};
        m_sock->SendReceiveStringList(list, 0, 10000);
        done = true;
    });
    ASSERT_TRUE(m_peer.WaitForRequests(1));
    EXPECT_FALSE(m_sock->IsDataAvailable());
    EXPECT_FALSE(done.load());
    reader.join();
}

TEST(ZorvSocketConnect, LocalInterfaceAddressUsesLoopback)
{
    StartTestConsoleLog(VB_SOCKET);
    QHostAddress own;
    for (const QHostAddress &addr : QNetworkInterface::allAddresses())
    {
        if (addr.protocol() == QAbstractSocket::IPv4Protocol && !addr.isLoopback())
        {
            own = addr;
            break;
        }
    }
    if (own.isNull())
        GTEST_SKIP() << "no non-loopback IPv4 address on this machine";

    FakeBackend peer;   // listens on 127.0.0.1 only
    SocketRef sock;
    QByteArray log = LoggedDuring([&] {
        EXPECT_TRUE(sock->ConnectToHost(own, peer.Port()));
    });
    EXPECT_TRUE(log.contains("IP is local, using loopback address instead"));
    EXPECT_EQ(sock->GetPeerAddress(), QHostAddress(QHostAddress::LocalHost));

    // Remembered: the second connect takes the same way.
    EXPECT_TRUE(sock->ConnectToHost(own.toString(), peer.Port()));
}

TEST(ZorvSocketConnect, RefusedConnectReportsTheError)
{
    RecordingCBs cbs;
    SocketRef sock(&cbs);
    EXPECT_FALSE(sock->ConnectToHost(QHostAddress(QHostAddress::LocalHost),
                                     ClosedPort()));
    EXPECT_FALSE(sock->IsConnected());
    EXPECT_TRUE(cbs.Has(QString("error %1").arg(
        int(QAbstractSocket::ConnectionRefusedError)))) << cbs.Events().join(",").toStdString();
    EXPECT_FALSE(cbs.Has("connected"));
}

TEST(ZorvSocketConnect, AcceptedDescriptorIsReadyBeforeConstructorReturns)
{
    int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    ASSERT_EQ(::bind(lfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(lfd, 1), 0);
    ::getsockname(lfd, reinterpret_cast<sockaddr *>(&addr), &len);

    int cfd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(cfd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    sockaddr_in client {};
    len = sizeof(client);
    ::getsockname(cfd, reinterpret_cast<sockaddr *>(&client), &len);
    int afd = ::accept(lfd, nullptr, nullptr);
    ASSERT_GE(afd, 0);

    RecordingCBs cbs;
    auto *sock = new ZorvSocket(afd, &cbs);
    EXPECT_TRUE(sock->IsConnected());
    EXPECT_EQ(sock->GetSocketDescriptor(), afd);
    EXPECT_EQ(sock->GetPeerPort(), int(ntohs(client.sin_port)));
    EXPECT_EQ(cbs.Events().value(0), "connected");
    EXPECT_EQ(cbs.m_peerAtConnect, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(cbs.m_portAtConnect, int(ntohs(client.sin_port)));

    // And it talks.
    QByteArray frame = FakeBackend::Frame({"hello", "there"});
    ASSERT_EQ(::write(cfd, frame.constData(), size_t(frame.size())), frame.size());
    QStringList got;
    EXPECT_TRUE(sock->ReadStringList(got, 5000));
    EXPECT_EQ(got, QStringList({"hello", "there"}));

    sock->DecrRef();
    ::close(cfd);
    ::close(lfd);
}

TEST(ZorvSocketConnect, SharedThreadServesSeveralSockets)
{
    FakeBackend peer;
    peer.SetHandler([](const QStringList &req) { return req; });
    auto *a = new ZorvSocket(-1, nullptr, true);
    auto *b = new ZorvSocket(-1, nullptr, true);
    ASSERT_TRUE(a->ConnectToHost(QHostAddress(QHostAddress::LocalHost), peer.Port()));
    ASSERT_TRUE(b->ConnectToHost(QHostAddress(QHostAddress::LocalHost), peer.Port()));
    QStringList la {"a"};
    QStringList lb {"b"};
    EXPECT_TRUE(a->SendReceiveStringList(la));
    EXPECT_TRUE(b->SendReceiveStringList(lb));
    EXPECT_EQ(la, QStringList{"a"});
    EXPECT_EQ(lb, QStringList{"b"});
    a->DecrRef();
    QStringList lb2 {"b2"};
    EXPECT_TRUE(b->SendReceiveStringList(lb2));
    b->DecrRef();
}
