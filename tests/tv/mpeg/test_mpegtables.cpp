#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
}

#include "avmemoryio.h"
#include "locale/iso639.h"
#include "mpeg/mpegtables.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

// A gathered clone of a section sent on pid.
std::unique_ptr<PSIPTable> GatherSection(const Bytes &section, uint16_t pid = 0x100,
                                         uint8_t lead = 0)
{
    std::vector<TSPacket> packets = Packetize(section, pid, 0, lead);
    auto table = std::make_unique<PSIPTable>(packets[0]);
    bool broken = false;
    for (size_t i = 1; i < packets.size(); ++i)
    {
        if (table->AddTSPacket(&packets[i], broken))
            break;
    }
    return table;
}

Bytes SectionBytes(const PSIPTable &table)
{
    return Bytes(table.pesdata(), table.pesdata() + table.SectionLength());
}

// ---------------------------------------------------------------------------
// Reference sections from libavformat's transport stream muxer.

QByteArray MuxReferenceStream(void)
{
    avtest::Bytes out;
    avtest::MemoryWriter writer(&out);
    AVFormatContext *oc = nullptr;
    if (avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr) < 0)
        return QByteArray();
    oc->pb = writer.Context();
    oc->flags |= AVFMT_FLAG_CUSTOM_IO;
    av_dict_set(&oc->metadata, "service_name", "Zorv Reference", 0);
    av_dict_set(&oc->metadata, "service_provider", "ZorvTV", 0);

    AVStream *video = avformat_new_stream(oc, nullptr);
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
    video->codecpar->width = 720;
    video->codecpar->height = 576;
    video->time_base = AVRational{1, 90000};
    AVStream *audio = avformat_new_stream(oc, nullptr);
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_MP2;
    audio->codecpar->sample_rate = 48000;
    av_channel_layout_default(&audio->codecpar->ch_layout, 2);
    audio->time_base = AVRational{1, 90000};

    if (avformat_write_header(oc, nullptr) >= 0)
    {
        AVPacket *pkt = av_packet_alloc();
        static const uint8_t kVideo[] = { 0x00, 0x00, 0x01, 0xb3, 0x2d, 0x02,
                                          0x40, 0x33, 0xff, 0xff, 0xe0, 0x18 };
        av_new_packet(pkt, sizeof(kVideo));
        memcpy(pkt->data, kVideo, sizeof(kVideo));
        pkt->stream_index = 0;
        pkt->pts = pkt->dts = 0;
        pkt->flags |= AV_PKT_FLAG_KEY;
        av_write_frame(oc, pkt);
        av_packet_free(&pkt);
        av_write_trailer(oc);
    }
    avformat_free_context(oc);
    writer.Flush();
    return QByteArray(reinterpret_cast<const char *>(out.data()), int(out.size()));
}

} // namespace

TEST(PSIPTable, CalcCRCMatchesMuxedReferenceSections)
{
    const QByteArray ts = MuxReferenceStream();
    ASSERT_GE(ts.size(), 3 * int(TSPacket::kSize));
    ASSERT_EQ(0, ts.size() % int(TSPacket::kSize));
    WriteSeed("fuzz_pesgather", "libavformat", ts.left(8 * TSPacket::kSize));

    std::map<uint32_t, std::unique_ptr<PSIPTable>> tables; // by table id
    const auto *packets = reinterpret_cast<const TSPacket *>(ts.constData());
    const int count = ts.size() / int(TSPacket::kSize);
    for (int i = 0; i < count; ++i)
    {
        const TSPacket &pkt = packets[i];
        uint32_t pid = pkt.PID();
        if ((pid != 0x0000 && pid != 0x0011 && pid != 0x1000) || !pkt.PayloadStart())
            continue;
        auto table = std::make_unique<PSIPTable>(pkt);
        if (tables.count(table->TableID()) == 0)
            tables[table->TableID()] = std::move(table);
    }
    ASSERT_EQ(3u, tables.size());
    for (auto &entry : tables)
    {
        PSIPTable &table = *entry.second;
        SCOPED_TRACE(entry.first);
        EXPECT_TRUE(table.IsGood());
        EXPECT_TRUE(table.HasCRC());
        EXPECT_EQ(table.CRC(), table.CalcCRC());
        EXPECT_TRUE(table.VerifyPSIP(true));
        EXPECT_FALSE(table.IsMalformed());
        WriteSectionSeed(QString("libavformat-%1").arg(entry.first), SectionBytes(table));
    }

    ProgramAssociationTable pat(*tables[TableID::PAT]);
    EXPECT_EQ(0x1000u, pat.FindPID(1));
    EXPECT_EQ(1u, pat.FindProgram(0x1000));
    ProgramMapTable pmt(*tables[TableID::PMT]);
    ASSERT_EQ(2u, pmt.StreamCount());
    EXPECT_EQ(StreamID::kVideoMpeg2, pmt.StreamType(0));
    EXPECT_TRUE(pmt.IsVideo(0, "dvb"));
    EXPECT_TRUE(pmt.IsAudio(1, "dvb"));
    EXPECT_EQ(pmt.StreamPID(0), pmt.PCRPID());
    std::vector<uint32_t> audio;
    EXPECT_EQ(1u, pmt.FindPIDs(StreamID::kAnyAudio, audio, "dvb"));
    EXPECT_EQ(pmt.StreamPID(1), audio[0]);
}

TEST(PSIPTable, HasCRCByTableID)
{
    const struct { uint32_t id; bool crc; bool sectionNumber; } cases[] = {
        { 0x00, true, true }, { 0x02, true, true }, { 0x03, false, false },
        { 0x42, true, false }, { 0x4E, true, false }, { 0x50, true, false },
        { 0x70, false, false }, { 0x73, true, false }, { 0x7E, false, false },
        { 0x80, false, false }, { 0x8F, false, false }, { 0x90, true, false },
        { 0xC6, true, false }, { 0xC7, true, true }, { 0xCF, true, true },
        { 0xD9, false, false }, { 0xFE, true, false }, { 0xFF, false, false },
    };
    for (const auto &c : cases)
    {
        Bytes section = MakeSection(uint8_t(c.id), 0, {});
        PSIPTable table = PSIPTable::ViewData(section.data());
        EXPECT_EQ(c.crc, table.HasCRC()) << std::hex << c.id;
        EXPECT_EQ(c.sectionNumber, table.HasSectionNumber()) << std::hex << c.id;
    }
}

TEST(PSIPTable, HeaderFieldsAndSetters)
{
    Bytes section = MakeSection(0xC8, 0x0abc, {0x07, 1, 2, 3}, 17, 2, 5);
    std::unique_ptr<PSIPTable> table = GatherSection(section);
    EXPECT_TRUE(table->IsGood());
    EXPECT_EQ(0xC8u, table->TableID());
    EXPECT_TRUE(table->SectionSyntaxIndicator());
    EXPECT_FALSE(table->PrivateIndicator());
    EXPECT_EQ(section.size(), table->SectionLength());
    EXPECT_EQ(0x0abcu, table->TableIDExtension());
    EXPECT_EQ(17u, table->Version());
    EXPECT_TRUE(table->IsCurrent());
    EXPECT_EQ(2u, table->Section());
    EXPECT_EQ(5u, table->LastSection());
    EXPECT_EQ(7u, table->ATSCProtocolVersion());
    EXPECT_EQ(table->pesdata() + 8, table->psipdata());

    table->SetVersionNumber(3);
    table->SetCurrent(false);
    table->SetTableIDExtension(0x4321);
    table->SetSection(1);
    table->SetLastSection(9);
    EXPECT_EQ(3u, table->Version());
    EXPECT_FALSE(table->IsCurrent());
    EXPECT_EQ(0xc6, table->pesdata()[5]); // reserved bits kept
    EXPECT_EQ(0x4321u, table->TableIDExtension());
    EXPECT_EQ(1u, table->Section());
    EXPECT_EQ(9u, table->LastSection());
    table->Finalize();
    EXPECT_TRUE(table->VerifyCRC());

    EXPECT_EQ(" PSIP tableID(0xc8) length(13) extension(0x4321)\n"
              "      version(3) current(0) section(1) last_section(9)\n"
              "      atsc_protocol_version(7)\n", table->toString().toStdString());
}

TEST(PSIPTable, XMLValuesByTableFamily)
{
    StartConsoleLogging();
    Bytes pmt = MakeSection(0x02, 1, PmtBody(0x100, {}, {}), 4, 0, 0);
    Bytes sdt = MakeSection(0x42, 1, {0x00, 0x01, 0xff});
    Bytes mgt = MakeSection(0xC7, 0, {0x00, 0x00, 0x00, 0x00, 0x00}, 6);
    PSIPTable pmtTable = PSIPTable::ViewData(pmt.data());
    PSIPTable sdtTable = PSIPTable::ViewData(sdt.data());
    PSIPTable mgtTable = PSIPTable::ViewData(mgt.data());
    EXPECT_EQ("table_id=\"0x02\" length=\"13\" section=\"0\" last_section=\"0\"",
              pmtTable.XMLValues(1).toStdString());
    EXPECT_EQ("table_id=\"0x42\" length=\"12\"", sdtTable.XMLValues(1).toStdString());
    EXPECT_EQ("table_id=\"0xc7\" length=\"14\" section=\"0\" last_section=\"0\"\n"
              "        version=\"6\" current=\"true\" protocol_version=\"0\" "
              "extension=\"0x0\"", mgtTable.XMLValues(2).toStdString());
    EXPECT_EQ("    <PSIPSection table_id=\"0x42\" length=\"12\" />",
              sdtTable.toStringXML(1).toStdString());
}

TEST(PSIPTable, VerifyPSIPRefusesInconsistentSections)
{
    // A PAT whose header is at every maximum, gathered whole.
    Bytes maxPat = MakeSection(0x00, 0xffff, Bytes(4086, 0x11), 0, 0xff, 0xff);
    ASSERT_EQ(4098u, maxPat.size());
    std::unique_ptr<PSIPTable> all = GatherSection(maxPat, 0);
    ASSERT_TRUE(all->IsGood());
    QByteArray log = Logged([&] { EXPECT_FALSE(all->VerifyPSIP(true)); });
    EXPECT_TRUE(log.contains("PSIPTable: PAT: All values at maximums")) << log.constData();

    // A PAT whose program list runs past the bytes gathered.
    Bytes longPat = MakeSection(0x00, 1, Bytes(88, 0x22));
    std::unique_ptr<PSIPTable> part = std::make_unique<PSIPTable>(
        Packetize(longPat, 0, 0, 150)[0]);
    log = Logged([&] { EXPECT_FALSE(part->VerifyPSIP(false)); });
    EXPECT_TRUE(log.contains("PSIPTable: PAT: program list extends past end of buffer"))
        << log.constData();

    // A PMT whose first stream's descriptors run past the end.
    Bytes pmt = MakeSection(0x02, 1, PmtBody(0x100, {}, {{0x02, 0x100, {}}}));
    pmt[12 + 3] = 0xff;
    pmt[12 + 4] = 0xff;
    std::unique_ptr<PSIPTable> badPmt = GatherSection(pmt);
    log = Logged([&] { EXPECT_FALSE(badPmt->VerifyPSIP(false)); });
    EXPECT_TRUE(log.contains("PSIPTable: PMT: last stream info 1 extends past end of buffer"))
        << log.constData();

    // A correct PMT verifies; its view does not, silently.
    Bytes good = MakeSection(0x02, 1, PmtBody(0x100, Descriptor(0x09, {0, 0, 0, 0}),
                                              {{0x02, 0x100, {}}, {0x81, 0x101, {}}}));
    EXPECT_TRUE(GatherSection(good)->VerifyPSIP(true));
    std::vector<TSPacket> packets = Packetize(good, 0x100);
    log = Logged([&] { EXPECT_FALSE(PSIPTable::View(packets[0]).VerifyPSIP(false)); });
    EXPECT_FALSE(log.contains("PSIPTable")) << log.constData();

    // A flipped byte fails the CRC check.
    good[9] ^= 0x10;
    std::unique_ptr<PSIPTable> flipped = GatherSection(good);
    log = Logged([&] { EXPECT_FALSE(flipped->VerifyPSIP(true)); });
    QString expected = QString("PSIPTable: Failed CRC check 0x%1 != 0x%2 for StreamID = 0x2")
        .arg(flipped->CRC(), 0, 16).arg(flipped->CalcCRC(), 0, 16);
    EXPECT_TRUE(log.contains(expected.toLatin1())) << log.constData();
}

TEST(PSIPTableDeathTest, TableClassRequiresItsTableID)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Bytes pmt = MakeSection(0x02, 1, PmtBody(0x100, {}, {}));
    PSIPTable table = PSIPTable::ViewData(pmt.data());
    EXPECT_DEATH({ ProgramAssociationTable pat(table); }, "TableID::PAT == TableID\\(\\)");
    Bytes pat = MakeSection(0x00, 1, {});
    PSIPTable patTable = PSIPTable::ViewData(pat.data());
    EXPECT_DEATH({ ProgramMapTable bad(patTable); }, "TableID::PMT == TableID\\(\\)");
    EXPECT_DEATH({ ConditionalAccessTable bad(patTable); }, "TableID::CAT == TableID\\(\\)");
}

// ---------------------------------------------------------------------------

TEST(ProgramAssociationTable, ProgramCountFromSectionLength)
{
    for (const auto &c : std::vector<std::pair<uint8_t, uint32_t>>{{13, 1}, {9, 0}, {5, 0}, {17, 2}})
    {
        Bytes raw(40, 0);
        raw[0] = 0x00;
        raw[1] = 0xb0;
        raw[2] = c.first;
        PSIPTable view = PSIPTable::ViewData(raw.data());
        ProgramAssociationTable pat(view);
        EXPECT_EQ(c.second, pat.ProgramCount()) << int(c.first);
    }
}

TEST(ProgramAssociationTable, FindAndDump)
{
    Bytes section = MakeSection(0x00, 0x0815,
                                PatBody({{0, 0x10}, {1, 0x100}, {2, 0x1fff}, {3, 0x200}}));
    WriteSectionSeed("pat", section);
    ProgramAssociationTable pat(*GatherSection(section, 0));
    EXPECT_EQ(4u, pat.ProgramCount());
    EXPECT_EQ(0x100u, pat.FindAnyPID());
    EXPECT_EQ(0x200u, pat.FindPID(3));
    EXPECT_EQ(0u, pat.FindPID(9));
    EXPECT_EQ(3u, pat.FindProgram(0x200));
    EXPECT_EQ(0u, pat.FindProgram(0x300));
    EXPECT_EQ(0x0815u, pat.TransportStreamID());

    EXPECT_EQ("Program Association Section\n"
              " PSIP tableID(0x0) length(25) extension(0x815)\n"
              "      version(0) current(1) section(0) last_section(0)\n"
              "      tsid(2069) programCount(4)\n"
              "  program number     0 has PID 0x0010\n"
              "  program number     1 has PID 0x0100\n"
              "  program number     3 has PID 0x0200\n"
              "  also contains 1 dummy programs\n", pat.toString().toStdString());

    Bytes two = MakeSection(0x00, 1, PatBody({{1, 0x1fff}, {2, 0x100}}));
    ProgramAssociationTable small(*GatherSection(two, 0));
    EXPECT_TRUE(small.toString().endsWith(
        "  program number     2 has PID 0x0100\n  also contains 1 dummy programs\n"));
    EXPECT_EQ("<ProgramAssociationSection tsid=\"0x0001\" program_count=\"2\"\n"
              "    table_id=\"0x00\" length=\"17\" section=\"0\" last_section=\"0\">\n"
              "    <Program number=\"1\" pid=\"0x1fff\" comment=\"Dummy Program\" />\n"
              "    <Program number=\"2\" pid=\"0x0100\" />\n"
              "</ProgramAssociationSection>", small.toStringXML(0).toStdString());
}

TEST(ProgramAssociationTable, BuiltFromScratch)
{
    std::unique_ptr<ProgramAssociationTable> blank(ProgramAssociationTable::CreateBlank());
    EXPECT_EQ(9u, blank->Length());
    EXPECT_EQ(0u, blank->ProgramCount());
    for (uint32_t i = 13; i < 183; ++i)
        ASSERT_EQ(0xff, blank->pesdata()[i]) << i;

    std::vector<uint32_t> pnum, pids;
    for (uint32_t i = 0; i < 42; ++i)
    {
        pnum.push_back(i + 1);
        pids.push_back(0x100 + i);
    }
    std::unique_ptr<ProgramAssociationTable> pat(
        ProgramAssociationTable::Create(0x77, 5, pnum, pids));
    ASSERT_TRUE(pat);
    EXPECT_EQ(180u, pat->SectionLength());
    EXPECT_EQ(42u, pat->ProgramCount());
    EXPECT_EQ(5u, pat->Version());
    EXPECT_EQ(0x77u, pat->TransportStreamID());
    EXPECT_EQ(0x129u, pat->FindPID(42));
    EXPECT_EQ(0xe1, pat->psipdata()[2]); // reserved bits set
    EXPECT_TRUE(pat->VerifyCRC());
    EXPECT_TRUE(pat->VerifyPSIP(true));
    // With its pointer field the section fills the first packet but 3 bytes.
    for (uint32_t i = 5 + 180; i < 188; ++i)
        EXPECT_EQ(0xff, pat->data()[i]);
    std::vector<TSPacket> out;
    pat->GetAsTSPackets(out, 0);
    EXPECT_EQ(1u, out.size());

    pnum.push_back(99);
    pids.push_back(0x999);
    ProgramAssociationTable *tooMany = nullptr;
    QByteArray log = Logged([&] {
        tooMany = ProgramAssociationTable::Create(0x77, 5, pnum, pids);
    });
    EXPECT_EQ(nullptr, tooMany);
    EXPECT_TRUE(log.contains("PAT::Create: Error, old PAT size exceeds maximum PAT size."))
        << log.constData();
}

// ---------------------------------------------------------------------------

TEST(ConditionalAccessTable, DescriptorsAndDumps)
{
    Bytes empty = MakeSection(0x01, 0xffff, {});
    ConditionalAccessTable none(*GatherSection(empty, 1));
    EXPECT_EQ(0u, none.DescriptorsLength());
    EXPECT_EQ("<ConditionalAccessSection table_id=\"0x01\" length=\"9\" "
              "section=\"0\" last_section=\"0\" />\n", none.toStringXML(0).toStdString());

    Bytes body = Concat({Descriptor(0x09, {0x0b, 0x00, 0xe1, 0x23})});
    Bytes section = MakeSection(0x01, 0xffff, body);
    WriteSectionSeed("cat", section);
    ConditionalAccessTable cat(*GatherSection(section, 1));
    EXPECT_EQ(15u, cat.Length());
    EXPECT_EQ(6u, cat.DescriptorsLength());
    EXPECT_EQ("Condiditional Access Section  PSIP tableID(0x1) length(15) extension(0xffff)\n"
              "      version(0) current(1) section(0) last_section(0)\n"
              "  Conditional Access: sid(0xb00) pid(0x123) data_size(0)\n\n",
              cat.toString().toStdString());
    QString xml = cat.toStringXML(0);
    EXPECT_TRUE(xml.startsWith("<ConditionalAccessSection table_id=\"0x01\" length=\"15\" "
                               "section=\"0\" last_section=\"0\">\n    <Descriptor>\n"))
        << xml.toStdString();
    EXPECT_TRUE(xml.endsWith("    </Descriptor>\n</ConditionalAccessSection>\n"))
        << xml.toStdString();
}

// ---------------------------------------------------------------------------

TEST(ProgramMapTable, CreateFromPIDs)
{
    std::unique_ptr<ProgramMapTable> pmt(
        ProgramMapTable::Create(3, 0x1000, 0x100, 7, {0x100, 0x101}, {0x02, 0x81}));
    ASSERT_TRUE(pmt);
    EXPECT_EQ(23u, pmt->Length());
    EXPECT_EQ(2u, pmt->StreamCount());
    EXPECT_EQ(0x1000u, pmt->tsheader()->PID());
    EXPECT_EQ(3u, pmt->ProgramNumber());
    EXPECT_EQ(7u, pmt->Version());
    EXPECT_EQ(0x100u, pmt->PCRPID());
    EXPECT_EQ(0x81u, pmt->StreamType(1));
    EXPECT_EQ(0x101u, pmt->StreamPID(1));
    EXPECT_TRUE(pmt->VerifyCRC());
    EXPECT_TRUE(pmt->VerifyPSIP(true));
    EXPECT_FALSE(pmt->IsMalformed());
    const unsigned char *body = pmt->psipdata();
    EXPECT_EQ(0xe1, body[0]);  // PCR PID reserved bits
    EXPECT_EQ(0xf0, body[2]);  // program info length reserved bits
    EXPECT_EQ(0xe1, body[5]);  // elementary PID reserved bits
    EXPECT_EQ(0xf0, body[7]);  // ES info length reserved bits
    WriteSectionSeed("pmt-built", SectionBytes(*pmt));

    // Split into packets and gathered again, the section is the same.
    std::vector<TSPacket> packets;
    pmt->GetAsTSPackets(packets, 0);
    ASSERT_EQ(1u, packets.size());
    PSIPTable again(packets[0]);
    EXPECT_TRUE(again.IsGood());
    ProgramMapTable copy(again);
    EXPECT_EQ(2u, copy.StreamCount());
    EXPECT_EQ(0x81u, copy.StreamType(1));

    EXPECT_EQ("Program Map Section\n"
              " PSIP tableID(0x2) length(23) extension(0x3)\n"
              "      version(7) current(1) section(0) last_section(0)\n"
              "      pnum(3) pid(0x1000)\n"
              "  Stream #0 pid(0x100) type(0x02 video-mpeg2)\n"
              "  Stream #1 pid(0x101) type(0x81 audio-ac3)\n", pmt->toString().toStdString());
    QString xml = pmt->toStringXML(0);
    EXPECT_TRUE(xml.startsWith("<ProgramMapSection pcr_pid=\"0x100\" program_number=\"3\"\n"
                               "    program_info_length=\"0\" stream_count=\"2\"table_id=\"0x02\""))
        << xml.toStdString();
    EXPECT_TRUE(xml.contains("    <Stream pid=\"0x101\" type=\"0x81\" type_desc=\"audio-ac3\" "
                             "stream_info_length=\"0\" />\n"));
    EXPECT_TRUE(xml.endsWith("</ProgramMapSection>"));
}

TEST(ProgramMapTable, BlankAndBufferLimits)
{
    for (bool small : {true, false})
    {
        std::unique_ptr<ProgramMapTable> blank(ProgramMapTable::CreateBlank(small));
        EXPECT_EQ(13u, blank->Length());
        // The provisional length's stuffing entry does not fit: no streams.
        EXPECT_EQ(0u, blank->StreamCount());
        EXPECT_EQ(0x1fffu, blank->PCRPID());
        blank->RemoveAllStreams();
        EXPECT_EQ(0u, blank->StreamCount());
        EXPECT_EQ(0x1fffu, blank->PCRPID());
        EXPECT_FALSE(blank->IsMalformed());

        // 183 or 3839 bytes, CRC included, is all a blank holds.
        const uint32_t limit = small ? 183 : 3839;
        const Bytes desc(200, 0x42);
        while (blank->SectionLength() + 5 + 200 <= limit)
            ASSERT_TRUE(blank->AppendStream(0x100 + blank->StreamCount(), 0x06,
                                            desc.data(), 200));
        const uint32_t room = limit - blank->SectionLength();
        const Bytes before(blank->pesdata(), blank->pesdata() + limit);
        const uint32_t count = blank->StreamCount();
        EXPECT_FALSE(blank->AppendStream(0x200, 0x06, desc.data(), room - 4));
        EXPECT_EQ(count, blank->StreamCount());
        EXPECT_EQ(before, Bytes(blank->pesdata(), blank->pesdata() + limit));
        EXPECT_TRUE(blank->AppendStream(0x200, 0x06, desc.data(), room - 5));
        EXPECT_EQ(limit, blank->SectionLength());
        blank->Finalize();
        EXPECT_TRUE(blank->VerifyCRC());
    }

    // Program descriptors too large for the section: no table.
    std::vector<Bytes> descs;
    DescriptorList global;
    for (int i = 0; i < 16; ++i)
    {
        descs.push_back(Descriptor(0x05, Bytes(250, uint8_t(i))));
    }
    for (const Bytes &d : descs)
        global.push_back(d.data());
    ProgramMapTable *none = nullptr;
    QByteArray log = Logged([&] {
        none = ProgramMapTable::Create(1, 0x100, 0x101, 0, global, {0x101}, {0x02}, {});
    });
    EXPECT_EQ(nullptr, none);
    EXPECT_TRUE(log.contains("PMT::Create: Error")) << log.constData();
}

TEST(ProgramMapTable, CreateWithDescriptors)
{
    const Bytes ca = Descriptor(0x09, {0x0b, 0x00, 0xe1, 0x23});
    const Bytes lang = Descriptor(0x0a, {'e', 'n', 'g', 0x00});
    const Bytes ac3 = Descriptor(0x6a, {0x00});
    ProgramMapTable *pmt = nullptr;
    QByteArray log = Logged([&] {
        pmt = ProgramMapTable::Create(1, 0x30, 0x31, 0, DescriptorList{ca.data()},
                                      {0x31, 0x32}, {0x02, 0x06},
                                      {DescriptorList{}, DescriptorList{lang.data(), ac3.data()}});
    });
    std::unique_ptr<ProgramMapTable> owner(pmt);
    ASSERT_TRUE(pmt);
    EXPECT_EQ(6u, pmt->ProgramInfoLength());
    EXPECT_EQ(9u, pmt->StreamInfoLength(1));
    EXPECT_TRUE(pmt->IsProgramEncrypted());
    EXPECT_TRUE(pmt->IsAudio(1, "dvb"));
    EXPECT_EQ(QString("eng"), pmt->GetLanguage(1));
    EXPECT_EQ("audio-ac3 (eng)", pmt->StreamDescription(1, "dvb").toStdString());
    EXPECT_TRUE(pmt->VerifyPSIP(true));
    EXPECT_TRUE(log.contains("Created PMT \n")) << log.constData();
    EXPECT_TRUE(log.contains("  Conditional Access: sid(0xb00) pid(0x123) data_size(0)"))
        << log.constData();

    // Program descriptors alone still end up inside the section.
    std::unique_ptr<ProgramMapTable> noStreams(ProgramMapTable::Create(
        1, 0x30, 0x31, 0, DescriptorList{ca.data()}, {}, {}, {}));
    ASSERT_TRUE(noStreams);
    EXPECT_EQ(6u, noStreams->ProgramInfoLength());
    EXPECT_TRUE(noStreams->IsProgramEncrypted());
    EXPECT_TRUE(noStreams->VerifyPSIP(true));
}

TEST(ProgramMapTable, StreamQueries)
{
    const Bytes nar0 = Descriptor(0x0a, {'N', 'A', 'R', 0x00});
    const Bytes nar2 = Descriptor(0x0a, {'N', 'A', 'R', 0x02});
    const Bytes ger = Descriptor(0x0a, {'G', 'E', 'R', 0x01});
    const Bytes ac3 = Descriptor(0x6a, {0x00});
    const Bytes caOff = Descriptor(0x09, {0x00, 0x00, 0xe0, 0x10});
    const Bytes caOn = Descriptor(0x09, {0x0b, 0x00, 0xe0, 0x11});
    const Bytes still = Descriptor(0x02, {0x01}); // still-picture flag
    Bytes section = MakeSection(0x02, 9, PmtBody(0x100, caOff, {
        {0x80, 0x100, Concat({still, caOn})},
        {0x06, 0x101, Concat({ac3, nar0})},
        {0x03, 0x102, nar2},
        {0x04, 0x110, ger},
        {0x06, 0x120, {}},
    }));
    WriteSectionSeed("pmt-streams", section);
    ProgramMapTable pmt(*GatherSection(section));
    ASSERT_EQ(5u, pmt.StreamCount());
    EXPECT_FALSE(pmt.IsMalformed());

    EXPECT_TRUE(pmt.IsVideo(0, "atsc"));
    EXPECT_FALSE(pmt.IsVideo(1, "dvb"));
    EXPECT_TRUE(pmt.IsAudio(1, "dvb"));
    EXPECT_FALSE(pmt.IsAudio(4, "dvb"));
    EXPECT_EQ(3u, pmt.GetAudioType(1));
    EXPECT_EQ(2u, pmt.GetAudioType(2));
    EXPECT_EQ(0u, pmt.GetAudioType(4));
    EXPECT_EQ(QString(), pmt.GetLanguage(4));
    EXPECT_EQ(iso639_key_to_str3(iso639_key_to_canonical_key(iso639_str3_to_key("ger"))),
              pmt.GetLanguage(3));

    EXPECT_FALSE(pmt.IsProgramEncrypted());
    EXPECT_TRUE(pmt.IsStreamEncrypted(0));
    EXPECT_TRUE(pmt.IsEncrypted("dvb"));
    EXPECT_TRUE(pmt.IsStillPicture("dvb"));

    EXPECT_EQ(1, pmt.FindPID(0x101));
    EXPECT_EQ(-1, pmt.FindPID(0x555));
    EXPECT_EQ(0x130u, pmt.FindUnusedPID(0x100));
    EXPECT_EQ(0x111u, pmt.FindUnusedPID(0x101));

    std::vector<uint32_t> pids = {0x999};
    std::vector<uint32_t> types = {0x06};
    EXPECT_EQ(4u, pmt.FindPIDs(StreamID::kAnyAudio, pids, types, "dvb", true));
    EXPECT_EQ((std::vector<uint32_t>{0x999, 0x101, 0x102, 0x110}), pids);
    EXPECT_EQ((std::vector<uint32_t>{0x06, 0x81, 0x03, 0x04}), types);
    std::vector<uint32_t> video;
    EXPECT_EQ(1u, pmt.FindPIDs(StreamID::kAnyVideo, video, "atsc"));
    std::vector<uint32_t> exact;
    EXPECT_EQ(2u, pmt.FindPIDs(0x06, exact, "dvb"));
    std::vector<uint32_t> nothing;
    EXPECT_EQ(0u, pmt.FindPIDs(StreamID::kAnyStream, nothing, "dvb"));

    // A program without video or encryption.
    Bytes plain = MakeSection(0x02, 9, PmtBody(0x1fff, caOff, {{0x03, 0x44, caOff}}));
    ProgramMapTable radio(*GatherSection(plain));
    EXPECT_FALSE(radio.IsEncrypted("dvb"));
    EXPECT_FALSE(radio.IsStillPicture("dvb"));
}

TEST(ProgramMapTable, FindUnusedPID)
{
    std::unique_ptr<ProgramMapTable> a(
        ProgramMapTable::Create(1, 0x30, 0x100, 0, {0x100, 0x110}, {2, 3}));
    EXPECT_EQ(0x120u, a->FindUnusedPID(0x100));
    std::unique_ptr<ProgramMapTable> b(ProgramMapTable::Create(1, 0x30, 0x20, 0, {0x20}, {2}));
    EXPECT_EQ(0x30u, b->FindUnusedPID(0x2000));
    EXPECT_EQ(0x21u, b->FindUnusedPID(0x21));
    std::unique_ptr<ProgramMapTable> c(
        ProgramMapTable::Create(1, 0x30, 0x20, 0, {0x1ff0, 0x1ffe}, {2, 3}));
    EXPECT_EQ(0x1ff1u, c->FindUnusedPID(0x1ff0));
}

TEST(ProgramMapTable, MalformedSectionsStayInside)
{
    // A PMT that was received whole but whose section length says fewer
    // bytes than its streams need: the loop stops at the first that does
    // not fit before the CRC.
    Bytes section = MakeSection(0x02, 1, PmtBody(0x100, {}, {
        {0x02, 0x100, Descriptor(0x52, {1})}, {0x03, 0x101, Descriptor(0x0a, {'e', 'n', 'g', 0})}}));
    section[2] -= 4; // length now ends inside the second stream's descriptor
    std::unique_ptr<PSIPTable> raw = GatherSection(section);
    ProgramMapTable pmt(*raw);
    EXPECT_EQ(1u, pmt.StreamCount());
    EXPECT_TRUE(pmt.IsMalformed());
    EXPECT_EQ(0u, pmt.StreamType(5)); // out of range reads 0

    // Program info longer than the section.
    Bytes info = MakeSection(0x02, 1, PmtBody(0x100, {}, {}));
    info[10] = 0xf0 | 0x0f;
    info[11] = 0xff;
    ProgramMapTable pmt2(*GatherSection(info));
    EXPECT_EQ(0u, pmt2.ProgramInfoLength());
    EXPECT_EQ(0u, pmt2.StreamCount());
    EXPECT_TRUE(pmt2.IsMalformed());
    EXPECT_FALSE(pmt2.toString().isEmpty());

    // A section whose length field is 13 has no streams.
    Bytes empty = MakeSection(0x02, 1, PmtBody(0x100, {}, {}));
    ASSERT_EQ(13u, (uint32_t(empty[1] & 0x0f) << 8 | empty[2]));
    ProgramMapTable none(*GatherSection(empty));
    EXPECT_EQ(0u, none.StreamCount());
    EXPECT_FALSE(none.IsMalformed());
}

// ---------------------------------------------------------------------------

TEST(StreamID, NamesAndClasses)
{
    EXPECT_STREQ("unknown", StreamID::toString(0xEA));
    EXPECT_EQ("VC-1 Video", StreamID::GetDescription(0xEA).toStdString());
    EXPECT_STREQ("splice", StreamID::toString(0x86));
    EXPECT_TRUE(StreamID::GetDescription(0x86).isEmpty());
    EXPECT_STREQ("audio-mp1-layer[1,2,3]", StreamID::toString(0x03));
    EXPECT_STREQ("unknown", StreamID::toString(0x42));
    EXPECT_TRUE(StreamID::GetDescription(0x42).isEmpty());
    EXPECT_EQ("video", StreamID::GetDescription(StreamID::kAnyVideo).toStdString());

    for (uint32_t t : {0x01u, 0x02u, 0x10u, 0x1Bu, 0x80u, 0xEAu})
        EXPECT_TRUE(StreamID::IsVideo(t)) << t;
    for (uint32_t t : {0x03u, 0x04u, 0x0Fu, 0x11u, 0x81u, 0x87u, 0x8Au})
        EXPECT_TRUE(StreamID::IsAudio(t)) << t;
    EXPECT_FALSE(StreamID::IsVideo(StreamID::kAnyVideo));
    EXPECT_FALSE(StreamID::IsAudio(StreamID::kAnyAudio));
    EXPECT_FALSE(StreamID::IsAudio(0x06));
    EXPECT_TRUE(StreamID::IsObjectCarousel(0x0B));
    EXPECT_FALSE(StreamID::IsObjectCarousel(0x0E));
}

TEST(StreamID, NormalizeRules)
{
    const Bytes ac3 = Descriptor(0x6a, {0});
    const Bytes eac3 = Descriptor(0x7a, {0});
    auto reg = [](const char *id) { return Descriptor(0x05, Bytes(id, id + 4)); };
    const Bytes dts2 = reg("DTS2"), dts2lower = reg("dts2"), ac3reg = reg("AC-3"),
                eac3reg = reg("EAC3"), dts3 = reg("DTS3");
    const Bytes shortReg = Descriptor(0x05, {'D', 'T', 'S'});

    const struct {
        uint32_t type; std::vector<const Bytes *> descs; const char *si; uint32_t result;
    } cases[] = {
        { 0x80, {}, "atsc", 0x02 },
        { 0x80, {}, "dvb", 0x80 },
        { 0x80, {&ac3}, "dvb", 0x81 },
        { 0x06, {&eac3, &ac3}, "dvb", 0x81 },  // AC-3 before E-AC-3
        { 0x06, {&eac3}, "atsc", 0x87 },
        { 0x06, {&dts2}, "dvb", 0x8A },
        { 0x06, {&dts3}, "dvb", 0x8A },
        { 0x06, {&dts2lower}, "dvb", 0x06 },
        { 0x06, {&ac3reg}, "dvb", 0x81 },
        { 0x06, {&eac3reg}, "dvb", 0x87 },
        { 0x06, {&shortReg}, "dvb", 0x06 },
        { 0x06, {&dts2lower, &dts2}, "dvb", 0x06 }, // only the first is read
        { 0x1B, {}, "dvb", 0x1B },
    };
    for (const auto &c : cases)
    {
        DescriptorList list;
        for (const Bytes *d : c.descs)
            list.push_back(d->data());
        EXPECT_EQ(c.result, StreamID::Normalize(c.type, list, c.si))
            << std::hex << c.type << " " << c.si << " " << c.descs.size();
    }
}
