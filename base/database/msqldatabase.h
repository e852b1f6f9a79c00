#ifndef MSQLDATABASE_H
#define MSQLDATABASE_H

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>

#include "zorvbaseexp.h"
#include "database/zorvdbparams.h"

// One named driver connection. Created and deleted only by the pool and
// by TestDatabase; it belongs to the thread that opened it.
class ZBASE_PUBLIC MSqlDatabase
{
    friend class MDBManager;
    friend class MSqlQuery;
    friend ZBASE_PUBLIC bool TestDatabase(const QString &, const QString &,
                                          const QString &, const QString &,
                                          int);

  public:
    explicit MSqlDatabase(const QString &name);
    ~MSqlDatabase(void);

    MSqlDatabase(const MSqlDatabase &) = delete;
    MSqlDatabase &operator=(const MSqlDatabase &) = delete;

    bool isOpen(void);
    bool OpenDatabase(bool skipdb = false);
    void SetParams(const DatabaseParams &params) { m_dbparms = params; }
    QString GetConnectionName(void) const { return m_name; }
    QSqlDatabase db(void) const { return m_db; }
    bool TouchAndReopen(void);

  private:
    bool Reconnect(void);
    void SetSessionOptions(void);
    bool IsProbe(void) const;
    static bool RunWakeCommand(const QString &command);
    void InitSessionState(void);

    QString        m_name;
    QSqlDatabase   m_db;
    QDateTime      m_lastDBKick;
    DatabaseParams m_dbparms;
};

ZBASE_PUBLIC bool TestDatabase(const QString &dbHostName,
                               const QString &dbUserName,
                               const QString &dbPassword,
                               const QString &dbName = "zorvconverg",
                               int dbPort = 3306);

#endif // MSQLDATABASE_H
