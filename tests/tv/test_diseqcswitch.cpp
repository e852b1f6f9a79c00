#include <gtest/gtest.h>

#include <cerrno>

#include "diseqc.h"
#include "diseqclnb.h"
#include "diseqcrotor.h"
#include "diseqcswitch.h"
#include "diseqctesthelpers.h"

namespace {

// A tree whose root switch has an LNB (new, voltage and tone) on every
// port.
struct SwitchTree
{
    SwitchTree(DiSEqCDevSwitch::dvbdev_switch_t type, uint ports)
    {
        sw = static_cast<DiSEqCDevSwitch *>(
            DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeSwitch));
        sw->SetType(type);
        sw->SetNumPorts(ports);
        for (uint port = 0; port < ports; ++port)
            sw->SetChild(port, DiSEqCDevDevice::CreateByType(tree, DiSEqCDevDevice::kTypeLNB));
        tree.SetRoot(sw);
    }
    const DiSEqCDevSettings &Port(double port)
    {
        settings.SetValue(sw->GetDeviceID(), port);
        return settings;
    }

    DiSEqCDevTree      tree;
    DiSEqCDevSwitch   *sw {nullptr};
    DiSEqCDevSettings  settings;
};

TEST(DiSEqCSwitch, ANewSwitchIsATwoPortToneSwitch)
{
    DiSEqCDevTree tree;
    DiSEqCDevSwitch sw(tree, 5);
    EXPECT_EQ(sw.GetType(), DiSEqCDevSwitch::kTypeTone);
    EXPECT_EQ(sw.GetAddress(), 0x10U);
    EXPECT_EQ(sw.GetChildCount(), 2U);
    EXPECT_EQ(sw.GetChild(0), nullptr);
    EXPECT_EQ(sw.GetChild(1), nullptr);
    EXPECT_FALSE(sw.SetChild(2, nullptr));
    EXPECT_TRUE(sw.SetChild(1, nullptr));
}

TEST(DiSEqCSwitch, PortCommandsCarryPortBandAndPolarity)
{
    const struct
    {
        DiSEqCDevSwitch::dvbdev_switch_t type;
        uint ports, port;
        uint64_t frequency;
        const char *polarity;
        int command, data;
    } cases[] = {
        {DiSEqCDevSwitch::kTypeDiSEqCCommitted,   4,  2, 12000000, "h", 0x38, 0xFB},
        {DiSEqCDevSwitch::kTypeDiSEqCCommitted,   4,  0, 11000000, "v", 0x38, 0xF0},
        {DiSEqCDevSwitch::kTypeDiSEqCCommitted,   2,  1, 11700000, "l", 0x38, 0xF6},
        {DiSEqCDevSwitch::kTypeDiSEqCCommitted,   4,  3, 11700001, "r", 0x38, 0xFD},
        {DiSEqCDevSwitch::kTypeDiSEqCUncommitted, 16, 10, 12000000, "h", 0x39, 0xFA},
        {DiSEqCDevSwitch::kTypeDiSEqCUncommitted, 16, 15, 11000000, "v", 0x39, 0xFF},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(QString("port %1 of %2").arg(c.port).arg(c.ports).toStdString());
        FakeFrontend fe;
        DiSEqCTestScope scope(&fe);
        SwitchTree t(c.type, c.ports);
        t.sw->SetAddress(0x12);
        ASSERT_TRUE(t.tree.Execute(t.Port(c.port), SatTuning(c.frequency, c.polarity)));

        // The default repeat count sends the command once more.
        EXPECT_EQ(fe.Commands(), QList<QByteArray>({
            Bytes({0xE0, 0x12, c.command, c.data}),
            Bytes({0xE1, 0x12, c.command, c.data})}));
        // The tone is off before the command; the LNB sets it afterwards.
        const QList<FakeFrontend::Request> requests = fe.Requests();
        ASSERT_GE(requests.size(), 3);
        EXPECT_EQ(requests[1].kind, FakeFrontend::kTone);
        EXPECT_EQ(requests[1].value, 0);
        EXPECT_EQ(requests[2].kind, FakeFrontend::kCommand);
        EXPECT_EQ(requests.last().kind, FakeFrontend::kTone);
        ASSERT_FALSE(DiSEqCTestSleeps().empty());
        EXPECT_EQ(DiSEqCTestSleeps()[0], 15000U);
    }
}

TEST(DiSEqCSwitch, TooManyPortsForTheProtocolAreRefused)
{
    const struct { DiSEqCDevSwitch::dvbdev_switch_t type; uint ports; bool ok; } cases[] = {
        {DiSEqCDevSwitch::kTypeDiSEqCCommitted, 4, true},
        {DiSEqCDevSwitch::kTypeDiSEqCCommitted, 5, false},
        {DiSEqCDevSwitch::kTypeDiSEqCUncommitted, 16, true},
        {DiSEqCDevSwitch::kTypeDiSEqCUncommitted, 17, false},
    };
    for (const auto &c : cases)
    {
        FakeFrontend fe;
        DiSEqCTestScope scope(&fe);
        SwitchTree t(c.type, c.ports);
        DiSEqCLogCapture log;
        EXPECT_EQ(t.tree.Execute(t.Port(0), SatTuning(11000000, "v")), c.ok) << c.ports;
        EXPECT_EQ(fe.Commands().isEmpty(), !c.ok) << c.ports;
        const QByteArray line = QString("DiSEqCDevTree: Invalid number of ports for "
                                        "DiSEqC 1.x Switch (%1)").arg(c.ports).toUtf8();
        EXPECT_EQ(log.Collect().contains(line), !c.ok) << c.ports;
    }
}

TEST(DiSEqCSwitch, TheInputsValueChoosesThePort)
{
    SwitchTree t(DiSEqCDevSwitch::kTypeDiSEqCCommitted, 2);
    t.sw->SetChild(1, nullptr);
    const struct { double value; int port; const char *message; } cases[] = {
        {0, 0, nullptr},
        {0.99, 0, nullptr},
        {-0.5, 0, nullptr},
        {1.9, -1, "DiSEqCDevTree: Port 2 has no connected devices configured."},
        {2, -1, "DiSEqCDevTree: Port 3 is not in range [0..2)"},
        {1e12, -1, "is not in range [0..2)"},
        {-1, -1, nullptr},
    };
    for (const auto &c : cases)
    {
        DiSEqCLogCapture log;
        EXPECT_EQ(t.sw->GetPosition(t.Port(c.value)), c.port) << c.value;
        QByteArray text = log.Collect();
        if (c.message)
            EXPECT_TRUE(text.contains(c.message)) << c.value << text.constData();
        else
            EXPECT_FALSE(text.contains("Port ")) << c.value << text.constData();
    }

    t.sw->SetChild(1, DiSEqCDevDevice::CreateByType(t.tree, DiSEqCDevDevice::kTypeLNB));
    EXPECT_EQ(t.sw->GetPosition(t.Port(1.9)), 1);
    EXPECT_EQ(t.sw->GetSelectedChild(t.settings), t.sw->GetChild(1));
    EXPECT_EQ(t.sw->GetSelectedChild(t.Port(-1)), nullptr);
    // Without a chosen child the switch asks for 18 V.
    EXPECT_EQ(t.sw->GetVoltage(t.settings, SatTuning(11000000, "v")), uint(kDiSEqCVoltage18));
    EXPECT_EQ(t.sw->GetVoltage(t.Port(0), SatTuning(11000000, "v")), uint(kDiSEqCVoltage13));
    EXPECT_FALSE(t.tree.Execute(t.Port(-1), SatTuning(11000000, "v")));
}

TEST(DiSEqCSwitch, ACommittedSwitchSendsOnlyWhatChanged)
{
    FakeFrontend fe;
    DiSEqCTestScope scope(&fe);
    SwitchTree t(DiSEqCDevSwitch::kTypeDiSEqCCommitted, 4);
    t.sw->SetRepeatCount(0);

    const struct { double port; const char *polarity; uint64_t frequency; int sent; } steps[] = {
        {1, "h", 11000000, 0xF6},
        {1, "h", 11000000, -1},   // nothing changed
        {1, "h", 11500000, -1},   // another low-band frequency
        {1, "v", 11500000, 0xF4}, // polarity
        {1, "v", 12000000, 0xF5}, // band
        {2, "v", 12000000, 0xF9}, // port
    };
    for (const auto &step : steps)
    {
        fe.Clear();
        EXPECT_TRUE(t.tree.Execute(t.Port(step.port), SatTuning(step.frequency, step.polarity)));
        if (step.sent < 0)
        {
            EXPECT_TRUE(fe.Commands().isEmpty());
            // Only the LNB's tone: no pause for a command.
            EXPECT_EQ(fe.Values(FakeFrontend::kTone).size(), 1);
        }
        else
        {
            EXPECT_EQ(fe.Commands(), QList<QByteArray>({Bytes({0xE0, 0x10, 0x38, step.sent})}));
        }
    }

    // Forgetting the hardware state sends the port again.
    t.tree.Reset();
    fe.Clear();
    EXPECT_TRUE(t.tree.Execute(t.settings, SatTuning(12000000, "v")));
    EXPECT_EQ(fe.Commands().size(), 1);

    // Failed commands leave band and polarity unknown: every run tries.
    t.tree.Reset();
    fe.m_failWith = EIO;
    fe.m_commandAttempts = 0;
    EXPECT_FALSE(t.tree.Execute(t.settings, SatTuning(12000000, "v")));
    EXPECT_FALSE(t.tree.Execute(t.settings, SatTuning(12000000, "v")));
    EXPECT_EQ(fe.m_commandAttempts, 2);
}

TEST(DiSEqCSwitch, AnUncommittedSwitchSendsOnAPortChangeOnly)
{
    FakeFrontend fe;
    DiSEqCTestScope scope(&fe);
    SwitchTree t(DiSEqCDevSwitch::kTypeDiSEqCUncommitted, 4);
    t.sw->SetRepeatCount(0);
    EXPECT_TRUE(t.tree.Execute(t.Port(3), SatTuning(11000000, "h")));
    EXPECT_TRUE(t.tree.Execute(t.Port(3), SatTuning(12000000, "v")));
    EXPECT_TRUE(t.tree.Execute(t.Port(0), SatTuning(12000000, "v")));
    EXPECT_EQ(fe.Commands(), QList<QByteArray>({Bytes({0xE0, 0x10, 0x39, 0xF3}),
                                                Bytes({0xE0, 0x10, 0x39, 0xF0})}));
}

TEST(DiSEqCSwitch, ToneVoltageAndMiniSwitchesUseTheFrontendDirectly)
{
    const DTVMultiplex tuning = SatTuning(11000000, "h");
    {
        FakeFrontend fe;
        DiSEqCTestScope scope(&fe);
        SwitchTree t(DiSEqCDevSwitch::kTypeTone, 2);
        for (int run = 0; run < 2; ++run)
            EXPECT_TRUE(t.tree.Execute(t.Port(1), tuning));
        // Every run: tone off and a pause, the port's tone, the LNB's band.
        EXPECT_EQ(fe.Values(FakeFrontend::kTone), QList<int>({0, 1, 0, 0, 1, 0}));
        EXPECT_EQ(DiSEqCTestSleeps(), std::vector<unsigned long>({15000, 15000}));
        EXPECT_TRUE(fe.Commands().isEmpty());
    }
    {
        FakeFrontend fe;
        DiSEqCTestScope scope(&fe);
        SwitchTree t(DiSEqCDevSwitch::kTypeVoltage, 2);
        for (int run = 0; run < 2; ++run)
            EXPECT_TRUE(t.tree.Execute(t.Port(0), tuning));
        // The LNB's 18 V first; then port 1 at 13 V on every run.
        EXPECT_EQ(fe.Values(FakeFrontend::kVoltage), QList<int>({1, 0, 0}));
    }
    {
        FakeFrontend fe;
        DiSEqCTestScope scope(&fe);
        SwitchTree t(DiSEqCDevSwitch::kTypeMiniDiSEqC, 2);
        EXPECT_TRUE(t.tree.Execute(t.Port(1), tuning));
        EXPECT_TRUE(t.tree.Execute(t.Port(1), tuning));
        EXPECT_TRUE(t.tree.Execute(t.Port(0), tuning));
        EXPECT_EQ(fe.Values(FakeFrontend::kBurst), QList<int>({1, 0}));
    }

    // Without a frontend each says what failed; legacy switches never work.
    const struct { DiSEqCDevSwitch::dvbdev_switch_t type; const char *message; } cases[] = {
        {DiSEqCDevSwitch::kTypeTone, "Setting Tone Switch failed."},
        {DiSEqCDevSwitch::kTypeVoltage, "Setting Voltage Switch failed."},
        {DiSEqCDevSwitch::kTypeMiniDiSEqC, "Setting Mini DiSEqC Switch failed."},
        {DiSEqCDevSwitch::kTypeLegacySW42, "You must compile with a newer version of "
                                           "the linux headers for DishNet Legacy switch support."},
        {DiSEqCDevSwitch::dvbdev_switch_t(8), "Unknown switch type (8)"},
    };
    for (const auto &c : cases)
    {
        DiSEqCTestScope scope(nullptr);
        SwitchTree t(c.type, 2);
        DiSEqCLogCapture log;
        EXPECT_FALSE(t.tree.Execute(t.Port(1), tuning)) << c.message;
        QByteArray text = log.Collect();
        EXPECT_TRUE(text.contains(QByteArray("DiSEqCDevTree: ") + c.message))
            << text.constData();
    }
    DiSEqCTestScope scope(nullptr);
    SwitchTree t(DiSEqCDevSwitch::kTypeTone, 2);
    DiSEqCLogCapture log;
    t.tree.Execute(t.Port(1), tuning);
    EXPECT_TRUE(log.Collect().contains(
        ("Setting Tone Switch failed.\n\t\t\teno: " + logStrerror(ENODEV)).toUtf8()));
}

TEST(DiSEqCSwitch, ASwitchWaitsBeforeADeviceBehindItThatHasACommand)
{
    FakeFrontend fe;
    DiSEqCTestScope scope(&fe);
    SwitchTree t(DiSEqCDevSwitch::kTypeDiSEqCCommitted, 2);
    t.sw->SetRepeatCount(0);
    auto *rotor = static_cast<DiSEqCDevRotor *>(
        DiSEqCDevDevice::CreateByType(t.tree, DiSEqCDevDevice::kTypeRotor));
    rotor->SetType(DiSEqCDevRotor::kTypeDiSEqC_1_2);
    rotor->SetRepeatCount(0);
    rotor->SetChild(0, DiSEqCDevDevice::CreateByType(t.tree, DiSEqCDevDevice::kTypeLNB));
    t.sw->SetChild(1, rotor);

    DiSEqCLogCapture log;
    DiSEqCDevSettings &settings = t.settings;
    settings.SetValue(rotor->GetDeviceID(), 7);
    EXPECT_TRUE(t.tree.Execute(t.Port(1), SatTuning(11000000, "v")));
    EXPECT_EQ(fe.Commands(), QList<QByteArray>({Bytes({0xE0, 0x10, 0x38, 0xF4}),
                                                Bytes({0xE0, 0x31, 0x6B, 7})}));
    // Tone pause, the switch's wait, the rotor's settling.
    EXPECT_EQ(DiSEqCTestSleeps(), std::vector<unsigned long>({15000, 100000, 100000}));
    EXPECT_TRUE(log.Collect().contains("DiSEqCDevTree: Waiting for switch"));
}

} // namespace
