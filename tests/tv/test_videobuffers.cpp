// The frame pool: set-up, the moves between its queues, the discards, the
// status text and the decoder and display threads sharing it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "logcapture.h"
#include "videobuffers.h"

namespace
{
const FrameQueueKind kAllKinds[] = {
    kFrameQueue_Available, kFrameQueue_Limbo,    kFrameQueue_Used,
    kFrameQueue_Pause,     kFrameQueue_Displayed, kFrameQueue_Finished,
    kFrameQueue_Decode,
};

std::vector<VideoFrame_ *> Frames(VideoBuffers &pool, FrameQueueKind kind)
{
    std::vector<VideoFrame_ *> frames(pool.BeginLock(kind), pool.End(kind));
    pool.EndLock();
    return frames;
}

// The queues that hold the frame, as a mask (a queue holding it twice
// still counts once).
uint Where(VideoBuffers &pool, VideoFrame_ *frame)
{
    uint mask = 0;
    for (FrameQueueKind kind : kAllKinds)
        if (pool.Contains(kind, frame))
            mask |= kind;
    return mask;
}

int Count(const QByteArray &text, const QByteArray &what)
{
    return text.count(what);
}
} // namespace

TEST(VideoBuffers, InitSetsUpQueuesAndThresholds)
{
    VideoBuffers pool;
    pool.Init(31, true, 1, 12, 4, 2);
    ASSERT_EQ(pool.FrameCount(), 32U);

    std::vector<VideoFrame_ *> expected;
    for (uint i = 0; i < 31; ++i)
        expected.push_back(pool.At(i));
    EXPECT_EQ(Frames(pool, kFrameQueue_Available), expected);
    EXPECT_EQ(Frames(pool, kFrameQueue_Pause),
              std::vector<VideoFrame_ *>({pool.At(31)}));
    EXPECT_EQ(pool.GetScratchFrame(), pool.At(31));

    for (uint i = 0; i < pool.FrameCount(); ++i)
    {
        EXPECT_EQ(pool.At(i)->codec, FMT_NONE);
        EXPECT_EQ(pool.At(i)->interlaced_frame, -1);
        EXPECT_EQ(pool.At(i)->top_field_first, 1);
        EXPECT_EQ(pool.At(i)->buf, nullptr);
    }

    EXPECT_TRUE(pool.EnoughFreeFrames());
    auto decodeFrames = [&pool](int n)
    {
        for (int i = 0; i < n; ++i)
            pool.ReleaseFrame(pool.GetNextFreeFrame());
    };
    decodeFrames(11);
    EXPECT_FALSE(pool.EnoughDecodedFrames());
    EXPECT_TRUE(pool.EnoughPrebufferedFrames());
    decodeFrames(1);
    EXPECT_TRUE(pool.EnoughDecodedFrames());

    pool.DiscardFrames(true);
    decodeFrames(3);
    pool.SetPrebuffering(false);
    EXPECT_FALSE(pool.EnoughDecodedFrames());
    decodeFrames(1);
    EXPECT_TRUE(pool.EnoughDecodedFrames());
    pool.SetPrebuffering(true);
    EXPECT_FALSE(pool.EnoughDecodedFrames());
}

TEST(VideoBuffers, CreateBuffersAllocatesAlignedYV12Frames)
{
    VideoBuffers pool;
    pool.Init(4, true, 1, 2, 1, 1);
    EXPECT_FALSE(pool.CreateBuffers(FMT_RGB24, 64, 48));
    EXPECT_EQ(pool.At(0)->buf, nullptr);

    ASSERT_TRUE(pool.CreateBuffers(FMT_YV12, 100, 50));
    const int size = static_cast<int>(frame_buffer_size(FMT_YV12, 100, 50));
    for (uint i = 0; i < pool.FrameCount(); ++i)
    {
        VideoFrame_ *f = pool.At(i);
        SCOPED_TRACE(i);
        ASSERT_NE(f->buf, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(f->buf) % 16, 0U);
        EXPECT_EQ(f->codec, FMT_YV12);
        EXPECT_EQ(f->size, size);
        EXPECT_EQ(f->pitches[0], 100);
        EXPECT_EQ(f->offsets[1], 5000);
        EXPECT_STREQ(reinterpret_cast<const char *>(f->priv[0]),
                     "avlib should not use this private data");
        EXPECT_EQ(f->priv[0], f->priv[1]);
        EXPECT_EQ(f->priv[2], nullptr);
        // Painted black.
        EXPECT_EQ(f->buf[0], 0);
        EXPECT_EQ(f->buf[f->offsets[1]], 127);
        // The whole allocation, its margin included, is the frame's.
        std::memset(f->buf, 0x55, static_cast<size_t>(size) + 64);
    }
    // Frames released by the pool lose their buffers but keep the rest.
    pool.DeleteBuffers();
    EXPECT_EQ(pool.At(0)->buf, nullptr);
    pool.Clear();

    // Buffers the renderer owns.
    std::vector<unsigned char> own(64 * 64 * 3 / 2);
    EXPECT_FALSE(pool.CreateBuffer(64, 64, 5, own.data(), FMT_YV12));
    ASSERT_TRUE(pool.CreateBuffer(64, 64, 2, own.data(), FMT_YV12));
    EXPECT_EQ(pool.At(2)->buf, own.data());
    EXPECT_EQ(pool.At(2)->size, 0);
    EXPECT_STREQ(reinterpret_cast<const char *>(pool.At(2)->priv[1]),
                 "avlib should not use this private data");
    EXPECT_EQ(pool.AddBuffer(64, 64, own.data(), FMT_YV12), 6U);
    EXPECT_EQ(pool.Tail(kFrameQueue_Available), pool.At(5));
}

TEST(VideoBuffers, FramesMoveBetweenDecoderAndDisplay)
{
    VideoBuffers pool;
    pool.Init(4, true, 1, 2, 1, 1);
    VideoFrame_ *a = pool.GetNextFreeFrame();
    EXPECT_EQ(a, pool.At(0));
    EXPECT_EQ(Where(pool, a), uint(kFrameQueue_Limbo));

    // A frame released twice is queued twice.
    pool.ReleaseFrame(a);
    pool.ReleaseFrame(a);
    EXPECT_EQ(Frames(pool, kFrameQueue_Used), std::vector<VideoFrame_ *>({a, a}));
    EXPECT_EQ(Frames(pool, kFrameQueue_Decode), std::vector<VideoFrame_ *>({a, a}));
    EXPECT_EQ(pool.GetLastDecodedFrame(), a);

    // De-limbo of a frame waiting to be shown: out of decode only.
    pool.DeLimboFrame(a);
    EXPECT_EQ(Where(pool, a), uint(kFrameQueue_Used));
    pool.DiscardFrames(true);

    // Shown and finished while the decoder holds it: it waits in finished
    // until the next frame is done after the decoder let go.
    VideoFrame_ *b = pool.GetNextFreeFrame();
    VideoFrame_ *c = pool.GetNextFreeFrame();
    pool.ReleaseFrame(b);
    pool.ReleaseFrame(c);
    pool.StartDisplayingFrame();
    EXPECT_EQ(pool.GetLastShownFrame(), b);
    pool.DoneDisplayingFrame(b);
    EXPECT_EQ(Where(pool, b), uint(kFrameQueue_Finished | kFrameQueue_Decode));
    pool.DeLimboFrame(b);
    EXPECT_EQ(Where(pool, b), uint(kFrameQueue_Finished));
    pool.DoneDisplayingFrame(c);
    EXPECT_EQ(Where(pool, b), uint(kFrameQueue_Available));
    EXPECT_EQ(Where(pool, c), uint(kFrameQueue_Finished | kFrameQueue_Decode));

    // Given back without being released: straight to available.
    VideoFrame_ *d = pool.GetNextFreeFrame();
    pool.DeLimboFrame(d);
    EXPECT_EQ(Where(pool, d), uint(kFrameQueue_Available));
    EXPECT_EQ(pool.Tail(kFrameQueue_Available), d);

    // With nothing used the last shown frame is the first record.
    pool.DiscardFrames(true);
    pool.StartDisplayingFrame();
    EXPECT_EQ(pool.GetLastShownFrame(), pool.At(0));
    pool.SetLastShownFrameToScratch();
    EXPECT_EQ(pool.GetLastShownFrame(), pool.At(4));
}

TEST(VideoBuffers, DiscardsFreeFramesHeldByTheDecoderLast)
{
    VideoBuffers pool;
    pool.Init(6, true, 1, 2, 1, 1);
    VideoFrame_ *used = pool.GetNextFreeFrame();
    VideoFrame_ *limbo = pool.GetNextFreeFrame();
    VideoFrame_ *finished = pool.GetNextFreeFrame();
    VideoFrame_ *shown = pool.GetNextFreeFrame();
    pool.ReleaseFrame(finished);
    pool.ReleaseFrame(used);
    pool.DoneDisplayingFrame(finished);
    pool.SafeEnqueue(kFrameQueue_Displayed, shown);
    ASSERT_EQ(Where(pool, finished), uint(kFrameQueue_Finished | kFrameQueue_Decode));

    pool.DiscardFrames(false);
    EXPECT_EQ(Where(pool, used), uint(kFrameQueue_Available | kFrameQueue_Decode));
    EXPECT_EQ(Where(pool, limbo), uint(kFrameQueue_Limbo));
    EXPECT_EQ(Where(pool, finished), uint(kFrameQueue_Finished | kFrameQueue_Decode));

    pool.DiscardFrames(true);
    for (FrameQueueKind kind : {kFrameQueue_Used, kFrameQueue_Limbo,
                                kFrameQueue_Finished, kFrameQueue_Decode})
    {
        EXPECT_EQ(pool.Size(kind), 0U) << kind;
    }
    EXPECT_EQ(Where(pool, shown), uint(kFrameQueue_Displayed));
    EXPECT_EQ(pool.Head(kFrameQueue_Pause), pool.At(6));
    // The decoder's references come last, in the order it released them.
    const std::vector<VideoFrame_ *> available = Frames(pool, kFrameQueue_Available);
    ASSERT_EQ(available.size(), 5U);
    EXPECT_EQ(available[3], finished);
    EXPECT_EQ(available[4], used);

    // A frame lost from every queue is found and freed.
    DebugLogCapture log;
    pool.Remove(kFrameQueue_AllButDecode, shown);
    pool.DiscardFrames(true);
    EXPECT_EQ(Where(pool, shown), uint(kFrameQueue_Available));
    EXPECT_EQ(Count(log.Collect(), "not in available, pause, or displayed"), 1);

    // After a seek every used frame is free again, the last one the
    // current position.
    VideoFrame_ *e = pool.GetNextFreeFrame();
    VideoFrame_ *f = pool.GetNextFreeFrame();
    e->timecode = 40;
    pool.ReleaseFrame(e);
    pool.ReleaseFrame(f);
    pool.ClearAfterSeek();
    EXPECT_EQ(pool.Size(kFrameQueue_Used), 0U);
    EXPECT_EQ(pool.Tail(kFrameQueue_Available), f);
    EXPECT_EQ(pool.GetLastShownFrame(), f);
    EXPECT_EQ(pool.GetLastDecodedFrame(), f);
    EXPECT_EQ(e->timecode, 0);
}

TEST(VideoBuffers, QueuePrimitives)
{
    VideoBuffers pool;
    pool.Init(3, false, 1, 1, 1, 1);
    VideoFrame_ *a = pool.At(0);
    VideoFrame_ *b = pool.At(1);

    // Enqueue moves a frame to the tail instead of adding it twice.
    pool.Enqueue(kFrameQueue_Available, a);
    EXPECT_EQ(Frames(pool, kFrameQueue_Available),
              std::vector<VideoFrame_ *>({b, pool.At(2), a}));
    pool.Enqueue(kFrameQueue_Available, nullptr);
    EXPECT_EQ(pool.Size(kFrameQueue_Available), 3U);

    // Masks name no single queue.
    const auto mask = static_cast<FrameQueueKind>(kFrameQueue_Used | kFrameQueue_Limbo);
    EXPECT_EQ(pool.Queue(mask), nullptr);
    EXPECT_EQ(pool.Size(mask), 0U);
    EXPECT_EQ(pool.Dequeue(mask), nullptr);
    pool.Enqueue(mask, a);
    EXPECT_EQ(Where(pool, a), uint(kFrameQueue_Available));

    pool.Requeue(kFrameQueue_Used, kFrameQueue_Available, 2);
    EXPECT_EQ(Frames(pool, kFrameQueue_Used),
              std::vector<VideoFrame_ *>({b, pool.At(2)}));
    pool.Requeue(kFrameQueue_Finished, kFrameQueue_Used, 0);
    EXPECT_EQ(pool.Size(kFrameQueue_Finished), 2U);
    EXPECT_EQ(pool.Size(kFrameQueue_Used), 0U);
    EXPECT_EQ(pool.Dequeue(kFrameQueue_Finished), b);
    EXPECT_EQ(pool.Head(kFrameQueue_Used), nullptr);

    // Without a pause frame the scratch operations complain and keep
    // the last shown frame.
    DebugLogCapture log;
    EXPECT_EQ(pool.GetScratchFrame(), nullptr);
    pool.SetLastShownFrameToScratch();
    const QByteArray out = log.Collect();
    EXPECT_EQ(Count(out, "GetScratchFrame() called, but not allocated"), 1);
    EXPECT_EQ(Count(out, "SetLastShownFrameToScratch() called but no pause frame"), 1);
}

TEST(VideoBuffers, StatusShowsEveryFramesQueues)
{
    VideoBuffers pool;
    pool.Init(3, true, 1, 1, 1, 1);
    // Numbering restarts with the buffers, so the records are numbered
    // in the order the status meets them.
    pool.DeleteBuffers();
    VideoFrame_ *used = pool.At(1);
    pool.Remove(kFrameQueue_Available, used);
    pool.Enqueue(kFrameQueue_Used, used);
    pool.Enqueue(kFrameQueue_Decode, used);
    pool.SafeEnqueue(kFrameQueue_Limbo, pool.At(2));
    EXPECT_EQ(pool.GetStatus(), "AuLP");
    EXPECT_EQ(pool.GetStatus(6), "AuLP  ");

    pool.Enqueue(kFrameQueue_Finished, pool.At(0));
    EXPECT_EQ(pool.GetStatus(1), "(AF)");

    // Another thread holding the pool gets blanks instead of waiting.
    pool.BeginLock(kFrameQueue_Available);
    QString fromOther;
    std::thread other([&] { fromOther = pool.GetStatus(); });
    other.join();
    pool.EndLock();
    EXPECT_EQ(fromOther, "    ");
}

TEST(VideoBuffers, ServesAFrameEvenWhenTheDecoderHoldsAll)
{
    VideoBuffers pool;
    pool.Init(3, false, 1, 1, 1, 1);
    for (int i = 0; i < 3; ++i)
        pool.ReleaseFrame(pool.GetNextFreeFrame());
    pool.DiscardFrames(false);
    for (uint i = 0; i < 3; ++i)
        ASSERT_EQ(Where(pool, pool.At(i)), uint(kFrameQueue_Available | kFrameQueue_Decode));

    // The last one examined.
    VideoFrame_ *served = pool.GetNextFreeFrameInternal(kFrameQueue_Limbo);
    EXPECT_EQ(served, pool.At(2));
    EXPECT_EQ(Where(pool, served), uint(kFrameQueue_Limbo | kFrameQueue_Decode));
    EXPECT_EQ(Frames(pool, kFrameQueue_Available),
              std::vector<VideoFrame_ *>({pool.At(0), pool.At(1)}));
}

TEST(VideoBuffers, WaitingDecoderDiscardsAfterAHundredTries)
{
    VideoBuffers pool;
    pool.Init(2, false, 1, 1, 1, 1);
    // Frames a renderer keeps on screen survive any discard, so nothing
    // comes free until the display side gives one back.
    pool.SafeEnqueue(kFrameQueue_Displayed, pool.At(0));
    pool.SafeEnqueue(kFrameQueue_Displayed, pool.At(1));

    DebugLogCapture log;
    verboseMask |= VB_PLAYBACK;
    const QByteArray discarding =
        "GetNextFreeFrame() unable to lock frame 100 times. Discarding Frames.";

    std::atomic<VideoFrame_ *> served {nullptr};
    std::thread decoder([&] { served = pool.GetNextFreeFrame(); });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Count(log.Peek(), discarding) < 3 &&
           std::chrono::steady_clock::now() < deadline)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    pool.SafeEnqueue(kFrameQueue_Available, pool.At(1));
    decoder.join();

    EXPECT_EQ(served.load(), pool.At(1));
    const QByteArray out = log.Collect();
    EXPECT_GE(Count(out, discarding), 3);
    // Tries 10 to 90 complain; from the hundredth on every try discards.
    EXPECT_EQ(Count(out, "TryLock has spun"), 9);
    EXPECT_EQ(Count(out, "TryLock has spun 90 times, this is a lot."), 1);
    EXPECT_EQ(Count(out, "VideoBuffers::DiscardFrames(1): ") / 2,
              Count(out, discarding));
}

// The decoder takes, fills, releases and lets go; the display side shows
// and finishes. Every frame arrives in order and filled, and afterwards
// each record is free again or the pause frame.
TEST(VideoBuffers, DecoderAndDisplayThreadsShareThePool)
{
    VideoBuffers pool;
    pool.Init(31, true, 1, 12, 4, 2);
    ASSERT_TRUE(pool.CreateBuffers(FMT_YV12, 32, 16));
    constexpr int kFrames = 10000;
    std::atomic<bool> decoderDone {false};
    std::atomic<int> outOfOrder {0};

    std::thread decoder([&]
    {
        for (int n = 0; n < kFrames; ++n)
        {
            while (!pool.EnoughFreeFrames())
                std::this_thread::yield();
            VideoFrame_ *frame = pool.GetNextFreeFrame();
            frame->frameNumber = n;
            frame->buf[0] = static_cast<unsigned char>(n);
            pool.ReleaseFrame(frame);
            pool.DeLimboFrame(frame);
        }
        decoderDone = true;
    });

    std::thread display([&]
    {
        for (int n = 0; n < kFrames; ++n)
        {
            while (pool.ValidVideoFrames() == 0)
                std::this_thread::yield();
            pool.StartDisplayingFrame();
            VideoFrame_ *frame = pool.GetLastShownFrame();
            if (frame->frameNumber != n || frame->buf[0] != static_cast<unsigned char>(n))
                ++outOfOrder;
            // The last frame only after the decoder let go of it, so that
            // nothing is left waiting in finished.
            if (n == kFrames - 1)
            {
                while (!decoderDone)
                    std::this_thread::yield();
            }
            pool.DoneDisplayingFrame(frame);
        }
    });

    decoder.join();
    display.join();
    EXPECT_EQ(outOfOrder.load(), 0);

    for (uint i = 0; i < pool.FrameCount(); ++i)
    {
        VideoFrame_ *frame = pool.At(i);
        const uint where = Where(pool, frame);
        EXPECT_TRUE(where == kFrameQueue_Available || where == kFrameQueue_Pause)
            << "record " << i << " in " << where;
    }
    EXPECT_EQ(pool.Size(kFrameQueue_Available) + pool.Size(kFrameQueue_Pause),
              pool.FrameCount());
}
