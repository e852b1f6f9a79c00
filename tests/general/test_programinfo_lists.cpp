// Records built from rows, paths and files; program lists from the
// database; the scheduler's pending plan.
#include <gtest/gtest.h>

#include <QDir>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "masterlink.h"
#include "schemadb.h"
#include "tempdir.h"
#include "core/zorvscheduler.h"
#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "programinfo.h"
#include "utctime.h"

namespace
{
const QDateTime kStart = Utc("2013-04-20T20:00:00");

ProgramInfo RecordedRow(float stars, const QDate &airdate)
{
    return ProgramInfo("T", "", "", 0, 0, "", "", 1, "1", "A", "A", "", "Default",
                       "Default", "f.ts", "h", "Default", "", "", "", 0, 0,
                       kStart, kStart, kStart, kStart, stars, 0, 0, 0, airdate,
                       kStart, rsRecorded, 0, kDupsInAll, kDupCheckNone, 0, 0,
                       0, 0, 0);
}

ProgramInfo GuideRow(const QString &channum, uint chanid, const ProgramList &sched,
                     float stars = 0.5F, const QDate &airdate = QDate())
{
    return ProgramInfo("News", "", "", "", "", chanid, channum, "CALL" + channum,
                       "Name", "", kStart, kStart.addSecs(3600), kStart,
                       kStart.addSecs(3600), "", "", ProgramInfo::kCategoryNone,
                       stars, 0, 0, 0, airdate, rsUnknown, 0, kNotRecording, 0,
                       false, true, 0, 0, 0, sched);
}

// A scheduled showing as the plan holds it.
ProgramInfo *Planned(const QString &channum, uint chanid, RecStatusTypes status,
                     const QDateTime &start = kStart)
{
    auto *p = new ProgramInfo(GuideRow(channum, chanid, ProgramList()));
    QStringList wire;
    p->ToStringList(wire);
    wire[0] = "News";
    wire[13] = wire[26] = QString::number(start.toSecsSinceEpoch());
    wire[21] = QString::number(status);
    wire[22] = "42";
    wire[23] = QString::number(kSingleRecord);
    wire[18] = "3";
    p->clone(ProgramInfo(wire));
    return p;
}
} // namespace

TEST(ProgramConstructors, RowValuesAreClamped)
{
    struct Case { float stars; float kept; QDate airdate; QDate keptDate; };
    const Case cases[] = {
        {1.7F, 1.0F, QDate(1939, 12, 31), QDate()},
        {-0.2F, 0.0F, QDate(1940, 1, 1), QDate(1940, 1, 1)},
        {0.4F, 0.4F, QDate(), QDate()},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.stars);
        ProgramInfo recorded = RecordedRow(c.stars, c.airdate);
        EXPECT_FLOAT_EQ(recorded.GetStars(), c.kept);
        EXPECT_EQ(recorded.GetOriginalAirDate(), c.keptDate);
        ProgramInfo guide = GuideRow("1", 1, ProgramList(), c.stars, c.airdate);
        EXPECT_FLOAT_EQ(guide.GetStars(), c.kept);
        EXPECT_EQ(guide.GetOriginalAirDate(), c.keptDate);
    }
}

TEST(ProgramConstructors, GuideRowsTakeThePlanOfTheirTimeslot)
{
    struct Case { const char *name; QString channum; uint chanid; RecStatusTypes status;
                  RecStatusTypes merged; uint chanidAfter; };
    const Case cases[] = {
        {"other channel will record", "2", 2, rsWillRecord, rsOtherShowing, 1},
        {"other channel recording", "2", 2, rsRecording, rsOtherRecording, 2},
        {"other channel tuning", "2", 2, rsTuning, rsOtherTuning, 2},
        {"same channel recording", "1", 1, rsRecording, rsRecording, 1},
        {"other channel conflict", "2", 2, rsConflict, rsConflict, 1},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ProgramList sched;
        // The call sign ties the other channel's entry to this timeslot.
        ProgramInfo *entry = Planned(c.channum, c.chanid, c.status);
        QStringList wire;
        entry->ToStringList(wire);
        wire[9] = "CALL1";
        entry->clone(ProgramInfo(wire));
        sched.push_back(entry);
        ProgramInfo row = GuideRow("1", 1, sched);
        EXPECT_EQ(row.GetRecordingStatus(), c.merged);
        EXPECT_EQ(row.GetChanID(), c.chanidAfter);
        EXPECT_EQ(row.GetRecordingRuleID(), 42u);
        EXPECT_EQ(row.GetCardID(), 3u);
        EXPECT_TRUE(row.IsRepeat());
    }
    // Another timeslot is left alone.
    ProgramList sched;
    sched.push_back(Planned("1", 1, rsWillRecord, kStart.addSecs(60)));
    EXPECT_EQ(GuideRow("1", 1, sched).GetRecordingStatus(), rsUnknown);
}

TEST(ProgramConstructors, VideoFilesAndManualTitles)
{
    TempDir tmp;
    QDir().mkpath(tmp.FilePath("disc/VIDEO_TS"));
    QDir().mkpath(tmp.FilePath("bluray/BDMV"));
    struct Case { QString path; QString stored; };
    const Case cases[] = {
        {"/media/Film.ISO", "dvd:/media/Film.ISO"},
        {"/media/film.img", "dvd:/media/film.img"},
        {"zorv://host/film.iso", "zorv://host/film.iso"},
        {tmp.FilePath("disc"), "dvd:" + tmp.FilePath("disc")},
        {tmp.FilePath("bluray"), "bd:" + tmp.FilePath("bluray")},
        {"/media/film.mkv", "/media/film.mkv"},
    };
    for (const Case &c : cases)
    {
        ProgramInfo v(c.path, "Plot.", "Film", "", "Someone", 1, 2, "ref", 90,
                      1999, "MV1");
        EXPECT_EQ(v.GetPathname(), c.stored);
    }

    QDateTime before = ZorvDate::current();
    ProgramInfo v("/media/film.mkv", "Plot.", "Film", "Sub", "Someone", -1, 2,
                  "ref", 90, 1999, "MV1");
    EXPECT_EQ(v.GetScheduledStartTime(), Utc("1999-01-01T00:00:00"));
    EXPECT_EQ(v.GetScheduledEndTime(), Utc("1999-01-01T01:30:00"));
    EXPECT_GE(v.GetRecordingEndTime().secsTo(before), 59);
    EXPECT_LE(v.GetRecordingEndTime().secsTo(before), 61);
    EXPECT_EQ(v.GetDescription(), "Directed By: Someone.  Plot.");
    EXPECT_EQ(v.GetSubtitle(), "Sub");
    EXPECT_EQ(v.GetSeason(), uint(-1));

    ProgramInfo manual("Match", 99, kStart, kStart.addSecs(60));
    EXPECT_EQ(manual.GetTitle(), "Match (Manual Record)");
    EXPECT_EQ(manual.GetDescription(), "Match (Manual Record)");
    EXPECT_EQ(manual.GetChanID(), 99u);
}

namespace
{
class ListsDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        for (const char *table : {"recorded", "recordedprogram", "record",
                                  "channel", "program", "oldrecorded",
                                  "jobqueue"})
            Exec(QString("DELETE FROM %1").arg(table));
        // Channel numbers sort the other way round from the call signs.
        Exec("INSERT INTO channel (chanid, channum, callsign, name, sourceid, "
             "commmethod) VALUES (1, '1', 'ZED', 'Zed', 1, -2), "
             "(2, '2', 'ALPHA', 'Alpha', 1, 0)");
        Exec("INSERT INTO program (chanid, starttime, endtime, title, "
             "description, previouslyshown, stars, category_type) VALUES "
             "(1, '2013-04-20 20:00:00', '2013-04-20 21:00:00', 'News', 'd1', 1, 0.5, 'series'), "
             "(2, '2013-04-20 20:00:00', '2013-04-20 21:00:00', 'Film', 'd2', 0, 0.5, 'movie'), "
             "(1, '2013-04-20 21:00:00', '2013-04-20 22:00:00', 'Late', 'd3', 0, 0, '')");
    }
    void TearDown(void) override
    {
        for (const QString &key : m_overridden)
            GetZorvDB()->ClearOverrideSettingForSession(key);
    }
    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": "
                                       << q.lastError().text().toStdString();
    }
    void Override(const QString &key, const QString &value)
    {
        GetZorvDB()->OverrideSettingForSession(key, value);
        m_overridden << key;
    }
    static QStringList Titles(const ProgramList &list)
    {
        QStringList titles;
        for (const ProgramInfo *p : list)
            titles << p->GetTitle();
        return titles;
    }

    QStringList m_overridden;
};
} // namespace

TEST_F(ListsDB, GuideListingsAndTheirClauses)
{
    ProgramList list;
    ProgramList none;
    MSqlBindings bindings {{":CHANID", 1}, {":UNUSED", 5}};
    ASSERT_TRUE(LoadFromProgram(list, "WHERE program.chanid = :CHANID ",
                                bindings, none));
    EXPECT_EQ(Titles(list), QStringList({"News", "Late"}));
    const ProgramInfo *news = list[0];
    EXPECT_EQ(news->GetDescription(), "d1");
    EXPECT_EQ(news->GetChannelSchedulingID(), "ZED");
    EXPECT_TRUE(news->IsRepeat());
    EXPECT_TRUE(news->IsCommercialFree());
    EXPECT_EQ(news->GetCategoryType(), ProgramInfo::kCategorySeries);
    EXPECT_EQ(news->GetRecordingStartTime(), kStart);
    EXPECT_EQ(news->GetRecordingStatus(), rsUnknown);

    struct Case { const char *order; QStringList titles; };
    const Case orders[] = {
        {"channum", {"News", "Film", "Late"}},
        {"CallSign", {"Film", "News", "Late"}},
        {"name; DROP TABLE channel", {"News", "Film", "Late"}},
        {"callsign desc, (SELECT 1)", {"News", "Film", "Late"}},
    };
    for (const Case &c : orders)
    {
        SCOPED_TRACE(c.order);
        Override("ChannelOrdering", c.order);
        gCoreContext->ClearSettingsCache();
        ASSERT_TRUE(LoadFromProgram(list, "WHERE program.chanid > 0 ", {}, none));
        EXPECT_EQ(Titles(list).join(","), c.titles.join(","));
    }
    MSqlQuery q(MSqlQuery::InitCon());
    EXPECT_TRUE(q.exec("SELECT COUNT(*) FROM channel") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 2);

    // The caller's own parts replace the defaults.
    ASSERT_TRUE(LoadFromProgram(list, "WHERE program.chanid > 0 "
                                      " GROUP BY program.title "
                                      " ORDER BY program.title DESC  LIMIT 2 ",
                                {}, none));
    EXPECT_EQ(Titles(list), QStringList({"News", "Late"}));

    // The plan of a timeslot is merged in.
    ProgramList sched;
    ProgramInfo *entry = Planned("1", 1, rsWillRecord);
    sched.push_back(entry);
    ASSERT_TRUE(LoadFromProgram(list, "WHERE program.chanid = :CHANID ", bindings,
                                sched));
    EXPECT_EQ(list[0]->GetRecordingStatus(), rsWillRecord);
    EXPECT_EQ(list[0]->GetRecordingRuleID(), 42u);

    // Entries of other starts never merge; of the same timeslot the later
    // one wins; a null entry is skipped.
    ProgramList plan;
    plan.push_back(Planned("1", 1, rsConflict, kStart.addSecs(60)));
    plan.push_back(Planned("1", 1, rsWillRecord));
    plan.push_back(nullptr);
    plan.push_back(Planned("1", 1, rsTooManyRecordings));
    ASSERT_TRUE(LoadFromProgram(list, "WHERE program.chanid = :CHANID ", bindings,
                                plan));
    EXPECT_EQ(list[0]->GetRecordingStatus(), rsTooManyRecordings);
    EXPECT_EQ(list[1]->GetRecordingStatus(), rsUnknown);

    DebugLogCapture log;
    EXPECT_FALSE(LoadFromProgram(list, "WHERE nosuchcolumn = 1 ", {}, none));
    EXPECT_TRUE(log.Collect().contains("DB Error (LoadFromProgramQuery)"));
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(ListsDB, PastShowings)
{
    Exec("INSERT INTO oldrecorded (chanid, starttime, endtime, title, season, "
         "episode, recstatus, recordid, rectype, findid, duplicate, future) VALUES "
         "(1, '2013-04-20 20:00:00', '2013-04-20 21:00:00', 'News', 1, 2, -3, 4, 1, 7, 1, 0), "
         "(55, '2013-04-20 21:00:00', '2013-04-20 22:00:00', 'Gone', 0, 0, 2, 0, 0, 0, 0, 0), "
         "(1, '2013-04-21 20:00:00', '2013-04-21 21:00:00', 'Future', 0, 0, 0, 0, 0, 0, 0, 1)");
    ProgramList list;
    ASSERT_TRUE(LoadFromOldRecorded(list, "ORDER BY starttime", {}));
    ASSERT_EQ(Titles(list), QStringList({"News", "Gone"}));
    EXPECT_EQ(list[0]->GetChanNum(), "1");
    EXPECT_TRUE(list[0]->IsDuplicate());
    EXPECT_EQ(list[0]->GetRecordingStatus(), rsRecorded);
    EXPECT_EQ(list[0]->GetRecordingRuleType(), kSingleRecord);
    EXPECT_EQ(list[0]->GetFindID(), 7u);
    EXPECT_EQ(list[1]->GetChanNum(), "#55");
    EXPECT_EQ(list[1]->GetChannelSchedulingID(), "#55");
    EXPECT_EQ(list[1]->GetChannelName(), "#55");
    EXPECT_FALSE(list[1]->IsDuplicate());

    ASSERT_TRUE(LoadFromOldRecorded(list, "AND title = :TITLE",
                                    {{":TITLE", "Gone"}, {":OTHER", 1}}));
    EXPECT_EQ(Titles(list), QStringList("Gone"));
    EXPECT_FALSE(LoadFromOldRecorded(list, "AND nosuch = 1", {}));
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(ListsDB, RecordingsWithTheirState)
{
    const QDateTime now = ZorvDate::current(true);
    auto add = [&](uint chanid, const QDateTime &start, const QDateTime &end,
                   const char *title, const char *host, int commflagged,
                   int cutlist, int editing) {
        MSqlQuery q(MSqlQuery::InitCon());
        q.prepare("INSERT INTO recorded (chanid, starttime, endtime, title, "
                  "season, episode, inetref, basename, hostname, commflagged, "
                  "cutlist, editing) VALUES (:C, :S, :E, :T, 0, 0, '', :B, :H, "
                  ":F, :CUT, :ED)");
        q.bindValue(":C", chanid);
        q.bindValue(":S", start);
        q.bindValue(":E", end);
        q.bindValue(":T", title);
        q.bindValue(":B", QString("%1.ts").arg(title));
        q.bindValue(":H", host);
        q.bindValue(":F", commflagged);
        q.bindValue(":CUT", cutlist);
        q.bindValue(":ED", editing);
        EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
        return ProgramInfo::MakeUniqueKey(chanid, start);
    };
    QString live = add(1, now.addSecs(-600), now.addSecs(600), "Live", "", 0, 0, 0);
    QString done = add(1, Utc("2013-04-20T20:00:00"), Utc("2013-04-20T21:00:00"),
                       "Done", "h2", 2, 0, 0);
    QString flag = add(2, Utc("2013-04-20T19:00:00"), Utc("2013-04-20T20:00:00"),
                       "Flagging", "h2", 2, 0, 0);
    add(2, Utc("2013-04-20T21:00:00"), Utc("2013-04-20T22:00:00"), "Cut", "h2", 0, 1, 0);

    QMap<QString, uint32_t> inUse {{flag, kFlagInUsePlaying}};
    QMap<QString, bool> jobs {{flag, true}};
    QMap<QString, ProgramInfo *> recorders {{live, nullptr}, {done, nullptr}};

    bool wasBackend = gCoreContext->IsBackend();
    gCoreContext->SetBackend(true);
    EventRecorder listener;
    gCoreContext->addListener(&listener);

    ProgramList list;
    ASSERT_TRUE(LoadFromRecorded(list, false, inUse, jobs, recorders, 5));
    ASSERT_EQ(Titles(list), QStringList({"Flagging", "Done", "Cut", "Live"}));
    const ProgramInfo *flagging = list[0];
    const ProgramInfo *finished = list[1];
    const ProgramInfo *cut = list[2];
    const ProgramInfo *running = list[3];

    EXPECT_EQ(running->GetHostname(), gCoreContext->GetHostName());
    EXPECT_EQ(running->GetRecordingStatus(), rsRecording);
    EXPECT_EQ(finished->GetRecordingStatus(), rsRecorded);
    EXPECT_EQ(finished->GetHostname(), "h2");
    EXPECT_EQ(finished->GetPathname(), "Done.ts");

    // A flagging run without its job is over: cleared and stored as such.
    EXPECT_FALSE(finished->GetProgramFlags() & kFlagCommFlagRunning);
    MSqlQuery q(MSqlQuery::InitCon());
    ASSERT_TRUE(q.exec("SELECT commflagged FROM recorded WHERE title = 'Done'") && q.next());
    EXPECT_EQ(q.value(0).toInt(), 0);
    MThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(listener.WaitFor("MASTER_UPDATE_PROG_INFO 1 2013-04-20T20:00:00Z"));
    gCoreContext->removeListener(&listener);
    gCoreContext->SetBackend(wasBackend);

    EXPECT_TRUE(flagging->GetProgramFlags() & kFlagCommFlagRunning);
    EXPECT_FALSE(flagging->GetProgramFlags() & kFlagEditing);
    EXPECT_TRUE(flagging->IsInUsePlaying());
    EXPECT_TRUE(cut->GetProgramFlags() & kFlagEditing);

    // An over-time grace keeps a finished recording recording.
    ASSERT_TRUE(LoadFromRecorded(list, true, {}, {}, recorders, -1));
    EXPECT_EQ(Titles(list), QStringList("Live"));
    ASSERT_TRUE(LoadFromRecorded(list, false, {}, {}, {}, -1));
    EXPECT_EQ(Titles(list), QStringList({"Live", "Cut", "Done", "Flagging"}));
    ASSERT_TRUE(LoadFromRecorded(list, false, {}, {}, {}, 0));
    EXPECT_EQ(list.size(), 4u);

    Exec("RENAME TABLE recordedprogram TO recordedprogram_away");
    DebugLogCapture log;
    EXPECT_FALSE(LoadFromRecorded(list, false, {}, {}, {}, 0));
    EXPECT_TRUE(log.Collect().contains("DB Error (ProgramList::FromRecorded)"));
    Exec("RENAME TABLE recordedprogram_away TO recordedprogram");
    EXPECT_EQ(list.size(), 0u);
}

TEST_F(ListsDB, PathConstructor)
{
    Exec("INSERT INTO recorded (chanid, starttime, endtime, title, season, "
         "episode, inetref, basename) VALUES (1, '2013-04-20 20:00:00', "
         "'2013-04-20 21:00:00', 'Stored', 0, 0, '', 'stored-name.ts')");
    ProgramInfo stored(QString("/anywhere/stored-name.ts"));
    EXPECT_EQ(stored.GetTitle(), "Stored");
    EXPECT_EQ(stored.GetChanID(), 1u);

    QDateTime before = ZorvDate::current();
    struct Case { QString path; QString stored; };
    const Case cases[] = {
        {"file.ts", QDir::currentPath() + "/file.ts"},
        {"./sub/file.ts", QFileInfo("./sub/file.ts").absoluteFilePath()},
        {"zorv://host/./file.ts", "zorv://host/./file.ts"},
        {"/abs/file.ts", "/abs/file.ts"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path.toStdString());
        ProgramInfo p(c.path);
        EXPECT_EQ(p.GetPathname(), c.stored);
        EXPECT_FALSE(p.GetPathname().contains("/./") && !c.path.contains(':'));
        EXPECT_GE(p.GetScheduledStartTime().secsTo(before), 14400);
        EXPECT_LE(p.GetScheduledStartTime().secsTo(before), 14402);
        EXPECT_GE(p.GetScheduledEndTime().secsTo(before), 0);
        EXPECT_LE(p.GetScheduledEndTime().secsTo(before), 2);
    }
}

namespace
{
// The master backend's scheduler, in this process.
class SchedulerDouble : public ZorvScheduler
{
  public:
    explicit SchedulerDouble(const QStringList &reply) : m_reply(reply) {}
    void FillPendingList(QStringList &strList) override { strList = m_reply; }

  private:
    QStringList m_reply;
};

QStringList PendingReply(const QString &conflicts, const QString &count,
                         const QList<ProgramInfo *> &records)
{
    QStringList reply {conflicts, count};
    for (ProgramInfo *p : records)
    {
        p->ToStringList(reply);
        delete p;
    }
    return reply;
}
} // namespace

TEST_F(ListsDB, PendingPlan)
{
    MasterLink link;
    FakeBackend &fake = link.Fake();
    const QDateTime soon = ZorvDate::current(true).addSecs(3600);

    fake.QueueReply({"0", "0"});
    ProgramList list;
    bool conflicts = true;
    EXPECT_TRUE(LoadPendingFromScheduler(list, conflicts));
    EXPECT_FALSE(conflicts);
    EXPECT_EQ(list.size(), 0u);
    fake.QueueReply({"0", "0"});
    QDateTime next = soon;
    EXPECT_TRUE(GetNextRecordingList(next));
    EXPECT_TRUE(next.isNull());

    fake.QueueReply(PendingReply("1", "2", {Planned("1", 1, rsWillRecord)}));
    EXPECT_FALSE(LoadPendingFromScheduler(list, conflicts));
    EXPECT_TRUE(conflicts);
    EXPECT_EQ(list.size(), 0u);

    fake.QueueReply(PendingReply("0", "4", {
        Planned("1", 1, rsRecording, soon.addSecs(-3660)),
        Planned("2", 2, rsWillRecord, soon.addSecs(60)),
        Planned("1", 1, rsWillRecord, soon),
        Planned("3", 3, rsWillRecord, soon)}));
    std::vector<ProgramInfo> copies {ProgramInfo()};
    bool nextConflicts = true;
    EXPECT_TRUE(GetNextRecordingList(next, &nextConflicts, &copies));
    EXPECT_FALSE(nextConflicts);
    EXPECT_EQ(next, soon);
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[1].GetChanID(), 1u);
    EXPECT_EQ(copies[2].GetChanID(), 3u);

    // Another table's plan is asked for by name; a failure is logged.
    fake.QueueReply({"ERROR", "no"});
    DebugLogCapture log;
    EXPECT_TRUE(ProgramInfo::LoadFromScheduler("record_tmp", 12).isEmpty());
    EXPECT_TRUE(log.Collect().contains("LoadFromScheduler(): Error querying master."));
    QList<QStringList> commands = link.Commands();
    EXPECT_EQ(commands.first(), QStringList("QUERY_GETALLPENDING"));
    EXPECT_EQ(commands.last(), QStringList("QUERY_GETALLPENDING record_tmp 12"));

    // In the master's own process the scheduler answers, for the normal
    // plan only.
    SchedulerDouble sched(PendingReply("0", "1", {Planned("1", 1, rsWillRecord)}));
    gCoreContext->SetScheduler(&sched);
    int asked = link.Commands().size();
    EXPECT_TRUE(LoadPendingFromScheduler(list));
    EXPECT_EQ(list.size(), 1u);
    DebugLogCapture log2;
    EXPECT_TRUE(ProgramInfo::LoadFromScheduler("record_tmp", 12).isEmpty());
    EXPECT_TRUE(log2.Collect().contains(
        "Called from master backend\n\t\t\twith recordid or tmptable, this is "
        "not currently supported"));
    gCoreContext->SetScheduler(nullptr);
    EXPECT_EQ(link.Commands().size(), asked);
}
