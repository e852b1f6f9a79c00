#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include "storage/filesysteminfo.h"
#include "sockettesthelpers.h"
#include "tempdir.h"
#include "zipbuilder.h"
#include "core/zorvcoreutil.h"

class FileSystemInfoTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite(void) { StartTestConsoleLog(VB_FILE); }
};

TEST_F(FileSystemInfoTest, StringFormRoundTrip)
{
    FileSystemInfo fsi("host.example", "/srv/a,b", true, 12, -1, 32768,
                       8000000000LL, -1);
    fsi.setWeight(42);

    QStringList slist{"before"};
    EXPECT_TRUE(fsi.ToStringList(slist));
    EXPECT_EQ(slist, (QStringList{"before", "host.example", "/srv/a,b", "1", "12",
                                  "-1", "32768", "8000000000", "-1"}));

    FileSystemInfo back(slist.mid(1));
    EXPECT_EQ(back.getHostname(), "host.example");
    EXPECT_EQ(back.getPath(), "/srv/a,b");
    EXPECT_TRUE(back.isLocal());
    EXPECT_EQ(back.getFSysID(), 12);
    EXPECT_EQ(back.getGroupID(), -1);
    EXPECT_EQ(back.getBlockSize(), 32768);
    EXPECT_EQ(back.getTotalSpace(), 8000000000LL);
    EXPECT_EQ(back.getUsedSpace(), -1);
    EXPECT_EQ(back.getWeight(), 0);

    // Copies keep the weight; the string form does not.
    FileSystemInfo copy(fsi);
    EXPECT_EQ(copy.getWeight(), 42);
    FileSystemInfo assigned;
    assigned = fsi;
    EXPECT_EQ(assigned.getFSysID(), 12);
    EXPECT_EQ(assigned.getFreeSpace(), 8000000001LL);
}

TEST_F(FileSystemInfoTest, ShortListLeavesDefaults)
{
    FileSystemInfo fsi("h", "/p", true, 1, 2, 512, 10, 5);
    const QStringList seven{"h2", "/q", "1", "3", "4", "1024", "99"};
    bool ok = true;
    QByteArray log = LoggedDuring([&] { ok = fsi.FromStringList(seven); });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(log.contains("FileSystemInfo: FromStringList, not enough items in list."));

    const FileSystemInfo defaults;
    EXPECT_EQ(fsi.getHostname(), defaults.getHostname());
    EXPECT_EQ(fsi.getPath(), defaults.getPath());
    EXPECT_EQ(fsi.isLocal(), false);
    EXPECT_EQ(fsi.getFSysID(), -1);
    EXPECT_EQ(fsi.getGroupID(), -1);
    EXPECT_EQ(fsi.getBlockSize(), 4096);
    EXPECT_EQ(fsi.getTotalSpace(), 0);
    EXPECT_EQ(fsi.getUsedSpace(), 0);

    // The iterator form walks on through a list of several records.
    QStringList two;
    FileSystemInfo("a", "/1", false, -1, 1, 4096, 1, 1).ToStringList(two);
    FileSystemInfo("b", "/2", false, -1, 2, 4096, 2, 2).ToStringList(two);
    QStringList::const_iterator it = two.constBegin();
    FileSystemInfo first(it, two.constEnd());
    FileSystemInfo second(it, two.constEnd());
    EXPECT_EQ(first.getHostname(), "a");
    EXPECT_EQ(second.getHostname(), "b");
    EXPECT_TRUE(it == two.constEnd());
}

namespace
{
struct Rec
{
    const char *host;
    const char *path;
    int         fsid;
    int         blksize;
    int64_t     total;
    int64_t     used;
};

FileSystemInfoList Make(std::initializer_list<Rec> recs)
{
    FileSystemInfoList list;
    for (const Rec &r : recs)
        list.append(FileSystemInfo(r.host, r.path, true, r.fsid, 1, r.blksize,
                                   r.total, r.used));
    return list;
}

QStringList Summary(const FileSystemInfoList &list)
{
    QStringList out;
    for (const FileSystemInfo &f : list)
        out << QString("%1|%2|%3").arg(f.getHostname(), f.getPath())
               .arg(f.getFSysID());
    return out;
}
} // namespace

TEST_F(FileSystemInfoTest, ConsolidateTable)
{
    struct Case
    {
        const char        *name;
        FileSystemInfoList disks;
        bool               merge;
        int64_t            fuzz;
        QStringList        expect;
    };
    const Case cases[] = {
        {"tolerance 32 KiB and fuzz, merged across hosts",
         Make({{"h1.example.com", "/a", -1, 4096, 1000000, 5000},
               {"h2", "/b", -1, 4096, 1000032, 5100}}),
         true, 100, {"h1.example.com,h2|h1:/a,h2:/b|0"}},
        {"33 KiB apart: two file systems",
         Make({{"h1", "/a", -1, 4096, 1000000, 5000},
               {"h2", "/b", -1, 4096, 1000033, 5000}}),
         true, 100, {"h1|h1:/a|0", "h2|h2:/b|1"}},
        {"used beyond the fuzz: two file systems",
         Make({{"h1", "/a", -1, 4096, 1000000, 5000},
               {"h2", "/b", -1, 4096, 1000000, 5101}}),
         true, 100, {"h1|h1:/a|0", "h2|h2:/b|1"}},
        {"large blocks widen the tolerance",
         Make({{"h1", "/a", -1, 65536, 1000000, 5000},
               {"h2", "/b", -1, 4096, 1000064, 5000}}),
         false, 0, {"h1|/a|0", "h2|/b|0"}},
        {"one host keeps its name",
         Make({{"h1.lan", "/a", -1, 4096, 500, 50},
               {"h1.lan", "/b", -1, 4096, 500, 50}}),
         true, 0, {"h1.lan|h1:/a,h1:/b|0"}},
        {"ids in order of new file systems, no merge",
         Make({{"h1", "/a", -1, 4096, 100000, 1},
               {"h2", "/b", -1, 4096, 900000, 1},
               {"h3", "/c", -1, 4096, 100000, 1},
               {"h4", "/d", -1, 4096, 500000, 1}}),
         false, 0, {"h1|/a|0", "h2|/b|1", "h3|/c|0", "h4|/d|2"}},
        {"numbered records are left alone",
         Make({{"h1", "/a", 5, 4096, 100000, 1},
               {"h2", "/b", 6, 4096, 100000, 1},
               {"h3", "/c", -1, 4096, 900000, 1}}),
         true, 0, {"h1|/a|5", "h2|/b|6", "h3|h3:/c|0"}},
        {"unreadable records match each other",
         Make({{"h1", "/a", -1, 4096, -1, -1},
               {"h2", "/b", -1, 4096, -1, -1}}),
         true, 0, {"h1,h2|h1:/a,h2:/b|0"}},
    };
    for (const Case &c : cases)
    {
        FileSystemInfoList disks = c.disks;
        FileSystemInfo::Consolidate(disks, c.merge, c.fuzz);
        EXPECT_EQ(Summary(disks), c.expect) << c.name;
    }
}

TEST_F(FileSystemInfoTest, DiskSpaceOfAMissingPath)
{
    int64_t total = 5;
    int64_t used = 5;
    EXPECT_EQ(getDiskSpace("/no/such/path/anywhere", total, used), -1);
    EXPECT_EQ(total, -1);
    EXPECT_EQ(used, -1);

    FileSystemInfo fsi("h", "/no/such/path/anywhere", true, -1, 1, 4096, 7, 7);
    fsi.PopulateDiskSpace();
    EXPECT_EQ(fsi.getTotalSpace(), -1);
    EXPECT_EQ(fsi.getUsedSpace(), -1);
    fsi.PopulateFSProp();
    EXPECT_EQ(fsi.getBlockSize(), 4096);
}

TEST_F(FileSystemInfoTest, DiskSpaceAgreesWithStatvfs)
{
    TempDir tmp;
    const QString dir = tmp.FilePath(QString::fromUtf8("Видео-録画"));
    ASSERT_TRUE(QDir().mkpath(dir));

    struct statvfs st {};
    ASSERT_EQ(statvfs(QFile::encodeName(dir).constData(), &st), 0);
    const uint64_t frsize = st.f_frsize ? st.f_frsize : st.f_bsize;
    const int64_t expTotal = static_cast<int64_t>((st.f_blocks * frsize) >> 10);

    int64_t total = -1;
    int64_t used = -1;
    const int64_t freeKiB = getDiskSpace(dir, total, used);
    ASSERT_GE(freeKiB, 0);
    // Free space moves while other programs write; the size does not.
    EXPECT_EQ(total, expTotal);
    EXPECT_EQ(used, total - freeKiB);

    FileSystemInfo fsi("h", dir, true, -1, 1, 0, 0, 0);
    fsi.PopulateDiskSpace();
    EXPECT_EQ(fsi.getTotalSpace(), expTotal);
    fsi.PopulateFSProp();
    EXPECT_EQ(static_cast<uint64_t>(fsi.getBlockSize()), frsize);
}

TEST_F(FileSystemInfoTest, ExtractZipKeepsDirectories)
{
    TempDir tmp;
    QList<ZipTestEntry> entries;
    ZipTestEntry a;
    a.name = "top.txt";
    a.data = "top";
    entries << a;
    ZipTestEntry b;
    b.name = "dir/sub/b.txt";
    b.data = QByteArray(5000, 'b');
    b.method = 8;
    entries << b;
    const QString zip = tmp.WriteFile("good.zip", ZipBuilder::Build(entries));
    const QString out = tmp.FilePath("out");
    ASSERT_TRUE(QDir().mkpath(out));

    EXPECT_TRUE(extractZIP(zip, out));
    QFile top(out + "/top.txt");
    ASSERT_TRUE(top.open(QIODevice::ReadOnly));
    EXPECT_EQ(top.readAll(), QByteArray("top"));
    QFile deep(out + "/dir/sub/b.txt");
    ASSERT_TRUE(deep.open(QIODevice::ReadOnly));
    EXPECT_EQ(deep.readAll(), QByteArray(5000, 'b'));

    QByteArray log = LoggedDuring([&] {
        EXPECT_FALSE(extractZIP(tmp.FilePath("missing.zip"), out));
    });
    EXPECT_TRUE(log.contains("extractZIP(): Unable to open ZIP file"));
}

TEST_F(FileSystemInfoTest, ExtractZipRefusesEscapingNames)
{
    const char *bad[] = {"../x", "/abs", "dir/../../x"};
    for (const char *name : bad)
    {
        SCOPED_TRACE(name);
        TempDir tmp;
        QList<ZipTestEntry> entries;
        ZipTestEntry ok;
        ok.name = "first.txt";
        ok.data = "first";
        entries << ok;
        ZipTestEntry evil;
        evil.name = name;
        evil.data = "evil";
        entries << evil;
        const QString zip = tmp.WriteFile("bad.zip", ZipBuilder::Build(entries));
        const QString out = tmp.FilePath("a/out");
        ASSERT_TRUE(QDir().mkpath(out));

        QByteArray log = LoggedDuring([&] { EXPECT_FALSE(extractZIP(zip, out)); });
        EXPECT_TRUE(log.contains(QString("extractZIP(): Error extracting ZIP file %1")
                                 .arg(zip).toUtf8()));
        EXPECT_TRUE(QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        EXPECT_FALSE(QFile::exists(tmp.FilePath("a/x")));
        EXPECT_FALSE(QFile::exists(tmp.FilePath("x")));
    }
}
