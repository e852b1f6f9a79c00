// The recorder controller's channel and input commands and its queries:
// channel-number completion across cards, the tuning queue a change and
// the guide scanner share, favourites, picture attributes, programme
// browsing, channel data and what the recorder has written.
#include <gtest/gtest.h>

#include "channelgroup.h"
#include "dates/zorvdate.h"
#include "inputinfo.h"
#include "tvreclivetvtest.h"

using namespace livetest;

namespace {

QString Iso(const QDateTime &dt)
{
    return ZorvDate::toString(dt, ZorvDate::kFormatISO);
}

} // namespace

TEST_F(LiveTVTest, ChannelPrefixesAcrossCards)
{
    const uint other = AddCard("IMPORT", "/dev/null");
    const uint otherSource = AddSource("other");
    AddInput(other, "MPEG2TS", otherSource);
    TVRec rec(m_card);

    struct Case
    {
        const char *prefix;
        // Channel numbers on this card's source, then on the other's.
        QStringList here;
        QStringList there;
        bool        match;
        bool        onThisCard;   // else on the other card, or none
        bool        onOtherCard;
        bool        extra;
        const char *spacer;
    };
    const Case cases[] = {
        {"5", {"5"}, {}, true, true, false, false, ""},
        // Only 5_1 begins with a spaced form of 51, and only once.
        {"51", {"5_1", "5_2"}, {}, true, true, false, false, "_"},
        {"12", {"12", "123"}, {}, true, true, false, true, ""},
        {"5", {"5_1"}, {}, true, false, false, true, ""},
        // Two spaced forms, both complete: the first spacer found.
        {"51", {"5-1", "5.1"}, {}, true, true, false, false, "-"},
        // The same number on both cards: this one, though the other's
        // channel was made first.
        {"7", {"7"}, {"7"}, true, true, false, false, ""},
        {"42", {}, {"42"}, true, false, true, false, ""},
        {"9", {"5"}, {"9"}, true, false, true, false, ""},
        {"8", {"5"}, {}, false, false, false, false, ""},
        // Pattern characters of the database match only themselves.
        {"5%", {"5%", "55", "5x"}, {}, true, true, false, false, ""},
        {"5_", {"5_", "55", "5x"}, {}, true, true, false, false, ""},
    };
    for (const Case &c : cases)
    {
        ASSERT_TRUE(Exec("DELETE FROM channel"));
        uint chanid = 5000;
        for (const QString &n : c.there)
            ASSERT_TRUE(Exec(QString("INSERT INTO channel (chanid, channum, "
                                     "sourceid) VALUES (%1, '%2', %3)")
                             .arg(chanid++).arg(n).arg(otherSource)));
        for (const QString &n : c.here)
            ASSERT_TRUE(Exec(QString("INSERT INTO channel (chanid, channum, "
                                     "sourceid) VALUES (%1, '%2', %3)")
                             .arg(chanid++).arg(n).arg(m_source)));

        uint card = 12345;
        bool extra = true;
        QString spacer = "?";
        EXPECT_EQ(rec.CheckChannelPrefix(c.prefix, card, extra, spacer), c.match)
            << c.prefix;
        const uint expected = c.onThisCard ? m_card : (c.onOtherCard ? other : 0);
        EXPECT_EQ(card, expected) << c.prefix;
        EXPECT_EQ(extra, c.extra) << c.prefix;
        EXPECT_EQ(spacer, c.spacer) << c.prefix;
    }
}

TEST_F(LiveTVTest, TheGuideScannerNeverWaitsAndAViewerOverrulesIt)
{
    // No event loop runs: what is queued stays to be seen.
    LiveTVRec rec(m_card, m_dir.Path());

    EXPECT_TRUE(rec.QueueEITChannelChange("6"));
    EXPECT_FALSE(rec.QueueEITChannelChange("7"));
    EXPECT_EQ(rec.QueuedFlags(), std::vector<uint>({TVRec::kFlagEITScan}));
    rec.ClearQueue();

    rec.WhileStateHeldElsewhere([&] {
        EXPECT_FALSE(rec.QueueEITChannelChange("6"));
    });
    {
        std::atomic<bool> held {false};
        std::atomic<bool> done {false};
        std::unique_ptr<QThread> t(QThread::create([&] {
            QMutexLocker locker(&rec.ChannelLock());
            held = true;
            while (!done)
                QThread::msleep(1);
        }));
        t->start();
        while (!held)
            QThread::msleep(1);
        EXPECT_FALSE(rec.QueueEITChannelChange("6"));
        done = true;
        t->wait();
    }
    EXPECT_TRUE(rec.QueuedFlags().empty());

    // A viewer's change drops queued guide retunes and keeps the rest.
    rec.Queue(TuningRequest(TVRec::kFlagEITScan, "6"));
    rec.Queue(TuningRequest(TVRec::kFlagLiveTV, "7"));
    rec.Queue(TuningRequest(TVRec::kFlagEITScan, "8"));
    rec.SetChannel("9", TVRec::kFlagLiveTV);
    EXPECT_EQ(rec.QueuedFlags(),
              std::vector<uint>({TVRec::kFlagLiveTV, TVRec::kFlagLiveTV}));
}

TEST_F(LiveTVTest, AChannelChangeThatNeverReadiesGivesUpAfterItsBound)
{
    auto rec = Watching();
    // Without the frontend's pause the recorder never lets the tune go on.
    RecLogCapture log;
    rec->SetChannel("6", TVRec::kFlagLiveTV);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: Gave up waiting for the ring "
                                      "buffer after ").arg(m_card).toUtf8()));
    EXPECT_TRUE(text.contains("SetChannel(6) -- end"));
    EXPECT_EQ(rec->GetState(), kState_WatchingLiveTV);
}

TEST_F(LiveTVTest, InputsAndTheChannelObject)
{
    auto rec = LiveController(m_card);
    RecLogCapture log;
    EXPECT_EQ(rec->SetInput("MPEG2TS", TVRec::kFlagLiveTV), "MPEG2TS");
    EXPECT_EQ(rec->Queued(), 0U);
    EXPECT_TRUE(log.Collect().contains("SetInput(MPEG2TS:MPEG2TS) -- end  "
                                       "nothing to do"));
    EXPECT_EQ(rec->GetInput(), "MPEG2TS");
    EXPECT_EQ(rec->GetSourceID(), m_source);
    EXPECT_TRUE(rec->CheckChannel("6"));
    EXPECT_FALSE(rec->CheckChannel("66"));

    // A controller that never made its channel answers empty.
    TVRec bare(m_card);
    EXPECT_TRUE(bare.SetInput("MPEG2TS", TVRec::kFlagLiveTV).isNull());
    EXPECT_TRUE(bare.GetInput().isNull());
    EXPECT_EQ(bare.GetSourceID(), 0U);
    EXPECT_TRUE(bare.GetFreeInputs({}).empty());
    EXPECT_FALSE(bare.CheckChannel("6"));
    EXPECT_EQ(bare.GetPictureAttribute(kPictureAttribute_Contrast), -1);
}

TEST_F(LiveTVTest, FavouritesToggleTheCurrentChannelInTheGroup)
{
    ASSERT_TRUE(Exec("INSERT INTO channelgroupnames (grpid, name) "
                     "VALUES (3, 'Favorites')"));
    auto rec = LiveController(m_card);

    RecLogCapture log;
    rec->ToggleChannelFavorite("All Channels");
    rec->ToggleChannelFavorite("Nowhere");
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("TVRec[%1]: ToggleChannelFavorite: Invalid "
                                      "channel group name All Channels,")
                                  .arg(m_card).toUtf8()));
    EXPECT_TRUE(text.contains("Invalid channel group name Nowhere,"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channelgroup"), "0");

    rec->ToggleChannelFavorite("Favorites");
    EXPECT_EQ(Rows("SELECT chanid, grpid FROM channelgroup"),
              QStringList({"2005|3"}));
    rec->ToggleChannelFavorite("Favorites");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM channelgroup"), "0");

    // Without the delete flag a member stays in.
    EXPECT_TRUE(ChannelGroup::ToggleChannel(2006, 3, 0));
    EXPECT_TRUE(ChannelGroup::ToggleChannel(2006, 3, 0));
    EXPECT_EQ(Rows("SELECT chanid, grpid FROM channelgroup"),
              QStringList({"2006|3"}));
    EXPECT_EQ(ChannelGroup::GetChannelGroupId("Favorites"), 3);
}

TEST_F(LiveTVTest, PictureAttributesInPercent)
{
    auto rec = LiveController(m_card);
    const struct { int raw; int percent; } cases[] = {
        {65535, 100}, {654, 0}, {655, 1}, {0, 0}, {-1, -1}, {-20, -1},
    };
    for (const auto &c : cases)
    {
        FakeDTVChannel::AttributeValue() = c.raw;
        EXPECT_EQ(rec->GetPictureAttribute(kPictureAttribute_Brightness),
                  c.percent) << c.raw;
        EXPECT_EQ(rec->ChangePictureAttribute(kAdjustingPicture_Playback,
                                              kPictureAttribute_Brightness,
                                              true),
                  c.percent) << c.raw;
    }
}

TEST_F(LiveTVTest, BrowsingProgrammesByDirection)
{
    const QDateTime half = kBase.addSecs(1800);
    AddGuideRow(Showing(m_card, m_input, 2005, kBase, 1800, "Early"));
    AddGuideRow(Showing(m_card, m_input, 2005, half, 1800, "Late"));
    AddGuideRow(Showing(m_card, m_input, 2006, kBase, 3600, "Other"));
    ASSERT_TRUE(Exec("UPDATE channel SET icon = 'six.png' WHERE chanid = 2006"));
    ASSERT_TRUE(Exec("UPDATE channel SET icon = 'seven.png' WHERE chanid = 2007"));
    auto rec = LiveController(m_card);

    struct Case
    {
        BrowseDirections dir;
        uint        chanid;
        const char *channum;
        QDateTime   at;
        const char *title;        // empty: no programme
        uint        answerChan;
        const char *answerNum;
    };
    const Case cases[] = {
        {kBrowseSame, 2005, "", kBase.addSecs(600), "Early", 2005, "5"},
        {kBrowseRight, 2005, "", kBase.addSecs(600), "Late", 2005, "5"},
        {kBrowseLeft, 2005, "", half, "Early", 2005, "5"},
        {kBrowseUp, 2005, "", kBase.addSecs(600), "Other", 2006, "6"},
        {kBrowseDown, 2006, "", kBase.addSecs(600), "Early", 2005, "5"},
        // By number when no id is given.
        {kBrowseSame, 0, "6", kBase.addSecs(600), "Other", 2006, "6"},
        {kBrowseUp, 0, "5", kBase.addSecs(600), "Other", 2006, "6"},
        // A channel without guide data gives the channel only.
        {kBrowseSame, 2007, "", kBase, "", 2007, "7"},
        // Nothing before the first programme.
        {kBrowseLeft, 2005, "", kBase, "", 2005, "5"},
        // An unknown channel gives nothing at all.
        {kBrowseSame, 99999, "", kBase, "", 0, ""},
    };
    for (const Case &c : cases)
    {
        QString title = "t", subtitle = "s", desc = "d", category = "c";
        QString start = Iso(c.at), end = "e", callsign = "cs", icon = "i";
        QString channum = c.channum, seriesid = "se", programid = "p";
        uint chanid = c.chanid;
        rec->GetNextProgram(c.dir, title, subtitle, desc, category, start, end,
                            callsign, icon, channum, chanid, seriesid,
                            programid);
        const QString what = QString("%1 %2 %3").arg(c.dir).arg(c.chanid)
                                 .arg(c.channum);
        EXPECT_EQ(title, c.title) << what.toStdString();
        EXPECT_EQ(chanid, c.answerChan) << what.toStdString();
        EXPECT_EQ(channum, c.answerNum) << what.toStdString();
        EXPECT_TRUE(subtitle.isEmpty() && desc.isEmpty() && seriesid.isEmpty() &&
                    programid.isEmpty()) << what.toStdString();
        if (QString(c.title) == "Late")
        {
            EXPECT_EQ(start, Iso(half));
            EXPECT_EQ(end, Iso(half.addSecs(1800)));
            EXPECT_EQ(category, "");
        }
        if (!c.answerChan)
            EXPECT_TRUE(callsign.isEmpty() && icon.isEmpty() && start.isEmpty());
        else
            EXPECT_EQ(callsign, QString("D%1").arg(c.answerChan));
        if (c.answerChan == 2007)
        {
            EXPECT_EQ(icon, "seven.png");
            EXPECT_TRUE(start.isEmpty() && end.isEmpty());
        }
    }

    // Without a channel object nothing is browsed.
    TVRec bare(m_card);
    QString t = "t", s, d, cat, st = Iso(kBase), e, cs, ic, num = "5", se, p;
    uint id = 2005;
    bare.GetNextProgram(kBrowseSame, t, s, d, cat, st, e, cs, ic, num, id, se, p);
    EXPECT_TRUE(t.isEmpty() && num.isEmpty() && st.isEmpty());
    EXPECT_EQ(id, 0U);
}

TEST_F(LiveTVTest, ChannelDataIsReadAndCorrected)
{
    ASSERT_TRUE(Exec("UPDATE channel SET name = 'Five', xmltvid = 'five.tv' "
                     "WHERE chanid = 2005"));
    auto rec = LiveController(m_card);

    // The tuned channel and its source when none is named.
    uint chanid = 0;
    uint sourceid = 0;
    QString callsign = "x", channum, channame, xmltvid;
    EXPECT_TRUE(rec->GetChannelInfo(chanid, sourceid, callsign, channum,
                                    channame, xmltvid));
    EXPECT_EQ(chanid, 2005U);
    EXPECT_EQ(sourceid, m_source);
    EXPECT_EQ(QStringList({callsign, channum, channame, xmltvid}),
              QStringList({"D2005", "5", "Five", "five.tv"}));

    chanid = 4242;
    EXPECT_FALSE(rec->GetChannelInfo(chanid, sourceid, callsign, channum,
                                     channame, xmltvid));
    EXPECT_TRUE(callsign.isEmpty() && channum.isEmpty());

    // An empty number is refused and changes nothing.
    EXPECT_FALSE(rec->SetChannelInfo(2005, m_source, "5", "NEW", "", "N", "x"));
    EXPECT_FALSE(rec->SetChannelInfo(0, m_source, "5", "NEW", "50", "N", "x"));
    EXPECT_EQ(Value("SELECT callsign FROM channel WHERE chanid = 2005"), "D2005");

    // The tuned channel takes its new number too.
    EXPECT_TRUE(rec->SetChannelInfo(2005, m_source, "5", "NEW", "50", "Fifty",
                                    "fifty.tv"));
    EXPECT_EQ(Value("SELECT CONCAT(callsign, '|', channum, '|', name, '|', "
                    "xmltvid) FROM channel WHERE chanid = 2005"),
              "NEW|50|Fifty|fifty.tv");
    rec->WithParts([](ChannelBase *chan, SignalMonitor *, RecorderBase *) {
        EXPECT_EQ(chan->GetCurrentName(), "50");
    });
}

TEST_F(LiveTVTest, RecorderQueriesAndTheCardsBitRate)
{
    // Without a recorder or ring buffer.
    auto rec = LiveController(m_card);
    RecorderPosMap map {{1, 2}};
    EXPECT_EQ(rec->GetFramesWritten(), -1);
    EXPECT_EQ(rec->GetFramerate(), -1.0F);
    EXPECT_EQ(rec->GetFilePosition(), -1);
    EXPECT_EQ(rec->GetKeyframePosition(10), -1);
    EXPECT_FALSE(rec->GetKeyframePositions(0, -1, map));
    EXPECT_FALSE(rec->GetKeyframeDurations(0, -1, map));
    EXPECT_EQ(map, RecorderPosMap({{1, 2}}));
    rec.reset();

    // With them, the recorder's own answers.
    auto live = Watching();
    SwitchingRecorder *recorder = m_recorder;
    recorder->AddPositions(0, 3);
    EXPECT_TRUE(live->GetKeyframePositions(1, 2, map));
    EXPECT_EQ(map, RecorderPosMap({{1, 1000}, {2, 2000}}));
    EXPECT_TRUE(live->GetKeyframeDurations(0, 0, map));
    EXPECT_EQ(map, RecorderPosMap({{0, 0}}));
    EXPECT_EQ(live->GetKeyframePosition(2), 2000);
    EXPECT_GE(live->GetFilePosition(), 0);
    live.reset();

    // Cards are made with a scripted channel of any type.
    ChannelBase::SetChannelMakerForTesting(
        [](TVRec *tvrec, const GeneralDBOptions &) -> ChannelBase * {
            return new FakeDTVChannel(tvrec);
        });
    const struct { const char *type; long long rate; } cases[] = {
        {"MPEG", 10080000}, {"HDPVR", 20200000}, {"FREEBOX", 22200000},
        {"DVB", 22200000},
    };
    for (const auto &c : cases)
    {
        const uint card = AddCard(c.type, QString("dev-%1").arg(c.type));
        AddInput(card, "MPEG2TS", m_source);
        TestTVRec typed(card);
        ASSERT_TRUE(typed.Init()) << c.type;
        EXPECT_EQ(typed.GetMaxBitrate(), c.rate) << c.type;
    }
}
