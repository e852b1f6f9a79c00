// Blending a YUVA on-screen display image into YV12 frames, and turning
// it into 4-bit subpictures.
#include <gtest/gtest.h>

#include <QImage>

#include <array>

#include "logcapture.h"
#include "osdblend.h"
#include "osddither_p.h"
#include "pixeltesthelpers.h"
#include "videoframe.h"
#include "yuv888blend_p.h"

namespace
{
constexpr int kWidth = 48;
constexpr int kHeight = 32;

// YUVA pixel bytes in memory: Cr, Cb, luma, alpha.
void SetPixel(QImage &image, int x, int y, int luma, int cb, int cr, int alpha)
{
    uchar *p = image.scanLine(y) + 4 * x;
    p[0] = static_cast<uchar>(cr);
    p[1] = static_cast<uchar>(cb);
    p[2] = static_cast<uchar>(luma);
    p[3] = static_cast<uchar>(alpha);
}

// Premultiplied, as the YUVA painter leaves it: no channel above alpha.
QImage PremultipliedImage(std::mt19937 &rng, int width = kWidth, int height = kHeight)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            int a = byte(rng);
            std::uniform_int_distribution<int> channel(0, a);
            SetPixel(image, x, y, channel(rng), channel(rng), channel(rng), a);
        }
    }
    return image;
}

// Bright colour and no coverage: every sum runs past 255.
QImage NonPremultipliedImage(void)
{
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            SetPixel(image, x, y, 200 + (x % 7), 180 + (y % 5), 190, x % 3);
    return image;
}

struct Frame
{
    Frame(std::mt19937 &rng, int padding)
        : picture(kWidth, kHeight, padding), frame(FrameOf(picture))
    {
        picture.buffer.Randomise(rng);
    }
    Frame(const Frame &other) : picture(other.picture), frame(FrameOf(picture)) {}

    PlanarPicture picture;
    VideoFrame_   frame;
};

// The blend written out from its definition: luma with each pixel's alpha,
// chroma with the mean of the 2 x 2 block's, sums wrapped or saturated.
void ModelBlend(Frame &f, const QImage &image, int left, int top, int right,
                int bottom, bool saturate)
{
    auto store = [saturate](int v) {
        return static_cast<uint8_t>(saturate && v > 255 ? 255 : v);
    };
    for (int y = top; y < bottom; y += 2)
    {
        for (int x = left; x < right; x += 2)
        {
            int rest = 0;
            int sumCb = 0;
            int sumCr = 0;
            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    const uchar *p = image.constScanLine(y + dy) + 4 * (x + dx);
                    uint8_t &l = f.picture.At(0, x + dx, y + dy);
                    l = store(((l * (255 - p[3])) >> 8) + p[2]);
                    rest += 255 - p[3];
                    sumCb += p[1];
                    sumCr += p[0];
                }
            }
            uint8_t &cb = f.picture.At(1, x / 2, y / 2);
            uint8_t &cr = f.picture.At(2, x / 2, y / 2);
            cb = store(((cb * (rest >> 2)) >> 8) + (sumCb >> 2));
            cr = store(((cr * (rest >> 2)) >> 8) + (sumCr >> 2));
        }
    }
}
} // namespace

// Which routine a rectangle goes to. The image is not premultiplied, so
// the vector routine's saturated sums tell it from the plain one's wrapped
// ones in the frame's bytes; a refused rectangle leaves the frame alone.
TEST(OsdBlend, RectangleChoosesRoutine)
{
    enum Outcome { kVector, kPlain, kRefused };
    struct Case
    {
        int         left, top, right, bottom;
        Outcome     outcome;
        const char *message;
    };
    const char kOdd[] = "OSD image size is odd. This shouldn't happen.";
    const char kUnaligned[] = "MMX available but image not MMX aligned. This shouldn't happen.";
    const Case cases[] = {
        {0, 0, 16, 16, kVector, nullptr},
        {8, 2, 40, 30, kVector, nullptr},
        {2, 0, 18, 16, kPlain, kUnaligned},
        {0, 4, 10, 12, kPlain, kUnaligned},
        {1, 0, 17, 16, kRefused, kOdd},
        {0, 1, 16, 17, kRefused, kOdd},
        {0, 0, 15, 16, kRefused, kOdd},
        {0, 0, 16, 15, kRefused, kOdd},
        // Past the frame's edges.
        {0, 0, 16, kHeight + 2, kRefused, "outside"},
        {0, 0, kWidth + 8, 16, kRefused, "outside"},
        {-8, 0, 16, 16, kRefused, "outside"},
    };
    std::mt19937 rng(7);
    const QImage image = NonPremultipliedImage();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.left << ", " << c.top << ")-("
                                        << c.right << ", " << c.bottom << ")");
        Frame frame(rng, 5);
        Frame expected(frame);
        if (c.outcome != kRefused)
        {
            Frame other(frame);
            ModelBlend(expected, image, c.left, c.top, c.right, c.bottom,
                       c.outcome == kVector);
            ModelBlend(other, image, c.left, c.top, c.right, c.bottom,
                       c.outcome != kVector);
            ASSERT_FALSE(expected.picture.buffer.SameBytes(other.picture.buffer));
        }

        DebugLogCapture log;
        yuv888_to_yv12(&frame.frame, &image, c.left, c.top, c.right, c.bottom);
        QByteArray text = log.Collect();

        EXPECT_TRUE(frame.picture.buffer.SameBytes(expected.picture.buffer));
        EXPECT_TRUE(frame.picture.buffer.GuardIntact());
        if (c.message)
            EXPECT_TRUE(text.contains(c.message)) << text.constData();
        else
            EXPECT_FALSE(text.contains("shouldn't happen")) << text.constData();
    }
}

// On premultiplied images, what the painter makes, both routines give the
// bytes of the definition, through pitches wider than the picture.
TEST(OsdBlend, BothRoutinesMatchTheDefinition)
{
    struct Rect { int left, top, right, bottom; };
    const Rect rects[] = {
        {0, 0, kWidth, kHeight}, {8, 2, 24, 30}, {16, 10, 24, 12}, {40, 0, 48, 32},
    };
    std::mt19937 rng(11);
    for (int padding : {0, 6})
    {
        for (const Rect &r : rects)
        {
            SCOPED_TRACE(testing::Message() << "padding " << padding << " ("
                                            << r.left << ", " << r.top << ")-("
                                            << r.right << ", " << r.bottom << ")");
            const QImage image = PremultipliedImage(rng);
            Frame plain(rng, padding);
            Frame vector(plain);
            Frame model(plain);
            ModelBlend(model, image, r.left, r.top, r.right, r.bottom, false);

            yuv888_blend_plain(&plain.frame, &image, r.left, r.top, r.right, r.bottom);
            yuv888_blend_vector(&vector.frame, &image, r.left, r.top, r.right, r.bottom);
            EXPECT_TRUE(plain.picture.buffer.SameBytes(model.picture.buffer));
            EXPECT_TRUE(vector.picture.buffer.SameBytes(model.picture.buffer));
            EXPECT_TRUE(plain.picture.buffer.GuardIntact());
            EXPECT_TRUE(vector.picture.buffer.GuardIntact());
        }
    }
}

// A frame whose planes lie elsewhere: Cr before Cb, with gaps, found
// through the offsets alone.
TEST(OsdBlend, PlanesFollowTheOffsets)
{
    std::mt19937 rng(3);
    const QImage image = PremultipliedImage(rng);
    Frame frame(rng, 2);
    const PlanarPicture &p = frame.picture;
    const size_t lumaBytes = static_cast<size_t>(p.offsets[1]);
    const size_t chromaBytes = static_cast<size_t>(p.pitches[1] * (kHeight / 2));

    VideoFrame_ moved = frame.frame;
    moved.offsets[2] = static_cast<int>(lumaBytes) + 40;
    moved.offsets[1] = moved.offsets[2] + static_cast<int>(chromaBytes) + 24;
    GuardedBuffer buffer(static_cast<size_t>(moved.offsets[1]) + chromaBytes, 0x5C);
    moved.buf = buffer.data();
    std::memcpy(buffer.data(), p.buffer.data(), lumaBytes);
    std::memcpy(buffer.data() + moved.offsets[1], p.buffer.data() + p.offsets[1], chromaBytes);
    std::memcpy(buffer.data() + moved.offsets[2], p.buffer.data() + p.offsets[2], chromaBytes);

    ModelBlend(frame, image, 0, 0, kWidth, kHeight, false);
    yuv888_to_yv12(&moved, &image, 0, 0, kWidth, kHeight);
    EXPECT_EQ(std::memcmp(buffer.data(), p.buffer.data(), lumaBytes), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + moved.offsets[1],
                          p.buffer.data() + p.offsets[1], chromaBytes), 0);
    EXPECT_EQ(std::memcmp(buffer.data() + moved.offsets[2],
                          p.buffer.data() + p.offsets[2], chromaBytes), 0);
    // The gaps stay as they were.
    EXPECT_EQ(buffer[lumaBytes], 0x5C);
    EXPECT_EQ(buffer[static_cast<size_t>(moved.offsets[1]) - 1], 0x5C);
    EXPECT_TRUE(buffer.GuardIntact());
}

TEST(OsdBlend, DitherMatrixHoldsEveryLevelEquallyOften)
{
    std::array<int, 64> counts {};
    for (const auto &row : kOsdDither)
    {
        for (uint8_t v : row)
        {
            ASSERT_LT(v, 64);
            ++counts[v];
        }
    }
    for (int v = 0; v < 64; ++v)
        EXPECT_EQ(counts[v], 256) << "value " << v;

    const uint8_t row0[] = {0, 41, 23, 5, 17, 39, 7, 15, 62, 23, 40, 51, 31, 47, 9, 32};
    const uint8_t row1[] = {30, 57, 36, 54, 47, 34, 52, 27, 43, 4, 28, 7, 17, 36, 62, 13};
    EXPECT_EQ(std::memcmp(kOsdDither[0], row0, sizeof(row0)), 0);
    EXPECT_EQ(std::memcmp(kOsdDither[1], row1, sizeof(row1)), 0);
}

// One pixel at a time, placed where the dither matrix holds the entry the
// case wants.
TEST(OsdBlend, SubpictureBytes)
{
    struct Case
    {
        int     luma, alpha, dither;
        bool    intensityFirst;
        uint8_t expected;
    };
    const Case cases[] = {
        {255, 255, 0, true, 0xFF},   {255, 255, 0, false, 0xFF},
        {255, 255, 63, true, 0xFF},  {0, 255, 0, true, 0x0F},
        {0, 255, 0, false, 0xF0},    {240, 255, 63, true, 0xFF},
        {240, 255, 0, true, 0xEF},   {240, 0, 0, false, 0x0E},
        {128, 0x7F, 0, true, 0x77},  {128, 0x7F, 0, false, 0x77},
    };
    // Where the matrix holds 63: somewhere past the first 128 x 128 block
    // of the picture, to show that rows and columns wrap.
    int ditherRow = -1;
    int ditherCol = -1;
    for (int r = 0; r < kOsdDitherSize && ditherRow < 0; ++r)
        for (int c = 0; c < kOsdDitherSize && ditherRow < 0; ++c)
            if (kOsdDither[r][c] == 63)
                ditherRow = r, ditherCol = c;
    ASSERT_GE(ditherRow, 0);

    const int width = 2 * kOsdDitherSize;
    const int height = 2 * kOsdDitherSize;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message() << "luma " << c.luma << " alpha " << c.alpha
                                        << " dither " << c.dither);
        // Dither 0 sits at (0, 0) of the matrix, so (128, 128) of the picture.
        int x = c.dither == 0 ? kOsdDitherSize : ditherCol + kOsdDitherSize;
        int y = c.dither == 0 ? kOsdDitherSize : ditherRow + kOsdDitherSize;
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        SetPixel(image, x, y, c.luma, 0, 0, c.alpha);
        GuardedBuffer dest(static_cast<size_t>(width * height), 0x33);
        yuv888_to_i44(dest.data(), &image, QSize(width, height), x, y, x + 1, y + 1,
                      c.intensityFirst);
        EXPECT_EQ(dest[static_cast<size_t>(y * width + x)], c.expected);
        // Nothing else written.
        dest[static_cast<size_t>(y * width + x)] = 0x33;
        EXPECT_TRUE(dest.SameBytes(GuardedBuffer(dest.size(), 0x33)));
        EXPECT_TRUE(dest.GuardIntact());
    }
}

// A rectangle: rows of the destination's width, nothing outside it; a
// rectangle the destination cannot hold is refused.
TEST(OsdBlend, SubpictureRectangle)
{
    std::mt19937 rng(5);
    const QImage image = PremultipliedImage(rng);
    const QSize size(kWidth, kHeight);
    GuardedBuffer dest(static_cast<size_t>(kWidth * kHeight), 0);
    yuv888_to_i44(dest.data(), &image, size, 5, 3, 21, 9, false);
    for (int y = 0; y < kHeight; ++y)
    {
        for (int x = 0; x < kWidth; ++x)
        {
            uint8_t got = dest[static_cast<size_t>(y * kWidth + x)];
            if (x < 5 || x >= 21 || y < 3 || y >= 9)
            {
                ASSERT_EQ(got, 0) << x << "," << y;
                continue;
            }
            const uchar *p = image.constScanLine(y) + 4 * x;
            int v = p[2] + kOsdDither[y][x] / 4;
            ASSERT_EQ(got, ((p[3] >> 4) << 4) | ((v - (v >> 4)) >> 4)) << x << "," << y;
        }
    }

    GuardedBuffer small(static_cast<size_t>(16 * 16), 0);
    DebugLogCapture log;
    yuv888_to_i44(small.data(), &image, QSize(16, 16), 0, 0, 32, 8, true);
    EXPECT_TRUE(log.Collect().contains("outside"));
    EXPECT_TRUE(small.SameBytes(GuardedBuffer(small.size(), 0)));
    EXPECT_TRUE(small.GuardIntact());
}
