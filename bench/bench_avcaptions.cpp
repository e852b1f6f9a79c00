// The libav decoder's caption and teletext work against decoding the
// picture it comes with: the caption bytes of one picture (split into
// blocks, decoded, tracks refreshed), one ivtv VBI packet of 36 lines and
// one DVB teletext packet of 40 units, each against libavcodec decoding one
// 720x576 MPEG-2 picture. The caption and teletext decoders are still
// stand-ins that note each call; their notes are part of the figure.
#include <benchmark/benchmark.h>

#include <array>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "avformatdecoder.h"
#include "benchratio.h"
#include "cc608decoder.h"
#include "cc708decoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "programinfo.h"
#include "teletextdecoder.h"

namespace
{
using Bytes = std::vector<uint8_t>;

class BenchDecoder : public AvFormatDecoder
{
  public:
    BenchDecoder(void) : AvFormatDecoder(nullptr, ProgramInfo(), kNoFlags)
    {
        // One service of each kind seen and listed: the refresh finds
        // nothing to change, as on almost every picture.
        std::array<bool, 4> cc {true, false, false, false};
        std::array<bool, 64> services {};
        services[1] = true;
        m_ccd608->ScriptServicesSeen(cc);
        m_ccd708->ScriptServicesSeen(services);
        RefreshCaptionTracks(true, true);
    }
    using AvFormatDecoder::DecodeCaptionBlocks;
    using AvFormatDecoder::ProcessDVBDataPacket;
    using AvFormatDecoder::ProcessVBIDataPacket;

    // The stand-ins' notes would grow without end.
    void Forget(void)
    {
        m_ccd608->Log().Clear();
        m_ccd708->Log().Clear();
        m_ttd->Log().Clear();
    }
};

// An ATSC picture's caption bytes at 29.97 frames a second: 20 triples,
// two 608 pairs and 18 of a 708 packet.
Bytes PictureCaptions(void)
{
    Bytes b = {0x40 | 20, 0xFF, 0xFC, 0xC8, 0xE9, 0xFD, 0x80, 0x80, 0xFF, 0x02, 0x21};
    for (int i = 0; i < 17; ++i)
        b.insert(b.end(), {0xFE, uint8_t(0x41 + i), 0x20});
    return b;
}

// "TV0" with 36 lines: teletext on most, captions on line 21 of both
// fields, VPS and WSS.
Bytes VbiPacket(void)
{
    Bytes b = {'T', 'V', '0'};
    for (int slot = 0; slot < 36; ++slot)
    {
        Bytes r(43, 0x55);
        r[0] = slot == 15 || slot == 33 ? 4 : slot == 10 ? 5 : slot == 17 ? 7 : 1;
        if (r[0] == 4)
        {
            r[1] = 0xC8;
            r[2] = 0xE9;
        }
        b.insert(b.end(), r.begin(), r.end());
    }
    return b;
}

Bytes DvbPacket(void)
{
    Bytes b = {0x10};
    for (int i = 0; i < 40; ++i)
    {
        Bytes unit(46, 0x55);
        unit[0] = i % 4 ? 0x02 : 0x03;
        unit[1] = 0x2C;
        b.insert(b.end(), unit.begin(), unit.end());
    }
    return b;
}

// Intra pictures of 720x576 MPEG-2 to decode one after another.
struct Pictures
{
    Pictures(void)
    {
        const AVCodec *enc = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
        AVCodecContext *ctx = avcodec_alloc_context3(enc);
        ctx->width = 720;
        ctx->height = 576;
        ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        ctx->time_base = AVRational{1, 25};
        ctx->gop_size = 1;
        ctx->bit_rate = 8000000;
        avcodec_open2(ctx, enc, nullptr);
        AVFrame *frame = av_frame_alloc();
        frame->format = ctx->pix_fmt;
        frame->width = ctx->width;
        frame->height = ctx->height;
        av_frame_get_buffer(frame, 0);
        AVPacket *pkt = av_packet_alloc();
        for (int n = 0; n < 16; ++n)
        {
            av_frame_make_writable(frame);
            for (int y = 0; y < 576; ++y)
                for (int x = 0; x < 720; ++x)
                    frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y * 3 + n * 7);
            for (int p = 1; p < 3; ++p)
                for (int y = 0; y < 288; ++y)
                    for (int x = 0; x < 360; ++x)
                        frame->data[p][y * frame->linesize[p] + x] = uint8_t(128 + ((x ^ y) & 31));
            frame->pts = n;
            avcodec_send_frame(ctx, frame);
            while (avcodec_receive_packet(ctx, pkt) >= 0)
            {
                packets.push_back(av_packet_clone(pkt));
                av_packet_unref(pkt);
            }
        }
        avcodec_send_frame(ctx, nullptr);
        while (avcodec_receive_packet(ctx, pkt) >= 0)
        {
            packets.push_back(av_packet_clone(pkt));
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }
    ~Pictures()
    {
        for (AVPacket *p : packets)
            av_packet_free(&p);
    }
    std::vector<AVPacket *> packets;
};

void BM_DecodePicture(benchmark::State &state)
{
    static Pictures pictures;
    const AVCodec *dec = avcodec_find_decoder(AV_CODEC_ID_MPEG2VIDEO);
    AVCodecContext *ctx = avcodec_alloc_context3(dec);
    ctx->thread_count = 1;
    avcodec_open2(ctx, dec, nullptr);
    AVFrame *frame = av_frame_alloc();
    size_t i = 0;
    for (auto _ : state)
    {
        avcodec_send_packet(ctx, pictures.packets[i++ % pictures.packets.size()]);
        while (avcodec_receive_frame(ctx, frame) >= 0)
            av_frame_unref(frame);
    }
    state.SetItemsProcessed(state.iterations());
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
}

template <typename Work>
void RunOurs(benchmark::State &state, Work work)
{
    BenchDecoder dec;
    int64_t n = 0;
    for (auto _ : state)
    {
        work(dec);
        if (++n % 1024 == 0)
            dec.Forget();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_CaptionPicture_Zorv(benchmark::State &state)
{
    const Bytes cc = PictureCaptions();
    RunOurs(state, [&](BenchDecoder &dec) { dec.DecodeCaptionBlocks(cc.data(), cc.size(), false); });
}

void BM_CaptionPicture_FFmpeg(benchmark::State &state) { BM_DecodePicture(state); }

void BM_VbiPacket_Zorv(benchmark::State &state)
{
    const Bytes bytes = VbiPacket();
    AVPacket *pkt = av_packet_alloc();
    av_new_packet(pkt, static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), pkt->data);
    AVStream st {};
    RunOurs(state, [&](BenchDecoder &dec) { dec.ProcessVBIDataPacket(&st, pkt); });
    av_packet_free(&pkt);
}

void BM_VbiPacket_FFmpeg(benchmark::State &state) { BM_DecodePicture(state); }

void BM_DvbTeletext_Zorv(benchmark::State &state)
{
    const Bytes bytes = DvbPacket();
    AVPacket *pkt = av_packet_alloc();
    av_new_packet(pkt, static_cast<int>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), pkt->data);
    AVStream st {};
    RunOurs(state, [&](BenchDecoder &dec) { dec.ProcessDVBDataPacket(&st, pkt); });
    av_packet_free(&pkt);
}

void BM_DvbTeletext_FFmpeg(benchmark::State &state) { BM_DecodePicture(state); }
} // namespace

BENCHMARK(BM_CaptionPicture_Zorv);
BENCHMARK(BM_CaptionPicture_FFmpeg);
BENCHMARK(BM_VbiPacket_Zorv);
BENCHMARK(BM_VbiPacket_FFmpeg);
BENCHMARK(BM_DvbTeletext_Zorv);
BENCHMARK(BM_DvbTeletext_FFmpeg);

int main(int argc, char **argv)
{
    // Locks cost more once a second thread exists, as in the player.
    IdleThread idle;
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, [] {
        GetZorvDB()->IgnoreDatabase(true);
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
        av_log_set_level(AV_LOG_QUIET);
    });
}
