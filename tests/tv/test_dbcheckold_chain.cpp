// The whole old chain from 1244 in one call, and the move of stored times
// from the server's local time to UTC on servers with and without time
// zone support.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "dbcheckold.h"
#include "oldschemautil.h"
#include "schemachecktable.h"

using namespace oldschema;

namespace
{
QString StoredVersion(void)
{
    return Value("SELECT data FROM settings WHERE value = 'DBSchemaVer' "
                 "AND hostname IS NULL");
}

// ---------------------------------------------------------------------
// 1244 to 1317

// The made-up 1244 database is built and upgraded once for the program;
// the tests look at the result.
class OldChainTest : public OldSchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        OldSchemaTestBase::SetUpTestSuite();
        if (!Available())
            return;
        ZorvDB *zdb = GetZorvDB();
        zdb->IgnoreDatabase(false);
        zdb->SetHaveDBConnection(true);
        s_problem = MakeOldTVDatabase(1244);
        if (!s_problem.isEmpty())
            return;
        // What a 1244 database may hold that the steps rewrite.
        Exec("INSERT INTO settings (value, data, hostname) VALUES "
             "('StickyKeys', '1', 'zorvtesthost'), "
             "('AllRecGroupPassword', 'pw', NULL), "
             "('BackendServerIP', '192.168.1.2', 'zorvtesthost'), "
             "('TelevisionGrabber', "
             "'/usr/share/zorvtv/metadata/Television/ttvdb.py', NULL), "
             "('zorvgame.MetadataGrabber', '/opt/grabbers/giantbomb.py', "
             "NULL)");
        Exec("INSERT INTO capturecard (videodevice, cardtype) "
             "VALUES ('192.168.200.1-2', 'CETON')");
        LogCapture logs;
        s_ok = UpgradeTVDatabaseSchema(true, true);
        s_log = logs.Finish();
    }

  protected:
    void SetUp(void) override
    {
        OldSchemaTestBase::SetUp();
        if (Available() && !s_problem.isEmpty())
            FAIL() << s_problem.toStdString();
    }

    static inline QString    s_problem;
    static inline bool       s_ok {false};
    static inline QByteArray s_log;
};

TEST_F(OldChainTest, ReachesCurrentVersionOneStepAtATime)
{
    EXPECT_TRUE(s_ok) << s_log.toStdString();
    EXPECT_EQ(StoredVersion(), "1317");

    QList<int> targets;
    QRegularExpression re("Upgrading to ZorvTV schema version (\\d+)");
    auto it = re.globalMatch(QString::fromUtf8(s_log));
    while (it.hasNext())
        targets << it.next().captured(1).toInt();
    QList<int> expected;
    for (int v = 1245; v <= 1317; ++v)
        expected << v;
    EXPECT_EQ(targets, expected) << s_log.toStdString();

    // The video library was made at its last own version on the way, and
    // its version setting is gone again.
    EXPECT_TRUE(s_log.contains("Inserting initial video database "
                               "information."));
    EXPECT_LT(s_log.indexOf("Inserting initial video database information."),
              s_log.indexOf("Upgrading to ZorvTV schema version 1267"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM settings "
                    "WHERE value LIKE '%DBSchemaVer' "
                    "AND value <> 'DBSchemaVer'"),
              "0");
    EXPECT_TRUE(s_log.contains("Database schema upgrade complete."));
}

TEST_F(OldChainTest, RowsTheStepsRewriteAreRewritten)
{
    EXPECT_EQ(Value("SELECT videodevice FROM capturecard "
                    "WHERE cardtype = 'CETON'"),
              "192.168.200.1-0.1");
    EXPECT_EQ(Rows("SELECT value, data FROM settings "
                   "WHERE value LIKE 'BackendServerIP%' ORDER BY value"),
              (QStringList{"BackendServerIP|192.168.1.2",
                           "BackendServerIP6|::1"}));
    EXPECT_EQ(Value("SELECT data FROM settings "
                    "WHERE value = 'TelevisionGrabber'"),
              "metadata/Television/ttvdb.py");
    // Not under the share directory: not ours to rewrite.
    EXPECT_EQ(Value("SELECT data FROM settings "
                    "WHERE value = 'zorvgame.MetadataGrabber'"),
              "/opt/grabbers/giantbomb.py");
    EXPECT_EQ(Value("SELECT password FROM recgrouppassword "
                    "WHERE recgroup = 'All Programs'"),
              "pw");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM record WHERE type = 11 "
                    "AND title = 'Default (Template)'"),
              "1");
    EXPECT_EQ(Rows("SELECT filterid FROM recordfilter ORDER BY filterid"),
              (QStringList{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
                           "10"}));
    EXPECT_FALSE(s_log.contains("'pw'"));
}

TEST_F(OldChainTest, TablesMatchTheNewSchema)
{
    // The old chain leaves no difference at all: every column it adds or
    // redefines takes the type, default and place a new database has, and
    // the indexes it adds without a name get the names of the new schema.
    schematest::OtherClient client(Params());
    QStringList problems =
        CompareWithSchema(client.Db(), DatabaseName(), ExpectedTables());
    EXPECT_TRUE(problems.isEmpty()) << problems.join("\n").toStdString();
}

// ---------------------------------------------------------------------
// Local time to UTC

// Times of one row of each table the two steps convert, as text.
QStringList StoredTimes(void)
{
    auto text = [](const char *column) {
        return QString("CAST(%1 AS CHAR)").arg(column);
    };
    auto startEnd = text("starttime") + ", " + text("endtime");
    QStringList t;
    t << Rows("SELECT " + startEnd + " FROM program ORDER BY starttime");
    t << Rows("SELECT " + startEnd + ", " + text("progstart") + ", " +
              text("progend") + " FROM recorded");
    t << Rows("SELECT " + startEnd + " FROM oldrecorded");
    t << Rows("SELECT " + text("startdate") + ", " + text("starttime") +
              ", " + text("enddate") + ", " + text("endtime") +
              " FROM record WHERE recordid = 5");
    t << Rows("SELECT " + startEnd + " FROM recordedprogram");
    t << Rows("SELECT " + text("starttime") + " FROM recordedmarkup");
    t << Rows("SELECT " + text("starttime") + " FROM jobqueue");
    return t;
}

// Local times of a few rows; two programmes two hours apart on one
// channel, so that converting them in the wrong order would collide.
void StoreLocalTimes(void)
{
    Exec("INSERT INTO program (chanid, starttime, endtime, title) VALUES "
         "(1, '2012-06-02 10:00:00', '2012-06-02 11:00:00', 'a'), "
         "(1, '2012-06-02 12:00:00', '2012-06-02 13:00:00', 'b')");
    Exec("INSERT INTO recorded (chanid, starttime, endtime, progstart, "
         "progend, title) VALUES (1, '2012-06-02 10:00:00', "
         "'2012-06-02 11:00:00', '2012-06-02 10:00:00', "
         "'2012-06-02 11:00:00', 'a')");
    Exec("INSERT INTO oldrecorded (station, starttime, endtime, title) "
         "VALUES ('S', '2012-06-02 10:00:00', '2012-06-02 11:00:00', 'a')");
    Exec("INSERT INTO record (recordid, type, title, startdate, starttime, "
         "enddate, endtime) VALUES (5, 1, 'a', '2012-06-02', '00:30:00', "
         "'2012-06-02', '01:30:00')");
    Exec("INSERT INTO recordedprogram (chanid, starttime, endtime, title) "
         "VALUES (1, '2012-06-02 10:00:00', '2012-06-02 11:00:00', 'a')");
    Exec("INSERT INTO recordedmarkup (chanid, starttime, mark, type) "
         "VALUES (1, '2012-06-02 10:00:00', 0, 1)");
    Exec("INSERT INTO jobqueue (chanid, starttime, inserttime, type) "
         "VALUES (1, '2012-06-02 10:00:00', '2012-06-02 12:00:00', 1)");
}

const QStringList kLocalTimes = {
    "2012-06-02 10:00:00|2012-06-02 11:00:00",
    "2012-06-02 12:00:00|2012-06-02 13:00:00",
    "2012-06-02 10:00:00|2012-06-02 11:00:00|2012-06-02 10:00:00|"
    "2012-06-02 11:00:00",
    "2012-06-02 10:00:00|2012-06-02 11:00:00",
    "2012-06-02|00:30:00|2012-06-02|01:30:00",
    "2012-06-02 10:00:00|2012-06-02 11:00:00",
    "2012-06-02 10:00:00",
    "2012-06-02 10:00:00",
};

// The same two hours earlier.
const QStringList kUTCTimes = {
    "2012-06-02 08:00:00|2012-06-02 09:00:00",
    "2012-06-02 10:00:00|2012-06-02 11:00:00",
    "2012-06-02 08:00:00|2012-06-02 09:00:00|2012-06-02 08:00:00|"
    "2012-06-02 09:00:00",
    "2012-06-02 08:00:00|2012-06-02 09:00:00",
    "2012-06-01|22:30:00|2012-06-01|23:30:00",
    "2012-06-02 08:00:00|2012-06-02 09:00:00",
    "2012-06-02 08:00:00",
    "2012-06-02 08:00:00",
};

QList<int> LoggedTargets(const QByteArray &log)
{
    QList<int> targets;
    QRegularExpression re("Upgrading to ZorvTV schema version (\\d+)");
    auto it = re.globalMatch(QString::fromUtf8(log));
    while (it.hasNext())
        targets << it.next().captured(1).toInt();
    return targets;
}

const char kNoZones[] =
    "The database server cannot convert time zones (its time zone tables "
    "are not loaded). Unable to upgrade to ZorvTV schema version %1.";

class LocalTimeTest : public OldSchemaTestBase
{
};

TEST_F(LocalTimeTest, InUTCNoTimeMoves)
{
    ClientZone zone(kZoneUTC);
    ASSERT_EQ(LocalUTCOffsetMinutes(), 0);
    ASSERT_EQ(MakeOldTVDatabase(1302), QString());
    StoreLocalTimes();
    ASSERT_EQ(StoredTimes(), kLocalTimes);

    LogCapture logs;
    EXPECT_TRUE(UpgradeTVDatabaseSchema(true, true));
    QByteArray log = logs.Finish();

    EXPECT_EQ(StoredVersion(), "1317");
    QList<int> targets = LoggedTargets(log);
    EXPECT_TRUE(targets.contains(1303) && targets.contains(1304))
        << log.toStdString();
    EXPECT_EQ(StoredTimes(), kLocalTimes);
    // The copy through the work table is gone with the step.
    EXPECT_FALSE(Tables().contains("recordupdate"));
}

TEST_F(LocalTimeTest, AtUTCPlusTwoTimesMoveBackTwoHours)
{
    ClientZone zone(kZonePlus2);
    ASSERT_EQ(LocalUTCOffsetMinutes(), -120);
    ServerDatabase db("TZ2_");
    OLDSCHEMA_REQUIRE_SERVER(db);
    ASSERT_EQ(MakeOldTVDatabase(1302), QString());
    StoreLocalTimes();
    Exec("UPDATE record SET findday = 7, findtime = '01:00:00' "
         "WHERE recordid = 5");

    LogCapture logs;
    EXPECT_TRUE(UpgradeTVDatabaseSchema(true, true));
    QByteArray log = logs.Finish();

    EXPECT_EQ(StoredVersion(), "1317") << log.toStdString();
    EXPECT_EQ(StoredTimes(), kUTCTimes);
    // Converted there and back: local again.
    EXPECT_EQ(Value("SELECT findday, findtime FROM record "
                    "WHERE recordid = 5"),
              "7|01:00:00");
}

TEST_F(LocalTimeTest, SearchDayAndTimeOfADatabaseAt1304EndInLocalTime)
{
    ClientZone zone(kZonePlus2);
    ServerDatabase db("TZ2_");
    OLDSCHEMA_REQUIRE_SERVER(db);
    ASSERT_EQ(MakeOldTVDatabase(1304), QString());
    Exec("INSERT INTO record (recordid, type, title, findday, findtime) "
         "VALUES (5, 1, 'a', 7, '01:00:00'), (6, 1, 'b', 0, '01:00:00'), "
         "(7, 1, 'c', 3, '12:00:00')");
    const QString kRules =
        "SELECT recordid, findday, findtime FROM record "
        "WHERE recordid >= 5 ORDER BY recordid";

    QString dbver = "1304";
    ASSERT_TRUE(RunOldStepsUntil(1305, dbver));
    // In UTC the first rule's search moves to Friday 23:00; a day of 0
    // means any day and stays.
    EXPECT_EQ(Rows(kRules), (QStringList{"5|6|23:00:00", "6|0|23:00:00",
                                         "7|3|10:00:00"}));
    EXPECT_EQ(Value("SELECT clause FROM recordfilter WHERE filterid = 3"),
              "HOUR(CONVERT_TZ(program.starttime, 'Etc/UTC', 'SYSTEM')) >= "
              "19 AND HOUR(CONVERT_TZ(program.starttime, 'Etc/UTC', "
              "'SYSTEM')) < 22");

    ASSERT_TRUE(RunOldStepsUntil(1306, dbver));
    EXPECT_EQ(Rows(kRules), (QStringList{"5|7|01:00:00", "6|0|01:00:00",
                                         "7|3|12:00:00"}));
}

TEST_F(LocalTimeTest, WithoutZoneTablesTheUpgradeStopsBeforeConverting)
{
    struct Case
    {
        const char *zone;
        const char *stopsAt;
        int         failedTarget;
    };
    const Case kCases[] = {
        {kZonePlus2, "1302", 1303},
        {kZoneUTC, "1304", 1305},
    };
    for (const auto &c : kCases)
    {
        SCOPED_TRACE(c.zone);
        ClientZone zone(c.zone);
        ServerDatabase db("NOTZ_");
        OLDSCHEMA_REQUIRE_SERVER(db);
        ASSERT_EQ(MakeOldTVDatabase(1302), QString());
        StoreLocalTimes();
        Exec("UPDATE record SET findday = 7, findtime = '01:00:00' "
             "WHERE recordid = 5");

        LogCapture logs;
        EXPECT_FALSE(UpgradeTVDatabaseSchema(true, true));
        QByteArray log = logs.Finish();

        EXPECT_EQ(StoredVersion(), c.stopsAt);
        EXPECT_TRUE(log.contains(
            QString(kNoZones).arg(c.failedTarget).toUtf8()))
            << log.toStdString();
        EXPECT_EQ(StoredTimes(), kLocalTimes);
        EXPECT_EQ(Value("SELECT findday, findtime FROM record "
                        "WHERE recordid = 5"),
                  "7|01:00:00");
    }
}
} // namespace
