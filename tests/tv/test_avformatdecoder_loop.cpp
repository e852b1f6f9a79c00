// The libav decoder playing files the tests make: the packet loop, blank
// frames, the balance of audio and video, key frames and the position map
// built while playing, timecodes, and read failures.

#include "avformatdecodertest.h"

#include "audioplayer.h"

#include <algorithm>

extern "C" {
#include <libavutil/error.h>
}

#include "envguard.h"
#include "logcapture.h"
#include "mediaformatbridge.h"

namespace
{
using avdectest::AvDecoderFiles;
using avdectest::AvDecoderPlay;
using avdectest::PlayDecoder;

using AvDecoderLoop = AvDecoderPlay;

TEST_F(AvDecoderLoop, DecodeNothingCountsOneFrameAndReturns)
{
    ASSERT_EQ(0, Open("short.ts"));
    for (int64_t n = 1; n <= 3; ++n)
    {
        ASSERT_TRUE(m_dec->GetFrame(kDecodeNothing));
        EXPECT_EQ(n, m_dec->GetFramesPlayed());
        EXPECT_EQ(n, m_dec->GetFramesRead());
    }
    // Counted, not decoded: no frame of the pool was used.
    EXPECT_TRUE(m_player.m_seen.empty());
    EXPECT_EQ(8, m_player.GetFreeVideoFrames());
}

TEST_F(AvDecoderLoop, AudioOnlyStreamGetsBlankFramesUntilThePoolIsFull)
{
    ASSERT_EQ(0, Open("audio.ts", 4));
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(0, m_player.GetFreeVideoFrames());
    m_player.ShowAll();
    ASSERT_EQ(4U, m_player.m_seen.size());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(1, m_player.m_seen[i].dummy);
        EXPECT_EQ(static_cast<int64_t>(i), m_player.m_seen[i].frameNumber);
    }
    EXPECT_EQ(4, m_dec->GetFramesPlayed());

    // Shown frames come back: the next call fills them again.
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(8U, m_player.m_seen.size());
    EXPECT_EQ(0, m_player.GetFreeVideoFrames());
}

// Audio keeps its timecode only when there is an output to play it.
void GiveAudioOutput(ZorvPlayer &player)
{
    AudioPlayer::Capabilities caps;
    caps.hasOutput = true;
    player.GetAudio()->SetCapabilities(caps);
}

TEST_F(AvDecoderLoop, ExtraAudioParksVideoUntilAudioCatchesUp)
{
    // Audio 200 ms behind the video: it is read ahead of the pictures.
    GiveAudioOutput(m_player);
    ASSERT_EQ(0, Open("short.ts", 8, [](PlayDecoder &dec) {
        dec.m_bend = [](AVFormatContext *ic, AVPacket *pkt) {
            if (ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= 18000;
            return 0;
        };
    }));
    m_dec->SetDecodeExtraAudio(true);
    // The first call decodes the first picture; then audio is read until
    // it is 100 ms past the video.
    size_t parked = 0;
    for (int i = 0; i < 10; ++i)
    {
        ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
        m_player.ShowAll();
        EXPECT_GE(m_dec->m_lastAudioPts, m_dec->m_lastVideoPts + 100) << i;
        EXPECT_LT(m_dec->m_storedPackets.size(), 220U);
        parked = std::max(parked, m_dec->m_storedPackets.size());
    }
    EXPECT_GT(parked, 0U);
}

TEST_F(AvDecoderLoop, ExtraAudioGivesUpAfter220ParkedPackets)
{
    // Audio half a minute late never catches up with the video.
    GiveAudioOutput(m_player);
    ASSERT_EQ(0, Open("long.ts", 8, [](PlayDecoder &dec) {
        dec.m_bend = [](AVFormatContext *ic, AVPacket *pkt) {
            if (ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO &&
                pkt->pts != AV_NOPTS_VALUE)
                pkt->pts -= 30 * 90000;
            return 0;
        };
    }));
    m_dec->SetDecodeExtraAudio(true);
    DebugLogCapture capture;
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
    const QByteArray log = capture.Collect();
    EXPECT_EQ(220U, m_dec->m_storedPackets.size());
    EXPECT_EQ(1U, m_player.m_seen.size());
    const int64_t behind = m_dec->m_lastVideoPts - m_dec->m_lastAudioPts;
    EXPECT_GT(behind, 100);
    EXPECT_TRUE(log.contains(QString("Audio %1 ms behind video but already 220 video "
                                     "frames queued. AV-Sync might be broken.")
                                 .arg(behind).toUtf8())) << log.constData();

    // The parked packets are decoded first, one call at a time.
    m_player.ShowAll();
    m_dec->SetDecodeExtraAudio(false);
    ASSERT_TRUE(m_dec->GetFrame(kDecodeAV));
    EXPECT_EQ(219U, m_dec->m_storedPackets.size());
}

TEST_F(AvDecoderLoop, KeyFramesBuildThePositionMapFromTheStart)
{
    const struct
    {
        const char *file;
        bool        seenGop;
    } cases[] = {
        {"short.ts", true},
        // Without GOP headers every sequence header after the first marks
        // a key frame.
        {"nogop.m2v", false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.file);
        dectest::PlaybackLogCapture capture;
        // Map entries are time-stamp traces too.
        verboseMask |= VB_TIMESTAMP;
        ASSERT_EQ(0, Open(c.file));
        PlayToEnd(kDecodeNothing);
        const QByteArray log = capture.Collect();

        EXPECT_EQ(c.seenGop, m_dec->m_seenGop);
        EXPECT_EQ(100, m_dec->GetFramesRead());
        EXPECT_EQ(12, m_dec->GetKeyframeDistance());
        EXPECT_EQ(12, m_player.GetKeyframeDistance());
        EXPECT_TRUE(log.contains("Initial key frame distance: 15.")) << log.constData();

        const auto map = m_dec->Map();
        ASSERT_EQ(9U, map.size());
        EXPECT_EQ((std::vector<int64_t>{0, 0, 0}), map[0]);
        for (size_t i = 1; i < map.size(); ++i)
        {
            EXPECT_EQ(static_cast<int64_t>(12 * i), map[i][0]);
            EXPECT_EQ(map[i][0], map[i][1]);
            EXPECT_GT(map[i][2], map[i - 1][2]);
            EXPECT_TRUE(log.contains(QString("positionMap[ %1 ] == %2.")
                                         .arg(map[i][0]).arg(map[i][2]).toUtf8()));
        }
    }
}

TEST_F(AvDecoderLoop, PacketsBeforeTheFirstKeyFrameAreDroppedUnlessTheFileChanged)
{
    for (bool afterChange : {false, true})
    {
        SCOPED_TRACE(afterChange);
        // The file seems to begin three pictures into its first GOP.
        int video = 0;
        ASSERT_EQ(0, Open("short.ts", 8, [&video](PlayDecoder &dec) {
            dec.m_bend = [&video](AVFormatContext *ic, AVPacket *pkt) {
                if (ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                    video++ < 3)
                    return AVERROR(EAGAIN);
                return 0;
            };
        }));
        video = 0;
        m_dec->m_justAfterChange = afterChange;
        PlayToEnd(kDecodeNothing);
        EXPECT_EQ(afterChange ? 97 : 88, m_dec->GetFramesRead());
    }
}

TEST_F(AvDecoderLoop, LengthPrefixedH264CountsPacketsAndTakesTheContainersKeyFlag)
{
    if (!mediatest::HaveEncoder("libx264"))
        GTEST_SKIP() << "no libx264 encoder";
    ASSERT_EQ(0, Open("h264.mp4"));
    PlayToEnd(kDecodeNothing);
    EXPECT_EQ(50, m_dec->GetFramesRead());
    EXPECT_EQ(12, m_dec->GetKeyframeDistance());
    // Key flags of a container are not trusted with the map.
    EXPECT_TRUE(m_dec->Map().empty());
}

TEST_F(AvDecoderLoop, AnnexBH264FindsKeyFramesWithTheParser)
{
    if (!mediatest::HaveEncoder("libx264"))
        GTEST_SKIP() << "no libx264 encoder";
    ASSERT_EQ(0, Open("h264.ts"));
    PlayToEnd(kDecodeNothing);
    EXPECT_EQ(100, m_dec->GetFramesRead());
    EXPECT_EQ(12, m_dec->GetKeyframeDistance());
    const auto map = m_dec->Map();
    ASSERT_EQ(9U, map.size());
    EXPECT_EQ(12, map[1][0]);
    EXPECT_EQ(96, map[8][0]);
}

TEST_F(AvDecoderLoop, TotalDurationCountsFieldRateTicksAsNtscFrames)
{
    const struct
    {
        int        ticks;
        AVRational each;
    } cases[] = {
        {1501, {1001, 60000}},
        {1502, {1502, 90000}},
        {3600, {1, 25}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.ticks);
        ASSERT_EQ(0, Open("short.ts", 8, [&c](PlayDecoder &dec) {
            dec.m_bend = [&c](AVFormatContext *ic, AVPacket *pkt) {
                if (ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                    pkt->duration = c.ticks;
                return 0;
            };
        }));
        m_dec->SetTotalDurationTracking(true);
        PlayToEnd(kDecodeNothing);
        const AVRational expect = av_mul_q(c.each, AVRational{100, 1});
        EXPECT_EQ(0, av_cmp_q(expect, m_dec->m_totalDuration))
            << m_dec->m_totalDuration.num << "/" << m_dec->m_totalDuration.den;
        // The duration at each key frame, in whole milliseconds.
        const uint64_t at12 = static_cast<uint64_t>(av_q2d(c.each) * 12 * 1000 + 0.5);
        EXPECT_EQ(at12, m_dec->m_frameToDurMap[12]);
    }
}

TEST_F(AvDecoderLoop, ReadFailureEndsTheFileWithItsErrorText)
{
    int reads = 0;
    ASSERT_EQ(0, Open("short.ts", 8, [&reads](PlayDecoder &dec) {
        dec.m_bend = [&reads](AVFormatContext *, AVPacket *) {
            // A try-again is read past; a real error ends the file.
            ++reads;
            if (reads == 1)
                return AVERROR(EAGAIN);
            return reads == 2 ? AVERROR(EIO) : 0;
        };
    }));
    reads = 0;
    DebugLogCapture capture;
    EXPECT_FALSE(m_dec->GetFrame(kDecodeVideo));
    const QByteArray log = capture.Collect();
    EXPECT_EQ(2, reads);
    EXPECT_EQ(kEofStateAtEnd, m_dec->GetEof());
    char text[128] = {};
    av_strerror(AVERROR(EIO), text, sizeof(text));
    EXPECT_TRUE(log.contains(QByteArray("decoding error\n\t\t\teno: ") + QByteArray(text)))
        << log.constData();
}

TEST_F(AvDecoderLoop, TimecodesAreRepairedWhenMissingOrStale)
{
    ASSERT_EQ(0, Open("short.ts"));
    AVStream *st = m_dec->Stream(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, st);
    const int64_t ticksPerMs = st->time_base.den / 1000 / st->time_base.num;

    // At 25 frames a second a frame lasts 40 ms.
    const struct
    {
        int64_t last;
        int64_t ms;      // the picture's time, 0 for none
        int     repeat;
        int64_t expect;
    } cases[] = {
        {1000, 0, 0, 1040},       // no time: one frame on
        {1000, 0, 1, 1060},       // a repeated field adds half a frame
        {1000, 990, 0, 1040},     // less than a frame back: one frame on
        {1000, 1040, 0, 1040},    // in order: kept
        {10000, 5000, 0, 5000},   // a frame or more back: a jump, kept
        {1000, 960, 0, 960},      // exactly a frame back is a jump too
    };
    AVCodecContext *ctx = m_dec->GetCodecContext(st);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.ms);
        AVFrame *pic = av_frame_alloc();
        pic->format = AV_PIX_FMT_YUV420P;
        pic->width = ctx->width;
        pic->height = ctx->height;
        ASSERT_GE(av_frame_get_buffer(pic, 0), 0);
        pic->reordered_opaque = c.ms * ticksPerMs;
        pic->repeat_pict = c.repeat;
        m_dec->m_lastVideoPts = c.last;
        m_player.m_seen.clear();
        ASSERT_TRUE(m_dec->ProcessVideoFrame(st, pic));
        ASSERT_EQ(1U, m_player.m_seen.size());
        EXPECT_EQ(c.expect, m_player.m_seen[0].timecode);
        EXPECT_EQ(c.expect, m_dec->m_lastVideoPts);
        m_player.ShowAll();
        av_frame_free(&pic);
    }
}

TEST_F(AvDecoderLoop, ForcedDtsStampsFramesWithTheDecodingTime)
{
    for (bool force : {false, true})
    {
        SCOPED_TRACE(force);
        EnvGuard guard("FORCE_DTS_TIMESTAMPS");
        if (force)
            qputenv("FORCE_DTS_TIMESTAMPS", "");
        else
            qunsetenv("FORCE_DTS_TIMESTAMPS");
        std::vector<int64_t> pts;
        std::vector<int64_t> dts;
        ASSERT_EQ(0, Open("bframes.ts", 8, [&](PlayDecoder &dec) {
            dec.m_bend = [&](AVFormatContext *ic, AVPacket *pkt) {
                const AVStream *st = ic->streams[pkt->stream_index];
                if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
                {
                    pts.push_back(av_rescale_q(pkt->pts, st->time_base, AVRational{1, 1000}));
                    dts.push_back(av_rescale_q(pkt->dts, st->time_base, AVRational{1, 1000}));
                }
                return 0;
            };
        }));
        EXPECT_EQ(force, m_dec->GetForceDts());
        m_player.m_seen.clear();
        pts.clear();
        dts.clear();
        PlayToEnd(kDecodeVideo, 20);
        ASSERT_EQ(20U, m_player.m_seen.size());
        // Every frame carries a time of a packet, of the kind chosen; the
        // pictures come out in display order, so times only grow.
        const std::vector<int64_t> &chosen = force ? dts : pts;
        for (size_t i = 0; i < m_player.m_seen.size(); ++i)
        {
            const int64_t tc = m_player.m_seen[i].timecode;
            EXPECT_NE(chosen.end(), std::find(chosen.begin(), chosen.end(), tc)) << i;
            if (i)
            {
                EXPECT_GT(tc, m_player.m_seen[i - 1].timecode);
            }
        }
        // The two kinds differ by the reordering delay.
        EXPECT_NE(pts.front(), dts.front());
    }
}

TEST_F(AvDecoderLoop, AtscCaptionBytesWinForGood)
{
    ASSERT_EQ(0, Open("short.ts"));
    MediaFormatPictureCaptions scteOnly;
    scteOnly.scte = {0x41, 0xff, 1, 2, 3};
    MediaFormatPictureCaptions both = scteOnly;
    both.atsc = {0x41, 0xff, 4, 5, 6};

    bool scte = false;
    EXPECT_EQ(&scteOnly.scte, m_dec->ChooseCaptionBytes(scteOnly, scte));
    EXPECT_TRUE(scte);
    EXPECT_EQ(&both.atsc, m_dec->ChooseCaptionBytes(both, scte));
    EXPECT_FALSE(scte);
    // After ATSC bytes, a picture with SCTE bytes alone gives none.
    const std::vector<uint8_t> *chosen = m_dec->ChooseCaptionBytes(scteOnly, scte);
    EXPECT_EQ(&scteOnly.atsc, chosen);
    EXPECT_TRUE(chosen->empty());
    EXPECT_FALSE(scte);
}

TEST_F(AvDecoderLoop, ShortLengthPrefixedPacketIsNotReadPastItsEnd)
{
    if (!mediatest::HaveEncoder("libx264"))
        GTEST_SKIP() << "no libx264 encoder";
    ASSERT_EQ(0, Open("h264.mp4"));
    AVStream *st = m_dec->Stream(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, st);
    // Four length bytes; the packet holds two and no padding after them.
    ASSERT_EQ(3, m_dec->GetCodecContext(st)->extradata[4] & 0x03);
    auto bytes = std::make_unique<uint8_t[]>(2);
    bytes[0] = 0x00;
    bytes[1] = 0x05;
    AVPacket *pkt = av_packet_alloc();
    pkt->data = bytes.get();
    pkt->size = 2;
    pkt->flags = AV_PKT_FLAG_KEY;
    EXPECT_EQ(0, m_dec->H264PreProcessPkt(st, pkt));
    av_packet_free(&pkt);
}
} // namespace

namespace
{
TEST_F(AvDecoderLoop, TimingsComeFromTheVideoStream)
{
    ASSERT_EQ(0, Open("short.ts"));
    const AVFormatContext *ic = m_dec->GetFormatContext();
    const AVStream *st = m_dec->Stream(AVMEDIA_TYPE_VIDEO);
    ASSERT_TRUE(ic && st);
    ASSERT_NE(AV_NOPTS_VALUE, st->start_time);
    ASSERT_NE(AV_NOPTS_VALUE, st->duration);
    EXPECT_EQ(av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q), ic->start_time);
    const int64_t duration = av_rescale_q(st->duration, st->time_base, AV_TIME_BASE_Q);
    EXPECT_EQ(duration, ic->duration);
    // About four seconds of pictures.
    EXPECT_NEAR(4000000, duration, 100000);
    const double size = static_cast<double>(QFile(AvDecoderFiles::Path("short.ts")).size());
    EXPECT_EQ(static_cast<int64_t>(size * 8.0 * AV_TIME_BASE / static_cast<double>(duration)),
              ic->bit_rate);
}
} // namespace
