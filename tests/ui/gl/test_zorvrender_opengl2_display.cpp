// The shader render on Mesa's llvmpipe: its built-in programs compile and
// link with the real compiler, uniforms arrive where the programs read
// them, and a program's second sampler reads texture unit 1.
#include <gtest/gtest.h>

#include <QSet>

#include <memory>

#include "displaytest.h"
#include "glwindow.h"
#include "logcapture.h"
#include "zorvrender_opengl2.h"

namespace {

class ProbeShaderRender : public ZorvRenderOpenGL2
{
  public:
    ProbeShaderRender() : ZorvRenderOpenGL2(QGLFormat::defaultFormat()) {}
    uint Builtin(int index) const { return m_builtinPrograms[index]; }
};

const QSize kSize(64, 64);

class ShaderDisplayTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        ZORV_REQUIRE_DISPLAY();
        ZorvRenderOpenGL::ResetProcessState();
        m_probe = new ProbeShaderRender;
        m_window = std::make_unique<GLWindow>(m_probe, kSize);
        ASSERT_TRUE(m_window->IsValid()) << "no GL context on the test display";
        DebugLogCapture log;
        m_probe->Init();
        m_initLog = log.Collect();
    }
    void TearDown(void) override
    {
        m_window.reset();
        ZorvRenderOpenGL::ResetProcessState();
    }

    // Draws the textures over the whole target with the program and reads
    // the middle pixel back.
    std::string DrawnMiddle(std::initializer_list<uint> textures, uint program,
                        QColor want)
    {
        uint fb = DrawingTarget(m_probe, kSize);
        if (!fb)
            return "no frame buffer";
        QVector<uint> list(textures);
        QRectF area(0, 0, kSize.width(), kSize.height());
        m_probe->DrawBitmap(list.data(), list.size(), fb, area, area, program);
        QImage image = ReadBack(m_probe, fb, kSize);
        m_probe->DeleteFrameBuffer(fb);
        return PixelMismatch(image, QPoint(32, 32), want);
    }

    std::unique_ptr<GLWindow> m_window;
    ProbeShaderRender        *m_probe {nullptr};
    QString                   m_initLog;
};

TEST_F(ShaderDisplayTest, BuiltinProgramsCompileAndLink)
{
    EXPECT_TRUE(m_initLog.contains("OpenGL2: GLSL supported"));
    EXPECT_FALSE(m_initLog.contains("Failed to")) << m_initLog.toStdString();
    QSet<uint> programs;
    for (int i = 0; i < kProgramCount; ++i)
    {
        EXPECT_NE(m_probe->Builtin(i), 0U) << i;
        programs.insert(m_probe->Builtin(i));
    }
    EXPECT_EQ(programs.size(), kProgramCount);
    OpenGLLocker locker(m_probe);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderDisplayTest, ProgramsSeeTheirUniformsAndSamplerUnits)
{
    const QColor red(255, 0, 0);
    const QColor green(0, 255, 0);
    uint first = SolidTexture(m_probe, kSize, red);
    uint second = SolidTexture(m_probe, kSize, green);
    ASSERT_NE(first, 0U);
    ASSERT_NE(second, 0U);

    // Without units of their own both samplers would read the red one.
    uint secondUnit = m_probe->CreateShaderObject("",
        "GLSL_DEFINES"
        "uniform GLSL_SAMPLER s_texture0;\n"
        "uniform GLSL_SAMPLER s_texture1;\n"
        "varying vec2 v_texcoord0;\n"
        "void main(void)\n"
        "{\n"
        "    gl_FragColor = GLSL_TEXTURE(s_texture1, v_texcoord0);\n"
        "}\n");
    ASSERT_NE(secondUnit, 0U);
    EXPECT_EQ(DrawnMiddle({ first, second }, secondUnit, green), "");
    EXPECT_EQ(DrawnMiddle({ first, second }, 0, red), "");

    // The first column of a mat4 uniform is the first four floats given.
    uint colour = m_probe->CreateShaderObject("",
        "GLSL_DEFINES"
        "uniform mat4 u_colour;\n"
        "void main(void)\n"
        "{\n"
        "    gl_FragColor = u_colour[0];\n"
        "}\n");
    ASSERT_NE(colour, 0U);
    float values[16] = { 0.2F, 0.4F, 0.6F, 1.0F };
    m_probe->SetShaderParams(colour, values, "u_colour");
    EXPECT_EQ(DrawnMiddle({ first }, colour, QColor(51, 102, 153)), "");

    OpenGLLocker locker(m_probe);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
