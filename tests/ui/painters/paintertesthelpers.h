#ifndef ZORV_TEST_PAINTERTESTHELPERS_H
#define ZORV_TEST_PAINTERTESTHELPERS_H

#include <QFont>
#include <QImage>
#include <QList>
#include <QMutexLocker>
#include <QRect>

#include "zorvfontproperties.h"
#include "zorvimage.h"
#include "zorvpainter.h"

// One call of the image primitive.
struct DrawCall
{
    QRect      dest;
    ZorvImage *image {nullptr};
    QRect      src;
    int        alpha {0};
};

// A painter whose primitive only writes down what it was asked to draw,
// and that counts the images it makes: every image of the string cache is
// made here once, so the count is the number of renders.
class ProbePainter : public ZorvPainter
{
  public:
    ~ProbePainter() override { Teardown(); }

    QString GetName(void) override { return "Probe"; }
    bool SupportsAnimation(void) override { return false; }
    bool SupportsAlpha(void) override { return true; }
    bool SupportsClipping(void) override { return false; }

    using ZorvPainter::DrawImage;
    void DrawImage(const QRect &dest, ZorvImage *im, const QRect &src,
                   int alpha) override
    {
        m_draws.append({dest, im, src, alpha});
    }

    using ZorvPainter::ExpireImages;
    using ZorvPainter::GetImageFromRect;
    using ZorvPainter::GetImageFromString;

    const QList<QString> &Expiry(void) const { return m_cacheExpiry; }
    int CacheEntries(void) const { return m_stringImageCache.size(); }
    int64_t CacheBytes(void) const { return m_softwareCacheBytes; }
    void SetCacheBytes(int64_t bytes) { m_softwareCacheBytes = bytes; }
    void AddExpiryKey(const QString &key) { m_cacheExpiry.prepend(key); }
    int64_t SoftwareLimit(void) const { return m_softwareCacheLimit; }
    int HardwareLimit(void) const { return m_hardwareCacheLimit; }
    int FormatImages(void)
    {
        QMutexLocker locker(&m_formatImageLock);
        return m_formatImages.size();
    }
    int64_t TrueCacheBytes(void) const
    {
        int64_t bytes = 0;
        for (const ZorvImage *im : m_stringImageCache)
            bytes += static_cast<int64_t>(im->bytesPerLine()) * im->height();
        return bytes;
    }

    QList<DrawCall> m_draws;
    int m_made {0};
    int m_deleted {0};

  protected:
    ZorvImage *GetFormatImagePriv(void) override
    {
        ++m_made;
        return new ZorvImage(this, "ZorvImage");
    }
    void DeleteFormatImagePriv(ZorvImage * /*im*/) override { ++m_deleted; }
};

// References held on the image besides the caller's probe.
inline int Refs(ZorvImage *im)
{
    const int count = im->IncrRef();
    im->DecrRef();
    return count - 1;
}

inline ZorvFontProperties TestFont(QColor colour = Qt::white, int pixels = 20)
{
    ZorvFontProperties font;
    QFont face("DejaVu Sans");
    face.setPixelSize(pixels);
    font.SetFace(face);
    font.SetColor(colour);
    return font;
}

// Pixels whose alpha is not zero.
inline int Coverage(const QImage &image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int covered = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            covered += qAlpha(argb.pixel(x, y)) != 0 ? 1 : 0;
    return covered;
}

#endif // ZORV_TEST_PAINTERTESTHELPERS_H
