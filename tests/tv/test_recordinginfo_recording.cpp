// Recording start and finish: the recorded row under a free key, the
// guide data kept with it, and the row's close.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "recordinginfotest.h"

using schematest::OtherClient;

namespace
{
QString Basename(const QDateTime &start)
{
    return QString("1001_%1.mpg").arg(start.toString("yyyyMMddhhmmss"));
}

class RecordingStartTest : public RecordingInfoTest
{
  protected:
    void SetUp() override
    {
        RecordingInfoTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        Exec("DROP TRIGGER IF EXISTS recorded_refuse");
        // Guide data of the showing at its scheduled start, and of a
        // neighbour that must stay behind.
        for (const QString &start : {DbTime(kStart), DbTime(kStart.addSecs(1))})
        {
            Exec(QString("INSERT INTO credits (person, chanid, starttime, role) "
                         "VALUES (7, 1001, '%1', 'host')").arg(start));
            Exec(QString("INSERT INTO programrating (chanid, starttime, "
                         "`system`, rating) VALUES (1001, '%1', 'VCHIP', "
                         "'TV-G')").arg(start));
        }
        AddProgram("News", kStart, 0);
        AddProgram("Weather", kStart, 1);
        AddProgram("News", kStart.addSecs(1), 0);
        m_rec.SetPathname(m_dir);
    }
    void TearDown() override
    {
        if (!IsSkipped())
            Exec("DROP TRIGGER IF EXISTS recorded_refuse");
        RecordingInfoTest::TearDown();
    }

    static void AddProgram(const QString &title, const QDateTime &start,
                           int manualid)
    {
        Exec(QString("INSERT INTO program (chanid, starttime, endtime, title, "
                     "manualid) VALUES (1001, '%1', '%2', '%3', %4)")
                 .arg(DbTime(start), DbTime(start.addSecs(1800)), title)
                 .arg(manualid));
    }

    // Seek and markup rows at a recording start.
    static void AddStaleData(const QDateTime &start)
    {
        Exec(QString("INSERT INTO recordedseek (chanid, starttime, mark, "
                     "`offset`, type) VALUES (1001, '%1', 1, 188, 9)")
                 .arg(DbTime(start)));
        Exec(QString("INSERT INTO recordedmarkup (chanid, starttime, mark, "
                     "type) VALUES (1001, '%1', 5, 4)").arg(DbTime(start)));
    }

    static void AddRecordedRow(const QDateTime &start)
    {
        Exec(QString("INSERT INTO recorded (chanid, starttime, endtime, "
                     "title, basename) VALUES (1001, '%1', '%2', 'Other', "
                     "'%3')")
                 .arg(DbTime(start), DbTime(start.addSecs(1800)),
                      Basename(start)));
    }

    // The copied guide data: "<table>@<start>" per row.
    static QStringList Copies(void)
    {
        return Rows("SELECT CONCAT('credits@', starttime) FROM recordedcredits "
                    "UNION ALL SELECT CONCAT('program ', title, '@', "
                    "starttime) FROM recordedprogram "
                    "UNION ALL SELECT CONCAT('rating@', starttime) "
                    "FROM recordedrating");
    }

    static QString SeekAndMarkup(const QDateTime &start)
    {
        return Value(QString("SELECT CONCAT("
                             "(SELECT COUNT(*) FROM recordedseek "
                             " WHERE starttime = '%1'), '/', "
                             "(SELECT COUNT(*) FROM recordedmarkup "
                             " WHERE starttime = '%1'))")
                         .arg(DbTime(start)));
    }

    // Whether another client can write the table at once, which it cannot
    // while the record still holds it locked.
    void ExpectRecordedUnlocked(void)
    {
        OtherClient other(Params());
        QSqlQuery q(other.Db());
        ASSERT_TRUE(q.exec("SET SESSION lock_wait_timeout = 2"));
        EXPECT_TRUE(q.exec("UPDATE recorded SET filesize = filesize + 1 "
                           "WHERE chanid = 0"))
            << q.lastError().text().toStdString();
    }

    QString       m_dir {"/srv/rec"};
    RecordingInfo m_rec {Showing()};
};
} // namespace

TEST_F(RecordingStartTest, MovesPastAnExistingRowAndKeepsTheGuideData)
{
    const int parent = AddRule(kAllRecord);
    const int own = AddRule(kOverrideRecord, parent);
    ShowingFields f;
    f.recordid = uint(own);
    f.parentid = uint(parent);
    f.rectype = kOverrideRecord;
    m_rec = Showing(f);
    m_rec.SetPathname(m_dir);
    Exec("UPDATE record SET last_record = '2000-01-01 00:00:00'");
    AddRecordedRow(kStart);
    AddStaleData(kStart);
    AddStaleData(kStart.addSecs(1));
    TakeNotices();

    DebugLogCapture log;
    ASSERT_TRUE(m_rec.StartedRecording("mpg"));
    const QByteArray logged = log.Collect();

    const QDateTime moved = kStart.addSecs(1);
    EXPECT_EQ(logged.count("recording already exists..."), 1);
    EXPECT_EQ(m_rec.GetRecordingStartTime(), moved);
    EXPECT_EQ(m_rec.GetScheduledStartTime(), kStart);
    EXPECT_EQ(m_rec.GetPathname(), m_dir + "/" + Basename(moved));
    EXPECT_EQ(m_rec.GetHostname(), gCoreContext->GetHostName());
    ExpectRecordedUnlocked();

    EXPECT_EQ(Rows(QString("SELECT title, basename, recordid, hostname, "
                           "CAST(progstart AS CHAR), "
                           "CAST(originalairdate AS CHAR), "
                           "duplicate, autoexpire, profile "
                           "FROM recorded WHERE starttime = '%1'")
                       .arg(DbTime(moved))),
              QStringList(QString("News|%1|%2|%3|%4|2026-02-01|0|0|Default")
                              .arg(Basename(moved))
                              .arg(parent)
                              .arg(gCoreContext->GetHostName())
                              .arg(DbTime(kStart))));
    // The other recording's data stays; the new key's stale data goes.
    EXPECT_EQ(SeekAndMarkup(kStart), "1/1");
    EXPECT_EQ(SeekAndMarkup(moved), "0/0");
    // The guide data of the showing goes by its scheduled start.
    const QString at = kStart.toString("yyyy-MM-dd hh:mm:ss");
    QStringList copies = Copies();
    copies.sort();
    EXPECT_EQ(copies, QStringList({"credits@" + at, "program News@" + at,
                                   "rating@" + at}));

    // The channel and both rules of an override were recorded on.
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channel "
                    "WHERE last_record > '2020-01-01'"),
              "1");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM record "
                    "WHERE last_record > '2020-01-01'"),
              "2");
    EXPECT_TRUE(TakeNotices().contains(
        "RECORDING_LIST_CHANGE ADD 1001 2026-03-01T20:00:01Z"));
}

TEST_F(RecordingStartTest, LastRecordedMarksFollowTheRule)
{
    const int rule = AddRule(kAllRecord);
    AddRule(kAllRecord);   // another rule, never marked
    struct Case
    {
        const char    *what;
        uint           recordid;
        RecordingTypes rectype;
        QString        marked;   // channels marked | rules marked
    };
    const Case kCases[] = {
        {"a rule", uint(rule), kAllRecord, QString("1|%1").arg(rule)},
        {"no rule", 0, kNotRecording, "0|"},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM recorded");
        Exec("UPDATE record SET last_record = '2000-01-01 00:00:00'");
        Exec("UPDATE channel SET last_record = '2000-01-01 00:00:00'");
        ShowingFields f;
        f.recordid = c.recordid;
        f.rectype = c.rectype;
        RecordingInfo rec = Showing(f);
        rec.SetPathname(m_dir);
        ASSERT_TRUE(rec.StartedRecording("ts"));
        EXPECT_EQ(Value("SELECT CONCAT((SELECT COUNT(*) FROM channel WHERE "
                        "last_record > '2020-01-01'), '|', IFNULL((SELECT "
                        "GROUP_CONCAT(recordid) FROM record WHERE "
                        "last_record > '2020-01-01'), ''))"),
                  c.marked);
        EXPECT_EQ(Value("SELECT recordid FROM recorded"),
                  QString::number(c.recordid));
        EXPECT_EQ(rec.GetPathname(), m_dir + "/1001_20260301200000.ts");
    }
}

TEST_F(RecordingStartTest, GivesUpAfterFiftyRetries)
{
    struct Case
    {
        int  existing;
        bool started;
    };
    const Case kCases[] = {{50, true}, {51, false}};
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.existing);
        for (const char *table :
             {"recorded", "recordedcredits", "recordedprogram",
              "recordedrating", "recordedseek", "recordedmarkup"})
            Exec(QString("DELETE FROM %1").arg(table));
        for (int i = 0; i < c.existing; ++i)
            AddRecordedRow(kStart.addSecs(i));
        AddStaleData(kStart.addSecs(50));
        RecordingInfo rec = Showing();
        rec.SetPathname(m_dir);
        TakeNotices();

        DebugLogCapture log;
        EXPECT_EQ(rec.StartedRecording("mpg"), c.started);
        const QByteArray logged = log.Collect();

        // The last try is 20:00:50 either way.
        const QDateTime last = kStart.addSecs(50);
        EXPECT_EQ(logged.count("recording already exists..."), c.existing);
        EXPECT_EQ(rec.GetRecordingStartTime(), last);
        EXPECT_EQ(rec.GetPathname(), m_dir + "/" + Basename(last));
        EXPECT_EQ(logged.contains("Couldn't insert program"), !c.started);
        EXPECT_EQ(rec.GetRecordingStatus(), c.started ? rsUnknown : rsFailed);
        EXPECT_EQ(SeekAndMarkup(last), c.started ? "0/0" : "1/1");
        EXPECT_EQ(Copies().isEmpty(), !c.started);
        EXPECT_EQ(TakeNotices().contains(
                      "RECORDING_LIST_CHANGE ADD 1001 2026-03-01T20:00:50Z"),
                  c.started);
        ExpectRecordedUnlocked();
    }
}

TEST_F(RecordingStartTest, AnyOtherFailureEndsTheAttemptsAtOnce)
{
    struct Case
    {
        const char *what;
        const char *breakIt;
        const char *repairIt;
        const char *error;
    };
    const Case kCases[] = {
        {"no table to lock", "RENAME TABLE recorded TO recorded_gone",
         "RENAME TABLE recorded_gone TO recorded", "InsertProgram -- lock"},
        {"the insert refused",
         "CREATE TRIGGER recorded_refuse BEFORE INSERT ON recorded FOR EACH "
         "ROW SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'",
         "DROP TRIGGER recorded_refuse", "InsertProgram -- insert"},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        AddStaleData(kStart);
        RecordingInfo rec = Showing();
        rec.SetPathname(m_dir);
        TakeNotices();
        Exec(c.breakIt);

        DebugLogCapture log;
        const bool started = rec.StartedRecording("mpg");
        const QByteArray logged = log.Collect();
        Exec(c.repairIt);

        EXPECT_FALSE(started);
        EXPECT_EQ(logged.count(QByteArray("DB Error (") + c.error), 1)
            << logged.constData();
        EXPECT_TRUE(logged.contains("Couldn't insert program"));
        EXPECT_EQ(rec.GetRecordingStatus(), rsFailed);
        EXPECT_EQ(rec.GetRecordingStartTime(), kStart);
        EXPECT_EQ(rec.GetPathname(), m_dir + "/" + Basename(kStart));
        EXPECT_EQ(SeekAndMarkup(kStart), "1/1");
        EXPECT_TRUE(Copies().isEmpty());
        EXPECT_TRUE(TakeNotices().isEmpty());
        EXPECT_EQ(Value("SELECT COUNT(*) FROM recorded"), "0");
        ExpectRecordedUnlocked();
        Exec("DELETE FROM recordedseek");
        Exec("DELETE FROM recordedmarkup");
    }
}

TEST_F(RecordingStartTest, FinishingClosesTheRow)
{
    struct Case
    {
        bool           allowReRecord;
        const char    *duplicate;
        RecStatusTypes status;
        const char    *duration;
        bool           logged;
    };
    const Case kCases[] = {
        {false, "1", rsRecorded, "1800000", true},
        {true, "0", rsRecording, "<no row>", false},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.allowReRecord);
        Exec("DELETE FROM recorded");
        Exec("DELETE FROM recordedmarkup");
        RecordingInfo rec = Showing();
        rec.SetPathname(m_dir);
        ASSERT_TRUE(rec.StartedRecording("mpg"));
        rec.SetRecordingStatus(rsRecording);
        rec.SetRecordingEndTime(kEnd.addSecs(-600));
        rec.UpdateRecordingEnd();
        EXPECT_EQ(Value("SELECT CAST(endtime AS CHAR) FROM recorded"),
                  DbTime(kEnd.addSecs(-600)));
        rec.SetRecordingEndTime(kEnd);
        TakeNotices();

        DebugLogCapture log;
        rec.FinishedRecording(c.allowReRecord);
        const QByteArray logged = log.Collect();

        EXPECT_EQ(Value("SELECT CONCAT(duplicate, '|', endtime) FROM recorded"),
                  QString("%1|%2").arg(c.duplicate, DbTime(kEnd)));
        EXPECT_EQ(rec.GetRecordingStatus(), c.status);
        EXPECT_EQ(Value("SELECT data FROM recordedmarkup WHERE type = 33"),
                  c.duration);
        EXPECT_EQ(logged.contains(
                      "Finished recording News \"Pilot\": channel 1001"),
                  c.logged);
        EXPECT_EQ(TakeNotices(),
                  QStringList(
                      "MASTER_UPDATE_PROG_INFO 1001 2026-03-01T20:00:00Z"));
    }

    // Without a subtitle there are no quotes.
    ShowingFields f;
    f.subtitle.clear();
    RecordingInfo plain = Showing(f);
    DebugLogCapture log;
    plain.FinishedRecording(false);
    EXPECT_TRUE(log.Collect().contains("Finished recording News: channel 1001"));
}

TEST_F(RecordingStartTest, ReactivationMarksTheHistoryRowAndAsksToPlace)
{
    // Only the row of the call sign, scheduled start and title is marked.
    for (const char *row :
         {"'NEWS1', '2026-03-01 20:00:00', 'News'",
          "'NEWS1', '2026-03-01 20:00:00', 'Weather'",
          "'NEWS2', '2026-03-01 20:00:00', 'News'",
          "'NEWS1', '2026-03-01 20:00:01', 'News'"})
        Exec(QString("INSERT INTO oldrecorded (station, starttime, title) "
                     "VALUES (%1)").arg(row));
    ShowingFields f;
    f.recstart = kStart.addSecs(1);
    RecordingInfo rec = Showing(f);
    TakeReschedules();

    rec.ReactivateRecording();

    EXPECT_EQ(Rows("SELECT CONCAT(station, ' ', starttime, ' ', title) "
                   "FROM oldrecorded WHERE reactivate = 1"),
              QStringList("NEWS1 2026-03-01 20:00:00 News"));
    EXPECT_EQ(TakeReschedules(),
              QList<QStringList>({QStringList("PLACE Reactivate")}));
}
