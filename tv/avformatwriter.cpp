#include "avformatwriter.h"

#include <climits>
#include <cmath>

#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include "audio/audiooutputsettings.h"
#include "audio/audiooutpututil.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "network/urlmask.h"
#include "ringbuffer.h"
#include "ringbufferiobridge.h"

QString AVFormatWriter::LOC(void) const
{
    return QString("AVFW(%1): ").arg(MaskUrlSecrets(m_filename));
}

AVFormatWriter::~AVFormatWriter()
{
    QMutexLocker locker(avcodeclock);

    if (m_ctx)
    {
        if (m_headerWritten)
            av_write_trailer(m_ctx);
        FreeFormatContext();
    }

    av_freep(&m_audioInBuf);
    av_freep(&m_audioInPBuf);
    av_frame_free(&m_audPicture);
    av_frame_free(&m_picture);
    av_frame_free(&m_tmpPicture);
    av_packet_free(&m_packet);
    avcodec_free_context(&m_videoCtx);
    avcodec_free_context(&m_audioCtx);

    Cleanup();
}

void AVFormatWriter::FreeFormatContext(void)
{
    if (!m_ctx)
        return;
    // The I/O context is the bridge's, freed by Cleanup.
    m_ctx->pb = nullptr;
    m_ctx->oformat = nullptr;
    avformat_free_context(m_ctx);
    m_ctx = nullptr;
    m_videoStream = nullptr;
    m_audioStream = nullptr;
}

bool AVFormatWriter::Init(void)
{
    const AVOutputFormat *fmt =
        av_guess_format(m_container.toLatin1().constData(), nullptr, nullptr);
    if (!fmt)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() +
            QString("Init(): Unable to guess AVOutputFormat from container %1")
                .arg(m_container));
        return false;
    }

    // A private copy, so that its codec choices can be set.
    m_fmt = *fmt;

    if (m_width && m_height)
    {
        m_avVideoCodec =
            avcodec_find_encoder_by_name(m_videoCodec.toLatin1().constData());
        if (!m_avVideoCodec)
        {
            LOG(VB_RECORD, LOG_ERR, LOC() +
                QString("Init(): Unable to find video codec %1").arg(m_videoCodec));
            return false;
        }
        m_fmt.video_codec = m_avVideoCodec->id;
    }
    else
    {
        m_fmt.video_codec = AV_CODEC_ID_NONE;
    }

    m_avAudioCodec =
        avcodec_find_encoder_by_name(m_audioCodec.toLatin1().constData());
    if (!m_avAudioCodec)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() +
            QString("Init(): Unable to find audio codec %1").arg(m_audioCodec));
        return false;
    }
    m_fmt.audio_codec = m_avAudioCodec->id;

    m_ctx = avformat_alloc_context();
    if (!m_ctx)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "Init(): Unable to allocate AVFormatContext");
        return false;
    }
    m_ctx->oformat = &m_fmt;

    if (m_container == "mpegts")
        m_ctx->packet_size = 2324;

    m_ctx->url = av_strdup(m_filename.toLatin1().constData());

    if (m_fmt.video_codec != AV_CODEC_ID_NONE)
        m_videoStream = AddVideoStream();
    if (m_fmt.audio_codec != AV_CODEC_ID_NONE)
        m_audioStream = AddAudioStream();

    if (m_videoStream && !OpenVideo())
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "Init(): OpenVideo() failed");
        return false;
    }

    if (m_audioStream && !OpenAudio())
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "Init(): OpenAudio() failed");
        return false;
    }

    return true;
}

bool AVFormatWriter::OpenFile(void)
{
    if (!m_ctx)
        return false;

    // The ring buffer is the file's one opener; the muxer writes through
    // the bridge over it.
    m_ringBuffer = RingBuffer::Create(m_filename, true, true,
                                      RingBuffer::kDefaultOpenTimeout, false);
    if (!m_ringBuffer || !m_ringBuffer->GetLastError().isEmpty() ||
        !m_ringBuffer->IsOpen())
    {
        LOG(VB_RECORD, LOG_ERR, LOC() +
            QString("OpenFile(): RingBuffer::Create() failed: '%1'")
                .arg(m_ringBuffer ? m_ringBuffer->GetLastError() : QString()));
        Cleanup();
        return false;
    }

    m_avfRingBuffer = new RingBufferIOBridge(m_ringBuffer);
    if (!(m_fmt.flags & AVFMT_NOFILE))
    {
        m_ctx->pb = RingBufferIOBridge::AllocIOContext(m_avfRingBuffer, true);
        if (!m_ctx->pb)
        {
            LOG(VB_RECORD, LOG_ERR, LOC() + "OpenFile(): avio_open() failed");
            Cleanup();
            return false;
        }
    }

    if (avformat_write_header(m_ctx, nullptr) < 0)
    {
        Cleanup();
        return false;
    }

    m_headerWritten = true;
    return true;
}

void AVFormatWriter::Cleanup(void)
{
    if (m_ctx && m_ctx->pb)
    {
        avio_flush(m_ctx->pb);
        RingBufferIOBridge::FreeIOContext(&m_ctx->pb);
    }
    delete m_avfRingBuffer;
    m_avfRingBuffer = nullptr;
    delete m_ringBuffer;
    m_ringBuffer = nullptr;
}

bool AVFormatWriter::CloseFile(void)
{
    if (!m_ctx)
        return true;

    const int ret = m_headerWritten ? av_write_trailer(m_ctx) : 0;
    m_headerWritten = false;
    if (m_ctx->pb)
        avio_flush(m_ctx->pb);
    const bool ioError = m_ctx->pb && m_ctx->pb->error < 0;
    if (m_ctx->pb)
        RingBufferIOBridge::FreeIOContext(&m_ctx->pb);
    FreeFormatContext();

    if (m_ringBuffer)
        m_ringBuffer->WriterFlush();

    return ret >= 0 && !ioError;
}

bool AVFormatWriter::NextFrameIsKeyFrame(void)
{
    return m_bufferedVideoFrameTypes.isEmpty() ||
           m_bufferedVideoFrameTypes.first() == AV_PICTURE_TYPE_I;
}

int AVFormatWriter::WriteVideoFrame(VideoFrame_ *frame)
{
    if (!m_videoCtx || !m_picture || !frame)
        return -1;

    const int framesEncoded = static_cast<int>(m_framesWritten) +
                              m_bufferedVideoFrameTimes.size();

    const int w = frame->width;
    const int h = frame->height;
    m_picture->data[0] = frame->buf;
    m_picture->data[1] = frame->buf + w * h;
    m_picture->data[2] = m_picture->data[1] + (w * h) / 4;
    m_picture->linesize[0] = w;
    m_picture->linesize[1] = w / 2;
    m_picture->linesize[2] = w / 2;
    m_picture->pts = framesEncoded + 1;
    m_picture->pict_type = (m_keyFrameDist > 0 &&
                            (framesEncoded % m_keyFrameDist) == 0)
                               ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;

    m_bufferedVideoFrameTimes.push_back(frame->timecode);
    m_bufferedVideoFrameTypes.push_back(m_picture->pict_type);

    int ret = 0;
    {
        QMutexLocker locker(avcodeclock);
        // Not reference counted: the encoder copies what it keeps, so the
        // caller may reuse its buffer at once.
        ret = avcodec_send_frame(m_videoCtx, m_picture);
        if (ret >= 0)
            ret = avcodec_receive_packet(m_videoCtx, m_packet);
    }
    if (ret == AVERROR(EAGAIN))
        return 0;
    if (ret < 0)
    {
        LOG(VB_RECORD, LOG_ERR, "avcodec_encode_video2() failed");
        return ret;
    }

    long long tc = frame->timecode;
    if (!m_bufferedVideoFrameTimes.isEmpty())
        tc = m_bufferedVideoFrameTimes.takeFirst();
    if (!m_bufferedVideoFrameTypes.isEmpty())
    {
        const int pict_type = m_bufferedVideoFrameTypes.takeFirst();
        if (pict_type == AV_PICTURE_TYPE_I)
            m_packet->flags |= AV_PKT_FLAG_KEY;
    }

    if (!m_timecodeOffsetKnown)
        SetOffsetFromFirstPacket(tc);
    tc -= m_startingTimecodeOffset;

    m_packet->pts = tc * m_videoStream->time_base.den /
                    m_videoStream->time_base.num / 1000;
    // This library version wants a decoding time beside the presentation
    // time; the queued timecodes already come in decoding order.
    m_packet->dts = m_packet->pts;
    m_packet->stream_index = m_videoStream->index;

    ret = av_interleaved_write_frame(m_ctx, m_packet);
    if (ret != 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "WriteVideoFrame(): "
            "av_interleaved_write_frame couldn't write Video");
        av_packet_unref(m_packet);
        return ret < 0 ? ret : -1;
    }

    frame->timecode = tc + m_startingTimecodeOffset;
    ++m_framesWritten;
    av_packet_unref(m_packet);
    return 1;
}

int AVFormatWriter::WriteAudioFrame(unsigned char *buf, int /*fnum*/,
                                    long long &timecode)
{
    if (!m_audioCtx || !m_audPicture || !buf)
        return -1;

    const int samples_per_avframe = m_audioFrameSize * m_audioChannels;
    const AVSampleFormat format = m_audioCtx->sample_fmt;
    const AudioFormat out_fmt = AudioOutputSettings::AVSampleFormatToFormat(format);
    const int sampleSizeOut = AudioOutputSettings::SampleSize(out_fmt);

    if (av_get_packed_sample_fmt(format) == AV_SAMPLE_FMT_FLT)
    {
        AudioOutputUtil::toFloat(kFormatS16, m_audioInBuf, buf,
                                 samples_per_avframe * 2);
        buf = m_audioInBuf;
    }
    if (av_sample_fmt_is_planar(format))
    {
        AudioOutputUtil::DeinterleaveSamples(out_fmt, m_audioChannels,
                                             m_audioInPBuf, buf,
                                             samples_per_avframe * sampleSizeOut);
        for (int j = 0; j < m_audioChannels && j < AV_NUM_DATA_POINTERS; ++j)
        {
            m_audPicture->data[j] = m_audioInPBuf +
                                    j * m_audioFrameSize * sampleSizeOut;
        }
    }
    else
    {
        m_audPicture->data[0] = buf;
    }

    m_audPicture->linesize[0] = m_audioFrameSize;
    m_audPicture->nb_samples = m_audioFrameSize;
    m_audPicture->format = format;
    m_audPicture->extended_data = m_audPicture->data;
    av_channel_layout_uninit(&m_audPicture->ch_layout);
    av_channel_layout_copy(&m_audPicture->ch_layout, &m_audioCtx->ch_layout);
    m_audPicture->sample_rate = m_audioCtx->sample_rate;

    m_bufferedAudioFrameTimes.push_back(timecode);

    int ret = 0;
    {
        QMutexLocker locker(avcodeclock);
        ret = avcodec_send_frame(m_audioCtx, m_audPicture);
        if (ret >= 0)
            ret = avcodec_receive_packet(m_audioCtx, m_packet);
    }
    if (ret == AVERROR(EAGAIN))
        return 0;
    if (ret < 0)
    {
        LOG(VB_RECORD, LOG_ERR, "avcodec_encode_audio2() failed");
        return ret;
    }

    long long tc = timecode;
    if (!m_bufferedAudioFrameTimes.isEmpty())
        tc = m_bufferedAudioFrameTimes.takeFirst();

    if (!m_timecodeOffsetKnown)
        SetOffsetFromFirstPacket(tc);
    tc -= m_startingTimecodeOffset;

    const AVRational tb = m_avVideoCodec && m_videoStream
                              ? m_videoStream->time_base
                              : m_audioStream->time_base;
    m_packet->pts = tc * tb.den / tb.num / 1000;
    m_packet->dts = m_packet->pts;
    m_packet->flags |= AV_PKT_FLAG_KEY;
    m_packet->stream_index = m_audioStream->index;

    ret = av_interleaved_write_frame(m_ctx, m_packet);
    if (ret != 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "WriteAudioFrame(): "
            "av_interleaved_write_frame couldn't write Audio");
        av_packet_unref(m_packet);
        return ret < 0 ? ret : -1;
    }

    timecode = tc + m_startingTimecodeOffset;
    av_packet_unref(m_packet);
    return 1;
}

void AVFormatWriter::SetOffsetFromFirstPacket(long long tc)
{
    // A first timecode of 0 makes the offset -1, which must not read as
    // "not yet known" at the next packet.
    if (m_startingTimecodeOffset == -1)
        m_startingTimecodeOffset = tc - 1;
    m_timecodeOffsetKnown = true;
}

bool AVFormatWriter::ReOpen(const QString &filename)
{
    if (!m_ringBuffer)
        return false;
    // What the muxer has buffered belongs to the file it was written for.
    if (m_ctx && m_ctx->pb)
        avio_flush(m_ctx->pb);
    const bool result = m_ringBuffer->ReOpen(filename);
    if (result)
        m_filename = filename;
    return result;
}

AVStream *AVFormatWriter::AddVideoStream(void)
{
    AVStream *st = avformat_new_stream(m_ctx, nullptr);
    if (!st)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "AddVideoStream(): avformat_new_stream() failed");
        return nullptr;
    }
    st->id = 0;

    const AVCodec *codec = avcodec_find_encoder(m_fmt.video_codec);
    if (!codec)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "AddVideoStream(): avcodec_find_encoder() failed");
        return nullptr;
    }

    avcodec_free_context(&m_videoCtx);
    m_videoCtx = avcodec_alloc_context3(codec);
    if (!m_videoCtx)
        return nullptr;
    AVCodecContext *c = m_videoCtx;

    c->codec_id = m_fmt.video_codec;
    c->codec_type = AVMEDIA_TYPE_VIDEO;
    c->bit_rate = m_videoBitrate;
    c->width = m_width;
    c->height = m_height;
    c->time_base = GetCodecTimeBase();
    st->time_base = AVRational {1, 90000};
    st->r_frame_rate = AVRational {0, 0};
    c->gop_size = m_keyFrameDist;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->thread_count = m_encodingThreadCount;
    c->thread_type = FF_THREAD_SLICE;

    if (c->codec_id == AV_CODEC_ID_MPEG2VIDEO)
    {
        c->max_b_frames = 2;
    }
    else if (c->codec_id == AV_CODEC_ID_MPEG1VIDEO)
    {
        c->mb_decision = 2;
    }
    else if (c->codec_id == AV_CODEC_ID_H264)
    {
        if (c->width > 480 || c->bit_rate > 600000)
        {
            c->level = 31;
            av_opt_set(c->priv_data, "profile", "main", 0);
        }
        else
        {
            c->level = 30;
            av_opt_set(c->priv_data, "profile", "baseline", 0);
        }

        // Settings this library version keeps among the encoder's own
        // options rather than on the codec context.
        av_opt_set_int(c->priv_data, "coder", 0, 0);
        av_opt_set(c->priv_data, "motion-est", "hex", 0);
        av_opt_set_int(c->priv_data, "sc_threshold", 40, 0);
        av_opt_set_int(c->priv_data, "b_strategy", 1, 0);

        c->max_b_frames = 0;
        c->slices = 8;
        c->flags |= AV_CODEC_FLAG_LOOP_FILTER;
        c->me_cmp |= 1;
        c->me_subpel_quality = 6;
        c->me_range = 16;
        c->keyint_min = 25;
        c->i_quant_factor = 0.71F;
        c->qcompress = 0.6F;
        c->qmin = 10;
        c->qmax = 51;
        c->max_qdiff = 4;
        c->refs = 3;
        c->trellis = 0;

        // Encoder options set on the context itself find nothing there.
        av_opt_set(c, "partitions", "i8x8,i4x4,p8x8,b8x8", 0);
        av_opt_set_int(c, "direct-pred", 1, 0);
        av_opt_set_int(c, "rc-lookahead", 0, 0);
        av_opt_set_int(c, "fast-pskip", 1, 0);
        av_opt_set_int(c, "mixed-refs", 1, 0);
        av_opt_set_int(c, "8x8dct", 0, 0);
        av_opt_set_int(c, "weightb", 0, 0);
    }

    if (m_fmt.flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    return st;
}

bool AVFormatWriter::OpenVideo(void)
{
    if (!m_width || !m_height || !m_videoCtx)
        return false;

    if (avcodec_open2(m_videoCtx, nullptr, nullptr) < 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "OpenVideo(): avcodec_open() failed");
        return false;
    }
    avcodec_parameters_from_context(m_videoStream->codecpar, m_videoCtx);

    if (!m_picture)
    {
        m_picture = AllocPicture(m_videoCtx->pix_fmt);
        if (!m_picture)
        {
            LOG(VB_RECORD, LOG_ERR, LOC() + "OpenVideo(): AllocPicture() failed");
            return false;
        }
    }
    else
    {
        av_frame_unref(m_picture);
    }

    if (m_videoCtx->pix_fmt != AV_PIX_FMT_YUV420P)
    {
        m_tmpPicture = AllocPicture(AV_PIX_FMT_YUV420P);
        if (!m_tmpPicture)
        {
            LOG(VB_RECORD, LOG_ERR, LOC() +
                "OpenVideo(): m_tmpPicture AllocPicture() failed");
            return false;
        }
    }

    if (!m_packet)
        m_packet = av_packet_alloc();
    return m_packet != nullptr;
}

AVFrame *AVFormatWriter::AllocPicture(AVPixelFormat pix_fmt)
{
    AVFrame *picture = av_frame_alloc();
    if (!picture)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "AllocPicture(): avcodec_alloc_frame() failed");
        return nullptr;
    }
    picture->format = pix_fmt;
    picture->width = m_width;
    picture->height = m_height;
    // The planes are pointed at each caller's frame in turn; the frame
    // record itself owns no picture memory.
    const int size = av_image_get_buffer_size(pix_fmt, m_width, m_height, 1);
    if (size <= 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "AllocPicture(): av_malloc() failed");
        av_frame_free(&picture);
        return nullptr;
    }
    return picture;
}

AVStream *AVFormatWriter::AddAudioStream(void)
{
    AVStream *st = avformat_new_stream(m_ctx, nullptr);
    if (!st)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "AddAudioStream(): avformat_new_stream() failed");
        return nullptr;
    }
    st->id = 1;

    avcodec_free_context(&m_audioCtx);
    m_audioCtx = avcodec_alloc_context3(m_avAudioCodec);
    if (!m_audioCtx)
        return nullptr;
    AVCodecContext *c = m_audioCtx;

    c->codec_id = m_fmt.audio_codec;
    c->codec_type = AVMEDIA_TYPE_AUDIO;
    c->bit_rate = m_audioBitrate;
    c->sample_rate = m_audioFrameRate;
    av_channel_layout_uninit(&c->ch_layout);
    av_channel_layout_default(&c->ch_layout, m_audioChannels);

    if (!m_avVideoCodec)
    {
        c->time_base = GetCodecTimeBase();
        st->time_base = AVRational {1, 90000};
    }
    else
    {
        c->time_base = AVRational {1, m_audioFrameRate};
    }

    if (m_fmt.flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    return st;
}

bool AVFormatWriter::FindAudioFormat(AVCodecContext *ctx, const AVCodec *c,
                                     AVSampleFormat format)
{
    if (!c || !c->sample_fmts)
        return false;
    for (int i = 0; c->sample_fmts[i] != AV_SAMPLE_FMT_NONE; ++i)
    {
        if (av_get_packed_sample_fmt(c->sample_fmts[i]) == format)
        {
            ctx->sample_fmt = c->sample_fmts[i];
            return true;
        }
    }
    return false;
}

bool AVFormatWriter::OpenAudio(void)
{
    AVCodecContext *c = m_audioCtx;
    c->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;

    const AVCodec *codec = avcodec_find_encoder(c->codec_id);
    if (!codec)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "OpenAudio(): avcodec_find_encoder() failed");
        return false;
    }

    if (!FindAudioFormat(c, codec, AV_SAMPLE_FMT_S16))
        FindAudioFormat(c, codec, AV_SAMPLE_FMT_FLT);

    if (avcodec_open2(c, codec, nullptr) < 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "OpenAudio(): avcodec_open() failed");
        return false;
    }
    avcodec_parameters_from_context(m_audioStream->codecpar, c);

    m_audioFrameSize = c->frame_size;

    m_audPicture = av_frame_alloc();
    if (!m_audPicture)
    {
        LOG(VB_RECORD, LOG_ERR, LOC() + "OpenAudio(): alloc_frame() failed");
        return false;
    }

    const int samples_per_frame = m_audioFrameSize * m_audioChannels;
    const int bps = av_get_bytes_per_sample(c->sample_fmt);
    if (av_get_packed_sample_fmt(c->sample_fmt) == AV_SAMPLE_FMT_FLT)
    {
        m_audioInBuf = static_cast<unsigned char *>(
            av_malloc(static_cast<size_t>(samples_per_frame) * bps));
        if (!m_audioInBuf)
            return false;
    }
    if (av_sample_fmt_is_planar(c->sample_fmt))
    {
        m_audioInPBuf = static_cast<unsigned char *>(
            av_malloc(static_cast<size_t>(samples_per_frame) * bps));
        if (!m_audioInPBuf)
            return false;
    }

    if (!m_packet)
        m_packet = av_packet_alloc();
    return m_packet != nullptr;
}

AVRational AVFormatWriter::GetCodecTimeBase(void)
{
    AVRational result;
    result.num = 100;
    result.den = static_cast<int>(std::floor(m_frameRate * 100));

    if (m_avVideoCodec && m_avVideoCodec->supported_framerates)
    {
        const AVRational req {result.den, result.num};
        const AVRational *p = m_avVideoCodec->supported_framerates;
        AVRational best_error {INT_MAX, 1};
        int best = -1;
        for (int i = 0; p[i].den; ++i)
        {
            AVRational error = av_sub_q(req, p[i]);
            if (error.num < 0)
                error.num = -error.num;
            if (av_cmp_q(error, best_error) < 0)
            {
                best_error = error;
                best = i;
            }
        }
        if (best >= 0 && p[best].num && p[best].den)
        {
            result.den = p[best].num;
            result.num = p[best].den;
        }
    }

    if (result.den == 2997)
    {
        result.den = 30000;
        result.num = 1001;
    }
    else if (result.den == 5994)
    {
        result.den = 60000;
        result.num = 1001;
    }

    return result;
}
