// RTjpeg decompression: block coding, escapes, tables, the two transforms
// and frames that are cut short or sized wrongly.

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <random>
#include <vector>

#include "fuzzseed.h"
#include "nuppeltesthelpers.h"
#include "rtjpeg.h"

namespace
{
using nuvtest::RTjpegBlock;
using nuvtest::RTjpegFrame;
using nuvtest::RTjpegUnchanged;
using nuvtest::RTjpegUniform;

// Planes of a w x h 4:2:0 picture, filled with a marker value.
struct Planes
{
    Planes(int w, int h, uint8_t fill = 77)
        : width(w), height(h), data(size_t(w) * h * 3 / 2, fill)
    {
        p[0] = data.data();
        p[1] = p[0] + w * h;
        p[2] = p[1] + w * h / 4;
    }
    uint8_t Luma(int x, int y) const { return data[size_t(y) * width + x]; }
    // The 8 x 8 luma block at (bx, by) in blocks.
    std::vector<uint8_t> LumaBlock(int bx, int by) const
    {
        std::vector<uint8_t> out;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                out.push_back(Luma(bx * 8 + x, by * 8 + y));
        return out;
    }
    int width;
    int height;
    std::vector<uint8_t> data;
    uint8_t *p[3] {};
};

int Decode(RTjpeg &rt, const QByteArray &frame, Planes &planes)
{
    // The fuzz target's input: a byte that picks the transform, a frame.
    WriteSeed("rtjpeg", QByteArray(1, '\1') + frame);
    return rt.Decompress(reinterpret_cast<const uint8_t *>(frame.constData()),
                         size_t(frame.size()), planes.p);
}

std::vector<int> Levels(std::initializer_list<std::pair<int, int>> steps)
{
    std::vector<int> lv(64, 0);
    for (const auto &s : steps)
        lv[size_t(s.first)] = s.second;
    return lv;
}

// A 16 x 16 frame: the block under test first, then five DC-only blocks
// whose pixels show whether the parser found where the first one ended.
QByteArray ProbeFrame(const QByteArray &block)
{
    const QByteArray dc = RTjpegBlock(40, {});
    return RTjpegFrame(16, 16, 255, block + dc + dc + dc + dc + dc);
}
} // namespace

TEST(RTjpeg, DcOnlyBlocksGiveTheirLevelAtTopQuality)
{
    const struct
    {
        int d;
        uint8_t pixel;
    } cases[] = {{0, 0}, {128, 128}, {254, 254}, {40, 40}};
    for (const auto &c : cases)
    {
        RTjpeg rt;
        Planes planes(32, 16);
        ASSERT_EQ(Decode(rt, RTjpegUniform(32, 16, 255, RTjpegBlock(c.d, {})), planes), 0);
        EXPECT_TRUE(std::all_of(planes.data.begin(), planes.data.end(),
                                [&](uint8_t v) { return v == c.pixel; }))
            << "d = " << c.d;
    }
}

TEST(RTjpeg, UnchangedBlocksKeepThePreviousPicture)
{
    RTjpeg rt;
    Planes planes(16, 16);
    ASSERT_EQ(Decode(rt, RTjpegUniform(16, 16, 255, RTjpegBlock(100, {})), planes), 0);

    // Second frame: first luma block unchanged, the rest recoded.
    const QByteArray dc = RTjpegBlock(200, {});
    QByteArray frame = RTjpegFrame(16, 16, 255,
                                   RTjpegUnchanged() + dc + dc + dc + dc + dc);
    ASSERT_EQ(Decode(rt, frame, planes), 0);
    for (uint8_t v : planes.LumaBlock(0, 0))
        EXPECT_EQ(v, 100);
    for (uint8_t v : planes.LumaBlock(1, 1))
        EXPECT_EQ(v, 200);
    EXPECT_EQ(planes.p[1][0], 200);
}

// The same levels coded with every mix of 2-, 4- and 8-bit codes, with
// the escapes in each position of their byte, decode to the same pixels,
// and the parser ends each block where the next begins.
TEST(RTjpeg, EveryCodeWidthAndEscapePositionDecodesAlike)
{
    const std::vector<std::vector<int>> levelSets = {
        Levels({{1, 1}}),
        Levels({{1, -1}}),
        Levels({{1, 3}}),
        Levels({{1, -7}, {2, 1}, {5, -1}}),
        Levels({{1, 100}, {3, -90}, {9, 5}, {10, -1}, {12, 1}, {20, 1}}),
        Levels({{2, -128}, {4, 127}, {7, 6}, {8, -6}, {33, 1}, {34, -1}, {63, 1}}),
    };
    for (size_t s = 0; s < levelSets.size(); ++s)
    {
        const std::vector<int> &lv = levelSets[s];
        // Reference: every level as a byte, escapes right at the start.
        RTjpeg ref;
        Planes refPlanes(16, 16);
        ASSERT_EQ(Decode(ref, ProbeFrame(RTjpegBlock(90, lv, 0, 0)), refPlanes), 0);
        const std::vector<uint8_t> expected = refPlanes.LumaBlock(0, 0);
        // The coefficients did something.
        EXPECT_NE(expected, std::vector<uint8_t>(64, 90)) << "set " << s;

        for (int n2 = 0; n2 <= 6; ++n2)
        {
            for (int n4 = 0; n4 <= 3; ++n4)
            {
                RTjpeg rt;
                Planes planes(16, 16);
                ASSERT_EQ(Decode(rt, ProbeFrame(RTjpegBlock(90, lv, n2, n4)), planes), 0);
                EXPECT_EQ(planes.LumaBlock(0, 0), expected)
                    << "set " << s << " n2 " << n2 << " n4 " << n4;
                for (uint8_t v : planes.LumaBlock(1, 1))
                    ASSERT_EQ(v, 40) << "set " << s << " n2 " << n2 << " n4 " << n4;
            }
        }
    }
}

TEST(RTjpeg, FourBitCodeAfterAnEscapeInTheLowBitsIsTheNextHighNibble)
{
    // L = 1 with the escape in bits 1-0 of byte 1: the level is the high
    // nibble of byte 2 and the block is three bytes long.
    QByteArray nibble;
    nibble.append(char(90)).append(char((1 << 2) | 2)).append(char(0x30));
    QByteArray byteCoded;
    byteCoded.append(char(90)).append(char((1 << 2) | 2)).append(char(0x80)).append(char(3));

    RTjpeg a;
    RTjpeg b;
    Planes pa(16, 16);
    Planes pb(16, 16);
    ASSERT_EQ(Decode(a, ProbeFrame(nibble), pa), 0);
    ASSERT_EQ(Decode(b, ProbeFrame(byteCoded), pb), 0);
    EXPECT_EQ(pa.LumaBlock(0, 0), pb.LumaBlock(0, 0));
    EXPECT_EQ(pa.LumaBlock(1, 0), std::vector<uint8_t>(64, 40));
    EXPECT_EQ(pb.LumaBlock(1, 0), std::vector<uint8_t>(64, 40));
}

TEST(RTjpeg, QualityZeroFirstKeepsEmptyTablesLaterClamps)
{
    RTjpeg rt;
    Planes planes(16, 16);
    ASSERT_EQ(Decode(rt, RTjpegUniform(16, 16, 0, RTjpegBlock(200, Levels({{1, 50}}))), planes), 0);
    EXPECT_EQ(rt.GetQuality(), 0);
    EXPECT_TRUE(std::all_of(planes.data.begin(), planes.data.end(),
                            [](uint8_t v) { return v == 0; }));

    ASSERT_EQ(Decode(rt, RTjpegUniform(16, 16, 255, RTjpegBlock(128, {})), planes), 0);
    EXPECT_EQ(planes.Luma(3, 3), 128);
    ASSERT_EQ(Decode(rt, RTjpegUniform(16, 16, 0, RTjpegBlock(1, {})), planes), 0);
    EXPECT_EQ(rt.GetQuality(), 1);
    // Rebuilt tables: the level is no longer multiplied by zero.
    EXPECT_GT(planes.Luma(3, 3), 0);

    int q = 300;
    rt.SetQuality(&q);
    EXPECT_EQ(q, 255);
    q = -5;
    rt.SetQuality(&q);
    EXPECT_EQ(q, 1);
}

TEST(RTjpeg, SizesOutsideTheRangeAreRefused)
{
    const struct
    {
        int  w;
        int  h;
        int  result;
    } cases[] = {{-1, 16, -1}, {16, -1, -1}, {65536, 16, -1}, {16, 65536, -1},
                 {65535, 65535, 0}, {0, 0, 0}};
    for (const auto &c : cases)
    {
        RTjpeg rt;
        EXPECT_EQ(rt.SetSize(c.w, c.h), c.result) << c.w << "x" << c.h;
    }
}

TEST(RTjpeg, FramesOfOddSizesOrCutShortStayInside)
{
    RTjpeg rt;
    Planes planes(32, 32);
    // Not whole macroblocks: nothing is written.
    EXPECT_EQ(Decode(rt, RTjpegUniform(24, 16, 255, RTjpegBlock(10, {})), planes), -1);
    EXPECT_EQ(Decode(rt, RTjpegFrame(16, 20, 255, QByteArray()), planes), -1);
    EXPECT_EQ(Decode(rt, QByteArray(11, '\0'), planes), -1);
    EXPECT_TRUE(std::all_of(planes.data.begin(), planes.data.end(),
                            [](uint8_t v) { return v == 77; }));

    // Only the first block is whole; the frame ends inside the second.
    const QByteArray full = RTjpegUniform(32, 32, 255, RTjpegBlock(10, Levels({{40, 120}})));
    const QByteArray first = RTjpegBlock(10, Levels({{40, 120}}));
    const QByteArray cut = full.left(12 + first.size() + 3);
    std::vector<uint8_t> exact(cut.constData(), cut.constData() + cut.size());
    ASSERT_EQ(rt.Decompress(exact.data(), exact.size(), planes.p), 0);
    EXPECT_NE(planes.LumaBlock(0, 0), std::vector<uint8_t>(64, 77));
    EXPECT_EQ(planes.LumaBlock(1, 0), std::vector<uint8_t>(64, 77));
}

// Random coefficient blocks over the whole 16-bit range, and random coded
// frames: the packed transform matches the plain one bit for bit.
TEST(RTjpeg, PackedAndPlainTransformsAgree)
{
    if (!RTjpeg::HasPackedTransform())
        GTEST_SKIP() << "no packed transform on this processor";

    std::mt19937 gen(7);
    std::uniform_int_distribution<int> any16(-32768, 32767);
    std::uniform_int_distribution<int> small(-300, 300);
    for (int n = 0; n < 2000; ++n)
    {
        int16_t block[64];
        for (int16_t &c : block)
            c = int16_t(n % 2 ? any16(gen) : small(gen));
        uint8_t plain[8 * 12] = {};
        uint8_t packed[8 * 12] = {};
        RTjpeg::IdctPlain(block, plain, 12);
        RTjpeg::IdctPacked(block, packed, 12);
        ASSERT_EQ(0, memcmp(plain, packed, sizeof(plain))) << "block " << n;
    }

    std::uniform_int_distribution<int> level(-128, 127);
    std::uniform_int_distribution<int> step(0, 63);
    std::uniform_int_distribution<int> dc(0, 254);
    std::uniform_int_distribution<int> quality(1, 255);
    for (int f = 0; f < 20; ++f)
    {
        QByteArray blocks;
        for (int b = 0; b < 4 * 3 * 6; ++b)
        {
            if (b % 7 == 3)
            {
                blocks += RTjpegUnchanged();
                continue;
            }
            std::vector<int> lv(64, 0);
            const int last = step(gen);
            for (int k = 1; k <= last; ++k)
                lv[size_t(k)] = k > last - 3 ? level(gen) : level(gen) / 40;
            blocks += RTjpegBlock(dc(gen), lv, step(gen) % 8, step(gen) % 8);
        }
        const QByteArray frame = RTjpegFrame(64, 48, quality(gen), blocks);
        RTjpeg plain;
        RTjpeg packed;
        plain.SetPackedTransform(false);
        packed.SetPackedTransform(true);
        Planes a(64, 48);
        Planes b(64, 48);
        ASSERT_EQ(Decode(plain, frame, a), 0);
        ASSERT_EQ(Decode(packed, frame, b), 0);
        EXPECT_EQ(a.data, b.data) << "frame " << f;
    }
}
