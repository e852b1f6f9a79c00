#include "visualisations/videovisualcircles.h"

#include <cmath>
#include <cstdlib>

#include <QBrush>
#include <QPen>

#include "logging/zorvlogging.h"
#include "zorvpainter.h"

#define LOC QString("Visualiser: ")

// The innermost ten bands would have no room: rings step by the half
// height over the bands beyond them.
static constexpr int kInnerBands = 10;

VideoVisualCircles::VideoVisualCircles(AudioPlayer *audio, ZorvRender *render)
    : VideoVisualSpectrum(audio, render)
{
    m_barCount = 32;
}

bool VideoVisualCircles::InitialisePriv(void)
{
    const int bars = m_scale.GetRange();
    // Ten bands or fewer (areas under 66 pixels wide) leave no ring step.
    if (bars <= kInnerBands)
        return false;

    m_range = static_cast<double>((m_area.height() / 2) / (bars - kInnerBands));
    m_scaleFactor = 10.0;
    m_falloff = 1.0;

    LOG(VB_GENERAL, LOG_INFO,
        LOC + QString("Initialised Circles with %1 circles.").arg(bars));
    return true;
}

void VideoVisualCircles::DrawPriv(ZorvPainter *painter, QPaintDevice *device)
{
    if (!painter)
        return;

    static const QBrush s_noFill(Qt::NoBrush);
    QPen pen(QColor(0, 200, 0, 255));

    const int bars = m_scale.GetRange();
    const int step = 200 / bars;
    const int grow = static_cast<int>(m_range);
    int red = 0;
    int green = 200;
    int rad = static_cast<int>(m_range);
    QRect ring(m_area.left() + m_area.width() / 2,
               m_area.top() + m_area.height() / 2, rad, rad);

    painter->Begin(device);
    for (int i = 0; i < bars; ++i)
    {
        int mag = std::abs(static_cast<int>(
            (m_magnitudes[i] + m_magnitudes[bars + i]) / 2.0));
        if (mag > 1)
        {
            pen.setWidth(mag);
            painter->DrawRoundRect(ring, rad, s_noFill, pen, 200);
        }
        ring.adjust(-grow, -grow, grow, grow);
        pen.setColor(QColor(red, green, 0, 255));
        rad = static_cast<int>(rad + m_range);
        red += step;
        green -= step;
    }
    painter->End();
}

namespace
{

class VideoVisualCirclesFactory : public VideoVisualFactory
{
  public:
    const QString &Name(void) const override
    {
        static const QString s_name("Circles");
        return s_name;
    }

    VideoVisual *Create(AudioPlayer *audio, ZorvRender *render) const override
    {
        return new VideoVisualCircles(audio, render);
    }

    // Wide rounded outlines are only cheap with shaders.
    bool SupportsRender(RenderType type) override
    {
        return type == kRenderTypeOpenGL2 || static_cast<int>(type) == 5;
    }
};

VideoVisualCirclesFactory s_circlesFactory;

} // namespace
