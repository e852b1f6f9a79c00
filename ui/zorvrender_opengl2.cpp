#include "zorvrender_opengl2.h"

ZorvRenderOpenGL2::ZorvRenderOpenGL2(const QGLFormat &format,
                                     QPaintDevice *device,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, device, kRenderTypeOpenGL2, functions)
{
}

ZorvRenderOpenGL2::ZorvRenderOpenGL2(const QGLFormat &format,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, kRenderTypeOpenGL2, functions)
{
}

ZorvRenderOpenGL2::~ZorvRenderOpenGL2()
{
    makeCurrent();
    DeleteOpenGLResources();
    doneCurrent();
}

void ZorvRenderOpenGL2::PushTransformation(const UIEffects &/*fx*/,
                                           QPointF &/*center*/)
{
}

void ZorvRenderOpenGL2::PopTransformation(void)
{
}

uint ZorvRenderOpenGL2::CreateShaderObject(const QString &/*vert*/,
                                           const QString &/*frag*/)
{
    return 0;
}

void ZorvRenderOpenGL2::DeleteShaderObject(uint /*obj*/)
{
}

void ZorvRenderOpenGL2::EnableShaderObject(uint /*obj*/)
{
}

void ZorvRenderOpenGL2::SetShaderParams(uint /*obj*/, const float */*values*/,
                                        const char */*uniform*/)
{
}

void ZorvRenderOpenGL2::DrawBitmapPriv(uint /*tex*/, const QRect &/*src*/,
                                       const QRect &/*dst*/, uint /*prog*/,
                                       int /*alpha*/, int /*red*/,
                                       int /*green*/, int /*blue*/)
{
}

void ZorvRenderOpenGL2::DrawBitmapPriv(uint */*textures*/,
                                       uint /*textureCount*/,
                                       const QRectF &/*src*/,
                                       const QRectF &/*dst*/, uint /*prog*/)
{
}

void ZorvRenderOpenGL2::DrawRectPriv(const QRect &/*area*/,
                                     const QBrush &/*fillBrush*/,
                                     const QPen &/*linePen*/, int /*alpha*/)
{
}

void ZorvRenderOpenGL2::DrawRoundRectPriv(const QRect &/*area*/,
                                          int /*cornerRadius*/,
                                          const QBrush &/*fillBrush*/,
                                          const QPen &/*linePen*/,
                                          int /*alpha*/)
{
}

bool ZorvRenderOpenGL2::InitFeatures(void)
{
    m_extsSupported = kGLCapNone;
    return ZorvRenderOpenGL::InitFeatures();
}

void ZorvRenderOpenGL2::SetMatrixView(void)
{
}

void ZorvRenderOpenGL2::DeleteShaders(void)
{
}
