#include "zorvpainter.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <QRegion>
#include <QStringList>
#include <limits>

#include "logging/zorvlogging.h"
#include "textpasses_p.h"
#include "zorvfontproperties.h"
#include "zorvimage.h"
#include "zorvrect.h"

namespace {

constexpr int64_t kMegabyte = 1048576;
// Key fields are joined with a character no text, hash or number carries,
// so that two different field lists can never read as the same key.
const QChar kKeySep(0x1f);

int64_t ImageBytes(const ZorvImage *im)
{
    return static_cast<int64_t>(im->bytesPerLine()) * im->height();
}

} // namespace

ZorvPainter::ZorvPainter()
{
    SetMaximumCacheSizes(96, 96);
}

ZorvPainter::~ZorvPainter() = default;

void ZorvPainter::SetClipRect(const QRect & /*clipRect*/)
{
}

void ZorvPainter::SetClipRegion(const QRegion & /*region*/)
{
}

void ZorvPainter::Clear(QPaintDevice * /*device*/, const QRegion & /*region*/)
{
}

void ZorvPainter::PushTransformation(const UIEffects & /*effects*/,
                                     QPointF /*centre*/)
{
}

void ZorvPainter::PopTransformation(void)
{
}

void ZorvPainter::SetDebugMode(bool showBorders, bool showTypeNames)
{
    m_showBorders = showBorders;
    m_showTypeNames = showTypeNames;
}

void ZorvPainter::DrawImage(int x, int y, ZorvImage *im, int alpha)
{
    if (!im)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Null image pointer passed to ZorvPainter::DrawImage()");
        return;
    }
    DrawImage(QRect(x, y, im->width(), im->height()), im, im->rect(), alpha);
}

void ZorvPainter::DrawImage(const QPoint &topLeft, ZorvImage *im, int alpha)
{
    DrawImage(topLeft.x(), topLeft.y(), im, alpha);
}

void ZorvPainter::DrawText(const QRect &area, const QString &msg, int flags,
                           const ZorvFontProperties &font, int alpha,
                           const QRect &boundRect)
{
    ZorvImage *im = GetImageFromString(msg, flags, area, font);
    if (!im)
        return;

    QRect destRect(boundRect);
    QRect srcRect(0, 0, area.width(), area.height());
    if (!boundRect.isEmpty() && boundRect != area)
    {
        // Only the part of the text inside the bound rectangle shows.
        int x = 0;
        int y = 0;
        int w = boundRect.width();
        int h = boundRect.height();

        if (boundRect.left() > area.left())
        {
            x = boundRect.left() - area.left();
        }
        else if (area.left() > boundRect.left())
        {
            destRect.setLeft(area.left());
            w = boundRect.left() + boundRect.width() - area.left();
        }

        if (boundRect.top() > area.top())
        {
            y = boundRect.top() - area.top();
        }
        else if (area.top() > boundRect.top())
        {
            destRect.setTop(area.top());
            h = boundRect.top() + boundRect.height() - area.top();
        }

        if (w <= 0 || h <= 0)
        {
            im->DecrRef();
            return;
        }
        srcRect.setRect(x, y, w, h);
    }

    DrawImage(destRect, im, srcRect, alpha);
    im->DecrRef();
}

void ZorvPainter::DrawTextLayout(const QRect &canvasRect,
                                 const QVector<QTextLayout *> &layouts,
                                 const QVector<QTextLayout::FormatRange> &formats,
                                 const ZorvFontProperties &font, int alpha,
                                 const QRect &destRect)
{
    if (canvasRect.isNull())
        return;

    QRect canvas(canvasRect);
    QRect dest(destRect);
    ZorvImage *im = GetImageFromTextLayout(layouts, formats, font, canvas, dest);
    if (!im)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "ZorvPainter::DrawTextLayout: Unable to create image.");
        return;
    }
    if (im->isNull())
    {
        LOG(VB_GENERAL, LOG_DEBUG,
            "ZorvPainter::DrawTextLayout: Rendered image is null.");
        im->DecrRef();
        return;
    }

    QRect srcRect(0, 0, dest.width(), dest.height());
    DrawImage(dest, im, srcRect, alpha);
    im->DecrRef();
}

void ZorvPainter::DrawRect(const QRect &area, const QBrush &fillBrush,
                           const QPen &linePen, int alpha)
{
    DrawShape(area, 0, 0, fillBrush, linePen, alpha);
}

void ZorvPainter::DrawRoundRect(const QRect &area, int cornerRadius,
                                const QBrush &fillBrush, const QPen &linePen,
                                int alpha)
{
    DrawShape(area, cornerRadius, 0, fillBrush, linePen, alpha);
}

void ZorvPainter::DrawEllipse(const QRect &area, const QBrush &fillBrush,
                              const QPen &linePen, int alpha)
{
    DrawShape(area, 0, 1, fillBrush, linePen, alpha);
}

void ZorvPainter::DrawShape(const QRect &area, int radius, int ellipse,
                            const QBrush &fillBrush, const QPen &linePen,
                            int alpha)
{
    ZorvImage *im = GetImageFromRect(area, radius, ellipse, fillBrush, linePen);
    if (!im)
        return;
    DrawImage(area.topLeft(), im, alpha);
    im->DecrRef();
}

// ---------------------------------------------------------------------------
// Format images

ZorvImage *ZorvPainter::GetFormatImage(void)
{
    QMutexLocker locker(&m_formatImageLock);
    ZorvImage *im = GetFormatImagePriv();
    im->SetFileName("GetFormatImage");
    m_formatImages.insert(im);
    return im;
}

void ZorvPainter::DeleteFormatImage(ZorvImage *im)
{
    QMutexLocker locker(&m_formatImageLock);
    DeleteFormatImagePriv(im);
    m_formatImages.remove(im);
}

void ZorvPainter::CheckFormatImage(ZorvImage *im)
{
    if (!im || im->GetParent())
        return;
    QMutexLocker locker(&m_formatImageLock);
    m_formatImages.insert(im);
    im->SetParent(this);
}

void ZorvPainter::Teardown(void)
{
    ExpireImages(0);

    QMutexLocker locker(&m_formatImageLock);
    if (m_formatImages.isEmpty())
        return;

    LOG(VB_GENERAL, LOG_WARNING,
        QString("ZorvPainter: %1 images not yet de-allocated.")
            .arg(m_formatImages.size()));
    for (ZorvImage *im : qAsConst(m_formatImages))
        im->SetParent(nullptr);
    m_formatImages.clear();
}

// ---------------------------------------------------------------------------
// The string cache

void ZorvPainter::SetMaximumCacheSizes(int hardware, int software)
{
    const int64_t maxInt = std::numeric_limits<int32_t>::max();
    bool err = false;

    int64_t hardwareBytes = hardware * kMegabyte;
    if (hardwareBytes < 0 || hardwareBytes > maxInt)
    {
        hardwareBytes = 0;
        err = true;
    }
    int64_t softwareBytes = software * kMegabyte;
    if (softwareBytes < 0 || softwareBytes > maxInt)
    {
        softwareBytes = 48 * kMegabyte;
        err = true;
    }

    m_hardwareCacheLimit = static_cast<int>(hardwareBytes);
    m_softwareCacheLimit = softwareBytes;

    const QString msg = QString("ZorvPainter cache sizes: Hardware %1 MB, "
                                "Software %2 MB")
                            .arg(m_hardwareCacheLimit / kMegabyte)
                            .arg(m_softwareCacheLimit / kMegabyte);
    if (err)
        LOG(VB_GENERAL, LOG_ERR, msg);
    else
        LOG(VB_GUI, LOG_INFO, msg);
}

ZorvImage *ZorvPainter::CachedImage(const QString &key)
{
    auto it = m_stringImageCache.constFind(key);
    if (it == m_stringImageCache.constEnd())
        return nullptr;

    m_cacheExpiry.removeAll(key);
    m_cacheExpiry.append(key);
    ZorvImage *im = it.value();
    if (im)
        im->IncrRef();
    return im;
}

void ZorvPainter::CacheImage(const QString &key, ZorvImage *im)
{
    im->IncrRef();  // the caller's; the cache keeps the first
    m_softwareCacheBytes += ImageBytes(im);
    m_stringImageCache.insert(key, im);
    m_cacheExpiry.append(key);
    ExpireImages(m_softwareCacheLimit);
}

void ZorvPainter::ExpireImages(int64_t max)
{
    bool recount = false;
    while (!m_cacheExpiry.isEmpty() && m_softwareCacheBytes >= max)
    {
        const QString key = m_cacheExpiry.takeFirst();
        auto it = m_stringImageCache.find(key);
        if (it == m_stringImageCache.end())
        {
            recount = true;
            continue;
        }

        ZorvImage *im = it.value();
        m_stringImageCache.erase(it);
        if (!im)
            continue;
        m_softwareCacheBytes -= ImageBytes(im);
        if (m_softwareCacheBytes < 0)
        {
            m_softwareCacheBytes = 0;
            recount = true;
        }
        im->DecrRef();
    }

    if (recount)
    {
        m_softwareCacheBytes = 0;
        for (const ZorvImage *im : qAsConst(m_stringImageCache))
        {
            if (im)
                m_softwareCacheBytes += ImageBytes(im);
        }
    }
}

ZorvImage *ZorvPainter::GetImageFromString(const QString &msg, int flags,
                                           const QRect &rect,
                                           const ZorvFontProperties &font)
{
    const QString key = QStringList{
        font.GetHash(),
        QString::number(rect.width()),
        QString::number(rect.height()),
        QString::number(flags),
        QString::number(font.color().rgba()),
        msg}.join(kKeySep);

    if (ZorvImage *hit = CachedImage(key))
        return hit;

    ZorvImage *im = GetFormatImage();
    im->SetFileName(QString("GetImageFromString: %1").arg(msg));
    DrawTextPriv(im, msg, flags, rect, font);
    CacheImage(key, im);
    return im;
}

void ZorvPainter::DrawTextPriv(ZorvImage *im, const QString &msg, int flags,
                               const QRect &rect,
                               const ZorvFontProperties &font)
{
    if (!im)
        return;

    QColor fill = font.color();
    if (font.hasOutline())
    {
        int size = 0;
        int alpha = 255;
        font.GetOutline(fill, size, alpha);
    }
    // Transparent pixels of the text's own colour keep the antialiased
    // edges from fringing towards black when the image is scaled.
    fill.setAlpha(0);
    QImage pm(rect.size(), QImage::Format_ARGB32);
    pm.fill(fill);

    // Qt 5 renders glyphs alike for every device, so the face needs no
    // style strategy to match what the accelerated painters show.
    QPainter tmp(&pm);
    tmp.setFont(font.face());

    const QVector<TextPass> passes = TextRenderPasses(font, rect.size());
    for (const TextPass &pass : passes)
    {
        tmp.setPen(pass.pen);
        tmp.drawText(pass.rect, flags, msg);
    }
    tmp.end();

    im->Assign(pm);
}

ZorvImage *ZorvPainter::GetImageFromTextLayout(const QVector<QTextLayout *> &layouts,
                                               const QVector<QTextLayout::FormatRange> &formats,
                                               const ZorvFontProperties &font,
                                               QRect &canvas, QRect &dest)
{
    QStringList fields {
        QString::number(canvas.x()), QString::number(canvas.y()),
        QString::number(canvas.width()), QString::number(canvas.height()),
        QString::number(dest.width()), QString::number(dest.height()),
        font.GetHash()};
    for (const QTextLayout *layout : layouts)
        fields << layout->text();
    const QString key = fields.join(kKeySep);

    if (ZorvImage *hit = CachedImage(key))
        return hit;

    ZorvImage *im = GetFormatImage();
    im->SetFileName("GetImageFromTextLayout");

    QImage pm(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    pm.fill(0);

    QPainter painter(&pm);
    if (!painter.isActive())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "ZorvPainter::GetImageFromTextLayout: Invalid canvas.");
        return im;
    }

    const QRect clip(0, 0, canvas.width(), canvas.height());
    painter.setFont(font.face());
    painter.setRenderHint(QPainter::Antialiasing);

    if (font.hasShadow())
    {
        QPoint offset;
        QColor color;
        int alpha = 255;
        font.GetShadow(offset, color, alpha);
        ZorvPoint shadowOffset(offset);
        shadowOffset.NormPoint();
        color.setAlpha(alpha);
        painter.setPen(color);

        const QRect shadowRect = canvas.translated(shadowOffset.x(),
                                                   shadowOffset.y());
        for (QTextLayout *layout : layouts)
            layout->draw(&painter, shadowRect.topLeft(), formats, clip);
    }

    painter.setPen(QPen(font.GetBrush(), 0, Qt::SolidLine, Qt::SquareCap,
                        Qt::BevelJoin));
    for (QTextLayout *layout : layouts)
        layout->draw(&painter, canvas.topLeft(), formats, clip);
    painter.end();

    pm.setOffset(canvas.topLeft());
    im->Assign(pm.copy(0, 0, dest.width(), dest.height()));
    CacheImage(key, im);
    return im;
}

ZorvImage *ZorvPainter::GetImageFromRect(const QRect &area, int radius,
                                         int ellipse, const QBrush &fillBrush,
                                         const QPen &linePen)
{
    if (area.width() <= 0 || area.height() <= 0)
        return nullptr;

    // Every value that changes the pixels takes part in the key in full.
    QStringList fields;
    const QGradient *gradient = fillBrush.gradient();
    if (fillBrush.style() == Qt::LinearGradientPattern && gradient)
    {
        const auto *linear = static_cast<const QLinearGradient *>(gradient);
        fields << "G"
               << QString::number(linear->start().x())
               << QString::number(linear->start().y())
               << QString::number(linear->finalStop().x())
               << QString::number(linear->finalStop().y());
        for (const QGradientStop &stop : linear->stops())
        {
            fields << QString::number(stop.first)
                   << QString::number(stop.second.rgba());
        }
    }
    else
    {
        fields << "R";
    }
    fields << QString::number(area.width())
           << QString::number(area.height())
           << QString::number(fillBrush.style())
           << QString::number(linePen.width())
           << QString::number(radius)
           << QString::number(linePen.style())
           << QString::number(ellipse)
           << QString::number(linePen.color().rgba())
           << QString::number(fillBrush.color().rgba());
    const QString key = fields.join(kKeySep);

    if (ZorvImage *hit = CachedImage(key))
        return hit;

    ZorvImage *im = GetFormatImage();
    im->SetFileName("GetImageFromRect");
    DrawRectPriv(im, area, radius, ellipse, fillBrush, linePen);
    CacheImage(key, im);
    return im;
}

void ZorvPainter::DrawRectPriv(ZorvImage *im, const QRect &area, int radius,
                               int ellipse, const QBrush &fillBrush,
                               const QPen &linePen)
{
    if (!im)
        return;

    QImage image(area.size(), QImage::Format_ARGB32);
    image.fill(0);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(linePen);
    painter.setBrush(fillBrush);

    radius = qMin(radius, area.width() / 2);
    radius = qMin(radius, area.height() / 2);

    const int lineWidth = linePen.width();
    const QRect r(lineWidth, lineWidth, area.width() - (lineWidth * 2),
                  area.height() - (lineWidth * 2));
    if (ellipse)
        painter.drawEllipse(r);
    else if (radius)
        painter.drawRoundedRect(r, radius, radius, Qt::AbsoluteSize);
    else
        painter.drawRect(r);
    painter.end();

    im->Assign(image);
}
