#ifndef AUDIOOUTPUTSETTINGS_H
#define AUDIOOUTPUTSETTINGS_H

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <QByteArray>
#include <QList>
#include <QString>

#include "audio/eldutils.h"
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

// Passthrough kinds a device can take, as bits.
enum DigitalFeature
{
    kFeatureNone   = 0x00,
    kFeatureAC3    = 0x01,
    kFeatureDTS    = 0x02,
    kFeatureLPCM   = 0x04,
    kFeatureEAC3   = 0x08,
    kFeatureTrueHD = 0x10,
    kFeatureDTSHD  = 0x20,
    kFeatureAAC    = 0x40,
};

// What an output device can take: rates, sample formats, channel counts,
// passthrough kinds and, where the sink reported it, its ELD. A back-end
// fills one by probing; the cleaned and the user's views derive from it.
class ZORV_PUBLIC AudioOutputSettings
{
  public:
    explicit AudioOutputSettings(bool invalid = false);
    ~AudioOutputSettings();
    AudioOutputSettings(const AudioOutputSettings &other) = default;
    AudioOutputSettings &operator=(const AudioOutputSettings &other) = default;

    // Probing: each returns the next candidate, then 0 (kFormatNone) once
    // and starts over.
    int GetNextRate();
    AudioFormat GetNextFormat();

    void AddSupportedRate(int rate);
    void AddSupportedFormat(AudioFormat format);
    void AddSupportedChannels(int channels);
    bool IsSupportedRate(int rate) const;
    bool IsSupportedFormat(AudioFormat format) const;
    bool IsSupportedChannels(int channels) const;
    int BestSupportedRate() const;
    AudioFormat BestSupportedFormat() const;
    int BestSupportedChannels() const;
    int NearestSupportedRate(int rate) const;
    void SortSupportedChannels();
    // The channel list ends with channels afterwards, listed or not.
    void SetBestSupportedChannels(int channels);

    void setFeature(DigitalFeature arg) { m_features |= arg; }
    void setFeature(unsigned int arg) { m_features |= arg; }
    void setFeature(bool val, DigitalFeature arg);
    void setFeature(bool val, int arg);
    bool canFeature(DigitalFeature arg) const { return (m_features & arg) != 0; }
    bool canFeature(unsigned int arg) const { return (m_features & arg) != 0; }
    bool canAC3() const { return canFeature(kFeatureAC3); }
    bool canDTS() const { return canFeature(kFeatureDTS); }
    bool canLPCM() const { return canFeature(kFeatureLPCM); }
    int canPassthrough() const { return m_passthrough; }
    void setPassthrough(int val) { m_passthrough = val; }
    bool IsInvalid() const { return m_invalid; }
    static QString FeaturesToString(DigitalFeature arg);
    QString FeaturesToString() const
    {
        return FeaturesToString(static_cast<DigitalFeature>(m_features));
    }

    void setELD(const QByteArray &eld);
    bool hasELD() const { return m_hasEld; }
    bool hasValidELD() const;
    const ELD &getELD() const { return m_eld; }
    int BestSupportedChannelsELD() const;
    int BestSupportedPCMChannelsELD() const;

    // The raw capabilities plus what follows from them; with newcopy the
    // caller owns a new object, else this one changes.
    AudioOutputSettings *GetCleaned(bool newcopy = false);
    // The cleaned capabilities restricted by the user's settings; without
    // newcopy this object itself, restricted but not cleaned.
    AudioOutputSettings *GetUsers(bool newcopy = false);

    int GetMaxHDRate() const;
    // Text for the log; channels and samplerate become the passthrough
    // stream's.
    static QString GetPassthroughParams(int codec, int codec_profile,
                                        int &samplerate, int &channels,
                                        bool canDTSHDMA);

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

  private:
    int               m_passthrough {-1};
    unsigned int      m_features {kFeatureNone};
    bool              m_invalid {false};
    bool              m_hasEld {false};
    ELD               m_eld;
    QList<int>        m_rates;
    QList<int>        m_channels;
    QList<AudioFormat> m_formats;
    int               m_rateCursor {0};
    int               m_formatCursor {0};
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
