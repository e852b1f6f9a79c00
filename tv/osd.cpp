#include "osd.h"

#include <QBrush>
#include <QPen>

#include "zorvpainter.h"

static QRect AlignOut(const QRect &rect, int align_x, int align_y)
{
    int left = rect.left();
    int top = rect.top();
    int right = rect.left() + rect.width();
    int bottom = rect.top() + rect.height();
    if (align_x > 0)
    {
        left -= ((left % align_x) + align_x) % align_x;
        right += (align_x - ((right % align_x) + align_x) % align_x) % align_x;
    }
    if (align_y > 0)
    {
        top -= ((top % align_y) + align_y) % align_y;
        bottom += (align_y - ((bottom % align_y) + align_y) % align_y) % align_y;
    }
    return {left, top, right - left, bottom - top};
}

void OSD::SetAreas(const QVector<Area> &areas)
{
    m_areas = areas;
    m_dirty = true;
}

QRegion OSD::Draw(ZorvPainter *painter, QPaintDevice *device, QSize size,
                  QRegion &changed, int align_x, int align_y)
{
    const QRect bounds(QPoint(0, 0), size);
    QRegion visible;
    for (const Area &area : qAsConst(m_areas))
        visible += AlignOut(area.rect, align_x, align_y) & bounds;

    changed = QRegion();
    if (!m_dirty)
        return visible;

    if (painter && device)
    {
        painter->Begin(device);
        for (const Area &area : qAsConst(m_areas))
        {
            QRect rect = area.rect & bounds;
            if (!rect.isEmpty())
                painter->DrawRect(rect, QBrush(area.colour), QPen(Qt::NoPen), 255);
        }
        painter->End();
    }
    changed = visible;
    m_dirty = false;
    return visible;
}
