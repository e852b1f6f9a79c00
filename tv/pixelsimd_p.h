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

#endif // PIXELSIMD_P_H
