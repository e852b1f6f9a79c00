// A card's inputs from the database: loading, start channel, tunability,
// channel checks, busy input groups, input switches and start channels.
#include <gtest/gtest.h>

#include "cardutil.h"
#include "core/zorvcorecontext.h"
#include "channeltesthelpers.h"
#include "logcapture.h"
#include "recorders/dummychannel.h"

namespace
{

class ChannelBaseDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        // Each test seeds its own groups.
        ResetInputGroupMapForTesting();
    }

    static void AddChannel(uint chanid, const QString &channum, uint sourceid,
                           int mplexid = -1, uint serviceid = 0)
    {
        QString mplex = mplexid < 0 ? QString("NULL") : QString::number(mplexid);
        ASSERT_TRUE(Exec(QString("INSERT INTO channel (chanid, channum, "
                                 "sourceid, callsign, mplexid, serviceid) "
                                 "VALUES (%1, '%2', %3, 'C%1', %4, %5)")
                         .arg(chanid).arg(channum).arg(sourceid).arg(mplex)
                         .arg(serviceid)));
    }
    static void SetStartChan(uint inputid, const QString &chan)
    {
        ASSERT_TRUE(Exec(QString("UPDATE cardinput SET startchan = '%1' "
                                 "WHERE cardinputid = %2").arg(chan).arg(inputid)));
    }
    static QString StartChan(uint inputid)
    {
        return Value(QString("SELECT startchan FROM cardinput "
                             "WHERE cardinputid = %1").arg(inputid));
    }
    static QString Loc(uint cardid)
    {
        return QString("ChannelBase[%1]: ").arg(cardid);
    }
    static bool Has(const QByteArray &log, const QString &text)
    {
        return log.contains(text.toUtf8());
    }
};

// Card "main" with input A (source 1: channels 3, 5, 10) and input B
// (source 2: channel 20), both with start channels, B first in the live-TV
// order.
class TwoInputs : public ChannelBaseDB
{
  protected:
    void SetUp(void) override
    {
        ChannelBaseDB::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_src1 = AddSource("one");
        m_src2 = AddSource("two");
        m_card = AddCard("MPEG", "/dev/video0");
        m_inA = AddInput(m_card, "A", m_src1, 2);
        m_inB = AddInput(m_card, "B", m_src2, 1);
        SetStartChan(m_inA, "3");
        SetStartChan(m_inB, "20");
        AddChannel(101, "5", m_src1);
        AddChannel(102, "10", m_src1);
        AddChannel(103, "3", m_src1);
        AddChannel(201, "20", m_src2);
        m_rec = new FakeTVRec(m_card);
        m_chan = new TestChannel(m_rec);
        ASSERT_TRUE(m_chan->Open());
    }
    void TearDown(void) override
    {
        delete m_chan;
        delete m_rec;
    }

    uint         m_src1 {0}, m_src2 {0}, m_card {0}, m_inA {0}, m_inB {0};
    FakeTVRec   *m_rec {nullptr};
    TestChannel *m_chan {nullptr};
};

TEST_F(ChannelBaseDB, InitializeInputsLoadsTheCard)
{
    uint src = AddSource("s");
    uint src2 = AddSource("t");
    uint card = AddCard("MPEG", "/dev/video0");
    uint tuner = AddInput(card, "Tuner", src, 2);
    uint comp = AddInput(card, "Composite", src2, 1);
    uint loose = AddInput(card, "S-Video", 0, 3);
    SetStartChan(tuner, "5");
    ASSERT_TRUE(Exec(QString("UPDATE cardinput SET externalcommand = "
                             "'/usr/local/bin/changer', tunechan = '7' "
                             "WHERE cardinputid = %1").arg(tuner)));
    AddChannel(11, "10", src);
    AddChannel(12, "5", src);
    AddChannel(13, "5", src2);
    AddChannel(14, "8", src2);
    // One station on both sources.
    ASSERT_TRUE(Exec("UPDATE channel SET callsign = 'Same' WHERE channum = '5'"));

    FakeTVRec rec(card);
    TestChannel chan(&rec);
    DebugLogCapture log;
    verboseMask |= VB_CHANNEL;
    ASSERT_TRUE(chan.Open());
    QByteArray text = log.Collect();

    EXPECT_EQ(chan.GetCardID(), card);
    EXPECT_EQ(chan.Inputs().keys(), QList<uint>({tuner, comp, loose}));
    const ChannelInputInfo *in = chan.Input(tuner);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->name, "Tuner");
    EXPECT_EQ(in->startchan, "5");
    EXPECT_EQ(in->tunechan, "7");
    EXPECT_EQ(in->sourceid, src);
    EXPECT_EQ(in->cardid, card);
    EXPECT_EQ(in->inputid, tuner);
    EXPECT_TRUE(in->externalcommand.isEmpty());
    ASSERT_EQ(in->channels.size(), 2U);
    EXPECT_EQ(in->channels[0].channum, "5");

    EXPECT_TRUE(Has(text, QString(" W  %1External Channel changer is set, but "
                                  "this device does not support it.")
                              .arg(Loc(card))));
    EXPECT_TRUE(Has(text, QString("%1Input #%2: 'Tuner' schan(5) sourceid(%3) "
                                  "ccid(%4)").arg(Loc(card)).arg(tuner).arg(src)
                              .arg(card)))
        << text.constData();
    EXPECT_TRUE(Has(text, QString("Input #%1: 'S-Video' schan() sourceid(0)")
                              .arg(loose)));
    EXPECT_TRUE(Has(text, QString("%1Current Input #%2: 'Composite'")
                              .arg(Loc(card)).arg(comp)));
    EXPECT_LT(text.indexOf(QString("Input #%1:").arg(tuner).toUtf8()),
              text.indexOf(QString("Input #%1:").arg(comp).toUtf8()));

    EXPECT_EQ(chan.GetCurrentInputNum(), int(comp));
    EXPECT_EQ(chan.GetCurrentInput(), "Composite");
    EXPECT_EQ(chan.GetCurrentSourceID(), src2);
    EXPECT_EQ(chan.GetConnectedInputs(), QStringList({"Tuner", "Composite"}));
    EXPECT_EQ(chan.GetInputByName("S-Video"), int(loose));
    EXPECT_EQ(chan.GetInputByName("None"), -1);
    EXPECT_TRUE(chan.GetInputByNum(999).isNull());
    EXPECT_EQ(chan.GetInputCardID(int(tuner)), card);
    EXPECT_EQ(chan.GetInputCardID(999), 0U);
    EXPECT_EQ(chan.GetSourceID(int(loose)), 0U);
    // The next input with a source, past the one without.
    EXPECT_EQ(chan.GetNextInputNum(), int(tuner));
    EXPECT_EQ(chan.GetNextInput(), "Tuner");
    EXPECT_EQ(chan.GetNextInputStartChan(), "5");

    // Channel lists: by id, by name, and the current input for 0 or an
    // unknown name.
    EXPECT_EQ(chan.GetChannels(int(tuner)).size(), 2U);
    EXPECT_EQ(chan.GetChannels(0).at(1).channum, "8");
    EXPECT_EQ(chan.GetChannels("Nope").at(0).chanid, 13U);
    EXPECT_EQ(chan.GetChannels(QString()).size(), 2U);
    EXPECT_TRUE(chan.GetChannels(999).empty());

    // The command was dropped, so a change on that input needs none.
    chan.SetCurrentInput(int(tuner));
    chan.SetCurrentName("10");
    chan.HandleScript("57");
    EXPECT_EQ(chan.GetScriptStatus(), 3U);
    EXPECT_EQ(chan.Input(tuner)->startchan, "10");

    EXPECT_EQ(chan.GetChanID(), 11);
    chan.SetCurrentName("99");
    EXPECT_EQ(chan.GetChanID(), -1);
    // All channels sorted by number, duplicates of a number dropped.
    EXPECT_EQ(chan.GetNextChannel(11, kChannelDirectionUp), 12U);
    EXPECT_EQ(chan.GetNextChannel(QString("5"), kChannelDirectionUp), 14U);
    EXPECT_EQ(chan.GetNextChannel(11, kChannelDirectionDown), 14U);
}

TEST_F(ChannelBaseDB, InitializeInputsFailures)
{
    DebugLogCapture log;
    TestChannel nocard;
    EXPECT_FALSE(nocard.InitializeInputs());

    uint card = AddCard("MPEG", "/dev/video0");
    TestChannel empty;
    empty.SetCardID(card);
    EXPECT_FALSE(empty.InitializeInputs());
    EXPECT_TRUE(empty.Inputs().isEmpty());
    QByteArray text = log.Collect();

    EXPECT_TRUE(Has(text, " E  InitializeInputs(): Programmer error, cardid "
                          "invalid.")) << text.constData();
    EXPECT_TRUE(Has(text, " E  InitializeInputs(): \n\t\t\tCould not get inputs "
                          "for the capturecard.\n\t\t\tPerhaps you have "
                          "forgotten to bind video\n\t\t\tsources to your "
                          "card's inputs?"));

    HiddenTable hidden("cardinput");
    ASSERT_TRUE(hidden.Ok());
    EXPECT_FALSE(empty.InitializeInputs());
}

TEST_F(ChannelBaseDB, DummyChannelFindsItsCardByDevice)
{
    uint src = AddSource("s");
    uint card = AddCard("DEMO", "/dev/dummy");
    AddInput(card, "In", src, 1);

    DummyChannel chan(nullptr);
    EXPECT_EQ(chan.GetCardID(), card);
    ASSERT_TRUE(chan.Open());
    EXPECT_EQ(chan.GetConnectedInputs(), QStringList({"In"}));
    EXPECT_TRUE(chan.GetCurrentInput().isEmpty());
    EXPECT_EQ(chan.GetCurrentSourceID(), 0U);
    EXPECT_TRUE(chan.IsTunable("Other", "1234"));
    EXPECT_TRUE(chan.SetChannelByString("1234"));
    EXPECT_EQ(chan.GetCurrentName(), "1234");
}

TEST_F(TwoInputs, InitFindsTheStartChannelOnAnotherInputFirst)
{
    QString input = "A";
    QString start = "20";
    DebugLogCapture log;
    verboseMask |= VB_CHANNEL;
    EXPECT_TRUE(m_chan->Init(input, start, false));
    QByteArray text = log.Collect();
    EXPECT_EQ(input, "B");
    EXPECT_EQ(start, "20");
    EXPECT_TRUE(m_chan->m_tuned.isEmpty());
    EXPECT_TRUE(Has(text, "Looking for startchannel '20' on input 'A'"));
    EXPECT_TRUE(Has(text, "Found startchannel '20' on input 'B'"));

    // With the channel flag and no input, the current input is set.
    input.clear();
    start = "20";
    EXPECT_TRUE(m_chan->Init(input, start, true));
    EXPECT_EQ(m_chan->m_tuned, QStringList({"20"}));
    EXPECT_TRUE(input.isEmpty());

    // Without the flag an empty input name goes straight to the search.
    start = "5";
    EXPECT_TRUE(m_chan->Init(input, start, false));
    EXPECT_EQ(input, "A");
}

TEST_F(TwoInputs, InitFallsBackToAnotherChannel)
{
    QString input = "A";
    QString start = "99";
    DebugLogCapture log;
    EXPECT_TRUE(m_chan->Init(input, start, true));
    QByteArray text = log.Collect();
    EXPECT_EQ(input, "A");
    // The channel after the list's first one, tuned on input A.
    EXPECT_EQ(m_chan->m_tuned.last(), "5");
    EXPECT_EQ(m_chan->GetCurrentInput(), "A");
    EXPECT_TRUE(Has(text, QString(" W  %1Setting start channel '99' failed, "
                                  "\n\t\t\tselected to '99' on input 'A' "
                                  "instead.").arg(Loc(m_card))))
        << text.constData();

    // Without the channel flag nothing else is tunable under that number.
    input = "A";
    EXPECT_FALSE(m_chan->Init(input, start, false));
}

TEST_F(ChannelBaseDB, InitWithoutConnectedInputs)
{
    uint card = AddCard("MPEG", "/dev/video0");
    AddInput(card, "Loose", 0, 1);
    TestChannel chan;
    chan.SetCardID(card);
    ASSERT_TRUE(chan.Open());

    QString input;
    QString start = "5";
    DebugLogCapture log;
    verboseMask |= VB_CHANNEL;
    EXPECT_FALSE(chan.Init(input, start, false));
    QByteArray text = log.Collect();
    EXPECT_TRUE(Has(text, QString(" E  %1Setting start channel '5' failed, "
                                  "\n\t\t\tand we failed to find any suitible "
                                  "channels on any input.").arg(Loc(card))))
        << text.constData();
    EXPECT_FALSE(Has(text, "Looking for startchannel"));
}

TEST_F(TwoInputs, IsTunableTexts)
{
    DebugLogCapture log;
    EXPECT_TRUE(m_chan->IsTunable("A", "5"));
    EXPECT_TRUE(m_chan->IsTunable("", "20"));
    EXPECT_FALSE(m_chan->IsTunable("Nope", "5"));
    EXPECT_FALSE(m_chan->IsTunable("A", "20"));
    QByteArray text = log.Collect();
    EXPECT_TRUE(Has(text, QString(" E  %1IsTunable(Nope,5) Requested "
                                  "non-existant input 'Nope':'-1' ")
                              .arg(Loc(m_card))))
        << text.constData();
    EXPECT_TRUE(Has(text, QString(" E  %1IsTunable(A,20) Failed to find "
                                  "channel in DB on input '%2' ")
                              .arg(Loc(m_card)).arg(m_inA)));

    // An unknown current input is refused too.
    m_chan->SetCurrentInput(-1);
    EXPECT_FALSE(m_chan->IsTunable("", "5"));
}

TEST(ChannelBaseInputs, NextInputGivesUpWithoutSources)
{
    TestChannel chan;
    EXPECT_EQ(chan.GetNextInputNum(), -1);
    chan.AddInput(new ChannelInputInfo("a", "1", "", "", 0, 1, 4, 0, 0, {}));
    chan.AddInput(new ChannelInputInfo("b", "1", "", "", 0, 1, 9, 0, 0, {}));
    EXPECT_EQ(chan.GetNextInputNum(), -1);
    EXPECT_TRUE(chan.GetNextInput().isNull());
    EXPECT_TRUE(chan.GetNextInputStartChan().isNull());
    EXPECT_TRUE(chan.GetCurrentInput().isNull());
    EXPECT_EQ(chan.GetCurrentSourceID(), 0U);

    // The current input itself comes last.
    chan.AddInput(new ChannelInputInfo("c", "7", "", "", 5, 1, 6, 0, 0, {}));
    chan.SetCurrentInput(6);
    EXPECT_EQ(chan.GetNextInputNum(), 6);
    chan.SetCurrentInput(4);
    EXPECT_EQ(chan.GetNextInputNum(), 6);
    EXPECT_EQ(chan.GetNextInputStartChan(), "7");
}

TEST_F(TwoInputs, CheckChannel)
{
    QString other = "x";
    EXPECT_TRUE(m_chan->CheckChannel("20", other));  // B is current
    EXPECT_TRUE(other.isEmpty());

    DebugLogCapture log;
    verboseMask |= VB_CHANNEL;
    EXPECT_TRUE(m_chan->CheckChannel("5", other));
    EXPECT_EQ(other, "A");
    EXPECT_FALSE(m_chan->CheckChannel("77", other));
    EXPECT_TRUE(other.isEmpty());
    QByteArray text = log.Collect();
    EXPECT_TRUE(Has(text, QString(" E  %1Failed to find channel(5) on current "
                                  "input (B) of card (%2).")
                              .arg(Loc(m_card)).arg(m_card)));
    EXPECT_TRUE(Has(text, QString(" I  %1Found channel(5) on another input (A) "
                                  "of card (%2).").arg(Loc(m_card)).arg(m_card)))
        << text.constData();
    EXPECT_TRUE(Has(text, QString(" E  %1Failed to find channel(77) on any "
                                  "input of card (%2).")
                              .arg(Loc(m_card)).arg(m_card)));

    // Another host's card of the same id does not count.
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET hostname = 'elsewhere' "
                             "WHERE cardid = %1").arg(m_card)));
    EXPECT_FALSE(m_chan->CheckChannel("20", other));

    // With no channels at all anything goes.
    ASSERT_TRUE(Exec("DELETE FROM channel"));
    EXPECT_TRUE(m_chan->CheckChannel("77", other));
}

TEST_F(TwoInputs, SwitchToInputMakesItCurrentAndEndsAfterOneSwitch)
{
    // 5 is on A while B is current: the change hands over to A once.
    EXPECT_TRUE(m_chan->SetChannelByString("5"));
    EXPECT_EQ(m_chan->m_switches, 1);
    EXPECT_EQ(m_chan->m_tuned, QStringList({"5", "5"}));
    EXPECT_EQ(m_chan->GetCurrentInput(), "A");
    EXPECT_EQ(m_chan->GetCurrentName(), "5");

    m_chan->m_tuned.clear();
    EXPECT_TRUE(m_chan->SwitchToInput("B", "20"));
    EXPECT_EQ(m_chan->GetCurrentInput(), "B");
    EXPECT_EQ(m_chan->m_tuned, QStringList({"20"}));

    // By name alone the input's start channel is tuned.
    m_chan->m_tuned.clear();
    EXPECT_TRUE(m_chan->SwitchToInput("A"));
    EXPECT_EQ(m_chan->m_tuned, QStringList({"3"}));
    EXPECT_EQ(m_chan->GetCurrentInput(), "A");

    DebugLogCapture log;
    EXPECT_FALSE(m_chan->SwitchToInput("Nope"));
    EXPECT_FALSE(m_chan->SwitchToInput("Nope", "5"));
    QByteArray text = log.Collect();
    EXPECT_TRUE(Has(text, QString(" E  %1Could not find input: Nope on card")
                              .arg(Loc(m_card))));
    EXPECT_TRUE(Has(text, QString(" E  %1Could not find input: Nope on card "
                                  "when setting channel 5").arg(Loc(m_card))));

    // An input without a start channel is refused and stays not current.
    m_chan->Input(m_inB)->startchan.clear();
    EXPECT_FALSE(m_chan->SwitchToInput(int(m_inB), false));
    EXPECT_EQ(m_chan->GetCurrentInput(), "A");
    EXPECT_FALSE(m_chan->SwitchToInput(999, false));
    EXPECT_FALSE(m_chan->SwitchToInput(-1, false));
}

TEST_F(TwoInputs, RenumberAndStoreStartChannels)
{
    m_chan->SetCurrentInput(int(m_inA));
    m_chan->SetCurrentName("3");
    m_chan->Renumber(m_src1, "3", "33");
    EXPECT_EQ(m_chan->GetCurrentName(), "33");
    EXPECT_EQ(m_chan->Input(m_inA)->startchan, "33");
    EXPECT_EQ(StartChan(m_inA), "33");
    EXPECT_EQ(StartChan(m_inB), "20");

    // Another source's number stays.
    m_chan->Renumber(m_src1, "20", "21");
    EXPECT_EQ(StartChan(m_inB), "20");

    m_chan->Input(m_inB)->startchan = "22";
    m_chan->StoreInputChannels();
    EXPECT_EQ(StartChan(m_inB), "22");

    // Inputs without a name or start channel are left alone.
    InputMap map;
    ChannelInputInfo noname("", "9", "", "", m_src1, m_card, m_inA, 0, 0, {});
    ChannelInputInfo nochan("B", "", "", "", m_src2, m_card, m_inB, 0, 0, {});
    map[m_inA] = &noname;
    map[m_inB] = &nochan;
    ChannelBase::StoreInputChannels(map);
    EXPECT_EQ(StartChan(m_inA), "33");
    EXPECT_EQ(StartChan(m_inB), "22");
}

// Card "ours" (input A on source 1, input B on source 1 out of the live-TV
// order) and card "theirs" (input T) with A and T in one input group.
class BusyGroups : public ChannelBaseDB
{
  protected:
    void SetUp(void) override
    {
        ChannelBaseDB::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_src1 = AddSource("one");
        m_src2 = AddSource("two");
        m_ours = AddCard("MPEG", "/dev/video0");
        m_theirs = AddCard("MPEG", "/dev/video1");
        m_inA = AddInput(m_ours, "A", m_src1, 1);
        m_inB = AddInput(m_ours, "B", m_src1, 0);
        m_inT = AddInput(m_theirs, "T", m_src1, 1);
        SetStartChan(m_inA, "5");
        uint group = CardUtil::CreateInputGroup("shared");
        ASSERT_TRUE(CardUtil::LinkInputGroup(m_inA, group));
        ASSERT_TRUE(CardUtil::LinkInputGroup(m_inT, group));
        ASSERT_TRUE(Exec(QString("INSERT INTO dtv_multiplex (mplexid, "
                                 "sourceid, frequency, sistandard) VALUES "
                                 "(7, %1, 474000000, 'dvb'), "
                                 "(8, %1, 482000000, 'dvb')").arg(m_src1)));
        AddChannel(101, "5", m_src1, 7, 1001);
        AddChannel(102, "6", m_src1, 8, 1002);

        // The controllers answer for their cards only inside a backend.
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        m_ourRec = new FakeTVRec(m_ours);
        m_theirRec = new FakeTVRec(m_theirs);
        m_theirRec->m_tuned =
            TunedInputInfo("T", m_src1, m_inT, m_theirs, 0, 1, 101);
        m_chan = new TestChannel(m_ourRec);
        ASSERT_TRUE(m_chan->Open());
    }
    void TearDown(void) override
    {
        delete m_chan;
        delete m_theirRec;
        delete m_ourRec;
        gCoreContext->SetBackend(m_wasBackend);
    }

    uint m_src1 {0}, m_src2 {0}, m_ours {0}, m_theirs {0};
    uint m_inA {0}, m_inB {0}, m_inT {0};
    bool         m_wasBackend {false};
    FakeTVRec   *m_ourRec {nullptr};
    FakeTVRec   *m_theirRec {nullptr};
    TestChannel *m_chan {nullptr};
};

TEST_F(BusyGroups, SameSourceRestrictsToTheBusyMultiplex)
{
    uint restriction = 99;
    EXPECT_TRUE(m_chan->IsInputAvailable(int(m_inA), restriction));
    EXPECT_EQ(restriction, 0U);
    EXPECT_EQ(m_theirRec->m_asked, 1);
    EXPECT_EQ(m_theirRec->m_lastBuffer, 5);

    m_theirRec->m_busy = true;
    EXPECT_TRUE(m_chan->IsInputAvailable(int(m_inA), restriction));
    EXPECT_EQ(restriction, 7U);

    // Tunable on the busy multiplex only.
    DebugLogCapture log;
    EXPECT_TRUE(m_chan->IsTunable("A", "5"));
    EXPECT_FALSE(m_chan->IsTunable("A", "6"));
    QByteArray text = log.Collect();
    EXPECT_TRUE(Has(text, QString(" E  %1IsTunable(A,6) Channel is valid, but "
                                  "tuner is busy on different multiplex "
                                  "(8 != 7)").arg(Loc(m_ours))))
        << text.constData();

    // A channel on no multiplex puts no restriction.
    ASSERT_TRUE(Exec("UPDATE channel SET mplexid = 32767 WHERE chanid = 101"));
    restriction = 99;
    EXPECT_TRUE(m_chan->IsInputAvailable(int(m_inA), restriction));
    EXPECT_EQ(restriction, 0U);

    // Without a negative id nothing changes.
    restriction = 99;
    EXPECT_FALSE(m_chan->IsInputAvailable(-1, restriction));
    EXPECT_EQ(restriction, 99U);
}

TEST_F(BusyGroups, ConflictsThatMakeTheInputBusy)
{
    m_theirRec->m_busy = true;
    uint restriction = 0;

    // Busy on another source.
    m_theirRec->m_tuned.sourceid = m_src2;
    EXPECT_FALSE(m_chan->IsInputAvailable(int(m_inA), restriction));
    DebugLogCapture log;
    EXPECT_FALSE(m_chan->IsTunable("A", "5"));
    EXPECT_TRUE(Has(log.Collect(),
                    QString(" E  %1IsTunable(A,5) Requested channel is on "
                            "input '%2' which is in a busy input group")
                        .arg(Loc(m_ours)).arg(m_inA)));

    // Busy on the same source, but one without digital channels.
    m_theirRec->m_tuned.sourceid = m_src1;
    ASSERT_TRUE(Exec("UPDATE channel SET serviceid = 0"));
    EXPECT_FALSE(m_chan->IsInputAvailable(int(m_inA), restriction));

    // A busy input outside the groups of ours is no conflict.
    ASSERT_TRUE(Exec(QString("DELETE FROM inputgroup WHERE cardinputid = %1")
                     .arg(m_inT)));
    ResetInputGroupMapForTesting();
    EXPECT_TRUE(m_chan->IsInputAvailable(int(m_inA), restriction));
}

TEST_F(BusyGroups, FreeInputs)
{
    std::vector<InputInfo> free = m_chan->GetFreeInputs({});
    ASSERT_EQ(free.size(), 1U);
    EXPECT_EQ(free[0].name, "A");
    EXPECT_EQ(free[0].inputid, m_inA);
    EXPECT_EQ(free[0].cardid, m_ours);
    EXPECT_EQ(free[0].mplexid, 0U);
    EXPECT_EQ(m_ourRec->m_lastBuffer, 5);

    m_theirRec->m_busy = true;
    free = m_chan->GetFreeInputs({});
    ASSERT_EQ(free.size(), 1U);
    EXPECT_EQ(free[0].mplexid, 7U);

    m_theirRec->m_tuned.sourceid = m_src2;
    EXPECT_TRUE(m_chan->GetFreeInputs({}).empty());
    EXPECT_EQ(m_chan->GetFreeInputs({m_theirs}).size(), 1U);

    // Our own card recording: nothing free unless it is excluded.
    m_theirRec->m_busy = false;
    m_ourRec->m_busy = true;
    EXPECT_TRUE(m_chan->GetFreeInputs({}).empty());
    EXPECT_EQ(m_chan->GetFreeInputs({m_ours}).size(), 1U);
}

} // namespace
