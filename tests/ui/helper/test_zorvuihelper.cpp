#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "dbfixture.h"
#include "helperenv.h"
#include "logcapture.h"
#include "logging/zorvlogging.h"
#include "system/zorvdirs.h"
#include "zorvdisplay.h"
#include "zorvmainwindow.h"
#include "zorvuihelper.h"

namespace {

// Screens a test lays out as it likes; Qt's offscreen platform has one.
class FakeScreens : public ZorvScreenSource
{
  public:
    int Count(void) const override { return m_screens.size(); }
    int Primary(void) const override { return m_primary; }
    QRect Geometry(int s) const override { return m_screens.value(s); }
    QRect AvailableGeometry(int s) const override
    { return m_screens.value(s).adjusted(0, 0, 0, -40); }
    QRect Desktop(void) const override
    {
        QRect all;
        for (const auto &r : m_screens)
            all |= r;
        return all;
    }

    QVector<QRect> m_screens {QRect(0, 0, 1920, 1080)};
    int m_primary {0};
};

const char *const kKeys[] = {"Theme", "MenuTheme", "XineramaScreen",
                             "GuiWidth", "GuiHeight", "GuiOffsetX",
                             "GuiOffsetY", "GuiResolution",
                             "RunFrontendInWindow", "UIImageCacheSize"};

class UIHelperTest : public SettingsDBFixture
{
  protected:
    void SetUp(void) override
    {
        SettingsDBFixture::SetUp();
        // Without a server the base skips; nothing here may run then.
        if (IsSkipped())
            return;
        // The helper reports its screens and cache under the GUI category.
        verboseMask |= VB_GUI;
        InitializeZorvDirs();
        m_installed = GetThemesParentDir();
        m_user = HelperConfDir() + "/themes/";
        QDir(m_installed).removeRecursively();
        QDir(m_user).removeRecursively();
        QDir().mkpath(m_installed);
        QDir().mkpath(m_user);
        ZorvDisplay::SetScreens(&m_screens);
        ZorvUIHelper::destroyZorvUI();
        m_ui = GetZorvUI();
        ZorvUIMenuCallbacks cbs;
        m_ui->Init(cbs);
    }
    void TearDown(void) override
    {
        if (IsSkipped())
            return;
        ZorvUIHelper::destroyZorvUI();
        ZorvDisplay::SetScreens(nullptr);
        for (const char *key : kKeys)
            gCoreContext->ClearOverrideSettingForSession(key);
        SettingsDBFixture::TearDown();
    }

    static QString Theme(const QString &dir, const QString &name,
                         const QByteArray &info = QByteArray())
    {
        QString path = dir + name;
        QDir().mkpath(path);
        if (!info.isEmpty())
        {
            QFile f(path + "/themeinfo.xml");
            f.open(QIODevice::WriteOnly);
            f.write(info);
        }
        return QDir(path).absolutePath();
    }

    QString m_installed;
    QString m_user;
    FakeScreens m_screens;
    ZorvUIHelper *m_ui {nullptr};
};

} // namespace

TEST_F(UIHelperTest, ThemeDirectoryAndItsFallbacks)
{
    QString user = Theme(m_user, "Both");
    Theme(m_installed, "Both");
    EXPECT_EQ(user, m_ui->FindThemeDir("Both"));

    // Nothing at all: no directory.
    {
        DebugLogCapture log;
        EXPECT_TRUE(m_ui->FindThemeDir("Gone").isEmpty());
        QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains("ZorvUIHelper: No fallback GUI theme dir"));
    }

    QString wide = Theme(m_installed, "ZorvCenter-wide");
    EXPECT_EQ(wide, m_ui->FindThemeDir("Gone"));
    EXPECT_EQ(QString("ZorvCenter-wide"), gCoreContext->GetSetting("Theme"));

    QString vantra = Theme(m_installed, "Vantra");
    for (const char *name : {"Gone", "../Both", "a/b", "..", "Both\\x"})
    {
        DebugLogCapture log;
        EXPECT_EQ(vantra, m_ui->FindThemeDir(name)) << name;
        QByteArray out = log.Collect();
        EXPECT_TRUE(out.contains(
            QString("Could not find theme: %1 - Switching to Vantra")
                .arg(name).toUtf8())) << out.constData();
        EXPECT_EQ(QString("Vantra"), gCoreContext->GetSetting("Theme"));
    }

    DebugLogCapture log;
    EXPECT_EQ(vantra, m_ui->FindThemeDir(""));
    EXPECT_FALSE(log.Collect().contains("No theme dir"));
}

TEST_F(UIHelperTest, MenuThemeFallsBackToTheShareDirectory)
{
    QString menu = Theme(m_installed, "defaultmenu");
    gCoreContext->OverrideSettingForSession("MenuTheme", "default");
    m_ui->LoadQtConfig();
    EXPECT_EQ(menu + "/", m_ui->GetMenuThemeDir());
    // No theme at all: the theme path is just "/".
    EXPECT_EQ(QString("/"), m_ui->GetThemeDir());

    gCoreContext->ClearOverrideSettingForSession("MenuTheme");
    gCoreContext->SaveSetting("MenuTheme", "Missing");
    m_ui->LoadQtConfig();
    EXPECT_EQ(QDir(GetShareDir()).absolutePath() + "/",
              m_ui->GetMenuThemeDir());
    EXPECT_EQ(QStringList {QString(kTestHost) + "=default"}, Rows("MenuTheme"));
}

TEST_F(UIHelperTest, SearchPathAndThemeFiles)
{
    QString wide = Theme(m_installed, "Wide", "<t><aspect>16:9</aspect></t>");
    Theme(m_installed, "Square", "<t><name>Sq</name></t>");
    Theme(m_installed, "default");
    QFile(m_installed + "default/only.xml").open(QIODevice::WriteOnly);

    gCoreContext->OverrideSettingForSession("Theme", "Wide");
    m_ui->LoadQtConfig();
    EXPECT_EQ((QStringList {wide + "/", m_installed + "default-wide/",
                            m_installed + "default/"}),
              m_ui->GetThemeSearchPath());

    gCoreContext->OverrideSettingForSession("Theme", "Square");
    m_ui->LoadQtConfig();
    EXPECT_EQ(QString("Sq"), m_ui->GetThemeName());
    QStringList path = m_ui->GetThemeSearchPath();
    EXPECT_EQ(2, path.size());
    EXPECT_FALSE(path.contains("/tmp/"));

    QString name = "only.xml";
    EXPECT_TRUE(m_ui->FindThemeFile(name));
    EXPECT_EQ(m_installed + "default/only.xml", name);

    QString absolute = m_installed + "default/only.xml";
    EXPECT_TRUE(m_ui->FindThemeFile(absolute));
    EXPECT_EQ(m_installed + "default/only.xml", absolute);

    QString elsewhere = "/no/such/dir/only.xml";
    EXPECT_TRUE(m_ui->FindThemeFile(elsewhere));
    EXPECT_EQ(m_installed + "default/only.xml", elsewhere);

    QString missing = "absent.xml";
    EXPECT_FALSE(m_ui->FindThemeFile(missing));
    EXPECT_EQ(QString("absent.xml"), missing);
}

TEST_F(UIHelperTest, InstalledThemesAreListedByType)
{
    const QByteArray ui = "<t><types><type>UI</type></types></t>";
    for (const char *name : {"default", "default.x", "default-wide", "Slave",
                             "slave", "Alpha"})
        Theme(m_installed, name, ui);
    Theme(m_installed, "MenuOnly", "<t><types><type>Menu</type></types></t>");
    Theme(m_user, "Alpha", ui);
    // The helper of this test took the user directory when it was set up.
    ZorvUIHelper::destroyZorvUI();
    m_ui = GetZorvUI();
    ZorvUIMenuCallbacks cbs;
    m_ui->Init(cbs);

    QStringList dirs;
    for (const auto &info : m_ui->GetThemes(kThemeTypeUI))
        dirs << info.GetDirectoryName();
    EXPECT_EQ((QStringList {"Alpha", "slave", "Alpha"}), dirs);
    EXPECT_EQ(1, m_ui->GetThemes(kThemeTypeMenu).size());
}

TEST_F(UIHelperTest, LocationStackAndScreensaver)
{
    EXPECT_EQ(QString("UNKNOWN"), m_ui->RemoveCurrentLocation());
    EXPECT_EQ(QString("UNKNOWN"), m_ui->GetCurrentLocation(true, false));

    m_ui->AddCurrentLocation("A");
    m_ui->AddCurrentLocation("A");
    EXPECT_EQ(QString("/A"), m_ui->GetCurrentLocation(true));
    m_ui->AddCurrentLocation("B");
    m_ui->AddCurrentLocation("A");
    EXPECT_EQ(QString("/A/B/A"), m_ui->GetCurrentLocation(true));
    EXPECT_EQ(QString("A"), m_ui->GetCurrentLocation(false));
    EXPECT_EQ(QString("A"), m_ui->RemoveCurrentLocation());
    EXPECT_EQ(QString("B"), m_ui->RemoveCurrentLocation());

    // The main window carries the request over to the UI thread.
    m_ui->RestoreScreensaver();
    QCoreApplication::sendPostedEvents(GetZorvMainWindow());
    EXPECT_TRUE(m_ui->GetScreensaverEnabled());
    m_ui->DisableScreensaver();
    QCoreApplication::sendPostedEvents(GetZorvMainWindow());
    EXPECT_FALSE(m_ui->GetScreensaverEnabled());
    EXPECT_FALSE(m_ui->GetScreenIsAsleep());
}

TEST_F(UIHelperTest, UIAreaMultipliersAndFont)
{
    struct Case { const char *baseres; QSize ui; float mult; int pixels; };
    const Case cases[] = {
        {"1280x720", {1920, 1080}, 1.5F, 29},
        {"800x600", {1024, 768}, 1.28F, 24},
        {"0x0", {1024, 768}, 1.28F, 24},
    };
    for (const auto &c : cases)
    {
        Theme(m_installed, "Vantra",
              QByteArray("<t><baseres>") + c.baseres + "</baseres></t>");
        gCoreContext->OverrideSettingForSession("GuiWidth",
                                                QString::number(c.ui.width()));
        gCoreContext->OverrideSettingForSession("GuiHeight",
                                                QString::number(c.ui.height()));
        m_ui->LoadQtConfig();
        float wmult = 0;
        float hmult = 0;
        m_ui->GetScreenSettings(wmult, hmult);
        EXPECT_FLOAT_EQ(c.mult, wmult) << c.baseres;
        EXPECT_FLOAT_EQ(c.mult, hmult) << c.baseres;
        EXPECT_EQ(c.pixels, QApplication::font().pixelSize()) << c.baseres;
        EXPECT_EQ(100, m_ui->GetFontStretch());
    }

    ZorvMainWindow window;
    EXPECT_EQ(QRect(0, 0, 1024, 768), window.GetUIScreenRect());
    EXPECT_EQ(128, window.NormX(100));

    gCoreContext->OverrideSettingForSession("GuiWidth", "100");
    gCoreContext->OverrideSettingForSession("GuiHeight", "600");
    DebugLogCapture log;
    m_ui->LoadQtConfig();
    QByteArray out = log.Collect();
    EXPECT_TRUE(out.contains("Somehow, your screen size settings are bad."));
    EXPECT_TRUE(out.contains("m_height: 1080\n\t\t\tFalling back to 640x480"))
        << out.constData();
    int w = 0;
    int h = 0;
    float wm = 0;
    float hm = 0;
    m_ui->GetScreenSettings(w, wm, h, hm);
    EXPECT_EQ(640, w);
    EXPECT_EQ(480, h);
}

TEST_F(UIHelperTest, ChoiceOfScreen)
{
    m_screens.m_screens = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    gCoreContext->OverrideSettingForSession("XineramaScreen", "1");
    m_ui->LoadQtConfig();
    int x = 0, y = 0, w = 0, h = 0;
    m_ui->GetScreenBounds(x, y, w, h);
    EXPECT_EQ(QRect(1920, 0, 1280, 1024), QRect(x, y, w, h));

    gCoreContext->OverrideSettingForSession("XineramaScreen", "5");
    {
        DebugLogCapture log;
        m_ui->LoadQtConfig();
        EXPECT_TRUE(log.Collect().contains(
            "Xinerama screen 5 was specified, but only 2 available, so using "
            "screen 0."));
    }
    m_ui->GetScreenBounds(x, y, w, h);
    EXPECT_EQ(QRect(0, 0, 1920, 1080), QRect(x, y, w, h));

    gCoreContext->OverrideSettingForSession("XineramaScreen", "-1");
    m_ui->LoadQtConfig();
    m_ui->GetScreenBounds(x, y, w, h);
    EXPECT_EQ(QRect(0, 0, 3200, 1080), QRect(x, y, w, h));

    // One screen: the setting is not even looked at.
    m_screens.m_screens = {QRect(0, 0, 1280, 720)};
    gCoreContext->OverrideSettingForSession("RunFrontendInWindow", "1");
    m_ui->LoadQtConfig();
    m_ui->GetScreenBounds(x, y, w, h);
    EXPECT_EQ(QRect(0, 0, 1280, 680), QRect(x, y, w, h));
}

TEST_F(UIHelperTest, LifecycleAndCacheSize)
{
    gCoreContext->OverrideSettingForSession("UIImageCacheSize", "2");
    ZorvUIHelper::destroyZorvUI();
    ZorvUIHelper *fresh = GetZorvUI();
    EXPECT_FALSE(fresh->IsScreenSetup());
    DebugLogCapture log;
    ZorvUIMenuCallbacks cbs;
    fresh->Init(cbs);
    EXPECT_TRUE(log.Collect().contains(
        "ZorvUI Image Cache size set to 2097152 bytes"));
    EXPECT_TRUE(fresh->IsScreenSetup());
    EXPECT_NE(nullptr, fresh->GetImageThreadPool());
}

// Runs last in this file: the overrides last for the process.
TEST_F(UIHelperTest, GeometryOverride)
{
    {
        DebugLogCapture log;
        for (const char *bad : {"1920X1080", "1920 x 1080", "1920x1080+1"})
            ZorvUIHelper::ParseGeometryOverride(bad);
        QByteArray out = log.Collect();
        EXPECT_EQ(3, out.count("Geometry does not match either form"));
        EXPECT_FALSE(ZorvUIHelper::IsGeometryOverridden());
    }

    ZorvUIHelper::ParseGeometryOverride("1280x720+100+50");
    EXPECT_TRUE(ZorvUIHelper::IsGeometryOverridden());
    m_ui->LoadQtConfig();
    int x = 0, w = 0, y = 0, h = 0;
    float wm = 0, hm = 0;
    m_ui->GetScreenSettings(x, w, wm, y, h, hm);
    EXPECT_EQ(QRect(100, 50, 1280, 720), QRect(x, y, w, h));
    EXPECT_EQ(QString("1280"), gCoreContext->GetSetting("GuiWidth"));

    // 0x0 is reported but sizes nothing; offsets of 0 are applied.
    DebugLogCapture log;
    ZorvUIHelper::ParseGeometryOverride("0x0+0+0");
    EXPECT_TRUE(log.Collect().contains("Overriding GUI size: width=0 height=0"));
    gCoreContext->ClearOverrideSettingForSession("GuiWidth");
    gCoreContext->ClearOverrideSettingForSession("GuiHeight");
    m_ui->LoadQtConfig();
    m_ui->GetScreenSettings(x, w, wm, y, h, hm);
    EXPECT_EQ(QRect(0, 0, 1920, 1080), QRect(x, y, w, h));
    EXPECT_EQ(QString("0"), gCoreContext->GetSetting("GuiOffsetX"));

    // Negative offsets are kept but never applied: back to the defaults.
    ZorvUIHelper::ParseGeometryOverride("0x0-1-1");
}
