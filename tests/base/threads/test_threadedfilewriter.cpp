#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

#include "coretesthelpers.h"
#include "outputcapture.h"
#include "tempdir.h"
#include "threads/threadedfilewriter.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace {

const int kFlags = O_WRONLY | O_CREAT | O_TRUNC;

QByteArray Pattern(int size, char seed)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(seed + (i % 61));
    return data;
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void Write(ThreadedFileWriter &tfw, const QByteArray &data)
{
    EXPECT_EQ(tfw.Write(data.constData(), data.size()), data.size());
}

void StartConsoleLogging(void)
{
    // Same start as the other tests' console logger: the first one wins.
    verboseMask |= VB_GENERAL;
    logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
}

// Records the size of every write call and passes it on to write(2).
struct RecordingWrite
{
    QMutex           lock;
    QList<qint64>    sizes;

    ThreadedFileWriter::WriteCall Call(void)
    {
        return [this](int fd, const void *data, size_t count) {
            {
                QMutexLocker locker(&lock);
                sizes << static_cast<qint64>(count);
            }
            return ::write(fd, data, count);
        };
    }
};

class TFWTest : public ::testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(m_dir.IsValid()); }
    QString Path(const char *name) const { return m_dir.FilePath(name); }
    TempDir m_dir;
};

} // namespace

TEST_F(TFWTest, WritesInOrderAndDestructorWritesEverything)
{
    QString path = Path("rec.ts");
    QByteArray expected;
    {
        ThreadedFileWriter tfw(path, kFlags, 0644);
        ASSERT_TRUE(tfw.Open());
        EXPECT_EQ(tfw.Write("x", 0), 0);
        // A mix of packet-sized and large writes, some merging, some not.
        const int sizes[] = { 188, 188, 70000, 188, 65536, 1, 200000, 188 };
        char seed = 'A';
        for (int size : sizes)
        {
            QByteArray chunk = Pattern(size, seed++);
            Write(tfw, chunk);
            expected += chunk;
        }
    }
    EXPECT_EQ(ReadAll(path), expected);
    EXPECT_EQ(QFileInfo(path).permissions() & QFile::WriteOther, 0);
}

TEST_F(TFWTest, WritersOnSeveralThreadsLoseAndSplitNothing)
{
    // Large writes are copied with the lock free; each thread's records
    // must still arrive whole, in that thread's order, and all of them.
    QString path = Path("shared.ts");
    const int kThreads = 4;
    const int kRecords = 60;
    const int sizes[] = { 188, 9000, 70000, 4096, 65536 };
    {
        ThreadedFileWriter tfw(path, kFlags, 0644);
        ASSERT_TRUE(tfw.Open());
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
        {
            threads.emplace_back([&tfw, &sizes, t] {
                for (int r = 0; r < kRecords; ++r)
                {
                    // Record: thread, number, size, then filler of the thread.
                    int size = sizes[r % 5];
                    QByteArray record(size, static_cast<char>('a' + t));
                    QByteArray head = QByteArray::number(t) + ":" +
                                      QByteArray::number(r) + ":" +
                                      QByteArray::number(size) + ";";
                    record.replace(0, head.size(), head);
                    tfw.Write(record.constData(), record.size());
                    if (r % 17 == 0)
                        tfw.Flush();
                }
            });
        }
        for (auto &thread : threads)
            thread.join();
        EXPECT_FALSE(tfw.HasDroppedData());
    }

    const QByteArray file = ReadAll(path);
    int next[kThreads] = {};
    int pos = 0;
    while (pos < file.size())
    {
        int end = file.indexOf(';', pos);
        ASSERT_GT(end, pos) << "at " << pos;
        QList<QByteArray> head = file.mid(pos, end - pos).split(':');
        ASSERT_EQ(head.size(), 3) << "at " << pos;
        int t = head[0].toInt();
        int r = head[1].toInt();
        int size = head[2].toInt();
        ASSERT_TRUE(t >= 0 && t < kThreads) << "at " << pos;
        ASSERT_EQ(r, next[t]) << "thread " << t;
        ASSERT_EQ(size, sizes[r % 5]);
        ASSERT_LE(pos + size, file.size());
        const QByteArray filler = file.mid(end + 1, pos + size - end - 1);
        ASSERT_EQ(filler.count(static_cast<char>('a' + t)), filler.size())
            << "record " << t << ":" << r << " split";
        ++next[t];
        pos += size;
    }
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(next[t], kRecords) << "thread " << t;
}

TEST_F(TFWTest, SmallWritesMergeUpTo65535Bytes)
{
    struct Case { int second; QList<qint64> calls; };
    const Case cases[] = {
        { 535, { 65535 } },
        { 536, { 65000, 536 } },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.second);
        QString path = Path("merge.ts");
        RecordingWrite rec;
        ThreadedFileWriter tfw(path, kFlags, 0644);
        tfw.SetWriteCall(rec.Call());
        // Queued before Open, so that no block can leave in between.
        QByteArray data = Pattern(65000, 'a') + Pattern(c.second, 'b');
        Write(tfw, data.left(65000));
        Write(tfw, data.mid(65000));
        ASSERT_TRUE(tfw.Open());
        tfw.Flush();
        QMutexLocker locker(&rec.lock);
        EXPECT_EQ(rec.sizes, c.calls);
        EXPECT_EQ(ReadAll(path), data);
    }
}

TEST_F(TFWTest, SmallWriteReachesFileWithoutFurtherCalls)
{
    QString path = Path("idle.ts");
    ThreadedFileWriter tfw(path, kFlags, 0644);
    ASSERT_TRUE(tfw.Open());
    Write(tfw, "one packet");
    EXPECT_TRUE(WaitUntil([&] { return ReadAll(path) == "one packet"; }));
}

TEST_F(TFWTest, BacklogLimitDropsAndIsRecorded)
{
    StartConsoleLogging();
    struct Case { int last; bool dropped; };
    const Case cases[] = { { 728, false }, { 729, true } };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.last);
        QString path = Path("backlog.ts");
        QFile::remove(path);
        OutputCapture out(1);
        ThreadedFileWriter tfw(path, kFlags, 0644);
        // Nothing writes before Open: 134,217,000 bytes stay queued.
        QByteArray block(65536, 'q');
        for (int i = 0; i < 2047; ++i)
            Write(tfw, block);
        Write(tfw, QByteArray(134217000 - 2047 * 65536, 'q'));
        EXPECT_FALSE(tfw.HasDroppedData());

        QByteArray last(c.last, 'l');
        Write(tfw, last);
        EXPECT_EQ(tfw.HasDroppedData(), c.dropped);
        if (!c.dropped)
            continue;
        EXPECT_EQ(tfw.DroppedBytes(), 729U);

        // Refused from now on, every byte counted, one message only.
        Write(tfw, "later");
        Write(tfw, "more");
        EXPECT_EQ(tfw.DroppedBytes(), 729U + 5 + 4);
        QByteArray needle = "TFW(" + path.toLocal8Bit() +
                            ":-1): Maximum buffer size exceeded.";
        ASSERT_TRUE(out.WaitFor(needle));

        // ReOpen ends dropping; what was queued is not written late.
        QString next = Path("next.ts");
        ASSERT_TRUE(tfw.ReOpen(next));
        EXPECT_EQ(tfw.DroppedBytes(), 729U + 9 + 134217000U);
        Write(tfw, "fresh");
        EXPECT_TRUE(WaitUntil([&] { return ReadAll(next) == "fresh"; }));
        EXPECT_TRUE(tfw.HasDroppedData());
        tfw.ResetDroppedData();
        EXPECT_FALSE(tfw.HasDroppedData());
        EXPECT_EQ(tfw.DroppedBytes(), 0U);
        EXPECT_EQ(out.Stop().count("Maximum buffer size exceeded."), 1);
    }
}

TEST_F(TFWTest, EagainAndShortWritesAreRetried)
{
    QString path = Path("retry.ts");
    std::atomic<int> calls {0};
    QByteArray expected;
    {
        ThreadedFileWriter tfw(path, kFlags, 0644);
        tfw.SetWriteCall([&](int fd, const void *data, size_t count) -> ssize_t {
            int n = calls++;
            if (n % 3 == 0)
            {
                errno = EAGAIN;
                return -1;
            }
            return ::write(fd, data, std::min<size_t>(count, 7000));
        });
        for (int i = 0; i < 3; ++i)
        {
            QByteArray chunk = Pattern(30000, 'a' + i);
            Write(tfw, chunk);
            expected += chunk;
        }
        ASSERT_TRUE(tfw.Open());
        tfw.Flush();
        EXPECT_EQ(ReadAll(path), expected);
        EXPECT_FALSE(tfw.HasDroppedData());
    }
    EXPECT_GT(calls.load(), 10);
}

TEST_F(TFWTest, BlockFailingThreeTimesDropsWithoutShiftingData)
{
    QString path = Path("eio.ts");
    std::atomic<int> failures {0};
    ThreadedFileWriter tfw(path, kFlags, 0644);
    tfw.SetWriteCall([&](int fd, const void *data, size_t count) -> ssize_t {
        if (static_cast<const char *>(data)[0] == 'B')
        {
            failures++;
            errno = EIO;
            return -1;
        }
        return ::write(fd, data, count);
    });
    Write(tfw, QByteArray(65536, 'A'));
    Write(tfw, QByteArray(65536, 'B'));
    Write(tfw, QByteArray(65536, 'C'));
    ASSERT_TRUE(tfw.Open());
    tfw.Flush();
    EXPECT_EQ(failures.load(), 3);
    EXPECT_TRUE(tfw.HasDroppedData());
    // The failed block and the one queued behind it.
    EXPECT_EQ(tfw.DroppedBytes(), 2U * 65536);
    Write(tfw, QByteArray(100, 'D'));
    tfw.Flush();
    EXPECT_EQ(ReadAll(path), QByteArray(65536, 'A'));
    EXPECT_EQ(tfw.DroppedBytes(), 2U * 65536 + 100);
}

TEST_F(TFWTest, FullDeviceDropsAndFlushReturns)
{
    if (!QFileInfo::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    StartConsoleLogging();
    OutputCapture out(1);
    ThreadedFileWriter tfw("/dev/full", O_WRONLY, 0644);
    ASSERT_TRUE(tfw.Open());
    Write(tfw, QByteArray(65536, 'x'));
    Write(tfw, QByteArray(100, 'y'));
    tfw.Flush();
    EXPECT_TRUE(tfw.HasDroppedData());
    EXPECT_EQ(tfw.DroppedBytes(), 65636U);
    EXPECT_TRUE(out.WaitFor("No space left on the device for file '/dev/full'"));
}

TEST_F(TFWTest, FileSizeLimitDropsInChild)
{
    QString path = Path("limited.ts");
    CoreChildResult r = RunCoreChild({"efbig", path});
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains("Maximum file size exceeded by '" +
                               path.toLocal8Bit() + "'")) << r.out.constData();
    EXPECT_EQ(r.info.value("dropped"), "yes");
    EXPECT_EQ(r.info.value("droppedbytes"), QString::number(3 * 65536 - 100000));
    EXPECT_EQ(QFileInfo(path).size(), 100000);
}

TEST_F(TFWTest, NoSeekCloseOrReopenDuringAWrite)
{
    enum Op { kFlush, kSeek, kReOpen };
    for (Op op : { kFlush, kSeek, kReOpen })
    {
        SCOPED_TRACE(op);
        QString path = Path("held.ts");
        TestGate entered;
        TestGate release;
        std::atomic<bool> writeReturned {false};
        ThreadedFileWriter tfw(path, kFlags, 0644);
        tfw.SetWriteCall([&](int fd, const void *data, size_t count) {
            entered.Open();
            release.Wait();
            ssize_t ret = ::write(fd, data, count);
            writeReturned = true;
            return ret;
        });
        Write(tfw, QByteArray(70000, 'h'));
        ASSERT_TRUE(tfw.Open());
        ASSERT_TRUE(entered.Wait());

        std::atomic<bool> opDone {false};
        bool returnedAfterWrite = false;
        long long seekResult = -2;
        std::thread caller([&] {
            if (op == kFlush)
                tfw.Flush();
            else if (op == kSeek)
                seekResult = tfw.Seek(0, SEEK_END);
            else
                tfw.ReOpen(Path("held2.ts"));
            returnedAfterWrite = writeReturned;
            opDone = true;
        });
        QThread::msleep(150);
        EXPECT_FALSE(opDone);
        release.Open();
        caller.join();
        EXPECT_TRUE(returnedAfterWrite);
        if (op == kSeek)
        {
            EXPECT_EQ(seekResult, 70000);
        }
        EXPECT_EQ(QFileInfo(path).size(), 70000);
    }
}

TEST_F(TFWTest, NoEndlessWaitWithoutThreadOrFile)
{
    {
        // Open never succeeded: nothing writes, nothing waits forever.
        ThreadedFileWriter tfw(Path("missing/dir/file.ts"), kFlags, 0644);
        Write(tfw, "queued");
        EXPECT_FALSE(tfw.Open());
        tfw.Flush();
        EXPECT_EQ(tfw.Seek(0, SEEK_SET), -1);
    }
    {
        // ReOpen failed: the threads run but there is no file.
        ThreadedFileWriter tfw(Path("first.ts"), kFlags, 0644);
        ASSERT_TRUE(tfw.Open());
        EXPECT_FALSE(tfw.ReOpen(Path("missing/dir/second.ts")));
        Write(tfw, QByteArray(70000, 'w'));
        Write(tfw, "more");
        tfw.Flush();
    }
    SUCCEED();
}

TEST_F(TFWTest, ReOpenSwitchesFiles)
{
    QString first = Path("first.ts");
    QString second = Path("second.ts");
    ThreadedFileWriter tfw(first, kFlags, 0644);
    ASSERT_TRUE(tfw.Open());
    Write(tfw, "to the first");
    ASSERT_TRUE(tfw.ReOpen(second));
    EXPECT_EQ(ReadAll(first), "to the first");
    Write(tfw, "to the second");
    tfw.Flush();
    EXPECT_EQ(ReadAll(second), "to the second");
    // An empty name keeps the current file (truncated by the flags).
    ASSERT_TRUE(tfw.ReOpen());
    Write(tfw, "again");
    tfw.Flush();
    EXPECT_EQ(ReadAll(second), "again");
}

TEST_F(TFWTest, SeekBeyondFourGiB)
{
    QString path = Path("sparse.ts");
    const long long offset = 5LL * 1024 * 1024 * 1024 + 7;
    {
        ThreadedFileWriter tfw(path, kFlags, 0644);
        ASSERT_TRUE(tfw.Open());
        Write(tfw, "head");
        EXPECT_EQ(tfw.Seek(offset, SEEK_SET), offset);
        Write(tfw, "tail");
        tfw.Flush();
        EXPECT_EQ(tfw.Seek(0, SEEK_CUR), offset + 4);
    }
    EXPECT_EQ(QFileInfo(path).size(), offset + 4);
}

TEST_F(TFWTest, DashWritesStandardOutputAndClosesIt)
{
    QProcess proc;
    proc.start(TEST_CORECHILD_PATH, {"stdout"});
    ASSERT_TRUE(proc.waitForFinished(30000));
    EXPECT_EQ(proc.exitCode(), 0);
    EXPECT_TRUE(proc.readAllStandardOutput().contains("payload-to-stdout"));
    EXPECT_TRUE(proc.readAllStandardError().contains("I stdoutclosed=yes"));
}

TEST_F(TFWTest, FlushOfEmptyQueueLogsNothing)
{
    StartConsoleLogging();
    QString path = Path("quiet.ts");
    ThreadedFileWriter tfw(path, kFlags, 0644);
    ASSERT_TRUE(tfw.Open());
    OutputCapture out(1);
    tfw.Flush();
    LOG(VB_GENERAL, LOG_INFO, "flush-marker");
    ASSERT_TRUE(out.WaitFor("flush-marker"));
    EXPECT_FALSE(out.Stop().contains("Taking a long time to flush"));
}
