#ifndef STREAMINGRINGBUFFER_H
#define STREAMINGRINGBUFFER_H

#include <atomic>

#include <QCoreApplication>

#include "ringbuffer.h"
#include "zorvtvexp.h"

struct AVIOContext;
struct AVDictionary;

// An HTTP or HTTPS stream read through the media-format library. No
// read-ahead thread: every read reaches the stream directly. Whether it
// can seek is decided once, at open, by a trial seek to the start.
class ZTV_PUBLIC StreamingRingBuffer : public RingBuffer
{
    Q_DECLARE_TR_FUNCTIONS(StreamingRingBuffer)

  public:
    explicit StreamingRingBuffer(const QString &lfilename);
    ~StreamingRingBuffer() override;

    long long GetReadPosition(void) const override { return 0; }
    long long GetRealFileSize(void) const override;
    bool IsOpen(void) const override;
    bool IsStreamed(void) override { return m_isStreamed; }
    bool IsSeekingAllowed(void) override { return m_seekable; }
    bool IsBookmarkAllowed(void) override { return false; }
    bool OpenFile(const QString &lfilename,
                  uint retry_ms = kDefaultOpenTimeout) override;
    long long Seek(long long pos, int whence, bool has_lock = false) override;

    // The library's URL for a name: an m3u8 path is read as HTTP Live
    // Streaming, over TLS when the name says https.
    static QString StreamUrl(const QString &lfilename);
    // Options for opening a URL: https verifies the peer against the CA
    // bundle. The caller frees them with av_dict_free.
    static AVDictionary *OpenOptions(const QString &url);
    // The CA bundle https peers are checked against; empty restores the
    // system's.
    static void SetCAFile(const QString &path);
    static QString CAFile(void);

  protected:
    int safe_read(void *data, uint sz) override;

  private:
    static int Interrupt(void *opaque);

    AVIOContext      *m_context {nullptr};
    bool              m_isStreamed {true};
    bool              m_seekable {false};
    std::atomic<bool> m_closing {false};
};

#endif // STREAMINGRINGBUFFER_H
