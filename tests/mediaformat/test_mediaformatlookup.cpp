#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/version.h>
}

#include "mediaformatlookup.h"
#include "tsdemuxtestutil.h"

using namespace tsdemux;

namespace {

// Clean 188-byte packets: PAT, PMT and null packets.
Bytes CleanPackets(int count)
{
    TsWriter w;
    while (int(w.m_out.size()) < count * 188)
    {
        WriteTables(w);
        w.Payload(0x1fff, Bytes(184, 0xff), false);
    }
    w.m_out.resize(size_t(count) * 188);
    return w.m_out;
}

// A probe buffer over the bytes, with the zero padding probes may read.
struct ProbeBuffer
{
    ProbeBuffer(const Bytes &buf, const char *filename = "")
        : m_padded(buf)
    {
        m_padded.resize(buf.size() + AVPROBE_PADDING_SIZE, 0);
        m_pd.filename = filename;
        m_pd.buf = m_padded.data();
        m_pd.buf_size = int(buf.size());
    }
    Bytes       m_padded;
    AVProbeData m_pd {};
};

int Score(const Bytes &buf)
{
    const ProbeBuffer probe(buf);
    return MediaFormatFindInputFormat("mpegts")->read_probe(&probe.m_pd);
}

const AVInputFormat *Probe(const Bytes &buf, int *score)
{
    const ProbeBuffer probe(buf);
    return MediaFormatProbeInputFormat(&probe.m_pd, 1, score);
}

} // namespace

TEST(MediaFormatLookup, OurDemuxerDeclaresItselfAndTheStockOneStaysReachable)
{
    const AVInputFormat *ours = MediaFormatFindInputFormat("mpegts");
    const AVInputFormat *stock = MediaFormatFindInputFormat("mpegts-ffmpeg");
    ASSERT_NE(nullptr, ours);
    ASSERT_NE(nullptr, stock);
    EXPECT_NE(ours, stock);
    EXPECT_TRUE(MediaFormatIsOurDemuxer(ours));
    EXPECT_FALSE(MediaFormatIsOurDemuxer(stock));
    EXPECT_STREQ("mpegts", ours->name);
    EXPECT_STREQ("MPEG-2 transport stream format", ours->long_name);
    EXPECT_EQ(0x208, ours->flags);
    EXPECT_EQ(nullptr, ours->extensions);
    EXPECT_EQ(stock, av_find_input_format("mpegts"));
    // Other names go to the stock lookup.
    EXPECT_EQ(av_find_input_format("mpeg"), MediaFormatFindInputFormat("mpeg"));
    EXPECT_EQ(nullptr, MediaFormatFindInputFormat("no-such-format"));
}

TEST(MediaFormatLookup, ProbeScoresAsTheSyncPatternSays)
{
    struct Case
    {
        const char *name;
        Bytes       buf;
        int         score;
    };
    const Bytes eleven = CleanPackets(11);
    // A 4-byte time code before each packet.
    Bytes dvhs;
    const Bytes clean = CleanPackets(60);
    for (size_t i = 0; i < clean.size(); i += 188)
    {
        dvhs.insert(dvhs.end(), { 0x00, 0x01, 0x02, 0x03 });
        dvhs.insert(dvhs.end(), clean.begin() + long(i), clean.begin() + long(i + 188));
    }
    const Case cases[] = {
        { "under ten units", CleanPackets(10), -1 },             // 1880 < 2040
        { "just under 2040 bytes", Bytes(eleven.begin(), eleven.begin() + 2039), -1 },
        { "clean packets", CleanPackets(60), 100 },
        { "zeros", Bytes(188 * 60, 0), -1 },
        { "192-byte packets", dvhs, 100 },
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.score, Score(c.buf)) << c.name;
}

TEST(MediaFormatLookup, ProbePrefersOursOnATieWithTheStockDemuxer)
{
    const Bytes ts = CleanPackets(60);
    int score = 0;
    const AVInputFormat *fmt = Probe(ts, &score);
    EXPECT_TRUE(MediaFormatIsOurDemuxer(fmt));
    EXPECT_EQ(100, score);

    // The stock probe alone scores the same buffer 100 with its own record.
    const ProbeBuffer probe(ts);
    int stockScore = 0;
    EXPECT_EQ(av_find_input_format("mpegts"), av_probe_input_format3(&probe.m_pd, 1, &stockScore));
    EXPECT_EQ(100, stockScore);

    // Behind an ID3v2 tag the stream is still ours.
    Bytes tagged = { 'I', 'D', '3', 4, 0, 0, 0, 0, 0, 20 };
    tagged.insert(tagged.end(), 20, 0);
    tagged.insert(tagged.end(), ts.begin(), ts.end());
    EXPECT_TRUE(MediaFormatIsOurDemuxer(Probe(tagged, &score)));
}

TEST(MediaFormatLookup, OtherTiesAndOtherWinnersAreLeftAlone)
{
    // Two stock formats claim the ".sub" extension of an empty buffer: a
    // tie that stays undecided.
    const ProbeBuffer empty(Bytes(), "x.sub");
    int score = 0;
    EXPECT_EQ(nullptr, MediaFormatProbeInputFormat(&empty.m_pd, 1, &score));
    EXPECT_EQ(1, score);

    // A program stream is the stock "mpeg" demuxer's.
    Bytes ps;
    for (int i = 0; i < 40; ++i)
    {
        const Bytes pack = { 0x00, 0x00, 0x01, 0xba, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01,
                             0x01, 0x89, 0xc3, 0xf8 };
        ps.insert(ps.end(), pack.begin(), pack.end());
        const Bytes pes = MakePes(0xe0, Pattern(100, uint8_t(i)), 3600 * i);
        ps.insert(ps.end(), pes.begin(), pes.end());
    }
    const AVInputFormat *fmt = Probe(ps, &score);
    ASSERT_NE(nullptr, fmt);
    EXPECT_FALSE(MediaFormatIsOurDemuxer(fmt));
}

TEST(MediaFormatLookup, AnotherLoadedLibraryLeavesTheStockDemuxer)
{
    AvLogCapture log;
    MediaFormatSetLoadedVersionForTest(AV_VERSION_INT(LIBAVFORMAT_VERSION_MAJOR,
                                                      LIBAVFORMAT_VERSION_MINOR + 1, 100));
    const AVInputFormat *fmt = MediaFormatFindInputFormat("mpegts");
    int score = 0;
    const AVInputFormat *probed = Probe(CleanPackets(60), &score);
    MediaFormatSetLoadedVersionForTest(0);

    EXPECT_EQ(av_find_input_format("mpegts"), fmt);
    EXPECT_EQ(av_find_input_format("mpegts"), probed);
    EXPECT_TRUE(log.Has("the mpegts demuxer needs")) << log.Lines();
    EXPECT_TRUE(MediaFormatIsOurDemuxer(MediaFormatFindInputFormat("mpegts")));
}
