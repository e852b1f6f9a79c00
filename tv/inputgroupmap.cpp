#include "inputgroupmap.h"

#include <algorithm>

#include "database/msqlquery.h"
#include "database/zorvdb.h"

bool InputGroupMap::Build(void)
{
    m_inputgroupmap.clear();
    bool ok = true;

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT cardinputid, inputgroupid from inputgroup");
    if (!query.exec())
    {
        ZorvDB::DBError("InputGroupMap::Build 1", query);
        ok = false;
    }
    else
    {
        while (query.next())
        {
            uint inputid = query.value(0).toUInt();
            m_inputgroupmap[inputid].push_back(query.value(1).toUInt());
        }
    }

    query.prepare("SELECT cardinputid, cardid from cardinput");
    if (!query.exec())
    {
        ZorvDB::DBError("InputGroupMap::Build 2", query);
        ok = false;
    }
    else
    {
        while (query.next())
        {
            std::vector<uint> &groups = m_inputgroupmap[query.value(0).toUInt()];
            if (groups.empty())
                groups.push_back(query.value(1).toUInt() + 1000);
        }
    }

    return ok;
}

uint InputGroupMap::GetSharedInputGroup(uint inputid1, uint inputid2) const
{
    auto first = m_inputgroupmap.find(inputid1);
    auto second = m_inputgroupmap.find(inputid2);
    if (first == m_inputgroupmap.end() || second == m_inputgroupmap.end())
        return 0;

    const std::vector<uint> &groups2 = second->second;
    for (uint group : first->second)
    {
        if (std::find(groups2.begin(), groups2.end(), group) != groups2.end())
            return group;
    }
    return 0;
}
