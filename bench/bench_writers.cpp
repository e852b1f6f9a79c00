// AVFormatWriter encoding 720x576 4:2:0 frames to MPEG-2 and H.264 in a
// transport stream, against the same encoder and muxer writing through
// the library's own file output; FIFOWriter throughput with 1 and 4 pipes
// of 188 x N byte blocks against write() to a FIFO from one thread. Each
// "X_Zorv" result is printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "avformatwriter.h"
#include "benchratio.h"
#include "fifowriter.h"

namespace {

const int kWidth = 720;
const int kHeight = 576;
const int kFrames = 100;

std::unique_ptr<QTemporaryDir> g_dir;

void SetUp(void)
{
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zorvbench-XXXXXX");
}

void TearDown(void)
{
    g_dir.reset();
}

const char *Codec(int which)
{
    return which == 0 ? "mpeg2video" : "libx264";
}

void Fill(std::vector<unsigned char> &buf, int n)
{
    for (size_t i = 0; i < buf.size(); ++i)
        buf[i] = static_cast<unsigned char>((i + n * 3) & 0xFF);
}

void BM_Encode_Zorv(benchmark::State &state)
{
    std::vector<unsigned char> buf(kWidth * kHeight * 3 / 2);
    VideoFrame_ frame {};
    frame.buf = buf.data();
    frame.width = kWidth;
    frame.height = kHeight;
    int64_t frames = 0;
    for (auto _ : state)
    {
        AVFormatWriter w;
        w.SetFilename(g_dir->filePath("zorv.ts"));
        w.SetContainer("mpegts");
        w.SetVideoCodec(Codec(static_cast<int>(state.range(0))));
        w.SetVideoBitrate(4000000);
        w.SetWidth(kWidth);
        w.SetHeight(kHeight);
        w.SetFramerate(25.0);
        w.SetAudioCodec("mp2");
        w.SetAudioBitrate(192000);
        if (!w.Init() || !w.OpenFile())
        {
            state.SkipWithError("writer did not open");
            return;
        }
        for (int i = 0; i < kFrames; ++i)
        {
            Fill(buf, i);
            frame.timecode = i * 40;
            w.WriteVideoFrame(&frame);
        }
        w.CloseFile();
        frames += kFrames;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Encode_Zorv)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(2);

// The same encoder settings that matter for speed, muxed to a file by the
// library itself.
void BM_Encode_Library(benchmark::State &state)
{
    std::vector<unsigned char> buf(kWidth * kHeight * 3 / 2);
    int64_t frames = 0;
    const QByteArray path = g_dir->filePath("lib.ts").toUtf8();
    for (auto _ : state)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(
            Codec(static_cast<int>(state.range(0))));
        AVFormatContext *oc = nullptr;
        avformat_alloc_output_context2(&oc, nullptr, "mpegts", path.constData());
        AVCodecContext *c = avcodec_alloc_context3(codec);
        c->width = kWidth;
        c->height = kHeight;
        c->bit_rate = 4000000;
        c->time_base = AVRational {1, 25};
        c->gop_size = 15;
        c->pix_fmt = AV_PIX_FMT_YUV420P;
        c->thread_count = 1;
        c->thread_type = FF_THREAD_SLICE;
        if (state.range(0) == 0)
        {
            c->max_b_frames = 2;
        }
        else
        {
            c->level = 31;
            av_opt_set(c->priv_data, "profile", "main", 0);
            c->max_b_frames = 0;
            c->slices = 8;
            c->refs = 3;
            c->me_subpel_quality = 6;
        }
        AVStream *st = avformat_new_stream(oc, nullptr);
        avcodec_open2(c, codec, nullptr);
        avcodec_parameters_from_context(st->codecpar, c);
        st->time_base = AVRational {1, 90000};
        if (avio_open(&oc->pb, path.constData(), AVIO_FLAG_WRITE) < 0 ||
            avformat_write_header(oc, nullptr) < 0)
        {
            state.SkipWithError("library output did not open");
            return;
        }
        AVFrame *f = av_frame_alloc();
        f->format = AV_PIX_FMT_YUV420P;
        f->width = kWidth;
        f->height = kHeight;
        AVPacket *pkt = av_packet_alloc();
        for (int i = 0; i < kFrames; ++i)
        {
            Fill(buf, i);
            f->data[0] = buf.data();
            f->data[1] = buf.data() + kWidth * kHeight;
            f->data[2] = f->data[1] + kWidth * kHeight / 4;
            f->linesize[0] = kWidth;
            f->linesize[1] = f->linesize[2] = kWidth / 2;
            f->pts = i;
            avcodec_send_frame(c, f);
            while (avcodec_receive_packet(c, pkt) >= 0)
            {
                av_packet_rescale_ts(pkt, c->time_base, st->time_base);
                pkt->stream_index = 0;
                av_interleaved_write_frame(oc, pkt);
            }
        }
        av_write_trailer(oc);
        avio_closep(&oc->pb);
        av_packet_free(&pkt);
        av_frame_free(&f);
        avcodec_free_context(&c);
        avformat_free_context(oc);
        frames += kFrames;
    }
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_Encode_Library)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(2);

// Drains a FIFO on a thread of its own.
std::thread Drain(const QString &path)
{
    return std::thread([path]() {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0)
            return;
        std::vector<char> buf(1 << 16);
        while (::read(fd, buf.data(), buf.size()) > 0) {}
        ::close(fd);
    });
}

const int kBlock = 188 * 7;
const int kBlocks = 20000;

void BM_Fifo_Zorv(benchmark::State &state)
{
    const int pipes = static_cast<int>(state.range(0));
    std::vector<char> block(kBlock, 'x');
    int64_t blocks = 0;
    int round = 0;
    for (auto _ : state)
    {
        FIFOWriter fw(pipes, false);
        std::vector<std::thread> readers;
        for (int p = 0; p < pipes; ++p)
        {
            const QString name = g_dir->filePath(QString("f%1-%2").arg(round).arg(p));
            fw.FIFOInit(p, "bench", name, kBlock, 16);
            readers.push_back(Drain(name));
        }
        for (int i = 0; i < kBlocks; ++i)
            fw.FIFOWrite(i % pipes, block.data(), kBlock);
        fw.FIFODrain();
        for (std::thread &t : readers)
            t.join();
        blocks += kBlocks;
        ++round;
    }
    state.SetItemsProcessed(blocks);
    state.SetBytesProcessed(blocks * kBlock);
}
BENCHMARK(BM_Fifo_Zorv)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Fifo_Write(benchmark::State &state)
{
    const int pipes = static_cast<int>(state.range(0));
    std::vector<char> block(kBlock, 'x');
    int64_t blocks = 0;
    int round = 0;
    for (auto _ : state)
    {
        std::vector<std::thread> readers;
        std::vector<int> fds;
        for (int p = 0; p < pipes; ++p)
        {
            const QString name = g_dir->filePath(QString("w%1-%2").arg(round).arg(p));
            mkfifo(QFile::encodeName(name).constData(), 0600);
            readers.push_back(Drain(name));
            fds.push_back(::open(QFile::encodeName(name).constData(), O_WRONLY));
        }
        for (int i = 0; i < kBlocks; ++i)
            (void)::write(fds[i % pipes], block.data(), kBlock);
        for (int fd : fds)
            ::close(fd);
        for (std::thread &t : readers)
            t.join();
        blocks += kBlocks;
        ++round;
    }
    state.SetItemsProcessed(blocks);
    state.SetBytesProcessed(blocks * kBlock);
}
BENCHMARK(BM_Fifo_Write)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
