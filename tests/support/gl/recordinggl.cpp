#include "recordinggl.h"

#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

// What a driver keeps between calls, as far as the tests look at it.
struct RecordingGL::Driver
{
    struct Shader
    {
        GLenum     m_type {0};
        QByteArray m_source;
        bool       m_compiled {false};
    };
    struct Program
    {
        QVector<GLuint>           m_shaders;
        bool                      m_linked {false};
        QMap<QByteArray, GLint>   m_uniforms;
    };
    // A vertex array: client memory, or an offset into the buffer that was
    // bound to GL_ARRAY_BUFFER when the pointer was given.
    struct Pointer
    {
        bool        m_enabled {false};
        GLint       m_size {0};
        GLsizei     m_stride {0};
        const void *m_pointer {nullptr};
        GLuint      m_buffer {0};
    };

    QHash<GLuint, Shader>     m_shaders;
    QHash<GLuint, Program>    m_programs;
    GLuint                    m_program {0};
    QSet<GLuint>              m_fragmentPrograms;
    QByteArray                m_lastProgramText;
    QHash<GLuint, QByteArray> m_buffers;
    GLuint                    m_arrayBuffer {0};
    GLuint                    m_unpackBuffer {0};
    Pointer                   m_vertexArray;
    Pointer                   m_texCoordArray;
    Pointer                   m_attributes[3];

    GLuint &Binding(GLenum target)
    {
        return target == GL_ARRAY_BUFFER ? m_arrayBuffer : m_unpackBuffer;
    }

    // x and y (or s and t) of count vertices from first on.
    QVector<float> Read(const Pointer &array, GLint first, GLsizei count) const
    {
        QVector<float> result;
        if (!array.m_enabled || array.m_size < 2)
            return result;
        int stride = array.m_stride ? array.m_stride
                                    : array.m_size * int(sizeof(float));
        for (GLsizei i = 0; i < count; ++i)
        {
            float xy[2] = {0.0F, 0.0F};
            qint64 offset = qint64(first + i) * stride;
            if (array.m_buffer)
            {
                const QByteArray data = m_buffers.value(array.m_buffer);
                offset += qint64(reinterpret_cast<uintptr_t>(array.m_pointer));
                if (offset >= 0 && offset + qint64(sizeof(xy)) <= data.size())
                    std::memcpy(xy, data.constData() + offset, sizeof(xy));
            }
            else if (array.m_pointer)
            {
                std::memcpy(xy, static_cast<const char *>(array.m_pointer) + offset,
                            sizeof(xy));
            }
            result << xy[0] << xy[1];
        }
        return result;
    }

    // The source of every shader of the program.
    QByteArray Sources(GLuint program) const
    {
        QByteArray result;
        for (GLuint shader : m_programs.value(program).m_shaders)
            result += m_shaders.value(shader).m_source;
        return result;
    }

    QByteArray UniformName(GLint location) const
    {
        const Program program = m_programs.value(m_program);
        for (auto it = program.m_uniforms.cbegin(); it != program.m_uniforms.cend(); ++it)
        {
            if (it.value() == location)
                return it.key();
        }
        return QByteArray();
    }
};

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

// Every call that reads or changes the driver's state holds the lock.
#define DRIVER \
    QMutexLocker locker(&Gl()->Mutex()); \
    RecordingGL::Driver &driver = Gl()->State()

GLCall Call(const char *name, std::initializer_list<double> args,
            const void *pointer = nullptr)
{
    GLCall call;
    call.m_name = name;
    call.m_args = QVector<double>(args);
    call.m_pointer = pointer;
    return call;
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
    if (pname == GL_PROGRAM_ERROR_POSITION_ARB)
    {
        DRIVER;
        const QByteArray &marker = Gl()->m_programErrorAt;
        *params = marker.isEmpty() ? -1 : driver.m_lastProgramText.indexOf(marker);
    }
    else if (pname == GL_MAX_TEXTURE_SIZE)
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
    GLCall call = Call("glTexImage1D", {double(target), double(level),
                       double(internal), double(w), double(border),
                       double(format), double(type)}, pixels);
    if (pixels && type == GL_FLOAT && format == GL_RGBA && w > 0)
    {
        const auto *texels = static_cast<const float *>(pixels);
        call.m_floats = QVector<float>(texels, texels + qint64(w) * 4);
    }
    Gl()->Record(call);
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
    DRIVER;
    driver.Binding(target) = buffer;
    Gl()->Record("glBindBuffer", {double(target), double(buffer)});
}
void GenBuffers(GLsizei n, GLuint *names)
{
    GenNames("glGenBuffers", kGLNameBuffer, n, names);
}
void BufferData(GLenum target, GLsizeiptr size, const void *data, GLenum usage)
{
    DRIVER;
    driver.m_buffers[driver.Binding(target)] =
        data ? QByteArray(static_cast<const char *>(data), int(size))
             : QByteArray(int(size), '\0');
    Gl()->SetBufferSize(size);
    Gl()->Record("glBufferData", {double(target), double(size), double(usage)},
                 data);
}
GLboolean UnmapBuffer(GLenum target)
{
    DRIVER;
    if (!Gl()->m_mapFails)
        driver.m_buffers[driver.Binding(target)] = Gl()->MappedBuffer();
    Gl()->Record("glUnmapBuffer", {double(target)});
    return GL_TRUE;
}
void DeleteBuffers(GLsizei n, const GLuint *names)
{
    DRIVER;
    for (GLsizei i = 0; i < n; ++i)
        driver.m_buffers.remove(names[i]);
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

// Fixed-function matrices, colour and client arrays.
void MatrixMode(GLenum mode) { Gl()->Record("glMatrixMode", {double(mode)}); }
void LoadIdentity(void) { Gl()->Record("glLoadIdentity", {}); }
void Ortho(GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f)
{
    Gl()->Record("glOrtho", {l, r, b, t, n, f});
}
void PushMatrix(void) { Gl()->Record("glPushMatrix", {}); }
void PopMatrix(void) { Gl()->Record("glPopMatrix", {}); }
void Translatef(GLfloat x, GLfloat y, GLfloat z)
{
    Gl()->Record("glTranslatef", {x, y, z});
}
void Scalef(GLfloat x, GLfloat y, GLfloat z) { Gl()->Record("glScalef", {x, y, z}); }
void Rotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z)
{
    Gl()->Record("glRotatef", {angle, x, y, z});
}
void Color4f(GLfloat r, GLfloat g, GLfloat b, GLfloat a)
{
    Gl()->Record("glColor4f", {r, g, b, a});
}
void ShadeModel(GLenum mode) { Gl()->Record("glShadeModel", {double(mode)}); }
void LineWidth(GLfloat width) { Gl()->Record("glLineWidth", {width}); }

RecordingGL::Driver::Pointer *ClientArray(RecordingGL::Driver &driver, GLenum array)
{
    if (array == GL_VERTEX_ARRAY)
        return &driver.m_vertexArray;
    if (array == GL_TEXTURE_COORD_ARRAY)
        return &driver.m_texCoordArray;
    return nullptr;
}
void EnableClientState(GLenum array)
{
    DRIVER;
    if (auto *pointer = ClientArray(driver, array))
        pointer->m_enabled = true;
    Gl()->Record("glEnableClientState", {double(array)});
}
void DisableClientState(GLenum array)
{
    DRIVER;
    if (auto *pointer = ClientArray(driver, array))
        pointer->m_enabled = false;
    Gl()->Record("glDisableClientState", {double(array)});
}
void SetPointer(RecordingGL::Driver &driver, RecordingGL::Driver::Pointer &array,
                GLint size, GLsizei stride, const void *pointer)
{
    array.m_size = size;
    array.m_stride = stride;
    array.m_pointer = pointer;
    array.m_buffer = driver.m_arrayBuffer;
}
void VertexPointer(GLint size, GLenum type, GLsizei stride, const void *pointer)
{
    DRIVER;
    SetPointer(driver, driver.m_vertexArray, size, stride, pointer);
    Gl()->Record("glVertexPointer", {double(size), double(type), double(stride)},
                 pointer);
}
void TexCoordPointer(GLint size, GLenum type, GLsizei stride, const void *pointer)
{
    DRIVER;
    SetPointer(driver, driver.m_texCoordArray, size, stride, pointer);
    Gl()->Record("glTexCoordPointer", {double(size), double(type), double(stride)},
                 pointer);
}
void DrawArrays(GLenum mode, GLint first, GLsizei count)
{
    DRIVER;
    GLCall call = Call("glDrawArrays", {double(mode), double(first), double(count)});
    const auto &positions = driver.m_vertexArray.m_enabled
                                ? driver.m_vertexArray : driver.m_attributes[0];
    const auto &texcoords = driver.m_texCoordArray.m_enabled
                                ? driver.m_texCoordArray : driver.m_attributes[2];
    call.m_floats = driver.Read(positions, first, count);
    call.m_texcoords = driver.Read(texcoords, first, count);
    Gl()->Record(call);
}

// GLSL programs.
void GetShaderiv(GLuint shader, GLenum pname, GLint *params)
{
    DRIVER;
    const auto found = driver.m_shaders.value(shader);
    const QByteArray &log = Gl()->m_shaderLog;
    switch (pname)
    {
        case GL_COMPILE_STATUS: *params = found.m_compiled ? GL_TRUE : GL_FALSE; break;
        case GL_INFO_LOG_LENGTH:
            *params = found.m_compiled || log.isEmpty() ? 0 : log.size() + 1;
            break;
        case GL_SHADER_TYPE: *params = GLint(found.m_type); break;
        default: *params = 0; break;
    }
    Gl()->Record("glGetShaderiv", {double(shader), double(pname)});
}
GLuint CreateShader(GLenum type)
{
    DRIVER;
    GLuint name = Gl()->NextName(kGLNameShaderObject);
    driver.m_shaders[name].m_type = type;
    Gl()->Record("glCreateShader", {double(type), double(name)});
    return name;
}
void ShaderSource(GLuint shader, GLsizei count, const GLchar *const *strings,
                  const GLint *lengths)
{
    DRIVER;
    QByteArray source;
    for (GLsizei i = 0; i < count; ++i)
    {
        if (lengths && lengths[i] >= 0)
            source += QByteArray(strings[i], lengths[i]);
        else
            source += QByteArray(strings[i]);
    }
    if (driver.m_shaders.contains(shader))
        driver.m_shaders[shader].m_source = source;
    GLCall call = Call("glShaderSource", {double(shader), double(count)});
    call.m_text = source;
    Gl()->Record(call);
}
void CompileShader(GLuint shader)
{
    DRIVER;
    if (driver.m_shaders.contains(shader))
    {
        auto &found = driver.m_shaders[shader];
        const QByteArray &marker = Gl()->m_failCompileIf;
        found.m_compiled = marker.isEmpty() || !found.m_source.contains(marker);
    }
    Gl()->Record("glCompileShader", {double(shader)});
}
void AttachShader(GLuint program, GLuint shader)
{
    DRIVER;
    if (driver.m_programs.contains(program))
        driver.m_programs[program].m_shaders.append(shader);
    Gl()->Record("glAttachShader", {double(program), double(shader)});
}
void CopyLog(const QByteArray &log, GLsizei size, GLsizei *length, GLchar *out)
{
    GLsizei n = size > 0 ? std::min<GLsizei>(size - 1, log.size()) : 0;
    if (size > 0)
    {
        std::memcpy(out, log.constData(), size_t(n));
        out[n] = '\0';
    }
    if (length)
        *length = n;
}
void GetShaderInfoLog(GLuint shader, GLsizei size, GLsizei *length, GLchar *log)
{
    CopyLog(Gl()->m_shaderLog, size, length, log);
    Gl()->Record("glGetShaderInfoLog", {double(shader), double(size)});
}
void DetachShader(GLuint program, GLuint shader)
{
    DRIVER;
    if (driver.m_programs.contains(program))
        driver.m_programs[program].m_shaders.removeAll(shader);
    Gl()->Record("glDetachShader", {double(program), double(shader)});
}
void DeleteShader(GLuint shader)
{
    DRIVER;
    driver.m_shaders.remove(shader);
    Gl()->Record("glDeleteShader", {double(shader)});
}
GLuint CreateProgram(void)
{
    DRIVER;
    GLuint name = Gl()->NextName(kGLNameShaderObject);
    driver.m_programs.insert(name, RecordingGL::Driver::Program());
    Gl()->Record("glCreateProgram", {double(name)});
    return name;
}
void LinkProgram(GLuint program)
{
    DRIVER;
    if (driver.m_programs.contains(program))
    {
        auto &found = driver.m_programs[program];
        bool linked = !found.m_shaders.isEmpty();
        for (GLuint shader : found.m_shaders)
            linked = linked && driver.m_shaders.value(shader).m_compiled;
        const QByteArray &marker = Gl()->m_failLinkIf;
        if (!marker.isEmpty() && driver.Sources(program).contains(marker))
            linked = false;
        found.m_linked = linked;
        found.m_uniforms.clear();
    }
    Gl()->Record("glLinkProgram", {double(program)});
}
void UseProgram(GLuint program)
{
    DRIVER;
    driver.m_program = program;
    Gl()->Record("glUseProgram", {double(program)});
}
void DeleteProgram(GLuint program)
{
    DRIVER;
    driver.m_programs.remove(program);
    Gl()->Record("glDeleteProgram", {double(program)});
}
void GetProgramInfoLog(GLuint program, GLsizei size, GLsizei *length, GLchar *log)
{
    CopyLog(Gl()->m_programLog, size, length, log);
    Gl()->Record("glGetProgramInfoLog", {double(program), double(size)});
}
void GetProgramiv(GLuint program, GLenum pname, GLint *params)
{
    DRIVER;
    const auto found = driver.m_programs.value(program);
    const QByteArray &log = Gl()->m_programLog;
    switch (pname)
    {
        case GL_LINK_STATUS: *params = found.m_linked ? GL_TRUE : GL_FALSE; break;
        case GL_INFO_LOG_LENGTH:
            *params = found.m_linked || log.isEmpty() ? 0 : log.size() + 1;
            break;
        default: *params = 0; break;
    }
    Gl()->Record("glGetProgramiv", {double(program), double(pname)});
}
GLint GetUniformLocation(GLuint program, const GLchar *name)
{
    DRIVER;
    GLint location = -1;
    QByteArray uniform(name);
    if (driver.m_programs.contains(program) && driver.m_programs[program].m_linked)
    {
        auto &found = driver.m_programs[program];
        QRegularExpression word(QString("\\b%1\\b")
                                .arg(QRegularExpression::escape(QString::fromLatin1(uniform))));
        if (found.m_uniforms.contains(uniform))
            location = found.m_uniforms.value(uniform);
        else if (word.match(QString::fromLatin1(driver.Sources(program))).hasMatch())
            location = found.m_uniforms[uniform] = found.m_uniforms.size();
    }
    GLCall call = Call("glGetUniformLocation", {double(program), double(location)});
    call.m_text = uniform;
    Gl()->Record(call);
    return location;
}
void Uniform1i(GLint location, GLint v0)
{
    DRIVER;
    GLCall call = Call("glUniform1i", {double(location), double(v0)});
    call.m_text = driver.UniformName(location);
    Gl()->Record(call);
}
void Uniform4f(GLint location, GLfloat v0, GLfloat v1, GLfloat v2, GLfloat v3)
{
    DRIVER;
    GLCall call = Call("glUniform4f", {double(location), v0, v1, v2, v3});
    call.m_text = driver.UniformName(location);
    Gl()->Record(call);
}
void UniformMatrix4fv(GLint location, GLsizei count, GLboolean transpose,
                      const GLfloat *value)
{
    DRIVER;
    GLCall call = Call("glUniformMatrix4fv",
                       {double(location), double(count), double(transpose)}, value);
    call.m_text = driver.UniformName(location);
    if (value && count > 0)
        call.m_floats = QVector<float>(value, value + 16 * count);
    Gl()->Record(call);
}
void VertexAttribPointer(GLuint index, GLint size, GLenum type,
                         GLboolean normalized, GLsizei stride, const void *pointer)
{
    DRIVER;
    if (index < 3)
        SetPointer(driver, driver.m_attributes[index], size, stride, pointer);
    Gl()->Record("glVertexAttribPointer", {double(index), double(size),
                 double(type), double(normalized), double(stride)}, pointer);
}
void EnableVertexAttribArray(GLuint index)
{
    DRIVER;
    if (index < 3)
        driver.m_attributes[index].m_enabled = true;
    Gl()->Record("glEnableVertexAttribArray", {double(index)});
}
void DisableVertexAttribArray(GLuint index)
{
    DRIVER;
    if (index < 3)
        driver.m_attributes[index].m_enabled = false;
    Gl()->Record("glDisableVertexAttribArray", {double(index)});
}
void BindAttribLocation(GLuint program, GLuint index, const GLchar *name)
{
    GLCall call = Call("glBindAttribLocation", {double(program), double(index)});
    call.m_text = name;
    Gl()->Record(call);
}
void VertexAttrib4f(GLuint index, GLfloat x, GLfloat y, GLfloat z, GLfloat w)
{
    Gl()->Record("glVertexAttrib4f", {double(index), x, y, z, w});
}

// ARB fragment programs.
void GenProgramsARB(GLsizei n, GLuint *names)
{
    GenNames("glGenProgramsARB", kGLNameFragmentProgram, n, names);
    DRIVER;
    for (GLsizei i = 0; i < n; ++i)
        driver.m_fragmentPrograms.insert(names[i]);
}
void BindProgramARB(GLenum target, GLuint program)
{
    Gl()->Record("glBindProgramARB", {double(target), double(program)});
}
void ProgramStringARB(GLenum target, GLenum format, GLsizei length,
                      const void *text)
{
    DRIVER;
    driver.m_lastProgramText = QByteArray(static_cast<const char *>(text), length);
    GLCall call = Call("glProgramStringARB",
                       {double(target), double(format), double(length)}, text);
    call.m_text = driver.m_lastProgramText;
    Gl()->Record(call);
}
void ProgramLocalParameter4fARB(GLenum target, GLuint index, GLfloat x,
                                GLfloat y, GLfloat z, GLfloat w)
{
    Gl()->Record("glProgramLocalParameter4fARB",
                 {double(target), double(index), x, y, z, w});
}
void DeleteProgramsARB(GLsizei n, const GLuint *names)
{
    DRIVER;
    for (GLsizei i = 0; i < n; ++i)
        driver.m_fragmentPrograms.remove(names[i]);
    DeleteNames("glDeleteProgramsARB", n, names);
}
void GetProgramivARB(GLenum target, GLenum pname, GLint *params)
{
    DRIVER;
    *params = 0;
    if (pname == GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB)
    {
        const QByteArray &marker = Gl()->m_overLimitsIf;
        *params = !marker.isEmpty() && driver.m_lastProgramText.contains(marker) ? 0 : 1;
    }
    Gl()->Record("glGetProgramivARB", {double(target), double(pname)});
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
#define PROC(name) {"gl" #name, reinterpret_cast<QFunctionPointer>(name)}
        PROC(GetShaderiv), PROC(CreateShader), PROC(ShaderSource),
        PROC(CompileShader), PROC(AttachShader), PROC(GetShaderInfoLog),
        PROC(DetachShader), PROC(DeleteShader), PROC(CreateProgram),
        PROC(LinkProgram), PROC(UseProgram), PROC(DeleteProgram),
        PROC(GetProgramInfoLog), PROC(GetProgramiv), PROC(GetUniformLocation),
        PROC(Uniform4f), PROC(UniformMatrix4fv), PROC(VertexAttribPointer),
        PROC(EnableVertexAttribArray), PROC(DisableVertexAttribArray),
        PROC(BindAttribLocation), PROC(VertexAttrib4f), PROC(Uniform1i),
        PROC(GenProgramsARB), PROC(BindProgramARB), PROC(ProgramStringARB),
        PROC(ProgramLocalParameter4fARB), PROC(DeleteProgramsARB),
        PROC(GetProgramivARB),
#undef PROC
    };
    return s_procs;
}

QFunctionPointer LookUp(const QGLContext * /*context*/, const char *name)
{
    Gl()->RecordLookup(name);
    QByteArray full(name);
    if (!Gl()->m_procedures.contains(full))
        return nullptr;
    // The longest base name wins: "glGetProgramivARB" is a procedure of
    // its own, not "glGetProgramiv" with a suffix.
    const auto &procs = Procedures();
    QFunctionPointer result = nullptr;
    int matched = -1;
    for (auto it = procs.cbegin(); it != procs.cend(); ++it)
    {
        if (!full.startsWith(it.key()) || it.key().size() <= matched)
            continue;
        QByteArray suffix = full.mid(it.key().size());
        if (suffix.isEmpty() || suffix == "ARB" || suffix == "EXT" ||
            suffix == "OES")
        {
            result = it.value();
            matched = it.key().size();
        }
    }
    return result;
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
    m_table.MatrixMode         = MatrixMode;
    m_table.LoadIdentity       = LoadIdentity;
    m_table.Ortho              = Ortho;
    m_table.PushMatrix         = PushMatrix;
    m_table.PopMatrix          = PopMatrix;
    m_table.Translatef         = Translatef;
    m_table.Scalef             = Scalef;
    m_table.Rotatef            = Rotatef;
    m_table.Color4f            = Color4f;
    m_table.ShadeModel         = ShadeModel;
    m_table.LineWidth          = LineWidth;
    m_table.EnableClientState  = EnableClientState;
    m_table.DisableClientState = DisableClientState;
    m_table.VertexPointer      = VertexPointer;
    m_table.TexCoordPointer    = TexCoordPointer;
    m_table.DrawArrays         = DrawArrays;
    m_driver = std::make_unique<Driver>();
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
                             "GL_APPLE_ycbcr_422", "GL_SGIS_generate_mipmap",
                             "GL_ARB_fragment_program" })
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
    Record(Call(name, args, pointer));
}

void RecordingGL::Record(GLCall call)
{
    QMutexLocker locker(&m_mutex);
    m_calls.append(std::move(call));
}

QList<GLCall> RecordingGL::UniformUploads(const char *uniform) const
{
    QList<GLCall> result;
    for (const GLCall &call : Calls())
    {
        if (call.m_name.startsWith("glUniform") && call.m_text == uniform)
            result.append(call);
    }
    return result;
}

int RecordingGL::LiveShaders(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_driver->m_shaders.size();
}

int RecordingGL::LivePrograms(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_driver->m_programs.size();
}

int RecordingGL::LiveFragmentPrograms(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_driver->m_fragmentPrograms.size();
}

GLuint RecordingGL::ProgramInUse(void) const
{
    QMutexLocker locker(&m_mutex);
    return m_driver->m_program;
}

QByteArray RecordingGL::BufferContents(GLuint buffer) const
{
    QMutexLocker locker(&m_mutex);
    return m_driver->m_buffers.value(buffer);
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
