#include "dbcheck.h"

#include <QSqlError>

#include "dbcheckold.h"
#include "dbcheck_p.h"
#include "database/dbutil.h"
#include "database/msqlquery.h"
#include "schemawizard.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "logging/zorvlogging.h"

const QString kCurrentTVSchemaVersion = "1317";

namespace
{
// Steps this library can run: one version at a time from here on.
constexpr int kFirstStepVersion = 1307;
constexpr int kCurrentVersion = 1317;

int s_lockRetries = 120;

// Statement lists of the steps 1307 to 1317, in order.
const char *const kStep1307[] = {
    "ALTER TABLE channel MODIFY icon varchar(255) NOT NULL DEFAULT ''",
    "UPDATE channel SET icon = '' WHERE icon = 'none'",
    nullptr};

// The power-search clause quotes the old title in SQL: backslashes are
// doubled first (backslash escapes are on in our sessions), then single
// quotes, so no title can end the quoted text when the scheduler runs it.
// The description is set before the title because MySQL assigns in order.
#define ZORV_POWER_SEARCH_SET                                                 \
    "description = CONCAT('program.title = ''', "                             \
    "REPLACE(REPLACE(title, '\\\\', '\\\\\\\\'), '''', ''''''), ''''), "      \
    "title = CONCAT(title, ' (Power Search)'), "                              \
    "search = 1, chanid = 0, station = '', subtitle = ''"

const char *const kStep1308[] = {
    "REPLACE INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (8, 'This time', 'ABS(TIMESTAMPDIFF(MINUTE, "
    "CONVERT_TZ(  ADDTIME(RECTABLE.startdate, RECTABLE.starttime), "
    "''Etc/UTC'', ''SYSTEM''),   CONVERT_TZ(program.starttime, ''Etc/UTC'', "
    "''SYSTEM''))) MOD 1440 <= 10', 0)",
    "REPLACE INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (9, 'This day and time', "
    "'ABS(TIMESTAMPDIFF(MINUTE, CONVERT_TZ(  ADDTIME(RECTABLE.startdate, "
    "RECTABLE.starttime), ''Etc/UTC'', ''SYSTEM''),   "
    "CONVERT_TZ(program.starttime, ''Etc/UTC'', ''SYSTEM''))) MOD 10080 <= "
    "10', 0)",
    "UPDATE record SET type = 3, filter = filter | 256 "
    "WHERE type = 2 AND search = 0",
    "UPDATE record SET type = 3, filter = filter | 512 "
    "WHERE type = 5 AND search = 0",
    "UPDATE record SET " ZORV_POWER_SEARCH_SET ", type = 2 "
    "WHERE type = 9 AND search = 0",
    "UPDATE record SET " ZORV_POWER_SEARCH_SET ", type = 5 "
    "WHERE type = 10 AND search = 0",
    "UPDATE record SET type = 2 WHERE type = 9",
    "UPDATE record SET type = 5 WHERE type = 10",
    nullptr};
#undef ZORV_POWER_SEARCH_SET

const char *const kStep1309[] = {
    "REPLACE INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (10, 'This channel', "
    "'channel.callsign = RECTABLE.station', 0)",
    "UPDATE record SET type = 4, filter = filter | 1024 WHERE type = 3",
    nullptr};

const char *const kStep1310[] = {
    "RENAME TABLE housekeeping TO oldhousekeeping",
    "CREATE TABLE housekeeping ("
    " tag VARCHAR(64) NOT NULL,"
    " hostname VARCHAR(64),"
    " lastrun DATETIME,"
    " UNIQUE KEY task (tag, hostname)"
    ") ENGINE=MyISAM DEFAULT CHARSET=utf8",
    "INSERT INTO housekeeping (tag, hostname, lastrun) "
    "SELECT SUBSTRING_INDEX(tag, '-', 1), "
    "IF(LOCATE('-', tag) > 0, SUBSTRING(tag, LOCATE('-', tag) + 1), NULL), "
    "lastrun FROM oldhousekeeping",
    "DROP TABLE oldhousekeeping",
    nullptr};

const char *const kStep1311[] = {
    "INSERT INTO settings (value, data, hostname) "
    "SELECT 'HardwareProfileEnabled', "
    "IF(COUNT(*) > 0, '1', '0'), NULL FROM settings "
    "WHERE value = 'HardwareProfileLastUpdated'",
    "INSERT INTO housekeeping (tag, hostname, lastrun) "
    "SELECT 'HardwareProfiler', hostname, data FROM settings "
    "WHERE value = 'HardwareProfileLastUpdated'",
    "DELETE FROM settings WHERE value = 'HardwareProfileLastUpdated'",
    nullptr};

const char *const kStep1312[] = {
    "DELETE FROM dvdbookmark WHERE framenum = 0",
    "ALTER TABLE dvdbookmark ADD COLUMN dvdstate varchar(1024) NOT NULL "
    "DEFAULT ''",
    nullptr};

const char *const kStep1313[] = {
    "UPDATE capturecard SET channel_timeout = 3000 "
    "WHERE cardtype = 'DVB' AND channel_timeout < 3000",
    "UPDATE capturecard SET channel_timeout = 30000 "
    "WHERE cardtype = 'FREEBOX' AND channel_timeout < 30000",
    "UPDATE capturecard SET channel_timeout = 9000 "
    "WHERE cardtype = 'FIREWIRE' AND channel_timeout < 9000",
    "UPDATE capturecard SET channel_timeout = 3000 "
    "WHERE cardtype = 'HDHOMERUN' AND channel_timeout < 3000",
    "UPDATE capturecard SET channel_timeout = 15000 "
    "WHERE cardtype = 'HDPVR' AND channel_timeout < 15000",
    "UPDATE capturecard SET channel_timeout = 12000 "
    "WHERE cardtype = 'MPEG' AND channel_timeout < 12000",
    nullptr};

const char *const kStep1314[] = {
    "UPDATE settings SET data = REPLACE(data, 'tmdb.py', 'cinemeta.py') "
    "WHERE value = 'MovieGrabber'",
    nullptr};

const char *const kStep1315[] = {
    "ALTER TABLE program ADD INDEX title_subtitle_start "
    "(title, subtitle, starttime)",
    "ALTER TABLE program DROP INDEX title",
    nullptr};

const char *const kStep1316[] = {
    "ALTER TABLE oldrecorded MODIFY programid varchar(64)",
    "ALTER TABLE oldrecorded MODIFY seriesid varchar(64)",
    "ALTER TABLE record MODIFY programid varchar(64)",
    "ALTER TABLE record MODIFY seriesid varchar(64)",
    "ALTER TABLE recorded MODIFY programid varchar(64)",
    "ALTER TABLE recorded MODIFY seriesid varchar(64)",
    "ALTER TABLE recordedprogram MODIFY programid varchar(64)",
    "ALTER TABLE recordedprogram MODIFY seriesid varchar(64)",
    nullptr};

const char *const *const kSteps[] = {
    kStep1307, kStep1308, kStep1309, kStep1310, kStep1311,
    kStep1312, kStep1313, kStep1314, kStep1315, kStep1316,
};
static_assert(sizeof(kSteps) / sizeof(kSteps[0]) ==
                  kCurrentVersion - kFirstStepVersion,
              "one statement list per step");

// Whatever way UpgradeTVDatabaseSchema ends, error messages and the
// settings cache come back on and a lock taken is released. It owns the
// query whose connection holds the lock, so the unlock runs on it.
class UpgradeRunGuard
{
  public:
    UpgradeRunGuard(void) : m_lockQuery(MSqlQuery::InitCon())
    {
        GetZorvDB()->SetSuppressDBMessages(true);
        gCoreContext->ActivateSettingsCache(false);
    }
    ~UpgradeRunGuard()
    {
        if (m_locked)
            DBUtil::UnlockSchema(m_lockQuery);
        GetZorvDB()->SetSuppressDBMessages(false);
        gCoreContext->ActivateSettingsCache(true);
    }
    UpgradeRunGuard(const UpgradeRunGuard &) = delete;
    UpgradeRunGuard &operator=(const UpgradeRunGuard &) = delete;

    bool TryLock(void)
    {
        m_locked = DBUtil::TryLockSchema(m_lockQuery, 1);
        return m_locked;
    }

  private:
    MSqlQuery m_lockQuery;
    bool      m_locked {false};
};

QString dbErrorText(const QString &what, const QString &statement,
                    const MSqlQuery &query, const QString &version)
{
    return QString("DB Error (%1): \nQuery was: %2 \nError was: %3 "
                   "\nnew version: %4")
        .arg(what, statement, ZorvDB::DBErrorMessage(query.lastError()),
             version);
}

// A database name as a quoted identifier: it is configuration, not SQL.
QString quotedIdentifier(const QString &name)
{
    QString quoted = name;
    quoted.replace("`", "``");
    return "`" + quoted + "`";
}

bool doUpgradeTVDatabaseSchema(void)
{
    QString dbver = gCoreContext->GetSetting("DBSchemaVer", "");
    if (dbver == kCurrentTVSchemaVersion)
        return true;

    {
        MSqlQuery query(MSqlQuery::InitCon());
        QString dbName = gCoreContext->GetDatabaseParams().databaseName;
        if (!query.exec(QString("ALTER DATABASE %1 DEFAULT CHARACTER SET "
                                "utf8 COLLATE utf8_general_ci")
                            .arg(quotedIdentifier(dbName))))
        {
            ZorvDB::DBError("UpgradeTVDatabaseSchema -- alter charset", query);
        }
    }

    if (DBUtil::IsNewDatabase())
    {
        if (!InitializeZorvSchema())
            return false;
        dbver = gCoreContext->GetSetting("DBSchemaVer", "");
    }

    bool isNumber = false;
    int version = dbver.toInt(&isNumber);
    if (!isNumber)
        version = 0;

    if (dbver.isEmpty() || version <= 1026)
    {
        LOG(VB_GENERAL, LOG_ERR, "Unrecognized database schema version. "
                                 "Unable to upgrade database.");
        return false;
    }

    if (version <= 1243)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Your database version is too old to upgrade with this version "
            "of ZorvTV. You will need to use zorvtv-setup from ZorvTV 0.22, "
            "0.23, or 0.24 to upgrade your database before upgrading to "
            "this version of ZorvTV.");
        return false;
    }

    // Databases from before the version new ones are created at take the
    // older steps first; they leave dbver at the version they reached.
    if (version < kFirstStepVersion && !UpgradeOldTVDatabaseSchema(dbver))
        return false;

    for (int v = kFirstStepVersion; v < kCurrentVersion; ++v)
    {
        if (dbver != QString::number(v))
            continue;
        QByteArray target = QByteArray::number(v + 1);
        if (!performActualUpdate(SchemaUpgradeStep(v), target.constData(),
                                 dbver))
            return false;
    }
    return true;
}
} // namespace

int SetSchemaLockRetries(int retries)
{
    int old = s_lockRetries;
    s_lockRetries = retries;
    return old;
}

const char *const *SchemaUpgradeStep(int fromVersion)
{
    if (fromVersion < kFirstStepVersion || fromVersion >= kCurrentVersion)
        return nullptr;
    return kSteps[fromVersion - kFirstStepVersion];
}

bool UpgradeTVDatabaseSchema(bool upgradeAllowed, bool upgradeIfNoUI)
{
    if (!gCoreContext)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Database schema upgrade needs the core context.");
        return false;
    }

    UpgradeRunGuard guard;

    bool locked = guard.TryLock();
    for (int tries = 0; !locked && tries < s_lockRetries; ++tries)
    {
        LOG(VB_GENERAL, LOG_INFO, "Waiting for database schema upgrade lock");
        locked = guard.TryLock();
        if (locked)
            LOG(VB_GENERAL, LOG_INFO, "Got schema upgrade lock");
    }
    if (!locked)
    {
        LOG(VB_GENERAL, LOG_INFO, "Failed to get schema upgrade lock");
        return false;
    }

    SchemaUpgradeWizard *wizard = SchemaUpgradeWizard::Get(
        "DBSchemaVer", "ZorvTV", kCurrentTVSchemaVersion);
    if (wizard->Compare() == 0)
        return true;

    if (!upgradeAllowed)
        LOG(VB_GENERAL, LOG_WARNING, "Not allowed to upgrade the database.");

    switch (wizard->PromptForUpgrade("TV", upgradeAllowed, upgradeIfNoUI,
                                     5, 0, 15))
    {
        case kSchemaExit:
        case kSchemaError:
            return false;
        case kSchemaUseExisting:
            return true;
        case kSchemaUpgrade:
        default:
            break;
    }

    LOG(VB_GENERAL, LOG_DEBUG,
        "Newest ZorvTV Schema Version : " + kCurrentTVSchemaVersion);

    if (!doUpgradeTVDatabaseSchema())
    {
        LOG(VB_GENERAL, LOG_ERR, "Database schema upgrade failed.");
        return false;
    }

    LOG(VB_GENERAL, LOG_INFO, "Database schema upgrade complete.");
    return true;
}

bool performActualUpdate(const char *const updates[], const char *version,
                         QString &dbver)
{
    MSqlQuery query(MSqlQuery::InitCon());

    LOG(VB_GENERAL, LOG_CRIT,
        QString("Upgrading to ZorvTV schema version ") + version);

    for (int i = 0; updates && updates[i]; ++i)
    {
        QString statement = QString::fromUtf8(updates[i]);
        if (statement.isEmpty())
            continue;
        if (!query.exec(statement))
        {
            LOG(VB_GENERAL, LOG_ERR,
                dbErrorText("Performing database upgrade", statement, query,
                            version));
            return false;
        }
    }

    return UpdateDBVersionNumber(version, dbver);
}

bool UpdateDBVersionNumber(const QString &newnumber, QString &dbver)
{
    // Update in place and only then remove the extra rows, so that no
    // failure leaves the database without a version. Rows are counted
    // beforehand: an update that writes the same value changes nothing.
    MSqlQuery query(MSqlQuery::InitCon());

    const QString countSql =
        "SELECT COUNT(*) FROM settings "
        "WHERE value = 'DBSchemaVer' AND hostname IS NULL";
    if (!query.exec(countSql) || !query.next())
    {
        LOG(VB_GENERAL, LOG_ERR,
            dbErrorText("Setting new DB version number", countSql, query,
                        newnumber));
        return false;
    }
    int globalRows = query.value(0).toInt();

    const QString writeSql = globalRows > 0
        ? QString("UPDATE settings SET data = :VERSION "
                  "WHERE value = 'DBSchemaVer' AND hostname IS NULL")
        : QString("INSERT INTO settings (value, data, hostname) "
                  "VALUES ('DBSchemaVer', :VERSION, NULL)");
    query.prepare(writeSql);
    query.bindValue(":VERSION", newnumber);
    if (!query.exec())
    {
        LOG(VB_GENERAL, LOG_ERR,
            dbErrorText("Setting new DB version number", writeSql, query,
                        newnumber));
        return false;
    }

    // Every global row now holds the new version; all but one go, and so
    // do host rows, which are never read as the schema version.
    const QString deleteHostSql =
        "DELETE FROM settings "
        "WHERE value = 'DBSchemaVer' AND hostname IS NOT NULL";
    if (!query.exec(deleteHostSql))
    {
        LOG(VB_GENERAL, LOG_ERR,
            dbErrorText("Deleting old DB version number", deleteHostSql,
                        query, newnumber));
        return false;
    }
    if (globalRows > 1)
    {
        const QString deleteExtraSql =
            QString("DELETE FROM settings "
                    "WHERE value = 'DBSchemaVer' AND hostname IS NULL "
                    "LIMIT %1").arg(globalRows - 1);
        if (!query.exec(deleteExtraSql))
        {
            LOG(VB_GENERAL, LOG_ERR,
                dbErrorText("Deleting old DB version number",
                            deleteExtraSql, query, newnumber));
            return false;
        }
    }

    dbver = newnumber;
    return true;
}

bool InitializeZorvSchema(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    bool listed = query.exec(
        "SELECT COUNT(TABLE_NAME) FROM INFORMATION_SCHEMA.TABLES "
        "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE'");
    // A failed listing counts as empty.
    if (listed && query.next())
    {
        int tables = query.value(0).toInt();
        if (tables > 1)
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("Told to create a NEW database schema, but the "
                        "database\nalready has %1 tables.\nIf you are sure "
                        "this is a good ZorvTV database, verify\nthat the "
                        "settings table has the DBSchemaVer variable.\n")
                    .arg(tables - 1));
            return false;
        }
    }

    LOG(VB_GENERAL, LOG_NOTICE,
        "Inserting ZorvTV initial database information.");

    QString dbver;
    if (!performActualUpdate(InitialSchemaStatements(), "1307", dbver))
        return false;

    GetZorvDB()->SetHaveSchema(true);
    return true;
}
