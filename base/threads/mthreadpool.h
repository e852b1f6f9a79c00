#ifndef MTHREADPOOL_H
#define MTHREADPOOL_H

#include <QString>

#include "zorvbaseexp.h"

class QRunnable;
class MPoolThread;
class MThreadPoolPrivate;

// Runs QRunnable tasks on named, reusable worker threads ("PT%1"). While a
// task runs its worker is registered with logging under the task's name.
// Idle workers end after the expiry timeout. Reserved starts may go beyond
// the thread limit; the reserved tasks running don't use up ordinary places.
class ZBASE_PUBLIC MThreadPool
{
    friend class MPoolThread;

  public:
    explicit MThreadPool(const QString &name);
    ~MThreadPool();

    MThreadPool(const MThreadPool &) = delete;
    MThreadPool &operator=(const MThreadPool &) = delete;

    // Stops every pool, then joins the workers of every pool. The pool
    // objects stay.
    static void StopAllPools(void);
    static void ShutdownAllPools(void);

    // The process-wide "GlobalPool"; never deleted.
    static MThreadPool *globalInstance(void);

    void start(QRunnable *runnable, const QString &debugName,
               int priority = 0);
    void startReserved(QRunnable *runnable, const QString &debugName,
                       int waitForAvailMS = 0);
    bool tryStart(QRunnable *runnable, const QString &debugName);

    void Stop(void);
    void DeletePoolThreads(void);

    int expiryTimeout(void) const;
    void setExpiryTimeout(int expiryTimeout);

    int maxThreadCount(void) const;
    void setMaxThreadCount(int maxThreadCount);

    int activeThreadCount(void) const;

    void waitForDone(void);

  private:
    // Called by the workers, with their own lock released.
    bool TryStartInternal(QRunnable *runnable, const QString &debugName,
                          bool reserved);
    void NotifyAvailable(MPoolThread *thread);
    void NotifyDone(MPoolThread *thread);
    void ReleaseThread(void);

    MThreadPoolPrivate *m_priv {nullptr};
};

#endif // MTHREADPOOL_H
