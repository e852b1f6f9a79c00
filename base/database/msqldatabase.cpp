#include "database/msqldatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include "database/mdbmanager.h"
#include "hooks/zorvclock.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "system/zorvmiscutil.h"
#include "system/zorvsystemlegacy.h"

namespace
{
const QString kTestConnectionName { "dbtest" };
}

MSqlDatabase::MSqlDatabase(const QString &name) : m_name(name)
{
    m_db = QSqlDatabase::addDatabase("QMYSQL", m_name);
    LOG(VB_DATABASE, LOG_INFO, "Database connection created: " + m_name);

    if (!m_db.isValid())
    {
        LOG(VB_GENERAL, LOG_ERR, "Unable to init db connection.");
        return;
    }
    m_lastDBKick = ZorvClock::CurrentUtc().addSecs(-60);
}

MSqlDatabase::~MSqlDatabase(void)
{
    bool wasOpen = m_db.isOpen();
    if (wasOpen)
        m_db.close();
    // The registration goes in every case; a name left behind would make
    // the next connection of that name replace a dangling one.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
    if (wasOpen)
        LOG(VB_DATABASE, LOG_INFO, "Database connection deleted: " + m_name);
}

bool MSqlDatabase::IsProbe(void) const
{
    return m_name == kTestConnectionName;
}

// The command wakes the server; it is split here and run without a shell,
// since it comes from the configuration and must not become a script.
bool MSqlDatabase::RunWakeCommand(const QString &command)
{
    bool ok = false;
    QStringList words = SplitCommandLine(command, &ok);
    if (!ok)
        return false;

    QString program = words.takeFirst();
    ZorvSystemLegacy runner(program, words, kSysFlagNone);
    runner.Run(0);
    return runner.Wait(0) == 0;
}

bool MSqlDatabase::isOpen(void)
{
    return m_db.isValid() && m_db.isOpen();
}

bool MSqlDatabase::OpenDatabase(bool skipdb)
{
    if (!m_db.isValid())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "MSqlDatabase::OpenDatabase(), db object is not valid!");
        return false;
    }

    if (m_db.isOpen())
        return true;

    if (!skipdb)
        m_dbparms = GetZorvDB()->GetDatabaseParams();

    m_db.setDatabaseName(m_dbparms.databaseName);
    m_db.setUserName(m_dbparms.userName);
    m_db.setPassword(m_dbparms.password);
    m_db.setHostName(m_dbparms.hostName);

    // No database configured: the program runs on without one.
    if (m_dbparms.hostName.isEmpty())
        return true;

    if (m_dbparms.port)
        m_db.setPort(m_dbparms.port);

    if ((m_dbparms.port == 0 || m_dbparms.port == 3306) &&
        m_dbparms.hostName == "127.0.0.1")
        m_db.setHostName("localhost");

    bool connected = m_db.open();

    if (!connected && m_dbparms.wakeEnabled)
    {
        for (int trycount = 1;
             !connected && trycount <= m_dbparms.wakeRetryCount; ++trycount)
        {
            LOG(VB_GENERAL, LOG_INFO,
                QString("Using WOL to wakeup database server (Try %1 of %2)")
                    .arg(trycount).arg(m_dbparms.wakeRetryCount));

            if (!RunWakeCommand(m_dbparms.wakeCommand))
            {
                LOG(VB_GENERAL, LOG_ERR,
                    QString("Failed to run WOL command '%1'")
                        .arg(m_dbparms.wakeCommand));
            }

            if (m_dbparms.wakeReconnectWait > 0)
                QThread::sleep(m_dbparms.wakeReconnectWait);
            connected = m_db.open();
        }

        if (!connected)
        {
            LOG(VB_GENERAL, LOG_ERR,
                "WOL failed, unable to connect to database!");
        }
    }

    if (connected)
    {
        LOG(VB_DATABASE, LOG_INFO,
            QString("Connected to database '%1' at host: %2")
                .arg(m_db.databaseName(), m_db.hostName()));
        InitSessionState();
        return true;
    }

    if (!IsProbe())
        GetZorvDB()->ConnectionFailed();
    LOG(VB_GENERAL, LOG_ERR, "Unable to connect to database!");
    LOG(VB_GENERAL, LOG_ERR, ZorvDB::DBErrorMessage(m_db.lastError()));
    return false;
}

// What every freshly opened connection does before anyone uses it.
void MSqlDatabase::InitSessionState(void)
{
    SetSessionOptions();

    // A probe of other parameters says nothing about the process's own
    // database: it must not switch the whole program to defaults.
    if (IsProbe())
        return;

    ZorvDB *zdb = GetZorvDB();
    zdb->ConnectionMade();

    if (!zdb->HaveSchema())
    {
        QSqlQuery query(m_db);
        bool have = query.exec(
            "SELECT COUNT(          INFORMATION_SCHEMA.TABLES.TABLE_NAME        )"
            "   FROM INFORMATION_SCHEMA.TABLES "
            " WHERE INFORMATION_SCHEMA.TABLES.TABLE_SCHEMA        = DATABASE()"
            "    AND INFORMATION_SCHEMA.TABLES.TABLE_TYPE =        'BASE TABLE';")
            && query.next() && query.value(0).toInt() > 1;
        zdb->SetHaveSchema(have);
    }

    zdb->ConnectionOpened();
}

void MSqlDatabase::SetSessionOptions(void)
{
    // Times are stored in UTC, and a stock server's strict modes would
    // reject the zero dates and implicit defaults the schema relies on.
    QSqlQuery query(m_db);
    query.exec("SET @@session.time_zone='+00:00'");
    query.exec("SET @@session.sql_mode=''");
}

bool MSqlDatabase::TouchAndReopen(void)
{
    m_lastDBKick = ZorvClock::CurrentUtc().addSecs(-60);
    if (!m_db.isOpen() && !m_db.hostName().isEmpty() && m_db.open())
    {
        // A connection that failed its first open gets its session state
        // here, or it would run without the time zone and SQL mode.
        InitSessionState();
    }
    return m_db.isOpen();
}

bool MSqlDatabase::Reconnect(void)
{
    m_db.close();
    m_db.open();

    bool open = m_db.isOpen();
    if (open)
    {
        LOG(VB_GENERAL, LOG_INFO, "MySQL reconnected successfully");
        // A reconnect is an open like any other: it may be the first sign
        // that a server which went away is back.
        InitSessionState();
    }
    return open;
}

bool TestDatabase(const QString &dbHostName, const QString &dbUserName,
                  const QString &dbPassword, const QString &dbName,
                  int dbPort)
{
    if (dbHostName.isEmpty() || dbUserName.isEmpty())
        return false;

    auto *db = new MSqlDatabase(kTestConnectionName);

    DatabaseParams dbparms;
    dbparms.databaseName      = dbName;
    dbparms.userName          = dbUserName;
    dbparms.password          = dbPassword;
    dbparms.hostName          = dbHostName;
    dbparms.port              = dbPort;
    dbparms.wakeEnabled       = false;
    dbparms.wakeReconnectWait = 1;
    dbparms.wakeRetryCount    = 3;
    dbparms.wakeCommand       = "";
    db->SetParams(dbparms);

    bool ret = db->OpenDatabase(true);

    delete db;
    return ret;
}
