#ifndef MTHREAD_H
#define MTHREAD_H

#include <climits>

#include <QThread>

#include "zorvbaseexp.h"

class QObject;
class QRunnable;
class QStringList;
class MThreadInternal;

// The one way the system makes a thread of its own. Every body calls
// RunProlog first and RunEpilog last: they register the thread's name with
// logging and, through the thread-end hooks, let the layers above (the
// database connections) release what the thread holds.
// All live wrappers sit in a registry so that shutdown can find stragglers.
class ZBASE_PUBLIC MThread
{
    friend class MThreadInternal;

  public:
    explicit MThread(const QString &objectName);
    MThread(const QString &objectName, QRunnable *runnable);
    virtual ~MThread();

    MThread(const MThread &) = delete;
    MThread &operator=(const MThread &) = delete;

    // Registration and clean-up for threads not made through MThread
    // (the main thread, threads of other libraries).
    static void ThreadSetup(const QString &name);
    static void ThreadCleanup(void);
    // Shutdown sweep: reports threads still running on standard error and
    // gives them at most 5000 ms in all.
    static void Cleanup(void);
    static void GetAllThreadNames(QStringList &list);
    static void GetAllRunningThreadNames(QStringList &list);

    // Layers above this one keep state per thread (the database layer its
    // connections); they register hooks here instead of this layer calling
    // up to them. Each hook runs on the thread concerned; adding one twice
    // has no effect.
    using ThreadHook = void (*)(void);
    // Run by ThreadCleanup, before the thread leaves logging.
    static void AddThreadEndHook(ThreadHook hook);
    // Run on a pool worker after each of its tasks.
    static void AddTaskEndHook(ThreadHook hook);
    // Makes an object that lives on the thread while exec() runs its event
    // loop, and is deleted when the loop ends.
    using LoopCompanionFactory = QObject *(*)(void);
    static void AddEventLoopCompanion(LoopCompanionFactory make);

    QThread *qthread(void);

    void setObjectName(const QString &name);
    QString objectName(void) const;

    void setPriority(QThread::Priority priority);
    QThread::Priority priority(void) const;

    bool isFinished(void) const;
    bool isRunning(void) const;

    void setStackSize(uint stackSize);
    uint stackSize(void) const;

    void exit(int retcode = 0);
    void start(QThread::Priority priority = QThread::InheritPriority);
    void terminate(void);
    void quit(void);

    // True at once when the thread does not run; ULONG_MAX waits forever.
    bool wait(unsigned long time = ULONG_MAX);

    static void setTerminationEnabled(bool enabled = true);
    static void sleep(unsigned long secs);
    static void msleep(unsigned long msecs);
    static void usleep(unsigned long usecs);

  protected:
    // Default body: RunProlog, the runnable (or a plain event loop), RunEpilog.
    virtual void run(void);
    void RunProlog(void);
    void RunEpilog(void);
    // Event loop with the companions of AddEventLoopCompanion alive.
    int exec(void);
    static void RunTaskEndHooks(void);

    MThreadInternal *m_thread {nullptr};
    QRunnable       *m_runnable {nullptr};
    bool             m_prologExecuted {true};
    bool             m_epilogExecuted {true};
};

ZBASE_PUBLIC bool is_current_thread(MThread *thread);
ZBASE_PUBLIC bool is_current_thread(QThread *thread);
ZBASE_PUBLIC bool is_current_thread(MThread &thread);

#endif // MTHREAD_H
