// Old software-encoded recordings: RTjpeg decompression of 720x576 frames
// at top quality, half of their blocks unchanged, against the media
// library's own decoder of the format on the same frames; and the frame
// loop over a whole file, counting (decode type 0) and decoding (1),
// against the library's own demuxer and decoder of the format.

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <memory>
#include <random>
#include <vector>

#include "benchratio.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "fileringbuffer.h"
#include "logging/zorvlogging.h"
#include "nuppeldecoder.h"
#include "nuppeltesthelpers.h"
#include "rtjpeg.h"
#include "tempdir.h"
#include "zorvplayer.h"

namespace
{
constexpr int kWidth = 720;
constexpr int kHeight = 576;
constexpr int kFrames = 8;
constexpr int kFileFrames = 100;

// Frames of the usual mix: every other block unchanged, the coded ones
// with a few low and one or two larger coefficients.
const std::vector<QByteArray> &Frames(void)
{
    static std::vector<QByteArray> s_frames;
    if (!s_frames.empty())
        return s_frames;
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> small(-2, 2);
    std::uniform_int_distribution<int> big(-60, 60);
    std::uniform_int_distribution<int> dc(20, 230);
    const int blocks = (kWidth / 16) * (kHeight / 16) * 6;
    for (int f = 0; f < kFrames; ++f)
    {
        QByteArray data;
        for (int b = 0; b < blocks; ++b)
        {
            if (f > 0 && (b + f) % 2 == 0)
            {
                data += nuvtest::RTjpegUnchanged();
                continue;
            }
            std::vector<int> lv(64, 0);
            for (int k = 1; k < 12; ++k)
                lv[size_t(k)] = small(gen);
            lv[1] = big(gen);
            lv[2] = big(gen);
            data += nuvtest::RTjpegBlock(dc(gen), lv);
        }
        s_frames.push_back(nuvtest::RTjpegFrame(kWidth, kHeight, 255, data));
    }
    return s_frames;
}

void BM_RTjpeg_Zorv(benchmark::State &state)
{
    const auto &frames = Frames();
    RTjpeg rt;
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3 / 2);
    uint8_t *planes[3] = {out.data(), out.data() + kWidth * kHeight,
                          out.data() + kWidth * kHeight * 5 / 4};
    size_t i = 0;
    for (auto _ : state)
    {
        const QByteArray &f = frames[i++ % frames.size()];
        rt.Decompress(reinterpret_cast<const uint8_t *>(f.constData()), size_t(f.size()),
                      planes);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RTjpeg_Zorv);

void BM_RTjpeg_FFmpegNuv(benchmark::State &state)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_NUV);
    if (!codec)
    {
        state.SkipWithError("no NUV decoder");
        return;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    ctx->width = kWidth;
    ctx->height = kHeight;
    ctx->codec_tag = MKTAG('R', 'J', 'P', 'G');
    avcodec_open2(ctx, codec, nullptr);
    std::vector<QByteArray> packets;
    for (const QByteArray &f : Frames())
        packets.push_back(nuvtest::Frame('V', '1', 0, f));
    AVPacket *pkt = av_packet_alloc();
    AVFrame *pic = av_frame_alloc();
    size_t i = 0;
    for (auto _ : state)
    {
        QByteArray &p = packets[i++ % packets.size()];
        pkt->data = reinterpret_cast<uint8_t *>(p.data());
        pkt->size = p.size();
        avcodec_send_packet(ctx, pkt);
        if (avcodec_receive_frame(ctx, pic) == 0)
            av_frame_unref(pic);
    }
    state.SetItemsProcessed(state.iterations());
    pkt->data = nullptr;
    pkt->size = 0;
    av_packet_free(&pkt);
    av_frame_free(&pic);
    avcodec_free_context(&ctx);
}
BENCHMARK(BM_RTjpeg_FFmpegNuv);

TempDir *s_dir = nullptr;
QString s_file;

// A whole recording, with the old magic that the library's demuxer knows
// and a video packet count so that it makes a video stream.
void MakeFile(void)
{
    nuvtest::HeaderSpec h;
    h.width = kWidth;
    h.height = kHeight;
    h.magic = "NuppelVideo";
    QByteArray header = nuvtest::FileHeader(h);
    nuvtest::PutLE32(header, 56, kFileFrames);
    QByteArray file = header + nuvtest::Frame('D', 'R', 0, QByteArray(128, '\0'));
    for (int i = 0; i < kFileFrames; ++i)
    {
        if (i % 30 == 0)
            file += nuvtest::Frame('S', 'V', i);
        file += nuvtest::Frame('V', '1', i * 40, Frames()[size_t(i % kFrames)]);
    }
    s_file = nuvtest::WriteRecording(*s_dir, "bench.nuv", file);
}

void BM_GetFrame_Zorv(benchmark::State &state)
{
    const DecodeTypes type = state.range(0) ? kDecodeVideo : kDecodeNothing;
    int64_t frames = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        ZorvPlayer player;
        player.CreateVideoFrames(4);
        FileRingBuffer rb(s_file, false, true, RingBuffer::kDefaultOpenTimeout);
        NuppelDecoder dec(&player, ProgramInfo());
        dec.OpenFile(&rb, false, nullptr, 0);
        state.ResumeTiming();
        while (dec.GetFrame(type))
        {
            ++frames;
            player.DiscardVideoFrames(false);
        }
        state.PauseTiming();
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_GetFrame_Zorv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_GetFrame_FFmpeg(benchmark::State &state)
{
    const bool decode = state.range(0) != 0;
    int64_t frames = 0;
    AVPacket *pkt = av_packet_alloc();
    AVFrame *pic = av_frame_alloc();
    for (auto _ : state)
    {
        state.PauseTiming();
        AVFormatContext *ic = nullptr;
        if (avformat_open_input(&ic, s_file.toLocal8Bit().constData(), nullptr, nullptr) < 0)
        {
            state.SkipWithError("the library's demuxer refused the file");
            break;
        }
        avformat_find_stream_info(ic, nullptr);
        AVCodecContext *ctx = nullptr;
        int video = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (decode && video >= 0)
        {
            const AVCodec *codec = avcodec_find_decoder(ic->streams[video]->codecpar->codec_id);
            ctx = avcodec_alloc_context3(codec);
            avcodec_parameters_to_context(ctx, ic->streams[video]->codecpar);
            avcodec_open2(ctx, codec, nullptr);
        }
        state.ResumeTiming();
        while (av_read_frame(ic, pkt) >= 0)
        {
            if (pkt->stream_index == video)
            {
                ++frames;
                if (ctx && avcodec_send_packet(ctx, pkt) >= 0)
                {
                    while (avcodec_receive_frame(ctx, pic) == 0)
                        av_frame_unref(pic);
                }
            }
            av_packet_unref(pkt);
        }
        state.PauseTiming();
        avcodec_free_context(&ctx);
        avformat_close_input(&ic);
    }
    state.SetItemsProcessed(frames);
    av_packet_free(&pkt);
    av_frame_free(&pic);
}
BENCHMARK(BM_GetFrame_FFmpeg)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, [] {
        verboseMask = 0;
        av_log_set_level(AV_LOG_QUIET);
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
        GetZorvDB()->IgnoreDatabase(true);
        s_dir = new TempDir();
        MakeFile();
    }, [] {
        delete s_dir;
    });
}
