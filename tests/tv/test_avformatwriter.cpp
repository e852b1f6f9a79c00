// The media-format writer: encoders and muxers set up from the writer's
// fields, frames written through a write-mode ring buffer, and the output
// probed back with the libraries.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QDir>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "avformatwriter.h"
#include "logcapture.h"
#include "tempdir.h"

namespace
{
// Frames of planar 4:2:0 without gaps, different each time.
class FrameSource
{
  public:
    FrameSource(int width, int height)
        : m_buf(width * height * 3 / 2, 0)
    {
        m_frame.buf = m_buf.data();
        m_frame.width = width;
        m_frame.height = height;
    }
    VideoFrame_ *Next(int64_t timecode)
    {
        for (size_t i = 0; i < m_buf.size(); ++i)
            m_buf[i] = static_cast<unsigned char>((i * 7 + m_n * 13) & 0xFF);
        ++m_n;
        m_frame.timecode = timecode;
        return &m_frame;
    }

  private:
    std::vector<unsigned char> m_buf;
    VideoFrame_                m_frame {};
    int                        m_n {0};
};

// A writer with its protected steps reachable.
class TestWriter : public AVFormatWriter
{
  public:
    using AVFormatWriter::FindAudioFormat;
    using AVFormatWriter::GetCodecTimeBase;
};

struct Probed
{
    int                       streams {0};
    std::vector<AVCodecID>    codecs;
    std::vector<int>          sampleRates;
    std::vector<int>          channels;
    std::vector<int>          levels;
    std::vector<int>          profiles;
    std::vector<std::vector<int64_t>> pts;   // per stream
    std::vector<std::vector<bool>>    keys;  // per stream
};

Probed Probe(const QString &path)
{
    Probed out;
    AVFormatContext *ic = nullptr;
    if (avformat_open_input(&ic, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return out;
    avformat_find_stream_info(ic, nullptr);
    out.streams = static_cast<int>(ic->nb_streams);
    out.pts.resize(ic->nb_streams);
    out.keys.resize(ic->nb_streams);
    for (unsigned i = 0; i < ic->nb_streams; ++i)
    {
        const AVCodecParameters *p = ic->streams[i]->codecpar;
        out.codecs.push_back(p->codec_id);
        out.sampleRates.push_back(p->sample_rate);
        out.channels.push_back(p->ch_layout.nb_channels);
        out.levels.push_back(p->level);
        out.profiles.push_back(p->profile);
    }
    AVPacket *pkt = av_packet_alloc();
    while (av_read_frame(ic, pkt) >= 0)
    {
        out.pts[pkt->stream_index].push_back(pkt->pts);
        out.keys[pkt->stream_index].push_back(pkt->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ic);
    return out;
}

bool Monotonic(const std::vector<int64_t> &v)
{
    for (size_t i = 1; i < v.size(); ++i)
        if (v[i] <= v[i - 1])
            return false;
    return true;
}

void Configure(AVFormatWriter &w, const QString &file, const QString &container,
               const QString &video, int width, int height,
               const QString &audio = "mp2")
{
    w.SetFilename(file);
    w.SetContainer(container);
    w.SetVideoCodec(video);
    w.SetWidth(width);
    w.SetHeight(height);
    w.SetFramerate(25.0);
    w.SetAudioCodec(audio);
    w.SetAudioBitrate(128000);
    w.SetAudioChannels(2);
    w.SetAudioFrameRate(48000);
}

int OpenFds(void)
{
    return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System |
                                           QDir::Files | QDir::Dirs).size();
}
} // namespace

TEST(AVFormatWriter, InitFailuresSayWhat)
{
    DebugLogCapture capture;
    verboseMask |= VB_RECORD;
    {
        AVFormatWriter w;
        Configure(w, "/tmp/none.ts", "mpegts", "mpeg2video", 64, 48, "");
        EXPECT_FALSE(w.Init());
        AVFormatWriter bogus;
        Configure(bogus, "/tmp/none.ts", "no-such-container", "mpeg2video", 64, 48);
        EXPECT_FALSE(bogus.Init());
        AVFormatWriter novideo;
        Configure(novideo, "/tmp/none.ts", "mpegts", "no-such-codec", 64, 48);
        EXPECT_FALSE(novideo.Init());
    }
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Init(): Unable to find audio codec \n")) << log.constData();
    EXPECT_TRUE(log.contains(
        "Init(): Unable to guess AVOutputFormat from container no-such-container"));
    EXPECT_TRUE(log.contains("Init(): Unable to find video codec no-such-codec"));
}

TEST(AVFormatWriter, PacketSizeAndCodecTimeBases)
{
    struct Case
    {
        const char *container;
        const char *codec;
        double      rate;
        AVRational  tb;
        int         packetSize;
    };
    const Case cases[] = {
        {"mpegts", "mpeg4", 29.97, {1001, 30000}, 2324},
        {"mpegts", "mpeg4", 59.94, {1001, 60000}, 2324},
        {"nut", "mpeg4", 25.0, {100, 2500}, 0},
        // MPEG-2 lists its rates: the closest one, inverted.
        {"nut", "mpeg2video", 24.7, {1, 25}, 0},
        {"nut", "mpeg2video", 29.97, {1001, 30000}, 0},
    };
    TempDir dir;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 %2 %3").arg(c.container, c.codec).arg(c.rate)
                         .toStdString());
        TestWriter w;
        Configure(w, dir.FilePath("tb"), c.container, c.codec, 64, 48);
        w.SetFramerate(c.rate);
        ASSERT_TRUE(w.Init());
        // As computed; an encoder may reduce the fraction when it opens.
        const AVRational tb = w.GetCodecTimeBase();
        EXPECT_EQ(tb.num, c.tb.num);
        EXPECT_EQ(tb.den, c.tb.den);
        EXPECT_EQ(av_cmp_q(w.VideoContext()->time_base, c.tb), 0);
        EXPECT_EQ(w.FormatContext()->packet_size, static_cast<unsigned>(c.packetSize));
        EXPECT_GT(w.GetAudioFrameSize(), 0);
    }
}

TEST(AVFormatWriter, KeyFramesAndTimecodes)
{
    TempDir dir;
    const QString file = dir.FilePath("keys.nut");
    AVFormatWriter w;
    Configure(w, file, "nut", "mpeg4", 64, 48);
    ASSERT_TRUE(w.Init());
    ASSERT_TRUE(w.OpenFile());
    FrameSource frames(64, 48);
    for (int i = 0; i < 40; ++i)
    {
        VideoFrame_ *f = frames.Next(5000 + i * 40);
        ASSERT_EQ(w.WriteVideoFrame(f), 1);
        EXPECT_EQ(f->timecode, 5000 + i * 40);
    }
    EXPECT_EQ(w.GetTimecodeOffset(), 4999);
    EXPECT_EQ(w.GetFramesWritten(), 40);
    EXPECT_TRUE(w.CloseFile());

    const Probed p = Probe(file);
    ASSERT_EQ(p.streams, 2);
    ASSERT_EQ(p.pts[0].size(), 40U);
    // 1 ms after the offset, at 1/90000.
    EXPECT_EQ(p.pts[0][0], 90);
    EXPECT_EQ(p.pts[0][1], 41 * 90);
    for (size_t i : {0, 15, 30})
        EXPECT_TRUE(p.keys[0][i]) << i;
}

TEST(AVFormatWriter, DelayedPacketsCarryTheEarliestTimecodes)
{
    TempDir dir;
    AVFormatWriter w;
    Configure(w, dir.FilePath("delay.ts"), "mpegts", "mpeg2video", 64, 48);
    ASSERT_TRUE(w.Init());
    ASSERT_TRUE(w.OpenFile());
    FrameSource frames(64, 48);

    // B-frames hold the first frames back.
    EXPECT_TRUE(w.NextFrameIsKeyFrame());
    int zeros = 0;
    int64_t tc = 1000;
    VideoFrame_ *f = frames.Next(tc);
    int ret = w.WriteVideoFrame(f);
    while (ret == 0 && zeros < 10)
    {
        ++zeros;
        EXPECT_TRUE(w.NextFrameIsKeyFrame()); // the intra frame still waits
        tc += 40;
        f = frames.Next(tc);
        ret = w.WriteVideoFrame(f);
    }
    ASSERT_EQ(ret, 1);
    EXPECT_GT(zeros, 0);
    // The packet written was the first frame's.
    EXPECT_EQ(f->timecode, 1000);
    EXPECT_FALSE(w.NextFrameIsKeyFrame());
    f = frames.Next(tc + 40);
    ASSERT_EQ(w.WriteVideoFrame(f), 1);
    EXPECT_EQ(f->timecode, 1040);
    EXPECT_EQ(w.GetFramesWritten(), 2);
    EXPECT_TRUE(w.CloseFile());
}

TEST(AVFormatWriter, H264LevelAndProfileFollowWidthAndBitrate)
{
    struct Case
    {
        int width;
        int bitrate;
        int level;
        int profile;
    };
    const Case cases[] = {
        {720, 800000, 31, FF_PROFILE_H264_MAIN},
        {480, 600000, 30, FF_PROFILE_H264_BASELINE},
        {480, 600001, 31, FF_PROFILE_H264_MAIN},
    };
    TempDir dir;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(QString("%1 %2").arg(c.width).arg(c.bitrate).toStdString());
        const QString file = dir.FilePath(QString("h264-%1-%2.ts")
                                              .arg(c.width).arg(c.bitrate));
        {
            AVFormatWriter w;
            Configure(w, file, "mpegts", "libx264", c.width, 32);
            w.SetVideoBitrate(c.bitrate);
            ASSERT_TRUE(w.Init());
            ASSERT_TRUE(w.OpenFile());
            FrameSource frames(c.width, 32);
            int written = 0;
            for (int i = 0; i < 120 && written < 5; ++i)
                written += w.WriteVideoFrame(frames.Next(i * 40)) == 1;
            EXPECT_GT(written, 0);
            EXPECT_TRUE(w.CloseFile());
        }
        const Probed p = Probe(file);
        ASSERT_GE(p.streams, 1);
        EXPECT_EQ(p.codecs[0], AV_CODEC_ID_H264);
        EXPECT_EQ(p.levels[0], c.level);
        EXPECT_EQ(p.profiles[0] & 0xFF, c.profile);
    }
}

TEST(AVFormatWriter, AudioFormatsAndAudioOnlyFiles)
{
    // The first listed format whose packed form is the one asked for.
    const AVSampleFormat list[] = {AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S16P,
                                   AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE};
    AVCodec fake {};
    fake.sample_fmts = list;
    AVCodecContext *ctx = avcodec_alloc_context3(nullptr);
    EXPECT_TRUE(TestWriter::FindAudioFormat(ctx, &fake, AV_SAMPLE_FMT_S16));
    EXPECT_EQ(ctx->sample_fmt, AV_SAMPLE_FMT_S16P);
    EXPECT_FALSE(TestWriter::FindAudioFormat(ctx, &fake, AV_SAMPLE_FMT_U8));
    AVCodec none {};
    EXPECT_FALSE(TestWriter::FindAudioFormat(ctx, &none, AV_SAMPLE_FMT_S16));
    avcodec_free_context(&ctx);

    TempDir dir;
    struct Case
    {
        const char *codec;
        AVCodecID   id;
        int         rate;
        int         channels;
    };
    const Case cases[] = {{"mp2", AV_CODEC_ID_MP2, 48000, 2},
                          {"ac3", AV_CODEC_ID_AC3, 44100, 2}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.codec);
        // A container that names its audio codec exactly.
        const QString file = dir.FilePath(QString("%1.nut").arg(c.codec));
        {
            AVFormatWriter w;
            Configure(w, file, "nut", "", 0, 0, c.codec);
            w.SetAudioFrameRate(c.rate);
            w.SetAudioChannels(c.channels);
            ASSERT_TRUE(w.Init());
            ASSERT_TRUE(w.OpenFile());
            const int n = w.GetAudioFrameSize() * c.channels;
            std::vector<int16_t> samples(n);
            for (int i = 0; i < n; ++i)
                samples[i] = static_cast<int16_t>((i % 200) * 100 - 10000);
            int written = 0;
            for (int i = 0; i < 40; ++i)
            {
                long long tc = 1000 + i * 24;
                written += w.WriteAudioFrame(
                    reinterpret_cast<unsigned char *>(samples.data()), 0, tc) == 1;
            }
            EXPECT_GT(written, 30);
            EXPECT_EQ(w.GetFramesWritten(), 0);
            EXPECT_TRUE(w.CloseFile());
        }
        const Probed p = Probe(file);
        ASSERT_EQ(p.streams, 1);
        EXPECT_EQ(p.codecs[0], c.id);
        EXPECT_EQ(p.sampleRates[0], c.rate);
        EXPECT_EQ(p.channels[0], c.channels);
        EXPECT_TRUE(Monotonic(p.pts[0]));
    }
}

TEST(AVFormatWriter, VideoAndAudioProbeBackAndReOpenContinues)
{
    TempDir dir;
    const QString first = dir.FilePath("one.ts");
    const QString second = dir.FilePath("two.ts");
    const int fds = OpenFds();
    {
        AVFormatWriter w;
        Configure(w, first, "mpegts", "mpeg4", 64, 48, "ac3");
        ASSERT_TRUE(w.Init());
        ASSERT_TRUE(w.OpenFile());
        FrameSource frames(64, 48);
        const int n = w.GetAudioFrameSize() * 2;
        std::vector<int16_t> samples(n, 1000);
        for (int i = 0; i < 50; ++i)
        {
            ASSERT_EQ(w.WriteVideoFrame(frames.Next(i * 40)), 1);
            long long tc = i * 40;
            EXPECT_GE(w.WriteAudioFrame(
                reinterpret_cast<unsigned char *>(samples.data()), 0, tc), 0);
        }
        EXPECT_EQ(w.GetFramesWritten(), 50);

        ASSERT_TRUE(w.ReOpen(second));
        const qint64 firstSize = QFileInfo(first).size();
        for (int i = 50; i < 100; ++i)
            ASSERT_EQ(w.WriteVideoFrame(frames.Next(i * 40)), 1);
        EXPECT_EQ(w.GetFramesWritten(), 100);
        EXPECT_TRUE(w.CloseFile());
        EXPECT_EQ(QFileInfo(first).size(), firstSize);
    }
    // Nothing of the writer is left open.
    EXPECT_EQ(OpenFds(), fds);

    const Probed p = Probe(first);
    ASSERT_EQ(p.streams, 2);
    EXPECT_EQ(p.codecs[0], AV_CODEC_ID_MPEG4);
    EXPECT_EQ(p.codecs[1], AV_CODEC_ID_AC3);
    EXPECT_EQ(p.pts[0].size(), 50U);
    EXPECT_TRUE(Monotonic(p.pts[0]));
    EXPECT_TRUE(Monotonic(p.pts[1]));

    const Probed later = Probe(second);
    ASSERT_GE(later.streams, 1);
    EXPECT_GE(later.pts[0].size(), 40U);
    EXPECT_TRUE(Monotonic(later.pts[0]));
}

TEST(AVFormatWriter, FullDiskFailsTheWriteAndTheClose)
{
    AVFormatWriter w;
    Configure(w, "/dev/full", "mpegts", "mpeg4", 64, 48);
    w.SetVideoBitrate(2000000);
    ASSERT_TRUE(w.Init());
    // The header may still fit in the writer's queue.
    w.OpenFile();
    FrameSource frames(64, 48);
    int ret = 1;
    long long before = 0;
    for (int i = 0; i < 3000 && ret >= 0; ++i)
    {
        before = w.GetFramesWritten();
        ret = w.WriteVideoFrame(frames.Next(i * 40));
    }
    ASSERT_LT(ret, 0);
    EXPECT_EQ(w.GetFramesWritten(), before);
    EXPECT_FALSE(w.CloseFile());
}
