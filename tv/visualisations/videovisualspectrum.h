#ifndef VIDEOVISUALSPECTRUM_H
#define VIDEOVISUALSPECTRUM_H

#include <vector>

#include <QRect>

#include "visualisations/spectrumlogscale.h"
#include "visualisations/videovisual.h"
#include "zorvtvexp.h"

struct fftw_plan_s;

// Bars of the loudness per frequency band, on a logarithmic frequency
// scale: the left channel grows upwards and the right downwards from the
// middle, and bars fall slowly so short peaks stay visible. Draws through
// any painter, so every render device offers it.
class ZTV_PUBLIC VideoVisualSpectrum : public VideoVisual
{
  public:
    VideoVisualSpectrum(AudioPlayer *audio, ZorvRender *render);
    ~VideoVisualSpectrum() override;
    VideoVisualSpectrum(const VideoVisualSpectrum &) = delete;
    VideoVisualSpectrum &operator=(const VideoVisualSpectrum &) = delete;

    void prepare(void) override;
    void Draw(const QRect &area, ZorvPainter *painter,
              QPaintDevice *device) override;
    QString Name(void) override { return "Spectrum"; }

  protected:
    // Sets the bars up for the area; false when nothing can be drawn there.
    virtual bool Initialise(const QRect &area);
    virtual bool InitialisePriv(void);
    virtual void DrawPriv(ZorvPainter *painter, QPaintDevice *device);

    int                 m_barCount {64};     // the bars wanted
    // The left channel's bars, then the right channel's.
    std::vector<double> m_magnitudes;
    double              m_range {1.0};
    SpectrumLogScale    m_scale;
    double              m_scaleFactor {2.0};
    double              m_falloff {3.0};
    fftw_plan_s        *m_leftPlan {nullptr};
    fftw_plan_s        *m_rightPlan {nullptr};
    double             *m_leftIn {nullptr};
    double             *m_rightIn {nullptr};
    double            (*m_leftOut)[2] {nullptr};
    double            (*m_rightOut)[2] {nullptr};
    std::vector<QRect>  m_rects;
    int                 m_barWidth {1};
    // What the set-up for m_area gave, so an unusable area stays unusable.
    bool                m_initialised {false};
};

#endif // VIDEOVISUALSPECTRUM_H
