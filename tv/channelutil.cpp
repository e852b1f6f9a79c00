#include "channelutil.h"

#include <QString>

#include "database/msqlquery.h"
#include "database/zorvdb.h"

int ChannelUtil::GetMplexID(uint32_t sourceid, uint64_t frequency)
{
    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT mplexid "
                  "FROM dtv_multiplex "
                  "WHERE sourceid  = :SOURCEID  AND "
                  "      frequency = :FREQUENCY");
    query.bindValue(":SOURCEID", sourceid);
    query.bindValue(":FREQUENCY", QString::number(frequency));

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("GetMplexID 1", query);
        return -1;
    }

    if (query.next())
        return query.value(0).toInt();

    return -1;
}
