#ifndef AUDIOOUTPUTDX_H
#define AUDIOOUTPUTDX_H

#include <memory>

#include <QMap>
#include <QString>

#include "audio/audiooutputbase.h"
#include "zorvexp.h"

class DirectSoundContext;

// The output for "DirectX:" devices: fills one looping DirectSound buffer
// of four 50 ms fragments like a ring, on the device the name after the
// prefix chooses (by index or by the start of its description).
class ZORV_PUBLIC AudioOutputDX : public AudioOutputBase
{
    friend class DirectSoundContext;

  public:
    explicit AudioOutputDX(const AudioSettings &settings);
    ~AudioOutputDX() override;

    int GetVolumeChannel(int channel) const override;
    void SetVolumeChannel(int channel, int volume) override;

    // Device index to description, the primary driver first; the caller
    // owns the map.
    static QMap<int, QString> *EnumerateDevices();

  protected:
    bool OpenDevice() override;
    void ReleaseDevice() override;
    void WriteAudio(unsigned char *aubuf, int size) override;
    int GetBufferedOnSoundcard() const override;
    AudioOutputSettings *GetOutputSettings(bool digital) override;

  private:
    std::unique_ptr<DirectSoundContext> m_priv;
    bool                                m_useSpdif {false};
};

#endif // AUDIOOUTPUTDX_H
