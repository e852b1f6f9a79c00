#include "zorvpainter_yuva.h"

#include <QBrush>
#include <QConicalGradient>
#include <QLinearGradient>
#include <QPen>
#include <QRadialGradient>

#include "zorvfontproperties.h"
#include "zorvimage.h"

namespace {

constexpr int kMaxConvertedFonts = 32;

template <typename G>
QBrush ConvertedGradient(const QGradient *gradient)
{
    G converted(*static_cast<const G *>(gradient));
    QGradientStops stops = converted.stops();
    for (QGradientStop &stop : stops)
        stop.second = RGBToYUV(stop.second);
    converted.setStops(stops);
    return QBrush(converted);
}

// A gradient's colours are its stops; the brush colour alone would leave
// them in RGB inside an image that is then marked as YUV.
QBrush ConvertedBrush(const QBrush &brush)
{
    const QGradient *gradient = brush.gradient();
    if (gradient)
    {
        switch (gradient->type())
        {
            case QGradient::LinearGradient:
                return ConvertedGradient<QLinearGradient>(gradient);
            case QGradient::RadialGradient:
                return ConvertedGradient<QRadialGradient>(gradient);
            case QGradient::ConicalGradient:
                return ConvertedGradient<QConicalGradient>(gradient);
            default:
                break;
        }
    }
    QBrush converted(brush);
    converted.setColor(RGBToYUV(brush.color()));
    return converted;
}

QPen ConvertedPen(const QPen &pen)
{
    QPen converted(pen);
    converted.setBrush(ConvertedBrush(pen.brush()));
    return converted;
}

} // namespace

QColor RGBToYUV(const QColor &colour)
{
    const int r = colour.red();
    const int g = colour.green();
    const int b = colour.blue();
    const int y = (76 * r + 150 * g + 29 * b + 128) >> 8;
    const int cb = ((127 * b - 43 * r - 84 * g + 128) >> 8) + 128;
    const int cr = ((127 * r - 107 * g - 20 * b + 128) >> 8) + 128;
    return QColor(y, cb, cr, colour.alpha());
}

ZorvYUVAPainter::~ZorvYUVAPainter()
{
    Teardown();
    qDeleteAll(m_convertedFonts);
    m_convertedFonts.clear();
}

void ZorvYUVAPainter::DrawImage(const QRect &dest, ZorvImage *im,
                                const QRect &src, int alpha)
{
    if (im)
    {
        if (im->format() != QImage::Format_ARGB32)
            im->Assign(im->convertToFormat(QImage::Format_ARGB32));
        im->ConvertToYUV();
    }
    ZorvQImagePainter::DrawImage(dest, im, src, alpha);
}

void ZorvYUVAPainter::DrawText(const QRect &area, const QString &msg,
                               int flags, const ZorvFontProperties &font,
                               int alpha, const QRect &boundRect)
{
    ZorvFontProperties *converted = GetConvertedFont(font);
    if (!converted)
        return;

    // Rendered with converted colours, the cached image already holds YUV.
    ZorvImage *im = GetImageFromString(msg, flags, area, *converted);
    if (im)
    {
        im->SetToYUV();
        im->DecrRef();
    }
    ZorvQImagePainter::DrawText(area, msg, flags, *converted, alpha, boundRect);
}

void ZorvYUVAPainter::DrawRect(const QRect &area, const QBrush &fillBrush,
                               const QPen &linePen, int alpha)
{
    const QBrush brush = ConvertedBrush(fillBrush);
    const QPen pen = ConvertedPen(linePen);
    MarkShapeAsYUV(area, 0, 0, brush, pen);
    ZorvQImagePainter::DrawRect(area, brush, pen, alpha);
}

void ZorvYUVAPainter::DrawRoundRect(const QRect &area, int cornerRadius,
                                    const QBrush &fillBrush,
                                    const QPen &linePen, int alpha)
{
    const QBrush brush = ConvertedBrush(fillBrush);
    const QPen pen = ConvertedPen(linePen);
    MarkShapeAsYUV(area, cornerRadius, 0, brush, pen);
    ZorvQImagePainter::DrawRoundRect(area, cornerRadius, brush, pen, alpha);
}

void ZorvYUVAPainter::DrawEllipse(const QRect &area, const QBrush &fillBrush,
                                  const QPen &linePen, int alpha)
{
    const QBrush brush = ConvertedBrush(fillBrush);
    const QPen pen = ConvertedPen(linePen);
    MarkShapeAsYUV(area, 0, 1, brush, pen);
    ZorvQImagePainter::DrawEllipse(area, brush, pen, alpha);
}

void ZorvYUVAPainter::MarkShapeAsYUV(const QRect &area, int radius,
                                     int ellipse, const QBrush &brush,
                                     const QPen &pen)
{
    // Rendered with converted colours, the cached image already holds YUV
    // and DrawImage must leave it as it is.
    ZorvImage *im = GetImageFromRect(area, radius, ellipse, brush, pen);
    if (im)
    {
        im->SetToYUV();
        im->DecrRef();
    }
}

ZorvFontProperties *ZorvYUVAPainter::GetConvertedFont(const ZorvFontProperties &font)
{
    const QString key = font.GetHash();

    if (m_convertedFonts.contains(key))
    {
        m_convertedFontOrder.removeAll(key);
        m_convertedFontOrder.append(key);
        return m_convertedFonts.value(key);
    }

    auto *converted = new ZorvFontProperties();
    converted->SetFace(font.face());
    converted->SetColor(RGBToYUV(font.color()));
    if (font.hasShadow())
    {
        QPoint offset;
        QColor color;
        int alpha = 255;
        font.GetShadow(offset, color, alpha);
        converted->SetShadow(true, offset, RGBToYUV(color), alpha);
    }
    if (font.hasOutline())
    {
        QColor color;
        int size = 0;
        int alpha = 255;
        font.GetOutline(color, size, alpha);
        converted->SetOutline(true, RGBToYUV(color), size, alpha);
    }

    m_convertedFonts.insert(key, converted);
    m_convertedFontOrder.append(key);

    if (m_convertedFonts.size() > kMaxConvertedFonts)
    {
        const QString expired = m_convertedFontOrder.takeFirst();
        delete m_convertedFonts.take(expired);
    }

    return m_convertedFonts.value(key);
}
