// The OpenGL render on a real context: Mesa's llvmpipe on the test
// display. What the recording table cannot show: that the driver takes
// the calls, frame buffers complete and uploads arrive byte for byte.
#include <gtest/gtest.h>

#include <QGLWidget>

#include <memory>

#include "displaytest.h"
#include "glwindow.h"
#include "logcapture.h"
#include "zorvrender_opengl.h"

namespace {

class OpenGLDisplayTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        ZORV_REQUIRE_DISPLAY();
        ZorvRenderOpenGL::ResetProcessState();
        m_window = std::make_unique<GLWindow>("opengl");
        ASSERT_TRUE(m_window->IsValid()) << "no GL context on the test display";
        m_render = m_window->Render();
    }
    void TearDown(void) override
    {
        m_window.reset();
        ZorvRenderOpenGL::ResetProcessState();
    }

    std::unique_ptr<GLWindow> m_window;
    ZorvRenderOpenGL         *m_render {nullptr};
};

TEST_F(OpenGLDisplayTest, InitFindsWhatMesaOffers)
{
    DebugLogCapture log;
    m_render->Init();
    QString out = log.Collect();
    EXPECT_TRUE(out.contains("OpenGL: Initialised ZorvRenderOpenGL"));
    EXPECT_TRUE(out.contains("OpenGL: OpenGL renderer: llvmpipe")) << out.toStdString();

    int features = m_render->GetFeatures();
    EXPECT_TRUE(features & kGLCapFrameBuffers);
    EXPECT_TRUE(features & kGLCapPixelBuffers);
    EXPECT_TRUE(features & kGLCapVertexBuffers);
    EXPECT_TRUE(features & kGLCapMultiTexture);
    EXPECT_GE(m_render->GetMaxTextureSize(), 2048);
    EXPECT_TRUE(m_render->IsRecommendedRenderer());
}

TEST_F(OpenGLDisplayTest, FrameBufferCompletes)
{
    m_render->Init();
    uint tex = m_render->CreateTexture(QSize(256, 256), false, GL_TEXTURE_2D);
    ASSERT_NE(tex, 0U);
    uint fb = 0;
    EXPECT_TRUE(m_render->CreateFrameBuffer(fb, tex));
    EXPECT_NE(fb, 0U);
    OpenGLLocker locker(m_render);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(OpenGLDisplayTest, UploadsReadBackByteForByte)
{
    m_render->Init();
    const QSize size(64, 32);
    const int bytes = size.width() * size.height() * 4;

    // Through the mapped pixel buffer, through the client buffer, and from
    // the caller's own memory on a texture that has a pixel buffer.
    struct Case { const char *name; bool usePBO; bool ownMemory; };
    const Case cases[] = {
        { "pixel buffer", true, false },
        { "client buffer", false, false },
        { "caller's memory", true, true },
    };
    int seed = 0;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        uint tex = m_render->CreateTexture(size, c.usePBO, GL_TEXTURE_2D,
                                           GL_UNSIGNED_BYTE, GL_BGRA, GL_RGBA8,
                                           GL_LINEAR, GL_CLAMP_TO_EDGE);
        ASSERT_NE(tex, 0U);
        uint fb = 0;
        // Attaching discards the contents, so it comes first.
        ASSERT_TRUE(m_render->CreateFrameBuffer(fb, tex));

        QByteArray pattern(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            pattern[i] = static_cast<char>((i * 7 + seed * 13 + i / 256) & 0xff);
        ++seed;

        void *buffer = m_render->GetTextureBuffer(tex, !c.ownMemory);
        if (c.ownMemory)
        {
            EXPECT_EQ(buffer, nullptr);
            m_render->UpdateTexture(tex, pattern.data());
        }
        else
        {
            ASSERT_NE(buffer, nullptr);
            memcpy(buffer, pattern.constData(), bytes);
            m_render->UpdateTexture(tex, buffer);
        }

        QByteArray read(bytes, '\x55');
        {
            OpenGLLocker locker(m_render);
            m_render->BindFramebuffer(fb);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, size.width(), size.height(), GL_BGRA,
                         GL_UNSIGNED_BYTE, read.data());
            m_render->BindFramebuffer(0);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        }
        EXPECT_EQ(read, pattern);
        m_render->DeleteFrameBuffer(fb);
        m_render->DeleteTexture(tex);
    }
}

} // namespace
