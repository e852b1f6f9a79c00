// Opening files made by the tests: probing, the choice of transport-stream
// demuxer, stream analysis, the tracks the scan builds and what the player
// is told.

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <QDateTime>
#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <functional>
#include <memory>

#include "avformatdecoder.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "devices/lcddevice.h"
#include "decodertesthelpers.h"
#include "locale/iso639.h"
#include "mediaformatlookup.h"
#include "mediamaker.h"
#include "fileringbuffer.h"
#include "fuzzseed.h"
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

    using AvFormatDecoder::m_recordingHasPositionMap;

    void EstimateTimings(int64_t oldOffset) override
    {
        ++m_estimates;
        AvFormatDecoder::EstimateTimings(oldOffset);
    }
    // Our transport-stream demuxer refuses the file when asked to, the
    // way it refuses a stream it cannot follow.
    int OpenInput(const AVInputFormat *fmt, const char *filename) override
    {
        ++m_opens;
        if (m_refuseOurs && MediaFormatIsOurDemuxer(fmt))
        {
            avformat_free_context(m_ic);
            m_ic = nullptr;
            return AVERROR_INVALIDDATA;
        }
        return AvFormatDecoder::OpenInput(fmt, filename);
    }
    // Runs where a damaged header's numbers would have been read.
    void EstimateTimingsFromVideo(void) override
    {
        if (m_damage)
            m_damage(m_ic);
    }
    int  m_estimates {0};
    int  m_opens {0};
    bool m_refuseOurs {false};
    std::function<void(AVFormatContext *)> m_damage;
};

// A file ring buffer that shows the buffer-size factors it was given.
class FactorsRingBuffer : public FileRingBuffer
{
  public:
    explicit FactorsRingBuffer(const QString &path)
        : FileRingBuffer(path, false, false, kDefaultOpenTimeout) {}
    bool UnknownBitrate(void) const { return m_unknownBitrate; }
    bool Matroska(void) const { return m_fileIsMatroska; }
};

// The first stream of that type in an open context, or null.
const AVStream *FirstStream(const AVFormatContext *ic, AVMediaType type)
{
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        if (ic->streams[i]->codecpar->codec_type == type)
            return ic->streams[i];
    return nullptr;
}

class AvFormatDecoderOpen : public ::testing::Test
{
  protected:
    static void SetUpTestSuite(void)
    {
        s_dir = new TempDir();
        const char *h264 = mediatest::HaveEncoder("libx264") ? "libx264" : "mpeg4";
        const StreamSpec dvbsubFre {false, "dvbsub", 0, 0, 0, 0, 0, "fre", true};
        const StreamSpec srtEng {false, "subrip", 0, 0, 0, 0, 0, "eng", true};
        const struct
        {
            const char *name;
            MediaSpec   spec;
        } files[] = {
            {"mpeg2.ts", {"mpegts", {{true, "mpeg2video", 64, 48, 25, 1, 0, ""},
                                     {false, "mp2", 0, 0, 0, 0, 0, "eng"}}, 2.0, {}, false}},
            {"h264.ts", {"mpegts", {{true, h264, 64, 48, 25, 1, 0, ""},
                                    {false, "mp2", 0, 0, 0, 0, 0, "eng"}}, 2.0, {}, false}},
            // NTSC: 720x480 at 30000/1001.
            {"ntsc.ts", {"mpegts", {{true, "mpeg2video", 720, 480, 30000, 1001, 0, ""},
                                    {false, "ac3", 0, 0, 0, 0, 0, "eng"}}, 1.0, {}, false}},
            {"mpeg4.avi", {"avi", {{true, "mpeg4", 64, 48, 25, 1, 0, ""}}, 2.0, {}, false}},
            {"twolang.mkv", {"matroska", {{true, h264, 64, 48, 25, 1, 0, ""},
                                          {false, "mp2", 0, 0, 0, 0, 0, "eng"},
                                          {false, "ac3", 0, 0, 0, 0, 0, "ger"},
                                          dvbsubFre, dvbsubFre, srtEng},
                             8.0, {0.0, 5.0}, false}},
            {"rotated.mp4", {"mp4", {{true, h264, 64, 48, 25, 1, 0, ""},
                                     {false, "aac", 0, 0, 0, 0, 0, ""}}, 1.0, {}, true}},
            {"hd.avi", {"avi", {{true, "mpeg4", 1280, 720, 25, 1, 0, ""}}, 0.2, {}, false}},
            // An elementary stream: no container duration, no bit rate.
            {"raw.h264", {"h264", {{true, h264, 64, 48, 25, 1, 0, ""}}, 1.0, {}, false}},
        };
        for (const auto &f : files)
        {
            const char *name = f.name;
            std::string err = mediatest::MakeMedia(s_dir->FilePath(name), f.spec);
            if (!err.empty())
                ADD_FAILURE() << name << ": " << err;
            // A file written a moment ago may still be growing: the ring
            // buffer waits at its end. These are finished recordings.
            QFile file(s_dir->FilePath(name));
            if (file.open(QIODevice::ReadWrite))
            {
                file.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                 QFileDevice::FileModificationTime);
                WriteSeed("avformatdecoder", name, file.readAll());
            }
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

    // A new decoder on a new ring buffer; prepare may change the decoder
    // before it opens the file.
    int Open(const QString &name, bool novideo = false,
             const std::function<void(TestDecoder &)> &prepare = nullptr)
    {
        const QString path = s_dir->FilePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        m_probe = f.read(32768);
        m_dec.reset();
        m_rb = std::make_unique<FactorsRingBuffer>(path);
        m_dec = std::make_unique<TestDecoder>(&m_player, ProgramInfo(), kNoFlags);
        if (prepare)
            prepare(*m_dec);
        return m_dec->OpenFile(m_rb.get(), novideo, m_probe.data(), m_probe.size());
    }

    static TempDir *s_dir;
    bool m_wasIgnored {false};
    QByteArray m_probe;
    dectest::RecordingPlayer m_player;
    std::unique_ptr<FactorsRingBuffer> m_rb;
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
TEST_F(AvFormatDecoderOpen, FrameRatesOfBroadcastVideo)
{
    const struct
    {
        const char *file;
        ZorvCodecID codec;
        double      fps;
        int         width;
        int         height;
    } cases[] = {
        // MPEG-2 and H.264 count fields: 25, not 50.
        {"mpeg2.ts", kCodec_MPEG2, 25.0, 64, 48},
        {"h264.ts", mediatest::HaveEncoder("libx264") ? kCodec_H264 : kCodec_MPEG4,
         25.0, 64, 48},
        {"ntsc.ts", kCodec_MPEG2, 30000.0 / 1001.0, 720, 480},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(0, Open(c.file));
        EXPECT_EQ(c.codec, m_dec->GetVideoCodecID());
        EXPECT_NEAR(c.fps, m_dec->GetFrameRate(), 0.001);
        EXPECT_NEAR(c.fps, m_player.GetFrameRate(), 0.001);
        EXPECT_EQ(c.width, m_player.GetVideoWidth());
        EXPECT_EQ(c.height, m_player.GetVideoHeight());
    }
}

TEST_F(AvFormatDecoderOpen, MatroskaSubtitleTracks)
{
    ASSERT_EQ(0, Open("twolang.mkv"));
    // Two DVB streams in one language count 0 and 1; the SubRip stream
    // is raw text, not a subtitle track.
    const DecoderStreamList &subs = m_dec->m_tracks[kTrackTypeSubtitle];
    ASSERT_EQ(2U, subs.size());
    const int fre = get_canonical_language_key("fre");
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(fre, subs[i].m_language);
        EXPECT_EQ(i, subs[i].m_languageIndex);
        EXPECT_EQ(0, subs[i].m_subStreamIndex);
        EXPECT_EQ(AV_CODEC_ID_DVB_SUBTITLE,
                  m_dec->GetFormatContext()->streams[subs[i].m_streamIndex]->codecpar->codec_id);
    }
    EXPECT_NE(subs[0].m_streamIndex, subs[1].m_streamIndex);
    int subrip = 0;
    const AVFormatContext *ic = m_dec->GetFormatContext();
    for (unsigned i = 0; i < ic->nb_streams; ++i)
        subrip += ic->streams[i]->codecpar->codec_id == AV_CODEC_ID_SUBRIP ? 1 : 0;
    EXPECT_EQ(1, subrip);
    EXPECT_TRUE(m_rb->Matroska());
}

TEST_F(AvFormatDecoderOpen, DualLanguageAudioGivesTwoTracks)
{
    ASSERT_EQ(0, Open("mpeg2.ts"));
    AVFormatContext *ic = m_dec->GetFormatContext();
    const AVStream *audio = FirstStream(ic, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(nullptr, audio);

    m_dec->SetDualLanguage(audio, true);
    EXPECT_EQ(0, m_dec->ScanStreams(false));
    const DecoderStreamList &tracks = m_dec->m_tracks[kTrackTypeAudio];
    ASSERT_EQ(2U, tracks.size());
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(audio->index, tracks[i].m_streamIndex);
        EXPECT_EQ(get_canonical_language_key("eng"), tracks[i].m_language);
        EXPECT_EQ(i, tracks[i].m_languageIndex);
    }
    EXPECT_FALSE(tracks[0].m_easyReader);
    EXPECT_TRUE(tracks[1].m_easyReader);

    m_dec->SetDualLanguage(audio, false);
    EXPECT_EQ(0, m_dec->ScanStreams(false));
    EXPECT_EQ(1U, m_dec->m_tracks[kTrackTypeAudio].size());
}

TEST_F(AvFormatDecoderOpen, BitRateIsRoundedUpAndAnUnknownVideoRateCounted)
{
    // Matroska stores no video bit rate: it counts as 500000 and the ring
    // buffer hears that the rate is a guess.
    ASSERT_EQ(0, Open("twolang.mkv"));
    EXPECT_TRUE(m_rb->UnknownBitrate());
    EXPECT_GE(m_dec->m_bitrate, 500U);

    // A container rate above the streams' sum wins and is rounded up.
    AVFormatContext *ic = m_dec->GetFormatContext();
    const struct
    {
        int64_t containerRate;
        uint    kbits;
    } cases[] = {{100000001, 100001}, {100000999, 100001}, {100001000, 100001},
                 {100001001, 100002}};
    for (const auto &c : cases)
    {
        ic->bit_rate = c.containerRate;
        QByteArray log;
        {
            DebugLogCapture capture;
            verboseMask |= VB_FILE;
            EXPECT_EQ(0, m_dec->ScanStreams(false));
            log = capture.Collect();
        }
        EXPECT_EQ(c.kbits, m_dec->m_bitrate) << c.containerRate;
        EXPECT_TRUE(log.contains(QString("UpdateRawBitrate(%1Kb)").arg(c.kbits).toUtf8()))
            << log.constData();
    }

    // MP4 knows its video rate from the sample sizes.
    ASSERT_EQ(0, Open("rotated.mp4"));
    EXPECT_FALSE(m_rb->UnknownBitrate());
    EXPECT_FALSE(m_rb->Matroska());
}

TEST_F(AvFormatDecoderOpen, StockDemuxerOpensWhatOursRefuses)
{
    dectest::PlaybackLogCapture capture;
    EXPECT_EQ(0, Open("mpeg2.ts", false, [](TestDecoder &d) { d.m_refuseOurs = true; }));
    const QByteArray log = capture.Collect();
    EXPECT_EQ(2, m_dec->m_opens);
    const int failed = log.indexOf("avformat_open_input failed with '");
    const int retry = log.indexOf("Attempting using original FFmpeg MPEG-TS demuxer.");
    const int opened = log.indexOf("Successfully opened decoder for file");
    EXPECT_GE(failed, 0) << log.constData();
    EXPECT_GT(retry, failed);
    EXPECT_GT(opened, retry);
    EXPECT_TRUE(log.contains(QString("failed with '%1' error.").arg(AVERROR_INVALIDDATA).toUtf8()));
    ASSERT_NE(nullptr, m_dec->GetFormatContext());
    EXPECT_STREQ("mpegts", m_dec->GetFormatContext()->iformat->name);
    EXPECT_FALSE(MediaFormatIsOurDemuxer(m_dec->GetFormatContext()->iformat));
    EXPECT_EQ(1U, m_dec->m_tracks[kTrackTypeAudio].size());

    // A file that is not a transport stream gets one attempt only.
    EXPECT_EQ(0, Open("mpeg4.avi", false, [](TestDecoder &d) { d.m_refuseOurs = true; }));
    EXPECT_EQ(1, m_dec->m_opens);
}

TEST_F(AvFormatDecoderOpen, DurationIsEstimatedOnlyWhenNothingGivesIt)
{
    // The elementary stream has no duration of its own.
    ASSERT_EQ(0, Open("raw.h264"));
    EXPECT_EQ(1, m_dec->m_estimates);

    // Containers with a duration, and live TV whatever it has, never.
    ASSERT_EQ(0, Open("twolang.mkv"));
    EXPECT_EQ(0, m_dec->m_estimates);
    EXPECT_EQ(0, Open("raw.h264", false, [](TestDecoder &d) { d.SetLiveTV(true); }));
    EXPECT_EQ(0, m_dec->m_estimates);
}

TEST_F(AvFormatDecoderOpen, LengthWithoutPositionMap)
{
    // The container's duration gives seconds and frames.
    m_player.m_calls.clear();
    ASSERT_EQ(0, Open("twolang.mkv"));
    EXPECT_TRUE(m_player.m_calls.contains("SetFileLength(8, 200)")) << m_player.m_calls.join(", ").toStdString();
    EXPECT_EQ(MARK_GOP_BYFRAME, m_dec->m_positionMapType);
    EXPECT_FALSE(m_dec->m_recordingHasPositionMap);
}

TEST_F(AvFormatDecoderOpen, VideoTimecodesRebaseOnWholeSeconds)
{
    ASSERT_EQ(0, Open("mpeg2.ts"));
    AVFormatContext *ic = m_dec->GetFormatContext();
    const AVStream *video = FirstStream(ic, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(nullptr, video);
    ASSERT_EQ(90000, video->time_base.den);
    ASSERT_EQ(33, video->pts_wrap_bits);

    ic->start_time = 0;
    EXPECT_EQ(1000, m_dec->RebaseVideoTimecode(1999));
    EXPECT_EQ(1000, m_dec->RebaseVideoTimecode(video, 1999));
    EXPECT_EQ(0, m_dec->RebaseVideoTimecode(999));

    // A start after the timecode wraps within 33 bits, not below zero.
    ic->start_time = 2000000;
    const int64_t wrapped = (int64_t(1) << 33) - 90000;
    EXPECT_EQ(static_cast<int64_t>(wrapped / 90000.0 * 1000),
              m_dec->RebaseVideoTimecode(1999));

    ic->start_time = AV_NOPTS_VALUE;
    EXPECT_EQ(5000, m_dec->RebaseVideoTimecode(5500));
}

TEST_F(AvFormatDecoderOpen, RepeatedOpensAndFailedFirstAttempts)
{
    // Run under the leak checker: every open and close, and the context
    // a refused first attempt leaves, must be freed.
    for (int i = 0; i < 100; ++i)
    {
        const bool refuse = (i % 10) == 0;
        ASSERT_EQ(0, Open(i % 2 ? "twolang.mkv" : "mpeg2.ts", false,
                          [refuse](TestDecoder &d) { d.m_refuseOurs = refuse; }))
            << i;
    }
    // One decoder reopening its buffer, as the player does.
    for (int i = 0; i < 10; ++i)
    {
        m_rb->Seek(0, SEEK_SET);
        EXPECT_EQ(0, m_dec->OpenFile(m_rb.get(), false, m_probe.data(), m_probe.size()));
    }
    EXPECT_EQ(-1, Open("noise.bin"));
}
// The LCD client of this process talking to a server played by the test.
// The client only connects when a server process runs; a stand-in "ps"
// says one does.
class LcdPeer
{
  public:
    LcdPeer(void) : m_oldPath(qgetenv("PATH"))
    {
        const QString ps = m_bin.WriteFile("ps", "#!/bin/sh\nexit 0\n");
        QFile::setPermissions(ps, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        qputenv("PATH", m_bin.Path().toLocal8Bit() + ":" + m_oldPath);
    }
    ~LcdPeer()
    {
        GetZorvDB()->OverrideSettingForSession("LCDEnable", "0");
        LCD::SetupLCD();
        for (const char *key : {"LCDEnable", "LCDServerHost", "LCDServerPort"})
            GetZorvDB()->ClearOverrideSettingForSession(key);
        m_peer.reset();
        qputenv("PATH", m_oldPath);
    }

    // Connects the client and greets it; the client is then ready.
    bool Connect(void)
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            return false;
        GetZorvDB()->OverrideSettingForSession("LCDEnable", "1");
        GetZorvDB()->OverrideSettingForSession("LCDServerHost", "127.0.0.1");
        GetZorvDB()->OverrideSettingForSession("LCDServerPort",
                                               QString::number(m_server.serverPort()));
        LCD::SetupLCD();
        if (!LCD::Get() || !m_server.waitForNewConnection(10000))
            return false;
        m_peer.reset(m_server.nextPendingConnection());
        if (NextLine() != "HELLO")
            return false;
        m_peer->write("CONNECTED 20 4\n");
        m_peer->flush();
        return Pump([] { return LCD::Get()->getLCDWidth() == 20; });
    }

    // The LED mask of the last "UPDATE_LEDS" line the client sent, -1 none.
    int LastLeds(void)
    {
        LCD::Get()->resetServer();  // a marker: what came before is in
        int mask = -1;
        for (QString line = NextLine(); line != "RESET" && !line.isNull(); line = NextLine())
            if (line.startsWith("UPDATE_LEDS "))
                mask = line.mid(12).toInt();
        return mask;
    }

  private:
    template <typename Cond>
    static bool Pump(Cond cond)
    {
        for (int i = 0; i < 1000 && !cond(); ++i)
        {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return cond();
    }
    QString NextLine(void)
    {
        if (!Pump([this] { return m_peer->canReadLine() ||
                                  m_peer->waitForReadyRead(0); }) ||
            !m_peer->canReadLine())
            return QString();
        return QString::fromLatin1(m_peer->readLine()).trimmed();
    }

    TempDir                     m_bin;
    QByteArray                  m_oldPath;
    QTcpServer                  m_server;
    std::unique_ptr<QTcpSocket> m_peer;
};

TEST_F(AvFormatDecoderOpen, LcdShowsTheVideoFormat)
{
    LcdPeer lcd;
    ASSERT_TRUE(lcd.Connect());
    const struct
    {
        const char *file;
        int         video;    // the video-format bits
        bool        hd;       // the 720-line flag
    } cases[] = {
        {"mpeg2.ts", VIDEO_MPG, false},
        {"hd.avi", VIDEO_DIVX, true},
        {"ntsc.ts", VIDEO_MPG, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(0, Open(c.file));
        const int mask = lcd.LastLeds();
        ASSERT_NE(-1, mask);
        EXPECT_EQ(c.video, mask & VIDEO_MASK);
        EXPECT_EQ(c.hd, (mask & VARIOUS_SPDIF) != 0);
    }
    // Closing switches the video LEDs off.
    m_dec.reset();
    const int mask = lcd.LastLeds();
    EXPECT_EQ(0, mask & (VIDEO_MASK | VARIOUS_SPDIF));
}
TEST_F(AvFormatDecoderOpen, ClaimedLengthsBeyondRangeAreHeld)
{
    // A header that claims a duration and a chapter start of ages.
    m_player.m_calls.clear();
    dectest::PlaybackLogCapture capture;
    ASSERT_EQ(0, Open("twolang.mkv", false, [](TestDecoder &d) {
        d.m_damage = [](AVFormatContext *ic) {
            ic->duration = INT64_MAX / 2;
            ic->chapters[1]->start = INT64_MAX;
            ic->chapters[1]->time_base = AVRational{1, 1};
        };
    }));
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(m_player.m_calls.contains("SetFileLength(2147483647, 2147483647)"))
        << m_player.m_calls.join(", ").toStdString();
    EXPECT_TRUE(log.contains("Chapter 01 found @ [00:00:00.000]->0"));
    EXPECT_TRUE(log.contains("Chapter 02 found @ [2555555555555555:"));
    EXPECT_TRUE(log.contains("]->9200000000000000000")) << log.constData();
}
} // namespace
