#ifndef FRAMERATE_H
#define FRAMERATE_H

#include <cstdint>

// A frame rate as an exact fraction, so that 30000/1001 survives the trip
// through the recorders and the position map without rounding.
// 0/1 means that the rate is not known yet.
class FrameRate
{
  public:
    FrameRate(void) = default;
    FrameRate(uint32_t num, uint32_t den) : m_num(num), m_den(den) {}

    uint32_t Numerator(void) const { return m_num; }
    uint32_t Denominator(void) const { return m_den; }

    // A zero denominator only comes from corrupt input; treat it as unknown
    // rather than dividing by it.
    double toDouble(void) const
    {
        return m_den ? static_cast<double>(m_num) / m_den : 0.0;
    }

    bool operator==(const FrameRate &other) const
    {
        return m_num == other.m_num && m_den == other.m_den;
    }
    bool operator!=(const FrameRate &other) const { return !(*this == other); }

  private:
    uint32_t m_num {0};
    uint32_t m_den {1};
};

#endif // FRAMERATE_H
