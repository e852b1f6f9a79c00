// The TV tables as the schema documents them at version 1307, column by
// column, with the changes of the steps to 1317 applied in
// ExpectedTables(). Kept apart from the library's statements on purpose:
// a mistake in one is caught by the other.

#include "schemachecktable.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

namespace
{
// Type, null, default and other as the documentation writes them: a
// default of none means none is given; quoted texts as written.
const std::vector<CheckTable> kTables1307 = {
    {"program",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"endtime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"title", "varchar(128)", false, "''", ""},
      {"subtitle", "varchar(128)", false, "''", ""},
      {"description", "varchar(16000)", false, "''", ""},
      {"category", "varchar(64)", false, "''", ""},
      {"category_type", "varchar(64)", false, "''", ""},
      {"airdate", "year(4)", false, "'0000'", ""},
      {"stars", "float", false, "'0'", ""},
      {"previouslyshown", "tinyint(4)", false, "'0'", ""},
      {"title_pronounce", "varchar(128)", false, "''", ""},
      {"stereo", "tinyint(1)", false, "'0'", ""},
      {"subtitled", "tinyint(1)", false, "'0'", ""},
      {"hdtv", "tinyint(1)", false, "'0'", ""},
      {"closecaptioned", "tinyint(1)", false, "'0'", ""},
      {"partnumber", "int(11)", false, "'0'", ""},
      {"parttotal", "int(11)", false, "'0'", ""},
      {"seriesid", "varchar(64)", false, "''", ""},
      {"originalairdate", "date", true, "NULL", ""},
      {"showtype", "varchar(30)", false, "''", ""},
      {"colorcode", "varchar(20)", false, "''", ""},
      {"syndicatedepisodenumber", "varchar(20)", false, "''", ""},
      {"programid", "varchar(64)", false, "''", ""},
      {"manualid", "int(10) unsigned", false, "'0'", ""},
      {"generic", "tinyint(1)", true, "'0'", ""},
      {"listingsource", "int(11)", false, "'0'", ""},
      {"first", "tinyint(1)", false, "'0'", ""},
      {"last", "tinyint(1)", false, "'0'", ""},
      {"audioprop", "set('STEREO', 'MONO', 'SURROUND', 'DOLBY', 'HARDHEAR', 'VISUALIMPAIR')", false, "none", ""},
      {"subtitletypes", "set('HARDHEAR', 'NORMAL', 'ONSCREEN', 'SIGNED')", false, "none", ""},
      {"videoprop", "set('HDTV', 'WIDESCREEN', 'AVC')", false, "none", ""},
     },
     "primary key (chanid, starttime, manualid); index `endtime` (endtime); index `title` (title); index `title_pronounce` (title_pronounce); index `seriesid` (seriesid); index `id_start_end` (chanid, starttime, endtime); index `program_manualid` (manualid); index `previouslyshown` (previouslyshown); index `programid` (programid, starttime); index `starttime` (starttime); index `subtitle` (subtitle); index `description` (description(255))."},
    {"programgenres",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"relevance", "char(1)", false, "''", ""},
      {"genre", "varchar(30)", true, "NULL", ""},
     },
     "primary key (chanid, starttime, relevance); index `genre` (genre)."},
    {"programrating",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"system", "varchar(8)", true, "NULL", ""},
      {"rating", "varchar(16)", true, "NULL", ""},
     },
     "unique index `chanid` (chanid, starttime, system, rating); index `starttime` (starttime, system)."},
    {"credits",
     {
      {"person", "mediumint(8) unsigned", false, "'0'", ""},
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"role", "set('actor', 'director', 'producer', 'executive_producer', 'writer', 'guest_star', 'host', 'adapter', 'presenter', 'commentator', 'guest')", false, "''", ""},
     },
     "unique index `chanid` (chanid, starttime, person, role); index `person` (person, role)."},
    {"people",
     {
      {"person", "mediumint(8) unsigned", false, "none", "AUTO_INCREMENT"},
      {"name", "varchar(128)", false, "''", "CHARACTER SET utf8 COLLATE utf8_bin"},
     },
     "primary key (person); unique index `name` (name(41))."},
    {"oldprogram",
     {
      {"oldtitle", "varchar(128)", false, "''", "CHARACTER SET utf8 COLLATE utf8_bin"},
      {"airdate", "datetime", false, "'0000-00-00 00:00:00'", ""},
     },
     "primary key (oldtitle)."},
    {"eit_cache",
     {
      {"chanid", "int(10)", false, "none", ""},
      {"eventid", "int(10) unsigned", false, "'0'", ""},
      {"tableid", "tinyint(3) unsigned", false, "none", ""},
      {"version", "tinyint(3) unsigned", false, "none", ""},
      {"endtime", "int(10) unsigned", false, "none", ""},
      {"status", "tinyint(4)", false, "'0'", ""},
     },
     "primary key (chanid, eventid, status)."},
    {"record",
     {
      {"recordid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"type", "int(10) unsigned", false, "'0'", ""},
      {"chanid", "int(10) unsigned", true, "NULL", ""},
      {"starttime", "time", false, "'00:00:00'", ""},
      {"startdate", "date", false, "'0000-00-00'", ""},
      {"endtime", "time", false, "'00:00:00'", ""},
      {"enddate", "date", false, "'0000-00-00'", ""},
      {"title", "varchar(128)", false, "''", ""},
      {"subtitle", "varchar(128)", false, "''", ""},
      {"description", "varchar(16000)", false, "''", ""},
      {"season", "smallint(5)", false, "none", ""},
      {"episode", "smallint(5)", false, "none", ""},
      {"category", "varchar(64)", false, "''", ""},
      {"profile", "varchar(128)", false, "'Default'", ""},
      {"recpriority", "int(10)", false, "'0'", ""},
      {"autoexpire", "int(11)", false, "'0'", ""},
      {"maxepisodes", "int(11)", false, "'0'", ""},
      {"maxnewest", "int(11)", false, "'0'", ""},
      {"startoffset", "int(11)", false, "'0'", ""},
      {"endoffset", "int(11)", false, "'0'", ""},
      {"recgroup", "varchar(32)", false, "'Default'", ""},
      {"dupmethod", "int(11)", false, "'6'", ""},
      {"dupin", "int(11)", false, "'15'", ""},
      {"station", "varchar(20)", false, "''", ""},
      {"seriesid", "varchar(40)", false, "''", ""},
      {"programid", "varchar(40)", false, "''", ""},
      {"inetref", "varchar(40)", false, "none", ""},
      {"search", "int(10) unsigned", false, "'0'", ""},
      {"autotranscode", "tinyint(1)", false, "'0'", ""},
      {"autocommflag", "tinyint(1)", false, "'0'", ""},
      {"autouserjob1", "tinyint(1)", false, "'0'", ""},
      {"autouserjob2", "tinyint(1)", false, "'0'", ""},
      {"autouserjob3", "tinyint(1)", false, "'0'", ""},
      {"autouserjob4", "tinyint(1)", false, "'0'", ""},
      {"autometadata", "tinyint(1)", false, "'0'", ""},
      {"findday", "tinyint(4)", false, "'0'", ""},
      {"findtime", "time", false, "'00:00:00'", ""},
      {"findid", "int(11)", false, "'0'", ""},
      {"inactive", "tinyint(1)", false, "'0'", ""},
      {"parentid", "int(11)", false, "'0'", ""},
      {"transcoder", "int(11)", false, "'0'", ""},
      {"playgroup", "varchar(32)", false, "'Default'", ""},
      {"prefinput", "int(10)", false, "'0'", ""},
      {"next_record", "datetime", false, "none", ""},
      {"last_record", "datetime", false, "none", ""},
      {"last_delete", "datetime", false, "none", ""},
      {"storagegroup", "varchar(32)", false, "'Default'", ""},
      {"avg_delay", "int(11)", false, "'100'", ""},
      {"filter", "int(10) unsigned", false, "'0'", ""},
     },
     "primary key (recordid); index `chanid` (chanid, starttime); index `title` (title); index `seriesid` (seriesid); index `programid` (programid); index `maxepisodes` (maxepisodes); index `search` (search); index `type` (type)."},
    {"recordmatch",
     {
      {"recordid", "int(10) unsigned", false, "none", ""},
      {"chanid", "int(10) unsigned", false, "none", ""},
      {"starttime", "datetime", false, "none", ""},
      {"manualid", "int(10) unsigned", false, "none", ""},
      {"oldrecduplicate", "tinyint(1)", true, "NULL", ""},
      {"recduplicate", "tinyint(1)", true, "NULL", ""},
      {"findduplicate", "tinyint(1)", true, "NULL", ""},
      {"oldrecstatus", "int(11)", true, "NULL", ""},
      {"findid", "int(11)", false, "'0'", ""},
     },
     "unique index `recordid` (recordid, chanid, starttime); index `chanid` (chanid, starttime, manualid); index `recordid_2` (recordid, findid)."},
    {"recordfilter",
     {
      {"filterid", "int(10) unsigned", false, "none", ""},
      {"description", "varchar(64)", true, "NULL", ""},
      {"clause", "varchar(256)", true, "NULL", ""},
      {"newruledefault", "tinyint(1)", true, "'0'", ""},
     },
     "primary key (filterid)."},
    {"customexample",
     {
      {"rulename", "varchar(64)", false, "none", ""},
      {"fromclause", "varchar(10000)", false, "''", ""},
      {"whereclause", "varchar(10000)", false, "''", ""},
      {"search", "tinyint(4)", false, "'0'", ""},
     },
     "primary key (rulename)."},
    {"powerpriority",
     {
      {"priorityname", "varchar(64)", false, "none", "CHARACTER SET utf8 COLLATE utf8_bin"},
      {"recpriority", "int(10)", false, "'0'", ""},
      {"selectclause", "varchar(16000)", false, "''", ""},
     },
     "primary key (priorityname)."},
    {"keyword",
     {
      {"phrase", "varchar(128)", false, "''", "CHARACTER SET utf8 COLLATE utf8_bin"},
      {"searchtype", "int(10) unsigned", false, "'3'", ""},
     },
     "unique index `phrase` (phrase, searchtype)."},
    {"oldfind",
     {
      {"recordid", "int(11)", false, "'0'", ""},
      {"findid", "int(11)", false, "'0'", ""},
     },
     "primary key (recordid, findid)."},
    {"oldrecorded",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"endtime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"title", "varchar(128)", false, "''", ""},
      {"subtitle", "varchar(128)", false, "''", ""},
      {"description", "varchar(16000)", false, "''", ""},
      {"season", "smallint(5)", false, "none", ""},
      {"episode", "smallint(5)", false, "none", ""},
      {"category", "varchar(64)", false, "''", ""},
      {"seriesid", "varchar(40)", false, "''", ""},
      {"programid", "varchar(40)", false, "''", ""},
      {"inetref", "varchar(40)", false, "none", ""},
      {"findid", "int(11)", false, "'0'", ""},
      {"recordid", "int(11)", false, "'0'", ""},
      {"station", "varchar(20)", false, "''", ""},
      {"rectype", "int(10) unsigned", false, "'0'", ""},
      {"duplicate", "tinyint(1)", false, "'0'", ""},
      {"recstatus", "int(11)", false, "'0'", ""},
      {"reactivate", "smallint(6)", false, "'0'", ""},
      {"generic", "tinyint(1)", false, "none", ""},
      {"future", "tinyint(1)", false, "'0'", ""},
     },
     "primary key (station, starttime, title); index `endtime` (endtime); index `title` (title); index `seriesid` (seriesid); index `programid` (programid); index `recordid` (recordid); index `recstatus` (recstatus, programid, seriesid); index `recstatus_2` (recstatus, title, subtitle); index `future` (future); index `chanid` (chanid, starttime); index `subtitle` (subtitle); index `description` (description(255))."},
    {"recorded",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"endtime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"title", "varchar(128)", false, "''", ""},
      {"subtitle", "varchar(128)", false, "''", ""},
      {"description", "varchar(16000)", false, "''", ""},
      {"season", "smallint(5)", false, "none", ""},
      {"episode", "smallint(5)", false, "none", ""},
      {"category", "varchar(64)", false, "''", ""},
      {"hostname", "varchar(64)", false, "''", ""},
      {"bookmark", "tinyint(1)", false, "'0'", ""},
      {"editing", "int(10) unsigned", false, "'0'", ""},
      {"cutlist", "tinyint(1)", false, "'0'", ""},
      {"autoexpire", "int(11)", false, "'0'", ""},
      {"commflagged", "int(10) unsigned", false, "'0'", ""},
      {"recgroup", "varchar(32)", false, "'Default'", ""},
      {"recordid", "int(11)", true, "NULL", ""},
      {"seriesid", "varchar(40)", false, "''", ""},
      {"programid", "varchar(40)", false, "''", ""},
      {"inetref", "varchar(40)", false, "none", ""},
      {"lastmodified", "timestamp", false, "CURRENT_TIMESTAMP", "ON UPDATE CURRENT_TIMESTAMP"},
      {"filesize", "bigint(20)", false, "'0'", ""},
      {"stars", "float", false, "'0'", ""},
      {"previouslyshown", "tinyint(1)", true, "'0'", ""},
      {"originalairdate", "date", true, "NULL", ""},
      {"preserve", "tinyint(1)", false, "'0'", ""},
      {"findid", "int(11)", false, "'0'", ""},
      {"deletepending", "tinyint(1)", false, "'0'", ""},
      {"transcoder", "int(11)", false, "'0'", ""},
      {"timestretch", "float", false, "'1'", ""},
      {"recpriority", "int(11)", false, "'0'", ""},
      {"basename", "varchar(255)", false, "none", ""},
      {"progstart", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"progend", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"playgroup", "varchar(32)", false, "'Default'", ""},
      {"profile", "varchar(32)", false, "''", ""},
      {"duplicate", "tinyint(1)", false, "'0'", ""},
      {"transcoded", "tinyint(1)", false, "'0'", ""},
      {"watched", "tinyint(4)", false, "'0'", ""},
      {"storagegroup", "varchar(32)", false, "'Default'", ""},
      {"bookmarkupdate", "timestamp", false, "'0000-00-00 00:00:00'", ""},
     },
     "primary key (chanid, starttime); index `endtime` (endtime); index `seriesid` (seriesid); index `programid` (programid); index `title` (title); index `recordid` (recordid); index `deletepending` (deletepending, lastmodified); index `recgroup` (recgroup, endtime)."},
    {"recordedprogram",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"endtime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"title", "varchar(128)", false, "''", ""},
      {"subtitle", "varchar(128)", false, "''", ""},
      {"description", "varchar(16000)", false, "''", ""},
      {"category", "varchar(64)", false, "''", ""},
      {"category_type", "varchar(64)", false, "''", ""},
      {"airdate", "year(4)", false, "'0000'", ""},
      {"stars", "float unsigned", false, "'0'", ""},
      {"previouslyshown", "tinyint(4)", false, "'0'", ""},
      {"title_pronounce", "varchar(128)", false, "''", ""},
      {"stereo", "tinyint(1)", false, "'0'", ""},
      {"subtitled", "tinyint(1)", false, "'0'", ""},
      {"hdtv", "tinyint(1)", false, "'0'", ""},
      {"closecaptioned", "tinyint(1)", false, "'0'", ""},
      {"partnumber", "int(11)", false, "'0'", ""},
      {"parttotal", "int(11)", false, "'0'", ""},
      {"seriesid", "varchar(40)", false, "''", ""},
      {"originalairdate", "date", true, "NULL", ""},
      {"showtype", "varchar(30)", false, "''", ""},
      {"colorcode", "varchar(20)", false, "''", ""},
      {"syndicatedepisodenumber", "varchar(20)", false, "''", ""},
      {"programid", "varchar(40)", false, "''", ""},
      {"manualid", "int(10) unsigned", false, "'0'", ""},
      {"generic", "tinyint(1)", true, "'0'", ""},
      {"listingsource", "int(11)", false, "'0'", ""},
      {"first", "tinyint(1)", false, "'0'", ""},
      {"last", "tinyint(1)", false, "'0'", ""},
      {"audioprop", "set('STEREO', 'MONO', 'SURROUND', 'DOLBY', 'HARDHEAR', 'VISUALIMPAIR')", false, "none", ""},
      {"subtitletypes", "set('HARDHEAR', 'NORMAL', 'ONSCREEN', 'SIGNED')", false, "none", ""},
      {"videoprop", "set('HDTV', 'WIDESCREEN', 'AVC', '720', '1080', 'DAMAGED')", false, "none", ""},
     },
     "primary key (chanid, starttime, manualid); index `endtime` (endtime); index `title` (title); index `title_pronounce` (title_pronounce); index `seriesid` (seriesid); index `programid` (programid); index `id_start_end` (chanid, starttime, endtime)."},
    {"recordedrating",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"system", "varchar(8)", true, "NULL", ""},
      {"rating", "varchar(16)", true, "NULL", ""},
     },
     "unique index `chanid` (chanid, starttime, system, rating); index `starttime` (starttime, system)."},
    {"recordedcredits",
     {
      {"person", "mediumint(8) unsigned", false, "'0'", ""},
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"role", "set('actor', 'director', 'producer', 'executive_producer', 'writer', 'guest_star', 'host', 'adapter', 'presenter', 'commentator', 'guest')", false, "''", ""},
     },
     "unique index `chanid` (chanid, starttime, person, role); index `person` (person, role)."},
    {"recordedfile",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"basename", "varchar(128)", false, "''", ""},
      {"filesize", "bigint(20)", false, "'0'", ""},
      {"width", "smallint(5) unsigned", false, "'0'", ""},
      {"height", "smallint(5) unsigned", false, "'0'", ""},
      {"fps", "float(6,3)", false, "'0.000'", ""},
      {"aspect", "float(8,6)", false, "'0.000000'", ""},
      {"audio_sample_rate", "smallint(5) unsigned", false, "'0'", ""},
      {"audio_bits_per_sample", "smallint(5) unsigned", false, "'0'", ""},
      {"audio_channels", "tinyint(3) unsigned", false, "'0'", ""},
      {"audio_type", "varchar(255)", false, "''", ""},
      {"video_type", "varchar(255)", false, "''", ""},
      {"comment", "varchar(255)", false, "''", ""},
      {"hostname", "varchar(64)", false, "none", ""},
      {"storagegroup", "varchar(32)", false, "none", ""},
      {"id", "int(11)", false, "none", "AUTO_INCREMENT"},
     },
     "primary key (id); unique index `chanid` (chanid, starttime, basename); index `basename` (basename)."},
    {"recordedmarkup",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"mark", "mediumint(8) unsigned", false, "'0'", ""},
      {"type", "tinyint(4)", false, "'0'", ""},
      {"data", "int(11) unsigned", true, "NULL", ""},
     },
     "primary key (chanid, starttime, type, mark)."},
    {"recordedseek",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"mark", "mediumint(8) unsigned", false, "'0'", ""},
      {"offset", "bigint(20) unsigned", false, "none", ""},
      {"type", "tinyint(4)", false, "'0'", ""},
     },
     "primary key (chanid, starttime, type, mark)."},
    {"recordedartwork",
     {
      {"inetref", "varchar(255)", false, "none", ""},
      {"season", "smallint(5)", false, "none", ""},
      {"host", "text", false, "none", ""},
      {"coverart", "text", false, "none", ""},
      {"fanart", "text", false, "none", ""},
      {"banner", "text", false, "none", ""},
     },
     "none."},
    {"recgrouppassword",
     {
      {"recgroup", "varchar(32)", false, "''", "CHARACTER SET utf8 COLLATE utf8_bin"},
      {"password", "varchar(10)", false, "''", ""},
     },
     "primary key (recgroup)."},
    {"inuseprograms",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"recusage", "varchar(128)", false, "''", ""},
      {"lastupdatetime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"hostname", "varchar(64)", false, "''", ""},
      {"rechost", "varchar(64)", false, "none", ""},
      {"recdir", "varchar(255)", false, "''", ""},
     },
     "index `chanid` (chanid, starttime); index `recusage` (recusage, lastupdatetime)."},
    {"tvchain",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"chainid", "varchar(128)", false, "''", ""},
      {"chainpos", "int(10)", false, "'0'", ""},
      {"discontinuity", "tinyint(1)", false, "'0'", ""},
      {"watching", "int(10)", false, "'0'", ""},
      {"hostprefix", "varchar(128)", false, "''", ""},
      {"cardtype", "varchar(32)", false, "'V4L'", ""},
      {"input", "varchar(32)", false, "''", ""},
      {"channame", "varchar(32)", false, "''", ""},
      {"endtime", "datetime", false, "'0000-00-00 00:00:00'", ""},
     },
     "primary key (chanid, starttime)."},
    {"jobqueue",
     {
      {"id", "int(11)", false, "none", "AUTO_INCREMENT"},
      {"chanid", "int(10)", false, "'0'", ""},
      {"starttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"inserttime", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"type", "int(11)", false, "'0'", ""},
      {"cmds", "int(11)", false, "'0'", ""},
      {"flags", "int(11)", false, "'0'", ""},
      {"status", "int(11)", false, "'0'", ""},
      {"statustime", "timestamp", false, "CURRENT_TIMESTAMP", "ON UPDATE CURRENT_TIMESTAMP"},
      {"hostname", "varchar(64)", false, "''", ""},
      {"args", "blob", false, "none", ""},
      {"comment", "varchar(128)", false, "''", ""},
      {"schedruntime", "datetime", false, "'2007-01-01 00:00:00'", ""},
     },
     "primary key (id); unique index `chanid` (chanid, starttime, type, inserttime)."},
    {"playgroup",
     {
      {"name", "varchar(32)", false, "''", ""},
      {"titlematch", "varchar(255)", false, "''", ""},
      {"skipahead", "int(11)", false, "'0'", ""},
      {"skipback", "int(11)", false, "'0'", ""},
      {"timestretch", "int(11)", false, "'0'", ""},
      {"jump", "int(11)", false, "'0'", ""},
     },
     "primary key (name)."},
    {"livestream",
     {
      {"id", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"width", "int(10) unsigned", false, "none", ""},
      {"height", "int(10) unsigned", false, "none", ""},
      {"bitrate", "int(10) unsigned", false, "none", ""},
      {"audiobitrate", "int(10) unsigned", false, "none", ""},
      {"samplerate", "int(10) unsigned", false, "none", ""},
      {"audioonlybitrate", "int(10) unsigned", false, "none", ""},
      {"segmentsize", "int(10) unsigned", false, "'10'", ""},
      {"maxsegments", "int(10) unsigned", false, "'0'", ""},
      {"startsegment", "int(10) unsigned", false, "'0'", ""},
      {"currentsegment", "int(10) unsigned", false, "'0'", ""},
      {"segmentcount", "int(10) unsigned", false, "'0'", ""},
      {"percentcomplete", "int(10) unsigned", false, "'0'", ""},
      {"created", "datetime", false, "none", ""},
      {"lastmodified", "datetime", false, "none", ""},
      {"relativeurl", "varchar(512)", false, "none", ""},
      {"fullurl", "varchar(1024)", false, "none", ""},
      {"status", "int(10) unsigned", false, "'0'", ""},
      {"statusmessage", "varchar(256)", false, "none", ""},
      {"sourcefile", "varchar(512)", false, "none", ""},
      {"sourcehost", "varchar(64)", false, "none", ""},
      {"sourcewidth", "int(10) unsigned", false, "'0'", ""},
      {"sourceheight", "int(10) unsigned", false, "'0'", ""},
      {"outdir", "varchar(256)", false, "none", ""},
      {"outbase", "varchar(128)", false, "none", ""},
     },
     "primary key (id)."},
    {"capturecard",
     {
      {"cardid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"videodevice", "varchar(128)", true, "NULL", ""},
      {"audiodevice", "varchar(128)", true, "NULL", ""},
      {"vbidevice", "varchar(128)", true, "NULL", ""},
      {"cardtype", "varchar(32)", true, "'V4L'", ""},
      {"defaultinput", "varchar(32)", true, "'Television'", ""},
      {"audioratelimit", "int(11)", true, "NULL", ""},
      {"hostname", "varchar(64)", true, "NULL", ""},
      {"dvb_swfilter", "int(11)", true, "'0'", ""},
      {"dvb_sat_type", "int(11)", false, "'0'", ""},
      {"dvb_wait_for_seqstart", "int(11)", false, "'1'", ""},
      {"skipbtaudio", "tinyint(1)", true, "'0'", ""},
      {"dvb_on_demand", "tinyint(4)", false, "'0'", ""},
      {"dvb_diseqc_type", "smallint(6)", true, "NULL", ""},
      {"firewire_speed", "int(10) unsigned", false, "'0'", ""},
      {"firewire_model", "varchar(32)", true, "NULL", ""},
      {"firewire_connection", "int(10) unsigned", false, "'0'", ""},
      {"signal_timeout", "int(11)", false, "'1000'", ""},
      {"channel_timeout", "int(11)", false, "'3000'", ""},
      {"dvb_tuning_delay", "int(10) unsigned", false, "'0'", ""},
      {"contrast", "int(11)", false, "'0'", ""},
      {"brightness", "int(11)", false, "'0'", ""},
      {"colour", "int(11)", false, "'0'", ""},
      {"hue", "int(11)", false, "'0'", ""},
      {"diseqcid", "int(10) unsigned", true, "NULL", ""},
      {"dvb_eitscan", "tinyint(1)", false, "'1'", ""},
     },
     "primary key (cardid)."},
    {"cardinput",
     {
      {"cardinputid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"cardid", "int(10) unsigned", false, "'0'", ""},
      {"sourceid", "int(10) unsigned", false, "'0'", ""},
      {"inputname", "varchar(32)", false, "''", ""},
      {"externalcommand", "varchar(128)", true, "NULL", ""},
      {"changer_device", "varchar(128)", true, "NULL", ""},
      {"changer_model", "varchar(128)", true, "NULL", ""},
      {"tunechan", "varchar(10)", true, "NULL", ""},
      {"startchan", "varchar(10)", true, "NULL", ""},
      {"displayname", "varchar(64)", false, "''", ""},
      {"dishnet_eit", "tinyint(1)", false, "'0'", ""},
      {"recpriority", "int(11)", false, "'0'", ""},
      {"quicktune", "tinyint(4)", false, "'0'", ""},
      {"schedorder", "int(10) unsigned", false, "'0'", ""},
      {"livetvorder", "int(10) unsigned", false, "'0'", ""},
     },
     "primary key (cardinputid)."},
    {"inputgroup",
     {
      {"cardinputid", "int(10) unsigned", false, "none", ""},
      {"inputgroupid", "int(10) unsigned", false, "none", ""},
      {"inputgroupname", "varchar(32)", false, "none", ""},
     },
     "none."},
    {"videosource",
     {
      {"sourceid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"name", "varchar(128)", false, "''", ""},
      {"xmltvgrabber", "varchar(128)", true, "NULL", ""},
      {"userid", "varchar(128)", false, "''", ""},
      {"freqtable", "varchar(16)", false, "'default'", ""},
      {"lineupid", "varchar(64)", true, "NULL", ""},
      {"password", "varchar(64)", true, "NULL", ""},
      {"useeit", "smallint(6)", false, "'0'", ""},
      {"configpath", "varchar(4096)", true, "NULL", ""},
      {"dvb_nit_id", "int(6)", true, "'-1'", ""},
     },
     "primary key (sourceid); unique index `name` (name)."},
    {"channel",
     {
      {"chanid", "int(10) unsigned", false, "'0'", ""},
      {"channum", "varchar(10)", false, "''", ""},
      {"freqid", "varchar(10)", true, "NULL", ""},
      {"sourceid", "int(10) unsigned", true, "NULL", ""},
      {"callsign", "varchar(20)", false, "''", ""},
      {"name", "varchar(64)", false, "''", ""},
      {"icon", "varchar(255)", false, "''", ""},
      {"finetune", "int(11)", true, "NULL", ""},
      {"videofilters", "varchar(255)", false, "''", ""},
      {"xmltvid", "varchar(255)", false, "''", ""},
      {"recpriority", "int(10)", false, "'0'", ""},
      {"contrast", "int(11)", true, "'32768'", ""},
      {"brightness", "int(11)", true, "'32768'", ""},
      {"colour", "int(11)", true, "'32768'", ""},
      {"hue", "int(11)", true, "'32768'", ""},
      {"tvformat", "varchar(10)", false, "'Default'", ""},
      {"visible", "tinyint(1)", false, "'1'", ""},
      {"outputfilters", "varchar(255)", false, "''", ""},
      {"useonairguide", "tinyint(1)", true, "'0'", ""},
      {"mplexid", "smallint(6)", true, "NULL", ""},
      {"serviceid", "mediumint(8) unsigned", true, "NULL", ""},
      {"tmoffset", "int(11)", false, "'0'", ""},
      {"atsc_major_chan", "int(10) unsigned", false, "'0'", ""},
      {"atsc_minor_chan", "int(10) unsigned", false, "'0'", ""},
      {"last_record", "datetime", false, "none", ""},
      {"default_authority", "varchar(32)", false, "''", ""},
      {"commmethod", "int(11)", false, "'-1'", ""},
      {"iptvid", "smallint(6) unsigned", true, "NULL", ""},
     },
     "primary key (chanid); index `channel_src` (channum, sourceid); index `sourceid` (sourceid, xmltvid, chanid); index `visible` (visible)."},
    {"channelgroup",
     {
      {"id", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"chanid", "int(11) unsigned", false, "'0'", ""},
      {"grpid", "int(11)", false, "'1'", ""},
     },
     "primary key (id)."},
    {"channelgroupnames",
     {
      {"grpid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"name", "varchar(64)", false, "'0'", ""},
     },
     "primary key (grpid)."},
    {"dtv_multiplex",
     {
      {"mplexid", "smallint(6)", false, "none", "AUTO_INCREMENT"},
      {"sourceid", "smallint(6)", true, "NULL", ""},
      {"transportid", "int(11)", true, "NULL", ""},
      {"networkid", "int(11)", true, "NULL", ""},
      {"frequency", "int(11)", true, "NULL", ""},
      {"inversion", "char(1)", true, "'a'", ""},
      {"symbolrate", "int(11)", true, "NULL", ""},
      {"fec", "varchar(10)", true, "'auto'", ""},
      {"polarity", "char(1)", true, "NULL", ""},
      {"modulation", "varchar(10)", true, "'auto'", ""},
      {"bandwidth", "char(1)", true, "'a'", ""},
      {"lp_code_rate", "varchar(10)", true, "'auto'", ""},
      {"transmission_mode", "char(1)", true, "'a'", ""},
      {"guard_interval", "varchar(10)", true, "'auto'", ""},
      {"visible", "smallint(1)", false, "'0'", ""},
      {"constellation", "varchar(10)", true, "'auto'", ""},
      {"hierarchy", "varchar(10)", true, "'auto'", ""},
      {"hp_code_rate", "varchar(10)", true, "'auto'", ""},
      {"mod_sys", "varchar(10)", true, "NULL", ""},
      {"rolloff", "varchar(4)", true, "NULL", ""},
      {"sistandard", "varchar(10)", true, "'dvb'", ""},
      {"serviceversion", "smallint(6)", true, "'33'", ""},
      {"updatetimestamp", "timestamp", false, "CURRENT_TIMESTAMP", "ON UPDATE CURRENT_TIMESTAMP"},
      {"default_authority", "varchar(32)", false, "''", ""},
     },
     "primary key (mplexid)."},
    {"dtv_privatetypes",
     {
      {"sitype", "varchar(4)", false, "''", ""},
      {"networkid", "int(11)", false, "'0'", ""},
      {"private_type", "varchar(20)", false, "''", ""},
      {"private_value", "varchar(100)", false, "''", ""},
     },
     "none."},
    {"diseqc_tree",
     {
      {"diseqcid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"parentid", "int(10) unsigned", true, "NULL", ""},
      {"ordinal", "tinyint(3) unsigned", false, "none", ""},
      {"type", "varchar(16)", false, "''", ""},
      {"subtype", "varchar(16)", false, "''", ""},
      {"description", "varchar(32)", false, "''", ""},
      {"switch_ports", "tinyint(3) unsigned", false, "'0'", ""},
      {"rotor_hi_speed", "float", false, "'0'", ""},
      {"rotor_lo_speed", "float", false, "'0'", ""},
      {"rotor_positions", "varchar(255)", false, "''", ""},
      {"lnb_lof_switch", "int(10)", false, "'0'", ""},
      {"lnb_lof_hi", "int(10)", false, "'0'", ""},
      {"lnb_lof_lo", "int(10)", false, "'0'", ""},
      {"cmd_repeat", "int(11)", false, "'1'", ""},
      {"lnb_pol_inv", "tinyint(4)", false, "'0'", ""},
      {"address", "tinyint(3) unsigned", false, "'0'", ""},
     },
     "primary key (diseqcid); index `parentid` (parentid)."},
    {"diseqc_config",
     {
      {"cardinputid", "int(10) unsigned", false, "none", ""},
      {"diseqcid", "int(10) unsigned", false, "none", ""},
      {"value", "varchar(16)", false, "''", ""},
     },
     "index `id` (cardinputid)."},
    {"iptv_channel",
     {
      {"iptvid", "smallint(6) unsigned", false, "none", "AUTO_INCREMENT"},
      {"chanid", "int(10) unsigned", false, "none", ""},
      {"url", "text", false, "none", ""},
      {"type", "set('data', 'rfc2733-1', 'rfc2733-2', 'rfc5109-1', 'rfc5109-2', 'smpte2022-1', 'smpte2022-2')", true, "NULL", ""},
      {"bitrate", "int(10) unsigned", false, "none", ""},
     },
     "primary key (iptvid)."},
    {"pidcache",
     {
      {"chanid", "smallint(6)", false, "'0'", ""},
      {"pid", "int(11)", false, "'-1'", ""},
      {"tableid", "int(11)", false, "'-1'", ""},
     },
     "index `chanid` (chanid)."},
    {"channelscan",
     {
      {"scanid", "int(3) unsigned", false, "none", "AUTO_INCREMENT"},
      {"cardid", "int(3) unsigned", false, "none", ""},
      {"sourceid", "int(3) unsigned", false, "none", ""},
      {"processed", "tinyint(1) unsigned", false, "none", ""},
      {"scandate", "datetime", false, "none", ""},
     },
     "primary key (scanid)."},
    {"channelscan_dtv_multiplex",
     {
      {"transportid", "int(6) unsigned", false, "none", "AUTO_INCREMENT"},
      {"scanid", "int(3) unsigned", false, "none", ""},
      {"mplexid", "smallint(6) unsigned", false, "none", ""},
      {"frequency", "bigint(12) unsigned", false, "none", ""},
      {"inversion", "char(1)", false, "'a'", ""},
      {"symbolrate", "bigint(12) unsigned", false, "'0'", ""},
      {"fec", "varchar(10)", false, "'auto'", ""},
      {"polarity", "char(1)", false, "''", ""},
      {"hp_code_rate", "varchar(10)", false, "'auto'", ""},
      {"mod_sys", "varchar(10)", true, "NULL", ""},
      {"rolloff", "varchar(4)", true, "NULL", ""},
      {"lp_code_rate", "varchar(10)", false, "'auto'", ""},
      {"modulation", "varchar(10)", false, "'auto'", ""},
      {"transmission_mode", "char(1)", false, "'a'", ""},
      {"guard_interval", "varchar(10)", false, "'auto'", ""},
      {"hierarchy", "varchar(10)", false, "'auto'", ""},
      {"bandwidth", "char(1)", false, "'a'", ""},
      {"sistandard", "varchar(10)", false, "none", ""},
      {"tuner_type", "smallint(2) unsigned", false, "none", ""},
      {"default_authority", "varchar(32)", false, "''", ""},
     },
     "primary key (transportid)."},
    {"channelscan_channel",
     {
      {"transportid", "int(6) unsigned", false, "none", ""},
      {"scanid", "int(3) unsigned", false, "none", ""},
      {"mplex_id", "smallint(6)", false, "none", ""},
      {"source_id", "int(3) unsigned", false, "none", ""},
      {"channel_id", "int(3) unsigned", false, "'0'", ""},
      {"callsign", "varchar(20)", false, "''", ""},
      {"service_name", "varchar(64)", false, "''", ""},
      {"chan_num", "varchar(10)", false, "''", ""},
      {"service_id", "mediumint(8) unsigned", false, "'0'", ""},
      {"atsc_major_channel", "int(4) unsigned", false, "'0'", ""},
      {"atsc_minor_channel", "int(4) unsigned", false, "'0'", ""},
      {"use_on_air_guide", "tinyint(1)", false, "'0'", ""},
      {"hidden", "tinyint(1)", false, "'0'", ""},
      {"hidden_in_guide", "tinyint(1)", false, "'0'", ""},
      {"freqid", "varchar(10)", false, "''", ""},
      {"icon", "varchar(255)", false, "''", ""},
      {"tvformat", "varchar(10)", false, "'Default'", ""},
      {"xmltvid", "varchar(64)", false, "''", ""},
      {"pat_tsid", "int(5) unsigned", false, "'0'", ""},
      {"vct_tsid", "int(5) unsigned", false, "'0'", ""},
      {"vct_chan_tsid", "int(5) unsigned", false, "'0'", ""},
      {"sdt_tsid", "int(5) unsigned", false, "'0'", ""},
      {"orig_netid", "int(5) unsigned", false, "'0'", ""},
      {"netid", "int(5) unsigned", false, "'0'", ""},
      {"si_standard", "varchar(10)", false, "none", ""},
      {"in_channels_conf", "tinyint(1) unsigned", false, "'0'", ""},
      {"in_pat", "tinyint(1) unsigned", false, "'0'", ""},
      {"in_pmt", "tinyint(1) unsigned", false, "'0'", ""},
      {"in_vct", "tinyint(1) unsigned", false, "'0'", ""},
      {"in_nit", "tinyint(1) unsigned", false, "'0'", ""},
      {"in_sdt", "tinyint(1) unsigned", false, "'0'", ""},
      {"is_encrypted", "tinyint(1) unsigned", false, "'0'", ""},
      {"is_data_service", "tinyint(1) unsigned", false, "'0'", ""},
      {"is_audio_service", "tinyint(1) unsigned", false, "'0'", ""},
      {"is_opencable", "tinyint(1) unsigned", false, "'0'", ""},
      {"could_be_opencable", "tinyint(1) unsigned", false, "'0'", ""},
      {"decryption_status", "smallint(2) unsigned", false, "'0'", ""},
      {"default_authority", "varchar(32)", false, "''", ""},
     },
     "none."},
    {"profilegroups",
     {
      {"id", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"name", "varchar(128)", true, "NULL", ""},
      {"cardtype", "varchar(32)", false, "'V4L'", ""},
      {"is_default", "int(1)", true, "'0'", ""},
      {"hostname", "varchar(64)", true, "NULL", ""},
     },
     "primary key (id); unique index `name` (name, hostname); index `cardtype` (cardtype)."},
    {"recordingprofiles",
     {
      {"id", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"name", "varchar(128)", true, "NULL", ""},
      {"videocodec", "varchar(128)", true, "NULL", ""},
      {"audiocodec", "varchar(128)", true, "NULL", ""},
      {"profilegroup", "int(10) unsigned", false, "'0'", ""},
     },
     "primary key (id); index `profilegroup` (profilegroup)."},
    {"codecparams",
     {
      {"profile", "int(10) unsigned", false, "'0'", ""},
      {"name", "varchar(128)", false, "''", ""},
      {"value", "varchar(128)", true, "NULL", ""},
     },
     "primary key (profile, name)."},
    {"settings",
     {
      {"value", "varchar(128)", false, "''", ""},
      {"data", "varchar(16000)", false, "''", ""},
      {"hostname", "varchar(64)", true, "NULL", ""},
     },
     "index `value` (value, hostname)."},
    {"keybindings",
     {
      {"context", "varchar(32)", false, "''", ""},
      {"action", "varchar(32)", false, "''", ""},
      {"description", "varchar(255)", true, "NULL", ""},
      {"keylist", "varchar(128)", true, "NULL", ""},
      {"hostname", "varchar(64)", false, "''", ""},
     },
     "primary key (context, action, hostname)."},
    {"jumppoints",
     {
      {"destination", "varchar(128)", false, "''", ""},
      {"description", "varchar(255)", true, "NULL", ""},
      {"keylist", "varchar(128)", true, "NULL", ""},
      {"hostname", "varchar(64)", false, "''", ""},
     },
     "primary key (destination, hostname)."},
    {"displayprofilegroups",
     {
      {"name", "varchar(128)", false, "none", ""},
      {"hostname", "varchar(64)", false, "none", ""},
      {"profilegroupid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
     },
     "primary key (name, hostname); unique index `profilegroupid` (profilegroupid)."},
    {"displayprofiles",
     {
      {"profilegroupid", "int(10) unsigned", false, "none", ""},
      {"profileid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"value", "varchar(128)", false, "none", ""},
      {"data", "varchar(255)", false, "''", ""},
     },
     "index `profilegroupid` (profilegroupid); index `profileid` (profileid, value); index `profileid_2` (profileid)."},
    {"housekeeping",
     {
      {"tag", "varchar(64)", false, "''", ""},
      {"lastrun", "datetime", true, "NULL", ""},
     },
     "primary key (tag)."},
    {"logging",
     {
      {"id", "bigint(20) unsigned", false, "none", "AUTO_INCREMENT"},
      {"host", "varchar(64)", false, "''", ""},
      {"application", "varchar(64)", false, "''", ""},
      {"pid", "int(11)", false, "'0'", ""},
      {"tid", "int(11)", false, "'0'", ""},
      {"thread", "varchar(64)", false, "''", ""},
      {"filename", "varchar(255)", false, "''", ""},
      {"line", "int(11)", false, "'0'", ""},
      {"function", "varchar(255)", false, "''", ""},
      {"msgtime", "datetime", false, "none", ""},
      {"level", "int(11)", false, "'0'", ""},
      {"message", "varchar(2048)", false, "none", ""},
     },
     "primary key (id); index `host` (host, application, pid, msgtime); index `msgtime` (msgtime); index `level` (level)."},
    {"zorvlog",
     {
      {"logid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"module", "varchar(32)", false, "''", ""},
      {"priority", "int(11)", false, "'0'", ""},
      {"acknowledged", "tinyint(1)", true, "'0'", ""},
      {"logdate", "datetime", true, "NULL", ""},
      {"host", "varchar(128)", true, "NULL", ""},
      {"message", "varchar(255)", false, "''", ""},
      {"details", "varchar(16000)", false, "''", ""},
     },
     "primary key (logid); index `module` (module)."},
    {"storagegroup",
     {
      {"id", "int(11)", false, "none", "AUTO_INCREMENT"},
      {"groupname", "varchar(32)", false, "none", ""},
      {"hostname", "varchar(64)", false, "''", ""},
      {"dirname", "varchar(235)", false, "''", "CHARACTER SET utf8 COLLATE utf8_bin"},
     },
     "primary key (id); unique index `grouphostdir` (groupname, hostname, dirname); index `hostname` (hostname)."},
    {"tvosdmenu",
     {
      {"osdcategory", "varchar(32)", false, "none", ""},
      {"livetv", "tinyint(4)", false, "'0'", ""},
      {"recorded", "tinyint(4)", false, "'0'", ""},
      {"video", "tinyint(4)", false, "'0'", ""},
      {"dvd", "tinyint(4)", false, "'0'", ""},
      {"description", "varchar(32)", false, "none", ""},
     },
     "primary key (osdcategory)."},
    {"upnpmedia",
     {
      {"intid", "int(10) unsigned", false, "'0'", ""},
      {"class", "varchar(64)", false, "''", ""},
      {"itemtype", "varchar(128)", false, "''", ""},
      {"parentid", "int(10) unsigned", false, "'0'", ""},
      {"itemproperties", "varchar(255)", false, "''", ""},
      {"filepath", "varchar(512)", false, "''", ""},
      {"title", "varchar(255)", false, "''", ""},
      {"filename", "varchar(512)", false, "''", ""},
      {"coverart", "varchar(512)", false, "''", ""},
     },
     "primary key (intid); index `class` (class); index `filepath` (filepath(333)); index `parentid` (parentid)."},
    {"internetcontent",
     {
      {"name", "varchar(255)", false, "none", ""},
      {"thumbnail", "varchar(255)", true, "NULL", ""},
      {"type", "smallint(3)", false, "none", ""},
      {"author", "varchar(128)", false, "none", ""},
      {"description", "text", false, "none", ""},
      {"commandline", "text", false, "none", ""},
      {"version", "double", false, "none", ""},
      {"updated", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"search", "tinyint(1)", false, "none", ""},
      {"tree", "tinyint(1)", false, "none", ""},
      {"podcast", "tinyint(1)", false, "none", ""},
      {"download", "tinyint(1)", false, "none", ""},
      {"host", "varchar(128)", true, "NULL", ""},
     },
     "none."},
    {"internetcontentarticles",
     {
      {"feedtitle", "varchar(255)", false, "none", ""},
      {"path", "text", false, "none", ""},
      {"paththumb", "text", false, "none", ""},
      {"title", "varchar(255)", false, "none", ""},
      {"subtitle", "varchar(255)", false, "none", ""},
      {"season", "smallint(5)", false, "'0'", ""},
      {"episode", "smallint(5)", false, "'0'", ""},
      {"description", "text", false, "none", ""},
      {"url", "text", false, "none", ""},
      {"type", "smallint(3)", false, "none", ""},
      {"thumbnail", "text", false, "none", ""},
      {"mediaURL", "text", false, "none", ""},
      {"author", "varchar(255)", false, "none", ""},
      {"date", "datetime", false, "'0000-00-00 00:00:00'", ""},
      {"time", "int(11)", false, "none", ""},
      {"rating", "varchar(255)", false, "none", ""},
      {"filesize", "bigint(20)", false, "none", ""},
      {"player", "varchar(255)", false, "none", ""},
      {"playerargs", "text", false, "none", ""},
      {"download", "varchar(255)", false, "none", ""},
      {"downloadargs", "text", false, "none", ""},
      {"width", "smallint(6)", false, "none", ""},
      {"height", "smallint(6)", false, "none", ""},
      {"language", "varchar(128)", false, "none", ""},
      {"podcast", "tinyint(1)", false, "none", ""},
      {"downloadable", "tinyint(1)", false, "none", ""},
      {"customhtml", "tinyint(1)", false, "none", ""},
      {"countries", "varchar(255)", false, "none", ""},
     },
     "none."},
    {"dvdbookmark",
     {
      {"serialid", "varchar(16)", false, "''", ""},
      {"name", "varchar(32)", true, "NULL", ""},
      {"title", "smallint(6)", false, "'0'", ""},
      {"audionum", "tinyint(4)", false, "'-1'", ""},
      {"subtitlenum", "tinyint(4)", false, "'-1'", ""},
      {"framenum", "bigint(20)", false, "'0'", ""},
      {"timestamp", "timestamp", false, "CURRENT_TIMESTAMP", "ON UPDATE CURRENT_TIMESTAMP"},
     },
     "primary key (serialid)."},
    {"dvdinput",
     {
      {"intid", "int(10) unsigned", false, "none", ""},
      {"hsize", "int(10) unsigned", true, "NULL", ""},
      {"vsize", "int(10) unsigned", true, "NULL", ""},
      {"ar_num", "int(10) unsigned", true, "NULL", ""},
      {"ar_denom", "int(10) unsigned", true, "NULL", ""},
      {"fr_code", "int(10) unsigned", true, "NULL", ""},
      {"letterbox", "tinyint(1)", true, "NULL", ""},
      {"v_format", "varchar(16)", true, "NULL", ""},
     },
     "primary key (intid)."},
    {"dvdtranscode",
     {
      {"intid", "int(11)", false, "none", "AUTO_INCREMENT"},
      {"input", "int(10) unsigned", true, "NULL", ""},
      {"name", "varchar(128)", false, "none", ""},
      {"sync_mode", "int(10) unsigned", true, "NULL", ""},
      {"use_yv12", "tinyint(1)", true, "NULL", ""},
      {"cliptop", "int(11)", true, "NULL", ""},
      {"clipbottom", "int(11)", true, "NULL", ""},
      {"clipleft", "int(11)", true, "NULL", ""},
      {"clipright", "int(11)", true, "NULL", ""},
      {"f_resize_h", "int(11)", true, "NULL", ""},
      {"f_resize_w", "int(11)", true, "NULL", ""},
      {"hq_resize_h", "int(11)", true, "NULL", ""},
      {"hq_resize_w", "int(11)", true, "NULL", ""},
      {"grow_h", "int(11)", true, "NULL", ""},
      {"grow_w", "int(11)", true, "NULL", ""},
      {"clip2top", "int(11)", true, "NULL", ""},
      {"clip2bottom", "int(11)", true, "NULL", ""},
      {"clip2left", "int(11)", true, "NULL", ""},
      {"clip2right", "int(11)", true, "NULL", ""},
      {"codec", "varchar(128)", false, "none", ""},
      {"codec_param", "varchar(128)", true, "NULL", ""},
      {"bitrate", "int(11)", true, "NULL", ""},
      {"a_sample_r", "int(11)", true, "NULL", ""},
      {"a_bitrate", "int(11)", true, "NULL", ""},
      {"two_pass", "tinyint(1)", true, "NULL", ""},
      {"tc_param", "varchar(128)", true, "NULL", ""},
     },
     "primary key (intid)."},
    {"filemarkup",
     {
      {"filename", "text", false, "none", ""},
      {"mark", "mediumint(8) unsigned", false, "'0'", ""},
      {"offset", "bigint(20) unsigned", true, "NULL", ""},
      {"type", "tinyint(4)", false, "'0'", ""},
     },
     "index `filename` (filename(255))."},
    {"scannerfile",
     {
      {"fileid", "bigint(20) unsigned", false, "none", "AUTO_INCREMENT"},
      {"filesize", "bigint(20) unsigned", false, "'0'", ""},
      {"filehash", "varchar(64)", false, "''", ""},
      {"added", "timestamp", false, "CURRENT_TIMESTAMP", ""},
     },
     "primary key (fileid); unique index `filehash` (filehash)."},
    {"scannerpath",
     {
      {"fileid", "bigint(20) unsigned", false, "none", ""},
      {"hostname", "varchar(64)", false, "'localhost'", ""},
      {"storagegroup", "varchar(32)", false, "'Default'", ""},
      {"filename", "varchar(255)", false, "''", ""},
     },
     "primary key (fileid)."},
    {"videometadata",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"title", "varchar(128)", false, "none", ""},
      {"subtitle", "text", false, "none", ""},
      {"tagline", "varchar(255)", true, "NULL", ""},
      {"director", "varchar(128)", false, "none", ""},
      {"studio", "varchar(128)", true, "NULL", ""},
      {"plot", "text", true, "none", ""},
      {"rating", "varchar(128)", false, "none", ""},
      {"inetref", "varchar(255)", false, "none", ""},
      {"collectionref", "int(10)", false, "'-1'", ""},
      {"homepage", "text", false, "none", ""},
      {"year", "int(10) unsigned", false, "none", ""},
      {"releasedate", "date", false, "none", ""},
      {"userrating", "float", false, "none", ""},
      {"length", "int(10) unsigned", false, "none", ""},
      {"playcount", "int(10)", false, "'0'", ""},
      {"season", "smallint(5) unsigned", false, "'0'", ""},
      {"episode", "smallint(5) unsigned", false, "'0'", ""},
      {"showlevel", "int(10) unsigned", false, "none", ""},
      {"filename", "text", false, "none", ""},
      {"hash", "varchar(128)", false, "none", ""},
      {"coverfile", "text", false, "none", ""},
      {"childid", "int(11)", false, "'-1'", ""},
      {"browse", "tinyint(1)", false, "'1'", ""},
      {"watched", "tinyint(1)", false, "'0'", ""},
      {"processed", "tinyint(1)", false, "'0'", ""},
      {"playcommand", "varchar(255)", true, "NULL", ""},
      {"category", "int(10) unsigned", false, "'0'", ""},
      {"trailer", "text", true, "none", ""},
      {"host", "text", false, "none", ""},
      {"screenshot", "text", true, "none", ""},
      {"banner", "text", true, "none", ""},
      {"fanart", "text", true, "none", ""},
      {"insertdate", "timestamp", true, "CURRENT_TIMESTAMP", ""},
      {"contenttype", "set('MOVIE', 'TELEVISION', 'ADULT', 'MUSICVIDEO', 'HOMEVIDEO')", false, "''", ""},
     },
     "primary key (intid); index `director` (director); index `title` (title)."},
    {"videocast",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"cast", "varchar(128)", false, "none", ""},
     },
     "primary key (intid)."},
    {"videocategory",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"category", "varchar(128)", false, "none", ""},
     },
     "primary key (intid)."},
    {"videocountry",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"country", "varchar(128)", false, "none", ""},
     },
     "primary key (intid)."},
    {"videogenre",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"genre", "varchar(128)", false, "none", ""},
     },
     "primary key (intid)."},
    {"videometadatacast",
     {
      {"idvideo", "int(10) unsigned", false, "none", ""},
      {"idcast", "int(10) unsigned", false, "none", ""},
     },
     "unique index `idvideo` (idvideo, idcast)."},
    {"videometadatacountry",
     {
      {"idvideo", "int(10) unsigned", false, "none", ""},
      {"idcountry", "int(10) unsigned", false, "none", ""},
     },
     "unique index `idvideo_2` (idvideo, idcountry); index `idvideo` (idvideo); index `idcountry` (idcountry)."},
    {"videometadatagenre",
     {
      {"idvideo", "int(10) unsigned", false, "none", ""},
      {"idgenre", "int(10) unsigned", false, "none", ""},
     },
     "unique index `idvideo_2` (idvideo, idgenre); index `idvideo` (idvideo); index `idgenre` (idgenre)."},
    {"videocollection",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"title", "varchar(256)", false, "none", ""},
      {"contenttype", "set('MOVIE', 'TELEVISION', 'ADULT', 'MUSICVIDEO', 'HOMEVIDEO')", false, "''", ""},
      {"plot", "text", true, "none", ""},
      {"network", "varchar(128)", true, "NULL", ""},
      {"collectionref", "varchar(128)", false, "none", ""},
      {"certification", "varchar(128)", true, "NULL", ""},
      {"genre", "varchar(128)", true, "''", ""},
      {"releasedate", "date", true, "NULL", ""},
      {"language", "varchar(10)", true, "NULL", ""},
      {"status", "varchar(64)", true, "NULL", ""},
      {"rating", "float", true, "'0'", ""},
      {"ratingcount", "int(10)", true, "'0'", ""},
      {"runtime", "smallint(5) unsigned", true, "'0'", ""},
      {"banner", "text", true, "none", ""},
      {"fanart", "text", true, "none", ""},
      {"coverart", "text", true, "none", ""},
     },
     "primary key (intid); index `title` (title)."},
    {"videopathinfo",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"path", "text", true, "none", ""},
      {"contenttype", "set('MOVIE', 'TELEVISION', 'ADULT', 'MUSICVIDEO', 'HOMEVIDEO')", false, "''", ""},
      {"collectionref", "int(10)", true, "'0'", ""},
      {"recurse", "tinyint(1)", true, "'0'", ""},
     },
     "primary key (intid)."},
    {"videopart",
     {
      {"fileid", "bigint(20) unsigned", false, "none", ""},
      {"videoid", "int(10) unsigned", false, "none", ""},
      {"order", "smallint(5) unsigned", false, "'1'", ""},
     },
     "primary key (videoid, order)."},
    {"videotypes",
     {
      {"intid", "int(10) unsigned", false, "none", "AUTO_INCREMENT"},
      {"extension", "varchar(128)", false, "none", ""},
      {"playcommand", "varchar(255)", false, "none", ""},
      {"f_ignore", "tinyint(1)", true, "NULL", ""},
      {"use_default", "tinyint(1)", true, "NULL", ""},
     },
     "primary key (intid)."},
};

CheckColumn *findColumn(CheckTable &t, const char *name)
{
    for (auto &c : t.columns)
        if (qstrcmp(c.name, name) == 0)
            return &c;
    return nullptr;
}

CheckTable *findTable(std::vector<CheckTable> &tables, const char *name)
{
    for (auto &t : tables)
        if (qstrcmp(t.name, name) == 0)
            return &t;
    return nullptr;
}

bool isText(const QString &type)
{
    static const QRegularExpression rx(
        "^(char|varchar|text|tinytext|mediumtext|longtext|set|enum)\\b");
    return rx.match(type).hasMatch();
}

QString unquote(QString s)
{
    if (s.size() >= 2 && s.startsWith('\'') && s.endsWith('\''))
        s = s.mid(1, s.size() - 2);
    return s;
}

// "primary key (a, b); unique index `n` (c(41)); index `m` (d)" as
// "PRIMARY unique (a,b)", "n unique (c(41))", "m index (d)"; "none" as
// nothing.
QStringList keysFromDocs(const QString &text)
{
    QStringList keys;
    QString t = text.trimmed();
    if (t.endsWith('.'))
        t.chop(1);
    for (QString part : t.split(';', Qt::SkipEmptyParts))
    {
        part = part.trimmed();
        if (part.endsWith('.'))
            part.chop(1);
        if (part.isEmpty() || part == "none")
            continue;
        static const QRegularExpression rx(
            "^(primary key|unique index `([^`]+)`|index `([^`]+)`)\\s*\\((.*)\\)$");
        auto m = rx.match(part);
        if (!m.hasMatch())
        {
            keys << "UNPARSED " + part;
            continue;
        }
        QString cols = m.captured(4);
        cols.remove(' ');
        if (m.captured(1) == "primary key")
            keys << "PRIMARY unique (" + cols + ")";
        else if (!m.captured(2).isEmpty())
            keys << m.captured(2) + " unique (" + cols + ")";
        else
            keys << m.captured(3) + " index (" + cols + ")";
    }
    keys.sort();
    return keys;
}

QString norm(const QVariant &v)
{
    if (v.isNull())
        return "<none>";
    QString s = v.toString();
    s.replace("utf8mb3", "utf8");
    return s;
}

QString expectedDefault(const CheckColumn &c)
{
    QString d = c.def;
    // A column that may be NULL and names no default has NULL as default.
    if (d == "none")
        return c.null ? "NULL" : "<none>";
    if (d == "CURRENT_TIMESTAMP")
        return "current_timestamp";
    return unquote(d);
}

QString actualDefault(const QVariant &v)
{
    if (v.isNull())
        return "<none>";
    QString s = v.toString();
    if (s.compare("current_timestamp()", Qt::CaseInsensitive) == 0)
        return "current_timestamp";
    return unquote(s);
}
} // namespace

std::vector<CheckTable> ExpectedTables(void)
{
    std::vector<CheckTable> tables = kTables1307;

    // 1311: housekeeping gets a host column and a unique task index.
    CheckTable *hk = findTable(tables, "housekeeping");
    hk->columns = {
        {"tag", "varchar(64)", false, "none", ""},
        {"hostname", "varchar(64)", true, "NULL", ""},
        {"lastrun", "datetime", true, "NULL", ""},
    };
    hk->keys = "unique index `task` (tag, hostname)";

    // 1313: DVD state at the end of dvdbookmark.
    findTable(tables, "dvdbookmark")->columns.push_back(
        {"dvdstate", "varchar(1024)", false, "''", ""});

    // 1316: program is searched by title, subtitle and start together.
    CheckTable *program = findTable(tables, "program");
    QString keys = QString::fromStdString(program->keys);
    keys.replace("index `title` (title); ", "");
    keys += "; index `title_subtitle_start` (title, subtitle, starttime)";
    program->keys = keys.toStdString();

    // 1317: longer identifiers, which may now be missing.
    for (const char *name : {"oldrecorded", "record", "recorded",
                             "recordedprogram"})
    {
        CheckTable *t = findTable(tables, name);
        for (const char *col : {"programid", "seriesid"})
            *findColumn(*t, col) = {col, "varchar(64)", true, "NULL", ""};
    }
    return tables;
}

QStringList CompareWithSchema(const QSqlDatabase &db, const QString &schema,
                              const std::vector<CheckTable> &expected)
{
    QStringList problems;
    QSqlQuery q(db);

    QMap<QString, QString> tableInfo;
    q.prepare("SELECT TABLE_NAME, ENGINE, TABLE_COLLATION "
              "FROM INFORMATION_SCHEMA.TABLES "
              "WHERE TABLE_SCHEMA = :S AND TABLE_TYPE = 'BASE TABLE'");
    q.bindValue(":S", schema);
    if (!q.exec())
        return {"cannot list the tables"};
    while (q.next())
        tableInfo[q.value(0).toString()] =
            norm(q.value(1)) + " " + norm(q.value(2));

    QSet<QString> expectedNames;
    for (const auto &t : expected)
        expectedNames.insert(t.name);
    for (auto it = tableInfo.cbegin(); it != tableInfo.cend(); ++it)
    {
        if (!expectedNames.contains(it.key()))
            problems << "unexpected table " + it.key();
        else if (it.value() != "MyISAM utf8_general_ci")
            problems << it.key() + ": " + it.value();
    }

    for (const auto &t : expected)
    {
        if (!tableInfo.contains(t.name))
        {
            problems << QString("missing table ") + t.name;
            continue;
        }

        QStringList want;
        for (const auto &c : t.columns)
        {
            QString type = QString(c.type).replace("', '", "','");
            QString other = QString(c.other);
            QString collation = "<none>";
            if (other.contains("utf8_bin"))
                collation = "utf8_bin";
            else if (isText(type))
                collation = "utf8_general_ci";
            QString extra = other.contains("AUTO_INCREMENT")
                ? "auto_increment"
                : other.contains("ON UPDATE")
                    ? "on update current_timestamp" : "";
            want << QString("%1 | %2 | %3 | %4 | %5 | %6")
                        .arg(c.name, type, c.null ? "YES" : "NO",
                             expectedDefault(c), extra, collation);
        }

        QStringList got;
        q.prepare("SELECT COLUMN_NAME, COLUMN_TYPE, IS_NULLABLE, "
                  "COLUMN_DEFAULT, EXTRA, COLLATION_NAME "
                  "FROM INFORMATION_SCHEMA.COLUMNS "
                  "WHERE TABLE_SCHEMA = :S AND TABLE_NAME = :T "
                  "ORDER BY ORDINAL_POSITION");
        q.bindValue(":S", schema);
        q.bindValue(":T", QString(t.name));
        q.exec();
        while (q.next())
        {
            QString extra = q.value(4).toString().toLower();
            extra.remove("()");
            got << QString("%1 | %2 | %3 | %4 | %5 | %6")
                       .arg(q.value(0).toString(), q.value(1).toString(),
                            q.value(2).toString(), actualDefault(q.value(3)),
                            extra, norm(q.value(5)));
        }
        if (got != want)
        {
            for (int i = 0; i < std::max(got.size(), want.size()); ++i)
            {
                QString g = i < got.size() ? got[i] : "<missing>";
                QString w = i < want.size() ? want[i] : "<missing>";
                if (g != w)
                    problems << QString("%1 column %2: got [%3] want [%4]")
                                    .arg(t.name).arg(i + 1).arg(g, w);
            }
        }

        QMap<QString, QStringList> indexCols;
        QMap<QString, bool> indexUnique;
        q.prepare("SELECT INDEX_NAME, NON_UNIQUE, COLUMN_NAME, SUB_PART "
                  "FROM INFORMATION_SCHEMA.STATISTICS "
                  "WHERE TABLE_SCHEMA = :S AND TABLE_NAME = :T "
                  "ORDER BY INDEX_NAME, SEQ_IN_INDEX");
        q.bindValue(":S", schema);
        q.bindValue(":T", QString(t.name));
        q.exec();
        while (q.next())
        {
            QString col = q.value(2).toString();
            if (!q.value(3).isNull())
                col += "(" + q.value(3).toString() + ")";
            indexCols[q.value(0).toString()] << col;
            indexUnique[q.value(0).toString()] = q.value(1).toInt() == 0;
        }
        QStringList gotKeys;
        for (auto it = indexCols.cbegin(); it != indexCols.cend(); ++it)
        {
            gotKeys << QString("%1 %2 (%3)")
                           .arg(it.key(),
                                indexUnique[it.key()] ? "unique" : "index",
                                it.value().join(","));
        }
        gotKeys.sort();
        QStringList wantKeys = keysFromDocs(QString::fromStdString(t.keys));
        if (gotKeys != wantKeys)
        {
            problems << QString("%1 keys: got [%2] want [%3]")
                            .arg(t.name, gotKeys.join("; "),
                                 wantKeys.join("; "));
        }
    }
    return problems;
}
