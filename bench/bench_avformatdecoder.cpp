// The libav decoder's playing against the media library alone, over files
// made at start-up: the packet loop counting frames (GetFrame with nothing
// to decode) against a bare av_read_frame loop, the key-frame scans (MPEG
// start codes, H264Parser) against av_parser_parse2, and decoding into the
// player's pool against a plain send/receive loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "fileringbuffer.h"
#include "mediamaker.h"
#include "mpeg/h264parser.h"
#include "mpeg/startcode_p.h"
#include "programinfo.h"
#include "zorvplayer.h"

namespace
{
using Clock = std::chrono::steady_clock;

QTemporaryDir &Dir(void)
{
    static QTemporaryDir dir;
    return dir;
}

// Made on first use: name -> path.
QString File(const char *name)
{
    const QString path = Dir().filePath(name);
    if (QFile::exists(path))
        return path;
    using mediatest::MediaSpec;
    using mediatest::StreamSpec;
    MediaSpec spec;
    const QByteArray n(name);
    const bool h264 = n.startsWith("h264");
    StreamSpec v {true, h264 ? "libx264" : "mpeg2video", 720, 576, 25, 1, 8000000, ""};
    v.maxBFrames = 2;
    if (n.contains("720p"))
    {
        v.width = 1280;
        v.height = 720;
    }
    spec.streams = {v};
    spec.seconds = n.contains("60s") ? 60.0 : 10.0;
    spec.format = n.endsWith(".ts") ? "mpegts" : (h264 ? "h264" : "mpeg2video");
    const std::string err = mediatest::MakeMedia(path, spec);
    if (!err.empty())
        fprintf(stderr, "%s: %s\n", name, err.c_str());
    // A file written a moment ago looks like a recording still in
    // progress: the ring buffer would wait at its end for more to come,
    // seconds per read at the end. These are finished recordings.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                         QFileDevice::FileModificationTime);
    return path;
}

QByteArray Bytes(const char *name)
{
    QFile f(File(name));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

using Run = std::function<int64_t()>;

// Our decoder over a file, with a pool the loop empties as it goes. The
// pool is the player's, made once per playback by its video output: it is
// made here, before the clock runs, at the picture size of the file, so
// the decoder's size report finds it ready.
Run DecoderRun(const QString &path, DecodeTypes type, int width, int height)
{
    auto player = std::make_shared<ZorvPlayer>();
    player->SetVideoParams(width, height, 25.0, 0);
    player->CreateVideoFrames(16);
    return [player, path, type]() -> int64_t {
        FileRingBuffer rb(path, false, false, RingBuffer::kDefaultOpenTimeout);
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QByteArray probe = f.read(32768);
        AvFormatDecoder dec(player.get(), ProgramInfo(), kNoFlags);
        av_log_set_level(AV_LOG_QUIET);
        if (dec.OpenFile(&rb, false, probe.data(), probe.size()) < 0)
            return 0;
        while (dec.GetFrame(type))
        {
            for (VideoFrame *frame : player->GetDecodedVideoFrames())
                player->DiscardVideoFrame(frame);
        }
        for (VideoFrame *frame : player->GetDecodedVideoFrames())
            player->DiscardVideoFrame(frame);
        return dec.GetFramesRead();
    };
}

// The media library alone: packets read, and decoded when asked.
int64_t RunPlain(const QString &path, bool decode)
{
    AVFormatContext *ic = nullptr;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&ic, file.constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(ic, nullptr);
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(ic, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    AVCodecContext *ctx = nullptr;
    if (decode && index >= 0)
    {
        ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, ic->streams[index]->codecpar);
        ctx->thread_count = 1;
        avcodec_open2(ctx, codec, nullptr);
    }
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t count = 0;
    while (av_read_frame(ic, pkt) >= 0)
    {
        if (pkt->stream_index == index)
        {
            if (ctx)
            {
                avcodec_send_packet(ctx, pkt);
                while (avcodec_receive_frame(ctx, frame) >= 0)
                {
                    ++count;
                    av_frame_unref(frame);
                }
            }
            else
            {
                ++count;
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&ic);
    return count;
}

// Sequence and GOP headers found the way the decoder finds them.
int64_t ScanMpeg(const QByteArray &data)
{
    uint32_t state = 0xFFFFFFFF;
    int64_t found = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const uint8_t *end = p + data.size();
    while (p < end)
    {
        p = findStartCode(p, end, state);
        if (state == 0x1B3 || state == 0x1B8)
            ++found;
    }
    return found;
}

int64_t ScanH264(const QByteArray &data)
{
    H264Parser parser;
    int64_t keys = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    const uint8_t *end = p + data.size();
    while (p < end)
    {
        p += parser.addBytes(p, static_cast<uint32_t>(end - p), 0);
        if (parser.Changed() && parser.KeyFrameStarted())
            ++keys;
    }
    return keys;
}

int64_t ParseFFmpeg(const QByteArray &data, AVCodecID id)
{
    AVCodecParserContext *parser = av_parser_init(id);
    AVCodecContext *ctx = avcodec_alloc_context3(avcodec_find_decoder(id));
    int64_t frames = 0;
    uint8_t *out = nullptr;
    int outSize = 0;
    const auto *p = reinterpret_cast<const uint8_t *>(data.constData());
    int left = data.size();
    while (left > 0)
    {
        const int used = av_parser_parse2(parser, ctx, &out, &outSize, p, left,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        frames += (outSize > 0 && parser->key_frame == 1) ? 1 : 0;
        p += used;
        left -= used;
    }
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return frames;
}

// Our set-up that is not the work measured runs before the clock starts:
// prepare gives the run to time.
void Compare(benchmark::State &state, double bytes, const std::function<Run()> &prepare,
             const Run &theirs)
{
    double mine = 0;
    double peer = 0;
    for (auto _ : state)
    {
        const Run ours = prepare();
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(ours());
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(theirs());
        const auto t2 = Clock::now();
        const double m = std::chrono::duration<double>(t1 - t0).count();
        mine += m;
        peer += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(m);
    }
    const double total = bytes * static_cast<double>(state.iterations());
    state.counters["zorv_MBps"] = total / mine / 1e6;
    state.counters["ffmpeg_MBps"] = total / peer / 1e6;
    state.counters["ratio"] = peer / mine;
}

// 0: MPEG-2 TS, 1: H.264 TS; 60 s at 8 Mbit/s each.
void BM_GetFrameNothing(benchmark::State &state)
{
    const QString path = File(state.range(0) ? "h264_60s.ts" : "mpeg2_60s.ts");
    Compare(state, static_cast<double>(QFile(path).size()),
            [&] { return DecoderRun(path, kDecodeNothing, 720, 576); },
            [&] { return RunPlain(path, false); });
}

// 0: MPEG-2 start codes, 1: H.264 key frames, over elementary streams.
void BM_KeyFrameScan(benchmark::State &state)
{
    const bool h264 = state.range(0) != 0;
    const QByteArray data = Bytes(h264 ? "h264_es.264" : "mpeg2_es.m2v");
    Compare(state, data.size(),
            [&] { return Run([&] { return h264 ? ScanH264(data) : ScanMpeg(data); }); },
            [&] { return ParseFFmpeg(data, h264 ? AV_CODEC_ID_H264
                                                : AV_CODEC_ID_MPEG2VIDEO); });
}

// 0: 576i MPEG-2, 1: 720p H.264, 10 s each, decoded into the pool.
void BM_DecodeIntoPool(benchmark::State &state)
{
    const QString path = File(state.range(0) ? "h264_720p.ts" : "mpeg2_576.ts");
    Compare(state, static_cast<double>(QFile(path).size()),
            [&] {
                return state.range(0) ? DecoderRun(path, kDecodeVideo, 1280, 720)
                                      : DecoderRun(path, kDecodeVideo, 720, 576);
            },
            [&] { return RunPlain(path, true); });
}
} // namespace

BENCHMARK(BM_GetFrameNothing)->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyFrameScan)->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeIntoPool)->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    GetZorvDB()->IgnoreDatabase(true);
    gCoreContext = new ZorvCoreContext("0.1", nullptr);
    av_log_set_level(AV_LOG_QUIET);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
