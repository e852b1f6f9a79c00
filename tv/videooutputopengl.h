#ifndef VIDEOOUTPUTOPENGL_H
#define VIDEOOUTPUTOPENGL_H

#include "videooutbase.h"

class QSize;
class QStringList;

class ZTV_PUBLIC VideoOutputOpenGL : public VideoOutput
{
  public:
    // This class's entries in the display-profile catalogue.
    static void AddRenderOptions(RenderOptionRefs &opts,
                                 const QStringList &cpu_deints);
    // The renderers of this class that can show such a stream.
    static QStringList GetAllowedRenderers(ZorvCodecID codec_id,
                                           const QSize &video_dim);
};

#endif // VIDEOOUTPUTOPENGL_H
