#include "channelgroup.h"

#include <QObject>

#include "database/msqlquery.h"
#include "database/zorvdb.h"

QString ChannelGroup::GetChannelGroupName(int grpid)
{
    if (grpid == -1)
        return QObject::tr("All Channels");
    if (grpid == 0)
        return QString("");

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT name FROM channelgroupnames WHERE grpid = :GROUPID");
    query.bindValue(":GROUPID", grpid);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelGroup::GetChannelGroups", query);
        return QString("");
    }
    if (query.next())
        return query.value(0).toString();
    return QString("");
}
