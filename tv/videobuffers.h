#ifndef VIDEOBUFFERS_H
#define VIDEOBUFFERS_H

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

#include <QString>

#include "videoframe.h"
#include "zorvtvexp.h"

// The queues of the frame pool, as bits so that a mask can name several.
enum FrameQueueKind
{
    kFrameQueue_Available    = 0x01, // free for the decoder
    kFrameQueue_Limbo        = 0x02, // with the decoder, not yet released
    kFrameQueue_Used         = 0x04, // decoded, waiting to be shown
    kFrameQueue_Pause        = 0x08, // the scratch frame
    kFrameQueue_Displayed    = 0x10, // kept on screen by a renderer
    kFrameQueue_Finished     = 0x20, // shown, the decoder may still hold it
    kFrameQueue_Decode       = 0x40, // held by the media library as reference
    kFrameQueue_AllButDecode = 0x3F,
};

// A queue of frame pointers. Appending does not check for duplicates:
// the pool relies on a frame released twice being queued twice.
class ZTV_PUBLIC FrameQueue
{
  public:
    using iterator = std::deque<VideoFrame_ *>::iterator;
    using const_iterator = std::deque<VideoFrame_ *>::const_iterator;

    VideoFrame_ *Dequeue(void);
    void Append(VideoFrame_ *frame) { m_frames.push_back(frame); }
    bool Contains(const VideoFrame_ *frame) const;
    // The first occurrence only.
    void Remove(const VideoFrame_ *frame);
    size_t Size(void) const { return m_frames.size(); }
    bool IsEmpty(void) const { return m_frames.empty(); }
    void Clear(void) { m_frames.clear(); }
    VideoFrame_ *Head(void) const { return m_frames.empty() ? nullptr : m_frames.front(); }
    VideoFrame_ *Tail(void) const { return m_frames.empty() ? nullptr : m_frames.back(); }

    iterator begin(void) { return m_frames.begin(); }
    iterator end(void) { return m_frames.end(); }
    const_iterator begin(void) const { return m_frames.begin(); }
    const_iterator end(void) const { return m_frames.end(); }

  private:
    std::deque<VideoFrame_ *> m_frames;
};

// The frames of one renderer, shared by the decoder thread, which takes
// free frames, fills and releases them, and the display side, which shows
// and finishes them. Which queues hold a frame says who may touch it.
// A normal frame goes available -> limbo -> used + decode -> finished +
// decode -> available, leaving decode when the media library lets go.
class ZTV_PUBLIC VideoBuffers
{
  public:
    VideoBuffers() = default;
    virtual ~VideoBuffers();
    VideoBuffers(const VideoBuffers &) = delete;
    VideoBuffers &operator=(const VideoBuffers &) = delete;

    void Init(uint numdecode, bool extra_for_pause, uint need_free,
              uint needprebuffer_normal, uint needprebuffer_small,
              uint keepprebuffer);
    void Reset(void);
    // Buffers from the media library's aligned allocator for every record;
    // only YV12 and the packed 4:2:2 layout can be allocated.
    bool CreateBuffers(VideoFrameType type, int width, int height);
    // The same over the buffers and layouts given, allocating the rest.
    bool CreateBuffers(VideoFrameType type, int width, int height,
                       std::vector<unsigned char *> bufs,
                       std::vector<FrameBufferInfo> infos);
    // Puts record num over a buffer the caller owns.
    bool CreateBuffer(int width, int height, uint num, void *data,
                      VideoFrameType type);
    // Appends a record over a buffer the caller owns and makes it free;
    // returns the record count.
    uint AddBuffer(int width, int height, void *data, VideoFrameType type);
    void DeleteBuffers(void);

    void SetPrebuffering(bool normal);
    void Clear(uint num);
    void Clear(void);

    // Decoder side.
    VideoFrame_ *GetNextFreeFrame(FrameQueueKind enqueue_to = kFrameQueue_Limbo);
    VideoFrame_ *GetNextFreeFrameInternal(FrameQueueKind enqueue_to);
    void ReleaseFrame(VideoFrame_ *frame);
    void DeLimboFrame(VideoFrame_ *frame);
    void DiscardFrame(VideoFrame_ *frame);

    // Display side.
    void StartDisplayingFrame(void);
    void DoneDisplayingFrame(VideoFrame_ *frame);
    void DiscardFrames(bool next_frame_keyframe);
    void ClearAfterSeek(void);
    VideoFrame_ *GetScratchFrame(void);
    void SetLastShownFrameToScratch(void);
    VideoFrame_ *GetLastShownFrame(void);
    VideoFrame_ *GetLastDecodedFrame(void);

    // Thresholds for the player's choice between decoding and waiting.
    uint FreeVideoFrames(void) const;
    bool EnoughFreeFrames(void) const;
    uint ValidVideoFrames(void) const;
    bool EnoughDecodedFrames(void) const;
    bool EnoughPrebufferedFrames(void) const;
    uint FrameCount(void) const { return static_cast<uint>(m_buffers.size()); }
    VideoFrame_ *At(uint num) { return &m_buffers[num]; }

    // Queue primitives. Queue() answers for exactly one kind, else null.
    FrameQueue *Queue(FrameQueueKind kind);
    const FrameQueue *Queue(FrameQueueKind kind) const;
    VideoFrame_ *Dequeue(FrameQueueKind kind);
    VideoFrame_ *Head(FrameQueueKind kind);
    VideoFrame_ *Tail(FrameQueueKind kind);
    // Moves the frame to the tail, so a queue filled this way never holds
    // a frame twice.
    void Enqueue(FrameQueueKind kind, VideoFrame_ *frame);
    void Remove(uint mask, VideoFrame_ *frame);
    // Out of every queue but decode, then into this one.
    void SafeEnqueue(FrameQueueKind kind, VideoFrame_ *frame);
    void Requeue(FrameQueueKind dst, FrameQueueKind src, int num = 1);
    uint Size(FrameQueueKind kind) const;
    bool Contains(FrameQueueKind kind, VideoFrame_ *frame) const;
    // Walking a queue: BeginLock leaves the pool locked until EndLock.
    FrameQueue::iterator BeginLock(FrameQueueKind kind);
    FrameQueue::iterator End(FrameQueueKind kind);
    void EndLock(void);

    // One character per debug number: the letters of the queues that
    // hold the frame, lower case while the decoder holds it too.
    QString GetStatus(int n = -1) const;

  private:
    uint IndexOf(const VideoFrame_ *frame);
    void EnqueueLocked(FrameQueueKind kind, VideoFrame_ *frame);
    void RemoveLocked(uint mask, VideoFrame_ *frame);
    void SafeEnqueueLocked(FrameQueueKind kind, VideoFrame_ *frame);
    void ForgetDebugNames(void);

    FrameQueue m_available;
    FrameQueue m_used;
    FrameQueue m_limbo;
    FrameQueue m_pause;
    FrameQueue m_displayed;
    FrameQueue m_decode;
    FrameQueue m_finished;

    std::map<const VideoFrame_ *, uint> m_vbufferMap;
    std::vector<VideoFrame_>            m_buffers;
    std::vector<unsigned char *>        m_allocatedArrays;

    uint m_needFreeFrames {0};
    uint m_needPrebufferFrames {0};
    uint m_needPrebufferFramesNormal {0};
    uint m_needPrebufferFramesSmall {0};
    uint m_keepPrebufferFrames {0};
    bool m_createdPauseFrame {false};

    uint m_vposShown {0};
    uint m_vposDecoded {0};

    // Standard rather than Qt locks so that the thread checker sees them.
    mutable std::recursive_mutex m_globalLock;
};

#endif // VIDEOBUFFERS_H
