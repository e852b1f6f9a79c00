#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "atsctestutil.h"
#include "locale/iso639.h"
#include "mpeg/atsc_huffman.h"
#include "mpeg/atscdescriptors.h"
#include "mpeg/dishhuffman.h"
#include "mpegtestutil.h"

using namespace mpegtest;
using namespace atsctest;

namespace {

uint32_t CanonicalKey(const char *lang)
{
    return uint32_t(iso639_key_to_canonical_key(iso639_str3_to_key(lang)));
}

// The structure in a buffer of exactly its own size, so that a read past
// its end is a read past the allocation.
struct MssBuffer
{
    explicit MssBuffer(const Bytes &bytes, uint32_t budget)
        : m_bytes(bytes.begin(), bytes.begin() + std::min<size_t>(budget, bytes.size())) {}
    MultipleStringStructure View(void) const
    {
        return MultipleStringStructure(m_bytes.data(), uint32_t(m_bytes.size()));
    }
    Bytes m_bytes;
};

void SeedMss(const QString &name, const Bytes &mss)
{
    WriteSeed("fuzz_atscmss", name, QByteArray(1, '\0') + ToByteArray(mss));
}

} // namespace

TEST(MultipleStringStructure, SegmentDecoding)
{
    struct Case
    {
        uint8_t     compression;
        uint8_t     mode;
        Bytes       bytes;
        QString     text;
    };
    QString cyrillic;
    cyrillic += QChar(0x0441);
    cyrillic += QChar(0x04ff);
    const Case cases[] =
    {
        { 0, 0x00, {0x41, 0x42, 0x43}, "ABC" },
        { 0, 0x00, {0xe9}, QString(QChar(0xe9)) },
        { 0, 0x04, {0x41, 0xff}, cyrillic },
        { 0, 0x33, {0x00}, QString(QChar(0x3300)) },
        { 0, 0x3f, {0x00, 0x41, 0x00, 0x42}, "AB" },
        { 0, 0x3f, {0x00, 0x41, 0x00}, "A" },           // odd last byte ignored
        { 0, 0x3e, {0x41}, "TODO SCSU encoding" },
        { 0, 0x40, {0x41}, "TODO Tawain Characters" },
        { 0, 0x41, {0x41}, "TODO Tawain Characters" },
        { 0, 0x48, {0x41}, "TODO South Korean Characters" },
        { 0, 0x07, {0x41}, "unknown character encoding mode(7)" },
        { 0, 0x34, {0x41}, "unknown character encoding mode(52)" },
        { 3, 0x00, {0x41}, "MSS unknown text compression 3" },
        { 0xaf, 0x00, {0x41}, "MSS unknown text compression 175" },
        { 3, 0x00, {}, "" },                              // no bytes, no text
        { 1, 0x00, {0x12, 0x34}, "" },                    // no decode trees yet
        { 2, 0x00, {0x12}, "" },
    };
    for (const Case &c : cases)
    {
        const Bytes mss = Mss({{"eng", {Segment{c.compression, c.mode, c.bytes}}}});
        MssBuffer buf(mss, uint32_t(mss.size()));
        MultipleStringStructure view = buf.View();
        SCOPED_TRACE(QString("ct %1 mode 0x%2").arg(c.compression).arg(c.mode, 0, 16).toStdString());
        ASSERT_EQ(1u, view.StringCount());
        ASSERT_EQ(1u, view.SegmentCount(0));
        EXPECT_EQ(c.text, view.SegmentText(0, 0));
        EXPECT_EQ(c.text, view.StringText(0));
        EXPECT_FALSE(view.StringText(0).isNull());
        EXPECT_EQ(c.compression, view.CompressionType(0, 0));
        EXPECT_EQ(c.mode, view.SegmentMode(0, 0));
        EXPECT_EQ(c.bytes.size(), view.SegmentByteCount(0, 0));
    }
    SeedMss("modes", Mss({{"eng", {Segment{0, 0x04, {0x41}}, Segment{0, 0x3f, {0, 0x41}},
                                   Segment{3, 0, {1}}}}}));

    const Bytes names = Mss({{"eng", {Segment{0, 0, {}}, Segment{1, 0, {}}, Segment{2, 0, {}},
                                      Segment{3, 0, {}}, Segment{0xae, 0, {}},
                                      Segment{0xaf, 0, {}}, Segment{0xff, 0, {}}}}});
    MultipleStringStructure view(names.data(), uint32_t(names.size()));
    const char *expected[] = {
        "no compression", "Huffman Coding using C.4, C.5", "Huffman Coding using C.6, C.7",
        "reserved", "reserved", "compression not used by ATSC in North America, unknown",
        "compression not used by ATSC in North America, unknown" };
    ASSERT_EQ(7u, view.SegmentCount(0));
    for (uint32_t j = 0; j < 7; ++j)
        EXPECT_EQ(QString(expected[j]), view.CompressionTypeString(0, j)) << j;
}

TEST(MultipleStringStructure, StringsSegmentsAndDump)
{
    const Bytes none = {0x00};
    MultipleStringStructure empty(none.data(), 1);
    LanguagePreferenceMap prefs = {{CanonicalKey("eng"), 1}};
    EXPECT_EQ(0u, empty.StringCount());
    EXPECT_TRUE(empty.GetBestMatch(prefs).isNull());
    EXPECT_EQ(1, prefs.size());
    EXPECT_EQ(QString("MultipleStringStructure    count(0)"), empty.toString());
    EXPECT_EQ(0u, MultipleStringStructure(nullptr, 0).StringCount());

    const Bytes one = Text("ENG", "Evening News");
    MultipleStringStructure single(one.data(), uint32_t(one.size()));
    EXPECT_EQ(QString("lang(eng) Evening News"), single.toString());
    EXPECT_EQ(iso639_str3_to_key("eng"), single.LanguageKey(0));
    EXPECT_EQ(QString("eng"), single.LanguageString(0));
    const Bytes blank = Mss({{"eng", {Segment{0, 0, {}}}}});
    EXPECT_EQ(QString("lang(eng) "),
              MultipleStringStructure(blank.data(), uint32_t(blank.size())).toString());

    // Two strings, the second in two segments of different modes.
    const Bytes two = Mss({{"eng", {Latin1("Hi")}},
                           {"fra", {Latin1("Sa"), Segment{0, 0x3f, {0x00, 0x74}}}}});
    SeedMss("two", two);
    MultipleStringStructure multi(two.data(), uint32_t(two.size()));
    ASSERT_EQ(2u, multi.StringCount());
    EXPECT_EQ(2u, multi.SegmentCount(1));
    EXPECT_EQ(QString("Sat"), multi.StringText(1));
    const QString expected =
        QString("MultipleStringStructure    count(2)"
                " String #0 lang(eng:%1)  Segment #0  ct(0) str(Hi)"
                " String #1 lang(fra:%2)  segment count(2)"
                "  Segment #0  ct(0) str(Sa)  Segment #1  ct(0) str(t)")
        .arg(iso639_str3_to_key("eng")).arg(iso639_str3_to_key("fra"));
    EXPECT_EQ(expected, multi.toString());

    // Indexes past the counts read nothing.
    EXPECT_EQ(0, multi.LanguageKey(2));
    EXPECT_EQ(0u, multi.SegmentCount(2));
    EXPECT_EQ(0u, multi.CompressionType(0, 1));
    EXPECT_EQ(QString(""), multi.SegmentText(0, 5));
    EXPECT_EQ(QString(""), multi.StringText(7));

    // A '%' in a language code is text, not a placeholder.
    const Bytes odd = Mss({{"%1x", {Latin1("a")}}, {"eng", {}}});
    EXPECT_EQ(QString("MultipleStringStructure    count(2) String #0 lang(%1x:%2)"
                      "  Segment #0  ct(0) str(a) String #1 lang(eng:%3)")
              .arg(QString("%1"), QString::number(iso639_str3_to_key("%1x")),
                   QString::number(iso639_str3_to_key("eng"))),
              MultipleStringStructure(odd.data(), uint32_t(odd.size())).toString());
}

TEST(MultipleStringStructure, BestMatchPrefersSmallestRank)
{
    struct Case
    {
        std::vector<const char *>          langs;
        std::map<std::string, uint32_t>    prefs;
        uint32_t                           index;
        std::map<std::string, uint32_t>    after;
    };
    const Case cases[] =
    {
        { {"fra", "eng"}, {{"eng", 2}, {"fra", 1}}, 0, {{"eng", 2}, {"fra", 1}} },
        { {"eng", "fra"}, {{"eng", 2}, {"fra", 1}}, 1, {{"eng", 2}, {"fra", 1}} },
        { {"deu"}, {}, 0, {{"deu", 1}} },
        { {"spa"}, {{"eng", 5}}, 0, {{"eng", 5}, {"spa", 6}} },
        { {"eng", "fra"}, {{"eng", 3}, {"fra", 3}}, 0, {{"eng", 3}, {"fra", 3}} },
        { {"fra", "eng"}, {{"eng", 3}, {"fra", 3}}, 0, {{"eng", 3}, {"fra", 3}} },
        { {"spa", "ger"}, {{"deu", 4}, {"spa", 9}}, 1, {{"deu", 4}, {"spa", 9}} },
    };
    for (const Case &c : cases)
    {
        std::vector<String> strings;
        for (const char *lang : c.langs)
            strings.push_back({lang, {Latin1(lang)}});
        const Bytes mss = Mss(strings);
        MultipleStringStructure view(mss.data(), uint32_t(mss.size()));
        LanguagePreferenceMap prefs;
        for (const auto &p : c.prefs)
            prefs.insert(CanonicalKey(p.first.c_str()), p.second);
        LanguagePreferenceMap copy = prefs;

        SCOPED_TRACE(c.langs[0]);
        EXPECT_EQ(c.index, view.BestMatchIndex(prefs));
        LanguagePreferenceMap expected;
        for (const auto &p : c.after)
            expected.insert(CanonicalKey(p.first.c_str()), p.second);
        EXPECT_EQ(expected, prefs);
        EXPECT_EQ(QString(c.langs[c.index]), view.GetBestMatch(copy));
        // A second call finds the same string through the map.
        EXPECT_EQ(c.index, view.BestMatchIndex(prefs));
        EXPECT_EQ(expected, prefs);
    }
}

TEST(MultipleStringStructure, StaysInsideItsBudget)
{
    const Bytes mss = Mss({{"eng", {Latin1("abc"), Latin1("de")}}, {"fra", {Latin1("fgh")}}});
    const uint32_t full = uint32_t(mss.size()); // 1 + 4+3+3+3+2 + 4+3+3 = 26

    struct Case
    {
        uint32_t budget;
        uint32_t strings;
        uint32_t segments0;
        QString  text0;
    };
    const Case cases[] =
    {
        { full,     2, 2, "abcde" },
        { full - 1, 2, 2, "abcde" }, // the last segment crosses: string 1 keeps none
        { 20,       2, 2, "abcde" }, // string 1's header alone fits
        { 19,       1, 2, "abcde" },
        { 18,       1, 2, "abcde" },
        { 15,       1, 1, "abc" },   // second segment crosses the budget
        { 11,       1, 1, "abc" },
        { 10,       1, 0, "" },
        { 5,        1, 0, "" },
        { 4,        0, 0, "" },
        { 1,        0, 0, "" },
        { 0,        0, 0, "" },
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.budget);
        MssBuffer buf(mss, c.budget);
        MultipleStringStructure view = buf.View();
        EXPECT_EQ(c.strings, view.StringCount());
        EXPECT_EQ(c.segments0, view.SegmentCount(0));
        EXPECT_EQ(c.text0, view.StringText(0));
        (void)view.toString();
        LanguagePreferenceMap prefs;
        (void)view.GetBestMatch(prefs);
    }
    MssBuffer cut(mss, full - 1);
    EXPECT_EQ(0u, cut.View().SegmentCount(1));
    SeedMss("budget", mss);

    // 255 segments: the last would share the key of the string's start.
    Bytes many = {1, 'e', 'n', 'g', 255};
    for (int j = 0; j < 255; ++j)
        many.insert(many.end(), {0, 0, 1, uint8_t('a' + j % 26)});
    many.insert(many.end(), {'x'}); // trailing byte outside the structure
    MultipleStringStructure big(many.data(), uint32_t(many.size()));
    ASSERT_EQ(1u, big.StringCount());
    EXPECT_EQ(254u, big.SegmentCount(0));
    EXPECT_EQ(254, big.StringText(0).size());
    EXPECT_EQ(QString("eng"), big.LanguageString(0));
}

// ---------------------------------------------------------------------------
// Dish Network text

namespace {

// The operator's two canonical codes, transcribed for the test: characters
// per code length in code order; the longest length takes the rest,
// highest character first.
struct TestCode
{
    std::vector<std::pair<int, std::vector<int>>> groups;
    int restLength;
    int lastChar;
};

const TestCode kDishTable1 = {
    {
        {3, {' '}},
        {4, {'e', 't', 'a', 'o', 's', 'n'}},
        {6, {'r', 'i', 'l', 'c', 'h', 'u', 'd', 'p', 'm', 'g', 'y', 'v', '\n', '.', 'w', 'f'}},
        {7, {'S', 'b', 'T', '"', 'k', 'P', 'A', 'C', 'D', 'L', 'M', 'I', 'N', ':', 'R', ','}},
        {8, {'E', 'U', 'F', 'H', 'Y', 'V', '-', 'z', 'x', '/', 'O', '?', 'W', 'G', 'B', '3'}},
        {9, {'1', 'q', '0', '!', 'j', 'Z', '9', '4', 'K', '*', '7', '6', '5', 'J', '8', ')'}},
        {10, {'(', 'X', 'Q', '<', '2', '\'', '&'}},
    },
    11, 127,
};

const TestCode kDishTable2 = {
    {
        {2, {' '}},
        {4, {'e', 'r', 'n', 'a'}},
        {5, {'t', 'o', 's', 'i', 'l', 'u', 'c', 'd'}},
        {7, {'p', 'm', 'v', 'g', 'h', '.', 'f', '\n', 'S', 'A', 'E', 'C', '\'', 'z', 'R', '"'}},
        {8, {'L', 'I', 'O', 'b', 'T', 'N', 'U', 'y', 'D', 'P', 'q', 'V', '-', ':', ',', 'H'}},
        {9, {'M', 'x', 'w', 'B', 'G', 'F', '0', '?', '3', '/', '9', '1', '8', 'k', 'j', '!'}},
        {10, {'6', '5', 'Y', 'Q'}},
        {11, {'4', 'X', '2', '+', '*', 'Z', 'J', ')'}},
        {12, {'(', '#', 'W', 'K', '<', '7', '}', '{', '`', '&'}},
    },
    13, 254,
};

// Character to (code, length).
std::map<int, std::pair<uint32_t, int>> Encoder(const TestCode &table)
{
    auto groups = table.groups;
    std::vector<bool> listed(size_t(table.lastChar) + 1, false);
    for (const auto &g : groups)
        for (int c : g.second)
            listed[size_t(c)] = true;
    std::vector<int> rest;
    for (int c = table.lastChar; c >= 0; --c)
        if (!listed[size_t(c)])
            rest.push_back(c);
    groups.emplace_back(table.restLength, rest);

    std::map<int, std::pair<uint32_t, int>> codes;
    uint32_t code = 0;
    int length = 0;
    bool first = true;
    for (const auto &g : groups)
    {
        for (int c : g.second)
        {
            if (first)
                first = false;
            else
                code = (code + 1) << (g.first - length);
            length = g.first;
            codes[c] = {code, length};
        }
    }
    return codes;
}

// The codes of text, the last byte filled up with 1 bits.
Bytes Encode(const std::map<int, std::pair<uint32_t, int>> &codes,
             const std::vector<int> &text)
{
    Bytes out;
    uint32_t acc = 0;
    int bits = 0;
    for (int c : text)
    {
        auto code = codes.at(c);
        for (int b = code.second - 1; b >= 0; --b)
        {
            acc = (acc << 1) | ((code.first >> b) & 1);
            if (++bits == 8)
            {
                out.push_back(uint8_t(acc));
                acc = 0;
                bits = 0;
            }
        }
    }
    if (bits)
        out.push_back(uint8_t((acc << (8 - bits)) | ((1u << (8 - bits)) - 1)));
    return out;
}

} // namespace

TEST(DishHuffman, FixedCases)
{
    const unsigned char zero = 0x00;
    EXPECT_EQ(QString(""), dish_decode_huffman(&zero, 0, 1));
    EXPECT_FALSE(dish_decode_huffman(&zero, 0, 1).isNull());
    EXPECT_EQ(QString("  "), dish_decode_huffman(&zero, 1, 1));
    // Table 2's space is 00: bits 0-1, 2-3 and 4-5 give three, the last
    // two are not decoded.
    EXPECT_EQ(QString("   "), dish_decode_huffman(&zero, 1, 2));
    EXPECT_EQ(QString("   "), dish_decode_huffman(&zero, 1, 7));
    // A code cut off by the end of the bytes is dropped.
    const unsigned char ones = 0xff;
    EXPECT_EQ(QString(""), dish_decode_huffman(&ones, 1, 1));
    EXPECT_EQ(QString(""), dish_decode_huffman(&ones, 1, 2));
}

TEST(DishHuffman, EveryCharacterRoundTrips)
{
    struct Table
    {
        uint32_t        number;
        const TestCode *code;
        int             characters;
    };
    for (const Table &t : {Table{1, &kDishTable1, 128}, Table{2, &kDishTable2, 255}})
    {
        SCOPED_TRACE(t.number);
        auto codes = Encoder(*t.code);
        ASSERT_EQ(size_t(t.characters), codes.size());

        std::vector<int> text;
        for (int c = 0; c < t.characters; ++c)
            text.push_back(c);
        text.push_back('e');
        const Bytes encoded = Encode(codes, text);
        const QString decoded = dish_decode_huffman(encoded.data(),
                                                    uint32_t(encoded.size()), t.number);
        ASSERT_EQ(int(text.size()), decoded.size());
        for (size_t k = 0; k < text.size(); ++k)
            ASSERT_EQ(text[k], decoded.at(int(k)).unicode()) << k;

        // One character at a time, each in the fewest bytes it fits.
        for (int c = 0; c < t.characters; ++c)
        {
            const Bytes one = Encode(codes, {c});
            const QString got = dish_decode_huffman(one.data(), uint32_t(one.size()),
                                                    t.number);
            // The 1 bits that fill the last byte never complete a code.
            ASSERT_EQ(1, got.size()) << c;
            EXPECT_EQ(c, got.at(0).unicode());
        }
    }
}

// ---------------------------------------------------------------------------
// Descriptors

namespace {

void SeedDescriptor(const QString &name, const Bytes &desc)
{
    WriteSeed("fuzz_atscdescriptors", name, ToByteArray(desc));
}

} // namespace

TEST(AudioStreamDescriptor, FieldsFollowTheChannelCount)
{
    // sample rate 1, bsid 8; bit rate 18, surround 2; bsmod 0, 2 channels,
    // full service; langcod; mainid 5; textlen 3 latin-1; text.
    const Bytes stereo = Descriptor(0x81, {0x28, 0x4a, 0x05, 0x00, 0xa0, 0x07, 'a', 'b', 'c'});
    SeedDescriptor("ac3_stereo", stereo);
    AudioStreamDescriptor a(stereo.data(), int(stereo.size()));
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(1u, a.SampleRateCode());
    EXPECT_EQ(8u, a.BSID());
    EXPECT_EQ(18u, a.BitRateCode());
    EXPECT_EQ(2u, a.SurroundMode());
    EXPECT_EQ(0u, a.BSMode());
    EXPECT_EQ(2u, a.Channels());
    EXPECT_TRUE(a.FullService());
    EXPECT_EQ(0xa0u, a.AServiceFlags());
    EXPECT_EQ(5u, a.MainID());
    EXPECT_EQ(3u, a.TextLength());
    EXPECT_TRUE(a.IsTextLatin1());
    EXPECT_EQ(QString("Audio Stream Descriptor "
                      " full_srv(1) sample_rate(44.1kHz) bit_rate(=640kbps, 18)\n"
                      "      bsid(8) bs_mode(0) channels(2/0) Dolby(Dolby surround encoded)\n"
                      "      mainID(5) isLatin-1(true) text_length(3) text(TODO)"),
              a.toString());
    EXPECT_EQ(a.toString(), MPEGDescriptor(stereo.data(), int(stereo.size())).toString());

    // Dual mono: langcod2 at byte 6 moves the service byte to 7 and the text
    // length to 8; bsmod 2 prints the service flags.
    const Bytes dual = Descriptor(0x81, {0x00, 0x80, 0x40, 0x00, 0x00, 0x5b, 0x00});
    SeedDescriptor("ac3_dual", dual);
    AudioStreamDescriptor d(dual.data(), int(dual.size()));
    ASSERT_TRUE(d.IsValid());
    EXPECT_EQ(0u, d.Channels());
    EXPECT_EQ(2u, d.BSMode());
    EXPECT_EQ(0x5bu, d.AServiceFlags());
    EXPECT_EQ(0u, d.TextLength());
    EXPECT_EQ(QString("Audio Stream Descriptor "
                      " full_srv(0) sample_rate(48kHz) bit_rate(<=32kbps, 32)\n"
                      "      bsid(0) bs_mode(2) channels(1 + 1) Dolby(Not indicated)\n"
                      "      associated_service(0x5b) "),
              d.toString());

    // The optional fields may be left off.
    const Bytes shortest = Descriptor(0x81, {0x00, 0x00, 0x04});
    AudioStreamDescriptor s(shortest.data(), int(shortest.size()));
    EXPECT_EQ(0u, s.MainID());
    EXPECT_EQ(0u, s.TextLength());
    EXPECT_FALSE(MPEGDescriptor(shortest.data(), 5).toString().isEmpty());
    EXPECT_TRUE(s.IsValid());
}

TEST(AudioStreamDescriptor, NameTables)
{
    struct Case
    {
        uint8_t code;
        const char *text;
    };
    const Case rates[] = {
        {0, "=32kbps"}, {18, "=640kbps"}, {19, "Unknown Bit Rate Code"}, {31, "Unknown Bit Rate Code"},
        {32, "<=32kbps"}, {40, "<=128kbps"}, {50, "<=640kbps"}, {51, "Unknown Bit Rate Code"},
        {63, "Unknown Bit Rate Code"},
    };
    for (const Case &c : rates)
    {
        const Bytes d = Descriptor(0x81, {0x00, uint8_t(c.code << 2), 0x00});
        EXPECT_EQ(QString(c.text), AudioStreamDescriptor(d.data(), 5).BitRateCodeString()) << int(c.code);
    }
    const char *channels[16] = {"1 + 1", "1/0", "2/0", "3/0", "2/1", "3/1", "2/2 ", "3/2", "1",
                                "<= 2", "<= 3", "<= 4", "<= 5", "<= 6", "Reserved", "Reserved"};
    for (uint8_t n = 0; n < 16; ++n)
    {
        const Bytes d = Descriptor(0x81, {0x00, 0x00, uint8_t(n << 1)});
        EXPECT_EQ(QString(channels[n]), AudioStreamDescriptor(d.data(), 5).ChannelsString());
    }
    const char *srates[8] = {"48kHz", "44.1kHz", "32kHz", "Reserved", "48kHz or 44.1kHz",
                             "48kHz or 32kHz", "44.1kHz or 32kHz", "48kHz or 44.1kHz or 32kHz"};
    for (uint8_t n = 0; n < 8; ++n)
    {
        const Bytes d = Descriptor(0x81, {uint8_t(n << 5), 0x03, 0x00});
        AudioStreamDescriptor a(d.data(), 5);
        EXPECT_EQ(QString(srates[n]), a.SampleRateCodeString());
        EXPECT_EQ(QString("Reserved"), a.SurroundModeString());
    }
}

TEST(CaptionServiceDescriptor, ServicesAndDump)
{
    const Bytes none = Descriptor(0x86, {0xe0});
    CaptionServiceDescriptor empty(none.data(), int(none.size()));
    ASSERT_TRUE(empty.IsValid());
    EXPECT_EQ(QString("Caption Service Descriptor  services(0)"), empty.toString());

    const Bytes two = Descriptor(0x86, {0xe2,
                                        'e', 'n', 'g', 0x81, 0x40, 0xff,   // digital, service 1, wide
                                        's', 'p', 'a', 0x7f, 0x80, 0xff}); // analog, field 1, easy
    SeedDescriptor("captions", two);
    CaptionServiceDescriptor cs(two.data(), int(two.size()));
    ASSERT_EQ(2u, cs.ServicesCount());
    EXPECT_EQ(QString("eng"), cs.LanguageString(0));
    EXPECT_TRUE(cs.IsDigitalCC(0));
    EXPECT_EQ(1u, cs.CaptionServiceNumber(0));
    EXPECT_TRUE(cs.IsWideAspectRatio(0));
    EXPECT_FALSE(cs.IsEasyReader(0));
    EXPECT_FALSE(cs.IsDigitalCC(1));
    EXPECT_EQ(1u, cs.Line21Field(1));
    EXPECT_TRUE(cs.IsEasyReader(1));
    EXPECT_EQ(QString("Caption Service Descriptor  services(2)"
                      "\n     lang(eng) type(1) easy_reader(0) wide(1) service_num(1)"
                      "\n     lang(spa) type(0) easy_reader(1) wide(0) line_21_field(1)"),
              MPEGDescriptor(two.data(), int(two.size())).toString());

    // A count that runs past the descriptor keeps the services that fit.
    const Bytes over = Descriptor(0x86, {0xe3, 'e', 'n', 'g', 0x81, 0x40, 0xff, 'f', 'r', 'a'});
    CaptionServiceDescriptor cut(over.data(), int(over.size()));
    ASSERT_TRUE(cut.IsValid());
    EXPECT_EQ(1u, cut.ServicesCount());
    EXPECT_EQ(0, cut.LanguageKey(1));
    EXPECT_FALSE(cut.IsDigitalCC(2));
}

TEST(ContentAdvisoryDescriptor, RegionsAndDimensions)
{
    const Bytes text = Text("eng", "TV-PG");
    Bytes payload = {0xc2,
                     0x01, 0x02, 0x00, 0xf3, 0x01, 0xf1, uint8_t(text.size())};
    payload.insert(payload.end(), text.begin(), text.end());
    payload.insert(payload.end(), {0x05, 0x00, 0x00});
    const Bytes desc = Descriptor(0x87, payload);
    SeedDescriptor("advisory", desc);
    ContentAdvisoryDescriptor ca(desc.data(), int(desc.size()));
    ASSERT_TRUE(ca.IsValid());
    ASSERT_EQ(2u, ca.RatingRegionCount());
    EXPECT_EQ(2u, ca.RatedDimensions(0));
    EXPECT_EQ(text.size(), ca.RatingDescriptionLength(0));
    EXPECT_EQ(0u, ca.RatedDimensions(1));
    EXPECT_EQ(desc.data() + 3, ca.Offset(0, -1));
    EXPECT_EQ(desc.data() + 7, ca.Offset(0, 1));
    EXPECT_EQ(nullptr, ca.Offset(0, 2));
    EXPECT_EQ(desc.data() + 10 + text.size(), ca.Offset(1, -1));
    EXPECT_EQ(nullptr, ca.Offset(2, -1));
    EXPECT_EQ(QString("ContentAdvisoryDescriptor::toString(): Not implemented"), ca.toString());

    // A region whose description crosses the end is not indexed.
    Bytes cutPayload(payload.begin(), payload.end() - 3);
    cutPayload.insert(cutPayload.end(), {0x05, 0x00, 0x09, 'a'});
    const Bytes cut = Descriptor(0x87, cutPayload);
    ContentAdvisoryDescriptor partial(cut.data(), int(cut.size()));
    EXPECT_EQ(1u, partial.RatingRegionCount());
    EXPECT_EQ(0u, partial.RatingDescriptionLength(1));
}

TEST(ATSCDescriptors, NamesAndValidity)
{
    const Bytes both = Mss({{"eng", {Latin1("Public ")}}, {"fra", {Latin1("T\xe9l\xe9")}}});
    const Bytes ecn = Descriptor(0xa0, both);
    SeedDescriptor("ecn", ecn);
    ExtendedChannelNameDescriptor name(ecn.data(), int(ecn.size()));
    ASSERT_TRUE(name.IsValid());
    EXPECT_EQ(2u, name.LongChannelName().StringCount());
    EXPECT_EQ(QString::fromLatin1("Public T\xe9l\xe9"), name.LongChannelNameString());
    EXPECT_EQ(QString::fromLatin1("ExtendedChannelNameDescriptor: 'Public T\xe9l\xe9'"),
              MPEGDescriptor(ecn.data(), int(ecn.size())).toString());

    const Bytes cn = Descriptor(0xa3, Text("eng", "Main"));
    SeedDescriptor("component", cn);
    EXPECT_EQ(QString("Component Name Descriptor lang(eng) Main"),
              MPEGDescriptor(cn.data(), int(cn.size())).toString());
    EXPECT_EQ(1u, ComponentNameDescriptor(cn.data(), int(cn.size())).ComponentNameStrings().StringCount());

    // A structure that claims more than its descriptor holds stays inside.
    const Bytes overlong = Descriptor(0xa0, {0x01, 'e', 'n', 'g', 0x01, 0x00, 0x00, 0x20, 'x'});
    ExtendedChannelNameDescriptor over(overlong.data(), int(overlong.size()));
    EXPECT_EQ(QString(""), over.LongChannelNameString());
    EXPECT_EQ(1u, over.LongChannelName().StringCount());
    EXPECT_EQ(0u, over.LongChannelName().SegmentCount(0));

    // Another tag, or a length past the bytes available, gives no view.
    EXPECT_FALSE(ExtendedChannelNameDescriptor(cn.data(), int(cn.size())).IsValid());
    EXPECT_FALSE(ComponentNameDescriptor(cn.data(), int(cn.size()) - 1).IsValid());
    EXPECT_FALSE(AudioStreamDescriptor(cn.data(), int(cn.size())).IsValid());
    EXPECT_FALSE(CaptionServiceDescriptor(cn.data(), int(cn.size())).IsValid());
    EXPECT_FALSE(ContentAdvisoryDescriptor(cn.data(), int(cn.size())).IsValid());
    const Bytes noCount = Descriptor(0x86, {});
    EXPECT_FALSE(CaptionServiceDescriptor(noCount.data(), 2).IsValid());
}
