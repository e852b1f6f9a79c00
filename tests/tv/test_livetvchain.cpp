// The live-TV chain: its tvchain rows and broadcasts, the string-list form,
// removal, reloading, and the choice of the program a switch goes to.
#include <gtest/gtest.h>

#include <QDateTime>

#include "corecontexttesthelpers.h"
#include "logcapture.h"
#include "channeldbtest.h"
#include "database/msqlquery.h"
#include "hooks/zorvclock.h"
#include "livetvchain.h"
#include "programinfo.h"

namespace
{
const QDateTime kT0(QDate(2013, 4, 20), QTime(18, 0, 0), Qt::UTC);

// A recording of chanid from startMin to endMin minutes after kT0.
ProgramInfo Rec(uint chanid, int startMin, int endMin = -1)
{
    ProgramInfo p;
    p.SetChanID(chanid);
    p.SetRecordingStartTime(kT0.addSecs(60 * startMin));
    p.SetRecordingEndTime(kT0.addSecs(60 * (endMin < 0 ? startMin + 30
                                                       : endMin)));
    return p;
}

QString Iso(const QDateTime &dt)
{
    return dt.toUTC().toString(Qt::ISODate);
}

// The string-list form of entries (chanid, start minute, discontinuity,
// card type), each 30 minutes long.
QStringList ChainList(const QList<std::tuple<uint, int, bool, QString>> &entries)
{
    QStringList list(QString::number(entries.size()));
    for (const auto &e : entries)
    {
        const ProgramInfo p = Rec(std::get<0>(e), std::get<1>(e));
        list << QString::number(std::get<0>(e))
             << Iso(p.GetRecordingStartTime()) << Iso(p.GetRecordingEndTime())
             << (std::get<2>(e) ? "1" : "0") << "/prefix/" << std::get<3>(e)
             << QString("ch%1").arg(std::get<0>(e)) << "Tuner";
    }
    return list;
}

// Holds a reference for the test and gives it back at the end.
struct ChainRef
{
    ChainRef() : chain(new LiveTVChain()) {}
    ~ChainRef() { chain->DecrRef(); }
    ChainRef(const ChainRef &) = delete;
    ChainRef &operator=(const ChainRef &) = delete;
    LiveTVChain *operator->() const { return chain; }
    LiveTVChain *chain;
};

qint64 FixedClock(void)
{
    return kT0.toMSecsSinceEpoch() + 250;
}

class LiveTVChainTest : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_TRUE(Exec("TRUNCATE TABLE tvchain"));
        ASSERT_TRUE(Exec("TRUNCATE TABLE recorded"));
        gCoreContext->addListener(&m_listener);
    }
    void TearDown(void) override
    {
        if (gCoreContext)
            gCoreContext->removeListener(&m_listener);
        m_listener.Clear();
    }

    // A recorded row for the program, with a file of the given size.
    static void AddRecorded(const ProgramInfo &p, qint64 filesize)
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("INSERT INTO recorded (chanid, starttime, endtime, "
                      "season, episode, inetref, basename, filesize, title) "
                      "VALUES (:CHANID, :START, :END, 0, 0, '', :BASE, "
                      ":SIZE, :TITLE)");
        query.bindValue(":CHANID", p.GetChanID());
        query.bindValue(":START", p.GetRecordingStartTime());
        query.bindValue(":END", p.GetRecordingEndTime());
        query.bindValue(":BASE", QString("%1.ts").arg(p.GetChanID()));
        query.bindValue(":SIZE", filesize);
        query.bindValue(":TITLE", QString("T%1").arg(p.GetChanID()));
        ASSERT_TRUE(query.exec());
    }

    EventRecorder m_listener;
};

TEST_F(LiveTVChainTest, AppendWritesRowsAndBroadcastsTheWholeChain)
{
    ChainRef chain;
    const QString id = chain->InitializeNewChain("seedhost");
    EXPECT_TRUE(id.startsWith("live-seedhost-")) << id.toStdString();
    chain->SetHostPrefix("zorv://backend:6543/");
    chain->SetCardType("MPEG");
    const ProgramInfo a = Rec(1001, 0), b = Rec(1002, 30), c = Rec(1003, 60);
    chain->AppendNewProgram(&a, "5", "Tuner 1", false);
    chain->AppendNewProgram(&b, "6", "Tuner 1", true);
    chain->SetCardType("DVB");
    chain->AppendNewProgram(&c, "7", "Tuner 2", false);

    EXPECT_EQ(Rows("SELECT chainpos, chanid, discontinuity, watching, "
                   "hostprefix, cardtype, channame, input FROM tvchain "
                   "WHERE chainid = '" + id + "' ORDER BY chainpos"),
              QStringList({"0|1001|0|0|zorv://backend:6543/|MPEG|5|Tuner 1",
                           "1|1002|1|0|zorv://backend:6543/|MPEG|6|Tuner 1",
                           "2|1003|0|0|zorv://backend:6543/|DVB|7|Tuner 2"}));

    const QList<EventRecorder::Entry> events = m_listener.Events();
    ASSERT_EQ(events.size(), 3);
    for (const EventRecorder::Entry &event : events)
        EXPECT_EQ(event.first, "LIVETV_CHAIN UPDATE " + id);
    const QStringList list = events.last().second;
    ASSERT_EQ(list.size(), 25);
    EXPECT_EQ(list[0], "3");
    EXPECT_EQ(list.mid(9, 8),
              QStringList({"1002", Iso(b.GetRecordingStartTime()),
                           Iso(b.GetRecordingEndTime()), "1",
                           "zorv://backend:6543/", "MPEG", "6", "Tuner 1"}));

    // A follower reads the same instants from the broadcast and from the
    // table.
    for (bool fromTable : {false, true})
    {
        SCOPED_TRACE(fromTable);
        ChainRef follower;
        if (fromTable)
            follower->LoadFromExistingChain(id);
        else
            ASSERT_TRUE(follower->entriesFromStringList(list));
        ASSERT_EQ(follower->TotalSize(), 3);
        int pos = 0;
        for (const ProgramInfo *p : {&a, &b, &c})
        {
            LiveTVChainEntry entry;
            follower->GetEntryAt(pos++, entry);
            EXPECT_EQ(entry.chanid, p->GetChanID());
            EXPECT_EQ(entry.starttime, p->GetRecordingStartTime());
            EXPECT_EQ(entry.endtime, p->GetRecordingEndTime());
            EXPECT_EQ(follower->ProgramIsAt(*p), pos - 1);
        }
        EXPECT_EQ(follower->GetCardType(-1), "DVB");
        EXPECT_EQ(follower->GetInputName(7), "Tuner 2");
        EXPECT_EQ(follower->GetChannelName(0), "5");
        EXPECT_EQ(follower->entriesToStringList(), list);
    }

    // The end of a recording, in the table and in memory.
    ProgramInfo finished = b;
    finished.SetRecordingEndTime(kT0.addSecs(60 * 45));
    chain->FinishedRecording(&finished);
    EXPECT_EQ(Rows("SELECT CAST(endtime AS CHAR) FROM tvchain "
                   "WHERE chanid = 1002"),
              QStringList("2013-04-20 18:45:00"));
    LiveTVChainEntry entry;
    chain->GetEntryAt(1, entry);
    EXPECT_EQ(entry.endtime, finished.GetRecordingEndTime());
    EXPECT_EQ(m_listener.Count("LIVETV_CHAIN UPDATE " + id), 4);
}

TEST_F(LiveTVChainTest, FailedWritesStillChangeTheChainAndBroadcast)
{
    ChainRef chain;
    const QString id = chain->InitializeNewChain("fail");
    const ProgramInfo a = Rec(1, 0), b = Rec(2, 30);
    {
        HiddenTable hidden("tvchain");
        ASSERT_TRUE(hidden.Ok());
        DebugLogCapture log;
        chain->AppendNewProgram(&a, "1", "Tuner", false);
        chain->AppendNewProgram(&b, "2", "Tuner", false);
        chain->DeleteProgram(&a);
        const QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains("Chain: AppendNewProgram"));
        EXPECT_TRUE(text.contains("LiveTVChain::DeleteProgram -- delete"));
    }
    EXPECT_EQ(m_listener.Count("LIVETV_CHAIN UPDATE " + id), 3);
    // Positions went on although no row was written.
    EXPECT_EQ(chain->entriesToStringList().mid(0, 2), QStringList({"2", "2"}));
    EXPECT_TRUE(Rows("SELECT chanid FROM tvchain").isEmpty());
}

TEST_F(LiveTVChainTest, StringListParsing)
{
    const QStringList two = ChainList({{1, 0, false, "MPEG"},
                                       {2, 30, true, "DVB"}});
    QStringList badDate = two;
    badDate[2] = "2013-13-45T18:00:00Z";
    QStringList shortEntry = two.mid(0, 13);   // ends after discontinuity
    shortEntry[0] = "7";

    const struct
    {
        const char *name;
        QStringList list;
        bool ok;
        int size;
    } cases[] = {
        {"only the position", {"0"}, true, 0},
        {"empty list", {}, false, 2},
        {"bad position", QStringList({"x"}) + two.mid(1), false, 2},
        {"bad start time", badDate, false, 2},
        {"bad chanid", QStringList({"2", "abc"}) + two.mid(2), false, 2},
        {"short last entry", shortEntry, true, 2},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        ChainRef chain;
        ASSERT_TRUE(chain->entriesFromStringList(two));
        DebugLogCapture log;
        verboseMask |= VB_PLAYBACK;
        EXPECT_EQ(chain->entriesFromStringList(c.list), c.ok);
        EXPECT_EQ(chain->TotalSize(), c.size);
        if (!c.ok)
        {
            EXPECT_TRUE(log.Collect().contains(
                ("Failed to deserialize TVChain - " + c.list.join("|"))
                    .toUtf8()));
            EXPECT_EQ(chain->entriesToStringList(), two);
        }
    }

    // An entry cut after its discontinuity keeps four empty texts.
    ChainRef chain;
    ASSERT_TRUE(chain->entriesFromStringList(shortEntry));
    LiveTVChainEntry entry;
    chain->GetEntryAt(1, entry);
    EXPECT_EQ(entry.chanid, 2U);
    EXPECT_TRUE(entry.discontinuity);
    EXPECT_TRUE(entry.hostprefix.isEmpty() && entry.cardtype.isEmpty() &&
                entry.channame.isEmpty() && entry.input.isEmpty());
    EXPECT_EQ(chain->entriesToStringList().value(0), "7");
}

TEST_F(LiveTVChainTest, DeleteMarksTheFollowingEntryDiscontinuous)
{
    ChainRef chain;
    const QString id = chain->InitializeNewChain("del");
    const ProgramInfo a = Rec(1, 0), b = Rec(2, 30), c = Rec(3, 60);
    for (const ProgramInfo *p : {&a, &b, &c})
        chain->AppendNewProgram(p, "1", "Tuner", false);
    m_listener.Clear();

    chain->DeleteProgram(&b);
    ASSERT_EQ(chain->TotalSize(), 2);
    LiveTVChainEntry entry;
    chain->GetEntryAt(1, entry);
    EXPECT_EQ(entry.chanid, 3U);
    EXPECT_TRUE(entry.discontinuity);
    EXPECT_EQ(Rows("SELECT chanid, discontinuity FROM tvchain ORDER BY chanid"),
              QStringList({"1|0", "3|1"}));
    EXPECT_EQ(m_listener.Count("LIVETV_CHAIN UPDATE " + id), 1);

    // The last entry has no follower to mark; an unknown program changes
    // nothing and is not broadcast.
    chain->DeleteProgram(&c);
    const ProgramInfo unknown = Rec(9, 0);
    chain->DeleteProgram(&unknown);
    EXPECT_EQ(Rows("SELECT chanid, discontinuity FROM tvchain"),
              QStringList("1|0"));
    chain->GetEntryAt(0, entry);
    EXPECT_FALSE(entry.discontinuity);
    EXPECT_EQ(m_listener.Count("LIVETV_CHAIN UPDATE " + id), 2);
}

TEST_F(LiveTVChainTest, ChainsOfOneSecondKeepTheirOwnRows)
{
    ChainRef first, second, other;
    ZorvClock::SetForTesting(FixedClock);
    const QString id1 = first->InitializeNewChain("pip");
    const QString id2 = second->InitializeNewChain("pip");
    const QString id3 = other->InitializeNewChain("main");
    ZorvClock::SetForTesting(nullptr);

    EXPECT_EQ(id1, "live-pip-2013-04-20T18:00:00Z");
    EXPECT_EQ(id2, "live-pip-2013-04-20T18:00:00Z-2");
    EXPECT_EQ(id3, "live-main-2013-04-20T18:00:00Z");
    EXPECT_EQ(first->GetID(), id1);

    const ProgramInfo a = Rec(1, 0), b = Rec(2, 0);
    first->AppendNewProgram(&a, "1", "Tuner", false);
    second->AppendNewProgram(&b, "2", "Tuner", false);
    first->DestroyChain();
    EXPECT_EQ(first->TotalSize(), 0);
    EXPECT_EQ(Rows("SELECT chainid, chanid FROM tvchain"),
              QStringList(id2 + "|2"));
}

TEST_F(LiveTVChainTest, ReloadFollowsRemovedEntries)
{
    ChainRef writer, follower;
    writer->InitializeNewChain("w");
    const ProgramInfo a = Rec(1, 0), b = Rec(2, 30), c = Rec(3, 60);
    for (const ProgramInfo *p : {&a, &b, &c})
        writer->AppendNewProgram(p, "1", "Tuner", false);
    follower->LoadFromExistingChain(writer->GetID());
    follower->SetProgram(b);
    EXPECT_EQ(follower->GetCurPos(), 1);

    // The current entry is gone: back to the start.
    writer->DeleteProgram(&b);
    follower->ReloadAll(writer->entriesToStringList());
    EXPECT_EQ(follower->GetCurPos(), 0);

    // A pending switch follows its entry, and is dropped with it.
    follower->SetProgram(a);
    follower->SwitchTo(1);
    EXPECT_TRUE(follower->NeedsToSwitch());
    const ProgramInfo d = Rec(4, 90);
    writer->AppendNewProgram(&d, "1", "Tuner", false);
    follower->ReloadAll(writer->entriesToStringList());
    EXPECT_TRUE(follower->NeedsToSwitch());
    writer->DeleteProgram(&c);
    follower->ReloadAll(writer->entriesToStringList());
    EXPECT_FALSE(follower->NeedsToSwitch());

    // A list that does not parse falls back to the table.
    follower->ReloadAll({"x"});
    EXPECT_EQ(follower->TotalSize(), 2);
    EXPECT_EQ(follower->ProgramIsAt(d), 1);
}

TEST_F(LiveTVChainTest, SwitchProgramChoice)
{
    struct Entry { uint chanid; bool discont; const char *type; qint64 size; };
    struct Case
    {
        const char *name;
        QList<Entry> entries;
        int current;
        int target;        // -2: one back, -3: one forward
        uint chanid;       // 0: none
        int newid;
        bool discont;
        bool newtype;
    };
    const Case cases[] = {
        {"dummy passed over", {{1, false, "MPEG", 10}, {2, false, "DUMMY", 10},
                               {3, false, "MPEG", 10}}, 0, 1, 3, 2, true, false},
        {"empty last taken", {{1, false, "MPEG", 10}, {2, false, "MPEG", 10},
                              {3, false, "MPEG", 0}}, 0, 2, 3, 2, true, false},
        {"empty skipped", {{1, false, "MPEG", 10}, {2, false, "MPEG", 0},
                           {3, false, "MPEG", 10}}, 0, -3, 3, 2, true, false},
        {"back over empties", {{1, false, "MPEG", 0}, {2, false, "MPEG", 0},
                               {3, false, "MPEG", 10}}, 2, -2, 0, 0, false, false},
        {"one step forward", {{1, false, "MPEG", 10}, {2, false, "MPEG", 10}},
         0, -3, 2, 1, false, false},
        {"one step to a break", {{1, false, "MPEG", 10}, {2, true, "MPEG", 10}},
         0, -3, 2, 1, true, false},
        {"one step back", {{1, false, "MPEG", 10}, {2, false, "MPEG", 10}},
         1, -2, 1, 0, true, false},
        {"new card type", {{1, false, "MPEG", 10}, {2, false, "HDPVR", 10}},
         0, -3, 2, 1, false, true},
        {"break onto a DVB card", {{1, false, "DVB", 10}, {2, false, "DVB", 10},
                                   {3, false, "DVB", 10}}, 0, 2, 3, 2, true, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Exec("TRUNCATE TABLE tvchain"));
        ASSERT_TRUE(Exec("TRUNCATE TABLE recorded"));
        ChainRef chain;
        chain->InitializeNewChain("switch");
        chain->SetHostPrefix("/video/");
        QList<ProgramInfo> programs;
        int minute = 0;
        for (const Entry &e : c.entries)
        {
            programs << Rec(e.chanid, minute);
            minute += 30;
            AddRecorded(programs.last(), e.size);
            chain->SetCardType(e.type);
            chain->AppendNewProgram(&programs.last(), "1", "Tuner", e.discont);
        }
        chain->SetProgram(programs[c.current]);
        if (c.target == -2)
            chain->SwitchToNext(false);
        else if (c.target == -3)
            chain->SwitchToNext(true);
        else
            chain->SwitchTo(c.target);
        ASSERT_TRUE(chain->NeedsToSwitch());

        bool discont = !c.discont;
        bool newtype = !c.newtype;
        int newid = -7;
        ProgramInfo *p = chain->GetSwitchProgram(discont, newtype, newid);
        EXPECT_FALSE(chain->NeedsToSwitch());
        if (!c.chanid)
        {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(discont, !c.discont);
            EXPECT_EQ(newtype, !c.newtype);
            EXPECT_EQ(newid, -7);
            delete p;
            continue;
        }
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->GetChanID(), c.chanid);
        EXPECT_EQ(p->GetPathname(), QString("/video/%1.ts").arg(c.chanid));
        EXPECT_EQ(newid, c.newid);
        EXPECT_EQ(discont, c.discont);
        EXPECT_EQ(newtype, c.newtype);
        delete p;
    }
}

TEST_F(LiveTVChainTest, SwitchAndJumpRequests)
{
    ChainRef chain;
    ASSERT_TRUE(chain->entriesFromStringList(
        ChainList({{1, 0, false, "MPEG"}, {2, 30, false, "MPEG"},
                   {3, 60, false, "MPEG"}})));
    chain->SetProgram(Rec(3, 60));
    EXPECT_TRUE(chain->HasPrev());
    EXPECT_FALSE(chain->HasNext());

    // No entry after the last: no request, but the jump position stays.
    chain->JumpToNext(true, 100);
    EXPECT_FALSE(chain->NeedsToSwitch());
    EXPECT_FALSE(chain->NeedsToJump());
    chain->SwitchTo(0);
    EXPECT_TRUE(chain->NeedsToJump());
    EXPECT_FALSE(chain->NeedsToSwitch());
    EXPECT_EQ(chain->GetJumpPos(), 100);
    EXPECT_EQ(chain->GetJumpPos(), 0);
    EXPECT_TRUE(chain->NeedsToSwitch());

    // The current entry is refused; out of range means the last one.
    chain->ClearSwitch();
    {
        DebugLogCapture log;
        chain->SwitchTo(7);
        EXPECT_TRUE(log.Collect().contains(
            "SwitchTo() not switching to current"));
    }
    EXPECT_FALSE(chain->NeedsToSwitch());

    // Setting the program drops a pending switch but keeps a jump position.
    chain->JumpTo(1, 55);
    chain->SetProgram(Rec(1, 0));
    EXPECT_FALSE(chain->NeedsToJump());
    EXPECT_EQ(chain->GetJumpPos(), 55);
}

TEST_F(LiveTVChainTest, EmptyChainAndForeignPrograms)
{
    ChainRef chain;
    EXPECT_EQ(chain->TotalSize(), 0);
    EXPECT_FALSE(chain->HasNext());
    EXPECT_FALSE(chain->HasPrev());
    EXPECT_EQ(chain->GetLengthAtCurPos(), 0);

    DebugLogCapture log;
    LiveTVChainEntry entry;
    entry.chanid = 5;
    entry.cardtype = "MPEG";
    chain->GetEntryAt(-1, entry);
    EXPECT_EQ(entry.chanid, 0U);
    EXPECT_EQ(entry.starttime, QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    EXPECT_TRUE(entry.endtime.isNull());
    EXPECT_TRUE(entry.discontinuity);
    EXPECT_TRUE(entry.cardtype.isEmpty());
    EXPECT_EQ(chain->GetProgramAt(-1), nullptr);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("GetEntryAt(-1) failed."));
    EXPECT_TRUE(text.contains("It appears that your backend may be "
                              "misconfigured."));

    // The length of a finished entry; none for a program not in the chain.
    ASSERT_TRUE(chain->entriesFromStringList(
        ChainList({{1, 0, false, "MPEG"}, {2, 30, false, "MPEG"}})));
    chain->SetProgram(Rec(1, 0));
    EXPECT_EQ(chain->GetLengthAtCurPos(), 1800);
    chain->SetProgram(Rec(9, 0));
    EXPECT_EQ(chain->GetCurPos(), -1);
    EXPECT_EQ(chain->GetLengthAtCurPos(), 0);
}

TEST(LiveTVChainSockets, KeptOnceAndByIdentity)
{
    LiveTVChain chain;
    char a = 0, b = 0;
    auto *sa = reinterpret_cast<ZorvSocket *>(&a);
    auto *sb = reinterpret_cast<ZorvSocket *>(&b);
    chain.SetHostSocket(sa);
    chain.SetHostSocket(sa);
    EXPECT_EQ(chain.HostSocketCount(), 1);
    EXPECT_TRUE(chain.IsHostSocket(sa));
    EXPECT_FALSE(chain.IsHostSocket(sb));
    chain.DelHostSocket(sb);
    EXPECT_EQ(chain.HostSocketCount(), 1);
    chain.DelHostSocket(sa);
    EXPECT_EQ(chain.HostSocketCount(), 0);
}

} // namespace
