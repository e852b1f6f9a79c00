#ifndef YUV888BLEND_P_H
#define YUV888BLEND_P_H

// The two routines that blend a YUVA on-screen display image into a YV12
// frame. The image holds one premultiplied 32-bit pixel per frame pixel:
// Cr in byte 0, Cb in byte 1, luma in byte 2 and alpha in byte 3. The
// rectangle runs from (left, top) up to but excluding (right, bottom) and
// must be even on every side and lie inside both the image and the frame:
// callers check that (see yuv888_to_yv12).

class QImage;
struct VideoFrame_;

// Luma per pixel with its alpha, chroma per 2 x 2 block with the block's
// mean alpha; every sum keeps its low eight bits.
void yuv888_blend_plain(VideoFrame_ *frame, const QImage *image,
                        int left, int top, int right, int bottom);

// The same blend eight pixels at a time, with sums saturating at 255; left
// and right must be multiples of 8.
void yuv888_blend_vector(VideoFrame_ *frame, const QImage *image,
                         int left, int top, int right, int bottom);

// The bytes of yuv888_blend_vector, computed one pixel at a time: the
// vector routine's reference, and what it runs as without SIMD.
void yuv888_blend_vector_scalar(VideoFrame_ *frame, const QImage *image,
                                int left, int top, int right, int bottom);

#endif // YUV888BLEND_P_H
