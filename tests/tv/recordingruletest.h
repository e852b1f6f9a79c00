#ifndef RECORDINGRULETEST_H
#define RECORDINGRULETEST_H

// Shared by the record rule suites: a database with the TV schema and no
// rules, a backend context whose reschedule requests a listener records,
// and readable forms of a rule.

#include <gtest/gtest.h>

#include <QStringList>

#include "corecontexttesthelpers.h"
#include "programinfo.h"
#include "recordingrule.h"
#include "schemadb.h"
#include "schematesthelpers.h"

using schematest::Exec;
using schematest::Rows;
using schematest::Value;

// A program with the fields the guide fills and the record has no setter
// for.
class TestProgram : public ProgramInfo
{
  public:
    void SetCallsign(const QString &callsign) { m_chanSign = callsign; }
    void SetInetref(const QString &inetref) { m_inetRef = inetref; }
    void SetSeasonEpisode(uint season, uint episode)
    {
        m_season = season;
        m_episode = episode;
    }
    void SetFindID(uint findid) { m_findId = findid; }
};

// The 48 stored columns of a rule, by name, as texts.
inline QStringList RuleColumns(const RecordingRule &r)
{
    auto b = [](bool v) { return QString(v ? "1" : "0"); };
    auto n = [](qint64 v) { return QString::number(v); };
    return {
        "type=" + n(r.m_type),
        "search=" + n(r.m_searchType),
        "recpriority=" + n(r.m_recPriority),
        "prefinput=" + n(r.m_prefInput),
        "startoffset=" + n(r.m_startOffset),
        "endoffset=" + n(r.m_endOffset),
        "dupmethod=" + n(r.m_dupMethod),
        "dupin=" + n(r.m_dupIn),
        "filter=" + n(r.m_filter),
        "inactive=" + b(r.m_isInactive),
        "profile=" + r.m_recProfile,
        "recgroup=" + r.m_recGroup,
        "storagegroup=" + r.m_storageGroup,
        "playgroup=" + r.m_playGroup,
        "autoexpire=" + b(r.m_autoExpire),
        "maxepisodes=" + n(r.m_maxEpisodes),
        "maxnewest=" + b(r.m_maxNewest),
        "autocommflag=" + b(r.m_autoCommFlag),
        "autotranscode=" + b(r.m_autoTranscode),
        "transcoder=" + n(r.m_transcoder),
        "autouserjob1=" + b(r.m_autoUserJob1),
        "autouserjob2=" + b(r.m_autoUserJob2),
        "autouserjob3=" + b(r.m_autoUserJob3),
        "autouserjob4=" + b(r.m_autoUserJob4),
        "autometadata=" + b(r.m_autoMetadataLookup),
        "parentid=" + n(r.m_parentRecID),
        "title=" + r.m_title,
        "subtitle=" + r.m_subtitle,
        "description=" + r.m_description,
        "season=" + n(r.m_season),
        "episode=" + n(r.m_episode),
        "category=" + r.m_category,
        "starttime=" + r.m_startTime.toString(Qt::ISODate),
        "startdate=" + r.m_startDate.toString(Qt::ISODate),
        "endtime=" + r.m_endTime.toString(Qt::ISODate),
        "enddate=" + r.m_endDate.toString(Qt::ISODate),
        "seriesid=" + r.m_seriesid,
        "programid=" + r.m_programid,
        "inetref=" + r.m_inetref,
        "chanid=" + n(r.m_channelid),
        "station=" + r.m_station,
        "findday=" + n(r.m_findday),
        "findtime=" + r.m_findtime.toString(Qt::ISODate),
        "findid=" + n(r.m_findid),
        "next_record=" + r.m_nextRecording.toString(Qt::ISODate),
        "last_record=" + r.m_lastRecorded.toString(Qt::ISODate),
        "last_delete=" + r.m_lastDeleted.toString(Qt::ISODate),
        "avg_delay=" + n(r.m_averageDelay),
    };
}

// Inserts a template row of the category with its priority as the mark
// of which template a rule took; gives its id.
inline int AddTemplate(const QString &category, int recpriority)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO record SET type = 11, category = :CAT, "
                  "title = :TITLE, recpriority = :PRIO, "
                  "recgroup = :GROUP");
    query.bindValue(":CAT", category);
    query.bindValue(":TITLE", category + " (Template)");
    query.bindValue(":PRIO", recpriority);
    query.bindValue(":GROUP", category + " recordings");
    if (!query.exec())
    {
        ADD_FAILURE() << query.lastError().text().toStdString();
        return 0;
    }
    return query.lastInsertId().toInt();
}

class RecordingRuleTest : public SchemaDBFixture
{
  protected:
    void SetUp() override
    {
        SchemaDBFixture::SetUp();
        if (IsSkipped() || HasFailure())
            return;
        // Every test starts without rules, guide rows or default filters.
        Exec("DELETE FROM record");
        Exec("DELETE FROM oldfind");
        Exec("DELETE FROM program");
        Exec("DELETE FROM playgroup WHERE name <> 'Default'");
        Exec("UPDATE recordfilter SET newruledefault = 0");
        m_wasBackend = gCoreContext->IsBackend();
        gCoreContext->SetBackend(true);
        gCoreContext->addListener(&m_listener);
        m_active = true;
    }
    void TearDown() override
    {
        if (m_active)
        {
            gCoreContext->removeListener(&m_listener);
            gCoreContext->SetBackend(m_wasBackend);
        }
        for (const QString &key : m_overridden)
            GetZorvDB()->ClearOverrideSettingForSession(key);
        SchemaDBFixture::TearDown();
    }

    void Override(const QString &key, const QString &value)
    {
        GetZorvDB()->OverrideSettingForSession(key, value);
        m_overridden << key;
    }

    // The reschedule requests sent so far, and forgets them.
    QStringList TakeRequests(void)
    {
        QStringList requests;
        for (const EventRecorder::Entry &e : m_listener.Events())
            if (e.first == "RESCHEDULE_RECORDINGS")
                requests << e.second;
        m_listener.Clear();
        return requests;
    }

    // A stored single-showing rule.
    static RecordingRule SavedRule(const QString &title,
                                   RecSearchTypes search = kNoSearch)
    {
        RecordingRule rule;
        rule.m_type = kSingleRecord;
        rule.m_searchType = search;
        rule.m_title = title;
        EXPECT_TRUE(rule.Save(false));
        EXPECT_GT(rule.m_recordID, 0);
        return rule;
    }

    EventRecorder m_listener;
    QStringList   m_overridden;
    bool          m_wasBackend {false};
    bool          m_active {false};
};

#endif
