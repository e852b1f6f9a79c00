#ifndef VIDEOOUTPUTD3D_H
#define VIDEOOUTPUTD3D_H

#include "videooutbase.h"

class QSize;
class QStringList;

class ZTV_PUBLIC VideoOutputD3D : public VideoOutput
{
  public:
    // This class's entries in the display-profile catalogue.
    static void AddRenderOptions(RenderOptionRefs &opts,
                                 const QStringList &cpu_deints);
    // The renderers of this class that can show such a stream.
    static QStringList GetAllowedRenderers(ZorvCodecID codec_id,
                                           const QSize &video_dim);
};

#endif // VIDEOOUTPUTD3D_H
