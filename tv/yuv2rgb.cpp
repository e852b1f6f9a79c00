#include "yuv2rgb.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pixelsimd_p.h"
#include "yuv2rgb_p.h"

namespace
{
// The vector converters' coefficients: value x 8 times these, high half of
// the 32-bit product, is value x coefficient / 8192.
constexpr int16_t kLumaCoef    = 9535;   // 1.164
constexpr int16_t kCrToRed     = 13074;  // 1.596
constexpr int16_t kCbToGreen   = -3203;  // -0.391
constexpr int16_t kCrToGreen   = -6660;  // -0.813
constexpr int16_t kCbToBlue    = 16531;  // 2.018

enum class Packing
{
    Rgb565,
    Argb32
};

// Sizes the vector converters handle: whole groups of eight pixels, and
// rows in pairs so that each chroma row serves two picture rows.
bool VectorSize(int width, int height)
{
    return width > 0 && height > 0 && width % 8 == 0 && height % 2 == 0;
}

inline int MulHigh(int value, int coef)
{
    return (value * 8 * coef) >> 16;
}

inline uint8_t Clamp255(int v)
{
    return static_cast<uint8_t>(std::min(255, std::max(0, v)));
}

template <Packing kPacking>
void ConvertPlain(unsigned char *image, const unsigned char *lum,
                  const unsigned char *cb, const unsigned char *cr,
                  int width, int height, int dstPitch, int lumPitch,
                  int chromaPitch, int alpha)
{
    const uint8_t a = alpha ? 0xFF : 0;
    for (int row = 0; row < height; ++row)
    {
        const uint8_t *y = lum + static_cast<ptrdiff_t>(row) * lumPitch;
        const uint8_t *u = cb + static_cast<ptrdiff_t>(row / 2) * chromaPitch;
        const uint8_t *v = cr + static_cast<ptrdiff_t>(row / 2) * chromaPitch;
        uint8_t *out = image + static_cast<ptrdiff_t>(row) * dstPitch;
        for (int x = 0; x < width; ++x)
        {
            int luma = MulHigh(std::max(0, y[x] - 16), kLumaCoef);
            int cbv = u[x / 2] - 128;
            int crv = v[x / 2] - 128;
            uint8_t r = Clamp255(luma + MulHigh(crv, kCrToRed));
            uint8_t g = Clamp255(luma + MulHigh(cbv, kCbToGreen) +
                                 MulHigh(crv, kCrToGreen));
            uint8_t b = Clamp255(luma + MulHigh(cbv, kCbToBlue));
            if (kPacking == Packing::Rgb565)
            {
                uint16_t word = static_cast<uint16_t>(((r & 0xF8) << 8) |
                                                      ((g & 0xFC) << 3) | (b >> 3));
                out[2 * x] = static_cast<uint8_t>(word);
                out[2 * x + 1] = static_cast<uint8_t>(word >> 8);
            }
            else
            {
                out[4 * x] = b;
                out[4 * x + 1] = g;
                out[4 * x + 2] = r;
                out[4 * x + 3] = a;
            }
        }
    }
}

#if ZORV_PIXEL_SIMD
// Non-temporal stores need 16-byte alignment for whole vectors; other
// destinations are streamed in 8-byte halves.
template <bool kStream>
inline void Store16(uint8_t *p, __m128i v)
{
    if (!kStream)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
    }
    else if ((reinterpret_cast<uintptr_t>(p) & 15) == 0)
    {
        _mm_stream_si128(reinterpret_cast<__m128i *>(p), v);
    }
    else
    {
#if defined(__x86_64__)
        _mm_stream_si64(reinterpret_cast<long long *>(p), _mm_cvtsi128_si64(v));
        _mm_stream_si64(reinterpret_cast<long long *>(p + 8),
                        _mm_cvtsi128_si64(_mm_srli_si128(v, 8)));
#else
        _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
#endif
    }
}

// The chroma terms of up to eight chroma samples, in 16-bit lanes.
struct ChromaTerms
{
    __m128i red;    // Cr to red
    __m128i greenB; // Cb to green
    __m128i greenR; // Cr to green
    __m128i blue;   // Cb to blue
};

inline ChromaTerms TermsOf(__m128i cb8, __m128i cr8)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i offset = _mm_set1_epi16(128);
    __m128i cbv = _mm_slli_epi16(_mm_subs_epi16(_mm_unpacklo_epi8(cb8, zero), offset), 3);
    __m128i crv = _mm_slli_epi16(_mm_subs_epi16(_mm_unpacklo_epi8(cr8, zero), offset), 3);
    return {_mm_mulhi_epi16(crv, _mm_set1_epi16(kCrToRed)),
            _mm_mulhi_epi16(cbv, _mm_set1_epi16(kCbToGreen)),
            _mm_mulhi_epi16(crv, _mm_set1_epi16(kCrToGreen)),
            _mm_mulhi_epi16(cbv, _mm_set1_epi16(kCbToBlue))};
}

// Each chroma term serves two neighbouring pixels: lanes 0 to 3 of the
// terms for the first eight pixels, 4 to 7 for the next eight.
inline ChromaTerms Doubled(const ChromaTerms &t, bool upper)
{
    auto twice = [upper](__m128i v) {
        return upper ? _mm_unpackhi_epi16(v, v) : _mm_unpacklo_epi16(v, v);
    };
    return {twice(t.red), twice(t.greenB), twice(t.greenR), twice(t.blue)};
}

// Eight pixels from their luma (Y' - 16 saturated, as bytes in the low
// half of luma8) and their chroma terms.
template <Packing kPacking, bool kStream>
inline void Emit8(uint8_t *out, __m128i luma8, const ChromaTerms &t, __m128i alphaBytes)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i luma = _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(luma8, zero), 3),
                                   _mm_set1_epi16(kLumaCoef));
    __m128i red = _mm_adds_epi16(luma, t.red);
    __m128i green = _mm_adds_epi16(_mm_adds_epi16(luma, t.greenB), t.greenR);
    __m128i blue = _mm_adds_epi16(luma, t.blue);
    __m128i r8 = _mm_packus_epi16(red, zero);
    __m128i g8 = _mm_packus_epi16(green, zero);
    __m128i b8 = _mm_packus_epi16(blue, zero);

    if (kPacking == Packing::Rgb565)
    {
        __m128i r16 = _mm_slli_epi16(
            _mm_and_si128(_mm_unpacklo_epi8(r8, zero), _mm_set1_epi16(0xF8)), 8);
        __m128i g16 = _mm_slli_epi16(
            _mm_and_si128(_mm_unpacklo_epi8(g8, zero), _mm_set1_epi16(0xFC)), 3);
        __m128i b16 = _mm_srli_epi16(_mm_unpacklo_epi8(b8, zero), 3);
        Store16<kStream>(out, _mm_or_si128(_mm_or_si128(r16, g16), b16));
    }
    else
    {
        __m128i bg = _mm_unpacklo_epi8(b8, g8);
        __m128i ra = _mm_unpacklo_epi8(r8, alphaBytes);
        Store16<kStream>(out, _mm_unpacklo_epi16(bg, ra));
        Store16<kStream>(out + 16, _mm_unpackhi_epi16(bg, ra));
    }
}

// Groups of eight pixels, two at a time where the row allows, so that
// each chroma term is computed once for the two pixels it serves.
template <Packing kPacking, bool kStream>
void ConvertVector(unsigned char *image, const unsigned char *lum,
                   const unsigned char *cb, const unsigned char *cr,
                   int width, int height, int dstPitch, int lumPitch,
                   int chromaPitch, int alpha)
{
    constexpr int kBytes = kPacking == Packing::Rgb565 ? 2 : 4;
    const __m128i lumaOffset = _mm_set1_epi8(16);
    const __m128i alphaBytes = _mm_set1_epi8(static_cast<char>(alpha ? 0xFF : 0));

    for (int row = 0; row < height; ++row)
    {
        const uint8_t *y = lum + static_cast<ptrdiff_t>(row) * lumPitch;
        const uint8_t *u = cb + static_cast<ptrdiff_t>(row / 2) * chromaPitch;
        const uint8_t *v = cr + static_cast<ptrdiff_t>(row / 2) * chromaPitch;
        uint8_t *out = image + static_cast<ptrdiff_t>(row) * dstPitch;
        int x = 0;
        for (; x + 16 <= width; x += 16)
        {
            ChromaTerms t = TermsOf(
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(u + x / 2)),
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(v + x / 2)));
            __m128i luma = _mm_subs_epu8(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(y + x)), lumaOffset);
            Emit8<kPacking, kStream>(out + kBytes * x, luma, Doubled(t, false), alphaBytes);
            Emit8<kPacking, kStream>(out + kBytes * (x + 8), _mm_srli_si128(luma, 8),
                                     Doubled(t, true), alphaBytes);
        }
        if (x < width)
        {
            ChromaTerms t = TermsOf(LoadFourBytes(u + x / 2), LoadFourBytes(v + x / 2));
            __m128i luma = _mm_subs_epu8(
                _mm_loadl_epi64(reinterpret_cast<const __m128i *>(y + x)), lumaOffset);
            Emit8<kPacking, kStream>(out + kBytes * x, luma, Doubled(t, false), alphaBytes);
        }
    }
    // Streamed stores are weakly ordered: make them visible before the
    // caller hands the picture on.
    if (kStream)
        _mm_sfence();
}
#endif

template <Packing kPacking, bool kStream>
void Convert(unsigned char *image, const unsigned char *lum,
             const unsigned char *cb, const unsigned char *cr,
             int width, int height, int dstPitch, int lumPitch,
             int chromaPitch, int alpha)
{
    if (!image || !lum || !cb || !cr || !VectorSize(width, height))
        return;
#if ZORV_PIXEL_SIMD
    ConvertVector<kPacking, kStream>(image, lum, cb, cr, width, height,
                                     dstPitch, lumPitch, chromaPitch, alpha);
#else
    ConvertPlain<kPacking>(image, lum, cb, cr, width, height, dstPitch,
                           lumPitch, chromaPitch, alpha);
#endif
}

// The Cb or Cr of an RGBA block from the sums of its n pixels (4, 2 or
// 1): the weights sum to 256 x n, so the shift divides by that again.
inline uint8_t BlockChroma(int own, int a, int b, int wa, int wb, int shift)
{
    int round = (1 << (shift - 1)) - 1;
    return static_cast<uint8_t>(128 + ((128 * own - wa * a - wb * b + round) >> shift));
}
} // namespace

void Yuv420ToRgb565Plain(unsigned char *image, const unsigned char *lum,
                         const unsigned char *cb, const unsigned char *cr,
                         int width, int height, int dstPitch,
                         int lumPitch, int chromaPitch, int alpha)
{
    if (!image || !lum || !cb || !cr || !VectorSize(width, height))
        return;
    ConvertPlain<Packing::Rgb565>(image, lum, cb, cr, width, height, dstPitch,
                                  lumPitch, chromaPitch, alpha);
}

void Yuv420ToArgb32Plain(unsigned char *image, const unsigned char *lum,
                         const unsigned char *cb, const unsigned char *cr,
                         int width, int height, int dstPitch,
                         int lumPitch, int chromaPitch, int alpha)
{
    if (!image || !lum || !cb || !cr || !VectorSize(width, height))
        return;
    ConvertPlain<Packing::Argb32>(image, lum, cb, cr, width, height, dstPitch,
                                  lumPitch, chromaPitch, alpha);
}

void Yuv420ToRgb565Nt(unsigned char *image, const unsigned char *lum,
                      const unsigned char *cb, const unsigned char *cr,
                      int width, int height, int dstPitch,
                      int lumPitch, int chromaPitch, int alpha)
{
    Convert<Packing::Rgb565, true>(image, lum, cb, cr, width, height, dstPitch,
                                   lumPitch, chromaPitch, alpha);
}

void Yuv420ToArgb32Nt(unsigned char *image, const unsigned char *lum,
                      const unsigned char *cb, const unsigned char *cr,
                      int width, int height, int dstPitch,
                      int lumPitch, int chromaPitch, int alpha)
{
    Convert<Packing::Argb32, true>(image, lum, cb, cr, width, height, dstPitch,
                                   lumPitch, chromaPitch, alpha);
}

void Yuv420ToRgb565(unsigned char *image, const unsigned char *lum,
                    const unsigned char *cb, const unsigned char *cr,
                    int width, int height, int dstPitch,
                    int lumPitch, int chromaPitch, int alpha)
{
    Convert<Packing::Rgb565, false>(image, lum, cb, cr, width, height, dstPitch,
                                    lumPitch, chromaPitch, alpha);
}

void Yuv420ToArgb32(unsigned char *image, const unsigned char *lum,
                    const unsigned char *cb, const unsigned char *cr,
                    int width, int height, int dstPitch,
                    int lumPitch, int chromaPitch, int alpha)
{
    Convert<Packing::Argb32, false>(image, lum, cb, cr, width, height, dstPitch,
                                    lumPitch, chromaPitch, alpha);
}

void Yuv420ToArgb32Scalar(unsigned char *image, const unsigned char *lum,
                          const unsigned char *cb, const unsigned char *cr,
                          int width, int height, int /*dstPitch*/,
                          int /*lumPitch*/, int /*chromaPitch*/, int alpha)
{
    if (!image || !lum || !cb || !cr || width <= 0 || height <= 0 ||
        (width & 1) || (height & 1))
        return;
    const uint8_t a = alpha ? 0xFF : 0;
    const int chromaWidth = width / 2;
    for (int row = 0; row < height; row += 2)
    {
        const uint8_t *u = cb + static_cast<ptrdiff_t>(row / 2) * chromaWidth;
        const uint8_t *v = cr + static_cast<ptrdiff_t>(row / 2) * chromaWidth;
        for (int pair = 0; pair < chromaWidth; ++pair)
        {
            int cbv = u[pair] - 128;
            int crv = v[pair] - 128;
            int redTerm = 1836 * crv + 512;
            int greenTerm = -218 * cbv - 545 * crv + 512;
            int blueTerm = 2163 * cbv + 512;
            for (int dy = 0; dy < 2; ++dy)
            {
                ptrdiff_t line = static_cast<ptrdiff_t>(row + dy) * width;
                for (int dx = 0; dx < 2; ++dx)
                {
                    int x = 2 * pair + dx;
                    int luma = 1192 * (lum[line + x] - 16);
                    uint8_t *px = image + 4 * (line + x);
                    px[0] = Clamp255((luma + blueTerm) >> 10);
                    px[1] = Clamp255((luma + greenTerm) >> 10);
                    px[2] = Clamp255((luma + redTerm) >> 10);
                    px[3] = a;
                }
            }
        }
    }
}

Yuv420ToRgbFunc GetYuv420ToRgbNt(int bitsPerPixel, int mode)
{
    if (mode != kYuv420ToRgbModeRgb)
        return nullptr;
    if (bitsPerPixel == 16)
        return Yuv420ToRgb565Nt;
    if (bitsPerPixel == 32)
        return Yuv420ToArgb32Nt;
    return nullptr;
}

Yuv420ToRgbFunc GetYuv420ToRgb(int bitsPerPixel, int mode)
{
    if (mode != kYuv420ToRgbModeRgb)
        return nullptr;
    if (bitsPerPixel == 16)
        return Yuv420ToRgb565;
    if (bitsPerPixel == 32)
        return Yuv420ToArgb32;
    return nullptr;
}

void Rgba32ToYuv420a(unsigned char *lum, unsigned char *cr, unsigned char *cb,
                     unsigned char *alpha, const unsigned char *src,
                     int width, int height, int srcPitch)
{
    if (!lum || !cr || !cb || !alpha || !src || width <= 0 || height <= 0 ||
        srcPitch < width)
        return;
    const int lumPitch = (width + 1) & ~1;
    for (int row = 0; row < height; row += 2)
    {
        const bool lowerRow = row + 1 < height;
        for (int col = 0; col < width; col += 2)
        {
            const bool rightCol = col + 1 < width;
            int sumR = 0;
            int sumG = 0;
            int sumB = 0;
            int count = 0;
            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    ptrdiff_t at = static_cast<ptrdiff_t>(row + dy) * lumPitch + col + dx;
                    if ((dy && !lowerRow) || (dx && !rightCol))
                    {
                        // Padding of an odd size: black and transparent.
                        lum[at] = 16;
                        alpha[at] = 0;
                        continue;
                    }
                    const uint8_t *px = src + 4 * (static_cast<ptrdiff_t>(row + dy) *
                                                   srcPitch + col + dx);
                    lum[at] = static_cast<uint8_t>(
                        (77 * px[0] + 150 * px[1] + 29 * px[2] + 128) >> 8);
                    alpha[at] = px[3];
                    sumR += px[0];
                    sumG += px[1];
                    sumB += px[2];
                    ++count;
                }
            }
            // Four pixels divide by 1024, two by 512, one by 256.
            int shift = count == 4 ? 10 : count == 2 ? 9 : 8;
            *cb++ = BlockChroma(sumB, sumR, sumG, 43, 85, shift);
            *cr++ = BlockChroma(sumR, sumG, sumB, 107, 21, shift);
        }
    }
}

void Yv12ToUyvy(unsigned char *dst, int dstPitch, const unsigned char *lum,
                const unsigned char *cb, const unsigned char *cr, int lumPitch,
                int cbPitch, int crPitch, int width, int height)
{
    if (!dst || !lum || !cb || !cr)
        return;
    for (int row = 0; row + 1 < height; row += 2)
    {
        const uint8_t *u = cb + static_cast<ptrdiff_t>(row / 2) * cbPitch;
        const uint8_t *v = cr + static_cast<ptrdiff_t>(row / 2) * crPitch;
        for (int dy = 0; dy < 2; ++dy)
        {
            const uint8_t *y = lum + static_cast<ptrdiff_t>(row + dy) * lumPitch;
            uint8_t *out = dst + static_cast<ptrdiff_t>(row + dy) * dstPitch;
            for (int pair = 0; pair < width / 2; ++pair)
            {
                out[4 * pair] = u[pair];
                out[4 * pair + 1] = y[2 * pair];
                out[4 * pair + 2] = v[pair];
                out[4 * pair + 3] = y[2 * pair + 1];
            }
        }
    }
}

void Yv12ToUyvyVector(unsigned char *dst, int dstPitch, const unsigned char *lum,
                      const unsigned char *cb, const unsigned char *cr,
                      int lumPitch, int cbPitch, int crPitch, int width, int height)
{
#if ZORV_PIXEL_SIMD
    if (dst && lum && cb && cr && width > 0 && width % 16 == 0 && height % 2 == 0)
    {
        for (int row = 0; row < height; row += 2)
        {
            const uint8_t *u = cb + static_cast<ptrdiff_t>(row / 2) * cbPitch;
            const uint8_t *v = cr + static_cast<ptrdiff_t>(row / 2) * crPitch;
            const uint8_t *y0 = lum + static_cast<ptrdiff_t>(row) * lumPitch;
            const uint8_t *y1 = y0 + lumPitch;
            uint8_t *out0 = dst + static_cast<ptrdiff_t>(row) * dstPitch;
            uint8_t *out1 = out0 + dstPitch;
            for (int x = 0; x < width; x += 16)
            {
                __m128i chroma = _mm_unpacklo_epi8(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(u + x / 2)),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(v + x / 2)));
                __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y0 + x));
                __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(y1 + x));
                auto *o0 = reinterpret_cast<__m128i *>(out0 + 2 * x);
                auto *o1 = reinterpret_cast<__m128i *>(out1 + 2 * x);
                _mm_storeu_si128(o0, _mm_unpacklo_epi8(chroma, l0));
                _mm_storeu_si128(o0 + 1, _mm_unpackhi_epi8(chroma, l0));
                _mm_storeu_si128(o1, _mm_unpacklo_epi8(chroma, l1));
                _mm_storeu_si128(o1 + 1, _mm_unpackhi_epi8(chroma, l1));
            }
        }
        return;
    }
#endif
    Yv12ToUyvy(dst, dstPitch, lum, cb, cr, lumPitch, cbPitch, crPitch, width, height);
}

Yv12ToUyvyFunc GetYv12ToUyvy(void)
{
    return Yv12ToUyvyVector;
}

void UyvyToYv12(unsigned char *lum, unsigned char *cb, unsigned char *cr,
                int lumPitch, int cbPitch, int crPitch, const unsigned char *src,
                int srcPitch, int width, int height)
{
    if (!lum || !cb || !cr || !src)
        return;
    for (int row = 0; row + 1 < height; row += 2)
    {
        const uint8_t *upper = src + static_cast<ptrdiff_t>(row) * srcPitch;
        const uint8_t *lower = upper + srcPitch;
        uint8_t *y0 = lum + static_cast<ptrdiff_t>(row) * lumPitch;
        uint8_t *y1 = y0 + lumPitch;
        uint8_t *u = cb + static_cast<ptrdiff_t>(row / 2) * cbPitch;
        uint8_t *v = cr + static_cast<ptrdiff_t>(row / 2) * crPitch;
        for (int pair = 0; pair < width / 2; ++pair)
        {
            const uint8_t *a = upper + 4 * pair;
            const uint8_t *b = lower + 4 * pair;
            y0[2 * pair] = a[1];
            y0[2 * pair + 1] = a[3];
            y1[2 * pair] = b[1];
            y1[2 * pair + 1] = b[3];
            u[pair] = static_cast<uint8_t>((a[0] + b[0]) >> 1);
            v[pair] = static_cast<uint8_t>((a[2] + b[2]) >> 1);
        }
    }
}

UyvyToYv12Func GetUyvyToYv12(void)
{
    return UyvyToYv12;
}
