#include "rtjpeg.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
// The JPEG luminance and chrominance tables, row by row.
const uint8_t kLumaBase[64] = {
    16, 11, 10, 16,  24,  40,  51,  61,
    12, 12, 14, 19,  26,  58,  60,  55,
    14, 13, 16, 24,  40,  57,  69,  56,
    14, 17, 22, 29,  51,  87,  80,  62,
    18, 22, 37, 56,  68, 109, 103,  77,
    24, 35, 55, 64,  81, 104, 113,  92,
    49, 64, 78, 87, 103, 121, 120, 101,
    72, 92, 95, 98, 112, 100, 103,  99,
};
const uint8_t kChromaBase[64] = {
    17, 18, 24, 47, 99, 99, 99, 99,
    18, 21, 26, 66, 99, 99, 99, 99,
    24, 26, 56, 99, 99, 99, 99, 99,
    47, 66, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99,
};

// Zig-zag with rows and columns exchanged: the coder walked the block
// transposed.
const uint8_t kCodingOrder[64] = {
     0,  8,  1,  2,  9, 16, 24, 17, 10,  3,  4, 11, 18, 25, 32, 40,
    33, 26, 19, 12,  5,  6, 13, 20, 27, 34, 41, 48, 56, 49, 42, 35,
    28, 21, 14,  7, 15, 22, 29, 36, 43, 50, 57, 58, 51, 44, 37, 30,
    23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

// The transform's scale factors in 32.32 fixed point, with the rounding
// the stored recordings were made with.
const uint64_t kScale[64] = {
    0x100000000, 0x163140200, 0x14E7C0600, 0x12D07FA00,
    0x100000000, 0xC9240700,  0x8A8C0500,  0x46A00180,
    0x163140200, 0x1EC83FE00, 0x1CFF00200, 0x1A187F800,
    0x163140200, 0x116FC0400, 0xC02BFA00,  0x61F7F900,
    0x14E7C0600, 0x1CFF00200, 0x1B503FC00, 0x189500000,
    0x14E7C0600, 0x106CBFC00, 0xB503FB00,  0x5C480600,
    0x12D07FA00, 0x1A187F800, 0x189500000, 0x161F7F800,
    0x12D07FA00, 0xEC83FD00,  0xA2E80800,  0x530C0280,
    0x100000000, 0x163140200, 0x14E7C0600, 0x12D07FA00,
    0x100000000, 0xC9240700,  0x8A8C0500,  0x46A00180,
    0xC9240700,  0x116FC0400, 0x106CBFC00, 0xEC83FD00,
    0xC9240700,  0x9E080700,  0x6CDC0100,  0x37800200,
    0x8A8C0500,  0xC02BFA00,  0xB503FB00,  0xA2E80800,
    0x8A8C0500,  0x6CDC0100,  0x4AFC0500,  0x26380040,
    0x46A00180,  0x61F7F900,  0x5C480600,  0x530C0280,
    0x46A00180,  0x37800200,  0x26380040,  0x137C02A0,
};

constexpr int16_t kC1 = 23170;
constexpr int16_t kC2 = -12540;
constexpr int16_t kC3 = -30353;
constexpr int16_t kC4 = 30273;

// Every step wraps to 16 bits, as the packed lanes do.
inline int16_t W(int v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline int16_t Mul(int16_t x, int16_t c)
{
    return static_cast<int16_t>((int32_t(W(x * 4)) * c) >> 16);
}

void Idct1D(const int16_t x[8], int16_t y[8])
{
    const int16_t z13 = W(x[5] + x[3]);
    const int16_t z10 = W(x[5] - x[3]);
    const int16_t z11 = W(x[1] + x[7]);
    const int16_t z12 = W(x[1] - x[7]);

    const int16_t t7 = W(z11 + z13);
    const int16_t t11 = Mul(W(z11 - z13), kC1);
    const int16_t t10 = W(Mul(z10, kC3) + Mul(z12, kC2));
    const int16_t t12 = W(Mul(z10, kC2) + Mul(z12, kC4));

    const int16_t t6 = W(t12 - t7);
    const int16_t t5 = W(t11 - t6);
    const int16_t t4 = W(t10 + t5);

    const int16_t e13 = W(x[2] + x[6]);
    const int16_t e12 = W(Mul(W(x[2] - x[6]), kC1) - e13);
    const int16_t e10 = W(x[0] + x[4]);
    const int16_t e11 = W(x[0] - x[4]);

    const int16_t t0 = W(e10 + e13);
    const int16_t t3 = W(e10 - e13);
    const int16_t t1 = W(e11 + e12);
    const int16_t t2 = W(e11 - e12);

    y[0] = W(t0 + t7);
    y[1] = W(t1 + t6);
    y[2] = W(t2 + t5);
    y[3] = W(t3 - t4);
    y[4] = W(t3 + t4);
    y[5] = W(t2 - t5);
    y[6] = W(t1 - t6);
    y[7] = W(t0 - t7);
}

#if defined(__SSE2__)
inline __m128i MulV(__m128i x, __m128i c)
{
    return _mm_mulhi_epi16(_mm_slli_epi16(x, 2), c);
}

// The same one-dimensional transform, eight lanes at a time.
void Idct1DV(const __m128i x[8], __m128i y[8])
{
    const __m128i c1 = _mm_set1_epi16(kC1);
    const __m128i c2 = _mm_set1_epi16(kC2);
    const __m128i c3 = _mm_set1_epi16(kC3);
    const __m128i c4 = _mm_set1_epi16(kC4);

    const __m128i z13 = _mm_add_epi16(x[5], x[3]);
    const __m128i z10 = _mm_sub_epi16(x[5], x[3]);
    const __m128i z11 = _mm_add_epi16(x[1], x[7]);
    const __m128i z12 = _mm_sub_epi16(x[1], x[7]);

    const __m128i t7 = _mm_add_epi16(z11, z13);
    const __m128i t11 = MulV(_mm_sub_epi16(z11, z13), c1);
    const __m128i t10 = _mm_add_epi16(MulV(z10, c3), MulV(z12, c2));
    const __m128i t12 = _mm_add_epi16(MulV(z10, c2), MulV(z12, c4));

    const __m128i t6 = _mm_sub_epi16(t12, t7);
    const __m128i t5 = _mm_sub_epi16(t11, t6);
    const __m128i t4 = _mm_add_epi16(t10, t5);

    const __m128i e13 = _mm_add_epi16(x[2], x[6]);
    const __m128i e12 = _mm_sub_epi16(MulV(_mm_sub_epi16(x[2], x[6]), c1), e13);
    const __m128i e10 = _mm_add_epi16(x[0], x[4]);
    const __m128i e11 = _mm_sub_epi16(x[0], x[4]);

    const __m128i t0 = _mm_add_epi16(e10, e13);
    const __m128i t3 = _mm_sub_epi16(e10, e13);
    const __m128i t1 = _mm_add_epi16(e11, e12);
    const __m128i t2 = _mm_sub_epi16(e11, e12);

    y[0] = _mm_add_epi16(t0, t7);
    y[1] = _mm_add_epi16(t1, t6);
    y[2] = _mm_add_epi16(t2, t5);
    y[3] = _mm_sub_epi16(t3, t4);
    y[4] = _mm_add_epi16(t3, t4);
    y[5] = _mm_sub_epi16(t2, t5);
    y[6] = _mm_sub_epi16(t1, t6);
    y[7] = _mm_sub_epi16(t0, t7);
}

void Transpose8(__m128i r[8])
{
    const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]);
    const __m128i a1 = _mm_unpackhi_epi16(r[0], r[1]);
    const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]);
    const __m128i a3 = _mm_unpackhi_epi16(r[2], r[3]);
    const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]);
    const __m128i a5 = _mm_unpackhi_epi16(r[4], r[5]);
    const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]);
    const __m128i a7 = _mm_unpackhi_epi16(r[6], r[7]);

    const __m128i b0 = _mm_unpacklo_epi32(a0, a2);
    const __m128i b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3);
    const __m128i b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6);
    const __m128i b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7);
    const __m128i b7 = _mm_unpackhi_epi32(a5, a7);

    r[0] = _mm_unpacklo_epi64(b0, b4);
    r[1] = _mm_unpackhi_epi64(b0, b4);
    r[2] = _mm_unpacklo_epi64(b1, b5);
    r[3] = _mm_unpackhi_epi64(b1, b5);
    r[4] = _mm_unpacklo_epi64(b2, b6);
    r[5] = _mm_unpackhi_epi64(b2, b6);
    r[6] = _mm_unpacklo_epi64(b3, b7);
    r[7] = _mm_unpackhi_epi64(b3, b7);
}
#endif
} // namespace

int RTjpeg::SetFormat(int format)
{
    m_format = format;
    return 0;
}

int RTjpeg::SetSize(int width, int height)
{
    if (width < 0 || height < 0 || width >= 65536 || height >= 65536)
        return -1;
    m_width = width;
    m_height = height;
    return 0;
}

int RTjpeg::SetQuality(int *quality)
{
    int q = *quality;
    if (q <= 0)
        q = 1;
    else if (q > 255)
        q = 255;
    *quality = q;
    m_quality = q;

    for (int i = 0; i < 64; ++i)
    {
        uint64_t lq = (uint64_t(q) << 25) / (uint64_t(kLumaBase[i]) << 16) >> 3;
        uint64_t cq = (uint64_t(q) << 25) / (uint64_t(kChromaBase[i]) << 16) >> 3;
        lq = std::max<uint64_t>(lq, 1);
        cq = std::max<uint64_t>(cq, 1);
        const int32_t lt = 65536 / int32_t(lq * 8);
        const int32_t ct = 65536 / int32_t(cq * 8);
        m_lqt[i] = int32_t((uint64_t(lt) * kScale[i]) >> 32);
        m_cqt[i] = int32_t((uint64_t(ct) * kScale[i]) >> 32);
    }
    return 0;
}

bool RTjpeg::HasPackedTransform(void)
{
#if defined(__SSE2__)
    return true;
#else
    return false;
#endif
}

void RTjpeg::IdctPlain(const int16_t block[64], uint8_t *out, int stride)
{
    int16_t tmp[64];
    int16_t x[8];
    int16_t y[8];
    for (int c = 0; c < 8; ++c)
    {
        for (int k = 0; k < 8; ++k)
            x[k] = block[k * 8 + c];
        Idct1D(x, y);
        for (int k = 0; k < 8; ++k)
            tmp[k * 8 + c] = y[k];
    }
    for (int r = 0; r < 8; ++r)
    {
        Idct1D(&tmp[r * 8], y);
        uint8_t *row = out + ptrdiff_t(r) * stride;
        for (int k = 0; k < 8; ++k)
        {
            const int v = y[k] >> 3;
            row[k] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

void RTjpeg::IdctPacked(const int16_t block[64], uint8_t *out, int stride)
{
#if defined(__SSE2__)
    __m128i x[8];
    __m128i y[8];
    // Row k of the block is x_k of all eight columns at once.
    for (int k = 0; k < 8; ++k)
        x[k] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(block + k * 8));
    Idct1DV(x, y);
    // Lane c of y_k is intermediate row k, column c; the row pass wants
    // vector k to hold column k of every row.
    Transpose8(y);
    Idct1DV(y, x);
    Transpose8(x);
    for (int r = 0; r < 8; r += 2)
    {
        const __m128i lo = _mm_srai_epi16(x[r], 3);
        const __m128i hi = _mm_srai_epi16(x[r + 1], 3);
        const __m128i px = _mm_packus_epi16(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + ptrdiff_t(r) * stride), px);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out + ptrdiff_t(r + 1) * stride),
                         _mm_srli_si128(px, 8));
    }
#else
    IdctPlain(block, out, stride);
#endif
}

void RTjpeg::Transform(uint8_t *out, int stride) const
{
    stride &= ~7;
    if (m_packed)
        IdctPacked(m_block, out, stride);
    else
        IdctPlain(m_block, out, stride);
}

size_t RTjpeg::DecodeBlock(const uint8_t *data, size_t left,
                           const int32_t *table, bool &coded)
{
    coded = false;
    if (left < 1)
        return 0;
    if (data[0] == 255)
        return 1;
    if (left < 2)
        return 0;

    std::fill(m_block, m_block + 64, int16_t(0));
    m_block[0] = W(int(data[0]) * table[0]);
    int step = data[1] >> 2;
    coded = true;
    if (step == 0)
        return 2;

    auto put = [&](int level) {
        const int idx = kCodingOrder[step];
        m_block[idx] = W(level * table[idx]);
        --step;
    };

    // Two-bit codes: slot 0 is bits 7-6 of a byte, slot 3 bits 1-0.
    size_t pos = 1;
    int slot = 3;
    while (step >= 1)
    {
        if (pos >= left)
            return 0;
        const int code = (data[pos] >> (6 - 2 * slot)) & 3;
        const size_t codePos = pos;
        const int codeSlot = slot;
        if (++slot == 4)
        {
            slot = 0;
            ++pos;
        }
        if (code != 2)
        {
            put(code == 1 ? 1 : code == 3 ? -1 : 0);
            if (step == 0)
                return codePos + 1;
            continue;
        }

        // Four-bit codes start in the next free nibble.
        size_t npos = codeSlot >= 2 ? codePos + 1 : codePos;
        bool high = codeSlot >= 2;
        while (step >= 1)
        {
            if (npos >= left)
                return 0;
            const int nib = high ? data[npos] >> 4 : data[npos] & 15;
            const size_t nibPos = npos;
            if (!high)
                ++npos;
            high = !high;
            const int level = nib >= 8 ? nib - 16 : nib;
            if (level != -8)
            {
                put(level);
                if (step == 0)
                    return nibPos + 1;
                continue;
            }

            // Eight-bit codes, one byte per step.
            size_t bpos = nibPos + 1;
            while (step >= 1)
            {
                if (bpos >= left)
                    return 0;
                put(static_cast<int8_t>(data[bpos]));
                ++bpos;
            }
            return bpos;
        }
    }
    return pos;
}

int RTjpeg::Decompress(const uint8_t *frame, size_t len, uint8_t *planes[3])
{
    if (!frame || len < size_t(kHeaderSize))
        return -1;
    const int width = frame[6] | (frame[7] << 8);
    const int height = frame[8] | (frame[9] << 8);
    // The block walk counts whole macroblocks; anything else would write
    // past the planes.
    if (width % 16 != 0 || height % 16 != 0)
        return -1;

    if (width != m_width || height != m_height)
        SetSize(width, height);
    int quality = frame[10];
    if (quality != m_quality)
        SetQuality(&quality);

    if (m_format != kFormat420)
        return -1;

    const uint8_t *data = frame + kHeaderSize;
    size_t left = len - size_t(kHeaderSize);
    const int cstride = m_width / 2;
    for (int i = 0; i < m_height; i += 16)
    {
        for (int j = 0; j < m_width; j += 16)
        {
            uint8_t *luma = planes[0] + ptrdiff_t(i) * m_width + j;
            uint8_t *cb = planes[1] + ptrdiff_t(i / 2) * cstride + j / 2;
            uint8_t *cr = planes[2] + ptrdiff_t(i / 2) * cstride + j / 2;
            struct Target
            {
                uint8_t       *out;
                int            stride;
                const int32_t *table;
            };
            const Target blocks[6] = {
                {luma, m_width, m_lqt},
                {luma + 8, m_width, m_lqt},
                {luma + ptrdiff_t(8) * m_width, m_width, m_lqt},
                {luma + ptrdiff_t(8) * m_width + 8, m_width, m_lqt},
                {cb, cstride, m_cqt},
                {cr, cstride, m_cqt},
            };
            for (const Target &b : blocks)
            {
                bool coded = false;
                const size_t used = DecodeBlock(data, left, b.table, coded);
                // A frame cut short keeps what was decoded so far.
                if (used == 0)
                    return 0;
                data += used;
                left -= used;
                if (coded)
                    Transform(b.out, b.stride);
            }
        }
    }
    return 0;
}
