#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "audio/volumebase.h"
#include "core/zorvcorecontext.h"
#include "dbfixture.h"

namespace
{
// Records what the output's volume reaches: the device channels or the
// engine's software level.
class RecordingVolume : public VolumeBase
{
  public:
    int GetVolumeChannel(int channel) const override
    {
        return channel == 0 ? m_device : 0;
    }
    void SetVolumeChannel(int channel, int volume) override
    {
        m_channelCalls.emplace_back(channel, volume);
    }
    void SetSoftwareVolume(int volume, bool save) override
    {
        m_softwareCalls.emplace_back(volume, save);
        m_software = volume;
    }
    int GetSoftwareVolume() const override { return m_software; }

    using VolumeBase::SetChannels;
    using VolumeBase::SyncVolume;
    using VolumeBase::UpdateVolume;

    int                              m_device {33};
    int                              m_software {0};
    std::vector<std::pair<int, int>> m_channelCalls;
    std::vector<std::pair<int, bool>> m_softwareCalls;
};

using Calls = std::vector<std::pair<int, int>>;
using SoftwareCalls = std::vector<std::pair<int, bool>>;
} // namespace

TEST(VolumeBase, MuteStatesStepAndToggle)
{
    EXPECT_EQ(VolumeBase::NextMuteState(kMuteOff), kMuteLeft);
    EXPECT_EQ(VolumeBase::NextMuteState(kMuteLeft), kMuteRight);
    EXPECT_EQ(VolumeBase::NextMuteState(kMuteRight), kMuteAll);
    EXPECT_EQ(VolumeBase::NextMuteState(kMuteAll), kMuteOff);
    EXPECT_EQ(VolumeBase::NextMuteState(static_cast<MuteState>(9)),
              static_cast<MuteState>(9));

    RecordingVolume v;
    v.SetChannels(2);
    v.SetMuteState(kMuteLeft);
    // A left or right mute is done in the samples: the device keeps its
    // level.
    EXPECT_EQ(v.m_channelCalls, Calls({{0, 80}, {1, 80}}));
    EXPECT_EQ(v.ToggleMute(), kMuteAll);
    EXPECT_EQ(v.ToggleMute(), kMuteOff);
    EXPECT_EQ(v.m_channelCalls,
              Calls({{0, 80}, {1, 80}, {0, 0}, {1, 0}, {0, 80}, {1, 80}}));
}

TEST(VolumeBase, HardwareVolumeFollowsTheChannelCount)
{
    RecordingVolume v;
    EXPECT_FALSE(v.SWVolume());
    v.UpdateVolume();
    EXPECT_TRUE(v.m_channelCalls.empty());
    EXPECT_TRUE(v.m_softwareCalls.empty());

    v.SetChannels(6);
    v.SyncVolume();
    EXPECT_EQ(v.GetCurrentVolume(), 33);
    v.UpdateVolume();
    EXPECT_EQ(v.m_channelCalls.size(), 6U);
    EXPECT_EQ(v.m_channelCalls.back(), std::make_pair(5, 33));
}

TEST(VolumeBase, SoftwareVolumeSavesAllButFullMute)
{
    RecordingVolume v;
    v.SWVolume(true);
    v.SetMuteState(kMuteAll);
    v.SetMuteState(kMuteOff);
    EXPECT_EQ(v.m_softwareCalls, SoftwareCalls({{0, false}, {80, true}}));
    v.m_software = 42;
    v.SyncVolume();
    EXPECT_EQ(v.GetCurrentVolume(), 42);
}

// Volumes are stored in the settings database.
class VolumeSettings : public SettingsDBFixture
{
  protected:
    void TearDown() override
    {
        if (gCoreContext)
        {
            gCoreContext->ClearOverrideSettingForSession("MixerDevice");
            gCoreContext->ClearOverrideSettingForSession("MixerControl");
        }
        SettingsDBFixture::TearDown();
    }
};

TEST_F(VolumeSettings, VolumeIsLimitedAndStored)
{
    RecordingVolume v;
    EXPECT_EQ(v.GetCurrentVolume(), 80);
    v.SetCurrentVolume(150);
    EXPECT_EQ(v.GetCurrentVolume(), 100);
    EXPECT_EQ(Rows("PCMMixerVolume"),
              QStringList({QString("%1=100").arg(kTestHost)}));

    v.SetCurrentVolume(-5);
    EXPECT_EQ(v.GetCurrentVolume(), 0);
    v.SetCurrentVolume(5);
    v.AdjustCurrentVolume(-10);
    EXPECT_EQ(v.GetCurrentVolume(), 0);
    EXPECT_EQ(Rows("PCMMixerVolume"),
              QStringList({QString("%1=0").arg(kTestHost)}));

    gCoreContext->OverrideSettingForSession("MixerControl", "Master");
    v.AdjustCurrentVolume(25);
    EXPECT_EQ(Rows("MasterMixerVolume"),
              QStringList({QString("%1=25").arg(kTestHost)}));
}

TEST_F(VolumeSettings, SoftwareMixerDeviceForcesSoftwareVolume)
{
    for (const char *device : {"Software", "software", "SOFTWARE"})
    {
        gCoreContext->OverrideSettingForSession("MixerDevice", device);
        RecordingVolume v;
        EXPECT_TRUE(v.SWVolume()) << device;
        v.SWVolume(false);
        EXPECT_TRUE(v.SWVolume()) << device;
    }
    gCoreContext->OverrideSettingForSession("MixerDevice", "hw:0");
    RecordingVolume v;
    v.SWVolume(true);
    EXPECT_TRUE(v.SWVolume());
    v.SWVolume(false);
    EXPECT_FALSE(v.SWVolume());
}
