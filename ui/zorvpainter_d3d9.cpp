#include "zorvpainter_d3d9.h"

#include <QBrush>
#include <QMutexLocker>
#include <QPen>
#include <QWidget>

#include "d3d9image.h"
#include "logging/zorvlogging.h"
#include "zorvimage.h"
#include "zorvrender_d3d9.h"

#define LOC QString("D3D9 Painter: ")

ZorvD3D9Painter::ZorvD3D9Painter(ZorvRenderD3D9 *render)
    : m_render(render)
{
    if (m_render)
        m_render->IncrRef();
}

ZorvD3D9Painter::~ZorvD3D9Painter()
{
    ZorvD3D9Painter::Teardown();
}

void ZorvD3D9Painter::FreeResources(void)
{
    ClearCache();
    DeleteBitmaps();
}

bool ZorvD3D9Painter::InitD3D9(QPaintDevice *parent)
{
    if (m_render)
        return true;

    auto *widget = dynamic_cast<QWidget *>(parent);
    if (!widget)
        return false;

    // The creator's reference becomes the painter's.
    m_render = new ZorvRenderD3D9();
    if (!m_render->Create(widget->size(), static_cast<d3d9::HWND>(widget->winId())))
    {
        Teardown();
        return false;
    }
    return true;
}

void ZorvD3D9Painter::Begin(QPaintDevice *parent)
{
    if (!m_render && !InitD3D9(parent))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create D3D9 render.");
        return;
    }

    DeleteBitmaps();

    if (!m_target)
    {
        // Device loss is the video renderer's to act on; the painter just
        // draws what it can.
        bool dummy = false;
        m_render->Test(dummy);
    }
    else if (!m_target->SetAsRenderTarget())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to enable offscreen buffer.");
        return;
    }

    if (m_target)
        m_render->ClearBuffer();
    if (m_swapControl)
        m_render->Begin();
    ZorvPainter::Begin(parent);
}

void ZorvD3D9Painter::End(void)
{
    if (m_render)
    {
        if (m_swapControl)
        {
            m_render->End();
            m_render->Present(0);
        }
        if (m_target)
            m_render->SetRenderTarget(nullptr);
    }
    ZorvPainter::End();
}

void ZorvD3D9Painter::ClearCache(void)
{
    LOG(VB_GENERAL, LOG_INFO, LOC + "Clearing D3D9 painter cache.");

    QMutexLocker locker(&m_textureDeleteLock);
    for (auto it = m_imageToTextureMap.cbegin();
         it != m_imageToTextureMap.cend(); ++it)
    {
        m_textureDeleteList.push_back(it.value());
        m_imageExpireList.removeAll(it.key());
    }
    m_imageToTextureMap.clear();
}

void ZorvD3D9Painter::DeleteBitmaps(void)
{
    QMutexLocker locker(&m_textureDeleteLock);
    while (!m_textureDeleteList.empty())
    {
        D3D9Image *img = m_textureDeleteList.takeFirst();
        m_hardwareCacheBytes -= img->GetDataSize();
        delete img;
    }
}

void ZorvD3D9Painter::Teardown(void)
{
    ZorvPainter::Teardown();
    ClearCache();
    DeleteBitmaps();

    {
        QMutexLocker locker(&m_textureDeleteLock);
        m_imageToTextureMap.clear();
        m_imageExpireList.clear();
        m_textureDeleteList.clear();
    }

    if (m_render)
    {
        m_render->DecrRef();
        m_render = nullptr;
    }
}

void ZorvD3D9Painter::DrawImage(const QRect &dest, ZorvImage *im,
                                const QRect &src, int alpha)
{
    D3D9Image *image = GetImageFromCache(im);
    if (image)
    {
        image->UpdateVertices(dest, src, alpha);
        image->Draw();
    }
}

void ZorvD3D9Painter::DrawRect(const QRect &area, const QBrush &fillBrush,
                               const QPen &linePen, int alpha)
{
    // Gradients and patterns are rendered into an image by the base.
    if (fillBrush.style() != Qt::SolidPattern &&
        fillBrush.style() != Qt::NoBrush)
    {
        ZorvPainter::DrawRect(area, fillBrush, linePen, alpha);
        return;
    }

    if (!m_render)
        return;

    if (fillBrush.style() == Qt::SolidPattern)
        m_render->DrawRect(area, fillBrush.color(), alpha);

    if (linePen.style() != Qt::NoPen)
    {
        int lineWidth = linePen.width();
        QRect top(QPoint(area.left(), area.top()),
                  QSize(area.width(), lineWidth));
        QRect bot(QPoint(area.left(), area.top() + area.height() - lineWidth),
                  QSize(area.width(), lineWidth));
        QRect left(QPoint(area.left(), area.top()),
                   QSize(lineWidth, area.height()));
        QRect right(QPoint(area.left() + area.width() - lineWidth, area.top()),
                    QSize(lineWidth, area.height()));
        m_render->DrawRect(top, linePen.color(), alpha);
        m_render->DrawRect(bot, linePen.color(), alpha);
        m_render->DrawRect(left, linePen.color(), alpha);
        m_render->DrawRect(right, linePen.color(), alpha);
    }
}

D3D9Image *ZorvD3D9Painter::GetImageFromCache(ZorvImage *im)
{
    if (!im)
        return nullptr;

    bool cached = false;
    {
        QMutexLocker locker(&m_textureDeleteLock);
        auto it = m_imageToTextureMap.constFind(im);
        if (it != m_imageToTextureMap.constEnd())
        {
            if (!im->IsChanged())
            {
                m_imageExpireList.removeOne(im);
                m_imageExpireList.push_back(im);
                return it.value();
            }
            cached = true;
        }
    }
    if (cached)
        DeleteFormatImagePriv(im);

    im->SetChanged(false);
    D3D9Image *newimage = nullptr;
    if (m_render)
        newimage = new D3D9Image(m_render, im->size());

    if (newimage && newimage->IsValid())
    {
        CheckFormatImage(im);
        m_hardwareCacheBytes += newimage->GetDataSize();
        newimage->UpdateImage(im);
        {
            QMutexLocker locker(&m_textureDeleteLock);
            m_imageToTextureMap[im] = newimage;
            m_imageExpireList.push_back(im);
        }

        while (m_hardwareCacheBytes > m_hardwareCacheLimit)
        {
            ZorvImage *expired = nullptr;
            {
                QMutexLocker locker(&m_textureDeleteLock);
                if (m_imageExpireList.isEmpty())
                    break;
                expired = m_imageExpireList.takeFirst();
            }
            DeleteFormatImagePriv(expired);
            DeleteBitmaps();
        }

        // An image larger than the whole cache expires itself: its texture
        // image is gone and must not be drawn.
        QMutexLocker locker(&m_textureDeleteLock);
        if (m_imageToTextureMap.value(im) != newimage)
            return nullptr;
        return newimage;
    }

    LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create D3D9 UI bitmap.");
    delete newimage;
    return nullptr;
}

ZorvImage *ZorvD3D9Painter::GetFormatImagePriv(void)
{
    return new ZorvImage(this, "ZorvImage");
}

void ZorvD3D9Painter::DeleteFormatImagePriv(ZorvImage *im)
{
    QMutexLocker locker(&m_textureDeleteLock);
    auto it = m_imageToTextureMap.find(im);
    if (it == m_imageToTextureMap.end())
        return;

    m_textureDeleteList.push_back(it.value());
    m_imageToTextureMap.erase(it);
    m_imageExpireList.removeAll(im);
}
