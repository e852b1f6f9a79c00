#ifndef VIDEOSCHEMAUTIL_H
#define VIDEOSCHEMAUTIL_H

// Made-up video libraries of the library's own schema versions, and the
// tables a new library is expected to have.

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <QStringList>

#include <vector>

#include "schemachecktable.h"
#include "schematesthelpers.h"
#include "core/zorvcorecontext.h"

namespace videoschema
{
using schematest::Exec;
using schematest::Rows;
using schematest::Value;

// The tables a new video library gets.
inline QStringList NewLibraryTableNames(void)
{
    return {"dvdinput",      "dvdtranscode",        "filemarkup",
            "videocast",     "videocategory",       "videocountry",
            "videogenre",    "videometadata",       "videometadatacast",
            "videometadatacountry", "videometadatagenre", "videotypes"};
}

// The documented tables of a new video library: those of the current
// schema, less the columns that the TV schema added to videometadata after
// it took the library over.
inline std::vector<CheckTable> NewLibraryTables(void)
{
    const QStringList names = NewLibraryTableNames();
    const QSet<QString> laterColumns {"collectionref", "playcount",
                                      "contenttype"};
    std::vector<CheckTable> tables;
    for (CheckTable t : ExpectedTables())
    {
        if (!names.contains(t.name))
            continue;
        if (QString(t.name) == "videometadata")
        {
            std::vector<CheckColumn> kept;
            for (const CheckColumn &c : t.columns)
            {
                if (!laterColumns.contains(c.name))
                    kept.push_back(c);
            }
            t.columns = kept;
        }
        tables.push_back(t);
    }
    return tables;
}

// Differences between the video tables of the suite's database and those
// of a new library; tables that are no part of the library are left out.
inline QStringList CompareWithNewLibrary(const DatabaseParams &params)
{
    schematest::OtherClient client(params);
    QStringList problems;
    const QStringList all = CompareWithSchema(client.Db(),
                                              params.databaseName,
                                              NewLibraryTables());
    for (const QString &p : all)
    {
        if (!p.startsWith("unexpected table "))
            problems << p;
    }
    return problems;
}

// The library's tables as its version 1016 had them. They were made with
// the server's default character set, latin1, while clients wrote UTF-8:
// the steps to 1018 fix that by way of binary columns.
inline QStringList Library1016Tables(void)
{
    return {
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
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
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
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE filemarkup (
  filename text NOT NULL,
  mark mediumint(8) unsigned NOT NULL DEFAULT '0',
  `offset` bigint(20) unsigned DEFAULT NULL,
  type tinyint(4) NOT NULL DEFAULT '0',
  KEY filename (filename(255))
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videocast (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  cast varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videocategory (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  category varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videocountry (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  country varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videogenre (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  genre varchar(128) NOT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        // title_2 is the duplicate index that step 1031 to 1032 drops.
        R"(CREATE TABLE videometadata (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  title varchar(128) NOT NULL,
  director varchar(128) NOT NULL,
  plot text,
  rating varchar(128) NOT NULL,
  inetref varchar(255) NOT NULL,
  year int(10) unsigned NOT NULL,
  userrating float NOT NULL,
  length int(10) unsigned NOT NULL,
  showlevel int(10) unsigned NOT NULL,
  filename text NOT NULL,
  coverfile text NOT NULL,
  childid int(11) NOT NULL DEFAULT '-1',
  browse tinyint(1) NOT NULL DEFAULT '1',
  playcommand varchar(255) DEFAULT NULL,
  category int(10) unsigned NOT NULL DEFAULT '0',
  PRIMARY KEY (intid),
  KEY director (director),
  KEY title (title),
  KEY title_2 (title)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videometadatacast (
  idvideo int(10) unsigned NOT NULL,
  idcast int(10) unsigned NOT NULL
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videometadatacountry (
  idvideo int(10) unsigned NOT NULL,
  idcountry int(10) unsigned NOT NULL,
  KEY idvideo (idvideo),
  KEY idcountry (idcountry)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videometadatagenre (
  idvideo int(10) unsigned NOT NULL,
  idgenre int(10) unsigned NOT NULL,
  KEY idvideo (idvideo),
  KEY idgenre (idgenre)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
        R"(CREATE TABLE videotypes (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  extension varchar(128) NOT NULL,
  playcommand varchar(255) NOT NULL,
  f_ignore tinyint(1) DEFAULT NULL,
  use_default tinyint(1) DEFAULT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
    };
}

// Tables of the rest of the database that the library's steps touch, as
// the TV schema of the time had them.
inline QStringList NeighbourTables(void)
{
    return {
        R"(CREATE TABLE settings (
  value varchar(128) NOT NULL DEFAULT '',
  data text,
  hostname varchar(64) DEFAULT NULL,
  KEY value (value,hostname)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
        R"(CREATE TABLE keybindings (
  context varchar(32) NOT NULL DEFAULT '',
  action varchar(32) NOT NULL DEFAULT '',
  description varchar(255) DEFAULT NULL,
  keylist varchar(128) DEFAULT NULL,
  hostname varchar(64) NOT NULL DEFAULT '',
  PRIMARY KEY (context,action,hostname)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
        R"(CREATE TABLE storagegroup (
  id int(11) NOT NULL AUTO_INCREMENT,
  groupname varchar(32) NOT NULL,
  hostname varchar(64) NOT NULL DEFAULT '',
  dirname varchar(235) CHARACTER SET utf8 COLLATE utf8_bin NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  UNIQUE KEY grouphostdir (groupname,hostname,dirname),
  KEY hostname (hostname)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",
        R"(CREATE TABLE dvdbookmark (
  serialid varchar(16) NOT NULL DEFAULT '',
  name varchar(32) DEFAULT NULL,
  title smallint(6) NOT NULL DEFAULT '0',
  audionum tinyint(4) NOT NULL DEFAULT '-1',
  subtitlenum tinyint(4) NOT NULL DEFAULT '-1',
  framenum bigint(20) NOT NULL DEFAULT '0',
  timestamp timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  PRIMARY KEY (serialid)
) ENGINE=MyISAM DEFAULT CHARSET=latin1)",
    };
}

// An SQL expression that stores the UTF-8 bytes of text unchanged in a
// latin1 column, as the clients of the time did.
inline QString AsLatin1Bytes(const QString &text)
{
    return QString("CONVERT(X'%1' USING latin1)")
        .arg(QString::fromLatin1(text.toUtf8().toHex()));
}

// Sets the library's version setting to a single global row.
inline void SetVideoVersion(const QString &version)
{
    Exec("DELETE FROM settings WHERE value = 'zorvvideo.DBSchemaVer'");
    MSqlQuery q(MSqlQuery::InitCon());
    q.prepare("INSERT INTO settings (value, data, hostname) "
              "VALUES ('zorvvideo.DBSchemaVer', :V, NULL)");
    q.bindValue(":V", version);
    EXPECT_TRUE(q.exec());
}

inline QStringList VideoVersionRows(void)
{
    return Rows("SELECT data, hostname FROM settings "
                "WHERE value = 'zorvvideo.DBSchemaVer' ORDER BY hostname");
}

// A suite database of its own whose settings are read from the database
// each time, as they are while the schema upgrade runs.
class VideoSchemaTestBase : public schematest::SchemaTestBase
{
  public:
    static void SetUpTestSuite(void)
    {
        schematest::SchemaTestBase::SetUpTestSuite();
        if (!Available())
            return;
        // Suites fill their database before the first test's SetUp, and
        // settings are read from a database of a single table there.
        ZorvDB *zdb = GetZorvDB();
        zdb->IgnoreDatabase(false);
        zdb->SetHaveDBConnection(true);
        zdb->SetHaveSchema(true);
        gCoreContext->ActivateSettingsCache(false);
    }
    static void TearDownTestSuite(void)
    {
        if (gCoreContext)
            gCoreContext->ActivateSettingsCache(true);
        schematest::SchemaTestBase::TearDownTestSuite();
    }
};
} // namespace videoschema

#endif // VIDEOSCHEMAUTIL_H
