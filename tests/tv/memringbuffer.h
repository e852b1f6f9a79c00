#ifndef ZORV_TEST_MEMRINGBUFFER_H
#define ZORV_TEST_MEMRINGBUFFER_H

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include "livetvchain.h"
#include "network/remotefile.h"
#include "ringbuffer.h"

// Bytes that differ everywhere, so that any misplaced block shows.
inline QByteArray Pattern(int size, uint32_t seed = 1)
{
    QByteArray data(size, '\0');
    std::mt19937 gen(seed);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<char>(gen() & 0xFF);
    return data;
}

// A ring buffer over bytes in memory. The raw read can be replaced to
// inject failures and zero reads; the protected state is reachable for
// checks. With remote set it holds an unopened remote file so that the
// buffer sizes of a remote source apply.
class MemRingBuffer : public RingBuffer
{
  public:
    // Replaces the raw read; returns what safe_read returns.
    using RawRead = std::function<int(MemRingBuffer &, char *, uint)>;

    explicit MemRingBuffer(const QByteArray &data, bool readahead = true,
                           bool remote = false)
        : RingBuffer(kRingBufferType_File), m_data(data)
    {
        m_startReadAhead = readahead;
        m_filename = "mem";
        m_safeFilename = m_filename;
        if (remote)
            m_remoteFile = new RemoteFile(QString(), false, false, 0);
    }
    ~MemRingBuffer() override
    {
        KillReadAheadThread();
        delete m_remoteFile;
        m_remoteFile = nullptr;
    }

    long long GetReadPosition(void) const override
    {
        std::shared_lock<std::shared_mutex> lock(m_posLock);
        return m_readPos;
    }
    bool IsOpen(void) const override { return true; }
    bool OpenFile(const QString &, uint) override { return true; }

    long long Seek(long long pos, int whence, bool has_lock) override
    {
        if (!has_lock)
            m_rwLock.lock();
        long long target = pos;
        {
            std::unique_lock<std::shared_mutex> poslock(m_posLock);
            if (whence == SEEK_CUR)
                target = m_readPos + pos;
            else if (whence == SEEK_END)
                target = m_data.size() + pos;
            {
                std::lock_guard<std::mutex> lock(m_srcLock);
                m_srcPos = target;
            }
            m_readPos = target;
            if (m_readAheadRunning)
                ResetReadAhead(target);
        }
        if (!has_lock)
            m_rwLock.unlock();
        return target;
    }

    // The default raw read: the next bytes of the data, at most chunk.
    int ReadData(char *dest, uint size)
    {
        std::lock_guard<std::mutex> lock(m_srcLock);
        const long long left = m_data.size() - m_srcPos;
        const int n = static_cast<int>(
            std::max(0LL, std::min<long long>({left, size, m_chunk})));
        memcpy(dest, m_data.constData() + m_srcPos, n);
        m_srcPos += n;
        ++m_rawReads;
        return n;
    }

    void SetRawRead(const RawRead &read)
    {
        std::lock_guard<std::mutex> lock(m_hookLock);
        m_rawRead = read;
    }
    // Replaces the data and starts the source over at its beginning, as
    // when the next recording of a chain is opened.
    void SetData(const QByteArray &data)
    {
        std::lock_guard<std::mutex> lock(m_srcLock);
        m_data = data;
        m_srcPos = 0;
    }
    void SetChunk(long long chunk) { m_chunk = chunk; }
    void CountFailure(void) { ++m_numFailures; }
    int RawReads(void)
    {
        std::lock_guard<std::mutex> lock(m_srcLock);
        return m_rawReads;
    }

    // Waits (bounded) until cond holds with the state lock held for reading.
    bool WaitUntil(const std::function<bool(MemRingBuffer &)> &cond,
                   int timeoutMs = 10000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs)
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
    bool WaitForRunning(void)
    {
        return WaitUntil([](MemRingBuffer &rb) {
            return rb.m_readAheadRunning;
        });
    }

    void SetWriteMode(bool on) { m_writeMode = on; }
    void Recalc(void)
    {
        std::unique_lock<std::shared_mutex> lock(m_rwLock);
        CalcReadAheadThresh();
    }

    // Protected state, read by the checks.
    int ReadBlockSize(void) const { return m_readBlockSize; }
    int FillMin(void) const { return m_fillMin; }
    int FillThreshold(void) const { return m_fillThreshold; }
    bool LowBuffers(void) const { return m_lowBuffers; }
    bool AtEOF(void) const { return m_atEOF; }
    bool ReadsAllowed(void) const { return m_readsAllowed; }
    bool CommsError(void) const { return m_commsError; }
    bool ChainSwitchRequested(void) const { return m_chainSwitchRequested; }
    bool ReadAheadRunning(void) const { return m_readAheadRunning; }
    int WantToRead(void) const { return m_wantToRead; }
    long long ReadAheadPos(void) const
    {
        std::shared_lock<std::shared_mutex> lock(m_posLock);
        return m_readAheadPos;
    }
    long long ReadAdjust(void) const { return m_readAdjust; }

  protected:
    int safe_read(void *data, uint sz) override
    {
        RawRead hook;
        {
            std::lock_guard<std::mutex> lock(m_hookLock);
            hook = m_rawRead;
        }
        if (hook)
            return hook(*this, static_cast<char *>(data), sz);
        return ReadData(static_cast<char *>(data), sz);
    }

  private:
    std::mutex m_srcLock;
    QByteArray m_data;
    long long  m_srcPos {0};
    long long  m_chunk {1LL << 40};
    int        m_rawReads {0};
    std::mutex m_hookLock;
    RawRead    m_rawRead;
};

// A chain that counts what the ring buffer asks of it.
class CountingChain : public LiveTVChain
{
  public:
    explicit CountingChain(bool hasNext) : m_hasNext(hasNext) {}
    bool HasNext(void) const override { return m_hasNext; }
    void SwitchToNext(bool up) override
    {
        ++m_switches;
        m_lastUp = up;
    }
    void ReloadAll(const QStringList &data) override
    {
        ++m_reloads;
        m_lastReload = data;
    }

    std::atomic<bool> m_hasNext;
    std::atomic<int>  m_switches {0};
    std::atomic<bool> m_lastUp {false};
    std::atomic<int>  m_reloads {0};
    QStringList       m_lastReload {"unset"};
};

#endif // ZORV_TEST_MEMRINGBUFFER_H
