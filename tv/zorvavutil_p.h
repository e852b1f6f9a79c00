#ifndef ZORVAVUTIL_P_H
#define ZORVAVUTIL_P_H

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;
struct SwsFilter;

// How zorv_sws_img_convert gets its scaler context: the scaler's own
// sws_getCachedContext unless a test puts something in its place to watch
// the contexts come and go.
using SwsContextGetter = SwsContext *(*)(SwsContext *context,
                                         int srcW, int srcH, AVPixelFormat srcFormat,
                                         int dstW, int dstH, AVPixelFormat dstFormat,
                                         int flags, SwsFilter *srcFilter,
                                         SwsFilter *dstFilter, const double *param);

// Installs getter (null: the scaler's own) and returns the one it replaces.
SwsContextGetter zorv_sws_set_context_getter(SwsContextGetter getter);

#endif // ZORVAVUTIL_P_H
