#ifndef VIDEOOUTPUTNULL_H
#define VIDEOOUTPUTNULL_H

#include <QRecursiveMutex>

#include "videooutbase.h"

class QStringList;

// The renderer without a display: frames are decoded into a normal pool
// and accounted for as if shown, for players that only need the pictures.
class ZTV_PUBLIC VideoOutputNull : public VideoOutput
{
  public:
    // This class's entries in the display-profile catalogue.
    static void AddRenderOptions(RenderOptionRefs &opts,
                                 const QStringList &cpu_deints);

    VideoOutputNull();
    ~VideoOutputNull() override;

    bool Init(const QSize &video_dim_buf, const QSize &video_dim_disp,
              float aspect, WId winid, const QRect &win_rect,
              ZorvCodecID codec_id) override;
    // Never deinterlaces.
    bool SetupDeinterlace(bool interlaced,
                          const QString &override_filter = QString()) override;
    void PrepareFrame(VideoFrame_ *buffer, FrameScanType scan,
                      OSD *osd) override;
    void Show(FrameScanType scan) override;
    bool InputChanged(const QSize &video_dim_buf, const QSize &video_dim_disp,
                      float aspect, ZorvCodecID codec_id, void *codec_private,
                      bool &aspect_only) override;
    void EmbedInWidget(const QRect &rect) override;
    void StopEmbedding(void) override;
    void MoveResizeWindow(QRect new_rect) override;
    void Zoom(ZoomDirection direction) override;
    void ReservedHook(bool flag) override;
    void ProcessFrame(VideoFrame_ *frame, OSD *osd, FilterChain *filter_list,
                      const PIPMap &pip_players,
                      FrameScanType scan = kScan_Ignore) override;
    void UpdatePauseFrame(qint64 &disp_timecode) override;
    // Shows no visualiser.
    bool SetupVisualisation(AudioPlayer *audio, ZorvRender *render,
                            const QString &name) override;

    const VideoFrame_ &GetPauseFrame(void) const { return m_pauseFrame; }

  private:
    void CreatePauseFrame(void);
    void FreePauseFrame(void);

    QRecursiveMutex m_lock;
    VideoFrame_     m_pauseFrame {};
};

#endif // VIDEOOUTPUTNULL_H
