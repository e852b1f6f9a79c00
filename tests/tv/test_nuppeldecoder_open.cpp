// Opening old software-encoded recordings: the probe, the header search,
// the first frames, extended data, the seek and adjust tables, audio
// parameters and the read-ahead bit rate.

#include <gtest/gtest.h>

#include "audioplayer.h"
#include "nuppeldecodertest.h"

using namespace nuvtest;

namespace
{
const QByteArray kStream = Frame('S', 'V', 0) + Frame('V', 'N', 0, "x") +
                           Frame('V', 'N', 40, "x");
} // namespace

TEST(NuppelDecoderProbe, ChecksTheFirstElevenBytes)
{
    const struct
    {
        QByteArray bytes;
        bool       ok;
    } cases[] = {
        {"NuppelVideo", true},
        {"ZorvTVVideo", true},
        {QByteArray("ZorvTVVideo\0", 12), true},
        {"ZorvTVVideoX", true},     // the zero byte is not probed
        {"ZorvTVVide", false},      // ten bytes only
        {"zorvTVVideo", false},
        {"NuppelVide0", false},
        {QByteArray(11, '\0'), false},
    };
    for (const auto &c : cases)
    {
        QByteArray buf = c.bytes;
        EXPECT_EQ(NuppelDecoder::CanHandle(buf.data(), buf.size()), c.ok)
            << buf.constData();
    }
}

TEST_F(NuppelDecoderTest, HeaderIsFoundUpToOffset20000)
{
    HeaderSpec noZero;
    noZero.afterMagic = 'X';
    const struct
    {
        QByteArray  before;
        int         result;
        const char *log;
    } cases[] = {
        {QByteArray(), 0, nullptr},
        {QByteArray(20000, '\0'), 0, nullptr},
        {QByteArray(20001, '\0'), -1, "Bad file: '"},
        // Probed as ours, opened at the complete header behind it.
        {FileHeader(noZero) + QByteArray(100, '\0'), 0, nullptr},
    };
    for (const auto &c : cases)
    {
        dectest::PlaybackLogCapture log;
        EXPECT_EQ(Open(c.before + Start() + kStream), c.result) << c.before.size();
        const QByteArray text = log.Collect();
        if (c.log)
        {
            EXPECT_TRUE(text.contains(c.log)) << text.constData();
        }
        else
        {
            EXPECT_EQ(m_dec->GetVideoWidth(), 64);
        }
    }
}

TEST_F(NuppelDecoderTest, BrokenStartsAreRefused)
{
    const struct
    {
        QByteArray  file;
        const char *log;
    } cases[] = {
        {QByteArray(40, 'j'), "Error reading file: "},
        {FileHeader(), "File not big enough for a header"},
        {FileHeader() + kStream, "Illegal file format"},
        {FileHeader() + Frame('D', 'R', 0, QByteArray(10, '\0'), 11),
         "File not big enough for first frame data"},
        {FileHeader() + Frame('D', 'F', 0, QByteArray(10, '\0'), 11),
         "File not big enough for first frame data"},
        // No stream frame within the first 20000 bytes.
        {Start() + QByteArray(20000, '\0'), nullptr},
    };
    for (const auto &c : cases)
    {
        dectest::PlaybackLogCapture log;
        EXPECT_EQ(Open(c.file), -1);
        if (c.log)
        {
            const QByteArray text = log.Collect();
            EXPECT_TRUE(text.contains(c.log)) << c.log << "\n" << text.constData();
        }
    }
}

TEST_F(NuppelDecoderTest, BadPictureSizesAreRefused)
{
    const struct
    {
        int w;
        int h;
    } cases[] = {{0, 48}, {-16, 48}, {65536, 48}, {64, 0}, {64, -2}, {4097, 48}, {64, 4097}};
    for (const auto &c : cases)
    {
        HeaderSpec h;
        h.width = c.w;
        h.height = c.h;
        dectest::PlaybackLogCapture log;
        EXPECT_EQ(Open(Start(h) + kStream), -1);
        EXPECT_TRUE(log.Collect().contains(
            QString("Bad picture size %1x%2 in '").arg(c.w).arg(c.h).toUtf8()));
    }
    HeaderSpec largest;
    largest.width = 4096;
    largest.height = 4096;
    EXPECT_EQ(Open(Start(largest) + kStream, 0), 0);
}

TEST_F(NuppelDecoderTest, GeometryAspectAndOddHeight)
{
    HeaderSpec h;
    h.width = 64;
    h.height = 481;
    h.aspect = 1.0;
    h.keyframedist = 12;
    dectest::PlaybackLogCapture log;
    ASSERT_EQ(Open(Start(h) + kStream), 0);
    EXPECT_TRUE(log.Collect().contains("Incompatible video height, reducing to 480"));
    EXPECT_EQ(m_dec->GetVideoHeight(), 480);
    EXPECT_EQ(m_player->GetVideoHeight(), 481);
    EXPECT_FLOAT_EQ(m_dec->m_currentAspect, 4.0F / 3.0F);
    EXPECT_EQ(m_player->GetKeyframeDistance(), 12);
    EXPECT_EQ(m_dec->GetDecoderName(), "nuppel");
    // No seek table: the map comes from elsewhere.
    EXPECT_EQ(m_dec->m_syncs, 1);
    EXPECT_EQ(m_dec->GetVideoCodecID(), kCodec_NUV_RTjpeg);
    EXPECT_TRUE(m_dec->GetVideoCodecName().isEmpty());

    const struct
    {
        double stored;
        float  read;
    } aspects[] = {{0.9995, 4.0F / 3.0F}, {1.0009, 4.0F / 3.0F}, {0.999, 0.999F},
                   {1.001, 1.001F}, {1.7777, 1.7777F}};
    for (const auto &a : aspects)
    {
        h.height = 48;
        h.aspect = a.stored;
        ASSERT_EQ(Open(Start(h) + kStream), 0);
        EXPECT_FLOAT_EQ(m_dec->m_currentAspect, a.read) << a.stored;
    }
}

TEST_F(NuppelDecoderTest, BadExtendedFrameIsSkipped)
{
    dectest::PlaybackLogCapture log;
    ASSERT_EQ(Open(Start() + Frame('X', 0, 0, QByteArray(515, '\0')) + kStream), 0);
    EXPECT_TRUE(log.Collect().contains("Corrupt file.  Bad extended frame."));
    EXPECT_FALSE(m_dec->HasExtendedData());
    EXPECT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().size(), 1);
}

TEST_F(NuppelDecoderTest, SeekTableFillsThePositionMap)
{
    // 13 bytes: one whole entry.
    ASSERT_EQ(Open(WithTables(kStream, SeekEntry(1234, 2) + "z", QByteArray())), 1);
    ASSERT_EQ(m_dec->m_positionMap.size(), 1U);
    EXPECT_EQ(m_dec->m_positionMap[0].index, 2);
    EXPECT_EQ(m_dec->m_positionMap[0].adjFrame, 60);
    EXPECT_EQ(m_dec->m_positionMap[0].pos, 1234);
    EXPECT_EQ(m_dec->m_frameToDurMap.value(60), 2400U);
    EXPECT_EQ(m_dec->GetTotalLength(), 2);
    EXPECT_EQ(m_dec->GetTotalFrames(), 60);
    EXPECT_TRUE(m_player->m_calls.contains("SetFileLength(2, 60)"));
    EXPECT_EQ(m_dec->m_syncs, 0);

    // 1 to 11 bytes: no entry, yet a complete (empty) map.
    for (int n = 1; n <= 11; ++n)
    {
        ASSERT_EQ(Open(WithTables(kStream, QByteArray(n, 'q'), QByteArray())), 1) << n;
        EXPECT_TRUE(m_dec->m_positionMap.empty());
        EXPECT_TRUE(m_dec->m_hasFullPositionMap);
        EXPECT_EQ(m_dec->GetTotalLength(), 0);
        EXPECT_TRUE(m_player->m_calls.contains("SetFileLength(0, 0)"));
    }

    // A stated length beyond the file: only the entries that were read.
    ASSERT_EQ(Open(WithTables(kStream, SeekEntry(10, 1) + SeekEntry(20, 2),
                              QByteArray(), ExtSpec(), HeaderSpec(), 1200)), 1);
    EXPECT_EQ(m_dec->m_positionMap.size(), 2U);
}

TEST_F(NuppelDecoderTest, TableProblemsAreLoggedAndIgnored)
{
    {
        dectest::PlaybackLogCapture log;
        EXPECT_EQ(Open(WithTables(kStream, QByteArray(), QByteArray())), 0);
        EXPECT_TRUE(log.Collect().contains("0 length seek table"));
    }
    {
        // The table offset points at a stream frame.
        ExtSpec ext;
        ext.seekTable = 72 + 28 + 12 + 516;
        const QByteArray file = Start() + Frame('X', 0, 0, ExtendedData(ext)) + kStream;
        dectest::PlaybackLogCapture log;
        EXPECT_EQ(Open(file), 0);
        EXPECT_TRUE(log.Collect().contains("Invalid seektable (frametype 83)"));
        EXPECT_TRUE(m_dec->m_positionMap.empty());
    }
    {
        // Without a key-frame distance no entry has a frame.
        HeaderSpec h;
        h.keyframedist = 0;
        EXPECT_EQ(Open(WithTables(kStream, SeekEntry(1, 1), QByteArray(), ExtSpec(), h)), 0);
        EXPECT_TRUE(m_dec->m_positionMap.empty());
    }
    {
        // An adjust table too short for one entry adjusts nothing.
        EXPECT_EQ(Open(WithTables(kStream, SeekEntry(1, 1), QByteArray(4, 'a'))), 1);
        EXPECT_TRUE(m_dec->HasKeyFrameAdjustTable());
        EXPECT_EQ(m_dec->GetTotalFrames(), 30);
    }
}

TEST_F(NuppelDecoderTest, AdjustTableShiftsFramesAndTotals)
{
    const QByteArray seek = SeekEntry(100, 1) + SeekEntry(200, 2) + SeekEntry(300, 3);
    // Two entries for frame 30: the later one moves the map, both count.
    const QByteArray adjust = AdjustEntry(5, 30) + AdjustEntry(7, 30) + AdjustEntry(2, 60);
    ASSERT_EQ(Open(WithTables(kStream, seek, adjust)), 1);
    EXPECT_TRUE(m_dec->HasKeyFrameAdjustTable());
    ASSERT_EQ(m_dec->m_positionMap.size(), 3U);
    EXPECT_EQ(m_dec->m_positionMap[0].adjFrame, 23);
    EXPECT_EQ(m_dec->m_positionMap[1].adjFrame, 51);
    EXPECT_EQ(m_dec->m_positionMap[2].adjFrame, 81);
    EXPECT_EQ(m_dec->GetTotalFrames(), 90 - 14);
    EXPECT_EQ(m_dec->GetTotalLength(), 3);
    EXPECT_TRUE(m_player->m_calls.contains("SetFileLength(3, 76)"));
    // Durations stay those of the unadjusted frames.
    EXPECT_EQ(m_dec->m_frameToDurMap.value(90), 3600U);
}

TEST_F(NuppelDecoderTest, ReadAheadBitrateFromExtendedData)
{
    const struct
    {
        const char *fourcc;
        int         lavc;
        uint        kbps;
    } cases[] = {
        {"DIVX", 400000, 1000}, {"DIVX", 1500000, 1500}, {"RJPG", 9000000, 1000},
        {"DIVX", -5000000, 1000},
    };
    for (const auto &c : cases)
    {
        ExtSpec ext;
        ext.video = c.fourcc;
        ext.lavcBitrate = c.lavc;
        dectest::PlaybackLogCapture log;
        ASSERT_GE(Open(Start() + Frame('X', 0, 0, ExtendedData(ext)) + kStream), 0);
        EXPECT_EQ(m_dec->m_bitrate, c.kbps) << c.fourcc << " " << c.lavc;
        EXPECT_TRUE(log.Collect().contains(
            QString("Setting bitrate to %1 Kb/s").arg(c.kbps).toUtf8()));
        EXPECT_EQ(m_dec->GetVideoCodecID(),
                  qstrcmp(c.fourcc, "DIVX") == 0 ? kCodec_NUV_MPEG4 : kCodec_NUV_RTjpeg);
    }
}

TEST_F(NuppelDecoderTest, AudioParametersFromExtendedData)
{
    const struct
    {
        int bits;
        int format;
    } cases[] = {{8, kFormatU8}, {16, kFormatS16}, {24, kFormatS24}, {32, kFormatS32},
                 {12, kFormatNone}};
    for (const auto &c : cases)
    {
        ExtSpec ext;
        ext.rate = 48000;
        ext.bits = c.bits;
        ext.channels = 6;
        ASSERT_GE(Open(Start() + Frame('X', 0, 0, ExtendedData(ext)) + kStream), 0);
        const QStringList calls = m_player->GetAudio()->Log().Calls();
        EXPECT_TRUE(calls.contains("SetEffDsp(4410000)")) << calls.join("; ").toStdString();
        EXPECT_TRUE(calls.contains("SetEffDsp(4800000)"));
        EXPECT_TRUE(calls.contains(
            QString("SetAudioParams(%1, 6, 6, 0, 48000, 0, -1)").arg(c.format)))
            << c.bits << ": " << calls.join("; ").toStdString();
        EXPECT_EQ(m_dec->GetEffectiveAudioRate(), 4800000);
    }
}

TEST_F(NuppelDecoderTest, AudioRateIsScannedForWithoutExtendedData)
{
    // Foreign bytes, an oversized first-frame payload and an oversized
    // packet before the rate: skipped, not read.
    const QByteArray file =
        FileHeader() + Frame('D', 'R', 0, QByteArray(11 * 1024 * 1024, 'd')) +
        Frame('V', 'N', 0, "x") + QByteArray(5, '\0') +
        Frame('T', 'a', 0, QByteArray(11 * 1024 * 1024, 't')) +
        Frame('S', 'A', 0) + Frame('S', 'A', 4800000) + Frame('V', 'N', 40, "x");
    dectest::PlaybackLogCapture log;
    ASSERT_EQ(Open(file), 0);
    const QByteArray text = log.Collect();
    EXPECT_EQ(text.count("Searching for frame header."), 1);
    EXPECT_EQ(m_dec->GetEffectiveAudioRate(), 4800000);
    EXPECT_TRUE(m_player->GetAudio()->Log().Calls().contains("SetEffDsp(4800000)"));
    // Reading starts at the first stream frame again.
    ASSERT_TRUE(m_dec->GetFrame(kDecodeVideo));
    EXPECT_EQ(Decoded().size(), 1);
}

TEST_F(NuppelDecoderTest, PlayerOpensOurFilesWithThisDecoder)
{
    ZorvPlayer player;
    QByteArray probe = Start().left(2048);
    player.CreateDecoder(probe.data(), probe.size());
    ASSERT_NE(dynamic_cast<NuppelDecoder *>(player.GetDecoder()), nullptr);
    QByteArray other(2048, 'x');
    player.SetDecoder(nullptr);
    player.CreateDecoder(other.data(), other.size());
    EXPECT_EQ(player.GetDecoder(), nullptr);
}
