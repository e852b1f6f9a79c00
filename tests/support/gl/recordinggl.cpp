#include "recordinggl.h"

#include <QHash>
#include <QMutexLocker>

namespace
{
RecordingGL *s_active = nullptr;

RecordingGL *Gl(void)
{
    return RecordingGL::Active();
}

void GenNames(const char *name, int kind, GLsizei n, GLuint *names)
{
    for (GLsizei i = 0; i < n; ++i)
        names[i] = Gl()->NextName(kind);
    Gl()->Record(name, {double(n), n > 0 ? double(names[0]) : 0.0});
}

void DeleteNames(const char *name, GLsizei n, const GLuint *names)
{
    Gl()->Record(name, {double(n), n > 0 ? double(names[0]) : 0.0});
}

// Core entry points.
GLenum GetError(void)
{
    GLenum error = Gl()->m_pendingError;
    Gl()->m_pendingError = GL_NO_ERROR;
    Gl()->Record("glGetError", {});
    return error;
}

const GLubyte *GetString(GLenum name)
{
    Gl()->Record("glGetString", {double(name)});
    const QByteArray *text = nullptr;
    switch (name)
    {
        case GL_EXTENSIONS: text = &Gl()->m_extensions; break;
        case GL_VENDOR:     text = &Gl()->m_vendor; break;
        case GL_RENDERER:   text = &Gl()->m_renderer; break;
        case GL_VERSION:    text = &Gl()->m_version; break;
        default: return nullptr;
    }
    return reinterpret_cast<const GLubyte *>(text->constData());
}

void GetIntegerv(GLenum pname, GLint *params)
{
    Gl()->Record("glGetIntegerv", {double(pname)});
    if (pname == GL_MAX_TEXTURE_SIZE)
        *params = Gl()->m_maxTextureSize;
    else if (pname == GL_MAX_TEXTURE_UNITS)
        *params = Gl()->m_maxTextureUnits;
    else
        *params = 0;
}

void Viewport(GLint x, GLint y, GLsizei w, GLsizei h)
{
    Gl()->Record("glViewport", {double(x), double(y), double(w), double(h)});
}
void Enable(GLenum cap) { Gl()->Record("glEnable", {double(cap)}); }
void Disable(GLenum cap) { Gl()->Record("glDisable", {double(cap)}); }
void BlendFunc(GLenum s, GLenum d)
{
    Gl()->Record("glBlendFunc", {double(s), double(d)});
}
void PixelStorei(GLenum pname, GLint param)
{
    Gl()->Record("glPixelStorei", {double(pname), double(param)});
}
void DepthMask(GLboolean flag) { Gl()->Record("glDepthMask", {double(flag)}); }
void ClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    Gl()->Record("glClearColor", {r, g, b, a});
}
void Clear(GLbitfield mask) { Gl()->Record("glClear", {double(mask)}); }
void Flush(void) { Gl()->Record("glFlush", {}); }
void GenTextures(GLsizei n, GLuint *names)
{
    GenNames("glGenTextures", kGLNameTexture, n, names);
}
void BindTexture(GLenum target, GLuint texture)
{
    Gl()->Record("glBindTexture", {double(target), double(texture)});
}
void DeleteTextures(GLsizei n, const GLuint *names)
{
    DeleteNames("glDeleteTextures", n, names);
}
void TexImage2D(GLenum target, GLint level, GLint internal, GLsizei w,
                GLsizei h, GLint border, GLenum format, GLenum type,
                const void *pixels)
{
    // Whether the storage starts zeroed matters: look at the bytes.
    double zeros = 0;
    if (pixels)
    {
        qint64 bytes = qint64(w) * h * 4;
        const auto *p = static_cast<const unsigned char *>(pixels);
        zeros = 1;
        for (qint64 i = 0; i < bytes; ++i)
        {
            if (p[i]) { zeros = 0; break; }
        }
    }
    Gl()->Record("glTexImage2D", {double(target), double(level),
                 double(internal), double(w), double(h), double(border),
                 double(format), double(type), zeros}, pixels);
}
void TexSubImage2D(GLenum target, GLint level, GLint x, GLint y, GLsizei w,
                   GLsizei h, GLenum format, GLenum type, const void *pixels)
{
    if (pixels)
        Gl()->KeepUpload(pixels, qint64(w) * h * 4);
    Gl()->Record("glTexSubImage2D", {double(target), double(level), double(x),
                 double(y), double(w), double(h), double(format),
                 double(type)}, pixels);
}
void TexParameteri(GLenum target, GLenum pname, GLint param)
{
    Gl()->Record("glTexParameteri", {double(target), double(pname), double(param)});
}
void Hint(GLenum target, GLenum mode)
{
    Gl()->Record("glHint", {double(target), double(mode)});
}

// Procedures the render resolves.
void TexImage1D(GLenum target, GLint level, GLint internal, GLsizei w,
                GLint border, GLenum format, GLenum type, const void *pixels)
{
    Gl()->Record("glTexImage1D", {double(target), double(level),
                 double(internal), double(w), double(border), double(format),
                 double(type)}, pixels);
}
void ActiveTexture(GLenum texture)
{
    Gl()->Record("glActiveTexture", {double(texture)});
}
void *MapBuffer(GLenum target, GLenum access)
{
    Gl()->Record("glMapBuffer", {double(target), double(access)});
    return Gl()->Map();
}
void BindBuffer(GLenum target, GLuint buffer)
{
    Gl()->Record("glBindBuffer", {double(target), double(buffer)});
}
void GenBuffers(GLsizei n, GLuint *names)
{
    GenNames("glGenBuffers", kGLNameBuffer, n, names);
}
void BufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage)
{
    Gl()->SetBufferSize(size);
    Gl()->Record("glBufferData", {double(target), double(size), double(usage)},
                 data);
}
GLboolean UnmapBuffer(GLenum target)
{
    Gl()->Record("glUnmapBuffer", {double(target)});
    return GL_TRUE;
}
void DeleteBuffers(GLsizei n, const GLuint *names)
{
    DeleteNames("glDeleteBuffers", n, names);
}
void GenFramebuffers(GLsizei n, GLuint *names)
{
    GenNames("glGenFramebuffers", kGLNameFramebuffer, n, names);
}
void BindFramebuffer(GLenum target, GLuint fb)
{
    Gl()->Record("glBindFramebuffer", {double(target), double(fb)});
}
void FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget,
                          GLuint texture, GLint level)
{
    Gl()->Record("glFramebufferTexture2D", {double(target), double(attachment),
                 double(textarget), double(texture), double(level)});
}
GLenum CheckFramebufferStatus(GLenum target)
{
    Gl()->Record("glCheckFramebufferStatus", {double(target)});
    return Gl()->m_framebufferStatus;
}
void DeleteFramebuffers(GLsizei n, const GLuint *names)
{
    DeleteNames("glDeleteFramebuffers", n, names);
}
void GenFencesNV(GLsizei n, GLuint *names)
{
    GenNames("glGenFencesNV", kGLNameFence, n, names);
}
void DeleteFencesNV(GLsizei n, const GLuint *names)
{
    DeleteNames("glDeleteFencesNV", n, names);
}
void SetFenceNV(GLuint fence, GLenum condition)
{
    Gl()->Record("glSetFenceNV", {double(fence), double(condition)});
}
void FinishFenceNV(GLuint fence) { Gl()->Record("glFinishFenceNV", {double(fence)}); }
void GenFencesAPPLE(GLsizei n, GLuint *names)
{
    GenNames("glGenFencesAPPLE", kGLNameFence, n, names);
}
void DeleteFencesAPPLE(GLsizei n, const GLuint *names)
{
    DeleteNames("glDeleteFencesAPPLE", n, names);
}
void SetFenceAPPLE(GLuint fence) { Gl()->Record("glSetFenceAPPLE", {double(fence)}); }
void FinishFenceAPPLE(GLuint fence)
{
    Gl()->Record("glFinishFenceAPPLE", {double(fence)});
}

// The procedures by base name, as the context would resolve them.
const QHash<QByteArray, QFunctionPointer> &Procedures(void)
{
    static const QHash<QByteArray, QFunctionPointer> s_procs = {
        {"glTexImage1D", reinterpret_cast<QFunctionPointer>(TexImage1D)},
        {"glActiveTexture", reinterpret_cast<QFunctionPointer>(ActiveTexture)},
        {"glMapBuffer", reinterpret_cast<QFunctionPointer>(MapBuffer)},
        {"glBindBuffer", reinterpret_cast<QFunctionPointer>(BindBuffer)},
        {"glGenBuffers", reinterpret_cast<QFunctionPointer>(GenBuffers)},
        {"glBufferData", reinterpret_cast<QFunctionPointer>(BufferData)},
        {"glUnmapBuffer", reinterpret_cast<QFunctionPointer>(UnmapBuffer)},
        {"glDeleteBuffers", reinterpret_cast<QFunctionPointer>(DeleteBuffers)},
        {"glGenFramebuffers", reinterpret_cast<QFunctionPointer>(GenFramebuffers)},
        {"glBindFramebuffer", reinterpret_cast<QFunctionPointer>(BindFramebuffer)},
        {"glFramebufferTexture2D", reinterpret_cast<QFunctionPointer>(FramebufferTexture2D)},
        {"glCheckFramebufferStatus", reinterpret_cast<QFunctionPointer>(CheckFramebufferStatus)},
        {"glDeleteFramebuffers", reinterpret_cast<QFunctionPointer>(DeleteFramebuffers)},
        {"glGenFencesNV", reinterpret_cast<QFunctionPointer>(GenFencesNV)},
        {"glDeleteFencesNV", reinterpret_cast<QFunctionPointer>(DeleteFencesNV)},
        {"glSetFenceNV", reinterpret_cast<QFunctionPointer>(SetFenceNV)},
        {"glFinishFenceNV", reinterpret_cast<QFunctionPointer>(FinishFenceNV)},
        {"glGenFencesAPPLE", reinterpret_cast<QFunctionPointer>(GenFencesAPPLE)},
        {"glDeleteFencesAPPLE", reinterpret_cast<QFunctionPointer>(DeleteFencesAPPLE)},
        {"glSetFenceAPPLE", reinterpret_cast<QFunctionPointer>(SetFenceAPPLE)},
        {"glFinishFenceAPPLE", reinterpret_cast<QFunctionPointer>(FinishFenceAPPLE)},
    };
    return s_procs;
}

QFunctionPointer LookUp(const QGLContext * /*context*/, const char *name)
{
    Gl()->RecordLookup(name);
    QByteArray full(name);
    if (!Gl()->m_procedures.contains(full))
        return nullptr;
    const auto &procs = Procedures();
    for (auto it = procs.cbegin(); it != procs.cend(); ++it)
    {
        if (!full.startsWith(it.key()))
            continue;
        QByteArray suffix = full.mid(it.key().size());
        if (suffix.isEmpty() || suffix == "ARB" || suffix == "EXT" ||
            suffix == "OES")
            return it.value();
    }
    return nullptr;
}
} // namespace

QString GLCall::Text(void) const
{
    QStringList args;
    for (double arg : m_args)
        args << QString::number(arg);
    return QString("%1(%2)").arg(QString::fromLatin1(m_name), args.join(","));
}

RecordingGL::RecordingGL()
{
    m_table.GetProcAddress = LookUp;
    m_table.GetError       = GetError;
    m_table.GetString      = GetString;
    m_table.GetIntegerv    = GetIntegerv;
    m_table.Viewport       = Viewport;
    m_table.Enable         = Enable;
    m_table.Disable        = Disable;
    m_table.BlendFunc      = BlendFunc;
    m_table.PixelStorei    = PixelStorei;
    m_table.DepthMask      = DepthMask;
    m_table.ClearColor     = ClearColor;
    m_table.Clear          = ::Clear;
    m_table.Flush          = Flush;
    m_table.GenTextures    = GenTextures;
    m_table.BindTexture    = BindTexture;
    m_table.DeleteTextures = DeleteTextures;
    m_table.TexImage2D     = TexImage2D;
    m_table.TexSubImage2D  = TexSubImage2D;
    m_table.TexParameteri  = TexParameteri;
    m_table.Hint           = Hint;
    s_active = this;
}

RecordingGL::~RecordingGL()
{
    if (s_active == this)
        s_active = nullptr;
}

RecordingGL *RecordingGL::Active(void)
{
    return s_active;
}

void RecordingGL::OfferEverything(const QByteArray &suffix)
{
    const auto &procs = Procedures();
    for (auto it = procs.cbegin(); it != procs.cend(); ++it)
        m_procedures.insert(it.key() + suffix);
    for (const char *ext : { "GL_ARB_multitexture", "GL_EXT_vertex_array",
                             "GL_EXT_framebuffer_object",
                             "GL_ARB_pixel_buffer_object",
                             "GL_ARB_vertex_buffer_object", "GL_NV_fence",
                             "GL_APPLE_fence", "GL_MESA_ycbcr_texture",
                             "GL_APPLE_ycbcr_422", "GL_SGIS_generate_mipmap" })
        AddExtension(ext);
}

void RecordingGL::AddExtension(const QByteArray &name)
{
    if (!m_extensions.isEmpty())
        m_extensions += ' ';
    m_extensions += name;
}

void RecordingGL::Record(const char *name, std::initializer_list<double> args,
                         const void *pointer)
{
    QMutexLocker locker(&m_mutex);
    GLCall call;
    call.m_name = name;
    call.m_args = QVector<double>(args);
    call.m_pointer = pointer;
    m_calls.append(call);
}

void RecordingGL::RecordLookup(const char *name)
{
    QMutexLocker locker(&m_mutex);
    m_lookups.append(QByteArray(name));
}

GLuint RecordingGL::NextName(int kind)
{
    QMutexLocker locker(&m_mutex);
    return m_nextName[kind]++;
}

void *RecordingGL::Map(void)
{
    QMutexLocker locker(&m_mutex);
    if (m_mapFails)
        return nullptr;
    m_mapped = QByteArray(static_cast<int>(m_bufferSize), '\0');
    return m_mapped.data();
}

void RecordingGL::SetBufferSize(qint64 size)
{
    QMutexLocker locker(&m_mutex);
    m_bufferSize = size;
}

void RecordingGL::KeepUpload(const void *pixels, qint64 bytes)
{
    QMutexLocker locker(&m_mutex);
    m_upload = QByteArray(static_cast<const char *>(pixels), static_cast<int>(bytes));
}

QByteArray RecordingGL::LastUpload(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_upload;
}

QList<GLCall> RecordingGL::Calls(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_calls;
}

QList<GLCall> RecordingGL::CallsOf(const char *name) const
{
    QList<GLCall> result;
    for (const GLCall &call : Calls())
    {
        if (call.m_name == name)
            result.append(call);
    }
    return result;
}

int RecordingGL::Count(const char *name) const
{
    return CallsOf(name).size();
}

QStringList RecordingGL::Texts(void) const
{
    QStringList result;
    for (const GLCall &call : Calls())
        result << call.Text();
    return result;
}

QList<QByteArray> RecordingGL::Lookups(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_lookups;
}

void RecordingGL::Clear(void)
{
    QMutexLocker locker(&m_mutex);
    m_calls.clear();
    m_lookups.clear();
}
