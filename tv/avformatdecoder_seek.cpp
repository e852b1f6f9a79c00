// The libav decoder's seeks: by key frame through the position map when
// there is one, else by timestamp through the media library, working out
// afterwards where the seek landed; and the container's chapters.

#include "avformatdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mathematics.h>
}

#include <QMutexLocker>

#include <algorithm>
#include <cmath>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#include "avformatdecoder_p.h"
#include "ringbuffer.h"

namespace
{
const char *DoOrDont(bool flag)
{
    return flag ? "do" : "don't";
}

// A chapter's start in seconds and as a frame number at the given rate.
long double ChapterSeconds(const AVChapter *chapter)
{
    return static_cast<long double>(chapter->start) * chapter->time_base.num /
           chapter->time_base.den;
}

// A damaged header can put a chapter anywhere, or nowhere.
int64_t Truncated(long double value)
{
    if (!std::isfinite(static_cast<double>(value)) || value > 9.2e18L || value < -9.2e18L)
        return 0;
    return static_cast<int64_t>(value);
}

int64_t ChapterFrame(const AVChapter *chapter, double fps)
{
    return Truncated(ChapterSeconds(chapter) * fps);
}
} // namespace

bool AvFormatDecoder::DoRewind(int64_t desiredFrame, bool discardFrames)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("DoRewind(%1, %2 discard frames)")
        .arg(desiredFrame).arg(DoOrDont(discardFrames)));

    if (m_recordingHasPositionMap || m_liveTV)
        return DecoderBase::DoRewind(desiredFrame, discardFrames);

    m_doRewind = true;
    // A subclass's fast forward seeks its own way.
    return DoFastForward(desiredFrame, discardFrames);
}

bool AvFormatDecoder::DoFastForward(int64_t desiredFrame, bool discardFrames)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("DoFastForward(%1 (%2), %3 discard frames)")
            .arg(desiredFrame).arg(m_framesPlayed).arg(DoOrDont(discardFrames)));

    if (m_recordingHasPositionMap || m_liveTV)
        return DecoderBase::DoFastForward(desiredFrame, discardFrames);

    const bool oldrawstate = m_getRawFrames;
    m_getRawFrames = false;
    struct RawStateRestore
    {
        bool &state;
        bool  saved;
        ~RawStateRestore() { state = saved; }
    } restore{m_getRawFrames, oldrawstate};

    if (!m_ic)
        return false;

    AVStream *st = nullptr;
    for (unsigned i = 0; i < m_ic->nb_streams; ++i)
    {
        if (m_ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            st = m_ic->streams[i];
            break;
        }
    }

    // A paused step of a frame or none decodes on; a library seek would
    // land on a key frame and decode its way back.
    const auto seekDelta = static_cast<int>(desiredFrame - m_framesPlayed);
    if ((seekDelta == 0 || seekDelta == 1) && !m_doRewind && m_parent &&
        m_parent->GetPlaySpeed() == 0.0F)
    {
        SeekReset(m_framesPlayed, static_cast<uint>(seekDelta), false, true);
        m_parent->SetFramesPlayed(static_cast<uint64_t>(m_framesPlayed + 1));
        return true;
    }

    int64_t ts = 0;
    if (m_ic->start_time != AV_NOPTS_VALUE)
        ts = m_ic->start_time;

    const double fps = m_fps > 0.0 ? m_fps : 29.97;
    const long double seekts = desiredFrame * static_cast<long double>(AV_TIME_BASE) / fps;
    ts += static_cast<int64_t>(seekts);

    const bool exactseeks = GetSeekSnap() == 0;
    const int flags = (m_doRewind || exactseeks) ? AVSEEK_FLAG_BACKWARD : 0;

    if (av_seek_frame(m_ic, -1, ts, flags) < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("av_seek_frame(ic, -1, %1, 0) -- error").arg(ts));
        m_doRewind = false;
        return false;
    }

    // The library keeps where it landed to itself: the first video packet
    // after the seek says it, and stays to be processed.
    int64_t landingDts = AV_NOPTS_VALUE;
    if (st)
        landingDts = PeekLandingDts(st);

    int normalframes = 0;
    if (st && landingDts != AV_NOPTS_VALUE)
    {
        const AVRational tb = st->time_base;
        int64_t adj_cur_dts = landingDts;
        if (m_ic->start_time != AV_NOPTS_VALUE)
        {
            const int64_t st1 = av_rescale(m_ic->start_time, tb.den,
                                           AV_TIME_BASE * static_cast<int64_t>(tb.num));
            adj_cur_dts = wrap_masked_delta(adj_cur_dts, st1, st->pts_wrap_bits);
        }

        const int64_t adj_seek_dts = av_rescale(static_cast<int64_t>(seekts), tb.den,
                                                AV_TIME_BASE * static_cast<int64_t>(tb.num));

        const int64_t max_dts = (st->pts_wrap_bits < 64)
            ? static_cast<int64_t>((UINT64_C(1) << st->pts_wrap_bits) - 1)
            : -1;

        // A timestamp just before the start that wrapped round is the
        // start, not the end.
        if (max_dts > 0 && adj_seek_dts < max_dts / 64 && adj_cur_dts > max_dts / 2)
            adj_cur_dts = 0;

        const int64_t newts = av_rescale(adj_cur_dts,
                                         static_cast<int64_t>(tb.num) * AV_TIME_BASE,
                                         tb.den);

        m_lastKey = static_cast<int64_t>(newts * static_cast<long double>(fps) /
                                         AV_TIME_BASE);
        m_framesPlayed = m_lastKey;
        m_framesRead = m_lastKey;

        normalframes = exactseeks ? static_cast<int>(desiredFrame - m_framesPlayed) : 0;
        normalframes = std::max(normalframes, 0);
        m_noDtsHack = false;
    }
    else
    {
        LOG(VB_GENERAL, LOG_INFO, LOC + "No DTS Seeking Hack!");
        m_noDtsHack = true;
        m_framesPlayed = desiredFrame;
        m_framesRead = desiredFrame;
        normalframes = 0;
    }

    SeekReset(m_lastKey, static_cast<uint>(normalframes), true, discardFrames);

    if (discardFrames && m_parent)
        m_parent->SetFramesPlayed(static_cast<uint64_t>(m_framesPlayed + 1));

    m_doRewind = false;
    return true;
}

int64_t AvFormatDecoder::PeekLandingDts(const AVStream *st)
{
    for (int tries = 0; tries < 1000; ++tries)
    {
        AVPacket *pkt = av_packet_alloc();
        if (!pkt)
            return AV_NOPTS_VALUE;
        int ret = 0;
        bool store = false;
        {
            QMutexLocker locker(avcodeclock);
            m_inRead = true;
            ret = ReadPacket(m_ic, pkt, store);
            m_inRead = false;
        }
        if (ret < 0)
        {
            av_packet_free(&pkt);
            return AV_NOPTS_VALUE;
        }
        const bool video = pkt->stream_index == st->index;
        const int64_t dts = pkt->dts;
        // Kept in order: the loop takes stored packets before reading.
        m_pendingSeekPackets.push_back(pkt);
        if (video)
            return dts;
    }
    return AV_NOPTS_VALUE;
}

void AvFormatDecoder::SeekReset(int64_t newKey, uint skipFrames, bool doflush,
                                bool discardFrames)
{
    if (!m_ringBuffer)
        return;

    if (doflush)
    {
        m_lastAudioPts = 0;
        m_lastVideoPts = 0;
        m_firstVideoPts = 0;
        m_firstVideoPtsInUse = true;
    }

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("SeekReset(%1, %2, %3 flush, %4 discard)")
            .arg(newKey).arg(skipFrames).arg(DoOrDont(doflush))
            .arg(DoOrDont(discardFrames)));

    DecoderBase::SeekReset(newKey, skipFrames, doflush, discardFrames);

    QMutexLocker locker(avcodeclock);

    if (doflush)
    {
        m_lastAudioPts = 0;
        m_lastVideoPts = 0;
        m_lastCcPtsu = 0;
        m_faultyPts = m_faultyDts = 0;
        m_lastPtsForFaultDetection = 0;
        m_lastDtsForFaultDetection = 0;
        m_ptsDetected = false;
        m_reorderedPtsDetected = false;

        if (m_ic)
        {
            // The packets a timestamp seek read to find its landing point
            // are the first of the new position, not stale ones. Inside a
            // read (a stream change) the demuxer is the caller: its queues
            // are not ours to empty under it.
            if (m_pendingSeekPackets.empty() && !m_inRead)
                avformat_flush(m_ic);

            if ((m_recordingHasPositionMap || m_liveTV) && m_ic->pb)
            {
                m_ic->pb->pos = m_ringBuffer->GetReadPosition();
                m_ic->pb->buf_ptr = m_ic->pb->buffer;
                m_ic->pb->buf_end = m_ic->pb->buffer;
                m_ic->pb->eof_reached = 0;
            }

            LOG(VB_PLAYBACK, LOG_INFO, LOC + "SeekReset() flushing");
            for (unsigned i = 0; i < m_ic->nb_streams; ++i)
            {
                AVCodecContext *enc = GetCodecContext(m_ic->streams[i]);
                if (enc && avcodec_is_open(enc))
                    avcodec_flush_buffers(enc);
            }
        }
    }

    if (discardFrames && m_parent)
        m_parent->DiscardVideoFrames(doflush);

    if (doflush)
    {
        for (AVPacket *pkt : m_storedPackets)
            av_packet_free(&pkt);
        m_storedPackets.clear();
        m_storedPackets.swap(m_pendingSeekPackets);

        m_prevGopPos = 0;
        m_gopSet = false;
        if (!m_ringBuffer->IsDVD())
        {
            if (!m_noDtsHack)
            {
                m_framesPlayed = m_lastKey;
                m_framesRead = m_lastKey;
            }
            m_noDtsHack = false;
        }
    }

    while (skipFrames > 0 && m_atEof == kEofStateNone)
    {
        GetFrame(kDecodeVideo);
        if (m_lastDecodedFrame && m_parent)
        {
            m_parent->DiscardVideoFrame(m_lastDecodedFrame);
            m_lastDecodedFrame = nullptr;
        }
        skipFrames--;
    }

    if (doflush)
    {
        m_firstVideoPts = 0;
        m_firstVideoPtsInUse = true;
    }
}

// ---- chapters

int AvFormatDecoder::GetNumChapters(void)
{
    if (m_ic && m_ic->nb_chapters > 1)
        return static_cast<int>(m_ic->nb_chapters);
    return 0;
}

void AvFormatDecoder::GetChapterTimes(QList<int64_t> &times)
{
    const int total = GetNumChapters();
    for (int i = 0; i < total; ++i)
        times.push_back(Truncated(ChapterSeconds(m_ic->chapters[i])));
}

int AvFormatDecoder::GetCurrentChapter(int64_t framesPlayed)
{
    if (!GetNumChapters())
        return 0;

    for (int i = static_cast<int>(m_ic->nb_chapters) - 1; i > -1; --i)
    {
        const int64_t framenum = ChapterFrame(m_ic->chapters[i], m_fps);
        if (framesPlayed >= framenum)
        {
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                QString("GetCurrentChapter(selected chapter %1 framenum %2)")
                    .arg(i + 1).arg(framenum));
            return i + 1;
        }
    }
    return 0;
}

int64_t AvFormatDecoder::GetChapter(int chapter)
{
    if (chapter < 1 || chapter > GetNumChapters())
        return -1;

    const int64_t framenum = ChapterFrame(m_ic->chapters[chapter - 1], m_fps);
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("GetChapter %1: framenum %2")
        .arg(chapter).arg(framenum));
    return framenum;
}
