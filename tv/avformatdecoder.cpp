#include "avformatdecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/display.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "core/zorvcorecontext.h"
#include "devices/lcddevice.h"
#include "locale/iso639.h"
#include "logging/zorvlogging.h"

#include "audioplayer.h"
#include "avformatdecoder_p.h"
#include "cc608decoder.h"
#include "cc708decoder.h"
#include "codecnames.h"
#include "DVD/dvdringbuffer.h"
#include "interactivetv.h"
#include "avstreamlist.h"
#include "mediaformatbridge.h"
#include "mediaformatlookup.h"
#include "mpeg/h264parser.h"
#include "ringbuffer.h"
#include "ringbufferiobridge.h"
#include "teletextdecoder.h"
#include "videodisplayprofile.h"

// The decoder is written against one version of the media libraries: the
// bridge's data codec ids and the context fields it reads are theirs.
static_assert(LIBAVFORMAT_VERSION_MAJOR == 59, "built for libavformat 59");
static_assert(LIBAVCODEC_VERSION_MAJOR == 59, "built for libavcodec 59");

namespace
{
// Probing needs this many zero bytes after the data; the player's buffer
// holds exactly the bytes it read.
constexpr int kMaxProbeSize = 262112;  // 256 KiB less the room for padding

// The log bridge's state is process-wide, as the library's callback is.
QMutex            s_avLogLock;
QString           s_avFullLine;
std::atomic<bool> s_silenceAvLog {false};

using afd::Hex;
using afd::IdString;
using afd::TypeString;

float RationalToFloat(AVRational r)
{
    if (r.num == 0 || r.den == 0)
        return 0.0F;
    return static_cast<float>(av_q2d(r));
}

int NumSetting(const char *key, int defaultValue)
{
    return gCoreContext ? gCoreContext->GetNumSetting(key, defaultValue)
                        : defaultValue;
}

// Seconds and frame counts from a file's own numbers, held to the range of
// their type: a damaged header can claim any duration or chapter start.
int ClampToInt(double v)
{
    if (std::isnan(v))
        return 0;
    return static_cast<int>(std::clamp(v, static_cast<double>(INT_MIN),
                                       static_cast<double>(INT_MAX)));
}

int64_t ClampToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    // The largest doubles below 2^63 in magnitude.
    constexpr double kLimit = 9.2e18;
    return static_cast<int64_t>(std::clamp(v, -kLimit, kLimit));
}

bool IsFormat(const AVInputFormat *fmt, const char *name)
{
    return fmt && fmt->name && qstrcmp(fmt->name, name) == 0;
}

// A copy of the probe bytes with the zero padding the probes may read.
struct ProbeCopy
{
    ProbeCopy(const QString &filename, const char *buf, int size)
        : m_name(filename.toLatin1()),
          m_bytes(static_cast<size_t>(std::max(size, 0)) + AVPROBE_PADDING_SIZE, 0)
    {
        if (buf && size > 0)
            std::copy(buf, buf + size, m_bytes.begin());
        m_pd.filename = m_name.constData();
        m_pd.buf = m_bytes.data();
        m_pd.buf_size = std::max(size, 0);
        m_pd.mime_type = nullptr;
    }
    QByteArray           m_name;
    std::vector<uint8_t> m_bytes;
    AVProbeData          m_pd {};
};
} // namespace

// ---- small functions

float ChooseNormalizedFps(const char *formatName, const FpsInputs &in,
                          float *codecRateOut)
{
    const float avg = RationalToFloat(in.average);

    float codecRate = 0.0F;
    const float codecTb = RationalToFloat(in.codecTimeBase);
    if (codecTb > 0.0F)
        codecRate = 1.0F / codecTb / static_cast<float>(std::max(in.ticksPerFrame, 1));
    // A 90 kHz clock as time base says nothing about the frame rate; the
    // streams that do this are NTSC-like, so read it in 1001 units.
    if (codecRate > 121.0F && in.codecTimeBase.den > 10000 &&
        in.codecTimeBase.num == 1)
    {
        const float tick = 1001.0F / static_cast<float>(in.codecTimeBase.den);
        if (tick > 0.0F)
            codecRate = 1.0F / tick;
    }

    const float containerTb = RationalToFloat(in.containerTimeBase);
    const float container = containerTb > 0.0F ? 1.0F / containerTb : 0.0F;
    const float estimated = RationalToFloat(in.estimated);

    if (codecRateOut)
        *codecRateOut = codecRate;

    auto inRange = [](float rate) { return rate > 3.0F && rate < 121.0F; };
    const char *name = formatName ? formatName : "";

    if ((strstr(name, "matroska") || strstr(name, "mov")) && inRange(avg))
        return avg;
    if (strstr(name, "avi") && inRange(container))
        return container;
    if (inRange(codecRate))
        return codecRate;
    if (inRange(container))
        return container;
    if (inRange(estimated))
        return estimated;
    if (inRange(avg))
        return avg;
    return 30000.0F / 1001.0F;
}

int64_t wrap_masked_delta(int64_t value, int64_t base, int bits)
{
    const uint64_t mask = bits < 64 ? (UINT64_C(1) << bits) - 1 : ~UINT64_C(0);
    return static_cast<int64_t>(
        (static_cast<uint64_t>(value) - static_cast<uint64_t>(base)) & mask);
}

void video_dimensions_of(const AVCodecContext *ctx, int &width, int &height)
{
    width = ctx->width >> ctx->lowres;
    height = ctx->height >> ctx->lowres;
}

float aspect_of_codec(const AVCodecContext *ctx)
{
    float aspect = 0.0F;
    if (ctx->sample_aspect_ratio.num && ctx->height)
    {
        aspect = static_cast<float>(av_q2d(ctx->sample_aspect_ratio) * ctx->width) /
                 static_cast<float>(ctx->height);
    }
    if (aspect <= 0.0F || aspect > 6.0F)
    {
        aspect = ctx->height ? static_cast<float>(ctx->width) / ctx->height
                             : 4.0F / 3.0F;
    }
    return aspect;
}

float aspect_of_h264(const H264Parser &parser)
{
    float aspect = 0.0F;
    const uint32_t code = parser.GetAspectRatio();
    switch (code)
    {
        case 0:
        case 2: aspect = 4.0F / 3.0F; break;
        case 3: aspect = 16.0F / 9.0F; break;
        case 4: aspect = 2.21F; break;
        default: aspect = static_cast<float>(code) * 0.000001F; break;
    }
    if (aspect <= 0.0F || aspect > 6.0F)
    {
        const uint32_t w = parser.PictureWidth();
        const uint32_t h = parser.PictureHeight();
        aspect = (w && h) ? static_cast<float>(w) / h : 4.0F / 3.0F;
    }
    return aspect;
}

int get_canonical_language_key(const QString &text)
{
    if (text.length() <= 1)
        return iso639_str3_to_key("und");

    if (text.length() == 2)
    {
        QString str3 = iso639_str2_to_str3(text);
        if (str3.length() < 3)
            str3 = "und";
        return iso639_key_to_canonical_key(iso639_str3_to_key(str3));
    }

    const QByteArray three = text.left(3).toLatin1();
    return iso639_key_to_canonical_key(iso639_str3_to_key(three.constData()));
}

// ---- the log bridge

void zorv_av_log(void *ptr, int level, const char *fmt, va_list vl)
{
    if (s_silenceAvLog.load(std::memory_order_relaxed) || verboseMask == VB_NONE)
        return;

    uint64_t mask = VB_GENERAL;
    LogLevel_t verbose_level = LOG_EMERG;
    switch (level)
    {
        case AV_LOG_PANIC:
            verbose_level = LOG_EMERG;
            break;
        case AV_LOG_FATAL:
            verbose_level = LOG_CRIT;
            break;
        case AV_LOG_ERROR:
            verbose_level = LOG_ERR;
            mask |= VB_LIBAV;
            break;
        case AV_LOG_WARNING:
        case AV_LOG_INFO:
        case AV_LOG_VERBOSE:
        case AV_LOG_DEBUG:
            verbose_level = LOG_DEBUG;
            mask |= VB_LIBAV;
            break;
        default:
            return;
    }

    if (!VERBOSE_LEVEL_CHECK(mask, verbose_level))
        return;

    QMutexLocker locker(&s_avLogLock);

    if (s_avFullLine.isEmpty() && ptr)
    {
        const AVClass *avc = *static_cast<AVClass **>(ptr);
        s_avFullLine = QString::asprintf("[%s @ %p] ", avc->item_name(ptr),
                                         static_cast<const void *>(avc));
    }

    char str[256];
    va_list copy;
    va_copy(copy, vl);
    const int bytes = vsnprintf(str, sizeof(str), fmt, copy);
    va_end(copy);
    if (bytes > 255)
    {
        LOG(VB_GENERAL, LOG_WARNING,
            QString("Libav log output truncated %1 of %2 bytes written")
                .arg(255).arg(bytes));
        str[254] = '\n';
    }
    else if (bytes < 0)
    {
        return;
    }

    s_avFullLine += QString::fromUtf8(str);
    if (s_avFullLine.endsWith("\n"))
    {
        if (VERBOSE_LEVEL_CHECK(mask, verbose_level) && verbose_level >= 0)
        {
            LogPrintText(mask, verbose_level, __FILE__, __LINE__, "zorv_av_log",
                         s_avFullLine.trimmed());
        }
        s_avFullLine.clear();
    }
}

// ---- construction

AvFormatDecoder::AvFormatDecoder(ZorvPlayer *parent, const ProgramInfo &pginfo,
                                 PlayerFlags flags)
    : DecoderBase(parent, pginfo),
      m_isDbIgnored(gCoreContext && gCoreContext->IsDatabaseIgnored()),
      m_h264Parser(new H264Parser()),
      m_playerFlags(flags)
{
    m_ccd608 = new CC608Decoder(parent ? parent->GetCC608Reader() : nullptr);
    m_ccd608->SetIgnoreTimecode(true);
    m_ccd708 = new CC708Decoder(parent ? parent->GetCC708Reader() : nullptr);
    m_ttd = new TeletextDecoder(parent ? parent->GetTeletextReader() : nullptr);
    m_audioSamples = static_cast<uint8_t *>(av_mallocz(kAudioSamplesSize));
    m_audioIn.m_sampleSize = -32;

    av_log_set_level(VERBOSE_LEVEL_CHECK(VB_LIBAV, LOG_ANY) ? AV_LOG_DEBUG
                                                            : AV_LOG_ERROR);
    av_log_set_callback(zorv_av_log);

    if (parent)
        m_itv = parent->GetInteractiveTV();

    for (int b = 0; b < 128; ++b)
    {
        int ones = 0;
        for (int bit = 0; bit < 7; ++bit)
            ones += (b >> bit) & 1;
        const int p = ones & 1;
        m_cc608Parity[b] = p;
        m_cc608Parity[b + 128] = 1 - p;
    }
    RequireIdrKeyframes(true);

    LOG(VB_PLAYBACK, LOG_DEBUG, LOC + QString("PlayerFlags: 0x%1")
        .arg(static_cast<int>(m_playerFlags), 0, 16));
}

AvFormatDecoder::~AvFormatDecoder()
{
    for (AVPacket *pkt : m_storedPackets)
        av_packet_free(&pkt);
    m_storedPackets.clear();
    for (AVPacket *pkt : m_pendingSeekPackets)
        av_packet_free(&pkt);
    m_pendingSeekPackets.clear();

    CloseFormatContext();

    delete m_ccd608;
    delete m_ccd708;
    delete m_ttd;
    delete m_h264Parser;

    sws_freeContext(m_swsCtx);
    av_frame_free(&m_picture);
    av_freep(&m_audioSamples);
    delete m_ioBridge;

    if (LCD *lcd = LCD::Get())
    {
        lcd->setAudioFormatLEDs(AUDIO_AC3, false);
        lcd->setVideoFormatLEDs(VIDEO_MPG, false);
        lcd->setVariousLEDs(VARIOUS_SPDIF, false);
        lcd->setVariousLEDs(VARIOUS_HDTV, false);
        lcd->setSpeakerLEDs(SPEAKER_71, false);
    }
}

// ---- class operations

bool AvFormatDecoder::CanHandle(char testbuf[], const QString &filename,
                                int testbufsize)
{
    int required = 25;
    if (testbufsize + 32 > 262144)
    {
        testbufsize = kMaxProbeSize;
        required = 0;
    }
    else if (testbufsize * 2 >= 262144)
    {
        required = 24;
    }

    ProbeCopy probe(filename, testbuf, testbufsize);
    int score = 0;
    const AVInputFormat *fmt = MediaFormatProbeInputFormat(&probe.m_pd, 1, &score);
    return fmt && score > required;
}

void AvFormatDecoder::RegisterDecoderNames(RenderOptionRefs &opts)
{
    opts.decoders.append("ffmpeg");
    opts.equivDecoders["ffmpeg"].append("nuppel");
    opts.equivDecoders["ffmpeg"].append("dummy");
}

// ---- opening and closing

int AvFormatDecoder::OpenFile(RingBuffer *rbuffer, bool novideo,
                              char *testbuf, int testbufsize)
{
    CloseFormatContext();
    m_ringBuffer = rbuffer;
    if (!m_ringBuffer)
        return -1;
    m_processFrames = !m_ringBuffer->IsDVD();

    delete m_ioBridge;
    m_ioBridge = new RingBufferIOBridge(m_ringBuffer);

    const QString fnames = m_ringBuffer->GetFilename();
    const QString safeName = m_ringBuffer->GetSafeFilename();
    const QByteArray fnamea = fnames.toLatin1();
    const char *filename = fnamea.constData();

    if (testbufsize + 32 > 262144)
        testbufsize = kMaxProbeSize;
    const AVInputFormat *fmt = nullptr;
    {
        ProbeCopy probe(fnames, testbuf, testbufsize);
        int score = 0;
        fmt = MediaFormatProbeInputFormat(&probe.m_pd, 1, &score);
    }
    if (!fmt)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Probe failed for file: \"%1\".").arg(safeName));
        return -1;
    }

    if (IsFormat(fmt, "mpegts") && NumSetting("FFMPEGTS", 0))
    {
        const AVInputFormat *fmt2 = MediaFormatFindInputFormat("mpegts-ffmpeg");
        if (fmt2)
        {
            fmt = fmt2;
            LOG(VB_PLAYBACK, LOG_INFO, LOC + "Using FFmpeg MPEG-TS demuxer (forced)");
        }
    }

    int err = 0;
    bool found = false;
    for (int tries = 0; tries < 2 && !found; ++tries)
    {
        m_ic = avformat_alloc_context();
        if (!m_ic)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Could not allocate format context.");
            return -1;
        }

        InitByteContext();
        AVIOContext *avio = m_ic->pb;

        err = OpenInput(fmt, filename);
        if (err >= 0)
        {
            found = true;
            break;
        }
        // The failed open freed the context, not our byte context.
        m_ic = nullptr;
        RingBufferIOBridge::FreeIOContext(&avio);

        const AVInputFormat *stock = MediaFormatFindInputFormat("mpegts-ffmpeg");
        if (MediaFormatIsOurDemuxer(fmt) && stock)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("avformat_open_input failed with '%1' error.").arg(err));
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Attempting using original FFmpeg MPEG-TS demuxer.");
            fmt = stock;
            continue;
        }
        break;
    }

    if (!found)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("avformat err(%1) on avformat_open_input call.").arg(err));
        return -1;
    }

    const int ret = RunStreamAnalysis();
    if (ret < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not find codec parameters. " +
            QString("file was \"%1\".").arg(safeName));
        CloseFormatContext();
        return -1;
    }

    if (MediaFormatBridge *bridge = MediaFormatGetBridge(m_ic))
    {
        if (m_ringBuffer->IsDVD())
            bridge->m_streamsChanged = HandleDVDStreamChange;
        else if (m_ringBuffer->IsBD())
            bridge->m_streamsChanged = HandleBDStreamChange;
        else
            bridge->m_streamsChanged = HandleStreamChange;
        bridge->m_streamsChangedOpaque = this;
    }

    if (!m_liveTV && !m_ringBuffer->IsDisc())
        EstimateTimingsFromVideo();

    if (ScanStreams(novideo) == -1)
        return -1;

    // Track selection at open runs without the codec lock; it is the
    // opening thread's alone until the decoder thread starts.
    for (uint i = 0; i < kTrackTypeCount; ++i)
        AutoSelectTrack(i);

    if (!m_itv && m_parent)
        m_itv = m_parent->GetInteractiveTV();
    if (m_itv)
    {
        int initialAudio = -1;
        int initialVideo = -1;
        m_itv->GetInitialStreams(initialAudio, initialVideo);
        if (initialAudio >= 0)
            SetAudioByComponentTag(initialAudio);
        if (initialVideo >= 0)
            SetVideoByComponentTag(initialVideo);
    }

    const bool isAvi = IsFormat(m_ic->iformat, "avi");
    if (isAvi)
        m_dontSyncPositionMap = true;

    if (!m_recordingHasPositionMap && !m_isDbIgnored && !m_dontSyncPositionMap &&
        (m_playbackInfo || m_liveTV || m_watchingRecording))
    {
        m_recordingHasPositionMap |= SyncPositionMap();
        if (m_recordingHasPositionMap && !m_liveTV && !m_watchingRecording)
        {
            m_hasFullPositionMap = true;
            m_gopSet = true;
        }
    }

    int64_t dur = 0;
    if (m_playbackInfo)
        dur = m_playbackInfo->QueryTotalDuration() / 1000000;
    if (dur == 0)
    {
        if (m_ic->duration == AV_NOPTS_VALUE && !m_liveTV &&
            !m_ringBuffer->IsDisc())
        {
            EstimateTimings(0);
        }
        if (m_ic->duration != AV_NOPTS_VALUE)
            dur = m_ic->duration / 1000000;
    }
    if (dur > 0 && !m_liveTV && !m_watchingRecording && m_parent)
        m_parent->SetDuration(ClampToInt(static_cast<double>(dur)));

    MediaFormatBridge *bridge = MediaFormatGetBridge(m_ic);
    if (!m_recordingHasPositionMap && !m_liveTV)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            "Recording has no position -- using libavformat seeking.");
        if (m_parent)
        {
            if (dur > 0)
            {
                m_parent->SetFileLength(ClampToInt(static_cast<double>(dur)),
                                        ClampToInt(static_cast<double>(dur) * m_fps));
            }
            else
            {
                // Without a bit rate there is no length to estimate.
                float length = 0.0F;
                if (m_bitrate > 0)
                {
                    const float bytesPerSec = static_cast<float>(m_bitrate) / 8.0F / 2.0F;
                    length = static_cast<float>(m_ringBuffer->GetRealFileSize()) /
                             bytesPerSec;
                    if (length < 0.0F)
                        length = 0.0F;
                }
                m_parent->SetFileLength(ClampToInt(length),
                                        ClampToInt(static_cast<double>(length) * m_fps));
            }
        }
        m_keyframeDist = isAvi ? 1 : 15;
        m_positionMapType = MARK_GOP_BYFRAME;
        m_dontSyncPositionMap = true;
        if (bridge)
            bridge->m_buildIndex = 1;
    }
    else if (bridge)
    {
        bridge->m_buildIndex = 0;
    }

    av_dump_format(m_ic, 0, safeName.toLatin1().constData(), 0);

    if (m_hasFullPositionMap)
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "Position map found");
    else if (m_recordingHasPositionMap)
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "Partial position map found");
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Successfully opened decoder for file: \"%1\". novideo(%2)")
            .arg(safeName).arg(novideo ? 1 : 0));

    for (unsigned int i = 0; i < m_ic->nb_chapters; ++i)
    {
        const AVChapter *ch = m_ic->chapters[i];
        const double s = static_cast<double>(ch->start) * ch->time_base.num /
                         ch->time_base.den;
        const int64_t whole = ClampToInt64(s);
        const long long hours = whole / 3600;
        const long long minutes = whole / 60 - hours * 60;
        const double secs = s - static_cast<double>((whole / 60) * 60);
        const int64_t framenum = ClampToInt64(s * m_fps);
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("Chapter %1 found @ [%2:%3:%4]->%5")
                .arg(QString::asprintf("%02d", i + 1))
                .arg(QString::asprintf("%02lld", hours))
                .arg(QString::asprintf("%02lld", minutes))
                .arg(QString::asprintf("%06.3f", secs))
                .arg(framenum));
    }

    if (getenv("FORCE_DTS_TIMESTAMPS"))
        m_forceDtsTimestamps = true;

    if (m_ringBuffer->IsDVD())
    {
        if (!m_ringBuffer->StartFromBeginning())
            return -1;
        m_ringBuffer->IgnoreWaitStates(false);
        Reset(true, true, true);
        m_processFrames = true;
    }

    return m_recordingHasPositionMap ? 1 : 0;
}

void AvFormatDecoder::InitByteContext(void)
{
    const int bufSize = m_ringBuffer->BestBufferSize();
    const bool streamed = m_ringBuffer->IsStreamed();
    m_ic->pb = RingBufferIOBridge::AllocIOContext(m_ioBridge, false);
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Buffer size: %1, streamed %2")
        .arg(bufSize).arg(streamed ? 1 : 0));
}

int AvFormatDecoder::RunStreamAnalysis(void)
{
    QMutexLocker locker(avcodeclock);
    if (!VERBOSE_LEVEL_CHECK(VB_LIBAV, LOG_DEBUG))
        s_silenceAvLog = true;
    if (m_ioBridge)
        m_ioBridge->SetProbing(m_ringBuffer->IsStreamed());
    const int ret = avformat_find_stream_info(m_ic, nullptr);
    s_silenceAvLog = false;
    if (m_ioBridge)
        m_ioBridge->SetProbing(false);
    return ret;
}

void AvFormatDecoder::CloseStreamCodecs(void)
{
    if (!m_ic)
        return;
    for (unsigned int i = 0; i < m_ic->nb_streams; ++i)
    {
        QMutexLocker locker(avcodeclock);
        FreeCodecContext(m_ic->streams[i]);
    }
}

void AvFormatDecoder::CloseFormatContext(void)
{
    if (m_ic)
    {
        CloseStreamCodecs();
        {
            // Codec contexts of streams the demuxer removed go too.
            QMutexLocker locker(avcodeclock);
            for (OwnedCodec &c : m_codecs)
                avcodec_free_context(&c.ctx);
            m_codecs.clear();
        }
        // The byte context is ours: closing a custom-I/O context leaves it.
        AVIOContext *avio = m_ic->pb;
        MediaFormatCloseInput(&m_ic);
        RingBufferIOBridge::FreeIOContext(&avio);
    }
    m_h264Parser->Reset();
}

void AvFormatDecoder::Reset(bool reset_video_data, bool seek_reset,
                            bool reset_file)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Reset: Video %1, Seek %2, File %3")
        .arg(reset_video_data ? 1 : 0).arg(seek_reset ? 1 : 0)
        .arg(reset_file ? 1 : 0));

    if (seek_reset)
        SeekReset(0, 0, true, false);

    DecoderBase::Reset(reset_video_data, false, reset_file);

    if (reset_video_data)
    {
        m_seenGop = false;
        m_seqCount = 0;
    }
}

void AvFormatDecoder::SetEof(bool eof)
{
    if (!eof && m_ic && m_ic->pb)
    {
        LOG(VB_GENERAL, LOG_NOTICE, LOC +
            QString("Resetting byte context eof (livetv %1 was eof %2)")
                .arg(m_liveTV ? 1 : 0).arg(m_ic->pb->eof_reached));
        m_ic->pb->eof_reached = 0;
    }
    DecoderBase::SetEof(eof);
}

int AvFormatDecoder::OpenInput(const AVInputFormat *fmt, const char *filename)
{
    return MediaFormatOpenInput(&m_ic, filename, fmt, nullptr);
}

void AvFormatDecoder::EstimateTimings(int64_t oldOffset)
{
    av_estimate_timings(m_ic, oldOffset);
}

void HandleStreamChange(void *data)
{
    auto *decoder = static_cast<AvFormatDecoder *>(data);
    const int cnt = decoder->m_ic ? static_cast<int>(decoder->m_ic->nb_streams) : 0;
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("streams_changed 0x%1 -- stream count %2").arg(Hex(decoder)).arg(cnt));
    decoder->SeekReset(0, 0, true, true);
    QMutexLocker locker(avcodeclock);
    decoder->ScanStreams(false);
}

void HandleDVDStreamChange(void *data)
{
    auto *decoder = static_cast<AvFormatDecoder *>(data);
    const int cnt = decoder->m_ic ? static_cast<int>(decoder->m_ic->nb_streams) : 0;
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("streams_changed 0x%1 -- stream count %2").arg(Hex(decoder)).arg(cnt));
    QMutexLocker locker(avcodeclock);
    decoder->ScanStreams(true);
}

void HandleBDStreamChange(void *data)
{
    auto *decoder = static_cast<AvFormatDecoder *>(data);
    LOG(VB_PLAYBACK, LOG_INFO, LOC + "resetting");
    QMutexLocker locker(avcodeclock);
    decoder->Reset(true, false, false);
    decoder->CloseStreamCodecs();
    decoder->RunStreamAnalysis();
    decoder->ScanStreams(false);
}

// ---- codec contexts

AVCodecContext *AvFormatDecoder::GetCodecContext(const AVStream *st)
{
    if (!st)
        return nullptr;
    for (OwnedCodec &c : m_codecs)
        if (c.stream == st)
            return c.ctx;
    AVCodecContext *ctx = avcodec_alloc_context3(nullptr);
    if (!ctx)
        return nullptr;
    if (avcodec_parameters_to_context(ctx, st->codecpar) < 0)
    {
        avcodec_free_context(&ctx);
        return nullptr;
    }
    ctx->pkt_timebase = st->time_base;
    m_codecs.push_back({st, ctx});
    return ctx;
}

void AvFormatDecoder::FreeCodecContext(const AVStream *st)
{
    for (auto it = m_codecs.begin(); it != m_codecs.end(); ++it)
    {
        if (it->stream == st)
        {
            avcodec_free_context(&it->ctx);
            m_codecs.erase(it);
            return;
        }
    }
}

void AvFormatDecoder::ReplaceCodecContext(const AVStream *st, AVCodecContext *ctx)
{
    FreeCodecContext(st);
    if (st && ctx)
        m_codecs.push_back({st, ctx});
}

bool AvFormatDecoder::IsDualLanguage(const AVStream *st) const
{
    const MediaFormatBridge *bridge = m_ic ? MediaFormatGetBridge(m_ic) : nullptr;
    return bridge && bridge->StreamInfo(st).dualLanguage;
}

void AvFormatDecoder::SetDualLanguage(const AVStream *st, bool dual)
{
    if (MediaFormatBridge *bridge = m_ic ? MediaFormatGetBridge(m_ic) : nullptr)
        bridge->StreamInfoRef(st).dualLanguage = dual;
}

// ---- stream scanning

int AvFormatDecoder::ScanStreams(bool novideo)
{
    m_bitrate = 0;
    int scanerror = 0;
    bool unknownbitrate = false;

    m_tracks[kTrackTypeAttachment].clear();
    m_tracks[kTrackTypeAudio].clear();
    m_tracks[kTrackTypeSubtitle].clear();
    m_tracks[kTrackTypeTeletextCaptions].clear();
    m_tracks[kTrackTypeTeletextMenu].clear();
    m_tracks[kTrackTypeRawText].clear();
    if (!novideo)
    {
        m_tracks[kTrackTypeVideo].clear();
        m_selectedTrack[kTrackTypeVideo].m_streamIndex = -1;
        m_fps = 0;
    }

    std::map<int, uint> langCounts;
    std::map<int, uint> subLangCounts;
    uint audioIndex = 0;
    uint subtitleIndex = 0;

    if (m_ringBuffer && m_ringBuffer->IsDVD() &&
        m_ringBuffer->DVD()->AudioStreamsChanged())
    {
        m_ringBuffer->DVD()->AudioStreamsChanged(false);
        RemoveAudioStreams();
    }

    // Contexts of streams that left the container go with them.
    for (auto it = m_codecs.begin(); it != m_codecs.end();)
    {
        bool present = false;
        for (unsigned int i = 0; i < m_ic->nb_streams && !present; ++i)
            present = m_ic->streams[i] == it->stream;
        if (present)
        {
            ++it;
        }
        else
        {
            avcodec_free_context(&it->ctx);
            it = m_codecs.erase(it);
        }
    }

    for (unsigned int strm = 0; strm < m_ic->nb_streams; ++strm)
    {
        AVStream *st = m_ic->streams[strm];
        AVCodecParameters *par = st->codecpar;
        AVCodecContext *enc = GetCodecContext(st);
        if (!enc)
            continue;

        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("Stream #%1, has id 0x%2 codec id %3, type %4, bitrate %5 at 0x%6")
                .arg(strm).arg(st->id, 0, 16).arg(IdString(par->codec_id))
                .arg(TypeString(par->codec_type)).arg(enc->bit_rate).arg(Hex(st)));

        switch (par->codec_type)
        {
            case AVMEDIA_TYPE_VIDEO:
            {
                if (par->codec_id == AV_CODEC_ID_NONE)
                {
                    LOG(VB_GENERAL, LOG_ERR, LOC +
                        QString("Stream #%1 has an unknown video codec id, skipping.")
                            .arg(strm));
                    continue;
                }
                if (enc->bit_rate == 0)
                {
                    enc->bit_rate = 500000;
                    unknownbitrate = true;
                }
                m_bitrate += static_cast<uint>(enc->bit_rate);
                break;
            }
            case AVMEDIA_TYPE_AUDIO:
            {
                if (avcodec_is_open(enc))
                {
                    LOG(VB_GENERAL, LOG_WARNING, LOC +
                        QString("Warning, audio codec 0x%1 id(%2) type (%3) "
                                "already open, leaving it alone.")
                            .arg(Hex(enc)).arg(IdString(par->codec_id))
                            .arg(TypeString(par->codec_type)));
                }
                LOG(VB_GENERAL, LOG_INFO, LOC + QString("codec %1 has %2 channels")
                    .arg(IdString(par->codec_id)).arg(enc->ch_layout.nb_channels));
                m_bitrate += static_cast<uint>(enc->bit_rate);
                break;
            }
            case AVMEDIA_TYPE_DATA:
            {
                ScanTeletextCaptions(static_cast<int>(strm));
                m_bitrate += static_cast<uint>(enc->bit_rate);
                LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("data codec (%1)")
                    .arg(TypeString(par->codec_type)));
                break;
            }
            case AVMEDIA_TYPE_SUBTITLE:
            {
                if (par->codec_id == AV_CODEC_ID_DVB_TELETEXT)
                    ScanTeletextCaptions(static_cast<int>(strm));
                if (IsRawTextCodec(par->codec_id))
                    ScanRawTextCaptions(static_cast<int>(strm));
                m_bitrate += static_cast<uint>(enc->bit_rate);
                LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("subtitle codec (%1)")
                    .arg(TypeString(par->codec_type)));
                break;
            }
            case AVMEDIA_TYPE_ATTACHMENT:
            {
                if (par->codec_id == AV_CODEC_ID_TTF)
                {
                    m_tracks[kTrackTypeAttachment].emplace_back(
                        static_cast<int>(strm), 0, 0, st->id, 0);
                }
                m_bitrate += static_cast<uint>(enc->bit_rate);
                LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Attachment codec (%1)")
                    .arg(TypeString(par->codec_type)));
                break;
            }
            default:
            {
                m_bitrate += static_cast<uint>(enc->bit_rate);
                LOG(VB_PLAYBACK, LOG_ERR, LOC + QString("Unknown codec type (%1)")
                    .arg(TypeString(par->codec_type)));
                break;
            }
        }

        if (par->codec_type != AVMEDIA_TYPE_SUBTITLE &&
            par->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE &&
            (par->codec_id == AV_CODEC_ID_DVB_TELETEXT ||
             IsRawTextCodec(par->codec_id)))
            continue;

        LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Looking for decoder for %1")
            .arg(IdString(par->codec_id)));

        if (par->codec_id == AV_CODEC_ID_PROBE)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Probing of stream #%1 unsuccesful, ignoring.").arg(strm));
            continue;
        }

        const AVCodec *codec = avcodec_find_decoder(par->codec_id);
        if (!codec)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Could not find decoder for codec (%1), ignoring.")
                    .arg(IdString(par->codec_id)));
            if (VERBOSE_LEVEL_CHECK(VB_LIBAV, LOG_ANY))
                codec = FindDecoderByWalk(par->codec_id);
            if (!codec)
                continue;
        }

        if (avcodec_is_open(enc) && enc->codec_id != par->codec_id)
        {
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                QString("Already opened codec not matching (%1 vs %2). Reopening")
                    .arg(IdString(par->codec_id)).arg(IdString(enc->codec_id)));
            // A closed context cannot be opened again: make a new one.
            QMutexLocker locker(avcodeclock);
            FreeCodecContext(st);
            enc = GetCodecContext(st);
            if (!enc)
                continue;
        }

        if (!avcodec_is_open(enc) && !OpenAVCodec(enc, codec))
            continue;

        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE)
        {
            const bool forced = (st->disposition & AV_DISPOSITION_FORCED) != 0;
            const int lang = GetSubtitleLanguage(subtitleIndex, strm);
            const int langIndex = static_cast<int>(subLangCounts[lang]++);
            subtitleIndex++;
            m_tracks[kTrackTypeSubtitle].emplace_back(
                static_cast<int>(strm), lang, langIndex, st->id, 0, 0,
                false, false, forced, kAudioTypeNormal);
            LOG(VB_PLAYBACK, LOG_INFO, LOC +
                QString("Subtitle track #%1 is A/V stream #%2 "
                        "and is in the %3 language(%4).")
                    .arg(m_tracks[kTrackTypeSubtitle].size()).arg(strm)
                    .arg(iso639_key_toName(lang)).arg(lang));
        }

        if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        {
            const int lang = GetAudioLanguage(audioIndex, strm);
            const AudioTrackType type = GetAudioTrackType(strm);
            int channels = enc->ch_layout.nb_channels;
            const int langIndex = static_cast<int>(langCounts[lang]++);
            audioIndex++;

            if (IsDualLanguage(st))
            {
                m_tracks[kTrackTypeAudio].emplace_back(
                    static_cast<int>(strm), lang, langIndex, st->id, channels,
                    false, false, false, type);
                const int langIndex2 = static_cast<int>(langCounts[lang]++);
                m_tracks[kTrackTypeAudio].emplace_back(
                    static_cast<int>(strm), lang, langIndex2, st->id, channels,
                    true, false, false, type);
            }
            else
            {
                int logicalStreamId = st->id;
                if (m_ringBuffer && m_ringBuffer->IsDVD())
                {
                    logicalStreamId = m_ringBuffer->DVD()->GetAudioTrackNum(
                        static_cast<uint>(st->id));
                    channels = m_ringBuffer->DVD()->GetNumAudioChannels(logicalStreamId);
                }
                if (logicalStreamId == -1)
                    continue;
                m_tracks[kTrackTypeAudio].emplace_back(
                    static_cast<int>(strm), lang, langIndex, logicalStreamId,
                    channels, false, false, false, type);
            }

            LOG(VB_AUDIO, LOG_INFO, LOC +
                QString("Audio Track #%1, of type (%2) is A/V stream #%3 (id=0x%4) "
                        "and has %5 channels in the %6 language(%7).")
                    .arg(m_tracks[kTrackTypeAudio].size()).arg(toString(type))
                    .arg(strm).arg(st->id, 0, 16).arg(enc->ch_layout.nb_channels)
                    .arg(iso639_key_toName(lang)).arg(lang));
        }
    }

    if (!novideo)
        ScanVideoStream(scanerror);

    if (m_ic->bit_rate > static_cast<int64_t>(m_bitrate))
        m_bitrate = static_cast<uint>(m_ic->bit_rate);
    if (m_bitrate > 0)
    {
        m_bitrate = (m_bitrate + 999) / 1000;
        if (m_ringBuffer)
            m_ringBuffer->UpdateRawBitrate(m_bitrate);
    }

    if (m_ringBuffer)
    {
        m_ringBuffer->SetBufferSizeFactors(
            unknownbitrate, m_ic->iformat && strstr(m_ic->iformat->name, "matroska"));
    }

    PostProcessTracks();

    for (uint i = 0; i < kTrackTypeCount; ++i)
        m_currentTrack[i] = -1;

    if (m_audio && m_audio->HasAudioIn() && m_tracks[kTrackTypeAudio].empty())
    {
        m_audio->SetAudioParams(kFormatNone, -1, -1, AV_CODEC_ID_NONE, -1, false, -1);
        m_audio->ReinitAudio();
    }

    if (m_selectedTrack[kTrackTypeVideo].m_streamIndex == -1)
    {
        const QString tvformat = gCoreContext
            ? gCoreContext->GetSetting("TVFormat").toLower() : QString();
        if (tvformat == "ntsc" || tvformat == "ntsc-jp" ||
            tvformat == "pal-m" || tvformat == "atsc")
            m_fps = 29.97;
        else
            m_fps = 25.0;
        if (m_parent)
            m_parent->SetVideoParams(-1, -1, m_fps, -1);
    }

    if (m_parent && m_parent->IsErrored())
        scanerror = -1;

    ScanCarouselBootInfo();

    return scanerror;
}

void AvFormatDecoder::ScanVideoStream(int &scanerror)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + "Trying to select best video track");
    const AVCodec *codec = nullptr;
    const int selTrack = av_find_best_stream(m_ic, AVMEDIA_TYPE_VIDEO, -1, -1,
                                             &codec, 0);
    if (selTrack < 0)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "No video track found/selected.");
        return;
    }

    AVStream *st = m_ic->streams[selTrack];
    AVCodecContext *enc = GetCodecContext(st);
    if (!enc)
        return;

    DecoderStreamInfo si(selTrack, 0, 0, 0, 0);
    m_tracks[kTrackTypeVideo].push_back(si);
    m_selectedTrack[kTrackTypeVideo] = si;

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Selected track #%1 (id 0x%2 codec id %3, type %4, bitrate %5 at 0x%6)")
            .arg(selTrack).arg(st->id, 0, 16).arg(IdString(enc->codec_id))
            .arg(TypeString(enc->codec_type)).arg(enc->bit_rate).arg(Hex(st)));

    m_codecIsMpeg = enc->codec_id == AV_CODEC_ID_MPEG1VIDEO ||
                    enc->codec_id == AV_CODEC_ID_MPEG2VIDEO;
    m_h264Parser->Reset();

    int width = 0;
    int height = 0;
    video_dimensions_of(enc, width, height);
    width = std::max(width, 16);
    height = std::max(height, 16);
    uint threadCount = 1;
    if (!m_isDbIgnored)
    {
        VideoDisplayProfile vdp;
        vdp.SetInput(QSize(width, height));
        threadCount = vdp.GetMaxCPUs();
        if (!vdp.IsSkipLoopEnabled())
            enc->skip_loop_filter = AVDISCARD_NONKEY;
    }

    switch (enc->codec_id)
    {
        case AV_CODEC_ID_MPEG1VIDEO: m_videoCodecId = kCodec_MPEG1; break;
        case AV_CODEC_ID_MPEG2VIDEO: m_videoCodecId = kCodec_MPEG2; break;
        case AV_CODEC_ID_H263:       m_videoCodecId = kCodec_H263;  break;
        case AV_CODEC_ID_MPEG4:      m_videoCodecId = kCodec_MPEG4; break;
        case AV_CODEC_ID_H264:       m_videoCodecId = kCodec_H264;  break;
        case AV_CODEC_ID_VC1:        m_videoCodecId = kCodec_VC1;   break;
        case AV_CODEC_ID_WMV3:       m_videoCodecId = kCodec_WMV3;  break;
        case AV_CODEC_ID_VP8:        m_videoCodecId = kCodec_VP8;   break;
        default:
            LOG(VB_GENERAL, LOG_ERR, LOC + "Unknown video codec - defaulting to MPEG2");
            m_videoCodecId = kCodec_MPEG2;
            break;
    }

    if (avcodec_is_open(enc))
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Warning, video codec 0x%1 id(%2) type (%3) already open.")
                .arg(Hex(enc)).arg(IdString(enc->codec_id))
                .arg(TypeString(enc->codec_type)));
    }

    if (m_playerFlags & kDecodeSingleThreaded)
        threadCount = 1;
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Using %1 CPUs for decoding")
        .arg(threadCount));
    enc->thread_count = static_cast<int>(threadCount);

    InitVideoCodec(st, enc);
    ScanATSCCaptionStreams(selTrack);
    UpdateATSCCaptionTracks();
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Using %1 for video decoding")
        .arg(GetDecoderName()));

    if (!avcodec_is_open(enc))
    {
        QMutexLocker locker(avcodeclock);
        if (!OpenAVCodec(enc, codec))
            scanerror = -1;
    }
}

bool AvFormatDecoder::IsRawTextCodec(int codecId)
{
    // Matroska's UTF-8 text subtitles arrive as SubRip; decoded they give
    // text the subtitle reader does not take, so they stay raw text.
    return codecId == AV_CODEC_ID_TEXT || codecId == AV_CODEC_ID_SUBRIP;
}

const AVCodec *AvFormatDecoder::FindDecoderByWalk(int codecId)
{
    void *opaque = nullptr;
    int num = 0;
    while (const AVCodec *p = av_codec_iterate(&opaque))
    {
        ++num;
        QString msg;
        if (p->name && p->name[0])
            msg = QString("Codec %1:").arg(p->name);
        else
            msg = QString("Codec %1, null name,").arg(num);
        if (!av_codec_is_decoder(p))
            msg += "decoder is null";
        LOG(VB_LIBAV, LOG_INFO, LOC + msg);
        if (p->id == codecId && av_codec_is_decoder(p))
            return p;
        LOG(VB_LIBAV, LOG_INFO, LOC + QString("Codec 0x%1 != 0x%2")
            .arg(p->id, 0, 16).arg(codecId, 0, 16));
    }
    return nullptr;
}

void AvFormatDecoder::InitVideoCodec(AVStream *stream, AVCodecContext *enc)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("InitVideoCodec() 0x%1 id(%2) type (%3).")
        .arg(Hex(enc)).arg(IdString(enc->codec_id)).arg(TypeString(enc->codec_type)));

    enc->opaque = this;
    enc->get_buffer2 = get_direct_render_buffer;
    enc->draw_horiz_band = nullptr;
    enc->slice_flags = 0;
    enc->err_recognition = AV_EF_COMPLIANT;
    enc->workaround_bugs = FF_BUG_AUTODETECT;
    enc->error_concealment = FF_EC_GUESS_MVS | FF_EC_DEBLOCK;
    enc->idct_algo = FF_IDCT_AUTO;
    enc->debug = 0;

    const AVCodec *codec = avcodec_find_decoder(enc->codec_id);

    m_directRendering = false;
    if (NumSetting("DecodeExtraAudio", 0) == 0)
        SetDecodeExtraAudio(false);

    m_videoInverted = IsRotated180(stream);

    if (codec && (codec->capabilities & AV_CODEC_CAP_DR1))
    {
        m_directRendering = true;
    }
    else
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("Using software scaling to convert pixel format %1 for codec %2")
                .arg(enc->pix_fmt).arg(IdString(enc->codec_id)));
    }

    if (m_playerFlags & (kDecodeLowRes | kDecodeSingleThreaded | kDecodeFewBlocks |
                         kDecodeNoLoopFilter | kDecodeNoDecode))
    {
        if (codec && (codec->id == AV_CODEC_ID_MPEG2VIDEO ||
                      codec->id == AV_CODEC_ID_MPEG1VIDEO))
        {
            if (m_playerFlags & kDecodeFewBlocks)
            {
                const int blocks = (enc->height + 15) / 16;
                enc->skip_top = (blocks + 3) / 4;
                enc->skip_bottom = (blocks + 3) / 4;
            }
            if (m_playerFlags & kDecodeLowRes)
                enc->lowres = 2;
        }
        else if (codec && codec->id == AV_CODEC_ID_H264)
        {
            if (m_playerFlags & kDecodeNoLoopFilter)
            {
                enc->flags &= ~AV_CODEC_FLAG_LOOP_FILTER;
                enc->skip_loop_filter = AVDISCARD_ALL;
            }
        }
        if (m_playerFlags & kDecodeNoDecode)
            enc->skip_idct = AVDISCARD_ALL;
    }

    m_fps = normalized_fps(stream, enc);
    int width = 0;
    int height = 0;
    video_dimensions_of(enc, width, height);
    m_currentWidth = width;
    m_currentHeight = height;
    m_currentAspect = aspect_of_codec(enc);
    if (width == 0 || height == 0)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "InitVideoCodec invalid dimensions, resetting decoder.");
        width = 640;
        height = 480;
        m_fps = static_cast<double>(29.97F);
        m_currentAspect = 4.0F / 3.0F;
    }

    if (m_parent)
    {
        m_parent->SetKeyframeDistance(m_keyframeDist);
        m_parent->SetVideoParams(width, height, m_fps, 0);
    }

    if (LCD *lcd = LCD::Get())
    {
        LCDVideoFormatSet video_format = VIDEO_MPG;
        switch (enc->codec_id)
        {
            case AV_CODEC_ID_H263:
            case AV_CODEC_ID_MPEG4:
            case AV_CODEC_ID_MSMPEG4V1:
            case AV_CODEC_ID_MSMPEG4V2:
            case AV_CODEC_ID_MSMPEG4V3:
            case AV_CODEC_ID_H263P:
            case AV_CODEC_ID_H263I:
                video_format = VIDEO_DIVX;
                break;
            case AV_CODEC_ID_WMV1:
            case AV_CODEC_ID_WMV2:
                video_format = VIDEO_XVID;
                break;
            default:
                video_format = VIDEO_MPG;
                break;
        }
        lcd->setVideoFormatLEDs(video_format, true);
        lcd->setVariousLEDs(VARIOUS_SPDIF, height >= 720);
    }
}

bool AvFormatDecoder::IsRotated180(const AVStream *stream)
{
    const AVDictionaryEntry *rotate = av_dict_get(stream->metadata, "rotate", nullptr, 0);
    if (rotate && qstrcmp(rotate->value, "180") == 0)
        return true;
    size_t size = 0;
    const uint8_t *matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (matrix && size >= 9 * sizeof(int32_t))
    {
        const double angle = av_display_rotation_get(reinterpret_cast<const int32_t *>(matrix));
        if (!std::isnan(angle) && std::fabs(std::fabs(angle) - 180.0) < 1.0)
            return true;
    }
    return false;
}

bool AvFormatDecoder::OpenAVCodec(AVCodecContext *avctx, const AVCodec *codec)
{
    QMutexLocker locker(avcodeclock);
    const int ret = avcodec_open2(avctx, codec, nullptr);
    if (ret < 0)
    {
        char error[64];
        av_strerror(ret, error, sizeof(error));
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Could not open codec 0x%1, id(%2) type(%3) ignoring. reason %4")
                .arg(Hex(avctx)).arg(IdString(avctx->codec_id))
                .arg(TypeString(avctx->codec_type)).arg(error));
        return false;
    }
    LOG(VB_GENERAL, LOG_INFO, LOC + QString("Opened codec 0x%1, id(%2) type(%3)")
        .arg(Hex(avctx)).arg(IdString(avctx->codec_id))
        .arg(TypeString(avctx->codec_type)));
    return true;
}

float AvFormatDecoder::normalized_fps(AVStream *stream, AVCodecContext *enc)
{
    FpsInputs in;
    in.average = stream->avg_frame_rate;
    // A context of our own has no time base before it decodes; the
    // analysis context's is the one the stream was measured with. MPEG-2
    // and H.264 count fields there.
    in.codecTimeBase = av_stream_get_codec_timebase(stream);
    in.ticksPerFrame = (enc->codec_id == AV_CODEC_ID_MPEG2VIDEO ||
                        enc->codec_id == AV_CODEC_ID_H264) ? 2 : 1;
    in.containerTimeBase = stream->time_base;
    in.estimated = stream->r_frame_rate;

    float codecRate = 0.0F;
    const char *name = (m_ic && m_ic->iformat) ? m_ic->iformat->name : "";
    const float fps = ChooseNormalizedFps(name, in, &codecRate);

    if (fps != m_fpsLastSelected)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("Selected FPS is %1 (avg %2 codec %3 container %4 estimated %5)")
                .arg(fps).arg(RationalToFloat(in.average)).arg(codecRate)
                .arg(RationalToFloat(in.containerTimeBase) > 0
                         ? 1.0F / RationalToFloat(in.containerTimeBase) : 0.0F)
                .arg(RationalToFloat(in.estimated)));
        m_fpsLastSelected = fps;
    }
    return fps;
}

// ---- timecodes

int64_t AvFormatDecoder::RebaseVideoTimecode(const AVStream *st, int64_t timecode)
{
    int64_t start = 0;
    if (m_ic && m_ic->start_time != AV_NOPTS_VALUE)
    {
        start = av_rescale(m_ic->start_time, st->time_base.den,
                           1000000LL * st->time_base.num);
    }
    const int64_t secs = timecode / 1000;
    int64_t pts = av_rescale(secs, st->time_base.den, st->time_base.num);
    pts = wrap_masked_delta(pts, start, st->pts_wrap_bits);
    return static_cast<int64_t>(av_q2d(st->time_base) * static_cast<double>(pts) * 1000);
}

int64_t AvFormatDecoder::RebaseVideoTimecode(int64_t timecode)
{
    if (!m_ic)
        return 0;
    for (unsigned int i = 0; i < m_ic->nb_streams; ++i)
    {
        if (m_ic->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            return RebaseVideoTimecode(m_ic->streams[i], timecode);
    }
    return 0;
}

// ---- languages and audio types

int AvFormatDecoder::GetSubtitleLanguage(uint /*subtitleIndex*/, uint streamIndex)
{
    if (!m_ic || streamIndex >= m_ic->nb_streams)
        return iso639_str3_to_key("und");
    const AVDictionaryEntry *lang =
        av_dict_get(m_ic->streams[streamIndex]->metadata, "language", nullptr, 0);
    return get_canonical_language_key(lang ? QString::fromUtf8(lang->value) : QString());
}

// ---- what the libav decoder does not store

void AvFormatDecoder::WriteStoredData(RingBuffer * /*rb*/, bool /*storevid*/,
                                      int32_t /*timecodeOffset*/)
{
}

int32_t AvFormatDecoder::UpdateStoredFrameNum(int32_t /*frame*/)
{
    return 0;
}
