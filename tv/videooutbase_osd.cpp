// The software OSD: drawn into a YUVA image the size of the OSD area and
// blended into frames that the renderer shows from memory.
#include "videooutbase.h"

#include <algorithm>
#include <cstring>

#include <QImage>
#include <QRegion>

#include "logging/zorvlogging.h"
#include "osd.h"
#include "osdblend.h"
#include "visualisations/videovisual.h"
#include "zorvimage.h"
#include "zorvpainter_yuva.h"

#define LOC QString("VideoOutput: ")

bool VideoOutput::DisplayOSD(VideoFrame_ *frame, OSD *osd)
{
    if (!osd || !frame)
        return false;

    if (m_itvResizeOn)
        ResizeVideo(frame);

    if (!m_osdPainter)
        m_osdPainter = new ZorvYUVAPainter();

    const QSize osdSize = GetTotalOSDBounds().size();
    if (m_osdImage && osdSize != m_osdImage->size())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "OSD size changed.");
        m_osdImage->DecrRef();
        m_osdImage = nullptr;
    }

    if (!m_osdImage)
    {
        m_osdImage = m_osdPainter->GetFormatImage();
        if (!m_osdImage)
            return false;
        QImage blank(osdSize, QImage::Format_ARGB32_Premultiplied);
        m_osdImage->Assign(blank);
        m_osdImage->ConvertToYUV();
        m_osdPainter->Clear(m_osdImage, QRegion(QRect(QPoint(0, 0), osdSize)));
        LOG(VB_GENERAL, LOG_INFO, LOC + "Created YV12 OSD.");
    }

    if (m_visualiser)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Visualiser not supported here");
        m_visualiser->Draw(QRect(), nullptr, nullptr);
    }

    // YV12 chroma covers 2 x 2 blocks and the vector blend 8 pixels at a
    // time, so the OSD reports its areas in whole blocks of that.
    const bool yv12 = frame->codec == FMT_YV12;
    QRegion changed;
    QRegion visible = osd->Draw(m_osdPainter, m_osdImage, osdSize, changed,
                                yv12 ? 8 : 0, yv12 ? 2 : 0);

    if (visible.isEmpty())
        return false;
    if (changed.isEmpty() && !yv12)
        return true;

    // Cut to the image, and to the frame too: a frame smaller than the OSD
    // area (a shrunk picture) must not be written past its end.
    const int width = std::min(m_osdImage->width(), frame->width);
    const int height = std::min(m_osdImage->height(), frame->height);
    bool subpictureCleared = false;
    for (const QRect &r : visible)
    {
        const int left = std::clamp(r.left(), 0, width);
        const int top = std::clamp(r.top(), 0, height);
        const int right = std::min(r.left() + r.width(), width);
        const int bottom = std::min(r.top() + r.height(), height);
        if (right <= left || bottom <= top)
            continue;

        if (yv12)
        {
            yuv888_to_yv12(frame, m_osdImage, left, top, right, bottom);
        }
        else if (frame->codec == FMT_AI44 || frame->codec == FMT_IA44)
        {
            if (!subpictureCleared && frame->buf)
            {
                std::memset(frame->buf, 0,
                            static_cast<size_t>(frame->width) *
                                static_cast<size_t>(frame->height));
                subpictureCleared = true;
            }
            yuv888_to_i44(frame->buf, m_osdImage,
                          QSize(frame->width, frame->height), left, top,
                          right, bottom, frame->codec == FMT_IA44);
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Display OSD: Frame format not supported.");
        }
    }
    return true;
}
