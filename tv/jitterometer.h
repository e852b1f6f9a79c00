#ifndef JITTEROMETER_H
#define JITTEROMETER_H

#include <QString>

#include <cstdint>
#include <vector>

#include "zorvtvexp.h"

// Measures the intervals between displayed frames in blocks of a set
// number of cycles, and logs each block's frame rate, mean interval and
// standard deviation.
class ZTV_PUBLIC Jitterometer
{
  public:
    // A count of 0 switches the meter off.
    Jitterometer(const QString &name, int cycles = 0);

    void SetNumCycles(int cycles);
    // True when the cycle completed a block.
    bool RecordCycleTime(void);
    void RecordStartTime(void);
    bool RecordEndTime(void);

    float GetLastFPS(void) const { return m_lastFps; }
    float GetLastSD(void) const { return m_lastSd; }
    QString GetLastCPUStats(void) const { return m_cpuText; }
    // Processor usage is not sampled on this platform.
    static QString GetCPUStat(void) { return "N/A"; }

  private:
    int                   m_count {0};
    int                   m_cycles {0};
    int64_t               m_start {0};
    bool                  m_startValid {false};
    std::vector<unsigned> m_intervals;
    float                 m_lastFps {0.0F};
    float                 m_lastSd {0.0F};
    QString               m_name;
    QString               m_cpuText;
};

#endif // JITTEROMETER_H
