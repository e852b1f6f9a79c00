#include "threads/zorvtimer.h"

ZorvTimer::ZorvTimer(StartState state)
{
    if (state == kStartTicking)
        start();
    else
        stop();
}

void ZorvTimer::start(void)
{
    m_clock.start();
    m_addedMs = 0;
}

int ZorvTimer::restart(void)
{
    if (!m_clock.isValid())
    {
        start();
        return 0;
    }
    int val = static_cast<int>(m_clock.restart()) + m_addedMs;
    m_addedMs = 0;
    return val;
}

void ZorvTimer::stop(void)
{
    m_clock.invalidate();
}

int ZorvTimer::elapsed(void) const
{
    if (!m_clock.isValid())
        return 0;

    qint64 e = m_clock.elapsed();
    // A wall clock may jump; past about a day the reading means nothing.
    if (!QElapsedTimer::isMonotonic() && e > 86300000)
    {
        m_clock.start();
        m_addedMs = 0;
        return 0;
    }
    return static_cast<int>(e) + m_addedMs;
}

bool ZorvTimer::isRunning(void) const
{
    return m_clock.isValid();
}

void ZorvTimer::addMSecs(int ms)
{
    m_addedMs += ms;
}
