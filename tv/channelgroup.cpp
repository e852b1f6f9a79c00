#include "channelgroup.h"

#include <QObject>

#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"

#define LOC QString("Channel Group: ")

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

int ChannelGroup::GetChannelGroupId(const QString &changroupname)
{
    // Compared untranslated: the name travels from frontends in any
    // language.
    if (changroupname == "All Channels")
        return -1;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT grpid FROM channelgroupnames WHERE name = :GROUPNAME");
    query.bindValue(":GROUPNAME", changroupname);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelGroup::GetChannelGroupId", query);
        return 0;
    }
    if (query.next())
        return query.value(0).toInt();
    return 0;
}

bool ChannelGroup::ToggleChannel(uint chanid, int changrpid, int delete_chan)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT channelgroup.id FROM channelgroup "
                  "WHERE channelgroup.chanid = :CHANID "
                  "AND channelgroup.grpid = :GRPID LIMIT 1");
    query.bindValue(":CHANID", chanid);
    query.bindValue(":GRPID", changrpid);
    if (!query.exec())
    {
        ZorvDB::DBError("ChannelGroup::ToggleChannel", query);
        return false;
    }

    if (query.next() && delete_chan)
    {
        const QString id = query.value(0).toString();
        MSqlQuery del(MSqlQuery::InitCon());
        del.prepare("DELETE FROM channelgroup WHERE id = :CHANID");
        del.bindValue(":CHANID", id);
        if (!del.exec())
            ZorvDB::DBError("ChannelGroup::ToggleChannel -- delete", del);
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("Removing channel with id=%1.")
                                            .arg(id));
    }
    else if (query.size() == 0)
    {
        MSqlQuery ins(MSqlQuery::InitCon());
        ins.prepare("INSERT INTO channelgroup (chanid,grpid) "
                    "VALUES (:CHANID, :GRPID)");
        ins.bindValue(":CHANID", chanid);
        ins.bindValue(":GRPID", changrpid);
        if (!ins.exec())
            ZorvDB::DBError("ChannelGroup::ToggleChannel -- insert", ins);
        LOG(VB_GENERAL, LOG_INFO, LOC + QString("Adding channel %1 to group %2.")
                                            .arg(chanid).arg(changrpid));
    }

    return true;
}
