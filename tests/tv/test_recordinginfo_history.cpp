// The recording history: the showing's row in oldrecorded, the find days
// in oldfind, the duplicate marks of an episode and the check requests.
#include <gtest/gtest.h>

#include "recordinginfotest.h"
#include "scheduledrecording.h"

namespace
{
class RecordingHistoryTest : public RecordingInfoTest
{
  protected:
    void SetUp() override
    {
        RecordingInfoTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        TakeReschedules();
    }

    // The showing's history row: recordid|rectype|recstatus|duplicate|
    // reactivate|future.
    static QStringList HistoryRows(void)
    {
        return Rows("SELECT CONCAT_WS('|', recordid, rectype, recstatus, "
                    "duplicate, reactivate, future) FROM oldrecorded");
    }

    // An earlier row of the history, by its start in minutes after
    // kStart; the other values as the test needs them.
    static void AddOld(int minutes, const QString &values)
    {
        Exec(QString("INSERT INTO oldrecorded (station, starttime, title, "
                     "subtitle, description, programid, findid, duplicate, "
                     "future, recstatus) VALUES ('NEWS1', '%1', 'News', %2)")
                 .arg(DbTime(kStart.addSecs(-60 * minutes)), values));
    }

    // The earlier rows marked as duplicates, by their minutes.
    static QStringList Marked(void)
    {
        return Rows(QString("SELECT TIMESTAMPDIFF(MINUTE, starttime, '%1') "
                            "FROM oldrecorded WHERE duplicate = 1 "
                            "ORDER BY 1")
                        .arg(DbTime(kStart)));
    }
};
} // namespace

TEST_F(RecordingHistoryTest, AddHistoryWritesTheShowingsRow)
{
    struct Case
    {
        const char    *what;
        RecStatusTypes status;
        bool           forcedup, future;
        uint           recordid, parentid;
        const char    *row;
        const char    *found;   // oldfind rows
        RecStatusTypes previous;
    };
    const Case kCases[] = {
        {"recorded", rsRecorded, false, false, 40, 0, "40|4|-3|1|0|0",
         "40|738000", rsRecorded},
        {"being recorded", rsCurrentRecording, false, false, 40, 0,
         "40|4|2|0|1|0", "", rsCurrentRecording},
        {"still to come", rsCurrentRecording, false, true, 40, 0,
         "40|4|3|0|1|1", "", rsConflict},
        {"an override, forced", rsWillRecord, true, false, 40, 12,
         "12|4|-1|1|0|0", "12|738000", rsWillRecord},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM oldfind");
        ShowingFields f;
        f.recstatus = c.status;
        f.recordid = c.recordid;
        f.parentid = c.parentid;
        f.rectype = kAllRecord;
        f.findid = 738000;
        f.reactivate = true;
        RecordingInfo rec = Showing(f);
        rec.m_previousStatus = rsConflict;

        // The key of the row is call sign, scheduled start and title: a
        // repeated call replaces the row.
        rec.AddHistory(false, c.forcedup, c.future);
        rec.AddHistory(true, c.forcedup, c.future);

        EXPECT_EQ(HistoryRows(), QStringList(c.row));
        EXPECT_EQ(Rows("SELECT CONCAT(recordid, '|', findid) FROM oldfind"),
                  QString(c.found).isEmpty() ? QStringList()
                                             : QStringList(c.found));
        EXPECT_EQ(rec.m_previousStatus, c.previous);
        EXPECT_EQ(rec.IsReactivated(), QString(c.row).section('|', 4, 4) == "1");
        // Only the call that asked for it sends a request.
        EXPECT_EQ(TakeReschedules(),
                  QList<QStringList>(
                      {ScheduledRecording::BuildCheckRequest(rec, "AddHistory")}));
    }

    EXPECT_EQ(Rows("SELECT CONCAT_WS('|', chanid, starttime, endtime, title, "
                   "subtitle, description, season, episode, category, "
                   "seriesid, programid, inetref, findid, station) "
                   "FROM oldrecorded"),
              QStringList("1001|2026-03-01 20:00:00|2026-03-01 20:30:00|News|"
                          "Pilot|The first one.|2|5|Newscast|EP0001||"
                          "ttvdb.py_1|738000|NEWS1"));
}

TEST_F(RecordingHistoryTest, DuplicateMarksOfTheEpisode)
{
    // minutes before the showing: subtitle, description, programid,
    // findid, duplicate, future, recstatus
    AddOld(10, "'Pilot', 'The first one.', '', 0, 0, 0, -3");   // same texts
    AddOld(20, "'Pilot', 'Other text', '', 0, 0, 0, -3");       // texts differ
    AddOld(30, "'', '', 'EP0001.5', 0, 0, 0, -3");              // by program id
    AddOld(40, "'Pilot', 'The first one.', 'EP9', 0, 0, 0, -3"); // other id
    AddOld(50, "'X', 'Y', '', 738000, 0, 0, -3");               // by find day
    AddOld(60, "'Pilot', 'The first one.', '', 0, 0, 1, -1");   // still to come

    struct Case
    {
        const char *what;
        QString     programid;
        uint        findid;
        QStringList marked;
    };
    const Case kCases[] = {
        {"without a program id", "", 0, {"10"}},
        // Rows without an id still match by their texts.
        {"with a program id", "EP0001.5", 0, {"10", "30"}},
        {"with a find day", "", 738000, {"10", "50"}},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        Exec("UPDATE oldrecorded SET duplicate = 0");
        ShowingFields f;
        f.programid = c.programid;
        f.findid = c.findid;
        f.recordid = 40;
        RecordingInfo rec = Showing(f);

        rec.SetDupHistory();
        EXPECT_EQ(Marked(), c.marked);
        EXPECT_EQ(TakeReschedules(),
                  QList<QStringList>(
                      {ScheduledRecording::BuildCheckRequest(rec, "SetHistory")}));

        // Forgetting takes back what setting marked, and only that.
        Exec("UPDATE oldrecorded SET duplicate = 1 "
             "WHERE starttime = '2026-03-01 19:40:00'");
        rec.ForgetHistory();
        EXPECT_EQ(Marked(), QStringList("20"));
        EXPECT_EQ(TakeReschedules(),
                  QList<QStringList>(
                      {ScheduledRecording::BuildCheckRequest(rec, "ForgetHistory")}));
    }
}

TEST_F(RecordingHistoryTest, ForgetHistoryClearsTheRecordingAndNeverRecordRows)
{
    Exec("INSERT INTO recorded (chanid, starttime, endtime, title, basename, "
         "duplicate) VALUES (1001, '2026-03-01 20:00:00', "
         "'2026-03-01 20:30:00', 'News', 'a.mpg', 1), (1001, "
         "'2026-03-01 21:00:00', '2026-03-01 21:30:00', 'News', 'b.mpg', 1)");
    // Never-record decisions go unless marked, for any showing.
    AddOld(10, "'Pilot', 'The first one.', '', 0, 1, 0, -3");
    AddOld(20, "'Other', 'Show', '', 0, 0, 0, 11");
    AddOld(30, "'Other', 'Show', '', 0, 1, 0, 11");
    Exec("INSERT INTO oldfind (recordid, findid) VALUES (12, 738000), "
         "(40, 738000), (12, 738001)");
    ShowingFields f;
    f.recordid = 40;
    f.parentid = 12;
    f.findid = 738000;
    RecordingInfo rec = Showing(f);

    rec.ForgetHistory();

    EXPECT_EQ(Rows("SELECT CONCAT(starttime, '|', duplicate) FROM recorded "
                   "ORDER BY starttime"),
              QStringList({"2026-03-01 20:00:00|0", "2026-03-01 21:00:00|1"}));
    EXPECT_EQ(Rows(QString("SELECT TIMESTAMPDIFF(MINUTE, starttime, '%1'), "
                           "duplicate FROM oldrecorded ORDER BY 1")
                       .arg(DbTime(kStart))),
              QStringList({"10|0", "30|1"}));
    EXPECT_EQ(Rows("SELECT CONCAT(recordid, '|', findid) FROM oldfind "
                   "ORDER BY 1"),
              QStringList({"12|738001", "40|738000"}));
}

TEST_F(RecordingHistoryTest, DeleteHistoryFindsTheRowOfALateRecording)
{
    ShowingFields f;
    f.recordid = 40;
    f.findid = 738000;
    f.recstatus = rsRecorded;
    f.recstart = kStart.addSecs(120);
    RecordingInfo rec = Showing(f);
    rec.AddHistory(false);
    AddOld(60, "'Pilot', 'The first one.', '', 0, 1, 0, -3");
    ASSERT_EQ(Value("SELECT COUNT(*) FROM oldfind"), "1");

    rec.DeleteHistory();

    EXPECT_EQ(Rows(QString("SELECT TIMESTAMPDIFF(MINUTE, starttime, '%1') "
                           "FROM oldrecorded")
                       .arg(DbTime(kStart))),
              QStringList("60"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM oldfind"), "0");
    EXPECT_EQ(TakeReschedules(),
              QList<QStringList>(
                  {ScheduledRecording::BuildCheckRequest(rec, "DeleteHistory")}));
}

TEST(CheckRequest, FiveTextsInTheirPlaces)
{
    struct Case
    {
        const char    *what;
        RecStatusTypes status;
        uint           recordid, parentid, findid;
        QString        subtitle, description, programid;
        const char    *why;
        QStringList    request;
    };
    const Case kCases[] = {
        {"own rule", rsWillRecord, 40, 0, 738000, "Pilot", "Text", "EP1",
         "AddHistory",
         {"CHECK -1 40 738000 AddHistory", "News", "Pilot", "Text", "EP1"}},
        {"an override's parent", rsRecorded, 40, 12, 0, "Pilot", "Text",
         "EP1", "DeleteHistory",
         {"CHECK -3 12 0 DeleteHistory", "News", "Pilot", "Text", "EP1"}},
        {"empty texts", rsPreviousRecording, 0, 0, 0, "", "", "",
         "SetHistory", {"CHECK 2 0 0 SetHistory", "News", "", "", ""}},
        // Placeholders in the texts stay as they are.
        {"marks in texts", rsRecorded, 7, 0, 1, "100% %1", "a %2 b", "",
         "Forget %1", {"CHECK -3 7 1 Forget %1", "News", "100% %1", "a %2 b",
                       ""}},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        ShowingFields f;
        f.recstatus = c.status;
        f.recordid = c.recordid;
        f.parentid = c.parentid;
        f.findid = c.findid;
        f.subtitle = c.subtitle;
        f.description = c.description;
        f.programid = c.programid;
        EXPECT_EQ(ScheduledRecording::BuildCheckRequest(Showing(f), c.why),
                  c.request);
    }
}
