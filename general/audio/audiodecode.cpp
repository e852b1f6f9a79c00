#include "audio/audiodecode_p.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
}

#include "audio/audioconvert.h"
#include "audio/audiooutput.h"
#include "logging/zorvlogging.h"

namespace
{
constexpr int kMaxChannels = 8;

QString ErrorText(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof(text));
    return QString(text);
}

// The container format of a planar frame's samples, by width alone.
AudioFormat ContainerFormat(int bytes_per_sample)
{
    switch (bytes_per_sample)
    {
        case 1:
            return kFormatU8;
        case 2:
            return kFormatS16;
        case 4:
            return kFormatS32;
        default:
            return kFormatNone;
    }
}

// Appends one frame at dst, which has room bytes. Returns the bytes
// written or a negative error (already logged).
int AppendFrame(const AVCodecContext *ctx, const AVFrame *frame, uint8_t *dst,
                int room, const QString &loc, const AudioOutput *output)
{
    const auto avformat = static_cast<AVSampleFormat>(frame->format);
    const int channels = frame->ch_layout.nb_channels;
    const int bps = av_get_bytes_per_sample(avformat);
    const bool planar = av_sample_fmt_is_planar(avformat) != 0;

    // Planes are interleaved for at most 8 channels.
    if (channels <= 0 || channels > kMaxChannels)
    {
        LOG(VB_AUDIO, LOG_ERR, loc + QString("audio decode, %1 channels not "
                                             "supported").arg(channels));
        return AVERROR(EINVAL);
    }

    const int64_t bytes64 =
        static_cast<int64_t>(frame->nb_samples) * channels * bps;
    AudioFormat format = output
        ? AudioOutputSettings::AVSampleFormatToFormat(avformat,
                                                      ctx->bits_per_raw_sample)
        : ContainerFormat(bps);
    if (format == kFormatNone || bytes64 <= 0)
    {
        LOG(VB_AUDIO, LOG_ERR, loc + QString("audio decode, unsupported sample "
                                             "format %1")
                                         .arg(av_get_sample_fmt_name(avformat)));
        return AVERROR(EINVAL);
    }

    const bool accepted = !output || output->CanProcess(format);
    const AudioFormat target = accepted ? format : kFormatS16;
    const int srcsize = AudioOutputSettings::SampleSize(format);
    const int64_t outbytes64 =
        bytes64 / srcsize * AudioOutputSettings::SampleSize(target);
    // The decoded samples land in the buffer before they are narrowed.
    if (std::max(bytes64, outbytes64) > room)
    {
        LOG(VB_AUDIO, LOG_ERR, loc + QString("audio decode, buffer too small: "
                                             "%1 bytes needed, %2 left")
                                         .arg(std::max(bytes64, outbytes64))
                                         .arg(room));
        return AVERROR(ENOSPC);
    }
    const int bytes = static_cast<int>(bytes64);

    AudioConvert converter(format, target);
    const uint8_t *in = frame->data[0];
    if (planar)
    {
        converter.InterleaveSamples(channels, dst, frame->extended_data,
                                    bytes);
        in = dst;
    }
    if (!output)
    {
        if (!planar)
            memcpy(dst, in, bytes);
        return bytes;
    }

    uint8_t *out = dst;
    uint8_t *tmp = nullptr;
    if (!accepted && srcsize < AudioOutputSettings::SampleSize(target))
    {
        // Widening in place would overwrite samples not yet read.
        tmp = static_cast<uint8_t *>(av_malloc(outbytes64));
        if (!tmp)
        {
            LOG(VB_AUDIO, LOG_ERR, loc + "audio decode, out of memory");
            return AVERROR(ENOMEM);
        }
        out = tmp;
    }

    int written = bytes;
    if (!accepted || in != out)
        written = converter.Process(out, in, bytes, true);
    if (tmp)
    {
        if (written > 0)
            memcpy(dst, tmp, written);
        av_free(tmp);
    }
    if (written < 0)
    {
        LOG(VB_AUDIO, LOG_ERR, loc + QString("audio decode, conversion "
                                             "failed: %1")
                                         .arg(ErrorText(written)));
    }
    return written;
}
} // namespace

int AudioDecode::Decode(AVCodecContext *ctx, uint8_t *buffer, int &data_size,
                        const AVPacket *pkt, const QString &loc,
                        const AudioOutput *output)
{
    const int capacity = data_size;
    data_size = 0;

    int ret = avcodec_send_packet(ctx, pkt);
    if (ret < 0)
    {
        LOG(VB_AUDIO, LOG_ERR, loc + QString("audio decode error: %1 (%2)")
                                         .arg(ErrorText(ret)).arg(0));
        return ret;
    }

    AVFrame *frame = av_frame_alloc();
    if (!frame)
    {
        LOG(VB_AUDIO, LOG_ERR, loc + "audio decode, out of memory");
        return AVERROR(ENOMEM);
    }

    int used = 0;
    bool got_frame = false;
    int result = pkt ? pkt->size : 0;
    while (true)
    {
        ret = avcodec_receive_frame(ctx, frame);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        if (ret < 0)
        {
            LOG(VB_AUDIO, LOG_ERR, loc + QString("audio decode error: %1 (%2)")
                                             .arg(ErrorText(ret))
                                             .arg(got_frame ? 1 : 0));
            result = ret;
            break;
        }
        got_frame = true;
        // After a failure the packet's remaining frames are only drained,
        // so the next packet starts clean.
        if (result >= 0)
        {
            const int n = AppendFrame(ctx, frame, buffer + used,
                                      capacity - used, loc, output);
            if (n < 0)
                result = n;
            else
                used += n;
        }
        av_frame_unref(frame);
    }
    av_frame_free(&frame);

    if (result < 0)
        return result;
    if (!got_frame)
    {
        LOG(VB_AUDIO, LOG_DEBUG, loc + QString("audio decode, no frame decoded "
                                               "(%1)").arg(result));
        return result;
    }
    data_size = used;
    return result;
}
