#ifndef ZORVTIMER_H
#define ZORVTIMER_H

#include <QElapsedTimer>

#include "zorvbaseexp.h"

// Millisecond stopwatch with an adjustable offset. A stopped timer reads 0.
class ZBASE_PUBLIC ZorvTimer
{
  public:
    enum StartState
    {
        kStartTicking = 0,
        kStartIdle    = 1,
    };

    explicit ZorvTimer(StartState state = kStartIdle);

    void start(void);
    int restart(void);
    void stop(void);

    int elapsed(void) const;
    bool isRunning(void) const;

    void addMSecs(int ms);

  private:
    // Mutable: a reading on a non-monotonic clock that ran past a day
    // starts the timer anew.
    mutable QElapsedTimer m_clock;
    mutable int           m_addedMs {0};
};

#endif // ZORVTIMER_H
