#ifndef ZORV_TEST_AVMEMORYIO_H
#define ZORV_TEST_AVMEMORYIO_H

// Media-format I/O contexts over byte vectors, for tests that mux streams
// into memory and read them back. Header-only: the suites that include it
// link the media-format library themselves.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace avtest {

using Bytes = std::vector<uint8_t>;

// Appends everything written to a vector.
class MemoryWriter
{
  public:
    explicit MemoryWriter(Bytes *out)
    {
        auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferSize));
        m_avio = avio_alloc_context(buffer, kBufferSize, 1, out, nullptr, Write, nullptr);
    }
    ~MemoryWriter()
    {
        if (!m_avio)
            return;
        avio_flush(m_avio);
        av_freep(&m_avio->buffer);
        avio_context_free(&m_avio);
    }
    MemoryWriter(const MemoryWriter &) = delete;
    MemoryWriter &operator=(const MemoryWriter &) = delete;

    AVIOContext *Context(void) const { return m_avio; }
    // Hands what is buffered to the vector.
    void Flush(void) { avio_flush(m_avio); }

  private:
    static constexpr int kBufferSize = 4096;

    static int Write(void *opaque, uint8_t *buf, int size)
    {
        auto *out = static_cast<Bytes *>(opaque);
        out->insert(out->end(), buf, buf + size);
        return size;
    }

    AVIOContext *m_avio {nullptr};
};

// Reads a vector; seekable unless asked otherwise, as a file or a pipe.
class MemoryReader
{
  public:
    explicit MemoryReader(const Bytes &data, bool seekable = true)
        : m_data(&data)
    {
        auto *buffer = static_cast<uint8_t *>(av_malloc(kBufferSize));
        m_avio = avio_alloc_context(buffer, kBufferSize, 0, this, Read, nullptr,
                                    seekable ? Seek : nullptr);
    }
    ~MemoryReader()
    {
        if (!m_avio)
            return;
        av_freep(&m_avio->buffer);
        avio_context_free(&m_avio);
    }
    MemoryReader(const MemoryReader &) = delete;
    MemoryReader &operator=(const MemoryReader &) = delete;

    AVIOContext *Context(void) const { return m_avio; }

  private:
    static constexpr int kBufferSize = 4096;

    static int Read(void *opaque, uint8_t *buf, int size)
    {
        auto *self = static_cast<MemoryReader *>(opaque);
        const size_t left = self->m_data->size() - self->m_pos;
        if (left == 0)
            return AVERROR_EOF;
        const size_t n = std::min(left, size_t(size));
        memcpy(buf, self->m_data->data() + self->m_pos, n);
        self->m_pos += n;
        return int(n);
    }

    static int64_t Seek(void *opaque, int64_t offset, int whence)
    {
        auto *self = static_cast<MemoryReader *>(opaque);
        const auto size = int64_t(self->m_data->size());
        int64_t pos = 0;
        switch (whence & ~AVSEEK_FORCE)
        {
            case AVSEEK_SIZE: return size;
            case SEEK_SET: pos = offset; break;
            case SEEK_CUR: pos = int64_t(self->m_pos) + offset; break;
            case SEEK_END: pos = size + offset; break;
            default: return AVERROR(EINVAL);
        }
        if (pos < 0 || pos > size)
            return AVERROR(EINVAL);
        self->m_pos = size_t(pos);
        return pos;
    }

    const Bytes *m_data;
    size_t       m_pos {0};
    AVIOContext *m_avio {nullptr};
};

} // namespace avtest

#endif // ZORV_TEST_AVMEMORYIO_H
