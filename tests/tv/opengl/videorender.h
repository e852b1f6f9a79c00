#ifndef ZORV_TEST_VIDEORENDER_H
#define ZORV_TEST_VIDEORENDER_H

#include <QBrush>
#include <QColor>
#include <QPen>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>

#include "recordinggl.h"
#include "zorvrender_opengl.h"

// An OpenGL render on the recording GL table that offers the features a
// test chooses, and records what the video path asks of the concrete
// renders: programs made and deleted, parameters set, pictures and
// rectangles drawn.
class VideoRender : public ZorvRenderOpenGL
{
  public:
    struct Program
    {
        uint    m_id {0};
        QString m_vertex;
        QString m_fragment;
    };
    struct Draw
    {
        QVector<uint> m_textures;
        uint          m_target {0};
        QRectF        m_source;
        QRectF        m_destination;
        uint          m_program {0};
        QRect         m_viewport;
    };
    struct Rect
    {
        QRect  m_area;
        QColor m_colour;
        bool   m_noPen {false};
        int    m_alpha {0};
    };
    struct Params
    {
        uint    m_program {0};
        float   m_values[16] {};
        QString m_uniform;
    };

    // Rectangle textures only when asked, and then also among the
    // features: the recording driver offers every other extension.
    VideoRender(RecordingGL &gl, int features, bool rectTextures = false)
        : ZorvRenderOpenGL(QGLFormat::defaultFormat(), kRenderTypeOpenGL2,
                           gl.Table())
    {
        gl.m_extensions.clear();
        gl.OfferEverything();
        if (rectTextures)
            gl.AddExtension("GL_ARB_texture_rectangle");
        Init();
        if (rectTextures)
            features |= kGLCapRectTextures;
        m_extsSupported = features;
        m_featuresInUse = features;
    }

    uint CreateHelperTexture(void) override
    {
        if (m_failHelper)
            return 0;
        return CreateTexture(QSize(GetMaxTextureSize(), 1), false,
                             GL_TEXTURE_1D, GL_FLOAT, GL_RGBA, GL_RGBA16,
                             GL_NEAREST, GL_REPEAT);
    }
    uint CreateShaderObject(const QString &vert, const QString &frag) override
    {
        if (m_failPrograms)
            return 0;
        Program program;
        program.m_id = m_nextProgram++;
        program.m_vertex = vert;
        program.m_fragment = frag;
        m_programs.append(program);
        m_live.append(program.m_id);
        return program.m_id;
    }
    void DeleteShaderObject(uint obj) override
    {
        m_deleted.append(obj);
        m_live.removeAll(obj);
    }
    void EnableShaderObject(uint) override {}
    void SetShaderParams(uint obj, const float *values,
                         const char *uniform) override
    {
        Params params;
        params.m_program = obj;
        std::copy(values, values + 16, params.m_values);
        params.m_uniform = uniform;
        m_params.append(params);
    }
    void PushTransformation(const UIEffects &, QPointF &) override {}
    void PopTransformation(void) override {}

    // The program made with this id.
    Program ProgramOf(uint id) const
    {
        for (const Program &program : m_programs)
            if (program.m_id == id)
                return program;
        return {};
    }
    bool HasTexture(uint tex) const { return m_textures.contains(tex); }
    int TextureCount(void) const { return m_textures.size(); }
    int FrameBufferCount(void) const { return m_framebuffers.size(); }
    uint Filter(uint tex) const
        { return m_textures.contains(tex) ? m_textures.value(tex)->m_filter : 0; }
    uint Target(uint tex) const
        { return m_textures.contains(tex) ? m_textures.value(tex)->m_target : 0; }
    uint DataFormat(uint tex) const
        { return m_textures.contains(tex) ? m_textures.value(tex)->m_dataFmt : 0; }
    QSize ActualSize(uint tex) const
        { return m_textures.contains(tex) ? m_textures.value(tex)->m_actSize : QSize(); }
    bool LockIsFree(void) const { return m_lockLevel == 0; }
    void ClearRecords(void)
    {
        m_draws.clear();
        m_rects.clear();
        m_params.clear();
    }

    bool            m_failPrograms {false};
    bool            m_failHelper {false};
    uint            m_nextProgram {100};
    QVector<Program> m_programs;
    QVector<uint>   m_live;
    QVector<uint>   m_deleted;
    QVector<Params> m_params;
    QVector<Draw>   m_draws;
    QVector<Rect>   m_rects;

  protected:
    ~VideoRender() override
    {
        makeCurrent();
        DeleteOpenGLResources();
        doneCurrent();
    }

    void DrawBitmapPriv(uint, const QRect &, const QRect &, uint, int, int,
                        int, int) override {}
    void DrawBitmapPriv(uint *textures, uint textureCount, const QRectF &src,
                        const QRectF &dst, uint prog) override
    {
        Draw draw;
        for (uint i = 0; i < textureCount; ++i)
            draw.m_textures.append(textures[i]);
        draw.m_target = m_activeFb;
        draw.m_source = src;
        draw.m_destination = dst;
        draw.m_program = prog;
        draw.m_viewport = m_viewport;
        m_draws.append(draw);
    }
    void DrawRectPriv(const QRect &area, const QBrush &fillBrush,
                      const QPen &linePen, int alpha) override
    {
        Rect rect;
        rect.m_area = area;
        rect.m_colour = fillBrush.color();
        rect.m_noPen = linePen.style() == Qt::NoPen;
        rect.m_alpha = alpha;
        m_rects.append(rect);
    }
    void DrawRoundRectPriv(const QRect &, int, const QBrush &, const QPen &,
                           int) override {}
    void SetMatrixView(void) override {}
    void DeleteShaders(void) override {}
};

struct VideoRenderReleaser
{
    void operator()(VideoRender *render) const { render->DecrRef(); }
};
using VideoRenderPtr = std::unique_ptr<VideoRender, VideoRenderReleaser>;

#endif // ZORV_TEST_VIDEORENDER_H
