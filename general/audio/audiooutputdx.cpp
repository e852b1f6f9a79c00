#include "audio/audiooutputdx.h"

#include <cmath>
#include <cstring>

#include <QCoreApplication>

#include "audio/audiodeviceclock_p.h"
#include "audio/directsound_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("AODX: ")

using namespace winaudio;

namespace
{
QString tr(const char *text)
{
    return QCoreApplication::translate("AudioOutput", text);
}

constexpr int kPacketCnt = 4;
constexpr int kFillWaitMs = 50;
// Waits in a row without the play cursor moving before a fragment is
// given up: the device has stalled.
constexpr int kMaxStalledWaits = 20;
} // namespace

class DirectSoundContext
{
  public:
    explicit DirectSoundContext(AudioOutputDX *owner) : m_parent(owner) {}
    ~DirectSoundContext()
    {
        Reset();
    }
    DirectSoundContext(const DirectSoundContext &) = delete;
    DirectSoundContext &operator=(const DirectSoundContext &) = delete;

    void Reset()
    {
        DestroyDSBuffer();
        Unload();
        m_chosenDevice = nullptr;
        m_device_count = 0;
        m_device_num = 0;
        m_device_list.clear();
    }

    static bool DSEnumCallback(GUID *lpGuid, const char *lpcstrDesc,
                               const char * /*lpcstrModule*/, void *lpContext)
    {
        auto *context = static_cast<DirectSoundContext *>(lpContext);
        const QString description = QString::fromLocal8Bit(lpcstrDesc);
        LOG(VB_AUDIO, LOG_INFO,
            LOC + QString("Device %1:").arg(context->m_device_count) +
                description);

        if (lpGuid &&
            (context->m_device_num == context->m_device_count ||
             (context->m_device_num == 0 && !context->m_device_name.isEmpty() &&
              description.startsWith(context->m_device_name,
                                      Qt::CaseInsensitive))))
        {
            context->m_deviceGUID = *lpGuid;
            context->m_chosenDevice = &context->m_deviceGUID;
            context->m_device_num = context->m_device_count;
            context->m_device_name = description;
        }

        context->m_device_list.insert(context->m_device_count, description);
        context->m_device_count++;
        return true;
    }

    int InitDirectSound(bool passthrough)
    {
        Reset();

        m_dsound_dll = LoadLibraryA("DSOUND.DLL");
        if (!m_dsound_dll)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Cannot open DSOUND.DLL");
            return Fail();
        }

        if (m_parent)
            m_device_name = passthrough ? m_parent->m_passthruDevice
                                        : m_parent->m_mainDevice;
        const int colon = m_device_name.indexOf(':');
        m_device_name = colon < 0 ? QString() : m_device_name.mid(colon + 1);
        m_device_num = m_device_name.toInt();

        LOG(VB_AUDIO, LOG_INFO,
            LOC + QString("Looking for device num:%1 or name:%2")
                      .arg(m_device_num)
                      .arg(m_device_name));

        auto enumerate = reinterpret_cast<DirectSoundEnumerateAProc>(
            GetProcAddress(m_dsound_dll, "DirectSoundEnumerateA"));
        if (enumerate && enumerate(&DSEnumCallback, this) < 0)
            LOG(VB_GENERAL, LOG_ERR, LOC + "DirectSoundEnumerate FAILED");

        if (!m_chosenDevice)
        {
            m_device_num = 0;
            m_device_name = "Primary Sound Driver";
        }

        LOG(VB_AUDIO, LOG_INFO,
            LOC + QString("Using device %1:%2").arg(m_device_num).arg(m_device_name));

        auto create = reinterpret_cast<DirectSoundCreateProc>(
            GetProcAddress(m_dsound_dll, "DirectSoundCreate"));
        if (!create)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "GetProcAddress FAILED");
            return Fail();
        }

        if (create(m_chosenDevice, &m_dsobject, nullptr) < 0 || !m_dsobject)
        {
            m_dsobject = nullptr;
            LOG(VB_GENERAL, LOG_ERR, LOC + "Cannot create a direct sound device");
            return Fail();
        }

        if (m_dsobject->SetCooperativeLevel(GetDesktopWindow(),
                                            DSSCL_EXCLUSIVE) < 0)
            LOG(VB_GENERAL, LOG_ERR, LOC + "Cannot set DS cooperative level");

        LOG(VB_AUDIO, LOG_INFO, LOC + "Initialised DirectSound");
        return 0;
    }

    void DestroyDSBuffer()
    {
        if (!m_dsbuffer)
            return;
        LOG(VB_AUDIO, LOG_INFO, LOC + "Destroying DirectSound buffer");
        m_dsbuffer->Stop();
        m_writeCursor = 0;
        m_dsbuffer->SetCurrentPosition(m_writeCursor);
        m_playStarted = false;
        m_dsbuffer->Release();
        m_dsbuffer = nullptr;
    }

    void FillBuffer(unsigned char *buffer, int size)
    {
        if (!m_dsbuffer)
            return;

        const auto bufferSize = static_cast<uint32_t>(m_parent->m_soundcardBufferSize);
        const auto len = static_cast<uint32_t>(size);
        // A write as large as the buffer never finds room.
        if (len >= bufferSize)
        {
            LOG(VB_GENERAL, LOG_ERR,
                LOC + QString("FillBuffer: %1 bytes do not fit the buffer, "
                              "audio dropped").arg(len));
            return;
        }
        uint32_t lastPlay = 0;
        int stalled = 0;
        bool waited = false;

        while (true)
        {
            uint32_t play = 0;
            uint32_t write = 0;
            if (m_dsbuffer->GetCurrentPosition(&play, &write) < 0)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "Cannot get current buffer position");
                return;
            }

            LOG(VB_AUDIO | VB_TIMESTAMP, LOG_INFO,
                LOC + QString("play: %1 write: %2 wcursor: %3")
                          .arg(play)
                          .arg(write)
                          .arg(m_writeCursor));

            while ((play < write && m_writeCursor >= play && m_writeCursor < write) ||
                   (write < play && (m_writeCursor >= play || m_writeCursor < write)))
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "buffer underrun");
                m_writeCursor += len;
                while (m_writeCursor >= bufferSize)
                    m_writeCursor -= bufferSize;
            }

            const bool full = m_writeCursor < play
                                  ? m_writeCursor + len >= play
                                  : m_writeCursor + len >= bufferSize + play;
            if (!full)
                break;

            // Neither a stop request nor a device that no longer plays may
            // keep the output thread here.
            if (m_parent->m_killAudio.load())
                return;
            stalled = (waited && play == lastPlay) ? stalled + 1 : 0;
            lastPlay = play;
            waited = true;
            if (stalled >= kMaxStalledWaits)
            {
                LOG(VB_GENERAL, LOG_ERR,
                    LOC + "FillBuffer: the device does not play, audio dropped");
                return;
            }
            AudioDeviceClock::Sleep(kFillWaitMs);
        }

        void *region1 = nullptr;
        void *region2 = nullptr;
        uint32_t bytes1 = 0;
        uint32_t bytes2 = 0;
        HRESULT dsresult = m_dsbuffer->Lock(m_writeCursor, len, &region1,
                                            &bytes1, &region2, &bytes2, 0);
        if (dsresult == DSERR_BUFFERLOST)
        {
            m_dsbuffer->Restore();
            dsresult = m_dsbuffer->Lock(m_writeCursor, len, &region1, &bytes1,
                                        &region2, &bytes2, 0);
        }
        if (dsresult < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Cannot lock buffer, audio dropped");
            return;
        }

        std::memcpy(region1, buffer, bytes1);
        m_writeCursor += bytes1;
        if (region2)
        {
            std::memcpy(region2, buffer + bytes1, bytes2);
            m_writeCursor += bytes2;
        }
        while (m_writeCursor >= bufferSize)
            m_writeCursor -= bufferSize;

        m_dsbuffer->Unlock(region1, bytes1, region2, bytes2);
    }

    bool StartPlayback()
    {
        HRESULT dsresult = m_dsbuffer->Play(0, 0, DSBPLAY_LOOPING);
        if (dsresult == DSERR_BUFFERLOST)
        {
            m_dsbuffer->Restore();
            dsresult = m_dsbuffer->Play(0, 0, DSBPLAY_LOOPING);
        }
        if (dsresult < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Cannot start playing buffer");
            m_playStarted = false;
        }
        else
        {
            m_playStarted = true;
        }
        return m_playStarted;
    }

    AudioOutputDX       *m_parent {nullptr};
    HMODULE              m_dsound_dll {nullptr};
    IDirectSound        *m_dsobject {nullptr};
    IDirectSoundBuffer  *m_dsbuffer {nullptr};
    bool                 m_playStarted {false};
    uint32_t             m_writeCursor {0};
    GUID                 m_deviceGUID {};
    GUID                *m_chosenDevice {nullptr};
    int                  m_device_count {0};
    int                  m_device_num {0};
    QString              m_device_name;
    QMap<int, QString>   m_device_list;

  private:
    // Forgets the device object and unloads the library.
    void Unload()
    {
        if (m_dsobject)
        {
            m_dsobject->Release();
            m_dsobject = nullptr;
        }
        if (m_dsound_dll)
        {
            FreeLibrary(m_dsound_dll);
            m_dsound_dll = nullptr;
        }
    }

    int Fail()
    {
        Unload();
        return -1;
    }
};

AudioOutputDX::AudioOutputDX(const AudioSettings &settings)
    : AudioOutputBase(settings),
      m_priv(std::make_unique<DirectSoundContext>(this)),
      m_useSpdif(settings.usePassthru)
{
    timeBeginPeriod(1);
    ApplyDeviceSettings(settings);
    if (m_passthruDevice == "auto" ||
        m_passthruDevice.compare("default", Qt::CaseInsensitive) == 0)
        m_passthruDevice = m_mainDevice;
    else
        m_discreteDigital = true;
    if (settings.openOnCreate)
        Reconfigure(settings);
}

AudioOutputDX::~AudioOutputDX()
{
    KillAudio();
    m_priv.reset();
    timeEndPeriod(1);
}

QMap<int, QString> *AudioOutputDX::EnumerateDevices()
{
    DirectSoundContext context(nullptr);
    context.InitDirectSound(false);
    return new QMap<int, QString>(context.m_device_list);
}

bool AudioOutputDX::OpenDevice()
{
    ReleaseDevice();

    m_useSpdif = m_passthru || m_enc;
    m_priv->InitDirectSound(m_useSpdif);
    if (!m_priv->m_dsobject || !m_priv->m_dsound_dll)
    {
        Error(tr("DirectSound initialization failed"));
        return false;
    }

    m_fragmentSize = m_outputBytesPerFrame * 50 * m_sampleRate / 1000;
    m_soundcardBufferSize = kPacketCnt * m_fragmentSize;
    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("DirectSound buffer size: %1").arg(m_soundcardBufferSize));

    const WAVEFORMATEXTENSIBLE wf =
        DescribeWaveFormat(m_outputFormat, m_channels, m_sampleRate,
                           m_outputBytesPerFrame, m_useSpdif);
    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("New format: %1bits %2ch %3Hz %4")
                  .arg(wf.Samples.wValidBitsPerSample)
                  .arg(m_channels)
                  .arg(m_sampleRate)
                  .arg(m_useSpdif ? "data" : "PCM"));

    DSBUFFERDESC bufdesc {};
    bufdesc.dwSize = kDSBufferDescSize;
    bufdesc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS |
                      DSBCAPS_LOCHARDWARE;
    if (!m_useSpdif)
        bufdesc.dwFlags |= DSBCAPS_CTRLVOLUME;
    bufdesc.dwBufferBytes = static_cast<uint32_t>(m_soundcardBufferSize);
    bufdesc.lpwfxFormat = &wf;

    HRESULT dsresult =
        m_priv->m_dsobject->CreateSoundBuffer(&bufdesc, &m_priv->m_dsbuffer, nullptr);
    if (dsresult < 0)
    {
        bufdesc.dwFlags &= ~DSBCAPS_LOCHARDWARE;
        dsresult = m_priv->m_dsobject->CreateSoundBuffer(&bufdesc,
                                                         &m_priv->m_dsbuffer,
                                                         nullptr);
        if (dsresult >= 0)
            LOG(VB_AUDIO, LOG_INFO, LOC + "Using software mixer");
    }
    if (dsresult < 0)
    {
        m_priv->m_dsbuffer = nullptr;
        if (dsresult == E_NOTIMPL)
        {
            Error(tr("Unsupported format for device %1:%2")
                      .arg(m_priv->m_device_num)
                      .arg(m_priv->m_device_name));
        }
        else
        {
            Error(tr("Failed to create DS buffer 0x%1")
                      .arg(static_cast<uint32_t>(dsresult), 0, 16));
        }
        return false;
    }

    LOG(VB_AUDIO, LOG_INFO, LOC + "Created DirectSound buffer");
    return true;
}

void AudioOutputDX::ReleaseDevice()
{
    if (m_priv->m_dsbuffer)
        m_priv->DestroyDSBuffer();
}

void AudioOutputDX::WriteAudio(unsigned char *aubuf, int size)
{
    if (size == 0)
        return;
    m_priv->FillBuffer(aubuf, size);
    if (!m_priv->m_playStarted && m_priv->m_dsbuffer)
        m_priv->StartPlayback();
}

int AudioOutputDX::GetBufferedOnSoundcard() const
{
    if (!m_priv->m_playStarted || !m_priv->m_dsbuffer)
        return 0;

    uint32_t play = 0;
    if (m_priv->m_dsbuffer->GetCurrentPosition(&play, nullptr) < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Cannot get current buffer position");
        return 0;
    }

    int buffered = static_cast<int>(m_priv->m_writeCursor) - static_cast<int>(play);
    if (buffered <= 0)
        buffered += static_cast<int>(m_soundcardBufferSize);
    return buffered;
}

AudioOutputSettings *AudioOutputDX::GetOutputSettings(bool passthrough)
{
    auto *settings = new AudioOutputSettings();

    m_priv->InitDirectSound(passthrough);
    DSCAPS devcaps {};
    devcaps.dwSize = kDSCapsSize;
    if (!m_priv->m_dsobject || !m_priv->m_dsound_dll ||
        m_priv->m_dsobject->GetCaps(&devcaps) < 0)
    {
        delete settings;
        return nullptr;
    }

    LOG(VB_AUDIO, LOG_INFO,
        LOC + QString("GetCaps sample rate min: %1 max: %2")
                  .arg(devcaps.dwMinSecondarySampleRate)
                  .arg(devcaps.dwMaxSecondarySampleRate));

    // Either bound admits a rate, so every standard rate passes; the
    // bounds describe hardware buffers, and the buffer may be mixed in
    // software anyway.
    while (int rate = settings->GetNextRate())
    {
        if (static_cast<uint32_t>(rate) >= devcaps.dwMinSecondarySampleRate ||
            static_cast<uint32_t>(rate) <= devcaps.dwMaxSecondarySampleRate)
            settings->AddSupportedRate(rate);
    }

    if (devcaps.dwFlags & DSCAPS_PRIMARY8BIT)
        settings->AddSupportedFormat(kFormatU8);
    if (devcaps.dwFlags & DSCAPS_PRIMARY16BIT)
        settings->AddSupportedFormat(kFormatS16);
    AddWindowsOutputCapabilities(*settings);
    return settings;
}

int AudioOutputDX::GetVolumeChannel(int /*channel*/) const
{
    // No buffer yet (or any more): nothing is attenuated.
    if (m_useSpdif || !m_priv->m_dsbuffer)
        return 100;

    int32_t attenuation = 0;
    const HRESULT dsresult = m_priv->m_dsbuffer->GetVolume(&attenuation);
    const int volume =
        static_cast<int>(100.0F * std::pow(10.0F, static_cast<float>(attenuation) / 2000.0F));
    if (dsresult < 0)
    {
        LOG(VB_GENERAL, LOG_ERR,
            LOC + QString("Failed to get volume %1").arg(attenuation));
        return volume;
    }
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("Got volume %1").arg(volume));
    return volume;
}

void AudioOutputDX::SetVolumeChannel(int /*channel*/, int volume)
{
    const float dbAtten = 20.0F * std::log10(static_cast<float>(volume) / 100.0F);
    const int32_t dsVolume =
        volume == 0 ? DSBVOLUME_MIN : static_cast<int32_t>(100.0F * dbAtten);

    if (m_useSpdif || !m_priv->m_dsbuffer)
        return;

    if (m_priv->m_dsbuffer->SetVolume(dsVolume) < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Failed to set volume %1").arg(dsVolume));
        return;
    }
    LOG(VB_AUDIO, LOG_INFO, LOC + QString("Set volume %1").arg(dsVolume));
}
