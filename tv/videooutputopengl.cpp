#include "videooutputopengl.h"

#include <QStringList>

#include "videodisplayprofile.h"

void VideoOutputOpenGL::AddRenderOptions(RenderOptionRefs &opts,
                                         const QStringList &cpu_deints)
{
    const QStringList decoders {"ffmpeg", "vda", "crystalhd"};

    // The full renderer also deinterlaces on the GPU; the lite one trades
    // that (and picture controls) for speed.
    opts.AddRenderer("opengl",
                     cpu_deints + QStringList {
                         "opengldeint_blend", "openglonefield",
                         "openglkerneldeint", "deint_bob", "opengldeint_bob",
                         "opengldoubleratedeint_blend",
                         "opengldoubleratekerneldeint",
                         "opengldoubleratefield_order" },
                     {"opengl2"}, decoders, 65);
    opts.AddRenderer("opengl-lite", cpu_deints + QStringList {"deint_bob"},
                     {"opengl2"}, decoders, 60);
}

QStringList VideoOutputOpenGL::GetAllowedRenderers(ZorvCodecID codec_id,
                                                   const QSize & /*video_dim*/)
{
    // Only frames in memory: no hardware decoder hands it surfaces.
    if (codec_id < kCodec_NORMAL_END)
        return {"opengl", "opengl-lite"};
    return {};
}
