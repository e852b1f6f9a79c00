#ifndef AUDIOOUTPUT_H
#define AUDIOOUTPUT_H

#include <cstdint>
#include <memory>

#include <QString>
#include <QVector>

#include "audio/audiooutputsettings.h"
#include "audio/outputlisteners.h"
#include "audio/volumebase.h"
#include "zorvexp.h"

struct AVCodecContext;
struct AVPacket;

// The audio output a player feeds with decoded samples and asks for the
// audio clock. The engine and the device back-ends derive from it; this
// class holds the interface's defaults and the last error and warning.
class ZORV_PUBLIC AudioOutput : public VolumeBase, public OutputListeners
{
  public:
    // One device of a device list: name, description and capabilities.
    class ZORV_PUBLIC AudioDeviceEntry
    {
      public:
        AudioDeviceEntry() : m_settings(true) {}
        AudioDeviceEntry(QString name, QString desc);
        AudioDeviceEntry(const AudioDeviceEntry &other) = default;
        AudioDeviceEntry &operator=(const AudioDeviceEntry &other) = default;

        QString             m_name;
        QString             m_desc;
        AudioOutputSettings m_settings;
    };

    // Device lists; the caller owns the list.
    using ADCVect = QVector<AudioDeviceEntry>;

    // The output a device name asks for, owned by the caller, or null when
    // no back-end takes the name. An output whose device failed to open is
    // still returned: its error text says why.
    static AudioOutput *OpenAudio(AudioSettings &settings,
                                  bool willsuspendpa = true);
    static AudioOutput *OpenAudio(const QString &main_device,
                                  const QString &passthru_device,
                                  AudioFormat format, int channels, int codec,
                                  int samplerate, AudioOutputSource source,
                                  bool set_initial_vol, bool passthru,
                                  int upmixer_startup = 0,
                                  const AudioOutputSettings *custom = nullptr);
    static AudioOutput *OpenAudio(const QString &main_device,
                                  const QString &passthru_device = QString(),
                                  bool willsuspendpa = true);
    // Probes one device and describes it; owned by the caller. With
    // willsuspendpa an unusable device still gives an entry that says so.
    static AudioDeviceEntry *GetAudioDeviceConfig(const QString &name,
                                                  const QString &desc,
                                                  bool willsuspendpa = false);
    static ADCVect *GetOutputList();
    static void Cleanup() {}

    AudioOutput();
    ~AudioOutput() override;
    AudioOutput(const AudioOutput &) = delete;
    AudioOutput &operator=(const AudioOutput &) = delete;

    virtual void Reconfigure(const AudioSettings &settings) = 0;
    virtual void SetStretchFactor(float factor);
    virtual float GetStretchFactor() const { return 1.0F; }
    virtual int GetChannels() const { return 2; }
    virtual AudioFormat GetFormat() const { return kFormatS16; }
    virtual int GetBytesPerFrame() const { return 4; }
    // The output keeps the object it returns.
    virtual AudioOutputSettings *GetOutputSettingsCleaned(bool digital = true);
    virtual AudioOutputSettings *GetOutputSettingsUsers(bool digital = true);
    virtual bool CanPassthrough(int samplerate, int channels, int codec,
                                int profile) const;
    virtual bool CanDownmix() const { return false; }
    // Effective sample rate times 100.
    virtual void SetEffDsp(int dsprate) = 0;
    virtual void Reset() = 0;
    virtual bool AddSampleFrames(void *buffer, int frames,
                                 int64_t timecode) = 0;
    virtual bool AddData(void *buffer, int len, int64_t timecode,
                         int frames) = 0;
    virtual bool NeedDecodingBeforePassthrough() const { return true; }
    virtual int64_t LengthLastData() const { return -1; }
    virtual void SetBufferTimecode(int64_t timecode) = 0;
    virtual bool IsPaused() const = 0;
    virtual void Pause(bool paused) = 0;
    virtual void PauseUntilBuffered() = 0;
    virtual void DrainBuffer() = 0;
    virtual int64_t GetAudiotime() = 0;
    virtual int64_t GetAudioBufferedTime() { return 0; }
    virtual void SetSourceBitrate(int /*rate*/) {}
    virtual void GetBufferStatus(unsigned int &fill, unsigned int &total)
    {
        fill = total = 0;
    }
    virtual void KeepOutputData(bool keep) = 0;
    virtual int readOutputData(unsigned char *read_buffer, int max_length) = 0;
    virtual bool IsUpmixing() { return false; }
    virtual bool ToggleUpmix() { return false; }
    virtual bool CanUpmix() { return false; }
    virtual bool CanProcess(AudioFormat fmt) const { return fmt == kFormatS16; }
    // Bit n set: format n is processed.
    virtual uint32_t CanProcess() const { return 1U << kFormatS16; }

    // Decodes one packet and converts its samples into a format this
    // output processes (16-bit when it does not take the decoded one).
    // data_size holds the buffer's capacity on entry and the bytes decoded
    // on return; returns the packet's size or a negative error.
    int DecodeAudio(AVCodecContext *ctx, uint8_t *buffer, int &data_size,
                    const AVPacket *pkt) const;

    QString GetError() const { return m_lastError; }
    QString GetWarning() const { return m_lastWarning; }
    bool PulseStatus() const { return m_pulseWasSuspended; }

  protected:
    void Error(const QString &msg);
    void SilentError(const QString &msg);
    void Warn(const QString &msg);
    void ClearError();
    void ClearWarning();

    bool m_pulseWasSuspended {false};

  private:
    QString m_lastError;
    QString m_lastWarning;
    // What the defaults of GetOutputSettingsCleaned and ...Users return.
    std::unique_ptr<AudioOutputSettings> m_defaultCleaned;
    std::unique_ptr<AudioOutputSettings> m_defaultUsers;
};

#endif // AUDIOOUTPUT_H
