#ifndef OLDSETTINGS_H
#define OLDSETTINGS_H

#include <QMap>
#include <QString>

#include "zorvbaseexp.h"

// Old-style settings files of key=value lines ("settings.txt" by default),
// such as a theme's look file. Values are kept as text; the typed getters
// convert on demand and fall back to the caller's default.
class ZBASE_PUBLIC Settings
{
  public:
    explicit Settings(const QString &strSettingsFile = "settings.txt");
    ~Settings();

    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    QString GetSetting(const QString &key,
                       const QString &defaultValue = "") const;
    int GetNumSetting(const QString &key, int defaultValue = 0) const;
    float GetFloatSetting(const QString &key,
                          float defaultValue = 0.0F) const;

    void SetSetting(const QString &key, const QString &newValue);
    void SetSetting(const QString &key, int newValue);
    void SetSetting(const QString &key, float newValue);

    // Reads prefix/share/zorvtv/file, prefix/etc/zorvtv/file,
    // confdir/file and ./file in that order, later files winning; true
    // when at least one was read.
    bool LoadSettingsFiles(const QString &filename, const QString &prefix,
                           const QString &confdir);
    // Reads one file into the map; false when it cannot be opened.
    bool ReadSettings(const QString &pszFile);

  private:
    QMap<QString, QString> *m_pSettings {nullptr};
};

#endif // OLDSETTINGS_H
