#include "zorvpainter_qimage.h"

#include <QImage>
#include <QPainter>
#include <cstring>

#include "logging/zorvlogging.h"
#include "zorvimage.h"

ZorvQImagePainter::~ZorvQImagePainter()
{
    Teardown();
    delete m_qpainter;
}

void ZorvQImagePainter::Begin(QPaintDevice *parent)
{
    if (!parent)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "FATAL ERROR: No parent widget defined for QT Painter, bailing");
        return;
    }

    ZorvPainter::Begin(parent);
    delete m_qpainter;
    m_qpainter = new QPainter(parent);
    m_copyMode = true;
    m_paintedRegion = QRegion();
    m_qpainter->setCompositionMode(QPainter::CompositionMode_Source);
    m_clipRegion = QRegion();
    SetClipRect(QRect());
}

void ZorvQImagePainter::End(void)
{
    if (!m_qpainter)
        return;
    m_qpainter->end();
    delete m_qpainter;
    m_qpainter = nullptr;
    ZorvPainter::End();
}

void ZorvQImagePainter::SetClipRect(const QRect &clipRect)
{
    if (!m_qpainter)
        return;

    if (clipRect.isEmpty())
    {
        m_qpainter->setClipping(false);
        return;
    }

    // Within a frame the clip only grows: each dirty rectangle adds to it.
    m_qpainter->setClipping(true);
    if (m_clipRegion.isEmpty())
        m_clipRegion = QRegion(clipRect);
    else
        m_clipRegion = m_clipRegion.united(clipRect);
    m_qpainter->setClipRegion(m_clipRegion);
}

void ZorvQImagePainter::SetClipRegion(const QRegion &region)
{
    if (!m_qpainter)
        return;

    if (region.isEmpty())
    {
        m_qpainter->setClipping(false);
        return;
    }
    m_qpainter->setClipping(true);
    m_clipRegion = region;
    m_qpainter->setClipRegion(m_clipRegion);
}

void ZorvQImagePainter::Clear(QPaintDevice *device, const QRegion &region)
{
    if (!device || region.isEmpty())
        return;
    if (device->devType() != QInternal::Image)
        return;
    auto *dst = static_cast<QImage *>(device);

    const QRect bounds = dst->rect();
    const int depth = dst->depth();
    for (const QRect &r : region)
    {
        const QRect inside = r.intersected(bounds);
        if (inside.isEmpty())
            continue;
        if (depth < 8)
        {
            // Several pixels share a byte: clear them one by one.
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                for (int x = inside.left(); x <= inside.right(); ++x)
                    dst->setPixel(x, y, 0);
            continue;
        }
        const int bytesPerPixel = depth / 8;
        const size_t rowBytes = static_cast<size_t>(inside.width()) *
                                static_cast<size_t>(bytesPerPixel);
        for (int y = inside.top(); y <= inside.bottom(); ++y)
        {
            uchar *line = dst->scanLine(y) + (inside.left() * bytesPerPixel);
            std::memset(line, 0, rowBytes);
        }
    }
}

void ZorvQImagePainter::CheckPaintMode(const QRect &area)
{
    if (!m_qpainter)
        return;

    bool overlap = false;
    if (m_paintedRegion.isEmpty())
    {
        m_paintedRegion = QRegion(area);
    }
    else
    {
        overlap = m_paintedRegion.intersects(area);
        m_paintedRegion = m_paintedRegion.united(area);
    }

    if (overlap && m_copyMode)
    {
        m_qpainter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        m_copyMode = false;
    }
    else if (!overlap && !m_copyMode)
    {
        m_qpainter->setCompositionMode(QPainter::CompositionMode_Source);
        m_copyMode = true;
    }
}

void ZorvQImagePainter::DrawImage(const QRect &dest, ZorvImage *im,
                                  const QRect &src, int alpha)
{
    if (!m_qpainter)
    {
        LOG(VB_GENERAL, LOG_ERR, "FATAL ERROR: DrawImage called with no painter");
        return;
    }
    if (!im)
        return;

    CheckPaintMode(QRect(dest.topLeft(), src.size()));
    m_qpainter->setOpacity(static_cast<qreal>(alpha) / 255.0);
    m_qpainter->drawImage(dest.topLeft(), *im, src, Qt::AutoColor);
    m_qpainter->setOpacity(1.0);
}

void ZorvQImagePainter::DrawText(const QRect &area, const QString &msg,
                                 int flags, const ZorvFontProperties &font,
                                 int alpha, const QRect &boundRect)
{
    ZorvPainter::DrawText(area, msg, flags, font, alpha, boundRect);
}

void ZorvQImagePainter::DrawRect(const QRect &area, const QBrush &fillBrush,
                                 const QPen &linePen, int alpha)
{
    ZorvPainter::DrawRect(area, fillBrush, linePen, alpha);
}

void ZorvQImagePainter::DrawRoundRect(const QRect &area, int cornerRadius,
                                      const QBrush &fillBrush,
                                      const QPen &linePen, int alpha)
{
    ZorvPainter::DrawRoundRect(area, cornerRadius, fillBrush, linePen, alpha);
}

void ZorvQImagePainter::DrawEllipse(const QRect &area, const QBrush &fillBrush,
                                    const QPen &linePen, int alpha)
{
    ZorvPainter::DrawEllipse(area, fillBrush, linePen, alpha);
}

ZorvImage *ZorvQImagePainter::GetFormatImagePriv(void)
{
    return new ZorvImage(this, "ZorvImage");
}
