#ifndef ZORVCORECONTEXT_H
#define ZORVCORECONTEXT_H

#include <QLocale>
#include <QObject>
#include <QString>

#include "zorvbaseexp.h"

class DatabaseParams;
class MDBManager;
class ZorvCoreContextPrivate;
class ZorvDB;

// The per-program core context: host identity, the settings facade and the
// locale. A program makes one early, stores it in gCoreContext and deletes
// it at the very end.
class ZBASE_PUBLIC ZorvCoreContext : public QObject
{
    Q_OBJECT

  public:
    ZorvCoreContext(const QString &binversion, QObject *guiContext);
    ~ZorvCoreContext() override;

    ZorvCoreContext(const ZorvCoreContext &) = delete;
    ZorvCoreContext &operator=(const ZorvCoreContext &) = delete;

    bool Init(void);

    void SetLocalHostname(const QString &hostname);
    QString GetHostName(void);

    bool IsUIThread(void);
    void SetGUIObject(QObject *gui);
    bool HasGUI(void) const;
    QObject *GetGUIObject(void);

    void SetExiting(bool exiting = true);
    bool IsExiting(void);

    // The address other programs reach the backend of this host (or of the
    // named one) at; empty when the host has none configured.
    QString GetBackendServerIP(void);
    QString GetBackendServerIP(const QString &host);

    // Settings facade: each forwards unchanged to the settings database.
    ZorvDB *GetDB(void);
    MDBManager *GetDBManager(void);
    DatabaseParams GetDatabaseParams(void);
    bool IsDatabaseIgnored(void) const;

    QString GetSetting(const QString &key, const QString &defaultval = "");
    int GetNumSetting(const QString &key, int defaultval = 0);
    double GetFloatSetting(const QString &key, double defaultval = 0.0);
    QString GetSettingOnHost(const QString &key, const QString &host,
                             const QString &defaultval = "");
    int GetNumSettingOnHost(const QString &key, const QString &host,
                            int defaultval = 0);
    void SaveSetting(const QString &key, int newValue);
    void SaveSetting(const QString &key, const QString &newValue);
    bool SaveSettingOnHost(const QString &key, const QString &newValue,
                           const QString &host);
    void OverrideSettingForSession(const QString &key, const QString &value);
    void ClearOverrideSettingForSession(const QString &key);
    void ClearSettingsCache(const QString &key = QString());
    void ActivateSettingsCache(bool activate = true);

    QLocale GetQLocale(void);
    QString GetLanguage(void);
    QString GetLanguageAndVariant(void);
    void ResetLanguage(void);

  private:
    ZorvCoreContextPrivate *d {nullptr};
};

// Null until the program has made its core context.
extern ZBASE_PUBLIC ZorvCoreContext *gCoreContext;

#endif // ZORVCORECONTEXT_H
