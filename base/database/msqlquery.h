#ifndef MSQLQUERY_H
#define MSQLQUERY_H

#include <memory>

#include <QMap>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include "zorvbaseexp.h"

class MSqlDatabase;
class QSqlDriver;
class QSqlQuery;
class QSqlRecord;

// What InitCon hands to a new query: the borrowed connection, a copy of its
// driver handle and whether the query gives the connection back.
struct ZBASE_PUBLIC _MSqlQueryInfo
{
    MSqlDatabase *db {nullptr};
    QSqlDatabase  qsqldb;
    bool          returnConnection {true};
};

// Placeholder (with its colon) to value.
using MSqlBindings = QMap<QString, QVariant>;

ZBASE_PUBLIC void MSqlAddMoreBindings(MSqlBindings &output,
                                      MSqlBindings &addfrom);
ZBASE_PUBLIC void MSqlEscapeAsAQuery(QString &query, MSqlBindings &bindings);

// SQL debug logs and error reports reach log files and the log server, so
// they show kMSqlHiddenValue in place of a value whose name (placeholder or
// column) holds PASS, PWD or SECRET, and in place of every other value of a
// statement or row where one value holds such a word (the key of a
// password setting). Any letter case counts.
ZBASE_PUBLIC extern const char kMSqlHiddenValue[];
ZBASE_PUBLIC bool MSqlHidesValue(const MSqlBindings &values,
                                 const QString &name);

// The query object every library uses. It borrows a pooled connection of
// the calling thread and must be made, used and destroyed on that thread.
// The driver query is held, not inherited, so that users of this header do
// not compile all of it.
class ZBASE_PUBLIC MSqlQuery
{
  public:
    enum ConnectionReuse
    {
        kSeparateConnection = 0,
        kSharedConnection   = 1,
        kNormalConnection   = kSharedConnection,
    };

    explicit MSqlQuery(const _MSqlQueryInfo &qi);
    ~MSqlQuery(void);

    MSqlQuery(const MSqlQuery &) = delete;
    MSqlQuery &operator=(const MSqlQuery &) = delete;

    static _MSqlQueryInfo InitCon(ConnectionReuse reuse = kSharedConnection);
    static _MSqlQueryInfo SchedCon(void);
    static _MSqlQueryInfo DDCon(void);
    static bool testDBConnection(void);

    bool isConnected(void) const { return m_isConnected; }

    bool prepare(const QString &query);
    void bindValue(const QString &placeholder, const QVariant &val);
    void bindValues(const MSqlBindings &bindings);
    bool exec(void);
    bool exec(const QString &query);

    bool next(void);
    bool previous(void);
    bool first(void);
    bool last(void);
    bool seek(int where, bool relative = false);

    bool Reconnect(void);

    QVariant lastInsertId(void) const;
    QString executedQuery(void) const;
    QMap<QString, QVariant> boundValues(void) const;
    QSqlError lastError(void) const;

    // Forwarded to the driver query.
    int at(void) const;
    const QSqlDriver *driver(void) const;
    bool isActive(void) const;
    bool isNull(int field) const;
    bool isNull(const QString &name) const;
    int numRowsAffected(void) const;
    QSqlRecord record(void) const;
    void setForwardOnly(bool forward);
    int size(void) const;
    QVariant value(int index) const;
    QVariant value(const QString &name) const;

  private:
    bool seekDebug(const char *type, bool result, int where,
                   bool relative) const;
    void logExec(bool result, const QString &text, bool substitute) const;
    bool execPrepared(void);

    std::unique_ptr<QSqlQuery> m_query;
    MSqlDatabase *m_db {nullptr};
    bool          m_isConnected {false};
    bool          m_returnConnection {true};
    QString       m_lastPreparedQuery;
};

#endif // MSQLQUERY_H
