#include <gtest/gtest.h>

#include "logcapture.h"
#include "videooutwindow.h"
#include "videoouttestenv.h"
#include "zorvplayer.h"

namespace {

constexpr float k16by9 = 1.7777778F;

class VideoOutWindowTest : public VideoOutTest
{
  protected:
    // A 720 x 576 picture on the whole first screen.
    static void Start(VideoOutWindow &window, float displayAspect,
                      float videoAspect,
                      AdjustFillMode fill = kAdjustFill_Off,
                      const QRect &guiRect = QRect())
    {
        window.SetDisplayAspect(displayAspect);
        window.Init(QSize(720, 576), QSize(720, 576), videoAspect, guiRect,
                    kAspect_Off, fill);
    }
};

TEST_F(VideoOutWindowTest, PlacesThePictureForAspectAndFill)
{
    struct Case
    {
        const char    *what;
        float          displayAspect;
        float          videoAspect;
        AdjustFillMode fill;
        QRect          expected;
    };
    const Case cases[] = {
        {"4:3 pillarboxed", k16by9, 1.3333F, kAdjustFill_Off,
         QRect(240, 0, 1440, 1080)},
        {"4:3 filled", k16by9, 1.3333F, kAdjustFill_Full,
         QRect(0, -180, 1920, 1440)},
        {"1.80 counts as 16:9", 1.80F, 1.3333F, kAdjustFill_Off,
         QRect(240, 0, 1440, 1080)},
        {"1.83 is its own", 1.83F, 1.3333F, kAdjustFill_Off,
         QRect(260, 0, 1399, 1080)},
        {"no aspect: the picture's own 720:576", k16by9, 0.0F,
         kAdjustFill_Off, QRect(285, 0, 1350, 1080)},
        {"not a number: the same", k16by9, std::nanf(""), kAdjustFill_Off,
         QRect(285, 0, 1350, 1080)},
        {"stretched instead of boxed", k16by9, 1.3333F,
         kAdjustFill_HorizontalStretch, QRect(-320, -180, 2560, 1440)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        VideoOutWindow window;
        Start(window, c.displayAspect, c.videoAspect, c.fill);
        EXPECT_EQ(window.GetDisplayVisibleRect(), QRect(0, 0, 1920, 1080));
        EXPECT_EQ(window.GetDisplayVideoRect(), c.expected);
        EXPECT_EQ(window.GetVideoRect(), QRect(0, 0, 720, 576));
        EXPECT_TRUE(window.IsRepaintNeeded());
    }
}

TEST_F(VideoOutWindowTest, OverscanCropsAndDisplacementStopsAtTheEdge)
{
    Override("VertScanPercentage", 5);
    {
        VideoOutWindow window;
        Start(window, k16by9, 1.3333F);
        window.SetVideoScalingAllowed(true);
        EXPECT_EQ(window.GetVideoRect(), QRect(0, 29, 720, 518));
        window.SetVideoScalingAllowed(false);
        EXPECT_EQ(window.GetVideoRect(), QRect(0, 0, 720, 576));
    }

    Override("yScanDisplacement", 40);
    VideoOutWindow window;
    Start(window, k16by9, 1.3333F);
    window.SetVideoScalingAllowed(true);
    EXPECT_EQ(window.GetVideoRect(), QRect(0, 0, 720, 518));
}

TEST_F(VideoOutWindowTest, UnderscanShrinksThePictureOnTheDisplay)
{
    Override("HorizScanPercentage", -5);
    VideoOutWindow window;
    Start(window, k16by9, k16by9);
    window.SetVideoScalingAllowed(true);
    // 96 columns off each side of the visible width, then boxed for 16:9.
    EXPECT_EQ(window.GetDisplayVideoRect().left(), 96);
    EXPECT_EQ(window.GetDisplayVideoRect().width(), 1728);
    EXPECT_EQ(window.GetVideoRect(), QRect(0, 0, 720, 576));
}

TEST_F(VideoOutWindowTest, NearlyUnscaledPictureSnapsToTheVideoSize)
{
    Override("GuiSizeForTV", 1);
    DebugLogCapture capture;
    verboseMask |= VB_PLAYBACK;
    VideoOutWindow window;
    // The display box has the picture's own aspect, so only the size is off.
    Start(window, 712.0F / 570.0F, 712.0F / 570.0F, kAdjustFill_Off,
          QRect(0, 0, 712, 570));
    QString log = QString::fromUtf8(capture.Collect());

    EXPECT_EQ(window.GetDisplayVideoRect(), QRect(-4, -3, 720, 576));
    int height = log.indexOf("Snapping height to avoid scaling: height: 576, top: -3");
    int width = log.indexOf("Snapping width to avoid scaling: width: 720, left: -4");
    ASSERT_GE(height, 0) << log.toStdString();
    EXPECT_GT(width, height);

    // A manual zoom is shown as asked, unsnapped.
    window.Zoom(kZoomIn);
    window.MoveResize();
    EXPECT_EQ(window.GetDisplayVideoRect().size(), QSize(726, 581));
}

TEST_F(VideoOutWindowTest, ZoomStepsAndReturnsExactlyHome)
{
    VideoOutWindow window;
    Start(window, k16by9, 1.3333F);
    window.Zoom(kZoomIn);
    window.Zoom(kZoomIn);
    EXPECT_NEAR(window.GetZoomHorizontal(), 1.04F, 1e-6);
    EXPECT_NEAR(window.GetZoomVertical(), 1.04F, 1e-6);
    EXPECT_EQ(window.GetZoomString(), "Zoom 1.04x1.04 @ (0,0)");

    window.Zoom(kZoomOut);
    window.Zoom(kZoomOut);
    EXPECT_EQ(window.GetZoomHorizontal(), 1.0F);
    EXPECT_EQ(window.GetZoomVertical(), 1.0F);

    window.Zoom(kZoomUp);
    window.Zoom(kZoomLeft);
    EXPECT_EQ(window.GetZoomString(), "Zoom 1.00x1.00 @ (2,1)");
    window.MoveResize();
    // The move is a share of the picture on the display: 1 % down, 2 % right.
    EXPECT_EQ(window.GetDisplayVideoRect(), QRect(240 + 28, 10, 1440, 1080));

    for (int i = 0; i < 200; ++i)
        window.Zoom(kZoomIn);
    float top = window.GetZoomHorizontal();
    EXPECT_GE(top, 4.0F);
    window.Zoom(kZoomIn);
    EXPECT_EQ(window.GetZoomHorizontal(), top);

    window.Zoom(kZoomHome);
    EXPECT_EQ(window.GetZoomString(), "Zoom 1.00x1.00 @ (0,0)");
}

TEST_F(VideoOutWindowTest, ToggleCyclesSkipTheAutoModesAndPiP)
{
    const struct { AdjustFillMode from; AdjustFillMode to; } fills[] = {
        {kAdjustFill_Off, kAdjustFill_Half},
        {kAdjustFill_VerticalFill, kAdjustFill_Off},
        {kAdjustFill_AutoDetect_DefaultOff, kAdjustFill_Full},
        {kAdjustFill_AutoDetect_DefaultHalf, kAdjustFill_HorizontalStretch},
    };
    for (const auto &f : fills)
    {
        VideoOutWindow window;
        Start(window, k16by9, 1.3333F, f.from);
        window.ToggleAdjustFill();
        EXPECT_EQ(window.GetAdjustFill(), f.to) << f.from;
    }

    VideoOutWindow window;
    Start(window, k16by9, 1.3333F);
    window.ToggleAspectOverride();
    EXPECT_EQ(window.GetAspectOverride(), kAspect_4_3);
    window.ToggleAspectOverride(kAspect_2_35_1);
    EXPECT_FLOAT_EQ(window.GetOverridenVideoAspect(), 2.35F);
    window.ToggleAspectOverride();
    EXPECT_EQ(window.GetAspectOverride(), kAspect_Off);
    EXPECT_FLOAT_EQ(window.GetOverridenVideoAspect(), 1.3333F);

    window.SetPIPState(kPIPonTV);
    window.ToggleAspectOverride();
    EXPECT_EQ(window.GetAspectOverride(), kAspect_Off);
}

TEST_F(VideoOutWindowTest, ModeTextsAndHelpers)
{
    EXPECT_EQ(toString(kAdjustFill_AutoDetect_DefaultHalf),
              "Auto Detect (Default Half)");
    EXPECT_EQ(toString(kAdjustFill_Toggle), "Off");
    EXPECT_EQ(toString(kAdjustFill_END), "Off");
    EXPECT_EQ(toString(kAspect_2_35_1), "2.35:1");
    EXPECT_EQ(toString(kAspect_END), "Off");
    EXPECT_EQ(toString(kScan_Intr2ndField), "Interlaced (Reversed)");
    EXPECT_EQ(toString(kScan_Intr2ndField, true), "Interlaced");
    EXPECT_EQ(toString(static_cast<FrameScanType>(7)), "Unknown");
    EXPECT_EQ(toString(kPictureAttribute_Colour), "Color");

    EXPECT_EQ(AspectOverrideValue(kAspect_14_9, 1.0F), 14.0F / 9.0F);
    EXPECT_EQ(AspectOverrideValue(kAspect_END, 1.25F), 1.25F);
    EXPECT_EQ(PictureAttributeMaskOf(kPictureAttribute_StudioLevels), 0x10U);
    EXPECT_EQ(PictureAttributeMaskOf(kPictureAttribute_MAX), 0U);
    EXPECT_EQ(PictureAttributeMaskText(0x21), "Brightness, Volume, ");
    EXPECT_EQ(PictureAttributeMaskText(0), "");

    EXPECT_EQ(align_size_16(QSize(720, 545)), QSize(720, 560));
    EXPECT_EQ(snap_to_common_aspect(1.30F), 1.333333F);
}

TEST_F(VideoOutWindowTest, PictureInPictureAndByPicture)
{
    VideoOutWindow window;
    Start(window, k16by9, 1.3333F);
    EXPECT_EQ(window.GetPIPRect(kPIPBottomRight, nullptr, false),
              QRect(1432, 736, 373, 280));
    EXPECT_EQ(window.GetPIPRect(kPIPTopLeft, nullptr, false),
              QRect(115, 64, 373, 280));
    EXPECT_EQ(window.GetPIPRect(kPIPBottomLeft, nullptr, false),
              QRect(115, 736, 373, 280));

    // The picture-in-picture player's own aspect sets the width.
    ZorvPlayer pip;
    pip.SetVideoParams(1280, 720, 25.0);
    EXPECT_EQ(window.GetPIPRect(kPIPTopRight, &pip, false),
              QRect(1920 - 497 - 115, 64, 497, 280));

    // The left half as a plain window: the right half of picture-by-picture
    // shows the same, with smaller OSD text.
    Override("GuiSizeForTV", 1);
    VideoOutWindow single;
    Start(single, k16by9, 1.3333F, kAdjustFill_Off, QRect(0, 0, 960, 1080));

    DebugLogCapture capture;
    verboseMask |= VB_PLAYBACK;
    VideoOutWindow right;
    right.SetPIPState(kPBPRight);
    QString log = QString::fromUtf8(capture.Collect());
    EXPECT_TRUE(log.contains("VideoOutWindow::SetPIPState. pip_state: 4]"));
    Start(right, k16by9, 1.3333F, kAdjustFill_Full, QRect(0, 0, 1920, 1080));
    EXPECT_EQ(right.GetDisplayVisibleRect(), QRect(960, 0, 960, 1080));
    EXPECT_EQ(right.GetAdjustFill(), kAdjustFill_Off);

    float aspect1 = 0.0F;
    float aspect2 = 0.0F;
    float scaling1 = 1.0F;
    float scaling2 = 1.0F;
    QRect bounds1 = single.GetVisibleOSDBounds(aspect1, scaling1, k16by9);
    QRect bounds2 = right.GetVisibleOSDBounds(aspect2, scaling2, k16by9);
    EXPECT_EQ(bounds2, QRect(0, 0, 720, 576));
    EXPECT_EQ(bounds1, bounds2);
    EXPECT_FLOAT_EQ(aspect1, aspect2);
    EXPECT_FLOAT_EQ(scaling2, scaling1 * 0.65F);
}

TEST_F(VideoOutWindowTest, OSDBoundsLeaveOutWhatIsOffScreen)
{
    VideoOutWindow window;
    Start(window, k16by9, 1.3333F, kAdjustFill_Full);
    float aspect = 0.0F;
    float scaling = 1.0F;
    // 180 of 1440 display lines are off each edge: an eighth of 576 lines.
    QRect bounds = window.GetVisibleOSDBounds(aspect, scaling, k16by9);
    EXPECT_EQ(bounds, QRect(0, 72, 720, 432));
    EXPECT_EQ(window.GetTotalOSDBounds(), QRect(0, 0, 720, 576));
}

TEST_F(VideoOutWindowTest, EmbeddingKeepsTheVisibleAreaForLater)
{
    VideoOutWindow window;
    Start(window, k16by9, 1.3333F);
    window.EmbedInWidget(QRect(100, 100, 640, 360));
    EXPECT_TRUE(window.IsEmbedding());
    EXPECT_EQ(window.GetDisplayVisibleRect(), QRect(100, 100, 640, 360));
    window.EmbedInWidget(QRect(10, 10, 320, 180));
    window.StopEmbedding();
    EXPECT_FALSE(window.IsEmbedding());
    EXPECT_EQ(window.GetDisplayVisibleRect(), QRect(0, 0, 1920, 1080));

    window.SetAllowPreviewEPG(false);
    window.EmbedInWidget(QRect(100, 100, 640, 360));
    EXPECT_FALSE(window.IsEmbedding());
}

TEST_F(VideoOutWindowTest, ChoosesItsScreen)
{
    m_screens.m_screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1366, 768)};
    const struct { int setting; QRect expected; } cases[] = {
        {1, QRect(1920, 0, 1366, 768)},
        {5, QRect(0, 0, 1920, 1080)},
        {-1, QRect(0, 0, 3286, 1080)},
    };
    for (const auto &c : cases)
    {
        Override("XineramaScreen", c.setting);
        VideoOutWindow window;
        EXPECT_TRUE(window.UsingMultipleScreens());
        EXPECT_EQ(window.GetScreenGeometry(), c.expected) << c.setting;
        window.Init(QSize(720, 576), QSize(720, 576), 1.3333F, QRect(),
                    kAspect_Off, kAdjustFill_Off);
        EXPECT_EQ(window.GetDisplayVisibleRect(), c.expected);
    }

    m_screens.m_screens = {QRect(0, 0, 1366, 768)};
    VideoOutWindow window;
    EXPECT_FALSE(window.UsingMultipleScreens());
    EXPECT_EQ(window.GetScreenGeometry(), QRect(0, 0, 1366, 768));
}

} // namespace
