#include "audio/audiooutputdigitalencoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#include <QMutexLocker>

#include "audio/audiooutpututil.h"
#include "audio/spdifencoder.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#define LOC QString("DEnc: ")

namespace
{
// Buffers start at this size and grow in steps of it.
constexpr int kChunk = 131072;

// Grows buf to hold needed bytes in whole chunks, keeping its contents;
// on failure the old buffer is released and buf becomes null.
bool Grow(unsigned char *&buf, int &capacity, long long needed)
{
    const long long grown = (needed / kChunk + 1) * kChunk;
    void *p = grown <= INT32_MAX ? std::realloc(buf, grown) : nullptr;
    if (!p)
    {
        std::free(buf);
        buf = nullptr;
        capacity = 0;
        return false;
    }
    buf = static_cast<unsigned char *>(p);
    capacity = static_cast<int>(grown);
    return true;
}

// The fixed-point AC-3 encoder takes planar 32-bit samples only.
void DeinterleaveToS32(int channels, int frameSize, int32_t *planes,
                       const int16_t *in)
{
    for (int c = 0; c < channels; ++c)
    {
        int32_t *plane = planes + c * frameSize;
        const int16_t *src = in + c;
        for (int f = 0; f < frameSize; ++f, src += channels)
            plane[f] = *src * 65536;
    }
}
} // namespace

AudioOutputDigitalEncoder::AudioOutputDigitalEncoder()
{
    m_outBuf = static_cast<unsigned char *>(std::calloc(kChunk, 1));
    if (m_outBuf)
        m_outSize = kChunk;
    m_inBuf = static_cast<unsigned char *>(std::calloc(kChunk, 1));
    if (m_inBuf)
        m_inSize = kChunk;
    m_planar = static_cast<unsigned char *>(std::calloc(kChunk, 1));
}

AudioOutputDigitalEncoder::~AudioOutputDigitalEncoder()
{
    Dispose();
    std::free(m_outBuf);
    m_outBuf = nullptr;
    m_outSize = 0;
    std::free(m_inBuf);
    m_inBuf = nullptr;
    m_inSize = 0;
    std::free(m_planar);
    m_planar = nullptr;
}

void AudioOutputDigitalEncoder::Dispose()
{
    if (m_codecCtx)
        avcodec_free_context(&m_codecCtx);
    delete m_spdifEnc;
    m_spdifEnc = nullptr;
    m_outLen = 0;
    m_inLen = 0;
}

bool AudioOutputDigitalEncoder::Init(int codecId, int bitrate, int samplerate,
                                     int channels)
{
    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("Init codecid=%1, br=%2, sr=%3, ch=%4")
                  .arg(avcodec_get_name(static_cast<AVCodecID>(codecId)))
                  .arg(bitrate)
                  .arg(samplerate)
                  .arg(channels));

    if (!m_outBuf || !m_inBuf || !m_planar)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Memory allocation failed");
        return false;
    }

    Dispose();

    const AVCodec *codec = avcodec_find_encoder_by_name("ac3_fixed");
    if (!codec)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not find codec");
        return false;
    }

    m_codecCtx = avcodec_alloc_context3(codec);
    if (!m_codecCtx)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Memory allocation failed");
        return false;
    }
    m_codecCtx->bit_rate = bitrate;
    m_codecCtx->sample_rate = samplerate;
    av_channel_layout_default(&m_codecCtx->ch_layout, channels);
    m_codecCtx->sample_fmt = AV_SAMPLE_FMT_S32P;

    int ret = 0;
    {
        QMutexLocker locker(avcodeclock);
        ret = avcodec_open2(m_codecCtx, codec, nullptr);
    }
    // One frame of planes has to fit the scratch; the encoder takes at
    // most six channels, so this holds whenever it opened.
    if (ret < 0 || m_codecCtx->frame_size <= 0 ||
        m_codecCtx->frame_size * channels * 4 > kChunk)
    {
        LOG(VB_GENERAL, LOG_ERR,
            LOC + "Could not open codec, invalid bitrate or samplerate");
        Dispose();
        return false;
    }

    m_spdifEnc = new SPDIFEncoder("spdif", AV_CODEC_ID_AC3);
    if (!m_spdifEnc->Succeeded())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Could not create spdif muxer");
        Dispose();
        return false;
    }

    m_samplesPerFrame = m_codecCtx->frame_size * channels;
    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("DigitalEncoder::Init fs=%1, spf=%2")
                  .arg(m_codecCtx->frame_size)
                  .arg(m_samplesPerFrame));
    return true;
}

int AudioOutputDigitalEncoder::Encode(void *samples, int bytes,
                                      AudioFormat format)
{
    const int sampleSize = AudioOutputSettings::SampleSize(format);
    if (sampleSize < 1)
    {
        LOG(VB_AUDIO, LOG_ERR,
            LOC + "AC-3 encode error, sample size is zero");
        return 0;
    }
    if (!m_codecCtx || m_samplesPerFrame <= 0)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + "AC-3 encode error, not initialised");
        return 0;
    }
    if (bytes < 0)
    {
        LOG(VB_AUDIO, LOG_ERR, LOC + "AC-3 encode error, negative size");
        return m_outLen;
    }

    const long long needed =
        m_inLen + static_cast<long long>(bytes) * 2 / sampleSize;
    if (m_inSize < needed)
    {
        const int old = m_inSize;
        if (!Grow(m_inBuf, m_inSize, needed))
        {
            m_inLen = 0;
            LOG(VB_AUDIO, LOG_ERR,
                LOC + "AC-3 encode error, insufficient memory");
            return m_outLen;
        }
        LOG(VB_AUDIO, LOG_INFO,
            LOC + QString("low mem, reallocating in buffer from %1 to %2")
                      .arg(old)
                      .arg(m_inSize));
    }

    if (format == kFormatS16)
    {
        std::memcpy(m_inBuf + m_inLen, samples, bytes);
        m_inLen += bytes;
    }
    else
    {
        m_inLen += AudioOutputUtil::fromFloat(kFormatS16, m_inBuf + m_inLen,
                                              samples, bytes);
    }

    const int frameSize = m_codecCtx->frame_size;
    const int channels = m_codecCtx->ch_layout.nb_channels;
    const int frames = m_inLen / 2 / m_samplesPerFrame;
    if (frames == 0)
        return m_outLen;

    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    if (!frame || !packet)
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        LOG(VB_AUDIO, LOG_ERR, LOC + "AC-3 encode error, insufficient memory");
        return m_outLen;
    }
    frame->nb_samples = frameSize;
    frame->format = AV_SAMPLE_FMT_S32P;
    frame->sample_rate = m_codecCtx->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &m_codecCtx->ch_layout);
    frame->pts = AV_NOPTS_VALUE;
    frame->linesize[0] = frameSize * 4;
    for (int c = 0; c < channels; ++c)
        frame->data[c] = m_planar + c * frameSize * 4;
    frame->extended_data = frame->data;

    int consumed = 0;
    int result = 0;
    for (int i = 0; i < frames && result >= 0; ++i)
    {
        DeinterleaveToS32(
            channels, frameSize, reinterpret_cast<int32_t *>(m_planar),
            reinterpret_cast<const int16_t *>(m_inBuf + consumed));
        consumed += m_samplesPerFrame * 2;

        int ret = avcodec_send_frame(m_codecCtx, frame);
        while (ret >= 0)
        {
            ret = avcodec_receive_packet(m_codecCtx, packet);
            if (ret == AVERROR(EAGAIN))
                break;
            if (ret < 0)
                break;

            if (!m_spdifEnc)
                m_spdifEnc = new SPDIFEncoder("spdif", AV_CODEC_ID_AC3);
            m_spdifEnc->WriteFrame(packet->data, packet->size);
            av_packet_unref(packet);

            const long long outNeeded =
                static_cast<long long>(m_outLen) + m_spdifEnc->GetProcessedSize();
            if (m_outSize < outNeeded)
            {
                const int old = m_outSize;
                if (!Grow(m_outBuf, m_outSize, outNeeded))
                {
                    av_frame_free(&frame);
                    av_packet_free(&packet);
                    m_outLen = 0;
                    m_spdifEnc->Reset();
                    LOG(VB_AUDIO, LOG_ERR,
                        LOC + "AC-3 encode error, insufficient memory");
                    return 0;
                }
                LOG(VB_AUDIO, LOG_WARNING,
                    LOC + QString("low mem, reallocating out buffer from "
                                  "%1 to %2")
                              .arg(old)
                              .arg(m_outSize));
            }
            int got = 0;
            if (m_spdifEnc->GetData(m_outBuf + m_outLen, got) > 0)
                m_outLen += got;
        }
        if (ret < 0 && ret != AVERROR(EAGAIN))
        {
            LOG(VB_AUDIO, LOG_ERR, LOC + "AC-3 encode error");
            result = ret;
        }
    }

    av_frame_free(&frame);
    av_packet_free(&packet);

    // Input short of a frame waits for the next call.
    m_inLen -= consumed;
    if (m_inLen > 0)
        std::memmove(m_inBuf, m_inBuf + consumed, m_inLen);

    return result < 0 ? result : m_outLen;
}

int AudioOutputDigitalEncoder::GetFrames(void *destination, int maximum)
{
    const int n = std::max(0, std::min(maximum, m_outLen));
    if (n < maximum)
        LOG(VB_AUDIO, LOG_INFO, LOC + "GetFrames: getting less than requested");
    std::memcpy(destination, m_outBuf, n);
    m_outLen -= n;
    if (m_outLen > 0)
        std::memmove(m_outBuf, m_outBuf + n, m_outLen);
    return n;
}

void AudioOutputDigitalEncoder::clear()
{
    m_outLen = 0;
    m_inLen = 0;
}
