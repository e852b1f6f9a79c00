#ifndef ZORVPAINTER_QT_H
#define ZORVPAINTER_QT_H

#include <QList>
#include <QMutex>

#include "zorvimage.h"
#include "zorvpainter.h"
#include "zorvuiexp.h"

class QPainter;
class QPixmap;

// An image of the Qt painter: its pixels with a pixmap copy that the
// painter rebuilds, on the UI thread, when the pixels have changed.
class ZUI_PUBLIC ZorvQtImage : public ZorvImage
{
  public:
    explicit ZorvQtImage(ZorvPainter *parent);

    void SetChanged(bool change = true) override;

    bool PixmapIsStale(void) const { return m_pixmapStale; }
    void RebuildPixmap(void);
    QPixmap *CurrentPixmap(void) const { return m_pixmap; }
    void SetCurrentPixmap(QPixmap *pixmap) { m_pixmap = pixmap; }

  protected:
    // Hands the pixmap to the painter while this object is still whole.
    ~ZorvQtImage() override;

  private:
    QPixmap *m_pixmap {nullptr};
    bool     m_pixmapStale {false};
};

// Draws with Qt's raster painter on a plain widget. Pixmaps are made,
// used and deleted on the UI thread only: an image released last on
// another thread leaves its pixmap in a queue that the next frame empties.
class ZUI_PUBLIC ZorvQtPainter : public ZorvPainter
{
  public:
    ZorvQtPainter() = default;
    ~ZorvQtPainter() override;

    QString GetName(void) override { return "Qt"; }
    bool SupportsAnimation(void) override { return false; }
    bool SupportsAlpha(void) override { return true; }
    bool SupportsClipping(void) override { return true; }

    void Begin(QPaintDevice *parent) override;
    void End(void) override;
    void SetClipRect(const QRect &clipRect) override;

    using ZorvPainter::DrawImage;
    void DrawImage(const QRect &dest, ZorvImage *im, const QRect &src,
                   int alpha) override;

  protected:
    ZorvImage *GetFormatImagePriv(void) override;
    void DeleteFormatImagePriv(ZorvImage *im) override;

    void FlushPixmapDeletions(void);

    QPainter        *m_qpainter {nullptr};
    QList<QPixmap *> m_pixmapDeleteList;
    QMutex           m_pixmapDeleteLock;
};

#endif // ZORVPAINTER_QT_H
