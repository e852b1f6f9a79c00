// Recording keys, recording file names and loading a recording's rows.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "schemadb.h"
#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "programinfo.h"
#include "utctime.h"

namespace
{
const QDateTime kStart = Utc("2013-04-20T18:30:00");
const QDateTime kSentinel = Utc("2001-01-01T00:00:00");
} // namespace

TEST(RecordingKey, MadeFromUtcAndParsedBack)
{
    EXPECT_EQ(ProgramInfo::MakeUniqueKey(1051, kStart),
              "1051_2013-04-20T18:30:00Z");
    // The same instant held in another zone gives the same key.
    EXPECT_EQ(ProgramInfo::MakeUniqueKey(1051, kStart.toOffsetFromUtc(7200)),
              "1051_2013-04-20T18:30:00Z");
    EXPECT_EQ(ProgramInfo::MakeUniqueKey(1051, QDateTime()), "1051_");

    struct Case { const char *key; bool ok; uint chanid; };
    const Case cases[] = {
        {"1051_2013-04-20T18:30:00Z", true, 1051},
        {"1051_20130420183000", true, 1051},
        {"1051", false, 77},
        {"1051_a_b", false, 77},
        {"0_20130420183000", false, 0},
        {"1051_not-a-time", false, 1051},
        {"1051_", false, 1051},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.key);
        uint chanid = 77;
        QDateTime start = kSentinel;
        EXPECT_EQ(ProgramInfo::ExtractKey(c.key, chanid, start), c.ok);
        EXPECT_EQ(chanid, c.chanid);
        if (c.ok)
        {
            EXPECT_EQ(start, kStart);
            EXPECT_EQ(start.timeSpec(), Qt::UTC);
        }
    }
}

TEST(RecordingKey, FromRecordingFileNames)
{
    // The channel id is written before the later checks: callers must
    // look at the result, and these rows show exactly what they would see.
    struct Case { const char *path; bool ok; uint chanid; bool timeWritten; };
    const Case cases[] = {
        {"1051_20130420183000.mpg", true, 1051, true},
        {"zorv://host:6543/1051_20130420183000.mpg", true, 1051, true},
        {"/video/1051_20130420183000.mpg.old", true, 1051, true},
        {"/dir/movie.mkv", false, 77, false},
        {"/dir/my_movie.mkv", false, 0, false},
        {"a_b_c.mpg", false, 77, false},
        {"/dir/", false, 77, false},
        {"1051_garbage.mpg", false, 1051, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path);
        uint chanid = 77;
        QDateTime start = kSentinel;
        EXPECT_EQ(ProgramInfo::ExtractKeyFromPathname(c.path, chanid, start),
                  c.ok);
        EXPECT_EQ(chanid, c.chanid);
        if (c.ok)
        {
            EXPECT_EQ(start, kStart);
        }
        else if (!c.timeWritten)
        {
            EXPECT_EQ(start, kSentinel);
        }
    }
}

namespace
{
class IdentityDB : public SchemaDBFixture
{
  protected:
    void SetUp(void) override
    {
        SchemaDBFixture::SetUp();
        for (const char *table : {"recorded", "recordedprogram", "record",
                                  "channel"})
            Exec(QString("DELETE FROM %1").arg(table));
        Exec("INSERT INTO channel (chanid, channum, callsign, name, "
             "outputfilters, commmethod, sourceid) VALUES "
             "(1051, '5_1', 'CALL', 'Channel Five', 'filt', -2, 1)");
        Exec("INSERT INTO record (recordid, dupin, dupmethod) "
             "VALUES (7, 4, 2)");
        Exec("INSERT INTO recordedprogram (chanid, starttime, endtime, airdate, "
             "audioprop, videoprop, subtitletypes, syndicatedepisodenumber, "
             "partnumber, parttotal) VALUES (1051, '2013-04-20 18:29:00', "
             "'2013-04-20 19:29:00', 1999, 'STEREO,DOLBY', 'HDTV,1080', "
             "'NORMAL', 'S1E2', 1, 2)");
        // Every column of the recorded row holds a value that shows.
        Exec("INSERT INTO recorded (chanid, starttime, endtime, title, subtitle, "
             "description, season, episode, category, hostname, bookmark, "
             "editing, cutlist, autoexpire, commflagged, recgroup, recordid, "
             "seriesid, programid, inetref, lastmodified, filesize, stars, "
             "previouslyshown, originalairdate, preserve, findid, "
             "deletepending, transcoder, recpriority, basename, progstart, "
             "progend, playgroup, transcoded, watched, storagegroup) VALUES "
             "(1051, '2013-04-20 18:30:00', '2013-04-20 19:30:00', 'Title', "
             "'Sub', 'Desc', 2, 5, 'Drama', 'host1', 1, 0, 1, 1, 1, 'Movies', 7, "
             "'SH01', 'EP01', 'ref', '2013-04-21 10:00:00', 123456789012, 0.75, "
             "1, '1999-05-12', 1, 42, 1, 3, -7, '1051_20130420183000.ts', "
             "'2013-04-20 18:29:00', '2013-04-20 19:29:00', 'pg', 1, 1, 'sg')");
    }

    static void Exec(const QString &statement)
    {
        MSqlQuery q(MSqlQuery::InitCon());
        EXPECT_TRUE(q.exec(statement)) << statement.toStdString() << ": "
                                       << q.lastError().text().toStdString();
    }
};

// Sets local state that a load of another recording must not keep.
void Dirty(ProgramInfo &p)
{
    p.SetLocalState(3, 4, "note");
    p.SetInUsePurpose("player");
    p.SetAvailableStatus(asDeleted, "test");
    p.SetCardID(9);
    p.SetInputID(8);
    p.SetSourceID(6);
    p.SetRecordingRuleType(kWeeklyRecord);
    p.SetCategoryType(ProgramInfo::kCategoryMovie);
}
} // namespace

TEST_F(IdentityDB, LoadFillsEveryColumn)
{
    ProgramInfo p(1051, kStart);
    EXPECT_EQ(p.GetTitle(), "Title");
    EXPECT_EQ(p.GetSubtitle(), "Sub");
    EXPECT_EQ(p.GetDescription(), "Desc");
    EXPECT_EQ(p.GetSeason(), 2u);
    EXPECT_EQ(p.GetEpisode(), 5u);
    EXPECT_EQ(p.GetCategory(), "Drama");
    EXPECT_EQ(p.GetChanID(), 1051u);
    EXPECT_EQ(p.GetChanNum(), "5_1");
    EXPECT_EQ(p.GetChannelSchedulingID(), "CALL");
    EXPECT_EQ(p.GetChannelName(), "Channel Five");
    EXPECT_EQ(p.GetChannelPlaybackFilters(), "filt");
    EXPECT_EQ(p.GetRecordingGroup(), "Movies");
    EXPECT_EQ(p.GetPlaybackGroup(), "pg");
    EXPECT_EQ(p.GetStorageGroup(), "sg");
    EXPECT_EQ(p.GetPathname(), "1051_20130420183000.ts");
    EXPECT_TRUE(p.IsRecording());
    EXPECT_EQ(p.GetHostname(), "host1");
    EXPECT_EQ(p.GetRecordingPriority(), -7);
    EXPECT_EQ(p.GetSeriesID(), "SH01");
    EXPECT_EQ(p.GetProgramID(), "EP01");
    EXPECT_EQ(p.GetInetRef(), "ref");
    EXPECT_EQ(p.GetFilesize(), 123456789012u);
    EXPECT_EQ(p.GetScheduledStartTime(), Utc("2013-04-20T18:29:00"));
    EXPECT_EQ(p.GetScheduledStartTime().timeSpec(), Qt::UTC);
    EXPECT_EQ(p.GetScheduledEndTime(), Utc("2013-04-20T19:29:00"));
    EXPECT_EQ(p.GetRecordingStartTime(), kStart);
    EXPECT_EQ(p.GetRecordingEndTime(), Utc("2013-04-20T19:30:00"));
    EXPECT_FLOAT_EQ(p.GetStars(), 0.75F);
    EXPECT_EQ(p.GetYearOfInitialRelease(), 1999);
    EXPECT_EQ(p.GetOriginalAirDate(), QDate(1999, 5, 12));
    EXPECT_EQ(p.GetLastModifiedTime(), Utc("2013-04-21T10:00:00"));
    EXPECT_EQ(p.GetRecordingRuleID(), 7u);
    EXPECT_EQ(p.GetFindID(), 42u);
    EXPECT_EQ(p.GetDuplicateCheckSource(), RecordingDupInTypes(4));
    EXPECT_EQ(p.GetDuplicateCheckMethod(), RecordingDupMethodType(2));
    EXPECT_EQ(p.GetPartNumber(), 1);
    EXPECT_EQ(p.GetPartTotal(), 2);
    EXPECT_EQ(p.GetRecordingStatus(), rsRecorded);
    EXPECT_EQ(p.GetAudioProperties(), uint(kAudioStereo | kAudioDolby));
    EXPECT_EQ(p.GetVideoProperties(), uint(kVideoHDTV | kVideo1080));
    EXPECT_EQ(p.GetSubtitleType(), uint(kSubtitleNormal));
    EXPECT_EQ(p.GetProgramFlags() & ~kProgramInfoTypeMask,
              uint32_t(kFlagChanCommFree | kFlagCommFlagged | kFlagRepeat |
                       kFlagTranscoded | kFlagDeletePending | kFlagPreserved |
                       kFlagCutList | kFlagAutoExpire | kFlagBookmark |
                       kFlagWatched));
    EXPECT_EQ(p.MakeUniqueKey(), "1051_2013-04-20T18:30:00Z");
}

TEST_F(IdentityDB, DeletedChannelAndClampedValues)
{
    Exec("DELETE FROM channel");
    ProgramInfo p(1051, kStart);
    EXPECT_EQ(p.GetChanNum(), "#1051");
    EXPECT_EQ(p.GetChannelSchedulingID(), "#1051");
    EXPECT_EQ(p.GetChannelName(), "#1051");
    EXPECT_TRUE(p.GetChannelPlaybackFilters().isEmpty());
    EXPECT_FALSE(p.IsCommercialFree());

    struct Case { const char *stars; float loaded; const char *airdate; QDate date; };
    const Case cases[] = {
        {"2.5", 1.0F, "1939-12-31", QDate()},
        {"-1", 0.0F, "1940-01-01", QDate(1940, 1, 1)},
        {"0.5", 0.5F, "2001-02-03", QDate(2001, 2, 3)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.stars);
        Exec(QString("UPDATE recorded SET stars = %1, originalairdate = '%2'")
                 .arg(c.stars, c.airdate));
        ASSERT_TRUE(p.LoadProgramFromRecorded(1051, kStart));
        EXPECT_FLOAT_EQ(p.GetStars(), c.loaded);
        EXPECT_EQ(p.GetOriginalAirDate(), c.date);
    }
}

TEST_F(IdentityDB, EditingFlagFollowsEditingOrFlagging)
{
    struct Case { int commflagged, editing, cutlist; uint32_t set, clear; };
    const Case cases[] = {
        {2, 0, 0, kFlagCommFlagRunning | kFlagEditing,
         kFlagCommFlagged | kFlagEditingNow},
        {0, 1, 0, kFlagEditingNow | kFlagEditing,
         kFlagCommFlagRunning | kFlagCommFlagged},
        {0, 0, 1, kFlagCutList, kFlagEditing | kFlagEditingNow},
        {1, 0, 0, kFlagCommFlagged, kFlagEditing | kFlagCommFlagRunning},
    };
    ProgramInfo p;
    // Bits that are not the row's stay as the record had them.
    p.SetProgramFlags(kFlagDuplicate | kFlagInUsePlaying | kFlagEditing);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.commflagged << c.editing << c.cutlist);
        Exec(QString("UPDATE recorded SET commflagged = %1, editing = %2, "
                     "cutlist = %3").arg(c.commflagged).arg(c.editing).arg(c.cutlist));
        ASSERT_TRUE(p.LoadProgramFromRecorded(1051, kStart));
        EXPECT_EQ(p.GetProgramFlags() & c.set, c.set);
        EXPECT_EQ(p.GetProgramFlags() & c.clear, 0u);
        EXPECT_EQ(p.GetProgramFlags() & (kFlagDuplicate | kFlagInUsePlaying),
                  uint32_t(kFlagDuplicate | kFlagInUsePlaying));
    }
}

TEST_F(IdentityDB, ReloadKeepsPathAndLocalStateAnotherRecordingDoesNot)
{
    Exec("INSERT INTO recorded (chanid, starttime, endtime, season, episode, "
         "inetref, basename, title) VALUES (1051, '2013-04-21 18:30:00', "
         "'2013-04-21 19:30:00', 0, 0, '', '1051_20130421183000.ts', 'Other')");

    ProgramInfo p(1051, kStart);
    p.SetPathname("/storage/1051_20130420183000.ts");
    Dirty(p);

    // The same recording again: the full path and the local state stay.
    ASSERT_TRUE(p.LoadProgramFromRecorded(1051, kStart));
    EXPECT_EQ(p.GetPathname(), "/storage/1051_20130420183000.ts");
    EXPECT_EQ(p.GetInUsePurpose(), "player");
    EXPECT_EQ(p.GetAvailableStatus(), asDeleted);
    EXPECT_EQ(p.GetCardID(), 9u);

    // A changed basename replaces the path even on a reload.
    Exec("UPDATE recorded SET basename = '1051_20130420183000.mpg' "
         "WHERE title = 'Title'");
    {
        DebugLogCapture log;
        verboseMask |= VB_FILE;
        ASSERT_TRUE(p.LoadProgramFromRecorded(1051, kStart));
        EXPECT_TRUE(log.Collect().contains(
            "Updated pathname '/storage/1051_20130420183000.ts':"
            "'1051_20130420183000.ts' -> '1051_20130420183000.mpg'"));
        verboseMask &= ~VB_FILE;
    }
    EXPECT_EQ(p.GetPathname(), "1051_20130420183000.mpg");

    // Another recording: nothing local survives.
    p.SetPathname("/storage/1051_20130420183000.mpg");
    ASSERT_TRUE(p.LoadProgramFromRecorded(1051, Utc("2013-04-21T18:30:00")));
    EXPECT_EQ(p.GetTitle(), "Other");
    EXPECT_EQ(p.GetPathname(), "1051_20130421183000.ts");
    EXPECT_TRUE(p.GetInUsePurpose().isEmpty());
    EXPECT_EQ(p.GetAvailableStatus(), asAvailable);
    EXPECT_EQ(p.GetUserValue1(), -1);
    EXPECT_TRUE(p.GetUserText().isEmpty());
    EXPECT_EQ(p.GetCardID(), 0u);
    EXPECT_EQ(p.GetInputID(), 0u);
    EXPECT_EQ(p.GetSourceID(), 0u);
    EXPECT_EQ(p.GetRecordingRuleType(), kNotRecording);
    EXPECT_EQ(p.GetCategoryType(), ProgramInfo::kCategoryNone);
    EXPECT_GE(p.GetInUseMarkTime().secsTo(ZorvDate::current()), 14399);
}

TEST_F(IdentityDB, FailedLoadsClearTheRecord)
{
    ProgramInfo p(1051, kStart);
    ASSERT_EQ(p.GetTitle(), "Title");

    // No key, no row: cleared, and no error is reported for either.
    struct Case { uint chanid; QDateTime start; };
    const Case cases[] = {
        {0, kStart}, {1051, QDateTime()}, {1051, Utc("2020-01-01T00:00:00")},
    };
    for (const Case &c : cases)
    {
        ProgramInfo q(1051, kStart);
        DebugLogCapture log;
        EXPECT_FALSE(q.LoadProgramFromRecorded(c.chanid, c.start));
        EXPECT_EQ(q.GetChanID(), 0u);
        EXPECT_TRUE(q.GetTitle().isEmpty());
        EXPECT_FALSE(log.Collect().contains("DB Error"));
    }

    // A failing statement is reported once, and still clears.
    Exec("RENAME TABLE recordedprogram TO recordedprogram_away");
    {
        DebugLogCapture log;
        EXPECT_FALSE(p.LoadProgramFromRecorded(1051, kStart));
        QByteArray text = log.Collect();
        EXPECT_EQ(text.count("DB Error (LoadProgramFromRecorded)"), 1)
            << text.constData();
    }
    Exec("RENAME TABLE recordedprogram_away TO recordedprogram");
    EXPECT_EQ(p.GetChanID(), 0u);
    EXPECT_TRUE(p.GetTitle().isEmpty());
}

TEST_F(IdentityDB, ReloadTakesTheRowOrLeavesTheRecord)
{
    ProgramInfo p(1051, kStart);
    p.SetPathname("/storage/1051_20130420183000.ts");
    p.SetLocalState(3, 4, "note");
    p.SetInUsePurpose("player");
    Exec("UPDATE recorded SET title = 'Renamed'");

    ASSERT_TRUE(p.Reload());
    EXPECT_EQ(p.GetTitle(), "Renamed");
    EXPECT_EQ(p.GetPathname(), "/storage/1051_20130420183000.ts");
    EXPECT_EQ(p.GetUserText(), "note");
    EXPECT_EQ(p.GetInUsePurpose(), "player");

    Exec("DELETE FROM recorded");
    EXPECT_FALSE(p.Reload());
    EXPECT_EQ(p.GetTitle(), "Renamed");
    EXPECT_EQ(p.GetChanID(), 1051u);
}

TEST_F(IdentityDB, KeyFromPathnamePrefersTheRecordedRow)
{
    Exec("UPDATE recorded SET basename = 'odd-name.ts'");
    struct Case { const char *path; bool ok; uint chanid; QDateTime start; };
    const Case cases[] = {
        {"/mnt/odd-name.ts", true, 1051, kStart},
        {"zorv://host/odd-name.ts", true, 1051, kStart},
        {"2000_20140101120000.ts", true, 2000, Utc("2014-01-01T12:00:00")},
        {"/mnt/other-name.ts", false, 77, kSentinel},
        {"/mnt/", false, 77, kSentinel},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.path);
        uint chanid = 77;
        QDateTime start = kSentinel;
        EXPECT_EQ(ProgramInfo::QueryKeyFromPathname(c.path, chanid, start), c.ok);
        EXPECT_EQ(chanid, c.chanid);
        EXPECT_EQ(start, c.start);
        if (c.ok)
        {
            EXPECT_EQ(start.timeSpec(), Qt::UTC);
        }
    }
}
