#ifndef ZORV_TEST_PROBERENDER_H
#define ZORV_TEST_PROBERENDER_H

#include <QThread>

#include <memory>

#include "zorvrender_opengl.h"

// The OpenGL render base with the subclass operations recorded, and its internals in
// reach of the tests.
class ProbeRender : public ZorvRenderOpenGL
{
  public:
    explicit ProbeRender(const ZorvGLFunctions *gl)
        : ZorvRenderOpenGL(QGLFormat::defaultFormat(), kRenderTypeOpenGL1, gl)
    {
    }

    void PushTransformation(const UIEffects & /*fx*/, QPointF & /*c*/) override {}
    void PopTransformation(void) override {}
    uint CreateShaderObject(const QString &, const QString &) override { return 0; }
    void DeleteShaderObject(uint) override {}
    void EnableShaderObject(uint) override {}
    void SetShaderParams(uint, const float *, const char *) override {}

    // Whether another thread could take the lock right now.
    bool LockIsFree(void)
    {
        bool free = false;
        std::unique_ptr<QThread> probe(QThread::create([&]()
        {
            free = m_lock.try_lock();
            if (free)
                m_lock.unlock();
        }));
        probe->start();
        probe->wait();
        return free;
    }

    using ZorvRenderOpenGL::ExpireVertices;
    using ZorvRenderOpenGL::GetCachedVBO;
    using ZorvRenderOpenGL::GetCachedVertices;
    using ZorvRenderOpenGL::UpdateTextureVertices;

    const float *VertexData(uint tex) { return m_textures.value(tex)->m_vertexData; }
    size_t CachedVertexCount(void) const { return m_cachedVertices.size(); }

    int  m_matrixViews {0};
    int  m_bitmapDraws {0};
    int  m_rectDraws {0};
    int  m_roundRectDraws {0};
    uint m_lastTexture {0};
    uint m_boundAtDraw {~0U};
    mutable int m_swaps {0};

    void swapBuffers(void) const override { ++m_swaps; }

  protected:
    ~ProbeRender() override
    {
        makeCurrent();
        DeleteOpenGLResources();
        doneCurrent();
    }

    void DrawBitmapPriv(uint tex, const QRect &, const QRect &, uint, int, int,
                        int, int) override
    {
        ++m_bitmapDraws;
        m_lastTexture = tex;
        m_boundAtDraw = m_activeFb;
    }
    void DrawBitmapPriv(uint *, uint, const QRectF &, const QRectF &,
                        uint) override
    {
        ++m_bitmapDraws;
        m_boundAtDraw = m_activeFb;
    }
    void DrawRectPriv(const QRect &, const QBrush &, const QPen &, int) override
    {
        ++m_rectDraws;
    }
    void DrawRoundRectPriv(const QRect &, int, const QBrush &, const QPen &,
                           int) override
    {
        ++m_roundRectDraws;
    }
    void SetMatrixView(void) override { ++m_matrixViews; }
    void DeleteShaders(void) override {}
};

// A render of the given class whose lock the tests can probe.
template <class Render>
class Lockable : public Render
{
  public:
    using Render::Render;

    // Whether another thread could take the lock right now.
    bool LockIsFree(void)
    {
        bool free = false;
        std::unique_ptr<QThread> probe(QThread::create([&]()
        {
            free = this->m_lock.try_lock();
            if (free)
                this->m_lock.unlock();
        }));
        probe->start();
        probe->wait();
        return free;
    }
};

struct RenderReleaser
{
    void operator()(ZorvRenderOpenGL *render) const { render->DecrRef(); }
};
using RenderPtr = std::unique_ptr<ZorvRenderOpenGL, RenderReleaser>;
using ProbePtr = std::unique_ptr<ProbeRender, RenderReleaser>;

#endif // ZORV_TEST_PROBERENDER_H
