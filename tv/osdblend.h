#ifndef OSDBLEND_H
#define OSDBLEND_H

// Writers of a software-composed on-screen display into decoded frames.
// The OSD image is frame-sized, 32 bits a pixel, premultiplied, and holds
// Y'CbCr instead of RGB: luma in the red byte, Cb in the green byte, Cr in
// the blue byte, alpha in the alpha byte. Rectangles run from (left, top)
// up to but excluding (right, bottom); callers clip them to the image.

#include <QSize>

#include "zorvtvexp.h"

class QImage;
struct VideoFrame_;

// Blends the image's rectangle into the same place of a YV12 frame: luma
// per pixel with its alpha, chroma per 2 x 2 block with the block's mean
// alpha, through the frame's pitches and offsets. A rectangle with an odd
// side is refused with an error and leaves the frame as it was.
ZTV_PUBLIC void yuv888_to_yv12(VideoFrame_ *frame, const QImage *image,
                               int left, int top, int right, int bottom);

// Writes the rectangle as one 4-bit intensity and one 4-bit alpha per
// byte into dest, a buffer of dstSize.width() x dstSize.height() bytes with
// rows of dstSize.width() bytes: intensity x 16 + alpha when
// intensityFirst (IA44), alpha x 16 + intensity otherwise (AI44). The
// luma is dithered down to 4 bits. Callers clear dest to zero before
// writing the rectangles of one composition.
ZTV_PUBLIC void yuv888_to_i44(unsigned char *dest, const QImage *image,
                              QSize dstSize, int left, int top, int right,
                              int bottom, bool intensityFirst);

#endif // OSDBLEND_H
