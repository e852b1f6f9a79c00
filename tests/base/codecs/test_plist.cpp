#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include <QBuffer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>

#include "outputcapture.h"
#include "codecs/plist.h"
#include "fuzzseed.h"
#include "tempdir.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace
{
// Builds binary property lists object by object, with the widths of
// offsets and references chosen by the test.
class BPlist
{
  public:
    BPlist(int offsetSize = 1, int parmSize = 1)
        : m_offsetSize(offsetSize), m_parmSize(parmSize) {}

    int Add(const QByteArray &object)
    {
        m_objects.append(object);
        return m_objects.size() - 1;
    }

    static QByteArray BigEndian(quint64 v, int width)
    {
        QByteArray b(width, '\0');
        for (int i = width - 1; i >= 0; --i, v >>= 8)
            b[i] = static_cast<char>(v & 0xFF);
        return b;
    }
    static QByteArray Marker(int type, quint64 count)
    {
        QByteArray b;
        if (count < 15)
        {
            b.append(static_cast<char>((type << 4) | static_cast<int>(count)));
            return b;
        }
        b.append(static_cast<char>((type << 4) | 0x0F));
        b.append(static_cast<char>(0x13));
        b += BigEndian(count, 8);
        return b;
    }
    static QByteArray Int(quint64 v, int log2Width = 3)
    {
        return QByteArray(1, static_cast<char>(0x10 | log2Width)) +
               BigEndian(v, 1 << log2Width);
    }
    static QByteArray Real(double d)
    {
        quint64 bits = 0;
        memcpy(&bits, &d, 8);
        return QByteArray(1, '\x23') + BigEndian(bits, 8);
    }
    static QByteArray Date(double d, int n = 3)
    {
        quint64 bits = 0;
        memcpy(&bits, &d, 8);
        return QByteArray(1, static_cast<char>(0x30 | n)) + BigEndian(bits, 8);
    }
    static QByteArray Ascii(const QByteArray &s) { return Marker(5, s.size()) + s; }
    static QByteArray Data(const QByteArray &d) { return Marker(4, d.size()) + d; }
    static QByteArray Unicode(const QString &s)
    {
        QByteArray b = Marker(6, s.size());
        for (QChar c : s)
            b += BigEndian(c.unicode(), 2);
        return b;
    }
    QByteArray Array(const QList<quint64> &refs, int type = 0xA) const
    {
        QByteArray b = Marker(type, refs.size());
        for (quint64 r : refs)
            b += BigEndian(r, m_parmSize);
        return b;
    }
    QByteArray Dict(const QList<quint64> &keys, const QList<quint64> &values) const
    {
        QByteArray b = Marker(0xD, keys.size());
        for (quint64 r : keys)
            b += BigEndian(r, m_parmSize);
        for (quint64 r : values)
            b += BigEndian(r, m_parmSize);
        return b;
    }

    QByteArray Build(quint64 root, qint64 numObjs = -1, qint64 tableOffset = -1) const
    {
        QByteArray out("bplist00");
        QList<quint64> offsets;
        for (const QByteArray &o : m_objects)
        {
            offsets.append(static_cast<quint64>(out.size()));
            out += o;
        }
        const quint64 table = static_cast<quint64>(out.size());
        for (quint64 off : offsets)
            out += BigEndian(off, m_offsetSize);
        out += QByteArray(6, '\0');
        out.append(static_cast<char>(m_offsetSize));
        out.append(static_cast<char>(m_parmSize));
        out += BigEndian(numObjs < 0 ? static_cast<quint64>(m_objects.size())
                                     : static_cast<quint64>(numObjs), 8);
        out += BigEndian(root, 8);
        out += BigEndian(tableOffset < 0 ? table : static_cast<quint64>(tableOffset), 8);
        if (out.size() <= 4096)
        {
            WriteSeed("fuzz_plist", out);
            WriteSeed("fuzz_plistxml", out);
        }
        return out;
    }

  private:
    int m_offsetSize;
    int m_parmSize;
    QList<QByteArray> m_objects;
};

QDateTime utc(int y, int mo, int d)
{
    return QDateTime(QDate(y, mo, d), QTime(0, 0), Qt::UTC);
}
} // namespace

class PListTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The console logger, started once for the run; the first start wins.
        verboseMask |= VB_GENERAL;
        logStart(QString(), 0, 0, -1, LOG_INFO, false, false);
        if (logLevel < LOG_INFO)
            logLevel = LOG_INFO;
    }

    // Runs fn and returns the console lines it logged; a marker line
    // logged afterwards shows that everything before it has been written.
    static QByteArray Logged(const std::function<void()> &fn)
    {
        static int s_marker = 0;
        const QByteArray before = QString("plist-test-before-%1").arg(++s_marker).toLatin1();
        const QByteArray after = QString("plist-test-after-%1").arg(s_marker).toLatin1();
        OutputCapture capture(1);
        // Lines of earlier calls may still be on their way to the console.
        LOG(VB_GENERAL, LOG_INFO, QString(before));
        capture.WaitFor(before);
        fn();
        LOG(VB_GENERAL, LOG_INFO, QString(after));
        capture.WaitFor(after);
        const QByteArray all = capture.Stop();
        return all.mid(all.indexOf(before) + before.size());
    }
};

TEST_F(PListTest, HeaderAndTrailerChecks)
{
    QVariant result;
    QByteArray log = Logged([&] { result = PList(QByteArray(33, 'x')).GetValue("a"); });
    EXPECT_FALSE(log.contains("PList:")) << log.constData();

    log = Logged([&] {
        PList p(QByteArray("bplist01") + QByteArray(26, '\0'));
        EXPECT_EQ(p.ToString(), QString());
    });
    EXPECT_TRUE(log.contains("PList: Unrecognised start sequence. Corrupt?")) << log.constData();

    BPlist b;
    const int root = b.Add(BPlist::Int(5, 0));
    QByteArray good = b.Build(root);
    const int trailer = good.size() - 26;
    const struct { int at; const char *what; } kZeroed[] =
    {
        { trailer + 0, "offsetSize" }, { trailer + 1, "parmSize" }, { trailer + 9, "numObjs" },
    };
    for (const auto &z : kZeroed)
    {
        SCOPED_TRACE(z.what);
        QByteArray bad = good;
        bad[z.at] = '\0';
        log = Logged([&] { EXPECT_TRUE(PList(bad).ToString().isEmpty()); });
        EXPECT_TRUE(log.contains("PList: Error parsing binary plist. Corrupt?")) << log.constData();
    }

    // A root index equal to numObjs: no object, but the parse completes.
    log = Logged([&] { EXPECT_TRUE(PList(b.Build(1)).ToString().isEmpty()); });
    EXPECT_TRUE(log.contains("PList: Parse complete.")) << log.constData();
}

TEST_F(PListTest, ScalarValues)
{
    BPlist b(3, 1);  // 3-byte offsets
    const int pad    = b.Add(BPlist::Data(QByteArray(70000, 'p')));  // pushes offsets past 64 KiB
    const int kMax   = b.Add(BPlist::Int(~0ULL, 3));
    const int kByte  = b.Add(BPlist::Int(200, 0));
    const int kShort = b.Add(BPlist::Int(0x1234, 1));
    const int kReal  = b.Add(BPlist::Real(1.5));
    const int kFloat = b.Add(QByteArray("\x22\x40\x20\x00\x00", 5));  // 2.5f
    const int kD0    = b.Add(BPlist::Date(0.0));
    const int kDneg  = b.Add(BPlist::Date(-86400.0));
    const int kDbad  = b.Add(BPlist::Date(0.0, 2));
    const int kTrue  = b.Add(QByteArray(1, '\x09'));
    const int kFalse = b.Add(QByteArray(1, '\x08'));
    const int kNull  = b.Add(QByteArray(1, '\x00'));
    const int kLong  = b.Add(BPlist::Ascii("twenty characters!!!"));
    const int kUni   = b.Add(BPlist::Unicode(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f dich \xe2\x82\xac")));
    const int kEmpty = b.Add(BPlist::Ascii(""));
    const int kSet   = b.Add(b.Array({ static_cast<quint64>(kLong), static_cast<quint64>(kEmpty) }, 0xC));
    const int kOdd   = b.Add(QByteArray("\x14\x01", 2));  // 16-byte integer
    const int kUnsup = b.Add(QByteArray("\x80\x01", 2));  // UID: not read

    QList<quint64> keys;
    QList<quint64> values;
    const QList<int> objs = { pad, kMax, kByte, kShort, kReal, kFloat, kD0, kDneg, kDbad, kTrue,
                              kFalse, kNull, kLong, kUni, kEmpty, kSet, kOdd, kUnsup };
    for (int i = 0; i < objs.size(); ++i)
    {
        keys.append(static_cast<quint64>(b.Add(BPlist::Ascii(QByteArray("k") + QByteArray::number(i)))));
        values.append(static_cast<quint64>(objs[i]));
    }
    const int root = b.Add(b.Dict(keys, values));
    PList p(b.Build(static_cast<quint64>(root)));

    auto v = [&](int i) { return p.GetValue(QString("k%1").arg(i)); };
    EXPECT_EQ(v(0).toByteArray(), QByteArray(70000, 'p'));
    EXPECT_EQ(v(1).userType(), QMetaType::ULongLong);
    EXPECT_EQ(v(1).toULongLong(), 18446744073709551615ULL);
    EXPECT_EQ(v(2).toULongLong(), 200ULL);
    EXPECT_EQ(v(3).toULongLong(), 0x1234ULL);
    EXPECT_EQ(v(4).toDouble(), 1.5);
    EXPECT_EQ(v(5).toDouble(), 2.5);
    EXPECT_EQ(v(6).toDateTime().toUTC(), utc(2001, 1, 1));
    EXPECT_EQ(v(7).toDateTime().toUTC(), utc(2000, 12, 31));
    EXPECT_EQ(v(7).toDateTime().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(v(8).userType(), QMetaType::QDateTime);
    EXPECT_FALSE(v(8).toDateTime().isValid());
    EXPECT_EQ(v(9), QVariant(true));
    EXPECT_EQ(v(10), QVariant(false));
    EXPECT_TRUE(v(11).isNull());
    EXPECT_EQ(v(12).toString(), QString("twenty characters!!!"));
    EXPECT_EQ(v(13).toString(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f dich \xe2\x82\xac"));
    EXPECT_EQ(v(14).userType(), QMetaType::QString);
    EXPECT_TRUE(v(14).toString().isEmpty());
    EXPECT_EQ(v(15).toList(), QVariantList({ "twenty characters!!!", "" }));
    EXPECT_EQ(v(16).toULongLong(), 0ULL);
    EXPECT_TRUE(v(17).isNull());
    EXPECT_TRUE(p.GetValue("missing").isNull());
}

TEST_F(PListTest, DictionaryKeysAndSharedObjects)
{
    BPlist b;
    const quint64 shared = b.Add(BPlist::Ascii("same"));
    const quint64 k1 = b.Add(BPlist::Ascii("one"));
    const quint64 k2 = b.Add(BPlist::Ascii("two"));
    const quint64 k5 = b.Add(BPlist::Int(5, 0));
    const quint64 arrKey = b.Add(b.Array({ k1 }));
    const quint64 k3 = b.Add(BPlist::Ascii("three"));
    const quint64 root = b.Add(b.Dict({ k1, k2, k5, arrKey, k3 },
                                      { shared, shared, shared, shared, shared }));
    const QByteArray bytes = b.Build(root);

    const QByteArray log = Logged([&] {
        PList p(bytes);
        EXPECT_EQ(p.GetValue("one").toString(), QString("same"));
        EXPECT_EQ(p.GetValue("two").toString(), QString("same"));
        EXPECT_EQ(p.GetValue("5").toString(), QString("same"));
        EXPECT_TRUE(p.GetValue("three").isNull());  // after the invalid key
        EXPECT_EQ(p.ToString(), PList(bytes).ToString());
    });
    EXPECT_TRUE(log.contains("PList: Invalid dictionary key type.")) << log.constData();

    // Lookups only search a root dictionary.
    BPlist a;
    const quint64 s = a.Add(BPlist::Ascii("one"));
    const quint64 arr = a.Add(a.Array({ s }));
    EXPECT_TRUE(PList(a.Build(arr)).GetValue("one").isNull());
}

TEST_F(PListTest, HostileDocumentsStayBounded)
{
    // An array that contains itself, and two arrays that contain each other.
    {
        BPlist b;
        b.Add(b.Array({ 0, 1 }));
        b.Add(BPlist::Ascii("x"));
        QByteArray log = Logged([&] {
            PList p(b.Build(0));
            EXPECT_FALSE(p.ToString().isEmpty());
        });
        EXPECT_TRUE(log.contains("PList: Parse complete."));
    }
    {
        BPlist b;
        b.Add(b.Array({ 1 }));
        b.Add(b.Array({ 0 }));
        PList p(b.Build(0));
        EXPECT_TRUE(p.ToString().contains("<array>"));
    }

    // Nesting far past the limit: a chain of 5000 arrays.
    {
        BPlist b(2, 2);
        const int depth = 5000;
        for (int i = 0; i < depth; ++i)
            b.Add(b.Array({ static_cast<quint64>(i + 1) }));
        b.Add(BPlist::Ascii("bottom"));
        PList p(b.Build(0));
        EXPECT_FALSE(p.ToString().contains("bottom"));
        EXPECT_TRUE(p.ToString().contains("<array>"));
    }

    // Shared references that would expand to 2^200 values if followed
    // apart: the tree, and so its XML, stays near the size of the input.
    {
        BPlist b(2, 1);
        const int levels = 200;
        for (int i = 0; i < levels; ++i)
            b.Add(b.Array({ static_cast<quint64>(i + 1), static_cast<quint64>(i + 1) }));
        b.Add(BPlist::Ascii("leaf"));
        const QByteArray bytes = b.Build(0);
        QString xml;
        const QByteArray log = Logged([&] { xml = PList(bytes).ToString(); });
        EXPECT_TRUE(log.contains("PList: Too many values. Corrupt?"));
        EXPECT_TRUE(xml.contains("<string>leaf</string>"));
        EXPECT_LT(xml.size(), 8000000);
    }

    // Counts far beyond the data, as plain and as extended counts.
    const QList<QByteArray> kBadObjects =
    {
        QByteArray("\x4F\x13", 2) + BPlist::BigEndian(1ULL << 60, 8),        // data
        QByteArray("\x5F\x13", 2) + BPlist::BigEndian(1ULL << 60, 8),        // ASCII
        QByteArray("\x6F\x13", 2) + BPlist::BigEndian((1ULL << 63) + 1, 8),  // Unicode
        QByteArray("\xAF\x13", 2) + BPlist::BigEndian(1ULL << 60, 8),        // array
        QByteArray("\xDF\x13", 2) + BPlist::BigEndian(1ULL << 60, 8),        // dict
        QByteArray("\xDF\x13", 2) + BPlist::BigEndian(~0ULL, 8),             // dict
        QByteArray("\x5F\x13", 1),                                           // count cut
        QByteArray("\x5F\x1F", 2),                                           // count of 2^15 bytes
        QByteArray("\x4E", 1),                                               // 14 bytes missing
        QByteArray("\x13\x01", 2),                                           // integer cut
        QByteArray("\x23\x01", 2),                                           // real cut
        QByteArray("\x33\x01", 2),                                           // date cut
    };
    for (int i = 0; i < kBadObjects.size(); ++i)
    {
        SCOPED_TRACE(i);
        BPlist b;
        const quint64 bad = b.Add(kBadObjects[i]);
        const quint64 key = b.Add(BPlist::Ascii("k"));
        const quint64 root = b.Add(b.Array({ bad, key, bad }));
        PList p(b.Build(root));
        const QString xml = p.ToString();
        EXPECT_TRUE(xml.contains("<string>k</string>")) << xml.toStdString();
    }

    // Offsets and indexes that overflow or point outside the data.
    BPlist b(8, 8);
    const quint64 s = b.Add(BPlist::Ascii("ok"));
    const quint64 root = b.Add(b.Array({ s, ~0ULL, 1ULL << 61, 3 }));
    QByteArray bytes = b.Build(root, -1);
    // numObjs as large as it goes: index times width must not wrap.
    bytes.replace(bytes.size() - 24, 8, BPlist::BigEndian(~0ULL, 8));
    {
        PList p(bytes);
        EXPECT_TRUE(p.ToString().contains("<string>ok</string>"));
    }
    // An offset table beyond the data, and offsets beyond the data.
    QByteArray farTable = b.Build(root, -1, 0xFFFFFFF0ULL);
    EXPECT_TRUE(PList(farTable).ToString().isEmpty());
    QByteArray badOffset = b.Build(root);
    badOffset.replace(badOffset.size() - 26 - 6 - 8, 8, BPlist::BigEndian(~0ULL, 8));
    EXPECT_TRUE(PList(badOffset).ToString().isEmpty());
}

TEST_F(PListTest, PlaceholdersCountAgainstTheBudget)
{
    // An array of references to a second array that holds nothing but
    // references to itself: each of those is a null placeholder, and each
    // reuse of the second array places all of them again. Printing the
    // tree warns once per null, so the warnings grow with the tree.
    for (int refs : { 2000, 140 })
    {
        SCOPED_TRACE(refs);
        QList<quint64> toSecond;
        for (int i = 0; i < refs; ++i)
            toSecond.append(1);
        BPlist b(2, 1);
        b.Add(b.Array(toSecond));
        b.Add(b.Array(toSecond));
        const QByteArray bytes = b.Build(0);
        const int budget = 4 * bytes.size() + 1024;

        QString xml;
        QByteArray viaDevice;
        const QByteArray log = Logged([&] {
            PList p(bytes);
            xml = p.ToString();
            QBuffer buf(&viaDevice);
            buf.open(QIODevice::WriteOnly);
            EXPECT_TRUE(p.ToXML(&buf));
        });
        EXPECT_TRUE(log.contains("PList: Too many values. Corrupt?"));
        const int warnings = log.count("PList: Unknown type.");
        EXPECT_GT(warnings, refs);
        EXPECT_LE(warnings, 2 * budget);
        EXPECT_LE(xml.count("<array>"), budget);
        EXPECT_EQ(xml.toUtf8(), viaDevice);
    }
}

TEST_F(PListTest, XmlOutput)
{
    BPlist b;
    const quint64 ka = b.Add(BPlist::Ascii("a"));
    const quint64 kb = b.Add(BPlist::Ascii("b"));
    const quint64 kc = b.Add(BPlist::Ascii("c"));
    const quint64 kd = b.Add(BPlist::Ascii("d"));
    const quint64 ke = b.Add(BPlist::Ascii("e"));
    const quint64 real = b.Add(BPlist::Real(1.5));
    const quint64 data = b.Add(BPlist::Data(QByteArray(100, 'z')));
    const quint64 t = b.Add(QByteArray(1, '\x09'));
    const quint64 str = b.Add(BPlist::Ascii("x<y&z"));
    const quint64 arr = b.Add(b.Array({ t, str }));
    const quint64 date = b.Add(BPlist::Date(0.0));
    const quint64 nul = b.Add(QByteArray(1, '\x00'));
    const quint64 root = b.Add(b.Dict({ ke, kd, kc, kb, ka }, { nul, date, arr, data, real }));

    PList p(b.Build(root));
    QString xml;
    const QByteArray log = Logged([&] { xml = p.ToString(); });
    EXPECT_TRUE(log.contains("PList: Unknown type.")) << log.constData();
    EXPECT_FALSE(log.contains("PList: Invalid result."));

    EXPECT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << xml.toStdString();
    EXPECT_TRUE(xml.contains("<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">"));
    EXPECT_TRUE(xml.contains("<plist version=\"1.0\">\n    <dict>\n        <key>a</key>\n"
                             "        <real>1.500000</real>\n")) << xml.toStdString();
    const QString b64 = QString::fromLatin1(QByteArray(100, 'z').toBase64());
    EXPECT_TRUE(xml.contains("        <data>" + b64 + "</data>\n"));
    EXPECT_TRUE(xml.contains("        <array>\n            <true/>\n"
                             "            <string>x&lt;y&amp;z</string>\n        </array>"));
    const QString localEpoch = utc(2001, 1, 1).toLocalTime().toString("yyyy-MM-dd'T'hh:mm:ss");
    EXPECT_TRUE(xml.contains("<date>" + localEpoch + "</date>"));
    // The null member leaves its key alone.
    EXPECT_TRUE(xml.contains("<key>e</key>\n    </dict>")) << xml.toStdString();

    // A null root: an empty plist element and a failed result.
    PList empty(QByteArray(40, 'x'));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    bool ok = true;
    const QByteArray log2 = Logged([&] { ok = empty.ToXML(&buf); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(out.contains("<plist version=\"1.0\"/>")) << out.constData();
    EXPECT_TRUE(log2.contains("PList: Unknown type."));
    EXPECT_TRUE(log2.contains("PList: Invalid result."));
    EXPECT_TRUE(empty.ToString().isEmpty());
}

TEST_F(PListTest, TextThatXmlCannotCarryIsReplaced)
{
    // Control characters and a lone surrogate: the writer would cut the
    // text short or break the document.
    BPlist b;
    const quint64 key = b.Add(BPlist::Ascii("k\x0b" "ey"));
    const quint64 ctl = b.Add(BPlist::Ascii("a\x01z"));
    const quint64 lone = b.Add(QByteArray("\x62\xD8\x00\x00\x41", 5));
    const quint64 arr = b.Add(b.Array({ ctl, lone }));
    const quint64 root = b.Add(b.Dict({ key }, { arr }));
    const QString xml = PList(b.Build(root)).ToString();

    QStringList texts;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
    {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            (reader.name() == QLatin1String("key") ||
             reader.name() == QLatin1String("string")))
            texts << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << xml.toStdString();
    const QChar r(QChar::ReplacementCharacter);
    EXPECT_EQ(texts, QStringList({ QString("k%1ey").arg(r), QString("a%1z").arg(r),
                                   QString("%1A").arg(r) }));
}

TEST_F(PListTest, DocumentsOfPlistlib)
{
    const char kPython[] = "/usr/bin/python3";
    ASSERT_TRUE(QFile::exists(kPython)) << "install python3";
    TempDir tmp;
    const QString path = tmp.FilePath("doc.plist");
    const QString script =
        "import sys, plistlib, datetime\n"
        "big = {('key%03d' % i): ('value %d' % i) for i in range(300)}\n"
        "doc = {'name': 'Zorv', 'count': 42, 'huge': 2**63 - 1, 'ratio': 0.25,\n"
        "       'flag': True, 'off': False, 'blob': bytes(range(256)),\n"
        "       'when': datetime.datetime(2017, 1, 1, 13, 33, 58),\n"
        "       'text': 'Gr\\u00fc\\u00df \\u20ac', 'list': [1, 'two', [3.5]],\n"
        "       'big': big, 'empty': {}, 'none': []}\n"
        "open(sys.argv[1], 'wb').write(plistlib.dumps(doc, fmt=plistlib.FMT_BINARY))\n";
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(kPython, { "-c", script, path });
    ASSERT_TRUE(proc.waitForFinished(60000));
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAll().constData();

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    PList p(f.readAll());
    EXPECT_EQ(p.GetValue("name").toString(), QString("Zorv"));
    EXPECT_EQ(p.GetValue("count").toULongLong(), 42ULL);
    EXPECT_EQ(p.GetValue("huge").toULongLong(), 9223372036854775807ULL);
    EXPECT_EQ(p.GetValue("ratio").toDouble(), 0.25);
    EXPECT_EQ(p.GetValue("flag"), QVariant(true));
    EXPECT_EQ(p.GetValue("off"), QVariant(false));
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    EXPECT_EQ(p.GetValue("blob").toByteArray(), all);
    EXPECT_EQ(p.GetValue("when").toDateTime().toUTC(),
              QDateTime(QDate(2017, 1, 1), QTime(13, 33, 58), Qt::UTC));
    EXPECT_EQ(p.GetValue("text").toString(), QString::fromUtf8("Gr\xc3\xbc\xc3\x9f \xe2\x82\xac"));
    const QVariantList list = p.GetValue("list").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toULongLong(), 1ULL);
    EXPECT_EQ(list[1].toString(), QString("two"));
    EXPECT_EQ(list[2].toList().value(0).toDouble(), 3.5);
    const QVariantMap big = p.GetValue("big").toMap();
    EXPECT_EQ(big.size(), 300);
    EXPECT_EQ(big.value("key299").toString(), QString("value 299"));
    EXPECT_EQ(p.GetValue("empty").userType(), QMetaType::QVariantMap);
    EXPECT_EQ(p.GetValue("none").userType(), QMetaType::QVariantList);
    EXPECT_TRUE(p.GetValue("empty").toMap().isEmpty());
}
