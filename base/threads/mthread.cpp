#include "threads/mthread.h"

#include <cstdio>
#include <cstdlib>

#include <atomic>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QRunnable>
#include <QSet>
#include <QStringList>

#include "logging/zorvlogging.h"

namespace
{
// Hooks are added a few times at start-up and read after every pool task
// on every worker, so reading takes no lock: the list only grows, and a
// node is published complete before it is linked.
template <typename T>
class HookList
{
  public:
    void AddOnce(T item)
    {
        static QMutex s_addLock;
        QMutexLocker locker(&s_addLock);
        if (!item)
            return;
        std::atomic<Node *> *link = &m_head;
        for (Node *node = link->load(std::memory_order_acquire); node;
             node = link->load(std::memory_order_acquire))
        {
            if (node->item == item)
                return;
            link = &node->next;
        }
        // Never freed: a reader may be walking the list at process exit.
        link->store(new Node{item, {nullptr}}, std::memory_order_release);
    }

    template <typename F>
    void ForEach(F call) const
    {
        for (Node *node = m_head.load(std::memory_order_acquire); node;
             node = node->next.load(std::memory_order_acquire))
            call(node->item);
    }

  private:
    struct Node
    {
        T                   item;
        std::atomic<Node *> next;
    };
    std::atomic<Node *> m_head {nullptr};
};

HookList<MThread::ThreadHook>           s_threadEndHooks;
HookList<MThread::ThreadHook>           s_taskEndHooks;
HookList<MThread::LoopCompanionFactory> s_loopCompanions;
} // namespace

// The platform thread behind an MThread. It runs the wrapper's body and
// opens QThread's protected statics to the wrapper.
class MThreadInternal : public QThread
{
  public:
    explicit MThreadInternal(MThread &parent) : m_parent(parent) {}

    void run(void) override { m_parent.run(); }

    // A thread that lives in its event loop would otherwise keep what the
    // layers above hold for it (idle connections) for its whole life.
    int exec(void)
    {
        std::vector<std::unique_ptr<QObject>> companions;
        s_loopCompanions.ForEach([&companions](MThread::LoopCompanionFactory make)
                                 { companions.emplace_back(make()); });
        return QThread::exec();
    }

    int ExecPlain(void) { return QThread::exec(); }

    static void SetTerminationEnabled(bool enabled)
    {
        QThread::setTerminationEnabled(enabled);
    }

  private:
    MThread &m_parent;
};

static QMutex          s_registryLock;
static QSet<MThread *> s_registry;

MThread::MThread(const QString &objectName)
  : m_thread(new MThreadInternal(*this))
{
    m_thread->setObjectName(objectName);
    QMutexLocker locker(&s_registryLock);
    s_registry.insert(this);
}

MThread::MThread(const QString &objectName, QRunnable *runnable)
  : m_thread(new MThreadInternal(*this)),
    m_runnable(runnable),
    m_prologExecuted(false),
    m_epilogExecuted(false)
{
    m_thread->setObjectName(objectName);
    QMutexLocker locker(&s_registryLock);
    s_registry.insert(this);
}

MThread::~MThread()
{
    if (!m_prologExecuted)
        LOG(VB_GENERAL, LOG_CRIT, "MThread prolog was never run!");
    if (!m_epilogExecuted)
        LOG(VB_GENERAL, LOG_CRIT, "MThread epilog was never run!");
    if (m_thread->isRunning())
    {
        LOG(VB_GENERAL, LOG_CRIT,
            "MThread destructor called while thread still running!");
        m_thread->wait();
    }

    {
        QMutexLocker locker(&s_registryLock);
        s_registry.remove(this);
    }

    delete m_thread;
    m_thread = nullptr;
}

void MThread::Cleanup(void)
{
    QMutexLocker locker(&s_registryLock);

    QSet<MThread *> badGuys;
    for (MThread *thread : qAsConst(s_registry))
    {
        if (thread->isRunning())
        {
            badGuys.insert(thread);
            thread->exit(1);
        }
    }

    if (badGuys.empty())
        return;

    QByteArray report("Error: Not all threads were shut down properly: \n");
    for (MThread *thread : qAsConst(badGuys))
    {
        report += "Thread " + thread->objectName().toLocal8Bit() +
                  " is still running\n";
    }
    report += "\n";
    fputs(report.constData(), stderr);
    fflush(stderr);

    // One budget for the whole sweep, not one per thread.
    static constexpr qint64 kTimeout = 5000;
    QElapsedTimer clock;
    clock.start();
    for (auto it = badGuys.cbegin();
         it != badGuys.cend() && clock.elapsed() < kTimeout; ++it)
    {
        qint64 left = kTimeout - clock.elapsed();
        if (left > 0)
            (*it)->wait(static_cast<unsigned long>(left));
    }
}

void MThread::GetAllThreadNames(QStringList &list)
{
    QMutexLocker locker(&s_registryLock);
    for (MThread *thread : qAsConst(s_registry))
        list.push_back(thread->objectName());
}

void MThread::GetAllRunningThreadNames(QStringList &list)
{
    QMutexLocker locker(&s_registryLock);
    for (MThread *thread : qAsConst(s_registry))
    {
        if (thread->isRunning())
            list.push_back(thread->objectName());
    }
}

void MThread::RunProlog(void)
{
    if (QThread::currentThread() != m_thread)
    {
        LOG(VB_GENERAL, LOG_CRIT,
            "RunProlog can only be executed in the run() method of a thread.");
        return;
    }
    setTerminationEnabled(false);
    ThreadSetup(m_thread->objectName());
    m_prologExecuted = true;
}

void MThread::RunEpilog(void)
{
    if (QThread::currentThread() != m_thread)
    {
        LOG(VB_GENERAL, LOG_CRIT,
            "RunEpilog can only be executed in the run() method of a thread.");
        return;
    }
    ThreadCleanup();
    m_epilogExecuted = true;
}

void MThread::ThreadSetup(const QString &name)
{
    loggingRegisterThread(name);
    // rand()'s state is per process here; the seed still differs per thread
    // start so that threads started together do not share a sequence.
    qint64 msecs = QDateTime::currentDateTime().time().msec();
    srand(static_cast<unsigned int>(
              QDateTime::currentDateTimeUtc().toSecsSinceEpoch() ^ msecs));
}

void MThread::ThreadCleanup(void)
{
    s_threadEndHooks.ForEach([](ThreadHook hook) { hook(); });
    loggingDeregisterThread();
}

void MThread::AddThreadEndHook(ThreadHook hook)
{
    s_threadEndHooks.AddOnce(hook);
}

void MThread::AddTaskEndHook(ThreadHook hook)
{
    s_taskEndHooks.AddOnce(hook);
}

void MThread::RunTaskEndHooks(void)
{
    s_taskEndHooks.ForEach([](ThreadHook hook) { hook(); });
}

void MThread::AddEventLoopCompanion(LoopCompanionFactory make)
{
    s_loopCompanions.AddOnce(make);
}

QThread *MThread::qthread(void)
{
    return m_thread;
}

void MThread::setObjectName(const QString &name)
{
    m_thread->setObjectName(name);
}

QString MThread::objectName(void) const
{
    return m_thread->objectName();
}

void MThread::setPriority(QThread::Priority priority)
{
    m_thread->setPriority(priority);
}

QThread::Priority MThread::priority(void) const
{
    return m_thread->priority();
}

bool MThread::isFinished(void) const
{
    return m_thread->isFinished();
}

bool MThread::isRunning(void) const
{
    return m_thread->isRunning();
}

void MThread::setStackSize(uint stackSize)
{
    m_thread->setStackSize(stackSize);
}

uint MThread::stackSize(void) const
{
    return m_thread->stackSize();
}

void MThread::exit(int retcode)
{
    m_thread->exit(retcode);
}

void MThread::start(QThread::Priority priority)
{
    m_prologExecuted = false;
    m_epilogExecuted = false;
    m_thread->start(priority);
}

void MThread::terminate(void)
{
    m_thread->terminate();
}

void MThread::quit(void)
{
    m_thread->quit();
}

bool MThread::wait(unsigned long time)
{
    if (!m_thread->isRunning())
        return true;
    return m_thread->wait(time);
}

void MThread::setTerminationEnabled(bool enabled)
{
    MThreadInternal::SetTerminationEnabled(enabled);
}

void MThread::sleep(unsigned long secs)
{
    QThread::sleep(secs);
}

void MThread::msleep(unsigned long msecs)
{
    QThread::msleep(msecs);
}

void MThread::usleep(unsigned long usecs)
{
    QThread::usleep(usecs);
}

void MThread::run(void)
{
    RunProlog();
    if (m_runnable)
        m_runnable->run();
    else
        m_thread->ExecPlain();
    RunEpilog();
}

int MThread::exec(void)
{
    return m_thread->exec();
}

bool is_current_thread(MThread *thread)
{
    if (!thread)
        return false;
    return QThread::currentThread() == thread->qthread();
}

bool is_current_thread(QThread *thread)
{
    if (!thread)
        return false;
    return QThread::currentThread() == thread;
}

bool is_current_thread(MThread &thread)
{
    return QThread::currentThread() == thread.qthread();
}
