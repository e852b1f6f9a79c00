// Conversions between planar 4:2:0 and packed RGB565, ARGB32 and UYVY.
#include <gtest/gtest.h>

#include "pixeltesthelpers.h"
#include "yuv2rgb.h"
#include "yuv2rgb_p.h"

namespace
{
struct Converter
{
    const char     *name;
    Yuv420ToRgbFunc func;
    int             bytesPerPixel;
    bool            vector;
};

const Converter kConverters[] = {
    {"Yuv420ToRgb565Nt", Yuv420ToRgb565Nt, 2, true},
    {"Yuv420ToArgb32Nt", Yuv420ToArgb32Nt, 4, true},
    {"Yuv420ToRgb565", Yuv420ToRgb565, 2, true},
    {"Yuv420ToArgb32", Yuv420ToArgb32, 4, true},
    {"Yuv420ToArgb32Scalar", Yuv420ToArgb32Scalar, 4, false},
};

struct Rgba
{
    int r, g, b, a;
};

// The first pixel of the output, as red, green, blue and alpha (RGB565
// widened back by its bit positions, alpha -1).
Rgba FirstPixel(const Converter &c, const uint8_t *out)
{
    if (c.bytesPerPixel == 2)
    {
        int word = out[0] | (out[1] << 8);
        return {(word >> 8) & 0xF8, (word >> 3) & 0xFC, (word << 3) & 0xF8, -1};
    }
    return {out[2], out[1], out[0], out[3]};
}

// Converts an 8 x 2 picture of one colour with the given converter.
Rgba ConvertUniform(const Converter &c, int luma, int cb, int cr, int alphaFlag)
{
    // The scalar routine derives its pitches from the width; the vector
    // ones get the same numbers.
    GuardedBuffer lum(16, static_cast<uint8_t>(luma));
    GuardedBuffer u(4, static_cast<uint8_t>(cb));
    GuardedBuffer v(4, static_cast<uint8_t>(cr));
    GuardedBuffer out(static_cast<size_t>(8 * 2 * c.bytesPerPixel), 0x99);
    c.func(out.data(), lum.data(), u.data(), v.data(), 8, 2, 8 * c.bytesPerPixel,
           8, 4, alphaFlag);
    EXPECT_TRUE(out.GuardIntact());
    // Every pixel alike.
    for (size_t i = static_cast<size_t>(c.bytesPerPixel); i < out.size(); ++i)
        EXPECT_EQ(out[i], out[i % static_cast<size_t>(c.bytesPerPixel)]) << c.name;
    return FirstPixel(c, out.data());
}
} // namespace

TEST(Yuv2Rgb, Colours)
{
    struct Case
    {
        int  luma, cb, cr, alphaFlag;
        Rgba vector;  // the vector converters (RGB565 keeps the top bits)
        Rgba scalar;  // Yuv420ToArgb32Scalar
    };
    const Case cases[] = {
        {16, 128, 128, 1, {0, 0, 0, 0xFF}, {0, 0, 0, 0xFF}},
        {0, 128, 128, 1, {0, 0, 0, 0xFF}, {0, 0, 0, 0xFF}},
        {15, 128, 128, 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        // White: 219 x 8 x 9535 >> 16 = 254 in 16 bits, 255 in 10.
        {235, 128, 128, 0, {254, 254, 254, 0}, {255, 255, 255, 0}},
        {255, 128, 128, 1, {255, 255, 255, 0xFF}, {255, 255, 255, 0xFF}},
        // Near red: channels land on their own bytes and bits.
        {81, 90, 240, 1, {253, 0, 0, 0xFF}, {255, 24, 0, 0xFF}},
        // Near blue.
        {41, 240, 110, 1, {0, 0, 255, 0xFF}, {0, 15, 255, 0xFF}},
    };
    for (const Case &k : cases)
    {
        for (const Converter &c : kConverters)
        {
            SCOPED_TRACE(testing::Message() << c.name << " Y' " << k.luma << " Cb "
                                            << k.cb << " Cr " << k.cr);
            Rgba got = ConvertUniform(c, k.luma, k.cb, k.cr, k.alphaFlag);
            Rgba want = c.vector ? k.vector : k.scalar;
            if (c.bytesPerPixel == 2)
                want = {want.r & 0xF8, want.g & 0xFC, want.b & 0xF8, -1};
            EXPECT_EQ(got.r, want.r);
            EXPECT_EQ(got.g, want.g);
            EXPECT_EQ(got.b, want.b);
            EXPECT_EQ(got.a, want.a);
        }
    }
}

// Sizes a converter cannot take leave the destination alone.
TEST(Yuv2Rgb, SizesOutsideTheirStepsWriteNothing)
{
    struct Case
    {
        int  width, height;
        bool vectorWrites, scalarWrites;
    };
    const Case cases[] = {
        {12, 2, false, true}, {8, 3, false, false}, {7, 2, false, false},
        {16, 4, true, true},  {0, 2, false, false}, {8, 0, false, false},
    };
    for (const Case &k : cases)
    {
        for (const Converter &c : kConverters)
        {
            SCOPED_TRACE(testing::Message() << c.name << " " << k.width << "x" << k.height);
            // Planes for the size rounded up, so a converter that ran anyway
            // would stay inside them.
            const int w = (k.width + 1) & ~1;
            const int h = (k.height + 1) & ~1;
            GuardedBuffer lum(static_cast<size_t>(w * h) + 1, 100);
            GuardedBuffer u(static_cast<size_t>(w * h / 4) + 1, 100);
            GuardedBuffer v(static_cast<size_t>(w * h / 4) + 1, 100);
            const size_t bytes = static_cast<size_t>(w * h * c.bytesPerPixel) + 1;
            GuardedBuffer out(bytes, 0x99);
            c.func(out.data(), lum.data(), u.data(), v.data(), k.width, k.height,
                   k.width * c.bytesPerPixel, k.width, k.width / 2, 1);
            bool writes = c.vector ? k.vectorWrites : k.scalarWrites;
            EXPECT_EQ(!out.SameBytes(GuardedBuffer(bytes, 0x99)), writes);
            EXPECT_TRUE(out.GuardIntact());
        }
    }
}

TEST(Yuv2Rgb, Selectors)
{
    struct Case
    {
        int             bits, mode;
        Yuv420ToRgbFunc nt, ordinary;
    };
    const Case cases[] = {
        {16, kYuv420ToRgbModeRgb, Yuv420ToRgb565Nt, Yuv420ToRgb565},
        {32, kYuv420ToRgbModeRgb, Yuv420ToArgb32Nt, Yuv420ToArgb32},
        {24, kYuv420ToRgbModeRgb, nullptr, nullptr},
        {15, kYuv420ToRgbModeRgb, nullptr, nullptr},
        {8, kYuv420ToRgbModeRgb, nullptr, nullptr},
        {32, 0, nullptr, nullptr},
        {16, 2, nullptr, nullptr},
    };
    for (const Case &k : cases)
    {
        EXPECT_EQ(GetYuv420ToRgbNt(k.bits, k.mode), k.nt) << k.bits << " " << k.mode;
        EXPECT_EQ(GetYuv420ToRgb(k.bits, k.mode), k.ordinary) << k.bits << " " << k.mode;
    }
    EXPECT_EQ(GetYv12ToUyvy(), &Yv12ToUyvyVector);
    EXPECT_EQ(GetUyvyToYv12(), &UyvyToYv12);
}

// Rows go by the pitches: a wider destination keeps its padding.
TEST(Yuv2Rgb, PitchesLeavePaddingAlone)
{
    std::mt19937 rng(23);
    const int w = 16;
    const int h = 4;
    GuardedBuffer lum(static_cast<size_t>(20 * h));
    GuardedBuffer u(static_cast<size_t>(11 * h / 2));
    GuardedBuffer v(static_cast<size_t>(11 * h / 2));
    lum.Randomise(rng);
    u.Randomise(rng);
    v.Randomise(rng);
    for (const Converter &c : kConverters)
    {
        if (!c.vector)
            continue;
        SCOPED_TRACE(c.name);
        const int dstPitch = w * c.bytesPerPixel + 12;
        GuardedBuffer out(static_cast<size_t>(dstPitch * h), 0x99);
        c.func(out.data(), lum.data(), u.data(), v.data(), w, h, dstPitch, 20, 11, 1);
        GuardedBuffer tight(static_cast<size_t>(w * c.bytesPerPixel * h));
        Converter plain = c;
        plain.func = c.bytesPerPixel == 2 ? Yuv420ToRgb565Plain : Yuv420ToArgb32Plain;
        plain.func(tight.data(), lum.data(), u.data(), v.data(), w, h,
                   w * c.bytesPerPixel, 20, 11, 1);
        for (int y = 0; y < h; ++y)
        {
            const size_t row = static_cast<size_t>(w * c.bytesPerPixel);
            EXPECT_EQ(std::memcmp(out.data() + y * dstPitch, tight.data() + y * row, row), 0)
                << "row " << y;
            for (int pad = 0; pad < 12; ++pad)
                EXPECT_EQ(out[static_cast<size_t>(y * dstPitch) + row + pad], 0x99);
        }
        EXPECT_TRUE(out.GuardIntact());
    }
}

// A 3 x 3 picture: the Y' and alpha planes get 4 x 4 samples, the padding
// ones black and transparent, and each chroma plane 2 x 2, from four, two
// or one pixels.
TEST(Yuv2Rgb, RgbaToYuv420aOddSize)
{
    // R, G, B, A of each pixel, rows of three; the source pitch is 5 pixels.
    const int kPitch = 5;
    GuardedBuffer src(static_cast<size_t>(4 * kPitch * 3), 0);
    auto set = [&](int x, int y, int r, int g, int b, int a) {
        uint8_t *p = src.data() + 4 * (y * kPitch + x);
        p[0] = static_cast<uint8_t>(r);
        p[1] = static_cast<uint8_t>(g);
        p[2] = static_cast<uint8_t>(b);
        p[3] = static_cast<uint8_t>(a);
    };
    set(0, 0, 255, 0, 0, 10);   set(1, 0, 0, 255, 0, 20);  set(2, 0, 0, 0, 255, 30);
    set(0, 1, 255, 255, 255, 40); set(1, 1, 0, 0, 0, 50); set(2, 1, 255, 0, 0, 60);
    set(0, 2, 0, 0, 255, 70);   set(1, 2, 0, 255, 0, 80);  set(2, 2, 40, 80, 200, 90);

    GuardedBuffer lum(16, 0xEE);
    GuardedBuffer alpha(16, 0xEE);
    GuardedBuffer cr(4, 0xEE);
    GuardedBuffer cb(4, 0xEE);
    Rgba32ToYuv420a(lum.data(), cr.data(), cb.data(), alpha.data(), src.data(), 3, 3, kPitch);

    // (77 R + 150 G + 29 B + 128) >> 8; (40, 80, 200) gives 82.
    const int wantLuma[16] = {77, 149, 29, 16,
                              255, 0, 77, 16,
                              29, 149, 82, 16,
                              16, 16, 16, 16};
    const int wantAlpha[16] = {10, 20, 30, 0, 40, 50, 60, 0, 70, 80, 90, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(lum[i], wantLuma[i]) << i;
        EXPECT_EQ(alpha[i], wantAlpha[i]) << i;
    }
    // Block (0,0), four pixels, sums R 510, G 510, B 255:
    //   Cb 128 + ((32640 - 21930 - 43350 + 511) >> 10) = 128 - 32 = 96
    //   Cr 128 + ((65280 - 54570 - 5355 + 511) >> 10) = 128 + 5 = 133
    // Block (1,0), two pixels (B 255 / R 255): sums R 255, G 0, B 255:
    //   Cb 128 + ((32640 - 10965 + 255) >> 9) = 128 + 42 = 170
    //   Cr 128 + ((32640 - 5355 + 255) >> 9) = 128 + 53 = 181
    // Block (0,1), two pixels (B 255 / G 255): sums R 0, G 255, B 255:
    //   Cb 128 + ((32640 - 21675 + 255) >> 9) = 128 + 21 = 149
    //   Cr 128 + ((-27285 - 5355 + 255) >> 9) = 128 - 64 = 64
    // Block (1,1), one pixel (40, 80, 200):
    //   Cb 128 + ((25600 - 1720 - 6800 + 127) >> 8) = 128 + 67 = 195
    //   Cr 128 + ((5120 - 8560 - 4200 + 127) >> 8) = 128 - 30 = 98
    const int wantCb[4] = {96, 170, 149, 195};
    const int wantCr[4] = {133, 181, 64, 98};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(cb[i], wantCb[i]) << i;
        EXPECT_EQ(cr[i], wantCr[i]) << i;
    }
    EXPECT_TRUE(lum.GuardIntact());
    EXPECT_TRUE(alpha.GuardIntact());
    EXPECT_TRUE(cb.GuardIntact());
    EXPECT_TRUE(cr.GuardIntact());
}

TEST(Yuv2Rgb, Uyvy)
{
    std::mt19937 rng(31);
    // Width 24 is not a whole vector step: the vector routine hands it to
    // the plain one; 32 is two steps.
    for (int width : {24, 32})
    {
        SCOPED_TRACE(testing::Message() << "width " << width);
        const int h = 4;
        PlanarPicture p(width, h, 2);
        p.buffer.Randomise(rng);
        const int dstPitch = 2 * width + 4;
        GuardedBuffer plain(static_cast<size_t>(dstPitch * h), 0);
        GuardedBuffer vector(static_cast<size_t>(dstPitch * h), 0);
        Yv12ToUyvy(plain.data(), dstPitch, p.Plane(0), p.Plane(1), p.Plane(2),
                   p.pitches[0], p.pitches[1], p.pitches[2], width, h);
        Yv12ToUyvyVector(vector.data(), dstPitch, p.Plane(0), p.Plane(1), p.Plane(2),
                         p.pitches[0], p.pitches[1], p.pitches[2], width, h);
        EXPECT_TRUE(vector.SameBytes(plain));
        for (int y = 0; y < h; ++y)
        {
            for (int x = 0; x < width; x += 2)
            {
                const uint8_t *q = plain.data() + y * dstPitch + 2 * x;
                ASSERT_EQ(q[0], p.At(1, x / 2, y / 2));
                ASSERT_EQ(q[1], p.At(0, x, y));
                ASSERT_EQ(q[2], p.At(2, x / 2, y / 2));
                ASSERT_EQ(q[3], p.At(0, x + 1, y));
            }
        }
        EXPECT_TRUE(plain.GuardIntact());
        EXPECT_TRUE(vector.GuardIntact());

        // And back: the rows of a block share their chroma, so it returns
        // unchanged.
        PlanarPicture back(width, h, 2);
        UyvyToYv12(back.Plane(0), back.Plane(1), back.Plane(2), back.pitches[0],
                   back.pitches[1], back.pitches[2], plain.data(), dstPitch, width, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(back.At(0, x, y), p.At(0, x, y));
        for (int y = 0; y < h / 2; ++y)
        {
            for (int x = 0; x < width / 2; ++x)
            {
                ASSERT_EQ(back.At(1, x, y), p.At(1, x, y));
                ASSERT_EQ(back.At(2, x, y), p.At(2, x, y));
            }
        }
    }
}

// Chroma from two rows is their mean, rounded down: 100 and 101 give 100.
TEST(Yuv2Rgb, UyvyChromaMeanRoundsDown)
{
    const uint8_t src[2][4] = {{100, 1, 7, 2}, {101, 3, 10, 4}};
    GuardedBuffer lum(4, 0);
    GuardedBuffer cb(1, 0);
    GuardedBuffer cr(1, 0);
    UyvyToYv12(lum.data(), cb.data(), cr.data(), 2, 1, 1, &src[0][0], 4, 2, 2);
    EXPECT_EQ(cb[0], 100);
    EXPECT_EQ(cr[0], 8);
    EXPECT_EQ(lum[0], 1);
    EXPECT_EQ(lum[1], 2);
    EXPECT_EQ(lum[2], 3);
    EXPECT_EQ(lum[3], 4);
    EXPECT_TRUE(cb.GuardIntact());
    EXPECT_TRUE(lum.GuardIntact());
}
