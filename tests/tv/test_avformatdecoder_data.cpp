// Teletext, VBI lines, DVB data units, carousel sections and subtitles of
// the libav decoder.

#include "avcaptionstest.h"

#include <QDateTime>
#include <QFile>

#include "fileringbuffer.h"
#include "mediamaker.h"
#include "mpegtestutil.h"
#include "subtitlereader.h"
#include "tempdir.h"

namespace avcapttest
{
namespace
{
using mpegtest::Concat;
using mpegtest::Descriptor;
using mpegtest::MakeSection;
using mpegtest::PmtBody;

class DataStreams : public CaptionTest
{
  protected:
    QStringList TeletextCalls(void) const { return m_dec->m_ttd->Log().Calls(); }
    QStringList ItvCalls(void) { return m_player.m_itv.Log().Calls(); }
};

// ---- VBI lines

// One 43-byte VBI record of a type with two data bytes.
Bytes Record(uint8_t type, uint8_t b1 = 0, uint8_t b2 = 0)
{
    Bytes r(43, 0);
    r[0] = type;
    r[1] = b1;
    r[2] = b2;
    return r;
}

Bytes MaskHeader(uint64_t mask)
{
    Bytes h = {'t', 'v', '0'};
    for (int i = 0; i < 8; ++i)
        h.push_back(uint8_t(mask >> (8 * i)));
    return h;
}

TEST_F(DataStreams, FullVbiPacketReadsAllLineSlots)
{
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, kDataCodecMpeg2Vbi);
    m_dec->m_lastCcPtsu = 1'000'000;

    // Slot 15 is line 21 of field 0, slot 33 line 21 of field 1; slot 14
    // (line 20) carries a caption type that is not on line 21.
    Bytes pkt = {'T', 'V', '0'};
    for (int slot = 0; slot < 36; ++slot)
    {
        switch (slot)
        {
            case 0:  pkt = Concat({pkt, Record(0x01)}); break;
            case 10: pkt = Concat({pkt, Record(0x05)}); break;
            case 14: pkt = Concat({pkt, Record(0x04, 0xC8, 0xE9)}); break;
            case 15: pkt = Concat({pkt, Record(0x04, 0xC8, 0xE9)}); break;
            case 33: pkt = Concat({pkt, Record(0x04, 0x80, 0x80)}); break;
            case 35: pkt = Concat({pkt, Record(0xF7)}); break;
            default: pkt = Concat({pkt, Record(0x00)}); break;
        }
    }
    // A 37th record is not part of the packet's lines.
    pkt = Concat({pkt, Record(0x07)});

    Seed("vbidata", "full", pkt);
    Packet p(pkt, st->index);
    m_dec->ProcessVBIDataPacket(st, p.pkt);

    EXPECT_EQ(QStringList({"Decode(0)"}), TeletextCalls());
    EXPECT_EQ(QStringList({"DecodeVPS", "FormatCCField(1000, 0, 0xe9c8)",
                           "FormatCCField(1033, 1, 0x8080)", "DecodeWSS"}),
              m_dec->Calls608());
    EXPECT_EQ(1'000'000 + 2 * 33367, m_dec->m_lastCcPtsu);
    // The first teletext line makes the menu track of the stream.
    ASSERT_EQ(1U, m_dec->m_tracks[kTrackTypeTeletextMenu].size());
    EXPECT_EQ(st->index, m_dec->m_tracks[kTrackTypeTeletextMenu][0].m_streamIndex);
}

TEST_F(DataStreams, MaskedVbiPacketFollowsItsMask)
{
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, kDataCodecMpeg2Vbi);
    // Slot 15 (line 21, field 0) with bad parity, then slot 20 (VPS line).
    const Bytes pkt = Concat({MaskHeader((1ULL << 15) | (1ULL << 20)),
                              Record(0x04, 0x14, 0x20), Record(0x05)});
    Seed("vbidata", "masked", pkt);
    CaptionLogCapture capture;
    Packet p(pkt, st->index);
    m_dec->ProcessVBIDataPacket(st, p.pkt);
    EXPECT_EQ(QStringList({"DecodeVPS"}), m_dec->Calls608());
    // The clock runs on with a bad line.
    EXPECT_EQ(33367, m_dec->m_lastCcPtsu);
    EXPECT_TRUE(capture.Collect().contains("VBI: Bad parity in EIA-608 data (2014)"));
}

TEST_F(DataStreams, ShortVbiPacketsDecodeWholeRecordsOnly)
{
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, kDataCodecMpeg2Vbi);
    struct Case
    {
        const char *name;
        Bytes       pkt;
        QStringList calls608;
    };
    const Bytes twoAndAHalf = Concat({Record(0x05), Record(0x07), Bytes(20, 0x05)});
    const Case cases[] = {
        {"shorter than the header", {'T', 'V'}, {}},
        {"mask cut short", {'t', 'v', '0', 0xff, 0xff}, {}},
        {"mask promises more than there is",
         Concat({MaskHeader(~0ULL), twoAndAHalf}), {"DecodeVPS", "DecodeWSS"}},
        {"all lines but few records", Concat({{'T', 'V', '0'}, twoAndAHalf}),
         {"DecodeVPS", "DecodeWSS"}},
        {"header only", {'T', 'V', '0'}, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_dec->ClearCalls();
        Packet p(c.pkt, st->index);
        m_dec->ProcessVBIDataPacket(st, p.pkt);
        EXPECT_EQ(c.calls608, m_dec->Calls608());
    }
}

TEST_F(DataStreams, UnknownVbiHeaderIsLogged)
{
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, kDataCodecMpeg2Vbi);
    CaptionLogCapture capture;
    Packet p(Concat({{'X', 'Y', 'Z'}, Record(0x05)}), st->index);
    m_dec->ProcessVBIDataPacket(st, p.pkt);
    EXPECT_TRUE(capture.Collect().contains("Unknown VBI data stream 'XYZ'"));
    EXPECT_TRUE(m_dec->Calls608().isEmpty());
}

// ---- DVB data units

Bytes Unit(uint8_t id, size_t size = 46)
{
    Bytes u(size, 0x55);
    u[0] = id;
    if (size > 1)
        u[1] = 0x2C;
    return u;
}

TEST_F(DataStreams, DvbUnitsDecodeInTheirModes)
{
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT);
    const Bytes pkt = Concat({{0x10}, Unit(0x02), Unit(0x03), {0xFF, 0xFF, 0xFF},
                              Unit(0x77), Unit(0x02), Unit(0x03, 30)});
    Seed("dvbdata", "units", pkt);
    CaptionLogCapture capture;
    Packet p(pkt, st->index);
    m_dec->ProcessDVBDataPacket(st, p.pkt);
    // The cut unit at the end is not decoded.
    EXPECT_EQ(QStringList({"Decode(1)", "Decode(2)", "Decode(1)"}), TeletextCalls());
    EXPECT_TRUE(capture.Collect().contains("VBI: Unknown descriptor: 119"));
}

// ---- teletext descriptors

Bytes TeletextEntry(const char *lang, uint8_t type, uint8_t magazine, uint8_t page)
{
    return {uint8_t(lang[0]), uint8_t(lang[1]), uint8_t(lang[2]),
            uint8_t((type << 3) | (magazine & 7)), page};
}

TEST_F(DataStreams, TeletextPagesFromTheFirstCaptionStream)
{
    // A menu-only stream, then one with a caption page in magazine 0, then
    // another caption stream that is not needed.
    const Bytes menuOnly = Descriptor(0x56, TeletextEntry("fin", 1, 3, 0x00));
    const Bytes captions = Descriptor(0x56, Concat({TeletextEntry("eng", 2, 0, 0x88),
                                                    TeletextEntry("deu", 1, 1, 0x00),
                                                    TeletextEntry("fra", 5, 1, 0x50)}));
    const Bytes later = Descriptor(0x56, TeletextEntry("spa", 2, 7, 0x77));
    m_dec->SetPmt(MakeSection(0x02, 1, PmtBody(0x100, {},
                                               {{0x02, 0x100, {}}, {0x06, 0x101, menuOnly},
                                                {0x06, 0x102, captions}, {0x06, 0x103, later}})));
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT);

    CaptionLogCapture capture;
    m_dec->ScanTeletextCaptions(st->index);
    // A second scan finds the caption list filled and leaves it.
    m_dec->ScanTeletextCaptions(st->index);

    const DecoderStreamList &ttc = m_dec->m_tracks[kTrackTypeTeletextCaptions];
    ASSERT_EQ(1U, ttc.size());
    EXPECT_EQ(0x888, ttc[0].m_languageIndex);
    EXPECT_EQ(st->index, ttc[0].m_streamIndex);
    EXPECT_EQ(QStringList({"0:fin:768", "0:ger:256"}), m_dec->Tracks(kTrackTypeTeletextMenu));
    EXPECT_EQ(iso639_str3_to_key("eng"), m_dec->GetTeletextLanguage(0x888));
    EXPECT_EQ(iso639_str3_to_key("und"), m_dec->GetTeletextLanguage(0x777));
    const QByteArray log = capture.Collect();
    EXPECT_TRUE(log.contains("Teletext stream #0 (Caption) is in the English language on page 8 136."))
        << log.constData();
    EXPECT_TRUE(log.contains("Teletext stream #1 (Menu) is in the German language on page 1 0."));
}

TEST_F(DataStreams, TeletextWithoutPmtGivesNoTracks)
{
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_TELETEXT);
    m_dec->ScanTeletextCaptions(st->index);
    EXPECT_TRUE(m_dec->m_tracks[kTrackTypeTeletextCaptions].empty());
    EXPECT_TRUE(m_dec->m_tracks[kTrackTypeTeletextMenu].empty());
}

// ---- carousel data

TEST_F(DataStreams, CarouselSectionsReachInteractiveTV)
{
    AVStream *st = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, kDataCodecDsmccB);
    MediaFormatStreamInfo &info = m_dec->Container()->StreamInfoRef(st);
    info.componentTag = 0x21;
    info.carouselId = 7;
    info.dataBroadcastId = 0x0106;

    // Sections of 3 + 7 and 3 + 2 bytes, then one whose length runs past
    // the packet.
    Bytes section1 = {0x3B, 0xB0, 0x07, 1, 2, 3, 4, 5, 6, 7};
    Bytes section2 = {0x3C, 0xB0, 0x02, 1, 2};
    Bytes cut = {0x3C, 0xB0, 0x09, 1, 2};
    Seed("carousel", "sections", Concat({section1, section2, cut}));
    Packet p(Concat({section1, section2, cut}), st->index);
    m_dec->ProcessDataPacket(st, p.pkt, kDecodeAV);
    EXPECT_EQ(QStringList({"ProcessCarouselSection(10, 33, 7, 262)",
                           "ProcessCarouselSection(5, 33, 7, 262)"}),
              ItvCalls());

    // Without the picture asked for, a changed picture ends the pass.
    m_player.m_itv.Log().Clear();
    m_player.m_itv.ScriptImageChanged(true);
    Packet p2(section2, st->index);
    m_dec->ProcessDataPacket(st, p2.pkt, kDecodeAudio);
    EXPECT_EQ(QStringList({"ProcessCarouselSection(5, 33, 7, 262)", "ImageHasChanged"}),
              ItvCalls());
}

TEST_F(DataStreams, DataPacketsGoByTheirCodec)
{
    AVStream *vbi = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, kDataCodecMpeg2Vbi);
    AVStream *dvb = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA, kDataCodecDvbVbi);
    AVStream *other = m_dec->AddStream(AVMEDIA_TYPE_DATA, AV_CODEC_ID_BIN_DATA);

    Packet v(Concat({MaskHeader(1ULL << 20), Record(0x05)}), vbi->index);
    EXPECT_TRUE(m_dec->ProcessDataPacket(vbi, v.pkt, kDecodeAV));
    Packet d(Unit(0x03), dvb->index);
    EXPECT_TRUE(m_dec->ProcessDataPacket(dvb, d.pkt, kDecodeAV));
    Packet o(Unit(0x03), other->index);
    EXPECT_TRUE(m_dec->ProcessDataPacket(other, o.pkt, kDecodeAV));

    EXPECT_EQ(QStringList({"DecodeVPS"}), m_dec->Calls608());
    EXPECT_EQ(QStringList({"Decode(2)"}), TeletextCalls());
    EXPECT_TRUE(ItvCalls().isEmpty());
}

// A PMT with one object-carousel stream carrying a data broadcast id
// descriptor of this payload.
Bytes CarouselPmt(const Bytes &dbidPayload)
{
    return MakeSection(0x02, 1, PmtBody(0x100, {},
                                        {{0x02, 0x100, {}},
                                         {0x0B, 0x110, Descriptor(0x66, dbidPayload)}}));
}

TEST_F(DataStreams, BootInformationReachesInteractiveTV)
{
    struct Case
    {
        const char *name;
        Bytes       payload;
        QStringList calls;
    };
    // Application 0x0101 with a boot sub-descriptor of 3 bytes and another
    // tag, then application 0x0102 with a tag-1 sub-descriptor of its own.
    const Bytes apps = {0x01, 0x01, 0x00, 0x08, 0x01, 0x03, 'a', 'b', 'c', 0x02, 0x01, 'x',
                        0x01, 0x02, 0x00, 0x03, 0x01, 0x01, 'y'};
    const Case cases[] = {
        {"boot info of the right application", Concat({{0x01, 0x06}, apps}),
         {"SetNetBootInfo(3)"}},
        {"another data broadcast id", Concat({{0x01, 0x05}, apps}), {}},
        {"application data longer than the descriptor",
         {0x01, 0x06, 0x01, 0x01, 0x00, 0x09, 0x01, 0x03, 'a', 'b', 'c'}, {}},
        {"sub-descriptor longer than its application",
         {0x01, 0x06, 0x01, 0x01, 0x00, 0x04, 0x01, 0x01, 'a', 0x01, 0x05, 'b'},
         {"SetNetBootInfo(1)"}},
        {"cut application header", {0x01, 0x06, 0x01, 0x01, 0x00}, {}},
        {"no data broadcast id", {0x01}, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        m_player.m_itv.Log().Clear();
        m_dec->SetPmt(CarouselPmt(c.payload));
        Seed("carouselboot", QString(c.name) + " pmt", Concat({{0x01}, CarouselPmt(c.payload)}));
        Seed("carouselboot", c.name, Concat({{0x00}, Descriptor(0x66, c.payload)}));
        m_dec->ScanCarouselBootInfo();
        EXPECT_EQ(c.calls, ItvCalls());
    }
}

// ---- subtitles of real files

class SubtitleFiles : public CaptionTest
{
  protected:
    static QString File(const char *name)
    {
        static TempDir dir;
        const QString path = dir.FilePath(name);
        if (QFile::exists(path))
            return path;
        mediatest::StreamSpec video {true, "mpeg2video", 64, 48, 25, 1, 0, ""};
        mediatest::StreamSpec sub {true, "", 0, 0, 0, 0, 0, "eng"};
        sub.subtitle = true;
        std::string format;
        if (QString(name) == "subrip.mkv")
        {
            sub.encoder = "subrip";
            format = "matroska";
        }
        else if (QString(name) == "dvbsub.ts")
        {
            sub.encoder = "dvbsub";
            format = "mpegts";
        }
        else
        {
            video.encoder = "mpeg4";
            sub.encoder = "xsub";
            format = "avi";
        }
        const std::string err = mediatest::MakeMedia(path, {format, {video, sub}, 3.0, {}, false});
        EXPECT_EQ("", err) << name;
        QFile f(path);
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                          QFileDevice::FileModificationTime);
        return path;
    }

    void Open(const char *name)
    {
        const QString path = File(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        m_probe = f.read(32768);
        m_rb = std::make_unique<FileRingBuffer>(path, false, false,
                                                RingBuffer::kDefaultOpenTimeout);
        ASSERT_GE(m_dec->OpenFile(m_rb.get(), false, m_probe.data(), m_probe.size()), 0);
        m_player.CreateVideoFrames(8);
    }

    void PlayToEnd(void)
    {
        for (int calls = 0; calls < 2000 && m_dec->GetFrame(kDecodeAV); ++calls)
        {
            for (VideoFrame *frame : m_player.GetDecodedVideoFrames())
                m_player.DiscardVideoFrame(frame);
        }
    }

    QStringList ReaderCalls(void) { return m_player.GetSubReader()->Log().Calls(); }

    void TearDown(void) override
    {
        CaptionTest::TearDown();
        m_rb.reset();
    }

    QByteArray m_probe;
    std::unique_ptr<FileRingBuffer> m_rb;
};

TEST_F(SubtitleFiles, SubRipIsARawTextTrack)
{
    CaptionLogCapture capture;
    Open("subrip.mkv");
    const DecoderStreamList &raw = m_dec->m_tracks[kTrackTypeRawText];
    ASSERT_EQ(1U, raw.size());
    EXPECT_EQ(iso639_str3_to_key("eng"), raw[0].m_language);
    EXPECT_FALSE(raw[0].m_forced);
    EXPECT_TRUE(m_dec->m_tracks[kTrackTypeSubtitle].empty());
    EXPECT_TRUE(capture.Collect().contains(
        "Text Subtitle track #0 is A/V stream #1 and is in the English language(6647399), "
        "forced=0."));

    PlayToEnd();
    const QStringList calls = ReaderCalls();
    EXPECT_EQ(QStringList({"AddRawTextLines(Caption 0, 800)", "AddRawTextLines(Caption 1, 800)",
                           "AddRawTextLines(Caption 2, 800)"}),
              calls);
}

TEST_F(SubtitleFiles, TextPacketsSplitAtLineFeedsForTheSelectedTrack)
{
    Open("subrip.mkv");
    AVStream *st = m_dec->GetFormatContext()->streams[1];
    m_player.GetSubReader()->Log().Clear();

    Packet lines({'o', 'n', 'e', '\n', '\n', 't', 'w', 'o', '\n'}, st->index);
    lines.pkt->duration = 1234;
    EXPECT_TRUE(m_dec->ProcessTextSubtitlePacket(st, lines.pkt));
    Packet empty({'\n', '\n'}, st->index);
    EXPECT_TRUE(m_dec->ProcessTextSubtitlePacket(st, empty.pkt));
    EXPECT_EQ(QStringList({"AddRawTextLines(one|two, 1234)", "AddRawTextLines(, 0)"}),
              ReaderCalls());

    // A track that is not selected is not taken, unless every subtitle is
    // decoded.
    m_dec->m_selectedTrack[kTrackTypeRawText].m_streamIndex = -1;
    EXPECT_FALSE(m_dec->ProcessTextSubtitlePacket(st, lines.pkt));
    m_dec->m_decodeAllSubtitles = true;
    EXPECT_TRUE(m_dec->ProcessTextSubtitlePacket(st, lines.pkt));
}

TEST_F(SubtitleFiles, DvbSubtitlesReachTheReaderAndForcedTracksForceThem)
{
    Open("dvbsub.ts");
    ASSERT_EQ(1U, m_dec->m_tracks[kTrackTypeSubtitle].size());
    EXPECT_EQ(m_dec->m_tracks[kTrackTypeSubtitle][0].m_streamIndex,
              m_dec->m_selectedTrack[kTrackTypeSubtitle].m_streamIndex);
    // The selected track is a forced one.
    m_dec->m_selectedTrack[kTrackTypeSubtitle].m_forced = true;

    CaptionLogCapture capture;
    PlayToEnd();
    const QStringList calls = ReaderCalls();
    ASSERT_FALSE(calls.isEmpty());
    for (const QString &call : calls)
        EXPECT_EQ("AddAVSubtitle(1 rects, 0, 1, forced=1)", call);
    EXPECT_TRUE(m_player.m_forcedSubtitlesRequested);
    EXPECT_TRUE(capture.Collect().contains("subtl timecode "));
}

TEST_F(SubtitleFiles, XsubIsAddedWithPositionFixing)
{
    if (!mediatest::HaveEncoder("xsub"))
        GTEST_SKIP() << "no xsub encoder";
    Open("xsub.avi");
    ASSERT_EQ(1U, m_dec->m_tracks[kTrackTypeSubtitle].size());
    PlayToEnd();
    const QStringList calls = ReaderCalls();
    ASSERT_FALSE(calls.isEmpty());
    for (const QString &call : calls)
        EXPECT_EQ("AddAVSubtitle(1 rects, 1, 1, forced=0)", call);
    EXPECT_FALSE(m_player.m_forcedSubtitlesRequested);
}

TEST_F(DataStreams, SubtitleLanguageOfAStreamThatIsNotThereIsUndetermined)
{
    m_dec->AddStream(AVMEDIA_TYPE_SUBTITLE, AV_CODEC_ID_DVB_SUBTITLE);
    EXPECT_EQ(iso639_str3_to_key("und"), m_dec->GetSubtitleLanguage(0, 1));
    EXPECT_EQ(iso639_str3_to_key("und"), m_dec->GetSubtitleLanguage(0, 99999));
}
} // namespace
} // namespace avcapttest
