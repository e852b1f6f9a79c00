#include "zorvimage.h"

#include <QByteArray>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QTransform>
#include <memory>

#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "network/zorvdownloadmanager.h"
#include "zorvimagereader.h"
#include "zorvpainter.h"
#include "zorvuihelper.h"

ZorvImage::ZorvImage(ZorvPainter *parent, const char *name)
    : ReferenceCounter(name, true),
      m_parent(parent)
{
    if (!parent)
        LOG(VB_GENERAL, LOG_ERR, "Image created without parent!");
}

ZorvImage::~ZorvImage()
{
    if (m_parent)
        m_parent->DeleteFormatImage(this);
}

int ZorvImage::PixelBytes(void) const
{
    return static_cast<int>(sizeInBytes());
}

int ZorvImage::GetCacheSize(void) const
{
    return m_cached ? PixelBytes() : 0;
}

int ZorvImage::IncrRef(void)
{
    int cnt = ReferenceCounter::IncrRef();
    // Someone besides the cache holds it now: it no longer counts.
    if (cnt == 2 && m_cached)
        GetZorvUI()->ExcludeFromCacheSize(this);
    return cnt;
}

int ZorvImage::DecrRef(void)
{
    // Read before the release: once only the cache holds the image, the
    // cache may evict and free it before this call has returned.
    const bool cached = m_cached;
    const int bytes = GetCacheSize();
    int cnt = ReferenceCounter::DecrRef();
    if (cached && cnt == 1)
        GetZorvUI()->AddToCacheSize(bytes);
    else if (cached && cnt == 0)
    {
        LOG(VB_GENERAL, LOG_INFO,
            "Image should be removed from cache prior to deletion.");
    }
    return cnt;
}

void ZorvImage::SetIsInCache(bool cached)
{
    // The extra reference makes the release account for the new flag.
    IncrRef();
    m_cached = cached;
    DecrRef();
}

void ZorvImage::Assign(const QImage &img)
{
    if (m_cached)
    {
        SetIsInCache(false);
        QImage::operator=(img);
        SetIsInCache(true);
    }
    else
    {
        QImage::operator=(img);
    }
    SetChanged(true);
}

void ZorvImage::Assign(const QPixmap &pix)
{
    Assign(pix.toImage());
}

// ---------------------------------------------------------------------------
// Transforms

void ZorvImage::MakeGradient(QImage &image, const QColor &begin,
                             const QColor &end, int alpha, bool drawBoundary,
                             FillDirection direction)
{
    QColor startColor = begin;
    QColor endColor = end;
    startColor.setAlpha(alpha);
    endColor.setAlpha(alpha);

    QLinearGradient gradient(0, 0,
                             direction == FillLeftToRight ? image.width() : 0,
                             direction == FillTopToBottom ? image.height() : 0);
    gradient.setColorAt(0, startColor);
    gradient.setColorAt(1, endColor);

    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(0, 0, image.width(), image.height(), gradient);

    if (drawBoundary)
    {
        QColor black(0, 0, 0, alpha);
        painter.setPen(black);
        QPen pen = painter.pen();
        pen.setWidth(1);
        painter.setPen(pen);
        painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    painter.end();
}

ZorvImage *ZorvImage::Gradient(ZorvPainter *painter, const QSize &size,
                               const QColor &begin, const QColor &end,
                               uint alpha, FillDirection direction)
{
    QImage image(size, QImage::Format_ARGB32);
    MakeGradient(image, begin, end, static_cast<int>(alpha), true, direction);

    ZorvImage *ret = painter->GetFormatImage();
    ret->Assign(image);
    ret->m_isGradient = true;
    ret->m_gradientBegin = begin;
    ret->m_gradientEnd = end;
    ret->m_gradientAlpha = static_cast<int>(alpha);
    ret->m_gradientDirection = direction;
    return ret;
}

void ZorvImage::Resize(const QSize &newSize, bool preserveAspect)
{
    if (!isNull() && size() == newSize)
        return;

    if (m_isGradient)
    {
        // Scaling would stretch the boundary line; redraw instead.
        QImage image(newSize, QImage::Format_ARGB32);
        MakeGradient(image, m_gradientBegin, m_gradientEnd, m_gradientAlpha,
                     true, m_gradientDirection);
        Assign(image);
        SetChanged(true);
        return;
    }

    const Qt::AspectRatioMode mode = preserveAspect ? Qt::KeepAspectRatio
                                                    : Qt::IgnoreAspectRatio;
    Assign(scaled(newSize, mode, Qt::SmoothTransformation));
}

void ZorvImage::Reflect(ReflectAxis axis, int shear, int scale, int length,
                        int spacing)
{
    if (m_isReflected)
        return;

    QImage mirror;
    FillDirection fadeDirection = FillTopToBottom;
    if (axis == ReflectVertical)
    {
        mirror = mirrored(false, true);
        if (length < 100)
        {
            const int height = static_cast<int>(
                static_cast<double>(this->height()) * length / 100);
            mirror = mirror.copy(0, 0, mirror.width(), height);
        }
        fadeDirection = FillTopToBottom;
    }
    else
    {
        mirror = mirrored(true, false);
        if (length < 100)
        {
            const int width = static_cast<int>(
                static_cast<double>(this->width()) * length / 100);
            mirror = mirror.copy(0, 0, width, mirror.height());
        }
        fadeDirection = FillLeftToRight;
    }

    QImage alphaChannel(mirror.size(), QImage::Format_ARGB32);
    MakeGradient(alphaChannel, QColor("#AAAAAA"), QColor("#000000"), 255,
                 false, fadeDirection);
    mirror.setAlphaChannel(alphaChannel);

    QTransform shearTransform;
    if (axis == ReflectVertical)
    {
        shearTransform.scale(1, scale / 100.0);
        shearTransform.shear(shear / 100.0, 0);
    }
    else
    {
        shearTransform.scale(scale / 100.0, 1);
        shearTransform.shear(0, shear / 100.0);
    }
    mirror = mirror.transformed(shearTransform, Qt::SmoothTransformation);

    QSize newSize;
    if (axis == ReflectVertical)
        newSize = QSize(mirror.width(), height() + spacing + mirror.height());
    else
        newSize = QSize(width() + spacing + mirror.width(), mirror.height());

    QImage temp(newSize, QImage::Format_ARGB32);
    temp.fill(0);

    QPainter newpainter(&temp);
    newpainter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (shear < 0)
    {
        if (axis == ReflectVertical)
            newpainter.drawImage(mirror.width() - width(), 0, *this);
        else
            newpainter.drawImage(0, mirror.height() - height(), *this);
    }
    else
    {
        newpainter.drawImage(0, 0, *this);
    }

    if (axis == ReflectVertical)
        newpainter.drawImage(0, height() + spacing, mirror);
    else
        newpainter.drawImage(width() + spacing, 0, mirror);
    newpainter.end();

    Assign(temp);
    m_isReflected = true;
}

namespace {

// Indexed pictures take colours through their table, not per pixel.
bool IsIndexed(const QImage &image)
{
    return image.format() == QImage::Format_Mono ||
           image.format() == QImage::Format_MonoLSB ||
           image.format() == QImage::Format_Indexed8;
}

inline QRgb PixelToYUV(QRgb p)
{
    const int r = qRed(p);
    const int g = qGreen(p);
    const int b = qBlue(p);
    const int lum = (76 * r + 150 * g + 29 * b + 128) >> 8;
    const int cb = ((127 * b - 43 * r - 84 * g + 128) >> 8) + 128;
    const int cr = ((127 * r - 107 * g - 20 * b + 128) >> 8) + 128;
    return qRgba(lum, cb, cr, qAlpha(p));
}

} // namespace

void ZorvImage::ToGreyscale(void)
{
    if (isGrayscale())
        return;
    if (IsIndexed(*this))
        QImage::operator=(convertToFormat(QImage::Format_ARGB32));

    for (int y = 0; y < height(); ++y)
    {
        for (int x = 0; x < width(); ++x)
        {
            const QRgb oldPixel = pixel(x, y);
            const int greyscale = qGray(oldPixel);
            setPixel(x, y, qRgba(greyscale, greyscale, greyscale,
                                 qAlpha(oldPixel)));
        }
    }
    SetChanged(true);
}

void ZorvImage::ConvertToYUV(void)
{
    if (m_isYUV)
        return;
    m_isYUV = true;

    if (IsIndexed(*this))
        QImage::operator=(convertToFormat(QImage::Format_ARGB32));

    const int w = width();
    const int h = height();
    if (format() == QImage::Format_ARGB32 || format() == QImage::Format_RGB32)
    {
        // The overlay's own format: straight through the scan lines.
        for (int y = 0; y < h; ++y)
        {
            auto *line = reinterpret_cast<QRgb *>(scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = PixelToYUV(line[x]);
        }
    }
    else
    {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                setPixel(x, y, PixelToYUV(pixel(x, y)));
    }
    SetChanged(true);
}

// ---------------------------------------------------------------------------
// Loading

bool ZorvImage::Load(ZorvImageReader *reader)
{
    if (!reader || !reader->canRead())
        return false;

    QImage image;
    if (!reader->read(&image))
        return false;

    Assign(image);
    return true;
}

bool ZorvImage::Load(const QString &filename, bool scale)
{
    std::unique_ptr<QImage> im;
    if (scale)
    {
        im.reset(GetZorvUI()->LoadScaleImage(filename, true));
    }
    else if (filename.startsWith("zorv://"))
    {
        im = std::make_unique<QImage>();
        RemoteFile rf(filename, false, false, 0);
        QByteArray data;
        if (rf.SaveAs(data))
            im->loadFromData(data);
    }
    else if (filename.startsWith("http://") ||
             filename.startsWith("https://") ||
             filename.startsWith("ftp://"))
    {
        im = std::make_unique<QImage>();
        QByteArray data;
        if (GetZorvDownloadManager()->download(filename, &data))
            im->loadFromData(data);
    }
    else
    {
        im = std::make_unique<QImage>(filename);
    }

    SetFileName(filename);
    if (!im)
        return false;

    // A file that could not be read leaves a null image, and is a failure.
    Assign(*im);
    return !isNull();
}
