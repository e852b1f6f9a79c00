#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sys/stat.h>

#include <QAbstractNetworkCache>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "fakefileserver.h"
#include "httpfixture.h"
#include "hooks/zorvclock.h"
#include "network/remotefile.h"
#include "outputcapture.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "system/zorvdirs.h"
#include "network/zorvdownloadmanager.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"
#include "zorvversion.h"

namespace {

// The configuration directory is resolved once per process: point it at a
// directory of our own before anything asks, and keep proxies out.
const QString &ConfDir(void)
{
    static const QString s_dir = [] {
        QString dir = QDir::tempPath() +
                      QString("/zorv-dlmanager-%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        // A copy that outlives the static below, whose destructor runs
        // before this handler.
        static const QString *s_remove = new QString(dir);
        std::atexit([] { QDir(*s_remove).removeRecursively(); });
        return dir;
    }();
    return s_dir;
}

class DownloadManagerTest : public ::testing::Test
{
  public:
    static void SetUpTestSuite(void)
    {
        // Once per process and before any logging starts: the environment
        // must not change under the logger thread.
        static bool s_once = [] {
            qputenv("ZORVCONFDIR", ConfDir().toLocal8Bit());
            InitializeZorvDirs();
            for (const char *var : {"http_proxy", "HTTP_PROXY", "https_proxy",
                                    "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
                qunsetenv(var);
            if (!gCoreContext)
                gCoreContext = new ZorvCoreContext("0.1", nullptr);
            gCoreContext->SetLocalHostname("dlhost");
            return true;
        }();
        Q_UNUSED(s_once);
        s_http = new HttpFixture();
    }

    static void TearDownTestSuite(void)
    {
        ShutdownZorvDownloadManager();
        delete s_http;
        s_http = nullptr;
    }

  protected:
    static ZorvDownloadManager *DM(void) { return GetZorvDownloadManager(); }

    static QString Url(const QString &path) { return s_http->url(path); }

    static HttpRoute Body(const QByteArray &body)
    {
        HttpRoute r;
        r.body = body;
        return r;
    }

    static QByteArray Logged(const std::function<void()> &fn)
    {
        verboseMask |= VB_GENERAL | VB_FILE | VB_NETWORK;
        if (logLevel < LOG_DEBUG)
            logLevel = LOG_DEBUG;
        logStart(QString(), 0, 0, -1, LOG_DEBUG, false, false);
        static int s_marker = 0;
        const QByteArray marker = "dl-test-marker-" + QByteArray::number(++s_marker);
        OutputCapture capture(1);
        fn();
        LOG(VB_GENERAL, LOG_INFO, QString(marker));
        capture.WaitFor(marker);
        return capture.Stop();
    }

    static HttpFixture *s_http;
    TempDir m_tmp;
};

HttpFixture *DownloadManagerTest::s_http = nullptr;

// Records the manager's events; they arrive through the test thread's
// event queue.
class Listener : public QObject
{
  public:
    bool event(QEvent *e) override
    {
        if (e->type() == ZorvEvent::ZorvEventMessage)
        {
            auto *ze = static_cast<ZorvEvent *>(e);
            messages << ze->Message();
            extras << ze->ExtraDataList();
            return true;
        }
        return QObject::event(e);
    }

    // Pumps the test thread's events until FINISHED arrived (bounded).
    bool WaitFinished(int count = 1, int timeoutMs = 15000)
    {
        QElapsedTimer t;
        t.start();
        while (messages.count("DOWNLOAD_FILE FINISHED") < count && t.elapsed() < timeoutMs)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
        return messages.count("DOWNLOAD_FILE FINISHED") >= count;
    }

    QStringList Finished(int n = 0) const
    {
        int seen = 0;
        for (int i = 0; i < messages.size(); ++i)
        {
            if (messages[i] == "DOWNLOAD_FILE FINISHED" && seen++ == n)
                return extras[i];
        }
        return QStringList();
    }

    QStringList messages;
    QList<QStringList> extras;
};

QByteArray Pattern(int size)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = char('a' + (i * 7) % 26);
    return b;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---------------------------------------------------------------------------

TEST_F(DownloadManagerTest, BlockingDownloadsIntoFileBytesAndReply)
{
    const QByteArray body = Pattern(100000);
    s_http->setRoute("/blob", Body(body));

    const QString file = m_tmp.FilePath("deep/er/blob.bin");
    ASSERT_TRUE(DM()->download(Url("/blob"), file, true));
    EXPECT_EQ(ReadFile(file), body);
    EXPECT_TRUE(QDir(m_tmp.Path() + "/deep/er").entryList(QDir::Hidden | QDir::Files)
                    == QStringList("blob.bin"));   // no part file left

    QByteArray bytes("old");
    ASSERT_TRUE(DM()->download(Url("/blob"), &bytes, true));
    EXPECT_EQ(bytes, body);

    QNetworkReply *reply = DM()->download(Url("/blob"), true);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->readAll(), body);
    reply->deleteLater();

    const QList<HttpRequestSeen> seen = s_http->requests("/blob");
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().headers.value("user-agent"),
              QByteArray("ZorvTV v") + ZORV_SOURCE_VERSION + " ZorvDownloadManager");
}

TEST_F(DownloadManagerTest, PostSendsTheBodyAndTakesTheReply)
{
    s_http->setRoute("/post", Body("thanks"));
    QByteArray data("name=value");
    ASSERT_TRUE(DM()->post(Url("/post"), &data));
    EXPECT_EQ(data, "thanks");
    auto seen = s_http->requests("/post");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "name=value");

    bool result = true;
    QByteArray log = Logged([&] { result = DM()->post(Url("/post"), nullptr); });
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains("DownloadManager: post(), data is NULL!")) << log.constData();
    EXPECT_EQ(s_http->hits("/post"), 1);
}

void FillCredentials(QNetworkReply *, QAuthenticator *auth, void *arg)
{
    ++*static_cast<int *>(arg);
    auth->setUser("user");
    auth->setPassword("pass");
}

TEST_F(DownloadManagerTest, ExtraHeadersAndAuthentication)
{
    HttpRoute r = Body("secret");
    r.requireAuth = "user:pass";
    s_http->setRoute("/auth", r);

    QHash<QByteArray, QByteArray> headers;
    headers["User-Agent"] = "SOAP client";
    headers["X-Extra"] = "1";
    headers["X-Empty"] = "";
    int calls = 0;
    const QString file = m_tmp.FilePath("auth.txt");
    ASSERT_TRUE(DM()->downloadAuth(Url("/auth"), file, true, FillCredentials,
                                   &calls, &headers));
    EXPECT_EQ(ReadFile(file), "secret");
    EXPECT_GE(calls, 1);
    auto seen = s_http->requests("/auth");
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().headers.value("user-agent"), "SOAP client");
    EXPECT_EQ(seen.last().headers.value("x-extra"), "1");
    EXPECT_FALSE(seen.last().headers.contains("x-empty"));
}

TEST_F(DownloadManagerTest, CacheIsPreferredForTwelveMinutes)
{
    // No expiry and no last-modified time: by the HTTP freshness rules
    // alone nothing would come from the cache, so only the manager's
    // twelve-minute preference decides.
    auto route = [](qint64 dateAge) {
        HttpRoute r = Body("cached body");
        r.headers << qMakePair(QByteArray("Date"), HttpDate(-dateAge));
        return r;
    };

    QByteArray data;
    s_http->setRoute("/fresh", route(11 * 60));
    ASSERT_TRUE(DM()->download(Url("/fresh"), &data));
    EXPECT_EQ(s_http->hits("/fresh"), 1);
    ASSERT_TRUE(DM()->download(Url("/fresh"), &data));
    EXPECT_EQ(data, "cached body");
    EXPECT_EQ(s_http->hits("/fresh"), 1);   // from the cache
    ASSERT_TRUE(DM()->download(Url("/fresh"), &data, true));
    EXPECT_EQ(s_http->hits("/fresh"), 2);   // reload goes to the network

    s_http->setRoute("/stale", route(13 * 60));
    ASSERT_TRUE(DM()->download(Url("/stale"), &data));
    ASSERT_TRUE(DM()->download(Url("/stale"), &data));
    EXPECT_EQ(s_http->hits("/stale"), 2);

    EXPECT_TRUE(QDir(ConfDir() + "/Cache-" + QCoreApplication::applicationName() +
                     "-dlhost").exists());
}

TEST_F(DownloadManagerTest, LastModifiedFromCacheOrHead)
{
    auto route = [](qint64 lmAge, qint64 dateAge) {
        HttpRoute r = Body("x");
        r.headers << qMakePair(QByteArray("Date"), HttpDate(-dateAge))
                  << qMakePair(QByteArray("Last-Modified"), HttpDate(-lmAge));
        return r;
    };
    QByteArray data;

    s_http->setRoute("/lm30", route(30 * 60, 0));
    ASSERT_TRUE(DM()->download(Url("/lm30"), &data, true));
    QDateTime lm = DM()->GetLastModified(Url("/lm30"));
    EXPECT_EQ(s_http->hits("/lm30"), 1);
    EXPECT_NEAR(lm.secsTo(QDateTime::currentDateTimeUtc()), 30 * 60, 5);

    s_http->setRoute("/lm2h", route(2 * 3600, 10 * 60));
    ASSERT_TRUE(DM()->download(Url("/lm2h"), &data, true));
    lm = DM()->GetLastModified(Url("/lm2h"));
    EXPECT_EQ(s_http->hits("/lm2h"), 1);
    EXPECT_NEAR(lm.secsTo(QDateTime::currentDateTimeUtc()), 2 * 3600, 5);

    s_http->setRoute("/lmold", route(2 * 3600, 30 * 60));
    ASSERT_TRUE(DM()->download(Url("/lmold"), &data, true));
    lm = DM()->GetLastModified(Url("/lmold"));
    ASSERT_EQ(s_http->hits("/lmold"), 2);
    EXPECT_EQ(s_http->requests("/lmold").last().method, "HEAD");
    EXPECT_NEAR(lm.secsTo(QDateTime::currentDateTimeUtc()), 2 * 3600, 5);
}

TEST_F(DownloadManagerTest, ReloadedEntryReplacesWhatTheCacheKnew)
{
    // The cache's metadata is read many times a request and kept in memory;
    // a reload that stores a new entry must replace what was kept. Dated
    // when it was last modified, an entry is stale at once, so the reload
    // goes to the network.
    auto route = [](qint64 lmAge) {
        HttpRoute r = Body("x");
        r.headers << qMakePair(QByteArray("Date"), HttpDate(-lmAge))
                  << qMakePair(QByteArray("Last-Modified"), HttpDate(-lmAge));
        return r;
    };
    QByteArray data;
    s_http->setRoute("/changing", route(30 * 60));
    ASSERT_TRUE(DM()->download(Url("/changing"), &data, true));
    QDateTime lm = DM()->GetLastModified(Url("/changing"));
    EXPECT_NEAR(lm.secsTo(QDateTime::currentDateTimeUtc()), 30 * 60, 5);

    s_http->setRoute("/changing", route(40 * 60));
    ASSERT_TRUE(DM()->download(Url("/changing"), &data, true));
    lm = DM()->GetLastModified(Url("/changing"));
    EXPECT_NEAR(lm.secsTo(QDateTime::currentDateTimeUtc()), 40 * 60, 5);
    // Both answered from the cache: no HEAD request.
    EXPECT_EQ(s_http->hits("/changing"), 2);
}

TEST_F(DownloadManagerTest, QueuedDownloadStreamsToFileWithEvents)
{
    const QByteArray body = Pattern(300000);
    HttpRoute r = Body(body);
    r.chunkSize = 50000;
    r.chunkDelayMs = 20;
    s_http->setRoute("/queued", r);

    const QString file = m_tmp.WriteFile("queued.bin", "an older, longer file that must go away");
    Listener listener;
    DM()->queueDownload(Url("/queued"), file, &listener, true);
    ASSERT_TRUE(listener.WaitFinished());

    EXPECT_EQ(ReadFile(file), body);
    EXPECT_EQ(listener.messages.count("DOWNLOAD_FILE FINISHED"), 1);
    EXPECT_GE(listener.messages.count("DOWNLOAD_FILE UPDATE"), 1);
    const QStringList fin = listener.Finished();
    ASSERT_EQ(fin.size(), 5);
    EXPECT_EQ(fin[0], Url("/queued"));
    EXPECT_EQ(fin[1], file);
    EXPECT_EQ(fin[2].toLongLong(), QFileInfo(file).size());
    EXPECT_EQ(fin[3], "");
    EXPECT_EQ(fin[4], "0");
    const int update = listener.messages.indexOf("DOWNLOAD_FILE UPDATE");
    EXPECT_EQ(listener.extras[update].size(), 4);
}

TEST_F(DownloadManagerTest, SameUrlNeverOverlaps)
{
    HttpRoute r = Body(Pattern(20000));
    r.chunkSize = 5000;
    r.chunkDelayMs = 30;
    s_http->setRoute("/one?x=1", r);

    Listener listener;
    DM()->queueDownload(Url("/one?x=1"), m_tmp.FilePath("a"), &listener, true);
    DM()->queueDownload(Url("/one?x=1"), m_tmp.FilePath("b"), &listener, true);
    // Written differently, the same URL once normalized.
    DM()->queueDownload(s_http->url("/one?x=1").replace("http:", "HTTP:"),
                        m_tmp.FilePath("c"), &listener, true);
    ASSERT_TRUE(listener.WaitFinished(3));
    EXPECT_EQ(s_http->hits("/one?x=1"), 3);
    EXPECT_EQ(s_http->maxOverlap("/one?x=1"), 1);
}

TEST_F(DownloadManagerTest, RedirectsAreFollowedWithinTheRules)
{
    HttpRoute target = Body("arrived");
    s_http->setRoute("/target", target);
    HttpRoute hop;
    hop.status = 302;
    hop.reason = "Found";
    hop.headers << qMakePair(QByteArray("Location"), Url("/target").toLatin1());
    s_http->setRoute("/hop", hop);

    QByteArray data;
    ASSERT_TRUE(DM()->download(Url("/hop"), &data, true));
    EXPECT_EQ(data, "arrived");
    auto seen = s_http->requests("/target");
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.last().headers.value("user-agent"),
              QByteArray("ZorvDownloadManager v") + ZORV_SOURCE_VERSION);

    // A redirect to where the last one pointed ends the request with the
    // body it has.
    HttpRoute self;
    self.status = 302;
    self.reason = "Found";
    self.body = "self body";
    self.headers << qMakePair(QByteArray("Location"), Url("/self").toLatin1());
    s_http->setRoute("/self", self);
    ASSERT_TRUE(DM()->download(Url("/self"), &data, true));
    EXPECT_EQ(data, "self body");
    EXPECT_EQ(s_http->hits("/self"), 2);

    // A -> B -> A ... stops after ten redirects.
    HttpRoute a, b;
    a.status = b.status = 302;
    a.headers << qMakePair(QByteArray("Location"), Url("/b").toLatin1());
    b.headers << qMakePair(QByteArray("Location"), Url("/a").toLatin1());
    s_http->setRoute("/a", a);
    s_http->setRoute("/b", b);
    Listener listener;
    QByteArray loopData;
    DM()->queueDownload(new QNetworkRequest(QUrl(Url("/a"))), &loopData, &listener);
    ASSERT_TRUE(listener.WaitFinished());
    EXPECT_EQ(listener.Finished()[4].toInt(), int(QNetworkReply::TooManyRedirectsError));
    EXPECT_EQ(s_http->hits("/a") + s_http->hits("/b"), 11);

    // Never to another scheme, never from https down to http.
    HttpRoute toFile;
    toFile.status = 302;
    toFile.headers << qMakePair(QByteArray("Location"), QByteArray("file:///etc/hostname"));
    s_http->setRoute("/tofile", toFile);
    EXPECT_FALSE(DM()->download(Url("/tofile"), &data, true));

    struct Case { const char *from, *to; int count; QNetworkReply::NetworkError expect; };
    const Case cases[] =
    {
        {"http://h/a", "http://h/b", 0, QNetworkReply::NoError},
        {"http://h/a", "https://h/b", 9, QNetworkReply::NoError},
        {"https://h/a", "https://h/b", 0, QNetworkReply::NoError},
        {"https://h/a", "http://h/b", 0, QNetworkReply::InsecureRedirectError},
        {"http://h/a", "file:///etc/hostname", 0, QNetworkReply::InsecureRedirectError},
        {"http://h/a", "ftp://h/b", 0, QNetworkReply::InsecureRedirectError},
        {"http://h/a", "http://h/b", 10, QNetworkReply::TooManyRedirectsError},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(ZorvDownloadManager::CheckRedirect(QUrl(c.from), QUrl(c.to), c.count),
                  c.expect) << c.from << " -> " << c.to;
    }
    EXPECT_TRUE(ZorvDownloadManager::redirectUrl(QUrl("http://h/x"), QUrl("http://h/x")).isEmpty());
    EXPECT_EQ(ZorvDownloadManager::redirectUrl(QUrl("http://h/y"), QUrl("http://h/x")),
              QUrl("http://h/y"));
}

TEST_F(DownloadManagerTest, RedirectedPostKeepsItsBody)
{
    s_http->setRoute("/post-target", Body("posted"));
    HttpRoute hop;
    hop.status = 302;
    hop.reason = "Found";
    hop.body = "moved";
    hop.headers << qMakePair(QByteArray("Location"), Url("/post-target").toLatin1());
    s_http->setRoute("/post-hop", hop);

    QByteArray data("name=value");
    ASSERT_TRUE(DM()->post(Url("/post-hop"), &data));
    EXPECT_EQ(data, "posted");
    auto seen = s_http->requests("/post-target");
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "name=value");
}

TEST_F(DownloadManagerTest, CachedRedirectLoopEndsEveryRequest)
{
    // Two permanent redirects pointing at each other, kept by the cache.
    HttpRoute p, q;
    p.status = q.status = 301;
    p.reason = q.reason = "Moved Permanently";
    p.headers << qMakePair(QByteArray("Location"), Url("/q").toLatin1());
    q.headers << qMakePair(QByteArray("Location"), Url("/p").toLatin1());
    for (HttpRoute *r : {&p, &q})
    {
        r->body = "moved";
        r->headers << qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=3600"));
    }
    s_http->setRoute("/p", p);
    s_http->setRoute("/q", q);

    QByteArray data;
    EXPECT_FALSE(DM()->download(Url("/p"), &data, true));
    const int hits = s_http->hits("/p") + s_http->hits("/q");

    bool first = true, second = true;
    QByteArray log = Logged([&] {
        first = DM()->download(Url("/p"), &data);
        second = DM()->download(Url("/p"), &data);
    });
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);   // not stuck behind the first
    EXPECT_EQ(s_http->hits("/p") + s_http->hits("/q"), hits);
    EXPECT_TRUE(log.contains("Cache Redirection limit reached for")) << log.constData();

    Listener listener;
    DM()->queueDownload(Url("/p"), m_tmp.FilePath("loop"), &listener);
    ASSERT_TRUE(listener.WaitFinished());
    EXPECT_EQ(listener.Finished()[4].toInt(), int(QNetworkReply::TooManyRedirectsError));
}

TEST_F(DownloadManagerTest, FailedSaveIsReported)
{
    s_http->setRoute("/save", Body("payload"));
    m_tmp.WriteFile("blocker", "a file where a directory should be");
    const QString target = m_tmp.FilePath("blocker/sub/out.bin");

    EXPECT_FALSE(DM()->download(Url("/save"), target, true));

    Listener listener;
    DM()->queueDownload(Url("/save"), target, &listener, true);
    ASSERT_TRUE(listener.WaitFinished());
    const QStringList fin = listener.Finished();
    EXPECT_EQ(fin[4].toInt(), int(QNetworkReply::UnknownNetworkError));
    EXPECT_FALSE(fin[3].isEmpty());
}

TEST_F(DownloadManagerTest, OnlyWebUrlsAreFetched)
{
    QByteArray data;
    EXPECT_FALSE(DM()->download("file:///etc/hostname", &data, true));
    EXPECT_TRUE(data.isEmpty());

    Listener listener;
    DM()->queueDownload("qrc:/x", m_tmp.FilePath("qrc"), &listener);
    ASSERT_TRUE(listener.WaitFinished());
    EXPECT_EQ(listener.Finished()[4].toInt(), int(QNetworkReply::ProtocolUnknownError));
    EXPECT_FALSE(QFile::exists(m_tmp.FilePath("qrc")));
}

TEST_F(DownloadManagerTest, ErrorsWriteNothing)
{
    Listener listener;
    const QString file = m_tmp.FilePath("missing.bin");
    DM()->queueDownload(Url("/nothing-here"), file, &listener, true);
    ASSERT_TRUE(listener.WaitFinished());
    EXPECT_FALSE(QFile::exists(file));
    const QStringList fin = listener.Finished();
    EXPECT_EQ(fin[4].toInt(), int(QNetworkReply::ContentNotFoundError));
    EXPECT_FALSE(fin[3].isEmpty());
    EXPECT_TRUE(QDir(m_tmp.Path()).entryList(QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(DownloadManagerTest, FailedReplyDownloadLeavesNothingBehind)
{
    // The reply-returning form hands out only good replies; a failed one
    // and its record go, whichever way the error reached the caller.
    const int before = ZorvDownloadManager::LiveRecordsForTesting();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(DM()->download(Url("/no-reply-here"), true), nullptr);
    EXPECT_EQ(s_http->hits("/no-reply-here"), 5);

    QElapsedTimer t;
    t.start();
    while (ZorvDownloadManager::LiveRecordsForTesting() > before && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(ZorvDownloadManager::LiveRecordsForTesting(), before);
}

TEST_F(DownloadManagerTest, StalledBlockingDownloadGivesUp)
{
    HttpRoute r = Body(Pattern(10000));
    r.stallAfter = 100;
    s_http->setRoute("/stall", r);

    s_http->setRoute("/stall-file", r);

    const int before = ZorvDownloadManager::LiveRecordsForTesting();
    QByteArray data("untouched");
    const QString file = m_tmp.FilePath("stalled.bin");
    std::atomic<bool> done {false}, fileDone {false};
    bool result = true, fileResult = true;
    QThread *caller = QThread::create([&] {
        result = DM()->download(Url("/stall"), &data, true);
        done = true;
    });
    QThread *fileCaller = QThread::create([&] {
        fileResult = DM()->download(Url("/stall-file"), file, true);
        fileDone = true;
    });
    caller->start();
    fileCaller->start();
    // Let the requests reach the server, then move the clock past the limit.
    QElapsedTimer t;
    t.start();
    while ((s_http->hits("/stall") == 0 || s_http->hits("/stall-file") == 0) &&
           t.elapsed() < 10000)
        QThread::msleep(10);
    // Progress that comes late sets its own time: move the clock again
    // until both callers gave up.
    t.restart();
    while ((!done || !fileDone) && t.elapsed() < 30000)
    {
        ZorvDownloadManager::AdvanceClockForTesting(61 * 1000);
        QThread::msleep(300);
    }
    caller->wait(15000);
    fileCaller->wait(15000);
    delete caller;
    delete fileCaller;
    ASSERT_TRUE(done);
    ASSERT_TRUE(fileDone);
    EXPECT_FALSE(result);
    EXPECT_FALSE(fileResult);
    EXPECT_EQ(data, "untouched");

    // The aborted records are freed by the manager, and the late end of
    // the file request left neither the file nor a part file.
    t.restart();
    while (ZorvDownloadManager::LiveRecordsForTesting() > before && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(ZorvDownloadManager::LiveRecordsForTesting(), before);
    EXPECT_TRUE(QDir(m_tmp.Path()).entryList(QDir::Hidden | QDir::Files).isEmpty());
}

TEST_F(DownloadManagerTest, CancellationFromAnotherThread)
{
    HttpRoute r = Body(Pattern(10000));
    r.stallAfter = 10;
    s_http->setRoute("/cancel", r);

    const int before = ZorvDownloadManager::LiveRecordsForTesting();
    std::atomic<bool> done {false};
    bool result = true;
    QThread *caller = QThread::create([&] {
        QByteArray data;
        result = DM()->download(Url("/cancel"), &data, true);
        done = true;
    });
    caller->start();

    // The blocked caller's request on the wire, and a queued one for the
    // same URL waiting behind it.
    QElapsedTimer t;
    t.start();
    while (s_http->hits("/cancel") == 0 && t.elapsed() < 10000)
        QThread::msleep(10);
    ASSERT_EQ(s_http->hits("/cancel"), 1);
    Listener listener;
    DM()->queueDownload(Url("/cancel"), m_tmp.FilePath("c2"), &listener, true);
    QByteArray log = Logged([&] {
        DM()->cancelDownload(Url("/cancel"), true);
        caller->wait(30000);
    });
    delete caller;
    ASSERT_TRUE(done);
    EXPECT_FALSE(result);
    EXPECT_TRUE(log.contains(QString("downloadNow('%1'): failed, error %2")
                                 .arg(Url("/cancel"))
                                 .arg(int(QNetworkReply::OperationCanceledError))
                                 .toLocal8Bit())) << log.constData();
    // The queued record of the URL was cancelled with it: it never finishes.
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.messages.count("DOWNLOAD_FILE FINISHED"), 0);

    t.restart();
    while (ZorvDownloadManager::LiveRecordsForTesting() > before && t.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_EQ(ZorvDownloadManager::LiveRecordsForTesting(), before);
}

TEST_F(DownloadManagerTest, RemovedListenerGetsNothing)
{
    HttpRoute r = Body(Pattern(40000));
    r.chunkSize = 10000;
    r.chunkDelayMs = 50;
    s_http->setRoute("/removed", r);

    auto *listener = new Listener;
    Listener witness;
    DM()->queueDownload(Url("/removed"), m_tmp.FilePath("r1"), listener, true);
    DM()->removeListener(listener);
    DM()->queueDownload(Url("/removed"), m_tmp.FilePath("r2"), &witness, true);
    ASSERT_TRUE(witness.WaitFinished());
    QCoreApplication::processEvents();
    EXPECT_TRUE(listener->messages.isEmpty());
    EXPECT_EQ(s_http->hits("/removed"), 2);
    EXPECT_FALSE(QFile::exists(m_tmp.FilePath("r1")));
    delete listener;
}

TEST_F(DownloadManagerTest, SaveFile)
{
    EXPECT_FALSE(DM()->saveFile(m_tmp.FilePath("empty"), QByteArray()));
    EXPECT_FALSE(QFile::exists(m_tmp.FilePath("empty")));

    const QString deep = m_tmp.FilePath("x/y/z/file");
    EXPECT_TRUE(DM()->saveFile(deep, "one"));
    EXPECT_TRUE(DM()->saveFile(deep, "two", true));
    EXPECT_EQ(ReadFile(deep), "onetwo");

    m_tmp.WriteFile("plain", "a file where a directory should be");
    const QString blocked = m_tmp.FilePath("plain/sub/file");
    bool ok = true;
    QByteArray log = Logged([&] { ok = DM()->saveFile(blocked, "data"); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains(QString("Failed to create: '%1'")
                                 .arg(m_tmp.FilePath("plain/sub")).toLocal8Bit()))
        << log.constData();
}

TEST_F(DownloadManagerTest, CookieJarsSurviveAFile)
{
    QNetworkCookieJar jar;
    QNetworkCookie session("session", "abc");
    session.setDomain("127.0.0.1");
    session.setPath("/");
    QNetworkCookie lasting("lasting", "xyz");
    lasting.setDomain("127.0.0.1");
    lasting.setPath("/");
    lasting.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(3));
    jar.insertCookie(session);
    jar.insertCookie(lasting);

    DM()->setCookieJar(new ZorvCookieJar(jar));
    const QString file = m_tmp.FilePath("cookies.txt");
    DM()->saveCookieJar(file);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);

    QByteArray log = Logged([&] { DM()->loadCookieJar(m_tmp.FilePath("nope.txt")); });
    EXPECT_TRUE(log.contains(QString("ZorvCookieJar::load() failed to open file "
                                     "for reading: %1")
                                 .arg(m_tmp.FilePath("nope.txt")).toLocal8Bit()))
        << log.constData();
    std::unique_ptr<QNetworkCookieJar> empty(DM()->copyCookieJar());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->cookiesForUrl(QUrl(Url("/"))).isEmpty());

    DM()->loadCookieJar(file);
    std::unique_ptr<QNetworkCookieJar> copy(DM()->copyCookieJar());
    QStringList names;
    for (const QNetworkCookie &c : copy->cookiesForUrl(QUrl(Url("/"))))
        names << QString(c.name());
    names.sort();
    EXPECT_EQ(names, QStringList({"lasting", "session"}));
}

TEST_F(DownloadManagerTest, HeadersFromTheCacheAreCaseSensitive)
{
    QNetworkCacheMetaData md;
    md.setUrl(QUrl("http://h/x"));
    md.setRawHeaders({qMakePair(QByteArray("Location"), QByteArray("http://h/y"))});
    EXPECT_EQ(ZorvDownloadManager::getHeader(md, "Location"), "http://h/y");
    EXPECT_TRUE(ZorvDownloadManager::getHeader(md, "location").isNull());
}

// zorv:// URLs go whole through RemoteFile to the backend that serves the
// file; here a stand-in serving a temporary directory.
class RemoteDownloadTest : public DownloadManagerTest
{
  protected:
    void SetUp(void) override
    {
        m_server = std::make_unique<FakeFileServer>(m_tmp.Path());
        ASSERT_TRUE(m_server->IsListening());
        GetZorvDB()->IgnoreDatabase(true);
        gCoreContext->OverrideSettingForSession("MasterServerIP", "127.0.0.1");
        gCoreContext->OverrideSettingForSession("MasterServerPort",
                                                QString::number(m_server->Port()));
    }

    void TearDown(void) override
    {
        ZorvClock::SetForTesting(nullptr);
        m_server.reset();
        gCoreContext->ClearOverrideSettingForSession("MasterServerIP");
        gCoreContext->ClearOverrideSettingForSession("MasterServerPort");
    }

    QString ZorvUrl(const QString &name) const
    {
        return QString("zorv://Videos@127.0.0.1:%1/%2").arg(m_server->Port()).arg(name);
    }

    static qint64 FastClock(void)
    {
        static std::atomic<qint64> s_now {0};
        return s_now += 2500;
    }

    std::unique_ptr<FakeFileServer> m_server;
};

TEST_F(RemoteDownloadTest, BlockingDownloadGetsTheFile)
{
    const QByteArray content = Pattern(1500000);
    m_tmp.WriteFile("show.mpg", content);
    QByteArray data;
    ASSERT_TRUE(DM()->download(ZorvUrl("show.mpg"), &data));
    EXPECT_TRUE(data == content);

    const QString out = m_tmp.FilePath("copy/show.mpg");
    ASSERT_TRUE(DM()->download(ZorvUrl("show.mpg"), out));
    EXPECT_TRUE(ReadFile(out) == content);
}

TEST_F(RemoteDownloadTest, SlowTransferFailsTheBlockingCall)
{
    m_tmp.WriteFile("slow.mpg", Pattern(100000));
    m_server->SetStall(true);

    const int before = ZorvDownloadManager::LiveRecordsForTesting();
    std::atomic<bool> done {false};
    bool result = true;
    QThread *caller = QThread::create([&] {
        QByteArray data;
        result = DM()->download(ZorvUrl("slow.mpg"), &data);
        done = true;
    });
    caller->start();
    ASSERT_TRUE(m_server->WaitForRequests("QUERY_FILETRANSFER", 1));
    ZorvDownloadManager::AdvanceClockForTesting(21 * 1000);
    caller->wait(15000);
    delete caller;
    ASSERT_TRUE(done);
    EXPECT_FALSE(result);

    // The transfer still runs; once the backend goes away it ends, and the
    // manager frees the record then.
    ZorvClock::SetForTesting(FastClock);
    m_server.reset();
    QElapsedTimer t;
    t.start();
    while (ZorvDownloadManager::LiveRecordsForTesting() > before && t.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_EQ(ZorvDownloadManager::LiveRecordsForTesting(), before);
}

TEST_F(RemoteDownloadTest, CancelledTransferKeepsItsRecordUntilItEnds)
{
    m_tmp.WriteFile("held.mpg", Pattern(100000));
    m_server->SetStall(true);

    const int before = ZorvDownloadManager::LiveRecordsForTesting();
    Listener listener;
    const QString out = m_tmp.FilePath("held-copy.mpg");
    DM()->queueDownload(ZorvUrl("held.mpg"), out, &listener);
    ASSERT_TRUE(m_server->WaitForRequests("QUERY_FILETRANSFER", 1));

    // Cancelled while the transfer still runs: the record stays for it.
    DM()->cancelDownload(ZorvUrl("held.mpg"), true);
    EXPECT_EQ(ZorvDownloadManager::LiveRecordsForTesting(), before + 1);

    // The transfer ends when the backend goes; only then is the record
    // freed, and the cancelled request reports and writes nothing.
    ZorvClock::SetForTesting(FastClock);
    m_server.reset();
    QElapsedTimer t;
    t.start();
    while (ZorvDownloadManager::LiveRecordsForTesting() > before && t.elapsed() < 20000)
        QThread::msleep(20);
    EXPECT_EQ(ZorvDownloadManager::LiveRecordsForTesting(), before);
    QCoreApplication::processEvents();
    EXPECT_EQ(listener.messages.count("DOWNLOAD_FILE FINISHED"), 0);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(RemoteDownloadTest, DroppedTransferFinishesWithUnknownError)
{
    m_tmp.WriteFile("drop.mpg", Pattern(3 * 1024 * 1024));
    ZorvClock::SetForTesting(FastClock);
    m_server->SetDropDataAfter(3 * 1024 * 1024 / 2);

    Listener listener;
    const QString out = m_tmp.FilePath("drop-copy.mpg");
    DM()->queueDownload(ZorvUrl("drop.mpg"), out, &listener);
    ASSERT_TRUE(listener.WaitFinished(1, 30000));
    const QStringList fin = listener.Finished();
    EXPECT_EQ(fin[3], "");
    EXPECT_EQ(fin[4].toInt(), int(QNetworkReply::UnknownNetworkError));
    EXPECT_FALSE(QFile::exists(out));
}

// The exit handlers stop the manager after the application object is gone,
// when no timer or posted event reaches its thread any more: a request
// still on the wire must not keep the process from ending.
TEST(DownloadManagerExit, ARequestOnTheWireDoesNotHoldTheExit)
{
    QTemporaryDir conf;
    ASSERT_TRUE(conf.isValid());
    for (int run = 0; run < 3; ++run)
    {
        QProcess child;
        child.start(TEST_DLEXIT_CHILD_PATH, {conf.path()});
        ASSERT_TRUE(child.waitForStarted(10000));
        const bool ended = child.waitForFinished(20000);
        if (!ended)
        {
            child.kill();
            child.waitForFinished(5000);
        }
        ASSERT_TRUE(ended) << "run " << run;
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().constData();
    }
}

// Runs last: the manager is made again after a shutdown.
TEST_F(DownloadManagerTest, ZShutdownTwiceThenAgain)
{
    ZorvDownloadManager *first = DM();
    ASSERT_NE(first, nullptr);
    ShutdownZorvDownloadManager();
    ShutdownZorvDownloadManager();
    s_http->setRoute("/again", Body("again"));
    QByteArray data;
    EXPECT_TRUE(DM()->download(Url("/again"), &data, true));
    EXPECT_EQ(data, "again");
}

} // namespace
