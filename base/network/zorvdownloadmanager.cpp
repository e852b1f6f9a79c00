#include "network/zorvdownloadmanager.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QAbstractEventDispatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkDiskCache>
#include <QNetworkProxy>
#include <QNetworkRequest>
#include <QRunnable>
#include <QTextStream>
#include <QTimer>

#include "threads/mthreadpool.h"
#include "network/remotefile.h"
#include "hooks/settingssource.h"
#include "dates/zorvdate.h"
#include "system/zorvdirs.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "zorvversion.h"

#define LOC QString("DownloadManager: ")

namespace
{
const int     kRedirectLimit      = 10;
const qint64  kProgressTimeoutMs  = 60 * 1000;
const qint64  kRemoteTimeoutMs    = 20 * 1000;
const int     kTurnMs             = 200;   // one turn of the queue thread
const char   *kHttpDateFormat     = "ddd, dd MMM yyyy hh:mm:ss 'GMT'";

// Qt 5's PreferCache still applies the HTTP freshness rules, so a response
// we decided to take from the cache could go to the network anyway. The
// preference is only set once the cache holds the entry, so loading from
// the cache alone is what preferring it means here.
const QNetworkRequest::CacheLoadControl kPreferCache = QNetworkRequest::AlwaysCache;

std::atomic<qint64> s_clockOffsetMs {0};
std::atomic<int>    s_liveRecords {0};

QMutex                             s_creationLock;
std::atomic<ZorvDownloadManager *> s_manager {nullptr};

bool IsRemoteFile(const QString &url)
{
    return url.startsWith("zorv://");
}

QString NormalizedUrl(const QString &url)
{
    return QUrl(url).toString();
}

bool IsHttpScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https";
}

QString PartFileName(const QString &outFile)
{
    QFileInfo info(outFile);
    return info.absolutePath() + "/." + info.fileName() +
           QString(".%1.part").arg(qulonglong(::getpid()));
}
} // namespace

// One request. Created by the manager for every call, never shared.
class ZorvDownloadInfo
{
  public:
    ZorvDownloadInfo() : lastProgress(QDateTime::currentDateTimeUtc())
    {
        qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
        ++s_liveRecords;
    }

    ~ZorvDownloadInfo()
    {
        delete requestObject;
        if (reply && readReply)
            reply->deleteLater();
        --s_liveRecords;
    }

    ZorvDownloadInfo(const ZorvDownloadInfo &) = delete;
    ZorvDownloadInfo &operator=(const ZorvDownloadInfo &) = delete;

    void detach(void)
    {
        urlText = QString(urlText.constData(), urlText.size());
        outputFile = QString(outputFile.constData(), outputFile.size());
    }

    QString          urlText;
    QUrl             redirectTarget;
    QNetworkRequest *requestObject {nullptr};
    QNetworkReply   *reply {nullptr};
    QString          outputFile;
    QByteArray      *dataBuffer {nullptr};
    QByteArray       fetchedData;
    QObject         *listener {nullptr};
    MRequestType     requestType {kGetRequest};
    bool             forceReload {false};
    bool             cachePreferred {false};
    bool             blocking {false};
    bool             readReply {true};
    bool             finished {false};
    qint64           receivedBytes {0};
    qint64           totalBytes {0};
    QDateTime        lastProgress;
    AuthCallback     authCallback {nullptr};
    void            *authArgument {nullptr};
    const QHash<QByteArray, QByteArray> *extraHeaders {nullptr};
    QNetworkReply::NetworkError errorCode {QNetworkReply::NoError};
    QMutex           recordLock;

    // A POST body of its own, so a redirect can send it again after the
    // reply buffer was emptied.
    QByteArray       postBody;
    int              redirectCount {0};
    // File output goes to a part file beside the target, renamed when the
    // request ends well.
    QString          partFile;
    bool             saveFailed {false};
    QString          saveError;
    // Cancelled records are freed only once their reply or transfer ended.
    bool             cancelled {false};
    bool             transferRunning {false};
};

namespace
{
// A first request and the one that follows a redirect go out the same way.
QNetworkReply *SendRequest(QNetworkAccessManager *manager,
                           const QNetworkRequest &request,
                           const ZorvDownloadInfo &dlInfo)
{
    switch (dlInfo.requestType)
    {
        case kHeadRequest:
            return manager->head(request);
        case kPostRequest:
            return manager->post(request, dlInfo.postBody);
        case kGetRequest:
        default:
            return manager->get(request);
    }
}
} // namespace

class RemoteFileDownloadThread : public QRunnable
{
  public:
    RemoteFileDownloadThread(ZorvDownloadManager *parent, ZorvDownloadInfo *dlInfo)
        : m_parent(parent), m_dlInfo(dlInfo)
    {
        m_dlInfo->detach();
    }

    void run(void) override
    {
        QString url;
        {
            QMutexLocker locker(m_parent->m_infoLock);
            url = m_dlInfo->urlText;
        }
        QByteArray data;
        bool ok = false;
        {
            RemoteFile rf(url, false, false, 0);
            ok = rf.SaveAs(data);
        }
        {
            QMutexLocker locker(m_parent->m_infoLock);
            m_dlInfo->fetchedData = data;
            if (!ok)
                m_dlInfo->errorCode = QNetworkReply::UnknownNetworkError;
            m_dlInfo->receivedBytes = data.size();
            m_dlInfo->totalBytes = data.size();
        }
        m_parent->downloadFinished(m_dlInfo);
    }

  private:
    ZorvDownloadManager *m_parent;
    ZorvDownloadInfo    *m_dlInfo;
};

// ---------------------------------------------------------------------------
// Process-wide object

ZorvDownloadManager *GetZorvDownloadManager(void)
{
    ZorvDownloadManager *manager = s_manager.load();
    if (manager)
        return manager;

    QMutexLocker locker(&s_creationLock);
    manager = s_manager.load();
    if (manager)
        return manager;

    manager = new ZorvDownloadManager();
    manager->start(QThread::InheritPriority);
    while (!manager->getQueueThread())
        usleep(10000);
    manager->moveToThread(manager->getQueueThread());
    manager->setRunThread();
    while (!manager->isRunning())
        usleep(10000);

    static bool s_registered = false;
    if (!s_registered)
    {
        std::atexit(ShutdownZorvDownloadManager);
        s_registered = true;
    }
    s_manager.store(manager);
    return manager;
}

void ShutdownZorvDownloadManager(void)
{
    QMutexLocker locker(&s_creationLock);
    ZorvDownloadManager *manager = s_manager.exchange(nullptr);
    delete manager;
}

// ---------------------------------------------------------------------------

ZorvDownloadManager::ZorvDownloadManager()
    : MThread("DownloadManager"), m_infoLock(new QRecursiveMutex())
{
}

ZorvDownloadManager::~ZorvDownloadManager()
{
    m_runThread = false;
    wakeWaiters();
    wait();

    // Records nobody waits for any more.
    for (ZorvDownloadInfo *dlInfo : m_downloadQueue)
    {
        if (!dlInfo->blocking)
            delete dlInfo;
    }
    delete m_infoLock;
    delete m_inCookieJar;
}

QDateTime ZorvDownloadManager::Now(void)
{
    return QDateTime::currentDateTimeUtc().addMSecs(s_clockOffsetMs.load());
}

void ZorvDownloadManager::AdvanceClockForTesting(qint64 msecs)
{
    s_clockOffsetMs += msecs;
}

int ZorvDownloadManager::LiveRecordsForTesting(void)
{
    return s_liveRecords.load();
}

void ZorvDownloadManager::wakeWaiters(void)
{
    QMutexLocker locker(&m_queueWaitLock);
    m_queueWaitCond.wakeAll();
    m_turnWake = true;
    if (m_turnDispatcher)
        m_turnDispatcher->wakeUp();
}

void ZorvDownloadManager::run(void)
{
    RunProlog();
    m_queueThread = QThread::currentThread();

    while (!m_runThread)
        usleep(50000);

    m_manager = new QNetworkAccessManager(this);
    m_diskCache = new QNetworkDiskCache(this);
    SettingsSource *settings = SettingsSource::Current();
    const QString hostname = settings ? settings->GetHostName() : QString();
    m_diskCache->setCacheDirectory(GetConfDir() + "/Cache-" +
                                   QCoreApplication::applicationName() + "-" +
                                   hostname);
    m_manager->setCache(m_diskCache);
    m_manager->setProxy(QNetworkProxy());
    // The jar is ours to swap and delete, not the access manager's.
    if (m_manager->cookieJar())
        m_manager->cookieJar()->setParent(nullptr);
    connect(m_manager, SIGNAL(finished(QNetworkReply*)),
            this, SLOT(downloadFinished(QNetworkReply*)));

    m_isRunning = true;

    bool waitAnyway = false;
    while (m_runThread)
    {
        if (m_inCookieJar)
        {
            LOG(VB_GENERAL, LOG_DEBUG, "Updating DLManager's Cookie Jar");
            updateCookieJar();
        }

        bool itemsInProgress = false;
        bool itemsToCancel = false;
        {
            QMutexLocker locker(m_infoLock);
            itemsInProgress = !m_downloadInfos.isEmpty();
            itemsToCancel = !m_cancellationQueue.isEmpty();
        }

        if (itemsToCancel)
            downloadCanceled();

        if (itemsInProgress)
            QCoreApplication::processEvents();
        // Replies and records handed to deleteLater on this thread.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        bool itemsInQueue = false;
        {
            QMutexLocker locker(m_infoLock);
            itemsInQueue = !m_downloadQueue.isEmpty();
        }

        if (!itemsInQueue || waitAnyway)
        {
            waitAnyway = false;
            if (itemsInProgress)
            {
                // Replies signal as their data arrives: run the event loop
                // for the turn instead of sleeping through it, so a request
                // costs its own time and not a whole turn. A wake-up ends
                // the turn early, as it ends the sleep below.
                QAbstractEventDispatcher *dispatcher =
                    QThread::currentThread()->eventDispatcher();
                {
                    QMutexLocker locker(&m_queueWaitLock);
                    if (!m_runThread)
                        break;
                    m_turnWake = false;
                    m_turnDispatcher = dispatcher;
                }
                // Only there to end the dispatcher's wait at the turn's end.
                // Precise, and its firing also ends the turn: a coarse timer
                // may fire a little early, and a wait after it would last
                // until the next network event.
                QTimer turnEnd;
                turnEnd.setSingleShot(true);
                turnEnd.setTimerType(Qt::PreciseTimer);
                turnEnd.start(kTurnMs);
                QElapsedTimer turn;
                turn.start();
                while (turnEnd.isActive() && turn.elapsed() < kTurnMs)
                {
                    {
                        QMutexLocker locker(&m_queueWaitLock);
                        if (m_turnWake || !m_runThread)
                            break;
                    }
                    dispatcher->processEvents(QEventLoop::WaitForMoreEvents);
                }
                QMutexLocker locker(&m_queueWaitLock);
                m_turnDispatcher = nullptr;
            }
            else
            {
                QMutexLocker locker(&m_queueWaitLock);
                if (!m_runThread)
                    break;
                m_queueWaitCond.wait(&m_queueWaitLock);
            }
        }

        QMutexLocker locker(m_infoLock);
        if (m_downloadQueue.isEmpty())
            continue;

        ZorvDownloadInfo *dlInfo = m_downloadQueue.takeFirst();
        const QString key = NormalizedUrl(dlInfo->urlText);
        if (m_downloadInfos.contains(key))
        {
            // One request per URL on the wire at a time.
            m_downloadQueue.push_back(dlInfo);
            if (m_downloadQueue.size() == 1)
                waitAnyway = true;
            continue;
        }

        if (IsRemoteFile(dlInfo->urlText))
        {
            m_downloadInfos[key] = dlInfo;
            downloadRemoteFile(dlInfo);
            continue;
        }

        if (!IsHttpScheme(QUrl(dlInfo->urlText)))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Refusing to fetch '%1': only http, https and zorv "
                        "URLs are fetched").arg(dlInfo->urlText));
            finishWithError(dlInfo, QNetworkReply::ProtocolUnknownError,
                            QString("Protocol \"%1\" is unknown")
                                .arg(QUrl(dlInfo->urlText).scheme()));
            continue;
        }

        m_downloadInfos[key] = dlInfo;
        {
            QMutexLocker cookieLocker(&m_cookieLock);
            downloadQNetworkRequest(dlInfo);
        }
    }

    m_isRunning = false;
    RunEpilog();
}

// ---------------------------------------------------------------------------
// Records

void ZorvDownloadManager::queueItem(const QString &url, QNetworkRequest *req,
                                    const QString &dest, QByteArray *data,
                                    QObject *caller, MRequestType reqType,
                                    bool reload)
{
    auto *dlInfo = new ZorvDownloadInfo;
    dlInfo->urlText = url;
    dlInfo->outputFile = dest;
    dlInfo->dataBuffer = data;
    dlInfo->listener = caller;
    dlInfo->requestObject = req;
    dlInfo->requestType = reqType;
    dlInfo->forceReload = reload;
    if (reqType == kPostRequest && data)
        dlInfo->postBody = *data;
    dlInfo->detach();

    {
        QMutexLocker locker(m_infoLock);
        m_downloadQueue.push_back(dlInfo);
    }
    wakeWaiters();
}

bool ZorvDownloadManager::processItem(const QString &url, QNetworkRequest *req,
                                      const QString &dest, QByteArray *data,
                                      MRequestType reqType, bool reload,
                                      AuthCallback authCallbackFn, void *authArg,
                                      const QHash<QByteArray, QByteArray> *headers)
{
    auto *dlInfo = new ZorvDownloadInfo;
    dlInfo->urlText = url;
    dlInfo->outputFile = dest;
    dlInfo->dataBuffer = data;
    dlInfo->requestObject = req;
    dlInfo->requestType = reqType;
    dlInfo->forceReload = reload;
    dlInfo->authCallback = authCallbackFn;
    dlInfo->authArgument = authArg;
    dlInfo->extraHeaders = headers;
    if (reqType == kPostRequest && data)
        dlInfo->postBody = *data;

    return downloadNow(dlInfo, true);
}

void ZorvDownloadManager::releaseRecord(ZorvDownloadInfo *dlInfo)
{
    if (!dlInfo->partFile.isEmpty())
        QFile::remove(dlInfo->partFile);
    delete dlInfo;
}

// ---------------------------------------------------------------------------
// Public requests

void ZorvDownloadManager::preCache(const QString &url)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("preCache('%1')").arg(url));
    queueItem(url, nullptr, QString(), nullptr, nullptr);
}

void ZorvDownloadManager::queueDownload(const QString &url, const QString &dest,
                                        QObject *caller, bool reload)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("queueDownload('%1', '%2', %3)")
        .arg(url, dest).arg(quintptr(caller)));
    queueItem(url, nullptr, dest, nullptr, caller, kGetRequest, reload);
}

void ZorvDownloadManager::queueDownload(QNetworkRequest *req, QByteArray *data,
                                        QObject *caller)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("queueDownload('%1', '%2', %3)")
        .arg(req->url().toString()).arg(quintptr(data)).arg(quintptr(caller)));
    queueItem(req->url().toString(), req, QString(), data, caller);
}

void ZorvDownloadManager::queuePost(const QString &url, QByteArray *data,
                                    QObject *caller)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("queuePost('%1', '%2')")
        .arg(url).arg(quintptr(data)));
    if (!data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "queuePost(), data is NULL!");
        return;
    }
    queueItem(url, nullptr, QString(), data, caller, kPostRequest);
}

void ZorvDownloadManager::queuePost(QNetworkRequest *req, QByteArray *data,
                                    QObject *caller)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("queuePost('%1', '%2')")
        .arg(req->url().toString()).arg(quintptr(data)));
    if (!data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "queuePost(), data is NULL!");
        return;
    }
    queueItem(req->url().toString(), req, QString(), data, caller, kPostRequest);
}

bool ZorvDownloadManager::download(const QString &url, const QString &dest,
                                   bool reload)
{
    return processItem(url, nullptr, dest, nullptr, kGetRequest, reload);
}

bool ZorvDownloadManager::download(const QString &url, QByteArray *data,
                                   bool reload)
{
    return processItem(url, nullptr, QString(), data, kGetRequest, reload);
}

QNetworkReply *ZorvDownloadManager::download(const QString &url, bool reload)
{
    auto *dlInfo = new ZorvDownloadInfo;
    dlInfo->urlText = url;
    dlInfo->readReply = false;
    dlInfo->forceReload = reload;

    const bool ok = downloadNow(dlInfo, false);

    // A finished record is ours again, failed or not; one whose wait timed
    // out is the manager's to free.
    QNetworkReply *reply = nullptr;
    {
        QMutexLocker locker(m_infoLock);
        bool finished = false;
        {
            QMutexLocker recordLocker(&dlInfo->recordLock);
            finished = dlInfo->finished;
        }
        if (!finished)
            return nullptr;
        reply = dlInfo->reply;
        dlInfo->reply = nullptr;
        if (dlInfo->transferRunning)
        {
            dlInfo->blocking = false;
            dlInfo = nullptr;
        }
    }
    delete dlInfo;
    if (!ok && reply)
    {
        // Nobody takes a failed reply.
        reply->deleteLater();
        reply = nullptr;
    }
    return reply;
}

bool ZorvDownloadManager::download(QNetworkRequest *req, QByteArray *data)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("download('%1', '%2')")
        .arg(req->url().toString()).arg(quintptr(data)));
    return processItem(req->url().toString(), req, QString(), data);
}

bool ZorvDownloadManager::downloadAuth(const QString &url, const QString &dest,
                                       bool reload, AuthCallback authCallbackFn,
                                       void *authArg,
                                       const QHash<QByteArray, QByteArray> *headers)
{
    return processItem(url, nullptr, dest, nullptr, kGetRequest, reload,
                       authCallbackFn, authArg, headers);
}

bool ZorvDownloadManager::post(const QString &url, QByteArray *data)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("post('%1', '%2')")
        .arg(url).arg(quintptr(data)));
    if (!data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "post(), data is NULL!");
        return false;
    }
    return processItem(url, nullptr, QString(), data, kPostRequest);
}

bool ZorvDownloadManager::post(QNetworkRequest *req, QByteArray *data)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("post('%1', '%2')")
        .arg(req->url().toString()).arg(quintptr(data)));
    if (!data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "post(), data is NULL!");
        delete req;
        return false;
    }
    return processItem(req->url().toString(), req, QString(), data, kPostRequest);
}

bool ZorvDownloadManager::postAuth(const QString &url, QByteArray *data,
                                   AuthCallback authCallbackFn, void *authArg,
                                   const QHash<QByteArray, QByteArray> *headers)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("postAuth('%1', '%2')")
        .arg(url).arg(quintptr(data)));
    if (!data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "postAuth(), data is NULL!");
        return false;
    }
    return processItem(url, nullptr, QString(), data, kPostRequest, false,
                       authCallbackFn, authArg, headers);
}

// ---------------------------------------------------------------------------
// Queue thread: starting requests

bool ZorvDownloadManager::followCachedRedirects(QUrl &url)
{
    int redirects = 0;
    QString location = getHeader(url, "Location");
    while (!location.isNull())
    {
        if (redirects >= kRedirectLimit)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("Cache Redirection limit reached for %1")
                    .arg(url.toString()));
            return false;
        }
        url = url.resolved(QUrl(location));
        ++redirects;
        location = getHeader(url, "Location");
    }
    return true;
}

QNetworkCacheMetaData ZorvDownloadManager::cacheMetaData(const QUrl &url)
{
    QMutexLocker locker(m_infoLock);
    if (!m_manager || !m_manager->cache())
        return QNetworkCacheMetaData();
    return m_manager->cache()->metaData(url);
}

void ZorvDownloadManager::connectReply(QNetworkReply *reply)
{
    connect(reply, SIGNAL(error(QNetworkReply::NetworkError)),
            this, SLOT(downloadError(QNetworkReply::NetworkError)));
    connect(reply, SIGNAL(downloadProgress(qint64,qint64)),
            this, SLOT(downloadProgress(qint64,qint64)));
}

void ZorvDownloadManager::downloadQNetworkRequest(ZorvDownloadInfo *dlInfo)
{
    QUrl qurl(dlInfo->urlText);
    QNetworkRequest request;
    if (dlInfo->requestObject)
    {
        request = *dlInfo->requestObject;
        delete dlInfo->requestObject;
        dlInfo->requestObject = nullptr;
    }
    else
    {
        request.setUrl(qurl);
    }

    if (!dlInfo->forceReload)
    {
        QUrl cacheUrl = request.url();
        if (!followCachedRedirects(cacheUrl))
        {
            // Ended, reported and out of the in-flight table, so later
            // requests for this URL still run.
            finishWithError(dlInfo, QNetworkReply::TooManyRedirectsError,
                            "Cache Redirection limit reached");
            return;
        }

        LOG(VB_NETWORK, LOG_DEBUG, LOC +
            QString("Checking cache for %1").arg(cacheUrl.toString()));
        QNetworkCacheMetaData urlData = cacheMetaData(cacheUrl);
        if (urlData.isValid())
        {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            const QDateTime expires = urlData.expirationDate();
            if (!expires.isValid() || expires.secsTo(now) < 10)
            {
                const QString dateString = getHeader(urlData, "Date");
                if (!dateString.isNull())
                {
                    QDateTime loadDate =
                        ZorvDate::fromString(dateString, kHttpDateFormat);
                    if (loadDate.isValid() && loadDate.secsTo(now) <= 720)
                    {
                        dlInfo->cachePreferred = true;
                        LOG(VB_NETWORK, LOG_DEBUG, LOC +
                            QString("Preferring cache for %1")
                                .arg(cacheUrl.toString()));
                    }
                }
            }
        }
    }

    if (dlInfo->cachePreferred)
    {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             kPreferCache);
    }

    request.setRawHeader("User-Agent",
                         QByteArray("ZorvTV v") + ZORV_SOURCE_VERSION +
                         " ZorvDownloadManager");

    if (dlInfo->extraHeaders)
    {
        for (auto it = dlInfo->extraHeaders->cbegin();
             it != dlInfo->extraHeaders->cend(); ++it)
        {
            if (!it.key().isEmpty() && !it.value().isEmpty())
                request.setRawHeader(it.key(), it.value());
        }
    }

    dlInfo->reply = SendRequest(m_manager, request, *dlInfo);

    m_downloadReplies[dlInfo->reply] = dlInfo;

    if (dlInfo->authCallback)
    {
        connect(m_manager, SIGNAL(authenticationRequired(QNetworkReply*,QAuthenticator*)),
                this, SLOT(authCallback(QNetworkReply*,QAuthenticator*)),
                Qt::UniqueConnection);
    }

    connectReply(dlInfo->reply);
}

void ZorvDownloadManager::downloadRemoteFile(ZorvDownloadInfo *dlInfo)
{
    dlInfo->transferRunning = true;
    auto *dlThread = new RemoteFileDownloadThread(this, dlInfo);
    MThreadPool::globalInstance()->start(dlThread, "RemoteFileDownload", 0);
}

// ---------------------------------------------------------------------------
// Blocking wait

bool ZorvDownloadManager::downloadNow(ZorvDownloadInfo *dlInfo, bool deleteInfo)
{
    if (!dlInfo)
        return false;

    dlInfo->blocking = true;
    dlInfo->lastProgress = Now();
    {
        QMutexLocker locker(m_infoLock);
        m_downloadQueue.push_back(dlInfo);
    }
    wakeWaiters();

    const QDateTime startTime = Now();
    const bool remote = IsRemoteFile(dlInfo->urlText);

    m_infoLock->lock();
    auto done = [dlInfo]() {
        QMutexLocker recordLocker(&dlInfo->recordLock);
        return dlInfo->finished;
    };
    while (!done() && dlInfo->errorCode == QNetworkReply::NoError &&
           ((!remote && dlInfo->lastProgress.msecsTo(Now()) < kProgressTimeoutMs) ||
            (remote && startTime.msecsTo(Now()) < kRemoteTimeoutMs)))
    {
        m_infoLock->unlock();
        {
            QMutexLocker locker(&m_queueWaitLock);
            m_queueWaitCond.wait(&m_queueWaitLock, 200);
        }
        m_infoLock->lock();
    }

    const bool finished = done();
    const bool success = finished && dlInfo->errorCode == QNetworkReply::NoError &&
                         !dlInfo->saveFailed;
    if (!success)
    {
        LOG(VB_FILE, LOG_DEBUG, LOC +
            QString("downloadNow('%1'): failed, error %2%3")
                .arg(dlInfo->urlText).arg(int(dlInfo->errorCode))
                .arg(finished ? "" : ", not finished"));
    }

    if (!finished)
    {
        // Nothing more reaches the caller; the manager frees the record
        // when the request ends.
        dlInfo->dataBuffer = nullptr;
        dlInfo->outputFile.clear();
        dlInfo->blocking = false;
        if (dlInfo->reply && dlInfo->errorCode == QNetworkReply::NoError)
        {
            LOG(VB_FILE, LOG_DEBUG, LOC + "Aborting download - lack of data transfer");
            QMetaObject::invokeMethod(dlInfo->reply, "abort", Qt::QueuedConnection);
        }
    }
    else if (deleteInfo)
    {
        if (dlInfo->transferRunning)
            dlInfo->blocking = false;   // the transfer frees it when it ends
        else
            delete dlInfo;
    }

    m_infoLock->unlock();
    return success;
}

// ---------------------------------------------------------------------------
// Cancellation

void ZorvDownloadManager::cancelDownload(const QString &url, bool block)
{
    cancelDownload(QStringList(url), block);
}

void ZorvDownloadManager::cancelDownload(const QStringList &urls, bool block)
{
    {
        QMutexLocker locker(m_infoLock);
        for (const QString &url : urls)
        {
            for (auto it = m_downloadQueue.begin(); it != m_downloadQueue.end();)
            {
                if ((*it)->urlText == url)
                {
                    if (!m_cancellationQueue.contains(*it))
                        m_cancellationQueue.push_back(*it);
                    it = m_downloadQueue.erase(it);
                }
                else
                {
                    ++it;
                }
            }

            const QString key = NormalizedUrl(url);
            auto inflight = m_downloadInfos.find(key);
            if (inflight != m_downloadInfos.end())
            {
                ZorvDownloadInfo *dlInfo = inflight.value();
                if (!m_cancellationQueue.contains(dlInfo))
                    m_cancellationQueue.push_back(dlInfo);
                if (dlInfo->reply)
                    m_downloadReplies.remove(dlInfo->reply);
                m_downloadInfos.erase(inflight);
            }
        }
    }

    if (QThread::currentThread() == m_queueThread)
    {
        downloadCanceled();
        return;
    }

    wakeWaiters();

    if (block)
    {
        while (true)
        {
            {
                QMutexLocker locker(m_infoLock);
                if (m_cancellationQueue.isEmpty())
                    break;
            }
            usleep(50000);
        }
    }
}

void ZorvDownloadManager::downloadCanceled(void)
{
    QMutexLocker locker(m_infoLock);
    while (!m_cancellationQueue.isEmpty())
    {
        ZorvDownloadInfo *dlInfo = m_cancellationQueue.takeFirst();
        bool release = false;
        {
            QMutexLocker recordLocker(&dlInfo->recordLock);
            dlInfo->cancelled = true;
            if (dlInfo->reply)
            {
                LOG(VB_FILE, LOG_DEBUG, LOC + "Aborting download - user request");
                // Out of the reply table, the aborted reply is deleted by
                // this thread; the record must not reach it again, least
                // of all from a blocked caller's thread that frees it.
                QNetworkReply *reply = dlInfo->reply;
                dlInfo->reply = nullptr;
                reply->abort();
                reply->deleteLater();
            }
            if (!dlInfo->finished)
            {
                dlInfo->errorCode = QNetworkReply::OperationCanceledError;
                dlInfo->finished = true;
            }
            // A queued record's reply has ended now; a running transfer
            // still uses its record and frees it when it returns.
            release = !dlInfo->blocking && !dlInfo->transferRunning;
        }
        if (release)
            releaseRecord(dlInfo);
    }
    wakeWaiters();
}

void ZorvDownloadManager::removeListener(QObject *caller)
{
    QMutexLocker locker(m_infoLock);
    auto drop = [caller](ZorvDownloadInfo *dlInfo) {
        if (dlInfo->listener != caller)
            return;
        dlInfo->listener = nullptr;
        dlInfo->outputFile.clear();
        dlInfo->dataBuffer = nullptr;
        if (!dlInfo->partFile.isEmpty())
        {
            QFile::remove(dlInfo->partFile);
            dlInfo->partFile.clear();
        }
    };
    for (ZorvDownloadInfo *dlInfo : m_downloadQueue)
        drop(dlInfo);
    for (ZorvDownloadInfo *dlInfo : m_downloadInfos)
        drop(dlInfo);
}

// ---------------------------------------------------------------------------
// Queue thread: reply signals

void ZorvDownloadManager::authCallback(QNetworkReply *reply,
                                       QAuthenticator *authenticator)
{
    if (!reply)
        return;

    ZorvDownloadInfo *dlInfo = nullptr;
    {
        QMutexLocker locker(m_infoLock);
        dlInfo = m_downloadReplies.value(reply, nullptr);
    }
    if (!dlInfo || !dlInfo->authCallback)
        return;

    LOG(VB_FILE, LOG_DEBUG, LOC + "Calling auth callback");
    dlInfo->authCallback(reply, authenticator, dlInfo->authArgument);
}

void ZorvDownloadManager::downloadError(QNetworkReply::NetworkError errorCode)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("downloadError %1 ").arg(errorCode) +
        reply->errorString());

    QMutexLocker locker(m_infoLock);
    auto it = m_downloadReplies.find(reply);
    if (it == m_downloadReplies.end())
    {
        reply->deleteLater();
        return;
    }
    it.value()->errorCode = errorCode;
}

void ZorvDownloadManager::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("downloadProgress(%1, %2) (for reply %3)")
        .arg(bytesReceived).arg(bytesTotal).arg(quintptr(reply)));

    QMutexLocker locker(m_infoLock);
    ZorvDownloadInfo *dlInfo = m_downloadReplies.value(reply, nullptr);
    if (!dlInfo)
        return;

    dlInfo->lastProgress = Now();

    LOG(VB_FILE, LOG_DEBUG, LOC +
        QString("downloadProgress: %1 to %2 is at %3 of %4 bytes downloaded")
            .arg(dlInfo->urlText, dlInfo->outputFile)
            .arg(bytesReceived).arg(bytesTotal));

    if (dlInfo->blocking || !dlInfo->listener)
        return;

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("downloadProgress(%1): sending event to caller")
        .arg(reply->url().toString()));

    // A redirect's body is not the result; it is thrown away at the end.
    if (!reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isNull())
        return;

    const bool appendToFile = (dlInfo->receivedBytes != 0);
    QByteArray data = reply->readAll();
    if (!dlInfo->outputFile.isEmpty())
    {
        if (dlInfo->partFile.isEmpty())
            dlInfo->partFile = PartFileName(dlInfo->outputFile);
        if (!data.isEmpty() && !saveFile(dlInfo->partFile, data, appendToFile))
        {
            dlInfo->saveFailed = true;
            dlInfo->saveError = QString("Failed to write '%1'").arg(dlInfo->outputFile);
        }
    }
    if (dlInfo->dataBuffer)
        dlInfo->dataBuffer->append(data);

    dlInfo->receivedBytes = bytesReceived;
    dlInfo->totalBytes = bytesTotal;

    QStringList args;
    args << dlInfo->urlText << dlInfo->outputFile
         << QString::number(dlInfo->receivedBytes)
         << QString::number(dlInfo->totalBytes);
    QCoreApplication::postEvent(dlInfo->listener,
                                new ZorvEvent("DOWNLOAD_FILE UPDATE", args));
}

void ZorvDownloadManager::downloadFinished(QNetworkReply *reply)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("downloadFinished(%1)").arg(quintptr(reply)));

    QMutexLocker locker(m_infoLock);
    ZorvDownloadInfo *dlInfo = m_downloadReplies.value(reply, nullptr);
    if (!dlInfo)
    {
        reply->deleteLater();
        return;
    }
    if (dlInfo->reply)
        downloadFinished(dlInfo);
}

// ---------------------------------------------------------------------------
// Completion

QUrl ZorvDownloadManager::redirectUrl(const QUrl &possibleRedirectUrl,
                                      const QUrl &oldRedirectUrl)
{
    QUrl redirectUrl;
    if (!possibleRedirectUrl.isEmpty() && possibleRedirectUrl != oldRedirectUrl)
        redirectUrl = possibleRedirectUrl;
    return redirectUrl;
}

QNetworkReply::NetworkError ZorvDownloadManager::CheckRedirect(const QUrl &from,
                                                               const QUrl &to,
                                                               int count)
{
    if (count >= kRedirectLimit)
        return QNetworkReply::TooManyRedirectsError;
    if (!IsHttpScheme(to))
        return QNetworkReply::InsecureRedirectError;
    if (from.scheme().toLower() == "https" && to.scheme().toLower() != "https")
        return QNetworkReply::InsecureRedirectError;
    return QNetworkReply::NoError;
}

void ZorvDownloadManager::postFinished(ZorvDownloadInfo *dlInfo,
                                       const QString &errorText, int errorCode)
{
    if (!dlInfo->listener)
        return;
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("downloadFinished(%1): COMPLETE: %2, "
                                          "sending event to caller")
        .arg(quintptr(dlInfo)).arg(dlInfo->urlText));
    QStringList args;
    args << dlInfo->urlText << dlInfo->outputFile
         << QString::number(dlInfo->totalBytes) << errorText
         << QString::number(errorCode);
    QCoreApplication::postEvent(dlInfo->listener,
                                new ZorvEvent("DOWNLOAD_FILE FINISHED", args));
}

void ZorvDownloadManager::finishWithError(ZorvDownloadInfo *dlInfo,
                                          QNetworkReply::NetworkError code,
                                          const QString &text)
{
    QMutexLocker locker(m_infoLock);
    const QString key = NormalizedUrl(dlInfo->urlText);
    if (m_downloadInfos.value(key) == dlInfo)
        m_downloadInfos.remove(key);
    if (dlInfo->reply)
    {
        // Deleted here, never through the record (see downloadCanceled).
        QNetworkReply *reply = dlInfo->reply;
        dlInfo->reply = nullptr;
        m_downloadReplies.remove(reply);
        reply->abort();
        reply->deleteLater();
    }
    if (!dlInfo->partFile.isEmpty())
    {
        QFile::remove(dlInfo->partFile);
        dlInfo->partFile.clear();
    }

    bool blocking = false;
    {
        QMutexLocker recordLocker(&dlInfo->recordLock);
        dlInfo->errorCode = code;
        dlInfo->finished = true;
        blocking = dlInfo->blocking;
    }
    if (!blocking)
    {
        postFinished(dlInfo, text, code);
        delete dlInfo;
    }
    wakeWaiters();
}

void ZorvDownloadManager::downloadFinished(ZorvDownloadInfo *dlInfo)
{
    QMutexLocker locker(m_infoLock);

    QNetworkReply *reply = dlInfo->reply;
    if (!reply)
        dlInfo->transferRunning = false;

    if (dlInfo->cancelled)
    {
        // Its caller has been told already; only the record is left.
        if (!dlInfo->blocking)
            releaseRecord(dlInfo);
        return;
    }

    if (reply)
    {
        QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isEmpty())
            target = reply->url().resolved(target);
        dlInfo->redirectTarget = redirectUrl(target, dlInfo->redirectTarget);
    }

    if (!dlInfo->redirectTarget.isEmpty())
    {
        QNetworkReply::NetworkError refused =
            CheckRedirect(reply->url(), dlInfo->redirectTarget, dlInfo->redirectCount);
        if (refused != QNetworkReply::NoError)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("downloadFinished(%1): Refusing redirect: %2 -> %3")
                    .arg(quintptr(dlInfo)).arg(reply->url().toString(),
                                               dlInfo->redirectTarget.toString()));
            dlInfo->reply = nullptr;
            m_downloadReplies.remove(reply);
            reply->deleteLater();
            finishWithError(dlInfo, refused,
                            refused == QNetworkReply::TooManyRedirectsError
                                ? "Too many redirects" : "Insecure redirect");
            return;
        }

        LOG(VB_FILE, LOG_DEBUG, LOC + QString("downloadFinished(%1): Redirect: %2 -> %3")
            .arg(quintptr(dlInfo)).arg(reply->url().toString(),
                                       dlInfo->redirectTarget.toString()));
        ++dlInfo->redirectCount;

        if (dlInfo->dataBuffer)
            dlInfo->dataBuffer->clear();
        dlInfo->receivedBytes = 0;
        dlInfo->totalBytes = 0;
        if (!dlInfo->partFile.isEmpty())
            QFile::remove(dlInfo->partFile);

        QNetworkRequest request(dlInfo->redirectTarget);
        if (dlInfo->cachePreferred)
        {
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                                 kPreferCache);
        }
        request.setRawHeader("User-Agent",
                             QByteArray("ZorvDownloadManager v") + ZORV_SOURCE_VERSION);

        dlInfo->reply = SendRequest(m_manager, request, *dlInfo);

        m_downloadReplies[dlInfo->reply] = dlInfo;
        connectReply(dlInfo->reply);
        m_downloadReplies.remove(reply);
        reply->deleteLater();
        return;
    }

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("downloadFinished(%1): COMPLETE: %2")
        .arg(quintptr(dlInfo)).arg(dlInfo->urlText));

    // Stamp the cache entry with its load time, so the next request can
    // tell how fresh it is.
    if (m_manager && m_manager->cache())
    {
        QUrl cacheUrl(dlInfo->urlText);
        if (followCachedRedirects(cacheUrl))
        {
            QNetworkCacheMetaData urlData = cacheMetaData(cacheUrl);
            if (urlData.isValid() && getHeader(urlData, "Date").isNull())
            {
                QNetworkCacheMetaData::RawHeaderList headers = urlData.rawHeaders();
                headers.append(QNetworkCacheMetaData::RawHeader(
                    "Date", QDateTime::currentDateTimeUtc()
                                .toString(kHttpDateFormat).toLatin1()));
                urlData.setRawHeaders(headers);
                m_manager->cache()->updateMetaData(urlData);
            }
        }
    }

    dlInfo->redirectTarget.clear();

    const bool failed = dlInfo->errorCode != QNetworkReply::NoError;
    if (reply && dlInfo->readReply)
    {
        const bool append = (!dlInfo->blocking && dlInfo->listener);
        QByteArray data = reply->readAll();
        dlInfo->receivedBytes = append ? dlInfo->receivedBytes + data.size()
                                       : data.size();
        dlInfo->totalBytes = dlInfo->receivedBytes;

        if (dlInfo->dataBuffer)
        {
            if (append)
                dlInfo->dataBuffer->append(data);
            else
                *dlInfo->dataBuffer = data;
        }
        else if (!dlInfo->outputFile.isEmpty() && !failed)
        {
            if (dlInfo->partFile.isEmpty())
                dlInfo->partFile = PartFileName(dlInfo->outputFile);
            bool appendPart = append && QFile::exists(dlInfo->partFile);
            if ((!data.isEmpty() || !appendPart) &&
                !saveFile(dlInfo->partFile, data, appendPart))
            {
                dlInfo->saveFailed = true;
                dlInfo->saveError = QString("Failed to write '%1'").arg(dlInfo->outputFile);
            }
        }
    }
    else if (!reply)
    {
        if (dlInfo->dataBuffer)
        {
            *dlInfo->dataBuffer = dlInfo->fetchedData;
        }
        else if (!dlInfo->outputFile.isEmpty() && !failed)
        {
            dlInfo->partFile = PartFileName(dlInfo->outputFile);
            if (!saveFile(dlInfo->partFile, dlInfo->fetchedData, false))
            {
                dlInfo->saveFailed = true;
                dlInfo->saveError = QString("Failed to write '%1'").arg(dlInfo->outputFile);
            }
        }
    }

    // The part file becomes the output only when everything went well.
    if (!dlInfo->partFile.isEmpty())
    {
        const QByteArray from = QFile::encodeName(dlInfo->partFile);
        const QByteArray to = QFile::encodeName(dlInfo->outputFile);
        if (failed || dlInfo->saveFailed || dlInfo->outputFile.isEmpty() ||
            ::rename(from.constData(), to.constData()) != 0)
        {
            if (!failed && !dlInfo->saveFailed && !dlInfo->outputFile.isEmpty())
            {
                dlInfo->saveFailed = true;
                dlInfo->saveError = QString("Failed to write '%1'").arg(dlInfo->outputFile);
                LOG(VB_GENERAL, LOG_ERR, LOC + QString("Failed to rename '%1' to '%2': %3")
                    .arg(dlInfo->partFile, dlInfo->outputFile, logStrerror(errno)));
            }
            QFile::remove(dlInfo->partFile);
        }
        dlInfo->partFile.clear();
    }

    const QString key = NormalizedUrl(dlInfo->urlText);
    if (m_downloadInfos.value(key) == dlInfo)
        m_downloadInfos.remove(key);
    if (reply)
        m_downloadReplies.remove(reply);

    bool blocking = false;
    {
        QMutexLocker recordLocker(&dlInfo->recordLock);
        dlInfo->finished = true;
        blocking = dlInfo->blocking;
    }

    if (!blocking)
    {
        QString errorText;
        int errorCode = dlInfo->errorCode;
        if (reply && dlInfo->errorCode != QNetworkReply::NoError)
            errorText = reply->errorString();
        if (dlInfo->saveFailed && errorCode == QNetworkReply::NoError)
        {
            errorCode = QNetworkReply::UnknownNetworkError;
            errorText = dlInfo->saveError;
        }
        postFinished(dlInfo, errorText, errorCode);
        // A reply meant for a caller who gave up.
        if (reply && !dlInfo->readReply)
            reply->deleteLater();
        delete dlInfo;
    }

    wakeWaiters();
}

// ---------------------------------------------------------------------------
// Files, headers, last-modified

bool ZorvDownloadManager::saveFile(const QString &outFile, const QByteArray &data,
                                   bool append)
{
    if (outFile.isEmpty() || data.isEmpty())
        return false;

    QFile file(outFile);
    QFileInfo fileInfo(outFile);
    QDir qdir(fileInfo.absolutePath());

    if (!qdir.exists() && !qdir.mkpath(fileInfo.absolutePath()))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Failed to create: '%1'")
            .arg(fileInfo.absolutePath()));
        return false;
    }

    QIODevice::OpenMode mode = QIODevice::WriteOnly;
    mode |= append ? QIODevice::Append : QIODevice::Truncate;
    if (!file.open(mode))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Failed to open: '%1'").arg(outFile));
        return false;
    }

    qint64 offset = 0;
    qint64 remaining = data.size();
    int failure_cnt = 0;
    while (remaining > 0 && failure_cnt < 5)
    {
        qint64 written = file.write(data.constData() + offset, remaining);
        if (written < 0)
        {
            ++failure_cnt;
            usleep(50000);
            continue;
        }
        failure_cnt = 0;
        offset += written;
        remaining -= written;
    }
    file.close();
    return remaining <= 0;
}

QDateTime ZorvDownloadManager::GetLastModified(const QString &url)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("GetLastModified('%1')").arg(url));
    QDateTime result;

    QUrl cacheUrl(url);
    if (!followCachedRedirects(cacheUrl))
        return result;

    QNetworkCacheMetaData urlData = cacheMetaData(cacheUrl);
    if (urlData.isValid())
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const QDateTime expires = urlData.expirationDate();
        if (!expires.isValid() || expires > now)
        {
            const QDateTime lastModified = urlData.lastModified().toUTC();
            if (lastModified.isValid() && lastModified.secsTo(now) <= 3600)
            {
                result = lastModified;
            }
            else
            {
                const QString date = getHeader(urlData, "Date");
                if (!date.isNull())
                {
                    QDateTime loadDate = ZorvDate::fromString(date, kHttpDateFormat);
                    if (loadDate.isValid() && loadDate.secsTo(now) <= 1200)
                        result = lastModified;
                }
            }
        }
    }

    if (!result.isValid())
    {
        auto *dlInfo = new ZorvDownloadInfo;
        dlInfo->urlText = url;
        dlInfo->requestType = kHeadRequest;

        bool ok = downloadNow(dlInfo, false);

        QMutexLocker locker(m_infoLock);
        bool finished = false;
        {
            QMutexLocker recordLocker(&dlInfo->recordLock);
            finished = dlInfo->finished;
        }
        if (ok && dlInfo->reply)
        {
            QDateTime lm = dlInfo->reply->header(QNetworkRequest::LastModifiedHeader)
                               .toDateTime();
            if (lm.isValid())
                result = lm.toUTC();
        }
        if (finished)
        {
            if (dlInfo->transferRunning)
                dlInfo->blocking = false;
            else
                delete dlInfo;
        }
    }

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("GetLastModified('%1'): Result %2")
        .arg(url, result.toString()));
    return result;
}

QString ZorvDownloadManager::getHeader(const QUrl &url, const QString &header)
{
    if (!m_manager || !m_manager->cache())
        return QString();
    QNetworkCacheMetaData metadata = cacheMetaData(url);
    return getHeader(metadata, header);
}

QString ZorvDownloadManager::getHeader(const QNetworkCacheMetaData &cacheData,
                                       const QString &header)
{
    const QNetworkCacheMetaData::RawHeaderList headers = cacheData.rawHeaders();
    for (const auto &rh : headers)
    {
        if (QString(rh.first) == header)
            return QString(rh.second);
    }
    return QString();
}

// ---------------------------------------------------------------------------
// Cookies

void ZorvDownloadManager::loadCookieJar(const QString &filename)
{
    QMutexLocker locker(&m_cookieLock);
    auto *jar = new ZorvCookieJar;
    jar->load(filename);
    m_manager->setCookieJar(jar);
}

void ZorvDownloadManager::saveCookieJar(const QString &filename)
{
    QMutexLocker locker(&m_cookieLock);
    if (!m_manager->cookieJar())
        return;
    ZorvCookieJar::save(m_manager->cookieJar(), filename);
}

void ZorvDownloadManager::setCookieJar(QNetworkCookieJar *cookieJar)
{
    QMutexLocker locker(&m_cookieLock);
    m_manager->setCookieJar(cookieJar);
}

QNetworkCookieJar *ZorvDownloadManager::copyCookieJar(void)
{
    QMutexLocker locker(&m_cookieLock);
    if (!m_manager->cookieJar())
        return nullptr;
    return new ZorvCookieJar(*m_manager->cookieJar());
}

void ZorvDownloadManager::refreshCookieJar(QNetworkCookieJar *jar)
{
    QMutexLocker locker(&m_cookieLock);
    delete m_inCookieJar;
    m_inCookieJar = new ZorvCookieJar(*jar);
    wakeWaiters();
}

void ZorvDownloadManager::updateCookieJar(void)
{
    QMutexLocker locker(&m_cookieLock);
    if (!m_inCookieJar)
        return;
    m_manager->setCookieJar(new ZorvCookieJar(*m_inCookieJar));
    delete m_inCookieJar;
    m_inCookieJar = nullptr;
}

namespace
{
// QNetworkCookieJar keeps its list protected; a reader of any jar.
class CookieJarReader : public QNetworkCookieJar
{
  public:
    static QList<QNetworkCookie> All(const QNetworkCookieJar &jar)
    {
        return static_cast<const CookieJarReader &>(jar).allCookies();
    }
};
} // namespace

ZorvCookieJar::ZorvCookieJar(QNetworkCookieJar &old)
{
    setAllCookies(CookieJarReader::All(old));
}

void ZorvCookieJar::load(const QString &filename)
{
    LOG(VB_GENERAL, LOG_DEBUG, QString("ZorvCookieJar: loading cookies from: %1")
        .arg(filename));

    QFile f(filename);
    if (!f.open(QIODevice::ReadOnly))
    {
        LOG(VB_GENERAL, LOG_WARNING,
            QString("ZorvCookieJar::load() failed to open file for reading: %1")
                .arg(filename));
        return;
    }

    QList<QNetworkCookie> cookieList;
    QTextStream stream(&f);
    while (!stream.atEnd())
    {
        QString cookie = stream.readLine();
        cookieList << QNetworkCookie::parseCookies(cookie.toLocal8Bit());
    }
    setAllCookies(cookieList);
}

void ZorvCookieJar::save(const QString &filename)
{
    save(this, filename);
}

void ZorvCookieJar::save(QNetworkCookieJar *jar, const QString &filename)
{
    LOG(VB_GENERAL, LOG_DEBUG, QString("ZorvCookieJar: saving cookies to: %1")
        .arg(filename));

    // Cookies are credentials: a new file is readable by its owner only.
    QFile f(filename);
    bool opened = false;
    if (!f.exists())
    {
        int fd = ::open(QFile::encodeName(filename).constData(),
                        O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            opened = f.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle);
            if (!opened)
                ::close(fd);
        }
    }
    else
    {
        opened = f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    }

    if (!opened)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("ZorvCookieJar::save() failed to open file for writing: %1")
                .arg(filename));
        return;
    }

    QTextStream stream(&f);
    for (const QNetworkCookie &cookie : CookieJarReader::All(*jar))
        stream << cookie.toRawForm() << "\n";
}
