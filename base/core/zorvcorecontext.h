#ifndef ZORVCORECONTEXT_H
#define ZORVCORECONTEXT_H

#include <QObject>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"
#include "events/zorvobservable.h"
#include "network/zorvsocketcbs.h"

class DatabaseParams;
class MDBManager;
class QLocale;
class QMutex;
class ZorvCoreContextPrivate;
class ZorvDB;
class ZorvEvent;
class ZorvLocale;
class ZorvPluginManager;
class ZorvScheduler;
class ZorvSocket;

// The per-program core context: the link to the master backend (command
// and event sockets), host identity, the settings facade, the locale and
// the registration of objects that must hear when playback starts. A
// program makes one early, stores it in gCoreContext and deletes it at the
// very end; deleting it stops the process-wide services.
class ZBASE_PUBLIC ZorvCoreContext : public QObject, public ZorvObservable,
                                     public ZorvSocketCBs
{
    Q_OBJECT

  public:
    ZorvCoreContext(const QString &binversion, QObject *guiContext);
    ~ZorvCoreContext() override;

    ZorvCoreContext(const ZorvCoreContext &) = delete;
    ZorvCoreContext &operator=(const ZorvCoreContext &) = delete;

    // False when the program was built against other libraries.
    bool Init(void);

    // --- Master-backend link -------------------------------------------

    // The caller holds the command-socket lock (see SafeConnectToMasterServer).
    bool ConnectToMasterServer(bool blockingClient = true,
                               bool openEventSocket = true);
    bool SafeConnectToMasterServer(bool blockingClient = true,
                                   bool openEventSocket = true);
    bool IsConnectedToMaster(void);

    // A validated and announced command socket to any backend; the caller
    // owns one reference. maxConnTry and setupTimeout of 0 or less select
    // the settings and 7000 ms.
    ZorvSocket *ConnectCommandSocket(const QString &hostname, int port,
                                     const QString &announcement,
                                     bool *proto_mismatch = nullptr,
                                     bool gotoSleepOnFail = true,
                                     int maxConnTry = -1,
                                     int setupTimeout = -1);
    bool SetupCommandSocket(ZorvSocket *serverSock,
                            const QString &announcement,
                            uint timeout_in_ms, bool &proto_mismatch);
    ZorvSocket *ConnectEventSocket(const QString &hostname, int port);

    // The version handshake on any connected socket; the time-out defaults
    // to the socket's long one (ZorvSocket::kLongTimeout).
    bool CheckProtoVersion(ZorvSocket *socket, uint timeout_ms = 30000,
                           bool error_dialog_desired = false);

    // Sends the list on the command socket and replaces it with the reply;
    // false for no reply, an empty one or "ERROR". A failed exchange is
    // sent once more on a new connection, so a command that cannot safely
    // be repeated may run twice on the backend. 'block' has no effect.
    bool SendReceiveStringList(QStringList &strlist, bool quickTimeout = false,
                               bool block = true);

    void BlockShutdown(void);
    void AllowShutdown(void);
    bool IsBlockingClient(void) const;

    void SendMessage(const QString &message);
    void SendEvent(const ZorvEvent &event);
    void SendSystemEvent(const QString &msg);
    void SendHostSystemEvent(const QString &msg, const QString &hostname,
                             const QString &args);

    void dispatch(const ZorvEvent &event);

    // --- Identity --------------------------------------------------------

    void SetLocalHostname(const QString &hostname);
    QString GetHostName(void);

    void SetBackend(bool backend);
    bool IsBackend(void) const;
    bool IsMasterHost(void);
    bool IsMasterHost(const QString &host);
    bool IsMasterBackend(void);
    bool IsThisHost(const QString &addr);
    bool IsThisHost(const QString &addr, const QString &host);
    bool IsFrontendOnly(void);
    bool BackendIsRunning(void);

    QString GetMasterHostName(void);
    QString GetMasterHostPrefix(const QString &storageGroup = QString(),
                                const QString &path = QString());
    static QString GenZorvURL(const QString &host, int port,
                              const QString &path,
                              const QString &storageGroup = QString());
    static QString GenZorvURL(const QString &host, const QString &port,
                              const QString &path,
                              const QString &storageGroup = QString());
    QString GetFilePrefix(void);

    // The address other programs reach the backend of this host (or of the
    // named one) at; empty when the host has none configured.
    QString GetBackendServerIP(void);
    QString GetBackendServerIP(const QString &host);

    bool IsUIThread(void);
    void SetGUIObject(QObject *gui);
    bool HasGUI(void) const;
    QObject *GetGUIObject(void);

    void SetScheduler(ZorvScheduler *sched);
    ZorvScheduler *GetScheduler(void);

    // Owned; replacing it deletes the previous one.
    void SetPluginManager(ZorvPluginManager *pmanager);
    ZorvPluginManager *GetPluginManager(void);

    void SetExiting(bool exiting = true);
    bool IsExiting(void);

    bool TestPluginVersion(const QString &name, const QString &libversion,
                           const QString &pluginversion);

    // Blocks until one of the listed signals of this object is emitted; the
    // list of signatures (as made by SIGNAL()) ends with a null pointer.
    void WaitUntilSignals(const char *signal1, ...);

    // --- Settings facade: each forwards unchanged to the settings database.

    ZorvDB *GetDB(void);
    MDBManager *GetDBManager(void);
    DatabaseParams GetDatabaseParams(void);
    bool IsDatabaseIgnored(void) const;

    QString GetSetting(const QString &key, const QString &defaultval = "");
    int GetNumSetting(const QString &key, int defaultval = 0);
    double GetFloatSetting(const QString &key, double defaultval = 0.0);
    QString GetSettingOnHost(const QString &key, const QString &host,
                             const QString &defaultval = "");
    int GetNumSettingOnHost(const QString &key, const QString &host,
                            int defaultval = 0);
    double GetFloatSettingOnHost(const QString &key, const QString &host,
                                 double defaultval = 0.0);
    void SaveSetting(const QString &key, int newValue);
    void SaveSetting(const QString &key, const QString &newValue);
    bool SaveSettingOnHost(const QString &key, const QString &newValue,
                           const QString &host);
    void GetResolutionSetting(const QString &type, int &width, int &height,
                              double &forced_aspect, double &refresh_rate,
                              int index = -1);
    void GetResolutionSetting(const QString &type, int &width, int &height,
                              int index = -1);
    void OverrideSettingForSession(const QString &key, const QString &value);
    void ClearOverrideSettingForSession(const QString &key);
    void ClearSettingsCache(const QString &key = QString());
    void ActivateSettingsCache(bool activate = true);

    // --- Locale and language ---------------------------------------------

    void InitLocale(void);
    void ReInitLocale(void);
    void SaveLocaleDefaults(void);
    ZorvLocale *GetLocale(void) const;
    QLocale GetQLocale(void);
    QString GetLanguage(void);
    QString GetLanguageAndVariant(void);
    void ResetLanguage(void);

    // --- Playback registration -------------------------------------------

    // 'method' is a slot signature as made by SLOT().
    void RegisterForPlayback(QObject *sender, const char *method);
    void UnregisterForPlayback(QObject *sender);
    // Returns once every other registered object has run its slot.
    void WantingPlayback(QObject *sender);
    void TVInWantingPlayback(bool b);
    bool InWantingPlayback(void);

    void emitTVPlaybackStarted(void)          { emit TVPlaybackStarted(); }
    void emitTVPlaybackStopped(void)          { emit TVPlaybackStopped(); }
    void emitTVPlaybackSought(qint64 position)
    {
        emit TVPlaybackSought(position);
    }
    void emitTVPlaybackPaused(void)           { emit TVPlaybackPaused(); }
    void emitTVPlaybackUnpaused(void)         { emit TVPlaybackUnpaused(); }
    void emitTVPlaybackAborted(void)          { emit TVPlaybackAborted(); }
    void emitTVPlaybackPlaying(void)          { emit TVPlaybackPlaying(); }

    // --- Test hooks --------------------------------------------------------

    // Called with the number (1 to 10) of each teardown step before it
    // runs; the step is skipped when it returns false, so that tests can
    // make and delete contexts without stopping the process-wide services.
    // Null turns it off.
    using TeardownHook = bool (*)(int step);
    static void SetTeardownHookForTesting(TeardownHook hook);
    // Where BackendIsRunning looks for processes (default "/proc").
    static void SetProcDirForTesting(const QString &dir);

  signals:
    void TVPlaybackStarted(void);
    void TVPlaybackStopped(void);
    void TVPlaybackSought(qint64 position);
    void TVPlaybackPaused(void);
    void TVPlaybackUnpaused(void);
    void TVPlaybackAborted(void);
    void TVPlaybackAboutToStart(void);
    void TVPlaybackPlaying(void);

  protected:
    // Callbacks of the event socket; they run on its thread.
    void connected(ZorvSocket *sock) override { (void)sock; }
    void connectionFailed(ZorvSocket *sock) override { (void)sock; }
    void connectionClosed(ZorvSocket *sock) override;
    void readyRead(ZorvSocket *sock) override;

  private:
    ZorvCoreContextPrivate *d {nullptr};
};

// Null until the program has made its core context.
extern ZBASE_PUBLIC ZorvCoreContext *gCoreContext;

// Held around calls into the media libraries that are not thread-safe;
// recursive.
extern ZBASE_PUBLIC QMutex *avcodeclock;

#endif // ZORVCORECONTEXT_H
