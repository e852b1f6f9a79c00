#ifndef ZORVPAINTER_QIMAGE_H
#define ZORVPAINTER_QIMAGE_H

#include <QRegion>

#include "zorvpainter.h"
#include "zorvuiexp.h"

class QPainter;

// Draws into a QImage (any paint device serves for drawing; Clear needs a
// QImage). Within a frame, drawing into pixels not yet touched replaces
// them, alpha included, and drawing over something drawn earlier blends,
// so that a cleared transparent overlay takes each picture as it is.
class ZUI_PUBLIC ZorvQImagePainter : public ZorvPainter
{
  public:
    ZorvQImagePainter() = default;
    ~ZorvQImagePainter() override;

    QString GetName(void) override { return "QImage"; }
    bool SupportsAnimation(void) override { return false; }
    bool SupportsAlpha(void) override { return true; }
    bool SupportsClipping(void) override { return true; }

    void Begin(QPaintDevice *parent) override;
    void End(void) override;
    void SetClipRect(const QRect &clipRect) override;
    void SetClipRegion(const QRegion &region) override;
    void Clear(QPaintDevice *device, const QRegion &region) override;

    using ZorvPainter::DrawImage;
    void DrawImage(const QRect &dest, ZorvImage *im, const QRect &src,
                   int alpha) override;
    void DrawText(const QRect &area, const QString &msg, int flags,
                  const ZorvFontProperties &font, int alpha,
                  const QRect &boundRect) override;
    void DrawRect(const QRect &area, const QBrush &fillBrush,
                  const QPen &linePen, int alpha) override;
    void DrawRoundRect(const QRect &area, int cornerRadius,
                       const QBrush &fillBrush, const QPen &linePen,
                       int alpha) override;
    void DrawEllipse(const QRect &area, const QBrush &fillBrush,
                     const QPen &linePen, int alpha) override;

  protected:
    ZorvImage *GetFormatImagePriv(void) override;
    void DeleteFormatImagePriv(ZorvImage * /*im*/) override {}

    // Chooses copy or blend for drawing into the area.
    void CheckPaintMode(const QRect &area);

    QPainter *m_qpainter {nullptr};
    QRegion   m_clipRegion;
    QRegion   m_paintedRegion;
    bool      m_copyMode {false};
};

#endif // ZORVPAINTER_QIMAGE_H
