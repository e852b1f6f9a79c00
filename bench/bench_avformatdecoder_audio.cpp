// The libav decoder's audio against the media library alone, over files
// made at start-up: decoding and handing off AC-3 5.1 and MP2 stereo
// (samples per second) against a plain send/receive loop, and the copy of
// one dual-mono half against a memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include "audioplayer.h"
#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "fileringbuffer.h"
#include "mediamaker.h"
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

// 60 s of one audio stream in a transport stream, made on first use.
QString File(const char *encoder, int channels)
{
    const QString path = Dir().filePath(QString("%1_%2.ts").arg(encoder).arg(channels));
    if (QFile::exists(path))
        return path;
    mediatest::StreamSpec a {false, encoder, 0, 0, 0, 0, 0, "eng"};
    a.channels = channels;
    mediatest::MediaSpec spec;
    spec.format = "mpegts";
    spec.streams = {a};
    spec.seconds = 60.0;
    const std::string err = mediatest::MakeMedia(path, spec);
    if (!err.empty())
        fprintf(stderr, "%s: %s\n", encoder, err.c_str());
    // A finished recording: no waiting at its end for more.
    QFile file(path);
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                         QFileDevice::FileModificationTime);
    return path;
}

// An output that takes every channel in the codec's own sample format
// and only counts what it is handed.
class CountingAudio : public AudioPlayer
{
  public:
    explicit CountingAudio(AudioFormat format) : AudioPlayer(nullptr, false)
    {
        Capabilities caps;
        caps.hasOutput = true;
        caps.maxChannels = 8;
        caps.canDownmix = true;
        caps.format = format;
        SetCapabilities(caps);
    }
    void AddAudioData(char * /*buffer*/, int /*len*/, int64_t /*timecode*/,
                      int frames) override
    {
        m_frames += frames;
    }
    int64_t m_frames {0};
};

class BenchDecoder : public AvFormatDecoder
{
  public:
    using AvFormatDecoder::AvFormatDecoder;
    void SetAudio(AudioPlayer *audio) { m_audio = audio; }
};

int64_t RunDecoder(const QString &path, AudioFormat format)
{
    ZorvPlayer player;
    CountingAudio audio(format);
    FileRingBuffer rb(path, false, false, RingBuffer::kDefaultOpenTimeout);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QByteArray probe = f.read(32768);
    BenchDecoder dec(&player, ProgramInfo(), kNoFlags);
    dec.SetAudio(&audio);
    av_log_set_level(AV_LOG_QUIET);
    if (dec.OpenFile(&rb, false, probe.data(), probe.size()) < 0)
        return 0;
    while (dec.GetFrame(kDecodeAudio))
    {
    }
    return audio.m_frames;
}

int64_t RunPlain(const QString &path)
{
    AVFormatContext *ic = nullptr;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&ic, file.constData(), nullptr, nullptr) < 0)
        return 0;
    avformat_find_stream_info(ic, nullptr);
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(ic, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index < 0)
    {
        avformat_close_input(&ic);
        return 0;
    }
    AVCodecContext *ctx = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(ctx, ic->streams[index]->codecpar);
    avcodec_open2(ctx, codec, nullptr);
    AVPacket *pkt = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int64_t samples = 0;
    while (av_read_frame(ic, pkt) >= 0)
    {
        if (pkt->stream_index == index && avcodec_send_packet(ctx, pkt) >= 0)
        {
            while (avcodec_receive_frame(ctx, frame) >= 0)
            {
                samples += frame->nb_samples;
                av_frame_unref(frame);
            }
        }
        av_packet_unref(pkt);
    }
    av_frame_free(&frame);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    avformat_close_input(&ic);
    return samples;
}

// Rates in units (samples or bytes) per second of each side; ratio is
// ours over theirs.
void Compare(benchmark::State &state, const char *unit,
             const std::function<int64_t()> &ours, const std::function<int64_t()> &theirs)
{
    double mine = 0;
    double peer = 0;
    double mineUnits = 0;
    double peerUnits = 0;
    for (auto _ : state)
    {
        const auto t0 = Clock::now();
        const int64_t a = ours();
        const auto t1 = Clock::now();
        const int64_t b = theirs();
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        const double m = std::chrono::duration<double>(t1 - t0).count();
        mine += m;
        peer += std::chrono::duration<double>(t2 - t1).count();
        mineUnits += static_cast<double>(a);
        peerUnits += static_cast<double>(b);
        state.SetIterationTime(m);
    }
    state.counters[std::string("zorv_") + unit] = mineUnits / mine;
    state.counters[std::string("ffmpeg_") + unit] = peerUnits / peer;
    state.counters["ratio"] = (mineUnits / mine) / (peerUnits / peer);
}

// 0: AC-3 5.1, 1: MP2 stereo; 60 s each, handed to an output that takes
// the codec's own format (float for AC-3, 16-bit for MP2).
void BM_DecodeAudio(benchmark::State &state)
{
    const bool mp2 = state.range(0) != 0;
    const QString path = mp2 ? File("mp2", 2) : File("ac3", 6);
    const AudioFormat format = mp2 ? kFormatS16 : kFormatFLT;
    Compare(state, "samples_per_s",
            [&] { return RunDecoder(path, format); },
            [&] { return RunPlain(path); });
}

// One half of 16-bit stereo over the decoder's whole sample buffer.
void BM_CopyOneChannel(benchmark::State &state)
{
    const int size = 768000;
    std::vector<uint8_t> buf(size, 1);
    std::vector<uint8_t> dst(size);
    const AudioInfo info(AV_CODEC_ID_MP2, kFormatS16, 48000, 2, false, 2);
    Compare(state, "bytes_per_s",
            [&] {
                for (int i = 0; i < 100; ++i)
                    copy_one_channel(i & 1, info, buf.data(), size);
                return int64_t(100) * size;
            },
            [&] {
                for (int i = 0; i < 100; ++i)
                {
                    memcpy(dst.data(), buf.data(), size);
                    benchmark::ClobberMemory();
                }
                return int64_t(100) * size;
            });
}
} // namespace

BENCHMARK(BM_DecodeAudio)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyOneChannel)->UseManualTime()->Unit(benchmark::kMillisecond);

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
