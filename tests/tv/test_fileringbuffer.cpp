// The ring buffer over local files and zorv:// files: opening while a
// recording appears, subtitle files beside the media, the raw read at the
// end of a growing file, seeks served from the buffer, the bypass near the
// end, and writing recordings.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <random>

#include <sys/time.h>
#include <utime.h>

#include <QDir>
#include <QFile>
#include <QThread>

#include "backendfixture.h"
#include "fileringbuffer.h"
#include "livetvchain.h"
#include "logcapture.h"
#include "memringbuffer.h"
#include "tempdir.h"

namespace
{
// A clock that only moves when the code under test sleeps; the sleeps
// are counted and may act (a file appearing or growing) at a given time.
std::atomic<int64_t> s_now {0};
std::atomic<int>     s_sleeps {0};
std::function<void(int64_t)> s_onSleep;

int64_t FakeClock(void)
{
    return s_now;
}

void FakeSleep(unsigned long usecs)
{
    ++s_sleeps;
    s_now += static_cast<int64_t>(usecs / 1000);
    if (s_onSleep)
        s_onSleep(s_now);
}

void NoSleep(unsigned long /*usecs*/)
{
}

class FakeTime
{
  public:
    explicit FakeTime(std::function<void(int64_t)> onSleep = nullptr)
    {
        s_now = 0;
        s_sleeps = 0;
        s_onSleep = std::move(onSleep);
        RingBuffer::SetClockForTesting(FakeClock);
        RingBuffer::SetSleepForTesting(FakeSleep);
    }
    ~FakeTime()
    {
        RingBuffer::SetClockForTesting(nullptr);
        RingBuffer::SetSleepForTesting(nullptr);
        s_onSleep = nullptr;
    }
};

// File ring buffer with its protected state reachable for checks.
class TestFileRingBuffer : public FileRingBuffer
{
  public:
    using FileRingBuffer::FileRingBuffer;
    bool WaitUntil(const std::function<bool(TestFileRingBuffer &)> &cond)
    {
        for (int i = 0; i < 5000; ++i)
        {
            {
                std::shared_lock<std::shared_mutex> lock(m_rwLock);
                if (cond(*this))
                    return true;
            }
            QThread::msleep(2);
        }
        return false;
    }
    bool Running(void) const { return m_readAheadRunning; }
    bool AtEOF(void) const { return m_atEOF; }
    bool OldFile(void) const { return m_oldFile; }
    long long ReadAheadPos(void) const
    {
        std::shared_lock<std::shared_mutex> lock(m_posLock);
        return m_readAheadPos;
    }
    long long IgnorePos(void) const
    {
        std::shared_lock<std::shared_mutex> lock(m_posLock);
        return m_ignoreReadPos;
    }
};

void MakeOld(const QString &path)
{
    struct utimbuf times {};
    times.actime = time(nullptr) - 3600;
    times.modtime = times.actime;
    utime(QFile::encodeName(path).constData(), &times);
}

QByteArray ReadN(RingBuffer &rb, int n)
{
    QByteArray buf(n, '\0');
    int got = 0;
    while (got < n)
    {
        const int r = rb.Read(buf.data() + got, n - got);
        if (r <= 0)
            break;
        got += r;
    }
    return buf.left(got);
}
} // namespace

TEST(FileRingBufferOpen, WaitsForAFileThatAppears)
{
    TempDir dir;
    const QString path = dir.FilePath("late.ts");
    const QByteArray data = Pattern(1000);

    DebugLogCapture capture;
    verboseMask |= VB_FILE;
    FakeTime time([&](int64_t now) {
        if (now >= 500 && !QFile::exists(path))
            dir.WriteFile("late.ts", data);
    });
    FileRingBuffer rb(path, false, false, 2000);
    EXPECT_TRUE(rb.IsOpen());
    const QByteArray log = capture.Collect();
    // Attempts every 10 ms: the file is there for the 51st.
    EXPECT_TRUE(log.contains("OpenFile() made 51 attempts in 500 ms"))
        << log.constData();
    EXPECT_EQ(ReadN(rb, 1000), data);
}

TEST(FileRingBufferOpen, TooSmallFilesAndRetryLimits)
{
    TempDir dir;
    const QString small = dir.WriteFile("small.ts", QByteArray(10, 'x'));

    {
        // Grows to 20 bytes within the retry time.
        const QString growing = dir.WriteFile("growing.ts", QByteArray(10, 'y'));
        FakeTime time([&](int64_t now) {
            if (now == 300)
                dir.WriteFile("growing.ts", QByteArray(20, 'y'));
        });
        FileRingBuffer rb(growing, false, false, 2000);
        EXPECT_TRUE(rb.IsOpen());
    }

    struct Case
    {
        const char *name;
        bool        old;
        int         retry;
        const char *attempts;
        const char *error;
    };
    const Case cases[] = {
        {"small.ts", false, 2000, "made 200 attempts", "File too small (10B)"},
        {"small.ts", true, 2000, "made 1 attempts", "File too small (10B)"},
        {"missing.ts", false, 0, "made 1 attempts", "Could not open "},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.attempts);
        DebugLogCapture capture;
        verboseMask |= VB_FILE;
        FakeTime time;
        FileRingBuffer rb(dir.FilePath(c.name), false, false, -1);
        EXPECT_FALSE(rb.IsOpen());
        rb.SetOldFile(c.old);
        EXPECT_FALSE(rb.OpenFile(dir.FilePath(c.name), c.retry));
        EXPECT_FALSE(rb.IsOpen());
        EXPECT_TRUE(rb.GetLastError().startsWith(c.error))
            << rb.GetLastError().toStdString();
        const QByteArray log = capture.Collect();
        EXPECT_TRUE(log.contains(c.attempts)) << log.constData();
        if (QString(c.error).startsWith("File too small"))
        {
            EXPECT_TRUE(log.contains("OpenFile(): File too small (10B)."));
        }
    }
    Q_UNUSED(small);
}

TEST(FileRingBufferOpen, DevNamesGoToTheRemoteFile)
{
    DebugLogCapture capture;
    FileRingBuffer rb("/dev/zorv-no-such-device", false, false, 0);
    EXPECT_FALSE(rb.IsOpen());
    EXPECT_EQ(rb.GetLastError(),
              QString("Failed to open remote file /dev/zorv-no-such-device"));
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Failed to open remote file (/dev/zorv-no-such-device)"));

    // Local names that exist open as files.
    TempDir dir;
    const QString path = dir.WriteFile("x.ts", Pattern(100));
    FileRingBuffer local(path, false, false, 0);
    EXPECT_TRUE(local.IsOpen());
    EXPECT_EQ(local.GetRealFileSize(), 100);
}

TEST(FileRingBufferOpen, FindsTheSubtitleFileBeside)
{
    struct Case
    {
        const char *media;
        QList<QPair<const char *, int>> files;
        const char *expected; // null: none
    };
    const Case cases[] = {
        {"movie.mpg", {{"movie.srt", 25}, {"movie.sub", 30}}, "movie.srt"},
        {"movie.mpg", {{"movie.srt", 10}, {"movie.sub", 30}}, "movie.sub"},
        {"movie.mpg", {{"movie.txt", 19}}, nullptr},
        {"movie.srt", {{"movie.sub", 30}}, nullptr},
        {"film [1].mpg", {{"film x1y.srt", 30}}, "film x1y.srt"},
        {"film (2).mpg", {{"film (2).sub", 30}}, "film (2).sub"},
        {"film [1].mpg", {{"film xx1y.srt", 30}}, nullptr},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.media);
        TempDir dir;
        const QString media = dir.WriteFile(c.media, Pattern(100));
        for (const auto &f : c.files)
            dir.WriteFile(f.first, QByteArray(f.second, 's'));
        FileRingBuffer rb(media, false, false, 0);
        ASSERT_TRUE(rb.IsOpen());
        const QString expected = c.expected ? dir.FilePath(c.expected) : QString();
        EXPECT_EQ(rb.GetSubtitleFilename(), expected);
    }
}

TEST(FileRingBufferRead, WaitsAtTheEndOfAGrowingFile)
{
    TempDir dir;
    const QByteArray data = Pattern(1000);
    const QString path = dir.WriteFile("grow.ts", data);
    LiveTVChain chain;

    struct Case
    {
        bool chain;
        bool old;
        int  sleeps;
    };
    // 40 empty reads (6 in live TV) with a 60 ms sleep between them; an
    // old file is not waited for.
    const Case cases[] = {{false, false, 39}, {true, false, 5}, {false, true, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.sleeps);
        FileRingBuffer rb(path, false, false, 0);
        ASSERT_TRUE(rb.IsOpen());
        rb.SetOldFile(c.old);
        if (c.chain)
            rb.SetLiveMode(&chain);
        ASSERT_EQ(ReadN(rb, 1000), data);

        FakeTime time;
        char byte = 0;
        EXPECT_EQ(rb.Read(&byte, 1), 0);
        EXPECT_EQ(s_sleeps, c.sleeps);
        rb.SetLiveMode(nullptr);
    }
}

TEST(FileRingBufferRead, OldFileIsKnownFromItsAge)
{
    TempDir dir;
    const QString path = dir.WriteFile("old.ts", Pattern(100));
    MakeOld(path);
    TestFileRingBuffer old(path, false, false, 0);
    EXPECT_TRUE(old.OldFile());
    TestFileRingBuffer young(dir.WriteFile("young.ts", Pattern(100)),
                             false, false, 0);
    EXPECT_FALSE(young.OldFile());
}

class FileRingBufferSeek : public ::testing::Test
{
  protected:
    static const int kSize = 10 * 1024 * 1024;

    void SetUp(void) override { RingBuffer::SetSleepForTesting(NoSleep); }

    // A file of size bytes, read ahead until the end or until the 4 MiB
    // buffer is seven eighths full.
    void Open(int size)
    {
        m_data = Pattern(size, 5);
        m_path = m_dir.WriteFile("seek.ts", m_data);
        MakeOld(m_path);
        m_rb = std::make_unique<TestFileRingBuffer>(m_path, false, true, 0);
        ASSERT_TRUE(m_rb->IsOpen());
        m_rb->Start();
        const int want = std::min(size, 3500000);
        ASSERT_TRUE(m_rb->WaitUntil([want](TestFileRingBuffer &b) {
            return b.Running() && b.ReadBufAvail() >= want;
        }));
    }
    void TearDown(void) override
    {
        m_rb.reset();
        RingBuffer::SetSleepForTesting(nullptr);
    }

    TempDir                             m_dir;
    QByteArray                          m_data;
    QString                             m_path;
    std::unique_ptr<TestFileRingBuffer> m_rb;
};

TEST_F(FileRingBufferSeek, NoOpAndBufferServedSeeks)
{
    // All of it buffered, with room to spare behind the read position.
    ASSERT_NO_FATAL_FAILURE(Open(1000000));
    ASSERT_EQ(ReadN(*m_rb, 100000), m_data.left(100000));

    DebugLogCapture capture;
    verboseMask |= VB_FILE;
    EXPECT_EQ(m_rb->Seek(100000, SEEK_SET), 100000);
    EXPECT_EQ(m_rb->Seek(0, SEEK_CUR), 100000);
    EXPECT_EQ(m_rb->Seek(-50000, SEEK_CUR), 50000);
    EXPECT_EQ(ReadN(*m_rb, 1000), m_data.mid(50000, 1000));
    EXPECT_EQ(m_rb->Seek(700000, SEEK_SET), 700000);
    EXPECT_EQ(ReadN(*m_rb, 1000), m_data.mid(700000, 1000));
    const QByteArray log = capture.Collect();

    EXPECT_TRUE(log.contains("OPT1")) << log.constData();
    EXPECT_TRUE(log.contains("OPT2"));
    // Nothing went back to the file or emptied the buffer.
    EXPECT_FALSE(log.contains("ResetReadAhead"));
    EXPECT_FALSE(log.contains("Offset from end"));
}

TEST_F(FileRingBufferSeek, BypassNearTheEndAndBack)
{
    ASSERT_NO_FATAL_FAILURE(Open(kSize));
    ASSERT_EQ(ReadN(*m_rb, 100000), m_data.left(100000));

    DebugLogCapture capture;
    verboseMask |= VB_FILE;
    // Beyond what is buffered, exactly 250000 bytes before the end.
    EXPECT_EQ(m_rb->Seek(kSize - 250000, SEEK_SET), kSize - 250000);
    EXPECT_EQ(m_rb->IgnorePos(), kSize - 250000);
    // Reads now come straight from the file there.
    EXPECT_EQ(ReadN(*m_rb, 1000), m_data.mid(kSize - 250000, 1000));
    EXPECT_EQ(m_rb->IgnorePos(), kSize - 249000);

    // Into what the buffer holds ahead of the read position.
    const long long pos = m_rb->GetReadPosition();
    EXPECT_EQ(m_rb->Seek(pos + 1000, SEEK_SET), pos + 1000);
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("-- ignoring read ahead thread until next seek."));
    EXPECT_TRUE(log.contains(QString("from ignore pos %1 returned ")
                                 .arg(kSize - 249000).toUtf8()))
        << log.constData();
    EXPECT_EQ(m_rb->IgnorePos(), -1);
}

TEST_F(FileRingBufferSeek, OrdinarySeeksAndBadWhence)
{
    ASSERT_NO_FATAL_FAILURE(Open(kSize));
    // Leave the buffered range, then step back by more than is buffered
    // behind the read position.
    EXPECT_EQ(m_rb->Seek(8000000, SEEK_SET), 8000000);
    ASSERT_EQ(ReadN(*m_rb, 100), m_data.mid(8000000, 100));
    EXPECT_EQ(m_rb->Seek(-4096, SEEK_CUR), 8000100 - 4096);
    EXPECT_EQ(m_rb->GetReadPosition(), 8000100 - 4096);
    EXPECT_EQ(ReadN(*m_rb, 100), m_data.mid(8000100 - 4096, 100));

    DebugLogCapture capture;
    const long long before = m_rb->GetReadPosition();
    EXPECT_LT(m_rb->Seek(0, 3), 0);
    EXPECT_EQ(m_rb->GetReadPosition(), before);
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Seek(0, SEEK_END) Failed")) << log.constData();
}

TEST(FileRingBufferWrite, WritesAndReopens)
{
    TempDir dir;
    const QString first = dir.FilePath("rec1.ts");
    const QString second = dir.FilePath("rec2.ts");
    const QByteArray a = Pattern(300000, 1);
    const QByteArray b = Pattern(200000, 2);
    {
        DebugLogCapture capture;
        FileRingBuffer rb(first, true, true, 0);
        ASSERT_TRUE(rb.IsOpen());
        rb.Start();
        for (int off = 0; off < a.size(); off += 1316)
        {
            const int n = std::min(1316, a.size() - off);
            ASSERT_EQ(rb.Write(a.constData() + off, n), n);
        }
        EXPECT_EQ(rb.GetWritePosition(), a.size());
        EXPECT_TRUE(rb.ReOpen(second));
        EXPECT_EQ(rb.GetWritePosition(), 0);
        EXPECT_EQ(rb.GetFilename(), second);
        EXPECT_EQ(rb.GetSafeFilename(), first);
        ASSERT_EQ(rb.Write(b.constData(), b.size()), b.size());
        const QByteArray log = capture.Collect();
        EXPECT_TRUE(log.contains("Not starting read ahead thread, this is a "
                                 "write only RingBuffer"));
    }
    QFile f1(first), f2(second);
    ASSERT_TRUE(f1.open(QIODevice::ReadOnly));
    ASSERT_TRUE(f2.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f1.readAll() == a);
    EXPECT_TRUE(f2.readAll() == b);

    // Read mode neither reopens nor writes.
    DebugLogCapture capture;
    FileRingBuffer reader(first, false, false, 0);
    EXPECT_FALSE(reader.ReOpen(second));
    EXPECT_EQ(reader.Write("x", 1), -1);
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Tried to ReOpen a read only file."));
    EXPECT_TRUE(log.contains("Tried to write to a read only file."));
}

TEST(FileRingBufferWrite, FullDiskStopsTheWritePosition)
{
    FileRingBuffer rb("/dev/full", true, false, 0);
    ASSERT_TRUE(rb.IsOpen());
    const QByteArray chunk = Pattern(65536);
    int result = 0;
    for (int i = 0; i < 1000 && result >= 0; ++i)
    {
        result = rb.Write(chunk.constData(), chunk.size());
        rb.WriterFlush();
    }
    ASSERT_EQ(result, -1);
    const long long pos = rb.GetWritePosition();
    EXPECT_EQ(rb.Write(chunk.constData(), chunk.size()), -1);
    EXPECT_EQ(rb.GetWritePosition(), pos);
}

class FileRingBufferRemote : public BackendFixture
{
};

TEST_F(FileRingBufferRemote, ReadsWithReadAheadAndFindsSubtitles)
{
    const QByteArray data = Pattern(3000000, 8);
    m_dir.WriteFile("a/b/show.ts", data);
    m_dir.WriteFile("a/b/show.sub", QByteArray(30, 's'));

    const QString url = Url("a/b/show.ts");
    TestFileRingBuffer rb(url, false, true, 2000);
    ASSERT_TRUE(rb.IsOpen());
    EXPECT_EQ(rb.GetRealFileSize(), data.size());
    EXPECT_EQ(rb.GetSubtitleFilename(), Url("a/b/show.sub"));

    const QList<QStringList> anns = m_server->Requests("ANN FileTransfer");
    ASSERT_FALSE(anns.isEmpty());
    EXPECT_EQ(anns.last().mid(3),
              QStringList({"show.srt", "show.sub", "show.txt"}));

    rb.Start();
    ASSERT_TRUE(rb.WaitUntil([](TestFileRingBuffer &b) { return b.Running(); }));
    EXPECT_EQ(rb.GetBufferSize(), 8U * 1024 * 1024);
    EXPECT_TRUE(ReadN(rb, data.size()) == data);
    char byte = 0;
    EXPECT_EQ(rb.Read(&byte, 1), 0);
}

TEST_F(FileRingBufferRemote, SubtitleFilesAreNotSearchedForSubtitles)
{
    m_dir.WriteFile("show.SRT", QByteArray(100, 's'));
    FileRingBuffer rb(Url("show.SRT"), false, false, 2000);
    ASSERT_TRUE(rb.IsOpen());
    // The remote extension test keeps case: "SRT" is searched for.
    const QList<QStringList> anns = m_server->Requests("ANN FileTransfer");
    ASSERT_FALSE(anns.isEmpty());
    EXPECT_EQ(anns.last().mid(3),
              QStringList({"show.srt", "show.sub", "show.txt"}));

    m_dir.WriteFile("sub.srt", QByteArray(100, 's'));
    FileRingBuffer srt(Url("sub.srt"), false, false, 2000);
    ASSERT_TRUE(srt.IsOpen());
    EXPECT_EQ(m_server->Requests("ANN FileTransfer").last().size(), 3);
}

TEST_F(FileRingBufferRemote, WritesARemoteRecording)
{
    const QByteArray data = Pattern(200000, 4);
    {
        FileRingBuffer rb(Url("rec.ts"), true, false, 0);
        ASSERT_TRUE(rb.IsOpen());
        for (int off = 0; off < data.size(); off += 65536)
        {
            const int n = std::min(65536, data.size() - off);
            ASSERT_EQ(rb.Write(data.constData() + off, n), n);
        }
        EXPECT_EQ(rb.GetWritePosition(), data.size());
        EXPECT_EQ(rb.WriterSeek(0, SEEK_SET), -1);
    }
    QFile f(m_dir.FilePath("rec.ts"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll() == data);
}

TEST_F(FileRingBufferRemote, SecretsOfTheNameStayOutOfTheLog)
{
    m_dir.WriteFile("x.ts", Pattern(1000));
    DebugLogCapture capture;
    verboseMask |= VB_FILE | VB_PLAYBACK;
    const QString url = Url("x.ts?token=zqtokenzq", "u:zqpasswordzq");
    {
        FileRingBuffer rb(url, false, false, 2000);
        EXPECT_FALSE(rb.GetLastError().contains("zqpasswordzq"));
        EXPECT_FALSE(rb.GetLastError().contains("zqtokenzq"));
        rb.Seek(0, SEEK_SET);
    }
    const QByteArray log = capture.Collect();
    EXPECT_FALSE(log.contains("zqpasswordzq"));
    EXPECT_FALSE(log.contains("zqtokenzq")) << log.constData();
    EXPECT_TRUE(log.contains("u:***@127.0.0.1")) << log.constData();
}
