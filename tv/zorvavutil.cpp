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

int codec_family_offset(AVCodecID codecId)
{
    switch (codecId)
    {
        case AV_CODEC_ID_MPEG1VIDEO: return 1;
        case AV_CODEC_ID_MPEG2VIDEO: return 2;
        case AV_CODEC_ID_H263:       return 3;
        case AV_CODEC_ID_MPEG4:      return 4;
        case AV_CODEC_ID_H264:       return 5;
        case AV_CODEC_ID_VC1:        return 6;
        case AV_CODEC_ID_WMV3:       return 7;
        case AV_CODEC_ID_VP8:        return 8;
        default:                     return 0;
    }
}

QString decoder_family_name(ZorvCodecID id)
{
    if (id >= kCodec_MPEG1_VDPAU && id < kCodec_VDPAU_END)
        return "vdpau";
    if (id >= kCodec_MPEG1_VAAPI && id < kCodec_VAAPI_END)
        return "vaapi";
    if (id >= kCodec_MPEG1_DXVA2 && id < kCodec_DXVA2_END)
        return "dxva2";
    return "ffmpeg";
}
