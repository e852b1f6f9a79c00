#ifndef ZORVCLOCK_H
#define ZORVCLOCK_H

#include <QtGlobal>

#include "zorvbaseexp.h"

class QDateTime;

// The clock that bounds waits on sockets and remote files and ages pooled
// database connections. Tests put a clock of their own in place to let
// time pass without waiting; it then drives both readings.
class ZBASE_PUBLIC ZorvClock
{
  public:
    // Milliseconds on a steady count from an arbitrary start.
    static qint64 ElapsedMs(void);
    // The current time in UTC.
    static QDateTime CurrentUtc(void);

    // The test clock gives milliseconds, which CurrentUtc takes as counted
    // from the epoch. Null puts the real clocks back.
    using Func = qint64 (*)(void);
    static void SetForTesting(Func clock);
};

#endif // ZORVCLOCK_H
