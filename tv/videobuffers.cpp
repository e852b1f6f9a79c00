#include "videobuffers.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QVarLengthArray>

extern "C" {
#include <libavutil/mem.h>
}

#include "logging/zorvlogging.h"

using Locker = std::lock_guard<std::recursive_mutex>;

namespace
{
// The media library must never treat these as its own picture data.
const char kPrivData[] = "avlib should not use this private data";

// Debug numbers are process-wide so that two pools (picture-in-picture)
// never name two frames alike; each pool's lock covers only itself, so
// the map has a lock of its own.
std::mutex                          s_debugLock;
std::map<const VideoFrame_ *, int>  s_debugNumbers;
int                                 s_nextDebugNumber {0};
constexpr int                       kDebugNames {40};
constexpr char kShortNames[kDebugNames + 1] =
    "ABCDEFGHabcdefgh01234567IJKLMNOPijklmnop";

int DebugNumber(const VideoFrame_ *frame)
{
    std::lock_guard<std::mutex> locker(s_debugLock);
    auto it = s_debugNumbers.find(frame);
    if (it != s_debugNumbers.end())
        return it->second;
    const int number = s_nextDebugNumber;
    s_nextDebugNumber = (s_nextDebugNumber + 1) % kDebugNames;
    s_debugNumbers.emplace(frame, number);
    return number;
}

QString DebugName(const VideoFrame_ *frame)
{
    return QString(QChar(kShortNames[DebugNumber(frame)]));
}

uint64_t DebugSet(const FrameQueue &queue)
{
    uint64_t set = 0;
    for (const VideoFrame_ *frame : queue)
        set |= UINT64_C(1) << DebugNumber(frame);
    return set;
}

bool HasBit(uint64_t set, int bit)
{
    return bit < 64 && ((set >> bit) & 1U) != 0;
}

void FreeQuantTable(VideoFrame_ &frame)
{
    delete[] frame.quant_table;
    frame.quant_table = nullptr;
}

void MarkPrivate(VideoFrame_ &frame)
{
    auto *text = reinterpret_cast<unsigned char *>(const_cast<char *>(kPrivData));
    frame.priv[0] = text;
    frame.priv[1] = text;
}
} // namespace

// ------------------------------------------------------------ FrameQueue

VideoFrame_ *FrameQueue::Dequeue(void)
{
    if (m_frames.empty())
        return nullptr;
    VideoFrame_ *frame = m_frames.front();
    m_frames.pop_front();
    return frame;
}

bool FrameQueue::Contains(const VideoFrame_ *frame) const
{
    return std::find(m_frames.begin(), m_frames.end(), frame) != m_frames.end();
}

void FrameQueue::Remove(const VideoFrame_ *frame)
{
    auto it = std::find(m_frames.begin(), m_frames.end(), frame);
    if (it != m_frames.end())
        m_frames.erase(it);
}

// ---------------------------------------------------------- VideoBuffers

VideoBuffers::~VideoBuffers()
{
    DeleteBuffers();
    ForgetDebugNames();
}

void VideoBuffers::ForgetDebugNames(void)
{
    // A later pool may get these addresses; it must not inherit the names.
    std::lock_guard<std::mutex> locker(s_debugLock);
    for (const VideoFrame_ &frame : m_buffers)
        s_debugNumbers.erase(&frame);
}

void VideoBuffers::Init(uint numdecode, bool extra_for_pause, uint need_free,
                        uint needprebuffer_normal, uint needprebuffer_small,
                        uint keepprebuffer)
{
    Locker locker(m_globalLock);
    Reset();

    const uint count = numdecode + (extra_for_pause ? 1 : 0);
    // Queues and the index map hold the records' addresses, so the array
    // gets its room once and never moves while it is in use.
    ForgetDebugNames();
    m_buffers.clear();
    m_buffers.reserve(std::max<uint>(count, 128));
    VideoFrame_ fresh {};
    fresh.codec = FMT_NONE;
    fresh.interlaced_frame = -1;
    fresh.top_field_first = 1;
    m_buffers.resize(count, fresh);
    for (uint i = 0; i < count; ++i)
        m_vbufferMap[&m_buffers[i]] = i;

    m_needFreeFrames = need_free;
    m_needPrebufferFrames = needprebuffer_normal;
    m_needPrebufferFramesNormal = needprebuffer_normal;
    m_needPrebufferFramesSmall = needprebuffer_small;
    m_keepPrebufferFrames = keepprebuffer;
    m_createdPauseFrame = extra_for_pause;

    if (extra_for_pause)
        Enqueue(kFrameQueue_Pause, &m_buffers.back());
    for (uint i = 0; i < numdecode; ++i)
        Enqueue(kFrameQueue_Available, &m_buffers[i]);
}

void VideoBuffers::Reset(void)
{
    Locker locker(m_globalLock);
    for (VideoFrame_ &frame : m_buffers)
        FreeQuantTable(frame);
    m_available.Clear();
    m_used.Clear();
    m_limbo.Clear();
    m_pause.Clear();
    m_displayed.Clear();
    m_decode.Clear();
    m_finished.Clear();
    m_vbufferMap.clear();
}

bool VideoBuffers::CreateBuffers(VideoFrameType type, int width, int height)
{
    return CreateBuffers(type, width, height, {}, {});
}

bool VideoBuffers::CreateBuffers(VideoFrameType type, int width, int height,
                                 std::vector<unsigned char *> bufs,
                                 std::vector<FrameBufferInfo> infos)
{
    if (type != FMT_YV12 && type != FMT_PACKED422)
        return false;
    if (infos.size() < bufs.size())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "VideoBuffers::CreateBuffers(): a buffer came without its layout");
        return false;
    }

    const uint32_t size = frame_buffer_size(type, width, height);
    while (bufs.size() < m_buffers.size())
    {
        // Room past the end for decoders that read a little beyond it.
        auto *data = static_cast<unsigned char *>(av_malloc(size + 64));
        if (!data)
        {
            LOG(VB_GENERAL, LOG_ERR, "Failed to allocate memory for frame.");
            return false;
        }
        bufs.push_back(data);
        infos.emplace_back(static_cast<uint32_t>(width),
                           static_cast<uint32_t>(height), size);
        m_allocatedArrays.push_back(data);
    }

    bool ok = true;
    for (size_t i = 0; i < m_buffers.size(); ++i)
    {
        const FrameBufferInfo &info = infos[i];
        init_video_frame(&m_buffers[i], type, bufs[i],
                         static_cast<int>(info.width),
                         static_cast<int>(info.height),
                         static_cast<int>(std::max(size, info.size)),
                         info.pitches, info.offsets);
        MarkPrivate(m_buffers[i]);
        ok &= (bufs[i] != nullptr);
    }

    Clear();
    return ok;
}

bool VideoBuffers::CreateBuffer(int width, int height, uint num, void *data,
                                VideoFrameType type)
{
    if (num >= m_buffers.size())
        return false;
    init_video_frame(&m_buffers[num], type, static_cast<unsigned char *>(data),
                     width, height, 0);
    MarkPrivate(m_buffers[num]);
    return true;
}

uint VideoBuffers::AddBuffer(int width, int height, void *data,
                             VideoFrameType type)
{
    Locker locker(m_globalLock);
    // Growing past the room would move every record under the queues.
    if (m_buffers.size() >= m_buffers.capacity())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("VideoBuffers::AddBuffer(): no room for more than %1 frames")
                .arg(m_buffers.size()));
        return FrameCount();
    }
    const uint num = FrameCount();
    m_buffers.emplace_back();
    m_vbufferMap[&m_buffers[num]] = num;
    CreateBuffer(width, height, num, data, type);
    Enqueue(kFrameQueue_Available, &m_buffers[num]);
    return FrameCount();
}

void VideoBuffers::DeleteBuffers(void)
{
    {
        std::lock_guard<std::mutex> locker(s_debugLock);
        s_nextDebugNumber = 0;
    }
    for (VideoFrame_ &frame : m_buffers)
    {
        frame.buf = nullptr;
        FreeQuantTable(frame);
    }
    for (unsigned char *data : m_allocatedArrays)
        av_free(data);
    m_allocatedArrays.clear();
}

void VideoBuffers::SetPrebuffering(bool normal)
{
    Locker locker(m_globalLock);
    m_needPrebufferFrames = normal ? m_needPrebufferFramesNormal
                                   : m_needPrebufferFramesSmall;
}

void VideoBuffers::Clear(uint num)
{
    if (num < m_buffers.size())
        clear_video_frame(&m_buffers[num]);
}

void VideoBuffers::Clear(void)
{
    for (VideoFrame_ &frame : m_buffers)
        clear_video_frame(&frame);
}

// ----------------------------------------------------------- decoder side

VideoFrame_ *VideoBuffers::GetNextFreeFrame(FrameQueueKind enqueue_to)
{
    for (uint tries = 1; true; ++tries)
    {
        VideoFrame_ *frame = GetNextFreeFrameInternal(enqueue_to);
        if (frame)
            return frame;

        if (tries < 100)
        {
            if (tries % 10 == 0)
            {
                LOG(VB_PLAYBACK, LOG_NOTICE,
                    QString("GetNextFreeFrame() TryLock has spun %1 times, "
                            "this is a lot.").arg(tries));
            }
            // Outside the lock: the display side needs it to free a frame.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("GetNextFreeFrame() unable to lock frame %1 times. "
                        "Discarding Frames.").arg(100));
            DiscardFrames(true);
        }
    }
}

VideoFrame_ *VideoBuffers::GetNextFreeFrameInternal(FrameQueueKind enqueue_to)
{
    Locker locker(m_globalLock);

    // Frames the media library still references go to the back; if every
    // free frame is referenced the last one looked at is served anyway.
    VideoFrame_ *frame = nullptr;
    const size_t count = m_available.Size();
    for (size_t i = 0; i < count; ++i)
    {
        frame = m_available.Dequeue();
        if (m_decode.Contains(frame))
        {
            m_available.Append(frame);
            continue;
        }
        break;
    }

    while (frame && m_used.Contains(frame))
    {
        LOG(VB_PLAYBACK, LOG_NOTICE,
            QString("GetNextFreeFrame() served a busy frame %1. Dropping. %2")
                .arg(DebugName(frame), GetStatus()));
        frame = m_available.Dequeue();
    }

    if (frame)
        SafeEnqueueLocked(enqueue_to, frame);
    return frame;
}

void VideoBuffers::ReleaseFrame(VideoFrame_ *frame)
{
    Locker locker(m_globalLock);
    m_vposDecoded = IndexOf(frame);
    m_limbo.Remove(frame);
    m_decode.Append(frame);
    m_used.Append(frame);
}

void VideoBuffers::DeLimboFrame(VideoFrame_ *frame)
{
    Locker locker(m_globalLock);
    m_limbo.Remove(frame);
    if (!m_decode.Contains(frame))
        SafeEnqueueLocked(kFrameQueue_Available, frame);
    while (m_decode.Contains(frame))
        m_decode.Remove(frame);
}

void VideoBuffers::DiscardFrame(VideoFrame_ *frame)
{
    Locker locker(m_globalLock);
    SafeEnqueueLocked(kFrameQueue_Available, frame);
}

// ----------------------------------------------------------- display side

void VideoBuffers::StartDisplayingFrame(void)
{
    Locker locker(m_globalLock);
    VideoFrame_ *head = m_used.Head();
    m_vposShown = head ? IndexOf(head) : 0;
}

void VideoBuffers::DoneDisplayingFrame(VideoFrame_ *frame)
{
    Locker locker(m_globalLock);
    if (m_used.Contains(frame))
        m_used.Remove(frame);
    EnqueueLocked(kFrameQueue_Finished, frame);

    // Frames the media library has let go of meanwhile become free now.
    const QVarLengthArray<VideoFrame_ *, 64> finished(m_finished.begin(),
                                                      m_finished.end());
    for (VideoFrame_ *done : finished)
    {
        if (!m_decode.Contains(done))
        {
            m_finished.Remove(done);
            EnqueueLocked(kFrameQueue_Available, done);
        }
    }
}

void VideoBuffers::DiscardFrames(bool next_frame_keyframe)
{
    Locker locker(m_globalLock);
    const int flag = next_frame_keyframe ? 1 : 0;
    LOG(VB_PLAYBACK, LOG_INFO, QString("VideoBuffers::DiscardFrames(%1): %2")
        .arg(flag).arg(GetStatus()));

    auto discardAll = [this](const FrameQueue &queue)
    {
        const QVarLengthArray<VideoFrame_ *, 64> snapshot(queue.begin(), queue.end());
        for (VideoFrame_ *frame : snapshot)
            SafeEnqueueLocked(kFrameQueue_Available, frame);
    };

    if (!next_frame_keyframe)
    {
        discardAll(m_used);
        LOG(VB_PLAYBACK, LOG_INFO,
            QString("VideoBuffers::DiscardFrames(%1): %2 -- done")
                .arg(flag).arg(GetStatus()));
        return;
    }

    discardAll(m_used);
    discardAll(m_limbo);
    discardAll(m_finished);

    if (m_available.Size() + m_pause.Size() + m_displayed.Size() != m_buffers.size())
    {
        for (VideoFrame_ &record : m_buffers)
        {
            VideoFrame_ *frame = &record;
            if (m_available.Contains(frame) || m_pause.Contains(frame) ||
                m_displayed.Contains(frame))
            {
                continue;
            }
            LOG(VB_GENERAL, LOG_ERR,
                QString("VideoBuffers::DiscardFrames(): ERROR, %1 (%2) not in "
                        "available, pause, or displayed %3")
                    .arg(DebugName(frame))
                    .arg(reinterpret_cast<quintptr>(frame))
                    .arg(GetStatus()));
            SafeEnqueueLocked(kFrameQueue_Available, frame);
        }
    }

    // What the decoder held becomes free last, behind everything else.
    for (VideoFrame_ *frame : m_decode)
        RemoveLocked(kFrameQueue_AllButDecode, frame);
    for (VideoFrame_ *frame : m_decode)
        m_available.Append(frame);
    m_decode.Clear();

    LOG(VB_PLAYBACK, LOG_INFO,
        QString("VideoBuffers::DiscardFrames(%1): %2 -- done")
            .arg(flag).arg(GetStatus()));
}

void VideoBuffers::ClearAfterSeek(void)
{
    Locker locker(m_globalLock);
    for (VideoFrame_ &frame : m_buffers)
        frame.timecode = 0;

    while (m_used.Size() > 1)
        m_available.Append(m_used.Dequeue());

    if (m_used.Size() == 1)
    {
        VideoFrame_ *frame = m_used.Dequeue();
        m_available.Append(frame);
        m_vposDecoded = m_vposShown = IndexOf(frame);
    }
    else
    {
        m_vposDecoded = m_vposShown = 0;
    }
}

VideoFrame_ *VideoBuffers::GetScratchFrame(void)
{
    Locker locker(m_globalLock);
    if (!m_createdPauseFrame || m_pause.IsEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR, "GetScratchFrame() called, but not allocated");
    }
    return m_pause.Head();
}

void VideoBuffers::SetLastShownFrameToScratch(void)
{
    Locker locker(m_globalLock);
    if (!m_createdPauseFrame || m_pause.IsEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "SetLastShownFrameToScratch() called but no pause frame");
        return;
    }
    m_vposShown = IndexOf(m_pause.Head());
}

VideoFrame_ *VideoBuffers::GetLastShownFrame(void)
{
    return m_vposShown < m_buffers.size() ? &m_buffers[m_vposShown] : nullptr;
}

VideoFrame_ *VideoBuffers::GetLastDecodedFrame(void)
{
    return m_vposDecoded < m_buffers.size() ? &m_buffers[m_vposDecoded] : nullptr;
}

// ------------------------------------------------------------- thresholds

uint VideoBuffers::FreeVideoFrames(void) const
{
    return Size(kFrameQueue_Available);
}

bool VideoBuffers::EnoughFreeFrames(void) const
{
    Locker locker(m_globalLock);
    return m_available.Size() >= m_needFreeFrames;
}

uint VideoBuffers::ValidVideoFrames(void) const
{
    return Size(kFrameQueue_Used);
}

bool VideoBuffers::EnoughDecodedFrames(void) const
{
    Locker locker(m_globalLock);
    return m_used.Size() >= m_needPrebufferFrames;
}

bool VideoBuffers::EnoughPrebufferedFrames(void) const
{
    Locker locker(m_globalLock);
    return m_used.Size() >= m_keepPrebufferFrames;
}

// ------------------------------------------------------- queue primitives

FrameQueue *VideoBuffers::Queue(FrameQueueKind kind)
{
    switch (kind)
    {
        case kFrameQueue_Available: return &m_available;
        case kFrameQueue_Used:      return &m_used;
        case kFrameQueue_Limbo:     return &m_limbo;
        case kFrameQueue_Pause:     return &m_pause;
        case kFrameQueue_Displayed: return &m_displayed;
        case kFrameQueue_Decode:    return &m_decode;
        case kFrameQueue_Finished:  return &m_finished;
        default:                    return nullptr;
    }
}

const FrameQueue *VideoBuffers::Queue(FrameQueueKind kind) const
{
    return const_cast<VideoBuffers *>(this)->Queue(kind);
}

VideoFrame_ *VideoBuffers::Dequeue(FrameQueueKind kind)
{
    Locker locker(m_globalLock);
    FrameQueue *queue = Queue(kind);
    return queue ? queue->Dequeue() : nullptr;
}

VideoFrame_ *VideoBuffers::Head(FrameQueueKind kind)
{
    Locker locker(m_globalLock);
    FrameQueue *queue = Queue(kind);
    return queue ? queue->Head() : nullptr;
}

VideoFrame_ *VideoBuffers::Tail(FrameQueueKind kind)
{
    Locker locker(m_globalLock);
    FrameQueue *queue = Queue(kind);
    return queue ? queue->Tail() : nullptr;
}

void VideoBuffers::Enqueue(FrameQueueKind kind, VideoFrame_ *frame)
{
    if (!frame || !Queue(kind))
        return;
    Locker locker(m_globalLock);
    EnqueueLocked(kind, frame);
}

void VideoBuffers::Remove(uint mask, VideoFrame_ *frame)
{
    if (!frame)
        return;
    Locker locker(m_globalLock);
    RemoveLocked(mask, frame);
}

void VideoBuffers::SafeEnqueue(FrameQueueKind kind, VideoFrame_ *frame)
{
    if (!frame)
        return;
    Locker locker(m_globalLock);
    SafeEnqueueLocked(kind, frame);
}

// The moves themselves, for callers that hold the lock already: the
// decoder and display paths take it once per call, not once per step.
void VideoBuffers::EnqueueLocked(FrameQueueKind kind, VideoFrame_ *frame)
{
    FrameQueue *queue = Queue(kind);
    if (!frame || !queue)
        return;
    queue->Remove(frame);
    queue->Append(frame);
}

void VideoBuffers::RemoveLocked(uint mask, VideoFrame_ *frame)
{
    for (uint bit = kFrameQueue_Available; bit <= kFrameQueue_Decode; bit <<= 1)
    {
        if (mask & bit)
            Queue(static_cast<FrameQueueKind>(bit))->Remove(frame);
    }
}

void VideoBuffers::SafeEnqueueLocked(FrameQueueKind kind, VideoFrame_ *frame)
{
    if (!frame)
        return;
    RemoveLocked(kFrameQueue_AllButDecode, frame);
    EnqueueLocked(kind, frame);
}

void VideoBuffers::Requeue(FrameQueueKind dst, FrameQueueKind src, int num)
{
    Locker locker(m_globalLock);
    if (num <= 0)
        num = static_cast<int>(Size(src));
    for (int i = 0; i < num; ++i)
    {
        VideoFrame_ *frame = Dequeue(src);
        if (frame)
            Enqueue(dst, frame);
    }
}

uint VideoBuffers::Size(FrameQueueKind kind) const
{
    Locker locker(m_globalLock);
    const FrameQueue *queue = Queue(kind);
    return queue ? static_cast<uint>(queue->Size()) : 0;
}

bool VideoBuffers::Contains(FrameQueueKind kind, VideoFrame_ *frame) const
{
    Locker locker(m_globalLock);
    const FrameQueue *queue = Queue(kind);
    return queue ? queue->Contains(frame) : false;
}

FrameQueue::iterator VideoBuffers::BeginLock(FrameQueueKind kind)
{
    m_globalLock.lock();
    FrameQueue *queue = Queue(kind);
    return queue ? queue->begin() : m_available.begin();
}

FrameQueue::iterator VideoBuffers::End(FrameQueueKind kind)
{
    Locker locker(m_globalLock);
    FrameQueue *queue = Queue(kind);
    return queue ? queue->end() : m_available.end();
}

void VideoBuffers::EndLock(void)
{
    m_globalLock.unlock();
}

uint VideoBuffers::IndexOf(const VideoFrame_ *frame)
{
    return m_vbufferMap[frame];
}

// ----------------------------------------------------------------- status

QString VideoBuffers::GetStatus(int n) const
{
    if (n <= 0)
        n = static_cast<int>(FrameCount());

    // Logging from another thread must never wait for the pool.
    std::unique_lock<std::recursive_mutex> locker(m_globalLock, std::try_to_lock);
    if (!locker.owns_lock())
        return QString(n, ' ');

    // This order numbers the frames that have no debug number yet.
    const uint64_t available = DebugSet(m_available);
    const uint64_t used      = DebugSet(m_used);
    const uint64_t displayed = DebugSet(m_displayed);
    const uint64_t limbo     = DebugSet(m_limbo);
    const uint64_t pause     = DebugSet(m_pause);
    const uint64_t finished  = DebugSet(m_finished);
    const uint64_t decode    = DebugSet(m_decode);

    const struct { uint64_t set; char letter; } kinds[] = {
        {available, 'A'}, {used, 'U'}, {displayed, 'D'},
        {limbo, 'L'},     {pause, 'P'}, {finished, 'F'},
    };

    QString status;
    for (int i = 0; i < n; ++i)
    {
        const bool decoding = HasBit(decode, i);
        QString letters;
        for (const auto &kind : kinds)
        {
            if (HasBit(kind.set, i))
                letters += decoding ? QChar(kind.letter).toLower() : QChar(kind.letter);
        }
        if (letters.isEmpty())
            status += ' ';
        else if (letters.size() == 1)
            status += letters;
        else
            status += '(' + letters + ')';
    }
    return status;
}
