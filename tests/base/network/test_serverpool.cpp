// The server pool: default-address selection over a made-up interface list,
// and listening, binding and sending on loopback sockets.
#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include "logcapture.h"
#include "network/serverpool.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

namespace
{
QNetworkAddressEntry Entry(const QString &ip, int prefix,
                           const QString &broadcast = QString())
{
    QNetworkAddressEntry entry;
    entry.setIp(QHostAddress(ip));
    entry.setPrefixLength(prefix);
    if (!broadcast.isEmpty())
        entry.setBroadcast(QHostAddress(broadcast));
    return entry;
}

ServerPoolInterface Iface(const QString &name, bool running,
                          const QList<QNetworkAddressEntry> &entries)
{
    ServerPoolInterface iface;
    iface.name = name;
    iface.running = running;
    iface.entries = entries;
    return iface;
}

QStringList Texts(const QList<QHostAddress> &addrs)
{
    QStringList result;
    for (const auto &addr : addrs)
        result << addr.toString();
    return result;
}

bool SpinUntil(const std::function<bool()> &done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Settings as session overrides and the interface list as the test gives
// it; afterwards the cache is left empty so that the next user selects
// again from the real interfaces.
class ServerPoolTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        Configure("", "", "1");
    }

    void TearDown() override
    {
        ServerPool::SetInterfaceLister(
            [] { return QList<ServerPoolInterface>(); });
        ServerPool::RefreshDefaultListen();
        ServerPool::SetInterfaceLister(ServerPool::InterfaceLister());
        for (const char *key : { "BackendServerIP", "BackendServerIP6",
                                 "AllowLinkLocal" })
            gCoreContext->ClearOverrideSettingForSession(key);
    }

    static void Configure(const QString &ip4, const QString &ip6,
                          const QString &allowLinkLocal)
    {
        gCoreContext->OverrideSettingForSession("BackendServerIP", ip4);
        gCoreContext->OverrideSettingForSession("BackendServerIP6", ip6);
        gCoreContext->OverrideSettingForSession("AllowLinkLocal",
                                                allowLinkLocal);
    }

    static void UseInterfaces(const QList<ServerPoolInterface> &ifaces)
    {
        ServerPool::SetInterfaceLister([ifaces] { return ifaces; });
        ServerPool::RefreshDefaultListen();
    }

    // Loopback only, so that every socket of these tests stays on it.
    static void UseLoopback(void)
    {
        UseInterfaces({ Iface("lo", true, { Entry("127.0.0.1", 8),
                                            Entry("::1", 128) }) });
    }

    static bool HaveIPv6Loopback(void)
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHostIPv6, 0);
    }
};

// A port free for listening on both loopback addresses right now.
quint16 FreePort(void)
{
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        QTcpServer v4;
        if (!v4.listen(QHostAddress::LocalHost, 0))
            continue;
        QTcpServer v6;
        if (v6.listen(QHostAddress::LocalHostIPv6, v4.serverPort()))
            return v4.serverPort();
    }
    return 0;
}
} // namespace

TEST_F(ServerPoolTest, DefaultSelectionTable)
{
    struct Case
    {
        const char                *label;
        QString                    ip4;
        QString                    ip6;
        QString                    allowLinkLocal;
        QList<ServerPoolInterface> ifaces;
        QStringList                want4;
        QStringList                want6;
        QStringList                logs;
        QStringList                absent;
    };

    const QString kNotUsed = "but address is not used on any local network "
                             "interfaces.";
    const Case cases[] = {
        { "automatic selection", "", "", "1",
          { Iface("lo", true, { Entry("127.0.0.1", 8) }),
            Iface("eth0", true, { Entry("192.168.1.5", 24, "192.168.1.255"),
                                  Entry("203.0.113.7", 24, "203.0.113.255"),
                                  Entry("fe80::1", 64), Entry("fd00::5", 64),
                                  Entry("2001:db8::5", 64) }) },
          { "127.0.0.1", "192.168.1.5" }, { "fe80::1%eth0", "fd00::5" },
          { "Adding IPv4 loopback to address list.",
            "Adding '192.168.1.5' to address list.",
            "Skipping non-private address during IPv4 autoselection: "
            "203.0.113.7",
            "Adding link-local 'fe80::1%eth0' to address list.",
            "Adding '[fd00::5]' to address list.",
            "Skipping non-private address during IPv6 autoselection: "
            "[2001:db8::5]" },
          { kNotUsed } },
        { "IPv6 automatic selection takes link-local even when not allowed",
          "", "", "0",
          { Iface("eth0", true, { Entry("fe80::2", 64), Entry("::1", 128),
                                  Entry("fc00::9", 7),
                                  Entry("2a00:1::1", 64) }) },
          {}, { "fe80::2%eth0", "::1", "fc00::9" },
          { "Adding link-local '[fe80::2%eth0]' to address list.",
            "Adding IPv6 loopback to address list.",
            "Adding '[fc00::9]' to address list.",
            "Skipping non-private address during IPv6 autoselection: "
            "[2a00:1::1]" },
          {} },
        { "configured address keeps link-local out when not allowed",
          "192.168.1.5", "", "0",
          { Iface("eth0", true, { Entry("169.254.3.4", 16),
                                  Entry("192.168.1.5", 24),
                                  Entry("10.0.0.7", 8) }) },
          { "192.168.1.5" }, {},
          { "Skipping address: 169.254.3.4",
            "Adding BackendServerIP to address list.",
            "Skipping address: 10.0.0.7" },
          { kNotUsed } },
        { "automatic IPv4 takes link-local whatever the setting", "", "", "0",
          { Iface("eth0", true, { Entry("169.254.3.4", 16),
                                  Entry("172.20.0.1", 16),
                                  Entry("172.32.0.1", 16) }) },
          { "169.254.3.4", "172.20.0.1" }, {},
          { "Adding link-local '169.254.3.4' to address list.",
            "Skipping non-private address during IPv4 autoselection: "
            "172.32.0.1" },
          {} },
        { "configured address on no interface", "10.9.9.9", "", "1",
          { Iface("lo", true, { Entry("127.0.0.1", 8) }),
            Iface("eth0", true, { Entry("192.168.1.5", 24),
                                  Entry("169.254.3.4", 16) }) },
          { "127.0.0.1", "169.254.3.4" }, {},
          { "Skipping address: 192.168.1.5",
            "ServerPool: Host is configured to listen on 10.9.9.9, " + kNotUsed },
          {} },
        { "configured loopback with no loopback running", "127.0.0.1", "", "1",
          { Iface("lo", false, { Entry("127.0.0.1", 8) }),
            Iface("eth0", true, { Entry("192.168.1.5", 24) }) },
          {}, {},
          { "Skipping address: 192.168.1.5" },
          { kNotUsed } },
        { "configured IPv6 address on no interface", "", "fd00::5", "1",
          { Iface("lo", true, { Entry("::1", 128) }),
            Iface("eth0", true, { Entry("fd00::6", 64),
                                  Entry("fe80::1", 64) }) },
          {}, { "::1", "fe80::1%eth0" },
          { "Skipping address: [fd00::6]",
            "ServerPool: Host is configured to listen on [fd00::5], " +
                kNotUsed },
          {} },
        { "configured IPv6 address found", "", "fd00::6", "0",
          { Iface("eth0", true, { Entry("fd00::6", 64),
                                  Entry("fe80::1", 64) }) },
          {}, { "fd00::6" },
          { "Adding BackendServerIP6 to address list.",
            "Skipping address: [fe80::1%eth0]" },
          { kNotUsed } },
        { "interfaces not running and repeated addresses", "", "", "1",
          { Iface("eth0", true, { Entry("192.168.1.5", 24) }),
            Iface("eth1", false, { Entry("10.1.1.1", 8) }),
            Iface("eth2", true, { Entry("192.168.1.5", 24),
                                  Entry("192.168.1.5", 32) }) },
          { "192.168.1.5" }, {},
          {}, { "10.1.1.1" } },
    };

    for (const auto &c : cases)
    {
        Configure(c.ip4, c.ip6, c.allowLinkLocal);
        QByteArray out;
        {
            DebugLogCapture log;
            UseInterfaces(c.ifaces);
            out = log.Collect();
        }
        EXPECT_EQ(Texts(ServerPool::DefaultListenIPv4()), c.want4) << c.label;
        EXPECT_EQ(Texts(ServerPool::DefaultListenIPv6()), c.want6) << c.label;
        EXPECT_EQ(Texts(ServerPool::DefaultListen()), c.want4 + c.want6)
            << c.label;
        for (const auto &line : c.logs)
            EXPECT_TRUE(out.contains(line.toUtf8()))
                << c.label << ": no '" << line.toStdString() << "' in\n"
                << out.constData();
        for (const auto &line : c.absent)
            EXPECT_FALSE(out.contains(line.toUtf8()))
                << c.label << ": unexpected '" << line.toStdString() << "'";
    }
}

TEST_F(ServerPoolTest, CacheHoldsUntilRefresh)
{
    UseInterfaces({ Iface("eth0", true, { Entry("192.168.1.5", 24) }) });
    EXPECT_EQ(Texts(ServerPool::DefaultListenIPv4()),
              QStringList{ "192.168.1.5" });

    ServerPool::SetInterfaceLister([] {
        return QList<ServerPoolInterface>{
            Iface("eth0", true, { Entry("10.0.0.2", 8),
                                  Entry("fd00::1", 64) }) };
    });
    // Settings changes are not seen either until the refresh.
    Configure("10.0.0.2", "", "1");
    ServerPool::SelectDefaultListen(false);
    EXPECT_EQ(Texts(ServerPool::DefaultListenIPv4()),
              QStringList{ "192.168.1.5" });
    EXPECT_TRUE(ServerPool::DefaultListenIPv6().isEmpty());

    ServerPool::RefreshDefaultListen();
    EXPECT_EQ(Texts(ServerPool::DefaultListenIPv4()),
              QStringList{ "10.0.0.2" });
    EXPECT_EQ(Texts(ServerPool::DefaultListenIPv6()),
              QStringList{ "fd00::1" });
}

TEST_F(ServerPoolTest, DefaultBroadcastLeavesOutLoopbackAndHostEntries)
{
    UseInterfaces({
        Iface("lo", true, { Entry("127.0.0.1", 8, "127.255.255.255") }),
        Iface("eth0", true, { Entry("192.168.1.5", 24, "192.168.1.255"),
                              Entry("10.1.2.3", 32, "10.1.2.3"),
                              Entry("fd00::5", 64) }),
        Iface("eth1", true, { Entry("192.168.1.6", 24, "192.168.1.255"),
                              Entry("10.2.0.1", 16, "10.2.255.255") }),
    });
    QStringList want { "192.168.1.255", "10.2.255.255" };
    EXPECT_EQ(Texts(ServerPool::DefaultBroadcast()), want);
    EXPECT_EQ(Texts(ServerPool::DefaultBroadcastIPv4()), want);
}

TEST_F(ServerPoolTest, PortZeroIsSharedAndConnectionsArrive)
{
    if (!HaveIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback (::1) on this machine";
    UseLoopback();

    ServerPool pool;
    QList<QTcpSocket *> accepted;
    QObject::connect(&pool, &ServerPool::newConnection,
                     [&](QTcpSocket *s) { accepted << s; });

    DebugLogCapture log;
    ASSERT_TRUE(pool.listen(0));
    QByteArray out = log.Collect();
    EXPECT_TRUE(pool.isListening());
    quint16 port = pool.serverPort();
    ASSERT_NE(port, 0);
    EXPECT_TRUE(out.contains("Listening on TCP 127.0.0.1:0")) << out.constData();
    EXPECT_TRUE(out.contains("Listening on TCP [::1]:0")) << out.constData();

    for (auto addr : { QHostAddress::LocalHost, QHostAddress::LocalHostIPv6 })
    {
        QTcpSocket client;
        client.connectToHost(QHostAddress(addr), port);
        ASSERT_TRUE(client.waitForConnected(5000));
        client.write("ping");
        client.flush();
        int before = accepted.size();
        ASSERT_TRUE(SpinUntil([&] { return accepted.size() > before; }));
        QTcpSocket *server = accepted.last();
        EXPECT_EQ(server->state(), QAbstractSocket::ConnectedState);
        EXPECT_EQ(server->parent(), &pool);
        ASSERT_TRUE(SpinUntil([&] { return server->bytesAvailable() >= 4; }));
        EXPECT_EQ(server->readAll(), QByteArray("ping"));
    }

    pool.close();
    EXPECT_FALSE(pool.isListening());
    EXPECT_EQ(pool.serverPort(), port);
}

TEST_F(ServerPoolTest, RequireAllLeavesNothingOpen)
{
    if (!HaveIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback (::1) on this machine";

    quint16 port = FreePort();
    ASSERT_NE(port, 0);
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHostIPv6, port));

    QList<QHostAddress> addrs { QHostAddress(QHostAddress::LocalHost),
                                QHostAddress(QHostAddress::LocalHostIPv6) };
    {
        ServerPool pool;
        DebugLogCapture log;
        EXPECT_FALSE(pool.listen(addrs, port, true));
        QByteArray out = log.Collect();
        EXPECT_FALSE(pool.isListening());
        EXPECT_TRUE(out.contains(QString("Failed listening on TCP [::1]:%1 "
                                         "- Error 8: ").arg(port).toUtf8()))
            << out.constData();

        // The IPv4 server that did open is gone again.
        QTcpServer probe;
        EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, port));
    }
    {
        ServerPool pool;
        EXPECT_TRUE(pool.listen(addrs, port, false));
        EXPECT_TRUE(pool.isListening());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(client.waitForConnected(5000));
    }
}

TEST_F(ServerPoolTest, ListenNeedsARealAddress)
{
    ServerPool pool;
    EXPECT_FALSE(pool.listen(QList<QHostAddress>(), 0));
    EXPECT_FALSE(pool.isListening());

    // A text that is no address must not open the wildcard address.
    DebugLogCapture log;
    EXPECT_FALSE(pool.listen(QStringList{ "not-an-address" }, 0, false));
    EXPECT_FALSE(pool.isListening());
    EXPECT_TRUE(pool.listen(QStringList{ "not-an-address", "127.0.0.1" }, 0,
                            false));
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("Failed listening on TCP :0")) << out.constData();
    EXPECT_TRUE(out.contains("Listening on TCP 127.0.0.1:0"));
    EXPECT_FALSE(pool.listen(QStringList{ "127.0.0.1", "bad" }, 0, true));
    EXPECT_FALSE(pool.isListening());
}

TEST_F(ServerPoolTest, DatagramsGoOutOfTheMatchingSocket)
{
    UseLoopback();
    ServerPool pool;

    {
        DebugLogCapture log;
        EXPECT_EQ(pool.writeDatagram(QByteArray("x"),
                                     QHostAddress::LocalHost, 9), -1);
        QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains("Trying to write datagram to disconnected "
                                 "ServerPool instance.")) << out.constData();
    }

    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));

    // Both sockets lie in the loopback subnet; the one bound first sends.
    DebugLogCapture log;
    ASSERT_TRUE(pool.bind(QStringList{ "127.0.0.1", "127.0.0.2" }, 0));
    EXPECT_TRUE(pool.isListening());
    EXPECT_EQ(pool.serverPort(), 0);
    EXPECT_EQ(pool.writeDatagram(QByteArray("hello"), QHostAddress::LocalHost,
                                 receiver.localPort()), 5);
    ASSERT_TRUE(SpinUntil([&] { return receiver.hasPendingDatagrams(); }));
    QByteArray data(64, '\0');
    QHostAddress from;
    qint64 n = receiver.readDatagram(data.data(), data.size(), &from);
    EXPECT_EQ(data.left(static_cast<int>(n)), QByteArray("hello"));
    EXPECT_EQ(from.toString(), "127.0.0.1");

    // Outside every bound subnet nothing is sent, and nothing is said.
    EXPECT_EQ(pool.writeDatagram(QByteArray("x"), QHostAddress("10.1.1.1"),
                                 9), -1);
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("Binding to UDP 127.0.0.1:0")) << out.constData();
    EXPECT_TRUE(out.contains("Binding to UDP 127.0.0.2:0"));
    EXPECT_FALSE(out.contains("Trying to write datagram"));
}

TEST_F(ServerPoolTest, ReceivedDatagramsAreSignalled)
{
    UseLoopback();
    ServerPool pool;

    // The pool keeps the port it was asked for, so take a known one.
    quint16 port = 0;
    for (int attempt = 0; attempt < 20 && !pool.isListening(); ++attempt)
    {
        QUdpSocket probe;
        if (!probe.bind(QHostAddress(QHostAddress::LocalHost), 0))
            continue;
        port = probe.localPort();
        probe.close();
        pool.bind(QStringList{ "127.0.0.1" }, port);
    }
    ASSERT_TRUE(pool.isListening());

    QList<QByteArray> got;
    QList<quint16> senders;
    QObject::connect(&pool, &ServerPool::newDatagram,
                     [&](const QByteArray &d, const QHostAddress &,
                         quint16 p) { got << d; senders << p; });

    QUdpSocket sender;
    ASSERT_TRUE(sender.bind(QHostAddress(QHostAddress::LocalHost), 0));
    sender.writeDatagram(QByteArray("one"), QHostAddress::LocalHost, port);
    sender.writeDatagram(QByteArray("two!"), QHostAddress::LocalHost, port);
    ASSERT_TRUE(SpinUntil([&] { return got.size() >= 2; }));
    EXPECT_EQ(got, (QList<QByteArray>{ "one", "two!" }));
    EXPECT_EQ(senders.first(), sender.localPort());
}

TEST_F(ServerPoolTest, TryListeningPortSkipsTakenPorts)
{
    if (!HaveIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback (::1) on this machine";
    UseLoopback();

    // Three consecutive ports of which the first two are taken.
    QTcpServer taken1;
    QTcpServer taken2;
    quint16 base = 0;
    for (int attempt = 0; attempt < 50 && base == 0; ++attempt)
    {
        taken1.close();
        taken2.close();
        if (!taken1.listen(QHostAddress::LocalHost, 0))
            continue;
        quint16 p = taken1.serverPort();
        if (p > 65000 || !taken2.listen(QHostAddress::LocalHost, p + 1))
            continue;
        QTcpServer free4;
        QTcpServer free6;
        if (free4.listen(QHostAddress::LocalHost, p + 2) &&
            free6.listen(QHostAddress::LocalHostIPv6, p + 2))
            base = p;
    }
    ASSERT_NE(base, 0);

    {
        ServerPool pool;
        DebugLogCapture log;
        EXPECT_EQ(pool.tryListeningPort(base, 3), base + 2);
        QByteArray out = log.Collect();
        EXPECT_TRUE(pool.isListening());
        EXPECT_EQ(pool.serverPort(), base + 2);
        EXPECT_TRUE(out.contains(QString("Failed listening on TCP "
                                         "127.0.0.1:%1").arg(base).toUtf8()));
        EXPECT_TRUE(out.contains(QString("Failed listening on TCP "
                                         "127.0.0.1:%1").arg(base + 1)
                                     .toUtf8()));
    }

    QTcpServer taken3;
    ASSERT_TRUE(taken3.listen(QHostAddress::LocalHost, base + 2));
    ServerPool pool;
    EXPECT_EQ(pool.tryListeningPort(base, 3), -1);
    EXPECT_FALSE(pool.isListening());
}

TEST_F(ServerPoolTest, TryBindingPortSkipsTakenPorts)
{
    if (!HaveIPv6Loopback())
        GTEST_SKIP() << "no IPv6 loopback (::1) on this machine";
    UseLoopback();

    // A socket that shares nothing keeps the pool off its port.
    QUdpSocket taken;
    quint16 base = 0;
    for (int attempt = 0; attempt < 50 && base == 0; ++attempt)
    {
        taken.close();
        if (!taken.bind(QHostAddress(QHostAddress::LocalHost), 0,
                        QAbstractSocket::DontShareAddress))
            continue;
        quint16 p = taken.localPort();
        QUdpSocket free4;
        QUdpSocket free6;
        if (p < 65000 &&
            free4.bind(QHostAddress(QHostAddress::LocalHost), p + 1) &&
            free6.bind(QHostAddress(QHostAddress::LocalHostIPv6), p + 1))
            base = p;
    }
    ASSERT_NE(base, 0);

    ServerPool pool;
    EXPECT_EQ(pool.tryBindingPort(base, 2), base + 1);
    EXPECT_TRUE(pool.isListening());
    EXPECT_EQ(pool.serverPort(), base + 1);

    ServerPool other;
    EXPECT_EQ(other.tryBindingPort(base, 1), -1);
    EXPECT_FALSE(other.isListening());
}
