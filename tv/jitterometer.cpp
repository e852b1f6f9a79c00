#include "jitterometer.h"

#include <cmath>

#include "logging/zorvlogging.h"
#include "videosync.h"

Jitterometer::Jitterometer(const QString &name, int cycles)
    : m_name(name.isEmpty() ? QString("Jitterometer") : name)
{
    SetNumCycles(cycles);
}

void Jitterometer::SetNumCycles(int cycles)
{
    // A negative count cannot size a block; it switches the meter off.
    m_cycles = cycles > 0 ? cycles : 0;
    m_intervals.assign(static_cast<size_t>(m_cycles), 0U);
    m_count = 0;
}

bool Jitterometer::RecordCycleTime(void)
{
    if (m_cycles == 0)
        return false;
    bool done = RecordEndTime();
    RecordStartTime();
    return done;
}

void Jitterometer::RecordStartTime(void)
{
    if (m_cycles == 0)
        return;
    m_start = VideoSyncClock::Get()->NowMicroseconds();
    m_startValid = true;
}

bool Jitterometer::RecordEndTime(void)
{
    int cycles = m_cycles;
    if (cycles == 0)
        return false;

    int64_t now = VideoSyncClock::Get()->NowMicroseconds();
    if (m_startValid)
        m_intervals[static_cast<size_t>(m_count++)] =
            static_cast<unsigned>(now - m_start);
    m_startValid = false;

    if (m_count < cycles)
        return false;

    double sum = 0.0;
    for (int i = 0; i < cycles; ++i)
        sum += m_intervals[static_cast<size_t>(i)];
    double mean = sum / cycles;
    if (sum > 0.0)
        m_lastFps = static_cast<float>(cycles / sum * 1000000.0);

    // One cycle has no spread; the sample formula would divide by zero.
    double sd = 0.0;
    if (cycles > 1)
    {
        double squares = 0.0;
        for (int i = 0; i < cycles; ++i)
        {
            double diff = mean - m_intervals[static_cast<size_t>(i)];
            squares += diff * diff;
        }
        sd = std::sqrt(squares / (cycles - 1));
    }
    if (mean > 0.0)
        m_lastSd = static_cast<float>(sd / mean);

    m_cpuText = GetCPUStat();
    QString extra = m_cpuText.isEmpty() ? QString() : "CPUs: " + m_cpuText;

    LOG(VB_GENERAL, LOG_INFO, m_name +
        QString("FPS: %1 Mean: %2 Std.Dev: %3 ")
            .arg(static_cast<double>(m_lastFps), 7, 'f', 2)
            .arg(static_cast<int>(mean), 5)
            .arg(static_cast<int>(sd), 5) + extra);

    m_count = 0;
    return true;
}
