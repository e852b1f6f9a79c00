#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include "tsdemuxtestutil.h"

using namespace tsdemux;

namespace {

// Encodes synthetic frames and hands the packets to the muxer.
class Encoder
{
  public:
    Encoder(AVFormatContext *oc, const char *name, int pid) : m_oc(oc)
    {
        const AVCodec *codec = avcodec_find_encoder_by_name(name);
        if (!codec)
            return;
        m_ctx = avcodec_alloc_context3(codec);
        m_st = avformat_new_stream(oc, nullptr);
        m_st->id = pid;
    }
    ~Encoder() { avcodec_free_context(&m_ctx); }

    bool OpenVideo(void)
    {
        if (!m_ctx)
            return false;
        m_ctx->width = 176;
        m_ctx->height = 144;
        m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
        m_ctx->time_base = { 1, 25 };
        m_ctx->framerate = { 25, 1 };
        m_ctx->gop_size = 12;
        m_ctx->max_b_frames = 2;
        m_ctx->bit_rate = 400000;
        return Finish();
    }
    bool OpenAudio(void)
    {
        if (!m_ctx)
            return false;
        m_ctx->sample_rate = 48000;
        m_ctx->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&m_ctx->ch_layout, 2);
        m_ctx->bit_rate = 128000;
        m_ctx->time_base = { 1, 48000 };
        return Finish();
    }

    // Encodes frames up to the given time in seconds.
    bool EncodeUntil(double seconds)
    {
        AVFrame *frame = av_frame_alloc();
        bool ok = true;
        while (ok && m_next * av_q2d(m_ctx->time_base) < seconds)
        {
            av_frame_unref(frame);
            if (m_ctx->codec_type == AVMEDIA_TYPE_VIDEO)
            {
                frame->format = m_ctx->pix_fmt;
                frame->width = m_ctx->width;
                frame->height = m_ctx->height;
                av_frame_get_buffer(frame, 0);
                for (int y = 0; y < frame->height; ++y)
                {
                    for (int x = 0; x < frame->width; ++x)
                        frame->data[0][y * frame->linesize[0] + x] = uint8_t(x + y + m_next * 3);
                }
                for (int p = 1; p < 3; ++p)
                {
                    for (int y = 0; y < frame->height / 2; ++y)
                        memset(frame->data[p] + y * frame->linesize[p], 128 + p, size_t(frame->width / 2));
                }
                frame->pts = m_next++;
            }
            else
            {
                frame->format = m_ctx->sample_fmt;
                frame->nb_samples = m_ctx->frame_size;
                av_channel_layout_copy(&frame->ch_layout, &m_ctx->ch_layout);
                frame->sample_rate = m_ctx->sample_rate;
                av_frame_get_buffer(frame, 0);
                auto *s = reinterpret_cast<int16_t *>(frame->data[0]);
                for (int i = 0; i < frame->nb_samples * 2; ++i)
                    s[i] = int16_t((m_next + i) * 97);
                frame->pts = m_next;
                m_next += frame->nb_samples;
            }
            ok = Send(frame);
        }
        av_frame_free(&frame);
        return ok;
    }
    bool Flush(void) { return Send(nullptr); }

  private:
    bool Finish(void)
    {
        if (m_oc->oformat->flags & AVFMT_GLOBALHEADER)
            m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_ctx, m_ctx->codec, nullptr) < 0)
            return false;
        avcodec_parameters_from_context(m_st->codecpar, m_ctx);
        m_st->time_base = m_ctx->time_base;
        return true;
    }
    bool Send(AVFrame *frame)
    {
        if (avcodec_send_frame(m_ctx, frame) < 0)
            return false;
        AVPacket *pkt = av_packet_alloc();
        bool ok = true;
        while (ok && avcodec_receive_packet(m_ctx, pkt) == 0)
        {
            av_packet_rescale_ts(pkt, m_ctx->time_base, m_st->time_base);
            pkt->stream_index = m_st->index;
            ok = av_interleaved_write_frame(m_oc, pkt) >= 0;
        }
        av_packet_free(&pkt);
        return ok;
    }

    AVFormatContext *m_oc;
    AVCodecContext  *m_ctx {nullptr};
    AVStream        *m_st {nullptr};
    int64_t          m_next {0};
};

// MPEG-2 video and MP2 audio muxed into a transport stream in memory.
Bytes MuxProgram(double seconds, int videoPid, int audioPid, int pmtPid, std::string &error)
{
    Bytes out;
    avtest::MemoryWriter writer(&out);
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr) < 0)
    {
        error = "no mpegts muxer";
        return out;
    }
    oc->pb = writer.Context();
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    av_opt_set_int(oc->priv_data, "mpegts_pmt_start_pid", pmtPid, 0);
    {
        Encoder video(oc, "mpeg2video", videoPid);
        Encoder audio(oc, "mp2", audioPid);
        if (!video.OpenVideo() || !audio.OpenAudio())
            error = "encoders unavailable";
        else if (avformat_write_header(oc, nullptr) < 0)
            error = "avformat_write_header failed";
        else
        {
            bool ok = true;
            for (double t = 0.2; ok && t < seconds + 0.1; t += 0.2)
                ok = video.EncodeUntil(t) && audio.EncodeUntil(t);
            ok = ok && video.Flush() && audio.Flush() && av_write_trailer(oc) >= 0;
            if (!ok)
                error = "encoding or muxing failed";
        }
    }
    avformat_free_context(oc);
    writer.Flush();
    return out;
}

const Bytes &Program(void)
{
    static std::string error;
    static const Bytes ts = MuxProgram(3.0, 0x101, 0x102, 0x100, error);
    EXPECT_EQ("", error);
    return ts;
}

struct Analysed
{
    std::vector<std::string>  params;
    std::vector<ReadPacket>   packets;
    int                       durationMethod {-1};
    int64_t                   duration {0};
};

Analysed Analyse(const Bytes &ts, const char *format, bool seekable = true)
{
    Analysed a;
    Demux d(ts, seekable);
    if (d.Open(format, true) < 0)
        return a;
    if (avformat_find_stream_info(d.Ctx(), nullptr) < 0)
        return a;
    for (unsigned i = 0; i < d.Ctx()->nb_streams; ++i)
    {
        const AVCodecParameters *p = d.Ctx()->streams[i]->codecpar;
        a.params.push_back(std::string(avcodec_get_name(p->codec_id)) + " " +
                           std::to_string(p->width) + "x" + std::to_string(p->height) + " " +
                           std::to_string(p->sample_rate) + "/" +
                           std::to_string(p->ch_layout.nb_channels) + " id " +
                           std::to_string(d.Ctx()->streams[i]->id));
    }
    a.packets = d.ReadAll();
    a.durationMethod = int(d.Ctx()->duration_estimation_method);
    a.duration = d.Ctx()->duration;
    return a;
}

} // namespace

TEST(MpegTsMuxed, OursReadsWhatTheStockDemuxerReads)
{
    const Bytes &ts = Program();
    ASSERT_FALSE(ts.empty());
    const Analysed ours = Analyse(ts, "mpegts");
    const Analysed stock = Analyse(ts, "mpegts-ffmpeg");
    ASSERT_EQ(2U, ours.params.size());
    EXPECT_EQ(stock.params, ours.params);
    ASSERT_GT(ours.packets.size(), 100U);
    ASSERT_EQ(stock.packets.size(), ours.packets.size());
    for (size_t i = 0; i < ours.packets.size(); ++i)
    {
        const ReadPacket &o = ours.packets[i];
        const ReadPacket &s = stock.packets[i];
        ASSERT_EQ(s.stream, o.stream) << "packet " << i;
        EXPECT_EQ(s.pts, o.pts) << "packet " << i;
        EXPECT_EQ(s.dts, o.dts) << "packet " << i;
        EXPECT_EQ(s.data, o.data) << "packet " << i;
    }
    // A seekable file takes its duration from the timestamps.
    EXPECT_EQ(int(AVFMT_DURATION_FROM_PTS), ours.durationMethod);
    EXPECT_NEAR(3.0, ours.duration / double(AV_TIME_BASE), 0.2);
}

TEST(MpegTsMuxed, JoinedProgramsChangeStreamsOnceAtTheJoint)
{
    std::string error;
    Bytes joined = Program();
    const Bytes second = MuxProgram(1.0, 0x201, 0x202, 0x200, error);
    ASSERT_EQ("", error);
    joined.insert(joined.end(), second.begin(), second.end());

    Demux d(joined, false);
    ASSERT_EQ(0, d.Open("mpegts", true));
    EXPECT_EQ((std::vector<int> { 0x101, 0x102 }), d.StreamIds());
    d.WatchChanges();
    const std::vector<ReadPacket> packets = d.ReadAll();
    EXPECT_EQ(1, d.m_changes);
    EXPECT_EQ((std::vector<int> { 0x201, 0x202 }), d.StreamIds());
    ASSERT_FALSE(packets.empty());
}

TEST(MpegTsMuxed, SeeksLandOnPacketBoundaries)
{
    const Bytes &plain = Program();
    Bytes dvhs;
    for (size_t i = 0; i + 188 <= plain.size(); i += 188)
    {
        dvhs.insert(dvhs.end(), { 0x00, 0x00, 0x00, 0x00 });
        dvhs.insert(dvhs.end(), plain.begin() + long(i), plain.begin() + long(i + 188));
    }
    struct Case { const char *name; const Bytes *data; int size; int phase; };
    const Case cases[] = { { "188", &plain, 188, 0 }, { "192", &dvhs, 192, 4 } };
    for (const Case &c : cases)
    {
        Demux d(*c.data);
        ASSERT_EQ(0, d.Open("mpegts", true)) << c.name;
        ASSERT_GE(avformat_find_stream_info(d.Ctx(), nullptr), 0) << c.name;
        AVStream *video = d.Ctx()->streams[0];
        for (double target : { 2.0, 0.8, 1.6 })
        {
            const int64_t ts = int64_t(target / av_q2d(video->time_base)) +
                               (video->start_time == AV_NOPTS_VALUE ? 0 : video->start_time);
            ASSERT_GE(av_seek_frame(d.Ctx(), 0, ts, AVSEEK_FLAG_BACKWARD), 0) << c.name;
            AVPacket *pkt = av_packet_alloc();
            int ret = 0;
            while ((ret = av_read_frame(d.Ctx(), pkt)) == AVERROR(EAGAIN))
                ;
            ASSERT_EQ(0, ret) << c.name;
            EXPECT_EQ(c.phase, pkt->pos % c.size) << c.name << " at " << target;
            if (pkt->stream_index == 0 && pkt->dts != AV_NOPTS_VALUE)
            {
                EXPECT_LE(pkt->dts, ts + 9000) << c.name << " at " << target;
            }
            av_packet_free(&pkt);
        }
    }
}
