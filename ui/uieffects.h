#ifndef UIEFFECTS_H
#define UIEFFECTS_H

#include <QPointF>
#include <QRect>

#include "zorvuiexp.h"

// How a widget is drawn beyond its pixels: the painters apply alpha, zoom
// and rotation around one of nine points of the widget's rectangle.
class ZUI_PUBLIC UIEffects
{
  public:
    enum Centre
    {
        TopLeft = 0, Top, TopRight,
        Left, Middle, Right,
        BottomLeft, Bottom, BottomRight
    };

    // The centre point of a rectangle placed at the given offsets; halves
    // stay exact so that odd sizes turn about their true middle.
    QPointF GetCentre(const QRect &rect, int xoff, int yoff) const;

    int m_alpha {255};
    float m_hzoom {1.0F};
    float m_vzoom {1.0F};
    float m_angle {0.0F};
    Centre m_centre {Middle};
};

#endif // UIEFFECTS_H
