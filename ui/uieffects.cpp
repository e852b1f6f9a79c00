#include "uieffects.h"

QPointF UIEffects::GetCentre(const QRect &rect, int xoff, int yoff) const
{
    float x = xoff + rect.x();
    float y = yoff + rect.y();
    float halfWidth = rect.width() / 2.0F;
    float halfHeight = rect.height() / 2.0F;

    if (m_centre == Top || m_centre == Middle || m_centre == Bottom)
        x += halfWidth;
    if (m_centre == Left || m_centre == Middle || m_centre == Right)
        y += halfHeight;
    if (m_centre == TopRight || m_centre == Right || m_centre == BottomRight)
        x += rect.width();
    if (m_centre == BottomLeft || m_centre == Bottom || m_centre == BottomRight)
        y += rect.height();

    return {x, y};
}
