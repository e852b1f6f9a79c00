#include "nuppeldecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <lzo1x.h>

#include <QMutexLocker>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "audioplayer.h"
#include "cc608reader.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "codecnames.h"
#include "ringbuffer.h"
#include "rtjpeg.h"
#include "videoframe.h"
#include "videoouttypes.h"
#include "zorvavutil.h"
#include "zorvplayer.h"

#define LOC QString("NVD: ")

namespace
{
constexpr int kAudioSampleBufferSize = 768000;
constexpr double kFallbackRate = 29.97;

bool IsStreamType(char t)
{
    return t == 'A' || t == 'V' || t == 'S' || t == 'T' || t == 'R';
}

int64_t ClampToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2e18)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int ClampToInt(int64_t v)
{
    return static_cast<int>(std::clamp<int64_t>(v, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

bool PictureSizeOk(int width, int height)
{
    return width > 0 && height > 0 && width <= nuv::kMaxPictureSide &&
           height <= nuv::kMaxPictureSide;
}

// Ties a player frame lent to the codec to the decoder that lent it.
struct LentFrame
{
    ZorvPlayer  *player;
    VideoFrame_ *frame;
};

void ReturnLentFrame(void *opaque, uint8_t * /*data*/)
{
    auto *lent = static_cast<LentFrame *>(opaque);
    if (lent->player)
        lent->player->DeLimboFrame(lent->frame);
    delete lent;
}
} // namespace

NuppelDecoder::NuppelDecoder(ZorvPlayer *parent, const ProgramInfo &pginfo)
    : DecoderBase(parent, pginfo),
      m_rtjd(std::make_unique<RTjpeg>())
{
    m_positionMapType = MARK_KEYFRAME;
    m_lastKey = 0;
    m_framesPlayed = 0;
    m_getRawFrames = false;
    m_getRawVideo = false;

    m_audioSamples = static_cast<uint8_t *>(av_mallocz(kAudioSampleBufferSize));
    m_rtjd->SetFormat(RTjpeg::kFormat420);
    m_picture = av_frame_alloc();

    if (lzo_init() != LZO_E_OK)
    {
        LOG(VB_GENERAL, LOG_ERR, "NuppelDecoder: lzo_init() failed, aborting");
        m_errored = true;
    }
}

NuppelDecoder::~NuppelDecoder()
{
    ClearStoredData();
    CloseVideoCodec();
    CloseAudioCodec();
    av_frame_free(&m_picture);
    av_freep(&m_audioSamples);
    av_freep(&m_strm);
}

bool NuppelDecoder::CanHandle(char testbuf[], int testbufsize)
{
    return testbuf && testbufsize >= 11 &&
           NuppelFileHeader::HasMagic(reinterpret_cast<const uint8_t *>(testbuf));
}

QString NuppelDecoder::GetVideoCodecName(void) const
{
    if (!m_mpaVidCtx)
        return QString();
    return QString::fromStdString(ff_codec_id_string(m_mpaVidCtx->codec_id));
}

ZorvCodecID NuppelDecoder::GetVideoCodecID(void) const
{
    if (m_mpaVidCodec)
    {
        return qstrcmp(m_mpaVidCodec->name, "mpeg4") == 0 ? kCodec_NUV_MPEG4
                                                         : kCodec_NONE;
    }
    if (m_hasExtendedData && m_extradata.video_fourcc == nuv::FourCC("DIVX"))
        return kCodec_NUV_MPEG4;
    return kCodec_NUV_RTjpeg;
}

// ------------------------------------------------------------- reading

bool NuppelDecoder::ReadFileHeader(NuppelFileHeader *header)
{
    uint8_t bytes[NuppelFileHeader::kSize];
    if (m_ringBuffer->Read(bytes, NuppelFileHeader::kSize) != NuppelFileHeader::kSize)
        return false;
    header->Parse(bytes);
    return true;
}

bool NuppelDecoder::ReadFrameHeader(NuppelFrameHeader *header)
{
    uint8_t bytes[NuppelFrameHeader::kSize];
    if (m_ringBuffer->Read(bytes, NuppelFrameHeader::kSize) != NuppelFrameHeader::kSize)
        return false;
    header->Parse(bytes);
    return true;
}

bool NuppelDecoder::ReadScanPacket(int64_t len)
{
    if (len <= 0)
        return true;
    if (len > nuv::kMaxPacketLength)
        return m_ringBuffer->Seek(len, SEEK_CUR) >= 0;
    if (int64_t(m_scanBuf.size()) < len)
        m_scanBuf.resize(size_t(len));
    return m_ringBuffer->Read(m_scanBuf.data(), int(len)) == len;
}

bool NuppelDecoder::GrowStreamBuffer(int64_t len)
{
    if (len <= m_strmSize)
        return true;
    // The contents need not survive: every packet is read whole.
    av_freep(&m_strm);
    m_strmSize = 0;
    m_strm = static_cast<uint8_t *>(av_malloc(size_t(len) + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!m_strm)
        return false;
    m_strmSize = len;
    return true;
}

double NuppelDecoder::DurationRate(void) const
{
    if (!(m_videoFrameRate > 0.0) || !std::isfinite(m_videoFrameRate))
        return kFallbackRate;
    return m_videoFrameRate;
}

void NuppelDecoder::AddPositionMapDuration(int64_t frame)
{
    const auto dur = uint64_t(ClampToInt64(double(frame) * 1000.0 / DurationRate()));
    m_frameToDurMap[uint64_t(frame)] = dur;
    m_durToFrameMap[dur] = uint64_t(frame);
}

// ------------------------------------------------------------- opening

int NuppelDecoder::OpenFile(RingBuffer *rbuffer, bool /*novideo*/,
                            char * /*testbuf*/, int /*testbufsize*/)
{
    m_ringBuffer = rbuffer;
    if (!m_ringBuffer)
        return -1;

    {
        QMutexLocker locker(avcodeclock);
        m_tracks[kTrackTypeVideo].clear();
        m_tracks[kTrackTypeVideo].emplace_back(0, 0, 0, 0, 0);
        m_currentTrack[kTrackTypeVideo] = 0;
        m_selectedTrack[kTrackTypeVideo] = m_tracks[kTrackTypeVideo][0];
    }

    const QString filename = m_ringBuffer->GetSafeFilename();
    int64_t startpos = 0;
    if (!ReadFileHeader(&m_fileHeader))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Error reading file: %1").arg(filename));
        return -1;
    }

    // Old recorders left junk before the header.
    while (!m_fileHeader.valid)
    {
        m_ringBuffer->Seek(startpos, SEEK_SET);
        char dummy = 0;
        m_ringBuffer->Read(&dummy, 1);
        startpos = m_ringBuffer->GetReadPosition();

        if (!ReadFileHeader(&m_fileHeader))
        {
            LOG(VB_GENERAL, LOG_ERR, QString("Error reading file: %1").arg(filename));
            return -1;
        }
        if (startpos > nuv::kMaxHeaderSearch)
        {
            LOG(VB_GENERAL, LOG_ERR, QString("Bad file: '%1'").arg(filename));
            return -1;
        }
    }

    if (!PictureSizeOk(m_fileHeader.width, m_fileHeader.height))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Bad picture size %1x%2 in '%3'")
                .arg(m_fileHeader.width).arg(m_fileHeader.height).arg(filename));
        return -1;
    }

    const double aspect = m_fileHeader.DisplayAspect();
    m_currentAspect = float(aspect);
    if (m_parent)
    {
        m_parent->SetKeyframeDistance(m_fileHeader.keyframedist);
        m_parent->SetVideoParams(m_fileHeader.width, m_fileHeader.height,
                                 m_fileHeader.fps, kScan_Ignore);
    }

    m_videoWidth = m_fileHeader.width;
    m_videoHeight = m_fileHeader.height;
    m_videoSize = m_videoWidth * m_videoHeight * 3 / 2;
    m_keyframeDist = m_fileHeader.keyframedist;
    m_videoFrameRate = m_fileHeader.fps;

    if (!ReadFrameHeader(&m_frameHeader))
    {
        LOG(VB_GENERAL, LOG_ERR, "File not big enough for a header");
        return -1;
    }
    if (m_frameHeader.frametype != 'D')
    {
        LOG(VB_GENERAL, LOG_ERR, "Illegal file format");
        return -1;
    }

    m_scanBuf.assign(size_t(m_videoSize), 0);
    bool firstOk = true;
    if (m_frameHeader.comptype == 'F')
    {
        const int64_t len = m_frameHeader.packetlength;
        m_ffmpegExtradata.clear();
        if (len > nuv::kMaxPacketLength)
        {
            firstOk = m_ringBuffer->Seek(len, SEEK_CUR) >= 0;
        }
        else if (len > 0)
        {
            m_ffmpegExtradata.resize(size_t(len));
            firstOk = m_ringBuffer->Read(m_ffmpegExtradata.data(), int(len)) == len;
            if (!firstOk)
                m_ffmpegExtradata.clear();
        }
    }
    else
    {
        firstOk = ReadScanPacket(m_frameHeader.packetlength);
    }
    if (!firstOk)
    {
        LOG(VB_GENERAL, LOG_ERR, "File not big enough for first frame data");
        m_scanBuf = std::vector<uint8_t>();
        return -1;
    }

    if ((m_videoHeight & 1) == 1)
    {
        m_videoHeight--;
        LOG(VB_GENERAL, LOG_ERR, QString("Incompatible video height, reducing to %1")
                .arg(m_videoHeight));
    }

    startpos = m_ringBuffer->GetReadPosition();
    m_frameHeader = NuppelFrameHeader();
    ReadFrameHeader(&m_frameHeader);

    if (m_frameHeader.frametype == 'X')
    {
        uint8_t ext[NuppelExtendedData::kSize];
        if (m_frameHeader.packetlength != NuppelExtendedData::kSize)
        {
            LOG(VB_GENERAL, LOG_ERR, "Corrupt file.  Bad extended frame.");
        }
        else if (m_ringBuffer->Read(ext, NuppelExtendedData::kSize) ==
                 NuppelExtendedData::kSize)
        {
            m_extradata.Parse(ext);
            m_hasExtendedData = true;
            m_frameHeader = NuppelFrameHeader();
            ReadFrameHeader(&m_frameHeader);
        }
    }

    if (m_hasExtendedData && m_extradata.seektable_offset > 0)
        ReadSeekTable();

    if (m_hasExtendedData && m_extradata.keyframeadjust_offset > 0 &&
        m_hasFullPositionMap)
        ReadKeyFrameAdjustTable();

    while (!IsStreamType(m_frameHeader.frametype))
    {
        m_ringBuffer->Seek(startpos, SEEK_SET);
        char dummy = 0;
        m_ringBuffer->Read(&dummy, 1);
        startpos = m_ringBuffer->GetReadPosition();
        if (!ReadFrameHeader(&m_frameHeader) || startpos > nuv::kMaxHeaderSearch)
        {
            m_scanBuf = std::vector<uint8_t>();
            return -1;
        }
    }

    m_effDsp = m_audioSamplerate * 100;
    if (m_audio)
        m_audio->SetEffDsp(m_effDsp);

    if (m_hasExtendedData)
    {
        m_effDsp = int(std::clamp<int64_t>(int64_t(m_extradata.audio_sample_rate) * 100,
                                           std::numeric_limits<int>::min(),
                                           std::numeric_limits<int>::max()));
        m_audioSamplerate = m_extradata.audio_sample_rate;
        AudioFormat format = kFormatNone;
        switch (m_extradata.audio_bits_per_sample)
        {
            case 8:  format = kFormatU8;  break;
            case 16: format = kFormatS16; break;
            case 24: format = kFormatS24; break;
            case 32: format = kFormatS32; break;
            default: format = kFormatNone; break;
        }
        if (m_audio)
        {
            m_audio->SetEffDsp(m_effDsp);
            m_audio->SetAudioParams(format, m_extradata.audio_channels,
                                    m_extradata.audio_channels, AV_CODEC_ID_NONE,
                                    m_extradata.audio_sample_rate, false, -1);
            m_audio->ReinitAudio();
        }
    }
    else
    {
        // Without extended data the effective rate is in the first
        // positive audio-rate sync frame, wherever that is.
        bool searching = false;
        while (true)
        {
            if (m_frameHeader.frametype == 'S' && m_frameHeader.comptype == 'A' &&
                m_frameHeader.timecode > 0)
            {
                m_effDsp = m_frameHeader.timecode;
                if (m_audio)
                    m_audio->SetEffDsp(m_effDsp);
                break;
            }
            if (m_frameHeader.frametype != 'R' &&
                !ReadScanPacket(m_frameHeader.packetlength))
                break;

            int64_t p = m_ringBuffer->GetReadPosition();
            if (!ReadFrameHeader(&m_frameHeader))
                break;
            bool lost = false;
            while (!IsStreamType(m_frameHeader.frametype) &&
                   m_frameHeader.frametype != 'X')
            {
                if (!searching)
                {
                    LOG(VB_GENERAL, LOG_INFO, "Searching for frame header.");
                    searching = true;
                }
                m_ringBuffer->Seek(p, SEEK_SET);
                char dummy = 0;
                m_ringBuffer->Read(&dummy, 1);
                p = m_ringBuffer->GetReadPosition();
                if (!ReadFrameHeader(&m_frameHeader))
                {
                    lost = true;
                    break;
                }
            }
            if (lost)
                break;
        }
    }

    m_scanBuf = std::vector<uint8_t>();

    m_readAheadDone = m_hasExtendedData &&
                      m_extradata.video_fourcc == nuv::FourCC("DIVX");
    // A negative rate in the file means none was stated.
    int64_t rate = 0;
    if (m_readAheadDone)
        rate = std::max<int64_t>(m_extradata.lavc_bitrate / 1000, 0);
    m_bitrate = uint(std::max<int64_t>(rate, 1000));
    LOG(VB_PLAYBACK, LOG_INFO, QString("Setting bitrate to %1 Kb/s").arg(m_bitrate));
    m_ringBuffer->UpdateRawBitrate(m_bitrate);
    m_videoByteTotal = 0;
    m_videoFrameCount = 0;

    m_ringBuffer->Seek(startpos, SEEK_SET);
    m_buf.assign(size_t(m_videoSize), 0);
    if (!GrowStreamBuffer((int64_t(m_videoSize) + 8) * 2))
        return -1;

    if (m_hasFullPositionMap)
        return 1;
    return SyncPositionMap() ? 1 : 0;
}

bool NuppelDecoder::ReadTable(int64_t offset, char type, std::vector<uint8_t> &table)
{
    const bool seek = type == 'Q';
    const long long back = m_ringBuffer->GetReadPosition();
    if (m_ringBuffer->Seek(offset, SEEK_SET) == -1)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("NuppelDecoder::OpenFile(): %1 (%2)")
                .arg(seek ? "seek error" : "keyframeadjust", strerror(errno)));
    }

    NuppelFrameHeader header;
    ReadFrameHeader(&header);
    bool ok = false;
    if (header.frametype != type)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Invalid %1 (frametype %2)")
                .arg(seek ? "seektable" : "key frame adjust table")
                .arg(int(uint8_t(header.frametype))));
    }
    else if (header.packetlength < 1)
    {
        LOG(VB_GENERAL, LOG_ERR, seek ? "0 length seek table"
                                      : "0 length key frame adjust table");
    }
    else
    {
        // Only what was read counts.
        const int64_t want = std::min<int64_t>(header.packetlength, nuv::kMaxPacketLength);
        table.assign(size_t(want), 0);
        table.resize(size_t(std::max(m_ringBuffer->Read(table.data(), int(want)), 0)));
        ok = true;
    }

    m_ringBuffer->Seek(back, SEEK_SET);
    return ok;
}

void NuppelDecoder::ReadSeekTable(void)
{
    std::vector<uint8_t> table;
    if (!ReadTable(m_extradata.seektable_offset, 'Q', table))
        return;
    // Without a key-frame distance no entry has a frame number.
    if (m_keyframeDist <= 0)
        return;

    const size_t n = table.size() / 12;
    int64_t lastFrame = 0;
    {
        QMutexLocker locker(&m_positionMapLock);
        m_positionMap.clear();
        m_positionMap.reserve(n);
        for (size_t i = 0; i < n; ++i)
        {
            const uint8_t *e = table.data() + i * 12;
            const int64_t offset = nuv::ReadLE64(e);
            const int32_t keyframe = nuv::ReadLE32(e + 8);
            lastFrame = int64_t(keyframe) * m_keyframeDist;
            m_positionMap.push_back({keyframe, lastFrame, offset});
            AddPositionMapDuration(lastFrame);
        }
        m_hasFullPositionMap = true;
        m_totalLength = ClampToInt(ClampToInt64(double(lastFrame) / DurationRate()));
        m_totalFrames = lastFrame;
    }
    if (m_parent)
        m_parent->SetFileLength(m_totalLength, ClampToInt(m_totalFrames));
}

void NuppelDecoder::ReadKeyFrameAdjustTable(void)
{
    std::vector<uint8_t> table;
    if (!ReadTable(m_extradata.keyframeadjust_offset, 'K', table))
        return;

    std::map<int64_t, int64_t> adjust;
    int64_t sum = 0;
    for (size_t i = 0; i + 8 <= table.size(); i += 8)
    {
        const int32_t adj = nuv::ReadLE32(table.data() + i);
        const int32_t frame = nuv::ReadLE32(table.data() + i + 4);
        adjust[frame] = adj;
        sum += adj;
    }

    m_hasKeyFrameAdjustTable = true;
    m_totalLength = ClampToInt(int64_t(m_totalLength) -
                               ClampToInt64(double(sum) / DurationRate()));
    m_totalFrames -= sum;
    if (m_parent)
        m_parent->SetFileLength(m_totalLength, ClampToInt(m_totalFrames));

    QMutexLocker locker(&m_positionMapLock);
    int64_t running = 0;
    for (PositionMapEntry &e : m_positionMap)
    {
        auto it = adjust.find(e.adjFrame);
        if (it != adjust.end())
            running += it->second;
        e.adjFrame -= running;
    }
}

// ---------------------------------------------------------- frame loop

bool NuppelDecoder::GetFrame(DecodeTypes decodetype)
{
    m_decodedVideoFrame = nullptr;
    if (!m_ringBuffer)
        return false;
    int seeklen = 0;
    bool gotvideo = false;

    while (!gotvideo)
    {
        long long currentposition = m_ringBuffer->GetReadPosition();
        if (m_waitingForChange && currentposition + 4 >= m_readAdjust)
        {
            FileChanged();
            currentposition = m_ringBuffer->GetReadPosition();
        }

        if (!ReadFrameHeader(&m_frameHeader))
        {
            SetEof(true);
            return false;
        }

        if (!m_ringBuffer->LiveMode() &&
            (m_frameHeader.frametype == 'Q' || m_frameHeader.frametype == 'K'))
        {
            SetEof(true);
            return false;
        }

        bool searching = false;
        while (!NuppelFrameHeader::IsValidType(m_frameHeader.frametype))
        {
            if (!searching)
            {
                LOG(VB_GENERAL, LOG_INFO, "Searching for frame header.");
                searching = true;
            }
            m_ringBuffer->Seek(seeklen - NuppelFrameHeader::kSize, SEEK_CUR);
            if (!ReadFrameHeader(&m_frameHeader))
            {
                SetEof(true);
                return false;
            }
            seeklen = 1;
        }

        const char type = m_frameHeader.frametype;
        if (type == 'Z')
        {
            // A bare file header in the stream; its rest is of no use here.
            uint8_t rest[NuppelFileHeader::kSize - NuppelFrameHeader::kSize];
            if (m_ringBuffer->Read(rest, int(sizeof(rest))) != int(sizeof(rest)))
            {
                SetEof(true);
                return false;
            }
            continue;
        }

        if (type == 'R')
        {
            if (m_getRawFrames)
                StoreRawFrame(nullptr);
            continue;
        }

        if (type == 'S')
        {
            if (m_frameHeader.comptype == 'A')
            {
                if (m_frameHeader.timecode > 2000000 &&
                    m_frameHeader.timecode < 5500000)
                {
                    m_effDsp = m_frameHeader.timecode;
                    if (m_audio)
                        m_audio->SetEffDsp(m_effDsp);
                }
            }
            else if (m_frameHeader.comptype == 'V')
            {
                m_lastKey = m_frameHeader.timecode;
                m_framesPlayed = m_frameHeader.timecode > 0
                                     ? m_frameHeader.timecode - 1 : 0;

                if (!m_hasFullPositionMap && m_keyframeDist > 0)
                {
                    QMutexLocker locker(&m_positionMapLock);
                    const int64_t index = m_lastKey / m_keyframeDist;
                    const int64_t last = m_positionMap.empty()
                                             ? 0 : m_positionMap.back().index;
                    if (index > last)
                    {
                        m_positionMap.push_back({index, m_lastKey, currentposition});
                        AddPositionMapDuration(m_lastKey);
                    }
                }
            }
            if (m_getRawFrames)
                StoreRawFrame(nullptr);
        }

        const int64_t len = m_frameHeader.packetlength;
        if (len <= 0)
            continue;
        if (len > nuv::kMaxPacketLength)
        {
            LOG(VB_GENERAL, LOG_ERR, QString("Broken packet: %1 %2")
                    .arg(QChar::fromLatin1(type)).arg(len));
            SetEof(true);
            return false;
        }
        if (!GrowStreamBuffer(len) || m_ringBuffer->Read(m_strm, int(len)) != len)
        {
            SetEof(true);
            return false;
        }

        if (type == 'V')
        {
            if (!(decodetype & kDecodeVideo))
            {
                m_framesPlayed++;
                gotvideo = true;
                continue;
            }

            VideoFrame *buf = m_parent ? m_parent->GetNextVideoFrame() : nullptr;
            if (!buf)
                continue;

            if (!DecodeFrame(m_frameHeader, m_strm, buf))
            {
                m_parent->DiscardVideoFrame(buf);
                continue;
            }

            buf->aspect = m_currentAspect;
            buf->frameNumber = m_framesPlayed;
            buf->dummy = 0;
            m_parent->ReleaseNextVideoFrame(buf, m_frameHeader.timecode, true);
            if (m_directFrame)
                m_parent->DeLimboFrame(m_directFrame);
            m_decodedVideoFrame = buf;
            gotvideo = true;
            if (m_getRawFrames && m_getRawVideo)
                StoreRawFrame(m_strm);
            m_framesPlayed++;

            if (!m_readAheadDone)
            {
                m_videoByteTotal += int(len);
                m_videoFrameCount++;
                if (m_videoFrameCount == 16)
                {
                    m_videoByteTotal /= m_videoFrameCount;
                    const double rate = std::min(double(m_videoByteTotal) * 8.0 /
                                                 1024.0 * DurationRate(), 1e30);
                    const double kbps = double(float(rate)) * 1.5;
                    m_ringBuffer->UpdateRawBitrate(
                        uint(std::clamp(kbps, 0.0, double(UINT_MAX))));
                    m_readAheadDone = true;
                }
            }
            continue;
        }

        if (type == 'A' && (decodetype & kDecodeAudio))
        {
            if (!HandleAudio())
                return false;
            continue;
        }

        if (type == 'T' && (decodetype & kDecodeVideo))
        {
            if (m_getRawFrames)
                StoreRawFrame(m_strm);
            CC608Reader *reader = m_parent ? m_parent->GetCC608Reader(0) : nullptr;
            if (reader)
                reader->AddTextData(m_strm, int(len), m_frameHeader.timecode,
                                    m_frameHeader.comptype);
            continue;
        }

        if (type == 'S' && m_frameHeader.comptype == 'M')
            HandleEmbeddedHeader();
    }

    m_framesRead = m_framesPlayed;
    return true;
}

bool NuppelDecoder::HandleAudio(void)
{
    const int len = m_frameHeader.packetlength;
    const char ct = m_frameHeader.comptype;
    if (ct != '3' && ct != 'A')
    {
        // Raw samples cannot be copied on as frames of a new file.
        m_getRawFrames = false;
        LOG(VB_PLAYBACK, LOG_DEBUG, QString("A audio timecode %1")
                .arg(m_frameHeader.timecode));
        if (m_audio)
            m_audio->AddAudioData(reinterpret_cast<char *>(m_strm), len,
                                  m_frameHeader.timecode, 0);
        return true;
    }

    if (m_getRawFrames)
        StoreRawFrame(m_strm);
    if (!m_mpaAudCodec)
        InitAVCodecAudio(ct == '3' ? AV_CODEC_ID_MP3 : AV_CODEC_ID_AC3);
    if (!m_mpaAudCtx || !m_audio)
        return true;

    QMutexLocker locker(avcodeclock);
    AVPacket *pkt = av_packet_alloc();
    if (!pkt)
        return true;
    pkt->data = m_strm;
    pkt->size = len;
    bool ok = true;
    while (pkt->size > 0 && m_audio->HasAudioOut())
    {
        int dataSize = 0;
        const int ret = m_audio->DecodeAudio(m_mpaAudCtx, m_audioSamples,
                                             dataSize, pkt);
        if (ret < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Unknown audio decoding error");
            ok = false;
            break;
        }
        if (dataSize > 0)
            m_audio->AddAudioData(reinterpret_cast<char *>(m_audioSamples),
                                  dataSize, m_frameHeader.timecode, 0);
        // An output that takes nothing would otherwise hold us here.
        if (ret == 0)
            break;
        pkt->data += std::min(ret, pkt->size);
        pkt->size -= std::min(ret, pkt->size);
    }
    pkt->data = nullptr;
    pkt->size = 0;
    av_packet_free(&pkt);
    return ok;
}

void NuppelDecoder::HandleEmbeddedHeader(void)
{
    const int64_t len = m_frameHeader.packetlength;
    for (int64_t off = 0; off + NuppelFileHeader::kSize <= len; ++off)
    {
        const uint8_t *at = m_strm + off;
        if (!NuppelFileHeader::HasMagic(at, true) || at[11] != 0)
            continue;

        NuppelFileHeader header;
        header.Parse(at);
        // The player sizes its frames from it.
        if (!PictureSizeOk(header.width, header.height))
        {
            LOG(VB_GENERAL, LOG_ERR, QString("Bad picture size %1x%2 in '%3'")
                    .arg(header.width).arg(header.height)
                    .arg(m_ringBuffer->GetSafeFilename()));
            return;
        }
        m_fileHeader = header;
        m_currentAspect = float(m_fileHeader.DisplayAspect());
        // The player's frames are about to be replaced; the codec must
        // not keep pictures in them.
        if (m_directRendering && m_mpaVidCtx)
        {
            QMutexLocker locker(avcodeclock);
            avcodec_flush_buffers(m_mpaVidCtx);
        }
        if (m_parent)
        {
            m_parent->SetKeyframeDistance(m_fileHeader.keyframedist);
            m_parent->SetVideoParams(m_fileHeader.width, m_fileHeader.height,
                                     m_fileHeader.fps, kScan_Ignore);
        }
        return;
    }
}

// ----------------------------------------------------- picture decoding

bool NuppelDecoder::FrameFits(const VideoFrame_ *frame) const
{
    if (!frame || !frame->buf || frame->width < m_videoWidth ||
        frame->height < m_videoHeight)
        return false;
    const int cw = m_videoWidth / 2;
    return frame->pitches[0] >= m_videoWidth && frame->pitches[1] >= cw &&
           frame->pitches[2] >= cw &&
           int64_t(frame->offsets[1]) >= int64_t(frame->offsets[0]) +
                                             int64_t(frame->pitches[0]) * m_videoHeight &&
           int64_t(frame->offsets[2]) >= int64_t(frame->offsets[1]) +
                                             int64_t(frame->pitches[1]) * (m_videoHeight / 2);
}

void NuppelDecoder::CopyPlanesToFrame(const uint8_t *src, int width, int height,
                                      VideoFrame_ *frame) const
{
    const uint8_t *planes[3] = {
        src, src + ptrdiff_t(width) * height,
        src + ptrdiff_t(width) * height + ptrdiff_t(width) * height / 4};
    for (int p = 0; p < 3; ++p)
    {
        const int w = p ? width / 2 : width;
        const int h = p ? height / 2 : height;
        uint8_t *dst = frame->buf + frame->offsets[p];
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + ptrdiff_t(y) * frame->pitches[p],
                        planes[p] + ptrdiff_t(y) * w, size_t(w));
    }
}

bool NuppelDecoder::DecodeFrame(const NuppelFrameHeader &frameheader,
                                const uint8_t *strm, VideoFrame_ *frame)
{
    m_directFrame = frame;
    if (!FrameFits(frame))
        return false;

    const int width = m_videoWidth;
    const int height = m_videoHeight;
    const int64_t pictureSize = int64_t(width) * height * 3 / 2;

    if (m_buf2.empty())
    {
        m_buf2.assign(size_t(m_videoSize) + 64, 0);
        m_planes[0] = m_buf.data();
        m_planes[1] = m_planes[0] + ptrdiff_t(width) * height;
        m_planes[2] = m_planes[1] + ptrdiff_t(width) * height / 4;
    }

    const char ct = frameheader.comptype;
    if (ct == 'N')
    {
        for (int p = 0; p < 3; ++p)
        {
            const int w = p ? width / 2 : width;
            const int h = p ? height / 2 : height;
            uint8_t *dst = frame->buf + frame->offsets[p];
            for (int y = 0; y < h; ++y)
                std::memset(dst + ptrdiff_t(y) * frame->pitches[p], p ? 127 : 0, size_t(w));
        }
        return true;
    }

    if (ct == 'L')
    {
        CopyPlanesToFrame(m_lastCt == '0' || m_lastCt == '3' ? m_buf2.data()
                                                             : m_buf.data(),
                          width, height, frame);
        return true;
    }

    m_lastCt = ct;
    const int len = frameheader.packetlength;
    lzo_uint outlen = 0;
    if (ct == '2' || ct == '3')
    {
        outlen = m_buf2.size();
        const int r = lzo1x_decompress_safe(strm, lzo_uint(len), m_buf2.data(),
                                            &outlen, nullptr);
        if (r != LZO_E_OK)
            LOG(VB_GENERAL, LOG_ERR, "minilzo: can't decompress illegal data");
    }

    if (ct == '0')
    {
        if (len < pictureSize)
            return false;
        CopyPlanesToFrame(strm, width, height, frame);
        return true;
    }
    if (ct == '3')
    {
        if (int64_t(outlen) != pictureSize)
            return false;
        CopyPlanesToFrame(m_buf2.data(), width, height, frame);
        return true;
    }

    if (ct == '1' || ct == '2')
    {
        const uint8_t *src = ct == '1' ? strm : m_buf2.data();
        const size_t srclen = ct == '1' ? size_t(len) : size_t(outlen);
        if (srclen < size_t(RTjpeg::kHeaderSize))
            return false;
        const int fw = src[6] | (src[7] << 8);
        const int fh = src[8] | (src[9] << 8);
        if (fw != width || fh != height || fw % 16 != 0 || fh % 16 != 0)
        {
            LOG(VB_PLAYBACK, LOG_ERR, LOC +
                QString("RTjpeg frame size %1x%2 does not match %3x%4")
                    .arg(fw).arg(fh).arg(width).arg(height));
            return false;
        }
        m_rtjd->Decompress(src, srclen, m_planes);
        CopyPlanesToFrame(m_buf.data(), width, height, frame);
        return true;
    }

    return DecodeLibavPicture(frameheader, strm, frame);
}

bool NuppelDecoder::DecodeLibavPicture(const NuppelFrameHeader &frameheader,
                                       const uint8_t *strm, VideoFrame_ *frame)
{
    if (!m_mpaVidCodec)
        InitAVCodecVideo(frameheader.comptype - '3');
    if (!m_mpaVidCtx)
        return false;

    int ret = 0;
    {
        QMutexLocker locker(avcodeclock);
        AVPacket *pkt = av_packet_alloc();
        if (!pkt)
            return false;
        pkt->data = const_cast<uint8_t *>(strm);
        pkt->size = frameheader.packetlength;
        // The buffer callback lends the codec this frame while it decodes.
        ret = avcodec_send_packet(m_mpaVidCtx, pkt);
        av_packet_free(&pkt);
        if (ret >= 0 || ret == AVERROR(EAGAIN))
            ret = avcodec_receive_frame(m_mpaVidCtx, m_picture);
        m_directFrame = nullptr;
    }
    if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
        return false;
    if (ret < 0)
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + QString("avcodec_decode_video returned: %1")
                .arg(ret));
        return false;
    }

    const bool inPlace = m_picture->data[0] == frame->buf + frame->offsets[0];
    bool ok = inPlace;
    if (!inPlace && m_picture->width >= m_videoWidth &&
        m_picture->height >= m_videoHeight)
    {
        AVFrame *dst = av_frame_alloc();
        if (dst)
        {
            for (int p = 0; p < 3; ++p)
            {
                dst->data[p] = frame->buf + frame->offsets[p];
                dst->linesize[p] = frame->pitches[p];
            }
            ok = zorv_sws_img_convert(dst, AV_PIX_FMT_YUV420P, m_picture,
                                      AVPixelFormat(m_picture->format),
                                      m_videoWidth, m_videoHeight) >= 0;
            av_frame_free(&dst);
        }
    }
    av_frame_unref(m_picture);
    return ok;
}

int NuppelDecoder::AcquireFrameBuffer(AVCodecContext *ctx, AVFrame *pic, int flags)
{
    auto *nd = static_cast<NuppelDecoder *>(ctx->opaque);
    VideoFrame_ *frame = nd ? nd->m_directFrame : nullptr;

    // The player's frame is lent only when the codec's picture, with the
    // margins and line alignment the codec asks for, fits inside it.
    bool fits = frame && frame->buf && nd->FrameFits(frame) &&
                (pic->format == AV_PIX_FMT_YUV420P || pic->format == AV_PIX_FMT_YUVJ420P);
    if (fits)
    {
        int w = pic->width;
        int h = pic->height;
        int align[AV_NUM_DATA_POINTERS] = {};
        avcodec_align_dimensions2(ctx, &w, &h, align);
        const int cw = (w + 1) / 2;
        fits = h <= frame->height &&
               frame->pitches[0] >= w && frame->pitches[1] >= cw &&
               frame->pitches[2] >= cw;
        for (int p = 0; p < 3 && fits; ++p)
            fits = align[p] > 0 && frame->pitches[p] % align[p] == 0;
    }
    if (!fits)
        return avcodec_default_get_buffer2(ctx, pic, flags);

    // One picture per frame: a second buffer asked for while decoding the
    // same packet comes from the library.
    nd->m_directFrame = nullptr;
    auto *lent = new LentFrame{nd->m_parent, frame};
    pic->buf[0] = av_buffer_create(frame->buf, 1, ReturnLentFrame, lent, 0);
    if (!pic->buf[0])
    {
        delete lent;
        return AVERROR(ENOMEM);
    }
    for (int p = 0; p < 3; ++p)
    {
        pic->data[p] = frame->buf + frame->offsets[p];
        pic->linesize[p] = frame->pitches[p];
    }
    pic->extended_data = pic->data;
    pic->opaque = frame;
    return 0;
}

// ---------------------------------------------------------- libav codecs

bool NuppelDecoder::InitAVCodecVideo(int codecNumber)
{
    if (m_mpaVidCodec)
        CloseVideoCodec();

    int number = codecNumber;
    if (m_hasExtendedData)
        number = nuppel_codec_number_of_fourcc(m_extradata.video_fourcc);
    const AVCodecID id = nuppel_codec_from_number(number);

    m_mpaVidCodec = id != AV_CODEC_ID_NONE ? avcodec_find_decoder(id) : nullptr;
    if (!m_mpaVidCodec)
    {
        if (m_hasExtendedData)
            LOG(VB_GENERAL, LOG_ERR, QString("couldn't find video codec (%1)")
                    .arg(m_extradata.video_fourcc));
        else
            LOG(VB_GENERAL, LOG_ERR, "couldn't find video codec");
        return false;
    }

    if ((m_mpaVidCodec->capabilities & AV_CODEC_CAP_DR1) && id != AV_CODEC_ID_MJPEG)
        m_directRendering = true;

    avcodec_free_context(&m_mpaVidCtx);
    m_mpaVidCtx = avcodec_alloc_context3(m_mpaVidCodec);
    if (!m_mpaVidCtx)
        return false;
    m_mpaVidCtx->codec_id = id;
    m_mpaVidCtx->codec_type = AVMEDIA_TYPE_VIDEO;
    m_mpaVidCtx->width = m_videoWidth;
    m_mpaVidCtx->height = m_videoHeight;
    m_mpaVidCtx->err_recognition = AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
    m_mpaVidCtx->bits_per_coded_sample = 12;

    if (m_directRendering)
    {
        m_mpaVidCtx->draw_horiz_band = nullptr;
        m_mpaVidCtx->get_buffer2 = AcquireFrameBuffer;
        m_mpaVidCtx->opaque = this;
    }

    if (!m_ffmpegExtradata.empty())
    {
        // Only the MJPEG decoder knows the option, privately; this finds
        // nothing on the context itself and is kept for older builds.
        av_opt_set_int(m_mpaVidCtx, "extern_huff", 1, 0);
        const size_t size = m_ffmpegExtradata.size();
        m_mpaVidCtx->extradata = static_cast<uint8_t *>(
            av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
        if (m_mpaVidCtx->extradata)
        {
            std::memcpy(m_mpaVidCtx->extradata, m_ffmpegExtradata.data(), size);
            m_mpaVidCtx->extradata_size = int(size);
        }
    }

    QMutexLocker locker(avcodeclock);
    if (avcodec_open2(m_mpaVidCtx, m_mpaVidCodec, nullptr) < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Couldn't find lavc video codec");
        return false;
    }
    return true;
}

bool NuppelDecoder::InitAVCodecAudio(AVCodecID codec)
{
    if (m_mpaAudCodec)
        CloseAudioCodec();

    AVCodecID id = codec;
    if (m_hasExtendedData)
    {
        if (m_extradata.audio_fourcc == nuv::FourCC("AC3 "))
            id = AV_CODEC_ID_AC3;
        else if (m_extradata.audio_fourcc == nuv::FourCC("LAME"))
            id = AV_CODEC_ID_MP3;
        else
            id = AV_CODEC_ID_NONE;
    }

    m_mpaAudCodec = id != AV_CODEC_ID_NONE ? avcodec_find_decoder(id) : nullptr;
    if (!m_mpaAudCodec)
    {
        if (m_hasExtendedData)
            LOG(VB_GENERAL, LOG_ERR, QString("couldn't find audio codec (%1)")
                    .arg(m_extradata.audio_fourcc));
        else
            LOG(VB_GENERAL, LOG_ERR, "couldn't find audio codec");
        return false;
    }

    avcodec_free_context(&m_mpaAudCtx);
    m_mpaAudCtx = avcodec_alloc_context3(m_mpaAudCodec);
    if (!m_mpaAudCtx)
        return false;
    m_mpaAudCtx->codec_id = id;
    m_mpaAudCtx->codec_type = AVMEDIA_TYPE_AUDIO;

    QMutexLocker locker(avcodeclock);
    if (avcodec_open2(m_mpaAudCtx, m_mpaAudCodec, nullptr) < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Couldn't find lavc audio codec");
        return false;
    }
    return true;
}

void NuppelDecoder::CloseVideoCodec(void)
{
    QMutexLocker locker(avcodeclock);
    if (m_mpaVidCodec)
        avcodec_free_context(&m_mpaVidCtx);
}

void NuppelDecoder::CloseAudioCodec(void)
{
    QMutexLocker locker(avcodeclock);
    if (m_mpaAudCodec)
        avcodec_free_context(&m_mpaAudCtx);
}

// ----------------------------------------------------------- seek reset

void NuppelDecoder::SeekReset(int64_t newkey, uint skipFrames, bool doFlush,
                              bool discardFrames)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("SeekReset(%1, %2, %3 flush, %4 discard)")
            .arg(newkey).arg(skipFrames)
            .arg(doFlush ? "do" : "don't").arg(discardFrames ? "do" : "don't"));

    QMutexLocker locker(avcodeclock);
    DecoderBase::SeekReset(newkey, skipFrames, doFlush, discardFrames);

    if (m_mpaVidCodec && m_mpaVidCtx && doFlush)
        avcodec_flush_buffers(m_mpaVidCtx);

    if (discardFrames && m_parent)
        m_parent->DiscardVideoFrames(doFlush);

    for (; skipFrames > 0 && m_atEof == kEofStateNone; --skipFrames)
    {
        GetFrame(kDecodeAV);
        if (m_decodedVideoFrame && m_parent)
            m_parent->DiscardVideoFrame(m_decodedVideoFrame);
    }
}

// ----------------------------------------------------------- raw frames

void NuppelDecoder::StoreRawFrame(const uint8_t *packet)
{
    StoredRawFrame raw;
    raw.header = m_frameHeader;
    if (packet && m_frameHeader.packetlength > 0)
    {
        raw.packet.assign(packet, packet + m_frameHeader.packetlength);
        raw.hasPacket = true;
    }
    m_storedFrames.push_back(std::move(raw));
}

int32_t NuppelDecoder::UpdateStoredFrameNum(int32_t frame)
{
    int32_t sum = 0;
    for (StoredRawFrame &raw : m_storedFrames)
    {
        if (raw.header.frametype == 'S' && raw.header.comptype == 'V')
        {
            raw.header.SetTimecode(frame);
            return sum;
        }
        sum += NuppelFrameHeader::kSize;
        if (raw.hasPacket)
            sum += int32_t(raw.packet.size());
    }
    return 0;
}

void NuppelDecoder::WriteStoredData(RingBuffer *rb, bool storevid,
                                    int32_t timecodeOffset)
{
    while (!m_storedFrames.empty())
    {
        StoredRawFrame &raw = m_storedFrames.front();
        if (raw.header.frametype != 'S')
        {
            raw.header.SetTimecode(static_cast<int32_t>(
                uint32_t(raw.header.timecode) - uint32_t(timecodeOffset)));
        }
        if (rb && (storevid || raw.header.frametype != 'V'))
        {
            rb->Write(raw.header.raw.data(), NuppelFrameHeader::kSize);
            if (raw.hasPacket)
                rb->Write(raw.packet.data(), uint(raw.packet.size()));
        }
        m_storedFrames.pop_front();
    }
}

void NuppelDecoder::ClearStoredData(void)
{
    m_storedFrames.clear();
}
