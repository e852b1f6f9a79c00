#ifndef AUDIOOUTPUTUTIL_H
#define AUDIOOUTPUTUTIL_H

#include "audio/audiooutputsettings.h"
#include "zorvexp.h"

class ZORV_PUBLIC AudioOutputUtil
{
  public:
    // Converts bytes of samples of a format to 32-bit floats in [-1, 1);
    // returns the bytes written.
    static int toFloat(AudioFormat format, void *out, const void *in,
                       int bytes);
    // Splits interleaved samples (8, 16 or 32 bits wide) into one plane per
    // channel, one after the other in out.
    static void DeinterleaveSamples(AudioFormat format, int channels,
                                    uint8_t *output, const uint8_t *input,
                                    int data_size);
};

#endif // AUDIOOUTPUTUTIL_H
