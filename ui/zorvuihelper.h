#ifndef ZORVUIHELPER_H
#define ZORVUIHELPER_H

#include <QFont>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QStringList>

#include "themeinfo.h"
#include "zorvuiexp.h"

class MThreadPool;
class QImage;
class QPixmap;
class QWidget;
class Settings;
class ZorvImage;
class ZorvPainter;
class ZorvUIHelperPrivate;

// How far LoadCacheImage may go; flags.
enum ImageCacheMode
{
    kImageCacheNormal     = 0x0,  // the only mode that reads the disk cache
    kImageCacheSkipDisk   = 0x1,  // memory only
    kImageCacheCheckOnly  = 0x2,
    kImageCacheForceCheck = 0x4,  // no shortcut: always compare with the source
};

// Entry points the host program hands to the themed menus.
struct ZorvUIMenuCallbacks
{
    void (*exec_program)(const QString &cmd) {nullptr};
    void (*exec_program_tv)(const QString &cmd) {nullptr};
    void (*configplugin)(const QString &cmd) {nullptr};
    void (*plugin)(const QString &cmd) {nullptr};
    void (*eject)(void) {nullptr};
};

// The process's one source of theme facts: which theme and menu theme are
// in use and where their files lie, the size of the UI area and how theme
// pixels scale to it, the location names of the screens and the
// screensaver pass-through.
class ZUI_PUBLIC ZorvUIHelper
{
  public:
    static ZorvUIHelper *getZorvUI(void);
    static void destroyZorvUI(void);

    void Init(ZorvUIMenuCallbacks &cbs);
    void LoadQtConfig(void);
    bool IsScreenSetup(void) const;
    ZorvUIMenuCallbacks *GetMenuCBs(void);
    Settings *qtconfig(void);
    MThreadPool *GetImageThreadPool(void);
    bool IsTopScreenInitialized(void) const;

    // Theme directories are returned without a trailing "/"; empty when
    // nothing usable was found.
    QString FindThemeDir(const QString &themename);
    QString FindMenuThemeDir(const QString &menuname);
    QString GetThemeDir(void) const;
    QString GetMenuThemeDir(void) const;
    QString GetThemeName(void) const;
    QStringList GetThemeSearchPath(void) const;
    bool FindThemeFile(QString &path) const;
    QList<ThemeInfo> GetThemes(ThemeType type) const;

    void AddCurrentLocation(const QString &location);
    QString RemoveCurrentLocation(void);
    QString GetCurrentLocation(bool fullPath = false, bool mainStackOnly = true);

    void DisableScreensaver(void);
    void RestoreScreensaver(void);
    void ResetScreensaver(void);
    void DoDisableScreensaver(void);
    void DoRestoreScreensaver(void);
    void DoResetScreensaver(void);
    bool GetScreensaverEnabled(void) const;
    bool GetScreenIsAsleep(void) const;

    QFont GetBigFont(void) const;
    QFont GetMediumFont(void) const;
    QFont GetSmallFont(void) const;

    static void SetX11Display(const QString &display);
    static QString GetX11Display(void);

    // Screen geometry and scaling.
    void GetScreenBounds(int &xbase, int &ybase, int &width, int &height) const;
    void GetScreenSettings(float &wmult, float &hmult) const;
    void GetScreenSettings(int &width, float &wmult, int &height,
                           float &hmult) const;
    void GetScreenSettings(int &xbase, int &width, float &wmult, int &ybase,
                           int &height, float &hmult) const;
    QSize GetBaseSize(void) const;
    double GetPixelAspectRatio(void) const;
    void SetFontStretch(int stretch);
    int GetFontStretch(void) const;
    static void ParseGeometryOverride(const QString &geometry);
    static bool IsGeometryOverridden(void);

    // Prepared images in memory, within a size limit that counts only the
    // images nobody else holds, and as PNG files per theme and UI size.
    // Keys are file names. Safe from any thread.
    ZorvImage *LoadCacheImage(QString srcfile, const QString &label,
                              ZorvPainter *painter,
                              ImageCacheMode cacheMode = kImageCacheNormal);
    ZorvImage *CacheImage(const QString &url, ZorvImage *im,
                          bool nodisk = false);
    ZorvImage *GetImageFromCache(const QString &url);
    bool IsImageInCache(const QString &url);
    void RemoveFromCacheByURL(const QString &url);
    void RemoveFromCacheByFile(const QString &fname);
    void UpdateImageCache(void);
    QString GetThemeCacheDir(void) const;
    void ClearOldImageCache(void);
    void RemoveCacheDir(const QString &dirname);
    void IncludeInCacheSize(ZorvImage *im);
    void ExcludeFromCacheSize(ZorvImage *im);
    // The bytes counted against the limit now.
    int CountedCacheSizeForTesting(void) const;

    // Theme images by theme-relative name, path or URL, scaled from the
    // theme's base size to the UI size; the caller owns the result.
    QImage *LoadScaleImage(QString filename, bool fromcache = true);
    QPixmap *LoadScalePixmap(QString filename, bool fromcache = true);

    // Colours and background of plain widgets from the theme's look file.
    void SetPalette(QWidget *widget);
    void ThemeWidget(QWidget *widget);

  protected:
    ZorvUIHelper();
    ~ZorvUIHelper();

  private:
    ZorvUIHelper(const ZorvUIHelper &) = delete;
    ZorvUIHelper &operator=(const ZorvUIHelper &) = delete;

    ZorvUIHelperPrivate *d {nullptr};
    QMutex               m_locationLock;
    QStringList          m_currentLocation;

    // Images report a release with the bytes they had: once the count
    // has dropped the cache may already have freed them.
    void AddToCacheSize(int bytes);

    friend class ZorvUIHelperPrivate;
    friend class ZorvImage;
};

ZUI_PUBLIC ZorvUIHelper *GetZorvUI(void);
ZUI_PUBLIC void DestroyZorvUI(void);

#endif // ZORVUIHELPER_H
