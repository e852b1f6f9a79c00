#include "ringbuffer.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>

#include <sys/time.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QTime>

#include <sys/stat.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "network/urlmask.h"
#include "threads/threadedfilewriter.h"
#include "threads/zorvtimer.h"
#include "fileringbuffer.h"
#include "livetvchain.h"
#include "streamingringbuffer.h"
#include "HLS/hlsringbuffer.h"
#include "DVD/dvdringbuffer.h"
#include "Bluray/bdringbuffer.h"

#define LOC QString("RingBuf(%1): ").arg(SafeName())

QMutex RingBuffer::subExtLock;
QStringList RingBuffer::subExt;
QStringList RingBuffer::subExtNoCheck;
bool RingBuffer::gAVformat_net_initialised = false;

namespace
{
std::atomic<RingBuffer::ClockFunc> s_clock {nullptr};
std::atomic<RingBuffer::SleepFunc> s_sleep {nullptr};

// A stopwatch on the substitutable clock.
class WaitTimer
{
  public:
    WaitTimer(void) : m_start(RingBufferClock()) {}
    int elapsed(void) const
    {
        return static_cast<int>(RingBufferClock() - m_start);
    }
    static int64_t RingBufferClock(void)
    {
        RingBuffer::ClockFunc clock = s_clock.load();
        if (clock)
            return clock();
        using namespace std::chrono;
        return duration_cast<milliseconds>(
                   steady_clock::now().time_since_epoch()).count();
    }

  private:
    int64_t m_start;
};

// Bytes per second of one source read, as bits; under a millisecond the
// read counts as faster than anything shown.
uint64_t ReadRate(int result, int ms)
{
    if (result < 0)
        return 0;
    if (ms <= 0)
        return 1000000001ULL;
    return static_cast<uint64_t>(result) * 8000ULL / static_cast<uint64_t>(ms);
}

int64_t TimeOfDayMs(void)
{
    struct timeval tv {};
    gettimeofday(&tv, nullptr);
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

QString Tr(const char *text)
{
    return QCoreApplication::translate("RingBuffer", text);
}
} // namespace

void RingBuffer::SetClockForTesting(ClockFunc clock)
{
    s_clock = clock;
}

void RingBuffer::SetSleepForTesting(SleepFunc sleeper)
{
    s_sleep = sleeper;
}

int64_t RingBuffer::ClockMs(void)
{
    return WaitTimer::RingBufferClock();
}

void RingBuffer::PollSleep(unsigned long usecs)
{
    SleepFunc sleeper = s_sleep.load();
    if (sleeper)
        sleeper(usecs);
    else
        MThread::usleep(usecs);
}

QString RingBuffer::SafeName(void) const
{
    return MaskUrlSecrets(m_filename);
}

void RingBuffer::WaitShared(int ms)
{
    SharedLockRef ref {m_rwLock};
    m_generalWait.wait_for(ref, std::chrono::milliseconds(ms));
}

void RingBuffer::WaitExclusive(int ms)
{
    m_generalWait.wait_for(m_rwLock, std::chrono::milliseconds(ms));
}

void RingBuffer::AVFormatInitNetwork(void)
{
    QMutexLocker locker(avcodeclock);
    if (!gAVformat_net_initialised)
    {
        avformat_network_init();
        gAVformat_net_initialised = true;
    }
}

RingBuffer *RingBuffer::Create(const QString &lfilename, bool write,
                               bool usereadahead, int timeout,
                               bool stream_only)
{
    QString lower = lfilename.toLower();

    if (write)
        return new FileRingBuffer(lfilename, write, usereadahead, timeout);

    const bool is_http = lower.startsWith("http://") ||
                         lower.startsWith("https://");
    const bool is_zorv = lower.startsWith("zorv://");
    const bool is_bd = lower.startsWith("bd:");
    const bool is_dvd = lower.startsWith("dvd:");
    const bool is_image = lower.endsWith(".img") || lower.endsWith(".iso");

    if (is_http)
    {
        if (HLSRingBuffer::TestForHLS(lfilename))
            return new HLSRingBuffer(lfilename);
        return new StreamingRingBuffer(lfilename);
    }

    bool dvddir = false;
    bool bddir = false;
    if (!stream_only)
    {
        if (is_zorv)
        {
            struct stat fileInfo {};
            if (RemoteFile::Exists(lfilename, &fileInfo) &&
                S_ISDIR(fileInfo.st_mode))
            {
                dvddir = RemoteFile::Exists(lfilename + "/VIDEO_TS");
                if (!dvddir)
                    bddir = RemoteFile::Exists(lfilename + "/BDMV");
            }
        }
        else
        {
            dvddir = QFile::exists(lfilename + "/VIDEO_TS");
            if (!dvddir)
                bddir = QFile::exists(lfilename + "/BDMV");
        }
    }

    if (!stream_only && (is_dvd || dvddir || is_image))
    {
        QString filename = lfilename;
        if (filename.startsWith("dvd:"))
            filename.remove(0, 4);
        if (!is_zorv && !QFile::exists(filename))
            filename = "/dev/dvd";
        LOG(VB_PLAYBACK, LOG_INFO, "Trying DVD at " + MaskUrlSecrets(filename));
        return new DVDRingBuffer(filename);
    }

    if (!stream_only && (is_bd || bddir))
    {
        QString filename = lfilename;
        if (filename.startsWith("bd:"))
            filename.remove(0, 3);
        if (!is_zorv && !QFile::exists(filename))
            filename = "/dev/dvd";
        LOG(VB_PLAYBACK, LOG_INFO, "Trying BD at " + MaskUrlSecrets(filename));
        return new BDRingBuffer(filename);
    }

    return new FileRingBuffer(lfilename, false, usereadahead, timeout);
}

RingBuffer::RingBuffer(RingBufferType rbtype)
    : MThread("RingBuffer"), m_type(rbtype)
{
    QMutexLocker locker(&subExtLock);
    if (subExt.empty())
    {
        subExt << ".srt" << ".sub" << ".txt";
        subExtNoCheck = subExt;
        subExtNoCheck << ".gif" << ".png";
    }
}

RingBuffer::~RingBuffer()
{
    // The subclass stopped the thread; this only reaps it.
    MThread::wait();

    delete[] m_readAheadBuffer;
    m_readAheadBuffer = nullptr;

    if (m_fileWriter)
    {
        m_fileWriter->Flush();
        delete m_fileWriter;
        m_fileWriter = nullptr;
    }
}

const DVDRingBuffer *RingBuffer::DVD(void) const
{
    return dynamic_cast<const DVDRingBuffer *>(this);
}

const BDRingBuffer *RingBuffer::BD(void) const
{
    return dynamic_cast<const BDRingBuffer *>(this);
}

DVDRingBuffer *RingBuffer::DVD(void)
{
    return dynamic_cast<DVDRingBuffer *>(this);
}

BDRingBuffer *RingBuffer::BD(void)
{
    return dynamic_cast<BDRingBuffer *>(this);
}

/*
 * Names and modes
 */

QString RingBuffer::GetFilename(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_filename;
}

QString RingBuffer::GetSubtitleFilename(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_subtitleFilename;
}

QString RingBuffer::GetLastError(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_lastError;
}

bool RingBuffer::LiveMode(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_liveTVChain != nullptr;
}

void RingBuffer::SetLiveMode(LiveTVChain *chain)
{
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_liveTVChain = chain;
}

void RingBuffer::IgnoreLiveEOF(bool ignore)
{
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_ignoreLiveEOF = ignore;
}

void RingBuffer::SetOldFile(bool is_old)
{
    LOG(VB_FILE, LOG_INFO, LOC + QString("SetOldFile(%1)").arg(is_old));
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_oldFile = is_old;
}

long long RingBuffer::GetWritePosition(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_posLock);
    return m_writePos;
}

uint64_t RingBuffer::WriterDroppedBytes(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_fileWriter ? m_fileWriter->DroppedBytes() : 0;
}

/*
 * Buffer sizes and thresholds
 */

int RingBuffer::ReadBufFree(void) const
{
    std::shared_lock<std::shared_mutex> rlock(m_rbReadLock);
    std::shared_lock<std::shared_mutex> wlock(m_rbWriteLock);
    int r = m_rbReadIndex;
    const int w = m_rbWriteIndex;
    if (w >= r)
        r += static_cast<int>(m_bufferSize);
    return r - w - 1;
}

int RingBuffer::ReadBufAvail(void) const
{
    std::shared_lock<std::shared_mutex> rlock(m_rbReadLock);
    std::shared_lock<std::shared_mutex> wlock(m_rbWriteLock);
    const int r = m_rbReadIndex;
    const int w = m_rbWriteIndex;
    return (w >= r) ? w - r : static_cast<int>(m_bufferSize) - r + w;
}

namespace
{
// The bitrate the buffer plans for: the play speed counts, but never
// below half or above three times the stream's own rate.
uint EstimateBitrate(uint raw, float speed)
{
    const float a = std::fabs(static_cast<float>(raw) * speed);
    const float b = static_cast<float>(raw) * 0.5F;
    uint estbitrate = static_cast<uint>(std::max(a, b));
    return std::min(raw * 3, estbitrate);
}
} // namespace

void RingBuffer::CalcReadAheadThresh(void)
{
    m_readsAllowed = false;
    if (m_readBlockSize < 32768)
        m_readBlockSize = 32768;

    m_fillThreshold = static_cast<int>(m_bufferSize * 7 / 8);

    const uint estbitrate = EstimateBitrate(m_rawBitrate, m_playSpeed);

    int rbs = 2048;
    if (estbitrate > 18000)
        rbs = 512 * 1024;
    else if (estbitrate > 9000)
        rbs = 256 * 1024;
    else if (estbitrate > 5000)
        rbs = 128 * 1024;
    else if (estbitrate > 2500)
        rbs = 64 * 1024;
    else if (estbitrate >= 500)
        rbs = 32 * 1024;
    else if (estbitrate > 250)
        rbs = 8 * 1024;
    else if (estbitrate > 125)
        rbs = 4 * 1024;

    if (rbs < 32768)
        m_readBlockSize = rbs;
    else
        m_readBlockSize = std::max(rbs, m_readBlockSize.load());

    // 0.35 s of stream; the factor is kept in single precision on purpose,
    // so that 8000 kbit/s gives 349999 like the rest of the system expects.
    const float secs = 0.35F;
    m_fillMin = static_cast<int>(static_cast<double>(estbitrate) * 1000.0 *
                                 static_cast<double>(secs) * 0.125);

    if (m_fillMin > 32767 || rbs > 32767)
    {
        if (m_lowBuffers)
        {
            LOG(VB_GENERAL, LOG_INFO, LOC +
                "Buffering optimisations disabled.");
        }
        m_lowBuffers = false;
        m_fillMin = ((m_fillMin / 32768) + 1) * 32768;
    }
    else
    {
        m_lowBuffers = true;
        LOG(VB_GENERAL, LOG_WARNING,
            "Enabling buffering optimisations for low bitrate stream.");
    }

    LOG(VB_FILE, LOG_INFO, LOC +
        QString("CalcReadAheadThresh(%1 Kb)\n\t\t\t -> "
                "threshhold(%2 KB) min read(%3 KB) blk size(%4 KB)")
            .arg(estbitrate).arg(m_fillThreshold / 1024)
            .arg(m_fillMin / 1024).arg(m_readBlockSize / 1024));
}

void RingBuffer::CreateReadAheadBuffer(void)
{
    std::unique_lock<std::shared_mutex> rwlock(m_rwLock);
    std::unique_lock<std::shared_mutex> poslock(m_posLock);

    uint newsize = 4 * 1024 * 1024;
    if (m_remoteFile)
    {
        newsize = 8 * 1024 * 1024;
        if (m_fileIsMatroska)
            newsize *= 2;
        if (m_unknownBitrate)
            newsize *= 2;
    }

    if (m_readAheadBuffer && m_bufferSize >= newsize)
        return;

    const uint oldsize = m_bufferSize;
    m_bufferSize = newsize;

    if (m_readAheadBuffer)
    {
        // Unwrap the old contents at the start of the new buffer, oldest
        // first, so that everything buffered stays buffered in order.
        char *newbuffer = new char[newsize + 1024];
        const int w = m_rbWriteIndex;
        const int r = m_rbReadIndex;
        memcpy(newbuffer, m_readAheadBuffer + w, oldsize - w);
        memcpy(newbuffer + (oldsize - w), m_readAheadBuffer, w);
        delete[] m_readAheadBuffer;
        m_readAheadBuffer = newbuffer;
        m_rbReadIndex = (r > w) ? (r - w) : (r + static_cast<int>(oldsize) - w);
        m_rbWriteIndex = static_cast<int>(oldsize);
    }
    else
    {
        m_readAheadBuffer = new char[newsize + 1024];
    }

    CalcReadAheadThresh();
    poslock.unlock();
    rwlock.unlock();

    LOG(VB_FILE, LOG_INFO, LOC + QString("Created readAheadBuffer: %1Mb")
        .arg(newsize >> 20));
}

void RingBuffer::UpdateRawBitrate(uint raw_bitrate)
{
    LOG(VB_FILE, LOG_INFO, LOC +
        QString("UpdateRawBitrate(%1Kb)").arg(raw_bitrate));
    if (raw_bitrate < 64)
    {
        LOG(VB_FILE, LOG_INFO, LOC + "Bitrate too low - setting to 64Kb");
        raw_bitrate = 64;
    }

    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_rawBitrate = raw_bitrate;
    CalcReadAheadThresh();
}

void RingBuffer::UpdatePlaySpeed(float play_speed)
{
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_playSpeed = play_speed;
    CalcReadAheadThresh();
}

void RingBuffer::SetBufferSizeFactors(bool estbitrate, bool matroska)
{
    {
        std::unique_lock<std::shared_mutex> lock(m_rwLock);
        m_unknownBitrate = estbitrate;
        m_fileIsMatroska = matroska;
    }
    CreateReadAheadBuffer();
}

bool RingBuffer::IsNearEnd(double fps, uint vvf) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);

    const int sz = ReadBufAvail();
    const int rbs = m_readBlockSize;
    const uint estbitrate = EstimateBitrate(m_rawBitrate, m_playSpeed);

    const double bytes_per_frame = estbitrate * 125.0 / fps;
    const double readahead_frames = sz / bytes_per_frame;

    const bool near_end = ((vvf + readahead_frames) < 20.0) ||
                          (sz < rbs * 1.5);

    LOG(VB_PLAYBACK, LOG_INFO, LOC + "IsReallyNearEnd()" +
        QString(" br(%1KB)").arg(estbitrate / 8) +
        QString(" sz(%1KB)").arg(sz / 1000) +
        QString(" vfl(%1)").arg(vvf) +
        QString(" frh(%1)").arg(static_cast<uint>(readahead_frames)) +
        QString(" ne:%1").arg(near_end));

    return near_end;
}

/*
 * Resets
 */

void RingBuffer::ResetReadAhead(long long newinternal)
{
    LOG(VB_FILE, LOG_INFO, LOC +
        QString("ResetReadAhead(internalreadpos = %1->%2)")
            .arg(m_readAheadPos).arg(newinternal));

    std::unique_lock<std::shared_mutex> rlock(m_rbReadLock);
    std::unique_lock<std::shared_mutex> wlock(m_rbWriteLock);

    CalcReadAheadThresh();
    m_rbReadIndex = 0;
    m_rbWriteIndex = 0;
    m_readAheadPos = newinternal;
    m_atEOF = false;
    m_readsAllowed = false;
    m_chainSwitchRequested = false;

    m_generalWait.notify_all();
}

void RingBuffer::Reset(bool full, bool toAdjust, bool resetInternal)
{
    LOG(VB_FILE, LOG_INFO, LOC + QString("Reset(%1,%2,%3)")
        .arg(full).arg(toAdjust).arg(resetInternal));

    std::unique_lock<std::shared_mutex> rwlock(m_rwLock);
    std::unique_lock<std::shared_mutex> poslock(m_posLock);

    m_numFailures = 0;
    m_commsError = false;
    m_chainSwitchRequested = false;
    m_writePos = 0;
    m_readPos = toAdjust ? (m_readPos - m_readAdjust) : 0;

    if (m_readPos != 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("RingBuffer::Reset() nonzero readpos.  toAdjust: %1 "
                    "readpos: %2 readAdjust: %3")
                .arg(toAdjust).arg(m_readPos).arg(m_readAdjust));
    }

    m_readAdjust = 0;
    m_readPos = (m_readPos < 0) ? 0 : m_readPos;

    if (full)
        ResetReadAhead(m_readPos);

    if (resetInternal)
        m_readAheadPos = m_readPos;

    m_generalWait.notify_all();
}

long long RingBuffer::SetAdjustFilesize(void)
{
    std::unique_lock<std::shared_mutex> rwlock(m_rwLock);
    std::shared_lock<std::shared_mutex> poslock(m_posLock);
    m_readAdjust += m_readAheadPos;
    return m_readAdjust;
}

/*
 * Thread control
 */

void RingBuffer::Start(void)
{
    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    if (!m_startReadAhead)
        return;

    if (m_writeMode)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC + "Not starting read ahead thread, "
            "this is a write only RingBuffer");
        return;
    }

    if (m_readAheadRunning)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC + "Not starting read ahead thread, "
            "already running");
        return;
    }

    StartReads();
    MThread::start();
}

void RingBuffer::KillReadAheadThread(void)
{
    while (MThread::isRunning())
    {
        {
            std::unique_lock<std::shared_mutex> lock(m_rwLock);
            m_readAheadRunning = false;
            StopReads();
            m_generalWait.notify_all();
        }
        MThread::wait(5000);
    }
}

void RingBuffer::StopReads(void)
{
    LOG(VB_FILE, LOG_INFO, LOC + "StopReads()");
    m_stopReads = true;
    m_generalWait.notify_all();
}

void RingBuffer::StartReads(void)
{
    LOG(VB_FILE, LOG_INFO, LOC + "StartReads()");
    m_stopReads = false;
    m_generalWait.notify_all();
}

void RingBuffer::Pause(void)
{
    LOG(VB_FILE, LOG_INFO, LOC + "Pause()");
    StopReads();

    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_requestPause = true;
}

void RingBuffer::Unpause(void)
{
    LOG(VB_FILE, LOG_INFO, LOC + "Unpause()");
    StartReads();

    std::unique_lock<std::shared_mutex> lock(m_rwLock);
    m_requestPause = false;
    m_generalWait.notify_all();
}

bool RingBuffer::isPaused(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_readAheadRunning ? m_paused : true;
}

void RingBuffer::WaitForPause(void)
{
    WaitTimer t;
    m_rwLock.lock_shared();
    while (m_readAheadRunning && !m_paused && m_requestPause)
    {
        WaitShared(1000);
        if (m_readAheadRunning && !m_paused && m_requestPause &&
            t.elapsed() > 1000)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("Waited %1 ms for ringbuffer pause..")
                    .arg(t.elapsed()));
        }
    }
    m_rwLock.unlock_shared();
}

// Called by the thread with m_rwLock held for reading.
bool RingBuffer::PauseAndWait(void)
{
    const uint timeout = 500; // ms

    if (m_requestPause)
    {
        if (!m_paused)
        {
            m_rwLock.unlock_shared();
            m_rwLock.lock();
            if (m_requestPause)
            {
                m_paused = true;
                m_generalWait.notify_all();
            }
            m_rwLock.unlock();
            m_rwLock.lock_shared();
        }

        if (m_requestPause && m_paused && m_readAheadRunning)
            WaitShared(timeout);
    }

    if (!m_requestPause && m_paused)
    {
        m_rwLock.unlock_shared();
        m_rwLock.lock();
        if (!m_requestPause)
        {
            m_paused = false;
            m_generalWait.notify_all();
        }
        m_rwLock.unlock();
        m_rwLock.lock_shared();
    }

    return m_requestPause || m_paused;
}

/*
 * The read-ahead thread
 */

void RingBuffer::run(void)
{
    RunProlog();

    int readtimeavg = 300;
    bool ignore_for_read_timing = true;
    int64_t lastread = TimeOfDayMs();

    CreateReadAheadBuffer();

    {
        std::unique_lock<std::shared_mutex> rwlock(m_rwLock);
        std::unique_lock<std::shared_mutex> poslock(m_posLock);
        m_requestPause = false;
        ResetReadAhead(0);
        m_readAheadRunning = true;
        m_reallyRunning = true;
        m_generalWait.notify_all();
    }

    m_rwLock.lock_shared();

    LOG(VB_FILE, LOG_INFO, LOC +
        QString("Initial readblocksize %1K & fill_min %2K")
            .arg(m_readBlockSize / 1024).arg(m_fillMin / 1024));

    while (m_readAheadRunning)
    {
        if (PauseAndWait())
        {
            ignore_for_read_timing = true;
            continue;
        }

        long long totfree = ReadBufFree();

        const bool bypassed = m_ignoreReadPos >= 0;
        if ((totfree < 32768 && m_readsAllowed) || bypassed ||
            m_commsError || m_stopReads)
        {
            ignore_for_read_timing |= bypassed || m_commsError || m_stopReads;
            WaitShared(m_stopReads ? 50 : 1000);
            continue;
        }

        if (m_chainSwitchRequested || (m_atEOF && m_readsAllowed))
        {
            ignore_for_read_timing = true;
            WaitShared(1000);
            totfree = ReadBufFree();
        }

        int read_return = -1;
        if (totfree >= 32768 && !m_commsError && !m_atEOF &&
            !m_chainSwitchRequested)
        {
            int rbs = m_readBlockSize;
            long long sz = (totfree >= rbs) ? rbs : ((totfree / 32768) * 32768);

            const int64_t now = TimeOfDayMs();
            if (!ignore_for_read_timing)
            {
                const int readinterval = static_cast<int>(now - lastread);
                readtimeavg = (readtimeavg * 9 + readinterval) / 10;

                if (readtimeavg < 150 && rbs >= 32768 && rbs < 1048576)
                {
                    int newsize = (rbs * 3 / 2 + 32767) / 32768 * 32768;
                    LOG(VB_FILE, LOG_INFO, LOC +
                        QString("Avg read interval was %1 msec. "
                                "%2K -> %3K block size")
                            .arg(readtimeavg).arg(rbs / 1024)
                            .arg(newsize / 1024));
                    m_readBlockSize = newsize;
                    readtimeavg = 225;
                }
                else if (readtimeavg > 300 && rbs > 32768)
                {
                    int newsize = rbs - 32768;
                    LOG(VB_FILE, LOG_INFO, LOC +
                        QString("Avg read interval was %1 msec. "
                                "%2K -> %3K block size")
                            .arg(readtimeavg).arg(rbs / 1024)
                            .arg(newsize / 1024));
                    m_readBlockSize = newsize;
                    readtimeavg = 225;
                }
            }
            rbs = m_readBlockSize;
            ignore_for_read_timing = (sz < rbs);
            lastread = now;

            // Only this thread moves the read-ahead position while it
            // holds m_rwLock, so it may be sampled before the index lock.
            long long readAheadPos = 0;
            {
                std::shared_lock<std::shared_mutex> plock(m_posLock);
                readAheadPos = m_readAheadPos;
            }

            int index = 0;
            ZorvTimer sr_timer;
            {
                std::shared_lock<std::shared_mutex> wlock(m_rbWriteLock);
                const long long bufsize = m_bufferSize;
                if (m_rbWriteIndex + sz > bufsize)
                {
                    sz = bufsize - m_rbWriteIndex;
                    LOG(VB_FILE, LOG_DEBUG, LOC +
                        "Shrinking read, near end of buffer");
                }

                if (readAheadPos == 0)
                {
                    sz = std::max(static_cast<long long>(m_fillMin),
                                  static_cast<long long>(rbs));
                    sz = std::min(totfree, sz);
                    sz = std::min(bufsize - m_rbWriteIndex, sz);
                    LOG(VB_FILE, LOG_DEBUG, LOC +
                        "Reading enough data to start playback");
                }

                LOG(VB_FILE, LOG_DEBUG, LOC +
                    QString("safe_read(...@%1, %2) -- begin")
                        .arg(m_rbWriteIndex.load()).arg(sz));

                sr_timer.start();
                index = m_rbWriteIndex;
            }

            read_return = safe_read(m_readAheadBuffer + index,
                                    static_cast<uint>(sz));

            const int sr_elapsed = sr_timer.elapsed();
            const uint64_t bps = ReadRate(read_return, sr_elapsed);
            LOG(VB_FILE, LOG_INFO, LOC +
                QString("safe_read(...@%1, %2) -> %3, took %4 ms %5")
                    .arg(index).arg(sz).arg(read_return).arg(sr_elapsed)
                    .arg(QString("(%1Mbps)")
                             .arg(static_cast<double>(bps) / 1000000.0)));
            UpdateStorageRate(bps);

            if (read_return >= 0)
            {
                std::unique_lock<std::shared_mutex> plock(m_posLock);
                std::unique_lock<std::shared_mutex> wlock(m_rbWriteLock);
                if (m_rbWriteIndex == index)
                {
                    m_readAheadPos += read_return;
                    m_rbWriteIndex = (m_rbWriteIndex + read_return) %
                                     static_cast<int>(m_bufferSize);
                    LOG(VB_FILE, LOG_DEBUG, LOC +
                        QString("rbwpos += %1K requested %2K in read")
                            .arg(read_return / 1024, 3)
                            .arg(sz / 1024, 3));
                }
            }
        }

        int used = static_cast<int>(m_bufferSize) - ReadBufFree();
        const bool reads_were_allowed = m_readsAllowed;

        const bool allow = used >= m_fillMin || m_atEOF ||
                           m_chainSwitchRequested || m_commsError;
        if (read_return == 0 || m_numFailures > 5 || m_readsAllowed != allow)
        {
            long long oldreadposition = 0;
            {
                std::shared_lock<std::shared_mutex> plock(m_posLock);
                oldreadposition = m_readPos;
            }
            m_rwLock.unlock_shared();
            m_rwLock.lock();

            m_commsError |= m_numFailures > 5;
            m_readsAllowed = used >= m_fillMin || m_atEOF ||
                             m_chainSwitchRequested || m_commsError;

            long long readpos = 0;
            {
                std::shared_lock<std::shared_mutex> plock(m_posLock);
                readpos = m_readPos;
            }
            if (read_return == 0 && oldreadposition == readpos)
            {
                if (m_liveTVChain)
                {
                    if (!m_chainSwitchRequested && !m_ignoreLiveEOF &&
                        m_liveTVChain->HasNext())
                    {
                        m_liveTVChain->SwitchToNext(true);
                        m_chainSwitchRequested = true;
                    }
                }
                else
                {
                    LOG(VB_FILE, LOG_DEBUG, LOC +
                        "setting ateof (read_return == 0)");
                    m_atEOF = true;
                }
            }

            m_rwLock.unlock();
            m_rwLock.lock_shared();
            used = static_cast<int>(m_bufferSize) - ReadBufFree();
        }

        LOG(VB_FILE, LOG_DEBUG, LOC + "@ end of read ahead loop");

        if (!m_readsAllowed || m_commsError || m_atEOF ||
            m_chainSwitchRequested ||
            (m_wantToRead > 0 && m_wantToRead <= used))
        {
            m_generalWait.notify_all();
            m_rwLock.unlock_shared();
            MThread::usleep(5000);
            m_rwLock.lock_shared();
        }
        else if (!m_requestPause && reads_were_allowed &&
                 used >= m_fillThreshold)
        {
            WaitShared(50);
        }
        else
        {
            m_generalWait.notify_all();
            m_rwLock.unlock_shared();
            MThread::usleep(5000);
            m_rwLock.lock_shared();
        }
    }

    m_rwLock.unlock_shared();

    {
        std::unique_lock<std::shared_mutex> rwlock(m_rwLock);
        std::unique_lock<std::shared_mutex> rlock(m_rbReadLock);
        std::unique_lock<std::shared_mutex> wlock(m_rbWriteLock);
        m_rbReadIndex = 0;
        m_rbWriteIndex = 0;
        m_reallyRunning = false;
        m_readsAllowed = false;
        delete[] m_readAheadBuffer;
        m_readAheadBuffer = nullptr;
    }

    RunEpilog();
}

/*
 * Reading
 */

bool RingBuffer::WaitForReadsAllowed(void)
{
    WaitTimer t;

    while (!m_readsAllowed && !m_stopReads && !m_requestPause &&
           !m_commsError && m_readAheadRunning)
    {
        WaitShared(1000);

        if (!m_readsAllowed && t.elapsed() > 1000)
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                "Taking too long to be allowed to read..");

            if (t.elapsed() > 10000)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "Took more than 10 seconds to "
                    "be allowed to read, aborting.");
                return false;
            }
        }
    }

    return m_readsAllowed;
}

bool RingBuffer::WaitForAvail(int count)
{
    int avail = ReadBufAvail();
    if (m_atEOF && avail < count)
        count = avail;

    if (m_liveTVChain && m_chainSwitchRequested && avail < count)
    {
        LOG(VB_GENERAL, LOG_INFO, LOC +
            "Checking to see if there's a new livetv program to switch to..");
        m_liveTVChain->ReloadAll(QStringList());
        return false;
    }

    if (avail < count && !m_stopReads && !m_requestPause && !m_commsError &&
        m_readAheadRunning)
    {
        m_generalWait.notify_all();
    }

    WaitTimer t;
    while (avail < count && !m_stopReads && !m_requestPause &&
           !m_commsError && m_readAheadRunning)
    {
        m_wantToRead = count;
        WaitShared(250);
        avail = ReadBufAvail();
        if (m_atEOF && avail < count)
            count = avail;

        const int elapsed = t.elapsed();
        if (avail < count)
        {
            if (elapsed > 500 && m_lowBuffers && avail >= m_fillMin)
            {
                count = avail;
            }
            else if (((elapsed > 250) && (elapsed < 500)) ||
                     ((elapsed > 500) && (elapsed < 750)) ||
                     ((elapsed > 1000) && (elapsed < 1250)) ||
                     ((elapsed > 2000) && (elapsed < 2250)) ||
                     ((elapsed > 4000) && (elapsed < 4250)) ||
                     ((elapsed > 8000) && (elapsed < 8250)) ||
                     (elapsed > 9000))
            {
                LOG(VB_GENERAL, LOG_INFO, LOC + "Waited " +
                    QString("%1").arg((elapsed / 250) * 0.25, 3, 'f', 1) +
                    " seconds for data \n\t\t\tto become available..." +
                    QString(" %2 < %3").arg(avail).arg(count));
            }
        }

        if (elapsed > 16000)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Waited " +
                QString::number(elapsed / 1000) +
                " seconds for data, aborting.");
            return false;
        }
    }

    m_wantToRead = 0;
    return avail >= count;
}

// Called with m_rwLock held for writing.
int RingBuffer::ReadDirect(void *buf, int count, bool peek)
{
    long long old_pos = 0;
    if (peek)
    {
        std::shared_lock<std::shared_mutex> plock(m_posLock);
        old_pos = (m_ignoreReadPos >= 0) ? m_ignoreReadPos : m_readPos;
    }

    ZorvTimer timer;
    timer.start();
    const int result = safe_read(buf, static_cast<uint>(count));
    UpdateStorageRate(ReadRate(result, timer.elapsed()));

    {
        std::unique_lock<std::shared_mutex> plock(m_posLock);
        if (m_ignoreReadPos >= 0 && result > 0)
        {
            if (peek)
            {
                // Put the source back where the peek began.
                if (m_remoteFile)
                    m_remoteFile->Seek(old_pos, SEEK_SET);
                else if (m_fd >= 0)
                    ::lseek(m_fd, old_pos, SEEK_SET);
            }
            else
            {
                m_ignoreReadPos += result;
            }
            return result;
        }
    }

    if (peek && result > 0)
    {
        if ((IsDVD() || IsBD()) && old_pos != 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "DVD and Blu-Ray do not support arbitrary "
                "peeks except when read-ahead is enabled."
                "\n\t\t\tWill seek to beginning of video.");
            old_pos = 0;
        }

        const long long new_pos = Seek(old_pos, SEEK_SET, true);
        if (new_pos != old_pos)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Peek() Failed to return from new position %1 to "
                        "old position %2, now at position %3")
                    .arg(old_pos - result).arg(old_pos).arg(new_pos));
        }
    }

    return result;
}

int RingBuffer::ReadPriv(void *dest, int count, bool peek)
{
    const QString loc_desc = QString("ReadPriv(..%1, %2)")
                                 .arg(count).arg(peek ? "peek" : "normal");
    LOG(VB_FILE, LOG_DEBUG, LOC + loc_desc +
        QString(" @%1 -- begin").arg(m_rbReadIndex.load()));

    m_rwLock.lock_shared();
    if (m_writeMode)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + loc_desc +
            ": Attempt to read from a write only file");
        errno = EBADF;
        m_rwLock.unlock_shared();
        return -1;
    }

    if (m_commsError)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + loc_desc +
            ": Attempt to read after commserror set");
        errno = EIO;
        m_rwLock.unlock_shared();
        return -1;
    }

    auto direct = [this]() {
        return m_requestPause || m_stopReads || !m_readAheadRunning ||
               (m_ignoreReadPos >= 0);
    };

    if (direct())
    {
        m_rwLock.unlock_shared();
        m_rwLock.lock();
        if (direct())
        {
            const int result = ReadDirect(dest, count, peek);
            LOG(VB_FILE, LOG_DEBUG, LOC + loc_desc +
                QString(": ReadDirect checksum %1")
                    .arg(qChecksum(static_cast<char *>(dest),
                                   static_cast<uint>(std::max(result, 0)))));
            m_rwLock.unlock();
            return result;
        }
        m_rwLock.unlock();
        m_rwLock.lock_shared();
    }

    if (!WaitForReadsAllowed())
    {
        LOG(VB_FILE, LOG_NOTICE, LOC + loc_desc + ": !WaitForReadsAllowed()");
        m_rwLock.unlock_shared();
        m_stopReads = true;
        m_rwLock.lock();
        m_wantToRead = 0;
        m_rwLock.unlock();
        return 0;
    }

    if (!WaitForAvail(count))
    {
        LOG(VB_FILE, LOG_NOTICE, LOC + loc_desc + ": !WaitForAvail()");
        m_rwLock.unlock_shared();
        m_stopReads = true;
        m_rwLock.lock();
        m_atEOF = true;
        m_wantToRead = 0;
        m_rwLock.unlock();
        return 0;
    }

    count = std::min(count, ReadBufAvail());
    if (count <= 0)
    {
        LOG(VB_FILE, LOG_NOTICE, LOC + loc_desc + ": ReadBufAvail() == 0");
        m_rwLock.unlock_shared();
        return count;
    }

    if (peek)
        m_rbReadLock.lock_shared();
    else
        m_rbReadLock.lock();

    LOG(VB_FILE, LOG_DEBUG, LOC + loc_desc + " -- copying data");

    const int rpos = m_rbReadIndex;
    const int bufsize = static_cast<int>(m_bufferSize);
    if (rpos + count > bufsize)
    {
        const int firstsize = bufsize - rpos;
        const int secondsize = count - firstsize;
        memcpy(dest, m_readAheadBuffer + rpos, firstsize);
        memcpy(static_cast<char *>(dest) + firstsize, m_readAheadBuffer,
               secondsize);
    }
    else
    {
        memcpy(dest, m_readAheadBuffer + rpos, count);
    }
    LOG(VB_FILE, LOG_DEBUG, LOC + loc_desc + QString(" -- checksum %1")
        .arg(qChecksum(static_cast<char *>(dest), static_cast<uint>(count))));

    if (!peek)
    {
        m_rbReadIndex = (rpos + count) % bufsize;
        m_generalWait.notify_all();
    }

    if (peek)
        m_rbReadLock.unlock_shared();
    else
        m_rbReadLock.unlock();
    m_rwLock.unlock_shared();

    return count;
}

int RingBuffer::Read(void *buf, int count)
{
    const int ret = ReadPriv(buf, count, false);
    if (ret > 0)
    {
        std::unique_lock<std::shared_mutex> plock(m_posLock);
        m_readPos += ret;
    }
    UpdateDecoderRate(ret > 0 ? static_cast<uint64_t>(ret) : 0);
    return ret;
}

int RingBuffer::Peek(void *buf, int count)
{
    const int ret = ReadPriv(buf, count, true);
    if (ret != count)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Peek() requested %1 bytes, but only returning %2")
                .arg(count).arg(ret));
    }
    return ret;
}

/*
 * Writing
 */

int RingBuffer::Write(const void *buf, uint count)
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);

    if (!m_writeMode)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Tried to write to a read only file.");
        return -1;
    }

    if (!m_fileWriter && !m_remoteFile)
        return -1;

    int ret = -1;
    if (m_fileWriter)
    {
        // The writer answers with the count even when it refuses the bytes;
        // what it records as dropped tells the truth.
        const uint64_t dropped = m_fileWriter->DroppedBytes();
        ret = m_fileWriter->Write(buf, count);
        if (m_fileWriter->DroppedBytes() != dropped)
            ret = -1;
    }
    else
    {
        ret = m_remoteFile->Write(buf, static_cast<int>(count));
    }

    if (ret > 0)
    {
        std::unique_lock<std::shared_mutex> plock(m_posLock);
        m_writePos += ret;
    }

    return ret;
}

void RingBuffer::Sync(void)
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    if (m_fileWriter)
        m_fileWriter->Sync();
}

long long RingBuffer::WriterSeek(long long pos, int whence, bool has_lock)
{
    if (!has_lock)
        m_rwLock.lock_shared();

    long long ret = -1;
    if (m_fileWriter)
    {
        std::unique_lock<std::shared_mutex> plock(m_posLock);
        ret = m_fileWriter->Seek(pos, whence);
        m_writePos = ret;
    }

    if (!has_lock)
        m_rwLock.unlock_shared();

    return ret;
}

void RingBuffer::WriterFlush(void)
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    if (m_fileWriter)
        m_fileWriter->Flush();
}

void RingBuffer::SetWriteBufferMinWriteSize(int newMinSize)
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    if (m_fileWriter)
        m_fileWriter->SetWriteBufferMinWriteSize(static_cast<uint32_t>(newMinSize));
}

/*
 * Rate statistics
 */

namespace
{
int64_t TimeKeyNow(void)
{
    if (s_clock.load())
        return WaitTimer::RingBufferClock() % 86400000;
    static const QTime midnight(0, 0, 0);
    return midnight.msecsTo(QTime::currentTime());
}

// Keeps the samples of the last second and returns their sum and count.
void PruneSamples(QMap<qint64, uint64_t> &samples, int64_t now,
                  double &total, int &count)
{
    const int64_t oldest = now - 1000;
    total = 0.0;
    count = 0;
    for (auto it = samples.begin(); it != samples.end();)
    {
        if (it.key() < oldest || it.key() > now)
        {
            it = samples.erase(it);
            continue;
        }
        total += static_cast<double>(it.value());
        ++count;
        ++it;
    }
}
} // namespace

// Adds a sample under the map's own lock and sums the last second.
void RingBuffer::TakeSample(std::mutex &lock, QMap<qint64, uint64_t> &samples,
                            uint64_t latest, double &total, int &count)
{
    const int64_t now = TimeKeyNow();
    std::lock_guard<std::mutex> locker(lock);
    if (latest)
        samples.insert(now, latest);
    PruneSamples(samples, now, total, count);
}

uint64_t RingBuffer::UpdateDecoderRate(uint64_t latest)
{
    if (!m_bitrateMonitorEnabled)
        return 0;

    double total = 0.0;
    int count = 0;
    TakeSample(m_decoderReadLock, m_decoderReads, latest, total, count);

    // Bytes of the last second, as bits per second.
    const auto average = static_cast<uint64_t>(total * 8.0);
    LOG(VB_FILE, LOG_INFO, LOC + QString("Decoder read speed: %1 %2")
        .arg(average).arg(count));
    return average;
}

uint64_t RingBuffer::UpdateStorageRate(uint64_t latest)
{
    if (!m_bitrateMonitorEnabled)
        return 0;

    double total = 0.0;
    int count = 0;
    TakeSample(m_storageReadLock, m_storageReads, latest, total, count);

    // The mean speed of the source reads of the last second.
    const uint64_t average =
        count ? static_cast<uint64_t>(total / count) : 0;
    LOG(VB_FILE, LOG_INFO, LOC + QString("Average storage read speed: %1 %2")
        .arg(average).arg(count));
    return average;
}

QString RingBuffer::GetDecoderRate(void)
{
    return BitrateToString(UpdateDecoderRate());
}

QString RingBuffer::GetStorageRate(void)
{
    return BitrateToString(UpdateStorageRate());
}

QString RingBuffer::GetAvailableBuffer(void)
{
    if (m_type == kRingBufferType_DVD || m_type == kRingBufferType_BluRay)
        return "N/A";

    // Without the index locks: a display value may be a moment old.
    const int r = m_rbReadIndex.load(std::memory_order_relaxed);
    const int w = m_rbWriteIndex.load(std::memory_order_relaxed);
    const uint size = m_bufferSize.load(std::memory_order_relaxed);
    const int avail = (w >= r) ? w - r : static_cast<int>(size) - r + w;
    return QString("%1%").arg(static_cast<int>(
        (static_cast<float>(avail) / static_cast<float>(size)) * 100.0F));
}

QString RingBuffer::BitrateToString(uint64_t rate, bool hz)
{
    if (rate < 1)
        return "-";

    if (rate > 1000000000)
        return Tr(">1Gbps");

    QString msg;
    float bitrate = NAN;
    int precision = 0;

    if (rate >= 1000000)
    {
        msg = hz ? Tr("%1MHz") : Tr("%1Mbps");
        bitrate = static_cast<float>(rate) / 1000000.0F;
        precision = hz ? 3 : 1;
    }
    else if (rate >= 1000)
    {
        msg = hz ? Tr("%1kHz") : Tr("%1kbps");
        bitrate = static_cast<float>(rate) / 1000.0F;
        precision = hz ? 1 : 0;
    }
    else
    {
        msg = hz ? Tr("%1Hz") : Tr("%1bps");
        bitrate = static_cast<float>(rate);
    }

    return msg.arg(static_cast<double>(bitrate), 0, 'f', precision);
}
