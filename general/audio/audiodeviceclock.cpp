#include "audio/audiodeviceclock_p.h"

#include <atomic>

#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

namespace
{
struct ClockState
{
    QMutex           lock;
    QWaitCondition   stepped;
    std::atomic<bool> test {false};
    std::atomic<int64_t> testUs {0};
    QElapsedTimer    real;
    ClockState() { real.start(); }
};

ClockState &State()
{
    static ClockState s_state;
    return s_state;
}
} // namespace

int64_t AudioDeviceClock::NowUs()
{
    ClockState &s = State();
    if (s.test.load())
        return s.testUs.load();
    return s.real.nsecsElapsed() / 1000;
}

void AudioDeviceClock::Sleep(int ms)
{
    ClockState &s = State();
    QMutexLocker locker(&s.lock);
    s.stepped.wait(&s.lock, static_cast<unsigned long>(ms < 0 ? 0 : ms));
}

void AudioDeviceClock::UseTestClock(bool on)
{
    ClockState &s = State();
    QMutexLocker locker(&s.lock);
    s.testUs = 0;
    s.test = on;
    s.stepped.wakeAll();
}

bool AudioDeviceClock::UsingTestClock()
{
    return State().test.load();
}

void AudioDeviceClock::Advance(int64_t us)
{
    ClockState &s = State();
    QMutexLocker locker(&s.lock);
    s.testUs.fetch_add(us);
    s.stepped.wakeAll();
}
