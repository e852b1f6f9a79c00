#include <gtest/gtest.h>

#include <cmath>

#include "dbfixture.h"
#include "logcapture.h"
#include "videocolourspace.h"
#include "videoouttestenv.h"

namespace {

const char *const kKeys[] = {"PlaybackBrightness", "PlaybackContrast",
                             "PlaybackColour", "PlaybackHue",
                             "PlaybackStudioLevels"};

class VideoColourSpaceTest : public VideoOutTest
{
  protected:
    void SetUp(void) override
    {
        VideoOutTest::SetUp();
        // With the database ignored an accepted change is a session value.
        for (const char *key : kKeys)
            Forget(key);
    }

    static float At(const VideoColourSpace &cs, int row, int column)
    {
        return cs.GetColourMatrix()[row * 4 + column];
    }
    // R', G' and B' of one 8-bit sample.
    static void Convert(const VideoColourSpace &cs, int y, int cb, int cr,
                        float rgb[3])
    {
        const float in[4] = {y / 255.0F, cb / 255.0F, cr / 255.0F, 1.0F};
        for (int row = 0; row < 3; ++row)
        {
            rgb[row] = 0.0F;
            for (int column = 0; column < 4; ++column)
                rgb[row] += At(cs, row, column) * in[column];
        }
    }
};

TEST_F(VideoColourSpaceTest, DefaultsGiveTheStudioRangeConversion)
{
    VideoColourSpace cs;
    const float offY = 16.0F / 255.0F;
    const float offC = 128.0F / 255.0F;
    const float expected[3][4] = {
        {1.1644F, 0.0F, 1.5972F, -1.1644F * offY - 1.5972F * offC},
        {1.1644F, -0.3916F, -0.8128F,
         -1.1644F * offY + 0.3916F * offC + 0.8128F * offC},
        {1.1644F, 2.0184F, 0.0F, -1.1644F * offY - 2.0184F * offC},
    };
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(At(cs, row, column), expected[row][column], 1e-4)
                << row << "," << column;
    for (int column = 0; column < 4; ++column)
        EXPECT_EQ(At(cs, 3, column), column == 3 ? 1.0F : 0.0F);

    // Studio black and white come out as full-range black and white.
    float rgb[3];
    Convert(cs, 16, 128, 128, rgb);
    for (float v : rgb)
        EXPECT_NEAR(v, 0.0F, 1e-4);
    Convert(cs, 235, 128, 128, rgb);
    for (float v : rgb)
        EXPECT_NEAR(v, 1.0F, 1e-4);
}

TEST_F(VideoColourSpaceTest, AttributesClampApplyAndRefuse)
{
    DebugLogCapture capture;
    verboseMask |= VB_PLAYBACK;
    VideoColourSpace cs;
    cs.SetSupportedAttributes(0x1F);
    QString log = QString::fromUtf8(capture.Collect());
    EXPECT_TRUE(log.contains("ColourSpace: PictureAttributes: Brightness, "
                             "Contrast, Colour, Hue, Studio Levels, "))
        << log.toStdString();

    const struct { PictureAttribute attribute; int value; int applied; } cases[] = {
        {kPictureAttribute_Brightness, 150, 100},
        {kPictureAttribute_Brightness, -5, 0},
        {kPictureAttribute_StudioLevels, 7, 1},
        {kPictureAttribute_StudioLevels, 0, 0},
        {kPictureAttribute_Hue, 50, 50},
        {kPictureAttribute_Volume, 50, -1},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(cs.SetPictureAttribute(c.attribute, c.value), c.applied)
            << c.attribute << " " << c.value;
        if (c.applied >= 0)
        {
            EXPECT_EQ(cs.GetPictureAttribute(c.attribute), c.applied);
        }
    }
    EXPECT_EQ(cs.GetPictureAttribute(kPictureAttribute_Volume), -1);
    EXPECT_EQ(gCoreContext->GetNumSetting("PlaybackHue", -1), 50);

    // A renderer that declares nothing refuses every change and keeps
    // the stored values.
    cs.SetSupportedAttributes(0);
    EXPECT_EQ(cs.SetPictureAttribute(kPictureAttribute_Hue, 10), -1);
    EXPECT_EQ(cs.GetPictureAttribute(kPictureAttribute_Hue), 50);
    EXPECT_EQ(cs.GetPictureAttribute(kPictureAttribute_Brightness), 0);
}

TEST_F(VideoColourSpaceTest, AttributesShapeTheMatrix)
{
    VideoColourSpace cs;
    cs.SetSupportedAttributes(0x1F);

    // Studio levels on: no range expansion, chroma still centred.
    cs.SetPictureAttribute(kPictureAttribute_StudioLevels, 1);
    EXPECT_NEAR(At(cs, 0, 0), 1.0F, 1e-6);
    EXPECT_NEAR(At(cs, 0, 2), 1.403F, 1e-5);
    EXPECT_NEAR(At(cs, 0, 3), -1.403F * 128.0F / 255.0F, 1e-5);
    cs.SetPictureAttribute(kPictureAttribute_StudioLevels, 0);

    // Hue half way round inverts the chroma.
    cs.SetPictureAttribute(kPictureAttribute_Hue, 50);
    EXPECT_NEAR(At(cs, 0, 2), -1.5972F, 1e-3);
    EXPECT_NEAR(At(cs, 2, 1), -2.0184F, 1e-3);
    EXPECT_NEAR(At(cs, 0, 1), 0.0F, 1e-3);
    cs.SetPictureAttribute(kPictureAttribute_Hue, 0);

    // No colour: every output is the same grey.
    cs.SetPictureAttribute(kPictureAttribute_Colour, 0);
    float rgb[3];
    Convert(cs, 120, 60, 200, rgb);
    EXPECT_NEAR(rgb[0], rgb[1], 1e-5);
    EXPECT_NEAR(rgb[1], rgb[2], 1e-5);

    // Brightness adds to every output after contrast.
    cs.SetPictureAttribute(kPictureAttribute_Colour, 50);
    cs.SetPictureAttribute(kPictureAttribute_Brightness, 75);
    cs.SetPictureAttribute(kPictureAttribute_Contrast, 25);
    Convert(cs, 16, 128, 128, rgb);
    for (float v : rgb)
        EXPECT_NEAR(v, 0.5F * 255.0F / 219.0F, 1e-4);
}

TEST_F(VideoColourSpaceTest, StartsFromTheStoredSettings)
{
    Override("PlaybackColour", 0);
    Override("PlaybackStudioLevels", 3);
    VideoColourSpace cs;
    EXPECT_EQ(cs.GetPictureAttribute(kPictureAttribute_Colour), 0);
    EXPECT_EQ(cs.GetPictureAttribute(kPictureAttribute_StudioLevels), 3);
    EXPECT_EQ(cs.GetPictureAttribute(kPictureAttribute_Brightness), 50);
    EXPECT_NEAR(At(cs, 0, 0), 1.0F, 1e-6);
    EXPECT_NEAR(At(cs, 0, 2), 0.0F, 1e-6);
}

class VideoColourSpaceDBTest : public SettingsDBFixture {};

TEST_F(VideoColourSpaceDBTest, AcceptedChangesReachThisHostsSettings)
{
    VideoColourSpace cs;
    cs.SetSupportedAttributes(0x1F);
    cs.SetPictureAttribute(kPictureAttribute_Brightness, 150);
    cs.SetPictureAttribute(kPictureAttribute_Contrast, 40);
    cs.SetPictureAttribute(kPictureAttribute_Colour, 60);
    cs.SetPictureAttribute(kPictureAttribute_Hue, 5);
    cs.SetPictureAttribute(kPictureAttribute_StudioLevels, 9);
    cs.SetSupportedAttributes(0);
    cs.SetPictureAttribute(kPictureAttribute_Contrast, 10);

    const QString host(kTestHost);
    EXPECT_EQ(Rows("PlaybackBrightness"), QStringList{host + "=100"});
    EXPECT_EQ(Rows("PlaybackContrast"), QStringList{host + "=40"});
    EXPECT_EQ(Rows("PlaybackColour"), QStringList{host + "=60"});
    EXPECT_EQ(Rows("PlaybackHue"), QStringList{host + "=5"});
    EXPECT_EQ(Rows("PlaybackStudioLevels"), QStringList{host + "=1"});

    VideoColourSpace next;
    EXPECT_EQ(next.GetPictureAttribute(kPictureAttribute_Contrast), 40);
}

} // namespace
