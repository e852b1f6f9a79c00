#include "videooutwindow.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "zorvdisplay.h"
#include "zorvplayer.h"

// Manual zoom: one step, and the bounds a scale must lie within to step.
static constexpr float kManualZoomStep = 0.02F;
static constexpr float kManualZoomMinScale = 0.25F;
static constexpr float kManualZoomMaxScale = 4.0F;
// Picture-in-picture windows keep this share of the visible area as margin.
static constexpr float kPIPMargin = 0.06F;
// Picture-by-picture halves leave less room for OSD text.
static constexpr float kPBPFontScale = 0.65F;

static int RoundAway(float value)
{
    return static_cast<int>(std::lround(value));
}

float snap_to_common_aspect(float aspect)
{
    // The single-precision constants are what stored geometry and the
    // renderers have always compared against, not 4/3 and 16/9.
    if (std::fabs(aspect - 1.333333F) < 0.05F)
        aspect = 1.333333F;
    if (std::fabs(aspect - 1.777777F) < 0.05F)
        aspect = 1.777777F;
    return aspect;
}

QSize align_size_16(QSize size)
{
    return {(size.width() + 15) & ~0xf, (size.height() + 15) & ~0xf};
}

float snap_value(float value, float target, float distance)
{
    if (value - distance < target && target < value + distance)
        return target;
    return value;
}

VideoOutWindow::VideoOutWindow()
{
    pip_size_percent = gCoreContext->GetNumSetting("PIPSize", 26);
    scan_move = QPoint(gCoreContext->GetNumSetting("xScanDisplacement", 0),
                       gCoreContext->GetNumSetting("yScanDisplacement", 0));
    use_gui_size = gCoreContext->GetNumSetting("GuiSizeForTV", 0) != 0;

    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()) == nullptr)
        return;

    ZorvScreenSource *screens = ZorvDisplay::Screens();
    screen_number = screens->Primary();
    using_multiple_screens = ZorvDisplay::GetNumberXineramaScreens() > 1;
    if (using_multiple_screens)
    {
        screen_number = gCoreContext->GetNumSetting("XineramaScreen",
                                                    screen_number);
        if (screen_number >= screens->Count())
            screen_number = 0;
    }

    // A negative screen number spans the whole desktop.
    screen_geometry = screens->Desktop();
    if (screen_number >= 0)
        screen_geometry = screens->Geometry(screen_number);
}

bool VideoOutWindow::Init(const QSize &video_dim_buf,
                          const QSize &video_dim_disp, float aspect,
                          const QRect &new_display_visible_rect,
                          AspectOverrideMode aspectoverride,
                          AdjustFillMode adjustfill)
{
    display_visible_rect = use_gui_size ? new_display_visible_rect
                                        : screen_geometry;

    if (pip_state == kPBPLeft || pip_state == kPBPRight)
    {
        int full = display_visible_rect.width();
        display_visible_rect.setWidth(full / 2);
        if (pip_state == kPBPRight)
            display_visible_rect.moveLeft(full / 2);
    }

    video_dim_actual = video_disp_dim = video_dim_disp;
    video_dim = video_dim_buf;
    video_rect = QRect(display_visible_rect.topLeft(), video_disp_dim);

    if (pip_state == kPIPOff)
    {
        aspect_override = aspectoverride;
        adjust_fill = adjustfill;
    }
    else
    {
        aspect_override = kAspect_Off;
        adjust_fill = kAdjustFill_Off;
    }

    VideoAspectRatioChanged(aspect);
    embedding = false;
    return true;
}

bool VideoOutWindow::InputChanged(const QSize &video_dim_buf,
                                  const QSize &video_dim_disp, float aspect,
                                  ZorvCodecID /*codec_id*/,
                                  void * /*codec_private*/,
                                  bool & /*aspect_only*/)
{
    video_dim_actual = video_disp_dim = video_dim_disp;
    video_dim = video_dim_buf;
    SetVideoAspectRatio(aspect);
    return true;
}

void VideoOutWindow::SetVideoAspectRatio(float aspect)
{
    // Streams without a usable aspect are shown with square pixels; an
    // aspect of 0 would make every placement divide by zero.
    if (!(aspect > 0.0F) || !std::isfinite(aspect))
    {
        if (video_disp_dim.width() > 0 && video_disp_dim.height() > 0)
            aspect = static_cast<float>(video_disp_dim.width()) /
                     static_cast<float>(video_disp_dim.height());
        else
            aspect = 4.0F / 3.0F;
    }
    video_aspect = aspect;
    overridden_video_aspect = AspectOverrideValue(aspect_override, aspect);
}

void VideoOutWindow::VideoAspectRatioChanged(float aspect)
{
    SetVideoAspectRatio(aspect);
    MoveResize();
}

void VideoOutWindow::MoveResize(void)
{
    video_rect = QRect(QPoint(0, 0), video_disp_dim);
    display_video_rect = display_visible_rect;

    if (video_rect.width() <= 0 || video_rect.height() <= 0)
    {
        video_dim_actual = video_disp_dim = display_visible_rect.size();
        video_dim = align_size_16(video_disp_dim);
        video_rect = QRect(QPoint(0, 0), video_dim);
    }

    ApplyDBScaleAndMove();
    ApplyLetterboxing();
    ApplyManualScaleAndMove();

    if (scan_scale_vertical == 0.0F && scan_scale_horizontal == 0.0F &&
        zoom_vertical == 1.0F && zoom_horizontal == 1.0F)
    {
        ApplySnapToVideoRect();
    }

    PrintMoveResizeDebug();
    needs_repaint = true;
}

// One axis of over- or underscan: overscan crops the source span (start
// and length within the picture), underscan shrinks the display span
// within the visible one; then the displacement, which never moves the
// picture past its own edge.
static void ScanSpan(float scale, int move, int pictureLength,
                     int &srcStart, int &srcLength,
                     int visibleStart, int visibleLength,
                     int &dstStart, int &dstLength)
{
    if (scale > 0.0F)
    {
        srcStart = RoundAway(pictureLength * scale);
        srcLength = RoundAway(pictureLength * (1.0F - 2.0F * scale));
        if (move > 0)
            move = std::min(srcStart, move);
        else if (move < 0 && std::abs(move) > srcStart)
            move = -srcStart;
        srcStart -= move;
    }
    else if (scale < 0.0F)
    {
        float under = std::fabs(scale);
        dstStart = RoundAway(visibleLength * under) + visibleStart;
        dstLength = RoundAway(visibleLength * (1.0F - 2.0F * under));
        if (move > 0)
            move = std::min(dstStart, move);
        else if (move < 0 && std::abs(move) > dstStart)
            move = -dstStart;
        dstStart += move;
    }
}

void VideoOutWindow::ApplyDBScaleAndMove(void)
{
    int srcStart = video_rect.top();
    int srcLength = video_rect.height();
    int dstStart = display_video_rect.top();
    int dstLength = display_video_rect.height();
    ScanSpan(scan_scale_vertical, scan_move.y(), video_rect.height(),
             srcStart, srcLength, display_visible_rect.top(),
             display_visible_rect.height(), dstStart, dstLength);
    video_rect.moveTop(srcStart);
    video_rect.setHeight(srcLength);
    display_video_rect.moveTop(dstStart);
    display_video_rect.setHeight(dstLength);

    // The horizontal overscan is a share of the shown picture's width.
    srcStart = video_rect.left();
    srcLength = video_rect.width();
    dstStart = display_video_rect.left();
    dstLength = display_video_rect.width();
    ScanSpan(scan_scale_horizontal, scan_move.x(), video_disp_dim.width(),
             srcStart, srcLength, display_visible_rect.left(),
             display_visible_rect.width(), dstStart, dstLength);
    video_rect.moveLeft(srcStart);
    video_rect.setWidth(srcLength);
    display_video_rect.moveLeft(dstStart);
    display_video_rect.setWidth(dstLength);
}

// Pillar- or letterboxes the picture for the display's aspect (or lets a
// stretch mode correct it), then applies the fill mode.
void VideoOutWindow::ApplyLetterboxing(void)
{
    float disp_aspect = snap_to_common_aspect(display_aspect);
    float aspect_diff = disp_aspect - overridden_video_aspect;
    bool aspects_match = std::fabs(aspect_diff / disp_aspect) <= 0.02F;
    bool nomatch_with_fill = !aspects_match &&
        (adjust_fill == kAdjustFill_HorizontalStretch ||
         adjust_fill == kAdjustFill_VerticalStretch);

    QRect &r = display_video_rect;
    if (nomatch_with_fill && disp_aspect > overridden_video_aspect)
    {
        float pixnum = (disp_aspect / overridden_video_aspect) * r.height() + 0.5F;
        int n = static_cast<int>(pixnum);
        r.moveTop(r.top() + (r.height() - n) / 2);
        r.setHeight(n);
    }
    else if (nomatch_with_fill)
    {
        float pixnum = (overridden_video_aspect / disp_aspect) * r.width() + 0.5F;
        int n = static_cast<int>(pixnum);
        r.moveLeft(r.left() + (r.width() - n) / 2);
        r.setWidth(n);
    }
    else if (disp_aspect > overridden_video_aspect)
    {
        // Pillarbox.
        float pixnum = (overridden_video_aspect / disp_aspect) * r.width() + 0.5F;
        int n = static_cast<int>(pixnum);
        r.moveLeft(r.left() + (r.width() - n) / 2);
        r.setWidth(n);
    }
    else
    {
        // Letterbox.
        float pixnum = (disp_aspect / overridden_video_aspect) * r.height() + 0.5F;
        int n = static_cast<int>(pixnum);
        r.moveTop(r.top() + (r.height() - n) / 2);
        r.setHeight(n);
    }

    switch (adjust_fill)
    {
        case kAdjustFill_Full:
            r = QRect(r.left() - r.width() / 6, r.top() - r.height() / 6,
                      r.width() * 4 / 3, r.height() * 4 / 3);
            break;
        case kAdjustFill_Half:
            r = QRect(r.left() - r.width() / 12, r.top() - r.height() / 12,
                      r.width() * 7 / 6, r.height() * 7 / 6);
            break;
        case kAdjustFill_HorizontalStretch:
            r = QRect(r.left() - r.width() / 6, r.top(),
                      r.width() * 4 / 3, r.height());
            break;
        case kAdjustFill_VerticalStretch:
            r = QRect(r.left(), r.top() - r.height() / 6,
                      r.width(), r.height() * 4 / 3);
            break;
        case kAdjustFill_VerticalFill:
        case kAdjustFill_HorizontalFill:
        {
            bool vertical = adjust_fill == kAdjustFill_VerticalFill;
            int along = vertical ? r.height() : r.width();
            if (along <= 0)
                break;
            float factor = static_cast<float>(vertical
                                                  ? display_visible_rect.height()
                                                  : display_visible_rect.width()) /
                           static_cast<float>(along);
            QSize newsize(static_cast<int>(r.width() * factor),
                          static_cast<int>(r.height() * factor));
            QSize shift = (r.size() - newsize) / 2.0;
            r = QRect(r.topLeft() + QPoint(shift.width(), shift.height()),
                      newsize);
            break;
        }
        default:
            break;
    }
}

void VideoOutWindow::ApplyManualScaleAndMove(void)
{
    QRect &r = display_video_rect;
    if (zoom_vertical != 1.0F || zoom_horizontal != 1.0F)
    {
        QSize newsize(static_cast<int>(r.width() * zoom_horizontal),
                      static_cast<int>(r.height() * zoom_vertical));
        QSize shift = (r.size() - newsize) / 2.0;
        r = QRect(r.topLeft() + QPoint(shift.width(), shift.height()), newsize);
    }

    if (zoom_move.y() != 0)
        r.moveTop(r.top() + zoom_move.y() * r.height() / 100);
    if (zoom_move.x() != 0)
        r.moveLeft(r.left() + zoom_move.x() * r.width() / 100);
}

// A picture within 5 % of the video's own size is shown unscaled: the
// scaler's blur costs more than a few lines of border.
void VideoOutWindow::ApplySnapToVideoRect(void)
{
    if (pip_state > kPIPOff)
        return;

    QRect &r = display_video_rect;
    if (r.height() == 0 || r.width() == 0)
        return;

    float diff = static_cast<float>(r.height() - video_rect.height()) /
                 static_cast<float>(r.height());
    if (std::fabs(diff) < 0.05F)
    {
        r.moveTop(r.top() + (r.height() - video_rect.height()) / 2);
        r.setHeight(video_rect.height());
        LOG(VB_PLAYBACK, LOG_INFO,
            QString("Snapping height to avoid scaling: height: %1, top: %2")
                .arg(r.height()).arg(r.top()));
    }

    diff = static_cast<float>(r.width() - video_rect.width()) /
           static_cast<float>(r.width());
    if (std::fabs(diff) < 0.05F)
    {
        r.moveLeft(r.left() + (r.width() - video_rect.width()) / 2);
        r.setWidth(video_rect.width());
        LOG(VB_PLAYBACK, LOG_INFO,
            QString("Snapping width to avoid scaling: width: %1, left: %2")
                .arg(r.width()).arg(r.left()));
    }
}

void VideoOutWindow::PrintMoveResizeDebug(void) const
{
    if (!VERBOSE_LEVEL_CHECK(VB_PLAYBACK, LOG_INFO))
        return;
    LOG(VB_PLAYBACK, LOG_INFO,
        QString("Display Rect  left: %1, top: %2, width: %3, height: %4, "
                "aspect: %5")
            .arg(display_video_rect.left()).arg(display_video_rect.top())
            .arg(display_video_rect.width()).arg(display_video_rect.height())
            .arg(static_cast<double>(snap_to_common_aspect(display_aspect))));
    LOG(VB_PLAYBACK, LOG_INFO,
        QString("Video Rect    left: %1, top: %2, width: %3, height: %4, "
                "aspect: %5")
            .arg(video_rect.left()).arg(video_rect.top())
            .arg(video_rect.width()).arg(video_rect.height())
            .arg(static_cast<double>(overridden_video_aspect)));
}

void VideoOutWindow::SetVideoScalingAllowed(bool allowed)
{
    if (allowed)
    {
        scan_scale_vertical =
            gCoreContext->GetNumSetting("VertScanPercentage", 0) * 0.01F;
        scan_scale_horizontal =
            gCoreContext->GetNumSetting("HorizScanPercentage", 0) * 0.01F;
        scan_scaling_allowed = true;
    }
    else
    {
        scan_scale_vertical = 0.0F;
        scan_scale_horizontal = 0.0F;
        scan_scaling_allowed = false;
    }

    LOG(VB_PLAYBACK, LOG_INFO, QString("Over/underscan. V: %1, H: %2")
        .arg(static_cast<double>(scan_scale_vertical))
        .arg(static_cast<double>(scan_scale_horizontal)));

    MoveResize();
}

void VideoOutWindow::ToggleAspectOverride(AspectOverrideMode mode)
{
    // A picture-in-picture window always shows the stream's own aspect.
    if (pip_state > kPIPOff)
        return;

    if (mode == kAspect_Toggle)
        mode = static_cast<AspectOverrideMode>((aspect_override + 1) % kAspect_END);

    aspect_override = mode;
    VideoAspectRatioChanged(video_aspect);
}

void VideoOutWindow::ToggleAdjustFill(AdjustFillMode mode)
{
    // The cycle never reaches the auto-detect modes: those belong to the
    // letterbox detector.
    if (mode == kAdjustFill_Toggle)
        mode = static_cast<AdjustFillMode>((adjust_fill + 1) % kAdjustFill_END);

    adjust_fill = mode;
    MoveResize();
}

void VideoOutWindow::Zoom(ZoomDirection direction)
{
    switch (direction)
    {
        case kZoomHome:
            zoom_vertical = 1.0F;
            zoom_horizontal = 1.0F;
            zoom_move = QPoint(0, 0);
            break;
        case kZoomIn:
            if (zoom_horizontal < kManualZoomMaxScale &&
                zoom_vertical < kManualZoomMaxScale)
            {
                zoom_horizontal += kManualZoomStep;
                zoom_vertical += kManualZoomStep;
            }
            break;
        case kZoomOut:
            if (zoom_horizontal > kManualZoomMinScale &&
                zoom_vertical > kManualZoomMinScale)
            {
                zoom_horizontal -= kManualZoomStep;
                zoom_vertical -= kManualZoomStep;
            }
            break;
        case kZoomAspectUp:
            if (zoom_horizontal < kManualZoomMaxScale &&
                zoom_vertical > kManualZoomMinScale)
            {
                zoom_horizontal += kManualZoomStep;
                zoom_vertical -= kManualZoomStep;
            }
            break;
        case kZoomAspectDown:
            if (zoom_horizontal > kManualZoomMinScale &&
                zoom_vertical < kManualZoomMaxScale)
            {
                zoom_horizontal -= kManualZoomStep;
                zoom_vertical += kManualZoomStep;
            }
            break;
        case kZoomUp:
            if (zoom_move.y() < 50)
                zoom_move.setY(zoom_move.y() + 1);
            break;
        case kZoomDown:
            if (zoom_move.y() > -50)
                zoom_move.setY(zoom_move.y() - 1);
            break;
        case kZoomLeft:
            if (zoom_move.x() < 50)
                zoom_move.setX(zoom_move.x() + 2);
            break;
        case kZoomRight:
            if (zoom_move.x() > -50)
                zoom_move.setX(zoom_move.x() - 2);
            break;
        case kZoom_END:
            break;
    }

    // Steps of 0.02 never sum back to 1 exactly; home must be exact for
    // the snap to the video's own size.
    zoom_vertical = snap_value(zoom_vertical, 1.0F, kManualZoomStep / 2);
    zoom_horizontal = snap_value(zoom_horizontal, 1.0F, kManualZoomStep / 2);
}

QString VideoOutWindow::GetZoomString(void) const
{
    return QCoreApplication::translate("VideoOutWindow", "Zoom %1x%2 @ (%3,%4)")
        .arg(static_cast<double>(zoom_horizontal), 0, 'f', 2)
        .arg(static_cast<double>(zoom_vertical), 0, 'f', 2)
        .arg(zoom_move.x()).arg(zoom_move.y());
}

void VideoOutWindow::SetPIPState(PIPState state)
{
    LOG(VB_PLAYBACK, LOG_INFO,
        QString("VideoOutWindow::SetPIPState. pip_state: %1]").arg(state));
    pip_state = state;
}

void VideoOutWindow::ResizeDisplayWindow(const QRect &rect,
                                         bool save_visible_rect)
{
    if (save_visible_rect)
        saved_visible_rect = display_visible_rect;
    display_visible_rect = rect;
    MoveResize();
}

void VideoOutWindow::EmbedInWidget(const QRect &rect)
{
    if (!allow_preview_epg && pip_state == kPIPOff)
        return;

    embedding_rect = rect;
    bool save_visible_rect = !embedding;
    embedding = true;
    display_video_rect = rect;
    ResizeDisplayWindow(rect, save_visible_rect);
}

void VideoOutWindow::StopEmbedding(void)
{
    embedding_rect = QRect();
    display_visible_rect = saved_visible_rect;
    MoveResize();
    embedding = false;
}

QRect VideoOutWindow::GetTotalOSDBounds(void) const
{
    return {QPoint(0, 0), video_disp_dim};
}

QRect VideoOutWindow::GetVisibleOSDBounds(float &visible_aspect,
                                          float &font_scaling,
                                          float themeaspect) const
{
    // An empty display rectangle (a window not laid out yet) has no scale
    // of its own; 1 keeps the corners finite.
    float dv_w = display_video_rect.width();
    float dv_h = display_video_rect.height();
    float sx = dv_w > 0.0F ? video_disp_dim.width() / dv_w : 1.0F;
    float sy = dv_h > 0.0F ? video_disp_dim.height() / dv_h : 1.0F;

    bool pbp = pip_state == kPBPLeft || pip_state == kPBPRight;
    int overflow_x = pbp ? 0 : std::max(display_video_rect.left() +
                                         display_video_rect.width() -
                                         display_visible_rect.width(), 0);
    int overflow_y = pbp ? 0 : std::max(display_video_rect.top() +
                                         display_video_rect.height() -
                                         display_visible_rect.height(), 0);

    QPoint tl(static_cast<int>(std::ceil(std::max(-display_video_rect.left(), 0) * sx)),
              static_cast<int>(std::ceil(std::max(-display_video_rect.top(), 0) * sy)));
    QPoint br(static_cast<int>(std::floor(video_disp_dim.width() - overflow_x * sx)),
              static_cast<int>(std::floor(video_disp_dim.height() - overflow_y * sy)));

    if (scan_scale_vertical > 0.0F || scan_scale_horizontal > 0.0F)
    {
        QRect v(tl, br);
        float xs = scan_scale_horizontal > 0.0F ? scan_scale_horizontal : 0.0F;
        float ys = scan_scale_vertical > 0.0F ? scan_scale_vertical : 0.0F;
        QPoint s(static_cast<int>(v.width() * xs),
                 static_cast<int>(v.height() * ys));
        tl += s;
        br -= s;
    }

    QRect vb(tl.x(), tl.y(), std::abs(br.x() - tl.x()), std::abs(br.y() - tl.y()));

    float dispPixelAdj = 1.0F;
    if (display_visible_rect.width() != 0)
        dispPixelAdj = display_aspect * display_visible_rect.height() /
                       display_visible_rect.width();

    if (overridden_video_aspect >= 0.0F)
    {
        visible_aspect = (static_cast<float>(vb.width()) / vb.height()) /
                         overridden_video_aspect * themeaspect * dispPixelAdj;
    }

    if (themeaspect >= 0.0F)
    {
        float ratio = visible_aspect / themeaspect;
        float q = std::sqrt(2.0F / (ratio * ratio + 1.0F));
        if (q >= 0.0F)
        {
            font_scaling = 1.0F / q;
            font_scaling *= std::sqrt(overridden_video_aspect / themeaspect);
        }
    }

    if (pbp)
        font_scaling *= kPBPFontScale;

    return vb;
}

QRect VideoOutWindow::GetPIPRect(PIPLocation location, ZorvPlayer *pipplayer,
                                 bool do_pixel_adj) const
{
    float pipVideoAspect = pipplayer ? pipplayer->GetVideoAspect()
                                     : 4.0F / 3.0F;

    int tmph = display_visible_rect.height() * pip_size_percent / 100;
    float pixel_adj = 1.0F;
    if (do_pixel_adj)
    {
        pixel_adj = (static_cast<float>(display_visible_rect.width()) /
                     static_cast<float>(display_visible_rect.height())) /
                    display_aspect;
    }

    QRect position(0, 0, static_cast<int>(tmph * pipVideoAspect * pixel_adj),
                   tmph);

    int xoff = static_cast<int>(display_visible_rect.width() * kPIPMargin);
    int yoff = static_cast<int>(display_visible_rect.height() * kPIPMargin);
    switch (location)
    {
        case kPIPBottomLeft:
            yoff = display_visible_rect.height() - position.height() - yoff;
            break;
        case kPIPTopRight:
            xoff = display_visible_rect.width() - position.width() - xoff;
            break;
        case kPIPBottomRight:
            xoff = display_visible_rect.width() - position.width() - xoff;
            yoff = display_visible_rect.height() - position.height() - yoff;
            break;
        default:
            break;
    }
    position.translate(xoff, yoff);
    return position;
}
