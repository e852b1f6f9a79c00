#ifndef VIDEOOUTPUTNULL_H
#define VIDEOOUTPUTNULL_H

#include "videooutbase.h"

class QStringList;

class ZTV_PUBLIC VideoOutputNull : public VideoOutput
{
  public:
    // This class's entries in the display-profile catalogue.
    static void AddRenderOptions(RenderOptionRefs &opts,
                                 const QStringList &cpu_deints);
};

#endif // VIDEOOUTPUTNULL_H
