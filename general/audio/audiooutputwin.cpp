#include "audio/audiooutputwin.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include "audio/waveout_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("AOWin: ")

using namespace winaudio;

namespace
{
QString tr(const char *text)
{
    return QCoreApplication::translate("AudioOutput", text);
}

// How long a writer waits for the device at a time before it looks
// whether the output is being stopped.
constexpr unsigned long kWriterWaitMs = 100;
} // namespace

// The device handle, the wave headers and the completion event (auto-reset,
// created set).
class WaveOutContext
{
  public:
    WaveOutContext() = default;

    void SetEvent()
    {
        QMutexLocker locker(&m_eventLock);
        m_event = true;
        m_eventSet.wakeAll();
    }

    // True when the event was set (and is now reset), false on time-out.
    bool WaitEvent(unsigned long ms)
    {
        QMutexLocker locker(&m_eventLock);
        if (!m_event)
            m_eventSet.wait(&m_eventLock, ms);
        const bool set = m_event;
        m_event = false;
        return set;
    }

    HWAVEOUT       m_hWaveOut {nullptr};
    WAVEHDR        m_headers[AudioOutputWin::kPacketCnt] {};

  private:
    QMutex         m_eventLock;
    QWaitCondition m_eventSet;
    bool           m_event {true};
};

AudioOutputWin::AudioOutputWin(const AudioSettings &settings)
    : AudioOutputBase(settings),
      m_priv(std::make_unique<WaveOutContext>()),
      m_opkts(kPacketCnt),
      m_useSpdif(settings.usePassthru)
{
    ApplyDeviceSettings(settings);
    if (settings.openOnCreate)
        Reconfigure(settings);
}

AudioOutputWin::~AudioOutputWin()
{
    KillAudio();
    m_priv.reset();
}

void AudioOutputWin::WaveOutDoneCallback(WaveOutDevice * /*device*/,
                                         uint32_t msg, uintptr_t instance,
                                         uintptr_t /*param1*/,
                                         uintptr_t /*param2*/)
{
    if (msg != WOM_DONE)
        return;
    auto *self = reinterpret_cast<AudioOutputWin *>(instance);
    self->m_nPkts.fetch_sub(1);
    if (self->m_nPkts.load() <= kPacketCnt - 1)
        self->m_priv->SetEvent();
}

bool AudioOutputWin::OpenDevice()
{
    ReleaseDevice();

    m_fragmentSize = m_outputBytesPerFrame * 50 * m_sampleRate / 1000;
    m_soundcardBufferSize = kPacketCnt * m_fragmentSize;
    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("Buffering %1 fragments of %2 bytes each, total: %3 bytes")
                  .arg(kPacketCnt)
                  .arg(m_fragmentSize)
                  .arg(m_soundcardBufferSize));

    m_useSpdif = m_passthru || m_enc;

    const WAVEFORMATEXTENSIBLE wf =
        DescribeWaveFormat(m_outputFormat, m_channels, m_sampleRate,
                           m_outputBytesPerFrame, m_useSpdif);
    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("New format: %1bits %2ch %3Hz %4")
                  .arg(wf.Samples.wValidBitsPerSample)
                  .arg(m_channels)
                  .arg(m_sampleRate)
                  .arg(m_useSpdif ? "data" : "PCM"));

    const MMRESULT mmr =
        waveOutOpen(&m_priv->m_hWaveOut, WAVE_MAPPER, &wf.Format,
                    reinterpret_cast<uintptr_t>(&WaveOutDoneCallback),
                    reinterpret_cast<uintptr_t>(this), CALLBACK_FUNCTION);
    if (mmr == MMSYSERR_NOERROR)
        return true;

    m_priv->m_hWaveOut = nullptr;
    // Any refusal fails the open: an engine that thinks it has a device
    // would write into nothing for ever.
    if (mmr == WAVERR_BADFORMAT)
        Error(tr("Unable to set audio output parameters %1").arg(m_sampleRate));
    else
        Error(tr("Unable to open the wave output device (error %1)").arg(mmr));
    return false;
}

void AudioOutputWin::ReleaseDevice()
{
    if (!m_priv->m_hWaveOut)
        return;
    // The reset returns every queued header, which brings the pending
    // count back down.
    waveOutReset(m_priv->m_hWaveOut);
    waveOutClose(m_priv->m_hWaveOut);
    m_priv->m_hWaveOut = nullptr;
}

void AudioOutputWin::WriteAudio(unsigned char *aubuf, int size)
{
    if (size == 0)
        return;

    if (m_nPkts.fetch_add(1) + 1 > kPacketCnt)
    {
        bool woken = true;
        while (!woken || m_nPkts.load() > kPacketCnt)
        {
            // A device that stops returning headers must not keep the
            // output thread from ending.
            if (m_killAudio.load())
            {
                m_nPkts.fetch_sub(1);
                return;
            }
            woken = m_priv->WaitEvent(kWriterWaitMs);
        }
    }

    if (m_curHdr > kPacketCnt - 1)
        m_curHdr = 0;

    WAVEHDR *hdr = &m_priv->m_headers[m_curHdr];
    if (hdr->dwFlags & WHDR_PREPARED)
        waveOutUnprepareHeader(m_priv->m_hWaveOut, hdr, sizeof(WAVEHDR));

    std::vector<uint8_t> &slot = m_opkts[m_curHdr];
    slot.assign(aubuf, aubuf + size);

    *hdr = WAVEHDR {};
    hdr->lpData = reinterpret_cast<char *>(slot.data());
    hdr->dwBufferLength = static_cast<uint32_t>(size);

    // A header the device never took is never returned: its count goes
    // back at once, or the writer would wait for it for ever.
    if (waveOutPrepareHeader(m_priv->m_hWaveOut, hdr, sizeof(WAVEHDR)) !=
        MMSYSERR_NOERROR)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "WriteAudio: failed to prepare header");
        m_nPkts.fetch_sub(1);
    }
    else if (waveOutWrite(m_priv->m_hWaveOut, hdr, sizeof(WAVEHDR)) !=
             MMSYSERR_NOERROR)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "WriteAudio: failed to write packet");
        m_nPkts.fetch_sub(1);
    }

    ++m_curHdr;
}

int AudioOutputWin::GetBufferedOnSoundcard() const
{
    return m_nPkts.load() * m_fragmentSize;
}

AudioOutputSettings *AudioOutputWin::GetOutputSettings(bool /*digital*/)
{
    auto *settings = new AudioOutputSettings();

    while (int rate = settings->GetNextRate())
        settings->AddSupportedRate(rate);

    settings->AddSupportedFormat(kFormatU8);
    settings->AddSupportedFormat(kFormatS16);
    AddWindowsOutputCapabilities(*settings);
    return settings;
}

int AudioOutputWin::GetVolumeChannel(int channel) const
{
    uint32_t word = 0xFFFFFFFFU;
    if (waveOutGetVolume(WAVE_MAPPER, &word) != MMSYSERR_NOERROR)
        return 100;

    const int volume = channel == 0 ? static_cast<int>(word & 0xFFFFU) / 655
                                    : static_cast<int>(word >> 16) / 655;
    LOG(VB_AUDIO, LOG_INFO,
        QString("GetVolume(%1) %2 (%3)").arg(channel).arg(volume).arg(word));
    return volume;
}

void AudioOutputWin::SetVolumeChannel(int channel, int volume)
{
    if (channel > 1)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Windows volume only supports stereo!");
        channel = 1;
    }

    uint32_t word = 0xFFFFFFFFU;
    const bool read = waveOutGetVolume(WAVE_MAPPER, &word) == MMSYSERR_NOERROR;
    const uint32_t v = static_cast<uint32_t>(volume * 655) & 0xFFFFU;
    if (!read)
        word = v | (v << 16);
    else if (channel == 0)
        word = (word & 0xFFFF0000U) | v;
    else
        word = (word & 0x0000FFFFU) | (v << 16);

    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("SetVolume(%1) %2(%3)").arg(channel).arg(volume).arg(word));
    waveOutSetVolume(WAVE_MAPPER, word);
}
