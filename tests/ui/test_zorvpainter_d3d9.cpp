// The Direct3D 9 painter against the recording device: frames, the texture
// cache of painter images with its expiry, rectangles, sharing of the
// render device and releases of images on other threads.

#include <thread>

#include <gtest/gtest.h>

#include <QBrush>
#include <QImage>
#include <QLinearGradient>
#include <QPen>
#include <QWidget>

#include "d3d9image.h"
#include "d3d9recorder.h"
#include "logcapture.h"
#include "platformlibrary.h"
#include "zorvimage.h"
#include "zorvpainter_d3d9.h"
#include "zorvrender_d3d9.h"

using namespace d3d9;

namespace
{
constexpr uint32_t kRectFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
constexpr uint32_t kTexFVF = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2;

// The cache's books, open to the tests.
class TestD3D9Painter : public ZorvD3D9Painter
{
  public:
    using ZorvD3D9Painter::ZorvD3D9Painter;
    using ZorvD3D9Painter::m_hardwareCacheBytes;
    using ZorvD3D9Painter::m_hardwareCacheLimit;
    using ZorvD3D9Painter::m_imageExpireList;
    using ZorvD3D9Painter::m_imageToTextureMap;
    using ZorvD3D9Painter::m_textureDeleteList;
};

// The rectangle a recorded quad covers.
QRect Covered(const RecordedDraw &draw)
{
    std::vector<RecRectVertex> v = VerticesOf<RecRectVertex>(draw);
    if (v.size() != 4)
        return {};
    return {QPoint(static_cast<int>(v[0].x), static_cast<int>(v[0].y)),
            QSize(static_cast<int>(v[2].x - v[0].x),
                  static_cast<int>(v[2].y - v[0].y))};
}
} // namespace

TEST(ZorvD3D9PainterPlatform, DrawsNothingWithoutTheLibrary)
{
    PlatformLibrary::Unregister("D3D9");
    QWidget widget;
    widget.resize(64, 48);
    ZorvD3D9Painter painter;
    ZorvImage *image = painter.GetFormatImage();
    image->Assign(QImage(8, 8, QImage::Format_ARGB32));

    DebugLogCapture log;
    painter.Begin(&widget);
    EXPECT_EQ(painter.GetParent(), nullptr);
    painter.DrawImage(0, 0, image, 255);
    painter.DrawRect(QRect(0, 0, 8, 8), QBrush(Qt::red), QPen(Qt::blue), 255);
    painter.End();
    image->DecrRef();
    QString text = QString::fromUtf8(log.Collect());
    EXPECT_TRUE(text.contains("ZorvRenderD3D9: FATAL: Failed to find Direct3DCreate9."));
    EXPECT_TRUE(text.contains("D3D9 Painter: Failed to create D3D9 render."));
    EXPECT_EQ(painter.GetName(), QString("D3D9"));
}

class ZorvD3D9PainterTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_widget.resize(320, 240);
    }

    void TearDown() override
    {
        delete m_painter;
        m_painter = nullptr;
        if (m_render)
            m_render->DecrRef();
        EXPECT_EQ(m_rec.LiveObjects(), 0);
        EXPECT_TRUE(m_rec.Misuse().isEmpty())
            << m_rec.Misuse().join("\n").toStdString();
    }

    // A painter on a render device of its own, made at the first Begin.
    TestD3D9Painter *OwnPainter(void)
    {
        m_painter = new TestD3D9Painter();
        m_painter->Begin(&m_widget);
        m_painter->End();
        m_rec.ClearCalls();
        return m_painter;
    }

    // A painter on a render device the test made, as the video renderer does.
    TestD3D9Painter *SharedPainter(void)
    {
        m_render = new ZorvRenderD3D9();
        EXPECT_TRUE(m_render->Create(QSize(320, 240), 0x77));
        m_painter = new TestD3D9Painter(m_render);
        m_rec.ClearCalls();
        return m_painter;
    }

    ZorvImage *Image(int width, int height, QRgb fill = 0xFF336699)
    {
        QImage pixels(width, height, QImage::Format_ARGB32);
        pixels.fill(fill);
        ZorvImage *image = m_painter->GetFormatImage();
        image->Assign(pixels);
        return image;
    }

    void Draw(ZorvImage *image)
    {
        m_painter->DrawImage(0, 0, image, 255);
    }

    int Uploads(void) { return m_rec.Calls({"LockRect"}).size(); }

    D3D9Recorder     m_rec;
    QWidget          m_widget;
    TestD3D9Painter *m_painter {nullptr};
    ZorvRenderD3D9  *m_render {nullptr};
};

TEST_F(ZorvD3D9PainterTest, FramesBeginAndPresent)
{
    TestD3D9Painter *painter = OwnPainter();
    EXPECT_EQ(m_rec.m_presentParams.BackBufferWidth, 320U);
    EXPECT_EQ(m_rec.m_presentParams.BackBufferHeight, 240U);
    EXPECT_EQ(m_rec.m_focusWindow, static_cast<HWND>(m_widget.winId()));

    painter->Begin(&m_widget);
    EXPECT_EQ(painter->GetParent(), &m_widget);
    painter->End();
    EXPECT_EQ(painter->GetParent(), nullptr);
    EXPECT_EQ(m_rec.Calls({"TestCooperativeLevel", "BeginScene", "EndScene",
                           "Present", "Clear", "SetRenderTarget"}),
              QStringList({"TestCooperativeLevel()", "BeginScene()", "EndScene()",
                           "Present(all,all,0,none)"}));

    // A device that needs a reset is the video renderer's business: the
    // painter draws on.
    m_rec.Script("TestCooperativeLevel", {D3DERR_DEVICENOTRESET});
    painter->Begin(&m_widget);
    EXPECT_EQ(painter->GetParent(), &m_widget);
    painter->End();
}

TEST_F(ZorvD3D9PainterTest, SwapControlOffLeavesScenesToTheOwner)
{
    TestD3D9Painter *painter = SharedPainter();
    painter->SetSwapControl(false);
    painter->Begin(&m_widget);
    painter->DrawRect(QRect(0, 0, 4, 4), QBrush(Qt::red), QPen(Qt::NoPen), 255);
    painter->End();
    EXPECT_TRUE(m_rec.Calls({"BeginScene", "EndScene", "Present"}).isEmpty());
    EXPECT_EQ(m_rec.Draws().size(), 1);
}

TEST_F(ZorvD3D9PainterTest, OffscreenTarget)
{
    TestD3D9Painter *painter = SharedPainter();
    D3D9Image target(m_render, QSize(128, 64));
    ASSERT_TRUE(target.IsValid());
    painter->SetTarget(&target);
    m_rec.ClearCalls();

    for (int frame = 0; frame < 2; ++frame)
    {
        painter->Begin(&m_widget);
        painter->End();
    }
    QStringList calls = m_rec.Calls({"TestCooperativeLevel", "BeginScene", "EndScene",
                                     "Present", "Clear", "SetRenderTarget"});
    ASSERT_EQ(calls.size(), 12);
    EXPECT_TRUE(calls[0].startsWith("SetRenderTarget(0,tex"));
    EXPECT_EQ(calls.mid(1, 5), QStringList({"Clear(0,all,1,00000000,1,0)",
                                            "BeginScene()", "EndScene()",
                                            "Present(all,all,0,none)",
                                            "SetRenderTarget(0,backbuffer)"}));

    m_rec.Script("SetRenderTarget", {D3DERR_INVALIDCALL});
    m_rec.ClearCalls();
    DebugLogCapture log;
    painter->Begin(&m_widget);
    EXPECT_EQ(painter->GetParent(), nullptr);
    EXPECT_TRUE(m_rec.Calls({"BeginScene", "Clear"}).isEmpty());
    EXPECT_TRUE(QString::fromUtf8(log.Collect())
                    .contains("D3D9 Painter: Failed to enable offscreen buffer."));
    painter->SetTarget(nullptr);
}

TEST_F(ZorvD3D9PainterTest, UnchangedImageIsUploadedOnce)
{
    TestD3D9Painter *painter = OwnPainter();
    ZorvImage *a = Image(8, 8);
    ZorvImage *b = Image(8, 8);

    Draw(a);
    Draw(b);
    Draw(a);
    EXPECT_EQ(Uploads(), 2);
    EXPECT_EQ(m_rec.Calls({"CreateTexture"}).size(), 2);
    EXPECT_EQ(painter->m_imageExpireList, QList<ZorvImage *>({b, a}));
    EXPECT_EQ(painter->m_hardwareCacheBytes, 2 * 8 * 8 * 4);

    // Every draw is a textured quad of the image at its place.
    QList<RecordedDraw> draws = m_rec.Draws();
    ASSERT_EQ(draws.size(), 3);
    for (const RecordedDraw &draw : draws)
        EXPECT_EQ(draw.fvf, kTexFVF);
    EXPECT_EQ(draws[0].texture0, draws[2].texture0);
    EXPECT_NE(draws[0].texture0, draws[1].texture0);

    a->DecrRef();
    b->DecrRef();
}

TEST_F(ZorvD3D9PainterTest, ChangedImageIsUploadedAgain)
{
    TestD3D9Painter *painter = OwnPainter();
    ZorvImage *image = Image(8, 8, 0xFF0000FF);
    Draw(image);
    D3D9Image *first = painter->m_imageToTextureMap.value(image);
    int live = m_rec.LiveObjects();

    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(0xFF00FF00);
    image->Assign(pixels);
    Draw(image);
    EXPECT_EQ(Uploads(), 2);
    EXPECT_NE(painter->m_imageToTextureMap.value(image), first);
    // The old texture image waits, still counted, for the next frame.
    EXPECT_EQ(painter->m_textureDeleteList, QList<D3D9Image *>({first}));
    EXPECT_EQ(painter->m_hardwareCacheBytes, 2 * 8 * 8 * 4);
    EXPECT_GT(m_rec.LiveObjects(), live);

    painter->Begin(&m_widget);
    painter->End();
    EXPECT_TRUE(painter->m_textureDeleteList.isEmpty());
    EXPECT_EQ(painter->m_hardwareCacheBytes, 8 * 8 * 4);
    EXPECT_EQ(m_rec.LiveObjects(), live);

    // The new pixels reached the texture that is drawn.
    QString level = m_rec.Draws().last().texture0 + ".level0";
    EXPECT_EQ(m_rec.Pixels(level).value(0), 0xFF00FF00U);
    image->DecrRef();
}

TEST_F(ZorvD3D9PainterTest, LeastRecentlyDrawnIsExpired)
{
    TestD3D9Painter *painter = OwnPainter();
    const int bytes = 8 * 8 * 4;
    painter->m_hardwareCacheLimit = 2 * bytes;
    ZorvImage *a = Image(8, 8);
    ZorvImage *b = Image(8, 8);
    ZorvImage *c = Image(8, 8);

    Draw(a);
    Draw(b);
    Draw(a);
    int live = m_rec.LiveObjects();
    m_rec.ClearCalls();
    Draw(c);
    EXPECT_EQ(painter->m_imageExpireList, QList<ZorvImage *>({a, c}));
    EXPECT_FALSE(painter->m_imageToTextureMap.contains(b));
    EXPECT_EQ(painter->m_hardwareCacheBytes, 2 * bytes);
    // b's objects went at once, not at the next frame.
    EXPECT_TRUE(painter->m_textureDeleteList.isEmpty());
    EXPECT_EQ(m_rec.LiveObjects(), live);
    EXPECT_EQ(m_rec.Draws().size(), 1);

    // Drawn again, b comes back and a is now the oldest.
    Draw(b);
    EXPECT_EQ(painter->m_imageExpireList, QList<ZorvImage *>({c, b}));

    a->DecrRef();
    b->DecrRef();
    c->DecrRef();
}

TEST_F(ZorvD3D9PainterTest, ImageLargerThanTheCacheIsNotDrawn)
{
    TestD3D9Painter *painter = OwnPainter();
    painter->m_hardwareCacheLimit = 8 * 8 * 4 - 1;
    ZorvImage *small = Image(4, 4);
    ZorvImage *large = Image(8, 8);
    Draw(small);
    int live = m_rec.LiveObjects();
    m_rec.ClearCalls();

    // Its own insertion expires it, and everything older with it.
    Draw(large);
    Draw(large);
    EXPECT_TRUE(m_rec.Draws().isEmpty());
    EXPECT_TRUE(painter->m_imageToTextureMap.isEmpty());
    EXPECT_TRUE(painter->m_imageExpireList.isEmpty());
    EXPECT_EQ(painter->m_hardwareCacheBytes, 0);
    EXPECT_LT(m_rec.LiveObjects(), live);

    painter->Begin(&m_widget);
    painter->End();
    EXPECT_EQ(painter->m_hardwareCacheBytes, 0);
    small->DecrRef();
    large->DecrRef();
}

TEST_F(ZorvD3D9PainterTest, Rectangles)
{
    TestD3D9Painter *painter = OwnPainter();
    const QRect area(20, 30, 10, 10);

    painter->DrawRect(area, QBrush(QColor(1, 2, 3)), QPen(QColor(4, 5, 6), 3), 128);
    QList<RecordedDraw> draws = m_rec.Draws();
    ASSERT_EQ(draws.size(), 5);
    const QRect expected[5] = {area, QRect(20, 30, 10, 3), QRect(20, 37, 10, 3),
                               QRect(20, 30, 3, 10), QRect(27, 30, 3, 10)};
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(draws[i].fvf, kRectFVF);
        EXPECT_EQ(Covered(draws[i]), expected[i]);
        uint32_t colour = i == 0 ? 0x80010203U : 0x80040506U;
        EXPECT_EQ(VerticesOf<RecRectVertex>(draws[i])[0].diffuse, colour);
    }

    // Without a brush only the frame; without a pen only the fill.
    m_rec.ClearCalls();
    painter->DrawRect(area, QBrush(Qt::NoBrush), QPen(Qt::red, 1), 255);
    painter->DrawRect(area, QBrush(Qt::red), QPen(Qt::NoPen), 255);
    EXPECT_EQ(m_rec.Draws().size(), 5);

    // A gradient is rendered into an image by the base painter and drawn
    // as a texture.
    m_rec.ClearCalls();
    QLinearGradient gradient(0, 0, 0, 10);
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, Qt::white);
    painter->DrawRect(area, QBrush(gradient), QPen(Qt::NoPen), 255);
    draws = m_rec.Draws();
    ASSERT_EQ(draws.size(), 1);
    EXPECT_EQ(draws[0].fvf, kTexFVF);
    EXPECT_EQ(Uploads(), 1);
}

TEST_F(ZorvD3D9PainterTest, GivenRenderOutlivesThePainter)
{
    TestD3D9Painter *painter = SharedPainter();
    // The creator's reference and the painter's.
    EXPECT_EQ(m_render->IncrRef(), 3);
    m_render->DecrRef();
    ZorvImage *image = Image(8, 8);
    Draw(image);

    DebugLogCapture log;
    delete painter;
    m_painter = nullptr;
    image->DecrRef();
    EXPECT_FALSE(QString::fromUtf8(log.Collect()).contains("Deleting D3D9 device."));
    EXPECT_EQ(m_render->IncrRef(), 2);
    m_render->DecrRef();
    // Its texture images went with the painter; the device is still usable.
    EXPECT_TRUE(m_render->Begin());
}

TEST_F(ZorvD3D9PainterTest, OwnRenderGoesWithThePainter)
{
    TestD3D9Painter *painter = OwnPainter();
    ZorvImage *image = Image(8, 8);
    Draw(image);
    DebugLogCapture log;
    delete painter;
    m_painter = nullptr;
    EXPECT_TRUE(QString::fromUtf8(log.Collect()).contains("Deleting D3D9 device."));
    EXPECT_EQ(m_rec.LiveObjects(), 0);
    // Cut loose from the painter, the image's release calls nothing.
    image->DecrRef();
}

TEST_F(ZorvD3D9PainterTest, ReleaseOnAnotherThreadIsDeferred)
{
    TestD3D9Painter *painter = OwnPainter();
    ZorvImage *image = Image(8, 8);
    Draw(image);
    int live = m_rec.LiveObjects();
    m_rec.ClearCalls();

    std::thread loader([image] { image->DecrRef(); });
    loader.join();
    EXPECT_EQ(painter->m_textureDeleteList.size(), 1);
    EXPECT_TRUE(painter->m_imageToTextureMap.isEmpty());
    EXPECT_TRUE(painter->m_imageExpireList.isEmpty());
    EXPECT_EQ(m_rec.LiveObjects(), live);
    EXPECT_TRUE(m_rec.Calls().isEmpty());

    painter->Begin(&m_widget);
    painter->End();
    EXPECT_TRUE(painter->m_textureDeleteList.isEmpty());
    EXPECT_LT(m_rec.LiveObjects(), live);
    EXPECT_EQ(painter->m_hardwareCacheBytes, 0);
}

TEST_F(ZorvD3D9PainterTest, FreeResourcesEmptiesTheCache)
{
    TestD3D9Painter *painter = OwnPainter();
    ZorvImage *a = Image(8, 8);
    ZorvImage *b = Image(4, 4);
    Draw(a);
    Draw(b);
    int live = m_rec.LiveObjects();

    DebugLogCapture log;
    painter->FreeResources();
    EXPECT_TRUE(QString::fromUtf8(log.Collect())
                    .contains("D3D9 Painter: Clearing D3D9 painter cache."));
    EXPECT_TRUE(painter->m_imageToTextureMap.isEmpty());
    EXPECT_TRUE(painter->m_imageExpireList.isEmpty());
    EXPECT_EQ(painter->m_hardwareCacheBytes, 0);
    EXPECT_LT(m_rec.LiveObjects(), live);

    // Drawn again, they are uploaded again.
    m_rec.ClearCalls();
    Draw(a);
    EXPECT_EQ(Uploads(), 1);
    a->DecrRef();
    b->DecrRef();
}

TEST_F(ZorvD3D9PainterTest, FailedUploadIsNotDrawn)
{
    TestD3D9Painter *painter = OwnPainter();
    ZorvImage *image = Image(8, 8);
    m_rec.Script("CreateOffscreenPlainSurface", {D3DERR_NOTAVAILABLE});
    DebugLogCapture log;
    Draw(image);
    EXPECT_TRUE(QString::fromUtf8(log.Collect())
                    .contains("D3D9 Painter: Failed to create D3D9 UI bitmap."));
    EXPECT_TRUE(m_rec.Draws().isEmpty());
    EXPECT_EQ(painter->m_hardwareCacheBytes, 0);
    // The next draw tries again.
    Draw(image);
    EXPECT_EQ(m_rec.Draws().size(), 1);
    image->DecrRef();
}
