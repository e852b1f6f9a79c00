// Marks and position maps of recordings and video files in the database.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "schemadb.h"
#include "database/msqlquery.h"
#include "programinfo.h"

namespace
{
const QDateTime kStart = QDateTime::fromString("2013-04-20T18:30:00Z", Qt::ISODate);

class MarksDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        for (const char *table : {"recorded", "recordedmarkup", "filemarkup",
                                  "recordedseek"})
            Exec(QString("DELETE FROM %1").arg(table));
        Exec("DROP TRIGGER IF EXISTS markup_fail");
        Exec("DROP TRIGGER IF EXISTS seek_fail");
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO recorded (chanid, starttime, endtime, basename) "
                  "VALUES (1051, :START, :END, '1051_20130420183000.ts')");
        q.bindValue(":START", kStart);
        q.bindValue(":END", kStart.addSecs(3600));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

        m_rec.SetChanID(1051);
        m_rec.SetRecordingStartTime(kStart);
        m_rec.SetPathname("/rec/1051_20130420183000.ts");
        m_video.SetChanID(0);
        m_video.SetPathname("/media/videos/film.mkv");
    }
    void TearDown(void) override
    {
        Exec("DROP TRIGGER IF EXISTS markup_fail");
        Exec("DROP TRIGGER IF EXISTS seek_fail");
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": "
                                       << q.lastError().text().toStdString();
    }
    static int Count(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        if (!q.exec(statement) || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    ProgramInfo m_rec;
    ProgramInfo m_video;
};
} // namespace

TEST_F(MarksDB, SaveWithBoundsAndTypes)
{
    for (ProgramInfo *p : {&m_rec, &m_video})
    {
        const MarkMap marks {{99, MARK_CUT_START}, {100, MARK_CUT_END},
                             {200, MARK_COMM_START}, {201, MARK_COMM_END}};
        p->SaveMarkupMap(marks, MARK_ALL, 100, 200);
        MarkMap cut;
        p->QueryMarkupMap(cut, MARK_CUT_END);
        EXPECT_EQ(cut, MarkMap({{100, MARK_CUT_END}}));
        p->QueryMarkupMap(cut, MARK_COMM_START);
        EXPECT_EQ(cut, MarkMap({{200, MARK_COMM_START}}));

        // A type argument overrides the entries' types.
        p->ClearMarkupMap();
        p->SaveMarkupMap(marks, MARK_BLANK_FRAME);
        p->QueryMarkupMap(cut, MARK_BLANK_FRAME);
        EXPECT_EQ(cut.keys(), QList<uint64_t>({99, 100, 200, 201}));

        // MARK_ALL is no wildcard when reading; merging keeps the others.
        p->QueryMarkupMap(cut, MARK_ALL);
        EXPECT_TRUE(cut.isEmpty());
        MarkMap merged {{1, MARK_BOOKMARK}, {100, MARK_BOOKMARK}};
        p->QueryMarkupMap(merged, MARK_BLANK_FRAME, true);
        EXPECT_EQ(merged.value(1), MARK_BOOKMARK);
        EXPECT_EQ(merged.value(100), MARK_BLANK_FRAME);
        p->ClearMarkupMap();
    }
}

TEST_F(MarksDB, DuplicatesFailAloneOnRecordingsAndAddRowsOnFiles)
{
    DebugLogCapture log;
    m_rec.SaveMarkupMap({{10, MARK_COMM_START}});
    m_rec.SaveMarkupMap({{10, MARK_COMM_START}, {20, MARK_COMM_END}});
    MarkMap marks;
    m_rec.QueryCommBreakList(marks);
    EXPECT_EQ(marks, MarkMap({{10, MARK_COMM_START}, {20, MARK_COMM_END}}));
    EXPECT_TRUE(log.Collect().contains("SaveMarkupMap inserting"));

    m_video.SaveMarkupMap({{10, MARK_COMM_START}});
    m_video.SaveMarkupMap({{10, MARK_COMM_START}});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM filemarkup WHERE mark = 10"), 2);

    // Without a recorded row nothing is stored.
    ProgramInfo orphan;
    orphan.SetChanID(9999);
    orphan.SetRecordingStartTime(kStart);
    orphan.SaveMarkupMap({{1, MARK_CUT_START}});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedmarkup WHERE chanid = 9999"), 0);
}

TEST_F(MarksDB, CutListAutoSaveAndFlags)
{
    const MarkMap cut {{1000, MARK_CUT_START}, {2000, MARK_CUT_END}};
    m_rec.SaveCutList(cut, true);
    MarkMap back;
    EXPECT_TRUE(m_rec.QueryCutList(back, true));
    EXPECT_EQ(back, cut);
    EXPECT_FALSE(m_rec.QueryCutList(back));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_EQ(Count("SELECT cutlist FROM recorded"), 1);

    m_rec.SaveCutList(cut);
    EXPECT_TRUE(m_rec.QueryCutList(back));
    EXPECT_EQ(back, cut);
    EXPECT_FALSE(m_rec.QueryCutList(back, true));

    m_rec.SaveCutList(MarkMap());
    EXPECT_EQ(Count("SELECT cutlist FROM recorded"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedmarkup"), 0);

    m_rec.SaveMarkupFlag(MARK_UPDATED_CUT);
    EXPECT_TRUE(m_rec.QueryMarkupFlag(MARK_UPDATED_CUT));
    m_rec.SaveMarkupFlag(MARK_UPDATED_CUT);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedmarkup"), 1);
    m_rec.ClearMarkupFlag(MARK_UPDATED_CUT);
    EXPECT_FALSE(m_rec.QueryMarkupFlag(MARK_UPDATED_CUT));
}

TEST_F(MarksDB, VideoMarksAreKeyedByTheirRelativePath)
{
    Exec("DELETE FROM storagegroup");
    Exec("INSERT INTO storagegroup (groupname, hostname, dirname) VALUES "
         "('Videos', 'hosta', '/srv/a/'), ('Videos', 'hostb', '/srv/b')");
    ProgramInfo a;
    a.SetChanID(0);
    a.SetPathname("/srv/a/films/film.mkv");
    ProgramInfo b;
    b.SetChanID(0);
    b.SetPathname("/srv/b/films/film.mkv");

    a.SaveCommBreakList({{5, MARK_COMM_START}, {9, MARK_COMM_END}});
    EXPECT_EQ(Count("SELECT COUNT(*) FROM filemarkup WHERE filename = "
                    "'films/film.mkv'"), 2);
    MarkMap marks;
    b.QueryCommBreakList(marks);
    EXPECT_EQ(marks, MarkMap({{5, MARK_COMM_START}, {9, MARK_COMM_END}}));
    ProgramInfo::QueryMarkupMap("films/film.mkv", marks, MARK_COMM_START);
    EXPECT_EQ(marks, MarkMap({{5, MARK_COMM_START}}));
    Exec("DELETE FROM storagegroup");
}

TEST_F(MarksDB, FailedSavesLeaveThePreviousListInPlace)
{
    const MarkMap before {{100, MARK_CUT_START}, {200, MARK_CUT_END}};
    m_rec.SaveCutList(before);
    frm_offset_map_t seekBefore {{0, 0}, {12, 4096}, {24, 8192}};
    m_rec.SavePositionMap(seekBefore, MARK_GOP_BYFRAME);

    Exec("CREATE TRIGGER markup_fail BEFORE INSERT ON recordedmarkup "
         "FOR EACH ROW IF NEW.mark = 666 THEN "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'; END IF");
    Exec("CREATE TRIGGER seek_fail BEFORE INSERT ON recordedseek "
         "FOR EACH ROW IF NEW.mark = 666 THEN "
         "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused by test'; END IF");

    DebugLogCapture log;
    m_rec.SaveCutList({{10, MARK_CUT_START}, {666, MARK_CUT_END},
                       {900, MARK_CUT_START}});
    frm_offset_map_t seekAfter {{0, 0}, {666, 1}, {700, 2}};
    m_rec.SavePositionMap(seekAfter, MARK_GOP_BYFRAME);
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("SaveMarkupMap inserting"));
    EXPECT_TRUE(out.contains("position map insert"));

    MarkMap cut;
    m_rec.QueryCutList(cut);
    EXPECT_EQ(cut, before);
    frm_offset_map_t seek;
    m_rec.QueryPositionMap(seek, MARK_GOP_BYFRAME);
    EXPECT_EQ(seek, seekBefore);
}

TEST_F(MarksDB, PositionMapsInTheDatabase)
{
    for (ProgramInfo *p : {&m_rec, &m_video})
    {
        frm_offset_map_t stored {{50, 5}, {100, 10}, {150, 15}, {250, 25}};
        p->SavePositionMap(stored, MARK_GOP_BYFRAME);
        frm_offset_map_t update {{90, 9}, {150, 1500}, {300, 30}};
        p->SavePositionMap(update, MARK_GOP_BYFRAME, 100, 200);
        frm_offset_map_t back;
        p->QueryPositionMap(back, MARK_GOP_BYFRAME);
        EXPECT_EQ(back, frm_offset_map_t({{50, 5}, {150, 1500}, {250, 25}}));

        frm_offset_map_t none;
        p->SavePositionMap(none, MARK_GOP_BYFRAME, -1, 150);
        p->QueryPositionMap(back, MARK_GOP_BYFRAME);
        EXPECT_EQ(back, frm_offset_map_t({{250, 25}}));

        // Seek entries go by preference, not by the furthest frame.
        frm_offset_map_t keys {{1000, 1}};
        p->SavePositionMap(keys, MARK_KEYFRAME);
        EXPECT_EQ(p->QueryLastFrameInPosMap(), 250u);
        p->ClearPositionMap(MARK_GOP_BYFRAME);
        EXPECT_EQ(p->QueryLastFrameInPosMap(), 1000u);
        p->ClearPositionMap(MARK_KEYFRAME);
        EXPECT_EQ(p->QueryLastFrameInPosMap(), 0u);
    }

    // A delta with a stored frame takes its new offset and goes on.
    frm_offset_map_t first {{10, 1}, {20, 2}};
    m_rec.SavePositionMap(first, MARK_GOP_BYFRAME);
    frm_offset_map_t delta {{20, 200}, {30, 300}, {40, 400}};
    m_rec.SavePositionMapDelta(delta, MARK_GOP_BYFRAME);
    frm_offset_map_t back;
    m_rec.QueryPositionMap(back, MARK_GOP_BYFRAME);
    EXPECT_EQ(back, frm_offset_map_t({{10, 1}, {20, 200}, {30, 300}, {40, 400}}));
}

TEST_F(MarksDB, ReplacementKeepsMapsInMemory)
{
    PMapDBReplacement replacement;
    m_rec.SetPositionMapDBReplacement(&replacement);
    int before = Count("SELECT COUNT(*) FROM recordedseek");

    frm_offset_map_t gop {{1, 10}, {100, 20}, {150, 30}, {300, 40}};
    m_rec.SavePositionMap(gop, MARK_GOP_BYFRAME);
    frm_offset_map_t dur {{1, 40}};
    m_rec.SavePositionMap(dur, MARK_DURATION_MS);
    frm_offset_map_t part {{99, 1}, {120, 2}, {201, 3}};
    m_rec.SavePositionMap(part, MARK_GOP_BYFRAME, 100, 200);
    frm_offset_map_t back;
    m_rec.QueryPositionMap(back, MARK_GOP_BYFRAME);
    EXPECT_EQ(back, frm_offset_map_t({{1, 10}, {120, 2}, {300, 40}}));
    frm_offset_map_t delta {{120, 5}, {400, 6}};
    m_rec.SavePositionMapDelta(delta, MARK_GOP_BYFRAME);
    m_rec.QueryPositionMap(back, MARK_GOP_BYFRAME);
    EXPECT_EQ(back, frm_offset_map_t({{1, 10}, {120, 5}, {300, 40}, {400, 6}}));

    // Clearing one type leaves the others.
    m_rec.ClearPositionMap(MARK_GOP_BYFRAME);
    m_rec.QueryPositionMap(back, MARK_GOP_BYFRAME);
    EXPECT_TRUE(back.isEmpty());
    m_rec.QueryPositionMap(back, MARK_DURATION_MS);
    EXPECT_EQ(back, dur);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM recordedseek"), before);
    m_rec.SetPositionMapDBReplacement(nullptr);
}
