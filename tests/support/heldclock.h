#ifndef ZORV_TEST_HELDCLOCK_H
#define ZORV_TEST_HELDCLOCK_H

#include <QDateTime>
#include <atomic>

#include "hooks/zorvclock.h"

// The process clock (ZorvClock), standing still at the time the scope
// began until the test moves it by hand.
class HeldClock
{
  public:
    HeldClock(void)
    {
        s_msecs = QDateTime::currentDateTimeUtc().toMSecsSinceEpoch();
        ZorvClock::SetForTesting(&Now);
    }
    ~HeldClock() { ZorvClock::SetForTesting(nullptr); }
    HeldClock(const HeldClock &) = delete;
    HeldClock &operator=(const HeldClock &) = delete;

    void Advance(int seconds) { s_msecs += qint64(seconds) * 1000; }

  private:
    static qint64 Now(void) { return s_msecs; }
    static inline std::atomic<qint64> s_msecs {0};
};

#endif // ZORV_TEST_HELDCLOCK_H
