// Feeds arbitrary bytes to the libav decoder as a file read through a ring
// buffer: the probe thresholds, the open with its choice of demuxer and
// retry, the stream analysis, the stream scan with its codec opens, then
// the packet loop with its key-frame scans, decoding into the player's
// pool and a seek, and the close.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

#include <QByteArray>
#include <QCoreApplication>

#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "programinfo.h"
#include "ringbuffer.h"
#include "zorvplayer.h"

namespace {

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

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static int argc = 1;
    static char name[] = "fuzz_avformatdecoder";
    static char *argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    // No position maps or durations from a database for outside files.
    GetZorvDB()->IgnoreDatabase(true);
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The probe reads the caller's copy of the first bytes, never more.
    QByteArray probe(reinterpret_cast<const char *>(data),
                     static_cast<int>(size < 32768 ? size : 32768));
    AvFormatDecoder::CanHandle(probe.data(), "fuzz-input", probe.size());

    ZorvPlayer player;
    InputRingBuffer rb(data, size);
    AvFormatDecoder dec(&player, ProgramInfo(), kNoFlags);
    // The decoder's constructor routes library logging to ours.
    av_log_set_level(AV_LOG_QUIET);
    if (dec.OpenFile(&rb, false, probe.data(), probe.size()) < 0)
        return 0;

    player.CreateVideoFrames(4);
    dec.SetSeekSnap(0);
    static const DecodeTypes kTypes[] = {kDecodeAV, kDecodeNothing, kDecodeVideo};
    for (int i = 0; i < 64; ++i)
    {
        if (!dec.GetFrame(kTypes[i % 3]))
            break;
        // Shown at once, so that the pool never runs dry.
        for (VideoFrame *f : player.GetDecodedVideoFrames())
            player.DiscardVideoFrame(f);
        if (i == 20)
            dec.DoRewind(3, true);
    }
    return 0;
}
