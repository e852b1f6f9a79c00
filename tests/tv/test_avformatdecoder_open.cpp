// Opening files made by the tests: probing, the choice of transport-stream
// demuxer, stream analysis, the tracks the scan builds and what the player
// is told.

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDateTime>
#include <QFile>

#include <memory>

#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "decodertesthelpers.h"
#include "locale/iso639.h"
#include "mediaformatlookup.h"
#include "mediamaker.h"
#include "ringbuffer.h"
#include "tempdir.h"

namespace
{
using mediatest::MediaSpec;
using mediatest::StreamSpec;

// A decoder that lets the tests see the scan's results.
class TestDecoder : public AvFormatDecoder
{
  public:
    using AvFormatDecoder::AvFormatDecoder;
    using AvFormatDecoder::m_tracks;
    using AvFormatDecoder::m_selectedTrack;
    using AvFormatDecoder::m_bitrate;
    using AvFormatDecoder::m_currentWidth;
    using AvFormatDecoder::m_currentHeight;
    using AvFormatDecoder::m_currentAspect;
    using AvFormatDecoder::m_positionMapType;
    using AvFormatDecoder::ScanStreams;

    void EstimateTimings(int64_t oldOffset) override
    {
        ++m_estimates;
        AvFormatDecoder::EstimateTimings(oldOffset);
    }
    int m_estimates {0};
};

class AvFormatDecoderOpen : public ::testing::Test
{
  protected:
    static void SetUpTestSuite(void)
    {
        s_dir = new TempDir();
        const MediaSpec specs[] = {
            {"mpegts", {{true, "mpeg2video", 64, 48, 25, 1, 0, ""},
                        {false, "mp2", 0, 0, 0, 0, 0, "eng"}}, 2.0, {}, false},
            {"avi", {{true, "mpeg4", 64, 48, 25, 1, 0, ""}}, 2.0, {}, false},
            {"matroska", {{true, "mpeg4", 64, 48, 25, 1, 0, ""},
                          {false, "mp2", 0, 0, 0, 0, 0, "eng"},
                          {false, "ac3", 0, 0, 0, 0, 0, "ger"}},
             8.0, {0.0, 5.0}, false},
            {"mp4", {{true, "mpeg4", 64, 48, 25, 1, 0, ""},
                     {false, "aac", 0, 0, 0, 0, 0, ""}}, 1.0, {}, true},
        };
        const char *names[] = {"mpeg2.ts", "mpeg4.avi", "twolang.mkv", "rotated.mp4"};
        for (size_t i = 0; i < std::size(specs); ++i)
        {
            std::string err = mediatest::MakeMedia(s_dir->FilePath(names[i]), specs[i]);
            if (!err.empty())
                ADD_FAILURE() << names[i] << ": " << err;
            // A file written a moment ago may still be growing: the ring
            // buffer waits at its end. These are finished recordings.
            QFile f(s_dir->FilePath(names[i]));
            if (f.open(QIODevice::ReadWrite))
                f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime);
        }
        s_dir->WriteFile("noise.bin", Noise(65536));
    }
    static void TearDownTestSuite(void)
    {
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp(void) override
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        // Position maps and durations come from the database, which these
        // files have no rows in.
        m_wasIgnored = gCoreContext->IsDatabaseIgnored();
        GetZorvDB()->IgnoreDatabase(true);
    }
    void TearDown(void) override
    {
        m_dec.reset();
        m_rb.reset();
        GetZorvDB()->IgnoreDatabase(m_wasIgnored);
        gCoreContext->ClearOverrideSettingForSession("FFMPEGTS");
        gCoreContext->ClearOverrideSettingForSession("TVFormat");
    }

    static QByteArray Noise(int size)
    {
        QByteArray out(size, '\0');
        uint32_t x = 99;
        for (char &c : out)
        {
            x = x * 1103515245U + 12345U;
            c = static_cast<char>(x >> 24);
        }
        return out;
    }

    int Open(const QString &name, bool novideo = false)
    {
        const QString path = s_dir->FilePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        m_probe = f.read(32768);
        m_rb.reset(RingBuffer::Create(path, false, false));
        m_dec = std::make_unique<TestDecoder>(&m_player, ProgramInfo(), kNoFlags);
        return m_dec->OpenFile(m_rb.get(), novideo, m_probe.data(), m_probe.size());
    }

    static TempDir *s_dir;
    bool m_wasIgnored {false};
    QByteArray m_probe;
    dectest::RecordingPlayer m_player;
    std::unique_ptr<RingBuffer> m_rb;
    std::unique_ptr<TestDecoder> m_dec;
};
TempDir *AvFormatDecoderOpen::s_dir = nullptr;

TEST_F(AvFormatDecoderOpen, TransportStreamOpensWithOurDemuxer)
{
    dectest::PlaybackLogCapture capture;
    EXPECT_EQ(0, Open("mpeg2.ts"));
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains(QString("Successfully opened decoder for file: \"%1\". novideo(0)")
                             .arg(s_dir->FilePath("mpeg2.ts")).toUtf8())) << log.constData();
    EXPECT_FALSE(log.contains("Using FFmpeg MPEG-TS demuxer (forced)"));

    AVFormatContext *ic = m_dec->GetFormatContext();
    ASSERT_NE(nullptr, ic);
    EXPECT_STREQ("mpegts", ic->iformat->name);
    EXPECT_TRUE(MediaFormatIsOurDemuxer(ic->iformat));

    // 25 frames a second, not the field rate MPEG-2 counts in.
    EXPECT_DOUBLE_EQ(25.0, m_dec->GetFrameRate());
    EXPECT_EQ(kCodec_MPEG2, m_dec->GetVideoCodecID());
    EXPECT_TRUE(m_dec->CodecIsMpeg());
    EXPECT_EQ(64, m_dec->m_currentWidth);
    EXPECT_EQ(48, m_dec->m_currentHeight);
    EXPECT_EQ(64, m_player.GetVideoWidth());
    EXPECT_DOUBLE_EQ(25.0, m_player.GetFrameRate());
    ASSERT_EQ(1U, m_dec->m_tracks[kTrackTypeAudio].size());
    EXPECT_EQ(get_canonical_language_key("eng"),
              m_dec->m_tracks[kTrackTypeAudio][0].m_language);
    EXPECT_EQ(1U, m_dec->m_tracks[kTrackTypeVideo].size());
    // Without a position map: library seeking, key frames every 15.
    EXPECT_EQ(15, m_dec->GetKeyframeDistance());
    EXPECT_TRUE(m_dec->GetDoNotSync());
}

TEST_F(AvFormatDecoderOpen, ForcedStockDemuxer)
{
    gCoreContext->OverrideSettingForSession("FFMPEGTS", "1");
    dectest::PlaybackLogCapture capture;
    EXPECT_EQ(0, Open("mpeg2.ts"));
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Using FFmpeg MPEG-TS demuxer (forced)"));
    ASSERT_NE(nullptr, m_dec->GetFormatContext());
    EXPECT_FALSE(MediaFormatIsOurDemuxer(m_dec->GetFormatContext()->iformat));
}

TEST_F(AvFormatDecoderOpen, NoiseFailsTheProbe)
{
    dectest::PlaybackLogCapture capture;
    EXPECT_EQ(-1, Open("noise.bin"));
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains(QString("Probe failed for file: \"%1\".")
                             .arg(s_dir->FilePath("noise.bin")).toUtf8()));
    EXPECT_EQ(nullptr, m_dec->GetFormatContext());
}

TEST_F(AvFormatDecoderOpen, AviDoesNotSyncAndSeeksEveryFrame)
{
    EXPECT_EQ(0, Open("mpeg4.avi"));
    EXPECT_TRUE(m_dec->GetDoNotSync());
    EXPECT_EQ(1, m_dec->GetKeyframeDistance());
    EXPECT_EQ(kCodec_MPEG4, m_dec->GetVideoCodecID());
    EXPECT_DOUBLE_EQ(25.0, m_dec->GetFrameRate());
}

TEST_F(AvFormatDecoderOpen, MatroskaLanguagesAndChapters)
{
    dectest::PlaybackLogCapture capture;
    EXPECT_EQ(0, Open("twolang.mkv"));
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Chapter 01 found @ [00:00:00.000]->0")) << log.constData();
    EXPECT_TRUE(log.contains("Chapter 02 found @ [00:00:05.000]->125"));

    const DecoderStreamList &audio = m_dec->m_tracks[kTrackTypeAudio];
    ASSERT_EQ(2U, audio.size());
    EXPECT_EQ(get_canonical_language_key("eng"), audio[0].m_language);
    EXPECT_EQ(get_canonical_language_key("ger"), audio[1].m_language);
    EXPECT_EQ(0, audio[0].m_languageIndex);
    EXPECT_EQ(0, audio[1].m_languageIndex);
    EXPECT_EQ(-1, audio[0].m_subStreamIndex);
}

TEST_F(AvFormatDecoderOpen, DisplayMatrixTurnedHalfWayInvertsTheVideo)
{
    EXPECT_EQ(0, Open("rotated.mp4"));
    EXPECT_TRUE(m_dec->IsVideoInverted());
    EXPECT_EQ(0, Open("mpeg4.avi"));
    EXPECT_FALSE(m_dec->IsVideoInverted());
}

TEST_F(AvFormatDecoderOpen, WithoutVideoTheFrameRateComesFromTheTVFormat)
{
    const std::pair<const char *, double> cases[] = {
        {"NTSC", 29.97}, {"PAL-M", 29.97}, {"atsc", 29.97}, {"PAL", 25.0}, {"", 25.0},
    };
    for (const auto &c : cases)
    {
        gCoreContext->OverrideSettingForSession("TVFormat", c.first);
        EXPECT_EQ(0, Open("mpeg2.ts", true)) << c.first;
        EXPECT_DOUBLE_EQ(c.second, m_dec->GetFrameRate()) << c.first;
        EXPECT_TRUE(m_dec->m_tracks[kTrackTypeVideo].empty());
    }
}

TEST_F(AvFormatDecoderOpen, ReopeningAndRescanningKeepTheTracks)
{
    EXPECT_EQ(0, Open("twolang.mkv"));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(0, m_dec->ScanStreams(false));
        EXPECT_EQ(2U, m_dec->m_tracks[kTrackTypeAudio].size());
        EXPECT_EQ(1U, m_dec->m_tracks[kTrackTypeVideo].size());
    }
    // The player reopens from the start of its buffer.
    m_rb->Seek(0, SEEK_SET);
    EXPECT_EQ(0, m_dec->OpenFile(m_rb.get(), false, m_probe.data(), m_probe.size()));
    EXPECT_EQ(2U, m_dec->m_tracks[kTrackTypeAudio].size());
}
} // namespace
