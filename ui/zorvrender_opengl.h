#ifndef ZORVRENDER_OPENGL_H
#define ZORVRENDER_OPENGL_H

#include <atomic>
#include <cstdint>
#include <list>
#include <map>

#include <QGLContext>
#include <QMap>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QRecursiveMutex>
#include <QSize>
#include <QString>
#include <QVector>

#include "zorvglfunctions.h"
#include "zorvrender.h"
#include "zorvuiexp.h"

class QBrush;
class QPaintDevice;
class QPen;
class UIEffects;

enum GLCapability
{
    kGLCapNone             = 0x0000,
    kGLCapMultiTexture     = 0x0001,
    kGLCapRectTextures     = 0x0002,
    kGLCapFragmentPrograms = 0x0004,
    kGLCapFrameBuffers     = 0x0008,
    kGLCapPixelBuffers     = 0x0010,
    kGLCapFenceNV          = 0x0020,
    kGLCapFenceApple       = 0x0040,
    kGLCapYCbCrMesa        = 0x0080,
    kGLCapYCbCrApple       = 0x0100,
    kGLCapMipmaps          = 0x0200,
    kGLCapShaders          = 0x0400,
    kGLCapVertexArrays     = 0x0800,
    kGLCapVertexBuffers    = 0x1000,
};

// What the render keeps per texture: enough to size, clear, upload,
// filter and draw it.
struct ZUI_PUBLIC GLTextureEntry
{
    GLTextureEntry() = default;
    ~GLTextureEntry();
    GLTextureEntry(const GLTextureEntry &) = delete;
    GLTextureEntry &operator=(const GLTextureEntry &) = delete;

    uint32_t       m_target {GL_TEXTURE_2D};
    // Upload buffer when no pixel buffer is used; made on first use.
    unsigned char *m_clientBuffer {nullptr};
    uint32_t       m_dataSize {0};
    uint32_t       m_dataType {GL_UNSIGNED_BYTE};
    uint32_t       m_dataFmt {GL_BGRA};
    uint32_t       m_internalFmt {GL_RGBA8};
    uint32_t       m_pbo {0};
    uint32_t       m_vbo {0};
    uint32_t       m_filter {GL_LINEAR};
    uint32_t       m_wrap {GL_CLAMP_TO_EDGE};
    QSize          m_size {0, 0};       // of the GL storage
    QSize          m_actSize {0, 0};    // what the caller asked for
    // Four corners in strip order, x and y each, then their texture
    // coordinates.
    float          m_vertexData[16] {};
};

// One OpenGL context that the user interface and the video path share.
// Every GL call happens between makeCurrent and doneCurrent, a counted
// lock on a recursive mutex: nested calls on one thread only count, and
// another thread waits until the count is back at zero. GL names are the
// handles callers keep; names the render did not make are ignored.
class ZUI_PUBLIC ZorvRenderOpenGL : public QGLContext, public ZorvRender
{
  public:
    // "opengl2" in the painter name makes the shader render, anything
    // else the fixed-function one. Without a paint device the context is
    // bare and a GL widget adopts it. A table given replaces the GL
    // library: such a render never makes a context current.
    static ZorvRenderOpenGL *Create(const QString &painter,
                                    QPaintDevice *device = nullptr,
                                    const ZorvGLFunctions *functions = nullptr);

    // The context must exist (its widget valid) first.
    void Init(void);
    bool IsRecommendedRenderer(void);

    void makeCurrent(void) override;
    void doneCurrent(void) override;

    void Release(void) override {}

    void MoveResizeWindow(const QRect &rect);
    void SetViewPort(const QRect &rect, bool viewportOnly = false);
    QRect GetViewPort(void) const { return m_viewport; }
    void Flush(bool useFence);
    void SetBlend(bool enable);
    void SetBackground(int r, int g, int b, int a);
    void SetFence(void);
    int GetFeatures(void) const { return m_featuresInUse; }
    int GetMaxTextureSize(void) const { return m_maxTexSize; }

    virtual void PushTransformation(const UIEffects &fx, QPointF &center) = 0;
    virtual void PopTransformation(void) = 0;
    virtual void SetColor(int /*r*/, int /*g*/, int /*b*/, int /*a*/) {}
    virtual uint CreateHelperTexture(void) { return 0; }
    virtual uint CreateShaderObject(const QString &vert,
                                    const QString &frag) = 0;
    virtual void DeleteShaderObject(uint obj) = 0;
    virtual void EnableShaderObject(uint obj) = 0;
    virtual void SetShaderParams(uint obj, const float *values,
                                 const char *uniform) = 0;
    virtual bool RectanglesAreAccelerated(void) { return false; }

    // Video sync through GLX entry points this platform never provides.
    bool HasGLXWaitVideoSyncSGI(void);
    unsigned int GetVideoSyncCount(void);
    void WaitForVideoSync(int div, int rem, unsigned int *count);
    static int (*g_glXGetVideoSyncSGI)(unsigned int *);
    static int (*g_glXWaitVideoSyncSGI)(int, int, unsigned int *);

    // Textures, pixel buffers and frame buffers.
    uint GetTextureType(bool &rect);
    static bool IsRectTexture(uint type);
    QSize GetTextureSize(uint type, const QSize &size);
    QSize GetTextureSize(uint tex);
    int GetTextureDataSize(uint tex);
    static int GetBufferSize(QSize size, uint fmt, uint type);
    uint CreateTexture(QSize actSize, bool usePBO, uint type,
                       uint dataType = GL_UNSIGNED_BYTE,
                       uint dataFmt = GL_BGRA, uint internalFmt = GL_RGBA8,
                       uint filter = GL_LINEAR, uint wrap = GL_CLAMP_TO_EDGE);
    // Binds the texture and leaves the render locked until UpdateTexture,
    // which the caller always calls for a texture of this render.
    void *GetTextureBuffer(uint tex, bool createBuffer = true);
    void UpdateTexture(uint tex, void *buf);
    void SetTextureFilters(uint tex, uint filt, uint wrap);
    void DeleteTexture(uint tex);
    bool CreateFrameBuffer(uint &fb, uint tex);
    void DeleteFrameBuffer(uint fb);
    void BindFramebuffer(uint fb);
    void ClearFramebuffer(void);

    // Drawing.
    void DrawBitmap(uint tex, uint target, const QRect &src,
                    const QRect &dst, uint prog, int alpha = 255,
                    int red = 255, int green = 255, int blue = 255);
    void DrawBitmap(uint *textures, uint textureCount, uint target,
                    const QRectF &src, const QRectF &dst, uint prog);
    void DrawRect(const QRect &area, const QBrush &fillBrush,
                  const QPen &linePen, int alpha);
    void DrawRoundRect(const QRect &area, int cornerRadius,
                       const QBrush &fillBrush, const QPen &linePen,
                       int alpha);
    void EnableTextures(uint tex, uint texType = 0);
    void DisableTextures(void);
    void ActiveTexture(uint activeTex);
    static void StoreBicubicWeights(float x, float *dst);

    // The once-per-process switch reads and messages, driver log and
    // video-sync check start over; for tests only.
    static void ResetProcessState(void);

  protected:
    ZorvRenderOpenGL(const QGLFormat &format, QPaintDevice *device,
                     RenderType type,
                     const ZorvGLFunctions *functions = nullptr);
    ZorvRenderOpenGL(const QGLFormat &format, RenderType type,
                     const ZorvGLFunctions *functions = nullptr);
    ~ZorvRenderOpenGL() override;

    virtual void DrawBitmapPriv(uint tex, const QRect &src, const QRect &dst,
                                uint prog, int alpha, int red, int green,
                                int blue) = 0;
    virtual void DrawBitmapPriv(uint *textures, uint textureCount,
                                const QRectF &src, const QRectF &dst,
                                uint prog) = 0;
    virtual void DrawRectPriv(const QRect &area, const QBrush &fillBrush,
                              const QPen &linePen, int alpha) = 0;
    virtual void DrawRoundRectPriv(const QRect &area, int cornerRadius,
                                   const QBrush &fillBrush,
                                   const QPen &linePen, int alpha) = 0;

    virtual void Init2DState(void);
    virtual void InitProcs(void);
    virtual bool InitFeatures(void);
    virtual void ResetVars(void);
    virtual void ResetProcs(void);
    virtual void SetMatrixView(void) = 0;
    virtual void DeleteOpenGLResources(void);
    virtual void DeleteShaders(void) = 0;

    QFunctionPointer GetProcAddress(const QString &proc) const;
    // A switch of a render's own, read once per process like the base's:
    // true when the variable exists, and then the message is logged once.
    static bool SwitchedOff(const char *name, const QString &message);
    // Reports a pending GL error under the given prefix; returns its code.
    int GLCheck(const QString &prefix, const char *file, int line);

    // Vertex caches, used inside a drawing operation that holds the lock.
    bool UpdateTextureVertices(uint tex, const QRect &src, const QRect &dst);
    bool UpdateTextureVertices(uint tex, const QRectF &src, const QRectF &dst);
    float *GetCachedVertices(uint type, const QRect &area);
    void ExpireVertices(int max = 0);
    void GetCachedVBO(uint type, const QRect &area);
    void ExpireVBOS(int max = 0);
    uint CreatePBO(uint tex);
    uint CreateVBO(void);
    bool ClearTexture(uint tex);
    void DeleteTextures(void);
    void DeleteFrameBuffers(void);

    // A rectangle and its primitive type, whole: x beyond 4095 or below
    // zero must not land on another rectangle's entry.
    struct RectKey
    {
        uint64_t m_position {0}; // left and top, 32 bits each
        uint64_t m_shape {0};    // width and height 24 bits, type 16
        bool operator<(const RectKey &o) const
        {
            return m_position != o.m_position ? m_position < o.m_position
                                              : m_shape < o.m_shape;
        }
        bool operator==(const RectKey &o) const
        {
            return m_position == o.m_position && m_shape == o.m_shape;
        }
    };
    static RectKey MakeRectKey(uint type, const QRect &area);

    struct CachedVertices
    {
        float                        m_data[8] {};
        std::list<RectKey>::iterator m_age;
    };
    struct CachedVBO
    {
        uint                         m_vbo {0};
        std::list<RectKey>::iterator m_age;
    };

    ZorvGLFunctions           m_gl;
    bool                      m_onTestTable {false}; // no context is ever made current

    QMap<uint, GLTextureEntry*> m_textures;
    QVector<uint>             m_framebuffers;
    uint                      m_fence {0};

    QRecursiveMutex           m_lock;
    int                       m_lockLevel {0};
    std::atomic<Qt::HANDLE>   m_lockOwner {nullptr};

    QString                   m_extensions;
    int                       m_extsSupported {kGLCapNone};
    int                       m_featuresInUse {kGLCapNone};
    int                       m_maxTexSize {0};
    int                       m_maxUnits {0};
    uint                      m_defaultTextureType {GL_TEXTURE_2D};

    QRect                     m_viewport;
    uint                      m_activeTex {0};
    uint                      m_activeTexType {0};
    uint                      m_activeFb {0};
    bool                      m_blend {false};
    uint32_t                  m_background {0};

    std::map<RectKey, CachedVertices> m_cachedVertices;
    std::list<RectKey>                m_vertexExpiry;   // oldest first
    std::map<RectKey, CachedVBO>      m_cachedVBOs;
    std::list<RectKey>                m_vboExpiry;      // oldest first

    // The texture whose pixel buffer GetTextureBuffer left mapped.
    uint                      m_mappedTexture {0};

  private:
    void Construct(void);
};

// Holds a render's lock for a scope; a null render is allowed.
class ZUI_PUBLIC OpenGLLocker
{
  public:
    explicit OpenGLLocker(ZorvRenderOpenGL *render);
    ~OpenGLLocker();
    OpenGLLocker(const OpenGLLocker &) = delete;
    OpenGLLocker &operator=(const OpenGLLocker &) = delete;

  private:
    ZorvRenderOpenGL *m_render;
};

#endif // ZORVRENDER_OPENGL_H
