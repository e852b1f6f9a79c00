// Record rules beyond one row: templates, search rules, the checks before
// a save, and the test copy of the rule table.
#include <functional>

#include "logcapture.h"
#include "recordingruletest.h"

TEST_F(RecordingRuleTest, TemplateNamesPutDefaultFirst)
{
    AddTemplate("Zoo", 0);
    AddTemplate("Default", 0);
    AddTemplate("Action", 0);
    EXPECT_EQ(RecordingRule::GetTemplateNames(),
              (QStringList{"Default", "Action", "Zoo"}));
}

TEST_F(RecordingRuleTest, MakeTemplate)
{
    AddTemplate("Default", 4);
    struct Case
    {
        const char *asked, *category, *title;
    };
    const Case kCases[] = {
        {"default", "Default", "Default (Template)"},
        {"DEFAULT", "Default", "Default (Template)"},
        {"Movies", "Movies", "Movies (Template)"},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.asked);
        RecordingRule rule;
        ASSERT_TRUE(rule.MakeTemplate(c.asked));
        EXPECT_EQ(rule.m_category, c.category);
        EXPECT_EQ(rule.m_title, c.title);
        EXPECT_EQ(rule.m_recordID, 0);
        EXPECT_EQ(rule.m_type, kNotRecording);
        EXPECT_TRUE(rule.m_isTemplate);
        EXPECT_TRUE(rule.IsLoaded());
        // A category without a template of its own starts from "Default".
        EXPECT_EQ(rule.m_recPriority, 4);
        EXPECT_EQ(rule.m_template, "Default");
    }

    RecordingRule saved = SavedRule("Stored");
    const QStringList before = RuleColumns(saved);
    EXPECT_FALSE(saved.MakeTemplate("Movies"));
    EXPECT_EQ(RuleColumns(saved), before);
}

TEST_F(RecordingRuleTest, LoadBySearch)
{
    AddTemplate("Default", 6);
    TestProgram match;
    match.SetScheduledStartTime(
        QDateTime(QDate(2026, 3, 4), QTime(12, 0), Qt::UTC));

    RecordingRule sport;
    ASSERT_TRUE(sport.LoadBySearch(kKeywordSearch, "Sport", "football",
                                   "JOIN extra", &match));
    EXPECT_EQ(sport.m_recordID, -1);
    EXPECT_EQ(sport.m_title, "Sport (Keyword Search)");
    EXPECT_EQ(sport.m_searchType, kKeywordSearch);
    EXPECT_EQ(sport.m_description, "football");
    EXPECT_EQ(sport.m_subtitle, "JOIN extra");
    EXPECT_EQ(sport.m_recPriority, 6);
    EXPECT_EQ(sport.m_template, "Default");
    EXPECT_EQ(sport.m_findid, static_cast<int>(QDate(1970, 1, 1).daysTo(
                                  match.GetScheduledStartTime()
                                      .toLocalTime().date())) + 719528);
    EXPECT_TRUE(sport.IsLoaded());

    sport.m_type = kAllRecord;
    ASSERT_TRUE(sport.Save(false));
    RecordingRule again;
    ASSERT_TRUE(again.LoadBySearch(kKeywordSearch, "Other name", "football"));
    EXPECT_EQ(again.m_recordID, sport.m_recordID);
    EXPECT_EQ(again.m_title, "Sport (Keyword Search)");

    // Wildcards of the search text are its own characters.
    RecordingRule abc;
    ASSERT_TRUE(abc.LoadBySearch(kTitleSearch, "ABC", "abc"));
    abc.m_type = kAllRecord;
    ASSERT_TRUE(abc.Save(false));
    for (const char *text : {"a_c", "a%", "%"})
    {
        SCOPED_TRACE(text);
        RecordingRule other;
        ASSERT_TRUE(other.LoadBySearch(kTitleSearch, "Other", text));
        EXPECT_EQ(other.m_recordID, -1);
        EXPECT_EQ(other.m_description, text);
    }
    RecordingRule literal;
    literal.m_type = kAllRecord;
    ASSERT_TRUE(literal.LoadBySearch(kTitleSearch, "Literal", "a_c"));
    ASSERT_TRUE(literal.Save(false));
    RecordingRule found;
    ASSERT_TRUE(found.LoadBySearch(kTitleSearch, "Again", "a_c"));
    EXPECT_EQ(found.m_recordID, literal.m_recordID);

    RecordingRule manual;
    ASSERT_TRUE(manual.LoadBySearch(kManualSearch, "Window", "window 7"));
    EXPECT_EQ(manual.m_title, "Window (Unknown Search)");
}

TEST_F(RecordingRuleTest, ModifyPowerSearchByID)
{
    RecordingRule title;
    ASSERT_TRUE(title.LoadBySearch(kTitleSearch, "News", "news"));
    title.m_type = kAllRecord;
    ASSERT_TRUE(title.Save(false));
    RecordingRule power;
    ASSERT_TRUE(power.LoadBySearch(kPowerSearch, "Old", "program.hdtv > 0"));
    power.m_type = kAllRecord;
    ASSERT_TRUE(power.Save(false));

    RecordingRule rule;
    EXPECT_FALSE(rule.ModifyPowerSearchByID(0, "New", "1 = 1"));
    EXPECT_FALSE(rule.ModifyPowerSearchByID(title.m_recordID, "New", "1 = 1"));

    RecordingRule edit;
    ASSERT_TRUE(edit.ModifyPowerSearchByID(power.m_recordID, "HD films",
                                           "program.hdtv > 0 AND "
                                           "program.category = 'Film'",
                                           "JOIN x"));
    EXPECT_EQ(edit.m_recordID, power.m_recordID);
    EXPECT_EQ(edit.m_title, "HD films (Power Search)");
    EXPECT_EQ(edit.m_subtitle, "JOIN x");
    EXPECT_TRUE(edit.m_description.endsWith("'Film'"));
    EXPECT_TRUE(edit.IsLoaded());
}

namespace
{
// A rule that passes every check: one showing of a channel.
RecordingRule ValidRule(void)
{
    RecordingRule rule;
    rule.m_type = kSingleRecord;
    rule.m_title = "News";
    rule.m_channelid = 1001;
    rule.m_station = "ZDF";
    rule.m_startDate = QDate(2026, 3, 1);
    rule.m_startTime = QTime(19, 0);
    rule.m_endDate = QDate(2026, 3, 1);
    rule.m_endTime = QTime(19, 30);
    rule.m_filter = 0;
    return rule;
}

void Power(RecordingRule &r, const QString &where)
{
    r.m_type = kAllRecord;
    r.m_searchType = kPowerSearch;
    r.m_description = where;
}

// The number of statements the server took on this thread's connection,
// the asking one included.
int Questions(void)
{
    return Value("SHOW SESSION STATUS LIKE 'Questions'").section('|', 1)
        .toInt();
}
} // namespace

TEST_F(RecordingRuleTest, IsValidReportsTheFirstFailedCheck)
{
    using Change = std::function<void(RecordingRule &)>;
    struct Case
    {
        const char *what;
        Change change;
        const char *message;   // null: the rule passes
    };
    const Case kCases[] = {
        {"valid", [](RecordingRule &) {}, nullptr},
        {"type 3", [](RecordingRule &r) { r.m_type = RecordingTypes(3); },
         "Invalid recording type."},
        {"not recording", [](RecordingRule &r) { r.m_type = kNotRecording; },
         "Invalid recording type."},
        {"search 6",
         [](RecordingRule &r) { r.m_searchType = RecSearchTypes(6); },
         "Invalid search type."},
        {"daily showing", [](RecordingRule &r) { r.m_type = kDailyRecord; },
         "Invalid recording type/search type."},
        {"single search",
         [](RecordingRule &r) {
             r.m_searchType = kTitleSearch;
             r.m_description = "news";
         },
         "Invalid recording type/search type."},
        {"manual record one",
         [](RecordingRule &r) {
             r.m_searchType = kManualSearch;
             r.m_type = kOneRecord;
         },
         "Invalid recording type/search type."},
        {"override without parent",
         [](RecordingRule &r) { r.m_type = kOverrideRecord; },
         "Invalid parentID/override."},
        {"parent without override",
         [](RecordingRule &r) { r.m_parentRecID = 5; },
         "Invalid parentID/override."},
        {"override with parent",
         [](RecordingRule &r) {
             r.m_type = kDontRecord;
             r.m_parentRecID = 5;
         },
         nullptr},
        {"no title", [](RecordingRule &r) { r.m_title.clear(); },
         "Invalid title."},
        {"power search", [](RecordingRule &r) { Power(r, "program.hdtv > 0"); },
         nullptr},
        {"unknown column",
         [](RecordingRule &r) { Power(r, "program.nosuchcolumn = 1"); },
         "Invalid custom search values."},
        {"two statements",
         [](RecordingRule &r) { Power(r, "1 = 1; DELETE FROM channel"); },
         "Invalid custom search values."},
        {"keyword without text",
         [](RecordingRule &r) {
             r.m_type = kAllRecord;
             r.m_searchType = kKeywordSearch;
         },
         "Invalid search value."},
        {"no end date", [](RecordingRule &r) { r.m_endDate = QDate(); },
         "Invalid start/end date/time."},
        {"8 hours",
         [](RecordingRule &r) {
             r.m_endDate = QDate(2026, 3, 2);
             r.m_endTime = QTime(3, 0);
         },
         nullptr},
        {"8 hours and a second",
         [](RecordingRule &r) {
             r.m_endDate = QDate(2026, 3, 2);
             r.m_endTime = QTime(3, 0, 1);
         },
         "Invalid duration."},
        {"no length", [](RecordingRule &r) { r.m_endTime = r.m_startTime; },
         "Invalid duration."},
        {"no channel", [](RecordingRule &r) { r.m_channelid = 0; },
         "Invalid channel."},
        {"no station", [](RecordingRule &r) { r.m_station.clear(); },
         "Invalid channel."},
        {"find day 7", [](RecordingRule &r) { r.m_findday = 7; },
         "Invalid find values."},
        {"no find time", [](RecordingRule &r) { r.m_findtime = QTime(); },
         "Invalid find values."},
        {"priority -99", [](RecordingRule &r) { r.m_recPriority = -99; },
         nullptr},
        {"priority 100", [](RecordingRule &r) { r.m_recPriority = 100; },
         "Invalid priority."},
        {"end offset 481", [](RecordingRule &r) { r.m_endOffset = 481; },
         "Invalid start/end offset."},
        {"start offset -481",
         [](RecordingRule &r) { r.m_startOffset = -481; },
         "Invalid start/end offset."},
        {"input -1", [](RecordingRule &r) { r.m_prefInput = -1; },
         "Invalid preferred input."},
        {"filter 4095", [](RecordingRule &r) { r.m_filter = 4095; }, nullptr},
        {"filter 4096", [](RecordingRule &r) { r.m_filter = 4096; },
         "Invalid filter value."},
        {"no storage group",
         [](RecordingRule &r) { r.m_storageGroup.clear(); },
         "Invalid group value."},
        {"max episodes -1", [](RecordingRule &r) { r.m_maxEpisodes = -1; },
         "Invalid max episodes value."},
        {"dupin 32",
         [](RecordingRule &r) { r.m_dupIn = RecordingDupInTypes(32); },
         "Invalid duplicate scope."},
        {"dupmethod 16",
         [](RecordingRule &r) { r.m_dupMethod = RecordingDupMethodType(16); },
         "Invalid duplicate method."},
        {"transcoder -1", [](RecordingRule &r) { r.m_transcoder = -1; },
         "Invalid transcoder value."},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        RecordingRule rule = ValidRule();
        c.change(rule);
        QString msg = "untouched";
        EXPECT_EQ(rule.IsValid(msg), c.message == nullptr);
        EXPECT_EQ(msg, c.message ? QString(c.message) : QString("untouched"));
    }
}

TEST_F(RecordingRuleTest, PowerSearchCheckRunsOnlyOneReadOnlyStatement)
{
    QString msg;
    RecordingRule good = ValidRule();
    Power(good, "program.title = 'x'");
    RecordingRule bad = ValidRule();
    Power(bad, "program.title = 'x'; DROP TABLE channel");

    // Two readings in a row cost one statement each: the baseline.
    const int q0 = Questions();
    const int q1 = Questions();
    const int step = q1 - q0;
    EXPECT_TRUE(good.IsValid(msg));
    const int q2 = Questions();
    EXPECT_FALSE(bad.IsValid(msg));
    const int q3 = Questions();
    // The good condition was run (in its transaction); the bad never was.
    EXPECT_GT(q2 - q1, step);
    EXPECT_EQ(q3 - q2, step);
    EXPECT_TRUE(schematest::Tables().contains("channel"));

    // A failing condition leaves no transaction behind: this thread's
    // connection still writes.
    RecordingRule broken = ValidRule();
    Power(broken, "program.nosuchcolumn = 1");
    EXPECT_FALSE(broken.IsValid(msg));
    RecordingRule after = ValidRule();
    EXPECT_TRUE(after.Save(false));
}

// ---------------------------------------------------------------------
// The test copy of the rule table

class RecordingRuleCopyTest : public RecordingRuleTest
{
  protected:
    static constexpr const char *kCopy = "rules_test_copy";

    // The lock is one per server, and test processes run side by side:
    // ask whether one of this process's connections holds it (each
    // process has a database of its own).
    bool WeHoldTheLock(void)
    {
        schematest::OtherClient other(Params());
        return other.Value("SELECT (SELECT DB FROM information_schema."
                           "PROCESSLIST WHERE ID = "
                           "IS_USED_LOCK('DiffSchedule'))") ==
               DatabaseName();
    }
};

TEST_F(RecordingRuleCopyTest, SavesGoToTheCopyWhileItIsInUse)
{
    RecordingRule news = SavedRule("News");
    SavedRule("Other");

    news.UseTempTable(true, kCopy);
    EXPECT_TRUE(WeHoldTheLock());
    EXPECT_EQ(news.m_recordTable, kCopy);
    EXPECT_EQ(news.m_tempID, news.m_recordID);
    EXPECT_EQ(Value("SELECT COUNT(*) FROM rules_test_copy"), "2");

    news.m_title = "News (tried)";
    ASSERT_TRUE(news.Save(false));
    EXPECT_EQ(Value(QString("SELECT title FROM rules_test_copy "
                            "WHERE recordid = %1").arg(news.m_recordID)),
              "News (tried)");
    EXPECT_EQ(Value(QString("SELECT title FROM record WHERE recordid = %1")
                        .arg(news.m_recordID)),
              "News");

    // A new rule tried in the copy takes the copy's next id.
    RecordingRule fresh;
    fresh.m_type = kSingleRecord;
    fresh.m_title = "Fresh";
    fresh.UseTempTable(true, kCopy);
    EXPECT_GT(fresh.m_tempID, news.m_recordID);
    EXPECT_EQ(fresh.m_recordID, -1);
    EXPECT_EQ(Value(QString("SELECT title FROM rules_test_copy "
                            "WHERE recordid = %1").arg(fresh.m_tempID)),
              "Fresh");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM record"), "2");
    fresh.UseTempTable(false);

    news.UseTempTable(false);
    EXPECT_FALSE(WeHoldTheLock());
    EXPECT_EQ(news.m_recordTable, "record");
    EXPECT_EQ(news.m_tempID, 0);
    ASSERT_TRUE(news.Save(false));
    EXPECT_EQ(Value(QString("SELECT title FROM record WHERE recordid = %1")
                        .arg(news.m_recordID)),
              "News (tried)");
}

TEST_F(RecordingRuleCopyTest, ACopyInUseElsewhereIsLeftAlone)
{
    Exec("CREATE TABLE rules_test_copy (recordid INT, title VARCHAR(20))");
    Exec("INSERT INTO rules_test_copy VALUES (7, 'theirs')");
    schematest::OtherClient other(Params());
    ASSERT_EQ(other.Value("SELECT GET_LOCK('DiffSchedule', 0)"), "1");

    RecordingRule news = SavedRule("News");
    DebugLogCapture logs;
    news.UseTempTable(true, kCopy);
    const QByteArray log = logs.Collect();

    EXPECT_TRUE(log.contains("Obtaining lock in testRecording")) << log.data();
    EXPECT_EQ(Rows("SELECT recordid, title FROM rules_test_copy"),
              QStringList("7|theirs"));
    EXPECT_EQ(news.m_tempID, 0);
}

TEST_F(RecordingRuleCopyTest, SchemaTablesAndOddNamesAreRefused)
{
    RecordingRule news = SavedRule("News");
    for (const char *name : {"record", "recorded", "Record", "settings",
                             "x; DROP TABLE record", "a`b", "", "9lives"})
    {
        SCOPED_TRACE(name);
        DebugLogCapture logs;
        news.UseTempTable(true, name);
        const QByteArray log = logs.Collect();
        EXPECT_TRUE(log.contains("cannot be the test copy")) << log.data();
        EXPECT_EQ(news.m_recordTable, "record");
        EXPECT_FALSE(WeHoldTheLock());
    }
    EXPECT_EQ(Rows("SELECT title FROM record"), QStringList("News"));
    EXPECT_TRUE(schematest::Tables().contains("recorded"));
}
