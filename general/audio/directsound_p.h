#ifndef DIRECTSOUND_P_H
#define DIRECTSOUND_P_H

// The DirectSound interface the DirectSound back-end is written against,
// as a layer of our own: a registry of libraries loaded by name (in which
// "DSOUND.DLL" may be missing), a device enumeration that lists the
// primary driver without a GUID first, and device and buffer objects with
// the calls the back-end makes. Buffers play what is written to them, in
// order, through ALSA when a playback PCM opens and on the device clock
// otherwise.

#include <cstdint>

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

#include "audio/waveout_p.h"
#include "zorvexp.h"

namespace winaudio
{
using HRESULT = int32_t;
constexpr HRESULT DS_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001U);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005U);
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057U);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001EU);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032U);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078U);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096U);

constexpr uint32_t DSSCL_EXCLUSIVE = 3;
constexpr uint32_t DSCAPS_PRIMARY8BIT = 0x4;
constexpr uint32_t DSCAPS_PRIMARY16BIT = 0x8;
constexpr uint32_t DSBCAPS_LOCHARDWARE = 0x4;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;

// The structure sizes the interface checks, as the target platform has them.
constexpr uint32_t kDSCapsSize = 96;
constexpr uint32_t kDSBufferDescSize = 36;

struct DSCAPS
{
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwMinSecondarySampleRate;
    uint32_t dwMaxSecondarySampleRate;
    uint32_t dwOther[20];
};
static_assert(sizeof(DSCAPS) == kDSCapsSize, "DSCAPS keeps its size");

struct DSBUFFERDESC
{
    uint32_t                    dwSize;
    uint32_t                    dwFlags;
    uint32_t                    dwBufferBytes;
    uint32_t                    dwReserved;
    const WAVEFORMATEXTENSIBLE *lpwfxFormat;
    GUID                        guid3DAlgorithm;
};

class ZORV_PUBLIC IDirectSoundBuffer
{
  public:
    IDirectSoundBuffer() = default;
    IDirectSoundBuffer(const IDirectSoundBuffer &) = delete;
    IDirectSoundBuffer &operator=(const IDirectSoundBuffer &) = delete;

    virtual HRESULT GetCurrentPosition(uint32_t *play, uint32_t *write) = 0;
    virtual HRESULT Lock(uint32_t offset, uint32_t bytes, void **region1,
                         uint32_t *bytes1, void **region2, uint32_t *bytes2,
                         uint32_t flags) = 0;
    virtual HRESULT Unlock(void *region1, uint32_t bytes1, void *region2,
                           uint32_t bytes2) = 0;
    virtual HRESULT Play(uint32_t reserved, uint32_t priority,
                         uint32_t flags) = 0;
    virtual HRESULT Stop() = 0;
    virtual HRESULT SetCurrentPosition(uint32_t position) = 0;
    virtual HRESULT Restore() = 0;
    virtual HRESULT GetVolume(int32_t *volume) = 0;
    virtual HRESULT SetVolume(int32_t volume) = 0;
    // Deletes the object.
    virtual uint32_t Release() = 0;

  protected:
    virtual ~IDirectSoundBuffer() = default;
};

class ZORV_PUBLIC IDirectSound
{
  public:
    IDirectSound() = default;
    IDirectSound(const IDirectSound &) = delete;
    IDirectSound &operator=(const IDirectSound &) = delete;

    virtual HRESULT SetCooperativeLevel(HWND window, uint32_t level) = 0;
    virtual HRESULT GetCaps(DSCAPS *caps) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc,
                                      IDirectSoundBuffer **buffer,
                                      void *outer) = 0;
    virtual uint32_t Release() = 0;

  protected:
    virtual ~IDirectSound() = default;
};

using LPDSENUMCALLBACKA = bool (*)(GUID *guid, const char *description,
                                   const char *module, void *context);
using DirectSoundEnumerateAProc = HRESULT (*)(LPDSENUMCALLBACKA callback,
                                              void *context);
using DirectSoundCreateProc = HRESULT (*)(const GUID *device,
                                          IDirectSound **object, void *outer);

// The entry points "DSOUND.DLL" exports in this layer.
ZORV_PUBLIC HRESULT BuiltinDirectSoundEnumerateA(LPDSENUMCALLBACKA callback,
                                                 void *context);
ZORV_PUBLIC HRESULT BuiltinDirectSoundCreate(const GUID *device,
                                             IDirectSound **object,
                                             void *outer);

// Libraries by name: a library is its table of entry points.
struct LoadedLibrary;
using HMODULE = LoadedLibrary *;
ZORV_PUBLIC HMODULE LoadLibraryA(const char *name);
ZORV_PUBLIC void *GetProcAddress(HMODULE library, const char *entry);
ZORV_PUBLIC bool FreeLibrary(HMODULE library);
// Names compare without regard to case. Tests replace or remove
// "DSOUND.DLL"; RegisterBuiltinLibraries puts the layer's own back.
ZORV_PUBLIC void RegisterLibrary(const QString &name,
                                 const QHash<QString, void *> &entries);
ZORV_PUBLIC void UnregisterLibrary(const QString &name);
ZORV_PUBLIC void RegisterBuiltinLibraries();

// The sound devices the enumeration lists after the primary driver, as
// (description, ALSA PCM) pairs: ALSA's playback PCMs unless a test names
// others. The primary driver plays on ALSA's "default" unless a test
// names another PCM.
ZORV_PUBLIC void SetSoundDevicesForTesting(
    const QList<QPair<QString, QString>> &devices);
ZORV_PUBLIC void SetPrimaryPcmForTesting(const QString &pcm);
ZORV_PUBLIC void ClearSoundDevicesForTesting();
} // namespace winaudio

#endif // DIRECTSOUND_P_H
