#include "yuv888blend_p.h"

#include <cstdint>
#include <cstring>

#include <QImage>

#include "pixelsimd_p.h"
#include "videoframe.h"

namespace
{
// The pixel's bytes in a YUVA image.
constexpr int kCr    = 0;
constexpr int kCb    = 1;
constexpr int kLuma  = 2;
constexpr int kAlpha = 3;

template <bool kSaturate>
inline uint8_t StoreSum(int sum)
{
    if (kSaturate)
        return static_cast<uint8_t>(sum > 255 ? 255 : sum);
    return static_cast<uint8_t>(sum);
}

// One 2 x 2 block at a time. The image is premultiplied, so a sum only
// exceeds 255 for images that are not; there the two flavours differ.
template <bool kSaturate>
void BlendBlocks(VideoFrame_ *frame, const QImage *image,
                 int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; y += 2)
    {
        const uint8_t *src[2] = {image->constScanLine(y),
                                 image->constScanLine(y + 1)};
        uint8_t *luma = frame->buf + frame->offsets[0] + y * frame->pitches[0];
        uint8_t *lumaRows[2] = {luma, luma + frame->pitches[0]};
        uint8_t *cb = frame->buf + frame->offsets[1] + (y / 2) * frame->pitches[1];
        uint8_t *cr = frame->buf + frame->offsets[2] + (y / 2) * frame->pitches[2];

        for (int x = left; x < right; x += 2)
        {
            int transparency = 0;
            int sumCb = 0;
            int sumCr = 0;
            for (int row = 0; row < 2; ++row)
            {
                for (int col = 0; col < 2; ++col)
                {
                    const uint8_t *px = src[row] + 4 * (x + col);
                    uint8_t &l = lumaRows[row][x + col];
                    int rest = 255 - px[kAlpha];
                    l = StoreSum<kSaturate>(((l * rest) >> 8) + px[kLuma]);
                    transparency += rest;
                    sumCb += px[kCb];
                    sumCr += px[kCr];
                }
            }
            int mean = transparency >> 2;
            uint8_t &c1 = cb[x / 2];
            uint8_t &c2 = cr[x / 2];
            c1 = StoreSum<kSaturate>(((c1 * mean) >> 8) + (sumCb >> 2));
            c2 = StoreSum<kSaturate>(((c2 * mean) >> 8) + (sumCr >> 2));
        }
    }
}

#if ZORV_PIXEL_SIMD
// Eight image pixels (32 bytes) split into four vectors of eight 16-bit
// lanes: luma, alpha, Cb and Cr.
struct Channels
{
    __m128i luma;
    __m128i alpha;
    __m128i cb;
    __m128i cr;
};

inline Channels SplitPixels(const uint8_t *px)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px));
    __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(px + 16));
    Channels c;
    c.cr = _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
    c.cb = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 8), low),
                           _mm_and_si128(_mm_srli_epi32(b, 8), low));
    c.luma = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(a, 16), low),
                             _mm_and_si128(_mm_srli_epi32(b, 16), low));
    c.alpha = _mm_packs_epi32(_mm_srli_epi32(a, 24), _mm_srli_epi32(b, 24));
    return c;
}

// Eight luma samples of the frame blended with eight image pixels; returns
// 255 - alpha of the pixels for the chroma.
inline __m128i BlendLuma8(uint8_t *luma, const Channels &c)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i rest = _mm_sub_epi16(_mm_set1_epi16(255), c.alpha);
    __m128i frameLuma = _mm_unpacklo_epi8(
        _mm_loadl_epi64(reinterpret_cast<const __m128i *>(luma)), zero);
    // At most 255 x 255, so the low half of the product is exact.
    __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(frameLuma, rest), 8);
    __m128i out = _mm_adds_epu8(_mm_packus_epi16(scaled, zero),
                                _mm_packus_epi16(c.luma, zero));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(luma), out);
    return rest;
}

inline void Store32(uint8_t *p, uint32_t v)
{
    std::memcpy(p, &v, 4);
}

void BlendVector(VideoFrame_ *frame, const QImage *image,
                 int left, int top, int right, int bottom)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ones = _mm_set1_epi16(1);
    for (int y = top; y < bottom; y += 2)
    {
        const uint8_t *src0 = image->constScanLine(y);
        const uint8_t *src1 = image->constScanLine(y + 1);
        uint8_t *luma0 = frame->buf + frame->offsets[0] + y * frame->pitches[0];
        uint8_t *luma1 = luma0 + frame->pitches[0];
        uint8_t *cb = frame->buf + frame->offsets[1] + (y / 2) * frame->pitches[1];
        uint8_t *cr = frame->buf + frame->offsets[2] + (y / 2) * frame->pitches[2];

        for (int x = left; x < right; x += 8)
        {
            Channels c0 = SplitPixels(src0 + 4 * x);
            Channels c1 = SplitPixels(src1 + 4 * x);
            __m128i rest = _mm_add_epi16(BlendLuma8(luma0 + x, c0),
                                         BlendLuma8(luma1 + x, c1));

            // Sums over each 2 x 2 block: the rows are added lane by lane,
            // the columns by the pairwise multiply-add.
            __m128i mean = _mm_srli_epi32(_mm_madd_epi16(rest, ones), 2);
            __m128i sumCb = _mm_srli_epi32(
                _mm_madd_epi16(_mm_add_epi16(c0.cb, c1.cb), ones), 2);
            __m128i sumCr = _mm_srli_epi32(
                _mm_madd_epi16(_mm_add_epi16(c0.cr, c1.cr), ones), 2);
            // Cb in lanes 0 to 3, Cr in lanes 4 to 7.
            __m128i means = _mm_packs_epi32(mean, mean);
            __m128i added = _mm_packs_epi32(sumCb, sumCr);
            __m128i chroma = _mm_unpacklo_epi8(
                _mm_unpacklo_epi32(LoadFourBytes(cb + x / 2), LoadFourBytes(cr + x / 2)),
                zero);
            __m128i scaled = _mm_srli_epi16(_mm_mullo_epi16(chroma, means), 8);
            __m128i out = _mm_adds_epu8(_mm_packus_epi16(scaled, zero),
                                        _mm_packus_epi16(added, zero));
            Store32(cb + x / 2, static_cast<uint32_t>(_mm_cvtsi128_si32(out)));
            Store32(cr + x / 2,
                    static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(out, 4))));
        }
    }
}
#endif
} // namespace

void yuv888_blend_plain(VideoFrame_ *frame, const QImage *image,
                        int left, int top, int right, int bottom)
{
    BlendBlocks<false>(frame, image, left, top, right, bottom);
}

void yuv888_blend_vector_scalar(VideoFrame_ *frame, const QImage *image,
                                int left, int top, int right, int bottom)
{
    BlendBlocks<true>(frame, image, left, top, right, bottom);
}

void yuv888_blend_vector(VideoFrame_ *frame, const QImage *image,
                         int left, int top, int right, int bottom)
{
#if ZORV_PIXEL_SIMD
    BlendVector(frame, image, left, top, right, bottom);
#else
    yuv888_blend_vector_scalar(frame, image, left, top, right, bottom);
#endif
}
