#include <gtest/gtest.h>

#include "channeldbtest.h"
#include "diseqc.h"
#include "diseqclnb.h"
#include "diseqcrotor.h"
#include "diseqctesthelpers.h"

namespace {

// Rotors read the site from the settings, so these run with a core
// context and a database.
class DiSEqCRotorTest : public ChannelDBTest
{
  protected:
    void SetUp(void) override
    {
        ChannelDBTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Site("52.5", "13.4");
    }
    void TearDown(void) override
    {
        if (gCoreContext)
        {
            gCoreContext->ClearOverrideSettingForSession("Latitude");
            gCoreContext->ClearOverrideSettingForSession("Longitude");
        }
    }
    static void Site(const QString &latitude, const QString &longitude)
    {
        gCoreContext->OverrideSettingForSession("Latitude", latitude);
        gCoreContext->OverrideSettingForSession("Longitude", longitude);
    }

    // A rotor as the tree's root with an LNB on it.
    DiSEqCDevRotor *MakeRotor(DiSEqCDevRotor::dvbdev_rotor_t type)
    {
        auto *rotor = static_cast<DiSEqCDevRotor *>(
            DiSEqCDevDevice::CreateByType(m_tree, DiSEqCDevDevice::kTypeRotor));
        rotor->SetType(type);
        rotor->SetRepeatCount(0);
        rotor->SetChild(0, DiSEqCDevDevice::CreateByType(m_tree, DiSEqCDevDevice::kTypeLNB));
        m_tree.SetRoot(rotor);
        return rotor;
    }
    const DiSEqCDevSettings &At(DiSEqCDevRotor *rotor, double position)
    {
        m_settings.SetValue(rotor->GetDeviceID(), position);
        return m_settings;
    }

    FakeFrontend      m_fe;
    DiSEqCTestScope   m_scope {&m_fe};
    DiSEqCDevTree     m_tree;
    DiSEqCDevSettings m_settings;
    const DTVMultiplex m_tuning {SatTuning(11000000, "v")};
};

TEST_F(DiSEqCRotorTest, USALSAnglesComeFromTheSite)
{
    const struct
    {
        const char *latitude, *longitude;
        double satellite, azimuth;
        int first, second;
    } cases[] = {
        {"52.5", "13.4", 19.2, 7.2961, 0xE0, 0x74},
        {"52.5", "13.4", -5, -22.7485, 0xD1, 0x6B},
        {"40", "-3", 19.2, 32.4106, 0xE2, 0x06},
        // The site's longitude passes through single precision.
        {"52.5", "13.4", 13.4, 0.00000048, 0xE0, 0x00},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.satellite);
        Site(c.latitude, c.longitude);
        m_fe.Clear();
        DiSEqCDevRotor *rotor = MakeRotor(DiSEqCDevRotor::kTypeDiSEqC_1_3);
        EXPECT_NEAR(rotor->CalculateAzimuth(c.satellite), c.azimuth, 0.0001);
        EXPECT_TRUE(m_tree.Execute(At(rotor, c.satellite), m_tuning));
        EXPECT_EQ(m_fe.Commands(), QList<QByteArray>({Bytes({0xE0, 0x31, 0x6E,
                                                             c.first, c.second})}));
    }
    EXPECT_NEAR(MakeRotor(DiSEqCDevRotor::kTypeDiSEqC_1_3)->CalculateAzimuth(13.4),
                0.00000048, 0.00000002);

    // Without a latitude the dish points along the horizon.
    Site("", "13.4");
    DiSEqCDevRotor *rotor = MakeRotor(DiSEqCDevRotor::kTypeDiSEqC_1_3);
    EXPECT_DOUBLE_EQ(rotor->CalculateAzimuth(19.2), 90.0);
    EXPECT_DOUBLE_EQ(rotor->CalculateAzimuth(-5), -90.0);
}

TEST_F(DiSEqCRotorTest, StoredPositionsTakeTheNextStoredOneAtOrAbove)
{
    const struct { double position; int sent; bool tracked; } cases[] = {
        {19.2, 1, true},
        {19.19995, 1, true},
        {15, 1, true},
        {13, 2, true},
        {-5, 2, true},
        {45.7, 45, false},
        {300, 44, false},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.position);
        m_fe.Clear();
        DiSEqCDevRotor *rotor = MakeRotor(DiSEqCDevRotor::kTypeDiSEqC_1_2);
        rotor->SetPosMap({{2, 13.0}, {1, 19.2}});
        DiSEqCLogCapture log;
        EXPECT_TRUE(m_tree.Execute(At(rotor, c.position), m_tuning));
        EXPECT_EQ(m_fe.Commands(), QList<QByteArray>({Bytes({0xE0, 0x31, 0x6B, c.sent})}));
        // A movement is estimated only towards a stored position.
        EXPECT_EQ(rotor->GetProgress() < 1.0, c.tracked);
        EXPECT_TRUE(log.Collect().contains(
            QString("DiSEqCDevTree: Rotor - Goto Stored Position %1")
            .arg(c.position == 300 ? 300 : c.sent).toUtf8()));
    }
}

TEST_F(DiSEqCRotorTest, ARotorIsCommandedOnceUntilReset)
{
    DiSEqCDevRotor *rotor = MakeRotor(DiSEqCDevRotor::kTypeDiSEqC_1_2);
    EXPECT_TRUE(rotor->IsCommandNeeded(At(rotor, 0), m_tuning)) << "a new rotor";
    EXPECT_TRUE(m_tree.Execute(At(rotor, 3), m_tuning));
    EXPECT_FALSE(rotor->IsCommandNeeded(m_settings, m_tuning));
    EXPECT_TRUE(m_tree.Execute(m_settings, m_tuning));
    EXPECT_EQ(m_fe.Commands().size(), 1);
    EXPECT_TRUE(rotor->IsCommandNeeded(At(rotor, 4), m_tuning));
    At(rotor, 3);
    m_tree.Reset();
    EXPECT_TRUE(m_tree.Execute(m_settings, m_tuning));
    EXPECT_EQ(m_fe.Commands().size(), 2);

    // A failed command is not retried for the same position either.
    m_fe.m_failWith = EIO;
    EXPECT_FALSE(m_tree.Execute(At(rotor, 5), m_tuning));
    m_fe.m_failWith = 0;
    EXPECT_TRUE(m_tree.Execute(m_settings, m_tuning));
    EXPECT_EQ(m_fe.Commands().size(), 2);

    rotor->SetType(DiSEqCDevRotor::dvbdev_rotor_t(2));
    DiSEqCLogCapture log;
    EXPECT_FALSE(m_tree.Execute(At(rotor, 6), m_tuning));
    EXPECT_TRUE(log.Collect().contains("DiSEqCDevTree: Unknown rotor type (2)"));
}

TEST_F(DiSEqCRotorTest, TheMovementEstimateFollowsTheSpeedOfTheSupply)
{
    DiSEqCDevRotor *rotor = MakeRotor(DiSEqCDevRotor::kTypeDiSEqC_1_3);
    ASSERT_TRUE(m_tree.SetVoltage(kDiSEqCVoltage18));
    EXPECT_DOUBLE_EQ(rotor->GetHiSpeed(), 2.5);
    EXPECT_DOUBLE_EQ(rotor->GetLoSpeed(), 1.9);
    EXPECT_DOUBLE_EQ(rotor->GetProgress(), 1.0);

    // Nobody knows where the dish is: it starts at the far end.
    const double start = DiSEqCTestNow();
    rotor->StartRotorPositionTracking(7.3);
    EXPECT_DOUBLE_EQ(rotor->GetApproxAzimuth(), -75.0);
    DiSEqCTestNow() = start + 32.92 / 2;
    EXPECT_NEAR(rotor->GetProgress(), 0.5, 0.0001);
    EXPECT_NEAR(rotor->GetApproxAzimuth(), -33.85, 0.01);
    DiSEqCTestNow() = start + 32.9;
    EXPECT_LT(rotor->GetProgress(), 1.0);
    EXPECT_FALSE(rotor->IsPositionKnown());

    // At 13 V the same movement is slower.
    ASSERT_TRUE(m_tree.SetVoltage(kDiSEqCVoltage13));
    DiSEqCTestNow() = start + 33;
    EXPECT_LT(rotor->GetProgress(), 1.0);
    ASSERT_TRUE(m_tree.SetVoltage(kDiSEqCVoltage18));
    EXPECT_DOUBLE_EQ(rotor->GetProgress(), 1.0);
    EXPECT_TRUE(rotor->IsPositionKnown());
    EXPECT_DOUBLE_EQ(rotor->GetApproxAzimuth(), 7.3);

    // A new target starts from where the dish is now, not from the old one.
    rotor->StartRotorPositionTracking(-20);
    DiSEqCTestNow() += 27.3 / 2.5 / 2;
    EXPECT_NEAR(rotor->GetApproxAzimuth(), -6.35, 0.001);
    rotor->StartRotorPositionTracking(20);
    EXPECT_NEAR(rotor->GetApproxAzimuth(), -6.35, 0.001);
    DiSEqCTestNow() += 26.35 / 2.5 + 0.01;
    EXPECT_DOUBLE_EQ(rotor->GetApproxAzimuth(), 20.0);

    // Without a speed the movement is over at once.
    rotor->SetHiSpeed(0);
    rotor->StartRotorPositionTracking(-10);
    EXPECT_DOUBLE_EQ(rotor->GetProgress(), 1.0);
    EXPECT_DOUBLE_EQ(rotor->GetApproxAzimuth(), -10.0);
    rotor->SetHiSpeed(-1);
    rotor->StartRotorPositionTracking(5);
    EXPECT_DOUBLE_EQ(rotor->GetApproxAzimuth(), 5.0);
}

TEST_F(DiSEqCRotorTest, AMovingDishAsksFor18Volts)
{
    DiSEqCDevRotor *rotor = MakeRotor(DiSEqCDevRotor::kTypeDiSEqC_1_3);
    // The LNB wants 13 V for a vertical tuning.
    EXPECT_EQ(rotor->GetVoltage(At(rotor, 19.2), m_tuning), uint(kDiSEqCVoltage13));

    // The first movement does not count: the position is not known yet.
    EXPECT_TRUE(m_tree.Execute(m_settings, m_tuning));
    EXPECT_FALSE(rotor->IsMoving(m_settings));
    EXPECT_EQ(m_tree.GetVoltage(), uint(kDiSEqCVoltage13));
    // The estimate moves on when it is read.
    DiSEqCTestNow() += 100;
    EXPECT_FALSE(rotor->IsPositionKnown());
    EXPECT_DOUBLE_EQ(rotor->GetProgress(), 1.0);
    EXPECT_TRUE(rotor->IsPositionKnown());
    EXPECT_FALSE(rotor->IsMoving(m_settings));

    // A new position not commanded yet counts as movement.
    DiSEqCLogCapture log;
    EXPECT_TRUE(rotor->IsMoving(At(rotor, -5)));
    m_fe.Clear();
    EXPECT_TRUE(m_tree.Execute(m_settings, m_tuning));
    EXPECT_EQ(m_fe.Values(FakeFrontend::kVoltage), QList<int>({1}));
    EXPECT_TRUE(rotor->IsMoving(m_settings));
    EXPECT_EQ(rotor->GetVoltage(m_settings, m_tuning), uint(kDiSEqCVoltage18));
    DiSEqCTestNow() += 100;
    EXPECT_FALSE(rotor->IsMoving(m_settings));
    EXPECT_EQ(rotor->GetVoltage(m_settings, m_tuning), uint(kDiSEqCVoltage13));
    EXPECT_TRUE(log.Collect().contains(
        "DiSEqCDevTree: Overriding voltage to 18V for faster rotor movement"));

    // Without a child a rotor asks for 18 V.
    rotor->SetChild(0, nullptr);
    EXPECT_EQ(rotor->GetVoltage(m_settings, m_tuning), uint(kDiSEqCVoltage18));
}

TEST_F(DiSEqCRotorTest, PositionTextSkipsWhatIsNotAPositionAndNumber)
{
    uint card = AddCard("DVB", "/dev/dvb/adapter0/frontend0");
    uint rotorid = Insert("INSERT INTO diseqc_tree (ordinal, type, subtype, "
                          "rotor_hi_speed, rotor_lo_speed, rotor_positions, cmd_repeat) "
                          "VALUES (0, 'rotor', 'diseqc_1_2', 3, 1.5, "
                          "'13=2::19.2=1:junk:=3', 2)");
    uint lnb = Insert(QString("INSERT INTO diseqc_tree (parentid, ordinal, type) "
                              "VALUES (%1, 0, 'lnb')").arg(rotorid));
    Insert(QString("INSERT INTO diseqc_tree (parentid, ordinal, type) "
                   "VALUES (%1, 0, 'lnb')").arg(rotorid));
    ASSERT_TRUE(Exec(QString("UPDATE capturecard SET diseqcid = %1 WHERE cardid = %2")
                     .arg(rotorid).arg(card)));

    DiSEqCDevTree tree;
    ASSERT_TRUE(tree.Load(card));
    auto *rotor = dynamic_cast<DiSEqCDevRotor *>(tree.Root());
    ASSERT_NE(rotor, nullptr);
    EXPECT_EQ(rotor->GetType(), DiSEqCDevRotor::kTypeDiSEqC_1_2);
    EXPECT_DOUBLE_EQ(rotor->GetHiSpeed(), 3);
    EXPECT_DOUBLE_EQ(rotor->GetLoSpeed(), 1.5);
    EXPECT_EQ(rotor->GetRepeatCount(), 2U);
    const uint_to_dbl_t posmap = rotor->GetPosMap();
    EXPECT_EQ(posmap.keys(), QList<uint>({1, 2}));
    EXPECT_NEAR(posmap[1], 19.2, 1e-5);
    EXPECT_DOUBLE_EQ(posmap[2], 13.0);
    // Only the first device below a rotor is its child.
    ASSERT_NE(rotor->GetChild(0), nullptr);
    EXPECT_EQ(rotor->GetChild(0)->GetDeviceID(), lnb);

    ASSERT_TRUE(tree.Store(card));
    EXPECT_EQ(Value(QString("SELECT rotor_positions FROM diseqc_tree WHERE diseqcid = %1")
                    .arg(rotorid)),
              "13=2:19.2=1");
    rotor->SetPosMap({});
    ASSERT_TRUE(tree.Store(card));
    EXPECT_EQ(Value(QString("SELECT rotor_positions FROM diseqc_tree WHERE diseqcid = %1")
                    .arg(rotorid)),
              "");
}

} // namespace
