#include <gtest/gtest.h>

#include <vector>

#include "locale/iso639.h"
#include "mpeg/dvbdescriptors.h"
#include "mpeg/mpegdescriptors.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

Bytes ShortEvent(const char *lang)
{
    return Descriptor(0x4d, {uint8_t(lang[0]), uint8_t(lang[1]), uint8_t(lang[2]),
                             0x01, 'x', 0x00});
}

Bytes ExtendedEvent(uint8_t number, const char *lang)
{
    return Descriptor(0x4e, {uint8_t(number << 4), uint8_t(lang[0]), uint8_t(lang[1]),
                             uint8_t(lang[2]), 0x00, 0x00});
}

uint32_t CanonicalKey(const char *lang)
{
    return uint32_t(iso639_key_to_canonical_key(iso639_str3_to_key(lang)));
}

DescriptorList ListOf(const std::vector<const Bytes *> &descs)
{
    DescriptorList list;
    for (const Bytes *d : descs)
        list.push_back(d->data());
    return list;
}

} // namespace

TEST(MPEGDescriptor, ParseStopsAtMalformedDescriptor)
{
    const Bytes loop = Concat({Descriptor(0x0e, {1, 2, 3}), Descriptor(0x52, {}),
                               Descriptor(0x0a, {'e', 'n', 'g', 0}),
                               Bytes{0x48, 0x09, 0x01}}); // claims 9, holds 1
    WriteLoopSeed("loop", 0x0e, loop);
    const uint32_t len = uint32_t(loop.size());

    DescriptorList all = MPEGDescriptor::Parse(loop.data(), len);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(loop.data(), all[0]);
    EXPECT_EQ(loop.data() + 5, all[1]);  // a length 0 descriptor takes 2 bytes
    EXPECT_EQ(loop.data() + 7, all[2]);

    DescriptorList noRate = MPEGDescriptor::ParseAndExclude(loop.data(), len, 0x0e);
    ASSERT_EQ(2u, noRate.size());
    EXPECT_EQ(0x52, noRate[0][0]);
    // The malformed descriptor still ends the loop when it is filtered out.
    EXPECT_EQ(3u, MPEGDescriptor::ParseAndExclude(loop.data(), len, 0x48).size());
    EXPECT_EQ(0u, MPEGDescriptor::ParseOnlyInclude(loop.data(), len, 0x48).size());
    DescriptorList lang = MPEGDescriptor::ParseOnlyInclude(loop.data(), len, 0x0a);
    ASSERT_EQ(1u, lang.size());
    EXPECT_EQ(loop.data() + 7, lang[0]);

    EXPECT_TRUE(MPEGDescriptor::Parse(loop.data(), 0).empty());
    EXPECT_TRUE(MPEGDescriptor::Parse(loop.data(), 1).empty());
    EXPECT_TRUE(MPEGDescriptor::Parse(nullptr, 10).empty());

    EXPECT_EQ(all[1], MPEGDescriptor::Find(all, 0x52));
    EXPECT_EQ(nullptr, MPEGDescriptor::Find(all, 0x48));
    const Bytes twice = Concat({Descriptor(0x52, {1}), Descriptor(0x0e, {}), Descriptor(0x52, {2})});
    DescriptorList found = MPEGDescriptor::FindAll(
        MPEGDescriptor::Parse(twice.data(), uint32_t(twice.size())), 0x52);
    ASSERT_EQ(2u, found.size());
    EXPECT_EQ(2, found[1][2]);
}

TEST(MPEGDescriptor, ViewValidity)
{
    const Bytes bytes = {0x0a, 0x04, 'e', 'n', 'g', 0x00};
    EXPECT_TRUE(MPEGDescriptor(bytes.data(), 6, 0x0a, 4).IsValid());
    EXPECT_FALSE(MPEGDescriptor(bytes.data(), 5, 0x0a, 4).IsValid());
    EXPECT_FALSE(MPEGDescriptor(bytes.data(), 1).IsValid());
    EXPECT_FALSE(MPEGDescriptor(nullptr, 6).IsValid());
    EXPECT_FALSE(MPEGDescriptor(bytes.data(), 6, 0x0b).IsValid());
    Bytes three = bytes;
    three[1] = 3;
    EXPECT_FALSE(MPEGDescriptor(three.data(), 6, 0x0a, 4).IsValid());
    EXPECT_TRUE(MPEGDescriptor(three.data(), 6, 0x0a).IsValid());

    MPEGDescriptor desc(bytes.data(), 300);
    EXPECT_EQ(0x0au, desc.DescriptorTag());
    EXPECT_EQ(4u, desc.DescriptorLength());
    EXPECT_EQ(6u, desc.size());
    EXPECT_EQ(bytes.data(), static_cast<const unsigned char *>(desc));

    // A field outside the descriptor reads 0 and invalidates the view.
    const Bytes shortEvent = {0x4d, 0x02, 'e', 'n', 0x99};
    ShortEventDescriptor sed(shortEvent.data(), 5);
    ASSERT_TRUE(sed.IsValid());
    EXPECT_EQ(0, sed.LanguageKey());
    EXPECT_FALSE(sed.IsValid());
}

TEST(MPEGDescriptor, TagNames)
{
    int named = 0;
    for (uint32_t tag = 0; tag < 256; ++tag)
    {
        const Bytes d = {uint8_t(tag), 0};
        QString name = MPEGDescriptor(d.data(), 2).DescriptorTagString();
        if (!name.startsWith("Unknown("))
            ++named;
        else
            EXPECT_EQ(QString("Unknown(%1)").arg(tag), name);
    }
    // 141 table names and four operator meanings that stand alone.
    EXPECT_EQ(145, named);

    const struct { uint8_t tag; const char *name; } cases[] = {
        { 0x2D, "Unknown(45)" },
        { 0x00, "Unknown(0)" },
        { 0x10, "Smooting Buffer" },
        { 0x16, "Reserved(0x16)" },
        { 0x2A, "AVC Timing & HRD" },
        { 0x83, "SCTE Extended Video, Possibly DVB UK Channel List" },
        { 0x87, "Content Advisory, Possibly Dishnet Rights" },
        { 0x89, "ATSC Descriptor Tag, Possibly Dishnet MPAA" },
        { 0x91, "SCTE Modulation Params, Possibly Dishnet EIT Name" },
        { 0x92, "SCTE TSID, Possibly Dishnet EIT Description" },
        { 0x94, "SCTE Two part channel, Possibly Dishnet Properties" },
        { 0x95, "SCTE Channel Properties, Possibly Dishnet V-Chip" },
        { 0x96, "SCTE Daylight Savings, Possibly Dishnet Tag" },
        { 0xB1, "Possibly DVB OpenTV Channel List" },
        { 0xB6, "ATSC Content ID" },
        { 0xF0, "Possibly Premiere DE Content Order" },
        { 0xF1, "Possibly Premiere DE Parental Information" },
        { 0xF2, "Possibly Premiere DE Content Transmission" },
        { 0xF3, "Unknown(243)" },
    };
    for (const auto &c : cases)
    {
        const Bytes d = {c.tag, 0};
        EXPECT_EQ(c.name, MPEGDescriptor(d.data(), 2).DescriptorTagString().toStdString());
    }
}

TEST(MPEGDescriptor, DumpDispatch)
{
    const Bytes rate = Descriptor(0x0e, {0xc0, 0x12, 0x34});
    EXPECT_EQ("Maximum Bitrate Descriptor (0x0e) length(3)",
              MPEGDescriptor(rate.data()).toString().toStdString());
    const Bytes bad = {0x0e, 0x05, 0x00};
    EXPECT_EQ("Invalid Descriptor", MPEGDescriptor(bad.data(), 3).toString().toStdString());
    // A typed view that refuses its bytes dumps as nothing.
    const Bytes shortReg = Descriptor(0x05, {'A', 'C'});
    EXPECT_TRUE(MPEGDescriptor(shortReg.data()).toString().isEmpty());
    EXPECT_TRUE(MPEGDescriptor(shortReg.data()).IsValid());
    const Bytes reg = Descriptor(0x05, {'A', 'C', '-', '3'});
    EXPECT_EQ("Registration Descriptor: 'AC-3' ATSC audio stream A/52",
              MPEGDescriptor(reg.data()).toString().toStdString());
    // Tags outside the dispatch table dump in the generic form, even when a
    // typed view exists for them.
    const Bytes event = Descriptor(0x4d, {'e', 'n', 'g'});
    EXPECT_EQ("Short Event Descriptor (0x4d) length(3)",
              MPEGDescriptor(event.data()).toString().toStdString());
    const Bytes name = Descriptor(0x48, {0x01, 0x00, 0x00});
    EXPECT_EQ("ServiceDescriptor:   (TV)",
              MPEGDescriptor(name.data()).toString().toStdString());
}

TEST(MPEGDescriptor, XMLBreaksDataLinesAfterEightBytes)
{
    const Bytes nine = Descriptor(0x0e, {1, 2, 3, 4, 5, 6, 7, 8, 0xab});
    EXPECT_EQ("<Descriptor>\n"
              "    <Tag>0x0e</Tag>\n"
              "    <Description>Maximum Bitrate</Description>\n"
              "    <Data>0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 \n"
              "          0xab \n"
              "    </Data>\n"
              "    <Decoded>Maximum Bitrate Descriptor (0x0e) length(9)</Decoded>\n"
              "</Descriptor>", MPEGDescriptor(nine.data()).toStringXML(0).toStdString());

    const Bytes ca = Descriptor(0x09, {0x0b, 0x00, 0xe1, 0x23});
    EXPECT_EQ("    <Descriptor>\n"
              "        <Tag>0x09</Tag>\n"
              "        <Description>Conditional Access</Description>\n"
              "        <Data>0x0b 0x00 0xe1 0x23 \n"
              "        </Data>\n"
              "        <Decoded>Conditional Access: sid(0xb00) pid(0x123) data_size(0)</Decoded>\n"
              "    </Descriptor>", MPEGDescriptor(ca.data()).toStringXML(1).toStdString());

    const Bytes bad = {0x0e, 0x05, 0x00};
    EXPECT_FALSE(MPEGDescriptor(bad.data(), 3).toStringXML(0).isEmpty());
}

TEST(MPEGDescriptor, FindBestMatch)
{
    const Bytes deu = ShortEvent("deu"), fra = ShortEvent("fra"), eng = ShortEvent("eng"),
                eng2 = ShortEvent("eng"), rate = Descriptor(0x0e, {0});
    LanguagePreferenceMap prefs;

    // Wrong tag, or no short events: nothing, prefs untouched.
    EXPECT_EQ(nullptr, MPEGDescriptor::FindBestMatch(ListOf({&deu}), 0x4e, prefs));
    EXPECT_EQ(nullptr, MPEGDescriptor::FindBestMatch(ListOf({&rate}), 0x4d, prefs));
    EXPECT_TRUE(prefs.isEmpty());

    // No ranked language: the first, whose language joins prefs at rank 1.
    DescriptorList list = ListOf({&rate, &deu, &fra});
    EXPECT_EQ(deu.data(), MPEGDescriptor::FindBestMatch(list, 0x4d, prefs));
    ASSERT_EQ(1, prefs.size());
    EXPECT_EQ(1u, prefs.value(CanonicalKey("deu")));
    EXPECT_EQ(deu.data(), MPEGDescriptor::FindBestMatch(list, 0x4d, prefs));
    EXPECT_EQ(1, prefs.size());

    // The smaller rank wins; among equal ranks the earlier descriptor.
    prefs.clear();
    prefs[CanonicalKey("fra")] = 2;
    prefs[CanonicalKey("eng")] = 2;
    prefs[CanonicalKey("deu")] = 5;
    EXPECT_EQ(eng.data(), MPEGDescriptor::FindBestMatch(ListOf({&deu, &eng, &fra, &eng2}), 0x4d, prefs));
    EXPECT_EQ(fra.data(), MPEGDescriptor::FindBestMatch(ListOf({&deu, &fra, &eng}), 0x4d, prefs));

    // A new language is ranked after every rank present.
    const Bytes ita = ShortEvent("ita");
    EXPECT_EQ(ita.data(), MPEGDescriptor::FindBestMatch(ListOf({&ita}), 0x4d, prefs));
    EXPECT_EQ(6u, prefs.value(CanonicalKey("ita")));

    // The terminology and bibliographic codes of one language are one key.
    LanguagePreferenceMap german;
    german[CanonicalKey("ger")] = 0;
    german[CanonicalKey("eng")] = 1;
    EXPECT_EQ(deu.data(), MPEGDescriptor::FindBestMatch(ListOf({&eng, &deu}), 0x4d, german));

    WriteLoopSeed("events", 0x4d, Concat({deu, fra, eng, rate}));
}

TEST(MPEGDescriptor, FindBestMatches)
{
    const Bytes eng0 = ExtendedEvent(0, "eng"), eng1 = ExtendedEvent(1, "eng"),
                fra0 = ExtendedEvent(0, "fra"), short0 = ShortEvent("fra");
    LanguagePreferenceMap prefs;
    prefs[CanonicalKey("fra")] = 0;
    prefs[CanonicalKey("eng")] = 1;
    DescriptorList list = ListOf({&eng0, &fra0, &short0, &eng1});
    DescriptorList best = MPEGDescriptor::FindBestMatches(list, 0x4e, prefs);
    ASSERT_EQ(1u, best.size());
    EXPECT_EQ(fra0.data(), best[0]);

    prefs[CanonicalKey("eng")] = 0;
    prefs[CanonicalKey("fra")] = 1;
    best = MPEGDescriptor::FindBestMatches(list, 0x4e, prefs);
    ASSERT_EQ(2u, best.size());
    EXPECT_EQ(eng0.data(), best[0]);
    EXPECT_EQ(eng1.data(), best[1]);

    EXPECT_TRUE(MPEGDescriptor::FindBestMatches(list, 0x4d, prefs).empty());

    // Unranked: the first one's language, entered at rank 1 in empty prefs.
    LanguagePreferenceMap empty;
    best = MPEGDescriptor::FindBestMatches(ListOf({&fra0, &eng0, &eng1}), 0x4e, empty);
    ASSERT_EQ(1u, best.size());
    EXPECT_EQ(fra0.data(), best[0]);
    EXPECT_EQ(1u, empty.value(CanonicalKey("fra")));

    // Parts in another code of the chosen language are not joined.
    const Bytes ger = ExtendedEvent(1, "ger"), deu = ExtendedEvent(0, "deu");
    LanguagePreferenceMap german;
    german[CanonicalKey("deu")] = 0;
    best = MPEGDescriptor::FindBestMatches(ListOf({&deu, &ger}), 0x4e, german);
    ASSERT_EQ(1u, best.size());
    EXPECT_EQ(deu.data(), best[0]);
}

TEST(RegistrationDescriptor, IdentifierTable)
{
    int registered = 0;
    const char *fixed[] = {
        "AC-3", "AVSV", "BDC0", "BSSD", "CAPO", "CUEI", "DDED", "DISH", "DRA1", "DTS1",
        "DTS2", "DTS3", "DVDF", "ETV1", "GA94", "GWKS", "HDMV", "HDMX", "KLVA", "LU-A",
        "MTRM", "NMR1", "PAUX", "PMSF", "PRMC", "SCTE", "SEN1", "SESF", "SPLC", "SVMD",
        "SZMI", "TRIV", "TSBV", "TSHV", "TSMV", "TVG1", "TVG2", "TVG3", "ULE1", "VC-1",
    };
    for (const char *id : fixed)
        registered += !RegistrationDescriptor::IdentifierDescription(id).isEmpty();
    for (int n = 0; n < 100; ++n)
    {
        registered += RegistrationDescriptor::IdentifierDescription(
            QString("US%1").arg(n, 2, 10, QChar('0'))) ==
            "NIMA, Unspecified military application";
    }
    EXPECT_EQ(140, registered);
    EXPECT_TRUE(RegistrationDescriptor::IdentifierDescription("US4 ").isEmpty());
    EXPECT_TRUE(RegistrationDescriptor::IdentifierDescription("ac-3").isEmpty());
    EXPECT_EQ("SMPTE Draft RP 227 VC-1 Bitstream Transport Encodings",
              RegistrationDescriptor::IdentifierDescription("VC-1").toStdString());

    const Bytes us42 = Descriptor(0x05, {'U', 'S', '4', '2'});
    EXPECT_EQ("Registration Descriptor: 'US42' NIMA, Unspecified military application",
              RegistrationDescriptor(us42.data()).toString().toStdString());
    const Bytes zzzz = Descriptor(0x05, {'Z', 'Z', 'Z', 'Z', 0x01});
    RegistrationDescriptor unknown(zzzz.data());
    EXPECT_TRUE(unknown.toString().startsWith("Registration Descriptor: 'ZZZZ' Unknown, see "));
    EXPECT_EQ(QString("ZZZZ"), unknown.FormatIdentifierString());

    const Bytes three = Descriptor(0x05, {'A', 'C', '-'});
    EXPECT_FALSE(RegistrationDescriptor(three.data()).IsValid());
    const Bytes wrongTag = Descriptor(0x06, {'A', 'C', '-', '3'});
    EXPECT_FALSE(RegistrationDescriptor(wrongTag.data()).IsValid());
}

TEST(MPEGDescriptors, ConditionalAccessLanguageAndAVC)
{
    const Bytes ca = Descriptor(0x09, {0x0b, 0x00, 0xe1, 0x23, 0xaa, 0xbb});
    ConditionalAccessDescriptor cad(ca.data());
    ASSERT_TRUE(cad.IsValid());
    EXPECT_EQ(0x0b00u, cad.SystemID());
    EXPECT_EQ(0x0123u, cad.PID());
    EXPECT_EQ(2u, cad.DataSize());
    EXPECT_EQ("Conditional Access: sid(0xb00) pid(0x123) data_size(2)",
              cad.toString().toStdString());

    const Bytes lang = Descriptor(0x0a, {'G', 'E', 'R', 0x03});
    ISO639LanguageDescriptor iso(lang.data());
    ASSERT_TRUE(iso.IsValid());
    EXPECT_EQ(QString("ger"), iso.LanguageString());
    EXPECT_EQ(iso639_str3_to_key("ger"), iso.LanguageKey());
    EXPECT_EQ(iso639_key_to_canonical_key(iso639_str3_to_key("ger")), iso.CanonicalLanguageKey());
    EXPECT_EQ(iso639_key_to_str3(iso.CanonicalLanguageKey()), iso.CanonicalLanguageString());
    EXPECT_EQ(3u, iso.AudioType());
    EXPECT_EQ(QString("ISO-639 Language: code(ger) canonical(%1) eng(%2)")
                  .arg(iso.CanonicalLanguageString(),
                       iso639_key_toName(iso.CanonicalLanguageKey())).toStdString(),
              iso.toString().toStdString());

    const Bytes avc = Descriptor(0x28, {0x64, 0xc0, 0x28, 0x3f});
    AVCVideoDescriptor avcd(avc.data());
    EXPECT_EQ("AVC Video: IDC prof(100) IDC level(40) sets(110) compat(0) still(0) "
              "24hr(0) FramePacking(1)", avcd.toString().toStdString());
    EXPECT_EQ(avcd.toString(), MPEGDescriptor(avc.data()).toString());
    WriteLoopSeed("mpeg", 0x05, Concat({ca, lang, avc, Descriptor(0x05, {'D', 'T', 'S', '2'})}));

    // Fewer than the four payload bytes these views read: invalid.
    const Bytes shortCa = Descriptor(0x09, {0x0b, 0x00, 0xe1});
    const Bytes shortLang = Descriptor(0x0a, {'e', 'n', 'g'});
    const Bytes shortAvc = Descriptor(0x28, {0x64, 0xc0, 0x28});
    EXPECT_FALSE(ConditionalAccessDescriptor(shortCa.data()).IsValid());
    EXPECT_EQ(0u, ConditionalAccessDescriptor(shortCa.data()).DataSize());
    EXPECT_FALSE(ISO639LanguageDescriptor(shortLang.data()).IsValid());
    EXPECT_FALSE(AVCVideoDescriptor(shortAvc.data()).IsValid());
    EXPECT_TRUE(MPEGDescriptor(shortCa.data()).toString().isEmpty());
}
