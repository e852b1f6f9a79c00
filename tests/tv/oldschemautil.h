#ifndef OLDSCHEMAUTIL_H
#define OLDSCHEMAUTIL_H

// Shared by the tests of the upgrades from before the version a new
// database is created at: made-up old databases (a new one with steps
// undone), the client's time zone, and databases on the extra test
// servers of scripts/testdb.sh.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <time.h>
#include <unistd.h>

#include "dbcheck.h"
#include "dbfixture.h"
#include "dbcheckold.h"
#include "dbcheck_p.h"
#include "database/mdbmanager.h"
#include "schematesthelpers.h"
#include "database/zorvdb.h"
#include "database/zorvdbparams.h"
#include "logging/zorvlogging.h"
#include "logger/logcontrol.h"

namespace oldschema
{
using schematest::Exec;
using schematest::LogCapture;
using schematest::Rows;
using schematest::Tables;
using schematest::Value;

// The tables a video library of its own version starts with; older TV
// databases may lack them entirely.
inline QStringList VideoLibraryTables(void)
{
    return {"dvdinput",      "dvdtranscode",        "filemarkup",
            "videocast",     "videocategory",       "videocountry",
            "videogenre",    "videometadata",       "videometadatacast",
            "videometadatacountry", "videometadatagenre", "videotypes"};
}

// Statements that take a database from version from + 1 back to from, as
// far as tables, columns, indexes and the rows the step adds go. Columns a
// step dropped come back with plausible types of their time. Steps that
// only rewrite data have nothing to undo.
inline QStringList UndoStep(int from)
{
    switch (from)
    {
        case 1244:
            return {"ALTER TABLE cardinput "
                    "ADD COLUMN freetoaironly TINYINT(1) DEFAULT '1', "
                    "ADD COLUMN radioservices TINYINT(1) DEFAULT '1'"};
        case 1245:
            return {"ALTER TABLE capturecard "
                    "ADD COLUMN dbox2_port INT(1) UNSIGNED NOT NULL "
                    "DEFAULT '31338', "
                    "ADD COLUMN dbox2_httpport INT(1) UNSIGNED NOT NULL "
                    "DEFAULT '80', "
                    "ADD COLUMN dbox2_host VARCHAR(32) DEFAULT NULL"};
        case 1246:
            return {"ALTER TABLE recorded DROP COLUMN bookmarkupdate"};
        case 1247:
            // The group the step adds took the next free id, 14.
            return {"DELETE FROM recordingprofiles WHERE profilegroup = 14",
                    "DELETE FROM profilegroups WHERE id = 14",
                    "ALTER TABLE profilegroups AUTO_INCREMENT = 14"};
        case 1251:
            return {"ALTER TABLE recgrouppassword "
                    "ADD UNIQUE KEY recgroup (recgroup)"};
        case 1253:
            return {"ALTER TABLE videosource DROP COLUMN dvb_nit_id"};
        case 1254:
            return {"ALTER TABLE cardinput ADD COLUMN shareable CHAR(1) "
                    "DEFAULT 'N'"};
        case 1256:
            return {"ALTER TABLE record ADD COLUMN tsdefault FLOAT NOT NULL "
                    "DEFAULT '1'"};
        case 1257:
            return {"DROP TABLE internetcontent",
                    "DROP TABLE internetcontentarticles"};
        case 1261:
            return {"ALTER TABLE program MODIFY description TEXT",
                    "ALTER TABLE record MODIFY description TEXT",
                    "ALTER TABLE recorded MODIFY description TEXT",
                    "ALTER TABLE recordedprogram MODIFY description TEXT",
                    "ALTER TABLE oldrecorded MODIFY description TEXT",
                    "ALTER TABLE zorvlog MODIFY details TEXT",
                    "ALTER TABLE settings MODIFY data TEXT",
                    "ALTER TABLE powerpriority MODIFY selectclause TEXT",
                    "ALTER TABLE customexample MODIFY fromclause TEXT",
                    "ALTER TABLE customexample MODIFY whereclause TEXT"};
        case 1265:
            return {"ALTER TABLE dtv_multiplex MODIFY updatetimestamp "
                    "TIMESTAMP NOT NULL DEFAULT '0000-00-00 00:00:00'",
                    "ALTER TABLE dvdbookmark MODIFY timestamp TIMESTAMP "
                    "NOT NULL DEFAULT '0000-00-00 00:00:00'",
                    "ALTER TABLE jobqueue MODIFY statustime TIMESTAMP "
                    "NOT NULL DEFAULT '0000-00-00 00:00:00'",
                    "ALTER TABLE recorded MODIFY lastmodified TIMESTAMP "
                    "NOT NULL DEFAULT '0000-00-00 00:00:00'"};
        case 1267:
            return {"ALTER TABLE channel MODIFY xmltvid VARCHAR(64) NOT NULL "
                    "DEFAULT ''"};
        case 1269:
            return {"DELETE FROM recordingprofiles WHERE profilegroup >= 15",
                    "DELETE FROM profilegroups WHERE id >= 15"};
        case 1270:
            return {"ALTER TABLE oldrecorded DROP COLUMN future"};
        case 1271:
            return {"ALTER TABLE recordmatch DROP INDEX starttime",
                    "ALTER TABLE recordmatch "
                    "MODIFY recordid INT(10) UNSIGNED DEFAULT NULL, "
                    "MODIFY chanid INT(10) UNSIGNED DEFAULT NULL, "
                    "MODIFY starttime DATETIME DEFAULT NULL, "
                    "MODIFY manualid INT(10) UNSIGNED DEFAULT NULL",
                    "ALTER TABLE oldrecorded DROP INDEX future, "
                    "DROP INDEX starttime, "
                    "MODIFY generic TINYINT(1) DEFAULT '0'"};
        case 1272:
            return {"ALTER TABLE recordmatch DROP INDEX chanid, "
                    "ADD INDEX starttime (starttime, chanid)",
                    "ALTER TABLE oldrecorded DROP INDEX chanid, "
                    "ADD INDEX starttime (starttime, chanid)"};
        case 1273:
            return {"ALTER TABLE internetcontent MODIFY updated DATETIME "
                    "NOT NULL",
                    "ALTER TABLE internetcontentarticles MODIFY date DATETIME "
                    "NOT NULL"};
        case 1275:
            return {"DROP TABLE logging"};
        case 1276:
            return {"ALTER TABLE record DROP COLUMN filter",
                    "DROP TABLE recordfilter"};
        case 1277:
            return {"ALTER TABLE record DROP COLUMN autometadata, "
                    "DROP COLUMN inetref, DROP COLUMN season, "
                    "DROP COLUMN episode",
                    "ALTER TABLE recorded DROP COLUMN inetref, "
                    "DROP COLUMN season, DROP COLUMN episode",
                    "ALTER TABLE oldrecorded DROP COLUMN inetref, "
                    "DROP COLUMN season, DROP COLUMN episode"};
        case 1278:
            return {"DROP TABLE recordedartwork"};
        case 1280:
            return {"ALTER TABLE program DROP INDEX subtitle, "
                    "DROP INDEX description",
                    "ALTER TABLE oldrecorded DROP INDEX subtitle, "
                    "DROP INDEX description"};
        case 1281:
            return {"ALTER TABLE cardinput DROP COLUMN changer_device, "
                    "DROP COLUMN changer_model"};
        case 1283:
            return {"DELETE FROM recordfilter WHERE filterid = 6"};
        case 1284:
            return {"UPDATE recordfilter SET clause = "
                    "'(program.programid <> '''' AND program.programid = "
                    "RECTABLE.programid) OR (program.programid = '''' AND "
                    "program.subtitle = RECTABLE.subtitle AND "
                    "program.description = RECTABLE.description)' "
                    "WHERE filterid = 6"};
        case 1285:
            return {"DELETE FROM recordingprofiles WHERE profilegroup >= 17",
                    "DELETE FROM profilegroups WHERE id >= 17"};
        case 1287:
            return {"DROP TABLE livestream"};
        case 1288:
            return {"ALTER TABLE recordedprogram MODIFY videoprop "
                    "SET('HDTV','WIDESCREEN','AVC','720','1080') NOT NULL"};
        case 1290:
            return {"ALTER TABLE logging DROP COLUMN tid, "
                    "DROP COLUMN filename, DROP COLUMN line, "
                    "DROP COLUMN function, "
                    "ALTER COLUMN host DROP DEFAULT, "
                    "ALTER COLUMN application DROP DEFAULT, "
                    "ALTER COLUMN pid DROP DEFAULT, "
                    "ALTER COLUMN thread DROP DEFAULT, "
                    "ALTER COLUMN level DROP DEFAULT"};
        case 1292:
            return {"ALTER TABLE cardinput DROP COLUMN schedorder, "
                    "DROP COLUMN livetvorder"};
        case 1293:
            return {"ALTER TABLE recordmatch DROP INDEX recordid, "
                    "ADD INDEX recordid (recordid)",
                    "UPDATE recordfilter SET description = 'Primetime' "
                    "WHERE filterid = 3",
                    "UPDATE recordfilter SET description = 'This Episode' "
                    "WHERE filterid = 6",
                    "DELETE FROM recordfilter WHERE filterid = 7"};
        case 1294:
            return {"DROP TABLE videocollection", "DROP TABLE videopathinfo",
                    "ALTER TABLE videometadata DROP COLUMN collectionref, "
                    "DROP COLUMN playcount, DROP COLUMN contenttype"};
        case 1295:
            return {"DELETE FROM settings WHERE value = 'BackendServerIP6'"};
        case 1296:
            return {"ALTER TABLE videocollection CHANGE collectionref inetref "
                    "VARCHAR(128) NOT NULL",
                    "ALTER TABLE videocollection MODIFY genre INT(10) "
                    "UNSIGNED DEFAULT '0'"};
        case 1297:
            return {"ALTER TABLE videometadata MODIFY collectionref INT(10) "
                    "NOT NULL DEFAULT '0'"};
        case 1299:
            return {"ALTER TABLE recordmatch DROP INDEX recordid_2, "
                    "DROP COLUMN findid"};
        case 1300:
            return {"DROP TABLE iptv_channel",
                    "ALTER TABLE channel DROP COLUMN iptvid"};
        case 1301:
            return {"DELETE FROM record WHERE type = 11"};
        case 1304:
            return {"UPDATE recordfilter SET clause = "
                    "'HOUR(program.starttime) >= 19 AND "
                    "HOUR(program.starttime) < 23' WHERE filterid = 3"};
        case 1306:
            return {"DROP TABLE scannerfile", "DROP TABLE scannerpath",
                    "DROP TABLE videopart"};
        default:
            return {};
    }
}

// Runs statements on the calling thread's pooled connection; the first
// failure is the returned problem.
inline QString ExecAll(const QStringList &statements)
{
    MSqlQuery query(MSqlQuery::InitCon());
    for (const QString &s : statements)
    {
        if (!query.exec(s))
            return s + ": " + query.lastError().text();
    }
    return QString();
}

inline QString StoreSchemaVersion(const QString &setting,
                                  const QString &version)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM settings WHERE value = :NAME");
    query.bindValue(":NAME", setting);
    if (!query.exec())
        return query.lastError().text();
    query.prepare("INSERT INTO settings (value, data, hostname) "
                  "VALUES (:NAME, :VERSION, NULL)");
    query.bindValue(":NAME", setting);
    query.bindValue(":VERSION", version);
    if (!query.exec())
        return query.lastError().text();
    return QString();
}

// Makes the database the settings database points at (emptied first) a
// made-up TV database at version (1244 to 1307): a new database with the
// steps from 1306 down to version undone. At 1266 and below the video
// library is taken out too (its twelve tables and its version settings),
// unless videoVersion is given: then its tables stay, in their shape of
// the new schema minus what later TV steps add, and "zorvvideo.DBSchemaVer"
// holds videoVersion. Returns an empty text on success, else the problem.
inline QString MakeOldTVDatabase(int version,
                                 const QString &videoVersion = QString())
{
    if (version < 1244 || version > 1307)
        return QString("no made-up database for version %1").arg(version);

    schematest::DropAllTables();
    GetZorvDB()->SetHaveSchema(true);
    if (!InitializeZorvSchema())
        return "the new database could not be created";

    for (int from = 1306; from >= version; --from)
    {
        QString problem = ExecAll(UndoStep(from));
        if (!problem.isEmpty())
            return QString("undoing step %1: %2").arg(from).arg(problem);
    }

    if (version <= 1266)
    {
        QString problem = ExecAll(
            {"DELETE FROM settings WHERE value IN ('zorvvideo.DBSchemaVer', "
             "'VideoDBSchemaVer', 'DVDDBSchemaVer')"});
        if (videoVersion.isEmpty())
        {
            for (const QString &t : VideoLibraryTables())
            {
                if (problem.isEmpty())
                    problem = ExecAll({"DROP TABLE " + t});
            }
        }
        else if (problem.isEmpty())
        {
            problem = StoreSchemaVersion("zorvvideo.DBSchemaVer",
                                         videoVersion);
        }
        if (!problem.isEmpty())
            return problem;
    }

    QString problem =
        StoreSchemaVersion("DBSchemaVer", QString::number(version));
    if (gCoreContext)
        gCoreContext->ClearSettingsCache();
    return problem;
}

// Runs the old steps one at a time from the version in dbver until it
// reaches target; false at the first step that fails.
inline bool RunOldStepsUntil(int target, QString &dbver)
{
    while (dbver.toInt() < target)
    {
        if (!RunOldTVSchemaStep(dbver.toInt(), dbver))
            return false;
    }
    return true;
}

// The client's local time zone for one scope. The logger thread reads the
// zone while it formats time stamps, so it is stopped around the change;
// a LogCapture made after this starts it again.
class ClientZone
{
  public:
    explicit ClientZone(const char *zone)
    {
        logStop();
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        m_oldZone = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
    }
    ~ClientZone()
    {
        logStop();
        if (m_hadZone)
            qputenv("TZ", m_oldZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    ClientZone(const ClientZone &) = delete;
    ClientZone &operator=(const ClientZone &) = delete;

  private:
    bool       m_hadZone {false};
    QByteArray m_oldZone;
};

// POSIX zone texts (a name of three letters or more, then the offset with
// the sign the other way round from the usual one).
constexpr char kZoneUTC[] = "UTC0";
constexpr char kZonePlus2[] = "ZTZ-2";

// A database of its own on one of the servers of scripts/testdb.sh, found
// through ZORV_TEST_DB_<server>HOST, _PORT, _USER and _PASS (server "" is
// the main one, "TZ2_" the one at UTC+2, "NOTZ_" the one without time
// zone tables). While it lives the settings database points at it; the
// destructor points it back and drops the database.
class ServerDatabase
{
  public:
    explicit ServerDatabase(const QString &server)
    {
        const QString prefix = "ZORV_TEST_DB_" + server;
        QString host = qEnvironmentVariable((prefix + "HOST").toLatin1());
        QString port = qEnvironmentVariable((prefix + "PORT").toLatin1());
        QString user = qEnvironmentVariable((prefix + "USER").toLatin1());
        if (host.isEmpty() || port.isEmpty() || user.isEmpty())
        {
            m_problem = QString("No %1HOST/PORT/USER: run scripts/testdb.sh "
                                "start and source build/testdb/env.sh.")
                            .arg(prefix);
            return;
        }
        m_params.hostName = host;
        m_params.port = port.toInt();
        m_params.userName = user;
        m_params.password =
            qEnvironmentVariable((prefix + "PASS").toLatin1());
        m_params.databaseName =
            QString("zt_old_%1_%2_%3")
                .arg(server.isEmpty() ? QString("main")
                                      : server.toLower().remove('_'))
                .arg(getpid())
                .arg(++s_serial);
        m_problem = Admin(QString("CREATE DATABASE `%1` CHARACTER SET utf8")
                              .arg(m_params.databaseName));
        if (!m_problem.isEmpty())
            return;
        m_created = true;
        ZorvDB *zdb = GetZorvDB();
        m_saved = zdb->GetDatabaseParams();
        PointAt(m_params);
    }
    ~ServerDatabase()
    {
        if (!m_created)
            return;
        PointAt(m_saved);
        QString problem = Admin(QString("DROP DATABASE IF EXISTS `%1`")
                                    .arg(m_params.databaseName));
        if (!problem.isEmpty())
            ADD_FAILURE() << problem.toStdString();
    }
    ServerDatabase(const ServerDatabase &) = delete;
    ServerDatabase &operator=(const ServerDatabase &) = delete;

    // Empty when the database is there.
    QString Problem(void) const { return m_problem; }

  private:
    static void PointAt(const DatabaseParams &params)
    {
        ZorvDB *zdb = GetZorvDB();
        zdb->GetDBManager()->CloseDatabases();
        zdb->SetDatabaseParams(params);
        zdb->IgnoreDatabase(false);
        zdb->SetHaveDBConnection(true);
        zdb->SetHaveSchema(true);
        if (gCoreContext)
            gCoreContext->ClearSettingsCache();
    }

    QString Admin(const QString &statement) const
    {
        return AdminExec(m_params, statement);
    }

    DatabaseParams m_params;
    DatabaseParams m_saved;
    QString        m_problem;
    bool           m_created {false};
    static inline int s_serial = 0;
};

// Skips the test locally when the server's variables are absent, fails it
// under CI or when the server is there but unusable.
#define OLDSCHEMA_REQUIRE_SERVER(db)                                        \
    do                                                                      \
    {                                                                       \
        if (!(db).Problem().isEmpty())                                      \
        {                                                                   \
            if (qEnvironmentVariable("CI") == "true" ||                     \
                !(db).Problem().startsWith("No "))                          \
                FAIL() << (db).Problem().toStdString();                     \
            GTEST_SKIP() << (db).Problem().toStdString();                   \
        }                                                                   \
    } while (0)

// A suite database of its own on the main server, with the core context.
using OldSchemaTestBase = schematest::SchemaTestBase;
} // namespace oldschema

#endif // OLDSCHEMAUTIL_H
