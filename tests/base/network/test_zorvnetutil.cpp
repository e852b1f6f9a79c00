// Reachability probe and the HTTP proxy set-up.
#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTcpServer>

#include "envguard.h"
#include "fakebackend.h"
#include "sockettesthelpers.h"
#include "network/zorvnetutil.h"

TEST(ZorvNetUtilTest, TelnetAndProxy)
{
    StartTestConsoleLog(VB_NETWORK);

    FakeBackend open;
    ASSERT_TRUE(open.IsListening());
    EXPECT_TRUE(telnet("127.0.0.1", open.Port()));
    // A port taken from the system and given back: nobody listens there.
    quint16 closed = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        closed = server.serverPort();
    }
    EXPECT_FALSE(telnet("127.0.0.1", closed));

    EnvGuard lower("http_proxy");
    EnvGuard upper("HTTP_PROXY");
    QNetworkProxy saved = QNetworkProxy::applicationProxy();
    qputenv("http_proxy", QString("127.0.0.1:%1").arg(open.Port()).toLatin1());
    setHttpProxy();
    QNetworkProxy p = QNetworkProxy::applicationProxy();
    EXPECT_EQ(p.type(), QNetworkProxy::HttpCachingProxy);
    EXPECT_EQ(p.hostName(), "127.0.0.1");
    EXPECT_EQ(p.port(), open.Port());
    QNetworkProxy::setApplicationProxy(saved);
}
