#include "hooks/zorvclock.h"

#include <atomic>

#include <QDateTime>
#include <QElapsedTimer>

namespace
{
std::atomic<ZorvClock::Func> s_testClock {nullptr};

qint64 steadyMs(void)
{
    // Started on first use; thread-safe as a function-local static.
    static const QElapsedTimer s_timer = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return s_timer.elapsed();
}
}

qint64 ZorvClock::ElapsedMs(void)
{
    Func clock = s_testClock.load();
    return clock ? clock() : steadyMs();
}

QDateTime ZorvClock::CurrentUtc(void)
{
    Func clock = s_testClock.load();
    return clock ? QDateTime::fromMSecsSinceEpoch(clock(), Qt::UTC)
                 : QDateTime::currentDateTimeUtc();
}

void ZorvClock::SetForTesting(Func clock)
{
    s_testClock.store(clock);
}
