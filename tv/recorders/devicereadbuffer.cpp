#include "recorders/devicereadbuffer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "recorders/streamhandler.h"
#include "threads/zorvtimer.h"

#define LOC QString("DevRdB(%1): ").arg(m_deviceName)

namespace
{
std::atomic<DeviceReadBuffer::ReadFunc> s_read {nullptr};

ssize_t ReadDevice(int fd, void *buf, size_t count)
{
    DeviceReadBuffer::ReadFunc reader = s_read.load();
    if (reader)
        return reader(fd, buf, count);
    return ::read(fd, buf, count);
}

// Consecutive bad reads after which the buffer gives up.
constexpr uint kMaxErrors = 5;
} // namespace

void DeviceReadBuffer::SetReadForTesting(ReadFunc reader)
{
    s_read = reader;
}

DeviceReadBuffer::DeviceReadBuffer(DeviceReaderCB *callback, bool use_poll,
                                   bool /*error_exit_on_bad_data*/)
    : MThread("DeviceReadBuffer"), m_callback(callback)
{
    if (use_poll)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            "mingw DeviceReadBuffer::Poll is not implemented");
    }
}

DeviceReadBuffer::~DeviceReadBuffer()
{
    Stop();
    delete[] m_buffer;
}

bool DeviceReadBuffer::Setup(const QString &streamName, int streamfd,
                             uint readQuanta, uint deviceBufferSize,
                             uint deviceBufferCount)
{
    QMutexLocker locker(&m_lock);

    delete[] m_buffer;
    m_buffer = m_readPtr = m_writePtr = m_endPtr = nullptr;

    m_deviceName = streamName.isNull() ? QString("") : streamName;
    m_fd = streamfd;
    m_eof = false;
    m_error = false;
    m_pauseRequested = false;
    m_paused = false;

    if (readQuanta)
        m_readQuanta = readQuanta;
    m_devBufferCount = deviceBufferCount;

    // Worked out wide: a ring that does not fit the counters fails like an
    // allocation that did not succeed, instead of wrapping round small.
    const qint64 size_kb = gCoreContext->GetNumSetting(
        "HDRingbufferSize", int(std::min<qint64>(50LL * m_readQuanta, INT32_MAX)));
    const qint64 size = std::max<qint64>(size_kb, 0) * 1024;
    m_size = uint(std::min<qint64>(size, UINT32_MAX));
    m_used = 0;

    m_devReadSize = m_readQuanta * (m_usePoll ? 256 : 48);
    if (deviceBufferSize)
        m_devReadSize = std::min(m_devReadSize, deviceBufferSize);
    m_readThreshold = m_readQuanta * 128;

    const quint64 total = quint64(size) + m_devReadSize;
    if (size_kb >= 0 && total <= UINT32_MAX)
        m_buffer = new (std::nothrow) unsigned char[total];
    if (!m_buffer)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Failed to allocate buffer of size %1 = %2 + %3")
            .arg(total).arg(size).arg(m_devReadSize));
        return false;
    }

    m_readPtr = m_buffer;
    m_writePtr = m_buffer;
    m_endPtr = m_buffer + m_size;

    // A recognisable fill shows up bytes that were never written.
    memset(m_buffer, 0xFF, total);

    LOG(VB_RECORD, LOG_INFO, LOC + QString("buffer size %1 KB").arg(m_size / 1024));
    return true;
}

void DeviceReadBuffer::Start(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "Start() -- begin");

    QMutexLocker locker(&m_lock);
    if (isRunning() || m_run)
    {
        m_run = false;
        locker.unlock();
        WakePoll();
        wait();
        locker.relock();
    }

    m_run = true;
    m_error = false;
    m_eof = false;

    start();

    LOG(VB_RECORD, LOG_INFO, LOC + "Start() -- middle");

    // A thread that has already ended (on an error) will not start again.
    while (m_run && !isRunning() && !m_eof)
        m_runWait.wait(locker.mutex(), 100);

    LOG(VB_RECORD, LOG_INFO, LOC + "Start() -- end");
}

void DeviceReadBuffer::Stop(void)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "Stop() -- begin");
    QMutexLocker locker(&m_lock);
    if (isRunning() || m_run)
    {
        m_run = false;
        locker.unlock();
        WakePoll();
        wait();
    }
    LOG(VB_RECORD, LOG_INFO, LOC + "Stop() -- end");
}

void DeviceReadBuffer::Rebind(const QString &streamName, int streamfd)
{
    QMutexLocker locker(&m_lock);
    m_deviceName = streamName.isNull() ? QString("") : streamName;
    m_fd = streamfd;
    m_used = 0;
    m_readPtr = m_buffer;
    m_writePtr = m_buffer;
    m_error = false;
}

void DeviceReadBuffer::RequestPause(bool request)
{
    {
        QMutexLocker locker(&m_lock);
        m_pauseRequested = request;
    }
    WakePoll();
}

void DeviceReadBuffer::MarkPaused(bool paused)
{
    QMutexLocker locker(&m_lock);
    m_paused = paused;
    if (paused)
        m_pauseWait.wakeAll();
    else
        m_resumeWait.wakeAll();
}

bool DeviceReadBuffer::AwaitPause(uint timeout)
{
    QMutexLocker locker(&m_lock);
    if (!m_paused)
        m_pauseWait.wait(&m_lock, timeout);
    return m_paused;
}

bool DeviceReadBuffer::AwaitResume(uint timeout)
{
    QMutexLocker locker(&m_lock);
    if (m_paused)
        m_resumeWait.wait(&m_lock, timeout);
    return m_paused;
}

bool DeviceReadBuffer::InPause(void) const
{
    QMutexLocker locker(&m_lock);
    return m_paused;
}

bool DeviceReadBuffer::PauseWanted(void) const
{
    QMutexLocker locker(&m_lock);
    return m_pauseRequested;
}

bool DeviceReadBuffer::HasFailed(void) const
{
    QMutexLocker locker(&m_lock);
    return m_error;
}

bool DeviceReadBuffer::ReachedEnd(void) const
{
    QMutexLocker locker(&m_lock);
    return m_eof;
}

bool DeviceReadBuffer::ThreadRuns(void) const
{
    QMutexLocker locker(&m_lock);
    return isRunning();
}

bool DeviceReadBuffer::IsRunWanted(void) const
{
    QMutexLocker locker(&m_lock);
    return m_run;
}

uint DeviceReadBuffer::FreeSpace(void) const
{
    QMutexLocker locker(&m_lock);
    return m_size - m_used;
}

uint DeviceReadBuffer::StoredBytes(void) const
{
    QMutexLocker locker(&m_lock);
    return m_used;
}

uint DeviceReadBuffer::FreeSpaceToEnd(void) const
{
    QMutexLocker locker(&m_lock);
    return uint(m_endPtr - m_writePtr);
}

void DeviceReadBuffer::AdvanceWrite(uint len)
{
    QMutexLocker locker(&m_lock);
    m_used += len;
    m_writePtr += len;
    if (m_writePtr >= m_endPtr)
        m_writePtr -= m_size;
    m_dataWait.wakeAll();
}

void DeviceReadBuffer::AdvanceRead(uint len)
{
    QMutexLocker locker(&m_lock);
    m_used -= len;
    m_readPtr += len;
    if (m_readPtr == m_endPtr)
        m_readPtr = m_buffer;
}

void DeviceReadBuffer::WakePoll(void)
{
    // The pipe exists only where the device is polled; nothing here makes
    // one, so this writes nothing on this platform.
    const char buf = '0';
    ssize_t wret = 0;
    while (isRunning() && (wret <= 0) && (m_wakePipe[1] >= 0))
    {
        wret = ::write(m_wakePipe[1], &buf, 1);
        if ((wret < 0) && (errno != EAGAIN) && (errno != EINTR))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "WakePoll failed.");
            CloseWakePipe();
            break;
        }
    }
}

void DeviceReadBuffer::CloseWakePipe(void)
{
    for (int i = 0; i < 2; ++i)
    {
        if (m_wakePipe[i] >= 0)
        {
            ::close(m_wakePipe[i]);
            m_wakePipe[i] = -1;
            m_wakePipeFlags[i] = 0;
        }
    }
}

bool DeviceReadBuffer::Poll(void) const
{
    LOG(VB_GENERAL, LOG_ERR, LOC +
        "mingw DeviceReadBuffer::Poll is not implemented");
    return false;
}

bool DeviceReadBuffer::CheckForErrors(ssize_t len, size_t requested,
                                      uint &errcnt)
{
    if (len > ssize_t(requested))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Driver is returning bogus values on read");
        if (++errcnt > kMaxErrors)
        {
            LOG(VB_RECORD, LOG_ERR, LOC + "Too many errors.");
            QMutexLocker locker(&m_lock);
            m_error = true;
        }
        return false;
    }

    LOG(VB_GENERAL, LOG_ERR, LOC +
        "mingw DeviceReadBuffer::CheckForErrors is not implemented");
    return false;
}

uint DeviceReadBuffer::AwaitFreeSpace(uint needed)
{
    uint free_space = FreeSpace();
    if (free_space <= m_readQuanta)
        return free_space;

    auto must_give_up = [this](void)
    {
        return PauseWanted() || !HasDevice() || !IsRunWanted();
    };

    while (free_space < needed)
    {
        free_space = FreeSpace();
        if (must_give_up())
            return 0;
        MThread::usleep(5000);
    }

    if (must_give_up())
        return 0;
    return FreeSpace();
}

uint DeviceReadBuffer::AwaitStoredBytes(uint needed, uint max_wait)
{
    ZorvTimer timer(ZorvTimer::kStartTicking);
    QMutexLocker locker(&m_lock);
    while (m_used < needed && isRunning() && !m_pauseRequested &&
           !m_error && !m_eof && uint(timer.elapsed()) < max_wait)
    {
        m_dataWait.wait(&m_lock, 10);
    }
    return m_used;
}

uint DeviceReadBuffer::ReadBlock(void *buf, uint count)
{
    const uint avail = AwaitStoredBytes(std::min(count, m_readThreshold), 20);
    const uint cnt = std::min(count, avail);
    if (!cnt)
        return 0;

    auto *out = static_cast<unsigned char *>(buf);
    if (m_readPtr + cnt > m_endPtr)
    {
        // Up to the end of the ring, then on from its start.
        uint len = uint(m_endPtr - m_readPtr);
        if (len)
        {
            memcpy(out, m_readPtr, len);
            out += len;
            AdvanceRead(len);
        }
        len = cnt - len;
        memcpy(out, m_readPtr, len);
        AdvanceRead(len);
    }
    else
    {
        memcpy(out, m_readPtr, cnt);
        AdvanceRead(cnt);
    }
    return cnt;
}

void DeviceReadBuffer::run(void)
{
    RunProlog();

    uint errcnt = 0;
    const uint64_t throttle = uint64_t(m_devReadSize) * m_devBufferCount / 2;

    {
        QMutexLocker locker(&m_lock);
        m_runWait.wakeAll();
    }

    // Polling the device needs the wake-up pipe; this platform has neither.

    while (IsRunWanted())
    {
        // Pausing: tell the owner once paused, drop the content on resuming.
        if (PauseWanted())
        {
            MarkPaused(true);
            if (m_callback)
                m_callback->NotifyReaderPaused(m_fd);
            MThread::usleep(5000);
            continue;
        }
        if (InPause())
        {
            QString name;
            int fd = -1;
            {
                QMutexLocker locker(&m_lock);
                name = m_deviceName;
                fd = m_fd;
            }
            Rebind(name, fd);
            MarkPaused(false);
        }

        if (!HasDevice())
        {
            MThread::usleep(5000);
            continue;
        }

        if (m_usePoll && !Poll())
            continue;

        {
            QMutexLocker locker(&m_lock);
            if (m_error)
            {
                LOG(VB_RECORD, LOG_ERR, LOC + "fill_ringbuffer: error state");
                break;
            }
        }

        uint64_t total = 0;
        ssize_t read_len = 0;
        for (uint cnt = m_devBufferCount; cnt && IsRunWanted() && read_len >= 0;
             --cnt)
        {
            const uint free_space = AwaitFreeSpace(m_readQuanta);
            const uint read_size = std::min(m_devReadSize, free_space);

            read_len = 0;
            if (read_size)
                read_len = ReadDevice(m_fd, m_writePtr, read_size);

            if (!CheckForErrors(read_len, read_size, errcnt))
                break;

            errcnt = 0;
            // A read that ran past the end of the ring went into the spare
            // bytes there; they belong at its start.
            if (m_writePtr + read_len > m_endPtr)
                memcpy(m_buffer, m_endPtr, m_writePtr + read_len - m_endPtr);
            AdvanceWrite(uint(read_len));
            total += uint64_t(read_len);
        }

        if (errcnt > kMaxErrors)
            break;

        if (!errcnt && total < throttle)
            MThread::usleep(1000);
    }

    CloseWakePipe();

    {
        QMutexLocker locker(&m_lock);
        m_eof = true;
        m_runWait.wakeAll();
        m_dataWait.wakeAll();
        m_pauseWait.wakeAll();
        m_resumeWait.wakeAll();
    }

    RunEpilog();
}
