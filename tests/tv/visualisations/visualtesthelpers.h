#ifndef ZORV_TEST_VISUALTESTHELPERS_H
#define ZORV_TEST_VISUALTESTHELPERS_H

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <QBrush>
#include <QDateTime>
#include <QPen>
#include <QRectF>

#include "audioplayer.h"
#include "visualisations/videovisual.h"
#include "zorvpainter.h"
#include "zorvrender_opengl.h"

// Samples per channel of one block: what a node holds at most.
constexpr int kBlock = 512;

// One channel's samples of a sine; frequency in Hz at 44.1 kHz.
inline std::vector<int16_t> Sine(double hz, double amplitude, int count = kBlock)
{
    std::vector<int16_t> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<int16_t>(
            std::lround(amplitude * std::sin(2.0 * M_PI * hz * i / 44100.0)));
    return out;
}

// Cosines that fall exactly on the given transform bins.
inline std::vector<int16_t> OnBins(std::initializer_list<int> bins,
                                   double amplitude)
{
    std::vector<int16_t> out(kBlock);
    for (int i = 0; i < kBlock; ++i)
    {
        double v = 0;
        for (int bin : bins)
            v += amplitude * std::cos(2.0 * M_PI * bin * i / kBlock);
        out[i] = static_cast<int16_t>(std::lround(v));
    }
    return out;
}

// Feeds one buffer as the audio output does, lock held: interleaved 16-bit
// samples, mono when right is empty.
inline void Feed(VideoVisual &vis, const std::vector<int16_t> &left,
                 const std::vector<int16_t> &right, int64_t timecode)
{
    const bool stereo = !right.empty();
    std::vector<int16_t> bytes;
    for (size_t i = 0; i < left.size(); ++i)
    {
        bytes.push_back(left[i]);
        if (stereo)
            bytes.push_back(right[i]);
    }
    QMutexLocker locker(vis.mutex());
    vis.add(bytes.data(), bytes.size() * sizeof(int16_t), timecode,
            stereo ? 2 : 1, 16);
}

// A painter that writes down every rectangle it is asked to draw.
class RecordingPainter : public ZorvPainter
{
  public:
    struct Shape
    {
        QRect  m_area;
        int    m_radius {-1};   // -1 for a plain rectangle
        QBrush m_brush;
        QPen   m_pen;
        int    m_alpha {0};
    };

    ~RecordingPainter() override { Teardown(); }

    QString GetName(void) override { return "Recording"; }
    bool SupportsAnimation(void) override { return false; }
    bool SupportsAlpha(void) override { return true; }
    bool SupportsClipping(void) override { return false; }

    void Begin(QPaintDevice *parent) override
    {
        ++m_begins;
        ZorvPainter::Begin(parent);
    }
    void End(void) override
    {
        ++m_ends;
        ZorvPainter::End();
    }
    using ZorvPainter::DrawImage;
    void DrawImage(const QRect &, ZorvImage *, const QRect &, int) override {}
    void DrawRect(const QRect &area, const QBrush &brush, const QPen &pen,
                  int alpha) override
    {
        m_shapes.push_back({area, -1, brush, pen, alpha});
    }
    void DrawRoundRect(const QRect &area, int radius, const QBrush &brush,
                       const QPen &pen, int alpha) override
    {
        m_shapes.push_back({area, radius, brush, pen, alpha});
    }

    std::vector<Shape> m_shapes;
    int m_begins {0};
    int m_ends {0};

  protected:
    ZorvImage *GetFormatImagePriv(void) override { return nullptr; }
    void DeleteFormatImagePriv(ZorvImage * /*im*/) override {}
};

// An OpenGL render on the recording table whose drawing writes down what
// it was asked; any render type, so that the visualisers' checks show.
class ProbeGLRender : public ZorvRenderOpenGL
{
  public:
    ProbeGLRender(const ZorvGLFunctions *gl, RenderType type)
        : ZorvRenderOpenGL(QGLFormat::defaultFormat(), type, gl)
    {
    }

    void PushTransformation(const UIEffects &, QPointF &) override {}
    void PopTransformation(void) override {}
    uint CreateShaderObject(const QString &, const QString &) override { return 0; }
    void DeleteShaderObject(uint) override {}
    void EnableShaderObject(uint) override {}
    void SetShaderParams(uint, const float *, const char *) override {}

    struct BitmapDraw
    {
        std::vector<uint> m_textures;
        QRectF            m_src;
        QRectF            m_dst;
        uint              m_prog {0};
        uint              m_target {0};
    };
    std::vector<BitmapDraw> m_bitmaps;

  protected:
    ~ProbeGLRender() override
    {
        makeCurrent();
        DeleteOpenGLResources();
        doneCurrent();
    }

    void DrawBitmapPriv(uint tex, const QRect &src, const QRect &dst, uint prog,
                        int, int, int, int) override
    {
        m_bitmaps.push_back({{tex}, QRectF(src), QRectF(dst), prog, m_activeFb});
    }
    void DrawBitmapPriv(uint *textures, uint count, const QRectF &src,
                        const QRectF &dst, uint prog) override
    {
        m_bitmaps.push_back({std::vector<uint>(textures, textures + count), src,
                             dst, prog, m_activeFb});
    }
    void DrawRectPriv(const QRect &, const QBrush &, const QPen &, int) override {}
    void DrawRoundRectPriv(const QRect &, int, const QBrush &, const QPen &,
                           int) override {}
    void SetMatrixView(void) override {}
    void DeleteShaders(void) override {}
};

// A render device that is no OpenGL render, of any type.
class PlainRender : public ZorvRender
{
  public:
    explicit PlainRender(RenderType type) : ZorvRender(type) {}
};

struct RenderReleaser
{
    void operator()(ZorvRender *render) const { render->DecrRef(); }
};
template <typename T>
using RenderHolder = std::unique_ptr<T, RenderReleaser>;

// The clock MarkUpdate reads, set by the test.
class HeldNow
{
  public:
    HeldNow()
    {
        s_now = QDateTime(QDate(2026, 12, 18), QTime(12, 0), Qt::UTC);
        VideoVisual::SetNowForTesting(&Now);
    }
    ~HeldNow() { VideoVisual::SetNowForTesting(nullptr); }
    HeldNow(const HeldNow &) = delete;
    HeldNow &operator=(const HeldNow &) = delete;

    void Advance(int64_t ms) { s_now = s_now.addMSecs(ms); }

  private:
    static QDateTime Now(void) { return s_now; }
    static inline QDateTime s_now;
};

#endif // ZORV_TEST_VISUALTESTHELPERS_H
