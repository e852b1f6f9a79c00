// The program texts of the OpenGL video path: the numbers filled in for
// each texture target and size, and which pieces each stage, deinterlacer
// and field get.
#include <gtest/gtest.h>

#include <QLocale>
#include <QRegularExpression>

#include "openglvideotest.h"
#include "recordinggl.h"
#include "videocolourspace.h"
#include "videorender.h"

namespace {

const int kGLSL = kGLCapShaders | kGLCapFrameBuffers | kGLCapMultiTexture;

const char *const kDeinterlacers[] = {
    "", "openglonefield", "opengldeint_bob", "opengldeint_blend",
    "openglkerneldeint", "opengldoubleratedeint_blend",
    "opengldoubleratekerneldeint", "opengldoubleratefield_order", "mystery",
};

const QString kProgramStart = "!!ARBfp1.0\nOPTION ARB_precision_hint_fastest;\n";
const QString kSharedSample = "TEX res, tex, texture[0], ";

class OpenGLVideoProgramTest : public OpenGLVideoEnvironment
{
  protected:
    // A path on a render with rectangle textures or not, UYVY input or
    // packed BGRA, at the given coded and displayed sizes.
    std::unique_ptr<TestVideo> Make(bool rects, bool uyvy, QSize video = {720, 576},
                                    QSize display = {720, 576})
    {
        EnvGuard guard("OPENGL_NOUYVY");
        if (!uyvy)
            qputenv("OPENGL_NOUYVY", "1");
        m_render.reset(new VideoRender(m_gl, kGLSL | (rects ? kGLCapRectTextures : 0),
                                       rects));
        auto result = std::make_unique<TestVideo>();
        QRect rect(QPoint(0, 0), display);
        EXPECT_TRUE(result->Init(m_render.get(), &m_colourSpace, video, display,
                                 rect, rect, rect, true, "", false));
        return result;
    }
    void TearDown(void) override
    {
        m_render.reset();
        OpenGLVideoEnvironment::TearDown();
    }

    static QString Filled(TestVideo &video)
    {
        QString text = "%2|%3|%4|%5|%6|%7|%8|%9";
        video.FillProgramParameters(text);
        return text;
    }
    static QStringList Fields(TestVideo &video) { return Filled(video).split('|'); }

    RecordingGL                m_gl;
    VideoColourSpace           m_colourSpace;
    VideoRenderPtr             m_render;
};

TEST_F(OpenGLVideoProgramTest, ParametersByTextureTargetAndSize)
{
    {
        std::unique_ptr<TestVideo> video = Make(true, true);
        ASSERT_TRUE(video->RectTextures());
        EXPECT_EQ(Filled(*video), "0.50000000|1.00000000|2.00000000|1.00000000|"
                                  "720.0|576.0|1.00000000|575.00000000");
        // The same in a locale that writes a decimal comma.
        QLocale old;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(Filled(*video), "0.50000000|1.00000000|2.00000000|1.00000000|"
                                  "720.0|576.0|1.00000000|575.00000000");
        QLocale::setDefault(old);
    }
    {
        std::unique_ptr<TestVideo> video = Make(false, true);
        ASSERT_EQ(video->InputTextureSize(), QSize(1024, 1024));
        QStringList f = Fields(*video);
        EXPECT_EQ(f[0], "512.00000000");  // %2
        EXPECT_EQ(f[1], "0.00097656");    // %3
        EXPECT_EQ(f[3], "0.00097656");    // %5
        EXPECT_EQ(f[4], "1024.0");        // %6
        EXPECT_EQ(f[5], "1024.0");        // %7
        EXPECT_EQ(f[6], "512.00000000");  // %8
        EXPECT_EQ(f[7], "0.99902344");    // %9
    }
    {
        // A 1088-line picture: samples below stop at line 1079.
        std::unique_ptr<TestVideo> video = Make(false, true, {1920, 1088}, {1920, 1080});
        ASSERT_EQ(video->InputTextureSize(), QSize(2048, 2048));
        QStringList f = Fields(*video);
        EXPECT_EQ(f[7], "0.52685547");
        EXPECT_EQ(f[4], "2048.0");
        EXPECT_EQ(f[5], "2048.0");
    }
    {
        std::unique_ptr<TestVideo> video = Make(true, false, {1920, 1088}, {1920, 1080});
        EXPECT_EQ(Fields(*video)[7], "1079.00000000");
    }
}

TEST_F(OpenGLVideoProgramTest, FragmentProgramsByDeinterlacerAndField)
{
    for (bool uyvy : { false, true })
    {
        std::unique_ptr<TestVideo> video = Make(false, uyvy);
        for (const char *name : kDeinterlacers)
        {
            for (FrameScanType scan : { kScan_Progressive, kScan_Interlaced, kScan_Intr2ndField })
            {
                SCOPED_TRACE(QString("%1 %2 %3").arg(uyvy).arg(name).arg(scan).toStdString());
                QString text = video->BuildFragmentProgram(kStageColourConversion, name, scan);
                EXPECT_TRUE(text.startsWith(kProgramStart));
                EXPECT_TRUE(text.endsWith("END"));
                EXPECT_FALSE(text.contains('%'));
                EXPECT_TRUE(text.contains("PARAM yuv[3] = { program.local[0..2] };"));
                EXPECT_TRUE(text.contains("DPH tmp.r, res.arbg, yuv[0];"));
                EXPECT_EQ(text.contains("TEMP other, current, mov, prev;"), *name != '\0');

                QString n(name);
                bool field0 = scan != kScan_Intr2ndField;
                bool ownSamples = field0 && (n.contains("blend") || n.contains("kernel"));
                EXPECT_EQ(text.contains(kSharedSample), !ownSamples);
                bool deinterlaces = !n.isEmpty() && n != "mystery";
                EXPECT_EQ(text.contains("CMP res, prev"), deinterlaces);
                if (n.contains("kernel"))
                {
                    EXPECT_EQ(text.contains("texture[2]"), field0);
                    EXPECT_TRUE(text.contains("texture[1]"));
                }
                else
                {
                    EXPECT_FALSE(text.contains("texture[1]"));
                }

                // The column selection comes after the deinterlacing.
                int column = text.indexOf("MUL col, tex.xxxx");
                EXPECT_EQ(column >= 0, uyvy);
                if (uyvy && deinterlaces)
                {
                    EXPECT_GT(column, text.lastIndexOf("CMP res, prev"));
                }
            }
        }
    }
}

TEST_F(OpenGLVideoProgramTest, ShaderSourcesByDeinterlacerAndField)
{
    for (bool rects : { false, true })
    {
        for (bool uyvy : { false, true })
        {
            std::unique_ptr<TestVideo> video = Make(rects, uyvy);
            QString plainVertex;
            QString plain;
            video->BuildShaderSources(plainVertex, plain, kStageColourConversion, "",
                                      kScan_Progressive);
            for (const char *name : kDeinterlacers)
            {
                for (FrameScanType scan : { kScan_Interlaced, kScan_Intr2ndField })
                {
                    SCOPED_TRACE(QString("%1 %2 %3 %4").arg(rects).arg(uyvy).arg(name)
                                 .arg(scan).toStdString());
                    QString vertex;
                    QString fragment;
                    video->BuildShaderSources(vertex, fragment, kStageColourConversion,
                                              name, scan);
                    EXPECT_EQ(vertex, plainVertex);
                    EXPECT_TRUE(vertex.startsWith("GLSL_DEFINES"));
                    EXPECT_TRUE(vertex.contains("a_position") && vertex.contains("a_texcoord0")
                                && vertex.contains("u_projection"));
                    EXPECT_TRUE(fragment.startsWith("GLSL_DEFINES"));
                    EXPECT_FALSE(fragment.contains('%'));
                    EXPECT_FALSE(fragment.contains("SELECT_COLUMN"));
                    EXPECT_FALSE(fragment.contains("COLOUR_UNIFORM"));
                    EXPECT_TRUE(fragment.contains("uniform mat4 m_colourMatrix;"));
                    EXPECT_EQ(fragment.contains("GLSL_SAMPLER"), rects);
                    EXPECT_EQ(fragment.contains("sampler2D"), !rects);
                    // The column selection sits right before the output.
                    int column = fragment.indexOf("yuva = yuva.rabg;");
                    EXPECT_EQ(column >= 0, uyvy);
                    if (uyvy)
                    {
                        EXPECT_LT(fragment.indexOf("gl_FragColor") - column, 40);
                    }

                    QString n(name);
                    bool field0 = scan == kScan_Interlaced;
                    if (n.contains("kernel"))
                    {
                        EXPECT_EQ(fragment.contains("s_texture2"), field0);
                        EXPECT_EQ(fragment.contains("s_texture0"), !field0);
                        EXPECT_TRUE(fragment.contains("s_texture1"));
                    }
                    // Whole pictures for the field order, unlike its
                    // fragment program.
                    bool whole = n.isEmpty() || n == "mystery" ||
                                 n == "opengldoubleratefield_order";
                    EXPECT_EQ(fragment == plain, whole);
                }
            }
        }
    }
}

TEST_F(OpenGLVideoProgramTest, BicubicAndOtherStages)
{
    std::unique_ptr<TestVideo> video = Make(false, true, {720, 576}, {720, 576});
    QString program = video->BuildFragmentProgram(kStageBicubic, "", kScan_Progressive);
    EXPECT_TRUE(program.startsWith(kProgramStart));
    EXPECT_TRUE(program.endsWith("END"));
    EXPECT_TRUE(program.contains("texture[1], 1D;"));
    EXPECT_TRUE(program.contains("texture[0], 2D;"));
    EXPECT_TRUE(program.contains("{1024.0, 1024.0, 0.0, 0.0}"));
    EXPECT_FALSE(program.contains("yuv"));
    EXPECT_FALSE(program.contains('%'));

    QString vertex;
    QString fragment;
    video->BuildShaderSources(vertex, fragment, kStageBicubic, "", kScan_Progressive);
    EXPECT_TRUE(fragment.contains("uniform sampler2D s_texture0;"));
    EXPECT_TRUE(fragment.contains("uniform sampler1D s_texture1;"));
    EXPECT_TRUE(fragment.contains("vec2(1024.0, 1024.0)"));
    EXPECT_FALSE(fragment.contains("m_colourMatrix"));

    // The resize stage has no program text; an unknown stage is told.
    auto log = std::make_unique<PlaybackLogCapture>();
    EXPECT_EQ(video->BuildFragmentProgram(kStageResize, "", kScan_Progressive),
              kProgramStart + "END");
    QString resizeVertex;
    QString resizeFragment;
    video->BuildShaderSources(resizeVertex, resizeFragment, kStageResize, "",
                              kScan_Progressive);
    EXPECT_TRUE(resizeFragment.isEmpty());
    QString out = log->Collect();
    EXPECT_FALSE(out.contains("Unknown"));

    log.reset();
    log = std::make_unique<PlaybackLogCapture>();

    auto unknown = static_cast<VideoFilterStage>(7);
    EXPECT_EQ(video->BuildFragmentProgram(unknown, "", kScan_Progressive),
              kProgramStart + "END");
    QString unknownVertex;
    QString unknownFragment;
    video->BuildShaderSources(unknownVertex, unknownFragment, unknown, "",
                              kScan_Progressive);
    EXPECT_TRUE(unknownFragment.isEmpty());
    out = log->Collect();
    EXPECT_TRUE(out.contains("GLVid: Unknown fragment program."));
    EXPECT_TRUE(out.contains("GLVid: Unknown filter"));
}

TEST_F(OpenGLVideoProgramTest, StageNamesBothWays)
{
    struct Case { VideoFilterStage stage; const char *name; };
    const Case cases[] = {
        { kStageNone, "" }, { kStageColourConversion, "master" },
        { kStageResize, "resize" }, { kStageBicubic, "bicubic" },
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(OpenGLVideo::FilterName(c.stage), QString(c.name));
        EXPECT_EQ(OpenGLVideo::FilterFromName(c.name), c.stage);
    }
    EXPECT_EQ(OpenGLVideo::FilterFromName("my master resize"), kStageColourConversion);
    EXPECT_EQ(OpenGLVideo::FilterFromName("Resize"), kStageNone);
    EXPECT_EQ(OpenGLVideo::FilterName(static_cast<VideoFilterStage>(9)), QString());
}

} // namespace
