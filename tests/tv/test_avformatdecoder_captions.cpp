// Closed captions of the libav decoder: caption blocks to the 608 and 708
// decoders, the caption tracks from the PMT and from the services seen,
// and A/53 captions of a real MPEG-2 stream.

#include "avcaptionstest.h"

#include <QDateTime>
#include <QFile>

#include <set>

#include "mediamaker.h"
#include "mpegtestutil.h"
#include "tempdir.h"

#include "fileringbuffer.h"

namespace avcapttest
{
namespace
{
using mpegtest::Concat;
using mpegtest::Descriptor;
using mpegtest::MakeSection;
using mpegtest::PmtBody;
using mpegtest::PmtStream;

// One caption service of a caption service descriptor: a 708 service
// number, or a 608 service on line 21 field 0 (CC1) or 1 (CC3).
struct Service
{
    const char *lang;
    bool        digital;
    int         number;     // 708 service, or the line-21 field
    bool        easyReader {false};
    bool        wide {false};
};

Bytes CaptionDescriptor(const std::vector<Service> &services)
{
    Bytes payload = {uint8_t(0xe0 | services.size())};
    for (const Service &s : services)
    {
        payload.insert(payload.end(), s.lang, s.lang + 3);
        payload.push_back(s.digital ? uint8_t(0xc0 | (s.number & 0x3f))
                                    : uint8_t(0x7e | (s.number & 1)));
        payload.push_back(uint8_t((s.easyReader ? 0x80 : 0) | (s.wide ? 0x40 : 0) | 0x3f));
        payload.push_back(0xff);
    }
    return Descriptor(0x86, payload);
}

// A PMT of an MPEG-2 video stream (and an audio one) whose video carries
// these caption descriptors; the program loop carries its own.
Bytes CaptionPmt(const Bytes &videoDesc, const Bytes &programDesc = {},
                 uint8_t videoType = 0x02)
{
    return MakeSection(0x02, 1, PmtBody(0x100, programDesc,
                                        {{0x04, 0x101, {}}, {videoType, 0x100, videoDesc}}));
}

class CaptionData : public CaptionTest
{
  protected:
    void Seen608(std::initializer_list<int> channels)
    {
        std::array<bool, 4> seen {};
        for (int c : channels)
            seen[size_t(c - 1)] = true;
        m_dec->m_ccd608->ScriptServicesSeen(seen);
    }
    void Seen708(std::initializer_list<int> services)
    {
        std::array<bool, 64> seen {};
        for (int s : services)
            seen[size_t(s)] = true;
        m_dec->m_ccd708->ScriptServicesSeen(seen);
    }
    void Decode(const Bytes &block, bool scte = false)
    {
        m_dec->DecodeCaptionData(block.data(), static_cast<uint>(block.size()), scte);
    }
};

// A 608 pair for field 0: "Hi" with odd parity on both bytes.
const Bytes kPair608 = {0x41, 0xFF, 0xFC, 0xC8, 0xE9};

struct BlockCase
{
    const char *name;
    Bytes       block;
    bool        scte;
    QStringList calls608;
    QStringList calls708;
};

TEST_F(CaptionData, BlocksReachTheirDecoders)
{
    m_dec->m_lastCcPtsu = 2'000'500;
    const BlockCase cases[] = {
        {"process flag clear", {0x01, 0xFF, 0xFC, 0xC8, 0xE9}, false, {}, {}},
        {"count longer than the block", {0x42, 0xFF, 0xFC, 0xC8, 0xE9, 0xFC, 0xC8}, false, {}, {}},
        {"empty block", {}, false, {}, {}},
        {"608 field 0 and field 1", {0x42, 0xFF, 0xFC, 0xC8, 0xE9, 0xFD, 0x80, 0x80}, false,
         {"FormatCCField(2000, 0, 0xe9c8)", "FormatCCField(2000, 1, 0x8080)"}, {}},
        {"708 start, continuation, invalid end", {0x44, 0xFF, 0xFF, 0x02, 0x21, 0xFE, 0x41, 0x42,
                                                  0xFE, 0x43, 0x44, 0xFA, 0x00, 0x00},
         false, {}, {"AddBytePair(3, 0x02, 0x21)", "AddBytePair(2, 0x41, 0x42)",
                     "AddBytePair(2, 0x43, 0x44)", "EndPacket"}},
        {"invalid 608 triple ends nothing", {0x41, 0xFF, 0xF8, 0x80, 0x80}, false, {}, {}},
        // Field 0 XDS start code (0x01 0x03): moved to field 1 after a flush.
        {"SCTE XDS in field 0", {0x41, 0xFF, 0xFC, 0x01, 0x83}, true,
         {"FormatCCPair(0, -1, -1)", "FormatCCField(2000, 1, 0x8301)"}, {}},
        {"ATSC XDS code stays in field 0", {0x41, 0xFF, 0xFC, 0x01, 0x83}, false,
         {"FormatCCField(2000, 0, 0x8301)"}, {}},
        // In SCTE data type 2 repeats a field: the other one than the
        // last (field 0, from the row before).
        {"SCTE repeated field", {0x41, 0xFF, 0xFE, 0x80, 0x80}, true,
         {"FormatCCField(2000, 1, 0x8080)"}, {}},
    };
    for (const BlockCase &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_dec->ClearCalls();
        Seed("captiondata", c.name, Concat({{uint8_t(c.scte ? 0x1f : 0x1e), 0xff}, c.block}));
        Decode(c.block, c.scte);
        EXPECT_EQ(c.calls608, m_dec->Calls608());
        EXPECT_EQ(c.calls708, m_dec->Calls708());
    }
}

TEST_F(CaptionData, BadParityIsLoggedAndDropped)
{
    CaptionLogCapture capture;
    // 0x14 has an even number of bits.
    Decode({0x42, 0xFF, 0xFC, 0x14, 0x20, 0xFC, 0xC8, 0xE9});
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("VBI: Bad parity in EIA-608 data (2014)")) << log.constData();
    EXPECT_EQ(QStringList({"FormatCCField(0, 0, 0xe9c8)"}), m_dec->Calls608());
}

TEST_F(CaptionData, SplitWalksEveryBlockAndStopsAtACutOne)
{
    // Two whole blocks, then one whose count runs past the end.
    const Bytes bytes = Concat({{0x41, 0xFF, 0xFC, 0xC8, 0xE9},
                                {0x41, 0xFF, 0xFF, 0x02, 0x21},
                                {0x45, 0xFF, 0xFC, 0x80, 0x80}});
    m_dec->DecodeCaptionBlocks(bytes.data(), bytes.size(), false);
    EXPECT_EQ(QStringList({"FormatCCField(0, 0, 0xe9c8)"}), m_dec->Calls608());
    EXPECT_EQ(QStringList({"AddBytePair(3, 0x02, 0x21)"}), m_dec->Calls708());
}

TEST_F(CaptionData, PmtServicesNumberTheirLanguages)
{
    CaptionLogCapture capture;
    m_dec->SetPmt(CaptionPmt(CaptionDescriptor({{"eng", true, 1},
                                                {"eng", true, 2, true, false},
                                                {"eng", true, 3}, {"spa", false, 1}})));
    m_dec->ScanATSCCaptionStreams(1);
    m_dec->UpdateATSCCaptionTracks();
    const QByteArray log = capture.Collect();

    EXPECT_EQ(QStringList({"1:eng:0", "2:eng:1", "3:eng:2"}), m_dec->Tracks(kTrackTypeCC708));
    EXPECT_EQ(QStringList({"3:spa:0"}), m_dec->Tracks(kTrackTypeCC608));
    const DecoderStreamInfo &easy = m_dec->m_tracks[kTrackTypeCC708][1];
    EXPECT_EQ(1, easy.m_streamIndex);
    EXPECT_TRUE(easy.m_easyReader);
    EXPECT_FALSE(easy.m_wideAspectRatio);
    EXPECT_TRUE(log.contains("EIA-708 caption service #2 is in the English language."))
        << log.constData();
    EXPECT_TRUE(log.contains("EIA-608 caption service #3 is in the Spanish; Castilian language."));
}

TEST_F(CaptionData, PmtWithoutVideoOrWithoutPmtGivesNoTracks)
{
    // The descriptors sit on an audio stream and in the program loop: with
    // no video stream to look at, none count.
    const Bytes desc = CaptionDescriptor({{"eng", true, 1}});
    m_dec->SetPmt(MakeSection(0x02, 1, PmtBody(0x100, desc, {{0x04, 0x101, desc}})));
    m_dec->ScanATSCCaptionStreams(0);
    m_dec->UpdateATSCCaptionTracks();
    EXPECT_TRUE(m_dec->m_tracks[kTrackTypeCC708].empty());

    CaptionLogCapture capture;
    m_dec->SetPmt({});
    m_dec->ScanATSCCaptionStreams(0);
    EXPECT_TRUE(capture.Collect().contains("ScanATSCCaptionStreams() called with no PMT"));

    // A copy cut short of its section length is no PMT either.
    Bytes cut = CaptionPmt(desc);
    cut.resize(cut.size() - 6);
    m_dec->SetPmt(cut);
    m_dec->ScanATSCCaptionStreams(0);
    m_dec->UpdateATSCCaptionTracks();
    EXPECT_TRUE(m_dec->m_tracks[kTrackTypeCC708].empty());
}

TEST_F(CaptionData, ProgramLevelDescriptorsCountToo)
{
    m_dec->SetPmt(CaptionPmt({}, CaptionDescriptor({{"fre", true, 5}})));
    m_dec->ScanATSCCaptionStreams(0);
    m_dec->UpdateATSCCaptionTracks();
    EXPECT_EQ(QStringList({"5:fre:0"}), m_dec->Tracks(kTrackTypeCC708));
}

TEST_F(CaptionData, SeenServicesTakeLanguagesFrom708)
{
    m_dec->SetPmt(CaptionPmt(CaptionDescriptor({{"eng", true, 1}, {"spa", true, 2}})));
    Seen608({1, 2, 3, 4});
    Decode(kPair608);

    EXPECT_EQ(QStringList({"1:eng:0", "2:und:0", "3:spa:0", "4:und:1"}),
              m_dec->Tracks(kTrackTypeCC608));
    EXPECT_EQ(QStringList({"1:eng:0", "2:spa:0"}), m_dec->Tracks(kTrackTypeCC708));
    EXPECT_EQ(iso639_str3_to_key("spa"), m_dec->GetCaptionLanguage(kTrackTypeCC708, 2));
    EXPECT_EQ(-1, m_dec->GetCaptionLanguage(kTrackTypeCC708, 9));
}

TEST_F(CaptionData, CC1WithoutA708ServiceIsUndetermined)
{
    Seen608({1});
    Decode(kPair608);
    EXPECT_EQ(QStringList({"1:und:0"}), m_dec->Tracks(kTrackTypeCC608));
}

TEST_F(CaptionData, StreamAndPmtServicesMergeInServiceOrder)
{
    CaptionLogCapture capture;
    m_dec->SetPmt(CaptionPmt(CaptionDescriptor({{"eng", false, 0}, {"eng", true, 2},
                                                {"eng", true, 4}})));
    Seen708({1, 2, 3});
    Seen608({1});
    m_dec->RefreshCaptionTracks(false, true);

    // Service 2 is both announced and seen: one track, from the PMT.
    EXPECT_EQ(QStringList({"1:und:0", "2:eng:0", "3:und:1", "4:eng:1"}),
              m_dec->Tracks(kTrackTypeCC708));
    EXPECT_EQ(QStringList({"1:eng:0"}), m_dec->Tracks(kTrackTypeCC608));
    const DecoderStreamInfo &seen = m_dec->m_tracks[kTrackTypeCC708][0];
    EXPECT_TRUE(seen.m_wideAspectRatio);
    EXPECT_FALSE(seen.m_easyReader);

    // On equal numbers the PMT's entry goes first.
    const QByteArray log = capture.Collect();
    const int pmt608 = log.indexOf("EIA-608 caption service #1 ");
    const int seen708 = log.indexOf("EIA-708 caption service #1 ");
    ASSERT_GE(pmt608, 0) << log.constData();
    EXPECT_LT(pmt608, seen708);
}

TEST_F(CaptionData, SeenTracksComeAndGoAnnouncedOnesStay)
{
    // CC3 is announced; CC1 only shows up in the stream.
    m_dec->SetPmt(CaptionPmt(CaptionDescriptor({{"deu", false, 1}})));
    m_dec->ScanATSCCaptionStreams(0);
    m_dec->UpdateATSCCaptionTracks();
    EXPECT_EQ(QStringList({"3:ger:0"}), m_dec->Tracks(kTrackTypeCC608));

    Seen608({1, 3});
    Decode(kPair608);
    EXPECT_EQ(QStringList({"1:und:0", "3:ger:0"}), m_dec->Tracks(kTrackTypeCC608));
    // What counts as seen is what the decoder saw in the last 15 seconds.
    EXPECT_TRUE(m_dec->m_ccd608->Log().Calls().contains("ServicesSeen(15)"));

    Seen608({});
    Decode(kPair608);
    EXPECT_EQ(QStringList({"3:ger:0"}), m_dec->Tracks(kTrackTypeCC608));

    // 708 services are checked when 708 data comes.
    Seen708({7});
    Decode({0x41, 0xFF, 0xFF, 0x02, 0x21});
    EXPECT_EQ(QStringList({"7:und:0"}), m_dec->Tracks(kTrackTypeCC708));
    Seen708({});
    Decode({0x41, 0xFF, 0xFF, 0x02, 0x21});
    EXPECT_TRUE(m_dec->Tracks(kTrackTypeCC708).isEmpty());
}

TEST_F(CaptionData, NothingChangedLeavesTheTracksAlone)
{
    Seen608({1});
    Decode(kPair608);
    // A track the player holds on to is not rebuilt while nothing changes.
    m_dec->m_tracks[kTrackTypeCC608][0].m_forced = true;
    Decode(kPair608);
    ASSERT_EQ(1U, m_dec->m_tracks[kTrackTypeCC608].size());
    EXPECT_TRUE(m_dec->m_tracks[kTrackTypeCC608][0].m_forced);
}

// ---- A/53 captions of a real MPEG-2 transport stream

class A53Captions : public CaptionTest
{
  protected:
    static QString File(void)
    {
        static TempDir dir;
        static const QString path = dir.FilePath("a53.ts");
        static const std::string err = [] {
            mediatest::StreamSpec video {true, "mpeg2video", 64, 48, 25, 1, 0, ""};
            video.a53Captions = true;
            std::string e = mediatest::MakeMedia(path, {"mpegts", {video}, 2.0, {}, false});
            QFile f(path);
            if (e.empty() && f.open(QIODevice::ReadWrite))
                f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                              QFileDevice::FileModificationTime);
            return e;
        }();
        EXPECT_EQ("", err);
        return path;
    }
};

class BendDecoder : public CaptionDecoder
{
  public:
    using CaptionDecoder::CaptionDecoder;
    int ReadPacket(AVFormatContext *ctx, AVPacket *pkt, bool &store) override
    {
        const int ret = AvFormatDecoder::ReadPacket(ctx, pkt, store);
        if (ret >= 0 && pkt->pts != AV_NOPTS_VALUE &&
            ctx->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            const AVStream *st = ctx->streams[pkt->stream_index];
            m_packetMs.insert(static_cast<int64_t>(
                av_q2d(st->time_base) * static_cast<double>(pkt->pts) * 1000000) / 1000);
        }
        return ret;
    }
    std::set<int64_t> m_packetMs;
};

TEST_F(A53Captions, PairsReachThe608DecoderTimedByTheVideo)
{
    const QString path = File();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray probe = f.read(32768);
    FileRingBuffer rb(path, false, false, RingBuffer::kDefaultOpenTimeout);
    m_dec.reset();
    auto *dec = new BendDecoder(&m_player, ProgramInfo(), kNoFlags);
    m_dec.reset(dec);
    ASSERT_GE(dec->OpenFile(&rb, false, probe.data(), probe.size()), 0);
    m_player.CreateVideoFrames(8);

    std::array<bool, 4> cc1 {true, false, false, false};
    dec->m_ccd608->ScriptServicesSeen(cc1);
    std::array<bool, 64> svc1 {};
    svc1[1] = true;
    dec->m_ccd708->ScriptServicesSeen(svc1);

    bool firstPicture = true;
    int pictures = 0;
    for (int calls = 0; calls < 1000 && dec->GetFrame(kDecodeAV); ++calls)
    {
        // The services show up with the first picture's captions.
        if (firstPicture && !dec->Calls608().isEmpty())
        {
            firstPicture = false;
            EXPECT_EQ(QStringList({"1:und:0"}), dec->Tracks(kTrackTypeCC608));
            EXPECT_EQ(QStringList({"1:und:0"}), dec->Tracks(kTrackTypeCC708));
        }
        for (VideoFrame *frame : m_player.GetDecodedVideoFrames())
        {
            ++pictures;
            m_player.DiscardVideoFrame(frame);
        }
    }

    // Every decoded picture's pair, in order, each timed by a video packet.
    // (The decoder holds one picture back, which the end of the file
    // leaves there.)
    const QStringList calls = dec->Calls608();
    ASSERT_GE(pictures, 49);
    ASSERT_EQ(pictures, calls.size());
    int64_t last = -1;
    for (int n = 0; n < calls.size(); ++n)
    {
        const QString &call = calls[n];
        ASSERT_TRUE(call.startsWith("FormatCCField(")) << call.toStdString();
        const QStringList args = call.mid(14, call.size() - 15).split(", ");
        EXPECT_EQ(QString("0x%1").arg(mediatest::A53Word608(n), 4, 16, QChar('0')), args[2]);
        EXPECT_EQ("0", args[1]);
        const int64_t tc = args[0].toLongLong();
        EXPECT_EQ(1U, dec->m_packetMs.count(tc)) << tc;
        EXPECT_GE(tc, last);
        last = tc;
    }
    const QStringList calls708 = dec->Calls708();
    ASSERT_EQ(2 * pictures, calls708.size());
    EXPECT_EQ("AddBytePair(3, 0x05, 0x21)", calls708[10]);
    EXPECT_EQ("AddBytePair(2, 0x41, 0x42)", calls708[11]);
}
} // namespace
} // namespace avcapttest
