// The decoder's maps from and to the database: stored position maps of
// each kind for recordings and files, the duration map, and the totals.
#include <gtest/gtest.h>

#include "database/msqlquery.h"
#include "decodertesthelpers.h"
#include "logcapture.h"
#include "schemadb.h"

using namespace dectest;

namespace
{
const QDateTime kStart = QDateTime::fromString("2013-04-20T18:30:00Z", Qt::ISODate);

class DecoderMapsDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const char *table : {"recorded", "recordedmarkup", "filemarkup",
                                  "recordedseek"})
            Exec(QString("DELETE FROM %1").arg(table));
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO recorded (chanid, starttime, endtime, basename) "
                  "VALUES (1051, :START, :END, '1051_20130420183000.ts')");
        q.bindValue(":START", kStart);
        q.bindValue(":END", kStart.addSecs(3600));
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();

        m_rec.SetChanID(1051);
        m_rec.SetRecordingStartTime(kStart);
        m_rec.SetPathname("/rec/1051_20130420183000.ts");
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": "
                                       << q.lastError().text().toStdString();
    }
    static QStringList Rows(const QString &statement)
    {
        QStringList rows;
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString();
        while (q.next())
            rows << q.value(0).toString() + "|" + q.value(1).toString();
        return rows;
    }
    void Store(MarkTypes type, const frm_offset_map_t &map,
               const ProgramInfo *pginfo = nullptr)
    {
        frm_offset_map_t copy = map;
        (pginfo ? *pginfo : m_rec).SavePositionMap(copy, type);
    }

    RecordingPlayer m_player;
    ProgramInfo     m_rec;
};
} // namespace

TEST_F(DecoderMapsDB, GopMapsSetTheDistanceFromTheRate)
{
    Store(MARK_GOP_START, {{0, 0}, {1, 5000}, {2, 9000}});
    Store(MARK_DURATION_MS, {{0, 0}, {12, 480}, {24, 960}});
    const struct
    {
        double fps;
        int    dist;
    } kCases[] = {{25.0, 12}, {29.97, 15}};
    for (const auto &c : kCases)
    {
        ScriptedDecoder dec(&m_player, m_rec);
        dec.m_fps = c.fps;
        PlaybackLogCapture log;
        ASSERT_TRUE(dec.PosMapFromDb());
        EXPECT_EQ(dec.m_positionMapType, MARK_GOP_START);
        EXPECT_EQ(dec.m_keyframeDist, c.dist);
        int d = c.dist;
        EXPECT_EQ(dec.Map(), (std::vector<std::vector<int64_t>>{
                                 {0, 0, 0}, {1, d, 5000}, {2, 2 * d, 9000}}));
        EXPECT_EQ(dec.m_indexOffset, 0);
        EXPECT_EQ(dec.m_durToFrameMap.value(960), 24U);
        QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains("Dec: Position map filled from DB to: 2"));
        EXPECT_TRUE(out.contains("Dec: Duration map filled from DB to: 24"));
    }
}

TEST_F(DecoderMapsDB, FrameMapsComeFirstAndKeepAKnownDistance)
{
    Store(MARK_GOP_START, {{0, 0}, {1, 5000}});
    Store(MARK_GOP_BYFRAME, {{40, 100}, {52, 5100}, {64, 9100}});

    ScriptedDecoder dec(&m_player, m_rec);
    ASSERT_TRUE(dec.PosMapFromDb());
    EXPECT_EQ(dec.m_positionMapType, MARK_GOP_BYFRAME);
    EXPECT_EQ(dec.m_keyframeDist, 1);
    // A map that starts later is counted from its first entry.
    EXPECT_EQ(dec.m_indexOffset, 40);
    EXPECT_EQ(dec.Map().front(), (std::vector<int64_t>{40, 0, 100}));
    EXPECT_EQ(dec.GetLastMappedFrame(), 24);

    ScriptedDecoder known(&m_player, m_rec);
    known.m_keyframeDist = 3;
    ASSERT_TRUE(known.PosMapFromDb());
    EXPECT_EQ(known.m_positionMapType, MARK_GOP_BYFRAME);
    EXPECT_EQ(known.m_keyframeDist, 3);

    // Once the kind is known only that kind is read.
    Exec("DELETE FROM recordedseek WHERE type = 9");
    EXPECT_FALSE(dec.PosMapFromDb());
    EXPECT_EQ(dec.GetPositionMapSize(), 3U);

    // Key-frame maps leave the distance to the decoder that knows it.
    Exec("DELETE FROM recordedseek");
    Store(MARK_KEYFRAME, {{0, 0}, {1, 7000}});
    ScriptedDecoder nuv(&m_player, m_rec);
    nuv.m_keyframeDist = 30;
    ASSERT_TRUE(nuv.PosMapFromDb());
    EXPECT_EQ(nuv.m_positionMapType, MARK_KEYFRAME);
    EXPECT_EQ(nuv.GetLastMappedFrame(), 30);

    // Nothing stored: nothing changes.
    Exec("DELETE FROM recordedseek");
    ScriptedDecoder none(&m_player, m_rec);
    EXPECT_FALSE(none.PosMapFromDb());
    EXPECT_EQ(none.m_positionMapType, MARK_UNSET);
    EXPECT_EQ(none.m_keyframeDist, -1);
}

TEST_F(DecoderMapsDB, FilesUseTheirOwnMarkup)
{
    ProgramInfo video;
    video.SetChanID(0);
    video.SetPathname("/media/videos/film.mkv");
    Store(MARK_GOP_BYFRAME, {{0, 0}, {25, 40000}}, &video);

    ScriptedDecoder dec(&m_player, video);
    ASSERT_TRUE(dec.PosMapFromDb());
    EXPECT_EQ(dec.GetLastMappedFrame(), 25);
    EXPECT_EQ(Rows("SELECT COUNT(*), 0 FROM recordedseek"), QStringList("0|0"));
}

TEST_F(DecoderMapsDB, DeltasAndTotalsAreStored)
{
    ScriptedDecoder dec(&m_player, m_rec);
    dec.SetMap(MARK_GOP_BYFRAME, 1, {{0, 0}, {15, 1000}, {30, 2000}});
    dec.m_frameToDurMap = {{0, 0}, {15, 600}, {30, 1200}};
    EXPECT_EQ(dec.SavePositionMapDelta(15, 30), 2U);
    EXPECT_EQ(Rows("SELECT mark, `offset` FROM recordedseek WHERE type = 9 "
                   "ORDER BY mark"),
              QStringList({"15|1000", "30|2000"}));
    EXPECT_EQ(Rows("SELECT mark, `offset` FROM recordedseek WHERE type = 33 "
                   "ORDER BY mark"),
              QStringList({"15|600", "30|1200"}));

    // 90.5 seconds are stored as microseconds (the mark holds ms).
    dec.m_totalDuration = AVRational{181, 2};
    dec.m_framesRead = 2262;
    dec.SaveTotalDuration();
    dec.SaveTotalFrames();
    EXPECT_EQ(m_rec.QueryTotalDuration(), 90500000);
    EXPECT_EQ(m_rec.QueryTotalFrames(), 2262);

    // Nothing decoded: the stored totals stay.
    ScriptedDecoder fresh(&m_player, m_rec);
    fresh.SaveTotalDuration();
    fresh.SaveTotalFrames();
    EXPECT_EQ(m_rec.QueryTotalFrames(), 2262);
    // Without a known kind no delta is stored.
    EXPECT_EQ(fresh.SavePositionMapDelta(0, 100), 0U);
}
