#include "zorvavutil.h"

#include <QMutex>
#include <QMutexLocker>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace
{
QMutex      s_swsLock;
SwsContext *s_swsContext {nullptr};
}

int zorv_sws_img_convert(AVFrame *dst, AVPixelFormat dstFmt,
                         const AVFrame *src, AVPixelFormat srcFmt,
                         int width, int height)
{
    if (!dst || !src || width <= 0 || height <= 0)
        return -1;

    QMutexLocker locker(&s_swsLock);
    // The context is kept between calls: consecutive frames of one stream
    // share their formats and size, and building a context is costly.
    s_swsContext = sws_getCachedContext(s_swsContext, width, height, srcFmt,
                                        width, height, dstFmt, SWS_FAST_BILINEAR,
                                        nullptr, nullptr, nullptr);
    if (!s_swsContext)
        return -1;
    return sws_scale(s_swsContext, src->data, src->linesize, 0, height,
                     dst->data, dst->linesize);
}

QString decoder_family_name(ZorvCodecID id)
{
    return get_decoder_name(id);
}
