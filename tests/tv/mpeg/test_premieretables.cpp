#include <gtest/gtest.h>

#include <QDateTime>
#include <QHash>
#include <QStringList>

#include "mpeg/premieredescriptors.h"
#include "mpeg/premieretables.h"
#include "dvbsectionutil.h"
#include "mpegtestutil.h"

using namespace mpegtest;
using namespace dvbtest;

namespace {

// Seeds of the content information fuzz target: a kind byte (0 section,
// 1 transmission descriptor) and the bytes.
void Seed(char kind, const Bytes &bytes)
{
    const QByteArray seed = QByteArray(1, kind) + ToByteArray(bytes);
    WriteSeed("fuzz_premiere", QString("%1-%2").arg(int(kind)).arg(qHash(seed), 0, 16), seed);
}

// A transmission descriptor of service 3 on transport 1 of network 2,
// followed by raw group bytes.
Bytes RawTransmission(const Bytes &groups)
{
    return Descriptor(0xf2, Concat({U16(1), U16(2), U16(3), groups}));
}

} // namespace

TEST(PremiereTables, TransmissionGroups)
{
    struct Case
    {
        const char  *name;
        Bytes        groups;
        QStringList  starts;
    };
    const std::vector<Case> cases = {
        {"no groups", {}, {}},
        {"one group of two", {0xc0, 0x79, 6, 0x12, 0x45, 0x00, 0x20, 0x15, 0x30},
         {"1993-10-13T12:45:00Z", "1993-10-13T20:15:30Z"}},
        {"two groups", {0xc0, 0x79, 3, 0x06, 0x00, 0x00, 0xc0, 0x7a, 3, 0x07, 0x00, 0x00},
         {"1993-10-13T06:00:00Z", "1993-10-14T07:00:00Z"}},
        {"trailing group under six bytes", {0xc0, 0x79, 3, 0x06, 0x00, 0x00, 0xc0, 0x7a, 3, 0x07, 0x00},
         {"1993-10-13T06:00:00Z"}},
        {"time cut short by the end", {0xc0, 0x79, 6, 0x06, 0x00, 0x00, 0x07, 0x00},
         {"1993-10-13T06:00:00Z"}},
        {"loop length not a multiple of three",
         {0xc0, 0x79, 4, 0x06, 0x00, 0x00, 0x99, 0xc0, 0x7a, 3, 0x07, 0x00, 0x00},
         {"1993-10-13T06:00:00Z", "1993-10-14T07:00:00Z"}},
        {"empty group before a full one", {0xc0, 0x79, 0, 0xc0, 0x7a, 3, 0x07, 0x00, 0x00},
         {"1993-10-14T07:00:00Z"}},
        {"loop length past the end", {0xc0, 0x79, 200, 0x06, 0x00, 0x00, 0x07, 0x30, 0x00},
         {"1993-10-13T06:00:00Z", "1993-10-13T07:30:00Z"}},
    };
    for (const Case &c : cases)
    {
        const Bytes desc = RawTransmission(c.groups);
        Seed(1, desc);
        PremiereContentTransmissionDescriptor d(desc.data(), int(desc.size()));
        ASSERT_TRUE(d.IsValid()) << c.name;
        EXPECT_EQ(1u, d.TSID()) << c.name;
        EXPECT_EQ(2u, d.OriginalNetworkID()) << c.name;
        EXPECT_EQ(3u, d.ServiceID()) << c.name;
        ASSERT_EQ(uint32_t(c.starts.size()), d.TransmissionCount()) << c.name;
        for (int i = 0; i < c.starts.size(); ++i)
        {
            EXPECT_EQ(c.starts[i], d.StartTimeUTC(uint32_t(i)).toString(Qt::ISODate))
                << c.name << " " << i;
            EXPECT_EQ(Qt::UTC, d.StartTimeUTC(uint32_t(i)).timeSpec());
        }
        EXPECT_FALSE(d.StartTimeUTC(d.TransmissionCount()).isValid()) << c.name;
    }

    const Bytes wrongTag = Descriptor(0xf1, Concat({U16(1), U16(2), U16(3)}));
    PremiereContentTransmissionDescriptor bad(wrongTag.data(), int(wrongTag.size()));
    EXPECT_FALSE(bad.IsValid());
    EXPECT_EQ(0u, bad.TransmissionCount());
    const Bytes truncated = RawTransmission({0xc0, 0x79, 3, 0x06, 0x00, 0x00});
    PremiereContentTransmissionDescriptor cut(truncated.data(), int(truncated.size()) - 1);
    EXPECT_FALSE(cut.IsValid());
    EXPECT_EQ(0u, cut.TransmissionCount());
}

TEST(PremiereTables, ContentInformationSection)
{
    const Bytes trans = RawTransmission({0xc0, 0x79, 3, 0x12, 0x45, 0x00});
    const Bytes section = MakeSection(0xa0, 0x0001,
                                      CitBody(0x12345678, {0x01, 0x30, 0x00}, trans), 4);
    Seed(0, section);
    PremiereContentInformationTable cit(PSIPTable::ViewData(section.data()));
    EXPECT_EQ(0x12345678u, cit.ContentID());
    EXPECT_EQ(5400u, cit.DurationInSeconds());
    EXPECT_EQ(uint32_t(trans.size()), cit.DescriptorsLength());
    const DescriptorList list = MPEGDescriptor::Parse(cit.Descriptors(), cit.DescriptorsLength());
    ASSERT_EQ(1u, list.size());
    PremiereContentTransmissionDescriptor d(list[0]);
    EXPECT_EQ(1u, d.TransmissionCount());
    EXPECT_EQ("1993-10-13T12:45:00Z", d.StartTimeUTC(0).toString(Qt::ISODate));

    EXPECT_TRUE(PremiereContentInformationTable::IsEIT(0xa0));
    EXPECT_FALSE(PremiereContentInformationTable::IsEIT(0xa1));
    EXPECT_FALSE(PremiereContentInformationTable::IsEIT(0x4e));

    // A loop length beyond the section stops at its CRC.
    Bytes longLoop = CitBody(7, {0x00, 0x00, 0x10}, trans);
    longLoop[7] = 0xff;
    const Bytes clamped = MakeSection(0xa0, 1, longLoop);
    Seed(0, clamped);
    PremiereContentInformationTable c2(PSIPTable::ViewData(clamped.data()));
    EXPECT_EQ(uint32_t(trans.size()), c2.DescriptorsLength());
    EXPECT_NE(nullptr, c2.Descriptors());
    EXPECT_EQ(10u, c2.DurationInSeconds());
}

TEST(PremiereTablesDeathTest, OtherTableIdIsRefused)
{
    const Bytes section = MakeSection(0xa1, 1, CitBody(1, {0, 0, 0}, {}));
    EXPECT_DEATH(PremiereContentInformationTable(PSIPTable::ViewData(section.data())),
                 "IsEIT\\(TableID\\(\\)\\).*premieretables");
}
