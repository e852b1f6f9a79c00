// The libav decoder's small functions: the frame-rate choice, aspects,
// language keys, timestamp wrapping, codec names, display-profile names,
// the probe thresholds and the library's log bridge.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "avformatdecoder.h"
#include "codecnames.h"
#include "locale/iso639.h"
#include "logcapture.h"
#include "mediaformatbridge.h"
#include "videodisplayprofile.h"
#include "zorvavutil.h"

namespace
{
struct FpsCase
{
    const char *format;
    FpsInputs   in;
    float       expected;
};

TEST(AvFormatDecoderHelpers, FrameRateChoiceFollowsTheContainerRules)
{
    const FpsCase cases[] = {
        // Matroska and MP4 trust the average whatever the codec says.
        {"matroska,webm", {{25, 1}, {1, 50}, 1, {1, 1000}, {50, 1}}, 25.0F},
        {"mov,mp4,m4a,3gp,3g2,mj2", {{24, 1}, {1, 60}, 1, {1, 12800}, {60, 1}}, 24.0F},
        // Matroska with an average out of range falls through to the codec.
        {"matroska,webm", {{0, 1}, {1, 30}, 1, {1, 1000}, {0, 1}}, 30.0F},
        // AVI trusts its container rate.
        {"avi", {{30, 1}, {1, 50}, 1, {1, 25}, {30, 1}}, 25.0F},
        // MPEG-2 counts fields in the codec time base: two ticks a frame.
        {"mpegts", {{25, 1}, {1, 50}, 2, {1, 90000}, {25, 1}}, 25.0F},
        // A 90 kHz codec clock is read in 1001 units.
        {"mpegts", {{0, 0}, {1, 90000}, 1, {1, 90000}, {0, 0}},
         90000.0F / 1001.0F},
        // Container, estimate and average in turn when the codec is silent.
        {"mpeg", {{0, 1}, {0, 1}, 1, {1, 24}, {30, 1}}, 24.0F},
        {"mpeg", {{0, 1}, {0, 1}, 1, {1, 1000}, {30, 1}}, 30.0F},
        {"mpeg", {{15, 1}, {0, 1}, 1, {1, 1000}, {0, 1}}, 15.0F},
        // Nothing in range: NTSC.
        {"mpeg", {{1, 1}, {1, 1000}, 1, {1, 2}, {200, 1}}, 30000.0F / 1001.0F},
        {nullptr, {{0, 0}, {0, 0}, 1, {0, 0}, {0, 0}}, 30000.0F / 1001.0F},
        // Exactly 3 and 121 are out of range.
        {"mpeg", {{121, 1}, {1, 3}, 1, {0, 0}, {0, 0}}, 30000.0F / 1001.0F},
    };
    for (const FpsCase &c : cases)
    {
        SCOPED_TRACE(c.format ? c.format : "(none)");
        EXPECT_FLOAT_EQ(c.expected, ChooseNormalizedFps(c.format, c.in));
    }
    EXPECT_NEAR(89.91F, ChooseNormalizedFps("mpegts", cases[5].in), 0.01F);
    EXPECT_FLOAT_EQ(29.97003F, ChooseNormalizedFps("", cases[10].in));
}

TEST(AvFormatDecoderHelpers, AspectOfCodecFallsBackToThePictureShape)
{
    struct Case
    {
        int width, height, sarNum, sarDen, lowres;
        float aspect;
        int dispWidth, dispHeight;
    };
    const Case cases[] = {
        {720, 576, 64, 45, 0, 16.0F / 9.0F, 720, 576},
        {720, 576, 16, 15, 0, 4.0F / 3.0F, 720, 576},
        {1920, 1080, 0, 1, 0, 1920.0F / 1080.0F, 1920, 1080},
        // A sample aspect that makes the picture wider than 6 is ignored.
        {720, 576, 100, 1, 0, 720.0F / 576.0F, 720, 576},
        {0, 0, 1, 1, 0, 4.0F / 3.0F, 0, 0},
        // The low-resolution shift shrinks the size, not the aspect.
        {720, 576, 64, 45, 2, 16.0F / 9.0F, 180, 144},
    };
    for (const Case &c : cases)
    {
        AVCodecContext *ctx = avcodec_alloc_context3(nullptr);
        ASSERT_NE(nullptr, ctx);
        ctx->width = c.width;
        ctx->height = c.height;
        ctx->sample_aspect_ratio = AVRational{c.sarNum, c.sarDen};
        ctx->lowres = c.lowres;
        EXPECT_NEAR(c.aspect, aspect_of_codec(ctx), 0.001F) << c.width << "x" << c.height;
        int w = -1;
        int h = -1;
        video_dimensions_of(ctx, w, h);
        EXPECT_EQ(c.dispWidth, w);
        EXPECT_EQ(c.dispHeight, h);
        avcodec_free_context(&ctx);
    }
}

TEST(AvFormatDecoderHelpers, CanonicalLanguageKeys)
{
    const int und = iso639_str3_to_key("und");
    EXPECT_EQ(und, get_canonical_language_key(""));
    EXPECT_EQ(und, get_canonical_language_key("e"));
    EXPECT_EQ(get_canonical_language_key("eng"), get_canonical_language_key("ENG"));
    EXPECT_EQ(iso639_str3_to_key("eng"), get_canonical_language_key("eng"));
    EXPECT_EQ(iso639_key_to_canonical_key(iso639_str3_to_key(iso639_str2_to_str3("en"))),
              get_canonical_language_key("en"));
    // Bibliographic and terminological codes of one language meet.
    EXPECT_EQ(get_canonical_language_key("ger"), get_canonical_language_key("deu"));
    EXPECT_EQ(get_canonical_language_key("de"), get_canonical_language_key("ger"));
    // Longer tags count by their first three letters.
    EXPECT_EQ(get_canonical_language_key("eng"), get_canonical_language_key("english"));
}

TEST(AvFormatDecoderHelpers, WrapMaskedDelta)
{
    const int64_t wrap33 = INT64_C(1) << 33;
    EXPECT_EQ(10, wrap_masked_delta(5, wrap33 - 5, 33));
    EXPECT_EQ(90000, wrap_masked_delta(190000, 100000, 33));
    EXPECT_EQ(wrap33 - 1, wrap_masked_delta(0, 1, 33));
    // 64 bits and more: the plain difference.
    EXPECT_EQ(-7, wrap_masked_delta(3, 10, 64));
    EXPECT_EQ(-7, wrap_masked_delta(3, 10, 70));
}

TEST(AvFormatDecoderHelpers, CodecNamesAndFamilies)
{
    EXPECT_EQ("MPEG2VIDEO", ff_codec_id_string(AV_CODEC_ID_MPEG2VIDEO));
    EXPECT_EQ("H264", ff_codec_id_string(AV_CODEC_ID_H264));
    EXPECT_EQ("DVB_SUBTITLE", ff_codec_id_string(AV_CODEC_ID_DVB_SUBTITLE));
    EXPECT_EQ("NONE", ff_codec_id_string(AV_CODEC_ID_NONE));
    EXPECT_EQ("MPEG2VBI", ff_codec_id_string(kDataCodecMpeg2Vbi));
    EXPECT_EQ("DVB_VBI", ff_codec_id_string(kDataCodecDvbVbi));
    EXPECT_EQ("DSMCC_B", ff_codec_id_string(kDataCodecDsmccB));
    EXPECT_EQ("UNKNOWN_CODEC", ff_codec_id_string(0xFFFFFFF0U));
    EXPECT_EQ("video", ff_codec_type_string(AVMEDIA_TYPE_VIDEO));
    EXPECT_EQ("subtitle", ff_codec_type_string(AVMEDIA_TYPE_SUBTITLE));
    EXPECT_EQ("unknown", ff_codec_type_string(AVMEDIA_TYPE_UNKNOWN));

    const std::pair<AVCodecID, int> offsets[] = {
        {AV_CODEC_ID_MPEG1VIDEO, 1}, {AV_CODEC_ID_MPEG2VIDEO, 2}, {AV_CODEC_ID_H263, 3},
        {AV_CODEC_ID_MPEG4, 4}, {AV_CODEC_ID_H264, 5}, {AV_CODEC_ID_VC1, 6},
        {AV_CODEC_ID_WMV3, 7}, {AV_CODEC_ID_VP8, 8}, {AV_CODEC_ID_HEVC, 0},
        {AV_CODEC_ID_MP2, 0},
    };
    for (const auto &o : offsets)
        EXPECT_EQ(o.second, codec_family_offset(o.first)) << o.first;

    EXPECT_EQ("ffmpeg", decoder_family_name(kCodec_NONE));
    EXPECT_EQ("ffmpeg", decoder_family_name(kCodec_VP8));
    EXPECT_EQ("vdpau", decoder_family_name(kCodec_MPEG1_VDPAU));
    EXPECT_EQ("vdpau", decoder_family_name(kCodec_VP8_VDPAU));
    EXPECT_EQ("vaapi", decoder_family_name(kCodec_MPEG1_VAAPI));
    EXPECT_EQ("vaapi", decoder_family_name(kCodec_VP8_VAAPI));
    EXPECT_EQ("dxva2", decoder_family_name(kCodec_MPEG1_DXVA2));
    EXPECT_EQ("dxva2", decoder_family_name(kCodec_VP8_DXVA2));
    EXPECT_EQ("ffmpeg", decoder_family_name(kCodec_DXVA2_END));
}

TEST(AvFormatDecoderHelpers, DecoderNamesReachTheDisplayProfiles)
{
    EXPECT_TRUE(VideoDisplayProfile::GetDecoders().contains("ffmpeg"));
    // Building the tables again adds nothing twice.
    VideoDisplayProfile::init_statics();
    EXPECT_EQ(1, VideoDisplayProfile::GetDecoders().count("ffmpeg"));
}

TEST(AvFormatDecoderHelpers, ProbeAcceptsStreamsAndRejectsNoise)
{
    // Transport-stream packets with a PAT: sync bytes every 188 bytes.
    std::vector<char> ts(188 * 40, static_cast<char>(0xFF));
    for (size_t i = 0; i < ts.size(); i += 188)
    {
        ts[i] = 0x47;
        ts[i + 1] = 0x1F;  // null packets
        ts[i + 2] = static_cast<char>(0xFF);
        ts[i + 3] = 0x10;
    }
    EXPECT_TRUE(AvFormatDecoder::CanHandle(ts.data(), "x.ts",
                                           static_cast<int>(ts.size())));

    std::vector<char> noise(4096);
    uint32_t x = 12345;
    for (char &c : noise)
    {
        x = x * 1103515245U + 12345U;
        c = static_cast<char>(x >> 24);
    }
    EXPECT_FALSE(AvFormatDecoder::CanHandle(noise.data(), "noise.bin",
                                            static_cast<int>(noise.size())));
    EXPECT_FALSE(AvFormatDecoder::CanHandle(nullptr, "empty", 0));
}

TEST(AvFormatDecoderHelpers, ProbeScoreNeededGrowsLessWithMoreBytes)
{
    // A program-stream pack and system header: a score of exactly 25
    // however many zero bytes follow.
    static const unsigned char kPack[] = {
        0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x05, 0x00, 0x05, 0x01,
        0x01, 0x89, 0xC3, 0xF8,
        0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0xC4, 0xE1, 0x04,
        0xE1, 0xFF, 0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20};
    const struct
    {
        int  size;
        int  packAt;
        bool handled;
    } cases[] = {
        {4096, 0, false},        // needs more than 25
        {131071, 0, false},
        {131072, 0, true},       // half the probe limit: more than 24
        {262112, 0, true},
        {262113, 0, true},       // above the limit: anything found
        {300000, 0, true},
        {300000, 262080, true},  // the pack still inside the cut
        {300000, 262200, false}, // past the cut: never looked at
    };
    for (const auto &c : cases)
    {
        std::vector<char> buf(static_cast<size_t>(c.size), 0);
        memcpy(buf.data() + c.packAt, kPack, sizeof(kPack));
        EXPECT_EQ(c.handled, AvFormatDecoder::CanHandle(buf.data(), "capture", c.size))
            << c.size << " @" << c.packAt;
    }
}

// ---- the log bridge

void CallLog(void *ptr, int level, const char *fmt, ...)
{
    va_list vl;
    va_start(vl, fmt);
    zorv_av_log(ptr, level, fmt, vl);
    va_end(vl);
}

struct LibavLogCapture : public DebugLogCapture
{
    LibavLogCapture() { verboseMask |= VB_LIBAV; }
};

TEST(AvFormatDecoderLog, SplitLinesAreJoinedUnderTheFirstObjectsPrefix)
{
    AVCodecContext *first = avcodec_alloc_context3(nullptr);
    AVCodecContext *second = avcodec_alloc_context3(nullptr);
    QByteArray out;
    {
        LibavLogCapture capture;
        CallLog(first, AV_LOG_ERROR, "part one %d, ", 1);
        CallLog(second, AV_LOG_ERROR, "part two\n");
        CallLog(nullptr, AV_LOG_WARNING, "no object\n");
        out = capture.Collect();
    }
    const QString prefix = QString::asprintf("[%s @ %p] ", first->av_class->item_name(first),
                                             static_cast<const void *>(first->av_class));
    EXPECT_TRUE(out.contains((prefix + "part one 1, part two").toUtf8())) << out.constData();
    EXPECT_EQ(1, out.count("part two"));
    EXPECT_TRUE(out.contains("no object"));
    EXPECT_FALSE(out.contains("] no object"));
    avcodec_free_context(&first);
    avcodec_free_context(&second);
}

TEST(AvFormatDecoderLog, LongMessagesAreCutAndOddLevelsDropped)
{
    QByteArray out;
    const std::string longText(300, 'x');
    {
        LibavLogCapture capture;
        CallLog(nullptr, AV_LOG_ERROR, "%s\n", longText.c_str());
        CallLog(nullptr, 20, "between the levels\n");
        CallLog(nullptr, AV_LOG_TRACE, "trace level\n");
        out = capture.Collect();
    }
    EXPECT_TRUE(out.contains("Libav log output truncated 255 of 301 bytes written"));
    EXPECT_TRUE(out.contains(QByteArray(254, 'x')));
    EXPECT_FALSE(out.contains(QByteArray(255, 'x')));
    EXPECT_FALSE(out.contains("between the levels"));
    EXPECT_FALSE(out.contains("trace level"));
}

TEST(AvFormatDecoderLog, LibraryCategoryGatesAllButTheFatalLevels)
{
    QByteArray out;
    {
        DebugLogCapture capture;
        verboseMask &= ~VB_LIBAV;
        CallLog(nullptr, AV_LOG_ERROR, "error without the category\n");
        CallLog(nullptr, AV_LOG_FATAL, "fatal without the category\n");
        out = capture.Collect();
    }
    EXPECT_FALSE(out.contains("error without the category"));
    EXPECT_TRUE(out.contains("fatal without the category"));
}
} // namespace
