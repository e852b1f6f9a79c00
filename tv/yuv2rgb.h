#ifndef YUV2RGB_H
#define YUV2RGB_H

// Conversions between planar Y'CbCr 4:2:0 ("YV12" layout: Y' full size,
// Cb and Cr half width and half height) and packed pixels, on buffers the
// caller owns, with explicit row pitches. They keep no state and allocate
// nothing.
//
// Packed layouts in memory: RGB565 one little-endian 16-bit word a pixel
// (red bits 15-11, green 10-5, blue 4-0); ARGB32 the bytes blue, green,
// red, alpha; UYVY the bytes Cb, Y'0, Cr, Y'1 a pixel pair.

#include "zorvtvexp.h"

// 4:2:0 to RGB: destination, Y', Cb and Cr planes, width, height,
// destination pitch in bytes, Y' pitch, chroma pitch, alpha flag (ARGB32
// only: alpha 0xFF when non-zero, else 0).
using Yuv420ToRgbFunc = void (*)(unsigned char *image, const unsigned char *lum,
                                 const unsigned char *cb, const unsigned char *cr,
                                 int width, int height, int dstPitch,
                                 int lumPitch, int chromaPitch, int alpha);

// The vector converters, eight pixels a step: BT.601 limited range in
// 16-bit fixed point. They need a width that is a multiple of 8 and an
// even height and write nothing for other sizes. The Nt ones store past
// the cache, for frames another device reads.
ZTV_PUBLIC void Yuv420ToRgb565Nt(unsigned char *image, const unsigned char *lum,
                                 const unsigned char *cb, const unsigned char *cr,
                                 int width, int height, int dstPitch,
                                 int lumPitch, int chromaPitch, int alpha);
ZTV_PUBLIC void Yuv420ToArgb32Nt(unsigned char *image, const unsigned char *lum,
                                 const unsigned char *cb, const unsigned char *cr,
                                 int width, int height, int dstPitch,
                                 int lumPitch, int chromaPitch, int alpha);
ZTV_PUBLIC void Yuv420ToRgb565(unsigned char *image, const unsigned char *lum,
                               const unsigned char *cb, const unsigned char *cr,
                               int width, int height, int dstPitch,
                               int lumPitch, int chromaPitch, int alpha);
ZTV_PUBLIC void Yuv420ToArgb32(unsigned char *image, const unsigned char *lum,
                               const unsigned char *cb, const unsigned char *cr,
                               int width, int height, int dstPitch,
                               int lumPitch, int chromaPitch, int alpha);

// The portable converter, one 2 x 2 block a step, in 10-bit fixed point. It
// ignores the pitches and uses rows of 4 x width, width and width / 2
// bytes; it needs an even width and height and writes nothing otherwise.
ZTV_PUBLIC void Yuv420ToArgb32Scalar(unsigned char *image, const unsigned char *lum,
                                     const unsigned char *cb, const unsigned char *cr,
                                     int width, int height, int dstPitch,
                                     int lumPitch, int chromaPitch, int alpha);

// The output mode of the selectors: packed RGB.
constexpr int kYuv420ToRgbModeRgb = 1;

// With mode kYuv420ToRgbModeRgb, 16 bits a pixel gives the RGB565 and 32
// the ARGB32 converter; anything else gives null.
ZTV_PUBLIC Yuv420ToRgbFunc GetYuv420ToRgbNt(int bitsPerPixel, int mode);
ZTV_PUBLIC Yuv420ToRgbFunc GetYuv420ToRgb(int bitsPerPixel, int mode);

// RGBA (bytes red, green, blue, alpha; srcPitch in pixels) to full-range
// Y', Cr, Cb and an alpha plane. The Y' and alpha planes have rows of the
// width rounded up to even and as many rows as the height rounded up to
// even: the padding of an odd size gets Y' 16 and alpha 0. The chroma
// planes get one sample per 2 x 2 block, row after row without padding.
ZTV_PUBLIC void Rgba32ToYuv420a(unsigned char *lum, unsigned char *cr,
                                unsigned char *cb, unsigned char *alpha,
                                const unsigned char *src, int width, int height,
                                int srcPitch);

// 4:2:0 to UYVY, whole 2 x 2 blocks (an odd last row or column is left
// alone): both rows of a block get its one Cb and Cr.
using Yv12ToUyvyFunc = void (*)(unsigned char *dst, int dstPitch,
                                const unsigned char *lum, const unsigned char *cb,
                                const unsigned char *cr, int lumPitch,
                                int cbPitch, int crPitch, int width, int height);
ZTV_PUBLIC void Yv12ToUyvy(unsigned char *dst, int dstPitch,
                           const unsigned char *lum, const unsigned char *cb,
                           const unsigned char *cr, int lumPitch, int cbPitch,
                           int crPitch, int width, int height);
// The same bytes sixteen pixels a step; sizes that are not whole steps
// (width not a multiple of 16, odd height) go to Yv12ToUyvy.
ZTV_PUBLIC void Yv12ToUyvyVector(unsigned char *dst, int dstPitch,
                                 const unsigned char *lum, const unsigned char *cb,
                                 const unsigned char *cr, int lumPitch, int cbPitch,
                                 int crPitch, int width, int height);
ZTV_PUBLIC Yv12ToUyvyFunc GetYv12ToUyvy(void);

// UYVY to 4:2:0, whole 2 x 2 blocks: the chroma of a block is the mean of
// its two rows, rounded down.
using UyvyToYv12Func = void (*)(unsigned char *lum, unsigned char *cb,
                                unsigned char *cr, int lumPitch, int cbPitch,
                                int crPitch, const unsigned char *src,
                                int srcPitch, int width, int height);
ZTV_PUBLIC void UyvyToYv12(unsigned char *lum, unsigned char *cb, unsigned char *cr,
                           int lumPitch, int cbPitch, int crPitch,
                           const unsigned char *src, int srcPitch,
                           int width, int height);
ZTV_PUBLIC UyvyToYv12Func GetUyvyToYv12(void);

#endif // YUV2RGB_H
