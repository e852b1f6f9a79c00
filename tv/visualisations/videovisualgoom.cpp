#include "visualisations/videovisualgoom.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <QApplication>
#include <QRectF>

#include "logging/zorvlogging.h"
#include "visualisations/goom/goom.h"
#include "zorvmainwindow.h"
#include "zorvrender_opengl.h"

#define LOC QString("Visualiser: ")

static std::atomic<int> s_instances {0};
static VideoVisualGoom::UpdateFunc s_update = nullptr;

// Types 3 and 4 are our two OpenGL renders; 5 is kept for a later one.
static ZorvRenderOpenGL *OpenGLRender(ZorvRender *render)
{
    if (!render)
        return nullptr;
    int type = render->Type();
    if (type != 3 && type != 4 && type != 5)
        return nullptr;
    return dynamic_cast<ZorvRenderOpenGL *>(render);
}

bool VideoVisualGoom::InUse(void)
{
    return s_instances > 0;
}

void VideoVisualGoom::SetUpdateForTesting(UpdateFunc update)
{
    s_update = update;
}

VideoVisualGoom::VideoVisualGoom(AudioPlayer *audio, ZorvRender *render,
                                 bool hd)
    : VideoVisual(audio, render), m_hd(hd)
{
    ++s_instances;

    // Scaled up by the GPU: a bigger picture would cost the CPU more than
    // it shows.
    QSize size = hd ? QSize(1200, 800) : QSize(600, 400);
    // A process without widgets has no main window to ask.
    QSize screen(600, 400);
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
    {
        if (ZorvMainWindow *window = GetZorvMainWindow())
            screen = window->GetUIScreenRect().size();
    }
    size = size.boundedTo(screen);
    m_area = QRect(QPoint(0, 0), size);

    goom_init(size.width(), size.height(), 0);
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Initialised Goom (%1x%2)")
        .arg(size.width()).arg(size.height()));
}

VideoVisualGoom::~VideoVisualGoom()
{
    if (m_surface)
    {
        if (ZorvRenderOpenGL *glrender = OpenGLRender(m_render))
            glrender->DeleteTexture(m_surface);
    }
    goom_close();
    --s_instances;
}

void VideoVisualGoom::Draw(const QRect &area, ZorvPainter * /*painter*/,
                           QPaintDevice * /*device*/)
{
    if (m_disabled || !m_render || area.isEmpty())
        return;

    // add waits while the picture is computed: the node must not go.
    QMutexLocker locker(mutex());
    const uint32_t *previous = m_buffer;

    if (VisualSampleNode *node = CurrentNode())
    {
        const uint32_t count = std::min<uint32_t>(node->m_length, 512);
        const int16_t *right = node->m_right ? node->m_right : node->m_left;
        if (count)
        {
            std::memcpy(m_samples[0], node->m_left, count * sizeof(int16_t));
            std::memcpy(m_samples[1], right, count * sizeof(int16_t));
        }
        std::fill(m_samples[0] + count, m_samples[0] + 512, 0);
        std::fill(m_samples[1] + count, m_samples[1] + 512, 0);
        m_buffer = s_update ? s_update(m_samples, 0) : goom_update(m_samples, 0);
    }

    ZorvRenderOpenGL *glrender = OpenGLRender(m_render);
    if (!glrender)
        return;

    const bool pbo = glrender->GetFeatures() & kGLCapPixelBuffers;
    if (!m_surface && m_buffer)
    {
        m_surface = glrender->CreateTexture(m_area.size(), pbo, 0,
                                            GL_UNSIGNED_BYTE, GL_RGBA, GL_RGBA8,
                                            GL_LINEAR_MIPMAP_LINEAR,
                                            GL_CLAMP_TO_EDGE);
    }

    if (!m_surface || !m_buffer)
        return;

    if (m_buffer != previous)
    {
        void *buffer = glrender->GetTextureBuffer(m_surface, pbo);
        if (pbo && buffer)
        {
            std::memcpy(buffer, m_buffer,
                        static_cast<size_t>(m_area.width()) * m_area.height() * 4);
        }
        glrender->UpdateTexture(m_surface, m_buffer);
    }

    glrender->DrawBitmap(&m_surface, 1, 0, QRectF(m_area), QRectF(area), 0);
}

namespace
{

// Both sizes share the one generator: a second goom visualiser would close
// it under the first one's feet.
class GoomFactoryBase : public VideoVisualFactory
{
  public:
    bool SupportsRender(RenderType type) override
    {
        int value = type;
        return value >= 2 && value <= 5;
    }

  protected:
    static VideoVisual *Make(AudioPlayer *audio, ZorvRender *render, bool hd)
    {
        if (VideoVisualGoom::InUse())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Goom is already in use");
            return nullptr;
        }
        return new VideoVisualGoom(audio, render, hd);
    }
};

class VideoVisualGoomFactory : public GoomFactoryBase
{
  public:
    const QString &Name(void) const override
    {
        static const QString s_name("Goom");
        return s_name;
    }
    VideoVisual *Create(AudioPlayer *audio, ZorvRender *render) const override
    {
        return Make(audio, render, false);
    }
};

class VideoVisualGoomHDFactory : public GoomFactoryBase
{
  public:
    const QString &Name(void) const override
    {
        static const QString s_name("Goom HD");
        return s_name;
    }
    VideoVisual *Create(AudioPlayer *audio, ZorvRender *render) const override
    {
        return Make(audio, render, true);
    }
};

VideoVisualGoomFactory   s_goomFactory;
VideoVisualGoomHDFactory s_goomHDFactory;

} // namespace
