#include "mpeg/mpegstreamdata.h"

// The cache of PAT, CAT and PMT sections, and the counts of the sections
// handed out of it.

#include "mpeg/mpegtables.h"
#include "logging/zorvlogging.h"

#define LOC QString("MPEGStream[%1]: ").arg(m_cardId)

// ---------------------------------------------------------------------------
// Table cache

bool MPEGStreamData::HasCachedAnyPAT(uint32_t tsid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    for (uint32_t i = 0; i <= 255; ++i)
    {
        if (m_cachedPats.contains((tsid << 8) | i))
            return true;
    }
    return false;
}

bool MPEGStreamData::HasCachedAllPAT(uint32_t tsid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const ProgramAssociationTable *first = m_cachedPats.value(tsid << 8, nullptr);
    if (!first)
        return false;
    const uint32_t last = first->LastSection();
    for (uint32_t i = 1; i <= last; ++i)
    {
        if (!m_cachedPats.contains((tsid << 8) | i))
            return false;
    }
    return true;
}

bool MPEGStreamData::HasCachedAnyPAT(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedPats.empty();
}

bool MPEGStreamData::HasCachedAnyCAT(uint32_t tsid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    for (uint32_t i = 0; i <= 255; ++i)
    {
        if (m_cachedCats.contains((tsid << 8) | i))
            return true;
    }
    return false;
}

bool MPEGStreamData::HasCachedAllCAT(uint32_t tsid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const ConditionalAccessTable *first = m_cachedCats.value(tsid << 8, nullptr);
    if (!first)
        return false;
    const uint32_t last = first->LastSection();
    for (uint32_t i = 1; i <= last; ++i)
    {
        if (!m_cachedCats.contains((tsid << 8) | i))
            return false;
    }
    return true;
}

bool MPEGStreamData::HasCachedAnyCAT(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedCats.empty();
}

bool MPEGStreamData::HasCachedAnyPMT(uint32_t pnum) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    for (uint32_t i = 0; i <= 255; ++i)
    {
        if (m_cachedPmts.contains((pnum << 8) | i))
            return true;
    }
    return false;
}

bool MPEGStreamData::HasCachedAllPMT(uint32_t pnum) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const ProgramMapTable *first = m_cachedPmts.value(pnum << 8, nullptr);
    if (!first)
        return false;
    const uint32_t last = first->LastSection();
    for (uint32_t i = 1; i <= last; ++i)
    {
        if (!m_cachedPmts.contains((pnum << 8) | i))
            return false;
    }
    return true;
}

bool MPEGStreamData::HasCachedAnyPMTs(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedPmts.empty();
}

bool MPEGStreamData::HasCachedAllPMTs(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    for (const ProgramAssociationTable *pat : qAsConst(m_cachedPats))
    {
        if (!HasCachedAllPAT(pat->TransportStreamID()))
            return false;
        for (uint32_t i = 0; i < pat->ProgramCount(); ++i)
        {
            const uint32_t pnum = pat->ProgramNumber(i);
            if (pnum && !HasCachedAllPMT(pnum))
                return false;
        }
    }
    return true;
}

bool MPEGStreamData::HasProgram(uint32_t progNum) const
{
    const ProgramMapTable *pmt = GetCachedPMT(progNum, 0);
    ReturnCachedTable(pmt);
    return pmt != nullptr;
}

const ProgramAssociationTable *MPEGStreamData::GetCachedPAT(
    uint32_t tsid, uint32_t section_num) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    ProgramAssociationTable *pat =
        m_cachedPats.value((tsid << 8) | (section_num & 0xff), nullptr);
    if (pat)
        IncrementRefCnt(pat);
    return pat;
}

pat_vec_t MPEGStreamData::GetCachedPATs(uint32_t tsid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    pat_vec_t pats;
    for (uint32_t i = 0; i <= 255; ++i)
    {
        if (const ProgramAssociationTable *pat = GetCachedPAT(tsid, i))
            pats.push_back(pat);
    }
    return pats;
}

pat_vec_t MPEGStreamData::GetCachedPATs(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    pat_vec_t pats;
    for (ProgramAssociationTable *pat : qAsConst(m_cachedPats))
    {
        IncrementRefCnt(pat);
        pats.push_back(pat);
    }
    return pats;
}

const ConditionalAccessTable *MPEGStreamData::GetCachedCAT(
    uint32_t tsid, uint32_t section_num) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    ConditionalAccessTable *cat =
        m_cachedCats.value((tsid << 8) | (section_num & 0xff), nullptr);
    if (cat)
        IncrementRefCnt(cat);
    return cat;
}

cat_vec_t MPEGStreamData::GetCachedCATs(uint32_t tsid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    cat_vec_t cats;
    for (uint32_t i = 0; i <= 255; ++i)
    {
        if (const ConditionalAccessTable *cat = GetCachedCAT(tsid, i))
            cats.push_back(cat);
    }
    return cats;
}

cat_vec_t MPEGStreamData::GetCachedCATs(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    cat_vec_t cats;
    for (ConditionalAccessTable *cat : qAsConst(m_cachedCats))
    {
        IncrementRefCnt(cat);
        cats.push_back(cat);
    }
    return cats;
}

const ProgramMapTable *MPEGStreamData::GetCachedPMT(
    uint32_t program_num, uint32_t section_num) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    ProgramMapTable *pmt =
        m_cachedPmts.value((program_num << 8) | (section_num & 0xff), nullptr);
    if (pmt)
        IncrementRefCnt(pmt);
    return pmt;
}

pmt_vec_t MPEGStreamData::GetCachedPMTs(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    pmt_vec_t pmts;
    for (ProgramMapTable *pmt : qAsConst(m_cachedPmts))
    {
        IncrementRefCnt(pmt);
        pmts.push_back(pmt);
    }
    return pmts;
}

pmt_map_t MPEGStreamData::GetCachedPMTMap(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    pmt_map_t pmts;
    for (ProgramMapTable *pmt : qAsConst(m_cachedPmts))
    {
        IncrementRefCnt(pmt);
        pmts[pmt->ProgramNumber()].push_back(pmt);
    }
    return pmts;
}

void MPEGStreamData::ReturnCachedTable(const PSIPTable *psip) const
{
    if (!psip)
        return;

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const int count = m_cachedRefCnt.value(psip, 0) - 1;
    if (count < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "ReturnCachedTable: a table was given back more often than "
            "it was handed out");
        m_cachedRefCnt.remove(psip);
        return;
    }
    // No entry is kept for a table nobody holds: BATs, for one, are never
    // deleted through the cache and would leave their counts behind.
    if (count > 0)
        m_cachedRefCnt.insert(psip, count);
    else
        m_cachedRefCnt.remove(psip);

    if (count < 1 && m_cachedSlatedForDeletion.contains(psip))
        DeleteCachedTable(psip);
}

void MPEGStreamData::ReturnCachedPATTables(pat_vec_t &pats) const
{
    for (const ProgramAssociationTable *pat : pats)
        ReturnCachedTable(pat);
    pats.clear();
}

void MPEGStreamData::ReturnCachedPATTables(pat_map_t &pats) const
{
    for (auto it = pats.begin(); it != pats.end(); ++it)
        ReturnCachedPATTables(it.value());
    pats.clear();
}

void MPEGStreamData::ReturnCachedCATTables(cat_vec_t &cats) const
{
    for (const ConditionalAccessTable *cat : cats)
        ReturnCachedTable(cat);
    cats.clear();
}

void MPEGStreamData::ReturnCachedCATTables(cat_map_t &cats) const
{
    for (auto it = cats.begin(); it != cats.end(); ++it)
        ReturnCachedCATTables(it.value());
    cats.clear();
}

void MPEGStreamData::ReturnCachedPMTTables(pmt_vec_t &pmts) const
{
    for (const ProgramMapTable *pmt : pmts)
        ReturnCachedTable(pmt);
    pmts.clear();
}

void MPEGStreamData::ReturnCachedPMTTables(pmt_map_t &pmts) const
{
    for (auto it = pmts.begin(); it != pmts.end(); ++it)
        ReturnCachedPMTTables(it.value());
    pmts.clear();
}

void MPEGStreamData::IncrementRefCnt(const PSIPTable *psip) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    m_cachedRefCnt[psip] += 1;
}

namespace {

// Removes psip from its cache map when it is the table held under its key.
template <typename Table>
bool takeCached(QMap<uint32_t, Table *> &cache, uint32_t key,
                const PSIPTable *psip)
{
    auto it = cache.find(key);
    if (it == cache.end() || it.value() != psip)
        return false;
    cache.erase(it);
    return true;
}

} // namespace

bool MPEGStreamData::DeleteCachedTable(const PSIPTable *psip) const
{
    if (!psip)
        return false;

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (m_cachedRefCnt.value(psip, 0) > 0)
    {
        // Deleted when its last holder gives it back.
        m_cachedSlatedForDeletion[psip] = 1;
        return false;
    }

    const uint32_t key = (psip->TableIDExtension() << 8) | psip->Section();
    bool cached = false;
    switch (psip->TableID())
    {
        case TableID::PAT: cached = takeCached(m_cachedPats, key, psip); break;
        case TableID::CAT: cached = takeCached(m_cachedCats, key, psip); break;
        case TableID::PMT: cached = takeCached(m_cachedPmts, key, psip); break;
        default: break;
    }

    // A table replaced while it was held is ours too, by now held by
    // nobody: keeping it until we are destroyed would let tables pile up.
    if (!cached && !m_cachedSlatedForDeletion.contains(psip))
        return false;

    m_cachedSlatedForDeletion.remove(psip);
    m_cachedRefCnt.remove(psip);
    delete psip;
    return true;
}

void MPEGStreamData::CachePAT(const ProgramAssociationTable *_pat)
{
    auto *pat = new ProgramAssociationTable(*_pat);
    const uint32_t key = (pat->TransportStreamID() << 8) | pat->Section();

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (ProgramAssociationTable *old = m_cachedPats.value(key, nullptr))
        DeleteCachedTable(old);
    m_cachedPats[key] = pat;
}

void MPEGStreamData::CacheCAT(const ConditionalAccessTable *_cat)
{
    auto *cat = new ConditionalAccessTable(*_cat);
    const uint32_t key = (cat->TableIDExtension() << 8) | cat->Section();

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (ConditionalAccessTable *old = m_cachedCats.value(key, nullptr))
        DeleteCachedTable(old);
    m_cachedCats[key] = cat;
}

void MPEGStreamData::CachePMT(const ProgramMapTable *_pmt)
{
    auto *pmt = new ProgramMapTable(*_pmt);
    const uint32_t key = (pmt->ProgramNumber() << 8) | pmt->Section();

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (ProgramMapTable *old = m_cachedPmts.value(key, nullptr))
        DeleteCachedTable(old);
    m_cachedPmts[key] = pmt;
}
