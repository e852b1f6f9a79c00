#include "ringbufferiobridge.h"

#include <cstring>

#include <QMutexLocker>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include "core/zorvcorecontext.h"
#include "ringbuffer.h"

RingBufferProtocol *RingBufferIOBridge::GetProtocol(void)
{
    static RingBufferProtocol s_protocol;
    static bool s_filled = false;

    QMutexLocker locker(avcodeclock);
    if (!s_filled)
    {
        memset(&s_protocol, 0, sizeof(s_protocol));
        s_protocol.name = "rbuffer";
        s_protocol.url_open = BridgeOpen;
        s_protocol.url_read = BridgeRead;
        s_protocol.url_write = BridgeWrite;
        s_protocol.url_seek = BridgeSeek;
        s_protocol.url_close = BridgeClose;
        s_protocol.priv_data_size = 0;
        s_protocol.flags = 2; // a network source: no local file behind it
        s_filled = true;
    }
    return &s_protocol;
}

int BridgeOpen(RingBufferIOBridge **ctx, const char * /*url*/, int /*flags*/)
{
    if (ctx)
        *ctx = nullptr;
    return 0;
}

int BridgeRead(RingBufferIOBridge *ctx, unsigned char *buf, int size)
{
    if (!ctx || !ctx->m_buffer)
        return 0;
    return ctx->m_buffer->Read(buf, size);
}

int BridgeWrite(RingBufferIOBridge *ctx, const unsigned char *buf, int size)
{
    if (!ctx || !ctx->m_buffer)
        return 0;
    return ctx->m_buffer->Write(buf, static_cast<uint>(size));
}

int64_t BridgeSeek(RingBufferIOBridge *ctx, int64_t offset, int whence)
{
    if (!ctx || !ctx->m_buffer)
        return 0;

    if (whence == AVSEEK_SIZE)
    {
        // A streamed source that grows would end the probe early.
        if (ctx->m_probing)
            return RingBufferIOBridge::kProbingSize;
        return ctx->m_buffer->GetRealFileSize();
    }

    if (whence == SEEK_END)
        return ctx->m_buffer->GetRealFileSize() + offset;

    return ctx->m_buffer->Seek(offset, whence, false);
}

int BridgeClose(RingBufferIOBridge * /*ctx*/)
{
    return 0;
}

int RingBufferIOBridge::BridgeReadPacket(void *opaque, uint8_t *buf, int size)
{
    if (!opaque)
        return AVERROR_EOF;
    const int ret = GetProtocol()->url_read(
        static_cast<RingBufferIOBridge *>(opaque), buf, size);
    // The I/O context of this library version takes only its own code as
    // the end of the data.
    return ret == 0 ? AVERROR_EOF : ret;
}

int RingBufferIOBridge::BridgeWritePacket(void *opaque, uint8_t *buf, int size)
{
    if (!opaque)
        return 0;
    return GetProtocol()->url_write(static_cast<RingBufferIOBridge *>(opaque),
                                    buf, size);
}

int64_t RingBufferIOBridge::BridgeSeekPacket(void *opaque, int64_t offset,
                                             int whence)
{
    if (!opaque)
        return 0;
    return GetProtocol()->url_seek(static_cast<RingBufferIOBridge *>(opaque),
                                   offset, whence & ~AVSEEK_FORCE);
}

AVIOContext *RingBufferIOBridge::AllocIOContext(RingBufferIOBridge *bridge,
                                                bool write)
{
    if (!bridge || !bridge->m_buffer)
        return nullptr;

    const int size = bridge->m_buffer->BestBufferSize();
    auto *buffer = static_cast<unsigned char *>(av_malloc(size));
    if (!buffer)
        return nullptr;

    AVIOContext *ctx = avio_alloc_context(buffer, size, write ? 1 : 0, bridge,
                                          &BridgeReadPacket, &BridgeWritePacket,
                                          &BridgeSeekPacket);
    if (!ctx)
    {
        av_free(buffer);
        return nullptr;
    }
    ctx->seekable = bridge->m_buffer->IsStreamed() ? 0 : AVIO_SEEKABLE_NORMAL;
    return ctx;
}

void RingBufferIOBridge::FreeIOContext(AVIOContext **ctx)
{
    if (!ctx || !*ctx)
        return;
    av_freep(&(*ctx)->buffer);
    avio_context_free(ctx);
}
