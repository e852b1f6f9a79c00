#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include <QThread>

#include "core/zorvcorecontext.h"
#include "logcapture.h"
#include "recorders/devicereadbuffer.h"
#include "recorders/streamhandler.h"
#include "schemadb.h"

namespace {

// Reaches the ring as the fill thread would, and the sizes Setup chose.
class ProbeBuffer : public DeviceReadBuffer
{
  public:
    explicit ProbeBuffer(DeviceReaderCB *cb = nullptr, bool use_poll = false)
        : DeviceReadBuffer(cb, use_poll) {}

    uint Size(void) const { return m_size; }
    uint ReadQuanta(void) const { return m_readQuanta; }
    uint DevReadSize(void) const { return m_devReadSize; }
    uint ReadThreshold(void) const { return m_readThreshold; }
    long ReadOffset(void) const { return long(m_readPtr - m_buffer); }

    // Writes past the end into the spare bytes and copies the spill to the
    // start, as a device read does.
    void Put(const QByteArray &bytes)
    {
        ASSERT_LE(uint(bytes.size()), m_devReadSize);
        memcpy(m_writePtr, bytes.constData(), bytes.size());
        if (m_writePtr + bytes.size() > m_endPtr)
            memcpy(m_buffer, m_endPtr, m_writePtr + bytes.size() - m_endPtr);
        AdvanceWrite(bytes.size());
    }
};

class PauseRecorder : public DeviceReaderCB
{
  public:
    void NotifyReaderPaused(int fd) override { m_pausedFd = fd; }
    void NotifyDeviceEvent(int /*fd*/) override {}
    std::atomic<int> m_pausedFd {-100};
};

QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + seed) & 0xff);
    return bytes;
}

template <typename Pred>
bool WaitUntil(Pred pred, int timeout_ms = 10000)
{
    for (int waited = 0; waited < timeout_ms; waited += 5)
    {
        if (pred())
            return true;
        QThread::msleep(5);
    }
    return pred();
}

// How many over-long results the device gives before it reads for real.
std::atomic<int> s_overlong {0};
std::atomic<int> s_calls {0};
ssize_t OverlongRead(int fd, void *buf, size_t count)
{
    if (++s_calls <= s_overlong)
        return ssize_t(count) + 1;
    return ::read(fd, buf, count);
}

class DeviceReadBufferTest : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_EQ(pipe(m_pipe), 0);
    }
    void TearDown(void) override
    {
        DeviceReadBuffer::SetReadForTesting(nullptr);
        if (gCoreContext)
            gCoreContext->ClearOverrideSettingForSession("HDRingbufferSize");
        for (int &fd : m_pipe)
        {
            if (fd >= 0)
                close(fd);
            fd = -1;
        }
    }
    static void RingKiB(const QString &value)
    {
        gCoreContext->OverrideSettingForSession("HDRingbufferSize", value);
    }

    int m_pipe[2] {-1, -1};
};

TEST_F(DeviceReadBufferTest, SetupSizesTheRingFromTheSettingAndTheQuanta)
{
    {
        ProbeBuffer buffer;
        ASSERT_TRUE(buffer.Setup("dev", -1, 0));
        EXPECT_EQ(buffer.ReadQuanta(), 0U) << "a fresh buffer has none to keep";
        EXPECT_EQ(buffer.Size(), 0U) << "the default follows the quanta";
        EXPECT_EQ(buffer.DevReadSize(), 0U);
        ASSERT_TRUE(buffer.Setup("dev", -1, 188));
        EXPECT_EQ(buffer.Size(), 50U * 188 * 1024);
    }

    RingKiB("2");
    const struct { uint quanta, dev_buffer, read_quanta, dev_read; } cases[] = {
        {188, 0, 188, 188 * 48},
        {188, 1000, 188, 1000},
        {188, 100000, 188, 188 * 48},
        {0, 0, 188, 188 * 48},   // keeps the quanta set before
        {1, 0, 1, 48},
    };
    ProbeBuffer buffer;
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.quanta);
        ASSERT_TRUE(buffer.Setup("dev", m_pipe[0], c.quanta, c.dev_buffer));
        EXPECT_EQ(buffer.ReadQuanta(), c.read_quanta);
        EXPECT_EQ(buffer.Size(), 2048U);
        EXPECT_EQ(buffer.DevReadSize(), c.dev_read);
        EXPECT_EQ(buffer.ReadThreshold(), c.read_quanta * 128);
        EXPECT_EQ(buffer.FreeSpace(), 2048U);
        EXPECT_EQ(buffer.FreeSpaceToEnd(), 2048U);
        EXPECT_EQ(buffer.StoredBytes(), 0U);
        EXPECT_TRUE(buffer.HasDevice());
    }
    ASSERT_TRUE(buffer.Setup("dev", -1, 188));
    EXPECT_FALSE(buffer.HasDevice());

    // Sizes beyond the counters fail as an allocation would.
    RingKiB("-1");
    DebugLogCapture log;
    EXPECT_FALSE(buffer.Setup("dev", -1, 188));
    RingKiB("4194304");
    EXPECT_FALSE(buffer.Setup("dev", -1, 188));
    EXPECT_EQ(log.Collect().count("DevRdB(dev): Failed to allocate buffer of size"), 2);
}

TEST_F(DeviceReadBufferTest, ReadBlockCopiesAcrossTheEndOfTheRing)
{
    RingKiB("1");
    ProbeBuffer buffer;
    ASSERT_TRUE(buffer.Setup("dev", m_pipe[0], 188));
    QByteArray out(2048, '\0');

    buffer.Put(Pattern(1000, 1));
    EXPECT_EQ(buffer.ReadBlock(out.data(), 1000), 1000U);
    EXPECT_EQ(out.left(1000), Pattern(1000, 1));
    EXPECT_EQ(buffer.FreeSpaceToEnd(), 24U);

    // 24 bytes up to the end, 476 from the start.
    buffer.Put(Pattern(500, 2));
    EXPECT_EQ(buffer.FreeSpaceToEnd(), 1024U - 476);
    EXPECT_EQ(buffer.StoredBytes(), 500U);
    EXPECT_EQ(buffer.ReadBlock(out.data(), 600), 500U);
    EXPECT_EQ(out.left(500), Pattern(500, 2));
    EXPECT_EQ(buffer.ReadOffset(), 476);

    // A read that ends right at the end starts the next one at the start.
    buffer.Put(Pattern(548, 3));
    EXPECT_EQ(buffer.ReadBlock(out.data(), 548), 548U);
    EXPECT_EQ(out.left(548), Pattern(548, 3));
    EXPECT_EQ(buffer.ReadOffset(), 0);
    EXPECT_EQ(buffer.StoredBytes(), 0U);

    // Nothing stored and no thread: nothing to wait for.
    EXPECT_EQ(buffer.ReadBlock(out.data(), 100), 0U);
}

TEST_F(DeviceReadBufferTest, ThePauseHandshakeAndTheEndOfTheFillThread)
{
    RingKiB("4");
    ASSERT_EQ(fcntl(m_pipe[0], F_SETFL, O_NONBLOCK), 0);
    PauseRecorder owner;
    DebugLogCapture log;
    ProbeBuffer polling(&owner, true);
    EXPECT_TRUE(log.Collect().contains("mingw DeviceReadBuffer::Poll is not implemented"));
    ASSERT_TRUE(polling.Setup("pipe", m_pipe[0], 188));
    EXPECT_EQ(polling.DevReadSize(), 188U * 48) << "polling stays off";

    // Counts the reads and passes them on.
    s_overlong = 0;
    s_calls = 0;
    DeviceReadBuffer::SetReadForTesting(OverlongRead);

    DebugLogCapture run_log;
    ProbeBuffer buffer(&owner);
    ASSERT_TRUE(buffer.Setup("pipe", m_pipe[0], 188));
    buffer.Start();
    EXPECT_TRUE(buffer.ThreadRuns());
    QByteArray out(188, '\0');
    // The check of read results is not there: nothing is ever stored.
    const QByteArray packet = Pattern(188, 4);
    ASSERT_EQ(write(m_pipe[1], packet.constData(), packet.size()), 188);
    EXPECT_TRUE(WaitUntil([&] { return s_calls > 1; }));
    EXPECT_EQ(buffer.ReadBlock(out.data(), 188), 0U);

    buffer.RequestPause(true);
    EXPECT_TRUE(buffer.PauseWanted());
    EXPECT_TRUE(WaitUntil([&] { return buffer.AwaitPause(100); }));
    EXPECT_TRUE(buffer.InPause());
    // The owner hears of the pause just after it is marked.
    EXPECT_TRUE(WaitUntil([&] { return owner.m_pausedFd == m_pipe[0]; }));
    EXPECT_EQ(buffer.ReadBlock(out.data(), 188), 0U) << "a pause ends the wait";

    buffer.RequestPause(false);
    EXPECT_TRUE(WaitUntil([&] { return !buffer.AwaitResume(100); }));
    EXPECT_FALSE(buffer.InPause());

    buffer.Stop();
    EXPECT_FALSE(buffer.ThreadRuns());
    EXPECT_TRUE(buffer.ReachedEnd());
    EXPECT_FALSE(buffer.HasFailed());
    EXPECT_EQ(buffer.ReadBlock(out.data(), 188), 0U);
    QByteArray text = run_log.Collect();
    EXPECT_TRUE(text.contains("DevRdB(pipe): mingw DeviceReadBuffer::CheckForErrors "
                              "is not implemented")) << text.left(2000).constData();
}

TEST_F(DeviceReadBufferTest, SixOverLongReadsInARowEndTheBufferFiveDoNot)
{
    RingKiB("4");
    DeviceReadBuffer::SetReadForTesting(OverlongRead);
    for (int overlong : {5, 6})
    {
        SCOPED_TRACE(overlong);
        s_overlong = overlong;
        s_calls = 0;
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);

        DebugLogCapture log;
        verboseMask |= VB_RECORD;
        ProbeBuffer buffer;
        ASSERT_TRUE(buffer.Setup("pipe", fds[0], 188));
        buffer.Start();
        if (overlong == 6)
        {
            EXPECT_TRUE(WaitUntil([&] { return buffer.ReachedEnd(); }));
            EXPECT_TRUE(buffer.HasFailed());
        }
        else
        {
            // The sixth read waits on the pipe, with five errors counted.
            EXPECT_TRUE(WaitUntil([&] { return s_calls > overlong; }));
            EXPECT_FALSE(buffer.HasFailed());
            EXPECT_FALSE(buffer.ReachedEnd());
            close(fds[1]);
            fds[1] = -1;
        }
        buffer.Stop();
        EXPECT_EQ(buffer.HasFailed(), overlong == 6);
        QByteArray text = log.Collect();
        EXPECT_EQ(text.count("DevRdB(pipe): Driver is returning bogus values on read"),
                  overlong);
        EXPECT_EQ(text.contains("DevRdB(pipe): Too many errors."), overlong == 6);
        close(fds[0]);
        if (fds[1] >= 0)
            close(fds[1]);
    }
}

} // namespace
