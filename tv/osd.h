#ifndef OSD_H
#define OSD_H

#include <QColor>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QVector>

#include "zorvtvexp.h"

class QPaintDevice;
class ZorvPainter;

// The on-screen display of one player, as far as the video output draws
// it. Until the OSD windows join it, what it shows is a set of plain
// areas, each filled with one colour, that its owner sets.
class ZTV_PUBLIC OSD
{
  public:
    OSD() = default;
    virtual ~OSD() = default;
    OSD(const OSD &) = delete;
    OSD &operator=(const OSD &) = delete;

    // Windows appear and go at once instead of fading.
    void DisableFade(void) { m_fade = false; }
    bool IsFadeEnabled(void) const { return m_fade; }

    // Draws what needs it into device with painter and returns the area
    // covered by visible windows; changed gets the area redrawn. Both are
    // widened to multiples of align_x and align_y (when above 0) and cut
    // to size, so a caller blending whole chroma blocks keeps them whole.
    QRegion Draw(ZorvPainter *painter, QPaintDevice *device, QSize size,
                 QRegion &changed, int align_x = 0, int align_y = 0);

    struct Area
    {
        QRect  rect;
        QColor colour;
    };
    // Replaces what is shown; all of it is drawn at the next Draw.
    void SetAreas(const QVector<Area> &areas);
    // Has everything drawn again at the next Draw.
    void Invalidate(void) { m_dirty = true; }

  private:
    QVector<Area> m_areas;
    bool          m_fade {true};
    bool          m_dirty {true};
};

#endif // OSD_H
