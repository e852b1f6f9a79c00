#include "audio/audioconvert.h"

#include <atomic>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "audio/audiosimd_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("AudioConvert: ")

namespace
{
std::atomic<bool> s_vectorAllowed {true};

bool DetectSSE2()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax = 0;
    unsigned int ebx = 0;
    unsigned int ecx = 0;
    unsigned int edx = 0;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return (edx & bit_SSE2) != 0;
#endif
    return false;
}
} // namespace

bool AudioSIMD::HasSSE2()
{
    static const bool kHasSSE2 = DetectSSE2();
    return kHasSSE2;
}

bool AudioSIMD::Enabled()
{
#if defined(__SSE2__)
    return HasSSE2() && s_vectorAllowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void AudioConvert::SetVectorPathsAllowed(bool allowed)
{
    s_vectorAllowed = allowed;
}

// Format-only conversion among the integer formats, by the media library's
// resampler on one channel at one rate.
class AudioConvertInternal
{
  public:
    AudioConvertInternal(AVSampleFormat in, AVSampleFormat out)
        : m_in(in), m_out(out)
    {
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        int ret = swr_alloc_set_opts2(&m_swr, &mono, m_out, 48000, &mono,
                                      m_in, 48000, 0, nullptr);
        if (ret < 0 || !m_swr)
        {
            LOG(VB_AUDIO, LOG_ERR, LOC + "error allocating resampler context");
            swr_free(&m_swr);
            return;
        }
        ret = swr_init(m_swr);
        if (ret < 0)
        {
            char error[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(ret, error, sizeof(error));
            LOG(VB_AUDIO, LOG_ERR, LOC + QString("error initializing resampler "
                                                 "context (%1)").arg(error));
            swr_free(&m_swr);
        }
    }
    ~AudioConvertInternal() { swr_free(&m_swr); }
    AudioConvertInternal(const AudioConvertInternal &) = delete;
    AudioConvertInternal &operator=(const AudioConvertInternal &) = delete;

    int Process(void *out, const void *in, int bytes)
    {
        if (!m_swr)
            return -1;
        const int samples = bytes / av_get_bytes_per_sample(m_in);
        auto *outp = static_cast<uint8_t *>(out);
        const auto *inp = static_cast<const uint8_t *>(in);
        int ret = swr_convert(m_swr, &outp, samples, &inp, samples);
        if (ret < 0)
            return ret;
        return ret * av_get_bytes_per_sample(m_out);
    }

  private:
    SwrContext    *m_swr {nullptr};
    AVSampleFormat m_in;
    AVSampleFormat m_out;
};

namespace
{
// Scalars that mirror the vector minimum and maximum instructions, so both
// paths agree even on NaN: max(a, b) is a when a > b, else b.
inline float MaxF(float a, float b) { return a > b ? a : b; }
inline float MinF(float a, float b) { return a < b ? a : b; }
// Nearest, halves to even: the processor's default mode, as the vector
// conversion uses. One sample at a time, without the library call.
inline int32_t RoundF(float f)
{
#if defined(__SSE2__)
    return _mm_cvtss_si32(_mm_set_ss(f));
#else
    return static_cast<int32_t>(std::lrint(f));
#endif
}
inline int32_t ShiftLeft8(int32_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(v) << 8);
}

constexpr float kU8Scale  = 1.0F / 128.0F;
constexpr float kS16Scale = 1.0F / 32768.0F;
constexpr float kS24Scale = 1.0F / 8388608.0F;
constexpr float kS32Scale = 1.0F / 2147483648.0F;

// Vector blocks of 16 samples; returns how many samples they covered.
#if defined(__SSE2__)
int ToFloatSSE2(AudioFormat format, float *out, const void *in, int count)
{
    const int blocks = count / 16;
    for (int b = 0; b < blocks; ++b)
    {
        float *dst = out + b * 16;
        switch (format)
        {
            case kFormatU8:
            {
                const __m128i bias = _mm_set1_epi32(128);
                const __m128 scale = _mm_set1_ps(kU8Scale);
                __m128i v = _mm_loadu_si128(
                    reinterpret_cast<const __m128i *>(
                        static_cast<const uint8_t *>(in) + b * 16));
                const __m128i zero = _mm_setzero_si128();
                __m128i lo16 = _mm_unpacklo_epi8(v, zero);
                __m128i hi16 = _mm_unpackhi_epi8(v, zero);
                __m128i parts[4] = {_mm_unpacklo_epi16(lo16, zero),
                                    _mm_unpackhi_epi16(lo16, zero),
                                    _mm_unpacklo_epi16(hi16, zero),
                                    _mm_unpackhi_epi16(hi16, zero)};
                for (int i = 0; i < 4; ++i)
                {
                    __m128 f = _mm_cvtepi32_ps(_mm_sub_epi32(parts[i], bias));
                    _mm_storeu_ps(dst + 4 * i, _mm_mul_ps(f, scale));
                }
                break;
            }
            case kFormatS16:
            {
                const __m128 scale = _mm_set1_ps(kS16Scale);
                const auto *src = reinterpret_cast<const __m128i *>(
                    static_cast<const int16_t *>(in) + b * 16);
                for (int h = 0; h < 2; ++h)
                {
                    __m128i v = _mm_loadu_si128(src + h);
                    // Sign-extend by putting each sample in the high half.
                    __m128i lo = _mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16);
                    __m128i hi = _mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16);
                    _mm_storeu_ps(dst + 8 * h,
                                  _mm_mul_ps(_mm_cvtepi32_ps(lo), scale));
                    _mm_storeu_ps(dst + 8 * h + 4,
                                  _mm_mul_ps(_mm_cvtepi32_ps(hi), scale));
                }
                break;
            }
            case kFormatS24LSB:
            case kFormatS24:
            case kFormatS32:
            {
                const __m128 scale = _mm_set1_ps(
                    format == kFormatS32 ? kS32Scale : kS24Scale);
                const auto *src = reinterpret_cast<const __m128i *>(
                    static_cast<const int32_t *>(in) + b * 16);
                for (int i = 0; i < 4; ++i)
                {
                    __m128i v = _mm_loadu_si128(src + i);
                    if (format == kFormatS24)
                        v = _mm_srai_epi32(v, 8);
                    _mm_storeu_ps(dst + 4 * i,
                                  _mm_mul_ps(_mm_cvtepi32_ps(v), scale));
                }
                break;
            }
            default:
                return 0;
        }
    }
    return blocks * 16;
}

int FromFloatSSE2(AudioFormat format, void *out, const float *in, int count)
{
    const int blocks = count / 16;
    for (int b = 0; b < blocks; ++b)
    {
        const float *src = in + b * 16;
        __m128 f[4];
        for (int i = 0; i < 4; ++i)
            f[i] = _mm_loadu_ps(src + 4 * i);
        switch (format)
        {
            case kFormatU8:
            {
                const __m128 scale = _mm_set1_ps(128.0F);
                const __m128 lo = _mm_set1_ps(-128.0F);
                const __m128 hi = _mm_set1_ps(127.0F);
                const __m128i bias = _mm_set1_epi16(128);
                __m128i v[4];
                for (int i = 0; i < 4; ++i)
                    v[i] = _mm_cvtps_epi32(_mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(f[i], scale), lo), hi));
                __m128i s0 = _mm_add_epi16(_mm_packs_epi32(v[0], v[1]), bias);
                __m128i s1 = _mm_add_epi16(_mm_packs_epi32(v[2], v[3]), bias);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(
                                     static_cast<uint8_t *>(out) + b * 16),
                                 _mm_packus_epi16(s0, s1));
                break;
            }
            case kFormatS16:
            {
                const __m128 scale = _mm_set1_ps(32768.0F);
                const __m128 lo = _mm_set1_ps(-32768.0F);
                const __m128 hi = _mm_set1_ps(32767.0F);
                __m128i v[4];
                for (int i = 0; i < 4; ++i)
                    v[i] = _mm_cvtps_epi32(_mm_min_ps(
                        _mm_max_ps(_mm_mul_ps(f[i], scale), lo), hi));
                auto *dst = reinterpret_cast<__m128i *>(
                    static_cast<int16_t *>(out) + b * 16);
                _mm_storeu_si128(dst, _mm_packs_epi32(v[0], v[1]));
                _mm_storeu_si128(dst + 1, _mm_packs_epi32(v[2], v[3]));
                break;
            }
            case kFormatS24LSB:
            case kFormatS24:
            case kFormatS32:
            {
                const bool is32 = format == kFormatS32;
                const __m128 one = _mm_set1_ps(1.0F);
                const __m128 minus_one = _mm_set1_ps(-1.0F);
                const __m128 range = _mm_set1_ps(is32 ? 2147483648.0F
                                                      : 8388608.0F);
                // Below 1.0 the 32-bit product stays under 2^31; the 24-bit
                // one can round up to 2^23 and is held at 2^23 - 1.
                const __m128 hi = _mm_set1_ps(is32 ? 2147483520.0F
                                                   : 8388607.0F);
                const __m128i top = _mm_set1_epi32(is32 ? 2147483520
                                                        : 8388480);
                auto *dst = reinterpret_cast<__m128i *>(
                    static_cast<int32_t *>(out) + b * 16);
                for (int i = 0; i < 4; ++i)
                {
                    __m128i atTop = _mm_castps_si128(_mm_cmpge_ps(f[i], one));
                    __m128 x = _mm_mul_ps(_mm_max_ps(f[i], minus_one), range);
                    __m128i v = _mm_cvtps_epi32(_mm_min_ps(x, hi));
                    v = _mm_or_si128(_mm_and_si128(atTop, top),
                                     _mm_andnot_si128(atTop, v));
                    if (format == kFormatS24)
                        v = _mm_slli_epi32(v, 8);
                    _mm_storeu_si128(dst + i, v);
                }
                break;
            }
            case kFormatFLT:
            {
                const __m128 lo = _mm_set1_ps(-1.0F);
                const __m128 hi = _mm_set1_ps(1.0F);
                float *dst = static_cast<float *>(out) + b * 16;
                for (int i = 0; i < 4; ++i)
                    _mm_storeu_ps(dst + 4 * i,
                                  _mm_min_ps(_mm_max_ps(f[i], lo), hi));
                break;
            }
            default:
                return 0;
        }
    }
    return blocks * 16;
}
#endif

void ToFloatScalar(AudioFormat format, float *out, const void *in, int from,
                   int count)
{
    switch (format)
    {
        case kFormatU8:
        {
            const auto *src = static_cast<const uint8_t *>(in);
            for (int i = from; i < count; ++i)
                out[i] = static_cast<float>(src[i] - 128) * kU8Scale;
            break;
        }
        case kFormatS16:
        {
            const auto *src = static_cast<const int16_t *>(in);
            for (int i = from; i < count; ++i)
                out[i] = static_cast<float>(src[i]) * kS16Scale;
            break;
        }
        case kFormatS24LSB:
        {
            const auto *src = static_cast<const int32_t *>(in);
            for (int i = from; i < count; ++i)
                out[i] = static_cast<float>(src[i]) * kS24Scale;
            break;
        }
        case kFormatS24:
        {
            const auto *src = static_cast<const int32_t *>(in);
            for (int i = from; i < count; ++i)
                out[i] = static_cast<float>(src[i] >> 8) * kS24Scale;
            break;
        }
        case kFormatS32:
        {
            const auto *src = static_cast<const int32_t *>(in);
            for (int i = from; i < count; ++i)
                out[i] = static_cast<float>(src[i]) * kS32Scale;
            break;
        }
        default:
            break;
    }
}

void FromFloatScalar(AudioFormat format, void *out, const float *in, int from,
                     int count)
{
    switch (format)
    {
        case kFormatU8:
        {
            auto *dst = static_cast<uint8_t *>(out);
            for (int i = from; i < count; ++i)
                dst[i] = static_cast<uint8_t>(
                    RoundF(MinF(MaxF(in[i] * 128.0F, -128.0F), 127.0F)) + 128);
            break;
        }
        case kFormatS16:
        {
            auto *dst = static_cast<int16_t *>(out);
            for (int i = from; i < count; ++i)
                dst[i] = static_cast<int16_t>(RoundF(
                    MinF(MaxF(in[i] * 32768.0F, -32768.0F), 32767.0F)));
            break;
        }
        case kFormatS24LSB:
        case kFormatS24:
        case kFormatS32:
        {
            const bool is32 = format == kFormatS32;
            const float range = is32 ? 2147483648.0F : 8388608.0F;
            const float hi = is32 ? 2147483520.0F : 8388607.0F;
            const int32_t top = is32 ? 2147483520 : 8388480;
            auto *dst = static_cast<int32_t *>(out);
            for (int i = from; i < count; ++i)
            {
                int32_t v = top;
                if (!(in[i] >= 1.0F))
                    v = RoundF(MinF(MaxF(in[i], -1.0F) * range, hi));
                dst[i] = format == kFormatS24 ? ShiftLeft8(v) : v;
            }
            break;
        }
        case kFormatFLT:
        {
            auto *dst = static_cast<float *>(out);
            for (int i = from; i < count; ++i)
                dst[i] = MinF(MaxF(in[i], -1.0F), 1.0F);
            break;
        }
        default:
            break;
    }
}

int ContainerSize(AudioFormat format)
{
    switch (AudioOutputSettings::FormatToBits(format))
    {
        case 8:
            return 1;
        case 16:
            return 2;
        default:
            return 4;
    }
}

template <typename T>
void Interleave(int channels, T *out, const T *const *planes, int frames)
{
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            *out++ = planes[c][f];
}

template <typename T>
void Deinterleave(int channels, T *out, const T *in, int frames)
{
    for (int c = 0; c < channels; ++c)
        for (int f = 0; f < frames; ++f)
            out[c * frames + f] = in[f * channels + c];
}

// Calls f with a sample of the integer type of the given width in bytes.
template <typename F>
void BySize(int size, F &&f)
{
    switch (size)
    {
        case 1:
            f(uint8_t {});
            break;
        case 2:
            f(int16_t {});
            break;
        default:
            f(int32_t {});
            break;
    }
}

constexpr int kMaxChannels = 8;
} // namespace

AudioConvert::AudioConvert(AudioFormat in, AudioFormat out)
    : m_in(in), m_out(out)
{
}

AudioConvert::~AudioConvert()
{
    delete m_ctx;
}

int AudioConvert::toFloat(AudioFormat format, void *out, const void *in,
                          int bytes)
{
    if (bytes <= 0)
        return 0;
    if (format == kFormatFLT)
    {
        if (out != in)
            memmove(out, in, bytes);
        return bytes;
    }
    const int size = AudioOutputSettings::SampleSize(format);
    if (size == 0)
        return 0;

    const int count = bytes / size;
    auto *dst = static_cast<float *>(out);
    int done = 0;
#if defined(__SSE2__)
    if (count >= 16 && AudioSIMD::Enabled())
        done = ToFloatSSE2(format, dst, in, count);
#endif
    ToFloatScalar(format, dst, in, done, count);
    return count * 4;
}

int AudioConvert::fromFloat(AudioFormat format, void *out, const void *in,
                            int bytes)
{
    if (bytes <= 0)
        return 0;
    const int size = AudioOutputSettings::SampleSize(format);
    if (size == 0)
        return 0;

    const int count = bytes / 4;
    const auto *src = static_cast<const float *>(in);
    int done = 0;
#if defined(__SSE2__)
    if (count >= 16 && AudioSIMD::Enabled())
        done = FromFloatSSE2(format, out, src, count);
#endif
    FromFloatScalar(format, out, src, done, count);
    return count * size;
}

void AudioConvert::MonoToStereo(void *dst, const void *src, int samples)
{
    // From the end, so that the output may be the input buffer.
    auto *d = static_cast<uint32_t *>(dst);
    const auto *s = static_cast<const uint32_t *>(src);
    for (int i = samples - 1; i >= 0; --i)
    {
        const uint32_t v = s[i];
        d[2 * i] = v;
        d[2 * i + 1] = v;
    }
}

void AudioConvert::InterleaveSamples(AudioFormat format, int channels,
                                     uint8_t *output,
                                     const uint8_t *const *input,
                                     int data_size)
{
    if (channels <= 0 || channels > kMaxChannels || data_size <= 0)
        return;
    const int size = ContainerSize(format);
    const int frames = data_size / (channels * size);
    if (channels == 1)
    {
        memmove(output, input[0], static_cast<size_t>(frames) * size);
        return;
    }
    BySize(size, [&](auto sample) {
        using T = decltype(sample);
        Interleave(channels, reinterpret_cast<T *>(output),
                   reinterpret_cast<const T *const *>(input), frames);
    });
}

void AudioConvert::InterleaveSamples(AudioFormat format, int channels,
                                     uint8_t *output, const uint8_t *input,
                                     int data_size)
{
    if (channels <= 0 || channels > kMaxChannels || data_size <= 0)
        return;
    const int size = ContainerSize(format);
    const int plane = data_size / (channels * size) * size;
    const uint8_t *planes[kMaxChannels];
    for (int c = 0; c < channels; ++c)
        planes[c] = input + c * plane;
    InterleaveSamples(format, channels, output, planes, data_size);
}

void AudioConvert::DeinterleaveSamples(AudioFormat format, int channels,
                                       uint8_t *output, const uint8_t *input,
                                       int data_size)
{
    if (channels <= 0 || channels > kMaxChannels || data_size <= 0)
        return;
    const int size = ContainerSize(format);
    const int frames = data_size / (channels * size);
    if (channels == 1)
    {
        memmove(output, input, static_cast<size_t>(frames) * size);
        return;
    }
    BySize(size, [&](auto sample) {
        using T = decltype(sample);
        Deinterleave(channels, reinterpret_cast<T *>(output),
                     reinterpret_cast<const T *>(input), frames);
    });
}

void AudioConvert::DeinterleaveSamples(int channels, uint8_t *output,
                                       const uint8_t *input, int data_size)
{
    DeinterleaveSamples(m_in, channels, output, input, data_size);
}

void AudioConvert::InterleaveSamples(int channels, uint8_t *output,
                                     const uint8_t *const *input,
                                     int data_size)
{
    InterleaveSamples(m_in, channels, output, input, data_size);
}

void AudioConvert::InterleaveSamples(int channels, uint8_t *output,
                                     const uint8_t *input, int data_size)
{
    InterleaveSamples(m_in, channels, output, input, data_size);
}

int AudioConvert::Process(void *out, const void *in, int bytes, bool noclip)
{
    if (bytes <= 0 || m_in == kFormatNone || m_out == kFormatNone)
        return 0;

    if (noclip && m_in == m_out)
    {
        if (out != in)
            memmove(out, in, bytes);
        return bytes;
    }

    // Float to float without noclip is a clip to [-1, 1].
    if (m_in == kFormatFLT)
        return fromFloat(m_out, out, in, bytes);
    if (m_out == kFormatFLT)
        return toFloat(m_in, out, in, bytes);

    if (m_in == m_out)
    {
        if (out != in)
            memmove(out, in, bytes);
        return bytes;
    }

    if (m_in == kFormatS24 || m_in == kFormatS24LSB || m_out == kFormatS24 ||
        m_out == kFormatS24LSB)
    {
        const int insize = AudioOutputSettings::SampleSize(m_in);
        const int outsize = AudioOutputSettings::SampleSize(m_out);
        if (insize == 0 || outsize == 0)
            return 0;
        if (outsize == 4)
        {
            // Same width both ways: through float in the output buffer.
            const int floats = toFloat(m_in, out, in, bytes);
            return fromFloat(m_out, out, out, floats);
        }

        // Narrowing: through a float work area, chunk by chunk.
        alignas(16) float work[16384];
        const int chunk = static_cast<int>(sizeof(work)) / 4 * insize;
        const auto *src = static_cast<const uint8_t *>(in);
        auto *dst = static_cast<uint8_t *>(out);
        for (int left = bytes; left > 0;)
        {
            const int n = std::min(left, chunk);
            const int floats = toFloat(m_in, work, src, n);
            dst += fromFloat(m_out, dst, work, floats);
            src += n;
            left -= n;
        }
        return bytes * outsize / insize;
    }

    if (!m_ctx)
        m_ctx = new AudioConvertInternal(
            AudioOutputSettings::FormatToAVSampleFormat(m_in),
            AudioOutputSettings::FormatToAVSampleFormat(m_out));
    return m_ctx->Process(out, in, bytes);
}
