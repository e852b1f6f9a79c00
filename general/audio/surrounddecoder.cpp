#include "audio/surrounddecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fftw3.h>

#include <QMutex>
#include <QMutexLocker>

namespace
{
constexpr float kEpsilon = 1e-6F;
constexpr float kPi = 3.1415927F;
constexpr float kTwoPi = 6.2831855F;
// 0.5 * sqrt(0.5)
constexpr float kCentreLevel = 0.35355338F;
constexpr float kLFELevel = 0.35355338F;
constexpr unsigned kLFECutoffHz = 30;

// The FFTW planner keeps global state and is not safe to enter from two
// threads; two outputs (picture-in-picture, a device probe while another
// output reconfigures) may build or drop plans at the same time.
QMutex &PlannerLock()
{
    static QMutex s_lock;
    return s_lock;
}

inline float Clamp(float v)
{
    return std::max(-1.0F, std::min(1.0F, v));
}

inline std::complex<float> Polar(float magnitude, float angle)
{
    return {static_cast<float>(magnitude * std::cos(static_cast<double>(angle))),
            static_cast<float>(magnitude * std::sin(static_cast<double>(angle)))};
}

template <typename T>
T *FFTWAlloc(unsigned count)
{
    void *p = fftwf_malloc(sizeof(T) * count);
    std::memset(p, 0, sizeof(T) * count);
    return static_cast<T *>(p);
}
} // namespace

SurroundDecoder::SurroundDecoder(unsigned blockSize)
    : m_n(blockSize), m_h(blockSize / 2)
{
    m_timeL = FFTWAlloc<float>(m_n);
    m_timeR = FFTWAlloc<float>(m_n);
    m_result = FFTWAlloc<float>(m_n);
    m_specL = FFTWAlloc<std::complex<float>>(m_n);
    m_specR = FFTWAlloc<std::complex<float>>(m_n);
    m_filtered = FFTWAlloc<std::complex<float>>(m_n);

    {
        QMutexLocker locker(&PlannerLock());
        const int n = static_cast<int>(m_n);
        m_forwardL = fftwf_plan_dft_r2c_1d(
            n, m_timeL, reinterpret_cast<fftwf_complex *>(m_specL),
            FFTW_MEASURE);
        m_forwardR = fftwf_plan_dft_r2c_1d(
            n, m_timeR, reinterpret_cast<fftwf_complex *>(m_specR),
            FFTW_MEASURE);
        m_inverse = fftwf_plan_dft_c2r_1d(
            n, reinterpret_cast<fftwf_complex *>(m_filtered), m_result,
            FFTW_MEASURE);
    }
    // Measuring scribbles over the arrays it plans for.
    std::memset(m_timeL, 0, sizeof(float) * m_n);
    std::memset(m_timeR, 0, sizeof(float) * m_n);
    std::memset(m_result, 0, sizeof(float) * m_n);
    std::memset(static_cast<void *>(m_specL), 0, sizeof(*m_specL) * m_n);
    std::memset(static_cast<void *>(m_specR), 0, sizeof(*m_specR) * m_n);
    std::memset(static_cast<void *>(m_filtered), 0, sizeof(*m_filtered) * m_n);

    for (auto &ref : m_ref)
        ref.assign(m_n, {0.0F, 0.0F});
    for (auto &f : m_filter)
        f.assign(m_n, 0.0F);
    m_inL.assign(m_n, 0.0F);
    m_inR.assign(m_n, 0.0F);
    for (auto &o : m_out)
        o.assign(m_n, 0.0F);

    // Square-root Hann with the 1/N of the unnormalised transforms folded
    // in: analysis and synthesis together weigh each block with a Hann
    // window, and half-overlapped Hann windows sum to one.
    m_window.resize(m_n);
    for (unsigned k = 0; k < m_n; ++k)
    {
        double c = std::cos(k * static_cast<double>(kTwoPi) / m_n);
        m_window[k] = static_cast<float>(std::sqrt(0.5 * (1.0 - c) / m_n));
    }

    setSampleRate(48000);
    setSurroundCoefficients(0.8165F, 0.5774F);
    setPhaseMode(0);
    setSeparation(1.0F, 1.0F);
    setSteeringMode(true);
    m_currentHalf = 0;
    updatePointers();
}

SurroundDecoder::~SurroundDecoder()
{
    {
        QMutexLocker locker(&PlannerLock());
        fftwf_destroy_plan(m_forwardL);
        fftwf_destroy_plan(m_forwardR);
        fftwf_destroy_plan(m_inverse);
    }
    fftwf_free(m_timeL);
    fftwf_free(m_timeR);
    fftwf_free(m_result);
    fftwf_free(m_specL);
    fftwf_free(m_specR);
    fftwf_free(m_filtered);
}

void SurroundDecoder::updatePointers()
{
    const unsigned in = m_currentHalf * m_h;
    m_inputPtrs[0] = m_inL.data() + in;
    m_inputPtrs[1] = m_inR.data() + in;
    for (int c = 0; c < kChannels; ++c)
        m_outputPtrs[c] = m_out[c].data() + in;
}

void SurroundDecoder::setSurroundCoefficients(float high, float low)
{
    m_surroundHigh = high;
    m_surroundLow = low;
    m_surroundBalance = (high - low) / (high + low);
    m_surroundLevel = 1.0F / (high + low);
}

void SurroundDecoder::setPhaseMode(unsigned mode)
{
    static const float kOffsets[4][2] = {
        {0.0F, 0.0F}, {0.0F, kPi}, {kPi, 0.0F}, {-kPi / 2, kPi / 2}};
    if (mode > 3)
        return;
    m_phaseOffsetL = kOffsets[mode][0];
    m_phaseOffsetR = kOffsets[mode][1];
}

void SurroundDecoder::setSeparation(float front, float rear)
{
    m_frontSeparation = front;
    m_rearSeparation = rear;
}

void SurroundDecoder::setSampleRate(unsigned rate)
{
    if (rate == 0)
        return;
    const unsigned cutoff = (kLFECutoffHz * m_n) / rate;
    for (unsigned f = 0; f <= m_h; ++f)
        m_filter[kLFE][f] = f < cutoff ? kLFELevel : 0.0F;
}

void SurroundDecoder::flush()
{
    std::fill(m_inL.begin(), m_inL.end(), 0.0F);
    std::fill(m_inR.begin(), m_inR.end(), 0.0F);
    for (auto &o : m_out)
        std::fill(o.begin(), o.end(), 0.0F);
}

void SurroundDecoder::decode(float centreWidth, float dimension,
                             float adaptionRate)
{
    const unsigned newer = m_currentHalf * m_h;
    m_currentHalf = 1 - m_currentHalf;
    const unsigned older = m_currentHalf * m_h;
    blockDecode(m_inL.data() + older, m_inR.data() + older,
                m_inL.data() + newer, m_inR.data() + newer, centreWidth,
                dimension, adaptionRate);
    updatePointers();
}

double SurroundDecoder::steeringY(double ampDiff, double phaseDiff)
{
    const double pi = static_cast<double>(kPi);
    const double t = 1.0 - ((1.0 - ampDiff * ampDiff) * phaseDiff / pi) * 2.0;
    const double u = std::tan(t);
    const double v = static_cast<float>(u);
    return 0.5009268347818189 * t + 0.16468622925824683 -
           0.06462757726992101 * t * t + 0.09170680403453149 * t * t * t +
           0.2617754892323973 * u - 0.04180413533856156 * v * v;
}

double SurroundDecoder::steeringX(double x, double y)
{
    const double x3 = x * x * x;
    const double y2 = y * y;
    const double y3 = y2 * y;
    const double asinX = std::asin(x);
    const double tanX = std::tan(x);
    const double sinY = std::sin(y);
    const double tanY = std::tan(y);
    return 2.464833559224702 * x - 423.52131153259404 * x * y +
           67.8557858606918 * x3 * y + 788.2429425544392 * x * y2 -
           79.97650354902909 * x3 * y2 - 513.8966153850349 * x * y3 +
           35.68117670186306 * x3 * y3 + 13867.406173420834 * y * asinX -
           2075.8237075786396 * y2 * asinX - 908.2722068360281 * y3 * asinX -
           12934.654772878019 * asinX * sinY - 13216.736529661162 * y * tanX +
           1288.6463247741938 * y2 * tanX + 1384.372969378453 * y3 * tanX +
           12699.231471126128 * sinY * tanX + 95.37131275594336 * std::sin(x) * tanY -
           91.21223198407546 * tanX * tanY;
}

void SurroundDecoder::binGains(float ampL, float ampR, float phaseL,
                               float phaseR, float cw, float d,
                               float gains[5]) const
{
    float ampDiff = (ampL + ampR < kEpsilon)
                        ? 0.0F
                        : Clamp((ampR - ampL) / (ampR + ampL));

    float phaseDiff = phaseL - phaseR;
    if (phaseDiff < -kPi)
        phaseDiff += kTwoPi;
    if (phaseDiff > kPi)
        phaseDiff -= kTwoPi;
    phaseDiff = std::fabs(phaseDiff);

    float x = 0.0F;
    float y = 0.0F;
    if (m_linearSteering)
    {
        y = static_cast<float>(steeringY(ampDiff, phaseDiff));
        x = static_cast<float>(steeringX(ampDiff, y));
    }
    else
    {
        x = ampDiff;
        y = 1.0F - (phaseDiff / kPi) * 2.0F;
        if (std::fabs(x) > m_surroundBalance)
        {
            float frontness = (std::fabs(x) - m_surroundBalance) /
                              (1.0F - m_surroundBalance);
            y = (1.0F - frontness) * y + frontness;
        }
    }
    y = Clamp(y - d);
    x = Clamp(x * (m_frontSeparation * (1.0F + y) / 2.0F +
                   m_rearSeparation * (1.0F - y) / 2.0F));

    const float left = (1.0F - x) / 2.0F;
    const float right = (1.0F + x) / 2.0F;
    const float front = (1.0F + y) / 2.0F;
    const float back = (1.0F - y) / 2.0F;

    gains[kFrontLeft] = front * (left * cw + std::max(0.0F, -x) * (1.0F - cw));
    gains[kCentre] = front * kCentreLevel * ((1.0F - std::fabs(x)) * (1.0F - cw));
    gains[kFrontRight] = front * (right * cw + std::max(0.0F, x) * (1.0F - cw));
    if (m_linearSteering)
    {
        gains[kSurroundLeft] = back * m_surroundLevel * left;
        gains[kSurroundRight] = back * m_surroundLevel * right;
    }
    else
    {
        const float bal = m_surroundBalance;
        gains[kSurroundLeft] =
            back * m_surroundLevel *
            std::max(0.0F, std::min(1.0F, (1.0F - x / bal) / 2.0F));
        gains[kSurroundRight] =
            back * m_surroundLevel *
            std::max(0.0F, std::min(1.0F, (1.0F + x / bal) / 2.0F));
    }
}

void SurroundDecoder::blockDecode(const float *oldL, const float *oldR,
                                  const float *newL, const float *newR,
                                  float cw, float d, float r)
{
    const float *w = m_window.data();
    for (unsigned k = 0; k < m_h; ++k)
    {
        m_timeL[k] = oldL[k] * w[k];
        m_timeR[k] = oldR[k] * w[k];
        m_timeL[m_h + k] = newL[k] * w[m_h + k];
        m_timeR[m_h + k] = newR[k] * w[m_h + k];
    }
    fftwf_execute(m_forwardL);
    fftwf_execute(m_forwardR);

    for (unsigned f = 0; f < m_h; ++f)
    {
        const std::complex<float> l = m_specL[f];
        const std::complex<float> rr = m_specR[f];
        const auto ampL = static_cast<float>(
            std::sqrt(static_cast<double>(l.real()) * l.real() +
                      static_cast<double>(l.imag()) * l.imag()));
        const auto ampR = static_cast<float>(
            std::sqrt(static_cast<double>(rr.real()) * rr.real() +
                      static_cast<double>(rr.imag()) * rr.imag()));
        const auto phaseL = static_cast<float>(std::atan2(l.imag(), l.real()));
        const auto phaseR = static_cast<float>(std::atan2(rr.imag(), rr.real()));

        float gains[5];
        binGains(ampL, ampR, phaseL, phaseR, cw, d, gains);
        for (int c = 0; c < 5; ++c)
            m_filter[c][f] = m_filter[c][f] * (1.0F - r) + r * gains[c];

        const float m = ampL + ampR;
        m_ref[0][f] = Polar(m, phaseL);
        m_ref[1][f] = Polar(m, phaseR);
        m_ref[2][f] = m_ref[0][f] + m_ref[1][f];
        m_ref[3][f] = Polar(m, phaseL + m_phaseOffsetL);
        m_ref[4][f] = Polar(m, phaseR + m_phaseOffsetR);
        m_ref[5][f] = l + rr;
    }

    applyFilter(m_ref[0].data(), m_filter[kFrontLeft].data(),
                m_out[kFrontLeft].data());
    applyFilter(m_ref[2].data(), m_filter[kCentre].data(),
                m_out[kCentre].data());
    applyFilter(m_ref[1].data(), m_filter[kFrontRight].data(),
                m_out[kFrontRight].data());
    applyFilter(m_ref[3].data(), m_filter[kSurroundLeft].data(),
                m_out[kSurroundLeft].data());
    applyFilter(m_ref[4].data(), m_filter[kSurroundRight].data(),
                m_out[kSurroundRight].data());
    applyFilter(m_ref[5].data(), m_filter[kLFE].data(), m_out[kLFE].data());
}

void SurroundDecoder::applyFilter(const std::complex<float> *signal,
                                  const float *flt, float *out)
{
    for (unsigned f = 0; f <= m_h; ++f)
        m_filtered[f] = signal[f] * flt[f];
    fftwf_execute(m_inverse);

    const float *w = m_window.data();
    float *finish = out + m_currentHalf * m_h;
    float *tail = out + (1 - m_currentHalf) * m_h;
    for (unsigned k = 0; k < m_h; ++k)
    {
        finish[k] += w[k] * m_result[k];
        tail[k] = w[m_h + k] * m_result[m_h + k];
    }
}
