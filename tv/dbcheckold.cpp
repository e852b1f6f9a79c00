// Schema steps for databases from before the version new databases are
// created at. Plain steps are statement lists run by performActualUpdate;
// the others do their own work and end by recording their target version.

#include "dbcheckold.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QStringList>

#include <vector>

#include "dbcheck_p.h"
#include "database/dbutil.h"
#include "database/msqlquery.h"
#include "recordingrule.h"
#include "videodbcheck.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

namespace
{
constexpr int kFirstOldStep = 1244;
constexpr int kLastOldStep = 1306; // the step 1306 to 1307

void LogUpgrade(int target)
{
    LOG(VB_GENERAL, LOG_CRIT,
        QString("Upgrading to ZorvTV schema version %1").arg(target));
}

bool RecordVersion(int target, QString &dbver)
{
    return UpdateDBVersionNumber(QString::number(target), dbver);
}

bool RunList(const char *const list[], int target, QString &dbver)
{
    QByteArray version = QByteArray::number(target);
    return performActualUpdate(list, version.constData(), dbver);
}

// Lists made at run time, handed over in the driver's form.
bool RunList(const QStringList &list, int target, QString &dbver)
{
    std::vector<QByteArray> texts;
    texts.reserve(list.size());
    for (const QString &s : list)
        texts.push_back(s.toUtf8());
    std::vector<const char *> pointers;
    for (const QByteArray &t : texts)
        pointers.push_back(t.constData());
    pointers.push_back(nullptr);
    return RunList(pointers.data(), target, dbver);
}

// ---------------------------------------------------------------------
// 1244 to 1280

const char *const kStep1244[] = {
    "ALTER TABLE cardinput DROP COLUMN freetoaironly",
    "ALTER TABLE cardinput DROP COLUMN radioservices",
    nullptr};

const char *const kStep1245[] = {
    "DELETE FROM capturecard WHERE cardtype = 'DBOX2'",
    "DELETE FROM profilegroups WHERE cardtype = 'DBOX2'",
    "ALTER TABLE capturecard DROP COLUMN dbox2_port",
    "ALTER TABLE capturecard DROP COLUMN dbox2_httpport",
    "ALTER TABLE capturecard DROP COLUMN dbox2_host",
    nullptr};

// One second later than the last change, as a time: adding 1 to the
// number form of a time stamp makes an invalid time at :59 seconds.
const char *const kStep1246[] = {
    "ALTER TABLE recorded ADD COLUMN bookmarkupdate timestamp NOT NULL "
    "DEFAULT 0",
    "UPDATE recorded SET bookmarkupdate = "
    "TIMESTAMPADD(SECOND, 1, lastmodified) WHERE bookmark = 1",
    "UPDATE recorded SET bookmarkupdate = lastmodified WHERE bookmark = 0",
    nullptr};

const char *const kStep1247[] = {
    "INSERT INTO profilegroups SET name = 'Import Recorder', "
    "cardtype = 'IMPORT', is_default = 1",
    "INSERT INTO recordingprofiles SET name = 'Default', profilegroup = 14",
    "INSERT INTO recordingprofiles SET name = 'Live TV', profilegroup = 14",
    "INSERT INTO recordingprofiles SET name = 'High Quality', "
    "profilegroup = 14",
    "INSERT INTO recordingprofiles SET name = 'Low Quality', "
    "profilegroup = 14",
    nullptr};

const char *const kStep1248[] = {
    "DELETE FROM keybindings WHERE action = 'CUSTOMEDIT' "
    "AND context = 'TV Frontend' AND keylist = 'E'",
    nullptr};

const char *const kStep1250[] = {
    "UPDATE recorded SET bookmark = 1 WHERE bookmark != 0",
    nullptr};

const char *const kStep1253[] = {
    "ALTER TABLE videosource ADD COLUMN dvb_nit_id INT(6) DEFAULT -1",
    nullptr};

const char *const kStep1254[] = {
    "ALTER TABLE cardinput DROP COLUMN shareable",
    nullptr};

const char *const kStep1255[] = {
    "INSERT INTO keybindings (context, action, description, keylist, "
    "hostname) "
    "SELECT 'Main Menu', 'EXIT', 'System Exit', "
    "CASE data WHEN '1' THEN 'Ctrl+Esc' WHEN '2' THEN 'Meta+Esc' "
    "WHEN '3' THEN 'Alt+Esc' WHEN '4' THEN 'Esc' ELSE '' END, hostname "
    "FROM settings WHERE value = 'AllowQuitShutdown' "
    "ON DUPLICATE KEY UPDATE keylist = VALUES(keylist)",
    nullptr};

const char *const kStep1256[] = {
    "ALTER TABLE record DROP COLUMN tsdefault",
    nullptr};

const char *const kStep1257[] = {
R"(CREATE TABLE IF NOT EXISTS internetcontent (
  name varchar(255) NOT NULL,
  thumbnail varchar(255) DEFAULT NULL,
  type smallint(3) NOT NULL,
  author varchar(128) NOT NULL,
  description text NOT NULL,
  commandline text NOT NULL,
  version double NOT NULL,
  updated datetime NOT NULL,
  search tinyint(1) NOT NULL,
  tree tinyint(1) NOT NULL,
  podcast tinyint(1) NOT NULL,
  download tinyint(1) NOT NULL,
  host varchar(128) DEFAULT NULL
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
R"(CREATE TABLE IF NOT EXISTS internetcontentarticles (
  feedtitle varchar(255) NOT NULL,
  path text NOT NULL,
  paththumb text NOT NULL,
  title varchar(255) NOT NULL,
  subtitle varchar(255) NOT NULL,
  season smallint(5) NOT NULL DEFAULT '0',
  episode smallint(5) NOT NULL DEFAULT '0',
  description text NOT NULL,
  url text NOT NULL,
  type smallint(3) NOT NULL,
  thumbnail text NOT NULL,
  mediaURL text NOT NULL,
  author varchar(255) NOT NULL,
  date datetime NOT NULL,
  time int(11) NOT NULL,
  rating varchar(255) NOT NULL,
  filesize bigint(20) NOT NULL,
  player varchar(255) NOT NULL,
  playerargs text NOT NULL,
  download varchar(255) NOT NULL,
  downloadargs text NOT NULL,
  width smallint(6) NOT NULL,
  height smallint(6) NOT NULL,
  language varchar(128) NOT NULL,
  podcast tinyint(1) NOT NULL,
  downloadable tinyint(1) NOT NULL,
  customhtml tinyint(1) NOT NULL,
  countries varchar(255) NOT NULL
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    nullptr};

const char *const kStep1260[] = {
    "UPDATE recorded SET programid = CONCAT(SUBSTRING(programid, 1, 2), "
    "'00', SUBSTRING(programid, 3)) WHERE CHAR_LENGTH(programid) = 12",
    "UPDATE oldrecorded SET programid = CONCAT(SUBSTRING(programid, 1, 2), "
    "'00', SUBSTRING(programid, 3)) WHERE CHAR_LENGTH(programid) = 12",
    "UPDATE program SET programid = CONCAT(SUBSTRING(programid, 1, 2), "
    "'00', SUBSTRING(programid, 3)) WHERE CHAR_LENGTH(programid) = 12",
    nullptr};

const char *const kStep1261[] = {
    "UPDATE program SET description = '' WHERE description IS NULL",
    "UPDATE record SET description = '' WHERE description IS NULL",
    "UPDATE recorded SET description = '' WHERE description IS NULL",
    "UPDATE recordedprogram SET description = '' WHERE description IS NULL",
    "UPDATE oldrecorded SET description = '' WHERE description IS NULL",
    "UPDATE zorvlog SET details = '' WHERE details IS NULL",
    "UPDATE settings SET data = '' WHERE data IS NULL",
    "UPDATE powerpriority SET selectclause = '' WHERE selectclause IS NULL",
    "UPDATE customexample SET fromclause = '' WHERE fromclause IS NULL",
    "UPDATE customexample SET whereclause = '' WHERE whereclause IS NULL",
    "ALTER TABLE program MODIFY COLUMN description VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE record MODIFY COLUMN description VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE recorded MODIFY COLUMN description VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE recordedprogram MODIFY COLUMN description VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE oldrecorded MODIFY COLUMN description VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE zorvlog MODIFY COLUMN details VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE settings MODIFY COLUMN data VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE powerpriority MODIFY COLUMN selectclause VARCHAR(16000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE customexample MODIFY COLUMN fromclause VARCHAR(10000) "
    "NOT NULL DEFAULT ''",
    "ALTER TABLE customexample MODIFY COLUMN whereclause VARCHAR(10000) "
    "NOT NULL DEFAULT ''",
    nullptr};

// The password moves inside the server: it never appears in a statement
// text or a bound value, so no error report can show it.
const char *const kStep1262[] = {
    "INSERT INTO recgrouppassword (recgroup, password) "
    "SELECT 'All Programs', data FROM settings "
    "WHERE value = 'AllRecGroupPassword' LIMIT 1",
    "DELETE FROM settings WHERE value = 'AllRecGroupPassword'",
    nullptr};

const char *const kStep1263[] = {
    "UPDATE settings SET hostname = NULL WHERE value = 'ISO639Language0' "
    "AND hostname IS NOT NULL AND data != 'aar' LIMIT 1",
    "UPDATE settings SET hostname = NULL WHERE value = 'ISO639Language1' "
    "AND hostname IS NOT NULL AND data != 'aar' LIMIT 1",
    "DELETE FROM settings WHERE value = 'ISO639Language0' "
    "AND hostname IS NOT NULL",
    "DELETE FROM settings WHERE value = 'ISO639Language1' "
    "AND hostname IS NOT NULL",
    nullptr};

const char *const kStep1264[] = {
    "DELETE displayprofiles FROM displayprofiles, displayprofilegroups "
    "WHERE displayprofiles.profilegroupid = "
    "displayprofilegroups.profilegroupid "
    "AND displayprofilegroups.name IN ('CPU++', 'CPU+', 'CPU--')",
    "DELETE FROM displayprofilegroups "
    "WHERE name IN ('CPU++', 'CPU+', 'CPU--')",
    "DELETE FROM settings WHERE value = 'DefaultVideoPlaybackProfile' "
    "AND data IN ('CPU++', 'CPU+', 'CPU--')",
    "UPDATE displayprofiles SET data = 'ffmpeg' WHERE data = 'libmpeg2'",
    "UPDATE displayprofiles SET data = 'ffmpeg' WHERE data = 'xvmc'",
    "UPDATE displayprofiles SET data = 'xv-blit' WHERE data = 'xvmc-blit'",
    "UPDATE displayprofiles SET data = 'softblend' "
    "WHERE data = 'ia44blend'",
    nullptr};

const char *const kStep1265[] = {
    "ALTER TABLE dtv_multiplex MODIFY updatetimestamp TIMESTAMP NOT NULL "
    "DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
    "ALTER TABLE dvdbookmark MODIFY timestamp TIMESTAMP NOT NULL "
    "DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
    "ALTER TABLE jobqueue MODIFY statustime TIMESTAMP NOT NULL "
    "DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
    "ALTER TABLE recorded MODIFY lastmodified TIMESTAMP NOT NULL "
    "DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP",
    nullptr};

const char *const kStep1266[] = {
    "DELETE FROM settings WHERE value = 'zorvvideo.DBSchemaVer'",
    nullptr};

const char *const kStep1267[] = {
    "ALTER TABLE channel MODIFY xmltvid VARCHAR(255) NOT NULL DEFAULT ''",
    nullptr};

const char *const kStep1268[] = {
    "DELETE FROM keybindings WHERE action = 'PREVSOURCE' "
    "AND keylist = 'Ctrl+Y'",
    nullptr};

#define ZORV_FOUR_PROFILES(group)                                           \
    "INSERT INTO recordingprofiles SET name = 'Default', "                  \
    "profilegroup = " #group,                                               \
    "INSERT INTO recordingprofiles SET name = 'Live TV', "                  \
    "profilegroup = " #group,                                               \
    "INSERT INTO recordingprofiles SET name = 'High Quality', "             \
    "profilegroup = " #group,                                               \
    "INSERT INTO recordingprofiles SET name = 'Low Quality', "              \
    "profilegroup = " #group

const char *const kStep1269[] = {
    "DELETE FROM profilegroups WHERE id >= 15",
    "DELETE FROM recordingprofiles WHERE profilegroup >= 15",
    "INSERT INTO profilegroups SET id = 15, name = 'ASI Recorder (DVEO)', "
    "cardtype = 'ASI', is_default = 1",
    ZORV_FOUR_PROFILES(15),
    "INSERT INTO profilegroups SET id = 16, "
    "name = 'OCUR Recorder (CableLabs)', cardtype = 'OCUR', is_default = 1",
    ZORV_FOUR_PROFILES(16),
    nullptr};

const char *const kStep1270[] = {
    "ALTER TABLE oldrecorded ADD future TINYINT(1) NOT NULL DEFAULT 0",
    "UPDATE oldrecorded SET future = 0",
    nullptr};

const char *const kStep1271[] = {
    "ALTER TABLE recordmatch MODIFY recordid INT UNSIGNED NOT NULL",
    "ALTER TABLE recordmatch MODIFY chanid INT UNSIGNED NOT NULL",
    "ALTER TABLE recordmatch MODIFY starttime DATETIME NOT NULL",
    "ALTER TABLE recordmatch MODIFY manualid INT UNSIGNED NOT NULL",
    "ALTER TABLE recordmatch ADD INDEX (starttime, chanid)",
    "ALTER TABLE oldrecorded MODIFY generic TINYINT(1) NOT NULL",
    "ALTER TABLE oldrecorded ADD INDEX (future)",
    "ALTER TABLE oldrecorded ADD INDEX (starttime, chanid)",
    nullptr};

const char *const kStep1272[] = {
    "ALTER TABLE recordmatch DROP INDEX starttime",
    "ALTER TABLE oldrecorded DROP INDEX starttime",
    "ALTER TABLE recordmatch ADD INDEX (chanid, starttime, manualid)",
    "ALTER TABLE oldrecorded ADD INDEX (chanid, starttime)",
    nullptr};

const char *const kStep1273[] = {
    "ALTER TABLE internetcontent MODIFY updated DATETIME NOT NULL "
    "DEFAULT '0000-00-00 00:00:00'",
    "ALTER TABLE internetcontentarticles MODIFY date DATETIME NOT NULL "
    "DEFAULT '0000-00-00 00:00:00'",
    nullptr};

const char *const kStep1274[] = {
    "UPDATE cardinput SET tunechan = NULL "
    "WHERE inputname = 'DVBInput' OR inputname = 'MPEG2TS'",
    "UPDATE dtv_multiplex SET symbolrate = NULL "
    "WHERE modulation LIKE 't%' OR modulation LIKE '%t'",
    "UPDATE dtv_multiplex SET bandwidth = SUBSTRING(modulation, 2, 1) "
    "WHERE SUBSTRING(modulation, 3, 3) = 'qam' "
    "OR SUBSTRING(modulation, 3, 4) = 'qpsk'",
    "UPDATE dtv_multiplex SET bandwidth = SUBSTRING(modulation, 5, 1) "
    "WHERE modulation LIKE 'auto%' AND CHAR_LENGTH(modulation) = 6",
    "UPDATE dtv_multiplex SET modulation = 'auto' "
    "WHERE modulation LIKE 'auto%'",
    "UPDATE dtv_multiplex SET modulation = 'qam_16' "
    "WHERE modulation LIKE '%qam16%'",
    "UPDATE dtv_multiplex SET modulation = 'qam_32' "
    "WHERE modulation LIKE '%qam32%'",
    "UPDATE dtv_multiplex SET modulation = 'qam_64' "
    "WHERE modulation LIKE '%qam64%'",
    "UPDATE dtv_multiplex SET modulation = 'qam_128' "
    "WHERE modulation LIKE '%qam128%'",
    "UPDATE dtv_multiplex SET modulation = 'qam_256' "
    "WHERE modulation LIKE '%qam256%'",
    nullptr};

const char *const kStep1275[] = {
    "DROP TABLE IF EXISTS logging",
R"(CREATE TABLE logging (
  id bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  host varchar(64) NOT NULL,
  application varchar(64) NOT NULL,
  pid int(11) NOT NULL,
  thread varchar(64) NOT NULL,
  msgtime datetime NOT NULL,
  level int(11) NOT NULL,
  message varchar(2048) NOT NULL,
  PRIMARY KEY (id),
  KEY host (host,application,pid,msgtime),
  KEY msgtime (msgtime),
  KEY level (level)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    nullptr};

const char *const kStep1276[] = {
    "ALTER TABLE record ADD filter INT UNSIGNED NOT NULL DEFAULT 0",
R"(CREATE TABLE IF NOT EXISTS recordfilter (
  filterid int(10) unsigned NOT NULL,
  description varchar(64) DEFAULT NULL,
  clause varchar(256) DEFAULT NULL,
  newruledefault tinyint(1) DEFAULT '0',
  PRIMARY KEY (filterid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    "INSERT INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (0, 'New episode', "
    "'program.previouslyshown = 0', 0)",
    "INSERT INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (1, 'Identifiable episode', "
    "'program.generic = 0', 0)",
    "INSERT INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (2, 'First showing', 'program.first > 0', 0)",
    "INSERT INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (3, 'Primetime', "
    "'HOUR(program.starttime) >= 19 AND HOUR(program.starttime) < 23', 0)",
    "INSERT INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (4, 'Commercial free', "
    "'channel.commmethod = -2', 0)",
    "INSERT INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (5, 'High definition', 'program.hdtv > 0', 0)",
    nullptr};

const char *const kStep1277[] = {
    "ALTER TABLE record ADD autometadata TINYINT(1) NOT NULL DEFAULT 0 "
    "AFTER autouserjob4",
    "ALTER TABLE record ADD inetref VARCHAR(40) NOT NULL AFTER programid",
    "ALTER TABLE record ADD season SMALLINT(5) NOT NULL AFTER description",
    "ALTER TABLE record ADD episode SMALLINT(5) NOT NULL AFTER season",
    "ALTER TABLE recorded ADD inetref VARCHAR(40) NOT NULL AFTER programid",
    "ALTER TABLE recorded ADD season SMALLINT(5) NOT NULL AFTER description",
    "ALTER TABLE recorded ADD episode SMALLINT(5) NOT NULL AFTER season",
    "ALTER TABLE oldrecorded ADD inetref VARCHAR(40) NOT NULL "
    "AFTER programid",
    "ALTER TABLE oldrecorded ADD season SMALLINT(5) NOT NULL "
    "AFTER description",
    "ALTER TABLE oldrecorded ADD episode SMALLINT(5) NOT NULL AFTER season",
    nullptr};

const char *const kStep1278[] = {
R"(CREATE TABLE recordedartwork (
  inetref varchar(255) NOT NULL,
  season smallint(5) NOT NULL,
  host text NOT NULL,
  coverart text NOT NULL,
  fanart text NOT NULL,
  banner text NOT NULL
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    nullptr};

// Hosts that turned sticky seeking on get the seek keys moved onto the
// sticky actions; bindings the user changed are left as they are.
struct KeyChange
{
    const char *action;
    const char *from;
    const char *to;
};

bool StickyKeysStep(const KeyChange *changes, size_t count, int target,
                    QString &dbver)
{
    LogUpgrade(target);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT hostname, data FROM settings "
                  "WHERE value = 'StickyKeys'");
    if (!query.exec())
    {
        ZorvDB::DBError("Unable to retrieve StickyKeys values.", query);
    }
    else
    {
        while (query.next())
        {
            if (query.value(1).toString() != "1")
                continue;
            QString host = query.value(0).toString();
            for (size_t i = 0; i < count; ++i)
            {
                MSqlQuery update(MSqlQuery::InitCon());
                update.prepare("UPDATE keybindings SET keylist = :NEW "
                               "WHERE context = 'TV Playback' "
                               "AND action = :ACTION "
                               "AND hostname = :HOSTNAME "
                               "AND keylist = :OLD");
                update.bindValue(":NEW", QString::fromLatin1(changes[i].to));
                update.bindValue(":ACTION",
                                 QString::fromLatin1(changes[i].action));
                update.bindValue(":HOSTNAME", host);
                update.bindValue(":OLD",
                                 QString::fromLatin1(changes[i].from));
                if (!update.exec())
                    ZorvDB::DBError("Unable to update keybindings", update);
            }
        }
    }
    return RecordVersion(target, dbver);
}

bool Step1249(QString &dbver)
{
    static const KeyChange kChanges[] = {
        {"SEEKFFWD", "Right", ""},
        {"SEEKRWND", "Left", ""},
        {"FFWDSTICKY", ">,.", ">,.,Right"},
        {"RWNDSTICKY", ",,<", ",,<,Left"},
    };
    return StickyKeysStep(kChanges, 4, 1250, dbver);
}

bool Step1251(QString &dbver)
{
    LogUpgrade(1252);

    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec("SHOW INDEX FROM recgrouppassword"))
    {
        ZorvDB::DBError("Unable to retrieve current indices on "
                        "recgrouppassword.", query);
    }
    else
    {
        while (query.next())
        {
            if (query.value(2).toString() != "recgroup")
                continue;
            MSqlQuery drop(MSqlQuery::InitCon());
            if (!drop.exec("ALTER TABLE recgrouppassword DROP INDEX recgroup"))
            {
                ZorvDB::DBError("Unable to drop duplicate index on "
                                "recgrouppassword. Ignoring.", drop);
            }
            break;
        }
    }
    return RecordVersion(1252, dbver);
}

bool Step1252(QString &dbver)
{
    static const KeyChange kChanges[] = {
        {"FFWDSTICKY", ">,.,Right", ">,."},
        {"RWNDSTICKY", ",,<,Left", ",,<"},
    };
    return StickyKeysStep(kChanges, 2, 1253, dbver);
}

bool Step1253(QString &dbver)
{
    // Some installations were given the column by hand already.
    if (gCoreContext->GetNumSetting("have-nit-fix", 0) == 1)
    {
        LogUpgrade(1254);
        return RecordVersion(1254, dbver);
    }
    return RunList(kStep1253, 1254, dbver);
}

bool Step1258(QString &dbver)
{
    LogUpgrade(1259);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT hostname, data FROM settings "
                  "WHERE value = 'IndividualMuteControl'");
    if (!query.exec())
    {
        ZorvDB::DBError("Unable to retrieve IndividualMuteControl values.",
                        query);
        return false;
    }

    const char *const kStatements[] = {
        "DELETE FROM keybindings WHERE action = 'CYCLEAUDIOCHAN' "
        "AND context IN ('TV Frontend', 'TV Playback') "
        "AND hostname = :HOSTNAME",
        "UPDATE keybindings SET action = 'CYCLEAUDIOCHAN', "
        "description = 'Cycle audio channels' WHERE action = 'MUTE' "
        "AND context IN ('TV Frontend', 'TV Playback') "
        "AND hostname = :HOSTNAME",
        "REPLACE INTO keybindings (context, action, description, keylist, "
        "hostname) VALUES ('TV Playback', 'MUTE', 'Mute', '', :HOSTNAME)",
        "REPLACE INTO keybindings (context, action, description, keylist, "
        "hostname) VALUES ('TV Frontend', 'MUTE', 'Mute', '', :HOSTNAME)",
    };

    while (query.next())
    {
        if (query.value(1).toString() != "1")
            continue;
        QString host = query.value(0).toString();
        for (const char *statement : kStatements)
        {
            MSqlQuery update(MSqlQuery::InitCon());
            update.prepare(statement);
            update.bindValue(":HOSTNAME", host);
            if (!update.exec())
            {
                ZorvDB::DBError("Unable to update keybindings", update);
                return false;
            }
        }
    }
    return RecordVersion(1259, dbver);
}

// Digit keys jump to channels in the guide when that is on, so the day
// and order actions lose their digit bindings.
QString WithoutNumbers(const QString &keylist)
{
    QStringList kept;
    for (const QString &key : keylist.split(','))
    {
        bool isNumber = false;
        key.toInt(&isNumber);
        if (!isNumber)
            kept << key;
    }
    return kept.join(',');
}

bool Step1259(QString &dbver)
{
    LogUpgrade(1260);

    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec("DELETE FROM keybindings "
                    "WHERE action IN ('PAGEUP', 'PAGEDOWN') "
                    "AND context = 'TV FRONTEND'"))
    {
        ZorvDB::DBError("Unable to update keybindings", query);
        return false;
    }

    query.prepare("SELECT data FROM settings "
                  "WHERE value = 'EPGEnableJumpToChannel'");
    if (!query.exec())
    {
        ZorvDB::DBError("Unable to retrieve EPGEnableJumpToChannel values.",
                        query);
        return false;
    }

    while (query.next())
    {
        if (query.value(0).toString() != "1")
            continue;

        MSqlQuery bindings(MSqlQuery::InitCon());
        if (!bindings.exec("SELECT action, context, hostname, keylist "
                           "FROM keybindings "
                           "WHERE action IN ('DAYLEFT', 'DAYRIGHT', "
                           "'TOGGLEEPGORDER') "
                           "AND context IN ('TV Frontend', 'TV Playback')"))
        {
            ZorvDB::DBError("Unable to update keybindings", bindings);
            return false;
        }
        while (bindings.next())
        {
            // Nothing to take out of a binding without keys.
            if (bindings.value(3).isNull())
                continue;
            MSqlQuery update(MSqlQuery::InitCon());
            update.prepare("UPDATE keybindings SET keylist = :KEYLIST "
                           "WHERE action = :ACTION AND context = :CONTEXT "
                           "AND hostname = :HOSTNAME");
            update.bindValue(":KEYLIST",
                             WithoutNumbers(bindings.value(3).toString()));
            update.bindValue(":ACTION", bindings.value(0).toString());
            update.bindValue(":CONTEXT", bindings.value(1).toString());
            update.bindValue(":HOSTNAME", bindings.value(2).toString());
            if (!update.exec())
            {
                ZorvDB::DBError("Unable to update keybindings", update);
                return false;
            }
        }
    }
    return RecordVersion(1260, dbver);
}

bool Step1260(QString &dbver)
{
    // The listings loader may have made the same change already.
    if (gCoreContext->GetNumSetting("ZorvFillFixProgramIDsHasRunOnce", 0) != 0)
    {
        LogUpgrade(1261);
        return RecordVersion(1261, dbver);
    }
    return RunList(kStep1260, 1261, dbver);
}

bool Step1266(QString &dbver)
{
    if (!doUpgradeVideoDatabaseSchema())
        return false;
    return RunList(kStep1266, 1267, dbver);
}

bool Step1279(QString &dbver)
{
    LogUpgrade(1280);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT hostname, data FROM settings "
                  "WHERE value = 'NoPromptOnExit'");
    if (!query.exec())
    {
        ZorvDB::DBError("Unable to retrieve confirm exit values.", query);
        return RecordVersion(1280, dbver);
    }

    while (query.next())
    {
        QString host = query.value(0).toString();
        QString data = query.value(1).toString();

        MSqlQuery update(MSqlQuery::InitCon());
        update.prepare("DELETE FROM keybindings WHERE action = 'EXITPROMPT' "
                       "AND context = 'Main Menu' AND hostname = :HOSTNAME");
        update.bindValue(":HOSTNAME", host);
        if (!update.exec())
            ZorvDB::DBError("Unable to delete EXITPROMPT binding", update);

        if (data == "0")
        {
            update.prepare("INSERT INTO keybindings (context, action, "
                           "description, keylist, hostname) VALUES "
                           "('Main Menu', 'EXITPROMPT', '', '', :HOSTNAME)");
            update.bindValue(":HOSTNAME", host);
            if (!update.exec())
                ZorvDB::DBError("Unable to create EXITPROMPT binding",
                                update);
        }
        else
        {
            update.prepare("UPDATE keybindings SET action = 'EXITPROMPT' "
                           "WHERE action = 'EXIT' AND context = 'Main Menu' "
                           "AND hostname = :HOSTNAME");
            update.bindValue(":HOSTNAME", host);
            if (!update.exec())
                ZorvDB::DBError("Unable to update EXITPROMPT binding",
                                update);
        }
    }
    return RecordVersion(1280, dbver);
}

// ---------------------------------------------------------------------
// 1280 to 1307

const char *const kStep1280[] = {
    "ALTER TABLE program ADD INDEX (subtitle)",
    "ALTER TABLE program ADD INDEX (description(255))",
    "ALTER TABLE oldrecorded ADD INDEX (subtitle)",
    "ALTER TABLE oldrecorded ADD INDEX (description(255))",
    nullptr};

const char *const kStep1281[] = {
    "ALTER TABLE cardinput ADD COLUMN changer_device VARCHAR(128) "
    "AFTER externalcommand",
    "ALTER TABLE cardinput ADD COLUMN changer_model VARCHAR(128) "
    "AFTER changer_device",
    nullptr};

// Grabber paths become relative to the install's share directory; a
// value without that directory in it is not ours to rewrite.
const char *const kStep1282[] = {
    "UPDATE settings SET data = "
    "SUBSTRING(data, LOCATE('share/zorvtv/metadata', data) + 13) "
    "WHERE value IN ('TelevisionGrabber', 'MovieGrabber', "
    "'zorvgame.MetadataGrabber') "
    "AND LOCATE('share/zorvtv/metadata', data) > 0",
    nullptr};

const char *const kStep1283[] = {
    "UPDATE record SET filter = filter | 1 WHERE (dupin & 0x20) != 0",
    "UPDATE record SET filter = filter | 2 WHERE (dupin & 0x40) != 0",
    "UPDATE record SET filter = filter | 5 WHERE (dupin & 0x80) != 0",
    "UPDATE record SET dupin = dupin & ~0xe0",
    "INSERT INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (6, 'This Episode', "
    "'(program.programid <> '''' AND program.programid = "
    "RECTABLE.programid) OR (program.programid = '''' AND "
    "program.subtitle = RECTABLE.subtitle AND program.description = "
    "RECTABLE.description)', 0)",
    nullptr};

const char *const kStep1284[] = {
    "REPLACE INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (6, 'This Episode', "
    "'(RECTABLE.programid <> '''' AND program.programid = "
    "RECTABLE.programid) OR (RECTABLE.programid = '''' AND "
    "program.subtitle = RECTABLE.subtitle AND program.description = "
    "RECTABLE.description)', 0)",
    nullptr};

const char *const kStep1285[] = {
    "DELETE FROM profilegroups WHERE id >= 17",
    "DELETE FROM recordingprofiles WHERE profilegroup >= 17",
    "INSERT INTO profilegroups SET id = 17, name = 'Ceton Recorder', "
    "cardtype = 'CETON', is_default = 1",
    ZORV_FOUR_PROFILES(17),
    nullptr};
#undef ZORV_FOUR_PROFILES

const char *const kStep1287[] = {
R"(CREATE TABLE IF NOT EXISTS livestream (
  id int(10) unsigned NOT NULL AUTO_INCREMENT,
  width int(10) unsigned NOT NULL,
  height int(10) unsigned NOT NULL,
  bitrate int(10) unsigned NOT NULL,
  audiobitrate int(10) unsigned NOT NULL,
  samplerate int(10) unsigned NOT NULL,
  audioonlybitrate int(10) unsigned NOT NULL,
  segmentsize int(10) unsigned NOT NULL DEFAULT '10',
  maxsegments int(10) unsigned NOT NULL DEFAULT '0',
  startsegment int(10) unsigned NOT NULL DEFAULT '0',
  currentsegment int(10) unsigned NOT NULL DEFAULT '0',
  segmentcount int(10) unsigned NOT NULL DEFAULT '0',
  percentcomplete int(10) unsigned NOT NULL DEFAULT '0',
  created datetime NOT NULL,
  lastmodified datetime NOT NULL,
  relativeurl varchar(512) NOT NULL,
  fullurl varchar(1024) NOT NULL,
  status int(10) unsigned NOT NULL DEFAULT '0',
  statusmessage varchar(256) NOT NULL,
  sourcefile varchar(512) NOT NULL,
  sourcehost varchar(64) NOT NULL,
  sourcewidth int(10) unsigned NOT NULL DEFAULT '0',
  sourceheight int(10) unsigned NOT NULL DEFAULT '0',
  outdir varchar(256) NOT NULL,
  outbase varchar(128) NOT NULL,
  PRIMARY KEY (id)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    nullptr};

const char *const kStep1288[] = {
    "ALTER TABLE recordedprogram MODIFY videoprop "
    "SET('HDTV', 'WIDESCREEN', 'AVC', '720', '1080', 'DAMAGED') NOT NULL",
    nullptr};

const char *const kStep1289[] = {
    "DROP TABLE IF EXISTS tarnwickrssitems",
    "DROP TABLE IF EXISTS tarnwicksearchgrabbers",
    "DROP TABLE IF EXISTS tarnwicksites",
    "DROP TABLE IF EXISTS tarnwicktreegrabbers",
    "DROP TABLE IF EXISTS tarnwicktreeitems",
    nullptr};

const char *const kStep1290[] = {
    "ALTER TABLE logging ALTER COLUMN host SET DEFAULT ''",
    "ALTER TABLE logging ALTER COLUMN application SET DEFAULT ''",
    "ALTER TABLE logging ALTER COLUMN pid SET DEFAULT '0'",
    "ALTER TABLE logging ALTER COLUMN thread SET DEFAULT ''",
    "ALTER TABLE logging ALTER COLUMN level SET DEFAULT '0'",
    "ALTER TABLE logging ADD COLUMN tid INT(11) NOT NULL DEFAULT '0' "
    "AFTER pid",
    "ALTER TABLE logging ADD COLUMN filename VARCHAR(255) NOT NULL "
    "DEFAULT '' AFTER thread",
    "ALTER TABLE logging ADD COLUMN line INT(11) NOT NULL DEFAULT '0' "
    "AFTER filename",
    "ALTER TABLE logging ADD COLUMN function VARCHAR(255) NOT NULL "
    "DEFAULT '' AFTER line",
    nullptr};

const char *const kStep1291[] = {
    "UPDATE recorded, recordedprogram SET recorded.duplicate = 0 "
    "WHERE recorded.chanid = recordedprogram.chanid "
    "AND recorded.progstart = recordedprogram.starttime "
    "AND FIND_IN_SET('DAMAGED', recordedprogram.videoprop) > 0",
    nullptr};

const char *const kStep1293[] = {
    "TRUNCATE TABLE recordmatch",
    "ALTER TABLE recordmatch DROP INDEX recordid",
    "ALTER TABLE recordmatch ADD UNIQUE INDEX (recordid, chanid, starttime)",
    "UPDATE recordfilter SET description = 'Prime time' WHERE filterid = 3",
    "UPDATE recordfilter SET description = 'This episode' "
    "WHERE filterid = 6",
    "REPLACE INTO recordfilter (filterid, description, clause, "
    "newruledefault) VALUES (7, 'This series', "
    "'(RECTABLE.seriesid <> '''' AND program.seriesid = "
    "RECTABLE.seriesid)', 0)",
    nullptr};

const char *const kStep1294[] = {
R"(CREATE TABLE IF NOT EXISTS videocollection (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  title varchar(256) NOT NULL,
  contenttype set('MOVIE','TELEVISION','ADULT','MUSICVIDEO','HOMEVIDEO') NOT NULL DEFAULT '',
  plot text,
  network varchar(128) DEFAULT NULL,
  inetref varchar(128) NOT NULL,
  certification varchar(128) DEFAULT NULL,
  genre int(10) unsigned DEFAULT '0',
  releasedate date DEFAULT NULL,
  language varchar(10) DEFAULT NULL,
  status varchar(64) DEFAULT NULL,
  rating float DEFAULT '0',
  ratingcount int(10) DEFAULT '0',
  runtime smallint(5) unsigned DEFAULT '0',
  banner text,
  fanart text,
  coverart text,
  PRIMARY KEY (intid),
  KEY title (title)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
R"(CREATE TABLE IF NOT EXISTS videopathinfo (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  path text,
  contenttype set('MOVIE','TELEVISION','ADULT','MUSICVIDEO','HOMEVIDEO') NOT NULL DEFAULT '',
  collectionref int(10) DEFAULT '0',
  recurse tinyint(1) DEFAULT '0',
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    "ALTER TABLE videometadata ADD collectionref int(10) NOT NULL "
    "DEFAULT '0' AFTER inetref",
    "ALTER TABLE videometadata ADD playcount int(10) NOT NULL DEFAULT '0' "
    "AFTER length",
    "ALTER TABLE videometadata ADD contenttype set('MOVIE', 'TELEVISION', "
    "'ADULT', 'MUSICVIDEO', 'HOMEVIDEO') NOT NULL DEFAULT ''",
    "UPDATE videometadata SET contenttype = 'MOVIE'",
    "UPDATE videometadata SET contenttype = 'TELEVISION' "
    "WHERE season > 0 OR episode > 0",
    nullptr};

const char *const kStep1296[] = {
    "ALTER TABLE videocollection CHANGE inetref collectionref VARCHAR(128) "
    "CHARACTER SET utf8 COLLATE utf8_general_ci NOT NULL",
    "ALTER TABLE videocollection MODIFY genre VARCHAR(128) NULL "
    "DEFAULT ''",
    nullptr};

const char *const kStep1297[] = {
    "ALTER TABLE videometadata MODIFY collectionref INT(10) NOT NULL "
    "DEFAULT -1",
    "UPDATE videometadata SET collectionref = -1",
    nullptr};

const char *const kStep1299[] = {
    "ALTER TABLE recordmatch ADD COLUMN findid INT NOT NULL DEFAULT 0",
    "ALTER TABLE recordmatch ADD INDEX (recordid, findid)",
    nullptr};

const char *const kStep1300[] = {
    "ALTER TABLE channel ADD COLUMN iptvid SMALLINT(6) UNSIGNED",
R"(CREATE TABLE IF NOT EXISTS iptv_channel (
  iptvid smallint(6) unsigned NOT NULL AUTO_INCREMENT,
  chanid int(10) unsigned NOT NULL,
  url text NOT NULL,
  type set('data','rfc2733-1','rfc2733-2','rfc5109-1','rfc5109-2','smpte2022-1','smpte2022-2') DEFAULT NULL,
  bitrate int(10) unsigned NOT NULL,
  PRIMARY KEY (iptvid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    nullptr};

const char *const kStep1306[] = {
R"(CREATE TABLE IF NOT EXISTS scannerfile (
  fileid bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  filesize bigint(20) unsigned NOT NULL DEFAULT '0',
  filehash varchar(64) NOT NULL DEFAULT '',
  added timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (fileid),
  UNIQUE KEY filehash (filehash)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
R"(CREATE TABLE IF NOT EXISTS scannerpath (
  fileid bigint(20) unsigned NOT NULL,
  hostname varchar(64) NOT NULL DEFAULT 'localhost',
  storagegroup varchar(32) NOT NULL DEFAULT 'Default',
  filename varchar(255) NOT NULL DEFAULT '',
  PRIMARY KEY (fileid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
R"(CREATE TABLE IF NOT EXISTS videopart (
  fileid bigint(20) unsigned NOT NULL,
  videoid int(10) unsigned NOT NULL,
  `order` smallint(5) unsigned NOT NULL DEFAULT '1',
  PRIMARY KEY (videoid,`order`)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
    nullptr};

bool Step1286(QString &dbver)
{
    LogUpgrade(1287);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardid, videodevice FROM capturecard "
                  "WHERE cardtype = 'CETON'");
    if (!query.exec())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Unable to query capturecard table for upgrade to 1287.");
        return false;
    }

    while (query.next())
    {
        uint cardid = query.value(0).toUInt();
        QStringList parts = query.value(1).toString().split('-');
        if (parts.size() != 2)
        {
            LOG(VB_GENERAL, LOG_ERR,
                "Unable to parse videodevice in upgrade to 1287.");
            return false;
        }
        if (parts[1].contains('.'))
            continue; // already names the tuner

        int tuner = parts[1].toInt() - 1;
        if (tuner < 0)
            tuner = 0;

        MSqlQuery update(MSqlQuery::InitCon());
        update.prepare("UPDATE capturecard SET videodevice = :VIDEODEVICE "
                       "WHERE cardid = :CARDID");
        update.bindValue(":VIDEODEVICE",
                         parts[0] + QString("-0.%1").arg(tuner));
        update.bindValue(":CARDID", cardid);
        if (!update.exec())
        {
            LOG(VB_GENERAL, LOG_ERR,
                "Failed to update videodevice in upgrade to 1287.");
            return false;
        }
    }
    return RecordVersion(1287, dbver);
}

bool Step1292(QString &dbver)
{
    QStringList list = {
        "ALTER TABLE cardinput "
        "ADD COLUMN schedorder INT(10) UNSIGNED NOT NULL DEFAULT '0', "
        "ADD COLUMN livetvorder INT(10) UNSIGNED NOT NULL DEFAULT '0'",
        "UPDATE cardinput SET schedorder = cardinputid",
    };
    // Live TV took the last free card first when this was set.
    if (gCoreContext->GetNumSetting("LastFreeCard", 0) != 0)
    {
        list << "UPDATE cardinput, "
                "(SELECT MAX(cardid) AS maxcard FROM capturecard) AS cards "
                "SET cardinput.livetvorder = "
                "cards.maxcard - cardinput.cardid + 1";
    }
    else
    {
        list << "UPDATE cardinput SET livetvorder = cardid";
    }
    return RunList(list, 1293, dbver);
}

bool Step1295(QString &dbver)
{
    LogUpgrade(1296);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT data, hostname FROM settings "
                  "WHERE value = 'BackendServerIP'");
    if (!query.exec())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Unable to repair IP addresses for IPv4/IPv6 split.");
        return false;
    }

    while (query.next())
    {
        QString stored = query.value(0).toString();
        QString host = query.value(1).toString();
        QVariant hostValue = query.value(1);

        QString ipv4 = "127.0.0.1";
        QString ipv6 = "::1";
        QHostAddress address;
        if (address.setAddress(stored) &&
            address.protocol() == QAbstractSocket::IPv4Protocol)
        {
            ipv4 = stored;
        }
        else if (!address.isNull() &&
                 address.protocol() == QAbstractSocket::IPv6Protocol)
        {
            ipv6 = stored;
        }
        else
        {
            LOG(VB_GENERAL, LOG_CRIT,
                QString("Invalid address string '%1' found on %2. "
                        "Reverting to localhost defaults.")
                    .arg(stored, host));
        }

        MSqlQuery update(MSqlQuery::InitCon());
        update.prepare("UPDATE settings SET data = :IP4 "
                       "WHERE value = 'BackendServerIP' "
                       "AND hostname <=> :HOSTNAME");
        update.bindValue(":IP4", ipv4);
        update.bindValue(":HOSTNAME", hostValue);
        bool ok = update.exec();
        if (ok)
        {
            // A run that failed half way already gave some hosts their
            // address; theirs stays.
            update.prepare("INSERT INTO settings (value, data, hostname) "
                           "SELECT 'BackendServerIP6', :IP6, :HOSTNAME "
                           "FROM DUAL WHERE NOT EXISTS "
                           "(SELECT 1 FROM settings "
                           "WHERE value = 'BackendServerIP6' "
                           "AND hostname <=> :HOSTNAME2)");
            update.bindValue(":IP6", ipv6);
            update.bindValue(":HOSTNAME", hostValue);
            update.bindValue(":HOSTNAME2", hostValue);
            ok = update.exec();
        }
        if (!ok)
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("Failed to separate IPv4 and IPv6 addresses for %1")
                    .arg(host));
            return false;
        }
    }
    return RecordVersion(1296, dbver);
}

bool Step1298(QString &dbver)
{
    LogUpgrade(1299);

    QString age = gCoreContext->GetSetting("DeletedMaxAge", "0");
    gCoreContext->SaveSettingOnHost("DeletedMaxAge", age, QString());

    MSqlQuery query(MSqlQuery::InitCon());
    if (gCoreContext->GetNumSetting("AutoExpireInsteadOfDelete", 0) != 0)
    {
        query.prepare("UPDATE settings SET data = '-1' "
                      "WHERE value = 'DeletedMaxAge' AND data = '0'");
    }
    else
    {
        query.prepare("UPDATE settings SET data = '0' "
                      "WHERE value = 'DeletedMaxAge'");
    }
    if (!query.exec())
    {
        ZorvDB::DBError("Could not perform update for '1299'", query);
        return false;
    }
    return RecordVersion(1299, dbver);
}

bool Step1301(QString &dbver)
{
    LogUpgrade(1302);

    RecordingRule rule;
    rule.MakeTemplate("Default");
    rule.m_type = kTemplateRecord;
    // A missing template is made again by the rule editor; it does not
    // hold the upgrade back.
    rule.Save(false);
    return RecordVersion(1302, dbver);
}

// Without the server's time zone tables CONVERT_TZ gives NULL, which would
// be written over every stored time.
bool HaveTimeZoneSupport(int target)
{
    if (DBUtil::CheckTimeZoneSupport())
        return true;
    LOG(VB_GENERAL, LOG_ERR,
        QString("The database server cannot convert time zones (its time "
                "zone tables are not loaded). Unable to upgrade to ZorvTV "
                "schema version %1.").arg(target));
    return false;
}

// Rows move in the direction of the shift first so that no converted row
// lands on the key of one not yet converted.
QString OrderKeyword(int offset, const QString &column)
{
    return offset > 0 ? "-" + column : column;
}

QString ConvertToUTC(const QString &table, const QStringList &columns,
                     const QString &order)
{
    QStringList sets;
    for (const QString &c : columns)
        sets << QString("%1 = CONVERT_TZ(%1, 'SYSTEM', 'Etc/UTC')").arg(c);
    QString sql = QString("UPDATE %1 SET %2").arg(table, sets.join(", "));
    if (!order.isEmpty())
        sql += " ORDER BY " + order;
    return sql;
}

bool Step1302(QString &dbver)
{
    int offset = LocalUTCOffsetMinutes();
    if (offset != 0 && !HaveTimeZoneSupport(1303))
        return false;

    QString order = OrderKeyword(offset, "starttime");
    QStringList list = {
        "CREATE TEMPORARY TABLE recordupdate (recid INT, starttime DATETIME, "
        "endtime DATETIME)",
        "INSERT INTO recordupdate (recid, starttime, endtime) "
        "SELECT recordid, CONCAT(startdate, ' ', starttime), "
        "CONCAT(enddate, ' ', endtime) FROM record",
    };
    if (offset != 0)
    {
        for (const char *table :
             {"program", "recorded", "oldrecorded", "recordupdate"})
            list << ConvertToUTC(table, {"starttime", "endtime"}, order);
        for (const char *table :
             {"programgenres", "programrating", "credits", "jobqueue"})
            list << ConvertToUTC(table, {"starttime"}, order);
        list << ConvertToUTC("oldprogram", {"airdate"},
                             OrderKeyword(offset, "airdate"));
        list << ConvertToUTC("recorded", {"progstart", "progend"}, QString());
    }
    list << "UPDATE record, recordupdate SET "
            "record.startdate = DATE(recordupdate.starttime), "
            "record.starttime = TIME(recordupdate.starttime), "
            "record.enddate = DATE(recordupdate.endtime), "
            "record.endtime = TIME(recordupdate.endtime) "
            "WHERE record.recordid = recordupdate.recid";
    list << "DROP TEMPORARY TABLE recordupdate";
    return RunList(list, 1303, dbver);
}

bool Step1303(QString &dbver)
{
    int offset = LocalUTCOffsetMinutes();
    QStringList list;
    if (offset != 0)
    {
        if (!HaveTimeZoneSupport(1304))
            return false;
        QString order = OrderKeyword(offset, "starttime");
        list << ConvertToUTC("recordedprogram", {"starttime", "endtime"},
                             order);
        for (const char *table : {"recordedseek", "recordedmarkup",
                                  "recordedrating", "recordedcredits"})
            list << ConvertToUTC(table, {"starttime"}, order);
    }
    return RunList(list, 1304, dbver);
}

// The search day and time of rules, read against a Saturday, moved from
// one zone to the other.
QStringList FindTimeConversion(const char *from, const char *to)
{
    const QString moved =
        QString("CONVERT_TZ(ADDTIME('2012-06-02 00:00:00', findtime), "
                "'%1', '%2')").arg(from, to);
    return {
        QString("UPDATE record SET findday = "
                "DAYOFWEEK(%1 + INTERVAL findday DAY) WHERE findday > 0")
            .arg(moved),
        QString("UPDATE record SET findtime = TIME(%1)").arg(moved),
    };
}

bool Step1304(QString &dbver)
{
    if (!HaveTimeZoneSupport(1305))
        return false;
    QStringList list = {
        "UPDATE recordfilter SET clause = "
        "'HOUR(CONVERT_TZ(program.starttime, ''Etc/UTC'', ''SYSTEM'')) >= 19 "
        "AND HOUR(CONVERT_TZ(program.starttime, ''Etc/UTC'', ''SYSTEM'')) "
        "< 22' WHERE filterid = 3",
    };
    list << FindTimeConversion("SYSTEM", "Etc/UTC");
    return RunList(list, 1305, dbver);
}

bool Step1305(QString &dbver)
{
    if (!HaveTimeZoneSupport(1306))
        return false;
    return RunList(FindTimeConversion("Etc/UTC", "SYSTEM"), 1306, dbver);
}

struct OldStep
{
    const char *const *list;
    bool (*custom)(QString &dbver);
};

// Indexed by the start version minus 1244.
const OldStep kOldSteps[] = {
    {kStep1244, nullptr}, {kStep1245, nullptr}, {kStep1246, nullptr},
    {kStep1247, nullptr}, {kStep1248, nullptr}, {nullptr, Step1249},
    {kStep1250, nullptr}, {nullptr, Step1251},  {nullptr, Step1252},
    {nullptr, Step1253},  {kStep1254, nullptr}, {kStep1255, nullptr},
    {kStep1256, nullptr}, {kStep1257, nullptr}, {nullptr, Step1258},
    {nullptr, Step1259},  {nullptr, Step1260},  {kStep1261, nullptr},
    {kStep1262, nullptr}, {kStep1263, nullptr}, {kStep1264, nullptr},
    {kStep1265, nullptr}, {nullptr, Step1266},  {kStep1267, nullptr},
    {kStep1268, nullptr}, {kStep1269, nullptr}, {kStep1270, nullptr},
    {kStep1271, nullptr}, {kStep1272, nullptr}, {kStep1273, nullptr},
    {kStep1274, nullptr}, {kStep1275, nullptr}, {kStep1276, nullptr},
    {kStep1277, nullptr}, {kStep1278, nullptr}, {nullptr, Step1279},
    // 1280 on
    {kStep1280, nullptr}, {kStep1281, nullptr}, {kStep1282, nullptr},
    {kStep1283, nullptr}, {kStep1284, nullptr}, {kStep1285, nullptr},
    {nullptr, Step1286},  {kStep1287, nullptr}, {kStep1288, nullptr},
    {kStep1289, nullptr}, {kStep1290, nullptr}, {kStep1291, nullptr},
    {nullptr, Step1292},  {kStep1293, nullptr}, {kStep1294, nullptr},
    {nullptr, Step1295},  {kStep1296, nullptr}, {kStep1297, nullptr},
    {nullptr, Step1298},  {kStep1299, nullptr}, {kStep1300, nullptr},
    {nullptr, Step1301},  {nullptr, Step1302},  {nullptr, Step1303},
    {nullptr, Step1304},  {nullptr, Step1305},  {kStep1306, nullptr},
};
static_assert(sizeof(kOldSteps) / sizeof(kOldSteps[0]) ==
                  kLastOldStep - kFirstOldStep + 1,
              "one entry per step");
} // namespace

int LocalUTCOffsetMinutes(void)
{
    QDateTime now = QDateTime::currentDateTime();
    QDateTime wallClockAsUTC(now.date(), now.time(), Qt::UTC);
    return static_cast<int>(wallClockAsUTC.secsTo(now.toUTC()) / 60);
}

bool RunOldTVSchemaStep(int fromVersion, QString &dbver)
{
    if (fromVersion < kFirstOldStep || fromVersion > kLastOldStep)
        return false;
    const OldStep &step = kOldSteps[fromVersion - kFirstOldStep];
    if (step.custom)
        return step.custom(dbver);
    return RunList(step.list, fromVersion + 1, dbver);
}

bool UpgradeOldTVDatabaseSchema(QString &dbver)
{
    for (int v = kFirstOldStep; v <= kLastOldStep; ++v)
    {
        if (dbver != QString::number(v))
            continue;
        if (!RunOldTVSchemaStep(v, dbver))
            return false;
    }
    return true;
}
