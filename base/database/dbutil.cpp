#include "database/dbutil.h"

#include <climits>

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlRecord>
#include <QVariant>

#include "database/msqlquery.h"
#include "dates/zorvdate.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "logging/zorvlogging.h"

#define LOC QString("DBUtil: ")

namespace
{
// The settings database itself: the core context's settings facade hands
// on to it unchanged, session overrides included.
QString ReadSetting(const QString &key)
{
    return GetZorvDB()->GetSetting(key, QString());
}

QString CurrentDatabaseName(void)
{
    return GetZorvDB()->GetDatabaseParams().databaseName;
}

// Backup times are stored with a blank or a "T" between date and time.
QDateTime ReadBackupTime(QString text)
{
    text.replace(' ', 'T');
    return ZorvDate::fromString(text);
}

qint64 AgeInSeconds(const QDateTime &when)
{
    return when.secsTo(ZorvDate::current());
}
}

QString DBUtil::GetDBMSVersion(void)
{
    if (m_versionString.isEmpty())
        QueryDBMSVersion();
    return m_versionString;
}

int DBUtil::CompareDBMSVersion(int major, int minor, int point)
{
    if (m_versionMajor < 0 && !ParseDBMSVersion())
        return INT_MIN;

    const int have[3] = { m_versionMajor, m_versionMinor, m_versionPoint };
    const int want[3] = { major, minor, point };
    int result = 0;
    // A position the server's version leaves out counts as 0.
    for (int i = 0; i < 3 && result == 0; ++i)
    {
        if (have[i] >= 0 || want[i] != 0)
            result = have[i] - want[i];
    }
    return result;
}

bool DBUtil::QueryDBMSVersion(void)
{
    QString version = ReadSetting("DBMSVersionOverride");
    if (version.isEmpty())
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT VERSION();");
        if (!query.exec() || !query.next())
        {
            LOG(VB_GENERAL, LOG_ERR,
                LOC + "Unable to determine MySQL version.");
            ZorvDB::DBError("DBUtil Querying DBMS version", query);
            version = QString();
        }
        else
        {
            version = query.value(0).toString();
        }
    }
    m_versionString = version;
    return !m_versionString.isEmpty();
}

bool DBUtil::ParseDBMSVersion(void)
{
    if (m_versionString.isEmpty() && !QueryDBMSVersion())
        return false;

    static const QRegularExpression kDigits("(\\d+)");
    int numbers[3] = { -1, -1, -1 };
    int pos = 0;
    for (int i = 0; i < 3; ++i)
    {
        QRegularExpressionMatch match = kDigits.match(m_versionString, pos);
        if (!match.hasMatch())
            break;
        bool ok = false;
        int value = match.captured(1).toInt(&ok, 10);
        numbers[i] = ok ? value : -1;
        pos = match.capturedEnd(0);
    }

    m_versionMajor = numbers[0];
    m_versionMinor = numbers[1];
    m_versionPoint = numbers[2];

    // A text without a version number in it tells nothing: forget it, so
    // that the next call asks again instead of keeping a useless answer.
    if (m_versionMajor < 0)
        m_versionString.clear();
    return m_versionMajor >= 0;
}

bool DBUtil::IsNewDatabase(void)
{
    bool ok = false;
    const QStringList tables = GetTables(QStringList(), &ok);
    // A server that could not be asked is not an empty one: starting a new
    // schema there would be wrong.
    if (!ok)
        return false;
    if (tables.isEmpty())
        return true;
    return tables.size() == 1 && tables[0].endsWith(".`schemalock`");
}

bool DBUtil::IsBackupInProgress(void)
{
    const QString startText = ReadSetting("BackupDBLastRunStart");
    const QString endText = ReadSetting("BackupDBLastRunEnd");

    if (startText.isEmpty())
    {
        LOG(VB_DATABASE, LOG_ERR,
            "DBUtil::BackupInProgress(): No start time found, database "
            "backup is not in progress.");
        return false;
    }

    const QDateTime start = ReadBackupTime(startText);
    if (!start.isValid())
    {
        // Without a readable start there is no age to judge by, and a
        // backup that never ends must not block schema work forever.
        LOG(VB_DATABASE, LOG_ERR,
            QString("DBUtil::BackupInProgress(): Unreadable start time %1, "
                    "database backup is not in progress.").arg(startText));
        return false;
    }

    if (endText.isEmpty())
    {
        qint64 age = AgeInSeconds(start);
        if (age <= 599)
        {
            LOG(VB_DATABASE, LOG_INFO,
                QString("DBUtil::BackupInProgress(): Found database backup "
                        "start time of %1 which was %2 seconds ago, therefore "
                        "it appears the backup is still running.")
                    .arg(startText).arg(age));
            return true;
        }
        LOG(VB_DATABASE, LOG_ERR,
            QString("DBUtil::BackupInProgress(): Database backup started at "
                    "%1, but no end time was found. The backup started %2 "
                    "seconds ago and should have finished by now therefore "
                    "it appears it is not running .")
                .arg(startText).arg(age));
        return false;
    }

    const QDateTime end = ReadBackupTime(endText);
    if (end >= start)
    {
        LOG(VB_DATABASE, LOG_ERR,
            QString("DBUtil::BackupInProgress(): Found database backup end "
                    "time of %1 later than start time of %2, therefore "
                    "backup is not running.").arg(endText, startText));
        return false;
    }

    qint64 age = AgeInSeconds(start);
    if (age > 600)
    {
        LOG(VB_DATABASE, LOG_ERR,
            QString("DBUtil::BackupInProgress(): Database backup started at "
                    "%1, but has not ended yet.  The backup started %2 "
                    "seconds ago and should have finished by now therefore "
                    "it appears it is not running")
                .arg(startText).arg(age));
        return false;
    }
    LOG(VB_DATABASE, LOG_INFO,
        QString("DBUtil::BackupInProgress(): Database backup started at %1, "
                "and is still running.").arg(startText));
    return true;
}

ZorvDBBackupStatus DBUtil::BackupDB(QString &filename, bool disableRotation)
{
    Q_UNUSED(disableRotation);
    filename = QString();
    LOG(VB_GENERAL, LOG_CRIT, "Database backups disabled on Windows.");
    return kBackupDisabled;
}

QStringList DBUtil::GetTables(const QStringList &engines)
{
    return GetTables(engines, nullptr);
}

QStringList DBUtil::GetTables(const QStringList &engines, bool *ok)
{
    if (ok)
        *ok = false;

    QStringList result;
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.isConnected())
        return result;

    QString sql =
        "SELECT CONCAT('`', INFORMATION_SCHEMA.TABLES.TABLE_SCHEMA, "
        "              '`.`', INFORMATION_SCHEMA.TABLES.TABLE_NAME, "
        "              '`') AS `TABLE_NAME` "
        "  FROM INFORMATION_SCHEMA.TABLES "
        " WHERE INFORMATION_SCHEMA.TABLES.TABLE_SCHEMA = DATABASE() "
        "   AND INFORMATION_SCHEMA.TABLES.TABLE_TYPE = 'BASE TABLE'";
    if (!engines.isEmpty())
    {
        // Engine names are the callers' own constants, never outside input.
        sql += QString("   AND INFORMATION_SCHEMA.TABLES.ENGINE IN ('%1')")
                   .arg(engines.join("', '"));
    }

    if (!query.exec(sql))
    {
        ZorvDB::DBError("DBUtil Finding Tables", query);
        return result;
    }

    while (query.next())
        result.append(query.value(0).toString());
    if (ok)
        *ok = true;
    return result;
}

bool DBUtil::CheckTables(bool repair, const QString &options)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.isConnected())
        return false;

    const QStringList tables = GetTables(QStringList("MyISAM"));
    if (tables.isEmpty())
        return true;

    QString sql = QString("CHECK TABLE %1 %2;").arg(tables.join(", "), options);
    LOG(VB_GENERAL, LOG_CRIT, "Checking database tables.");
    if (!query.exec(sql))
    {
        ZorvDB::DBError("DBUtil Checking Tables", query);
        return false;
    }

    const QStringList crashed = CheckRepairStatus(query);
    if (crashed.isEmpty())
        return true;

    LOG(VB_GENERAL, LOG_CRIT, QString("Found crashed database table(s): %1")
                                  .arg(crashed.join(", ")));
    if (repair)
        return RepairTables(crashed);
    return false;
}

bool DBUtil::RepairTables(const QStringList &tables)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.isConnected())
        return false;

    const QString list = tables.join(", ");
    LOG(VB_GENERAL, LOG_CRIT,
        QString("Repairing database tables: %1").arg(list));
    if (!query.exec(QString("REPAIR TABLE %1;").arg(list)))
    {
        ZorvDB::DBError("DBUtil Repairing Tables", query);
        return false;
    }

    const QStringList failed = CheckRepairStatus(query);
    if (failed.isEmpty())
        return true;
    LOG(VB_GENERAL, LOG_CRIT, QString("Unable to repair crashed table(s): %1")
                                  .arg(failed.join(", ")));
    return false;
}

QStringList DBUtil::CheckRepairStatus(MSqlQuery &query)
{
    QStringList result;
    const QSqlRecord record = query.record();
    const int tableCol = record.indexOf("Table");
    const int typeCol = record.indexOf("Msg_type");
    const int textCol = record.indexOf("Msg_text");

    QString previous;
    QString table;
    bool sound = true;
    while (query.next())
    {
        table = query.value(tableCol).toString();
        if (table != previous)
        {
            if (!sound)
                result.append(previous);
            sound = true;
            previous = table;
        }

        const QString type = query.value(typeCol).toString().toLower();
        const QString text = query.value(textCol).toString().toLower();
        if (type == "status" && text == "ok")
            sound = true;
        else if (type == "error" || type == "status")
            sound = false;
    }
    if (!sound)
        result.append(table);
    return result;
}

int DBUtil::CountClients(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.isConnected())
    {
        LOG(VB_GENERAL, LOG_DEBUG, "Not connected to DB");
        return 0;
    }

    if (!query.exec("SHOW PROCESSLIST;"))
    {
        ZorvDB::DBError("DBUtil CountClients", query);
        return 0;
    }

    const QString dbName = CurrentDatabaseName();
    const int dbCol = query.record().indexOf("db");
    int count = 0;
    while (query.next())
    {
        if (query.value(dbCol).toString() == dbName)
            ++count;
    }

    // Each program keeps several connections open; this is only an estimate.
    int clients = (count + 3) / 4;
    LOG(VB_GENERAL, LOG_DEBUG,
        QString("DBUtil::CountClients() found %1").arg(clients));
    return clients;
}

bool DBUtil::TryLockSchema(MSqlQuery &query, uint timeout_secs)
{
    query.prepare("SELECT GET_LOCK('schemaLock', :TIMEOUT)");
    query.bindValue(":TIMEOUT", timeout_secs);
    // 1 taken, 0 timed out, NULL on a server error.
    return query.exec() && query.first() && query.value(0).toBool();
}

void DBUtil::UnlockSchema(MSqlQuery &query)
{
    query.prepare("SELECT RELEASE_LOCK('schemaLock')");
    if (!query.exec())
        ZorvDB::DBError("DBUtil UnlockSchema", query);
}

bool DBUtil::CheckTimeZoneSupport(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT CONVERT_TZ(NOW(), 'SYSTEM', 'Etc/UTC')");
    if (!query.exec() || !query.next())
    {
        LOG(VB_GENERAL, LOG_ERR, "MySQL time zone support check failed");
        return false;
    }
    return !query.value(0).isNull();
}
