#include "audio/waveout_p.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <set>

#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>

#include "audio/audiodevicesink_p.h"
#include "logging/zorvlogging.h"
#include "threads/mthread.h"

#define LOC QString("WaveOut: ")

namespace winaudio
{
// One open device: its sink and the callback thread that feeds the sink
// from the written headers and returns each header once it has played.
struct WaveOutDevice : public MThread
{
    struct Entry
    {
        WAVEHDR *header;
        uint32_t handed;
        int64_t  end;
    };

    WaveOutDevice(std::unique_ptr<AudioDeviceSink> sink, WaveOutProc proc,
                  uintptr_t instance)
        : MThread("WaveOutCallback"), m_sink(std::move(sink)), m_proc(proc),
          m_instance(instance)
    {
    }
    ~WaveOutDevice() override = default;
    WaveOutDevice(const WaveOutDevice &) = delete;
    WaveOutDevice &operator=(const WaveOutDevice &) = delete;

    void run() override;
    void Notify(uint32_t msg, WAVEHDR *header);
    void Feed();
    void ReturnPlayed();
    void ReturnAll();

    std::unique_ptr<AudioDeviceSink> m_sink;
    WaveOutProc        m_proc;
    uintptr_t          m_instance;
    QMutex             m_lock;
    QWaitCondition     m_wake;
    QWaitCondition     m_acked;
    std::deque<Entry>  m_queue;
    int64_t            m_written {0};
    int                m_resetRequests {0};
    int                m_resetsDone {0};
    bool               m_stop {false};
};
} // namespace winaudio

using namespace winaudio;

namespace
{
std::atomic<uint32_t> g_mapperVolume {0xFFFFFFFFU};

QMutex &RegistryLock()
{
    static QMutex s_lock;
    return s_lock;
}

std::set<HWAVEOUT> &OpenDevices()
{
    static std::set<HWAVEOUT> s_devices;
    return s_devices;
}

bool IsOpen(HWAVEOUT device)
{
    QMutexLocker locker(&RegistryLock());
    return device && OpenDevices().count(device) != 0;
}

QString &PcmNameRef()
{
    static QString s_name = "default";
    return s_name;
}

WaveOutDriver &BuiltinDriver()
{
    static WaveOutDriver s_driver;
    return s_driver;
}

std::atomic<WaveOutDriver *> g_driver {nullptr};

WaveOutDriver &Driver()
{
    WaveOutDriver *driver = g_driver.load();
    return driver ? *driver : BuiltinDriver();
}
} // namespace

bool winaudio::operator==(const GUID &a, const GUID &b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

GUID winaudio::FormatTagGuid(uint16_t tag)
{
    return GUID {tag, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
}

WAVEFORMATEXTENSIBLE winaudio::DescribeWaveFormat(AudioFormat format,
                                                  int channels, int rate,
                                                  int bytesPerFrame, bool spdif)
{
    WAVEFORMATEXTENSIBLE wf {};
    uint16_t tag = WAVE_FORMAT_PCM;
    if (spdif)
        tag = WAVE_FORMAT_DOLBY_AC3_SPDIF;
    else if (format == kFormatFLT)
        tag = WAVE_FORMAT_IEEE_FLOAT;

    wf.Format.wFormatTag = channels > 2 ? WAVE_FORMAT_EXTENSIBLE : tag;
    wf.Format.nChannels = static_cast<uint16_t>(channels);
    wf.Format.nSamplesPerSec = static_cast<uint32_t>(rate);
    wf.Format.nAvgBytesPerSec = static_cast<uint32_t>(rate * bytesPerFrame);
    wf.Format.nBlockAlign = static_cast<uint16_t>(bytesPerFrame);
    wf.Format.wBitsPerSample =
        static_cast<uint16_t>(channels > 0 ? bytesPerFrame * 8 / channels : 0);
    wf.Format.cbSize = channels > 2 ? 22 : 0;
    wf.Samples.wValidBitsPerSample =
        static_cast<uint16_t>(AudioOutputSettings::FormatToBits(format));
    wf.dwChannelMask = kWaveChannelMask51;
    wf.SubFormat = FormatTagGuid(tag);
    return wf;
}

void winaudio::AddWindowsOutputCapabilities(AudioOutputSettings &settings)
{
    settings.AddSupportedFormat(kFormatS24);
    settings.AddSupportedFormat(kFormatS32);
    settings.AddSupportedFormat(kFormatFLT);
    for (int channels = 2; channels <= 6; ++channels)
        settings.AddSupportedChannels(channels);
    settings.setPassthrough(0);
}

bool winaudio::WaveFormatToPcm(const WAVEFORMATEX *format, DevicePcmFormat &pcm)
{
    if (!format || format->nChannels < 1 || format->nChannels > 8 ||
        format->nSamplesPerSec < 1000 || format->nSamplesPerSec > 768000)
        return false;

    uint16_t tag = format->wFormatTag;
    if (tag == WAVE_FORMAT_EXTENSIBLE)
    {
        if (format->cbSize < 22)
            return false;
        const auto *ext = reinterpret_cast<const WAVEFORMATEXTENSIBLE *>(format);
        tag = 0;
        for (uint16_t known : {WAVE_FORMAT_PCM, WAVE_FORMAT_IEEE_FLOAT,
                               WAVE_FORMAT_DOLBY_AC3_SPDIF})
            if (ext->SubFormat == FormatTagGuid(known))
                tag = known;
    }

    const int bits = format->wBitsPerSample;
    if (format->nBlockAlign != format->nChannels * bits / 8 || bits % 8 != 0)
        return false;

    pcm.channels = format->nChannels;
    pcm.rate = static_cast<int>(format->nSamplesPerSec);
    pcm.passthrough = false;
    switch (tag)
    {
        case WAVE_FORMAT_DOLBY_AC3_SPDIF:
            pcm.passthrough = true;
            pcm.kind = DevicePcmFormat::kSigned16;
            return bits == 16;
        case WAVE_FORMAT_IEEE_FLOAT:
            pcm.kind = DevicePcmFormat::kFloat32;
            return bits == 32;
        case WAVE_FORMAT_PCM:
            if (bits == 8)
                pcm.kind = DevicePcmFormat::kUnsigned8;
            else if (bits == 16)
                pcm.kind = DevicePcmFormat::kSigned16;
            else if (bits == 32)
                pcm.kind = DevicePcmFormat::kSigned32;
            else
                return false;
            return true;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------
// The callback thread

void WaveOutDevice::Notify(uint32_t msg, WAVEHDR *header)
{
    if (m_proc)
        m_proc(this, msg, m_instance, reinterpret_cast<uintptr_t>(header), 0);
}

void WaveOutDevice::Feed()
{
    // Volumes are written as percent times 655, so 65500 is full volume
    // and must play unscaled.
    const uint32_t word = g_mapperVolume.load();
    const float left = std::min(1.0F, static_cast<float>(word & 0xFFFFU) / 65500.0F);
    const float right = std::min(1.0F, static_cast<float>(word >> 16) / 65500.0F);
    for (Entry &e : m_queue)
    {
        const uint32_t len = e.header->dwBufferLength;
        if (e.handed < len)
        {
            int n = m_sink->Write(reinterpret_cast<const uint8_t *>(e.header->lpData) +
                                      e.handed,
                                  static_cast<int>(len - e.handed), left, right);
            // A device that fails takes nothing more of this header.
            if (n < 0)
                n = static_cast<int>(len - e.handed);
            e.handed += static_cast<uint32_t>(n);
            m_written += n;
        }
        if (e.handed < len)
            break;
        if (e.end < 0)
            e.end = m_written;
    }
}

void WaveOutDevice::ReturnPlayed()
{
    const int64_t played = m_sink->Played();
    while (!m_queue.empty())
    {
        const Entry &e = m_queue.front();
        if (e.end < 0 || e.end > played)
            break;
        WAVEHDR *header = e.header;
        m_queue.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        m_lock.unlock();
        Notify(WOM_DONE, header);
        m_lock.lock();
    }
}

void WaveOutDevice::ReturnAll()
{
    m_sink->Drop();
    m_written = m_sink->Played();
    while (!m_queue.empty())
    {
        WAVEHDR *header = m_queue.front().header;
        m_queue.pop_front();
        header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
        m_lock.unlock();
        Notify(WOM_DONE, header);
        m_lock.lock();
    }
}

void WaveOutDevice::run()
{
    RunProlog();
    Notify(WOM_OPEN, nullptr);
    m_lock.lock();
    while (!m_stop)
    {
        if (m_resetsDone < m_resetRequests)
        {
            ReturnAll();
            m_resetsDone = m_resetRequests;
            m_acked.wakeAll();
            continue;
        }
        Feed();
        ReturnPlayed();
        if (m_stop || m_resetsDone < m_resetRequests)
            continue;
        if (m_queue.empty())
        {
            m_wake.wait(&m_lock);
            continue;
        }
        m_lock.unlock();
        m_sink->Wait(5);
        m_lock.lock();
    }
    m_lock.unlock();
    Notify(WOM_CLOSE, nullptr);
    RunEpilog();
}

// ---------------------------------------------------------------------------
// The built-in driver

MMRESULT WaveOutDriver::Open(HWAVEOUT *device, uint32_t deviceId,
                             const WAVEFORMATEX *format, uintptr_t callback,
                             uintptr_t instance, uint32_t flags)
{
    if (!device)
        return MMSYSERR_INVALPARAM;
    *device = nullptr;
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (flags != CALLBACK_FUNCTION && flags != 0)
        return MMSYSERR_INVALFLAG;

    DevicePcmFormat pcm;
    if (!WaveFormatToPcm(format, pcm))
        return WAVERR_BADFORMAT;

    AudioDeviceSink::OpenResult result = AudioDeviceSink::kOpened;
    std::unique_ptr<AudioDeviceSink> sink =
        AudioDeviceSink::Open(PcmName(), pcm, LOC, result);
    if (!sink)
        return WAVERR_BADFORMAT;

    auto *dev = new WaveOutDevice(std::move(sink),
                                  flags == CALLBACK_FUNCTION
                                      ? reinterpret_cast<WaveOutProc>(callback)
                                      : nullptr,
                                  instance);
    {
        QMutexLocker locker(&RegistryLock());
        OpenDevices().insert(dev);
    }
    dev->start(QThread::TimeCriticalPriority);
    *device = dev;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDriver::PrepareHeader(HWAVEOUT device, WAVEHDR *header,
                                      uint32_t size)
{
    if (!IsOpen(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR) ||
        (!header->lpData && header->dwBufferLength > 0))
        return MMSYSERR_INVALPARAM;
    header->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDriver::UnprepareHeader(HWAVEOUT device, WAVEHDR *header,
                                        uint32_t size)
{
    if (!IsOpen(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    QMutexLocker locker(&device->m_lock);
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDriver::Write(HWAVEOUT device, WAVEHDR *header, uint32_t size)
{
    if (!IsOpen(device))
        return MMSYSERR_INVALHANDLE;
    if (!header || size < sizeof(WAVEHDR))
        return MMSYSERR_INVALPARAM;
    QMutexLocker locker(&device->m_lock);
    if (!(header->dwFlags & WHDR_PREPARED))
        return WAVERR_UNPREPARED;
    if (header->dwFlags & WHDR_INQUEUE)
        return WAVERR_STILLPLAYING;
    header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
    device->m_queue.push_back({header, 0, -1});
    device->m_wake.wakeAll();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDriver::Reset(HWAVEOUT device)
{
    if (!IsOpen(device))
        return MMSYSERR_INVALHANDLE;
    QMutexLocker locker(&device->m_lock);
    const int ticket = ++device->m_resetRequests;
    device->m_wake.wakeAll();
    while (device->m_resetsDone < ticket)
        device->m_acked.wait(&device->m_lock);
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDriver::Close(HWAVEOUT device)
{
    if (!IsOpen(device))
        return MMSYSERR_INVALHANDLE;
    {
        QMutexLocker locker(&device->m_lock);
        if (!device->m_queue.empty())
            return WAVERR_STILLPLAYING;
        device->m_stop = true;
        device->m_wake.wakeAll();
    }
    device->wait();
    {
        QMutexLocker locker(&RegistryLock());
        OpenDevices().erase(device);
    }
    delete device;
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDriver::GetVolume(uint32_t deviceId, uint32_t *volume)
{
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    if (!volume)
        return MMSYSERR_INVALPARAM;
    *volume = g_mapperVolume.load();
    return MMSYSERR_NOERROR;
}

MMRESULT WaveOutDriver::SetVolume(uint32_t deviceId, uint32_t volume)
{
    if (deviceId != WAVE_MAPPER && deviceId != 0)
        return MMSYSERR_BADDEVICEID;
    g_mapperVolume = volume;
    return MMSYSERR_NOERROR;
}

void WaveOutDriver::Install(WaveOutDriver *driver)
{
    g_driver = driver;
}

void WaveOutDriver::SetPcmName(const QString &name)
{
    QMutexLocker locker(&RegistryLock());
    PcmNameRef() = name.isEmpty() ? QString("default") : name;
}

QString WaveOutDriver::PcmName()
{
    QMutexLocker locker(&RegistryLock());
    return PcmNameRef();
}

// ---------------------------------------------------------------------------
// The calls

MMRESULT winaudio::waveOutOpen(HWAVEOUT *device, uint32_t deviceId,
                               const WAVEFORMATEX *format, uintptr_t callback,
                               uintptr_t instance, uint32_t flags)
{
    return Driver().Open(device, deviceId, format, callback, instance, flags);
}

MMRESULT winaudio::waveOutPrepareHeader(HWAVEOUT device, WAVEHDR *header,
                                        uint32_t size)
{
    return Driver().PrepareHeader(device, header, size);
}

MMRESULT winaudio::waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR *header,
                                          uint32_t size)
{
    return Driver().UnprepareHeader(device, header, size);
}

MMRESULT winaudio::waveOutWrite(HWAVEOUT device, WAVEHDR *header, uint32_t size)
{
    return Driver().Write(device, header, size);
}

MMRESULT winaudio::waveOutReset(HWAVEOUT device)
{
    return Driver().Reset(device);
}

MMRESULT winaudio::waveOutClose(HWAVEOUT device)
{
    return Driver().Close(device);
}

MMRESULT winaudio::waveOutGetVolume(uint32_t deviceId, uint32_t *volume)
{
    return Driver().GetVolume(deviceId, volume);
}

MMRESULT winaudio::waveOutSetVolume(uint32_t deviceId, uint32_t volume)
{
    return Driver().SetVolume(deviceId, volume);
}
