#include <gtest/gtest.h>

#include <thread>

#include "cardinput.h"
#include "cardutil.h"
#include "channeldbtest.h"
#include "diseqc.h"
#include "inputinfo.h"
#include "logcapture.h"
#include "tempdir.h"
#include "database/mdbmanager.h"
#include "database/zorvdb.h"

namespace {

using CardInputDB = ChannelDBTest;

TEST_F(CardInputDB, StartInputsNamesAndInfo)
{
    uint card = AddCard("MPEG", "/dev/video0");
    uint in2 = AddInput(card, "Two", 1, 2);
    uint in0 = AddInput(card, "Zero", 2, 0);
    uint in1 = AddInput(card, "One", 1, 1);
    EXPECT_EQ(CardUtil::GetStartInput(card), "One");

    uint flat = AddCard("MPEG", "/dev/video1");
    AddInput(flat, "B");
    AddInput(flat, "A");
    EXPECT_EQ(CardUtil::GetStartInput(flat), "B");
    EXPECT_TRUE(CardUtil::GetStartInput(999).isNull());

    QStringList names = CardUtil::GetInputNames(card);
    names.sort();
    EXPECT_EQ(names, QStringList({"One", "Two", "Zero"}));
    names = CardUtil::GetInputNames(card, 1);
    names.sort();
    EXPECT_EQ(names, QStringList({"One", "Two"}));

    InputInfo info("old", 9, in2, 9, 77, 9);
    std::vector<uint> groups {42};
    uint g = CardUtil::CreateInputGroup("G");
    ASSERT_TRUE(CardUtil::LinkInputGroup(in2, g));
    EXPECT_TRUE(CardUtil::GetInputInfo(info, &groups));
    EXPECT_EQ(info.name, "Two");
    EXPECT_EQ(info.sourceid, 1U);
    EXPECT_EQ(info.cardid, card);
    EXPECT_EQ(info.livetvorder, 2U);
    EXPECT_EQ(info.mplexid, 77U);
    EXPECT_EQ(groups, std::vector<uint>({g}));

    InputInfo unknown("keep", 5, 999, 6, 7, 8);
    EXPECT_FALSE(CardUtil::GetInputInfo(unknown));
    EXPECT_EQ(unknown.name, "keep");
    EXPECT_EQ(unknown.cardid, 6U);
    InputInfo none("keep", 5, 0, 6, 7, 8);
    EXPECT_FALSE(CardUtil::GetInputInfo(none));

    EXPECT_EQ(CardUtil::GetCardID(in0), card);
    EXPECT_EQ(CardUtil::GetCardID(999), 0U);
    EXPECT_EQ(CardUtil::GetInputName(in1), "One");
    EXPECT_TRUE(CardUtil::GetInputName(999).isNull());
    EXPECT_EQ(CardUtil::GetInputID(card, "Zero"), in0);
    EXPECT_EQ(CardUtil::GetInputID(card, 2U), in0);
    EXPECT_EQ(CardUtil::GetInputID(card, "None"), 0U);
    EXPECT_EQ(CardUtil::GetSourceID(in0), 2U);
    EXPECT_EQ(CardUtil::GetInputIDs(card).size(), 3U);
    EXPECT_EQ(CardUtil::GetAllInputIDs().size(), 5U);
    EXPECT_EQ(CardUtil::GetConfiguredDVBInputs(card).value(int(in1)), "One");

    EXPECT_TRUE(CardUtil::SetStartChannel(in1, "7_1"));
    EXPECT_EQ(CardUtil::GetStartingChannel(in1), "7_1");
    EXPECT_TRUE(CardUtil::GetStartingChannel(999).isNull());
}

TEST_F(CardInputDB, InputOfAChannelNumber)
{
    uint card = AddCard("MPEG", "/dev/video0");
    uint in = AddInput(card, "Tuner", 3);
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, channum, sourceid) VALUES (1, '5', 3)"));
    ASSERT_TRUE(Exec("INSERT INTO channel (chanid, channum, sourceid) VALUES (2, '6', 4)"));
    QString name = "unset";
    EXPECT_EQ(CardUtil::GetCardInputID(card, "5", name), int(in));
    EXPECT_EQ(name, "Tuner");
    name = "unset";
    EXPECT_EQ(CardUtil::GetCardInputID(card, "6", name), -1);
    EXPECT_EQ(name, "unset");
}

TEST_F(CardInputDB, DisplayNamesTimeoutsAndQuickTuning)
{
    ASSERT_TRUE(Exec("INSERT INTO capturecard (cardid, cardtype) VALUES (3, 'FREEBOX')"));
    uint plain = AddInput(3, "MPEG2TS");
    uint named = AddInput(3, "Other", 7);
    ASSERT_TRUE(Exec(QString("UPDATE cardinput SET displayname = 'Cable', "
                             "quicktune = 2 WHERE cardinputid = %1").arg(named)));

    {
        DebugLogCapture log;
        EXPECT_TRUE(CardUtil::GetDisplayName(0).isNull());
        EXPECT_FALSE(log.Collect().contains("displayname"));
    }
    EXPECT_EQ(CardUtil::GetDisplayName(plain), "3: MPEG2TS");
    EXPECT_EQ(CardUtil::GetDisplayName(named), "Cable");
    EXPECT_EQ(CardUtil::GetDisplayName(3, "Other"), "Cable");
    EXPECT_EQ(CardUtil::GetDisplayName(3, 7U), "Cable");
    EXPECT_TRUE(CardUtil::GetDisplayName(999).isNull());
    EXPECT_EQ(CardUtil::GetQuickTuning(3, "Other"), 2U);
    EXPECT_EQ(CardUtil::GetQuickTuning(3, "None"), 0U);

    struct Case { int sig, chan; uint want_sig, want_chan; };
    for (const Case &c : {Case{100, 200, 250, 500}, Case{-5, 0, 250, 500},
                          Case{1000, 3000, 1000, 3000}})
    {
        ASSERT_TRUE(Exec(QString("UPDATE capturecard SET signal_timeout = %1, "
                                 "channel_timeout = %2 WHERE cardid = 3")
                         .arg(c.sig).arg(c.chan)));
        uint sig = 1, chan = 2;
        EXPECT_TRUE(CardUtil::GetTimeouts(3, sig, chan));
        EXPECT_EQ(sig, c.want_sig) << c.sig;
        EXPECT_EQ(chan, c.want_chan) << c.chan;
    }
    uint sig = 11, chan = 22;
    EXPECT_FALSE(CardUtil::GetTimeouts(999, sig, chan));
    EXPECT_EQ(sig, 11U);
    EXPECT_EQ(chan, 22U);
}

TEST_F(CardInputDB, CreateCardInputStoresFourteenColumns)
{
    int id = CardUtil::CreateCardInput(4, 5, "Tuner 1", "/bin/change", "cd",
                                       "cm", "never stored", "3", "4", QString(),
                                       true, 6, 1, 7, 8);
    ASSERT_GT(id, 0);
    EXPECT_EQ(Rows(QString("SELECT cardid, sourceid, inputname, externalcommand, "
                           "changer_device, changer_model, tunechan, startchan, "
                           "displayname, dishnet_eit, recpriority, quicktune, "
                           "schedorder, livetvorder FROM cardinput "
                           "WHERE cardinputid = %1").arg(id)),
              QStringList("4|5|Tuner 1|/bin/change|cd|cm|3|4||1|6|1|7|8"));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM cardinput WHERE CONCAT_WS('|', "
                    "inputname, externalcommand, changer_device, changer_model, "
                    "tunechan, startchan, displayname) LIKE '%never%'"), "0");
    EXPECT_EQ(CardUtil::GetFirewireChangerNode(id), "cd");
    EXPECT_EQ(CardUtil::GetFirewireChangerModel(id), "cm");
    EXPECT_TRUE(CardUtil::GetFirewireChangerModel(999).isEmpty());
}

TEST_F(CardInputDB, DeleteOrphanInputsGoesOnPastAFailure)
{
    uint card = AddCard("MPEG", "/dev/video0");
    uint kept = AddInput(card, "Tuner");
    uint o1 = AddInput(50, "a");
    uint o2 = AddInput(51, "b");
    uint o3 = AddInput(52, "c");
    {
        DebugLogCapture log;
        EXPECT_TRUE(CardUtil::DeleteInput(999));
        ASSERT_TRUE(AddFailTrigger("zt_input_nodelete", "DELETE", "cardinput",
                                   QString("OLD.cardinputid = %1").arg(o2)));
        TriggerScope scope("zt_input_nodelete");
        EXPECT_FALSE(CardUtil::DeleteOrphanInputs());
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains(QString("Removed orphan input %1").arg(o1).toUtf8()));
        EXPECT_TRUE(text.contains(QString("Removed orphan input %1").arg(o3).toUtf8()));
        EXPECT_TRUE(text.contains(QString("Failed to remove orphan input %1").arg(o2).toUtf8()));
        EXPECT_EQ(text.count("Removed orphan input"), 2) << text.constData();
        EXPECT_EQ(text.count("Failed to remove orphan input"), 1);
    }
    EXPECT_EQ(Rows("SELECT cardinputid FROM cardinput ORDER BY cardinputid"),
              QStringList({QString::number(kept), QString::number(o2)}));

    EXPECT_TRUE(CardUtil::DeleteInput(o2));
    DebugLogCapture log;
    EXPECT_TRUE(CardUtil::DeleteOrphanInputs());
    EXPECT_FALSE(log.Collect().contains("orphan input"));
}

TEST_F(CardInputDB, CardInputsOfTheSetupScreen)
{
    uint source = AddSource("Cable");
    uint fb = AddCard("FREEBOX", "http://example.invalid/list.m3u");
    AddInput(fb, "MPEG2TS", source);
    uint dvb = AddCard("DVB", "/dev/dvb/adapter0/frontend0");

    QStringList labels;
    QList<CardInput *> inputs;
    CardUtil::GetCardInputs(dvb, "/dev/dvb/adapter0/frontend0", "DVB", labels, inputs);
    EXPECT_TRUE(labels.isEmpty());
    EXPECT_TRUE(inputs.isEmpty());

    CardUtil::GetCardInputs(fb, "http://example.invalid/list.m3u", "FREEBOX",
                            labels, inputs);
    ASSERT_EQ(inputs.size(), 1);
    EXPECT_EQ(labels, QStringList("[ FREEBOX : http://example.invalid/list.m3u ] "
                                  "(MPEG2TS) -> Cable"));
    EXPECT_EQ(inputs[0]->GetInputName(), "MPEG2TS");
    EXPECT_EQ(inputs[0]->GetCardID(), fb);
    EXPECT_EQ(inputs[0]->GetSourceID(), source);

    TempDir dir;
    QString node = dir.WriteFile("video0", "");
    uint v4l = AddCard("V4L", node);
    CardUtil::GetCardInputs(v4l, node, "V4L", labels, inputs);
    ASSERT_EQ(inputs.size(), 2);
    EXPECT_EQ(inputs[1]->GetInputName(),
              "ERROR, Compile with V4L support to query inputs");
    EXPECT_EQ(inputs[1]->GetInputID(), 0U);
    EXPECT_EQ(labels.size(), 2);
    qDeleteAll(inputs);
}

TEST_F(CardInputDB, ExternalInputConfFollowsTheDeviceTree)
{
    DiSEqCDev::InvalidateTrees();
    uint none = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint lnb = AddCard("DVB", "/dev/dvb/adapter1/frontend0");
    uint sw = AddCard("DVB", "/dev/dvb/adapter2/frontend0");
    uint l = Insert("INSERT INTO diseqc_tree (ordinal, type) VALUES (0, 'lnb')");
    uint s = Insert("INSERT INTO diseqc_tree (ordinal, type) VALUES (0, 'switch')");
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET diseqcid = %1 WHERE cardid = %2").arg(l).arg(lnb)));
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET diseqcid = %1 WHERE cardid = %2").arg(s).arg(sw)));

    DebugLogCapture log;
    EXPECT_FALSE(CardUtil::IsInNeedOfExternalInputConf(none));
    EXPECT_FALSE(CardUtil::IsInNeedOfExternalInputConf(lnb));
    EXPECT_TRUE(CardUtil::IsInNeedOfExternalInputConf(sw));
    EXPECT_EQ(DiSEqCDev::FindTree(sw), DiSEqCDev::FindTree(sw));
    EXPECT_TRUE(CardInput("DVB", false, sw).HasDiSEqCSettings());
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("DiSEqCDevTree: No device tree for cardid %1")
                              .arg(none).toUtf8())) << text.constData();
    DiSEqCDev::InvalidateTrees();
}

using InputGroupDB = ChannelDBTest;

TEST_F(InputGroupDB, IdsLinksAndCleanUp)
{
    EXPECT_EQ(CardUtil::CreateInputGroup("first"), 1U);
    ASSERT_TRUE(Exec("TRUNCATE TABLE inputgroup"));
    ASSERT_TRUE(Exec("INSERT INTO inputgroup VALUES (0, 1, 'a'), (0, 2, 'b'), (0, 5, 'c')"));
    EXPECT_EQ(CardUtil::CreateInputGroup("six"), 6U);

    // Six vanishes in the clean-up and its id comes round again.
    EXPECT_TRUE(CardUtil::UnlinkInputGroup(0, 0));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM inputgroup"), "0");
    ASSERT_TRUE(Exec("INSERT INTO inputgroup VALUES (0, 1, 'a'), (0, 2, 'b'), (0, 5, 'c')"));
    EXPECT_EQ(CardUtil::CreateInputGroup("six again"), 6U);

    const QStringList before = Rows("SELECT * FROM inputgroup");
    EXPECT_FALSE(CardUtil::LinkInputGroup(1, 77));
    EXPECT_EQ(Rows("SELECT * FROM inputgroup"), before);

    uint card = AddCard("DVB", "d");
    uint in7 = AddInput(card, "DVBInput");
    uint in9 = AddInput(card, "Second");
    ASSERT_TRUE(CardUtil::LinkInputGroup(in7, 6));
    ASSERT_TRUE(CardUtil::LinkInputGroup(in7, 6));
    ASSERT_TRUE(CardUtil::LinkInputGroup(in9, 6));
    EXPECT_EQ(CardUtil::GetInputGroups(in7), std::vector<uint>({6, 6}));
    EXPECT_EQ(CardUtil::GetGroupCardIDs(6), std::vector<uint>({card}));
    EXPECT_EQ(Value(QString("SELECT DISTINCT inputgroupname FROM inputgroup "
                            "WHERE cardinputid = %1").arg(in9)), "six again");

    EXPECT_TRUE(CardUtil::UnlinkInputGroup(0, 0));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM inputgroup WHERE cardinputid = 0"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM inputgroup WHERE inputgroupid = 6"), "3");
    EXPECT_TRUE(CardUtil::UnlinkInputGroup(in7, 6));
    EXPECT_TRUE(CardUtil::UnlinkInputGroup(in9, 6));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM inputgroup"), "0");

    uint g = CardUtil::CreateInputGroup("named");
    ASSERT_TRUE(CardUtil::LinkInputGroup(in7, g));
    EXPECT_TRUE(CardUtil::UnlinkInputGroup(0, g));
    EXPECT_EQ(Rows("SELECT cardinputid FROM inputgroup"), QStringList(QString::number(in7)));
}

TEST_F(InputGroupDB, SharedGroupsAndConflictingCards)
{
    uint a = AddCard("DVB", "d");
    uint a1 = AddInput(a, "DVBInput");
    uint a2 = AddInput(a, "Second");
    EXPECT_TRUE(CardUtil::GetSharedInputGroups(AddCard("DVB", "empty")).empty());

    uint g1 = CardUtil::CreateInputGroup("g1");
    uint g2 = CardUtil::CreateInputGroup("g2");
    uint g3 = CardUtil::CreateInputGroup("g3");
    uint g4 = CardUtil::CreateInputGroup("g4");
    for (uint g : {g1, g3})
        ASSERT_TRUE(CardUtil::LinkInputGroup(a1, g));
    for (uint g : {g4, g3})
        ASSERT_TRUE(CardUtil::LinkInputGroup(a2, g));
    EXPECT_EQ(CardUtil::GetSharedInputGroups(a), std::vector<uint>({g3}));

    uint b = AddCard("MPEG", "v");
    uint b1 = AddInput(b, "Tuner");
    uint c = AddCard("FIREWIRE", "f");
    uint c1 = AddInput(c, "MPEG2TS");
    EXPECT_EQ(CardUtil::GetSharedInputGroups(b), std::vector<uint>());
    ASSERT_TRUE(CardUtil::LinkInputGroup(b1, g1));
    EXPECT_EQ(CardUtil::GetSharedInputGroups(b), std::vector<uint>({g1}));
    ASSERT_TRUE(CardUtil::LinkInputGroup(c1, g1));
    ASSERT_TRUE(CardUtil::LinkInputGroup(c1, g3));
    ASSERT_TRUE(CardUtil::LinkInputGroup(b1, g2));

    DebugLogCapture log;
    verboseMask |= VB_RECORD;
    EXPECT_EQ(CardUtil::GetConflictingCards(a1, a), std::vector<uint>({b, c}));
    EXPECT_EQ(CardUtil::GetConflictingCards(a1, b), std::vector<uint>({a, c}));
    EXPECT_EQ(CardUtil::GetConflictingCards(c1, c), std::vector<uint>({a, b}));
    EXPECT_TRUE(CardUtil::GetConflictingCards(AddInput(b, "Alone"), b).empty());
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains(QString("CardUtil:   Group ID %1").arg(g1).toUtf8()))
        << text.constData();
    EXPECT_TRUE(text.contains(QString("CardUtil:   Card ID %1").arg(c).toUtf8()));
}

TEST_F(InputGroupDB, GroupIfNeededSkipsRefusedNames)
{
    uint bare = AddCard("DVB", "d0");
    const QStringList empty = Rows("SELECT * FROM inputgroup");
    EXPECT_TRUE(CardUtil::CreateInputGroupIfNeeded(bare));
    EXPECT_EQ(Rows("SELECT * FROM inputgroup"), empty);

    uint card = AddCard("DVB", "/dev/dvb0");
    uint i1 = AddInput(card, "DVBInput");
    uint i2 = AddInput(card, "Second");
    ASSERT_TRUE(AddFailTrigger(
        "zt_group_names", "INSERT", "inputgroup",
        "NEW.inputgroupname IN ('DVB_/dev/dvb0', "
        "'DVB_/dev/dvb0:1')"));
    {
        TriggerScope scope("zt_group_names");
        EXPECT_TRUE(CardUtil::CreateInputGroupIfNeeded(card));
    }
    EXPECT_EQ(Rows("SELECT DISTINCT inputgroupname FROM inputgroup"),
              QStringList("DVB_/dev/dvb0:1:2"));
    std::vector<uint> shared = CardUtil::GetSharedInputGroups(card);
    ASSERT_EQ(shared.size(), 1U);
    EXPECT_EQ(CardUtil::GetInputGroups(i1), shared);
    EXPECT_EQ(CardUtil::GetInputGroups(i2), shared);

    // Already sharing: nothing more is written.
    const QStringList rows = Rows("SELECT * FROM inputgroup");
    EXPECT_TRUE(CardUtil::CreateInputGroupIfNeeded(card));
    EXPECT_EQ(Rows("SELECT * FROM inputgroup"), rows);
}

TEST_F(InputGroupDB, ConcurrentCreationsGetDistinctIds)
{
    const int kThreads = 8;
    std::vector<uint> ids(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
    {
        threads.emplace_back([&ids, i] {
            ids[i] = CardUtil::CreateInputGroup(QString("group %1").arg(i));
            GetZorvDB()->GetDBManager()->CloseDatabases();
        });
    }
    for (std::thread &t : threads)
        t.join();
    std::vector<uint> sorted = ids;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, std::vector<uint>({1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Value("SELECT COUNT(DISTINCT inputgroupid) FROM inputgroup"), "8");
}

TEST_F(InputGroupDB, FailedQueriesAreReportedWithTheirLabels)
{
    DebugLogCapture log;
    {
        HiddenTable hidden("inputgroup");
        ASSERT_TRUE(hidden.Ok());
        EXPECT_FALSE(CardUtil::LinkInputGroup(1, 1));
        EXPECT_FALSE(CardUtil::UnlinkInputGroup(1, 1));
        EXPECT_TRUE(CardUtil::GetInputGroups(1).empty());
        EXPECT_TRUE(CardUtil::GetGroupCardIDs(1).empty());
        EXPECT_EQ(CardUtil::CreateInputGroup("x"), 0U);
    }
    ASSERT_TRUE(Exec("INSERT INTO inputgroup VALUES (0, 1, 'g')"));
    ASSERT_TRUE(AddFailTrigger("zt_group_noinsert", "INSERT", "inputgroup", "TRUE"));
    {
        TriggerScope scope("zt_group_noinsert");
        EXPECT_FALSE(CardUtil::LinkInputGroup(4, 1));
        EXPECT_EQ(CardUtil::CreateInputGroup("y"), 0U);
    }
    EXPECT_EQ(CardUtil::CreateInputGroup("z"), 2U);   // the lock was released
    QByteArray text = log.Collect();
    for (const char *label : {"CardUtil::CreateInputGroup() 1",
                              "CardUtil::CreateInputGroup() 2",
                              "CardUtil::DeleteInputGroup()",
                              "CardUtil::GetInputGroups()",
                              "CardUtil::GetGroupCardIDs()",
                              "CreateNewInputGroup 2"})
        EXPECT_TRUE(text.contains(label)) << label << "\n" << text.constData();
}

} // namespace
