// Stored state of recordings: each save, its flag and its notice.
#include <gtest/gtest.h>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "schemadb.h"
#include "threads/mthreadpool.h"
#include "dates/zorvdate.h"
#include "database/msqlquery.h"
#include "programinfo.h"

namespace
{
const QDateTime kStart = QDateTime::fromString("2013-04-20T18:30:00Z", Qt::ISODate);
const QString kKey = "1051 2013-04-20T18:30:00Z";

class StateDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        for (const char *table : {"recorded", "recordedmarkup", "record",
                                  "dvdbookmark", "videometadata", "channel",
                                  "recgrouppassword"})
            Exec(QString("DELETE FROM %1").arg(table));
        Exec("INSERT INTO recorded (chanid, starttime, endtime, basename, "
             "recordid, filesize) VALUES (1051, '2013-04-20 18:30:00', "
             "'2013-04-20 19:30:00', '1051_20130420183000.ts', 7, 1234)");
        Exec("INSERT INTO record (recordid, avg_delay) VALUES (7, 100)");

        m_rec.SetChanID(1051);
        m_rec.SetRecordingStartTime(kStart);
        m_rec.SetScheduledStartTime(kStart);
        m_rec.SetRecordingRuleID(7);
        m_rec.SetPathname("/rec/1051_20130420183000.ts");

        // Notices go to local listeners, as in a backend.
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_listener);
    }
    void TearDown(void) override
    {
        MThreadPool::globalInstance()->waitForDone();
        gCoreContext->removeListener(&m_listener);
        gCoreContext->SetBackend(m_wasBackend);
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": "
                                       << q.lastError().text().toStdString();
    }
    static QVariant Value(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        if (!q.exec(statement) || !q.next())
            return QVariant();
        return q.value(0);
    }
    // The messages the updater sent for what was queued so far.
    QStringList Notices(void)
    {
        MThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents();
        QStringList result = m_listener.Messages();
        m_listener.Clear();
        return result;
    }

    ProgramInfo   m_rec;
    EventRecorder m_listener;
    bool          m_wasBackend {false};
};
} // namespace

TEST_F(StateDB, BookmarksAndTheirFlag)
{
    m_rec.SaveBookmark(500);
    EXPECT_TRUE(m_rec.IsBookmarkSet());
    EXPECT_EQ(Value("SELECT bookmark FROM recorded").toInt(), 1);
    EXPECT_EQ(m_rec.QueryBookmark(), 500u);
    EXPECT_TRUE(m_rec.QueryBookmarkTimeStamp().isValid());
    // Another writer's second mark: the smaller frame wins.
    Exec("INSERT INTO recordedmarkup (chanid, starttime, mark, type) "
         "VALUES (1051, '2013-04-20 18:30:00', 300, 2)");
    EXPECT_EQ(m_rec.QueryBookmark(), 300u);
    EXPECT_EQ(ProgramInfo::QueryBookmark(1051, kStart), 300u);
    m_rec.SetIgnoreBookmark(true);
    EXPECT_EQ(m_rec.QueryBookmark(), 0u);
    m_rec.SetIgnoreBookmark(false);

    m_rec.SaveBookmark(0);
    EXPECT_FALSE(m_rec.IsBookmarkSet());
    EXPECT_EQ(Value("SELECT bookmark FROM recorded").toInt(), 0);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recordedmarkup").toInt(), 0);
    EXPECT_EQ(m_rec.QueryBookmark(), 0u);
}

TEST_F(StateDB, SavesSetFlagsAndQueueTheirNotices)
{
    m_rec.SaveDeletePendingFlag(false);
    EXPECT_EQ(Notices(), QStringList({"RECORDING_LIST_CHANGE ADD " + kKey,
                                      "MASTER_UPDATE_PROG_INFO " + kKey}));
    m_rec.SaveDeletePendingFlag(true);
    EXPECT_TRUE(m_rec.IsDeletePending());
    EXPECT_EQ(Notices(), QStringList("MASTER_UPDATE_PROG_INFO " + kKey));

    m_rec.SaveCommFlagged(kCommFlagProcessing);
    EXPECT_TRUE(m_rec.GetProgramFlags() & kFlagCommFlagRunning);
    m_rec.SaveCommFlagged(kCommFlagDone);
    EXPECT_TRUE(m_rec.GetProgramFlags() & kFlagCommFlagged);
    m_rec.SaveCommFlagged(kCommFlagCommFree);
    EXPECT_FALSE(m_rec.GetProgramFlags() & (kFlagCommFlagged | kFlagCommFlagRunning));
    EXPECT_EQ(Value("SELECT commflagged FROM recorded").toInt(), 3);

    m_rec.SaveEditing(true);
    EXPECT_TRUE(m_rec.GetProgramFlags() & kFlagEditing);
    EXPECT_TRUE(m_rec.QueryIsEditing());
    m_rec.SaveEditing(false);
    EXPECT_FALSE(m_rec.GetProgramFlags() & kFlagEditing);

    m_rec.SaveTranscodeStatus(kTranscodingComplete);
    EXPECT_TRUE(m_rec.GetProgramFlags() & kFlagTranscoded);
    EXPECT_EQ(m_rec.QueryTranscodeStatus(), kTranscodingComplete);
    m_rec.SaveAutoExpire(kLiveTVAutoExpire);
    EXPECT_TRUE(m_rec.IsAutoExpirable());
    EXPECT_EQ(m_rec.QueryAutoExpire(), kLiveTVAutoExpire);
    m_rec.SavePreserve(true);
    EXPECT_TRUE(m_rec.IsPreserved());
    EXPECT_EQ(Value("SELECT last_delete FROM record").toString(), QString());
    m_rec.SaveSeasonEpisode(3, 4);
    EXPECT_EQ(Value("SELECT season FROM recorded").toInt(), 3);
    m_rec.SaveInetRef("tt0001");
    EXPECT_EQ(Value("SELECT inetref FROM recorded").toString(), "tt0001");
    Notices();

    m_rec.SaveFilesize(987654321);
    EXPECT_EQ(Notices(), QStringList("UPDATE_FILE_SIZE " + kKey + " 987654321"));
    EXPECT_EQ(m_rec.QueryFilesize(), 987654321u);
    ProgramInfo orphan;
    orphan.SetChanID(9999);
    orphan.SetFilesize(42);
    EXPECT_EQ(orphan.QueryFilesize(), 42u);
}

TEST_F(StateDB, LastDeleteAverages)
{
    struct Case { qint64 hoursAgo; int expected; };
    // 250 hours count as 200; a start in the future as 1.
    for (const Case &c : {Case{250, (100 * 3 + 200) / 4}, Case{-5, (100 * 3 + 1) / 4}})
    {
        Exec("UPDATE record SET avg_delay = 100");
        ProgramInfo p(m_rec);
        p.SetRecordingStartTime(ZorvDate::current().addSecs(-3600 * c.hoursAgo));
        p.UpdateLastDelete(true);
        EXPECT_EQ(Value("SELECT avg_delay FROM record").toInt(), c.expected);
    }
    m_rec.UpdateLastDelete(false);
    EXPECT_FALSE(Value("SELECT last_delete FROM record").toDateTime().isValid());
}

TEST_F(StateDB, WatchedVideoMatchesItsPath)
{
    Exec("INSERT INTO videometadata (title, subtitle, filename, watched) "
         "VALUES ('Film', '', 'films/film.mkv', 0), "
         "('Film', '', '/srv/films/film.mkv', 0)");
    ProgramInfo video;
    video.SetChanID(0);
    video.SetTitle("Film");
    video.SetPathname("zorv://Videos@host/films/film.mkv");
    video.SaveWatched(true);
    EXPECT_TRUE(video.IsWatched());
    EXPECT_EQ(Value("SELECT watched FROM videometadata WHERE filename = "
                    "'films/film.mkv'").toInt(), 1);
    EXPECT_EQ(Value("SELECT watched FROM videometadata WHERE filename = "
                    "'/srv/films/film.mkv'").toInt(), 0);
    video.SetPathname("/srv/films/film.mkv");
    video.SaveWatched(true);
    EXPECT_EQ(Value("SELECT watched FROM videometadata WHERE filename = "
                    "'/srv/films/film.mkv'").toInt(), 1);
}

TEST_F(StateDB, DVDBookmarksLookupsAndPasswords)
{
    const QString serial = "disc-1";
    m_rec.SaveDVDBookmark({serial});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dvdbookmark").toInt(), 0);
    m_rec.SaveDVDBookmark({serial, "Disc", "state-1"});
    m_rec.SaveDVDBookmark({serial, "Disc", "state-2"});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dvdbookmark").toInt(), 1);
    EXPECT_EQ(m_rec.QueryDVDBookmark(serial), QStringList("state-2"));
    m_rec.SetIgnoreBookmark(true);
    EXPECT_TRUE(m_rec.QueryDVDBookmark(serial).isEmpty());
    m_rec.SetIgnoreBookmark(false);
    m_rec.SaveDVDBookmark({serial, "Disc"});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM dvdbookmark").toInt(), 0);

    Exec("INSERT INTO channel (chanid, channum, mplexid) VALUES (1051, '5', 32767)");
    EXPECT_EQ(m_rec.QueryMplexID(), 0u);
    Exec("UPDATE channel SET mplexid = 12");
    EXPECT_EQ(m_rec.QueryMplexID(), 12u);

    Exec("INSERT INTO recgrouppassword (recgroup, password) "
         "VALUES ('Kids', 'sekrit-7x')");
    uint64_t oldMask = verboseMask;
    verboseMask = ~uint64_t(0);
    DebugLogCapture log;
    EXPECT_EQ(ProgramInfo::QueryRecordingGroupPassword("Kids"), "sekrit-7x");
    EXPECT_EQ(ProgramInfo::QueryRecordingGroupPassword("None"), "");
    QByteArray out = log.Collect();
    verboseMask = oldMask;
    EXPECT_FALSE(out.contains("sekrit-7x"));
}

TEST_F(StateDB, StreamAttributeAverages)
{
    m_rec.SaveResolution(0, 1920, 1080);
    m_rec.SaveResolution(1000, 720, 1080);
    m_rec.SaveResolution(5000, 1920, 1080);
    // 1920 spans 1000, 720 spans 4000; the last mark adds nothing.
    EXPECT_EQ(m_rec.QueryAverageWidth(), 720u);
    // One group without any span still wins when it is the only one.
    EXPECT_EQ(m_rec.QueryAverageHeight(), 1080u);
    EXPECT_EQ(m_rec.QueryAverageFrameRate(), 0u);

    EXPECT_EQ(m_rec.QueryAverageAspectRatio(), MARK_UNSET);
    m_rec.SaveAspect(0, MARK_ASPECT_16_9, 0);
    m_rec.SaveAspect(1000, MARK_ASPECT_4_3, 0);
    m_rec.SaveAspect(2000, MARK_ASPECT_16_9, 0);
    m_rec.SaveAspect(3000, MARK_ASPECT_CUSTOM, 177);
    EXPECT_EQ(m_rec.QueryAverageAspectRatio(), MARK_ASPECT_16_9);
    EXPECT_EQ(Value("SELECT data FROM recordedmarkup WHERE type = 14").toUInt(), 177u);
    EXPECT_TRUE(Value("SELECT data FROM recordedmarkup WHERE type = 12").isNull());

    m_rec.SaveTotalDuration(3600000LL * 1000);
    EXPECT_EQ(m_rec.QueryTotalDuration(), 3600000000LL);
    m_rec.SaveTotalDuration(1999);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recordedmarkup WHERE type = 33").toInt(), 1);
    EXPECT_EQ(Value("SELECT data FROM recordedmarkup WHERE type = 33").toUInt(), 1u);
    m_rec.SaveTotalFrames(90000);
    m_rec.SaveTotalFrames(90001);
    EXPECT_EQ(m_rec.QueryTotalFrames(), 90001);

    // A file that is no recording stores nothing.
    int rows = Value("SELECT COUNT(*) FROM recordedmarkup").toInt();
    ProgramInfo video;
    video.SetChanID(0);
    video.SetPathname("/srv/film.mkv");
    video.SaveResolution(0, 1, 1);
    video.SaveTotalDuration(5000);
    video.SaveVideoProperties(0xff, 1);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM recordedmarkup").toInt(), rows);
    EXPECT_EQ(video.GetVideoProperties(), 0u);
}

TEST_F(StateDB, VideoPropertiesMaskAndBits)
{
    Exec("DELETE FROM recordedprogram");
    Exec("INSERT INTO recordedprogram (chanid, starttime, endtime, videoprop) "
         "VALUES (1051, '2013-04-20 18:30:00', '2013-04-20 19:30:00', "
         "'HDTV,AVC')");
    m_rec.SetProperties(0, kVideoHDTV | kVideoAVC, 0);
    m_rec.SaveVideoProperties(kVideoAVC | kVideo1080, kVideo1080);
    EXPECT_EQ(Value("SELECT videoprop + 0 FROM recordedprogram").toUInt(),
              uint(kVideoHDTV | kVideo1080));
    EXPECT_EQ(m_rec.GetVideoProperties(), uint(kVideoHDTV | kVideo1080));
    EXPECT_EQ(Notices(), QStringList("MASTER_UPDATE_PROG_INFO " + kKey));

    // Without a row the record and the notice still follow.
    Exec("DELETE FROM recordedprogram");
    m_rec.SaveVideoProperties(0, kVideoWidescreen);
    EXPECT_TRUE(m_rec.GetVideoProperties() & kVideoWidescreen);
    EXPECT_EQ(Notices(), QStringList("MASTER_UPDATE_PROG_INFO " + kKey));
}
