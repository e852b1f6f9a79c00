#ifndef VIDEOOUTPUTD3D_H
#define VIDEOOUTPUTD3D_H

#include "videooutbase.h"

class QStringList;

class ZTV_PUBLIC VideoOutputD3D : public VideoOutput
{
  public:
    // This class's entries in the display-profile catalogue.
    static void AddRenderOptions(RenderOptionRefs &opts,
                                 const QStringList &cpu_deints);
};

#endif // VIDEOOUTPUTD3D_H
