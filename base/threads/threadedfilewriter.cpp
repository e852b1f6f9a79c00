#include "threads/threadedfilewriter.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QDateTime>
#include <QMutexLocker>

#include "threads/mthread.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "threads/zorvtimer.h"

namespace
{
// Writes of at least this size are copied into their block outside the
// lock; below it, two more lock round trips cost more than the copy.
constexpr uint32_t kCopyUnlocked = 4096;
} // namespace

// One piece of queued data. Cleared blocks keep their capacity for reuse.
class TFWBlock
{
  public:
    std::vector<char> m_data;
    QDateTime         m_lastUsed;
};

class TFWWriteThread : public MThread
{
  public:
    explicit TFWWriteThread(ThreadedFileWriter *parent)
        : MThread("TFWWrite"), m_parent(parent) {}
    ~TFWWriteThread() override
    {
        wait();
        m_parent = nullptr;
    }

  protected:
    void run(void) override
    {
        RunProlog();
        m_parent->DiskLoop();
        RunEpilog();
    }

  private:
    ThreadedFileWriter *m_parent;
};

class TFWSyncThread : public MThread
{
  public:
    explicit TFWSyncThread(ThreadedFileWriter *parent)
        : MThread("TFWSync"), m_parent(parent) {}
    ~TFWSyncThread() override
    {
        wait();
        m_parent = nullptr;
    }

  protected:
    void run(void) override
    {
        RunProlog();
        m_parent->SyncLoop();
        RunEpilog();
    }

  private:
    ThreadedFileWriter *m_parent;
};

ThreadedFileWriter::ThreadedFileWriter(const QString &fname, int flags,
                                       uint16_t mode)
    : m_filename(fname.constData(), fname.size()),
      m_flags(flags),
      m_mode(mode)
{
}

ThreadedFileWriter::~ThreadedFileWriter()
{
    {
        QMutexLocker locker(&m_lock);
        WaitForQueue();
        m_inDtor = true;
        m_bufferSyncWait.wakeAll();
        m_bufferHasData.wakeAll();
    }

    delete m_writeThread;
    m_writeThread = nullptr;

    {
        QMutexLocker locker(&m_lock);
        // Left only when nothing could write it: no thread or no file.
        DiscardQueue();
        qDeleteAll(m_emptyBuffers);
        m_emptyBuffers.clear();
    }

    delete m_syncThread;
    m_syncThread = nullptr;

    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}

QString ThreadedFileWriter::LOC(void) const
{
    return QString("TFW(%1:%2): ").arg(m_filename).arg(m_fd);
}

bool ThreadedFileWriter::Open(void)
{
    QMutexLocker locker(&m_lock);

    // Whatever waited while writing was given up is not written now.
    if (m_ignoreWrites)
        DiscardQueue();
    m_ignoreWrites = false;

    if (m_filename == "-")
        m_fd = fileno(stdout);
    else
        m_fd = ::open(m_filename.toLocal8Bit().constData(), m_flags, m_mode);

    if (m_fd < 0)
    {
        int err = errno;
        LOG(VB_GENERAL, LOG_ERR, LOC() +
            QString("Opening file '%1'.").arg(m_filename) +
            "\n\t\t\teno: " + logStrerror(err));
        return false;
    }

    LOG(VB_FILE, LOG_INFO, LOC() + "Open() successful");

    if (!m_writeThread)
    {
        m_writeThread = new TFWWriteThread(this);
        m_writeThread->start();
    }
    if (!m_syncThread)
    {
        m_syncThread = new TFWSyncThread(this);
        m_syncThread->start();
    }

    // The write thread may be waiting without a limit after dropping.
    m_bufferHasData.wakeAll();
    return true;
}

bool ThreadedFileWriter::ReOpen(QString newFilename)
{
    {
        QMutexLocker locker(&m_lock);
        // Under the same lock as the close, so that no block is taken for
        // writing in between.
        WaitForQueue();

        if (m_fd >= 0)
        {
            ::close(m_fd);
            m_fd = -1;
        }
        if (!newFilename.isEmpty())
            m_filename = newFilename;
    }

    return Open();
}

bool ThreadedFileWriter::AcceptWrite(uint32_t count)
{
    if (m_ignoreWrites)
    {
        NoteDropped(count);
        return false;
    }

    if (static_cast<uint64_t>(m_totalBufferUse) + m_copyingBytes + count >
        kMaxBufferSize)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC() +
            "Maximum buffer size exceeded."
            "\n\t\t\tfile will be truncated, no further writing "
            "will be done."
            "\n\t\t\tThis generally indicates your disk performance "
            "\n\t\t\tis insufficient to deal with the number of on-going "
            "\n\t\t\trecordings, or you have a disk failure.");
        m_ignoreWrites = true;
        NoteDropped(count);
        return false;
    }
    return true;
}

void ThreadedFileWriter::QueueBlock(TFWBlock *buf, uint32_t count)
{
    m_totalBufferUse += count;
    if (m_writeBuffers.isEmpty() || m_writeBuffers.back() != buf)
        m_writeBuffers.push_back(buf);

    // Woken only when waiting: a wake costs a system call, and a write
    // thread that is busy takes the next block by itself. Once woken it
    // counts as busy, or every later small write would wake it again
    // before it gets to run.
    if (m_diskWaiting &&
        (m_writeBuffers.size() > 1 || buf->m_data.size() >= kMinWriteSize ||
         m_flush))
    {
        m_bufferHasData.wakeAll();
        m_diskWaiting = false;
    }

    LOG(VB_FILE, LOG_DEBUG, LOC() +
        QString("Write(*, %1) total %2 cnt %3")
            .arg(count, 4).arg(m_totalBufferUse).arg(m_writeBuffers.size()));
}

int ThreadedFileWriter::Write(const void *data, uint32_t count)
{
    if (count == 0)
        return 0;

    const char *bytes = static_cast<const char *>(data);
    QMutexLocker locker(&m_lock);

    if (!AcceptWrite(count))
        return count;

    // Small writes gather in the last queued block.
    if (!m_writeBuffers.isEmpty() &&
        m_writeBuffers.back()->m_data.size() + count < kMinWriteSize)
    {
        TFWBlock *buf = m_writeBuffers.back();
        buf->m_data.insert(buf->m_data.end(), bytes, bytes + count);
        QueueBlock(buf, count);
        return count;
    }

    // The block written last is the one most likely still in the cache;
    // the oldest are left to age out in TrimEmptyBuffers.
    TFWBlock *buf = nullptr;
    if (!m_emptyBuffers.isEmpty())
        buf = m_emptyBuffers.takeLast();
    else
        buf = new TFWBlock();

    // A queued block's age is set when it comes back empty: only empty
    // blocks are trimmed, and reading the clock on every write of a
    // transport packet cost more than the copy.
    if (count < kCopyUnlocked)
    {
        // Small writes gather in this block up to the write size: room
        // for all of them now spares a dozen reallocations and copies as
        // it grows, and keeps it from being trimmed as oversized later.
        buf->m_data.reserve(kMinWriteSize);
        buf->m_data.assign(bytes, bytes + count);
        QueueBlock(buf, count);
        return count;
    }

    // A large block is copied with the lock free: held through the copy,
    // the lock kept the write thread from taking its next block for most
    // of the time, and a caller writing block after block starved it.
    m_copyingBytes += count;
    locker.unlock();
    buf->m_data.assign(bytes, bytes + count);
    locker.relock();
    m_copyingBytes -= count;

    // Writing may have been given up meanwhile.
    if (m_ignoreWrites)
    {
        NoteDropped(count);
        buf->m_lastUsed = ZorvDate::current();
        m_emptyBuffers.push_back(buf);
        m_bufferEmpty.wakeAll();
        return count;
    }
    QueueBlock(buf, count);
    return count;
}

long long ThreadedFileWriter::Seek(long long pos, int whence)
{
    QMutexLocker locker(&m_lock);
    WaitForQueue();
    return ::lseek(m_fd, pos, whence);
}

void ThreadedFileWriter::Flush(void)
{
    QMutexLocker locker(&m_lock);
    WaitForQueue();
}

void ThreadedFileWriter::Sync(void)
{
    // Deliberately nothing: forcing recordings to the platter every second
    // costs far more than the data that a crash could lose.
}

void ThreadedFileWriter::SetWriteBufferMinWriteSize(uint32_t /*newMinSize*/)
{
    QMutexLocker locker(&m_lock);
    m_bufferHasData.wakeAll();
}

bool ThreadedFileWriter::HasDroppedData(void) const
{
    QMutexLocker locker(&m_lock);
    return m_dropped;
}

uint64_t ThreadedFileWriter::DroppedBytes(void) const
{
    return m_droppedBytes.load();
}

void ThreadedFileWriter::ResetDroppedData(void)
{
    QMutexLocker locker(&m_lock);
    m_dropped = false;
    m_droppedBytes = 0;
}

void ThreadedFileWriter::SetWriteCall(const WriteCall &call)
{
    QMutexLocker locker(&m_lock);
    m_writeCall = call;
}

bool ThreadedFileWriter::CanDrain(void) const
{
    if (m_inFlight)
        return true;
    // The write thread empties the queue when it has a file to write to,
    // and discards it when writing was given up.
    return m_writeThread && !m_inDtor && (m_fd >= 0 || m_ignoreWrites);
}

void ThreadedFileWriter::WaitForQueue(void)
{
    m_flush = true;
    while ((!m_writeBuffers.isEmpty() || m_inFlight || m_copyingBytes > 0) &&
           CanDrain())
    {
        m_bufferHasData.wakeAll();
        if (!m_bufferEmpty.wait(&m_lock, 2000))
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC() +
                QString("Taking a long time to flush.. buffer size %1")
                    .arg(m_totalBufferUse));
        }
    }
    m_flush = false;
}

void ThreadedFileWriter::NoteDropped(uint64_t bytes)
{
    m_dropped = true;
    m_droppedBytes += bytes;
}

void ThreadedFileWriter::DiscardQueue(void)
{
    for (TFWBlock *buf : qAsConst(m_writeBuffers))
    {
        NoteDropped(buf->m_data.size());
        delete buf;
    }
    m_writeBuffers.clear();
    m_totalBufferUse = 0;
}

void ThreadedFileWriter::DiskLoop(void)
{
    QMutexLocker locker(&m_lock);

    // Time since the last block was taken: small writes gather for 250 ms.
    ZorvTimer gatherTimer(ZorvTimer::kStartIdle);
    gatherTimer.start();

    while (!m_inDtor)
    {
        if (m_ignoreWrites)
        {
            DiscardQueue();
            qDeleteAll(m_emptyBuffers);
            m_emptyBuffers.clear();
            m_bufferEmpty.wakeAll();
            WaitForData(ULONG_MAX);
            continue;
        }

        if (m_writeBuffers.isEmpty())
        {
            m_bufferEmpty.wakeAll();
            WaitForData(1000);
            TrimEmptyBuffers();
            continue;
        }

        int elapsed = gatherTimer.elapsed();
        if (!m_flush && elapsed <= 249 && m_totalBufferUse < kMinWriteSize)
        {
            WaitForData(250 - elapsed);
            TrimEmptyBuffers();
            continue;
        }

        if (m_fd < 0)
        {
            // Between files: the blocks wait for the next one.
            WaitForData(200);
            TrimEmptyBuffers();
            continue;
        }

        TFWBlock *buf = m_writeBuffers.takeFirst();
        const size_t size = buf->m_data.size();
        m_totalBufferUse -= size;
        gatherTimer.start();
        // Flush, Seek, ReOpen and the destructor wait for this block too.
        m_inFlight = true;

        LOG(VB_FILE, LOG_DEBUG, LOC() +
            QString("write(%1) cnt %2 total %3")
                .arg(size).arg(m_writeBuffers.size()).arg(m_totalBufferUse));

        ZorvTimer writeTimer(ZorvTimer::kStartIdle);
        writeTimer.start();

        const int fd = m_fd;
        const char *data = buf->m_data.data();
        size_t tot = 0;
        int errcnt = 0;
        int failure = 0;
        while (tot < size && !m_inDtor)
        {
            locker.unlock();
            ssize_t ret = m_writeCall ? m_writeCall(fd, data + tot, size - tot)
                                      : ::write(fd, data + tot, size - tot);
            int err = errno;
            locker.relock();

            if (ret < 0)
            {
                if (err == EAGAIN)
                {
                    LOG(VB_GENERAL, LOG_WARNING, LOC() + "Got EAGAIN.");
                }
                else
                {
                    errcnt++;
                    LOG(VB_GENERAL, LOG_ERR, LOC() + "File I/O " +
                        QString(" errcnt: %1").arg(errcnt) +
                        "\n\t\t\teno: " + logStrerror(err));
                    if (errcnt >= 3 || err == ENOSPC || err == EFBIG)
                    {
                        failure = err;
                        break;
                    }
                }
            }
            else
            {
                tot += ret;
            }

            if (tot < size && !m_inDtor)
                WaitForData(50);
        }

        buf->m_lastUsed = ZorvDate::current();
        m_emptyBuffers.push_back(buf);
        m_inFlight = false;

        if (tot < size)
            NoteDropped(size - tot);

        if (writeTimer.elapsed() > 1000)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC() +
                QString("write(%1) cnt %2 total %3 -- took a long time, %4 ms")
                    .arg(size).arg(m_writeBuffers.size())
                    .arg(m_totalBufferUse).arg(writeTimer.elapsed()));
        }

        if (failure == EFBIG)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC() +
                QString("Maximum file size exceeded by '%1'"
                        "\n\t\t\tYou must either change the process ulimits, "
                        "configure"
                        "\n\t\t\tyour operating system with \"Large File\" "
                        "support, or use"
                        "\n\t\t\ta filesystem which supports 64-bit or "
                        "128-bit files."
                        "\n\t\t\tHINT: FAT32 is a 32-bit filesystem.")
                    .arg(m_filename));
        }
        else if (failure == ENOSPC)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC() +
                QString("No space left on the device for file '%1'"
                        "\n\t\t\tfile will be truncated, no further writing "
                        "will be done.")
                    .arg(m_filename));
        }

        // Writing on past a lost block would put every later byte at the
        // wrong offset.
        if (failure)
            m_ignoreWrites = true;
    }
}

void ThreadedFileWriter::WaitForData(unsigned long ms)
{
    m_diskWaiting = true;
    m_bufferHasData.wait(&m_lock, ms);
    m_diskWaiting = false;
}

void ThreadedFileWriter::SyncLoop(void)
{
    QMutexLocker locker(&m_lock);
    while (!m_inDtor)
    {
        locker.unlock();
        Sync();
        locker.relock();
        // The destructor's wake may have come while the lock was free.
        if (m_inDtor)
            break;
        m_bufferSyncWait.wait(&m_lock, 1000);
    }
}

void ThreadedFileWriter::TrimEmptyBuffers(void)
{
    QDateTime cutoff = ZorvDate::current().addSecs(-60);
    for (auto it = m_emptyBuffers.begin(); it != m_emptyBuffers.end(); )
    {
        TFWBlock *buf = *it;
        size_t size = buf->m_data.size();
        size_t capacity = buf->m_data.capacity();
        if (buf->m_lastUsed < cutoff ||
            (capacity > 3 * size && capacity > kMinWriteSize))
        {
            delete buf;
            it = m_emptyBuffers.erase(it);
        }
        else
        {
            ++it;
        }
    }
}
