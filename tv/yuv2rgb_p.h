#ifndef YUV2RGB_P_H
#define YUV2RGB_P_H

// The bytes of the vector 4:2:0 to RGB converters, computed one pixel at a
// time with the same 16-bit arithmetic: their reference, and what they run
// as without SIMD. Same arguments and size rules as Yuv420ToRgb565 and
// Yuv420ToArgb32.
void Yuv420ToRgb565Plain(unsigned char *image, const unsigned char *lum,
                         const unsigned char *cb, const unsigned char *cr,
                         int width, int height, int dstPitch,
                         int lumPitch, int chromaPitch, int alpha);
void Yuv420ToArgb32Plain(unsigned char *image, const unsigned char *lum,
                         const unsigned char *cb, const unsigned char *cr,
                         int width, int height, int dstPitch,
                         int lumPitch, int chromaPitch, int alpha);

#endif // YUV2RGB_P_H
