#include "recordingrule.h"

#include <QCoreApplication>

#include "database/msqlquery.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

RecordingRule::RecordingRule(void)
{
    if (!gCoreContext)
        return;
    m_autoExpire = gCoreContext->GetNumSetting("AutoExpireDefault", 0);
    m_startOffset = gCoreContext->GetNumSetting("DefaultStartOffset", 0);
    m_endOffset = gCoreContext->GetNumSetting("DefaultEndOffset", 0);
    m_autoTranscode = gCoreContext->GetNumSetting("AutoTranscode", 0) != 0;
    m_autoCommFlag = gCoreContext->GetNumSetting("AutoCommercialFlag", 1) != 0;
    m_transcoder = gCoreContext->GetNumSetting("DefaultTranscoder", 0);
}

bool RecordingRule::MakeTemplate(const QString &category)
{
    if (m_recordID > 0)
        return false;

    const QString defaultName =
        QCoreApplication::translate("RecordingRule", "Default");
    if (category.compare(defaultName, Qt::CaseInsensitive) == 0)
    {
        m_category = "Default";
        m_title = QCoreApplication::translate("RecordingRule",
                                              "Default (Template)");
    }
    else
    {
        m_category = category;
        m_title = QCoreApplication::translate("RecordingRule",
                                              "%1 (Template)")
                      .arg(category);
    }

    if (!LoadTemplate(m_category) && m_category != "Default")
        LoadTemplate("Default");
    m_isTemplate = true;
    m_recordID = 0;
    return true;
}

bool RecordingRule::LoadTemplate(const QString &category)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT profile, recgroup, storagegroup, playgroup, "
                  "recpriority, autoexpire, maxepisodes, maxnewest, "
                  "startoffset, endoffset, dupmethod, dupin, filter, "
                  "autotranscode, autocommflag, autouserjob1, "
                  "autouserjob2, autouserjob3, autouserjob4, "
                  "autometadata, transcoder "
                  "FROM record WHERE type = :TYPE AND category = :CATEGORY "
                  "ORDER BY recordid LIMIT 1");
    query.bindValue(":TYPE", static_cast<int>(kTemplateRecord));
    query.bindValue(":CATEGORY", category);
    if (!query.exec())
    {
        ZorvDB::DBError("LoadTemplate", query);
        return false;
    }
    if (!query.next())
        return false;

    m_profile = query.value(0).toString();
    m_recGroup = query.value(1).toString();
    m_storageGroup = query.value(2).toString();
    m_playGroup = query.value(3).toString();
    m_recPriority = query.value(4).toInt();
    m_autoExpire = query.value(5).toInt();
    m_maxEpisodes = query.value(6).toInt();
    m_maxNewest = query.value(7).toBool();
    m_startOffset = query.value(8).toInt();
    m_endOffset = query.value(9).toInt();
    m_dupMethod = query.value(10).toInt();
    m_dupIn = query.value(11).toInt();
    m_filter = query.value(12).toInt();
    m_autoTranscode = query.value(13).toBool();
    m_autoCommFlag = query.value(14).toBool();
    m_autoUserJob1 = query.value(15).toBool();
    m_autoUserJob2 = query.value(16).toBool();
    m_autoUserJob3 = query.value(17).toBool();
    m_autoUserJob4 = query.value(18).toBool();
    m_autoMetadata = query.value(19).toBool();
    m_transcoder = query.value(20).toInt();
    return true;
}

bool RecordingRule::Save(bool /*sendSig*/)
{
    // Nothing here asks the scheduler for a reschedule yet; the flag is
    // kept so that callers say what they want.
    const QString fields =
        "type = :TYPE, title = :TITLE, category = :CATEGORY, "
        "profile = :PROFILE, recgroup = :RECGROUP, "
        "storagegroup = :STORAGEGROUP, playgroup = :PLAYGROUP, "
        "recpriority = :RECPRIORITY, autoexpire = :AUTOEXPIRE, "
        "maxepisodes = :MAXEPISODES, maxnewest = :MAXNEWEST, "
        "startoffset = :STARTOFFSET, endoffset = :ENDOFFSET, "
        "dupmethod = :DUPMETHOD, dupin = :DUPIN, filter = :FILTER, "
        "autotranscode = :AUTOTRANSCODE, autocommflag = :AUTOCOMMFLAG, "
        "autouserjob1 = :AUTOUSERJOB1, autouserjob2 = :AUTOUSERJOB2, "
        "autouserjob3 = :AUTOUSERJOB3, autouserjob4 = :AUTOUSERJOB4, "
        "autometadata = :AUTOMETADATA, transcoder = :TRANSCODER";

    MSqlQuery query(MSqlQuery::InitCon());
    bool insert = m_recordID <= 0;
    if (insert)
    {
        query.prepare("INSERT INTO record SET " + fields +
                      ", season = 0, episode = 0, inetref = '', "
                      "next_record = '0000-00-00 00:00:00', "
                      "last_record = '0000-00-00 00:00:00', "
                      "last_delete = '0000-00-00 00:00:00'");
    }
    else
    {
        query.prepare("UPDATE record SET " + fields +
                      " WHERE recordid = :RECORDID");
        query.bindValue(":RECORDID", m_recordID);
    }
    query.bindValue(":TYPE", static_cast<int>(m_type));
    query.bindValue(":TITLE", m_title);
    query.bindValue(":CATEGORY", m_category);
    query.bindValue(":PROFILE", m_profile);
    query.bindValue(":RECGROUP", m_recGroup);
    query.bindValue(":STORAGEGROUP", m_storageGroup);
    query.bindValue(":PLAYGROUP", m_playGroup);
    query.bindValue(":RECPRIORITY", m_recPriority);
    query.bindValue(":AUTOEXPIRE", m_autoExpire);
    query.bindValue(":MAXEPISODES", m_maxEpisodes);
    query.bindValue(":MAXNEWEST", m_maxNewest ? 1 : 0);
    query.bindValue(":STARTOFFSET", m_startOffset);
    query.bindValue(":ENDOFFSET", m_endOffset);
    query.bindValue(":DUPMETHOD", m_dupMethod);
    query.bindValue(":DUPIN", m_dupIn);
    query.bindValue(":FILTER", m_filter);
    query.bindValue(":AUTOTRANSCODE", m_autoTranscode ? 1 : 0);
    query.bindValue(":AUTOCOMMFLAG", m_autoCommFlag ? 1 : 0);
    query.bindValue(":AUTOUSERJOB1", m_autoUserJob1 ? 1 : 0);
    query.bindValue(":AUTOUSERJOB2", m_autoUserJob2 ? 1 : 0);
    query.bindValue(":AUTOUSERJOB3", m_autoUserJob3 ? 1 : 0);
    query.bindValue(":AUTOUSERJOB4", m_autoUserJob4 ? 1 : 0);
    query.bindValue(":AUTOMETADATA", m_autoMetadata ? 1 : 0);
    query.bindValue(":TRANSCODER", m_transcoder);

    if (!query.exec())
    {
        ZorvDB::DBError("UpdateRuleRecord", query);
        return false;
    }
    if (insert)
    {
        QVariant id = query.lastInsertId();
        if (id.isValid())
            m_recordID = id.toInt();
    }
    return true;
}
