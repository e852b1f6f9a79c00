#ifndef ZORVDB_H
#define ZORVDB_H

#include <QMap>
#include <QString>
#include <QVariant>

#include "zorvbaseexp.h"

class DatabaseParams;
class MDBManager;
class MSqlQuery;
class QSqlError;
class ZorvDBPrivate;

// The process-wide settings database: connection parameters, the
// connection pool, the local host name and the settings themselves.
class ZBASE_PUBLIC ZorvDB
{
  public:
    static ZorvDB *getZorvDB(void);
    static void destroyZorvDB(void);

    static void DBError(const QString &where, const MSqlQuery &query);
    static QString GetError(const QString &where, const MSqlQuery &query);
    static QString DBErrorMessage(const QSqlError &err);
    // name=value items, comma separated, wrapped before maxColumn, each
    // line indented; ends in a line feed. Empty for no bindings.
    static QString toCommaList(const QMap<QString, QVariant> &bindings,
                               uint indent = 0, uint maxColumn = 80);

    MDBManager *GetDBManager(void);

    DatabaseParams GetDatabaseParams(void) const;
    void SetDatabaseParams(const DatabaseParams &params);

    void SetLocalHostname(const QString &name);
    QString GetHostName(void) const;

    void IgnoreDatabase(bool bIgnore);
    bool IsDatabaseIgnored(void) const;
    void SetSuppressDBMessages(bool bUpdate);
    bool SuppressDBMessages(void) const;

    // Set by every connection as it opens: the connection was made, and
    // the database holds a schema.
    void SetHaveDBConnection(bool connected);
    void SetHaveSchema(bool schema);
    bool HaveSchema(void) const;
    bool HaveValidDatabase(void) const;

    QString GetSetting(const QString &key, const QString &defaultval);
    QString GetSetting(const QString &key);
    int GetNumSetting(const QString &key, int defaultval);
    int GetNumSetting(const QString &key);
    double GetFloatSetting(const QString &key, double defaultval);
    double GetFloatSetting(const QString &key);

    QString GetSettingOnHost(const QString &key, const QString &host,
                             const QString &defaultval);
    QString GetSettingOnHost(const QString &key, const QString &host);
    int GetNumSettingOnHost(const QString &key, const QString &host,
                            int defaultval);
    int GetNumSettingOnHost(const QString &key, const QString &host);
    double GetFloatSettingOnHost(const QString &key, const QString &host,
                                 double defaultval);
    double GetFloatSettingOnHost(const QString &key, const QString &host);

    // Many keys with one statement: each value goes in as the default and
    // comes out as the setting. False only when the statement failed.
    bool GetSettings(QMap<QString, QVariant> &settings);

    bool SaveSetting(const QString &key, int newValue);
    bool SaveSetting(const QString &key, const QString &newValue);
    bool SaveSettingOnHost(const QString &key, const QString &newValue,
                           const QString &host);
    bool ClearSetting(const QString &key);
    bool ClearSettingOnHost(const QString &key, const QString &host);

    void OverrideSettingForSession(const QString &key, const QString &value);
    void ClearOverrideSettingForSession(const QString &key);

    void ClearSettingsCache(const QString &key = QString());
    void ActivateSettingsCache(bool activate = true);

    // Writes the saves that arrived while no usable database existed.
    bool WriteDelayedSettings(void);

    // "<type>Resolution[<index>]" as WxH, or failing that the width and
    // height settings; a resolution text that is not WxH changes nothing.
    void GetResolutionSetting(const QString &type, int &width, int &height,
                              double &forced_aspect, double &refresh_rate,
                              int index = -1);
    void GetResolutionSetting(const QString &type, int &width, int &height,
                              int index = -1);

  protected:
    ZorvDB(void);
    ~ZorvDB(void);

  private:
    // The connection layer reports each open of a connection of the
    // process, and each open that failed.
    friend class MSqlDatabase;
    // Sets have-connection; the schema test follows, then ConnectionOpened.
    void ConnectionMade(void);
    void ConnectionOpened(void);
    void ConnectionFailed(void);

    // After the server went away: one attempt, at most once a second, to
    // open a connection again. True when the database is usable now.
    bool NoticeDatabaseReturn(void);
    // Opens, or proves, the calling thread's shared connection.
    void ProbeConnection(void);
    // Asks the UI thread to write the queue.
    void PostDelayedWrites(void);
    // Writes the queue over one connection of the calling thread.
    void FlushQueue(void);
    // The last chance for the queue, as the settings database goes.
    void FlushAtEnd(void);

    ZorvDB(const ZorvDB &) = delete;
    ZorvDB &operator=(const ZorvDB &) = delete;

    ZorvDBPrivate *d {nullptr};
};

ZBASE_PUBLIC ZorvDB *GetZorvDB(void);
ZBASE_PUBLIC void DestroyZorvDB(void);

#endif // ZORVDB_H
