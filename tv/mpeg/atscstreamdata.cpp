#include "mpeg/atscstreamdata.h"

#include <array>
#include <cmath>

#include "mpeg/atsctables.h"
#include "mpeg/mpegdescriptors.h"
#include "../eithelper.h"
#include "mpeg/scte65tables.h"
#include "mpeg/tspacket.h"
#include "mpeg/listenerlist_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("ATSCStream[%1]: ").arg(m_cardId)

namespace {

constexpr uint32_t kATSCPSIPPid = 0x1ffb;
constexpr uint32_t kSCTEPSIPPid = 0x1ffc;

uint32_t CacheKey(uint32_t pid, uint32_t section)
{
    return (pid << 8) | (section & 0xff);
}

} // namespace

ATSCStreamData::ATSCStreamData(int desiredMajorChannel,
                               int desiredMinorChannel, int cardnum,
                               bool cacheTables)
    : MPEGStreamData(-1, cardnum, cacheTables),
      m_desiredMajorChannel(desiredMajorChannel),
      m_desiredMinorChannel(desiredMinorChannel)
{
    AddListeningPID(kATSCPSIPPid);
    AddListeningPID(kSCTEPSIPPid);
}

ATSCStreamData::~ATSCStreamData()
{
    Reset(-1, -1);
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_atscMainListeners.clear();
    m_scteMainListeners.clear();
    m_atscAuxListeners.clear();
    m_atscEitListeners.clear();
    m_atsc81EitListeners.clear();
}

void ATSCStreamData::Reset(int desiredProgram)
{
    MPEGStreamData::Reset(desiredProgram);
    AddListeningPID(kATSCPSIPPid);
}

void ATSCStreamData::Reset(int desiredMajorChannel, int desiredMinorChannel)
{
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_desiredMajorChannel = desiredMajorChannel;
        m_desiredMinorChannel = desiredMinorChannel;
    }

    MPEGStreamData::Reset(-1);

    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_mgtVersion = -1;
        m_tvctVersions.clear();
        m_cvctVersions.clear();
        m_eitVersions.clear();
    }

    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        m_sourceIdToChannel.clear();
        m_eitPids.clear();
        m_ettPids.clear();
    }

    {
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        MasterGuideTable *mgt = m_cachedMgt;
        m_cachedMgt = nullptr;
        DeleteCachedTable(mgt);
        // Forget the entries before deleting, so a table still held is
        // only slated and deleted when it comes back.
        std::map<uint32_t, TerrestrialVirtualChannelTable *> tvcts;
        tvcts.swap(m_cachedTvcts);
        std::map<uint32_t, CableVirtualChannelTable *> cvcts;
        cvcts.swap(m_cachedCvcts);
        for (auto &entry : tvcts)
            DeleteCachedTable(entry.second);
        for (auto &entry : cvcts)
            DeleteCachedTable(entry.second);
    }

    AddListeningPID(kATSCPSIPPid);
}

int ATSCStreamData::DesiredMajorChannel(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_desiredMajorChannel;
}

int ATSCStreamData::DesiredMinorChannel(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_desiredMinorChannel;
}

void ATSCStreamData::SetDesiredChannel(int major, int minor)
{
    const MasterGuideTable *mgt = GetCachedMGT(true);
    tvct_vec_t tvcts = GetCachedTVCTs(true);
    cvct_vec_t cvcts = GetCachedCVCTs(true);

    bool found = false;
    if (mgt && (!tvcts.empty() || !cvcts.empty()))
    {
        const TerrestrialVirtualChannelTable *tvct = nullptr;
        const CableVirtualChannelTable *cvct = nullptr;
        int idx = -1;
        for (size_t i = 0; i < tvcts.size() && idx < 0; ++i)
        {
            idx = tvcts[i]->Find(major, minor);
            if (idx >= 0)
                tvct = tvcts[i];
        }
        for (size_t i = 0; i < cvcts.size() && idx < 0; ++i)
        {
            idx = cvcts[i]->Find(major, minor);
            if (idx >= 0)
                cvct = cvcts[i];
        }
        if (idx >= 0)
        {
            {
                std::lock_guard<std::mutex> locker(m_stateLock);
                m_desiredMajorChannel = major;
                m_desiredMinorChannel = minor;
            }
            ProcessMGT(mgt);
            if (cvct)
            {
                ProcessCVCT(cvct->TransportStreamID(), cvct);
                SetDesiredProgram(int(cvct->ProgramNumber(uint32_t(idx))));
            }
            else
            {
                ProcessTVCT(tvct->TransportStreamID(), tvct);
                SetDesiredProgram(int(tvct->ProgramNumber(uint32_t(idx))));
            }
            found = true;
        }
    }

    ReturnCachedTable(mgt);
    ReturnCachedTVCTTables(tvcts);
    ReturnCachedCVCTTables(cvcts);

    if (!found)
        Reset(major, minor);
}

// ---------------------------------------------------------------------------
// Section intake

bool ATSCStreamData::IsRedundant(uint32_t pid, const PSIPTable &psip) const
{
    if (MPEGStreamData::IsRedundant(pid, psip))
        return true;

    const int version = int(psip.Version());
    const uint32_t ext = psip.TableIDExtension();
    switch (psip.TableID())
    {
        case TableID::PIM:
        case TableID::PNM:
            return true;
        case TableID::STTscte:
        case TableID::ETT:
        case TableID::STT:
            return false;
        case TableID::MGT:
            return version == VersionMGT();
        case TableID::TVCT:
        {
            std::lock_guard<std::mutex> locker(m_stateLock);
            return m_tvctVersions.Version(ext) == version &&
                   m_tvctVersions.SectionSeen(ext, psip.Section());
        }
        case TableID::CVCT:
        {
            std::lock_guard<std::mutex> locker(m_stateLock);
            return m_cvctVersions.Version(ext) == version &&
                   m_cvctVersions.SectionSeen(ext, psip.Section());
        }
        case TableID::RRT:
            return version == VersionRRT(ext);
        case TableID::EIT:
            return version == VersionEIT(pid, ext) &&
                   EITSectionSeen(pid, ext, psip.Section());
        default:
            return false;
    }
}

bool ATSCStreamData::HandleTables(uint32_t pid, const PSIPTable &psip)
{
    return MPEGStreamData::HandleTables(pid, psip) || HandleATSCTables(pid, psip);
}

// The tables that only go to their listeners: built from the section, then
// handed to every listener of list.
template <typename Table, typename Listener>
bool ATSCStreamData::Announce(const PSIPTable &psip,
                              const QVector<Listener *> &list,
                              void (Listener::*handle)(const Table *))
{
    Table table(psip);
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(list, [&](Listener *l) { (l->*handle)(&table); });
    return true;
}

template <typename Table, typename Listener>
bool ATSCStreamData::Announce(uint32_t pid, const PSIPTable &psip,
                              const QVector<Listener *> &list,
                              void (Listener::*handle)(uint32_t, const Table *))
{
    Table table(psip);
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(list, [&](Listener *l) { (l->*handle)(pid, &table); });
    return true;
}

// Table id to the record its versions are kept in (none where the handler
// keeps them itself) and the handler of the new section.
struct ATSCStreamData::TableRoute
{
    VersionRecord ATSCStreamData::*record;
    bool (*handle)(ATSCStreamData &sd, uint32_t pid, const PSIPTable &psip);
};

const std::array<ATSCStreamData::TableRoute, 256> &ATSCStreamData::TableRoutes(void)
{
    using SD = ATSCStreamData;
    static const std::array<TableRoute, 256> s_routes = []
    {
        std::array<TableRoute, 256> r {};
        r[TableID::MGT] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.HandleMGT(psip); } };
        r[TableID::TVCT] = { &SD::m_tvctVersions, [](SD &sd, uint32_t pid, const PSIPTable &psip)
            { return sd.HandleTVCT(pid, psip); } };
        r[TableID::CVCT] = { &SD::m_cvctVersions, [](SD &sd, uint32_t pid, const PSIPTable &psip)
            { return sd.HandleCVCT(pid, psip); } };
        r[TableID::RRT] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            {
                sd.SetVersionRRT(psip.TableIDExtension(), int(psip.Version()));
                return sd.Announce(psip, sd.m_atscAuxListeners, &ATSCAuxStreamListener::HandleRRT);
            } };
        r[TableID::EIT] = { nullptr, [](SD &sd, uint32_t pid, const PSIPTable &psip)
            { return sd.HandleEIT(pid, psip); } };
        r[TableID::ETT] = { nullptr, [](SD &sd, uint32_t pid, const PSIPTable &psip)
            { return sd.HandleETT(pid, psip); } };
        r[TableID::STT] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.HandleSTT(psip); } };
        r[TableID::DCCT] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.Announce(psip, sd.m_atscAuxListeners, &ATSCAuxStreamListener::HandleDCCT); } };
        r[TableID::DCCSCT] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.Announce(psip, sd.m_atscAuxListeners, &ATSCAuxStreamListener::HandleDCCSCT); } };
        r[TableID::AEIT] = { nullptr, [](SD &sd, uint32_t pid, const PSIPTable &psip)
            { return sd.Announce(pid, psip, sd.m_atsc81EitListeners, &ATSC81EITStreamListener::HandleAEIT); } };
        r[TableID::AETT] = { nullptr, [](SD &sd, uint32_t pid, const PSIPTable &psip)
            { return sd.Announce(pid, psip, sd.m_atsc81EitListeners, &ATSC81EITStreamListener::HandleAETT); } };
        r[TableID::NITscte] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.Announce(psip, sd.m_scteMainListeners, &SCTEMainStreamListener::HandleNIT); } };
        r[TableID::NTT] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.Announce(psip, sd.m_scteMainListeners, &SCTEMainStreamListener::HandleNTT); } };
        r[TableID::SVCTscte] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.Announce(psip, sd.m_scteMainListeners, &SCTEMainStreamListener::HandleSVCT); } };
        r[TableID::STTscte] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.Announce(psip, sd.m_scteMainListeners, &SCTEMainStreamListener::HandleSTT); } };
        r[TableID::ADET] = { nullptr, [](SD &sd, uint32_t, const PSIPTable &psip)
            { return sd.Announce(psip, sd.m_scteMainListeners, &SCTEMainStreamListener::HandleADET); } };
        return r;
    }();
    return s_routes;
}

bool ATSCStreamData::HandleATSCTables(uint32_t pid, const PSIPTable &psip)
{
    const uint32_t tableId = psip.TableID();
    const TableRoute &route = TableRoutes()[tableId & 0xff];
    if (!route.handle)
    {
        // The DVB tables a mixed scan meets are not ours to report.
        switch (tableId)
        {
            case 0x40: case 0x41: case 0x42: case 0x46: case 0x4a: case 0x70:
            case 0x73:
                return false;
            default:
                LOG(VB_RECORD, LOG_ERR, LOC +
                    QString("ATSCStreamData::HandleTables(): Unknown table 0x%1")
                        .arg(tableId, 0, 16));
                return false;
        }
    }
    if (route.record)
        MarkSectionSeen(this->*route.record, psip);
    return route.handle(*this, pid, psip);
}

bool ATSCStreamData::HandleMGT(const PSIPTable &psip)
{
    SetVersionMGT(int(psip.Version()));
    if (!m_cacheTables)
    {
        MasterGuideTable mgt(psip);
        ProcessMGT(&mgt);
        return true;
    }
    auto *mgt = new MasterGuideTable(psip);
    {
        // Held while the listeners have it: another thread may replace the
        // cached table or reset the cache.
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        CacheMGT(mgt);
        IncrementRefCnt(mgt);
    }
    ProcessMGT(mgt);
    ReturnCachedTable(mgt);
    return true;
}

bool ATSCStreamData::HandleTVCT(uint32_t pid, const PSIPTable &psip)
{
    const uint32_t ext = psip.TableIDExtension();
    if (!m_cacheTables)
    {
        TerrestrialVirtualChannelTable vct(psip);
        ProcessTVCT(ext, &vct);
        return true;
    }
    auto *vct = new TerrestrialVirtualChannelTable(psip);
    {
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        CacheTVCT(pid, vct);
        IncrementRefCnt(vct);
    }
    ProcessTVCT(ext, vct);
    ReturnCachedTable(vct);
    return true;
}

bool ATSCStreamData::HandleCVCT(uint32_t pid, const PSIPTable &psip)
{
    const uint32_t ext = psip.TableIDExtension();
    if (!m_cacheTables)
    {
        CableVirtualChannelTable vct(psip);
        ProcessCVCT(ext, &vct);
        return true;
    }
    auto *vct = new CableVirtualChannelTable(psip);
    {
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        CacheCVCT(pid, vct);
        IncrementRefCnt(vct);
    }
    ProcessCVCT(ext, vct);
    ReturnCachedTable(vct);
    return true;
}

bool ATSCStreamData::HandleEIT(uint32_t pid, const PSIPTable &psip)
{
    const uint32_t ext = psip.TableIDExtension();
    const int version = int(psip.Version());
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    if (m_atscEitListeners.empty() && !m_eitHelper)
        return true;
    if (VersionEIT(pid, ext) != version)
        SetVersionEIT(pid, ext, version);
    SetEITSectionSeen(pid, ext, psip.Section());
    EventInformationTable eit(psip);
    ForEachListener(m_atscEitListeners, [&](ATSCEITStreamListener *l)
                    { l->HandleEIT(pid, &eit); });
    const uint32_t channel = GetATSCMajorMinor(eit.SourceID());
    if (channel && m_eitHelper)
        m_eitHelper->AddEIT(channel >> 16, channel & 0xffff, &eit);
    return true;
}

bool ATSCStreamData::HandleETT(uint32_t pid, const PSIPTable &psip)
{
    ExtendedTextTable ett(psip);
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_atscEitListeners, [&](ATSCEITStreamListener *l)
                    { l->HandleETT(pid, &ett); });
    if (ett.IsEventETM() && m_eitHelper)
    {
        const uint32_t channel = GetATSCMajorMinor(ett.SourceID());
        if (channel)
            m_eitHelper->AddETT(channel >> 16, channel & 0xffff, &ett);
    }
    return true;
}

bool ATSCStreamData::HandleSTT(const PSIPTable &psip)
{
    SystemTimeTable stt(psip);
    UpdateTimeOffset(uint64_t(stt.UTCUnix()));
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        if (int(stt.GPSOffset()) != m_gpsUtcOffset)
            m_gpsUtcOffset = int(stt.GPSOffset());
    }
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_atscMainListeners, [&](ATSCMainStreamListener *l)
                    { l->HandleSTT(&stt); });
    const int offset = GPSOffset();
    if (m_eitHelper && int(m_eitHelper->GetGPSOffset()) != offset)
        m_eitHelper->SetGPSOffset(uint32_t(offset));
    return true;
}

void ATSCStreamData::ProcessMGT(const MasterGuideTable *mgt)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_eitPidsChanged = true;
    m_eitPids.clear();
    m_ettPids.clear();
    for (uint32_t i = 0; i < mgt->TableCount(); ++i)
    {
        const int tableClass = mgt->TableClass(i);
        const uint32_t pid = mgt->TablePID(i);
        if (tableClass == 6)
            m_eitPids[mgt->TableType(i) - 0x100] = pid;
        else if (tableClass == 7)
            m_ettPids[mgt->TableType(i) - 0x200] = pid;
    }
    ForEachListener(m_atscMainListeners, [&](ATSCMainStreamListener *l)
                    { l->HandleMGT(mgt); });
}

void ATSCStreamData::ProcessVCT(uint32_t tsid, const VirtualChannelTable *vct)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ForEachListener(m_atscMainListeners, [&](ATSCMainStreamListener *l)
                    { l->HandleVCT(tsid, vct); });

    // Merged rather than rebuilt: a table spread over sections, or a
    // terrestrial table beside a cable one, must reach the guide whole.
    for (uint32_t i = 0; i < vct->ChannelCount(); ++i)
    {
        const uint32_t major = vct->MajorChannel(i);
        const uint32_t minor = vct->MinorChannel(i);
        const bool ntsc = vct->ModulationMode(i) == 1;
        if (vct->IsHidden(i) && vct->IsHiddenInGuide(i))
        {
            LOG(VB_EIT, LOG_INFO, LOC +
                QString("%1 chan %2-%3 is hidden in guide")
                    .arg(ntsc ? "NTSC" : "ATSC").arg(major).arg(minor));
            continue;
        }
        if (ntsc)
        {
            LOG(VB_EIT, LOG_INFO, LOC +
                QString("Ignoring NTSC chan %1-%2").arg(major).arg(minor));
            continue;
        }
        LOG(VB_EIT, LOG_INFO, LOC +
            QString("Adding Source #%1 ATSC chan %2-%3")
                .arg(vct->SourceID(i)).arg(major).arg(minor));
        m_sourceIdToChannel[vct->SourceID(i)] = (major << 16) | minor;
    }
}

void ATSCStreamData::ProcessTVCT(uint32_t tsid,
                                 const TerrestrialVirtualChannelTable *tvct)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ProcessVCT(tsid, tvct);
    ForEachListener(m_atscAuxListeners, [&](ATSCAuxStreamListener *l)
                    { l->HandleTVCT(tsid, tvct); });
}

void ATSCStreamData::ProcessCVCT(uint32_t tsid,
                                 const CableVirtualChannelTable *cvct)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    ProcessVCT(tsid, cvct);
    ForEachListener(m_atscAuxListeners, [&](ATSCAuxStreamListener *l)
                    { l->HandleCVCT(tsid, cvct); });
}

// ---------------------------------------------------------------------------
// Versions

void ATSCStreamData::SetVersionMGT(int version)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_mgtVersion = version;
}

void ATSCStreamData::SetVersionTVCT(uint32_t tsid, int version)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_tvctVersions.versions.insert(tsid, version);
    init_sections_seen(m_tvctVersions.seen[tsid], 255);
}

void ATSCStreamData::SetVersionCVCT(uint32_t tsid, int version)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_cvctVersions.versions.insert(tsid, version);
    init_sections_seen(m_cvctVersions.seen[tsid], 255);
}

void ATSCStreamData::SetVersionRRT(uint32_t region, int version)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_rrtVersions[region & 0xff] = version;
}

void ATSCStreamData::SetVersionEIT(uint32_t pid, uint32_t sourceid, int version)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    const uint32_t key = (pid << 16) | sourceid;
    if (m_eitVersions.Version(key) == version)
        return;
    m_eitVersions.versions.insert(key, version);
    m_eitVersions.seen[key].fill(0);
}

int ATSCStreamData::VersionMGT(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_mgtVersion;
}

int ATSCStreamData::VersionTVCT(uint32_t tsid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_tvctVersions.Version(tsid);
}

int ATSCStreamData::VersionCVCT(uint32_t tsid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_cvctVersions.Version(tsid);
}

int ATSCStreamData::VersionRRT(uint32_t region) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    auto it = m_rrtVersions.find(region & 0xff);
    return it == m_rrtVersions.end() ? -1 : it->second;
}

int ATSCStreamData::VersionEIT(uint32_t pid, uint32_t sourceid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_eitVersions.Version((pid << 16) | sourceid);
}

void ATSCStreamData::SetEITSectionSeen(uint32_t pid, uint32_t sourceid,
                                       uint32_t section)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    const uint32_t key = (pid << 16) | sourceid;
    if (!m_eitVersions.seen.contains(key))
        m_eitVersions.seen[key].fill(0);
    m_eitVersions.seen[key][(section & 0xff) >> 3] |= uint8_t(1 << (section & 7));
}

bool ATSCStreamData::EITSectionSeen(uint32_t pid, uint32_t sourceid,
                                    uint32_t section) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    const uint32_t key = (pid << 16) | sourceid;
    auto it = m_eitVersions.seen.find(key);
    if (it == m_eitVersions.seen.end())
        return false;
    return ((*it)[(section & 0xff) >> 3] & (1 << (section & 7))) != 0;
}

// ---------------------------------------------------------------------------
// Channels and time

int ATSCStreamData::GPSOffset(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_gpsUtcOffset;
}

uint32_t ATSCStreamData::GetATSCMajorMinor(uint32_t sourceid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    auto it = m_sourceIdToChannel.find(sourceid);
    return it == m_sourceIdToChannel.end() ? 0 : it->second;
}

bool ATSCStreamData::HasATSCMajorMinorMap(void) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    return !m_sourceIdToChannel.empty();
}

bool ATSCStreamData::HasChannel(uint32_t major, uint32_t minor) const
{
    bool found = false;
    tvct_vec_t tvcts = GetCachedTVCTs(true);
    for (const TerrestrialVirtualChannelTable *tvct : tvcts)
    {
        const int idx = tvct->Find(int(major), int(minor));
        if (idx >= 0 && HasProgram(tvct->ProgramNumber(uint32_t(idx))))
        {
            found = true;
            break;
        }
    }
    ReturnCachedTVCTTables(tvcts);
    if (found)
        return true;

    cvct_vec_t cvcts = GetCachedCVCTs(true);
    for (const CableVirtualChannelTable *cvct : cvcts)
    {
        const int idx = cvct->Find(int(major), int(minor));
        if (idx >= 0 && HasProgram(cvct->ProgramNumber(uint32_t(idx))))
        {
            found = true;
            break;
        }
    }
    ReturnCachedCVCTTables(cvcts);
    return found;
}

// ---------------------------------------------------------------------------
// EIT PID tracking

bool ATSCStreamData::HasEITPIDChanges(const uint_vec_t &in_use_pids) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    const float rate = m_eitRate;
    const auto nEit = uint32_t(std::lround(double(m_eitPids.size()) * rate));
    const auto nEtt = uint32_t(std::lround(double(m_ettPids.size()) * rate));
    return (nEit + nEtt) != in_use_pids.size() || m_eitPidsChanged;
}

bool ATSCStreamData::GetEITPIDChanges(const uint_vec_t &in_use_pids,
                                      uint_vec_t &add_pids,
                                      uint_vec_t &del_pids) const
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    const float rate = m_eitRate;
    m_eitPidsChanged = false;
    const auto nEit = size_t(std::lround(double(m_eitPids.size()) * rate));
    const auto nEtt = size_t(std::lround(double(m_ettPids.size()) * rate));

    uint_vec_t wanted;
    size_t k = 0;
    for (auto it = m_eitPids.begin(); it != m_eitPids.end() && k < nEit; ++it, ++k)
        wanted.push_back(it->second);
    k = 0;
    for (auto it = m_ettPids.begin(); it != m_ettPids.end() && k < nEtt; ++it, ++k)
        wanted.push_back(it->second);

    bool changed = false;
    for (uint32_t pid : in_use_pids)
    {
        if (std::find(wanted.begin(), wanted.end(), pid) == wanted.end())
        {
            del_pids.push_back(pid);
            changed = true;
        }
    }
    for (uint32_t pid : wanted)
    {
        if (std::find(in_use_pids.begin(), in_use_pids.end(), pid) ==
            in_use_pids.end())
        {
            add_pids.push_back(pid);
            changed = true;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------
// Cache

void ATSCStreamData::WarnCurrent(bool current) const
{
    if (!current)
        LOG(VB_GENERAL, LOG_WARNING, LOC +
            "Currently we ignore 'current' param");
}

template <typename Table>
bool ATSCStreamData::HasAllSections(const std::map<uint32_t, Table *> &cache,
                                    uint32_t pid)
{
    auto it = cache.lower_bound(CacheKey(pid, 0));
    if (it == cache.end() || (it->first >> 8) != pid)
        return false;
    const uint32_t last = it->second->LastSection();
    for (uint32_t s = 0; s <= last; ++s)
    {
        if (!cache.count(CacheKey(pid, s)))
            return false;
    }
    return true;
}

bool ATSCStreamData::HasCachedMGT(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return m_cachedMgt != nullptr;
}

bool ATSCStreamData::HasCachedTVCT(uint32_t pid, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return HasAllSections(m_cachedTvcts, pid);
}

bool ATSCStreamData::HasCachedCVCT(uint32_t pid, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return HasAllSections(m_cachedCvcts, pid);
}

bool ATSCStreamData::HasCachedAllTVCTs(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (!m_cachedMgt)
        return false;
    for (uint32_t i = 0; i < m_cachedMgt->TableCount(); ++i)
    {
        if (m_cachedMgt->TableClass(i) == 0 &&
            !HasCachedTVCT(m_cachedMgt->TablePID(i), true))
            return false;
    }
    return true;
}

bool ATSCStreamData::HasCachedAllCVCTs(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (!m_cachedMgt)
        return false;
    for (uint32_t i = 0; i < m_cachedMgt->TableCount(); ++i)
    {
        if (m_cachedMgt->TableClass(i) == 2 &&
            !HasCachedCVCT(m_cachedMgt->TablePID(i), true))
            return false;
    }
    return true;
}

bool ATSCStreamData::HasCachedAnyTVCTs(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedTvcts.empty();
}

bool ATSCStreamData::HasCachedAnyCVCTs(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    return !m_cachedCvcts.empty();
}

const MasterGuideTable *ATSCStreamData::GetCachedMGT(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    if (m_cachedMgt)
        IncrementRefCnt(m_cachedMgt);
    return m_cachedMgt;
}

const TerrestrialVirtualChannelTable *ATSCStreamData::GetCachedTVCT(
    uint32_t pid, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    auto it = m_cachedTvcts.lower_bound(CacheKey(pid, 0));
    if (it == m_cachedTvcts.end() || (it->first >> 8) != pid)
        return nullptr;
    IncrementRefCnt(it->second);
    return it->second;
}

const CableVirtualChannelTable *ATSCStreamData::GetCachedCVCT(
    uint32_t pid, bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    auto it = m_cachedCvcts.lower_bound(CacheKey(pid, 0));
    if (it == m_cachedCvcts.end() || (it->first >> 8) != pid)
        return nullptr;
    IncrementRefCnt(it->second);
    return it->second;
}

tvct_vec_t ATSCStreamData::GetCachedTVCTs(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    tvct_vec_t tables;
    for (auto &entry : m_cachedTvcts)
    {
        IncrementRefCnt(entry.second);
        tables.push_back(entry.second);
    }
    return tables;
}

cvct_vec_t ATSCStreamData::GetCachedCVCTs(bool current) const
{
    WarnCurrent(current);
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    cvct_vec_t tables;
    for (auto &entry : m_cachedCvcts)
    {
        IncrementRefCnt(entry.second);
        tables.push_back(entry.second);
    }
    return tables;
}

void ATSCStreamData::ReturnCachedTVCTTables(tvct_vec_t &tvcts) const
{
    for (const TerrestrialVirtualChannelTable *tvct : tvcts)
        ReturnCachedTable(tvct);
    tvcts.clear();
}

void ATSCStreamData::ReturnCachedCVCTTables(cvct_vec_t &cvcts) const
{
    for (const CableVirtualChannelTable *cvct : cvcts)
        ReturnCachedTable(cvct);
    cvcts.clear();
}

void ATSCStreamData::CacheMGT(MasterGuideTable *mgt)
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    MasterGuideTable *old = m_cachedMgt;
    m_cachedMgt = mgt;
    if (old && old != mgt)
        DeleteCachedTable(old);
}

void ATSCStreamData::CacheTVCT(uint32_t pid, TerrestrialVirtualChannelTable *tvct)
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    TerrestrialVirtualChannelTable *&slot = m_cachedTvcts[CacheKey(pid, tvct->Section())];
    TerrestrialVirtualChannelTable *old = slot;
    slot = tvct;
    if (old && old != tvct)
        DeleteCachedTable(old);
}

void ATSCStreamData::CacheCVCT(uint32_t pid, CableVirtualChannelTable *cvct)
{
    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    CableVirtualChannelTable *&slot = m_cachedCvcts[CacheKey(pid, cvct->Section())];
    CableVirtualChannelTable *old = slot;
    slot = cvct;
    if (old && old != cvct)
        DeleteCachedTable(old);
}

bool ATSCStreamData::DeleteCachedTable(const PSIPTable *psip) const
{
    if (!psip)
        return false;

    std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
    const uint32_t tableId = psip->TableID();
    if (tableId != TableID::MGT && tableId != TableID::TVCT &&
        tableId != TableID::CVCT)
    {
        return MPEGStreamData::DeleteCachedTable(psip);
    }

    if (m_cachedRefCnt.value(psip, 0) > 0)
    {
        m_cachedSlatedForDeletion[psip] = 1;
        return false;
    }

    // Tables replaced in the cache are no longer in the maps; such a table
    // arrives here slated and is ours to delete as well.
    if (tableId == TableID::MGT && m_cachedMgt == psip)
        m_cachedMgt = nullptr;
    if (tableId == TableID::TVCT)
    {
        for (auto it = m_cachedTvcts.begin(); it != m_cachedTvcts.end(); ++it)
        {
            if (it->second == psip)
            {
                m_cachedTvcts.erase(it);
                break;
            }
        }
    }
    if (tableId == TableID::CVCT)
    {
        for (auto it = m_cachedCvcts.begin(); it != m_cachedCvcts.end(); ++it)
        {
            if (it->second == psip)
            {
                m_cachedCvcts.erase(it);
                break;
            }
        }
    }
    m_cachedSlatedForDeletion.remove(psip);
    m_cachedRefCnt.remove(psip);
    delete psip;
    return true;
}

// ---------------------------------------------------------------------------
// Single-program PMT

namespace {

constexpr uint32_t kCaptionServiceTag = 0x86;

void AppendCaptions(QByteArray &out, const unsigned char *data, uint32_t len)
{
    if (!data)
        return;
    for (const unsigned char *desc : MPEGDescriptor::Parse(data, len))
    {
        MPEGDescriptor d(desc, 300);
        if (d.IsValid() && d.DescriptorTag() == kCaptionServiceTag)
            out.append(reinterpret_cast<const char *>(desc), int(d.size()));
    }
}

template <typename Tables>
void AppendTableCaptions(QByteArray &out, const Tables &tables,
                         uint32_t programNumber)
{
    for (const VirtualChannelTable *vct : tables)
    {
        for (uint32_t i = 0; i < vct->ChannelCount(); ++i)
        {
            if (vct->ProgramNumber(i) == programNumber)
                AppendCaptions(out, vct->Descriptors(i), vct->DescriptorsLength(i));
        }
        AppendCaptions(out, vct->GlobalDescriptors(), vct->GlobalDescriptorsLength());
    }
}

} // namespace

QByteArray ATSCStreamData::ExtraProgramInfoDescriptors(
    uint32_t programNumber, const std::vector<const unsigned char *> &kept) const
{
    for (const unsigned char *desc : kept)
    {
        if (desc && desc[0] == kCaptionServiceTag)
            return {};
    }
    QByteArray out;
    tvct_vec_t tvcts = GetCachedTVCTs(true);
    cvct_vec_t cvcts = GetCachedCVCTs(true);
    AppendTableCaptions(out, tvcts, programNumber);
    AppendTableCaptions(out, cvcts, programNumber);
    ReturnCachedTVCTTables(tvcts);
    ReturnCachedCVCTTables(cvcts);
    return out;
}

// ---------------------------------------------------------------------------
// Listeners

void ATSCStreamData::AddATSCMainListener(ATSCMainStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_atscMainListeners, listener);
}

void ATSCStreamData::RemoveATSCMainListener(ATSCMainStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_atscMainListeners.removeOne(listener);
}

void ATSCStreamData::AddSCTEMainListener(SCTEMainStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_scteMainListeners, listener);
}

void ATSCStreamData::RemoveSCTEMainListener(SCTEMainStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_scteMainListeners.removeOne(listener);
}

void ATSCStreamData::AddATSCAuxListener(ATSCAuxStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_atscAuxListeners, listener);
}

void ATSCStreamData::RemoveATSCAuxListener(ATSCAuxStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_atscAuxListeners.removeOne(listener);
}

void ATSCStreamData::AddATSCEITListener(ATSCEITStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_atscEitListeners, listener);
}

void ATSCStreamData::RemoveATSCEITListener(ATSCEITStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_atscEitListeners.removeOne(listener);
}

void ATSCStreamData::AddATSC81EITListener(ATSC81EITStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_atsc81EitListeners, listener);
}

void ATSCStreamData::RemoveATSC81EITListener(ATSC81EITStreamListener *listener)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_atsc81EitListeners.removeOne(listener);
}
