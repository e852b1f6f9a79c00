#include "audio/audiooutputbase.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <SoundTouch.h>

#include <QCoreApplication>
#include <QMutexLocker>

#include "audio/audiooutputdigitalencoder.h"
#include "audio/audiooutpututil.h"
#include "audio/freesurround.h"
#include "audio/matrixdownmix.h"
#include "audio/outputevent.h"
#include "audio/spdifencoder.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"

#define LOC QString("AOBase: ")

namespace
{
constexpr int kRing = AudioOutputBase::kAudioRingBufferSize;

int NumSetting(const QString &key, int defaultval)
{
    return gCoreContext ? gCoreContext->GetNumSetting(key, defaultval)
                        : defaultval;
}

QString TextSetting(const QString &key, const QString &defaultval)
{
    return gCoreContext ? gCoreContext->GetSetting(key, defaultval)
                        : defaultval;
}

QString tr(const char *text)
{
    return QCoreApplication::translate("AudioOutput", text);
}

// A guard word that changed means memory next to it was overwritten; going
// on would spread the damage.
void CheckGuard(uint32_t word, const char *text)
{
    if (word == AudioOutputBase::kGuardWord)
        return;
    std::fprintf(stderr, "ASSERT: \"%s\" in file %s\n", text,
                 "audio/audiooutputbase");
    std::fflush(stderr);
    std::abort();
}
} // namespace

AudioOutputBase::AudioOutputBase(const AudioSettings &settings)
    : MThread("AudioOutputBase"),
      m_mainDevice(settings.GetMainDevice()),
      m_passthruDevice(settings.GetPassthruDevice()),
      m_source(settings.source),
      m_setInitialVol(settings.setInitialVolume)
{
    // The resampler reads its input from the first 16-byte boundary.
    auto addr = reinterpret_cast<uintptr_t>(m_srcInBuf);
    m_srcIn = reinterpret_cast<float *>((addr + 15) & ~uintptr_t(15));

    if (NumSetting("SRCQualityOverride", 0) != 0)
    {
        m_srcQuality = NumSetting("SRCQuality", 1);
        if (m_srcQuality > 2)
            m_srcQuality = 2;
        LOG(VB_AUDIO, LOG_INFO,
            LOC + QString("SRC quality = %1").arg(QualityName(m_srcQuality)));
    }
}

AudioOutputBase::~AudioOutputBase()
{
    if (!m_killAudio.load())
    {
        LOG(VB_GENERAL, LOG_ERR,
            LOC + "Programmer Error: "
                  "~AudioOutputBase called, but KillAudio has not been called!");
    }

    // The back-end is gone already; all that can be done for a thread
    // left running is to stop it before its object goes.
    if (m_audioThreadExists.load())
    {
        m_killAudio = true;
        JoinOutputThread();
    }

    delete m_pSoundStretch;
    delete m_encoder;
    delete m_upmixer;
    if (m_srcCtx)
        src_delete(m_srcCtx);
    delete m_spdifEnc;
    if (m_srcOutSize > 0)
        delete[] m_srcOut;

    CheckGuard(m_memoryCorruptionTest0, "memory_corruption_test0 == 0xdeadbeef");
    CheckGuard(m_memoryCorruptionTest1, "memory_corruption_test1 == 0xdeadbeef");
    CheckGuard(m_memoryCorruptionTest2, "memory_corruption_test2 == 0xdeadbeef");
    CheckGuard(m_memoryCorruptionTest3, "memory_corruption_test3 == 0xdeadbeef");
}

QString AudioOutputBase::QualityName(int quality)
{
    switch (quality)
    {
        case -1:
            return "disabled";
        case 0:
            return "low";
        case 1:
            return "medium";
        case 2:
            return "high";
        default:
            return "unknown";
    }
}

// ---------------------------------------------------------------------------
// Interface, life cycle and the ring

void AudioOutputBase::SetSoftwareVolume(int volume, bool save)
{
    m_volume = volume;
    if (save && !m_volumeControl.isEmpty() && gCoreContext)
        gCoreContext->SaveSetting(m_volumeControl, m_volume);
}

int AudioOutputBase::GetSoftwareVolume() const
{
    return m_volume;
}

float AudioOutputBase::GetStretchFactor() const
{
    return m_stretchFactor;
}

AudioOutputSettings *AudioOutputBase::GetOutputSettings(bool /*digital*/)
{
    return new AudioOutputSettings;
}

int AudioOutputBase::RingUsed() const
{
    const int waud = m_waud.load(std::memory_order_acquire);
    const int raud = m_raud.load(std::memory_order_acquire);
    return waud >= raud ? waud - raud : kRing - (raud - waud);
}

int AudioOutputBase::RingFree() const
{
    return kRing - RingUsed() - 1;
}

int AudioOutputBase::RingReady() const
{
    const int used = RingUsed();
    if (m_passthru || m_enc || m_bytesPerFrame == m_outputBytesPerFrame ||
        m_bytesPerFrame <= 0)
        return used;
    return static_cast<int>(static_cast<int64_t>(used) * m_outputBytesPerFrame /
                            m_bytesPerFrame);
}

void AudioOutputBase::KillAudio()
{
    QMutexLocker killLocker(&m_killAudioLock);

    LOG(VB_AUDIO, LOG_INFO, LOC + "Killing AudioOutputDSP");
    m_killAudio = true;
    JoinOutputThread();

    QMutexLocker ringLocker(&m_audioBufLock);

    if (m_pSoundStretch)
    {
        delete m_pSoundStretch;
        m_pSoundStretch = nullptr;
        m_oldStretchFactor = m_stretchFactor;
        m_stretchFactor = 1.0F;
    }

    delete m_encoder;
    m_encoder = nullptr;

    delete m_upmixer;
    m_upmixer = nullptr;

    if (m_srcCtx)
    {
        src_delete(m_srcCtx);
        m_srcCtx = nullptr;
    }

    m_needsUpmix = m_needResampler = m_enc = false;

    ReleaseDevice();

    killLocker.unlock();
}

bool AudioOutputBase::LaunchOutputThread()
{
    if (m_audioThreadExists.load())
        return true;
    start(QThread::TimeCriticalPriority);
    m_audioThreadExists = true;
    return true;
}

void AudioOutputBase::JoinOutputThread()
{
    if (!m_audioThreadExists.load())
        return;
    wait();
    m_audioThreadExists = false;
}

// ---------------------------------------------------------------------------
// Capabilities and the decisions that rest on them

void AudioOutputBase::ApplyDeviceSettings(const AudioSettings &settings)
{
    if (settings.custom)
    {
        // The caller said what the device can do; no probing, no rules.
        m_customSettings = std::make_unique<AudioOutputSettings>(*settings.custom);
        m_outputSettings = m_customSettings.get();
        m_outputSettingsDigital = m_customSettings.get();
        m_maxChannels = m_outputSettings->BestSupportedChannels();
        m_configuredChannels = m_maxChannels;
        return;
    }

    m_outputSettings = GetOutputSettingsUsers(false);
    m_outputSettingsDigital = GetOutputSettingsUsers(true);
    m_maxChannels = std::max(m_outputSettings->BestSupportedChannels(),
                             m_outputSettingsDigital->BestSupportedChannels());
    m_configuredChannels = m_maxChannels;

    m_upmixDefault = m_maxChannels > 2
                         ? NumSetting("AudioDefaultUpmix", 0) != 0
                         : false;
    if (settings.upmixer == 1)
        m_upmixDefault = false;
    else if (settings.upmixer == 2)
        m_upmixDefault = true;
}

AudioOutputSettings *AudioOutputBase::GetOutputSettingsCleaned(bool digital)
{
    std::unique_ptr<AudioOutputSettings> &cache =
        (m_discreteDigital && digital) ? m_outputSettingsDigitalRaw
                                       : m_outputSettingsRaw;
    if (cache)
        return cache.get();

    AudioOutputSettings *probed = GetOutputSettings(digital);
    if (probed)
        probed->GetCleaned(false);
    else
        probed = new AudioOutputSettings(true);
    cache.reset(probed);
    return probed;
}

AudioOutputSettings *AudioOutputBase::GetOutputSettingsUsers(bool digital)
{
    std::unique_ptr<AudioOutputSettings> &cache =
        (m_discreteDigital && digital) ? m_outputSettingsDigitalUsers
                                       : m_outputSettingsUsers;
    if (cache)
        return cache.get();

    auto *users = new AudioOutputSettings(*GetOutputSettingsCleaned(digital));
    users->GetUsers(false);
    cache.reset(users);
    return users;
}

AudioOutputSettings *AudioOutputBase::SelectOutputSettings(bool digital) const
{
    return digital ? m_outputSettingsDigital : m_outputSettings;
}

bool AudioOutputBase::CanPassthrough(int samplerate, int channels, int codec,
                                     int profile) const
{
    if (!m_outputSettingsDigital)
        return false;

    DigitalFeature arg = kFeatureNone;
    bool ret = !SoftwareVolumeInUse();

    switch (codec)
    {
        case AV_CODEC_ID_AC3:
            arg = kFeatureAC3;
            break;
        case AV_CODEC_ID_DTS:
            switch (profile)
            {
                case FF_PROFILE_DTS:
                case FF_PROFILE_DTS_ES:
                case FF_PROFILE_DTS_96_24:
                    arg = kFeatureDTS;
                    break;
                case FF_PROFILE_DTS_HD_HRA:
                case FF_PROFILE_DTS_HD_MA:
                    arg = kFeatureDTSHD;
                    break;
                default:
                    break;
            }
            break;
        case AV_CODEC_ID_EAC3:
            arg = kFeatureEAC3;
            break;
        case AV_CODEC_ID_TRUEHD:
            arg = kFeatureTrueHD;
            break;
        default:
            break;
    }

    ret &= arg != kFeatureNone && m_outputSettingsDigital->canFeature(arg);
    ret &= m_outputSettingsDigital->IsSupportedFormat(kFormatS16);
    ret &= m_outputSettingsDigital->IsSupportedRate(samplerate);
    ret &= samplerate == 48000 || NumSetting("Audio48kOverride", 0) == 0;
    ret &= samplerate >= 44100;
    if (!ret)
        return false;

    // Stereo on a surround set-up is better decoded and upmixed.
    return (m_maxChannels >= 6 && channels > 2) || m_maxChannels == 2;
}

bool AudioOutputBase::CanUpmix()
{
    return !m_passthru && m_sourceChannels <= 2 && m_maxChannels > 2;
}

bool AudioOutputBase::IsUpmixing()
{
    return m_needsUpmix && m_upmixer;
}

bool AudioOutputBase::ToggleUpmix()
{
    if (m_maxChannels == 2 || m_sourceChannels > 2 || m_passthru)
        return false;

    m_upmixDefault = !m_upmixDefault;

    const AudioSettings settings(m_format, m_sourceChannels, m_codec,
                                 m_sourceSampleRate, m_passthru, 0, 0);
    Reconfigure(settings);
    return IsUpmixing();
}

bool AudioOutputBase::SetupPassthrough(int codec, int codec_profile,
                                       int &samplerate_tmp, int &channels)
{
    if (codec == AV_CODEC_ID_DTS &&
        !m_outputSettingsDigital->canFeature(kFeatureDTSHD))
    {
        // A receiver without DTS-HD gets the core.
        codec_profile = FF_PROFILE_DTS;
    }

    QString log = AudioOutputSettings::GetPassthroughParams(
        codec, codec_profile, samplerate_tmp, channels,
        m_outputSettingsDigital->GetMaxHDRate() == 768000);
    LOG(VB_AUDIO, LOG_INFO, LOC + "Setting " + log + " passthrough");

    delete m_spdifEnc;
    m_spdifEnc = new SPDIFEncoder("spdif", codec);
    if (m_spdifEnc->Succeeded() && codec == AV_CODEC_ID_DTS)
    {
        switch (codec_profile)
        {
            case FF_PROFILE_DTS:
            case FF_PROFILE_DTS_ES:
            case FF_PROFILE_DTS_96_24:
                m_spdifEnc->SetMaxHDRate(0);
                break;
            case FF_PROFILE_DTS_HD_HRA:
            case FF_PROFILE_DTS_HD_MA:
                m_spdifEnc->SetMaxHDRate(samplerate_tmp * channels / 2);
                break;
            default:
                break;
        }
    }

    if (!m_spdifEnc->Succeeded())
    {
        delete m_spdifEnc;
        m_spdifEnc = nullptr;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Time stretch

void AudioOutputBase::SetStretchFactor(float factor)
{
    QMutexLocker locker(&m_audioBufLock);
    SetStretchFactorLocked(factor);
}

void AudioOutputBase::SetStretchFactorLocked(float factor)
{
    if (m_stretchFactor == factor && m_pSoundStretch)
        return;

    m_stretchFactor = factor;

    const int channels = (m_needsUpmix || m_needsDownmix)
                             ? m_configuredChannels
                             : m_sourceChannels;
    if (channels < 1 || channels > 8 || !m_configureSucceeded.load())
        return;

    const bool willstretch = m_stretchFactor < 0.99F || m_stretchFactor > 1.01F;
    m_effStretchFactor = static_cast<int>(100000.0F * factor + 0.5F);

    if (m_pSoundStretch)
    {
        if (!willstretch && m_forcedProcessing)
        {
            m_forcedProcessing = false;
            m_processing = false;
            delete m_pSoundStretch;
            m_pSoundStretch = nullptr;
            LOG(VB_GENERAL, LOG_INFO, LOC + "Cancelling time stretch");
            m_bytesPerFrame = m_previousBpf;
            m_waud.store(0, std::memory_order_release);
            m_raud.store(0, std::memory_order_release);
            m_resetActive.Request();
        }
        else
        {
            LOG(VB_GENERAL, LOG_INFO,
                LOC + QString("Changing time stretch to %1").arg(m_stretchFactor));
            m_pSoundStretch->setTempo(m_stretchFactor);
        }
    }
    else if (willstretch)
    {
        LOG(VB_GENERAL, LOG_INFO,
            LOC + QString("Using time stretch %1").arg(m_stretchFactor));
        m_pSoundStretch = new soundtouch::SoundTouch();
        m_pSoundStretch->setSampleRate(m_sampleRate);
        m_pSoundStretch->setChannels(channels);
        m_pSoundStretch->setTempo(m_stretchFactor);
        m_pSoundStretch->setSetting(SETTING_SEQUENCE_MS, 35);
        // The stretcher works on floats: turn processing on for it alone.
        if (!m_processing)
        {
            m_processing = true;
            m_forcedProcessing = true;
            m_previousBpf = m_bytesPerFrame;
            m_bytesPerFrame = m_sourceChannels * 4;
            m_waud.store(0, std::memory_order_release);
            m_raud.store(0, std::memory_order_release);
            m_resetActive.Request();
        }
    }
}

// ---------------------------------------------------------------------------
// Reconfiguration

void AudioOutputBase::EndFailedReconfigure()
{
    // No device and no thread: the flag must say so, or AddData would
    // queue into an engine nobody plays and the same settings would never
    // be tried again.
    m_configureSucceeded = 0;
}

void AudioOutputBase::Reconfigure(const AudioSettings &orig_settings)
{
    AudioSettings settings = orig_settings;
    int lsource_channels = settings.channels;
    int lconfigured_channels = m_configuredChannels;
    bool lneeds_upmix = false;
    bool lneeds_downmix = false;
    bool lreenc = false;
    bool lenc = false;

    if (!settings.usePassthru)
    {
        lconfigured_channels =
            (m_upmixDefault && lsource_channels <= 2) ? 6 : lsource_channels;
        const bool cando_channels =
            m_outputSettings->IsSupportedChannels(lconfigured_channels);

        lenc = m_outputSettingsDigital->canFeature(kFeatureAC3) &&
               !m_outputSettings->canFeature(kFeatureLPCM) &&
               lconfigured_channels > 2 && lconfigured_channels <= 6;

        if (!lenc && !cando_channels)
        {
            // The device takes neither these channels nor AC-3: the
            // nearest layout it likely takes.
            switch (lconfigured_channels)
            {
                case 7:
                    lconfigured_channels = 8;
                    break;
                case 8:
                case 5:
                    lconfigured_channels = 6;
                    break;
                case 6:
                case 4:
                case 3:
                case 2:
                    lconfigured_channels = 2;
                    break;
                case 1:
                    lconfigured_channels = m_upmixDefault ? 6 : 2;
                    break;
                default:
                    lconfigured_channels = 2;
                    break;
            }
        }
        if (lsource_channels <= 6)
            lconfigured_channels = std::min(lconfigured_channels, 6);
        lconfigured_channels = std::min(lconfigured_channels, m_maxChannels);

        lenc = m_outputSettingsDigital->canFeature(kFeatureAC3) &&
               ((!m_outputSettings->canFeature(kFeatureLPCM) &&
                 lconfigured_channels > 2) ||
                !m_outputSettings->IsSupportedChannels(lconfigured_channels));

        lreenc = m_outputSettingsDigital->canFeature(kFeatureAC3) &&
                 (settings.codec == AV_CODEC_ID_AC3 ||
                  settings.codec == AV_CODEC_ID_DTS);

        if ((settings.channels == 1 || settings.channels == 2 ||
             settings.channels == 5 || settings.channels == 7) &&
            settings.channels < lconfigured_channels)
        {
            LOG(VB_AUDIO, LOG_INFO,
                LOC + QString("Needs upmix from %1 -> %2 channels")
                          .arg(settings.channels)
                          .arg(lconfigured_channels));
            settings.channels = lconfigured_channels;
            lneeds_upmix = true;
        }
        else if (settings.channels > lconfigured_channels)
        {
            LOG(VB_AUDIO, LOG_INFO,
                LOC + QString("Needs downmix from %1 -> %2 channels")
                          .arg(settings.channels)
                          .arg(lconfigured_channels));
            settings.channels = lconfigured_channels;
            lneeds_downmix = true;
        }
    }

    ClearError();

    bool general_deps = true;
    int lpassthru_rate = settings.sampleRate;
    int lpassthru_channels = settings.channels;
    if (settings.usePassthru)
    {
        if (!SetupPassthrough(settings.codec, settings.codecProfile,
                              lpassthru_rate, lpassthru_channels))
        {
            // Compressed frames must never reach the device as PCM: with
            // no packer there is no passthrough, so nothing is opened.
            KillAudio();
            EndFailedReconfigure();
            Error(tr("Aborting Audio Reconfigure. ") +
                  QString("Can't set up S/PDIF passthrough for %1")
                      .arg(avcodec_get_name(
                          static_cast<AVCodecID>(settings.codec))));
            return;
        }
        general_deps = m_sampleRate == lpassthru_rate &&
                       m_channels == lpassthru_channels;
    }

    general_deps &= settings.format == m_format &&
                    settings.sampleRate == m_sourceSampleRate &&
                    settings.usePassthru == m_passthru &&
                    lconfigured_channels == m_configuredChannels &&
                    lneeds_upmix == m_needsUpmix && lreenc == m_reenc &&
                    lsource_channels == m_sourceChannels &&
                    lneeds_downmix == m_needsDownmix;

    if (general_deps && m_configureSucceeded.load())
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Reconfigure(): No change -> exiting");
        return;
    }

    KillAudio();

    QMutexLocker lock(&m_audioBufLock);
    QMutexLocker lockav(&m_avsyncLock);

    m_waud.store(0, std::memory_order_release);
    m_raud.store(0, std::memory_order_release);
    m_resetActive.Clear();
    m_forcedProcessing = false;
    m_processing = false;
    m_actuallyPaused = false;

    m_channels = settings.channels;
    m_sourceChannels = lsource_channels;
    m_reenc = lreenc;
    m_codec = settings.codec;
    m_passthru = settings.usePassthru;
    m_configuredChannels = lconfigured_channels;
    m_needsUpmix = lneeds_upmix;
    m_needsDownmix = lneeds_downmix;
    m_format = m_outputFormat = settings.format;
    m_sourceSampleRate = m_sampleRate = settings.sampleRate;
    m_enc = lenc;

    m_killAudio = m_pauseAudio = false;
    m_wasPaused = true;

    if (m_sourceChannels <= 0 || m_format <= 0 || m_sampleRate <= 0)
    {
        SilentError(tr("Aborting Audio Reconfigure. ") +
                    QString("Invalid audio parameters ch %1 fmt %2 @ %3Hz")
                        .arg(m_sourceChannels)
                        .arg(m_format)
                        .arg(m_sampleRate));
        EndFailedReconfigure();
        return;
    }

    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("Original codec was %1, %2, %3 kHz, %4 channels")
                  .arg(avcodec_get_name(static_cast<AVCodecID>(m_codec)))
                  .arg(AudioOutputSettings::FormatToString(m_format))
                  .arg(m_sampleRate / 1000)
                  .arg(m_sourceChannels));

    if (m_needsDownmix && m_sourceChannels > 8)
    {
        Error(tr("Aborting Audio Reconfigure. "
                 "Can't handle audio with more than 8 channels."));
        EndFailedReconfigure();
        return;
    }

    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("enc(%1), passthru(%2), features (%3) "
                      "configured_channels(%4), %5 channels supported(%6) "
                      "max_channels(%7)")
                  .arg(m_enc)
                  .arg(m_passthru)
                  .arg(m_outputSettingsDigital->FeaturesToString())
                  .arg(m_configuredChannels)
                  .arg(m_channels)
                  .arg(SelectOutputSettings(m_enc || m_passthru)
                           ->IsSupportedChannels(m_channels))
                  .arg(m_maxChannels));

    int dest_rate = 0;

    if ((m_sampleRate != 48000 && NumSetting("Audio48kOverride", 0) != 0) ||
        (m_enc && m_sampleRate > 48000))
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Forcing resample to 48 kHz");
        if (m_srcQuality < 0)
            m_srcQuality = 1;
        m_needResampler = true;
        dest_rate = 48000;
    }
    else if ((m_needResampler = !SelectOutputSettings(m_enc || m_passthru)
                                     ->IsSupportedRate(m_sampleRate)))
    {
        dest_rate = SelectOutputSettings(m_enc)->NearestSupportedRate(m_sampleRate);
    }

    if (m_needResampler && m_srcQuality >= 0)
    {
        m_sampleRate = dest_rate;

        LOG(VB_GENERAL, LOG_INFO,
            LOC + QString("Resampling from %1 kHz to %2 kHz with quality %3")
                      .arg(settings.sampleRate / 1000)
                      .arg(m_sampleRate / 1000)
                      .arg(QualityName(m_srcQuality)));

        const int chans = m_needsDownmix ? m_configuredChannels : m_sourceChannels;

        int error = 0;
        m_srcCtx = src_new(2 - m_srcQuality, chans, &error);
        if (error || !m_srcCtx)
        {
            Error(tr("Error creating resampler: %1").arg(src_strerror(error)));
            if (m_srcCtx)
                src_delete(m_srcCtx);
            m_srcCtx = nullptr;
            EndFailedReconfigure();
            return;
        }

        m_srcData.src_ratio = static_cast<double>(m_sampleRate) / settings.sampleRate;
        m_srcData.data_in = m_srcIn;
        const int newsize =
            (static_cast<int>(kAudioSRCInputSize * m_srcData.src_ratio) + 15) &
            ~0xf;

        if (m_srcOutSize < newsize)
        {
            m_srcOutSize = newsize;
            LOG(VB_AUDIO, LOG_INFO,
                LOC + QString("Resampler allocating %1").arg(newsize));
            delete[] m_srcOut;
            m_srcOut = new float[m_srcOutSize];
        }
        m_srcData.data_out = m_srcOut;
        m_srcData.output_frames = m_srcOutSize / chans;
        m_srcData.end_of_input = 0;
    }

    if (m_enc)
    {
        if (m_reenc)
            LOG(VB_AUDIO, LOG_INFO, LOC + "Reencoding decoded AC-3/DTS to AC-3");

        LOG(VB_AUDIO, LOG_INFO,
            LOC + QString("Creating AC-3 Encoder with sr = %1, ch = %2")
                      .arg(m_sampleRate)
                      .arg(m_configuredChannels));

        m_encoder = new AudioOutputDigitalEncoder();
        if (!m_encoder->Init(AV_CODEC_ID_AC3, 448000, m_sampleRate,
                             m_configuredChannels))
        {
            Error(tr("AC-3 encoder initialization failed"));
            delete m_encoder;
            m_encoder = nullptr;
            m_enc = false;
            // Upmixing is only wanted to feed the encoder.
            m_needsUpmix = false;
        }
    }

    if (m_passthru)
    {
        m_channels = lpassthru_channels;
        m_sampleRate = lpassthru_rate;
        m_format = m_outputFormat = kFormatS16;
        m_sourceBytesPerFrame =
            m_channels * AudioOutputSettings::SampleSize(kFormatS16);
    }
    else
    {
        m_sourceBytesPerFrame =
            m_sourceChannels * AudioOutputSettings::SampleSize(m_format);
    }

    if (m_needResampler || m_needsUpmix || m_needsDownmix ||
        m_stretchFactor != 1.0F || SoftwareVolumeInUse() ||
        (m_enc && m_outputFormat != kFormatS16) ||
        NumSetting("AlwaysProcessAudio", 1) != 0 ||
        !SelectOutputSettings(m_enc || m_passthru)
             ->IsSupportedFormat(m_outputFormat))
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Audio processing enabled");
        m_processing = true;
        if (m_enc)
            m_outputFormat = kFormatS16;
        else
            m_outputFormat = m_outputSettings->BestSupportedFormat();
    }

    m_bytesPerFrame =
        (m_processing ? 4 : AudioOutputSettings::SampleSize(m_format)) *
        m_channels;

    if (m_enc)
        m_channels = 2;

    m_outputBytesPerFrame =
        m_channels * AudioOutputSettings::SampleSize(m_outputFormat);

    LOG(VB_GENERAL, LOG_INFO,
        LOC + QString("Opening audio device '%1' ch %2(%3) sr %4 sf %5 reenc %6")
                  .arg(m_mainDevice)
                  .arg(m_channels)
                  .arg(m_sourceChannels)
                  .arg(m_sampleRate)
                  .arg(AudioOutputSettings::FormatToString(m_outputFormat))
                  .arg(m_reenc));

    m_audbufTimecode = 0;
    m_audioTime = 0;
    m_framesBuffered = 0;
    m_currentSeconds = -1;
    m_sourceBitrate = -1;
    m_effDsp = m_sampleRate * 100;

    if (!OpenDevice())
    {
        if (GetError().isEmpty())
            Error(tr("Aborting reconfigure"));
        else
            LOG(VB_GENERAL, LOG_INFO, LOC + "Aborting reconfigure");
        EndFailedReconfigure();
        return;
    }

    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("Audio fragment size: %1").arg(m_fragmentSize));

    if (m_setInitialVol && SoftwareVolumeInUse())
    {
        LOG(VB_AUDIO, LOG_INFO, LOC + "Software volume enabled");
        m_volumeControl = TextSetting("MixerControl", "PCM");
        m_volumeControl += "MixerVolume";
        m_volume = NumSetting(m_volumeControl, 80);
    }

    VolumeBase::SetChannels(m_configuredChannels);
    VolumeBase::SyncVolume();
    VolumeBase::UpdateVolume();

    if (m_needsUpmix && m_configuredChannels > 2)
    {
        m_surroundMode = NumSetting("AudioUpmixType", kUpmixLinearSteering);
        m_upmixer = new FreeSurround(static_cast<unsigned>(m_sampleRate),
                                     m_source == kSourceVideo,
                                     static_cast<UpmixMode>(m_surroundMode));
        LOG(VB_AUDIO, LOG_INFO,
            LOC + QString("Create %1 quality upmixer done")
                      .arg(QualityName(m_surroundMode)));
    }

    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("Audio Stretch Factor: %1").arg(m_stretchFactor));
    SetStretchFactorLocked(m_oldStretchFactor);

    prepareVisuals();

    if (m_unpauseWhenReady)
        m_pauseAudio = m_actuallyPaused = true;

    m_configureSucceeded = 1;

    LaunchOutputThread();

    LOG(VB_AUDIO, LOG_INFO, LOC + "Ending Reconfigure()");
}

// ---------------------------------------------------------------------------
// The audio clock

void AudioOutputBase::SetEffDsp(int dsprate)
{
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("SetEffDsp: %1").arg(dsprate));
    m_effDsp = dsprate;
}

void AudioOutputBase::SetBufferTimecode(int64_t timecode)
{
    m_audbufTimecode = timecode;
    m_audioTime = timecode;
    m_framesBuffered = timecode * m_sourceSampleRate / 1000;
}

int64_t AudioOutputBase::GetAudiotime()
{
    if (m_audbufTimecode.load() == 0 || !m_configureSucceeded.load())
        return 0;

    const int obpf = m_outputBytesPerFrame;

    QMutexLocker lockav(&m_avsyncLock);

    const int soundcard_buffer = GetBufferedOnSoundcard();
    const int main_buffer = RingReady();
    const int64_t oldaudiotime = m_audioTime.load();

    const int64_t totalbuffer =
        static_cast<int64_t>(main_buffer) + soundcard_buffer;
    const int64_t product = totalbuffer * m_effStretchFactor;
    const int divisor = m_effDsp * obpf;
    const int64_t queued = divisor ? product / divisor : 0;

    int64_t audiotime = m_audbufTimecode.load() - queued;
    // The clock only moves forward, except through the resets.
    if (audiotime < oldaudiotime)
        audiotime = oldaudiotime;
    m_audioTime = audiotime;

    LOG(VB_AUDIO | VB_TIMESTAMP, LOG_INFO,
        LOC + QString("GetAudiotime audt=%1 atc=%2 mb=%3 sb=%4 tb=%5 "
                      "sr=%6 obpf=%7 bpf=%8 sf=%9 %10 %11")
                  .arg(audiotime)
                  .arg(m_audbufTimecode.load())
                  .arg(main_buffer)
                  .arg(soundcard_buffer)
                  .arg(totalbuffer)
                  .arg(m_sampleRate)
                  .arg(obpf)
                  .arg(m_bytesPerFrame)
                  .arg(m_stretchFactor)
                  .arg(product)
                  .arg(queued));

    return audiotime;
}

void AudioOutputBase::SetAudiotime(int frames, int64_t timecode)
{
    const int64_t old_audbuf_timecode = m_audbufTimecode.load();

    if (!m_configureSucceeded.load())
        return;

    int64_t processframes_stretched = 0;
    int64_t processframes_unstretched = 0;

    if (m_needsUpmix && m_upmixer)
        processframes_unstretched -= m_upmixer->latencyFrames();

    if (m_pSoundStretch)
    {
        processframes_unstretched -= m_pSoundStretch->numUnprocessedSamples();
        processframes_stretched -= m_pSoundStretch->numSamples();
    }

    if (m_encoder)
        processframes_stretched -= m_encoder->Buffered();

    int64_t newtimecode = timecode;
    if (m_effDsp)
    {
        newtimecode += ((frames + processframes_unstretched) * 100000 +
                        processframes_stretched * m_effStretchFactor) /
                       m_effDsp;
    }
    m_audbufTimecode = newtimecode;

    // The stream went back: the clock must not stay at the old time.
    if (newtimecode < old_audbuf_timecode)
        m_audioTime = 0;

    LOG(VB_AUDIO | VB_TIMESTAMP, LOG_INFO,
        LOC + QString("SetAudiotime atc=%1 tc=%2 f=%3 pfu=%4 pfs=%5")
                  .arg(newtimecode)
                  .arg(timecode)
                  .arg(frames)
                  .arg(processframes_unstretched)
                  .arg(processframes_stretched));
}

int64_t AudioOutputBase::GetAudioBufferedTime()
{
    const int64_t ret = m_audbufTimecode.load() - GetAudiotime();
    return ret < 0 ? 0 : ret;
}

// ---------------------------------------------------------------------------
// Playback control and the output thread

void AudioOutputBase::SetSourceBitrate(int rate)
{
    if (rate > 0)
        m_sourceBitrate = rate;
}

void AudioOutputBase::GetBufferStatus(unsigned int &fill, unsigned int &total)
{
    fill = kRing - RingFree();
    total = kRing;
}

int AudioOutputBase::readOutputData(unsigned char * /*read_buffer*/,
                                    int /*max_length*/)
{
    LOG(VB_GENERAL, LOG_ERR,
        LOC + "AudioOutputBase should not be getting asked to readOutputData()");
    return 0;
}

void AudioOutputBase::Pause(bool paused)
{
    if (m_unpauseWhenReady)
        return;
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("Pause %1").arg(paused ? 1 : 0));
    if (m_pauseAudio != paused)
        m_wasPaused = m_pauseAudio.load();
    m_pauseAudio = paused;
    m_actuallyPaused = false;
}

void AudioOutputBase::PauseUntilBuffered()
{
    Reset();
    Pause(true);
    m_unpauseWhenReady = true;
}

void AudioOutputBase::DrainBuffer()
{
    // Nobody empties the ring while output is paused, stopping or not
    // running at all: waiting then would never end.
    while (RingReady() > m_fragmentSize && !m_pauseAudio.load() &&
           !m_killAudio.load() && m_audioThreadExists.load())
    {
        usleep(1000);
    }
}

void AudioOutputBase::Reset()
{
    QMutexLocker lock(&m_audioBufLock);
    QMutexLocker lockav(&m_avsyncLock);

    m_audbufTimecode = 0;
    m_audioTime = 0;
    m_framesBuffered = 0;
    if (m_encoder)
    {
        // Encoded bursts are aligned to the ring start.
        m_waud.store(0, std::memory_order_release);
        m_raud.store(0, std::memory_order_release);
        std::memset(m_audioBuffer, 0, kRing);
    }
    else
    {
        m_waud.store(m_raud.load(), std::memory_order_release);
    }
    m_resetActive.Request();
    m_currentSeconds = -1;
    m_wasPaused = !m_pauseAudio.load();

    if (m_needsUpmix && m_upmixer)
        m_upmixer->flush();
    if (m_pSoundStretch)
        m_pSoundStretch->clear();
    if (m_encoder)
        m_encoder->clear();

    prepareVisuals();
}

void AudioOutputBase::run()
{
    RunProlog();
    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("kickoffOutputAudioLoop: pid = %1").arg(getpid()));
    OutputAudioLoop();
    LOG(VB_AUDIO, LOG_INFO, LOC + "kickoffOutputAudioLoop exiting");
    RunEpilog();
}

void AudioOutputBase::OutputAudioLoop()
{
    auto *zeros = new unsigned char[m_fragmentSize]();
    auto *fragment_buf = new unsigned char[m_fragmentSize + 16];
    unsigned char *fragment = reinterpret_cast<unsigned char *>(
        (reinterpret_cast<uintptr_t>(fragment_buf) + 15) & ~uintptr_t(15));

    // 8 ms of silence per pass while paused keeps the device fed.
    const int zero_fragment_size = std::min(
        static_cast<int>(8LL * m_sampleRate * m_outputBytesPerFrame / 1000),
        m_fragmentSize);

    while (!m_killAudio.load())
    {
        if (m_pauseAudio.load())
        {
            if (!m_actuallyPaused.load())
            {
                LOG(VB_AUDIO, LOG_INFO, LOC + "OutputAudioLoop: audio paused");
                dispatch(OutputEvent(OutputEvent::Paused));
                m_wasPaused = true;
            }
            m_actuallyPaused = true;
            m_audioTime = 0;
            WriteAudio(zeros, zero_fragment_size);
            continue;
        }

        if (m_wasPaused.load())
        {
            LOG(VB_AUDIO, LOG_INFO, LOC + "OutputAudioLoop: Play Event");
            dispatch(OutputEvent(OutputEvent::Playing));
            m_wasPaused = false;
        }

        const int ready = RingReady();
        if (m_fragmentSize > ready)
        {
            if (ready > 0)
            {
                LOG(VB_AUDIO | VB_TIMESTAMP, LOG_INFO,
                    LOC + QString("audio waiting for buffer to fill: "
                                  "have %1 want %2")
                              .arg(ready)
                              .arg(m_fragmentSize));
            }
            usleep(10000);
            continue;
        }

        PostStatus();

        // A reset raised before this fragment is taken concerns older data.
        m_resetActive.TestAndConsume();

        int next_raud = m_raud.load(std::memory_order_acquire);
        if (ReadRingData(fragment, m_fragmentSize, true, next_raud))
        {
            if (!m_resetActive.TestAndConsume())
                WriteAudio(fragment, m_fragmentSize);
            if (!m_resetActive.TestAndConsume())
                m_raud.store(next_raud, std::memory_order_release);
        }
    }

    delete[] zeros;
    delete[] fragment_buf;
    LOG(VB_AUDIO, LOG_INFO, LOC + "OutputAudioLoop: Stop Event");
    dispatch(OutputEvent(OutputEvent::Stopped));
}

int AudioOutputBase::ReadRingData(unsigned char *buffer, int size,
                                  bool full_buffer, int &local_raud)
{
    const int avail_size = RingReady();
    int frag_size = size;
    int written_size = size;

    if (!full_buffer && size > avail_size)
    {
        frag_size = avail_size;
        written_size = frag_size;
    }

    if (!avail_size || frag_size > avail_size)
        return 0;

    int bdiff = kRing - local_raud;

    const int obytes = AudioOutputSettings::SampleSize(m_outputFormat);
    if (obytes <= 0)
        return 0;

    const bool fromFloats =
        m_processing && !m_enc && m_outputFormat != kFormatFLT;

    // Floats take 4 bytes in the ring whatever the device's sample size.
    if (fromFloats && obytes != 4)
        frag_size *= 4 / obytes;

    int off = 0;
    if (bdiff <= frag_size)
    {
        if (fromFloats)
        {
            off = AudioOutputUtil::fromFloat(m_outputFormat, buffer,
                                             m_audioBuffer + local_raud, bdiff);
        }
        else
        {
            std::memcpy(buffer, m_audioBuffer + local_raud, bdiff);
            off = bdiff;
        }
        frag_size -= bdiff;
        local_raud = 0;
    }
    if (frag_size > 0)
    {
        if (fromFloats)
        {
            AudioOutputUtil::fromFloat(m_outputFormat, buffer + off,
                                       m_audioBuffer + local_raud, frag_size);
        }
        else
        {
            std::memcpy(buffer + off, m_audioBuffer + local_raud, frag_size);
        }
    }
    local_raud += frag_size;

    const MuteState mute_state = GetMuteState();
    if (!m_enc && !m_passthru && written_size && m_configuredChannels > 1 &&
        (mute_state == kMuteLeft || mute_state == kMuteRight))
    {
        AudioOutputUtil::MuteChannel(obytes << 3, m_configuredChannels,
                                     mute_state == kMuteLeft ? 0 : 1, buffer,
                                     written_size);
    }

    return written_size;
}

void AudioOutputBase::PostStatus()
{
    int64_t clock = GetAudiotime();
    auto ct = static_cast<int32_t>(clock);
    if (ct < 0)
        ct = 0;

    if (m_sourceBitrate == -1)
    {
        m_sourceBitrate = m_sourceSampleRate * m_sourceChannels *
                          AudioOutputSettings::FormatToBits(m_format);
    }

    if (ct / 1000 != m_currentSeconds)
    {
        m_currentSeconds = ct / 1000;
        OutputEvent e(m_currentSeconds, ct, m_sourceBitrate, m_sourceSampleRate,
                      AudioOutputSettings::FormatToBits(m_format),
                      m_sourceChannels);
        dispatch(e);
    }
}

// ---------------------------------------------------------------------------
// Sample intake

int AudioOutputBase::CheckFreeSpace(int &frames)
{
    const int bpf = m_bytesPerFrame;
    int len = frames * bpf;
    const int afree = RingFree();

    if (len <= afree)
        return len;

    LOG(VB_GENERAL, LOG_ERR,
        LOC + QString("Audio buffer overflow, %1 frames lost!")
                  .arg(frames - (afree / bpf)));

    frames = afree / bpf;
    len = frames * bpf;

    if (!m_srcCtx)
        return len;

    const int error = src_reset(m_srcCtx);
    if (error)
    {
        LOG(VB_GENERAL, LOG_ERR,
            LOC + QString("Error occurred while resetting resampler: %1")
                      .arg(src_strerror(error)));
        src_delete(m_srcCtx);
        m_srcCtx = nullptr;
    }

    return len;
}

int AudioOutputBase::CopyWithUpmix(char *buffer, int frames, int &org_waud)
{
    int len = CheckFreeSpace(frames);
    const int bdiff = kRing - org_waud;
    const int bpf = m_bytesPerFrame;
    int off = 0;

    if (!m_needsUpmix)
    {
        int num = len;
        if (bdiff <= num)
        {
            std::memcpy(m_audioBuffer + org_waud, buffer, bdiff);
            num -= bdiff;
            off = bdiff;
            org_waud = 0;
        }
        if (num > 0)
            std::memcpy(m_audioBuffer + org_waud, buffer + off, num);
        org_waud = (org_waud + num) % kRing;
        return len;
    }

    if (!m_upmixer)
    {
        // Mono to stereo: the single channel goes to both sides.
        const int bdFrames = bdiff / bpf;
        if (bdFrames <= frames)
        {
            AudioOutputUtil::MonoToStereo(m_audioBuffer + org_waud, buffer,
                                          bdFrames);
            frames -= bdFrames;
            off = bdFrames * static_cast<int>(sizeof(float));
            org_waud = 0;
        }
        if (frames > 0)
            AudioOutputUtil::MonoToStereo(m_audioBuffer + org_waud,
                                          buffer + off, frames);
        org_waud = (org_waud + frames * bpf) % kRing;
        return len;
    }

    const int srcFrameSize =
        (m_processing ? 4 : AudioOutputSettings::SampleSize(m_format)) *
        m_sourceChannels;
    len = 0;
    int i = 0;
    while (i < frames)
    {
        const unsigned taken = m_upmixer->putFrames(
            reinterpret_cast<float *>(buffer + i * srcFrameSize),
            static_cast<unsigned>(frames - i),
            static_cast<unsigned>(m_sourceChannels));
        i += static_cast<int>(taken);
        int nFrames = static_cast<int>(m_upmixer->readyFrames());
        if (!nFrames)
        {
            // An upmixer that neither takes nor gives would spin here.
            if (!taken)
                break;
            continue;
        }

        len += CheckFreeSpace(nFrames);
        if (!nFrames && !taken)
        {
            // Ring full and the upmixer full: what is left is lost.
            break;
        }

        const int bdFrames = (kRing - org_waud) / bpf;
        if (bdFrames < nFrames)
        {
            if ((org_waud % bpf) != 0)
            {
                LOG(VB_GENERAL, LOG_ERR,
                    LOC + QString("Upmixing: org_waud = %1 (bpf = %2)")
                              .arg(org_waud)
                              .arg(bpf));
            }
            m_upmixer->receiveFrames(
                reinterpret_cast<float *>(m_audioBuffer + org_waud),
                static_cast<unsigned>(bdFrames));
            nFrames -= bdFrames;
            org_waud = 0;
        }
        if (nFrames > 0)
        {
            m_upmixer->receiveFrames(
                reinterpret_cast<float *>(m_audioBuffer + org_waud),
                static_cast<unsigned>(nFrames));
        }
        org_waud = (org_waud + nFrames * bpf) % kRing;
    }
    return len;
}

bool AudioOutputBase::AddSampleFrames(void *buffer, int frames, int64_t timecode)
{
    return AddData(buffer, frames * m_sourceBytesPerFrame, timecode, frames);
}

bool AudioOutputBase::AddData(void *in_buffer, int in_len, int64_t timecode,
                              int /*in_frames*/)
{
    if (!m_configureSucceeded.load())
    {
        LOG(VB_GENERAL, LOG_ERR, "AddData called with audio framework not initialised");
        m_lengthLastData = 0;
        return false;
    }

    if (m_unpauseWhenReady && m_pauseAudio &&
        RingReady() > 4 * m_fragmentSize)
    {
        m_unpauseWhenReady = false;
        Pause(false);
    }

    QMutexLocker lock(&m_audioBufLock);

    // A reconfiguration may have failed while this call waited.
    if (!m_configureSucceeded.load() || m_sourceBytesPerFrame <= 0)
    {
        LOG(VB_GENERAL, LOG_ERR, "AddData called with audio framework not initialised");
        m_lengthLastData = 0;
        return false;
    }

    int frames = in_len / m_sourceBytesPerFrame;
    const int bpf = m_bytesPerFrame;
    int len = in_len;
    bool music = false;
    char *buffer = static_cast<char *>(in_buffer);

    int org_waud = m_waud.load(std::memory_order_relaxed);
    const int afree = RingFree();
    const int used = kRing - afree;

    if (m_passthru && m_spdifEnc)
    {
        if (m_processing)
        {
            // Processing would turn the bursts into noise.
            LOG(VB_AUDIO, LOG_INFO,
                "Passthrough activated with audio processing. Dropping audio");
            return false;
        }
        m_spdifEnc->WriteFrame(reinterpret_cast<unsigned char *>(in_buffer), len);
        len = m_spdifEnc->GetProcessedSize();
        if (len > 0)
        {
            buffer = reinterpret_cast<char *>(m_spdifEnc->GetProcessedBuffer());
            // The buffer stays valid until the next write.
            m_spdifEnc->Reset();
            frames = len / m_sourceBytesPerFrame;
        }
        else
        {
            frames = 0;
        }
    }

    // In 64 bits: a buffer above 2 MB would overflow the product.
    m_lengthLastData = static_cast<int64_t>(
        static_cast<double>(static_cast<int64_t>(len) * 1000) /
        (static_cast<double>(m_sourceSampleRate) * m_sourceBytesPerFrame));

    LOG(VB_AUDIO | VB_TIMESTAMP, LOG_INFO,
        LOC + QString("AddData frames=%1, bytes=%2, used=%3, free=%4, "
                      "timecode=%5 needsupmix=%6")
                  .arg(frames)
                  .arg(len)
                  .arg(used)
                  .arg(afree)
                  .arg(timecode)
                  .arg(m_needsUpmix));

    if (timecode < 0)
    {
        // Music comes without timecodes: count them from the frames.
        timecode = m_sourceSampleRate
                       ? m_framesBuffered * 1000 / m_sourceSampleRate
                       : 0;
        m_framesBuffered += frames;
        music = true;
    }

    if (hasVisual())
    {
        dispatchVisual(reinterpret_cast<uint8_t *>(buffer),
                       static_cast<unsigned long>(len), timecode,
                       m_sourceChannels,
                       AudioOutputSettings::FormatToBits(m_format));
    }

    if (m_processing)
    {
        const int sampleSize = AudioOutputSettings::SampleSize(m_format);
        if (sampleSize <= 0)
        {
            LOG(VB_GENERAL, LOG_ERR,
                LOC + "Sample size is <= 0, AddData returning false");
            return false;
        }

        len = (4 / sampleSize) * len;

        if (m_needsDownmix)
            len = len * m_configuredChannels / m_sourceChannels;

        if (m_needResampler && m_srcCtx)
            len = static_cast<int>(
                std::ceil(static_cast<float>(len) *
                          static_cast<float>(m_srcData.src_ratio)));

        if (m_needsUpmix)
            len = len * m_configuredChannels / m_sourceChannels;

        if (m_needsUpmix && m_upmixer)
            len += static_cast<int>(m_upmixer->inputFrames()) * bpf;

        if (m_pSoundStretch)
        {
            len += (static_cast<int>(m_pSoundStretch->numUnprocessedSamples()) +
                    static_cast<int>(m_pSoundStretch->numSamples() /
                                     m_stretchFactor)) *
                   bpf;
        }
    }

    if (len > afree)
    {
        LOG(VB_AUDIO | VB_TIMESTAMP, LOG_INFO,
            LOC + "Buffer is full, AddData returning false");
        return false;
    }

    int frames_remaining = frames;
    int frames_final = 0;
    int maxframes = (kAudioSRCInputSize / m_sourceChannels) & ~0xf;
    int offset = 0;

    while (frames_remaining > 0)
    {
        char *buf = buffer + offset;
        frames = frames_remaining;
        len = frames * m_sourceBytesPerFrame;

        if (m_processing)
        {
            if (frames > maxframes)
            {
                frames = maxframes;
                len = frames * m_sourceBytesPerFrame;
                offset += len;
            }
            len = AudioOutputUtil::toFloat(m_format, m_srcIn, buf, len);
        }

        frames_remaining -= frames;

        if (m_needsDownmix)
        {
            if (MatrixDownmix(m_sourceChannels, m_configuredChannels, m_srcIn,
                              m_srcIn, frames) < 0)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "Error occurred while downmixing");
            }
        }

        if (m_needResampler && m_srcCtx)
        {
            m_srcData.input_frames = frames;
            const int error = src_process(m_srcCtx, &m_srcData);
            if (error)
            {
                LOG(VB_GENERAL, LOG_ERR,
                    LOC + QString("Error occurred while resampling audio: %1")
                              .arg(src_strerror(error)));
            }
            buf = reinterpret_cast<char *>(m_srcOut);
            frames = static_cast<int>(m_srcData.output_frames_gen);
        }
        else if (m_processing)
        {
            buf = reinterpret_cast<char *>(m_srcIn);
        }

        frames_final += frames;

        len = CopyWithUpmix(buf, frames, org_waud);
        if (len <= 0)
            continue;

        frames = len / bpf;
        const int waud = m_waud.load(std::memory_order_relaxed);
        const int bdiff = kRing - waud;

        if ((len % bpf) != 0 && bdiff < len)
        {
            LOG(VB_GENERAL, LOG_ERR,
                LOC + QString("AddData: Corruption likely: len = %1 (bpf = %2)")
                          .arg(len)
                          .arg(bpf));
        }
        if ((bdiff % bpf) != 0 && bdiff < len)
        {
            LOG(VB_GENERAL, LOG_ERR,
                LOC + QString("AddData: Corruption likely: bdiff = %1 (bpf = %2)")
                          .arg(bdiff)
                          .arg(bpf));
        }

        if (m_pSoundStretch)
        {
            org_waud = waud;
            const int bdFrames = bdiff / bpf;

            if (bdiff < len)
            {
                m_pSoundStretch->putSamples(
                    reinterpret_cast<float *>(m_audioBuffer + org_waud),
                    static_cast<unsigned>(bdFrames));
                m_pSoundStretch->putSamples(
                    reinterpret_cast<float *>(m_audioBuffer),
                    static_cast<unsigned>((len - bdiff) / bpf));
            }
            else
            {
                m_pSoundStretch->putSamples(
                    reinterpret_cast<float *>(m_audioBuffer + org_waud),
                    static_cast<unsigned>(frames));
            }

            int nFrames = static_cast<int>(m_pSoundStretch->numSamples());
            if (nFrames > frames)
                CheckFreeSpace(nFrames);

            len = nFrames * bpf;

            if (nFrames > bdFrames)
            {
                nFrames -= static_cast<int>(m_pSoundStretch->receiveSamples(
                    reinterpret_cast<float *>(m_audioBuffer + org_waud),
                    static_cast<unsigned>(bdFrames)));
                org_waud = 0;
            }
            if (nFrames > 0)
            {
                nFrames = static_cast<int>(m_pSoundStretch->receiveSamples(
                    reinterpret_cast<float *>(m_audioBuffer + org_waud),
                    static_cast<unsigned>(nFrames)));
            }
            org_waud = (org_waud + nFrames * bpf) % kRing;
        }

        if (SoftwareVolumeInUse())
        {
            org_waud = waud;
            int num = len;

            if (bdiff <= num)
            {
                AudioOutputUtil::AdjustVolume(m_audioBuffer + org_waud, bdiff,
                                              m_volume, music,
                                              m_needsUpmix && m_upmixer);
                num -= bdiff;
                org_waud = 0;
            }
            if (num > 0)
            {
                AudioOutputUtil::AdjustVolume(m_audioBuffer + org_waud, num,
                                              m_volume, music,
                                              m_needsUpmix && m_upmixer);
            }
            org_waud = (org_waud + num) % kRing;
        }

        if (m_encoder)
        {
            org_waud = waud;
            int to_get = 0;
            const AudioFormat encfmt = m_processing ? kFormatFLT : m_format;

            if (bdiff < len)
            {
                m_encoder->Encode(m_audioBuffer + org_waud, bdiff, encfmt);
                to_get = m_encoder->Encode(m_audioBuffer, len - bdiff, encfmt);
            }
            else
            {
                to_get = m_encoder->Encode(m_audioBuffer + org_waud, len, encfmt);
            }

            if (bdiff <= to_get)
            {
                m_encoder->GetFrames(m_audioBuffer + org_waud, bdiff);
                to_get -= bdiff;
                org_waud = 0;
            }
            if (to_get > 0)
                m_encoder->GetFrames(m_audioBuffer + org_waud, to_get);

            org_waud = (org_waud + to_get) % kRing;
        }

        m_waud.store(org_waud, std::memory_order_release);
    }

    SetAudiotime(frames_final, timecode);

    return true;
}
