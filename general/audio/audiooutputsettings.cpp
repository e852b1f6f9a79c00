#include "audio/audiooutputsettings.h"

#include <utility>

int AudioOutputSettings::SampleSize(AudioFormat format)
{
    switch (format)
    {
        case kFormatU8:
            return 1;
        case kFormatS16:
            return 2;
        case kFormatS24LSB:
        case kFormatS24:
        case kFormatS32:
        case kFormatFLT:
            return 4;
        case kFormatNone:
        default:
            return 0;
    }
}

AudioFormat AudioOutputSettings::AVSampleFormatToFormat(AVSampleFormat format,
                                                        int bits)
{
    switch (av_get_packed_sample_fmt(format))
    {
        case AV_SAMPLE_FMT_U8:
            return kFormatU8;
        case AV_SAMPLE_FMT_S16:
            return kFormatS16;
        case AV_SAMPLE_FMT_FLT:
            return kFormatFLT;
        case AV_SAMPLE_FMT_S32:
            if (bits == 0 || bits == 32)
                return kFormatS32;
            if (bits == 24)
                return kFormatS24;
            return kFormatNone;
        default:
            return kFormatNone;
    }
}

int AudioOutputSettings::FormatToBits(AudioFormat format)
{
    switch (format)
    {
        case kFormatU8:
            return 8;
        case kFormatS16:
            return 16;
        case kFormatS24LSB:
        case kFormatS24:
            return 24;
        case kFormatS32:
        case kFormatFLT:
            return 32;
        default:
            return -1;
    }
}

const char *AudioOutputSettings::FormatToString(AudioFormat format)
{
    switch (format)
    {
        case kFormatNone:
            return "none";
        case kFormatU8:
            return "unsigned 8 bit";
        case kFormatS16:
            return "signed 16 bit";
        case kFormatS24LSB:
            return "signed 24 bit LSB";
        case kFormatS24:
            return "signed 24 bit MSB";
        case kFormatS32:
            return "signed 32 bit";
        case kFormatFLT:
            return "32 bit floating point";
        default:
            return "unknown";
    }
}

AVSampleFormat AudioOutputSettings::FormatToAVSampleFormat(AudioFormat format)
{
    switch (format)
    {
        case kFormatU8:
            return AV_SAMPLE_FMT_U8;
        case kFormatS16:
            return AV_SAMPLE_FMT_S16;
        case kFormatS24LSB:
        case kFormatS24:
        case kFormatS32:
            return AV_SAMPLE_FMT_S32;
        case kFormatFLT:
            return AV_SAMPLE_FMT_FLT;
        default:
            return AV_SAMPLE_FMT_NONE;
    }
}

AudioSettings::AudioSettings(QString main_device, QString passthru_device)
    : mainDevice(std::move(main_device)),
      passthruDevice(std::move(passthru_device))
{
}

AudioSettings::AudioSettings(QString main_device, QString passthru_device,
                             AudioFormat format_, int channels_, int codec_,
                             int samplerate, AudioOutputSource source_,
                             bool set_initial_vol, bool use_passthru,
                             int upmixer_startup,
                             const AudioOutputSettings *custom_)
    : mainDevice(std::move(main_device)),
      passthruDevice(std::move(passthru_device)),
      format(format_),
      channels(channels_),
      codec(codec_),
      sampleRate(samplerate),
      setInitialVolume(set_initial_vol),
      usePassthru(use_passthru),
      source(source_),
      upmixer(upmixer_startup),
      openOnCreate(true),
      custom(custom_ ? new AudioOutputSettings(*custom_) : nullptr)
{
}

AudioSettings::AudioSettings(AudioFormat format_, int channels_, int codec_,
                             int samplerate, bool use_passthru,
                             int upmixer_startup, int codec_profile)
    : format(format_),
      channels(channels_),
      codec(codec_),
      codecProfile(codec_profile),
      sampleRate(samplerate),
      usePassthru(use_passthru),
      upmixer(upmixer_startup),
      openOnCreate(true)
{
}

AudioSettings::AudioSettings(const AudioSettings &other)
    : mainDevice(other.mainDevice),
      passthruDevice(other.passthruDevice),
      format(other.format),
      channels(other.channels),
      codec(other.codec),
      codecProfile(other.codecProfile),
      sampleRate(other.sampleRate),
      setInitialVolume(other.setInitialVolume),
      usePassthru(other.usePassthru),
      source(other.source),
      upmixer(other.upmixer),
      openOnCreate(true),
      custom(other.custom ? new AudioOutputSettings(*other.custom) : nullptr)
{
}

AudioSettings::~AudioSettings()
{
    delete custom;
}

void AudioSettings::FixPassThrough()
{
    if (passthruDevice.isEmpty())
        passthruDevice = "auto";
}

void AudioSettings::TrimDeviceType()
{
    mainDevice.remove(0, 5);
    if (passthruDevice != "auto" &&
        passthruDevice.compare("default", Qt::CaseInsensitive) != 0)
        passthruDevice.remove(0, 5);
}
