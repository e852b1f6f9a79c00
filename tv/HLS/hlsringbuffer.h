#ifndef HLSRINGBUFFER_H
#define HLSRINGBUFFER_H

#include <QByteArray>
#include <QString>

#include "ringbuffer.h"
#include "zorvtvexp.h"

// An HTTP Live Stream. Playing one is not part of this build yet: the
// buffer never opens and says so in its last error. Recognising a stream
// is real, so that the factory sends such names here and not elsewhere.
class ZTV_PUBLIC HLSRingBuffer : public RingBuffer
{
  public:
    explicit HLSRingBuffer(const QString &lfilename);
    ~HLSRingBuffer() override;

    long long GetReadPosition(void) const override { return 0; }
    bool IsOpen(void) const override { return false; }
    bool OpenFile(const QString &lfilename,
                  uint retry_ms = kDefaultOpenTimeout) override;
    long long Seek(long long pos, int whence, bool has_lock = false) override;

    // Whether the URL names an HTTP Live Stream: its first bytes are a
    // playlist or, when it cannot be read, its path or query says m3u8.
    static bool TestForHLS(const QString &m3u8);
    static bool IsHTTPLiveStreaming(const QByteArray &s);

  protected:
    int safe_read(void *data, uint sz) override;
};

#endif // HLSRINGBUFFER_H
