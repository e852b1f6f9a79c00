#include "recordinginfo.h"

#include <QMutexLocker>

#include "blanksafe_p.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "jobqueue.h"
#include "logging/zorvlogging.h"
#include "recordingrule.h"
#include "scheduledrecording.h"

QString RecordingInfo::unknownTitle;

namespace
{
// An existing row is the one failure worth trying again at the next
// second; anything else (lock, lookup, insert) will fail again as well.
enum class InsertResult
{
    kInserted,
    kRowExists,
    kFailed,
};

InsertResult insert_program(const RecordingInfo *pg, const RecordingRule *rule);

// The rule id a showing's history is booked under: an override's is the
// rule it overrides.
uint history_rule_id(const ProgramInfo &pg)
{
    return pg.GetParentRecordingRuleID() ? pg.GetParentRecordingRuleID()
                                         : pg.GetRecordingRuleID();
}

// The find day of the showing no longer counts as recorded for its rule.
void delete_find_history(const ProgramInfo &pg, const char *what)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM oldfind WHERE "
                  "recordid = :RECORDID AND findid = :FINDID");
    query.bindValue(":RECORDID", history_rule_id(pg));
    query.bindValue(":FINDID", pg.GetFindID());
    if (!query.exec())
        ZorvDB::DBError(what, query);
}

// Earlier rows of the same episode for the history marks: by subtitle and
// description where the listings give no program id, else by program id,
// or by the find day of a find rule.
const char kSameEpisodeClause[] =
    "title = :TITLE AND "
    "((programid = '' AND subtitle = :SUBTITLE AND description = :DESC) OR "
    " (programid <> '' AND programid = :PROGRAMID) OR "
    " (findid <> 0 AND findid = :FINDID))";

void bind_same_episode(MSqlQuery &query, const ProgramInfo &pg)
{
    query.bindValue(":TITLE", pg.GetTitle());
    query.bindValue(":SUBTITLE", BlankSafe(pg.GetSubtitle()));
    query.bindValue(":DESC", BlankSafe(pg.GetDescription()));
    query.bindValue(":PROGRAMID", BlankSafe(pg.GetProgramID()));
    query.bindValue(":FINDID", pg.GetFindID());
}

// One statement on the recording's recorded row; a failure is reported
// under what and the caller goes on.
void update_recorded(const ProgramInfo &pg, const QString &statement,
                     const char *placeholder, const QVariant &value,
                     const QString &what)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(statement);
    if (placeholder)
        query.bindValue(placeholder, value);
    query.bindValue(":CHANID", pg.GetChanID());
    query.bindValue(":START", pg.GetRecordingStartTime());
    if (!query.exec())
        ZorvDB::DBError(what, query);
}
} // namespace

// ---------------------------------------------------------- construction

RecordingInfo::RecordingInfo(void) = default;

RecordingInfo::RecordingInfo(const RecordingInfo &other)
    : ProgramInfo(other),
      m_previousStatus(other.m_previousStatus),
      m_extraStatus(other.m_extraStatus),
      m_extraFlag(other.m_extraFlag),
      m_extraValue1(other.m_extraValue1),
      m_extraValue2(other.m_extraValue2),
      m_desiredStart(other.m_desiredStart),
      m_desiredEnd(other.m_desiredEnd)
{
}

RecordingInfo::RecordingInfo(const ProgramInfo &other)
    : ProgramInfo(other),
      m_desiredStart(other.GetScheduledStartTime()),
      m_desiredEnd(other.GetScheduledEndTime())
{
}

RecordingInfo::RecordingInfo(QStringList::const_iterator &it,
                             QStringList::const_iterator listend)
    : ProgramInfo(it, listend),
      m_desiredStart(GetScheduledStartTime()),
      m_desiredEnd(GetScheduledEndTime())
{
}

RecordingInfo::RecordingInfo(uint chanid, const QDateTime &recstartts)
    : ProgramInfo(chanid, recstartts),
      m_desiredStart(GetScheduledStartTime()),
      m_desiredEnd(GetScheduledEndTime())
{
}

RecordingInfo::RecordingInfo(
    const QString &title, const QString &subtitle, const QString &description,
    uint season, uint episode, const QString &category, uint chanid,
    const QString &chanstr, const QString &chansign, const QString &channame,
    const QString &recgroup, const QString &playgroup,
    const QString &seriesid, const QString &programid,
    const QString &inetref, int recpriority, const QDateTime &startts,
    const QDateTime &endts, const QDateTime &recstartts,
    const QDateTime &recendts, RecStatusTypes recstatus, uint recordid,
    RecordingTypes rectype, RecordingDupInTypes dupin,
    RecordingDupMethodType dupmethod, uint findid, bool commfree)
    : ProgramInfo(title, subtitle, description, season, episode, category,
                  chanid, chanstr, chansign, channame, QString(), recgroup,
                  playgroup, startts, endts, recstartts, recendts, seriesid,
                  programid, inetref),
      m_desiredStart(startts),
      m_desiredEnd(endts)
{
    m_recPriority = recpriority;
    m_recStatus = recstatus;
    m_recordId = recordid;
    m_recType = rectype;
    m_dupIn = dupin;
    m_dupMethod = dupmethod;
    m_findId = findid;
    set_flag(m_programFlags, kFlagChanCommFree, commfree);
}

RecordingInfo::RecordingInfo(
    const QString &title, const QString &subtitle, const QString &description,
    uint season, uint episode, const QString &syndicatedepisode,
    const QString &category, uint chanid, const QString &chanstr,
    const QString &chansign, const QString &channame,
    const QString &recgroup, const QString &playgroup,
    const QString &hostname, const QString &storagegroup, uint year,
    uint partnumber, uint parttotal, const QString &seriesid,
    const QString &programid, const QString &inetref, CategoryType cattype,
    int recpriority, const QDateTime &startts, const QDateTime &endts,
    const QDateTime &recstartts, const QDateTime &recendts, float stars,
    const QDate &originalAirDate, bool repeat, RecStatusTypes oldrecstatus,
    bool reactivate, uint recordid, uint parentid, RecordingTypes rectype,
    RecordingDupInTypes dupin, RecordingDupMethodType dupmethod,
    uint sourceid, uint inputid, uint cardid, uint findid, bool commfree,
    uint subtitleType, uint videoproperties, uint audioproperties,
    bool extraFlag, int extraValue1, uint extraValue2)
    : ProgramInfo(title, subtitle, description, season, episode, category,
                  chanid, chanstr, chansign, channame, QString(), recgroup,
                  playgroup, startts, endts, recstartts, recendts, seriesid,
                  programid, inetref),
      m_previousStatus(oldrecstatus),
      m_extraFlag(extraFlag),
      m_extraValue1(extraValue1),
      m_extraValue2(extraValue2),
      m_desiredStart(startts),
      m_desiredEnd(endts)
{
    m_hostname = hostname;
    m_storageGroup = storagegroup;
    m_syndicatedEpisode = syndicatedepisode;
    m_year = uint16_t(year);
    m_partNumber = uint16_t(partnumber);
    m_partTotal = uint16_t(parttotal);
    m_catType = cattype;
    m_recPriority = recpriority;

    m_stars = qBound(0.0F, stars, 1.0F);

    // Listings put placeholder dates before 1940 where the air date is
    // unknown.
    m_originalAirDate = originalAirDate;
    if (m_originalAirDate.isValid() &&
        m_originalAirDate < QDate(1940, 1, 1))
        m_originalAirDate = QDate();

    set_flag(m_programFlags, kFlagRepeat, repeat);
    set_flag(m_programFlags, kFlagReactivate, reactivate);
    set_flag(m_programFlags, kFlagChanCommFree, commfree);

    m_recordId = recordid;
    m_parentId = parentid;
    m_recType = rectype;
    m_dupIn = dupin;
    m_dupMethod = dupmethod;
    m_sourceId = sourceid;
    m_inputId = inputid;
    m_cardId = cardid;
    m_findId = findid;

    SetProperties(audioproperties, videoproperties, subtitleType);

    if (m_recStartTs >= m_recEndTs)
    {
        m_recStartTs = m_startTs;
        m_recEndTs = m_endTs;
    }
}

RecordingInfo::RecordingInfo(uint chanid, const QDateTime &desiredts,
                             bool genUnknown, uint maxHours,
                             LoadStatus *status)
{
    LoadStatus result = kLoadNothing;
    // The query looks near the end of the minute, so that a programme
    // starting within the desired minute counts as on.
    const QDateTime querytime =
        desiredts.addSecs(50 - desiredts.time().second());

    ProgramList schedList;
    LoadPendingFromScheduler(schedList);

    ProgramList progList;
    MSqlBindings bindings;
    bindings[":CHANID"] = QString::number(chanid);
    bindings[":STARTTS1"] = querytime;
    bindings[":STARTTS2"] = querytime;
    LoadFromProgram(progList,
                    "WHERE program.chanid = :CHANID AND "
                    "      program.starttime < :STARTTS1 AND "
                    "      program.endtime > :STARTTS2 ",
                    bindings, schedList);

    if (!progList.empty())
    {
        ProgramInfo *pginfo = progList[0];
        const qint64 maxSecs = qint64(maxHours) * 3600;
        if (maxHours > 0 &&
            desiredts.secsTo(pginfo->GetScheduledEndTime()) > maxSecs)
        {
            pginfo->SetScheduledEndTime(desiredts.addSecs(maxSecs));
            pginfo->SetRecordingEndTime(pginfo->GetScheduledEndTime());
        }
        *this = *pginfo;
        if (status)
            *status = kLoadGuideProgram;
        return;
    }

    m_startTs = m_recStartTs = m_endTs = m_recEndTs = desiredts;
    m_lastModified = desiredts;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT chanid, channum, callsign, name, commmethod, "
                  "outputfilters FROM channel WHERE chanid = :CHANID");
    query.bindValue(":CHANID", chanid);
    if (!query.exec())
    {
        ZorvDB::DBError("Loading Program overlapping a datetime", query);
        if (status)
            *status = result;
        return;
    }
    if (!query.next())
    {
        if (status)
            *status = result;
        return;
    }

    m_chanId = query.value(0).toUInt();
    m_chanStr = query.value(1).toString();
    m_chanSign = query.value(2).toString();
    m_chanName = query.value(3).toString();
    m_chanPlaybackFilters = query.value(5).toString();
    set_flag(m_programFlags, kFlagChanCommFree, query.value(4).toInt() == -2);

    {
        QMutexLocker locker(&staticDataLock);
        if (unknownTitle.isEmpty())
            unknownTitle = gCoreContext->GetSetting("UnknownTitle");
        // A text of its own: the shared one is only read under the lock.
        m_title = QString(unknownTitle.constData(), unknownTitle.size());
    }

    if (!genUnknown)
    {
        if (status)
            *status = kLoadUnknownZeroLength;
        return;
    }

    // Live TV runs on to the next half hour, and at least a minute.
    const QTime endtime = m_endTs.time();
    m_endTs = QDateTime(m_endTs.date(),
                        QTime(endtime.hour(), endtime.minute() / 30 * 30),
                        Qt::UTC)
                  .addSecs(1800);
    if (m_startTs.secsTo(m_endTs) < 60)
        m_endTs = m_endTs.addSecs(1800);
    m_recEndTs = m_endTs;

    // ... or to the start of the guide's next programme.
    bindings.clear();
    bindings[":CHANID"] = QString::number(chanid);
    bindings[":STARTTS"] = querytime;
    LoadFromProgram(progList,
                    "WHERE program.chanid = :CHANID AND "
                    "      program.starttime > :STARTTS "
                    "GROUP BY program.starttime ORDER BY program.starttime "
                    "LIMIT 1 ",
                    bindings, schedList);
    if (!progList.empty())
    {
        const QDateTime next = progList[0]->GetScheduledStartTime();
        if (m_startTs < next && next < m_recEndTs)
            m_endTs = m_recEndTs = next;
    }

    m_desiredStart = m_startTs;
    m_desiredEnd = m_endTs;
    if (status)
        *status = kLoadUnknownForLiveTV;
}

RecordingInfo &RecordingInfo::operator=(const RecordingInfo &other)
{
    if (this != &other)
        clone(other, false);
    return *this;
}

RecordingInfo &RecordingInfo::operator=(const ProgramInfo &other)
{
    if (this != &other)
        clone(other, false);
    return *this;
}

RecordingInfo::~RecordingInfo()
{
    delete m_rule;
}

// ------------------------------------------------------ copies and reset

bool RecordingInfo::IsSameShowing(const ProgramInfo &other) const
{
    return m_chanId && m_recStartTs.isValid() && m_startTs.isValid() &&
           m_chanId == other.GetChanID() &&
           m_recStartTs == other.GetRecordingStartTime() &&
           m_startTs == other.GetScheduledStartTime();
}

void RecordingInfo::ResetAddedValues(void)
{
    m_previousStatus = rsUnknown;
    m_extraStatus = 0;
    m_extraFlag = false;
    m_extraValue1 = 0;
    m_extraValue2 = 0;
    m_desiredStart = QDateTime();
    m_desiredEnd = QDateTime();
}

void RecordingInfo::CopyAddedValues(const RecordingInfo &other)
{
    m_previousStatus = other.m_previousStatus;
    m_extraStatus = other.m_extraStatus;
    m_extraFlag = other.m_extraFlag;
    m_extraValue1 = other.m_extraValue1;
    m_extraValue2 = other.m_extraValue2;
    m_desiredStart = other.m_desiredStart;
    m_desiredEnd = other.m_desiredEnd;
}

void RecordingInfo::clone(const RecordingInfo &other,
                          bool ignoreNonSerializedData)
{
    const bool sameShowing = IsSameShowing(other);
    ProgramInfo::clone(other, ignoreNonSerializedData);
    if (!sameShowing)
    {
        delete m_rule;
        m_rule = nullptr;
    }
    if (!ignoreNonSerializedData)
        CopyAddedValues(other);
}

void RecordingInfo::clone(const ProgramInfo &other,
                          bool ignoreNonSerializedData)
{
    const bool sameShowing = IsSameShowing(other);
    ProgramInfo::clone(other, ignoreNonSerializedData);
    if (!sameShowing)
    {
        delete m_rule;
        m_rule = nullptr;
    }
    ResetAddedValues();
}

void RecordingInfo::clear(void)
{
    ProgramInfo::clear();
    delete m_rule;
    m_rule = nullptr;
    ResetAddedValues();
}

QString RecordingInfo::MakeUniqueSchedulerKey(void) const
{
    return MakeUniqueKey(m_chanId, m_startTs);
}

QString RecordingInfo::LogPrefix(void) const
{
    return QString("RecordingInfo(%1): ").arg(GetBasename());
}

// ------------------------------------------------------------ the rule

void RecordingInfo::LoadRecordingRule(void) const
{
    if (m_rule)
        return;
    m_rule = new RecordingRule();
    m_rule->LoadByProgram(this);
}

RecordingTypes RecordingInfo::GetProgramRecordingStatus(void)
{
    LoadRecordingRule();
    return m_rule->m_type;
}

QString RecordingInfo::GetProgramRecordingProfile(void) const
{
    LoadRecordingRule();
    return m_rule->m_recProfile;
}

RecordingRule *RecordingInfo::GetRecordingRule(void)
{
    LoadRecordingRule();
    return m_rule;
}

int RecordingInfo::getRecordID(void)
{
    LoadRecordingRule();
    m_recordId = uint(m_rule->m_recordID);
    return m_rule->m_recordID;
}

int RecordingInfo::GetAutoRunJobs(void) const
{
    LoadRecordingRule();
    int jobs = 0;
    const std::pair<bool, int> kSwitches[] = {
        {m_rule->m_autoTranscode, kJobTranscode},
        {m_rule->m_autoCommFlag, kJobCommFlag},
        {m_rule->m_autoMetadataLookup, kJobMetadata},
        {m_rule->m_autoUserJob1, kJobUserJob1},
        {m_rule->m_autoUserJob2, kJobUserJob2},
        {m_rule->m_autoUserJob3, kJobUserJob3},
        {m_rule->m_autoUserJob4, kJobUserJob4},
    };
    for (const auto &s : kSwitches)
    {
        if (s.first)
            jobs |= s.second;
    }
    return jobs;
}

void RecordingInfo::QuickRecord(void)
{
    if (GetProgramRecordingStatus() == kNotRecording)
        ApplyRecordStateChange(kSingleRecord, true);
}

void RecordingInfo::ApplyRecordStateChange(RecordingTypes newstate, bool save)
{
    LoadRecordingRule();
    if (newstate == kOverrideRecord || newstate == kDontRecord)
        m_rule->MakeOverride();
    m_rule->m_type = newstate;

    if (!save)
        return;
    if (newstate == kNotRecording)
        m_rule->Delete(true);
    else
        m_rule->Save(true);
}

void RecordingInfo::ApplyRecordRecPriorityChange(int newrecpriority)
{
    LoadRecordingRule();
    m_rule->m_recPriority = newrecpriority;
    m_rule->Save(true);
}

// --------------------------------------------------- the recorded row

void RecordingInfo::ApplyRecordRecGroupChange(const QString &newrecgroup)
{
    update_recorded(*this,
                    "UPDATE recorded SET recgroup = :RECGROUP "
                    "WHERE chanid = :CHANID AND starttime = :START ;",
                    ":RECGROUP", BlankSafe(newrecgroup), "RecGroup update");
    m_recGroup = newrecgroup;
    SendUpdateEvent();
}

void RecordingInfo::ApplyRecordPlayGroupChange(const QString &newplaygroup)
{
    update_recorded(*this,
                    "UPDATE recorded SET playgroup = :PLAYGROUP "
                    "WHERE chanid = :CHANID AND starttime = :START ;",
                    ":PLAYGROUP", BlankSafe(newplaygroup), "PlayGroup update");
    m_playGroup = newplaygroup;
    SendUpdateEvent();
}

void RecordingInfo::ApplyStorageGroupChange(const QString &newstoragegroup)
{
    update_recorded(*this,
                    "UPDATE recorded SET storagegroup = :STORAGEGROUP "
                    "WHERE chanid = :CHANID AND starttime = :START ;",
                    ":STORAGEGROUP", BlankSafe(newstoragegroup),
                    "StorageGroup update");
    m_storageGroup = newstoragegroup;
    SendUpdateEvent();
}

void RecordingInfo::ApplyRecordRecTitleChange(const QString &newTitle,
                                              const QString &newSubtitle,
                                              const QString &newDescription)
{
    MSqlQuery query(MSqlQuery::InitCon());
    QString sql = "UPDATE recorded SET title = :TITLE, subtitle = :SUBTITLE ";
    if (!newDescription.isNull())
        sql += ", description = :DESCRIPTION ";
    sql += " WHERE chanid = :CHANID AND starttime = :START ;";
    query.prepare(sql);
    query.bindValue(":TITLE", newTitle);
    query.bindValue(":SUBTITLE", BlankSafe(newSubtitle));
    if (!newDescription.isNull())
        query.bindValue(":DESCRIPTION", newDescription);
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":START", m_recStartTs);
    if (!query.exec())
        ZorvDB::DBError("RecTitle update", query);

    m_title = newTitle;
    m_subtitle = newSubtitle;
    if (!newDescription.isNull())
        m_description = newDescription;
    SendUpdateEvent();
}

void RecordingInfo::ApplyRecordRecID(void)
{
    if (getRecordID() < 0)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "ProgInfo Error: ApplyRecordRecID(void) needs recordid");
        return;
    }

    // An override's recording belongs to the rule it overrides.
    const QVariant recid = (m_recType == kOverrideRecord && m_parentId)
                               ? QVariant(m_parentId)
                               : QVariant(getRecordID());
    update_recorded(*this,
                    "UPDATE recorded SET recordid = :RECID "
                    "WHERE chanid = :CHANID AND starttime = :START",
                    ":RECID", recid, LogPrefix() + "RecordID update");
}

void RecordingInfo::ApplyTranscoderProfileChangeById(int id)
{
    update_recorded(*this,
                    "UPDATE recorded SET transcoder = :PROFILEID "
                    "WHERE chanid = :CHANID AND starttime = :START",
                    ":PROFILEID", id,
                    LogPrefix() +
                        "unable to update transcoder in recorded table");
}

void RecordingInfo::ApplyTranscoderProfileChange(const QString &profile) const
{
    if (profile == "Default")
        return;

    const QString what =
        LogPrefix() + "unable to update transcoder in recorded table";
    if (profile == "Autodetect")
    {
        update_recorded(*this,
                        "UPDATE recorded SET transcoder = 0 "
                        "WHERE chanid = :CHANID AND starttime = :START",
                        nullptr, QVariant(), what);
        return;
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT r.id FROM recordingprofiles r, profilegroups p "
                  "WHERE r.profilegroup = p.id AND p.name = 'Transcoders' "
                  "AND r.name = :PROFILE ");
    query.bindValue(":PROFILE", profile);
    if (!query.exec())
    {
        ZorvDB::DBError("ProgramInfo: unable to query transcoder profile ID",
                        query);
        return;
    }
    if (!query.next())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "ProgramInfo: unable to query transcoder profile ID");
        return;
    }
    update_recorded(*this,
                    "UPDATE recorded SET transcoder = :TRANSCODER "
                    "WHERE chanid = :CHANID AND starttime = :START",
                    ":TRANSCODER", query.value(0).toInt(), what);
}

void RecordingInfo::SubstituteMatches(QString &str)
{
    // Numbers only: none of them can bring in a placeholder of its own.
    str.replace("%RECID%", QString::number(getRecordID()));
    str.replace("%PARENTID%", QString::number(m_parentId));
    str.replace("%FINDID%", QString::number(m_findId));
    str.replace("%RECSTATUS%", QString::number(int(m_recStatus)));
    str.replace("%RECTYPE%", QString::number(int(m_recType)));
    str.replace("%REACTIVATE%", IsReactivated() ? "1" : "0");
    ProgramInfo::SubstituteMatches(str);
}

// ---------------------------------------------- recording start and end

namespace
{
InsertResult insert_program(const RecordingInfo *pg, const RecordingRule *rule)
{
    // The check and the insert hold the table, so that recorders of other
    // hosts cannot take the same key in between; both run on this one
    // query's connection, as does the unlock.
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.exec("LOCK TABLES recorded WRITE"))
    {
        ZorvDB::DBError("InsertProgram -- lock", query);
        return InsertResult::kFailed;
    }

    auto unlock = [&query]() {
        if (!query.exec("UNLOCK TABLES"))
            ZorvDB::DBError("InsertProgram -- unlock tables", query);
    };

    query.prepare("SELECT recordid FROM recorded "
                  "WHERE chanid = :CHANID AND starttime = :STARTS");
    query.bindValue(":CHANID", pg->GetChanID());
    query.bindValue(":STARTS", pg->GetRecordingStartTime());
    if (!query.exec())
    {
        ZorvDB::DBError("InsertProgram -- select", query);
        unlock();
        return InsertResult::kFailed;
    }
    if (query.next())
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("RecordingInfo::InsertProgram(%1): ")
                    .arg(pg->toString(ProgramInfo::kVerbosityFull, ":", "\"")) +
                "recording already exists...");
        unlock();
        return InsertResult::kRowExists;
    }

    query.prepare(
        "INSERT INTO recorded "
        "   (chanid, starttime, endtime, title, subtitle, description, "
        "    season, episode, hostname, category, recgroup, autoexpire, "
        "    recordid, seriesid, programid, inetref, stars, "
        "    previouslyshown, originalairdate, findid, transcoder, "
        "    playgroup, recpriority, basename, progstart, progend, "
        "    profile, duplicate, storagegroup) "
        "VALUES "
        "   (:CHANID, :STARTS, :ENDS, :TITLE, :SUBTITLE, :DESC, "
        "    :SEASON, :EPISODE, :HOSTNAME, :CATEGORY, :RECGROUP, :AUTOEXP, "
        "    :RECORDID, :SERIESID, :PROGRAMID, :INETREF, :STARS, "
        "    :REPEAT, :ORIGAIRDATE, :FINDID, :TRANSCODER, "
        "    :PLAYGROUP, :RECPRIORITY, :BASENAME, :PROGSTART, :PROGEND, "
        "    :PROFILE, 0, :STORGROUP) ");

    const bool isOverride = pg->GetRecordingRuleType() == kOverrideRecord;
    const QDate airdate = pg->GetOriginalAirDate();

    query.bindValue(":CHANID", pg->GetChanID());
    query.bindValue(":STARTS", pg->GetRecordingStartTime());
    query.bindValue(":ENDS", pg->GetRecordingEndTime());
    query.bindValue(":TITLE", pg->GetTitle());
    query.bindValue(":SUBTITLE", BlankSafe(pg->GetSubtitle()));
    query.bindValue(":DESC", BlankSafe(pg->GetDescription()));
    query.bindValue(":SEASON", pg->GetSeason());
    query.bindValue(":EPISODE", pg->GetEpisode());
    query.bindValue(":HOSTNAME", pg->GetHostname());
    query.bindValue(":CATEGORY", BlankSafe(pg->GetCategory()));
    query.bindValue(":RECGROUP", BlankSafe(pg->GetRecordingGroup()));
    query.bindValue(":AUTOEXP", rule->m_autoExpire);
    query.bindValue(":RECORDID", isOverride ? pg->GetParentRecordingRuleID()
                                            : pg->GetRecordingRuleID());
    query.bindValue(":SERIESID", BlankSafe(pg->GetSeriesID()));
    query.bindValue(":PROGRAMID", BlankSafe(pg->GetProgramID()));
    query.bindValue(":INETREF", BlankSafe(pg->GetInetRef()));
    query.bindValue(":STARS", pg->GetStars());
    query.bindValue(":REPEAT", pg->IsRepeat());
    query.bindValue(":ORIGAIRDATE", airdate.isValid()
                                        ? QVariant(airdate)
                                        : QVariant(QString("0000-00-00")));
    query.bindValue(":FINDID", pg->GetFindID());
    query.bindValue(":TRANSCODER", rule->m_transcoder);
    query.bindValue(":PLAYGROUP", pg->GetPlaybackGroup());
    query.bindValue(":RECPRIORITY", rule->m_recPriority);
    query.bindValue(":BASENAME", pg->GetPathname());
    query.bindValue(":PROGSTART", pg->GetScheduledStartTime());
    query.bindValue(":PROGEND", pg->GetScheduledEndTime());
    query.bindValue(":PROFILE", BlankSafe(rule->m_recProfile));
    query.bindValue(":STORGROUP", BlankSafe(pg->GetStorageGroup()));

    const bool inserted = query.exec() && query.numRowsAffected() > 0;
    const bool active = query.isActive();
    // Reported before the unlock takes over the query.
    if (!inserted && !active)
        ZorvDB::DBError("InsertProgram -- insert", query);
    unlock();

    if (!inserted && !active)
        return InsertResult::kFailed;

    const uint recordid = pg->GetRecordingRuleID();
    if (recordid)
    {
        query.prepare("UPDATE channel SET last_record = NOW() "
                      "WHERE chanid = :CHANID");
        query.bindValue(":CHANID", pg->GetChanID());
        if (!query.exec())
            ZorvDB::DBError("InsertProgram -- channel last_record", query);

        query.prepare("UPDATE record SET last_record = NOW() "
                      "WHERE recordid = :RECORDID");
        query.bindValue(":RECORDID", recordid);
        if (!query.exec())
            ZorvDB::DBError("InsertProgram -- record last_record", query);

        if (isOverride && pg->GetParentRecordingRuleID())
        {
            query.prepare("UPDATE record SET last_record = NOW() "
                          "WHERE recordid = :PARENTID");
            query.bindValue(":PARENTID", pg->GetParentRecordingRuleID());
            if (!query.exec())
                ZorvDB::DBError("InsertProgram -- record last_record override",
                                query);
        }
    }

    return inserted ? InsertResult::kInserted : InsertResult::kFailed;
}
} // namespace

bool RecordingInfo::InsertProgram(const RecordingInfo *pg,
                                  const RecordingRule *rule)
{
    return insert_program(pg, rule) == InsertResult::kInserted;
}

bool RecordingInfo::StartedRecording(const QString &ext)
{
    const QString dirname = m_pathname;

    LoadRecordingRule();
    m_hostname = gCoreContext->GetHostName();
    m_pathname = CreateRecordBasename(ext);

    // Two recordings that begin in one second on one channel get starts,
    // and files, a second apart.
    InsertResult result = insert_program(this, m_rule);
    for (int retries = 0;
         result == InsertResult::kRowExists && retries < 50; ++retries)
    {
        m_recStartTs = m_recStartTs.addSecs(1);
        m_pathname = CreateRecordBasename(ext);
        result = insert_program(this, m_rule);
    }

    // Even without a row the path names the file in the target directory,
    // never one in the working directory.
    m_pathname = dirname + "/" + m_pathname;

    if (result != InsertResult::kInserted)
    {
        LOG(VB_GENERAL, LOG_ERR, LogPrefix() + "Couldn't insert program");
        m_recStatus = rsFailed;
        return false;
    }

    LOG(VB_FILE, LOG_INFO,
        LogPrefix() +
            QString("StartedRecording: Recording to '%1'").arg(m_pathname));

    struct Statement
    {
        const char *sql;
        bool        byScheduledStart;
        bool        withTitle;
        const char *what;
    };
    // Stale seek and markup data of the key go; the guide's rows of the
    // showing are kept with the recording.
    const Statement kStatements[] = {
        {"DELETE FROM recordedseek "
         "WHERE chanid = :CHANID AND starttime = :START;",
         false, false, "Clear seek info on record"},
        {"DELETE FROM recordedmarkup "
         "WHERE chanid = :CHANID AND starttime = :START;",
         false, false, "Clear markup on record"},
        {"REPLACE INTO recordedcredits SELECT * FROM credits "
         "WHERE chanid = :CHANID AND starttime = :START;",
         true, false, "Copy program credits on record"},
        {"REPLACE INTO recordedprogram SELECT * from program "
         "WHERE chanid = :CHANID AND starttime = :START AND title = :TITLE;",
         true, true, "Copy program data on record"},
        {"REPLACE INTO recordedrating SELECT * from programrating "
         "WHERE chanid = :CHANID AND starttime = :START;",
         true, false, "Copy program ratings on record"},
    };
    MSqlQuery query(MSqlQuery::InitCon());
    for (const Statement &s : kStatements)
    {
        query.prepare(s.sql);
        query.bindValue(":CHANID", m_chanId);
        query.bindValue(":START", s.byScheduledStart ? m_startTs : m_recStartTs);
        if (s.withTitle)
            query.bindValue(":TITLE", m_title);
        if (!query.exec() || !query.isActive())
            ZorvDB::DBError(s.what, query);
    }

    SendAddedEvent();
    return true;
}

void RecordingInfo::FinishedRecording(bool allowReRecord)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE recorded SET endtime = :ENDTIME, "
                  "       duplicate = :DUPLICATE "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME ");
    query.bindValue(":ENDTIME", m_recEndTs);
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    query.bindValue(":DUPLICATE", !allowReRecord);
    if (!query.exec())
        ZorvDB::DBError("FinishedRecording update", query);

    LoadRecordingRule();

    if (!allowReRecord)
    {
        m_recStatus = rsRecorded;

        const int64_t starts = m_recStartTs.toSecsSinceEpoch();
        const int64_t ends = m_recEndTs.toSecsSinceEpoch();
        SaveTotalDuration((ends - starts) * INT64_C(1000000));

        const QString subtitle = m_subtitle.isEmpty()
                                     ? QString()
                                     : QString(" \"%1\"").arg(m_subtitle);
        LOG(VB_GENERAL, LOG_INFO,
            QString("Finished recording %1%2: channel %3")
                .arg(m_title, subtitle, QString::number(m_chanId)));
    }

    SendUpdateEvent();
}

void RecordingInfo::UpdateRecordingEnd(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE recorded SET endtime = :ENDTIME "
                  "WHERE chanid = :CHANID AND starttime = :STARTTIME ");
    query.bindValue(":ENDTIME", m_recEndTs);
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":STARTTIME", m_recStartTs);
    if (!query.exec())
        ZorvDB::DBError("UpdateRecordingEnd update", query);

    SendUpdateEvent();
}

void RecordingInfo::ReactivateRecording(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE oldrecorded SET reactivate = 1 "
                  "WHERE station = :STATION AND "
                  "      starttime = :STARTTIME AND "
                  "      title = :TITLE");
    query.bindValue(":STATION", m_chanSign);
    query.bindValue(":STARTTIME", m_startTs);
    query.bindValue(":TITLE", m_title);
    if (!query.exec())
        ZorvDB::DBError("ReactivateRecording", query);

    ScheduledRecording::ReschedulePlace("Reactivate");
}

// -------------------------------------------------------------- history

void RecordingInfo::AddHistory(bool resched, bool forcedup, bool future)
{
    const bool dup = (m_recStatus == rsRecorded || forcedup);
    const RecStatusTypes rs =
        (m_recStatus == rsCurrentRecording && !future) ? rsPreviousRecording
                                                       : m_recStatus;
    LOG(VB_SCHEDULE, LOG_INFO,
        QString("AddHistory: %1/%2, %3, %4, %5/%6")
            .arg(int(rs))
            .arg(int(m_previousStatus))
            .arg(int(future))
            .arg(int(dup))
            .arg(ZorvDate::toString(m_startTs, ZorvDate::kFormatISO),
                 m_title));
    if (!future)
        m_previousStatus = m_recStatus;
    if (dup)
        SetReactivated(false);

    const uint recordid = history_rule_id(*this);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "REPLACE INTO oldrecorded (chanid, starttime, endtime, title, "
        "    subtitle, description, season, episode, category, seriesid, "
        "    programid, inetref, findid, recordid, station, rectype, "
        "    recstatus, duplicate, reactivate, future) "
        "VALUES(:CHANID, :START, :END, :TITLE, :SUBTITLE, :DESC, :SEASON, "
        "    :EPISODE, :CATEGORY, :SERIESID, :PROGRAMID, :INETREF, "
        "    :FINDID, :RECORDID, :STATION, :RECTYPE, :RECSTATUS, "
        "    :DUPLICATE, :REACTIVATE, :FUTURE);");
    query.bindValue(":CHANID", m_chanId);
    query.bindValue(":START", m_startTs);
    query.bindValue(":END", m_endTs);
    query.bindValue(":TITLE", m_title);
    query.bindValue(":SUBTITLE", BlankSafe(m_subtitle));
    query.bindValue(":DESC", BlankSafe(m_description));
    query.bindValue(":SEASON", m_season);
    query.bindValue(":EPISODE", m_episode);
    query.bindValue(":CATEGORY", BlankSafe(m_category));
    query.bindValue(":SERIESID", BlankSafe(m_seriesId));
    query.bindValue(":PROGRAMID", BlankSafe(m_programId));
    query.bindValue(":INETREF", BlankSafe(m_inetRef));
    query.bindValue(":FINDID", m_findId);
    query.bindValue(":RECORDID", recordid);
    query.bindValue(":STATION", BlankSafe(m_chanSign));
    query.bindValue(":RECTYPE", int(m_recType));
    query.bindValue(":RECSTATUS", int(rs));
    query.bindValue(":DUPLICATE", dup);
    query.bindValue(":REACTIVATE", IsReactivated());
    query.bindValue(":FUTURE", future);
    if (!query.exec())
        ZorvDB::DBError("addHistory", query);

    if (dup && m_findId)
    {
        query.prepare("REPLACE INTO oldfind (recordid, findid) "
                      "VALUES(:RECORDID,:FINDID);");
        query.bindValue(":RECORDID", recordid);
        query.bindValue(":FINDID", m_findId);
        if (!query.exec())
            ZorvDB::DBError("addFindHistory", query);
    }

    if (resched)
        ScheduledRecording::RescheduleCheck(*this, "AddHistory");
}

void RecordingInfo::DeleteHistory(void)
{
    // The scheduled start is the one AddHistory wrote: the recording start
    // of a showing recorded late or early would miss the row.
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM oldrecorded WHERE title = :TITLE AND "
                  "starttime = :START AND station = :STATION");
    query.bindValue(":TITLE", m_title);
    query.bindValue(":START", m_startTs);
    query.bindValue(":STATION", m_chanSign);
    if (!query.exec())
        ZorvDB::DBError("deleteHistory", query);

    if (m_findId)
        delete_find_history(*this, "deleteFindHistory");

    ScheduledRecording::RescheduleCheck(*this, "DeleteHistory");
}

void RecordingInfo::ForgetHistory(void)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE recorded SET duplicate = 0 "
                  "WHERE chanid = :CHANID "
                  "AND starttime = :STARTTIME "
                  "AND title = :TITLE;");
    query.bindValue(":STARTTIME", m_recStartTs);
    query.bindValue(":TITLE", m_title);
    query.bindValue(":CHANID", m_chanId);
    if (!query.exec())
        ZorvDB::DBError("forgetRecorded", query);

    query.prepare(QString("UPDATE oldrecorded SET duplicate = 0 "
                          "WHERE duplicate = 1 AND %1")
                      .arg(kSameEpisodeClause));
    bind_same_episode(query, *this);
    if (!query.exec())
        ZorvDB::DBError("forgetHistory", query);

    // Never-record decisions without a duplicate mark are no history worth
    // keeping, for any showing.
    query.prepare("DELETE FROM oldrecorded "
                  "WHERE recstatus = :NEVER AND duplicate = 0");
    query.bindValue(":NEVER", int(rsNeverRecord));
    if (!query.exec())
        ZorvDB::DBError("forgetNeverHisttory", query);

    if (m_findId)
        delete_find_history(*this, "forgetFindHistory");

    ScheduledRecording::RescheduleCheck(*this, "ForgetHistory");
}

void RecordingInfo::SetDupHistory(void)
{
    // Rows of showings still to come are plans, not history.
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("UPDATE oldrecorded SET duplicate = 1 "
                          "WHERE future = 0 AND duplicate = 0 AND %1")
                      .arg(kSameEpisodeClause));
    bind_same_episode(query, *this);
    if (!query.exec())
        ZorvDB::DBError("setDupHistory", query);

    ScheduledRecording::RescheduleCheck(*this, "SetHistory");
}
