// What the video output places on the screen: OSD and interactive-TV
// geometry, picture-in-picture and the interactive-TV resize drawn into
// frame memory, the visualiser hooks, frame copies and the measurement of
// the display.
#include "videooutbase.h"

extern "C" {
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include <QApplication>
#include <QTransform>

#include "core/zorvcorecontext.h"
#include "displayres.h"
#include "logging/zorvlogging.h"
#include "videodisplayprofile.h"
#include "visualisations/videovisual.h"
#include "zorvdisplay.h"
#include "zorvmainwindow.h"
#include "zorvplayer.h"

#define LOC QString("VideoOutput: ")

// PiP border: width in pixels and colour.
static constexpr int kPIPBorder = 10;
static constexpr unsigned char kPIPBorderY = 20;
static constexpr unsigned char kPIPBorderU = 0;
static constexpr unsigned char kPIPBorderV = 200;

namespace
{
// Copies rows [first_row, src_h) of a w-byte wide source plane to (x, y)
// of a destination plane, cut to the destination: nothing lands left of
// or above it, right of dst_w or below dst_h.
void CopyPlaneClipped(unsigned char *dst, int dst_pitch, int dst_w, int dst_h,
                      int x, int y, const unsigned char *src, int src_pitch,
                      int w, int src_h, int first_row)
{
    if (!dst || !src || x < 0 || y < 0 || x >= dst_w)
        return;
    const int bytes = std::min(w, dst_w - x);
    if (bytes <= 0)
        return;
    for (int row = first_row; row < src_h && y + row < dst_h; ++row)
    {
        std::memcpy(dst + (y + row) * dst_pitch + x, src + row * src_pitch,
                    static_cast<size_t>(bytes));
    }
}

// The main window's geometry, when this program has one.
QRect MainWindowGeometry(void)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return {};
    ZorvMainWindow *window = GetZorvMainWindow();
    return window ? window->geometry() : QRect();
}

int RoundHalfUp(float value)
{
    return static_cast<int>(value + 0.5F);
}
} // namespace

// ---- geometry

void VideoOutput::GetOSDBounds(QRect &total, QRect &visible,
                               float &visible_aspect, float &font_scaling,
                               float theme_aspect) const
{
    total = GetTotalOSDBounds();
    visible = GetVisibleOSDBounds(visible_aspect, font_scaling, theme_aspect);
}

QRect VideoOutput::GetVisibleOSDBounds(float &visible_aspect,
                                       float &font_scaling,
                                       float theme_aspect) const
{
    if (!HasFullScreenOSD())
        return m_window.GetVisibleOSDBounds(visible_aspect, font_scaling,
                                            theme_aspect);

    // Whole words and whole chroma rows for the OSD's scalers.
    QRect dvr = m_window.GetDisplayVisibleRect();
    QSize size(dvr.width() & ~3, dvr.height() & ~1);

    float pixelAdj = 1.0F;
    if (size.width() != 0 && size.height() != 0)
    {
        pixelAdj = GetDisplayAspect() * static_cast<float>(size.height()) /
                   static_cast<float>(size.width());
    }
    visible_aspect = theme_aspect / pixelAdj;
    font_scaling = 1.0F;
    return {QPoint(0, 0), size};
}

QRect VideoOutput::GetTotalOSDBounds(void) const
{
    if (!HasFullScreenOSD())
        return m_window.GetTotalOSDBounds();
    QRect dvr = m_window.GetDisplayVisibleRect();
    return {QPoint(0, 0), QSize(dvr.width() & ~3, dvr.height() & ~1)};
}

QRect VideoOutput::GetInteractiveTVBounds(void) const
{
    if (!HasFullScreenOSD())
        return m_window.GetTotalOSDBounds();
    QRect dvr = m_window.GetDisplayVideoRect();
    return {dvr.left() & ~1, dvr.top() & ~1, dvr.width() & ~1,
            dvr.height() & ~1};
}

QRect VideoOutput::GetImageRect(const QRect &rect, QRect *display)
{
    float dummy = 0.0F;
    QRect visibleOsd = GetVisibleOSDBounds(dummy, dummy, 0.0F);

    // Bitmaps are authored for the nominal frame of the video's class.
    const QSize dispDim = m_window.GetVideoDispDim();
    const int imageHeight = dispDim.height();
    int imageWidth = 1920;
    if (imageHeight <= 576)
        imageWidth = 720;
    else if (imageHeight <= 720)
        imageWidth = 1280;
    if (imageHeight <= 0 || dispDim.width() <= 0)
        return rect;

    const float imageAspect = static_cast<float>(imageWidth) /
                              static_cast<float>(imageHeight);
    const float pixelAspect = static_cast<float>(dispDim.width()) /
                              static_cast<float>(dispDim.height());

    QRect rect1 = rect;
    if (display && display->isValid())
    {
        QTransform m0 = QTransform::fromScale(
            static_cast<qreal>(imageWidth) / display->width(),
            static_cast<qreal>(imageHeight) / display->height());
        rect1 = m0.mapRect(rect1);
        rect1.translate(display->left(), display->top());
    }
    QRect result = rect1;

    if (!HasFullScreenOSD())
    {
        float hscale = pixelAspect / imageAspect;
        if (hscale < 0.99F || hscale > 1.01F)
        {
            // Scaled about the origin: the width as it was, not as moving
            // the left edge left it.
            const int width = result.width();
            result.setLeft(RoundHalfUp(static_cast<float>(result.left()) * hscale));
            result.setWidth(RoundHalfUp(static_cast<float>(width) * hscale));
        }
        result.translate(-visibleOsd.left(), -visibleOsd.top());
        return result;
    }

    QRect dvr = m_window.GetDisplayVideoRect();
    QRect vr = m_window.GetVideoRect();
    float hscale = imageAspect / pixelAspect;
    if (hscale < 0.99F || hscale > 1.01F)
    {
        const int width = vr.width();
        vr.setLeft(RoundHalfUp(static_cast<float>(vr.left()) * hscale));
        vr.setWidth(RoundHalfUp(static_cast<float>(width) * hscale));
    }
    if (vr.width() <= 0 || vr.height() <= 0)
        return result;

    QTransform m1 = QTransform::fromTranslate(-vr.left(), -vr.top()) *
                    QTransform::fromScale(
                        static_cast<qreal>(imageWidth) / vr.width(),
                        static_cast<qreal>(imageHeight) / vr.height());
    QTransform m2 = QTransform::fromScale(
                        static_cast<qreal>(dvr.width()) / imageWidth,
                        static_cast<qreal>(dvr.height()) / imageHeight) *
                    QTransform::fromTranslate(dvr.left(), dvr.top());
    return m2.mapRect(m1.mapRect(result));
}

QRect VideoOutput::GetSafeRect(void)
{
    static constexpr float kSafeMargin = 0.05F;
    float dummy = 0.0F;
    QRect result = GetVisibleOSDBounds(dummy, dummy, 1.0F);
    int dx = static_cast<int>(static_cast<float>(result.width()) * kSafeMargin);
    int dy = static_cast<int>(static_cast<float>(result.height()) * kSafeMargin);
    return {result.left() + dx, result.top() + dy,
            result.width() - 2 * dx, result.height() - 2 * dy};
}

// ---- picture-in-picture

void VideoOutput::ShowPIPs(VideoFrame_ *frame, const PIPMap &pip_players)
{
    for (auto it = pip_players.cbegin(); it != pip_players.cend(); ++it)
        ShowPIP(frame, it.key(), *it);
}

void VideoOutput::ShowPIP(VideoFrame_ *frame, ZorvPlayer *pip_player,
                          PIPLocation location)
{
    if (!pip_player)
        return;

    const float videoAspect = m_window.GetVideoAspect();
    int pipVideoWidth = 0;
    int pipVideoHeight = 0;
    VideoFrame_ *pipImage = pip_player->GetCurrentFrame(pipVideoWidth,
                                                        pipVideoHeight);
    const bool pipActive = pip_player->IsPIPActive();
    const bool pipVisible = pip_player->IsPIPVisible();
    const float pipVideoAspect = pip_player->GetVideoAspect();

    if (pipVideoAspect <= 0.0F || videoAspect <= 0.0F || !frame ||
        frame->width <= 0 || frame->height <= 0 || !frame->buf ||
        !pipImage || !pipImage->buf || pipImage->codec != FMT_YV12 ||
        pipImage->width <= 0 || pipImage->height <= 0 || !pipVisible)
    {
        pip_player->ReleaseCurrentFrame(pipImage);
        return;
    }

    QRect position = GetPIPRect(location, pip_player, true);
    m_pipWantedSize = position.size();

    // The scaler reads the frame it is given, so it is sized by that
    // frame and not by what the player reports.
    const QSize pipSize(pipImage->width, pipImage->height);
    if (m_pipWantedSize != pipSize)
    {
        DoPipResize(pipSize.width(), pipSize.height());

        std::memset(&m_pipImage, 0, sizeof(m_pipImage));

        if (m_pipScaled && m_pipScaler)
        {
            const int outW = m_pipOutSize.width();
            const int outH = m_pipOutSize.height();
            const uint8_t *src[4] = {
                pipImage->buf + pipImage->offsets[0],
                pipImage->buf + pipImage->offsets[1],
                pipImage->buf + pipImage->offsets[2], nullptr};
            const int srcStride[4] = {pipImage->pitches[0],
                                      pipImage->pitches[1],
                                      pipImage->pitches[2], 0};
            uint8_t *dst[4] = {m_pipScaled, m_pipScaled + outW * outH,
                               m_pipScaled + outW * outH +
                                   (outW >> 1) * (outH >> 1),
                               nullptr};
            const int dstStride[4] = {outW, outW >> 1, outW >> 1, 0};
            sws_scale(m_pipScaler, src, srcStride, 0, pipImage->height, dst,
                      dstStride);

            unsigned char *shown = m_pipScaled;
            if (pipActive)
            {
                // The active PiP gets a frame; the picture keeps its size,
                // so its right and bottom edges fall away.
                unsigned char *framed[3] = {
                    m_pipFramed, m_pipFramed + outW * outH,
                    m_pipFramed + outW * outH + (outW >> 1) * (outH >> 1)};
                const unsigned char colour[3] = {kPIPBorderY, kPIPBorderU,
                                                 kPIPBorderV};
                for (int plane = 0; plane < 3; ++plane)
                {
                    const int w = plane ? outW >> 1 : outW;
                    const int h = plane ? outH >> 1 : outH;
                    const int border = plane ? kPIPBorder / 2 : kPIPBorder;
                    std::memset(framed[plane], colour[plane],
                                static_cast<size_t>(w) * static_cast<size_t>(h));
                    CopyPlaneClipped(framed[plane], w, w - border,
                                     h - border, border, border, dst[plane],
                                     dstStride[plane], w, h, 0);
                }
                shown = m_pipFramed;
            }

            init_video_frame(&m_pipImage, FMT_YV12, shown, outW, outH,
                             outW * outH * 3 / 2);
        }
    }

    // Only a PiP placed inside the main picture is drawn; it is cut at the
    // frame's right and bottom edges, as a window on a larger screen may
    // place it beyond a small frame altogether.
    if (position.left() >= 0 && position.top() >= 0 && m_pipImage.buf)
    {
        const int px = position.left();
        const int py = position.top();
        for (int plane = 0; plane < 3; ++plane)
        {
            const bool chroma = plane != 0;
            const int srcW = chroma ? m_pipImage.width >> 1 : m_pipImage.width;
            const int srcH = chroma ? m_pipImage.height >> 1 : m_pipImage.height;
            const int dstW = chroma ? frame->width >> 1 : frame->width;
            const int dstH = chroma ? frame->height >> 1 : frame->height;
            CopyPlaneClipped(frame->buf + frame->offsets[plane],
                             frame->pitches[plane], dstW, dstH,
                             chroma ? px >> 1 : px, chroma ? py >> 1 : py,
                             m_pipImage.buf + m_pipImage.offsets[plane],
                             m_pipImage.pitches[plane], srcW, srcH, 2);
        }
    }

    pip_player->ReleaseCurrentFrame(pipImage);
}

void VideoOutput::DoPipResize(int pip_width, int pip_height)
{
    QSize vidSize(pip_width, pip_height);
    if (vidSize == m_pipWantedSize)
        return;

    ShutdownPipResize();

    m_pipInSize = vidSize;
    m_pipOutSize = m_pipWantedSize;
    if (m_pipOutSize.width() <= 0 || m_pipOutSize.height() <= 0 ||
        pip_width <= 0 || pip_height <= 0)
        return;

    // A little spare: the scaler writes whole chroma samples of odd sizes.
    const size_t size = static_cast<size_t>(m_pipOutSize.width()) *
                            static_cast<size_t>(m_pipOutSize.height()) * 3 / 2 +
                        static_cast<size_t>(m_pipOutSize.width()) + 64;
    m_pipScaled = static_cast<unsigned char *>(av_malloc(size));
    m_pipFramed = static_cast<unsigned char *>(av_malloc(size));

    m_pipScaler = sws_getCachedContext(
        nullptr, m_pipInSize.width(), m_pipInSize.height(), AV_PIX_FMT_YUV420P,
        m_pipOutSize.width(), m_pipOutSize.height(), AV_PIX_FMT_YUV420P,
        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
}

void VideoOutput::ShutdownPipResize(void)
{
    av_freep(&m_pipScaled);
    av_freep(&m_pipFramed);
    if (m_pipScaler)
    {
        sws_freeContext(m_pipScaler);
        m_pipScaler = nullptr;
    }
    m_pipInSize = QSize(0, 0);
    m_pipOutSize = QSize(0, 0);
}

// ---- interactive-TV video resize

void VideoOutput::SetVideoResize(const QRect &video_rect)
{
    if (!video_rect.isValid() || video_rect.width() <= 0 ||
        video_rect.height() <= 0 || video_rect.left() < 0 ||
        video_rect.top() < 0)
    {
        ShutdownVideoResize();
        m_itvResizeRect = QRect();
        return;
    }
    m_itvResizeOn = true;
    m_itvResizeRect = video_rect;
}

void VideoOutput::ResizeVideo(VideoFrame_ *frame)
{
    if (!frame || m_itvResizeRect.isNull() || frame->codec != FMT_YV12 ||
        !frame->buf)
        return;

    const QRect resize = m_itvResizeRect;
    const QSize frameDim(frame->width, frame->height);
    auto abort = [this]()
    {
        ShutdownVideoResize();
        m_itvResizeRect = QRect();
    };

    // Measured to the rectangle's far edges, so no row it fills runs past
    // the frame.
    if (resize.left() + resize.width() > frameDim.width() ||
        resize.top() + resize.height() > frameDim.height() ||
        resize.width() > frameDim.width() ||
        resize.height() > frameDim.height() ||
        (resize.topLeft() == QPoint(0, 0) && resize.size() == frameDim))
    {
        abort();
        return;
    }

    DoVideoResize(frameDim, resize.size());
    if (!m_itvBuffer || !m_itvScaler)
    {
        abort();
        return;
    }

    const int outW = m_itvOutSize.width();
    const int outH = m_itvOutSize.height();
    const int chromaW = (outW + 1) / 2;
    const int chromaH = (outH + 1) / 2;
    const uint8_t *src[4] = {frame->buf + frame->offsets[0],
                             frame->buf + frame->offsets[1],
                             frame->buf + frame->offsets[2], nullptr};
    const int srcStride[4] = {frame->pitches[0], frame->pitches[1],
                              frame->pitches[2], 0};
    uint8_t *dst[4] = {m_itvBuffer, m_itvBuffer + outW * outH,
                       m_itvBuffer + outW * outH + chromaW * chromaH, nullptr};
    const int dstStride[4] = {outW, chromaW, chromaW, 0};
    sws_scale(m_itvScaler, src, srcStride, 0, frame->height, dst, dstStride);

    // Written through the frame's own layout: its rows may be wider than
    // the picture.
    for (int plane = 0; plane < 3; ++plane)
    {
        const bool chroma = plane != 0;
        CopyPlaneClipped(frame->buf + frame->offsets[plane],
                         frame->pitches[plane],
                         chroma ? frame->width >> 1 : frame->width,
                         chroma ? frame->height >> 1 : frame->height,
                         chroma ? resize.left() >> 1 : resize.left(),
                         chroma ? resize.top() >> 1 : resize.top(),
                         dst[plane], dstStride[plane],
                         chroma ? outW >> 1 : outW,
                         chroma ? outH >> 1 : outH, 0);
    }
}

void VideoOutput::DoVideoResize(const QSize &in_dim, const QSize &out_dim)
{
    if (in_dim == m_itvInSize && out_dim == m_itvOutSize)
        return;

    ShutdownVideoResize();

    m_itvResizeOn = true;
    m_itvInSize = in_dim;
    m_itvOutSize = out_dim;
    if (out_dim.width() <= 0 || out_dim.height() <= 0 || in_dim.width() <= 0 ||
        in_dim.height() <= 0)
        return;

    const size_t chroma = static_cast<size_t>((out_dim.width() + 1) / 2) *
                          static_cast<size_t>((out_dim.height() + 1) / 2);
    const size_t size = static_cast<size_t>(out_dim.width()) *
                            static_cast<size_t>(out_dim.height()) +
                        2 * chroma;
    m_itvBuffer = static_cast<unsigned char *>(av_malloc(size));
    m_itvScaler = sws_getCachedContext(
        nullptr, in_dim.width(), in_dim.height(), AV_PIX_FMT_YUV420P,
        out_dim.width(), out_dim.height(), AV_PIX_FMT_YUV420P,
        SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
}

void VideoOutput::ShutdownVideoResize(void)
{
    av_freep(&m_itvBuffer);
    if (m_itvScaler)
    {
        sws_freeContext(m_itvScaler);
        m_itvScaler = nullptr;
    }
    m_itvInSize = QSize(0, 0);
    m_itvOutSize = QSize(0, 0);
    m_itvResizeOn = false;
}

// ---- visualisers

bool VideoOutput::CanVisualise(AudioPlayer *audio, ZorvRender *render)
{
    return VideoVisual::CanVisualise(audio, render);
}

bool VideoOutput::SetupVisualisation(AudioPlayer *audio, ZorvRender *render,
                                     const QString &name)
{
    DestroyVisualisation();
    m_visualiser = VideoVisual::Create(name, audio, render);
    return m_visualiser != nullptr;
}

bool VideoOutput::EnableVisualisation(AudioPlayer *audio, bool enable,
                                      const QString &name)
{
    if (!enable)
    {
        DestroyVisualisation();
        return false;
    }
    return SetupVisualisation(audio, nullptr, name);
}

QString VideoOutput::GetVisualiserName(void)
{
    return m_visualiser ? m_visualiser->Name() : QString("");
}

QStringList VideoOutput::GetVisualiserList(void)
{
    return {};
}

void VideoOutput::DestroyVisualisation(void)
{
    delete m_visualiser;
    m_visualiser = nullptr;
}

// ---- frames

void VideoOutput::CopyFrame(VideoFrame_ *to, const VideoFrame_ *from)
{
    if (!to || !from)
        return;

    to->frameNumber   = from->frameNumber;
    to->disp_timecode = from->disp_timecode;

    if (!to->buf || !from->buf)
        return;

    // Same size: one layout as far as the bytes go, whatever the pitches.
    if (to->size == from->size)
    {
        if (from->size > 0)
            std::memcpy(to->buf, from->buf, static_cast<size_t>(from->size));
        return;
    }

    const int heights[3] = {
        std::min(to->height, from->height),
        std::min(to->height, from->height) >> 1,
        std::min(to->height, from->height) >> 1,
    };
    if (heights[0] < 0)
        return;

    // Equal pitches copy whole planes, but never more rows than the
    // shorter frame holds: the destination may be the smaller one.
    if (to->pitches[0] == from->pitches[0] &&
        to->pitches[1] == from->pitches[1] &&
        to->pitches[2] == from->pitches[2])
    {
        for (int i = 0; i < 3; ++i)
        {
            if (from->pitches[i] <= 0)
                continue;
            std::memcpy(to->buf + to->offsets[i], from->buf + from->offsets[i],
                        static_cast<size_t>(from->pitches[i]) *
                            static_cast<size_t>(heights[i]));
        }
        return;
    }

    for (int i = 0; i < 3; ++i)
    {
        const int rowBytes = std::min(to->pitches[i], from->pitches[i]);
        if (rowBytes <= 0)
            continue;
        for (int row = 0; row < heights[i]; ++row)
        {
            std::memcpy(to->buf + to->offsets[i] + to->pitches[i] * row,
                        from->buf + from->offsets[i] + from->pitches[i] * row,
                        static_cast<size_t>(rowBytes));
        }
    }
}

void VideoOutput::ClearPaddingRows(VideoFrame_ *frame)
{
    if (!frame || !frame->buf || frame->pitches[1] != frame->pitches[2])
        return;

    const int crop = m_window.GetVideoDim().height() -
                     m_window.GetVideoDispDim().height();
    if (crop < 1 || crop > 15)
        return;

    // Counted in eight-byte words from the last whole band of 16 rows
    // that the picture reaches into.
    const int64_t height = frame->height;
    const int64_t band = (height - crop) / 16;
    auto clear = [&](int plane, int64_t words, int64_t start, int value)
    {
        const int64_t from = start + (16 - crop) * (words - start) / 16;
        const int64_t first = frame->offsets[plane] + from * 8;
        const int64_t end = std::min<int64_t>(frame->offsets[plane] + words * 8,
                                              frame->size);
        if (from < 0 || first >= end)
            return;
        std::memset(frame->buf + first, value, static_cast<size_t>(end - first));
    };

    const int64_t pitch = frame->pitches[0];
    clear(0, pitch * height / 8, band * 2 * pitch, 0);
    const int64_t chromaPitch = frame->pitches[1];
    const int64_t chromaWords = chromaPitch * (height / 2) / 8;
    clear(1, chromaWords, band * chromaPitch, 128);
    clear(2, chromaWords, band * chromaPitch, 128);
}

// ---- the display

void VideoOutput::InitDisplayMeasurements(uint width, uint height, bool resize)
{
    DisplayInfo disp = ZorvDisplay::GetDisplayInfo();
    QString source = "Actual";

    // The full size of the screen the video is on.
    QSize pixels = disp.res.expandedTo(m_window.GetScreenGeometry().size());
    if (m_window.UsingGuiSize())
        pixels = MainWindowGeometry().size();
    if (m_modeSwitcher)
        pixels = QSize(m_modeSwitcher->GetWidth(), m_modeSwitcher->GetHeight());

    if (resize)
        MoveResizeWindow(QRect(MainWindowGeometry().topLeft(), pixels));

    // What the user entered beats what the display says of itself.
    if (!m_dbDisplaySize.isEmpty())
    {
        m_window.SetDisplayDim(m_dbDisplaySize);
        source = "Database";
    }
    else
    {
        m_window.SetDisplayDim(disp.size);
    }

    if (m_modeSwitcher)
        ResizeForVideo(width, height);

    const QSize screen = m_window.GetScreenGeometry().size();
    const QSize win = m_window.GetDisplayVisibleRect().size();
    const float pixelAspect = screen.height() > 0
                                  ? static_cast<float>(screen.width()) /
                                        static_cast<float>(screen.height())
                                  : 1.0F;

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Pixel dimensions: Screen %1x%2, window %3x%4")
            .arg(screen.width()).arg(screen.height())
            .arg(win.width()).arg(win.height()));

    QSize dispDim = m_window.GetDisplayDim();
    if (m_window.UsingMultipleScreens())
    {
        source = "Xinerama";
        double aspect = gCoreContext->GetFloatSettingOnHost(
            "XineramaMonitorAspectRatio", gCoreContext->GetHostName(),
            static_cast<double>(pixelAspect));
        if (dispDim.height() <= 0)
            dispDim.setHeight(300);
        dispDim.setWidth(static_cast<int>(dispDim.height() * aspect + 0.5));
    }

    if (dispDim.isEmpty())
    {
        source = "Guessed!";
        LOG(VB_GENERAL, LOG_WARNING, LOC + "Physical size of display unknown."
            "\n\t\t\tAssuming 17\" monitor with square pixels.");
        dispDim = QSize(static_cast<int>(pixelAspect * 300 + 0.5F), 300);
    }

    float aspect = static_cast<float>(dispDim.width()) /
                   static_cast<float>(dispDim.height());
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("%1 display dimensions: %2x%3 mm  Aspect: %4")
            .arg(source).arg(dispDim.width()).arg(dispDim.height())
            .arg(static_cast<double>(aspect)));

    m_monitorPixels = screen;
    m_monitorMm = dispDim;

    // Scaled to the part of the screen the window covers.
    if (screen.width() > 0 && screen.height() > 0)
    {
        dispDim = QSize(dispDim.width() * win.width() / screen.width(),
                        dispDim.height() * win.height() / screen.height());
    }
    aspect = dispDim.height() > 0 ? static_cast<float>(dispDim.width()) /
                                        static_cast<float>(dispDim.height())
                                  : aspect;
    m_window.SetDisplayDim(dispDim);
    m_window.SetDisplayAspect(aspect);
    if (m_modeSwitcher)
        m_window.SetDisplayAspect(static_cast<float>(m_modeSwitcher->GetAspectRatio()));

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Estimated window dimensions: %1x%2 mm  Aspect: %3")
            .arg(m_window.GetDisplayDim().width())
            .arg(m_window.GetDisplayDim().height())
            .arg(static_cast<double>(m_window.GetDisplayAspect())));
}

bool VideoOutput::ResizeForVideo(uint width, uint height)
{
    if (!m_modeSwitcher)
        return false;

    if (width == 0 || height == 0)
    {
        QSize dim = m_window.GetVideoDispDim();
        if (dim.isEmpty())
            return false;
        width = static_cast<uint>(dim.width());
        height = static_cast<uint>(dim.height());
    }

    float rate = m_displayProfile ? m_displayProfile->GetOutput() : 0.0F;
    bool changed = m_modeSwitcher->SwitchToVideo(static_cast<int>(width),
                                                 static_cast<int>(height),
                                                 static_cast<double>(rate));
    if (!changed)
        return false;

    m_window.SetDisplayDim(QSize(m_modeSwitcher->GetPhysicalWidth(),
                                 m_modeSwitcher->GetPhysicalHeight()));
    m_window.SetDisplayAspect(static_cast<float>(m_modeSwitcher->GetAspectRatio()));

    int guiWidth = 0;
    int guiHeight = 0;
    gCoreContext->GetResolutionSetting("Gui", guiWidth, guiHeight);
    if (!m_window.UsingGuiSize() || (guiWidth == 0 && guiHeight == 0))
    {
        QRect rect(MainWindowGeometry().topLeft(),
                   QSize(m_modeSwitcher->GetWidth(), m_modeSwitcher->GetHeight()));
        m_window.SetDisplayVisibleRect(rect);
        MoveResize();
        MoveResizeWindow(rect);
    }
    return true;
}
