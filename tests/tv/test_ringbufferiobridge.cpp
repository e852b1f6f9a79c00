// The media-format library demuxing through a ring buffer: the same
// packets as from the file itself, and the bridge's seek and size answers.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include "DVD/dvdringbuffer.h"
#include "fileringbuffer.h"
#include "memringbuffer.h"
#include "ringbufferiobridge.h"
#include "tempdir.h"

namespace
{
using Packet = std::tuple<int, int64_t, int>; // stream, pts, size

// A short MPEG-2 video transport stream made with the libraries.
bool MakeTransportStream(const QString &path, int frames)
{
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO);
    AVFormatContext *oc = nullptr;
    if (!codec || avformat_alloc_output_context2(&oc, nullptr, "mpegts",
                                                 path.toUtf8().constData()) < 0)
        return false;
    AVCodecContext *enc = avcodec_alloc_context3(codec);
    enc->width = 64;
    enc->height = 48;
    enc->pix_fmt = AV_PIX_FMT_YUV420P;
    enc->time_base = AVRational {1, 25};
    enc->framerate = AVRational {25, 1};
    enc->gop_size = 5;
    AVStream *st = avformat_new_stream(oc, nullptr);
    bool ok = avcodec_open2(enc, codec, nullptr) >= 0 &&
              avcodec_parameters_from_context(st->codecpar, enc) >= 0;
    st->time_base = enc->time_base;
    ok = ok && avio_open(&oc->pb, path.toUtf8().constData(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(oc, nullptr) >= 0;

    AVFrame *frame = av_frame_alloc();
    frame->format = enc->pix_fmt;
    frame->width = enc->width;
    frame->height = enc->height;
    ok = ok && av_frame_get_buffer(frame, 0) >= 0;
    AVPacket *pkt = av_packet_alloc();
    auto drain = [&]() {
        while (avcodec_receive_packet(enc, pkt) >= 0)
        {
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(oc, pkt);
        }
    };
    for (int i = 0; ok && i < frames; ++i)
    {
        av_frame_make_writable(frame);
        for (int y = 0; y < frame->height; ++y)
            for (int x = 0; x < frame->width; ++x)
                frame->data[0][y * frame->linesize[0] + x] =
                    static_cast<uint8_t>(x + y + i * 3);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < frame->height / 2; ++y)
                memset(frame->data[p] + y * frame->linesize[p], 128 + i,
                       frame->width / 2);
        frame->pts = i;
        avcodec_send_frame(enc, frame);
        drain();
    }
    avcodec_send_frame(enc, nullptr);
    drain();
    ok = ok && av_write_trailer(oc) >= 0;
    avio_closep(&oc->pb);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avformat_free_context(oc);
    return ok;
}

std::vector<Packet> Demux(AVFormatContext *ic)
{
    std::vector<Packet> packets;
    if (avformat_find_stream_info(ic, nullptr) < 0)
        return packets;
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0)
    {
        packets.emplace_back(pkt->stream_index, pkt->pts, pkt->size);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return packets;
}
} // namespace

TEST(RingBufferIOBridge, DemuxesTheSamePacketsAsTheFile)
{
    TempDir dir;
    const QString path = dir.FilePath("clip.ts");
    ASSERT_TRUE(MakeTransportStream(path, 50));

    std::vector<Packet> direct;
    {
        AVFormatContext *ic = nullptr;
        ASSERT_EQ(avformat_open_input(&ic, path.toUtf8().constData(), nullptr,
                                      nullptr), 0);
        direct = Demux(ic);
        avformat_close_input(&ic);
    }
    ASSERT_GE(direct.size(), 50U);

    FileRingBuffer rb(path, false, true, 2000);
    ASSERT_TRUE(rb.IsOpen());
    rb.Start();
    RingBufferIOBridge bridge(&rb);
    AVIOContext *pb = RingBufferIOBridge::AllocIOContext(&bridge, false);
    ASSERT_NE(pb, nullptr);
    AVFormatContext *ic = avformat_alloc_context();
    ic->pb = pb;
    ic->flags |= AVFMT_FLAG_CUSTOM_IO;
    ASSERT_EQ(avformat_open_input(&ic, nullptr, nullptr, nullptr), 0);
    const std::vector<Packet> bridged = Demux(ic);
    avformat_close_input(&ic);
    RingBufferIOBridge::FreeIOContext(&pb);

    EXPECT_EQ(bridged, direct);
}

TEST(RingBufferIOBridge, SeekAndSizeAnswers)
{
    TempDir dir;
    const QString path = dir.WriteFile("five.ts", QByteArray(5000, 'f'));
    FileRingBuffer rb(path, false, false, 2000);
    ASSERT_TRUE(rb.IsOpen());
    RingBufferIOBridge bridge(&rb);

    EXPECT_EQ(BridgeSeek(&bridge, 0, AVSEEK_SIZE), 5000);
    bridge.SetProbing(true);
    EXPECT_EQ(BridgeSeek(&bridge, 0, AVSEEK_SIZE), 576460752303423487LL);
    bridge.SetProbing(false);

    char buf[100];
    ASSERT_EQ(rb.Read(buf, 100), 100);
    EXPECT_EQ(BridgeSeek(&bridge, -1000, SEEK_END), 4000);
    EXPECT_EQ(rb.GetReadPosition(), 100);
    EXPECT_EQ(BridgeSeek(&bridge, 300, SEEK_SET), 300);
    EXPECT_EQ(rb.GetReadPosition(), 300);
    // The packet call strips the library's force flag.
    EXPECT_EQ(RingBufferIOBridge::BridgeSeekPacket(&bridge, 10,
                                                   SEEK_CUR | AVSEEK_FORCE), 310);

    // A ring buffer that does not know its size, and one whose seek fails.
    MemRingBuffer mem(QByteArray(10, 'm'), false);
    RingBufferIOBridge memBridge(&mem);
    EXPECT_EQ(BridgeSeek(&memBridge, 0, AVSEEK_SIZE), -1);
    DVDRingBuffer dvd("/nonexistent");
    RingBufferIOBridge dvdBridge(&dvd);
    EXPECT_EQ(BridgeSeek(&dvdBridge, 0, SEEK_SET), -1);
}

TEST(RingBufferIOBridge, ProtocolRecordAndEmptyContext)
{
    RingBufferProtocol *p = RingBufferIOBridge::GetProtocol();
    EXPECT_EQ(p, RingBufferIOBridge::GetProtocol());
    EXPECT_STREQ(p->name, "rbuffer");
    EXPECT_EQ(p->flags, 2);
    EXPECT_EQ(p->priv_data_size, 0);

    MemRingBuffer mem(QByteArray(10, 'm'), false);
    RingBufferIOBridge bridge(&mem);
    RingBufferIOBridge *ctx = &bridge;
    EXPECT_EQ(p->url_open(&ctx, "rbuffer:", 1), 0);
    EXPECT_EQ(ctx, nullptr);
    unsigned char buf[10];
    EXPECT_EQ(p->url_read(ctx, buf, 10), 0);
    EXPECT_EQ(p->url_write(ctx, buf, 10), 0);
    EXPECT_EQ(p->url_seek(ctx, 0, AVSEEK_SIZE), 0);
    EXPECT_EQ(p->url_close(ctx), 0);
    // The I/O context sees the end of the data.
    EXPECT_EQ(RingBufferIOBridge::BridgeReadPacket(nullptr, buf, 10), AVERROR_EOF);
    EXPECT_EQ(p->url_read(&bridge, buf, 10), 10);
}
