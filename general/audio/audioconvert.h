#ifndef AUDIOCONVERT_H
#define AUDIOCONVERT_H

#include <cstdint>

#include "audio/audiooutputsettings.h"
#include "zorvexp.h"

class AudioConvertInternal;

// Turns buffers of one sample format into another, through float where a
// 24-bit format is involved and through the media library's resampler
// among the other integer formats. The static operations convert between
// every format and float and (de)interleave channel planes.
class ZORV_PUBLIC AudioConvert
{
  public:
    AudioConvert(AudioFormat in, AudioFormat out);
    virtual ~AudioConvert();
    AudioConvert(const AudioConvert &) = delete;
    AudioConvert &operator=(const AudioConvert &) = delete;

    // Bytes written, or a negative error of the media library. Without
    // noclip, float to float limits the samples to [-1, 1].
    int Process(void *out, const void *in, int bytes, bool noclip = false);
    AudioFormat In() const { return m_in; }
    AudioFormat Out() const { return m_out; }

    bool operator==(const AudioConvert &rhs) const
    {
        return m_in == rhs.m_in && m_out == rhs.m_out;
    }
    bool operator!=(const AudioConvert &rhs) const { return !(*this == rhs); }

    void DeinterleaveSamples(int channels, uint8_t *output,
                             const uint8_t *input, int data_size);
    void InterleaveSamples(int channels, uint8_t *output,
                           const uint8_t *const *input, int data_size);
    void InterleaveSamples(int channels, uint8_t *output,
                           const uint8_t *input, int data_size);

    // Bytes written: 4 per sample; 0 for no samples or an unknown format.
    static int toFloat(AudioFormat format, void *out, const void *in,
                       int bytes);
    // Bytes written: one output sample per 4 input bytes.
    static int fromFloat(AudioFormat format, void *out, const void *in,
                         int bytes);
    static void MonoToStereo(void *dst, const void *src, int samples);
    // At most 8 channels; data_size covers all of them.
    static void DeinterleaveSamples(AudioFormat format, int channels,
                                    uint8_t *output, const uint8_t *input,
                                    int data_size);
    static void InterleaveSamples(AudioFormat format, int channels,
                                  uint8_t *output, const uint8_t *const *input,
                                  int data_size);
    static void InterleaveSamples(AudioFormat format, int channels,
                                  uint8_t *output, const uint8_t *input,
                                  int data_size);

    // Whether the processor's vector paths may be used (when it has them);
    // lets tests and benchmarks run the scalar paths on any machine.
    static void SetVectorPathsAllowed(bool allowed);

  private:
    AudioConvertInternal *m_ctx {nullptr};
    AudioFormat           m_in;
    AudioFormat           m_out;
};

#endif // AUDIOCONVERT_H
