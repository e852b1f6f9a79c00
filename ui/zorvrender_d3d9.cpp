#include "zorvrender_d3d9.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <QImage>
#include <QMutexLocker>

#include "d3d9image.h"
#include "logging/zorvlogging.h"
#include "zorvimage.h"

using namespace d3d9;

#define LOC QString("ZorvRenderD3D9: ")

namespace
{
// A solid rectangle's corner.
struct RectVertex
{
    float    x;
    float    y;
    float    z;
    float    rhw;
    D3DCOLOR diffuse;
};

// A textured quad's corner; the second coordinate pair repeats the first.
struct TextureVertex
{
    float    x;
    float    y;
    float    z;
    float    rhw;
    D3DCOLOR diffuse;
    float    t1u;
    float    t1v;
    float    t2u;
    float    t2v;
};

static_assert(sizeof(RectVertex) == 20, "rectangle vertices are 20 bytes");
static_assert(sizeof(TextureVertex) == 36, "textured vertices are 36 bytes");

constexpr uint32_t kRectVertexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t kTextureVertexFVF =
    D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The back-buffer formats tried, best first.
constexpr D3DFORMAT kSurfaceFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8R8G8B8,
    D3DFMT_X8B8G8R8, D3DFMT_R8G8B8,
};

// Resolved again on every creation; one process-wide slot like the
// platform's loaded library.
std::atomic<Direct3DCreate9Proc> gD3DCreate {nullptr};
// Only the first device of a process names the adapter and driver.
std::atomic<bool> gAdapterLogged {false};

// A texture coordinate: the edge moved half a texel to the texel centre,
// rounded to a float before it is scaled.
float TexCoord(int edge, int extent)
{
    float offset = static_cast<float>(edge - 0.5);
    return offset / static_cast<float>(extent);
}

// One call of a frame's steps on the device: false without a device or
// when the call fails.
template <typename Step>
bool DeviceStep(ZorvRenderD3D9 *render, const char *failure, Step step)
{
    D3D9Locker locker(render);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return false;

    if (Failed(step(dev)))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + failure);
        return false;
    }
    return true;
}
} // namespace

QString D3D9FormatName(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_A8R8G8B8: return "A8R8G8B8";
        case D3DFMT_X8R8G8B8: return "X8R8G8B8";
        case D3DFMT_A8: return "A8";
        case D3DFMT_A8B8G8R8: return "A8B8G8R8";
        case D3DFMT_X8B8G8R8: return "X8B8G8R8";
        case D3DFMT_I420: return "I420";
        case D3DFMT_YV12: return "YV12";
        case D3DFMT_YUY2: return "YUY2";
        case D3DFMT_YV16: return "YV16";
        case D3DFMT_IYUV: return "IYUV";
        case D3DFMT_UYVY: return "UYVY";
        default: break;
    }
    return QString::number(format, 16);
}

D3D9Locker::~D3D9Locker()
{
    if (m_render)
    {
        for (; m_acquired > 0; --m_acquired)
            m_render->ReleaseDevice();
    }
}

IDirect3DDevice9 *D3D9Locker::Acquire(void)
{
    IDirect3DDevice9 *result = nullptr;
    if (m_render)
    {
        result = m_render->AcquireDevice();
        ++m_acquired;
    }
    if (!result)
        LOG(VB_GENERAL, LOG_ERR, "D3D9Locker: Failed to acquire device.");
    return result;
}

PlatformLibrary::Entry ZorvRenderD3D9::ResolveAddress(const char *lib,
                                                      const char *proc)
{
    return PlatformLibrary::Resolve(QString::fromLatin1(lib),
                                    QString::fromLatin1(proc));
}

ZorvRenderD3D9::ZorvRenderD3D9(void)
    : ZorvRender(kRenderTypeDirect3D9)
{
}

ZorvRenderD3D9::~ZorvRenderD3D9()
{
    QMutexLocker locker(&m_lock);

    LOG(VB_GENERAL, LOG_INFO, LOC + "Deleting D3D9 resources.");

    if (m_rect_vertexbuffer)
        m_rect_vertexbuffer->Release();
    if (m_current_surface)
        m_current_surface->Release();
    if (m_default_surface)
        m_default_surface->Release();
    m_rect_vertexbuffer = nullptr;
    m_current_surface = nullptr;
    m_default_surface = nullptr;

    DeleteTextures();
    DeleteVertexBuffers();
    DeleteSurfaces();
    DestroyDeviceManager();

    if (m_rootD3DDevice)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + "Deleting D3D9 device.");
        m_rootD3DDevice->Release();
        m_rootD3DDevice = nullptr;
    }

    if (m_d3d)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + "Deleting D3D9.");
        m_d3d->Release();
        m_d3d = nullptr;
    }
}

bool ZorvRenderD3D9::Create(QSize size, HWND window)
{
    QMutexLocker locker(&m_lock);

    gD3DCreate = reinterpret_cast<Direct3DCreate9Proc>(
        ResolveAddress("D3D9", "Direct3DCreate9"));
    Direct3DCreate9Proc d3dCreate = gD3DCreate;
    if (!d3dCreate)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "FATAL: Failed to find Direct3DCreate9.");
        return false;
    }

    m_d3d = d3dCreate(D3D_SDK_VERSION);
    if (!m_d3d)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not create Direct3D9 instance.");
        return false;
    }

    // Only read to see that the adapter answers; creation does not need it.
    D3DCAPS9 caps {};
    if (Failed(m_d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &caps)))
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not read adapter capabilities.");

    D3DDISPLAYMODE d3ddm {};
    if (Failed(m_d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &d3ddm)))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not read adapter display mode.");
        return false;
    }

    // The display format, whatever it is, stays the back-buffer format;
    // an unusual one is worth a warning but not a refusal.
    m_adaptor_fmt = d3ddm.Format;
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Default adaptor format %1.")
        .arg(D3D9FormatName(m_adaptor_fmt)));
    if (std::find(std::begin(kSurfaceFormats), std::end(kSurfaceFormats),
                  m_adaptor_fmt) == std::end(kSurfaceFormats))
    {
        LOG(VB_GENERAL, LOG_WARNING,
            LOC + "Warning: Default adaptor format may not work.");
    }

    m_surface_fmt = D3DFMT_UNKNOWN;
    for (D3DFORMAT format : kSurfaceFormats)
    {
        if (Succeeded(m_d3d->CheckDeviceType(D3DADAPTER_DEFAULT,
                                             D3DDEVTYPE_HAL, m_adaptor_fmt,
                                             format, true)))
        {
            m_surface_fmt = format;
            break;
        }
    }
    if (m_surface_fmt == D3DFMT_UNKNOWN)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Failed to choose surface format - using default back buffer format.");
        m_surface_fmt = m_adaptor_fmt;
    }

    m_texture_fmt = m_surface_fmt;
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Chosen surface and texture format: %1")
        .arg(D3D9FormatName(m_surface_fmt)));

    // YV12 surfaces only when the driver turns down the generic probe and
    // accepts converting YV12 to the surface format.
    m_videosurface_fmt = m_surface_fmt;
    if (Failed(m_d3d->CheckDeviceFormatConversion(D3DADAPTER_DEFAULT,
                                                  D3DDEVTYPE_HAL,
                                                  D3DFMT_UNKNOWN,
                                                  m_adaptor_fmt)) &&
        Succeeded(m_d3d->CheckDeviceFormatConversion(D3DADAPTER_DEFAULT,
                                                     D3DDEVTYPE_HAL,
                                                     D3DFMT_YV12,
                                                     m_surface_fmt)))
    {
        m_videosurface_fmt = D3DFMT_YV12;
    }

    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Chosen video surface format %1.")
        .arg(D3D9FormatName(m_videosurface_fmt)));
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Hardware YV12 to RGB conversion %1.")
        .arg(m_videosurface_fmt == D3DFMT_YV12 ? "available" : "unavailable"));

    D3DPRESENT_PARAMETERS d3dpp {};
    d3dpp.BackBufferWidth            = static_cast<uint32_t>(size.width());
    d3dpp.BackBufferHeight           = static_cast<uint32_t>(size.height());
    d3dpp.BackBufferFormat           = m_adaptor_fmt;
    d3dpp.BackBufferCount            = 1;
    d3dpp.MultiSampleType            = 0;
    d3dpp.MultiSampleQuality         = 0;
    d3dpp.SwapEffect                 = D3DSWAPEFFECT_DISCARD;
    d3dpp.hDeviceWindow              = window;
    d3dpp.Windowed                   = true;
    d3dpp.EnableAutoDepthStencil     = false;
    d3dpp.Flags                      = D3DPRESENTFLAG_VIDEO;
    d3dpp.FullScreen_RefreshRateInHz = 0;
    d3dpp.PresentationInterval       = D3DPRESENT_INTERVAL_ONE;

    if (Failed(m_d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                   D3DCREATE_MULTITHREADED,
                                   &d3dpp, &m_rootD3DDevice)))
    {
        m_rootD3DDevice = nullptr;
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not create the D3D device.");
        return false;
    }

    if (!gAdapterLogged.exchange(true))
    {
        D3DADAPTER_IDENTIFIER9 ident {};
        if (Succeeded(m_d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &ident)))
        {
            ident.Description[sizeof(ident.Description) - 1] = '\0';
            LOG(VB_GENERAL, LOG_INFO, LOC + QString("Device: %1")
                .arg(QString::fromLocal8Bit(ident.Description)));
            uint64_t version = ident.DriverVersion;
            LOG(VB_GENERAL, LOG_INFO, LOC + QString("Driver: %1.%2.%3.%4")
                .arg((version >> 48) & 0xFFFF).arg((version >> 32) & 0xFFFF)
                .arg((version >> 16) & 0xFFFF).arg(version & 0xFFFF));
        }
    }

    CreateDeviceManager();
    Init2DState();
    return true;
}

bool ZorvRenderD3D9::HardwareYUVConversion(void)
{
    QMutexLocker locker(&m_lock);
    return m_videosurface_fmt == D3DFMT_YV12;
}

QRect ZorvRenderD3D9::GetRect(IDirect3DVertexBuffer9 *vertexbuffer)
{
    QMutexLocker locker(&m_lock);
    auto it = m_vertexbuffers.constFind(vertexbuffer);
    if (it == m_vertexbuffers.constEnd())
        return {};
    return it->m_dest;
}

bool ZorvRenderD3D9::Test(bool &resetNeeded)
{
    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return false;

    HRESULT hr = dev->TestCooperativeLevel();
    if (Succeeded(hr))
        return true;

    if (hr == D3DERR_DEVICELOST)
    {
        LOG(VB_GENERAL, LOG_NOTICE, LOC +
            "The device has been lost and cannot be reset at this time.");
    }
    else if (hr == D3DERR_DEVICENOTRESET)
    {
        LOG(VB_GENERAL, LOG_NOTICE, LOC +
            "The device was lost and needs to be reset.");
        resetNeeded = true;
    }
    else if (hr == D3DERR_DRIVERINTERNALERROR)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Internal driver error. Please shut down the application.");
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "TestCooperativeLevel() failed.");
    }
    return false;
}

bool ZorvRenderD3D9::ClearBuffer(void)
{
    return DeviceStep(this, "Clear() failed.", [](IDirect3DDevice9 *dev) {
        return dev->Clear(0, nullptr, D3DCLEAR_TARGET,
                          D3DCOLOR_ARGB(0, 0, 0, 0), 1.0F, 0);
    });
}

bool ZorvRenderD3D9::Begin(void)
{
    return DeviceStep(this, "BeginScene() failed.", [](IDirect3DDevice9 *dev) {
        return dev->BeginScene();
    });
}

bool ZorvRenderD3D9::End(void)
{
    return DeviceStep(this, "EndScene() failed.", [](IDirect3DDevice9 *dev) {
        return dev->EndScene();
    });
}

bool ZorvRenderD3D9::Present(HWND window)
{
    bool shown = DeviceStep(this, "Present() failed)", [window](IDirect3DDevice9 *dev) {
        return dev->Present(nullptr, nullptr, window, nullptr);
    });
    // Pictures are on show: neither the display nor the system may sleep.
    if (shown)
        RequestExecutionState(ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED);
    return shown;
}

void ZorvRenderD3D9::CopyFrame(IDirect3DSurface9 *surface, D3D9Image *img)
{
    if (surface && img)
        img->UpdateImage(surface);
}

bool ZorvRenderD3D9::StretchRect(IDirect3DTexture9 *texture,
                                 IDirect3DSurface9 *surface,
                                 bool knownSurface)
{
    QMutexLocker mapLock(&m_lock);
    if (!surface || !m_textures.contains(texture) ||
        (knownSurface && !m_surfaces.contains(surface)))
    {
        return false;
    }

    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return false;

    IDirect3DSurface9 *d3ddest = nullptr;
    if (Failed(texture->GetSurfaceLevel(0, &d3ddest)) || !d3ddest)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "GetSurfaceLevel() failed");
        return false;
    }

    HRESULT hr = dev->StretchRect(surface, nullptr, d3ddest, nullptr,
                                  D3DTEXF_POINT);
    d3ddest->Release();

    if (Failed(hr))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "StretchRect() failed");
        return false;
    }
    return true;
}

bool ZorvRenderD3D9::DrawTexturedQuad(IDirect3DVertexBuffer9 *vertexbuffer)
{
    QMutexLocker mapLock(&m_lock);
    auto it = m_vertexbuffers.constFind(vertexbuffer);
    if (it == m_vertexbuffers.constEnd())
        return false;
    IDirect3DTexture9 *texture = it->m_texture;

    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return false;

    // A buffer made without a texture draws with whatever is bound.
    if (texture && !SetTexture(dev, texture))
        return false;

    EnableBlending(dev, true);
    SetTextureVertices(dev, true);
    MultiTexturing(dev, false);

    if (Failed(dev->SetStreamSource(0, vertexbuffer, 0, sizeof(TextureVertex))))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "SetStreamSource() failed");
        return false;
    }

    if (Failed(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "DrawPrimitive() failed");
        return false;
    }
    return true;
}

void ZorvRenderD3D9::DrawRect(const QRect &rect, const QColor &color,
                              int alpha)
{
    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return;

    if (!m_rect_vertexbuffer)
    {
        if (Failed(dev->CreateVertexBuffer(sizeof(RectVertex) * 4,
                                           D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                           kRectVertexFVF, D3DPOOL_DEFAULT,
                                           &m_rect_vertexbuffer)))
        {
            // Tried again by the next rectangle.
            m_rect_vertexbuffer = nullptr;
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create vertex buffer");
            return;
        }
    }

    EnableBlending(dev, true);
    SetTextureVertices(dev, false);
    MultiTexturing(dev, false);
    SetTexture(dev, nullptr, 0);

    int alphamod = static_cast<int>(color.alpha() * (alpha / 255.0));
    D3DCOLOR clr = D3DCOLOR_ARGB(static_cast<uint32_t>(alphamod),
                                 static_cast<uint32_t>(color.red()),
                                 static_cast<uint32_t>(color.green()),
                                 static_cast<uint32_t>(color.blue()));

    void *data = nullptr;
    if (Failed(m_rect_vertexbuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to lock vertex buffer.");
        return;
    }

    auto left   = static_cast<float>(rect.left());
    auto top    = static_cast<float>(rect.top());
    auto right  = static_cast<float>(rect.left() + rect.width());
    auto bottom = static_cast<float>(rect.top() + rect.height());
    const RectVertex corners[4] = {
        {left,  top,    0.0F, 1.0F, clr},
        {right, top,    0.0F, 1.0F, clr},
        {right, bottom, 0.0F, 1.0F, clr},
        {left,  bottom, 0.0F, 1.0F, clr},
    };
    std::memcpy(data, corners, sizeof(corners));

    if (Failed(m_rect_vertexbuffer->Unlock()))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to unlock vertex buffer");
        return;
    }

    if (Failed(dev->SetStreamSource(0, m_rect_vertexbuffer, 0,
                                    sizeof(RectVertex))))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "SetStreamSource() failed");
        return;
    }

    if (Failed(dev->DrawPrimitive(D3DPT_TRIANGLEFAN, 0, 2)))
        LOG(VB_GENERAL, LOG_ERR, LOC + "DrawPrimitive() failed");
}

void ZorvRenderD3D9::Init2DState(void)
{
    IDirect3DDevice9 *dev = AcquireDevice();
    if (!dev)
    {
        ReleaseDevice();
        return;
    }

    for (uint32_t sampler = 0; sampler < 2; ++sampler)
    {
        dev->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        dev->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        dev->SetSamplerState(sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        dev->SetSamplerState(sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    }
    dev->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->SetRenderState(D3DRS_ZENABLE, 0);
    dev->SetRenderState(D3DRS_LIGHTING, 0);
    dev->SetRenderState(D3DRS_DITHERENABLE, 1);
    dev->SetRenderState(D3DRS_STENCILENABLE, 0);
    dev->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev->SetVertexShader(nullptr);
    SetTextureVertices(dev, false);
    MultiTexturing(dev, false);
    EnableBlending(dev, false);

    ReleaseDevice();
}

void ZorvRenderD3D9::EnableBlending(IDirect3DDevice9 *dev, bool enable)
{
    if (m_blend == enable)
        return;
    m_blend = enable;

    if (dev)
        dev->SetRenderState(D3DRS_ALPHABLENDENABLE, enable ? 1 : 0);
}

bool ZorvRenderD3D9::SetTexture(IDirect3DDevice9 *dev,
                                IDirect3DTexture9 *texture, int num)
{
    if (!dev)
        return false;

    if (Failed(dev->SetTexture(static_cast<uint32_t>(num), texture)))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "SetTexture() failed");
        return false;
    }
    return true;
}

void ZorvRenderD3D9::SetTextureVertices(IDirect3DDevice9 *dev, bool enable)
{
    if (m_texture_vertices == enable)
        return;
    m_texture_vertices = enable;

    if (dev)
        dev->SetFVF(enable ? kTextureVertexFVF : kRectVertexFVF);
}

void ZorvRenderD3D9::MultiTexturing(IDirect3DDevice9 *dev, bool enable,
                                    IDirect3DTexture9 *texture)
{
    if (!dev || m_multi_texturing == enable)
        return;
    m_multi_texturing = enable;

    if (enable)
    {
        // Colour from stage 0, alpha from the second texture.
        SetTexture(dev, texture, 1);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
        dev->SetTextureStageState(1, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(1, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(1, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(2, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(2, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    else
    {
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
        dev->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_CURRENT);
        dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
        dev->SetTextureStageState(1, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
        SetTexture(dev, nullptr, 1);
    }
}

bool ZorvRenderD3D9::SetRenderTarget(IDirect3DTexture9 *texture)
{
    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return false;

    if (texture && !m_textures.contains(texture))
        return false;

    if (texture)
    {
        if (!m_default_surface)
        {
            if (Failed(dev->GetRenderTarget(0, &m_default_surface)))
            {
                m_default_surface = nullptr;
                LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to get default surface.");
                return false;
            }
        }

        IDirect3DSurface9 *new_surface = nullptr;
        if (Failed(texture->GetSurfaceLevel(0, &new_surface)) || !new_surface)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to get surface level.");
            return false;
        }

        // The level came with a reference of its own; one is kept for the
        // current surface, so the same target set every frame holds one.
        if (m_current_surface == new_surface)
            new_surface->Release();
        else if (m_current_surface)
            m_current_surface->Release();
        m_current_surface = new_surface;

        if (Failed(dev->SetRenderTarget(0, m_current_surface)))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to set render target.");
            return false;
        }
        return true;
    }

    if (!m_default_surface)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "No default surface for render target.");
        return false;
    }

    if (Failed(dev->SetRenderTarget(0, m_default_surface)))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to set render target.");
        return false;
    }
    return true;
}

IDirect3DTexture9 *ZorvRenderD3D9::CreateTexture(const QSize &size)
{
    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return nullptr;

    IDirect3DTexture9 *temp_texture = nullptr;
    HRESULT hr = dev->CreateTexture(static_cast<uint32_t>(size.width()),
                                    static_cast<uint32_t>(size.height()), 1,
                                    D3DUSAGE_RENDERTARGET, m_texture_fmt,
                                    D3DPOOL_DEFAULT, &temp_texture);
    if (Failed(hr) || !temp_texture)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create texture.");
        return nullptr;
    }

    m_textures[temp_texture] = size;
    return temp_texture;
}

void ZorvRenderD3D9::DeleteTextures(void)
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_textures.begin(); it != m_textures.end(); ++it)
        it.key()->Release();
    m_textures.clear();
}

void ZorvRenderD3D9::DeleteTexture(IDirect3DTexture9 *texture)
{
    QMutexLocker locker(&m_lock);
    if (m_textures.remove(texture))
        texture->Release();
}

IDirect3DSurface9 *ZorvRenderD3D9::CreateSurface(const QSize &size,
                                                 bool video)
{
    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return nullptr;

    D3DFORMAT format = video ? m_videosurface_fmt : m_surface_fmt;

    IDirect3DSurface9 *temp_surface = nullptr;
    HRESULT hr = dev->CreateOffscreenPlainSurface(
        static_cast<uint32_t>(size.width()),
        static_cast<uint32_t>(size.height()), format, D3DPOOL_DEFAULT,
        &temp_surface);
    if (Failed(hr) || !temp_surface)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create surface.");
        return nullptr;
    }

    D3D9SurfaceInfo info;
    info.m_width  = size.width();
    info.m_height = size.height();
    info.m_fmt    = format;
    m_surfaces[temp_surface] = info;
    dev->ColorFill(temp_surface, nullptr, D3DCOLOR_ARGB(0xFF, 0, 0, 0));

    return temp_surface;
}

bool ZorvRenderD3D9::UpdateSurface(IDirect3DSurface9 *surface,
                                   const ZorvImage *image)
{
    if (!surface || !image)
        return false;

    QMutexLocker locker(&m_lock);
    auto it = m_surfaces.constFind(surface);
    if (it == m_surfaces.constEnd())
        return false;
    const D3D9SurfaceInfo info = *it;

    if (info.m_width != image->width() || info.m_height != image->height())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Frame size does not equal surface size.");
        return false;
    }

    uint d3dpitch = 0;
    uint8_t *buf = GetBuffer(surface, d3dpitch);
    if (!buf)
        return false;

    bool ok = (info.m_fmt == D3DFMT_A8R8G8B8 || info.m_fmt == D3DFMT_X8R8G8B8);
    if (ok)
    {
        // Rows are read as 32-bit ARGB: an image of another depth is
        // converted first, or its rows would be read past their end.
        QImage argb;
        const QImage *src = image;
        if (image->format() != QImage::Format_ARGB32 &&
            image->format() != QImage::Format_RGB32)
        {
            argb = image->convertToFormat(QImage::Format_ARGB32);
            src = &argb;
        }

        const size_t rowBytes = static_cast<size_t>(info.m_width) * 4;
        for (int i = 0; i < info.m_height; ++i)
        {
            std::memcpy(buf, src->constScanLine(i), rowBytes);
            buf += d3dpitch;
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Surface format not supported.");
    }

    ReleaseBuffer(surface);
    return ok;
}

void ZorvRenderD3D9::DeleteSurfaces(void)
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_surfaces.begin(); it != m_surfaces.end(); ++it)
        it.key()->Release();
    m_surfaces.clear();
}

void ZorvRenderD3D9::DeleteSurface(IDirect3DSurface9 *surface)
{
    QMutexLocker locker(&m_lock);
    if (m_surfaces.remove(surface))
        surface->Release();
}

IDirect3DVertexBuffer9 *ZorvRenderD3D9::CreateVertexBuffer(
    IDirect3DTexture9 *texture)
{
    QMutexLocker mapLock(&m_lock);
    if (texture && !m_textures.contains(texture))
        return nullptr;

    D3D9Locker locker(this);
    IDirect3DDevice9 *dev = locker.Acquire();
    if (!dev)
        return nullptr;

    IDirect3DVertexBuffer9 *temp_vbuffer = nullptr;
    HRESULT hr = dev->CreateVertexBuffer(sizeof(TextureVertex) * 4,
                                         D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                         kTextureVertexFVF, D3DPOOL_DEFAULT,
                                         &temp_vbuffer);
    if (Failed(hr) || !temp_vbuffer)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to create vertex buffer");
        return nullptr;
    }

    m_vertexbuffers.insert(temp_vbuffer, D3D9QuadInfo(texture));
    return temp_vbuffer;
}

void ZorvRenderD3D9::DeleteVertexBuffers(void)
{
    QMutexLocker locker(&m_lock);
    for (auto it = m_vertexbuffers.begin(); it != m_vertexbuffers.end(); ++it)
        it.key()->Release();
    m_vertexbuffers.clear();
}

void ZorvRenderD3D9::DeleteVertexBuffer(IDirect3DVertexBuffer9 *vertexbuffer)
{
    QMutexLocker locker(&m_lock);
    if (m_vertexbuffers.remove(vertexbuffer))
        vertexbuffer->Release();
}

bool ZorvRenderD3D9::UpdateVertexBuffer(IDirect3DVertexBuffer9 *vertexbuffer,
                                        const QRect &dvr, const QRect &vr,
                                        int alpha, bool video)
{
    QMutexLocker locker(&m_lock);

    auto it = m_vertexbuffers.find(vertexbuffer);
    if (it == m_vertexbuffers.end())
        return false;
    D3D9QuadInfo &quad = it.value();

    D3DCOLOR clr = (static_cast<uint32_t>(alpha) << 24) + 0xFFFFFF;

    // Images are drawn at their own scale and cut to the destination;
    // only video is stretched.
    QRect dest = dvr;
    if (!video)
    {
        dest.setWidth(std::min(vr.width(), dvr.width()));
        dest.setHeight(std::min(vr.height(), dvr.height()));
    }

    if (dest == quad.m_dest && vr == quad.m_src && clr == quad.m_color)
        return true;

    // Coordinates are relative to the whole texture, so that a source
    // inside a larger texture picks the right texels.
    int width  = vr.width();
    int height = vr.height();
    if (quad.m_texture)
    {
        auto tex = m_textures.constFind(quad.m_texture);
        if (tex != m_textures.constEnd())
        {
            width  = tex->width();
            height = tex->height();
        }
    }

    void *data = nullptr;
    if (Failed(vertexbuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to lock vertex buffer.");
        return false;
    }

    auto left   = static_cast<float>(dest.left());
    auto top    = static_cast<float>(dest.top());
    auto right  = static_cast<float>(dest.left() + dest.width());
    auto bottom = static_cast<float>(dest.top() + dest.height());
    float u0 = TexCoord(vr.left(), width);
    float u1 = TexCoord(vr.left() + vr.width(), width);
    float v0 = TexCoord(vr.top(), height);
    float v1 = TexCoord(vr.top() + vr.height(), height);

    const TextureVertex corners[4] = {
        {left,  top,    0.0F, 1.0F, clr, u0, v0, u0, v0},
        {right, top,    0.0F, 1.0F, clr, u1, v0, u1, v0},
        {right, bottom, 0.0F, 1.0F, clr, u1, v1, u1, v1},
        {left,  bottom, 0.0F, 1.0F, clr, u0, v1, u0, v1},
    };
    std::memcpy(data, corners, sizeof(corners));

    if (Failed(vertexbuffer->Unlock()))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to unlock vertex buffer");
        return false;
    }

    quad.m_dest  = dest;
    quad.m_src   = vr;
    quad.m_color = clr;
    return true;
}

uint8_t *ZorvRenderD3D9::GetBuffer(IDirect3DSurface9 *surface, uint &pitch)
{
    m_lock.lock();
    if (!m_surfaces.contains(surface))
    {
        m_lock.unlock();
        return nullptr;
    }

    // The lock stays with the caller until ReleaseBuffer.
    D3DLOCKED_RECT d3drect {};
    if (Failed(surface->LockRect(&d3drect, nullptr, 0)) || !d3drect.pBits)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to lock picture surface.");
        m_lock.unlock();
        return nullptr;
    }

    pitch = static_cast<uint>(d3drect.Pitch);
    return static_cast<uint8_t *>(d3drect.pBits);
}

void ZorvRenderD3D9::ReleaseBuffer(IDirect3DSurface9 *surface)
{
    QMutexLocker locker(&m_lock);
    if (!m_surfaces.contains(surface))
        return;

    if (Failed(surface->UnlockRect()))
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to unlock picture surface.");

    // The lock GetBuffer kept; the locker gives back its own.
    m_lock.unlock();
}

IDirect3DDevice9 *ZorvRenderD3D9::AcquireDevice(void)
{
    m_lock.lock();
    return m_rootD3DDevice;
}

void ZorvRenderD3D9::ReleaseDevice(void)
{
    m_lock.unlock();
}

void ZorvRenderD3D9::CreateDeviceManager(void)
{
    m_deviceManager = nullptr;
    m_deviceManagerToken = 0;
    LOG(VB_GENERAL, LOG_NOTICE, LOC +
        "DXVA2 support not available - not using device manager");
}

void ZorvRenderD3D9::DestroyDeviceManager(void)
{
    m_deviceHandle = 0;
    m_deviceManager = nullptr;
}
