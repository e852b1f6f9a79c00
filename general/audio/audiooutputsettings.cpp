#include "audio/audiooutputsettings.h"

#include <algorithm>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QStringList>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#define LOC QString("AOS: ")

namespace
{
const int kCandidateRates[] = {5512,  8000,  11025, 16000, 22050,  32000,
                               44100, 48000, 88200, 96000, 176400, 192000};
constexpr int kCandidateRateCount =
    sizeof(kCandidateRates) / sizeof(kCandidateRates[0]);

const AudioFormat kCandidateFormats[] = {kFormatU8,  kFormatS16, kFormatS24LSB,
                                         kFormatS24, kFormatS32, kFormatFLT};
constexpr int kCandidateFormatCount =
    sizeof(kCandidateFormats) / sizeof(kCandidateFormats[0]);

// Every passthrough kind but LPCM: none of them survives without 16-bit
// output.
constexpr int kCompressedFeatures = kFeatureAC3 | kFeatureDTS | kFeatureEAC3 |
                                    kFeatureTrueHD | kFeatureDTSHD;
constexpr int kHDFeatures = kFeatureEAC3 | kFeatureTrueHD | kFeatureDTSHD;

int UserSetting(const char *key, int defaultval)
{
    return gCoreContext ? gCoreContext->GetNumSetting(key, defaultval)
                        : defaultval;
}
} // namespace

AudioOutputSettings::AudioOutputSettings(bool invalid) : m_invalid(invalid)
{
}

AudioOutputSettings::~AudioOutputSettings() = default;

int AudioOutputSettings::GetNextRate()
{
    if (m_rateCursor >= kCandidateRateCount)
    {
        m_rateCursor = 0;
        return 0;
    }
    return kCandidateRates[m_rateCursor++];
}

AudioFormat AudioOutputSettings::GetNextFormat()
{
    if (m_formatCursor >= kCandidateFormatCount)
    {
        m_formatCursor = 0;
        return kFormatNone;
    }
    return kCandidateFormats[m_formatCursor++];
}

void AudioOutputSettings::AddSupportedRate(int rate)
{
    m_rates.append(rate);
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("Sample rate %1 is supported")
                                      .arg(rate));
}

void AudioOutputSettings::AddSupportedFormat(AudioFormat format)
{
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("Format %1 is supported")
                                      .arg(FormatToString(format)));
    m_formats.append(format);
}

void AudioOutputSettings::AddSupportedChannels(int channels)
{
    m_channels.append(channels);
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("%1 channel(s) are supported")
                                      .arg(channels));
}

bool AudioOutputSettings::IsSupportedRate(int rate) const
{
    if (m_rates.isEmpty())
        return rate == 48000;
    return m_rates.contains(rate);
}

bool AudioOutputSettings::IsSupportedFormat(AudioFormat format) const
{
    if (m_formats.isEmpty())
        return format == kFormatS16;
    return m_formats.contains(format);
}

bool AudioOutputSettings::IsSupportedChannels(int channels) const
{
    if (m_channels.isEmpty())
        return channels == 2;
    return m_channels.contains(channels);
}

int AudioOutputSettings::BestSupportedRate() const
{
    return m_rates.isEmpty() ? 48000 : m_rates.last();
}

AudioFormat AudioOutputSettings::BestSupportedFormat() const
{
    return m_formats.isEmpty() ? kFormatS16 : m_formats.last();
}

int AudioOutputSettings::BestSupportedChannels() const
{
    return m_channels.isEmpty() ? 2 : m_channels.last();
}

int AudioOutputSettings::NearestSupportedRate(int rate) const
{
    if (m_rates.isEmpty())
        return 48000;
    for (int r : m_rates)
        if (r >= rate)
            return r;
    return m_rates.last();
}

void AudioOutputSettings::SortSupportedChannels()
{
    std::sort(m_channels.begin(), m_channels.end());
}

void AudioOutputSettings::SetBestSupportedChannels(int channels)
{
    while (!m_channels.isEmpty() && m_channels.last() >= channels)
        m_channels.removeLast();
    m_channels.append(channels);
}

void AudioOutputSettings::setFeature(bool val, DigitalFeature arg)
{
    setFeature(val, static_cast<int>(arg));
}

void AudioOutputSettings::setFeature(bool val, int arg)
{
    if (val)
        m_features |= static_cast<unsigned int>(arg);
    else
        m_features &= ~static_cast<unsigned int>(arg);
}

QString AudioOutputSettings::FeaturesToString(DigitalFeature arg)
{
    static const struct
    {
        DigitalFeature feature;
        const char    *name;
    } kNames[] = {
        {kFeatureAC3, "AC3"},       {kFeatureDTS, "DTS"},
        {kFeatureLPCM, "LPCM"},     {kFeatureEAC3, "EAC3"},
        {kFeatureTrueHD, "TRUEHD"}, {kFeatureDTSHD, "DTSHD"},
        {kFeatureAAC, "AAC"},
    };
    QStringList names;
    for (const auto &n : kNames)
        if (arg & n.feature)
            names << n.name;
    return names.join(",");
}

void AudioOutputSettings::setELD(const QByteArray &eld)
{
    m_hasEld = true;
    m_eld = ELD(eld.constData(), eld.size());
    m_eld.show();
}

bool AudioOutputSettings::hasValidELD() const
{
    return m_hasEld && m_eld.isValid();
}

int AudioOutputSettings::BestSupportedChannelsELD() const
{
    int chan = BestSupportedChannels();
    if (hasValidELD() && m_eld.maxChannels() < chan)
        chan = m_eld.maxChannels();
    return chan;
}

int AudioOutputSettings::BestSupportedPCMChannelsELD() const
{
    int chan = BestSupportedChannels();
    if (hasValidELD() && m_eld.maxLPCMChannels() < chan)
        chan = m_eld.maxLPCMChannels();
    return chan;
}

AudioOutputSettings *AudioOutputSettings::GetCleaned(bool newcopy)
{
    AudioOutputSettings *aosettings = this;
    if (newcopy)
        aosettings = new AudioOutputSettings(*this);

    if (m_invalid)
        return aosettings;

    if (BestSupportedPCMChannelsELD() > 2)
        aosettings->setFeature(kFeatureLPCM);

    if (!IsSupportedFormat(kFormatS16))
    {
        // Passthrough is sent as 16-bit words.
        aosettings->setPassthrough(-1);
        aosettings->setFeature(false, kCompressedFeatures);
        return aosettings;
    }

    if (m_passthrough >= 0 && IsSupportedChannels(8) &&
        IsSupportedRate(192000))
        aosettings->setFeature(static_cast<unsigned int>(kHDFeatures));

    if (m_passthrough < 0)
        return aosettings;

    if (BestSupportedChannels() == 2)
    {
        // A stereo digital output can carry encoded 5.1.
        LOG(VB_AUDIO, LOG_INFO, LOC + "may be AC3 or DTS capable");
        aosettings->AddSupportedChannels(6);
    }
    aosettings->setFeature(static_cast<unsigned int>(kFeatureAC3 |
                                                     kFeatureDTS));
    return aosettings;
}

AudioOutputSettings *AudioOutputSettings::GetUsers(bool newcopy)
{
    AudioOutputSettings *aosettings = newcopy ? GetCleaned(true) : this;
    if (aosettings->IsInvalid())
        return aosettings;

    const int cur_channels = UserSetting("MaxChannels", 2);
    int max_channels = aosettings->BestSupportedChannels();

    bool bAC3 = false;
    bool bDTS = false;
    bool bLPCM = false;
    bool bEAC3 = false;
    bool bTrueHD = false;
    bool bDTSHD = false;
    if (aosettings->canFeature(kFeatureAC3))
        bAC3 = UserSetting("AC3PassThru", 0) != 0;
    if (aosettings->canFeature(kFeatureDTS))
        bDTS = UserSetting("DTSPassThru", 0) != 0;
    if (aosettings->canFeature(kFeatureLPCM))
        bLPCM = UserSetting("StereoPCM", 0) == 0;
    if (aosettings->canFeature(kFeatureEAC3))
        bEAC3 = UserSetting("EAC3PassThru", 0) != 0 &&
                UserSetting("Audio48kOverride", 0) == 0;
    if (aosettings->canFeature(kFeatureTrueHD))
        bTrueHD = UserSetting("TrueHDPassThru", 0) != 0 &&
                  UserSetting("Audio48kOverride", 0) == 0 &&
                  UserSetting("HBRPassthru", 1) != 0;
    if (aosettings->canFeature(kFeatureDTSHD))
        bDTSHD = UserSetting("DTSHDPassThru", 0) != 0 &&
                 UserSetting("Audio48kOverride", 0) == 0;

    if (max_channels > 2 && !bLPCM)
        max_channels = 2;
    if (max_channels == 2 && (bAC3 || bDTS))
        max_channels = 6;

    aosettings->SetBestSupportedChannels(std::min(cur_channels, max_channels));
    aosettings->setFeature(bAC3, kFeatureAC3);
    aosettings->setFeature(bDTS, kFeatureDTS);
    aosettings->setFeature(bLPCM, kFeatureLPCM);
    aosettings->setFeature(bEAC3, kFeatureEAC3);
    aosettings->setFeature(bTrueHD, kFeatureTrueHD);
    aosettings->setFeature(bDTSHD, kFeatureDTSHD);
    return aosettings;
}

int AudioOutputSettings::GetMaxHDRate() const
{
    if (!canFeature(kFeatureDTSHD))
        return 0;
    // High-bit-rate passthrough needs an HDMI link wide enough for 8
    // channels of PCM.
    if (UserSetting("HBRPassthru", 1) != 0 && canFeature(kFeatureLPCM))
        return 768000;
    return 192000;
}

QString AudioOutputSettings::GetPassthroughParams(int codec, int codec_profile,
                                                  int &samplerate,
                                                  int &channels,
                                                  bool canDTSHDMA)
{
    QString log;
    channels = 2;

    switch (codec)
    {
        case AV_CODEC_ID_AC3:
            log = "AC3";
            break;
        case AV_CODEC_ID_DTS:
            switch (codec_profile)
            {
                case FF_PROFILE_DTS_ES:
                    log = "DTS-ES";
                    break;
                case FF_PROFILE_DTS_96_24:
                    log = "DTS 96/24";
                    break;
                case FF_PROFILE_DTS_HD_HRA:
                    samplerate = 192000;
                    log = "DTS-HD High-Res";
                    break;
                case FF_PROFILE_DTS_HD_MA:
                    samplerate = 192000;
                    if (canDTSHDMA)
                    {
                        log = "DTS-HD MA";
                        channels = 8;
                    }
                    else
                    {
                        log = "DTS-HD High-Res";
                    }
                    break;
                default:
                    log = "DTS Core";
                    break;
            }
            break;
        case AV_CODEC_ID_EAC3:
            samplerate = samplerate * 4;
            log = "Dolby Digital Plus (E-AC3)";
            break;
        case AV_CODEC_ID_TRUEHD:
            channels = 8;
            log = "TrueHD";
            switch (samplerate)
            {
                case 44100:
                case 88200:
                case 176400:
                    samplerate = 176400;
                    break;
                case 48000:
                case 96000:
                case 192000:
                    samplerate = 192000;
                    break;
                default:
                    log = "TrueHD: Unsupported samplerate";
                    break;
            }
            break;
        default:
            break;
    }
    return log;
}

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
