#include "videooutbase.h"

#include <QStringList>

#include "videodisplayprofile.h"
#include "videooutputd3d.h"
#include "videooutputnull.h"
#include "videooutputopengl.h"

void VideoOutput::CollectRenderOptions(RenderOptionRefs &opts)
{
    // Deinterlacers done on the CPU, which every renderer can show.
    const QStringList cpuDeints {
        "onefield", "deint_blend", "kerneldeint", "kerneldoubleprocessdeint",
        "deint_greedy", "greedyhdoubleprocessdeint", "yadifdeint",
        "yadifdoubleprocessdeint", "field_orderdoubleprocessdeint", "none" };

    VideoOutputNull::AddRenderOptions(opts, cpuDeints);
    VideoOutputD3D::AddRenderOptions(opts, cpuDeints);
    VideoOutputOpenGL::AddRenderOptions(opts, cpuDeints);
}
