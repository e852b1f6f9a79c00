// H264Parser on streams encoded with libx264, fed in transport-packet
// sized pieces as the recorder feeds it.
#include <ostream>

#include <gtest/gtest.h>

#include "mpeg/h264parser.h"

#include "parserfeed.h"
#include "x264encode.h"

namespace
{
struct StreamCase
{
    const char  *name;
    EncodeParams params;
    uint32_t     width, height, croppedWidth, croppedHeight, aspect;
    double       rate;
    uint32_t     rateNum, rateDen;
    char         fieldType;
};

void PrintTo(const StreamCase &c, std::ostream *os)
{
    *os << c.name;
}

EncodeParams Params(int w, int h, int fps_num, int fps_den, int sar_num,
                    int sar_den, bool interlaced = false,
                    const char *x264 = "scenecut=0")
{
    EncodeParams p;
    p.width = w;
    p.height = h;
    p.fpsNum = fps_num;
    p.fpsDen = fps_den;
    p.sarNum = sar_num;
    p.sarDen = sar_den;
    p.interlaced = interlaced;
    p.x264Params = x264;
    return p;
}

class H264ParserX264 : public testing::TestWithParam<StreamCase>
{
};
} // namespace

TEST_P(H264ParserX264, FramesKeyFramesAndSequence)
{
    if (!HaveX264())
        GTEST_SKIP() << "libavcodec has no libx264 encoder";

    const StreamCase &c = GetParam();
    EncodedStream enc = EncodeX264(c.params);
    ASSERT_TRUE(enc.error.empty()) << enc.error;
    ASSERT_EQ(enc.units.size(), size_t(c.params.frames));

    // Where each access unit begins: the header byte of its first start
    // code, and the 188-byte piece that holds it.
    std::vector<uint64_t> idrOffsets;
    for (const EncodedUnit &unit : enc.units)
    {
        size_t pos = unit.offset;
        while (pos + 3 < unit.offset + unit.size &&
               !(enc.bytes[pos] == 0 && enc.bytes[pos + 1] == 0 &&
                 enc.bytes[pos + 2] == 1))
            ++pos;
        if (unit.idr)
            idrOffsets.push_back((pos + 3) / 188 * 188);
    }
    ASSERT_FALSE(idrOffsets.empty());

    // An end-of-stream unit completes the last picture's slice.
    std::vector<uint8_t> stream = enc.bytes;
    stream.insert(stream.end(), { 0, 0, 0, 1, 0x0B });

    for (bool iFramesAreKey : { true, false })
    {
        SCOPED_TRACE(iFramesAreKey ? "I frames are key" : "only IDR is key");
        H264Parser parser;
        parser.SetIFramesAreKeyFrames(iFramesAreKey);
        auto events = FeedPieces(parser, stream, 188);

        EXPECT_EQ(events.size(), enc.units.size());
        std::vector<uint64_t> keyOffsets;
        for (const FrameEvent &e : events)
        {
            EXPECT_EQ(e.fieldType, c.fieldType);
            if (e.key)
                keyOffsets.push_back(e.keyOffset);
        }
        EXPECT_EQ(keyOffsets, idrOffsets);

        EXPECT_EQ(parser.PictureWidth(), c.width);
        EXPECT_EQ(parser.PictureHeight(), c.height);
        EXPECT_EQ(parser.CroppedWidth(), c.croppedWidth);
        EXPECT_EQ(parser.CroppedHeight(), c.croppedHeight);
        EXPECT_EQ(parser.GetAspectRatio(), c.aspect);
        EXPECT_NEAR(parser.FrameRate(), c.rate, 1e-9);
        EXPECT_EQ(parser.FrameRateRatio(), FrameRate(c.rateNum, c.rateDen));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Encodes, H264ParserX264,
    testing::Values(
        StreamCase { "1080p25", Params(1920, 1080, 25, 1, 1, 1),
                     1920, 1088, 1920, 1080, 3, 25.0, 25, 1, 'F' },
        StreamCase { "1080i25", Params(1920, 1080, 25, 1, 1, 1, true),
                     1920, 1088, 1920, 1080, 3, 25.0, 25, 1, 'T' },
        StreamCase { "576p25_sar64_45", Params(720, 576, 25, 1, 64, 45),
                     720, 576, 720, 576, 3, 25.0, 25, 1, 'F' },
        StreamCase { "576i25_sar12_11", Params(704, 576, 25, 1, 12, 11, true),
                     704, 576, 704, 576, 2, 25.0, 25, 1, 'T' },
        StreamCase { "480p2997_sar10_11",
                     Params(720, 480, 30000, 1001, 10, 11),
                     720, 480, 720, 480, 1363636, 29.97, 30000, 1001, 'F' },
        StreamCase { "720p50", Params(1280, 720, 50, 1, 1, 1),
                     1280, 720, 1280, 720, 3, 50.0, 50, 1, 'F' },
        StreamCase { "cif_slices_bframes",
                     Params(352, 288, 25, 1, 1, 1, false,
                            "scenecut=0:slices=4:bframes=2"),
                     352, 288, 352, 288, 1222222, 25.0, 25, 1, 'F' },
        StreamCase { "odd_size_cropped", Params(350, 286, 25, 1, 1, 1),
                     352, 288, 350, 286, 1223776, 25.0, 25, 1, 'F' }),
    [](const testing::TestParamInfo<StreamCase> &info) {
        return std::string(info.param.name);
    });
