#ifndef ZORVPAINTER_H
#define ZORVPAINTER_H

#include <QList>
#include <QMap>
#include <QMutex>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSet>
#include <QString>
#include <QTextLayout>
#include <QVector>
#include <cstdint>

#include "zorvuiexp.h"

class QBrush;
class QPaintDevice;
class QPen;
class QRegion;
class UIEffects;
class ZorvFontProperties;
class ZorvImage;

// What every screen draws through. A concrete painter puts images on its
// device and makes its own kind of image; everything else (text, text
// layouts, rectangles, rounded rectangles, ellipses) is rendered here once
// into an image and kept in a byte-bounded, least-recently-used cache, so
// that a painter whose primitive is a textured quad never rasterises text
// per frame.
//
// Drawing and the string cache belong to the UI thread. Images are also
// made on the image-loading threads and may be released last on any
// thread, so the set of images this painter made has a lock of its own.
class ZUI_PUBLIC ZorvPainter
{
  public:
    ZorvPainter();
    // Frees only the painter's own containers: every concrete painter
    // calls Teardown from its destructor first.
    virtual ~ZorvPainter();
    ZorvPainter(const ZorvPainter &) = delete;
    ZorvPainter &operator=(const ZorvPainter &) = delete;

    virtual QString GetName(void) = 0;
    virtual bool SupportsAnimation(void) = 0;
    virtual bool SupportsAlpha(void) = 0;
    virtual bool SupportsClipping(void) = 0;
    virtual void FreeResources(void) {}

    virtual void Begin(QPaintDevice *parent) { m_parent = parent; }
    virtual void End(void) { m_parent = nullptr; }

    virtual void SetClipRect(const QRect &clipRect);
    virtual void SetClipRegion(const QRegion &region);
    virtual void Clear(QPaintDevice *device, const QRegion &region);

    // Draws the source part of the image with its top-left corner at the
    // destination's top-left, with alpha 0 to 255. Painters that override
    // it bring the point forms below back with "using ZorvPainter::DrawImage".
    virtual void DrawImage(const QRect &dest, ZorvImage *im, const QRect &src,
                           int alpha) = 0;
    // The whole image at a point.
    void DrawImage(int x, int y, ZorvImage *im, int alpha);
    void DrawImage(const QPoint &topLeft, ZorvImage *im, int alpha);

    virtual void DrawText(const QRect &area, const QString &msg, int flags,
                          const ZorvFontProperties &font, int alpha,
                          const QRect &boundRect);
    virtual void DrawTextLayout(const QRect &canvasRect,
                                const QVector<QTextLayout *> &layouts,
                                const QVector<QTextLayout::FormatRange> &formats,
                                const ZorvFontProperties &font, int alpha,
                                const QRect &destRect);
    virtual void DrawRect(const QRect &area, const QBrush &fillBrush,
                          const QPen &linePen, int alpha);
    virtual void DrawRoundRect(const QRect &area, int cornerRadius,
                               const QBrush &fillBrush, const QPen &linePen,
                               int alpha);
    virtual void DrawEllipse(const QRect &area, const QBrush &fillBrush,
                             const QPen &linePen, int alpha);

    virtual void PushTransformation(const UIEffects &effects, QPointF centre);
    virtual void PopTransformation(void);

    // A new image of this painter's kind, tracked by the painter; the
    // caller holds its one reference. Safe from any thread.
    ZorvImage *GetFormatImage(void);
    // Called by a dying image: frees what the painter kept for it.
    void DeleteFormatImage(ZorvImage *im);
    // Adopts an image that has no painter yet.
    void CheckFormatImage(ZorvImage *im);

    // Both limits in megabytes; values that do not fit fall back to
    // defaults (no hardware cache, 48 MB of rendered images).
    void SetMaximumCacheSizes(int hardware = 96, int software = 96);

    QPaintDevice *GetParent(void) const { return m_parent; }

    // Debugging aids: outline every widget, and name it too.
    bool ShowBorders(void) const { return m_showBorders; }
    bool ShowTypeNames(void) const { return m_showTypeNames; }
    void SetDebugMode(bool showBorders, bool showTypeNames);

    // Empties the string cache and cuts the images still alive loose from
    // this painter, so that their last release calls into nothing that
    // is gone.
    virtual void Teardown(void);

  protected:
    // Each returns an image with one reference for the caller, or null.
    ZorvImage *GetImageFromString(const QString &msg, int flags,
                                  const QRect &rect,
                                  const ZorvFontProperties &font);
    ZorvImage *GetImageFromTextLayout(const QVector<QTextLayout *> &layouts,
                                      const QVector<QTextLayout::FormatRange> &formats,
                                      const ZorvFontProperties &font,
                                      QRect &canvas, QRect &dest);
    ZorvImage *GetImageFromRect(const QRect &area, int radius, int ellipse,
                                const QBrush &fillBrush, const QPen &linePen);

    void DrawTextPriv(ZorvImage *im, const QString &msg, int flags,
                      const QRect &rect, const ZorvFontProperties &font);
    void DrawRectPriv(ZorvImage *im, const QRect &area, int radius,
                      int ellipse, const QBrush &fillBrush,
                      const QPen &linePen);

    // Evicts from the least recently used end until the cache holds less
    // than max bytes; 0 empties it.
    void ExpireImages(int64_t max = 0);

    // A new image of the painter's own kind, this painter its parent, one
    // reference for the caller. Runs under m_formatImageLock.
    virtual ZorvImage *GetFormatImagePriv(void) = 0;
    // Frees the painter's own data of a dying image. Runs under
    // m_formatImageLock, on whatever thread released the image: it must
    // not take that lock again.
    virtual void DeleteFormatImagePriv(ZorvImage *im) = 0;

    QPaintDevice *m_parent {nullptr};
    // The painter-specific texture cache of the accelerated painters.
    int           m_hardwareCacheBytes {0};
    int           m_hardwareCacheLimit {0};
    // Rendered text and shape images in m_stringImageCache.
    int64_t       m_softwareCacheBytes {0};
    int64_t       m_softwareCacheLimit {0};

    QMutex                     m_formatImageLock;
    QSet<ZorvImage *>          m_formatImages;     // no references held
    QMap<QString, ZorvImage *> m_stringImageCache; // one reference each
    QList<QString>             m_cacheExpiry;      // least recent first

    bool m_showBorders {false};
    bool m_showTypeNames {false};

  private:
    void DrawShape(const QRect &area, int radius, int ellipse,
                   const QBrush &fillBrush, const QPen &linePen, int alpha);
    ZorvImage *CachedImage(const QString &key);
    void CacheImage(const QString &key, ZorvImage *im);
};

#endif // ZORVPAINTER_H
