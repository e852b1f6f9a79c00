#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QRegularExpression>
#include <QThread>

#include "coretesthelpers.h"
#include "logger/loggingitem_p.h"
#include "logger/loggingitem.h"
#include "threads/mthreadpool.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace {

int WorkerNumber(const QString &name)
{
    QRegularExpressionMatch m = QRegularExpression("^PT(\\d+)$").match(name);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString RegisteredName(qulonglong threadId)
{
    QMutexLocker locker(&logThreadNameMutex);
    return QString::fromLatin1(logThreadNameHash.value(threadId));
}

// Two tasks that block until released, filling a pool of limit 2.
struct BlockedPair
{
    TestGate            release;
    std::atomic<int>    started {0};
    QString             names[2];
    std::unique_ptr<FuncTask> tasks[2];

    void Start(MThreadPool &pool)
    {
        for (int i = 0; i < 2; ++i)
        {
            tasks[i].reset(new FuncTask([this, i] {
                names[i] = QThread::currentThread()->objectName();
                started++;
                release.Wait();
            }));
            pool.start(tasks[i].get(), QString("blocked%1").arg(i));
        }
    }
};

} // namespace

TEST(ThreadPool, FirstWorkerOfProcessIsPT0AndCountsAcrossPools)
{
    CoreChildResult r = RunCoreChild({"firstworker"});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.info.value("first"), "PT0");
    EXPECT_EQ(r.info.value("second"), "PT1");
}

TEST(ThreadPool, WorkerNumbersFollowOnInThisProcess)
{
    MThreadPool first("first");
    MThreadPool second("second");
    QString a;
    QString b;
    FuncTask ta([&] { a = QThread::currentThread()->objectName(); });
    FuncTask tb([&] { b = QThread::currentThread()->objectName(); });
    first.start(&ta, "ta");
    first.waitForDone();
    second.start(&tb, "tb");
    second.waitForDone();
    ASSERT_GE(WorkerNumber(a), 0) << a.toStdString();
    EXPECT_EQ(WorkerNumber(b), WorkerNumber(a) + 1);
}

TEST(ThreadPool, GlobalInstanceIsOneLivePool)
{
    MThreadPool *pool = MThreadPool::globalInstance();
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool, MThreadPool::globalInstance());
    std::atomic<bool> ran {false};
    FuncTask task([&] { ran = true; });
    pool->start(&task, "globaltask");
    pool->waitForDone();
    EXPECT_TRUE(ran);
}

TEST(ThreadPool, TaskRunsUnderItsNameInLogging)
{
    // Same start as the other tests' console logger: the first one wins.
    verboseMask |= VB_GENERAL;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);

    // One worker, so that both tasks run on the same thread.
    MThreadPool pool("named");
    pool.setMaxThreadCount(1);
    qulonglong tid = 0;
    QString workerName;
    QString seenInTask;
    QString registeredInTask;
    auto nameNow = [] {
        LoggingItem *item = LoggingItem::create(__FILE__, __FUNCTION__,
                                                __LINE__, LOG_INFO, 0);
        QString name = item->resolvedThreadName();
        item->DecrRef();
        return name;
    };
    FuncTask named([&] {
        tid = LoggingItem::currentThreadId();
        workerName = QThread::currentThread()->objectName();
        // The worker's own registration travels through the log queue.
        WaitUntil([&] { return RegisteredName(tid) == workerName; });
        registeredInTask = RegisteredName(tid);
        seenInTask = nameNow();
    });
    pool.start(&named, "recorder-task");
    pool.waitForDone();

    QString seenAfter;
    FuncTask unnamed([&] { seenAfter = nameNow(); });
    pool.start(&unnamed, QString());
    pool.waitForDone();

    EXPECT_EQ(seenInTask, "recorder-task");
    // The worker registered once, under its own name, which its items
    // carry again between tasks.
    EXPECT_EQ(registeredInTask, workerName);
    EXPECT_EQ(seenAfter, workerName);
}

TEST(ThreadPool, AutoDeleteTasksAreDeletedOthersNot)
{
    MThreadPool pool("autodelete");
    bool autoDeleted = false;
    bool keptDeleted = false;
    auto *owned = new FuncTask([] {}, true, &autoDeleted);
    auto *kept = new FuncTask([] {}, false, &keptDeleted);
    pool.start(owned, "owned");
    pool.start(kept, "kept");
    pool.waitForDone();
    EXPECT_TRUE(autoDeleted);
    EXPECT_FALSE(keptDeleted);
    delete kept;
}

TEST(ThreadPool, ThirdTaskQueuesAndRunsOnFirstFreedWorker)
{
    MThreadPool pool("limit2");
    pool.setMaxThreadCount(2);

    TestGate releaseFirst;
    TestGate releaseSecond;
    QString firstName;
    QString thirdName;
    std::atomic<int> started {0};
    std::atomic<bool> thirdRan {false};
    FuncTask first([&] {
        firstName = QThread::currentThread()->objectName();
        started++;
        releaseFirst.Wait();
    });
    FuncTask second([&] { started++; releaseSecond.Wait(); });
    FuncTask third([&] {
        thirdName = QThread::currentThread()->objectName();
        thirdRan = true;
    });

    pool.start(&first, "first");
    pool.start(&second, "second");
    ASSERT_TRUE(WaitUntil([&] { return started == 2; }));
    pool.start(&third, "third");
    QThread::msleep(100);
    EXPECT_FALSE(thirdRan);
    EXPECT_EQ(pool.activeThreadCount(), 2);

    releaseFirst.Open();
    ASSERT_TRUE(WaitUntil([&] { return thirdRan.load(); }));
    EXPECT_EQ(thirdName, firstName);
    EXPECT_FALSE(releaseSecond.IsOpen());

    releaseSecond.Open();
    pool.waitForDone();
    // Idle workers count as active.
    EXPECT_EQ(pool.activeThreadCount(), 2);
}

TEST(ThreadPool, ReservedStartGoesBeyondTheLimit)
{
    for (int waitMs : {0, 10})
    {
        SCOPED_TRACE(waitMs);
        MThreadPool pool("reserved");
        pool.setMaxThreadCount(2);
        BlockedPair blocked;
        blocked.Start(pool);
        ASSERT_TRUE(WaitUntil([&] { return blocked.started == 2; }));

        std::atomic<bool> reservedRan {false};
        FuncTask reserved([&] { reservedRan = true; });
        pool.startReserved(&reserved, "reserved", waitMs);
        EXPECT_TRUE(WaitUntil([&] { return reservedRan.load(); }));
        EXPECT_EQ(pool.activeThreadCount(), 3);
        EXPECT_FALSE(blocked.release.IsOpen());

        blocked.release.Open();
        pool.waitForDone();
    }
}

TEST(ThreadPool, ReservedPlaceDoesNotUseAnOrdinaryOne)
{
    MThreadPool pool("reservedlimit");
    pool.setMaxThreadCount(1);
    TestGate release;
    std::atomic<int> running {0};
    FuncTask reserved([&] { running++; release.Wait(); });
    FuncTask ordinary([&] { running++; release.Wait(); });
    pool.startReserved(&reserved, "reserved", 0);
    pool.start(&ordinary, "ordinary");
    // Limit 1 plus the running reserved task: both run at once.
    EXPECT_TRUE(WaitUntil([&] { return running == 2; }));
    release.Open();
    pool.waitForDone();
}

TEST(ThreadPool, LimitOfZeroStillRunsOneTaskAtATime)
{
    MThreadPool pool("limit0");
    pool.setMaxThreadCount(0);
    std::atomic<int> running {0};
    std::atomic<int> maxRunning {0};
    std::atomic<int> done {0};
    std::vector<std::unique_ptr<FuncTask>> tasks;
    for (int i = 0; i < 4; ++i)
    {
        tasks.emplace_back(new FuncTask([&] {
            int now = ++running;
            int seen = maxRunning;
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {}
            QThread::msleep(20);
            running--;
            done++;
        }));
        pool.start(tasks.back().get(), QString("t%1").arg(i));
    }
    pool.waitForDone();
    EXPECT_EQ(done, 4);
    EXPECT_EQ(maxRunning, 1);
}

TEST(ThreadPool, StoppedPoolQueuesForGoodAndWaitsForRunningTasks)
{
    MThreadPool pool("stopped");
    TestGate release;
    std::atomic<bool> runningDone {false};
    std::atomic<bool> lateRan {false};
    std::atomic<bool> triedRan {false};
    std::atomic<bool> started {false};
    FuncTask running([&] {
        started = true;
        release.Wait();
        runningDone = true;
    });
    FuncTask late([&] { lateRan = true; });
    FuncTask tried([&] { triedRan = true; });

    pool.start(&running, "running");
    ASSERT_TRUE(WaitUntil([&] { return started.load(); }));
    pool.Stop();
    pool.start(&late, "late");
    EXPECT_FALSE(pool.tryStart(&tried, "tried"));
    pool.startReserved(&tried, "tried", 0);

    std::atomic<bool> waited {false};
    std::thread waiter([&] {
        pool.waitForDone();
        waited = true;
    });
    QThread::msleep(100);
    EXPECT_FALSE(waited);
    release.Open();
    waiter.join();
    EXPECT_TRUE(runningDone);
    EXPECT_FALSE(lateRan);
    EXPECT_FALSE(triedRan);
    EXPECT_EQ(pool.activeThreadCount(), 0);
}

TEST(ThreadPool, IdleWorkersExpire)
{
    MThreadPool pool("expiry");
    pool.setExpiryTimeout(50);
    EXPECT_EQ(pool.expiryTimeout(), 50);
    FuncTask task([] {});
    pool.start(&task, "short");
    pool.waitForDone();
    EXPECT_TRUE(WaitUntil([&] { return pool.activeThreadCount() == 0; }));
    // The pool makes a new worker after the old one ended.
    std::atomic<bool> ran {false};
    FuncTask again([&] { ran = true; });
    EXPECT_TRUE(pool.tryStart(&again, "again"));
    pool.waitForDone();
    EXPECT_TRUE(ran);
}

TEST(ThreadPool, WhatATaskLeavesOnItsWorkerIsDeliveredWhenItEnds)
{
    // A task's queued calls to objects of its worker, and its deferred
    // deletions, are handled between tasks: a worker runs no event loop.
    class Probe : public QObject
    {
      public:
        explicit Probe(std::atomic<int> &deleted) : m_deleted(deleted) {}
        ~Probe() override { m_deleted++; }
        std::atomic<int> &m_deleted;
    };
    MThreadPool pool("events");
    pool.setMaxThreadCount(1);
    std::atomic<int> called {0};
    std::atomic<int> deleted {0};
    std::atomic<int> calledBeforeNext {-1};
    FuncTask first([&] {
        auto *queued = new Probe(deleted);
        QMetaObject::invokeMethod(queued, [&called, queued] {
            called++;
            queued->deleteLater();
        }, Qt::QueuedConnection);
        (new Probe(deleted))->deleteLater();
    });
    FuncTask second([&] { calledBeforeNext = called.load(); });
    pool.start(&first, "first");
    pool.start(&second, "second");
    pool.waitForDone();
    EXPECT_EQ(calledBeforeNext, 1);
    EXPECT_EQ(called, 1);
    // The deletion asked for by the queued call itself comes at the next
    // task's end at the latest.
    EXPECT_EQ(deleted, 2);
}

TEST(ThreadPool, TaskMayStartMoreWorkOnItsOwnPool)
{
    MThreadPool pool("nested");
    pool.setMaxThreadCount(1);
    std::atomic<int> ran {0};
    FuncTask inner([&] { ran++; });
    FuncTask outer([&] {
        pool.start(&inner, "inner");
        ran++;
    });
    pool.start(&outer, "outer");
    EXPECT_TRUE(WaitUntil([&] { return ran == 2; }));
    pool.waitForDone();
}

TEST(ThreadPool, ShutdownAllPoolsLeavesPoolsWithoutWorkers)
{
    CoreChildResult r = RunCoreChild({"shutdown"});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.info.value("before"), "1,1");
    EXPECT_EQ(r.info.value("after"), "0,0");
    EXPECT_EQ(r.info.value("queuedran"), "no");
}
