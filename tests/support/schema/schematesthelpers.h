#ifndef SCHEMATESTHELPERS_H
#define SCHEMATESTHELPERS_H

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <unistd.h>

#include "dbfixture.h"
#include "database/mdbmanager.h"
#include "database/msqlquery.h"
#include "outputcapture.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace schematest
{
// Console log lines of one scope. The logger writes from its own thread,
// so the text between a start and an end marker is what the scope logged.
class LogCapture
{
  public:
    LogCapture(void)
        : m_mask(verboseMask), m_level(logLevel), m_out(1)
    {
        verboseMask |= VB_GENERAL;
        logLevel = LOG_DEBUG;
        logStart(QString(), 0, 0, -1, LOG_DEBUG, false, false);
        m_start = Marker("start");
    }
    ~LogCapture()
    {
        verboseMask = m_mask;
        logLevel = m_level;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    QByteArray Finish(void)
    {
        QByteArray end = Marker("end");
        m_out.WaitFor(end, 10000);
        QByteArray all = m_out.Stop();
        int from = all.indexOf(m_start);
        int to = all.indexOf(end);
        if (from < 0 || to < 0)
            return all;
        from += m_start.size();
        return all.mid(from, to - from);
    }

  private:
    static QByteArray Marker(const char *what)
    {
        static int serial = 0;
        QByteArray m = QByteArray("---- schema test ") + what + " " +
                       QByteArray::number(++serial) + " ----";
        LOG(VB_GENERAL, LOG_ERR, QString::fromLatin1(m));
        return m;
    }

    uint64_t      m_mask;
    int           m_level;
    OutputCapture m_out;
    QByteArray    m_start;
};

// Runs a literal statement on the calling thread's pooled connection.
inline bool Exec(const QString &statement)
{
    MSqlQuery query(MSqlQuery::InitCon());
    bool ok = query.exec(statement);
    if (!ok)
        ADD_FAILURE() << statement.toStdString() << ": "
                      << query.lastError().text().toStdString();
    return ok;
}

// Rows of a query, columns joined by "|", NULL as "NULL".
inline QStringList Rows(const QString &statement)
{
    QStringList rows;
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec(statement))
    {
        ADD_FAILURE() << statement.toStdString() << ": "
                      << query.lastError().text().toStdString();
        return rows;
    }
    while (query.next())
    {
        QStringList cols;
        for (int i = 0; i < query.record().count(); ++i)
            cols << (query.isNull(i) ? QString("NULL")
                                     : query.value(i).toString());
        rows << cols.join("|");
    }
    return rows;
}

inline QString Value(const QString &statement)
{
    QStringList rows = Rows(statement);
    return rows.isEmpty() ? QString("<no row>") : rows.first();
}

inline QStringList Tables(void)
{
    QStringList t = Rows("SELECT TABLE_NAME FROM INFORMATION_SCHEMA.TABLES "
                         "WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1");
    return t;
}

inline void DropAllTables(void)
{
    for (const QString &t : Tables())
        Exec("DROP TABLE `" + t + "`");
}

// A connection of its own, outside the pool: a second client of the
// database (it holds the schema lock, or checks it is free).
class OtherClient
{
  public:
    explicit OtherClient(const DatabaseParams &p)
        : m_name(QString("schematest_other_%1_%2").arg(getpid()).arg(++s_n))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QMYSQL", m_name);
        db.setHostName(p.hostName);
        db.setPort(p.port);
        db.setUserName(p.userName);
        db.setPassword(p.password);
        db.setDatabaseName(p.databaseName);
        if (!db.open())
            ADD_FAILURE() << db.lastError().text().toStdString();
    }
    ~OtherClient()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            db.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }
    OtherClient(const OtherClient &) = delete;
    OtherClient &operator=(const OtherClient &) = delete;

    QSqlDatabase Db(void) const { return QSqlDatabase::database(m_name, false); }

    QString Value(const QString &statement)
    {
        QSqlQuery q(Db());
        if (!q.exec(statement) || !q.next())
        {
            ADD_FAILURE() << statement.toStdString() << ": "
                          << q.lastError().text().toStdString();
            return QString();
        }
        return q.isNull(0) ? QString("NULL") : q.value(0).toString();
    }

  private:
    QString m_name;
    static inline int s_n = 0;
};

// A suite database of its own with the core context made; the tests
// decide what it holds.
class SchemaTestBase : public DBFixture
{
  public:
    static void SetUpTestSuite(void)
    {
        DBFixture::SetUpTestSuite();
        if (!Available())
            return;
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        if (gCoreContext->GetHostName().isEmpty())
            gCoreContext->SetLocalHostname("zorvtesthost");
    }

  protected:
    void SetUp(void) override
    {
        DBFixture::SetUp();
        if (!Available())
            return;
        ZorvDB *zdb = GetZorvDB();
        zdb->IgnoreDatabase(false);
        zdb->SetHaveDBConnection(true);
        // Settings are read even when a test's database holds a single
        // table, which a connection would not take for a schema.
        zdb->SetHaveSchema(true);
        gCoreContext->ClearSettingsCache();
    }
};
} // namespace schematest

#endif
