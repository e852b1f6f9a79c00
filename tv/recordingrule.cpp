#include "recordingrule.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include "blanksafe_p.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "dbcheck_p.h"
#include "logging/zorvlogging.h"
#include "playgroup.h"
#include "programinfo.h"
#include "scheduledrecording.h"

namespace
{
const QString kDefaultRecordTable = QStringLiteral("record");

QString tr(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("RecordingRule", text, disambiguation);
}

QString trCommon(const char *text, const char *disambiguation = nullptr,
                 int n = -1)
{
    return QCoreApplication::translate("(Common)", text, disambiguation, n);
}

// The day number find rules and the guide use for a date.
int DayNumber(const QDate &date)
{
    return static_cast<int>(QDate(1970, 1, 1).daysTo(date)) + 719528;
}

// 0 Saturday, 1 Sunday ... 6 Friday.
int FindDay(const QDate &date)
{
    return (date.dayOfWeek() + 1) % 7;
}

// The date and time columns are NOT NULL as well; an unset value is
// stored as the zero value the scheduler reads as unset.
QVariant DateValue(const QDate &date)
{
    return date.isValid() ? QVariant(date) : QVariant(QString("0000-00-00"));
}

QVariant TimeValue(const QTime &time)
{
    return time.isValid() ? QVariant(time) : QVariant(QString("00:00:00"));
}

QVariant DateTimeValue(const QDateTime &dt)
{
    return dt.isValid() ? QVariant(dt)
                        : QVariant(QString("0000-00-00 00:00:00"));
}

// The table name reaches DROP, CREATE and UPDATE statements, where it
// cannot be bound.
bool IsPlainTableName(const QString &name)
{
    static const QRegularExpression kName(
        QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,63}$"));
    return kName.match(name).hasMatch();
}

// Tables of the TV schema, from the statements that create it. A test copy
// of the rules must never replace one of them.
bool IsSchemaTable(const QString &name)
{
    static const QSet<QString> kTables = [] {
        QSet<QString> tables;
        static const QRegularExpression kCreate(
            QStringLiteral("CREATE\\s+TABLE\\s+(?:IF\\s+NOT\\s+EXISTS\\s+)?"
                           "`?([A-Za-z0-9_]+)"),
            QRegularExpression::CaseInsensitiveOption);
        auto scan = [&](const char *const *statements) {
            for (; statements && *statements; ++statements)
            {
                auto it = kCreate.globalMatch(QString::fromUtf8(*statements));
                while (it.hasNext())
                    tables.insert(it.next().captured(1).toLower());
            }
        };
        scan(InitialSchemaStatements());
        for (int v = 1300; v < 1400; ++v)
            scan(SchemaUpgradeStep(v));
        tables.insert(kDefaultRecordTable);
        return tables;
    }();
    return kTables.contains(name.toLower());
}
} // namespace

RecordingRule::RecordingRule(void)
    : m_recProfile(tr("Default"))
{
    // One reading, so a new rule starts and ends at the same moment.
    const QDateTime now = ZorvDate::current(true);
    m_startDate = now.date();
    m_startTime = now.time();
    m_endDate = now.date();
    m_endTime = now.time();
    m_findid = DayNumber(now.toLocalTime().date());

    m_nextRecording = ZorvDate::fromString("0000-00-00T00:00:00");
    m_lastRecorded = ZorvDate::fromString("0000-00-00T00:00:00");
    m_lastDeleted = ZorvDate::fromString("0000-00-00T00:00:00");

    if (gCoreContext)
    {
        m_startOffset = gCoreContext->GetNumSetting("DefaultStartOffset", 0);
        m_endOffset = gCoreContext->GetNumSetting("DefaultEndOffset", 0);
        m_dupMethod = static_cast<RecordingDupMethodType>(
            gCoreContext->GetNumSetting("prefDupMethod",
                                        kDupCheckSubtitleAndDescription));
        m_autoExpire =
            gCoreContext->GetNumSetting("AutoExpireDefault", 0) != 0;
        m_autoCommFlag =
            gCoreContext->GetNumSetting("AutoCommercialFlag", 1) != 0;
        m_autoTranscode = gCoreContext->GetNumSetting("AutoTranscode", 0) != 0;
        m_transcoder = gCoreContext->GetNumSetting("DefaultTranscoder", 0);
        m_autoUserJob1 =
            gCoreContext->GetNumSetting("AutoRunUserJob1", 0) != 0;
        m_autoUserJob2 =
            gCoreContext->GetNumSetting("AutoRunUserJob2", 0) != 0;
        m_autoUserJob3 =
            gCoreContext->GetNumSetting("AutoRunUserJob3", 0) != 0;
        m_autoUserJob4 =
            gCoreContext->GetNumSetting("AutoRunUserJob4", 0) != 0;
        m_autoMetadataLookup =
            gCoreContext->GetNumSetting("AutoMetadataLookup", 1) != 0;
    }

    m_filter = GetDefaultFilter();
}

unsigned RecordingRule::GetDefaultFilter(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT SUM(1 << filterid) FROM recordfilter "
                  "WHERE filterid >= 0 AND filterid < :NUMFILTERS AND "
                  "      TRIM(clause) <> '' AND newruledefault <> 0");
    query.bindValue(":NUMFILTERS", 12);
    if (!query.exec())
    {
        ZorvDB::DBError("GetDefaultFilter", query);
        return 0;
    }
    if (!query.next())
        return 0;
    return query.value(0).toUInt();
}

bool RecordingRule::Load(bool asTemplate)
{
    if (m_recordID <= 0)
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "SELECT type, search, "
        "recpriority, prefinput, startoffset, endoffset, dupmethod, dupin, "
        "inactive, profile, recgroup, storagegroup, playgroup, autoexpire, "
        "maxepisodes, maxnewest, autocommflag, autotranscode, transcoder, "
        "autouserjob1, autouserjob2, autouserjob3, autouserjob4, "
        "autometadata, parentid, title, subtitle, description, season, "
        "episode, category, starttime, startdate, endtime, enddate, "
        "seriesid, programid, inetref, chanid, station, findday, findtime, "
        "findid, next_record, last_record, last_delete, avg_delay, filter "
        "FROM record WHERE recordid = :RECORDID");
    query.bindValue(":RECORDID", m_recordID);

    if (!query.exec())
    {
        ZorvDB::DBError("SELECT record", query);
        return false;
    }
    if (!query.next())
        return false;

    // What a template hands on to the rules made from it.
    m_recPriority = query.value(2).toInt();
    m_prefInput = query.value(3).toInt();
    m_startOffset = query.value(4).toInt();
    m_endOffset = query.value(5).toInt();
    m_dupMethod = static_cast<RecordingDupMethodType>(query.value(6).toInt());
    m_dupIn = static_cast<RecordingDupInTypes>(query.value(7).toInt());
    m_filter = query.value(47).toUInt();
    m_isInactive = query.value(8).toBool();
    m_recProfile = query.value(9).toString();
    m_recGroup = query.value(10).toString();
    m_storageGroup = query.value(11).toString();
    m_playGroup = query.value(12).toString();
    m_autoExpire = query.value(13).toBool();
    m_maxEpisodes = query.value(14).toInt();
    m_maxNewest = query.value(15).toBool();
    m_autoCommFlag = query.value(16).toBool();
    m_autoTranscode = query.value(17).toBool();
    m_transcoder = query.value(18).toInt();
    m_autoUserJob1 = query.value(19).toBool();
    m_autoUserJob2 = query.value(20).toBool();
    m_autoUserJob3 = query.value(21).toBool();
    m_autoUserJob4 = query.value(22).toBool();
    m_autoMetadataLookup = query.value(23).toBool();

    // The rule's own identity and showing.
    if (!asTemplate)
    {
        m_type = static_cast<RecordingTypes>(query.value(0).toInt());
        m_searchType = static_cast<RecSearchTypes>(query.value(1).toInt());
        m_parentRecID = query.value(24).toInt();
        m_title = query.value(25).toString();
        m_subtitle = query.value(26).toString();
        m_description = query.value(27).toString();
        m_season = query.value(28).toUInt();
        m_episode = query.value(29).toUInt();
        m_category = query.value(30).toString();
        m_startTime = query.value(31).toTime();
        m_startDate = query.value(32).toDate();
        m_endTime = query.value(33).toTime();
        m_endDate = query.value(34).toDate();
        m_seriesid = query.value(35).toString();
        m_programid = query.value(36).toString();
        m_inetref = query.value(37).toString();
        m_channelid = query.value(38).toInt();
        m_station = query.value(39).toString();
        m_findday = query.value(40).toInt();
        m_findtime = query.value(41).toTime();
        m_findid = query.value(42).toInt();
        m_nextRecording = ZorvDate::as_utc(query.value(43).toDateTime());
        m_lastRecorded = ZorvDate::as_utc(query.value(44).toDateTime());
        m_lastDeleted = ZorvDate::as_utc(query.value(45).toDateTime());
        m_averageDelay = query.value(46).toInt();
    }

    m_isOverride = (m_type == kOverrideRecord || m_type == kDontRecord);
    m_isTemplate = (m_type == kTemplateRecord);
    m_template = (asTemplate || m_isTemplate) ? query.value(30).toString()
                                              : QString();

    if (!asTemplate)
        m_loaded = true;

    return true;
}

bool RecordingRule::LoadByProgram(const ProgramInfo *proginfo)
{
    if (!proginfo)
        return false;

    m_progInfo = proginfo;
    m_recordID = static_cast<int>(proginfo->GetRecordingRuleID());

    if (m_recordID)
    {
        Load();
    }
    else
    {
        LoadTemplate(proginfo->GetCategory(),
                     zorv_category_type_to_string(proginfo->GetCategoryType()));
    }

    // A search rule keeps what it searches for; only showing-based rules
    // take the program's data.
    if (m_type != kTemplateRecord &&
        (m_searchType == kNoSearch || m_searchType == kManualSearch))
    {
        AssignProgramInfo();
        if (!proginfo->GetRecordingRuleID())
            m_playGroup = PlayGroup::GetInitialName(proginfo);
    }

    m_loaded = true;
    return true;
}

bool RecordingRule::LoadTemplate(const QString &category,
                                 const QString &categoryType)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT recordid, category, "
                  "       (category = :CAT1) AS catmatch, "
                  "       (category = :CATTYPE1) AS typematch "
                  "FROM record "
                  "WHERE type = :TEMPLATE AND "
                  "      (category = :CAT2 OR category = :CATTYPE2 "
                  "       OR category = 'Default') "
                  "ORDER BY catmatch DESC, typematch DESC");
    query.bindValue(":TEMPLATE", static_cast<int>(kTemplateRecord));
    query.bindValue(":CAT1", category);
    query.bindValue(":CAT2", category);
    query.bindValue(":CATTYPE1", categoryType);
    query.bindValue(":CATTYPE2", categoryType);

    if (!query.exec())
    {
        ZorvDB::DBError("LoadByTemplate", query);
        return false;
    }
    if (!query.next())
        return false;

    const int savedRecordID = m_recordID;
    m_recordID = query.value(0).toInt();
    const bool result = Load(true);
    m_recordID = savedRecordID;
    return result;
}

bool RecordingRule::LoadBySearch(RecSearchTypes lsearch,
                                 const QString &textname,
                                 const QString &forwhat,
                                 const QString &joininfo,
                                 const ProgramInfo *pginfo)
{
    // The text is matched as it is: its wildcard characters are taken
    // literally, so one search never finds another's rule.
    QString pattern = forwhat;
    pattern.replace("\\", "\\\\").replace("%", "\\%").replace("_", "\\_");

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT recordid FROM record WHERE "
                  "search = :SEARCH AND description LIKE :FORWHAT");
    query.bindValue(":SEARCH", static_cast<int>(lsearch));
    query.bindValue(":FORWHAT", pattern);

    if (!query.exec())
    {
        ZorvDB::DBError("loadBySearch", query);
        return false;
    }

    const int rid = query.next() ? query.value(0).toInt() : 0;
    if (rid)
    {
        m_recordID = rid;
        if (!Load())
            return false;
    }
    else
    {
        LoadTemplate("Default", "Default");
        m_searchType = lsearch;
        m_title = QString("%1 (%2)").arg(textname,
                                         SearchTypeToString(lsearch));
        m_subtitle = joininfo;
        m_description = forwhat;

        if (pginfo)
        {
            const QDateTime start =
                pginfo->GetScheduledStartTime().toLocalTime();
            m_findday = FindDay(start.date());
            m_findtime = start.time();
            m_findid = DayNumber(start.date());
        }
    }

    m_loaded = true;
    return true;
}

bool RecordingRule::ModifyPowerSearchByID(int rid, const QString &textname,
                                          const QString &forwhat,
                                          const QString &joininfo)
{
    if (rid <= 0)
        return false;

    m_recordID = rid;
    if (!Load() || m_searchType != kPowerSearch)
        return false;

    m_title = QString("%1 (%2)").arg(textname, tr("Power Search"));
    m_subtitle = joininfo;
    m_description = forwhat;

    m_loaded = true;
    return true;
}

bool RecordingRule::MakeOverride(void)
{
    if (m_recordID <= 0)
        return false;
    if (m_type == kOverrideRecord || m_type == kDontRecord)
        return false;

    m_isOverride = true;
    m_parentRecID = m_recordID;
    m_recordID = 0;
    m_type = kNotRecording;
    m_isInactive = false;

    if (m_searchType != kManualSearch)
        m_searchType = kNoSearch;

    AssignProgramInfo();

    return true;
}

bool RecordingRule::MakeTemplate(QString category)
{
    if (m_recordID > 0)
        return false;

    if (category.compare(tr("Default"), Qt::CaseInsensitive) == 0)
    {
        category = "Default";
        m_title = tr("Default (Template)");
    }
    else
    {
        m_title = tr("%1 (Template)").arg(category);
    }

    LoadTemplate(category, "Default");

    m_recordID = 0;
    m_type = kNotRecording;
    m_category = category;
    m_loaded = true;
    m_isTemplate = true;

    return true;
}

QStringList RecordingRule::GetTemplateNames(void)
{
    QStringList result;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT category "
                  "FROM record "
                  "WHERE type = :TEMPLATE "
                  "ORDER BY category = 'Default' DESC, category");
    query.bindValue(":TEMPLATE", static_cast<int>(kTemplateRecord));

    if (!query.exec())
    {
        ZorvDB::DBError("LoadByTemplate", query);
        return result;
    }

    while (query.next())
        result << query.value(0).toString();

    return result;
}

bool RecordingRule::Save(bool sendSig)
{
    bool ok = false;

    if (!IsPlainTableName(m_recordTable))
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("RecordingRule: not saving into the table '%1': "
                    "not a plain table name")
                .arg(m_recordTable));
    }
    else
    {
        const bool inCopy = m_recordTable != kDefaultRecordTable;
        const bool update = m_recordID > 0 || (inCopy && m_tempID > 0);

        const QString sql =
            "SET type = :TYPE, search = :SEARCHTYPE, "
            "recpriority = :RECPRIORITY, prefinput = :INPUT, "
            "startoffset = :STARTOFFSET, endoffset = :ENDOFFSET, "
            "dupmethod = :DUPMETHOD, dupin = :DUPIN, "
            "filter = :FILTER, "
            "inactive = :INACTIVE, profile = :RECPROFILE, "
            "recgroup = :RECGROUP, storagegroup = :STORAGEGROUP, "
            "playgroup = :PLAYGROUP, autoexpire = :AUTOEXPIRE, "
            "maxepisodes = :MAXEPISODES, maxnewest = :MAXNEWEST, "
            "autocommflag = :AUTOCOMMFLAG, "
            "autotranscode = :AUTOTRANSCODE, "
            "transcoder = :TRANSCODER, autouserjob1 = :AUTOUSERJOB1, "
            "autouserjob2 = :AUTOUSERJOB2, autouserjob3 = :AUTOUSERJOB3, "
            "autouserjob4 = :AUTOUSERJOB4, autometadata = :AUTOMETADATA, "
            "parentid = :PARENTID, title = :TITLE, subtitle = :SUBTITLE, "
            "season = :SEASON, episode = :EPISODE, "
            "description = :DESCRIPTION, category = :CATEGORY, "
            "starttime = :STARTTIME, startdate = :STARTDATE, "
            "endtime = :ENDTIME, enddate = :ENDDATE, seriesid = :SERIESID, "
            "programid = :PROGRAMID, inetref = :INETREF, chanid = :CHANID, "
            "station = :STATION, findday = :FINDDAY, findtime = :FINDTIME, "
            "findid = :FINDID, next_record = :NEXTREC, "
            "last_record = :LASTREC, last_delete = :LASTDELETE, "
            "avg_delay = :AVGDELAY";

        MSqlQuery query(MSqlQuery::InitCon());
        if (update)
        {
            query.prepare(QString("UPDATE `%1` %2 WHERE recordid = :RECORDID")
                              .arg(m_recordTable, sql));
        }
        else
        {
            query.prepare(QString("INSERT INTO `%1` %2")
                              .arg(m_recordTable, sql));
        }

        query.bindValue(":TYPE", static_cast<int>(m_type));
        query.bindValue(":SEARCHTYPE", static_cast<int>(m_searchType));
        query.bindValue(":RECPRIORITY", m_recPriority);
        query.bindValue(":INPUT", m_prefInput);
        query.bindValue(":STARTOFFSET", m_startOffset);
        query.bindValue(":ENDOFFSET", m_endOffset);
        query.bindValue(":DUPMETHOD", static_cast<int>(m_dupMethod));
        query.bindValue(":DUPIN", static_cast<int>(m_dupIn));
        query.bindValue(":FILTER", m_filter);
        query.bindValue(":INACTIVE", m_isInactive);
        query.bindValue(":RECPROFILE", BlankSafe(m_recProfile));
        query.bindValue(":RECGROUP", BlankSafe(m_recGroup));
        query.bindValue(":STORAGEGROUP", BlankSafe(m_storageGroup));
        query.bindValue(":PLAYGROUP", BlankSafe(m_playGroup));
        query.bindValue(":AUTOEXPIRE", m_autoExpire);
        query.bindValue(":MAXEPISODES", m_maxEpisodes);
        query.bindValue(":MAXNEWEST", m_maxNewest);
        query.bindValue(":AUTOCOMMFLAG", m_autoCommFlag);
        query.bindValue(":AUTOTRANSCODE", m_autoTranscode);
        query.bindValue(":TRANSCODER", m_transcoder);
        query.bindValue(":AUTOUSERJOB1", m_autoUserJob1);
        query.bindValue(":AUTOUSERJOB2", m_autoUserJob2);
        query.bindValue(":AUTOUSERJOB3", m_autoUserJob3);
        query.bindValue(":AUTOUSERJOB4", m_autoUserJob4);
        query.bindValue(":AUTOMETADATA", m_autoMetadataLookup);
        query.bindValue(":PARENTID", m_parentRecID);
        // The title goes in as it is.
        query.bindValue(":TITLE", m_title);
        query.bindValue(":SUBTITLE", BlankSafe(m_subtitle));
        query.bindValue(":SEASON", m_season);
        query.bindValue(":EPISODE", m_episode);
        query.bindValue(":DESCRIPTION", BlankSafe(m_description));
        query.bindValue(":CATEGORY", BlankSafe(m_category));
        query.bindValue(":STARTTIME", TimeValue(m_startTime));
        query.bindValue(":STARTDATE", DateValue(m_startDate));
        query.bindValue(":ENDTIME", TimeValue(m_endTime));
        query.bindValue(":ENDDATE", DateValue(m_endDate));
        query.bindValue(":SERIESID", BlankSafe(m_seriesid));
        query.bindValue(":PROGRAMID", BlankSafe(m_programid));
        query.bindValue(":INETREF", BlankSafe(m_inetref));
        query.bindValue(":CHANID", m_channelid);
        query.bindValue(":STATION", BlankSafe(m_station));
        query.bindValue(":FINDDAY", m_findday);
        query.bindValue(":FINDTIME", TimeValue(m_findtime));
        query.bindValue(":FINDID", m_findid);
        query.bindValue(":NEXTREC", DateTimeValue(m_nextRecording));
        query.bindValue(":LASTREC", DateTimeValue(m_lastRecorded));
        query.bindValue(":LASTDELETE", DateTimeValue(m_lastDeleted));
        query.bindValue(":AVGDELAY", m_averageDelay);

        if (update)
        {
            query.bindValue(":RECORDID", (inCopy && m_tempID > 0)
                                             ? m_tempID : m_recordID);
        }

        ok = query.exec();
        if (!ok)
        {
            ZorvDB::DBError("UPDATE/INSERT record", query);
        }
        else if (!update)
        {
            // Only an insert makes a new id: in the copy it is the
            // rule's test row, otherwise the rule's own.
            const int newID = query.lastInsertId().toInt();
            if (inCopy)
                m_tempID = newID;
            else
                m_recordID = newID;
        }
    }

    // The scheduler looks again even after a failure: it reads the table,
    // not this rule.
    if (sendSig)
    {
        ScheduledRecording::RescheduleMatch(
            m_recordID, 0, 0, QDateTime(), QString("SaveRule %1").arg(m_title));
    }

    return ok;
}

bool RecordingRule::Delete(bool sendSig)
{
    if (m_recordID < 0)
        return false;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM record WHERE recordid = :RECORDID");
    query.bindValue(":RECORDID", m_recordID);
    if (!query.exec())
    {
        ZorvDB::DBError("ScheduledRecording::remove -- record", query);
        return false;
    }

    query.prepare("DELETE FROM oldfind WHERE recordid = :RECORDID");
    query.bindValue(":RECORDID", m_recordID);
    if (!query.exec())
        ZorvDB::DBError("ScheduledRecording::remove -- oldfind", query);

    // Guide rows of ordinary programs carry manualid 0: only a stored
    // manual rule has rows of its own.
    if (m_searchType == kManualSearch && m_recordID > 0)
    {
        query.prepare("DELETE FROM program WHERE manualid = :RECORDID");
        query.bindValue(":RECORDID", m_recordID);
        if (!query.exec())
            ZorvDB::DBError("ScheduledRecording::remove -- program", query);
    }

    if (sendSig)
    {
        ScheduledRecording::RescheduleMatch(
            m_recordID, 0, 0, QDateTime(),
            QString("DeleteRule %1").arg(m_title));
    }

    // The other fields stay, so a later Save stores the rule again.
    m_recordID = 0;

    return true;
}

void RecordingRule::UseTempTable(bool usetemp, const QString &tmptable)
{
    if (usetemp)
    {
        if (!IsPlainTableName(tmptable) || IsSchemaTable(tmptable))
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("RecordingRule: '%1' cannot be the test copy of the "
                        "rules: not a plain table name, or a table of the "
                        "schema")
                    .arg(tmptable));
            return;
        }

        m_recordTable = tmptable;

        MSqlQuery query(MSqlQuery::SchedCon());
        query.prepare("SELECT GET_LOCK(:LOCK, 2)");
        query.bindValue(":LOCK", "DiffSchedule");
        if (!query.exec())
        {
            ZorvDB::DBError("Obtaining lock in testRecording", query);
            return;
        }
        // 0 after the wait, NULL on an error: someone else is rebuilding
        // the copy, which must then be left alone.
        if (!query.next() || query.value(0).toInt() != 1)
        {
            LOG(VB_GENERAL, LOG_ERR,
                "Obtaining lock in testRecording: \"DiffSchedule\" is held "
                "by another connection");
            return;
        }

        const QString name = QString("`%1`").arg(tmptable);

        query.prepare(QString("DROP TABLE IF EXISTS %1").arg(name));
        if (!query.exec())
        {
            ZorvDB::DBError("Deleting old table in testRecording", query);
            return;
        }

        query.prepare(
            QString("CREATE TABLE %1 SELECT * FROM record").arg(name));
        if (!query.exec())
        {
            ZorvDB::DBError("Create new temp table", query);
            return;
        }

        query.prepare(QString("ALTER TABLE %1 MODIFY recordid int(10) "
                              "UNSIGNED NOT NULL AUTO_INCREMENT primary key")
                          .arg(name));
        if (!query.exec())
        {
            ZorvDB::DBError("Modify recordid column to include "
                            "auto-increment", query);
            return;
        }

        if (m_recordID > 0)
            m_tempID = m_recordID;

        Save(false);
    }
    else
    {
        MSqlQuery query(MSqlQuery::SchedCon());
        query.prepare("SELECT RELEASE_LOCK(:LOCK)");
        query.bindValue(":LOCK", "DiffSchedule");
        if (!query.exec())
        {
            ZorvDB::DBError("Free lock", query);
        }
        else
        {
            m_recordTable = kDefaultRecordTable;
            m_tempID = 0;
        }
    }
}

void RecordingRule::AssignProgramInfo(void)
{
    if (!m_progInfo)
        return;

    m_title = m_progInfo->GetTitle();
    m_subtitle = m_progInfo->GetSubtitle();
    m_description = m_progInfo->GetDescription();
    m_channelid = static_cast<int>(m_progInfo->GetChanID());
    m_station = m_progInfo->GetChannelSchedulingID();

    const QDateTime start = m_progInfo->GetScheduledStartTime().toUTC();
    const QDateTime end = m_progInfo->GetScheduledEndTime().toUTC();
    m_startDate = start.date();
    m_startTime = start.time();
    m_endDate = end.date();
    m_endTime = end.time();
    m_seriesid = m_progInfo->GetSeriesID();
    m_programid = m_progInfo->GetProgramID();

    const QDateTime localStart = start.toLocalTime();
    if (m_recordID > 0)
    {
        // A stored rule keeps its find day and time.
        if (m_findid > 0)
            m_findid = static_cast<int>(m_progInfo->GetFindID());
        else
            m_findid = DayNumber(localStart.date());
    }
    else
    {
        m_findday = FindDay(localStart.date());
        m_findtime = localStart.time();
        m_findid = DayNumber(localStart.date());
    }

    m_category = m_progInfo->GetCategory();

    if (m_inetref.isEmpty())
    {
        m_inetref = m_progInfo->GetInetRef();
        m_season = m_progInfo->GetSeason();
        m_episode = m_progInfo->GetEpisode();
    }
}

QString RecordingRule::SearchTypeToString(RecSearchTypes searchType)
{
    switch (searchType)
    {
        case kNoSearch:
            return QString();
        case kPowerSearch:
            return tr("Power Search");
        case kTitleSearch:
            return tr("Title Search");
        case kKeywordSearch:
            return tr("Keyword Search");
        case kPeopleSearch:
            return tr("People Search");
        case kManualSearch:
            break;
    }
    return tr("Unknown Search");
}

void RecordingRule::ToMap(QHash<QString, QString> &infoMap) const
{
    infoMap["title"] = (m_title == "Default (Template)")
                           ? tr("Default (Template)") : m_title;
    infoMap["subtitle"] = m_subtitle;
    infoMap["description"] = m_description;
    infoMap["season"] = QString::number(m_season);
    infoMap["episode"] = QString::number(m_episode);
    infoMap["category"] = (m_category == "Default")
                              ? tr("Default", "category") : m_category;
    infoMap["callsign"] = m_station;

    const QDateTime startts(m_startDate, m_startTime, Qt::UTC);
    const QDateTime endts(m_endDate, m_endTime, Qt::UTC);

    const uint32_t kTime = ZorvDate::kFormatTime;
    const uint32_t kDay = ZorvDate::kFormatDateFull |
                          ZorvDate::kFormatRelativeDay;
    infoMap["starttime"] = ZorvDate::toString(startts, kTime);
    infoMap["startdate"] = ZorvDate::toString(startts, kDay);
    infoMap["endtime"] = ZorvDate::toString(endts, kTime);
    infoMap["enddate"] = ZorvDate::toString(endts, kDay);

    infoMap["inetref"] = m_inetref;
    infoMap["chanid"] = QString::number(m_channelid);
    infoMap["channel"] = m_station;

    const qint64 minutes = startts.secsTo(endts) / 60;
    const int hours = static_cast<int>(minutes / 60);
    const int rest = static_cast<int>(minutes % 60);
    infoMap["lenmins"] =
        trCommon("%n minute(s)", nullptr, static_cast<int>(minutes));
    if (hours < 1)
    {
        infoMap["lentime"] = trCommon("%n minute(s)", nullptr, rest);
    }
    else
    {
        infoMap["lentime"] =
            trCommon("%1 %2", "Hours and minutes")
                .arg(trCommon("%n hour(s)", nullptr, hours),
                     trCommon("%n minute(s)", nullptr, rest));
    }

    infoMap["timedate"] =
        ZorvDate::toString(startts, kDay | kTime) + " - " +
        ZorvDate::toString(endts, kTime);
    infoMap["shorttimedate"] =
        ZorvDate::toString(startts, ZorvDate::kFormatDateShort |
                                        ZorvDate::kFormatRelativeDay | kTime) +
        " - " + ZorvDate::toString(endts, kTime);

    infoMap["searchtype"] = SearchTypeToString(m_searchType);
    if (m_searchType != kNoSearch)
        infoMap["searchforwhat"] = m_description;

    const uint32_t kDayWithYear = ZorvDate::kFormatDateFull |
                                  ZorvDate::kFormatAddYear;
    if (m_nextRecording.isValid())
        infoMap["nextrecording"] =
            ZorvDate::toString(m_nextRecording, kDayWithYear);
    if (m_lastRecorded.isValid())
        infoMap["lastrecorded"] =
            ZorvDate::toString(m_lastRecorded, kDayWithYear);
    if (m_lastDeleted.isValid())
        infoMap["lastdeleted"] =
            ZorvDate::toString(m_lastDeleted, kDayWithYear);

    infoMap["ruletype"] = toString(m_type);
    infoMap["rectype"] = toString(m_type);

    infoMap["template"] = (m_template == "Default")
                              ? tr("Default", "Default template")
                              : m_template;

    if (m_type == kDailyRecord || m_type == kWeeklyRecord)
    {
        const QDateTime findtime(ZorvDate::current().toLocalTime().date(),
                                 m_findtime, Qt::LocalTime);
        QString findfrom = ZorvDate::toString(findtime, kTime);
        if (m_type == kWeeklyRecord)
        {
            // findday counts from Saturday, the locale from Monday.
            const int daynum = (m_findday + 5) % 7 + 1;
            const QLocale locale =
                gCoreContext ? gCoreContext->GetQLocale() : QLocale();
            findfrom = QString("%1, %2").arg(
                locale.dayName(daynum, QLocale::ShortFormat), findfrom);
        }
        infoMap["subtitle"] =
            tr("(%1 or later) %3", "e.g. (Sunday or later) program subtitle")
                .arg(findfrom, m_subtitle);
    }
}

bool RecordingRule::IsValid(QString &msg) const
{
    bool isOverride = false;
    switch (m_type)
    {
        case kSingleRecord:
        case kDailyRecord:
        case kAllRecord:
        case kWeeklyRecord:
        case kOneRecord:
        case kTemplateRecord:
            break;
        case kOverrideRecord:
        case kDontRecord:
            isOverride = true;
            break;
        default:
            msg = "Invalid recording type.";
            return false;
    }

    bool isNormal = false;
    bool isSearch = false;
    bool isManual = false;
    switch (m_searchType)
    {
        case kNoSearch:
            isNormal = true;
            break;
        case kPowerSearch:
        case kTitleSearch:
        case kKeywordSearch:
        case kPeopleSearch:
            isSearch = true;
            break;
        case kManualSearch:
            isManual = true;
            break;
        default:
            msg = "Invalid search type.";
            return false;
    }

    const bool daily = m_type == kDailyRecord;
    const bool weekly = m_type == kWeeklyRecord;
    if ((isNormal && (daily || weekly)) ||
        (isSearch && !daily && !weekly && m_type != kOneRecord &&
         m_type != kAllRecord) ||
        (isManual && !daily && !weekly && m_type != kSingleRecord &&
         m_type != kAllRecord))
    {
        msg = "Invalid recording type/search type.";
        return false;
    }

    if ((m_parentRecID != 0) != isOverride)
    {
        msg = "Invalid parentID/override.";
        return false;
    }

    if (m_title.isEmpty())
    {
        msg = "Invalid title.";
        return false;
    }

    if (m_searchType == kPowerSearch)
    {
        if (m_description.contains(';') || !PowerSearchRuns())
        {
            msg = "Invalid custom search values.";
            return false;
        }
    }
    else if (isSearch && m_description.isEmpty())
    {
        msg = "Invalid search value.";
        return false;
    }

    if (isNormal || isManual)
    {
        if (!m_startDate.isValid() || !m_startTime.isValid() ||
            !m_endDate.isValid() || !m_endTime.isValid())
        {
            msg = "Invalid start/end date/time.";
            return false;
        }
        const qint64 secs =
            QDateTime(m_startDate, m_startTime, Qt::LocalTime)
                .secsTo(QDateTime(m_endDate, m_endTime, Qt::LocalTime));
        if (secs <= 0 || secs > 8 * 3600)
        {
            msg = "Invalid duration.";
            return false;
        }
        if (!m_channelid || m_station.isEmpty())
        {
            msg = "Invalid channel.";
            return false;
        }
    }

    if (m_findday < 0 || m_findday > 6 || !m_findtime.isValid())
    {
        msg = "Invalid find values.";
        return false;
    }

    if (m_recPriority < -99 || m_recPriority > 99)
    {
        msg = "Invalid priority.";
        return false;
    }

    if (m_startOffset < -480 || m_startOffset > 480 ||
        m_endOffset < -480 || m_endOffset > 480)
    {
        msg = "Invalid start/end offset.";
        return false;
    }

    if (m_prefInput < 0)
    {
        msg = "Invalid preferred input.";
        return false;
    }

    if (m_filter & ~0xfffU)
    {
        msg = "Invalid filter value.";
        return false;
    }

    if (m_recProfile.isEmpty() || m_recGroup.isEmpty() ||
        m_storageGroup.isEmpty() || m_playGroup.isEmpty())
    {
        msg = "Invalid group value.";
        return false;
    }

    if (m_maxEpisodes < 0)
    {
        msg = "Invalid max episodes value.";
        return false;
    }

    if (static_cast<int>(m_dupIn) & ~0x1f)
    {
        msg = "Invalid duplicate scope.";
        return false;
    }

    if (static_cast<int>(m_dupMethod) & ~0xf)
    {
        msg = "Invalid duplicate method.";
        return false;
    }

    if (m_transcoder < 0)
    {
        msg = "Invalid transcoder value.";
        return false;
    }

    return true;
}

bool RecordingRule::PowerSearchRuns(void) const
{
    // Proving the condition means running it; a read-only transaction
    // keeps it from changing anything while it does.
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec("START TRANSACTION READ ONLY"))
    {
        ZorvDB::DBError("Power search check", query);
        return false;
    }
    const bool ok = query.exec(
        QString("SELECT NULL FROM (program, channel) %1 WHERE %2")
            .arg(m_subtitle, m_description));
    query.exec("ROLLBACK");
    return ok;
}
