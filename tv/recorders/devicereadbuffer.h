#ifndef DEVICEREADBUFFER_H
#define DEVICEREADBUFFER_H

// A ring buffer that a thread of its own fills from a device's descriptor
// and one consumer empties in blocks. The owner can pause the filling: the
// buffer tells it through DeviceReaderCB once it has paused, and drops what
// it held when it resumes.
//
// On this platform polling the device and checking a read's result are not
// implemented: the check refuses every ordinary read, so a running buffer
// stores nothing. Over-long read results are still counted, and enough of
// them in a row stop the buffer with an error.

#include <sys/types.h>

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include "threads/mthread.h"
#include "zorvtvexp.h"

class DeviceReaderCB;

class ZTV_PUBLIC DeviceReadBuffer : public MThread
{
  public:
    // error_exit_on_bad_data is kept for callers; nothing reads it.
    explicit DeviceReadBuffer(DeviceReaderCB *callback, bool use_poll = true,
                              bool error_exit_on_bad_data = true);
    ~DeviceReadBuffer() override;

    // Sizes the ring from "HDRingbufferSize" (KiB) and the read quanta; a
    // read quanta of 0 keeps the one set before.
    bool Setup(const QString &streamName, int streamfd,
               uint readQuanta = 188, uint deviceBufferSize = 0,
               uint deviceBufferCount = 1);

    void Start(void);
    void Stop(void);
    // Points the buffer at another device and drops what it held.
    void Rebind(const QString &streamName, int streamfd);

    void RequestPause(bool request);
    // Each waits once, up to timeout ms, and returns whether it is paused.
    bool AwaitPause(uint timeout);
    bool AwaitResume(uint timeout);

    bool InPause(void) const;
    bool PauseWanted(void) const;
    bool HasFailed(void) const;
    bool ReachedEnd(void) const;
    bool ThreadRuns(void) const;
    bool HasDevice(void) const { return m_fd >= 0; }
    uint FreeSpace(void) const;
    uint StoredBytes(void) const;
    uint FreeSpaceToEnd(void) const;

    // Copies up to count bytes; waits a little for data first.
    uint ReadBlock(void *buf, uint count);

    // Test seam: the read of the device. Null restores the system's.
    using ReadFunc = ssize_t (*)(int fd, void *buf, size_t count);
    static void SetReadForTesting(ReadFunc reader);

  protected:
    void run(void) override;

    void MarkPaused(bool paused);
    void AdvanceWrite(uint len);
    void AdvanceRead(uint len);
    uint AwaitFreeSpace(uint needed);
    uint AwaitStoredBytes(uint needed, uint max_wait);
    void WakePoll(void);
    void CloseWakePipe(void);
    bool Poll(void) const;
    // Whether a read of len bytes, asked for requested, can be used.
    bool CheckForErrors(ssize_t len, size_t requested, uint &errcnt);

    bool IsRunWanted(void) const;

    QString         m_deviceName;
    int             m_fd {-1};
    int             m_wakePipe[2] {-1, -1};
    int             m_wakePipeFlags[2] {0, 0};

    DeviceReaderCB *m_callback {nullptr};

    mutable QMutex  m_lock;
    bool            m_run {false};
    bool            m_eof {false};
    bool            m_error {false};
    bool            m_pauseRequested {false};
    bool            m_paused {false};
    bool            m_usePoll {false};

    uint            m_size {0};
    uint            m_used {0};
    uint            m_readQuanta {0};
    uint            m_devBufferCount {1};
    uint            m_devReadSize {0};
    uint            m_readThreshold {0};

    unsigned char  *m_buffer {nullptr};
    unsigned char  *m_readPtr {nullptr};
    unsigned char  *m_writePtr {nullptr};
    unsigned char  *m_endPtr {nullptr};

    QWaitCondition  m_dataWait;
    QWaitCondition  m_runWait;
    QWaitCondition  m_pauseWait;
    QWaitCondition  m_resumeWait;
};

#endif // DEVICEREADBUFFER_H
