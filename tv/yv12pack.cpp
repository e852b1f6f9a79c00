#include "yv12pack.h"

#include <cstdint>
#include <cstring>

#include "pixelsimd_p.h"
#include "yv12pack_p.h"

namespace
{
// The chroma rows a picture row is made from: its own field's nearer row
// and the farther one, weighed 3 : 1. Equal rows give the chroma unchanged.
struct ChromaRows
{
    int nearRow;
    int farRow;
};

ChromaRows ProgressiveChroma(int row, int /*height*/)
{
    return {row / 2, row / 2};
}

// Rows 0, 1, height - 2 and height - 1 take their own field's outer chroma
// row; the rows between come in groups of four, rows 4k + 2 to 4k + 5 over
// the chroma rows 2k to 2k + 3, two of each field.
ChromaRows InterlacedChroma(int row, int height)
{
    if (row < 2)
        return {row, row};
    if (row >= height - 2)
        return {row - height / 2, row - height / 2};
    int k = (row - 2) / 4;
    switch ((row - 2) % 4)
    {
        case 0:  return {2 * k, 2 * k + 2};
        case 1:  return {2 * k + 1, 2 * k + 3};
        case 2:  return {2 * k + 2, 2 * k};
        default: return {2 * k + 3, 2 * k + 1};
    }
}

// The planes of one picture row.
struct RowPlanes
{
    const uint8_t *luma;
    const uint8_t *cbNear;
    const uint8_t *cbFar;
    const uint8_t *crNear;
    const uint8_t *crFar;
    uint8_t       *out;
};

RowPlanes PlanesOf(const unsigned char *src, unsigned char *dst,
                   const int offsets[3], const int pitches[3], int width,
                   int row, ChromaRows chroma)
{
    return {src + offsets[0] + static_cast<ptrdiff_t>(row) * pitches[0],
            src + offsets[1] + static_cast<ptrdiff_t>(chroma.nearRow) * pitches[1],
            src + offsets[1] + static_cast<ptrdiff_t>(chroma.farRow) * pitches[1],
            src + offsets[2] + static_cast<ptrdiff_t>(chroma.nearRow) * pitches[2],
            src + offsets[2] + static_cast<ptrdiff_t>(chroma.farRow) * pitches[2],
            dst + static_cast<ptrdiff_t>(row) * width * 4};
}

inline uint8_t Weigh(uint8_t nearValue, uint8_t farValue)
{
    return static_cast<uint8_t>((3 * nearValue + farValue + 2) >> 2);
}

// Two texels per chroma sample, columns [x0, x1).
void PackRowPlain(const RowPlanes &p, int x0, int x1)
{
    for (int x = x0; x < x1; x += 2)
    {
        uint8_t cb = Weigh(p.cbNear[x / 2], p.cbFar[x / 2]);
        uint8_t cr = Weigh(p.crNear[x / 2], p.crFar[x / 2]);
        uint8_t *t = p.out + 4 * x;
        t[0] = cr;
        t[1] = 255;
        t[2] = cb;
        t[3] = p.luma[x];
        t[4] = cr;
        t[5] = 255;
        t[6] = cb;
        t[7] = p.luma[x + 1];
    }
}

template <ChromaRows (*kChroma)(int, int)>
void PackColumnsPlain(const unsigned char *src, unsigned char *dst,
                      const int offsets[3], const int pitches[3], QSize size,
                      int x0, int x1)
{
    for (int row = 0; row < size.height(); ++row)
    {
        PackRowPlain(PlanesOf(src, dst, offsets, pitches, size.width(), row,
                              kChroma(row, size.height())),
                     x0, x1);
    }
}

#if ZORV_PIXEL_SIMD
// n chroma samples (8 or 4) of one plane, weighed when the rows differ.
template <bool kWeigh>
inline __m128i ChromaVector(const uint8_t *nearRow, const uint8_t *farRow, bool eight)
{
    __m128i n = eight ? _mm_loadl_epi64(reinterpret_cast<const __m128i *>(nearRow))
                      : LoadFourBytes(nearRow);
    if (!kWeigh)
        return n;
    const __m128i zero = _mm_setzero_si128();
    __m128i f = eight ? _mm_loadl_epi64(reinterpret_cast<const __m128i *>(farRow))
                      : LoadFourBytes(farRow);
    __m128i n16 = _mm_unpacklo_epi8(n, zero);
    __m128i f16 = _mm_unpacklo_epi8(f, zero);
    __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(n16, 1), n16),
                                _mm_add_epi16(f16, _mm_set1_epi16(2)));
    return _mm_packus_epi16(_mm_srli_epi16(sum, 2), zero);
}

inline void Store(uint8_t *p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), v);
}

// Columns [0, x1), x1 a multiple of 8: sixteen pixels a step, then eight.
template <bool kWeigh>
void PackRowVector(const RowPlanes &p, int x1)
{
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    int x = 0;
    for (; x + 16 <= x1; x += 16)
    {
        __m128i cb = ChromaVector<kWeigh>(p.cbNear + x / 2, p.cbFar + x / 2, true);
        __m128i cr = ChromaVector<kWeigh>(p.crNear + x / 2, p.crFar + x / 2, true);
        __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p.luma + x));
        cb = _mm_unpacklo_epi8(cb, cb);
        cr = _mm_unpacklo_epi8(cr, cr);
        __m128i crLo = _mm_unpacklo_epi8(cr, opaque);
        __m128i crHi = _mm_unpackhi_epi8(cr, opaque);
        __m128i cbLo = _mm_unpacklo_epi8(cb, luma);
        __m128i cbHi = _mm_unpackhi_epi8(cb, luma);
        uint8_t *out = p.out + 4 * x;
        Store(out, _mm_unpacklo_epi16(crLo, cbLo));
        Store(out + 16, _mm_unpackhi_epi16(crLo, cbLo));
        Store(out + 32, _mm_unpacklo_epi16(crHi, cbHi));
        Store(out + 48, _mm_unpackhi_epi16(crHi, cbHi));
    }
    if (x < x1)
    {
        __m128i cb = ChromaVector<kWeigh>(p.cbNear + x / 2, p.cbFar + x / 2, false);
        __m128i cr = ChromaVector<kWeigh>(p.crNear + x / 2, p.crFar + x / 2, false);
        __m128i luma = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p.luma + x));
        cb = _mm_unpacklo_epi8(cb, cb);
        cr = _mm_unpacklo_epi8(cr, cr);
        __m128i crLo = _mm_unpacklo_epi8(cr, opaque);
        __m128i cbLo = _mm_unpacklo_epi8(cb, luma);
        uint8_t *out = p.out + 4 * x;
        Store(out, _mm_unpacklo_epi16(crLo, cbLo));
        Store(out + 16, _mm_unpackhi_epi16(crLo, cbLo));
    }
}
#endif

// The vector pass over columns [0, x1) of every row.
template <ChromaRows (*kChroma)(int, int), bool kWeigh>
void PackColumnsVector(const unsigned char *src, unsigned char *dst,
                       const int offsets[3], const int pitches[3], QSize size,
                       int x1)
{
#if ZORV_PIXEL_SIMD
    for (int row = 0; row < size.height(); ++row)
    {
        ChromaRows chroma = kChroma(row, size.height());
        RowPlanes planes = PlanesOf(src, dst, offsets, pitches, size.width(),
                                    row, chroma);
        if (kWeigh && chroma.nearRow != chroma.farRow)
            PackRowVector<true>(planes, x1);
        else
            PackRowVector<false>(planes, x1);
    }
#else
    PackColumnsPlain<kChroma>(src, dst, offsets, pitches, size, 0, x1);
#endif
}

void Pack(const Yv12PackPlan &plan, void (*vectorPass)(const unsigned char *,
          unsigned char *, const int *, const int *, QSize, int),
          void (*plainPass)(const unsigned char *, unsigned char *,
          const int *, const int *, QSize, int, int),
          const unsigned char *src, unsigned char *dst,
          const int offsets[3], const int pitches[3], QSize size)
{
    if (!plan.write || !src || !dst || !offsets || !pitches)
        return;
    if (plan.vectorWidth > 0)
        vectorPass(src, dst, offsets, pitches, size, plan.vectorWidth);
    if (plan.plainWidth > 0)
        plainPass(src, dst, offsets, pitches, size, plan.vectorWidth,
                  plan.vectorWidth + plan.plainWidth);
}
} // namespace

Yv12PackPlan PlanProgressivePack(QSize size)
{
    int w = size.width();
    int h = size.height();
    if (w <= 0 || h <= 0 || (w & 1) || (h & 1))
        return {};
    return {true, w - w % 8, w % 8};
}

Yv12PackPlan PlanInterlacedPack(QSize size)
{
    int w = size.width();
    int h = size.height();
    if (w <= 0 || h <= 0 || (w & 1) || (h % 4) != 0)
        return {};
    // Other widths are packed in plain code from the first column on,
    // with no vector pass before it.
    if (w % 8 == 0)
        return {true, w, 0};
    return {true, 0, w};
}

void PackProgressiveColumnsPlain(const unsigned char *src, unsigned char *dst,
                                 const int offsets[3], const int pitches[3],
                                 QSize size, int x0, int x1)
{
    PackColumnsPlain<ProgressiveChroma>(src, dst, offsets, pitches, size, x0, x1);
}

void PackInterlacedColumnsPlain(const unsigned char *src, unsigned char *dst,
                                const int offsets[3], const int pitches[3],
                                QSize size, int x0, int x1)
{
    PackColumnsPlain<InterlacedChroma>(src, dst, offsets, pitches, size, x0, x1);
}

void PackProgressiveFrame(const unsigned char *src, unsigned char *dst,
                          const int offsets[3], const int pitches[3], QSize size)
{
    Pack(PlanProgressivePack(size), PackColumnsVector<ProgressiveChroma, false>,
         PackProgressiveColumnsPlain, src, dst, offsets, pitches, size);
}

void PackInterlacedFrame(const unsigned char *src, unsigned char *dst,
                         const int offsets[3], const int pitches[3], QSize size)
{
    Pack(PlanInterlacedPack(size), PackColumnsVector<InterlacedChroma, true>,
         PackInterlacedColumnsPlain, src, dst, offsets, pitches, size);
}
