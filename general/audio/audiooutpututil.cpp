#include "audio/audiooutpututil.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "audio/audioconvert.h"
#include "audio/audiodecode_p.h"
#include "audio/audiosimd_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("AOUtil: ")

bool AudioOutputUtil::has_hardware_fpu()
{
    return AudioSIMD::HasSSE2();
}

int AudioOutputUtil::toFloat(AudioFormat format, void *out, const void *in,
                             int bytes)
{
    return AudioConvert::toFloat(format, out, in, bytes);
}

int AudioOutputUtil::fromFloat(AudioFormat format, void *out, const void *in,
                               int bytes)
{
    return AudioConvert::fromFloat(format, out, in, bytes);
}

void AudioOutputUtil::MonoToStereo(void *dst, const void *src, int samples)
{
    AudioConvert::MonoToStereo(dst, src, samples);
}

void AudioOutputUtil::DeinterleaveSamples(AudioFormat format, int channels,
                                          uint8_t *output, const uint8_t *input,
                                          int data_size)
{
    AudioConvert::DeinterleaveSamples(format, channels, output, input,
                                      data_size);
}

void AudioOutputUtil::InterleaveSamples(AudioFormat format, int channels,
                                        uint8_t *output,
                                        const uint8_t *const *input,
                                        int data_size)
{
    AudioConvert::InterleaveSamples(format, channels, output, input,
                                    data_size);
}

void AudioOutputUtil::InterleaveSamples(AudioFormat format, int channels,
                                        uint8_t *output, const uint8_t *input,
                                        int data_size)
{
    AudioConvert::InterleaveSamples(format, channels, output, input,
                                    data_size);
}

void AudioOutputUtil::AdjustVolume(void *buf, int len, int volume, bool music,
                                   bool upmix)
{
    float g = volume / 100.0F;
    g *= g;
    // The upmixer spreads the signal over more speakers; music added
    // without timecodes is played softer.
    if (upmix)
        g *= 1.5F;
    if (music)
        g *= 0.4F;
    if (g == 1.0F)
        return;

    auto *fptr = static_cast<float *>(buf);
    const int samples = len >> 2;
    int i = 0;
#if defined(__SSE2__)
    if (samples >= 16 && AudioSIMD::Enabled())
    {
        const __m128 gain = _mm_set1_ps(g);
        for (; i + 16 <= samples; i += 16)
        {
            for (int k = 0; k < 16; k += 4)
                _mm_storeu_ps(fptr + i + k,
                              _mm_mul_ps(_mm_loadu_ps(fptr + i + k), gain));
        }
    }
#endif
    for (; i < samples; ++i)
        fptr[i] *= g;
}

namespace
{
template <typename T>
void MuteChannelTyped(int channels, int ch, T *buffer, int frames)
{
    // The muted channel takes its partner's sample, so the pair stays
    // audible on both speakers.
    const int from = ch == 0 ? 1 : 0;
    for (int f = 0; f < frames; ++f, buffer += channels)
        buffer[ch] = buffer[from];
}
} // namespace

void AudioOutputUtil::MuteChannel(int obits, int channels, int ch,
                                  void *buffer, int bytes)
{
    if (channels < 2 || ch < 0 || ch > 1 || bytes <= 0)
        return;
    // Frames are counted in containers: 24-bit samples travel in 4 bytes.
    const int size = obits == 8 ? 1 : obits == 16 ? 2 : 4;
    const int frames = bytes / (channels * size);
    if (size == 1)
        MuteChannelTyped(channels, ch, static_cast<uint8_t *>(buffer), frames);
    else if (size == 2)
        MuteChannelTyped(channels, ch, static_cast<int16_t *>(buffer), frames);
    else
        MuteChannelTyped(channels, ch, static_cast<int32_t *>(buffer), frames);
}

namespace
{
// Voss-McCartney pink noise with random rows.
constexpr int kPinkMaxRandomRows = 30;
constexpr int kPinkRandomBits = 24;
constexpr int kPinkRandomShift = 32 - kPinkRandomBits;

struct PinkNoiseGenerator
{
    int   rows[kPinkMaxRandomRows];
    int   runningSum;
    int   index;
    int   indexMask;
    float scale;
};

// One process-wide sequence, as the speaker test expects it to repeat.
uint32_t s_pinkSeed = 22222;

int32_t GenerateRandomNumber()
{
    s_pinkSeed = s_pinkSeed * 196314165U + 907633515U;
    return static_cast<int32_t>(s_pinkSeed) >> kPinkRandomShift;
}

void InitializePinkNoise(PinkNoiseGenerator *pink, int numRows)
{
    numRows = std::clamp(numRows, 1, kPinkMaxRandomRows);
    pink->index = 0;
    pink->indexMask = (1 << numRows) - 1;
    const int pmax = (numRows + 1) * (1 << (kPinkRandomBits - 1));
    pink->scale = 1.0F / static_cast<float>(pmax);
    std::fill(pink->rows, pink->rows + numRows, 0);
    pink->runningSum = 0;
}

float GeneratePinkNoise(PinkNoiseGenerator *pink)
{
    pink->index = (pink->index + 1) & pink->indexMask;
    if (pink->index != 0)
    {
        // The row whose turn it is: the count of trailing zero bits.
        int numZeros = 0;
        int n = pink->index;
        while ((n & 1) == 0)
        {
            n >>= 1;
            numZeros++;
        }
        const int32_t newRandom = GenerateRandomNumber();
        pink->runningSum += newRandom - pink->rows[numZeros];
        pink->rows[numZeros] = newRandom;
    }
    const int32_t newRandom = GenerateRandomNumber();
    return pink->scale * static_cast<float>(pink->runningSum + newRandom);
}
} // namespace

char *AudioOutputUtil::GeneratePinkFrames(char *frames, int channels,
                                          int channel, int count, int bits)
{
    PinkNoiseGenerator pink;
    // The state holds 30 rows; wider samples ask for more than it has.
    InitializePinkNoise(&pink, std::min(bits, kPinkMaxRandomRows));

    auto *samp16 = reinterpret_cast<int16_t *>(frames);
    auto *samp32 = reinterpret_cast<int32_t *>(frames);

    while (count-- > 0)
    {
        for (int chn = 0; chn < channels; chn++)
        {
            int32_t value = 0;
            if (chn == channel)
                value = static_cast<int32_t>(GeneratePinkNoise(&pink) *
                                             static_cast<float>(1 << 30));
            if (bits == 16)
                *samp16++ = static_cast<int16_t>(value >> 16);
            else
                *samp32++ = value;
        }
    }
    return frames;
}

int AudioOutputUtil::DecodeAudio(AVCodecContext *ctx, uint8_t *buffer,
                                 int &data_size, const AVPacket *pkt)
{
    return AudioDecode::Decode(ctx, buffer, data_size, pkt, LOC, nullptr);
}
