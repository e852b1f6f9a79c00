#include "zorvrender_opengl1.h"

#include <memory>
#include <new>

#include <QBrush>
#include <QPen>

#include "logging/zorvlogging.h"
#include "uieffects.h"

#define LOC QString("OpenGL1: ")

ZorvRenderOpenGL1::ZorvRenderOpenGL1(const QGLFormat &format,
                                     QPaintDevice *device,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, device, kRenderTypeOpenGL1, functions)
{
    // The base constructor could only reach its own versions.
    ResetVars();
    ResetProcs();
}

ZorvRenderOpenGL1::ZorvRenderOpenGL1(const QGLFormat &format,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, kRenderTypeOpenGL1, functions)
{
    ResetVars();
    ResetProcs();
}

ZorvRenderOpenGL1::~ZorvRenderOpenGL1()
{
    if (m_onTestTable || isValid())
    {
        makeCurrent();
        DeleteOpenGLResources();
        doneCurrent();
    }
}

void ZorvRenderOpenGL1::ResetVars(void)
{
    ZorvRenderOpenGL::ResetVars();
    m_activeFragmentProgram = 0;
    m_currentColour = 0;
}

void ZorvRenderOpenGL1::ResetProcs(void)
{
    ZorvRenderOpenGL::ResetProcs();
    m_gl.GenProgramsARB             = nullptr;
    m_gl.BindProgramARB             = nullptr;
    m_gl.ProgramStringARB           = nullptr;
    m_gl.ProgramLocalParameter4fARB = nullptr;
    m_gl.DeleteProgramsARB          = nullptr;
    m_gl.GetProgramivARB            = nullptr;
}

void ZorvRenderOpenGL1::Init2DState(void)
{
    m_gl.ShadeModel(GL_FLAT);
    m_gl.Disable(GL_POLYGON_SMOOTH);
    m_gl.Disable(GL_LINE_SMOOTH);
    m_gl.Disable(GL_POINT_SMOOTH);
    // What the cached colour after ResetVars stands for.
    m_gl.Color4f(0.0F, 0.0F, 0.0F, 0.0F);
    ZorvRenderOpenGL::Init2DState();
}

void ZorvRenderOpenGL1::InitProcs(void)
{
    ZorvRenderOpenGL::InitProcs();

    // By their full names: the context's lookup may hand out a do-nothing
    // stub for a name it does not know, such as one without the suffix.
#define RESOLVE(member, name) \
    m_gl.member = reinterpret_cast<decltype(m_gl.member)>(GetProcAddress(name))
    RESOLVE(GenProgramsARB, "glGenProgramsARB");
    RESOLVE(BindProgramARB, "glBindProgramARB");
    RESOLVE(ProgramStringARB, "glProgramStringARB");
    RESOLVE(ProgramLocalParameter4fARB, "glProgramLocalParameter4fARB");
    RESOLVE(DeleteProgramsARB, "glDeleteProgramsARB");
    RESOLVE(GetProgramivARB, "glGetProgramivARB");
#undef RESOLVE
}

bool ZorvRenderOpenGL1::InitFeatures(void)
{
    m_extsSupported = kGLCapNone;
    bool allowed = !SwitchedOff("OPENGL_NOFRAGPROG",
                                LOC + "Disabling fragment programs.");

    bool resolved = m_gl.GenProgramsARB && m_gl.BindProgramARB &&
                    m_gl.ProgramStringARB &&
                    m_gl.ProgramLocalParameter4fARB &&
                    m_gl.DeleteProgramsARB && m_gl.GetProgramivARB;
    if (m_extensions.contains("GL_ARB_fragment_program") && resolved && allowed)
    {
        m_extsSupported |= kGLCapFragmentPrograms;
        LOG(VB_GENERAL, LOG_INFO, LOC + "Fragment program support available");
    }

    return ZorvRenderOpenGL::InitFeatures();
}

// Fragment programs

uint ZorvRenderOpenGL1::CreateShaderObject(const QString &/*vert*/,
                                           const QString &frag)
{
    if (!(m_featuresInUse & kGLCapFragmentPrograms))
        return 0;

    OpenGLLocker locker(this);

    QByteArray text = frag.toLatin1();
    GLuint program = 0;
    m_gl.GenProgramsARB(1, &program);
    m_gl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program);
    m_gl.ProgramStringARB(GL_FRAGMENT_PROGRAM_ARB, GL_PROGRAM_FORMAT_ASCII_ARB,
                          text.size(), text.constData());

    bool success = true;
    GLint position = -1;
    m_gl.GetIntegerv(GL_PROGRAM_ERROR_POSITION_ARB, &position);
    if (position != -1)
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC +
            QString("Fragment Program compile error: position %1:'%2'")
            .arg(position).arg(frag.mid(position)));
        success = false;
    }

    GLint native = 0;
    m_gl.GetProgramivARB(GL_FRAGMENT_PROGRAM_ARB,
                         GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB, &native);
    if (native != 1)
    {
        LOG(VB_PLAYBACK, LOG_ERR,
            LOC + "Fragment program exceeds hardware capabilities.");
        success = false;
    }

    if (success)
    {
        LOG(VB_PLAYBACK, LOG_DEBUG, LOC + "\n" + frag + "\n");
        m_fragmentPrograms.append(program);
    }
    else
    {
        m_gl.DeleteProgramsARB(1, &program);
    }

    // Loading bound the new program: the active one must be bound again,
    // or drawing with it would run the new one.
    if (m_activeFragmentProgram)
        m_gl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, m_activeFragmentProgram);

    Flush(true);
    return success ? program : 0;
}

void ZorvRenderOpenGL1::DeleteShaderObject(uint obj)
{
    int index = m_fragmentPrograms.indexOf(obj);
    if (index < 0)
        return;

    OpenGLLocker locker(this);
    // A later program may get the same name and must then be bound again.
    if (obj == m_activeFragmentProgram)
        EnableShaderObject(0);
    GLuint program = obj;
    m_gl.DeleteProgramsARB(1, &program);
    m_fragmentPrograms.remove(index);
    Flush(true);
}

void ZorvRenderOpenGL1::EnableShaderObject(uint obj)
{
    if ((!obj && !m_activeFragmentProgram) ||
        (obj && obj == m_activeFragmentProgram))
        return;

    OpenGLLocker locker(this);
    if (!obj)
    {
        m_gl.Disable(GL_FRAGMENT_PROGRAM_ARB);
        m_activeFragmentProgram = 0;
        return;
    }
    if (!m_fragmentPrograms.contains(obj))
        return;
    if (!m_activeFragmentProgram)
        m_gl.Enable(GL_FRAGMENT_PROGRAM_ARB);
    m_gl.BindProgramARB(GL_FRAGMENT_PROGRAM_ARB, obj);
    m_activeFragmentProgram = obj;
}

void ZorvRenderOpenGL1::SetShaderParams(uint obj, const float *values,
                                        const char */*uniform*/)
{
    // The bound program, another one, would take the values otherwise.
    if (!values || !m_fragmentPrograms.contains(obj))
        return;

    OpenGLLocker locker(this);
    EnableShaderObject(obj);
    for (uint i = 0; i < 3; ++i)
    {
        const float *v = values + i * 4;
        m_gl.ProgramLocalParameter4fARB(GL_FRAGMENT_PROGRAM_ARB, i, v[0], v[1],
                                        v[2], v[3]);
    }
}

void ZorvRenderOpenGL1::DeleteShaders(void)
{
    if (m_activeFragmentProgram)
    {
        m_gl.Disable(GL_FRAGMENT_PROGRAM_ARB);
        m_activeFragmentProgram = 0;
    }
    for (uint obj : qAsConst(m_fragmentPrograms))
    {
        GLuint program = obj;
        m_gl.DeleteProgramsARB(1, &program);
    }
    m_fragmentPrograms.clear();
    Flush(true);
}

void ZorvRenderOpenGL1::DeleteOpenGLResources(void)
{
    LOG(VB_GENERAL, LOG_INFO, LOC + "Deleting OpenGL Resources");
    DeleteShaders();
    ZorvRenderOpenGL::DeleteOpenGLResources();
}

// Colour and the helper texture

void ZorvRenderOpenGL1::SetColor(int r, int g, int b, int a)
{
    uint32_t packed = (uint32_t(r & 0xff) << 24) | (uint32_t(g & 0xff) << 16) |
                      (uint32_t(b & 0xff) << 8) | uint32_t(a & 0xff);
    if (packed == m_currentColour)
        return;

    OpenGLLocker locker(this);
    m_currentColour = packed;
    m_gl.Color4f(r / 255.0F, g / 255.0F, b / 255.0F, a / 255.0F);
}

uint ZorvRenderOpenGL1::CreateHelperTexture(void)
{
    if (!m_gl.TexImage1D)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC + "glTexImage1D not available.");
        return 0;
    }

    OpenGLLocker locker(this);

    int width = m_maxTexSize;
    uint tex = CreateTexture(QSize(width, 1), false, GL_TEXTURE_1D, GL_FLOAT,
                             GL_RGBA, GL_RGBA16, GL_NEAREST, GL_REPEAT);
    if (!tex)
        return 0;

    std::unique_ptr<float[]> texels(new (std::nothrow) float[size_t(width) * 4]);
    if (!texels)
    {
        DeleteTexture(tex);
        return 0;
    }
    for (int i = 0; i < width; ++i)
        StoreBicubicWeights((i + 0.5F) / width, texels.get() + size_t(i) * 4);
    // The edges take the weights of exactly 0 and 1.
    StoreBicubicWeights(0.0F, texels.get());
    StoreBicubicWeights(1.0F, texels.get() + size_t(width - 1) * 4);

    EnableTextures(tex);
    m_gl.BindTexture(GL_TEXTURE_1D, tex);
    m_gl.TexImage1D(GL_TEXTURE_1D, 0, GL_RGBA16, width, 0, GL_RGBA, GL_FLOAT,
                    texels.get());

    LOG(VB_PLAYBACK, LOG_INFO,
        LOC + QString("Created bicubic helper texture (%1 samples)").arg(width));
    return tex;
}

// Matrices

void ZorvRenderOpenGL1::SetMatrixView(void)
{
    m_gl.MatrixMode(GL_PROJECTION);
    m_gl.LoadIdentity();
    m_gl.Ortho(m_viewport.left(), m_viewport.left() + m_viewport.width(),
               m_viewport.top() + m_viewport.height(), m_viewport.top(), 1, -1);
    m_gl.MatrixMode(GL_MODELVIEW);
    m_gl.LoadIdentity();
}

void ZorvRenderOpenGL1::PushTransformation(const UIEffects &fx,
                                           QPointF &center)
{
    OpenGLLocker locker(this);
    auto x = static_cast<float>(center.x());
    auto y = static_cast<float>(center.y());
    m_gl.PushMatrix();
    m_gl.Translatef(x, y, 0.0F);
    m_gl.Scalef(fx.m_hzoom, fx.m_vzoom, 1.0F);
    m_gl.Rotatef(fx.m_angle, 0.0F, 0.0F, 1.0F);
    m_gl.Translatef(-x, -y, 0.0F);
}

void ZorvRenderOpenGL1::PopTransformation(void)
{
    OpenGLLocker locker(this);
    m_gl.PopMatrix();
}

// Drawing

void ZorvRenderOpenGL1::DrawBitmapPriv(uint tex, const QRect &src,
                                       const QRect &dst, uint prog,
                                       int alpha, int red, int green,
                                       int blue)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return;
    GLTextureEntry *entry = *it;

    if (prog && !m_fragmentPrograms.contains(prog))
        prog = 0;

    EnableShaderObject(prog);
    SetBlend(true);
    SetColor(red, green, blue, alpha);

    EnableTextures(tex);
    m_gl.BindTexture(entry->m_target, tex);
    UpdateTextureVertices(tex, src, dst);
    DrawTextureQuad(entry);
}

void ZorvRenderOpenGL1::DrawTextureQuad(GLTextureEntry *entry)
{
    m_gl.EnableClientState(GL_VERTEX_ARRAY);
    m_gl.EnableClientState(GL_TEXTURE_COORD_ARRAY);
    m_gl.VertexPointer(2, GL_FLOAT, 0, entry->m_vertexData);
    m_gl.TexCoordPointer(2, GL_FLOAT, 0, entry->m_vertexData + 8);
    m_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    m_gl.DisableClientState(GL_TEXTURE_COORD_ARRAY);
    m_gl.DisableClientState(GL_VERTEX_ARRAY);
}

void ZorvRenderOpenGL1::DrawBitmapPriv(uint *textures, uint textureCount,
                                       const QRectF &src, const QRectF &dst,
                                       uint prog)
{
    // The first texture carries the geometry; without it there is none.
    auto first = m_textures.constFind(textures[0]);
    if (first == m_textures.constEnd())
        return;
    GLTextureEntry *entry = *first;

    if (prog && !m_fragmentPrograms.contains(prog))
        prog = 0;

    EnableShaderObject(prog);
    SetBlend(false);
    SetColor(255, 255, 255, 255);

    EnableTextures(textures[0]);
    uint unit = 0;
    for (uint i = 0; i < textureCount; ++i)
    {
        auto it = m_textures.constFind(textures[i]);
        if (it == m_textures.constEnd())
            continue;
        ActiveTexture(GL_TEXTURE0 + unit++);
        m_gl.BindTexture((*it)->m_target, textures[i]);
    }
    UpdateTextureVertices(textures[0], src, dst);
    DrawTextureQuad(entry);
    ActiveTexture(GL_TEXTURE0);
}

void ZorvRenderOpenGL1::DrawRectPriv(const QRect &area,
                                     const QBrush &fillBrush,
                                     const QPen &linePen, int alpha)
{
    SetBlend(true);
    DisableTextures();
    EnableShaderObject(0);
    m_gl.EnableClientState(GL_VERTEX_ARRAY);

    // A pen that draws nothing takes no room: Qt gives such a pen a width
    // of 1, which would shrink every plain fill by a pixel on each side.
    int lineWidth = linePen.style() == Qt::NoPen ? 0 : linePen.width();
    QRect r(area.left() + lineWidth, area.top() + lineWidth,
            area.width() - lineWidth * 2, area.height() - lineWidth * 2);

    if (fillBrush.style() != Qt::NoBrush)
    {
        const QColor colour = fillBrush.color();
        auto a = static_cast<int>((colour.alpha() / 255.0) * (alpha / 255.0) * 255);
        SetColor(colour.red(), colour.green(), colour.blue(), a);
        m_gl.VertexPointer(2, GL_FLOAT, 0, GetCachedVertices(GL_TRIANGLE_STRIP, r));
        m_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }

    if (linePen.style() != Qt::NoPen)
    {
        const QColor colour = linePen.color();
        auto a = static_cast<int>((colour.alpha() / 255.0) * (alpha / 255.0) * 255);
        SetColor(colour.red(), colour.green(), colour.blue(), a);
        m_gl.LineWidth(lineWidth);
        m_gl.VertexPointer(2, GL_FLOAT, 0, GetCachedVertices(GL_LINE_LOOP, r));
        m_gl.DrawArrays(GL_LINE_LOOP, 0, 4);
    }

    m_gl.DisableClientState(GL_VERTEX_ARRAY);
}

void ZorvRenderOpenGL1::DrawRoundRectPriv(const QRect &/*area*/,
                                          int /*cornerRadius*/,
                                          const QBrush &/*fillBrush*/,
                                          const QPen &/*linePen*/,
                                          int /*alpha*/)
{
}
