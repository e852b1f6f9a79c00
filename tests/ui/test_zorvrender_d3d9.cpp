// The Direct3D 9 render device against the recording device: creation and
// its choices, cached state, quads, rectangles, copies, CPU access, targets,
// presenting, the device-loss test, locking and teardown.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include <QImage>
#include <QThread>

#include "d3d9image.h"
#include "d3d9recorder.h"
#include "logcapture.h"
#include "platformlibrary.h"
#include "zorvimage.h"
#include "zorvrender_d3d9.h"

using namespace d3d9;

namespace
{
constexpr uint32_t kRectFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t kTexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;
constexpr HWND kWindow = 0x5150;

QString Call(const char *name, std::initializer_list<qlonglong> args)
{
    QStringList parts;
    for (qlonglong arg : args)
        parts << QString::number(arg);
    return QString("%1(%2)").arg(name, parts.join(","));
}

int Count(const QString &text, const QString &needle)
{
    return text.count(needle);
}

QString LineWith(const QString &text, const QString &needle)
{
    for (const QString &line : text.split('\n'))
    {
        if (line.contains(needle))
            return line;
    }
    return {};
}

// An image of the given format whose pixel (x, y) is 0xFF000000 + x * 16 + y.
ZorvImage *MakeImage(int width, int height,
                     QImage::Format format = QImage::Format_ARGB32)
{
    QImage pixels(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.setPixel(x, y, 0xFF000000U + static_cast<uint>(x * 16 + y));
    auto *image = new ZorvImage(nullptr);
    image->Assign(pixels.convertToFormat(format));
    return image;
}

QList<uint32_t> Expected(int width, int height)
{
    QList<uint32_t> out;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out << 0xFF000000U + static_cast<uint>(x * 16 + y);
    return out;
}
} // namespace

TEST(ZorvRenderD3D9Platform, CreationFailsWithoutTheLibrary)
{
    PlatformLibrary::Unregister("D3D9");
    auto *render = new ZorvRenderD3D9();
    DebugLogCapture log;
    EXPECT_FALSE(render->Create(QSize(320, 240), kWindow));
    // Nothing to draw on: every operation fails quietly.
    EXPECT_FALSE(render->Begin());
    EXPECT_EQ(render->CreateTexture(QSize(4, 4)), nullptr);
    render->DrawRect(QRect(0, 0, 4, 4), Qt::red, 255);
    render->DecrRef();
    QString text = QString::fromUtf8(log.Collect());
    EXPECT_TRUE(text.contains(
        "ZorvRenderD3D9: FATAL: Failed to find Direct3DCreate9.")) << text.toStdString();
    EXPECT_FALSE(text.contains("Deleting D3D9 device."));
}

TEST(ZorvRenderD3D9Platform, FormatNames)
{
    const struct { D3DFORMAT format; const char *name; } cases[] = {
        {D3DFMT_A8R8G8B8, "A8R8G8B8"}, {D3DFMT_X8R8G8B8, "X8R8G8B8"},
        {D3DFMT_A8, "A8"}, {D3DFMT_A8B8G8R8, "A8B8G8R8"},
        {D3DFMT_X8B8G8R8, "X8B8G8R8"}, {D3DFMT_I420, "I420"},
        {D3DFMT_YV12, "YV12"}, {D3DFMT_YUY2, "YUY2"}, {D3DFMT_YV16, "YV16"},
        {D3DFMT_IYUV, "IYUV"}, {D3DFMT_UYVY, "UYVY"},
        {D3DFMT_R8G8B8, "14"}, {D3DFMT_UNKNOWN, "0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(D3D9FormatName(c.format), QString(c.name)) << c.name;
}

// Each test has a recording device installed and checks at its end that
// every object the render devices made was given back.
class ZorvRenderD3D9Test : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        for (ZorvRenderD3D9 *render : m_renders)
            render->DecrRef();
        m_renders.clear();
        EXPECT_EQ(m_rec.LiveObjects(), 0);
        EXPECT_TRUE(m_rec.Misuse().isEmpty())
            << m_rec.Misuse().join("\n").toStdString();
    }

    ZorvRenderD3D9 *Make(QSize size = QSize(640, 360))
    {
        auto *render = new ZorvRenderD3D9();
        m_renders << render;
        EXPECT_TRUE(render->Create(size, kWindow));
        m_rec.ClearCalls();
        return render;
    }

    QString SurfaceOf(const QStringList &calls)
    {
        int at = calls.indexOf(QRegExp("CreateOffscreenPlainSurface.*"));
        return at >= 0 && at + 1 < calls.size() ? calls[at + 1].mid(5) : QString();
    }

    D3D9Recorder            m_rec;
    QList<ZorvRenderD3D9 *> m_renders;
};

TEST_F(ZorvRenderD3D9Test, CreationChoosesFormats)
{
    using Pair = QPair<D3DFORMAT, D3DFORMAT>;
    const D3DFORMAT odd = 23;
    const struct Case
    {
        const char       *what;
        D3DFORMAT         display;
        QSet<D3DFORMAT>   accepted;
        QSet<Pair>        conversions;
        D3DFORMAT         surface;
        D3DFORMAT         video;
        QStringList       logged;
        QStringList       notLogged;
    } cases[] = {
        {"usual display", D3DFMT_X8R8G8B8, {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}, {},
         D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8,
         {"Default adaptor format X8R8G8B8.",
          "Chosen surface and texture format: A8R8G8B8",
          "Chosen video surface format A8R8G8B8.",
          "Hardware YV12 to RGB conversion unavailable."},
         {"Warning: Default adaptor format may not work."}},
        {"odd display", odd, {D3DFMT_X8B8G8R8, D3DFMT_R8G8B8}, {},
         D3DFMT_X8B8G8R8, D3DFMT_X8B8G8R8,
         {"Default adaptor format 17.",
          "Warning: Default adaptor format may not work.",
          "Chosen surface and texture format: X8B8G8R8"}, {}},
        {"nothing accepted", D3DFMT_X8R8G8B8, {}, {},
         D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8,
         {"Failed to choose surface format - using default back buffer format."},
         {}},
        {"YV12 after refused probe", D3DFMT_X8R8G8B8, {D3DFMT_A8R8G8B8},
         {Pair(D3DFMT_YV12, D3DFMT_A8R8G8B8)},
         D3DFMT_A8R8G8B8, D3DFMT_YV12,
         {"Chosen video surface format YV12.",
          "Hardware YV12 to RGB conversion available."}, {}},
        {"probe accepted", D3DFMT_X8R8G8B8, {D3DFMT_A8R8G8B8},
         {Pair(D3DFMT_UNKNOWN, D3DFMT_X8R8G8B8), Pair(D3DFMT_YV12, D3DFMT_A8R8G8B8)},
         D3DFMT_A8R8G8B8, D3DFMT_A8R8G8B8,
         {"Hardware YV12 to RGB conversion unavailable."}, {}},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        m_rec.m_displayFormat = c.display;
        m_rec.m_backBufferFormats = c.accepted;
        m_rec.m_conversions = c.conversions;

        auto *render = new ZorvRenderD3D9();
        DebugLogCapture log;
        ASSERT_TRUE(render->Create(QSize(320, 200), kWindow));
        QString text = QString::fromUtf8(log.Collect());
        for (const QString &line : c.logged)
            EXPECT_TRUE(text.contains("ZorvRenderD3D9: " + line)) << line.toStdString();
        for (const QString &line : c.notLogged)
            EXPECT_FALSE(text.contains(line)) << line.toStdString();

        // Candidates are tried in order, up to the first one accepted.
        QStringList tried = m_rec.Calls({"CheckDeviceType"});
        const D3DFORMAT order[] = {D3DFMT_A8R8G8B8, D3DFMT_A8B8G8R8,
                                   D3DFMT_X8R8G8B8, D3DFMT_X8B8G8R8,
                                   D3DFMT_R8G8B8};
        QStringList expected;
        for (D3DFORMAT candidate : order)
        {
            expected << Call("CheckDeviceType", {0, D3DDEVTYPE_HAL, c.display,
                                                 candidate, 1});
            if (c.accepted.contains(candidate))
                break;
        }
        EXPECT_EQ(tried, expected);

        // YV12 is asked about only after the generic probe is refused.
        QStringList probes = m_rec.Calls({"CheckDeviceFormatConversion"});
        ASSERT_FALSE(probes.isEmpty());
        EXPECT_EQ(probes[0], Call("CheckDeviceFormatConversion",
                                  {0, D3DDEVTYPE_HAL, D3DFMT_UNKNOWN, c.display}));
        bool probeAccepted = c.conversions.contains(Pair(D3DFMT_UNKNOWN, c.display));
        EXPECT_EQ(probes.size(), probeAccepted ? 1 : 2);

        EXPECT_EQ(render->HardwareYUVConversion(), c.video == D3DFMT_YV12);
        EXPECT_EQ(m_rec.m_presentParams.BackBufferFormat, c.display);

        m_rec.ClearCalls();
        D3D9Image image(render, QSize(8, 8));
        D3D9Image video(render, QSize(8, 8), true);
        QStringList made = m_rec.Calls({"CreateTexture", "CreateOffscreenPlainSurface"});
        EXPECT_EQ(made, QStringList({
            Call("CreateTexture", {8, 8, 1, D3DUSAGE_RENDERTARGET, c.surface, D3DPOOL_DEFAULT}),
            Call("CreateOffscreenPlainSurface", {8, 8, c.surface, D3DPOOL_DEFAULT}),
            Call("CreateTexture", {8, 8, 1, D3DUSAGE_RENDERTARGET, c.surface, D3DPOOL_DEFAULT}),
            Call("CreateOffscreenPlainSurface", {8, 8, c.video, D3DPOOL_DEFAULT})}));
        m_renders << render;
        m_rec.ClearCalls();
    }
}

TEST_F(ZorvRenderD3D9Test, CreationFailures)
{
    const struct Case
    {
        const char *what;
        const char *failing;    // call scripted to fail, or the entry point
        bool        created;
        const char *message;
    } cases[] = {
        {"no instance", "entry", false, "Could not create Direct3D9 instance."},
        {"no capabilities", "GetDeviceCaps", true, "Could not read adapter capabilities."},
        {"no display mode", "GetAdapterDisplayMode", false, "Could not read adapter display mode."},
        {"no device", "CreateDevice", false, "Could not create the D3D device."},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        m_rec.m_entryGivesNone = QString(c.failing) == "entry";
        if (!m_rec.m_entryGivesNone)
            m_rec.Script(c.failing, {D3DERR_NOTAVAILABLE});

        auto *render = new ZorvRenderD3D9();
        DebugLogCapture log;
        EXPECT_EQ(render->Create(QSize(320, 200), kWindow), c.created);
        render->DecrRef();
        QString text = QString::fromUtf8(log.Collect());
        EXPECT_TRUE(text.contains(QString("ZorvRenderD3D9: ") + c.message)) << text.toStdString();
        // Whatever a failed creation made is freed with the render device.
        EXPECT_EQ(m_rec.LiveObjects(), 0);
        EXPECT_EQ(text.contains("Deleting D3D9 device."), c.created);
        m_rec.m_entryGivesNone = false;
    }
}

TEST_F(ZorvRenderD3D9Test, CreationAsksForTheDevice)
{
    auto *render = new ZorvRenderD3D9();
    m_renders << render;
    ASSERT_TRUE(render->Create(QSize(720, 576), kWindow));

    EXPECT_EQ(m_rec.m_sdkVersion, D3D_SDK_VERSION);
    EXPECT_EQ(m_rec.m_focusWindow, kWindow);
    EXPECT_EQ(m_rec.m_behaviourFlags,
              D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED);
    const D3DPRESENT_PARAMETERS &pp = m_rec.m_presentParams;
    EXPECT_EQ(pp.BackBufferWidth, 720U);
    EXPECT_EQ(pp.BackBufferHeight, 576U);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(pp.BackBufferCount, 1U);
    EXPECT_EQ(pp.MultiSampleType, 0U);
    EXPECT_EQ(pp.MultiSampleQuality, 0U);
    EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_EQ(pp.hDeviceWindow, kWindow);
    EXPECT_TRUE(pp.Windowed);
    EXPECT_FALSE(pp.EnableAutoDepthStencil);
    EXPECT_EQ(pp.Flags, D3DPRESENTFLAG_VIDEO);
    EXPECT_EQ(pp.FullScreen_RefreshRateInHz, 0U);
    EXPECT_EQ(pp.PresentationInterval, D3DPRESENT_INTERVAL_ONE);
    EXPECT_EQ(render->GetDeviceManager(), nullptr);

    // The 2D state, in order, after the device is made.
    QStringList calls = m_rec.Calls();
    int from = calls.indexOf(QRegExp("CreateDevice.*"));
    ASSERT_GE(from, 0);
    QStringList state = calls.mid(from + 1);
    state.removeAll(Call("GetAdapterIdentifier", {0, 0}));
    QStringList expected;
    for (int sampler = 0; sampler < 2; ++sampler)
    {
        expected << Call("SetSamplerState", {sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP})
                 << Call("SetSamplerState", {sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP})
                 << Call("SetSamplerState", {sampler, D3DSAMP_MINFILTER, D3DTEXF_LINEAR})
                 << Call("SetSamplerState", {sampler, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR});
    }
    expected << Call("SetRenderState", {D3DRS_AMBIENT, 0xFFFFFFFF})
             << Call("SetRenderState", {D3DRS_CULLMODE, D3DCULL_NONE})
             << Call("SetRenderState", {D3DRS_ZENABLE, 0})
             << Call("SetRenderState", {D3DRS_LIGHTING, 0})
             << Call("SetRenderState", {D3DRS_DITHERENABLE, 1})
             << Call("SetRenderState", {D3DRS_STENCILENABLE, 0})
             << Call("SetRenderState", {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA})
             << Call("SetRenderState", {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA})
             << "SetVertexShader(none)"
             << Call("SetFVF", {kRectFVF})
             << Call("SetTextureStageState", {0, D3DTSS_COLOROP, D3DTOP_MODULATE})
             << Call("SetTextureStageState", {0, D3DTSS_COLORARG1, D3DTA_TEXTURE})
             << Call("SetTextureStageState", {0, D3DTSS_COLORARG2, D3DTA_CURRENT})
             << Call("SetTextureStageState", {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE})
             << Call("SetTextureStageState", {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE})
             << Call("SetTextureStageState", {0, D3DTSS_ALPHAARG2, D3DTA_CURRENT})
             << Call("SetTextureStageState", {1, D3DTSS_COLOROP, D3DTOP_DISABLE})
             << Call("SetTextureStageState", {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE})
             << "SetTexture(1,none)"
             << Call("SetRenderState", {D3DRS_ALPHABLENDENABLE, 0});
    EXPECT_EQ(state, expected);
}

TEST_F(ZorvRenderD3D9Test, AdapterIsNamedOncePerProcess)
{
    DebugLogCapture log;
    auto *first = new ZorvRenderD3D9();
    m_renders << first;
    ASSERT_TRUE(first->Create(QSize(64, 64), kWindow));
    int asked = m_rec.Calls({"GetAdapterIdentifier"}).size();
    m_rec.ClearCalls();
    auto *second = new ZorvRenderD3D9();
    m_renders << second;
    ASSERT_TRUE(second->Create(QSize(64, 64), kWindow));
    QString text = QString::fromUtf8(log.Collect());
    EXPECT_EQ(m_rec.Calls({"GetAdapterIdentifier"}).size(), 0);
    // Under ctest each test is a process of its own; run together, an
    // earlier test may have been the first.
    EXPECT_LE(asked, 1);
    EXPECT_EQ(Count(text, "ZorvRenderD3D9: Device: Recording adapter"), asked);
    EXPECT_EQ(Count(text, "ZorvRenderD3D9: Driver: 6.14.10.4660"), asked);
}

TEST_F(ZorvRenderD3D9Test, CachedStateIsSetOnce)
{
    ZorvRenderD3D9 *render = Make();
    D3D9Image image(render, QSize(16, 16));
    ASSERT_TRUE(image.IsValid());
    ASSERT_TRUE(image.UpdateVertices(QRect(0, 0, 16, 16), QRect(0, 0, 16, 16)));
    m_rec.ClearCalls();

    ASSERT_TRUE(image.Draw());
    ASSERT_TRUE(image.Draw());
    QStringList state = m_rec.Calls({"SetRenderState", "SetFVF", "SetTextureStageState"});
    EXPECT_EQ(state, QStringList({Call("SetRenderState", {D3DRS_ALPHABLENDENABLE, 1}),
                                  Call("SetFVF", {kTexFVF})}));
    // The texture binding is not cached: each quad binds its own.
    EXPECT_EQ(m_rec.Calls({"SetTexture(0"}).size(), 2);

    m_rec.ClearCalls();
    render->DrawRect(QRect(0, 0, 4, 4), Qt::red, 255);
    render->DrawRect(QRect(0, 0, 4, 4), Qt::red, 255);
    state = m_rec.Calls({"SetRenderState", "SetFVF", "SetTextureStageState"});
    EXPECT_EQ(state, QStringList({Call("SetFVF", {kRectFVF})}));

    QList<RecordedDraw> draws = m_rec.Draws();
    ASSERT_EQ(draws.size(), 2);
    EXPECT_EQ(draws[0].fvf, kRectFVF);
    EXPECT_EQ(draws[0].stride, 20U);
    EXPECT_EQ(draws[0].texture0, QString("none"));
    EXPECT_TRUE(draws[0].blending);
}

TEST_F(ZorvRenderD3D9Test, QuadVertices)
{
    ZorvRenderD3D9 *render = Make();
    IDirect3DTexture9 *texture = render->CreateTexture(QSize(128, 64));
    IDirect3DVertexBuffer9 *vb = render->CreateVertexBuffer(texture);
    ASSERT_NE(vb, nullptr);

    const struct Case
    {
        const char *what;
        QRect       dest;
        QRect       src;
        int         alpha;
        bool        video;
        QRect       drawn;
    } cases[] = {
        // An image keeps its own scale, cut to the destination.
        {"image in a larger area", QRect(10, 20, 300, 200), QRect(0, 0, 128, 64),
         255, false, QRect(10, 20, 128, 64)},
        {"image cut by a smaller area", QRect(5, 6, 50, 40), QRect(0, 0, 128, 64),
         128, false, QRect(5, 6, 50, 40)},
        {"part of an image", QRect(0, 0, 300, 300), QRect(32, 16, 32, 16),
         255, false, QRect(0, 0, 32, 16)},
        // Video is stretched over the destination.
        {"video", QRect(10, 20, 300, 200), QRect(0, 0, 128, 64),
         200, true, QRect(10, 20, 300, 200)},
    };

    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(render->UpdateVertexBuffer(vb, c.dest, c.src, c.alpha, c.video));
        EXPECT_EQ(render->GetRect(vb), c.drawn);
        m_rec.ClearCalls();
        ASSERT_TRUE(render->DrawTexturedQuad(vb));
        QList<RecordedDraw> draws = m_rec.Draws();
        ASSERT_EQ(draws.size(), 1);
        EXPECT_EQ(draws[0].stride, 36U);
        EXPECT_EQ(draws[0].count, 2U);
        std::vector<RecTextureVertex> v = VerticesOf<RecTextureVertex>(draws[0]);
        ASSERT_EQ(v.size(), 4U);

        float left = c.drawn.left();
        float top = c.drawn.top();
        float right = c.drawn.left() + c.drawn.width();
        float bottom = c.drawn.top() + c.drawn.height();
        // Texel centres of the source's edges, over the texture's size.
        float u0 = static_cast<float>(c.src.left() - 0.5) / 128.0F;
        float u1 = static_cast<float>(c.src.left() + c.src.width() - 0.5) / 128.0F;
        float v0 = static_cast<float>(c.src.top() - 0.5) / 64.0F;
        float v1 = static_cast<float>(c.src.top() + c.src.height() - 0.5) / 64.0F;
        const float corners[4][4] = {{left, top, u0, v0}, {right, top, u1, v0},
                                     {right, bottom, u1, v1}, {left, bottom, u0, v1}};
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(v[i].x, corners[i][0]);
            EXPECT_EQ(v[i].y, corners[i][1]);
            EXPECT_EQ(v[i].z, 0.0F);
            EXPECT_EQ(v[i].rhw, 1.0F);
            EXPECT_EQ(v[i].diffuse, (static_cast<uint32_t>(c.alpha) << 24) | 0xFFFFFFU);
            EXPECT_EQ(v[i].u1, corners[i][2]);
            EXPECT_EQ(v[i].v1, corners[i][3]);
            EXPECT_EQ(v[i].u2, v[i].u1);
            EXPECT_EQ(v[i].v2, v[i].v1);
        }
    }
    EXPECT_EQ(static_cast<float>(32 - 0.5) / 128.0F, 0.24609375F);
}

TEST_F(ZorvRenderD3D9Test, UnchangedQuadIsNotWrittenAgain)
{
    ZorvRenderD3D9 *render = Make();
    D3D9Image image(render, QSize(40, 30));
    ASSERT_TRUE(image.IsValid());

    const QRect dest(0, 0, 40, 30);
    const QRect src(0, 0, 40, 30);
    EXPECT_TRUE(image.UpdateVertices(dest, src, 255));
    EXPECT_TRUE(image.UpdateVertices(dest, src, 255));
    EXPECT_EQ(m_rec.Calls({"Lock("}).size(), 1);
    EXPECT_TRUE(image.UpdateVertices(dest, src, 254));
    EXPECT_TRUE(image.UpdateVertices(QRect(1, 0, 40, 30), src, 254));
    EXPECT_EQ(m_rec.Calls({"Lock("}).size(), 3);
    EXPECT_TRUE(m_rec.Calls({"Lock("})[0].endsWith(
        QString(",0,0,%1)").arg(D3DLOCK_DISCARD)));

    // A failed write leaves the record alone, so it is tried again.
    m_rec.Script("Lock", {D3DERR_INVALIDCALL});
    EXPECT_FALSE(image.UpdateVertices(dest, src, 10));
    m_rec.Script("Unlock", {D3DERR_INVALIDCALL});
    EXPECT_FALSE(image.UpdateVertices(dest, src, 10));
    EXPECT_TRUE(image.UpdateVertices(dest, src, 10));
    EXPECT_EQ(m_rec.Calls({"Lock("}).size(), 6);
}

TEST_F(ZorvRenderD3D9Test, ObjectsOfAnotherDeviceAreRefused)
{
    ZorvRenderD3D9 *render = Make();
    ZorvRenderD3D9 *other = Make();
    IDirect3DTexture9 *texture = other->CreateTexture(QSize(8, 8));
    IDirect3DVertexBuffer9 *vb = other->CreateVertexBuffer(texture);
    IDirect3DSurface9 *surface = other->CreateSurface(QSize(8, 8));
    ASSERT_TRUE(texture && vb && surface);
    m_rec.ClearCalls();

    EXPECT_EQ(render->CreateVertexBuffer(texture), nullptr);
    EXPECT_FALSE(render->UpdateVertexBuffer(vb, QRect(0, 0, 8, 8), QRect(0, 0, 8, 8)));
    EXPECT_FALSE(render->DrawTexturedQuad(vb));
    EXPECT_TRUE(render->GetRect(vb).isNull());
    EXPECT_FALSE(render->SetRenderTarget(texture));
    uint pitch = 0;
    EXPECT_EQ(render->GetBuffer(surface, pitch), nullptr);
    render->ReleaseBuffer(surface);
    render->DeleteTexture(texture);
    render->DeleteSurface(surface);
    render->DeleteVertexBuffer(vb);
    EXPECT_TRUE(m_rec.Calls().isEmpty()) << m_rec.Calls().join("\n").toStdString();

    // Still the other device's, and usable there.
    EXPECT_TRUE(other->UpdateVertexBuffer(vb, QRect(0, 0, 8, 8), QRect(0, 0, 8, 8)));
    EXPECT_NE(other->GetBuffer(surface, pitch), nullptr);
    other->ReleaseBuffer(surface);
}

TEST_F(ZorvRenderD3D9Test, SolidRectangles)
{
    ZorvRenderD3D9 *render = Make();
    const struct Case
    {
        QColor   color;
        int      alpha;
        uint32_t diffuse;
    } cases[] = {
        {QColor(255, 0, 0), 128, 0x80FF0000},
        {QColor(0, 255, 0, 128), 128, 0x4000FF00},
        {QColor(10, 20, 30), 255, 0xFF0A141E},
        {QColor(10, 20, 30, 200), 0, 0x000A141E},
        // Truncated, not rounded: 51 x 155 / 255 = 30.99...
        {QColor(1, 2, 3, 51), 155, 0x1E010203},
    };
    const QRect area(10, 20, 30, 40);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.diffuse);
        m_rec.ClearCalls();
        render->DrawRect(area, c.color, c.alpha);
        QList<RecordedDraw> draws = m_rec.Draws();
        ASSERT_EQ(draws.size(), 1);
        std::vector<RecRectVertex> v = VerticesOf<RecRectVertex>(draws[0]);
        ASSERT_EQ(v.size(), 4U);
        const float corners[4][2] = {{10, 20}, {40, 20}, {40, 60}, {10, 60}};
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(v[i].x, corners[i][0]);
            EXPECT_EQ(v[i].y, corners[i][1]);
            EXPECT_EQ(v[i].diffuse, c.diffuse);
        }
    }
    // One shared buffer for every rectangle.
    m_rec.ClearCalls();
    render->DrawRect(area, Qt::blue, 255);
    EXPECT_TRUE(m_rec.Calls({"CreateVertexBuffer"}).isEmpty());
}

TEST_F(ZorvRenderD3D9Test, RectangleBufferFailureIsRetried)
{
    ZorvRenderD3D9 *render = Make();
    m_rec.Script("CreateVertexBuffer", {D3DERR_NOTAVAILABLE});
    DebugLogCapture log;
    render->DrawRect(QRect(0, 0, 4, 4), Qt::red, 255);
    EXPECT_TRUE(m_rec.Draws().isEmpty());
    render->DrawRect(QRect(0, 0, 4, 4), Qt::red, 255);
    EXPECT_EQ(m_rec.Draws().size(), 1);
    EXPECT_EQ(m_rec.Calls({"CreateVertexBuffer"}).size(), 2);
    EXPECT_TRUE(log.Collect().contains("ZorvRenderD3D9: Failed to create vertex buffer"));
}

TEST_F(ZorvRenderD3D9Test, SurfaceCopies)
{
    ZorvRenderD3D9 *render = Make();
    ZorvRenderD3D9 *decoder = Make();
    D3D9Image image(render, QSize(4, 3));
    ASSERT_TRUE(image.IsValid());
    IDirect3DSurface9 *foreign = decoder->CreateSurface(QSize(4, 3));
    ASSERT_NE(foreign, nullptr);

    // A decoder's surface is copied only when not claimed as our own.
    m_rec.ClearCalls();
    render->CopyFrame(foreign, &image);
    EXPECT_EQ(m_rec.Calls({"StretchRect"}).size(), 1);
    EXPECT_EQ(m_rec.Calls({"StretchRect"})[0].section(',', 4),
              QString("%1)").arg(D3DTEXF_POINT));
    m_rec.ClearCalls();
    EXPECT_FALSE(render->StretchRect(nullptr, foreign, false));
    render->CopyFrame(nullptr, &image);
    render->CopyFrame(foreign, nullptr);
    EXPECT_TRUE(m_rec.Calls({"StretchRect"}).isEmpty());

    // The level taken for a copy is given back even when the copy fails.
    m_rec.Script("StretchRect", {D3DERR_INVALIDCALL});
    DebugLogCapture log;
    EXPECT_FALSE(image.UpdateImage(foreign));
    m_rec.Script("GetSurfaceLevel", {D3DERR_INVALIDCALL});
    EXPECT_FALSE(image.UpdateImage(foreign));
    QString text = QString::fromUtf8(log.Collect());
    EXPECT_TRUE(text.contains("ZorvRenderD3D9: StretchRect() failed"));
    EXPECT_TRUE(text.contains("ZorvRenderD3D9: GetSurfaceLevel() failed"));
}

TEST_F(ZorvRenderD3D9Test, KnownSurfaceIsRequiredWhenClaimed)
{
    ZorvRenderD3D9 *render = Make();
    ZorvRenderD3D9 *decoder = Make();
    IDirect3DTexture9 *texture = render->CreateTexture(QSize(4, 3));
    IDirect3DSurface9 *foreign = decoder->CreateSurface(QSize(4, 3));
    IDirect3DSurface9 *own = render->CreateSurface(QSize(4, 3));
    m_rec.ClearCalls();
    EXPECT_TRUE(render->StretchRect(texture, foreign, false));
    EXPECT_FALSE(render->StretchRect(texture, foreign, true));
    EXPECT_TRUE(render->StretchRect(texture, own, true));
    EXPECT_EQ(m_rec.Calls({"StretchRect"}).size(), 2);
}

TEST_F(ZorvRenderD3D9Test, ImageUploads)
{
    ZorvRenderD3D9 *render = Make();

    // Surfaces start opaque black.
    m_rec.ClearCalls();
    D3D9Image image(render, QSize(5, 3));
    ASSERT_TRUE(image.IsValid());
    QStringList fills = m_rec.Calls({"ColorFill"});
    ASSERT_EQ(fills.size(), 1);
    EXPECT_TRUE(fills[0].endsWith(",all,ff000000)")) << fills[0].toStdString();
    QString surface = fills[0].mid(10).section(',', 0, 0);
    QString level = m_rec.Calls({"  -> tex"})[0].mid(5) + ".level0";

    const struct Case
    {
        const char     *what;
        QImage::Format  format;
    } cases[] = {
        {"32-bit ARGB", QImage::Format_ARGB32},
        {"32-bit RGB", QImage::Format_RGB32},
        {"24-bit", QImage::Format_RGB888},
        {"premultiplied", QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ZorvImage *pixels = MakeImage(5, 3, c.format);
        ASSERT_TRUE(image.UpdateImage(pixels));
        pixels->DecrRef();
        // Rows land a pitch apart, and the texture gets the surface.
        EXPECT_GT(m_rec.Pitch(surface), 5 * 4);
        EXPECT_EQ(m_rec.Pixels(surface), Expected(5, 3));
        EXPECT_EQ(m_rec.Pixels(level), Expected(5, 3));
    }

    ZorvImage *wrong = MakeImage(5, 4);
    DebugLogCapture log;
    EXPECT_FALSE(image.UpdateImage(wrong));
    EXPECT_FALSE(render->UpdateSurface(nullptr, wrong));
    wrong->DecrRef();
    EXPECT_TRUE(log.Collect().contains(
        "ZorvRenderD3D9: Frame size does not equal surface size."));
}

TEST_F(ZorvRenderD3D9Test, UploadToVideoSurfaceIsRefused)
{
    m_rec.m_conversions = {qMakePair(D3DFMT_YV12, D3DFMT_A8R8G8B8)};
    ZorvRenderD3D9 *render = Make();
    IDirect3DSurface9 *yv12 = render->CreateSurface(QSize(4, 4), true);
    ZorvImage *pixels = MakeImage(4, 4);
    DebugLogCapture log;
    EXPECT_FALSE(render->UpdateSurface(yv12, pixels));
    pixels->DecrRef();
    EXPECT_TRUE(log.Collect().contains("ZorvRenderD3D9: Surface format not supported."));
    // The surface was unlocked again, and with it the device.
    EXPECT_EQ(m_rec.Calls({"LockRect", "UnlockRect"}).size(), 2);
    std::thread other([render] { render->DrawRect(QRect(0, 0, 2, 2), Qt::red, 255); });
    other.join();
    EXPECT_EQ(m_rec.Draws().size(), 1);
}

TEST_F(ZorvRenderD3D9Test, RenderTargets)
{
    ZorvRenderD3D9 *render = Make();
    {
        DebugLogCapture log;
        EXPECT_FALSE(render->SetRenderTarget(nullptr));
        EXPECT_TRUE(log.Collect().contains(
            "ZorvRenderD3D9: No default surface for render target."));
    }

    D3D9Image target(render, QSize(64, 32));
    D3D9Image second(render, QSize(64, 32));
    m_rec.ClearCalls();
    // Every frame sets its target again; the back buffer is saved once.
    for (int frame = 0; frame < 3; ++frame)
    {
        ASSERT_TRUE(target.SetAsRenderTarget());
        ASSERT_TRUE(render->SetRenderTarget(nullptr));
    }
    ASSERT_TRUE(second.SetAsRenderTarget());
    ASSERT_TRUE(render->SetRenderTarget(nullptr));
    EXPECT_EQ(m_rec.Calls({"GetRenderTarget"}).size(), 1);
    QStringList targets = m_rec.Calls({"SetRenderTarget"});
    ASSERT_EQ(targets.size(), 8);
    EXPECT_TRUE(targets[0].endsWith(".level0)"));
    EXPECT_EQ(targets[1], QString("SetRenderTarget(0,backbuffer)"));
    EXPECT_NE(targets[6], targets[0]);

    m_rec.Script("SetRenderTarget", {D3DERR_INVALIDCALL, D3DERR_INVALIDCALL});
    DebugLogCapture log;
    EXPECT_FALSE(target.SetAsRenderTarget());
    EXPECT_FALSE(render->SetRenderTarget(nullptr));
    EXPECT_EQ(Count(QString::fromUtf8(log.Collect()),
                    "ZorvRenderD3D9: Failed to set render target."), 2);
}

TEST_F(ZorvRenderD3D9Test, RenderTargetFailures)
{
    const struct Case
    {
        const char *call;
        const char *message;
    } cases[] = {
        {"GetRenderTarget", "Failed to get default surface."},
        {"GetSurfaceLevel", "Failed to get surface level."},
    };
    ZorvRenderD3D9 *render = Make();
    D3D9Image target(render, QSize(8, 8));
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.call);
        m_rec.Script(c.call, {D3DERR_INVALIDCALL});
        DebugLogCapture log;
        EXPECT_FALSE(target.SetAsRenderTarget());
        EXPECT_TRUE(QString::fromUtf8(log.Collect()).contains(QString("ZorvRenderD3D9: ") + c.message));
    }
    EXPECT_TRUE(target.SetAsRenderTarget());
}

TEST_F(ZorvRenderD3D9Test, DeviceLossTest)
{
    const struct Case
    {
        HRESULT     result;
        bool        usable;
        bool        reset;
        const char *level;
        const char *message;
    } cases[] = {
        {D3D_OK, true, false, nullptr, nullptr},
        {D3DERR_DEVICELOST, false, false, "N",
         "The device has been lost and cannot be reset at this time."},
        {D3DERR_DEVICENOTRESET, false, true, "N",
         "The device was lost and needs to be reset."},
        {D3DERR_DRIVERINTERNALERROR, false, false, "E",
         "Internal driver error. Please shut down the application."},
        {D3DERR_INVALIDCALL, false, false, "E", "TestCooperativeLevel() failed."},
    };
    ZorvRenderD3D9 *render = Make();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.result);
        m_rec.Script("TestCooperativeLevel", {c.result});
        bool reset = false;
        DebugLogCapture log;
        EXPECT_EQ(render->Test(reset), c.usable);
        EXPECT_EQ(reset, c.reset);
        QString text = QString::fromUtf8(log.Collect());
        if (c.message)
        {
            QString line = LineWith(text, c.message);
            EXPECT_TRUE(text.contains(QString("ZorvRenderD3D9: ") + c.message))
                << text.toStdString();
            EXPECT_TRUE(line.contains(QString(" %1 ").arg(c.level))) << line.toStdString();
        }
    }
    // A flag already set stays set on success.
    bool reset = true;
    EXPECT_TRUE(render->Test(reset));
    EXPECT_TRUE(reset);
}

TEST_F(ZorvRenderD3D9Test, ScenesAndPresent)
{
    ZorvRenderD3D9 *render = Make();
    EXPECT_TRUE(render->ClearBuffer());
    EXPECT_TRUE(render->Begin());
    EXPECT_TRUE(render->End());
    EXPECT_TRUE(render->Present(0));
    EXPECT_TRUE(render->Present(kWindow));
    EXPECT_EQ(m_rec.Calls(), QStringList({
        "Clear(0,all,1,00000000,1,0)", "BeginScene()", "EndScene()",
        "Present(all,all,0,none)",
        QString("SetThreadExecutionState(%1)").arg(ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED),
        QString("Present(all,all,%1,none)").arg(kWindow),
        QString("SetThreadExecutionState(%1)").arg(ES_DISPLAY_REQUIRED | ES_SYSTEM_REQUIRED)}));

    const struct Case
    {
        const char *call;
        const char *message;
    } cases[] = {
        {"Clear", "Clear() failed."}, {"BeginScene", "BeginScene() failed."},
        {"EndScene", "EndScene() failed."}, {"Present", "Present() failed)"},
    };
    for (const Case &c : cases)
        m_rec.Script(c.call, {D3DERR_INVALIDCALL});
    m_rec.ClearCalls();
    DebugLogCapture log;
    EXPECT_FALSE(render->ClearBuffer());
    EXPECT_FALSE(render->Begin());
    EXPECT_FALSE(render->End());
    EXPECT_FALSE(render->Present(0));
    QString text = QString::fromUtf8(log.Collect());
    for (const Case &c : cases)
        EXPECT_TRUE(text.contains(QString("ZorvRenderD3D9: ") + c.message)) << c.call;
    // No pictures shown, no power request.
    EXPECT_TRUE(m_rec.PowerRequests().isEmpty());
}

TEST_F(ZorvRenderD3D9Test, BufferAccessHoldsTheDevice)
{
    ZorvRenderD3D9 *render = Make();
    D3D9Image image(render, QSize(8, 8));
    ASSERT_TRUE(image.IsValid());
    m_rec.ClearCalls();

    bool hardware = true;
    uint pitch = 0;
    uint8_t *buf = image.GetBuffer(hardware, pitch);
    ASSERT_NE(buf, nullptr);
    EXPECT_FALSE(hardware);
    EXPECT_EQ(static_cast<int>(pitch), 8 * 4 + 16);

    std::atomic<bool> drawn {false};
    std::thread drawer([&] {
        render->DrawRect(QRect(0, 0, 8, 8), Qt::white, 255);
        drawn = true;
    });
    // However long the writer takes, the rectangle waits for it.
    QThread::msleep(100);
    EXPECT_FALSE(drawn);
    memset(buf, 0x7F, pitch * 8);
    image.ReleaseBuffer();
    drawer.join();
    EXPECT_TRUE(drawn);

    QStringList calls = m_rec.Calls();
    int unlocked = calls.indexOf(QRegExp("UnlockRect.*"));
    int drew = calls.indexOf(QRegExp("DrawPrimitive.*"));
    ASSERT_GE(unlocked, 0);
    EXPECT_GT(drew, unlocked) << calls.join("\n").toStdString();
    // The surface went into the texture after the write.
    EXPECT_GT(calls.indexOf(QRegExp("StretchRect.*")), unlocked);

    m_rec.Script("LockRect", {D3DERR_INVALIDCALL});
    DebugLogCapture log;
    EXPECT_EQ(image.GetBuffer(hardware, pitch), nullptr);
    EXPECT_TRUE(log.Collect().contains("ZorvRenderD3D9: Failed to lock picture surface."));
    // Given back on failure: another thread gets the device.
    std::thread again([render] { render->DrawRect(QRect(0, 0, 2, 2), Qt::red, 255); });
    again.join();
}

TEST_F(ZorvRenderD3D9Test, TeardownReleasesEverything)
{
    auto *render = new ZorvRenderD3D9();
    ASSERT_TRUE(render->Create(QSize(64, 64), kWindow));
    render->CreateTexture(QSize(8, 8));
    render->CreateSurface(QSize(8, 8));
    render->CreateVertexBuffer();
    D3D9Image *target = new D3D9Image(render, QSize(8, 8));
    ASSERT_TRUE(target->SetAsRenderTarget());
    render->DrawRect(QRect(0, 0, 2, 2), Qt::red, 255);
    ASSERT_GT(m_rec.LiveObjects(), 0);
    // Deleting an image deletes its objects through the device.
    int before = m_rec.LiveObjects();
    delete target;
    EXPECT_LT(m_rec.LiveObjects(), before);

    DebugLogCapture log;
    render->DecrRef();
    QString text = QString::fromUtf8(log.Collect());
    int resources = text.indexOf("ZorvRenderD3D9: Deleting D3D9 resources.");
    int device = text.indexOf("ZorvRenderD3D9: Deleting D3D9 device.");
    int d3d = text.indexOf("ZorvRenderD3D9: Deleting D3D9.");
    EXPECT_GE(resources, 0);
    EXPECT_GT(device, resources);
    EXPECT_GT(d3d, device);
    EXPECT_EQ(m_rec.LiveObjects(), 0);
}

TEST_F(ZorvRenderD3D9Test, FailedCreationsLeaveNothing)
{
    ZorvRenderD3D9 *render = Make();
    int before = m_rec.LiveObjects();
    const struct Case
    {
        const char *call;
        const char *message;
    } cases[] = {
        {"CreateTexture", "Failed to create texture."},
        {"CreateOffscreenPlainSurface", "Failed to create surface."},
        {"CreateVertexBuffer", "Failed to create vertex buffer"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.call);
        m_rec.Script(c.call, {D3DERR_NOTAVAILABLE});
        DebugLogCapture log;
        D3D9Image image(render, QSize(8, 8));
        EXPECT_FALSE(image.IsValid());
        EXPECT_FALSE(image.Draw());
        EXPECT_FALSE(image.SetAsRenderTarget());
        EXPECT_TRUE(image.GetRect().isNull());
        EXPECT_TRUE(QString::fromUtf8(log.Collect()).contains(QString("ZorvRenderD3D9: ") + c.message));
    }
    // Each image gave back what it had made.
    EXPECT_EQ(m_rec.LiveObjects(), before);
}
