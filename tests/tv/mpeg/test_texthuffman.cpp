// Freesat and ATSC A/65 Huffman text: each decoder is checked against an
// encoder written here from the same committed tables, so a table entry the
// decoder misreads shows up as a text that does not come back.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "mpeg/atsc_huffman.h"
#include "mpeg/dvbdescriptors.h"
#include "mpeg/freesat_huffman.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

// Bits appended first bit first; the last byte is filled with fill bits.
class BitWriter
{
  public:
    void Put(uint32_t value, int bits)
    {
        for (int b = bits - 1; b >= 0; --b)
            PutBit((value >> b) & 1);
    }
    void PutBit(uint32_t bit)
    {
        m_acc = (m_acc << 1) | (bit & 1);
        if (++m_bits == 8)
        {
            m_out.push_back(uint8_t(m_acc));
            m_acc = 0;
            m_bits = 0;
        }
    }
    void PutPath(const std::string &path)
    {
        for (char c : path)
            PutBit(c == '1');
    }
    Bytes Finish(uint32_t fill = 0)
    {
        while (m_bits)
            PutBit(fill);
        return m_out;
    }

  private:
    Bytes    m_out;
    uint32_t m_acc  {0};
    int      m_bits {0};
};

// ---------------------------------------------------------------------------
// Freesat

const uint8_t kStop = 0;
const uint8_t kEscape = 1;

// Encodes UTF-8 bytes with a table: the code the decoder tries first for
// each symbol, an escape and a raw byte where the previous symbol has no
// code for it, and a raw byte for everything after a byte of 0x80 or more.
class FreesatEncoder
{
  public:
    explicit FreesatEncoder(const FreesatHuffmanTable &table)
        : m_table(table) {}

    // Null entry when prev has no code for symbol.
    const FreesatHuffmanEntry *Code(uint8_t prev, uint8_t symbol) const
    {
        for (uint32_t e = m_table.index[prev]; e < m_table.index[prev + 1]; ++e)
        {
            if (m_table.entries[e].symbol == symbol)
                return &m_table.entries[e];
        }
        return nullptr;
    }

    bool Encode(const QByteArray &text, uint8_t tableNumber, Bytes &out,
                int *escapes = nullptr) const
    {
        BitWriter w;
        w.Put(0x1f, 8);
        w.Put(tableNumber, 8);
        uint8_t prev = kStop;
        QByteArray symbols = text;
        symbols.append(char(0)); // stop
        for (char ch : symbols)
        {
            const uint8_t symbol = uint8_t(ch);
            if (prev == kEscape)
            {
                w.Put(symbol, 8);
                if (symbol < 0x80)
                    prev = symbol;
                continue;
            }
            const FreesatHuffmanEntry *entry = Code(prev, symbol);
            if (!entry)
            {
                entry = Code(prev, kEscape);
                if (!entry)
                    return false;
                if (escapes)
                    ++*escapes;
                w.Put(entry->code >> (32 - entry->bits), entry->bits);
                w.Put(symbol, 8);
                prev = (symbol < 0x80) ? symbol : kEscape;
                continue;
            }
            w.Put(entry->code >> (32 - entry->bits), entry->bits);
            prev = symbol;
        }
        out = w.Finish();
        return true;
    }

  private:
    const FreesatHuffmanTable &m_table;
};

QString DecodeFreesat(const Bytes &b)
{
    WriteSeed("fuzz_texthuffman", QString("freesat-%1").arg(qHash(ToByteArray(b))),
              QByteArray(1, char(0)) + ToByteArray(b));
    // An exact-size copy, so that a sanitizer sees any read past the text.
    std::vector<uint8_t> copy(b);
    return freesat_huffman_decode(copy.data(), unsigned(copy.size()));
}

} // namespace

TEST(FreesatHuffman, CommittedTablesHaveTheirShape)
{
    struct Shape { unsigned number; uint32_t count; uint32_t afterSpace; };
    for (const Shape &s : {Shape{1, 2027, 70}, Shape{2, 3160, 80}})
    {
        SCOPED_TRACE(s.number);
        const FreesatHuffmanTable *t = freesat_huffman_table(s.number);
        ASSERT_NE(nullptr, t);
        EXPECT_EQ(s.count, t->count);
        EXPECT_EQ(s.count, t->index[128]);
        EXPECT_EQ(51u, t->index[1] - t->index[0]);
        EXPECT_EQ(s.afterSpace, t->index[0x21] - t->index[0x20]);
        // The last two start entries are the one-bit escapes 0 and 1.
        const FreesatHuffmanEntry &e50 = t->entries[t->index[0] + 49];
        const FreesatHuffmanEntry &e51 = t->entries[t->index[0] + 50];
        EXPECT_EQ(1, e50.bits);
        EXPECT_EQ(0u, e50.code);
        EXPECT_EQ(kEscape, e50.symbol);
        EXPECT_EQ(1, e51.bits);
        EXPECT_EQ(0x80000000u, e51.code);
        EXPECT_EQ(kEscape, e51.symbol);
        EXPECT_EQ(t->index[2], t->index[3]); // nothing follows symbol 2
    }
    EXPECT_EQ(nullptr, freesat_huffman_table(0));
    EXPECT_EQ(nullptr, freesat_huffman_table(3));
}

TEST(FreesatHuffman, EncodedTextsDecodeBack)
{
    const char *const texts[] =
    {
        "", "The Big Bang Theory", "BBC News at Ten", "Doctor Who?",
        "Match of the Day 2: Highlights (HD) [S]", "10:30pm - 11:00pm",
        "Q&A with ~tilde~ {braces} |pipe| `quote` \\back\\ ^caret^",
        "Caf\xc3\xa9 na\xc3\xafve \xe2\x82\xac" "5 \xe2\x80\x93 \xc3\x9c" "ber",
        "\xc3\xa9" "A", "zzz XYZ 0123456789 !\"#$%&'()*+,-./;<=>?@[]_",
    };
    std::mt19937 rng(25);
    for (unsigned number : {1u, 2u})
    {
        SCOPED_TRACE(number);
        FreesatEncoder enc(*freesat_huffman_table(number));
        int escapes = 0;
        std::vector<QByteArray> all;
        for (const char *t : texts)
            all.emplace_back(t);
        // Random printable texts reach codes the fixed ones miss.
        for (int n = 0; n < 300; ++n)
        {
            QByteArray t;
            const int len = int(rng() % 40);
            for (int k = 0; k < len; ++k)
                t.append(char(0x20 + rng() % 0x5f));
            all.push_back(t);
        }
        for (const QByteArray &text : all)
        {
            Bytes encoded;
            ASSERT_TRUE(enc.Encode(text, uint8_t(number), encoded, &escapes))
                << text.constData();
            EXPECT_EQ(QString::fromUtf8(text), DecodeFreesat(encoded))
                << text.constData();
            // The DVB text decoder hands such texts over unchanged.
            EXPECT_EQ(QString::fromUtf8(text),
                      dvb_decode_text(encoded.data(), unsigned(encoded.size())));
        }
        EXPECT_GT(escapes, 0); // raw escapes were part of the round trip
    }
}

TEST(FreesatHuffman, RawBytesAfterAnEscape)
{
    const FreesatHuffmanTable &t1 = *freesat_huffman_table(1);
    FreesatEncoder enc(t1);
    const FreesatHuffmanEntry *esc = enc.Code(kStop, kEscape);
    ASSERT_NE(nullptr, esc);

    // Escape, then U+00E9 as its two UTF-8 bytes and 'x' raw: a byte of
    // 0x80 or more keeps the escape for the next byte.
    BitWriter w;
    w.Put(0x1f, 8);
    w.Put(0x01, 8);
    w.Put(esc->code >> (32 - esc->bits), esc->bits);
    w.Put(0xc3, 8);
    w.Put(0xa9, 8);
    w.Put('x', 8);
    const FreesatHuffmanEntry *stop = enc.Code('x', kStop);
    ASSERT_NE(nullptr, stop);
    w.Put(stop->code >> (32 - stop->bits), stop->bits);
    EXPECT_EQ(QString(QChar(0xe9)) + "x", DecodeFreesat(w.Finish()));

    // A raw control byte below 0x20 ends the text.
    BitWriter c;
    c.Put(0x1f, 8);
    c.Put(0x01, 8);
    c.Put(esc->code >> (32 - esc->bits), esc->bits);
    c.Put('A', 8);
    const FreesatHuffmanEntry *escA = enc.Code('A', kEscape);
    ASSERT_NE(nullptr, escA);
    c.Put(escA->code >> (32 - escA->bits), escA->bits);
    c.Put(0x07, 8);
    c.Put(0xffffffff, 24); // never read
    EXPECT_EQ("A", DecodeFreesat(c.Finish(1)));
}

TEST(FreesatHuffman, UnknownTablesAndShortInput)
{
    EXPECT_TRUE(DecodeFreesat({0x1f, 0x03, 0x12, 0x34}).isEmpty());
    EXPECT_TRUE(DecodeFreesat({0x1f, 0x00, 0x12, 0x34}).isEmpty());
    EXPECT_TRUE(DecodeFreesat({0x1f}).isEmpty());
    EXPECT_TRUE(freesat_huffman_decode(nullptr, 0).isEmpty());
    // Two bytes alone: every bit is a missing one, read as 0; the result is
    // whatever those zeros spell, and decoding ends.
    const QString zeros = DecodeFreesat({0x1f, 0x01});
    EXPECT_LE(zeros.size(), 64);
}

// A table whose start codes do not cover every pattern: the one-bit
// escapes at start entries 50 and 51 take what the others miss, and a
// previous symbol without a matching code ends the text with "...".
TEST(FreesatHuffman, SmallTableShowsFallbacksAndDots)
{
    std::vector<FreesatHuffmanEntry> entries;
    // Start: "11" gives 'A', then 48 long codes that never match here.
    entries.push_back({0xc0000000, 2, 'A'});
    for (uint32_t k = 0; k < 48; ++k)
        entries.push_back({0xf0000000 | (k << 12), 20, 'B'});
    entries.push_back({0x00000000, 1, kEscape}); // entry 50
    entries.push_back({0x80000000, 1, kEscape}); // entry 51
    const uint32_t startCount = uint32_t(entries.size());
    // After 'A' only "1" (stop) is known.
    entries.push_back({0x80000000, 1, kStop});
    // After 'Z': "0" stops, "1" gives 'A'.
    entries.push_back({0x00000000, 1, kStop});
    entries.push_back({0x80000000, 1, 'A'});

    std::vector<uint32_t> index(129, 0);
    for (uint32_t s = 1; s <= 128; ++s)
    {
        if (s <= 'A')
            index[s] = startCount;
        else if (s <= 'Z')
            index[s] = startCount + 1;
        else
            index[s] = startCount + 3;
    }
    ASSERT_EQ(51u, startCount);
    const FreesatHuffmanTable table = { entries.data(), uint32_t(entries.size()),
                                        index.data() };

    struct Case { Bytes bits; const char *text; };
    const Case cases[] =
    {
        { {0x1f, 0x09, 0xe0}, "A" },             // 11 1
        { {0x1f, 0x09, 0xad, 0x00}, "Z" },       // 1 01011010 0: entry 51
        { {0x1f, 0x09, 0x2d, 0x40}, "ZA..." },   // 0 01011010 1 0: entry 50
        { {0x1f, 0x09, 0xc0}, "A..." },          // 11 0
    };
    for (const Case &c : cases)
    {
        std::vector<uint8_t> copy(c.bits);
        EXPECT_EQ(c.text, freesat_huffman_decode_table(table, copy.data(),
                                                       unsigned(copy.size())));
    }

    // A table symbol above 0x7F has no row of codes to follow it (the index
    // ends at 128): the text stops there, as when no code matches, and
    // nothing is read beyond the index.
    const std::vector<FreesatHuffmanEntry> high = {
        {0x00000000, 1, kStop}, {0x80000000, 1, 0xc3}};
    const std::vector<uint32_t> highIndex = [] {
        std::vector<uint32_t> v(129, 2);
        v[0] = 0;
        return v;
    }();
    const FreesatHuffmanTable highTable = { high.data(), uint32_t(high.size()),
                                            highIndex.data() };
    for (const Case &c : {Case{{0x1f, 0x09, 0x80}, "..."},
                          Case{{0x1f, 0x09, 0x00}, ""}})
    {
        std::vector<uint8_t> copy(c.bits);
        EXPECT_EQ(c.text, freesat_huffman_decode_table(highTable, copy.data(),
                                                       unsigned(copy.size())));
    }
}

TEST(FreesatHuffman, OutputIsBoundedByInput)
{
    std::mt19937 rng(7);
    for (int n = 0; n < 2000; ++n)
    {
        Bytes b = {0x1f, uint8_t(1 + (n & 1))};
        const int len = int(rng() % 24);
        for (int k = 0; k < len; ++k)
            b.push_back(uint8_t(rng()));
        std::vector<uint8_t> copy(b);
        const QString text = freesat_huffman_decode(copy.data(), unsigned(copy.size()));
        // At most one character per bit, four bytes past the text.
        EXPECT_LE(text.size(), int(8 * (b.size() + 4) + 3));
    }
}

// ---------------------------------------------------------------------------
// ATSC A/65

namespace {

const unsigned kEndOfString = 0;
const unsigned kA65Escape = 27;

// Bit paths to every leaf of every tree of a committed block.
class A65Encoder
{
  public:
    explicit A65Encoder(unsigned table)
    {
        unsigned size = 0;
        const unsigned char *block = atsc_huffman_block(table, &size);
        for (unsigned c = 0; c < 128; ++c)
        {
            const unsigned start = (block[2 * c] << 8) | block[2 * c + 1];
            const unsigned end = (c == 127) ? size
                : unsigned((block[2 * c + 2] << 8) | block[2 * c + 3]);
            Walk(block + start, end - start, 0, std::string(), m_paths[c]);
        }
    }

    bool HasLeaf(unsigned tree, unsigned character) const
    {
        return m_paths[tree].count(character) != 0;
    }
    const std::string &Path(unsigned tree, unsigned character) const
    {
        return m_paths[tree].at(character);
    }

    // The codes of text and, when end is set, the end-of-string code.
    // Characters without a leaf go as escapes, their first raw bit set
    // when highBit is.
    bool Encode(const std::string &text, BitWriter &w, bool end = true,
                bool highBit = false, int *escapes = nullptr) const
    {
        unsigned tree = 0;
        for (char ch : text)
        {
            const unsigned c = unsigned(uint8_t(ch)) & 0x7f;
            if (HasLeaf(tree, c) && c != kA65Escape && c != kEndOfString)
            {
                w.PutPath(Path(tree, c));
            }
            else
            {
                if (!HasLeaf(tree, kA65Escape))
                    return false;
                w.PutPath(Path(tree, kA65Escape));
                w.Put((highBit ? 0x80 : 0) | c, 8);
                if (escapes)
                    ++*escapes;
            }
            tree = c;
        }
        if (end)
        {
            // Most trees end a string only through an escaped 0.
            if (HasLeaf(tree, kEndOfString))
            {
                w.PutPath(Path(tree, kEndOfString));
            }
            else
            {
                if (!HasLeaf(tree, kA65Escape))
                    return false;
                w.PutPath(Path(tree, kA65Escape));
                w.Put(highBit ? 0x80 : 0, 8);
            }
        }
        return true;
    }

  private:
    static void Walk(const unsigned char *tree, unsigned size, unsigned node,
                     const std::string &path, std::map<unsigned, std::string> &out)
    {
        for (unsigned bit = 0; bit < 2; ++bit)
        {
            const unsigned at = 2 * node + bit;
            ASSERT_LT(at, size);
            const unsigned byte = tree[at];
            const std::string p = path + char('0' + bit);
            if (byte & 0x80)
                out.emplace(byte & 0x7f, p); // the shortest path comes first
            else if (p.size() < 64)
                Walk(tree, size, byte, p, out);
        }
    }

    std::map<unsigned, std::string> m_paths[128];
};

QString DecodeA65(const Bytes &b, unsigned table)
{
    WriteSeed("fuzz_texthuffman", QString("a65-%1-%2").arg(table)
              .arg(qHash(ToByteArray(b))),
              QByteArray(1, char(table)) + ToByteArray(b));
    std::vector<uint8_t> copy(b);
    return atsc_decode_huffman(copy.data(), uint32_t(copy.size()), table);
}

} // namespace

TEST(A65Huffman, CommittedBlocksHaveTheirShape)
{
    struct Shape { unsigned table; unsigned size; unsigned first[4]; };
    for (const Shape &s : {Shape{1, 1940, {256, 314, 316, 318}},
                           Shape{2, 1782, {256, 300, 302, 304}}})
    {
        unsigned size = 0;
        const unsigned char *block = atsc_huffman_block(s.table, &size);
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(s.size, size);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(s.first[k], unsigned((block[2 * k] << 8) | block[2 * k + 1]));
    }
    unsigned size = 7;
    EXPECT_EQ(nullptr, atsc_huffman_block(3, &size));
    EXPECT_EQ(0u, size);
}

TEST(A65Huffman, EveryPrintablePairRoundTrips)
{
    for (unsigned table : {1u, 2u})
    {
        SCOPED_TRACE(table);
        A65Encoder enc(table);
        int escapes = 0;
        for (int p = 0x20; p < 0x7f; ++p)
        {
            for (int c = 0x20; c < 0x7f; ++c)
            {
                const std::string text = {char(p), char(c)};
                BitWriter w;
                ASSERT_TRUE(enc.Encode(text, w, true, false, &escapes)) << text;
                const Bytes encoded = w.Finish();
                std::vector<uint8_t> copy(encoded);
                ASSERT_EQ(QString::fromLatin1(text.c_str()),
                          atsc_decode_huffman(copy.data(), uint32_t(copy.size()),
                                              table)) << text;
            }
        }
        EXPECT_GT(escapes, 0);
        // And one longer title through the seed corpus.
        BitWriter w;
        ASSERT_TRUE(enc.Encode("The Late Show (2019): Episode 2 of 3", w));
        EXPECT_EQ("The Late Show (2019): Episode 2 of 3", DecodeA65(w.Finish(), table));
    }
}

TEST(A65Huffman, EscapeIgnoresItsFirstBitAndContinuesWithThatTree)
{
    A65Encoder enc(1);
    ASSERT_TRUE(enc.HasLeaf(0, kA65Escape));
    // The first character of A's tree that has a leaf of its own.
    unsigned next = 0;
    for (unsigned c = 0x20; c < 0x7f && !next; ++c)
    {
        if (enc.HasLeaf('A', c))
            next = c;
    }
    ASSERT_NE(0u, next);
    for (uint32_t raw : {0x41u, 0xc1u})
    {
        BitWriter w;
        w.PutPath(enc.Path(0, kA65Escape));
        w.Put(raw, 8);
        w.PutPath(enc.Path('A', next));
        w.PutPath(enc.Path(next, kA65Escape));
        w.Put(raw & 0x80, 8); // an escaped 0 ends the string
        EXPECT_EQ(QString("A") + QChar(next), DecodeA65(w.Finish(), 1)) << raw;
    }
}

TEST(A65Huffman, TruncationGivesTheEmptyText)
{
    for (unsigned table : {1u, 2u})
    {
        SCOPED_TRACE(table);
        A65Encoder enc(table);
        // No end-of-string code: the partial title is dropped.
        BitWriter noEnd;
        ASSERT_TRUE(enc.Encode("Hello", noEnd, false));
        const QString cut = DecodeA65(noEnd.Finish(), table);
        EXPECT_TRUE(cut.isEmpty());
        EXPECT_FALSE(cut.isNull());

        // An escape whose 8 bits are cut by the segment's end.
        BitWriter esc;
        ASSERT_TRUE(enc.Encode("Hi", esc, false));
        esc.PutPath(enc.Path('i', kA65Escape));
        // Fewer than 8 bits are left after it whatever the fill.
        Bytes bytes = esc.Finish(0);
        EXPECT_TRUE(DecodeA65(bytes, table).isEmpty());

        // Bits after the end-of-string leaf are ignored.
        BitWriter w;
        ASSERT_TRUE(enc.Encode("News", w));
        Bytes done = w.Finish(1);
        done.push_back(0xff);
        done.push_back(0x00);
        EXPECT_EQ("News", DecodeA65(done, table));
    }
    // Titles ending where the tree has no end-of-string leaf: an escaped 0
    // ends them, and the bits after it are ignored.
    A65Encoder title(1);
    ASSERT_FALSE(title.HasLeaf('S', kEndOfString));
    ASSERT_TRUE(title.HasLeaf('s', kEndOfString));
    for (const char *text : {"NCIS", "Jeopardy!", "Nova (HD)", "Suits"})
    {
        BitWriter w;
        ASSERT_TRUE(title.Encode(text, w));
        w.Put(0xfff, 12);
        EXPECT_EQ(text, DecodeA65(w.Finish(), 1));
    }

    EXPECT_TRUE(atsc_decode_huffman(nullptr, 0, 1).isEmpty());
    const unsigned char b = 0x12;
    EXPECT_TRUE(atsc_decode_huffman(&b, 1, 3).isEmpty());
}
