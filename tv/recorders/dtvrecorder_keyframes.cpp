// Where pictures and key frames begin in the transport-stream recorder's
// input, and the entries they make in its position and duration maps.

#include "recorders/dtvrecorder.h"

#include <cmath>
#include <limits>

#include <QLocale>

#include "logging/zorvlogging.h"
#include "mpeg/mpegstreamdata.h"
#include "mpeg/startcode_p.h"
#include "recordinginfo.h"
#include "ringbuffer.h"
#include "zorvsystemevent.h"

#define LOC DTVLOC()

namespace
{
// A sequence header this far from the last GOP header makes a key frame,
// and a stream with neither gets one every 16 pictures beyond it.
constexpr uint64_t kMaxKeyframeDistance = 80;

const FrameRate kFrameRateTable[16] = {
    FrameRate(0, 1),        FrameRate(24000, 1001), FrameRate(24, 1),
    FrameRate(25, 1),       FrameRate(30000, 1001), FrameRate(30, 1),
    FrameRate(50, 1),       FrameRate(60000, 1001), FrameRate(60, 1),
    FrameRate(0, 1),        FrameRate(0, 1),        FrameRate(0, 1),
    FrameRate(0, 1),        FrameRate(0, 1),        FrameRate(0, 1),
    FrameRate(0, 1),
};

QString Shortest(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Frames per second times 1000, as the frame-rate marks store it; a rate
// from a corrupt parameter set must not overflow the mark.
uint RateMilli(const FrameRate &rate)
{
    const double milli = rate.toDouble() * 1000;
    if (!(milli < double(std::numeric_limits<uint>::max())))
        return std::numeric_limits<uint>::max();
    return static_cast<uint>(milli);
}

int64_t ReadTimestamp(const uint8_t *b)
{
    return (int64_t((b[0] >> 1) & 0x07) << 30) | (int64_t(b[1]) << 22) |
           (int64_t(b[2] >> 1) << 15) | (int64_t(b[3]) << 7) |
           int64_t(b[4] >> 1);
}
} // namespace

int64_t DTVRecorder::ExtractPESTimestamp(const uint8_t *bufptr, int bufsize,
                                         TimestampKind which)
{
    if (bufsize < 4)
        return -1;
    const uint8_t flags = bufptr[3];
    if (bufsize < 10)
        return -1;

    const bool hasPTS = (flags & 0x80) != 0;
    const bool hasDTS = (flags & 0x40) != 0;
    if (which == kPTS)
        return hasPTS ? ReadTimestamp(bufptr + 5) : -1;

    if (hasDTS && hasPTS)
        return (bufsize >= 15) ? ReadTimestamp(bufptr + 10) : -1;
    if (hasDTS)
        return ReadTimestamp(bufptr + 5);
    return -1;
}

bool DTVRecorder::FindMPEG2Keyframes(const TSPacket *tspacket)
{
    if (!tspacket->HasPayload() || !m_ringBuffer)
        return m_firstKeyframe >= 0;

    // A start code is never joined across two PES packets.
    if (tspacket->PayloadStart())
        m_startCode = 0xffffffff;

    bool hasFrame = false;
    bool hasKeyFrame = false;
    uint aspectRatio = 0;
    uint height = 0;
    uint width = 0;
    FrameRate frameRate(0, 1);
    m_repeatPict = 0;

    const uint8_t *bufend = tspacket->data() + TSPacket::kSize;
    const uint8_t *bufptr = tspacket->data() +
                            std::min(tspacket->AFCOffset(), TSPacket::kSize);

    while (bufptr < bufend)
    {
        bufptr = findStartCode(bufptr, bufend, m_startCode);
        const int bytes_left = int(bufend - bufptr);
        if ((m_startCode & 0xffffff00) != 0x00000100)
            continue;

        const uint32_t code = m_startCode & 0xff;
        if (code == 0x00)
        {
            hasFrame = true;
        }
        else if (code == 0xB8)
        {
            m_lastGopSeen = m_framesSeenCount;
            hasKeyFrame = true;
        }
        else if (code == 0xB3)
        {
            m_lastSeqSeen = m_framesSeenCount;
            hasKeyFrame |=
                (m_lastGopSeen + kMaxKeyframeDistance) < m_framesSeenCount;
            if (bytes_left >= 4)
            {
                aspectRatio = bufptr[3] >> 4;
                height = ((bufptr[1] & 0x0f) << 8) | bufptr[2];
                width = (bufptr[0] << 4) | (bufptr[1] >> 4);
                frameRate = kFrameRateTable[bufptr[3] & 0x0f];
            }
        }
        else if (code == 0xB5 && bytes_left >= 1)
        {
            const uint ext_type = bufptr[0] >> 4;
            if (ext_type == 1 && bytes_left > 5)
            {
                m_progressiveSequence = bufptr[1] & 0x08;
            }
            else if (ext_type == 8 && bytes_left > 4)
            {
                const bool topFieldFirst = (bufptr[3] & 0x80) != 0;
                const bool repeatFirstField = (bufptr[3] & 0x02) != 0;
                const bool progressiveFrame = (bufptr[4] & 0x80) != 0;
                m_repeatPict = 1;
                if (repeatFirstField)
                {
                    if (m_progressiveSequence)
                        m_repeatPict = topFieldFirst ? 5 : 3;
                    else if (progressiveFrame)
                        m_repeatPict = 2;
                }
                // Extra field periods: 0, 1, 2 or 4.
                m_repeatPict -= 1;
            }
        }
        else if (code >= 0xE0 && code <= 0xEF)
        {
            const int64_t pts = ExtractPESTimestamp(bufptr, bytes_left, kPTS);
            const int64_t dts = ExtractPESTimestamp(bufptr, bytes_left, kDTS);
            HandleTimestamps(int(code), pts, dts);
        }
    }

    if (hasFrame && !hasKeyFrame)
    {
        // Streams without GOP headers still get a key frame now and then.
        hasKeyFrame = (m_framesSeenCount % 16 == 0) &&
            (m_lastGopSeen + kMaxKeyframeDistance < m_framesSeenCount) &&
            (m_lastSeqSeen + kMaxKeyframeDistance < m_framesSeenCount);
    }

    if (hasKeyFrame && (m_bufferPackets || m_firstKeyframe >= 0))
    {
        LOG(VB_RECORD, LOG_DEBUG, LOC + QString("Keyframe @ %1 + %2 = %3")
                .arg(m_ringBuffer->GetWritePosition())
                .arg(m_payloadBuffer.size())
                .arg(m_ringBuffer->GetWritePosition() +
                     qint64(m_payloadBuffer.size())));
        m_lastKeyframeSeen = m_framesSeenCount;
        MarkKeyframe(0);
    }

    if (hasFrame)
    {
        LOG(VB_RECORD, LOG_DEBUG, LOC + QString("Frame @ %1 + %2 = %3")
                .arg(m_ringBuffer->GetWritePosition())
                .arg(m_payloadBuffer.size())
                .arg(m_ringBuffer->GetWritePosition() +
                     qint64(m_payloadBuffer.size())));
        m_bufferPackets = false;
        m_framesSeenCount++;
        if (m_waitForKeyframeOption && m_firstKeyframe < 0)
            m_payloadBuffer.clear();
        else
            UpdateFramesWritten();
    }

    if (aspectRatio && aspectRatio != m_videoAspect)
    {
        m_videoAspect = aspectRatio;
        AspectChange(aspectRatio, static_cast<long long>(m_framesWrittenCount));
    }

    if (height && width && (height != m_videoHeight || width != m_videoWidth))
    {
        m_videoHeight = height;
        m_videoWidth = width;
        ResolutionChange(width, height,
                         static_cast<long long>(m_framesWrittenCount));
    }

    if (frameRate.Numerator() && frameRate != m_frameRate)
    {
        m_frameRate = frameRate;
        LOG(VB_RECORD, LOG_INFO, LOC + "FindMPEG2Keyframes: frame rate = " +
                                     Shortest(frameRate.toDouble() * 1000));
        FrameRateChange(RateMilli(frameRate),
                        static_cast<long long>(m_framesWrittenCount));
    }

    return m_firstKeyframe >= 0;
}

bool DTVRecorder::FindH264Keyframes(const TSPacket *tspacket)
{
    if (!tspacket->HasPayload())
        return m_firstKeyframe >= 0;

    const bool payloadStart = tspacket->PayloadStart();
    if (payloadStart)
    {
        m_pesSynced = false;
        m_startCode = 0xffffffff;
    }

    bool hasFrame = false;
    bool hasKeyFrame = false;
    uint aspectRatio = 0;
    uint height = 0;
    uint width = 0;
    FrameRate frameRate(0, 1);

    const uint8_t *buf = tspacket->data();
    uint i = tspacket->AFCOffset();
    while (i < TSPacket::kSize)
    {
        if (payloadStart && !m_pesSynced)
        {
            if (i + 2 >= TSPacket::kSize)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "PES packet start code may overflow to next TS packet, "
                    "aborting keyframe search");
                break;
            }
            if (buf[i++] != 0x00 || buf[i++] != 0x00 || buf[i++] != 0x01)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "PES start code not found in TS packet with PUSI set");
                break;
            }
            // i is at the stream id now.
            if (i + 5 >= TSPacket::kSize)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "PES packet headers overflow to next TS packet, "
                    "aborting keyframe search");
                break;
            }
            const uint headerLength = buf[i + 5];
            if (i + 6 + headerLength >= TSPacket::kSize)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "PES packet headers overflow to next TS packet, "
                    "aborting keyframe search");
                break;
            }
            i += 6 + headerLength;
            m_pesSynced = true;
            continue;
        }

        // The rest of a PES whose header was not skipped is not parsed.
        if (!m_pesSynced)
            break;

        const uint32_t used = m_h264Parser.addBytes(
            buf + i, TSPacket::kSize - i,
            static_cast<uint64_t>(m_ringBuffer->GetWritePosition()));
        if (!used)
            break;
        i += used;

        if (m_h264Parser.Changed() && m_h264Parser.FrameStarted() &&
            m_h264Parser.FieldType() != 'B')
        {
            // The last frame of the packet decides.
            hasKeyFrame = m_h264Parser.KeyFrameStarted();
            hasFrame = true;
            m_seenSps |= hasKeyFrame;
            width = m_h264Parser.PictureWidth();
            height = m_h264Parser.PictureHeight();
            aspectRatio = m_h264Parser.GetAspectRatio();
            frameRate = m_h264Parser.FrameRateRatio();
        }
    }

    if (hasKeyFrame && (m_bufferPackets || m_firstKeyframe >= 0))
    {
        LOG(VB_RECORD, LOG_DEBUG, LOC + QString("Keyframe @ %1 + %2 = %3 AU %4")
                .arg(m_ringBuffer->GetWritePosition())
                .arg(m_payloadBuffer.size())
                .arg(m_ringBuffer->GetWritePosition() +
                     qint64(m_payloadBuffer.size()))
                .arg(m_h264Parser.KeyFrameOffset()));
        m_lastKeyframeSeen = m_framesSeenCount;
        MarkH264Keyframe();
    }

    if (hasFrame)
    {
        LOG(VB_RECORD, LOG_DEBUG, LOC + QString("Frame @ %1 + %2 = %3 AU %4")
                .arg(m_ringBuffer->GetWritePosition())
                .arg(m_payloadBuffer.size())
                .arg(m_ringBuffer->GetWritePosition() +
                     qint64(m_payloadBuffer.size()))
                .arg(m_h264Parser.KeyFrameOffset()));
        m_bufferPackets = false;
        m_framesSeenCount++;
        if (m_waitForKeyframeOption && m_firstKeyframe < 0)
            m_payloadBuffer.clear();
        else
            UpdateFramesWritten();
    }

    if (aspectRatio && aspectRatio != m_videoAspect)
    {
        m_videoAspect = aspectRatio;
        AspectChange(aspectRatio, static_cast<long long>(m_framesWrittenCount));
    }

    if (height && width && (height != m_videoHeight || width != m_videoWidth))
    {
        m_videoHeight = height;
        m_videoWidth = width;
        ResolutionChange(width, height,
                         static_cast<long long>(m_framesWrittenCount));
    }

    if (frameRate.Numerator() && frameRate != m_frameRate)
    {
        LOG(VB_RECORD, LOG_INFO, LOC +
            QString("FindH264Keyframes: timescale: %1, tick: %2, framerate: %3")
                .arg(m_h264Parser.TimeScale()).arg(m_h264Parser.UnitsInTick())
                .arg(Shortest(frameRate.toDouble() * 1000)));
        m_frameRate = frameRate;
        FrameRateChange(RateMilli(frameRate),
                        static_cast<long long>(m_framesWrittenCount));
    }

    return m_seenSps;
}

bool DTVRecorder::FindAudioKeyframes(const TSPacket * /*tspacket*/)
{
    if (!m_ringBuffer || !m_streamData ||
        m_streamData->VideoPIDSingleProgram() <= 0x1fff)
        return false;

    const double frameInterval = 1000.0 / m_videoFrameRate;
    if (!std::isfinite(frameInterval) || frameInterval <= 0)
        return false;

    // The timer's count wraps after a day, as the frames seen do not.
    const int64_t elapsed = std::max<int64_t>(0, m_audioTimer.elapsed() % 86400000);
    uint64_t expected = static_cast<uint64_t>(elapsed / frameInterval);
    const auto dayOfFrames = static_cast<uint64_t>(86400000 / frameInterval);
    while (m_framesSeenCount > expected + 10000)
        expected += dayOfFrames;

    bool hasKeyFrame = false;
    if (!m_framesSeenCount || m_framesSeenCount < expected)
    {
        if (!m_framesSeenCount)
            m_audioTimer.start();

        m_bufferPackets = false;
        m_framesSeenCount++;

        if (m_framesSeenCount % 8 == 1)
        {
            m_lastKeyframeSeen = m_framesSeenCount;
            MarkKeyframe(static_cast<int64_t>(m_payloadBuffer.size()));
            hasKeyFrame = true;
        }

        if (!(m_waitForKeyframeOption && m_firstKeyframe < 0))
            UpdateFramesWritten();
    }

    return hasKeyFrame;
}

bool DTVRecorder::FindOtherKeyframes(const TSPacket * /*tspacket*/)
{
    if (!m_ringBuffer || m_hasWrittenOtherKeyframe ||
        (m_streamData && m_streamData->VideoPIDSingleProgram() <= 0x1fff))
        return true;

    LOG(VB_RECORD, LOG_INFO,
        LOC + "DSMCC - FindOtherKeyframes() - generating initial key-frame");

    m_framesSeenCount++;
    UpdateFramesWritten();
    m_lastKeyframeSeen = m_framesSeenCount;
    MarkKeyframe(static_cast<int64_t>(m_payloadBuffer.size()));
    m_hasWrittenOtherKeyframe = true;
    return true;
}

void DTVRecorder::MarkKeyframe(int64_t extra)
{
    if (!m_ringBuffer)
        return;

    // A pending file switch happens here, so that every file starts with a
    // key frame.
    CheckForRingBufferSwitch();

    const uint64_t frameNum = m_framesWrittenCount;
    if (m_firstKeyframe < 0)
    {
        m_firstKeyframe = static_cast<int>(frameNum);
        SendZorvSystemRecEvent("REC_STARTED_WRITING", m_curRecording);
    }

    QMutexLocker locker(&m_positionMapLock);
    if (m_positionMap.contains(frameNum))
        return;

    const int64_t position = m_ringBuffer->GetWritePosition() + extra;
    if (position < 0)
        return;

    const auto duration = static_cast<uint64_t>(std::llround(m_totalDuration));
    m_positionMapDelta[frameNum] = static_cast<uint64_t>(position);
    m_positionMap[frameNum] = static_cast<uint64_t>(position);
    m_durationMap[frameNum] = duration;
    m_durationMapDelta[frameNum] = duration;
}

void DTVRecorder::MarkH264Keyframe(void)
{
    CheckForRingBufferSwitch();

    const uint64_t frameNum = m_framesWrittenCount;
    uint64_t position = 0;
    if (m_firstKeyframe < 0)
    {
        m_firstKeyframe = static_cast<int>(frameNum);
        SendZorvSystemRecEvent("REC_STARTED_WRITING", m_curRecording);
    }
    else
    {
        position = m_h264Parser.KeyFrameOffset();
    }

    QMutexLocker locker(&m_positionMapLock);
    if (m_positionMap.contains(frameNum))
        return;

    const auto duration = static_cast<uint64_t>(std::llround(m_totalDuration));
    m_positionMapDelta[frameNum] = position;
    m_positionMap[frameNum] = position;
    m_durationMap[frameNum] = duration;
    m_durationMapDelta[frameNum] = duration;
}

void DTVRecorder::FindPSKeyFrames(const uint8_t *buffer, uint len)
{
    if (!buffer || !len)
        return;

    const uint8_t *bufstart = buffer;
    const uint8_t *bufptr = buffer;
    const uint8_t *bufend = buffer + len;

    uint aspectRatio = 0;
    uint height = 0;
    uint width = 0;
    FrameRate frameRate(0, 1);

    uint skip = std::max(m_audioBytesRemaining, m_otherBytesRemaining);
    while (skip < size_t(bufend - bufptr))
    {
        bool hasFrame = false;
        bool hasKeyFrame = false;

        const uint8_t *tmp = bufptr;
        bufptr = findStartCode(bufptr + skip, bufend, m_startCode);
        m_audioBytesRemaining = 0;
        m_otherBytesRemaining = 0;
        m_videoBytesRemaining -= std::min(uint(bufptr - tmp), m_videoBytesRemaining);

        if ((m_startCode & 0xffffff00) == 0x00000100)
        {
            const int bytes_left = int(bufend - bufptr);
            const uint32_t code = m_startCode & 0xff;

            int pes_packet_length = -1;
            if (bytes_left >= 2)
                pes_packet_length = ((bufptr[0] << 8) | bufptr[1]) + 8;

            if (m_videoBytesRemaining)
            {
                if (code == 0x00)
                {
                    pes_packet_length = -1;
                    // Picture coding types 1 to 5 are real pictures.
                    const uint type = (bytes_left >= 4) ? (bufptr[1] >> 3) & 7 : 1;
                    hasFrame = (bytes_left < 4) || (type >= 1 && type <= 5);
                }
                else if (code == 0xB8)
                {
                    pes_packet_length = -1;
                    m_lastGopSeen = m_framesSeenCount;
                    hasKeyFrame = true;
                }
                else if (code == 0xB3)
                {
                    pes_packet_length = -1;
                    m_lastSeqSeen = m_framesSeenCount;
                    hasKeyFrame |= (m_lastGopSeen + kMaxKeyframeDistance) <
                                   m_framesSeenCount;
                    if (bytes_left >= 4)
                    {
                        aspectRatio = bufptr[3] >> 4;
                        height = ((bufptr[1] & 0x0f) << 8) | bufptr[2];
                        width = (bufptr[0] << 4) | (bufptr[1] >> 4);
                        frameRate = kFrameRateTable[bufptr[3] & 0x0f];
                    }
                }
            }
            else if (!m_audioBytesRemaining)
            {
                if (code >= 0xE0 && code <= 0xEF)
                    m_videoBytesRemaining = uint(std::max(0, pes_packet_length));
                else if (code >= 0xC0 && code <= 0xDF)
                    m_audioBytesRemaining = uint(std::max(0, pes_packet_length));
            }

            if (code == 0xBE)
                m_otherBytesRemaining = uint(std::max(0, pes_packet_length));
            m_startCode = 0xffffffff;

            if (hasFrame && !hasKeyFrame)
            {
                hasKeyFrame = (m_framesSeenCount % 16 == 0) &&
                    (m_lastGopSeen + kMaxKeyframeDistance < m_framesSeenCount) &&
                    (m_lastSeqSeen + kMaxKeyframeDistance < m_framesSeenCount);
            }

            if (hasFrame)
            {
                m_framesSeenCount++;
                if (!(m_waitForKeyframeOption && m_firstKeyframe < 0))
                    UpdateFramesWritten();
            }

            if (hasKeyFrame)
            {
                // The key frame's start code, which is written right after
                // the held bytes and the bytes scanned so far.
                m_lastKeyframeSeen = m_framesSeenCount;
                const int64_t scanned = bufptr - bufstart;
                MarkKeyframe(std::max<int64_t>(
                    0, int64_t(m_payloadBuffer.size()) + scanned - 4));
            }

            if (aspectRatio && aspectRatio != m_videoAspect)
            {
                m_videoAspect = aspectRatio;
                AspectChange(aspectRatio,
                             static_cast<long long>(m_framesWrittenCount));
            }
            if (height && width &&
                (height != m_videoHeight || width != m_videoWidth))
            {
                m_videoHeight = height;
                m_videoWidth = width;
                ResolutionChange(width, height,
                                 static_cast<long long>(m_framesWrittenCount));
            }
            if (frameRate.Numerator() && frameRate != m_frameRate)
            {
                m_frameRate = frameRate;
                LOG(VB_RECORD, LOG_INFO, LOC + "FindPSKeyFrames: frame rate = " +
                                             Shortest(frameRate.toDouble() * 1000));
                FrameRateChange(RateMilli(frameRate),
                                static_cast<long long>(m_framesWrittenCount));
            }

            if ((hasKeyFrame || hasFrame) && m_ringBuffer)
            {
                FlushPayloadBuffer();
                WriteToRingBuffer(bufstart, uint(bufptr - bufstart));
                bufstart = bufptr;
            }
        }

        skip = std::max(m_audioBytesRemaining, m_otherBytesRemaining);
    }

    const int64_t skipped = bufend - bufptr;
    if (skipped > 0)
    {
        const uint s = static_cast<uint>(skipped);
        m_audioBytesRemaining -= std::min(s, m_audioBytesRemaining);
        m_videoBytesRemaining -= std::min(s, m_videoBytesRemaining);
        m_otherBytesRemaining -= std::min(s, m_otherBytesRemaining);
    }

    m_payloadBuffer.insert(m_payloadBuffer.end(), bufstart, bufend);
}
