// The shader render on the recording GL table: program making with its
// source preparation, failures and sampler units, the active-program
// cache, the client-side matrices and what the drawing sends to GL.
#include <gtest/gtest.h>

#include <QBrush>
#include <QPen>
#include <QRegularExpression>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "glstateguard.h"
#include "logcapture.h"
#include "proberender.h"
#include "recordinggl.h"
#include "uieffects.h"
#include "zorvrender_opengl2.h"

namespace {

// A fragment stage that reads all three samplers.
const char *const kThreeSamplers =
    "GLSL_DEFINES"
    "uniform GLSL_SAMPLER s_texture0;\n"
    "uniform GLSL_SAMPLER s_texture1;\n"
    "uniform GLSL_SAMPLER s_texture2;\n"
    "varying vec2 v_texcoord0;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = GLSL_TEXTURE(s_texture0, v_texcoord0) +\n"
    "                   GLSL_TEXTURE(s_texture1, v_texcoord0) +\n"
    "                   GLSL_TEXTURE(s_texture2, v_texcoord0);\n"
    "}\n";

const char *const kPlainColour =
    "GLSL_DEFINES"
    "uniform mat4 u_colour;\n"
    "void main(void)\n"
    "{\n"
    "    gl_FragColor = u_colour[0];\n"
    "}\n";

// A point as a row vector through a matrix uploaded row by row.
QPointF Apply(const QVector<float> &m, QPointF p)
{
    return { p.x() * m[0] + p.y() * m[4] + m[12],
             p.x() * m[1] + p.y() * m[5] + m[13] };
}

class ShaderRenderTest : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        m_gl.emplace({ "OPENGL_NOGLSL", "OPENGL_NOVBO", "OPENGL_NORECT" });
    }
    void TearDown(void) override { m_gl.reset(); }

    // A shader render initialised on a driver that offers everything;
    // the built-in programs it made are noted in index order.
    RenderPtr Make(RecordingGL &gl, bool rects = false)
    {
        if (gl.m_extensions.isEmpty())
            gl.OfferEverything();
        if (rects)
            gl.AddExtension("GL_ARB_texture_rectangle");
        RenderPtr render(ZorvRenderOpenGL::Create("opengl2", nullptr, gl.Table()));
        render->Init();
        m_builtins.clear();
        for (const GLCall &call : gl.CallsOf("glCreateProgram"))
            m_builtins << static_cast<uint>(call.m_args[0]);
        gl.Clear();
        return render;
    }

    // The program in use at each draw, in order.
    static QVector<uint> ProgramsAtDraws(const RecordingGL &gl)
    {
        QVector<uint> result;
        uint program = 0;
        for (const GLCall &call : gl.Calls())
        {
            if (call.m_name == "glUseProgram")
                program = static_cast<uint>(call.m_args[0]);
            else if (call.m_name == "glDrawArrays")
                result << program;
        }
        return result;
    }

    static QVector<float> LastUpload(const RecordingGL &gl, const char *uniform)
    {
        QList<GLCall> uploads = gl.UniformUploads(uniform);
        return uploads.isEmpty() ? QVector<float>() : uploads.last().m_floats;
    }

    std::optional<GLStateGuard> m_gl;
    QVector<uint> m_builtins;
};

// Programs

TEST_F(ShaderRenderTest, SourcesAreAdaptedToTheContext)
{
    const char *sampling =
        "GLSL_DEFINES"
        "uniform GLSL_SAMPLER s_texture0;\n"
        "void main(void) { gl_FragColor = GLSL_TEXTURE(s_texture0, vec2(0.0)); }\n";
    const char *flat =
        "GLSL_DEFINES"
        "void main(void) { gl_FragColor = vec4(1.0); }\n";
    struct Case { const char *name; bool rects; const char *source; const char *want; };
    const Case cases[] = {
        { "rectangles and a sampler", true, sampling,
          "#version 110\n#extension GL_ARB_texture_rectangle : enable\n"
          "uniform sampler2DRect s_texture0;\n"
          "void main(void) { gl_FragColor = texture2DRect(s_texture0, vec2(0.0)); }\n" },
        { "rectangles, no sampler", true, flat,
          "#version 110\nvoid main(void) { gl_FragColor = vec4(1.0); }\n" },
        { "no rectangles", false, sampling,
          "#version 110\nuniform sampler2D s_texture0;\n"
          "void main(void) { gl_FragColor = texture2D(s_texture0, vec2(0.0)); }\n" },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ZorvRenderOpenGL::ResetProcessState();
        RecordingGL gl;
        RenderPtr render = Make(gl, c.rects);
        EXPECT_EQ(bool(render->GetFeatures() & kGLCapRectTextures), c.rects);

        // An empty vertex source takes the textured stage.
        uint program = render->CreateShaderObject("", c.source);
        EXPECT_NE(program, 0U);
        QList<GLCall> sources = gl.CallsOf("glShaderSource");
        ASSERT_EQ(sources.size(), 2);
        EXPECT_EQ(sources[0].m_text.toStdString(), c.want);
        const QByteArray vertex = sources[1].m_text;
        EXPECT_TRUE(vertex.startsWith("#version 110\nattribute vec2 a_position;"))
            << vertex.toStdString();
        EXPECT_TRUE(vertex.contains("a_texcoord0"));
        EXPECT_TRUE(vertex.contains("u_projection * u_transform"));
    }
}

TEST_F(ShaderRenderTest, GlslSwitchedOffMakesNoPrograms)
{
    {
        RecordingGL gl;
        DebugLogCapture log;
        RenderPtr render = Make(gl);
        QString out = log.Collect();
        EXPECT_TRUE(out.contains("OpenGL2: GLSL supported"));
        EXPECT_TRUE(render->GetFeatures() & kGLCapShaders);
        EXPECT_EQ(m_builtins.size(), kProgramCount);
        EXPECT_EQ(gl.LivePrograms(), kProgramCount);
        EXPECT_TRUE(render->RectanglesAreAccelerated());
    }

    ZorvRenderOpenGL::ResetProcessState();
    qputenv("OPENGL_NOGLSL", "0");
    for (int i = 0; i < 2; ++i)
    {
        RecordingGL gl;
        DebugLogCapture log;
        RenderPtr render = Make(gl);
        QString out = log.Collect();
        // Once per process, not once per render.
        EXPECT_EQ(out.count("OpenGL2: Disabling GLSL."), i == 0 ? 1 : 0);
        EXPECT_FALSE(out.contains("GLSL supported"));
        EXPECT_FALSE(render->GetFeatures() & kGLCapShaders);
        EXPECT_TRUE(m_builtins.isEmpty());
        EXPECT_EQ(render->CreateShaderObject("", ""), 0U);
        EXPECT_EQ(gl.Count("glCreateProgram"), 0);
    }
}

TEST_F(ShaderRenderTest, FailuresAreReportedAndLeaveNothingBehind)
{
    struct Case
    {
        const char *name;
        const char *compileMarker;
        const char *linkMarker;
        const char *driverLog;
        QStringList messages; // in this order
    };
    const Case cases[] = {
        { "compile", "broken_here", "", "0:3(2): error: broken_here",
          { "OpenGL2: Failed to compile shader.", "0:3(2): error: broken_here",
            "void main(void) { broken_here; }" } },
        // A driver that keeps no log still gets its failure reported.
        { "compile, no log", "broken_here", "", "",
          { "OpenGL2: Failed to compile shader.", "void main(void) { broken_here; }" } },
        { "link", "", "broken_here", "error: unresolved broken_here",
          { "OpenGL2: Failed to link shader object.", "error: unresolved broken_here" } },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        RecordingGL gl;
        RenderPtr render = Make(gl);
        gl.m_failCompileIf = c.compileMarker;
        gl.m_failLinkIf = c.linkMarker;
        gl.m_shaderLog = c.driverLog;
        gl.m_programLog = c.driverLog;

        DebugLogCapture log;
        uint program = render->CreateShaderObject(
            "", "GLSL_DEFINES" "void main(void) { broken_here; }\n");
        QString out = log.Collect();
        EXPECT_EQ(program, 0U);

        int at = 0;
        for (const QString &message : c.messages)
        {
            int next = out.indexOf(message, at);
            EXPECT_GE(next, at) << message.toStdString() << "\n" << out.toStdString();
            at = std::max(next, at);
        }
        // Only the built-in programs and their shaders remain.
        EXPECT_EQ(gl.LivePrograms(), kProgramCount);
        EXPECT_EQ(gl.LiveShaders(), 2 * kProgramCount);
    }
}

TEST_F(ShaderRenderTest, ProgramsLinkWithFixedAttributesAndSamplerUnits)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);

    uint program = render->CreateShaderObject("", kThreeSamplers);
    ASSERT_NE(program, 0U);
    QStringList texts = gl.Texts();
    QList<GLCall> calls = gl.Calls();

    // Fragment shader first, then the vertex one; attributes before the link.
    QList<GLCall> created = gl.CallsOf("glCreateShader");
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[0].m_args[0], GL_FRAGMENT_SHADER);
    const double fragment = created[0].m_args[1];
    const double vertex = created[1].m_args[1];
    QList<GLCall> attached = gl.CallsOf("glAttachShader");
    ASSERT_EQ(attached.size(), 2);
    EXPECT_EQ(attached[0].m_args[1], fragment);
    EXPECT_EQ(attached[1].m_args[1], vertex);

    QStringList attributes;
    int link = texts.indexOf(QString("glLinkProgram(%1)").arg(program));
    ASSERT_GE(link, 0);
    for (int i = 0; i < link; ++i)
    {
        if (calls[i].m_name == "glBindAttribLocation")
            attributes << QString("%1=%2").arg(calls[i].m_args[1])
                                          .arg(QString(calls[i].m_text));
    }
    EXPECT_EQ(attributes, (QStringList{ "0=a_position", "1=a_color", "2=a_texcoord0" }));

    // Each sampler on its own unit, set while the program is in use; the
    // program in use before comes back.
    for (int unit = 0; unit < 3; ++unit)
    {
        QByteArray name = "s_texture" + QByteArray::number(unit);
        QList<GLCall> uploads = gl.UniformUploads(name.constData());
        ASSERT_EQ(uploads.size(), 1) << name.constData();
        EXPECT_EQ(uploads[0].m_name, "glUniform1i");
        EXPECT_EQ(uploads[0].m_args[1], unit);
    }
    int use = texts.indexOf(QString("glUseProgram(%1)").arg(program));
    EXPECT_GT(use, link);
    EXPECT_LT(use, texts.indexOf(QRegularExpression("glUniform1i.*")));
    EXPECT_EQ(gl.ProgramInUse(), 0U);

    // A program without samplers gets neither.
    gl.Clear();
    EXPECT_NE(render->CreateShaderObject("", kPlainColour), 0U);
    EXPECT_EQ(gl.Count("glUniform1i"), 0);
    EXPECT_EQ(gl.Count("glUseProgram"), 0);
}

TEST_F(ShaderRenderTest, EnablingIsCachedAndDeletingTheActiveProgramClearsIt)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint first = render->CreateShaderObject("", kPlainColour);
    uint second = render->CreateShaderObject("", kPlainColour);
    ASSERT_NE(first, 0U);
    ASSERT_NE(second, 0U);
    gl.Clear();

    render->EnableShaderObject(first);
    render->EnableShaderObject(first);
    render->EnableShaderObject(4242U);
    render->EnableShaderObject(0);
    render->EnableShaderObject(0);
    EXPECT_EQ(gl.Texts(), (QStringList{ QString("glUseProgram(%1)").arg(first),
                                        "glUseProgram(0)" }));

    render->EnableShaderObject(first);
    gl.Clear();
    render->DeleteShaderObject(first);
    QStringList texts = gl.Texts();
    EXPECT_EQ(texts.indexOf("glUseProgram(0)"), 0);
    EXPECT_GT(texts.indexOf(QString("glDeleteProgram(%1)").arg(first)), 0);
    EXPECT_EQ(gl.ProgramInUse(), 0U);

    // Nothing is active any more, so a later program is bound for real.
    gl.Clear();
    render->EnableShaderObject(0);
    render->DeleteShaderObject(first);
    render->DeleteShaderObject(4242U);
    EXPECT_TRUE(gl.Calls().isEmpty());
    render->EnableShaderObject(second);
    EXPECT_EQ(gl.ProgramInUse(), second);
}

TEST_F(ShaderRenderTest, ShaderParamsGoToTheNamedUniformOfThatProgram)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint program = render->CreateShaderObject("", kPlainColour);
    ASSERT_NE(program, 0U);
    gl.Clear();

    float values[16];
    for (int i = 0; i < 16; ++i)
        values[i] = i * 0.5F;
    render->SetShaderParams(program, values, "u_colour");
    EXPECT_EQ(gl.ProgramInUse(), program);
    QList<GLCall> uploads = gl.UniformUploads("u_colour");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(uploads[0].m_name, "glUniformMatrix4fv");
    EXPECT_EQ(uploads[0].m_args[1], 1);   // one matrix
    EXPECT_EQ(uploads[0].m_args[2], 0);   // as stored, untransposed
    EXPECT_EQ(uploads[0].m_floats, QVector<float>(values, values + 16));

    // Values for a program that is not there reach no other program.
    gl.Clear();
    render->SetShaderParams(4242U, values, "u_colour");
    EXPECT_TRUE(gl.Calls().isEmpty());
}

// Matrices

TEST_F(ShaderRenderTest, ProjectionIsOrthographicWithYDown)
{
    struct Case { QRect viewport; bool visible; };
    const Case cases[] = {
        { QRect(0, 0, 800, 600), true },
        { QRect(100, 50, 200, 100), true },
        { QRect(-100, 0, 100, 50), false },   // right edge at 0
        { QRect(0, -60, 100, 50), false },    // bottom edge below 0
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.viewport.x());
        RecordingGL gl;
        RenderPtr render = Make(gl);
        render->SetViewPort(c.viewport);
        render->DrawRect(QRect(0, 0, 10, 10), QBrush(Qt::red), QPen(Qt::NoPen), 255);

        QVector<float> m = LastUpload(gl, "u_projection");
        ASSERT_EQ(m.size(), 16);
        if (!c.visible)
        {
            EXPECT_EQ(m, QVector<float>(16, 0.0F));
            continue;
        }
        QPointF topLeft = Apply(m, c.viewport.topLeft());
        QPointF bottomRight = Apply(m, QPointF(c.viewport.x() + c.viewport.width(),
                                               c.viewport.y() + c.viewport.height()));
        EXPECT_FLOAT_EQ(topLeft.x(), -1);
        EXPECT_FLOAT_EQ(topLeft.y(), 1);
        EXPECT_FLOAT_EQ(bottomRight.x(), 1);
        EXPECT_FLOAT_EQ(bottomRight.y(), -1);
        EXPECT_FLOAT_EQ(m[10], 1);
        EXPECT_FLOAT_EQ(m[15], 1);
    }
}

TEST_F(ShaderRenderTest, TransformationsComposeAroundTheCentre)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    render->SetViewPort(QRect(0, 0, 800, 600));
    auto transform = [&]()
    {
        gl.Clear();
        render->DrawRect(QRect(0, 0, 10, 10), QBrush(Qt::red), QPen(Qt::NoPen), 255);
        return LastUpload(gl, "u_transform");
    };
    const QVector<float> identity = transform();
    const RenderMatrix unit;
    ASSERT_EQ(identity, QVector<float>(unit.data(), unit.data() + 16));

    UIEffects zoom;
    zoom.m_hzoom = 2.0F;
    QPointF centre(10, 10);
    render->PushTransformation(zoom, centre);
    const QVector<float> zoomed = transform();
    QPointF fixed = Apply(zoomed, QPointF(10, 10));
    QPointF moved = Apply(zoomed, QPointF(20, 10));
    EXPECT_FLOAT_EQ(fixed.x(), 10);
    EXPECT_FLOAT_EQ(fixed.y(), 10);
    EXPECT_FLOAT_EQ(moved.x(), 30);
    EXPECT_FLOAT_EQ(moved.y(), 10);

    // No zoom and no angle: an unchanged copy, and its pop restores.
    UIEffects plain;
    render->PushTransformation(plain, centre);
    EXPECT_EQ(transform(), zoomed);
    render->PopTransformation();
    EXPECT_EQ(transform(), zoomed);
    render->PopTransformation();
    EXPECT_EQ(transform(), identity);

    // Angles turn in whole degrees, truncated towards zero.
    struct Case { float angle; int degrees; };
    const Case cases[] = { { 45.9F, 45 }, { -45.9F, -45 }, { 0.5F, 0 } };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.angle);
        UIEffects turn;
        turn.m_angle = c.angle;
        QPointF origin(0, 0);
        render->PushTransformation(turn, origin);
        QVector<float> m = transform();
        const double radians = c.degrees * M_PI / 180.0;
        EXPECT_NEAR(m[0], std::cos(radians), 1e-6);
        EXPECT_NEAR(m[1], std::sin(radians), 1e-6);
        EXPECT_NEAR(m[4], -std::sin(radians), 1e-6);
        render->PopTransformation();
    }
}

// Drawing

TEST_F(ShaderRenderTest, RoundedRectangleRadiusIsClampedToHalfTheSide)
{
    struct Case { QRect area; int radius; int penWidth; float rad; };
    const Case cases[] = {
        { QRect(0, 0, 100, 40), 30, 0, 20 },    // half the height
        { QRect(0, 0, 30, 100), 20, 0, 15 },    // half the width
        { QRect(0, 0, 100, 100), 10, 4, 8 },    // less half the pen
        { QRect(0, 0, 100, 100), 5, 40, -15 },  // a wide pen: not clamped
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.radius);
        RecordingGL gl;
        RenderPtr render = Make(gl);
        QPen pen(Qt::NoPen);
        pen.setWidth(c.penWidth);
        render->DrawRoundRect(c.area, c.radius, QBrush(Qt::white), pen, 255);
        QList<GLCall> uploads = gl.UniformUploads("u_parameters");
        ASSERT_EQ(uploads.size(), 4);
        EXPECT_FLOAT_EQ(uploads[0].m_floats[2], c.rad);
        EXPECT_FLOAT_EQ(uploads[0].m_floats[3], c.rad - 1);
    }

    // A plain rectangle is a rounded one of radius 1.
    RecordingGL gl;
    RenderPtr render = Make(gl);
    render->DrawRect(QRect(0, 0, 50, 50), QBrush(Qt::white), QPen(Qt::NoPen), 255);
    QList<GLCall> uploads = gl.UniformUploads("u_parameters");
    ASSERT_EQ(uploads.size(), 4);
    EXPECT_FLOAT_EQ(uploads[0].m_floats[2], 1);
    EXPECT_EQ(ProgramsAtDraws(gl).size(), 7);
}

TEST_F(ShaderRenderTest, RoundedRectangleDrawsCornersBandsRingAndEdges)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    QColor fill(255, 0, 0, 128);
    QPen pen(QColor(0, 0, 255));
    pen.setWidth(2);
    render->DrawRoundRect(QRect(10, 20, 100, 40), 8, QBrush(fill), pen, 255);

    // Half the pen is 1, so the inner rectangle is (11, 21, 98, 38) and
    // the radius 7.
    const uint circle = m_builtins[kProgramCircle];
    const uint flat = m_builtins[kProgramFlat];
    const uint ring = m_builtins[kProgramRing];
    const uint vert = m_builtins[kProgramVertEdge];
    const uint horiz = m_builtins[kProgramHorizEdge];
    EXPECT_EQ(ProgramsAtDraws(gl),
              (QVector<uint>{ circle, circle, circle, circle, flat, flat, flat,
                              ring, ring, ring, ring, vert, vert, horiz, horiz }));

    // The whole block each time: x, y, z, w.
    QList<GLCall> uploads = gl.UniformUploads("u_parameters");
    ASSERT_EQ(uploads.size(), 12);
    const float want[12][4] = {
        { 18, 28, 7, 6 }, { 102, 28, 7, 6 }, { 18, 52, 7, 6 }, { 102, 52, 7, 6 },
        { 18, 28, 6, 1 }, { 102, 28, 6, 1 }, { 18, 52, 6, 1 }, { 102, 52, 6, 1 },
        { 13, 1, 6, 1 }, { 107, 1, 6, 1 },
        { 23, 1, 6, 1 }, { 57, 1, 6, 1 },
    };
    for (int i = 0; i < 12; ++i)
    {
        ASSERT_EQ(uploads[i].m_floats.size(), 16);
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(uploads[i].m_floats[j], want[i][j]) << i << "," << j;
    }

    QList<GLCall> draws = gl.CallsOf("glDrawArrays");
    ASSERT_EQ(draws.size(), 15);
    // The top-left corner square, the middle band and the left edge strip.
    EXPECT_EQ(draws[0].m_floats, (QVector<float>{ 11, 21, 11, 28, 18, 21, 18, 28 }));
    EXPECT_EQ(draws[4].m_floats, (QVector<float>{ 18, 21, 18, 59, 102, 21, 102, 59 }));
    EXPECT_EQ(draws[11].m_floats, (QVector<float>{ 11, 28, 11, 52, 13, 28, 13, 52 }));

    QList<GLCall> colours = gl.CallsOf("glVertexAttrib4f");
    ASSERT_EQ(colours.size(), 2);
    EXPECT_EQ(colours[0].m_args, (QVector<double>{ 1, 1, 0, 0, 128 / 255.0F }));
    EXPECT_EQ(colours[1].m_args, (QVector<double>{ 1, 0, 0, 1, 1 }));
    EXPECT_EQ(gl.Count("glEnableVertexAttribArray"), 1);
    EXPECT_EQ(gl.Count("glDisableVertexAttribArray"), 1);
}

TEST_F(ShaderRenderTest, TextureDrawsStreamTheirQuadThroughTheTexturesBuffer)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint tex = render->CreateTexture(QSize(100, 50), false, GL_TEXTURE_2D);
    ASSERT_NE(tex, 0U);
    const float s = 100.0F / 128;
    const float t = 50.0F / 64;

    for (uint program : { 0U, 4242U })
    {
        SCOPED_TRACE(program);
        render->EnableShaderObject(0);
        gl.Clear();
        render->DrawBitmap(tex, 0, QRect(0, 0, 100, 50), QRect(10, 10, 100, 50),
                           program, 128, 255, 0, 0);
        // Unknown programs draw with the textured one, too.
        EXPECT_EQ(ProgramsAtDraws(gl), QVector<uint>{ m_builtins[kProgramTextured] });
        QList<GLCall> draws = gl.CallsOf("glDrawArrays");
        ASSERT_EQ(draws.size(), 1);
        EXPECT_EQ(draws[0].m_floats, (QVector<float>{ 10, 10, 10, 60, 110, 10, 110, 60 }));
        EXPECT_EQ(draws[0].m_texcoords, (QVector<float>{ 0, t, 0, 0, s, t, s, 0 }));
        EXPECT_EQ(gl.CallsOf("glVertexAttrib4f")[0].m_args,
                  (QVector<double>{ 1, 1, 0, 0, 128 / 255.0F }));
        EXPECT_EQ(gl.UniformUploads("u_projection").size(), 1);
        EXPECT_EQ(gl.UniformUploads("u_transform").size(), 1);
        EXPECT_EQ(gl.CallsOf("glBufferData")[0].m_args[1], 64);
        // Everything it switched on is off again.
        EXPECT_EQ(gl.Texts().mid(gl.Texts().size() - 3),
                  (QStringList{ "glDisableVertexAttribArray(2)",
                                "glDisableVertexAttribArray(0)",
                                QString("glBindBuffer(%1,0)").arg(GL_ARRAY_BUFFER) }));
    }
}

TEST_F(ShaderRenderTest, MultiTextureDrawBindsKnownTexturesToConsecutiveUnits)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint first = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    uint second = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    render->SetBlend(true);
    gl.Clear();

    uint textures[] = { first, 4242U, second };
    render->DrawBitmap(textures, 3, 0, QRectF(0, 0, 64, 64),
                       QRectF(0, 0, 128, 128), 0);
    QStringList units;
    for (const GLCall &call : gl.Calls())
    {
        if (call.m_name == "glActiveTexture")
            units << QString("unit %1").arg(call.m_args[0] - GL_TEXTURE0);
        else if (call.m_name == "glBindTexture")
            units << QString("texture %1").arg(call.m_args[1]);
    }
    EXPECT_EQ(units, (QStringList{ "unit 0", QString("texture %1").arg(first),
                                   "unit 1", QString("texture %1").arg(second) }));
    EXPECT_EQ(gl.Count("glDisable"), 1);   // blending, for frames
    EXPECT_EQ(gl.CallsOf("glVertexAttrib4f")[0].m_args,
              (QVector<double>{ 1, 1, 1, 1, 1 }));
    EXPECT_EQ(gl.CallsOf("glDrawArrays")[0].m_floats,
              (QVector<float>{ 0, 0, 0, 128, 128, 0, 128, 128 }));

    // Unit 1 stays active; a one-texture draw after it goes back to unit 0,
    // which its program samples.
    gl.Clear();
    render->DrawBitmap(first, 0, QRect(0, 0, 64, 64), QRect(0, 0, 64, 64), 0);
    QStringList texts = gl.Texts();
    int unit0 = texts.indexOf(QString("glActiveTexture(%1)").arg(GL_TEXTURE0));
    ASSERT_GE(unit0, 0);
    EXPECT_LT(unit0, texts.indexOf(QString("glBindTexture(%1,%2)")
                                   .arg(GL_TEXTURE_2D).arg(first)));
}

TEST_F(ShaderRenderTest, WithoutVertexBuffersNothingIsDrawn)
{
    qputenv("OPENGL_NOVBO", "1");
    RecordingGL gl;
    RenderPtr render = Make(gl);
    uint tex = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    DebugLogCapture log;
    QRect area(0, 0, 64, 64);
    render->DrawBitmap(tex, 0, area, area, 0);
    render->DrawBitmap(&tex, 1, 0, QRectF(area), QRectF(area), 0);
    render->DrawRect(area, QBrush(Qt::red), QPen(Qt::NoPen), 255);
    render->DrawRoundRect(area, 10, QBrush(Qt::red), QPen(Qt::NoPen), 255);
    QString out = log.Collect();
    EXPECT_EQ(gl.Count("glDrawArrays"), 0);
    EXPECT_EQ(out.count("OpenGL2: Vertex buffer objects are not available, "
                        "nothing is drawn."), 1);
}

TEST_F(ShaderRenderTest, EveryOperationGivesTheLockBack)
{
    RecordingGL gl;
    gl.OfferEverything();
    auto *probe = new Lockable<ZorvRenderOpenGL2>(QGLFormat::defaultFormat(),
                                                  gl.Table());
    RenderPtr render(probe);
    render->Init();
    uint tex = render->CreateTexture(QSize(64, 64), false, GL_TEXTURE_2D);
    QRect area(0, 0, 64, 64);
    float values[16] = {};

    uint program = render->CreateShaderObject("", kPlainColour);
    gl.m_failCompileIf = "broken";
    render->CreateShaderObject("", "GLSL_DEFINES broken");
    gl.m_failCompileIf.clear();
    gl.m_failLinkIf = "broken";
    render->CreateShaderObject("", "GLSL_DEFINES broken");
    render->SetShaderParams(program, values, "u_colour");
    render->EnableShaderObject(0);
    render->EnableShaderObject(program);
    render->DrawBitmap(tex, 0, area, area, program);
    render->DrawBitmap(&tex, 1, 0, QRectF(area), QRectF(area), 0);
    render->DrawRect(area, QBrush(Qt::red), QPen(Qt::blue), 255);
    render->DrawRoundRect(area, 8, QBrush(Qt::red), QPen(Qt::blue), 255);
    UIEffects fx;
    QPointF centre(5, 5);
    render->PushTransformation(fx, centre);
    render->PopTransformation();
    render->DeleteShaderObject(program);
    EXPECT_NE(program, 0U);
    EXPECT_TRUE(probe->LockIsFree());
}

TEST_F(ShaderRenderTest, TeardownDeletesEveryProgramAndShader)
{
    RecordingGL gl;
    RenderPtr render = Make(gl);
    ASSERT_NE(render->CreateShaderObject("", kThreeSamplers), 0U);
    render->EnableShaderObject(m_builtins[kProgramFlat]);
    ASSERT_EQ(gl.LivePrograms(), kProgramCount + 1);

    DebugLogCapture log;
    render.reset();
    QString out = log.Collect();
    EXPECT_TRUE(out.contains("OpenGL2: Deleting OpenGL Resources"));
    EXPECT_EQ(gl.LivePrograms(), 0);
    EXPECT_EQ(gl.LiveShaders(), 0);
    EXPECT_EQ(gl.ProgramInUse(), 0U);
}

} // namespace
