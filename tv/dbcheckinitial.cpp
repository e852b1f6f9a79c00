// The statements that create a new TV database at schema version 1307:
// every table, then the rows a fresh installation starts with.

#include <string>
#include <vector>

#include "dbcheck_p.h"

namespace
{
const char *const kCreateTables[] = {
R"(CREATE TABLE capturecard (
  cardid int(10) unsigned NOT NULL AUTO_INCREMENT,
  videodevice varchar(128) DEFAULT NULL,
  audiodevice varchar(128) DEFAULT NULL,
  vbidevice varchar(128) DEFAULT NULL,
  cardtype varchar(32) DEFAULT 'V4L',
  defaultinput varchar(32) DEFAULT 'Television',
  audioratelimit int(11) DEFAULT NULL,
  hostname varchar(64) DEFAULT NULL,
  dvb_swfilter int(11) DEFAULT '0',
  dvb_sat_type int(11) NOT NULL DEFAULT '0',
  dvb_wait_for_seqstart int(11) NOT NULL DEFAULT '1',
  skipbtaudio tinyint(1) DEFAULT '0',
  dvb_on_demand tinyint(4) NOT NULL DEFAULT '0',
  dvb_diseqc_type smallint(6) DEFAULT NULL,
  firewire_speed int(10) unsigned NOT NULL DEFAULT '0',
  firewire_model varchar(32) DEFAULT NULL,
  firewire_connection int(10) unsigned NOT NULL DEFAULT '0',
  signal_timeout int(11) NOT NULL DEFAULT '1000',
  channel_timeout int(11) NOT NULL DEFAULT '3000',
  dvb_tuning_delay int(10) unsigned NOT NULL DEFAULT '0',
  contrast int(11) NOT NULL DEFAULT '0',
  brightness int(11) NOT NULL DEFAULT '0',
  colour int(11) NOT NULL DEFAULT '0',
  hue int(11) NOT NULL DEFAULT '0',
  diseqcid int(10) unsigned DEFAULT NULL,
  dvb_eitscan tinyint(1) NOT NULL DEFAULT '1',
  PRIMARY KEY (cardid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE cardinput (
  cardinputid int(10) unsigned NOT NULL AUTO_INCREMENT,
  cardid int(10) unsigned NOT NULL DEFAULT '0',
  sourceid int(10) unsigned NOT NULL DEFAULT '0',
  inputname varchar(32) NOT NULL DEFAULT '',
  externalcommand varchar(128) DEFAULT NULL,
  changer_device varchar(128) DEFAULT NULL,
  changer_model varchar(128) DEFAULT NULL,
  tunechan varchar(10) DEFAULT NULL,
  startchan varchar(10) DEFAULT NULL,
  displayname varchar(64) NOT NULL DEFAULT '',
  dishnet_eit tinyint(1) NOT NULL DEFAULT '0',
  recpriority int(11) NOT NULL DEFAULT '0',
  quicktune tinyint(4) NOT NULL DEFAULT '0',
  schedorder int(10) unsigned NOT NULL DEFAULT '0',
  livetvorder int(10) unsigned NOT NULL DEFAULT '0',
  PRIMARY KEY (cardinputid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE channel (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  channum varchar(10) NOT NULL DEFAULT '',
  freqid varchar(10) DEFAULT NULL,
  sourceid int(10) unsigned DEFAULT NULL,
  callsign varchar(20) NOT NULL DEFAULT '',
  name varchar(64) NOT NULL DEFAULT '',
  icon varchar(255) NOT NULL DEFAULT '',
  finetune int(11) DEFAULT NULL,
  videofilters varchar(255) NOT NULL DEFAULT '',
  xmltvid varchar(255) NOT NULL DEFAULT '',
  recpriority int(10) NOT NULL DEFAULT '0',
  contrast int(11) DEFAULT '32768',
  brightness int(11) DEFAULT '32768',
  colour int(11) DEFAULT '32768',
  hue int(11) DEFAULT '32768',
  tvformat varchar(10) NOT NULL DEFAULT 'Default',
  visible tinyint(1) NOT NULL DEFAULT '1',
  outputfilters varchar(255) NOT NULL DEFAULT '',
  useonairguide tinyint(1) DEFAULT '0',
  mplexid smallint(6) DEFAULT NULL,
  serviceid mediumint(8) unsigned DEFAULT NULL,
  tmoffset int(11) NOT NULL DEFAULT '0',
  atsc_major_chan int(10) unsigned NOT NULL DEFAULT '0',
  atsc_minor_chan int(10) unsigned NOT NULL DEFAULT '0',
  last_record datetime NOT NULL,
  default_authority varchar(32) NOT NULL DEFAULT '',
  commmethod int(11) NOT NULL DEFAULT '-1',
  iptvid smallint(6) unsigned DEFAULT NULL,
  PRIMARY KEY (chanid),
  KEY channel_src (channum,sourceid),
  KEY sourceid (sourceid,xmltvid,chanid),
  KEY visible (visible)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE channelgroup (
  id int(10) unsigned NOT NULL AUTO_INCREMENT,
  chanid int(11) unsigned NOT NULL DEFAULT '0',
  grpid int(11) NOT NULL DEFAULT '1',
  PRIMARY KEY (id)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE channelgroupnames (
  grpid int(10) unsigned NOT NULL AUTO_INCREMENT,
  name varchar(64) NOT NULL DEFAULT '0',
  PRIMARY KEY (grpid)
) ENGINE=MyISAM AUTO_INCREMENT=2 DEFAULT CHARSET=utf8)",

R"(CREATE TABLE channelscan (
  scanid int(3) unsigned NOT NULL AUTO_INCREMENT,
  cardid int(3) unsigned NOT NULL,
  sourceid int(3) unsigned NOT NULL,
  processed tinyint(1) unsigned NOT NULL,
  scandate datetime NOT NULL,
  PRIMARY KEY (scanid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE channelscan_channel (
  transportid int(6) unsigned NOT NULL,
  scanid int(3) unsigned NOT NULL,
  mplex_id smallint(6) NOT NULL,
  source_id int(3) unsigned NOT NULL,
  channel_id int(3) unsigned NOT NULL DEFAULT '0',
  callsign varchar(20) NOT NULL DEFAULT '',
  service_name varchar(64) NOT NULL DEFAULT '',
  chan_num varchar(10) NOT NULL DEFAULT '',
  service_id mediumint(8) unsigned NOT NULL DEFAULT '0',
  atsc_major_channel int(4) unsigned NOT NULL DEFAULT '0',
  atsc_minor_channel int(4) unsigned NOT NULL DEFAULT '0',
  use_on_air_guide tinyint(1) NOT NULL DEFAULT '0',
  hidden tinyint(1) NOT NULL DEFAULT '0',
  hidden_in_guide tinyint(1) NOT NULL DEFAULT '0',
  freqid varchar(10) NOT NULL DEFAULT '',
  icon varchar(255) NOT NULL DEFAULT '',
  tvformat varchar(10) NOT NULL DEFAULT 'Default',
  xmltvid varchar(64) NOT NULL DEFAULT '',
  pat_tsid int(5) unsigned NOT NULL DEFAULT '0',
  vct_tsid int(5) unsigned NOT NULL DEFAULT '0',
  vct_chan_tsid int(5) unsigned NOT NULL DEFAULT '0',
  sdt_tsid int(5) unsigned NOT NULL DEFAULT '0',
  orig_netid int(5) unsigned NOT NULL DEFAULT '0',
  netid int(5) unsigned NOT NULL DEFAULT '0',
  si_standard varchar(10) NOT NULL,
  in_channels_conf tinyint(1) unsigned NOT NULL DEFAULT '0',
  in_pat tinyint(1) unsigned NOT NULL DEFAULT '0',
  in_pmt tinyint(1) unsigned NOT NULL DEFAULT '0',
  in_vct tinyint(1) unsigned NOT NULL DEFAULT '0',
  in_nit tinyint(1) unsigned NOT NULL DEFAULT '0',
  in_sdt tinyint(1) unsigned NOT NULL DEFAULT '0',
  is_encrypted tinyint(1) unsigned NOT NULL DEFAULT '0',
  is_data_service tinyint(1) unsigned NOT NULL DEFAULT '0',
  is_audio_service tinyint(1) unsigned NOT NULL DEFAULT '0',
  is_opencable tinyint(1) unsigned NOT NULL DEFAULT '0',
  could_be_opencable tinyint(1) unsigned NOT NULL DEFAULT '0',
  decryption_status smallint(2) unsigned NOT NULL DEFAULT '0',
  default_authority varchar(32) NOT NULL DEFAULT ''
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE channelscan_dtv_multiplex (
  transportid int(6) unsigned NOT NULL AUTO_INCREMENT,
  scanid int(3) unsigned NOT NULL,
  mplexid smallint(6) unsigned NOT NULL,
  frequency bigint(12) unsigned NOT NULL,
  inversion char(1) NOT NULL DEFAULT 'a',
  symbolrate bigint(12) unsigned NOT NULL DEFAULT '0',
  fec varchar(10) NOT NULL DEFAULT 'auto',
  polarity char(1) NOT NULL DEFAULT '',
  hp_code_rate varchar(10) NOT NULL DEFAULT 'auto',
  mod_sys varchar(10) DEFAULT NULL,
  rolloff varchar(4) DEFAULT NULL,
  lp_code_rate varchar(10) NOT NULL DEFAULT 'auto',
  modulation varchar(10) NOT NULL DEFAULT 'auto',
  transmission_mode char(1) NOT NULL DEFAULT 'a',
  guard_interval varchar(10) NOT NULL DEFAULT 'auto',
  hierarchy varchar(10) NOT NULL DEFAULT 'auto',
  bandwidth char(1) NOT NULL DEFAULT 'a',
  sistandard varchar(10) NOT NULL,
  tuner_type smallint(2) unsigned NOT NULL,
  default_authority varchar(32) NOT NULL DEFAULT '',
  PRIMARY KEY (transportid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE codecparams (
  profile int(10) unsigned NOT NULL DEFAULT '0',
  name varchar(128) NOT NULL DEFAULT '',
  value varchar(128) DEFAULT NULL,
  PRIMARY KEY (profile,name)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE credits (
  person mediumint(8) unsigned NOT NULL DEFAULT '0',
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  role set('actor','director','producer','executive_producer','writer','guest_star','host','adapter','presenter','commentator','guest') NOT NULL DEFAULT '',
  UNIQUE KEY chanid (chanid,starttime,person,role),
  KEY person (person,role)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE customexample (
  rulename varchar(64) NOT NULL,
  fromclause varchar(10000) NOT NULL DEFAULT '',
  whereclause varchar(10000) NOT NULL DEFAULT '',
  search tinyint(4) NOT NULL DEFAULT '0',
  PRIMARY KEY (rulename)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE diseqc_config (
  cardinputid int(10) unsigned NOT NULL,
  diseqcid int(10) unsigned NOT NULL,
  value varchar(16) NOT NULL DEFAULT '',
  KEY id (cardinputid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE diseqc_tree (
  diseqcid int(10) unsigned NOT NULL AUTO_INCREMENT,
  parentid int(10) unsigned DEFAULT NULL,
  ordinal tinyint(3) unsigned NOT NULL,
  type varchar(16) NOT NULL DEFAULT '',
  subtype varchar(16) NOT NULL DEFAULT '',
  description varchar(32) NOT NULL DEFAULT '',
  switch_ports tinyint(3) unsigned NOT NULL DEFAULT '0',
  rotor_hi_speed float NOT NULL DEFAULT '0',
  rotor_lo_speed float NOT NULL DEFAULT '0',
  rotor_positions varchar(255) NOT NULL DEFAULT '',
  lnb_lof_switch int(10) NOT NULL DEFAULT '0',
  lnb_lof_hi int(10) NOT NULL DEFAULT '0',
  lnb_lof_lo int(10) NOT NULL DEFAULT '0',
  cmd_repeat int(11) NOT NULL DEFAULT '1',
  lnb_pol_inv tinyint(4) NOT NULL DEFAULT '0',
  address tinyint(3) unsigned NOT NULL DEFAULT '0',
  PRIMARY KEY (diseqcid),
  KEY parentid (parentid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE displayprofilegroups (
  name varchar(128) NOT NULL,
  hostname varchar(64) NOT NULL,
  profilegroupid int(10) unsigned NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (name,hostname),
  UNIQUE KEY profilegroupid (profilegroupid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE displayprofiles (
  profilegroupid int(10) unsigned NOT NULL,
  profileid int(10) unsigned NOT NULL AUTO_INCREMENT,
  value varchar(128) NOT NULL,
  data varchar(255) NOT NULL DEFAULT '',
  KEY profilegroupid (profilegroupid),
  KEY profileid (profileid,value),
  KEY profileid_2 (profileid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE dtv_multiplex (
  mplexid smallint(6) NOT NULL AUTO_INCREMENT,
  sourceid smallint(6) DEFAULT NULL,
  transportid int(11) DEFAULT NULL,
  networkid int(11) DEFAULT NULL,
  frequency int(11) DEFAULT NULL,
  inversion char(1) DEFAULT 'a',
  symbolrate int(11) DEFAULT NULL,
  fec varchar(10) DEFAULT 'auto',
  polarity char(1) DEFAULT NULL,
  modulation varchar(10) DEFAULT 'auto',
  bandwidth char(1) DEFAULT 'a',
  lp_code_rate varchar(10) DEFAULT 'auto',
  transmission_mode char(1) DEFAULT 'a',
  guard_interval varchar(10) DEFAULT 'auto',
  visible smallint(1) NOT NULL DEFAULT '0',
  constellation varchar(10) DEFAULT 'auto',
  hierarchy varchar(10) DEFAULT 'auto',
  hp_code_rate varchar(10) DEFAULT 'auto',
  mod_sys varchar(10) DEFAULT NULL,
  rolloff varchar(4) DEFAULT NULL,
  sistandard varchar(10) DEFAULT 'dvb',
  serviceversion smallint(6) DEFAULT '33',
  updatetimestamp timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  default_authority varchar(32) NOT NULL DEFAULT '',
  PRIMARY KEY (mplexid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE dtv_privatetypes (
  sitype varchar(4) NOT NULL DEFAULT '',
  networkid int(11) NOT NULL DEFAULT '0',
  private_type varchar(20) NOT NULL DEFAULT '',
  private_value varchar(100) NOT NULL DEFAULT ''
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
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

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
) ENGINE=MyISAM AUTO_INCREMENT=12 DEFAULT CHARSET=utf8)",

R"(CREATE TABLE eit_cache (
  chanid int(10) NOT NULL,
  eventid int(10) unsigned NOT NULL DEFAULT '0',
  tableid tinyint(3) unsigned NOT NULL,
  version tinyint(3) unsigned NOT NULL,
  endtime int(10) unsigned NOT NULL,
  status tinyint(4) NOT NULL DEFAULT '0',
  PRIMARY KEY (chanid,eventid,status)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE filemarkup (
  filename text NOT NULL,
  mark mediumint(8) unsigned NOT NULL DEFAULT '0',
  `offset` bigint(20) unsigned DEFAULT NULL,
  type tinyint(4) NOT NULL DEFAULT '0',
  KEY filename (filename(255))
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE housekeeping (
  tag varchar(64) NOT NULL DEFAULT '',
  lastrun datetime DEFAULT NULL,
  PRIMARY KEY (tag)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE inputgroup (
  cardinputid int(10) unsigned NOT NULL,
  inputgroupid int(10) unsigned NOT NULL,
  inputgroupname varchar(32) NOT NULL
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE internetcontent (
  name varchar(255) NOT NULL,
  thumbnail varchar(255) DEFAULT NULL,
  type smallint(3) NOT NULL,
  author varchar(128) NOT NULL,
  description text NOT NULL,
  commandline text NOT NULL,
  version double NOT NULL,
  updated datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  search tinyint(1) NOT NULL,
  tree tinyint(1) NOT NULL,
  podcast tinyint(1) NOT NULL,
  download tinyint(1) NOT NULL,
  host varchar(128) DEFAULT NULL
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE internetcontentarticles (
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
  date datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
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

R"(CREATE TABLE inuseprograms (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  recusage varchar(128) NOT NULL DEFAULT '',
  lastupdatetime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  hostname varchar(64) NOT NULL DEFAULT '',
  rechost varchar(64) NOT NULL,
  recdir varchar(255) NOT NULL DEFAULT '',
  KEY chanid (chanid,starttime),
  KEY recusage (recusage,lastupdatetime)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE iptv_channel (
  iptvid smallint(6) unsigned NOT NULL AUTO_INCREMENT,
  chanid int(10) unsigned NOT NULL,
  url text NOT NULL,
  type set('data','rfc2733-1','rfc2733-2','rfc5109-1','rfc5109-2','smpte2022-1','smpte2022-2') DEFAULT NULL,
  bitrate int(10) unsigned NOT NULL,
  PRIMARY KEY (iptvid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE jobqueue (
  id int(11) NOT NULL AUTO_INCREMENT,
  chanid int(10) NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  inserttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  type int(11) NOT NULL DEFAULT '0',
  cmds int(11) NOT NULL DEFAULT '0',
  flags int(11) NOT NULL DEFAULT '0',
  status int(11) NOT NULL DEFAULT '0',
  statustime timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  hostname varchar(64) NOT NULL DEFAULT '',
  args blob NOT NULL,
  comment varchar(128) NOT NULL DEFAULT '',
  schedruntime datetime NOT NULL DEFAULT '2007-01-01 00:00:00',
  PRIMARY KEY (id),
  UNIQUE KEY chanid (chanid,starttime,type,inserttime)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE jumppoints (
  destination varchar(128) NOT NULL DEFAULT '',
  description varchar(255) DEFAULT NULL,
  keylist varchar(128) DEFAULT NULL,
  hostname varchar(64) NOT NULL DEFAULT '',
  PRIMARY KEY (destination,hostname)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE keybindings (
  context varchar(32) NOT NULL DEFAULT '',
  action varchar(32) NOT NULL DEFAULT '',
  description varchar(255) DEFAULT NULL,
  keylist varchar(128) DEFAULT NULL,
  hostname varchar(64) NOT NULL DEFAULT '',
  PRIMARY KEY (context,action,hostname)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE keyword (
  phrase varchar(128) CHARACTER SET utf8 COLLATE utf8_bin NOT NULL DEFAULT '',
  searchtype int(10) unsigned NOT NULL DEFAULT '3',
  UNIQUE KEY phrase (phrase,searchtype)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE livestream (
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

R"(CREATE TABLE logging (
  id bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  host varchar(64) NOT NULL DEFAULT '',
  application varchar(64) NOT NULL DEFAULT '',
  pid int(11) NOT NULL DEFAULT '0',
  tid int(11) NOT NULL DEFAULT '0',
  thread varchar(64) NOT NULL DEFAULT '',
  filename varchar(255) NOT NULL DEFAULT '',
  line int(11) NOT NULL DEFAULT '0',
  function varchar(255) NOT NULL DEFAULT '',
  msgtime datetime NOT NULL,
  level int(11) NOT NULL DEFAULT '0',
  message varchar(2048) NOT NULL,
  PRIMARY KEY (id),
  KEY host (host,application,pid,msgtime),
  KEY msgtime (msgtime),
  KEY level (level)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE zorvlog (
  logid int(10) unsigned NOT NULL AUTO_INCREMENT,
  module varchar(32) NOT NULL DEFAULT '',
  priority int(11) NOT NULL DEFAULT '0',
  acknowledged tinyint(1) DEFAULT '0',
  logdate datetime DEFAULT NULL,
  host varchar(128) DEFAULT NULL,
  message varchar(255) NOT NULL DEFAULT '',
  details varchar(16000) NOT NULL DEFAULT '',
  PRIMARY KEY (logid),
  KEY module (module)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE oldfind (
  recordid int(11) NOT NULL DEFAULT '0',
  findid int(11) NOT NULL DEFAULT '0',
  PRIMARY KEY (recordid,findid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE oldprogram (
  oldtitle varchar(128) CHARACTER SET utf8 COLLATE utf8_bin NOT NULL DEFAULT '',
  airdate datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  PRIMARY KEY (oldtitle)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE oldrecorded (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  endtime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  title varchar(128) NOT NULL DEFAULT '',
  subtitle varchar(128) NOT NULL DEFAULT '',
  description varchar(16000) NOT NULL DEFAULT '',
  season smallint(5) NOT NULL,
  episode smallint(5) NOT NULL,
  category varchar(64) NOT NULL DEFAULT '',
  seriesid varchar(40) NOT NULL DEFAULT '',
  programid varchar(40) NOT NULL DEFAULT '',
  inetref varchar(40) NOT NULL,
  findid int(11) NOT NULL DEFAULT '0',
  recordid int(11) NOT NULL DEFAULT '0',
  station varchar(20) NOT NULL DEFAULT '',
  rectype int(10) unsigned NOT NULL DEFAULT '0',
  duplicate tinyint(1) NOT NULL DEFAULT '0',
  recstatus int(11) NOT NULL DEFAULT '0',
  reactivate smallint(6) NOT NULL DEFAULT '0',
  generic tinyint(1) NOT NULL,
  future tinyint(1) NOT NULL DEFAULT '0',
  PRIMARY KEY (station,starttime,title),
  KEY endtime (endtime),
  KEY title (title),
  KEY seriesid (seriesid),
  KEY programid (programid),
  KEY recordid (recordid),
  KEY recstatus (recstatus,programid,seriesid),
  KEY recstatus_2 (recstatus,title,subtitle),
  KEY future (future),
  KEY chanid (chanid,starttime),
  KEY subtitle (subtitle),
  KEY description (description(255))
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE people (
  person mediumint(8) unsigned NOT NULL AUTO_INCREMENT,
  name varchar(128) CHARACTER SET utf8 COLLATE utf8_bin NOT NULL DEFAULT '',
  PRIMARY KEY (person),
  UNIQUE KEY name (name(41))
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE pidcache (
  chanid smallint(6) NOT NULL DEFAULT '0',
  pid int(11) NOT NULL DEFAULT '-1',
  tableid int(11) NOT NULL DEFAULT '-1',
  KEY chanid (chanid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE playgroup (
  name varchar(32) NOT NULL DEFAULT '',
  titlematch varchar(255) NOT NULL DEFAULT '',
  skipahead int(11) NOT NULL DEFAULT '0',
  skipback int(11) NOT NULL DEFAULT '0',
  timestretch int(11) NOT NULL DEFAULT '0',
  jump int(11) NOT NULL DEFAULT '0',
  PRIMARY KEY (name)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE powerpriority (
  priorityname varchar(64) CHARACTER SET utf8 COLLATE utf8_bin NOT NULL,
  recpriority int(10) NOT NULL DEFAULT '0',
  selectclause varchar(16000) NOT NULL DEFAULT '',
  PRIMARY KEY (priorityname)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE profilegroups (
  id int(10) unsigned NOT NULL AUTO_INCREMENT,
  name varchar(128) DEFAULT NULL,
  cardtype varchar(32) NOT NULL DEFAULT 'V4L',
  is_default int(1) DEFAULT '0',
  hostname varchar(64) DEFAULT NULL,
  PRIMARY KEY (id),
  UNIQUE KEY name (name,hostname),
  KEY cardtype (cardtype)
) ENGINE=MyISAM AUTO_INCREMENT=18 DEFAULT CHARSET=utf8)",

R"(CREATE TABLE program (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  endtime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  title varchar(128) NOT NULL DEFAULT '',
  subtitle varchar(128) NOT NULL DEFAULT '',
  description varchar(16000) NOT NULL DEFAULT '',
  category varchar(64) NOT NULL DEFAULT '',
  category_type varchar(64) NOT NULL DEFAULT '',
  airdate year(4) NOT NULL DEFAULT '0000',
  stars float NOT NULL DEFAULT '0',
  previouslyshown tinyint(4) NOT NULL DEFAULT '0',
  title_pronounce varchar(128) NOT NULL DEFAULT '',
  stereo tinyint(1) NOT NULL DEFAULT '0',
  subtitled tinyint(1) NOT NULL DEFAULT '0',
  hdtv tinyint(1) NOT NULL DEFAULT '0',
  closecaptioned tinyint(1) NOT NULL DEFAULT '0',
  partnumber int(11) NOT NULL DEFAULT '0',
  parttotal int(11) NOT NULL DEFAULT '0',
  seriesid varchar(64) NOT NULL DEFAULT '',
  originalairdate date DEFAULT NULL,
  showtype varchar(30) NOT NULL DEFAULT '',
  colorcode varchar(20) NOT NULL DEFAULT '',
  syndicatedepisodenumber varchar(20) NOT NULL DEFAULT '',
  programid varchar(64) NOT NULL DEFAULT '',
  manualid int(10) unsigned NOT NULL DEFAULT '0',
  generic tinyint(1) DEFAULT '0',
  listingsource int(11) NOT NULL DEFAULT '0',
  first tinyint(1) NOT NULL DEFAULT '0',
  last tinyint(1) NOT NULL DEFAULT '0',
  audioprop set('STEREO','MONO','SURROUND','DOLBY','HARDHEAR','VISUALIMPAIR') NOT NULL,
  subtitletypes set('HARDHEAR','NORMAL','ONSCREEN','SIGNED') NOT NULL,
  videoprop set('HDTV','WIDESCREEN','AVC') NOT NULL,
  PRIMARY KEY (chanid,starttime,manualid),
  KEY endtime (endtime),
  KEY title (title),
  KEY title_pronounce (title_pronounce),
  KEY seriesid (seriesid),
  KEY id_start_end (chanid,starttime,endtime),
  KEY program_manualid (manualid),
  KEY previouslyshown (previouslyshown),
  KEY programid (programid,starttime),
  KEY starttime (starttime),
  KEY subtitle (subtitle),
  KEY description (description(255))
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE programgenres (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  relevance char(1) NOT NULL DEFAULT '',
  genre varchar(30) DEFAULT NULL,
  PRIMARY KEY (chanid,starttime,relevance),
  KEY genre (genre)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE programrating (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  `system` varchar(8) DEFAULT NULL,
  rating varchar(16) DEFAULT NULL,
  UNIQUE KEY chanid (chanid,starttime,`system`,rating),
  KEY starttime (starttime,`system`)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recgrouppassword (
  recgroup varchar(32) CHARACTER SET utf8 COLLATE utf8_bin NOT NULL DEFAULT '',
  password varchar(10) NOT NULL DEFAULT '',
  PRIMARY KEY (recgroup)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE record (
  recordid int(10) unsigned NOT NULL AUTO_INCREMENT,
  type int(10) unsigned NOT NULL DEFAULT '0',
  chanid int(10) unsigned DEFAULT NULL,
  starttime time NOT NULL DEFAULT '00:00:00',
  startdate date NOT NULL DEFAULT '0000-00-00',
  endtime time NOT NULL DEFAULT '00:00:00',
  enddate date NOT NULL DEFAULT '0000-00-00',
  title varchar(128) NOT NULL DEFAULT '',
  subtitle varchar(128) NOT NULL DEFAULT '',
  description varchar(16000) NOT NULL DEFAULT '',
  season smallint(5) NOT NULL,
  episode smallint(5) NOT NULL,
  category varchar(64) NOT NULL DEFAULT '',
  profile varchar(128) NOT NULL DEFAULT 'Default',
  recpriority int(10) NOT NULL DEFAULT '0',
  autoexpire int(11) NOT NULL DEFAULT '0',
  maxepisodes int(11) NOT NULL DEFAULT '0',
  maxnewest int(11) NOT NULL DEFAULT '0',
  startoffset int(11) NOT NULL DEFAULT '0',
  endoffset int(11) NOT NULL DEFAULT '0',
  recgroup varchar(32) NOT NULL DEFAULT 'Default',
  dupmethod int(11) NOT NULL DEFAULT '6',
  dupin int(11) NOT NULL DEFAULT '15',
  station varchar(20) NOT NULL DEFAULT '',
  seriesid varchar(40) NOT NULL DEFAULT '',
  programid varchar(40) NOT NULL DEFAULT '',
  inetref varchar(40) NOT NULL,
  search int(10) unsigned NOT NULL DEFAULT '0',
  autotranscode tinyint(1) NOT NULL DEFAULT '0',
  autocommflag tinyint(1) NOT NULL DEFAULT '0',
  autouserjob1 tinyint(1) NOT NULL DEFAULT '0',
  autouserjob2 tinyint(1) NOT NULL DEFAULT '0',
  autouserjob3 tinyint(1) NOT NULL DEFAULT '0',
  autouserjob4 tinyint(1) NOT NULL DEFAULT '0',
  autometadata tinyint(1) NOT NULL DEFAULT '0',
  findday tinyint(4) NOT NULL DEFAULT '0',
  findtime time NOT NULL DEFAULT '00:00:00',
  findid int(11) NOT NULL DEFAULT '0',
  inactive tinyint(1) NOT NULL DEFAULT '0',
  parentid int(11) NOT NULL DEFAULT '0',
  transcoder int(11) NOT NULL DEFAULT '0',
  playgroup varchar(32) NOT NULL DEFAULT 'Default',
  prefinput int(10) NOT NULL DEFAULT '0',
  next_record datetime NOT NULL,
  last_record datetime NOT NULL,
  last_delete datetime NOT NULL,
  storagegroup varchar(32) NOT NULL DEFAULT 'Default',
  avg_delay int(11) NOT NULL DEFAULT '100',
  filter int(10) unsigned NOT NULL DEFAULT '0',
  PRIMARY KEY (recordid),
  KEY chanid (chanid,starttime),
  KEY title (title),
  KEY seriesid (seriesid),
  KEY programid (programid),
  KEY maxepisodes (maxepisodes),
  KEY search (search),
  KEY type (type)
) ENGINE=MyISAM AUTO_INCREMENT=2 DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recorded (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  endtime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  title varchar(128) NOT NULL DEFAULT '',
  subtitle varchar(128) NOT NULL DEFAULT '',
  description varchar(16000) NOT NULL DEFAULT '',
  season smallint(5) NOT NULL,
  episode smallint(5) NOT NULL,
  category varchar(64) NOT NULL DEFAULT '',
  hostname varchar(64) NOT NULL DEFAULT '',
  bookmark tinyint(1) NOT NULL DEFAULT '0',
  editing int(10) unsigned NOT NULL DEFAULT '0',
  cutlist tinyint(1) NOT NULL DEFAULT '0',
  autoexpire int(11) NOT NULL DEFAULT '0',
  commflagged int(10) unsigned NOT NULL DEFAULT '0',
  recgroup varchar(32) NOT NULL DEFAULT 'Default',
  recordid int(11) DEFAULT NULL,
  seriesid varchar(40) NOT NULL DEFAULT '',
  programid varchar(40) NOT NULL DEFAULT '',
  inetref varchar(40) NOT NULL,
  lastmodified timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP ON UPDATE CURRENT_TIMESTAMP,
  filesize bigint(20) NOT NULL DEFAULT '0',
  stars float NOT NULL DEFAULT '0',
  previouslyshown tinyint(1) DEFAULT '0',
  originalairdate date DEFAULT NULL,
  preserve tinyint(1) NOT NULL DEFAULT '0',
  findid int(11) NOT NULL DEFAULT '0',
  deletepending tinyint(1) NOT NULL DEFAULT '0',
  transcoder int(11) NOT NULL DEFAULT '0',
  timestretch float NOT NULL DEFAULT '1',
  recpriority int(11) NOT NULL DEFAULT '0',
  basename varchar(255) NOT NULL,
  progstart datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  progend datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  playgroup varchar(32) NOT NULL DEFAULT 'Default',
  profile varchar(32) NOT NULL DEFAULT '',
  duplicate tinyint(1) NOT NULL DEFAULT '0',
  transcoded tinyint(1) NOT NULL DEFAULT '0',
  watched tinyint(4) NOT NULL DEFAULT '0',
  storagegroup varchar(32) NOT NULL DEFAULT 'Default',
  bookmarkupdate timestamp NOT NULL DEFAULT '0000-00-00 00:00:00',
  PRIMARY KEY (chanid,starttime),
  KEY endtime (endtime),
  KEY seriesid (seriesid),
  KEY programid (programid),
  KEY title (title),
  KEY recordid (recordid),
  KEY deletepending (deletepending,lastmodified),
  KEY recgroup (recgroup,endtime)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordedartwork (
  inetref varchar(255) NOT NULL,
  season smallint(5) NOT NULL,
  host text NOT NULL,
  coverart text NOT NULL,
  fanart text NOT NULL,
  banner text NOT NULL
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordedcredits (
  person mediumint(8) unsigned NOT NULL DEFAULT '0',
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  role set('actor','director','producer','executive_producer','writer','guest_star','host','adapter','presenter','commentator','guest') NOT NULL DEFAULT '',
  UNIQUE KEY chanid (chanid,starttime,person,role),
  KEY person (person,role)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordedfile (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  basename varchar(128) NOT NULL DEFAULT '',
  filesize bigint(20) NOT NULL DEFAULT '0',
  width smallint(5) unsigned NOT NULL DEFAULT '0',
  height smallint(5) unsigned NOT NULL DEFAULT '0',
  fps float(6,3) NOT NULL DEFAULT '0.000',
  aspect float(8,6) NOT NULL DEFAULT '0.000000',
  audio_sample_rate smallint(5) unsigned NOT NULL DEFAULT '0',
  audio_bits_per_sample smallint(5) unsigned NOT NULL DEFAULT '0',
  audio_channels tinyint(3) unsigned NOT NULL DEFAULT '0',
  audio_type varchar(255) NOT NULL DEFAULT '',
  video_type varchar(255) NOT NULL DEFAULT '',
  comment varchar(255) NOT NULL DEFAULT '',
  hostname varchar(64) NOT NULL,
  storagegroup varchar(32) NOT NULL,
  id int(11) NOT NULL AUTO_INCREMENT,
  PRIMARY KEY (id),
  UNIQUE KEY chanid (chanid,starttime,basename),
  KEY basename (basename)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordedmarkup (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  mark mediumint(8) unsigned NOT NULL DEFAULT '0',
  type tinyint(4) NOT NULL DEFAULT '0',
  data int(11) unsigned DEFAULT NULL,
  PRIMARY KEY (chanid,starttime,type,mark)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordedprogram (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  endtime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  title varchar(128) NOT NULL DEFAULT '',
  subtitle varchar(128) NOT NULL DEFAULT '',
  description varchar(16000) NOT NULL DEFAULT '',
  category varchar(64) NOT NULL DEFAULT '',
  category_type varchar(64) NOT NULL DEFAULT '',
  airdate year(4) NOT NULL DEFAULT '0000',
  stars float unsigned NOT NULL DEFAULT '0',
  previouslyshown tinyint(4) NOT NULL DEFAULT '0',
  title_pronounce varchar(128) NOT NULL DEFAULT '',
  stereo tinyint(1) NOT NULL DEFAULT '0',
  subtitled tinyint(1) NOT NULL DEFAULT '0',
  hdtv tinyint(1) NOT NULL DEFAULT '0',
  closecaptioned tinyint(1) NOT NULL DEFAULT '0',
  partnumber int(11) NOT NULL DEFAULT '0',
  parttotal int(11) NOT NULL DEFAULT '0',
  seriesid varchar(40) NOT NULL DEFAULT '',
  originalairdate date DEFAULT NULL,
  showtype varchar(30) NOT NULL DEFAULT '',
  colorcode varchar(20) NOT NULL DEFAULT '',
  syndicatedepisodenumber varchar(20) NOT NULL DEFAULT '',
  programid varchar(40) NOT NULL DEFAULT '',
  manualid int(10) unsigned NOT NULL DEFAULT '0',
  generic tinyint(1) DEFAULT '0',
  listingsource int(11) NOT NULL DEFAULT '0',
  first tinyint(1) NOT NULL DEFAULT '0',
  last tinyint(1) NOT NULL DEFAULT '0',
  audioprop set('STEREO','MONO','SURROUND','DOLBY','HARDHEAR','VISUALIMPAIR') NOT NULL,
  subtitletypes set('HARDHEAR','NORMAL','ONSCREEN','SIGNED') NOT NULL,
  videoprop set('HDTV','WIDESCREEN','AVC','720','1080','DAMAGED') NOT NULL,
  PRIMARY KEY (chanid,starttime,manualid),
  KEY endtime (endtime),
  KEY title (title),
  KEY title_pronounce (title_pronounce),
  KEY seriesid (seriesid),
  KEY programid (programid),
  KEY id_start_end (chanid,starttime,endtime)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordedrating (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  `system` varchar(8) DEFAULT NULL,
  rating varchar(16) DEFAULT NULL,
  UNIQUE KEY chanid (chanid,starttime,`system`,rating),
  KEY starttime (starttime,`system`)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordedseek (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  mark mediumint(8) unsigned NOT NULL DEFAULT '0',
  `offset` bigint(20) unsigned NOT NULL,
  type tinyint(4) NOT NULL DEFAULT '0',
  PRIMARY KEY (chanid,starttime,type,mark)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordfilter (
  filterid int(10) unsigned NOT NULL,
  description varchar(64) DEFAULT NULL,
  clause varchar(256) DEFAULT NULL,
  newruledefault tinyint(1) DEFAULT '0',
  PRIMARY KEY (filterid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordingprofiles (
  id int(10) unsigned NOT NULL AUTO_INCREMENT,
  name varchar(128) DEFAULT NULL,
  videocodec varchar(128) DEFAULT NULL,
  audiocodec varchar(128) DEFAULT NULL,
  profilegroup int(10) unsigned NOT NULL DEFAULT '0',
  PRIMARY KEY (id),
  KEY profilegroup (profilegroup)
) ENGINE=MyISAM AUTO_INCREMENT=70 DEFAULT CHARSET=utf8)",

R"(CREATE TABLE recordmatch (
  recordid int(10) unsigned NOT NULL,
  chanid int(10) unsigned NOT NULL,
  starttime datetime NOT NULL,
  manualid int(10) unsigned NOT NULL,
  oldrecduplicate tinyint(1) DEFAULT NULL,
  recduplicate tinyint(1) DEFAULT NULL,
  findduplicate tinyint(1) DEFAULT NULL,
  oldrecstatus int(11) DEFAULT NULL,
  findid int(11) NOT NULL DEFAULT '0',
  UNIQUE KEY recordid (recordid,chanid,starttime),
  KEY chanid (chanid,starttime,manualid),
  KEY recordid_2 (recordid,findid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE scannerfile (
  fileid bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  filesize bigint(20) unsigned NOT NULL DEFAULT '0',
  filehash varchar(64) NOT NULL DEFAULT '',
  added timestamp NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (fileid),
  UNIQUE KEY filehash (filehash)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE scannerpath (
  fileid bigint(20) unsigned NOT NULL,
  hostname varchar(64) NOT NULL DEFAULT 'localhost',
  storagegroup varchar(32) NOT NULL DEFAULT 'Default',
  filename varchar(255) NOT NULL DEFAULT '',
  PRIMARY KEY (fileid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE settings (
  value varchar(128) NOT NULL DEFAULT '',
  data varchar(16000) NOT NULL DEFAULT '',
  hostname varchar(64) DEFAULT NULL,
  KEY value (value,hostname)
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

R"(CREATE TABLE tvchain (
  chanid int(10) unsigned NOT NULL DEFAULT '0',
  starttime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  chainid varchar(128) NOT NULL DEFAULT '',
  chainpos int(10) NOT NULL DEFAULT '0',
  discontinuity tinyint(1) NOT NULL DEFAULT '0',
  watching int(10) NOT NULL DEFAULT '0',
  hostprefix varchar(128) NOT NULL DEFAULT '',
  cardtype varchar(32) NOT NULL DEFAULT 'V4L',
  input varchar(32) NOT NULL DEFAULT '',
  channame varchar(32) NOT NULL DEFAULT '',
  endtime datetime NOT NULL DEFAULT '0000-00-00 00:00:00',
  PRIMARY KEY (chanid,starttime)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE tvosdmenu (
  osdcategory varchar(32) NOT NULL,
  livetv tinyint(4) NOT NULL DEFAULT '0',
  recorded tinyint(4) NOT NULL DEFAULT '0',
  video tinyint(4) NOT NULL DEFAULT '0',
  dvd tinyint(4) NOT NULL DEFAULT '0',
  description varchar(32) NOT NULL,
  PRIMARY KEY (osdcategory)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE upnpmedia (
  intid int(10) unsigned NOT NULL DEFAULT '0',
  class varchar(64) NOT NULL DEFAULT '',
  itemtype varchar(128) NOT NULL DEFAULT '',
  parentid int(10) unsigned NOT NULL DEFAULT '0',
  itemproperties varchar(255) NOT NULL DEFAULT '',
  filepath varchar(512) NOT NULL DEFAULT '',
  title varchar(255) NOT NULL DEFAULT '',
  filename varchar(512) NOT NULL DEFAULT '',
  coverart varchar(512) NOT NULL DEFAULT '',
  PRIMARY KEY (intid),
  KEY class (class),
  KEY filepath (filepath(333)),
  KEY parentid (parentid)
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

R"(CREATE TABLE videocollection (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  title varchar(256) NOT NULL,
  contenttype set('MOVIE','TELEVISION','ADULT','MUSICVIDEO','HOMEVIDEO') NOT NULL DEFAULT '',
  plot text,
  network varchar(128) DEFAULT NULL,
  collectionref varchar(128) NOT NULL,
  certification varchar(128) DEFAULT NULL,
  genre varchar(128) DEFAULT '',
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
  collectionref int(10) NOT NULL DEFAULT '-1',
  homepage text NOT NULL,
  year int(10) unsigned NOT NULL,
  releasedate date NOT NULL,
  userrating float NOT NULL,
  length int(10) unsigned NOT NULL,
  playcount int(10) NOT NULL DEFAULT '0',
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
  contenttype set('MOVIE','TELEVISION','ADULT','MUSICVIDEO','HOMEVIDEO') NOT NULL DEFAULT '',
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

R"(CREATE TABLE videopart (
  fileid bigint(20) unsigned NOT NULL,
  videoid int(10) unsigned NOT NULL,
  `order` smallint(5) unsigned NOT NULL DEFAULT '1',
  PRIMARY KEY (videoid,`order`)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videopathinfo (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  path text,
  contenttype set('MOVIE','TELEVISION','ADULT','MUSICVIDEO','HOMEVIDEO') NOT NULL DEFAULT '',
  collectionref int(10) DEFAULT '0',
  recurse tinyint(1) DEFAULT '0',
  PRIMARY KEY (intid)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videosource (
  sourceid int(10) unsigned NOT NULL AUTO_INCREMENT,
  name varchar(128) NOT NULL DEFAULT '',
  xmltvgrabber varchar(128) DEFAULT NULL,
  userid varchar(128) NOT NULL DEFAULT '',
  freqtable varchar(16) NOT NULL DEFAULT 'default',
  lineupid varchar(64) DEFAULT NULL,
  password varchar(64) DEFAULT NULL,
  useeit smallint(6) NOT NULL DEFAULT '0',
  configpath varchar(4096) DEFAULT NULL,
  dvb_nit_id int(6) DEFAULT '-1',
  PRIMARY KEY (sourceid),
  UNIQUE KEY name (name)
) ENGINE=MyISAM DEFAULT CHARSET=utf8)",

R"(CREATE TABLE videotypes (
  intid int(10) unsigned NOT NULL AUTO_INCREMENT,
  extension varchar(128) NOT NULL,
  playcommand varchar(255) NOT NULL,
  f_ignore tinyint(1) DEFAULT NULL,
  use_default tinyint(1) DEFAULT NULL,
  PRIMARY KEY (intid)
) ENGINE=MyISAM AUTO_INCREMENT=33 DEFAULT CHARSET=utf8)",
};

// Rows with column values in table order; every value here is a fixed
// literal of this file, never outside input.
struct PrivateType
{
    const char *sitype;
    int         networkid;
    const char *type;
    const char *value;
};

std::vector<std::string> BuildRows(void)
{
    std::vector<std::string> rows;
    auto add = [&rows](const std::string &s) { rows.push_back(s); };

    add("INSERT INTO channelgroupnames VALUES (1,'Favorites')");

    add("INSERT INTO customexample VALUES ('New Flix','',"
        "'program.category_type = ''movie'' AND program.airdate >= \n"
        "     YEAR(DATE_SUB(NOW(), INTERVAL 1 YEAR)) \n"
        "AND program.stars > 0.5 ',1)");

    std::vector<PrivateType> types;
    types.push_back({"dvb", 9018, "channel_numbers", "131"});
    types.push_back({"dvb", 9018, "guide_fixup", "2"});
    for (int net : {256, 257})
        types.push_back({"dvb", net, "guide_fixup", "1"});
    for (int net : {256, 257})
        types.push_back({"dvb", net, "tv_types", "1,150,134,133"});
    const int kNets10[] = {4100, 4101, 4102, 4103, 4104,
                           4105, 4106, 4107, 4097, 4098};
    for (int net : kNets10)
        types.push_back({"dvb", net, "sdt_mapping", "1"});
    for (int net : kNets10)
        types.push_back({"dvb", net, "tv_types", "1,145,154"});
    for (int i = 0; i < 8; ++i)
        types.push_back({"dvb", kNets10[i], "guide_fixup", "1"});
    types.push_back({"dvb", 4096, "guide_fixup", "5"});
    for (int net : {4097, 4098})
        types.push_back({"dvb", net, "guide_fixup", "1"});
    types.push_back({"dvb", 94, "tv_types", "1,128"});
    types.push_back({"atsc", 1793, "guide_fixup", "3"});
    types.push_back({"dvb", 40999, "guide_fixup", "4"});
    types.push_back({"dvb", 70, "force_guide_present", "yes"});
    types.push_back({"dvb", 70, "guide_ranges", "80,80,96,96"});
    for (int net : {4112, 4115, 4116, 12802, 12803, 12829})
        types.push_back({"dvb", net, "channel_numbers", "131"});
    types.push_back({"dvb", 40999, "parse_subtitle_list",
                     "1070,1308,1041,1306,1307,1030,1016,1131,1068,1069"});
    // The table has no key; this row really is there twice.
    types.push_back({"dvb", 4096, "guide_fixup", "5"});
    for (const auto &t : types)
    {
        add(std::string("INSERT INTO dtv_privatetypes VALUES ('") + t.sitype +
            "'," + std::to_string(t.networkid) + ",'" + t.type + "','" +
            t.value + "')");
    }

    const char *const kDvdInput[] = {
        "1,720,480,16,9,1,1,'ntsc'", "2,720,480,16,9,1,0,'ntsc'",
        "3,720,480,4,3,1,1,'ntsc'",  "4,720,480,4,3,1,0,'ntsc'",
        "5,720,576,16,9,3,1,'pal'",  "6,720,576,16,9,3,0,'pal'",
        "7,720,576,4,3,3,1,'pal'",   "8,720,576,4,3,3,0,'pal'",
    };
    for (const char *r : kDvdInput)
        add(std::string("INSERT INTO dvdinput VALUES (") + r + ")");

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
        add(std::string("INSERT INTO dvdtranscode VALUES (") + r + ")");

    add("INSERT INTO playgroup VALUES ('Default','',30,5,100,0)");

    const char *const kProfileGroups[] = {
        "1,'Software Encoders (v4l based)','V4L'",
        "2,'IVTV MPEG-2 Encoders','MPEG'",
        "3,'Hardware MJPEG Encoders (Matrox G200-TV, Miro DC10, etc)','MJPEG'",
        "4,'Hardware HDTV','HDTV'",
        "5,'Hardware DVB Encoders','DVB'",
        "6,'Transcoders','TRANSCODE'",
        "7,'FireWire Input','FIREWIRE'",
        "8,'USB Mpeg-4 Encoder (Plextor ConvertX, etc)','GO7007'",
        "14,'Import Recorder','IMPORT'",
        "10,'Freebox Input','Freebox'",
        "11,'HDHomeRun Recorders','HDHOMERUN'",
        "12,'CRC IP Recorders','CRC_IP'",
        "13,'HD-PVR Recorders','HDPVR'",
        "15,'ASI Recorder (DVEO)','ASI'",
        "16,'OCUR Recorder (CableLabs)','OCUR'",
        "17,'Ceton Recorder','CETON'",
    };
    for (const char *r : kProfileGroups)
        add(std::string("INSERT INTO profilegroups VALUES (") + r + ",1,NULL)");

    add("INSERT INTO record VALUES (1,11,0,'21:57:44','2012-08-11',"
        "'21:57:44','2012-08-11','Default (Template)','','',0,0,'Default',"
        "'Default',0,0,0,0,0,0,'Default',6,15,'','','','',0,0,1,0,0,0,0,1,"
        "-1,'00:00:00',735091,0,0,0,'Default',0,'0000-00-00 00:00:00',"
        "'0000-00-00 00:00:00','0000-00-00 00:00:00','Default',100,0)");

    const char *const kFilters[] = {
        "0,'New episode','program.previouslyshown = 0'",
        "1,'Identifiable episode','program.generic = 0'",
        "2,'First showing','program.first > 0'",
        "3,'Prime time','HOUR(CONVERT_TZ(program.starttime, ''Etc/UTC'', "
        "''SYSTEM'')) >= 19 AND HOUR(CONVERT_TZ(program.starttime, "
        "''Etc/UTC'', ''SYSTEM'')) < 22'",
        "4,'Commercial free','channel.commmethod = -2'",
        "5,'High definition','program.hdtv > 0'",
        "6,'This episode','(RECTABLE.programid <> '''' AND program.programid "
        "= RECTABLE.programid) OR (RECTABLE.programid = '''' AND "
        "program.subtitle = RECTABLE.subtitle AND program.description = "
        "RECTABLE.description)'",
        "7,'This series','(RECTABLE.seriesid <> '''' AND program.seriesid = "
        "RECTABLE.seriesid)'",
    };
    for (const char *r : kFilters)
        add(std::string("INSERT INTO recordfilter VALUES (") + r + ",0)");

    int profileId = 1;
    auto profile = [&](const char *name, int group) {
        add("INSERT INTO recordingprofiles VALUES (" +
            std::to_string(profileId++) + ",'" + name + "',NULL,NULL," +
            std::to_string(group) + ")");
    };
    auto four = [&](int group) {
        for (const char *name :
             {"Default", "Live TV", "High Quality", "Low Quality"})
            profile(name, group);
    };
    for (int g : {1, 2, 3, 4, 5})
        four(g);
    profile("RTjpeg/MPEG4", 6);
    profile("MPEG2", 6);
    four(8);
    profile("High Quality", 6);
    profile("Medium Quality", 6);
    profile("Low Quality", 6);
    for (int g : {10, 11, 12, 7, 9, 13, 14, 15, 16, 17})
        four(g);

    for (const char *name :
         {"zorvfilldatabaseLastRunStart", "zorvfilldatabaseLastRunEnd",
          "zorvfilldatabaseLastRunStatus", "DataDirectMessage"})
        add(std::string("INSERT INTO settings VALUES ('") + name + "','',NULL)");
    add("INSERT INTO settings VALUES ('HaveRepeats','0',NULL)");
    add("INSERT INTO settings VALUES ('DBSchemaVer','1307',NULL)");
    add("INSERT INTO settings VALUES ('DefaultTranscoder','0',NULL)");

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
        add("INSERT INTO videotypes VALUES (" + std::to_string(v.id) + ",'" +
            v.ext + "','" + v.cmd + "'," + std::to_string(v.ign) + "," +
            std::to_string(v.def) + ")");
    }
    return rows;
}

struct InitialList
{
    std::vector<std::string>  texts;
    std::vector<const char *> pointers;
};

const InitialList &Initial(void)
{
    // Built once; the function-local static makes that thread-safe.
    static const InitialList list = [] {
        InitialList l;
        for (const char *create : kCreateTables)
            l.texts.emplace_back(create);
        for (auto &row : BuildRows())
            l.texts.push_back(std::move(row));
        for (const auto &t : l.texts)
            l.pointers.push_back(t.c_str());
        l.pointers.push_back(nullptr);
        return l;
    }();
    return list;
}
} // namespace

const char *const *InitialSchemaStatements(void)
{
    return Initial().pointers.data();
}
