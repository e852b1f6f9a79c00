#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/audiooutputsettings.h"
#include "audio/audiooutpututil.h"

TEST(AudioOutputSettings, SampleSizesAndFormatsOfTheMediaLibrary)
{
    EXPECT_EQ(AudioOutputSettings::SampleSize(kFormatNone), 0);
    EXPECT_EQ(AudioOutputSettings::SampleSize(kFormatU8), 1);
    EXPECT_EQ(AudioOutputSettings::SampleSize(kFormatS16), 2);
    for (AudioFormat f : {kFormatS24LSB, kFormatS24, kFormatS32, kFormatFLT})
        EXPECT_EQ(AudioOutputSettings::SampleSize(f), 4) << f;

    struct Case
    {
        AVSampleFormat in;
        int            bits;
        AudioFormat    out;
    };
    const Case cases[] = {
        {AV_SAMPLE_FMT_U8P, 0, kFormatU8},   {AV_SAMPLE_FMT_S16, 0, kFormatS16},
        {AV_SAMPLE_FMT_S16P, 16, kFormatS16}, {AV_SAMPLE_FMT_FLTP, 0, kFormatFLT},
        {AV_SAMPLE_FMT_S32, 0, kFormatS32},  {AV_SAMPLE_FMT_S32P, 32, kFormatS32},
        {AV_SAMPLE_FMT_S32, 24, kFormatS24}, {AV_SAMPLE_FMT_S32, 16, kFormatNone},
        {AV_SAMPLE_FMT_DBL, 0, kFormatNone},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AudioOutputSettings::AVSampleFormatToFormat(c.in, c.bits), c.out)
            << c.in << "/" << c.bits;
}

TEST(AudioOutputUtil, ToFloatAndDeinterleave)
{
    const int16_t s16[4] = {0, 16384, -32768, 32767};
    float f[4] = {};
    EXPECT_EQ(AudioOutputUtil::toFloat(kFormatS16, f, s16, sizeof(s16)), 16);
    EXPECT_FLOAT_EQ(f[0], 0.0F);
    EXPECT_FLOAT_EQ(f[1], 0.5F);
    EXPECT_FLOAT_EQ(f[2], -1.0F);
    EXPECT_LT(f[3], 1.0F);

    const uint8_t u8[2] = {128, 0};
    EXPECT_EQ(AudioOutputUtil::toFloat(kFormatU8, f, u8, 2), 8);
    EXPECT_FLOAT_EQ(f[0], 0.0F);
    EXPECT_FLOAT_EQ(f[1], -1.0F);

    // Three channels of 16-bit samples: L R C L R C -> LL RR CC.
    const int16_t in[6] = {1, 2, 3, 4, 5, 6};
    int16_t out[6] = {};
    AudioOutputUtil::DeinterleaveSamples(kFormatS16, 3,
                                         reinterpret_cast<uint8_t *>(out),
                                         reinterpret_cast<const uint8_t *>(in),
                                         sizeof(in));
    EXPECT_EQ(std::vector<int16_t>(out, out + 6),
              std::vector<int16_t>({1, 4, 2, 5, 3, 6}));

    const float fin[4] = {0.1F, 0.2F, 0.3F, 0.4F};
    float fout[4] = {};
    AudioOutputUtil::DeinterleaveSamples(kFormatFLT, 2,
                                         reinterpret_cast<uint8_t *>(fout),
                                         reinterpret_cast<const uint8_t *>(fin),
                                         sizeof(fin));
    EXPECT_EQ(std::vector<float>(fout, fout + 4),
              std::vector<float>({0.1F, 0.3F, 0.2F, 0.4F}));
}

TEST(AudioOutputSettings, BitsTextAndMediaLibraryFormatOfEachFormat)
{
    struct Case
    {
        int            value;
        int            bits;
        const char    *text;
        AVSampleFormat av;
    };
    const Case cases[] = {
        {0, -1, "none", AV_SAMPLE_FMT_NONE},
        {1, 8, "unsigned 8 bit", AV_SAMPLE_FMT_U8},
        {2, 16, "signed 16 bit", AV_SAMPLE_FMT_S16},
        {3, 24, "signed 24 bit LSB", AV_SAMPLE_FMT_S32},
        {4, 24, "signed 24 bit MSB", AV_SAMPLE_FMT_S32},
        {5, 32, "signed 32 bit", AV_SAMPLE_FMT_S32},
        {6, 32, "32 bit floating point", AV_SAMPLE_FMT_FLT},
        {7, -1, "unknown", AV_SAMPLE_FMT_NONE},
    };
    for (const Case &c : cases)
    {
        const auto f = static_cast<AudioFormat>(c.value);
        EXPECT_EQ(AudioOutputSettings::FormatToBits(f), c.bits) << c.value;
        EXPECT_STREQ(AudioOutputSettings::FormatToString(f), c.text) << c.value;
        EXPECT_EQ(AudioOutputSettings::FormatToAVSampleFormat(f), c.av) << c.value;
    }
    EXPECT_EQ(AudioOutputSettings::SampleSize(static_cast<AudioFormat>(7)), 0);
    EXPECT_EQ(AudioOutputSettings::AVSampleFormatToFormat(AV_SAMPLE_FMT_S32P, 24),
              kFormatS24);
    EXPECT_EQ(AudioOutputSettings::AVSampleFormatToFormat(AV_SAMPLE_FMT_S32P, 20),
              kFormatNone);
}

TEST(AudioSettings, CopiesOpenOnCreateAndOwnTheirCapabilities)
{
    AudioSettings plain("ALSA:hw:0", "");
    EXPECT_FALSE(plain.openOnCreate);
    EXPECT_EQ(plain.channels, -1);
    EXPECT_EQ(plain.custom, nullptr);
    AudioSettings copy(plain);
    EXPECT_TRUE(copy.openOnCreate);
    EXPECT_EQ(copy.GetMainDevice(), "ALSA:hw:0");

    AudioOutputSettings caps;
    {
        AudioSettings open("a", "b", kFormatS16, 2, 0, 48000, kSourceVideo,
                           true, false, 0, &caps);
        EXPECT_TRUE(open.openOnCreate);
        EXPECT_EQ(open.codecProfile, -1);
        ASSERT_NE(open.custom, nullptr);
        EXPECT_NE(open.custom, &caps);
        AudioSettings second(open);
        ASSERT_NE(second.custom, nullptr);
        EXPECT_NE(second.custom, open.custom);
    }
    // The caller's object outlives both records (ASan would flag a free).
    EXPECT_EQ(AudioOutputSettings::SampleSize(kFormatS16), 2);

    AudioSettings reconf(kFormatFLT, 6, 0, 44100, false, 0, 3);
    EXPECT_TRUE(reconf.openOnCreate);
    EXPECT_EQ(reconf.codecProfile, 3);
    EXPECT_TRUE(reconf.mainDevice.isNull());
}

TEST(AudioSettings, PassthroughNameAndDeviceTypePrefix)
{
    struct Case
    {
        const char *passthru;
        const char *fixed;
        const char *trimmed;
    };
    const Case cases[] = {
        {"", "auto", "auto"},
        {"default", "default", "default"},
        {"DEFAULT", "DEFAULT", "DEFAULT"},
        {"ALSA:spdif", "ALSA:spdif", "spdif"},
    };
    for (const Case &c : cases)
    {
        AudioSettings s("ALSA:hw:0", c.passthru);
        s.FixPassThrough();
        EXPECT_EQ(s.passthruDevice, c.fixed) << c.passthru;
        s.TrimDeviceType();
        EXPECT_EQ(s.mainDevice, "hw:0");
        EXPECT_EQ(s.passthruDevice, c.trimmed) << c.passthru;
    }
}
