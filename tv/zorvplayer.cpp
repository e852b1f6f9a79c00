#include "zorvplayer.h"

#include <QMutex>

#include <cstring>

#include "audioplayer.h"
#include "cc608reader.h"
#include "cc708reader.h"
#include "core/zorvcorecontext.h"
#include "decoderbase.h"
#include "dummydecoder.h"
#include "livetvchain.h"
#include "logging/zorvlogging.h"
#include "nuppeldecoder.h"
#include "playercontext.h"
#include "remoteencoder.h"
#include "ringbuffer.h"
#include "subtitlereader.h"
#include "teletextreader.h"

#define LOC QString("Player: ")

namespace
{
QMutex                  s_sourceLock;
ZorvPlayer::FrameSource s_source;
} // namespace

void ZorvPlayer::SetFrameSource(const FrameSource &source)
{
    QMutexLocker locker(&s_sourceLock);
    s_source = source;
}

ZorvPlayer::ZorvPlayer(PlayerFlags flags)
    : m_flags(flags),
      m_audio(std::make_unique<AudioPlayer>(this, (flags & kAudioMuted) != 0)),
      m_cc608(std::make_unique<CC608Reader>(this)),
      m_cc708(std::make_unique<CC708Reader>(this)),
      m_teletext(std::make_unique<TeletextReader>()),
      m_subReader(std::make_unique<SubtitleReader>())
{
    // Forced subtitles are favoured only while no caption mode is chosen
    // by default; the choice is the one in force when the player is made.
    if (gCoreContext)
        m_defaultCCModeOff = gCoreContext->GetNumSetting("DefaultCCMode", 0) == 0;
}

ZorvPlayer::~ZorvPlayer()
{
    // The decoder reads the readers and the audio player: it goes first.
    SetDecoder(nullptr);
}

void ZorvPlayer::SetPlayerInfo(TV *tv, QWidget *widget, PlayerContext *ctx)
{
    m_tv = tv;
    m_parentWidget = widget;
    m_playerCtx = ctx;
}

char *ZorvPlayer::GetScreenGrabAtFrame(uint64_t frameNum, bool absolute,
                                       int &bufflen, int &vw, int &vh,
                                       float &ar)
{
    bufflen = 0;
    vw = vh = 0;
    ar = 0.0F;

    FrameSource source;
    {
        QMutexLocker locker(&s_sourceLock);
        source = s_source;
    }
    if (!source.grab || !m_playerCtx)
    {
        LOG(VB_PLAYBACK, LOG_ERR, LOC + "No frame source to grab from");
        return nullptr;
    }

    float aspect = 0.0F;
    QImage image = source.grab(*m_playerCtx, frameNum, absolute, aspect);
    if (image.isNull())
        return nullptr;

    image = image.convertToFormat(QImage::Format_RGB32);
    const int width = image.width();
    const int height = image.height();
    const int rowBytes = width * 4;
    auto *buf = new char[size_t(rowBytes) * size_t(height)];
    for (int y = 0; y < height; ++y)
        std::memcpy(buf + size_t(y) * size_t(rowBytes), image.constScanLine(y),
                    size_t(rowBytes));

    bufflen = rowBytes * height;
    vw = width;
    vh = height;
    ar = aspect;
    return buf;
}

char *ZorvPlayer::GetScreenGrab(int secondsin, int &bufflen, int &vw, int &vh,
                                float &ar)
{
    double rate = 0.0;
    {
        QMutexLocker locker(&s_sourceLock);
        rate = s_source.frameRate;
    }
    auto frame = uint64_t(qMax(0.0, double(secondsin) * rate));
    return GetScreenGrabAtFrame(frame, false, bufflen, vw, vh, ar);
}

// ---------------------------------------------------------------- decoder

void ZorvPlayer::SetDecoder(DecoderBase *dec)
{
    if (dec == m_decoder)
        return;
    delete m_decoder;
    m_decoder = dec;
}

void ZorvPlayer::CreateDecoder(char *testbuf, int testreadsize)
{
    if (NuppelDecoder::CanHandle(testbuf, testreadsize))
    {
        const ProgramInfo *pginfo =
            m_playerCtx ? m_playerCtx->GetPlayingInfo() : nullptr;
        SetDecoder(new NuppelDecoder(this, pginfo ? *pginfo : ProgramInfo()));
        return;
    }
    LOG(VB_PLAYBACK, LOG_INFO, LOC + "No file decoder is available");
}

int ZorvPlayer::OpenFile(void)
{
    RingBuffer *rb = m_playerCtx ? m_playerCtx->GetRingBuffer() : nullptr;
    if (!rb)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "OpenFile() Warning, no ring buffer");
        return -1;
    }

    // The probe is what the decoders recognise a container by.
    QByteArray probe(2048, '\0');
    int size = rb->Peek(probe.data(), probe.size());
    if (size < 0)
        size = 0;
    SetDecoder(nullptr);
    CreateDecoder(probe.data(), size);
    if (!m_decoder)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Couldn't find an A/V decoder for: '%1'")
                .arg(rb->GetFilename()));
        return -1;
    }
    return OpenWithDecoder(probe.data(), size);
}

int ZorvPlayer::OpenDummy(void)
{
    const ProgramInfo *pginfo =
        m_playerCtx ? m_playerCtx->GetPlayingInfo() : nullptr;
    SetDecoder(new DummyDecoder(this, pginfo ? *pginfo : ProgramInfo()));
    char none = 0;
    return OpenWithDecoder(&none, 0);
}

int ZorvPlayer::OpenWithDecoder(char *testbuf, int testreadsize)
{
    if (m_decoder->IsErrored())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not initialize A/V decoder.");
        SetDecoder(nullptr);
        return -1;
    }

    m_decoder->SetSeekSnap(0);
    m_decoder->SetLiveTV(m_liveTV);
    m_decoder->SetWatchingRecording(m_watchingRecording);
    m_decoder->SetTranscoding(m_transcoding);
    // Extra audio is for a player without video output only.
    m_decoder->SetDecodeExtraAudio((m_flags & kVideoIsNull) != 0);

    RingBuffer *rb = m_playerCtx ? m_playerCtx->GetRingBuffer() : nullptr;
    int ret = m_decoder->OpenFile(rb, false, testbuf, testreadsize);
    if (ret < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Couldn't open decoder");
        return -1;
    }
    if (ret > 0)
        m_hasFullPositionMap = true;
    return ret;
}

// ------------------------------------------------------ decoder reports

void ZorvPlayer::SetFramesPlayed(uint64_t played)
{
    m_framesPlayed = played;
}

void ZorvPlayer::SetFileLength(int total, int frames)
{
    m_totalLength = total;
    m_totalFrames = frames;
}

void ZorvPlayer::SetKeyframeDistance(int keyframedistance)
{
    if (keyframedistance > 0)
        m_keyframeDist = keyframedistance;
}

void ZorvPlayer::SetDuration(int duration)
{
    m_totalDuration = duration;
}

bool ZorvPlayer::PosMapFromEnc(uint64_t first, frm_offset_map_t &posMap,
                               frm_offset_map_t &durMap)
{
    RemoteEncoder *rec = m_playerCtx ? m_playerCtx->GetRecorder() : nullptr;
    LiveTVChain *chain = m_playerCtx ? m_playerCtx->GetTVChain() : nullptr;

    if (!m_liveTV && !(rec && rec->IsValidRecorder()))
        return false;
    // Entries of a later recording would land in the wrong map.
    if (chain && chain->HasNext())
        return false;
    // Live TV without a recorder has nobody to ask.
    if (!rec)
        return false;

    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("Filling position map from %1 to %2")
        .arg(first).arg("end"));
    rec->FillPositionMap(int64_t(first), -1, posMap);
    rec->FillDurationMap(int64_t(first), -1, durMap);
    return true;
}

void ZorvPlayer::FileChangedCallback(void)
{
    LOG(VB_PLAYBACK, LOG_INFO, LOC + "FileChangedCallback");
    const ProgramInfo *pginfo =
        m_playerCtx ? m_playerCtx->GetPlayingInfo() : nullptr;
    if (m_decoder && pginfo)
        m_decoder->SetProgramInfo(*pginfo);
}

void ZorvPlayer::TracksChanged(uint trackType)
{
    if (trackType >= kTrackTypeSubtitle &&
        trackType <= kTrackTypeTeletextCaptions && m_captionsReselect)
        m_captionsNeedSelection = true;
}

bool ZorvPlayer::ForcedSubtitlesFavored(void) const
{
    return m_allowForcedSubtitles && m_defaultCCModeOff;
}

void ZorvPlayer::EnableForcedSubtitles(bool enable)
{
    m_forcedSubtitlesRequested = enable;
}

void ZorvPlayer::SaveTotalDuration(void)
{
    if (m_decoder)
        m_decoder->SaveTotalDuration();
}

void ZorvPlayer::SaveTotalFrames(void)
{
    if (m_decoder)
        m_decoder->SaveTotalFrames();
}

// -------------------------------------------------------------- readers

CC608Reader *ZorvPlayer::GetCC608Reader(uint /*id*/)
{
    return m_cc608.get();
}

CC708Reader *ZorvPlayer::GetCC708Reader(uint /*id*/)
{
    return m_cc708.get();
}

TeletextReader *ZorvPlayer::GetTeletextReader(uint /*id*/)
{
    return m_teletext.get();
}

SubtitleReader *ZorvPlayer::GetSubReader(uint /*num*/)
{
    return m_subReader.get();
}

// --------------------------------------------------------- video frames

void ZorvPlayer::CreateVideoFrames(uint count)
{
    QMutexLocker locker(&m_framesLock);
    m_freeFrames.clear();
    m_usedFrames.clear();
    m_decodedFrames.clear();
    m_decodeHeld.clear();
    m_frames.assign(count, VideoFrame());
    m_frameBuffers.assign(count, {});
    AllocateFrameBuffers();
    for (auto &frame : m_frames)
        m_freeFrames.append(&frame);
}

void ZorvPlayer::AllocateFrameBuffers(void)
{
    // Rounded up to whole macroblocks, as a decoder writes them.
    int w = (qMax(m_videoWidth, 0) + 15) & ~15;
    int h = (qMax(m_videoHeight, 0) + 15) & ~15;
    size_t size = size_t(w) * size_t(h) * 3 / 2;
    for (size_t i = 0; i < m_frames.size(); ++i)
    {
        // Decoders that write into a frame expect its planes aligned as
        // the media library aligns its own, and may read a little past
        // the last plane.
        m_frameBuffers[i].assign(size ? size + 2 * kFrameAlign : 0, 0);
        VideoFrame &f = m_frames[i];
        f.codec = FMT_YV12;
        f.buf = nullptr;
        if (size)
        {
            unsigned char *raw = m_frameBuffers[i].data();
            const auto misalign = reinterpret_cast<uintptr_t>(raw) % kFrameAlign;
            f.buf = raw + (misalign ? kFrameAlign - misalign : 0);
        }
        f.size = int(size);
        f.width = m_videoWidth;
        f.height = m_videoHeight;
        f.aspect = m_videoAspect;
        f.frame_rate = m_videoFrameRate;
        f.pitches[0] = w;
        f.pitches[1] = f.pitches[2] = w / 2;
        f.offsets[0] = 0;
        f.offsets[1] = w * h;
        f.offsets[2] = w * h + (w / 2) * (h / 2);
    }
}

void ZorvPlayer::SetVideoParams(int width, int height, double fps, int /*scan*/)
{
    QMutexLocker locker(&m_framesLock);
    // Buffers of the same size stay: a decoder may still refer to them.
    if (width > 0 && height > 0 &&
        (width != m_videoWidth || height != m_videoHeight))
    {
        m_videoWidth = width;
        m_videoHeight = height;
        m_videoAspect = float(width) / float(height);
        AllocateFrameBuffers();
    }
    if (fps > 0.0 && fps < 121.0)
        m_videoFrameRate = fps;
}

VideoFrame *ZorvPlayer::GetNextVideoFrame(void)
{
    QMutexLocker locker(&m_framesLock);
    if (m_freeFrames.isEmpty())
        return nullptr;
    // A frame the decoder still refers to is served only when every free
    // frame is one.
    int pick = 0;
    while (pick < m_freeFrames.size() - 1 && m_decodeHeld.contains(m_freeFrames[pick]))
        ++pick;
    VideoFrame *frame = m_freeFrames.takeAt(pick);
    m_usedFrames.append(frame);
    return frame;
}

void ZorvPlayer::ReleaseNextVideoFrame(VideoFrame *buffer, int64_t timecode,
                                       bool wrap)
{
    if (!buffer)
        return;
    if (wrap)
        timecode += m_tcWrapOffset;
    QMutexLocker locker(&m_framesLock);
    buffer->timecode = timecode;
    if (m_usedFrames.removeOne(buffer) || m_freeFrames.removeOne(buffer))
    {
        m_decodedFrames.append(buffer);
        m_decodeHeld.append(buffer);
    }
}

void ZorvPlayer::DiscardVideoFrame(VideoFrame *buffer)
{
    QMutexLocker locker(&m_framesLock);
    if (buffer && (m_usedFrames.removeOne(buffer) ||
                   m_decodedFrames.removeOne(buffer)))
        m_freeFrames.append(buffer);
}

void ZorvPlayer::DiscardVideoFrames(bool /*next_frame_keyframe*/)
{
    QMutexLocker locker(&m_framesLock);
    m_freeFrames.append(m_decodedFrames);
    m_decodedFrames.clear();
}

void ZorvPlayer::DeLimboFrame(VideoFrame *frame)
{
    // The decoder let go of the frame: one it never handed over is free.
    QMutexLocker locker(&m_framesLock);
    if (m_usedFrames.removeOne(frame))
        m_freeFrames.append(frame);
    m_decodeHeld.removeAll(frame);
}

void ZorvPlayer::ClearDummyVideoFrame(VideoFrame *frame)
{
    if (!frame || !frame->buf)
        return;
    int ysize = frame->offsets[1];
    int csize = frame->pitches[1] * ((frame->height + 1) / 2);
    std::memset(frame->buf, 16, size_t(ysize));
    std::memset(frame->buf + frame->offsets[1], 128, size_t(csize));
    std::memset(frame->buf + frame->offsets[2], 128, size_t(csize));
}

int ZorvPlayer::GetFreeVideoFrames(void) const
{
    QMutexLocker locker(&m_framesLock);
    return m_freeFrames.size();
}

void ZorvPlayer::DrawSlice(VideoFrame * /*frame*/, int /*x*/, int /*y*/,
                           int /*w*/, int /*h*/)
{
    // Slices land in the frame itself; there is no output to draw on.
}

QList<VideoFrame *> ZorvPlayer::GetDecodedVideoFrames(void) const
{
    QMutexLocker locker(&m_framesLock);
    return m_decodedFrames;
}

VideoFrame *ZorvPlayer::GetCurrentFrame(int &width, int &height)
{
    {
        QMutexLocker locker(&m_framesLock);
        width = m_videoWidth;
        height = m_videoHeight;
    }
    m_currentFrameLock.lock();
    if (m_currentFrame)
        return m_currentFrame;
    m_currentFrameLock.unlock();
    return nullptr;
}

void ZorvPlayer::ReleaseCurrentFrame(VideoFrame *frame)
{
    if (frame)
        m_currentFrameLock.unlock();
}

void ZorvPlayer::SetCurrentFrame(VideoFrame *frame)
{
    QMutexLocker locker(&m_currentFrameLock);
    m_currentFrame = frame;
}
