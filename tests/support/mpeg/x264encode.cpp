#include "x264encode.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

bool HaveX264(void)
{
    return avcodec_find_encoder_by_name("libx264") != nullptr;
}

namespace
{
// Moving gradients plus noise, so that pictures differ and slices vary in
// size from a few bytes to many packets.
void FillPicture(AVFrame *frame, int index)
{
    uint32_t seed = 12345U + uint32_t(index) * 7919U;
    for (int y = 0; y < frame->height; ++y)
    {
        uint8_t *row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < frame->width; ++x)
        {
            seed = seed * 1103515245U + 12345U;
            int noise = (y % 64 < 8) ? int((seed >> 16) & 0x3F) : 0;
            row[x] = uint8_t((x + y * 2 + index * 5 + noise) & 0xFF);
        }
    }
    for (int plane = 1; plane < 3; ++plane)
    {
        for (int y = 0; y < frame->height / 2; ++y)
        {
            uint8_t *row = frame->data[plane] + y * frame->linesize[plane];
            for (int x = 0; x < frame->width / 2; ++x)
                row[x] = uint8_t(128 + ((x * plane + y + index) & 0x1F));
        }
    }
}

bool Drain(AVCodecContext *ctx, AVPacket *pkt, EncodedStream &out)
{
    for (;;)
    {
        int ret = avcodec_receive_packet(ctx, pkt);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            return true;
        if (ret < 0)
        {
            out.error = "avcodec_receive_packet failed";
            return false;
        }
        EncodedUnit unit { out.bytes.size(), size_t(pkt->size),
                           (pkt->flags & AV_PKT_FLAG_KEY) != 0 };
        out.units.push_back(unit);
        out.bytes.insert(out.bytes.end(), pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
    }
}
} // namespace

EncodedStream EncodeX264(const EncodeParams &params)
{
    EncodedStream out;
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
    {
        out.error = "no libx264 encoder";
        return out;
    }

    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    AVFrame *frame = av_frame_alloc();
    AVPacket *pkt = av_packet_alloc();
    if (!ctx || !frame || !pkt)
    {
        out.error = "allocation failed";
    }
    else
    {
        ctx->width = params.width;
        ctx->height = params.height;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational { params.fpsDen, params.fpsNum };
        ctx->framerate = AVRational { params.fpsNum, params.fpsDen };
        ctx->sample_aspect_ratio = AVRational { params.sarNum, params.sarDen };
        ctx->gop_size = params.gop;
        ctx->thread_count = 1;
        if (params.interlaced)
        {
            ctx->flags |= AV_CODEC_FLAG_INTERLACED_DCT |
                          AV_CODEC_FLAG_INTERLACED_ME;
            ctx->field_order = AV_FIELD_TT;
        }
        av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
        if (!params.x264Params.empty())
            av_opt_set(ctx->priv_data, "x264-params",
                       params.x264Params.c_str(), 0);

        if (avcodec_open2(ctx, codec, nullptr) < 0)
        {
            out.error = "avcodec_open2 failed";
        }
        else
        {
            frame->format = ctx->pix_fmt;
            frame->width = ctx->width;
            frame->height = ctx->height;
            if (av_frame_get_buffer(frame, 0) < 0)
                out.error = "av_frame_get_buffer failed";
            for (int i = 0; i < params.frames && out.error.empty(); ++i)
            {
                if (av_frame_make_writable(frame) < 0)
                {
                    out.error = "av_frame_make_writable failed";
                    break;
                }
                FillPicture(frame, i);
                frame->pts = i;
                if (params.interlaced)
                {
                    frame->interlaced_frame = 1;
                    frame->top_field_first = 1;
                }
                if (avcodec_send_frame(ctx, frame) < 0)
                    out.error = "avcodec_send_frame failed";
                else
                    Drain(ctx, pkt, out);
            }
            if (out.error.empty())
            {
                avcodec_send_frame(ctx, nullptr);
                Drain(ctx, pkt, out);
            }
        }
    }

    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return out;
}
