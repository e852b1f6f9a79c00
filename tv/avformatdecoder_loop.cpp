// The libav decoder's packet loop: packets read, parked and handed to the
// step of their stream type, blank frames for streams without video, and
// the key frames of the video stream that extend the position map.

#include "avformatdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

#include <QMutexLocker>

#include <cerrno>
#include <cmath>
#include <cstring>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#include "audioplayer.h"
#include "DVD/dvdringbuffer.h"
#include "avformatdecoder_p.h"
#include "mediaformatbridge.h"
#include "mpeg/h264parser.h"
#include "mpeg/mpegtables.h"
#include "mpeg/pespacket.h"
#include "mpeg/startcode_p.h"
#include "ringbuffer.h"
#include "videoouttypes.h"
#include "zorvavutil.h"

using afd::IdString;
using afd::TypeString;

namespace
{
// Video packets parked while audio is read ahead; beyond this the loop
// gives up on keeping the two in balance.
constexpr size_t kMaxStoredPackets = 220;

bool IsVideoStream(const AVStream *st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}
} // namespace

bool AvFormatDecoder::GetFrame(DecodeTypes decodetype)
{
    AVPacket *pkt = nullptr;
    bool storevideoframes = false;

    m_gotVideoFrame = false;
    m_lastDecodedFrame = nullptr;
    m_allowedQuit = false;
    const DecodeTypes requested = decodetype;
    int type = decodetype;

    {
        QMutexLocker locker(avcodeclock);
        AutoSelectTracks();
    }

    m_skipAudio = (m_lastVideoPts == 0);

    if (!m_processFrames)
        return false;

    m_hasVideo = StreamHasVideo(m_ic);
    m_needDummyVideoFrames = false;
    if (!m_hasVideo && (type & kDecodeVideo))
    {
        m_needDummyVideoFrames = true;
        type &= ~kDecodeVideo;
        m_skipAudio = false;
    }

    m_allowedQuit = m_audio && m_audio->IsBufferAlmostFull();

    while (!m_allowedQuit)
    {
        const auto haveAudioTrack = [this]() {
            const int cur = m_currentTrack[kTrackTypeAudio];
            return cur >= 0 && m_selectedTrack[kTrackTypeAudio].m_streamIndex >= 0;
        };
        if (type & kDecodeAudio)
        {
            if (!haveAudioTrack())
            {
                // Without audio there is nothing to balance against.
                if (m_hasVideo)
                    type &= ~kDecodeAudio;
                else
                    m_allowedQuit = true;
            }
        }
        else if ((requested & kDecodeAudio) && haveAudioTrack())
        {
            type |= kDecodeAudio;
        }

        PollStreamChange();

        if (m_gotVideoFrame)
        {
            if (type == kDecodeNothing)
            {
                m_allowedQuit = true;
                continue;
            }
            if (m_decodeExtraAudio && (type & kDecodeAV) == kDecodeAV &&
                m_storedPackets.size() < kMaxStoredPackets &&
                m_lastAudioPts < m_lastVideoPts + 100 &&
                !(m_ringBuffer && m_ringBuffer->IsInStillFrame()))
            {
                storevideoframes = true;
            }
            else if (type & kDecodeVideo)
            {
                if (m_storedPackets.size() >= kMaxStoredPackets)
                {
                    LOG(VB_GENERAL, LOG_WARNING, LOC +
                        QString("Audio %1 ms behind video but already %2 "
                                "video frames queued. AV-Sync might be broken.")
                            .arg(m_lastVideoPts - m_lastAudioPts)
                            .arg(m_storedPackets.size()));
                }
                m_allowedQuit = true;
                continue;
            }
        }

        if (!storevideoframes && !m_storedPackets.empty())
        {
            if (pkt)
                av_packet_free(&pkt);
            pkt = m_storedPackets.front();
            m_storedPackets.pop_front();
        }
        else
        {
            if (!pkt)
                pkt = av_packet_alloc();
            int retval = -1;
            {
                QMutexLocker locker(avcodeclock);
                if (m_ic && pkt)
                {
                    m_inRead = true;
                    retval = ReadPacket(m_ic, pkt, storevideoframes);
                    m_inRead = false;
                }
            }
            if (retval < 0)
            {
                if (retval == AVERROR(EAGAIN))
                    continue;

                SetEof(true);
                av_packet_free(&pkt);

                // The text of a library error that is not a plain errno
                // comes from the library.
                char errbuf[256] = {};
                if (av_strerror(retval, errbuf, sizeof(errbuf)) < 0)
                    qstrncpy(errbuf, strerror(-retval), sizeof(errbuf));
                errno = -retval;
                LOG(VB_GENERAL, LOG_ERR, QString("decoding error") +
                    QString("\n\t\t\teno: ") + QString::fromLocal8Bit(errbuf));
                return false;
            }

            if (m_waitingForChange && pkt->pos >= m_readAdjust)
                FileChanged();

            if (pkt->pos > m_readAdjust)
                pkt->pos -= m_readAdjust;
        }

        if (!m_ic)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "No context");
            av_packet_unref(pkt);
            continue;
        }

        if (pkt->stream_index < 0 ||
            static_cast<unsigned>(pkt->stream_index) >= m_ic->nb_streams)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Bad stream");
            av_packet_unref(pkt);
            continue;
        }

        AVStream *curstream = m_ic->streams[pkt->stream_index];
        if (!curstream)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Bad stream (NULL)");
            av_packet_unref(pkt);
            continue;
        }

        const AVMediaType codec_type = curstream->codecpar->codec_type;

        if (storevideoframes && codec_type == AVMEDIA_TYPE_VIDEO)
        {
            // The parked packet owns a reference of its own; the one in
            // hand is given up.
            AVPacket *stored = av_packet_alloc();
            if (stored && av_packet_ref(stored, pkt) >= 0)
                m_storedPackets.push_back(stored);
            else
                av_packet_free(&stored);
            av_packet_free(&pkt);
            continue;
        }

        const bool isSelectedVideo =
            codec_type == AVMEDIA_TYPE_VIDEO &&
            pkt->stream_index == m_selectedTrack[kTrackTypeVideo].m_streamIndex;

        if (isSelectedVideo)
        {
            if (!PrepareVideoPacket(curstream, pkt))
                continue;

            // The player may have failed on what the packet changed.
            if (m_parent && m_parent->IsErrored())
            {
                av_packet_free(&pkt);
                return false;
            }
        }

        const int codecId = static_cast<int>(curstream->codecpar->codec_id);
        if (codec_type == AVMEDIA_TYPE_SUBTITLE && IsRawTextCodec(codecId))
        {
            ProcessTextSubtitlePacket(curstream, pkt);
            av_packet_unref(pkt);
            continue;
        }
        if (codec_type == AVMEDIA_TYPE_SUBTITLE &&
            curstream->codecpar->codec_id == AV_CODEC_ID_DVB_TELETEXT)
        {
            ProcessDVBDataPacket(curstream, pkt);
            av_packet_unref(pkt);
            continue;
        }
        if (codec_type == AVMEDIA_TYPE_DATA)
        {
            ProcessDataPacket(curstream, pkt, static_cast<DecodeTypes>(type));
            av_packet_unref(pkt);
            continue;
        }

        AVCodecContext *ctx = GetCodecContext(curstream);
        if (!ctx || !avcodec_is_open(ctx))
        {
            if (codec_type != AVMEDIA_TYPE_VIDEO)
            {
                LOG(VB_PLAYBACK, LOG_ERR, LOC +
                    QString("No codec for stream index %1, type(%2) id(%3:%4)")
                        .arg(pkt->stream_index).arg(TypeString(codec_type))
                        .arg(IdString(codecId)).arg(codecId));
            }
            av_packet_unref(pkt);
            continue;
        }

        bool have_err = false;
        switch (codec_type)
        {
            case AVMEDIA_TYPE_AUDIO:
                if (ProcessAudioPacket(curstream, pkt, static_cast<DecodeTypes>(type)))
                    FillDummyVideoFrames();
                else
                    have_err = true;
                break;

            case AVMEDIA_TYPE_VIDEO:
                if (!isSelectedVideo)
                    break;
                if (pkt->pts != AV_NOPTS_VALUE)
                {
                    m_lastCcPtsu = static_cast<int64_t>(
                        av_q2d(curstream->time_base) * static_cast<double>(pkt->pts) *
                        1000000);
                }
                if (!(type & kDecodeVideo))
                {
                    m_framesPlayed++;
                    m_gotVideoFrame = true;
                    break;
                }
                if (!ProcessVideoPacket(curstream, pkt))
                    have_err = true;
                break;

            case AVMEDIA_TYPE_SUBTITLE:
                if (!ProcessSubtitlePacket(curstream, pkt))
                    have_err = true;
                break;

            default:
                LOG(VB_GENERAL, LOG_ERR, LOC + QString("Decoding - id(%1) type(%2)")
                    .arg(IdString(codecId)).arg(TypeString(codec_type)));
                have_err = true;
                break;
        }
        (void)have_err; // the packet is dropped either way

        av_packet_unref(pkt);
    }

    av_packet_free(&pkt);
    return true;
}

int AvFormatDecoder::ReadPacket(AVFormatContext *ctx, AVPacket *pkt,
                                bool & /*storePacket*/)
{
    return av_read_frame(ctx, pkt);
}

bool AvFormatDecoder::StreamHasVideo(const AVFormatContext *ic)
{
    const MediaFormatBridge *bridge = ic ? MediaFormatGetBridge(ic) : nullptr;
    if (bridge && bridge->m_pmt.size() >= 12)
    {
        const ProgramMapTable pmt = ProgramMapTable::ViewData(bridge->m_pmt.data());
        const int selected = m_selectedTrack[kTrackTypeVideo].m_streamIndex;
        for (uint i = 0; i < pmt.StreamCount(); ++i)
        {
            // Private data on the selected stream's position is video the
            // table cannot name (a broadcaster's own codec).
            if (pmt.IsVideo(i, "dvb") ||
                (static_cast<int>(i) == selected && pmt.StreamType(i) == 6))
                return true;
        }
    }
    return GetTrackCount(kTrackTypeVideo) != 0;
}

bool AvFormatDecoder::FillDummyVideoFrames(void)
{
    while (m_needDummyVideoFrames && m_parent && m_parent->GetFreeVideoFrames())
    {
        VideoFrame *frame = m_parent->GetNextVideoFrame();
        if (!frame)
            return false;

        m_parent->ClearDummyVideoFrame(frame);
        m_parent->ReleaseNextVideoFrame(frame, m_lastVideoPts);
        // Nothing decodes into a blank frame: it is free once shown.
        m_parent->DeLimboFrame(frame);

        frame->interlaced_frame = 0;
        frame->top_field_first = 1;
        frame->repeat_pict = 0;
        frame->frameNumber = m_framesPlayed;
        frame->dummy = 1;

        m_lastDecodedFrame = frame;
        m_framesPlayed++;
        m_gotVideoFrame = true;
    }
    return true;
}

void AvFormatDecoder::EstimateTimingsFromVideo(void)
{
    AVFormatContext *ic = m_ic;
    if (!ic)
        return;

    const AVStream *st = nullptr;
    for (unsigned i = 0; i < ic->nb_streams; ++i)
    {
        if (IsVideoStream(ic->streams[i]))
        {
            st = ic->streams[i];
            break;
        }
    }
    if (!st)
        return;

    int64_t start_time = INT64_MAX;
    int64_t end_time = INT64_MIN;
    int64_t duration = INT64_MIN;

    if (st->start_time != AV_NOPTS_VALUE && st->time_base.den)
    {
        start_time = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        if (st->duration != AV_NOPTS_VALUE)
            end_time = start_time + av_rescale_q(st->duration, st->time_base,
                                                 AV_TIME_BASE_Q);
    }
    if (st->duration != AV_NOPTS_VALUE)
        duration = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);

    if (start_time != INT64_MAX)
    {
        ic->start_time = start_time;
        if (end_time != INT64_MIN && end_time - start_time > duration)
            duration = end_time - start_time;
    }
    if (duration != INT64_MIN && duration > 0)
    {
        ic->duration = duration;
        const int64_t filesize = ic->pb ? avio_size(ic->pb) : 0;
        if (filesize > 0)
        {
            ic->bit_rate = static_cast<int64_t>(
                static_cast<double>(filesize) * 8.0 * AV_TIME_BASE /
                static_cast<double>(ic->duration));
        }
    }
}

// ---- key frames

bool AvFormatDecoder::PrepareVideoPacket(AVStream *curstream, AVPacket *pkt)
{
    const AVCodecID codecId = curstream->codecpar->codec_id;
    const int family = codec_family_offset(codecId);
    int num_frames = 1;

    if (family == 1 || family == 2)
    {
        MpegPreProcessPkt(curstream, pkt);
    }
    else if (family == 5)
    {
        num_frames = H264PreProcessPkt(curstream, pkt);
    }
    else if (pkt->flags & AV_PKT_FLAG_KEY)
    {
        HandleGopStart(pkt, false);
        m_seenGop = true;
    }
    else
    {
        m_seqCount++;
        if (!m_seenGop && m_seqCount > 1)
            HandleGopStart(pkt, false);
    }

    // Playback starts at a key frame, except in the next file of live TV,
    // which goes on where the last one ended.
    if (m_framesRead == 0 && !m_justAfterChange && !(pkt->flags & AV_PKT_FLAG_KEY))
    {
        av_packet_unref(pkt);
        return false;
    }

    m_framesRead += num_frames;

    if (m_trackTotalDuration)
    {
        // Field-rate NTSC streams mark frames 1501 ticks long; they are
        // 1001/60000 s each, and the sum must not drift from that.
        AVRational pkt_dur = av_mul_q(AVRational{static_cast<int>(pkt->duration), 1},
                                      curstream->time_base);
        if (pkt_dur.num == 1501 && pkt_dur.den == 90000)
            pkt_dur = AVRational{1001, 60000};
        m_totalDuration = av_add_q(m_totalDuration, pkt_dur);
    }

    m_justAfterChange = false;

    if (m_seekFrameByFrame)
        m_gotVideoFrame = true;

    return true;
}

// What a size or rate change of the video resets: the key-frame
// measurement and every timestamp that belonged to the old stream.
static void LogFpsMismatch(double avfps, double seqfps)
{
    if (std::fabs(avfps - seqfps) > 0.01)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("avFPS(%1) != seqFPS(%2)").arg(avfps).arg(seqfps));
    }
}

void AvFormatDecoder::MpegPreProcessPkt(AVStream *stream, AVPacket *pkt)
{
    AVCodecContext *ctx = GetCodecContext(stream);
    const uint8_t *bufptr = pkt->data;
    const uint8_t *bufend = pkt->data + pkt->size;

    while (bufptr < bufend)
    {
        bufptr = findStartCode(bufptr, bufend, m_startCodeState);

        float aspect_override = -1.0F;
        if (m_ringBuffer && m_ringBuffer->IsDVD())
        {
            if (const DVDRingBuffer *dvd = m_ringBuffer->DVD())
                aspect_override = dvd->GetAspectOverride();
        }

        if ((m_startCodeState & 0xFFFFFF00) != 0x100)
            continue;
        if (m_startCodeState >= 0x101 && m_startCodeState <= 0x1AF)
            continue;

        if (m_startCodeState == 0x1B3)
        {
            // The header's size, aspect and rate need 12 bytes.
            if (bufptr + 11 >= bufend)
                continue;

            const auto *seq = reinterpret_cast<const SequenceHeader *>(bufptr);
            const int lowres = ctx ? ctx->lowres : 0;
            const int width = static_cast<int>(seq->Width()) >> lowres;
            const int height = static_cast<int>(seq->Height()) >> lowres;
            m_currentAspect = seq->DisplayAspect(
                stream->codecpar->codec_id == AV_CODEC_ID_MPEG1VIDEO);
            if (stream->sample_aspect_ratio.num && height)
            {
                m_currentAspect = static_cast<float>(
                    av_q2d(stream->sample_aspect_ratio) * width / height);
            }
            if (aspect_override > 0.0F)
                m_currentAspect = aspect_override;
            const float seqFPS = seq->FrameRate();

            const bool changed = (std::fabs(seqFPS - m_fps) > 0.01) ||
                                 width != m_currentWidth ||
                                 height != m_currentHeight;
            if (changed)
            {
                if (m_parent)
                    m_parent->SetVideoParams(width, height, seqFPS, kScan_Detect);
                m_currentWidth = width;
                m_currentHeight = height;
                m_fps = seqFPS;
                ResetStreamTimestamps();

                const float avFPS = ctx ? normalized_fps(stream, ctx) : seqFPS;
                LogFpsMismatch(avFPS, seqFPS);
            }

            m_seqCount++;
            if (!m_seenGop && m_seqCount > 1)
            {
                HandleGopStart(pkt, true);
                pkt->flags |= AV_PKT_FLAG_KEY;
            }
        }
        else if (m_startCodeState == 0x1B8)
        {
            HandleGopStart(pkt, true);
            m_seenGop = true;
            pkt->flags |= AV_PKT_FLAG_KEY;
        }
    }
}

int AvFormatDecoder::H264PreProcessPkt(AVStream *stream, AVPacket *pkt)
{
    AVCodecContext *context = GetCodecContext(stream);
    const uint8_t *buf = pkt->data;
    const uint8_t *buf_end = pkt->data + pkt->size;
    int num_frames = 0;

    // A length-prefixed stream (MP4, Matroska) carries its parameter sets
    // out of band; the parser cannot follow it, the container's key flag
    // says it all. Its extra data is a configuration record (version 1);
    // a transport stream's is a plain Annex B byte stream. The library
    // pads extra data with zeros, so byte 4 is there to read.
    if (context && context->extradata && context->extradata_size >= 4 &&
        context->extradata[0] == 1)
    {
        const int nal_size_len = 1 + (context->extradata[4] & 0x03);
        int nal_size = 0;
        if (pkt->size >= nal_size_len)
        {
            for (int i = 0; i < nal_size_len; ++i)
                nal_size += buf[i];
        }
        if (nal_size)
        {
            if (pkt->flags & AV_PKT_FLAG_KEY)
                HandleGopStart(pkt, false);
            return 1;
        }
    }

    // A packet holds whole access units: its last NAL unit ends with it.
    // The parser learns that from the start code of the next unit, which
    // this marker (a unit of no type) stands in for.
    static const uint8_t kUnitEnd[4] = {0x00, 0x00, 0x01, 0x00};
    bool ended = false;
    while (buf < buf_end || !ended)
    {
        if (buf < buf_end)
        {
            buf += m_h264Parser->addBytes(buf, static_cast<uint32_t>(buf_end - buf), 0);
        }
        else
        {
            m_h264Parser->addBytes(kUnitEnd, sizeof(kUnitEnd), 0);
            ended = true;
        }

        if (!m_h264Parser->Changed() || m_h264Parser->FieldType() == 'B')
            continue;
        if (m_h264Parser->FrameStarted())
            ++num_frames;
        if (!m_h264Parser->KeyFrameStarted())
            continue;

        m_currentAspect = aspect_of_h264(*m_h264Parser);
        const int width = static_cast<int>(m_h264Parser->CroppedWidth());
        const int height = static_cast<int>(m_h264Parser->CroppedHeight());
        const double seqFPS = m_h264Parser->FrameRate();

        const bool res_changed = width != m_currentWidth || height != m_currentHeight;
        const bool fps_changed = seqFPS > 0.0 && std::fabs(seqFPS - m_fps) > 0.01;

        if (fps_changed || res_changed)
        {
            if (m_parent)
                m_parent->SetVideoParams(width, height, seqFPS, kScan_Detect);
            m_currentWidth = width;
            m_currentHeight = height;
            if (seqFPS > 0.0)
                m_fps = seqFPS;
            ResetStreamTimestamps();

            const float avFPS = context ? normalized_fps(stream, context)
                                        : static_cast<float>(seqFPS);
            LogFpsMismatch(avFPS, seqFPS);

            // The library's frame threads keep the old size: a new
            // context is opened with the same settings.
            if (res_changed && m_ic)
            {
                for (unsigned i = 0; i < m_ic->nb_streams; ++i)
                {
                    AVStream *st = m_ic->streams[i];
                    if (!IsVideoStream(st))
                        continue;
                    AVCodecContext *enc = GetCodecContext(st);
                    if (m_videoCodecId == kCodec_H264 && enc &&
                        avcodec_is_open(enc) && enc->thread_count > 1)
                    {
                        QMutexLocker locker(avcodeclock);
                        ReopenVideoCodec(st, enc);
                    }
                }
                context = GetCodecContext(stream);
            }
        }

        HandleGopStart(pkt, true);
        pkt->flags |= AV_PKT_FLAG_KEY;
    }

    return num_frames;
}

void AvFormatDecoder::HandleGopStart(AVPacket *pkt, bool can_reliably_parse_keyframes)
{
    if (m_prevGopPos != 0 && m_keyframeDist != 1)
    {
        const int tempKeyFrameDist = static_cast<int>(m_framesRead - 1 - m_prevGopPos);
        bool reset_kfd = false;

        if (!m_gopSet || m_liveTV)
        {
            LOG(VB_PLAYBACK, LOG_INFO, LOC + "gopset not set, syncing positionMap");
            SyncPositionMap();
            if (tempKeyFrameDist > 0 && !m_liveTV)
            {
                LOG(VB_PLAYBACK, LOG_INFO, LOC +
                    QString("Initial key frame distance: %1.").arg(m_keyframeDist));
                m_gopSet = true;
                reset_kfd = true;
            }
        }
        else if (m_keyframeDist != tempKeyFrameDist && tempKeyFrameDist > 0)
        {
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                QString("Key frame distance changed from %1 to %2.")
                    .arg(m_keyframeDist).arg(tempKeyFrameDist));
            reset_kfd = true;
        }

        if (reset_kfd)
        {
            m_keyframeDist = tempKeyFrameDist;
            m_maxKeyframeDist = std::max(m_keyframeDist, m_maxKeyframeDist);
            if (m_parent)
                m_parent->SetKeyframeDistance(m_keyframeDist);
        }
    }

    m_lastKey = m_prevGopPos = static_cast<int>(m_framesRead - 1);

    if (can_reliably_parse_keyframes && !m_hasFullPositionMap && !m_liveTV &&
        !m_watchingRecording)
    {
        int64_t last_frame = 0;
        {
            QMutexLocker locker(&m_positionMapLock);
            if (!m_positionMap.empty())
                last_frame = m_positionMap.back().index;
        }

        if (m_framesRead > last_frame && m_keyframeDist > 0)
        {
            LOG(VB_PLAYBACK | VB_TIMESTAMP, LOG_INFO, LOC +
                QString("positionMap[ %1 ] == %2.").arg(m_framesRead).arg(pkt->pos));

            QMutexLocker locker(&m_positionMapLock);
            // The map of a file played from its start begins at its start.
            if (m_positionMap.empty())
                m_positionMap.push_back({0, 0, 0});
            m_positionMap.push_back({m_framesRead, m_framesRead, pkt->pos});
            if (m_trackTotalDuration)
            {
                const auto ms = static_cast<uint64_t>(
                    m_totalDuration.num * 1000.0 / m_totalDuration.den + 0.5);
                m_frameToDurMap[static_cast<uint64_t>(m_framesRead)] = ms;
                m_durToFrameMap[ms] = static_cast<uint64_t>(m_framesRead);
            }
        }
    }
}

void AvFormatDecoder::ResetStreamTimestamps(void)
{
    m_gopSet = false;
    m_prevGopPos = 0;
    m_lastCcPtsu = 0;
    m_lastVideoPts = 0;
    m_lastAudioPts = 0;
    m_firstVideoPts = 0;
    m_firstVideoPtsInUse = true;
    m_faultyPts = m_faultyDts = 0;
    m_lastPtsForFaultDetection = 0;
    m_lastDtsForFaultDetection = 0;
    m_ptsDetected = false;
    m_reorderedPtsDetected = false;
}

void AvFormatDecoder::ReopenVideoCodec(AVStream *st, AVCodecContext *enc)
{
    // A closed context cannot be opened again in this library version: the
    // new one copies the stream's parameters and our settings.
    const AVCodec *codec = enc->codec;
    AVCodecContext *fresh = avcodec_alloc_context3(codec);
    int ret = fresh ? avcodec_parameters_to_context(fresh, st->codecpar)
                    : AVERROR(ENOMEM);
    if (ret >= 0)
    {
        fresh->opaque = enc->opaque;
        fresh->get_buffer2 = enc->get_buffer2;
        fresh->thread_count = enc->thread_count;
        fresh->flags = enc->flags;
        fresh->skip_loop_filter = enc->skip_loop_filter;
        fresh->skip_idct = enc->skip_idct;
        fresh->err_recognition = enc->err_recognition;
        fresh->workaround_bugs = enc->workaround_bugs;
        fresh->error_concealment = enc->error_concealment;
        fresh->idct_algo = enc->idct_algo;
        fresh->pkt_timebase = enc->pkt_timebase;
        ret = avcodec_open2(fresh, codec, nullptr);
    }
    if (ret < 0)
    {
        char error[64] = {};
        av_strerror(ret, error, sizeof(error));
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Could not re-open codec 0x%1, id(%2) type(%3) aborting. reason %4")
                .arg(afd::Hex(enc)).arg(IdString(enc->codec_id))
                .arg(TypeString(enc->codec_type)).arg(error));
        avcodec_free_context(&fresh);
        // Playback goes on with the codec closed, as the caller expects
        // of a failed re-open.
        ReplaceCodecContext(st, nullptr);
        return;
    }
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Re-opened codec 0x%1, id(%2) type(%3)")
        .arg(afd::Hex(fresh)).arg(IdString(fresh->codec_id))
        .arg(TypeString(fresh->codec_type)));
    ReplaceCodecContext(st, fresh);
}
