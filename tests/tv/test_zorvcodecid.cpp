// The codec identifiers: texts, the media library's codecs and the
// families, one row per value.
#include <gtest/gtest.h>

#include "logcapture.h"
#include "zorvavutil.h"
#include "zorvcodecid.h"

namespace
{
struct CodecCase
{
    int         id;
    const char *text;      // null: "Unknown(<id>)"
    AVCodecID   avcodec;
    bool        hardware;
    const char *error;     // logged by zorv2av_codecid, or null
    const char *encoding;  // null: a null text
    const char *decoder;
};

const char kNotAdded[] = "has not been added to zorv2av_codecid";

const CodecCase kCases[] = {
    {0,  "None",        AV_CODEC_ID_NONE,       false, nullptr, nullptr,  "ffmpeg"},
    {1,  "NUV RTjpeg",  AV_CODEC_ID_NONE,       false, nullptr, "RTjpeg", "ffmpeg"},
    {3,  "MPEG1",       AV_CODEC_ID_MPEG1VIDEO, false, nullptr, "MPEG-2", "ffmpeg"},
    {4,  "MPEG2",       AV_CODEC_ID_MPEG2VIDEO, false, nullptr, "MPEG-2", "ffmpeg"},
    {8,  "VC-1",        AV_CODEC_ID_VC1,        false, nullptr, "VC-1",   "ffmpeg"},
    {10, "VP8",         AV_CODEC_ID_VP8,        false, nullptr, "VP8",    "ffmpeg"},
    {11, nullptr,       AV_CODEC_ID_NONE,       false, kNotAdded, nullptr, "ffmpeg"},
    {13, "MPEG2 VDPAU", AV_CODEC_ID_MPEG2VIDEO, true,  nullptr, "MPEG-2", "vdpau"},
    {14, "H.263 VDPAU", AV_CODEC_ID_NONE,       false,
     "Error: VDPAU H.263 not supported by ffmpeg", "H.263", "vdpau"},
    {15, "MPEG4 VDPAU", AV_CODEC_ID_MPEG4,      false, nullptr, "MPEG-4", "vdpau"},
    {16, "H.264 VDPAU", AV_CODEC_ID_H264,       true,  nullptr, "H.264",  "vdpau"},
    {17, "VC1 VDPAU",   AV_CODEC_ID_VC1,        true,  nullptr, "VC-1",   "vdpau"},
    {19, "VP8 VDPAU",   AV_CODEC_ID_VP8,        false, nullptr, "VP8",    "vdpau"},
    {20, nullptr,       AV_CODEC_ID_NONE,       false, kNotAdded, nullptr, "ffmpeg"},
    {23, "H.263 VAAPI", AV_CODEC_ID_H263,       false, nullptr, "H.263",  "vaapi"},
    {29, nullptr,       AV_CODEC_ID_NONE,       false, kNotAdded, nullptr, "ffmpeg"},
    {30, "MPEG1 DXVA2", AV_CODEC_ID_MPEG1VIDEO, false, nullptr, "MPEG-2", "dxva2"},
    {33, "MPEG4 DXVA2", AV_CODEC_ID_MPEG4,      false, nullptr, "MPEG-4", "dxva2"},
    {37, "VP8 DXVA2",   AV_CODEC_ID_VP8,        false, nullptr, "VP8",    "dxva2"},
    {38, nullptr,       AV_CODEC_ID_NONE,       false, kNotAdded, nullptr, "ffmpeg"},
    {39, nullptr,       AV_CODEC_ID_NONE,       false, kNotAdded, nullptr, "ffmpeg"},
    {-1, nullptr,       AV_CODEC_ID_NONE,       false, kNotAdded, nullptr, "ffmpeg"},
};
} // namespace

TEST(ZorvCodecID, TextsMappingAndFamiliesByValue)
{
    for (const CodecCase &c : kCases)
    {
        SCOPED_TRACE(c.id);
        const auto id = static_cast<ZorvCodecID>(c.id);
        EXPECT_EQ(CodecIDToString(id),
                  c.text ? QString(c.text) : QString("Unknown(%1)").arg(c.id));

        const QString encoding = get_encoding_type(id);
        if (c.encoding)
        {
            EXPECT_EQ(encoding, c.encoding);
        }
        else
        {
            EXPECT_TRUE(encoding.isNull());
        }
        EXPECT_EQ(get_decoder_name(id), c.decoder);
        EXPECT_EQ(decoder_family_name(id), c.decoder);

        DebugLogCapture log;
        bool hardware = !c.hardware;
        EXPECT_EQ(zorv2av_codecid(id, hardware), c.avcodec);
        EXPECT_EQ(hardware, c.hardware);
        const QByteArray out = log.Collect();
        if (c.error == kNotAdded)
        {
            EXPECT_TRUE(out.contains(QString("Error: ZorvCodecID %1 has not been "
                                             "added to zorv2av_codecid")
                                         .arg(c.id).toUtf8()))
                << out.constData();
        }
        else if (c.error)
        {
            EXPECT_TRUE(out.contains(c.error)) << out.constData();
        }
        else
        {
            EXPECT_FALSE(out.contains("Error:")) << out.constData();
        }
    }

    const std::pair<AVCodecID, int> offsets[] = {
        {AV_CODEC_ID_MPEG1VIDEO, 1}, {AV_CODEC_ID_H264, 5}, {AV_CODEC_ID_VP8, 8},
        {AV_CODEC_ID_MJPEG, 0},      {AV_CODEC_ID_NONE, 0},
    };
    for (const auto &o : offsets)
        EXPECT_EQ(codec_family_offset(o.first), o.second) << o.first;
    // The software codec of a stream is its family offset + 2.
    EXPECT_EQ(codec_family_offset(AV_CODEC_ID_H264) + 2, kCodec_H264);

    for (int id = -1; id <= 39; ++id)
    {
        const auto codec = static_cast<ZorvCodecID>(id);
        EXPECT_EQ(codec_is_std(codec), id >= 1 && id <= 10) << id;
        EXPECT_EQ(codec_is_vdpau(codec), id >= 12 && id <= 19) << id;
        EXPECT_EQ(codec_is_vaapi(codec), id >= 21 && id <= 28) << id;
        EXPECT_EQ(codec_is_dxva2(codec), id >= 30 && id <= 37) << id;
    }
}
