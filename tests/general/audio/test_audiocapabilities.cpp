#include <gtest/gtest.h>

#include <initializer_list>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QList>

#include "audio/audiooutputsettings.h"
#include "core/zorvcorecontext.h"
#include "dbfixture.h"

namespace
{
QList<int> Channels(const AudioOutputSettings &s)
{
    // The list is private; walk it through its public rules.
    QList<int> out;
    for (int c = 1; c <= 8; ++c)
        if (s.IsSupportedChannels(c))
            out << c;
    return out;
}

AudioOutputSettings Device(std::initializer_list<int> channels,
                           std::initializer_list<int> rates,
                           bool s16 = true, int passthrough = 0)
{
    AudioOutputSettings s;
    for (int c : channels)
        s.AddSupportedChannels(c);
    for (int r : rates)
        s.AddSupportedRate(r);
    s.AddSupportedFormat(s16 ? kFormatS16 : kFormatU8);
    s.setPassthrough(passthrough);
    return s;
}

constexpr unsigned kAll = kFeatureAC3 | kFeatureDTS | kFeatureLPCM |
                          kFeatureEAC3 | kFeatureTrueHD | kFeatureDTSHD;
} // namespace

TEST(AudioCapabilities, EmptyListsAndNearestRate)
{
    AudioOutputSettings fresh;
    EXPECT_TRUE(fresh.IsSupportedRate(48000));
    EXPECT_FALSE(fresh.IsSupportedRate(44100));
    EXPECT_TRUE(fresh.IsSupportedFormat(kFormatS16));
    EXPECT_FALSE(fresh.IsSupportedFormat(kFormatFLT));
    EXPECT_TRUE(fresh.IsSupportedChannels(2));
    EXPECT_EQ(fresh.BestSupportedRate(), 48000);
    EXPECT_EQ(fresh.BestSupportedFormat(), kFormatS16);
    EXPECT_EQ(fresh.BestSupportedChannels(), 2);
    EXPECT_EQ(fresh.NearestSupportedRate(12345), 48000);
    EXPECT_EQ(fresh.canPassthrough(), -1);
    EXPECT_FALSE(fresh.IsInvalid());

    AudioOutputSettings two = Device({2}, {44100, 48000});
    EXPECT_EQ(two.NearestSupportedRate(50000), 48000);
    EXPECT_EQ(two.NearestSupportedRate(44000), 44100);
    AudioOutputSettings three = Device({2}, {44100, 48000, 96000});
    EXPECT_EQ(three.NearestSupportedRate(50000), 96000);
}

TEST(AudioCapabilities, CandidateCursorsWrapAndSurviveCopies)
{
    AudioOutputSettings s;
    for (int pass = 0; pass < 2; ++pass)
    {
        QList<int> rates;
        for (int r = s.GetNextRate(); r; r = s.GetNextRate())
            rates << r;
        EXPECT_EQ(rates.size(), 12);
        EXPECT_EQ(rates.first(), 5512);
        EXPECT_EQ(rates.last(), 192000);
    }
    int formats = 0;
    while (s.GetNextFormat() != kFormatNone)
        ++formats;
    EXPECT_EQ(formats, 6);

    s.GetNextRate();
    s.GetNextRate();
    AudioOutputSettings copy(s);
    EXPECT_EQ(copy.GetNextRate(), 11025);
}

TEST(AudioCapabilities, SetBestSupportedChannelsEndsTheList)
{
    struct Case
    {
        std::initializer_list<int> before;
        int                        best;
        QList<int>                 after;
    };
    const Case cases[] = {
        {{1, 2, 3, 4, 5, 6, 7, 8}, 6, {1, 2, 3, 4, 5, 6}},
        {{2, 8}, 6, {2, 6}},
        {{2, 6}, 8, {2, 6, 8}},
        {{}, 6, {6}},
    };
    for (const Case &c : cases)
    {
        AudioOutputSettings s = Device(c.before, {});
        s.SetBestSupportedChannels(c.best);
        EXPECT_EQ(Channels(s), c.after) << c.best;
        EXPECT_EQ(s.BestSupportedChannels(), c.best);
    }
}

TEST(AudioCapabilities, CleaningAddsWhatTheDeviceImplies)
{
    struct Case
    {
        const char   *what;
        AudioOutputSettings device;
        unsigned      features;
        QList<int>    channels;
        int           passthrough;
    };
    const Case cases[] = {
        {"stereo", Device({2}, {48000}), kFeatureAC3 | kFeatureDTS, {2, 6}, 0},
        {"7.1 at 192 kHz", Device({1, 2, 3, 4, 5, 6, 7, 8}, {48000, 192000}),
         kAll, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
        {"no 16-bit", Device({1, 2, 3, 4, 5, 6, 7, 8}, {48000, 192000}, false),
         kFeatureLPCM, {1, 2, 3, 4, 5, 6, 7, 8}, -1},
        {"no passthrough", Device({2}, {48000}, true, -1), kFeatureNone, {2},
         -1},
    };
    for (const Case &c : cases)
    {
        AudioOutputSettings device = c.device;
        AudioOutputSettings *cleaned = device.GetCleaned(true);
        ASSERT_NE(cleaned, &device);
        for (unsigned bit = 1; bit <= kFeatureAAC; bit <<= 1)
            EXPECT_EQ(cleaned->canFeature(bit), (c.features & bit) != 0)
                << c.what << " " << bit;
        EXPECT_EQ(Channels(*cleaned), c.channels) << c.what;
        EXPECT_EQ(cleaned->canPassthrough(), c.passthrough) << c.what;
        // The original is left as it was.
        EXPECT_FALSE(device.canFeature(kAll)) << c.what;
        delete cleaned;
    }

    AudioOutputSettings invalid(true);
    invalid.setPassthrough(0);
    EXPECT_EQ(invalid.GetCleaned(), &invalid);
    EXPECT_FALSE(invalid.canFeature(kAll));
    EXPECT_EQ(AudioOutputSettings::FeaturesToString(
                  static_cast<DigitalFeature>(kFeatureAC3 | kFeatureLPCM)),
              "AC3,LPCM");
    EXPECT_EQ(AudioOutputSettings().FeaturesToString(), "");
}

TEST(AudioCapabilities, ValidELDLimitsTheChannels)
{
    // An 8-channel device behind a sink that takes 2 channels of PCM and
    // 6 of AC-3 gets no LPCM.
    const unsigned char block[] = {
        2 << 3, 0, 5, 0, 0, 2 << 4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0x09, 0x07, 0x07, 0x15, 0x07, 80};
    AudioOutputSettings s = Device({2, 6, 8}, {48000});
    s.setELD(QByteArray(reinterpret_cast<const char *>(block), sizeof(block)));
    ASSERT_TRUE(s.hasValidELD());
    EXPECT_EQ(s.BestSupportedChannelsELD(), 6);
    EXPECT_EQ(s.BestSupportedPCMChannelsELD(), 2);
    AudioOutputSettings *cleaned = s.GetCleaned(true);
    EXPECT_FALSE(cleaned->canLPCM());
    EXPECT_TRUE(cleaned->canAC3());
    delete cleaned;

    AudioOutputSettings bad = Device({8}, {48000});
    bad.setELD(QByteArray(5, '\0'));
    EXPECT_TRUE(bad.hasELD());
    EXPECT_FALSE(bad.hasValidELD());
    EXPECT_EQ(bad.BestSupportedPCMChannelsELD(), 8);
}

TEST(AudioCapabilities, PassthroughParameters)
{
    struct Case
    {
        int         codec;
        int         profile;
        int         rate;
        bool        ma;
        const char *text;
        int         outRate;
        int         outChannels;
    };
    const Case cases[] = {
        {AV_CODEC_ID_AC3, -1, 48000, false, "AC3", 48000, 2},
        {AV_CODEC_ID_DTS, FF_PROFILE_DTS_ES, 48000, false, "DTS-ES", 48000, 2},
        {AV_CODEC_ID_DTS, FF_PROFILE_DTS_96_24, 48000, false, "DTS 96/24",
         48000, 2},
        {AV_CODEC_ID_DTS, FF_PROFILE_DTS_HD_HRA, 48000, false,
         "DTS-HD High-Res", 192000, 2},
        {AV_CODEC_ID_DTS, FF_PROFILE_DTS_HD_MA, 48000, true, "DTS-HD MA",
         192000, 8},
        {AV_CODEC_ID_DTS, FF_PROFILE_DTS_HD_MA, 48000, false,
         "DTS-HD High-Res", 192000, 2},
        {AV_CODEC_ID_DTS, FF_PROFILE_DTS, 48000, false, "DTS Core", 48000, 2},
        {AV_CODEC_ID_EAC3, -1, 48000, false, "Dolby Digital Plus (E-AC3)",
         192000, 2},
        {AV_CODEC_ID_TRUEHD, -1, 88200, false, "TrueHD", 176400, 8},
        {AV_CODEC_ID_TRUEHD, -1, 96000, false, "TrueHD", 192000, 8},
        {AV_CODEC_ID_TRUEHD, -1, 32000, false, "TrueHD: Unsupported samplerate",
         32000, 8},
        {AV_CODEC_ID_MP2, -1, 48000, false, "", 48000, 2},
    };
    for (const Case &c : cases)
    {
        int rate = c.rate;
        int channels = 6;
        EXPECT_EQ(AudioOutputSettings::GetPassthroughParams(
                      c.codec, c.profile, rate, channels, c.ma),
                  c.text);
        EXPECT_EQ(rate, c.outRate) << c.text;
        EXPECT_EQ(channels, c.outChannels) << c.text;
    }
}

// The user's view reads the host settings; each test sets them for the
// session.
class AudioUserCapabilities : public SettingsDBFixture
{
  protected:
    void TearDown() override
    {
        if (gCoreContext)
            for (const char *key : {"MaxChannels", "AC3PassThru",
                                    "DTSPassThru", "StereoPCM", "EAC3PassThru",
                                    "TrueHDPassThru", "DTSHDPassThru",
                                    "Audio48kOverride", "HBRPassthru"})
                gCoreContext->ClearOverrideSettingForSession(key);
        SettingsDBFixture::TearDown();
    }
    static void Set(const char *key, int value)
    {
        gCoreContext->OverrideSettingForSession(key, QString::number(value));
    }
};

TEST_F(AudioUserCapabilities, DefaultsKeepStereoPCM)
{
    AudioOutputSettings six = Device({1, 2, 6}, {48000});
    AudioOutputSettings *users = six.GetUsers(true);
    EXPECT_EQ(users->BestSupportedChannels(), 2);
    EXPECT_TRUE(users->canLPCM());
    EXPECT_FALSE(users->canFeature(kFeatureAC3 | kFeatureDTS));
    delete users;

    AudioOutputSettings stereo = Device({2}, {48000});
    users = stereo.GetUsers(true);
    EXPECT_EQ(Channels(*users), QList<int>({2}));
    EXPECT_EQ(users->canPassthrough(), 0);
    delete users;
}

TEST_F(AudioUserCapabilities, AllowedPassthroughKinds)
{
    Set("AC3PassThru", 1);
    Set("MaxChannels", 6);
    AudioOutputSettings stereo = Device({2}, {48000});
    AudioOutputSettings *users = stereo.GetUsers(true);
    EXPECT_EQ(Channels(*users), QList<int>({2, 6}));
    EXPECT_EQ(users->BestSupportedChannels(), 6);
    EXPECT_TRUE(users->canAC3());
    EXPECT_FALSE(users->canDTS());
    delete users;

    Set("MaxChannels", 8);
    Set("EAC3PassThru", 1);
    Set("TrueHDPassThru", 1);
    Set("DTSHDPassThru", 1);
    AudioOutputSettings hd = Device({1, 2, 3, 4, 5, 6, 7, 8}, {48000, 192000});
    users = hd.GetUsers(true);
    EXPECT_TRUE(users->canFeature(kFeatureEAC3));
    EXPECT_TRUE(users->canFeature(kFeatureTrueHD));
    EXPECT_TRUE(users->canFeature(kFeatureDTSHD));
    EXPECT_EQ(users->GetMaxHDRate(), 768000);
    delete users;

    // Forced 48 kHz output leaves no room for the high-definition kinds.
    Set("Audio48kOverride", 1);
    users = hd.GetUsers(true);
    EXPECT_FALSE(users->canFeature(kFeatureEAC3 | kFeatureTrueHD |
                                   kFeatureDTSHD));
    EXPECT_TRUE(users->canAC3());
    EXPECT_EQ(users->GetMaxHDRate(), 0);
    delete users;

    Set("Audio48kOverride", 0);
    Set("HBRPassthru", 0);
    users = hd.GetUsers(true);
    EXPECT_FALSE(users->canFeature(kFeatureTrueHD));
    EXPECT_TRUE(users->canFeature(kFeatureDTSHD));
    EXPECT_EQ(users->GetMaxHDRate(), 192000);
    delete users;
}
