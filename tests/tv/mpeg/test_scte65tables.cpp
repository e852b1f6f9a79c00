#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

#include <QHash>

#include "mpeg/scte65tables.h"
#include "mpegtestutil.h"
#include "system/zorvmiscutil.h"

using namespace mpegtest;

namespace {

// An SCTE 65 section: table id, length, then body from byte 3 on, and CRC.
Bytes MakeScte(uint8_t tableId, const Bytes &body)
{
    const uint32_t length = uint32_t(body.size() + 4);
    Bytes s;
    s.reserve(body.size() + 7);
    s.push_back(tableId);
    s.push_back(uint8_t(0xf0 | ((length >> 8) & 0x0f)));
    s.push_back(uint8_t(length & 0xff));
    for (uint8_t b : body)
        s.push_back(b);
    const uint32_t crc = Crc32Mpeg2(s.data(), s.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        s.push_back(uint8_t(crc >> shift));

    // The fuzz target takes the index of the table id in its list, then the
    // section from its length field on.
    static const uint8_t kFuzzIds[] = {0xc0, 0xc1, 0xc2, 0xc3, 0xc4, 0xc5, 0xd9};
    for (uint8_t i = 0; i < sizeof(kFuzzIds); ++i)
    {
        if (kFuzzIds[i] != tableId)
            continue;
        const QByteArray seed = QByteArray(1, char(i)) +
            QByteArray(reinterpret_cast<const char *>(s.data()) + 1, int(s.size()) - 1);
        WriteSeed("fuzz_scte65", QString("%1-%2").arg(tableId, 0, 16)
                                     .arg(qHash(seed), 0, 16), seed);
    }
    return s;
}

PSIPTable View(const Bytes &section)
{
    return PSIPTable::ViewData(section.data());
}

class Scte65Test : public ::testing::Test
{
  protected:
    void SetUp(void) override
    {
        const char *tz = getenv("TZ");
        m_oldTz = tz ? tz : "";
        m_hadTz = tz != nullptr;
        setenv("TZ", "America/New_York", 1);
        tzset();
    }
    void TearDown(void) override
    {
        if (m_hadTz)
            setenv("TZ", m_oldTz.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::string m_oldTz;
    bool m_hadTz {false};
};

} // namespace

TEST_F(Scte65Test, NetworkCarrierRecords)
{
    // protocol, first_index 3, 2 records, medium 0 subtype 1
    const Bytes body = {0x00, 0x03, 0x02, 0x01,
                        // spacing unit 1, spacing 48; freq unit 0, 5525; 0 descs
                        0x04, 0x80, 0x30, 0x15, 0x95, 0x00,
                        0x01, 0x00, 0x10, 0x00, 0x01, 0x00};
    const Bytes section = MakeScte(0xc2, body);
    SCTENetworkInformationTable nit(View(section));
    ASSERT_EQ(2u, nit.RecordCount());
    EXPECT_EQ(nit.pesdata() + 19, nit.Descriptors());
    EXPECT_EQ(0u, nit.DescriptorsLength());
    CarrierDefinitionSubtable c0 = nit.CarrierDefinition(0);
    EXPECT_EQ(4u, c0.NumberOfCarriers());
    EXPECT_EQ(6000000u, c0.FrequencySpacingHz());
    EXPECT_EQ(55250000u, c0.FirstCarrierFrequencyHz());
    EXPECT_EQ("CarrierDefinitionSubtable number_of_carriers(1) descriptors(0)",
              nit.CarrierDefinition(1).toString());
    EXPECT_TRUE(nit.toString().startsWith("Network Information Section (SCTE) crc(0x"));
    EXPECT_TRUE(nit.toString().contains(
        "first_index(3) number_of_records(2) table_subtype(1)\n"));
    const QString xml = nit.toStringXML(0);
    EXPECT_EQ(2, xml.count("</CarrierDefinition>"));
    EXPECT_TRUE(xml.endsWith("</SCTENetworkInformationSection>"));
    // Past the records nothing is read.
    EXPECT_EQ(0u, nit.CarrierDefinition(5).NumberOfCarriers());
}

TEST_F(Scte65Test, NetworkModulationRecords)
{
    const Bytes body = {0x00, 0x00, 0x01, 0x02,
                        0x23, 0x88, 0x05, 0x00, 0x00, 0x01, 0x00};
    SCTENetworkInformationTable nit(View(MakeScte(0xc2, body)));
    ASSERT_EQ(1u, nit.RecordCount());
    ModulationModeSubtable m = nit.ModulationMode(0);
    EXPECT_EQ("Annex B (6 Mhz US QAM)", m.TransmissionSystemString());
    EXPECT_EQ("3/5", m.InnerCodingModeString());
    EXPECT_TRUE(m.SplitBitstreamMode());
    EXPECT_EQ("QAM-64", m.ModulationFormatString());
    EXPECT_EQ(0x5000001u, m.SymbolRate());
    EXPECT_TRUE(m.toStringXML(0).endsWith(" />"));

    const Bytes body2 = {0x00, 0x00, 0x01, 0x02,
                         0x22, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00};
    SCTENetworkInformationTable nit2(View(MakeScte(0xc2, body2)));
    EXPECT_EQ("Reserved(2)", nit2.ModulationMode(0).InnerCodingModeString());
    EXPECT_EQ("QAM-1024", nit2.ModulationMode(0).ModulationFormatString());
}

TEST_F(Scte65Test, NetworkCountsStopAtSectionEnd)
{
    struct Case { const char *name; Bytes body; uint32_t records; };
    const std::vector<Case> cases = {
        // 200 records claimed, one present
        {"count", {0x00, 0x00, 200, 0x01, 1, 0, 0, 0, 0, 0}, 1},
        // descriptor count 9 with one descriptor present: the loop stops
        {"desccount", {0x00, 0x00, 1, 0x01, 1, 0, 0, 0, 0, 9, 0x80, 0x00}, 1},
        // a descriptor longer than the section: the list is emptied
        {"desclen", {0x00, 0x00, 1, 0x01, 1, 0, 0, 0, 0, 1, 0x80, 0x40}, 0},
        // reserved subtype
        {"subtype", {0x00, 0x00, 1, 0x05, 1, 0, 0, 0, 0, 0}, 0},
    };
    for (const Case &c : cases)
    {
        SCTENetworkInformationTable nit(View(MakeScte(0xc2, c.body)));
        EXPECT_EQ(c.records, nit.RecordCount()) << c.name;
        nit.toString();
        const QString xml = nit.toStringXML(1);
        if (c.records == 0)
        {
            EXPECT_EQ(nullptr, nit.Descriptors()) << c.name;
            EXPECT_FALSE(xml.contains("<CarrierDefinition")) << c.name;
        }
    }
}

TEST_F(Scte65Test, SystemTimeAndText)
{
    const Bytes body = {0x00, 0x00, 0, 0, 0, 0, 0x00};
    const Bytes section = MakeScte(0xc5, body);
    ASSERT_EQ(14u, section.size());
    SCTESystemTimeTable stt(View(section));
    EXPECT_EQ(315964800, stt.UTCUnix());
    EXPECT_EQ(0u, stt.DescriptorsLength());
    EXPECT_TRUE(stt.toStringXML(0).endsWith(" />"));
    // 1980-01-06 00:00 UTC is 1980-01-05 19:00 in New York.
    EXPECT_EQ("SystemTimeSection (SCTE) raw(0) GPS_UTC_Offset(0) "
              "utc(1980-01-05T19:00:00_", stt.toString());

    const Bytes withDesc = MakeScte(0xc5, {0x00, 0x00, 0, 0, 0, 100, 15,
                                           0x80, 0x01, 0xaa});
    SCTESystemTimeTable stt2(View(withDesc));
    EXPECT_EQ(315964900 - 15, stt2.UTCUnix());
    EXPECT_TRUE(stt2.toStringXML(0).endsWith("</SCTESystemTimeSection>"));

    NetworkTextTable ntt(View(MakeScte(0xc3, {0x00, 'E', 'N', 'G', 0x13})));
    EXPECT_EQ("eng", ntt.LanguageString());
    EXPECT_EQ(1u, ntt.TransmissionMedium());
    EXPECT_EQ(3u, ntt.TableSubtype());
    EXPECT_EQ(xml_indent(2) + "<NetworkTextSection iso_639_language_code=\"eng\" "
              "transmission_medium=\"1\" table_subtype=\"3\" />",
              ntt.toStringXML(2));

    EXPECT_EQ("<ProgramNameMessage />",
              ProgramNameMessageTable(View(MakeScte(0xc1, {0}))).toStringXML(3));
}

TEST_F(Scte65Test, ShortVirtualChannelSubtables)
{
    ShortVirtualChannelTable reserved(View(MakeScte(0xc4, {0x00, 0x05, 0, 1, 0, 0, 0})));
    EXPECT_EQ("Reserved(5)", reserved.TableSubtypeString());
    EXPECT_EQ(0u, reserved.VirtualChannelMap().RecordCount());
    EXPECT_EQ(nullptr, reserved.Descriptors());
    EXPECT_FALSE(reserved.toStringXML(0).contains("Map"));

    const Bytes dcmSec = MakeScte(0xc4, {0x00, 0x01, 0x00, 0x07,
                                         0x00, 0x10, 0x02, 0x85, 0x03});
    ShortVirtualChannelTable dcm(View(dcmSec));
    EXPECT_EQ(5u, dcm.DefinedChannelsMap().Size());
    EXPECT_EQ(dcm.pesdata() + 12, dcm.Descriptors());
    EXPECT_EQ(7u, dcm.ID());
    const QString dcmXml = dcm.toStringXML(0);
    EXPECT_TRUE(dcmXml.contains("<Range range_defined=\"true\"  channels_count=\"5\" />"));
    EXPECT_TRUE(dcmXml.contains("<Range range_defined=\"false\" channels_count=\"3\" />"));

    const Bytes icmSec = MakeScte(0xc4, {0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x02,
                                         0x12, 0x34, 0x00, 0x05,
                                         0x00, 0x07, 0x0f, 0xff});
    ShortVirtualChannelTable icm(View(icmSec));
    EXPECT_EQ(11u, icm.InverseChannelMap().Size());
    EXPECT_EQ(icm.pesdata() + 18, icm.Descriptors());
    EXPECT_TRUE(icm.toStringXML(0).contains(
        "<Map source_id=\"4660\" virtual_channel_number=\"5\" />"));
    EXPECT_EQ(0xfffu, icm.InverseChannelMap().VirtualChannelNumber(1));
}

TEST_F(Scte65Test, ShortVirtualChannelRecords)
{
    // Two MPEG-2 records without descriptors, activation time 0.
    const Bytes plain = MakeScte(0xc4, {
        0x00, 0x00, 0x00, 0x01,
        0x00, 0x00, 0, 0, 0, 0, 2,
        0x00, 0x05, 0x02, 0x12, 0x34, 0x01, 0x00, 0x03, 0x04,
        0x00, 0x06, 0x10, 0x00, 0x01, 0x01, 0x81, 0x00, 0x00});
    ShortVirtualChannelTable t(View(plain));
    VirtualChannelMapSubtable vcm = t.VirtualChannelMap();
    ASSERT_EQ(2u, vcm.RecordCount());
    EXPECT_EQ(5u, vcm.VirtualChannelNumber(0));
    EXPECT_EQ("Hidden", vcm.ChannelTypeString(0));
    EXPECT_EQ(0x1234u, vcm.SourceID(0));
    EXPECT_EQ(3u, vcm.ProgramNumber(0));
    EXPECT_EQ("Non-MPEG-2", vcm.TransportTypeString(1));
    EXPECT_EQ("Normal", vcm.ChannelTypeString(1));
    EXPECT_EQ(1u, vcm.Scrambled(1));
    EXPECT_EQ("PAL-625", vcm.VideoStandardString(1));
    EXPECT_EQ(t.pesdata() + 32, t.Descriptors());
    const QString xml = t.toStringXML(0);
    EXPECT_TRUE(xml.contains("<DefinedChannelsMap number_of_vc_records=\"2\""));
    EXPECT_TRUE(xml.contains("actication_time_desc=\"1980-01-05T19:00:00\""));
    EXPECT_TRUE(xml.contains("scrampled=\"1\""));
    EXPECT_EQ(2, xml.count("\" />\n"));

    // With descriptors included a record of count 0 is 10 bytes long.
    const Bytes desc = MakeScte(0xc4, {
        0x00, 0x00, 0x00, 0x01,
        0x20, 0x00, 0, 0, 0, 0, 2,
        0x00, 0x05, 0x00, 0x12, 0x34, 0x01, 0x00, 0x03, 0x04, 0x00,
        0x00, 0x06, 0x00, 0x00, 0x01, 0x01, 0x00, 0x07, 0x00, 0x01, 0x80, 0x00});
    ShortVirtualChannelTable td(View(desc));
    VirtualChannelMapSubtable vd = td.VirtualChannelMap();
    ASSERT_EQ(2u, vd.RecordCount());
    EXPECT_EQ(6u, vd.VirtualChannelNumber(1));
    EXPECT_EQ(2u, vd.DescriptorsLength(1));
    EXPECT_EQ(0u, td.DescriptorsLength());
    const QString xd = td.toStringXML(0);
    EXPECT_EQ(2, xd.count("</Channel>\n"));
    EXPECT_TRUE(xd.contains("descriptors_count=\"1\">\n"));

    // A record count far beyond the section stops at its end.
    ShortVirtualChannelTable cut(View(MakeScte(0xc4, {
        0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0, 0, 0, 0, 250,
        0x00, 0x05, 0x02, 0x12, 0x34, 0x01, 0x00, 0x03, 0x04})));
    EXPECT_EQ(1u, cut.VirtualChannelMap().RecordCount());
    EXPECT_EQ(0u, cut.VirtualChannelMap().SourceID(7));
    cut.toStringXML(0);
}
