#ifndef THEMEINFO_H
#define THEMEINFO_H

#include <QFileInfo>
#include <QHash>
#include <QSize>
#include <QString>

#include "zorvuiexp.h"

enum ThemeType
{
    kThemeTypeUnknown = 0x00,
    kThemeTypeUI      = 0x01,
    kThemeTypeOSD     = 0x02,
    kThemeTypeMenu    = 0x04,
};

using InfoMap = QHash<QString, QString>;

// What a theme says about itself in its "themeinfo.xml", read from a theme
// directory or from a URL. A theme without a readable file keeps the
// defaults: no type, 800x600, not wide.
class ZUI_PUBLIC ThemeInfo
{
  public:
    explicit ThemeInfo(const QString &theme);

    bool parseThemeInfo(void);

    bool IsWide(void) const;
    void ToMap(InfoMap &infoMap) const;

    const QSize *GetBaseRes(void) const { return &m_baseres; }
    QString GetLocalURL(void) const { return m_themeurl; }
    QString GetDirectoryName(void) const;
    QString GetName(void) const { return m_name; }
    QString GetAspect(void) const { return m_aspect; }
    QString GetDescription(void) const { return m_description; }
    QString GetErrata(void) const { return m_errata; }
    QString GetPreviewPath(void) const { return m_previewpath; }
    QString GetDownloadURL(void) const { return m_downloadurl; }
    QString GetThemeWebSite(void) const { return m_themesite; }
    int GetType(void) const { return m_type; }
    int GetMajorVersion(void) const { return m_majorver; }
    int GetMinorVersion(void) const { return m_minorver; }

  private:
    QString   m_themeurl;
    QFileInfo m_theme;
    int       m_type {kThemeTypeUnknown};
    QString   m_aspect;
    QSize     m_baseres {800, 600};
    QString   m_name;
    QString   m_previewpath;
    QString   m_description;
    QString   m_errata;
    int       m_majorver {0};
    int       m_minorver {0};
    QString   m_authorName;
    QString   m_authorEmail;
    QString   m_downloadurl;
    QString   m_themesite;
};

#endif // THEMEINFO_H
