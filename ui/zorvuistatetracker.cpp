#include "zorvuistatetracker.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

#include <atomic>

#include "events/zorvevent.h"
#include "zorvmainwindow.h"

ZorvUIStateTracker *ZorvUIStateTracker::gUIState = nullptr;
QMutex ZorvUIStateTracker::gUIStateLock;

namespace
{
// A snapshot older than this is refreshed before it is handed out.
const int kFreshMs = 500;
const int kMaxWaits = 100;
const unsigned long kWaitUsecs = 10000;

void RealSleep(unsigned long usecs)
{
    QThread::usleep(usecs);
}

std::atomic<ZorvUIStateTracker::SleepFunction> s_sleep {RealSleep};

// Every value copied afresh, so that no thread shares another's data.
QMap<QString, QVariant> DetachedCopy(const QMap<QString, QVariant> &map)
{
    QMap<QString, QVariant> copy;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
    {
        QString key = it.key();
        key.detach();
        QVariant value = it.value();
        value.detach();
        copy.insert(key, value);
    }
    return copy;
}
} // namespace

ZorvUIStateTracker::ZorvUIStateTracker()
    // Stale from the start: the first request for a fresh state asks.
    : m_lastUpdated(QTime::currentTime().addSecs(-1))
{
}

ZorvUIStateTracker *ZorvUIStateTracker::GetZorvUIStateTracker(void)
{
    QMutexLocker locker(&gUIStateLock);
    if (gUIState == nullptr)
        gUIState = new ZorvUIStateTracker();
    return gUIState;
}

void ZorvUIStateTracker::SetState(QMap<QString, QVariant> &newstate)
{
    ZorvUIStateTracker *tracker = GetZorvUIStateTracker();
    QMap<QString, QVariant> copy = DetachedCopy(newstate);

    QMutexLocker locker(&gUIStateLock);
    tracker->m_state = copy;
    tracker->m_lastUpdated = QTime::currentTime();
}

void ZorvUIStateTracker::GetState(QMap<QString, QVariant> &state)
{
    ZorvUIStateTracker *tracker = GetZorvUIStateTracker();

    QMutexLocker locker(&gUIStateLock);
    state = DetachedCopy(tracker->m_state);
}

void ZorvUIStateTracker::GetFreshState(QMap<QString, QVariant> &state)
{
    if (TimeSinceLastUpdate() < kFreshMs)
    {
        GetState(state);
        return;
    }

    // The main window gathers the state on the UI thread and sets it.
    // The same event as the one-text constructor makes; that inline one
    // would leave its text literal exported from this library.
    QCoreApplication::postEvent(GetZorvMainWindow(),
                                new ZorvEvent("GETSTATUS", QStringList("empty")));

    SleepFunction sleeper = s_sleep.load();
    for (int tries = 0; tries < kMaxWaits && TimeSinceLastUpdate() >= kFreshMs;
         ++tries)
        sleeper(kWaitUsecs);

    GetState(state);
}

int ZorvUIStateTracker::TimeSinceLastUpdate(void)
{
    ZorvUIStateTracker *tracker = GetZorvUIStateTracker();

    QMutexLocker locker(&gUIStateLock);
    int age = tracker->m_lastUpdated.msecsTo(QTime::currentTime());
    // Midnight passed since the update: certainly stale.
    return age < 0 ? 1000000 : age;
}

void ZorvUIStateTracker::SetSleepForTesting(SleepFunction sleeper)
{
    s_sleep = sleeper != nullptr ? sleeper : RealSleep;
}
