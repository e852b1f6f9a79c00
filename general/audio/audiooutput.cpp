#include "audio/audiooutput.h"

#include <utility>

#include "audio/audiodecode_p.h"
#include "logging/zorvlogging.h"

AudioOutput::AudioDeviceEntry::AudioDeviceEntry(QString name, QString desc)
    : m_name(std::move(name)), m_desc(std::move(desc)), m_settings(true)
{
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
