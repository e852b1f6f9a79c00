#ifndef MATRIXDOWNMIX_H
#define MATRIXDOWNMIX_H

#include "zorvexp.h"

// Mixes interleaved float frames of up to 8 channels down to stereo or
// 5.1. Returns the frame count, or -1 when the counts have no matrix.
ZORV_PUBLIC int MatrixDownmix(int channels_in, int channels_out, float *dst,
                              const float *src, int frames);

#endif // MATRIXDOWNMIX_H
