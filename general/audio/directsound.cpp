#include "audio/directsound_p.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include <QMutex>
#include <QMutexLocker>

#include "audio/audiodevicesink_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("DirectSound: ")

namespace winaudio
{
struct LoadedLibrary
{
    QHash<QString, void *> entries;
};
} // namespace winaudio

using namespace winaudio;

namespace
{
constexpr const char *kPrimaryDescription = "Primary Sound Driver";

struct Seams
{
    QMutex lock;
    bool   devicesSet {false};
    QList<QPair<QString, QString>> devices;
    QString primaryPcm {"default"};
    QHash<QString, QHash<QString, void *>> libraries;
    bool   librariesSet {false};
};

Seams &State()
{
    static Seams s_seams;
    return s_seams;
}

QHash<QString, void *> BuiltinDsound()
{
    QHash<QString, void *> entries;
    entries["DirectSoundEnumerateA"] =
        reinterpret_cast<void *>(&BuiltinDirectSoundEnumerateA);
    entries["DirectSoundCreate"] =
        reinterpret_cast<void *>(&BuiltinDirectSoundCreate);
    return entries;
}

// Called with the lock held.
void EnsureLibraries(Seams &s)
{
    if (s.librariesSet)
        return;
    s.libraries.insert("DSOUND.DLL", BuiltinDsound());
    s.librariesSet = true;
}

QList<QPair<QString, QString>> SoundDevices()
{
    {
        Seams &s = State();
        QMutexLocker locker(&s.lock);
        if (s.devicesSet)
            return s.devices;
    }
    QList<QPair<QString, QString>> devices;
    for (const QString &name : AudioDeviceSink::PlaybackDevices())
        devices << qMakePair(name, name);
    return devices;
}

QString PrimaryPcm()
{
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    return s.primaryPcm;
}

// The GUID of the n-th device after the primary driver (n from 1).
GUID DeviceGuid(int n)
{
    return GUID {0x5A0D5000U + static_cast<uint32_t>(n), 0x7A0E, 0x4D53,
                 {0x80, 0x00, 0x41, 0x4C, 0x53, 0x41, 0x50, 0x43}};
}

// A secondary buffer: a ring the writer fills through Lock and Unlock.
// What was written plays once, in the order it was written; where nothing
// new was written the device stays silent rather than repeat old bytes.
class SoundBuffer : public IDirectSoundBuffer
{
  public:
    SoundBuffer(uint32_t size, std::unique_ptr<AudioDeviceSink> sink,
                bool ctrlVolume)
        : m_ring(size, 0), m_size(size), m_sink(std::move(sink)),
          m_ctrlVolume(ctrlVolume)
    {
    }

    HRESULT GetCurrentPosition(uint32_t *play, uint32_t *write) override
    {
        QMutexLocker locker(&m_lock);
        Service();
        const int64_t played = m_sink->Played();
        if (play)
            *play = OffsetOf(played);
        if (write)
            *write = m_playing ? OffsetOf(m_handed) : OffsetOf(played);
        return DS_OK;
    }

    HRESULT Lock(uint32_t offset, uint32_t bytes, void **region1,
                 uint32_t *bytes1, void **region2, uint32_t *bytes2,
                 uint32_t /*flags*/) override
    {
        if (!region1 || !bytes1 || offset >= m_size || bytes == 0 ||
            bytes > m_size)
            return DSERR_INVALIDPARAM;
        const uint32_t first = std::min(bytes, m_size - offset);
        *region1 = m_ring.data() + offset;
        *bytes1 = first;
        if (region2)
            *region2 = bytes > first ? m_ring.data() : nullptr;
        if (bytes2)
            *bytes2 = bytes - first;
        return DS_OK;
    }

    HRESULT Unlock(void *region1, uint32_t bytes1, void *region2,
                   uint32_t bytes2) override
    {
        QMutexLocker locker(&m_lock);
        for (auto [region, len] : {std::make_pair(region1, bytes1),
                                   std::make_pair(region2, bytes2)})
        {
            if (!region || len == 0)
                continue;
            const auto *p = static_cast<const uint8_t *>(region);
            if (p < m_ring.data() || p + len > m_ring.data() + m_size)
                return DSERR_INVALIDPARAM;
            m_segments.push_back({static_cast<uint32_t>(p - m_ring.data()),
                                  len, m_streamEnd});
            m_streamEnd += len;
        }
        Service();
        return DS_OK;
    }

    HRESULT Play(uint32_t /*reserved*/, uint32_t /*priority*/,
                 uint32_t /*flags*/) override
    {
        QMutexLocker locker(&m_lock);
        m_playing = true;
        Service();
        return DS_OK;
    }

    HRESULT Stop() override
    {
        QMutexLocker locker(&m_lock);
        m_playing = false;
        Forget();
        return DS_OK;
    }

    HRESULT SetCurrentPosition(uint32_t position) override
    {
        if (position >= m_size)
            return DSERR_INVALIDPARAM;
        QMutexLocker locker(&m_lock);
        Forget();
        m_idle = position;
        return DS_OK;
    }

    HRESULT Restore() override { return DS_OK; }

    HRESULT GetVolume(int32_t *volume) override
    {
        if (!volume)
            return DSERR_INVALIDPARAM;
        if (!m_ctrlVolume)
            return DSERR_CONTROLUNAVAIL;
        QMutexLocker locker(&m_lock);
        *volume = m_volume;
        return DS_OK;
    }

    HRESULT SetVolume(int32_t volume) override
    {
        if (!m_ctrlVolume)
            return DSERR_CONTROLUNAVAIL;
        if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX)
            return DSERR_INVALIDPARAM;
        QMutexLocker locker(&m_lock);
        m_volume = volume;
        return DS_OK;
    }

    uint32_t Release() override
    {
        delete this;
        return 0;
    }

  private:
    struct Segment
    {
        uint32_t offset;
        uint32_t len;
        int64_t  start;
    };

    ~SoundBuffer() override = default;

    // The ring offset of a position in the written stream.
    uint32_t OffsetOf(int64_t pos) const
    {
        for (const Segment &s : m_segments)
            if (pos >= s.start && pos < s.start + s.len)
                return s.offset + static_cast<uint32_t>(pos - s.start);
        if (!m_segments.empty() && pos >= m_streamEnd)
        {
            const Segment &last = m_segments.back();
            return (last.offset + last.len) % m_size;
        }
        return m_idle;
    }

    float Gain() const
    {
        if (m_volume <= DSBVOLUME_MIN)
            return 0.0F;
        return static_cast<float>(std::pow(10.0, m_volume / 2000.0));
    }

    // Hands written bytes to the device while playing and forgets what
    // has played.
    void Service()
    {
        if (m_playing)
        {
            const float gain = Gain();
            for (const Segment &s : m_segments)
            {
                const int64_t end = s.start + s.len;
                if (m_handed >= end)
                    continue;
                const int64_t skip = m_handed - s.start;
                const int n = m_sink->Write(m_ring.data() + s.offset + skip,
                                            static_cast<int>(end - m_handed),
                                            gain, gain);
                if (n < 0)
                {
                    // A failing device loses the bytes, not the position.
                    m_handed = end;
                    continue;
                }
                m_handed += n;
                if (m_handed < end)
                    break;
            }
        }
        const int64_t played = m_sink->Played();
        while (!m_segments.empty() &&
               m_segments.front().start + m_segments.front().len <= played)
        {
            const Segment &s = m_segments.front();
            m_idle = (s.offset + s.len) % m_size;
            m_segments.pop_front();
        }
    }

    void Forget()
    {
        m_sink->Drop();
        const int64_t played = m_sink->Played();
        m_idle = OffsetOf(played);
        m_segments.clear();
        m_streamEnd = m_handed = played;
    }

    QMutex                           m_lock;
    std::vector<uint8_t>             m_ring;
    uint32_t                         m_size;
    std::unique_ptr<AudioDeviceSink> m_sink;
    bool                             m_ctrlVolume;
    int32_t                          m_volume {DSBVOLUME_MAX};
    bool                             m_playing {false};
    std::deque<Segment>              m_segments;
    int64_t                          m_streamEnd {0};
    int64_t                          m_handed {0};
    uint32_t                         m_idle {0};
};

class SoundDevice : public IDirectSound
{
  public:
    explicit SoundDevice(QString pcm) : m_pcm(std::move(pcm)) {}

    HRESULT SetCooperativeLevel(HWND /*window*/, uint32_t level) override
    {
        return level >= 1 && level <= DSSCL_EXCLUSIVE ? DS_OK
                                                      : DSERR_INVALIDPARAM;
    }

    HRESULT GetCaps(DSCAPS *caps) override
    {
        if (!caps || caps->dwSize != kDSCapsSize)
            return DSERR_INVALIDPARAM;
        std::memset(caps, 0, sizeof(DSCAPS));
        caps->dwSize = kDSCapsSize;
        // Mono, stereo, 8 and 16 bits on the primary buffer.
        caps->dwFlags = 0x1 | 0x2 | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT;
        caps->dwMinSecondarySampleRate = 8000;
        caps->dwMaxSecondarySampleRate = 192000;
        return DS_OK;
    }

    HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc,
                              IDirectSoundBuffer **buffer,
                              void *outer) override
    {
        if (!desc || !buffer || outer || desc->dwSize != kDSBufferDescSize ||
            !desc->lpwfxFormat || desc->dwBufferBytes < 4 ||
            desc->dwBufferBytes > 0x0FFFFFFFU)
            return DSERR_INVALIDPARAM;
        *buffer = nullptr;
        // Mixing happens in software here: there are no hardware voices.
        if (desc->dwFlags & DSBCAPS_LOCHARDWARE)
            return DSERR_INVALIDCALL;

        DevicePcmFormat pcm;
        if (!WaveFormatToPcm(&desc->lpwfxFormat->Format, pcm))
            return E_NOTIMPL;
        AudioDeviceSink::OpenResult result = AudioDeviceSink::kOpened;
        std::unique_ptr<AudioDeviceSink> sink =
            AudioDeviceSink::Open(m_pcm, pcm, LOC, result);
        if (!sink)
            return E_NOTIMPL;
        *buffer = new SoundBuffer(desc->dwBufferBytes, std::move(sink),
                                  (desc->dwFlags & DSBCAPS_CTRLVOLUME) != 0);
        return DS_OK;
    }

    uint32_t Release() override
    {
        delete this;
        return 0;
    }

  private:
    ~SoundDevice() override = default;

    QString m_pcm;
};
} // namespace

HRESULT winaudio::BuiltinDirectSoundEnumerateA(LPDSENUMCALLBACKA callback,
                                               void *context)
{
    if (!callback)
        return DSERR_INVALIDPARAM;
    if (!callback(nullptr, kPrimaryDescription, "", context))
        return DS_OK;
    const QList<QPair<QString, QString>> devices = SoundDevices();
    for (int i = 0; i < devices.size(); ++i)
    {
        GUID guid = DeviceGuid(i + 1);
        const QByteArray desc = devices[i].first.toLocal8Bit();
        const QByteArray module = devices[i].second.toLocal8Bit();
        if (!callback(&guid, desc.constData(), module.constData(), context))
            break;
    }
    return DS_OK;
}

HRESULT winaudio::BuiltinDirectSoundCreate(const GUID *device,
                                           IDirectSound **object, void *outer)
{
    if (!object || outer)
        return DSERR_INVALIDPARAM;
    *object = nullptr;
    if (!device)
    {
        *object = new SoundDevice(PrimaryPcm());
        return DS_OK;
    }
    const QList<QPair<QString, QString>> devices = SoundDevices();
    for (int i = 0; i < devices.size(); ++i)
    {
        if (DeviceGuid(i + 1) == *device)
        {
            *object = new SoundDevice(devices[i].second);
            return DS_OK;
        }
    }
    return DSERR_NODRIVER;
}

HMODULE winaudio::LoadLibraryA(const char *name)
{
    if (!name)
        return nullptr;
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    EnsureLibraries(s);
    auto it = s.libraries.constFind(QString(name).toUpper());
    if (it == s.libraries.constEnd())
        return nullptr;
    return new LoadedLibrary {it.value()};
}

void *winaudio::GetProcAddress(HMODULE library, const char *entry)
{
    if (!library || !entry)
        return nullptr;
    return library->entries.value(QString(entry), nullptr);
}

bool winaudio::FreeLibrary(HMODULE library)
{
    delete library;
    return library != nullptr;
}

void winaudio::RegisterLibrary(const QString &name,
                               const QHash<QString, void *> &entries)
{
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    EnsureLibraries(s);
    s.libraries.insert(name.toUpper(), entries);
}

void winaudio::UnregisterLibrary(const QString &name)
{
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    EnsureLibraries(s);
    s.libraries.remove(name.toUpper());
}

void winaudio::RegisterBuiltinLibraries()
{
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    s.libraries.clear();
    s.librariesSet = false;
    EnsureLibraries(s);
}

void winaudio::SetSoundDevicesForTesting(
    const QList<QPair<QString, QString>> &devices)
{
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    s.devices = devices;
    s.devicesSet = true;
}

void winaudio::SetPrimaryPcmForTesting(const QString &pcm)
{
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    s.primaryPcm = pcm.isEmpty() ? QString("default") : pcm;
}

void winaudio::ClearSoundDevicesForTesting()
{
    Seams &s = State();
    QMutexLocker locker(&s.lock);
    s.devices.clear();
    s.devicesSet = false;
    s.primaryPcm = "default";
}
