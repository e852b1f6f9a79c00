#ifndef VIDEOVISUALGOOM_H
#define VIDEOVISUALGOOM_H

#include <cstdint>

#include "visualisations/videovisual.h"
#include "zorvtvexp.h"

// The goom picture, computed from the samples on every draw at a fixed
// size, uploaded into a texture of the OpenGL render and stretched over
// the area. The generator's state is one per process, so one goom
// visualiser lives at a time; the factories refuse a second.
class ZTV_PUBLIC VideoVisualGoom : public VideoVisual
{
  public:
    VideoVisualGoom(AudioPlayer *audio, ZorvRender *render, bool hd);
    ~VideoVisualGoom() override;
    VideoVisualGoom(const VideoVisualGoom &) = delete;
    VideoVisualGoom &operator=(const VideoVisualGoom &) = delete;

    void Draw(const QRect &area, ZorvPainter *painter,
              QPaintDevice *device) override;
    QString Name(void) override { return m_hd ? "Goom HD" : "Goom"; }

    // The picture size, fixed at construction.
    QSize PictureSize(void) const { return m_area.size(); }
    static bool InUse(void);

    // Where Draw sends the samples; null puts the generator back.
    using UpdateFunc = uint32_t *(*)(const int16_t data[2][512], int forced);
    static void SetUpdateForTesting(UpdateFunc update);

  private:
    uint32_t *m_buffer {nullptr};   // goom's, the latest picture
    uint      m_surface {0};        // texture of the render
    bool      m_hd {false};
    int16_t   m_samples[2][512] {};
};

#endif // VIDEOVISUALGOOM_H
