// The core context's identity, URLs, version checks, playback registration
// and teardown.
#include <QHostAddress>
#include <QNetworkAddressEntry>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include "corecontexttesthelpers.h"
#include "network/serverpool.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "core/zorvplugin.h"

class CoreContextIdentityTest : public CoreContextTest
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_GENERAL); }

    // A setting of one host, as the database would give it.
    void OverrideOnHost(const QString &host, const QString &key,
                        const QString &value)
    {
        Override(host + ' ' + key, value);
    }
};

TEST_F(CoreContextIdentityTest, InitChecksTheBinaryVersionExactly)
{
    EXPECT_TRUE(m_ctx->Init());

    for (const char *version : {"0.2", "0.1 ", "", "1"})
    {
        SCOPED_TRACE(version);
        ZorvCoreContext ctx(version, nullptr);
        bool ok = true;
        QByteArray log = LoggedDuring([&] { ok = ctx.Init(); });
        EXPECT_FALSE(ok);
        EXPECT_TRUE(log.contains(
            QString("Application binary version (%1) does not match "
                    "libraries (0.1)").arg(version).toUtf8()))
            << log.constData();
        EXPECT_TRUE(log.contains("This application is not compatible with "
                                 "the installed ZorvTV libraries."));
        ZorvCoreContext::SetTeardownHookForTesting(SocketsOnlyTeardown);
    }
    ZorvCoreContext::SetTeardownHookForTesting(nullptr);
}

TEST(CoreContextURL, GenZorvURL)
{
    struct Case
    {
        const char *host;
        int         port;
        const char *path;
        const char *group;
        const char *url;
    };
    const Case cases[] = {
        {"192.168.1.10", 6543, "recordings/a.mpg", "Default",
         "zorv://Default@192.168.1.10:6543/recordings/a.mpg"},
        {"::1", 0, "/a.mpg", "", "zorv://[::1]/a.mpg"},
        {"fe80::1", 6543, "video.mpg", "Videos",
         "zorv://Videos@[fe80::1]:6543/video.mpg"},
        {"[fe80::1]", 6543, "video.mpg", "Videos",
         "zorv://Videos@[fe80::1]:6543/video.mpg"},
        {"fe80::1", 6543, "/video.mpg", "Videos",
         "zorv://Videos@[fe80::1]:6543/video.mpg"},
        {"host", 0, "a", "", "zorv://host/a"},
        {"host", -1, "a", "", "zorv://host/a"},
        {"host", 6544, "", "", "zorv://host:6544/"},
        {"odd:name", 1, "a", "", "zorv://[odd:name]:1/a"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ZorvCoreContext::GenZorvURL(c.host, c.port, c.path, c.group),
                  QString(c.url));
        // The text form of the port says the same.
        EXPECT_EQ(ZorvCoreContext::GenZorvURL(c.host, QString::number(c.port),
                                              c.path, c.group),
                  QString(c.url));
    }
    EXPECT_EQ(ZorvCoreContext::GenZorvURL("host", QString("abc"), "a"),
              QString("zorv://host/a"));
}

TEST_F(CoreContextIdentityTest, IsThisHostComparesText)
{
    OverrideOnHost(kHost, "BackendServerIP", "192.168.1.5");
    OverrideOnHost(kHost, "BackendServerIP6", "fd00::5");

    struct Case { const char *addr; bool mine; };
    const Case cases[] = {
        {"192.168.1.5", true},
        {"fd00::5", true},
        {"192.168.001.005", false},
        {"FD00::5", false},
        {"fd00:0::5", false},
        {"192.168.1.6", false},
        {"", false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.addr);
        EXPECT_EQ(m_ctx->IsThisHost(c.addr), c.mine);
        EXPECT_EQ(m_ctx->IsThisHost(c.addr, kHost), c.mine);
        EXPECT_FALSE(m_ctx->IsThisHost(c.addr, "otherhost"));
    }

    // The master is the host whose address the MasterServerIP setting is.
    EXPECT_FALSE(m_ctx->IsMasterHost());
    Override("MasterServerIP", "192.168.1.5");
    EXPECT_TRUE(m_ctx->IsMasterHost());
    EXPECT_FALSE(m_ctx->IsMasterBackend());
    m_ctx->SetBackend(true);
    EXPECT_TRUE(m_ctx->IsMasterBackend());
    // The master backend knows its own name and does not connect to itself.
    EXPECT_EQ(m_ctx->GetMasterHostName(), kHost);
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_ctx->SafeConnectToMasterServer());
    });
    EXPECT_TRUE(log.contains(
        "ERROR: Master backend tried to connect back to itself!"));
    Override("MasterServerPort", "6550");
    EXPECT_EQ(m_ctx->GetMasterHostPrefix("Default", "/x.mpg"),
              QString("zorv://Default@192.168.1.5:6550/x.mpg"));
}

namespace {

// A machine with loopback interfaces only, with or without IPv6.
QList<ServerPoolInterface> LoopbackOnly(bool withIPv6)
{
    ServerPoolInterface lo;
    lo.name = "lo";
    lo.running = true;
    QNetworkAddressEntry v4;
    v4.setIp(QHostAddress("127.0.0.1"));
    v4.setPrefixLength(8);
    lo.entries << v4;
    if (withIPv6)
    {
        QNetworkAddressEntry v6;
        v6.setIp(QHostAddress("::1"));
        v6.setPrefixLength(128);
        lo.entries << v6;
    }
    return {lo};
}

} // namespace

TEST_F(CoreContextIdentityTest, BackendServerIP)
{
    struct Case
    {
        bool        machineHasIPv6;
        const char *ip4;
        const char *ip6;
        const char *result;
    };
    const Case cases[] = {
        {true, "192.168.1.5", "fd00::5", "fd00::5"},
        {true, "192.168.1.5", "::1", "192.168.1.5"},
        {true, "192.168.1.5", "0:0::1", "192.168.1.5"},
        {true, "127.0.0.1", "::1", "::1"},
        {true, "", "::1", "::1"},
        {true, "192.168.1.5", "", "192.168.1.5"},
        {true, "", "", ""},
        // Without IPv6 listen addresses the IPv6 setting is not read.
        {false, "192.168.1.5", "fd00::5", "192.168.1.5"},
        {false, "", "fd00::5", ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 / %2 / %3").arg(c.machineHasIPv6)
                         .arg(c.ip4, c.ip6).toStdString());
        const bool withIPv6 = c.machineHasIPv6;
        ServerPool::SetInterfaceLister([withIPv6] {
            return LoopbackOnly(withIPv6);
        });
        ServerPool::RefreshDefaultListen();
        ASSERT_EQ(ServerPool::DefaultListenIPv6().isEmpty(), !withIPv6);

        OverrideOnHost("ipnode", "BackendServerIP", c.ip4);
        OverrideOnHost("ipnode", "BackendServerIP6", c.ip6);
        QString result;
        QByteArray log = LoggedDuring([&] {
            result = m_ctx->GetBackendServerIP("ipnode");
        });
        EXPECT_EQ(result, QString(c.result));
        EXPECT_EQ(log.contains("No address defined for host: ipnode"),
                  QString(c.result).isEmpty());
    }
    ServerPool::SetInterfaceLister(ServerPool::InterfaceLister());
    ServerPool::RefreshDefaultListen();
}

TEST_F(CoreContextIdentityTest, BackendIsRunningLooksAtProcessNames)
{
    TempDir proc;
    proc.WriteFile("1/comm", "init\n");
    proc.WriteFile("77/comm", "zorvfrontend\n");
    proc.WriteFile("self/comm", "zorvbackend\n");     // not a process id
    ZorvCoreContext::SetProcDirForTesting(proc.Path());
    EXPECT_FALSE(m_ctx->BackendIsRunning());

    proc.WriteFile("4242/comm", "ZorvBackend\n");
    EXPECT_TRUE(m_ctx->BackendIsRunning());
    ZorvCoreContext::SetProcDirForTesting(QString());
}

TEST_F(CoreContextIdentityTest, LanguageAndPluginVersion)
{
    m_ctx->ResetLanguage();
    EXPECT_EQ(m_ctx->GetLanguageAndVariant(), "en_us");
    EXPECT_EQ(m_ctx->GetLanguage(), "en");

    EXPECT_TRUE(m_ctx->TestPluginVersion("demo", "0.1", "0.1"));
    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(m_ctx->TestPluginVersion("demo", "0.1", "0.1.1"));
    });
    EXPECT_TRUE(log.contains(
        "Plugin demo (0.1.1) binary version does not match libraries (0.1)"));

    // Returns at once without a signal to wait for.
    m_ctx->WaitUntilSignals(nullptr);
}

namespace {

class CountingManager : public ZorvPluginManager
{
  public:
    explicit CountingManager(int *deleted) : m_deleted(deleted) {}
    ~CountingManager() override { ++*m_deleted; }

  private:
    int *m_deleted;
};

// Records on which thread its slot ran.
class PlaybackClient : public QObject
{
    Q_OBJECT
  public:
    QAtomicInt       m_calls {0};
    QAtomicPointer<QThread> m_ranOn {nullptr};

  public slots:
    void AboutToStart(void)
    {
        m_ranOn = QThread::currentThread();
        m_calls.fetchAndAddOrdered(1);
    }
};

} // namespace

TEST_F(CoreContextIdentityTest, PluginManagerIsOwned)
{
    int deleted = 0;
    auto *first = new CountingManager(&deleted);
    m_ctx->SetPluginManager(first);
    m_ctx->SetPluginManager(first);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(m_ctx->GetPluginManager(), first);

    m_ctx->SetPluginManager(new CountingManager(&deleted));
    EXPECT_EQ(deleted, 1);
    m_ctx->SetPluginManager(nullptr);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(m_ctx->GetPluginManager(), nullptr);
}

TEST_F(CoreContextIdentityTest, WantingPlaybackCallsEveryOtherClient)
{
    PlaybackClient caller;
    PlaybackClient sameThread;
    PlaybackClient otherThread;
    QThread worker;
    otherThread.moveToThread(&worker);
    worker.start();

    m_ctx->RegisterForPlayback(&caller, SLOT(AboutToStart()));
    m_ctx->RegisterForPlayback(&sameThread, SLOT(AboutToStart()));
    m_ctx->RegisterForPlayback(&otherThread, SLOT(AboutToStart()));
    m_ctx->RegisterForPlayback(nullptr, SLOT(AboutToStart()));
    m_ctx->RegisterForPlayback(&caller, nullptr);

    EXPECT_FALSE(m_ctx->InWantingPlayback());
    m_ctx->WantingPlayback(&caller);
    EXPECT_EQ(caller.m_calls.loadAcquire(), 0);
    EXPECT_EQ(sameThread.m_calls.loadAcquire(), 1);
    EXPECT_EQ(sameThread.m_ranOn.loadAcquire(), QThread::currentThread());
    EXPECT_EQ(otherThread.m_calls.loadAcquire(), 1);
    EXPECT_EQ(otherThread.m_ranOn.loadAcquire(), &worker);

    // Connections are back as they were: the caller hears the next one.
    m_ctx->WantingPlayback(&sameThread);
    EXPECT_EQ(caller.m_calls.loadAcquire(), 1);
    EXPECT_EQ(sameThread.m_calls.loadAcquire(), 1);
    EXPECT_EQ(otherThread.m_calls.loadAcquire(), 2);

    m_ctx->TVInWantingPlayback(true);
    EXPECT_TRUE(m_ctx->InWantingPlayback());
    m_ctx->TVInWantingPlayback(false);

    m_ctx->UnregisterForPlayback(&caller);
    m_ctx->UnregisterForPlayback(&sameThread);
    m_ctx->UnregisterForPlayback(&otherThread);
    worker.quit();
    worker.wait();
    otherThread.moveToThread(QThread::currentThread());
}

TEST_F(CoreContextIdentityTest, RegisteringTwiceConnectsOnce)
{
    PlaybackClient client;
    m_ctx->RegisterForPlayback(&client, SLOT(AboutToStart()));
    m_ctx->RegisterForPlayback(&client, SLOT(AboutToStart()));
    m_ctx->WantingPlayback(nullptr);
    EXPECT_EQ(client.m_calls.loadAcquire(), 1);

    m_ctx->UnregisterForPlayback(&client);
    m_ctx->WantingPlayback(nullptr);
    EXPECT_EQ(client.m_calls.loadAcquire(), 1);
}

TEST(CoreContextTeardown, StepsRunInOrder)
{
    QProcess child;
    child.start(TEST_CORECTX_TEARDOWN_PATH, QStringList());
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_TRUE(out.contains("I steps=1,2,3,4,5,6,7,8,9,10\n")) << out.constData();
    // The plug-in manager outlives the teardown.
    EXPECT_TRUE(out.contains("I pluginmanagerdeleted=0\n")) << out.constData();
}

#include "test_zorvcorecontext_identity.moc"
