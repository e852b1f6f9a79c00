#include "audio/audiooutputnull.h"

#include <algorithm>
#include <cstring>

#include <QMutexLocker>

#include "logging/zorvlogging.h"

AudioOutputNULL::AudioOutputNULL(const AudioSettings &settings)
    : AudioOutputBase(settings)
{
    ApplyDeviceSettings(settings);
    if (settings.openOnCreate)
        Reconfigure(settings);
}

AudioOutputNULL::~AudioOutputNULL()
{
    KillAudio();
}

bool AudioOutputNULL::OpenDevice()
{
    LOG(VB_GENERAL, LOG_INFO, "Opening NULL audio device, will fail.");
    m_fragmentSize = 16384;
    m_soundcardBufferSize = kNullBufferSize;
    return false;
}

void AudioOutputNULL::WriteAudio(unsigned char *aubuf, int size)
{
    if (!m_keepOutputData)
        return;

    QMutexLocker locker(&m_pcmOutputBufferMutex);
    if (size < 0 || m_currentBufferSize + size > kNullBufferSize)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "null audio output should not have just had data written to it");
        return;
    }
    std::memcpy(m_pcmOutputBuffer + m_currentBufferSize, aubuf, size);
    m_currentBufferSize += size;
}

int AudioOutputNULL::readOutputData(unsigned char *read_buffer, int max_length)
{
    QMutexLocker locker(&m_pcmOutputBufferMutex);
    const int amount = std::max(0, std::min(max_length, m_currentBufferSize));
    if (amount > 0)
    {
        std::memcpy(read_buffer, m_pcmOutputBuffer, amount);
        std::memmove(m_pcmOutputBuffer, m_pcmOutputBuffer + amount,
                     m_currentBufferSize - amount);
        m_currentBufferSize -= amount;
    }
    return amount;
}

int AudioOutputNULL::GetBufferedOnSoundcard() const
{
    if (!m_keepOutputData)
        return 0;
    QMutexLocker locker(&m_pcmOutputBufferMutex);
    return m_currentBufferSize;
}

void AudioOutputNULL::Reset()
{
    if (m_keepOutputData)
    {
        QMutexLocker locker(&m_pcmOutputBufferMutex);
        m_currentBufferSize = 0;
    }
    AudioOutputBase::Reset();
}

AudioOutputSettings *AudioOutputNULL::GetOutputSettings(bool /*digital*/)
{
    // Claims everything, so that the engine never converts for it.
    auto *settings = new AudioOutputSettings();

    while (int rate = settings->GetNextRate())
        settings->AddSupportedRate(rate);

    while (AudioFormat fmt = settings->GetNextFormat())
        settings->AddSupportedFormat(fmt);

    for (int channels = 1; channels <= 8; channels++)
        settings->AddSupportedChannels(channels);

    settings->setPassthrough(-1);

    return settings;
}
