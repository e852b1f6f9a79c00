#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "atsctestutil.h"
#include "mpeg/atsctables.h"
#include "mpegtestutil.h"
#include "system/zorvmiscutil.h"

using namespace mpegtest;
using namespace atsctest;

namespace {

// A gathered clone of a section sent on pid.
std::unique_ptr<PSIPTable> Gather(const Bytes &section, uint16_t pid = 0x1ffb)
{
    std::vector<TSPacket> packets = Packetize(section, pid);
    auto table = std::make_unique<PSIPTable>(packets[0]);
    bool broken = false;
    for (size_t i = 1; i < packets.size(); ++i)
    {
        if (table->AddTSPacket(&packets[i], broken))
            break;
    }
    return table;
}

// Kinds the table fuzz target reads its first input byte as.
enum Kind : char { kMGT, kTVCT, kCVCT, kEIT, kETT, kSTT, kOther };

void Seed(Kind kind, const QString &name, const Bytes &section)
{
    WriteSeed("fuzz_atsctables", name, QByteArray(1, kind) + ToByteArray(section));
}

void Put16(Bytes &b, uint32_t v, uint8_t reserved = 0)
{
    b.push_back(uint8_t(reserved | (v >> 8)));
    b.push_back(uint8_t(v & 0xff));
}

void Put32(Bytes &b, uint32_t v)
{
    b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

struct MgtEntry
{
    uint16_t type;
    uint16_t pid;
    uint8_t  version;
    uint32_t bytes;
    Bytes    descriptors;
};

Bytes MgtBody(const std::vector<MgtEntry> &entries, const Bytes &global = {},
              int declared = -1)
{
    Bytes b = {0x00}; // protocol_version
    Put16(b, declared < 0 ? uint32_t(entries.size()) : uint32_t(declared));
    for (const MgtEntry &e : entries)
    {
        Put16(b, e.type);
        Put16(b, e.pid, 0xe0);
        b.push_back(0xe0 | e.version);
        Put32(b, e.bytes);
        Put16(b, uint32_t(e.descriptors.size()), 0xf0);
        b.insert(b.end(), e.descriptors.begin(), e.descriptors.end());
    }
    Put16(b, uint32_t(global.size()), 0xf0);
    b.insert(b.end(), global.begin(), global.end());
    return b;
}

struct Channel
{
    std::vector<uint16_t> name;   // up to 7 code units
    uint16_t major;
    uint16_t minor;
    uint8_t  modulation;
    uint16_t tsid;
    uint16_t program;
    uint8_t  flags;               // ETM_location .. hide_guide byte
    uint8_t  serviceType;
    uint16_t sourceId;
    Bytes    descriptors;
};

Bytes VctBody(const std::vector<Channel> &channels, const Bytes &global = {})
{
    Bytes b = {0x00, uint8_t(channels.size())};
    for (const Channel &c : channels)
    {
        for (size_t k = 0; k < 7; ++k)
            Put16(b, k < c.name.size() ? c.name[k] : 0);
        b.push_back(uint8_t(0xf0 | (c.major >> 6)));
        b.push_back(uint8_t(((c.major & 0x3f) << 2) | (c.minor >> 8)));
        b.push_back(uint8_t(c.minor & 0xff));
        b.push_back(c.modulation);
        Put32(b, 0);
        Put16(b, c.tsid);
        Put16(b, c.program);
        b.push_back(c.flags);
        b.push_back(0xc0 | c.serviceType);
        Put16(b, c.sourceId);
        Put16(b, uint32_t(c.descriptors.size()), 0xfc);
        b.insert(b.end(), c.descriptors.begin(), c.descriptors.end());
    }
    Put16(b, uint32_t(global.size()), 0xfc);
    b.insert(b.end(), global.begin(), global.end());
    return b;
}

std::vector<uint16_t> Name(const char *text)
{
    std::vector<uint16_t> units;
    for (const char *p = text; *p; ++p)
        units.push_back(uint16_t(uint8_t(*p)));
    return units;
}

struct Event
{
    uint16_t id;
    uint32_t start;
    uint8_t  etm;
    uint32_t length;
    Bytes    title;
    Bytes    descriptors;
};

Bytes EitBody(const std::vector<Event> &events)
{
    Bytes b = {0x00, uint8_t(events.size())};
    for (const Event &e : events)
    {
        Put16(b, e.id, 0xc0);
        Put32(b, e.start);
        b.push_back(uint8_t(0xc0 | (e.etm << 4) | (e.length >> 16)));
        b.push_back(uint8_t(e.length >> 8));
        b.push_back(uint8_t(e.length));
        b.push_back(uint8_t(e.title.size()));
        b.insert(b.end(), e.title.begin(), e.title.end());
        Put16(b, uint32_t(e.descriptors.size()), 0xf0);
        b.insert(b.end(), e.descriptors.begin(), e.descriptors.end());
    }
    return b;
}

} // namespace

// ---------------------------------------------------------------------------
// MasterGuideTable

TEST(MasterGuideTable, TableClasses)
{
    struct Case
    {
        uint16_t    type;
        int         cls;
        const char *text;
    };
    const Case cases[] =
    {
        { 0x0000, 0, "Terrestrial VCT with current()" },
        { 0x0001, 1, "Terrestrial VCT with !current()" },
        { 0x0002, 2, "Cable VCT with current()" },
        { 0x0003, 3, "Cable VCT with !current()" },
        { 0x0004, 4, "Channel ETT" },
        { 0x0005, 5, "DCCSCT" },
        { 0x0006, 6, "EIT + 0x100" },
        { 0x0100, 6, "EIT + 0x100" },
        { 0x01ff, 6, "EIT + 0x100" },
        { 0x0200, 7, "Event ETT + 0x200" },
        { 0x0300, 9, "RTT + 0x300" },
        { 0x03ff, 9, "RTT + 0x300" },
        { 0x0400, -1, "UNKNOWN" },
        { 0x1400, 8, "DCCT + 0x1400" },
        { 0x14ff, 8, "DCCT + 0x1400" },
        { 0x1500, -1, "UNKNOWN" },
    };
    std::vector<MgtEntry> entries;
    for (const Case &c : cases)
        entries.push_back({c.type, 0x1d00, 3, 100, {}});
    MasterGuideTable mgt(*Gather(MakeSection(0xc7, 0, MgtBody(entries))));
    ASSERT_EQ(uint32_t(std::size(cases)), mgt.TableCount());
    for (uint32_t i = 0; i < mgt.TableCount(); ++i)
    {
        EXPECT_EQ(cases[i].type, mgt.TableType(i));
        EXPECT_EQ(cases[i].cls, mgt.TableClass(i)) << cases[i].type;
        EXPECT_EQ(QString(cases[i].text), mgt.TableClassString(i));
    }
}

TEST(MasterGuideTable, FieldsAndDumps)
{
    const Bytes iso = Descriptor(0x0a, {'e', 'n', 'g', 0x00});
    const Bytes stuffing = Descriptor(0x80, {0xff});
    const Bytes section = MakeSection(0xc7, 0x0007, MgtBody({
        {0x0000, 0x1ffb, 5, 300, {}},
        {0x0100, 0x1d00, 17, 1234, iso},
    }, stuffing), 2);
    Seed(kMGT, "mgt", section);
    MasterGuideTable mgt(*Gather(section));

    ASSERT_EQ(2u, mgt.TableCount());
    EXPECT_EQ(0x1ffbu, mgt.TablePID(0));
    EXPECT_EQ(17u, mgt.TableVersion(1));
    EXPECT_EQ(1234u, mgt.TableDescriptorsBytes(1));
    EXPECT_EQ(6u, mgt.TableDescriptorsLength(1));
    EXPECT_EQ(0x0a, mgt.TableDescriptors(1)[0]);
    EXPECT_EQ(3u, mgt.GlobalDescriptorsLength());
    EXPECT_EQ(0x80, mgt.GlobalDescriptors()[0]);
    EXPECT_EQ(7u, mgt.SCTEMapId());
    EXPECT_FALSE(mgt.IsMalformed());

    const QString isoText = MPEGDescriptor(iso.data(), 6).toString();
    const QString stuffText = MPEGDescriptor(stuffing.data(), 3).toString();
    EXPECT_EQ("Master Guide Section\n" + mgt.PSIPTable::toString() +
              "      table_count(2)\n"
              "  Table # 0 pid(0x1ffb) ver( 5) size( 300) desc_len(0) type: 0 "
              "Terrestrial VCT with current() \n"
              "  Table # 1 pid(0x1d00) ver(17) size(1234) desc_len(6) type: 256 "
              "EIT + 0x100 \n"
              "  " + isoText + "\n"
              "  global descriptors length(3) count: 1\n"
              "    " + stuffText + "\n",
              mgt.toString());

    const QString xml =
        "    <MasterGuideSection table_count=\"2\" global_descriptors_length=\"3\"\n"
        "        " + mgt.XMLValues(2) + ">\n" +
        MPEGDescriptor(stuffing.data(), 3).toStringXML(2) + "\n"
        "        <Table pid=\"0x1ffb\" version=\"5\"\n"
        "        type=\"0x0000\" type_desc=\"Terrestrial VCT with current()\"\n"
        "            number_bytes=\"300\" table_descriptors_length=\"0\" />\n"
        "        <Table pid=\"0x1d00\" version=\"17\"\n"
        "        type=\"0x0100\" type_desc=\"EIT + 0x100\"\n"
        "            number_bytes=\"1234\" table_descriptors_length=\"6\">\n" +
        MPEGDescriptor(iso.data(), 6).toStringXML(3) + "\n"
        "        </Table>\n"
        "</MasterGuideSection>";
    EXPECT_EQ(xml, mgt.toStringXML(1));
}

TEST(MasterGuideTable, LoopEndsAtTheSection)
{
    // Three tables declared; the second's descriptors run past the CRC.
    Bytes body = MgtBody({{0x0000, 0x1ffb, 1, 10, {}}, {0x0004, 0x1e00, 1, 10, {}}}, {}, 3);
    body[1 + 2 + 11 + 9] = 0xf0;
    body[1 + 2 + 11 + 10] = 0x40;
    const Bytes section = MakeSection(0xc7, 0, body);
    Seed(kMGT, "mgt_overrun", section);
    MasterGuideTable mgt(*Gather(section));
    EXPECT_EQ(1u, mgt.TableCount());
    EXPECT_EQ(0u, mgt.GlobalDescriptorsLength());
    EXPECT_EQ(nullptr, mgt.GlobalDescriptors());
    EXPECT_EQ(0u, mgt.TablePID(1));
    EXPECT_EQ(nullptr, mgt.TableDescriptors(5));
    EXPECT_TRUE(mgt.IsMalformed());
    EXPECT_FALSE(mgt.toString().isEmpty());
    EXPECT_FALSE(mgt.toStringXML(0).isEmpty());
}

// ---------------------------------------------------------------------------
// VirtualChannelTable

TEST(VirtualChannelTable, FindAndNames)
{
    const Bytes ecn = Descriptor(0xa0, Text("eng", "Public Broadcasting"));
    const Bytes body = VctBody({
        {Name("ABCD"), 7, 5, 4, 0x0801, 3, 0x0d, 2, 10, {}},
        {{'K', 0, 'Q', 'E', 'D', 0, 0}, 9, 5, 4, 0x0801, 4, 0x0d, 2, 11, ecn},
        {{}, 7, 0, 4, 0x0801, 5, 0x0d, 2, 12, Descriptor(0x80, {})},
        {Name("ABCDEFG"), 12, 1, 4, 0x0801, 6, 0x0d, 2, 13, {}},
    });
    const Bytes section = MakeSection(0xc8, 0x0801, body);
    Seed(kTVCT, "tvct_find", section);
    TerrestrialVirtualChannelTable vct(*Gather(section));
    ASSERT_EQ(4u, vct.ChannelCount());

    EXPECT_EQ(0, vct.Find(0, 5));   // minor alone, whatever the major
    EXPECT_EQ(1, vct.Find(9, 5));
    EXPECT_EQ(-1, vct.Find(0, 0));
    EXPECT_EQ(2, vct.Find(7, 0));   // 7-0 exactly
    EXPECT_EQ(-1, vct.Find(8, 0));
    EXPECT_EQ(-1, vct.Find(0, 6));

    EXPECT_EQ(QString("ABCD"), vct.ShortChannelName(0));
    EXPECT_EQ(QString("KQED"), vct.ShortChannelName(1));
    EXPECT_TRUE(vct.ShortChannelName(2).isNull());
    EXPECT_EQ(QString("ABCDEFG"), vct.ShortChannelName(3));
    EXPECT_TRUE(vct.ShortChannelName(4).isNull());

    EXPECT_EQ(QString("Public Broadcasting"), vct.GetExtendedChannelName(1));
    EXPECT_TRUE(vct.GetExtendedChannelName(0).isNull());
    EXPECT_TRUE(vct.GetExtendedChannelName(2).isNull());
    EXPECT_TRUE(vct.GetExtendedChannelName(9).isNull());
}

TEST(VirtualChannelTable, CableChannelNumbers)
{
    struct Case
    {
        uint16_t major;
        uint16_t minor;
        bool     onePart;
        bool     twoPart;
        uint32_t number;
    };
    const Case cases[] =
    {
        { 1009, 2, true, false, 1026 },
        { 1008, 0, true, false, 0 },
        { 1023, 1023, true, false, 16383 },
        { 999, 3, false, true, 0 },
        { 0, 3, false, true, 0 },
        { 1000, 3, false, false, 0 },
        { 1007, 3, false, false, 0 },
    };
    std::vector<Channel> channels;
    for (const Case &c : cases)
        channels.push_back({Name("X"), c.major, c.minor, 2, 1, 1, 0, 2, 1, {}});
    CableVirtualChannelTable cvct(*Gather(MakeSection(0xc9, 0x10, VctBody(channels))));
    ASSERT_EQ(uint32_t(std::size(cases)), cvct.ChannelCount());
    for (uint32_t i = 0; i < cvct.ChannelCount(); ++i)
    {
        SCOPED_TRACE(cases[i].major);
        EXPECT_EQ(cases[i].major, cvct.MajorChannel(i));
        EXPECT_EQ(cases[i].minor, cvct.MinorChannel(i));
        EXPECT_EQ(cases[i].onePart, cvct.SCTEIsChannelNumberOnePart(i));
        EXPECT_EQ(cases[i].twoPart, cvct.SCTEIsChannelNumberTwoPart(i));
        EXPECT_EQ(cases[i].number, cvct.SCTEOnePartChannel(i));
    }
}

TEST(VirtualChannelTable, TerrestrialDumps)
{
    const Bytes global = Descriptor(0x80, {0x00});
    const Bytes desc = Descriptor(0x0a, {'e', 'n', 'g', 0x00});
    const Bytes section = MakeSection(0xc8, 0x0801, VctBody({
        // ETM 1, access controlled, hidden, hide guide
        {Name("WXYZ-HD"), 7, 1, 4, 0x0801, 3, 0x40 | 0x20 | 0x10 | 0x02, 2, 0x0101, desc},
        {Name("A&B"), 7, 2, 9, 0x0801, 4, 0x00, 9, 0x0102, {}},
    }, global), 1);
    Seed(kTVCT, "tvct", section);
    TerrestrialVirtualChannelTable vct(*Gather(section));
    ASSERT_EQ(2u, vct.ChannelCount());
    EXPECT_EQ(1u, vct.ETMlocation(0));
    EXPECT_TRUE(vct.IsAccessControlled(0));
    EXPECT_TRUE(vct.IsHidden(0));
    EXPECT_TRUE(vct.IsHiddenInGuide(0));
    EXPECT_FALSE(vct.IsHidden(1));
    EXPECT_EQ(2u, vct.ServiceType(0));
    EXPECT_EQ(0x0101u, vct.SourceID(0));
    EXPECT_EQ(3u, vct.ProgramNumber(0));
    EXPECT_EQ(0x0801u, vct.ChannelTransportStreamID(0));
    EXPECT_EQ(QString("Unknown 0x09"), vct.ModulationModeString(1));
    EXPECT_EQ(QString("Unknown 0x09"), vct.ServiceTypeString(1));

    const QString descText = MPEGDescriptor(desc.data(), 6).toString();
    const QString globalText = MPEGDescriptor(global.data(), 3).toString();
    EXPECT_EQ("Terrestrial Virtual Channel Section\n" + vct.PSIPTable::toString() +
              "      channel_count(2) tsid(0x0801)\n"
              "  Channel #0 name(WXYZ-HD) 7-1 mod(ATSC 8-VSB) cTSID(0x0801)\n"
              "    pnum(3) ETM_loc(1) access_ctrl(1) hidden(1) hide_guide(1) "
              "service_type(ATSC TV)\n"
              "    source_id(257)\n"
              "    descriptors length(6) count:1\n"
              "    " + descText + "\n"
              "  Channel #1 name(A&B) 7-2 mod(Unknown 0x09) cTSID(0x0801)\n"
              "    pnum(4) ETM_loc(0) access_ctrl(0) hidden(0) hide_guide(0) "
              "service_type(Unknown 0x09)\n"
              "    source_id(258)\n"
              "global descriptors length(3) count: 1\n"
              " " + globalText + "\n",
              vct.toString());

    const QString xml =
        "<TerrestrialVirtualChannelSection tsid=\"0x0801\" channel_count=\"2\"\n"
        "    global_descriptors_length=\"3\"\n"
        "    " + vct.XMLValues(1) + ">\n" +
        MPEGDescriptor(global.data(), 3).toStringXML(1) + "\n"
        "    <Channel major_channel=\"7\" minor_channel=\"1\" short_channel_name=\"WXYZ-HD\" \n"
        "        modulation=\"0x04\" modulation_desc=\"ATSC 8-VSB\" channel_tsid=\"0x0801\"\n"
        "        program_number=\"3\" etm_location=\"1\" access_controlled=\"true\"\n"
        "        hidden=\"true\" hide_guide=\"true\"\n"
        "        service_type=\"0x02\" service_type_desc=\"ATSC TV\"\n"
        "        source_id=\"0x0101\"\n"
        "        descriptors_length=\"6\">\n" +
        MPEGDescriptor(desc.data(), 6).toStringXML(2) + "\n"
        "    </Channel>\n"
        "    <Channel major_channel=\"7\" minor_channel=\"2\" short_channel_name=\"A&amp;B\" \n"
        "        modulation=\"0x09\" modulation_desc=\"Unknown 0x09\" channel_tsid=\"0x0801\"\n"
        "        program_number=\"4\" etm_location=\"0\" access_controlled=\"false\"\n"
        "        hidden=\"false\" hide_guide=\"false\"\n"
        "        service_type=\"0x09\" service_type_desc=\"Unknown 0x09\"\n"
        "        source_id=\"0x0102\"\n"
        "        descriptors_length=\"0\">\n"
        "    </Channel>\n"
        "</TerrestrialVirtualChannelSection>";
    EXPECT_EQ(xml, vct.toStringXML(0));
}

TEST(VirtualChannelTable, CableDumps)
{
    const Bytes section = MakeSection(0xc9, 0x00ab, VctBody({
        // path select and out of band
        {Name("CNN"), 1009, 2, 3, 0x0002, 7, 0x08 | 0x04, 2, 0x0033, {}},
        {Name("ESPN"), 35, 1, 2, 0x0002, 8, 0x00, 3, 0x0034, {}},
    }));
    Seed(kCVCT, "cvct", section);
    CableVirtualChannelTable cvct(*Gather(section));
    ASSERT_EQ(2u, cvct.ChannelCount());
    EXPECT_TRUE(cvct.IsPathSelect(0));
    EXPECT_TRUE(cvct.IsOutOfBand(0));
    EXPECT_FALSE(cvct.IsPathSelect(1));
    EXPECT_EQ(0xabu, cvct.SCTEMapId());

    EXPECT_EQ("Cable Virtual Channel Section\n" + cvct.PSIPTable::toString() +
              "      channel_count(2) tsid(0x00ab) mapid(0xab)\n"
              "  Channel #0 name(CNN) 1026 mod(SCTE mode 2) cTSID(0x0002)\n"
              "    pnum(7) ETM_loc(0) access_ctrl(0) hidden(0) hide_guide(0) "
              "service_type(ATSC TV)\n"
              "    source_id(51) path_select(1) out_of_band(1)\n"
              "  Channel #1 name(ESPN) 35-1 mod(SCTE mode 1) cTSID(0x0002)\n"
              "    pnum(8) ETM_loc(0) access_ctrl(0) hidden(0) hide_guide(0) "
              "service_type(ATSC Audio)\n"
              "    source_id(52) path_select(0) out_of_band(0)\n",
              cvct.toString());

    const QString xml =
        "    <CableVirtualChannelSection tsid=\"0x00ab\" channel_count=\"2\"\n"
        "        global_descriptors_length=\"0\" mapid=\"0x00ab\"\n"
        "        " + cvct.XMLValues(2) + ">\n"
        "        <Channel channel_number=\"1026\" short_channel_name=\"CNN\" \n"
        "            modulation=\"0x03\" modulation_desc=\"SCTE mode 2\" channel_tsid=\"0x0002\"\n"
        "            program_number=\"7\" etm_location=\"0\" access_controlled=\"false\"\n"
        "            hidden=\"false\" hide_guide=\"false\"\n"
        "            service_type=\"0x02\" service_type_desc=\"ATSC TV\"\n"
        "            source_id=\"0x0033\" path_select=\"true\" out_of_band=\"true\"\n"
        "            descriptors_length=\"0\">\n"
        "        </Channel>\n"
        "        <Channel major_channel=\"35\" minor_channel=\"1\" short_channel_name=\"ESPN\" \n"
        "            modulation=\"0x02\" modulation_desc=\"SCTE mode 1\" channel_tsid=\"0x0002\"\n"
        "            program_number=\"8\" etm_location=\"0\" access_controlled=\"false\"\n"
        "            hidden=\"false\" hide_guide=\"false\"\n"
        "            service_type=\"0x03\" service_type_desc=\"ATSC Audio\"\n"
        "            source_id=\"0x0034\" path_select=\"false\" out_of_band=\"false\"\n"
        "            descriptors_length=\"0\">\n"
        "        </Channel>\n"
        "    </CableVirtualChannelSection>";
    EXPECT_EQ(xml, cvct.toStringXML(1));
}

TEST(VirtualChannelTable, DescriptorsPastTheCRCEndTheLoop)
{
    Bytes body = VctBody({
        {Name("ONE"), 2, 1, 4, 1, 1, 0, 2, 1, {}},
        {Name("TWO"), 2, 2, 4, 1, 2, 0, 2, 2, Descriptor(0x80, {0x00})},
    });
    // The second channel claims 40 descriptor bytes: past its end and the CRC.
    const size_t second = 2 + 32;
    body[second + 30] = 0xfc;
    body[second + 31] = 40;
    const Bytes section = MakeSection(0xc8, 1, body);
    Seed(kTVCT, "tvct_overrun", section);
    // An exact copy of the section, so that any read past it is caught.
    Bytes exact(section);
    TerrestrialVirtualChannelTable vct(PSIPTable::ViewData(exact.data()));
    EXPECT_EQ(1u, vct.ChannelCount());
    EXPECT_EQ(QString("ONE"), vct.ShortChannelName(0));
    EXPECT_TRUE(vct.ShortChannelName(1).isNull());
    EXPECT_EQ(0u, vct.MajorChannel(1));
    EXPECT_EQ(nullptr, vct.Descriptors(1));
    EXPECT_EQ(0u, vct.GlobalDescriptorsLength());
    EXPECT_EQ(-1, vct.Find(2, 2));
    EXPECT_TRUE(vct.IsMalformed());
    EXPECT_NE(-1, vct.toString().indexOf("channel_count(1)"));
    EXPECT_FALSE(vct.toStringXML(0).isEmpty());

    // A global descriptors length past the CRC is cut back to the section.
    Bytes global = VctBody({{Name("ONE"), 2, 1, 4, 1, 1, 0, 2, 1, {}}}, Descriptor(0x80, {0}));
    global[2 + 32 + 1] = 0x30;
    const Bytes withGlobal = MakeSection(0xc8, 1, global);
    TerrestrialVirtualChannelTable cut(*Gather(withGlobal));
    EXPECT_EQ(3u, cut.GlobalDescriptorsLength());
    EXPECT_TRUE(cut.IsMalformed());
}

// ---------------------------------------------------------------------------
// EventInformationTable, ExtendedTextTable, SystemTimeTable

TEST(EventInformationTable, EventsAndDump)
{
    const Bytes cc = Descriptor(0x86, {0xe0});
    const Bytes section = MakeSection(0xcb, 0x0042, EitBody({
        {0x1234, 1000000000, 2, 1800, Text("eng", "News"), cc},
        {0x0002, 0, 0, 0xfffff, {}, Descriptor(0x80, {})},
    }), 4);
    Seed(kEIT, "eit", section);
    EventInformationTable eit(*Gather(section, 0x1d00));
    ASSERT_EQ(2u, eit.EventCount());
    EXPECT_EQ(0x42u, eit.SourceID());
    EXPECT_EQ(0x1234u, eit.EventID(0));
    EXPECT_EQ(1000000000u, eit.StartTimeRaw(0));
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(1315964800, Qt::UTC), eit.StartTimeGPS(0));
    EXPECT_EQ(2u, eit.ETMLocation(0));
    EXPECT_EQ(1800u, eit.LengthInSeconds(0));
    LanguagePreferenceMap prefs;
    EXPECT_EQ(QString("News"), eit.title(0).GetBestMatch(prefs));
    EXPECT_EQ(3u, eit.DescriptorsLength(0));
    EXPECT_EQ(0x86, eit.Descriptors(0)[0]);

    // Without a title the descriptors length sits at event offset 10.
    EXPECT_EQ(0u, eit.TitleLength(1));
    EXPECT_EQ(0u, eit.title(1).StringCount());
    EXPECT_EQ(2u, eit.DescriptorsLength(1));
    EXPECT_EQ(0x80, eit.Descriptors(1)[0]);
    EXPECT_EQ(0xfffffu, eit.LengthInSeconds(1));
    EXPECT_EQ(0u, eit.EventID(2));
    EXPECT_EQ(nullptr, eit.Descriptors(2));

    EXPECT_EQ("Event Information Table\n" + eit.PSIPTable::toString() +
              "      pid(0x1d00) sourceID(66) eventCount(2)\n"
              " Event # 0 ID(4660) start_time(2011-09-14T01:46:40Z) length(1800 sec)\n"
              "           ETM_loc(2) Title(lang(eng) News)\n"
              "Caption Service Descriptor  services(0)\n"
              " Event # 1 ID(2) start_time(1980-01-06T00:00:00Z) length(1048575 sec)\n"
              "           ETM_loc(0) Title(MultipleStringStructure    count(0))\n" +
              MPEGDescriptor(eit.Descriptors(1), 2).toString() + "\n",
              eit.toString());
    EXPECT_EQ(eit.toStringXML(0), eit.PSIPTable::toStringXML(0));

    EventInformationTable copy(eit);
    EXPECT_EQ(2u, copy.EventCount());
    EXPECT_EQ(eit.toString(), copy.toString());
}

TEST(EventInformationTable, TitlePastTheSectionEndsTheLoop)
{
    Bytes body = EitBody({{1, 0, 0, 60, Text("eng", "A"), {}}, {2, 0, 0, 60, Text("eng", "B"), {}}});
    const size_t second = 2 + 12 + 9;
    body[second + 9] = 0xf0; // title length far past the section
    const Bytes section = MakeSection(0xcb, 1, body);
    Seed(kEIT, "eit_overrun", section);
    Bytes exact(section);
    EventInformationTable eit(PSIPTable::ViewData(exact.data()));
    EXPECT_EQ(1u, eit.EventCount());
    EXPECT_EQ(0u, eit.title(1).StringCount());
    EXPECT_EQ(0u, eit.DescriptorsLength(1));
    EXPECT_TRUE(eit.IsMalformed());
    EXPECT_FALSE(eit.toString().isEmpty());

    // A title structure that claims more than its title length stays in it.
    Bytes longTitle = EitBody({{1, 0, 0, 60, {0x01, 'e', 'n', 'g', 0x01, 0x00, 0x00, 0x30, 'x'}, {}}});
    EventInformationTable inside(*Gather(MakeSection(0xcb, 1, longTitle)));
    ASSERT_EQ(1u, inside.EventCount());
    EXPECT_EQ(QString(""), inside.title(0).StringText(0));
    EXPECT_EQ(0u, inside.title(0).SegmentCount(0));
}

TEST(ExtendedTextTable, ETMTypes)
{
    struct Case
    {
        uint8_t type;
        bool    channel;
        bool    event;
    };
    const Case cases[] = { {0, true, false}, {1, false, false}, {2, false, true}, {3, false, false} };
    for (const Case &c : cases)
    {
        Bytes body = {0x00};
        Put16(body, 0x0042);
        Put16(body, uint32_t((0x1234 << 2) | c.type));
        const Bytes text = Text("eng", "More news");
        body.insert(body.end(), text.begin(), text.end());
        const Bytes section = MakeSection(0xcc, 0x0005, body);
        ExtendedTextTable ett(*Gather(section));
        SCOPED_TRACE(int(c.type));
        EXPECT_EQ(0x42u, ett.SourceID());
        EXPECT_EQ(0x1234u, ett.EventID());
        EXPECT_EQ(c.channel, ett.IsChannelETM());
        EXPECT_EQ(c.event, ett.IsEventETM());
        EXPECT_EQ(5u, ett.ExtendedTextTableID());
        EXPECT_EQ(QString("Extended Text Table -- sourceID(66) eventID(4660) ettID(5) "
                          "isChannelETM(%1) isEventETM(%2)\nlang(eng) More news")
                  .arg(int(c.channel)).arg(int(c.event)),
                  ett.toString());
        if (c.type == 2)
        {
            Seed(kETT, "ett", section);
            ett.SetExtendedTextTableID(9);
            EXPECT_EQ(9u, ett.ExtendedTextTableID());
        }
    }
}

TEST(SystemTimeTable, GPSTime)
{
    Bytes body = {0x00};
    Put32(body, 0);
    body.insert(body.end(), {15, 0x80 | 0x60 | 14, 2, 0xf0, 0x00});
    const Bytes section = MakeSection(0xcd, 0, body);
    Seed(kSTT, "stt", section);
    SystemTimeTable stt(*Gather(section));
    EXPECT_EQ(0u, stt.GPSRaw());
    EXPECT_EQ(15u, stt.GPSOffset());
    EXPECT_EQ(time_t(315964800), stt.GPSUnix());
    EXPECT_EQ(time_t(315964800 - 15), stt.UTCUnix());
    EXPECT_EQ(QDateTime(QDate(1980, 1, 6), QTime(0, 0, 0), Qt::UTC), stt.SystemTimeGPS());
    EXPECT_TRUE(stt.InDaylightSavingsTime());
    EXPECT_EQ(14u, stt.DayDaylightSavingsStarts());
    EXPECT_EQ(2u, stt.HourDaylightSavingsStarts());
    EXPECT_EQ(QString("System Time Section GPSTime(1980-01-06T00:00:00Z) GPS2UTC_Offset(15) "
                      "DS(1) Day(14) Hour(2)\n"),
              stt.toString());
    EXPECT_EQ("    <SystemTimeSection system_time=\"0\" system_time_iso=\"1980-01-06T00:00:00Z\"\n"
              "        in_dst=\"true\" dst_start_day=\"14\" dst_start_hour=\"2\"\n"
              "        " + stt.XMLValues(2) + " />",
              stt.toStringXML(1));

    // A section cut short reads zeros, not what lies behind it.
    const Bytes shortBody = {0x00, 0x12};
    SystemTimeTable cut(*Gather(MakeSection(0xcd, 0, shortBody)));
    EXPECT_EQ(0u, cut.GPSRaw());
    EXPECT_EQ(0u, cut.HourDaylightSavingsStarts());
    EXPECT_TRUE(cut.IsMalformed());
}

TEST(ATSCTables, RecognisedTablesAndTableIDs)
{
    const Bytes body = {0x00, 0x01, 0x02};
    AggregateEventInformationTable aeit(*Gather(MakeSection(0xd6, 0, body)));
    EXPECT_EQ(QString("AggregateEventInformationTable\n"), aeit.toString());
    EXPECT_EQ(QString("<AggregateEventInformationTable />"), aeit.toStringXML(3));
    AggregateExtendedTextTable aett(*Gather(MakeSection(0xd7, 0, body)));
    EXPECT_EQ(QString("AggregateExtendedTextTable\n"), aett.toString());
    EXPECT_EQ(QString("<AggregateExtendedTextTable />"), aett.toStringXML(0));
    RatingRegionTable rrt(*Gather(MakeSection(0xca, 0, body)));
    EXPECT_EQ(rrt.PSIPTable::toString(), rrt.toString());
    DirectedChannelChangeTable dcct(*Gather(MakeSection(0xd3, 0, body)));
    EXPECT_EQ(dcct.PSIPTable::toStringXML(1), dcct.toStringXML(1));
    DirectedChannelChangeSelectionCodeTable dccsct(*Gather(MakeSection(0xd4, 0, body)));
    EXPECT_EQ(0xd4u, dccsct.TableID());

    std::unique_ptr<PSIPTable> stt = Gather(MakeSection(0xcd, 0, body));
    EXPECT_DEATH({ EventInformationTable bad(*stt); }, "TableID::EIT == TableID\\(\\)");
    EXPECT_DEATH({ MasterGuideTable bad(*stt); }, "TableID::MGT == TableID\\(\\)");
    EXPECT_DEATH({ CableVirtualChannelTable bad(*stt); },
                 "TableID::TVCT == TableID\\(\\) \\|\\| TableID::CVCT == TableID\\(\\)");
    std::unique_ptr<PSIPTable> cvct = Gather(MakeSection(0xc9, 0, VctBody({})));
    EXPECT_DEATH({ TerrestrialVirtualChannelTable bad(*cvct); }, "TableID::TVCT == TableID\\(\\)");
    EXPECT_DEATH({ SystemTimeTable bad(*cvct); }, "TableID::STT == TableID\\(\\)");
    EXPECT_DEATH({ ExtendedTextTable bad(*cvct); }, "TableID::ETT == TableID\\(\\)");
    EXPECT_DEATH({ RatingRegionTable bad(*cvct); }, "TableID::RRT == TableID\\(\\)");
    EXPECT_DEATH({ AggregateExtendedTextTable bad(*cvct); }, "TableID::AETT == TableID\\(\\)");
}
