#include "osdblend.h"

#include <cstddef>

#include <QImage>

#include "logging/zorvlogging.h"
#include "osddither_p.h"
#include "videoframe.h"
#include "yuv888blend_p.h"

namespace
{
// True when the rectangle lies inside width x height; logs why not.
bool InsideOf(const char *what, int width, int height,
              int left, int top, int right, int bottom)
{
    if (left >= 0 && top >= 0 && right <= width && bottom <= height)
        return true;
    LOG(VB_GENERAL, LOG_ERR,
        QString("OSD rectangle (%1, %2)-(%3, %4) lies outside the %5 (%6x%7)")
            .arg(left).arg(top).arg(right).arg(bottom).arg(what)
            .arg(width).arg(height));
    return false;
}

bool UsableImage(const QImage *image)
{
    if (image && !image->isNull() && image->depth() == 32)
        return true;
    LOG(VB_GENERAL, LOG_ERR, "OSD image missing or not 32 bits a pixel");
    return false;
}
} // namespace

void yuv888_to_yv12(VideoFrame_ *frame, const QImage *image,
                    int left, int top, int right, int bottom)
{
    if (((left | top | right | bottom) & 1) != 0)
    {
        LOG(VB_GENERAL, LOG_ERR, "OSD image size is odd. This shouldn't happen.");
        return;
    }
    if (right <= left || bottom <= top)
        return;
    // The caller clips to the image; the checks below only keep a wrong
    // rectangle or frame from writing outside the buffers.
    if (!frame || !frame->buf || frame->codec != FMT_YV12)
    {
        LOG(VB_GENERAL, LOG_ERR, "OSD blend needs a YV12 frame with a buffer");
        return;
    }
    if (!UsableImage(image) ||
        !InsideOf("image", image->width(), image->height(), left, top, right, bottom) ||
        !InsideOf("frame", frame->width, frame->height, left, top, right, bottom))
        return;

    if ((left & 7) == 0 && (right & 7) == 0)
    {
        yuv888_blend_vector(frame, image, left, top, right, bottom);
        return;
    }
    LOG(VB_GENERAL, LOG_WARNING,
        "MMX available but image not MMX aligned. This shouldn't happen.");
    yuv888_blend_plain(frame, image, left, top, right, bottom);
}

void yuv888_to_i44(unsigned char *dest, const QImage *image, QSize dstSize,
                   int left, int top, int right, int bottom, bool intensityFirst)
{
    if (right <= left || bottom <= top)
        return;
    if (!dest || !UsableImage(image) ||
        !InsideOf("image", image->width(), image->height(), left, top, right, bottom) ||
        !InsideOf("subpicture", dstSize.width(), dstSize.height(),
                  left, top, right, bottom))
        return;

    const int dstWidth = dstSize.width();
    for (int r = top; r < bottom; ++r)
    {
        const uchar *src = image->constScanLine(r);
        const uint8_t *dither = kOsdDither[r % kOsdDitherSize];
        unsigned char *out = dest + static_cast<ptrdiff_t>(r) * dstWidth;
        for (int c = left; c < right; ++c)
        {
            const uchar *px = src + 4 * c;
            // Luma plus a quarter of the dither, 0 to 270, folded onto 0 to 15.
            int v = px[2] + dither[c % kOsdDitherSize] / 4;
            int intensity = (v - (v >> 4)) >> 4;
            int alpha = px[3] >> 4;
            out[c] = static_cast<unsigned char>(
                intensityFirst ? (intensity << 4) | alpha : (alpha << 4) | intensity);
        }
    }
}
