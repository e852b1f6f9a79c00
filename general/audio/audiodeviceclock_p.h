#ifndef AUDIODEVICECLOCK_P_H
#define AUDIODEVICECLOCK_P_H

#include <cstdint>

#include "zorvexp.h"

// The time the sound device layers play by when no sound card takes the
// audio: the steady clock, or a clock the tests step so that audio is
// consumed without waiting for it.
class ZORV_PUBLIC AudioDeviceClock
{
  public:
    // Microseconds on a steady count from an arbitrary start.
    static int64_t NowUs();
    // Sleeps up to ms; a step of the test clock ends the sleep early so
    // that waiting layers see the new time at once.
    static void Sleep(int ms);

    // The test clock starts at 0 and moves only by Advance.
    static void UseTestClock(bool on);
    static bool UsingTestClock();
    static void Advance(int64_t us);
};

#endif // AUDIODEVICECLOCK_P_H
