#ifndef HOUSEKEEPER_H
#define HOUSEKEEPER_H

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QRecursiveMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>

#include "zorvbaseexp.h"
#include "threads/mthread.h"
#include "threads/referencecounter.h"

class QEvent;
class QTimer;
class HouseKeeper;

// Where a task's last run is kept, and whose announcements it believes.
enum HouseKeeperScope : int
{
    kScopeGlobal = 0,   // one row for all hosts
    kScopeHost,         // one row per host
    kScopeProcess       // this process only, in memory
};

// What HouseKeeper::Start does with a task.
enum HouseKeeperStartup : int
{
    kStartupNormal = 0, // waits for its checks
    kStartupQueued,     // queued for the worker at once
    kStartupImmediate   // run at once, on the thread that starts
};

// A piece of periodic maintenance. Subclasses say when it is due
// (DoCheckRun) and do the work (DoRun). The house keeper's worker and its
// owner thread both reach the task's fields; a lock of the task keeps
// them apart.
class ZBASE_PUBLIC HouseKeeperTask : public ReferenceCounter
{
  public:
    HouseKeeperTask(const QString &dbTag, HouseKeeperScope scope = kScopeGlobal,
                    HouseKeeperStartup startup = kStartupNormal);

    // Whether to queue the task now; true at most once until the next
    // last run is set.
    bool CheckRun(const QDateTime &now);
    bool CheckImmediate(void) const { return m_startup == kStartupImmediate; }
    bool CheckStartup(void);
    // Runs DoRun and logs how it went.
    bool Run(void);

    bool ConfirmRun(void) const;
    QString GetTag(void) const { return m_dbTag; }
    HouseKeeperScope GetScope(void) const { return m_scope; }
    QDateTime GetLastRun(void) const;

    // Reloads the last run from the table: the epoch when there is no row.
    QDateTime QueryLastRun(void);
    QDateTime UpdateLastRun(void);
    // Records a run in memory and in the table, and announces it.
    virtual QDateTime UpdateLastRun(const QDateTime &last);
    // A last run learnt elsewhere; memory only.
    virtual void SetLastRun(const QDateTime &last);

    virtual bool DoCheckRun(const QDateTime &now);
    virtual bool DoRun(void);
    // Asks a running task to stop early.
    virtual void Terminate(void) {}

  protected:
    ~HouseKeeperTask() override = default;

    // Held around every use of the fields below; recursive, since the
    // overrides call the base operations with it held.
    mutable QRecursiveMutex m_fieldLock;

  private:
    QString            m_dbTag;
    bool               m_confirm {false};
    HouseKeeperScope   m_scope;
    HouseKeeperStartup m_startup;
    QDateTime          m_lastRun;
};

// Runs once within a window after its last run, at a moment spread evenly
// over the window; overdue past its end.
class ZBASE_PUBLIC PeriodicHouseKeeperTask : public HouseKeeperTask
{
  public:
    PeriodicHouseKeeperTask(const QString &dbTag, int period,
                            float min = 0.5F, float max = 1.5F,
                            HouseKeeperScope scope = kScopeGlobal,
                            HouseKeeperStartup startup = kStartupNormal);

    bool DoCheckRun(const QDateTime &now) override;
    virtual bool InWindow(const QDateTime &now);
    virtual bool PastWindow(const QDateTime &now);
    QDateTime UpdateLastRun(const QDateTime &last) override;
    using HouseKeeperTask::UpdateLastRun;
    void SetLastRun(const QDateTime &last) override;
    virtual void SetWindow(float min, float max);

  protected:
    virtual void CalculateWindow(void);
    // Seconds from the last run to now.
    qint64 Elapsed(const QDateTime &now) const;

    int               m_period;
    QPair<float, float> m_windowPercent;
    QPair<int, int>   m_windowElapsed;
    float             m_currentProb {1.0F};
};

// Runs once a day, on the day after its last run, within its hours.
class ZBASE_PUBLIC DailyHouseKeeperTask : public PeriodicHouseKeeperTask
{
  public:
    explicit DailyHouseKeeperTask(const QString &dbTag,
                                  HouseKeeperScope scope = kScopeGlobal,
                                  HouseKeeperStartup startup = kStartupNormal);
    DailyHouseKeeperTask(const QString &dbTag, int minhour, int maxhour,
                         HouseKeeperScope scope = kScopeGlobal,
                         HouseKeeperStartup startup = kStartupNormal);

    virtual void SetHourWindow(int min, int max);
    bool InWindow(const QDateTime &now) override;

  protected:
    void CalculateWindow(void) override;

  private:
    QPair<int, int> m_windowHour {0, 23};
};

// The house keeper's worker: takes queued tasks until none is left, then
// sleeps until woken. A discarded worker ends after its current task.
class ZBASE_PUBLIC HouseKeepingThread : public MThread
{
  public:
    explicit HouseKeepingThread(HouseKeeper *p);
    ~HouseKeepingThread() override = default;

    void run(void) override;
    void Wake(void);
    bool IsIdle(void) const { return m_idle; }
    void Discard(void) { m_keepRunning = false; }

  private:
    std::atomic<bool> m_idle {true};
    std::atomic<bool> m_keepRunning {true};
    HouseKeeper      *m_parent;
    QMutex            m_waitMutex;
    QWaitCondition    m_waitCondition;
    bool              m_wakePending {false};  // under m_waitMutex
};

// Checks its tasks once a minute, queues the due ones and runs them on a
// worker thread; takes over the runs other programs announce. Lives on
// the thread that makes it, which must run an event loop.
class ZBASE_PUBLIC HouseKeeper : public QObject
{
    Q_OBJECT

  public:
    HouseKeeper(void);
    ~HouseKeeper() override;

    HouseKeeper(const HouseKeeper &) = delete;
    HouseKeeper &operator=(const HouseKeeper &) = delete;

    // Takes over the caller's reference.
    void RegisterTask(HouseKeeperTask *task);
    void Start(void);

    // The next queued task, with the queue's reference; null when none.
    HouseKeeperTask *GetQueuedTask(void);
    void StartThread(void);

  public slots:
    void Run(void);

  protected:
    void customEvent(QEvent *e) override;

  private:
    QTimer                          *m_timer {nullptr};
    QQueue<HouseKeeperTask *>        m_taskQueue;
    QMutex                           m_queueLock;
    QMap<QString, HouseKeeperTask *> m_taskMap;
    QMutex                           m_mapLock;
    QList<HouseKeepingThread *>      m_threadList;
    QMutex                           m_threadLock;
};

#endif // HOUSEKEEPER_H
