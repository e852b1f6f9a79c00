#include "zorvuihelper.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImage>
#include <QMap>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QWidget>

#include "core/zorvcorecontext.h"
#include "database/oldsettings.h"
#include "database/zorvdb.h"
#include "displayres.h"
#include "imagecache_p.h"
#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "network/zorvdownloadmanager.h"
#include "screensaver.h"
#include "storage/storagegroup.h"
#include "system/zorvdirs.h"
#include "threads/mthreadpool.h"
#include "xmlparsebase.h"
#include "zorvdisplay.h"
#include "zorvimage.h"
#include "zorvmainwindow.h"
#include "zorvscreenstack.h"
#include "zorvscreentype.h"

#define LOC QString("ZorvUIHelper: ")

namespace {

QMutex        s_uiLock;
ZorvUIHelper *s_ui = nullptr;

int s_xOverride = -1;
int s_yOverride = -1;
int s_wOverride = -1;
int s_hOverride = -1;

QString x11_display;

// Theme names come from shared settings any host can write; only a plain
// directory name may select a directory.
bool IsPlainDirName(const QString &name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\\') &&
           name != "." && name != "..";
}

} // namespace

class ZorvUIHelperPrivate
{
  public:
    explicit ZorvUIHelperPrivate(ZorvUIHelper *p)
        : m_qtThemeSettings(new Settings("settings.txt")),
          m_imageCache(new ImageCache(p)),
          m_imageThreadPool(new MThreadPool("ZorvUIHelper")),
          m_parent(p) {}
    ~ZorvUIHelperPrivate();
    ZorvUIHelperPrivate(const ZorvUIHelperPrivate &) = delete;
    ZorvUIHelperPrivate &operator=(const ZorvUIHelperPrivate &) = delete;

    void GetScreenBounds(void);
    void StoreGUIsettings(void);
    double GetPixelAspectRatio(void);

    // Theme pixels are drawn for the base size; the UI may be another.
    bool NeedsScaling(void) const
    {
        return m_screenwidth != m_baseWidth || m_screenheight != m_baseHeight;
    }
    QImage ScaleToUI(const QImage &image) const
    {
        return image.scaled(static_cast<int>(image.width() * m_wmult),
                            static_cast<int>(image.height() * m_hmult),
                            Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }

    Settings *m_qtThemeSettings {nullptr};
    bool      m_themeloaded {false};
    QString   m_menuthemepathname;
    QString   m_themepathname;
    QString   m_themename;
    QPalette  m_palette;

    float  m_wmult {1.0F};
    float  m_hmult {1.0F};
    float  m_pixelAspectRatio {-1.0F};

    int m_xbase {0};
    int m_ybase {0};
    int m_height {0};
    int m_width {0};

    int  m_baseWidth {800};
    int  m_baseHeight {600};
    bool m_isWide {false};

    ImageCache *m_imageCache {nullptr};

    int m_screenxbase {0};
    int m_screenybase {0};
    int m_screenwidth {0};
    int m_screenheight {0};

    QString m_userThemeDir;

    ScreenSaverControl *m_screensaver {nullptr};
    bool                m_screensaverEnabled {false};

    DisplayRes *m_display_res {nullptr};
    bool        m_screenSetup {false};

    MThreadPool *m_imageThreadPool {nullptr};

    ZorvUIMenuCallbacks m_callbacks;

    ZorvUIHelper *m_parent {nullptr};
    int           m_fontStretch {100};
};

ZorvUIHelperPrivate::~ZorvUIHelperPrivate()
{
    // Emptied first: releasing the images reports to the cache's count.
    m_imageCache->Clear();
    delete m_imageCache;
    m_imageCache = nullptr;
    delete m_imageThreadPool;
    delete m_qtThemeSettings;

    if (m_display_res)
        DisplayRes::SwitchToDesktop();
}

void ZorvUIHelperPrivate::GetScreenBounds(void)
{
    ZorvScreenSource *screens = ZorvDisplay::Screens();
    bool hasXinerama = ZorvDisplay::GetNumberXineramaScreens() > 1;
    int numScreens = screens->Count();
    QRect desktop = screens->Desktop();

    if (hasXinerama)
    {
        LOG(VB_GUI, LOG_INFO, LOC +
            QString("Total desktop dim: %1x%2, over %3 screen[s].")
                .arg(desktop.width()).arg(desktop.height()).arg(numScreens));
    }
    if (numScreens > 1)
    {
        for (int i = 0; i < numScreens; ++i)
        {
            QRect dim = screens->Geometry(i);
            LOG(VB_GUI, LOG_INFO, LOC + QString("Screen %1 dim: %2x%3.")
                    .arg(i).arg(dim.width()).arg(dim.height()));
        }
    }

    int screen = screens->Primary();
    LOG(VB_GUI, LOG_INFO, LOC + QString("Primary screen: %1.").arg(screen));
    if (hasXinerama)
        screen = GetZorvDB()->GetNumSetting("XineramaScreen", screen);

    if (screen == -1)
    {
        m_xbase = 0;
        m_ybase = 0;
        m_width = desktop.width();
        m_height = desktop.height();
        LOG(VB_GUI, LOG_INFO, LOC +
            QString("Using all %1 screens. ").arg(numScreens) +
            QString("Dimensions: %1x%2").arg(m_width).arg(m_height));
        return;
    }

    if (hasXinerama && (screen < 0 || screen >= numScreens))
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Xinerama screen %1 was specified, but only %2 available, "
                    "so using screen 0.").arg(screen).arg(numScreens));
        screen = 0;
    }

    QRect bounds;
    if (GetZorvDB()->GetNumSetting("RunFrontendInWindow", 0))
    {
        LOG(VB_GUI, LOG_INFO, LOC + "Running in a window");
        bounds = screens->AvailableGeometry(screen);
    }
    else
    {
        bounds = screens->Geometry(screen);
    }

    m_xbase = bounds.x();
    m_ybase = bounds.y();
    m_width = bounds.width();
    m_height = bounds.height();

    LOG(VB_GUI, LOG_INFO, LOC + QString("Using screen %1, %2x%3 at %4,%5")
            .arg(screen).arg(m_width).arg(m_height).arg(m_xbase).arg(m_ybase));
}

void ZorvUIHelperPrivate::StoreGUIsettings(void)
{
    ZorvDB *db = GetZorvDB();

    if (s_xOverride >= 0 && s_yOverride >= 0)
    {
        db->OverrideSettingForSession("GuiOffsetX", QString::number(s_xOverride));
        db->OverrideSettingForSession("GuiOffsetY", QString::number(s_yOverride));
    }
    if (s_wOverride > 0 && s_hOverride > 0)
    {
        db->OverrideSettingForSession("GuiWidth", QString::number(s_wOverride));
        db->OverrideSettingForSession("GuiHeight", QString::number(s_hOverride));
    }

    m_screenxbase = db->GetNumSetting("GuiOffsetX");
    m_screenybase = db->GetNumSetting("GuiOffsetY");
    m_screenwidth = m_screenheight = 0;
    db->GetResolutionSetting("Gui", m_screenwidth, m_screenheight);

    if (!m_screenxbase)
        m_screenxbase = m_xbase;
    if (!m_screenybase)
        m_screenybase = m_ybase;
    if (!m_screenwidth)
        m_screenwidth = m_width;
    if (!m_screenheight)
        m_screenheight = m_height;

    if (m_screenheight < 160 || m_screenwidth < 160)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Somehow, your screen size settings are bad.\n\t\t\t" +
            QString("GuiResolution: %1\n\t\t\t")
                .arg(db->GetSetting("GuiResolution")) +
            QString("  old GuiWidth: %1\n\t\t\t")
                .arg(db->GetNumSetting("GuiWidth")) +
            QString("  old GuiHeight: %1\n\t\t\t")
                .arg(db->GetNumSetting("GuiHeight")) +
            QString("m_width: %1").arg(m_width) +
            QString("m_height: %1\n\t\t\t").arg(m_height) +
            "Falling back to 640x480");
        m_screenwidth = 640;
        m_screenheight = 480;
    }

    m_wmult = static_cast<float>(m_screenwidth / static_cast<double>(m_baseWidth));
    m_hmult = static_cast<float>(m_screenheight / static_cast<double>(m_baseHeight));

    QFont font("Arial");
    if (!font.exactMatch())
        font = QFont();
    font.setStyleHint(QFont::SansSerif, QFont::PreferAntialias);
    font.setPixelSize(static_cast<int>(m_hmult * 19.0F + 0.5F));
    int stretch = static_cast<int>(100 / GetPixelAspectRatio());
    font.setStretch(stretch);
    m_fontStretch = stretch;
    QApplication::setFont(font);
}

double ZorvUIHelperPrivate::GetPixelAspectRatio(void)
{
    if (m_pixelAspectRatio < 0)
    {
        DisplayRes *display = m_display_res ? m_display_res
                                            : DisplayRes::GetDisplayRes();
        m_pixelAspectRatio =
            display ? static_cast<float>(display->GetPixelAspectRatio()) : 1.0F;
    }
    return m_pixelAspectRatio;
}

// ---------------------------------------------------------------------------

ZorvUIHelper *ZorvUIHelper::getZorvUI(void)
{
    if (s_ui)
        return s_ui;

    QMutexLocker locker(&s_uiLock);
    if (!s_ui)
    {
        auto *helper = new ZorvUIHelper();
        s_ui = helper;
    }
    return s_ui;
}

void ZorvUIHelper::destroyZorvUI(void)
{
    QMutexLocker locker(&s_uiLock);
    delete s_ui;
    s_ui = nullptr;
}

ZorvUIHelper *GetZorvUI(void)
{
    return ZorvUIHelper::getZorvUI();
}

void DestroyZorvUI(void)
{
    ZorvUIHelper::destroyZorvUI();
}

ZorvUIHelper::ZorvUIHelper()
    : d(new ZorvUIHelperPrivate(this))
{
}

ZorvUIHelper::~ZorvUIHelper()
{
    delete d;
}

void ZorvUIHelper::Init(ZorvUIMenuCallbacks &cbs)
{
    d->m_screensaver = GetScreenSaverControl();
    d->GetScreenBounds();
    d->StoreGUIsettings();
    d->m_screenSetup = true;

    StorageGroup sgroup("Themes", gCoreContext->GetHostName());
    d->m_userThemeDir = sgroup.GetFirstDir(true);

    d->m_callbacks = cbs;

    d->m_imageCache->SetLimit(
        GetZorvDB()->GetNumSetting("UIImageCacheSize", 30) * 1024 * 1024);
    LOG(VB_GUI, LOG_INFO, LOC +
        QString("ZorvUI Image Cache size set to %1 bytes")
            .arg(d->m_imageCache->Limit()));
}

void ZorvUIHelper::LoadQtConfig(void)
{
    gCoreContext->ResetLanguage();
    ZorvDB *db = GetZorvDB();

    if (db->GetNumSetting("UseVideoModes", 0))
    {
        DisplayRes *dispRes = DisplayRes::GetDisplayRes();
        if (dispRes)
        {
            d->m_display_res = dispRes;
            d->m_display_res->Initialize();
            d->m_display_res->SwitchToGUI(DisplayRes::GUI);
        }
    }

    d->GetScreenBounds();

    delete d->m_qtThemeSettings;
    d->m_qtThemeSettings = new Settings("settings.txt");

    QApplication::setStyle(QStyleFactory::create("Windows"));

    QString themename = db->GetSetting("Theme", "Vantra");
    QString themedir = FindThemeDir(themename);

    ThemeInfo themeinfo(themedir);
    d->m_isWide = themeinfo.IsWide();
    d->m_baseWidth = themeinfo.GetBaseRes()->width();
    d->m_baseHeight = themeinfo.GetBaseRes()->height();
    d->m_themename = themeinfo.GetName();
    LOG(VB_GUI, LOG_INFO, LOC + QString("Using theme base resolution of %1x%2")
            .arg(d->m_baseWidth).arg(d->m_baseHeight));

    // A base size of nothing would scale every theme pixel to infinity.
    if (d->m_baseWidth < 1 || d->m_baseHeight < 1)
    {
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            QString("Theme base resolution %1x%2 is unusable, using 800x600")
                .arg(d->m_baseWidth).arg(d->m_baseHeight));
        d->m_baseWidth = 800;
        d->m_baseHeight = 600;
    }

    d->StoreGUIsettings();

    d->m_themepathname = themedir + '/';

    d->m_qtThemeSettings->ReadSettings(d->m_themepathname + "qtlook.txt");
    d->m_themeloaded = false;

    themename = db->GetSetting("MenuTheme", "defaultmenu");
    if (themename == "default")
        themename = "defaultmenu";
    d->m_menuthemepathname = FindMenuThemeDir(themename) + '/';
}

bool ZorvUIHelper::IsScreenSetup(void) const
{
    return d->m_screenSetup;
}

ZorvUIMenuCallbacks *ZorvUIHelper::GetMenuCBs(void)
{
    return &d->m_callbacks;
}

Settings *ZorvUIHelper::qtconfig(void)
{
    return d->m_qtThemeSettings;
}

MThreadPool *ZorvUIHelper::GetImageThreadPool(void)
{
    return d->m_imageThreadPool;
}

bool ZorvUIHelper::IsTopScreenInitialized(void) const
{
    ZorvScreenStack *stack = GetZorvMainWindow()->GetMainStack();
    ZorvScreenType *top = stack ? stack->GetTopScreen() : nullptr;
    return top && top->IsInitialized();
}

QString ZorvUIHelper::FindThemeDir(const QString &themename)
{
    QString testdir;
    QDir dir;

    if (!themename.isEmpty())
    {
        // A name that is no plain directory name counts as missing.
        if (IsPlainDirName(themename))
        {
            testdir = d->m_userThemeDir + themename;
            dir.setPath(testdir);
            if (dir.exists())
                return dir.absolutePath();
        }

        testdir = GetThemesParentDir() + themename;
        dir.setPath(testdir);
        if (IsPlainDirName(themename) && dir.exists())
            return dir.absolutePath();

        LOG(VB_GENERAL, LOG_WARNING, LOC + QString("No theme dir: '%1'")
                .arg(dir.absolutePath()));
    }

    for (const char *fallback : {"Vantra", "ZorvCenter-wide"})
    {
        testdir = GetThemesParentDir() + fallback;
        dir.setPath(testdir);
        if (dir.exists())
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Could not find theme: %1 - Switching to %2")
                    .arg(themename, fallback));
            GetZorvDB()->OverrideSettingForSession("Theme", fallback);
            return dir.absolutePath();
        }
        if (QString(fallback) == "Vantra")
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC +
                QString("No default theme dir: '%1'").arg(dir.absolutePath()));
        }
    }

    LOG(VB_GENERAL, LOG_ERR, LOC + QString("No fallback GUI theme dir: '%1'")
            .arg(dir.absolutePath()));
    return QString();
}

QString ZorvUIHelper::FindMenuThemeDir(const QString &menuname)
{
    QDir dir;

    if (IsPlainDirName(menuname))
    {
        dir.setPath(d->m_userThemeDir + menuname);
        if (dir.exists())
            return dir.absolutePath();

        dir.setPath(GetThemesParentDir() + menuname);
        if (dir.exists())
            return dir.absolutePath();
    }

    dir.setPath(GetShareDir());
    if (dir.exists())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Could not find menu theme: %1 - Switching to default")
                .arg(menuname));
        GetZorvDB()->SaveSetting("MenuTheme", "default");
        return dir.absolutePath();
    }

    LOG(VB_GENERAL, LOG_ERR, LOC +
        QString("Could not find menu theme: %1 - Fallback to default failed.")
            .arg(menuname));
    return QString();
}

QString ZorvUIHelper::GetThemeDir(void) const
{
    return d->m_themepathname;
}

QString ZorvUIHelper::GetMenuThemeDir(void) const
{
    return d->m_menuthemepathname;
}

QString ZorvUIHelper::GetThemeName(void) const
{
    return d->m_themename;
}

QStringList ZorvUIHelper::GetThemeSearchPath(void) const
{
    // No world-writable directory here: anyone could plant theme files.
    QStringList searchpath;
    searchpath.append(GetThemeDir());
    if (d->m_isWide)
        searchpath.append(GetThemesParentDir() + "default-wide/");
    searchpath.append(GetThemesParentDir() + "default/");
    return searchpath;
}

bool ZorvUIHelper::FindThemeFile(QString &path) const
{
    QFileInfo fi(path);

    if (fi.isAbsolute() && fi.exists())
        return true;

    QString file;
    for (const auto &entry : GetThemeSearchPath())
    {
        if (fi.isRelative())
            file = entry + fi.filePath();
        else if (fi.isAbsolute() && !fi.isRoot())
            file = entry + fi.fileName();

        if (!file.isEmpty() && QFile::exists(file))
        {
            path = file;
            return true;
        }
    }
    return false;
}

QList<ThemeInfo> ZorvUIHelper::GetThemes(ThemeType type) const
{
    QFileInfoList fileList;
    QList<ThemeInfo> themeList;
    QDir themeDirs(GetThemesParentDir());
    themeDirs.setFilter(QDir::Dirs | QDir::NoDotAndDotDot);
    themeDirs.setSorting(QDir::Name | QDir::IgnoreCase);
    fileList.append(themeDirs.entryInfoList());

    if (!d->m_userThemeDir.isEmpty())
    {
        themeDirs.setPath(d->m_userThemeDir);
        fileList.append(themeDirs.entryInfoList());
    }

    for (const auto &theme : qAsConst(fileList))
    {
        if (theme.baseName() == "default" ||
            theme.baseName() == "default-wide" ||
            theme.baseName() == "Slave")
            continue;

        ThemeInfo themeInfo(theme.absoluteFilePath());
        if (themeInfo.GetType() & type)
            themeList.append(themeInfo);
    }
    return themeList;
}

void ZorvUIHelper::AddCurrentLocation(const QString &location)
{
    QMutexLocker locker(&m_locationLock);
    if (m_currentLocation.isEmpty() || m_currentLocation.last() != location)
        m_currentLocation.push_back(location);
}

QString ZorvUIHelper::RemoveCurrentLocation(void)
{
    QMutexLocker locker(&m_locationLock);
    if (m_currentLocation.isEmpty())
        return QString("UNKNOWN");
    return m_currentLocation.takeLast();
}

QString ZorvUIHelper::GetCurrentLocation(bool fullPath, bool mainStackOnly)
{
    QString result;
    QMutexLocker locker(&m_locationLock);

    ZorvMainWindow *window = GetZorvMainWindow();
    ZorvScreenStack *mainStack = window->GetMainStack();
    ZorvScreenStack *popupStack = window->GetStack("popup stack");

    if (fullPath)
    {
        if (mainStack)
            result = mainStack->GetLocation(true);
        if (!mainStackOnly && popupStack)
        {
            QString popupLocation = popupStack->GetLocation(true);
            if (!popupLocation.isEmpty())
                result += '/' + popupStack->GetLocation(false);
        }
        for (const auto &location : qAsConst(m_currentLocation))
            result += '/' + location;
    }
    else
    {
        if (mainStack)
            result = mainStack->GetLocation(false);
        if (!mainStackOnly && popupStack)
        {
            QString popupLocation = popupStack->GetLocation(false);
            if (!popupLocation.isEmpty())
                result = popupLocation;
        }
        if (!m_currentLocation.isEmpty())
            result = m_currentLocation.last();
    }

    if (result.isEmpty())
        result = "UNKNOWN";
    return result;
}

static void PostScreensaverEvent(ScreenSaverEvent::ScreenSaverEventKind kind)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;
    QCoreApplication::postEvent(GetZorvMainWindow(), new ScreenSaverEvent(kind));
}

void ZorvUIHelper::DisableScreensaver(void)
{
    PostScreensaverEvent(ScreenSaverEvent::ssetDisable);
}

void ZorvUIHelper::RestoreScreensaver(void)
{
    PostScreensaverEvent(ScreenSaverEvent::ssetRestore);
}

void ZorvUIHelper::ResetScreensaver(void)
{
    PostScreensaverEvent(ScreenSaverEvent::ssetReset);
}

void ZorvUIHelper::DoDisableScreensaver(void)
{
    if (d->m_screensaver)
    {
        d->m_screensaver->Disable();
        d->m_screensaverEnabled = false;
    }
}

void ZorvUIHelper::DoRestoreScreensaver(void)
{
    if (d->m_screensaver)
    {
        d->m_screensaver->Restore();
        d->m_screensaverEnabled = true;
    }
}

void ZorvUIHelper::DoResetScreensaver(void)
{
    if (d->m_screensaver)
    {
        d->m_screensaver->Reset();
        d->m_screensaverEnabled = false;
    }
}

bool ZorvUIHelper::GetScreensaverEnabled(void) const
{
    return d->m_screensaverEnabled;
}

bool ZorvUIHelper::GetScreenIsAsleep(void) const
{
    return d->m_screensaver ? d->m_screensaver->Asleep() : false;
}

static QFont StandardFont(int size)
{
    QFont font = QApplication::font();
    font.setPointSize(GetZorvMainWindow()->NormalizeFontSize(size));
    font.setWeight(QFont::Bold);
    return font;
}

QFont ZorvUIHelper::GetBigFont(void) const { return StandardFont(25); }
QFont ZorvUIHelper::GetMediumFont(void) const { return StandardFont(16); }
QFont ZorvUIHelper::GetSmallFont(void) const { return StandardFont(12); }

void ZorvUIHelper::SetX11Display(const QString &display)
{
    x11_display = display;
    x11_display.detach();
}

QString ZorvUIHelper::GetX11Display(void)
{
    QString ret = x11_display;
    ret.detach();
    return ret;
}

// ---------------------------------------------------------------------------
// Screen geometry and scaling

void ZorvUIHelper::GetScreenBounds(int &xbase, int &ybase, int &width,
                                   int &height) const
{
    xbase = d->m_xbase;
    ybase = d->m_ybase;
    width = d->m_width;
    height = d->m_height;
}

void ZorvUIHelper::GetScreenSettings(float &wmult, float &hmult) const
{
    wmult = d->m_wmult;
    hmult = d->m_hmult;
}

void ZorvUIHelper::GetScreenSettings(int &width, float &wmult, int &height,
                                     float &hmult) const
{
    width = d->m_screenwidth;
    height = d->m_screenheight;
    wmult = d->m_wmult;
    hmult = d->m_hmult;
}

void ZorvUIHelper::GetScreenSettings(int &xbase, int &width, float &wmult,
                                     int &ybase, int &height,
                                     float &hmult) const
{
    xbase = d->m_screenxbase;
    ybase = d->m_screenybase;
    GetScreenSettings(width, wmult, height, hmult);
}

QSize ZorvUIHelper::GetBaseSize(void) const
{
    return {d->m_baseWidth, d->m_baseHeight};
}

double ZorvUIHelper::GetPixelAspectRatio(void) const
{
    return d->GetPixelAspectRatio();
}

void ZorvUIHelper::SetFontStretch(int stretch)
{
    d->m_fontStretch = stretch;
}

int ZorvUIHelper::GetFontStretch(void) const
{
    return d->m_fontStretch;
}

// Two numbers of a geometry, from the given capture on; says which one
// did not parse (a number too large for an int).
static bool ParseGeometryPair(const QRegularExpressionMatch &match, int first,
                              int &a, int &b, const char *firstName,
                              const char *secondName)
{
    bool parsed = false;
    a = match.captured(first).toInt(&parsed);
    if (!parsed)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Could not parse %1 of "
                                               "geometry override").arg(firstName));
        return false;
    }
    b = match.captured(first + 1).toInt(&parsed);
    if (!parsed)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Could not parse %1 of "
                                               "geometry override").arg(secondName));
    }
    return parsed;
}

void ZorvUIHelper::ParseGeometryOverride(const QString &geometry)
{
    static const QRegularExpression sre(
        QRegularExpression::anchoredPattern("(\\d+)x(\\d+)"));
    static const QRegularExpression lre(
        QRegularExpression::anchoredPattern("(\\d+)x(\\d+)([+-]\\d+)([+-]\\d+)"));

    QRegularExpressionMatch match = sre.match(geometry);
    bool longForm = false;
    if (!match.hasMatch())
    {
        match = lre.match(geometry);
        longForm = match.hasMatch();
        if (!longForm)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Geometry does not match either form -\n\t\t\t"
                "WIDTHxHEIGHT or WIDTHxHEIGHT+XOFF+YOFF");
            return;
        }
    }

    int width = 0;
    int height = 0;
    if (ParseGeometryPair(match, 1, width, height, "width", "height"))
    {
        s_wOverride = width;
        s_hOverride = height;
        LOG(VB_GENERAL, LOG_INFO, LOC +
            QString("Overriding GUI size: width=%1 height=%2")
                .arg(width).arg(height));
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to override GUI size.");
    }

    if (longForm)
    {
        int x = 0;
        int y = 0;
        if (ParseGeometryPair(match, 3, x, y, "horizontal offset",
                              "vertical offset"))
        {
            s_xOverride = x;
            s_yOverride = y;
            LOG(VB_GENERAL, LOG_INFO, LOC +
                QString("Overriding GUI offset: x=%1 y=%2").arg(x).arg(y));
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to override GUI offset.");
        }
    }
}

bool ZorvUIHelper::IsGeometryOverridden(void)
{
    return s_xOverride >= 0 || s_yOverride >= 0 || s_wOverride >= 0 ||
           s_hOverride >= 0;
}

// ---------------------------------------------------------------------------
// Image cache

ZorvImage *ZorvUIHelper::LoadCacheImage(QString srcfile, const QString &label,
                                        ZorvPainter *painter,
                                        ImageCacheMode cacheMode)
{
    return d->m_imageCache->LoadCacheImage(srcfile, label, painter, cacheMode);
}

ZorvImage *ZorvUIHelper::CacheImage(const QString &url, ZorvImage *im,
                                    bool nodisk)
{
    return d->m_imageCache->CacheImage(url, im, nodisk);
}

ZorvImage *ZorvUIHelper::GetImageFromCache(const QString &url)
{
    return d->m_imageCache->GetImageFromCache(url);
}

bool ZorvUIHelper::IsImageInCache(const QString &url)
{
    return d->m_imageCache->IsImageInCache(url);
}

void ZorvUIHelper::RemoveFromCacheByURL(const QString &url)
{
    d->m_imageCache->RemoveFromCacheByURL(url);
}

void ZorvUIHelper::RemoveFromCacheByFile(const QString &fname)
{
    d->m_imageCache->RemoveFromCacheByFile(fname);
}

void ZorvUIHelper::UpdateImageCache(void)
{
    d->m_imageCache->Clear();
    d->m_imageCache->ClearOldImageCache();
}

QString ZorvUIHelper::GetThemeCacheDir(void) const
{
    // The theme name comes from shared settings; as a directory name only.
    QString theme = GetZorvDB()->GetSetting("Theme", "Vantra");
    if (!IsPlainDirName(theme))
        theme = "Vantra";
    return GetConfDir() + "/themecache/" + theme + "." +
           QString::number(d->m_screenwidth) + "." +
           QString::number(d->m_screenheight);
}

void ZorvUIHelper::ClearOldImageCache(void)
{
    d->m_imageCache->ClearOldImageCache();
}

void ZorvUIHelper::RemoveCacheDir(const QString &dirname)
{
    d->m_imageCache->RemoveCacheDir(dirname);
}

void ZorvUIHelper::IncludeInCacheSize(ZorvImage *im)
{
    if (im)
        AddToCacheSize(im->GetCacheSize());
}

void ZorvUIHelper::ExcludeFromCacheSize(ZorvImage *im)
{
    if (im)
        AddToCacheSize(-im->GetCacheSize());
}

void ZorvUIHelper::AddToCacheSize(int bytes)
{
    d->m_imageCache->AddToCountedSize(bytes);
}

int ZorvUIHelper::CountedCacheSizeForTesting(void) const
{
    return d->m_imageCache->CountedSize();
}

// ---------------------------------------------------------------------------
// Scaled images and the look of plain widgets

static bool IsRemoteImage(const QString &name)
{
    return name.startsWith("http://") || name.startsWith("https://") ||
           name.startsWith("ftp://") || name.startsWith("zorv://");
}

// The whole of a "zorv://" file, decoded; null when it could not be read.
static QImage ReadRemoteImage(const QString &url, bool &ok)
{
    QImage image;
    RemoteFile rf(url, false, false, 0);
    QByteArray data;
    ok = rf.SaveAs(data);
    if (ok)
        image.loadFromData(data);
    return image;
}

QImage *ZorvUIHelper::LoadScaleImage(QString filename, bool /*fromcache*/)
{
    LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
        QString("LoadScaleImage(%1)").arg(filename));

    if (filename.isEmpty())
        return nullptr;

    if (!IsRemoteImage(filename) && !FindThemeFile(filename))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("LoadScaleImage(%1) ")
                .arg(filename) + "Unable to find image file");
        return nullptr;
    }

    QImage image;
    if (IsRemoteImage(filename))
    {
        bool ok = false;
        if (filename.startsWith("zorv://"))
        {
            image = ReadRemoteImage(filename, ok);
        }
        else
        {
            QByteArray data;
            ok = GetZorvDownloadManager()->download(filename, &data);
            if (ok)
                image.loadFromData(data);
        }
        if (!ok)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + QString("LoadScaleImage(%1) "
                "failed to load remote image").arg(filename));
        }
    }
    else
    {
        image.load(filename);
    }

    if (image.isNull())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("LoadScaleImage(%1) failed to load image").arg(filename));
        return nullptr;
    }

    if (d->NeedsScaling())
        return new QImage(d->ScaleToUI(image));

    if (image.width() == 0 || image.height() == 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("LoadScaleImage(%1) invalid image dimensions").arg(filename));
        return nullptr;
    }
    return new QImage(image);
}

QPixmap *ZorvUIHelper::LoadScalePixmap(QString filename, bool /*fromcache*/)
{
    LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
        QString("LoadScalePixmap(%1)").arg(filename));

    if (filename.isEmpty())
        return nullptr;

    if (!FindThemeFile(filename) && !filename.startsWith("zorv:"))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("LoadScalePixmap(%1)")
                .arg(filename) + "Unable to find image file");
        return nullptr;
    }

    QImage image;
    if (filename.startsWith("zorv://"))
    {
        bool ok = false;
        image = ReadRemoteImage(filename, ok);
        if (!ok)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + QString("LoadScalePixmap(%1): "
                "failed to load remote image").arg(filename));
        }
    }
    else
    {
        image.load(filename);
    }

    if (!d->NeedsScaling())
    {
        auto *pixmap = new QPixmap(QPixmap::fromImage(image, Qt::AutoColor));
        if (pixmap->width() == 0 || pixmap->height() == 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("LoadScalePixmap(%1) invalid image dimensions")
                    .arg(filename));
            delete pixmap;
            return nullptr;
        }
        return pixmap;
    }

    if (image.isNull())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("LoadScalePixmap(%1) failed to load image").arg(filename));
        return nullptr;
    }

    return new QPixmap(QPixmap::fromImage(d->ScaleToUI(image)));
}

void ZorvUIHelper::SetPalette(QWidget *widget)
{
    static const struct { const char *name; QPalette::ColorGroup group; }
    kGroups[] = {
        {"Active", QPalette::Active},
        {"Disabled", QPalette::Disabled},
        {"Inactive", QPalette::Inactive},
    };
    static const struct { const char *name; QPalette::ColorRole role; }
    kRoles[] = {
        {"Foreground", QPalette::WindowText},
        {"Button", QPalette::Button},
        {"Light", QPalette::Light},
        {"Midlight", QPalette::Midlight},
        {"Dark", QPalette::Dark},
        {"Mid", QPalette::Mid},
        {"Text", QPalette::Text},
        {"BrightText", QPalette::BrightText},
        {"ButtonText", QPalette::ButtonText},
        {"Base", QPalette::Base},
        {"Background", QPalette::Window},
        {"Shadow", QPalette::Shadow},
        {"Highlight", QPalette::Highlight},
        {"HighlightedText", QPalette::HighlightedText},
    };

    QPalette pal = widget->palette();
    for (const auto &group : kGroups)
    {
        for (const auto &role : kRoles)
        {
            QString color = d->m_qtThemeSettings->GetSetting(
                QString(group.name) + role.name, QString());
            if (!color.isEmpty())
                pal.setColor(group.group, role.role, createColor(color));
        }
    }
    widget->setPalette(pal);
}

void ZorvUIHelper::ThemeWidget(QWidget *widget)
{
    if (d->m_themeloaded)
    {
        widget->setPalette(d->m_palette);
        return;
    }

    SetPalette(widget);
    d->m_palette = widget->palette();

    QPixmap *bgpixmap = nullptr;
    QString background = d->m_qtThemeSettings->GetSetting("BackgroundPixmap");
    QString tiled = d->m_qtThemeSettings->GetSetting("TiledBackgroundPixmap");

    if (!background.isEmpty())
    {
        bgpixmap = LoadScalePixmap(d->m_themepathname + background);
        if (bgpixmap)
        {
            d->m_palette.setBrush(widget->backgroundRole(), QBrush(*bgpixmap));
            widget->setPalette(d->m_palette);
        }
    }
    else if (!tiled.isEmpty())
    {
        const int width = d->m_screenwidth;
        const int height = d->m_screenheight;
        bgpixmap = LoadScalePixmap(d->m_themepathname + tiled);
        if (bgpixmap)
        {
            QPixmap tiles(width, height);
            QPainter painter(&tiles);
            painter.drawTiledPixmap(0, 0, width, height, *bgpixmap);
            painter.end();

            d->m_palette.setBrush(widget->backgroundRole(), QBrush(tiles));
            widget->setPalette(d->m_palette);
        }
    }

    d->m_themeloaded = true;
    delete bgpixmap;
}
