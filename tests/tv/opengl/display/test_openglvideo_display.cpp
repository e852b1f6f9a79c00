// The OpenGL video path through both renders on a real context: Mesa's
// llvmpipe on the test display. The programs compile, the colours come out
// of the colour matrix, the picture stands upright and the deinterlacer
// reads the frames it should.
#include <gtest/gtest.h>

#include <QGLWidget>

#include <cmath>
#include <memory>

#include "displaytest.h"
#include "openglvideotest.h"
#include "videocolourspace.h"
#include "zorvrender_opengl.h"

namespace {

// 75 % colour bars in studio-range Y'CbCr: white, yellow, cyan, green,
// magenta, red, blue, black.
struct Bar { int y; int cb; int cr; };
const Bar kBars[8] = {
    {180, 128, 128}, {162, 44, 142}, {131, 156, 44}, {112, 72, 58},
    {84, 184, 198},  {65, 100, 212}, {35, 212, 114}, {16, 128, 128},
};
// The lower half of the test picture, so that a picture drawn upside down
// shows.
const Bar kLower = {126, 128, 128};

int Clamp(double value)
{
    return static_cast<int>(std::lround(std::min(255.0, std::max(0.0, value))));
}

// The studio-range conversion of the 601 standard.
QColor Expected(const Bar &bar)
{
    double y = 1.164383 * (bar.y - 16);
    double cb = bar.cb - 128;
    double cr = bar.cr - 128;
    return { Clamp(y + 1.596027 * cr), Clamp(y - 0.391762 * cb - 0.812968 * cr),
             Clamp(y + 2.017232 * cb) };
}

// The window of every test: a hidden widget's drawable keeps the default
// size of a window whatever the widget is resized to.
const QSize kWindow(640, 480);

// A GL widget on the test display whose context is the render.
class VideoWindow
{
  public:
    VideoWindow(const char *painter, QSize size)
    {
        m_render = ZorvRenderOpenGL::Create(painter);
        m_widget.setContext(m_render);
        // Never shown: a shown widget makes its context current for
        // every paint and never lets go. llvmpipe keeps the back buffer
        // of a hidden window all the same.
        m_widget.resize(size);
    }
    ZorvRenderOpenGL *Render(void) { return m_render; }
    bool IsValid(void) const { return m_widget.isValid(); }

    // The window as drawn so far, top row first.
    QImage Read(void)
    {
        QSize size = m_widget.size();
        QImage image(size, QImage::Format_RGBA8888);
        OpenGLLocker locker(m_render);
        m_render->BindFramebuffer(0);
        glFinish();
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                     image.bits());
        return image.mirrored();
    }

  private:
    QGLWidget         m_widget;
    ZorvRenderOpenGL *m_render {nullptr};
};

class OpenGLVideoDisplayTest : public OpenGLVideoEnvironment
{
  protected:
    void SetUp(void) override
    {
        ZORV_REQUIRE_DISPLAY();
        OpenGLVideoEnvironment::SetUp();
    }

    // Draws the frames one after the other into a window of the display
    // size through the named render, the last one as the given scan.
    QImage Show(const char *painter, bool uyvy, QSize video, QSize display,
                const QString &options, std::initializer_list<TestFrame *> frames,
                const char *deinterlacer = nullptr,
                FrameScanType scan = kScan_Progressive)
    {
        EnvGuard guard("OPENGL_NOUYVY");
        if (!uyvy)
            qputenv("OPENGL_NOUYVY", "1");
        VideoWindow window(painter, display);
        EXPECT_TRUE(window.IsValid()) << "no GL context on the test display";
        if (!window.IsValid())
            return {};
        window.Render()->Init();

        VideoColourSpace colourSpace;
        OpenGLVideo path;
        QRect whole(QPoint(0, 0), display);
        EXPECT_TRUE(path.Init(window.Render(), &colourSpace, video, video, whole,
                              whole, QRect(QPoint(0, 0), video), true, options,
                              false));
        if (deinterlacer)
        {
            EXPECT_TRUE(path.AddDeinterlacer(deinterlacer));
            path.EnableDeinterlacing(true);
        }
        for (TestFrame *frame : frames)
            path.UploadFrame(frame->Frame());
        {
            OpenGLLocker locker(window.Render());
            window.Render()->BindFramebuffer(0);
            glClearColor(0.0F, 0.0F, 1.0F, 1.0F);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        path.DrawFrame(true, scan, false, 1, 0, false);
        return window.Read();
    }

    static TestFrame Bars(QSize size)
    {
        int barWidth = size.width() / 8;
        int half = size.height() / 2;
        auto pick = [barWidth, half](int x, int y) -> const Bar &
        {
            return y < half ? kBars[std::min(7, x / barWidth)] : kLower;
        };
        // Chroma positions count in half pixels.
        return TestFrame(size.width(), size.height(),
                         [pick](int x, int y) { return pick(x, y).y; },
                         [pick](int x, int y) { return pick(2 * x, 2 * y).cb; },
                         [pick](int x, int y) { return pick(2 * x, 2 * y).cr; });
    }

    // Every bar at its centre in the upper quarter, the lower half in the
    // lower quarter.
    static void ExpectBars(const QImage &image)
    {
        ASSERT_FALSE(image.isNull());
        int barWidth = image.width() / 8;
        for (int i = 0; i < 8; ++i)
        {
            SCOPED_TRACE(i);
            QColor want = Expected(kBars[i]);
            QColor got = image.pixelColor(barWidth * i + barWidth / 2, image.height() / 4);
            EXPECT_NEAR(got.red(), want.red(), 3);
            EXPECT_NEAR(got.green(), want.green(), 3);
            EXPECT_NEAR(got.blue(), want.blue(), 3);
        }
        QColor want = Expected(kLower);
        QColor got = image.pixelColor(image.width() / 2, image.height() * 3 / 4);
        EXPECT_NEAR(got.red(), want.red(), 3);
        EXPECT_NEAR(got.green(), want.green(), 3);
        EXPECT_NEAR(got.blue(), want.blue(), 3);
    }
};

TEST_F(OpenGLVideoDisplayTest, ColourBarsThroughBothRendersAndInputs)
{
    const QSize size = kWindow;
    TestFrame bars = Bars(size);
    for (const char *painter : { "opengl", "opengl2" })
    {
        for (bool uyvy : { false, true })
        {
            SCOPED_TRACE(QString("%1 %2").arg(painter).arg(uyvy ? "UYVY" : "BGRA")
                         .toStdString());
            ExpectBars(Show(painter, uyvy, size, size, "", { &bars }));
        }
    }
}

TEST_F(OpenGLVideoDisplayTest, BicubicScalingDrawsTheBarsScaledUp)
{
    const QSize video(kWindow.width() / 2, kWindow.height() / 2);
    TestFrame bars = Bars(video);
    for (const char *painter : { "opengl", "opengl2" })
    {
        SCOPED_TRACE(painter);
        ExpectBars(Show(painter, true, video, kWindow, "openglbicubic", { &bars }));
    }
}

TEST_F(OpenGLVideoDisplayTest, KernelDeinterlacerReadsThePreviousFrame)
{
    // The kernel deinterlaces the frame before the newest one: all of the
    // picture comes from the first frame, none from the second.
    const QSize size = kWindow;
    TestFrame earlier = TestFrame::Flat(size.width(), size.height(), 200, 128, 128, true);
    TestFrame later = TestFrame::Flat(size.width(), size.height(), 50, 128, 128, true);
    const QColor want = Expected({200, 128, 128});
    for (const char *painter : { "opengl", "opengl2" })
    {
        for (FrameScanType scan : { kScan_Interlaced, kScan_Intr2ndField })
        {
            SCOPED_TRACE(QString("%1 %2").arg(painter).arg(scan).toStdString());
            QImage image = Show(painter, true, size, size, "", { &earlier, &later },
                                "openglkerneldeint", scan);
            ASSERT_FALSE(image.isNull());
            for (int row : { 200, 201 })
            {
                QColor got = image.pixelColor(size.width() / 2, row);
                EXPECT_NEAR(got.red(), want.red(), 3) << row;
                EXPECT_NEAR(got.green(), want.green(), 3) << row;
                EXPECT_NEAR(got.blue(), want.blue(), 3) << row;
            }
        }
    }
}

} // namespace
