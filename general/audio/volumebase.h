#ifndef VOLUMEBASE_H
#define VOLUMEBASE_H

#include "zorvexp.h"

enum MuteState
{
    kMuteOff = 0,
    kMuteLeft,
    kMuteRight,
    kMuteAll,
};

// The volume and mute state of an output, applied either by the device
// mixer, channel by channel, or by the engine scaling the samples, and
// remembered in the settings.
class ZORV_PUBLIC VolumeBase
{
  public:
    VolumeBase();
    virtual ~VolumeBase() = default;

    void SWVolume(bool set);
    bool SWVolume() const { return m_swvol; }
    virtual int GetCurrentVolume() const;
    virtual void SetCurrentVolume(int value);
    virtual void AdjustCurrentVolume(int change);
    virtual MuteState ToggleMute();
    virtual MuteState GetMuteState() const;
    virtual MuteState SetMuteState(MuteState state);

    static MuteState NextMuteState(MuteState state);

    // The device mixer, per channel (the back-end's) and the level the
    // engine applies to the samples (the engine's).
    virtual int GetVolumeChannel(int channel) const = 0; // Returns 0-100
    virtual void SetVolumeChannel(int channel, int volume) = 0; // range 0-100
    virtual void SetSoftwareVolume(int volume, bool save) = 0;
    virtual int GetSoftwareVolume() const = 0;

  protected:

    void UpdateVolume();
    void SyncVolume();
    void SetChannels(int new_channels);

    // The program, not the device's own control, sets the volume.
    bool m_internalVol {false};

  private:
    int       m_volume {80};
    MuteState m_currentMuteState {kMuteOff};
    bool      m_swvol {false};
    bool      m_swvolSetting {false};
    int       m_channels {0};
};

#endif // VOLUMEBASE_H
