#ifndef AUDIOOUTPUTNULL_H
#define AUDIOOUTPUTNULL_H

#include <QMutex>

#include "audio/audiooutputbase.h"
#include "zorvexp.h"

// The output for "NULL" devices: plays nothing and never opens, but can
// keep what the engine would have written so that a client reads it back
// with readOutputData instead of hearing it.
class ZORV_PUBLIC AudioOutputNULL : public AudioOutputBase
{
  public:
    static constexpr int kNullBufferSize = 32768;

    explicit AudioOutputNULL(const AudioSettings &settings);
    ~AudioOutputNULL() override;

    int GetVolumeChannel(int /*channel*/) const override { return 100; }
    void SetVolumeChannel(int /*channel*/, int /*volume*/) override {}
    void Reset() override;
    int readOutputData(unsigned char *read_buffer, int max_length) override;

  protected:
    bool OpenDevice() override;
    void ReleaseDevice() override {}
    void WriteAudio(unsigned char *aubuf, int size) override;
    int GetBufferedOnSoundcard() const override;
    AudioOutputSettings *GetOutputSettings(bool digital) override;

  private:
    mutable QMutex m_pcmOutputBufferMutex;
    unsigned char  m_pcmOutputBuffer[kNullBufferSize] {};
    int            m_currentBufferSize {0};
};

#endif // AUDIOOUTPUTNULL_H
