// The fixed-function render on Mesa's llvmpipe: ARB fragment programs
// load, take their program-local parameters and read the texture units
// the multi-texture draw assigns; the driver's errors come through.
#include <gtest/gtest.h>

#include <memory>

#include "displaytest.h"
#include "glwindow.h"
#include "logcapture.h"
#include "zorvrender_opengl.h"

namespace {

const QSize kSize(64, 64);

class FixedFunctionDisplayTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        ZORV_REQUIRE_DISPLAY();
        ZorvRenderOpenGL::ResetProcessState();
        m_oldMask = verboseMask;
        verboseMask |= VB_PLAYBACK;
        m_window = std::make_unique<GLWindow>("opengl", kSize);
        ASSERT_TRUE(m_window->IsValid()) << "no GL context on the test display";
        m_render = m_window->Render();
        m_render->Init();
        ASSERT_TRUE(m_render->GetFeatures() & kGLCapFragmentPrograms);
        m_target = (m_render->GetFeatures() & kGLCapRectTextures) ? "RECT" : "2D";
    }
    void TearDown(void) override
    {
        m_window.reset();
        verboseMask = m_oldMask;
        ZorvRenderOpenGL::ResetProcessState();
    }

    std::string Middle(uint fb, QColor want)
    {
        QImage image = ReadBack(m_render, fb, kSize);
        return PixelMismatch(image, QPoint(32, 32), want);
    }

    std::unique_ptr<GLWindow> m_window;
    ZorvRenderOpenGL         *m_render {nullptr};
    QString                   m_target;
    uint64_t                  m_oldMask {0};
};

TEST_F(FixedFunctionDisplayTest, ConversionProgramTakesItsParameters)
{
    // A colour matrix, three rows, as the video path passes one.
    QString text = QString(
        "!!ARBfp1.0\n"
        "PARAM m0 = program.local[0];\n"
        "PARAM m1 = program.local[1];\n"
        "PARAM m2 = program.local[2];\n"
        "PARAM one = { 1.0, 1.0, 1.0, 1.0 };\n"
        "TEMP t;\n"
        "TEX t, fragment.texcoord[0], texture[0], %1;\n"
        "DP4 result.color.r, t, m0;\n"
        "DP4 result.color.g, t, m1;\n"
        "DP4 result.color.b, t, m2;\n"
        "MOV result.color.a, one;\n"
        "END\n").arg(m_target);
    uint program = m_render->CreateShaderObject("", text);
    ASSERT_NE(program, 0U);

    // Red in, green out: the rows arrive in order.
    const float swap[12] = { 0, 1, 0, 0,   1, 0, 0, 0,   0, 0, 0.5F, 0 };
    m_render->SetShaderParams(program, swap, "");
    uint tex = SolidTexture(m_render, kSize, QColor(255, 0, 0));
    uint fb = DrawingTarget(m_render, kSize);
    ASSERT_NE(fb, 0U);
    QRect area(QPoint(0, 0), kSize);
    m_render->DrawBitmap(tex, fb, area, area, program);
    EXPECT_EQ(Middle(fb, QColor(0, 255, 0)), "");

    // The bicubic helper texture uploads on this driver.
    uint helper = m_render->CreateHelperTexture();
    EXPECT_NE(helper, 0U);
    m_render->DeleteTexture(helper);

    OpenGLLocker locker(m_render);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(FixedFunctionDisplayTest, SecondTextureIsReadFromUnitOne)
{
    uint program = m_render->CreateShaderObject("", QString(
        "!!ARBfp1.0\n"
        "TEX result.color, fragment.texcoord[0], texture[1], %1;\n"
        "END\n").arg(m_target));
    ASSERT_NE(program, 0U);
    uint textures[] = { SolidTexture(m_render, kSize, QColor(255, 0, 0)),
                        SolidTexture(m_render, kSize, QColor(0, 255, 0)) };
    uint fb = DrawingTarget(m_render, kSize);
    ASSERT_NE(fb, 0U);
    QRectF area(0, 0, kSize.width(), kSize.height());
    m_render->DrawBitmap(textures, 2, fb, area, area, program);
    EXPECT_EQ(Middle(fb, QColor(0, 255, 0)), "");
}

TEST_F(FixedFunctionDisplayTest, DriverErrorsAreReported)
{
    DebugLogCapture log;
    const QString text = "!!ARBfp1.0\nBOGUS result.color;\nEND\n";
    EXPECT_EQ(m_render->CreateShaderObject("", text), 0U);
    QString out = log.Collect();
    EXPECT_TRUE(out.contains("OpenGL1: Fragment Program compile error: position "))
        << out.toStdString();
    EXPECT_TRUE(out.contains("BOGUS result.color;"));
    OpenGLLocker locker(m_render);
    glGetError(); // the failed load leaves its error behind
}

} // namespace
