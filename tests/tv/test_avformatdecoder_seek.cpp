// The libav decoder's seeks without a position map (by timestamp, working
// out where they landed), with one (by key frame), and its chapters.

#include "avformatdecodertest.h"

#include "logcapture.h"

namespace
{
using avdectest::AvDecoderPlay;
using avdectest::PlayDecoder;

using AvDecoderSeek = AvDecoderPlay;

bool IsVideo(const AVFormatContext *ic, const AVPacket *pkt)
{
    return ic->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
}

TEST_F(AvDecoderSeek, ExactSeekLandsOnAKeyFrameAndDecodesOnToTheFrame)
{
    ASSERT_EQ(0, Open("short.ts"));
    for (int i = 0; i < 60; ++i)
    {
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
        m_player.ShowAll();
    }
    for (int64_t frame : {30, 12, 80, 0})
    {
        SCOPED_TRACE(frame);
        dectest::PlaybackLogCapture capture;
        const bool back = frame < m_dec->GetFramesPlayed();
        ASSERT_TRUE(back ? m_dec->DoRewind(frame, true)
                         : m_dec->DoFastForward(frame, true));
        const QByteArray log = capture.Collect();
        // Where the library landed, at or before the frame, and the
        // pictures decoded on from there.
        const int64_t key = m_dec->m_lastKey;
        EXPECT_LE(key, frame);
        EXPECT_GT(key, frame - 13);
        EXPECT_EQ(frame, m_dec->GetFramesPlayed());
        EXPECT_TRUE(log.contains(QString("SeekReset(%1, %2, do flush, do discard)")
                                     .arg(key).arg(frame - key).toUtf8()))
            << log.constData();
        EXPECT_EQ(static_cast<uint64_t>(frame + 1), m_player.GetFramesPlayed());

        // The next picture is the one asked for, 40 ms a frame from the
        // first.
        m_player.m_seen.clear();
        m_player.ShowAll();
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
        m_player.ShowAll();
        ASSERT_EQ(1U, m_player.m_seen.size());
        EXPECT_EQ(frame, m_player.m_seen[0].frameNumber);
    }
}

TEST_F(AvDecoderSeek, PausedStepOfAFrameOrNoneMakesNoLibrarySeek)
{
    ASSERT_EQ(0, Open("short.ts"));
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    m_player.ShowAll();
    m_player.m_playSpeed = 0.0F;

    const struct
    {
        int  step;
        bool flush;
    } cases[] = {{0, false}, {1, false}, {2, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.step);
        const int64_t from = m_dec->GetFramesPlayed();
        dectest::PlaybackLogCapture capture;
        ASSERT_TRUE(m_dec->DoFastForward(from + c.step, true));
        const QByteArray log = capture.Collect();
        EXPECT_EQ(c.flush, log.contains("do flush")) << log.constData();
        EXPECT_EQ(from + c.step, m_dec->GetFramesPlayed());
        m_player.ShowAll();
    }
}

TEST_F(AvDecoderSeek, LandingWithoutADecodingTimeTakesTheFrameAsked)
{
    bool strip = false;
    ASSERT_EQ(0, Open("short.ts", 8, [&strip](PlayDecoder &dec) {
        dec.m_bend = [&strip](AVFormatContext *ic, AVPacket *pkt) {
            if (strip && IsVideo(ic, pkt))
                pkt->dts = AV_NOPTS_VALUE;
            return 0;
        };
    }));
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    strip = true;
    DebugLogCapture capture;
    ASSERT_TRUE(m_dec->DoFastForward(50, true));
    const QByteArray log = capture.Collect();
    strip = false;
    EXPECT_TRUE(log.contains("No DTS Seeking Hack!")) << log.constData();
    EXPECT_EQ(50, m_dec->GetFramesPlayed());
    EXPECT_EQ(50, m_dec->GetFramesRead());
    // The flush kept the counters the seek set.
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(51, m_dec->GetFramesPlayed());
}

TEST_F(AvDecoderSeek, WrappedTimestampJustBeforeTheStartLandsOnZero)
{
    bool wrap = false;
    ASSERT_EQ(0, Open("short.ts", 8, [&wrap](PlayDecoder &dec) {
        dec.m_bend = [&wrap](AVFormatContext *ic, AVPacket *pkt) {
            if (wrap && IsVideo(ic, pkt))
            {
                // 10 ms before the container's start, on a 33-bit clock.
                const AVStream *st = ic->streams[pkt->stream_index];
                const int64_t start = av_rescale_q(ic->start_time, AV_TIME_BASE_Q,
                                                   st->time_base);
                pkt->dts = (start - 900) & ((INT64_C(1) << 33) - 1);
            }
            return 0;
        };
    }));
    AVStream *st = m_dec->Stream(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, st);
    ASSERT_EQ(33, st->pts_wrap_bits);
    for (int i = 0; i < 30; ++i)
    {
        ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
        m_player.ShowAll();
    }

    wrap = true;
    ASSERT_TRUE(m_dec->DoRewind(0, true));
    wrap = false;
    EXPECT_EQ(0, m_dec->m_lastKey);
    EXPECT_EQ(0, m_dec->GetFramesPlayed());
}

TEST_F(AvDecoderSeek, WithAMapOrLiveTVTheSeeksAreByKeyFrame)
{
    const struct
    {
        bool map;
        bool live;
    } cases[] = {{true, false}, {false, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.live);
        ASSERT_EQ(0, Open("short.ts"));
        PlayToEnd(kDecodeNothing);
        ASSERT_FALSE(m_dec->m_positionMap.empty());
        m_dec->m_recordingHasPositionMap = c.map;
        m_dec->m_liveTV = c.live;
        m_dec->SetEof(false);

        dectest::PlaybackLogCapture capture;
        m_dec->DoRewind(30, true);
        m_dec->DoFastForward(60, true);
        const QByteArray log = capture.Collect();
        EXPECT_TRUE(log.contains("Dec: DoRewind(30")) << log.constData();
        EXPECT_TRUE(log.contains("Dec: DoFastForward(60")) << log.constData();
        EXPECT_FALSE(log.contains("No DTS Seeking Hack!"));
    }
}

TEST_F(AvDecoderSeek, Chapters)
{
    ASSERT_EQ(0, Open("chapters.mkv"));
    EXPECT_EQ(3, m_dec->GetNumChapters());
    QList<int64_t> times;
    m_dec->GetChapterTimes(times);
    EXPECT_EQ((QList<int64_t>{1, 2, 3}), times);
    EXPECT_EQ(-1, m_dec->GetChapter(0));
    EXPECT_EQ(25, m_dec->GetChapter(1));
    EXPECT_EQ(75, m_dec->GetChapter(3));
    EXPECT_EQ(-1, m_dec->GetChapter(4));
    const struct
    {
        int64_t frame;
        int     chapter;
    } current[] = {{0, 0}, {24, 0}, {25, 1}, {60, 2}, {1000, 3}};
    for (const auto &c : current)
        EXPECT_EQ(c.chapter, m_dec->GetCurrentChapter(c.frame)) << c.frame;

    // One chapter is no chapters.
    ASSERT_EQ(0, Open("onechapter.mkv"));
    EXPECT_EQ(0, m_dec->GetNumChapters());
    EXPECT_EQ(-1, m_dec->GetChapter(1));
    EXPECT_EQ(0, m_dec->GetCurrentChapter(40));
    times.clear();
    m_dec->GetChapterTimes(times);
    EXPECT_TRUE(times.isEmpty());
}

TEST_F(AvDecoderSeek, SeekResetWithoutARingBufferDoesNothing)
{
    PlayDecoder dec(&m_player, ProgramInfo(), kNoFlags);
    dec.m_framesPlayed = 7;
    dectest::PlaybackLogCapture capture;
    dec.SeekReset(0, 3, true, true);
    const QByteArray log = capture.Collect();
    EXPECT_FALSE(log.contains("SeekReset(")) << log.constData();
    EXPECT_EQ(7, dec.GetFramesPlayed());
}
} // namespace
