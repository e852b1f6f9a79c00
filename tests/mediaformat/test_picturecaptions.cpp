// The caption buffers of a decoded picture, rebuilt from its A/53 side
// data into the blocks the caption step splits.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

#include "mediaformatbridge.h"

namespace {

// A picture whose side data holds that many bytes, byte i being i.
AVFrame *FrameWithCaptions(size_t bytes)
{
    AVFrame *f = av_frame_alloc();
    AVFrameSideData *sd = av_frame_new_side_data(f, AV_FRAME_DATA_A53_CC, bytes);
    for (size_t i = 0; i < bytes; ++i)
        sd->data[i] = static_cast<uint8_t>(i);
    return f;
}

// The triple counts of the blocks, walking them as the caption step does.
std::vector<int> BlockCounts(const std::vector<uint8_t> &buf)
{
    std::vector<int> counts;
    size_t pos = 0;
    while (pos < buf.size())
    {
        const int n = buf[pos] & 0x1F;
        EXPECT_EQ(0xFF, buf[pos + 1]);
        counts.push_back(n);
        pos += 2 + 3 * static_cast<size_t>(n);
    }
    EXPECT_EQ(buf.size(), pos);
    return counts;
}

TEST(PictureCaptions, SideDataBecomesBlocksOfAtMost31Triples)
{
    const std::vector<int> ten(10, 31);
    const struct
    {
        size_t           bytes;
        std::vector<int> counts;
    } cases[] = {
        {0, {}},
        {3, {1}},
        {5, {1}},          // a broken triple at the end is left out
        {93, {31}},
        {96, {31, 1}},
        {3 * 70, {31, 31, 8}},
        // Ten full blocks take 950 bytes; the eleventh would pass 1024.
        {3 * 31 * 14, ten},
    };
    for (const auto &c : cases)
    {
        AVFrame *f = FrameWithCaptions(c.bytes);
        MediaFormatPictureCaptions caps;
        caps.scte = {1, 2, 3};
        MediaFormatPictureCaptionsFromFrame(f, caps);
        EXPECT_EQ(c.counts, BlockCounts(caps.atsc)) << c.bytes;
        EXPECT_LE(caps.atsc.size(), MediaFormatPictureCaptions::kMaxSize);
        EXPECT_TRUE(caps.scte.empty());

        // The triples follow one another in their order across blocks.
        std::vector<uint8_t> triples;
        for (size_t pos = 0; pos < caps.atsc.size();)
        {
            const size_t n = 3 * (caps.atsc[pos] & 0x1F);
            triples.insert(triples.end(), caps.atsc.begin() + pos + 2,
                           caps.atsc.begin() + pos + 2 + n);
            pos += 2 + n;
        }
        for (size_t i = 0; i < triples.size(); ++i)
            ASSERT_EQ(static_cast<uint8_t>(i), triples[i]) << c.bytes << " @" << i;
        av_frame_free(&f);
    }

    // A picture without side data, or none at all, clears what was there.
    MediaFormatPictureCaptions caps;
    caps.atsc = {0x41, 0xFF, 1, 2, 3};
    AVFrame *bare = av_frame_alloc();
    MediaFormatPictureCaptionsFromFrame(bare, caps);
    EXPECT_TRUE(caps.atsc.empty());
    av_frame_free(&bare);
    caps.atsc = {0x41, 0xFF, 1, 2, 3};
    MediaFormatPictureCaptionsFromFrame(nullptr, caps);
    EXPECT_TRUE(caps.atsc.empty());
}
} // namespace
