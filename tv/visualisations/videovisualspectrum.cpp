#include "visualisations/videovisualspectrum.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <QBrush>
#include <QPen>

extern "C" {
#include <libavutil/mem.h>
}
#include <fftw3.h>

#include "logging/zorvlogging.h"
#include "zorvpainter.h"

#define LOC QString("Visualiser: ")

// One transform per channel and draw; a node never holds more.
static constexpr int kFFTSize = 512;
// Bins above these lie beyond what music shows.
static constexpr int kSpectrumBins = 192;
// Per draw, so that a long pause drops bars to the floor but no further.
static constexpr double kMaxFall = 2048.0;

// The planner keeps process-wide tables: only the execution of a plan may
// run on several threads at once.
static std::mutex s_plannerLock;

VideoVisualSpectrum::VideoVisualSpectrum(AudioPlayer *audio,
                                         ZorvRender *render)
    : VideoVisual(audio, render)
{
    m_leftIn   = static_cast<double *>(av_mallocz(sizeof(double) * kFFTSize));
    m_rightIn  = static_cast<double *>(av_mallocz(sizeof(double) * kFFTSize));
    m_leftOut  = static_cast<double (*)[2]>(
        av_mallocz(sizeof(fftw_complex) * (kFFTSize / 2 + 1)));
    m_rightOut = static_cast<double (*)[2]>(
        av_mallocz(sizeof(fftw_complex) * (kFFTSize / 2 + 1)));
    if (!m_leftIn || !m_rightIn || !m_leftOut || !m_rightOut)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Out of memory for the transforms.");
        return;
    }

    std::lock_guard<std::mutex> locker(s_plannerLock);
    m_leftPlan = fftw_plan_dft_r2c_1d(kFFTSize, m_leftIn, m_leftOut,
                                      FFTW_MEASURE);
    m_rightPlan = fftw_plan_dft_r2c_1d(kFFTSize, m_rightIn, m_rightOut,
                                       FFTW_MEASURE);
}

VideoVisualSpectrum::~VideoVisualSpectrum()
{
    {
        std::lock_guard<std::mutex> locker(s_plannerLock);
        if (m_leftPlan)
            fftw_destroy_plan(m_leftPlan);
        if (m_rightPlan)
            fftw_destroy_plan(m_rightPlan);
    }
    av_free(m_leftIn);
    av_free(m_rightIn);
    av_free(m_leftOut);
    av_free(m_rightOut);
}

void VideoVisualSpectrum::prepare(void)
{
    std::fill(m_magnitudes.begin(), m_magnitudes.end(), 0.0);
    VideoVisual::prepare();
}

bool VideoVisualSpectrum::Initialise(const QRect &area)
{
    if (area == m_area)
        return m_initialised;

    m_area = area;
    m_barWidth = m_area.width() / m_barCount;
    if (m_barWidth < 6)
        m_barWidth = 6;
    const int bars = m_area.width() / m_barWidth;
    m_initialised = false;
    // An area narrower than one bar has nothing to show, and a scale left
    // from a wider area would read past the bars.
    if (bars < 1 || !m_leftPlan || !m_rightPlan)
    {
        m_magnitudes.clear();
        return false;
    }
    m_scale.Rebuild(kSpectrumBins, bars);
    m_magnitudes.assign(static_cast<size_t>(bars) * 2, 0.0);
    m_initialised = InitialisePriv();
    return m_initialised;
}

bool VideoVisualSpectrum::InitialisePriv(void)
{
    const int bars = m_scale.GetRange();
    const int half = m_area.height() / 2;
    m_range = m_area.height() / 2.0;
    m_rects.clear();
    for (int i = 0; i < bars; ++i)
        m_rects.emplace_back(i * m_barWidth, half, m_barWidth - 1, 1);
    m_scaleFactor = half / std::log(static_cast<double>(kFFTSize));
    m_falloff = m_area.height() / 150.0;

    LOG(VB_GENERAL, LOG_INFO,
        LOC + QString("Initialised Spectrum with %1 bars").arg(bars));
    return true;
}

void VideoVisualSpectrum::Draw(const QRect &area, ZorvPainter *painter,
                               QPaintDevice *device)
{
    if (m_disabled)
        return;

    int samples = 0;
    {
        QMutexLocker locker(mutex());
        VisualSampleNode *node = CurrentNode();
        if (area.isEmpty() || !painter)
            return;
        if (!Initialise(area))
            return;
        if (node)
        {
            samples = static_cast<int>(std::min<uint32_t>(node->m_length,
                                                          kFFTSize));
            // Mono shows the one channel on both halves.
            const int16_t *right = node->m_right ? node->m_right : node->m_left;
            for (int i = 0; i < samples; ++i)
            {
                m_leftIn[i] = node->m_left[i];
                m_rightIn[i] = right[i];
            }
        }
    }

    std::fill(m_leftIn + samples, m_leftIn + kFFTSize, 0.0);
    std::fill(m_rightIn + samples, m_rightIn + kFFTSize, 0.0);
    fftw_execute(m_leftPlan);
    fftw_execute(m_rightPlan);

    double fall = static_cast<double>(MarkUpdate()) / 40.0 * m_falloff;
    fall = std::clamp(fall, 0.0, kMaxFall);

    const int bars = m_scale.GetRange();
    for (int i = 0; i < bars; ++i)
    {
        const int bin = m_scale[i];
        double *bar[2] = {&m_magnitudes[i], &m_magnitudes[bars + i]};
        const double (*out[2])[2] = {m_leftOut, m_rightOut};
        for (int c = 0; c < 2; ++c)
        {
            const double re = out[c][bin][0];
            const double im = out[c][bin][1];
            double mag = (std::log(re * re + im * im) - 22.0) * m_scaleFactor;
            // Louder than the area holds starts over at the floor, as the
            // bars have always done.
            if (mag > m_range)
                mag = 1.0;
            if (*bar[c] > mag)
                mag = std::max(mag, *bar[c] - fall);
            if (mag < 1.0)
                mag = 1.0;
            *bar[c] = mag;
        }
    }

    DrawPriv(painter, device);
}

void VideoVisualSpectrum::DrawPriv(ZorvPainter *painter, QPaintDevice *device)
{
    static const QBrush s_brush(QColor(0, 0, 200, 180), Qt::SolidPattern);
    static const QPen s_pen(QColor(255, 255, 255, 255));

    const double half = m_area.height() / 2.0;
    const int bars = m_scale.GetRange();
    painter->Begin(device);
    for (int i = 0; i < bars; ++i)
    {
        QRect &rect = m_rects[i];
        rect.setTop(static_cast<int>(half - std::floor(m_magnitudes[i])));
        rect.setBottom(static_cast<int>(std::floor(m_magnitudes[bars + i]) + half));
        if (rect.height() > 4)
            painter->DrawRect(rect, s_brush, s_pen, 255);
    }
    painter->End();
}

namespace
{

class VideoVisualSpectrumFactory : public VideoVisualFactory
{
  public:
    const QString &Name(void) const override
    {
        static const QString s_name("Spectrum");
        return s_name;
    }

    VideoVisual *Create(AudioPlayer *audio, ZorvRender *render) const override
    {
        return new VideoVisualSpectrum(audio, render);
    }

    // Bars need only a painter, which every render device has.
    bool SupportsRender(RenderType /*type*/) override { return true; }
};

VideoVisualSpectrumFactory s_spectrumFactory;

} // namespace
