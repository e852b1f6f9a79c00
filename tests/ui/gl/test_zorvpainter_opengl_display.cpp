// The OpenGL painter drawing the user interface through either render on
// Mesa's llvmpipe: rectangles, images and rounded rectangles come out
// where and in the colours asked. Rectangles always go to the window, so
// the frame is drawn there and read back before any swap.
#include <gtest/gtest.h>

#include <QPainter>

#include <memory>

#include "displaytest.h"
#include "glwindow.h"
#include "zorvimage.h"
#include "zorvpainter_opengl.h"
#include "zorvrender_opengl.h"

namespace {

const QSize kSize(256, 256);

class PainterDisplayTest : public ::testing::TestWithParam<const char *>
{
  protected:
    void SetUp(void) override
    {
        ZORV_REQUIRE_DISPLAY();
        ZorvRenderOpenGL::ResetProcessState();
        m_window = std::make_unique<GLWindow>(GetParam(), kSize);
        ASSERT_TRUE(m_window->IsValid()) << "no GL context on the test display";
        m_window->Render()->Init();
    }
    void TearDown(void) override
    {
        m_window.reset();
        ZorvRenderOpenGL::ResetProcessState();
    }

    std::unique_ptr<GLWindow> m_window;
};

TEST_P(PainterDisplayTest, DrawsRectanglesImagesAndRoundedRectangles)
{
    ZorvRenderOpenGL *render = m_window->Render();
    render->SetViewPort(QRect(QPoint(0, 0), kSize));
    render->SetBackground(0, 0, 0, 0);
    render->ClearFramebuffer();

    // Four quadrants, so that a mirrored image shows.
    QImage quadrants(32, 32, QImage::Format_ARGB32);
    {
        QPainter p(&quadrants);
        p.fillRect(0, 0, 16, 16, QColor(0, 200, 0));
        p.fillRect(16, 0, 16, 16, QColor(0, 0, 200));
        p.fillRect(0, 16, 16, 16, QColor(200, 200, 200));
        p.fillRect(16, 16, 16, 16, QColor(200, 0, 200));
    }

    auto painter = std::make_unique<ZorvOpenGLPainter>(render, m_window->Widget());
    painter->SetSwapControl(false);
    painter->Begin(m_window->Widget());
    painter->DrawRect(QRect(10, 10, 50, 40), QBrush(QColor(200, 40, 30)),
                      QPen(Qt::NoPen), 255);
    ZorvImage *image = painter->GetFormatImage();
    image->Assign(quadrants);
    painter->DrawImage(QRect(100, 10, 32, 32), image, QRect(0, 0, 32, 32), 255);
    painter->DrawRoundRect(QRect(10, 100, 100, 60), 15, QBrush(QColor(240, 240, 20)),
                           QPen(Qt::NoPen), 255);
    painter->End();

    QImage drawn = ReadBack(render, 0, kSize);
    struct Sample { QPoint at; QColor want; };
    const QColor none(0, 0, 0);   // the window keeps no alpha
    const Sample samples[] = {
        { QPoint(30, 30), QColor(200, 40, 30) },
        { QPoint(11, 11), QColor(200, 40, 30) },
        { QPoint(10, 30), QColor(200, 40, 30) },
        { QPoint(5, 5), none },
        { QPoint(61, 30), none },
        { QPoint(108, 18), QColor(0, 200, 0) },
        { QPoint(124, 18), QColor(0, 0, 200) },
        { QPoint(108, 34), QColor(200, 200, 200) },
        { QPoint(124, 34), QColor(200, 0, 200) },
        { QPoint(60, 130), QColor(240, 240, 20) },
        { QPoint(60, 101), QColor(240, 240, 20) },
        { QPoint(11, 130), QColor(240, 240, 20) },
        { QPoint(11, 101), none },   // outside the rounded corner
        { QPoint(108, 158), none },
    };
    for (const Sample &s : samples)
        EXPECT_EQ(PixelMismatch(drawn, s.at, s.want), "");

    image->DecrRef();
    painter.reset();
    OpenGLLocker locker(render);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

INSTANTIATE_TEST_SUITE_P(Renders, PainterDisplayTest,
                         ::testing::Values("opengl", "opengl2"));

} // namespace
