// The media-format library demuxing a 200 MB transport stream made here
// through the I/O bridge over a FileRingBuffer, against opening the path
// itself; zorvfile_read of 2048-byte blocks and zorvfile_seek against
// read() and lseek(); StreamingRingBuffer reads from a loopback HTTP
// server against avio_read on the same URL. Each "X_Zorv" result is
// printed at the end as a ratio to the others of X.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <random>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "benchratio.h"
#include "fileringbuffer.h"
#include "httptestserver.h"
#include "ringbufferiobridge.h"
#include "streamingringbuffer.h"
#include "zorviowrapper.h"

namespace {

const qint64 kTsSize = 200LL * 1000 * 1000;

std::unique_ptr<QTemporaryDir>  g_dir;
QString                         g_ts;
std::unique_ptr<HttpTestServer> g_server;

// Muxes packets of noise as an MPEG-2 video stream: the demuxer's work is
// the same whatever the payload.
void MakeTransportStream(void)
{
    AVFormatContext *oc = nullptr;
    avformat_alloc_output_context2(&oc, nullptr, "mpegts", g_ts.toUtf8().constData());
    AVStream *st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
    st->codecpar->width = 720;
    st->codecpar->height = 576;
    st->time_base = AVRational {1, 90000};
    avio_open(&oc->pb, g_ts.toUtf8().constData(), AVIO_FLAG_WRITE);
    if (avformat_write_header(oc, nullptr) < 0)
        return;
    std::mt19937 gen(1);
    AVPacket *pkt = av_packet_alloc();
    const int size = 20000;
    for (int64_t i = 0; avio_tell(oc->pb) < kTsSize; ++i)
    {
        av_new_packet(pkt, size);
        for (int j = 0; j < size; j += 4)
            *reinterpret_cast<uint32_t *>(pkt->data + j) = gen() | 0x01010101;
        pkt->pts = pkt->dts = i * 3600;
        pkt->stream_index = 0;
        if (i % 12 == 0)
            pkt->flags |= AV_PKT_FLAG_KEY;
        av_interleaved_write_frame(oc, pkt);
    }
    av_write_trailer(oc);
    av_packet_free(&pkt);
    avio_closep(&oc->pb);
    avformat_free_context(oc);
}

void SetUp(void)
{
    g_dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/zorvbench-XXXXXX");
    g_ts = g_dir->filePath("stream.ts");
    MakeTransportStream();
    HttpTestServer::Options opts;
    opts.size = 64LL * 1024 * 1024;
    g_server = std::make_unique<HttpTestServer>(opts);
}

void TearDown(void)
{
    g_server.reset();
    g_dir.reset();
}

int64_t DemuxAll(AVFormatContext *ic)
{
    int64_t packets = 0;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0)
    {
        ++packets;
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return packets;
}

void BM_Demux_Zorv(benchmark::State &state)
{
    int64_t packets = 0;
    for (auto _ : state)
    {
        FileRingBuffer rb(g_ts, false, true, 2000);
        rb.Start();
        RingBufferIOBridge bridge(&rb);
        AVIOContext *pb = RingBufferIOBridge::AllocIOContext(&bridge, false);
        AVFormatContext *ic = avformat_alloc_context();
        ic->pb = pb;
        ic->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&ic, nullptr, nullptr, nullptr) == 0)
        {
            packets += DemuxAll(ic);
            avformat_close_input(&ic);
        }
        RingBufferIOBridge::FreeIOContext(&pb);
    }
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_Demux_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Demux_Path(benchmark::State &state)
{
    int64_t packets = 0;
    for (auto _ : state)
    {
        AVFormatContext *ic = nullptr;
        if (avformat_open_input(&ic, g_ts.toUtf8().constData(), nullptr, nullptr) == 0)
        {
            packets += DemuxAll(ic);
            avformat_close_input(&ic);
        }
    }
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_Demux_Path)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Read_Zorv(benchmark::State &state)
{
    const int fd = zorvfile_open(QFile::encodeName(g_ts).constData(), O_RDONLY);
    char buf[2048];
    for (auto _ : state)
    {
        if (zorvfile_read(fd, buf, sizeof(buf)) <= 0)
            zorvfile_seek(fd, 0, SEEK_SET);
        benchmark::DoNotOptimize(buf);
    }
    zorvfile_close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Read_Zorv)->UseRealTime();

void BM_Read_Posix(benchmark::State &state)
{
    const int fd = ::open(QFile::encodeName(g_ts).constData(), O_RDONLY);
    char buf[2048];
    for (auto _ : state)
    {
        if (::read(fd, buf, sizeof(buf)) <= 0)
            ::lseek(fd, 0, SEEK_SET);
        benchmark::DoNotOptimize(buf);
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Read_Posix)->UseRealTime();

void BM_Seek_Zorv(benchmark::State &state)
{
    const int fd = zorvfile_open(QFile::encodeName(g_ts).constData(), O_RDONLY);
    int64_t pos = 0;
    for (auto _ : state)
    {
        pos = (pos + 7919 * 2048) % kTsSize;
        benchmark::DoNotOptimize(zorvfile_seek(fd, pos, SEEK_SET));
    }
    zorvfile_close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Seek_Zorv)->UseRealTime();

void BM_Seek_Posix(benchmark::State &state)
{
    const int fd = ::open(QFile::encodeName(g_ts).constData(), O_RDONLY);
    int64_t pos = 0;
    for (auto _ : state)
    {
        pos = (pos + 7919 * 2048) % kTsSize;
        benchmark::DoNotOptimize(::lseek(fd, pos, SEEK_SET));
    }
    ::close(fd);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Seek_Posix)->UseRealTime();

// 64 MiB over loopback in 32 KiB reads.
void BM_Stream_Zorv(benchmark::State &state)
{
    const int block = 32768;
    QByteArray buf(block, '\0');
    int64_t bytes = 0;
    for (auto _ : state)
    {
        StreamingRingBuffer rb(g_server->Url("s.ts"));
        int n = 0;
        while ((n = rb.Read(buf.data(), block)) > 0)
            bytes += n;
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(bytes / block);
}
BENCHMARK(BM_Stream_Zorv)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Stream_AVIO(benchmark::State &state)
{
    const int block = 32768;
    QByteArray buf(block, '\0');
    int64_t bytes = 0;
    const QByteArray url = g_server->Url("s.ts").toUtf8();
    for (auto _ : state)
    {
        AVIOContext *ctx = nullptr;
        if (avio_open2(&ctx, url.constData(), AVIO_FLAG_READ, nullptr, nullptr) < 0)
            continue;
        int n = 0;
        while ((n = avio_read(ctx, reinterpret_cast<unsigned char *>(buf.data()),
                              block)) > 0)
            bytes += n;
        avio_closep(&ctx);
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(bytes / block);
}
BENCHMARK(BM_Stream_AVIO)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    PerItemRatioReporter reporter;
    avformat_network_init();
    return RunBenchmarks(argc, argv, reporter, SetUp, TearDown);
}
