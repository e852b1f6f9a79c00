// The small system utilities and the child-process factory.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUdpSocket>
#include <QtEndian>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "envguard.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "system/zorvmiscutil.h"
#include "system/zorvsystem.h"

namespace
{
class SystemUtilTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { StartTestConsoleLog(VB_NETWORK); }
};

QStringList ReadLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    if (text.endsWith('\n'))
        text.chop(1);
    return text.split('\n');
}
}

TEST_F(SystemUtilTest, HasUtf8Guesses)
{
    struct Case { const char *bytes; bool utf8; };
    const Case cases[] = {
        {"a\xc3\xa9" "b", true},
        {"a\xc3\xa9", false},
        {"\xc3\xa9" "a", false},
        {"a\xe2\x82\xac" "b", true},
        {"a\xc3(", false},
        {"plain", false},
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(hasUtf8(c.bytes), c.utf8) << QByteArray(c.bytes).toHex().constData();
}

TEST_F(SystemUtilTest, IsMACAddressRejections)
{
    struct Case { QString mac; QByteArray message; };
    const Case cases[] = {
        {"00:11:22:33:44", "IsMACAddress(00:11:22:33:44) = false, doesn't have 6 parts"},
        {"00::22:33:44:55", "IsMACAddress(00::22:33:44:55) = false, part #1 is empty."},
        {"0g:11:22:33:44:55", "IsMACAddress(0g:11:22:33:44:55) = false, unable to convert part '0g' to integer."},
        {"100:11:22:33:44:55", "IsMACAddress(100:11:22:33:44:55) = false, part #0 evaluates to 256 which is higher than 255."},
    };
    for (const Case &c : cases)
    {
        QByteArray log = LoggedDuring([&] { EXPECT_FALSE(IsMACAddress(c.mac)); });
        EXPECT_TRUE(log.contains(c.message)) << log.constData();
    }
    EXPECT_TRUE(IsMACAddress("00:11:22:aa:BB:ff"));
}

TEST_F(SystemUtilTest, WakeOnLANSendsTheMagicPacket)
{
    QUdpSocket receiver;
    ASSERT_TRUE(receiver.bind(QHostAddress(QHostAddress::LocalHost), 0));
    WakeOnLANSetDestinationForTesting("127.0.0.1", receiver.localPort());

    struct Case { QString mac; QByteArray bytes; };
    const Case cases[] = {
        {"00:11:22:33:44:55", QByteArray::fromHex("001122334455")},
        {"1ff:1:2:3:4:5", QByteArray::fromHex("ff0102030405")},
    };
    for (const Case &c : cases)
    {
        EXPECT_TRUE(WakeOnLAN(c.mac));
        ASSERT_TRUE(WaitFor([&] { return receiver.hasPendingDatagrams(); }));
        QByteArray got(int(receiver.pendingDatagramSize()), '\0');
        receiver.readDatagram(got.data(), got.size());
        QByteArray expected(6, char(0xFF));
        for (int i = 0; i < 16; ++i)
            expected += c.bytes;
        EXPECT_EQ(got.size(), 102);
        EXPECT_EQ(got, expected);
    }

    QByteArray log = LoggedDuring([] { EXPECT_FALSE(WakeOnLAN("00:11:22:33:44")); });
    EXPECT_TRUE(log.contains("WakeOnLan(00:11:22:33:44): Incorrect MAC length"));
    log = LoggedDuring([] { EXPECT_FALSE(WakeOnLAN("00:11:22:33:44:zz")); });
    EXPECT_TRUE(log.contains("WakeOnLan(00:11:22:33:44:zz): Invalid MAC address"));

    WakeOnLANSetDestinationForTesting(QString(), 0);
}

TEST_F(SystemUtilTest, FileHashOfSizeAndBothEnds)
{
    TempDir tmp;
    EXPECT_EQ(FileHash(tmp.WriteFile("empty", QByteArray())), "NULL");
    EXPECT_EQ(FileHash(tmp.FilePath("missing")), "NULL");
    EXPECT_EQ(FileHash(tmp.WriteFile("three", "abc")), "3");

    QByteArray sixteen = QByteArray::fromHex("0102030405060708f0e0d0c0b0a09080");
    quint64 expected = 16 +
        qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(sixteen.constData())) +
        qFromLittleEndian<quint64>(reinterpret_cast<const uchar *>(sixteen.constData() + 8));
    EXPECT_EQ(FileHash(tmp.WriteFile("sixteen", sixteen)),
              QString::number(expected, 16));

    // Larger than 64 KiB: the first and the last 64 KiB, overlapping.
    QByteArray big(100000 + 3, '\0');
    for (int i = 0; i < big.size(); ++i)
        big[i] = char((i * 7 + 3) & 0xFF);
    quint64 sum = quint64(big.size());
    auto addWords = [&](int from)
    {
        for (int i = 0; i + 8 <= 65536; i += 8)
            sum += qFromLittleEndian<quint64>(
                reinterpret_cast<const uchar *>(big.constData() + from + i));
    };
    addWords(0);
    addWords(big.size() - 65536);
    EXPECT_EQ(FileHash(tmp.WriteFile("big", big)), QString::number(sum, 16));
}

TEST_F(SystemUtilTest, CreateTempFileAndDirectory)
{
    QString file = createTempFile("my-template", false);
    QFileInfo fi(file);
    EXPECT_TRUE(fi.isFile());
    EXPECT_TRUE(fi.fileName().startsWith("zvt"));
    EXPECT_EQ(fi.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    QString other = createTempFile("my-template", false);
    EXPECT_NE(other, file);

    QString dir = createTempFile("my-template", true);
    EXPECT_TRUE(QFileInfo(dir).isDir());
    EXPECT_TRUE(QFileInfo(dir).fileName().startsWith("zvt"));

    QFile::remove(file);
    QFile::remove(other);
    QDir().rmdir(dir);

    EnvGuard guard("TMPDIR");
    // A directory where nobody, not even root, can make files.
    qputenv("TMPDIR", "/proc");
    QByteArray log = LoggedDuring([] {
        EXPECT_EQ(createTempFile("my-template", false), "my-template");
    });
    EXPECT_TRUE(log.contains("createTempFile(my-template), Error ")) << log.constData();
}

TEST_F(SystemUtilTest, MakeFileAccessibleSets0664)
{
    TempDir tmp;
    QString path = tmp.WriteFile("f", "x");
    ::chmod(QFile::encodeName(path).constData(), 0600);
    EXPECT_TRUE(makeFileAccessible(path));
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
    EXPECT_FALSE(makeFileAccessible(tmp.FilePath("missing")));
}

TEST_F(SystemUtilTest, SymlinkTargets)
{
    TempDir tmp;
    QString target = tmp.WriteFile("target", "x");
    QString one = tmp.FilePath("one");
    QString two = tmp.FilePath("two");
    ASSERT_TRUE(QFile::link("target", one));        // relative
    ASSERT_TRUE(QFile::link(one, two));             // absolute

    QStringList seen;
    EXPECT_EQ(getSymlinkTarget(one, &seen, 0), target);
    EXPECT_EQ(seen, QStringList({one, target}));

    EXPECT_TRUE(getSymlinkTarget(two, nullptr, 0).isNull());
    EXPECT_EQ(getSymlinkTarget(two, &seen, 1), target);
    EXPECT_EQ(seen, QStringList({two, one, target}));
    EXPECT_EQ(getSymlinkTarget(target), target);

    QString loopA = tmp.FilePath("loopA");
    QString loopB = tmp.FilePath("loopB");
    ASSERT_TRUE(QFile::link(loopB, loopA));
    ASSERT_TRUE(QFile::link(loopA, loopB));
    EXPECT_TRUE(getSymlinkTarget(loopA, &seen).isNull());
    EXPECT_EQ(seen, QStringList({loopA, loopB}));
}

TEST_F(SystemUtilTest, CopyAndRemoveDirectory)
{
    TempDir tmp;
    QByteArray data(40000, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 251);
    QFile src(tmp.WriteFile("src", data));
    QFile dst(tmp.FilePath("dst"));
    EXPECT_EQ(copy(dst, src, 100), 40000);
    EXPECT_FALSE(src.isOpen());
    QFile check(tmp.FilePath("dst"));
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), data);

    QFile missing(tmp.FilePath("nope"));
    QFile dst2(tmp.FilePath("dst2"));
    EXPECT_EQ(copy(dst2, missing), -1);

    QString top = tmp.FilePath("tree");
    tmp.WriteFile("tree/a/b/file", "1");
    tmp.WriteFile("tree/c", "2");
    QDir dir(top);
    EXPECT_FALSE(ZorvRemoveDirectory(dir));
    EXPECT_FALSE(QFileInfo::exists(top));

    tmp.WriteFile("hidden/.secret", "3");
    QDir hidden(tmp.FilePath("hidden"));
    EXPECT_TRUE(ZorvRemoveDirectory(hidden));
    EXPECT_TRUE(QFileInfo::exists(tmp.FilePath("hidden")));
}

TEST_F(SystemUtilTest, IntResponseOnAPipeTakesTheDefault)
{
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[1]);
    int saved = ::dup(0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);

    int answer = 0;
    OutputCapture out(1);
    answer = intResponse("How many?", 7);
    QByteArray printed = out.Stop();

    ::dup2(saved, 0);
    ::close(saved);

    EXPECT_EQ(answer, 7);
    EXPECT_TRUE(printed.contains("How many? [7]  "));
    EXPECT_TRUE(printed.contains("[console is not interactive, using default '7']"));
}

TEST_F(SystemUtilTest, CreateStartsChildrenWithWholeArguments)
{
    TempDir tmp;
    QString argfile = tmp.FilePath("args");
    EXPECT_EQ(ZorvSystem::Create(QStringList{}), nullptr);

    ZorvSystem *bg = ZorvSystem::Create(
        QStringList{TEST_CHILD_PATH, "--argfile", argfile, "a b"},
        kSysFlagBackground | kSysFlagAutoCleanup);
    EXPECT_EQ(bg, nullptr);
    ASSERT_TRUE(WaitFor([&] { return ReadLines(argfile).size() == 3; }));
    EXPECT_EQ(ReadLines(argfile), QStringList({"--argfile", argfile, "a b"}));

    QString argfile2 = tmp.FilePath("args2");
    std::unique_ptr<ZorvSystem> fg(ZorvSystem::Create(
        QStringList{TEST_CHILD_PATH, "--argfile", argfile2, "--exit", "3"},
        kSysFlagNone, tmp.Path(), ZorvSystem::kHighPriority));
    ASSERT_NE(fg, nullptr);
    EXPECT_TRUE(fg->WaitFinished(0));
    EXPECT_EQ(fg->GetExitValue(), 3);
    EXPECT_EQ(fg->GetWorkingDirectory(), tmp.Path());
    EXPECT_EQ(fg->GetRunFlags(), uint(kSysFlagNone));
    EXPECT_EQ(ReadLines(argfile2).size(), 4);

    // The line form splits at blanks.
    QString argfile3 = tmp.FilePath("args3");
    std::unique_ptr<ZorvSystem> line(ZorvSystem::Create(
        QString("  %1 --argfile %2  x   y ").arg(TEST_CHILD_PATH, argfile3)));
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->WaitFinished(0));
    EXPECT_EQ(ReadLines(argfile3), QStringList({"--argfile", argfile3, "x", "y"}));
}

TEST_F(SystemUtilTest, Ping)
{
    EXPECT_TRUE(ping("127.0.0.1", 64));
    EXPECT_FALSE(ping("-f", 64));
}

TEST_F(SystemUtilTest, SmallPlatformAnswers)
{
    long up = -1;
    EXPECT_TRUE(getUptime(up));
    EXPECT_GT(up, 0);
    int a = 1, b = 2, c = 3, d = 4;
    EXPECT_FALSE(getMemStats(a, b, c, d));
    EXPECT_EQ(a + b + c + d, 10);
    EXPECT_FALSE(IsPulseAudioRunning());
    EXPECT_TRUE(zorv_ioprio(3));
    EXPECT_TRUE(zorv_nice(0));
}

TEST(WrapList, Table)
{
    struct Case { QStringList in; int width; QStringList out; };
    const QString word20 = "abcdefghijklmnopqrst";
    const Case cases[] = {
        // Widths below 5 count as 5.
        { {"abcd efgh"}, 3, {"abcd", "efgh"} },
        { {"abcd efgh"}, 5, {"abcd", "efgh"} },
        { {"short"}, 10, {"short"} },
        // A blank right at the width, right after it, or earlier.
        { {"abcde fgh"}, 6, {"abcde", "fgh"} },
        { {"abcde   fgh"}, 5, {"abcde", "fgh"} },
        { {"ab cdefgh ij"}, 6, {"ab", "cdefgh", "ij"} },
        // A word too long for the line: width - 1 letters and "-", the rest
        // wrapped again.
        { {word20}, 10, {"abcdefghi-", "jklmnopqr-", "st"} },
        { {"one two three four", "x"}, 9, {"one two", "three", "four", "x"} },
    };
    for (const auto &c : cases)
    {
        QStringList list = c.in;
        wrapList(list, c.width);
        EXPECT_EQ(list, c.out) << c.in.join("|").toStdString() << " width "
                               << c.width << " gave "
                               << list.join("|").toStdString();
        for (const QString &line : list)
            EXPECT_LE(line.size(), qMax(c.width, 5));
    }
}
