#include "visualisations/spectrumlogscale.h"

#include <algorithm>
#include <cmath>

void SpectrumLogScale::Rebuild(int bins, int bars)
{
    if (bins <= 0 || bars <= 0)
        return;

    m_bins = bins;
    m_bars = bars;
    m_indices.assign(static_cast<size_t>(bars), 0);

    // The a for which a * ln((bins + a) / a) == bars: the curve then maps
    // the last bin onto the last bar.
    const long double bins_l = bins;
    const long double bars_l = bars;
    long double x = 1.0L;
    long double step = 1.0L;
    for (int i = 0; i < 10000 && std::fabs(step) > 1e-8L; ++i)
    {
        long double t = std::log((bins_l + x) / x);
        long double y = x * t - bars_l;
        long double slope = t - bins_l / (x + bins_l);
        step = y / slope;
        x -= step;
    }
    const long double a = x;

    for (int bin = 1; bin < bins; ++bin)
    {
        int bar = static_cast<int>(
            std::floor(a * std::log((bin + a) / a) + 0.5L));
        bar = std::max(1, std::min(bar, bars));
        if (m_indices[bar - 1] < bin)
            m_indices[bar - 1] = bin;
    }
}
