#ifndef ZORVSYSTEMLEGACY_H
#define ZORVSYSTEMLEGACY_H

#include <QBuffer>
#include <QMap>
#include <QObject>
#include <QSemaphore>
#include <QString>
#include <QStringList>

#include <atomic>
#include <ctime>

#include "zorvbaseexp.h"
#include "system/zorvsystemdefs.h"

struct SystemChild;

// Runs one child program and reports how it ended. Without kSysFlagShell
// the command and its arguments go to the program exactly as given; only
// the shell flag hands a command line to the shell.
class ZBASE_PUBLIC ZorvSystemLegacy : public QObject
{
    Q_OBJECT

    friend class SystemManager;
    friend uint zorv_system(const QString &command, uint flags, uint timeout);
    friend class ZorvSystem;

  public:
    ZorvSystemLegacy(void);
    ZorvSystemLegacy(const QString &command, uint flags);
    ZorvSystemLegacy(const QString &command, const QStringList &args,
                     uint flags);
    ~ZorvSystemLegacy() override;

    ZorvSystemLegacy(const ZorvSystemLegacy &) = delete;
    ZorvSystemLegacy &operator=(const ZorvSystemLegacy &) = delete;

    void SetCommand(const QString &command, uint flags);
    void SetCommand(const QString &command, const QStringList &args,
                    uint flags);
    void SetCommand(const QString &command) { m_command = command; }
    void SetArgs(const QStringList &args) { m_args = args; }
    void SetDirectory(const QString &directory);
    bool SetNice(int nice);
    bool SetIOPrio(int prio);

    // Starts the child; timeout in seconds, 0 for none.
    void Run(time_t timeout = 0);
    // Waits for the end of the child (timeout in seconds, 0 or less: no
    // limit) and returns the status; at once for a background child.
    uint Wait(time_t timeout = 0);
    void Term(bool force = false);
    void Signal(ZorvSignal sig);

    int Write(const QByteArray &ba);
    QByteArray Read(int size);
    QByteArray ReadErr(int size);
    QByteArray &ReadAll(void);
    QByteArray &ReadAllErr(void);
    QBuffer *GetBuffer(int index);

    const QString &GetCommand(void) const { return m_command; }
    QString GetLogCmd(void) const { return m_logcmd; }
    QStringList GetArgs(void) const { return m_args; }
    QString GetDirectory(void) const { return m_directory; }
    int GetNice(void) const { return m_nice; }
    int GetIOPrio(void) const { return m_ioprio; }
    uint GetStatus(void) const { return m_status; }
    void SetStatus(uint status) { m_status = status; }
    bool GetSetting(const char *setting) const
    {
        return m_settings.value(QString(setting), false);
    }
    bool isBackground(void) const { return GetSetting("RunInBackground"); }
    bool doAutoCleanup(void) const { return GetSetting("AutoCleanup"); }
    bool onlyLowExitVal(void) const { return GetSetting("OnlyLowExitVal"); }
    void Unlock(void) { m_semReady.release(1); }

    static QString ShellEscape(const QString &in);

  signals:
    void started(void);
    void finished(void);
    void error(uint status);
    void readDataReady(int fd);

  private:
    void ProcessFlags(uint flags);
    uint Start(time_t timeout);
    uint Fork(time_t timeout);

    std::atomic<uint>    m_status {kStatusReady};
    QSemaphore           m_semReady {1};
    QString              m_command;
    QString              m_execPath;      // resolved program file
    QString              m_logcmd;
    QStringList          m_args;
    QString              m_directory;
    int                  m_nice {0};
    int                  m_ioprio {0};
    QMap<QString, bool>  m_settings;
    QBuffer              m_stdbuff[3];
    SystemChild         *m_child {nullptr};   // guarded by the runner lock
};

// Runs a command line through the shell and returns its status; with
// kSysFlagBackground it returns kStatusRunning at once.
ZBASE_PUBLIC uint zorv_system(const QString &command,
                              uint flags = kSysFlagNone, uint timeout = 0);
ZBASE_PUBLIC int zorv_system_c(const char *command, int flags, int timeout);

// Ends the runner's own thread; called at core-context teardown.
ZBASE_PUBLIC void ShutdownZorvSystemLegacy(void);

#endif // ZORVSYSTEMLEGACY_H
