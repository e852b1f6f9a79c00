// The recording record: its constructors and copies, its rule, the
// changes of its recorded row and the programme on a channel at a time.
#include <gtest/gtest.h>

#include <QMutexLocker>

#include <iterator>

#include "logcapture.h"
#include "masterlink.h"
#include "recordinginfotest.h"
#include "scopedtz.h"

namespace
{
// The fields without a getter of their own.
class RecordInside : public RecordingInfo
{
  public:
    explicit RecordInside(const RecordingInfo &rec) : RecordingInfo(rec) {}
    uint Properties(void) const { return m_properties; }
    QString SyndicatedEpisode(void) const { return m_syndicatedEpisode; }
};

QDateTime At(int day, int hour, int minute, int second = 0)
{
    return QDateTime(QDate(2026, 3, day), QTime(hour, minute, second), Qt::UTC);
}

RecordingInfo LongForm(float stars, const QDate &airdate,
                       const QDateTime &recstart, const QDateTime &recend,
                       uint subtitletype, uint video, uint audio)
{
    return RecordingInfo(
        "News", "Pilot", "Desc", 2, 5, "205", "Newscast", kChanID, "3",
        "NEWS1", "News Channel", "Rec", "Play", "host1", "SG", 2001, 1, 3,
        "EP1", "EP1.5", "ref", ProgramInfo::kCategoryMovie, 7, kStart, kEnd,
        recstart, recend, stars, airdate, true, rsRecorded, true, 40, 12,
        kOverrideRecord, kDupsInPrevious, kDupCheckSubtitle, 4, 5, 6, 738000,
        true, subtitletype, video, audio, true, -7, 9);
}
} // namespace

TEST(RecordingInfoFields, LongFormCleansItsValues)
{
    struct Case
    {
        const char *what;
        float       stars;
        QDate       airdate;
        QDateTime   recstart, recend;
        uint        subtitletype, video, audio;
        float       wantStars;
        QDate       wantAirdate;
        QDateTime   wantRecStart, wantRecEnd;
        uint        wantProperties;
    };
    const QDateTime early = kStart.addSecs(-60);
    const QDateTime late = kEnd.addSecs(120);
    const Case kCases[] = {
        {"stars above the range", 1.7F, QDate(1940, 1, 1), early, late, 0, 0,
         0, 1.0F, QDate(1940, 1, 1), early, late, 0},
        {"stars below the range", -0.5F, QDate(1939, 12, 31), early, late, 2,
         0, 0, 0.0F, QDate(), early, late, 0x4000},
        {"start at the end", 0.25F, QDate(), kEnd, kEnd, 1, 0x3, 0x5, 0.25F,
         QDate(), kStart, kEnd, 0x20c5},
        {"start after the end", 0.5F, QDate(2001, 9, 1), late, early, 0, 0x3f,
         0x3f, 0.5F, QDate(2001, 9, 1), kStart, kEnd, 0xfff},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        RecordInside rec(LongForm(c.stars, c.airdate, c.recstart, c.recend,
                                  c.subtitletype, c.video, c.audio));
        EXPECT_FLOAT_EQ(rec.GetStars(), c.wantStars);
        EXPECT_EQ(rec.GetOriginalAirDate(), c.wantAirdate);
        EXPECT_EQ(rec.GetRecordingStartTime(), c.wantRecStart);
        EXPECT_EQ(rec.GetRecordingEndTime(), c.wantRecEnd);
        EXPECT_EQ(rec.Properties(), c.wantProperties);
    }

    // Every other argument lands in its own field.
    RecordInside rec(LongForm(0.5F, QDate(), early, late, 0, 0, 0));
    EXPECT_EQ(rec.SyndicatedEpisode(), "205");
    EXPECT_EQ(rec.GetHostname(), "host1");
    EXPECT_EQ(rec.GetStorageGroup(), "SG");
    EXPECT_EQ(rec.GetYearOfInitialRelease(), 2001);
    EXPECT_EQ(rec.GetPartNumber(), 1);
    EXPECT_EQ(rec.GetPartTotal(), 3);
    EXPECT_EQ(rec.GetCategoryType(), ProgramInfo::kCategoryMovie);
    EXPECT_EQ(rec.GetRecordingPriority(), 7);
    EXPECT_TRUE(rec.IsRepeat());
    EXPECT_TRUE(rec.IsReactivated());
    EXPECT_TRUE(rec.IsCommercialFree());
    EXPECT_EQ(rec.GetRecordingRuleID(), 40u);
    EXPECT_EQ(rec.GetParentRecordingRuleID(), 12u);
    EXPECT_EQ(rec.GetRecordingRuleType(), kOverrideRecord);
    EXPECT_EQ(rec.GetDuplicateCheckSource(), kDupsInPrevious);
    EXPECT_EQ(rec.GetDuplicateCheckMethod(), kDupCheckSubtitle);
    EXPECT_EQ(rec.GetSourceID(), 4u);
    EXPECT_EQ(rec.GetInputID(), 5u);
    EXPECT_EQ(rec.GetCardID(), 6u);
    EXPECT_EQ(rec.GetFindID(), 738000u);
    // The earlier status is its own field: the status stays the base's.
    EXPECT_EQ(rec.m_previousStatus, rsRecorded);
    EXPECT_EQ(rec.GetRecordingStatus(), rsUnknown);
    EXPECT_EQ(rec.m_extraStatus, 0);
    EXPECT_TRUE(rec.m_extraFlag);
    EXPECT_EQ(rec.m_extraValue1, -7);
    EXPECT_EQ(rec.m_extraValue2, 9u);
    EXPECT_EQ(rec.GetDesiredStartTime(), kStart);
    EXPECT_EQ(rec.GetDesiredEndTime(), kEnd);
    EXPECT_EQ(rec.GetChannelPlaybackFilters(), "");

    RecordingInfo shortForm(
        "News", "Pilot", "Desc", 2, 5, "Newscast", kChanID, "3", "NEWS1",
        "News Channel", "Rec", "Play", "EP1", "EP1.5", "ref", -3, kStart, kEnd,
        early, late, rsWillRecord, 40, kAllRecord, kDupsInAll, kDupCheckNone,
        738000, true);
    EXPECT_EQ(shortForm.GetRecordingStatus(), rsWillRecord);
    EXPECT_EQ(shortForm.GetRecordingPriority(), -3);
    EXPECT_EQ(shortForm.GetRecordingRuleType(), kAllRecord);
    EXPECT_EQ(shortForm.GetDuplicateCheckMethod(), kDupCheckNone);
    EXPECT_EQ(shortForm.GetFindID(), 738000u);
    EXPECT_TRUE(shortForm.IsCommercialFree());
    EXPECT_EQ(shortForm.GetRecordingStartTime(), early);
    EXPECT_EQ(shortForm.GetDesiredEndTime(), kEnd);
}

TEST(RecordingInfoFields, DesiredTimesFollowHowTheRecordWasMade)
{
    ProgramInfo prog("News", kChanID, kStart, kEnd);

    RecordingInfo fromProgram(prog);
    EXPECT_EQ(fromProgram.GetDesiredStartTime(), kStart);
    EXPECT_EQ(fromProgram.GetDesiredEndTime(), kEnd);

    // Assignment from a plain program resets what it does not carry.
    RecordingInfo assigned = Showing();
    assigned.m_extraValue1 = 5;
    assigned.m_previousStatus = rsRecorded;
    assigned = prog;
    EXPECT_FALSE(assigned.GetDesiredStartTime().isValid());
    EXPECT_FALSE(assigned.GetDesiredEndTime().isValid());
    EXPECT_EQ(assigned.m_extraValue1, 0);
    EXPECT_EQ(assigned.m_previousStatus, rsUnknown);
    EXPECT_EQ(assigned.GetTitle(), prog.GetTitle());

    // From the wire, the desired times are the scheduled ones read.
    QStringList wire;
    Showing().ToStringList(wire);
    wire << "next";
    QStringList::const_iterator it = wire.cbegin();
    RecordingInfo fromWire(it, wire.cend());
    EXPECT_EQ(*it, "next");
    EXPECT_EQ(fromWire.GetSubtitle(), "Pilot");
    EXPECT_EQ(fromWire.GetDesiredStartTime(), kStart);
    EXPECT_EQ(fromWire.GetDesiredEndTime(), kEnd);

    // A copy carries the added values; a clone with the flag keeps its own.
    RecordingInfo source = Showing();
    source.m_extraStatus = 4;
    source.SetDesiredEndTime(kEnd.addSecs(60));
    RecordingInfo copy(source);
    EXPECT_EQ(copy.m_extraStatus, 4);
    EXPECT_EQ(copy.GetDesiredEndTime(), kEnd.addSecs(60));
    RecordingInfo mine = Showing();
    mine.m_extraStatus = 9;
    mine.clone(source, true);
    EXPECT_EQ(mine.m_extraStatus, 9);
    EXPECT_EQ(mine.GetDesiredEndTime(), kEnd);
    mine.clear();
    EXPECT_EQ(mine.m_extraStatus, 0);
    EXPECT_FALSE(mine.GetDesiredStartTime().isValid());

    EXPECT_EQ(Showing().MakeUniqueSchedulerKey(),
              "1001_2026-03-01T20:00:00Z");
}

// ------------------------------------------------------------ the rule

class RecordingInfoRuleTest : public RecordingInfoTest
{
};

TEST_F(RecordingInfoRuleTest, CopiesNeverShareTheRule)
{
    ShowingFields f;
    f.recordid = AddRule(kAllRecord);
    f.rectype = kAllRecord;
    RecordingInfo rec = Showing(f);
    ASSERT_EQ(rec.GetProgramRecordingStatus(), kAllRecord);
    // A change in memory tells a kept rule from a reloaded one.
    rec.GetRecordingRule()->m_recPriority = 99;

    RecordingInfo copy(rec);
    EXPECT_NE(copy.GetRecordingRule(), rec.GetRecordingRule());
    EXPECT_EQ(copy.GetRecordingRule()->m_recPriority, 0);
    copy = rec;
    EXPECT_NE(copy.GetRecordingRule(), rec.GetRecordingRule());

    // The same showing keeps its rule, another showing drops it.
    RecordingInfo same = Showing(f);
    rec.clone(same);
    EXPECT_EQ(rec.GetRecordingRule()->m_recPriority, 99);
    rec = static_cast<const ProgramInfo &>(same);
    EXPECT_EQ(rec.GetRecordingRule()->m_recPriority, 99);

    ShowingFields later = f;
    later.recstart = kStart.addSecs(60);
    rec.clone(Showing(later));
    EXPECT_EQ(rec.GetRecordingRule()->m_recPriority, 0);

    rec.GetRecordingRule()->m_recPriority = 99;
    rec.clear();
    EXPECT_EQ(rec.GetRecordingRule()->m_recordID, 0);
}

TEST_F(RecordingInfoRuleTest, RuleSwitchesAndStateChanges)
{
    RecordingRule jobs;
    jobs.m_type = kAllRecord;
    jobs.m_title = "News";
    jobs.m_autoCommFlag = true;
    jobs.m_autoUserJob3 = true;
    jobs.m_autoTranscode = false;
    jobs.m_autoMetadataLookup = false;
    jobs.m_autoUserJob1 = jobs.m_autoUserJob2 = jobs.m_autoUserJob4 = false;
    jobs.m_recProfile = "High Quality";
    ASSERT_TRUE(jobs.Save(false));
    ShowingFields f;
    f.recordid = uint(jobs.m_recordID);
    RecordingInfo withRule = Showing(f);
    EXPECT_EQ(withRule.GetAutoRunJobs(), 0x402);
    EXPECT_EQ(withRule.GetProgramRecordingProfile(), "High Quality");

    // An id the record lost comes back from its rule.
    withRule.SetRecordingRuleID(0);
    EXPECT_EQ(withRule.getRecordID(), jobs.m_recordID);
    EXPECT_EQ(withRule.GetRecordingRuleID(), uint(jobs.m_recordID));

    withRule.ApplyRecordRecPriorityChange(-2);
    EXPECT_EQ(Value(QString("SELECT recpriority FROM record WHERE recordid = %1")
                        .arg(jobs.m_recordID)),
              "-2");

    // A showing without a rule records once, then not at all.
    RecordingInfo rec = Showing();
    EXPECT_EQ(rec.GetProgramRecordingStatus(), kNotRecording);
    TakeReschedules();
    rec.QuickRecord();
    const int id = rec.getRecordID();
    ASSERT_GT(id, 0);
    EXPECT_EQ(Rows(QString("SELECT type, title, station FROM record "
                           "WHERE recordid = %1").arg(id)),
              QStringList("1|News|NEWS1"));
    rec.QuickRecord();   // already recording: nothing changes
    EXPECT_EQ(Value("SELECT COUNT(*) FROM record WHERE title = 'News'"), "2");

    rec.ApplyRecordStateChange(kNotRecording, true);
    EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM record WHERE recordid = %1")
                        .arg(id)),
              "0");
    const QList<QStringList> requests = TakeReschedules();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0],
              QStringList(QString("MATCH %1 0 0 - SaveRule News").arg(id)));
    EXPECT_EQ(requests[1],
              QStringList(QString("MATCH %1 0 0 - DeleteRule News").arg(id)));

    // An override of a stored rule is a rule of its own under the parent.
    RecordingInfo overridden = Showing(f);
    overridden.ApplyRecordStateChange(kDontRecord, true);
    EXPECT_EQ(Rows(QString("SELECT type FROM record WHERE parentid = %1")
                       .arg(jobs.m_recordID)),
              QStringList("8"));
    // Unsaved, the change stays in memory.
    RecordingInfo unsaved = Showing(f);
    unsaved.ApplyRecordStateChange(kOverrideRecord, false);
    EXPECT_EQ(unsaved.GetProgramRecordingStatus(), kOverrideRecord);
    EXPECT_EQ(Value(QString("SELECT COUNT(*) FROM record WHERE parentid = %1")
                        .arg(jobs.m_recordID)),
              "1");
}

// ------------------------------------------------- the recorded row

class RecordingInfoRowTest : public RecordingInfoTest
{
  protected:
    void SetUp() override
    {
        RecordingInfoTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        Exec("INSERT INTO recorded (chanid, starttime, endtime, title, "
             "subtitle, description, basename, recgroup, playgroup, "
             "storagegroup, transcoder, recordid) VALUES (1001, "
             "'2026-03-01 20:00:00', '2026-03-01 20:30:00', 'News', 'Pilot', "
             "'Old text', '1001_20260301200000.mpg', 'Kids', 'Slow', 'SG', "
             "5, 0)");
        m_rec.SetPathname("/rec/1001_20260301200000.mpg");
    }

    static QString Column(const QString &column)
    {
        return Value(QString("SELECT %1 FROM recorded WHERE chanid = 1001")
                         .arg(column));
    }

    RecordingInfo m_rec {Showing()};
};

TEST_F(RecordingInfoRowTest, GroupAndTitleChangesAreStoredAndAnnounced)
{
    TakeNotices();
    m_rec.ApplyRecordRecGroupChange("");
    m_rec.ApplyRecordPlayGroupChange("Fast");
    m_rec.ApplyStorageGroupChange(QString());
    EXPECT_EQ(Column("CONCAT('[', recgroup, '|', playgroup, '|', "
                     "storagegroup, ']')"),
              "[|Fast|]");
    EXPECT_EQ(m_rec.GetRecordingGroup(), "");
    EXPECT_EQ(m_rec.GetPlaybackGroup(), "Fast");

    // A null description keeps the stored one; an empty one clears it.
    m_rec.ApplyRecordRecTitleChange("News!", QString(), QString());
    EXPECT_EQ(Column("CONCAT(title, '|', subtitle, '|', description)"),
              "News!||Old text");
    EXPECT_EQ(m_rec.GetDescription(), "The first one.");
    m_rec.ApplyRecordRecTitleChange("News", "Two", "");
    EXPECT_EQ(Column("CONCAT(title, '|', subtitle, '|', description)"),
              "News|Two|");
    EXPECT_EQ(m_rec.GetDescription(), "");

    // The updater may fold the changes into fewer notices.
    const QStringList notices = TakeNotices();
    EXPECT_FALSE(notices.isEmpty());
    for (const QString &notice : notices)
        EXPECT_EQ(notice, "MASTER_UPDATE_PROG_INFO 1001 2026-03-01T20:00:00Z");

    // A failed statement is reported and the record still changes.
    Exec("ALTER TABLE recorded CHANGE recgroup recgroup_gone varchar(32)");
    DebugLogCapture log;
    m_rec.ApplyRecordRecGroupChange("Late");
    EXPECT_TRUE(log.Collect().contains("DB Error (RecGroup update)"));
    Exec("ALTER TABLE recorded CHANGE recgroup_gone recgroup varchar(32) "
         "NOT NULL DEFAULT 'Default'");
    EXPECT_EQ(m_rec.GetRecordingGroup(), "Late");
    EXPECT_EQ(TakeNotices().size(), 1);
}

TEST_F(RecordingInfoRowTest, TranscoderProfileByName)
{
    Exec("INSERT INTO profilegroups (id, name) VALUES (3, 'Transcoders'), "
         "(4, 'Software Encoders')");
    Exec("INSERT INTO recordingprofiles (id, name, profilegroup) VALUES "
         "(31, 'High', 3), (41, 'Low', 4)");

    struct Case
    {
        const char *profile;
        const char *stored;
        bool        logged;
    };
    const Case kCases[] = {
        {"Default", "5", false},
        {"High", "31", false},
        {"Low", "31", true},   // not a transcoder profile
        {"Missing", "31", true},
        {"Autodetect", "0", false},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.profile);
        DebugLogCapture log;
        m_rec.ApplyTranscoderProfileChange(c.profile);
        EXPECT_EQ(log.Collect().contains(
                      "ProgramInfo: unable to query transcoder profile ID"),
                  c.logged);
        EXPECT_EQ(Column("transcoder"), c.stored);
    }
    m_rec.ApplyTranscoderProfileChangeById(41);
    EXPECT_EQ(Column("transcoder"), "41");
    EXPECT_TRUE(TakeNotices().isEmpty());
}

TEST_F(RecordingInfoRowTest, RuleIdOfTheRecording)
{
    const int parent = AddRule(kAllRecord);
    const int own = AddRule(kOverrideRecord, parent);

    struct Case
    {
        const char    *what;
        uint           recordid, parentid;
        RecordingTypes rectype;
        int            stored;
    };
    const Case kCases[] = {
        {"an override", uint(own), uint(parent), kOverrideRecord, parent},
        {"a rule of its own", uint(parent), 0, kAllRecord, parent},
        {"no rule", 0, 0, kNotRecording, 0},
    };
    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        Exec("UPDATE recorded SET recordid = 777");
        ShowingFields f;
        f.recordid = c.recordid;
        f.parentid = c.parentid;
        f.rectype = c.rectype;
        RecordingInfo rec = Showing(f);
        rec.ApplyRecordRecID();
        EXPECT_EQ(Column("recordid"), QString::number(c.stored));
    }
}

TEST_F(RecordingInfoRowTest, SubstitutesItsOwnPlaceholdersFirst)
{
    const int parent = AddRule(kAllRecord);
    const int own = AddRule(kOverrideRecord, parent);
    ShowingFields f;
    f.recordid = uint(own);
    f.parentid = uint(parent);
    f.rectype = kOverrideRecord;
    f.recstatus = rsRecorded;
    f.findid = 738000;
    RecordingInfo rec = Showing(f);

    QString text = "%RECID% %PARENTID% %FINDID% %RECSTATUS% %RECTYPE% "
                   "%REACTIVATE% %TITLE% %recid% %CHANID%";
    rec.SubstituteMatches(text);
    EXPECT_EQ(text, QString("%1 %2 738000 -3 7 0 News %recid% 1001")
                        .arg(own)
                        .arg(parent));

    f.reactivate = true;
    RecordingInfo again = Showing(f);
    QString flag = "%REACTIVATE%";
    again.SubstituteMatches(flag);
    EXPECT_EQ(flag, "1");
}

// ------------------------------------------ programme on a channel at a time

// The guide query and the half-hour rounding are in UTC: a zone half an
// hour off shows any use of local time.
class RecordingInfoAtTimeTest : public RecordingInfoTest
{
  protected:
    void SetUp() override
    {
        RecordingInfoTest::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        Override("UnknownTitle", "Unknown Show");
        QMutexLocker locker(&ProgramInfo::staticDataLock);
        RecordingInfo::unknownTitle.clear();
    }

    static void AddProgram(const QString &title, const QDateTime &start,
                           const QDateTime &end)
    {
        Exec(QString("INSERT INTO program (chanid, starttime, endtime, title, "
                     "subtitle, description, category, airdate, stars, "
                     "previouslyshown) VALUES (1001, '%1', '%2', '%3', '', "
                     "'', '', 0, 0, 0)")
                 .arg(DbTime(start), DbTime(end), title));
    }

    ScopedTZ m_tz {"ZTT-5:30"};
};

TEST_F(RecordingInfoAtTimeTest, FindsOrMakesUpTheProgramme)
{
    struct Guide
    {
        const char *title;
        QDateTime   start, end;
    };
    struct Case
    {
        const char               *what;
        QList<Guide>              guide;
        uint                      chanid;
        QDateTime                 desired;
        bool                      genUnknown;
        uint                      maxHours;
        RecordingInfo::LoadStatus status;
        const char               *title;
        QDateTime                 start, end;
        bool                      desiredSet;
    };
    const Guide evening {"Evening", At(1, 19, 30), At(1, 20, 30)};
    const Case kCases[] = {
        {"a guide programme", {evening}, kChanID, At(1, 20, 0, 10), true, 0,
         RecordingInfo::kLoadGuideProgram, "Evening", At(1, 19, 30),
         At(1, 20, 30), false},
        {"one that begins later in the minute",
         {{"Late", At(1, 20, 0, 30), At(1, 21, 0)}}, kChanID,
         At(1, 20, 0, 10), false, 0, RecordingInfo::kLoadGuideProgram, "Late",
         At(1, 20, 0, 30), At(1, 21, 0), false},
        {"a long one capped",
         {{"Night", At(1, 19, 30), At(2, 2, 0)}}, kChanID, At(1, 20, 0, 10),
         false, 1, RecordingInfo::kLoadGuideProgram, "Night", At(1, 19, 30),
         At(1, 21, 0, 10), false},
        {"a short one under the cap", {evening}, kChanID, At(1, 20, 0, 10),
         false, 1, RecordingInfo::kLoadGuideProgram, "Evening", At(1, 19, 30),
         At(1, 20, 30), false},
        {"none, not for live TV", {}, kChanID, At(1, 20, 0, 10), false, 0,
         RecordingInfo::kLoadUnknownZeroLength, "Unknown Show",
         At(1, 20, 0, 10), At(1, 20, 0, 10), false},
        {"none, to the half hour", {}, kChanID, At(1, 20, 44, 10), true, 0,
         RecordingInfo::kLoadUnknownForLiveTV, "Unknown Show",
         At(1, 20, 44, 10), At(1, 21, 0), true},
        {"none, to the next programme",
         {{"Next", At(1, 20, 50), At(1, 21, 30)}}, kChanID, At(1, 20, 44, 10),
         true, 0, RecordingInfo::kLoadUnknownForLiveTV, "Unknown Show",
         At(1, 20, 44, 10), At(1, 20, 50), true},
        {"none, a minute is too short", {}, kChanID, At(1, 20, 59, 30), true,
         0, RecordingInfo::kLoadUnknownForLiveTV, "Unknown Show",
         At(1, 20, 59, 30), At(1, 21, 30), true},
        {"an unknown channel", {evening}, 999, At(1, 20, 44, 10), true, 0,
         RecordingInfo::kLoadNothing, "", At(1, 20, 44, 10), At(1, 20, 44, 10),
         false},
    };

    MasterLink link;
    link.Fake().SetHandler([](const QStringList &request) {
        return request.value(0) == "QUERY_GETALLPENDING"
                   ? QStringList {"0", "0"}
                   : QStringList("OK");
    });

    for (const Case &c : kCases)
    {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM program");
        for (const Guide &g : c.guide)
            AddProgram(g.title, g.start, g.end);

        RecordingInfo::LoadStatus status = RecordingInfo::kLoadGuideProgram;
        RecordingInfo rec(c.chanid, c.desired, c.genUnknown, c.maxHours,
                          &status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(rec.GetTitle(), c.title);
        EXPECT_EQ(rec.GetScheduledStartTime(), c.start);
        EXPECT_EQ(rec.GetRecordingStartTime(), c.start);
        EXPECT_EQ(rec.GetScheduledEndTime(), c.end);
        EXPECT_EQ(rec.GetRecordingEndTime(), c.end);
        EXPECT_EQ(rec.GetDesiredStartTime(),
                  c.desiredSet ? c.start : QDateTime());
        EXPECT_EQ(rec.GetDesiredEndTime(), c.desiredSet ? c.end : QDateTime());
        if (c.status != RecordingInfo::kLoadNothing)
        {
            EXPECT_EQ(rec.GetChanID(), kChanID);
            EXPECT_EQ(rec.GetChannelSchedulingID(), "NEWS1");
        }
    }

    // The channel's own values come with a made-up programme.
    Exec("DELETE FROM program");
    Exec("UPDATE channel SET commmethod = -2");
    RecordingInfo unknown(kChanID, At(1, 20, 0), true);
    EXPECT_TRUE(unknown.IsCommercialFree());
    EXPECT_EQ(unknown.GetChanNum(), "3");
    EXPECT_EQ(unknown.GetChannelName(), "News Channel");
    EXPECT_EQ(unknown.GetChannelPlaybackFilters(), "filt");

    int pending = 0;
    for (const QStringList &request : link.Commands())
        pending += request == QStringList("QUERY_GETALLPENDING");
    EXPECT_EQ(pending, int(std::size(kCases)) + 1);
}
