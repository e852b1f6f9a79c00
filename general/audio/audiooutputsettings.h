#ifndef AUDIOOUTPUTSETTINGS_H
#define AUDIOOUTPUTSETTINGS_H

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <QString>

#include "zorvexp.h"

// The audio output's sample formats.
enum AudioFormat
{
    kFormatNone = 0,
    kFormatU8,
    kFormatS16,
    kFormatS24LSB,
    kFormatS24,
    kFormatS32,
    kFormatFLT,
};

// Which kind of client opened the output; the player's audio is the only
// one that asks for the movie-mode upmixer.
enum AudioOutputSource
{
    kSourceUnknown = 0,
    kSourceVideo,
};

class ZORV_PUBLIC AudioOutputSettings
{
  public:
    // Bits of one sample; -1 for none or an unknown value.
    static int FormatToBits(AudioFormat format);
    static const char *FormatToString(AudioFormat format);
    static AVSampleFormat FormatToAVSampleFormat(AudioFormat format);
    // Bytes per sample; 0 for none.
    static int SampleSize(AudioFormat format);
    // The audio output's format of a media-format library sample format,
    // planar and packed alike; 32-bit integers are told apart by depth.
    static AudioFormat AVSampleFormatToFormat(AVSampleFormat format,
                                              int bits = 0);
};

// The parameters an output is opened or reconfigured with.
class ZORV_PUBLIC AudioSettings
{
  public:
    AudioSettings() = default;
    AudioSettings(QString main_device, QString passthru_device);
    AudioSettings(QString main_device, QString passthru_device,
                  AudioFormat format, int channels, int codec,
                  int samplerate, AudioOutputSource source,
                  bool set_initial_vol, bool use_passthru, int upmixer_startup,
                  const AudioOutputSettings *custom);
    AudioSettings(AudioFormat format, int channels, int codec, int samplerate,
                  bool use_passthru, int upmixer_startup, int codec_profile);
    // A copy always opens on creation: it exists to open an output.
    AudioSettings(const AudioSettings &other);
    AudioSettings &operator=(const AudioSettings &) = delete;
    ~AudioSettings();

    void FixPassThrough();
    void TrimDeviceType();
    QString GetMainDevice() const { return mainDevice; }
    QString GetPassthruDevice() const { return passthruDevice; }

    QString mainDevice;
    QString passthruDevice;
    AudioFormat format {kFormatNone};
    int channels {-1};
    int codec {0};
    int codecProfile {-1};
    int sampleRate {-1};
    bool setInitialVolume {false};
    bool usePassthru {false};
    AudioOutputSource source {kSourceUnknown};
    int upmixer {0};
    bool openOnCreate {false};
    // Owned: a private copy of the caller's capabilities.
    AudioOutputSettings *custom {nullptr};
};

#endif // AUDIOOUTPUTSETTINGS_H
