#ifndef ZORVDOWNLOADMANAGER_H
#define ZORVDOWNLOADMANAGER_H

// The process's HTTP client. One manager per process, on its own thread
// ("DownloadManager"), serves blocking and queued GET, HEAD and POST
// requests into files, byte arrays or replies from any thread. zorv:// URLs
// are fetched whole through RemoteFile on the global pool; everything else
// goes through Qt's network access manager with a disk cache and a cookie
// jar. Only http, https and zorv URLs are fetched, and redirects are
// followed by the manager itself, at most 10 times, never to another
// scheme nor from https to http: URLs reach us from remote clients.

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QObject>
#include <QRecursiveMutex>
#include <QStringList>
#include <QUrl>
#include <QWaitCondition>

#include "threads/mthread.h"
#include "zorvbaseexp.h"

class QAuthenticator;
class QAbstractEventDispatcher;
class QNetworkAccessManager;
class QNetworkCacheMetaData;
class QNetworkDiskCache;
class QNetworkRequest;
class ZorvDownloadInfo;
class RemoteFileDownloadThread;

enum MRequestType
{
    kGetRequest = 0,
    kHeadRequest,
    kPostRequest,
};

using AuthCallback = void (*)(QNetworkReply *, QAuthenticator *, void *);

class ZBASE_PUBLIC ZorvCookieJar : public QNetworkCookieJar
{
  public:
    ZorvCookieJar() = default;
    explicit ZorvCookieJar(QNetworkCookieJar &old);

    // One cookie a line, in the raw form of a Set-Cookie header. A new file
    // is created readable by its owner only.
    void load(const QString &filename);
    void save(const QString &filename);
    static void save(QNetworkCookieJar *jar, const QString &filename);
};

class ZBASE_PUBLIC ZorvDownloadManager : public QObject, public MThread
{
    Q_OBJECT

    friend class RemoteFileDownloadThread;
    friend ZBASE_PUBLIC ZorvDownloadManager *GetZorvDownloadManager(void);

  public:
    ZorvDownloadManager();
    ~ZorvDownloadManager() override;

    void run(void) override;

    void setRunThread(void) { m_runThread = true; }
    QThread *getQueueThread(void) { return m_queueThread; }
    bool isRunning(void) const { return m_isRunning; }

    // Queued requests: return at once; the listener gets the progress and
    // completion events.
    void preCache(const QString &url);
    void queueDownload(const QString &url, const QString &dest,
                       QObject *caller, bool reload = false);
    void queueDownload(QNetworkRequest *req, QByteArray *data,
                       QObject *caller);
    void queuePost(const QString &url, QByteArray *data, QObject *caller);
    void queuePost(QNetworkRequest *req, QByteArray *data, QObject *caller);

    // Blocking requests.
    bool download(const QString &url, const QString &dest, bool reload = false);
    bool download(const QString &url, QByteArray *data, bool reload = false);
    QNetworkReply *download(const QString &url, bool reload);
    bool download(QNetworkRequest *req, QByteArray *data);
    bool downloadAuth(const QString &url, const QString &dest,
                      bool reload = false, AuthCallback authCallback = nullptr,
                      void *authArg = nullptr,
                      const QHash<QByteArray, QByteArray> *headers = nullptr);
    bool post(const QString &url, QByteArray *data);
    bool post(QNetworkRequest *req, QByteArray *data);
    bool postAuth(const QString &url, QByteArray *data,
                  AuthCallback authCallback, void *authArg,
                  const QHash<QByteArray, QByteArray> *headers = nullptr);

    QDateTime GetLastModified(const QString &url);

    void cancelDownload(const QString &url, bool block = true);
    void cancelDownload(const QStringList &urls, bool block = true);
    void removeListener(QObject *caller);

    bool saveFile(const QString &outFile, const QByteArray &data,
                  bool append = false);

    void loadCookieJar(const QString &filename);
    void saveCookieJar(const QString &filename);
    void setCookieJar(QNetworkCookieJar *cookieJar);
    QNetworkCookieJar *copyCookieJar(void);
    void refreshCookieJar(QNetworkCookieJar *jar);

    QString getHeader(const QUrl &url, const QString &header);
    static QString getHeader(const QNetworkCacheMetaData &cacheData,
                             const QString &header);

    static QUrl redirectUrl(const QUrl &possibleRedirectUrl,
                            const QUrl &oldRedirectUrl);

    // Whether a live redirect from one URL to another may be followed as
    // the count-th redirect of a request: NoError, TooManyRedirectsError
    // or InsecureRedirectError.
    static QNetworkReply::NetworkError CheckRedirect(const QUrl &from,
                                                     const QUrl &to,
                                                     int count);

    // Test seam: moves the clock of the 60 s and 20 s limits forward.
    static void AdvanceClockForTesting(qint64 msecs);
    // Test seam: records created and not yet deleted.
    static int LiveRecordsForTesting(void);

  private slots:
    void downloadFinished(QNetworkReply *reply);
    void authCallback(QNetworkReply *reply, QAuthenticator *authenticator);
    void downloadError(QNetworkReply::NetworkError errorCode);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);

  private:
    void queueItem(const QString &url, QNetworkRequest *req,
                   const QString &dest, QByteArray *data, QObject *caller,
                   MRequestType reqType = kGetRequest, bool reload = false);
    bool processItem(const QString &url, QNetworkRequest *req,
                     const QString &dest, QByteArray *data,
                     MRequestType reqType = kGetRequest, bool reload = false,
                     AuthCallback authCallback = nullptr, void *authArg = nullptr,
                     const QHash<QByteArray, QByteArray> *headers = nullptr);

    bool downloadNow(ZorvDownloadInfo *dlInfo, bool deleteInfo = true);
    void downloadQNetworkRequest(ZorvDownloadInfo *dlInfo);
    void downloadRemoteFile(ZorvDownloadInfo *dlInfo);
    void downloadCanceled(void);
    void downloadFinished(ZorvDownloadInfo *dlInfo);
    void updateCookieJar(void);

    // Completion without a reply body to deliver (refused URL, redirect
    // refused, cache redirection limit).
    void finishWithError(ZorvDownloadInfo *dlInfo,
                         QNetworkReply::NetworkError code,
                         const QString &text);
    void postFinished(ZorvDownloadInfo *dlInfo, const QString &errorText,
                      int errorCode);
    void connectReply(QNetworkReply *reply);
    bool followCachedRedirects(QUrl &url);
    QNetworkCacheMetaData cacheMetaData(const QUrl &url);
    void wakeWaiters(void);
    void releaseRecord(ZorvDownloadInfo *dlInfo);

    static QDateTime Now(void);

    QNetworkAccessManager *m_manager {nullptr};
    QNetworkDiskCache     *m_diskCache {nullptr};

    QWaitCondition         m_queueWaitCond;
    QMutex                 m_queueWaitLock;
    // While requests are on the wire the queue thread runs its event
    // dispatcher for the turn; a wake-up sets the flag and wakes the
    // dispatcher directly, because once the application object is gone
    // (exit handlers) no timer or posted event reaches the thread any more.
    // Both guarded by m_queueWaitLock.
    QAbstractEventDispatcher *m_turnDispatcher {nullptr};
    bool                   m_turnWake {false};

    QRecursiveMutex       *m_infoLock {nullptr};
    QMap<QString, ZorvDownloadInfo *>        m_downloadInfos;
    QMap<QNetworkReply *, ZorvDownloadInfo *> m_downloadReplies;
    QList<ZorvDownloadInfo *>                 m_downloadQueue;
    QList<ZorvDownloadInfo *>                 m_cancellationQueue;

    QThread               *m_queueThread {nullptr};
    volatile bool          m_runThread {false};
    volatile bool          m_isRunning {false};

    QNetworkCookieJar     *m_inCookieJar {nullptr};
    QMutex                 m_cookieLock;
};

ZBASE_PUBLIC ZorvDownloadManager *GetZorvDownloadManager(void);
// Stops the process-wide manager and deletes it; a second call does
// nothing, and the next GetZorvDownloadManager makes a new one.
ZBASE_PUBLIC void ShutdownZorvDownloadManager(void);

#endif // ZORVDOWNLOADMANAGER_H
