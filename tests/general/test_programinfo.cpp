// The program record: defaults, copies, path types and the wire form.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

#include "fakefileserver.h"
#include "logcapture.h"
#include "tempdir.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "programinfo.h"

namespace
{
QDateTime Utc(const QString &iso)
{
    QDateTime dt = QDateTime::fromString(iso, Qt::ISODate);
    dt.setTimeSpec(Qt::UTC);
    return dt;
}

// A recording with every wire field set to something that shows.
ProgramInfo Sample(void)
{
    QStringList list;
    ProgramInfo p;
    p.ToStringList(list);
    const QStringList values {
        "Title", "Sub", "Desc", "2", "5", "S02E05", "Drama", "1051", "5_1",
        "CALL", "Channel", "/rec/1051_20130420183000.ts", "123456789012",
        "1366482600", "1366486200", "77", "host1", "3", "4", "5", "-7", "-2",
        "42", "200", "15", "6", "1366482600", "1366486200", "513", "Movies",
        "filt", "SH01", "EP01", "ref", "1366490000", "0.75", "1999-05-12",
        "pg", "9", "41", "sg", "3", "5", "2", "1999", "1", "2"};
    ProgramInfo r(values);
    return r;
}

int WireIndex(int field) { return field - 1; }
} // namespace

TEST(ProgramInfo, DefaultAndClearedRecordsAgree)
{
    ProgramInfo def;
    ProgramInfo cleared = Sample();
    cleared.clear();
    for (const ProgramInfo *p : {&def, &cleared})
    {
        EXPECT_EQ(p->GetRecordingGroup(), "Default");
        EXPECT_EQ(p->GetPlaybackGroup(), "Default");
        EXPECT_EQ(p->GetStorageGroup(), "Default");
        EXPECT_EQ(p->GetDuplicateCheckSource(), kDupsInAll);
        EXPECT_EQ(p->GetDuplicateCheckMethod(), kDupCheckSubtitleAndDescription);
        EXPECT_EQ(p->GetUserValue1(), -1);
        EXPECT_EQ(p->GetUserValue2(), -1);
        EXPECT_EQ(p->GetChanID(), 0u);
        EXPECT_TRUE(p->GetTitle().isEmpty());
        EXPECT_FALSE(p->GetOriginalAirDate().isValid());
        QDateTime t = p->GetScheduledStartTime();
        EXPECT_TRUE(t.isValid());
        EXPECT_EQ(t.time().msec(), 0);
        EXPECT_EQ(p->GetScheduledEndTime(), t);
        EXPECT_EQ(p->GetRecordingStartTime(), t);
        EXPECT_EQ(p->GetRecordingEndTime(), t);
        EXPECT_EQ(p->GetLastModifiedTime(), t);
        EXPECT_EQ(p->GetInUseMarkTime().secsTo(t), 14400);
    }
}

TEST(ProgramInfo, PropertyWordPacking)
{
    struct Case { uint audio, video, subtitle; uint16_t word; };
    const Case cases[] = {
        {3, 5, 2, 0x4143}, {0, 0, 8, 0}, {0, 0, 9, 0x2000}, {63, 63, 7, 0xEFFF},
    };
    for (const Case &c : cases)
    {
        ProgramInfo p;
        p.SetProperties(c.audio, c.video, c.subtitle);
        QStringList list;
        p.ToStringList(list);
        uint16_t word = uint16_t(list[41].toUInt() | (list[42].toUInt() << 6) |
                                 (list[43].toUInt() << 13));
        EXPECT_EQ(word, c.word) << c.audio << " " << c.video << " " << c.subtitle;
    }
    // The same numbers read from the wire.
    QStringList list;
    ProgramInfo().ToStringList(list);
    list[41] = "63";
    list[42] = "63";
    list[43] = "7";
    ProgramInfo r(list);
    EXPECT_EQ(r.GetAudioProperties(), 63u);
    EXPECT_EQ(r.GetVideoProperties(), 63u);
    EXPECT_EQ(r.GetSubtitleType(), 7u);
}

TEST(ProgramInfo, ProgramInfoTypeOfPaths)
{
    TempDir tmp;
    ASSERT_TRUE(QDir().mkpath(tmp.FilePath("bd/BDMV")));
    ASSERT_TRUE(QDir().mkpath(tmp.FilePath("dvd/VIDEO_TS")));

    struct Case { uint chanid; QString path; ProgramInfoType type; };
    const Case cases[] = {
        {1051, "http://example/stream", kProgramInfoRecording},
        {0, "HTTP://example/stream", kProgramInfoHttpStream},
        {0, "rtsp://example/stream", kProgramInfoRtspStream},
        {0, "/media/film.ISO", kProgramInfoVideoDVD},
        {0, "dvd:/dev/sr0", kProgramInfoVideoDVD},
        {0, tmp.FilePath("dvd"), kProgramInfoVideoDVD},
        {0, tmp.FilePath("bd"), kProgramInfoVideoBD},
        {0, "/media/film.mkv", kProgramInfoVideoFile},
    };
    for (const Case &c : cases)
    {
        ProgramInfo p;
        p.SetChanID(c.chanid);
        p.SetPathname(c.path);
        EXPECT_EQ(p.GetProgramInfoType(), c.type) << c.path.toStdString();
        EXPECT_EQ(p.DiscoverProgramInfoType(), c.type) << c.path.toStdString();
    }
}

TEST(ProgramInfo, RemoteFolderIsProbedOnlyWhenAsked)
{
    TempDir root;
    ASSERT_TRUE(QDir().mkpath(root.FilePath("disc/VIDEO_TS")));
    FakeFileServer server(root.Path());
    ASSERT_TRUE(server.IsListening());

    bool created = !gCoreContext;
    if (created)
        gCoreContext = new ZorvCoreContext("0.1", nullptr);
    bool wasIgnored = GetZorvDB()->IsDatabaseIgnored();
    GetZorvDB()->IgnoreDatabase(true);
    gCoreContext->OverrideSettingForSession("MasterServerIP", "127.0.0.1");
    gCoreContext->OverrideSettingForSession("MasterServerPort",
                                            QString::number(server.Port()));

    ProgramInfo p;
    p.SetChanID(0);
    p.SetPathname(QString("zorv://Videos@127.0.0.1:%1/disc").arg(server.Port()));
    EXPECT_EQ(p.GetProgramInfoType(), kProgramInfoVideoFile);
    EXPECT_EQ(p.DiscoverProgramInfoType(), kProgramInfoVideoDVD);

    gCoreContext->ClearOverrideSettingForSession("MasterServerIP");
    gCoreContext->ClearOverrideSettingForSession("MasterServerPort");
    GetZorvDB()->IgnoreDatabase(wasIgnored);
}

TEST(ProgramInfo, CloneKeepsOrTakesThePath)
{
    const QDateTime start = Utc("2013-04-20T18:30:00Z");
    auto make = [&](const QString &path) {
        ProgramInfo p;
        p.SetChanID(1051);
        p.SetScheduledStartTime(start);
        p.SetRecordingStartTime(start);
        p.SetPathname(path);
        return p;
    };
    struct Case
    {
        QString mine, theirs;
        bool    ignoreLocal;
        QString expected;
    };
    const Case cases[] = {
        {"/rec/1051.ts", "1051.ts", true, "/rec/1051.ts"},
        {"/rec/1051.ts", "1052.ts", true, "1052.ts"},
        {"/rec/1051.ts", "1051.ts", false, "1051.ts"},
    };
    for (const Case &c : cases)
    {
        ProgramInfo mine = make(c.mine);
        ProgramInfo theirs = make(c.theirs);
        theirs.SetAvailableStatus(asDeleted, "test");
        theirs.SetLocalState(3, 4, "theirs");
        mine.clone(theirs, c.ignoreLocal);
        EXPECT_EQ(mine.GetPathname(), c.expected);
        EXPECT_EQ(mine.GetUserValue1(), c.ignoreLocal ? -1 : 3);
        EXPECT_EQ(mine.GetAvailableStatus(), c.ignoreLocal ? asAvailable : asDeleted);
    }

    // The old status travels only with the copy constructor; the in-use
    // time restarts; no text is shared.
    ProgramInfo src = Sample();
    ProgramInfo copy(src);
    EXPECT_EQ(copy.GetOldRecordingStatus(), src.GetOldRecordingStatus());
    ProgramInfo target;
    target.clone(src);
    EXPECT_EQ(target.GetOldRecordingStatus(), rsUnknown);
    EXPECT_GE(target.GetInUseMarkTime().secsTo(ZorvDate::current()), 14399);
    EXPECT_NE(target.GetTitle().constData(), src.GetTitle().constData());
    EXPECT_NE(target.GetPathname().constData(), src.GetPathname().constData());
    EXPECT_EQ(target.GetTitle(), src.GetTitle());
}

TEST(ProgramInfo, WireFormWriting)
{
    ProgramInfo p = Sample();
    QStringList list("before");
    p.ToStringList(list);
    ASSERT_EQ(list.size(), 48);
    EXPECT_EQ(list[0], "before");
    QStringList items = list.mid(1);
    EXPECT_EQ(items[WireIndex(22)], "-2");
    EXPECT_EQ(items[WireIndex(24)], "200");
    EXPECT_EQ(items[WireIndex(36)], "0.75");
    EXPECT_EQ(items[WireIndex(37)], "1999-05-12");

    struct StarCase { float stars; const char *text; };
    for (const StarCase &c : {StarCase{1.0F, "1"}, StarCase{0.0F, "0"},
                              StarCase{1.0F / 3, "0.333333"}})
    {
        ProgramInfo s;
        s.SetStars(c.stars);
        QStringList l;
        s.ToStringList(l);
        EXPECT_EQ(l[WireIndex(36)], c.text);
    }

    ProgramInfo invalid;
    invalid.SetRecordingEndTime(QDateTime());
    invalid.SetRecordingGroup("");
    QStringList l;
    invalid.ToStringList(l);
    EXPECT_EQ(l[WireIndex(28)], "4294967295");
    EXPECT_EQ(l[WireIndex(30)], "Default");
    EXPECT_EQ(l[WireIndex(37)], "");
    ProgramInfo back(l);
    EXPECT_EQ(back.GetRecordingGroup(), "Default");
    EXPECT_EQ(back.GetRecordingEndTime(), Utc("2106-02-07T06:28:15Z"));

    // Two records, one position.
    ProgramInfo second = Sample();
    second.SetTitle("Second");
    QStringList two;
    p.ToStringList(two);
    second.ToStringList(two);
    ASSERT_EQ(two.size(), 94);
    QStringList::const_iterator it = two.cbegin();
    ProgramInfo a(it, two.cend());
    ProgramInfo b(it, two.cend());
    EXPECT_EQ(it, two.cend());
    EXPECT_EQ(a.GetTitle(), "Title");
    EXPECT_EQ(b.GetTitle(), "Second");
    EXPECT_EQ(b.GetRecordingStatus(), rsRecording);
    EXPECT_EQ(b.GetRecordingRuleType(), RecordingTypes(200));
    EXPECT_EQ(b.GetStars(), 0.75F);
}

TEST(ProgramInfo, WireFormReading)
{
    QStringList list;
    Sample().ToStringList(list);

    QStringList bad = list;
    bad[WireIndex(8)] = "abc";
    bad[WireIndex(4)] = "-1";
    bad[WireIndex(37)] = "0000-00-00";
    ProgramInfo r(bad);
    EXPECT_EQ(r.GetChanID(), 0u);
    EXPECT_EQ(r.GetSeason(), 4294967295u);
    EXPECT_FALSE(r.GetOriginalAirDate().isValid());
    bad[WireIndex(37)] = "";
    EXPECT_FALSE(ProgramInfo(bad).GetOriginalAirDate().isValid());

    // A short list: one line, a cleared record, the position at the end.
    DebugLogCapture log;
    ProgramInfo target;
    target.SetPathname("/rec/old_name.ts");
    target.SetTitle("kept?");
    QStringList shortList = list.mid(0, 46);
    QStringList::const_iterator it = shortList.cbegin();
    EXPECT_FALSE(target.FromStringList(it, shortList.cend()));
    EXPECT_EQ(it, shortList.cend());
    EXPECT_TRUE(target.GetTitle().isEmpty());
    EXPECT_EQ(target.GetRecordingGroup(), "Default");
    QByteArray out = log.Collect();
    EXPECT_EQ(out.count("FromStringList, not enough items in list."), 1);
    EXPECT_TRUE(out.contains("ProgramInfo(old_name.ts): FromStringList, not "
                             "enough items in list."));

    // Local state stays for the same recording, goes for another.
    ProgramInfo holder(list);
    holder.SetInUsePurpose("player");
    holder.SetAvailableStatus(asZeroByte, "test");
    holder.SetCategoryType(ProgramInfo::kCategoryMovie);
    it = list.cbegin();
    ASSERT_TRUE(holder.FromStringList(it, list.cend()));
    EXPECT_EQ(holder.GetInUsePurpose(), "player");
    EXPECT_EQ(holder.GetAvailableStatus(), asZeroByte);
    EXPECT_EQ(holder.GetCategoryType(), ProgramInfo::kCategoryMovie);
    QStringList other = list;
    other[WireIndex(8)] = "1052";
    it = other.cbegin();
    ASSERT_TRUE(holder.FromStringList(it, other.cend()));
    EXPECT_TRUE(holder.GetInUsePurpose().isEmpty());
    EXPECT_EQ(holder.GetAvailableStatus(), asAvailable);
    EXPECT_EQ(holder.GetCategoryType(), ProgramInfo::kCategoryMovie);
}

TEST(ProgramInfo, SeparatorInsideATextCannotShiftFields)
{
    ProgramInfo p = Sample();
    p.SetTitle("a[]:[]b");
    p.SetDescription("x[]:[]:[]y");
    QStringList list;
    p.ToStringList(list);
    // What the protocol socket puts on the wire, and reads back.
    QStringList received = list.join("[]:[]").split("[]:[]");
    ASSERT_EQ(received.size(), 47);
    ProgramInfo r(received);
    EXPECT_EQ(r.GetTitle(), "a[]: []b");
    EXPECT_FALSE(r.GetDescription().contains("[]:[]"));
    EXPECT_EQ(r.GetChanID(), 1051u);
    EXPECT_EQ(r.GetYearOfInitialRelease(), 1999);
    EXPECT_EQ(r.GetPartTotal(), 2);
}

TEST(ProgramInfo, StarsAsARating)
{
    struct Case { QString wire; uint range; uint rating; };
    const Case cases[] = {
        {"0.5", 5, 3}, {"0.49", 5, 2}, {"0", 10, 0},
        {"-3", 10, 0}, {"7", 10, 10}, {"nan", 10, 0}, {"1e30", 5, 5},
    };
    for (const Case &c : cases)
    {
        QStringList list;
        ProgramInfo().ToStringList(list);
        list[WireIndex(36)] = c.wire;
        ProgramInfo r(list);
        EXPECT_EQ(r.GetStars(c.range), c.rating) << c.wire.toStdString();
    }
    QStringList list;
    ProgramInfo().ToStringList(list);
    list[WireIndex(36)] = "-3";
    // The stored value stays as read.
    EXPECT_EQ(ProgramInfo(list).GetStars(), -3.0F);
}

TEST(ProgramInfo, AccessorsOfPathAndYear)
{
    struct Case { QString path; bool local, set; QString base; };
    const Case cases[] = {
        {"/a/b.ts", true, true, "b.ts"},
        {"C:/x.ts", true, true, "x.ts"},
        {"zorv://h/x.ts", false, true, "x.ts"},
        {"x", false, false, "x"},
        {"", false, false, ""},
        {"/dir/", true, true, ""},
    };
    for (const Case &c : cases)
    {
        ProgramInfo p;
        p.SetPathname(c.path);
        EXPECT_EQ(p.IsLocal(), c.local) << c.path.toStdString();
        EXPECT_EQ(p.IsPathSet(), c.set) << c.path.toStdString();
        EXPECT_EQ(p.GetBasename(), c.base) << c.path.toStdString();
    }
    EXPECT_EQ(zorv_category_type_to_string(ProgramInfo::CategoryType(5)), "");
    EXPECT_EQ(zorv_category_type_to_string(ProgramInfo::CategoryType(-1)), "");
    EXPECT_EQ(string_to_zorv_category_type("Movie"), ProgramInfo::kCategoryNone);
    EXPECT_EQ(string_to_zorv_category_type("tvshow"), ProgramInfo::kCategoryTVShow);
}

TEST(ProgramInfo, AutoDeleteDequeOwnsOnlyWhenAsked)
{
    static QStringList s_deleted;
    class Tracked : public ProgramInfo
    {
      public:
        explicit Tracked(const QString &name) : m_name(name) {}
        ~Tracked() override { s_deleted << m_name; }
        QString m_name;
    };

    Tracked keep("keep");
    {
        ProgramList notOwned(false);
        notOwned.push_back(&keep);
    }
    EXPECT_TRUE(s_deleted.isEmpty());
    {
        ProgramList owned(true);
        owned.push_back(new Tracked("b"));
        owned.push_front(new Tracked("a"));
        owned.push_back(new Tracked("c"));
    }
    EXPECT_EQ(s_deleted, QStringList({"a", "b", "c"}));
    s_deleted.clear();
}
