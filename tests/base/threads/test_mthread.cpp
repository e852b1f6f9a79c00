// Named threads: the body's mandatory calls, the registry and the shutdown
// sweep. Messages of the log call are read from the logging child.

#include <atomic>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRunnable>
#include <QTimer>

#include "logchildrunner.h"
#include "threads/mthread.h"

namespace {

class RecordingRunnable : public QRunnable
{
  public:
    void run(void) override
    {
        m_thread = QThread::currentThread();
        m_name = QThread::currentThread()->objectName();
    }
    std::atomic<QThread *> m_thread {nullptr};
    QString                m_name;
};

class LoopThread : public MThread
{
  public:
    LoopThread() : MThread("LoopThread") {}
    ~LoopThread() override { wait(); }
    std::atomic<int>  m_exitCode {-100};
    std::atomic<bool> m_inLoop {false};

  protected:
    void run(void) override
    {
        RunProlog();
        QTimer::singleShot(0, [this] { m_inLoop = true; });
        m_exitCode = exec();
        RunEpilog();
    }
};

// What the hooks of a layer above saw, per thread: other threads of the
// process end (and loop) while a test runs, and hooks stay registered.
QMutex                 s_hookLock;
QHash<QThread *, int>  s_threadEnds;
QHash<QThread *, int>  s_companionsAlive;

void RecordThreadEnd(void)
{
    QMutexLocker locker(&s_hookLock);
    s_threadEnds[QThread::currentThread()]++;
}

class Companion : public QObject
{
  public:
    Companion() : m_thread(QThread::currentThread())
    {
        QMutexLocker locker(&s_hookLock);
        s_companionsAlive[m_thread]++;
    }
    ~Companion() override
    {
        QMutexLocker locker(&s_hookLock);
        s_companionsAlive[m_thread]--;
    }

  private:
    QThread *m_thread;
};

QObject *MakeCompanion(void) { return new Companion(); }

int Seen(const QHash<QThread *, int> &table, QThread *thread)
{
    QMutexLocker locker(&s_hookLock);
    return table.value(thread, 0);
}

} // namespace

TEST(MThread, NeverStartedWaitsForNothing)
{
    MThread thread("Idle");
    EXPECT_TRUE(thread.wait(0));
    EXPECT_TRUE(thread.wait());
    EXPECT_FALSE(thread.isRunning());
    EXPECT_EQ(thread.objectName(), QString("Idle"));
    thread.setObjectName("Renamed");
    EXPECT_EQ(thread.qthread()->objectName(), QString("Renamed"));
}

TEST(MThread, IsCurrentThread)
{
    MThread thread("Current");
    EXPECT_FALSE(is_current_thread(static_cast<MThread *>(nullptr)));
    EXPECT_FALSE(is_current_thread(static_cast<QThread *>(nullptr)));
    EXPECT_FALSE(is_current_thread(&thread));
    EXPECT_FALSE(is_current_thread(thread));
    EXPECT_TRUE(is_current_thread(QThread::currentThread()));
}

TEST(MThread, RunnableRunsOnTheNamedThreadAndCanRunAgain)
{
    RecordingRunnable runnable;
    MThread thread("RunnableThread", &runnable);
    for (int pass = 0; pass < 2; pass++)
    {
        runnable.m_thread = nullptr;
        thread.start();
        ASSERT_TRUE(thread.wait(10000));
        EXPECT_EQ(runnable.m_thread.load(), thread.qthread());
        EXPECT_EQ(runnable.m_name, QString("RunnableThread"));
        EXPECT_TRUE(thread.isFinished());
    }
}

TEST(MThread, EventLoopExitCodeAndRegistry)
{
    LoopThread thread;
    QStringList names;
    MThread::GetAllThreadNames(names);
    EXPECT_TRUE(names.contains("LoopThread"));
    names.clear();
    MThread::GetAllRunningThreadNames(names);
    EXPECT_FALSE(names.contains("LoopThread"));

    thread.start();
    for (int i = 0; i < 1000 && !thread.m_inLoop; i++)
        MThread::msleep(5);
    ASSERT_TRUE(thread.m_inLoop);
    names.clear();
    MThread::GetAllRunningThreadNames(names);
    EXPECT_TRUE(names.contains("LoopThread"));

    thread.exit(7);
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_EQ(thread.m_exitCode, 7);
}

TEST(MThread, HooksOfTheLayersAboveRunOnTheThread)
{
    // Added twice, run once.
    MThread::AddThreadEndHook(RecordThreadEnd);
    MThread::AddThreadEndHook(RecordThreadEnd);
    MThread::AddEventLoopCompanion(MakeCompanion);

    LoopThread thread;
    thread.start();
    for (int i = 0; i < 1000 && !thread.m_inLoop; i++)
        MThread::msleep(5);
    ASSERT_TRUE(thread.m_inLoop);
    QThread *qthread = thread.qthread();
    EXPECT_EQ(Seen(s_companionsAlive, qthread), 1);
    EXPECT_EQ(Seen(s_threadEnds, qthread), 0);

    thread.quit();
    ASSERT_TRUE(thread.wait(10000));
    EXPECT_EQ(Seen(s_companionsAlive, qthread), 0);
    EXPECT_EQ(Seen(s_threadEnds, qthread), 1);
}

TEST(MThread, RegistryForgetsDestroyedWrappers)
{
    {
        MThread thread("ShortLived");
    }
    QStringList names;
    MThread::GetAllThreadNames(names);
    EXPECT_FALSE(names.contains("ShortLived"));
}

TEST(MThreadChild, SkippedPrologAndEpilogAreReported)
{
    LogChildResult r = RunLogChild({"mthread"});
    ASSERT_TRUE(r.ok);

    EXPECT_TRUE(r.MessagesBetween("plain", "runnable").isEmpty());
    EXPECT_EQ(r.MessagesBetween("runnable", "noepilog"),
              (QList<QByteArray>{"MThread prolog was never run!",
                                 "MThread epilog was never run!"}));
    EXPECT_EQ(r.MessagesBetween("noepilog", "wrongthread"),
              QList<QByteArray>{"MThread epilog was never run!"});
    EXPECT_EQ(r.MessagesBetween("wrongthread", "end"),
              QList<QByteArray>{
                  "RunProlog can only be executed in the run() method of a thread."});
}

TEST(MThreadChild, CleanupReportsStragglersWithinOneBudget)
{
    LogChildResult r = RunLogChild({"cleanup"});
    ASSERT_TRUE(r.ok);

    // The registry is a set: the two lines come in either order.
    QByteArray ab("Error: Not all threads were shut down properly: \n"
                  "Thread StuckA is still running\n"
                  "Thread StuckB is still running\n\n");
    QByteArray ba("Error: Not all threads were shut down properly: \n"
                  "Thread StuckB is still running\n"
                  "Thread StuckA is still running\n\n");
    EXPECT_TRUE(r.err == ab || r.err == ba) << r.err.constData();

    // Cleanup never forces a thread to end ...
    EXPECT_EQ(r.info["running"], QString("StuckA,StuckB"));
    // ... and waits one shared budget of 5000 ms, not one per thread
    // (that would be 10000 ms or more).
    qint64 elapsed = r.info["elapsed"].toLongLong();
    EXPECT_GE(elapsed, 4000);
    EXPECT_LT(elapsed, 9500);
}
