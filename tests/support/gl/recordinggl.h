#ifndef ZORV_TEST_RECORDINGGL_H
#define ZORV_TEST_RECORDINGGL_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QSet>
#include <QStringList>
#include <QVector>

#include "zorvglfunctions.h"

// One GL call as the table saw it: its full name, its number arguments in
// order and the last pointer argument, if any.
struct GLCall
{
    QByteArray      m_name;
    QVector<double> m_args;
    const void     *m_pointer {nullptr};

    // "glViewport(0,0,640,480)"
    QString Text(void) const;
};

// A GL driver without a display: the table it hands out records every
// call, and answers from what the test scripted (extension string, limits,
// frame buffer status, mapping results, the procedures its context
// resolves). One exists at a time; calls may come from any thread.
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

    // Offers every procedure the render resolves, under one suffix, and
    // every extension that the render looks for.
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

    // Used by the table's entry points.
    static RecordingGL *Active(void);
    void Record(const char *name, std::initializer_list<double> args,
                const void *pointer = nullptr);
    void RecordLookup(const char *name);
    GLuint NextName(int kind);
    void *Map(void);
    void SetBufferSize(qint64 size);

  private:
    ZorvGLFunctions    m_table;
    mutable QMutex     m_mutex;
    QList<GLCall>      m_calls;
    QList<QByteArray>  m_lookups;
    GLuint             m_nextName[4] {1, 1, 1, 1};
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
};

#endif // ZORV_TEST_RECORDINGGL_H
