#include "zorvrender_opengl.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include <QHash>
#include <QThread>
#include <QWidget>

#include "logging/zorvlogging.h"
#include "zorvrender_opengl1.h"
#include "zorvrender_opengl2.h"

#define LOC QString("OpenGL: ")

namespace
{
// Read by the first render that initialises and kept for the process, so
// that a second render neither reads the environment again nor repeats
// the messages.
struct ProcessState
{
    bool m_switchesRead {false};
    bool m_noMultiTexture {false};
    bool m_noVertexArrays {false};
    bool m_noFrameBuffers {false};
    bool m_noPixelBuffers {false};
    bool m_noVertexBuffers {false};
    bool m_noFences {false};
    bool m_noYCbCr {false};
    bool m_noMipmaps {false};
    bool m_rectChecked {false};
    bool m_rectsAllowed {true};
    bool m_driverLogged {false};
    bool m_videoSyncChecked {false};
    bool m_hasVideoSync {false};
    QHash<QByteArray, bool> m_renderSwitches;
};

ProcessState &Process(void)
{
    static ProcessState s_state;
    return s_state;
}

bool Switch(const char *name, const char *message)
{
    if (!qEnvironmentVariableIsSet(name))
        return false;
    LOG(VB_GENERAL, LOG_INFO, LOC + message);
    return true;
}

void ReadSwitches(void)
{
    ProcessState &state = Process();
    if (state.m_switchesRead)
        return;
    state.m_switchesRead    = true;
    state.m_noMultiTexture  = Switch("OPENGL_NOMULTITEX", "Disabling multi-texturing.");
    state.m_noVertexArrays  = Switch("OPENGL_NOVERTARRAY", "Disabling Vertex Arrays.");
    state.m_noFrameBuffers  = Switch("OPENGL_NOFBO", "Disabling Framebuffer Objects.");
    state.m_noPixelBuffers  = Switch("OPENGL_NOPBO", "Disabling Pixel Buffer Objects.");
    state.m_noVertexBuffers = Switch("OPENGL_NOVBO", "Disabling Vertex Buffer Objects.");
    state.m_noFences        = Switch("OPENGL_NOFENCE", "Disabling fences.");
    state.m_noYCbCr         = Switch("OPENGL_NOYCBCR", "Disabling YCbCr textures.");
    state.m_noMipmaps       = Switch("OPENGL_NOMIPMAP", "Disabling mipmapping.");
}

QString GLText(const GLubyte *text)
{
    return text ? QString::fromLatin1(reinterpret_cast<const char *>(text))
                : QString();
}

// What an incomplete frame buffer status means, by the registry's values
// (some of them are no longer named in the headers).
QString FrameBufferStatusText(GLenum status)
{
    switch (status)
    {
        case 0x8CD6: return "Frame buffer incomplete_ATTACHMENT";
        case 0x8CD7: return "Frame buffer incomplete_MISSING_ATTACHMENT";
        case 0x8CD8: return "Frame buffer incomplete_DUPLICATE_ATTACHMENT";
        case 0x8CD9: return "Frame buffer incomplete_DIMENSIONS";
        case 0x8CDA: return "Frame buffer incomplete_FORMATS";
        case 0x8CDB: return "Frame buffer incomplete_DRAW_BUFFER";
        case 0x8CDC: return "Frame buffer incomplete_READ_BUFFER";
        case 0x8CDD: return "Frame buffer unsupported.";
        default:
            return QString("Unknown frame buffer error %1.").arg(status);
    }
}
} // namespace

int (*ZorvRenderOpenGL::g_glXGetVideoSyncSGI)(unsigned int *) = nullptr;
int (*ZorvRenderOpenGL::g_glXWaitVideoSyncSGI)(int, int, unsigned int *) = nullptr;

GLTextureEntry::~GLTextureEntry()
{
    delete [] m_clientBuffer;
}

ZorvRenderOpenGL *ZorvRenderOpenGL::Create(const QString &painter,
                                           QPaintDevice *device,
                                           const ZorvGLFunctions *functions)
{
    QGLFormat format = QGLFormat::defaultFormat();
    format.setDepth(false);

    // Nothing on this platform tells whether the driver syncs to the
    // display's refresh.
    LOG(VB_GENERAL, LOG_WARNING,
        LOC + "Could not determine whether Sync to VBlank is enabled.");

    if (painter.contains("opengl2"))
    {
        if (device)
            return new ZorvRenderOpenGL2(format, device, functions);
        return new ZorvRenderOpenGL2(format, functions);
    }
    if (device)
        return new ZorvRenderOpenGL1(format, device, functions);
    return new ZorvRenderOpenGL1(format, functions);
}

ZorvRenderOpenGL::ZorvRenderOpenGL(const QGLFormat &format,
                                   QPaintDevice *device, RenderType type,
                                   const ZorvGLFunctions *functions)
    : QGLContext(format, device), ZorvRender(type)
{
    m_onTestTable = functions != nullptr;
    m_gl = functions ? *functions : ZorvGLFunctions::FromLibrary();
    Construct();
}

ZorvRenderOpenGL::ZorvRenderOpenGL(const QGLFormat &format, RenderType type,
                                   const ZorvGLFunctions *functions)
    : QGLContext(format), ZorvRender(type)
{
    m_onTestTable = functions != nullptr;
    m_gl = functions ? *functions : ZorvGLFunctions::FromLibrary();
    Construct();
}

void ZorvRenderOpenGL::Construct(void)
{
    ResetVars();
    ResetProcs();
}

ZorvRenderOpenGL::~ZorvRenderOpenGL()
{
    // The GL objects went with the subclass; only our records remain.
    qDeleteAll(m_textures);
    m_textures.clear();
}

void ZorvRenderOpenGL::ResetProcessState(void)
{
    Process() = ProcessState();
}

void ZorvRenderOpenGL::Init(void)
{
    OpenGLLocker locker(this);
    InitProcs();
    Init2DState();
    InitFeatures();
    LOG(VB_GENERAL, LOG_INFO, LOC + "Initialised ZorvRenderOpenGL");
}

bool ZorvRenderOpenGL::IsRecommendedRenderer(void)
{
    OpenGLLocker locker(this);
    QString renderer = GLText(m_gl.GetString(GL_RENDERER));

    if (!format().directRendering())
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC + "OpenGL is using software rendering.");
        return false;
    }
    if (renderer.contains("Software Rasterizer", Qt::CaseInsensitive))
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC + "OpenGL is using software rasterizer.");
        return false;
    }
    if (renderer.contains("softpipe", Qt::CaseInsensitive))
    {
        LOG(VB_GENERAL, LOG_WARNING,
            LOC + "OpenGL seems to be using software fallback. Please check "
                  "your OpenGL driver installation, configuration, and "
                  "device permissions.");
        return false;
    }
    return true;
}

void ZorvRenderOpenGL::makeCurrent(void)
{
    m_lock.lock();
    if (!m_onTestTable && QGLContext::currentContext() != this)
        QGLContext::makeCurrent();
    if (m_lockLevel++ == 0)
        m_lockOwner = QThread::currentThreadId();
}

void ZorvRenderOpenGL::doneCurrent(void)
{
    // Unlocking a mutex this thread does not hold is undefined, so an
    // unmatched call is only reported. The level is this thread's to read
    // only once it is known to hold the lock.
    if (m_lockOwner != QThread::currentThreadId() || m_lockLevel <= 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Mis-matched calls to makeCurrent()");
        return;
    }
    if (--m_lockLevel == 0)
    {
        m_lockOwner = nullptr;
        if (!m_onTestTable)
            QGLContext::doneCurrent();
    }
    m_lock.unlock();
}

void ZorvRenderOpenGL::MoveResizeWindow(const QRect &rect)
{
    auto *widget = dynamic_cast<QWidget *>(device());
    if (widget)
        widget->setGeometry(rect);
}

void ZorvRenderOpenGL::SetViewPort(const QRect &rect, bool viewportOnly)
{
    if (rect == m_viewport)
        return;
    OpenGLLocker locker(this);
    m_viewport = rect;
    m_gl.Viewport(rect.left(), rect.top(), rect.width(), rect.height());
    if (!viewportOnly)
        SetMatrixView();
}

void ZorvRenderOpenGL::Flush(bool useFence)
{
    OpenGLLocker locker(this);
    if (useFence && m_fence)
    {
        if (m_featuresInUse & kGLCapFenceApple)
        {
            m_gl.SetFenceAPPLE(m_fence);
            m_gl.FinishFenceAPPLE(m_fence);
            return;
        }
        if (m_featuresInUse & kGLCapFenceNV)
        {
            m_gl.SetFenceNV(m_fence, GL_ALL_COMPLETED_NV);
            m_gl.FinishFenceNV(m_fence);
            return;
        }
    }
    m_gl.Flush();
}

void ZorvRenderOpenGL::SetBlend(bool enable)
{
    OpenGLLocker locker(this);
    if (enable && !m_blend)
        m_gl.Enable(GL_BLEND);
    else if (!enable && m_blend)
        m_gl.Disable(GL_BLEND);
    m_blend = enable;
}

void ZorvRenderOpenGL::SetBackground(int r, int g, int b, int a)
{
    uint32_t packed = (uint32_t(r & 0xff) << 24) | (uint32_t(g & 0xff) << 16) |
                      (uint32_t(b & 0xff) << 8) | uint32_t(a & 0xff);
    if (packed == m_background)
        return;
    OpenGLLocker locker(this);
    m_background = packed;
    m_gl.ClearColor(r / 255.0F, g / 255.0F, b / 255.0F, a / 255.0F);
}

void ZorvRenderOpenGL::SetFence(void)
{
    OpenGLLocker locker(this);
    if (m_featuresInUse & kGLCapFenceApple)
    {
        m_gl.GenFencesAPPLE(1, &m_fence);
        if (m_fence)
            LOG(VB_PLAYBACK, LOG_INFO, LOC + "Using GL_APPLE_fence");
    }
    else if (m_featuresInUse & kGLCapFenceNV)
    {
        m_gl.GenFencesNV(1, &m_fence);
        if (m_fence)
            LOG(VB_PLAYBACK, LOG_INFO, LOC + "Using GL_NV_fence");
    }
}

bool ZorvRenderOpenGL::HasGLXWaitVideoSyncSGI(void)
{
    ProcessState &state = Process();
    if (!state.m_videoSyncChecked)
    {
        state.m_videoSyncChecked = true;
        makeCurrent();
        state.m_hasVideoSync = g_glXGetVideoSyncSGI && g_glXWaitVideoSyncSGI;
        doneCurrent();
    }
    return state.m_hasVideoSync;
}

unsigned int ZorvRenderOpenGL::GetVideoSyncCount(void)
{
    unsigned int count = 0;
    if (HasGLXWaitVideoSyncSGI())
        g_glXGetVideoSyncSGI(&count);
    return count;
}

void ZorvRenderOpenGL::WaitForVideoSync(int div, int rem, unsigned int *count)
{
    if (!HasGLXWaitVideoSyncSGI())
        return;
    OpenGLLocker locker(this);
    g_glXWaitVideoSyncSGI(div, rem, count);
}

int ZorvRenderOpenGL::GLCheck(const QString &prefix, const char *file,
                              int line)
{
    GLenum error = m_gl.GetError();
    if (error)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("%1: %2 @ %3, %4").arg(prefix)
            .arg(error).arg(file).arg(line));
    }
    return static_cast<int>(error);
}

QFunctionPointer ZorvRenderOpenGL::GetProcAddress(const QString &proc) const
{
    // Only the context's own lookup: an OpenGL ES library, present on
    // desktop systems too, would hand a desktop context entry points of
    // another API.
    static const char *kSuffixes[] = { "", "ARB", "EXT", "OES" };
    if (m_gl.GetProcAddress)
    {
        for (const char *suffix : kSuffixes)
        {
            QByteArray name = (proc + suffix).toLatin1();
            QFunctionPointer result = m_gl.GetProcAddress(this, name.constData());
            if (result)
                return result;
        }
    }
    LOG(VB_GENERAL, LOG_DEBUG, LOC + QString("Extension not found: %1").arg(proc));
    return nullptr;
}

bool ZorvRenderOpenGL::SwitchedOff(const char *name, const QString &message)
{
    ProcessState &state = Process();
    auto it = state.m_renderSwitches.constFind(name);
    if (it != state.m_renderSwitches.constEnd())
        return *it;
    bool off = qEnvironmentVariableIsSet(name);
    if (off)
        LOG(VB_GENERAL, LOG_INFO, message);
    state.m_renderSwitches.insert(name, off);
    return off;
}

void ZorvRenderOpenGL::InitProcs(void)
{
    m_extensions = GLText(m_gl.GetString(GL_EXTENSIONS));

#define RESOLVE(member, name) \
    m_gl.member = reinterpret_cast<decltype(m_gl.member)>(GetProcAddress(name))
    RESOLVE(TexImage1D, "glTexImage1D");
    RESOLVE(ActiveTexture, "glActiveTexture");
    RESOLVE(MapBuffer, "glMapBuffer");
    RESOLVE(BindBuffer, "glBindBuffer");
    RESOLVE(GenBuffers, "glGenBuffers");
    RESOLVE(BufferData, "glBufferData");
    RESOLVE(UnmapBuffer, "glUnmapBuffer");
    RESOLVE(DeleteBuffers, "glDeleteBuffers");
    RESOLVE(GenFramebuffers, "glGenFramebuffers");
    RESOLVE(BindFramebuffer, "glBindFramebuffer");
    RESOLVE(FramebufferTexture2D, "glFramebufferTexture2D");
    RESOLVE(CheckFramebufferStatus, "glCheckFramebufferStatus");
    RESOLVE(DeleteFramebuffers, "glDeleteFramebuffers");
    RESOLVE(GenFencesNV, "glGenFencesNV");
    RESOLVE(DeleteFencesNV, "glDeleteFencesNV");
    RESOLVE(SetFenceNV, "glSetFenceNV");
    RESOLVE(FinishFenceNV, "glFinishFenceNV");
    RESOLVE(GenFencesAPPLE, "glGenFencesAPPLE");
    RESOLVE(DeleteFencesAPPLE, "glDeleteFencesAPPLE");
    RESOLVE(SetFenceAPPLE, "glSetFenceAPPLE");
    RESOLVE(FinishFenceAPPLE, "glFinishFenceAPPLE");
#undef RESOLVE
}

void ZorvRenderOpenGL::Init2DState(void)
{
    SetBlend(false);
    m_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    m_gl.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    m_gl.Disable(GL_DEPTH_TEST);
    m_gl.DepthMask(GL_FALSE);
    m_gl.Disable(GL_CULL_FACE);
    m_gl.ClearColor(0.0F, 0.0F, 0.0F, 0.0F);
    m_gl.Clear(GL_COLOR_BUFFER_BIT);
    Flush(true);
}

bool ZorvRenderOpenGL::InitFeatures(void)
{
    ReadSwitches();
    ProcessState &state = Process();

    GLint maxSize = 0;
    GLint maxUnits = 0;
    m_gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_gl.GetIntegerv(GL_MAX_TEXTURE_UNITS, &maxUnits);
    m_maxUnits = maxUnits;
    m_maxTexSize = maxSize ? maxSize : 512;

    m_extensions = GLText(m_gl.GetString(GL_EXTENSIONS));
    bool rects = false;
    m_defaultTextureType = GetTextureType(rects);
    if (rects)
        m_extsSupported |= kGLCapRectTextures;

    auto has = [this](const char *ext) { return m_extensions.contains(ext); };
    bool buffers = m_gl.MapBuffer && m_gl.BindBuffer && m_gl.GenBuffers &&
                   m_gl.DeleteBuffers && m_gl.BufferData && m_gl.UnmapBuffer;

    if (has("GL_ARB_multitexture") && m_gl.ActiveTexture &&
        !state.m_noMultiTexture)
    {
        m_extsSupported |= kGLCapMultiTexture;
        if (m_maxUnits <= 2)
        {
            LOG(VB_GENERAL, LOG_ERR,
                LOC + "Insufficient texture units for advanced OpenGL features.");
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Multi-texturing not supported. "
                                       "Certain OpenGL features will not work");
    }

    if (has("GL_EXT_vertex_array") && !state.m_noVertexArrays)
    {
        m_extsSupported |= kGLCapVertexArrays;
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "GL_EXT_vertex_array extension not "
                                       "supported. This may not work");
    }

    if (has("GL_EXT_framebuffer_object") && m_gl.GenFramebuffers &&
        m_gl.BindFramebuffer && m_gl.FramebufferTexture2D &&
        m_gl.DeleteFramebuffers && m_gl.CheckFramebufferStatus &&
        !state.m_noFrameBuffers)
        m_extsSupported |= kGLCapFrameBuffers;

    if (has("GL_ARB_pixel_buffer_object") && buffers && !state.m_noPixelBuffers)
        m_extsSupported |= kGLCapPixelBuffers;

    if (has("GL_ARB_vertex_buffer_object") && buffers &&
        !state.m_noVertexBuffers)
        m_extsSupported |= kGLCapVertexBuffers;

    if (has("GL_NV_fence") && m_gl.GenFencesNV && m_gl.DeleteFencesNV &&
        m_gl.SetFenceNV && m_gl.FinishFenceNV && !state.m_noFences)
        m_extsSupported |= kGLCapFenceNV;

    if (has("GL_APPLE_fence") && m_gl.GenFencesAPPLE &&
        m_gl.DeleteFencesAPPLE && m_gl.SetFenceAPPLE &&
        m_gl.FinishFenceAPPLE && !state.m_noFences)
        m_extsSupported |= kGLCapFenceApple;

    if (has("GL_MESA_ycbcr_texture") && !state.m_noYCbCr)
        m_extsSupported |= kGLCapYCbCrMesa;

    if (has("GL_APPLE_ycbcr_422") && !state.m_noYCbCr)
        m_extsSupported |= kGLCapYCbCrApple;

    if (has("GL_SGIS_generate_mipmap") && !state.m_noMipmaps)
        m_extsSupported |= kGLCapMipmaps;

    if (!state.m_driverLogged)
    {
        state.m_driverLogged = true;
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("OpenGL vendor  : %1")
            .arg(GLText(m_gl.GetString(GL_VENDOR))));
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("OpenGL renderer: %1")
            .arg(GLText(m_gl.GetString(GL_RENDERER))));
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("OpenGL version : %1")
            .arg(GLText(m_gl.GetString(GL_VERSION))));
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("Max texture size: %1 x %2")
            .arg(m_maxTexSize).arg(m_maxTexSize));
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("Max texture units: %1")
            .arg(m_maxUnits));
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("Direct rendering: %1")
            .arg(format().directRendering() ? "Yes" : "No"));
    }

    m_featuresInUse = m_extsSupported;
    if (m_featuresInUse & kGLCapPixelBuffers)
        LOG(VB_GENERAL, LOG_INFO, LOC + "PixelBufferObject support available");
    return true;
}

void ZorvRenderOpenGL::ResetVars(void)
{
    m_fence               = 0;
    m_lockLevel           = 0;
    m_extensions.clear();
    m_extsSupported       = kGLCapNone;
    m_featuresInUse       = kGLCapNone;
    m_maxTexSize          = 0;
    m_maxUnits            = 0;
    m_defaultTextureType  = GL_TEXTURE_2D;
    m_viewport            = QRect();
    m_activeTex           = 0;
    m_activeTexType       = 0;
    m_activeFb            = 0;
    m_blend               = false;
    m_background          = 0;
}

void ZorvRenderOpenGL::ResetProcs(void)
{
    m_extensions.clear();
    m_gl.TexImage1D             = nullptr;
    m_gl.ActiveTexture          = nullptr;
    m_gl.MapBuffer              = nullptr;
    m_gl.BindBuffer             = nullptr;
    m_gl.GenBuffers             = nullptr;
    m_gl.BufferData             = nullptr;
    m_gl.UnmapBuffer            = nullptr;
    m_gl.DeleteBuffers          = nullptr;
    m_gl.GenFramebuffers        = nullptr;
    m_gl.BindFramebuffer        = nullptr;
    m_gl.FramebufferTexture2D   = nullptr;
    m_gl.CheckFramebufferStatus = nullptr;
    m_gl.DeleteFramebuffers     = nullptr;
    m_gl.GenFencesNV            = nullptr;
    m_gl.DeleteFencesNV         = nullptr;
    m_gl.SetFenceNV             = nullptr;
    m_gl.FinishFenceNV          = nullptr;
    m_gl.GenFencesAPPLE         = nullptr;
    m_gl.DeleteFencesAPPLE      = nullptr;
    m_gl.SetFenceAPPLE          = nullptr;
    m_gl.FinishFenceAPPLE       = nullptr;
}

// Textures, pixel buffers and frame buffers

uint ZorvRenderOpenGL::GetTextureType(bool &rect)
{
    ProcessState &state = Process();
    if (!state.m_rectChecked)
    {
        state.m_rectChecked = true;
        if (qEnvironmentVariableIsSet("OPENGL_NORECT"))
        {
            state.m_rectsAllowed = false;
            LOG(VB_GENERAL, LOG_INFO, LOC + "Disabling NPOT textures.");
        }
    }

    uint type = GL_TEXTURE_2D;
    if (state.m_rectsAllowed &&
        (m_extensions.contains("GL_NV_texture_rectangle") ||
         m_extensions.contains("GL_ARB_texture_rectangle") ||
         m_extensions.contains("GL_EXT_texture_rectangle")))
        type = GL_TEXTURE_RECTANGLE;

    rect = type != GL_TEXTURE_2D;
    return type;
}

bool ZorvRenderOpenGL::IsRectTexture(uint type)
{
    return type == GL_TEXTURE_RECTANGLE;
}

QSize ZorvRenderOpenGL::GetTextureSize(uint type, const QSize &size)
{
    if (IsRectTexture(type))
        return size;

    // Sides too large for an int come out negative, which every size
    // check below turns away.
    auto side = [](int want)
    {
        int64_t result = 64;
        while (result < want)
            result *= 2;
        return static_cast<int>(result);
    };
    return { side(size.width()), side(size.height()) };
}

QSize ZorvRenderOpenGL::GetTextureSize(uint tex)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return { -1, -1 };
    return (*it)->m_size;
}

int ZorvRenderOpenGL::GetTextureDataSize(uint tex)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return 0;
    return static_cast<int>((*it)->m_dataSize);
}

int ZorvRenderOpenGL::GetBufferSize(QSize size, uint fmt, uint type)
{
    int64_t bytesPerPixel = 0;
    switch (fmt)
    {
        case GL_BGRA:
        case GL_RGBA:
            bytesPerPixel = 4;
            break;
        case GL_YCBCR_MESA:
        case GL_YCBCR_422_APPLE:
        case GL_RGB_422_APPLE:
            bytesPerPixel = 2;
            break;
        default:
            break;
    }

    int64_t factor = 0;
    switch (type)
    {
        case GL_FLOAT:
            factor = 4;
            break;
        case GL_UNSIGNED_SHORT_8_8_MESA:
            factor = 2;
            break;
        case GL_UNSIGNED_BYTE:
            factor = 1;
            break;
        default:
            break;
    }

    if (!bytesPerPixel || !factor || size.width() <= 0 || size.height() <= 0)
        return 0;
    int64_t bytes = int64_t(size.width()) * size.height() * bytesPerPixel * factor;
    // A buffer whose size an int cannot hold cannot be described to GL.
    return bytes > INT32_MAX ? 0 : static_cast<int>(bytes);
}

uint ZorvRenderOpenGL::CreateTexture(QSize actSize, bool usePBO, uint type,
                                     uint dataType, uint dataFmt,
                                     uint internalFmt, uint filter, uint wrap)
{
    if (!type)
        type = m_defaultTextureType;

    QSize totSize = GetTextureSize(type, actSize);

    makeCurrent();
    EnableTextures(0, type);

    GLuint tex = 0;
    m_gl.GenTextures(1, &tex);
    m_gl.BindTexture(type, tex);

    if (tex)
    {
        auto *entry = new GLTextureEntry;
        entry->m_target      = type;
        entry->m_dataType    = dataType;
        entry->m_dataFmt     = dataFmt;
        entry->m_internalFmt = internalFmt;
        entry->m_size        = totSize;
        entry->m_actSize     = actSize;
        entry->m_dataSize    = static_cast<uint32_t>(
            GetBufferSize(actSize, dataFmt, dataType));
        m_textures.insert(tex, entry);

        if (ClearTexture(tex) && entry->m_dataSize)
        {
            SetTextureFilters(tex, filter, wrap);
            if (usePBO)
                entry->m_pbo = CreatePBO(tex);
            if (m_featuresInUse & kGLCapVertexBuffers)
                entry->m_vbo = CreateVBO();
        }
        else
        {
            DeleteTexture(tex);
            tex = 0;
        }
    }

    Flush(true);
    doneCurrent();
    return tex;
}

bool ZorvRenderOpenGL::ClearTexture(uint tex)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return false;
    GLTextureEntry *entry = *it;

    int size = GetBufferSize(entry->m_size, entry->m_dataFmt, entry->m_dataType);
    if (!size)
        return false;

    std::unique_ptr<unsigned char[]> zeros(new (std::nothrow) unsigned char[size]());
    if (!zeros)
        return false;

    if (entry->m_target == GL_TEXTURE_1D && m_gl.TexImage1D)
    {
        m_gl.TexImage1D(entry->m_target, 0, entry->m_internalFmt,
                        entry->m_size.width(), 0, entry->m_dataFmt,
                        entry->m_dataType, zeros.get());
    }
    else
    {
        m_gl.TexImage2D(entry->m_target, 0, entry->m_internalFmt,
                        entry->m_size.width(), entry->m_size.height(), 0,
                        entry->m_dataFmt, entry->m_dataType, zeros.get());
    }
    return true;
}

uint ZorvRenderOpenGL::CreatePBO(uint tex)
{
    if (!(m_featuresInUse & kGLCapPixelBuffers))
        return 0;
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return 0;
    GLTextureEntry *entry = *it;

    m_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    m_gl.TexImage2D(entry->m_target, 0, entry->m_internalFmt,
                    entry->m_size.width(), entry->m_size.height(), 0,
                    entry->m_dataFmt, entry->m_dataType, nullptr);
    GLuint pbo = 0;
    m_gl.GenBuffers(1, &pbo);
    m_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    Flush(true);
    return pbo;
}

uint ZorvRenderOpenGL::CreateVBO(void)
{
    if (!(m_featuresInUse & kGLCapVertexBuffers))
        return 0;
    GLuint vbo = 0;
    m_gl.GenBuffers(1, &vbo);
    return vbo;
}

void *ZorvRenderOpenGL::GetTextureBuffer(uint tex, bool createBuffer)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return nullptr;
    GLTextureEntry *entry = *it;

    makeCurrent(); // until UpdateTexture
    EnableTextures(tex);
    m_gl.BindTexture(entry->m_target, tex);

    if (!createBuffer)
        return nullptr;

    if (entry->m_pbo)
    {
        m_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, entry->m_pbo);
        m_gl.BufferData(GL_PIXEL_UNPACK_BUFFER, entry->m_dataSize, nullptr,
                        GL_STREAM_DRAW);
        void *mapped = m_gl.MapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY);
        if (mapped)
        {
            m_mappedTexture = tex;
            return mapped;
        }
        // Left bound, the buffer would be the source of every later
        // upload from client memory.
        m_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        return nullptr;
    }

    if (!entry->m_clientBuffer)
        entry->m_clientBuffer = new (std::nothrow) unsigned char[entry->m_dataSize]();
    return entry->m_clientBuffer;
}

void ZorvRenderOpenGL::UpdateTexture(uint tex, void *buf)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return;
    GLTextureEntry *entry = *it;
    const QSize &size = entry->m_actSize;

    if (entry->m_pbo && m_mappedTexture == tex)
    {
        m_mappedTexture = 0;
        m_gl.UnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        m_gl.TexSubImage2D(entry->m_target, 0, 0, 0, size.width(),
                           size.height(), entry->m_dataFmt,
                           entry->m_dataType, nullptr);
        m_gl.BindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    }
    else if (buf)
    {
        m_gl.TexSubImage2D(entry->m_target, 0, 0, 0, size.width(),
                           size.height(), entry->m_dataFmt,
                           entry->m_dataType, buf);
    }

    doneCurrent();
}

void ZorvRenderOpenGL::SetTextureFilters(uint tex, uint filt, uint wrap)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return;
    GLTextureEntry *entry = *it;

    bool mipmaps = (m_featuresInUse & kGLCapMipmaps) &&
                   !IsRectTexture(entry->m_target);
    if (filt == GL_LINEAR_MIPMAP_LINEAR && !mipmaps)
        filt = GL_LINEAR;

    makeCurrent();
    EnableTextures(tex);
    entry->m_filter = filt;
    entry->m_wrap = wrap;
    uint type = entry->m_target;
    m_gl.BindTexture(type, tex);

    uint magFilter = filt;
    if (filt == GL_LINEAR_MIPMAP_LINEAR)
    {
        m_gl.Hint(GL_GENERATE_MIPMAP_HINT, GL_NICEST);
        m_gl.TexParameteri(type, GL_GENERATE_MIPMAP, GL_TRUE);
        magFilter = GL_LINEAR;
    }
    m_gl.TexParameteri(type, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filt));
    m_gl.TexParameteri(type, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(magFilter));
    m_gl.TexParameteri(type, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap));
    if (type != GL_TEXTURE_1D)
        m_gl.TexParameteri(type, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrap));
    doneCurrent();
}

void ZorvRenderOpenGL::DeleteTexture(uint tex)
{
    auto it = m_textures.find(tex);
    if (it == m_textures.end())
        return;
    GLTextureEntry *entry = *it;

    makeCurrent();
    GLuint name = tex;
    m_gl.DeleteTextures(1, &name);
    if (entry->m_pbo)
        m_gl.DeleteBuffers(1, &entry->m_pbo);
    if (entry->m_vbo)
        m_gl.DeleteBuffers(1, &entry->m_vbo);
    if (m_mappedTexture == tex)
        m_mappedTexture = 0;
    delete entry;
    m_textures.erase(it);
    Flush(true);
    doneCurrent();
}

void ZorvRenderOpenGL::DeleteTextures(void)
{
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it)
    {
        GLuint name = it.key();
        m_gl.DeleteTextures(1, &name);
        if ((*it)->m_pbo)
            m_gl.DeleteBuffers(1, &(*it)->m_pbo);
        if ((*it)->m_vbo)
            m_gl.DeleteBuffers(1, &(*it)->m_vbo);
        delete *it;
    }
    m_textures.clear();
    m_mappedTexture = 0;
    Flush(true);
}

bool ZorvRenderOpenGL::CreateFrameBuffer(uint &fb, uint tex)
{
    if (!(m_featuresInUse & kGLCapFrameBuffers))
        return false;
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return false;
    GLTextureEntry *entry = *it;

    makeCurrent();
    GLCheck("OpenGL", __FILE__, __LINE__);

    EnableTextures(tex);
    QRect viewport = m_viewport;
    const QSize &size = entry->m_size;
    m_gl.Viewport(0, 0, size.width(), size.height());

    GLuint glfb = 0;
    m_gl.GenFramebuffers(1, &glfb);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, glfb);
    m_gl.BindTexture(entry->m_target, tex);
    m_gl.TexImage2D(entry->m_target, 0, entry->m_internalFmt, size.width(),
                    size.height(), 0, entry->m_dataFmt, entry->m_dataType,
                    nullptr);
    m_gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                              entry->m_target, tex, 0);
    GLenum status = m_gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    // The window is bound now, whatever was before: a later bind of that
    // frame buffer must not be skipped as already done.
    m_activeFb = 0;
    m_gl.Viewport(viewport.left(), viewport.top(), viewport.width(),
                  viewport.height());

    bool success = status == GL_FRAMEBUFFER_COMPLETE;
    if (success)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("Created frame buffer object (%1x%2).")
            .arg(size.width()).arg(size.height()));
    }
    else
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + FrameBufferStatusText(status));
    }

    if (success)
        m_framebuffers.push_back(glfb);
    else
        m_gl.DeleteFramebuffers(1, &glfb);

    Flush(true);
    GLCheck("OpenGL", __FILE__, __LINE__);
    doneCurrent();

    fb = glfb;
    return success;
}

void ZorvRenderOpenGL::DeleteFrameBuffer(uint fb)
{
    int index = m_framebuffers.indexOf(fb);
    if (index < 0)
        return;
    makeCurrent();
    GLuint name = fb;
    m_gl.DeleteFramebuffers(1, &name);
    m_framebuffers.remove(index);
    Flush(true);
    doneCurrent();
}

void ZorvRenderOpenGL::DeleteFrameBuffers(void)
{
    for (uint fb : qAsConst(m_framebuffers))
    {
        GLuint name = fb;
        m_gl.DeleteFramebuffers(1, &name);
    }
    m_framebuffers.clear();
    Flush(true);
}

void ZorvRenderOpenGL::BindFramebuffer(uint fb)
{
    if ((fb && !m_framebuffers.contains(fb)) || fb == m_activeFb)
        return;
    makeCurrent();
    m_gl.BindFramebuffer(GL_FRAMEBUFFER, fb);
    doneCurrent();
    m_activeFb = fb;
}

void ZorvRenderOpenGL::ClearFramebuffer(void)
{
    OpenGLLocker locker(this);
    m_gl.Clear(GL_COLOR_BUFFER_BIT);
}

// Drawing

void ZorvRenderOpenGL::DrawBitmap(uint tex, uint target, const QRect &src,
                                  const QRect &dst, uint prog, int alpha,
                                  int red, int green, int blue)
{
    if (!tex || !m_textures.contains(tex))
        return;
    if (target && !m_framebuffers.contains(target))
        target = 0;

    makeCurrent();
    BindFramebuffer(target);
    DrawBitmapPriv(tex, src, dst, prog, alpha, red, green, blue);
    doneCurrent();
}

void ZorvRenderOpenGL::DrawBitmap(uint *textures, uint textureCount,
                                  uint target, const QRectF &src,
                                  const QRectF &dst, uint prog)
{
    if (!textures || !textureCount)
        return;
    if (target && !m_framebuffers.contains(target))
        target = 0;

    makeCurrent();
    BindFramebuffer(target);
    DrawBitmapPriv(textures, textureCount, src, dst, prog);
    doneCurrent();
}

void ZorvRenderOpenGL::DrawRect(const QRect &area, const QBrush &fillBrush,
                                const QPen &linePen, int alpha)
{
    makeCurrent();
    BindFramebuffer(0);
    DrawRectPriv(area, fillBrush, linePen, alpha);
    doneCurrent();
}

void ZorvRenderOpenGL::DrawRoundRect(const QRect &area, int cornerRadius,
                                     const QBrush &fillBrush,
                                     const QPen &linePen, int alpha)
{
    makeCurrent();
    BindFramebuffer(0);
    DrawRoundRectPriv(area, cornerRadius, fillBrush, linePen, alpha);
    doneCurrent();
}

// Texture edges in pixels, normalised for every target but the rectangle
// one, and the destination's corners, stored in strip order. Source rows
// are in GL order, row 0 at t = 0, so the destination's top edge takes the
// source's bottom one.
static void StoreTextureVertices(GLTextureEntry *entry, float leftS,
                                 float rightS, float topT, float bottomT,
                                 float leftX, float topY, float rightX,
                                 float bottomY)
{
    if (!ZorvRenderOpenGL::IsRectTexture(entry->m_target))
    {
        leftS   /= entry->m_size.width();
        rightS  /= entry->m_size.width();
        topT    /= entry->m_size.height();
        bottomT /= entry->m_size.height();
    }
    const float data[16] = {
        leftX, topY, leftX, bottomY, rightX, topY, rightX, bottomY,
        leftS, bottomT, leftS, topT, rightS, bottomT, rightS, topT,
    };
    std::copy(data, data + 16, entry->m_vertexData);
}

bool ZorvRenderOpenGL::UpdateTextureVertices(uint tex, const QRect &src,
                                             const QRect &dst)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return false;
    GLTextureEntry *entry = *it;

    // The destination never stretches beyond what the source gives.
    int width  = std::min(src.width(), entry->m_size.width());
    int height = std::min(src.height(), entry->m_size.height());
    StoreTextureVertices(entry, src.left(), src.left() + width, src.top(),
                         src.top() + height, dst.left(), dst.top(),
                         dst.left() + std::min(width, dst.width()),
                         dst.top() + std::min(height, dst.height()));
    return true;
}

bool ZorvRenderOpenGL::UpdateTextureVertices(uint tex, const QRectF &src,
                                             const QRectF &dst)
{
    auto it = m_textures.constFind(tex);
    if (it == m_textures.constEnd())
        return false;
    StoreTextureVertices(*it, src.x(), src.x() + src.width(), src.y(),
                         src.y() + src.height(), dst.x(), dst.y(),
                         dst.x() + dst.width(), dst.y() + dst.height());
    return true;
}

ZorvRenderOpenGL::RectKey ZorvRenderOpenGL::MakeRectKey(uint type,
                                                        const QRect &area)
{
    RectKey key;
    key.m_position = uint64_t(uint32_t(area.left())) |
                     (uint64_t(uint32_t(area.top())) << 32);
    key.m_shape = (uint64_t(uint32_t(area.width())) & 0xFFFFFF) |
                  ((uint64_t(uint32_t(area.height())) & 0xFFFFFF) << 24) |
                  (uint64_t(type & 0xFFFF) << 48);
    return key;
}

float *ZorvRenderOpenGL::GetCachedVertices(uint type, const QRect &area)
{
    RectKey key = MakeRectKey(type, area);
    auto it = m_cachedVertices.find(key);
    if (it != m_cachedVertices.end())
    {
        m_vertexExpiry.splice(m_vertexExpiry.end(), m_vertexExpiry,
                              it->second.m_age);
        return it->second.m_data;
    }

    float left   = area.left();
    float top    = area.top();
    float right  = left + area.width();
    float bottom = top + area.height();

    CachedVertices entry;
    const float strip[8] = { left, top, left, bottom, right, top, right, bottom };
    const float loop[8]  = { left, top, left, bottom, right, bottom, right, top };
    const float *corners = type == GL_LINE_LOOP ? loop : strip;
    std::copy(corners, corners + 8, entry.m_data);
    m_vertexExpiry.push_back(key);
    entry.m_age = std::prev(m_vertexExpiry.end());
    float *result = m_cachedVertices.emplace(key, entry).first->second.m_data;
    ExpireVertices(500);
    return result;
}

void ZorvRenderOpenGL::ExpireVertices(int max)
{
    while (m_vertexExpiry.size() > static_cast<size_t>(std::max(max, 0)))
    {
        m_cachedVertices.erase(m_vertexExpiry.front());
        m_vertexExpiry.pop_front();
    }
}

void ZorvRenderOpenGL::GetCachedVBO(uint type, const QRect &area)
{
    // Without buffer objects there is nothing to bind, and the buffer
    // procedures may not even be there.
    if (!(m_featuresInUse & kGLCapVertexBuffers))
        return;

    RectKey key = MakeRectKey(type, area);
    auto it = m_cachedVBOs.find(key);
    if (it != m_cachedVBOs.end())
    {
        m_vboExpiry.splice(m_vboExpiry.end(), m_vboExpiry, it->second.m_age);
        m_gl.BindBuffer(GL_ARRAY_BUFFER, it->second.m_vbo);
        return;
    }

    float *vertices = GetCachedVertices(type, area);
    CachedVBO entry;
    entry.m_vbo = CreateVBO();
    m_vboExpiry.push_back(key);
    entry.m_age = std::prev(m_vboExpiry.end());
    m_cachedVBOs.emplace(key, entry);

    m_gl.BindBuffer(GL_ARRAY_BUFFER, entry.m_vbo);
    m_gl.BufferData(GL_ARRAY_BUFFER, 8 * sizeof(float), nullptr, GL_STREAM_DRAW);
    void *target = m_gl.MapBuffer(GL_ARRAY_BUFFER, GL_WRITE_ONLY);
    if (target)
        std::memcpy(target, vertices, 8 * sizeof(float));
    m_gl.UnmapBuffer(GL_ARRAY_BUFFER);
    ExpireVBOS(500);
}

void ZorvRenderOpenGL::ExpireVBOS(int max)
{
    while (m_vboExpiry.size() > static_cast<size_t>(std::max(max, 0)))
    {
        RectKey key = m_vboExpiry.front();
        m_vboExpiry.pop_front();
        auto it = m_cachedVBOs.find(key);
        if (it != m_cachedVBOs.end())
        {
            GLuint vbo = it->second.m_vbo;
            m_gl.DeleteBuffers(1, &vbo);
            m_cachedVBOs.erase(it);
        }
    }
}

void ZorvRenderOpenGL::EnableTextures(uint tex, uint texType)
{
    auto it = m_textures.constFind(tex);
    if (tex && it == m_textures.constEnd())
        return;

    OpenGLLocker locker(this);
    uint type = tex ? (*it)->m_target : texType;
    if (type != m_activeTexType)
    {
        if (m_activeTexType)
            m_gl.Disable(m_activeTexType);
        m_gl.Enable(type);
        m_activeTexType = type;
    }
}

void ZorvRenderOpenGL::DisableTextures(void)
{
    if (!m_activeTexType)
        return;
    OpenGLLocker locker(this);
    m_gl.Disable(m_activeTexType);
    m_activeTexType = 0;
}

void ZorvRenderOpenGL::ActiveTexture(uint activeTex)
{
    if (!(m_featuresInUse & kGLCapMultiTexture))
        return;
    OpenGLLocker locker(this);
    if (activeTex != m_activeTex)
    {
        m_gl.ActiveTexture(activeTex);
        m_activeTex = activeTex;
    }
}

void ZorvRenderOpenGL::StoreBicubicWeights(float x, float *dst)
{
    float x2 = x * x;
    float x3 = x2 * x;
    float w0 = (-x3 + 3 * x2 - 3 * x + 1) / 6.0F;
    float w1 = (3 * x3 - 6 * x2 + 4) / 6.0F;
    float w2 = (-3 * x3 + 3 * x2 + 3 * x + 1) / 6.0F;
    float w3 = x3 / 6.0F;
    dst[0] = 1 + x - w1 / (w0 + w1);
    dst[1] = 1 - x + w3 / (w2 + w3);
    dst[2] = w0 + w1;
    dst[3] = 0;
}

void ZorvRenderOpenGL::DeleteOpenGLResources(void)
{
    LOG(VB_GENERAL, LOG_INFO, LOC + "Deleting OpenGL Resources");
    DeleteTextures();
    DeleteFrameBuffers();
    Flush(true);

    if (m_fence)
    {
        if (m_featuresInUse & kGLCapFenceApple)
            m_gl.DeleteFencesAPPLE(1, &m_fence);
        else if (m_featuresInUse & kGLCapFenceNV)
            m_gl.DeleteFencesNV(1, &m_fence);
        m_fence = 0;
    }

    Flush(false);
    ExpireVertices();
    ExpireVBOS();
}

OpenGLLocker::OpenGLLocker(ZorvRenderOpenGL *render) : m_render(render)
{
    if (m_render)
        m_render->makeCurrent();
}

OpenGLLocker::~OpenGLLocker()
{
    if (m_render)
        m_render->doneCurrent();
}
