// The visualisers on a real context (Mesa's llvmpipe on the test display):
// what the recording table cannot show, that goom's picture and the
// spectrum's bars actually land in the pixels.
#include <gtest/gtest.h>

#include <QGLWidget>

#include <memory>

#include "displaytest.h"
#include "visualisations/videovisual.h"
#include "visualtesthelpers.h"
#include "zorvpainter_opengl.h"
#include "zorvrender_opengl.h"

namespace
{

constexpr int kSide = 256;

class VisualDisplayTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        ZORV_REQUIRE_DISPLAY();
        ZorvRenderOpenGL::ResetProcessState();
        m_widget = std::make_unique<QGLWidget>();
        m_render = ZorvRenderOpenGL::Create("opengl2");
        m_widget->setContext(m_render);
        m_widget->resize(kSide, kSide);
        ASSERT_TRUE(m_widget->isValid()) << "no GL context on the test display";
        ASSERT_EQ(m_render->Type(), kRenderTypeOpenGL2);
        m_render->Init();
        m_audio.SetAudioParams(kFormatS16, 2, 2, AV_CODEC_ID_PCM_S16LE, 44100,
                               false);
    }
    void TearDown(void) override
    {
        m_widget.reset();
        ZorvRenderOpenGL::ResetProcessState();
    }

    // RGBA bytes, bottom row first, of what is bound for reading.
    QByteArray ReadPixels(uint framebuffer)
    {
        QByteArray pixels(kSide * kSide * 4, '\x55');
        OpenGLLocker locker(m_render);
        m_render->BindFramebuffer(framebuffer);
        if (!framebuffer)
            glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kSide, kSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        m_render->BindFramebuffer(0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return pixels;
    }

    void ClearWindow(void)
    {
        OpenGLLocker locker(m_render);
        m_render->BindFramebuffer(0);
        m_render->SetViewPort(QRect(0, 0, kSide, kSide));
        m_render->SetBackground(0, 0, 0, 0);
        m_render->ClearFramebuffer();
    }

    std::unique_ptr<QGLWidget> m_widget;
    ZorvRenderOpenGL          *m_render {nullptr};
    AudioPlayer                m_audio {nullptr, false};
};

TEST_F(VisualDisplayTest, GoomDrawsItsPictureOverTheArea)
{
    std::unique_ptr<VideoVisual> vis(VideoVisual::Create("Goom", &m_audio, m_render));
    ASSERT_NE(vis, nullptr);
    ClearWindow();
    const QByteArray before = ReadPixels(0);
    for (int i = 0; i < before.size(); i += 4)
        ASSERT_EQ(before[i] | before[i + 1] | before[i + 2], 0) << "not cleared";

    Feed(*vis, Sine(441, 12000), Sine(882, 12000), 100);
    vis->Draw(QRect(0, 0, kSide, kSide), nullptr, nullptr);
    const QByteArray after = ReadPixels(0);

    // The traces cross the whole picture, so lit pixels reach both edges of
    // the area it is stretched over.
    int lit = 0;
    int leftmost = kSide;
    int rightmost = -1;
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            const auto *p = reinterpret_cast<const uint8_t *>(after.constData()) +
                            (y * kSide + x) * 4;
            if (p[0] + p[1] + p[2] > 30)
            {
                ++lit;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
            }
        }
    }
    EXPECT_GT(lit, kSide);
    EXPECT_LT(leftmost, 8);
    EXPECT_GT(rightmost, kSide - 9);
}

TEST_F(VisualDisplayTest, SpectrumDrawsItsBarsThroughTheOpenGLPainter)
{
    // Shapes always land in the window; the frame is read back before any
    // swap.
    ZorvOpenGLPainter painter(m_render, m_widget.get());
    painter.SetSwapControl(false);
    ClearWindow();
    std::unique_ptr<VideoVisual> vis(VideoVisual::Create("Spectrum", &m_audio, m_render));
    ASSERT_NE(vis, nullptr);
    Feed(*vis, Sine(1000, 2000), std::vector<int16_t>(kBlock), 100);
    vis->Draw(QRect(0, 0, kSide, kSide), &painter, m_widget.get());
    const QByteArray pixels = ReadPixels(0);

    // Blue fill where the 1 kHz bars stand (bars of 6 pixels, the sine
    // near bin 12 of 192), upwards from the middle only.
    int blue = 0;
    int leftmost = kSide;
    int rightmost = -1;
    int below = 0;
    for (int y = 0; y < kSide; ++y)
    {
        for (int x = 0; x < kSide; ++x)
        {
            const auto *p = reinterpret_cast<const uint8_t *>(pixels.constData()) +
                            (y * kSide + x) * 4;
            if (p[2] > 100 && p[0] < 60 && p[1] < 60)
            {
                ++blue;
                leftmost = std::min(leftmost, x);
                rightmost = std::max(rightmost, x);
                // Rows count from the bottom; the floor of a silent
                // channel reaches a pixel or two past the middle.
                below += y < kSide / 2 - 3 ? 1 : 0;
            }
        }
    }
    ASSERT_GT(blue, 50);
    EXPECT_LT(rightmost - leftmost, 60);
    EXPECT_LT(rightmost, kSide / 2);
    EXPECT_EQ(below, 0) << "the silent right channel stands";
}

} // namespace
