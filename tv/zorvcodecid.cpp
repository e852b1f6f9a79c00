#include "zorvcodecid.h"

#include <iterator>

#include "logging/zorvlogging.h"

namespace
{
// One row per value, in value order. A row without a mapping is a marker
// (or a codec the media library cannot take) and logs its error when it
// is asked for the library's codec.
struct CodecRow
{
    const char *text;
    AVCodecID   avcodec;
    bool        mapped;
    bool        hardware;
    const char *encoding;
    const char *decoder;
    const char *error;
};

constexpr const char *kNotAdded = nullptr;

const CodecRow kCodecTable[] = {
    {"None",        AV_CODEC_ID_NONE,       true,  false, nullptr,  "ffmpeg", nullptr},
    {"NUV RTjpeg",  AV_CODEC_ID_NONE,       true,  false, "RTjpeg", "ffmpeg", nullptr},
    {"NUV MPEG4",   AV_CODEC_ID_NONE,       true,  false, "MPEG-4", "ffmpeg", nullptr},
    {"MPEG1",       AV_CODEC_ID_MPEG1VIDEO, true,  false, "MPEG-2", "ffmpeg", nullptr},
    {"MPEG2",       AV_CODEC_ID_MPEG2VIDEO, true,  false, "MPEG-2", "ffmpeg", nullptr},
    {"H.263",       AV_CODEC_ID_H263,       true,  false, "H.263",  "ffmpeg", nullptr},
    {"MPEG4",       AV_CODEC_ID_MPEG4,      true,  false, "MPEG-4", "ffmpeg", nullptr},
    {"H.264",       AV_CODEC_ID_H264,       true,  false, "H.264",  "ffmpeg", nullptr},
    {"VC-1",        AV_CODEC_ID_VC1,        true,  false, "VC-1",   "ffmpeg", nullptr},
    {"WMV3",        AV_CODEC_ID_WMV3,       true,  false, "WMV3",   "ffmpeg", nullptr},
    {"VP8",         AV_CODEC_ID_VP8,        true,  false, "VP8",    "ffmpeg", nullptr},
    {nullptr,       AV_CODEC_ID_NONE,       false, false, nullptr,  "ffmpeg", kNotAdded},
    {"MPEG1 VDPAU", AV_CODEC_ID_MPEG1VIDEO, true,  true,  "MPEG-2", "vdpau",  nullptr},
    {"MPEG2 VDPAU", AV_CODEC_ID_MPEG2VIDEO, true,  true,  "MPEG-2", "vdpau",  nullptr},
    {"H.263 VDPAU", AV_CODEC_ID_NONE,       false, false, "H.263",  "vdpau",
     "Error: VDPAU H.263 not supported by ffmpeg"},
    {"MPEG4 VDPAU", AV_CODEC_ID_MPEG4,      true,  false, "MPEG-4", "vdpau",  nullptr},
    {"H.264 VDPAU", AV_CODEC_ID_H264,       true,  true,  "H.264",  "vdpau",  nullptr},
    {"VC1 VDPAU",   AV_CODEC_ID_VC1,        true,  true,  "VC-1",   "vdpau",  nullptr},
    {"WMV3 VDPAU",  AV_CODEC_ID_WMV3,       true,  true,  "WMV3",   "vdpau",  nullptr},
    {"VP8 VDPAU",   AV_CODEC_ID_VP8,        true,  false, "VP8",    "vdpau",  nullptr},
    {nullptr,       AV_CODEC_ID_NONE,       false, false, nullptr,  "ffmpeg", kNotAdded},
    {"MPEG1 VAAPI", AV_CODEC_ID_MPEG1VIDEO, true,  false, "MPEG-2", "vaapi",  nullptr},
    {"MPEG2 VAAPI", AV_CODEC_ID_MPEG2VIDEO, true,  false, "MPEG-2", "vaapi",  nullptr},
    {"H.263 VAAPI", AV_CODEC_ID_H263,       true,  false, "H.263",  "vaapi",  nullptr},
    {"MPEG4 VAAPI", AV_CODEC_ID_MPEG4,      true,  false, "MPEG-4", "vaapi",  nullptr},
    {"H.264 VAAPI", AV_CODEC_ID_H264,       true,  false, "H.264",  "vaapi",  nullptr},
    {"VC1 VAAPI",   AV_CODEC_ID_VC1,        true,  false, "VC-1",   "vaapi",  nullptr},
    {"WMV3 VAAPI",  AV_CODEC_ID_WMV3,       true,  false, "WMV3",   "vaapi",  nullptr},
    {"VP8 VAAPI",   AV_CODEC_ID_VP8,        true,  false, "VP8",    "vaapi",  nullptr},
    {nullptr,       AV_CODEC_ID_NONE,       false, false, nullptr,  "ffmpeg", kNotAdded},
    {"MPEG1 DXVA2", AV_CODEC_ID_MPEG1VIDEO, true,  false, "MPEG-2", "dxva2",  nullptr},
    {"MPEG2 DXVA2", AV_CODEC_ID_MPEG2VIDEO, true,  false, "MPEG-2", "dxva2",  nullptr},
    {"H.263 DXVA2", AV_CODEC_ID_H263,       true,  false, "H.263",  "dxva2",  nullptr},
    {"MPEG4 DXVA2", AV_CODEC_ID_MPEG4,      true,  false, "MPEG-4", "dxva2",  nullptr},
    {"H.264 DXVA2", AV_CODEC_ID_H264,       true,  false, "H.264",  "dxva2",  nullptr},
    {"VC1 DXVA2",   AV_CODEC_ID_VC1,        true,  false, "VC-1",   "dxva2",  nullptr},
    {"WMV3 DXVA2",  AV_CODEC_ID_WMV3,       true,  false, "WMV3",   "dxva2",  nullptr},
    {"VP8 DXVA2",   AV_CODEC_ID_VP8,        true,  false, "VP8",    "dxva2",  nullptr},
    {nullptr,       AV_CODEC_ID_NONE,       false, false, nullptr,  "ffmpeg", kNotAdded},
};
static_assert(std::size(kCodecTable) == kCodec_DXVA2_END + 1,
              "one row per value, the last marker included");

const CodecRow *Row(ZorvCodecID codec)
{
    const int i = static_cast<int>(codec);
    if (i < 0 || i >= static_cast<int>(std::size(kCodecTable)))
        return nullptr;
    return &kCodecTable[i];
}
} // namespace

QString CodecIDToString(ZorvCodecID codec)
{
    const CodecRow *row = Row(codec);
    if (row && row->text)
        return row->text;
    return QString("Unknown(%1)").arg(static_cast<int>(codec));
}

AVCodecID zorv2av_codecid(ZorvCodecID codec, bool &hardware)
{
    hardware = false;
    const CodecRow *row = Row(codec);
    if (row && row->mapped)
    {
        hardware = row->hardware;
        return row->avcodec;
    }
    if (row && row->error)
    {
        LOG(VB_GENERAL, LOG_ERR, row->error);
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Error: ZorvCodecID %1 has not been added to zorv2av_codecid")
                .arg(static_cast<int>(codec)));
    }
    return AV_CODEC_ID_NONE;
}

int codec_family_offset(AVCodecID codec)
{
    // The software block lists the eight family members in family order.
    for (int i = kCodec_MPEG1; i <= kCodec_VP8; ++i)
    {
        if (kCodecTable[i].avcodec == codec)
            return i - kCodec_MPEG1 + 1;
    }
    return 0;
}

QString get_encoding_type(ZorvCodecID codec)
{
    const CodecRow *row = Row(codec);
    return row && row->encoding ? QString(row->encoding) : QString();
}

QString get_decoder_name(ZorvCodecID codec)
{
    const CodecRow *row = Row(codec);
    return row ? QString(row->decoder) : QString("ffmpeg");
}
