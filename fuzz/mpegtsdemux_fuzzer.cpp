// Feeds arbitrary bytes to the transport-stream demuxer as a file: the open
// scan, packet reading with program tracking and stream changes, the stream
// list operations the decoders use, and seeks through the timestamp entry.
// The first byte picks seekable or pipe-like input and what else to do.
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "avstreamlist.h"
#include "mediaformatbridge.h"
#include "mediaformatlookup.h"

namespace {

struct Input
{
    const uint8_t *data;
    size_t         size;
    size_t         pos;
};

int Read(void *opaque, uint8_t *buf, int size)
{
    auto *in = static_cast<Input *>(opaque);
    const size_t left = in->size - in->pos;
    if (left == 0)
        return AVERROR_EOF;
    const size_t n = left < size_t(size) ? left : size_t(size);
    memcpy(buf, in->data + in->pos, n);
    in->pos += n;
    return int(n);
}

int64_t Seek(void *opaque, int64_t offset, int whence)
{
    auto *in = static_cast<Input *>(opaque);
    int64_t pos = 0;
    switch (whence & ~AVSEEK_FORCE)
    {
        case AVSEEK_SIZE: return int64_t(in->size);
        case SEEK_SET: pos = offset; break;
        case SEEK_CUR: pos = int64_t(in->pos) + offset; break;
        case SEEK_END: pos = int64_t(in->size) + offset; break;
        default: return -1;
    }
    if (pos < 0 || pos > int64_t(in->size))
        return -1;
    in->pos = size_t(pos);
    return pos;
}

int s_changes = 0;

void Changed(void *)
{
    ++s_changes;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    Input in { data + 1, size - 1, 0 };

    auto *buffer = static_cast<uint8_t *>(av_malloc(4096));
    AVIOContext *avio = avio_alloc_context(buffer, 4096, 0, &in, Read, nullptr,
                                           (mode & 1) ? Seek : nullptr);
    AVFormatContext *ic = avformat_alloc_context();
    ic->pb = avio;
    ic->probesize = 64 * 1024;
    if (mode & 2)
        ic->flags |= AVFMT_FLAG_NOPARSE;
    if (MediaFormatOpenInput(&ic, nullptr, MediaFormatFindInputFormat("mpegts"), nullptr) == 0)
    {
        MediaFormatBridge *bridge = MediaFormatGetBridge(ic);
        bridge->m_streamsChanged = Changed;
        if ((mode & 4) && ic->nb_streams > 0)
            av_remove_stream(ic, ic->streams[0]->id, (mode >> 3) & 1);
        AVPacket *pkt = av_packet_alloc();
        int again = 0;
        for (int i = 0; i < 2000; ++i)
        {
            const int ret = av_read_frame(ic, pkt);
            if (ret == AVERROR(EAGAIN) && ++again < 100)
                continue;
            if (ret < 0)
                break;
            av_packet_unref(pkt);
            if (i == 50 && (mode & 0x10) && (mode & 1) && ic->nb_streams > 0)
                av_seek_frame(ic, 0, 0, AVSEEK_FLAG_BACKWARD);
            if (i == 60 && (mode & 0x20) && !bridge->m_removed.empty())
                av_add_stream(ic, bridge->m_removed.front(), 0x1234);
        }
        av_packet_free(&pkt);
        MediaFormatCloseInput(&ic);
    }
    av_freep(&avio->buffer);
    avio_context_free(&avio);
    return 0;
}
