#ifndef ICRINGBUFFER_H
#define ICRINGBUFFER_H

#include "ringbuffer.h"
#include "zorvtvexp.h"

class NetStream;

// An interaction-channel stream played in place of the player's own ring
// buffer, which it keeps paused until Take hands it back.
class ZTV_PUBLIC ICRingBuffer : public RingBuffer
{
  public:
    static const int kReadyWait = 30000; // ms

    explicit ICRingBuffer(const QString &url, RingBuffer *parent = nullptr);
    ~ICRingBuffer() override;

    long long GetReadPosition(void) const override;
    long long GetRealFileSize(void) const override;
    bool IsOpen(void) const override;
    bool IsStreamed(void) override { return false; }
    bool IsSeekingAllowed(void) override { return true; }
    bool IsBookmarkAllowed(void) override { return false; }
    bool OpenFile(const QString &url,
                  uint retry_ms = kDefaultOpenTimeout) override;
    long long Seek(long long pos, int whence, bool has_lock = false) override;

    // The held ring buffer, now the caller's; unpaused when this stream
    // was open.
    RingBuffer *Take(void);

    // Test seam: the wait for the first data of a stream (0 restores it).
    static void SetReadyWaitForTesting(int ms);

  protected:
    int safe_read(void *data, uint sz) override;

  private:
    NetStream  *m_netStream {nullptr};
    RingBuffer *m_heldBuffer {nullptr};
};

#endif // ICRINGBUFFER_H
