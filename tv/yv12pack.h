#ifndef YV12PACK_H
#define YV12PACK_H

// Packing of YV12 frames for the OpenGL video path, which converts colours
// on the GPU from a BGRA texture: one 4-byte texel a pixel, in memory order
// (Cr, 255, Cb, Y'), so that blue = Cr, green = 1, red = Cb and alpha = Y'.
// The destination holds size.width() x size.height() texels, rows without
// padding. The planes lie at src + offsets[i] with rows of pitches[i]
// bytes: Y' full size, Cb (1) and Cr (2) half width and half height.

#include <QSize>

#include "zorvtvexp.h"

// Each chroma row serves the two picture rows it covers. Writes nothing
// when the width or the height is odd.
ZTV_PUBLIC void PackProgressiveFrame(const unsigned char *src, unsigned char *dst,
                                     const int offsets[3], const int pitches[3],
                                     QSize size);

// Keeps the two fields' chroma apart: chroma rows of one parity belong to
// one field, and each picture row weighs the nearer chroma row of its own
// field 3 : 1 against the farther one. Writes nothing when the height is
// not a multiple of 4 or the width is odd.
ZTV_PUBLIC void PackInterlacedFrame(const unsigned char *src, unsigned char *dst,
                                    const int offsets[3], const int pitches[3],
                                    QSize size);

#endif // YV12PACK_H
