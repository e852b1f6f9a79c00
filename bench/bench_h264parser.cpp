// H264Parser::addBytes against FFmpeg's H.264 parser over the same x264
// streams, fed in 188-byte pieces as a recorder sees them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "mpeg/h264parser.h"
#include "x264encode.h"

namespace
{
constexpr size_t kPiece = 188;

const std::vector<uint8_t> &Stream(bool interlaced)
{
    static std::vector<uint8_t> streams[2];
    std::vector<uint8_t> &s = streams[interlaced ? 1 : 0];
    if (s.empty())
    {
        EncodeParams p;
        p.width = 1920;
        p.height = 1080;
        p.frames = 60;
        p.gop = 25;
        p.interlaced = interlaced;
        p.x264Params = "scenecut=0:bframes=2";
        EncodedStream enc = EncodeX264(p);
        if (!enc.error.empty())
            fprintf(stderr, "encoding failed: %s\n", enc.error.c_str());
        s = enc.bytes;
    }
    return s;
}

int64_t RunOurs(const std::vector<uint8_t> &data)
{
    H264Parser parser;
    int64_t frames = 0;
    for (size_t pos = 0; pos < data.size(); pos += kPiece)
    {
        const uint8_t *p = data.data() + pos;
        auto left = uint32_t(std::min(kPiece, data.size() - pos));
        while (left > 0)
        {
            uint32_t used = parser.addBytes(p, left, pos);
            if (parser.FrameStarted() && parser.FieldType() != 'B')
                ++frames;
            p += used;
            left -= used;
        }
    }
    return frames;
}

int64_t RunFFmpeg(const std::vector<uint8_t> &data)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecParserContext *parser = av_parser_init(AV_CODEC_ID_H264);
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    int64_t frames = 0;
    uint8_t *out = nullptr;
    int outSize = 0;
    for (size_t pos = 0; pos < data.size(); pos += kPiece)
    {
        const uint8_t *p = data.data() + pos;
        int left = int(std::min(kPiece, data.size() - pos));
        while (left > 0)
        {
            int used = av_parser_parse2(parser, ctx, &out, &outSize, p, left,
                                        AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (outSize > 0)
                ++frames;
            p += used;
            left -= used;
        }
    }
    av_parser_parse2(parser, ctx, &out, &outSize, nullptr, 0,
                     AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
    if (outSize > 0)
        ++frames;
    av_parser_close(parser);
    avcodec_free_context(&ctx);
    return frames;
}

void BM_H264Parse(benchmark::State &state)
{
    const std::vector<uint8_t> &data = Stream(state.range(0) != 0);
    using Clock = std::chrono::steady_clock;
    double ours = 0;
    double theirs = 0;
    int64_t ourFrames = 0;
    int64_t theirFrames = 0;
    for (auto _ : state)
    {
        auto t0 = Clock::now();
        ourFrames = RunOurs(data);
        auto t1 = Clock::now();
        theirFrames = RunFFmpeg(data);
        auto t2 = Clock::now();
        double mine = std::chrono::duration<double>(t1 - t0).count();
        ours += mine;
        theirs += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(mine);
    }
    double bytes = double(data.size()) * double(state.iterations());
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["zorv_MBps"] = bytes / ours / 1e6;
    state.counters["ffmpeg_MBps"] = bytes / theirs / 1e6;
    state.counters["ratio"] = theirs / ours;
    state.counters["zorv_frames"] = double(ourFrames);
    state.counters["ffmpeg_frames"] = double(theirFrames);
}
} // namespace

// Argument 0: 1080p, 1: 1080i (MBAFF).
BENCHMARK(BM_H264Parse)->Arg(0)->Arg(1)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
