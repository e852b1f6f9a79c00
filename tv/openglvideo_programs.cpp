// The program texts of the OpenGL video path: ARB fragment programs for
// the fixed-function render, GLSL shader pairs for the shader render. The
// pieces are constant; FillProgramParameters puts in the numbers that
// depend on this instance's textures and sizes.
#include "openglvideo.h"

#include "logging/zorvlogging.h"
#include "zorvrender_opengl.h"

#define LOC QString("GLVid: ")

namespace {

// ARB fragment programs. "%1" is the texture target, "%2" the field
// scale, "%3" one line, "%4" two lines, "%5" one column, "%6" and "%7"
// the frame buffer allocation, "%8" the packed-column scale and "%9" the
// lowest line a sample below may reach.

const QString kProgramHeader =
    "!!ARBfp1.0\n"
    "OPTION ARB_precision_hint_fastest;\n";

const QString kConversionDeclarations =
    "ATTRIB tex   = fragment.texcoord[0];\n"
    "PARAM yuv[3] = { program.local[0..2] };\n";

const QString kDeinterlaceTemporaries = "TEMP other, current, mov, prev;\n";
const QString kColumnTemporary        = "TEMP col;\n";
const QString kConversionTemporaries  = "TEMP tmp, res;\n";
const QString kSharedSample           = "TEX res, tex, texture[0], %1;\n";

// p = fract(y x field scale) - 0.5: below zero on even lines.
const QString kLineParity =
    "MUL prev, tex.yyyy, %2;\n"
    "FRC prev, prev;\n"
    "SUB prev, prev, 0.5;\n";

// Two pixels a texel (Cb, Y'0, Cr, Y'1): the left one brings Y'0 to alpha.
const QString kSelectColumn =
    "MUL col, tex.xxxx, %8;\n"
    "FRC col, col;\n"
    "SUB col, col, 0.5;\n"
    "CMP res, col.x, res.rabg, res;\n";

// (Y', Cb, Cr, 1) through rows 0 to 2 of the colour matrix.
const QString kConversion =
    "DPH tmp.r, res.arbg, yuv[0];\n"
    "DPH tmp.g, res.arbg, yuv[1];\n"
    "DPH tmp.b, res.arbg, yuv[2];\n"
    "MOV tmp.a, 1.0;\n"
    "MOV result.color, tmp;\n";

const QString kOneFieldTop =
    kLineParity +
    "ADD other, tex, {0.0, %3, 0.0, 0.0};\n"
    "MIN other, other, {10000.0, %9, 10000.0, 10000.0};\n"
    "TEX other, other, texture[0], %1;\n"
    "CMP res, prev, res, other;\n";

const QString kOneFieldBottom =
    kLineParity +
    "SUB other, tex, {0.0, %3, 0.0, 0.0};\n"
    "TEX other, other, texture[0], %1;\n"
    "CMP res, prev, other, res;\n";

const QString kLinearBlendTop =
    "TEX current, tex, texture[0], %1;\n"
    "ADD other, tex, {0.0, %3, 0.0, 0.0};\n"
    "MIN other, other, {10000.0, %9, 10000.0, 10000.0};\n"
    "TEX other, other, texture[0], %1;\n"
    "SUB mov, tex, {0.0, %3, 0.0, 0.0};\n"
    "TEX mov, mov, texture[0], %1;\n"
    "LRP other, 0.5, other, mov;\n" +
    kLineParity +
    "CMP res, prev, current, other;\n";

const QString kLinearBlendBottom =
    "TEX current, tex, texture[0], %1;\n"
    "SUB other, tex, {0.0, %3, 0.0, 0.0};\n"
    "TEX other, other, texture[0], %1;\n"
    "ADD mov, tex, {0.0, %3, 0.0, 0.0};\n"
    "TEX mov, mov, texture[0], %1;\n"
    "LRP other, 0.5, other, mov;\n" +
    kLineParity +
    "CMP res, prev, other, current;\n";

// Unit 1 holds the picture being deinterlaced (C), unit 2 the one before
// it (P) for the top field, unit 0 the one after it (N) for the bottom.
const QString kKernelTop =
    "TEX current, tex, texture[1], %1;\n"
    "TEX prev, tex, texture[2], %1;\n"
    "MUL other, 0.125, prev;\n"
    "MAD other, 0.125, current, other;\n"
    "ADD prev, tex, {0.0, %3, 0.0, 0.0};\n"
    "MIN prev, prev, {10000.0, %9, 10000.0, 10000.0};\n"
    "TEX prev, prev, texture[1], %1;\n"
    "MAD other, 0.5, prev, other;\n"
    "SUB prev, tex, {0.0, %3, 0.0, 0.0};\n"
    "TEX prev, prev, texture[1], %1;\n"
    "MAD other, 0.5, prev, other;\n"
    "ADD prev, tex, {0.0, %4, 0.0, 0.0};\n"
    "TEX mov, prev, texture[1], %1;\n"
    "MAD other, -0.0625, mov, other;\n"
    "TEX mov, prev, texture[2], %1;\n"
    "MAD other, -0.0625, mov, other;\n"
    "SUB prev, tex, {0.0, %4, 0.0, 0.0};\n"
    "TEX mov, prev, texture[1], %1;\n"
    "MAD other, -0.0625, mov, other;\n"
    "TEX mov, prev, texture[2], %1;\n"
    "MAD other, -0.0625, mov, other;\n" +
    kLineParity +
    "CMP res, prev, current, other;\n";

const QString kKernelBottom =
    "TEX current, tex, texture[1], %1;\n"
    "MUL other, 0.125, res;\n"
    "MAD other, 0.125, current, other;\n"
    "ADD prev, tex, {0.0, %3, 0.0, 0.0};\n"
    "TEX prev, prev, texture[1], %1;\n"
    "MAD other, 0.5, prev, other;\n"
    "SUB prev, tex, {0.0, %3, 0.0, 0.0};\n"
    "TEX prev, prev, texture[1], %1;\n"
    "MAD other, 0.5, prev, other;\n"
    "ADD prev, tex, {0.0, %4, 0.0, 0.0};\n"
    "TEX mov, prev, texture[1], %1;\n"
    "MAD other, -0.0625, mov, other;\n"
    "TEX mov, prev, texture[0], %1;\n"
    "MAD other, -0.0625, mov, other;\n"
    "SUB prev, tex, {0.0, %4, 0.0, 0.0};\n"
    "TEX mov, prev, texture[1], %1;\n"
    "MAD other, -0.0625, mov, other;\n"
    "TEX mov, prev, texture[0], %1;\n"
    "MAD other, -0.0625, mov, other;\n" +
    kLineParity +
    "CMP res, prev, other, current;\n";

// The helper texture's texels are (h0, h1, g0, 0) of the B-spline at the
// fraction; the input is RGB already and 2-D.
const QString kBicubic =
    "ATTRIB tex = fragment.texcoord[0];\n"
    "TEMP coord, coord2, cdelta, parmx, parmy, a, b, c, d;\n"
    "MUL coord.xy, tex, {%6, %7, 0.0, 0.0};\n"
    "ADD coord.xy, coord, {0.5, 0.5, 0.0, 0.0};\n"
    "TEX parmx, coord.x, texture[1], 1D;\n"
    "TEX parmy, coord.y, texture[1], 1D;\n"
    "MUL cdelta.xz, parmx.rrgg, {-%5, 0.0, %5, 0.0};\n"
    "MUL cdelta.yw, parmy.rrgg, {0.0, -%3, 0.0, %3};\n"
    "ADD coord, tex.xyxy, cdelta.xyxw;\n"
    "ADD coord2, tex.xyxy, cdelta.zyzw;\n"
    "TEX a, coord.xyxy, texture[0], 2D;\n"
    "TEX b, coord.zwzw, texture[0], 2D;\n"
    "TEX c, coord2.xyxy, texture[0], 2D;\n"
    "TEX d, coord2.zwzw, texture[0], 2D;\n"
    "LRP a, parmy.b, a, b;\n"
    "LRP c, parmy.b, c, d;\n"
    "LRP result.color, parmx.b, a, c;\n";

// GLSL. The render turns "GLSL_DEFINES" into its version line and
// extensions, and "GLSL_SAMPLER" and "GLSL_TEXTURE" into the calls of
// its texture target.

const QString kVertexShader =
    "GLSL_DEFINES"
    "attribute vec2 a_position;\n"
    "attribute vec2 a_texcoord0;\n"
    "varying   vec2 v_texcoord0;\n"
    "uniform   mat4 u_projection;\n"
    "void main()\n"
    "{\n"
    "    gl_Position = u_projection * vec4(a_position, 0.0, 1.0);\n"
    "    v_texcoord0 = a_texcoord0;\n"
    "}\n";

const QString kShaderColumn =
    "    if (fract(v_texcoord0.x * %8) < 0.5)\n"
    "        yuva = yuva.rabg;\n";

// The row vector times the matrix as uploaded gives row i of the colour
// matrix dotted with (Y', Cb, Cr, 1).
const QString kShaderOutput =
    "SELECT_COLUMN"
    "    gl_FragColor = vec4(yuva.arb, 1.0) * COLOUR_UNIFORM;\n"
    "}\n";

const QString kShaderHead =
    "GLSL_DEFINES"
    "uniform GLSL_SAMPLER s_texture0;\n"
    "uniform mat4 COLOUR_UNIFORM;\n"
    "varying vec2 v_texcoord0;\n"
    "void main(void)\n"
    "{\n";

const QString kPlainShader =
    kShaderHead +
    "    vec4 yuva = GLSL_TEXTURE(s_texture0, v_texcoord0);\n" +
    kShaderOutput;

const QString kOneFieldShaderTop =
    kShaderHead +
    "    float field = v_texcoord0.y + (step(0.5, fract(v_texcoord0.y * %2)) * %3);\n"
    "    field = clamp(field, 0.0, %9);\n"
    "    vec4 yuva = GLSL_TEXTURE(s_texture0, vec2(v_texcoord0.x, field));\n" +
    kShaderOutput;

const QString kOneFieldShaderBottom =
    kShaderHead +
    "    vec2 field = vec2(0.0, step(0.5, 1.0 - fract(v_texcoord0.y * %2)) * %3);\n"
    "    vec4 yuva = GLSL_TEXTURE(s_texture0, v_texcoord0 + field);\n" +
    kShaderOutput;

const QString kLinearBlendShaderTop =
    kShaderHead +
    "    vec4 yuva  = GLSL_TEXTURE(s_texture0, v_texcoord0);\n"
    "    vec4 above = GLSL_TEXTURE(s_texture0, vec2(v_texcoord0.x, clamp(v_texcoord0.y + %3, 0.0, %9)));\n"
    "    vec4 below = GLSL_TEXTURE(s_texture0, v_texcoord0 - vec2(0.0, %3));\n"
    "    if (fract(v_texcoord0.y * %2) >= 0.5)\n"
    "        yuva = mix(above, below, 0.5);\n" +
    kShaderOutput;

const QString kLinearBlendShaderBottom =
    kShaderHead +
    "    vec4 yuva  = GLSL_TEXTURE(s_texture0, v_texcoord0);\n"
    "    vec4 above = GLSL_TEXTURE(s_texture0, v_texcoord0 + vec2(0.0, %3));\n"
    "    vec4 below = GLSL_TEXTURE(s_texture0, v_texcoord0 - vec2(0.0, %3));\n"
    "    if (fract(v_texcoord0.y * %2) < 0.5)\n"
    "        yuva = mix(above, below, 0.5);\n" +
    kShaderOutput;

// Unit 1 is the picture being deinterlaced (C); unit 2 the one before it
// (P) for the top field, unit 0 the one after it (N) for the bottom.
const QString kKernelShaderTop =
    "GLSL_DEFINES"
    "uniform GLSL_SAMPLER s_texture1;\n"
    "uniform GLSL_SAMPLER s_texture2;\n"
    "uniform mat4 COLOUR_UNIFORM;\n"
    "varying vec2 v_texcoord0;\n"
    "void main(void)\n"
    "{\n"
    "    vec4 yuva = GLSL_TEXTURE(s_texture1, v_texcoord0);\n"
    "    if (fract(v_texcoord0.y * %2) >= 0.5)\n"
    "    {\n"
    "        vec2 line  = vec2(0.0, %3);\n"
    "        vec2 lines = vec2(0.0, %4);\n"
    "        vec4 sum = yuva * 0.125;\n"
    "        sum += GLSL_TEXTURE(s_texture2, v_texcoord0) * 0.125;\n"
    "        sum += GLSL_TEXTURE(s_texture1, v_texcoord0 - line) * 0.5;\n"
    "        sum += GLSL_TEXTURE(s_texture1, vec2(v_texcoord0.x, clamp(v_texcoord0.y + %3, 0.0, %9))) * 0.5;\n"
    "        sum -= GLSL_TEXTURE(s_texture1, v_texcoord0 - lines) * 0.0625;\n"
    "        sum -= GLSL_TEXTURE(s_texture1, v_texcoord0 + lines) * 0.0625;\n"
    "        sum -= GLSL_TEXTURE(s_texture2, v_texcoord0 - lines) * 0.0625;\n"
    "        sum -= GLSL_TEXTURE(s_texture2, v_texcoord0 + lines) * 0.0625;\n"
    "        yuva = sum;\n"
    "    }\n" +
    kShaderOutput;

const QString kKernelShaderBottom =
    "GLSL_DEFINES"
    "uniform GLSL_SAMPLER s_texture0;\n"
    "uniform GLSL_SAMPLER s_texture1;\n"
    "uniform mat4 COLOUR_UNIFORM;\n"
    "varying vec2 v_texcoord0;\n"
    "void main(void)\n"
    "{\n"
    "    vec4 yuva = GLSL_TEXTURE(s_texture1, v_texcoord0);\n"
    "    if (fract(v_texcoord0.y * %2) < 0.5)\n"
    "    {\n"
    "        vec2 line  = vec2(0.0, %3);\n"
    "        vec2 lines = vec2(0.0, %4);\n"
    "        vec4 sum = yuva * 0.125;\n"
    "        sum += GLSL_TEXTURE(s_texture0, v_texcoord0) * 0.125;\n"
    "        sum += GLSL_TEXTURE(s_texture1, v_texcoord0 - line) * 0.5;\n"
    "        sum += GLSL_TEXTURE(s_texture1, v_texcoord0 + line) * 0.5;\n"
    "        sum -= GLSL_TEXTURE(s_texture1, v_texcoord0 - lines) * 0.0625;\n"
    "        sum -= GLSL_TEXTURE(s_texture1, v_texcoord0 + lines) * 0.0625;\n"
    "        sum -= GLSL_TEXTURE(s_texture0, v_texcoord0 - lines) * 0.0625;\n"
    "        sum -= GLSL_TEXTURE(s_texture0, v_texcoord0 + lines) * 0.0625;\n"
    "        yuva = sum;\n"
    "    }\n" +
    kShaderOutput;

const QString kBicubicShader =
    "GLSL_DEFINES"
    "uniform sampler2D s_texture0;\n"
    "uniform sampler1D s_texture1;\n"
    "varying vec2 v_texcoord0;\n"
    "void main(void)\n"
    "{\n"
    "    vec2 coord = (v_texcoord0 * vec2(%6, %7)) - vec2(0.5, 0.5);\n"
    "    vec4 parmx = texture1D(s_texture1, coord.x);\n"
    "    vec4 parmy = texture1D(s_texture1, coord.y);\n"
    "    vec2 e_x = vec2(%5, 0.0);\n"
    "    vec2 e_y = vec2(0.0, %3);\n"
    "    vec2 coord10 = v_texcoord0 + parmx.x * e_x;\n"
    "    vec2 coord00 = v_texcoord0 - parmx.y * e_x;\n"
    "    vec2 coord11 = coord10 + parmy.x * e_y;\n"
    "    vec2 coord01 = coord00 + parmy.x * e_y;\n"
    "    coord10 = coord10 - parmy.y * e_y;\n"
    "    coord00 = coord00 - parmy.y * e_y;\n"
    "    vec4 tex00 = texture2D(s_texture0, coord00);\n"
    "    vec4 tex10 = texture2D(s_texture0, coord10);\n"
    "    vec4 tex01 = texture2D(s_texture0, coord01);\n"
    "    vec4 tex11 = texture2D(s_texture0, coord11);\n"
    "    tex00 = mix(tex00, tex01, parmy.z);\n"
    "    tex10 = mix(tex10, tex11, parmy.z);\n"
    "    gl_FragColor = mix(tex00, tex10, parmx.z);\n"
    "}\n";

enum DeinterlacePiece
{
    kPieceNone,
    kPieceOneField,
    kPieceLinearBlend,
    kPieceKernel,
};

DeinterlacePiece PieceFor(const QString &name, bool forPrograms)
{
    if (name == "opengldeint_bob" || name == "openglonefield")
        return kPieceOneField;
    // The field-order deinterlacer shows one field with fragment programs
    // and whole pictures with shaders.
    if (forPrograms && name == "opengldoubleratefield_order")
        return kPieceOneField;
    if (name == "opengldeint_blend" || name == "opengldoubleratedeint_blend")
        return kPieceLinearBlend;
    if (name == "openglkerneldeint" || name == "opengldoubleratekerneldeint")
        return kPieceKernel;
    return kPieceNone;
}

// Fixed point, independent of the locale.
QString Fixed(float value, int digits)
{
    return QString::number(static_cast<double>(value), 'f', digits);
}

} // namespace

QString OpenGLVideo::BuildFragmentProgram(VideoFilterStage stage,
                                          const QString &deinterlacer,
                                          FrameScanType scan)
{
    QString program = kProgramHeader;
    bool bottomField = scan == kScan_Intr2ndField;

    if (stage == kStageColourConversion)
    {
        bool packed = m_inputFormat == kInputUYVY;
        bool needTex = true;
        QString piece;

        if (!deinterlacer.isEmpty())
        {
            switch (PieceFor(deinterlacer, true))
            {
                case kPieceOneField:
                    piece = bottomField ? kOneFieldBottom : kOneFieldTop;
                    break;
                case kPieceLinearBlend:
                    piece = bottomField ? kLinearBlendBottom : kLinearBlendTop;
                    needTex = bottomField;
                    break;
                case kPieceKernel:
                    piece = bottomField ? kKernelBottom : kKernelTop;
                    needTex = bottomField;
                    break;
                case kPieceNone:
                    LOG(VB_PLAYBACK, LOG_ERR, LOC + "Unrecognised OpenGL deinterlacer");
                    break;
            }
        }

        program += kConversionDeclarations;
        if (!deinterlacer.isEmpty())
            program += kDeinterlaceTemporaries;
        if (packed)
            program += kColumnTemporary;
        program += kConversionTemporaries;
        if (needTex)
            program += kSharedSample;
        program += piece;
        if (packed)
            program += kSelectColumn;
        program += kConversion;
    }
    else if (stage == kStageBicubic)
    {
        program += kBicubic;
    }
    else if (stage != kStageNone && stage != kStageResize)
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "Unknown fragment program.");
    }

    FillProgramParameters(program);
    program += "END";

    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Created %1 fragment program %2")
        .arg(FilterName(stage), deinterlacer));
    return program;
}

void OpenGLVideo::BuildShaderSources(QString &vertex, QString &fragment,
                                     VideoFilterStage stage,
                                     const QString &deinterlacer,
                                     FrameScanType scan)
{
    bool bottomField = scan == kScan_Intr2ndField;
    vertex = kVertexShader;

    if (stage == kStageColourConversion)
    {
        switch (PieceFor(deinterlacer, false))
        {
            case kPieceOneField:
                fragment = bottomField ? kOneFieldShaderBottom : kOneFieldShaderTop;
                break;
            case kPieceLinearBlend:
                fragment = bottomField ? kLinearBlendShaderBottom : kLinearBlendShaderTop;
                break;
            case kPieceKernel:
                fragment = bottomField ? kKernelShaderBottom : kKernelShaderTop;
                break;
            case kPieceNone:
                fragment = kPlainShader;
                break;
        }
        fragment.replace("SELECT_COLUMN",
                         m_inputFormat == kInputUYVY ? kShaderColumn : QString());
    }
    else if (stage == kStageBicubic)
    {
        fragment = kBicubicShader;
    }
    else if (stage != kStageNone && stage != kStageResize)
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "Unknown filter");
    }

    FillProgramParameters(vertex);
    FillProgramParameters(fragment);
}

void OpenGLVideo::FillProgramParameters(QString &text)
{
    text.replace("%1", m_rectTextures ? "RECT" : "2D");
    if (!m_rectTextures)
    {
        text.replace("GLSL_SAMPLER", "sampler2D");
        text.replace("GLSL_TEXTURE", "texture2D");
    }

    const int height = m_inputTextureSize.height();
    const int width = m_inputTextureSize.width();
    float line = 1.0F;
    float column = 1.0F;
    float packedColumn = 1.0F;
    if (!m_rectTextures && height > 0 && width > 0)
    {
        line = 1.0F / static_cast<float>(height);
        column = 1.0F / static_cast<float>(width);
        packedColumn = 1.0F / (static_cast<float>(width) / 2.0F);
    }

    // Samples of the next line stop at line 1079: a 1088-line picture
    // carries eight lines of padding below the picture.
    const float lastLine = static_cast<float>(qMin(height, 1080) - 1) * line;
    const QSize frameBuffer = AllocationSize(m_videoDisplaySize);

    text.replace("%2", Fixed(1.0F / (2.0F * line), 8));
    text.replace("%3", Fixed(line, 8));
    text.replace("%4", Fixed(2.0F * line, 8));
    text.replace("%5", Fixed(column, 8));
    text.replace("%6", Fixed(static_cast<float>(frameBuffer.width()), 1));
    text.replace("%7", Fixed(static_cast<float>(frameBuffer.height()), 1));
    text.replace("%8", Fixed(1.0F / packedColumn, 8));
    text.replace("%9", Fixed(lastLine, 8));
    text.replace("COLOUR_UNIFORM", "m_colourMatrix");
}
