#ifndef RINGBUFFER_H
#define RINGBUFFER_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include "threads/mthread.h"
#include "zorvtvexp.h"

class ThreadedFileWriter;
class RemoteFile;
class LiveTVChain;
class DVDRingBuffer;
class BDRingBuffer;

enum RingBufferType
{
    kRingBufferType_File = 1,
    kRingBufferType_DVD = 2,
    kRingBufferType_BluRay = 3,
    kRingBufferType_HttpStream = 4,
    kRingBufferType_Hls = 5,
    kRingBufferType_InteractionChannel = 6,
};

// The one road by which media are read and recordings written. A subclass
// supplies the raw source read (safe_read), opening and seeking; this base
// serves reads from a circular buffer that its "RingBuffer" thread fills
// ahead of the consumer, in blocks sized from the stream's bitrate.
//
// Locks, always in this order: m_rwLock, m_posLock, m_rbReadLock,
// m_rbWriteLock. They are standard locks so that thread checkers can see
// them; the few flags read without a lock are atomic.
class ZTV_PUBLIC RingBuffer : protected MThread
{
  public:
    static const int kDefaultOpenTimeout = 2000; // ms
    static const int kLiveTVOpenTimeout = 10000; // ms

    ~RingBuffer() override;

    // The ring buffer that suits a source name; never null. Whether the
    // source opened shows in IsOpen and GetLastError.
    static RingBuffer *Create(const QString &lfilename, bool write,
                              bool usereadahead = true,
                              int timeout = kDefaultOpenTimeout,
                              bool stream_only = false);

    // Initialises the media-format library's network layer once per process.
    static void AVFormatInitNetwork(void);

    // Setters
    void SetOldFile(bool is_old);
    void SetTimeout(bool is_old) { SetOldFile(is_old); }
    void SetLiveMode(LiveTVChain *chain);
    void IgnoreLiveEOF(bool ignore);
    void UpdateRawBitrate(uint raw_bitrate);
    void UpdatePlaySpeed(float play_speed);
    void EnableBitrateMonitor(bool enable) { m_bitrateMonitorEnabled = enable; }
    void SetBufferSizeFactors(bool estbitrate, bool matroska);

    // Getters
    QString GetFilename(void) const;
    QString GetSubtitleFilename(void) const;
    QString GetLastError(void) const;
    QString GetSafeFilename(void) { return m_safeFilename; }
    RingBufferType GetType(void) const { return m_type; }
    bool IsDVD(void) const { return m_type == kRingBufferType_DVD; }
    bool IsBD(void) const { return m_type == kRingBufferType_BluRay; }
    bool IsDisc(void) const { return IsDVD() || IsBD(); }
    const DVDRingBuffer *DVD(void) const;
    const BDRingBuffer *BD(void) const;
    DVDRingBuffer *DVD(void);
    BDRingBuffer *BD(void);
    uint GetBufferSize(void) { return m_bufferSize; }
    bool GetStopReads(void) const { return m_stopReads; }
    bool LiveMode(void) const;
    bool isPaused(void) const;
    long long GetWritePosition(void) const;
    // Bytes the file writer refused or discarded since it was made (0
    // without one); a ReOpen does not reset the count.
    uint64_t WriterDroppedBytes(void) const;
    int ReadBufFree(void) const;
    int ReadBufAvail(void) const;
    bool IsNearEnd(double fps, uint vvf) const;

    // Rate statistics for the debug display.
    QString GetDecoderRate(void);
    QString GetStorageRate(void);
    QString GetAvailableBuffer(void);
    static QString BitrateToString(uint64_t rate, bool hz = false);

    virtual long long GetReadPosition(void) const = 0;
    virtual long long GetRealFileSize(void) const { return -1; }
    virtual bool IsOpen(void) const = 0;
    virtual bool IsStreamed(void) { return LiveMode(); }
    virtual bool IsSeekingAllowed(void) { return true; }
    virtual bool IsBookmarkAllowed(void) { return true; }
    virtual int BestBufferSize(void) { return 32768; }
    virtual bool StartFromBeginning(void) { return true; }
    virtual void IgnoreWaitStates(bool /*ignore*/) {}
    virtual bool IsInMenu(void) const { return false; }
    virtual bool IsInStillFrame(void) const { return false; }
    virtual bool IsInDiscMenuOrStillFrame(void) const
    {
        return IsInMenu() || IsInStillFrame();
    }
    virtual bool HandleAction(const QStringList & /*actions*/, int64_t /*pts*/)
    {
        return false;
    }
    virtual bool OpenFile(const QString &lfilename,
                          uint retry_ms = kDefaultOpenTimeout) = 0;
    virtual bool ReOpen(QString /*newFilename*/ = "") { return false; }
    virtual long long Seek(long long pos, int whence, bool has_lock = false) = 0;

    // Life cycle of the read-ahead thread.
    void Start(void);
    void KillReadAheadThread(void);

    // Reading
    int Read(void *buf, int count);
    int Peek(void *buf, int count);
    void Reset(bool full = false, bool toAdjust = false,
               bool resetInternal = false);
    long long SetAdjustFilesize(void);
    void StopReads(void);
    void StartReads(void);
    void Pause(void);
    void Unpause(void);
    void WaitForPause(void);

    // Writing
    int Write(const void *buf, uint count);
    void Sync(void);
    long long WriterSeek(long long pos, int whence, bool has_lock = false);
    void WriterFlush(void);
    void SetWriteBufferMinWriteSize(int newMinSize);

    // Rates; both return 0 while the monitor is off.
    uint64_t UpdateDecoderRate(uint64_t latest = 0);
    uint64_t UpdateStorageRate(uint64_t latest = 0);

    // Test seams: the millisecond clock behind the bounded waits, the open
    // loop and the rate samples' time keys, and the sleep between polls of
    // a growing file. Null restores the real ones.
    using ClockFunc = int64_t (*)(void);
    using SleepFunc = void (*)(unsigned long usecs);
    static void SetClockForTesting(ClockFunc clock);
    static void SetSleepForTesting(SleepFunc sleeper);

    static QMutex      subExtLock;
    static QStringList subExt;
    static QStringList subExtNoCheck;

  protected:
    explicit RingBuffer(RingBufferType rbtype);

    void run(void) override;
    void CreateReadAheadBuffer(void);
    void CalcReadAheadThresh(void);
    bool PauseAndWait(void);
    virtual int safe_read(void *data, uint sz) = 0;

    int ReadPriv(void *dest, int count, bool peek);
    int ReadDirect(void *buf, int count, bool peek);
    bool WaitForReadsAllowed(void);
    bool WaitForAvail(int count);
    void ResetReadAhead(long long newinternal);

    // Milliseconds on the (possibly substituted) clock, and the sleep used
    // while polling a source that may still grow.
    static int64_t ClockMs(void);
    static void PollSleep(unsigned long usecs);

    static void TakeSample(std::mutex &lock, QMap<qint64, uint64_t> &samples,
                           uint64_t latest, double &total, int &count);

    // The source name fit for logs: a URL's secrets masked.
    QString SafeName(void) const;

    // Waiting on m_generalWait with m_rwLock held in shared mode.
    struct SharedLockRef
    {
        std::shared_mutex &m;
        void lock(void) { m.lock_shared(); }
        void unlock(void) { m.unlock_shared(); }
    };
    void WaitShared(int ms);
    void WaitExclusive(int ms);

    const RingBufferType m_type;

    mutable std::shared_mutex m_posLock;
    long long m_readPos {0};
    long long m_writePos {0};
    long long m_readAheadPos {0};
    long long m_ignoreReadPos {-1};

    mutable std::shared_mutex m_rbReadLock;
    std::atomic<int> m_rbReadIndex {0};

    mutable std::shared_mutex m_rbWriteLock;
    std::atomic<int> m_rbWriteIndex {0};

    std::atomic<bool> m_stopReads {false};

    mutable std::shared_mutex m_rwLock;

    QString m_safeFilename;
    QString m_filename;
    QString m_subtitleFilename;
    QString m_lastError;

    ThreadedFileWriter *m_fileWriter {nullptr};
    int m_fd {-1};
    bool m_writeMode {false};
    RemoteFile *m_remoteFile {nullptr};

    std::atomic<uint> m_bufferSize {4194304};
    bool m_lowBuffers {false};
    bool m_fileIsMatroska {false};
    bool m_unknownBitrate {false};
    bool m_startReadAhead {false};
    char *m_readAheadBuffer {nullptr};
    bool m_readAheadRunning {false};
    bool m_reallyRunning {false};
    bool m_requestPause {false};
    bool m_paused {false};
    bool m_atEOF {false};
    bool m_readsAllowed {false};
    bool m_chainSwitchRequested {false};
    uint m_rawBitrate {8000};
    float m_playSpeed {1.0F};
    int m_fillThreshold {65536};
    int m_fillMin {-1};
    std::atomic<int> m_readBlockSize {32768};
    std::atomic<int> m_wantToRead {0};
    std::atomic<int> m_numFailures {0};
    bool m_commsError {false};
    std::atomic<bool> m_oldFile {false};
    LiveTVChain *m_liveTVChain {nullptr};
    bool m_ignoreLiveEOF {false};
    long long m_readAdjust {0};

    std::atomic<bool> m_bitrateMonitorEnabled {false};
    std::mutex m_decoderReadLock;
    QMap<qint64, uint64_t> m_decoderReads;
    std::mutex m_storageReadLock;
    QMap<qint64, uint64_t> m_storageReads;

    std::condition_variable_any m_generalWait;

  private:
    static bool gAVformat_net_initialised;
};

#endif // RINGBUFFER_H
