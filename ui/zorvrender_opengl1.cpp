#include "zorvrender_opengl1.h"

ZorvRenderOpenGL1::ZorvRenderOpenGL1(const QGLFormat &format,
                                     QPaintDevice *device,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, device, kRenderTypeOpenGL1, functions)
{
}

ZorvRenderOpenGL1::ZorvRenderOpenGL1(const QGLFormat &format,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, kRenderTypeOpenGL1, functions)
{
}

ZorvRenderOpenGL1::~ZorvRenderOpenGL1()
{
    makeCurrent();
    DeleteOpenGLResources();
    doneCurrent();
}

void ZorvRenderOpenGL1::PushTransformation(const UIEffects &/*fx*/,
                                           QPointF &/*center*/)
{
}

void ZorvRenderOpenGL1::PopTransformation(void)
{
}

uint ZorvRenderOpenGL1::CreateShaderObject(const QString &/*vert*/,
                                           const QString &/*frag*/)
{
    return 0;
}

void ZorvRenderOpenGL1::DeleteShaderObject(uint /*obj*/)
{
}

void ZorvRenderOpenGL1::EnableShaderObject(uint /*obj*/)
{
}

void ZorvRenderOpenGL1::SetShaderParams(uint /*obj*/, const float */*values*/,
                                        const char */*uniform*/)
{
}

void ZorvRenderOpenGL1::DrawBitmapPriv(uint /*tex*/, const QRect &/*src*/,
                                       const QRect &/*dst*/, uint /*prog*/,
                                       int /*alpha*/, int /*red*/,
                                       int /*green*/, int /*blue*/)
{
}

void ZorvRenderOpenGL1::DrawBitmapPriv(uint */*textures*/,
                                       uint /*textureCount*/,
                                       const QRectF &/*src*/,
                                       const QRectF &/*dst*/, uint /*prog*/)
{
}

void ZorvRenderOpenGL1::DrawRectPriv(const QRect &/*area*/,
                                     const QBrush &/*fillBrush*/,
                                     const QPen &/*linePen*/, int /*alpha*/)
{
}

void ZorvRenderOpenGL1::DrawRoundRectPriv(const QRect &/*area*/,
                                          int /*cornerRadius*/,
                                          const QBrush &/*fillBrush*/,
                                          const QPen &/*linePen*/,
                                          int /*alpha*/)
{
}

bool ZorvRenderOpenGL1::InitFeatures(void)
{
    m_extsSupported = kGLCapNone;
    return ZorvRenderOpenGL::InitFeatures();
}

void ZorvRenderOpenGL1::SetMatrixView(void)
{
}

void ZorvRenderOpenGL1::DeleteShaders(void)
{
}
