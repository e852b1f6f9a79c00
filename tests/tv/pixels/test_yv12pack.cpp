// Packing YV12 frames into one (Cr, 255, Cb, Y') texel a pixel.
#include <gtest/gtest.h>

#include "pixeltesthelpers.h"
#include "yv12pack.h"
#include "yv12pack_p.h"

namespace
{
using PackFunc = void (*)(const unsigned char *, unsigned char *, const int *,
                          const int *, QSize);

// The texels written out from their definition.
GuardedBuffer ModelPack(PlanarPicture &p, bool interlaced)
{
    const int w = p.width;
    const int h = p.height;
    GuardedBuffer out(static_cast<size_t>(w * h * 4));
    auto put = [&](int y, auto chroma) {
        for (int x = 0; x < w; ++x)
        {
            uint8_t *t = out.data() + 4 * (y * w + x);
            t[0] = chroma(2, x / 2);
            t[1] = 255;
            t[2] = chroma(1, x / 2);
            t[3] = p.At(0, x, y);
        }
    };
    auto rowOf = [&](int j) {
        return [&, j](int plane, int c) { return p.At(plane, c, j); };
    };
    auto weighed = [&](int nearRow, int farRow) {
        return [&, nearRow, farRow](int plane, int c) {
            return static_cast<uint8_t>(
                (3 * p.At(plane, c, nearRow) + p.At(plane, c, farRow) + 2) >> 2);
        };
    };
    if (!interlaced)
    {
        for (int y = 0; y < h; ++y)
            put(y, rowOf(y / 2));
        return out;
    }
    put(0, rowOf(0));
    put(1, rowOf(1));
    put(h - 2, rowOf(h / 2 - 2));
    put(h - 1, rowOf(h / 2 - 1));
    for (int k = 0; k < (h - 4) / 4; ++k)
    {
        put(4 * k + 2, weighed(2 * k, 2 * k + 2));
        put(4 * k + 3, weighed(2 * k + 1, 2 * k + 3));
        put(4 * k + 4, weighed(2 * k + 2, 2 * k));
        put(4 * k + 5, weighed(2 * k + 3, 2 * k + 1));
    }
    return out;
}
} // namespace

// How each size is packed, and that the bytes are the definition's, which
// a plain pass over the whole width gives too.
TEST(Yv12Pack, SizesAndPaths)
{
    struct Case
    {
        int  width, height;
        bool interlaced;
        bool write;
        int  vectorWidth, plainWidth;
    };
    const Case cases[] = {
        {720, 576, false, true, 720, 0}, {720, 576, true, true, 720, 0},
        {718, 576, false, true, 712, 6}, {718, 576, true, true, 0, 718},
        {720, 578, false, true, 720, 0}, {720, 578, true, false, 0, 0},
        {716, 8, false, true, 712, 4},   {714, 8, false, true, 712, 2},
        {2, 2, false, true, 0, 2},       {8, 4, true, true, 8, 0},
        {719, 576, false, false, 0, 0},  {720, 575, false, false, 0, 0},
        {719, 576, true, false, 0, 0},   {720, 574, true, false, 0, 0},
        {0, 576, false, false, 0, 0},
    };
    std::mt19937 rng(17);
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height
                                        << (c.interlaced ? " interlaced" : " progressive"));
        QSize size(c.width, c.height);
        Yv12PackPlan plan = c.interlaced ? PlanInterlacedPack(size)
                                         : PlanProgressivePack(size);
        EXPECT_EQ(plan.write, c.write);
        EXPECT_EQ(plan.vectorWidth, c.vectorWidth);
        EXPECT_EQ(plan.plainWidth, c.plainWidth);

        // Odd sizes are packed with the planes of the size rounded up, so
        // that a routine that packed them anyway would stay in bounds.
        PlanarPicture picture(c.width + (c.width & 1), c.height + (c.height & 1), 3);
        picture.buffer.Randomise(rng);
        const size_t bytes = static_cast<size_t>(c.width * c.height * 4);
        GuardedBuffer packed(bytes, 0x77);
        PackFunc pack = c.interlaced ? PackInterlacedFrame : PackProgressiveFrame;
        pack(picture.buffer.data(), packed.data(), picture.offsets, picture.pitches, size);
        EXPECT_TRUE(packed.GuardIntact());
        if (!c.write)
        {
            EXPECT_TRUE(packed.SameBytes(GuardedBuffer(bytes, 0x77)));
            continue;
        }
        EXPECT_TRUE(packed.SameBytes(ModelPack(picture, c.interlaced)));

        GuardedBuffer plain(bytes, 0x77);
        if (c.interlaced)
            PackInterlacedColumnsPlain(picture.buffer.data(), plain.data(),
                                       picture.offsets, picture.pitches, size, 0, c.width);
        else
            PackProgressiveColumnsPlain(picture.buffer.data(), plain.data(),
                                        picture.offsets, picture.pitches, size, 0, c.width);
        EXPECT_TRUE(packed.SameBytes(plain));
    }
}

// Texel layout, and the 3 : 1 weighing of each field's chroma rows.
TEST(Yv12Pack, InterlacedChromaAndTexelLayout)
{
    for (int width : {16, 6})
    {
        SCOPED_TRACE(testing::Message() << "width " << width);
        PlanarPicture picture(width, 12, 1);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < width; ++x)
                picture.At(0, x, y) = static_cast<uint8_t>(y * 16 + x);
        // Chroma rows 10, 20, 30, 40, 50, 60 (Cb) and 200 minus that (Cr).
        for (int j = 0; j < 6; ++j)
        {
            for (int c = 0; c < width / 2; ++c)
            {
                picture.At(1, c, j) = static_cast<uint8_t>(10 * (j + 1));
                picture.At(2, c, j) = static_cast<uint8_t>(200 - 10 * (j + 1));
            }
        }
        GuardedBuffer packed(static_cast<size_t>(width * 12 * 4));
        PackInterlacedFrame(picture.buffer.data(), packed.data(), picture.offsets,
                            picture.pitches, QSize(width, 12));

        // Rows 0, 1, 10, 11 keep their chroma rows 0, 1, 4, 5; rows 2 to 5
        // give (30+30+2)>>2, (60+40+2)>>2, (90+10+2)>>2, (120+20+2)>>2.
        const int cb[12] = {10, 20, 15, 25, 25, 35, 35, 45, 45, 55, 50, 60};
        for (int y = 0; y < 12; ++y)
        {
            for (int x = 0; x < width; ++x)
            {
                const uint8_t *t = packed.data() + 4 * (y * width + x);
                ASSERT_EQ(t[0], 200 - cb[y]) << x << "," << y;
                ASSERT_EQ(t[1], 255) << x << "," << y;
                ASSERT_EQ(t[2], cb[y]) << x << "," << y;
                ASSERT_EQ(t[3], y * 16 + x) << x << "," << y;
            }
        }
        EXPECT_TRUE(packed.GuardIntact());
    }
}
