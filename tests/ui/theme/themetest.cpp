#include "themetest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "system/zorvdirs.h"
#include "xmlparsebase.h"
#include "zorvfontmanager.h"
#include "zorvfontproperties.h"
#include "zorvmainwindow.h"
#include "zorvuihelper.h"

void ThemeTest::SetUp(void)
{
    SettingsDBFixture::SetUp();
    if (IsSkipped() || HasFatalFailure())
        return;

    m_ready = true;
    m_oldMask = verboseMask;
    verboseMask |= VB_GUI | VB_FILE;

    InitializeZorvDirs();
    m_themes = GetThemesParentDir();
    QDir(m_themes).removeRecursively();
    QDir(GetFontsDir()).removeRecursively();
    QDir().mkpath(m_themes + "default");
    WriteThemeFile("Current", "themeinfo.xml",
                   "<themeinfo><name>Current</name>"
                   "<baseres>1280x720</baseres></themeinfo>");

    ZorvDisplay::SetScreens(&m_screen);
    ZorvUIHelper::destroyZorvUI();
    ZorvUIMenuCallbacks callbacks;
    GetZorvUI()->Init(callbacks);
    UseTheme("Current");

    XMLParseBase::ClearGlobalObjectStore();
    GetGlobalFontMap()->Clear();
}

void ThemeTest::TearDown(void)
{
    if (m_ready)
    {
        XMLParseBase::ClearGlobalObjectStore();
        GetGlobalFontMap()->Clear();
        for (const char *tag : {"UI", "Shared", "Test", "Other"})
            GetGlobalFontManager()->ReleaseFonts(tag);

        ZorvUIHelper::destroyZorvUI();
        ZorvDisplay::SetScreens(nullptr);
        ZorvMainWindow *window = GetZorvMainWindow();
        window->SetUIScreenRect(QRect(0, 0, 800, 600));
        window->SetScaling(1.0F, 1.0F);
        gCoreContext->ClearOverrideSettingForSession("Theme");
        verboseMask = m_oldMask;
    }
    SettingsDBFixture::TearDown();
}

QString ThemeTest::WriteThemeFile(const QString &theme, const QString &name,
                                  const QByteArray &data) const
{
    QString path = ThemeDir(theme) + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(data);
    return path;
}

void ThemeTest::UseTheme(const QString &theme)
{
    gCoreContext->OverrideSettingForSession("Theme", theme);
    GetZorvUI()->LoadQtConfig();
    GetZorvMainWindow()->UpdateScreenSettings();
}

QDomElement ThemeTest::Element(QDomDocument &doc, const QByteArray &xml)
{
    EXPECT_TRUE(doc.setContent(xml)) << xml.constData();
    return doc.documentElement();
}

int Count(const QByteArray &log, const QByteArray &what)
{
    int count = 0;
    for (int at = log.indexOf(what); at >= 0; at = log.indexOf(what, at + 1))
        ++count;
    return count;
}

QString SystemFontFile(void)
{
    // fonts-dejavu-core; found wherever the system keeps it.
    QDirIterator it("/usr/share/fonts", QStringList() << "DejaVuSans.ttf",
                    QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}
