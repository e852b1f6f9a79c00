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

QStringList VideoOutputD3D::GetAllowedRenderers(ZorvCodecID codec_id,
                                                const QSize & /*video_dim*/)
{
    // Software frames, and the frames of its own hardware decoder.
    if (codec_id < kCodec_NORMAL_END ||
        (codec_id > kCodec_DXVA2_BEGIN && codec_id < kCodec_DXVA2_END))
        return {"direct3d"};
    return {};
}
