// The video library's own schema: created new or upgraded from its oldest
// version while the TV schema goes from 1266 to 1267, and the routines its
// steps use.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

#include "dbcheckold.h"
#include "fakefileserver.h"
#include "oldschemautil.h"
#include "tempdir.h"
#include "videodbcheck.h"
#include "videoschemautil.h"
#include "system/zorvmiscutil.h"

using namespace videoschema;
using schematest::LogCapture;

namespace
{
// Each line must appear after the one before it.
void ExpectInOrder(const QByteArray &log, const QList<QByteArray> &lines)
{
    int pos = 0;
    for (const QByteArray &line : lines)
    {
        int at = log.indexOf(line, pos);
        if (at < 0)
        {
            ADD_FAILURE() << "missing or out of order: " << line.toStdString()
                          << "\nin:\n" << log.toStdString();
            return;
        }
        pos = at + line.size();
    }
}

QByteArray Utf8(const QString &s) { return s.toUtf8(); }

// ---------------------------------------------------------------------
// The TV step 1266 to 1267 on a TV database of that version.

class VideoLibraryAtTV1266Test : public VideoSchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        VideoSchemaTestBase::SetUpTestSuite();
        if (Available())
            s_problem = oldschema::MakeOldTVDatabase(1266);
    }

  protected:
    void SetUp(void) override
    {
        VideoSchemaTestBase::SetUp();
        if (!Available())
            return;
        ASSERT_EQ(s_problem, QString());
    }

    // Takes the video library out again, leaving TV version 1266.
    static void ResetVideoLibrary(void)
    {
        for (const QString &t : NewLibraryTableNames())
            Exec("DROP TABLE IF EXISTS " + t);
        Exec("DELETE FROM settings WHERE value IN ('zorvvideo.DBSchemaVer', "
             "'VideoDBSchemaVer', 'DVDDBSchemaVer')");
        Exec("UPDATE settings SET data = '1266' WHERE value = 'DBSchemaVer'");
    }

    static QStringList VideoTablesPresent(void)
    {
        QStringList present;
        for (const QString &t : schematest::Tables())
        {
            if (NewLibraryTableNames().contains(t))
                present << t;
        }
        return present;
    }

    static inline QString s_problem;
};

TEST_F(VideoLibraryAtTV1266Test, VersionSettingsDecideWhatHappens)
{
    struct Case
    {
        const char *what;
        const char *videoVer;   // "zorvvideo.DBSchemaVer", null: no row
        const char *oldVer;     // "VideoDBSchemaVer"
        const char *dvdVer;     // "DVDDBSchemaVer"
        bool        ok;
        bool        created;    // a new library's tables are made
    };
    const Case kCases[] = {
        {"no library yet", nullptr, nullptr, nullptr, true, true},
        {"only the oldest setting", nullptr, "1010", nullptr, false, false},
        {"only the DVD setting", nullptr, nullptr, "1002", false, false},
        {"below the minimum", "1015", "1010", "1002", false, false},
        {"not a number", "abc", nullptr, nullptr, false, false},
        {"already at its last version", "1038", nullptr, nullptr, true,
         false},
        {"newer than any step", "1040", nullptr, nullptr, true, false},
    };

    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        ResetVideoLibrary();
        struct Setting { const char *name; const char *value; };
        const Setting settings[] = {{"zorvvideo.DBSchemaVer", c.videoVer},
                                    {"VideoDBSchemaVer", c.oldVer},
                                    {"DVDDBSchemaVer", c.dvdVer}};
        for (const Setting &s : settings)
        {
            if (!s.value)
                continue;
            MSqlQuery q(MSqlQuery::InitCon());
            q.prepare("INSERT INTO settings (value, data, hostname) "
                      "VALUES (:NAME, :DATA, NULL)");
            q.bindValue(":NAME", QString(s.name));
            q.bindValue(":DATA", QString(s.value));
            ASSERT_TRUE(q.exec());
        }

        LogCapture logs;
        QString dbver = "1266";
        bool ok = RunOldTVSchemaStep(1266, dbver);
        QByteArray log = logs.Finish();

        EXPECT_EQ(ok, c.ok);
        const QString tvVersion = c.ok ? "1267" : "1266";
        EXPECT_EQ(dbver, tvVersion);
        EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                       "WHERE value = 'DBSchemaVer'"),
                  QStringList{tvVersion + "|NULL"});

        if (c.ok)
        {
            // The TV schema owns the library from here on.
            EXPECT_EQ(VideoVersionRows(), QStringList());
            EXPECT_TRUE(log.contains("Upgrading to ZorvTV schema version 1267"));
            EXPECT_FALSE(log.contains("Unrecognized video database"));
        }
        else
        {
            // Both at error level.
            ExpectInOrder(log,
                {" E  Unrecognized video database schema version. Unable to "
                 "upgrade database.",
                 QString(" E  zorvvideo.DBSchemaVer: '%1', VideoDBSchemaVer: "
                         "'%2', DVDDBSchemaVer: '%3'")
                     .arg(c.videoVer, c.oldVer, c.dvdVer).toUtf8()});
            EXPECT_FALSE(log.contains("Upgrading to ZorvTV schema version"));
            // Nothing is carried over or taken away.
            EXPECT_EQ(Value("SELECT COUNT(*) FROM settings WHERE value IN "
                            "('zorvvideo.DBSchemaVer', 'VideoDBSchemaVer', "
                            "'DVDDBSchemaVer')"),
                      QString::number((c.videoVer ? 1 : 0) +
                                      (c.oldVer ? 1 : 0) +
                                      (c.dvdVer ? 1 : 0)));
        }

        if (c.created)
        {
            ExpectInOrder(log, {"Inserting initial video database information.",
                                "Upgrading to ZorvVideo schema version 1038",
                                "Upgraded to ZorvVideo schema version 1038",
                                "Upgrading to ZorvTV schema version 1267"});
            EXPECT_EQ(VideoTablesPresent(), NewLibraryTableNames());
            QStringList problems = CompareWithNewLibrary(Params());
            EXPECT_TRUE(problems.isEmpty())
                << problems.join("\n").toStdString();
            EXPECT_EQ(Value("SELECT COUNT(*) FROM dvdinput"), "8");
            EXPECT_EQ(Value("SELECT COUNT(*) FROM dvdtranscode"), "11");
            EXPECT_EQ(Value("SELECT COUNT(*) FROM videotypes"), "30");
        }
        else
        {
            EXPECT_EQ(VideoTablesPresent(), QStringList());
            EXPECT_FALSE(log.contains("Upgrading to ZorvVideo schema"));
        }
    }
}

// ---------------------------------------------------------------------
// A new library: its rows, and file types added to it.

class NewVideoLibraryTest : public VideoSchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        VideoSchemaTestBase::SetUpTestSuite();
        if (!Available())
            return;
        Exec(NeighbourTables().first());
        s_ok = InitializeVideoSchema();
    }

  protected:
    static inline bool s_ok {false};
};

TEST_F(NewVideoLibraryTest, RowsAreThoseOfANewTVDatabase)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(VideoVersionRows(), QStringList{"1038|NULL"});
    EXPECT_EQ(Rows("SELECT * FROM dvdinput WHERE intid IN (1, 8) "
                   "ORDER BY intid"),
              (QStringList{"1|720|480|16|9|1|1|ntsc",
                           "8|720|576|4|3|3|0|pal"}));
    EXPECT_EQ(Rows("SELECT * FROM dvdtranscode WHERE intid IN (4, 10) "
                   "ORDER BY intid"),
              (QStringList{
                  "4|2|Medium|2|1|0|0|8|8|5|5|0|0|0|0|0|0|0|0|divx5|NULL|"
                  "1200|NULL|NULL|0|NULL",
                  "10|7|Good|1|1|0|0|0|0|1|0|0|0|0|0|76|76|8|8|divx5|NULL|"
                  "1618|NULL|NULL|0|NULL"}));
    EXPECT_EQ(Rows("SELECT * FROM videotypes WHERE intid IN (1, 4, 23, 32) "
                   "ORDER BY intid"),
              (QStringList{"1|txt||1|0", "4|avi||0|1", "23|ogv|Internal|0|0",
                           "32|nuv|Internal|0|0"}));
    // The ids a new TV database leaves out are left out here too.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM videotypes WHERE intid IN (7, 24)"),
              "0");
}

TEST_F(NewVideoLibraryTest, AddVideoFileTypeAddsOnlyUnknownExtensions)
{
    ASSERT_TRUE(s_ok);
    const QStringList before = Rows("SELECT * FROM videotypes ORDER BY intid");

    AddVideoFileType("MKV", "Other", true, true);
    EXPECT_EQ(Rows("SELECT * FROM videotypes ORDER BY intid"), before);

    AddVideoFileType("webm", "Internal", true, false);
    AddVideoFileType("y4m", "", false, true);
    EXPECT_EQ(Rows("SELECT * FROM videotypes WHERE intid > 32 "
                   "ORDER BY intid"),
              (QStringList{"33|webm|Internal|1|0", "34|y4m||0|1"}));

    // A refused insert is reported and nothing else happens.
    Exec("CREATE TRIGGER refuse_type BEFORE INSERT ON videotypes FOR EACH "
         "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'");
    LogCapture logs;
    AddVideoFileType("refused", "Internal", false, false);
    QByteArray log = logs.Finish();
    Exec("DROP TRIGGER refuse_type");
    EXPECT_TRUE(log.contains("Error: failed to add new file type 'refused'"))
        << log.toStdString();
    EXPECT_EQ(Value("SELECT COUNT(*) FROM videotypes"), "32");
}

// ---------------------------------------------------------------------
// A library at its oldest version, holding data, walked to its last
// version.

class VideoLibraryWalkTest : public VideoSchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        VideoSchemaTestBase::SetUpTestSuite();
        if (!Available())
            return;

        s_dir = std::make_unique<TempDir>();
        s_sg = s_dir->FilePath("sg");
        QByteArray upper(100 * 1024, 'U');
        upper[70000] = 'x';
        s_upper = s_dir->WriteFile("videos/Case.mkv", upper);
        s_lower = s_dir->WriteFile("videos/case.mkv", "lower case");
        s_missing = s_dir->FilePath("videos/gone.mkv");

        for (const QString &s : NeighbourTables() + Library1016Tables())
            Exec(s);

        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO storagegroup (groupname, hostname, dirname) "
                  "VALUES ('Videos', :HOST, :DIR)");
        q.bindValue(":HOST", gCoreContext->GetHostName());
        q.bindValue(":DIR", s_sg + "/");
        EXPECT_TRUE(q.exec());

        SetVideoVersion("1016");
        Exec("INSERT INTO settings (value, data, hostname) VALUES "
             "('MovieListCommandLine', 'imdb.pl --key=s3cr3tkey -M', NULL),"
             "('MovieDataCommandLine', 'tmdb.py -D', 'h1'),"
             "('MoviePosterCommandLine', 'imdb.pl -P', 'h1'),"
             "('WeatherCommand', 'imdb', NULL)");
        Exec("INSERT INTO keybindings (context, action, keylist, hostname) "
             "VALUES ('Video', 'DELETE', 'D', 'h1'), "
             "('Video', 'PLAY', 'P', 'h1'), "
             "('TV Playback', 'DELETE', 'D', 'h1')");
        Exec("INSERT INTO dvdbookmark (serialid, name, framenum) VALUES "
             "('disc1', " + AsLatin1Bytes("Amélie disc") + ", 5)");
        Exec("INSERT INTO dvdinput VALUES (1,720,480,16,9,1,1,'ntsc')");
        Exec("INSERT INTO dvdtranscode (intid, input, name, codec) VALUES "
             "(1, 1, 'Good', 'divx5')");
        Exec("INSERT INTO videotypes VALUES "
             "(1,'txt','',1,0), (2,'log','',1,0), (3,'mpg','Internal',0,0),"
             "(4,'avi','',0,1), (5,'vob','Internal',0,0),"
             "(6,'mpeg','Internal',0,0), (7,'VIDEO_TS','Internal',0,0),"
             "(8,'iso','Internal',0,0), (9,'img','Internal',0,0),"
             "(10,'MKV','Internal',0,0)");

        // The missing file comes first: the others still get their hash.
        struct Video { int id; QString title; QString file; };
        const Video videos[] = {{1, "Amélie", s_missing},
                                {2, "Upper", s_upper},
                                {3, "lower", s_lower}};
        for (const Video &v : videos)
        {
            MSqlQuery insert(MSqlQuery::InitCon());
            insert.prepare(
                QString("INSERT INTO videometadata (intid, title, filename, "
                        "coverfile) VALUES (:ID, %1, :FILE, '')")
                    .arg(AsLatin1Bytes(v.title)));
            insert.bindValue(":ID", v.id);
            insert.bindValue(":FILE", v.file);
            EXPECT_TRUE(insert.exec());
        }
        Exec("INSERT INTO videometadatacast VALUES (1,1), (1,1), (1,2), "
             "(2,1)");
        Exec("INSERT INTO videometadatagenre VALUES (1,3), (1,3)");
        Exec("INSERT INTO videometadatacountry VALUES (2,4), (2,4), (2,5)");

        const QString marks[][2] = {
            {s_sg + "/movies/a.mkv", "0"},
            {s_sg + "/movies/a.mkv", "100"},
            {s_sg + "/Movies/A.mkv", "0"},
            {s_sg + "/films/Amélie.mkv", "0"},
            {"dvd:/dev/sr0", "0"},
            {"movies/b.mkv", "0"},
            {"/elsewhere/c.mkv", "0"},
            {"zorv://Videos@otherhost/movies/d.mkv", "0"},
        };
        for (const auto &m : marks)
        {
            Exec(QString("INSERT INTO filemarkup (filename, mark) VALUES "
                         "(%1, %2)").arg(AsLatin1Bytes(m[0]), m[1]));
        }

        LogCapture logs;
        s_ok = doUpgradeVideoDatabaseSchema();
        s_log = logs.Finish();
    }

    static void TearDownTestSuite(void)
    {
        s_dir.reset();
        VideoSchemaTestBase::TearDownTestSuite();
    }

  protected:
    static inline std::unique_ptr<TempDir> s_dir;
    static inline QString    s_sg;
    static inline QString    s_upper;
    static inline QString    s_lower;
    static inline QString    s_missing;
    static inline bool       s_ok {false};
    static inline QByteArray s_log;
};

TEST_F(VideoLibraryWalkTest, WalksEveryStepTo1038)
{
    EXPECT_TRUE(s_ok);
    QList<QByteArray> upgraded;
    for (int v = 1017; v <= 1038; ++v)
        upgraded << "Upgraded to ZorvVideo schema version " + QByteArray::number(v);
    ExpectInOrder(s_log, upgraded);
    ExpectInOrder(s_log, {"Upgrading to ZorvVideo schema version 1021",
                          "Upgrading to ZorvVideo schema version 1028",
                          "Converting filenames in filemarkup table from "
                          "absolute to relative paths."});
    EXPECT_FALSE(s_log.contains("DB Error")) << s_log.toStdString();
    EXPECT_FALSE(s_log.contains("Inserting initial video database"));
    EXPECT_EQ(VideoVersionRows(), QStringList{"1038|NULL"});

    // At its last version there is nothing more to do.
    LogCapture logs;
    EXPECT_TRUE(doUpgradeVideoDatabaseSchema());
    EXPECT_FALSE(logs.Finish().contains("ZorvVideo schema version"));
}

// The steps end where a new library starts. What differs: dvdbookmark is
// still there (it belongs to the TV schema, a new library is never given
// one), and the file types carry the user's own "MKV" (see FileTypes).
TEST_F(VideoLibraryWalkTest, EndsWithTheTablesOfANewLibrary)
{
    ASSERT_TRUE(s_ok);
    QStringList problems = CompareWithNewLibrary(Params());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
    EXPECT_EQ(Value("SELECT REPLACE(CONCAT(TABLE_COLLATION, ' ', "
                    "(SELECT COLLATION_NAME FROM INFORMATION_SCHEMA.COLUMNS "
                    "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_NAME = "
                    "'dvdbookmark' AND COLUMN_NAME = 'name')), 'utf8mb3', "
                    "'utf8') FROM INFORMATION_SCHEMA.TABLES WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'dvdbookmark'"),
              "utf8_general_ci utf8_general_ci");
}

TEST_F(VideoLibraryWalkTest, TextWrittenAsUtf8ReadsBackAsUtf8)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Value("SELECT title FROM videometadata WHERE intid = 1"),
              QString("Amélie"));
    EXPECT_EQ(Value("SELECT name FROM dvdbookmark"), QString("Amélie disc"));
    EXPECT_EQ(Rows("SELECT name, codec FROM dvdtranscode"),
              QStringList{"Good|divx5"});
}

TEST_F(VideoLibraryWalkTest, FileTypes)
{
    ASSERT_TRUE(s_ok);
    // Those of a new library, with the user's "MKV" where a new one has
    // "mkv": the type is not added twice. "VIDEO_TS" went, and so did
    // "BDMV", added on the way (it took id 24).
    QStringList expected {
        "1|txt||1|0",           "2|log||1|0",
        "3|mpg|Internal|0|0",   "4|avi||0|1",
        "5|vob|Internal|0|0",   "6|mpeg|Internal|0|0",
        "8|iso|Internal|0|0",   "9|img|Internal|0|0",
        "10|MKV|Internal|0|0"};
    const char *const added[] = {
        "mp4", "m2ts", "evo", "divx", "mov", "qt", "wmv", "3gp", "asf",
        "ogg", "ogm", "flv", "ogv", nullptr, "nut", "mxf", "m4v", "rm",
        "ts", "swf", "f4v", "nuv"};
    int id = 11;
    for (const char *ext : added)
    {
        if (ext)
            expected << QString("%1|%2|Internal|0|0").arg(id).arg(ext);
        ++id;
    }
    EXPECT_EQ(Rows("SELECT * FROM videotypes ORDER BY intid"), expected);
}

TEST_F(VideoLibraryWalkTest, LinksAreKeptOnceEach)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Rows("SELECT idvideo, idcast FROM videometadatacast "
                   "ORDER BY 1, 2"),
              (QStringList{"1|1", "1|2", "2|1"}));
    EXPECT_EQ(Rows("SELECT idvideo, idgenre FROM videometadatagenre"),
              QStringList{"1|3"});
    EXPECT_EQ(Rows("SELECT idvideo, idcountry FROM videometadatacountry "
                   "ORDER BY 1, 2"),
              (QStringList{"2|4", "2|5"}));
    // The temporary copies went with the step.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME LIKE 'bad%'"),
              "0");
}

TEST_F(VideoLibraryWalkTest, SettingsAndKeyBindingsOfTheOldGrabbers)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Rows("SELECT value, data FROM settings WHERE value <> "
                   "'zorvvideo.DBSchemaVer' ORDER BY value"),
              (QStringList{"MovieDataCommandLine|tmdb.py -D",
                           "WeatherCommand|imdb"}));
    EXPECT_EQ(Rows("SELECT context, action FROM keybindings "
                   "ORDER BY context, action"),
              (QStringList{"TV Playback|DELETE", "Video|PLAY"}));
    // What the deleted settings held is not written anywhere.
    EXPECT_FALSE(s_log.contains("s3cr3tkey"));
}

TEST_F(VideoLibraryWalkTest, SeekTableNamesBecomeRelative)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Rows("SELECT filename, mark FROM filemarkup "
                   "ORDER BY BINARY filename, mark"),
              (QStringList{"/elsewhere/c.mkv|0",
                           "Movies/A.mkv|0",
                           "dvd:/dev/sr0|0",
                           QString("films/Amélie.mkv|0"),
                           "movies/a.mkv|0",
                           "movies/a.mkv|100",
                           "movies/b.mkv|0",
                           "movies/d.mkv|0"}));
}

TEST_F(VideoLibraryWalkTest, HashesOfLocalFiles)
{
    ASSERT_TRUE(s_ok);
    const QString upper = FileHash(s_upper);
    const QString lower = FileHash(s_lower);
    ASSERT_NE(upper, "NULL");
    ASSERT_NE(upper, lower);
    // Names that differ only in letter case are different files.
    EXPECT_EQ(Rows("SELECT intid, hash FROM videometadata ORDER BY intid"),
              (QStringList{"1|", "2|" + upper, "3|" + lower}));
    EXPECT_TRUE(s_log.contains(
        Utf8(QString("Hash (%1) generated for file (%2)").arg(upper, s_upper))));
    EXPECT_TRUE(s_log.contains(
        Utf8(QString("Hash (%1) generated for file (%2)").arg(lower, s_lower))));
}

// ---------------------------------------------------------------------
// Failing steps, one library each.

class VideoStepFailureTest : public VideoSchemaTestBase
{
  protected:
    void SetUp(void) override
    {
        VideoSchemaTestBase::SetUp();
        if (!Available())
            return;
        schematest::DropAllTables();
        Exec(NeighbourTables().first());
    }
};

TEST_F(VideoStepFailureTest, FailingStatementStopsAtTheStepsStart)
{
    // A library at 1019 that has the column step 1019 to 1020 adds.
    Exec("CREATE TABLE videometadata (intid int, trailer text) "
         "ENGINE=MyISAM DEFAULT CHARSET=utf8");
    SetVideoVersion("1019");

    LogCapture logs;
    EXPECT_FALSE(doUpgradeVideoDatabaseSchema());
    QByteArray log = logs.Finish();

    EXPECT_EQ(VideoVersionRows(), QStringList{"1019|NULL"});
    ExpectInOrder(log, {"Upgrading to ZorvVideo schema version 1020",
                        "DB Error (performActualUpdate)", "Query was:",
                        "ALTER TABLE videometadata ADD trailer TEXT"});
    EXPECT_FALSE(log.contains("Upgraded to ZorvVideo schema version"));
}

TEST_F(VideoStepFailureTest, IndexListingFailureIsReportedAndPassed)
{
    // No videometadata: the listing fails, the step still counts; the next
    // one has no link tables to work on and stops the walk.
    SetVideoVersion("1031");

    LogCapture logs;
    EXPECT_FALSE(doUpgradeVideoDatabaseSchema());
    QByteArray log = logs.Finish();

    EXPECT_EQ(VideoVersionRows(), QStringList{"1032|NULL"});
    ExpectInOrder(log, {"DB Error (Unable to retrieve current indices on "
                        "videometadata.)", "Query was:",
                        "SHOW INDEX FROM videometadata",
                        "Upgraded to ZorvVideo schema version 1032",
                        "Upgrading to ZorvVideo schema version 1033",
                        "DB Error (performActualUpdate)", "Query was:",
                        "CREATE TEMPORARY TABLE bad_videometadatacast"});
}

TEST_F(VideoStepFailureTest, FailedVersionWriteKeepsTheOldVersion)
{
    SetVideoVersion("1018");
    Exec("INSERT INTO settings (value, data, hostname) VALUES "
         "('MovieListCommandLine', 'imdb.pl -M', NULL)");
    for (const char *when : {"INSERT", "UPDATE", "DELETE"})
    {
        Exec(QString("CREATE TRIGGER refuse_%1 BEFORE %1 ON settings FOR "
                     "EACH ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
                     "'refused'").arg(when));
    }
    // The step's own delete runs before the version is written.
    Exec("DROP TRIGGER refuse_DELETE");

    LogCapture logs;
    EXPECT_FALSE(doUpgradeVideoDatabaseSchema());
    QByteArray log = logs.Finish();
    Exec("DROP TRIGGER refuse_INSERT");
    Exec("DROP TRIGGER refuse_UPDATE");

    EXPECT_EQ(Value("SELECT COUNT(*) FROM settings "
                    "WHERE value = 'MovieListCommandLine'"), "0");
    EXPECT_EQ(VideoVersionRows(), QStringList{"1018|NULL"});
    ExpectInOrder(log, {"DB Error (UpdateDBVersionNumber - insert)",
                        "Query was:\nUPDATE settings SET data = "});
    EXPECT_FALSE(log.contains("Upgraded to ZorvVideo schema version"));
}

TEST_F(VideoStepFailureTest, VersionWriteLeavesOneGlobalRow)
{
    Exec("CREATE TABLE videotypes (intid int, extension varchar(128)) "
         "ENGINE=MyISAM DEFAULT CHARSET=utf8");
    Exec("INSERT INTO settings (value, data, hostname) VALUES "
         "('zorvvideo.DBSchemaVer', '1037', NULL), "
         "('zorvvideo.DBSchemaVer', '1037', NULL), "
         "('zorvvideo.DBSchemaVer', '1020', 'otherhost')");

    EXPECT_TRUE(doUpgradeVideoDatabaseSchema());
    EXPECT_EQ(VideoVersionRows(), QStringList{"1038|NULL"});
}

TEST_F(VideoStepFailureTest, RenameFailureStillHandlesEveryName)
{
    TempDir dir;
    const QString sg = dir.FilePath("sg");
    Exec(NeighbourTables()[2]);
    Exec(Library1016Tables()[2]);   // filemarkup
    MSqlQuery q(MSqlQuery::InitCon());
    q.prepare("INSERT INTO storagegroup (groupname, hostname, dirname) "
              "VALUES ('Videos', :HOST, :DIR)");
    q.bindValue(":HOST", gCoreContext->GetHostName());
    q.bindValue(":DIR", sg);
    ASSERT_TRUE(q.exec());
    for (const char *name : {"a.mkv", "bad.mkv", "z.mkv"})
    {
        Exec(QString("INSERT INTO filemarkup (filename) VALUES ('%1/%2')")
                 .arg(sg, name));
    }
    Exec("CREATE TRIGGER refuse_bad BEFORE UPDATE ON filemarkup FOR EACH "
         "ROW IF OLD.filename LIKE '%/bad.mkv' THEN SIGNAL SQLSTATE '45000' "
         "SET MESSAGE_TEXT = 'refused'; END IF");
    SetVideoVersion("1027");

    LogCapture logs;
    EXPECT_FALSE(doUpgradeVideoDatabaseSchema());
    QByteArray log = logs.Finish();

    EXPECT_EQ(Rows("SELECT filename FROM filemarkup ORDER BY filename"),
              (QStringList{sg + "/bad.mkv", "a.mkv", "z.mkv"}));
    EXPECT_TRUE(log.contains(
        Utf8(QString("ERROR converting '%1/bad.mkv' to 'bad.mkv' in "
                     "filemarkup table.").arg(sg))))
        << log.toStdString();
    EXPECT_EQ(VideoVersionRows(), QStringList{"1027|NULL"});
}

TEST_F(VideoStepFailureTest, AddVideoFileTypeWithoutItsTable)
{
    AddVideoFileType("mkv", "Internal", false, false);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM INFORMATION_SCHEMA.TABLES WHERE "
                    "TABLE_SCHEMA = DATABASE() AND TABLE_NAME = 'videotypes'"),
              "0");
}

// ---------------------------------------------------------------------
// Hashes of files on other hosts come from the master backend.

class RemoteHashTest : public VideoSchemaTestBase
{
  protected:
    void SetUp(void) override
    {
        VideoSchemaTestBase::SetUp();
        if (!Available())
            return;
        schematest::DropAllTables();
        Exec(NeighbourTables()[0]);
        Exec(NeighbourTables()[2]);
        Exec("CREATE TABLE videometadata (filename text NOT NULL, "
             "host text NOT NULL, hash varchar(128) NOT NULL) "
             "ENGINE=MyISAM DEFAULT CHARSET=utf8");
        m_server = std::make_unique<FakeFileServer>(m_dir.Path());
        ASSERT_TRUE(m_server->IsListening());
        gCoreContext->OverrideSettingForSession("MasterServerIP", "127.0.0.1");
        gCoreContext->OverrideSettingForSession(
            "MasterServerPort", QString::number(m_server->Port()));
    }
    void TearDown(void) override
    {
        if (gCoreContext)
        {
            gCoreContext->ClearOverrideSettingForSession("MasterServerIP");
            gCoreContext->ClearOverrideSettingForSession("MasterServerPort");
        }
        m_server.reset();
        VideoSchemaTestBase::TearDown();
    }

    TempDir                         m_dir;
    std::unique_ptr<FakeFileServer> m_server;
};

TEST_F(RemoteHashTest, AskedOfTheBackendWithTheHostsAddress)
{
    Exec("INSERT INTO settings (value, data, hostname) VALUES "
         "('BackendServerIP', '127.0.0.2', 'videohost'), "
         "('BackendServerPort', '6543', 'videohost')");
    Exec("INSERT INTO videometadata VALUES "
         "('movies/r.mkv', 'videohost', ''), "
         "('movies/done.mkv', 'videohost', 'feed')");

    // No hash to be had: the row keeps none and is asked for again later.
    m_server->SetReply("QUERY_FILE_HASH", {"NULL"});
    UpdateHashes();
    EXPECT_EQ(Rows("SELECT filename, hash FROM videometadata ORDER BY 1"),
              (QStringList{"movies/done.mkv|feed", "movies/r.mkv|"}));

    m_server->SetReply("QUERY_FILE_HASH", {"0123abcd"});
    LogCapture logs;
    UpdateHashes();
    QByteArray log = logs.Finish();
    EXPECT_EQ(Rows("SELECT filename, hash FROM videometadata ORDER BY 1"),
              (QStringList{"movies/done.mkv|feed", "movies/r.mkv|0123abcd"}));
    EXPECT_TRUE(log.contains("Hash (0123abcd) generated for file "
                             "(movies/r.mkv)")) << log.toStdString();

    // Only the row without a hash was asked for, both times.
    const QList<QStringList> asked = m_server->Requests("QUERY_FILE_HASH");
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[1], (QStringList{"QUERY_FILE_HASH", "movies/r.mkv",
                                     "Videos", "127.0.0.2"}));
}
} // namespace
