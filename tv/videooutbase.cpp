#include "videooutbase.h"

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QStringList>

#include "core/zorvcorecontext.h"
#include "displayres.h"
#include "filtermanager.h"
#include "logging/zorvlogging.h"
#include "osd.h"
#include "videodisplayprofile.h"
#include "videooutputd3d.h"
#include "videooutputmakers.h"
#include "videooutputnull.h"
#include "videooutputopengl.h"
#include "visualisations/videovisual.h"
#include "zorvimage.h"
#include "zorvmainwindow.h"
#include "zorvpainter.h"
#include "zorvplayer.h"

#define LOC QString("VideoOutput: ")

void VideoOutput::CollectRenderOptions(RenderOptionRefs &opts)
{
    // Deinterlacers done on the CPU, which every renderer can show.
    const QStringList cpuDeints {
        "onefield", "deint_blend", "kerneldeint", "kerneldoubleprocessdeint",
        "deint_greedy", "greedyhdoubleprocessdeint", "yadifdeint",
        "yadifdoubleprocessdeint", "field_orderdoubleprocessdeint", "none" };

    VideoOutputNull::AddRenderOptions(opts, cpuDeints);
    VideoOutputD3D::AddRenderOptions(opts, cpuDeints);
    VideoOutputOpenGL::AddRenderOptions(opts, cpuDeints);
}

// The widget a renderer draws into: the caller's, else the main window's
// playback child. Only a widget with a window of its own can take video.
static QWidget *FindVideoWidget(QWidget *parent_widget)
{
    QWidget *widget = parent_widget;
    if (!widget && qobject_cast<QApplication *>(QCoreApplication::instance()))
    {
        ZorvMainWindow *window = GetZorvMainWindow();
        if (window)
            widget = window->findChild<QWidget *>("video playback window");
    }
    if (!widget)
        return nullptr;
    if (widget->internalWinId() == 0 &&
        !widget->testAttribute(Qt::WA_NativeWindow) && !widget->isWindow())
        return nullptr;
    return widget;
}

VideoOutput *VideoOutput::Create(const QString &decoder, ZorvCodecID codec_id,
                                 void * /*codec_private*/, PIPState pip_state,
                                 const QSize &video_dim_buf,
                                 const QSize &video_dim_disp,
                                 float video_aspect, QWidget *parent_widget,
                                 const QRect &embed_rect, float video_prate,
                                 uint player_flags)
{
    const bool nullVideo = (player_flags & kVideoIsNull) != 0;

    QStringList renderers;
    if (nullVideo)
        renderers << "null";
    else
        renderers = VideoOutputMakers::AllowedRenderers(codec_id, video_dim_disp);

    LOG(VB_PLAYBACK, LOG_INFO, LOC + "Allowed renderers: " + renderers.join(","));

    renderers = VideoDisplayProfile::GetFilteredRenderers(decoder, renderers);

    LOG(VB_PLAYBACK, LOG_INFO, LOC + "Allowed renderers (filt: " + decoder +
        "): " + renderers.join(","));

    QString renderer;
    if (!renderers.empty())
    {
        VideoDisplayProfile vprof;
        vprof.SetInput(video_dim_disp);
        QString preferred = vprof.GetVideoRenderer();
        if (vprof.IsDecoderCompatible(decoder) && renderers.contains(preferred))
        {
            renderer = preferred;
            LOG(VB_PLAYBACK, LOG_INFO, LOC + "Preferred renderer: " + renderer);
        }
    }

    if (renderer.isEmpty())
        renderer = VideoDisplayProfile::GetBestVideoRenderer(renderers);

    while (!renderers.empty())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("Trying video renderer: '%1'").arg(renderer));
        int index = renderers.indexOf(renderer);
        if (index < 0)
            break;
        renderers.removeAt(index);

        VideoOutput *vo = VideoOutputMakers::Make(renderer);

        if (vo && !nullVideo)
        {
            QWidget *widget = FindVideoWidget(parent_widget);
            if (!widget)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "No window for video output.");
                delete vo;
                return nullptr;
            }

            QRect display_rect = QRect(0, 0, widget->width(), widget->height());
            if (pip_state == kPIPStandAlone)
                display_rect = embed_rect;

            vo->SetPIPState(pip_state);
            vo->SetVideoFrameRate(video_prate);
            if (vo->Init(video_dim_buf, video_dim_disp, video_aspect,
                         widget->winId(), display_rect, codec_id))
            {
                vo->SetVideoScalingAllowed(true);
                return vo;
            }
            delete vo;
        }
        else if (vo)
        {
            if (vo->Init(video_dim_buf, video_dim_disp, video_aspect, 0,
                         QRect(), codec_id))
                return vo;
            delete vo;
        }

        renderer = VideoDisplayProfile::GetBestVideoRenderer(renderers);
    }

    LOG(VB_GENERAL, LOG_ERR, LOC +
        "Not compiled with any useable video output method.");
    return nullptr;
}

VideoOutput::VideoOutput()
{
    m_dbDisplaySize = QSize(gCoreContext->GetNumSetting("DisplaySizeWidth", 0),
                            gCoreContext->GetNumSetting("DisplaySizeHeight", 0));
    m_dbAspectOverride = static_cast<AspectOverrideMode>(
        gCoreContext->GetNumSetting("AspectOverride", 0));
    m_dbAdjustFill = static_cast<AdjustFillMode>(
        gCoreContext->GetNumSetting("AdjustFill", 0));
    m_dbLetterboxColour = gCoreContext->GetNumSetting("LetterboxColour", 0);

    std::memset(&m_pipImage, 0, sizeof(m_pipImage));

    if (!gCoreContext->IsDatabaseIgnored())
        m_displayProfile = new VideoDisplayProfile();
}

VideoOutput::~VideoOutput()
{
    // The image first: it tells its painter it is going.
    if (m_osdImage)
        m_osdImage->DecrRef();
    m_osdImage = nullptr;
    delete m_osdPainter;
    m_osdPainter = nullptr;

    // Still registered with the audio player until it is deleted.
    DestroyVisualisation();

    ShutdownPipResize();
    ShutdownVideoResize();

    // The chain's filters came from the manager's libraries.
    delete m_deintChain;
    m_deintChain = nullptr;
    delete m_deintManager;
    m_deintManager = nullptr;

    delete m_displayProfile;
    m_displayProfile = nullptr;

    ResizeForGui();
    if (m_modeSwitcher)
        DisplayRes::Unlock();
}

bool VideoOutput::Init(const QSize &video_dim_buf, const QSize &video_dim_disp,
                       float aspect, WId /*winid*/, const QRect &win_rect,
                       ZorvCodecID codec_id)
{
    m_codecId = codec_id;

    // Re-initialising must not drop an embedding the player set up.
    bool wasEmbedding = m_window.IsEmbedding();
    QRect oldRect;
    if (wasEmbedding)
    {
        oldRect = m_window.GetEmbeddingRect();
        StopEmbedding();
    }

    bool ok = m_window.Init(video_dim_buf, video_dim_disp, aspect, win_rect,
                            m_dbAspectOverride, m_dbAdjustFill);

    if (m_displayProfile)
        m_displayProfile->SetInput(m_window.GetVideoDim());

    if (wasEmbedding)
        EmbedInWidget(oldRect);

    VideoAspectRatioChanged(aspect);
    return ok;
}

void VideoOutput::InitOSD(OSD *osd)
{
    if (osd && m_displayProfile && !m_displayProfile->IsOSDFadeEnabled())
        osd->DisableFade();
}

void VideoOutput::SetVideoFrameRate(float playback_fps)
{
    if (m_displayProfile)
        m_displayProfile->SetOutput(playback_fps);
}

bool VideoOutput::IsPreferredRenderer(QSize video_size)
{
    if (!m_displayProfile || video_size == m_window.GetVideoDispDim())
        return true;

    VideoDisplayProfile vdisp;
    vdisp.SetInput(video_size);
    QString renderer = vdisp.GetVideoRenderer();
    if (renderer.isEmpty())
        return true;

    // Only a stream that needs another group of renderers is worth a
    // renderer switch.
    return m_displayProfile->CheckVideoRendererGroup(renderer);
}

void VideoOutput::WindowResized(const QSize & /*new_size*/)
{
}

bool VideoOutput::InputChanged(const QSize &video_dim_buf,
                               const QSize &video_dim_disp, float aspect,
                               ZorvCodecID codec_id, void *codec_private,
                               bool &aspect_only)
{
    m_window.InputChanged(video_dim_buf, video_dim_disp, aspect, codec_id,
                          codec_private, aspect_only);

    if (m_displayProfile)
        m_displayProfile->SetInput(m_window.GetVideoDim());

    m_codecId = codec_id;
    BestDeint();
    DiscardFrames(true);
    return true;
}

void VideoOutput::VideoAspectRatioChanged(float aspect)
{
    m_window.VideoAspectRatioChanged(aspect);
}

void VideoOutput::ResizeDisplayWindow(const QRect &rect, bool save_visible_rect)
{
    m_window.ResizeDisplayWindow(rect, save_visible_rect);
}

void VideoOutput::EmbedInWidget(const QRect &rect)
{
    m_window.EmbedInWidget(rect);
}

void VideoOutput::StopEmbedding(void)
{
    m_window.StopEmbedding();
}

void VideoOutput::MoveResize(void)
{
    m_window.MoveResize();
}

void VideoOutput::Zoom(ZoomDirection direction)
{
    m_window.Zoom(direction);
}

void VideoOutput::DrawSlice(VideoFrame_ * /*frame*/, int /*x*/, int /*y*/,
                            int /*w*/, int /*h*/)
{
}

float VideoOutput::GetDisplayAspect(void) const
{
    return m_window.GetDisplayAspect();
}

void VideoOutput::ToggleAspectOverride(AspectOverrideMode mode)
{
    m_window.ToggleAspectOverride(mode);
}

void VideoOutput::ToggleAdjustFill(AdjustFillMode mode)
{
    m_window.ToggleAdjustFill(mode);
}

void *VideoOutput::GetDecoderContext(unsigned char * /*buf*/,
                                     unsigned char *& /*id*/)
{
    return nullptr;
}

void VideoOutput::SetFramesPlayed(qint64 frame_number)
{
    m_framesPlayed = frame_number;
}

qint64 VideoOutput::GetFramesPlayed(void)
{
    return m_framesPlayed;
}

void VideoOutput::ClearAfterSeek(void)
{
    m_frames.ClearAfterSeek();
}

int VideoOutput::ValidVideoFrames(void) const
{
    return static_cast<int>(m_frames.ValidVideoFrames());
}

VideoFrame_ *VideoOutput::GetNextFreeFrame(void)
{
    return m_frames.GetNextFreeFrame(kFrameQueue_Limbo);
}

void VideoOutput::ReleaseFrame(VideoFrame_ *frame)
{
    m_frames.ReleaseFrame(frame);
}

void VideoOutput::DeLimboFrame(VideoFrame_ *frame)
{
    m_frames.DeLimboFrame(frame);
}

void VideoOutput::StartDisplayingFrame(void)
{
    m_frames.StartDisplayingFrame();
}

void VideoOutput::DoneDisplayingFrame(VideoFrame_ *frame)
{
    m_frames.DoneDisplayingFrame(frame);
}

void VideoOutput::DiscardFrame(VideoFrame_ *frame)
{
    m_frames.DiscardFrame(frame);
}

void VideoOutput::DiscardFrames(bool next_frame_keyframe)
{
    m_frames.DiscardFrames(next_frame_keyframe);
}

void VideoOutput::ClearDummyFrame(VideoFrame_ *frame)
{
    if (!frame)
        return;
    frame->dummy = 1;
    clear_video_frame(frame);
}

VideoFrame_ *VideoOutput::GetLastDecodedFrame(void)
{
    return m_frames.GetLastDecodedFrame();
}

VideoFrame_ *VideoOutput::GetLastShownFrame(void)
{
    return m_frames.GetLastShownFrame();
}

QRect VideoOutput::GetPIPRect(PIPLocation location, ZorvPlayer *pip_player,
                              bool do_pixel_adjustment) const
{
    return m_window.GetPIPRect(location, pip_player, do_pixel_adjustment);
}

void VideoOutput::SetPIPState(PIPState state)
{
    m_window.SetPIPState(state);
}

QString VideoOutput::GetOSDRenderer(void) const
{
    return m_displayProfile ? m_displayProfile->GetOSDRenderer() : QString();
}

bool VideoOutput::GetScreenShot(int /*width*/, int /*height*/,
                                QString /*file_name*/)
{
    return false;
}

QString VideoOutput::GetFilters(void) const
{
    return m_displayProfile ? m_displayProfile->GetFilters() : QString();
}

void VideoOutput::ResizeForGui(void)
{
    if (m_modeSwitcher)
        m_modeSwitcher->SwitchToGUI();
}
