#include "audio/audiooutput.h"

#include <atomic>
#include <memory>
#include <utility>

#include <QCoreApplication>
#include <QObject>

#include "audio/audiodecode_p.h"
#include "audio/audiooutputdx.h"
#include "audio/audiooutputnull.h"
#include "audio/audiooutputwin.h"
#include "audio/eldutils.h"
#include "logging/zorvlogging.h"
#include "system/zorvmiscutil.h"

namespace
{
QString tr(const char *text)
{
    return QCoreApplication::translate("AudioOutput", text);
}
} // namespace

AudioOutput::AudioDeviceEntry::AudioDeviceEntry(QString name, QString desc)
    : m_name(std::move(name)), m_desc(std::move(desc)), m_settings(true)
{
}

AudioOutput *AudioOutput::OpenAudio(const QString &main_device,
                                    const QString &passthru_device,
                                    AudioFormat format, int channels, int codec,
                                    int samplerate, AudioOutputSource source,
                                    bool set_initial_vol, bool passthru,
                                    int upmixer_startup,
                                    const AudioOutputSettings *custom)
{
    AudioSettings settings(main_device, passthru_device, format, channels,
                           codec, samplerate, source, set_initial_vol,
                           passthru, upmixer_startup, custom);
    return OpenAudio(settings, true);
}

AudioOutput *AudioOutput::OpenAudio(const QString &main_device,
                                    const QString &passthru_device,
                                    bool willsuspendpa)
{
    AudioSettings settings(main_device, passthru_device);
    return OpenAudio(settings, willsuspendpa);
}

AudioOutput *AudioOutput::OpenAudio(AudioSettings &settings,
                                    bool /*willsuspendpa*/)
{
    static std::atomic<bool> s_warnedPulse {false};
    if (!s_warnedPulse.load() && IsPulseAudioRunning())
    {
        s_warnedPulse = true;
        LOG(VB_GENERAL, LOG_WARNING, "WARNING: ***Pulse Audio is running***");
    }

    settings.FixPassThrough();

    const QString &main_device = settings.mainDevice;
    AudioOutput *ret = nullptr;

    if (main_device.startsWith("PulseAudio:"))
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Audio output device is set to PulseAudio but PulseAudio support "
            "is not compiled in!");
        return nullptr;
    }
    if (main_device.startsWith("NULL"))
        return new AudioOutputNULL(settings);

    if (main_device.startsWith("ALSA:"))
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Audio output device is set to an ALSA device but ALSA support is "
            "not compiled in!");
    }
    else if (main_device.startsWith("JACK:"))
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Audio output device is set to a JACK device but JACK support is "
            "not compiled in!");
    }
    else if (main_device.startsWith("DirectX:"))
    {
        ret = new AudioOutputDX(settings);
    }
    else if (main_device.startsWith("Windows:"))
    {
        ret = new AudioOutputWin(settings);
    }

    if (!ret)
    {
        LOG(VB_GENERAL, LOG_CRIT, "No useable audio output driver found.");
        LOG(VB_GENERAL, LOG_ERR,
            "Don't disable OSS support unless you're not running on Linux.");
    }
    return ret;
}

AudioOutput::AudioDeviceEntry *AudioOutput::GetAudioDeviceConfig(
    const QString &name, const QString &desc, bool willsuspendpa)
{
    AudioOutputSettings aosettings(true);
    {
        std::unique_ptr<AudioOutput> probe(
            OpenAudio(name, QString(), willsuspendpa));
        if (probe)
            aosettings = *probe->GetOutputSettingsCleaned(true);
    }

    if (aosettings.IsInvalid())
    {
        if (!willsuspendpa)
            return nullptr;
        return new AudioDeviceEntry(name, tr("Invalid or unuseable audio device"));
    }

    QString capabilities = desc;
    if (aosettings.hasELD())
    {
        if (aosettings.getELD().isValid())
        {
            capabilities += tr(" (%1 connected to %2)")
                                .arg(aosettings.getELD().product_name().simplified(),
                                     aosettings.getELD().connection_name());
        }
        else
        {
            capabilities += tr(" (No connection detected)");
        }
    }

    QString speakers;
    switch (aosettings.BestSupportedChannelsELD())
    {
        case 6:
            speakers = "5.1";
            break;
        case 8:
            speakers = "7.1";
            break;
        default:
            speakers = "2.0";
            break;
    }
    capabilities += tr("\nDevice supports up to %1").arg(speakers);

    if (aosettings.canPassthrough() >= 0)
    {
        if (aosettings.hasValidELD())
        {
            capabilities += " (" + aosettings.getELD().codecs_desc() + ")";
        }
        else
        {
            QStringList codecs;
            if (aosettings.canLPCM())
                codecs << "LPCM";
            if (aosettings.canAC3())
                codecs << "AC3";
            if (aosettings.canDTS())
                codecs << "DTS";
            if (!codecs.isEmpty())
                capabilities += QObject::tr(" (guessing: ") +
                                codecs.join(", ") + ")";
        }
    }

    LOG(VB_AUDIO, LOG_INFO, QString("Found %1 (%2)").arg(name, capabilities));
    auto *adc = new AudioDeviceEntry(name, capabilities);
    adc->m_settings = aosettings;
    return adc;
}

AudioOutput::ADCVect *AudioOutput::GetOutputList()
{
    auto *list = new ADCVect;

    if (AudioDeviceEntry *adc = GetAudioDeviceConfig(
            "Windows:", tr("Windows default output")))
    {
        list->append(*adc);
        delete adc;
    }

    std::unique_ptr<QMap<int, QString>> dxdevs(AudioOutputDX::EnumerateDevices());
    for (auto it = dxdevs->cbegin(); it != dxdevs->cend(); ++it)
    {
        const QString name = QString("DirectX:%1").arg(it.value());
        if (AudioDeviceEntry *adc = GetAudioDeviceConfig(name, it.value()))
        {
            list->append(*adc);
            delete adc;
        }
    }

    if (AudioDeviceEntry *adc = GetAudioDeviceConfig("NULL", tr("NULL device")))
    {
        list->append(*adc);
        delete adc;
    }
    return list;
}

AudioOutput::AudioOutput() = default;

AudioOutput::~AudioOutput() = default;

void AudioOutput::SetStretchFactor(float /*factor*/)
{
}

AudioOutputSettings *AudioOutput::GetOutputSettingsCleaned(bool /*digital*/)
{
    if (!m_defaultCleaned)
        m_defaultCleaned = std::make_unique<AudioOutputSettings>();
    return m_defaultCleaned.get();
}

AudioOutputSettings *AudioOutput::GetOutputSettingsUsers(bool /*digital*/)
{
    if (!m_defaultUsers)
        m_defaultUsers = std::make_unique<AudioOutputSettings>();
    return m_defaultUsers.get();
}

bool AudioOutput::CanPassthrough(int /*samplerate*/, int /*channels*/,
                                 int /*codec*/, int /*profile*/) const
{
    return false;
}

int AudioOutput::DecodeAudio(AVCodecContext *ctx, uint8_t *buffer,
                             int &data_size, const AVPacket *pkt) const
{
    return AudioDecode::Decode(ctx, buffer, data_size, pkt, QString("AO: "),
                               this);
}

void AudioOutput::Error(const QString &msg)
{
    m_lastError = msg;
    LOG(VB_GENERAL, LOG_ERR, "AudioOutput Error: " + m_lastError);
}

void AudioOutput::SilentError(const QString &msg)
{
    m_lastError = msg;
}

void AudioOutput::Warn(const QString &msg)
{
    m_lastWarning = msg;
    LOG(VB_GENERAL, LOG_WARNING, "AudioOutput Warning: " + m_lastWarning);
}

void AudioOutput::ClearError()
{
    m_lastError = QString();
}

void AudioOutput::ClearWarning()
{
    m_lastWarning = QString();
}
