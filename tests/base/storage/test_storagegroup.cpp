// Storage groups: the fallback chain, built-in groups, listings for remote
// clients, confinement of client names, free-space choice and group lists.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlError>

#include <memory>

#include <unistd.h>

#include "dbfixture.h"
#include "dbtesthelpers.h"
#include "database/msqlquery.h"
#include "outputcapture.h"
#include "storage/storagegroup.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "system/zorvdirs.h"

using namespace dbtest;

namespace
{
QStringList Sorted(QStringList list)
{
    list.sort();
    return list;
}

void MakeFile(const QString &path, int size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, 'x'));
}
}

class StorageGroupTest : public SettingsDBFixture
{
  public:
    static void SetUpTestSuite(void)
    {
        SettingsDBFixture::SetUpTestSuite();
        if (!Available())
            return;
        // The built-in groups go below the configuration directory, fixed
        // once for the process on first use.
        s_conf = new TempDir();
        s_savedConf = qgetenv("ZORVCONFDIR");
        s_hadConf = !GetConfDir().isEmpty();
        qputenv("ZORVCONFDIR", (s_conf->Path() + "/conf").toUtf8());
        InitializeZorvDirs();
        Exec("CREATE TABLE storagegroup ("
             " id INT NOT NULL AUTO_INCREMENT PRIMARY KEY,"
             " groupname VARCHAR(32) NOT NULL,"
             " hostname VARCHAR(64) NOT NULL DEFAULT '',"
             " dirname VARBINARY(235) NOT NULL DEFAULT '')");
    }
    static void TearDownTestSuite(void)
    {
        if (s_conf)
        {
            if (s_savedConf.isNull())
                qunsetenv("ZORVCONFDIR");
            else
                qputenv("ZORVCONFDIR", s_savedConf);
            if (s_hadConf)
                InitializeZorvDirs();
            delete s_conf;
            s_conf = nullptr;
        }
        SettingsDBFixture::TearDownTestSuite();
    }

  protected:
    void SetUp(void) override
    {
        SettingsDBFixture::SetUp();
        if (!Available())
            return;
        qunsetenv("ZORVTV_NOSGFALLBACK");
        Exec("DELETE FROM storagegroup");
        StorageGroup::ClearGroupToUseCache();
        StorageGroup::SetFreeSpaceFunction(nullptr);
        ASSERT_TRUE(m_tmp.IsValid());
    }
    void TearDown(void) override
    {
        qunsetenv("ZORVTV_NOSGFALLBACK");
        StorageGroup::SetFreeSpaceFunction(nullptr);
        SettingsDBFixture::TearDown();
    }

    static void AddDir(const QString &group, const QString &host,
                       const QString &dir)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("INSERT INTO storagegroup (groupname, hostname, dirname) "
                      "VALUES (:GROUP, :HOST, :DIR)");
        query.bindValue(":GROUP", group);
        query.bindValue(":HOST", host);
        query.bindValue(":DIR", dir.toUtf8());
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    static void PutSetting(const QString &key, const QString &data)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("INSERT INTO settings (value, data, hostname) "
                      "VALUES (:KEY, :DATA, NULL)");
        query.bindValue(":KEY", key);
        query.bindValue(":DATA", data);
        EXPECT_TRUE(query.exec()) << query.lastError().text().toStdString();
    }

    static QString ConfDir(void) { return s_conf->Path() + "/conf"; }
    QString Tmp(const QString &sub) const { return m_tmp.Path() + sub; }

    TempDir m_tmp;

    static inline TempDir   *s_conf {nullptr};
    static inline QByteArray s_savedConf;
    static inline bool       s_hadConf {false};
};

TEST_F(StorageGroupTest, FallbackChain)
{
    const QString host = kTestHost;
    struct Row { const char *group, *host, *dir; };
    struct Case
    {
        const char       *name;
        std::vector<Row>  rows;
        const char       *group;
        const char       *prefix;      // RecordFilePrefix setting
        QStringList       dirs;
        const char       *groupAfter;
        const char       *notice;      // a log text the step gives
        const char       *absent;      // a log text it must not give
    };
    const char *H = kTestHost;
    const Case cases[] = {
        {"host group", {{"Rec", H, "/sg/a"}, {"Rec", "other", "/sg/b"}},
         "Rec", "", {"/sg/a"}, "Rec", nullptr, "Unable to find"},
        {"all hosts", {{"Rec", "other", "/sg/b"}, {"Default", H, "/sg/c"}},
         "Rec", "", {"/sg/b"}, "Rec",
         "Unable to find any directories for the local storage group 'Rec' "
         "on 'zorvtesthost', trying directories on all hosts!",
         "'Default'"},
        {"LiveTV skips all hosts",
         {{"LiveTV", "other", "/sg/b"}, {"Default", H, "/sg/c"}},
         "LiveTV", "", {"/sg/c"}, "Default",
         "Unable to find storage group 'LiveTV', trying 'Default' group!",
         "trying directories on all hosts"},
        {"Default on the host", {{"Default", H, "/sg/c"}},
         "Rec", "", {"/sg/c"}, "Default",
         "Unable to find storage group 'Rec', trying 'Default' group!",
         "all Default groups"},
        {"Default on all hosts", {{"Default", "other", "/sg/d"}},
         "Rec", "", {"/sg/d"}, "Default",
         "Unable to find any directories for the local Default storage group "
         "on 'zorvtesthost', trying directories in all Default groups!",
         "Storage Group Directories"},
        {"RecordFilePrefix", {}, "Rec", "/srv/old", {"/srv/old"}, "Rec",
         "Unable to find any Storage Group Directories.  Using old "
         "'RecordFilePrefix' value of '/srv/old'", "hardcoded"},
        {"hard-coded", {}, "Rec", "", {"/var/lib/zorvtv/recordings"}, "Rec",
         "Unable to find any Storage Group Directories.  Using hardcoded "
         "default value of '/var/lib/zorvtv/recordings'", "RecordFilePrefix'"},
    };

    LogScope logs(VB_FILE, LOG_NOTICE);
    int serial = 100;
    for (const Case &c : cases)
    {
        Exec("DELETE FROM storagegroup");
        for (const Row &r : c.rows)
            AddDir(r.group, r.host, r.dir);
        gCoreContext->SaveSetting("RecordFilePrefix", QString(c.prefix));

        OutputCapture out(1);
        QByteArray marker = LogMarker(serial++);
        StorageGroup sg(c.group, host, true);
        ASSERT_TRUE(out.WaitFor(LogMarker(serial++)));
        QByteArray text = After(out.Stop(), marker);

        EXPECT_EQ(sg.GetDirList(), c.dirs) << c.name;
        EXPECT_EQ(sg.getName(), c.groupAfter) << c.name;
        if (c.notice)
        {
            EXPECT_TRUE(text.contains(c.notice)) << c.name << "\n"
                                                 << text.constData();
        }
        EXPECT_FALSE(text.contains(c.absent)) << c.name << "\n"
                                              << text.constData();
    }
    gCoreContext->SaveSetting("RecordFilePrefix", QString());
}

TEST_F(StorageGroupTest, NoFallbackFromTheEnvironment)
{
    qputenv("ZORVTV_NOSGFALLBACK", "");
    StorageGroup sg("Nothing", kTestHost, true);
    EXPECT_TRUE(sg.GetDirList().isEmpty());
    EXPECT_EQ(sg.GetFirstDir(true), "");

    LogScope logs(VB_FILE, LOG_ERR);
    OutputCapture out(1);
    QByteArray marker = LogMarker(1);
    EXPECT_EQ(sg.FindNextDirMostFree(), "");
    ASSERT_TRUE(out.WaitFor(LogMarker(2)));
    EXPECT_TRUE(After(out.Stop(), marker)
                    .contains("SG(Nothing): FindNextDirMostFree: Unable to "
                              "find any directories to use."));

    // Init itself does not look at the environment.
    sg.Init("Nothing", kTestHost, true);
    EXPECT_EQ(sg.GetDirList(), QStringList{"/var/lib/zorvtv/recordings"});
    EXPECT_EQ(sg.GetFirstDir(true), "/var/lib/zorvtv/recordings/");
}

TEST_F(StorageGroupTest, DirectoryTextsAreCleaned)
{
    AddDir("Clean", kTestHost, "/");
    AddDir("Clean", kTestHost, "/x/y/");
    AddDir("Clean", kTestHost, "  /z\t ");
    AddDir("Clean", kTestHost, "/w//");
    AddDir("Other", "elsewhere", QString::fromUtf8("/m\xc3\xbcsic"));

    StorageGroup sg("Clean", kTestHost, true);
    EXPECT_EQ(Sorted(sg.GetDirList()),
              (QStringList{"", "/w/", "/x/y", "/z"}));

    // An empty group lists every directory of every group and host.
    QStringList all;
    EXPECT_TRUE(StorageGroup::FindDirs("", kTestHost, &all));
    EXPECT_EQ(Sorted(all), (QStringList{"", QString::fromUtf8("/m\xc3\xbcsic"),
                                        "/w/", "/x/y", "/z"}));
    EXPECT_TRUE(StorageGroup::FindDirs("Other", ""));
    EXPECT_FALSE(StorageGroup::FindDirs("Other", kTestHost));
}

TEST_F(StorageGroupTest, BuiltinGroupsLiveInTheConfigurationDirectory)
{
    StorageGroup themes("Themes", kTestHost, true);
    EXPECT_EQ(themes.GetDirList(), QStringList{ConfDir() + "/themes"});
    for (const char *sub : {"/channels", "/themes", "/tmp", "/tmp/hls",
                            "/3rdParty"})
        EXPECT_TRUE(QDir(ConfDir() + sub).exists()) << sub;

    // A row of a built-in group comes first; the built-in directory is
    // added once.
    AddDir("Temp", kTestHost, "/extra/tmp");
    AddDir("Temp", kTestHost, ConfDir() + "/tmp/");
    StorageGroup temp("Temp", kTestHost, true);
    EXPECT_EQ(temp.GetDirList(),
              (QStringList{"/extra/tmp", ConfDir() + "/tmp"}));

    // Without rows, "Streaming" (inside "Temp") is tried first.
    Exec("DELETE FROM storagegroup");
    EXPECT_EQ(StorageGroup::GetRelativePathname(ConfDir() + "/tmp/hls/s1.ts"),
              "s1.ts");
    EXPECT_EQ(StorageGroup::GetRelativePathname(ConfDir() + "/tmp/x.ts"),
              "x.ts");
}

TEST_F(StorageGroupTest, FileInfoListEntries)
{
    const QString g = Tmp("/g");
    MakeFile(g + "/a.mpg", 5);
    MakeFile(g + "/Thumbs.db", 2);
    MakeFile(g + "/.hidden", 2);
    MakeFile(g + "/sub/b", 3);
    MakeFile(g + "/x/g/y/f", 1);
    MakeFile(Tmp("/g2/outside"), 1);
    MakeFile(Tmp("/elsewhere/e"), 1);
    AddDir("Info", kTestHost, g);
    AddDir("Info", kTestHost, Tmp("/second"));
    StorageGroup sg("Info", kTestHost, true);

    struct Case { QString path; QStringList entries; };
    const Case cases[] = {
        {"", {"sgdir::" + g, "sgdir::" + Tmp("/second")}},
        {"/", {"sgdir::" + g, "sgdir::" + Tmp("/second")}},
        {g, {"dir::sub::0", "dir::x::0", "file::a.mpg::5::a.mpg"}},
        {g + "/", {"dir::sub::0", "dir::x::0", "file::a.mpg::5::a.mpg"}},
        {g + "/sub/", {"file::b::3::sub/b"}},
        // No separator goes between the listed path and the name.
        {g + "/sub", {"file::b::3::subb"}},
        // Only the leading group directory goes from the relative path.
        {g + "/x/g/y/", {"file::f::1::x/g/y/f"}},
        {g + "/x/g/y", {"file::f::1::x/g/yf"}},
        // Outside the group, however the text begins.
        {Tmp("/g2"), {}},
        {g + "/../elsewhere", {}},
        {Tmp("/elsewhere"), {}},
        {g + "/missing", {}},
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(Sorted(sg.GetFileInfoList(c.path)), Sorted(c.entries))
            << c.path.toStdString();
    }

    // Plain names, with and without recursion.
    EXPECT_EQ(Sorted(sg.GetFileList("", false)),
              (QStringList{"Thumbs.db", "a.mpg"}));
    EXPECT_EQ(Sorted(sg.GetFileList("", true)),
              (QStringList{"Thumbs.db", "a.mpg", "sub/b", "x/g/y/f"}));
    EXPECT_EQ(sg.GetFileList("/sub", true), QStringList{"/sub/b"});
}

TEST_F(StorageGroupTest, DirectoryLoopIsCutOff)
{
    const QString g = Tmp("/loop");
    MakeFile(g + "/top", 1);
    ASSERT_EQ(::symlink(".", (g + "/again").toLocal8Bit().constData()), 0);
    AddDir("Loop", kTestHost, g);
    StorageGroup sg("Loop", kTestHost, true);
    QStringList files = sg.GetDirFileList(g, "", true);
    EXPECT_TRUE(files.contains("top"));
    EXPECT_TRUE(files.contains("again/top"));
    // Bounded by the depth guard: 20 levels of "again/" at most.
    for (const QString &f : files)
        EXPECT_LE(f.count("again"), 20) << f.toStdString();
}

TEST_F(StorageGroupTest, ClientNamesStayInsideTheGroup)
{
    const QString rec = Tmp("/d/rec");
    MakeFile(rec + "/a.mpg", 4);
    MakeFile(Tmp("/d/x"), 1);
    MakeFile(Tmp("/d/secret"), 1);
    MakeFile(Tmp("/d/rec2/x"), 1);
    ASSERT_EQ(::symlink((rec + "/gone").toLocal8Bit().constData(),
                        (rec + "/dangling").toLocal8Bit().constData()), 0);
    AddDir("Rec", kTestHost, rec);
    StorageGroup sg("Rec", kTestHost, true);

    struct FindCase { QString name; QString dir; };
    const FindCase finds[] = {
        {"a.mpg", rec},
        {"dangling", rec},
        {"../x", ""},
        {"../d/rec/a.mpg", ""},
        {"sub/../a.mpg", ""},
        {"..", ""},
        {"/etc/passwd", ""},
        {rec + "/a.mpg", rec},
        {"missing", ""},
    };
    for (const FindCase &c : finds)
    {
        EXPECT_EQ(sg.FindFileDir(c.name), c.dir) << c.name.toStdString();
        QString found;
        if (!c.dir.isEmpty())
            found = c.name.startsWith('/') ? c.name : c.dir + "/" + c.name;
        EXPECT_EQ(sg.FindFile(c.name), found) << c.name.toStdString();
    }

    struct ExistsCase { QString name; bool exists; };
    const ExistsCase exists[] = {
        {rec + "/a.mpg", true},
        {rec + "/./a.mpg", true},
        {rec + "/../../d/secret", false},
        {rec + "/../secret", false},
        {Tmp("/d/rec2/x"), false},
        {rec + "/missing", false},
        {"", false},
        {"a.mpg", false},
    };
    for (const ExistsCase &c : exists)
        EXPECT_EQ(sg.FileExists(c.name), c.exists) << c.name.toStdString();

    QStringList info = sg.GetFileInfo("a.mpg");
    ASSERT_EQ(info.size(), 3);
    EXPECT_EQ(info[0], rec + "/a.mpg");
    EXPECT_EQ(info[1], QString::number(
                           QFileInfo(rec + "/a.mpg").lastModified()
                               .toSecsSinceEpoch()));
    EXPECT_EQ(info[2], "4");
    EXPECT_TRUE(sg.GetFileInfo("../x").isEmpty());
    EXPECT_TRUE(sg.GetFileInfo("/etc/passwd").isEmpty());
    EXPECT_TRUE(sg.GetFileInfo("missing").isEmpty());
}

// File-server handlers answer with the full paths that listings hand out:
// those are answered when they lie inside one of the group's directories.
TEST_F(StorageGroupTest, FullPathsInsideTheGroupAreAnswered)
{
    const QString rec = Tmp("/x/rec"), rec2 = Tmp("/x/rec2");
    const QString other = Tmp("/x/other");
    MakeFile(rec + "/a.mpg", 4);
    MakeFile(other + "/sub/b.mpg", 7);
    MakeFile(rec2 + "/c.mpg", 2);
    MakeFile(Tmp("/x/etc/passwd"), 1);
    AddDir("Two", kTestHost, rec);
    AddDir("Two", kTestHost, other);
    StorageGroup sg("Two", kTestHost, true);

    struct Case { QString name; QString first; QString size; QString dir; };
    const Case cases[] = {
        {rec + "/a.mpg", rec + "/a.mpg", "4", rec},
        {other + "/sub/b.mpg", other + "/sub/b.mpg", "7", other},
        {other + "//sub/./b.mpg", other + "//sub/./b.mpg", "7", other},
        {"sub/b.mpg", other + "/sub/b.mpg", "7", other},
        {rec2 + "/c.mpg", "", "", ""},
        {rec + "/../etc/passwd", "", "", ""},
        {rec + "/missing.mpg", "", "", ""},
        {"/etc/passwd", "", "", ""},
    };
    for (const Case &c : cases)
    {
        QStringList info = sg.GetFileInfo(c.name);
        if (c.first.isEmpty())
        {
            EXPECT_TRUE(info.isEmpty()) << c.name.toStdString();
        }
        else
        {
            ASSERT_EQ(info.size(), 3) << c.name.toStdString();
            EXPECT_EQ(info[0], c.first);
            EXPECT_EQ(info[1], QString::number(QFileInfo(c.first)
                                   .lastModified().toSecsSinceEpoch()));
            EXPECT_EQ(info[2], c.size);
        }
        EXPECT_EQ(sg.FindFileDir(c.name), c.dir) << c.name.toStdString();
    }
}

TEST_F(StorageGroupTest, MostFreeDirectory)
{
    const QString d1 = Tmp("/f1"), d2 = Tmp("/f2"), d3 = Tmp("/f3");
    for (const QString &d : {d1, d2, d3})
        QDir().mkpath(d);
    const QString gone = Tmp("/gone");
    AddDir("Free", kTestHost, gone);
    AddDir("Free", kTestHost, d1);
    AddDir("Free", kTestHost, d2);
    AddDir("Free", kTestHost, d3);
    StorageGroup sg("Free", kTestHost, true);
    ASSERT_EQ(sg.GetDirList().size(), 4);
    const QStringList order = sg.GetDirList();

    struct Case { int64_t f1, f2, f3; QString expected; };
    const Case cases[] = {
        {10, 30, 20, d2},
        {30, 30, 5, d1},
        {5, 7, 7, d2},
        {-1, -1, -1, order[0]},   // nothing known: the first of the list
        {0, 0, 0, order[0]},
        {-1, 1, -1, d2},
    };
    for (const Case &c : cases)
    {
        QMap<QString, int64_t> free {{d1, c.f1}, {d2, c.f2}, {d3, c.f3}};
        QStringList asked;
        StorageGroup::SetFreeSpaceFunction([&](const QString &dir) {
            asked << dir;
            return free.value(dir, 1000000);
        });
        EXPECT_EQ(sg.FindNextDirMostFree(), c.expected)
            << c.f1 << " " << c.f2 << " " << c.f3;
        // The missing directory is never asked about.
        EXPECT_FALSE(asked.contains(gone));
    }

    // The file system's own figures pick one of the existing directories.
    StorageGroup::SetFreeSpaceFunction(nullptr);
    QString chosen = sg.FindNextDirMostFree();
    EXPECT_TRUE(chosen == d1 || chosen == d2 || chosen == d3)
        << chosen.toStdString();
}

TEST_F(StorageGroupTest, RelativePathnames)
{
    AddDir("Default", kTestHost, "/d/rec");
    AddDir("Archive", "other", "/d/rec/sub");
    AddDir("Archive", "other", "/d/rec2");
    PutSetting("VideoStartupDir", "/v1::/v2/");

    struct Case { QString path, relative; };
    const Case cases[] = {
        {"zorv://G@h/a/b.mpg#3", "a/b.mpg#3"},
        {"zorv://h:6543/a/b.mpg", "a/b.mpg"},
        {"/d/rec/sub/x.mpg", "x.mpg"},
        {"/d/rec/other/x.mpg", "other/x.mpg"},
        {"/d/rec2/y.mpg", "y.mpg"},
        {"/d/rec", ""},
        {"/d/recX/y.mpg", "/d/recX/y.mpg"},
        {"/v2/film.mkv", "film.mkv"},
        {"/v1/a/film.mkv", "a/film.mkv"},
        {ConfDir() + "/channels/logo.png", "logo.png"},
        {"/nowhere/z.mpg", "/nowhere/z.mpg"},
        {"relative.mpg", "relative.mpg"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(StorageGroup::GetRelativePathname(c.path), c.relative)
            << c.path.toStdString();
    Exec("DELETE FROM settings");
}

TEST_F(StorageGroupTest, GroupToUseIsCached)
{
    LogScope logs(VB_FILE, LOG_DEBUG);
    OutputCapture out(1);
    QByteArray marker = LogMarker(30);
    EXPECT_EQ(StorageGroup::GetGroupToUse("hostA", "Music"), "Videos");
    ASSERT_TRUE(out.WaitFor(LogMarker(31)));
    EXPECT_TRUE(After(out.Stop(), marker)
                    .contains("GetGroupToUse(): falling back to Videos "
                              "Storage Group for host hostA since it does "
                              "not have a Music Storage Group."));

    AddDir("Music", "hostA", "/music");
    EXPECT_EQ(StorageGroup::GetGroupToUse("hostA", "Music"), "Videos");
    EXPECT_EQ(StorageGroup::GetGroupToUse("hostB", "Music"), "Videos");
    StorageGroup::ClearGroupToUseCache();
    EXPECT_EQ(StorageGroup::GetGroupToUse("hostA", "Music"), "Music");
    // Built-in groups need no rows.
    EXPECT_EQ(StorageGroup::GetGroupToUse("hostB", "Themes"), "Themes");
}

TEST_F(StorageGroupTest, GroupLists)
{
    for (const QString &special : StorageGroup::kSpecialGroups)
        AddDir(special, kTestHost, "/special/" + special);
    EXPECT_EQ(StorageGroup::kSpecialGroups.size(), 8);
    EXPECT_TRUE(StorageGroup::getRecordingsGroups().isEmpty());
    AddDir("Default", kTestHost, "/d/rec");
    AddDir("archive", "other", "/d/arch");
    AddDir("Default", "other", "/d/zz");
    AddDir("Default", "other", "/d/aa");
    EXPECT_EQ(StorageGroup::getRecordingsGroups(),
              (QStringList{"Default", "archive"}));

    EXPECT_EQ(StorageGroup::getGroupDirs("Default", ""),
              (QStringList{"zorv://Default@other/d/aa",
                           "zorv://Default@other/d/zz",
                           QString("zorv://Default@%1/d/rec").arg(kTestHost)}));
    EXPECT_EQ(StorageGroup::getGroupDirs("Default", "other"),
              (QStringList{"zorv://Default@other/d/aa",
                           "zorv://Default@other/d/zz"}));
    EXPECT_TRUE(StorageGroup::getGroupDirs("Nothing", "").isEmpty());
}

TEST_F(StorageGroupTest, CheckAllDirectoriesOfThisHost)
{
    const QString good = Tmp("/good");
    QDir().mkpath(good);
    QString readOnly = Tmp("/readonly");
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner |
                                        QFileDevice::ExeOwner);
    if (geteuid() == 0)
        readOnly = "/proc";   // root writes anywhere else
    AddDir("Default", kTestHost, " " + good + "/ ");
    AddDir("Default", kTestHost, Tmp("/missing"));
    AddDir("Archive", kTestHost, readOnly);
    AddDir("Default", "other", Tmp("/other-missing"));

    LogScope logs(VB_FILE, LOG_DEBUG);
    OutputCapture out(1);
    QByteArray marker = LogMarker(40);
    StorageGroup::CheckAllStorageGroupDirs();
    ASSERT_TRUE(out.WaitFor(LogMarker(41)));
    QByteArray text = After(out.Stop(), marker);
    EXPECT_TRUE(text.contains(QString(
        "SG(Default): Group 'Default' references directory '%1' but this "
        "directory does not exist.  This directory will not be used on this "
        "server.").arg(Tmp("/missing")).toUtf8())) << text.constData();
    EXPECT_TRUE(text.contains(QString(
        "SG(Archive): Group 'Archive' wants to use directory '%1', but this "
        "directory is not writeable.").arg(readOnly).toUtf8()))
        << text.constData();
    EXPECT_FALSE(text.contains("other-missing"));
    EXPECT_FALSE(QFile::exists(good + "/.test"));
    QFile::setPermissions(Tmp("/readonly"), QFileDevice::ReadOwner |
                                                QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
}
