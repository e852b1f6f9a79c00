#include "zorvavutil.h"
#include "zorvavutil_p.h"

#include <QMutex>
#include <QMutexLocker>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "logging/zorvlogging.h"

namespace
{
SwsContext      *s_swsContext {nullptr};
SwsContextGetter s_swsGetter {sws_getCachedContext};

// One conversion at a time: the context is shared by every caller. Made on
// first use, so that a caller from another library's static set-up finds it.
QMutex &SwsLock(void)
{
    static QMutex s_lock;
    return s_lock;
}
} // namespace

SwsContextGetter zorv_sws_set_context_getter(SwsContextGetter getter)
{
    QMutexLocker locker(&SwsLock());
    SwsContextGetter previous = s_swsGetter;
    s_swsGetter = getter ? getter : sws_getCachedContext;
    return previous;
}

int zorv_sws_img_convert(AVFrame *dst, AVPixelFormat dstFmt,
                         const AVFrame *src, AVPixelFormat srcFmt,
                         int width, int height)
{
    if (!dst || !src)
    {
        LOG(VB_GENERAL, LOG_ERR, "zorv_sws_img_convert: no picture given");
        return -1;
    }

    QMutexLocker locker(&SwsLock());
    // The scaler hands back the context it was given while the parameters
    // match, and frees it and makes a new one when they do not; either way
    // its answer is the only pointer still valid, null included.
    s_swsContext = s_swsGetter(s_swsContext, width, height, srcFmt,
                               width, height, dstFmt, SWS_FAST_BILINEAR,
                               nullptr, nullptr, nullptr);
    if (!s_swsContext)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "zorv_sws_img_convert: Cannot initialize the image conversion context");
        return -1;
    }
    int rows = sws_scale(s_swsContext, src->data, src->linesize, 0, height,
                         dst->data, dst->linesize);
    if (rows < 0)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("zorv_sws_img_convert: the scaler failed (%1)").arg(rows));
        return -1;
    }
    return 0;
}

QString decoder_family_name(ZorvCodecID id)
{
    return get_decoder_name(id);
}
