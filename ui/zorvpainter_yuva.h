#ifndef ZORVPAINTER_YUVA_H
#define ZORVPAINTER_YUVA_H

#include <QColor>
#include <QList>
#include <QMap>
#include <QString>

class QBrush;
class QPen;
class ZorvFontProperties;

#include "zorvpainter_qimage.h"
#include "zorvuiexp.h"

// The QImage painter for an overlay whose pixels hold Y, Cb, Cr and alpha
// (the on-screen display blended into video frames). Every colour is
// converted before it reaches the image: pictures when they are drawn,
// text and shapes through converted fonts, brushes and pens, so that the
// cached text and shape images already hold YUV values and an unchanged
// frame costs no conversion.
class ZUI_PUBLIC ZorvYUVAPainter : public ZorvQImagePainter
{
  public:
    ZorvYUVAPainter() = default;
    ~ZorvYUVAPainter() override;

    QString GetName(void) override { return "YUVA"; }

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

    // Owned by the painter; valid until evicted or the painter goes.
    ZorvFontProperties *GetConvertedFont(const ZorvFontProperties &font);

  protected:
    void MarkShapeAsYUV(const QRect &area, int radius, int ellipse,
                        const QBrush &brush, const QPen &pen);

    QMap<QString, ZorvFontProperties *> m_convertedFonts;
    QList<QString>                      m_convertedFontOrder;  // least recent first
};

// The colour with Y, Cb and Cr in place of red, green and blue, by the
// same arithmetic as ZorvImage::ConvertToYUV.
ZUI_PUBLIC QColor RGBToYUV(const QColor &colour);

#endif // ZORVPAINTER_YUVA_H
