#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "channeldbtest.h"
#include "diseqc.h"
#include "diseqclnb.h"
#include "diseqcrotor.h"
#include "diseqcswitch.h"
#include "diseqctesthelpers.h"
#include "logcapture.h"

namespace {

// The text of a failed frontend request on the platform without one.
QByteArray NoDevice(const char *what)
{
    return (QString(what) + "\n\t\t\teno: " + logStrerror(ENODEV)).toUtf8();
}

// Lines of text in the order given, each after the one before.
::testing::AssertionResult InOrder(const QByteArray &text,
                                   const QList<QByteArray> &lines)
{
    int from = 0;
    for (const QByteArray &line : lines)
    {
        int at = text.indexOf(line, from);
        if (at < 0)
            return ::testing::AssertionFailure()
                   << "missing (in order): " << line.constData() << "\n"
                   << text.constData();
        from = at + line.size();
    }
    return ::testing::AssertionSuccess();
}

TEST(DiSEqCTypes, TablesMatchExactlyAndFallBackToTheFirstEntry)
{
    EXPECT_EQ(DiSEqCDevDevice::DevTypeFromString("rotor"), DiSEqCDevDevice::kTypeRotor);
    EXPECT_EQ(DiSEqCDevDevice::DevTypeFromString("lnb"), DiSEqCDevDevice::kTypeLNB);
    for (const char *miss : {"Rotor", "", "LNB", "switchx"})
        EXPECT_EQ(DiSEqCDevDevice::DevTypeFromString(miss),
                  DiSEqCDevDevice::kTypeSwitch) << miss;

    EXPECT_EQ(DiSEqCDevSwitch::TypeFromString("diseqc"), DiSEqCDevSwitch::kTypeDiSEqCCommitted);
    EXPECT_EQ(DiSEqCDevSwitch::TypeFromString("DiSEqC"), DiSEqCDevSwitch::kTypeLegacySW21);
    EXPECT_EQ(DiSEqCDevSwitch::TypeFromString(""), DiSEqCDevSwitch::kTypeLegacySW21);
    EXPECT_EQ(DiSEqCDevRotor::TypeFromString("diseqc_1_3"), DiSEqCDevRotor::kTypeDiSEqC_1_3);
    EXPECT_EQ(DiSEqCDevRotor::TypeFromString("usals"), DiSEqCDevRotor::kTypeDiSEqC_1_2);
    EXPECT_EQ(DiSEqCDevLNB::TypeFromString("bandstacked"), DiSEqCDevLNB::kTypeBandstacked);
    EXPECT_EQ(DiSEqCDevLNB::TypeFromString("Voltage"), DiSEqCDevLNB::kTypeFixed);

    EXPECT_EQ(DiSEqCDevSwitch::TypeToString(DiSEqCDevSwitch::kTypeMiniDiSEqC), "mini_diseqc");
    EXPECT_EQ(DiSEqCDevLNB::TypeToString(DiSEqCDevLNB::kTypeVoltageAndToneControl),
              "voltage_tone");
    EXPECT_TRUE(DiSEqCDevSwitch::TypeToString(DiSEqCDevSwitch::dvbdev_switch_t(8)).isNull());
    EXPECT_TRUE(DiSEqCDevRotor::TypeToString(DiSEqCDevRotor::dvbdev_rotor_t(2)).isNull());
}

TEST(DiSEqCTree, DevicesInMemoryTakeProvisionalIdsAndLeaveNothingToDelete)
{
    DiSEqCDevTree tree;
    DiSEqCDevDevice *sw = DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeSwitch);
    DiSEqCDevDevice *lnb = DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB);
    DiSEqCDevDevice *rotor = DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeRotor, 42);
    EXPECT_EQ(DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::dvbdev_t(3)), nullptr);
    ASSERT_TRUE(sw && lnb && rotor);

    EXPECT_EQ(sw->GetDeviceID(), 0xF0000000U);
    EXPECT_EQ(lnb->GetDeviceID(), 0xF0000001U);
    EXPECT_EQ(rotor->GetDeviceID(), 42U);
    EXPECT_FALSE(sw->IsRealDeviceID());
    EXPECT_TRUE(rotor->IsRealDeviceID());
    EXPECT_EQ(sw->GetDescription(), "Switch");
    EXPECT_EQ(rotor->GetDescription(), "Rotor");
    EXPECT_EQ(lnb->GetDeviceType(), DiSEqCDevDevice::kTypeLNB);
    EXPECT_EQ(rotor->GetRepeatCount(), 1U);

    // Switch port 1 -> rotor -> LNB; the search walks the slots depth first.
    tree.SetRoot(sw);
    ASSERT_TRUE(sw->SetChild(1, rotor));
    ASSERT_TRUE(rotor->SetChild(0, lnb));
    EXPECT_FALSE(rotor->SetChild(1, nullptr));
    EXPECT_EQ(rotor->GetChild(7), lnb);
    EXPECT_EQ(rotor->GetParent(), sw);
    EXPECT_EQ(rotor->GetOrdinal(), 1U);
    EXPECT_EQ(tree.FindDevice(0xF0000001U), lnb);
    EXPECT_EQ(tree.FindDevice(42), rotor);
    EXPECT_EQ(tree.FindDevice(7), nullptr);
    EXPECT_TRUE(tree.IsInNeedOfConf());

    // Along the path input values choose: the rotor and LNB on port 1.
    DiSEqCDevSettings settings;
    settings.SetValue(sw->GetDeviceID(), 1);
    EXPECT_EQ(tree.FindRotor(settings), rotor);
    EXPECT_EQ(tree.FindRotor(settings, 1), nullptr);
    EXPECT_EQ(tree.FindLNB(settings), lnb);
    settings.SetValue(sw->GetDeviceID(), 0);
    EXPECT_EQ(tree.FindLNB(settings), nullptr);

    // The one real id goes on the list; provisional ones never do.
    sw->SetChild(1, nullptr);
    EXPECT_EQ(tree.GetDeferredDeletes(), QList<uint>({42U}));
    tree.SetRoot(nullptr);
    EXPECT_EQ(tree.GetDeferredDeletes(), QList<uint>({42U}));
    EXPECT_FALSE(tree.IsInNeedOfConf());

    auto *only_lnb = DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB);
    EXPECT_EQ(only_lnb->GetDeviceID(), 0xF0000003U) << "the counter only grows";
    tree.SetRoot(only_lnb);
    EXPECT_FALSE(tree.IsInNeedOfConf());
}

TEST(DiSEqCTree, FrontendRequestsRememberTheVoltageAndFrameCommands)
{
    FakeFrontend fe;
    DiSEqCTestScope scope(&fe);
    DiSEqCDevTree tree;
    DiSEqCLogCapture log;

    EXPECT_EQ(tree.GetVoltage(), UINT32_MAX);
    EXPECT_TRUE(tree.SetVoltage(kDiSEqCVoltage13));
    EXPECT_TRUE(tree.SetVoltage(kDiSEqCVoltage13));
    EXPECT_EQ(fe.Values(FakeFrontend::kVoltage), QList<int>({0}));
    EXPECT_EQ(tree.GetVoltage(), uint(kDiSEqCVoltage13));
    tree.Reset();
    EXPECT_TRUE(tree.SetVoltage(kDiSEqCVoltage13));
    EXPECT_EQ(fe.Values(FakeFrontend::kVoltage), QList<int>({0, 0}));

    fe.m_failWith = EIO;
    EXPECT_FALSE(tree.SetVoltage(kDiSEqCVoltage18));
    EXPECT_EQ(tree.GetVoltage(), uint(kDiSEqCVoltage13));
    EXPECT_FALSE(tree.SetTone(true));
    fe.m_failWith = 0;

    const unsigned char data[4] = {1, 2, 3, 4};
    EXPECT_FALSE(tree.SendCommand(0x10, 0x38, 0, 4, data));
    EXPECT_FALSE(tree.SendCommand(0x10, 0x38, 0, 1, nullptr));
    EXPECT_TRUE(fe.Commands().isEmpty());
    EXPECT_TRUE(tree.SendCommand(0x31, 0x60));
    EXPECT_TRUE(tree.SendCommand(0x10, 0x39, 2, 3, data));
    EXPECT_EQ(fe.Commands(), QList<QByteArray>({
        Bytes({0xE0, 0x31, 0x60}),
        Bytes({0xE0, 0x10, 0x39, 1, 2, 3}),
        Bytes({0xE1, 0x10, 0x39, 1, 2, 3}),
        Bytes({0xE1, 0x10, 0x39, 1, 2, 3})}));

    QByteArray text = log.Collect();
    const QByteArray eio = ("\n\t\t\teno: " + logStrerror(EIO)).toUtf8();
    EXPECT_EQ(text.count("Changing LNB voltage to 13V"), 2) << text.constData();
    EXPECT_TRUE(InOrder(text, {"DiSEqCDevTree: Changing LNB voltage to 18V",
                               "FE_SET_VOLTAGE failed" + eio,
                               "FE_SET_TONE failed" + eio,
                               "DiSEqCDevTree: Bad DiSEqC command",
                               "DiSEqCDevTree: Bad DiSEqC command"}));
}

TEST(DiSEqCTree, WithoutAFrontendOpenFailsAndOnlyAPlainLNBExecutes)
{
    DiSEqCTestScope scope(nullptr);
    DiSEqCDevTree tree;
    DiSEqCDevSettings settings;
    const DTVMultiplex tuning = SatTuning(11000000, "h");
    DiSEqCLogCapture log;

    EXPECT_FALSE(tree.Execute(settings, tuning));
    EXPECT_FALSE(tree.Open(5));
    EXPECT_EQ(tree.GetFD(), 5);
    EXPECT_EQ(DiSEqCTestSleeps(), std::vector<unsigned long>({500000, 500000}));
    EXPECT_EQ(tree.GetVoltage(), UINT32_MAX);

    DiSEqCTestSleeps().clear();
    EXPECT_FALSE(tree.ResetDiseqc(true));
    EXPECT_EQ(DiSEqCTestSleeps(), std::vector<unsigned long>({999999, 500000, 500000}));

    // A lone LNB sends no DiSEqC command: its failed requests are only told.
    tree.SetRoot(DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
    EXPECT_TRUE(tree.Execute(settings, tuning));

    auto *sw = DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeSwitch);
    static_cast<DiSEqCDevSwitch *>(sw)->SetType(DiSEqCDevSwitch::kTypeDiSEqCCommitted);
    sw->SetChild(0, DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
    tree.SetRoot(sw);
    EXPECT_FALSE(tree.Execute(settings, tuning));

    auto *rotor = DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeRotor);
    static_cast<DiSEqCDevRotor *>(rotor)->SetType(DiSEqCDevRotor::kTypeDiSEqC_1_2);
    rotor->SetChild(0, DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
    tree.SetRoot(rotor);
    EXPECT_FALSE(tree.Execute(settings, tuning));

    QByteArray text = log.Collect();
    EXPECT_TRUE(InOrder(text, {"DiSEqCDevTree: No root device tree node!",
                               "DiSEqCDevTree: Changing LNB voltage to 18V",
                               NoDevice("FE_SET_VOLTAGE failed"),
                               "DiSEqCDevTree: Resetting DiSEqC Bus",
                               NoDevice("DiSEqC reset failed"),
                               "DiSEqCDevTree: Power-cycling DiSEqC Bus",
                               "DiSEqCDevTree: Changing LNB voltage to 0V",
                               "DiSEqCDevTree: Changing LNB voltage to 18V",
                               NoDevice("DiSEqC reset failed"),
                               NoDevice("FE_SET_TONE failed")}));
    EXPECT_FALSE(text.contains("Bad DiSEqC command"));
}

// ---------------------------------------------------------------------------
// Database

class DiSEqCTreeDB : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        DiSEqCDev::InvalidateTrees();
    }
    void TearDown(void) override { DiSEqCDev::InvalidateTrees(); }

    static uint AddDevice(const QString &columns, const QString &values)
    {
        return Insert(QString("INSERT INTO diseqc_tree (%1) VALUES (%2)")
                      .arg(columns, values));
    }
    static void PointCard(uint cardid, uint devid)
    {
        ASSERT_TRUE(Exec(QString("UPDATE capturecard SET diseqcid = %1 "
                                 "WHERE cardid = %2").arg(devid).arg(cardid)));
    }
};

TEST_F(DiSEqCTreeDB, TheRegistryKeepsOneTreePerCardUntilInvalidated)
{
    uint card = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    DiSEqCDevTree *first = DiSEqCDev::FindTree(card);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Root(), nullptr);

    // The row changes; the cached tree does not.
    PointCard(card, AddDevice("ordinal, type", "0, 'lnb'"));
    EXPECT_EQ(DiSEqCDev::FindTree(card), first);
    EXPECT_EQ(first->Root(), nullptr);

    DiSEqCDev::InvalidateTrees();
    DiSEqCDevTree *second = DiSEqCDev::FindTree(card);
    ASSERT_NE(second->Root(), nullptr);
    EXPECT_EQ(second->Root()->GetDeviceType(), DiSEqCDevDevice::kTypeLNB);
    EXPECT_TRUE(DiSEqCDevTree::Exists(card));
    EXPECT_FALSE(DiSEqCDevTree::Exists(card + 100));
    EXPECT_EQ(DiSEqCDev::FindTree(card + 100)->Root(), nullptr);
}

TEST_F(DiSEqCTreeDB, OnlyDVBCardsWithoutATreeAreWarnedAbout)
{
    const struct { const char *type; bool warned; } cases[] = {
        {"DVB", true}, {"dvb", true}, {"QPSK", false}, {"FREEBOX", false}};
    for (const auto &c : cases)
    {
        uint card = AddCard(c.type, QString("/dev/%1").arg(c.type));
        DiSEqCLogCapture log;
        DiSEqCDevTree tree;
        EXPECT_FALSE(tree.Load(card)) << c.type;
        EXPECT_EQ(tree.Root(), nullptr);
        const QByteArray line = QString("DiSEqCDevTree: No device tree for cardid %1")
                                    .arg(card).toUtf8();
        EXPECT_EQ(log.Collect().contains(line), c.warned) << c.type;
    }
}

TEST_F(DiSEqCTreeDB, ATreeStoresWithItsIdsAndLoadsBackTheSame)
{
    uint card = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    DiSEqCDevTree tree;
    auto *sw = static_cast<DiSEqCDevSwitch *>(
        DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeSwitch));
    sw->SetType(DiSEqCDevSwitch::kTypeDiSEqCUncommitted);
    sw->SetAddress(0x14);
    sw->SetNumPorts(3);
    sw->SetRepeatCount(2);
    sw->SetDescription("Attic");
    auto *rotor = static_cast<DiSEqCDevRotor *>(
        DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeRotor));
    rotor->SetType(DiSEqCDevRotor::kTypeDiSEqC_1_2);
    rotor->SetHiSpeed(3.5);
    rotor->SetLoSpeed(1.25);
    rotor->SetPosMap({{1, 19.2}, {2, 13.0}, {3, -5.0}});
    auto *lnb = static_cast<DiSEqCDevLNB *>(
        DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
    lnb->SetType(DiSEqCDevLNB::kTypeBandstacked);
    lnb->SetLOFSwitch(0);
    lnb->SetLOFHigh(11250000);
    lnb->SetLOFLow(10675000);
    lnb->SetPolarityInverted(true);
    auto *lnb2 = DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB);
    tree.SetRoot(sw);
    sw->SetChild(0, rotor);
    rotor->SetChild(0, lnb);
    sw->SetChild(2, lnb2);

    ASSERT_TRUE(tree.Store(card));
    for (DiSEqCDevDevice *dev : {(DiSEqCDevDevice *)sw, (DiSEqCDevDevice *)rotor,
                                 (DiSEqCDevDevice *)lnb, lnb2})
        EXPECT_TRUE(dev->IsRealDeviceID()) << dev->GetDeviceID();
    EXPECT_EQ(Value(QString("SELECT diseqcid FROM capturecard WHERE cardid = %1").arg(card)),
              QString::number(sw->GetDeviceID()));
    EXPECT_EQ(Rows("SELECT diseqcid, parentid, ordinal, type, subtype, description, "
                   "switch_ports, address, cmd_repeat FROM diseqc_tree "
                   "WHERE parentid IS NULL"),
              QStringList(QString("%1|NULL|0|switch|diseqc_uncom|Attic|3|20|2")
                          .arg(sw->GetDeviceID())));
    EXPECT_EQ(Rows(QString("SELECT parentid, ordinal, type, subtype, rotor_hi_speed, "
                           "rotor_lo_speed, rotor_positions FROM diseqc_tree "
                           "WHERE diseqcid = %1").arg(rotor->GetDeviceID())),
              QStringList(QString("%1|0|rotor|diseqc_1_2|3.5|1.25|-5=3:13=2:19.2=1")
                          .arg(sw->GetDeviceID())));
    EXPECT_EQ(Rows(QString("SELECT parentid, type, subtype, lnb_lof_switch, lnb_lof_hi, "
                           "lnb_lof_lo, lnb_pol_inv FROM diseqc_tree "
                           "WHERE diseqcid = %1").arg(lnb->GetDeviceID())),
              QStringList(QString("%1|lnb|bandstacked|0|11250000|10675000|1")
                          .arg(rotor->GetDeviceID())));

    // Storing again updates the same rows.
    lnb->SetLOFLow(9750000);
    ASSERT_TRUE(tree.Store(card));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_tree"), "4");

    DiSEqCDevTree loaded;
    ASSERT_TRUE(loaded.Load(card));
    auto *lsw = dynamic_cast<DiSEqCDevSwitch *>(loaded.Root());
    ASSERT_NE(lsw, nullptr);
    EXPECT_EQ(lsw->GetType(), DiSEqCDevSwitch::kTypeDiSEqCUncommitted);
    EXPECT_EQ(lsw->GetAddress(), 0x14U);
    EXPECT_EQ(lsw->GetNumPorts(), 3U);
    EXPECT_EQ(lsw->GetRepeatCount(), 2U);
    EXPECT_EQ(lsw->GetDescription(), "Attic");
    EXPECT_EQ(lsw->GetChild(1), nullptr);
    auto *lrotor = dynamic_cast<DiSEqCDevRotor *>(lsw->GetChild(0));
    ASSERT_NE(lrotor, nullptr);
    EXPECT_EQ(lrotor->GetType(), DiSEqCDevRotor::kTypeDiSEqC_1_2);
    EXPECT_DOUBLE_EQ(lrotor->GetHiSpeed(), 3.5);
    EXPECT_DOUBLE_EQ(lrotor->GetLoSpeed(), 1.25);
    EXPECT_EQ(lrotor->GetPosMap().keys(), QList<uint>({1, 2, 3}));
    EXPECT_NEAR(lrotor->GetPosMap()[1], 19.2, 1e-5);
    auto *llnb = dynamic_cast<DiSEqCDevLNB *>(lrotor->GetChild(0));
    ASSERT_NE(llnb, nullptr);
    EXPECT_EQ(llnb->GetParent(), lrotor);
    EXPECT_EQ(llnb->GetType(), DiSEqCDevLNB::kTypeBandstacked);
    EXPECT_EQ(llnb->GetLOFHigh(), 11250000U);
    EXPECT_EQ(llnb->GetLOFLow(), 9750000U);
    EXPECT_TRUE(llnb->IsPolarityInverted());
    EXPECT_EQ(lsw->GetChild(2)->GetDeviceID(), lnb2->GetDeviceID());
    EXPECT_TRUE(loaded.GetDeferredDeletes().isEmpty());
}

TEST_F(DiSEqCTreeDB, DestroyedDevicesLoseTheirRowsAndValuesAtTheNextStore)
{
    uint card = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint input = AddInput(card, "DVBInput");
    uint sw = AddDevice("ordinal, type, subtype, switch_ports", "0, 'switch', 'diseqc', 2");
    uint lnb1 = AddDevice("parentid, ordinal, type", QString("%1, 0, 'lnb'").arg(sw));
    uint lnb2 = AddDevice("parentid, ordinal, type", QString("%1, 1, 'lnb'").arg(sw));
    PointCard(card, sw);
    ASSERT_TRUE(Exec(QString("INSERT INTO diseqc_config VALUES (%1, %2, '1'), (%1, %3, '0'), "
                             "(%1, %4, '0')").arg(input).arg(sw).arg(lnb1).arg(lnb2)));

    DiSEqCDevTree tree;
    ASSERT_TRUE(tree.Load(card));
    static_cast<DiSEqCDevSwitch *>(tree.Root())->SetNumPorts(1);
    EXPECT_EQ(tree.GetDeferredDeletes(), QList<uint>({lnb2}));
    ASSERT_TRUE(tree.Store(card));
    EXPECT_TRUE(tree.GetDeferredDeletes().isEmpty());
    EXPECT_EQ(Rows("SELECT diseqcid FROM diseqc_tree ORDER BY diseqcid"),
              QStringList({QString::number(sw), QString::number(lnb1)}));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_config"), "2");

    tree.SetRoot(nullptr);
    EXPECT_EQ(tree.GetDeferredDeletes().size(), 2);
    ASSERT_TRUE(tree.Store(card));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_tree"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_config"), "0");
    EXPECT_EQ(Value(QString("SELECT diseqcid FROM capturecard WHERE cardid = %1").arg(card)), "0");
    EXPECT_FALSE(DiSEqCDevTree::Exists(card));
}

TEST_F(DiSEqCTreeDB, AFailedRootStoreLeavesTheCardRowAlone)
{
    uint card = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    PointCard(card, 77);
    ASSERT_TRUE(AddFailTrigger("zt_no_devices", "INSERT", "diseqc_tree", "TRUE"));
    TriggerScope scope("zt_no_devices");

    DiSEqCDevTree tree;
    tree.SetRoot(DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
    DiSEqCLogCapture log;
    EXPECT_FALSE(tree.Store(card));
    EXPECT_TRUE(log.Collect().contains("DiSEqCDevTree: Failed to save DiSEqC tree."));
    EXPECT_EQ(Value(QString("SELECT diseqcid FROM capturecard WHERE cardid = %1").arg(card)),
              "77");
    EXPECT_FALSE(tree.Root()->IsRealDeviceID());
}

TEST_F(DiSEqCTreeDB, MissingRowsLeaveEmptySlotsAndTheRestLoads)
{
    uint card = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint sw = AddDevice("ordinal, type, subtype, switch_ports", "0, 'switch', 'diseqc', 4");
    uint refused = AddDevice("parentid, ordinal, type", QString("%1, 5, 'lnb'").arg(sw));
    uint lnb = AddDevice("parentid, ordinal, type", QString("%1, 3, 'lnb'").arg(sw));
    PointCard(card, sw);

    DiSEqCLogCapture log;
    DiSEqCDevTree tree;
    ASSERT_TRUE(tree.Load(card));
    auto *root = static_cast<DiSEqCDevSwitch *>(tree.Root());
    EXPECT_EQ(root->GetChildCount(), 4U);
    EXPECT_EQ(root->GetChild(3)->GetDeviceID(), lnb);
    EXPECT_EQ(root->GetChild(4), nullptr);
    // The row the card names is gone: no tree, and the error says which.
    uint lost = AddCard("DVB", "/dev/dvb/adapter1/frontend0");
    PointCard(lost, 4242);
    DiSEqCDevTree empty;
    EXPECT_FALSE(empty.Load(lost));
    QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("DiSEqCDevTree: Switch port out of range (6 > 4)")) << text.constData();
    EXPECT_TRUE(text.contains("DiSEqCDevTree: CreateById failed to find dtv dev 4242"));
    // No port can hold the refused child: its row goes at the next store.
    EXPECT_EQ(tree.GetDeferredDeletes(), QList<uint>({refused}));
}

TEST_F(DiSEqCTreeDB, ASwitchWithoutItsOwnRowKeepsOneEmptySlotPerPort)
{
    DiSEqCDevTree tree;
    // Made by id, as a load would, but the row was deleted meanwhile.
    auto *sw = static_cast<DiSEqCDevSwitch *>(
        DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeSwitch, 999));
    sw->SetNumPorts(3);
    sw->SetChild(0, DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
    tree.SetRoot(sw);
    EXPECT_TRUE(sw->Load());
    EXPECT_EQ(sw->GetChildCount(), 3U);
    for (uint port = 0; port < 4; ++port)
        EXPECT_EQ(sw->GetChild(port), nullptr) << port;
    DiSEqCDevSettings settings;
    settings.SetValue(999, 2);
    DiSEqCLogCapture log;
    EXPECT_EQ(sw->GetPosition(settings), -1);
    EXPECT_TRUE(log.Collect().contains("Port 3 has no connected devices configured."));
    EXPECT_TRUE(sw->SetChild(2, DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB)));
    EXPECT_EQ(sw->GetPosition(settings), 2);
}

TEST_F(DiSEqCTreeDB, SettingsReadTheirInputOnceUntilAValueChanges)
{
    ASSERT_TRUE(Exec("INSERT INTO diseqc_config VALUES (7, 1, '2'), (7, 3, '19.2'), "
                     "(8, 1, '0')"));
    DiSEqCDevSettings settings;
    ASSERT_TRUE(settings.Load(7));
    EXPECT_DOUBLE_EQ(settings.GetValue(3), 19.2);
    EXPECT_DOUBLE_EQ(settings.GetValue(1), 2);
    EXPECT_DOUBLE_EQ(settings.GetValue(99), 0);

    ASSERT_TRUE(Exec("UPDATE diseqc_config SET value = '5' WHERE cardinputid = 7 AND diseqcid = 1"));
    ASSERT_TRUE(settings.Load(7));
    EXPECT_DOUBLE_EQ(settings.GetValue(1), 2) << "the input held is not read again";

    settings.SetValue(4, 1.5);
    ASSERT_TRUE(settings.Load(7));
    EXPECT_DOUBLE_EQ(settings.GetValue(1), 5);
    EXPECT_DOUBLE_EQ(settings.GetValue(4), 0) << "a value not stored is gone";

    // Stored under another input: the old rows of that input go.
    settings.SetValue(4, -13.25);
    ASSERT_TRUE(settings.Store(8));
    EXPECT_EQ(Rows("SELECT diseqcid, value FROM diseqc_config WHERE cardinputid = 8 "
                   "ORDER BY diseqcid"),
              QStringList({"1|5", "3|19.2", "4|-13.25"}));

    DiSEqCDevSettings none;
    ASSERT_TRUE(none.Store(7));
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_config WHERE cardinputid = 7"), "0");
    EXPECT_EQ(Value("SELECT COUNT(*) FROM diseqc_config"), "3");

    // A failed read leaves nothing behind and the next load tries again.
    {
        HiddenTable hidden("diseqc_config");
        ASSERT_TRUE(hidden.Ok());
        EXPECT_FALSE(settings.Load(8));
        EXPECT_DOUBLE_EQ(settings.GetValue(3), 0);
        EXPECT_FALSE(settings.Store(8));
    }
    ASSERT_TRUE(settings.Load(8));
    EXPECT_DOUBLE_EQ(settings.GetValue(3), 19.2);
}

} // namespace
