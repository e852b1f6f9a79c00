#ifndef DBUTIL_H
#define DBUTIL_H

#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

class MSqlQuery;

// What a database backup came to. The schema-upgrade wizard keeps one of
// these; BackupDB itself only ever answers kBackupDisabled.
enum ZorvDBBackupStatus
{
    kBackupUnknown       = 0,
    kBackupFailed        = 1,
    kBackupCompleted     = 2,
    kBackupEmptyDatabase = 3,
    kBackupDisabled      = 4,
};

// Maintenance of the database server: its version, new-database and backup
// tests, table check and repair, the client count, the schema lock and the
// time-zone test. Statements run on the calling thread's pooled connection;
// an object is used by one thread at a time.
class ZBASE_PUBLIC DBUtil
{
  public:
    DBUtil(void) = default;
    ~DBUtil(void) = default;

    QString GetDBMSVersion(void);
    // Negative, 0 or positive as the server is older than, the same as or
    // newer than the given version; INT_MIN while the version is unknown.
    int CompareDBMSVersion(int major, int minor = 0, int point = 0);

    static bool IsNewDatabase(void);
    static bool IsBackupInProgress(void);
    ZorvDBBackupStatus BackupDB(QString &filename,
                                bool disableRotation = false);

    static bool CheckTables(bool repair = false,
                            const QString &options = "QUICK");
    static bool RepairTables(const QStringList &tables);
    // Tables (`schema`.`table`) whose CHECK or REPAIR TABLE result rows in
    // the query do not end in status OK.
    static QStringList CheckRepairStatus(MSqlQuery &query);
    // Base tables of the current database as `schema`.`table`, only those
    // of the given storage engines when any are given.
    static QStringList GetTables(const QStringList &engines = QStringList());

    static int CountClients(void);

    // The server's named lock "schemaLock". It belongs to the connection of
    // the query that took it, so the caller keeps that query until the
    // unlock.
    static bool TryLockSchema(MSqlQuery &query, uint timeout_secs);
    static void UnlockSchema(MSqlQuery &query);

    static bool CheckTimeZoneSupport(void);

  private:
    bool QueryDBMSVersion(void);
    bool ParseDBMSVersion(void);
    // The listing, with ok telling whether it could run at all.
    static QStringList GetTables(const QStringList &engines, bool *ok);

    QString m_versionString;
    int     m_versionMajor {-1};
    int     m_versionMinor {-1};
    int     m_versionPoint {-1};
};

#endif // DBUTIL_H
