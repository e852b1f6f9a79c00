#ifndef VIDEOOUTWINDOW_H
#define VIDEOOUTWINDOW_H

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "videoouttypes.h"
#include "zorvcodecid.h"
#include "zorvtvexp.h"

class ZorvPlayer;

// Where one renderer's video goes: the part of the decoded picture to show
// (video rectangle), where it lands on the display (display video
// rectangle, which may reach past the visible area when zoomed or filled)
// and the visible area itself, following the video's size and aspect, the
// viewer's modes, the scan settings, picture-in-picture and embedding.
class ZTV_PUBLIC VideoOutWindow
{
  public:
    VideoOutWindow();

    bool Init(const QSize &video_dim_buf, const QSize &video_dim_disp,
              float aspect, const QRect &display_visible_rect,
              AspectOverrideMode aspectoverride, AdjustFillMode adjustfill);
    // Takes the new sizes and aspect; the renderer recomputes afterwards.
    bool InputChanged(const QSize &video_dim_buf, const QSize &video_dim_disp,
                      float aspect, ZorvCodecID codec_id, void *codec_private,
                      bool &aspect_only);

    void MoveResize(void);
    void SetVideoAspectRatio(float aspect);
    void VideoAspectRatioChanged(float aspect);
    void ToggleAspectOverride(AspectOverrideMode mode = kAspect_Toggle);
    void ToggleAdjustFill(AdjustFillMode mode = kAdjustFill_Toggle);
    // Steps the manual zoom or move; the renderer recomputes afterwards.
    void Zoom(ZoomDirection direction);
    void SetVideoScalingAllowed(bool allowed);
    void SetPIPState(PIPState state);
    void ResizeDisplayWindow(const QRect &rect, bool save_visible_rect);
    void EmbedInWidget(const QRect &rect);
    void StopEmbedding(void);

    // In video coordinates: the part of the picture the OSD may use, with
    // the aspect of that area and the scaling its fonts need.
    QRect GetVisibleOSDBounds(float &visible_aspect, float &font_scaling,
                              float themeaspect) const;
    QRect GetTotalOSDBounds(void) const;
    // Relative to the visible area's own origin.
    QRect GetPIPRect(PIPLocation location, ZorvPlayer *pipplayer = nullptr,
                     bool do_pixel_adj = true) const;
    QString GetZoomString(void) const;

    // ---- plain accessors
    QRect GetVideoRect(void) const { return video_rect; }
    QRect GetDisplayVideoRect(void) const { return display_video_rect; }
    QRect GetDisplayVisibleRect(void) const { return display_visible_rect; }
    QRect GetScreenGeometry(void) const { return screen_geometry; }
    QRect GetEmbeddingRect(void) const { return embedding_rect; }
    QSize GetVideoDim(void) const { return video_dim; }
    QSize GetVideoDispDim(void) const { return video_disp_dim; }
    QSize GetActualVideoDim(void) const { return video_dim_actual; }
    QSize GetDisplayDim(void) const { return display_dim; }
    float GetDisplayAspect(void) const { return display_aspect; }
    float GetVideoAspect(void) const { return video_aspect; }
    float GetOverridenVideoAspect(void) const { return overridden_video_aspect; }
    AspectOverrideMode GetAspectOverride(void) const { return aspect_override; }
    AdjustFillMode GetAdjustFill(void) const { return adjust_fill; }
    PIPState GetPIPState(void) const { return pip_state; }
    float GetZoomHorizontal(void) const { return zoom_horizontal; }
    float GetZoomVertical(void) const { return zoom_vertical; }
    QPoint GetZoomMove(void) const { return zoom_move; }
    int GetScreenNumber(void) const { return screen_number; }
    bool UsingMultipleScreens(void) const { return using_multiple_screens; }
    bool UsingGuiSize(void) const { return use_gui_size; }
    bool IsEmbedding(void) const { return embedding; }
    bool IsRepaintNeeded(void) const { return needs_repaint; }
    bool IsPreviewEPGAllowed(void) const { return allow_preview_epg; }

    // ---- plain setters
    void SetDisplayDim(QSize dim) { display_dim = dim; }
    // A filter that changes the picture size (a deinterlacer) says so here.
    void SetVideoDim(QSize dim) { video_dim = dim; }
    void SetDisplayAspect(float aspect) { display_aspect = aspect; }
    void SetDisplayVisibleRect(const QRect &rect) { display_visible_rect = rect; }
    void SetNeedRepaint(bool needs) { needs_repaint = needs; }
    void SetAllowPreviewEPG(bool allowed) { allow_preview_epg = allowed; }

  private:
    void ApplyDBScaleAndMove(void);
    void ApplyLetterboxing(void);
    void ApplyManualScaleAndMove(void);
    void ApplySnapToVideoRect(void);
    void PrintMoveResizeDebug(void) const;

    QPoint  scan_move;
    float   scan_scale_horizontal {0.0F};
    float   scan_scale_vertical {0.0F};
    int     pip_size_percent {26};
    bool    scan_scaling_allowed {true};
    bool    use_gui_size {false};
    bool    using_multiple_screens {false};
    int     screen_number {0};
    QRect   screen_geometry {0, 0, 1024, 768};

    float   zoom_vertical {1.0F};
    float   zoom_horizontal {1.0F};
    QPoint  zoom_move {0, 0};

    QSize   display_dim {400, 300};
    float   display_aspect {1.3333F};

    QSize   video_dim {640, 480};
    QSize   video_disp_dim {640, 480};
    QSize   video_dim_actual {640, 480};
    float   video_aspect {1.3333F};
    float   overridden_video_aspect {1.3333F};
    AspectOverrideMode aspect_override {kAspect_Off};
    AdjustFillMode     adjust_fill {kAdjustFill_Off};

    QRect   video_rect {0, 0, 0, 0};
    QRect   display_video_rect {0, 0, 0, 0};
    QRect   display_visible_rect {0, 0, 0, 0};
    QRect   saved_visible_rect {0, 0, 0, 0};
    QRect   embedding_rect;

    bool    embedding {false};
    bool    needs_repaint {false};
    bool    allow_preview_epg {true};
    PIPState pip_state {kPIPOff};
};

ZTV_PUBLIC float snap_to_common_aspect(float aspect);
ZTV_PUBLIC QSize align_size_16(QSize size);
ZTV_PUBLIC float snap_value(float value, float target, float distance);

#endif // VIDEOOUTWINDOW_H
