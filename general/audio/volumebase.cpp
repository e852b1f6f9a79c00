#include "audio/volumebase.h"

#include <algorithm>

#include <QString>

#include "core/zorvcorecontext.h"

VolumeBase::VolumeBase()
{
    if (gCoreContext)
    {
        m_internalVol = gCoreContext->GetNumSetting("ZorvControlsVolume", 1) != 0;
        m_swvolSetting = gCoreContext->GetSetting("MixerDevice", "default")
                             .compare("software", Qt::CaseInsensitive) == 0;
    }
    else
    {
        m_internalVol = true;
    }
    m_swvol = m_swvolSetting;
}

void VolumeBase::SWVolume(bool set)
{
    if (m_swvolSetting)
        return;
    m_swvol = set;
}

int VolumeBase::GetCurrentVolume() const
{
    return m_volume;
}

void VolumeBase::SetCurrentVolume(int value)
{
    m_volume = std::clamp(value, 0, 100);
    UpdateVolume();

    // The engine reads the same key back when it opens.
    if (gCoreContext)
    {
        QString controlLabel = gCoreContext->GetSetting("MixerControl", "PCM");
        controlLabel += "MixerVolume";
        gCoreContext->SaveSetting(controlLabel, m_volume);
    }
}

void VolumeBase::AdjustCurrentVolume(int change)
{
    SetCurrentVolume(m_volume + change);
}

MuteState VolumeBase::SetMuteState(MuteState mstate)
{
    m_currentMuteState = mstate;
    UpdateVolume();
    return m_currentMuteState;
}

MuteState VolumeBase::ToggleMute()
{
    bool is_muted = GetMuteState() == kMuteAll;
    return SetMuteState(is_muted ? kMuteOff : kMuteAll);
}

MuteState VolumeBase::GetMuteState() const
{
    return m_currentMuteState;
}

MuteState VolumeBase::NextMuteState(MuteState cur)
{
    switch (cur)
    {
        case kMuteOff:
            return kMuteLeft;
        case kMuteLeft:
            return kMuteRight;
        case kMuteRight:
            return kMuteAll;
        case kMuteAll:
            return kMuteOff;
    }
    return cur;
}

void VolumeBase::UpdateVolume()
{
    // A left or right mute is done in the samples (the engine overwrites
    // the muted channel), so only full mute changes the level here.
    int new_volume = m_volume;
    if (m_currentMuteState == kMuteAll)
        new_volume = 0;

    if (m_swvol)
    {
        // Full mute is not the user's volume: it is not stored.
        SetSoftwareVolume(new_volume, m_currentMuteState != kMuteAll);
        return;
    }

    for (int i = 0; i < m_channels; i++)
        SetVolumeChannel(i, new_volume);
}

void VolumeBase::SyncVolume()
{
    if (m_swvol)
        m_volume = GetSoftwareVolume();
    else
        m_volume = GetVolumeChannel(0);
}

void VolumeBase::SetChannels(int new_channels)
{
    m_channels = new_channels;
}
