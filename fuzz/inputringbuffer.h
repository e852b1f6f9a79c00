#ifndef INPUTRINGBUFFER_H
#define INPUTRINGBUFFER_H

// A ring buffer over a fuzz input in memory, for the targets that read
// files the way the player does.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "ringbuffer.h"

// A ring buffer over the input, read without a read-ahead thread.
class InputRingBuffer : public RingBuffer
{
  public:
    InputRingBuffer(const uint8_t *data, size_t size)
        : RingBuffer(kRingBufferType_File),
          m_data(data), m_size(static_cast<long long>(size))
    {
        m_filename = "fuzz-input";
        m_safeFilename = m_filename;
    }
    ~InputRingBuffer() override { KillReadAheadThread(); }

    long long GetReadPosition(void) const override
    {
        std::shared_lock<std::shared_mutex> lock(m_posLock);
        return m_readPos;
    }
    long long GetRealFileSize(void) const override { return m_size; }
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
                target = m_size + pos;
            if (target < 0 || target > m_size)
            {
                target = -1;
            }
            else
            {
                m_srcPos = target;
                m_readPos = target;
            }
        }
        if (!has_lock)
            m_rwLock.unlock();
        return target;
    }

  protected:
    int safe_read(void *dest, uint size) override
    {
        const long long left = m_size - m_srcPos;
        const long long n = left < static_cast<long long>(size) ? left : size;
        if (n <= 0)
            return 0;
        memcpy(dest, m_data + m_srcPos, static_cast<size_t>(n));
        m_srcPos += n;
        return static_cast<int>(n);
    }

  private:
    const uint8_t *m_data;
    long long      m_size;
    long long      m_srcPos {0};
};

#endif // INPUTRINGBUFFER_H
