#ifndef D3D9LAYER_H
#define D3D9LAYER_H

// The Direct3D 9 interface the Direct3D 9 render device is written against,
// as a layer of our own: the object the library's entry point hands out,
// the device made from it and the textures, surfaces and vertex buffers
// made on the device, with only the calls, arguments and results the render
// device uses. The library itself is found by name in the platform library
// registry ("platformlibrary.h"); this platform has none, so unless a test
// installs a device there, creating a Direct3D 9 render device fails as it
// does on a machine without the library.

#include <cstdint>

#include "zorvuiexp.h"

namespace d3d9
{
using HRESULT = int32_t;
using D3DFORMAT = uint32_t;
using D3DCOLOR = uint32_t;
// A native window handle, as Qt hands it out.
using HWND = uintptr_t;

constexpr bool Succeeded(HRESULT result) { return result >= 0; }
constexpr bool Failed(HRESULT result) { return result < 0; }

constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x8D900001U);
constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x8D900002U);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x8D900003U);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8D900004U);
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8D900005U);

constexpr D3DCOLOR D3DCOLOR_ARGB(uint32_t a, uint32_t r, uint32_t g, uint32_t b)
{
    return ((a & 0xFF) << 24) | ((r & 0xFF) << 16) | ((g & 0xFF) << 8) | (b & 0xFF);
}

constexpr D3DFORMAT MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Pixel formats. The render device chooses among the five RGB ones; the
// four-character codes name the YUV layouts video may arrive in.
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_A8B8G8R8 = 32;
constexpr D3DFORMAT D3DFMT_X8B8G8R8 = 33;
constexpr D3DFORMAT D3DFMT_I420 = MakeFourCC('I', '4', '2', '0');
constexpr D3DFORMAT D3DFMT_YV12 = MakeFourCC('Y', 'V', '1', '2');
constexpr D3DFORMAT D3DFMT_YUY2 = MakeFourCC('Y', 'U', 'Y', '2');
constexpr D3DFORMAT D3DFMT_YV16 = MakeFourCC('Y', 'V', '1', '6');
constexpr D3DFORMAT D3DFMT_IYUV = MakeFourCC('I', 'Y', 'U', 'V');
constexpr D3DFORMAT D3DFMT_UYVY = MakeFourCC('U', 'Y', 'V', 'Y');

// The version the entry point is asked for.
constexpr uint32_t D3D_SDK_VERSION = 31;
constexpr uint32_t D3DADAPTER_DEFAULT = 0;

enum D3DDEVTYPE : uint32_t
{
    D3DDEVTYPE_HAL = 1,
};

enum D3DPOOL : uint32_t
{
    D3DPOOL_DEFAULT = 0,
};

enum D3DSWAPEFFECT : uint32_t
{
    D3DSWAPEFFECT_DISCARD = 1,
};

enum D3DPRIMITIVETYPE : uint32_t
{
    D3DPT_TRIANGLEFAN = 6,
};

enum D3DTEXTUREFILTERTYPE : uint32_t
{
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
};

enum D3DSAMPLERSTATETYPE : uint32_t
{
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
};

enum D3DTEXTUREADDRESS : uint32_t
{
    D3DTADDRESS_CLAMP = 3,
};

enum D3DRENDERSTATETYPE : uint32_t
{
    D3DRS_ZENABLE = 7,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_STENCILENABLE = 52,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
};

enum D3DCULL : uint32_t
{
    D3DCULL_NONE = 1,
};

enum D3DBLEND : uint32_t
{
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
};

enum D3DTEXTURESTAGESTATETYPE : uint32_t
{
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
};

enum D3DTEXTUREOP : uint32_t
{
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
};

// Texture stage arguments.
constexpr uint32_t D3DTA_CURRENT = 1;
constexpr uint32_t D3DTA_TEXTURE = 2;

// Flexible vertex format bits.
constexpr uint32_t D3DFVF_XYZRHW = 0x004;
constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
constexpr uint32_t D3DFVF_TEX2 = 0x200;

// Resource usage, lock, clear, creation and presentation flags.
constexpr uint32_t D3DUSAGE_RENDERTARGET = 0x001;
constexpr uint32_t D3DUSAGE_WRITEONLY = 0x008;
constexpr uint32_t D3DUSAGE_DYNAMIC = 0x200;
constexpr uint32_t D3DLOCK_DISCARD = 0x2000;
constexpr uint32_t D3DCLEAR_TARGET = 0x1;
constexpr uint32_t D3DCREATE_MULTITHREADED = 0x004;
constexpr uint32_t D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x020;
constexpr uint32_t D3DPRESENTFLAG_VIDEO = 0x010;
constexpr uint32_t D3DPRESENT_INTERVAL_ONE = 0x1;

// A rectangle as the platform has it: right and bottom are exclusive.
struct D3DRECT
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct D3DLOCKED_RECT
{
    int32_t Pitch;
    void   *pBits;
};

struct D3DDISPLAYMODE
{
    uint32_t  Width;
    uint32_t  Height;
    uint32_t  RefreshRate;
    D3DFORMAT Format;
};

// Only read for its result: the render device keeps nothing of it.
struct D3DCAPS9
{
    D3DDEVTYPE DeviceType;
    uint32_t   AdapterOrdinal;
    uint32_t   Caps;
    uint32_t   MaxTextureWidth;
    uint32_t   MaxTextureHeight;
};

struct D3DADAPTER_IDENTIFIER9
{
    char     Description[512];
    // Four 16-bit parts, most significant first.
    uint64_t DriverVersion;
};

struct D3DPRESENT_PARAMETERS
{
    uint32_t      BackBufferWidth;
    uint32_t      BackBufferHeight;
    D3DFORMAT     BackBufferFormat;
    uint32_t      BackBufferCount;
    uint32_t      MultiSampleType;
    uint32_t      MultiSampleQuality;
    D3DSWAPEFFECT SwapEffect;
    HWND          hDeviceWindow;
    bool          Windowed;
    bool          EnableAutoDepthStencil;
    D3DFORMAT     AutoDepthStencilFormat;
    uint32_t      Flags;
    uint32_t      FullScreen_RefreshRateInHz;
    uint32_t      PresentationInterval;
};

// Every object is counted: whoever receives one holds a reference and
// gives it back with Release; the last Release frees it.
class ZUI_PUBLIC IUnknown9
{
  public:
    IUnknown9() = default;
    IUnknown9(const IUnknown9 &) = delete;
    IUnknown9 &operator=(const IUnknown9 &) = delete;

    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

  protected:
    virtual ~IUnknown9() = default;
};

class ZUI_PUBLIC IDirect3DSurface9 : public IUnknown9
{
  public:
    // rect none: the whole surface.
    virtual HRESULT LockRect(D3DLOCKED_RECT *locked, const D3DRECT *rect,
                             uint32_t flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

class ZUI_PUBLIC IDirect3DTexture9 : public IUnknown9
{
  public:
    // The level comes with a reference of its own.
    virtual HRESULT GetSurfaceLevel(uint32_t level,
                                    IDirect3DSurface9 **surface) = 0;
};

class ZUI_PUBLIC IDirect3DVertexBuffer9 : public IUnknown9
{
  public:
    // offset and size 0: the whole buffer.
    virtual HRESULT Lock(uint32_t offset, uint32_t size, void **data,
                         uint32_t flags) = 0;
    virtual HRESULT Unlock() = 0;
};

class IDirect3DVertexShader9;

class ZUI_PUBLIC IDirect3DDevice9 : public IUnknown9
{
  public:
    virtual HRESULT TestCooperativeLevel() = 0;

    virtual HRESULT CreateTexture(uint32_t width, uint32_t height,
                                  uint32_t levels, uint32_t usage,
                                  D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9 **texture) = 0;
    virtual HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage,
                                       uint32_t fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9 **buffer) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(uint32_t width,
                                                uint32_t height,
                                                D3DFORMAT format,
                                                D3DPOOL pool,
                                                IDirect3DSurface9 **surface) = 0;

    virtual HRESULT StretchRect(IDirect3DSurface9 *source,
                                const D3DRECT *sourceRect,
                                IDirect3DSurface9 *dest,
                                const D3DRECT *destRect,
                                D3DTEXTUREFILTERTYPE filter) = 0;
    virtual HRESULT ColorFill(IDirect3DSurface9 *surface, const D3DRECT *rect,
                              D3DCOLOR color) = 0;

    virtual HRESULT SetRenderTarget(uint32_t index,
                                    IDirect3DSurface9 *target) = 0;
    // The target comes with a reference of its own.
    virtual HRESULT GetRenderTarget(uint32_t index,
                                    IDirect3DSurface9 **target) = 0;

    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    virtual HRESULT Clear(uint32_t count, const D3DRECT *rects,
                          uint32_t flags, D3DCOLOR color, float z,
                          uint32_t stencil) = 0;
    virtual HRESULT Present(const D3DRECT *sourceRect,
                            const D3DRECT *destRect, HWND window,
                            const void *dirtyRegion) = 0;

    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state,
                                   uint32_t value) = 0;
    virtual HRESULT SetTexture(uint32_t stage,
                               IDirect3DTexture9 *texture) = 0;
    virtual HRESULT SetTextureStageState(uint32_t stage,
                                         D3DTEXTURESTAGESTATETYPE type,
                                         uint32_t value) = 0;
    virtual HRESULT SetSamplerState(uint32_t sampler,
                                    D3DSAMPLERSTATETYPE type,
                                    uint32_t value) = 0;
    virtual HRESULT SetFVF(uint32_t fvf) = 0;
    // none: the fixed-function pipeline.
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) = 0;
    virtual HRESULT SetStreamSource(uint32_t stream,
                                    IDirect3DVertexBuffer9 *buffer,
                                    uint32_t offset, uint32_t stride) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t start,
                                  uint32_t count) = 0;
};

class ZUI_PUBLIC IDirect3D9 : public IUnknown9
{
  public:
    virtual HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                         D3DADAPTER_IDENTIFIER9 *ident) = 0;
    virtual HRESULT GetAdapterDisplayMode(uint32_t adapter,
                                          D3DDISPLAYMODE *mode) = 0;
    virtual HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type,
                                    D3DFORMAT adapterFormat,
                                    D3DFORMAT backBufferFormat,
                                    bool windowed) = 0;
    virtual HRESULT CheckDeviceFormatConversion(uint32_t adapter,
                                                D3DDEVTYPE type,
                                                D3DFORMAT source,
                                                D3DFORMAT target) = 0;
    virtual HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type,
                                  D3DCAPS9 *caps) = 0;
    virtual HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type,
                                 HWND focusWindow, uint32_t behaviourFlags,
                                 D3DPRESENT_PARAMETERS *params,
                                 IDirect3DDevice9 **device) = 0;
};

// The library's entry point: a new object, or none.
using Direct3DCreate9Proc = IDirect3D9 *(*)(uint32_t sdkVersion);

// The video-acceleration device manager; this platform offers none.
class IDirect3DDeviceManager9;
} // namespace d3d9

#endif // D3D9LAYER_H
