// The download manager against libcurl, both fetching from the same local
// HTTP server: latency of small requests one after another and several at
// once, and the throughput of one large file.

#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <memory>
#include <thread>
#include <vector>

#include "benchratio.h"
#include "httpfixture.h"
#include "core/zorvcorecontext.h"
#include "system/zorvdirs.h"
#include "network/zorvdownloadmanager.h"

namespace {

HttpFixture *s_http = nullptr;
const int kLarge = 32 * 1024 * 1024;
const int kParallel = 8;

size_t CurlSink(char *data, size_t size, size_t n, void *user)
{
    static_cast<std::string *>(user)->append(data, size * n);
    return size * n;
}

bool CurlFetch(CURL *curl, const QString &url, std::string &out)
{
    out.clear();
    curl_easy_setopt(curl, CURLOPT_URL, url.toLatin1().constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlSink);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    return curl_easy_perform(curl) == CURLE_OK;
}

// Small requests, one after another.
void BM_Small_Zorv(benchmark::State &state)
{
    ZorvDownloadManager *dm = GetZorvDownloadManager();
    QByteArray data;
    for (auto _ : state)
    {
        if (!dm->download(s_http->url("/small"), &data, true))
            state.SkipWithError("download failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Small_Zorv)->UseRealTime();

void BM_Small_Curl(benchmark::State &state)
{
    CURL *curl = curl_easy_init();
    std::string out;
    for (auto _ : state)
    {
        if (!CurlFetch(curl, s_http->url("/small"), out))
            state.SkipWithError("curl failed");
    }
    curl_easy_cleanup(curl);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Small_Curl)->UseRealTime();

// Qt's own HTTP client alone, no cache and no hand-off: the floor for a
// manager built on it, which shows how much of the distance to curl is
// Qt's and how much the manager's thread, queue and disk cache add.
void BM_Small_QtBare(benchmark::State &state)
{
    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    const QUrl url(s_http->url("/small"));
    for (auto _ : state)
    {
        QNetworkReply *reply = manager.get(QNetworkRequest(url));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec();
        if (reply->error() != QNetworkReply::NoError || reply->readAll().size() != 512)
            state.SkipWithError("Qt request failed");
        delete reply;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Small_QtBare)->UseRealTime();

// kParallel small requests at once, each from its own thread.
void BM_Parallel_Zorv(benchmark::State &state)
{
    ZorvDownloadManager *dm = GetZorvDownloadManager();
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kParallel; ++i)
        {
            threads.emplace_back([dm, i] {
                QByteArray data;
                dm->download(s_http->url(QString("/small?n=%1").arg(i)), &data, true);
            });
        }
        for (auto &t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kParallel);
}
BENCHMARK(BM_Parallel_Zorv)->UseRealTime();

void BM_Parallel_Curl(benchmark::State &state)
{
    for (auto _ : state)
    {
        std::vector<std::thread> threads;
        for (int i = 0; i < kParallel; ++i)
        {
            threads.emplace_back([i] {
                CURL *curl = curl_easy_init();
                std::string out;
                CurlFetch(curl, s_http->url(QString("/small?n=%1").arg(i)), out);
                curl_easy_cleanup(curl);
            });
        }
        for (auto &t : threads)
            t.join();
    }
    state.SetItemsProcessed(state.iterations() * kParallel);
}
BENCHMARK(BM_Parallel_Curl)->UseRealTime();

// One large file.
void BM_Large_Zorv(benchmark::State &state)
{
    ZorvDownloadManager *dm = GetZorvDownloadManager();
    QByteArray data;
    for (auto _ : state)
    {
        if (!dm->download(s_http->url("/large"), &data, true) || data.size() != kLarge)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kLarge));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Large_Zorv)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_Large_Curl(benchmark::State &state)
{
    CURL *curl = curl_easy_init();
    std::string out;
    for (auto _ : state)
    {
        if (!CurlFetch(curl, s_http->url("/large"), out) || out.size() != size_t(kLarge))
            state.SkipWithError("curl failed");
    }
    curl_easy_cleanup(curl);
    state.SetBytesProcessed(state.iterations() * int64_t(kLarge));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Large_Curl)->UseRealTime()->Unit(benchmark::kMillisecond);

void SetUp(void)
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    qputenv("ZORVCONFDIR", (QDir::tempPath() + "/zorv-bench-dlmanager").toLocal8Bit());
    InitializeZorvDirs();
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    gCoreContext->SetLocalHostname("bench");
    s_http = new HttpFixture();
    HttpRoute small;
    small.body = QByteArray(512, 's');
    for (int i = 0; i < kParallel; ++i)
        s_http->setRoute(QString("/small?n=%1").arg(i).toLatin1(), small);
    s_http->setRoute("/small", small);
    HttpRoute large;
    large.body = QByteArray(kLarge, 'L');
    s_http->setRoute("/large", large);
}

void TearDown(void)
{
    ShutdownZorvDownloadManager();
    delete s_http;
    QDir(QDir::tempPath() + "/zorv-bench-dlmanager").removeRecursively();
    curl_global_cleanup();
}

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    IdleThread idle;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
