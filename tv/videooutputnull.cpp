#include "videooutputnull.h"

#include <QStringList>

#include "videodisplayprofile.h"

void VideoOutputNull::AddRenderOptions(RenderOptionRefs &opts,
                                       const QStringList &cpu_deints)
{
    opts.AddRenderer("null", cpu_deints, {"softblend"},
                     {"ffmpeg", "crystalhd"}, 10);
}
