#include "livetvchain.h"

#include <QDateTime>

#include "database/msqlquery.h"
#include "database/zorvdb.h"

LiveTVChain::LiveTVChain(const QString &chainid) : m_id(chainid)
{
}

bool LiveTVChain::HasNext(void) const
{
    QMutexLocker locker(&m_lock);
    return m_curPos + 1 < m_entries.size();
}

void LiveTVChain::SwitchToNext(bool up)
{
    QMutexLocker locker(&m_lock);
    const int target = m_curPos + (up ? 1 : -1);
    if (target >= 0 && target < m_entries.size())
        m_switchId = target;
}

void LiveTVChain::ReloadAll(const QStringList &data)
{
    QStringList entries;
    if (!data.isEmpty())
    {
        entries = data;
    }
    else
    {
        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT chanid, starttime FROM tvchain "
                      "WHERE chainid = :CHAINID ORDER BY chainpos");
        query.bindValue(":CHAINID", m_id);
        if (!query.exec())
        {
            ZorvDB::DBError("LiveTVChain::ReloadAll", query);
            return;
        }
        while (query.next())
        {
            entries << QString("%1_%2").arg(query.value(0).toUInt())
                           .arg(query.value(1).toDateTime()
                                    .toString(Qt::ISODate));
        }
    }

    QMutexLocker locker(&m_lock);
    m_entries = entries;
    if (m_curPos >= m_entries.size())
        m_curPos = m_entries.isEmpty() ? 0 : m_entries.size() - 1;
}

int LiveTVChain::GetCurPos(void) const
{
    QMutexLocker locker(&m_lock);
    return m_curPos;
}

int LiveTVChain::GetSwitchTarget(void) const
{
    QMutexLocker locker(&m_lock);
    return m_switchId;
}

QStringList LiveTVChain::GetEntries(void) const
{
    QMutexLocker locker(&m_lock);
    return m_entries;
}
