#include <gtest/gtest.h>

#include <thread>

#include "mpeg/dvbdescriptors.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

// A descriptor as bytes kept alive for the view, and left as a fuzz seed.
Bytes Desc(uint8_t tag, const Bytes &payload)
{
    Bytes d = Descriptor(tag, payload);
    WriteLoopSeed(QString("dvb-%1-%2").arg(tag, 2, 16, QChar('0')).arg(payload.size()),
                  tag, d);
    WriteSeed("fuzz_dvbdescriptors",
              QString("dvb-%1-%2").arg(tag, 2, 16, QChar('0')).arg(payload.size()),
              ToByteArray(d));
    return d;
}

} // namespace

TEST(DVBDescriptors, DeliverySystems)
{
    const Bytes sat = Desc(0x43, {0x01, 0x17, 0x57, 0x25, 0x01, 0x92,
                                  0x80 | (1 << 5) | (1 << 3) | 0x4 | 0x2,
                                  0x02, 0x75, 0x00, 0x03});
    SatelliteDeliverySystemDescriptor s(sat.data());
    ASSERT_TRUE(s.IsValid());
    EXPECT_EQ(11757250u, s.FrequencykHz());
    EXPECT_EQ(192u, s.OrbitalPosition());
    EXPECT_EQ("19.2 East", s.OrbitalPositionString());
    EXPECT_EQ("v", s.PolarizationString());
    EXPECT_EQ("0.25", s.RollOffString());
    EXPECT_EQ("DVB-S2", s.ModulationSystemString());
    EXPECT_EQ("8psk", s.ModulationString());
    EXPECT_EQ(27500000u, s.SymbolRateHz());
    EXPECT_EQ("3/4", s.FECInnerString());
    EXPECT_EQ("SatelliteDeliverySystemDescriptor: Frequency: 11757250\n"
              "      Mod=8psk, SymbR=27500000, FECInner=3/4, Orbit=19.2 East, Pol=v",
              MPEGDescriptor(sat.data()).toString());

    const Bytes rollOff2 = Desc(0x43, {0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0});
    EXPECT_EQ("0.20", SatelliteDeliverySystemDescriptor(rollOff2.data()).RollOffString());
    EXPECT_EQ("0.0 West", SatelliteDeliverySystemDescriptor(rollOff2.data()).OrbitalPositionString());

    const Bytes cable = Desc(0x44, {0x03, 0x46, 0x00, 0x00, 0xff, 0xf2, 0x03,
                                    0x00, 0x69, 0x00, 0x05});
    CableDeliverySystemDescriptor c(cable.data());
    ASSERT_TRUE(c.IsValid());
    EXPECT_EQ(346000000u, c.FrequencyHz());
    EXPECT_EQ(6900000u, c.SymbolRateHz());
    EXPECT_EQ("qam_64", c.ModulationString());
    EXPECT_EQ("RS(204/188)", c.FECOuterString());
    EXPECT_EQ("CableDeliverySystemDescriptor: Frequency: 346000000\n"
              "      Mod=qam_64, SymbR=6900000, FECInner=7/8, FECOuter=RS(204/188)",
              MPEGDescriptor(cable.data()).toString());
    const Bytes cable2 = Desc(0x44, {0, 0, 0, 0, 0, 0xf0, 0x06, 0, 0, 0, 0});
    EXPECT_EQ("auto", CableDeliverySystemDescriptor(cable2.data()).ModulationString());
    EXPECT_EQ("unknown", CableDeliverySystemDescriptor(cable2.data()).FECOuterString());

    const struct { unsigned code; const char *text; } rates[] = {
        {0, "auto"}, {1, "1/2"}, {2, "2/3"}, {3, "3/4"}, {4, "5/6"}, {5, "7/8"},
        {6, "8/9"}, {7, "3/5"}, {8, "4/5"}, {9, "9/10"}, {10, "auto"}, {15, "none"},
    };
    for (const auto &r : rates)
        EXPECT_EQ(r.text, dvb_code_rate_string(r.code)) << r.code;

    // 474 MHz, 8 MHz, 64-QAM, no hierarchy, HP 2/3, LP 1/2, GI 1/4, 8k.
    const Bytes terr = Desc(0x5a, {0x02, 0xd3, 0x44, 0x40, 0x1f, 0x81, 0x1a | 0x02,
                                   0xff, 0xff, 0xff, 0xff});
    TerrestrialDeliverySystemDescriptor t(terr.data());
    ASSERT_TRUE(t.IsValid());
    EXPECT_EQ(474000000u, t.FrequencyHz());
    EXPECT_EQ("TerrestrialDeliverySystemDescriptor: Frequency: 474000000\n"
              "      BW=8k, C=qam_64, HP=2/3, LP=1/2, GI=1/4, TransMode=8k",
              MPEGDescriptor(terr.data()).toString());

    const Bytes freq = Desc(0x62, {0x03, 0x04, 0xc4, 0xb4, 0x00});
    FrequencyListDescriptor f(freq.data());
    ASSERT_EQ(1u, f.FrequencyCount());
    EXPECT_EQ(800000000u, f.FrequencyHz(0));
    EXPECT_EQ("FrequencyListDescriptor: frequencies:  800000000", f.toString());
}

TEST(DVBDescriptors, ServicesAndNames)
{
    const Bytes list = Desc(0x41, {0x00, 0x01, 0x19, 0x00, 0x02, 0x0c, 0x07});
    ServiceListDescriptor sl(list.data());
    ASSERT_EQ(2u, sl.ServiceCount());
    EXPECT_EQ("ServiceListDescriptor: 2 Services\n"
              "      Service (1) Type (TV)\n      Service (2) Type (Teletext)",
              MPEGDescriptor(list.data()).toString());
    EXPECT_EQ(" (Unknown  7)", ServiceTypeInfo(0x07).toString());
    EXPECT_EQ(" (Radio)", ServiceTypeInfo(0x0a).toString());
    EXPECT_EQ(" (TV)", ServiceTypeInfo(0x96).toString());

    const Bytes svc = Desc(0x48, {0x01, 0x00, 0x05, 0x86, 'B', 'B', 0x87, 'C'});
    ServiceDescriptor sd(svc.data());
    EXPECT_TRUE(sd.IsTelevision());
    EXPECT_EQ("BBC", sd.ServiceName());
    EXPECT_EQ("BB", sd.ServiceShortName());
    EXPECT_EQ("ServiceDescriptor: BBC  (TV)", sd.toString());

    // Inner lengths beyond the descriptor are clipped to it.
    const Bytes clipped = Desc(0x48, {0x02, 0x02, 'P', 'r', 0x09, 'R', 'a', 'd'});
    ServiceDescriptor cd(clipped.data());
    EXPECT_EQ("Pr", cd.ProviderName());
    EXPECT_EQ("Rad", cd.ServiceName());
    EXPECT_TRUE(cd.IsValid());
    const Bytes cut = Desc(0x48, {0x02, 0x30, 'P', 'r'});
    EXPECT_TRUE(ServiceDescriptor(cut.data()).ServiceName().isEmpty());
    EXPECT_EQ("Pr", ServiceDescriptor(cut.data()).ProviderName());

    const Bytes net = Desc(0x40, {'N', 'e', 't'});
    EXPECT_EQ("NetworkNameDescriptor: Net", MPEGDescriptor(net.data()).toString());
    const Bytes bq = Desc(0x47, {'B', 'q'});
    EXPECT_EQ("BouquetNameDescriptor: Bouquet Name(Bq)", MPEGDescriptor(bq.data()).toString());

    const Bytes countries = Desc(0x49, {0x80, 'G', 'B', 'R', 'I', 'R', 'L', 'F', 'R', 'A'});
    CountryAvailabilityDescriptor ca(countries.data());
    EXPECT_EQ(3u, ca.CountryCount());
    EXPECT_EQ("CountryAvailabilityDescriptor: Available(1) in (GBR IRL FRA)", ca.toString());
    const Bytes notAvail = Desc(0x49, {0x7f, 'G', 'B', 'R'});
    EXPECT_EQ("CountryAvailabilityDescriptor: Available(0) in (GBR)",
              MPEGDescriptor(notAvail.data()).toString());

    const Bytes uk = Desc(0x83, {0x10, 0x44, 0xfc, 0x65, 0x10, 0x45, 0x00, 0x02});
    EXPECT_EQ("UKChannelListDescriptor sid->chan_num: 4164->101, 4165->2",
              MPEGDescriptor(uk.data()).toString());
    const Bytes otv = Desc(0xb1, {0x00, 0x07, 0x0d, 0xac, 0x01, 0x12, 0x34, 0x00, 0x65, 0xff, 0xff});
    OpenTVChannelListDescriptor ot(otv.data());
    ASSERT_EQ(1u, ot.ChannelCount());
    EXPECT_EQ(0x1234u, ot.ChannelID(0));
    EXPECT_EQ("OpenTVChannelListDescriptor region: 7 sid->chan_num(id): 3500->101(4660)",
              MPEGDescriptor(otv.data()).toString());

    const Bytes link = Desc(0x4a, {0, 1, 0, 2, 0, 3, 0x0e});
    EXPECT_EQ("Reserved(0x0e)", LinkageDescriptor(link.data()).LinkageTypeString());
    const Bytes link2 = Desc(0x4a, {0, 1, 0, 2, 0, 3, 0x81});
    EXPECT_EQ("User Defined(0x81)", LinkageDescriptor(link2.data()).LinkageTypeString());
}

TEST(DVBDescriptors, EventsAndStreams)
{
    const Bytes sed = Desc(0x4d, {'e', 'n', 'g', 0x03, 'N', 'e', 'w', 0x02, 'H', 'i'});
    ShortEventDescriptor se(sed.data());
    EXPECT_EQ("New", se.EventName());
    EXPECT_EQ("Hi", se.Text());
    EXPECT_EQ("eng : New : Hi", se.toString());
    const Bytes override = {0x10, 0x00, 0x09};
    const Bytes sedLatin = Desc(0x4d, {'t', 'u', 'r', 0x01, 0xdd, 0x00});
    EXPECT_EQ(QString(QChar(0x130)),
              ShortEventDescriptor(sedLatin.data()).EventName(override.data(), 3));
    // A text length past the end reads what is there.
    const Bytes sedLong = Desc(0x4d, {'e', 'n', 'g', 0x01, 'N', 0x09, 'T', 'e'});
    EXPECT_EQ("Te", ShortEventDescriptor(sedLong.data()).Text());

    const Bytes eed = Desc(0x4e, {0x01, 'd', 'e', 'u', 0x02, 0x00, 0x00, 0x03, 'T', 'x', 't'});
    ExtendedEventDescriptor ee(eed.data());
    EXPECT_EQ("Txt", ee.Text());

    const Bytes ac3 = Desc(0x6a, {0x50, 0x08, 0x05});
    AC3Descriptor a(ac3.data());
    EXPECT_TRUE(a.HasBSID());
    EXPECT_TRUE(a.HasASVC());
    EXPECT_EQ(8u, a.BSID());
    EXPECT_EQ(5u, a.ASVC());
    EXPECT_EQ("AC3DescriptorDescriptor bsid(0x8) asvc(5) ", a.toString());

    const Bytes crid = Desc(0x76, {0x31 << 2, 0x0b, '/', 'a', '#', 'b', '#', 'c', 'd', 'e', 'f', 'g', 'h'});
    DVBContentIdentifierDescriptor ci(crid.data());
    EXPECT_EQ(0x31u, ci.ContentType());
    EXPECT_EQ("/a#b", ci.ContentId());
    const Bytes crid2 = Desc(0x76, {0x02 << 2, 0x04, '/', 'x', 'y', 'z'});
    EXPECT_EQ("/xyz", DVBContentIdentifierDescriptor(crid2.data()).ContentId());

    const Bytes tt1 = Desc(0x56, {'e', 'n', 'g', 0x09, 0x88});
    EXPECT_EQ("Teletext Descriptor: 1 pages type(1) mag(1) page(88) lang(eng)",
              MPEGDescriptor(tt1.data()).toString());
    const Bytes tt2 = Desc(0x56, {'e', 'n', 'g', 0x09, 0x88, 'd', 'e', 'u', 0x17, 0x05});
    EXPECT_EQ("Teletext Descriptor: 2 pages\n  type(1) mag(1) page(88) lang(eng)"
              "\n  type(2) mag(7) page(05) lang(deu)",
              MPEGDescriptor(tt2.data()).toString());

    const Bytes sid = Desc(0x52, {0x2a});
    EXPECT_EQ("Stream Identifier Descriptor (0x52): ComponentTag=0x2a",
              MPEGDescriptor(sid.data()).toString());
    const Bytes sid2 = Desc(0x52, {0x2a, 0x00});
    EXPECT_FALSE(StreamIdentifierDescriptor(sid2.data()).IsValid());
    EXPECT_TRUE(MPEGDescriptor(sid2.data()).toString().isEmpty());

    const Bytes lto = Desc(0x58, {'G', 'B', 'R', 0x05, 0x01, 0x00, 0, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(-256, LocalTimeOffsetDescriptor(lto.data()).LocalTimeOffsetWithPolarity(0));
    EXPECT_EQ("LocalTimeOffsetDescriptor country_code(GBR) country_region_id(0x1) "
              "local_time_offset_with_polarity(-256) time_of_change(TODO)",
              LocalTimeOffsetDescriptor(lto.data()).toString());

    const Bytes comp = Desc(0x50, {0xf5, 0x0b, 0x01, 'e', 'n', 'g'});
    ComponentDescriptor co(comp.data());
    EXPECT_EQ(ComponentDescriptor::kVideoAVC | ComponentDescriptor::kVideoHDTV |
                  ComponentDescriptor::kVideoWidescreen, co.VideoProperties());
    const Bytes ac3comp = Desc(0x50, {0x04, 0x12, 0x01, 'e', 'n', 'g'});
    EXPECT_EQ(ComponentDescriptor::kAudioStereo | ComponentDescriptor::kAudioVisualImpair,
              ComponentDescriptor(ac3comp.data()).AudioProperties());

    const Bytes db = Desc(0x64, {0x00, 0x05, 0x07, 0x02, 0xab, 0x01, 'e', 'n', 'g', 0x02, 'o', 'k'});
    EXPECT_EQ("DataBroadcastDescriptor: data_broadcast_id(5) component_tag(7) "
              "selector(0x ab 1 ) ISO_639_language_code(eng) text(ok) ",
              DataBroadcastDescriptor(db.data()).toString());
}

TEST(DVBGenres, TableAndCategories)
{
    // Two threads asking first fill the table once and agree.
    QString fromThread;
    std::thread other([&] {
        const Bytes d = Descriptor(0x54, {0x11, 0x00});
        fromThread = ContentDescriptor(d.data()).GetDescription(0);
    });
    const Bytes movie = Desc(0x54, {0x11, 0x00});
    const QString here = ContentDescriptor(movie.data()).GetDescription(0);
    other.join();
    EXPECT_EQ("Movie - Detective/Thriller", here);
    EXPECT_EQ(here, fromThread);

    const struct { uint8_t nibble; const char *text; ProgramInfo::CategoryType type; } cases[] = {
        {0x11, "Movie - Detective/Thriller", ProgramInfo::kCategoryMovie},
        {0x18, "Movie - Adult", ProgramInfo::kCategoryMovie},
        {0x1f, "Movie", ProgramInfo::kCategoryMovie},
        {0xc3, "", ProgramInfo::kCategoryTVShow},
        {0x00, "", ProgramInfo::kCategoryTVShow},
        {0x43, "Football (Soccer)", ProgramInfo::kCategorySports},
        {0xb2, "\"Unpublished\" Programs", ProgramInfo::kCategoryTVShow},
        {0xf0, "Drama", ProgramInfo::kCategoryTVShow},
    };
    for (const auto &c : cases)
    {
        const Bytes d = Descriptor(0x54, {c.nibble, 0x00});
        ContentDescriptor cd(d.data());
        EXPECT_EQ(c.text, cd.GetDescription(0)) << int(c.nibble);
        EXPECT_EQ(c.type, cd.GetCategoryType(0)) << int(c.nibble);
    }

    int known = 0;
    for (int n = 0; n < 256; ++n)
    {
        const Bytes d = Descriptor(0x54, {uint8_t(n), 0x00});
        ContentDescriptor cd(d.data());
        const QString top = [&] {
            const Bytes t = Descriptor(0x54, {uint8_t(n & 0xf0), 0x00});
            return ContentDescriptor(t.data()).GetDescription(0);
        }();
        if (!cd.GetDescription(0).isEmpty() && ((n & 0xf) == 0 || cd.GetDescription(0) != top))
            ++known;
    }
    EXPECT_EQ(80, known);

    const Bytes empty = Desc(0x54, {});
    EXPECT_EQ("ContentDescriptor: ", ContentDescriptor(empty.data()).toString());
    const Bytes two = Desc(0x54, {0x43, 0x00, 0x20, 0x00, 0x99});
    ContentDescriptor t(two.data());
    EXPECT_EQ(2u, t.Count());
    EXPECT_EQ("ContentDescriptor: 3 : Football (Soccer), 4 : News, ", t.toString());
    EXPECT_EQ("tvshow", zorv_category_type_to_string(ProgramInfo::kCategoryTVShow));
}
