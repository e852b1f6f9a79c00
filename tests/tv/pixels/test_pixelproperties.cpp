// Every vector routine against its plain counterpart, over random pictures
// and sizes, with guard bytes behind every buffer. This suite is built
// twice, with the SIMD paths and with the plain paths forced, both under
// AddressSanitizer.
#include <gtest/gtest.h>

#include <QImage>

#include "pixeltesthelpers.h"
#include "videoframe.h"
#include "yuv2rgb.h"
#include "yuv2rgb_p.h"
#include "yuv888blend_p.h"
#include "yv12pack.h"
#include "yv12pack_p.h"

namespace
{
constexpr int kRounds = 60;

int Between(std::mt19937 &rng, int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(rng);
}
} // namespace

TEST(PixelProperties, Packing)
{
    std::mt19937 rng(101);
    for (int round = 0; round < kRounds; ++round)
    {
        const bool interlaced = round % 2 != 0;
        const int w = 2 * Between(rng, 1, 60);
        const int h = interlaced ? 4 * Between(rng, 1, 12) : 2 * Between(rng, 1, 20);
        SCOPED_TRACE(testing::Message() << w << "x" << h
                                        << (interlaced ? " interlaced" : " progressive"));
        PlanarPicture p(w, h, Between(rng, 0, 9));
        p.buffer.Randomise(rng);
        const size_t bytes = static_cast<size_t>(w * h * 4);
        GuardedBuffer packed(bytes);
        GuardedBuffer plain(bytes);
        if (interlaced)
        {
            PackInterlacedFrame(p.buffer.data(), packed.data(), p.offsets, p.pitches, QSize(w, h));
            PackInterlacedColumnsPlain(p.buffer.data(), plain.data(), p.offsets,
                                       p.pitches, QSize(w, h), 0, w);
        }
        else
        {
            PackProgressiveFrame(p.buffer.data(), packed.data(), p.offsets, p.pitches, QSize(w, h));
            PackProgressiveColumnsPlain(p.buffer.data(), plain.data(), p.offsets,
                                        p.pitches, QSize(w, h), 0, w);
        }
        ASSERT_TRUE(packed.SameBytes(plain));
        ASSERT_TRUE(packed.GuardIntact());
    }
}

// Any bytes at all, premultiplied or not: the vector blend gives what its
// scalar reference gives, saturation included.
TEST(PixelProperties, Blend)
{
    std::mt19937 rng(103);
    for (int round = 0; round < kRounds; ++round)
    {
        const int w = 8 * Between(rng, 1, 8);
        const int h = 2 * Between(rng, 1, 12);
        const int left = 8 * Between(rng, 0, w / 8 - 1);
        const int right = 8 * Between(rng, left / 8 + 1, w / 8);
        const int top = 2 * Between(rng, 0, h / 2 - 1);
        const int bottom = 2 * Between(rng, top / 2 + 1, h / 2);
        SCOPED_TRACE(testing::Message() << w << "x" << h << " (" << left << ", " << top
                                        << ")-(" << right << ", " << bottom << ")");
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 4 * w; ++x)
                image.scanLine(y)[x] = static_cast<uchar>(Between(rng, 0, 255));

        const int padding = Between(rng, 0, 9);
        PlanarPicture vector(w, h, padding);
        vector.buffer.Randomise(rng);
        PlanarPicture scalar(w, h, padding);
        std::memcpy(scalar.buffer.data(), vector.buffer.data(), vector.buffer.size());
        VideoFrame_ frames[2] = {FrameOf(vector), FrameOf(scalar)};
        yuv888_blend_vector(&frames[0], &image, left, top, right, bottom);
        yuv888_blend_vector_scalar(&frames[1], &image, left, top, right, bottom);
        ASSERT_TRUE(vector.buffer.SameBytes(scalar.buffer));
        ASSERT_TRUE(vector.buffer.GuardIntact());
    }
}

TEST(PixelProperties, Yuv420ToRgb)
{
    struct Pair
    {
        const char     *name;
        Yuv420ToRgbFunc vector;
        Yuv420ToRgbFunc plain;
        int             bytesPerPixel;
    };
    const Pair pairs[] = {
        {"Yuv420ToRgb565Nt", Yuv420ToRgb565Nt, Yuv420ToRgb565Plain, 2},
        {"Yuv420ToArgb32Nt", Yuv420ToArgb32Nt, Yuv420ToArgb32Plain, 4},
        {"Yuv420ToRgb565", Yuv420ToRgb565, Yuv420ToRgb565Plain, 2},
        {"Yuv420ToArgb32", Yuv420ToArgb32, Yuv420ToArgb32Plain, 4},
    };
    std::mt19937 rng(107);
    for (int round = 0; round < kRounds; ++round)
    {
        const Pair &pair = pairs[round % 4];
        const int w = 8 * Between(rng, 1, 12);
        const int h = 2 * Between(rng, 1, 10);
        const int alpha = Between(rng, 0, 1);
        SCOPED_TRACE(testing::Message() << pair.name << " " << w << "x" << h);
        PlanarPicture p(w, h, Between(rng, 0, 9));
        p.buffer.Randomise(rng);
        // Destinations at every alignment, so the streaming stores meet
        // both the aligned and the unaligned case.
        const int dstPitch = w * pair.bytesPerPixel + Between(rng, 0, 17);
        const int shift = Between(rng, 0, 15);
        const size_t bytes = static_cast<size_t>(dstPitch * h + shift);
        GuardedBuffer vector(bytes, 0x42);
        GuardedBuffer plain(bytes, 0x42);
        pair.vector(vector.data() + shift, p.Plane(0), p.Plane(1), p.Plane(2), w, h,
                    dstPitch, p.pitches[0], p.pitches[1], alpha);
        pair.plain(plain.data() + shift, p.Plane(0), p.Plane(1), p.Plane(2), w, h,
                   dstPitch, p.pitches[0], p.pitches[1], alpha);
        ASSERT_TRUE(vector.SameBytes(plain));
        ASSERT_TRUE(vector.GuardIntact());
    }
}

TEST(PixelProperties, Yv12ToUyvy)
{
    std::mt19937 rng(109);
    for (int round = 0; round < kRounds; ++round)
    {
        // Mostly whole vector steps, sometimes not.
        const int w = round % 3 == 0 ? 2 * Between(rng, 1, 60) : 16 * Between(rng, 1, 8);
        const int h = 2 * Between(rng, 1, 10);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        PlanarPicture p(w, h, Between(rng, 0, 9));
        p.buffer.Randomise(rng);
        const int dstPitch = 2 * w + Between(rng, 0, 9);
        const size_t bytes = static_cast<size_t>(dstPitch * h);
        GuardedBuffer vector(bytes, 0x42);
        GuardedBuffer plain(bytes, 0x42);
        Yv12ToUyvyVector(vector.data(), dstPitch, p.Plane(0), p.Plane(1), p.Plane(2),
                         p.pitches[0], p.pitches[1], p.pitches[2], w, h);
        Yv12ToUyvy(plain.data(), dstPitch, p.Plane(0), p.Plane(1), p.Plane(2),
                   p.pitches[0], p.pitches[1], p.pitches[2], w, h);
        ASSERT_TRUE(vector.SameBytes(plain));
        ASSERT_TRUE(vector.GuardIntact());
    }
}
