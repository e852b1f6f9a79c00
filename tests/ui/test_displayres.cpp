#include <gtest/gtest.h>

#include <QStringList>

#include "core/zorvcorecontext.h"
#include "dbfixture.h"
#include "displayres.h"
#include "logcapture.h"

namespace {

// A display with a fixed mode list that writes down every mode it is told
// to apply, standing in for a platform's switcher.
class FakeDisplay : public DisplayRes
{
  public:
    const DisplayResVector &GetVideoModes(void) const override { return m_modes; }

    DisplayResVector m_modes;
    QStringList      m_applied;
    bool             m_applyOk {true};
    DisplayResScreen m_desktop {1920, 1080, 520, 290, -1.0, 60.0};

  protected:
    bool QueryDisplayInfo(int &width, int &height, int &width_mm,
                          int &height_mm, double &refreshrate,
                          double &pixel_aspect) override
    {
        width = m_desktop.Width();
        height = m_desktop.Height();
        width_mm = m_desktop.Width_mm();
        height_mm = m_desktop.Height_mm();
        refreshrate = m_desktop.RefreshRate();
        pixel_aspect = 1.0;
        return true;
    }
    bool ApplyVideoMode(int width, int height, double refreshrate) override
    {
        m_applied << QString("%1x%2@%3").arg(width).arg(height)
                         .arg(refreshrate, 0, 'f', 3);
        return m_applyOk;
    }
};

DisplayResScreen Mode(int w, int h, std::vector<double> rates)
{
    return {w, h, 0, 0, rates};
}

} // namespace

TEST(DisplayResScreen, BestRefreshRateForAFrameRate)
{
    struct Case { double frate; std::vector<double> rates; double want; };
    const Case cases[] = {
        {25.0,   {50.0, 59.94, 60.0}, 50.0},    // doubled first
        {23.976, {24.0, 60.0},        24.0},    // close enough at 0.1
        {24.3,   {24.0},              24.0},    // only when rounded
        {29.97,  {59.94, 60.0},       59.94},   // doubled, exact
        {50.0,   {23.0, 24.0},        24.0},    // nothing fits: the last
    };
    for (const auto &c : cases)
    {
        std::vector<DisplayResScreen> modes {Mode(1280, 720, {60.0}),
                                             Mode(1920, 1080, c.rates)};
        DisplayResScreen want(1920, 1080, 0, 0, -1.0, c.frate);
        double target = 0.0;
        EXPECT_EQ(1, DisplayResScreen::FindBestMatch(modes, want, target))
            << c.frate;
        EXPECT_DOUBLE_EQ(c.want, target) << c.frate;
    }

    std::vector<DisplayResScreen> modes {Mode(1280, 720, {60.0})};
    double target = 7.0;
    EXPECT_EQ(-1, DisplayResScreen::FindBestMatch(
                      modes, DisplayResScreen(1920, 1080, 0, 0, -1.0, 50.0),
                      target));
    EXPECT_DOUBLE_EQ(7.0, target);
}

TEST(DisplayResScreen, KeysKeepSizeAndTruncatedRateApart)
{
    EXPECT_EQ((uint64_t{1920} << 34) | (uint64_t{1080} << 18) | 50000,
              DisplayResScreen::CalcKey(1920, 1080, 50.0));
    uint64_t key = DisplayResScreen::CalcKey(1280, 720, 59.94);
    EXPECT_EQ(59939U, key & 0x3ffff);

    std::map<uint64_t, DisplayResScreen> overrides;
    overrides[key] = DisplayResScreen(1920, 1080, 0, 0, -1.0, 59.94);
    EXPECT_EQ(key, DisplayResScreen::FindBestScreen(overrides, 1280, 720, 59.94));

    // A height-only entry serves a size that has no exact entry.
    std::map<uint64_t, DisplayResScreen> wild;
    uint64_t any720 = DisplayResScreen::CalcKey(0, 720, 0.0);
    wild[any720] = DisplayResScreen(1920, 1080, 0, 0, -1.0, 50.0);
    EXPECT_EQ(any720, DisplayResScreen::FindBestScreen(wild, 1280, 720, 25.0));
    EXPECT_EQ(0U, DisplayResScreen::FindBestScreen(wild, 1280, 576, 25.0));
}

TEST(DisplayResScreen, TextForms)
{
    DisplayResScreen full("1920:1080:520:290:1.77778:50:60");
    EXPECT_EQ(1920, full.Width());
    EXPECT_EQ(290, full.Height_mm());
    EXPECT_DOUBLE_EQ(1.77778, full.AspectRatio());
    EXPECT_EQ((std::vector<double> {50.0, 60.0}), full.RefreshRates());
    EXPECT_EQ(QString("1920:1080:520:290:1.77778:50:60"), full.toString());

    DisplayResScreen commas("1920,1080,520,290");
    EXPECT_EQ(1080, commas.Height());
    EXPECT_EQ(520, commas.Width_mm());
    EXPECT_TRUE(commas.RefreshRates().empty());
    // No aspect given: derived from the physical size.
    EXPECT_DOUBLE_EQ(520.0 / 290.0, commas.AspectRatio());

    DisplayResScreen bad("1920x1080");
    EXPECT_EQ(0, bad.Width());
    EXPECT_EQ(0, bad.Height());
    EXPECT_DOUBLE_EQ(1.0, bad.AspectRatio());

    auto back = DisplayResScreen::Convert(
        DisplayResScreen::Convert(std::vector<DisplayResScreen> {full}));
    ASSERT_EQ(1U, back.size());
    EXPECT_EQ(full.toString(), back[0].toString());
}

class DisplayResSwitch : public SettingsDBFixture
{
  protected:
    void SetUp(void) override
    {
        SettingsDBFixture::SetUp();
        // Without a server the base skips; nothing here may run then.
        if (IsSkipped())
            return;
        m_display.m_modes = {Mode(1280, 720, {50.0, 60.0}),
                             Mode(1920, 1080, {24.0, 50.0, 59.94, 60.0})};
        DisplayRes::SetInstance(&m_display);
    }
    void TearDown(void) override
    {
        if (IsSkipped())
            return;
        DisplayRes::SetInstance(nullptr);
        for (const char *key : {"GuiVidModeResolution", "GuiVidModeRefreshRate",
                                "VidModeResolution0", "TVVidModeResolution0",
                                "VidModeRefreshRate0", "TVVidModeRefreshRate0"})
            gCoreContext->ClearOverrideSettingForSession(key);
        SettingsDBFixture::TearDown();
    }

    FakeDisplay m_display;
};

TEST_F(DisplayResSwitch, GUIAlreadyInModeChangesNothing)
{
    gCoreContext->OverrideSettingForSession("GuiVidModeResolution", "1920x1080");
    ASSERT_TRUE(m_display.Initialize());
    EXPECT_EQ(1920, m_display.GetMaxWidth());
    EXPECT_EQ(1080, m_display.GetMaxHeight());

    DebugLogCapture log;
    EXPECT_FALSE(m_display.SwitchToGUI(DisplayRes::GUI));
    QByteArray out = log.Collect();
    EXPECT_TRUE(m_display.m_applied.isEmpty());
    EXPECT_TRUE(out.contains("Using 1920x1080 60.000 Hz")) << out.constData();
    EXPECT_EQ(1920, m_display.GetWidth());
}

TEST_F(DisplayResSwitch, VideoUsesOverridesAndFallsBackOnFailure)
{
    gCoreContext->OverrideSettingForSession("VidModeResolution0", "1280x720");
    gCoreContext->OverrideSettingForSession("VidModeRefreshRate0", "25");
    gCoreContext->OverrideSettingForSession("TVVidModeResolution0", "1920x1080");
    ASSERT_TRUE(m_display.Initialize());

    // The 1280x720 25 fps override asks for 1920x1080; 50 Hz serves 25.
    EXPECT_TRUE(m_display.SwitchToVideo(1280, 720, 25.0));
    EXPECT_EQ(QStringList {"1920x1080@50.000"}, m_display.m_applied);
    EXPECT_DOUBLE_EQ(50.0, m_display.GetRefreshRate());

    // A failed switch keeps the mode the display is in.
    m_display.m_applyOk = false;
    EXPECT_FALSE(m_display.SwitchToVideo(1280, 720, 30.0));
    EXPECT_DOUBLE_EQ(50.0, m_display.GetRefreshRate());

    m_display.m_applyOk = true;
    DisplayRes::SwitchToDesktop();
    EXPECT_EQ("1920x1080@60.000", m_display.m_applied.last());
}

TEST_F(DisplayResSwitch, LockKeepsTheSwitcherForOneUser)
{
    EXPECT_EQ(&m_display, DisplayRes::GetDisplayRes(true));
    EXPECT_EQ(nullptr, DisplayRes::GetDisplayRes(true));
    EXPECT_EQ(&m_display, DisplayRes::GetDisplayRes());
    DisplayRes::Unlock();
    EXPECT_EQ(&m_display, DisplayRes::GetDisplayRes(true));
    DisplayRes::Unlock();
    EXPECT_EQ(2U, GetVideoModes().size());
}
