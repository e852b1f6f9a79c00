// The text map of a record for themed screens, and its values in command
// templates, as text and as the parameters of a command that runs.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

#include "schemadb.h"
#include "scopedtz.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "storage/storagegroup.h"
#include "system/zorvcommandtemplate.h"
#include "recordingtypes.h"
#include "programinfo.h"
#include "utctime.h"

namespace
{
const QDateTime kStart = Utc("2013-04-20T20:00:00");

class TextMapDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        ASSERT_TRUE(m_translator.load(QString(TEST_I18N_DIR) +
                                      "/zorvgeneraltest_en.qm"));
        QCoreApplication::installTranslator(&m_translator);
        for (const auto &kv : {std::make_pair("TimeFormat", "hh:mm"),
                               std::make_pair("DateFormat", "yyyy-MM-dd"),
                               std::make_pair("ShortDateFormat", "MM-dd"),
                               std::make_pair("ChannelFormat", "<num> <sign>"),
                               std::make_pair("LongChannelFormat", "<num> <name>")})
        {
            GetZorvDB()->OverrideSettingForSession(kv.first, kv.second);
            m_overridden << kv.first;
        }
    }
    void TearDown(void) override
    {
        QCoreApplication::removeTranslator(&m_translator);
        for (const QString &key : m_overridden)
            GetZorvDB()->ClearOverrideSettingForSession(key);
    }

    // A recording from 20:00 to 21:00 UTC with every field set.
    static ProgramInfo Recording(void)
    {
        ProgramInfo p("Title", "Sub", "Desc", 2, 5, "S2E5", "Drama", 1051,
                      "5_1", "CALL", "Channel Five", "filt", "Default", "pg",
                      "/rec/1051_20130420200000.ts", "host1", "LiveTV",
                      "SH01", "EP01", "ref", 2, 1073741824ULL, kStart,
                      kStart.addSecs(3600), kStart, kStart.addSecs(3600),
                      0.75F, 1999, 1, 2, QDate(1999, 5, 12),
                      Utc("2013-04-21T10:00:00"), rsRecorded, 7, kDupsInAll,
                      kDupCheckSubtitle, 3, kFlagRepeat, 1, 2, 4);
        return p;
    }

    QTranslator m_translator;
    QStringList m_overridden;
    ScopedTZ    m_tz {"ZTT-1"};   // one hour east of UTC
};
} // namespace

TEST_F(TextMapDB, EveryKeyOfARecording)
{
    QHash<QString, QString> map;
    Recording().ToMap(map);

    const QStringList keys = {
        "title", "subtitle", "titlesubtitle", "description", "season",
        "episode", "s00e00", "00x00", "syndicatedepisode", "category",
        "callsign", "commfree", "outputfilters", "starttime", "startdate",
        "shortstartdate", "endtime", "enddate", "shortenddate", "recstarttime",
        "recstartdate", "recendtime", "recenddate", "startts", "endts",
        "startyear", "endyear", "timedate", "shorttimedate", "starttimedate",
        "shortstarttimedate", "lastmodifiedtime", "lastmodifieddate",
        "lastmodified", "channum", "chanid", "channame", "channel",
        "longchannel", "filesize_str", "filesize", "lenmins", "lentime",
        "rectypechar", "rectype", "rectypestatus", "card", "input",
        "inputname", "recpriority", "recpriority2", "recordinggroup",
        "playgroup", "storagegroup", "programflags", "audioproperties",
        "videoproperties", "subtitleType", "recstatus", "recstatuslong",
        "repeat", "longrepeat", "seriesid", "programid", "inetref", "catType",
        "year", "partnumber", "parttotal", "stars", "numstars", "yearstars",
        "originalairdate", "shortoriginalairdate", "mediatype",
        "mediatypestring"};
    QStringList got = map.keys();
    got.sort();
    QStringList want = keys;
    want.sort();
    EXPECT_EQ(got, want);

    EXPECT_EQ(map["titlesubtitle"], "Title - \"Sub\"");
    EXPECT_EQ(map["starttime"], "21:00");
    EXPECT_EQ(map["startdate"], "2013-04-20");
    EXPECT_EQ(map["shortstartdate"], "04-20");
    EXPECT_EQ(map["recenddate"], "04-20");
    EXPECT_EQ(map["startts"], QString::number(kStart.toSecsSinceEpoch()));
    EXPECT_EQ(map["startyear"], "2013");
    EXPECT_EQ(map["timedate"], "2013-04-20, 21:00 - 22:00");
    EXPECT_EQ(map["shorttimedate"], "04-20, 21:00 - 22:00");
    EXPECT_EQ(map["lastmodified"], "2013-04-21, 11:00");
    EXPECT_EQ(map["channel"], "5_1 CALL");
    EXPECT_EQ(map["longchannel"], "5_1 Channel Five");
    EXPECT_EQ(map["chanid"], "1051");
    EXPECT_EQ(map["commfree"], "0");
    EXPECT_EQ(map["filesize_str"],
              QString("%1 GiB").arg(gCoreContext->GetQLocale().toString(1.0, 'f', 2)));
    EXPECT_EQ(map["lenmins"], "60 minutes");
    EXPECT_EQ(map["lentime"], "1 hour");
    EXPECT_EQ(map["recordinggroup"], "Standard");
    EXPECT_EQ(map["storagegroup"], "Live recordings");
    EXPECT_EQ(map["repeat"], "(Rerun) ");
    EXPECT_EQ(map["longrepeat"], "(Rerun 1999-05-12) ");
    EXPECT_EQ(map["stars"], "8 stars");
    EXPECT_EQ(map["yearstars"], "(1999, 8 stars)");
    EXPECT_EQ(map["originalairdate"], "1999-05-12");
    EXPECT_EQ(map["shortoriginalairdate"], "05-12");
    EXPECT_EQ(map["mediatype"], "recording");
    EXPECT_EQ(map["mediatypestring"], "Recorded file");
    EXPECT_EQ(map["audioproperties"], "1");
    EXPECT_EQ(map["videoproperties"], "2");
    EXPECT_EQ(map["subtitleType"], "4");
    EXPECT_EQ(map["inputname"], QString());
}

TEST_F(TextMapDB, ComputedValues)
{
    struct SeasonCase { uint season, episode; const char *s00e00, *x00; };
    const SeasonCase seasons[] = {
        {0, 5, "s00e05", "0x05"}, {12, 3, "s12e03", "12x03"}, {0, 0, "", ""},
    };
    for (const SeasonCase &c : seasons)
    {
        QStringList wire;
        Recording().ToStringList(wire);
        wire[3] = QString::number(c.season);
        wire[4] = QString::number(c.episode);
        ProgramInfo p(wire);
        QHash<QString, QString> map;
        p.ToMap(map);
        EXPECT_EQ(map["s00e00"], c.s00e00);
        EXPECT_EQ(map["00x00"], c.x00);
        EXPECT_EQ(map["season"], (c.season || c.episode) ? QString::number(c.season) : "");
    }

    struct LengthCase { int minutes; QString lentime; };
    const LengthCase lengths[] = {
        {45, "45 minutes"}, {120, "2 hours"}, {150, "2 hours 30 minutes"},
        {1, "1 minute"},
    };
    for (const LengthCase &c : lengths)
    {
        ProgramInfo p = Recording();
        p.SetRecordingEndTime(kStart.addSecs(c.minutes * 60 + 59));
        QHash<QString, QString> map;
        p.ToMap(map);
        EXPECT_EQ(map["lentime"], c.lentime);
    }

    // Ratings and years.
    ProgramInfo unrated("Film", "", QDateTime(), QDateTime());
    QStringList wire;
    unrated.ToStringList(wire);
    wire[44] = "1999";
    ProgramInfo film(wire);
    QHash<QString, QString> map;
    film.ToMap(map);
    EXPECT_EQ(map["stars"], "");
    EXPECT_EQ(map["numstars"], "0");
    EXPECT_EQ(map["yearstars"], "(1999)");
    wire[44] = "0";
    wire[35] = "0.75";
    ProgramInfo rated(wire);
    rated.ToMap(map, false, 10);
    EXPECT_EQ(map["numstars"], "8");
    EXPECT_EQ(map["yearstars"], "(8 stars)");

    // Movie ids hide the air date; a lower-case prefix does not.
    for (const char *id : {"MV0001", "mv0001"})
    {
        ProgramInfo p = Recording();
        p.SetProgramID(id);
        p.ToMap(map);
        EXPECT_EQ(map["originalairdate"].isEmpty(), QString(id) == "MV0001") << id;
    }

    // Rule and status.
    ProgramInfo planned = Recording();
    planned.SetRecordingRuleType(kSingleRecord);
    planned.SetRecordingStatus(rsWillRecord);
    planned.SetRecordingPriority(2);
    planned.SetRecordingPriority2(-1);
    planned.SetRecordingEndTime(ZorvDate::current().addDays(1));
    planned.ToMap(map);
    EXPECT_EQ(map["rectypestatus"], toString(kSingleRecord) + " +2/-1 " +
                                        toString(rsWillRecord, kSingleRecord));
    ProgramInfo recorded = Recording();
    recorded.SetRecordingRuleType(kSingleRecord);
    recorded.ToMap(map, true);
    EXPECT_EQ(map["rectypestatus"], toString(kSingleRecord) + " -- Record again");
    recorded.SetRecordingRuleType(kNotRecording);
    recorded.ToMap(map, true);
    EXPECT_EQ(map["rectypestatus"], map["rectype"]);

    // Groups: only exact names are translated.
    ProgramInfo group = Recording();
    group.SetStorageGroup("livetv");
    group.SetRecordingGroup("Movies");
    group.ToMap(map);
    EXPECT_EQ(map["storagegroup"], "livetv");
    EXPECT_EQ(map["recordinggroup"], "Movies");

    // Channel texts.
    EXPECT_EQ(group.ChannelText("<num>/<num> <sign>"), "5_1/5_1 CALL");
    EXPECT_EQ(group.ChannelText("plain"), "plain");

    EXPECT_EQ(format_season_and_episode(-1, 2), "");
    EXPECT_EQ(format_season_and_episode(7, 1), "7");
    EXPECT_EQ(format_season_and_episode(7, 2), "07");
    EXPECT_EQ(format_season_and_episode(123, 2), "123");
}

TEST_F(TextMapDB, VideosKeepTheCallersTimes)
{
    ProgramInfo video("/media/film.mkv", "Plot", "Film", "", "", 0, 0, "",
                      90, 1895, "");
    ASSERT_TRUE(video.IsVideoFile());
    QHash<QString, QString> map {{"startts", "keep"}, {"shortstartdate", "keep"}};
    video.ToMap(map);
    EXPECT_EQ(map["startts"], "keep");
    EXPECT_EQ(map["shortstartdate"], "keep");
    EXPECT_EQ(map["startdate"], "");
    EXPECT_EQ(map["recstartdate"], "");
    EXPECT_EQ(map["starttime"], "");
    EXPECT_EQ(map["mediatype"], "video");

    ProgramInfo dated("/media/film.mkv", "Plot", "Film", "", "", 0, 0, "",
                      90, 1999, "");
    dated.ToMap(map);
    EXPECT_EQ(map["startdate"], "1999");
    EXPECT_EQ(map["recstartdate"], "1999");

    struct TypeCase { const char *path; const char *type; };
    for (const TypeCase &c : {TypeCase{"dvd:/x", "dvd"},
                              TypeCase{"bd:/x", "bluraydisc"},
                              TypeCase{"http://x/y", "httpstream"},
                              TypeCase{"rtsp://x/y", "rtspstream"}})
    {
        ProgramInfo p;
        p.SetChanID(0);
        p.SetPathname(c.path);
        p.ToMap(map);
        EXPECT_EQ(map["mediatype"], c.type) << c.path;
    }
}

namespace
{
// A derived record with a placeholder of its own.
class RuleRecord : public ProgramInfo
{
  public:
    using ProgramInfo::ProgramInfo;
    void SubstituteMatches(QString &str) override
    {
        str.replace("%RECID%", "77");
        ProgramInfo::SubstituteMatches(str);
    }
};
} // namespace

TEST_F(TextMapDB, CommandTokens)
{
    TempDir tmp;
    const QString dir = QFileInfo(tmp.WriteFile("1051_20130420200000.ts", "x")).path();
    MSqlQuery q(MSqlQuery::InitCon());
    ASSERT_TRUE(q.exec("DELETE FROM storagegroup"));
    q.prepare("INSERT INTO storagegroup (groupname, hostname, dirname) "
              "VALUES ('LiveTV', :H, :D)");
    q.bindValue(":H", gCoreContext->GetHostName());
    q.bindValue(":D", dir);
    ASSERT_TRUE(q.exec());

    ProgramInfo p = Recording();
    p.SetPathname("1051_20130420200000.ts");
    p.SetScheduledStartTime(Utc("2013-04-20T19:59:00"));
    p.SetScheduledEndTime(Utc("2013-04-20T21:01:00"));

    QString text = "%DIR%/%FILE%|%TITLE%|%SUBTITLE%|%SEASON%|%EPISODE%|"
                   "%SYNDICATEDEPISODE%|%DESCRIPTION%|%HOSTNAME%|%CATEGORY%|"
                   "%RECGROUP%|%PLAYGROUP%|%CHANID%|%INETREF%|%PARTNUMBER%|"
                   "%PARTTOTAL%|%ORIGINALAIRDATE%";
    p.SubstituteMatches(text);
    EXPECT_EQ(text, dir + "/1051_20130420200000.ts|Title|Sub|2|5|S2E5|Desc|"
                          "host1|Drama|Default|pg|1051|ref|1|2|1999-05-12");

    QString times;
    for (const char *name : {"STARTTIME", "ENDTIME", "PROGSTART", "PROGEND"})
        for (const char *form : {"", "ISO", "UTC", "ISOUTC"})
            times += QString("%%1%2%|").arg(name, form);
    p.SubstituteMatches(times);
    EXPECT_EQ(times.toStdString(), std::string(
              "20130420210000|2013-04-20T21:00:00|20130420200000|"
              "2013-04-20T20:00:00Z|"
              "20130420220000|2013-04-20T22:00:00|20130420210000|"
              "2013-04-20T21:00:00Z|"
              "20130420205900|2013-04-20T20:59:00|20130420195900|"
              "2013-04-20T19:59:00Z|"
              "20130420220100|2013-04-20T22:01:00|20130420210100|"
              "2013-04-20T21:01:00Z|"));

    struct Case { QString in, out; };
    gCoreContext->SaveSettingOnHost("BackendServerIP", "192.0.2.1", "elsewhere");
    gCoreContext->SaveSettingOnHost("BackendServerPort", "6543", "elsewhere");
    ProgramInfo bare;
    bare.SetChanID(5);
    bare.SetPathname("zorv://192.0.2.1:6543/5_20130420200000.ts");
    bare.SetHostname("elsewhere");
    const Case cases[] = {
        {"no placeholders", "no placeholders"},
        {"%title% %TITLE% and %TITLE%", "%title% Title and Title"},
        {"%JOBID% %RECID% 100% %%TITLE%", "%JOBID% %RECID% 100% %Title"},
    };
    for (const Case &c : cases)
    {
        QString s = c.in;
        p.SubstituteMatches(s);
        EXPECT_EQ(s, c.out);
    }
    QString remote = "%DIR%|%SEASON%|%ORIGINALAIRDATE%|%FILE%";
    bare.SubstituteMatches(remote);
    EXPECT_EQ(remote, "zorv://192.0.2.1:6543/5_20130420200000.ts|0||"
                      "5_20130420200000.ts");

    // A value that holds a placeholder is inserted as it is.
    ProgramInfo sneaky = Recording();
    sneaky.SetDescription("see %HOSTNAME%");
    QString s = "%DESCRIPTION%";
    sneaky.SubstituteMatches(s);
    EXPECT_EQ(s, "see %HOSTNAME%");
}

TEST_F(TextMapDB, TemplatesTakeValuesAsParameters)
{
    TempDir tmp;
    const QString argfile = tmp.FilePath("args");
    const QString marker = tmp.FilePath("p");

    RuleRecord p;
    p.SetTitle(QString("x'; touch %1; echo '").arg(marker));
    p.SetDescription("$(id)  two  blanks and %TITLE%");

    ZorvCommandTemplate command(
        QString("%1 --argfile0 %2 --title %TITLE% \"--desc=%DESCRIPTION%\" "
                "%RECID% %JOBID% %title%").arg(TEST_CHILD_PATH, argfile));
    p.BindMatches(command);
    EXPECT_EQ(zorv_system(command), 0u);

    QFile f(argfile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> args = f.readAll().split('\0');
    ASSERT_FALSE(args.isEmpty());
    args.removeLast();   // after the last terminator
    ASSERT_EQ(args.size(), 2 + 3 + 3);
    EXPECT_EQ(QString::fromUtf8(args[2]), "--title");
    EXPECT_EQ(QString::fromUtf8(args[3]), p.GetTitle());
    EXPECT_EQ(QString::fromUtf8(args[4]), "--desc=" + p.GetDescription());
    EXPECT_EQ(QString::fromUtf8(args[5]), "77");
    EXPECT_EQ(QString::fromUtf8(args[6]), "%JOBID%");
    EXPECT_EQ(QString::fromUtf8(args[7]), "%title%");
    EXPECT_FALSE(QFile::exists(marker));
    // The values travel as parameters, never in the script.
    EXPECT_FALSE(command.GetScript().contains("touch"));
}
