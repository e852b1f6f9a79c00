#ifndef ZORVCODECID_H
#define ZORVCODECID_H

#include <cstdint>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include <QString>

#include "zorvtvexp.h"

// The video codec a decoder feeds the display, together with how it is
// decoded: in software, or through one of the hardware decoding families.
// Each family is a block of the same eight codecs in the same order,
// framed by marker values that belong to no codec.
enum ZorvCodecID
{
    kCodec_NONE = 0,

    kCodec_NORMAL_BEGIN = kCodec_NONE,
    kCodec_NUV_RTjpeg = 1,
    kCodec_NUV_MPEG4,
    kCodec_MPEG1,
    kCodec_MPEG2,
    kCodec_H263,
    kCodec_MPEG4,
    kCodec_H264,
    kCodec_VC1,
    kCodec_WMV3,
    kCodec_VP8,
    kCodec_NORMAL_END,

    kCodec_VDPAU_BEGIN = kCodec_NORMAL_END,
    kCodec_MPEG1_VDPAU = 12,
    kCodec_MPEG2_VDPAU,
    kCodec_H263_VDPAU,
    kCodec_MPEG4_VDPAU,
    kCodec_H264_VDPAU,
    kCodec_VC1_VDPAU,
    kCodec_WMV3_VDPAU,
    kCodec_VP8_VDPAU,
    kCodec_VDPAU_END,

    kCodec_VAAPI_BEGIN = kCodec_VDPAU_END,
    kCodec_MPEG1_VAAPI = 21,
    kCodec_MPEG2_VAAPI,
    kCodec_H263_VAAPI,
    kCodec_MPEG4_VAAPI,
    kCodec_H264_VAAPI,
    kCodec_VC1_VAAPI,
    kCodec_WMV3_VAAPI,
    kCodec_VP8_VAAPI,
    kCodec_VAAPI_END,

    kCodec_DXVA2_BEGIN = kCodec_VAAPI_END,
    kCodec_MPEG1_DXVA2 = 30,
    kCodec_MPEG2_DXVA2,
    kCodec_H263_DXVA2,
    kCodec_MPEG4_DXVA2,
    kCodec_H264_DXVA2,
    kCodec_VC1_DXVA2,
    kCodec_WMV3_DXVA2,
    kCodec_VP8_DXVA2,
    kCodec_DXVA2_END,
};

// The codec's name, "Unknown(<number>)" for markers and anything else.
ZTV_PUBLIC QString CodecIDToString(ZorvCodecID codec);
// The media library's codec for the stream; hardware is set where the
// library decodes that family member itself with hardware help.
ZTV_PUBLIC AVCodecID zorv2av_codecid(ZorvCodecID codec, bool &hardware);
// 1 MPEG-1, 2 MPEG-2, 3 H.263, 4 MPEG-4, 5 H.264, 6 VC-1, 7 WMV3, 8 VP8,
// 0 for any other codec: the position within a family block, so that the
// software codec of a stream is the offset + 2.
ZTV_PUBLIC int codec_family_offset(AVCodecID codec);
// The encoding as the player reports it; a null text for no codec.
ZTV_PUBLIC QString get_encoding_type(ZorvCodecID codec);
// "vdpau", "vaapi" or "dxva2" for the hardware families, else "ffmpeg".
ZTV_PUBLIC QString get_decoder_name(ZorvCodecID codec);

// The family tests, by the blocks' value ranges.
inline bool codec_is_std(ZorvCodecID id)
{
    return id > kCodec_NORMAL_BEGIN && id < kCodec_NORMAL_END;
}
inline bool codec_is_vdpau(ZorvCodecID id)
{
    return id > kCodec_VDPAU_BEGIN && id < kCodec_VDPAU_END;
}
inline bool codec_is_vaapi(ZorvCodecID id)
{
    return id > kCodec_VAAPI_BEGIN && id < kCodec_VAAPI_END;
}
inline bool codec_is_dxva2(ZorvCodecID id)
{
    return id > kCodec_DXVA2_BEGIN && id < kCodec_DXVA2_END;
}

#endif // ZORVCODECID_H
