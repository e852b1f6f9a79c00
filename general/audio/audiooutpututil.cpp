#include "audio/audiooutpututil.h"

#include <cstdint>
#include <cstring>

namespace
{
template <typename T>
void Deinterleave(int channels, uint8_t *output, const uint8_t *input,
                  int data_size)
{
    const int frames = data_size / static_cast<int>(sizeof(T)) / channels;
    auto *out = reinterpret_cast<T *>(output);
    const auto *in = reinterpret_cast<const T *>(input);
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            out[c * frames + f] = in[f * channels + c];
}
} // namespace

int AudioOutputUtil::toFloat(AudioFormat format, void *out, const void *in,
                             int bytes)
{
    auto *dst = static_cast<float *>(out);
    switch (format)
    {
        case kFormatU8:
        {
            const auto *src = static_cast<const uint8_t *>(in);
            for (int i = 0; i < bytes; ++i)
                dst[i] = (static_cast<int>(src[i]) - 128) / 128.0F;
            return bytes * 4;
        }
        case kFormatS16:
        {
            const auto *src = static_cast<const int16_t *>(in);
            const int n = bytes / 2;
            for (int i = 0; i < n; ++i)
                dst[i] = src[i] / 32768.0F;
            return n * 4;
        }
        case kFormatS24LSB:
        {
            const auto *src = static_cast<const int32_t *>(in);
            const int n = bytes / 4;
            for (int i = 0; i < n; ++i)
            {
                // Sign-extend the low 24 bits.
                const int32_t v = static_cast<int32_t>(
                    static_cast<uint32_t>(src[i]) << 8) >> 8;
                dst[i] = v / 8388608.0F;
            }
            return n * 4;
        }
        case kFormatS24:
        case kFormatS32:
        {
            const auto *src = static_cast<const int32_t *>(in);
            const int n = bytes / 4;
            for (int i = 0; i < n; ++i)
                dst[i] = src[i] / 2147483648.0F;
            return n * 4;
        }
        case kFormatFLT:
            memcpy(out, in, bytes);
            return bytes;
        case kFormatNone:
        default:
            return 0;
    }
}

void AudioOutputUtil::DeinterleaveSamples(AudioFormat format, int channels,
                                          uint8_t *output, const uint8_t *input,
                                          int data_size)
{
    if (channels <= 0)
        return;
    switch (AudioOutputSettings::SampleSize(format))
    {
        case 1:
            Deinterleave<uint8_t>(channels, output, input, data_size);
            break;
        case 2:
            Deinterleave<int16_t>(channels, output, input, data_size);
            break;
        case 4:
            Deinterleave<int32_t>(channels, output, input, data_size);
            break;
        default:
            break;
    }
}
