#include "zorvpainter_opengl.h"

#include <QBrush>
#include <QGLWidget>

#include "logging/zorvlogging.h"
#include "zorvimage.h"
#include "zorvrender_opengl.h"

ZorvOpenGLPainter::ZorvOpenGLPainter(ZorvRenderOpenGL *render,
                                     QGLWidget *parent)
    : m_widget(parent), m_render(render)
{
    if (m_render)
        LOG(VB_GENERAL, LOG_INFO, "OpenGL painter using existing OpenGL context.");
    if (m_widget)
        LOG(VB_GENERAL, LOG_INFO, "OpenGL painter using existing QGLWidget.");
}

ZorvOpenGLPainter::~ZorvOpenGLPainter()
{
    Teardown();
    FreeResources();
}

void ZorvOpenGLPainter::FreeResources(void)
{
    ClearCache();
    DeleteTextures();
}

void ZorvOpenGLPainter::Begin(QPaintDevice *parent)
{
    ZorvPainter::Begin(parent);
    m_renderLocked = false;

    if (!m_widget && parent)
        m_widget = dynamic_cast<QGLWidget *>(parent);
    if (!m_widget)
    {
        LOG(VB_GENERAL, LOG_ERR, "FATAL ERROR: Failed to cast parent to QGLWidget");
        return;
    }

    if (!m_render)
    {
        m_render = dynamic_cast<ZorvRenderOpenGL *>(
            const_cast<QGLContext *>(m_widget->context()));
        if (!m_render)
        {
            LOG(VB_GENERAL, LOG_ERR, "FATAL ERROR: Failed to get ZorvRenderOpenGL");
            return;
        }
    }

    DeleteTextures();
    // Held for the whole frame: the video path waits until End.
    m_render->makeCurrent();
    m_renderLocked = true;

    if (!m_target && !m_swapControl)
        return;

    m_render->BindFramebuffer(m_target);
    m_render->SetViewPort(QRect(0, 0, m_widget->width(), m_widget->height()));
    m_render->SetColor(255, 255, 255, 255);
    m_render->SetBackground(0, 0, 0, 0);
    m_render->ClearFramebuffer();
}

void ZorvOpenGLPainter::End(void)
{
    if (!m_render)
    {
        LOG(VB_GENERAL, LOG_ERR, "FATAL ERROR: No render device in 'End'");
        return;
    }

    m_render->Flush(false);
    if (!m_target && m_swapControl)
        m_render->swapBuffers();
    if (m_renderLocked)
    {
        m_renderLocked = false;
        m_render->doneCurrent();
    }
    ZorvPainter::End();
}

uint ZorvOpenGLPainter::GetTextureFromCache(ZorvImage *im)
{
    if (!m_render)
        return 0;

    bool changed = false;
    {
        QMutexLocker locker(&m_textureDeleteLock);
        auto it = m_imageToTextureMap.constFind(im);
        if (it != m_imageToTextureMap.constEnd())
        {
            if (!im->IsChanged())
            {
                m_imageExpireList.removeOne(im);
                m_imageExpireList.append(im);
                return *it;
            }
            changed = true;
        }
    }
    if (changed)
        DeleteFormatImagePriv(im);

    im->SetChanged(false);
    QImage tx = QGLWidget::convertToGLFormat(*im);
    uint texture = m_render->CreateTexture(tx.size(), false, 0,
                                           GL_UNSIGNED_BYTE, GL_RGBA,
                                           GL_RGBA8, GL_LINEAR_MIPMAP_LINEAR,
                                           GL_CLAMP_TO_EDGE);
    if (!texture)
    {
        LOG(VB_GENERAL, LOG_ERR, "Failed to create OpenGL texture.");
        return 0;
    }

    CheckFormatImage(im);
    m_hardwareCacheBytes += m_render->GetTextureDataSize(texture);
    m_render->GetTextureBuffer(texture, false);
    m_render->UpdateTexture(texture, tx.bits());

    {
        QMutexLocker locker(&m_textureDeleteLock);
        m_imageToTextureMap[im] = texture;
        m_imageExpireList.append(im);
    }

    while (m_hardwareCacheBytes > m_hardwareCacheLimit)
    {
        ZorvImage *expired = nullptr;
        {
            QMutexLocker locker(&m_textureDeleteLock);
            if (m_imageExpireList.isEmpty())
                break;
            expired = m_imageExpireList.first();
        }
        DeleteFormatImagePriv(expired);
        DeleteTextures();
    }

    // An image too large for the cache on its own went at once; the name
    // it had is gone and may already belong to another texture.
    QMutexLocker locker(&m_textureDeleteLock);
    return m_imageToTextureMap.contains(im) ? texture : 0;
}

void ZorvOpenGLPainter::DrawImage(const QRect &dest, ZorvImage *im,
                                  const QRect &src, int alpha)
{
    if (!m_render)
        return;
    uint texture = GetTextureFromCache(im);
    m_render->DrawBitmap(texture, m_target, src, dest, 0, alpha);
}

static bool PlainBrush(const QBrush &brush)
{
    return brush.style() == Qt::SolidPattern || brush.style() == Qt::NoBrush;
}

void ZorvOpenGLPainter::DrawRect(const QRect &area, const QBrush &fillBrush,
                                 const QPen &linePen, int alpha)
{
    if (m_render && PlainBrush(fillBrush))
        m_render->DrawRect(area, fillBrush, linePen, alpha);
    else
        ZorvPainter::DrawRect(area, fillBrush, linePen, alpha);
}

void ZorvOpenGLPainter::DrawRoundRect(const QRect &area, int cornerRadius,
                                      const QBrush &fillBrush,
                                      const QPen &linePen, int alpha)
{
    if (m_render && m_render->RectanglesAreAccelerated() &&
        PlainBrush(fillBrush))
        m_render->DrawRoundRect(area, cornerRadius, fillBrush, linePen, alpha);
    else
        ZorvPainter::DrawRoundRect(area, cornerRadius, fillBrush, linePen, alpha);
}

void ZorvOpenGLPainter::PushTransformation(const UIEffects &fx, QPointF center)
{
    if (m_render)
        m_render->PushTransformation(fx, center);
}

void ZorvOpenGLPainter::PopTransformation(void)
{
    if (m_render)
        m_render->PopTransformation();
}

ZorvImage *ZorvOpenGLPainter::GetFormatImagePriv(void)
{
    return new ZorvImage(this, "ZorvImage");
}

void ZorvOpenGLPainter::DeleteFormatImagePriv(ZorvImage *im)
{
    QMutexLocker locker(&m_textureDeleteLock);
    auto it = m_imageToTextureMap.find(im);
    if (it == m_imageToTextureMap.end())
        return;
    m_textureDeleteList.append(*it);
    m_imageToTextureMap.erase(it);
    m_imageExpireList.removeAll(im);
}

void ZorvOpenGLPainter::ClearCache(void)
{
    LOG(VB_GENERAL, LOG_INFO, "Clearing OpenGL painter cache.");
    QMutexLocker locker(&m_textureDeleteLock);
    for (auto it = m_imageToTextureMap.cbegin();
         it != m_imageToTextureMap.cend(); ++it)
    {
        m_textureDeleteList.append(it.value());
        m_imageExpireList.removeAll(it.key());
    }
    m_imageToTextureMap.clear();
}

void ZorvOpenGLPainter::DeleteTextures(void)
{
    if (!m_render)
        return;
    QMutexLocker locker(&m_textureDeleteLock);
    if (m_textureDeleteList.isEmpty())
        return;
    while (!m_textureDeleteList.isEmpty())
    {
        uint texture = m_textureDeleteList.takeFirst();
        m_hardwareCacheBytes -= m_render->GetTextureDataSize(texture);
        m_render->DeleteTexture(texture);
    }
    m_render->Flush(true);
}
