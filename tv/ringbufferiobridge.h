#ifndef RINGBUFFERIOBRIDGE_H
#define RINGBUFFERIOBRIDGE_H

#include <cstdint>

#include "zorvtvexp.h"

class RingBuffer;
struct AVIOContext;
struct RingBufferIOBridge;

// The protocol record "rbuffer": the five calls through which the
// media-format library reads, writes and seeks a ring buffer. The library
// itself never sees it by name; the I/O context's packet calls below use
// it with a bridge object.
struct ZTV_PUBLIC RingBufferProtocol
{
    const char *name;
    int (*url_open)(RingBufferIOBridge **ctx, const char *url, int flags);
    int (*url_read)(RingBufferIOBridge *ctx, unsigned char *buf, int size);
    int (*url_write)(RingBufferIOBridge *ctx, const unsigned char *buf, int size);
    int64_t (*url_seek)(RingBufferIOBridge *ctx, int64_t offset, int whence);
    int (*url_close)(RingBufferIOBridge *ctx);
    int priv_data_size;
    int flags;
};

// Ties one I/O context of the media-format library to one ring buffer.
// Owned by the decoder or writer that made it; never owns the buffer.
struct ZTV_PUBLIC RingBufferIOBridge
{
    static const int64_t kProbingSize = 0x07FFFFFFFFFFFFFFLL;

    explicit RingBufferIOBridge(RingBuffer *buffer) : m_buffer(buffer) {}

    RingBuffer *Buffer(void) const { return m_buffer; }
    bool IsProbing(void) const { return m_probing; }
    void SetProbing(bool probing) { m_probing = probing; }

    static RingBufferProtocol *GetProtocol(void);

    // An I/O context over the bridge: an I/O buffer of the ring buffer's
    // best size, seekable unless the ring buffer is streamed. Free it
    // with FreeIOContext.
    static AVIOContext *AllocIOContext(RingBufferIOBridge *bridge, bool write);
    static void FreeIOContext(AVIOContext **ctx);

    // Packet calls of the I/O context; the opaque pointer is the bridge.
    static int BridgeReadPacket(void *opaque, uint8_t *buf, int size);
    static int BridgeWritePacket(void *opaque, uint8_t *buf, int size);
    static int64_t BridgeSeekPacket(void *opaque, int64_t offset, int whence);

    RingBuffer *m_buffer {nullptr};
    bool        m_probing {false};
};

ZTV_PUBLIC int BridgeOpen(RingBufferIOBridge **ctx, const char *url, int flags);
ZTV_PUBLIC int BridgeRead(RingBufferIOBridge *ctx, unsigned char *buf, int size);
ZTV_PUBLIC int BridgeWrite(RingBufferIOBridge *ctx, const unsigned char *buf,
                           int size);
ZTV_PUBLIC int64_t BridgeSeek(RingBufferIOBridge *ctx, int64_t offset, int whence);
ZTV_PUBLIC int BridgeClose(RingBufferIOBridge *ctx);

#endif // RINGBUFFERIOBRIDGE_H
