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

// Converts a width x height picture from srcFmt to dstFmt at the same size
// through the media library's scaler, for every caller in the process: one
// scaler context is shared, kept while the formats and size stay those of
// the previous call, and all calls are serialised by one lock. The frames'
// data and line sizes must already describe buffers of that size. Returns
// 0, or -1 when the scaler cannot convert (the destination is then left
// as it was).
ZTV_PUBLIC int zorv_sws_img_convert(AVFrame *dst, AVPixelFormat dstFmt,
                                    const AVFrame *src, AVPixelFormat srcFmt,
                                    int width, int height);

// The decoder's name for its codec's family; the same as get_decoder_name.
ZTV_PUBLIC QString decoder_family_name(ZorvCodecID id);

#endif // ZORVAVUTIL_H
