#include "zorvrender_opengl2.h"

#include <cmath>
#include <cstring>

#include <QBrush>
#include <QPen>

#include "logging/zorvlogging.h"
#include "uieffects.h"

#define LOC QString("OpenGL2: ")

namespace
{
// The stages of the built-in programs. Each source starts with the
// keyword the preprocessor turns into the version and extension lines.
const char *const kVertexTextured =
"GLSL_DEFINES"
"attribute vec2 a_position;\n"
"attribute vec4 a_color;\n"
"attribute vec2 a_texcoord0;\n"
"varying   vec4 v_color;\n"
"varying   vec2 v_texcoord0;\n"
"uniform   mat4 u_projection;\n"
"uniform   mat4 u_transform;\n"
"void main(void)\n"
"{\n"
"    gl_Position = u_projection * u_transform * vec4(a_position, 0.0, 1.0);\n"
"    v_texcoord0 = a_texcoord0;\n"
"    v_color     = a_color;\n"
"}\n";

const char *const kFragmentTextured =
"GLSL_DEFINES"
"uniform GLSL_SAMPLER s_texture0;\n"
"varying vec4 v_color;\n"
"varying vec2 v_texcoord0;\n"
"void main(void)\n"
"{\n"
"    gl_FragColor = GLSL_TEXTURE(s_texture0, v_texcoord0) * v_color;\n"
"}\n";

const char *const kVertexFlat =
"GLSL_DEFINES"
"attribute vec2 a_position;\n"
"attribute vec4 a_color;\n"
"varying   vec4 v_color;\n"
"uniform   mat4 u_projection;\n"
"uniform   mat4 u_transform;\n"
"void main(void)\n"
"{\n"
"    gl_Position = u_projection * u_transform * vec4(a_position, 0.0, 1.0);\n"
"    v_color     = a_color;\n"
"}\n";

const char *const kFragmentFlat =
"GLSL_DEFINES"
"varying vec4 v_color;\n"
"void main(void)\n"
"{\n"
"    gl_FragColor = v_color;\n"
"}\n";

// As the flat stage, and the pixel position before any transformation,
// which the shape stages measure their distances in.
const char *const kVertexShape =
"GLSL_DEFINES"
"attribute vec2 a_position;\n"
"attribute vec4 a_color;\n"
"varying   vec4 v_color;\n"
"varying   vec2 v_position;\n"
"uniform   mat4 u_projection;\n"
"uniform   mat4 u_transform;\n"
"void main(void)\n"
"{\n"
"    gl_Position = u_projection * u_transform * vec4(a_position, 0.0, 1.0);\n"
"    v_color     = a_color;\n"
"    v_position  = a_position;\n"
"}\n";

// The shapes fade out over about a pixel. GLSL leaves smoothstep
// undefined for edges in descending order, so the curve is spelt out: it
// falls from 1 to 0 as d grows from the second edge to the first.
#define SHAPE_HEADER \
"uniform mat4 u_parameters;\n" \
"varying vec4 v_color;\n" \
"varying vec2 v_position;\n" \
"float Fade(float e0, float e1, float d)\n" \
"{\n" \
"    float t = clamp((d - e0) / (e1 - e0), 0.0, 1.0);\n" \
"    return t * t * (3.0 - 2.0 * t);\n" \
"}\n"

const char *const kFragmentCircle =
"GLSL_DEFINES"
SHAPE_HEADER
"void main(void)\n"
"{\n"
"    vec4 p = u_parameters[0];\n"
"    float d = distance(v_position, p.xy);\n"
"    gl_FragColor = v_color * vec4(1.0, 1.0, 1.0, Fade(p.z, p.w, d));\n"
"}\n";

const char *const kFragmentRing =
"GLSL_DEFINES"
SHAPE_HEADER
"void main(void)\n"
"{\n"
"    vec4 p = u_parameters[0];\n"
"    float d = distance(v_position, p.xy);\n"
"    float a = Fade(p.z + p.w, p.z + (p.w - 1.0), d) *\n"
"              Fade(p.z - (p.w + 1.0), p.z - p.w, d);\n"
"    gl_FragColor = v_color * vec4(1.0, 1.0, 1.0, a);\n"
"}\n";

const char *const kFragmentVertEdge =
"GLSL_DEFINES"
SHAPE_HEADER
"void main(void)\n"
"{\n"
"    vec4 p = u_parameters[0];\n"
"    float d = abs(p.x - v_position.x);\n"
"    float e = p.y * 2.0;\n"
"    float a = Fade(e, e - 0.1, d) * Fade(-0.1, 0.0, d);\n"
"    gl_FragColor = v_color * vec4(1.0, 1.0, 1.0, a);\n"
"}\n";

const char *const kFragmentHorizEdge =
"GLSL_DEFINES"
SHAPE_HEADER
"void main(void)\n"
"{\n"
"    vec4 p = u_parameters[0];\n"
"    float d = abs(p.x - v_position.y);\n"
"    float e = p.y * 2.0;\n"
"    float a = Fade(e, e - 0.1, d) * Fade(-0.1, 0.0, d);\n"
"    gl_FragColor = v_color * vec4(1.0, 1.0, 1.0, a);\n"
"}\n";

#undef SHAPE_HEADER

struct BuiltinStages
{
    const char *m_vertex;
    const char *m_fragment;
};

// By BuiltinProgram.
const BuiltinStages kBuiltinStages[kProgramCount] = {
    { kVertexFlat,     kFragmentFlat },
    { kVertexTextured, kFragmentTextured },
    { kVertexShape,    kFragmentCircle },
    { kVertexShape,    kFragmentRing },
    { kVertexShape,    kFragmentVertEdge },
    { kVertexShape,    kFragmentHorizEdge },
};

const char *const kSamplers[] = { "s_texture0", "s_texture1", "s_texture2" };

const void *BufferOffset(uintptr_t bytes)
{
    return reinterpret_cast<const void *>(bytes);
}
} // namespace

// RenderMatrix

void RenderMatrix::setToIdentity(void)
{
    zero();
    for (int i = 0; i < 4; ++i)
        m[i][i] = 1.0F;
}

void RenderMatrix::zero(void)
{
    std::memset(m, 0, sizeof(m));
}

RenderMatrix &RenderMatrix::operator*=(const RenderMatrix &other)
{
    float result[4][4];
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            float sum = 0.0F;
            for (int k = 0; k < 4; ++k)
                sum += m[row][k] * other.m[k][col];
            result[row][col] = sum;
        }
    }
    std::memcpy(m, result, sizeof(m));
    return *this;
}

void RenderMatrix::translate(float x, float y)
{
    RenderMatrix step;
    step.m[3][0] = x;
    step.m[3][1] = y;
    *this *= step;
}

void RenderMatrix::scale(float x, float y)
{
    RenderMatrix step;
    step.m[0][0] = x;
    step.m[1][1] = y;
    *this *= step;
}

void RenderMatrix::rotate(int degrees)
{
    auto radians = static_cast<float>(degrees * 0.017453292519943295);
    RenderMatrix step;
    step.m[0][0] = step.m[1][1] = std::cos(radians);
    step.m[0][1] = std::sin(radians);
    step.m[1][0] = -std::sin(radians);
    *this *= step;
}

// The render

ZorvRenderOpenGL2::ZorvRenderOpenGL2(const QGLFormat &format,
                                     QPaintDevice *device,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, device, kRenderTypeOpenGL2, functions)
{
    // The base constructor could only reach its own versions.
    ResetVars();
    ResetProcs();
}

ZorvRenderOpenGL2::ZorvRenderOpenGL2(const QGLFormat &format,
                                     const ZorvGLFunctions *functions)
    : ZorvRenderOpenGL(format, kRenderTypeOpenGL2, functions)
{
    ResetVars();
    ResetProcs();
}

ZorvRenderOpenGL2::~ZorvRenderOpenGL2()
{
    if (m_onTestTable || isValid())
    {
        makeCurrent();
        DeleteOpenGLResources();
        doneCurrent();
    }
}

void ZorvRenderOpenGL2::ResetVars(void)
{
    ZorvRenderOpenGL::ResetVars();
    m_projection.zero();
    m_parameters.zero();
    for (uint &program : m_builtinPrograms)
        program = 0;
    m_activeProgram = 0;
    m_transforms.clear();
    m_transforms.push(RenderMatrix());
}

void ZorvRenderOpenGL2::ResetProcs(void)
{
    ZorvRenderOpenGL::ResetProcs();
    m_gl.GetShaderiv              = nullptr;
    m_gl.CreateShader             = nullptr;
    m_gl.ShaderSource             = nullptr;
    m_gl.CompileShader            = nullptr;
    m_gl.AttachShader             = nullptr;
    m_gl.GetShaderInfoLog         = nullptr;
    m_gl.DetachShader             = nullptr;
    m_gl.DeleteShader             = nullptr;
    m_gl.CreateProgram            = nullptr;
    m_gl.LinkProgram              = nullptr;
    m_gl.UseProgram               = nullptr;
    m_gl.DeleteProgram            = nullptr;
    m_gl.GetProgramInfoLog        = nullptr;
    m_gl.GetProgramiv             = nullptr;
    m_gl.GetUniformLocation       = nullptr;
    m_gl.Uniform4f                = nullptr;
    m_gl.UniformMatrix4fv         = nullptr;
    m_gl.VertexAttribPointer      = nullptr;
    m_gl.EnableVertexAttribArray  = nullptr;
    m_gl.DisableVertexAttribArray = nullptr;
    m_gl.BindAttribLocation       = nullptr;
    m_gl.VertexAttrib4f           = nullptr;
    m_gl.Uniform1i                = nullptr;
}

void ZorvRenderOpenGL2::InitProcs(void)
{
    ZorvRenderOpenGL::InitProcs();
    m_glslVersion = "#version 110\n";
    m_glslQualifiers.clear();

#define RESOLVE(member, name) \
    m_gl.member = reinterpret_cast<decltype(m_gl.member)>(GetProcAddress(name))
    RESOLVE(GetShaderiv, "glGetShaderiv");
    RESOLVE(CreateShader, "glCreateShader");
    RESOLVE(ShaderSource, "glShaderSource");
    RESOLVE(CompileShader, "glCompileShader");
    RESOLVE(AttachShader, "glAttachShader");
    RESOLVE(GetShaderInfoLog, "glGetShaderInfoLog");
    RESOLVE(DetachShader, "glDetachShader");
    RESOLVE(DeleteShader, "glDeleteShader");
    RESOLVE(CreateProgram, "glCreateProgram");
    RESOLVE(LinkProgram, "glLinkProgram");
    RESOLVE(UseProgram, "glUseProgram");
    RESOLVE(DeleteProgram, "glDeleteProgram");
    RESOLVE(GetProgramInfoLog, "glGetProgramInfoLog");
    RESOLVE(GetProgramiv, "glGetProgramiv");
    RESOLVE(GetUniformLocation, "glGetUniformLocation");
    RESOLVE(Uniform4f, "glUniform4f");
    RESOLVE(UniformMatrix4fv, "glUniformMatrix4fv");
    RESOLVE(VertexAttribPointer, "glVertexAttribPointer");
    RESOLVE(EnableVertexAttribArray, "glEnableVertexAttribArray");
    RESOLVE(DisableVertexAttribArray, "glDisableVertexAttribArray");
    RESOLVE(BindAttribLocation, "glBindAttribLocation");
    RESOLVE(VertexAttrib4f, "glVertexAttrib4f");
    RESOLVE(Uniform1i, "glUniform1i");
#undef RESOLVE
}

bool ZorvRenderOpenGL2::InitFeatures(void)
{
    m_extsSupported = kGLCapNone;
    bool allowed = !SwitchedOff("OPENGL_NOGLSL", LOC + "Disabling GLSL.");

    bool resolved =
        m_gl.GetShaderiv && m_gl.CreateShader && m_gl.ShaderSource &&
        m_gl.CompileShader && m_gl.AttachShader && m_gl.GetShaderInfoLog &&
        m_gl.DetachShader && m_gl.DeleteShader && m_gl.CreateProgram &&
        m_gl.LinkProgram && m_gl.UseProgram && m_gl.DeleteProgram &&
        m_gl.GetProgramInfoLog && m_gl.GetProgramiv &&
        m_gl.GetUniformLocation && m_gl.Uniform4f && m_gl.UniformMatrix4fv &&
        m_gl.VertexAttribPointer && m_gl.EnableVertexAttribArray &&
        m_gl.DisableVertexAttribArray && m_gl.BindAttribLocation &&
        m_gl.VertexAttrib4f;
    if (resolved && allowed)
    {
        m_extsSupported |= kGLCapShaders;
        LOG(VB_GENERAL, LOG_INFO, LOC + "GLSL supported");
    }

    ZorvRenderOpenGL::InitFeatures();

    if (m_extsSupported & kGLCapShaders)
    {
        DeleteDefaultShaders();
        CreateDefaultShaders();
    }
    return true;
}

void ZorvRenderOpenGL2::CreateDefaultShaders(void)
{
    for (int i = 0; i < kProgramCount; ++i)
    {
        m_builtinPrograms[i] = CreateShaderObject(kBuiltinStages[i].m_vertex,
                                                  kBuiltinStages[i].m_fragment);
    }
}

void ZorvRenderOpenGL2::DeleteDefaultShaders(void)
{
    for (uint &program : m_builtinPrograms)
    {
        DeleteShaderObject(program);
        program = 0;
    }
}

void ZorvRenderOpenGL2::OptimiseShaderSource(QString &source)
{
    QString extensions;
    QString sampler = "sampler2D";
    QString texture = "texture2D";

    if ((m_featuresInUse & kGLCapRectTextures) &&
        source.contains("GLSL_SAMPLER"))
    {
        extensions = "#extension GL_ARB_texture_rectangle : enable\n";
        sampler += "Rect";
        texture += "Rect";
    }

    source.replace("GLSL_SAMPLER", sampler);
    source.replace("GLSL_TEXTURE", texture);
    source.replace("GLSL_DEFINES", m_glslVersion + extensions + m_glslQualifiers);
    LOG(VB_GENERAL, LOG_DEBUG, LOC + "\n" + source);
}

uint ZorvRenderOpenGL2::CreateShaderObject(const QString &vert,
                                           const QString &frag)
{
    if (!(m_extsSupported & kGLCapShaders))
        return 0;

    OpenGLLocker locker(this);

    QString vertex = vert.isEmpty() ? QString(kVertexTextured) : vert;
    QString fragment = frag.isEmpty() ? QString(kFragmentTextured) : frag;
    OptimiseShaderSource(vertex);
    OptimiseShaderSource(fragment);

    uint program = m_gl.CreateProgram();
    if (!program)
        return 0;

    ShaderPair pair;
    pair.fragmentShader = CreateShader(GL_FRAGMENT_SHADER, fragment);
    pair.vertexShader = CreateShader(GL_VERTEX_SHADER, vertex);
    m_programs.insert(program, pair);

    if (!ValidateShaderObject(program))
    {
        DeleteShaderObject(program);
        return 0;
    }

    AssignSamplerUnits(program);
    return program;
}

uint ZorvRenderOpenGL2::CreateShader(int type, const QString &source)
{
    uint shader = m_gl.CreateShader(static_cast<GLenum>(type));
    if (!shader)
        return 0;

    QByteArray text = source.toLatin1();
    const GLchar *strings[] = { text.constData() };
    m_gl.ShaderSource(shader, 1, strings, nullptr);
    m_gl.CompileShader(shader);

    GLint compiled = 0;
    m_gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;

    // A failure is always reported, also by a driver that keeps no log.
    LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to compile shader.");
    GLint length = 0;
    m_gl.GetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length > 1)
    {
        QByteArray log(length, '\0');
        m_gl.GetShaderInfoLog(shader, length, nullptr, log.data());
        LOG(VB_GENERAL, LOG_ERR, QString::fromLatin1(log.constData()));
    }
    LOG(VB_GENERAL, LOG_ERR, source);
    m_gl.DeleteShader(shader);
    return 0;
}

bool ZorvRenderOpenGL2::ValidateShaderObject(uint obj)
{
    auto it = m_programs.constFind(obj);
    if (it == m_programs.constEnd())
        return false;
    if (!it->fragmentShader || !it->vertexShader)
        return false;

    m_gl.AttachShader(obj, it->fragmentShader);
    m_gl.AttachShader(obj, it->vertexShader);
    m_gl.BindAttribLocation(obj, 0, "a_position");
    m_gl.BindAttribLocation(obj, 1, "a_color");
    m_gl.BindAttribLocation(obj, 2, "a_texcoord0");
    m_gl.LinkProgram(obj);
    return CheckObjectStatus(obj);
}

bool ZorvRenderOpenGL2::CheckObjectStatus(uint obj)
{
    GLint linked = 0;
    m_gl.GetProgramiv(obj, GL_LINK_STATUS, &linked);
    if (linked > 0)
        return true;

    LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to link shader object.");
    GLint length = 0;
    m_gl.GetProgramiv(obj, GL_INFO_LOG_LENGTH, &length);
    if (length > 0)
    {
        QByteArray log(length, '\0');
        m_gl.GetProgramInfoLog(obj, length, nullptr, log.data());
        LOG(VB_GENERAL, LOG_ERR,
            QString("\n\n%1").arg(QString::fromLatin1(log.constData())));
    }
    return false;
}

void ZorvRenderOpenGL2::AssignSamplerUnits(uint obj)
{
    // Without this every sampler reads unit 0, and a program with several
    // textures sees its first one in all of them.
    if (!m_gl.Uniform1i)
        return;

    GLint locations[3];
    bool any = false;
    for (int i = 0; i < 3; ++i)
    {
        locations[i] = m_gl.GetUniformLocation(obj, kSamplers[i]);
        any = any || locations[i] >= 0;
    }
    if (!any)
        return;

    m_gl.UseProgram(obj);
    for (int i = 0; i < 3; ++i)
    {
        if (locations[i] >= 0)
            m_gl.Uniform1i(locations[i], i);
    }
    m_gl.UseProgram(m_activeProgram);
}

void ZorvRenderOpenGL2::DeleteShaderObject(uint obj)
{
    auto it = m_programs.find(obj);
    if (it == m_programs.end())
        return;

    OpenGLLocker locker(this);
    // A later program may get the same name and must then be bound again.
    if (obj == m_activeProgram)
        EnableShaderObject(0);

    ShaderPair pair = *it;
    // Both are attached or, when one failed to compile, neither.
    if (pair.vertexShader && pair.fragmentShader)
    {
        m_gl.DetachShader(obj, pair.vertexShader);
        m_gl.DetachShader(obj, pair.fragmentShader);
    }
    if (pair.vertexShader)
        m_gl.DeleteShader(pair.vertexShader);
    if (pair.fragmentShader)
        m_gl.DeleteShader(pair.fragmentShader);
    m_gl.DeleteProgram(obj);
    m_programs.erase(it);
    Flush(true);
}

void ZorvRenderOpenGL2::EnableShaderObject(uint obj)
{
    if (obj == m_activeProgram)
        return;
    if (obj && !m_programs.contains(obj))
        return;

    OpenGLLocker locker(this);
    m_gl.UseProgram(obj);
    m_activeProgram = obj;
}

void ZorvRenderOpenGL2::SetShaderParams(uint obj, const float *values,
                                        const char *uniform)
{
    // Another program's uniform would take the values otherwise.
    if (!values || !uniform || !m_programs.contains(obj))
        return;

    OpenGLLocker locker(this);
    EnableShaderObject(obj);
    GLint location = m_gl.GetUniformLocation(obj, uniform);
    m_gl.UniformMatrix4fv(location, 1, GL_FALSE, values);
}

void ZorvRenderOpenGL2::UseTextureProgram(uint prog)
{
    if (!prog || !m_programs.contains(prog))
        prog = m_builtinPrograms[kProgramTextured];
    EnableShaderObject(prog);
    UploadProjection(prog);
}

void ZorvRenderOpenGL2::UploadProjection(uint obj)
{
    SetShaderParams(obj, m_projection.data(), "u_projection");
    SetShaderParams(obj, m_transforms.top().data(), "u_transform");
}

void ZorvRenderOpenGL2::DeleteShaders(void)
{
    if (m_activeProgram)
    {
        m_gl.UseProgram(0);
        m_activeProgram = 0;
    }
    for (auto it = m_programs.cbegin(); it != m_programs.cend(); ++it)
    {
        if (it->vertexShader && it->fragmentShader)
        {
            m_gl.DetachShader(it.key(), it->vertexShader);
            m_gl.DetachShader(it.key(), it->fragmentShader);
        }
        if (it->vertexShader)
            m_gl.DeleteShader(it->vertexShader);
        if (it->fragmentShader)
            m_gl.DeleteShader(it->fragmentShader);
        m_gl.DeleteProgram(it.key());
    }
    m_programs.clear();
    Flush(true);
}

void ZorvRenderOpenGL2::DeleteOpenGLResources(void)
{
    LOG(VB_GENERAL, LOG_INFO, LOC + "Deleting OpenGL Resources");
    DeleteDefaultShaders();
    DeleteShaders();
    ZorvRenderOpenGL::DeleteOpenGLResources();
}

// Matrices

void ZorvRenderOpenGL2::SetMatrixView(void)
{
    m_projection.zero();

    float left   = m_viewport.left();
    float top    = m_viewport.top();
    float right  = left + m_viewport.width();
    float bottom = top + m_viewport.height();
    if (right <= 0 || bottom <= 0)
        return;

    m_projection.m[0][0] = 2.0F / (right - left);
    m_projection.m[1][1] = 2.0F / (top - bottom);
    m_projection.m[2][2] = 1.0F;
    m_projection.m[3][0] = -((right + left) / (right - left));
    m_projection.m[3][1] = -((bottom + top) / (top - bottom));
    m_projection.m[3][3] = 1.0F;
}

void ZorvRenderOpenGL2::PushTransformation(const UIEffects &fx,
                                           QPointF &center)
{
    RenderMatrix top = m_transforms.top();
    if (fx.m_hzoom != 1.0F || fx.m_vzoom != 1.0F || fx.m_angle != 0.0F)
    {
        top.translate(static_cast<float>(-center.x()),
                      static_cast<float>(-center.y()));
        top.scale(fx.m_hzoom, fx.m_vzoom);
        top.rotate(static_cast<int>(fx.m_angle));
        top.translate(static_cast<float>(center.x()),
                      static_cast<float>(center.y()));
    }
    m_transforms.push(top);
}

void ZorvRenderOpenGL2::PopTransformation(void)
{
    // The identity at the bottom stays: every draw reads the top.
    if (m_transforms.size() > 1)
        m_transforms.pop();
}

// Drawing

bool ZorvRenderOpenGL2::CanDraw(void)
{
    if (!(m_featuresInUse & kGLCapVertexBuffers))
    {
        if (!m_noDrawingReported)
        {
            m_noDrawingReported = true;
            LOG(VB_GENERAL, LOG_ERR, LOC + "Vertex buffer objects are not "
                                           "available, nothing is drawn.");
        }
        return false;
    }
    // A driver without GLSL entry points has no generic attributes either.
    return m_gl.VertexAttribPointer && m_gl.EnableVertexAttribArray &&
           m_gl.DisableVertexAttribArray && m_gl.VertexAttrib4f;
}

void ZorvRenderOpenGL2::DrawBitmapPriv(uint tex, const QRect &src,
                                       const QRect &dst, uint prog,
                                       int alpha, int red, int green,
                                       int blue)
{
    if (!CanDraw())
        return;
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return;
    GLTextureEntry *entry = *it;

    UseTextureProgram(prog);

    SetBlend(true);
    EnableTextures(tex);
    // The samplers of one-texture programs read unit 0, and a video frame
    // drawn before may have left another unit active.
    ActiveTexture(GL_TEXTURE0);
    m_gl.BindTexture(entry->m_target, tex);

    UpdateTextureVertices(tex, src, dst);
    DrawTextureQuad(entry, red / 255.0F, green / 255.0F, blue / 255.0F,
                    alpha / 255.0F);
}

void ZorvRenderOpenGL2::DrawBitmapPriv(uint *textures, uint textureCount,
                                       const QRectF &src, const QRectF &dst,
                                       uint prog)
{
    if (!CanDraw())
        return;
    // The first texture carries the geometry; without it there is none.
    auto first = m_textures.constFind(textures[0]);
    if (first == m_textures.constEnd())
        return;
    GLTextureEntry *entry = *first;

    UseTextureProgram(prog);

    SetBlend(false);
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
    DrawTextureQuad(entry, 1.0F, 1.0F, 1.0F, 1.0F);
}

void ZorvRenderOpenGL2::DrawTextureQuad(GLTextureEntry *entry, float red,
                                        float green, float blue, float alpha)
{
    // Streamed into the texture's own buffer: positions, then texture
    // coordinates.
    m_gl.BindBuffer(GL_ARRAY_BUFFER, entry->m_vbo);
    m_gl.BufferData(GL_ARRAY_BUFFER, sizeof(entry->m_vertexData), nullptr,
                    GL_STREAM_DRAW);
    void *target = m_gl.MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    if (target)
        std::memcpy(target, entry->m_vertexData, sizeof(entry->m_vertexData));
    m_gl.UnmapBuffer(GL_ARRAY_BUFFER);

    m_gl.EnableVertexAttribArray(0);
    m_gl.EnableVertexAttribArray(2);
    m_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float),
                             BufferOffset(0));
    m_gl.VertexAttrib4f(1, red, green, blue, alpha);
    m_gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float),
                             BufferOffset(8 * sizeof(float)));

    m_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    m_gl.DisableVertexAttribArray(2);
    m_gl.DisableVertexAttribArray(0);
    m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
}

void ZorvRenderOpenGL2::DrawRectPriv(const QRect &area,
                                     const QBrush &fillBrush,
                                     const QPen &linePen, int alpha)
{
    DrawRoundRectPriv(area, 1, fillBrush, linePen, alpha);
}

void ZorvRenderOpenGL2::DrawBoundQuad(const QRect &area)
{
    GetCachedVBO(GL_TRIANGLE_STRIP, area);
    m_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float),
                             BufferOffset(0));
    m_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

void ZorvRenderOpenGL2::DrawRoundRectPriv(const QRect &area,
                                          int cornerRadius,
                                          const QBrush &fillBrush,
                                          const QPen &linePen, int alpha)
{
    if (!CanDraw())
        return;

    int lineWidth = linePen.width();
    int half = lineWidth / 2;
    int rad = cornerRadius - half;
    if (area.width() / 2 < rad)
        rad = area.width() / 2;
    if (area.height() / 2 < rad)
        rad = area.height() / 2;
    int dia = rad * 2;

    // QRect's right and bottom are inclusive: keep to x, y, width, height.
    const int rx = area.left() + half;
    const int ry = area.top() + half;
    const int rw = area.width() - half * 2;
    const int rh = area.height() - half * 2;

    struct Corner { QRect m_square; float m_x; float m_y; };
    const Corner corners[4] = {
        { QRect(rx, ry, rad, rad), float(rx + rad), float(ry + rad) },
        { QRect(rx + rw - rad, ry, rad, rad), float(rx + rw - rad),
          float(ry + rad) },
        { QRect(rx, ry + rh - rad, rad, rad), float(rx + rad),
          float(ry + rh - rad) },
        { QRect(rx + rw - rad, ry + rh - rad, rad, rad), float(rx + rw - rad),
          float(ry + rh - rad) },
    };

    auto drawCorners = [&](uint program)
    {
        UploadProjection(program);
        for (const Corner &corner : corners)
        {
            m_parameters.m[0][0] = corner.m_x;
            m_parameters.m[0][1] = corner.m_y;
            SetShaderParams(program, m_parameters.data(), "u_parameters");
            DrawBoundQuad(corner.m_square);
        }
    };

    SetBlend(true);
    DisableTextures();
    m_gl.EnableVertexAttribArray(0);

    if (fillBrush.style() != Qt::NoBrush)
    {
        const QColor colour = fillBrush.color();
        m_gl.VertexAttrib4f(1, colour.red() / 255.0F, colour.green() / 255.0F,
                            colour.blue() / 255.0F,
                            (colour.alpha() / 255.0F) * (alpha / 255.0F));

        m_parameters.m[0][2] = rad;
        m_parameters.m[0][3] = rad - 1.0F;
        drawCorners(m_builtinPrograms[kProgramCircle]);

        uint flat = m_builtinPrograms[kProgramFlat];
        EnableShaderObject(flat);
        UploadProjection(flat);
        DrawBoundQuad(QRect(rx + rad, ry, rw - dia, rh));
        DrawBoundQuad(QRect(rx, ry + rad, rad, rh - dia));
        DrawBoundQuad(QRect(rx + rw - rad, ry + rad, rad, rh - dia));
        m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }

    if (linePen.style() != Qt::NoPen)
    {
        const QColor colour = linePen.color();
        m_gl.VertexAttrib4f(1, colour.red() / 255.0F, colour.green() / 255.0F,
                            colour.blue() / 255.0F,
                            (alpha / 255.0F) * (colour.alpha() / 255.0F));

        m_parameters.m[0][2] = rad - lineWidth / 2.0F;
        m_parameters.m[0][3] = lineWidth / 2.0F;
        drawCorners(m_builtinPrograms[kProgramRing]);

        uint vertical = m_builtinPrograms[kProgramVertEdge];
        UploadProjection(vertical);
        m_parameters.m[0][1] = lineWidth / 2.0F;
        QRect strip(rx, ry + rad, lineWidth, rh - dia);
        m_parameters.m[0][0] = strip.left() + lineWidth;
        SetShaderParams(vertical, m_parameters.data(), "u_parameters");
        DrawBoundQuad(strip);
        strip.translate(rw - lineWidth, 0);
        m_parameters.m[0][0] = strip.left();
        SetShaderParams(vertical, m_parameters.data(), "u_parameters");
        DrawBoundQuad(strip);

        uint horizontal = m_builtinPrograms[kProgramHorizEdge];
        UploadProjection(horizontal);
        strip = QRect(rx + rad, ry, rw - dia, lineWidth);
        m_parameters.m[0][0] = strip.top() + lineWidth;
        SetShaderParams(horizontal, m_parameters.data(), "u_parameters");
        DrawBoundQuad(strip);
        strip.translate(0, rh - lineWidth);
        m_parameters.m[0][0] = strip.top();
        SetShaderParams(horizontal, m_parameters.data(), "u_parameters");
        DrawBoundQuad(strip);
        m_gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    }

    m_gl.DisableVertexAttribArray(0);
}
