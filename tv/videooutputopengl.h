#ifndef VIDEOOUTPUTOPENGL_H
#define VIDEOOUTPUTOPENGL_H

#include "videooutbase.h"

class QStringList;

class ZTV_PUBLIC VideoOutputOpenGL : public VideoOutput
{
  public:
    // This class's entries in the display-profile catalogue.
    static void AddRenderOptions(RenderOptionRefs &opts,
                                 const QStringList &cpu_deints);
};

#endif // VIDEOOUTPUTOPENGL_H
