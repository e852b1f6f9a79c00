#ifndef ZORV_TEST_GLWINDOW_H
#define ZORV_TEST_GLWINDOW_H

#include <QColor>
#include <QGLWidget>
#include <QImage>
#include <QString>

#include <cstdlib>
#include <string>

#include "zorvrender_opengl.h"

// A render adopted by a GL widget, as the main window makes it. The
// widget owns its context from then on and deletes it with itself.
class GLWindow
{
  public:
    explicit GLWindow(const char *painter, QSize size = QSize(256, 256))
        : GLWindow(ZorvRenderOpenGL::Create(painter), size) {}
    GLWindow(ZorvRenderOpenGL *render, QSize size)
        : m_render(render)
    {
        m_widget.setContext(m_render);
        m_widget.resize(size);
    }
    ZorvRenderOpenGL *Render(void) { return m_render; }
    QGLWidget *Widget(void) { return &m_widget; }
    bool IsValid(void) const { return m_widget.isValid(); }

  private:
    QGLWidget         m_widget;
    ZorvRenderOpenGL *m_render {nullptr};
};

// What a frame buffer of the render holds, top row first; 0 reads the
// window's back buffer.
inline QImage ReadBack(ZorvRenderOpenGL *render, uint fb, QSize size)
{
    QImage image(size, QImage::Format_RGBA8888);
    OpenGLLocker locker(render);
    render->BindFramebuffer(fb);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA,
                 GL_UNSIGNED_BYTE, image.bits());
    render->BindFramebuffer(0);
    return image.mirrored();
}

// Empty when the pixel is the colour within 2 on every channel, else
// what it is.
inline std::string PixelMismatch(const QImage &image, QPoint at, QColor want)
{
    QColor got = image.pixelColor(at);
    if (std::abs(got.red() - want.red()) <= 2 &&
        std::abs(got.green() - want.green()) <= 2 &&
        std::abs(got.blue() - want.blue()) <= 2 &&
        std::abs(got.alpha() - want.alpha()) <= 2)
        return std::string();
    return QString("(%1,%2) is %3 %4 %5 %6, not %7 %8 %9 %10")
        .arg(at.x()).arg(at.y())
        .arg(got.red()).arg(got.green()).arg(got.blue()).arg(got.alpha())
        .arg(want.red()).arg(want.green()).arg(want.blue()).arg(want.alpha())
        .toStdString();
}

// A texture of the render's default target filled with one colour.
inline uint SolidTexture(ZorvRenderOpenGL *render, QSize size, QColor colour)
{
    uint tex = render->CreateTexture(size, false, 0, GL_UNSIGNED_BYTE, GL_RGBA,
                                     GL_RGBA8, GL_NEAREST, GL_CLAMP_TO_EDGE);
    if (!tex)
        return 0;
    QByteArray pixels(size.width() * size.height() * 4, '\0');
    for (int i = 0; i < pixels.size(); i += 4)
    {
        pixels[i]     = static_cast<char>(colour.red());
        pixels[i + 1] = static_cast<char>(colour.green());
        pixels[i + 2] = static_cast<char>(colour.blue());
        pixels[i + 3] = static_cast<char>(colour.alpha());
    }
    render->GetTextureBuffer(tex, false);
    render->UpdateTexture(tex, pixels.data());
    return tex;
}

// A frame buffer to draw into and read back from, cleared.
inline uint DrawingTarget(ZorvRenderOpenGL *render, QSize size)
{
    uint tex = render->CreateTexture(size, false, GL_TEXTURE_2D);
    uint fb = 0;
    if (!tex || !render->CreateFrameBuffer(fb, tex))
        return 0;
    render->SetViewPort(QRect(QPoint(0, 0), size));
    render->BindFramebuffer(fb);
    render->SetBackground(0, 0, 0, 0);
    render->ClearFramebuffer();
    return fb;
}

#endif // ZORV_TEST_GLWINDOW_H
