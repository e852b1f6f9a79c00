#ifndef ZORVSYSTEMLEGACYUNIX_P_H
#define ZORVSYSTEMLEGACYUNIX_P_H

#include <QBuffer>
#include <QMap>
#include <QMutex>
#include <QWaitCondition>

#include <sys/types.h>

#include "threads/mthread.h"
#include "system/zorvsystemlegacy_p.h"

class ZorvSystemLegacyUnix;

// Reaps the managed children one pid at a time (never any child of the
// process, so children started elsewhere keep their exit codes) and
// enforces their time-outs.
class ZorvSystemLegacyManager : public MThread
{
  public:
    ZorvSystemLegacyManager(void) : MThread("SystemManager") {}
    void append(ZorvSystemLegacyUnix *ms);
    void jumpAbort(void);

  protected:
    void run(void) override;

  private:
    void checkTimeouts(void);

    QMutex                              m_mapLock;
    QWaitCondition                      m_mapWait;   // a child was added
    QMap<pid_t, ZorvSystemLegacyUnix *> m_pMap;
    QMutex                              m_jumpLock;
    bool                                m_jumpAbort {false};
};

// Reports ended children to their runners, off the manager's thread.
class ZorvSystemLegacySignalManager : public MThread
{
  public:
    ZorvSystemLegacySignalManager(void) : MThread("SystemSignalManager") {}

  protected:
    void run(void) override;

  private:
    static void report(ZorvSystemLegacyUnix *ms);
};

// Moves data between the children's pipes and the runners' buffers: one
// thread reads every output pipe, another writes every input pipe.
class ZorvSystemLegacyIOHandler : public MThread
{
  public:
    explicit ZorvSystemLegacyIOHandler(bool read);

    void insert(int fd, QBuffer *buff, ZorvSystemLegacyUnix *owner,
                int index);
    // Takes the pipe out of the thread; the read thread first drains it.
    void remove(int fd);
    bool isWatching(int fd);
    void wake(void);

  protected:
    void run(void) override;

  private:
    struct Entry
    {
        QBuffer              *buffer {nullptr};
        ZorvSystemLegacyUnix *owner {nullptr};
        int                   index {0};
    };

    bool isEmpty(void);
    // Map lock held; true on progress, false when the pipe gave nothing.
    bool handleRead(int fd, const Entry &entry, bool &drop);
    bool handleWrite(int fd, const Entry &entry, bool &drop);

    QMutex              m_waitLock;
    QWaitCondition      m_wait;
    QMutex              m_mapLock;
    QMap<int, Entry>    m_pMap;
    bool                m_read {true};
    char                m_readbuf[65536];
};

class ZorvSystemLegacyUnix : public ZorvSystemLegacyPrivate
{
    Q_OBJECT

    friend class ZorvSystemLegacyManager;
    friend class ZorvSystemLegacySignalManager;

  public:
    explicit ZorvSystemLegacyUnix(ZorvSystemLegacy *parent);
    ~ZorvSystemLegacyUnix() override;

    void Fork(time_t timeout) override;
    void Manage(void) override;
    void Term(bool force = false) override;
    void Signal(int sig) override;
    void JumpAbort(void) override;
    bool ParseShell(const QString &cmd, QString &abscmd,
                    QStringList &args) override;
    void Detach(void) override;
    bool IsReporting(void) const override;

    void EmitReadDataReady(int fd) { emit readDataReady(fd); }

  private:
    // Pipes are closed under the parent lock, by whoever ends the run.
    void ClosePipes(void);
    // Exit code, or signal number times 256.
    static uint StatusFromWait(int waitStatus);

    QMutex  m_pidLock;          // pid and reaped: no signal to a reused pid
    pid_t   m_pid {-1};
    bool    m_reaped {false};
    time_t  m_timeout {0};
    int     m_stdpipe[3] {-1, -1, -1};
    bool    m_useStdout {false};
    bool    m_useStderr {false};
};

#endif // ZORVSYSTEMLEGACYUNIX_P_H
