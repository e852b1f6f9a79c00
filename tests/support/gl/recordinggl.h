#ifndef ZORV_TEST_RECORDINGGL_H
#define ZORV_TEST_RECORDINGGL_H

#include <QByteArray>
#include <QList>
#include <QRecursiveMutex>
#include <QSet>
#include <QStringList>
#include <QVector>

#include "zorvglfunctions.h"

#include <memory>

// One GL call as the table saw it: its full name, its number arguments in
// order and the last pointer argument, if any. Some calls carry more:
// m_text holds the shader source (glShaderSource), the program text
// (glProgramStringARB), or the uniform or attribute name (glGetUniformLocation,
// glBindAttribLocation, and the glUniform* uploads, named by the location
// in the program in use). m_floats holds the matrix of glUniformMatrix4fv,
// the texels of a float glTexImage1D and, for glDrawArrays, the x and y of
// every vertex drawn, read from the client array or vertex buffer that the
// position comes from (client vertex array, else attribute 0); m_texcoords
// the s and t of every vertex (client texture-coordinate array, else
// attribute 2).
struct GLCall
{
    QByteArray      m_name;
    QVector<double> m_args;
    const void     *m_pointer {nullptr};
    QByteArray      m_text;
    QVector<float>  m_floats;
    QVector<float>  m_texcoords;

    // "glViewport(0,0,640,480)"
    QString Text(void) const;
};

// A GL driver without a display: the table it hands out records every
// call, and answers from what the test scripted (extension string, limits,
// frame buffer status, mapping results, the procedures its context
// resolves; shader compile and link results, ARB program errors). Shaders,
// programs, buffers and their contents, the program in use and the vertex
// array pointers are tracked as a driver would, so that uniform uploads are
// named and draws show their vertices. One exists at a time; calls may come
// from any thread.
class RecordingGL
{
  public:
    RecordingGL();
    ~RecordingGL();
    RecordingGL(const RecordingGL &) = delete;
    RecordingGL &operator=(const RecordingGL &) = delete;

    const ZorvGLFunctions *Table(void) const { return &m_table; }

    // The driver, as the test scripts it.
    QByteArray m_extensions;
    QByteArray m_vendor {"Test GL vendor"};
    QByteArray m_renderer {"Test GL renderer"};
    QByteArray m_version {"2.1 Test"};
    GLint      m_maxTextureSize {4096};
    GLint      m_maxTextureUnits {8};
    GLenum     m_framebufferStatus {GL_FRAMEBUFFER_COMPLETE};
    bool       m_mapFails {false};
    GLenum     m_pendingError {GL_NO_ERROR};
    // Full names the context's lookup resolves ("glMapBufferARB").
    QSet<QByteArray> m_procedures;

    // GLSL: a shader whose source contains this text fails to compile with
    // the log below (an empty log has length 0); a program with a shader
    // whose source contains the other text fails to link. "#version" hits
    // every prepared source. Uniform locations are handed out, per program,
    // for names that appear in the sources of its shaders; others are -1.
    QByteArray m_failCompileIf;
    QByteArray m_shaderLog {"0:1(1): error: scripted compile failure"};
    QByteArray m_failLinkIf;
    QByteArray m_programLog {"error: scripted link failure"};

    // ARB fragment programs: GL_PROGRAM_ERROR_POSITION_ARB is where this
    // text starts in the last program loaded (-1 without it), and a program
    // containing the other text is over the native limits.
    QByteArray m_programErrorAt;
    QByteArray m_overLimitsIf;

    // Offers every procedure the renders resolve, under one suffix, and
    // every extension that they look for.
    void OfferEverything(const QByteArray &suffix = QByteArray());
    // Appends to the extension string.
    void AddExtension(const QByteArray &name);

    QList<GLCall> Calls(void) const;
    QList<GLCall> CallsOf(const char *name) const;
    int Count(const char *name) const;
    // Every call as text, in order.
    QStringList Texts(void) const;
    // Names asked of the context's lookup, in order.
    QList<QByteArray> Lookups(void) const;
    void Clear(void);

    // A copy of the last upload from client memory, four bytes a pixel.
    QByteArray LastUpload(void) const;
    void KeepUpload(const void *pixels, qint64 bytes);

    // What the last mapping handed out; valid until the next one.
    QByteArray &MappedBuffer(void) { return m_mapped; }

    // Uploads to the named uniform (glUniform1i, glUniform4f,
    // glUniformMatrix4fv), in order.
    QList<GLCall> UniformUploads(const char *uniform) const;
    // Shaders and programs (GLSL) or fragment programs (ARB) made and not
    // yet deleted.
    int LiveShaders(void) const;
    int LivePrograms(void) const;
    int LiveFragmentPrograms(void) const;
    // The GLSL program in use, 0 for none.
    GLuint ProgramInUse(void) const;
    // What a buffer held when it was last unmapped or given data.
    QByteArray BufferContents(GLuint buffer) const;

    // Used by the table's entry points.
    static RecordingGL *Active(void);
    void Record(const char *name, std::initializer_list<double> args,
                const void *pointer = nullptr);
    void Record(GLCall call);
    struct Driver;
    Driver &State(void) { return *m_driver; }
    QRecursiveMutex &Mutex(void) const { return m_mutex; }
    void RecordLookup(const char *name);
    GLuint NextName(int kind);
    void *Map(void);
    void SetBufferSize(qint64 size);

  private:
    ZorvGLFunctions    m_table;
    mutable QRecursiveMutex m_mutex;
    std::unique_ptr<Driver> m_driver;
    QList<GLCall>      m_calls;
    QList<QByteArray>  m_lookups;
    GLuint             m_nextName[6] {1, 1, 1, 1, 1, 1};
    QByteArray         m_mapped;
    QByteArray         m_upload;
    qint64             m_bufferSize {0};
};

enum RecordingGLNameKind
{
    kGLNameTexture = 0,
    kGLNameBuffer,
    kGLNameFramebuffer,
    kGLNameFence,
    kGLNameShaderObject,    // shaders and programs share their names
    kGLNameFragmentProgram,
    kGLNameCount,
};

#endif // ZORV_TEST_RECORDINGGL_H
