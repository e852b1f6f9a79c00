#ifndef ZORVLOCALE_H
#define ZORVLOCALE_H

#include <QLocale>
#include <QMap>
#include <QString>

#include "zorvbaseexp.h"

// The user's language and country: a locale code such as en_US, its Qt
// locale, the names of its language and country, and the default
// settings that the locale's defaults file gives.
class ZBASE_PUBLIC ZorvLocale
{
  public:
    explicit ZorvLocale(const QString &localeName = QString());

    // Chooses the code: the given name, else "Language" and "Country"
    // from the settings, else the system's locale.
    void Init(const QString &localeName = QString());
    void ReInit(void);

    QString GetLocaleCode(void) const { return m_code; }
    QLocale ToQLocale(void) const { return m_qlocale; }

    QString GetLanguageCode(void) const;
    QString GetCountryCode(void) const;

    QString GetLanguage(void) const;
    QString GetNativeLanguage(void) const;
    QString GetCountry(void) const;
    QString GetNativeCountry(void) const;

    bool LoadDefaultsFromXML(void);
    void SaveLocaleDefaults(bool overwrite = false);
    void ResetToLocaleDefaults(void);
    void ResetToStandardDefaults(void);
    QString GetLocaleSetting(const QString &key);

  private:
    QString m_code;
    bool m_defaultsRead {false};
    QLocale m_qlocale;
    QMap<QString, QString> m_globalDefaults;
    QMap<QString, QString> m_hostDefaults;
};

#endif // ZORVLOCALE_H
