#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/audiooutputsettings.h"
#include "audio/audiooutpututil.h"

TEST(AudioOutputSettings, SampleSizesAndFormatsOfTheMediaLibrary)
{
    EXPECT_EQ(AudioOutputSettings::SampleSize(FORMAT_NONE), 0);
    EXPECT_EQ(AudioOutputSettings::SampleSize(FORMAT_U8), 1);
    EXPECT_EQ(AudioOutputSettings::SampleSize(FORMAT_S16), 2);
    for (AudioFormat f : {FORMAT_S24LSB, FORMAT_S24, FORMAT_S32, FORMAT_FLT})
        EXPECT_EQ(AudioOutputSettings::SampleSize(f), 4) << f;

    struct Case
    {
        AVSampleFormat in;
        int            bits;
        AudioFormat    out;
    };
    const Case cases[] = {
        {AV_SAMPLE_FMT_U8P, 0, FORMAT_U8},   {AV_SAMPLE_FMT_S16, 0, FORMAT_S16},
        {AV_SAMPLE_FMT_S16P, 16, FORMAT_S16}, {AV_SAMPLE_FMT_FLTP, 0, FORMAT_FLT},
        {AV_SAMPLE_FMT_S32, 0, FORMAT_S32},  {AV_SAMPLE_FMT_S32P, 32, FORMAT_S32},
        {AV_SAMPLE_FMT_S32, 24, FORMAT_S24}, {AV_SAMPLE_FMT_S32, 16, FORMAT_NONE},
        {AV_SAMPLE_FMT_DBL, 0, FORMAT_NONE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioOutputSettings::AVSampleFormatToFormat(c.in, c.bits), c.out)
            << c.in << "/" << c.bits;
}

TEST(AudioOutputUtil, ToFloatAndDeinterleave)
{
    const int16_t s16[4] = {0, 16384, -32768, 32767};
    float f[4] = {};
    EXPECT_EQ(AudioOutputUtil::toFloat(FORMAT_S16, f, s16, sizeof(s16)), 16);
    EXPECT_FLOAT_EQ(f[0], 0.0F);
    EXPECT_FLOAT_EQ(f[1], 0.5F);
    EXPECT_FLOAT_EQ(f[2], -1.0F);
    EXPECT_LT(f[3], 1.0F);

    const uint8_t u8[2] = {128, 0};
    EXPECT_EQ(AudioOutputUtil::toFloat(FORMAT_U8, f, u8, 2), 8);
    EXPECT_FLOAT_EQ(f[0], 0.0F);
    EXPECT_FLOAT_EQ(f[1], -1.0F);

    // Three channels of 16-bit samples: L R C L R C -> LL RR CC.
    const int16_t in[6] = {1, 2, 3, 4, 5, 6};
    int16_t out[6] = {};
    AudioOutputUtil::DeinterleaveSamples(FORMAT_S16, 3,
                                         reinterpret_cast<uint8_t *>(out),
                                         reinterpret_cast<const uint8_t *>(in),
                                         sizeof(in));
    EXPECT_EQ(std::vector<int16_t>(out, out + 6),
              std::vector<int16_t>({1, 4, 2, 5, 3, 6}));

    const float fin[4] = {0.1F, 0.2F, 0.3F, 0.4F};
    float fout[4] = {};
    AudioOutputUtil::DeinterleaveSamples(FORMAT_FLT, 2,
                                         reinterpret_cast<uint8_t *>(fout),
                                         reinterpret_cast<const uint8_t *>(fin),
                                         sizeof(fin));
    EXPECT_EQ(std::vector<float>(fout, fout + 4),
              std::vector<float>({0.1F, 0.3F, 0.2F, 0.4F}));
}
