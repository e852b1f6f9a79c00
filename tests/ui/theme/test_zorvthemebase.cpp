#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>

#include "logcapture.h"
#include "system/zorvdirs.h"
#include "themetest.h"
#include "xmlparsebase.h"
#include "zorvfontmanager.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvscreenstack.h"
#include "zorvscreentype.h"
#include "zorvthemebase.h"
#include "zorvuiimage.h"

namespace
{

const char *const kStacks[] = {"background", "main stack", "popup stack"};

class ThemeBaseTest : public ThemeTest
{
  protected:
    void SetUp(void) override
    {
        ThemeTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        m_font = SystemFontFile();
        if (m_font.isEmpty())
            GTEST_SKIP() << "No DejaVuSans.ttf (fonts-dejavu-core) on this system";

        QDir().mkpath(GetFontsDir());
        m_sharedFont = GetFontsDir() + "shared.ttf";
        QFile::copy(m_font, m_sharedFont);
        m_themeFont = ThemeDir("Current") + "fonts/theme.ttf";
        QDir().mkpath(ThemeDir("Current") + "fonts");
        QFile::copy(m_font, m_themeFont);

        WriteThemeFile("Current", "qtlook.txt", "BackgroundPixmap=bg.png\n");
        QImage picture(16, 16, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(ThemeDir("Current") + "bg.png");
        UseTheme("Current");
    }
    void TearDown(void) override
    {
        // The stacks belong to the window, which outlives the tests.
        ZorvMainWindow *window = GetZorvMainWindow();
        for (const char *name : kStacks)
        {
            while (ZorvScreenStack *stack = window->GetStack(name))
                delete stack;
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ThemeTest::TearDown();
    }

    static int Stacks(const char *name)
    {
        int count = 0;
        for (auto *stack : GetZorvMainWindow()->findChildren<ZorvScreenStack *>())
            count += stack->objectName() == name ? 1 : 0;
        return count;
    }
    static ZorvScreenType *Background(void)
    {
        ZorvScreenStack *stack = GetZorvMainWindow()->GetStack("background");
        return stack ? stack->GetTopScreen() : nullptr;
    }

    QString m_font;
    QString m_sharedFont;
    QString m_themeFont;
};

TEST_F(ThemeBaseTest, TheBaseThemesBackgroundWindow)
{
    WriteThemeFile("Current", "base.xml",
                   "<base><window name='backgroundwindow'>"
                   "<imagetype name='wallpaper'/></window></base>");
    ZorvThemeBase theme;

    ZorvScreenType *screen = Background();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(QString("backgroundscreen"), screen->objectName());
    EXPECT_TRUE(screen->IsFullscreen());
    EXPECT_NE(nullptr, screen->GetChild("wallpaper"));
    EXPECT_EQ(nullptr, screen->GetChild("backimg"));

    ZorvMainWindow *window = GetZorvMainWindow();
    EXPECT_NE(nullptr, window->GetStack("popup stack"));
    ASSERT_NE(nullptr, window->GetMainStack());
    EXPECT_EQ(QString("main stack"), window->GetMainStack()->objectName());
}

TEST_F(ThemeBaseTest, PictureFallbackReloadAndTearDown)
{
    WriteThemeFile("Current", "base.xml",
                   "<base><fontdef name='current' face='DejaVu Sans'><size>9</size>"
                   "</fontdef></base>");
    auto *theme = new ZorvThemeBase();
    ZorvFontManager *fonts = GetGlobalFontManager();
    EXPECT_TRUE(fonts->IsFontFileLoaded(m_sharedFont));
    EXPECT_TRUE(fonts->IsFontFileLoaded(m_themeFont));
    EXPECT_TRUE(GetGlobalFontMap()->Contains("current"));

    // No background window: the theme's picture over the whole UI.
    QPointer<ZorvScreenType> first = Background();
    ASSERT_FALSE(first.isNull());
    auto *image = qobject_cast<ZorvUIImage *>(first->GetChild("backimg"));
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(ThemeDir("Current") + "bg.png", image->GetFilename());
    EXPECT_EQ(QRect(0, 0, 1920, 1080), image->GetArea().toQRect());
    EXPECT_FALSE(image->IsEmpty());

    // Another theme, with a background window and fonts of its own.
    QString otherFont = ThemeDir("Other") + "other.ttf";
    QDir().mkpath(ThemeDir("Other"));
    QFile::copy(m_font, otherFont);
    WriteThemeFile("Other", "base.xml",
                   "<base><fontdef name='other' face='DejaVu Sans'><size>9</size>"
                   "</fontdef><window name='backgroundwindow'>"
                   "<imagetype name='wallpaper'/></window></base>");
    UseTheme("Other");
    theme->Reload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    ZorvScreenStack *background = GetZorvMainWindow()->GetStack("background");
    ASSERT_NE(nullptr, background);
    EXPECT_EQ(1, background->TotalScreens());
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(nullptr, Background());
    EXPECT_NE(nullptr, Background()->GetChild("wallpaper"));
    for (const char *name : kStacks)
        EXPECT_EQ(1, Stacks(name)) << name;

    EXPECT_TRUE(fonts->IsFontFileLoaded(m_sharedFont));
    EXPECT_FALSE(fonts->IsFontFileLoaded(m_themeFont));
    EXPECT_TRUE(fonts->IsFontFileLoaded(otherFont));
    EXPECT_FALSE(GetGlobalFontMap()->Contains("current"));
    EXPECT_TRUE(GetGlobalFontMap()->Contains("other"));

    // Torn down: the theme's fonts first, then the shared ones.
    DebugLogCapture log;
    delete theme;
    QByteArray out = log.Collect();
    int themeAt = out.indexOf("Removing application font '" + otherFont.toUtf8());
    int sharedAt = out.indexOf("Removing application font '" + m_sharedFont.toUtf8());
    EXPECT_GE(themeAt, 0);
    EXPECT_GT(sharedAt, themeAt);
    EXPECT_FALSE(fonts->IsFontFileLoaded(m_sharedFont));
    EXPECT_FALSE(fonts->IsFontFileLoaded(otherFont));
    EXPECT_FALSE(GetGlobalFontMap()->Contains("other"));
    EXPECT_EQ(nullptr, XMLParseBase::GetGlobalObjectStore()->GetChild("backgroundwindow"));
}

} // namespace
