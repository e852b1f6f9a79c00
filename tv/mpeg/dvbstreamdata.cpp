#include "mpeg/dvbstreamdata.h"
#include "mpeg/streamdataversionops_p.h"

#include <algorithm>
#include <array>

#include "../eithelper.h"
#include "mpeg/dvbtables.h"
#include "mpeg/premieretables.h"
#include "mpeg/listenerlist_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("DVBStream[%1]: ").arg(m_cardId)

namespace {

constexpr uint32_t kNITPid      = 0x10;
constexpr uint32_t kSDTPid      = 0x11;
constexpr uint32_t kEITPid      = 0x12;
constexpr uint32_t kTDTPid      = 0x14;
constexpr uint32_t kDishLongPid1 = 0x0300;
constexpr uint32_t kDishLongPid2 = 0x0441;
constexpr uint32_t kFreesatEITPid = 0x0f02;
// EIT of one operator's network and transport.
constexpr uint32_t kMCAEITPid   = 0x03fa;
constexpr uint32_t kMCANetwork  = 0x1800;
constexpr uint32_t kMCATransport = 0x0088;
constexpr uint32_t kPremiereCITPid1 = 0x0b11;
constexpr uint32_t kPremiereCITPid2 = 0x0b12;
constexpr uint32_t kPremiereNetwork = 0x85;

bool IsActualEIT(uint32_t t)
{
    return t == 0x4e || (t >= 0x50 && t <= 0x5f);
}

bool IsOtherEIT(uint32_t t)
{
    return t == 0x4f || (t >= 0x60 && t <= 0x6f);
}

bool IsPrivateEIT(uint32_t t)
{
    return t >= 0x80 && t <= 0xfe;
}

uint32_t EITKey(uint32_t tableid, uint32_t serviceid)
{
    return (tableid << 16) | (serviceid & 0xffff);
}

uint32_t SDTKey(uint32_t tsid, uint32_t section)
{
    return (tsid << 8) | (section & 0xff);
}

bool SectionSeen(const sections_t &seen, uint32_t section)
{
    section &= 0xff;
    return (seen[section >> 3] & MPEGStreamData::bit_sel[section & 7]) != 0;
}

void MarkSection(sections_t &seen, uint32_t section)
{
    section &= 0xff;
    seen[section >> 3] |= MPEGStreamData::bit_sel[section & 7];
}

bool AllSeen(const sections_t &seen)
{
    return std::all_of(seen.begin(), seen.end(),
                       [](uint8_t byte) { return byte == 0xff; });
}

} // namespace

DVBStreamData::DVBStreamData(uint32_t desiredNetworkID,
                             uint32_t desiredTransportID, int desiredProgram,
                             int cardnum, bool cacheTables)
    : MPEGStreamData(desiredProgram, cardnum, cacheTables),
      m_desiredNetId(desiredNetworkID),
      m_desiredTsId(desiredTransportID)
{
    SetVersionNIT(-1, 0);
    SetVersionNITo(-1, 0);
    AddListeningPID(kNITPid);
    AddListeningPID(kSDTPid);
    AddListeningPID(kTDTPid);
}

DVBStreamData::~DVBStreamData()
{
    Reset(DesiredNetworkID(), DesiredTransportID(), DesiredProgram());
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_dvbMainListeners.clear();
    m_dvbOtherListeners.clear();
    m_dvbEitListeners.clear();
    m_dvbHasEit.clear();
}

void DVBStreamData::Reset(int desiredProgram)
{
    MPEGStreamData::Reset(desiredProgram);
    AddListeningPID(kNITPid);
    AddListeningPID(kSDTPid);
    AddListeningPID(kTDTPid);
}

void DVBStreamData::Reset(uint32_t desiredNetworkID,
                          uint32_t desiredTransportID, int desiredProgram)
{
    MPEGStreamData::Reset(desiredProgram);

    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_desiredNetId = desiredNetworkID;
        m_desiredTsId = desiredTransportID;
        m_nitVersion = -1;
        init_sections_seen(m_nitSectionSeen, 0);
        m_sdtVersions.clear();
        m_eitVersions.clear();
        m_citVersions.clear();
        m_nitoVersion = -1;
        init_sections_seen(m_nitoSectionSeen, 0);
        m_sdtoVersions.clear();
        m_batVersions.clear();
    }

    {
        // Deleting takes a table out of its map: walk copies. A table still
        // held is only slated, and deleted when it comes back.
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        const auto nits = m_cachedNit;
        for (const auto &entry : nits)
            DeleteCachedTable(entry.second);
        m_cachedNit.clear();
        const auto sdts = m_cachedSdts;
        for (const auto &entry : sdts)
            DeleteCachedTable(entry.second);
        m_cachedSdts.clear();
    }

    AddListeningPID(kNITPid);
    AddListeningPID(kSDTPid);
    AddListeningPID(kTDTPid);
}

uint32_t DVBStreamData::DesiredNetworkID(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_desiredNetId;
}

uint32_t DVBStreamData::DesiredTransportID(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_desiredTsId;
}

void DVBStreamData::SetDishNetEIT(bool use_dishnet_eit)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_dvbEitDishnetLong = use_dishnet_eit;
}

void DVBStreamData::SetDesiredService(uint32_t networkID, uint32_t transportID,
                                      int serviceID)
{
    bool replayed = false;
    if (HasCachedAllSDT(transportID, true))
    {
        const ServiceDescriptionTable *sdt = GetCachedSDT(transportID, 0, true);
        if (sdt && sdt->OriginalNetworkID() == networkID)
        {
            {
                std::lock_guard<std::mutex> locker(m_stateLock);
                m_desiredNetId = networkID;
                m_desiredTsId = transportID;
            }
            const uint32_t last = sdt->LastSection();
            ProcessSDT(transportID, sdt);
            for (uint32_t i = 1; i <= last; ++i)
            {
                const ServiceDescriptionTable *next =
                    GetCachedSDT(transportID, i, true);
                if (next)
                    ProcessSDT(transportID, next);
                ReturnCachedTable(next);
            }
            SetDesiredProgram(serviceID);
            replayed = true;
        }
        ReturnCachedTable(sdt);
    }

    if (!replayed)
        Reset(networkID, transportID, serviceID);
}

// ---------------------------------------------------------------------------
// Section intake

bool DVBStreamData::IsRedundant(uint32_t pid, const PSIPTable &psip) const
{
    if (MPEGStreamData::IsRedundant(pid, psip))
        return true;

    const uint32_t t = psip.TableID();
    const int v = int(psip.Version());
    const uint32_t x = psip.TableIDExtension();
    const uint32_t s = psip.Section();

    // Only the content id keys a content information section.
    uint32_t contentId = 0;
    const bool isCIT = (pid == kPremiereCITPid1 || pid == kPremiereCITPid2) &&
                       PremiereContentInformationTable::IsEIT(t);
    if (isCIT)
        contentId = PremiereContentInformationTable(psip).ContentID();

    std::lock_guard<std::mutex> locker(m_stateLock);
    switch (t)
    {
        case TableID::NIT:
            return v == m_nitVersion && SectionSeen(m_nitSectionSeen, s);
        case TableID::SDT:
            return m_sdtVersions.Version(x) == v && m_sdtVersions.SectionSeen(x, s);
        case TableID::TDT:
            return false;
        case TableID::BAT:
            return m_batVersions.Version(x) == v && m_batVersions.SectionSeen(x, s);
        default:
            break;
    }

    const uint32_t eitKey = EITKey(t, x);
    auto eitRedundant = [&]()
    {
        return m_eitVersions.Version(eitKey) == v &&
               m_eitVersions.SectionSeen(eitKey, s);
    };

    if ((pid == kEITPid || pid == kFreesatEITPid) && IsActualEIT(t))
        return eitRedundant();
    if (t == TableID::NITo)
        return v == m_nitoVersion && SectionSeen(m_nitoSectionSeen, s);
    if (t == TableID::SDTo)
        return m_sdtoVersions.Version(x) == v && m_sdtoVersions.SectionSeen(x, s);
    if (((pid == kEITPid || pid == kFreesatEITPid || pid == kMCAEITPid) &&
         IsOtherEIT(t)) ||
        ((pid == kDishLongPid1 || pid == kDishLongPid2) && IsPrivateEIT(t)))
    {
        return eitRedundant();
    }
    if (isCIT)
    {
        return m_citVersions.Version(contentId) == v &&
               m_citVersions.SectionSeen(contentId, s);
    }
    return false;
}

bool DVBStreamData::HandleTables(uint32_t pid, const PSIPTable &psip)
{
    return MPEGStreamData::HandleTables(pid, psip) || HandleDVBTables(pid, psip);
}

// Table id to the record its versions are kept in (none where the handler
// keeps them itself) and the handler of the new section.
struct DVBStreamData::TableRoute
{
    VersionRecord DVBStreamData::*record;
    bool (DVBStreamData::*handle)(uint32_t pid, const PSIPTable &psip);
};

const std::array<DVBStreamData::TableRoute, 256> &DVBStreamData::TableRoutes(void)
{
    static const std::array<TableRoute, 256> s_routes = []
    {
        std::array<TableRoute, 256> routes {};
        routes[TableID::NIT]  = { nullptr, &DVBStreamData::HandleNIT };
        routes[TableID::NITo] = { nullptr, &DVBStreamData::HandleNITo };
        routes[TableID::SDT]  = { &DVBStreamData::m_sdtVersions, &DVBStreamData::HandleSDT };
        routes[TableID::SDTo] = { &DVBStreamData::m_sdtoVersions, &DVBStreamData::HandleSDTo };
        routes[TableID::BAT]  = { &DVBStreamData::m_batVersions, &DVBStreamData::HandleBAT };
        routes[TableID::TDT]  = { nullptr, &DVBStreamData::HandleTDT };
        for (uint32_t t = 0; t < routes.size(); ++t)
        {
            if (DVBEventInformationTable::IsEIT(t) ||
                PremiereContentInformationTable::IsEIT(t))
            {
                routes[t] = { nullptr, &DVBStreamData::HandleEventSection };
            }
        }
        return routes;
    }();
    return s_routes;
}

bool DVBStreamData::HandleDVBTables(uint32_t pid, const PSIPTable &psip)
{
    const TableRoute &route = TableRoutes()[psip.TableID() & 0xff];
    if (!route.handle)
        return false;
    if (route.record)
        MarkSectionSeen(this->*route.record, psip);
    return (this->*route.handle)(pid, psip);
}

bool DVBStreamData::HandleNIT(uint32_t /*pid*/, const PSIPTable &psip)
{
    SetVersionNIT(int(psip.Version()), psip.LastSection());
    SetNITSectionSeen(psip.Section());
    if (m_cacheTables)
    {
        auto *nit = new NetworkInformationTable(psip);
        {
            // Held while the listeners have it: another thread may replace
            // the cached section or reset the cache.
            std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
            CacheNIT(nit);
            IncrementRefCnt(nit);
        }
        {
            std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
            ForEachListener(m_dvbMainListeners, [&](DVBMainStreamListener *l)
                            { l->HandleNIT(nit); });
        }
        ReturnCachedTable(nit);
        return true;
    }
    NetworkInformationTable nit(psip);
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_dvbMainListeners, [&](DVBMainStreamListener *l)
                    { l->HandleNIT(&nit); });
    return true;
}

bool DVBStreamData::HandleNITo(uint32_t /*pid*/, const PSIPTable &psip)
{
    SetVersionNITo(int(psip.Version()), psip.LastSection());
    SetNIToSectionSeen(psip.Section());
    NetworkInformationTable nit(psip);
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_dvbOtherListeners, [&](DVBOtherStreamListener *l)
                    { l->HandleNITo(&nit); });
    return true;
}

// An SDT section of the actual transport, cached when caching is on; sdt is
// a new table this takes.
void DVBStreamData::ProcessActualSDT(uint32_t tsid, ServiceDescriptionTable *sdt)
{
    if (!m_cacheTables)
    {
        ProcessSDT(tsid, sdt);
        delete sdt;
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        CacheSDT(sdt);
        IncrementRefCnt(sdt);
    }
    ProcessSDT(tsid, sdt);
    ReturnCachedTable(sdt);
}

bool DVBStreamData::HandleSDT(uint32_t /*pid*/, const PSIPTable &psip)
{
    ProcessActualSDT(psip.TableIDExtension(), new ServiceDescriptionTable(psip));
    return true;
}

bool DVBStreamData::HandleSDTo(uint32_t /*pid*/, const PSIPTable &psip)
{
    const uint32_t tsid = psip.TableIDExtension();
    ServiceDescriptionTable view(psip);
    uint32_t desiredNet = 0;
    uint32_t desiredTs = 0;
    {
        // Both ids at once: SetDesiredService may change them from another
        // thread.
        std::lock_guard<std::mutex> locker(m_stateLock);
        desiredNet = m_desiredNetId;
        desiredTs = m_desiredTsId;
    }
    if (view.OriginalNetworkID() == desiredNet && tsid == desiredTs)
    {
        // Our own transport, announced as another: take it as the actual
        // one.
        auto *sdt = new ServiceDescriptionTable(psip);
        if (!sdt->Mutate())
        {
            delete sdt;
            return true;
        }
        ProcessActualSDT(tsid, sdt);
        return true;
    }
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_dvbOtherListeners, [&](DVBOtherStreamListener *l)
                    { l->HandleSDTo(tsid, &view); });
    return true;
}

bool DVBStreamData::HandleBAT(uint32_t /*pid*/, const PSIPTable &psip)
{
    const bat_ptr_t bat = std::make_shared<BouquetAssociationTable>(psip);
    if (m_cacheTables)
        CacheBAT(bat);
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_dvbOtherListeners, [&](DVBOtherStreamListener *l)
                    { l->HandleBAT(bat.get()); });
    return true;
}

bool DVBStreamData::HandleTDT(uint32_t /*pid*/, const PSIPTable &psip)
{
    TimeDateTable tdt(psip);
    UpdateTimeOffset(tdt.UTCUnix());
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_dvbMainListeners, [&](DVBMainStreamListener *l)
                    { l->HandleTDT(&tdt); });
    return true;
}

// Event sections count only on the PIDs that carry them for the network.
bool DVBStreamData::HandleEventSection(uint32_t pid, const PSIPTable &psip)
{
    const uint32_t t = psip.TableID();
    if (DVBEventInformationTable::IsEIT(t))
    {
        bool isEitPid = pid == kEITPid || pid == kDishLongPid1 ||
                        pid == kFreesatEITPid || pid == kDishLongPid2;
        if (!isEitPid && pid == kMCAEITPid)
        {
            std::lock_guard<std::mutex> locker(m_stateLock);
            isEitPid = m_desiredNetId == kMCANetwork &&
                       m_desiredTsId == kMCATransport;
        }
        if (isEitPid)
        {
            HandleEIT(pid, psip);
            return true;
        }
    }

    if (PremiereContentInformationTable::IsEIT(t) &&
        (pid == kPremiereCITPid1 || pid == kPremiereCITPid2) &&
        DesiredNetworkID() == kPremiereNetwork)
    {
        HandleCIT(psip);
        return true;
    }

    return false;
}

void DVBStreamData::HandleEIT(uint32_t /*pid*/, const PSIPTable &psip)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    if (m_dvbEitListeners.empty() && !m_eitHelper)
        return;

    SetVersionEIT(psip.TableID(), psip.TableIDExtension(), int(psip.Version()),
                  psip.LastSection());
    SetEITSectionSeen(psip.TableID(), psip.TableIDExtension(), psip.Section());

    DVBEventInformationTable eit(psip);
    ForEachListener(m_dvbEitListeners, [&](DVBEITStreamListener *l)
                    { l->HandleEIT(&eit); });
    if (m_eitHelper)
        m_eitHelper->AddEIT(&eit);
}

void DVBStreamData::HandleCIT(const PSIPTable &psip)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    if (m_dvbEitListeners.empty() && !m_eitHelper)
        return;

    PremiereContentInformationTable cit(psip);
    SetVersionCIT(cit.ContentID(), int(cit.Version()));
    SetCITSectionSeen(cit.ContentID(), cit.Section());
    ForEachListener(m_dvbEitListeners, [&](DVBEITStreamListener *l)
                    { l->HandleEIT(&cit); });
    if (m_eitHelper)
        m_eitHelper->AddEIT(&cit);
}

void DVBStreamData::ProcessSDT(uint32_t tsid, const ServiceDescriptionTable *sdt)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    for (uint32_t i = 0; i < sdt->ServiceCount(); ++i)
    {
        if (sdt->HasEITSchedule(i) || sdt->HasEITPresentFollowing(i))
            m_dvbHasEit[sdt->ServiceID(i)] = true;
    }
    ForEachListener(m_dvbMainListeners, [&](DVBMainStreamListener *l)
                    { l->HandleSDT(tsid, sdt); });
}

// ---------------------------------------------------------------------------
// Versions and sections

void DVBStreamData::SetVersionNIT(int version, uint32_t last_section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    if (m_nitVersion == version)
        return;
    m_nitVersion = version;
    init_sections_seen(m_nitSectionSeen, last_section);
}

void DVBStreamData::SetVersionNITo(int version, uint32_t last_section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    if (m_nitoVersion == version)
        return;
    m_nitoVersion = version;
    init_sections_seen(m_nitoSectionSeen, last_section);
}

int DVBStreamData::VersionNIT(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_nitVersion;
}

int DVBStreamData::VersionNITo(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_nitoVersion;
}

void DVBStreamData::SetNITSectionSeen(uint32_t section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    MarkSection(m_nitSectionSeen, section);
}

bool DVBStreamData::NITSectionSeen(uint32_t section) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return SectionSeen(m_nitSectionSeen, section);
}

bool DVBStreamData::HasAllNITSections(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return AllSeen(m_nitSectionSeen);
}

void DVBStreamData::SetNIToSectionSeen(uint32_t section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    MarkSection(m_nitoSectionSeen, section);
}

bool DVBStreamData::NIToSectionSeen(uint32_t section) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return SectionSeen(m_nitoSectionSeen, section);
}

bool DVBStreamData::HasAllNIToSections(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return AllSeen(m_nitoSectionSeen);
}

STREAMDATA_VERSION_OPS(DVBStreamData, SDT, m_sdtVersions)
STREAMDATA_VERSION_OPS(DVBStreamData, SDTo, m_sdtoVersions)
STREAMDATA_VERSION_OPS(DVBStreamData, BAT, m_batVersions)

void DVBStreamData::SetVersionEIT(uint32_t tableid, uint32_t serviceid,
                                  int version, uint32_t last_section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_eitVersions.SetVersion(EITKey(tableid, serviceid), version, last_section);
}

int DVBStreamData::VersionEIT(uint32_t tableid, uint32_t serviceid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_eitVersions.Version(EITKey(tableid, serviceid));
}

void DVBStreamData::SetEITSectionSeen(uint32_t tableid, uint32_t serviceid,
                                      uint32_t section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_eitVersions.SetSectionSeen(EITKey(tableid, serviceid), section);
}

bool DVBStreamData::EITSectionSeen(uint32_t tableid, uint32_t serviceid,
                                   uint32_t section) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_eitVersions.SectionSeen(EITKey(tableid, serviceid), section);
}

void DVBStreamData::SetVersionCIT(uint32_t contentid, int version)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_citVersions.versions.insert(contentid, version);
}

int DVBStreamData::VersionCIT(uint32_t contentid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_citVersions.Version(contentid);
}

void DVBStreamData::SetCITSectionSeen(uint32_t contentid, uint32_t section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_citVersions.SetSectionSeen(contentid, section);
}

bool DVBStreamData::CITSectionSeen(uint32_t contentid, uint32_t section) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_citVersions.SectionSeen(contentid, section);
}

// ---------------------------------------------------------------------------
// EIT PIDs

bool DVBStreamData::HasEIT(uint32_t serviceid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    auto it = m_dvbHasEit.find(serviceid);
    return it != m_dvbHasEit.end() && it->second;
}

bool DVBStreamData::HasAnyEIT(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    return !m_dvbHasEit.empty();
}

void DVBStreamData::EITPIDCandidates(uint_vec_t &pids) const
{
    pids.push_back(kEITPid);
    if (m_dvbEitDishnetLong)
    {
        pids.push_back(kDishLongPid1);
        pids.push_back(kDishLongPid2);
        for (uint32_t pid = 0x30; pid <= 0x37; ++pid)
            pids.push_back(pid);
        for (uint32_t pid = 0x40; pid <= 0x47; ++pid)
            pids.push_back(pid);
    }
    uint32_t net = 0;
    uint32_t ts = 0;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        net = m_desiredNetId;
        ts = m_desiredTsId;
    }
    if (net == kPremiereNetwork)
    {
        pids.push_back(kPremiereCITPid1);
        pids.push_back(kPremiereCITPid2);
    }
    pids.push_back(kFreesatEITPid);
    if (net == kMCANetwork && ts == kMCATransport)
        pids.push_back(kMCAEITPid);
}

bool DVBStreamData::HasEITPIDChanges(const uint_vec_t &in_use_pids) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    const bool want = m_eitRate >= 0.5F && HasAnyEIT();
    return want == in_use_pids.empty();
}

bool DVBStreamData::GetEITPIDChanges(const uint_vec_t &in_use_pids,
                                     uint_vec_t &add_pids,
                                     uint_vec_t &del_pids) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    const bool want = m_eitRate >= 0.5F && HasAnyEIT();

    uint_vec_t candidates;
    EITPIDCandidates(candidates);
    for (uint32_t pid : candidates)
    {
        const bool inUse = std::find(in_use_pids.begin(), in_use_pids.end(),
                                     pid) != in_use_pids.end();
        if (want && !inUse)
            add_pids.push_back(pid);
        else if (!want && inUse)
            del_pids.push_back(pid);
    }
    return !add_pids.empty() || !del_pids.empty();
}

// ---------------------------------------------------------------------------
// Cache

void DVBStreamData::WarnCurrent(bool current) const
{
    if (!current)
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            "Currently we ignore 'current' param");
}

bool DVBStreamData::HasCachedAnyNIT(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedNit.empty();
}

bool DVBStreamData::HasCachedAllNIT(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (m_cachedNit.empty())
        return false;
    const uint32_t last = m_cachedNit.begin()->second->LastSection();
    for (uint32_t i = 0; i <= last; ++i)
    {
        if (!m_cachedNit.count(i))
            return false;
    }
    return true;
}

bool DVBStreamData::HasCachedAllSDTLocked(uint32_t tsid) const
{
    auto first = m_cachedSdts.find(SDTKey(tsid, 0));
    if (first == m_cachedSdts.end())
        return false;
    const uint32_t last = first->second->LastSection();
    for (uint32_t i = 1; i <= last; ++i)
    {
        if (!m_cachedSdts.count(SDTKey(tsid, i)))
            return false;
    }
    return true;
}

bool DVBStreamData::HasCachedAllSDT(uint32_t tsid, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return HasCachedAllSDTLocked(tsid);
}

bool DVBStreamData::HasCachedAnySDT(uint32_t tsid, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    auto it = m_cachedSdts.lower_bound(SDTKey(tsid, 0));
    return it != m_cachedSdts.end() && (it->first >> 8) == tsid;
}

bool DVBStreamData::HasCachedSDT(bool /*current*/) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    for (const auto &entry : m_cachedNit)
    {
        const NetworkInformationTable *nit = entry.second;
        for (uint32_t i = 0; i < nit->TransportStreamCount(); ++i)
        {
            if (HasCachedAllSDTLocked(nit->TSID(i)))
                return true;
        }
    }
    return false;
}

bool DVBStreamData::HasCachedAnySDTs(bool /*current*/) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedSdts.empty();
}

bool DVBStreamData::HasCachedAllBATs(bool /*current*/) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (m_cachedBats.empty())
        return false;
    for (const auto &entry : m_cachedBats)
    {
        for (const bat_ptr_t &slot : entry.second)
        {
            if (!slot)
                return false;
        }
    }
    return true;
}

bool DVBStreamData::HasCachedBAT(uint32_t bouquet_id, bool /*current*/) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    auto it = m_cachedBats.find(bouquet_id);
    if (it == m_cachedBats.end())
        return false;
    return std::all_of(it->second.begin(), it->second.end(),
                       [](const bat_ptr_t &slot) { return bool(slot); });
}

bool DVBStreamData::HasCachedAnyBATs(bool /*current*/) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedBats.empty();
}

const NetworkInformationTable *DVBStreamData::GetCachedNITLocked(
    uint32_t section) const
{
    auto it = m_cachedNit.find(section);
    if (it == m_cachedNit.end())
        return nullptr;
    IncrementRefCnt(it->second);
    return it->second;
}

const NetworkInformationTable *DVBStreamData::GetCachedNIT(
    uint32_t section_num, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return GetCachedNITLocked(section_num);
}

nit_vec_t DVBStreamData::GetCachedNIT(bool current) const
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    nit_vec_t nits;
    for (uint32_t section = 0; section < 256; ++section)
    {
        const NetworkInformationTable *nit = GetCachedNIT(section, current);
        if (nit)
            nits.push_back(nit);
    }
    return nits;
}

const ServiceDescriptionTable *DVBStreamData::GetCachedSDT(
    uint32_t tsid, uint32_t section_num, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    auto it = m_cachedSdts.find(SDTKey(tsid, section_num));
    if (it == m_cachedSdts.end())
        return nullptr;
    IncrementRefCnt(it->second);
    return it->second;
}

sdt_vec_t DVBStreamData::GetCachedSDTs(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    sdt_vec_t sdts;
    for (const auto &entry : m_cachedSdts)
    {
        IncrementRefCnt(entry.second);
        sdts.push_back(entry.second);
    }
    return sdts;
}

void DVBStreamData::ReturnCachedSDTTables(sdt_vec_t &sdts) const
{
    for (const ServiceDescriptionTable *sdt : sdts)
        ReturnCachedTable(sdt);
    sdts.clear();
}

bat_vec_t DVBStreamData::GetCachedBAT(uint32_t bouquet_id, bool current) const
{
    if (!current)
        LOG(VB_GENERAL, LOG_WARNING, "Currently we ignore 'current' param");
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    auto it = m_cachedBats.find(bouquet_id);
    return it == m_cachedBats.end() ? bat_vec_t() : it->second;
}

bat_ptr_t DVBStreamData::GetCachedBAT(uint32_t bouquet_id, uint32_t section_num,
                                      bool current) const
{
    if (!current)
        LOG(VB_GENERAL, LOG_WARNING, "Currently we ignore 'current' param");
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    auto it = m_cachedBats.find(bouquet_id);
    if (it == m_cachedBats.end() || section_num >= it->second.size())
        return {};
    const bat_ptr_t &bat = it->second[section_num];
    if (bat)
        IncrementRefCnt(bat.get());
    return bat;
}

bat_vec_t DVBStreamData::GetCachedBATs(bool current) const
{
    if (!current)
        LOG(VB_GENERAL, LOG_WARNING, "Currently we ignore 'current' param");
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    bat_vec_t bats;
    for (const auto &entry : m_cachedBats)
    {
        for (const bat_ptr_t &bat : entry.second)
        {
            if (!bat)
                continue;
            IncrementRefCnt(bat.get());
            bats.push_back(bat);
        }
    }
    return bats;
}

void DVBStreamData::CacheNIT(NetworkInformationTable *nit)
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const uint32_t key = nit->Section();
    auto it = m_cachedNit.find(key);
    if (it != m_cachedNit.end() && it->second != nit)
        DeleteCachedTable(it->second);
    m_cachedNit[key] = nit;
}

void DVBStreamData::CacheSDT(ServiceDescriptionTable *sdt)
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const uint32_t key = SDTKey(sdt->TSID(), sdt->Section());
    auto it = m_cachedSdts.find(key);
    if (it != m_cachedSdts.end() && it->second != sdt)
        DeleteCachedTable(it->second);
    m_cachedSdts[key] = sdt;
}

void DVBStreamData::CacheBAT(const bat_ptr_t &bat)
{
    if (!bat)
        return;
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const uint32_t section = bat->Section();
    const size_t wanted = std::max(bat->LastSection(), section) + 1;
    bat_vec_t &bouquet = m_cachedBats[bat->BouquetID()];
    // The first section fixes the slot count; a later version that
    // announces more sections grows it.
    if (bouquet.size() < wanted)
        bouquet.resize(wanted);
    bouquet[section] = bat;
}

bool DVBStreamData::DeleteCachedTable(const PSIPTable *psip) const
{
    if (!psip)
        return false;

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const uint32_t t = psip->TableID();
    // BATs are owned by their shared pointers, never by the cache.
    if (t == TableID::BAT)
        return false;
    if (m_cachedRefCnt.value(psip, 0) > 0)
    {
        m_cachedSlatedForDeletion[psip] = 1;
        return false;
    }

    bool cached = false;
    if (t == TableID::NIT)
    {
        auto it = m_cachedNit.find(psip->Section());
        if (it != m_cachedNit.end() && it->second == psip)
        {
            m_cachedNit.erase(it);
            cached = true;
        }
    }
    else if (t == TableID::SDT)
    {
        auto it = m_cachedSdts.find(SDTKey(psip->TableIDExtension(), psip->Section()));
        if (it != m_cachedSdts.end() && it->second == psip)
        {
            m_cachedSdts.erase(it);
            cached = true;
        }
    }
    else
    {
        return MPEGStreamData::DeleteCachedTable(psip);
    }

    // A section replaced or reset while held comes back slated; it is ours
    // to delete as well.
    if (!cached && !m_cachedSlatedForDeletion.contains(psip))
        return false;

    m_cachedSlatedForDeletion.remove(psip);
    m_cachedRefCnt.remove(psip);
    delete psip;
    return true;
}

// ---------------------------------------------------------------------------
// Listeners

void DVBStreamData::AddDVBMainListener(DVBMainStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_dvbMainListeners, listener);
}

void DVBStreamData::RemoveDVBMainListener(DVBMainStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_dvbMainListeners.removeOne(listener);
}

void DVBStreamData::AddDVBOtherListener(DVBOtherStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_dvbOtherListeners, listener);
}

void DVBStreamData::RemoveDVBOtherListener(DVBOtherStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_dvbOtherListeners.removeOne(listener);
}

void DVBStreamData::AddDVBEITListener(DVBEITStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_dvbEitListeners, listener);
}

void DVBStreamData::RemoveDVBEITListener(DVBEITStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_dvbEitListeners.removeOne(listener);
}
