#ifndef VIDEOVISUALCIRCLES_H
#define VIDEOVISUALCIRCLES_H

#include "visualisations/videovisualspectrum.h"
#include "zorvtvexp.h"

// The spectrum as concentric rings, one per band, each as wide as its band
// is loud, green in the middle turning red outwards.
class ZTV_PUBLIC VideoVisualCircles : public VideoVisualSpectrum
{
  public:
    VideoVisualCircles(AudioPlayer *audio, ZorvRender *render);
    ~VideoVisualCircles() override = default;

    QString Name(void) override { return "Circles"; }

  protected:
    bool InitialisePriv(void) override;
    void DrawPriv(ZorvPainter *painter, QPaintDevice *device) override;
};

#endif // VIDEOVISUALCIRCLES_H
