#include <gtest/gtest.h>

#include "diseqc.h"
#include "diseqclnb.h"
#include "diseqctesthelpers.h"

namespace {

TEST(DiSEqCLNB, ANewLNBIsAUniversalOne)
{
    DiSEqCDevTree tree;
    DiSEqCDevLNB lnb(tree, 1);
    EXPECT_EQ(lnb.GetType(), DiSEqCDevLNB::kTypeVoltageAndToneControl);
    EXPECT_EQ(lnb.GetLOFSwitch(), 11700000U);
    EXPECT_EQ(lnb.GetLOFHigh(), 10600000U);
    EXPECT_EQ(lnb.GetLOFLow(), 9750000U);
    EXPECT_FALSE(lnb.IsPolarityInverted());
    EXPECT_EQ(lnb.GetChildCount(), 0U);
    EXPECT_FALSE(lnb.SetChild(0, nullptr));
}

TEST(DiSEqCLNB, BandPolarityVoltageToneAndIntermediateFrequency)
{
    const int kNoTone = -1;
    const struct
    {
        DiSEqCDevLNB::dvbdev_lnb_t type;
        bool inverted;
        uint lof_low;
        uint64_t frequency;
        const char *polarity;
        bool high, horizontal;
        uint32_t intermediate;
        int voltage, tone;
    } cases[] = {
        {DiSEqCDevLNB::kTypeVoltageAndToneControl, false, 9750000,
         11700000, "h", false, true, 1950000, 1, 0},
        {DiSEqCDevLNB::kTypeVoltageAndToneControl, false, 9750000,
         11700001, "v", true, false, 1100001, 0, 1},
        {DiSEqCDevLNB::kTypeVoltageAndToneControl, false, 9750000,
         12500000, "l", true, true, 1900000, 1, 1},
        {DiSEqCDevLNB::kTypeVoltageAndToneControl, false, 9750000,
         11000000, "r", false, false, 1250000, 0, 0},
        {DiSEqCDevLNB::kTypeVoltageControl, true, 9750000,
         11000000, "h", false, false, 1250000, 0, kNoTone},
        {DiSEqCDevLNB::kTypeVoltageControl, true, 9750000,
         11000000, "v", false, true, 1250000, 1, kNoTone},
        {DiSEqCDevLNB::kTypeFixed, false, 9750000,
         12500000, "v", false, false, 2750000, 1, kNoTone},
        {DiSEqCDevLNB::kTypeBandstacked, false, 9750000,
         12000000, "h", true, true, 1400000, 1, kNoTone},
        {DiSEqCDevLNB::kTypeBandstacked, false, 9750000,
         12000000, "v", false, false, 2250000, 1, kNoTone},
        // C band: the oscillator lies above the band.
        {DiSEqCDevLNB::kTypeVoltageControl, false, 5150000,
         3800000, "v", false, false, 1350000, 0, kNoTone},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(QString("%1 kHz %2 type %3").arg(c.frequency).arg(c.polarity)
                     .arg(c.type).toStdString());
        FakeFrontend fe;
        DiSEqCTestScope scope(&fe);
        DiSEqCDevTree tree;
        auto *lnb = static_cast<DiSEqCDevLNB *>(
            DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
        lnb->SetType(c.type);
        lnb->SetPolarityInverted(c.inverted);
        lnb->SetLOFLow(c.lof_low);
        tree.SetRoot(lnb);

        const DiSEqCDevSettings settings;
        const DTVMultiplex tuning = SatTuning(c.frequency, c.polarity);
        EXPECT_EQ(lnb->IsHighBand(tuning), c.high);
        EXPECT_EQ(lnb->IsHorizontal(tuning), c.horizontal);
        EXPECT_EQ(lnb->GetIntermediateFrequency(settings, tuning), c.intermediate);

        EXPECT_TRUE(tree.Execute(settings, tuning));
        EXPECT_EQ(fe.Values(FakeFrontend::kVoltage), QList<int>({c.voltage}));
        EXPECT_EQ(fe.Values(FakeFrontend::kTone),
                  c.tone == kNoTone ? QList<int>() : QList<int>({c.tone}));
        EXPECT_TRUE(fe.Commands().isEmpty());
    }
}

} // namespace
