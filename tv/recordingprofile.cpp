#include "recordingprofile.h"

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"

bool RecordingProfile::loadByType(const QString &name, const QString &cardtype)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(
        "SELECT recordingprofiles.id, recordingprofiles.name "
        "FROM recordingprofiles, profilegroups "
        "WHERE profilegroups.id       = recordingprofiles.profilegroup AND "
        "      profilegroups.cardtype = :CARDTYPE                      AND "
        "      recordingprofiles.name = :NAME                          AND "
        "      (profilegroups.hostname = :HOSTNAME OR "
        "       profilegroups.hostname IS NULL) "
        "ORDER BY profilegroups.hostname IS NULL, recordingprofiles.id "
        "LIMIT 1");
    query.bindValue(":CARDTYPE", cardtype);
    query.bindValue(":NAME", name);
    query.bindValue(":HOSTNAME", gCoreContext->GetHostName());
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("RecordingProfile::loadByType()", query);
        return false;
    }
    if (!query.next())
        return false;

    const int id = query.value(0).toInt();
    const QString found = query.value(1).toString();

    query.prepare("SELECT name, value FROM codecparams WHERE profile = :ID");
    query.bindValue(":ID", id);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("RecordingProfile::loadByType() codecparams", query);
        return false;
    }
    QMap<QString, QString> settings;
    while (query.next())
        settings[query.value(0).toString()] = query.value(1).toString();

    m_id = id;
    m_name = found;
    m_settings = settings;
    return true;
}
