// The steps from 1307 to 1317 on a database that holds data: created at
// 1307, filled, then upgraded once; each test looks at one change.

#include <gtest/gtest.h>

#include "dbcheck.h"
#include "schematesthelpers.h"

using namespace schematest;

namespace
{
const char kTitleBackslash[] = "a\\";
const char kTitleInjection[] = "x\\' OR 1=1 -- ";

class SchemaStepsTest : public SchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        SchemaTestBase::SetUpTestSuite();
        if (!Available() || !InitializeZorvSchema())
            return;

        struct Rule { int id; int type; int search; const char *title; };
        const Rule kRules[] = {
            {10, 9, 0, "Night's End"},
            {11, 9, 0, kTitleBackslash},
            {12, 9, 0, kTitleInjection},
            {13, 2, 0, "Plain"},
            {14, 5, 0, "Weekly"},
            {15, 10, 0, "Film"},
            {16, 9, 3, "Already a search"},
        };
        for (const auto &r : kRules)
        {
            MSqlQuery q(MSqlQuery::InitCon());
            q.prepare("INSERT INTO record (recordid, type, search, title, "
                      "chanid, station, subtitle, description) VALUES "
                      "(:ID, :TYPE, :SEARCH, :TITLE, 1001, 'WXYZ', 'sub', "
                      "'desc')");
            q.bindValue(":ID", r.id);
            q.bindValue(":TYPE", r.type);
            q.bindValue(":SEARCH", r.search);
            q.bindValue(":TITLE", QString::fromUtf8(r.title));
            EXPECT_TRUE(q.exec());
        }

        int minute = 0;
        for (const char *title : {"Night's End", kTitleBackslash,
                                  kTitleInjection, "a", "x", "Other"})
        {
            MSqlQuery q(MSqlQuery::InitCon());
            q.prepare("INSERT INTO program (chanid, starttime, title) VALUES "
                      "(1001, :START, :TITLE)");
            q.bindValue(":START", QString("2020-01-01 10:%1:00")
                                      .arg(minute++, 2, 10, QChar('0')));
            q.bindValue(":TITLE", QString::fromUtf8(title));
            EXPECT_TRUE(q.exec());
        }

        Exec("INSERT INTO housekeeping (tag, lastrun) VALUES "
             "('DailyCleanup-frontend1', '2020-01-02 03:04:05'),"
             "('JobQueueRecover', '2020-02-03 04:05:06'),"
             "('a-b-c', '2020-03-04 05:06:07')");
        Exec("INSERT INTO settings (value, data, hostname) VALUES "
             "('HardwareProfileLastUpdated', '2020-05-06 07:08:09', 'h1'),"
             "('HardwareProfileLastUpdated', '2020-06-07 08:09:10', 'h2'),"
             "('MovieGrabber', 'metadata/Movie/tmdb.py', 'g1'),"
             "('MovieGrabber', 'metadata/Movie/cinemeta.py', 'g2')");
        Exec("INSERT INTO capturecard (cardid, cardtype, channel_timeout) "
             "VALUES (1, 'DVB', 1000), (2, 'DVB', 5000), (3, 'HDPVR', 1000),"
             " (4, 'MPEG', 20000), (5, 'V4L', 1000), (6, 'FREEBOX', 100)");
        Exec("INSERT INTO channel (chanid, icon) VALUES (1, 'none'), "
             "(2, 'logo.png')");
        Exec("INSERT INTO dvdbookmark (serialid, framenum) VALUES "
             "('zero', 0), ('kept', 5)");

        s_ok = UpgradeTVDatabaseSchema(true, true);
    }

  protected:
    static inline bool s_ok {false};
};

TEST_F(SchemaStepsTest, UpgradeReachesCurrentVersion)
{
    EXPECT_TRUE(s_ok);
    EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                   "WHERE value = 'DBSchemaVer'"),
              QStringList{"1317|NULL"});
}

TEST_F(SchemaStepsTest, PowerSearchRulesQuoteTheirTitle)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Value("SELECT CONCAT_WS('|', type, search, chanid, station, "
                    "subtitle, description, title) FROM record "
                    "WHERE recordid = 10"),
              "2|1|0|||program.title = 'Night''s End'|"
              "Night's End (Power Search)");
    EXPECT_EQ(Value("SELECT CONCAT_WS('|', type, search, title) FROM record "
                    "WHERE recordid = 15"),
              "5|1|Film (Power Search)");
    // A rule that already was a search only changes type.
    EXPECT_EQ(Value("SELECT CONCAT_WS('|', type, search, title) FROM record "
                    "WHERE recordid = 16"),
              "2|3|Already a search");

    // The clause is run by the scheduler as a WHERE clause: each matches
    // its own programme and nothing else, whatever the title holds.
    struct Case { int id; const char *title; };
    const Case kCases[] = {{10, "Night's End"},
                           {11, kTitleBackslash},
                           {12, kTitleInjection}};
    for (const auto &c : kCases)
    {
        QString clause =
            Value(QString("SELECT description FROM record WHERE recordid = %1")
                      .arg(c.id));
        SCOPED_TRACE(clause.toStdString());
        EXPECT_EQ(Rows("SELECT title FROM program WHERE " + clause),
                  QStringList{QString::fromUtf8(c.title)});
    }
}

TEST_F(SchemaStepsTest, RuleTypesBecomeFilters)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Value("SELECT CONCAT(type, '|', filter) FROM record "
                    "WHERE recordid = 13"), "4|1280");
    EXPECT_EQ(Value("SELECT CONCAT(type, '|', filter) FROM record "
                    "WHERE recordid = 14"), "4|1536");
    EXPECT_EQ(Value("SELECT CONCAT(type, '|', filter) FROM record "
                    "WHERE recordid = 1"), "11|0");
}

TEST_F(SchemaStepsTest, HousekeepingTagsSplitIntoTaskAndHost)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Rows("SELECT tag, hostname, lastrun FROM housekeeping "
                   "ORDER BY BINARY tag, hostname"),
              (QStringList{
                  "DailyCleanup|frontend1|2020-01-02T03:04:05.000",
                  "HardwareProfiler|h1|2020-05-06T07:08:09.000",
                  "HardwareProfiler|h2|2020-06-07T08:09:10.000",
                  "JobQueueRecover|NULL|2020-02-03T04:05:06.000",
                  "a|b-c|2020-03-04T05:06:07.000"}));
}

TEST_F(SchemaStepsTest, SettingsAreCarriedForward)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Rows("SELECT data, hostname FROM settings "
                   "WHERE value = 'HardwareProfileEnabled'"),
              QStringList{"1|NULL"});
    EXPECT_EQ(Value("SELECT COUNT(*) FROM settings "
                    "WHERE value = 'HardwareProfileLastUpdated'"), "0");
    EXPECT_EQ(Rows("SELECT data FROM settings WHERE value = 'MovieGrabber' "
                   "ORDER BY hostname"),
              (QStringList{"metadata/Movie/cinemeta.py",
                           "metadata/Movie/cinemeta.py"}));
}

TEST_F(SchemaStepsTest, CardsChannelsAndBookmarks)
{
    ASSERT_TRUE(s_ok);
    EXPECT_EQ(Rows("SELECT channel_timeout FROM capturecard ORDER BY cardid"),
              (QStringList{"3000", "5000", "15000", "20000", "1000",
                           "30000"}));
    EXPECT_EQ(Rows("SELECT icon FROM channel ORDER BY chanid"),
              (QStringList{"", "logo.png"}));
    EXPECT_EQ(Rows("SELECT serialid, dvdstate FROM dvdbookmark"),
              QStringList{"kept|"});
}
} // namespace
