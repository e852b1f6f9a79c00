#ifndef HLSRINGBUFFER_H
#define HLSRINGBUFFER_H

#include <cstdint>
#include <memory>

#include <QByteArray>
#include <QString>

#include "ringbuffer.h"
#include "zorvtvexp.h"

class HLSReaderState;

// The transport stream of an HTTP Live Stream, read segment after segment.
// Opening fetches the playlist (a media playlist, or the first variant of
// a master playlist) and starts two workers: one fetches the segments in
// order, holding at most kMaxUnreadSegments unread, the other reloads a
// live playlist about once per target duration to learn new segments.
// Encrypted streams are refused. Only http and https are fetched, through
// the process's download manager with its certificate checks.
class ZTV_PUBLIC HLSRingBuffer : public RingBuffer
{
  public:
    static constexpr int kMaxUnreadSegments = 10;

    // open: open at once, as OpenFile does with the default retry time.
    explicit HLSRingBuffer(const QString &lfilename, bool open = true);
    ~HLSRingBuffer() override;

    long long GetReadPosition(void) const override;
    bool IsOpen(void) const override;
    bool IsStreamed(void) override { return true; }
    bool IsSeekingAllowed(void) override { return false; }
    // Fetches and checks the playlist, starts the workers and waits for
    // the first segment; false, with the reason logged and kept as the
    // last error, when the stream cannot be played.
    bool OpenFile(const QString &lfilename,
                  uint retry_ms = kDefaultOpenTimeout) override;
    long long Seek(long long pos, int whence, bool has_lock = false) override;

    // Makes waiting and later reads return 0 at once and abandons the
    // downloads in flight; for stopping a thread blocked in a read.
    virtual void Interrupt(void);
    // Play time in ms of this many bytes at the rate of the segment being
    // read (its duration over its size); 0 while no segment is known.
    virtual int64_t PlayTimeForBytes(uint64_t bytes) const;

    // The stream's bytes without the read-ahead machinery: what safe_read
    // returns.
    int ReadStream(void *data, uint sz) { return safe_read(data, sz); }

    // Whether the URL names an HTTP Live Stream: its first bytes are a
    // playlist or, when it cannot be read, its path or query says m3u8.
    static bool TestForHLS(const QString &m3u8);
    static bool IsHTTPLiveStreaming(const QByteArray &s);

  protected:
    // Waits (in 1 s steps) while fewer than two segments are buffered,
    // unless interrupted, failed or at the end of a finished stream; then
    // copies what the buffered segments hold, up to sz. 0 when interrupted
    // or nothing is ready, -1 in the error state.
    int safe_read(void *data, uint sz) override;

  private:
    void StopWorkers(void);
    void Fail(const QString &why);

    std::unique_ptr<HLSReaderState> m_state;
};

#endif // HLSRINGBUFFER_H
