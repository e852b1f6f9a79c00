#include "threads/mthreadpool.h"

#include <algorithm>
#include <deque>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QRecursiveMutex>
#include <QRunnable>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include "threads/mthread.h"
#include "logging/zorvlogging.h"
#include "threads/zorvtimer.h"

namespace
{
using PoolEntry = QPair<QRunnable *, QString>;
// Entries are held by value in blocks: a busy pool queues and takes
// thousands of tasks a second, and a list of pairs would allocate each one.
using PoolQueue = std::deque<PoolEntry>;

// Pools of the process in order of creation, and the global pool.
QRecursiveMutex &PoolListLock(void)
{
    static QRecursiveMutex s_lock;
    return s_lock;
}

QList<MThreadPool *> &AllPools(void)
{
    static QList<MThreadPool *> s_pools;
    return s_pools;
}

MThreadPool *g_globalPool = nullptr;

// Workers are numbered across all pools of the process.
QMutex g_poolThreadCountLock;
int    g_poolThreadCount = 0;
} // namespace

class MPoolThread : public MThread
{
  public:
    MPoolThread(MThreadPool &pool, int expiryTimeout)
        : MThread("PT"), m_owner(pool), m_expiryTimeout(expiryTimeout)
    {
        QMutexLocker locker(&g_poolThreadCountLock);
        setObjectName(QString("PT%1").arg(g_poolThreadCount));
        g_poolThreadCount++;
    }

    bool AssignTask(QRunnable *runnable, const QString &debugName,
                    bool reserved)
    {
        QMutexLocker locker(&m_workerLock);
        if (!m_keepRunning || m_runnable)
            return false;
        m_runnable = runnable;
        m_taskName = debugName;
        m_taskReserved = reserved;
        // A worker handed its next task as it reports back is not waiting;
        // one that is gets woken once our lock is free, so that it does not
        // wake only to block on it.
        bool waiting = m_waiting;
        locker.unlock();
        if (waiting)
            m_workerWake.wakeAll();
        return true;
    }

    void RequestStop(void)
    {
        QMutexLocker locker(&m_workerLock);
        m_keepRunning = false;
        m_workerWake.wakeAll();
    }

  protected:
    void run(void) override;

  private:
    QMutex          m_workerLock;
    QWaitCondition  m_workerWake;
    MThreadPool    &m_owner;
    int             m_expiryTimeout;
    bool            m_keepRunning {true};
    bool            m_waiting {false};
    QString         m_taskName;
    bool            m_taskReserved {false};
};

void MPoolThread::run(void)
{
    RunProlog();

    QMutexLocker locker(&m_workerLock);
    while (true)
    {
        if (m_keepRunning && !m_runnable)
        {
            m_waiting = true;
            m_workerWake.wait(&m_workerLock, m_expiryTimeout + 1);
            m_waiting = false;
        }

        if (!m_runnable)
        {
            // Expired, told to stop, or woken without work.
            m_keepRunning = false;
            locker.unlock();
            m_owner.NotifyDone(this);
            locker.relock();
            break;
        }

        // The worker registered its own name once; a task's name rides
        // on the items it logs.
        if (!m_taskName.isEmpty())
            loggingSetTaskName(m_taskName);

        QRunnable *task = m_runnable;
        bool autoDelete = task->autoDelete();
        bool reserved = m_taskReserved;
        locker.unlock();
        task->run();
        if (autoDelete)
            delete task;
        if (reserved)
            m_owner.ReleaseThread();
        locker.relock();

        m_taskReserved = false;
        m_runnable = nullptr;
        bool keepRunning = m_keepRunning;
        locker.unlock();

        loggingSetTaskName(QString());

        // Whatever the task left on this thread goes now: what the layers
        // above hold for it (idle database connections), queued events and
        // deferred deletions. Done without our lock, since a destructor may
        // well call back into the pool. Posted events are sent directly:
        // a full event-loop pass would poll the thread's wake-up descriptor,
        // a system call per task.
        RunTaskEndHooks();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        if (keepRunning)
        {
            m_owner.NotifyAvailable(this);
            locker.relock();
        }
        else
        {
            m_owner.NotifyDone(this);
            locker.relock();
            break;
        }
    }
    locker.unlock();

    RunEpilog();
}

// A set of workers kept in a plain array: a pool has a handful, and a
// hashed set would allocate a node each time a worker goes from idle to
// busy and back, under the pool lock.
class WorkerSet
{
  public:
    bool isEmpty(void) const { return m_workers.empty(); }
    int size(void) const { return static_cast<int>(m_workers.size()); }
    void clear(void) { m_workers.clear(); }
    bool contains(MPoolThread *thread) const
    {
        return std::find(m_workers.begin(), m_workers.end(), thread) !=
               m_workers.end();
    }
    void insert(MPoolThread *thread)
    {
        if (!contains(thread))
            m_workers.push_back(thread);
    }
    bool remove(MPoolThread *thread)
    {
        auto it = std::find(m_workers.begin(), m_workers.end(), thread);
        if (it == m_workers.end())
            return false;
        *it = m_workers.back();
        m_workers.pop_back();
        return true;
    }
    // The worker that went idle last: its stack and caches are the
    // warmest, and the others are left to expire when the pool is quiet.
    MPoolThread *last(void) const { return m_workers.back(); }
    std::vector<MPoolThread *>::const_iterator begin(void) const
    {
        return m_workers.begin();
    }
    std::vector<MPoolThread *>::const_iterator end(void) const
    {
        return m_workers.end();
    }

  private:
    std::vector<MPoolThread *> m_workers;
};

class MThreadPoolPrivate
{
  public:
    explicit MThreadPoolPrivate(const QString &name)
        : m_poolName(name),
          m_maxThreadCount(QThread::idealThreadCount()) {}

    int GetRealMaxThread(void) const
    {
        return qMax(m_maxThreadCount, 1) + m_reservedCount;
    }

    // Moves a worker that will do no more work to the join list.
    void Retire(MPoolThread *thread)
    {
        thread->RequestStop();
        m_busyThreads.remove(thread);
        m_idleThreads.remove(thread);
        if (!m_finishedThreads.contains(thread))
            m_finishedThreads.push_front(thread);
    }

    mutable QMutex            m_poolLock;
    QString                   m_poolName;
    QWaitCondition            m_poolWake;
    bool                      m_accepting {true};
    int                       m_expiryTimeout {120000};
    int                       m_maxThreadCount;
    int                       m_reservedCount {0};
    QMap<int, PoolQueue>      m_queues;
    WorkerSet                 m_idleThreads;
    WorkerSet                 m_busyThreads;
    QList<MPoolThread *>      m_finishedThreads;
};

MThreadPool::MThreadPool(const QString &name)
    : m_priv(new MThreadPoolPrivate(name))
{
    QMutexLocker locker(&PoolListLock());
    AllPools().push_back(this);
}

MThreadPool::~MThreadPool()
{
    Stop();
    DeletePoolThreads();
    {
        QMutexLocker locker(&PoolListLock());
        AllPools().removeAll(this);
    }
    delete m_priv;
    m_priv = nullptr;
}

void MThreadPool::StopAllPools(void)
{
    QMutexLocker locker(&PoolListLock());
    for (MThreadPool *pool : AllPools())
        pool->Stop();
}

void MThreadPool::ShutdownAllPools(void)
{
    QMutexLocker locker(&PoolListLock());
    const QList<MThreadPool *> pools = AllPools();
    for (MThreadPool *pool : pools)
        pool->Stop();
    for (MThreadPool *pool : pools)
        pool->DeletePoolThreads();
}

MThreadPool *MThreadPool::globalInstance(void)
{
    QMutexLocker locker(&PoolListLock());
    if (!g_globalPool)
        g_globalPool = new MThreadPool("GlobalPool");
    return g_globalPool;
}

void MThreadPool::Stop(void)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    m_priv->m_accepting = false;
    for (MPoolThread *thread : m_priv->m_idleThreads)
        thread->RequestStop();
    for (MPoolThread *thread : m_priv->m_busyThreads)
        thread->RequestStop();
    m_priv->m_poolWake.wakeAll();
}

void MThreadPool::DeletePoolThreads(void)
{
    waitForDone();

    QMutexLocker locker(&m_priv->m_poolLock);
    for (MPoolThread *thread : m_priv->m_idleThreads)
    {
        thread->RequestStop();
        if (!m_priv->m_finishedThreads.contains(thread))
            m_priv->m_finishedThreads.push_front(thread);
    }
    m_priv->m_idleThreads.clear();

    // Each worker leaves the list before the lock is released, so exactly
    // one caller joins and deletes it, and a worker still on its way out
    // can take the pool lock for its last report.
    while (!m_priv->m_finishedThreads.isEmpty())
    {
        MPoolThread *thread = m_priv->m_finishedThreads.takeFirst();
        locker.unlock();
        thread->wait();
        delete thread;
        locker.relock();
    }
}

void MThreadPool::start(QRunnable *runnable, const QString &debugName,
                        int priority)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    if (TryStartInternal(runnable, debugName, false))
        return;
    m_priv->m_queues[priority].emplace_back(runnable, debugName);
}

void MThreadPool::startReserved(QRunnable *runnable,
                                const QString &debugName,
                                int waitForAvailMS)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    if (waitForAvailMS > 0 && m_priv->m_idleThreads.isEmpty() &&
        m_priv->m_busyThreads.size() >= m_priv->m_maxThreadCount)
    {
        ZorvTimer timer(ZorvTimer::kStartIdle);
        timer.start();
        int left = waitForAvailMS - timer.elapsed();
        while (left > 0 && m_priv->m_idleThreads.isEmpty() &&
               m_priv->m_busyThreads.size() >= m_priv->m_maxThreadCount)
        {
            m_priv->m_poolWake.wait(&m_priv->m_poolLock, left);
            left = waitForAvailMS - timer.elapsed();
        }
    }
    TryStartInternal(runnable, debugName, true);
}

bool MThreadPool::tryStart(QRunnable *runnable, const QString &debugName)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    return TryStartInternal(runnable, debugName, false);
}

bool MThreadPool::TryStartInternal(QRunnable *runnable,
                                   const QString &debugName, bool reserved)
{
    if (!m_priv->m_accepting)
        return false;

    // Join the ended workers lazily. One that has not quite left its loop
    // yet may still need the pool lock, so it is left for a later call
    // rather than waited for here.
    for (auto it = m_priv->m_finishedThreads.begin();
         it != m_priv->m_finishedThreads.end(); )
    {
        if ((*it)->isFinished())
        {
            (*it)->wait();
            delete *it;
            it = m_priv->m_finishedThreads.erase(it);
        }
        else
        {
            ++it;
        }
    }

    while (!m_priv->m_idleThreads.isEmpty())
    {
        MPoolThread *thread = m_priv->m_idleThreads.last();
        m_priv->m_idleThreads.remove(thread);
        m_priv->m_busyThreads.insert(thread);
        if (reserved)
            m_priv->m_reservedCount++;
        if (thread->AssignTask(runnable, debugName, reserved))
            return true;
        if (reserved)
            m_priv->m_reservedCount--;
        m_priv->Retire(thread);
    }

    if (reserved || m_priv->m_busyThreads.size() < m_priv->GetRealMaxThread())
    {
        if (reserved)
            m_priv->m_reservedCount++;
        auto *thread = new MPoolThread(*this, m_priv->m_expiryTimeout);
        m_priv->m_busyThreads.insert(thread);
        thread->AssignTask(runnable, debugName, reserved);
        thread->start(QThread::InheritPriority);
        if (thread->isRunning())
            return true;
        if (reserved)
            m_priv->m_reservedCount--;
        m_priv->Retire(thread);
    }

    return false;
}

void MThreadPool::NotifyAvailable(MPoolThread *thread)
{
    QMutexLocker locker(&m_priv->m_poolLock);

    if (!m_priv->m_accepting)
    {
        m_priv->Retire(thread);
        m_priv->m_poolWake.wakeAll();
        return;
    }

    if (m_priv->m_queues.isEmpty())
    {
        m_priv->m_busyThreads.remove(thread);
        m_priv->m_idleThreads.insert(thread);
        m_priv->m_poolWake.wakeAll();
        return;
    }

    auto queue = m_priv->m_queues.begin();
    PoolEntry entry = queue->front();
    if (!thread->AssignTask(entry.first, entry.second, false))
    {
        // Told to end meanwhile: give the entry to another worker.
        m_priv->m_busyThreads.remove(thread);
        m_priv->m_poolWake.wakeAll();
        bool started = TryStartInternal(entry.first, entry.second, false);
        m_priv->Retire(thread);
        if (!started)
            return;
        queue = m_priv->m_queues.begin();
    }

    queue->pop_front();
    if (queue->empty())
        m_priv->m_queues.erase(queue);
}

void MThreadPool::NotifyDone(MPoolThread *thread)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    // A worker already retired is on the join list, or already taken from
    // it by a joiner that is waiting for this very thread: either way it
    // must not be listed again.
    bool live = m_priv->m_busyThreads.remove(thread);
    live = m_priv->m_idleThreads.remove(thread) || live;
    if (live && !m_priv->m_finishedThreads.contains(thread))
        m_priv->m_finishedThreads.push_front(thread);
    m_priv->m_poolWake.wakeAll();
}

void MThreadPool::ReleaseThread(void)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    if (m_priv->m_reservedCount > 0)
        m_priv->m_reservedCount--;
}

int MThreadPool::expiryTimeout(void) const
{
    QMutexLocker locker(&m_priv->m_poolLock);
    return m_priv->m_expiryTimeout;
}

void MThreadPool::setExpiryTimeout(int expiryTimeout)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    m_priv->m_expiryTimeout = expiryTimeout;
}

int MThreadPool::maxThreadCount(void) const
{
    QMutexLocker locker(&m_priv->m_poolLock);
    return m_priv->m_maxThreadCount;
}

void MThreadPool::setMaxThreadCount(int maxThreadCount)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    m_priv->m_maxThreadCount = maxThreadCount;
}

int MThreadPool::activeThreadCount(void) const
{
    QMutexLocker locker(&m_priv->m_poolLock);
    return m_priv->m_idleThreads.size() + m_priv->m_busyThreads.size();
}

void MThreadPool::waitForDone(void)
{
    QMutexLocker locker(&m_priv->m_poolLock);
    while (true)
    {
        if (!m_priv->m_finishedThreads.isEmpty())
        {
            // Joined without the pool lock: a worker retired by the pool
            // still reports its end through NotifyDone, which takes it.
            MPoolThread *thread = m_priv->m_finishedThreads.takeFirst();
            locker.unlock();
            thread->wait();
            delete thread;
            locker.relock();
            continue;
        }

        bool working = false;
        for (MPoolThread *thread : m_priv->m_busyThreads)
        {
            if (!m_priv->m_idleThreads.contains(thread))
            {
                working = true;
                break;
            }
        }

        if ((m_priv->m_accepting && !m_priv->m_queues.isEmpty()) || working)
        {
            m_priv->m_poolWake.wait(&m_priv->m_poolLock);
            continue;
        }
        return;
    }
}
