#include "videooutputd3d.h"

#include <QStringList>

#include "videodisplayprofile.h"

void VideoOutputD3D::AddRenderOptions(RenderOptionRefs &opts,
                                      const QStringList &cpu_deints)
{
    // Listed on every platform: stored profiles name it, and where it
    // cannot be created the video output falls back to the next renderer.
    opts.AddRenderer("direct3d", cpu_deints, {"direct3d"},
                     {"ffmpeg", "crystalhd"}, 70);
}
