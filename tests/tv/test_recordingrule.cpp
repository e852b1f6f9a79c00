// Record rules: defaults of a new rule, the stored row, deletion with the
// rows that hang off it, templates, rules of a program, overrides and the
// display map.
#include <QCoreApplication>
#include <QTranslator>

#include "recordingruletest.h"
#include "scopedtz.h"

namespace
{
int DayNumber(const QDate &date)
{
    return static_cast<int>(QDate(1970, 1, 1).daysTo(date)) + 719528;
}
} // namespace

TEST_F(RecordingRuleTest, NewRuleTakesItsDefaults)
{
    // Filters: only default rows with a clause below id 12 count.
    Exec("UPDATE recordfilter SET newruledefault = 1 "
         "WHERE filterid IN (1, 2, 5)");
    Exec("UPDATE recordfilter SET clause = '   ' WHERE filterid = 5");
    Exec("INSERT INTO recordfilter VALUES (11, 'Last', 'program.last > 0', 1)");
    Exec("INSERT INTO recordfilter VALUES (12, 'Beyond', 'program.last > 0', 1)");

    RecordingRule unset;
    EXPECT_EQ(unset.m_recordID, -1);
    EXPECT_EQ(unset.m_dupIn, kDupsInAll);
    EXPECT_EQ(unset.m_dupMethod, kDupCheckSubtitleAndDescription);
    EXPECT_EQ(unset.m_averageDelay, 100);
    EXPECT_EQ(unset.m_filter, (1U << 1) | (1U << 2) | (1U << 11));
    EXPECT_EQ(unset.m_startDate, unset.m_endDate);
    EXPECT_EQ(unset.m_startTime, unset.m_endTime);
    EXPECT_EQ(unset.m_findid, DayNumber(QDate::currentDate()));
    EXPECT_EQ(unset.m_findtime, QTime(0, 0));
    EXPECT_FALSE(unset.m_nextRecording.isValid());
    EXPECT_TRUE(unset.m_autoCommFlag);
    EXPECT_TRUE(unset.m_autoMetadataLookup);
    EXPECT_FALSE(unset.m_autoUserJob2);
    EXPECT_EQ(unset.m_recProfile, "Default");
    EXPECT_FALSE(unset.IsLoaded());

    Override("prefDupMethod", "2");
    Override("DefaultStartOffset", "-3");
    Override("AutoCommercialFlag", "0");
    Override("AutoRunUserJob2", "1");
    Override("AutoExpireDefault", "1");
    RecordingRule set;
    EXPECT_EQ(set.m_dupMethod, kDupCheckSubtitle);
    EXPECT_EQ(set.m_startOffset, -3);
    EXPECT_FALSE(set.m_autoCommFlag);
    EXPECT_TRUE(set.m_autoUserJob2);
    EXPECT_TRUE(set.GetAutoExpire());
}

TEST_F(RecordingRuleTest, SaveAndLoadKeepEveryColumn)
{
    RecordingRule a;
    EXPECT_FALSE(a.Load()) << "a rule without an id has no row";

    a.m_type = kWeeklyRecord;
    a.m_searchType = kManualSearch;
    a.m_recPriority = -7;
    a.m_prefInput = 3;
    a.m_startOffset = -2;
    a.m_endOffset = 9;
    a.m_dupMethod = kDupCheckDescription;
    a.m_dupIn = kDupsNewEpisodes;
    a.m_filter = 0x804;
    a.m_isInactive = true;
    a.m_recProfile = "High Quality";
    a.m_recGroup = "Kids";
    a.m_storageGroup = "Archive";
    a.m_playGroup = "Slow";
    a.m_autoExpire = true;
    a.m_maxEpisodes = 4;
    a.m_maxNewest = true;
    a.m_autoCommFlag = false;
    a.m_autoTranscode = true;
    a.m_transcoder = 27;
    a.m_autoUserJob1 = true;
    a.m_autoUserJob3 = true;
    a.m_autoMetadataLookup = false;
    a.m_parentRecID = 0;
    a.m_title = "Nature's Way";
    a.m_subtitle = "The \"Owl\"";
    a.m_description = "Back\\slash and 100%";
    a.m_season = 3;
    a.m_episode = 12;
    a.m_category = "Documentary";
    a.m_startDate = QDate(2026, 2, 28);
    a.m_startTime = QTime(23, 30, 5);
    a.m_endDate = QDate(2026, 3, 1);
    a.m_endTime = QTime(0, 45);
    a.m_seriesid = "SH0001";
    a.m_programid = "EP0001.12";
    a.m_inetref = "tvdb:1234";
    a.m_channelid = 1021;
    a.m_station = "ARTE";
    a.m_findday = 6;
    a.m_findtime = QTime(0, 30);
    a.m_findid = 740000;
    a.m_nextRecording = QDateTime(QDate(2026, 3, 7), QTime(23, 30), Qt::UTC);
    a.m_lastRecorded = QDateTime(QDate(2026, 2, 21), QTime(23, 30), Qt::UTC);
    a.m_lastDeleted = QDateTime(QDate(2026, 2, 22), QTime(8, 0, 1), Qt::UTC);
    a.m_averageDelay = 42;

    ASSERT_TRUE(a.Save(false));
    ASSERT_GT(a.m_recordID, 0);

    RecordingRule b;
    b.m_recordID = a.m_recordID;
    ASSERT_TRUE(b.Load());
    EXPECT_EQ(RuleColumns(b), RuleColumns(a));
    EXPECT_TRUE(b.IsLoaded());

    // A second save updates the same row.
    a.m_title = "Nature's Way (2)";
    ASSERT_TRUE(a.Save(false));
    EXPECT_EQ(Rows("SELECT recordid, title FROM record"),
              QStringList(QString("%1|Nature's Way (2)").arg(b.m_recordID)));

    // Empty texts go in as '' and read back empty; unset times stay unset.
    RecordingRule c;
    c.m_subtitle = QString();
    c.m_recProfile = QString();
    c.m_title = "Bare";
    ASSERT_TRUE(c.Save(false));
    EXPECT_NE(c.m_recordID, a.m_recordID);
    EXPECT_EQ(Value(QString("SELECT CONCAT('[', subtitle, '|', profile, "
                            "'|', next_record, ']') FROM record "
                            "WHERE recordid = %1")
                        .arg(c.m_recordID)),
              "[||0000-00-00 00:00:00]");
    RecordingRule d;
    d.m_recordID = c.m_recordID;
    ASSERT_TRUE(d.Load());
    EXPECT_EQ(RuleColumns(d), RuleColumns(c));
}

TEST_F(RecordingRuleTest, LoadNeedsAStoredId)
{
    RecordingRule stored = SavedRule("Zero");
    // A row can carry id 0; a rule with that id still never reads it.
    Exec(QString("UPDATE record SET recordid = 0 WHERE recordid = %1")
             .arg(stored.m_recordID));
    RecordingRule rule;
    rule.m_recordID = 0;
    const QStringList before = RuleColumns(rule);
    EXPECT_FALSE(rule.Load());
    EXPECT_EQ(RuleColumns(rule), before);
    EXPECT_FALSE(rule.IsLoaded());

    rule.m_recordID = 999;
    EXPECT_FALSE(rule.Load());
    EXPECT_EQ(RuleColumns(rule), before);
}

TEST_F(RecordingRuleTest, SaveAsksForARescheduleAndReportsFailure)
{
    RecordingRule rule;
    rule.m_type = kAllRecord;
    rule.m_title = "News";
    ASSERT_TRUE(rule.Save(true));
    const QString match = QString("MATCH %1 0 0 - SaveRule News")
                              .arg(rule.m_recordID);
    EXPECT_EQ(TakeRequests(), QStringList(match));

    ASSERT_TRUE(rule.Save(false));
    EXPECT_TRUE(TakeRequests().isEmpty());

    // The scheduler looks again even when the row could not be written.
    rule.m_recordTable = "no_such_table";
    EXPECT_FALSE(rule.Save(true));
    EXPECT_EQ(TakeRequests(), QStringList(match));

    // A name that is not a plain table name never reaches a statement.
    rule.m_recordTable = "record SET title = 'x'; DROP TABLE record; --";
    rule.m_title = "Changed";
    EXPECT_FALSE(rule.Save(false));
    EXPECT_EQ(Rows("SELECT title FROM record"), QStringList("News"));
}

TEST_F(RecordingRuleTest, DeleteRemovesTheRuleWithItsRows)
{
    RecordingRule unsaved;
    EXPECT_FALSE(unsaved.Delete(true));
    EXPECT_TRUE(TakeRequests().isEmpty());

    RecordingRule manual = SavedRule("Late Show", kManualSearch);
    RecordingRule other = SavedRule("Other");
    const int id = manual.m_recordID;
    Exec(QString("INSERT INTO oldfind VALUES (%1, 740000), (%2, 740001)")
             .arg(id).arg(other.m_recordID));
    Exec(QString("INSERT INTO program (chanid, starttime, endtime, title, "
                 "manualid) VALUES "
                 "(1001, '2026-03-01 20:00:00', '2026-03-01 21:00:00', "
                 "'Late Show', %1), "
                 "(1001, '2026-03-01 20:00:00', '2026-03-01 21:00:00', "
                 "'Ordinary', 0)")
             .arg(id));

    ASSERT_TRUE(manual.Delete(true));
    EXPECT_EQ(manual.m_recordID, 0);
    EXPECT_EQ(manual.m_title, "Late Show");
    EXPECT_EQ(TakeRequests(),
              QStringList(QString("MATCH %1 0 0 - DeleteRule Late Show")
                              .arg(id)));
    EXPECT_EQ(Rows("SELECT title FROM record"), QStringList("Other"));
    EXPECT_EQ(Rows("SELECT recordid FROM oldfind"),
              QStringList(QString::number(other.m_recordID)));
    EXPECT_EQ(Rows("SELECT title FROM program"), QStringList("Ordinary"));

    // Saved again, the rule is a new row.
    ASSERT_TRUE(manual.Save(false));
    EXPECT_GT(manual.m_recordID, other.m_recordID);

    // A manual rule that was never stored owns no guide rows.
    RecordingRule fresh;
    fresh.m_recordID = 0;
    fresh.m_searchType = kManualSearch;
    EXPECT_TRUE(fresh.Delete(false));
    EXPECT_EQ(Rows("SELECT title FROM program"), QStringList("Ordinary"));
}

TEST_F(RecordingRuleTest, LoadTemplatePicksTheBestTemplate)
{
    AddTemplate("Default", 1);
    AddTemplate("movie", 2);
    AddTemplate("Movies", 3);
    struct Case
    {
        const char *category, *categoryType;
        int priority;
        const char *templ;
    };
    const Case kCases[] = {
        {"Movies", "movie", 3, "Movies"},
        {"Drama", "movie", 2, "movie"},
        {"Drama", "series", 1, "Default"},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(std::string(c.category) + "/" + c.categoryType);
        RecordingRule rule;
        rule.m_recordID = 42;
        rule.m_type = kSingleRecord;
        rule.m_title = "Film";
        ASSERT_TRUE(rule.LoadTemplate(c.category, c.categoryType));
        EXPECT_EQ(rule.m_recPriority, c.priority);
        EXPECT_EQ(rule.m_recGroup, c.templ + QString(" recordings"));
        EXPECT_EQ(rule.m_template, c.templ);
        EXPECT_EQ(rule.m_recordID, 42);
        EXPECT_EQ(rule.m_type, kSingleRecord);
        EXPECT_EQ(rule.m_title, "Film");
        EXPECT_FALSE(rule.IsLoaded());
        EXPECT_FALSE(rule.m_isTemplate);
    }

    Exec("DELETE FROM record");
    RecordingRule none;
    const QStringList before = RuleColumns(none);
    EXPECT_FALSE(none.LoadTemplate("Movies", "movie"));
    EXPECT_EQ(RuleColumns(none), before);
    EXPECT_TRUE(none.m_template.isEmpty());
}

TEST_F(RecordingRuleTest, LoadByProgramKeepsASearchRulesOwnValues)
{
    RecordingRule search;
    search.m_type = kAllRecord;
    search.m_searchType = kTitleSearch;
    search.m_title = "Football (Title Search)";
    search.m_description = "Football";
    search.m_startDate = QDate(2026, 1, 1);
    search.m_startTime = QTime(0, 0);
    search.m_endDate = QDate(2026, 1, 1);
    search.m_endTime = QTime(0, 0);
    ASSERT_TRUE(search.Save(false));

    TestProgram match;
    match.SetTitle("Football Tonight");
    match.SetChanID(1005);
    match.SetRecordingRuleID(search.m_recordID);
    match.SetScheduledStartTime(
        QDateTime(QDate(2026, 3, 1), QTime(19, 0), Qt::UTC));

    RecordingRule rule;
    ASSERT_TRUE(rule.LoadByProgram(&match));
    EXPECT_EQ(rule.m_recordID, search.m_recordID);
    EXPECT_EQ(rule.m_title, "Football (Title Search)");
    EXPECT_EQ(rule.m_channelid, 0);
    EXPECT_EQ(rule.m_startDate, QDate(2026, 1, 1));
    EXPECT_EQ(rule.m_startTime, QTime(0, 0));
}

TEST_F(RecordingRuleTest, MakeOverride)
{
    RecordingRule unsaved;
    EXPECT_FALSE(unsaved.MakeOverride());
    EXPECT_EQ(unsaved.m_recordID, -1);

    RecordingRule overridden = SavedRule("Already");
    overridden.m_type = kOverrideRecord;
    EXPECT_FALSE(overridden.MakeOverride());
    EXPECT_EQ(overridden.m_parentRecID, 0);

    struct Case
    {
        RecSearchTypes search, after;
    };
    for (const Case c : {Case{kManualSearch, kManualSearch},
                         Case{kTitleSearch, kNoSearch},
                         Case{kNoSearch, kNoSearch}})
    {
        SCOPED_TRACE(c.search);
        RecordingRule rule = SavedRule("Base", c.search);
        const int id = rule.m_recordID;
        rule.m_isInactive = true;
        ASSERT_TRUE(rule.MakeOverride());
        EXPECT_EQ(rule.m_parentRecID, id);
        EXPECT_EQ(rule.m_recordID, 0);
        EXPECT_EQ(rule.m_type, kNotRecording);
        EXPECT_EQ(rule.m_searchType, c.after);
        EXPECT_FALSE(rule.m_isInactive);
        EXPECT_TRUE(rule.m_isOverride);
    }
}

TEST_F(RecordingRuleTest, SearchTypeNames)
{
    EXPECT_EQ(RecordingRule::SearchTypeToString(kNoSearch), "");
    EXPECT_EQ(RecordingRule::SearchTypeToString(kPowerSearch),
              "Power Search");
    EXPECT_EQ(RecordingRule::SearchTypeToString(kPeopleSearch),
              "People Search");
    EXPECT_EQ(RecordingRule::SearchTypeToString(kManualSearch),
              "Unknown Search");
}

// Find values and the display map are local: the zone, an hour east of
// UTC, is fixed before anything logs.
class RecordingRuleLocalTimeTest : public RecordingRuleTest
{
  public:
    static void SetUpTestSuite(void)
    {
        s_tz = new ScopedTZ("ZTT-1");
        RecordingRuleTest::SetUpTestSuite();
    }
    static void TearDownTestSuite(void)
    {
        RecordingRuleTest::TearDownTestSuite();
        delete s_tz;
        s_tz = nullptr;
    }

  protected:
    static RecordingRule Showing(int minutes)
    {
        RecordingRule rule;
        const QDateTime start(QDate(2030, 5, 10), QTime(19, 0), Qt::UTC);
        const QDateTime end = start.addSecs(minutes * 60);
        rule.m_startDate = start.date();
        rule.m_startTime = start.time();
        rule.m_endDate = end.date();
        rule.m_endTime = end.time();
        return rule;
    }

    static inline ScopedTZ *s_tz {nullptr};
};

TEST_F(RecordingRuleLocalTimeTest, LoadByProgramWithoutARule)
{
    AddTemplate("Default", 5);
    Exec("INSERT INTO playgroup (name, titlematch) "
         "VALUES ('Newsroom', '^Evening ')");

    TestProgram news;
    news.SetTitle("Evening News");
    news.SetSubtitle("Late edition");
    news.SetCategory("News");
    news.SetChanID(1001);
    news.SetCallsign("ZDF");
    news.SetSeriesID("SH77");
    news.SetInetref("tvdb:77");
    news.SetSeasonEpisode(2, 5);
    // Sunday 23:30 UTC is Monday 00:30 here.
    news.SetScheduledStartTime(
        QDateTime(QDate(2026, 3, 1), QTime(23, 30), Qt::UTC));
    news.SetScheduledEndTime(
        QDateTime(QDate(2026, 3, 2), QTime(0, 15), Qt::UTC));

    RecordingRule rule;
    EXPECT_FALSE(rule.LoadByProgram(nullptr));
    ASSERT_TRUE(rule.LoadByProgram(&news));
    EXPECT_TRUE(rule.IsLoaded());
    EXPECT_EQ(rule.m_recordID, 0);
    EXPECT_EQ(rule.m_recPriority, 5);
    EXPECT_EQ(rule.m_title, "Evening News");
    EXPECT_EQ(rule.m_subtitle, "Late edition");
    EXPECT_EQ(rule.m_category, "News");
    EXPECT_EQ(rule.m_channelid, 1001);
    EXPECT_EQ(rule.m_station, "ZDF");
    EXPECT_EQ(rule.m_startDate, QDate(2026, 3, 1));
    EXPECT_EQ(rule.m_startTime, QTime(23, 30));
    EXPECT_EQ(rule.m_endDate, QDate(2026, 3, 2));
    EXPECT_EQ(rule.m_endTime, QTime(0, 15));
    EXPECT_EQ(rule.m_findday, 2);
    EXPECT_EQ(rule.m_findtime, QTime(0, 30));
    EXPECT_EQ(rule.m_findid, DayNumber(QDate(2026, 3, 2)));
    EXPECT_EQ(rule.m_inetref, "tvdb:77");
    EXPECT_EQ(rule.m_season, 2U);
    EXPECT_EQ(rule.m_episode, 5U);
    EXPECT_EQ(rule.m_playGroup, "Newsroom");

    // Nothing matches: the default group, even without any template.
    Exec("DELETE FROM record");
    TestProgram film;
    film.SetTitle("Late Evening Film");
    film.SetCategory("Movie");
    RecordingRule other;
    ASSERT_TRUE(other.LoadByProgram(&film));
    EXPECT_EQ(other.m_title, "Late Evening Film");
    EXPECT_EQ(other.m_playGroup, "Default");
}

TEST_F(RecordingRuleLocalTimeTest, TimesAndWeeklySubtitle)
{
    RecordingRule rule = Showing(59);
    rule.m_type = kWeeklyRecord;
    rule.m_findday = 1;
    rule.m_findtime = QTime(20, 15);
    rule.m_subtitle = "Pilot";

    QHash<QString, QString> map;
    map["nextrecording"] = "kept";
    rule.ToMap(map);
    EXPECT_EQ(map["starttime"], "8:00 PM");
    EXPECT_EQ(map["endtime"], "8:59 PM");
    EXPECT_EQ(map["lenmins"], "59 minute(s)");
    EXPECT_EQ(map["lentime"], "59 minute(s)");
    EXPECT_EQ(map["subtitle"], "(Sun, 8:15 PM or later) Pilot");
    EXPECT_EQ(map["nextrecording"], "kept");
    EXPECT_EQ(map["ruletype"], "Record Weekly");
    EXPECT_EQ(map["rectype"], "Record Weekly");
    EXPECT_EQ(map["searchtype"], "");
    EXPECT_FALSE(map.contains("searchforwhat"));

    rule.m_findday = 0;
    rule.m_nextRecording =
        QDateTime(QDate(2030, 5, 17), QTime(19, 0), Qt::UTC);
    rule.ToMap(map);
    EXPECT_EQ(map["subtitle"], "(Sat, 8:15 PM or later) Pilot");
    EXPECT_NE(map["nextrecording"], "kept");
    EXPECT_TRUE(map["nextrecording"].endsWith("2030"))
        << map["nextrecording"].toStdString();

    RecordingRule daily = Showing(60);
    daily.m_type = kDailyRecord;
    daily.m_findtime = QTime(6, 5);
    daily.m_subtitle = "Morning";
    daily.m_searchType = kKeywordSearch;
    daily.m_description = "weather";
    daily.ToMap(map);
    EXPECT_EQ(map["subtitle"], "(6:05 AM or later) Morning");
    EXPECT_EQ(map["lentime"], "1 hour(s) 0 minute(s)");
    EXPECT_EQ(map["searchforwhat"], "weather");
}

TEST_F(RecordingRuleLocalTimeTest, TranslatedTexts)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QString(TEST_I18N_DIR "/zorvtv_test_de.qm")));
    struct Installed
    {
        explicit Installed(QTranslator *t) : m_t(t)
        {
            QCoreApplication::installTranslator(m_t);
        }
        ~Installed() { QCoreApplication::removeTranslator(m_t); }
        QTranslator *m_t;
    } installed(&translator);

    RecordingRule rule = Showing(59);
    rule.m_title = "Default (Template)";
    rule.m_category = "Default";
    rule.m_template = "Default";
    QHash<QString, QString> map;
    rule.ToMap(map);
    EXPECT_EQ(map["title"], "Standard (Vorlage)");
    EXPECT_EQ(map["category"], "Standardkategorie");
    EXPECT_EQ(map["template"], "Standardvorlage");
    EXPECT_EQ(map["lentime"], "59 Minuten");

    RecordingRule longer = Showing(135);
    longer.m_type = kWeeklyRecord;
    longer.m_findday = 1;
    longer.m_findtime = QTime(20, 15);
    longer.m_subtitle = "Pilot";
    // Only those exact texts are the template's own.
    longer.m_title = "Default";
    longer.m_category = "Default (Template)";
    longer.ToMap(map);
    EXPECT_EQ(map["lenmins"], "135 Minuten");
    EXPECT_EQ(map["lentime"], "2 Stunden und 15 Minuten");
    EXPECT_EQ(map["subtitle"], "(Sun, 8:15 PM oder später) Pilot");
    EXPECT_EQ(map["title"], "Default");
    EXPECT_EQ(map["category"], "Default (Template)");
}
