#ifndef AUDIOOUTPUTBASE_H
#define AUDIOOUTPUTBASE_H

#include <atomic>
#include <cstdint>
#include <memory>

#include <QMutex>
#include <QString>

#include <samplerate.h>

#include "audio/audiooutput.h"
#include "threads/mthread.h"
#include "zorvexp.h"

namespace soundtouch
{
class SoundTouch;
}
class AudioOutputDigitalEncoder;
class FreeSurround;
class SPDIFEncoder;

// Resets raised by callers and taken by the output thread, so that a
// fragment read before a Reset is neither played nor taken off the ring.
class ZORV_PUBLIC ResetRequestCounter
{
  public:
    void Request() { m_requested.fetch_add(1); }
    void Clear()
    {
        m_requested.store(0);
        m_consumed.store(0);
    }
    // True (and one request consumed) while requests are outstanding.
    bool TestAndConsume()
    {
        if (m_requested.load() == m_consumed.load())
            return false;
        m_consumed.fetch_add(1);
        return true;
    }

  private:
    std::atomic<uint32_t> m_requested {0};
    std::atomic<uint32_t> m_consumed {0};
};

// The engine behind every audio output: a ring buffer inside the object,
// filled by AddData through the processing chain (conversion, downmix,
// resampling, upmix, time stretch, software volume, AC-3 encoding, S/PDIF
// packing) and emptied by an output thread that hands fixed fragments to
// the back-end; it also keeps the audio clock the player times video by.
// Back-ends supply only the device operations.
class ZORV_PUBLIC AudioOutputBase : public AudioOutput, public MThread
{
  public:
    static constexpr int kAudioRingBufferSize = 3072000;
    // Floats of resampler input per chunk, and the room to align them.
    static constexpr int kAudioSRCInputSize = 16384;
    static constexpr uint32_t kGuardWord = 0xdeadbeef;

    explicit AudioOutputBase(const AudioSettings &settings);
    ~AudioOutputBase() override;

    // "disabled", "low", "medium", "high" or "unknown".
    static QString QualityName(int quality);

    void SetSoftwareVolume(int volume, bool save) override;
    int GetSoftwareVolume() const override;

    void Reconfigure(const AudioSettings &settings) override;
    void SetStretchFactor(float factor) override;
    float GetStretchFactor() const override;
    int GetChannels() const override { return m_channels; }
    AudioFormat GetFormat() const override { return m_format; }
    int GetBytesPerFrame() const override { return m_sourceBytesPerFrame; }
    AudioOutputSettings *GetOutputSettingsCleaned(bool digital = true) override;
    AudioOutputSettings *GetOutputSettingsUsers(bool digital = true) override;
    bool CanPassthrough(int samplerate, int channels, int codec,
                        int profile) const override;
    bool CanDownmix() const override { return true; }

    void SetEffDsp(int dsprate) override;
    void Reset() override;
    bool AddSampleFrames(void *buffer, int frames, int64_t timecode) override;
    bool AddData(void *buffer, int len, int64_t timecode, int frames) override;
    bool NeedDecodingBeforePassthrough() const override { return false; }
    int64_t LengthLastData() const override { return m_lengthLastData; }
    void SetBufferTimecode(int64_t timecode) override;
    bool IsPaused() const override { return m_actuallyPaused.load(); }
    void Pause(bool paused) override;
    void PauseUntilBuffered() override;
    void DrainBuffer() override;
    int64_t GetAudiotime() override;
    int64_t GetAudioBufferedTime() override;
    void SetSourceBitrate(int rate) override;
    void GetBufferStatus(unsigned int &fill, unsigned int &total) override;
    void KeepOutputData(bool keep) override { m_keepOutputData = keep; }
    int readOutputData(unsigned char *read_buffer, int max_length) override;
    bool IsUpmixing() override;
    bool ToggleUpmix() override;
    bool CanUpmix() override;
    bool CanProcess(AudioFormat /*fmt*/) const override { return true; }
    // Formats 0 to 5: float input goes through the integer paths too.
    uint32_t CanProcess() const override { return 0x3F; }

    // An Info event to the listeners once per second of audio clock.
    virtual void PostStatus();

  protected:
    // The device operations of a back-end. OpenDevice runs with both
    // engine locks held and must set m_fragmentSize and m_soundcardBufferSize.
    virtual bool OpenDevice() = 0;
    virtual void ReleaseDevice() = 0;
    virtual void WriteAudio(unsigned char *aubuf, int size) = 0;
    // Called with the clock lock held: must take neither engine lock.
    virtual int GetBufferedOnSoundcard() const = 0;
    // The caller owns the result; null when the device cannot be probed.
    virtual AudioOutputSettings *GetOutputSettings(bool digital);

    // Back-end constructors call this once, before any Reconfigure.
    void ApplyDeviceSettings(const AudioSettings &settings);
    // Stops the output thread and closes the device; back-end destructors
    // call it first.
    void KillAudio();
    bool LaunchOutputThread();
    void JoinOutputThread();
    void run() override;

    int RingUsed() const;
    int RingFree() const;
    int RingReady() const;
    // Software volume: the program sets the volume, the mixer is ours.
    bool SoftwareVolumeInUse() const { return m_internalVol && SWVolume(); }

    int                  m_channels {-1};
    int                  m_codec {0};
    int                  m_bytesPerFrame {0};
    int                  m_outputBytesPerFrame {0};
    AudioFormat          m_format {kFormatNone};
    AudioFormat          m_outputFormat {kFormatNone};
    int                  m_sampleRate {-1};
    int                  m_effDsp {0};
    int                  m_fragmentSize {0};
    long                 m_soundcardBufferSize {0};
    QString              m_mainDevice;
    QString              m_passthruDevice;
    bool                 m_discreteDigital {false};
    bool                 m_passthru {false};
    bool                 m_enc {false};
    bool                 m_reenc {false};
    float                m_stretchFactor {1.0F};
    int                  m_effStretchFactor {100000};
    AudioOutputSource    m_source {kSourceUnknown};
    std::atomic<bool>    m_killAudio {false};
    std::atomic<bool>    m_pauseAudio {false};
    std::atomic<bool>    m_actuallyPaused {false};
    std::atomic<bool>    m_wasPaused {false};
    std::atomic<bool>    m_unpauseWhenReady {false};
    bool                 m_setInitialVol {false};
    bool                 m_keepOutputData {false};
    int                  m_configuredChannels {0};
    int                  m_maxChannels {0};
    int                  m_srcQuality {1};

    // The ring's positions; intake stores the write end with release after
    // its in-place steps, the output thread loads it with acquire.
    std::atomic<int>     m_raud {0};
    std::atomic<int>     m_waud {0};

    // Overwritten only when the ring, the staging buffer or the resampler
    // record ran over; checked when the engine goes.
    uint32_t             m_memoryCorruptionTest0 {kGuardWord};
    float                m_srcInBuf[kAudioSRCInputSize + 16] {};
    uint32_t             m_memoryCorruptionTest1 {kGuardWord};
    float               *m_srcOut {nullptr};
    int                  m_srcOutSize {0};
    uint32_t             m_memoryCorruptionTest2 {kGuardWord};
    unsigned char        m_audioBuffer[kAudioRingBufferSize] {};
    uint32_t             m_memoryCorruptionTest3 {kGuardWord};

    std::atomic<int>     m_configureSucceeded {0};

  private:
    AudioOutputSettings *SelectOutputSettings(bool digital) const;
    bool SetupPassthrough(int codec, int codec_profile, int &samplerate_tmp,
                          int &channels);
    void SetStretchFactorLocked(float factor);
    void EndFailedReconfigure();

    void OutputAudioLoop();
    int ReadRingData(unsigned char *buffer, int size, bool full_buffer,
                     int &local_raud);

    void SetAudiotime(int frames, int64_t timecode);
    int CheckFreeSpace(int &frames);
    int CopyWithUpmix(char *buffer, int frames, int &org_waud);

  protected:
    // Capability caches, each owned once; the digital pair is filled only
    // for a back-end with a separate digital device.
    std::unique_ptr<AudioOutputSettings> m_outputSettingsRaw;
    std::unique_ptr<AudioOutputSettings> m_outputSettingsUsers;
    std::unique_ptr<AudioOutputSettings> m_outputSettingsDigitalRaw;
    std::unique_ptr<AudioOutputSettings> m_outputSettingsDigitalUsers;
    std::unique_ptr<AudioOutputSettings> m_customSettings;
    // What Reconfigure decides by: the user's restrictions of the device.
    AudioOutputSettings *m_outputSettings {nullptr};
    AudioOutputSettings *m_outputSettingsDigital {nullptr};

    bool                        m_needResampler {false};
    SRC_STATE                  *m_srcCtx {nullptr};
    soundtouch::SoundTouch     *m_pSoundStretch {nullptr};
    AudioOutputDigitalEncoder  *m_encoder {nullptr};
    FreeSurround               *m_upmixer {nullptr};
    int                         m_sourceChannels {-1};
    int                         m_sourceSampleRate {0};
    int                         m_sourceBytesPerFrame {0};
    bool                        m_upmixDefault {false};
    bool                        m_needsUpmix {false};
    bool                        m_needsDownmix {false};
    int                         m_surroundMode {0};
    float                       m_oldStretchFactor {1.0F};
    int                         m_volume {80};
    QString                     m_volumeControl;
    bool                        m_processing {false};
    int64_t                     m_framesBuffered {0};
    std::atomic<bool>           m_audioThreadExists {false};

    QMutex                      m_audioBufLock;
    QMutex                      m_avsyncLock;
    std::atomic<int64_t>        m_audioTime {0};
    std::atomic<int64_t>        m_audbufTimecode {0};
    ResetRequestCounter         m_resetActive;
    QMutex                      m_killAudioLock;
    int                         m_currentSeconds {-1};
    int                         m_sourceBitrate {-1};
    float                      *m_srcIn {nullptr};
    SRC_DATA                    m_srcData {};

    int64_t                     m_lengthLastData {0};
    SPDIFEncoder               *m_spdifEnc {nullptr};
    bool                        m_forcedProcessing {false};
    int                         m_previousBpf {0};
};

#endif // AUDIOOUTPUTBASE_H
