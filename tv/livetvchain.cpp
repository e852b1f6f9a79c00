#include "livetvchain.h"

#include <QHash>

#include "cardutil.h"
#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "dates/zorvdate.h"
#include "events/zorvevent.h"
#include "hooks/zorvclock.h"
#include "logging/zorvlogging.h"
#include "programinfo.h"

#define LOC QString("LiveTVChain(%1): ").arg(m_chainId)

namespace
{
// The ids this process gave out in the current second, by their plain
// form, with how often each was given.
QMutex                 s_idLock;
QString                s_idSecond;
QHash<QString, int>    s_idCount;

// Columns that must not be NULL get the empty text.
QString NoNull(const QString &text)
{
    return text.isNull() ? QString("") : text;
}

QString ToIso(const QDateTime &dt)
{
    return ZorvDate::toString(dt, ZorvDate::kFormatISO);
}

// A text without a zone is taken as UTC, like every time of the chain;
// one with a zone keeps its instant.
QDateTime FromIso(const QString &text)
{
    QDateTime dt = QDateTime::fromString(text, Qt::ISODate);
    if (!dt.isValid())
        return QDateTime();
    return dt.timeSpec() == Qt::LocalTime ? ZorvDate::as_utc(dt) : dt.toUTC();
}
}

LiveTVChain::LiveTVChain() : ReferenceCounter("LiveTVChain", true)
{
    m_switchEntry = ClearedEntry();
}

LiveTVChain::~LiveTVChain() = default;

LiveTVChainEntry LiveTVChain::ClearedEntry(void)
{
    LiveTVChainEntry entry;
    entry.starttime = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    entry.discontinuity = true;
    return entry;
}

QString LiveTVChain::InitializeNewChain(const QString &seed)
{
    QDateTime now = ZorvClock::CurrentUtc();
    now = now.addMSecs(-now.time().msec());
    const QString second = ToIso(now);
    QString id = QString("live-%1-%2").arg(seed, second);

    {
        QMutexLocker locker(&s_idLock);
        if (s_idSecond != second)
        {
            s_idSecond = second;
            s_idCount.clear();
        }
        int count = ++s_idCount[id];
        if (count > 1)
            id += QString("-%1").arg(count);
    }

    QMutexLocker locker(&m_entryLock);
    m_chainId = id;
    return id;
}

void LiveTVChain::LoadFromExistingChain(const QString &id)
{
    {
        QMutexLocker locker(&m_entryLock);
        m_chainId = id;
    }
    ReloadAll();
}

QString LiveTVChain::GetID(void) const
{
    QMutexLocker locker(&m_entryLock);
    return m_chainId;
}

void LiveTVChain::SetHostPrefix(const QString &prefix)
{
    QMutexLocker locker(&m_entryLock);
    m_hostPrefix = prefix;
}

void LiveTVChain::SetCardType(const QString &type)
{
    QMutexLocker locker(&m_entryLock);
    m_cardType = type;
}

void LiveTVChain::DestroyChain(void)
{
    QMutexLocker locker(&m_entryLock);
    m_entries.clear();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM tvchain WHERE chainid = :CHAINID");
    query.bindValue(":CHAINID", m_chainId);
    if (!query.exec())
        ZorvDB::DBError("LiveTVChain::DestroyChain", query);
}

void LiveTVChain::AppendNewProgram(const ProgramInfo *pginfo,
                                   const QString &channum,
                                   const QString &inputname, bool discont)
{
    if (!pginfo)
        return;

    QMutexLocker locker(&m_entryLock);

    LiveTVChainEntry newent;
    newent.chanid = pginfo->GetChanID();
    newent.starttime = pginfo->GetRecordingStartTime();
    newent.endtime = pginfo->GetRecordingEndTime();
    newent.discontinuity = discont;
    newent.hostprefix = m_hostPrefix;
    newent.cardtype = m_cardType;
    newent.channame = channum;
    newent.input = inputname;
    m_entries.append(newent);

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("INSERT INTO tvchain (chanid, starttime, endtime, chainid,"
                  " chainpos, discontinuity, watching, hostprefix, cardtype, "
                  " channame, input) "
                  "VALUES(:CHANID, :START, :END, :CHAINID, :CHAINPOS, "
                  " :DISCONT, :WATCHING, :PREFIX, :CARDTYPE, :CHANNAME, "
                  " :INPUT )");
    query.bindValue(":CHANID", newent.chanid);
    query.bindValue(":START", newent.starttime);
    query.bindValue(":END", newent.endtime);
    query.bindValue(":CHAINID", NoNull(m_chainId));
    query.bindValue(":CHAINPOS", m_nextPos);
    query.bindValue(":DISCONT", newent.discontinuity);
    query.bindValue(":WATCHING", 0);
    query.bindValue(":PREFIX", NoNull(newent.hostprefix));
    query.bindValue(":CARDTYPE", NoNull(newent.cardtype));
    query.bindValue(":CHANNAME", NoNull(newent.channame));
    query.bindValue(":INPUT", NoNull(newent.input));

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Chain: AppendNewProgram", query);
    }
    else
    {
        LOG(VB_RECORD, LOG_INFO, QString("Chain: Appended@%3 '%1_%2'")
                .arg(newent.chanid)
                .arg(ZorvDate::toString(newent.starttime,
                                        ZorvDate::kFormatFileName))
                .arg(m_nextPos));
    }

    // Positions stay unique even when a row could not be written.
    m_nextPos++;
    BroadcastUpdate();
}

void LiveTVChain::FinishedRecording(const ProgramInfo *pginfo)
{
    if (!pginfo)
        return;

    QMutexLocker locker(&m_entryLock);

    const uint chanid = pginfo->GetChanID();
    const QDateTime start = pginfo->GetRecordingStartTime();
    const QDateTime end = pginfo->GetRecordingEndTime();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("UPDATE tvchain SET endtime = :END "
                  "WHERE chanid = :CHANID AND starttime = :START");
    query.bindValue(":END", end);
    query.bindValue(":CHANID", chanid);
    query.bindValue(":START", start);

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("Chain: FinishedRecording", query);
    }
    else
    {
        LOG(VB_RECORD, LOG_INFO,
            QString("Chain: Updated endtime for '%1_%2' to %3")
                .arg(chanid)
                .arg(ZorvDate::toString(start, ZorvDate::kFormatFileName))
                .arg(ZorvDate::toString(end, ZorvDate::kFormatFileName)));
    }

    for (LiveTVChainEntry &entry : m_entries)
    {
        if (entry.chanid == chanid && entry.starttime == start)
            entry.endtime = end;
    }
    BroadcastUpdate();
}

void LiveTVChain::DeleteProgram(const ProgramInfo *pginfo)
{
    if (!pginfo)
        return;

    QMutexLocker locker(&m_entryLock);

    const int found = ProgramIsAt(*pginfo);
    if (found < 0)
        return;

    const LiveTVChainEntry del = m_entries[found];

    if (found + 1 < m_entries.size())
    {
        LiveTVChainEntry &next = m_entries[found + 1];
        next.discontinuity = true;

        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("UPDATE tvchain SET discontinuity = 1 "
                      "WHERE chanid = :CHANID AND starttime = :START "
                      "AND chainid = :CHAINID ");
        query.bindValue(":CHANID", next.chanid);
        query.bindValue(":START", next.starttime);
        query.bindValue(":CHAINID", NoNull(m_chainId));
        if (!query.exec())
            ZorvDB::DBError("LiveTVChain::DeleteProgram -- discontinuity",
                            query);
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("DELETE FROM tvchain WHERE chanid = :CHANID "
                  "AND starttime = :START AND chainid = :CHAINID ");
    query.bindValue(":CHANID", del.chanid);
    query.bindValue(":START", del.starttime);
    query.bindValue(":CHAINID", NoNull(m_chainId));
    if (!query.exec())
        ZorvDB::DBError("LiveTVChain::DeleteProgram -- delete", query);

    // Followers recompute their positions when they reload.
    m_entries.removeAt(found);
    BroadcastUpdate();
}

void LiveTVChain::BroadcastUpdate(void)
{
    const QString message = QString("LIVETV_CHAIN UPDATE %1").arg(GetID());
    const QStringList list = entriesToStringList();
    if (gCoreContext)
        gCoreContext->dispatch(ZorvEvent(message, list));
}

void LiveTVChain::ReloadAll(const QStringList &data)
{
    QMutexLocker locker(&m_entryLock);

    const int prev_size = m_entries.size();
    if (data.isEmpty() || !entriesFromStringList(data))
    {
        m_entries.clear();

        MSqlQuery query(MSqlQuery::InitCon());
        query.prepare("SELECT chanid, starttime, endtime, discontinuity, "
                      "chainpos, hostprefix, cardtype, channame, input "
                      "FROM tvchain "
                      "WHERE chainid = :CHAINID ORDER BY chainpos");
        query.bindValue(":CHAINID", NoNull(m_chainId));

        if (query.exec() && query.isActive() && query.size() > 0)
        {
            while (query.next())
            {
                LiveTVChainEntry entry;
                entry.chanid = query.value(0).toUInt();
                entry.starttime =
                    ZorvDate::as_utc(query.value(1).toDateTime());
                entry.endtime = ZorvDate::as_utc(query.value(2).toDateTime());
                entry.discontinuity = query.value(3).toInt() != 0;
                m_nextPos = query.value(4).toInt() + 1;
                entry.hostprefix = query.value(5).toString();
                entry.cardtype = query.value(6).toString();
                entry.channame = query.value(7).toString();
                entry.input = query.value(8).toString();
                m_entries.append(entry);
            }
        }
    }

    m_currentPos = ProgramIsAt(m_currentChanId, m_currentStart);
    if (m_currentPos < 0)
        m_currentPos = 0;

    if (m_switchPos >= 0)
        m_switchPos = ProgramIsAt(m_switchEntry.chanid, m_switchEntry.starttime);

    if (prev_size != m_entries.size())
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC + "ReloadAll(): Added new recording");
        LOG(VB_PLAYBACK, LOG_INFO, LOC + toString());
    }
}

QStringList LiveTVChain::entriesToStringList(void) const
{
    QMutexLocker locker(&m_entryLock);
    QStringList ret;
    ret << QString::number(m_nextPos);
    for (const LiveTVChainEntry &entry : m_entries)
    {
        ret << QString::number(entry.chanid);
        ret << ToIso(entry.starttime);
        ret << ToIso(entry.endtime);
        ret << QString::number(entry.discontinuity ? 1 : 0);
        ret << entry.hostprefix;
        ret << entry.cardtype;
        ret << entry.channame;
        ret << entry.input;
    }
    return ret;
}

bool LiveTVChain::entriesFromStringList(const QStringList &items)
{
    bool ok = false;
    int itemIdx = 0;
    int numEntries = 0;
    QList<LiveTVChainEntry> entries;

    if (!items.isEmpty())
    {
        numEntries = items[itemIdx++].toInt(&ok);
        while (ok && itemIdx < items.size())
        {
            LiveTVChainEntry entry;
            entry.chanid = items[itemIdx++].toUInt(&ok);
            if (ok && itemIdx < items.size())
            {
                entry.starttime = FromIso(items[itemIdx++]);
                ok = entry.starttime.isValid();
            }
            if (ok && itemIdx < items.size())
            {
                entry.endtime = FromIso(items[itemIdx++]);
                ok = entry.endtime.isValid();
            }
            if (ok && itemIdx < items.size())
                entry.discontinuity = items[itemIdx++].toInt(&ok) != 0;
            if (ok && itemIdx < items.size())
                entry.hostprefix = items[itemIdx++];
            if (ok && itemIdx < items.size())
                entry.cardtype = items[itemIdx++];
            if (ok && itemIdx < items.size())
                entry.channame = items[itemIdx++];
            if (ok && itemIdx < items.size())
                entry.input = items[itemIdx++];
            if (ok)
                entries.append(entry);
        }
    }

    if (ok)
    {
        QMutexLocker locker(&m_entryLock);
        m_nextPos = numEntries;
        m_entries = entries;
    }
    else
    {
        LOG(VB_PLAYBACK, LOG_INFO,
            QString("Failed to deserialize TVChain - ") + items.join("|"));
    }
    return ok;
}

QString LiveTVChain::EntryToString(const LiveTVChainEntry &entry) const
{
    return QString("%1: %2 (%3 to %4)%5")
        .arg(entry.cardtype, 6).arg(entry.chanid, 4)
        .arg(entry.starttime.time().toString("hh:mm:ss"))
        .arg(entry.endtime.time().toString("hh:mm:ss"))
        .arg(entry.discontinuity ? " discontinuous" : "");
}

QString LiveTVChain::toString(void) const
{
    QMutexLocker locker(&m_entryLock);
    QString ret = QString("LiveTVChain has %1 entries\n").arg(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i)
    {
        ret += (i == m_currentPos) ? "* " : "  ";
        ret += EntryToString(m_entries[i]) + "\n";
    }
    return ret;
}

void LiveTVChain::GetEntryAt(int at, LiveTVChainEntry &entry) const
{
    QMutexLocker locker(&m_entryLock);
    GetEntryAtLocked(at, entry);
}

void LiveTVChain::GetEntryAtLocked(int at, LiveTVChainEntry &entry) const
{
    const int size = m_entries.size();
    if (size > 0)
    {
        entry = m_entries[(at < 0 || at >= size) ? size - 1 : at];
        return;
    }

    LOG(VB_GENERAL, LOG_ERR, QString("GetEntryAt(%1) failed.").arg(at));
    if (at == -1)
    {
        LOG(VB_GENERAL, LOG_ERR, "It appears that your backend may be "
            "misconfigured.  Check your backend logs to determine whether "
            "your capture cards, lineups, channels, or storage "
            "configuration are reporting errors.  This issue is commonly "
            "caused by failing to complete all setup steps properly.  You "
            "may wish to review the documentation for zorvtv-setup.");
    }
    entry = ClearedEntry();
}

ProgramInfo *LiveTVChain::EntryToProgram(const LiveTVChainEntry &entry)
{
    auto *pginfo = new ProgramInfo(entry.chanid, entry.starttime);
    if (pginfo->GetChanID())
    {
        pginfo->SetPathname(entry.hostprefix + pginfo->GetBasename());
        return pginfo;
    }

    LOG(VB_GENERAL, LOG_ERR,
        QString("EntryToProgram(%1@%2) failed to get pginfo")
            .arg(entry.chanid).arg(ToIso(entry.starttime)));
    delete pginfo;
    return nullptr;
}

ProgramInfo *LiveTVChain::GetProgramAt(int at) const
{
    LiveTVChainEntry entry;
    GetEntryAt(at, entry);
    return EntryToProgram(entry);
}

QString LiveTVChain::GetChannelName(int pos) const
{
    LiveTVChainEntry entry;
    GetEntryAt(pos, entry);
    return entry.channame;
}

QString LiveTVChain::GetInputName(int pos) const
{
    LiveTVChainEntry entry;
    GetEntryAt(pos, entry);
    return entry.input;
}

QString LiveTVChain::GetCardType(int pos) const
{
    LiveTVChainEntry entry;
    GetEntryAt(pos, entry);
    return entry.cardtype;
}

int LiveTVChain::ProgramIsAt(uint chanid, const QDateTime &starttime) const
{
    QMutexLocker locker(&m_entryLock);
    for (int i = 0; i < m_entries.size(); ++i)
    {
        if (m_entries[i].chanid == chanid &&
            m_entries[i].starttime == starttime)
            return i;
    }
    return -1;
}

int LiveTVChain::ProgramIsAt(const ProgramInfo &pginfo) const
{
    return ProgramIsAt(pginfo.GetChanID(), pginfo.GetRecordingStartTime());
}

void LiveTVChain::SetProgram(const ProgramInfo &pginfo)
{
    QMutexLocker locker(&m_entryLock);
    m_currentChanId = pginfo.GetChanID();
    m_currentStart = pginfo.GetRecordingStartTime();
    m_currentPos = ProgramIsAt(m_currentChanId, m_currentStart);
    m_switchPos = -1;
}

int LiveTVChain::GetCurPos(void) const
{
    QMutexLocker locker(&m_entryLock);
    return m_currentPos;
}

int LiveTVChain::TotalSize(void) const
{
    QMutexLocker locker(&m_entryLock);
    return m_entries.size();
}

bool LiveTVChain::HasNext(void) const
{
    QMutexLocker locker(&m_entryLock);
    return m_currentPos < m_entries.size() - 1;
}

bool LiveTVChain::HasPrev(void) const
{
    QMutexLocker locker(&m_entryLock);
    return m_currentPos > 0;
}

int LiveTVChain::GetLengthAtCurPos(void) const
{
    QMutexLocker locker(&m_entryLock);
    if (m_currentPos < 0 || m_currentPos >= m_entries.size())
        return 0;

    const LiveTVChainEntry &entry = m_entries[m_currentPos];
    if (m_currentPos == m_entries.size() - 1)
        return static_cast<int>(entry.starttime.secsTo(ZorvDate::current()));
    return static_cast<int>(entry.starttime.secsTo(entry.endtime));
}

void LiveTVChain::SwitchTo(int num)
{
    QMutexLocker locker(&m_entryLock);
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("SwitchTo(%1)").arg(num));

    const int size = m_entries.size();
    if (num < 0 || num >= size)
        num = size - 1;

    if (m_currentPos == num)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "SwitchTo() not switching to current");
        return;
    }

    m_switchPos = num;
    GetEntryAtLocked(num, m_switchEntry);
}

void LiveTVChain::SwitchToNext(bool up)
{
    QMutexLocker locker(&m_entryLock);
    if (up && HasNext())
        SwitchTo(m_currentPos + 1);
    else if (!up && HasPrev())
        SwitchTo(m_currentPos - 1);
}

void LiveTVChain::JumpTo(int num, int pos)
{
    QMutexLocker locker(&m_entryLock);
    m_jumpPos = pos;
    SwitchTo(num);
}

void LiveTVChain::JumpToNext(bool up, int pos)
{
    QMutexLocker locker(&m_entryLock);
    m_jumpPos = pos;
    SwitchToNext(up);
}

bool LiveTVChain::NeedsToSwitch(void) const
{
    QMutexLocker locker(&m_entryLock);
    return m_switchPos >= 0 && m_jumpPos == 0;
}

bool LiveTVChain::NeedsToJump(void) const
{
    QMutexLocker locker(&m_entryLock);
    return m_switchPos >= 0 && m_jumpPos != 0;
}

int LiveTVChain::GetJumpPos(void)
{
    QMutexLocker locker(&m_entryLock);
    int ret = m_jumpPos;
    m_jumpPos = 0;
    return ret;
}

void LiveTVChain::ClearSwitch(void)
{
    QMutexLocker locker(&m_entryLock);
    m_switchPos = -1;
    m_jumpPos = 0;
}

ProgramInfo *LiveTVChain::GetSwitchProgram(bool &discont, bool &newtype,
                                           int &newid)
{
    ReloadAll();
    QMutexLocker locker(&m_entryLock);

    if (m_switchPos < 0 || m_switchPos == m_currentPos)
    {
        ClearSwitch();
        return nullptr;
    }

    LiveTVChainEntry oldentry;
    LiveTVChainEntry entry;
    GetEntryAtLocked(m_currentPos, oldentry);

    ProgramInfo *pginfo = nullptr;
    while (!pginfo && m_switchPos >= 0 && m_switchPos < m_entries.size())
    {
        GetEntryAtLocked(m_switchPos, entry);
        const int last = m_entries.size() - 1;
        // The entry at the end of the way never gets passed over.
        const bool at_end =
            (m_switchPos > m_currentPos && m_switchPos == last) ||
            (m_switchPos <= m_currentPos && m_switchPos == 0);

        if (at_end || entry.cardtype != "DUMMY")
            pginfo = EntryToProgram(entry);

        if (pginfo && pginfo->GetFilesize() == 0 && m_switchPos < last)
        {
            LOG(VB_GENERAL, LOG_WARNING,
                QString("Skipping empty program %1")
                    .arg(pginfo->MakeUniqueKey()));
            delete pginfo;
            pginfo = nullptr;
        }

        if (!pginfo)
            m_switchPos += (m_switchPos > m_currentPos) ? 1 : -1;
    }

    if (pginfo)
    {
        discont = true;
        if (m_currentPos == (m_switchPos - 1))
            discont = entry.discontinuity;

        newtype = (oldentry.cardtype != entry.cardtype);
        if (discont)
            newtype |= CardUtil::IsChannelChangeDiscontinuous(entry.cardtype);

        newid = m_switchPos;
    }

    ClearSwitch();
    return pginfo;
}

void LiveTVChain::SetHostSocket(ZorvSocket *sock)
{
    QMutexLocker locker(&m_socketLock);
    if (!m_hostSockets.contains(sock))
        m_hostSockets.append(sock);
}

bool LiveTVChain::IsHostSocket(ZorvSocket *sock) const
{
    QMutexLocker locker(&m_socketLock);
    return m_hostSockets.contains(sock);
}

int LiveTVChain::HostSocketCount(void) const
{
    QMutexLocker locker(&m_socketLock);
    return m_hostSockets.size();
}

void LiveTVChain::DelHostSocket(ZorvSocket *sock)
{
    QMutexLocker locker(&m_socketLock);
    m_hostSockets.removeAll(sock);
}
