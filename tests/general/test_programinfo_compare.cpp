// Whether two records are the same episode, timeslot or showing.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "schemadb.h"
#include "database/msqlquery.h"
#include "programinfo.h"
#include "utctime.h"

namespace
{
// The wire form is the one way to set every compared field at once.
struct Rec
{
    QString title {"News"};
    QString subtitle;
    QString description;
    QString programid;
    uint    chanid {1};
    QString callsign;
    QString start {"2013-04-20T20:00:00"};
    QString end {"2013-04-20T21:00:00"};
    uint    recordid {0};
    uint    parentid {0};
    uint    findid {0};
    RecordingTypes type {kNotRecording};
    RecordingDupMethodType method {kDupCheckSubtitleAndDescription};
    ProgramInfo::CategoryType cattype {ProgramInfo::kCategoryNone};

    ProgramInfo Make(void) const
    {
        QStringList list;
        ProgramInfo().ToStringList(list);
        list[0] = title;
        list[1] = subtitle;
        list[2] = description;
        list[7] = QString::number(chanid);
        list[9] = callsign;
        list[13] = QString::number(Utc(qPrintable(start)).toSecsSinceEpoch());
        list[14] = QString::number(Utc(qPrintable(end)).toSecsSinceEpoch());
        list[15] = QString::number(findid);
        list[22] = QString::number(recordid);
        list[23] = QString::number(type);
        list[25] = QString::number(method);
        list[32] = programid;
        list[39] = QString::number(parentid);
        ProgramInfo p(list);
        p.SetCategoryType(cattype);
        return p;
    }
};

// Puts the authority switch back as the suite found it.
class AuthorityGuard
{
  public:
    ~AuthorityGuard() { SetAuthority(m_old); }
    void SetAuthority(bool on)
    {
        // The only writer is the database check; a table of its own shape
        // drives it either way.
        MSqlQuery q(MSqlQuery::InitCon());
        q.exec("DELETE FROM program");
        q.exec("DELETE FROM recorded");
        q.exec("DELETE FROM oldrecorded");
        if (on)
        {
            q.exec("INSERT INTO oldrecorded (chanid, starttime, programid, "
                   "title) VALUES (1, '2001-01-01 00:00:00', 'a/1', 'x'), "
                   "(1, '2001-01-02 00:00:00', '3', 'y')");
        }
        ProgramInfo::CheckProgramIDAuthorities();
        EXPECT_EQ(ProgramInfo::UsingProgramIDAuthority(), on);
    }

  private:
    bool m_old {ProgramInfo::UsingProgramIDAuthority()};
};

class CompareDB : public SchemaDBFixture
{
};
} // namespace

TEST_F(CompareDB, SameProgramCases)
{
    AuthorityGuard guard;
    struct Case
    {
        const char *name;
        Rec  mine;
        Rec  theirs;
        bool authorities;
        bool same;
    };
    auto rec = [](auto change) { Rec r; change(r); return r; };
    const Case cases[] = {
        {"one record, same rule",
         rec([](Rec &r) { r.type = kOneRecord; r.recordid = 4; r.title = "A"; }),
         rec([](Rec &r) { r.recordid = 4; r.title = "B"; }), true, true},
        {"one record, other rule",
         rec([](Rec &r) { r.type = kOneRecord; r.recordid = 4; }),
         rec([](Rec &r) { r.recordid = 5; }), true, false},
        {"find id against the parent rule",
         rec([](Rec &r) { r.findid = 9; r.recordid = 3; r.title = "A"; }),
         rec([](Rec &r) { r.findid = 9; r.recordid = 8; r.parentid = 3; r.title = "B"; }),
         true, true},
        {"no duplicate check",
         rec([](Rec &r) { r.method = kDupCheckNone; r.programid = "EP0001"; }),
         rec([](Rec &r) { r.programid = "EP0001"; }), true, false},
        {"titles in other case, same id",
         rec([](Rec &r) { r.programid = "EP0001"; r.subtitle = "a"; }),
         rec([](Rec &r) { r.title = "NEWS"; r.programid = "EP0001"; r.subtitle = "b"; }),
         true, true},
        {"titles in other case, other id",
         rec([](Rec &r) { r.programid = "EP0001"; r.subtitle = "a"; }),
         rec([](Rec &r) { r.title = "NEWS"; r.programid = "EP0002"; r.subtitle = "a"; }),
         true, false},
        {"other authorities leave it to the texts",
         rec([](Rec &r) { r.programid = "X/EP1"; r.subtitle = "s"; r.description = "d"; }),
         rec([](Rec &r) { r.programid = "Y/EP1"; r.subtitle = "S"; r.description = "D"; }),
         true, true},
        {"other authorities, other texts",
         rec([](Rec &r) { r.programid = "X/EP1"; r.subtitle = "s"; r.description = "d"; }),
         rec([](Rec &r) { r.programid = "Y/EP1"; r.subtitle = "t"; r.description = "d"; }),
         true, false},
        {"one authority only",
         rec([](Rec &r) { r.programid = "X/EP1"; r.subtitle = "s"; r.description = "d"; }),
         rec([](Rec &r) { r.programid = "EP1"; r.subtitle = "s"; r.description = "d"; }),
         true, true},
        {"same authority, same id",
         rec([](Rec &r) { r.programid = "X/EP1"; }),
         rec([](Rec &r) { r.programid = "X/EP1"; }), true, true},
        {"authorities off",
         rec([](Rec &r) { r.programid = "X/EP1"; r.subtitle = "s"; r.description = "d"; }),
         rec([](Rec &r) { r.programid = "Y/EP1"; r.subtitle = "s"; r.description = "d"; }),
         false, false},
        {"generic series id",
         rec([](Rec &r) { r.programid = "SH120000"; r.cattype = ProgramInfo::kCategorySeries; }),
         rec([](Rec &r) { r.programid = "SH120000"; }), true, false},
        {"empty subtitle under the subtitle check",
         rec([](Rec &r) { r.method = kDupCheckSubtitle; }),
         rec([](Rec &r) { (void)r; }), true, false},
        {"subtitle then description",
         rec([](Rec &r) { r.method = kDupCheckSubtitleThenDescription; r.description = "The trip"; }),
         rec([](Rec &r) { r.subtitle = "the TRIP"; r.description = "other"; }),
         true, true},
        {"subtitle then description, both empty",
         rec([](Rec &r) { r.method = kDupCheckSubtitleThenDescription; }),
         rec([](Rec &r) { (void)r; }), true, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        guard.SetAuthority(c.authorities);
        EXPECT_EQ(c.mine.Make().IsSameProgram(c.theirs.Make()), c.same);
    }
}

TEST(ProgramCompare, TimeslotsAndGenericEntries)
{
    Rec a;
    a.callsign = "BBC";
    Rec overlapping = a;
    overlapping.start = "2013-04-20T20:59:00";
    overlapping.end = "2013-04-20T22:00:00";
    Rec touching = a;
    touching.start = "2013-04-20T21:00:00";
    touching.end = "2013-04-20T22:00:00";
    EXPECT_TRUE(a.Make().IsSameProgramTimeslot(overlapping.Make()));
    EXPECT_FALSE(a.Make().IsSameProgramTimeslot(touching.Make()));

    // Another channel id: the same only by a call sign this record has.
    Rec other = a;
    other.chanid = 2;
    other.title = "NEWS";
    other.callsign = "bbc";
    EXPECT_TRUE(a.Make().IsSameTimeslot(other.Make()));
    Rec nosign = a;
    nosign.callsign.clear();
    Rec nosign2 = other;
    nosign2.callsign.clear();
    EXPECT_FALSE(nosign.Make().IsSameTimeslot(nosign2.Make()));
    EXPECT_FALSE(nosign.Make().IsSameProgramTimeslot(nosign2.Make()));
    Rec later = a;
    later.start = "2013-04-20T20:01:00";
    EXPECT_FALSE(a.Make().IsSameTimeslot(later.Make()));

    // The weak check wants the exact title.
    EXPECT_TRUE(a.Make().IsSameProgramWeakCheck(a.Make()));
    Rec upper = a;
    upper.title = "NEWS";
    EXPECT_FALSE(a.Make().IsSameProgramWeakCheck(upper.Make()));

    struct GenericCase { QString id, sub, desc; ProgramInfo::CategoryType type; bool generic; };
    const GenericCase generics[] = {
        {"", "", "", ProgramInfo::kCategoryNone, true},
        {"", "s", "", ProgramInfo::kCategoryNone, false},
        {"SH120000", "s", "d", ProgramInfo::kCategorySeries, true},
        {"MV120000", "", "", ProgramInfo::kCategoryMovie, false},
        {"SH120001", "", "", ProgramInfo::kCategorySeries, false},
    };
    for (const GenericCase &g : generics)
    {
        SCOPED_TRACE(g.id.toStdString());
        Rec r;
        r.programid = g.id;
        r.subtitle = g.sub;
        r.description = g.desc;
        r.cattype = g.type;
        EXPECT_EQ(r.Make().IsGeneric(), g.generic);
    }
}

TEST_F(CompareDB, AuthoritiesFoundInAllThreeTables)
{
    AuthorityGuard guard;
    MSqlQuery q(MSqlQuery::InitCon());
    for (const char *table : {"program", "recorded", "oldrecorded"})
        ASSERT_TRUE(q.exec(QString("DELETE FROM %1").arg(table)));
    ASSERT_TRUE(q.exec("INSERT INTO program (chanid, starttime, endtime, "
                       "programid, title) VALUES (1, '2001-01-01 00:00:00', "
                       "'2001-01-01 01:00:00', 'a/1', 'x')"));
    ASSERT_TRUE(q.exec("INSERT INTO recorded (chanid, starttime, season, "
                       "episode, inetref, basename, programid) VALUES "
                       "(1, '2001-01-01 00:00:00', 0, 0, '', 'b', 'a/2')"));
    ASSERT_TRUE(q.exec("INSERT INTO oldrecorded (chanid, starttime, programid, "
                       "title) VALUES (1, '2001-01-01 00:00:00', '3', 'x')"));

    DebugLogCapture log;
    ProgramInfo::CheckProgramIDAuthorities();
    EXPECT_TRUE(log.Collect().contains("Found 2 distinct programid authorities"));
    EXPECT_TRUE(ProgramInfo::UsingProgramIDAuthority());

    // One prefix everywhere is no authority at all.
    ASSERT_TRUE(q.exec("DELETE FROM oldrecorded"));
    ProgramInfo::CheckProgramIDAuthorities();
    EXPECT_FALSE(ProgramInfo::UsingProgramIDAuthority());
}
