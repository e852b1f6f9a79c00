#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>

#include "codecs/qcodecs.h"
#include "fuzzseed.h"

using namespace QCodecs;

namespace
{
QByteArray allBytes(void)
{
    QByteArray b;
    for (int i = 0; i < 256; ++i)
        b.append(static_cast<char>(i));
    return b;
}
} // namespace

TEST(Codecs, EmptyInputGivesEmptyOutput)
{
    QByteArray out("junk");
    quotedPrintableEncode(QByteArray(), out, true);
    EXPECT_TRUE(out.isEmpty());
    out = "junk";
    quotedPrintableDecode(QByteArray(), out);
    EXPECT_TRUE(out.isEmpty());
    out = "junk";
    base64Encode(QByteArray(), out, true);
    EXPECT_TRUE(out.isEmpty());
    out = "junk";
    base64Decode(QByteArray(), out);
    EXPECT_TRUE(out.isEmpty());
    out = "junk";
    uuencode(QByteArray(), out);
    EXPECT_TRUE(out.isEmpty());
    out = "junk";
    uudecode(QByteArray(), out);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Codecs, QuotedPrintableEncodeCases)
{
    const struct { const char *in; bool crlf; const char *out; } kCases[] =
    {
        { "a b\n",      false, "a b\n" },
        { "a \n",       false, "a=20\n" },
        { "a ",         false, "a=20" },
        { "a \r\n",     true,  "a=20\r\n" },
        { "a \n",       true,  "a =0A" },
        { "x\r\ny",     true,  "x\r\ny" },
        { "x\ny",       true,  "x=0Ay" },
        { "x\r\ny",     false, "x=0D\ny" },
        { "\t=",        false, "=09=3D" },
        { "\t=",        true,  "=09=3D" },
        { "caf\xc3\xa9", true, "caf=C3=A9" },
        { "\x7f~!",     true,  "=7F~!" },
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(quotedPrintableEncode(QByteArray(c.in), c.crlf), QByteArray(c.out));
        QByteArray out;
        quotedPrintableEncode(QByteArray(c.in), out, c.crlf);
        EXPECT_EQ(out, QByteArray(c.out));
    }
}

TEST(Codecs, QuotedPrintableSoftLineBreaks)
{
    const QByteArray in(80, 'A');
    EXPECT_EQ(quotedPrintableEncode(in, false),
              QByteArray(71, 'A') + "=\n" + QByteArray(9, 'A'));
    EXPECT_EQ(quotedPrintableEncode(in, true),
              QByteArray(71, 'A') + "=\r\n" + QByteArray(9, 'A'));
    // Exactly 71 characters: no break after the last byte.
    EXPECT_EQ(quotedPrintableEncode(QByteArray(71, 'A'), false), QByteArray(71, 'A'));

    // Long binary input: every line stays within 74 characters and it
    // round-trips through the decoder, also when it has to grow its buffer.
    QByteArray big;
    for (int i = 0; i < 40; ++i)
        big += allBytes();
    for (bool crlf : { false, true })
    {
        const QByteArray enc = quotedPrintableEncode(big, crlf);
        for (const QByteArray &line : enc.split('\n'))
            EXPECT_LE(line.size(), crlf ? 75 : 74);
        EXPECT_EQ(quotedPrintableDecode(enc), big);
    }
}

TEST(Codecs, QuotedPrintableDecodeCases)
{
    const struct { QByteArray in; QByteArray out; } kCases[] =
    {
        { "=3D",          "=" },
        { "=3d",          "3d" },
        { "a=\r\nb",      "ab" },
        { "a=\nb",        "ab" },
        { "ab=",          "ab" },
        { "ab=4",         "ab4" },
        { "=\r",          "\r" },
        { "=G1x",         "G1x" },
        { "=41=42",       "AB" },
        { "=\rX",         "\rX" },
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.in.constData());
        WriteSeed("fuzz_codecs", c.in);
        EXPECT_EQ(quotedPrintableDecode(c.in), c.out);
    }
}

TEST(Codecs, Base64LineBreaks)
{
    const QByteArray in57(57, 'x');
    const QByteArray enc57 = base64Encode(in57, true);
    EXPECT_EQ(enc57.size(), 76);
    EXPECT_FALSE(enc57.contains('\n'));

    const QByteArray enc58 = base64Encode(QByteArray(58, 'x'), true);
    ASSERT_EQ(enc58.size(), 81);
    EXPECT_EQ(enc58.indexOf('\n'), 76);
    EXPECT_TRUE(enc58.endsWith("=="));
    EXPECT_EQ(enc58.count('\n'), 1);

    const QByteArray big(10000, '\x5a');
    const QByteArray plain = base64Encode(big, false);
    EXPECT_FALSE(plain.contains('\n'));
    EXPECT_EQ(plain, big.toBase64());
    const QByteArray lined = base64Encode(big, true);
    const QList<QByteArray> lines = lined.split('\n');
    for (int i = 0; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 76);
    EXPECT_FALSE(lined.endsWith('\n'));
    EXPECT_FALSE(lined.startsWith('\n'));
}

TEST(Codecs, Base64RoundTripsEveryLength)
{
    const QByteArray src = allBytes() + allBytes();
    for (int n = 0; n <= 200; ++n)
    {
        const QByteArray in = src.left(n);
        SCOPED_TRACE(n);
        EXPECT_EQ(base64Encode(in, false), in.toBase64());
        EXPECT_EQ(base64Decode(base64Encode(in, true)), in);
        EXPECT_EQ(base64Decode(in.toBase64() + "\r\n"), in);
    }
}

TEST(Codecs, Base64DecodeSkipsBeginLineAndWhitespace)
{
    const struct { QByteArray in; QByteArray out; } kCases[] =
    {
        { "QUJD",                              "ABC" },
        { "QU\nJD RA==\n",                      "ABCD" },
        { "  \r\nBegin 644 x\r\n\r\nSGVsbG8=", "Hello" },
        { "begin\nSGVs\nbG8=\n",               "Hello" },
        { "\t SGVs bG8h",                      "Hello!" },
        { "QQ==\n\n",                          "A" },
        { "====",                              "" },
        { "!!!!",                              "" },
        { "Q",                                 "@" },  // value past the end reads 0
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.in.constData());
        WriteSeed("fuzz_codecs", c.in);
        EXPECT_EQ(base64Decode(c.in), c.out);
    }
}

TEST(Codecs, UuencodeLines)
{
    EXPECT_EQ(uuencode(QByteArray(3, '\0')), QByteArray("#````\n"));
    EXPECT_EQ(uuencode(QByteArray("A")), QByteArray("!00``\n"));

    const QByteArray enc = uuencode(QByteArray(46, 'a'));
    const QList<QByteArray> lines = enc.split('\n');
    ASSERT_EQ(lines.size(), 3);  // two lines and the empty rest
    EXPECT_EQ(lines[0].size(), 61);
    EXPECT_EQ(lines[0][0], 'M');
    ASSERT_EQ(lines[1].size(), 5);
    EXPECT_EQ(lines[1][0], '!');
    EXPECT_TRUE(lines[1].endsWith("``"));
    EXPECT_FALSE(enc.contains(' '));

    for (int n : { 1, 2, 3, 44, 45, 46, 90, 91, 1000 })
        EXPECT_EQ(uuencode(QByteArray(n, 'q')).size(), 4 * ((n + 2) / 3) + 2 * ((n + 44) / 45));
}

TEST(Codecs, UudecodeRoundTripAndEnd)
{
    const QByteArray src = allBytes() + allBytes() + "tail";
    for (int n : { 1, 2, 3, 45, 46, 47, 100, 516 })
    {
        SCOPED_TRACE(n);
        const QByteArray in = src.left(n);
        EXPECT_EQ(uudecode(uuencode(in)), in);
        const QByteArray file = "begin 644 f.bin\r\n" + uuencode(in) + "`\nend\n";
        WriteSeed("fuzz_codecs", file);
        EXPECT_EQ(uudecode(file), in);
    }

    // "end" only stops after a begin line; without one it is data.
    EXPECT_EQ(uudecode("begin 600 x\n#86)C\nend\n#86)C\n"), QByteArray("abc"));
    EXPECT_EQ(uudecode("#86)C\nend\n#86)C\n"), QByteArray("abcabc"));
    // Space reads as zero like the grave accent.
    EXPECT_EQ(uudecode("#    \n"), QByteArray(3, '\0'));
}

TEST(Codecs, UudecodeShortLinesStayInsideInput)
{
    // Lines that announce more bytes than they carry: the missing digits
    // read as zero, and reading never crosses the end of the line or of
    // the input (the address sanitizer watches the exact-size copies).
    EXPECT_EQ(uudecode("M"), QByteArray(45, '\0'));
    EXPECT_EQ(uudecode("#86)"), QByteArray("ab@"));
    EXPECT_EQ(uudecode("#86)\n!80``\n"), QByteArray("ab@a"));
    EXPECT_EQ(uudecode("_").size(), 63);

    const QByteArray full = uuencode(allBytes());
    for (int cut = 1; cut < full.size(); ++cut)
    {
        const QByteArray part = full.left(cut);
        QByteArray exact(part.constData(), part.size());  // no spare byte
        const QByteArray out = uudecode(exact);
        EXPECT_LE(out.size(), 63 * cut);
    }
}

TEST(Codecs, HighBytesDecodeAsZero)
{
    EXPECT_EQ(uudecode("#\x80\x80\x80\x80\n"), QByteArray(3, '\0'));
    EXPECT_EQ(base64Decode("\xffQUJD\xff"), QByteArray("ABC"));
}
