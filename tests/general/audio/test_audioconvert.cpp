#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "audio/audioconvert.h"
#include "audio/audiooutpututil.h"
#include "vectorpaths.h"

namespace
{
// Repeats a pattern to 35 samples: two vector blocks and a scalar tail,
// with every value of the pattern landing in both.
template <typename T>
std::vector<T> Spread(const std::vector<T> &pattern)
{
    std::vector<T> out;
    for (size_t i = 0; i < 35; ++i)
        out.push_back(pattern[i % pattern.size()]);
    return out;
}

const float kBelowOne = std::nextafter(1.0F, 0.0F);
} // namespace

TEST_P(BothPaths, ToFloat)
{
    struct Case
    {
        AudioFormat          format;
        std::vector<int32_t> in;
        std::vector<float>   out;
    };
    const Case cases[] = {
        {kFormatU8, {0, 128, 255}, {-1.0F, 0.0F, 0.9921875F}},
        {kFormatS16, {-32768, 0, 16384, 32767}, {-1.0F, 0.0F, 0.5F,
                                                 32767.0F / 32768.0F}},
        {kFormatS24LSB, {-8388608, 4194304, 8388607}, {-1.0F, 0.5F,
                                                       8388607.0F / 8388608.0F}},
        // High bytes; the low byte is ignored.
        {kFormatS24, {INT32_MIN, 0x40000000 | 0x7F, 0x7FFFFF00},
         {-1.0F, 0.5F, 8388607.0F / 8388608.0F}},
        {kFormatS32, {INT32_MIN, 0x40000000, 0}, {-1.0F, 0.5F, 0.0F}},
    };
    for (const Case &c : cases)
    {
        const int size = AudioOutputSettings::SampleSize(c.format);
        const std::vector<int32_t> values = Spread(c.in);
        std::vector<uint8_t> in(values.size() * size);
        for (size_t i = 0; i < values.size(); ++i)
        {
            if (size == 1)
                in[i] = static_cast<uint8_t>(values[i]);
            else if (size == 2)
                reinterpret_cast<int16_t *>(in.data())[i] =
                    static_cast<int16_t>(values[i]);
            else
                reinterpret_cast<int32_t *>(in.data())[i] = values[i];
        }
        std::vector<float> out(values.size(), 99.0F);
        EXPECT_EQ(AudioConvert::toFloat(c.format, out.data(), in.data(),
                                        static_cast<int>(in.size())),
                  static_cast<int>(values.size() * 4));
        EXPECT_EQ(out, Spread(c.out)) << c.format;
    }
}

TEST_P(BothPaths, FromFloat)
{
    struct Case
    {
        AudioFormat          format;
        std::vector<float>   in;
        std::vector<int32_t> out;
    };
    const Case cases[] = {
        {kFormatU8, {-2.0F, 2.0F, 0.0F, -1.0F, 0.5F}, {0, 255, 128, 0, 192}},
        {kFormatS16, {1.5F, 1.0F, -1.0F, 0.5F, -3.0F},
         {32767, 32767, -32768, 16384, -32768}},
        // Halves go to the even neighbour.
        {kFormatS16, {2.5F / 32768, 3.5F / 32768, -2.5F / 32768},
         {2, 4, -2}},
        {kFormatS32, {1.0F, 7.0F, -1.0F, kBelowOne, 0.5F},
         {2147483520, 2147483520, INT32_MIN, 2147483520, 1 << 30}},
        {kFormatS24, {1.0F, -1.0F, kBelowOne, -4.0F},
         {8388480 * 256, -8388608 * 256, 8388607 * 256, -8388608 * 256}},
        {kFormatS24LSB, {1.0F, -1.0F, kBelowOne, 0.25F},
         {8388480, -8388608, 8388607, 2097152}},
    };
    for (const Case &c : cases)
    {
        const int size = AudioOutputSettings::SampleSize(c.format);
        const std::vector<float> in = Spread(c.in);
        std::vector<uint8_t> out(in.size() * size, 0xAA);
        EXPECT_EQ(AudioConvert::fromFloat(c.format, out.data(), in.data(),
                                          static_cast<int>(in.size() * 4)),
                  static_cast<int>(in.size()) * size);
        std::vector<int32_t> got;
        for (size_t i = 0; i < in.size(); ++i)
        {
            if (size == 1)
                got.push_back(out[i]);
            else if (size == 2)
                got.push_back(reinterpret_cast<int16_t *>(out.data())[i]);
            else
                got.push_back(reinterpret_cast<int32_t *>(out.data())[i]);
        }
        EXPECT_EQ(got, Spread(c.out)) << c.format;
    }

    const std::vector<float> loud = Spread(std::vector<float>{2.0F, -0.25F,
                                                              -7.0F});
    std::vector<float> clipped(loud.size());
    AudioConvert::fromFloat(kFormatFLT, clipped.data(), loud.data(),
                            static_cast<int>(loud.size() * 4));
    EXPECT_EQ(clipped, Spread(std::vector<float>{1.0F, -0.25F, -1.0F}));
}

TEST_P(BothPaths, ProcessBetweenFormats)
{
    const std::vector<float> loud = Spread(std::vector<float>{1.5F, -0.5F});
    const int bytes = static_cast<int>(loud.size() * 4);
    std::vector<float> out(loud.size());
    AudioConvert flt(kFormatFLT, kFormatFLT);
    EXPECT_EQ(flt.Process(out.data(), loud.data(), bytes, false), bytes);
    EXPECT_EQ(out, Spread(std::vector<float>{1.0F, -0.5F}));
    EXPECT_EQ(flt.Process(out.data(), loud.data(), bytes, true), bytes);
    EXPECT_EQ(out, loud);

    // More than one chunk of the float work area.
    const int samples = 25000;
    std::vector<int32_t> s24(samples);
    for (int i = 0; i < samples; ++i)
        s24[i] = static_cast<int32_t>(static_cast<uint32_t>((i % 512) - 256)
                                      << 16);
    std::vector<int16_t> s16(samples, 7);
    AudioConvert narrow(kFormatS24, kFormatS16);
    EXPECT_EQ(narrow.Process(s16.data(), s24.data(), samples * 4), 50000);
    for (int i : {0, 16383, 16384, 24999})
        EXPECT_EQ(s16[i], (i % 512) - 256) << i;

    // Same width through float, in place.
    std::vector<int32_t> wide = {0x7FFFFF00, INT32_MIN, 0x00000100};
    AudioConvert s24to32(kFormatS24, kFormatS32);
    EXPECT_EQ(s24to32.Process(wide.data(), wide.data(), 12), 12);
    EXPECT_EQ(wide, std::vector<int32_t>({0x7FFFFF00, INT32_MIN, 0x100}));

    // Integer formats through the media library's converter.
    const std::vector<int16_t> pcm = {-32768, 0, 256, 32767};
    std::vector<uint8_t> u8(4);
    AudioConvert toU8(kFormatS16, kFormatU8);
    EXPECT_EQ(toU8.Process(u8.data(), pcm.data(), 8), 4);
    EXPECT_EQ(u8, std::vector<uint8_t>({0, 128, 129, 255}));
    std::vector<int32_t> s32(4);
    AudioConvert toS32(kFormatS16, kFormatS32);
    EXPECT_EQ(toS32.Process(s32.data(), pcm.data(), 8), 16);
    EXPECT_EQ(s32[3], 32767 << 16);

    AudioConvert none(kFormatNone, kFormatS16);
    EXPECT_EQ(none.Process(out.data(), loud.data(), bytes), 0);
    EXPECT_EQ(flt.Process(out.data(), loud.data(), 0), 0);
    EXPECT_EQ(AudioConvert::toFloat(static_cast<AudioFormat>(9), out.data(),
                                    loud.data(), bytes), 0);
    EXPECT_EQ(AudioConvert::fromFloat(kFormatNone, out.data(), loud.data(),
                                      bytes), 0);
    EXPECT_TRUE(AudioConvert(kFormatS16, kFormatFLT) ==
                AudioConvert(kFormatS16, kFormatFLT));
    EXPECT_TRUE(AudioConvert(kFormatS16, kFormatFLT) !=
                AudioConvert(kFormatS16, kFormatS32));
}

INSTANTIATE_TEST_SUITE_P(AudioConvert, BothPaths, ::testing::Bool(),
                         BothPaths::Name);

TEST(AudioConvert, InterleavesPlanes)
{
    const int16_t planes[4] = {0xA0, 0xA1, 0xB0, 0xB1};
    int16_t frames[4] = {};
    AudioConvert::InterleaveSamples(kFormatS16, 2,
                                    reinterpret_cast<uint8_t *>(frames),
                                    reinterpret_cast<const uint8_t *>(planes),
                                    8);
    EXPECT_EQ(std::vector<int16_t>(frames, frames + 4),
              std::vector<int16_t>({0xA0, 0xB0, 0xA1, 0xB1}));
    int16_t back[4] = {};
    AudioConvert::DeinterleaveSamples(kFormatS16, 2,
                                      reinterpret_cast<uint8_t *>(back),
                                      reinterpret_cast<const uint8_t *>(frames),
                                      8);
    EXPECT_EQ(std::vector<int16_t>(back, back + 4),
              std::vector<int16_t>(planes, planes + 4));

    // Separate planes of three 24-bit channels.
    const int32_t l[2] = {1, 2};
    const int32_t r[2] = {3, 4};
    const int32_t c[2] = {5, 6};
    const uint8_t *ptrs[3] = {reinterpret_cast<const uint8_t *>(l),
                              reinterpret_cast<const uint8_t *>(r),
                              reinterpret_cast<const uint8_t *>(c)};
    int32_t out[6] = {};
    AudioConvert(kFormatS24, kFormatS16)
        .InterleaveSamples(3, reinterpret_cast<uint8_t *>(out), ptrs, 24);
    EXPECT_EQ(std::vector<int32_t>(out, out + 6),
              std::vector<int32_t>({1, 3, 5, 2, 4, 6}));

    const float mono[3] = {0.1F, -0.2F, 0.3F};
    float stereo[6] = {};
    AudioConvert::MonoToStereo(stereo, mono, 3);
    EXPECT_EQ(std::vector<float>(stereo, stereo + 6),
              std::vector<float>({0.1F, 0.1F, -0.2F, -0.2F, 0.3F, 0.3F}));
}
