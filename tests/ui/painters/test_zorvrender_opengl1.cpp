// The fixed-function render on the recording GL table: ARB fragment
// programs and their errors, program-local parameters, the colour cache,
// the bicubic helper texture, the GL matrix stacks and what the drawing
// sends through the client arrays.
#include <gtest/gtest.h>

#include <QBrush>
#include <QPen>

#include <memory>
#include <optional>
#include <vector>

#include "glstateguard.h"
#include "logcapture.h"
#include "proberender.h"
#include "recordinggl.h"
#include "uieffects.h"
#include "zorvrender_opengl1.h"

namespace {

// Texture unit 0 converted as it is: what the video path's simplest
// program looks like.
const char *const kCopyProgram =
    "!!ARBfp1.0\n"
    "TEMP res;\n"
    "TEX res, fragment.texcoord[0], texture[0], 2D;\n"
    "MOV result.color, res;\n"
    "END\n";

class FixedFunctionRenderTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        m_gl.emplace({ "OPENGL_NOFRAGPROG", "OPENGL_NORECT" });
        m_oldMask = verboseMask;
        verboseMask |= VB_PLAYBACK;
    }
    void TearDown(void) override
    {
        verboseMask = m_oldMask;
        m_gl.reset();
    }

    RenderPtr Make(RecordingGL &gl)
    {
        if (gl.m_extensions.isEmpty())
            gl.OfferEverything();
        RenderPtr render(ZorvRenderOpenGL::Create("opengl", nullptr, gl.Table()));
        render->Init();
        gl.Clear();
        return render;
    }

    std::optional<GLStateGuard> m_gl;
    uint64_t m_oldMask {0};
};

// Programs

TEST_F(FixedFunctionRenderTest, FragmentProgramsSwitchedOffMakeNone)
{
    {
        RecordingGL gl;
        DebugLogCapture log;
        RenderPtr render = Make(gl);
        EXPECT_TRUE(log.Collect().contains("OpenGL1: Fragment program support available"));
        EXPECT_TRUE(render->GetFeatures() & kGLCapFragmentPrograms);
        EXPECT_FALSE(render->RectanglesAreAccelerated());

        // Loaded as given, no keyword replaced.
        uint program = render->CreateShaderObject("ignored", kCopyProgram);
        EXPECT_NE(program, 0U);
        QList<GLCall> loads = gl.CallsOf("glProgramStringARB");
        ASSERT_EQ(loads.size(), 1);
        EXPECT_EQ(loads[0].m_text, QByteArray(kCopyProgram));
        EXPECT_EQ(loads[0].m_args, (QVector<double>{ GL_FRAGMENT_PROGRAM_ARB,
                  GL_PROGRAM_FORMAT_ASCII_ARB, double(qstrlen(kCopyProgram)) }));
        EXPECT_EQ(gl.LiveFragmentPrograms(), 1);
    }

    ZorvRenderOpenGL::ResetProcessState();
    qputenv("OPENGL_NOFRAGPROG", "");
    for (int i = 0; i < 2; ++i)
    {
        RecordingGL gl;
        DebugLogCapture log;
        RenderPtr render = Make(gl);
        QString out = log.Collect();
        EXPECT_EQ(out.count("OpenGL1: Disabling fragment programs."), i == 0 ? 1 : 0);
        EXPECT_FALSE(render->GetFeatures() & kGLCapFragmentPrograms);
        EXPECT_EQ(render->CreateShaderObject("", kCopyProgram), 0U);
        EXPECT_EQ(gl.Count("glGenProgramsARB"), 0);
    }
}

TEST_F(FixedFunctionRenderTest, ProgramErrorsAreReportedAndTheProgramDeleted)
{
    struct Case
    {
        const char *name;
        const char *errorAt;
        const char *overLimits;
        bool syntaxMessage;
        bool limitsMessage;
    };
    const Case cases[] = {
        { "syntax", "MOV", "", true, false },
        { "limits", "", "TEX", false, true },
        { "both", "MOV", "TEX", true, true },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingGL gl;
        RenderPtr render = Make(gl);
        gl.m_programErrorAt = c.errorAt;
        gl.m_overLimitsIf = c.overLimits;

        DebugLogCapture log;
        EXPECT_EQ(render->CreateShaderObject("", kCopyProgram), 0U);
        QString out = log.Collect();
        const int position = QByteArray(kCopyProgram).indexOf("MOV");
        EXPECT_EQ(out.contains(QString("OpenGL1: Fragment Program compile error: "
                                       "position %1:'MOV result.color, res;\nEND\n'")
                               .arg(position)), c.syntaxMessage) << out.toStdString();
        EXPECT_EQ(out.contains("OpenGL1: Fragment program exceeds hardware "
                               "capabilities."), c.limitsMessage);
        EXPECT_EQ(gl.LiveFragmentPrograms(), 0);
        EXPECT_EQ(gl.Count("glDeleteProgramsARB"), 1);
    }
}

TEST_F(FixedFunctionRenderTest, ParametersFillTheThreeLocalsOfThatProgram)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint program = render->CreateShaderObject("", kCopyProgram);
    ASSERT_NE(program, 0U);
    gl.Clear();

    float values[12];
    for (int i = 0; i < 12; ++i)
        values[i] = i + 1;
    render->SetShaderParams(program, values, "ignored");
    EXPECT_EQ(gl.Texts(),
              (QStringList{ QString("glEnable(%1)").arg(GL_FRAGMENT_PROGRAM_ARB),
                            QString("glBindProgramARB(%1,%2)")
                                .arg(GL_FRAGMENT_PROGRAM_ARB).arg(program),
                            QString("glProgramLocalParameter4fARB(%1,0,1,2,3,4)")
                                .arg(GL_FRAGMENT_PROGRAM_ARB),
                            QString("glProgramLocalParameter4fARB(%1,1,5,6,7,8)")
                                .arg(GL_FRAGMENT_PROGRAM_ARB),
                            QString("glProgramLocalParameter4fARB(%1,2,9,10,11,12)")
                                .arg(GL_FRAGMENT_PROGRAM_ARB) }));

    // Not to the bound program when the one named is not there.
    gl.Clear();
    render->SetShaderParams(4242U, values, "ignored");
    EXPECT_TRUE(gl.Calls().isEmpty());
}

TEST_F(FixedFunctionRenderTest, ActiveProgramIsCachedAndKeptBound)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint first = render->CreateShaderObject("", kCopyProgram);
    uint second = render->CreateShaderObject("", kCopyProgram);
    gl.Clear();
    const QString enable = QString("glEnable(%1)").arg(GL_FRAGMENT_PROGRAM_ARB);
    const QString disable = QString("glDisable(%1)").arg(GL_FRAGMENT_PROGRAM_ARB);
    auto bind = [](uint program)
    {
        return QString("glBindProgramARB(%1,%2)").arg(GL_FRAGMENT_PROGRAM_ARB)
                                                .arg(program);
    };

    render->EnableShaderObject(0);
    render->EnableShaderObject(first);
    render->EnableShaderObject(first);
    render->EnableShaderObject(second);
    render->EnableShaderObject(4242U);
    render->EnableShaderObject(0);
    render->EnableShaderObject(0);
    EXPECT_EQ(gl.Texts(), (QStringList{ enable, bind(first), bind(second), disable }));

    // Loading a program binds it; the active one is bound again after.
    render->EnableShaderObject(first);
    gl.Clear();
    uint third = render->CreateShaderObject("", kCopyProgram);
    QStringList binds = gl.Texts().filter("glBindProgramARB");
    EXPECT_EQ(binds, (QStringList{ bind(third), bind(first) }));

    // Deleting the active one switches programs off, so the next enable
    // is real.
    gl.Clear();
    render->DeleteShaderObject(first);
    render->DeleteShaderObject(first);
    EXPECT_EQ(gl.Texts().first(), disable);
    EXPECT_EQ(gl.Count("glDeleteProgramsARB"), 1);
    gl.Clear();
    render->EnableShaderObject(second);
    EXPECT_EQ(gl.Texts(), (QStringList{ enable, bind(second) }));
}

// Colour, helper texture and matrices

TEST_F(FixedFunctionRenderTest, InitialStateAndTheColourCache)
{
    RecordingGL gl;
    gl.OfferEverything();
    RenderPtr render(ZorvRenderOpenGL::Create("opengl", nullptr, gl.Table()));
    render->Init();
    QStringList texts = gl.Texts();
    EXPECT_TRUE(texts.contains(QString("glShadeModel(%1)").arg(GL_FLAT)));
    for (GLenum smooth : { GL_POLYGON_SMOOTH, GL_LINE_SMOOTH, GL_POINT_SMOOTH })
        EXPECT_TRUE(texts.contains(QString("glDisable(%1)").arg(smooth))) << smooth;
    EXPECT_TRUE(texts.contains("glColor4f(0,0,0,0)"));

    gl.Clear();
    render->SetColor(0, 0, 0, 0);
    EXPECT_TRUE(gl.Calls().isEmpty());
    render->SetColor(255, 0, 51, 255);
    render->SetColor(255, 0, 51, 255);
    EXPECT_EQ(gl.Texts(), QStringList{ "glColor4f(1,0,0.2,1)" });
}

TEST_F(FixedFunctionRenderTest, HelperTextureHoldsTheBicubicWeights)
{
    RecordingGL gl;
    gl.m_maxTextureSize = 64;
    RenderPtr render = Make(gl);

    DebugLogCapture log;
    uint tex = render->CreateHelperTexture();
    QString out = log.Collect();
    ASSERT_NE(tex, 0U);
    EXPECT_TRUE(out.contains("OpenGL1: Created bicubic helper texture (64 samples)"));

    QList<GLCall> uploads;
    for (const GLCall &call : gl.CallsOf("glTexImage1D"))
    {
        if (call.m_args[3] == 64 && !call.m_floats.isEmpty())
            uploads << call;
    }
    ASSERT_FALSE(uploads.isEmpty());
    const GLCall &upload = uploads.last();
    EXPECT_EQ(upload.m_args, (QVector<double>{ GL_TEXTURE_1D, 0, GL_RGBA16, 64, 0,
                                               GL_RGBA, GL_FLOAT }));
    ASSERT_EQ(upload.m_floats.size(), 64 * 4);

    auto texel = [&](int i) { return upload.m_floats.mid(i * 4, 4); };
    auto weights = [](float x)
    {
        QVector<float> w(4);
        ZorvRenderOpenGL::StoreBicubicWeights(x, w.data());
        return w;
    };
    // The ends take the weights of 0 and 1 exactly; 0 gives (0.2, 1, 5/6, 0).
    EXPECT_FLOAT_EQ(texel(0)[0], 0.2F);
    EXPECT_FLOAT_EQ(texel(0)[1], 1.0F);
    EXPECT_FLOAT_EQ(texel(0)[2], 5.0F / 6);
    EXPECT_EQ(texel(63), weights(1.0F));
    for (int i : { 1, 17, 32, 62 })
        EXPECT_EQ(texel(i), weights((i + 0.5F) / 64)) << i;
    EXPECT_NE(texel(1), weights(1.0F / 64));

    // Sampled as it is, repeated.
    QStringList texts = gl.Texts();
    EXPECT_TRUE(texts.contains(QString("glTexParameteri(%1,%2,%3)")
                               .arg(GL_TEXTURE_1D).arg(GL_TEXTURE_MIN_FILTER)
                               .arg(GL_NEAREST)));
    EXPECT_TRUE(texts.contains(QString("glTexParameteri(%1,%2,%3)")
                               .arg(GL_TEXTURE_1D).arg(GL_TEXTURE_WRAP_S)
                               .arg(GL_REPEAT)));
    render->DeleteTexture(tex);
    render.reset(); // one recording driver at a time

    // A driver without 1-D uploads gets none.
    RecordingGL bare;
    bare.OfferEverything();
    bare.m_procedures.remove("glTexImage1D");
    RenderPtr other = Make(bare);
    DebugLogCapture log2;
    EXPECT_EQ(other->CreateHelperTexture(), 0U);
    EXPECT_TRUE(log2.Collect().contains("OpenGL1: glTexImage1D not available."));
}

TEST_F(FixedFunctionRenderTest, ViewAndTransformationsUseTheGLStacks)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    render->SetViewPort(QRect(10, 20, 300, 200));
    EXPECT_EQ(gl.Texts(), (QStringList{
        "glViewport(10,20,300,200)",
        QString("glMatrixMode(%1)").arg(GL_PROJECTION), "glLoadIdentity()",
        "glOrtho(10,310,220,20,1,-1)",
        QString("glMatrixMode(%1)").arg(GL_MODELVIEW), "glLoadIdentity()" }));

    // Even without zoom or angle a matrix is pushed; the angle as given.
    gl.Clear();
    UIEffects plain;
    UIEffects turned;
    turned.m_hzoom = 2.0F;
    turned.m_angle = 45.5F;
    QPointF centre(50, 40);
    render->PushTransformation(plain, centre);
    render->PushTransformation(turned, centre);
    render->PopTransformation();
    render->PopTransformation();
    EXPECT_EQ(gl.Texts(), (QStringList{
        "glPushMatrix()", "glTranslatef(50,40,0)", "glScalef(1,1,1)",
        "glRotatef(0,0,0,1)", "glTranslatef(-50,-40,0)",
        "glPushMatrix()", "glTranslatef(50,40,0)", "glScalef(2,1,1)",
        "glRotatef(45.5,0,0,1)", "glTranslatef(-50,-40,0)",
        "glPopMatrix()", "glPopMatrix()" }));
}

// Drawing

TEST_F(FixedFunctionRenderTest, RectanglesAreInsetByTheWholePen)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    QPen pen(QColor(0, 0, 255, 200));
    pen.setWidth(3);
    render->DrawRect(QRect(10, 20, 100, 40), QBrush(QColor(255, 0, 0, 128)), pen, 128);

    // (13, 23, 94, 34) for the fill and the outline.
    QList<GLCall> draws = gl.CallsOf("glDrawArrays");
    ASSERT_EQ(draws.size(), 2);
    EXPECT_EQ(draws[0].m_args, (QVector<double>{ GL_TRIANGLE_STRIP, 0, 4 }));
    EXPECT_EQ(draws[0].m_floats, (QVector<float>{ 13, 23, 13, 57, 107, 23, 107, 57 }));
    EXPECT_EQ(draws[1].m_args, (QVector<double>{ GL_LINE_LOOP, 0, 4 }));
    EXPECT_EQ(draws[1].m_floats, (QVector<float>{ 13, 23, 13, 57, 107, 57, 107, 23 }));
    EXPECT_EQ(gl.Texts().filter("glLineWidth"), QStringList{ "glLineWidth(3)" });

    // Alphas multiply and truncate: 128 x 128 / 255 is 64, 200 x 128 / 255 is 100.
    QList<GLCall> colours = gl.CallsOf("glColor4f");
    ASSERT_EQ(colours.size(), 2);
    EXPECT_EQ(colours[0].m_args, (QVector<double>{ 1, 0, 0, 64 / 255.0F }));
    EXPECT_EQ(colours[1].m_args, (QVector<double>{ 0, 0, 1, 100 / 255.0F }));
    EXPECT_EQ(gl.Count("glEnableClientState"), 1);
    EXPECT_EQ(gl.Count("glDisableClientState"), 1);

    // A pen that draws nothing insets nothing, whatever width Qt gives it.
    gl.Clear();
    render->DrawRect(QRect(10, 20, 100, 40), QBrush(Qt::red), QPen(Qt::NoPen), 255);
    draws = gl.CallsOf("glDrawArrays");
    ASSERT_EQ(draws.size(), 1);
    EXPECT_EQ(draws[0].m_floats, (QVector<float>{ 10, 20, 10, 60, 110, 20, 110, 60 }));

    // Rounded rectangles are the painter's: nothing reaches GL.
    gl.Clear();
    render->DrawRoundRect(QRect(10, 20, 100, 40), 10, QBrush(Qt::red), pen, 255);
    EXPECT_TRUE(gl.Calls().isEmpty());
}

TEST_F(FixedFunctionRenderTest, TexturesDrawFromClientArrays)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint program = render->CreateShaderObject("", kCopyProgram);
    uint tex = render->CreateTexture(QSize(100, 50), false, GL_TEXTURE_2D);
    uint other = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    gl.Clear();

    // An unknown program draws without one.
    render->DrawBitmap(tex, 0, QRect(0, 0, 100, 50), QRect(10, 10, 100, 50), 4242U,
                       128, 255, 0, 0);
    QList<GLCall> draws = gl.CallsOf("glDrawArrays");
    ASSERT_EQ(draws.size(), 1);
    EXPECT_EQ(draws[0].m_floats, (QVector<float>{ 10, 10, 10, 60, 110, 10, 110, 60 }));
    EXPECT_EQ(draws[0].m_texcoords, (QVector<float>{ 0, 50.0F / 64, 0, 0, 100.0F / 128,
                                                     50.0F / 64, 100.0F / 128, 0 }));
    EXPECT_EQ(gl.Count("glBindProgramARB"), 0);
    EXPECT_EQ(gl.CallsOf("glColor4f")[0].m_args,
              (QVector<double>{ 1, 0, 0, 128 / 255.0F }));

    // Several textures: consecutive units for the known ones, no blending,
    // white, and unit 0 active again afterwards.
    gl.Clear();
    uint textures[] = { tex, 4242U, other };
    render->DrawBitmap(textures, 3, 0, QRectF(0, 0, 100, 50),
                       QRectF(0, 0, 200, 100), program);
    QStringList units;
    for (const GLCall &call : gl.Calls())
    {
        if (call.m_name == "glActiveTexture")
            units << QString("unit %1").arg(call.m_args[0] - GL_TEXTURE0);
        else if (call.m_name == "glBindTexture")
            units << QString("texture %1").arg(call.m_args[1]);
        else if (call.m_name == "glDrawArrays")
            units << "draw";
    }
    EXPECT_EQ(units, (QStringList{ "unit 0", QString("texture %1").arg(tex),
                                   "unit 1", QString("texture %1").arg(other),
                                   "draw", "unit 0" }));
    EXPECT_TRUE(gl.Texts().contains(QString("glDisable(%1)").arg(GL_BLEND)));
    EXPECT_EQ(gl.CallsOf("glColor4f")[0].m_args, (QVector<double>{ 1, 1, 1, 1 }));
    EXPECT_EQ(gl.Texts().filter("glBindProgramARB").size(), 1);
    EXPECT_EQ(gl.CallsOf("glDrawArrays")[0].m_floats,
              (QVector<float>{ 0, 0, 0, 100, 200, 0, 200, 100 }));
}

TEST_F(FixedFunctionRenderTest, EveryOperationGivesTheLockBack)
{
    RecordingGL gl;
    gl.OfferEverything();
    auto *probe = new Lockable<ZorvRenderOpenGL1>(QGLFormat::defaultFormat(),
                                                  gl.Table());
    RenderPtr render(probe);
    render->Init();
    uint tex = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    QRect area(0, 0, 64, 64);
    float values[12] = {};

    uint program = render->CreateShaderObject("", kCopyProgram);
    gl.m_programErrorAt = "MOV";
    render->CreateShaderObject("", kCopyProgram);
    gl.m_programErrorAt.clear();
    render->SetShaderParams(program, values, "");
    render->EnableShaderObject(program);
    render->EnableShaderObject(0);
    render->SetColor(1, 2, 3, 4);
    render->DeleteTexture(render->CreateHelperTexture());
    render->DrawBitmap(tex, 0, area, area, program);
    render->DrawBitmap(&tex, 1, 0, QRectF(area), QRectF(area), program);
    render->DrawRect(area, QBrush(Qt::red), QPen(Qt::blue), 255);
    UIEffects fx;
    QPointF centre(5, 5);
    render->PushTransformation(fx, centre);
    render->PopTransformation();
    render->DeleteShaderObject(program);
    EXPECT_NE(program, 0U);
    EXPECT_TRUE(probe->LockIsFree());
}

TEST_F(FixedFunctionRenderTest, TeardownDeletesItsPrograms)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint program = render->CreateShaderObject("", kCopyProgram);
    render->EnableShaderObject(program);
    ASSERT_EQ(gl.LiveFragmentPrograms(), 1);
    DebugLogCapture log;
    render.reset();
    EXPECT_TRUE(log.Collect().contains("OpenGL1: Deleting OpenGL Resources"));
    EXPECT_EQ(gl.LiveFragmentPrograms(), 0);
    EXPECT_TRUE(gl.Texts().contains(QString("glDisable(%1)").arg(GL_FRAGMENT_PROGRAM_ARB)));
}

} // namespace
