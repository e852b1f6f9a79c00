#include "housekeeping/housekeeper.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <cstdlib>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"

namespace
{
const QString kRunningMessage { "HOUSE_KEEPER_RUNNING" };

// Hosts' clocks differ a little; a time further ahead than this is not
// believed, so a forged announcement cannot hold a task off for ever.
constexpr qint64 kMaxClockSkewSecs = 5 * 60;

QDateTime Epoch(void)
{
    return ZorvDate::fromTime_t(0);
}

// The checks are written for a generator of 0 to 32767; the C library's
// range here is wider, so its value is scaled down to that.
int Rand15(void)
{
    return std::rand() / (RAND_MAX / 32768 + 1);
}

QString LocalHost(void)
{
    return gCoreContext ? gCoreContext->GetHostName() : QString();
}
} // namespace

// --- HouseKeeperTask ---------------------------------------------------------

HouseKeeperTask::HouseKeeperTask(const QString &dbTag, HouseKeeperScope scope,
                                 HouseKeeperStartup startup)
    : ReferenceCounter(dbTag), m_dbTag(dbTag), m_scope(scope),
      m_startup(startup), m_lastRun(Epoch())
{
}

bool HouseKeeperTask::CheckRun(const QDateTime &now)
{
    LOG(VB_GENERAL, LOG_DEBUG, QString("Checking to run %1").arg(m_dbTag));

    QMutexLocker locker(&m_fieldLock);
    if (m_confirm)
        return false;
    bool check = DoCheckRun(now);
    if (check)
        m_confirm = true;
    return check;
}

bool HouseKeeperTask::CheckStartup(void)
{
    if (m_startup != kStartupQueued)
        return false;
    QMutexLocker locker(&m_fieldLock);
    m_confirm = true;
    return true;
}

bool HouseKeeperTask::Run(void)
{
    LOG(VB_GENERAL, LOG_INFO,
        QString("Running HouseKeeperTask '%1'.").arg(m_dbTag));
    bool res = DoRun();
    if (res)
    {
        LOG(VB_GENERAL, LOG_INFO,
            QString("HouseKeeperTask '%1' Finished Successfully.").arg(m_dbTag));
    }
    else
    {
        LOG(VB_GENERAL, LOG_INFO,
            QString("HouseKeeperTask '%1' Failed.").arg(m_dbTag));
    }
    return res;
}

bool HouseKeeperTask::ConfirmRun(void) const
{
    QMutexLocker locker(&m_fieldLock);
    return m_confirm;
}

QDateTime HouseKeeperTask::GetLastRun(void) const
{
    QMutexLocker locker(&m_fieldLock);
    return m_lastRun;
}

QDateTime HouseKeeperTask::QueryLastRun(void)
{
    QMutexLocker locker(&m_fieldLock);
    if (m_scope == kScopeProcess)
        return m_lastRun;

    m_lastRun = Epoch();

    MSqlQuery query(MSqlQuery::InitCon());
    if (m_scope == kScopeGlobal)
    {
        query.prepare("SELECT lastrun FROM housekeeping"
                      " WHERE tag = :TAG AND hostname IS NULL");
    }
    else
    {
        query.prepare("SELECT lastrun FROM housekeeping"
                      " WHERE tag = :TAG AND hostname = :HOST");
        query.bindValue(":HOST", LocalHost());
    }
    query.bindValue(":TAG", m_dbTag);

    if (query.exec() && query.next())
        m_lastRun = ZorvDate::as_utc(query.value(0).toDateTime());

    return m_lastRun;
}

QDateTime HouseKeeperTask::UpdateLastRun(void)
{
    return UpdateLastRun(ZorvDate::current());
}

QDateTime HouseKeeperTask::UpdateLastRun(const QDateTime &last)
{
    QMutexLocker locker(&m_fieldLock);

    if (m_scope != kScopeProcess)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        if (!query.isConnected())
            return last;

        const bool insert = (m_lastRun == Epoch());
        if (insert)
        {
            query.prepare("INSERT INTO housekeeping (tag, hostname, lastrun)"
                          " VALUES (:TAG, :HOST, :TIME)");
        }
        else if (m_scope == kScopeGlobal)
        {
            query.prepare("UPDATE housekeeping SET lastrun = :TIME"
                          " WHERE tag = :TAG AND hostname IS NULL");
        }
        else
        {
            query.prepare("UPDATE housekeeping SET lastrun = :TIME"
                          " WHERE tag = :TAG AND hostname = :HOST");
        }

        if (m_scope == kScopeGlobal)
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Updating global run time for %1").arg(m_dbTag));
            if (insert)
                query.bindValue(":HOST", QVariant(QVariant::String));
        }
        else
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Updating local run time for %1").arg(m_dbTag));
            query.bindValue(":HOST", LocalHost());
        }
        query.bindValue(":TAG", m_dbTag);
        query.bindValue(":TIME", last.toUTC());

        if (!query.exec())
            ZorvDB::DBError("HouseKeeperTask::updateLastRun", query);
    }

    m_lastRun = last;
    m_confirm = false;

    if (gCoreContext)
    {
        ZorvEvent me(QString("%1 %2 %3 %4").arg(kRunningMessage, LocalHost(),
                     m_dbTag, ZorvDate::toString(last, ZorvDate::kFormatISO)));
        gCoreContext->SendEvent(me);
    }

    return last;
}

void HouseKeeperTask::SetLastRun(const QDateTime &last)
{
    QMutexLocker locker(&m_fieldLock);
    m_lastRun = last;
    m_confirm = false;
}

bool HouseKeeperTask::DoCheckRun(const QDateTime &now)
{
    (void)now;
    return false;
}

bool HouseKeeperTask::DoRun(void)
{
    return false;
}

// --- PeriodicHouseKeeperTask -------------------------------------------------

PeriodicHouseKeeperTask::PeriodicHouseKeeperTask(
        const QString &dbTag, int period, float min, float max,
        HouseKeeperScope scope, HouseKeeperStartup startup)
    : HouseKeeperTask(dbTag, scope, startup), m_period(period),
      m_windowPercent(min, max)
{
    PeriodicHouseKeeperTask::CalculateWindow();
}

void PeriodicHouseKeeperTask::CalculateWindow(void)
{
    QMutexLocker locker(&m_fieldLock);
    m_windowElapsed.first =
        static_cast<int>(static_cast<float>(m_period) * m_windowPercent.first);
    m_windowElapsed.second =
        static_cast<int>(static_cast<float>(m_period) * m_windowPercent.second);
}

void PeriodicHouseKeeperTask::SetWindow(float min, float max)
{
    QMutexLocker locker(&m_fieldLock);
    m_windowPercent = qMakePair(min, max);
    CalculateWindow();
}

QDateTime PeriodicHouseKeeperTask::UpdateLastRun(const QDateTime &last)
{
    QMutexLocker locker(&m_fieldLock);
    QDateTime res = HouseKeeperTask::UpdateLastRun(last);
    CalculateWindow();
    m_currentProb = 1.0F;
    return res;
}

void PeriodicHouseKeeperTask::SetLastRun(const QDateTime &last)
{
    QMutexLocker locker(&m_fieldLock);
    HouseKeeperTask::SetLastRun(last);
    CalculateWindow();
    m_currentProb = 1.0F;
}

qint64 PeriodicHouseKeeperTask::Elapsed(const QDateTime &now) const
{
    return GetLastRun().secsTo(now);
}

bool PeriodicHouseKeeperTask::DoCheckRun(const QDateTime &now)
{
    QMutexLocker locker(&m_fieldLock);
    const qint64 elapsed = Elapsed(now);

    if (elapsed < 0)
        return false;   // a last run in the future: never due
    if (elapsed < m_windowElapsed.first)
        return false;
    if (elapsed > m_windowElapsed.second)
        return true;    // overdue

    // The share of the window still ahead; each check runs the task with
    // the chance 1 - p / p_previous, which spreads the runs evenly.
    const float prob = 1.0F - static_cast<float>(elapsed - m_windowElapsed.first) /
                       static_cast<float>(m_windowElapsed.second - m_windowElapsed.first);
    if (prob > m_currentProb)
        return false;

    const float prob2 = prob / m_currentProb;
    const int threshold = static_cast<int>(prob2 * 32767.0F);
    const bool res = Rand15() > threshold;
    m_currentProb = prob;
    return res;
}

bool PeriodicHouseKeeperTask::InWindow(const QDateTime &now)
{
    QMutexLocker locker(&m_fieldLock);
    const qint64 elapsed = Elapsed(now);
    if (elapsed < 0)
        return false;
    return elapsed > m_windowElapsed.first && elapsed < m_windowElapsed.second;
}

bool PeriodicHouseKeeperTask::PastWindow(const QDateTime &now)
{
    QMutexLocker locker(&m_fieldLock);
    return Elapsed(now) > m_windowElapsed.second;
}

// --- DailyHouseKeeperTask ----------------------------------------------------

DailyHouseKeeperTask::DailyHouseKeeperTask(const QString &dbTag,
                                           HouseKeeperScope scope,
                                           HouseKeeperStartup startup)
    : PeriodicHouseKeeperTask(dbTag, 86400, 0.5F, 1.5F, scope, startup)
{
    DailyHouseKeeperTask::CalculateWindow();
}

DailyHouseKeeperTask::DailyHouseKeeperTask(const QString &dbTag, int minhour,
                                           int maxhour, HouseKeeperScope scope,
                                           HouseKeeperStartup startup)
    : PeriodicHouseKeeperTask(dbTag, 86400, 0.5F, 1.5F, scope, startup),
      m_windowHour(minhour, maxhour)
{
    DailyHouseKeeperTask::CalculateWindow();
}

void DailyHouseKeeperTask::SetHourWindow(int min, int max)
{
    QMutexLocker locker(&m_fieldLock);
    m_windowHour = qMakePair(min, max);
    CalculateWindow();
}

void DailyHouseKeeperTask::CalculateWindow(void)
{
    QMutexLocker locker(&m_fieldLock);
    PeriodicHouseKeeperTask::CalculateWindow();

    // The day after the last run, in the zone the last run is held in;
    // the hours are the viewer's local ones.
    const QDateTime last = GetLastRun();
    const QDate date = last.addDays(1).date();

    QDateTime open(date, QTime(m_windowHour.first, 0), Qt::LocalTime);
    if (last.addSecs(m_windowElapsed.first) < open)
        m_windowElapsed.first = static_cast<int>(last.secsTo(open));

    QDateTime close(date, QTime(m_windowHour.second, 30), Qt::LocalTime);
    if (last.addSecs(m_windowElapsed.second) > close)
        m_windowElapsed.second = static_cast<int>(last.secsTo(close));

    LOG(VB_GENERAL, LOG_DEBUG, QString("%1 Run window between %2 - %3.")
        .arg(GetTag()).arg(m_windowElapsed.first).arg(m_windowElapsed.second));
}

bool DailyHouseKeeperTask::InWindow(const QDateTime &now)
{
    if (PeriodicHouseKeeperTask::InWindow(now))
        return true;

    if (PastWindow(now))
    {
        QMutexLocker locker(&m_fieldLock);
        const int hour = now.time().hour();
        return m_windowHour.first <= hour && hour < m_windowHour.second;
    }
    return false;
}

// --- HouseKeepingThread ------------------------------------------------------

HouseKeepingThread::HouseKeepingThread(HouseKeeper *p)
    : MThread("HouseKeeping"), m_parent(p)
{
}

void HouseKeepingThread::run(void)
{
    RunProlog();

    QMutexLocker locker(&m_waitMutex);
    while (m_keepRunning)
    {
        m_idle = false;
        m_wakePending = false;

        // Tasks run without the wait lock, so that a wake never waits for
        // a task; a wake that comes meanwhile is kept in m_wakePending.
        locker.unlock();
        while (HouseKeeperTask *task = m_parent->GetQueuedTask())
        {
            ReferenceLocker queueRef(task);
            // A newer last run arrived after the task was queued: it ran
            // elsewhere.
            if (task->ConfirmRun())
            {
                task->UpdateLastRun();
                task->Run();
            }
            if (!m_keepRunning)
                break;
        }
        locker.relock();

        m_idle = true;
        if (!m_keepRunning)
            break;
        while (!m_wakePending && m_keepRunning)
            m_waitCondition.wait(&m_waitMutex);
    }
    locker.unlock();

    RunEpilog();
}

void HouseKeepingThread::Wake(void)
{
    QMutexLocker locker(&m_waitMutex);
    m_wakePending = true;
    m_waitCondition.wakeAll();
}

// --- HouseKeeper -------------------------------------------------------------

HouseKeeper::HouseKeeper(void)
    : m_timer(new QTimer())
{
    m_timer->setInterval(60000);
    m_timer->setSingleShot(false);
    connect(m_timer, &QTimer::timeout, this, &HouseKeeper::Run);
}

HouseKeeper::~HouseKeeper()
{
    if (gCoreContext)
        gCoreContext->removeListener(this);

    if (m_timer)
    {
        m_timer->stop();
        disconnect(m_timer, &QTimer::timeout, this, &HouseKeeper::Run);
        delete m_timer;
        m_timer = nullptr;
    }

    {
        QMutexLocker queueLock(&m_queueLock);
        while (!m_taskQueue.isEmpty())
            m_taskQueue.takeFirst()->DecrRef();
    }

    {
        QMutexLocker mapLock(&m_mapLock);
        for (HouseKeeperTask *task : qAsConst(m_taskMap))
            task->Terminate();
    }

    QList<HouseKeepingThread *> threads;
    {
        QMutexLocker threadLock(&m_threadLock);
        if (!m_threadList.isEmpty())
        {
            m_threadList.first()->Discard();
            m_threadList.first()->Wake();
        }
        threads.swap(m_threadList);
    }
    // Waited for without the lock: a task may still be finishing.
    while (!threads.isEmpty())
    {
        HouseKeepingThread *thread = threads.takeFirst();
        thread->wait();
        delete thread;
    }

    QMutexLocker mapLock(&m_mapLock);
    for (HouseKeeperTask *task : qAsConst(m_taskMap))
        task->DecrRef();
    m_taskMap.clear();
}

void HouseKeeper::RegisterTask(HouseKeeperTask *task)
{
    if (!task)
        return;

    QMutexLocker mapLock(&m_mapLock);
    const QString tag = task->GetTag();
    if (m_taskMap.contains(tag))
    {
        task->DecrRef();
        LOG(VB_GENERAL, LOG_ERR,
            QString("HouseKeeperTask '%1' already registered. "
                    "Rejecting duplicate.").arg(tag));
        return;
    }

    LOG(VB_GENERAL, LOG_INFO,
        QString("Registering HouseKeeperTask '%1'.").arg(tag));
    m_taskMap.insert(tag, task);
}

HouseKeeperTask *HouseKeeper::GetQueuedTask(void)
{
    QMutexLocker queueLock(&m_queueLock);
    if (m_taskQueue.isEmpty())
        return nullptr;
    return m_taskQueue.dequeue();
}

void HouseKeeper::Start(void)
{
    QMutexLocker mapLock(&m_mapLock);

    if (m_timer->isActive())
        return;     // a house keeper starts once

    MSqlQuery query(MSqlQuery::InitCon());
    if (query.isConnected())
    {
        query.prepare("SELECT tag, lastrun FROM housekeeping"
                      " WHERE hostname = :HOST OR hostname IS NULL");
        query.bindValue(":HOST", LocalHost());

        if (!query.exec())
        {
            ZorvDB::DBError("HouseKeeper::Start", query);
        }
        else
        {
            while (query.next())
            {
                HouseKeeperTask *task = m_taskMap.value(query.value(0).toString());
                // Process-scope tasks keep their times in memory only.
                if (task && task->GetScope() != kScopeProcess)
                    task->SetLastRun(ZorvDate::as_utc(query.value(1).toDateTime()));
            }
        }
    }

    if (gCoreContext)
        gCoreContext->addListener(this);

    for (HouseKeeperTask *task : qAsConst(m_taskMap))
    {
        if (task->CheckImmediate())
        {
            task->UpdateLastRun();
            task->Run();
        }
        else if (task->CheckStartup())
        {
            LOG(VB_GENERAL, LOG_INFO, QString("Queueing HouseKeeperTask '%1'.")
                .arg(task->GetTag()));
            task->IncrRef();
            QMutexLocker queueLock(&m_queueLock);
            m_taskQueue.enqueue(task);
        }
    }

    LOG(VB_GENERAL, LOG_INFO, "Starting HouseKeeper.");

    bool queued = false;
    {
        QMutexLocker queueLock(&m_queueLock);
        queued = !m_taskQueue.isEmpty();
    }
    if (queued)
        StartThread();

    m_timer->start();
}

void HouseKeeper::StartThread(void)
{
    QMutexLocker threadLock(&m_threadLock);

    if (m_threadList.isEmpty())
    {
        LOG(VB_GENERAL, LOG_DEBUG, "Running initial HouseKeepingThread.");
        auto *thread = new HouseKeepingThread(this);
        m_threadList.append(thread);
        thread->start(QThread::currentThread()->priority());
    }
    else if (!m_threadList.first()->IsIdle())
    {
        // Still busy with a long task: it finishes that and ends, and a
        // fresh worker takes the new work.
        LOG(VB_GENERAL, LOG_DEBUG,
            QString("Current HouseKeepingThread is delayed on task, "
                    "spawning replacement. Current count %1.")
                .arg(m_threadList.size()));
        m_threadList.first()->Discard();
        auto *thread = new HouseKeepingThread(this);
        m_threadList.prepend(thread);
        thread->start(QThread::currentThread()->priority());
    }
    else
    {
        LOG(VB_GENERAL, LOG_DEBUG, "Waking HouseKeepingThread.");
        m_threadList.first()->Wake();
    }
}

void HouseKeeper::Run(void)
{
    LOG(VB_GENERAL, LOG_DEBUG, "Running HouseKeeper.");

    QMutexLocker mapLock(&m_mapLock);
    const QDateTime now = ZorvDate::current();

    for (HouseKeeperTask *task : qAsConst(m_taskMap))
    {
        if (task->CheckRun(now))
        {
            LOG(VB_GENERAL, LOG_INFO, QString("Queueing HouseKeeperTask '%1'.")
                .arg(task->GetTag()));
            task->IncrRef();
            QMutexLocker queueLock(&m_queueLock);
            m_taskQueue.enqueue(task);
        }
    }

    bool queued = false;
    {
        QMutexLocker queueLock(&m_queueLock);
        queued = !m_taskQueue.isEmpty();
    }
    if (queued)
        StartThread();

    QMutexLocker threadLock(&m_threadLock);
    if (m_threadList.size() > 1)
    {
        const int before = m_threadList.size();
        for (int i = m_threadList.size() - 1; i > 0; --i)
        {
            HouseKeepingThread *thread = m_threadList[i];
            if (!thread->isRunning())
            {
                thread->wait();
                delete thread;
                m_threadList.removeAt(i);
            }
        }
        if (m_threadList.size() < before)
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Discarded HouseKeepingThreads have completed and "
                        "been deleted. Current count %1 -> %2.")
                    .arg(before).arg(m_threadList.size()));
        }
    }
}

void HouseKeeper::customEvent(QEvent *e)
{
    if (e->type() != ZorvEvent::ZorvEventMessage)
        return;

    auto *me = static_cast<ZorvEvent *>(e);
    const QString &message = me->Message();
    if (!message.startsWith(kRunningMessage))
        return;

    const QStringList tokens = message.split(' ', Qt::SkipEmptyParts);
    if (tokens.size() != 4)
        return;

    const QString &hostname = tokens[1];
    const QString &tag = tokens[2];
    QDateTime last = ZorvDate::fromString(tokens[3]);
    if (!last.isValid())
        return;

    const QDateTime now = ZorvDate::current();
    const qint64 ahead = now.secsTo(last);
    if (ahead > kMaxClockSkewSecs)
        return;
    if (ahead > 0)
        last = now;

    QMutexLocker mapLock(&m_mapLock);
    HouseKeeperTask *task = m_taskMap.value(tag);
    if (!task)
        return;

    if (task->GetScope() == kScopeGlobal ||
        (task->GetScope() == kScopeHost && hostname == LocalHost()))
    {
        task->SetLastRun(last);
    }
}
