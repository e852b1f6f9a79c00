// Named pipes fed from one producer, read by threads of the test.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QThread>

#include "fifowriter.h"
#include "logcapture.h"
#include "tempdir.h"

namespace
{
// Reads a pipe to its end (or until told to stop) on a thread of its own.
class PipeReader
{
  public:
    explicit PipeReader(const QString &path, int maxBytes = -1)
    {
        m_thread = std::thread([this, path, maxBytes]() {
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            if (fd < 0)
                return;
            char buf[65536];
            while (true)
            {
                const int want = maxBytes < 0
                                     ? static_cast<int>(sizeof(buf))
                                     : std::min<int>(sizeof(buf), maxBytes - m_got.size());
                if (want <= 0)
                    break;
                const ssize_t n = ::read(fd, buf, want);
                if (n <= 0)
                    break;
                std::lock_guard<std::mutex> lock(m_lock);
                m_got.append(buf, static_cast<int>(n));
            }
            ::close(fd);
        });
    }
    ~PipeReader() { Join(); }
    void Join(void)
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    QByteArray Got(void)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_got;
    }

  private:
    std::thread m_thread;
    std::mutex  m_lock;
    QByteArray  m_got;
};

QByteArray Block(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>((i + seed * 31) & 0xFF);
    return b;
}

bool WaitGone(const QString &path)
{
    for (int i = 0; i < 2500 && QFile::exists(path); ++i)
        QThread::msleep(2);
    return !QFile::exists(path);
}
} // namespace

TEST(FIFOWriter, InitCreatesPrivatePipes)
{
    TempDir dir;
    const QString name = dir.FilePath("video.fifo");
    DebugLogCapture capture;
    {
        FIFOWriter fw(2, false);
        EXPECT_FALSE(fw.FIFOInit(2, "video", name, 188, 4));
        EXPECT_FALSE(fw.FIFOInit(-1, "video", name, 188, 4));
        EXPECT_FALSE(QFile::exists(name));

        ASSERT_TRUE(fw.FIFOInit(0, "video", name, 188, 4));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(name).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600U);

        // The name is taken now.
        EXPECT_FALSE(fw.FIFOInit(1, "audio", name, 188, 4));
        // A buffer count below 2 could carry nothing.
        ASSERT_TRUE(fw.FIFOInit(1, "audio", dir.FilePath("audio.fifo"), 188, 1));
        EXPECT_EQ(fw.BufferCount(1), 2);
        // Destroyed with pipes nobody opened: the threads still end.
    }
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Created video fifo: " + QFile::encodeName(name)));
    EXPECT_TRUE(log.contains("Couldn't create fifo for file: '" +
                             QFile::encodeName(name) + "'"));
    EXPECT_TRUE(WaitGone(name));
}

TEST(FIFOWriter, SyncModeWaitsInsteadOfGrowing)
{
    TempDir dir;
    const QString name = dir.FilePath("sync.fifo");
    FIFOWriter fw(1, true);
    ASSERT_TRUE(fw.FIFOInit(0, "sync", name, 1000, 8));
    EXPECT_EQ(fw.BufferCount(0), 2);

    // A ring of two holds one block, which the thread keeps while it
    // waits for a reader: the second write has to wait.
    std::atomic<int> written {0};
    std::thread producer([&]() {
        for (int i = 0; i < 3; ++i)
        {
            QByteArray b = Block(1000, i);
            fw.FIFOWrite(0, b.data(), b.size());
            ++written;
        }
    });
    QThread::msleep(200);
    EXPECT_LE(written.load(), 1);
    EXPECT_EQ(fw.BufferCount(0), 2);

    PipeReader reader(name);
    producer.join();
    fw.FIFODrain();
    reader.Join();
    EXPECT_EQ(reader.Got(), Block(1000, 0) + Block(1000, 1) + Block(1000, 2));
    EXPECT_TRUE(WaitGone(name));
}

TEST(FIFOWriter, StarvedNeighbourGrowsAFullRing)
{
    TempDir dir;
    const QString p0 = dir.FilePath("p0.fifo");
    const QString p1 = dir.FilePath("p1.fifo");
    DebugLogCapture capture;
    verboseMask |= VB_FILE;
    FIFOWriter fw(2, false);
    ASSERT_TRUE(fw.FIFOInit(0, "zero", p0, 100, 2));
    ASSERT_TRUE(fw.FIFOInit(1, "one", p1, 100, 2));

    // Nobody reads pipe 0: after the block its thread holds and the one
    // the ring keeps, each write grows the ring while pipe 1 is empty.
    for (int i = 0; i < 6; ++i)
    {
        QByteArray b = Block(100, i);
        fw.FIFOWrite(0, b.data(), b.size());
    }
    EXPECT_GE(fw.BufferCount(0), 5);
    EXPECT_EQ(fw.BufferCount(1), 2);

    // A block above the block size arrives whole.
    PipeReader r0(p0);
    PipeReader r1(p1);
    QByteArray big = Block(5000, 9);
    fw.FIFOWrite(1, big.data(), big.size());
    fw.FIFODrain();
    r0.Join();
    r1.Join();
    const QByteArray log = capture.Collect();

    QByteArray expected;
    for (int i = 0; i < 6; ++i)
        expected += Block(100, i);
    EXPECT_EQ(r0.Got(), expected);
    EXPECT_EQ(r1.Got(), big);
    const int count = fw.BufferCount(0);
    for (int n = 3; n <= count; ++n)
        EXPECT_TRUE(log.contains(QString("allocating additonal buffer for : zero(%1)")
                                     .arg(n).toUtf8())) << n;
    EXPECT_TRUE(WaitGone(p0));
    EXPECT_TRUE(WaitGone(p1));
}

TEST(FIFOWriter, ReaderLeavingEarlyIsAFailedWriteNotAFatalOne)
{
    TempDir dir;
    const QString name = dir.FilePath("early.fifo");
    DebugLogCapture capture;
    {
        FIFOWriter fw(1, false);
        ASSERT_TRUE(fw.FIFOInit(0, "early", name, 65536, 4));
        PipeReader reader(name, 10);
        QByteArray b = Block(65536, 1);
        fw.FIFOWrite(0, b.data(), b.size());
        reader.Join();
        for (int i = 0; i < 3; ++i)
            fw.FIFOWrite(0, b.data(), b.size());
        fw.FIFODrain();
    }
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("FIFOW: write failed with")) << log.constData();
}

TEST(FIFOWriter, DestroyingWithBlocksWaitingWritesNothing)
{
    TempDir dir;
    const QString name = dir.FilePath("late.fifo");
    auto fw = std::make_unique<FIFOWriter>(1, false);
    ASSERT_TRUE(fw->FIFOInit(0, "late", name, 100, 8));
    for (int i = 0; i < 5; ++i)
    {
        QByteArray b = Block(100, i);
        fw->FIFOWrite(0, b.data(), b.size());
    }
    fw.reset();
    EXPECT_FALSE(QFile::exists(name));
}
