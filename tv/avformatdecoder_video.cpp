// The libav decoder's video frames: packets decoded straight into frames of
// the player's pool (or converted into them), their timestamps chosen and
// repaired, and the caption bytes the pictures carry passed on.

#include "avformatdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <QMutexLocker>

#include <cstdint>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#include "avformatdecoder_p.h"
#include "mediaformatbridge.h"
#include "mpeg/h264parser.h"
#include "ringbuffer.h"

namespace
{
// What a pool frame's buffer reference needs to give the frame back when
// the library lets go of the picture.
struct DirectRenderRef
{
    ZorvPlayer *player;
    VideoFrame *frame;
};

void release_direct_render_buffer(void *opaque, uint8_t * /*data*/)
{
    auto *ref = static_cast<DirectRenderRef *>(opaque);
    if (ref && ref->player)
        ref->player->DeLimboFrame(ref->frame);
    delete ref;
}

bool IsPlanar420(int fmt)
{
    return fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P;
}

// Whether planes of width x height at the frame's pitches and offsets fit
// its buffer, each pitch and plane address a multiple of its alignment
// (1 for none).
bool FrameHolds(const VideoFrame *frame, int width, int height,
                const int *align = nullptr)
{
    if (!frame || !frame->buf || frame->codec != FMT_YV12 || frame->size <= 0 ||
        width <= 0 || height <= 0)
        return false;
    for (int i = 0; i < 3; ++i)
    {
        const int shift = i ? 1 : 0;
        const int64_t planeWidth = (width + shift) >> shift;
        const int64_t rows = (height + shift) >> shift;
        const int pitch = frame->pitches[i];
        const int offset = frame->offsets[i];
        if (pitch < planeWidth || offset < 0 ||
            offset + pitch * rows > static_cast<int64_t>(frame->size))
            return false;
        const int a = (align && align[i] > 0) ? align[i] : 1;
        const auto address = reinterpret_cast<uintptr_t>(frame->buf + offset);
        if (pitch % a != 0 || address % static_cast<uintptr_t>(a) != 0)
            return false;
    }
    return true;
}
} // namespace

int get_direct_render_buffer(AVCodecContext *c, AVFrame *pic, int flags)
{
    auto *nd = static_cast<AvFormatDecoder *>(c->opaque);
    if (!nd || !IsPlanar420(pic->format) || !nd->m_parent)
    {
        if (nd)
            nd->m_directRendering = false;
        return avcodec_default_get_buffer2(c, pic, flags);
    }

    ZorvPlayer *player = nd->m_parent;
    VideoFrame *frame = player->GetNextVideoFrame();
    if (!frame)
        return -1;

    // The library's decoders write whole aligned rows and blocks, below
    // and beside the picture: a frame takes them only when its planes
    // have that room and the alignment the library's code assumes.
    int width = pic->width;
    int height = pic->height;
    int align[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(c, &width, &height, align);
    if (!FrameHolds(frame, width, height, align))
    {
        player->DiscardVideoFrame(frame);
        nd->m_directRendering = false;
        return avcodec_default_get_buffer2(c, pic, flags);
    }

    auto *ref = new DirectRenderRef{player, frame};
    pic->buf[0] = av_buffer_create(frame->buf, static_cast<size_t>(frame->size),
                                   release_direct_render_buffer, ref, 0);
    if (!pic->buf[0])
    {
        delete ref;
        player->DiscardVideoFrame(frame);
        return AVERROR(ENOMEM);
    }
    for (int i = 0; i < 3; ++i)
    {
        pic->data[i] = frame->buf + frame->offsets[i];
        pic->linesize[i] = frame->pitches[i];
    }
    pic->opaque = frame;
    nd->m_directRendering = true;
    return 0;
}

void AvFormatDecoder::RequireIdrKeyframes(bool require)
{
    m_h264Parser->SetIFramesAreKeyFrames(!require);
}

QString AvFormatDecoder::GetVideoCodecName(void) const
{
    const int index = m_selectedTrack[kTrackTypeVideo].m_streamIndex;
    if (!m_ic || index < 0 || static_cast<unsigned>(index) >= m_ic->nb_streams)
        return QString();
    return avcodec_get_name(m_ic->streams[index]->codecpar->codec_id);
}

bool AvFormatDecoder::ProcessVideoPacket(AVStream *curstream, AVPacket *pkt)
{
    AVCodecContext *context = GetCodecContext(curstream);
    if (!context)
        return false;
    if (!m_picture)
        m_picture = av_frame_alloc();
    if (!m_picture)
        return false;

    if (pkt->pts != AV_NOPTS_VALUE)
        m_ptsDetected = true;

    int ret = 0;
    {
        QMutexLocker locker(avcodeclock);
        context->reordered_opaque = pkt->pts;
        ret = avcodec_send_packet(context, pkt);
    }
    // End of stream and a full output queue are no errors: what is ready
    // is taken below either way.
    if (ret < 0 && ret != AVERROR(EAGAIN) && ret != AVERROR_EOF)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Unknown decoding error");
        return false;
    }

    for (;;)
    {
        {
            QMutexLocker locker(avcodeclock);
            ret = avcodec_receive_frame(context, m_picture);
        }
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        if (ret < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Unknown decoding error");
            return false;
        }

        if (pkt->dts != AV_NOPTS_VALUE)
        {
            if (pkt->dts <= m_lastDtsForFaultDetection)
                m_faultyDts++;
            m_lastDtsForFaultDetection = pkt->dts;
        }
        if (m_picture->reordered_opaque != AV_NOPTS_VALUE)
        {
            if (m_picture->reordered_opaque <= m_lastPtsForFaultDetection)
                m_faultyPts++;
            m_lastPtsForFaultDetection = m_picture->reordered_opaque;
            m_reorderedPtsDetected = true;
        }

        int64_t pts = 0;
        const bool dvd = m_ringBuffer && m_ringBuffer->IsDVD();
        if (m_forceDtsTimestamps || dvd)
        {
            if (pkt->dts != AV_NOPTS_VALUE)
                pts = pkt->dts;
            m_ptsSelected = false;
        }
        else if (m_faultyPts <= m_faultyDts && m_reorderedPtsDetected)
        {
            if (m_picture->reordered_opaque != AV_NOPTS_VALUE)
                pts = m_picture->reordered_opaque;
            m_ptsSelected = true;
        }
        else if (pkt->dts != AV_NOPTS_VALUE)
        {
            pts = pkt->dts;
            m_ptsSelected = false;
        }

        LOG(VB_PLAYBACK | VB_TIMESTAMP, LOG_DEBUG, LOC +
            QString("video packet timestamps reordered %1 pts %2 dts %3 (%4)")
                .arg(m_picture->reordered_opaque).arg(pkt->pts).arg(pkt->dts)
                .arg(m_forceDtsTimestamps ? "dts forced"
                                          : m_ptsSelected ? "reordered" : "dts"));

        m_picture->reordered_opaque = pts;
        ProcessVideoFrame(curstream, m_picture);
        av_frame_unref(m_picture);
    }
    return true;
}

const std::vector<uint8_t> *AvFormatDecoder::ChooseCaptionBytes(
    const MediaFormatPictureCaptions &captions, bool &scte)
{
    if (!captions.atsc.empty() || m_ignoreScte)
    {
        // A stream that carries ATSC captions may carry SCTE ones of the
        // same text too; showing both would double every line.
        m_ignoreScte = m_ignoreScte || !captions.atsc.empty();
        scte = false;
        return &captions.atsc;
    }
    scte = true;
    return &captions.scte;
}

bool AvFormatDecoder::ConvertIntoFrame(AVCodecContext *ctx, const AVFrame *pic,
                                       VideoFrame *frame)
{
    const int width = pic->width;
    int height = pic->height;
    int codecWidth = 0;
    int codecHeight = 0;
    video_dimensions_of(ctx, codecWidth, codecHeight);
    if (codecHeight > 0 && codecHeight < height)
        height = codecHeight;

    // A frame of another size would be written past its end.
    if (!FrameHolds(frame, width, height))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Picture %1x%2 does not fit the video frame; dropped.")
                .arg(width).arg(height));
        return false;
    }

    uint8_t *data[4] = {};
    int linesize[4] = {};
    av_image_fill_arrays(data, linesize, frame->buf, AV_PIX_FMT_YUV420P, width,
                         height, 1);
    for (int i = 0; i < 3; ++i)
    {
        data[i] = frame->buf + frame->offsets[i];
        linesize[i] = frame->pitches[i];
    }

    m_swsCtx = sws_getCachedContext(m_swsCtx, width, height,
                                    static_cast<AVPixelFormat>(pic->format), width,
                                    height, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR,
                                    nullptr, nullptr, nullptr);
    if (!m_swsCtx)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to allocate sws context");
        return false;
    }
    sws_scale(m_swsCtx, pic->data, pic->linesize, 0, height, data, linesize);
    return true;
}

bool AvFormatDecoder::ProcessVideoFrame(AVStream *stream, AVFrame *mpa_pic)
{
    AVCodecContext *context = GetCodecContext(stream);
    if (!context)
        return false;

    MediaFormatPictureCaptions captions;
    MediaFormatPictureCaptionsFromFrame(mpa_pic, captions);
    bool scte = false;
    const std::vector<uint8_t> *cc = ChooseCaptionBytes(captions, scte);
    DecodeCaptionBlocks(cc->data(), cc->size(), scte);

    auto *picframe = static_cast<VideoFrame *>(mpa_pic->opaque);
    // A frame of the pool that the picture was not decoded into is the
    // pool's alone once released.
    bool converted = false;

    if (!(m_playerFlags & kDecodeNoDecode))
    {
        if (!picframe)
        {
            if (m_directRendering && !mpa_pic->data[0])
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "NULL videoframe - direct rendering notcorrectly initialized.");
                return false;
            }
            if (!m_parent)
                return false;
            picframe = m_parent->GetNextVideoFrame();
            if (!picframe)
                return false;
            if (!ConvertIntoFrame(context, mpa_pic, picframe))
            {
                m_parent->DiscardVideoFrame(picframe);
                return false;
            }
            converted = true;
        }
    }

    const double fps = m_fps > 0.0 ? m_fps : 29.97;
    const int64_t pts = static_cast<int64_t>(
        av_q2d(stream->time_base) * static_cast<double>(mpa_pic->reordered_opaque) *
        1000);
    int64_t temppts = pts;

    // A picture without a time, or one that does not move on from the last,
    // is placed one frame (and its repeated fields) after it. A positive
    // time a frame or more back is a wrap or a jump and is kept.
    if (!(m_ringBuffer && m_ringBuffer->IsDVD()) && temppts <= m_lastVideoPts &&
        (temppts + 1000.0 / fps > m_lastVideoPts || temppts <= 0))
    {
        temppts = m_lastVideoPts;
        temppts += static_cast<int64_t>(1000.0 / fps);
        temppts += static_cast<int64_t>(mpa_pic->repeat_pict * 500 / fps);
    }

    LOG(VB_PLAYBACK | VB_TIMESTAMP, LOG_INFO, LOC +
        QString("video timecode %1 %2 %3 %4%5")
            .arg(mpa_pic->reordered_opaque).arg(pts).arg(temppts)
            .arg(m_lastVideoPts).arg(pts != temppts ? " fixup" : ""));

    if (picframe)
    {
        picframe->interlaced_frame = mpa_pic->interlaced_frame;
        picframe->top_field_first = mpa_pic->top_field_first;
        picframe->repeat_pict = mpa_pic->repeat_pict;
        picframe->disp_timecode = RebaseVideoTimecode(stream, temppts);
        picframe->frameNumber = m_framesPlayed;
        picframe->aspect = m_currentAspect;
        picframe->dummy = 0;

        if (m_parent)
        {
            m_parent->ReleaseNextVideoFrame(picframe, temppts);
            // Nothing of the library refers to a converted frame.
            if (converted)
                m_parent->DeLimboFrame(picframe);
        }
    }

    m_lastDecodedFrame = picframe;
    m_gotVideoFrame = true;
    ++m_framesPlayed;
    m_lastVideoPts = temppts;
    if (!m_firstVideoPts && m_firstVideoPtsInUse)
        m_firstVideoPts = temppts;

    return true;
}
