#ifndef ZORVPAINTER_OPENGL_H
#define ZORVPAINTER_OPENGL_H

#include <QList>
#include <QMap>
#include <QMutex>

#include "zorvpainter.h"
#include "zorvuiexp.h"

class QGLWidget;
class ZorvRenderOpenGL;

// Draws the UI, or a video renderer's OSD, through an OpenGL render.
// Every image becomes a texture, cached per image and expired, least
// recently drawn first, against the hardware cache limit. Images may be
// released on any thread, so their textures are only queued there and
// deleted on the drawing thread.
class ZUI_PUBLIC ZorvOpenGLPainter : public ZorvPainter
{
  public:
    // Without a render or widget, Begin takes them from the paint device.
    // The render is never released by the painter.
    explicit ZorvOpenGLPainter(ZorvRenderOpenGL *render = nullptr,
                               QGLWidget *parent = nullptr);
    ~ZorvOpenGLPainter() override;

    // A frame buffer of the render to draw into, 0 for the window.
    void SetTarget(uint target) { m_target = target; }
    // Whether End swaps the window's buffers.
    void SetSwapControl(bool swap) { m_swapControl = swap; }

    QString GetName(void) override { return "OpenGL"; }
    bool SupportsAnimation(void) override { return true; }
    bool SupportsAlpha(void) override { return true; }
    bool SupportsClipping(void) override { return false; }
    void FreeResources(void) override;
    void Begin(QPaintDevice *parent) override;
    void End(void) override;

    using ZorvPainter::DrawImage;
    void DrawImage(const QRect &dest, ZorvImage *im, const QRect &src,
                   int alpha) override;
    void DrawRect(const QRect &area, const QBrush &fillBrush,
                  const QPen &linePen, int alpha) override;
    void DrawRoundRect(const QRect &area, int cornerRadius,
                       const QBrush &fillBrush, const QPen &linePen,
                       int alpha) override;
    void PushTransformation(const UIEffects &fx, QPointF center) override;
    void PopTransformation(void) override;

  protected:
    ZorvImage *GetFormatImagePriv(void) override;
    void DeleteFormatImagePriv(ZorvImage *im) override;

    void ClearCache(void);
    void DeleteTextures(void);
    // The image's texture, made or remade when needed; 0 draws nothing.
    uint GetTextureFromCache(ZorvImage *im);

    QGLWidget                *m_widget {nullptr};
    ZorvRenderOpenGL         *m_render {nullptr};
    uint                      m_target {0};
    bool                      m_swapControl {true};
    // Whether the frame's Begin took the render's lock, so that End
    // gives back only what it holds.
    bool                      m_renderLocked {false};

    // Guarded by m_textureDeleteLock: images go away on any thread.
    QMap<ZorvImage *, uint>   m_imageToTextureMap;
    QList<ZorvImage *>        m_imageExpireList;   // least recent first
    QList<uint>               m_textureDeleteList;
    QMutex                    m_textureDeleteLock;
};

#endif // ZORVPAINTER_OPENGL_H
