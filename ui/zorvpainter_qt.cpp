#include "zorvpainter_qt.h"

#include <QPainter>
#include <QPixmap>

#include "logging/zorvlogging.h"

// ---------------------------------------------------------------------------
// ZorvQtImage

ZorvQtImage::ZorvQtImage(ZorvPainter *parent)
    : ZorvImage(parent, "ZorvQtImage")
{
}

ZorvQtImage::~ZorvQtImage()
{
    // The painter takes the pixmap from the whole object; by the time the
    // base destructor runs this part is gone.
    ZorvPainter *parent = GetParent();
    if (parent)
    {
        parent->DeleteFormatImage(this);
        SetParent(nullptr);
    }
}

void ZorvQtImage::SetChanged(bool change)
{
    if (change)
        m_pixmapStale = true;
    ZorvImage::SetChanged(change);
}

void ZorvQtImage::RebuildPixmap(void)
{
    if (!m_pixmap)
        m_pixmap = new QPixmap();
    *m_pixmap = QPixmap::fromImage(*this, Qt::AutoColor);
    m_pixmapStale = false;
}

// ---------------------------------------------------------------------------
// ZorvQtPainter

ZorvQtPainter::~ZorvQtPainter()
{
    Teardown();
    FlushPixmapDeletions();
    delete m_qpainter;
}

void ZorvQtPainter::Begin(QPaintDevice *parent)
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
    FlushPixmapDeletions();
}

void ZorvQtPainter::End(void)
{
    if (m_qpainter)
    {
        m_qpainter->end();
        delete m_qpainter;
        m_qpainter = nullptr;
    }
    ZorvPainter::End();
}

void ZorvQtPainter::SetClipRect(const QRect &clipRect)
{
    if (!m_qpainter)
        return;
    m_qpainter->setClipRect(clipRect);
    m_qpainter->setClipping(!clipRect.isEmpty());
}

void ZorvQtPainter::DrawImage(const QRect &dest, ZorvImage *im,
                              const QRect &src, int alpha)
{
    if (!m_qpainter)
    {
        LOG(VB_GENERAL, LOG_ERR, "FATAL ERROR: DrawImage called with no painter");
        return;
    }
    if (!im)
        return;

    auto *qtimage = static_cast<ZorvQtImage *>(im);
    if (qtimage->PixmapIsStale())
        qtimage->RebuildPixmap();
    QPixmap *pixmap = qtimage->CurrentPixmap();
    if (!pixmap)
        return;

    m_qpainter->setOpacity(static_cast<qreal>(alpha) / 255.0);
    m_qpainter->drawPixmap(dest.topLeft(), *pixmap, src);
    m_qpainter->setOpacity(1.0);
}

ZorvImage *ZorvQtPainter::GetFormatImagePriv(void)
{
    return new ZorvQtImage(this);
}

void ZorvQtPainter::DeleteFormatImagePriv(ZorvImage *im)
{
    auto *qtimage = static_cast<ZorvQtImage *>(im);
    QMutexLocker locker(&m_pixmapDeleteLock);
    if (qtimage->CurrentPixmap())
    {
        m_pixmapDeleteList.append(qtimage->CurrentPixmap());
        qtimage->SetCurrentPixmap(nullptr);
    }
}

void ZorvQtPainter::FlushPixmapDeletions(void)
{
    QMutexLocker locker(&m_pixmapDeleteLock);
    for (QPixmap *pixmap : qAsConst(m_pixmapDeleteList))
        delete pixmap;
    m_pixmapDeleteList.clear();
}
