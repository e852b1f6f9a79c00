#ifndef ZORVAVUTIL_H
#define ZORVAVUTIL_H

// Small helpers between the media libraries and the video output: picture
// conversion with one shared scaler, and the codec families of ZorvCodecID.

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include <QString>

#include "zorvcodecid.h"
#include "zorvtvexp.h"

struct AVFrame;

// Converts a width x height picture between pixel formats through one
// cached scaler context, under its own lock; the frames' data and line
// sizes must already describe buffers of that size. Returns the scaler's
// result: the output height, or negative on failure.
ZTV_PUBLIC int zorv_sws_img_convert(AVFrame *dst, AVPixelFormat dstFmt,
                                    const AVFrame *src, AVPixelFormat srcFmt,
                                    int width, int height);

// The decoder's name for its codec's family; the same as get_decoder_name.
ZTV_PUBLIC QString decoder_family_name(ZorvCodecID id);

#endif // ZORVAVUTIL_H
