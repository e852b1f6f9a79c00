#ifndef SETTINGSSOURCE_H
#define SETTINGSSOURCE_H

#include <QString>

#include "zorvbaseexp.h"

class QLocale;

// What the lower layers of this library (dates, locale, sockets, the server
// pool, downloads) read of the program's settings and identity. They sit
// below the core context and never call it; the core context installs a
// look-up at start-up that answers through it.
class ZBASE_PUBLIC SettingsSource
{
  public:
    virtual ~SettingsSource();

    virtual QString GetSetting(const QString &key,
                               const QString &defaultval) = 0;
    virtual int GetNumSetting(const QString &key, int defaultval) = 0;
    virtual bool SaveSettingOnHost(const QString &key,
                                   const QString &newValue,
                                   const QString &host) = 0;
    virtual QString GetHostName(void) = 0;
    // The address the backend of the named host is reached at; empty when
    // it has none configured.
    virtual QString GetBackendServerIP(const QString &host) = 0;
    virtual QString GetLanguage(void) = 0;
    virtual QLocale GetQLocale(void) = 0;

    // The program's source; null while it has none (before its core
    // context exists, or in a program without one).
    static SettingsSource *Current(void);
    using Lookup = SettingsSource *(*)(void);
    // Returns the look-up it replaces; null removes it.
    static Lookup InstallLookup(Lookup lookup);

    // For readers that only want a value: the setting, or the default
    // while there is no source.
    static QString Setting(const QString &key, const QString &defaultval);
    static int NumSetting(const QString &key, int defaultval);
};

#endif // SETTINGSSOURCE_H
