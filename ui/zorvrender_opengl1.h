#ifndef ZORVRENDER_OPENGL1_H
#define ZORVRENDER_OPENGL1_H

#include <cstdint>

#include <QVector>

#include "zorvrender_opengl.h"
#include "zorvuiexp.h"

// The fixed-function render: ARB fragment programs with program-local
// parameters, client-side vertex arrays, the current colour and the GL
// matrix stacks. Rounded rectangles are left to the painter.
class ZUI_PUBLIC ZorvRenderOpenGL1 : public ZorvRenderOpenGL
{
  public:
    ZorvRenderOpenGL1(const QGLFormat &format, QPaintDevice *device,
                      const ZorvGLFunctions *functions = nullptr);
    explicit ZorvRenderOpenGL1(const QGLFormat &format,
                               const ZorvGLFunctions *functions = nullptr);

    void PushTransformation(const UIEffects &fx, QPointF &center) override;
    void PopTransformation(void) override;
    void SetColor(int r, int g, int b, int a) override;
    // A one-row texture of bicubic weights, as wide as textures may be;
    // the caller deletes it through the render.
    uint CreateHelperTexture(void) override;
    uint CreateShaderObject(const QString &vert, const QString &frag) override;
    void DeleteShaderObject(uint obj) override;
    void EnableShaderObject(uint obj) override;
    // Fills program.local[0] to [2] from 12 floats.
    void SetShaderParams(uint obj, const float *values,
                         const char *uniform) override;

  protected:
    ~ZorvRenderOpenGL1() override;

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
    void Init2DState(void) override;
    void InitProcs(void) override;
    bool InitFeatures(void) override;
    void ResetVars(void) override;
    void ResetProcs(void) override;
    void SetMatrixView(void) override;
    void DeleteOpenGLResources(void) override;
    void DeleteShaders(void) override;

    QVector<uint> m_fragmentPrograms;
    uint          m_activeFragmentProgram {0};
    uint32_t      m_currentColour {0};

  private:
    // The texture's vertex data, after UpdateTextureVertices, as a strip
    // from the client arrays.
    void DrawTextureQuad(GLTextureEntry *entry);
};

#endif // ZORVRENDER_OPENGL1_H
