#include <gtest/gtest.h>

#include <memory>

#include "mpeg/dvbdescriptors.h"
#include "mpeg/dvbtables.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

Bytes U16(uint32_t v) { return {uint8_t(v >> 8), uint8_t(v & 0xff)}; }
Bytes Len12(size_t v) { return {uint8_t(0xf0 | ((v >> 8) & 0x0f)), uint8_t(v & 0xff)}; }

struct Transport
{
    uint16_t tsid;
    uint16_t onid;
    Bytes    descriptors;
};

// NIT or BAT body: first-loop descriptors and a transport loop whose length
// may be forced.
Bytes TransportTableBody(const Bytes &first, const std::vector<Transport> &ts,
                         int loopLength = -1)
{
    Bytes loop;
    for (const Transport &t : ts)
        loop = Concat({loop, U16(t.tsid), U16(t.onid), Len12(t.descriptors.size()), t.descriptors});
    return Concat({Len12(first.size()), first,
                   Len12(loopLength < 0 ? loop.size() : size_t(loopLength)), loop});
}

Bytes Seeded(const char *name, const Bytes &section)
{
    WriteSeed("fuzz_dvbtables", name, ToByteArray(section));
    return section;
}

QDateTime ToQt(std::initializer_list<uint8_t> b)
{
    const Bytes bytes(b);
    return dvbdate2qt(bytes.data());
}

} // namespace

TEST(DVBTables, NetworkInformation)
{
    const Bytes name = Descriptor(0x40, {'N', 'e', 't'});
    const Bytes sec = Seeded("nit", MakeSection(0x40, 0x3001, TransportTableBody(
        name, {{0x0401, 0x0002, Descriptor(0x41, {0x10, 0x44, 0x01})},
               {0x0402, 0x0002, {}}}), 3, 1, 2));
    NetworkInformationTable nit(PSIPTable::ViewData(sec.data()));
    EXPECT_EQ(0x3001u, nit.NetworkID());
    ASSERT_EQ(2u, nit.TransportStreamCount());
    EXPECT_EQ(0x0402u, nit.TSID(1));
    EXPECT_EQ("Net", nit.NetworkName());
    EXPECT_EQ("NIT: NetID(12289) tranports(2)\n"
              "Section (1) Last Section (2) IsCurrent (1)\n"
              "Network descriptors length: 5\n"
              "  NetworkNameDescriptor: Net\n"
              "  Transport # 0 TSID(0x401) original_network_id(0x2) desc_len(5)\n"
              "  Transport descriptors length: 5\n"
              "    ServiceListDescriptor: 1 Services\n"
              "      Service (4164) Type (TV)\n"
              "  Transport # 1 TSID(0x402) original_network_id(0x2) desc_len(0)\n",
              nit.toString());

    const Bytes noName = MakeSection(0x41, 0x3001, TransportTableBody({}, {}));
    NetworkInformationTable other(PSIPTable::ViewData(noName.data()));
    EXPECT_EQ(0u, other.TransportStreamCount());
    EXPECT_EQ("Net ID 0x3001", other.NetworkName());
    NetworkInformationTable copy(other);
    EXPECT_EQ("Net ID 0x3001", copy.NetworkName());

    // An empty name is a name.
    const Bytes emptyName = MakeSection(0x40, 0x10, TransportTableBody(Descriptor(0x40, {}), {}));
    NetworkInformationTable empty(PSIPTable::ViewData(emptyName.data()));
    EXPECT_TRUE(empty.NetworkName().isEmpty());
    EXPECT_FALSE(empty.NetworkName().isNull());

    // A transport loop of 5 bytes holds no entry, one of 6 holds one.
    const std::vector<Transport> one = {{1, 2, {}}};
    for (int loopLength : {5, 6})
    {
        Bytes body = TransportTableBody({}, one, loopLength);
        NetworkInformationTable t(PSIPTable::ViewData(MakeSection(0x40, 1, body).data()));
        EXPECT_EQ(loopLength == 6 ? 1u : 0u, t.TransportStreamCount()) << loopLength;
    }
    // Lengths past the section are clamped to it.
    Bytes bad = TransportTableBody({}, {{1, 2, Bytes{0x41, 0x00}}}, 0xfff);
    bad[6] = 0xff; // transport descriptors length 0xfff
    const Bytes badSec = Seeded("nit-bad", MakeSection(0x40, 1, bad));
    NetworkInformationTable clamped(PSIPTable::ViewData(badSec.data()));
    ASSERT_EQ(1u, clamped.TransportStreamCount());
    EXPECT_EQ(2u, clamped.TransportDescriptorsLength(0));
    EXPECT_FALSE(clamped.toString().isEmpty());
}

TEST(DVBTables, BouquetAssociation)
{
    const Bytes sec = Seeded("bat", MakeSection(0x4a, 0x1234, TransportTableBody(
        Descriptor(0x47, {'B', 'q'}), {{0x0401, 0x0002, {}}})));
    BouquetAssociationTable bat(PSIPTable::ViewData(sec.data()));
    EXPECT_EQ(0x1234u, bat.BouquetID());
    ASSERT_EQ(1u, bat.TransportStreamCount());
    EXPECT_EQ("BAT: BouquetID(0x1234) transports(1)\n"
              "Bouquet descriptors length: 4\n"
              "  BouquetNameDescriptor: Bouquet Name(Bq)\n"
              "  Transport # 0 TSID(0x401) original_network_id(0x2) desc_len(0)\n",
              bat.toString());
}

TEST(DVBTables, ServiceDescription)
{
    const Bytes svc = Descriptor(0x48, {0x01, 0x00, 0x03, 'O', 'n', 'e'});
    Bytes body = Concat({U16(0x0002), {0xff},
                         U16(0x1001), {0xfd}, {0x90 | 0x00, uint8_t(svc.size())}, svc,
                         U16(0x1002), {0xfc}, {0x80, 0x00}});
    const Bytes sec = Seeded("sdt", MakeSection(0x46, 0x0401, body));
    ServiceDescriptionTable sdt(PSIPTable::ViewData(sec.data()));
    ASSERT_EQ(2u, sdt.ServiceCount());
    EXPECT_TRUE(sdt.IsEncrypted(0));
    EXPECT_EQ(4u, sdt.RunningStatus(1));
    std::unique_ptr<ServiceDescriptor> sd(sdt.GetServiceDescriptor(0));
    ASSERT_TRUE(sd);
    EXPECT_EQ("One", sd->ServiceName());
    EXPECT_EQ(nullptr, sdt.GetServiceDescriptor(1));
    EXPECT_EQ("SDT: TSID(0x401) original_network_id(0x2) services(2)\n"
              "  Service # 0 SID(0x1001) eit_schd(f) eit_pf(t) encrypted(t)\n"
              "  Service descriptors length: 8\n"
              "    ServiceDescriptor: One  (TV)\n"
              "  Service # 1 SID(0x1002) eit_schd(f) eit_pf(f) encrypted(f)\n",
              sdt.toString());

    // Mutate flips other to actual with a CRC that holds, and back.
    ServiceDescriptionTable m(sdt);
    ASSERT_TRUE(m.Mutate());
    EXPECT_EQ(0x42u, m.TableID());
    EXPECT_TRUE(m.VerifyCRC());
    ASSERT_TRUE(m.Mutate());
    EXPECT_EQ(0x46u, m.TableID());
    Bytes broken = sec;
    broken.back() ^= 1;
    ServiceDescriptionTable b(PSIPTable(PSIPTable::ViewData(broken.data())));
    const uint32_t crc = b.CRC();
    EXPECT_FALSE(b.Mutate());
    EXPECT_EQ(0x46u, b.TableID());
    EXPECT_EQ(crc, b.CRC());

    // A service whose fixed part ends right before the CRC counts; one
    // byte short of that it does not.
    Bytes fits = Concat({U16(2), {0xff}, U16(7), {0xfc}, {0x80, 0x00}});
    EXPECT_EQ(1u, ServiceDescriptionTable(PSIPTable::ViewData(MakeSection(0x42, 1, fits).data())).ServiceCount());
    fits.pop_back();
    EXPECT_EQ(0u, ServiceDescriptionTable(PSIPTable::ViewData(MakeSection(0x42, 1, fits).data())).ServiceCount());
}

TEST(DVBTables, EventInformation)
{
    const struct { uint32_t id; bool eit; } ids[] = {
        {0x4d, false}, {0x4e, true}, {0x4f, true}, {0x50, true}, {0x6f, true},
        {0x70, false}, {0x7f, false}, {0x80, true}, {0xfe, true}, {0xff, false},
    };
    for (const auto &c : ids)
        EXPECT_EQ(c.eit, DVBEventInformationTable::IsEIT(c.id)) << c.id;

    const Bytes sed = Descriptor(0x4d, {'e', 'n', 'g', 0x01, 'A', 0x00});
    Bytes body = Concat({U16(0x0401), U16(0x0002), {0x00, 0x4e},
                         U16(0x0101), {0xc0, 0x79, 0x12, 0x45, 0x00}, {0x01, 0x30, 0x00},
                         {0x80, uint8_t(sed.size())}, sed,
                         U16(0x0102), {0x9e, 0x8b, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x10},
                         {0x00, 0x00}});
    const Bytes sec = Seeded("eit", MakeSection(0x4e, 0x1001, body));
    DVBEventInformationTable eit(PSIPTable::ViewData(sec.data()));
    ASSERT_EQ(2u, eit.EventCount());
    EXPECT_EQ(0x0101u, eit.EventID(0));
    EXPECT_EQ(QDateTime(QDate(1993, 10, 13), QTime(12, 45, 0), Qt::UTC), eit.StartTimeUTC(0));
    EXPECT_EQ(5400u, eit.DurationInSeconds(0));
    EXPECT_EQ(eit.StartTimeUnixUTC(0) + 5400, eit.EndTimeUnixUTC(0));
    EXPECT_EQ(0xC07959A6u, eit.StartTimeKey(0));
    EXPECT_EQ(4u, eit.RunningStatus(0));
    EXPECT_EQ(uint32_t(sed.size()), eit.DescriptorsLength(0));
    // Starting before 1970, the end is the duration alone.
    EXPECT_EQ(10u, eit.EndTimeUnixUTC(1));
}

TEST(DVBTables, DvbTime)
{
    EXPECT_EQ(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0), Qt::UTC),
              ToQt({0x9e, 0x8b, 0x00, 0x00, 0x00}));
    const QDateTime before = ToQt({0x9e, 0x8a, 0x23, 0x59, 0x59});
    EXPECT_EQ(QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC), before);
    EXPECT_EQ(Qt::UTC, before.timeSpec());
    EXPECT_EQ(QDate(1900, 3, 1), ToQt({0x3a, 0xe7, 0x00, 0x00, 0x00}).date()); // 15079
    EXPECT_FALSE(ToQt({0x3a, 0xe6, 0x00, 0x00, 0x00}).isValid());              // 15078
    EXPECT_FALSE(ToQt({0x9e, 0x8a, 0x25, 0x00, 0x00}).isValid()); // 25:00 before 1970
    EXPECT_EQ(QDateTime(QDate(1993, 10, 13), QTime(12, 45, 0), Qt::UTC),
              ToQt({0xc0, 0x79, 0x12, 0x45, 0x00}));
    EXPECT_EQ(QDateTime(QDate(2038, 4, 28), QTime(23, 47, 45), Qt::UTC),
              ToQt({0xff, 0xff, 0xff, 0xff, 0xff}));

    const Bytes allOnes = {0xff, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(2156111265u, dvbdate2unix(allOnes.data()));
    const Bytes lastBefore = {0x9e, 0x8a, 0x23, 0x59, 0x59};
    EXPECT_EQ(0u, dvbdate2unix(lastBefore.data()));
    const Bytes endOfFirst = {0x9e, 0x8b, 0x23, 0x59, 0x59};
    EXPECT_EQ(86399u, dvbdate2unix(endOfFirst.data()));
    const Bytes at = {0xc0, 0x79, 0x12, 0x45, 0x00};
    const Bytes next = {0xc0, 0x79, 0x12, 0x45, 0x01};
    EXPECT_EQ(0xC07959A6u, dvbdate2key(at.data()));
    EXPECT_EQ(0x407959A6u, dvbdate2key(next.data()));
    EXPECT_FALSE(dvbdate2qt(nullptr).isValid());

    const Bytes tdt = Seeded("tdt", {0x70, 0x70, 0x05, 0xc0, 0x79, 0x12, 0x45, 0x00});
    TimeDateTable t(PSIPTable::ViewData(tdt.data()));
    EXPECT_EQ(QDateTime(QDate(1993, 10, 13), QTime(12, 45, 0), Qt::UTC), t.UTC());
    EXPECT_EQ(dvbdate2unix(at.data()), t.UTCUnix());
}
