#include "core/zorvcorecontext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QLocale>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstdlib>

#include "database/mdbmanager.h"
#include "threads/mthread.h"
#include "threads/mthreadpool.h"
#include "core/corecontexthooks_p.h"
#include "core/sendasyncmessage_p.h"
#include "network/serverpool.h"
#include "dates/zorvdate.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "network/zorvdownloadmanager.h"
#include "events/zorvevent.h"
#include "locale/zorvlocale.h"
#include "logging/zorvlogging.h"
#include "system/zorvmiscutil.h"
#include "core/zorvplugin.h"
#include "network/zorvprotoversion.h"
#include "network/zorvsocket.h"
#include "system/zorvsystemdefs.h"
#include "system/zorvsystemlegacy.h"
#include "zorvversion.h"

#define LOC QString("ZorvCoreContext: ")

ZorvCoreContext *gCoreContext = nullptr;
QMutex *avcodeclock = new QMutex(QMutex::Recursive);

namespace
{
// Fixed when the libraries are built; host programs pass the same text.
const QString kLibraryBinaryVersion { ZORV_BINARY_VERSION };
const QString kDefaultLanguage { "en_US" };
const QString kSetupAppName { "zorvtv-setup" };
const QString kBackendProcessName { "zorvbackend" };

// Input devices and drawing stay as they are, events flow while waiting.
const uint kWakeCommandFlags =
    kSysFlagKeepInputDevs | kSysFlagKeepDrawing | kSysFlagProcessEvents;

ZorvCoreContext::TeardownHook s_teardownHook = nullptr;

QString &procDir(void)
{
    static QString s_dir { "/proc" };
    return s_dir;
}

bool runTeardownStep(int step)
{
    return !s_teardownHook || s_teardownHook(step);
}

// An exchange on the event socket whose reply the event callback must not
// take: the callback is off meanwhile, and input that came in the meantime
// is handed to it afterwards.
bool ExchangeOnEventSocket(ZorvSocket *sock, QStringList &strlist,
                           bool isAnnouncement)
{
    sock->SetReadyReadCallbackEnabled(false);
    bool ok = false;
    if (isAnnouncement)
    {
        sock->WriteStringList(strlist);
        ok = sock->ReadStringList(strlist, ZorvSocket::kShortTimeout);
    }
    else
    {
        ok = sock->SendReceiveStringList(strlist, 0, ZorvSocket::kLongTimeout);
    }
    sock->SetReadyReadCallbackEnabled(true);
    if (sock->IsDataAvailable())
        emit sock->CallReadyRead();
    return ok;
}

// How the version handshake ended: only a refusal or a reply that makes
// no sense is a mismatch; silence is worth another try.
enum class ProtoCheck { kAccepted, kNoReply, kMismatch };
} // namespace

class ZorvCoreContextPrivate : public QObject
{
  public:
    ZorvCoreContextPrivate(ZorvCoreContext *owner, const QString &binversion,
                           QObject *guiContext)
        : m_parent(owner),
          m_guiContext(guiContext),
          m_appBinaryVersion(binversion),
          m_database(GetZorvDB()),
          m_uiThread(QThread::currentThread())
    {
    }

    ~ZorvCoreContextPrivate() override;

    bool WaitForWOL(int timeout_in_ms = INT_MAX);
    void PostToGUI(const QString &message,
                   const QStringList &extra = QStringList());
    ProtoCheck CheckProto(ZorvSocket *socket, uint timeout_ms,
                          bool error_dialog_desired);
    static void Release(ZorvSocket *&sock);
    // Tells the master on both sockets whether this client holds off its
    // idle shutdown.
    void SendShutdownBlocking(bool block);

    ZorvCoreContext  *m_parent {nullptr};
    QPointer<QObject> m_guiContext;
    QPointer<QObject> m_guiObject;
    QString           m_appBinaryVersion;

    QMutex            m_localHostLock;
    QString           m_localHostname;
    QMutex            m_masterHostLock;
    QString           m_masterHostname;

    QMutex            m_sockLock;
    ZorvSocket       *m_serverSock {nullptr};
    ZorvSocket       *m_eventSock {nullptr};

    QMutex            m_wolInProgressLock;
    QWaitCondition    m_wolInProgressWaitCondition;
    bool              m_wolInProgress {false};

    std::atomic<bool> m_backend {false};
    ZorvDB           *m_database {nullptr};
    QThread          *m_uiThread {nullptr};

    // The locale and the language cache are filled on first use from any
    // thread.
    QMutex            m_localeLock;
    ZorvLocale       *m_locale {nullptr};
    QString           m_language;

    ZorvScheduler    *m_scheduler {nullptr};
    std::atomic<bool> m_blockingClient {false};

    QMap<QObject *, QByteArray> m_playbackClients;
    QMutex            m_playbackLock;
    // Read without the playback lock by InWantingPlayback.
    std::atomic<bool> m_inwanting {false};
    std::atomic<bool> m_intvwanting {false};

    bool              m_announcedProtocol {false};
    ZorvPluginManager *m_pluginmanager {nullptr};
    bool              m_isExiting {false};
};

ZorvCoreContextPrivate::~ZorvCoreContextPrivate()
{
    if (runTeardownStep(1))
        MThreadPool::StopAllPools();

    if (runTeardownStep(2))
    {
        // The socket threads may call back into the core context while a
        // socket goes, so the lock is not held across a release.
        m_sockLock.lock();
        ZorvSocket *sock = m_serverSock;
        m_serverSock = nullptr;
        m_sockLock.unlock();
        Release(sock);

        m_sockLock.lock();
        sock = m_eventSock;
        m_eventSock = nullptr;
        m_sockLock.unlock();
        Release(sock);
    }

    if (runTeardownStep(3))
    {
        delete m_locale;
        m_locale = nullptr;
    }

    if (runTeardownStep(4))
        MThreadPool::ShutdownAllPools();

    if (runTeardownStep(5))
        ShutdownZorvSystemLegacy();

    if (runTeardownStep(6))
        ShutdownZorvDownloadManager();

    if (runTeardownStep(7))
        MThread::Cleanup();

    if (runTeardownStep(8))
        GetZorvDB()->GetDBManager()->CloseDatabases();

    if (runTeardownStep(9) && m_database)
    {
        DestroyZorvDB();
        m_database = nullptr;
    }

    if (runTeardownStep(10))
        loggingDeregisterThread();
}

void ZorvCoreContextPrivate::Release(ZorvSocket *&sock)
{
    if (sock)
    {
        sock->DecrRef();
        sock = nullptr;
    }
}

// Called with m_wolInProgressLock held.
bool ZorvCoreContextPrivate::WaitForWOL(int timeout_in_ms)
{
    int timeout_remaining = timeout_in_ms;
    while (m_wolInProgress && (timeout_remaining > 0))
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + "Wake-On-LAN in progress, waiting...");

        int max_wait = std::min(1000, timeout_remaining);
        m_wolInProgressWaitCondition.wait(&m_wolInProgressLock,
                                          static_cast<unsigned long>(max_wait));
        timeout_remaining -= max_wait;
    }

    return !m_wolInProgress;
}

void ZorvCoreContextPrivate::PostToGUI(const QString &message,
                                       const QStringList &extra)
{
    QObject *gui = m_guiContext.data();
    if (!gui)
        return;
    if (extra.isEmpty())
        QCoreApplication::postEvent(gui, new ZorvEvent(message));
    else
        QCoreApplication::postEvent(gui, new ZorvEvent(message, extra));
}

ProtoCheck ZorvCoreContextPrivate::CheckProto(ZorvSocket *socket,
                                              uint timeout_ms,
                                              bool error_dialog_desired)
{
    if (!socket)
        return ProtoCheck::kNoReply;

    QStringList strlist(QString("ZORV_PROTO_VERSION %1 %2")
                        .arg(ZORV_PROTO_VERSION, ZORV_PROTO_TOKEN));
    socket->WriteStringList(strlist);

    if (!socket->ReadStringList(strlist, timeout_ms) || strlist.empty())
    {
        LOG(VB_GENERAL, LOG_CRIT, "Protocol version check failure.\n\t\t\t"
            "The response to ZORV_PROTO_VERSION was empty.\n\t\t\t"
            "This happens when the backend is too busy to respond,\n\t\t\t"
            "or has deadlocked due to bugs or hardware failure.");
        return ProtoCheck::kNoReply;
    }

    if (strlist[0] == "REJECT" && strlist.size() >= 2)
    {
        LOG(VB_GENERAL, LOG_CRIT,
            QString("Protocol version or token mismatch "
                    "(frontend=%1/%2,backend=%3/\?\?)\n")
                .arg(ZORV_PROTO_VERSION, ZORV_PROTO_TOKEN, strlist[1]));

        if (error_dialog_desired && m_guiContext)
            PostToGUI("VERSION_MISMATCH", QStringList(strlist[1]));

        return ProtoCheck::kMismatch;
    }

    if (strlist[0] == "ACCEPT")
    {
        if (!m_announcedProtocol)
        {
            m_announcedProtocol = true;
            LOG(VB_GENERAL, LOG_INFO, QString("Using protocol version %1")
                .arg(ZORV_PROTO_VERSION));
        }
        return ProtoCheck::kAccepted;
    }

    LOG(VB_GENERAL, LOG_ERR,
        QString("Unexpected response to ZORV_PROTO_VERSION: %1")
            .arg(strlist[0]));
    return ProtoCheck::kMismatch;
}

// --------------------------------------------------------------------------

ZorvCoreContext::ZorvCoreContext(const QString &binversion,
                                 QObject *guiContext)
    : d(new ZorvCoreContextPrivate(this, binversion, guiContext))
{
    InstallCoreContextHooks();
    MThread::ThreadSetup("CoreContext");

    const QDateTime now = QDateTime::currentDateTime();
    const auto secs =
        static_cast<uint>(ZorvDate::current(false).toSecsSinceEpoch());
    std::srand(secs ^ static_cast<uint>(now.time().msec()));
}

ZorvCoreContext::~ZorvCoreContext()
{
    delete d;
    d = nullptr;
}

void ZorvCoreContext::SetTeardownHookForTesting(TeardownHook hook)
{
    s_teardownHook = hook;
}

void ZorvCoreContext::SetProcDirForTesting(const QString &dir)
{
    procDir() = dir.isEmpty() ? QString("/proc") : dir;
}

bool ZorvCoreContext::Init(void)
{
    if (!d)
    {
        LOG(VB_GENERAL, LOG_EMERG, LOC + "Init() Out-of-memory");
        return false;
    }

    if (d->m_appBinaryVersion != kLibraryBinaryVersion)
    {
        LOG(VB_GENERAL, LOG_CRIT,
            QString("Application binary version (%1) does not match "
                    "libraries (%2)")
                .arg(d->m_appBinaryVersion, kLibraryBinaryVersion));
        LOG(VB_GENERAL, LOG_WARNING,
            tr("This application is not compatible with the installed "
               "ZorvTV libraries. Please recompile after a make distclean"));
        return false;
    }
    return true;
}

// --- Master-backend link ---------------------------------------------------

bool ZorvCoreContext::SafeConnectToMasterServer(bool blockingClient,
                                                bool openEventSocket)
{
    QMutexLocker locker(&d->m_sockLock);
    if (d->m_serverSock && d->m_serverSock->IsConnected())
        return true;
    return ConnectToMasterServer(blockingClient, openEventSocket);
}

bool ZorvCoreContext::ConnectToMasterServer(bool blockingClient,
                                            bool openEventSocket)
{
    if (IsMasterBackend())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "ERROR: Master backend tried to connect back to itself!");
        return false;
    }

    QString server = GetSetting("MasterServerIP", "localhost");
    int port = GetNumSetting("MasterServerPort", 6543);

    if (d->m_serverSock && !d->m_serverSock->IsConnected())
        ZorvCoreContextPrivate::Release(d->m_serverSock);

    if (!d->m_serverSock)
    {
        QString type = blockingClient ? "Playback" : "Monitor";
        QString ann = QString("ANN %1 %2 %3")
                          .arg(type, GetHostName(), QString::number(0));
        bool proto_mismatch = false;
        d->m_serverSock = ConnectCommandSocket(server, port, ann,
                                               &proto_mismatch, true, -1, -1);
    }

    if (!d->m_serverSock)
        return false;

    d->m_blockingClient = blockingClient;

    if (openEventSocket && !IsBackend())
    {
        if (d->m_eventSock && !d->m_eventSock->IsConnected())
            ZorvCoreContextPrivate::Release(d->m_eventSock);

        if (!d->m_eventSock)
            d->m_eventSock = ConnectEventSocket(server, port);

        if (!d->m_eventSock)
        {
            ZorvCoreContextPrivate::Release(d->m_serverSock);
            d->PostToGUI("CONNECTION_FAILURE");
            return false;
        }
    }

    return true;
}

bool ZorvCoreContext::IsConnectedToMaster(void)
{
    QMutexLocker locker(&d->m_sockLock);
    return d->m_serverSock != nullptr;
}

ZorvSocket *ZorvCoreContext::ConnectCommandSocket(const QString &hostname,
                                                  int port,
                                                  const QString &announce,
                                                  bool *p_proto_mismatch,
                                                  bool gotoSleepOnFail,
                                                  int maxConnTry,
                                                  int setupTimeout)
{
    (void)gotoSleepOnFail;
    ZorvSocket *serverSock = nullptr;

    {
        QMutexLocker locker(&d->m_wolInProgressLock);
        d->WaitForWOL();
    }

    QString WOLcmd = GetSetting("WOLbackendCommand", "");

    if (maxConnTry < 1)
        maxConnTry = std::max(GetNumSetting("BackendConnectRetry", 1), 1);

    int WOLsleepTime = 0;
    if (!WOLcmd.isEmpty())
    {
        WOLsleepTime = GetNumSetting("WOLbackendReconnectWaitTime", 0);
        maxConnTry = std::max(maxConnTry,
                              std::max(GetNumSetting("WOLbackendConnectRetry",
                                                     1), 1));
    }

    if (setupTimeout <= 0)
        setupTimeout = ZorvSocket::kShortTimeout;

    bool proto_mismatch = false;
    bool we_attempted_wol = false;

    for (int cnt = 1; cnt <= maxConnTry; cnt++)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC +
            QString("Connecting to backend server: %1:%2 (try %3 of %4)")
                .arg(hostname).arg(port).arg(cnt).arg(maxConnTry));

        serverSock = new ZorvSocket(-1, nullptr, false);
        int sleepms = 0;

        bool connected = port > 0 && port <= 65535 &&
            serverSock->ConnectToHost(hostname, static_cast<quint16>(port));
        if (connected)
        {
            if (SetupCommandSocket(serverSock, announce,
                                   static_cast<uint>(setupTimeout),
                                   proto_mismatch))
            {
                break;
            }

            if (proto_mismatch)
            {
                if (p_proto_mismatch)
                    *p_proto_mismatch = true;

                ZorvCoreContextPrivate::Release(serverSock);
                break;
            }

            setupTimeout = static_cast<int>(setupTimeout * 1.5F);
        }
        else if (!WOLcmd.isEmpty() && (cnt < maxConnTry))
        {
            if (!we_attempted_wol)
            {
                QMutexLocker locker(&d->m_wolInProgressLock);
                if (d->m_wolInProgress)
                {
                    d->WaitForWOL();
                    locker.unlock();
                    ZorvCoreContextPrivate::Release(serverSock);
                    continue;
                }

                d->m_wolInProgress = we_attempted_wol = true;
            }

            // The command is a setting shared by every host: it runs as an
            // argument list, never through the shell.
            bool ok = false;
            QStringList words = SplitCommandLine(WOLcmd, &ok);
            if (ok && !words.isEmpty())
            {
                QString program = words.takeFirst();
                ZorvSystemLegacy runner(program, words, kWakeCommandFlags);
                runner.Run(0);
                runner.Wait(0);
            }
            else
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "Unable to read the WOLbackendCommand setting: " + WOLcmd);
            }
            sleepms = WOLsleepTime * 1000;
        }

        ZorvCoreContextPrivate::Release(serverSock);

        if (cnt == 1)
            d->PostToGUI("CONNECTION_FAILURE");

        if (sleepms > 0)
            QThread::msleep(static_cast<unsigned long>(sleepms));
    }

    if (we_attempted_wol)
    {
        QMutexLocker locker(&d->m_wolInProgressLock);
        d->m_wolInProgress = false;
        d->m_wolInProgressWaitCondition.wakeAll();
    }

    if (!serverSock && !proto_mismatch)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Connection to master server timed out.\n\t\t\t"
            "Either the server is down or the master server settings\n\t\t\t"
            "in zorvtv-settings does not contain the proper IP address\n");
    }
    else if (serverSock)
    {
        d->PostToGUI("CONNECTION_RESTABLISHED");
    }

    return serverSock;
}

bool ZorvCoreContext::SetupCommandSocket(ZorvSocket *serverSock,
                                         const QString &announcement,
                                         uint timeout_in_ms,
                                         bool &proto_mismatch)
{
    proto_mismatch = false;

    ProtoCheck check = d->CheckProto(serverSock, timeout_in_ms, true);
    if (check != ProtoCheck::kAccepted)
    {
        proto_mismatch = (check == ProtoCheck::kMismatch);
        return false;
    }

    QStringList strlist(announcement);

    if (!serverSock->WriteStringList(strlist))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Connecting server socket to "
            "master backend, socket write failed");
        return false;
    }

    if (!serverSock->ReadStringList(strlist, ZorvSocket::kShortTimeout) ||
        strlist.empty() || (strlist[0] == "ERROR"))
    {
        if (!strlist.empty())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Problem connecting "
                "server socket to master backend");
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Timeout connecting "
                "server socket to master backend");
        }
        return false;
    }

    return true;
}

ZorvSocket *ZorvCoreContext::ConnectEventSocket(const QString &hostname,
                                                int port)
{
    auto *eventSock = new ZorvSocket(-1, this, false);

    bool connected = port > 0 && port <= 65535 &&
        eventSock->ConnectToHost(hostname, static_cast<quint16>(port));
    if (!connected)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Failed to connect event socket to master backend");
        eventSock->DecrRef();
        return nullptr;
    }

    QString str = QString("ANN Monitor %1 %2").arg(GetHostName()).arg(1);
    QStringList strlist(str);

    if (!ExchangeOnEventSocket(eventSock, strlist, true) ||
        strlist.empty() || (strlist[0] == "ERROR"))
    {
        if (!strlist.empty())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Problem connecting event socket to master backend");
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Timeout connecting event socket to master backend");
        }
        eventSock->DecrRef();
        return nullptr;
    }

    return eventSock;
}

// The header names the default without the socket's header.
static_assert(ZorvSocket::kLongTimeout == 30000,
              "CheckProtoVersion's default time-out is the socket's long one");

bool ZorvCoreContext::CheckProtoVersion(ZorvSocket *socket, uint timeout_ms,
                                        bool error_dialog_desired)
{
    return d->CheckProto(socket, timeout_ms, error_dialog_desired) ==
           ProtoCheck::kAccepted;
}

bool ZorvCoreContext::SendReceiveStringList(QStringList &strlist,
                                            bool quickTimeout, bool block)
{
    (void)block;

    if (HasGUI() && IsUIThread())
    {
        QString msg = "SendReceiveStringList(";
        for (int x = 0; x < 2 && x < strlist.size(); x++)
            msg += (x ? "," : "") + strlist[x];
        msg += (strlist.size() > 2) ? "...)" : ")";
        LOG(VB_GENERAL, LOG_DEBUG, msg + " called from UI thread");
    }

    QString query_type = "UNKNOWN";
    if (!strlist.isEmpty())
        query_type = strlist[0];

    QMutexLocker locker(&d->m_sockLock);
    if (!d->m_serverSock)
    {
        bool blockingClient = GetNumSetting("idleTimeoutSecs", 0) > 0;
        ConnectToMasterServer(blockingClient, true);
    }

    bool ok = false;

    if (d->m_serverSock)
    {
        QStringList sendstrlist = strlist;
        uint timeout = quickTimeout ? ZorvSocket::kShortTimeout
                                    : ZorvSocket::kLongTimeout;
        ok = d->m_serverSock->SendReceiveStringList(strlist, 0, timeout);

        if (!ok)
        {
            LOG(VB_GENERAL, LOG_NOTICE, "Connection to backend server lost");
            ZorvCoreContextPrivate::Release(d->m_serverSock);
            ZorvCoreContextPrivate::Release(d->m_eventSock);

            bool blockingClient = GetNumSetting("idleTimeoutSecs", 0) != 0;
            ConnectToMasterServer(blockingClient, true);

            if (d->m_serverSock)
            {
                strlist = sendstrlist;
                ok = d->m_serverSock->SendReceiveStringList(strlist, 0,
                                                            timeout);
            }
        }

        if (!ok)
        {
            ZorvCoreContextPrivate::Release(d->m_serverSock);
            LOG(VB_GENERAL, LOG_CRIT, "Reconnection to backend server failed");
            d->PostToGUI("PERSISTENT_CONNECTION_FAILURE");
        }
        else if (strlist.isEmpty())
        {
            ok = false;
        }
        else if (strlist[0] == "ERROR")
        {
            if (strlist.size() == 2)
            {
                LOG(VB_GENERAL, LOG_INFO,
                    QString("Protocol query '%1' responded with the error '%2'")
                        .arg(query_type, strlist[1]));
            }
            else
            {
                LOG(VB_GENERAL, LOG_INFO,
                    QString("Protocol query '%1' responded with an error, but "
                            "no error message.").arg(query_type));
            }
            ok = false;
        }
    }

    return ok;
}

void ZorvCoreContext::readyRead(ZorvSocket *sock)
{
    do
    {
        QStringList strlist;
        if (!sock->ReadStringList(strlist, ZorvSocket::kShortTimeout))
            continue;

        if (strlist.size() < 2)
            continue;

        QString prefix = strlist[0];
        QString message = strlist[1];

        if (prefix == "OK")
        {
        }
        else if (prefix != "BACKEND_MESSAGE")
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("Received a: %1 message from the backend "
                        "but I don't know what to do with it.")
                    .arg(prefix));
        }
        else if (message == "CLEAR_SETTINGS_CACHE")
        {
            LOG(VB_GENERAL, LOG_INFO, "Received remote 'Clear Cache' request");
            ClearSettingsCache();
        }
        else
        {
            strlist.pop_front();
            strlist.pop_front();
            ZorvEvent me(message, strlist);
            dispatch(me);
        }
    }
    while (sock->IsDataAvailable());
}

void ZorvCoreContext::connectionClosed(ZorvSocket *sock)
{
    (void)sock;

    LOG(VB_GENERAL, LOG_NOTICE,
        "Event socket closed.  No connection to the backend.");

    dispatch(ZorvEvent("BACKEND_SOCKETS_CLOSED"));
}

void ZorvCoreContextPrivate::SendShutdownBlocking(bool block)
{
    const QString command = block ? "BLOCK_SHUTDOWN" : "ALLOW_SHUTDOWN";

    QMutexLocker locker(&m_sockLock);
    if (!m_serverSock)
        return;

    QStringList strlist(command);
    m_serverSock->SendReceiveStringList(strlist, 0, ZorvSocket::kLongTimeout);

    if (m_eventSock && m_eventSock->IsConnected())
    {
        m_blockingClient = block;
        strlist = QStringList(command);
        ExchangeOnEventSocket(m_eventSock, strlist, false);
    }
}

void ZorvCoreContext::BlockShutdown(void)
{
    d->SendShutdownBlocking(true);
}

void ZorvCoreContext::AllowShutdown(void)
{
    d->SendShutdownBlocking(false);
}

bool ZorvCoreContext::IsBlockingClient(void) const
{
    return d->m_blockingClient;
}

void ZorvCoreContext::SendMessage(const QString &message)
{
    if (IsBackend())
    {
        dispatch(ZorvEvent(message));
    }
    else
    {
        MThreadPool::globalInstance()->start(
            new SendAsyncMessage(message, this), "SendMessage");
    }
}

void ZorvCoreContext::SendEvent(const ZorvEvent &event)
{
    if (IsBackend())
    {
        dispatch(event);
    }
    else
    {
        MThreadPool::globalInstance()->start(
            new SendAsyncMessage(event.Message(), event.ExtraDataList(), this),
            "SendEvent");
    }
}

void ZorvCoreContext::SendSystemEvent(const QString &msg)
{
    if (QCoreApplication::applicationName() == kSetupAppName)
        return;

    SendMessage(QString("SYSTEM_EVENT %1 SENDER %2").arg(msg, GetHostName()));
}

void ZorvCoreContext::SendHostSystemEvent(const QString &msg,
                                          const QString &hostname,
                                          const QString &args)
{
    SendSystemEvent(QString("%1 HOST %2 %3").arg(msg, hostname, args));
}

void ZorvCoreContext::dispatch(const ZorvEvent &event)
{
    LOG(VB_NETWORK, LOG_INFO, QString("ZorvEvent: %1").arg(event.Message()));

    ZorvObservable::dispatch(event);
}

// --- Identity ----------------------------------------------------------------

void ZorvCoreContext::SetLocalHostname(const QString &hostname)
{
    QMutexLocker locker(&d->m_localHostLock);
    d->m_localHostname = hostname;
    d->m_database->SetLocalHostname(hostname);
}

QString ZorvCoreContext::GetHostName(void)
{
    QMutexLocker locker(&d->m_localHostLock);
    QString tmp = d->m_localHostname;
    tmp.detach();
    return tmp;
}

void ZorvCoreContext::SetBackend(bool backend)
{
    d->m_backend = backend;
}

bool ZorvCoreContext::IsBackend(void) const
{
    return d->m_backend;
}

bool ZorvCoreContext::IsMasterHost(void)
{
    return IsMasterHost(GetHostName());
}

bool ZorvCoreContext::IsMasterHost(const QString &host)
{
    return IsThisHost(GetSetting("MasterServerIP", ""), host);
}

bool ZorvCoreContext::IsMasterBackend(void)
{
    return IsBackend() && IsMasterHost();
}

bool ZorvCoreContext::IsThisHost(const QString &addr)
{
    return IsThisHost(addr, GetHostName());
}

bool ZorvCoreContext::IsThisHost(const QString &addr, const QString &host)
{
    // No address is nobody's address, whatever the host has configured.
    if (addr.isEmpty())
        return false;

    return addr == GetSettingOnHost("BackendServerIP", host, "") ||
           addr == GetSettingOnHost("BackendServerIP6", host, "");
}

bool ZorvCoreContext::IsFrontendOnly(void)
{
    QStringList strlist;
    strlist << "QUERY_IS_ACTIVE_BACKEND" << GetHostName();
    SendReceiveStringList(strlist);
    return !strlist.isEmpty() && strlist[0] == "FALSE";
}

bool ZorvCoreContext::BackendIsRunning(void)
{
    // Every process lists its program name in <proc>/<pid>/comm.
    QDir dir(procDir());
    const QStringList entries = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
    {
        bool isPid = false;
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;

        QFile comm(dir.filePath(entry + "/comm"));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        if (name.compare(kBackendProcessName, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ZorvCoreContext::GetMasterHostName(void)
{
    QMutexLocker locker(&d->m_masterHostLock);

    if (d->m_masterHostname.isEmpty())
    {
        if (IsMasterBackend())
        {
            d->m_masterHostname = GetHostName();
        }
        else
        {
            QStringList strlist("QUERY_HOSTNAME");
            if (SendReceiveStringList(strlist) && !strlist.isEmpty())
                d->m_masterHostname = strlist[0];
        }
    }

    QString ret = d->m_masterHostname;
    ret.detach();
    return ret;
}

QString ZorvCoreContext::GetMasterHostPrefix(const QString &storageGroup,
                                             const QString &path)
{
    if (IsMasterHost())
    {
        return GenZorvURL(GetSetting("MasterServerIP", ""),
                          GetNumSetting("MasterServerPort", 6543),
                          path, storageGroup);
    }

    QMutexLocker locker(&d->m_sockLock);
    if (!(d->m_serverSock && d->m_serverSock->IsConnected() &&
          d->m_eventSock && d->m_eventSock->IsConnected()))
    {
        ConnectToMasterServer(GetNumSetting("idleTimeoutSecs", 0) > 0, true);
    }

    if (!d->m_serverSock)
        return QString();

    return GenZorvURL(d->m_serverSock->GetPeerAddress().toString(),
                      d->m_serverSock->GetPeerPort(), path, storageGroup);
}

QString ZorvCoreContext::GenZorvURL(const QString &host, int port,
                                    const QString &path,
                                    const QString &storageGroup)
{
    QString ret;

    QString m_storageGroup;
    QString m_host;
    QString m_port;

    if (!storageGroup.isEmpty())
        m_storageGroup = storageGroup + "@";

    // An address already in brackets stays as it is.
    bool bracketed = host.startsWith('[') && host.endsWith(']');
    QHostAddress addr(host);
    if (!bracketed &&
        ((addr.protocol() == QAbstractSocket::IPv6Protocol) ||
         host.contains(':')))
    {
        m_host = "[" + host + "]";
    }
    else
    {
        m_host = host;
    }

    if (port > 0)
        m_port = QString(":%1").arg(port);

    QString seperator = "/";
    if (path.startsWith("/"))
        seperator = "";

    ret = QString("zorv://%1%2%3%4%5")
              .arg(m_storageGroup, m_host, m_port, seperator, path);

    return ret;
}

QString ZorvCoreContext::GenZorvURL(const QString &host, const QString &port,
                                    const QString &path,
                                    const QString &storageGroup)
{
    return GenZorvURL(host, port.toInt(), path, storageGroup);
}

QString ZorvCoreContext::GetFilePrefix(void)
{
    return GetSetting("RecordFilePrefix", "");
}

QString ZorvCoreContext::GetBackendServerIP(void)
{
    return GetBackendServerIP(GetHostName());
}

QString ZorvCoreContext::GetBackendServerIP(const QString &host)
{
    QString addr6;
    QString addr4;
    if (!ServerPool::DefaultListenIPv6().isEmpty())
        addr6 = GetSettingOnHost("BackendServerIP6", host, "");
    if (!ServerPool::DefaultListenIPv4().isEmpty())
        addr4 = GetSettingOnHost("BackendServerIP", host, "");

    if (addr6.isEmpty())
    {
        if (addr4.isEmpty())
            LOG(VB_GENERAL, LOG_ERR, "No address defined for host: " + host);
        return addr4;
    }

    if (QHostAddress(addr6) == QHostAddress(QHostAddress::LocalHostIPv6) &&
        !addr4.isEmpty() &&
        QHostAddress(addr4) != QHostAddress(QHostAddress::LocalHost))
    {
        return addr4;
    }
    return addr6;
}

bool ZorvCoreContext::IsUIThread(void)
{
    return QThread::currentThread() == d->m_uiThread;
}

void ZorvCoreContext::SetGUIObject(QObject *gui)
{
    d->m_guiObject = gui;
}

bool ZorvCoreContext::HasGUI(void) const
{
    return !d->m_guiObject.isNull();
}

QObject *ZorvCoreContext::GetGUIObject(void)
{
    return d->m_guiObject;
}

void ZorvCoreContext::SetScheduler(ZorvScheduler *sched)
{
    d->m_scheduler = sched;
}

ZorvScheduler *ZorvCoreContext::GetScheduler(void)
{
    return d->m_scheduler;
}

void ZorvCoreContext::SetPluginManager(ZorvPluginManager *pmanager)
{
    if (d->m_pluginmanager == pmanager)
        return;

    delete d->m_pluginmanager;
    d->m_pluginmanager = pmanager;
}

ZorvPluginManager *ZorvCoreContext::GetPluginManager(void)
{
    return d->m_pluginmanager;
}

void ZorvCoreContext::SetExiting(bool exiting)
{
    d->m_isExiting = exiting;
}

bool ZorvCoreContext::IsExiting(void)
{
    return d->m_isExiting;
}

bool ZorvCoreContext::TestPluginVersion(const QString &name,
                                        const QString &libversion,
                                        const QString &pluginversion)
{
    if (libversion == pluginversion)
        return true;

    LOG(VB_GENERAL, LOG_EMERG,
        QString("Plugin %1 (%2) binary version does not match libraries (%3)")
            .arg(name, pluginversion, libversion));
    return false;
}

void ZorvCoreContext::WaitUntilSignals(const char *signal1, ...)
{
    if (!signal1)
        return;

    QEventLoop eventLoop;
    va_list vl;

    LOG(VB_GENERAL, LOG_DEBUG, LOC +
        QString("Waiting for signal %1").arg(signal1));
    connect(this, signal1, &eventLoop, SLOT(quit()));

    va_start(vl, signal1);
    const char *s = va_arg(vl, const char *);
    while (s)
    {
        LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Waiting for signal %1").arg(s));
        connect(this, s, &eventLoop, SLOT(quit()));
        s = va_arg(vl, const char *);
    }
    va_end(vl);

    eventLoop.exec(QEventLoop::ExcludeUserInputEvents |
                   QEventLoop::ExcludeSocketNotifiers);
}

// --- Settings facade -----------------------------------------------------

ZorvDB *ZorvCoreContext::GetDB(void)
{
    return d->m_database;
}

MDBManager *ZorvCoreContext::GetDBManager(void)
{
    return d->m_database->GetDBManager();
}

DatabaseParams ZorvCoreContext::GetDatabaseParams(void)
{
    return d->m_database->GetDatabaseParams();
}

bool ZorvCoreContext::IsDatabaseIgnored(void) const
{
    return d->m_database->IsDatabaseIgnored();
}

QString ZorvCoreContext::GetSetting(const QString &key,
                                    const QString &defaultval)
{
    return d->m_database->GetSetting(key, defaultval);
}

int ZorvCoreContext::GetNumSetting(const QString &key, int defaultval)
{
    return d->m_database->GetNumSetting(key, defaultval);
}

double ZorvCoreContext::GetFloatSetting(const QString &key, double defaultval)
{
    return d->m_database->GetFloatSetting(key, defaultval);
}

QString ZorvCoreContext::GetSettingOnHost(const QString &key,
                                          const QString &host,
                                          const QString &defaultval)
{
    return d->m_database->GetSettingOnHost(key, host, defaultval);
}

int ZorvCoreContext::GetNumSettingOnHost(const QString &key,
                                         const QString &host, int defaultval)
{
    return d->m_database->GetNumSettingOnHost(key, host, defaultval);
}

double ZorvCoreContext::GetFloatSettingOnHost(const QString &key,
                                              const QString &host,
                                              double defaultval)
{
    return d->m_database->GetFloatSettingOnHost(key, host, defaultval);
}

void ZorvCoreContext::SaveSetting(const QString &key, int newValue)
{
    d->m_database->SaveSetting(key, newValue);
}

void ZorvCoreContext::SaveSetting(const QString &key, const QString &newValue)
{
    d->m_database->SaveSetting(key, newValue);
}

bool ZorvCoreContext::SaveSettingOnHost(const QString &key,
                                        const QString &newValue,
                                        const QString &host)
{
    return d->m_database->SaveSettingOnHost(key, newValue, host);
}

void ZorvCoreContext::GetResolutionSetting(const QString &type, int &width,
                                           int &height, double &forced_aspect,
                                           double &refresh_rate, int index)
{
    d->m_database->GetResolutionSetting(type, width, height, forced_aspect,
                                        refresh_rate, index);
}

void ZorvCoreContext::GetResolutionSetting(const QString &type, int &width,
                                           int &height, int index)
{
    d->m_database->GetResolutionSetting(type, width, height, index);
}

void ZorvCoreContext::OverrideSettingForSession(const QString &key,
                                                const QString &value)
{
    d->m_database->OverrideSettingForSession(key, value);
}

void ZorvCoreContext::ClearOverrideSettingForSession(const QString &key)
{
    d->m_database->ClearOverrideSettingForSession(key);
}

void ZorvCoreContext::ClearSettingsCache(const QString &key)
{
    d->m_database->ClearSettingsCache(key);
}

void ZorvCoreContext::ActivateSettingsCache(bool activate)
{
    d->m_database->ActivateSettingsCache(activate);
}

// --- Locale and language -----------------------------------------------------

void ZorvCoreContext::InitLocale(void)
{
    QMutexLocker locker(&d->m_localeLock);
    if (!d->m_locale)
        d->m_locale = new ZorvLocale(QString());

    LOG(VB_GENERAL, LOG_NOTICE, QString("Setting QT default locale to %1")
        .arg(d->m_locale->GetLocaleCode()));
    QLocale::setDefault(d->m_locale->ToQLocale());
}

void ZorvCoreContext::ReInitLocale(void)
{
    QMutexLocker locker(&d->m_localeLock);
    if (!d->m_locale)
        d->m_locale = new ZorvLocale(QString());
    else
        d->m_locale->ReInit();

    LOG(VB_GENERAL, LOG_NOTICE, QString("Setting QT default locale to %1")
        .arg(d->m_locale->GetLocaleCode()));
    QLocale::setDefault(d->m_locale->ToQLocale());
}

void ZorvCoreContext::SaveLocaleDefaults(void)
{
    if (!GetLocale())
        InitLocale();

    QMutexLocker locker(&d->m_localeLock);
    QString code = d->m_locale->GetLocaleCode();
    if (!code.isEmpty())
    {
        LOG(VB_GENERAL, LOG_INFO, QString("Current locale %1").arg(code));
        d->m_locale->SaveLocaleDefaults(false);
        return;
    }

    LOG(VB_GENERAL, LOG_ERR,
        "No locale defined! We weren't able to set locale defaults.");
}

ZorvLocale *ZorvCoreContext::GetLocale(void) const
{
    QMutexLocker locker(&d->m_localeLock);
    return d->m_locale;
}

QLocale ZorvCoreContext::GetQLocale(void)
{
    if (!GetLocale())
        InitLocale();

    QMutexLocker locker(&d->m_localeLock);
    return d->m_locale->ToQLocale();
}

QString ZorvCoreContext::GetLanguageAndVariant(void)
{
    QMutexLocker locker(&d->m_localeLock);
    if (d->m_language.isEmpty())
        d->m_language = GetSetting("Language", kDefaultLanguage).toLower();
    return d->m_language;
}

QString ZorvCoreContext::GetLanguage(void)
{
    return GetLanguageAndVariant().left(2);
}

void ZorvCoreContext::ResetLanguage(void)
{
    QMutexLocker locker(&d->m_localeLock);
    d->m_language.clear();
}

// --- Playback registration -------------------------------------------------

void ZorvCoreContext::RegisterForPlayback(QObject *sender, const char *method)
{
    if (!sender || !method)
        return;

    QMutexLocker lock(&d->m_playbackLock);

    if (!d->m_playbackClients.contains(sender))
    {
        d->m_playbackClients.insert(sender, QByteArray(method));
        connect(this, SIGNAL(TVPlaybackAboutToStart()), sender, method,
                Qt::BlockingQueuedConnection);
    }
}

void ZorvCoreContext::UnregisterForPlayback(QObject *sender)
{
    QMutexLocker lock(&d->m_playbackLock);

    if (d->m_playbackClients.contains(sender))
    {
        QByteArray ba = d->m_playbackClients.value(sender);
        disconnect(this, SIGNAL(TVPlaybackAboutToStart()), sender,
                   ba.constData());
        d->m_playbackClients.remove(sender);
    }
}

void ZorvCoreContext::WantingPlayback(QObject *sender)
{
    QMutexLocker lock(&d->m_playbackLock);
    d->m_inwanting = true;

    // A blocking queued call to an object of this thread would never
    // return: those are called directly for the emission.
    QThread *here = QThread::currentThread();
    auto reconnectSameThread = [&](Qt::ConnectionType type)
    {
        for (auto it = d->m_playbackClients.cbegin();
             it != d->m_playbackClients.cend(); ++it)
        {
            QObject *obj = it.key();
            if (obj == sender || obj->thread() != here)
                continue;
            disconnect(this, SIGNAL(TVPlaybackAboutToStart()), obj,
                       it.value().constData());
            connect(this, SIGNAL(TVPlaybackAboutToStart()), obj,
                    it.value().constData(), type);
        }
    };
    reconnectSameThread(Qt::AutoConnection);

    QByteArray senderMethod;
    bool senderRegistered = d->m_playbackClients.contains(sender);
    if (senderRegistered)
    {
        senderMethod = d->m_playbackClients.value(sender);
        disconnect(this, SIGNAL(TVPlaybackAboutToStart()), sender,
                   senderMethod.constData());
    }

    emit TVPlaybackAboutToStart();

    if (senderRegistered)
    {
        connect(this, SIGNAL(TVPlaybackAboutToStart()), sender,
                senderMethod.constData(), Qt::BlockingQueuedConnection);
    }

    reconnectSameThread(Qt::BlockingQueuedConnection);

    d->m_inwanting = false;
}

void ZorvCoreContext::TVInWantingPlayback(bool b)
{
    // No lock: the TV sets it from slots that WantingPlayback calls.
    d->m_intvwanting = b;
}

bool ZorvCoreContext::InWantingPlayback(void)
{
    if (!d->m_playbackLock.tryLock())
        return d->m_inwanting;

    bool intvwanting = d->m_intvwanting;
    d->m_playbackLock.unlock();
    return intvwanting;
}
