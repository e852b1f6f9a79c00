#ifndef ZORV_TEST_SPDIFFIXTURES_H
#define ZORV_TEST_SPDIFFIXTURES_H

// Compressed frames made with the codec library's own encoders, and the
// reading of IEC 61937 bursts, for the packer and encoder tests.

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

namespace spdiftest
{
using Frame = std::vector<uint8_t>;

constexpr uint16_t kPa = 0xF872;
constexpr uint16_t kPb = 0x4E1F;
constexpr int kAC3Burst = 6144;   // 1536 frames of two 16-bit samples

// The muxer writes little-endian 16-bit words.
inline uint16_t Word(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Encodes count frames of a tone with the named encoder; empty when the
// encoder is missing or refuses the set-up.
inline std::vector<Frame> EncodeFrames(const char *name, int rate,
                                       int channels, int count,
                                       int64_t bitrate = 0)
{
    std::vector<Frame> frames;
    const AVCodec *codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        return frames;
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_fmt = codec->sample_fmts[0];
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    if (bitrate)
        ctx->bit_rate = bitrate;
    if (avcodec_open2(ctx, codec, nullptr) < 0)
    {
        avcodec_free_context(&ctx);
        return frames;
    }

    AVFrame *frame = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    frame->nb_samples = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    frame->format = ctx->sample_fmt;
    frame->sample_rate = rate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame, 0);

    const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt) != 0;
    const int bps = av_get_bytes_per_sample(ctx->sample_fmt);
    int64_t t = 0;
    for (int guard = 0; static_cast<int>(frames.size()) < count &&
                        guard < count * 4 + 64;
         ++guard)
    {
        av_frame_make_writable(frame);
        for (int i = 0; i < frame->nb_samples; ++i, ++t)
        {
            const double v = 0.4 * std::sin(2 * M_PI * 440.0 * t / rate);
            for (int c = 0; c < channels; ++c)
            {
                uint8_t *p = planar ? frame->extended_data[c] + i * bps
                                    : frame->extended_data[0] +
                                          (i * channels + c) * bps;
                switch (ctx->sample_fmt)
                {
                    case AV_SAMPLE_FMT_FLT:
                    case AV_SAMPLE_FMT_FLTP:
                        *reinterpret_cast<float *>(p) = static_cast<float>(v);
                        break;
                    case AV_SAMPLE_FMT_S16:
                    case AV_SAMPLE_FMT_S16P:
                        *reinterpret_cast<int16_t *>(p) =
                            static_cast<int16_t>(v * 32767);
                        break;
                    default:
                        *reinterpret_cast<int32_t *>(p) =
                            static_cast<int32_t>(v * 2147483647.0);
                        break;
                }
            }
        }
        frame->pts = t;
        if (avcodec_send_frame(ctx, frame) < 0)
            break;
        while (avcodec_receive_packet(ctx, pkt) == 0)
        {
            frames.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt);
        }
    }
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    if (static_cast<int>(frames.size()) > count)
        frames.resize(count);
    return frames;
}

// The payload of one burst: Pd bits after the 8-byte preamble, with the
// muxer's 16-bit byte swap undone.
inline Frame Payload(const uint8_t *burst)
{
    const int bytes = Word(burst + 6) / 8;
    Frame out(bytes);
    for (int i = 0; i + 1 < bytes; i += 2)
    {
        out[i] = burst[8 + i + 1];
        out[i + 1] = burst[8 + i];
    }
    return out;
}
} // namespace spdiftest

#endif // ZORV_TEST_SPDIFFIXTURES_H
