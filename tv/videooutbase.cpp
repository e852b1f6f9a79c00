#include "videooutbase.h"

#include <algorithm>
#include <cstring>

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

void VideoOutput::CopyFrame(VideoFrame_ *to, const VideoFrame_ *from)
{
    if (!to || !from)
        return;

    to->frameNumber   = from->frameNumber;
    to->disp_timecode = from->disp_timecode;

    if (!to->buf || !from->buf)
        return;

    // Same size: one layout as far as the bytes go, whatever the pitches.
    if (to->size == from->size)
    {
        if (from->size > 0)
            std::memcpy(to->buf, from->buf, static_cast<size_t>(from->size));
        return;
    }

    const int heights[3] = {
        std::min(to->height, from->height),
        std::min(to->height, from->height) >> 1,
        std::min(to->height, from->height) >> 1,
    };
    if (heights[0] < 0)
        return;

    // Equal pitches copy whole planes, but never more rows than the
    // shorter frame holds: the destination may be the smaller one.
    if (to->pitches[0] == from->pitches[0] &&
        to->pitches[1] == from->pitches[1] &&
        to->pitches[2] == from->pitches[2])
    {
        for (int i = 0; i < 3; ++i)
        {
            if (from->pitches[i] <= 0)
                continue;
            std::memcpy(to->buf + to->offsets[i], from->buf + from->offsets[i],
                        static_cast<size_t>(from->pitches[i]) *
                            static_cast<size_t>(heights[i]));
        }
        return;
    }

    for (int i = 0; i < 3; ++i)
    {
        const int rowBytes = std::min(to->pitches[i], from->pitches[i]);
        if (rowBytes <= 0)
            continue;
        for (int row = 0; row < heights[i]; ++row)
        {
            std::memcpy(to->buf + to->offsets[i] + to->pitches[i] * row,
                        from->buf + from->offsets[i] + from->pitches[i] * row,
                        static_cast<size_t>(rowBytes));
        }
    }
}
