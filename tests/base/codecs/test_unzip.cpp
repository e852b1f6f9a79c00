#include <gtest/gtest.h>

#include <cstring>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include "tempdir.h"
#include "qtmessagecapture.h"
#include "codecs/unzip.h"
#include "fuzzseed.h"
#include "zipbuilder.h"

namespace
{
// A read-only device over bytes that counts what is read from it. Opened
// unbuffered, so that the count is what the reader asked for.
class CountingDevice : public QIODevice
{
  public:
    CountingDevice(const QByteArray &data, qint64 *bytesRead)
        : m_data(data), m_bytesRead(bytesRead) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_data.size(); }

  protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 left = m_data.size() - pos();
        const qint64 n = qMin(maxSize, qMax<qint64>(left, 0));
        memcpy(data, m_data.constData() + pos(), static_cast<size_t>(n));
        *m_bytesRead += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

  private:
    QByteArray m_data;
    qint64    *m_bytesRead;
};

QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = static_cast<char>(gen.bounded(256));
    return b;
}

// Runs a program with an argument list; true when it ends with 0.
bool runTool(const QString &program, const QStringList &args,
             const QString &workDir, QByteArray *output = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForStarted(10000) || !p.waitForFinished(60000))
        return false;
    if (output)
        *output = p.readAll();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

const char kPython[] = "/usr/bin/python3";

UnZip::ErrorCode openBytes(UnZip &zip, const QByteArray &bytes)
{
    WriteSeed("fuzz_unzip", bytes);
    auto *buffer = new QBuffer;
    buffer->setData(bytes);
    return zip.openArchive(buffer);
}

ZipTestEntry entry(const QByteArray &name, const QByteArray &data,
                   quint16 method = 0)
{
    ZipTestEntry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return e;
}
} // namespace

class UnZipTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.IsValid());
        m_dest = m_tmp.FilePath("out");
        ASSERT_TRUE(QDir().mkpath(m_dest));
    }

    QString Out(const QString &name) const { return m_dest + "/" + name; }

    TempDir m_tmp;
    QString m_dest;
};

TEST_F(UnZipTest, OpeningRefusals)
{
    UnZip zip;
    EXPECT_EQ(zip.openArchive(m_tmp.FilePath("missing.zip")), UnZip::kZipNotFound);
    EXPECT_FALSE(zip.isOpen());

    EXPECT_EQ(zip.openArchive(m_tmp.WriteFile("short.zip", QByteArray(21, 'P'))),
              UnZip::kZipBadArchive);
    EXPECT_FALSE(zip.isOpen());

    {
        QtMessageCapture capture;
        EXPECT_EQ(zip.openArchive(static_cast<QIODevice *>(nullptr)), UnZip::kZipBadDevice);
        EXPECT_TRUE(capture.Contains("Invalid device."));
    }

    // Not open: nothing to extract.
    EXPECT_EQ(zip.extractAll(m_dest), UnZip::kZipNotOpen);
    EXPECT_EQ(zip.extractFile("x", m_dest), UnZip::kZipNotFound);
    EXPECT_TRUE(zip.archiveComment().isEmpty());

    // A null device leaves an open archive open.
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({ entry("a", "A") })), UnZip::kZipOk);
    EXPECT_EQ(zip.openArchive(static_cast<QIODevice *>(nullptr)), UnZip::kZipBadDevice);
    EXPECT_TRUE(zip.isOpen());
    EXPECT_TRUE(zip.contains("a"));
    EXPECT_EQ(zip.openArchive(m_tmp.FilePath("missing.zip")), UnZip::kZipNotFound);
    EXPECT_TRUE(zip.contains("a"));

    EXPECT_EQ(zip.formatError(UnZip::kZipOk), QString("ZIP operation completed successfully."));
    EXPECT_EQ(zip.formatError(UnZip::kZipHeaderMismatch),
              QString("Inconsistent headers. Archive might be corrupted."));
    EXPECT_EQ(zip.formatError(static_cast<UnZip::ErrorCode>(42)), QString("Unknown error."));
}

TEST_F(UnZipTest, EmptyArchive)
{
    UnZip zip;
    const QString path = m_tmp.WriteFile("empty.zip", ZipBuilder::EndRecord(0, 0, 0));
    ASSERT_EQ(QFileInfo(path).size(), 22);
    EXPECT_EQ(zip.openArchive(path), UnZip::kZipOk);
    EXPECT_TRUE(zip.isOpen());
    EXPECT_TRUE(zip.fileList().isEmpty());
    EXPECT_TRUE(zip.entryList().isEmpty());
    EXPECT_EQ(zip.extractAll(m_dest), UnZip::kZipOk);
    EXPECT_EQ(zip.extractFile("anything", m_dest), UnZip::kZipNotFound);
    zip.closeArchive();
    EXPECT_FALSE(zip.isOpen());
}

TEST_F(UnZipTest, ArchiveCommentsAreFound)
{
    const struct { QByteArray comment; QString expected; } kCases[] =
    {
        { "x",                       "x" },
        { "xy",                      "xy" },
        { "xyz",                     "xyz" },
        { "0123456789",              "0123456789" },
        { QByteArray("ab\0cdefgh", 9), "ab" },
        { QByteArray(65535, 'c'),    QString(65535, 'c') },
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.comment.size());
        // A zero byte in the entry before the end record must not matter.
        const QByteArray bytes = ZipBuilder::Build(
            { entry("z", QByteArray("\0\0PK", 4)) }, c.comment);
        UnZip zip;
        ASSERT_EQ(openBytes(zip, bytes), UnZip::kZipOk);
        EXPECT_EQ(zip.archiveComment(), c.expected);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        EXPECT_EQ(zip.extractFile("z", &out), UnZip::kZipOk);
        EXPECT_EQ(out.data(), QByteArray("\0\0PK", 4));
    }
}

TEST_F(UnZipTest, EndRecordScanIsBounded)
{
    // A 1 MiB file that is no archive: only the last 65,557 bytes (largest
    // comment plus the record) may be read.
    qint64 bytesRead = 0;
    auto *device = new CountingDevice(randomBytes(1 << 20, 7).replace("PK", "pk"), &bytesRead);
    ASSERT_TRUE(device->open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    UnZip zip;
    EXPECT_EQ(zip.openArchive(device), UnZip::kZipBadArchive);  // deletes the device
    EXPECT_FALSE(zip.isOpen());
    EXPECT_EQ(bytesRead, 65557);
}

TEST_F(UnZipTest, UnsupportedEntriesAreSkipped)
{
    ZipTestEntry method12 = entry("method12", "data");
    method12.method = 12;
    ZipTestEntry needs45 = entry("needs45", "data");
    needs45.versionNeeded = 45;
    ZipTestEntry madeBy30 = entry("madeby30", "ok");
    madeBy30.versionMadeBy = 30;
    ZipTestEntry needs80 = entry("needs80", "ok");
    needs80.versionNeeded = 0x80;  // negative as a signed byte
    ZipTestEntry noName = entry("", "x");

    QtMessageCapture capture;
    UnZip zip;
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({ method12, needs45, madeBy30, needs80, noName,
                                                 entry("plain", "p") })),
              UnZip::kZipOk);
    EXPECT_TRUE(capture.Contains("Unsupported compression method. Skipping file."));
    EXPECT_TRUE(capture.Contains("Unsupported PKZip version. Skipping file."));
    EXPECT_TRUE(capture.Contains("Skipping file with no name."));
    EXPECT_EQ(zip.fileList(), QStringList({ "madeby30", "needs80", "plain" }));
    EXPECT_FALSE(zip.contains("method12"));
    EXPECT_EQ(zip.extractFile("method12", m_dest), UnZip::kZipNotFound);
    EXPECT_EQ(zip.extractFile("plain", m_dest), UnZip::kZipOk);
    EXPECT_EQ(readFile(Out("plain")), QByteArray("p"));
}

TEST_F(UnZipTest, EntryListDescribesEntries)
{
    ZipTestEntry b = entry("b", QByteArray(1000, 'b'), 8);
    b.comment = "entry comment";
    ZipTestEntry dir = entry("A/", QByteArray());
    ZipTestEntry a = entry("a", "aaa");
    a.dosDate = 0;
    ZipTestEntry enc = entry("e", "secret", 8);
    enc.encrypt = true;
    enc.password = "pw";

    UnZip zip;
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({ b, dir, a, enc })), UnZip::kZipOk);
    EXPECT_EQ(zip.fileList(), QStringList({ "A/", "a", "b", "e" }));

    const QList<UnZip::EntryInfo> list = zip.entryList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].kind, UnZip::kEntryDirectory);
    EXPECT_EQ(list[1].kind, UnZip::kEntryFile);
    EXPECT_FALSE(list[1].modified.isValid());
    EXPECT_EQ(list[1].compression, UnZip::kEntryStored);
    EXPECT_EQ(list[2].compression, UnZip::kEntryDeflated);
    EXPECT_EQ(list[2].uncompressedSize, 1000U);
    EXPECT_LT(list[2].compressedSize, 1000U);
    EXPECT_EQ(list[2].crc, ZipBuilder::Crc32(QByteArray(1000, 'b')));
    EXPECT_EQ(list[2].comment, QString("entry comment"));
    EXPECT_EQ(list[2].modified, QDateTime(QDate(2017, 1, 1), QTime(13, 33, 58), Qt::UTC));
    EXPECT_FALSE(list[2].encrypted);
    EXPECT_TRUE(list[3].encrypted);
}

TEST_F(UnZipTest, ArchivesOfRealToolsExtractWhole)
{
    ASSERT_TRUE(QFileInfo(kPython).isExecutable()) << "install python3";
    const QString zipTool = QStandardPaths::findExecutable("zip");
    ASSERT_FALSE(zipTool.isEmpty()) << "install zip";

    // Source tree: text, random data, an empty file and nested folders.
    QMap<QString, QByteArray> files;
    files["readme.txt"] = QByteArray("hello zip\n").repeated(100);
    files["bin/random.dat"] = randomBytes(300000, 1);
    files["bin/empty"] = QByteArray();
    files["deep/er/still/x.txt"] = "x";
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        ASSERT_FALSE(m_tmp.WriteFile("src/" + it.key(), it.value()).isEmpty());

    const QString script =
        "import sys, zipfile, os\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for root, dirs, names in os.walk('src'):\n"
        "        for d in dirs:\n"
        "            p = os.path.join(root, d)\n"
        "            z.write(p, os.path.relpath(p, 'src'))\n"
        "        for n in names:\n"
        "            p = os.path.join(root, n)\n"
        "            m = zipfile.ZIP_STORED if n.endswith('.dat') else zipfile.ZIP_DEFLATED\n"
        "            z.write(p, os.path.relpath(p, 'src'), compress_type=m)\n";
    QByteArray output;
    ASSERT_TRUE(runTool(kPython, { "-c", script, m_tmp.FilePath("py.zip") }, m_tmp.Path(), &output))
        << output.constData();
    ASSERT_TRUE(runTool(zipTool, { "-q", "-r", m_tmp.FilePath("tool.zip"), "." },
                        m_tmp.FilePath("src"), &output)) << output.constData();

    for (const char *archive : { "py.zip", "tool.zip" })
    {
        SCOPED_TRACE(archive);
        UnZip zip;
        ASSERT_EQ(zip.openArchive(m_tmp.FilePath(archive)), UnZip::kZipOk);
        const QStringList names = zip.fileList();
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            EXPECT_TRUE(names.contains(it.key())) << it.key().toStdString();
        EXPECT_TRUE(names.contains("deep/er/"));

        const QString dest = m_tmp.FilePath(QString("x-") + archive);
        EXPECT_EQ(zip.extractAll(dest), UnZip::kZipOk);
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            EXPECT_EQ(readFile(dest + "/" + it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(QFileInfo(dest + "/deep/er/still").isDir());

        QBuffer one;
        one.open(QIODevice::WriteOnly);
        EXPECT_EQ(zip.extractFile("bin/random.dat", &one), UnZip::kZipOk);
        EXPECT_EQ(one.data(), files["bin/random.dat"]);
    }
}

TEST_F(UnZipTest, PathsStayInsideTheDestination)
{
    UnZip zip;
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({
        entry("a/b/c.txt", "abc"), entry("../x", "bad"), entry("a/../../x", "bad"),
        entry("a/../y", "y"), entry("/../z", "bad"), entry("docs/", QByteArray()),
        entry("top", "t") })), UnZip::kZipOk);

    EXPECT_EQ(zip.extractFile("a/b/c.txt", m_dest), UnZip::kZipOk);
    EXPECT_EQ(readFile(Out("a/b/c.txt")), QByteArray("abc"));
    EXPECT_EQ(zip.extractFile("a/b/c.txt", m_dest, UnZip::kZipFlatten), UnZip::kZipOk);
    EXPECT_EQ(readFile(Out("c.txt")), QByteArray("abc"));

    for (const char *name : { "../x", "a/../../x", "/../z" })
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(zip.extractFile(name, m_dest), UnZip::kZipCannotOpen);
    }
    EXPECT_FALSE(QFile::exists(m_tmp.FilePath("x")));
    EXPECT_FALSE(QFile::exists(m_tmp.FilePath("z")));
    EXPECT_FALSE(QFile::exists("/z"));

    EXPECT_EQ(zip.extractFile("a/../y", m_dest), UnZip::kZipOk);
    EXPECT_EQ(readFile(Out("y")), QByteArray("y"));

    EXPECT_EQ(zip.extractFile("docs/", m_dest, UnZip::kZipFlatten), UnZip::kZipOk);
    EXPECT_FALSE(QFileInfo::exists(Out("docs")));
    EXPECT_EQ(zip.extractFile("docs/", m_dest), UnZip::kZipOk);
    EXPECT_TRUE(QFileInfo(Out("docs")).isDir());

    // Unknown names are passed over; the rest is extracted.
    EXPECT_EQ(zip.extractFiles({ "nope", "top", "a/../y" }, m_dest), UnZip::kZipOk);
    EXPECT_EQ(readFile(Out("top")), QByteArray("t"));
    // A refused name ends the list with its code.
    EXPECT_EQ(zip.extractFiles({ "top", "../x", "docs/" }, m_dest), UnZip::kZipCannotOpen);

    // extractAll goes through all entries and reports the refusals.
    const QString all = m_tmp.FilePath("all");
    EXPECT_EQ(zip.extractAll(all), UnZip::kZipPartlyCorrupt);
    EXPECT_EQ(readFile(all + "/a/b/c.txt"), QByteArray("abc"));
    EXPECT_EQ(readFile(all + "/top"), QByteArray("t"));
    EXPECT_FALSE(QFile::exists(m_tmp.FilePath("x")));
}

TEST_F(UnZipTest, EncryptedEntriesOfTheZipTool)
{
    const QString zipTool = QStandardPaths::findExecutable("zip");
    ASSERT_FALSE(zipTool.isEmpty()) << "install zip";
    const QByteArray deflatable = QByteArray("secret words ").repeated(5000);
    const QByteArray random = randomBytes(70000, 3);
    m_tmp.WriteFile("plain/d.txt", deflatable);
    m_tmp.WriteFile("plain/r.bin", random);
    QByteArray output;
    ASSERT_TRUE(runTool(zipTool, { "-q", "-P", "open sesame", m_tmp.FilePath("enc.zip"),
                                   "d.txt", "r.bin" }, m_tmp.FilePath("plain"), &output))
        << output.constData();
    ASSERT_TRUE(runTool(zipTool, { "-q", "-0", "-P", "open sesame", m_tmp.FilePath("enc0.zip"),
                                   "d.txt" }, m_tmp.FilePath("plain"), &output))
        << output.constData();

    for (const char *archive : { "enc.zip", "enc0.zip" })
    {
        SCOPED_TRACE(archive);
        UnZip zip;
        ASSERT_EQ(zip.openArchive(m_tmp.FilePath(archive)), UnZip::kZipOk);
        const quint32 stored = zip.entryList().first().compressedSize;

        // The check byte matches one wrong password in 256: try a few.
        QtMessageCapture capture;
        bool refused = false;
        for (const char *wrong : { "wrong", "Open sesame", "open sesame ", "x" })
        {
            zip.setPassword(wrong);
            const UnZip::ErrorCode ec = zip.extractFile("d.txt", m_dest);
            EXPECT_NE(ec, UnZip::kZipOk);
            EXPECT_FALSE(QFile::exists(Out("d.txt")));
            if (ec == UnZip::kZipSkipped)
            {
                refused = true;
                break;
            }
        }
        EXPECT_TRUE(refused);
        EXPECT_TRUE(capture.Contains("Unable to decrypt d.txt"));

        zip.setPassword("open sesame");
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(zip.extractFile("d.txt", m_dest), UnZip::kZipOk);
            EXPECT_EQ(readFile(Out("d.txt")), deflatable);
        }
        EXPECT_EQ(zip.entryList().first().compressedSize, stored);
        if (zip.contains("r.bin"))
        {
            EXPECT_EQ(zip.extractAll(m_dest), UnZip::kZipOk);
            EXPECT_EQ(readFile(Out("r.bin")), random);
        }
    }
}

TEST_F(UnZipTest, EncryptedEntriesWithAndWithoutDescriptor)
{
    const QByteArray text = QByteArray("0123456789").repeated(30000);
    QList<ZipTestEntry> entries;
    for (bool descriptor : { false, true })
    {
        for (quint16 method : { 0, 8 })
        {
            ZipTestEntry e = entry(QString("e%1%2").arg(descriptor).arg(method).toLatin1(),
                                   text, method);
            e.encrypt = true;
            e.password = "pass";
            e.descriptor = descriptor;
            entries.append(e);
        }
    }
    QByteArray bytes = ZipBuilder::Build(entries);

    UnZip zip;
    ASSERT_EQ(openBytes(zip, bytes), UnZip::kZipOk);
    for (const ZipTestEntry &e : qAsConst(entries))
    {
        const QString name = QString::fromLatin1(e.name);
        SCOPED_TRACE(name.toStdString());
        QtMessageCapture capture;
        zip.setPassword("wrong");
        EXPECT_EQ(zip.extractFile(name, m_dest), UnZip::kZipSkipped);
        EXPECT_TRUE(capture.Contains("Unable to decrypt " + name));
        EXPECT_FALSE(QFile::exists(Out(name)));

        zip.setPassword("pass");
        for (int round = 0; round < 2; ++round)
        {
            EXPECT_EQ(zip.extractFile(name, m_dest), UnZip::kZipOk);
            EXPECT_EQ(readFile(Out(name)), text);
        }
    }
}

TEST_F(UnZipTest, BadCrcIsReportedAndRemoved)
{
    ZipTestEntry bad = entry("b-bad", "payload");
    bad.crcXor = 0x1;
    ZipTestEntry badDeflated = entry("d-bad", QByteArray("z").repeated(5000), 8);
    badDeflated.crcXor = 0x100;
    ZipTestEntry zeroBad = entry("z-bad", QByteArray());
    zeroBad.overrideCrc = true;
    zeroBad.declaredCrc = 1;

    UnZip zip;
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({ entry("a-good", "A"), bad, entry("c-next", "C"),
                                                 badDeflated, entry("e-empty", QByteArray()),
                                                 zeroBad })),
              UnZip::kZipOk);

    EXPECT_EQ(zip.extractFile("b-bad", m_dest), UnZip::kZipCorrupt);
    EXPECT_FALSE(QFile::exists(Out("b-bad")));
    EXPECT_EQ(zip.extractFile("z-bad", m_dest), UnZip::kZipCorrupt);
    EXPECT_FALSE(QFile::exists(Out("z-bad")));
    EXPECT_EQ(zip.extractFile("e-empty", m_dest), UnZip::kZipOk);
    EXPECT_EQ(QFileInfo(Out("e-empty")).size(), 0);

    QtMessageCapture capture;
    const QString all = m_tmp.FilePath("all");
    ASSERT_TRUE(QDir().mkpath(all));
    EXPECT_EQ(zip.extractAll(all), UnZip::kZipPartlyCorrupt);
    EXPECT_TRUE(capture.Contains("Removing corrupted entry b-bad"));
    EXPECT_TRUE(capture.Contains("Removing corrupted entry d-bad"));
    EXPECT_EQ(readFile(all + "/a-good"), QByteArray("A"));
    EXPECT_EQ(readFile(all + "/c-next"), QByteArray("C"));
    EXPECT_FALSE(QFile::exists(all + "/b-bad"));
    EXPECT_FALSE(QFile::exists(all + "/d-bad"));
    EXPECT_EQ(zip.fileList(), QStringList({ "a-good", "c-next", "e-empty" }));
    EXPECT_EQ(zip.extractAll(all), UnZip::kZipOk);
}

TEST_F(UnZipTest, HeaderChecks)
{
    ZipTestEntry withSig = entry("sig", QByteArray("described").repeated(100), 8);
    withSig.descriptor = true;
    ZipTestEntry noSig = entry("nosig", "described");
    noSig.descriptor = true;
    noSig.descriptorSig = false;
    ZipTestEntry mismatch = entry("mismatch", "described");
    mismatch.descriptor = true;
    mismatch.descriptorCrcXor = 0x10;
    ZipTestEntry renamed = entry("central", "x");
    renamed.localName = "local!!";

    UnZip zip;
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({ withSig, noSig, mismatch, renamed })),
              UnZip::kZipOk);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(zip.extractFile("sig", &out), UnZip::kZipOk);
    EXPECT_EQ(out.data(), withSig.data);
    EXPECT_EQ(zip.extractFile("nosig", m_dest), UnZip::kZipOk);
    EXPECT_EQ(readFile(Out("nosig")), QByteArray("described"));
    EXPECT_EQ(zip.extractFile("mismatch", m_dest), UnZip::kZipHeaderMismatch);
    EXPECT_FALSE(QFile::exists(Out("mismatch")));

    QtMessageCapture capture;
    EXPECT_EQ(zip.extractFile("central", m_dest), UnZip::kZipHeaderMismatch);
    EXPECT_TRUE(capture.Contains("Filename in local header mismatches."));
}

TEST_F(UnZipTest, CutCentralDirectoryKeepsWhatWasRead)
{
    QByteArray bytes = ZipBuilder::Build({ entry("one", "1"), entry("two", "22", 8),
                                           entry("three", "333") }, QByteArray(), 2);
    // An end record in front of the central directory points at it; the
    // third record is missing, so reading runs into the end of the file.
    const QByteArray full = ZipBuilder::Build({ entry("one", "1"), entry("two", "22", 8),
                                                entry("three", "333") });
    const int cdOffset = full.indexOf("PK\x01\x02");
    const QByteArray cut = bytes.left(cdOffset) +
        ZipBuilder::EndRecord(3, 0, static_cast<quint32>(cdOffset + 22)) +
        bytes.mid(cdOffset);
    QtMessageCapture capture;
    UnZip zip;
    EXPECT_EQ(openBytes(zip, cut), UnZip::kZipPartlyCorrupt);
    EXPECT_TRUE(capture.Contains("Corrupted zip archive. Some files might be extracted."));
    EXPECT_TRUE(zip.isOpen());
    EXPECT_EQ(zip.fileList(), QStringList({ "one", "two" }));
    EXPECT_EQ(zip.extractAll(m_dest), UnZip::kZipOk);
    EXPECT_EQ(readFile(Out("one")), QByteArray("1"));
    EXPECT_EQ(readFile(Out("two")), QByteArray("22"));

    // With no good record at all the archive is refused and closed.
    const QByteArray none = full.left(cdOffset) +
        ZipBuilder::EndRecord(1, 0, static_cast<quint32>(cdOffset + 22));
    EXPECT_EQ(openBytes(zip, none), UnZip::kZipCorrupt);
    EXPECT_FALSE(zip.isOpen());
}

TEST_F(UnZipTest, InflationStopsAtTheDeclaredSize)
{
    ZipTestEntry bomb = entry("bomb", QByteArray(64 << 20, '\0'), 8);
    bomb.overrideSize = true;
    bomb.declaredSize = 1024;
    UnZip zip;
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({ bomb, entry("next", "n") })), UnZip::kZipOk);

    QBuffer out;
    out.open(QIODevice::WriteOnly);
    EXPECT_EQ(zip.extractFile("bomb", &out), UnZip::kZipCorrupt);
    EXPECT_LE(out.data().size(), 1024 + 262144);

    EXPECT_EQ(zip.extractFile("bomb", m_dest), UnZip::kZipCorrupt);
    EXPECT_FALSE(QFile::exists(Out("bomb")));

    EXPECT_EQ(zip.extractAll(m_dest), UnZip::kZipPartlyCorrupt);
    EXPECT_EQ(readFile(Out("next")), QByteArray("n"));
    EXPECT_FALSE(zip.contains("bomb"));
}

TEST_F(UnZipTest, DosDateAndTime)
{
    ZipTestEntry e = entry("t", "t");
    e.dosDate = 0x4A21;
    e.dosTime = 0x6C3D;
    ZipTestEntry badTime = entry("u", "u");
    badTime.dosTime = 0x001F;  // 62 seconds
    UnZip zip;
    ASSERT_EQ(openBytes(zip, ZipBuilder::Build({ e, badTime })), UnZip::kZipOk);
    const QList<UnZip::EntryInfo> list = zip.entryList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].modified.toUTC().toString(Qt::ISODate), QString("2017-01-01T13:33:58Z"));
    EXPECT_EQ(list[0].modified.timeSpec(), Qt::UTC);
    EXPECT_FALSE(list[1].modified.isValid());
}
