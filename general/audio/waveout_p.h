#ifndef WAVEOUT_P_H
#define WAVEOUT_P_H

// The waveform-audio output interface the Windows back-ends are written
// against, as a layer of our own: devices open with a format description,
// headers are prepared, written and returned through a callback thread,
// and the wave mapper keeps one volume word. It plays through ALSA when a
// playback PCM opens and on the device clock otherwise.

#include <cstdint>

#include <QString>

#include "audio/audiooutputsettings.h"
#include "zorvexp.h"

struct DevicePcmFormat;

namespace winaudio
{
using MMRESULT = uint32_t;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr uint32_t WAVE_MAPPER = 0xFFFFFFFFU;
constexpr uint32_t CALLBACK_FUNCTION = 0x00030000U;

constexpr uint32_t WOM_OPEN = 0x3BB;
constexpr uint32_t WOM_CLOSE = 0x3BC;
constexpr uint32_t WOM_DONE = 0x3BD;

constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_INQUEUE = 0x10;

constexpr uint16_t WAVE_FORMAT_PCM = 0x0001;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 0x0003;
constexpr uint16_t WAVE_FORMAT_DOLBY_AC3_SPDIF = 0x0092;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// Front left, front right, front centre, LFE, back left, back right.
constexpr uint32_t kWaveChannelMask51 = 0x3F;

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t  Data4[8];
};
ZORV_PUBLIC bool operator==(const GUID &a, const GUID &b);
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }

// The sub-format GUID that stands for a format tag
// ({tag-0000-0010-8000-00AA00389B71}).
ZORV_PUBLIC GUID FormatTagGuid(uint16_t tag);

struct WAVEFORMATEX
{
    uint16_t wFormatTag;
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
};

struct WAVEFORMATEXTENSIBLE
{
    WAVEFORMATEX Format;
    union
    {
        uint16_t wValidBitsPerSample;
        uint16_t wSamplesPerBlock;
        uint16_t wReserved;
    } Samples;
    uint32_t dwChannelMask;
    GUID     SubFormat;
};

struct WAVEHDR
{
    char     *lpData;
    uint32_t  dwBufferLength;
    uint32_t  dwBytesRecorded;
    uintptr_t dwUser;
    uint32_t  dwFlags;
    uint32_t  dwLoops;
    WAVEHDR  *lpNext;
    uintptr_t reserved;
};

struct WaveOutDevice;
using HWAVEOUT = WaveOutDevice *;
using WaveOutProc = void (*)(HWAVEOUT device, uint32_t msg, uintptr_t instance,
                             uintptr_t param1, uintptr_t param2);

// The format description both Windows back-ends open their device with,
// from the output's format, channels, rate and bytes per frame.
ZORV_PUBLIC WAVEFORMATEXTENSIBLE DescribeWaveFormat(AudioFormat format,
                                                    int channels, int rate,
                                                    int bytesPerFrame,
                                                    bool spdif);
// What both Windows outputs take beyond 8 and 16 bits: 24-bit, 32-bit
// and float samples, 2 to 6 channels, and passthrough as a possibility.
ZORV_PUBLIC void AddWindowsOutputCapabilities(AudioOutputSettings &settings);
// What a description asks the device to play; false for descriptions no
// device takes.
ZORV_PUBLIC bool WaveFormatToPcm(const WAVEFORMATEX *format,
                                 DevicePcmFormat &pcm);

// The calls of the interface go to one driver; tests put a driver of
// their own in place (usually one that changes a call or two of this one).
class ZORV_PUBLIC WaveOutDriver
{
  public:
    WaveOutDriver() = default;
    virtual ~WaveOutDriver() = default;
    WaveOutDriver(const WaveOutDriver &) = delete;
    WaveOutDriver &operator=(const WaveOutDriver &) = delete;

    virtual MMRESULT Open(HWAVEOUT *device, uint32_t deviceId,
                          const WAVEFORMATEX *format, uintptr_t callback,
                          uintptr_t instance, uint32_t flags);
    virtual MMRESULT PrepareHeader(HWAVEOUT device, WAVEHDR *header,
                                   uint32_t size);
    virtual MMRESULT UnprepareHeader(HWAVEOUT device, WAVEHDR *header,
                                     uint32_t size);
    virtual MMRESULT Write(HWAVEOUT device, WAVEHDR *header, uint32_t size);
    virtual MMRESULT Reset(HWAVEOUT device);
    virtual MMRESULT Close(HWAVEOUT device);
    virtual MMRESULT GetVolume(uint32_t deviceId, uint32_t *volume);
    virtual MMRESULT SetVolume(uint32_t deviceId, uint32_t volume);

    // Null puts the built-in driver back.
    static void Install(WaveOutDriver *driver);
    // The ALSA PCM devices open ("default" unless a test names another).
    static void SetPcmName(const QString &name);
    static QString PcmName();
};

ZORV_PUBLIC MMRESULT waveOutOpen(HWAVEOUT *device, uint32_t deviceId,
                                 const WAVEFORMATEX *format,
                                 uintptr_t callback, uintptr_t instance,
                                 uint32_t flags);
ZORV_PUBLIC MMRESULT waveOutPrepareHeader(HWAVEOUT device, WAVEHDR *header,
                                          uint32_t size);
ZORV_PUBLIC MMRESULT waveOutUnprepareHeader(HWAVEOUT device, WAVEHDR *header,
                                            uint32_t size);
ZORV_PUBLIC MMRESULT waveOutWrite(HWAVEOUT device, WAVEHDR *header,
                                  uint32_t size);
ZORV_PUBLIC MMRESULT waveOutReset(HWAVEOUT device);
ZORV_PUBLIC MMRESULT waveOutClose(HWAVEOUT device);
ZORV_PUBLIC MMRESULT waveOutGetVolume(uint32_t deviceId, uint32_t *volume);
ZORV_PUBLIC MMRESULT waveOutSetVolume(uint32_t deviceId, uint32_t volume);

// The system timer resolution and the desktop window have no meaning here.
using HWND = void *;
inline void timeBeginPeriod(unsigned /*ms*/) {}
inline void timeEndPeriod(unsigned /*ms*/) {}
inline HWND GetDesktopWindow() { return nullptr; }
} // namespace winaudio

#endif // WAVEOUT_P_H
