#ifndef ZORVRENDER_D3D9_H
#define ZORVRENDER_D3D9_H

#include <QColor>
#include <QMap>
#include <QRecursiveMutex>
#include <QRect>
#include <QSize>
#include <QString>

#include "d3d9layer.h"
#include "platformlibrary.h"
#include "zorvrender.h"
#include "zorvuiexp.h"

class D3D9Image;
class ZorvImage;

// What the render device keeps of an off-screen surface it made.
struct D3D9SurfaceInfo
{
    int             m_width {0};
    int             m_height {0};
    d3d9::D3DFORMAT m_fmt {d3d9::D3DFMT_UNKNOWN};
};

// What was last written into a quad vertex buffer, so that an unchanged
// quad is not written again.
struct D3D9QuadInfo
{
    D3D9QuadInfo() = default;
    explicit D3D9QuadInfo(d3d9::IDirect3DTexture9 *texture)
        : m_texture(texture) {}

    d3d9::D3DCOLOR           m_color {0xFFFFFFFF};
    QRect                    m_dest {0, 0, 0, 0};
    QRect                    m_src {0, 0, 0, 0};
    d3d9::IDirect3DTexture9 *m_texture {nullptr};
};

// A format code as text for messages: the name of a known format, else
// the code in hexadecimal.
ZUI_PUBLIC QString D3D9FormatName(d3d9::D3DFORMAT format);

// A Direct3D 9 device bound to one window, with every texture, vertex
// buffer and off-screen surface made on it. The painter and the video
// renderer share it, so it is released, never deleted; one recursive lock
// serialises every use of the device, whichever thread it comes from.
class ZUI_PUBLIC ZorvRenderD3D9 : public ZorvRender
{
  public:
    ZorvRenderD3D9(void);

    // Loads the library, chooses the formats and makes the device; size is
    // the back buffer's.
    bool Create(QSize size, d3d9::HWND window);

    bool ClearBuffer(void);
    bool Begin(void);
    bool End(void);
    // window 0: the device window.
    bool Present(d3d9::HWND window);
    bool DrawTexturedQuad(d3d9::IDirect3DVertexBuffer9 *vertexbuffer);
    void DrawRect(const QRect &rect, const QColor &color, int alpha);
    // knownSurface: the surface must be one of this device's.
    bool StretchRect(d3d9::IDirect3DTexture9 *texture,
                     d3d9::IDirect3DSurface9 *surface,
                     bool knownSurface = true);
    // Copies a surface made elsewhere (a decoder's) into the image.
    void CopyFrame(d3d9::IDirect3DSurface9 *surface, D3D9Image *img);
    // none: back to the back buffer.
    bool SetRenderTarget(d3d9::IDirect3DTexture9 *texture);
    // Whether the device can be drawn on now; resetNeeded is set when the
    // device must be rebuilt, which is the caller's job.
    bool Test(bool &resetNeeded);

    d3d9::IDirect3DTexture9 *CreateTexture(const QSize &size);
    void DeleteTexture(d3d9::IDirect3DTexture9 *texture);
    void DeleteTextures(void);

    d3d9::IDirect3DSurface9 *CreateSurface(const QSize &size,
                                           bool video = false);
    void DeleteSurface(d3d9::IDirect3DSurface9 *surface);
    void DeleteSurfaces(void);
    bool UpdateSurface(d3d9::IDirect3DSurface9 *surface,
                       const ZorvImage *image);
    // The surface's memory with the device locked: nobody else uses the
    // device until ReleaseBuffer.
    uint8_t *GetBuffer(d3d9::IDirect3DSurface9 *surface, uint &pitch);
    void ReleaseBuffer(d3d9::IDirect3DSurface9 *surface);

    d3d9::IDirect3DVertexBuffer9 *CreateVertexBuffer(
        d3d9::IDirect3DTexture9 *texture = nullptr);
    void DeleteVertexBuffer(d3d9::IDirect3DVertexBuffer9 *vertexbuffer);
    void DeleteVertexBuffers(void);
    // Video quads stretch the source over the destination; image quads
    // keep the image's scale and are cut to the destination.
    bool UpdateVertexBuffer(d3d9::IDirect3DVertexBuffer9 *vertexbuffer,
                            const QRect &dvr, const QRect &vr,
                            int alpha = 255, bool video = false);
    QRect GetRect(d3d9::IDirect3DVertexBuffer9 *vertexbuffer);

    bool HardwareYUVConversion(void);

    // Takes the render lock, also when there is no device, and hands out
    // the device (or none); ReleaseDevice gives the lock back.
    d3d9::IDirect3DDevice9 *AcquireDevice(void);
    void ReleaseDevice(void);

    d3d9::IDirect3DDeviceManager9 *GetDeviceManager(void)
    {
        return m_deviceManager;
    }

    // An entry point of a library found by name, as the platform's loader
    // would find it.
    static PlatformLibrary::Entry ResolveAddress(const char *lib, const char *proc);

  protected:
    ~ZorvRenderD3D9() override;

  private:
    friend class D3D9Locker;

    bool SetTexture(d3d9::IDirect3DDevice9 *dev,
                    d3d9::IDirect3DTexture9 *texture, int num = 0);
    void EnableBlending(d3d9::IDirect3DDevice9 *dev, bool enable);
    void SetTextureVertices(d3d9::IDirect3DDevice9 *dev, bool enable);
    void MultiTexturing(d3d9::IDirect3DDevice9 *dev, bool enable,
                        d3d9::IDirect3DTexture9 *texture = nullptr);
    void Init2DState(void);
    void CreateDeviceManager(void);
    void DestroyDeviceManager(void);

    QMap<d3d9::IDirect3DTexture9 *, QSize>                   m_textures;
    QMap<d3d9::IDirect3DVertexBuffer9 *, D3D9QuadInfo>       m_vertexbuffers;
    QMap<d3d9::IDirect3DSurface9 *, D3D9SurfaceInfo>         m_surfaces;

    d3d9::IDirect3D9             *m_d3d {nullptr};
    d3d9::IDirect3DDevice9       *m_rootD3DDevice {nullptr};
    d3d9::D3DFORMAT               m_adaptor_fmt {d3d9::D3DFMT_UNKNOWN};
    d3d9::D3DFORMAT               m_videosurface_fmt {d3d9::D3DFMT_UNKNOWN};
    d3d9::D3DFORMAT               m_surface_fmt {d3d9::D3DFMT_UNKNOWN};
    d3d9::D3DFORMAT               m_texture_fmt {d3d9::D3DFMT_UNKNOWN};
    d3d9::IDirect3DVertexBuffer9 *m_rect_vertexbuffer {nullptr};
    d3d9::IDirect3DSurface9      *m_default_surface {nullptr};
    d3d9::IDirect3DSurface9      *m_current_surface {nullptr};

    QRecursiveMutex               m_lock;
    // Start as "on" so that the first Init2DState really sets each state.
    bool                          m_blend {true};
    bool                          m_multi_texturing {true};
    bool                          m_texture_vertices {true};

    d3d9::IDirect3DDeviceManager9 *m_deviceManager {nullptr};
    uintptr_t                      m_deviceHandle {0};
    uint32_t                       m_deviceManagerToken {0};
};

// The scoped way to the device: Acquire takes the render lock, the
// destructor gives back what was taken.
class ZUI_PUBLIC D3D9Locker
{
  public:
    explicit D3D9Locker(ZorvRenderD3D9 *render) : m_render(render) {}
    ~D3D9Locker();
    D3D9Locker(const D3D9Locker &) = delete;
    D3D9Locker &operator=(const D3D9Locker &) = delete;

    // The device, or none (logged); the lock is held either way.
    d3d9::IDirect3DDevice9 *Acquire(void);

  private:
    ZorvRenderD3D9 *m_render {nullptr};
    int             m_acquired {0};
};

#endif // ZORVRENDER_D3D9_H
