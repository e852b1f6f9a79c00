#include "d3d9recorder.h"

#include <cstring>

#include <QMutexLocker>

#include "platformlibrary.h"

using namespace d3d9;

namespace
{
D3D9Recorder *gCurrent = nullptr;

QString Name(const RecObject *object);

QString RectText(const D3DRECT *rect)
{
    if (!rect)
        return "all";
    return QString("%1,%2,%3,%4").arg(rect->left).arg(rect->top)
        .arg(rect->right).arg(rect->bottom);
}

int BytesPerPixel(D3DFORMAT format)
{
    switch (format)
    {
        case D3DFMT_A8: return 1;
        case D3DFMT_YV12:
        case D3DFMT_I420:
        case D3DFMT_IYUV: return 1;
        case D3DFMT_YUY2:
        case D3DFMT_UYVY:
        case D3DFMT_YV16: return 2;
        default: return 4;
    }
}
} // namespace

// What every recorded object shares: its name, its count and the check
// that it is still alive when it is used.
class RecObject
{
  public:
    RecObject(D3D9Recorder *rec, const QString &kind)
        : m_rec(rec), m_name(rec->NextName(kind)) {}
    virtual ~RecObject() = default;

    bool Use(const char *call)
    {
        if (m_refs > 0)
            return true;
        m_rec->AddMisuse(QString("%1 used after release: %2").arg(m_name, call));
        return false;
    }

    uint32_t DoAddRef(void)
    {
        if (!Use("AddRef"))
            return 0;
        return static_cast<uint32_t>(++m_refs);
    }

    uint32_t DoRelease(void)
    {
        if (!Use("Release"))
            return 0;
        if (--m_refs == 0)
            Freed();
        return static_cast<uint32_t>(m_refs);
    }

    // The object's own references to others go with it.
    virtual void Freed(void) {}

    D3D9Recorder *m_rec;
    QString       m_name;
    int           m_refs {1};
};

namespace
{
QString Name(const RecObject *object)
{
    return object ? object->m_name : QString("none");
}
} // namespace

class RecSurface : public IDirect3DSurface9, public RecObject
{
  public:
    RecSurface(D3D9Recorder *rec, const QString &kind, uint32_t width,
               uint32_t height, D3DFORMAT format)
        : RecObject(rec, kind), m_width(width), m_height(height),
          m_format(format)
    {
        // Rows are padded, so that a writer that ignores the pitch shows.
        m_pitch = static_cast<int>(width) * BytesPerPixel(format) + 16;
        int rows = static_cast<int>(height);
        if (format == D3DFMT_YV12 || format == D3DFMT_I420 ||
            format == D3DFMT_IYUV)
        {
            rows += (rows + 1) / 2;
        }
        m_bits.assign(static_cast<size_t>(m_pitch) * rows, 0xCD);
    }

    uint32_t AddRef() override { return DoAddRef(); }
    uint32_t Release() override { return DoRelease(); }

    HRESULT LockRect(D3DLOCKED_RECT *locked, const D3DRECT *rect,
                     uint32_t flags) override
    {
        if (!Use("LockRect"))
            return D3DERR_INVALIDCALL;
        m_rec->Log(QString("LockRect(%1,%2,%3)").arg(m_name, RectText(rect))
                   .arg(flags));
        HRESULT hr = m_rec->Result("LockRect");
        if (Failed(hr))
            return hr;
        if (m_locked)
        {
            m_rec->AddMisuse(m_name + " locked twice");
            return D3DERR_INVALIDCALL;
        }
        m_locked = true;
        locked->Pitch = m_pitch;
        locked->pBits = m_bits.data();
        return D3D_OK;
    }

    HRESULT UnlockRect() override
    {
        if (!Use("UnlockRect"))
            return D3DERR_INVALIDCALL;
        m_rec->Log(QString("UnlockRect(%1)").arg(m_name));
        HRESULT hr = m_rec->Result("UnlockRect");
        if (Failed(hr))
            return hr;
        if (!m_locked)
            return D3DERR_INVALIDCALL;
        m_locked = false;
        return D3D_OK;
    }

    bool Is32Bit(void) const { return BytesPerPixel(m_format) == 4; }

    uint32_t         m_width;
    uint32_t         m_height;
    D3DFORMAT        m_format;
    int              m_pitch {0};
    std::vector<uint8_t> m_bits;
    bool             m_locked {false};
};

class RecTexture : public IDirect3DTexture9, public RecObject
{
  public:
    RecTexture(D3D9Recorder *rec, uint32_t width, uint32_t height,
               D3DFORMAT format)
        : RecObject(rec, "tex")
    {
        m_level = new RecSurface(rec, m_name + ".level", width, height, format);
        // The level's name is its texture's, so the log reads "tex1.level0".
        m_level->m_name = m_name + ".level0";
        rec->Adopt(m_level);
    }

    uint32_t AddRef() override { return DoAddRef(); }
    uint32_t Release() override { return DoRelease(); }

    HRESULT GetSurfaceLevel(uint32_t level, IDirect3DSurface9 **surface) override
    {
        if (!Use("GetSurfaceLevel"))
            return D3DERR_INVALIDCALL;
        m_rec->Log(QString("GetSurfaceLevel(%1,%2)").arg(m_name).arg(level));
        HRESULT hr = m_rec->Result("GetSurfaceLevel");
        if (Failed(hr))
            return hr;
        if (level != 0)
            return D3DERR_INVALIDCALL;
        m_level->AddRef();
        *surface = m_level;
        return D3D_OK;
    }

    void Freed(void) override { m_level->Release(); }

    RecSurface *m_level {nullptr};
};

class RecVertexBuffer : public IDirect3DVertexBuffer9, public RecObject
{
  public:
    RecVertexBuffer(D3D9Recorder *rec, uint32_t length)
        : RecObject(rec, "vb"), m_data(length, 0) {}

    uint32_t AddRef() override { return DoAddRef(); }
    uint32_t Release() override { return DoRelease(); }

    HRESULT Lock(uint32_t offset, uint32_t size, void **data,
                 uint32_t flags) override
    {
        if (!Use("Lock"))
            return D3DERR_INVALIDCALL;
        m_rec->Log(QString("Lock(%1,%2,%3,%4)").arg(m_name).arg(offset)
                   .arg(size).arg(flags));
        HRESULT hr = m_rec->Result("Lock");
        if (Failed(hr))
            return hr;
        if (offset > m_data.size())
            return D3DERR_INVALIDCALL;
        *data = m_data.data() + offset;
        return D3D_OK;
    }

    HRESULT Unlock() override
    {
        if (!Use("Unlock"))
            return D3DERR_INVALIDCALL;
        m_rec->Log(QString("Unlock(%1)").arg(m_name));
        return m_rec->Result("Unlock");
    }

    std::vector<uint8_t> m_data;
};

class RecDevice : public IDirect3DDevice9, public RecObject
{
  public:
    RecDevice(D3D9Recorder *rec, const D3DPRESENT_PARAMETERS &params)
        : RecObject(rec, "dev")
    {
        m_name = "dev";
        m_backBuffer = new RecSurface(rec, "backbuffer", params.BackBufferWidth,
                                      params.BackBufferHeight,
                                      params.BackBufferFormat);
        m_backBuffer->m_name = "backbuffer";
        rec->Adopt(m_backBuffer);
        m_target = m_backBuffer;
        m_target->AddRef();
    }

    uint32_t AddRef() override { return DoAddRef(); }
    uint32_t Release() override { return DoRelease(); }

    void Freed(void) override
    {
        m_target->Release();
        m_backBuffer->Release();
        for (RecTexture *texture : m_textures)
        {
            if (texture)
                texture->Release();
        }
        if (m_stream)
            m_stream->Release();
    }

    HRESULT Call(const char *call, const QString &args)
    {
        if (!Use(call))
            return D3DERR_INVALIDCALL;
        m_rec->Log(QString("%1(%2)").arg(call, args));
        return m_rec->Result(call);
    }

    HRESULT TestCooperativeLevel() override
    {
        return Call("TestCooperativeLevel", "");
    }

    HRESULT CreateTexture(uint32_t width, uint32_t height, uint32_t levels,
                          uint32_t usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9 **texture) override
    {
        HRESULT hr = Call("CreateTexture", QString("%1,%2,%3,%4,%5,%6")
                          .arg(width).arg(height).arg(levels).arg(usage)
                          .arg(format).arg(pool));
        if (Failed(hr))
            return hr;
        auto *made = new RecTexture(m_rec, width, height, format);
        m_rec->Adopt(made);
        m_rec->Log(QString("  -> %1").arg(made->m_name));
        *texture = made;
        return D3D_OK;
    }

    HRESULT CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf,
                               D3DPOOL pool,
                               IDirect3DVertexBuffer9 **buffer) override
    {
        HRESULT hr = Call("CreateVertexBuffer", QString("%1,%2,%3,%4")
                          .arg(length).arg(usage).arg(fvf).arg(pool));
        if (Failed(hr))
            return hr;
        auto *made = new RecVertexBuffer(m_rec, length);
        m_rec->Adopt(made);
        m_rec->Log(QString("  -> %1").arg(made->m_name));
        *buffer = made;
        return D3D_OK;
    }

    HRESULT CreateOffscreenPlainSurface(uint32_t width, uint32_t height,
                                        D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9 **surface) override
    {
        HRESULT hr = Call("CreateOffscreenPlainSurface",
                          QString("%1,%2,%3,%4").arg(width).arg(height)
                          .arg(format).arg(pool));
        if (Failed(hr))
            return hr;
        auto *made = new RecSurface(m_rec, "surf", width, height, format);
        m_rec->Adopt(made);
        m_rec->Log(QString("  -> %1").arg(made->m_name));
        *surface = made;
        return D3D_OK;
    }

    HRESULT StretchRect(IDirect3DSurface9 *source, const D3DRECT *sourceRect,
                        IDirect3DSurface9 *dest, const D3DRECT *destRect,
                        D3DTEXTUREFILTERTYPE filter) override
    {
        auto *src = dynamic_cast<RecSurface *>(source);
        auto *dst = dynamic_cast<RecSurface *>(dest);
        HRESULT hr = Call("StretchRect", QString("%1,%2,%3,%4,%5")
                          .arg(Name(src), RectText(sourceRect), Name(dst),
                               RectText(destRect)).arg(filter));
        if (Failed(hr))
            return hr;
        if (!src || !dst || !src->Use("StretchRect source") ||
            !dst->Use("StretchRect target"))
        {
            return D3DERR_INVALIDCALL;
        }
        // Whole surfaces of one size and depth: a copy, texel for texel.
        if (!sourceRect && !destRect && src->m_width == dst->m_width &&
            src->m_height == dst->m_height && src->Is32Bit() && dst->Is32Bit())
        {
            for (uint32_t y = 0; y < src->m_height; ++y)
            {
                memcpy(dst->m_bits.data() + y * dst->m_pitch,
                       src->m_bits.data() + y * src->m_pitch,
                       src->m_width * 4);
            }
        }
        return D3D_OK;
    }

    HRESULT ColorFill(IDirect3DSurface9 *surface, const D3DRECT *rect,
                      D3DCOLOR color) override
    {
        auto *target = dynamic_cast<RecSurface *>(surface);
        HRESULT hr = Call("ColorFill", QString("%1,%2,%3").arg(Name(target),
                          RectText(rect)).arg(color, 8, 16, QChar('0')));
        if (Failed(hr))
            return hr;
        if (!target || !target->Use("ColorFill"))
            return D3DERR_INVALIDCALL;
        if (!rect && target->Is32Bit())
        {
            for (uint32_t y = 0; y < target->m_height; ++y)
            {
                auto *row = reinterpret_cast<uint32_t *>(
                    target->m_bits.data() + y * target->m_pitch);
                for (uint32_t x = 0; x < target->m_width; ++x)
                    row[x] = color;
            }
        }
        return D3D_OK;
    }

    HRESULT SetRenderTarget(uint32_t index, IDirect3DSurface9 *target) override
    {
        auto *surface = dynamic_cast<RecSurface *>(target);
        HRESULT hr = Call("SetRenderTarget",
                          QString("%1,%2").arg(index).arg(Name(surface)));
        if (Failed(hr))
            return hr;
        if (index != 0 || !surface || !surface->Use("SetRenderTarget"))
            return D3DERR_INVALIDCALL;
        surface->AddRef();
        m_target->Release();
        m_target = surface;
        return D3D_OK;
    }

    HRESULT GetRenderTarget(uint32_t index, IDirect3DSurface9 **target) override
    {
        HRESULT hr = Call("GetRenderTarget", QString::number(index));
        if (Failed(hr))
            return hr;
        if (index != 0)
            return D3DERR_INVALIDCALL;
        m_target->AddRef();
        *target = m_target;
        return D3D_OK;
    }

    HRESULT BeginScene() override { return Call("BeginScene", ""); }
    HRESULT EndScene() override { return Call("EndScene", ""); }

    HRESULT Clear(uint32_t count, const D3DRECT *rects, uint32_t flags,
                  D3DCOLOR color, float z, uint32_t stencil) override
    {
        return Call("Clear", QString("%1,%2,%3,%4,%5,%6").arg(count)
                    .arg(RectText(rects)).arg(flags)
                    .arg(color, 8, 16, QChar('0')).arg(z).arg(stencil));
    }

    HRESULT Present(const D3DRECT *sourceRect, const D3DRECT *destRect,
                    HWND window, const void *dirtyRegion) override
    {
        return Call("Present", QString("%1,%2,%3,%4").arg(RectText(sourceRect),
                    RectText(destRect)).arg(window)
                    .arg(dirtyRegion ? "region" : "none"));
    }

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, uint32_t value) override
    {
        HRESULT hr = Call("SetRenderState", QString("%1,%2").arg(state).arg(value));
        if (Succeeded(hr) && state == D3DRS_ALPHABLENDENABLE)
            m_blending = value != 0;
        return hr;
    }

    HRESULT SetTexture(uint32_t stage, IDirect3DTexture9 *texture) override
    {
        auto *tex = dynamic_cast<RecTexture *>(texture);
        HRESULT hr = Call("SetTexture", QString("%1,%2").arg(stage).arg(Name(tex)));
        if (Failed(hr))
            return hr;
        if (stage >= 8 || (tex && !tex->Use("SetTexture")))
            return D3DERR_INVALIDCALL;
        // The device holds what is bound, as the platform's does.
        if (tex)
            tex->AddRef();
        if (m_textures[stage])
            m_textures[stage]->Release();
        m_textures[stage] = tex;
        return D3D_OK;
    }

    HRESULT SetTextureStageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type,
                                 uint32_t value) override
    {
        return Call("SetTextureStageState",
                    QString("%1,%2,%3").arg(stage).arg(type).arg(value));
    }

    HRESULT SetSamplerState(uint32_t sampler, D3DSAMPLERSTATETYPE type,
                            uint32_t value) override
    {
        return Call("SetSamplerState",
                    QString("%1,%2,%3").arg(sampler).arg(type).arg(value));
    }

    HRESULT SetFVF(uint32_t fvf) override
    {
        HRESULT hr = Call("SetFVF", QString::number(fvf));
        if (Succeeded(hr))
            m_fvf = fvf;
        return hr;
    }

    HRESULT SetVertexShader(IDirect3DVertexShader9 *shader) override
    {
        return Call("SetVertexShader", shader ? "shader" : "none");
    }

    HRESULT SetStreamSource(uint32_t stream, IDirect3DVertexBuffer9 *buffer,
                            uint32_t offset, uint32_t stride) override
    {
        auto *vb = dynamic_cast<RecVertexBuffer *>(buffer);
        HRESULT hr = Call("SetStreamSource", QString("%1,%2,%3,%4").arg(stream)
                          .arg(Name(vb)).arg(offset).arg(stride));
        if (Failed(hr))
            return hr;
        if (stream != 0 || (vb && !vb->Use("SetStreamSource")))
            return D3DERR_INVALIDCALL;
        if (vb)
            vb->AddRef();
        if (m_stream)
            m_stream->Release();
        m_stream = vb;
        m_stride = stride;
        return D3D_OK;
    }

    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, uint32_t start,
                          uint32_t count) override
    {
        HRESULT hr = Call("DrawPrimitive",
                          QString("%1,%2,%3").arg(type).arg(start).arg(count));
        if (Failed(hr))
            return hr;
        if (!m_stream || !m_stream->Use("DrawPrimitive"))
            return D3DERR_INVALIDCALL;
        if (m_textures[0] && !m_textures[0]->Use("DrawPrimitive texture"))
            return D3DERR_INVALIDCALL;

        RecordedDraw draw;
        draw.fvf = m_fvf;
        draw.stride = m_stride;
        draw.count = count;
        draw.blending = m_blending;
        draw.texture0 = Name(m_textures[0]);
        // A fan of n triangles has n + 2 corners.
        size_t bytes = static_cast<size_t>(m_stride) * (start + count + 2);
        size_t from = static_cast<size_t>(m_stride) * start;
        if (bytes > m_stream->m_data.size())
            return D3DERR_INVALIDCALL;
        draw.vertices = QByteArray(
            reinterpret_cast<const char *>(m_stream->m_data.data()) + from,
            static_cast<int>(bytes - from));
        m_rec->AddDraw(draw);
        return D3D_OK;
    }

    RecSurface      *m_backBuffer {nullptr};
    RecSurface      *m_target {nullptr};
    RecTexture      *m_textures[8] {};
    RecVertexBuffer *m_stream {nullptr};
    uint32_t         m_stride {0};
    uint32_t         m_fvf {0};
    bool             m_blending {false};
};

class RecD3D9 : public IDirect3D9, public RecObject
{
  public:
    explicit RecD3D9(D3D9Recorder *rec) : RecObject(rec, "d3d")
    {
        m_name = "d3d";
    }

    uint32_t AddRef() override { return DoAddRef(); }
    uint32_t Release() override { return DoRelease(); }

    HRESULT Call(const char *call, const QString &args)
    {
        if (!Use(call))
            return D3DERR_INVALIDCALL;
        m_rec->Log(QString("%1(%2)").arg(call, args));
        return m_rec->Result(call);
    }

    HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                                 D3DADAPTER_IDENTIFIER9 *ident) override
    {
        HRESULT hr = Call("GetAdapterIdentifier",
                          QString("%1,%2").arg(adapter).arg(flags));
        if (Failed(hr))
            return hr;
        strncpy(ident->Description, "Recording adapter",
                sizeof(ident->Description) - 1);
        ident->DriverVersion = 0x0006000E000A1234ULL;
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE *mode) override
    {
        HRESULT hr = Call("GetAdapterDisplayMode", QString::number(adapter));
        if (Failed(hr))
            return hr;
        mode->Width = 1920;
        mode->Height = 1080;
        mode->RefreshRate = 60;
        mode->Format = m_rec->m_displayFormat;
        return D3D_OK;
    }

    HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type,
                            D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                            bool windowed) override
    {
        HRESULT hr = Call("CheckDeviceType", QString("%1,%2,%3,%4,%5")
                          .arg(adapter).arg(type).arg(adapterFormat)
                          .arg(backBufferFormat).arg(windowed ? 1 : 0));
        if (Failed(hr))
            return hr;
        return m_rec->m_backBufferFormats.contains(backBufferFormat)
                   ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceFormatConversion(uint32_t adapter, D3DDEVTYPE type,
                                        D3DFORMAT source,
                                        D3DFORMAT target) override
    {
        HRESULT hr = Call("CheckDeviceFormatConversion", QString("%1,%2,%3,%4")
                          .arg(adapter).arg(type).arg(source).arg(target));
        if (Failed(hr))
            return hr;
        return m_rec->m_conversions.contains(qMakePair(source, target))
                   ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type,
                          D3DCAPS9 *caps) override
    {
        HRESULT hr = Call("GetDeviceCaps", QString("%1,%2").arg(adapter).arg(type));
        if (Failed(hr))
            return hr;
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        caps->MaxTextureWidth = 8192;
        caps->MaxTextureHeight = 8192;
        return D3D_OK;
    }

    HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                         uint32_t behaviourFlags, D3DPRESENT_PARAMETERS *params,
                         IDirect3DDevice9 **device) override
    {
        HRESULT hr = Call("CreateDevice", QString("%1,%2,%3,%4").arg(adapter)
                          .arg(type).arg(focusWindow).arg(behaviourFlags));
        if (Failed(hr))
            return hr;
        m_rec->m_presentParams = *params;
        m_rec->m_behaviourFlags = behaviourFlags;
        m_rec->m_focusWindow = focusWindow;
        auto *made = new RecDevice(m_rec, *params);
        m_rec->Adopt(made);
        *device = made;
        return D3D_OK;
    }
};

namespace
{
IDirect3D9 *RecorderCreate9(uint32_t sdkVersion)
{
    D3D9Recorder *rec = D3D9Recorder::Current();
    if (!rec)
        return nullptr;
    rec->m_sdkVersion = sdkVersion;
    rec->Log(QString("Direct3DCreate9(%1)").arg(sdkVersion));
    if (rec->m_entryGivesNone)
        return nullptr;
    auto *made = new RecD3D9(rec);
    rec->Adopt(made);
    return made;
}

uint32_t RecorderSetExecutionState(uint32_t flags)
{
    D3D9Recorder *rec = D3D9Recorder::Current();
    if (rec)
        rec->AddPower(flags);
    return 0;
}
} // namespace

D3D9Recorder::D3D9Recorder()
{
    m_backBufferFormats = {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8, D3DFMT_X8R8G8B8,
                           D3DFMT_X8B8G8R8, D3DFMT_R8G8B8};
    gCurrent = this;
    PlatformLibrary::Register("D3D9", "Direct3DCreate9",
        reinterpret_cast<PlatformLibrary::Entry>(&RecorderCreate9));
    PlatformLibrary::Register("KERNEL32", "SetThreadExecutionState",
        reinterpret_cast<PlatformLibrary::Entry>(&RecorderSetExecutionState));
}

D3D9Recorder::~D3D9Recorder()
{
    PlatformLibrary::Unregister("D3D9");
    PlatformLibrary::Unregister("KERNEL32");
    gCurrent = nullptr;
    qDeleteAll(m_objects);
}

D3D9Recorder *D3D9Recorder::Current(void)
{
    return gCurrent;
}

void D3D9Recorder::Script(const QString &call, const QList<HRESULT> &results)
{
    QMutexLocker locker(&m_lock);
    m_scripts[call] += results;
}

void D3D9Recorder::SetResult(const QString &call, HRESULT result)
{
    QMutexLocker locker(&m_lock);
    m_results[call] = result;
}

HRESULT D3D9Recorder::Result(const QString &call)
{
    QMutexLocker locker(&m_lock);
    auto script = m_scripts.find(call);
    if (script != m_scripts.end() && !script->isEmpty())
        return script->takeFirst();
    return m_results.value(call, D3D_OK);
}

void D3D9Recorder::Log(const QString &line)
{
    QMutexLocker locker(&m_lock);
    m_calls << line;
}

QStringList D3D9Recorder::Calls(void)
{
    QMutexLocker locker(&m_lock);
    return m_calls;
}

QStringList D3D9Recorder::Calls(const QStringList &prefixes)
{
    QMutexLocker locker(&m_lock);
    QStringList out;
    for (const QString &line : qAsConst(m_calls))
    {
        for (const QString &prefix : prefixes)
        {
            if (line.startsWith(prefix))
            {
                out << line;
                break;
            }
        }
    }
    return out;
}

void D3D9Recorder::ClearCalls(void)
{
    QMutexLocker locker(&m_lock);
    m_calls.clear();
    m_draws.clear();
    m_power.clear();
}

QList<RecordedDraw> D3D9Recorder::Draws(void)
{
    QMutexLocker locker(&m_lock);
    return m_draws;
}

QList<uint32_t> D3D9Recorder::PowerRequests(void)
{
    QMutexLocker locker(&m_lock);
    return m_power;
}

QStringList D3D9Recorder::Misuse(void)
{
    QMutexLocker locker(&m_lock);
    return m_misuse;
}

void D3D9Recorder::AddMisuse(const QString &what)
{
    QMutexLocker locker(&m_lock);
    m_misuse << what;
}

void D3D9Recorder::AddDraw(const RecordedDraw &draw)
{
    QMutexLocker locker(&m_lock);
    m_draws << draw;
}

void D3D9Recorder::AddPower(uint32_t flags)
{
    QMutexLocker locker(&m_lock);
    m_power << flags;
    m_calls << QString("SetThreadExecutionState(%1)").arg(flags);
}

void D3D9Recorder::Adopt(RecObject *object)
{
    QMutexLocker locker(&m_lock);
    m_objects << object;
}

QString D3D9Recorder::NextName(const QString &kind)
{
    QMutexLocker locker(&m_lock);
    return kind + QString::number(++m_serial);
}

RecObject *D3D9Recorder::Find(const QString &name)
{
    QMutexLocker locker(&m_lock);
    for (RecObject *object : qAsConst(m_objects))
    {
        if (object->m_name == name)
            return object;
    }
    return nullptr;
}

int D3D9Recorder::LiveObjects(void)
{
    QMutexLocker locker(&m_lock);
    int live = 0;
    for (RecObject *object : qAsConst(m_objects))
        live += object->m_refs > 0 ? 1 : 0;
    return live;
}

QList<uint32_t> D3D9Recorder::Pixels(const QString &name)
{
    QList<uint32_t> out;
    auto *surface = dynamic_cast<RecSurface *>(Find(name));
    if (!surface || !surface->Is32Bit())
        return out;
    for (uint32_t y = 0; y < surface->m_height; ++y)
    {
        const auto *row = reinterpret_cast<const uint32_t *>(
            surface->m_bits.data() + y * surface->m_pitch);
        for (uint32_t x = 0; x < surface->m_width; ++x)
            out << row[x];
    }
    return out;
}

int D3D9Recorder::Pitch(const QString &name)
{
    auto *surface = dynamic_cast<RecSurface *>(Find(name));
    return surface ? surface->m_pitch : 0;
}
