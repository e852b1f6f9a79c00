// The buffered reading of the ring buffer base, over a source in memory:
// the bytes handed out, the read-ahead sizes, the waits and their limits,
// the end of a source with and without a live-TV chain, and the rates.
// These also run under the thread sanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <thread>

#include "DVD/dvdringbuffer.h"
#include "logcapture.h"
#include "memringbuffer.h"

namespace
{
// A clock that moves 125 ms each time it is read, so that the waits'
// elapsed times step through their windows without waiting that long.
std::atomic<int64_t> s_fakeNow {0};
int64_t SteppingClock(void)
{
    return s_fakeNow.fetch_add(125) + 125;
}
std::atomic<int64_t> s_slowStep {10};
int64_t SlowClock(void)
{
    return s_fakeNow.fetch_add(s_slowStep) + s_slowStep;
}

class ClockGuard
{
  public:
    explicit ClockGuard(RingBuffer::ClockFunc clock)
    {
        s_fakeNow = 0;
        RingBuffer::SetClockForTesting(clock);
    }
    ~ClockGuard() { RingBuffer::SetClockForTesting(nullptr); }
};

// Reads the whole source with reads of random sizes; returns what came.
QByteArray ReadAll(RingBuffer &rb, int total, uint32_t seed, int maxRead)
{
    std::mt19937 gen(seed);
    std::uniform_int_distribution<int> size(1, maxRead);
    QByteArray out;
    QByteArray buf(maxRead, '\0');
    while (out.size() < total)
    {
        const int n = rb.Read(buf.data(), size(gen));
        if (n <= 0)
            break;
        out.append(buf.constData(), n);
    }
    return out;
}

// Starts the thread over a live source that has delivered all it has and
// neither ends nor grows: the chain has no next recording.
void StartStalled(MemRingBuffer &rb, CountingChain &chain, int size)
{
    rb.SetLiveMode(&chain);
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());
    ASSERT_TRUE(rb.WaitUntil([size](MemRingBuffer &b) {
        return b.ReadBufAvail() == size && b.ReadsAllowed();
    }));
}

bool PollFor(const std::function<bool()> &cond)
{
    for (int i = 0; i < 5000; ++i)
    {
        if (cond())
            return true;
        QThread::msleep(2);
    }
    return false;
}

int CountOf(const QByteArray &log, const QByteArray &needle)
{
    int count = 0;
    for (int i = log.indexOf(needle); i >= 0; i = log.indexOf(needle, i + 1))
        ++count;
    return count;
}
} // namespace

TEST(RingBufferRead, ReturnsSourceBytesAcrossTheWrap)
{
    // 10 MiB through a 4 MiB buffer wraps it twice.
    const QByteArray data = Pattern(10 * 1024 * 1024 + 1234);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "read-ahead" : "direct");
        MemRingBuffer rb(data, threaded);
        rb.SetChunk(100000);
        rb.Start();
        if (threaded)
        {
            ASSERT_TRUE(rb.WaitForRunning());
        }

        const QByteArray got = ReadAll(rb, data.size(), 7, 70000);
        ASSERT_EQ(got.size(), data.size());
        EXPECT_TRUE(got == data);
        EXPECT_EQ(rb.GetReadPosition(), data.size());

        char byte = 0;
        EXPECT_EQ(rb.Read(&byte, 1), 0);
        EXPECT_EQ(rb.GetReadPosition(), data.size());
    }
}

TEST(RingBufferRead, EndGivesRemainingBytesThenZero)
{
    const QByteArray data = Pattern(100000);
    MemRingBuffer rb(data);
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());

    QByteArray buf(200000, '\0');
    ASSERT_EQ(rb.Read(buf.data(), 60000), 60000);
    EXPECT_EQ(rb.Read(buf.data() + 60000, 100000), 40000);
    EXPECT_TRUE(buf.left(100000) == data);
    EXPECT_EQ(rb.Read(buf.data(), 100), 0);
}

TEST(RingBufferRead, PeekThenReadGiveTheSameBytes)
{
    const QByteArray data = Pattern(500000, 3);
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "read-ahead" : "direct");
        MemRingBuffer rb(data, threaded);
        rb.Start();
        if (threaded)
        {
            ASSERT_TRUE(rb.WaitForRunning());
        }

        QByteArray skip(1000, '\0');
        ASSERT_EQ(rb.Read(skip.data(), 1000), 1000);

        QByteArray peeked(4000, '\0');
        QByteArray read(4000, '\0');
        ASSERT_EQ(rb.Peek(peeked.data(), 4000), 4000);
        EXPECT_EQ(rb.GetReadPosition(), 1000);
        ASSERT_EQ(rb.Read(read.data(), 4000), 4000);
        EXPECT_EQ(rb.GetReadPosition(), 5000);
        EXPECT_TRUE(peeked == read);
        EXPECT_TRUE(read == data.mid(1000, 4000));
    }
}

TEST(RingBufferRead, WriteModeBufferRefusesReads)
{
    MemRingBuffer rb(Pattern(100), false);
    rb.SetWriteMode(true);
    char buf[10];
    errno = 0;
    EXPECT_EQ(rb.Read(buf, 10), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(RingBufferThresholds, BlockSizeAndFillMinimumFollowTheBitrate)
{
    struct Case
    {
        uint  kbps;
        float speed;
        int   block;
        int   fillMin;
        bool  low;
    };
    const Case cases[] = {
        {8000, 1.0F, 131072, 360448, false},
        {2000, 1.0F, 32768, 98304, false},
        {600, 1.0F, 32768, 32768, false},
        {200, 1.0F, 4096, 8749, true},
        {10, 1.0F, 2048, 2799, true},       // raised to 64 kbit/s
        // Half speed at the least; the larger block of 8000 kbit/s stays.
        {8000, 0.1F, 131072, 196608, false},
        {8000, -2.0F, 262144, 720896, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 kbit/s at %2").arg(c.kbps).arg(c.speed)
                         .toStdString());
        MemRingBuffer rb(QByteArray(), false);
        rb.UpdateRawBitrate(c.kbps);
        if (c.speed != 1.0F)
            rb.UpdatePlaySpeed(c.speed);
        EXPECT_EQ(rb.ReadBlockSize(), c.block);
        EXPECT_EQ(rb.FillMin(), c.fillMin);
        EXPECT_EQ(rb.LowBuffers(), c.low);
        EXPECT_EQ(rb.FillThreshold(), 3670016);
    }
}

TEST(RingBufferThresholds, LogsTheEstimateAndTheLowBitrateSwitch)
{
    DebugLogCapture capture;
    verboseMask |= VB_FILE;
    {
        MemRingBuffer rb(QByteArray(), false);
        rb.UpdateRawBitrate(10);
        rb.UpdateRawBitrate(8000);
        rb.UpdatePlaySpeed(2.0F);
        rb.UpdatePlaySpeed(4.0F);
    }
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Bitrate too low - setting to 64Kb"));
    EXPECT_TRUE(log.contains(
        "Enabling buffering optimisations for low bitrate stream."));
    EXPECT_TRUE(log.contains("Buffering optimisations disabled."));
    EXPECT_TRUE(log.contains("CalcReadAheadThresh(16000 Kb)"));
    // Four times the speed still plans for three times the bitrate.
    EXPECT_TRUE(log.contains("CalcReadAheadThresh(24000 Kb)"));
    EXPECT_FALSE(log.contains("CalcReadAheadThresh(32000 Kb)"));
}

TEST(RingBufferThresholds, BufferSizeByKindAndGrowthKeepsData)
{
    const QByteArray data = Pattern(40 * 1024 * 1024, 9);

    MemRingBuffer local(data);
    local.SetBufferSizeFactors(true, true);
    EXPECT_EQ(local.GetBufferSize(), 4194304U);

    MemRingBuffer rb(data, true, true);
    rb.SetChunk(300000);
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());
    EXPECT_EQ(rb.GetBufferSize(), 8U * 1024 * 1024);

    // Consume past the first wrap so that the buffered bytes straddle
    // the end of the old buffer when it grows.
    QByteArray got = ReadAll(rb, 10 * 1024 * 1024, 11, 50000);
    ASSERT_TRUE(rb.WaitUntil([](MemRingBuffer &b) {
        return b.ReadBufAvail() > 1024 * 1024;
    }));
    rb.SetBufferSizeFactors(false, true);
    EXPECT_EQ(rb.GetBufferSize(), 16U * 1024 * 1024);
    got += ReadAll(rb, 10 * 1024 * 1024, 12, 50000);
    rb.SetBufferSizeFactors(true, true);
    EXPECT_EQ(rb.GetBufferSize(), 32U * 1024 * 1024);
    got += ReadAll(rb, data.size() - got.size(), 13, 50000);

    ASSERT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
}

TEST(RingBufferWaits, StopReadsReleasesAStarvedReader)
{
    // Enough to allow reads, then a source that neither ends nor grows:
    // a chain without a next recording keeps the end from being set.
    const QByteArray data = Pattern(400000);
    MemRingBuffer rb(data);
    CountingChain chain(false);
    ASSERT_NO_FATAL_FAILURE(StartStalled(rb, chain, data.size()));

    std::thread stopper([&]() {
        rb.WaitUntil([](MemRingBuffer &b) { return b.WantToRead() > 0; });
        rb.StopReads();
    });
    QByteArray buf(500000, '\0');
    EXPECT_EQ(rb.Read(buf.data(), 500000), 0);
    stopper.join();
    EXPECT_TRUE(rb.GetStopReads());
    EXPECT_TRUE(rb.WaitUntil([](MemRingBuffer &b) { return b.AtEOF(); }));
    EXPECT_EQ(chain.m_switches, 0);

    // With enough buffered, the same read is served.
    rb.Reset(true);
    rb.StartReads();
    ASSERT_EQ(rb.Seek(0, SEEK_SET, false), 0);
    EXPECT_EQ(rb.Read(buf.data(), 300000), 300000);
    EXPECT_TRUE(buf.left(300000) == data.left(300000));
    rb.SetLiveMode(nullptr);
}

TEST(RingBufferWaits, SixFailedSourceReadsAreALastingError)
{
    MemRingBuffer rb(Pattern(1000000));
    std::atomic<bool> failing {true};
    rb.SetRawRead([&](MemRingBuffer &b, char *dest, uint size) {
        if (failing)
        {
            b.CountFailure();
            return -1;
        }
        return b.ReadData(dest, size);
    });
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());
    ASSERT_TRUE(rb.WaitUntil([](MemRingBuffer &b) { return b.CommsError(); }));

    char buf[1000];
    errno = 0;
    EXPECT_EQ(rb.Read(buf, 1000), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(rb.Read(buf, 10), -1);

    failing = false;
    rb.Reset(true);
    EXPECT_FALSE(rb.CommsError());
    EXPECT_EQ(rb.Read(buf, 1000), 1000);
}

TEST(RingBufferWaits, StarvedReaderLogsInsideItsWindowsAndGivesUp)
{
    // Reads are allowed, then the source stays where it is.
    const QByteArray data = Pattern(400000);
    MemRingBuffer rb(data);
    CountingChain chain(false);
    ASSERT_NO_FATAL_FAILURE(StartStalled(rb, chain, data.size()));

    DebugLogCapture capture;
    int result = -1;
    {
        ClockGuard clock(SteppingClock);
        QByteArray buf(500000, '\0');
        result = rb.Read(buf.data(), 500000);
    }
    const QByteArray log = capture.Collect();
    EXPECT_EQ(result, 0);

    // Elapsed times 125, 250, ... 16125 ms: 375, 625, 1125, 2125, 4125,
    // 8125 and the 57 steps from 9125 to 16125 lie inside the windows;
    // 250, 500 and 750 sit on their edges and stay silent.
    EXPECT_EQ(CountOf(log, "seconds for data \n\t\t\tto become available..."), 63);
    EXPECT_TRUE(log.contains("Waited 16 seconds for data, aborting."));
    EXPECT_TRUE(rb.AtEOF());
    EXPECT_TRUE(rb.GetStopReads());
    rb.SetLiveMode(nullptr);
}

TEST(RingBufferWaits, ReaderGivesUpWhenReadsAreNeverAllowed)
{
    // Too little ever arrives to reach the fill minimum.
    MemRingBuffer rb(Pattern(10));
    CountingChain chain(false);
    rb.SetLiveMode(&chain);
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());

    DebugLogCapture capture;
    int result = -1;
    {
        ClockGuard clock(SteppingClock);
        char buf[100];
        result = rb.Read(buf, 100);
    }
    const QByteArray log = capture.Collect();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(log.contains("Taking too long to be allowed to read.."));
    EXPECT_EQ(CountOf(log, "Took more than 10 seconds to be allowed to read, "
                           "aborting."), 1);
    rb.SetLiveMode(nullptr);
}

TEST(RingBufferChain, EndOfRecordingSwitchesOnceAndReloads)
{
    const QByteArray first = Pattern(100000, 21);
    MemRingBuffer rb(first);
    CountingChain chain(true);
    rb.SetLiveMode(&chain);
    EXPECT_TRUE(rb.LiveMode());
    EXPECT_TRUE(rb.IsStreamed());
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());
    ASSERT_TRUE(rb.WaitUntil([](MemRingBuffer &b) {
        return b.ChainSwitchRequested();
    }));

    DebugLogCapture capture;
    QByteArray buf(200000, '\0');
    ASSERT_EQ(rb.Read(buf.data(), 100000), 100000);
    EXPECT_TRUE(buf.left(100000) == first);
    EXPECT_EQ(rb.Read(buf.data(), 1000), 0);
    const QByteArray log = capture.Collect();

    EXPECT_EQ(chain.m_switches, 1);
    EXPECT_TRUE(chain.m_lastUp);
    EXPECT_EQ(chain.m_reloads, 1);
    EXPECT_TRUE(chain.m_lastReload.isEmpty());
    EXPECT_TRUE(log.contains(
        "Checking to see if there's a new livetv program to switch to.."));
    EXPECT_TRUE(rb.GetStopReads());
    EXPECT_TRUE(rb.AtEOF());

    // The player joins the next recording seamlessly: the read position
    // carries on and is then taken back by the first file's length.
    EXPECT_EQ(rb.SetAdjustFilesize(), 100000);
    const QByteArray second = Pattern(50000, 22);
    rb.SetData(second);
    ASSERT_EQ(rb.Read(buf.data(), 3000), 3000);
    EXPECT_EQ(rb.GetReadPosition(), 103000);
    rb.Reset(false, true, false);
    EXPECT_EQ(rb.GetReadPosition(), 3000);
    EXPECT_EQ(rb.ReadAdjust(), 0);
    ASSERT_EQ(rb.Read(buf.data(), 1000), 1000);
    EXPECT_TRUE(buf.left(1000) == second.mid(3000, 1000));
    rb.SetLiveMode(nullptr);
}

TEST(RingBufferControl, PauseHandshakeAndNearEnd)
{
    const QByteArray data = Pattern(400000);
    MemRingBuffer rb(data);
    EXPECT_TRUE(rb.isPaused()); // no thread yet
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());
    ASSERT_TRUE(rb.WaitUntil([&](MemRingBuffer &b) {
        return b.ReadBufAvail() == data.size() && b.AtEOF();
    }));

    // 8000 kbit/s at 25 frames/s is 40000 bytes a frame: 10 frames ahead
    // and 5 queued is below 20.
    EXPECT_TRUE(rb.IsNearEnd(25.0, 5));

    rb.Pause();
    rb.WaitForPause();
    EXPECT_TRUE(rb.isPaused());
    EXPECT_TRUE(rb.GetStopReads());

    // While paused, reads go to the source directly.
    rb.Seek(0, SEEK_SET, false);
    char buf[100];
    EXPECT_EQ(rb.Read(buf, 100), 100);

    rb.Unpause();
    EXPECT_FALSE(rb.GetStopReads());
    EXPECT_TRUE(PollFor([&]() { return !rb.isPaused(); }));
}

TEST(RingBufferControl, NearEndIsFalseWithPlentyBuffered)
{
    const QByteArray data = Pattern(3000000);
    MemRingBuffer rb(data);
    rb.Start();
    ASSERT_TRUE(rb.WaitForRunning());
    ASSERT_TRUE(rb.WaitUntil([&](MemRingBuffer &b) {
        return b.ReadBufAvail() == data.size();
    }));
    EXPECT_FALSE(rb.IsNearEnd(25.0, 5));
}

TEST(RingBufferControl, StartOnlyOnceAndNotWithoutReadAhead)
{
    DebugLogCapture capture;
    {
        MemRingBuffer none(Pattern(10), false);
        none.Start();
        EXPECT_TRUE(none.isPaused());

        MemRingBuffer rb(Pattern(100000));
        rb.Start();
        ASSERT_TRUE(rb.WaitForRunning());
        rb.Start();
        rb.KillReadAheadThread();
        EXPECT_FALSE(rb.ReadAheadRunning());
        rb.Start();
        EXPECT_TRUE(rb.WaitForRunning());
    }
    const QByteArray log = capture.Collect();
    EXPECT_EQ(CountOf(log, "Not starting read ahead thread, already running"), 1);
}

TEST(RingBufferRates, MonitorOffShowsDash)
{
    MemRingBuffer rb(Pattern(1000), false);
    char buf[100];
    rb.Read(buf, 100);
    EXPECT_EQ(rb.UpdateDecoderRate(100), 0U);
    EXPECT_EQ(rb.UpdateStorageRate(100), 0U);
    EXPECT_EQ(rb.GetDecoderRate(), QString("-"));
    EXPECT_EQ(rb.GetStorageRate(), QString("-"));
}

TEST(RingBufferRates, DecoderAndStorageRatesOverTheLastSecond)
{
    ClockGuard clock(SlowClock);
    s_slowStep = 10;
    MemRingBuffer rb(Pattern(1000000), false);
    rb.EnableBitrateMonitor(true);
    QByteArray buf(100000, '\0');
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(rb.Read(buf.data(), 100000), 100000);
    EXPECT_EQ(rb.GetDecoderRate(), QString("8.0Mbps"));

    // A second later the samples have left the window.
    s_slowStep = 1100;
    EXPECT_EQ(rb.UpdateDecoderRate(), 0U);
    s_slowStep = 10;

    MemRingBuffer storage(QByteArray(), false);
    storage.EnableBitrateMonitor(true);
    storage.UpdateStorageRate(20000000);
    storage.UpdateStorageRate(40000000);
    EXPECT_EQ(storage.GetStorageRate(), QString("30.0Mbps"));
    s_slowStep = 1100;
    storage.UpdateStorageRate();
    s_slowStep = 10;
    storage.UpdateStorageRate(1000000001);
    EXPECT_EQ(storage.GetStorageRate(), QString(">1Gbps"));
}

TEST(RingBufferRates, BitrateTexts)
{
    struct Case
    {
        uint64_t    rate;
        bool        hz;
        const char *text;
    };
    const Case cases[] = {
        {0, false, "-"},
        {48000, true, "48.0kHz"},
        {1600, false, "2kbps"},
        {999, false, "999bps"},
        {999, true, "999Hz"},
        {1000000000, false, "1000.0Mbps"},
        {2500000, true, "2.500MHz"},
        {1000000001, false, ">1Gbps"},
        {1000000001, true, ">1Gbps"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RingBuffer::BitrateToString(c.rate, c.hz), QString(c.text))
            << c.rate;
}

TEST(RingBufferRates, AvailableBufferText)
{
    MemRingBuffer rb(Pattern(100), false);
    EXPECT_EQ(rb.GetAvailableBuffer(), QString("0%"));

    MemRingBuffer filled(Pattern(2097152));
    filled.Start();
    ASSERT_TRUE(filled.WaitForRunning());
    ASSERT_TRUE(filled.WaitUntil([](MemRingBuffer &b) { return b.AtEOF(); }));
    EXPECT_EQ(filled.GetAvailableBuffer(), QString("50%"));

    DVDRingBuffer dvd("/nonexistent/disc.iso");
    EXPECT_EQ(dvd.GetAvailableBuffer(), QString("N/A"));
}

TEST(RingBufferWrite, WriterlessAndReadOnlyBuffersRefuseWrites)
{
    DebugLogCapture capture;
    MemRingBuffer rb(Pattern(10), false);
    EXPECT_EQ(rb.Write("abc", 3), -1);
    rb.SetWriteMode(true);
    EXPECT_EQ(rb.Write("abc", 3), -1);
    EXPECT_EQ(rb.WriterSeek(0, SEEK_SET), -1);
    EXPECT_EQ(rb.GetWritePosition(), 0);
    const QByteArray log = capture.Collect();
    EXPECT_EQ(CountOf(log, "Tried to write to a read only file."), 1);
}

TEST(RingBufferStatics, ExtensionListsFilledOnce)
{
    for (int i = 0; i < 3; ++i)
        MemRingBuffer rb(QByteArray(), false);
    QMutexLocker locker(&RingBuffer::subExtLock);
    EXPECT_EQ(RingBuffer::subExt, QStringList({".srt", ".sub", ".txt"}));
    EXPECT_EQ(RingBuffer::subExtNoCheck,
              QStringList({".srt", ".sub", ".txt", ".gif", ".png"}));
}
