#ifndef VIDEOOUTBASE_H
#define VIDEOOUTBASE_H

#include <QMap>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "videobuffers.h"
#include "videocolourspace.h"
#include "videoframe.h"
#include "videoouttypes.h"
#include "videooutwindow.h"
#include "zorvcodecid.h"
#include "zorvtvexp.h"

class AudioPlayer;
class DisplayRes;
class FilterChain;
class FilterManager;
class OSD;
class VideoDisplayProfile;
class VideoVisual;
class ZorvImage;
class ZorvPainter;
class ZorvPlayer;
class ZorvRender;
struct RenderOptionRefs;
struct SwsContext;

// Each picture-in-picture player and the corner it is shown in.
using PIPMap = QMap<ZorvPlayer *, PIPLocation>;

// The base of every video renderer. It owns the frame pool the decoder
// fills, the window geometry, the colour space with the picture
// attributes, the software deinterlacer, the OSD painter and image and
// the picture-in-picture scaler, and does in software what a renderer
// without its own device leaves to it.
class ZTV_PUBLIC VideoOutput
{
  public:
    // Makes a renderer by name: the first of the renderers the decoder and
    // the display profile allow that initialises. Null when none does, or
    // when a display is wanted and there is no window to show it in.
    static VideoOutput *Create(const QString &decoder, ZorvCodecID codec_id,
                               void *codec_private, PIPState pip_state,
                               const QSize &video_dim_buf,
                               const QSize &video_dim_disp, float video_aspect,
                               QWidget *parent_widget, const QRect &embed_rect,
                               float video_prate, uint player_flags);

    // Adds every renderer class's entries to the display-profile
    // catalogue, with the software deinterlacers they all offer.
    static void CollectRenderOptions(RenderOptionRefs &opts);

    virtual ~VideoOutput();
    VideoOutput(const VideoOutput &) = delete;
    VideoOutput &operator=(const VideoOutput &) = delete;

    virtual bool Init(const QSize &video_dim_buf, const QSize &video_dim_disp,
                      float aspect, WId winid, const QRect &win_rect,
                      ZorvCodecID codec_id);
    virtual void InitOSD(OSD *osd);
    virtual void SetVideoFrameRate(float playback_fps);
    // Whether a stream of this size can stay with the renderer in use.
    virtual bool IsPreferredRenderer(QSize video_size);

    // ---- deinterlacing (software, through a filter plug-in)
    virtual bool SetDeinterlacingEnabled(bool enable);
    virtual bool SetupDeinterlace(bool interlaced,
                                  const QString &override_filter = QString());
    virtual void FallbackDeint(void);
    virtual void BestDeint(void);
    virtual bool NeedsDoubleFramerate(void) const;
    virtual bool IsBobMode(void) const;
    virtual bool IsExtraProcessingRequired(void) const;
    virtual bool ApproveDeintFilter(const QString &filter_name) const;

    virtual void PrepareFrame(VideoFrame_ *buffer, FrameScanType scan,
                              OSD *osd) = 0;
    virtual void Show(FrameScanType scan) = 0;
    virtual void WindowResized(const QSize &new_size);
    virtual bool InputChanged(const QSize &video_dim_buf,
                              const QSize &video_dim_disp, float aspect,
                              ZorvCodecID codec_id, void *codec_private,
                              bool &aspect_only);
    virtual void VideoAspectRatioChanged(float aspect);
    virtual void ResizeDisplayWindow(const QRect &rect, bool save_visible_rect);
    virtual void EmbedInWidget(const QRect &rect);
    virtual void StopEmbedding(void);
    virtual void ResizeForGui(void);
    // Without a display-mode switcher, which this system never has, false.
    virtual bool ResizeForVideo(uint width = 0, uint height = 0);
    virtual void MoveResizeWindow(QRect new_rect) = 0;
    virtual void MoveResize(void);
    virtual void Zoom(ZoomDirection direction);
    virtual void GetOSDBounds(QRect &total, QRect &visible,
                              float &visible_aspect, float &font_scaling,
                              float theme_aspect) const;
    virtual void DrawSlice(VideoFrame_ *frame, int x, int y, int w, int h);
    // Kept for the layout of the renderers' tables; nothing calls it.
    virtual void ReservedHook(bool flag) = 0;
    virtual float GetDisplayAspect(void) const;
    virtual void ToggleAspectOverride(AspectOverrideMode mode = kAspect_Toggle);
    virtual void ToggleAdjustFill(AdjustFillMode mode = kAdjustFill_Toggle);
    virtual void ProcessFrame(VideoFrame_ *frame, OSD *osd,
                              FilterChain *filter_list,
                              const PIPMap &pip_players,
                              FrameScanType scan = kScan_Ignore) = 0;
    virtual int SetPictureAttribute(PictureAttribute attribute, int value);
    virtual void InitPictureAttributes(void) {}
    virtual bool IsPIPSupported(void) const { return false; }
    virtual bool IsPBPSupported(void) const { return false; }
    virtual bool NeedExtraAudioDecode(void) const { return false; }
    virtual bool HasHWAcceleration(void) const { return false; }
    virtual void *GetDecoderContext(unsigned char *buf, unsigned char *&id);

    // ---- the frame pool
    virtual void SetFramesPlayed(qint64 frame_number);
    virtual qint64 GetFramesPlayed(void);
    virtual void ClearAfterSeek(void);
    virtual int ValidVideoFrames(void) const;
    virtual VideoFrame_ *GetNextFreeFrame(void);
    virtual void ReleaseFrame(VideoFrame_ *frame);
    virtual void DeLimboFrame(VideoFrame_ *frame);
    virtual void StartDisplayingFrame(void);
    virtual void DoneDisplayingFrame(VideoFrame_ *frame);
    virtual void DiscardFrame(VideoFrame_ *frame);
    virtual void DiscardFrames(bool next_frame_keyframe);
    // Marks the frame a placeholder and paints it black.
    virtual void ClearDummyFrame(VideoFrame_ *frame);
    virtual void CheckFrameStates(void) {}
    virtual VideoFrame_ *GetLastDecodedFrame(void);
    virtual VideoFrame_ *GetLastShownFrame(void);
    virtual void UpdatePauseFrame(qint64 &disp_timecode) = 0;
    virtual void SetVideoFlip(void) {}

    virtual QRect GetPIPRect(PIPLocation location,
                             ZorvPlayer *pip_player = nullptr,
                             bool do_pixel_adjustment = true) const;
    virtual void RemovePIP(ZorvPlayer * /*pip_player*/) {}
    virtual void SetPIPState(PIPState state);
    virtual QString GetOSDRenderer(void) const;
    virtual ZorvPainter *GetOSDPainter(void) { return m_osdPainter; }
    virtual bool GetScreenShot(int width = 0, int height = 0,
                               QString file_name = QString());

    // ---- audio visualisers
    virtual bool CanVisualise(AudioPlayer *audio, ZorvRender *render);
    virtual bool SetupVisualisation(AudioPlayer *audio, ZorvRender *render,
                                    const QString &name);
    virtual QStringList GetVisualiserList(void);
    virtual bool StereoscopicModesAllowed(void) const { return false; }

    // ---- software composition
    virtual void ShowPIPs(VideoFrame_ *frame, const PIPMap &pip_players);
    virtual void ShowPIP(VideoFrame_ *frame, ZorvPlayer *pip_player,
                         PIPLocation location);
    // Whether any OSD is visible.
    virtual bool DisplayOSD(VideoFrame_ *frame, OSD *osd);
    virtual bool HasFullScreenOSD(void) const { return false; }
    virtual void ShutdownVideoResize(void);

    // ---- plain operations
    bool IsErrored(void) const { return m_errorState != 0; }
    int GetError(void) const { return m_errorState; }

    uint FreeVideoFrames(void) const { return m_frames.FreeVideoFrames(); }
    bool EnoughFreeFrames(void) const { return m_frames.EnoughFreeFrames(); }
    bool EnoughDecodedFrames(void) const { return m_frames.EnoughDecodedFrames(); }
    bool EnoughPrebufferedFrames(void) const
        { return m_frames.EnoughPrebufferedFrames(); }
    void SetPrebuffering(bool normal) { m_frames.SetPrebuffering(normal); }
    QString GetFrameStatus(void) const { return m_frames.GetStatus(); }

    QString GetFilters(void) const;
    void GetDeinterlacers(QStringList &list);
    QString GetDeinterlacer(void) const { return m_deinterlacer; }

    int GetPictureAttribute(PictureAttribute attribute) const;
    int ChangePictureAttribute(PictureAttribute attribute, bool direction);
    uint GetSupportedPictureAttributes(void) const
        { return m_colourSpace.GetSupportedAttributes(); }

    AspectOverrideMode GetAspectOverride(void) const
        { return m_window.GetAspectOverride(); }
    AdjustFillMode GetAdjustFill(void) const { return m_window.GetAdjustFill(); }
    QString GetZoomString(void) const { return m_window.GetZoomString(); }
    bool IsEmbedding(void) const { return m_window.IsEmbedding(); }
    bool IsPreviewEPGAllowed(void) const { return m_window.IsPreviewEPGAllowed(); }
    void SetVideoScalingAllowed(bool allowed)
        { m_window.SetVideoScalingAllowed(allowed); }
    void ExposeEvent(void) { m_window.SetNeedRepaint(true); }

    QRect GetVisibleOSDBounds(float &visible_aspect, float &font_scaling,
                              float theme_aspect) const;
    QRect GetTotalOSDBounds(void) const;
    QRect GetInteractiveTVBounds(void) const;
    // A bitmap rectangle authored for the nominal frame of this video (and
    // placed on display, when given) in OSD coordinates.
    QRect GetImageRect(const QRect &rect, QRect *display = nullptr);
    // The visible OSD area less five percent on each side.
    QRect GetSafeRect(void);

    // Where interactive TV wants the video; an unusable rectangle ends it.
    void SetVideoResize(const QRect &video_rect);

    bool EnableVisualisation(AudioPlayer *audio, bool enable,
                             const QString &name = QString());
    QString GetVisualiserName(void);
    VideoVisual *GetVisualisation(void) { return m_visualiser; }
    void DestroyVisualisation(void);

    // Copies picture, frame number and display timecode from one frame to
    // another whose size or layout may differ (the pause frame of a
    // smaller stream, for one); the timecode and the picture flags stay.
    static void CopyFrame(VideoFrame_ *to, const VideoFrame_ *from);
    // Blanks the coded rows below the shown picture (a 1088-line buffer
    // shown as 1080), which scalers would otherwise smear into view.
    void ClearPaddingRows(VideoFrame_ *frame);

    void SetStereoscopicMode(int mode) { m_stereoMode = mode; }
    int GetStereoscopicMode(void) const { return m_stereoMode; }

    // Read-only views for renderers and tests.
    const VideoOutWindow &GetWindow(void) const { return m_window; }
    QSize GetMonitorPixels(void) const { return m_monitorPixels; }
    QSize GetMonitorMm(void) const { return m_monitorMm; }
    bool IsDeinterlacing(void) const { return m_deinterlaceOn; }
    VideoDisplayProfile *GetDisplayProfile(void) const { return m_displayProfile; }
    bool IsVideoResizing(void) const { return m_itvResizeOn; }
    QRect GetVideoResizeRect(void) const { return m_itvResizeRect; }

  protected:
    VideoOutput();

    void InitDisplayMeasurements(uint width, uint height, bool resize);
    void DoPipResize(int pip_width, int pip_height);
    void ShutdownPipResize(void);
    void ResizeVideo(VideoFrame_ *frame);
    void DoVideoResize(const QSize &in_dim, const QSize &out_dim);

    VideoOutWindow       m_window;
    QSize                m_dbDisplaySize {0, 0};
    VideoColourSpace     m_colourSpace;
    AspectOverrideMode   m_dbAspectOverride {kAspect_Off};
    AdjustFillMode       m_dbAdjustFill {kAdjustFill_Off};
    int                  m_dbLetterboxColour {0};
    ZorvCodecID          m_codecId {kCodec_NONE};
    VideoDisplayProfile *m_displayProfile {nullptr};

    QSize                m_pipWantedSize {160, 128};
    QSize                m_pipOutSize {0, 0};
    QSize                m_pipInSize {0, 0};
    unsigned char       *m_pipScaled {nullptr};
    unsigned char       *m_pipFramed {nullptr};
    SwsContext          *m_pipScaler {nullptr};
    VideoFrame_          m_pipImage {};

    bool                 m_itvResizeOn {false};
    QRect                m_itvResizeRect;
    QSize                m_itvOutSize {0, 0};
    QSize                m_itvInSize {0, 0};
    unsigned char       *m_itvBuffer {nullptr};
    SwsContext          *m_itvScaler {nullptr};

    bool                 m_deinterlaceOn {false};
    QString              m_deinterlacer {"deint_blend"};
    FilterManager       *m_deintManager {nullptr};
    FilterChain         *m_deintChain {nullptr};
    bool                 m_deintBeforeOsd {true};

    VideoBuffers         m_frames;
    int                  m_errorState {0};
    qint64               m_framesPlayed {0};
    DisplayRes          *m_modeSwitcher {nullptr};
    QSize                m_monitorPixels {640, 480};
    QSize                m_monitorMm {400, 300};
    ZorvPainter         *m_osdPainter {nullptr};
    ZorvImage           *m_osdImage {nullptr};
    VideoVisual         *m_visualiser {nullptr};
    int                  m_stereoMode {0};
};

#endif // VIDEOOUTBASE_H
