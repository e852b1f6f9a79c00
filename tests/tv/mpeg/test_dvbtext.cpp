#include <gtest/gtest.h>

#include <iconv.h>

#include <set>
#include <thread>

#include <QTextCodec>

#include "mpeg/dvbdescriptors.h"
#include "mpegtestutil.h"

using namespace mpegtest;

namespace {

QString Decode(const Bytes &b, const Bytes &override = Bytes())
{
    WriteSeed("fuzz_dvbtext", QString("text-%1").arg(qHash(QByteArray(
                  reinterpret_cast<const char *>(b.data()), int(b.size())))),
              QByteArray(1, char(override.size())) + ToByteArray(override) +
              ToByteArray(b));
    return dvb_decode_text(b.data(), uint32_t(b.size()),
                           override.empty() ? nullptr : override.data(),
                           uint32_t(override.size()));
}

QString ShortName(const Bytes &b)
{
    return dvb_decode_short_name(b.data(), uint32_t(b.size()));
}

// The text glibc's ISO 6937 converter makes of the bytes; null when it
// refuses them.
QString Iconv6937(const Bytes &in)
{
    iconv_t cd = iconv_open("UTF-16LE", "ISO_6937");
    if (cd == iconv_t(-1))
        return QString();
    char out[64];
    char *ip = const_cast<char *>(reinterpret_cast<const char *>(in.data()));
    char *op = out;
    size_t il = in.size();
    size_t ol = sizeof(out);
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1) || il != 0)
        return QString();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(out),
                              int((sizeof(out) - ol) / 2));
}

} // namespace

TEST(DVBText, SelectorsAndOverride)
{
    const QString cafe = QString("Caf") + QChar(0xe9);
    EXPECT_EQ(cafe, Decode({0x05, 0x43, 0x61, 0x66, 0xe9}));
    EXPECT_EQ(cafe, Decode({0x43, 0x61, 0x66, 0xe9}, {0x10, 0x00, 0x09}));
    // A text's own selector beats the override: 0xDD is Y-acute in
    // ISO 8859-1 but I-dot in ISO 8859-9.
    EXPECT_EQ(QString(QChar(0x130)), Decode({0x05, 0xdd}, {0x10, 0x00, 0x01}));
    EXPECT_EQ(QString(QChar(0xdd)), Decode({0x10, 0x00, 0x01, 0xdd}, {0x10, 0x00, 0x09}));

    EXPECT_EQ("A B", Decode({0x41, 0x8a, 0x42}));
    EXPECT_EQ("ABC", Decode({0x41, 0x86, 0x42, 0x87, 0x43}));

    EXPECT_EQ(QString("x") + QChar(0xe9), Decode({0x10, 0x00, 0x00, 'x', 0xe9}));
    const char local[] = "local";
    EXPECT_EQ(QString::fromLocal8Bit(local), Decode({0x10, 0x01, 0x00, 'l', 'o', 'c', 'a', 'l'}));
    EXPECT_EQ(QString::fromLocal8Bit(local), Decode({0x0c, 'l', 'o', 'c', 'a', 'l'}));

    // UTF-8 loses its continuation byte 0x82 before it is decoded.
    const Bytes euro = {0x15, 0xe2, 0x82, 0xac};
    EXPECT_EQ(QString::fromUtf8("\xe2\xac"), Decode(euro));

    // Thai through the codec the platform has for it.
    EXPECT_EQ(QString(QChar(0x0e01)) + QChar(0x0e02), Decode({0x07, 0xa1, 0xa2}));
    // No standard defines part 12: Latin-1.
    EXPECT_EQ(QString(QChar(0xe9)), Decode({0x08, 0xe9}));

    EXPECT_TRUE(Decode({}).isEmpty());
    EXPECT_TRUE(Decode({0x10, 0x00}).isEmpty());
    EXPECT_TRUE(Decode({0x10}).isEmpty());
    EXPECT_TRUE(Decode({0x89}).isEmpty()); // control code only
    // Freesat text of an unknown table.
    EXPECT_TRUE(Decode({0x1f, 0x03, 0x12}).isEmpty());
}

TEST(DVBText, MultiByteTablesAreRefusedWithOneLine)
{
    for (uint8_t sel : {0x11, 0x12, 0x13, 0x14, 0x16, 0x1e})
    {
        QString result = QString("unset");
        QByteArray log = Logged([&] { result = Decode({sel, 0x41, 0x42}); });
        EXPECT_TRUE(result.isEmpty()) << int(sel);
        EXPECT_EQ(1, log.count("dvb_decode_text: Multi-byte coded text is not yet supported."))
            << int(sel);
    }
}

TEST(DVBText, ShortNames)
{
    EXPECT_EQ("B", ShortName({0x41, 0x86, 0x42, 0x87, 0x43}));
    EXPECT_EQ("WordX", ShortName({0x86, 'W', 'o', 'r', 'd', 0x87, 'l', 'o', 'n', 'g',
                                  0x86, 'X', 0x87}));
    // Emphasis to the end of the text, with its control codes removed.
    EXPECT_EQ("A B", ShortName({'z', 0x86, 'A', 0x8a, 0x80, 'B'}));
    EXPECT_EQ("Plain", ShortName({'P', 'l', 'a', 'i', 'n'}));
    EXPECT_TRUE(ShortName({}).isEmpty());

    Bytes longName(51, 'a');
    longName[3] = 0x86;
    QString result = "unset";
    QByteArray log = Logged([&] { result = ShortName(longName); });
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(log.contains("dvb_decode_short_name: name is 51 chars long. "
                             "Unlikely to be a short name."));
    EXPECT_EQ(QString(50, 'a'), ShortName(Bytes(50, 'a')));

    log = Logged([&] { result = ShortName({0x1f, 0x01, 0x86, 'A'}); });
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(log.contains("dvb_decode_short_name: Multi-byte coded text is not yet supported."));
}

TEST(DVBText, Iso6937)
{
    EXPECT_EQ(QString(QChar(0xe9)), Decode({0xc2, 0x65}));
    EXPECT_EQ("x", Decode({0xc2, 0x78}));
    EXPECT_EQ("a", Decode({0x61, 0xc2}));
    EXPECT_EQ(QString(QChar(0xa8)), Decode({0xc8, 0x20}));
    EXPECT_EQ("ab", Decode({0x61, 0x62, 0x00, 0x63, 0x64}));
    EXPECT_EQ(QString(QChar(0x130)), Decode({0xc7, 0x49}));
    EXPECT_EQ(QString(QChar(0x178)), Decode({0xc8, 0x59}));
    // Two prefixes in a row: the second one carries the accent.
    EXPECT_EQ(QString(QChar(0xe9)), Decode({0xc1, 0xc2, 0x65}));
}

TEST(DVBText, Iso6937AgreesWithIconv)
{
    // Bytes our table maps to their own code point where glibc has no
    // character (or the Part's choice for the DVB table).
    const std::set<int> deliberate = {0xa4, 0xa6, 0xc0, 0xc9, 0xcc,
                                      0xd8, 0xd9, 0xda, 0xdb, 0xe5};
    int compared = 0;
    for (int b = 0x20; b < 0x100; ++b)
    {
        if (b >= 0x80 && b < 0xa0)
            continue; // control codes, removed before any table
        const QString ours = Decode({uint8_t(b)});
        const QString theirs = Iconv6937({uint8_t(b)});
        if (deliberate.count(b))
        {
            EXPECT_EQ(QString(QChar(b)), ours) << std::hex << b;
            continue;
        }
        if (ours.isEmpty())
        {
            EXPECT_TRUE((b >= 0xc1 && b <= 0xcf)) << std::hex << b;
            continue;
        }
        EXPECT_EQ(theirs, ours) << std::hex << b;
        ++compared;
    }
    for (int prefix = 0xc1; prefix <= 0xcf; ++prefix)
    {
        for (int base = 0x20; base < 0x80; ++base)
        {
            const QString ours = Decode({uint8_t(prefix), uint8_t(base)});
            if (ours.size() != 1 || ours[0].unicode() == base)
                continue; // no pair: the base letter alone
            EXPECT_EQ(Iconv6937({uint8_t(prefix), uint8_t(base)}), ours)
                << std::hex << prefix << " " << base;
            ++compared;
        }
    }
    EXPECT_GT(compared, 300);
}
