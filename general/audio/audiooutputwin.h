#ifndef AUDIOOUTPUTWIN_H
#define AUDIOOUTPUTWIN_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/audiooutputbase.h"
#include "zorvexp.h"

class WaveOutContext;
namespace winaudio
{
struct WaveOutDevice;
}

// The output for "Windows:" devices: plays the engine's fragments through
// the wave interface on the wave mapper, four fragments of 50 ms queued at
// most, and reads and writes the mapper's volume.
class ZORV_PUBLIC AudioOutputWin : public AudioOutputBase
{
  public:
    static constexpr int kPacketCnt = 4;

    explicit AudioOutputWin(const AudioSettings &settings);
    ~AudioOutputWin() override;

    int GetVolumeChannel(int channel) const override;
    void SetVolumeChannel(int channel, int volume) override;

  protected:
    bool OpenDevice() override;
    void ReleaseDevice() override;
    void WriteAudio(unsigned char *aubuf, int size) override;
    int GetBufferedOnSoundcard() const override;
    AudioOutputSettings *GetOutputSettings(bool digital) override;

    // The device's completion callback; instance is the back-end.
    static void WaveOutDoneCallback(winaudio::WaveOutDevice *device, uint32_t msg,
                                    uintptr_t instance, uintptr_t param1,
                                    uintptr_t param2);

  private:
    std::unique_ptr<WaveOutContext>   m_priv;
    std::atomic<int>                  m_nPkts {0};
    unsigned                          m_curHdr {0};
    std::vector<std::vector<uint8_t>> m_opkts;
    bool                              m_useSpdif {false};
};

#endif // AUDIOOUTPUTWIN_H
