#ifndef ZORVRENDER_OPENGL2_H
#define ZORVRENDER_OPENGL2_H

#include <QHash>
#include <QStack>
#include <QString>

#include "zorvrender_opengl.h"
#include "zorvuiexp.h"

// The two shaders a program owns; they go with it.
struct ShaderPair
{
    uint vertexShader {0};
    uint fragmentShader {0};
};

// 4 x 4 floats, m[row][column], stored row by row. Points are row
// vectors, (x, y, z, 1) times the matrix, so a translation sits in row 3
// and each step multiplied on the right acts after the ones before it.
// Uploaded untransposed, GLSL sees row i as column i, and a program's
// matrix times column vector gives the same result.
class ZUI_PUBLIC RenderMatrix
{
  public:
    RenderMatrix(void) { setToIdentity(); }

    void setToIdentity(void);
    void zero(void);
    RenderMatrix &operator*=(const RenderMatrix &other);
    void translate(float x, float y);
    void scale(float x, float y);
    void rotate(int degrees);
    const float *data(void) const { return &m[0][0]; }

    float m[4][4];
};

// The index of each built-in program.
enum BuiltinProgram
{
    kProgramFlat = 0,
    kProgramTextured,
    kProgramCircle,
    kProgramRing,
    kProgramVertEdge,
    kProgramHorizEdge,
    kProgramCount,
};

// The shader render: GLSL programs, client-side matrices uploaded as
// uniforms, and drawing from vertex buffers with generic attributes.
class ZUI_PUBLIC ZorvRenderOpenGL2 : public ZorvRenderOpenGL
{
  public:
    ZorvRenderOpenGL2(const QGLFormat &format, QPaintDevice *device,
                      const ZorvGLFunctions *functions = nullptr);
    explicit ZorvRenderOpenGL2(const QGLFormat &format,
                               const ZorvGLFunctions *functions = nullptr);

    void PushTransformation(const UIEffects &fx, QPointF &center) override;
    void PopTransformation(void) override;
    uint CreateShaderObject(const QString &vert, const QString &frag) override;
    void DeleteShaderObject(uint obj) override;
    void EnableShaderObject(uint obj) override;
    void SetShaderParams(uint obj, const float *values,
                         const char *uniform) override;
    bool RectanglesAreAccelerated(void) override { return true; }

  protected:
    ~ZorvRenderOpenGL2() override;

    void DrawBitmapPriv(uint tex, const QRect &src, const QRect &dst,
                        uint prog, int alpha, int red, int green,
                        int blue) override;
    void DrawBitmapPriv(uint *textures, uint textureCount, const QRectF &src,
                        const QRectF &dst, uint prog) override;
    void DrawRectPriv(const QRect &area, const QBrush &fillBrush,
                      const QPen &linePen, int alpha) override;
    void DrawRoundRectPriv(const QRect &area, int cornerRadius,
                           const QBrush &fillBrush, const QPen &linePen,
                           int alpha) override;
    void InitProcs(void) override;
    bool InitFeatures(void) override;
    void ResetVars(void) override;
    void ResetProcs(void) override;
    void SetMatrixView(void) override;
    void DeleteOpenGLResources(void) override;
    void DeleteShaders(void) override;

    void CreateDefaultShaders(void);
    void DeleteDefaultShaders(void);
    uint CreateShader(int type, const QString &source);
    bool ValidateShaderObject(uint obj);
    bool CheckObjectStatus(uint obj);
    void OptimiseShaderSource(QString &source);

    QHash<uint, ShaderPair> m_programs;
    uint                    m_builtinPrograms[kProgramCount] {};
    uint                    m_activeProgram {0};
    RenderMatrix            m_projection;
    QStack<RenderMatrix>    m_transforms;
    RenderMatrix            m_parameters;
    QString                 m_glslQualifiers;
    QString                 m_glslVersion;

  private:
    // Uploads a matrix to the named mat4 uniform of a registered program,
    // making it the active one.
    void SetMatrixUniform(uint obj, const RenderMatrix &matrix,
                          const char *uniform);
    void UploadProjection(uint obj);
    // The caller's program when it is one of ours, else the plain textured
    // one, made active with the projection uploaded.
    void UseTextureProgram(uint prog);
    // Points "s_texture0" to "s_texture2" at units 0 to 2; a program
    // without them gets no call.
    void AssignSamplerUnits(uint obj);
    // The texture's vertex data, after UpdateTextureVertices, drawn with
    // a constant colour.
    void DrawTextureQuad(GLTextureEntry *entry, float red, float green,
                         float blue, float alpha);
    // Attribute 0 from the bound array buffer, as a strip of four.
    void DrawBoundQuad(const QRect &area);
    // The drawing needs vertex buffers; says so once when there are none.
    bool CanDraw(void);

    bool m_noDrawingReported {false};
};

#endif // ZORVRENDER_OPENGL2_H
