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

class ZorvSystemLegacyPrivate;

// Runs one child program and reports how it ended. Without kSysFlagShell
// the command and its arguments go to the program exactly as given; only
// the shell flag hands a command line to "/bin/sh" "-c". Everything that
// touches the operating system is done by the runner's back end.
class ZBASE_PUBLIC ZorvSystemLegacy : public QObject
{
    Q_OBJECT

  public:
    ZorvSystemLegacy(void);
    ZorvSystemLegacy(const QString &command, uint flags);
    ZorvSystemLegacy(const QString &command, const QStringList &args,
                     uint flags);
    // Shares the other runner's back end; the buffers start empty.
    ZorvSystemLegacy(const ZorvSystemLegacy &other);
    ~ZorvSystemLegacy() override;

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
    // Waits for the end of the child (timeout in seconds, 0: no limit) and
    // returns the status; at once for a background child.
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

    // Blocks parts of the user interface around a child started from the
    // UI thread; the post-run half runs on a back-end thread and posts.
    void HandlePreRun(void);
    void HandlePostRun(void);

    // Quotes for display and for old callers; it does not make a value
    // safe to paste into a shell line. Values that reach a shell go in as
    // positional parameters of a ZorvCommandTemplate.
    static QString ShellEscape(const QString &in);

  signals:
    void started(void);
    void finished(void);
    void error(uint status);
    void readDataReady(int fd);

  private:
    void initializePrivate(void);
    void ProcessFlags(uint flags);

    ZorvSystemLegacyPrivate *d {nullptr};
    std::atomic<uint>    m_status {kStatusReady};
    QSemaphore           m_semReady;
    QString              m_command;
    QString              m_logcmd;
    QStringList          m_args;
    QString              m_directory;
    int                  m_nice {0};
    int                  m_ioprio {0};
    QMap<QString, bool>  m_settings;
    QBuffer              m_stdbuff[3];
};

// Runs a command line through "/bin/sh" "-c" and returns its status; with
// kSysFlagBackground (or a trailing "&") it returns kStatusRunning at once
// and the runner is freed after the child's end.
ZBASE_PUBLIC uint zorv_system(const QString &command,
                              uint flags = kSysFlagNone, uint timeout = 0);
ZBASE_PUBLIC int zorv_system_c(const char *command, int flags, int timeout);

// Stops the back end's threads; called at core-context teardown. No end
// of a child is reported afterwards.
ZBASE_PUBLIC void ShutdownZorvSystemLegacy(void);

#endif // ZORVSYSTEMLEGACY_H
