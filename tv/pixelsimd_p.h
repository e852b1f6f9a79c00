#ifndef PIXELSIMD_P_H
#define PIXELSIMD_P_H

// The pixel kernels use SSE2 wherever the compiler targets it, which every
// x86-64 build does. Defining ZORV_PLAIN_PIXELS compiles the vector code
// out: each vector entry point then runs its scalar reference, which gives
// the same bytes. The tests build both ways.
#if defined(__SSE2__) && !defined(ZORV_PLAIN_PIXELS)
#  define ZORV_PIXEL_SIMD 1
#  include <emmintrin.h>
#else
#  define ZORV_PIXEL_SIMD 0
#endif

#if ZORV_PIXEL_SIMD
#include <cstdint>
#include <cstring>

// Four bytes from any address into the low lane of a vector: chroma rows
// are read four samples at a time where a step covers eight pixels.
inline __m128i LoadFourBytes(const uint8_t *p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
}
#endif

#endif // PIXELSIMD_P_H
