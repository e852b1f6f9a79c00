#ifndef ZORVRENDER_OPENGL2_H
#define ZORVRENDER_OPENGL2_H

#include "zorvrender_opengl.h"
#include "zorvuiexp.h"

// The shader render: GLSL programs and vertex buffers.
// Its programs and drawing are still to come: for now it sets up the
// context through the base and draws nothing.
class ZUI_PUBLIC ZorvRenderOpenGL2 : public ZorvRenderOpenGL
{
  public:
    ZorvRenderOpenGL2(const QGLFormat &format, QPaintDevice *device,
                      const ZorvGLFunctions *functions = nullptr);
    explicit ZorvRenderOpenGL2(const QGLFormat &format,
                               const ZorvGLFunctions *functions = nullptr);

    void PushTransformation(const UIEffects &fx, QPointF &center) override;
    void PopTransformation(void) override;
    uint CreateShaderObject(const QString &vert, const QString &frag) override;
    void DeleteShaderObject(uint obj) override;
    void EnableShaderObject(uint obj) override;
    void SetShaderParams(uint obj, const float *values,
                         const char *uniform) override;

  protected:
    ~ZorvRenderOpenGL2() override;

    void DrawBitmapPriv(uint tex, const QRect &src, const QRect &dst,
                        uint prog, int alpha, int red, int green,
                        int blue) override;
    void DrawBitmapPriv(uint *textures, uint textureCount, const QRectF &src,
                        const QRectF &dst, uint prog) override;
    void DrawRectPriv(const QRect &area, const QBrush &fillBrush,
                      const QPen &linePen, int alpha) override;
    void DrawRoundRectPriv(const QRect &area, int cornerRadius,
                           const QBrush &fillBrush, const QPen &linePen,
                           int alpha) override;
    bool InitFeatures(void) override;
    void SetMatrixView(void) override;
    void DeleteShaders(void) override;
};

#endif // ZORVRENDER_OPENGL2_H
