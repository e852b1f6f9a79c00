#ifndef THREADEDFILEWRITER_H
#define THREADEDFILEWRITER_H

#include <atomic>
#include <cstdint>
#include <functional>

#include <sys/types.h>

#include <QList>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include "zorvbaseexp.h"

class TFWBlock;
class TFWWriteThread;
class TFWSyncThread;

// Writes one file behind its caller: Write copies the bytes and returns,
// the "TFWWrite" thread gathers small writes into blocks and writes them in
// order. A slow or full disk never blocks the caller; past the backlog
// limit, or on a full disk, the writer gives up writing and discards, and
// records what it dropped so that the caller can judge the file.
class ZBASE_PUBLIC ThreadedFileWriter
{
    friend class TFWWriteThread;
    friend class TFWSyncThread;

  public:
    static const uint32_t kMinWriteSize  = 65536;
    static const uint32_t kMaxBufferSize = 128 * 1024 * 1024;

    // Replaces write(2) for the write thread; set before Open.
    using WriteCall = std::function<ssize_t(int, const void *, size_t)>;

    ThreadedFileWriter(const QString &fname, int flags, uint16_t mode);
    ~ThreadedFileWriter();

    ThreadedFileWriter(const ThreadedFileWriter &) = delete;
    ThreadedFileWriter &operator=(const ThreadedFileWriter &) = delete;

    bool Open(void);
    bool ReOpen(QString newFilename = QString());

    long long Seek(long long pos, int whence);
    // Returns count, also when the bytes were dropped: see HasDroppedData.
    int Write(const void *data, uint32_t count);

    void SetWriteBufferMinWriteSize(uint32_t newMinSize = kMinWriteSize);

    void Sync(void);
    void Flush(void);

    // Sticky record of bytes refused or discarded (backlog, full disk,
    // file-size limit, failed block); survives ReOpen until reset.
    bool HasDroppedData(void) const;
    uint64_t DroppedBytes(void) const;
    void ResetDroppedData(void);

    void SetWriteCall(const WriteCall &call);

  protected:
    void DiskLoop(void);
    void SyncLoop(void);
    void TrimEmptyBuffers(void);
    // The write thread's wait for work, lock held.
    void WaitForData(unsigned long ms);

  private:
    QString LOC(void) const;
    // Waits, lock held, until the queue is written and no write is under
    // way, or until nothing can write it.
    void WaitForQueue(void);
    bool CanDrain(void) const;
    // Refuses (and records) a write when writing was given up or the
    // backlog would pass its limit.
    bool AcceptWrite(uint32_t count);
    void QueueBlock(TFWBlock *buf, uint32_t count);
    void DiscardQueue(void);
    void NoteDropped(uint64_t bytes);

    QString          m_filename;
    int              m_flags;
    uint16_t         m_mode;
    int              m_fd {-1};

    bool             m_flush {false};
    bool             m_inDtor {false};
    bool             m_ignoreWrites {false};
    bool             m_inFlight {false};
    bool             m_diskWaiting {false};
    uint32_t         m_totalBufferUse {0};
    // Bytes of large writes being copied into their blocks with the lock
    // free; they count against the backlog limit.
    uint64_t         m_copyingBytes {0};

    bool             m_dropped {false};
    // Changed under the lock; read without it, as the ring buffer asks
    // around every write, once per transport packet while recording.
    std::atomic<uint64_t> m_droppedBytes {0};

    mutable QMutex   m_lock;
    QList<TFWBlock*> m_writeBuffers;
    QList<TFWBlock*> m_emptyBuffers;

    TFWWriteThread  *m_writeThread {nullptr};
    TFWSyncThread   *m_syncThread {nullptr};

    QWaitCondition   m_bufferEmpty;
    QWaitCondition   m_bufferHasData;
    QWaitCondition   m_bufferSyncWait;

    WriteCall        m_writeCall;
};

#endif // THREADEDFILEWRITER_H
