// The OpenGL painter on the recording GL table: its image-to-texture cache
// and expiry, deletion on the drawing thread only, and the frame bracket.
#include <gtest/gtest.h>

#include <QBrush>
#include <QGLWidget>
#include <QLinearGradient>
#include <QPen>
#include <QThread>

#include <memory>

#include "logcapture.h"
#include "proberender.h"
#include "recordinggl.h"
#include "zorvimage.h"
#include "zorvpainter_opengl.h"

namespace {

class ProbeOpenGLPainter : public ZorvOpenGLPainter
{
  public:
    using ZorvOpenGLPainter::ZorvOpenGLPainter;
    using ZorvOpenGLPainter::GetTextureFromCache;
    int CacheBytes(void) const { return m_hardwareCacheBytes; }
    int QueuedTextures(void)
    {
        QMutexLocker locker(&m_textureDeleteLock);
        return m_textureDeleteList.size();
    }
};

class OpenGLPainterTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        ZorvRenderOpenGL::ResetProcessState();
        m_gl.OfferEverything();
        m_render.reset(new ProbeRender(m_gl.Table()));
        m_render->Init();
        m_painter = std::make_unique<ProbeOpenGLPainter>(m_render.get());
        m_gl.Clear();
    }
    void TearDown(void) override
    {
        m_painter.reset();
        m_render.reset();
        ZorvRenderOpenGL::ResetProcessState();
    }

    ZorvImage *Image(QSize size, QColor colour = Qt::red)
    {
        ZorvImage *im = m_painter->GetFormatImage();
        QImage pixels(size, QImage::Format_ARGB32);
        pixels.fill(colour);
        im->Assign(pixels);
        return im;
    }

    void Draw(ZorvImage *im)
    {
        m_painter->DrawImage(QRect(QPoint(0, 0), im->size()), im,
                             QRect(QPoint(0, 0), im->size()), 255);
    }

    RecordingGL                         m_gl;
    ProbePtr                            m_render;
    std::unique_ptr<ProbeOpenGLPainter> m_painter;
};

TEST_F(OpenGLPainterTest, AnImageIsUploadedOnceUntilItChanges)
{
    ZorvImage *im = Image(QSize(16, 8));
    Draw(im);
    Draw(im);
    EXPECT_EQ(m_gl.Count("glGenTextures"), 1);
    QList<GLCall> uploads = m_gl.CallsOf("glTexSubImage2D");
    ASSERT_EQ(uploads.size(), 1);
    // RGBA bytes in GL row order, the content's size only.
    EXPECT_EQ(uploads[0].Text(), QString("glTexSubImage2D(%1,0,0,0,16,8,%2,%3)")
              .arg(GL_TEXTURE_2D).arg(GL_RGBA).arg(GL_UNSIGNED_BYTE));
    EXPECT_EQ(m_gl.LastUpload().left(8), QByteArray("\xff\0\0\xff\xff\0\0\xff", 8));
    uint first = m_render->m_lastTexture;
    EXPECT_NE(first, 0U);
    EXPECT_EQ(m_render->m_bitmapDraws, 2);
    EXPECT_EQ(m_painter->CacheBytes(), 16 * 8 * 4);

    // Changed: the old texture waits for deletion, a new one is drawn.
    im->SetChanged(true);
    Draw(im);
    EXPECT_EQ(m_gl.Count("glGenTextures"), 2);
    EXPECT_NE(m_render->m_lastTexture, first);
    EXPECT_EQ(m_gl.Count("glDeleteTextures"), 0);
    EXPECT_EQ(m_painter->QueuedTextures(), 1);

    m_painter->FreeResources();
    QList<GLCall> deleted = m_gl.CallsOf("glDeleteTextures");
    ASSERT_EQ(deleted.size(), 2);
    EXPECT_EQ(deleted[0].m_args[1], first);
    EXPECT_EQ(m_painter->CacheBytes(), 0);
    im->DecrRef();
}

TEST_F(OpenGLPainterTest, ImageLargerThanTheCacheDrawsNothing)
{
    m_painter->SetMaximumCacheSizes(1, 96);
    ZorvImage *small = Image(QSize(256, 256));  // 256 KB
    Draw(small);
    ZorvImage *big = Image(QSize(1024, 512));   // 2 MB of RGBA
    m_render->m_bitmapDraws = 0;
    Draw(big);

    // Made, uploaded, expired at once with everything older, not drawn.
    EXPECT_EQ(m_gl.Count("glGenTextures"), 2);
    EXPECT_EQ(m_gl.Count("glTexSubImage2D"), 2);
    EXPECT_EQ(m_gl.Count("glDeleteTextures"), 2);
    EXPECT_EQ(m_render->m_bitmapDraws, 0);
    EXPECT_EQ(m_painter->CacheBytes(), 0);

    // Tried again at its next draw, and 0 again: the name it had is gone.
    EXPECT_EQ(m_painter->GetTextureFromCache(big), 0U);
    EXPECT_EQ(m_gl.Count("glGenTextures"), 3);
    small->DecrRef();
    big->DecrRef();
}

TEST_F(OpenGLPainterTest, OlderImagesExpireFirst)
{
    m_painter->SetMaximumCacheSizes(1, 96);
    QList<ZorvImage *> images;
    for (int i = 0; i < 3; ++i)
        images << Image(QSize(512, 200)); // 400 KB each
    Draw(images[0]);
    Draw(images[1]);
    uint second = m_render->m_lastTexture;
    Draw(images[0]);          // now the youngest
    Draw(images[2]);          // 1.2 MB: one has to go
    QList<GLCall> deleted = m_gl.CallsOf("glDeleteTextures");
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted[0].m_args[1], second);
    EXPECT_EQ(m_painter->CacheBytes(), 2 * 512 * 200 * 4);
    for (ZorvImage *im : images)
        im->DecrRef();
}

TEST_F(OpenGLPainterTest, ReleaseOnAnotherThreadOnlyQueues)
{
    QGLWidget widget;
    widget.resize(320, 200);
    ZorvImage *im = Image(QSize(8, 8));
    Draw(im);
    m_gl.Clear();

    std::unique_ptr<QThread> loader(QThread::create([im]() { im->DecrRef(); }));
    loader->start();
    ASSERT_TRUE(loader->wait(10000));
    EXPECT_TRUE(m_gl.Calls().isEmpty());
    EXPECT_EQ(m_painter->QueuedTextures(), 1);

    m_painter->Begin(&widget);
    EXPECT_EQ(m_gl.Count("glDeleteTextures"), 1);
    EXPECT_EQ(m_painter->QueuedTextures(), 0);
    m_painter->End();
}

TEST_F(OpenGLPainterTest, FrameIntoTheWindowWithoutSwapOnlyLocks)
{
    QGLWidget widget;
    widget.resize(320, 200);
    m_painter->SetSwapControl(false);

    m_painter->Begin(&widget);
    EXPECT_FALSE(m_render->LockIsFree());
    EXPECT_EQ(m_gl.Count("glClear"), 0);
    EXPECT_EQ(m_gl.Count("glViewport"), 0);
    EXPECT_EQ(m_gl.Count("glBindFramebuffer"), 0);

    m_painter->End();
    EXPECT_EQ(m_gl.Texts(), QStringList{ "glFlush()" });
    EXPECT_EQ(m_render->m_swaps, 0);
    EXPECT_TRUE(m_render->LockIsFree());

    // With swap control the window is cleared, sized and swapped.
    m_painter->SetSwapControl(true);
    m_gl.Clear();
    m_painter->Begin(&widget);
    m_painter->End();
    EXPECT_EQ(m_gl.Count("glViewport"), 1);
    EXPECT_EQ(m_gl.Count("glClear"), 1);
    EXPECT_EQ(m_render->m_swaps, 1);
    EXPECT_EQ(m_render->GetViewPort(), QRect(0, 0, 320, 200));
    EXPECT_TRUE(m_render->LockIsFree());
}

TEST_F(OpenGLPainterTest, FrameIntoATargetBindsSizesAndClearsIt)
{
    QGLWidget widget;
    widget.resize(320, 200);
    uint tex = m_render->CreateTexture(QSize(320, 200), false, GL_TEXTURE_2D);
    uint fb = 0;
    ASSERT_TRUE(m_render->CreateFrameBuffer(fb, tex));
    m_painter->SetTarget(fb);
    m_gl.Clear();

    m_painter->Begin(&widget);
    EXPECT_EQ(m_gl.Texts(), (QStringList{
        QString("glBindFramebuffer(%1,%2)").arg(GL_FRAMEBUFFER).arg(fb),
        "glViewport(0,0,320,200)",
        QString("glClear(%1)").arg(GL_COLOR_BUFFER_BIT) }));
    EXPECT_EQ(m_render->m_matrixViews, 1);
    EXPECT_FALSE(m_render->LockIsFree());

    // Images go into the target too.
    ZorvImage *im = Image(QSize(8, 8));
    Draw(im);
    EXPECT_EQ(m_render->m_boundAtDraw, fb);
    im->DecrRef();

    m_painter->End();
    EXPECT_EQ(m_render->m_swaps, 0);
    EXPECT_TRUE(m_render->LockIsFree());
}

TEST_F(OpenGLPainterTest, FramesWithoutRenderOrGLWidgetAreRefused)
{
    // No render at all: nothing to end.
    ZorvOpenGLPainter bare;
    DebugLogCapture log;
    bare.End();
    EXPECT_TRUE(log.Collect().contains("FATAL ERROR: No render device in 'End'"));

    // A device that is no GL widget: the render is not taken, and the End
    // that follows gives back nothing.
    QImage canvas(16, 16, QImage::Format_ARGB32);
    DebugLogCapture log2;
    m_painter->Begin(&canvas);
    m_painter->End();
    QString out = log2.Collect();
    EXPECT_TRUE(out.contains("FATAL ERROR: Failed to cast parent to QGLWidget"));
    EXPECT_FALSE(out.contains("Mis-matched"));
    EXPECT_TRUE(m_render->LockIsFree());

    // A GL widget whose context is not a render of ours.
    QGLWidget widget;
    ZorvOpenGLPainter unbound;
    DebugLogCapture log3;
    unbound.Begin(&widget);
    unbound.End();
    out = log3.Collect();
    EXPECT_TRUE(out.contains("FATAL ERROR: Failed to get ZorvRenderOpenGL"));
    EXPECT_TRUE(out.contains("FATAL ERROR: No render device in 'End'"));
}

TEST_F(OpenGLPainterTest, PlainRectanglesGoToTheRenderOthersBecomeImages)
{
    QLinearGradient gradient(0, 0, 10, 10);
    gradient.setColorAt(0, Qt::red);
    gradient.setColorAt(1, Qt::blue);
    QRect area(0, 0, 10, 10);

    m_painter->DrawRect(area, QBrush(Qt::red), QPen(Qt::NoPen), 255);
    m_painter->DrawRect(area, QBrush(Qt::NoBrush), QPen(Qt::white), 255);
    EXPECT_EQ(m_render->m_rectDraws, 2);
    EXPECT_EQ(m_gl.Count("glGenTextures"), 0);

    m_painter->DrawRect(area, QBrush(gradient), QPen(Qt::NoPen), 255);
    // This render does not accelerate rounded rectangles.
    m_painter->DrawRoundRect(area, 3, QBrush(Qt::red), QPen(Qt::NoPen), 255);
    EXPECT_EQ(m_render->m_rectDraws, 2);
    EXPECT_EQ(m_render->m_roundRectDraws, 0);
    EXPECT_EQ(m_gl.Count("glGenTextures"), 2);
    EXPECT_EQ(m_render->m_bitmapDraws, 2);
}

} // namespace
