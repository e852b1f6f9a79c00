#include "videooutputnull.h"

#include <cstring>

#include <QMutexLocker>
#include <QStringList>

#include "logging/zorvlogging.h"
#include "videodisplayprofile.h"

#define LOC QString("VideoOutputNull: ")

// Frames the pool keeps for decoding, and how many must stay free or be
// decoded ahead.
static constexpr uint kNumBuffers = 31;
static constexpr uint kNeedFree = 1;
static constexpr uint kPrebufferNormal = 12;
static constexpr uint kPrebufferSmall = 4;
static constexpr uint kKeepPrebuffer = 2;
// Spare bytes after the pause frame's picture, as the pool gives each
// frame.
static constexpr int kPauseFramePadding = 128;

void VideoOutputNull::AddRenderOptions(RenderOptionRefs &opts,
                                       const QStringList &cpu_deints)
{
    opts.AddRenderer("null", cpu_deints, {"softblend"},
                     {"ffmpeg", "crystalhd"}, 10);
}

VideoOutputNull::VideoOutputNull()
{
    LOG(VB_PLAYBACK, LOG_INFO, "VideoOutputNull()");
    std::memset(&m_pauseFrame, 0, sizeof(m_pauseFrame));
}

VideoOutputNull::~VideoOutputNull()
{
    LOG(VB_PLAYBACK, LOG_INFO, "~VideoOutputNull()");
    QMutexLocker locker(&m_lock);
    FreePauseFrame();
    m_frames.DeleteBuffers();
}

void VideoOutputNull::FreePauseFrame(void)
{
    delete[] m_pauseFrame.buf;
    std::memset(&m_pauseFrame, 0, sizeof(m_pauseFrame));
}

void VideoOutputNull::CreatePauseFrame(void)
{
    FreePauseFrame();

    VideoFrame_ *scratch = m_frames.GetScratchFrame();
    if (!scratch)
        return;
    const int size = scratch->size + kPauseFramePadding;
    auto *buf = new unsigned char[static_cast<size_t>(size)];
    init_video_frame(&m_pauseFrame, FMT_YV12, buf, scratch->width,
                     scratch->height, scratch->size);
    m_pauseFrame.frameNumber = scratch->frameNumber;
    clear_video_frame(&m_pauseFrame);
}

bool VideoOutputNull::Init(const QSize &video_dim_buf,
                           const QSize &video_dim_disp, float aspect,
                           WId winid, const QRect &win_rect,
                           ZorvCodecID codec_id)
{
    if (video_dim_disp.width() <= 0 || video_dim_disp.height() <= 0)
        return false;

    if (codec_id >= kCodec_NORMAL_END)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Cannot create VideoOutputNull for codec %1")
                .arg(CodecIDToString(codec_id)));
        return false;
    }

    QMutexLocker locker(&m_lock);
    VideoOutput::Init(video_dim_buf, video_dim_disp, aspect, winid, win_rect,
                      codec_id);

    m_frames.Init(kNumBuffers, true, kNeedFree, kPrebufferNormal,
                  kPrebufferSmall, kKeepPrebuffer);

    const QSize dim = m_window.GetVideoDim();
    if (!m_frames.CreateBuffers(FMT_YV12, dim.width(), dim.height()))
        return false;

    CreatePauseFrame();
    if (m_displayProfile)
        m_displayProfile->SetVideoRenderer("null");

    MoveResize();
    return true;
}

bool VideoOutputNull::SetupDeinterlace(bool /*interlaced*/,
                                       const QString & /*override_filter*/)
{
    return false;
}

void VideoOutputNull::PrepareFrame(VideoFrame_ *buffer, FrameScanType /*scan*/,
                                   OSD * /*osd*/)
{
    if (!buffer)
        buffer = m_frames.GetScratchFrame();
    if (buffer)
        m_framesPlayed = buffer->frameNumber + 1;
}

void VideoOutputNull::Show(FrameScanType /*scan*/)
{
}

bool VideoOutputNull::InputChanged(const QSize &video_dim_buf,
                                   const QSize &video_dim_disp, float aspect,
                                   ZorvCodecID codec_id, void *codec_private,
                                   bool &aspect_only)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("InputChanged(WxH = %1x%2, aspect = %3)")
            .arg(video_dim_disp.width()).arg(video_dim_disp.height())
            .arg(static_cast<double>(aspect)));

    if (codec_id >= kCodec_NORMAL_END)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "VideoOutputNull::InputChanged(): "
                                       "new video codec is not supported.");
        m_errorState = 1;
        return false;
    }

    QMutexLocker locker(&m_lock);

    // Same size: the buffers stay, only their pictures are stale.
    if (video_dim_disp == m_window.GetActualVideoDim())
    {
        for (uint i = 0; i < m_frames.FrameCount(); ++i)
            clear_video_frame(m_frames.At(i));
        MoveResize();
        return true;
    }

    VideoOutput::InputChanged(video_dim_buf, video_dim_disp, aspect, codec_id,
                              codec_private, aspect_only);
    m_frames.DeleteBuffers();
    MoveResize();

    const QSize dim = m_window.GetVideoDim();
    bool ok = m_frames.CreateBuffers(FMT_YV12, dim.width(), dim.height());
    if (ok)
    {
        CreatePauseFrame();
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "VideoOutputNull::InputChanged(): "
                                       "Failed to recreate buffers");
        m_errorState = 1;
    }

    if (m_displayProfile)
        m_displayProfile->SetVideoRenderer("null");
    return ok;
}

void VideoOutputNull::EmbedInWidget(const QRect &rect)
{
    QMutexLocker locker(&m_lock);
    if (!m_window.IsEmbedding())
        VideoOutput::EmbedInWidget(rect);
}

void VideoOutputNull::StopEmbedding(void)
{
    QMutexLocker locker(&m_lock);
    if (m_window.IsEmbedding())
        VideoOutput::StopEmbedding();
}

void VideoOutputNull::MoveResizeWindow(QRect /*new_rect*/)
{
}

void VideoOutputNull::Zoom(ZoomDirection direction)
{
    QMutexLocker locker(&m_lock);
    VideoOutput::Zoom(direction);
    MoveResize();
}

void VideoOutputNull::ReservedHook(bool /*flag*/)
{
}

void VideoOutputNull::ProcessFrame(VideoFrame_ * /*frame*/, OSD * /*osd*/,
                                   FilterChain * /*filter_list*/,
                                   const PIPMap & /*pip_players*/,
                                   FrameScanType /*scan*/)
{
}

void VideoOutputNull::UpdatePauseFrame(qint64 &disp_timecode)
{
    QMutexLocker locker(&m_lock);

    VideoFrame_ *used = nullptr;
    {
        // The head stays in the queue; the lock only keeps the decoder
        // from moving it while it is copied.
        auto it = m_frames.BeginLock(kFrameQueue_Used);
        if (it != m_frames.End(kFrameQueue_Used))
        {
            used = *it;
            CopyFrame(&m_pauseFrame, used);
        }
        m_frames.EndLock();
    }

    if (!used)
    {
        VideoFrame_ *scratch = m_frames.GetScratchFrame();
        if (scratch)
        {
            scratch->frameNumber = m_framesPlayed - 1;
            CopyFrame(&m_pauseFrame, scratch);
        }
    }

    disp_timecode = m_pauseFrame.disp_timecode;
}

bool VideoOutputNull::SetupVisualisation(AudioPlayer * /*audio*/,
                                         ZorvRender * /*render*/,
                                         const QString & /*name*/)
{
    return false;
}
