#ifndef ZORVCODECID_H
#define ZORVCODECID_H

// The video codec a decoder feeds the display: software decoding, or one
// of the hardware decoding families, each with the same eight codecs in
// the same order.
enum ZorvCodecID
{
    kCodec_NONE = 0,

    kCodec_NORMAL_BEGIN = kCodec_NONE,
    // The old software-encoded recordings.
    kCodec_NUV_RTjpeg = 1,
    kCodec_NUV_MPEG4 = 2,
    kCodec_MPEG1 = 3,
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

#endif // ZORVCODECID_H
