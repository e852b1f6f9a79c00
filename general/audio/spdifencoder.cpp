#include "audio/spdifencoder.h"

#include <atomic>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <QMutexLocker>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#define LOC QString("SPDIFEncoder: ")

namespace
{
// One counter for every packer of the process; decoder threads write
// frames at once, and each muxer wants its timestamps to keep rising.
std::atomic<int64_t> s_nextPts {1};
} // namespace

SPDIFEncoder::SPDIFEncoder(const QString &muxer, int codecId)
{
    std::memset(m_buffer, 0, sizeof(m_buffer));

    QMutexLocker locker(avcodeclock);

    QByteArray name = muxer.toLatin1();
    const AVOutputFormat *fmt =
        av_guess_format(name.constData(), nullptr, nullptr);
    if (!fmt)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + "av_guess_format");
        return;
    }

    m_oc = avformat_alloc_context();
    if (!m_oc)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + "avformat_alloc_context");
        return;
    }
    m_oc->oformat = fmt;

    // A context opened without the write flag has no room to write into,
    // and the muxer would spin on it.
    auto *iobuf = static_cast<unsigned char *>(av_malloc(kBufferSize));
    m_oc->pb = iobuf ? avio_alloc_context(iobuf, kBufferSize, 1, this,
                                          nullptr, &funcIO, nullptr)
                     : nullptr;
    if (!m_oc->pb)
    {
        av_free(iobuf);
        LOG(VB_AUDIO, LOG_ERR, LOC + "avio_alloc_context");
        Destroy();
        return;
    }
    m_oc->pb->seekable = 0;
    m_oc->flags |= AVFMT_FLAG_GENPTS | AVFMT_FLAG_IGNIDX;

    m_stream = avformat_new_stream(m_oc, nullptr);
    if (!m_stream)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + "avformat_new_stream");
        Destroy();
        return;
    }
    m_stream->id = 1;
    m_stream->codecpar->codec_id = static_cast<AVCodecID>(codecId);

    // A muxer that refuses the codec has nothing to write frames into.
    if (avformat_write_header(m_oc, nullptr) < 0)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + "avformat_write_header");
        Destroy();
        return;
    }

    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("Creating %1 encoder (for %2)")
                  .arg(muxer,
                       avcodec_get_name(static_cast<AVCodecID>(codecId))));
    m_complete = true;
}

SPDIFEncoder::~SPDIFEncoder()
{
    Destroy();
}

void SPDIFEncoder::WriteFrame(unsigned char *data, int size)
{
    if (!m_complete)
        return;

    AVPacket *packet = av_packet_alloc();
    if (!packet)
        return;
    packet->data = data;
    packet->size = size;
    packet->pts = s_nextPts.fetch_add(1);
    packet->dts = packet->pts;

    if (av_write_frame(m_oc, packet) < 0)
        LOG(VB_AUDIO, LOG_ERR, LOC + "av_write_frame");

    av_packet_free(&packet);
}

int SPDIFEncoder::GetData(unsigned char *buffer, int &size)
{
    if (m_size <= 0)
        return -1;
    std::memcpy(buffer, m_buffer, m_size);
    size = m_size;
    m_size = 0;
    return size;
}

bool SPDIFEncoder::SetMaxHDRate(int rate)
{
    if (!m_oc)
        return false;
    av_opt_set_int(m_oc->priv_data, "dtshd_rate", rate, 0);
    return true;
}

void SPDIFEncoder::Destroy()
{
    Reset();

    if (m_complete)
        av_write_trailer(m_oc);
    m_complete = false;

    // The stream and its parameters belong to the format context.
    m_stream = nullptr;

    if (m_oc)
    {
        if (m_oc->pb)
        {
            av_freep(&m_oc->pb->buffer);
            avio_context_free(&m_oc->pb);
        }
        avformat_free_context(m_oc);
        m_oc = nullptr;
    }
}

int SPDIFEncoder::funcIO(void *opaque, unsigned char *buf, int size)
{
    auto *enc = static_cast<SPDIFEncoder *>(opaque);
    if (size <= 0)
        return 0;
    // The muxer hands over one whole burst per flush; one that does not fit
    // is dropped whole, so the buffer never holds a torn burst.
    if (size > kBufferSize - enc->m_size)
    {
        LOG(VB_AUDIO, LOG_ERR,
            LOC + QString("Buffer full, dropping a burst of %1 bytes "
                          "(%2 of %3 in use)")
                      .arg(size)
                      .arg(enc->m_size)
                      .arg(kBufferSize));
        return size;
    }
    std::memcpy(enc->m_buffer + enc->m_size, buf, size);
    enc->m_size += size;
    return size;
}
