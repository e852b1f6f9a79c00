// Housekeeping: the scheduling rules of the task classes, the last-run
// rows, the announcements between programs and the worker threads, on
// the suite's own database and the core context in backend mode.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMutex>
#include <QWaitCondition>

#include <atomic>
#include <cstdlib>
#include <ctime>

#include "housekeepingtesthelpers.h"
#include "envguard.h"
#include "sockettesthelpers.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "housekeeping/housekeeper.h"

namespace
{
std::atomic<int> s_liveTasks {0};

// A task whose check answers what the test says, that counts its runs
// and can be held inside its run until released.
class TestTask : public HouseKeeperTask
{
  public:
    TestTask(const QString &tag, HouseKeeperScope scope,
             HouseKeeperStartup startup = kStartupNormal)
        : HouseKeeperTask(tag, scope, startup) { ++s_liveTasks; }

    bool DoCheckRun(const QDateTime &now) override
    {
        (void)now;
        return m_due.exchange(false);
    }
    bool DoRun(void) override
    {
        QMutexLocker locker(&m_lock);
        ++m_runs;
        m_started.wakeAll();
        while (m_hold)
            m_release.wait(&m_lock);
        return true;
    }

    void MakeDue(void) { m_due = true; }
    void Hold(void) { QMutexLocker locker(&m_lock); m_hold = true; }
    void Release(void)
    {
        QMutexLocker locker(&m_lock);
        m_hold = false;
        m_release.wakeAll();
    }
    int Runs(void) { QMutexLocker locker(&m_lock); return m_runs; }
    // Bounded wait until the task has been run count times.
    bool WaitForRuns(int count)
    {
        QMutexLocker locker(&m_lock);
        for (int i = 0; i < 200 && m_runs < count; ++i)
            m_started.wait(&m_lock, 50);
        return m_runs >= count;
    }

  protected:
    ~TestTask() override { --s_liveTasks; }

  private:
    std::atomic<bool> m_due {false};
    QMutex         m_lock;
    QWaitCondition m_started;
    QWaitCondition m_release;
    bool           m_hold {false};
    int            m_runs {0};
};

// The periodic and daily windows, open to the tests.
class OpenPeriodic : public PeriodicHouseKeeperTask
{
  public:
    using PeriodicHouseKeeperTask::PeriodicHouseKeeperTask;
    QPair<int, int> Window(void) const { return m_windowElapsed; }
};

class OpenDaily : public DailyHouseKeeperTask
{
  public:
    using DailyHouseKeeperTask::DailyHouseKeeperTask;
    QPair<int, int> Window(void) const { return m_windowElapsed; }
};

QDateTime Utc(const char *iso)
{
    return QDateTime::fromString(iso, Qt::ISODate).toUTC();
}

ZorvEvent Running(const QString &host, const QString &tag, const QDateTime &when)
{
    return ZorvEvent(QString("HOUSE_KEEPER_RUNNING %1 %2 %3")
                         .arg(host, tag, when.toString(Qt::ISODate)));
}

// Local time is UTC for the daily windows.
class UtcZone
{
  public:
    UtcZone() : m_guard("TZ") { qputenv("TZ", "UTC"); tzset(); }
    ~UtcZone() { tzset(); }
  private:
    EnvGuard m_guard;
};

class HouseKeeperTest : public HouseKeepingDBTest
{
  protected:
    static void SetUpTestSuite()
    {
        HouseKeepingDBTest::SetUpTestSuite();
        StartTestConsoleLog(VB_GENERAL);
    }
};
}

// --- Scheduling rules, no database needed ------------------------------------

TEST(HouseKeeperTaskTest, PeriodicWindow)
{
    std::srand(1);
    auto *task = new OpenPeriodic("periodic", 3600, 0.5F, 1.5F, kScopeProcess);
    const QDateTime t0 = Utc("2026-03-01T12:00:00Z");
    task->SetLastRun(t0);
    EXPECT_EQ(task->Window(), qMakePair(1800, 5400));

    // Before and at the opening never, past the closing always; a last
    // run in the future is never due.
    for (int i = 0; i < 500; ++i)
    {
        task->SetLastRun(t0);
        ASSERT_FALSE(task->DoCheckRun(t0.addSecs(1799)));
        ASSERT_FALSE(task->DoCheckRun(t0.addSecs(1800)));
        ASSERT_TRUE(task->DoCheckRun(t0.addSecs(5401)));
        ASSERT_FALSE(task->DoCheckRun(t0.addSecs(-1)));
        ASSERT_FALSE(task->DoCheckRun(t0.addSecs(-86400)));
    }
    EXPECT_FALSE(task->InWindow(t0.addSecs(1800)));
    EXPECT_TRUE(task->InWindow(t0.addSecs(1801)));
    EXPECT_FALSE(task->InWindow(t0.addSecs(5400)));
    EXPECT_FALSE(task->PastWindow(t0.addSecs(5400)));
    EXPECT_TRUE(task->PastWindow(t0.addSecs(5401)));

    // Once it said yes, the task waits for its next last run.
    EXPECT_TRUE(task->CheckRun(t0.addSecs(6000)));
    EXPECT_TRUE(task->ConfirmRun());
    EXPECT_FALSE(task->CheckRun(t0.addSecs(6000)));
    EXPECT_FALSE(task->CheckRun(t0.addSecs(60000)));
    task->SetLastRun(t0);
    EXPECT_FALSE(task->ConfirmRun());
    EXPECT_TRUE(task->CheckRun(t0.addSecs(6000)));

    // Single-precision fractions of 30 days.
    task->SetWindow(0.96667F, 1.03333F);
    task->SetLastRun(t0);
    auto *month = new OpenPeriodic("month", 2592000, 0.96667F, 1.03333F);
    EXPECT_EQ(month->Window(), qMakePair(2505608, 2678391));
    month->DecrRef();
    task->DecrRef();
}

// Checked once a minute, the run falls evenly over the window: about as
// many runs in its first half as in its second, and none outside.
TEST(HouseKeeperTaskTest, PeriodicRunsSpreadOverTheWindow)
{
    std::srand(7);
    const QDateTime t0 = Utc("2026-03-01T00:00:00Z");
    int firstHalf = 0;
    int secondHalf = 0;
    const int kTrials = 2000;
    for (int trial = 0; trial < kTrials; ++trial)
    {
        // A window of 120 minutes from minute 60 to minute 180.
        auto *task = new PeriodicHouseKeeperTask("spread", 7200, 0.5F, 1.5F,
                                                 kScopeProcess);
        task->SetLastRun(t0);
        int minute = 0;
        while (!task->DoCheckRun(t0.addSecs(minute * 60)))
            ++minute;
        ASSERT_GT(minute, 60);
        ASSERT_LE(minute, 181);
        (minute <= 120 ? firstHalf : secondHalf)++;
        task->DecrRef();
    }
    EXPECT_NEAR(firstHalf, kTrials / 2, kTrials / 10);
    EXPECT_NEAR(secondHalf, kTrials / 2, kTrials / 10);
}

TEST(HouseKeeperTaskTest, DailyWindowFollowsTheHours)
{
    UtcZone utc;
    struct Case
    {
        const char *lastRun;
        int opening, closing;
        const char *notDue;     // a time before the window
        const char *due;        // a time past the opening
    };
    const Case cases[] = {
        // The hours of the next day decide both ends.
        {"2026-03-01T03:00:00Z", 82800, 95400,
         "2026-03-02T01:59:00Z", "2026-03-02T05:31:00Z"},
        // Twelve hours at least: the window opens at 08:00 and is already
        // closed then, so the task is due from 08:00 on, outside its hours.
        {"2026-03-01T20:00:00Z", 43200, 34200,
         "2026-03-02T07:59:00Z", "2026-03-02T08:00:01Z"},
    };
    for (const Case &c : cases)
    {
        auto *task = new OpenDaily("daily", 2, 5, kScopeProcess);
        task->SetLastRun(Utc(c.lastRun));
        EXPECT_EQ(task->Window(), qMakePair(c.opening, c.closing)) << c.lastRun;
        EXPECT_FALSE(task->DoCheckRun(Utc(c.notDue))) << c.lastRun;
        EXPECT_TRUE(task->DoCheckRun(Utc(c.due))) << c.lastRun;
        task->DecrRef();
    }

    // Past its window, a daily task is in it again during its hours.
    auto *task = new OpenDaily("daily", 2, 5, kScopeProcess);
    task->SetLastRun(Utc("2026-03-01T03:00:00Z"));
    EXPECT_TRUE(task->InWindow(Utc("2026-03-02T04:00:00Z")));
    EXPECT_FALSE(task->InWindow(Utc("2026-03-03T01:00:00Z")));
    EXPECT_TRUE(task->InWindow(Utc("2026-03-03T03:00:00Z")));
    EXPECT_FALSE(task->InWindow(Utc("2026-03-03T05:00:00Z")));

    // Never run: overdue at once.
    auto *fresh = new OpenDaily("fresh", 2, 5, kScopeProcess);
    EXPECT_TRUE(fresh->DoCheckRun(ZorvDate::current()));
    fresh->DecrRef();
    task->DecrRef();
}

// --- The house keeper ----------------------------------------------------------

TEST_F(HouseKeeperTest, RegistersOnceAndStartsOnce)
{
    const int live = s_liveTasks;
    auto *hk = new HouseKeeper();
    auto *first = new TestTask("Dup", kScopeProcess, kStartupImmediate);
    QByteArray log = LoggedDuring([&] {
        hk->RegisterTask(first);
        hk->RegisterTask(new TestTask("Dup", kScopeProcess, kStartupImmediate));
    });
    EXPECT_EQ(log.count("Registering HouseKeeperTask 'Dup'."), 1) << log.constData();
    EXPECT_EQ(log.count("HouseKeeperTask 'Dup' already registered. "
                        "Rejecting duplicate."), 1) << log.constData();
    // The rejected one is gone already.
    EXPECT_EQ(s_liveTasks, live + 1);

    first->IncrRef();
    log = LoggedDuring([&] { hk->Start(); hk->Start(); });
    EXPECT_EQ(log.count("Starting HouseKeeper."), 1) << log.constData();
    EXPECT_EQ(first->Runs(), 1);

    delete hk;
    EXPECT_EQ(s_liveTasks, live + 1);
    first->DecrRef();
    EXPECT_EQ(s_liveTasks, live);
}

TEST_F(HouseKeeperTest, ProcessScopeStaysInMemory)
{
    auto *hk = new HouseKeeper();
    auto *task = new TestTask("ProcTask", kScopeProcess, kStartupImmediate);
    task->IncrRef();
    hk->RegisterTask(task);
    ASSERT_TRUE(Exec("INSERT INTO housekeeping (tag, hostname, lastrun) "
                     "VALUES ('ProcTask', NULL, '2020-01-01 00:00:00')"));

    const QDateTime before = ZorvDate::current(true);
    hk->Start();
    const QDateTime after = ZorvDate::current();

    // Run at start, announced, and nothing written or read.
    EXPECT_EQ(task->Runs(), 1);
    EXPECT_EQ(Rows(), QStringList{"ProcTask|NULL|2020-01-01T00:00:00"});
    const QDateTime last = task->GetLastRun();
    EXPECT_GE(last, before);
    EXPECT_LE(last, after);
    EXPECT_EQ(TakeRunningMessages(),
              QStringList{QString("HOUSE_KEEPER_RUNNING %1 ProcTask %2")
                              .arg(Host(), ZorvDate::toString(last, ZorvDate::kFormatISO))});

    // Announcements, its own included, never move it.
    QCoreApplication::sendPostedEvents(hk);
    ZorvEvent other = Running(Host(), "ProcTask", Utc("2026-01-01T00:00:00Z"));
    QCoreApplication::sendEvent(hk, &other);
    EXPECT_EQ(task->GetLastRun(), last);

    delete hk;
    task->DecrRef();
}

TEST_F(HouseKeeperTest, AnnouncementsByScopeAndForm)
{
    auto *hk = new HouseKeeper();
    auto *global = new TestTask("GlobalTask", kScopeGlobal);
    auto *host = new TestTask("HostTask", kScopeHost);
    global->IncrRef();
    host->IncrRef();
    hk->RegisterTask(global);
    hk->RegisterTask(host);

    const QDateTime epoch = ZorvDate::fromTime_t(0);
    const QDateTime past = ZorvDate::current(true).addSecs(-3600);
    struct Case
    {
        const char *name;
        QString     message;
        QDateTime   global, host;   // last runs expected afterwards
    };
    const QString kMsg("HOUSE_KEEPER_RUNNING %1 %2 %3");
    const QString when = past.toString(Qt::ISODate);
    const Case cases[] = {
        {"other host, host scope", kMsg.arg("otherhost", "HostTask", when),
         epoch, epoch},
        {"other host, global scope", kMsg.arg("otherhost", "GlobalTask", when),
         past, epoch},
        {"this host, host scope", kMsg.arg(Host(), "HostTask", when), past, past},
        {"five parts", kMsg.arg(Host(), "Host Task", when), past, past},
        {"unknown tag", kMsg.arg(Host(), "NoSuchTask", when), past, past},
        {"not a time", kMsg.arg(Host(), "HostTask", "yesterday"), past, past},
        {"a day ahead", kMsg.arg(Host(), "HostTask",
             ZorvDate::current().addDays(1).toString(Qt::ISODate)), past, past},
        {"six minutes ahead", kMsg.arg(Host(), "GlobalTask",
             ZorvDate::current().addSecs(360).toString(Qt::ISODate)), past, past},
    };
    for (const Case &c : cases)
    {
        ZorvEvent event(c.message);
        QCoreApplication::sendEvent(hk, &event);
        EXPECT_EQ(global->GetLastRun(), c.global) << c.name;
        EXPECT_EQ(host->GetLastRun(), c.host) << c.name;
    }

    // A little ahead is another host's clock: it counts as now, never as
    // a last run in the future.
    const QDateTime before = ZorvDate::current(true);
    ZorvEvent ahead(kMsg.arg(Host(), "HostTask",
        ZorvDate::current().addSecs(240).toString(Qt::ISODate)));
    QCoreApplication::sendEvent(hk, &ahead);
    EXPECT_GE(host->GetLastRun(), before);
    EXPECT_LE(host->GetLastRun(), ZorvDate::current());

    // Other event types are not read.
    ZorvEvent otherType(ZorvEvent::kUpdateTvProgressEventType,
                        kMsg.arg(Host(), "GlobalTask", when));
    QCoreApplication::sendEvent(hk, &otherType);
    EXPECT_EQ(global->GetLastRun(), past);

    delete hk;
    global->DecrRef();
    host->DecrRef();
}

TEST_F(HouseKeeperTest, LastRunRowsAreInsertedThenUpdated)
{
    auto *global = new TestTask("GlobalRow", kScopeGlobal);
    auto *host = new TestTask("HostRow", kScopeHost);
    const QDateTime t1 = Utc("2026-02-01T10:00:00Z");
    const QDateTime t2 = Utc("2026-02-02T11:30:00Z");

    EXPECT_EQ(global->UpdateLastRun(t1), t1);
    host->UpdateLastRun(t1);
    EXPECT_EQ(Rows(), (QStringList{"GlobalRow|NULL|2026-02-01T10:00:00",
                                   "HostRow|" + Host() + "|2026-02-01T10:00:00"}));
    EXPECT_EQ(TakeRunningMessages(),
              (QStringList{QString("HOUSE_KEEPER_RUNNING %1 GlobalRow "
                                   "2026-02-01T10:00:00Z").arg(Host()),
                           QString("HOUSE_KEEPER_RUNNING %1 HostRow "
                                   "2026-02-01T10:00:00Z").arg(Host())}));

    global->UpdateLastRun(t2);
    host->UpdateLastRun(t2);
    EXPECT_EQ(Rows(), (QStringList{"GlobalRow|NULL|2026-02-02T11:30:00",
                                   "HostRow|" + Host() + "|2026-02-02T11:30:00"}));

    // Read back by fresh tasks; another host's row is not ours.
    ASSERT_TRUE(Exec("INSERT INTO housekeeping (tag, hostname, lastrun) "
                     "VALUES ('OtherRow', 'otherhost', '2026-01-01 00:00:00')"));
    auto *reread = new TestTask("HostRow", kScopeHost);
    auto *other = new TestTask("OtherRow", kScopeHost);
    EXPECT_EQ(reread->QueryLastRun(), t2);
    EXPECT_EQ(other->QueryLastRun(), ZorvDate::fromTime_t(0));

    // The house keeper loads them at start.
    auto *hk = new HouseKeeper();
    auto *loaded = new TestTask("GlobalRow", kScopeGlobal);
    loaded->IncrRef();
    hk->RegisterTask(loaded);
    hk->Start();
    EXPECT_EQ(loaded->GetLastRun(), t2);
    delete hk;

    for (TestTask *task : {global, host, reread, other, loaded})
        task->DecrRef();
}

TEST_F(HouseKeeperTest, QueuedTaskIsSkippedAfterANewerRun)
{
    const int live = s_liveTasks;
    auto *hk = new HouseKeeper();
    // Taken in tag order: the blocker holds the worker while the second
    // task waits in the queue; the third shows that the queue is done.
    auto *blocker = new TestTask("ABlocker", kScopeProcess, kStartupQueued);
    auto *queued = new TestTask("BQueued", kScopeGlobal, kStartupQueued);
    auto *last = new TestTask("CLast", kScopeProcess, kStartupQueued);
    blocker->Hold();
    hk->RegisterTask(blocker);
    hk->RegisterTask(queued);
    hk->RegisterTask(last);
    queued->IncrRef();
    last->IncrRef();

    hk->Start();
    ASSERT_TRUE(blocker->WaitForRuns(1));
    ZorvEvent elsewhere = Running("otherhost", "BQueued",
                                  ZorvDate::current(true).addSecs(-10));
    QCoreApplication::sendEvent(hk, &elsewhere);
    blocker->Release();

    ASSERT_TRUE(last->WaitForRuns(1));
    EXPECT_EQ(queued->Runs(), 0);
    EXPECT_EQ(Rows(), QStringList());
    delete hk;
    // The queue's references went with the entries.
    queued->DecrRef();
    last->DecrRef();
    EXPECT_EQ(s_liveTasks, live);
}

TEST_F(HouseKeeperTest, LongTaskBringsASecondWorker)
{
    const int savedLevel = logLevel;
    logLevel = LOG_DEBUG;

    auto *hk = new HouseKeeper();
    auto *slow = new TestTask("Slow", kScopeProcess, kStartupQueued);
    auto *quick = new TestTask("Quick", kScopeProcess);
    slow->IncrRef();
    quick->IncrRef();
    slow->Hold();
    hk->RegisterTask(slow);
    hk->RegisterTask(quick);

    hk->Start();
    ASSERT_TRUE(slow->WaitForRuns(1));

    // The first worker is busy: a fresh one runs the task due now.
    quick->MakeDue();
    QByteArray log = LoggedDuring([&] { hk->Run(); });
    EXPECT_TRUE(log.contains("Queueing HouseKeeperTask 'Quick'.")) << log.constData();
    EXPECT_TRUE(log.contains("Current HouseKeepingThread is delayed on task, "
                             "spawning replacement. Current count 1."))
        << log.constData();
    EXPECT_TRUE(quick->WaitForRuns(1));
    EXPECT_EQ(slow->Runs(), 1);

    // The discarded worker ends after its task, and a later check
    // deletes it.
    slow->Release();
    bool discarded = false;
    for (int i = 0; i < 200 && !discarded; ++i)
    {
        log = LoggedDuring([&] { hk->Run(); });
        discarded = log.contains("Discarded HouseKeepingThreads have completed "
                                 "and been deleted. Current count 2 -> 1.");
        if (!discarded)
            QThread::msleep(20);
    }
    EXPECT_TRUE(discarded);

    // The remaining worker is woken for the next batch.
    quick->MakeDue();
    log = LoggedDuring([&] { hk->Run(); });
    EXPECT_TRUE(log.contains("Waking HouseKeepingThread.")) << log.constData();
    EXPECT_TRUE(quick->WaitForRuns(2));

    delete hk;
    logLevel = savedLevel;
    slow->DecrRef();
    quick->DecrRef();
}
