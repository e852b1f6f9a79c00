// Series artwork in its table and as storage-group URLs, and the cached
// art paths of video files.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "schemadb.h"
#include "database/msqlquery.h"
#include "storage/storagegroup.h"
#include "metadataimagehelper.h"
#include "videometadatautil.h"

namespace {

class ArtworkTest : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        for (const char *table : {"recordedartwork", "storagegroup",
                                  "videometadata"})
            Exec(QString("DELETE FROM %1").arg(table));
        Exec("DROP TRIGGER IF EXISTS artwork_refuse");
        Exec("DELETE FROM settings WHERE hostname LIKE 'art%'");
        Exec("INSERT INTO settings (value, data, hostname) VALUES "
             "('BackendServerIP', '10.1.0.1', 'artA'), "
             "('BackendServerPort', '6543', 'artA'), "
             "('BackendServerIP', '10.1.0.2', 'artB'), "
             "('BackendServerPort', '6544', 'artB')");
        Exec("INSERT INTO storagegroup (groupname, hostname, dirname) VALUES "
             "('Fanart', 'artA', '/srv/fanart/'), "
             "('Coverart', 'artA', '/srv/cover/'), "
             "('Banners', 'artA', '/srv/banners/')");
        StorageGroup::ClearGroupToUseCache();
    }
    void TearDown(void) override
    {
        Exec("DROP TRIGGER IF EXISTS artwork_refuse");
        StorageGroup::ClearGroupToUseCache();
        SchemaDBFixture::TearDown();
    }

    static bool Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        bool ok = q.exec(statement);
        EXPECT_TRUE(ok) << statement.toStdString();
        return ok;
    }

    static void AddRow(const QString &inetref, uint season,
                       const QString &files)
    {
        Exec(QString("INSERT INTO recordedartwork (inetref, season, host, "
                     "coverart, fanart, banner) VALUES ('%1', %2, 'artA', %3)")
                 .arg(inetref).arg(season).arg(files));
    }
    static QStringList Rows(const QString &inetref)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(QString("SELECT season, host, coverart, fanart, "
                                   "banner FROM recordedartwork WHERE inetref "
                                   "= '%1' ORDER BY season").arg(inetref)));
        QStringList rows;
        while (q.next())
        {
            QStringList cols;
            for (int i = 0; i < 5; ++i)
                cols << q.value(i).toString();
            rows << cols.join('|');
        }
        return rows;
    }
    static QString Url(const ArtworkMap &map, VideoArtworkType type)
    {
        return map.contains(type) ? map.value(type).url : QString("<none>");
    }
};

TEST_F(ArtworkTest, ChoosesTheSeasonRow)
{
    AddRow("ttseries", 1, "'c1.jpg', 'f1.jpg', 'b1.jpg'");
    AddRow("ttseries", 3, "'c3.jpg', '', 'b3.jpg'");
    AddRow("ttseries", 5, "'c5.jpg', 'f5.jpg', 'b5.jpg'");

    const struct { uint season; bool strict; const char *cover; } kCases[] {
        {3, false, "c3.jpg"},
        {4, false, "c5.jpg"},  // none for 4: the highest season
        {0, false, "c5.jpg"},
        {1, true, "c1.jpg"},
        {4, true, nullptr},    // strict: that season or nothing
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.season << " strict " << c.strict);
        ArtworkMap map = GetArtwork("ttseries", c.season, c.strict);
        if (!c.cover)
        {
            EXPECT_TRUE(map.isEmpty());
            continue;
        }
        EXPECT_EQ(Url(map, kArtworkCoverart),
                  QString("zorv://Coverart@10.1.0.1:6543/") + c.cover);
    }

    // An empty fan-art name gives no fan art.
    ArtworkMap three = GetArtwork("ttseries", 3, true);
    EXPECT_EQ(three.size(), 2);
    EXPECT_FALSE(three.contains(kArtworkFanart));
    EXPECT_EQ(Url(three, kArtworkBanner), "zorv://Banners@10.1.0.1:6543/b3.jpg");
    EXPECT_TRUE(GetArtwork("unknown", 0, false).isEmpty());
}

TEST_F(ArtworkTest, StoresFileNamesAndHandsOutURLs)
{
    ASSERT_TRUE(SetArtwork("tt1", 2, "artA", "c.jpg", "/f.jpg", ""));
    EXPECT_EQ(Rows("tt1"), QStringList("2|artA|c.jpg|f.jpg|"));
    ArtworkMap map = GetArtwork("tt1", 2, true);
    EXPECT_EQ(Url(map, kArtworkFanart), "zorv://Fanart@10.1.0.1:6543/f.jpg");
    EXPECT_FALSE(map.contains(kArtworkBanner));

    // A host without the group hands the file out of its videos.
    ASSERT_TRUE(SetArtwork("tt2", 1, "artB", "", "f.jpg", ""));
    EXPECT_EQ(Url(GetArtwork("tt2", 1, true), kArtworkFanart),
              "zorv://Videos@10.1.0.2:6544/f.jpg");

    // A second store replaces the row, even with no images at all.
    ASSERT_TRUE(SetArtwork("tt1", 2, "artA", "", "", "new.jpg"));
    EXPECT_EQ(Rows("tt1"), QStringList("2|artA|||new.jpg"));
    ASSERT_TRUE(SetArtwork("tt1", 2, "artA", ArtworkMap()));
    EXPECT_EQ(Rows("tt1"), QStringList("2|artA|||"));

    EXPECT_FALSE(SetArtwork("", 2, "artA", "c.jpg", "", ""));
    EXPECT_EQ(Rows(""), QStringList());
}

TEST_F(ArtworkTest, AFailedStoreKeepsTheOldRow)
{
    ASSERT_TRUE(SetArtwork("tt3", 1, "artA", "old.jpg", "", ""));
    ASSERT_TRUE(Exec("CREATE TRIGGER artwork_refuse BEFORE INSERT ON "
                     "recordedartwork FOR EACH ROW BEGIN IF NEW.host = "
                     "'artRefused' THEN SIGNAL SQLSTATE '45000' SET "
                     "MESSAGE_TEXT = 'refused'; END IF; END"));
    EXPECT_FALSE(SetArtwork("tt3", 1, "artRefused", "new.jpg", "", ""));
    EXPECT_EQ(Rows("tt3"), QStringList("1|artA|old.jpg||"));
    // The table is usable again afterwards.
    EXPECT_TRUE(SetArtwork("tt3", 1, "artA", "newer.jpg", "", ""));
    EXPECT_EQ(Rows("tt3"), QStringList("1|artA|newer.jpg||"));
}

TEST_F(ArtworkTest, ArtPathOfAVideo)
{
    for (const char *values :
         {"'films/a_b.mkv', 'a_b.jpg', '/abs/fan.jpg', '', 'shot.png'",
          "'films/axb.mkv', 'axb.jpg', '', 'xb.png', ''",
          "'films/100%.mkv', 'percent.jpg', '', '', ''"})
    {
        Exec(QString("INSERT INTO videometadata (title, subtitle, director, "
                     "rating, inetref, homepage, year, releasedate, "
                     "userrating, length, showlevel, hash, host, filename, "
                     "coverfile, fanart, banner, screenshot) VALUES ('T', '', "
                     "'', '', '', '', 2000, '2000-01-01', 0, 0, 1, '', '', %1)")
                 .arg(values));
    }

    const QString video = "zorv://Videos@10.1.0.1:6543/films/a_b.mkv";
    const struct { const char *path, *type, *art; } kCases[] {
        {"zorv://Videos@10.1.0.1:6543/films/a_b.mkv", "Coverart",
         "zorv://Coverart@10.1.0.1:6543/a_b.jpg"},
        {"/local/films/a_b.mkv", "Fanart", "/abs/fan.jpg"},
        {"/local/films/a_b.mkv", "Screenshots", "shot.png"},
        // Nothing stored: the host's URL with nothing after the slash.
        {"zorv://Videos@10.1.0.1:6543/films/a_b.mkv", "Banners",
         "zorv://Banners@10.1.0.1:6543/"},
        // The base name is matched literally, never as a pattern.
        {"/local/films/x_b.mkv", "Coverart", ""},
        {"/local/films/1000.mkv", "Coverart", ""},
        {"/local/films/100%.mkv", "Coverart", "percent.jpg"},
        {video.toUtf8().constData(), "Posters", ""},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(std::string(c.path) + " " + c.type);
        EXPECT_EQ(VideoMetaDataUtil::GetArtPath(c.path, c.type), c.art);
    }

    // Answers are kept: a change of the table is not seen, not even for
    // another path with the same base name.
    Exec("UPDATE videometadata SET coverfile = 'changed.jpg'");
    EXPECT_EQ(VideoMetaDataUtil::GetArtPath("/elsewhere/100%.mkv", "Coverart"),
              "percent.jpg");

    DebugLogCapture log;
    EXPECT_EQ(VideoMetaDataUtil::GetArtPath("a_b.mkv", "Coverart"), "");
    EXPECT_TRUE(log.Collect().contains(
        "VideoMetaDataUtil: Programmer Error: Cannot determine art path"));
}

} // namespace
