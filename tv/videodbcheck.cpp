#include "videodbcheck.h"

#include <QCoreApplication>
#include <QStringList>

#include <functional>
#include <vector>

#include "database/msqlquery.h"
#include "network/remotefile.h"
#include "storage/storagegroup.h"
#include "storagegroupurl.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "system/zorvmiscutil.h"

const QString kCurrentVideoSchemaVersion = "1038";
const QString kMinimumVideoSchemaVersion = "1016";

namespace
{
const char kVersionSetting[] = "zorvvideo.DBSchemaVer";

// The tables as the video library's last own version has them.
const char *const kVideoTables[] = {
R"(CREATE TABLE dvdinput (
  intid int(10) unsigned NOT NULL,
  hsize int(10) unsigned DEFAULT NULL,
  vsize int(10) unsigned DEFAULT NULL,
  ar_num int(10) unsigned DEFAULT NULL,
  ar_denom int(10) unsigned DEFAULT NULL,
  fr_code int(10) unsigned DEFAULT NULL,
  letterbox tinyint(1) DEFAULT NULL,
  v_format varchar(16) DEFAULT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE dvdtranscode (
  intid int(11) NOT NULL AUTO_INCREMENT,
  input int(10) unsigned DEFAULT NULL,
  name varchar(128) NOT NULL,
  sync_mode int(10) unsigned DEFAULT NULL,
  use_yv12 tinyint(1) DEFAULT NULL,
  cliptop int(11) DEFAULT NULL,
  clipbottom int(11) DEFAULT NULL,
  clipleft int(11) DEFAULT NULL,
  clipright int(11) DEFAULT NULL,
  f_resize_h int(11) DEFAULT NULL,
  f_resize_w int(11) DEFAULT NULL,
  hq_resize_h int(11) DEFAULT NULL,
  hq_resize_w int(11) DEFAULT NULL,
  grow_h int(11) DEFAULT NULL,
  grow_w int(11) DEFAULT NULL,
  clip2top int(11) DEFAULT NULL,
  clip2bottom int(11) DEFAULT NULL,
  clip2left int(11) DEFAULT NULL,
  clip2right int(11) DEFAULT NULL,
  codec varchar(128) NOT NULL,
  codec_param varchar(128) DEFAULT NULL,
  bitrate int(11) DEFAULT NULL,
  a_sample_r int(11) DEFAULT NULL,
  a_bitrate int(11) DEFAULT NULL,
  two_pass tinyint(1) DEFAULT NULL,
  tc_param varchar(128) DEFAULT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE filemarkup (
  filename text NOT NULL,
  mark mediumint(8) unsigned NOT NULL DEFAULT '0',
  `offset` bigint(20) unsigned DEFAULT NULL,
  type tinyint(4) NOT NULL DEFAULT '0',
  KEY filename (filename(255))
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videocast (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  cast varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videocategory (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  category varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videocountry (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  country varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videogenre (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  genre varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videometadata (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  title varchar(128) NOT NULL,
  subtitle text NOT NULL,
  tagline varchar(255) DEFAULT NULL,
  director varchar(128) NOT NULL,
  studio varchar(128) DEFAULT NULL,
  plot text,
  rating varchar(128) NOT NULL,
  inetref varchar(255) NOT NULL,
  homepage text NOT NULL,
  year int(10) unsigned NOT NULL,
  releasedate date NOT NULL,
  userrating float NOT NULL,
  length int(10) unsigned NOT NULL,
  season smallint(5) unsigned NOT NULL DEFAULT '0',
  episode smallint(5) unsigned NOT NULL DEFAULT '0',
  showlevel int(10) unsigned NOT NULL,
  filename text NOT NULL,
  hash varchar(128) NOT NULL,
  coverfile text NOT NULL,
  childid int(11) NOT NULL DEFAULT '-1',
  browse tinyint(1) NOT NULL DEFAULT '1',
  watched tinyint(1) NOT NULL DEFAULT '0',
  processed tinyint(1) NOT NULL DEFAULT '0',
  playcommand varchar(255) DEFAULT NULL,
  category int(10) unsigned NOT NULL DEFAULT '0',
  trailer text,
  host text NOT NULL,
  screenshot text,
  banner text,
  fanart text,
  insertdate timestamp NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (intid),
  KEY director (director),
  KEY title (title)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videometadatacast (
  idvideo int(10) unsigned NOT NULL,
  idcast int(10) unsigned NOT NULL,
  UNIQUE KEY idvideo (idvideo,idcast)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videometadatacountry (
  idvideo int(10) unsigned NOT NULL,
  idcountry int(10) unsigned NOT NULL,
  UNIQUE KEY idvideo_2 (idvideo,idcountry),
  KEY idvideo (idvideo),
  KEY idcountry (idcountry)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videometadatagenre (
  idvideo int(10) unsigned NOT NULL,
  idgenre int(10) unsigned NOT NULL,
  UNIQUE KEY idvideo_2 (idvideo,idgenre),
  KEY idvideo (idvideo),
  KEY idgenre (idgenre)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videotypes (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  extension varchar(128) NOT NULL,
  playcommand varchar(255) NOT NULL,
  f_ignore tinyint(1) DEFAULT NULL,
  use_default tinyint(1) DEFAULT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
};

// Reports a statement that was run as text, not prepared: the query then
// keeps no copy of it that ZorvDB::DBError could show.
void ReportStatementError(const QString &context, const QString &statement,
                          const MSqlQuery &query)
{
    LOG(VB_GENERAL, LOG_ERR,
        QString("DB Error (%1):\nQuery was:\n%2\n%3")
            .arg(context, statement,
                 ZorvDB::DBErrorMessage(query.lastError())));
}

// Replaces the stored version of one of the library's version settings.
// The row is updated in place (or inserted when there is none) before any
// other row goes, so a failure never leaves the library without a version.
bool UpdateDBVersionNumber(const QString &field, const QString &newnumber)
{
    MSqlQuery query(MSqlQuery::InitCon());

    query.prepare("SELECT COUNT(*) FROM settings "
                  "WHERE value = :NAME AND hostname IS NULL");
    query.bindValue(":NAME", field);
    if (!query.exec() || !query.next())
    {
        ZorvDB::DBError("UpdateDBVersionNumber - insert", query);
        return false;
    }
    int globalRows = query.value(0).toInt();

    if (globalRows > 0)
    {
        query.prepare("UPDATE settings SET data = :VERSION "
                      "WHERE value = :NAME AND hostname IS NULL");
    }
    else
    {
        query.prepare("INSERT INTO settings (value, data, hostname) "
                      "VALUES (:NAME, :VERSION, NULL)");
    }
    query.bindValue(":NAME", field);
    query.bindValue(":VERSION", newnumber.toInt());
    if (!query.exec())
    {
        ZorvDB::DBError("UpdateDBVersionNumber - insert", query);
        return false;
    }

    query.prepare("DELETE FROM settings "
                  "WHERE value = :NAME AND hostname IS NOT NULL");
    query.bindValue(":NAME", field);
    if (!query.exec())
    {
        ZorvDB::DBError("UpdateDBVersionNumber - delete", query);
        return false;
    }
    if (globalRows > 1)
    {
        query.prepare(QString("DELETE FROM settings "
                              "WHERE value = :NAME AND hostname IS NULL "
                              "LIMIT %1").arg(globalRows - 1));
        query.bindValue(":NAME", field);
        if (!query.exec())
        {
            ZorvDB::DBError("UpdateDBVersionNumber - delete", query);
            return false;
        }
    }

    LOG(VB_GENERAL, LOG_NOTICE,
        QString("Upgraded to ZorvVideo schema version %1").arg(newnumber));
    return true;
}

// Runs the statements of one step on one connection (some steps use
// temporary tables) and then records the version.
bool performActualUpdate(const QStringList &updates, const QString &version,
                         QString &dbver, const QString &field)
{
    MSqlQuery query(MSqlQuery::InitCon());

    LOG(VB_GENERAL, LOG_NOTICE,
        QString("Upgrading to ZorvVideo schema version %1").arg(version));

    for (const QString &statement : updates)
    {
        if (!query.exec(statement))
        {
            ReportStatementError("performActualUpdate", statement, query);
            return false;
        }
    }

    if (!UpdateDBVersionNumber(field, version))
        return false;
    dbver = version;
    return true;
}

bool WriteVersion(const QString &version, QString &dbver)
{
    if (!UpdateDBVersionNumber(kVersionSetting, version))
        return false;
    dbver = version;
    return true;
}

void AddInternalFileTypes(const QStringList &extensions)
{
    for (const QString &ext : extensions)
        AddVideoFileType(ext, "Internal", false, false);
}

bool Step1020To1021(QString &dbver)
{
    LOG(VB_GENERAL, LOG_NOTICE, "Upgrading to ZorvVideo schema version 1021");
    AddInternalFileTypes({"mkv", "mp4", "m2ts", "evo", "divx", "mov", "qt",
                          "wmv", "3gp", "asf", "ogg", "ogm", "flv"});
    return WriteVersion("1021", dbver);
}

// Seek tables of files in storage groups are kept by their path below the
// group's directory, so they survive the group moving.
bool Step1027To1028(QString &dbver)
{
    LOG(VB_GENERAL, LOG_NOTICE, "Upgrading to ZorvVideo schema version 1028");
    LOG(VB_GENERAL, LOG_INFO,
        "Converting filenames in filemarkup table from absolute to relative "
        "paths.  This may take a long time if you have a large number of "
        "ZorvVideo seektables.");

    // Names are compared as bytes: the column's collation would take two
    // files that differ only in letter case for one and merge their
    // seek tables.
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec("SELECT DISTINCT CAST(filename AS BINARY) "
                    "FROM filemarkup"))
        return false;

    QStringList names;
    while (query.next())
        names << QString::fromUtf8(query.value(0).toByteArray());

    bool ok = true;
    for (const QString &name : names)
    {
        if (name.startsWith("dvd:"))
            continue;
        QString relative = StorageGroup::GetRelativePathname(name);
        if (relative.isEmpty() || relative == name)
            continue;

        MSqlQuery update(MSqlQuery::InitCon());
        update.prepare("UPDATE filemarkup SET filename = :RELPATH "
                       "WHERE BINARY filename = :FULLPATH");
        update.bindValue(":RELPATH", relative);
        update.bindValue(":FULLPATH", name);
        if (!update.exec())
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("ERROR converting '%1' to '%2' in filemarkup table.")
                    .arg(name, relative));
            ok = false;
        }
    }

    if (!ok)
        return false;
    return WriteVersion("1028", dbver);
}

bool Step1030To1031(QString &dbver)
{
    UpdateHashes();
    return WriteVersion("1031", dbver);
}

bool Step1031To1032(QString &dbver)
{
    const QString listing = "SHOW INDEX FROM videometadata";
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec(listing))
    {
        ReportStatementError("Unable to retrieve current indices on "
                             "videometadata.", listing, query);
    }
    else
    {
        while (query.next())
        {
            if (query.value(2).toString() != "title_2")
                continue;
            const QString dropIndex =
                "ALTER TABLE videometadata DROP INDEX title_2";
            MSqlQuery drop(MSqlQuery::InitCon());
            if (!drop.exec(dropIndex))
            {
                ReportStatementError("Unable to drop duplicate index on "
                                     "videometadata. Ignoring.", dropIndex,
                                     drop);
            }
            break;
        }
    }
    return WriteVersion("1032", dbver);
}

bool Step1033To1034(QString &dbver)
{
    AddInternalFileTypes({"ogv", "BDMV", "nut", "mxf", "m4v", "rm", "ts",
                          "swf", "f4v", "nuv"});
    return WriteVersion("1034", dbver);
}

struct VideoStep
{
    int                                from;
    QStringList                        statements;
    std::function<bool(QString &)>     custom;
};

QStringList DedupStatements(void)
{
    const char *const kLinks[][2] = {
        {"videometadatacast", "idcast"},
        {"videometadatagenre", "idgenre"},
        {"videometadatacountry", "idcountry"},
    };
    QStringList s;
    for (const auto &l : kLinks)
        s << QString("CREATE TEMPORARY TABLE bad_%1 AS SELECT * FROM %1")
                 .arg(l[0]);
    for (const auto &l : kLinks)
        s << QString("DELETE FROM %1").arg(l[0]);
    for (const auto &l : kLinks)
        s << QString("INSERT %1 SELECT idvideo, %2 FROM bad_%1 "
                     "GROUP BY idvideo, %2").arg(l[0], l[1]);
    for (const auto &l : kLinks)
        s << QString("DROP TEMPORARY TABLE bad_%1").arg(l[0]);
    for (const auto &l : kLinks)
        s << QString("ALTER TABLE %1 ADD UNIQUE INDEX (idvideo, %2)")
                 .arg(l[0], l[1]);
    return s;
}

const std::vector<VideoStep> &Steps(void)
{
    static const std::vector<VideoStep> steps = {
        {1016,
         {"ALTER TABLE dvdbookmark"
          " MODIFY serialid varbinary(16) NOT NULL default '',"
          " MODIFY name varbinary(32) default NULL",
          "ALTER TABLE dvdinput MODIFY v_format varbinary(16) default NULL",
          "ALTER TABLE dvdtranscode"
          " MODIFY name varbinary(128) NOT NULL,"
          " MODIFY codec varbinary(128) NOT NULL,"
          " MODIFY codec_param varbinary(128) default NULL,"
          " MODIFY tc_param varbinary(128) default NULL",
          "ALTER TABLE filemarkup MODIFY filename blob NOT NULL",
          "ALTER TABLE videocast MODIFY cast varbinary(128) NOT NULL",
          "ALTER TABLE videocategory"
          " MODIFY category varbinary(128) NOT NULL",
          "ALTER TABLE videocountry MODIFY country varbinary(128) NOT NULL",
          "ALTER TABLE videogenre MODIFY genre varbinary(128) NOT NULL",
          "ALTER TABLE videometadata"
          " MODIFY title varbinary(128) NOT NULL,"
          " MODIFY director varbinary(128) NOT NULL,"
          " MODIFY plot blob,"
          " MODIFY rating varbinary(128) NOT NULL,"
          " MODIFY inetref varbinary(255) NOT NULL,"
          " MODIFY filename blob NOT NULL,"
          " MODIFY coverfile blob NOT NULL,"
          " MODIFY playcommand varbinary(255) default NULL",
          "ALTER TABLE videotypes"
          " MODIFY extension varbinary(128) NOT NULL,"
          " MODIFY playcommand varbinary(255) NOT NULL"},
         {}},
        {1017,
         {"ALTER TABLE dvdbookmark DEFAULT CHARACTER SET default,"
          " MODIFY serialid varchar(16) CHARACTER SET utf8 NOT NULL"
          " default '',"
          " MODIFY name varchar(32) CHARACTER SET utf8 default NULL",
          "ALTER TABLE dvdinput DEFAULT CHARACTER SET default,"
          " MODIFY v_format varchar(16) CHARACTER SET utf8 default NULL",
          "ALTER TABLE dvdtranscode DEFAULT CHARACTER SET default,"
          " MODIFY name varchar(128) CHARACTER SET utf8 NOT NULL,"
          " MODIFY codec varchar(128) CHARACTER SET utf8 NOT NULL,"
          " MODIFY codec_param varchar(128) CHARACTER SET utf8"
          " default NULL,"
          " MODIFY tc_param varchar(128) CHARACTER SET utf8 default NULL",
          "ALTER TABLE filemarkup DEFAULT CHARACTER SET default,"
          " MODIFY filename text CHARACTER SET utf8 NOT NULL",
          "ALTER TABLE videocast DEFAULT CHARACTER SET default,"
          " MODIFY cast varchar(128) CHARACTER SET utf8 NOT NULL",
          "ALTER TABLE videocategory DEFAULT CHARACTER SET default,"
          " MODIFY category varchar(128) CHARACTER SET utf8 NOT NULL",
          "ALTER TABLE videocountry DEFAULT CHARACTER SET default,"
          " MODIFY country varchar(128) CHARACTER SET utf8 NOT NULL",
          "ALTER TABLE videogenre DEFAULT CHARACTER SET default,"
          " MODIFY genre varchar(128) CHARACTER SET utf8 NOT NULL",
          "ALTER TABLE videometadata DEFAULT CHARACTER SET default,"
          " MODIFY title varchar(128) CHARACTER SET utf8 NOT NULL,"
          " MODIFY director varchar(128) CHARACTER SET utf8 NOT NULL,"
          " MODIFY plot text CHARACTER SET utf8,"
          " MODIFY rating varchar(128) CHARACTER SET utf8 NOT NULL,"
          " MODIFY inetref varchar(255) CHARACTER SET utf8 NOT NULL,"
          " MODIFY filename text CHARACTER SET utf8 NOT NULL,"
          " MODIFY coverfile text CHARACTER SET utf8 NOT NULL,"
          " MODIFY playcommand varchar(255) CHARACTER SET utf8"
          " default NULL",
          "ALTER TABLE videometadatacast DEFAULT CHARACTER SET default",
          "ALTER TABLE videometadatacountry DEFAULT CHARACTER SET default",
          "ALTER TABLE videometadatagenre DEFAULT CHARACTER SET default",
          "ALTER TABLE videotypes DEFAULT CHARACTER SET default,"
          " MODIFY extension varchar(128) CHARACTER SET utf8 NOT NULL,"
          " MODIFY playcommand varchar(255) CHARACTER SET utf8 NOT NULL"},
         {}},
        {1018,
         {"DELETE FROM settings WHERE value IN ('MovieListCommandLine',"
          " 'MovieDataCommandLine', 'MoviePosterCommandLine')"
          " AND data LIKE '%imdb%'"},
         {}},
        {1019, {"ALTER TABLE videometadata ADD trailer TEXT"}, {}},
        {1020, {}, Step1020To1021},
        {1021,
         {"ALTER TABLE videometadata"
          " ADD host text CHARACTER SET utf8 NOT NULL"},
         {}},
        {1022,
         {"ALTER TABLE videometadata ADD screenshot TEXT",
          "ALTER TABLE videometadata ADD banner TEXT",
          "ALTER TABLE videometadata ADD fanart TEXT"},
         {}},
        {1023,
         {"ALTER TABLE videometadata ADD subtitle TEXT NOT NULL AFTER title",
          "ALTER TABLE videometadata ADD season SMALLINT UNSIGNED NOT NULL"
          " DEFAULT '0' AFTER length",
          "ALTER TABLE videometadata ADD episode SMALLINT UNSIGNED NOT NULL"
          " DEFAULT '0' AFTER season"},
         {}},
        {1024,
         {"ALTER TABLE videometadata ADD watched BOOL NOT NULL DEFAULT 0"
          " AFTER browse"},
         {}},
        {1025,
         {"ALTER TABLE videometadata ADD insertdate TIMESTAMP NULL"
          " DEFAULT CURRENT_TIMESTAMP AFTER fanart"},
         {}},
        {1026,
         {"DELETE FROM keybindings WHERE action = 'DELETE'"
          " AND context = 'Video'"},
         {}},
        {1027, {}, Step1027To1028},
        {1028,
         {"ALTER TABLE videometadata ADD releasedate DATE NOT NULL"
          " AFTER year",
          "ALTER TABLE videometadata ADD homepage TEXT NOT NULL"
          " AFTER inetref"},
         {}},
        {1029,
         {"ALTER TABLE videometadata ADD hash VARCHAR(128) NOT NULL"
          " AFTER filename"},
         {}},
        {1030, {}, Step1030To1031},
        {1031, {}, Step1031To1032},
        {1032, DedupStatements(), {}},
        {1033, {}, Step1033To1034},
        {1034,
         {"ALTER TABLE videometadata ADD tagline VARCHAR(255)"
          " AFTER subtitle"},
         {}},
        {1035,
         {"ALTER TABLE videometadata ADD processed BOOL NOT NULL DEFAULT 0"
          " AFTER watched"},
         {}},
        {1036,
         {"ALTER TABLE videometadata ADD studio VARCHAR(128)"
          " AFTER director"},
         {}},
        {1037,
         {"DELETE FROM videotypes WHERE extension = 'VIDEO_TS'",
          "DELETE FROM videotypes WHERE extension = 'BDMV'"},
         {}},
    };
    return steps;
}

QStringList InitialVideoStatements(void)
{
    QStringList list;
    for (const char *create : kVideoTables)
        list << QString::fromUtf8(create);

    const char *const kDvdInput[] = {
        "1,720,480,16,9,1,1,'ntsc'", "2,720,480,16,9,1,0,'ntsc'",
        "3,720,480,4,3,1,1,'ntsc'",  "4,720,480,4,3,1,0,'ntsc'",
        "5,720,576,16,9,3,1,'pal'",  "6,720,576,16,9,3,0,'pal'",
        "7,720,576,4,3,3,1,'pal'",   "8,720,576,4,3,3,0,'pal'",
    };
    for (const char *r : kDvdInput)
        list << QString("INSERT INTO dvdinput VALUES (%1)").arg(r);

    const char *const kDvdTranscode[] = {
        "1,1,'Good',2,1,16,16,0,0,2,0,0,0,0,0,32,32,8,8,'divx5',NULL,1618,NULL,NULL,0,NULL",
        "2,2,'Excellent',2,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,'divx5',NULL,0,NULL,NULL,1,NULL",
        "3,2,'Good',2,1,0,0,8,8,0,0,0,0,0,0,0,0,0,0,'divx5',NULL,1618,NULL,NULL,0,NULL",
        "4,2,'Medium',2,1,0,0,8,8,5,5,0,0,0,0,0,0,0,0,'divx5',NULL,1200,NULL,NULL,0,NULL",
        "5,3,'Good',2,1,0,0,0,0,0,0,0,0,2,0,80,80,8,8,'divx5',NULL,0,NULL,NULL,0,NULL",
        "6,4,'Excellent',2,1,0,0,0,0,0,0,0,0,2,0,0,0,0,0,'divx5',NULL,0,NULL,NULL,1,NULL",
        "7,4,'Good',2,1,0,0,8,8,0,2,0,0,0,0,0,0,0,0,'divx5',NULL,1618,NULL,NULL,0,NULL",
        "8,5,'Good',1,1,16,16,0,0,5,0,0,0,0,0,40,40,8,8,'divx5',NULL,1618,NULL,NULL,0,NULL",
        "9,6,'Good',1,1,0,0,16,16,5,0,0,0,0,0,0,0,0,0,'divx5',NULL,1618,NULL,NULL,0,NULL",
        "10,7,'Good',1,1,0,0,0,0,1,0,0,0,0,0,76,76,8,8,'divx5',NULL,1618,NULL,NULL,0,NULL",
        "11,8,'Good',1,1,0,0,0,0,1,0,0,0,0,0,0,0,0,0,'divx5',NULL,1618,NULL,NULL,0,NULL",
    };
    for (const char *r : kDvdTranscode)
        list << QString("INSERT INTO dvdtranscode VALUES (%1)").arg(r);

    struct VideoType { int id; const char *ext; const char *cmd; int ign; int def; };
    const VideoType kVideoTypes[] = {
        {1, "txt", "", 1, 0},          {2, "log", "", 1, 0},
        {3, "mpg", "Internal", 0, 0},  {4, "avi", "", 0, 1},
        {5, "vob", "Internal", 0, 0},  {6, "mpeg", "Internal", 0, 0},
        {8, "iso", "Internal", 0, 0},  {9, "img", "Internal", 0, 0},
        {10, "mkv", "Internal", 0, 0}, {11, "mp4", "Internal", 0, 0},
        {12, "m2ts", "Internal", 0, 0}, {13, "evo", "Internal", 0, 0},
        {14, "divx", "Internal", 0, 0}, {15, "mov", "Internal", 0, 0},
        {16, "qt", "Internal", 0, 0},  {17, "wmv", "Internal", 0, 0},
        {18, "3gp", "Internal", 0, 0}, {19, "asf", "Internal", 0, 0},
        {20, "ogg", "Internal", 0, 0}, {21, "ogm", "Internal", 0, 0},
        {22, "flv", "Internal", 0, 0}, {23, "ogv", "Internal", 0, 0},
        {25, "nut", "Internal", 0, 0}, {26, "mxf", "Internal", 0, 0},
        {27, "m4v", "Internal", 0, 0}, {28, "rm", "Internal", 0, 0},
        {29, "ts", "Internal", 0, 0},  {30, "swf", "Internal", 0, 0},
        {31, "f4v", "Internal", 0, 0}, {32, "nuv", "Internal", 0, 0},
    };
    for (const auto &v : kVideoTypes)
    {
        list << QString("INSERT INTO videotypes VALUES (%1,'%2','%3',%4,%5)")
                    .arg(v.id).arg(v.ext, v.cmd).arg(v.ign).arg(v.def);
    }
    return list;
}
} // namespace

bool InitializeVideoSchema(void)
{
    LOG(VB_GENERAL, LOG_NOTICE, "Inserting initial video database information.");

    QString dbver;
    return performActualUpdate(InitialVideoStatements(),
                               kCurrentVideoSchemaVersion, dbver,
                               kVersionSetting);
}

bool doUpgradeVideoDatabaseSchema(void)
{
    QString dbver = gCoreContext->GetSetting(kVersionSetting, "");
    if (dbver == kCurrentVideoSchemaVersion)
        return true;

    QString olddbver = gCoreContext->GetSetting("VideoDBSchemaVer", "");
    QString dvddbver = gCoreContext->GetSetting("DVDDBSchemaVer", "");
    if (dbver.isEmpty() && olddbver.isEmpty() && dvddbver.isEmpty())
    {
        if (!InitializeVideoSchema())
            return false;
        dbver = gCoreContext->GetSetting(kVersionSetting, "");
    }

    bool isNumber = false;
    int version = dbver.toInt(&isNumber);
    if (dbver.isEmpty() || !isNumber ||
        version < kMinimumVideoSchemaVersion.toInt())
    {
        LOG(VB_GENERAL, LOG_ERR, "Unrecognized video database schema "
                                 "version. Unable to upgrade database.");
        LOG(VB_GENERAL, LOG_ERR,
            QString("zorvvideo.DBSchemaVer: '%1', VideoDBSchemaVer: '%2', "
                    "DVDDBSchemaVer: '%3'")
                .arg(dbver, olddbver, dvddbver));
        return false;
    }

    for (const VideoStep &step : Steps())
    {
        if (dbver != QString::number(step.from))
            continue;
        bool ok = step.custom
            ? step.custom(dbver)
            : performActualUpdate(step.statements,
                                  QString::number(step.from + 1), dbver,
                                  kVersionSetting);
        if (!ok)
            return false;
    }
    return true;
}

void AddVideoFileType(const QString &extension, const QString &playCommand,
                      bool ignore, bool useDefault)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT * FROM videotypes "
                  "WHERE LOWER(extension) = LOWER(:EXTENSION) LIMIT 1");
    query.bindValue(":EXTENSION", extension);
    if (!query.exec() || query.next())
        return;

    query.prepare("INSERT INTO videotypes (extension, playcommand, f_ignore, "
                  "use_default) VALUES (:EXT, :PLAYCMD, :IGNORED, "
                  ":USEDEFAULT)");
    query.bindValue(":EXT", extension);
    query.bindValue(":PLAYCMD", playCommand);
    query.bindValue(":IGNORED", ignore ? 1 : 0);
    query.bindValue(":USEDEFAULT", useDefault ? 1 : 0);
    if (!query.exec())
    {
        ZorvDB::DBError(QCoreApplication::translate(
                            "VideoDBCheck",
                            "Error: failed to add new file type '%1'")
                            .arg(extension),
                        query);
    }
}

void UpdateHashes(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT filename, host FROM videometadata "
                  "WHERE hash = :HASH");
    query.bindValue(":HASH", "");
    if (!query.exec() || query.size() <= 0)
        return;

    while (query.next())
    {
        QString filename = query.value(0).toString();
        QString host = query.value(1).toString();

        QString hash;
        if (!host.isEmpty())
        {
            hash = RemoteFile::GetFileHash(
                MakeStorageGroupURL("Videos", host, filename));
        }
        else
        {
            hash = FileHash(filename);
        }
        if (hash == "NULL")
            hash = QString();

        MSqlQuery update(MSqlQuery::InitCon());
        // As read, byte for byte: names that differ only in letter case
        // are different files with hashes of their own.
        update.prepare("UPDATE videometadata SET hash = :HASH "
                       "WHERE BINARY filename = :FILENAME "
                       "AND BINARY host = :HOST");
        update.bindValue(":HASH", hash);
        update.bindValue(":FILENAME", filename);
        update.bindValue(":HOST", host);
        if (!update.exec())
        {
            ZorvDB::DBError(QCoreApplication::translate(
                                "VideoDBCheck",
                                "Error: failed to hash file '%1'")
                                .arg(filename),
                            update);
        }
        else
        {
            LOG(VB_GENERAL, LOG_INFO,
                QString("Hash (%1) generated for file (%2)")
                    .arg(hash, filename));
        }
    }
}
