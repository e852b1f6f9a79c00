#ifndef AUDIODEVICESINK_P_H
#define AUDIODEVICESINK_P_H

#include <cstdint>
#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "zorvexp.h"

// What a device layer plays: interleaved frames of one sample kind.
struct DevicePcmFormat
{
    enum Kind
    {
        kUnsigned8,
        kSigned16,
        kSigned32, // also 24-bit samples held in the high bytes of 32
        kFloat32,
    };

    Kind kind {kSigned16};
    int  channels {2};
    int  rate {48000};
    // Compressed bursts in 16-bit frames: never scaled or reordered.
    bool passthrough {false};

    int BytesPerSample() const;
    int BytesPerFrame() const { return BytesPerSample() * channels; }
    int64_t BytesPerSecond() const
    {
        return static_cast<int64_t>(BytesPerFrame()) * rate;
    }
};

// Where the wave and DirectSound layers send the audio they play: an ALSA
// playback PCM when one opens, else a clock that consumes the bytes at the
// format's byte rate. Used by one thread at a time.
class ZORV_PUBLIC AudioDeviceSink
{
  public:
    enum OpenResult
    {
        kOpened,
        kBadFormat,
    };

    virtual ~AudioDeviceSink() = default;

    // Opens the named PCM; a PCM that does not open gives the clock (with
    // a warning, once per PCM name), a format it refuses gives kBadFormat
    // and no sink. `who` prefixes the log lines.
    static std::unique_ptr<AudioDeviceSink> Open(const QString &pcm,
                                                 const DevicePcmFormat &format,
                                                 const QString &who,
                                                 OpenResult &result);

    // Hands whole frames to the device, as many as it takes now, scaled by
    // the left and right gains (other channels by their mean) and put in
    // the device's channel order. Returns the bytes taken, or -1.
    virtual int Write(const uint8_t *data, int len, float left,
                      float right) = 0;
    // Bytes of all those handed in that the device has played.
    virtual int64_t Played() = 0;
    // Forgets whatever is queued and not yet played.
    virtual void Drop() = 0;
    // Waits up to ms for room or progress.
    virtual void Wait(int ms) = 0;
    virtual bool IsClock() const = 0;

    const DevicePcmFormat &Format() const { return m_format; }

    // ALSA's playback PCMs by their ALSA names.
    static QStringList PlaybackDevices();

    // Tests see what the clock plays, in the order it plays it.
    using Tap = std::function<void(const uint8_t *data, int len)>;
    static void SetTapForTesting(Tap tap);

  protected:
    explicit AudioDeviceSink(const DevicePcmFormat &format) : m_format(format) {}

    DevicePcmFormat m_format;
};

// Wave channel order (front left, front right, centre, LFE, back left,
// back right, then extra channels) to ALSA's (front pair, back pair,
// centre, LFE, side pair): the wave index that goes to ALSA slot i.
ZORV_PUBLIC int WaveToAlsaChannel(int channels, int slot);

#endif // AUDIODEVICESINK_P_H
