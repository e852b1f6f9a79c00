#ifndef SPECTRUMLOGSCALE_H
#define SPECTRUMLOGSCALE_H

#include <vector>

#include "zorvtvexp.h"

// Maps the bars of a spectrum onto transform bins so that low bars cover
// few bins and high bars many, as the ear hears frequencies.
class ZTV_PUBLIC SpectrumLogScale
{
  public:
    SpectrumLogScale() = default;
    SpectrumLogScale(int bins, int bars) { Rebuild(bins, bars); }

    // Nothing changes when either is zero or negative.
    void Rebuild(int bins, int bars);
    int GetRange(void) const { return m_bars; }
    // The highest bin that falls into the bar; 0 where none does.
    int operator[](int bar) const { return m_indices[bar]; }

  private:
    std::vector<int> m_indices;
    int              m_bins {0};
    int              m_bars {0};
};

#endif // SPECTRUMLOGSCALE_H
