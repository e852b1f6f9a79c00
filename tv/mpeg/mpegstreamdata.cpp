#include "mpeg/mpegstreamdata.h"
#include "mpeg/streamdataversionops_p.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "mpeg/mpegdescriptors.h"
#include "mpeg/mpegtables.h"
#include "mpeg/sctetables.h"
#include "mpeg/tspacket.h"
#include "mpeg/listenerlist_p.h"
#include "logging/zorvlogging.h"

#define LOC QString("MPEGStream[%1]: ").arg(m_cardId)

namespace {

const uint32_t kSyncByte = 0x47;
const int kPrefetchAhead = 8 * 188;
const uint32_t kNoPID = 0xffffffff;
// A missing desired program is forgiven for this long before the user is
// told to rescan.
const int kPATTimeoutMs = 400;

} // namespace

const unsigned char MPEGStreamData::bit_sel[8] =
    { 0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80 };

// ---------------------------------------------------------------------------
// Construction

MPEGStreamData::MPEGStreamData(int desiredProgram, int cardnum,
                               bool cacheTables)
    : m_cardId(cardnum),
      m_cacheTables(cacheTables),
      m_desiredProgram(desiredProgram),
      m_invalidPatTimer(ZorvTimer::kStartIdle)
{
    AddListeningPID(0x0000);
    AddListeningPID(0x0001);
}

MPEGStreamData::~MPEGStreamData()
{
    MPEGStreamData::Reset(-1);
    SetPATSingleProgram(nullptr);
    SetPMTSingleProgram(nullptr);

    {
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        // Whoever still holds one of these has outlived us.
        for (auto it = m_cachedSlatedForDeletion.cbegin();
             it != m_cachedSlatedForDeletion.cend(); ++it)
        {
            delete it.key();
        }
        m_cachedSlatedForDeletion.clear();
        m_cachedRefCnt.clear();
    }

    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_mpegListeners.clear();
    m_mpegSpListeners.clear();
    m_mpegSpListenerCount = 0;
}

void MPEGStreamData::Reset(int desiredProgram)
{
    {
        // The listener lock keeps the single-program tables alive while a
        // listener holds them.
        std::lock_guard<std::recursive_mutex> listeners(m_listenerLock);
        std::lock_guard<std::mutex> locker(m_stateLock);

        m_desiredProgram = desiredProgram;
        m_recordingType = "all";
        m_invalidPatSeen = false;
        delete m_patSingleProgram;
        m_patSingleProgram = nullptr;
        delete m_pmtSingleProgram;
        m_pmtSingleProgram = nullptr;

        for (PSIPTable *partial : qAsConst(m_partialPSIPPacketCache))
            delete partial;
        m_partialPSIPPacketCache.clear();

        m_pidsListening.clear();
        m_pidsNotListening.clear();
        m_pidsWriting.clear();
        m_pidsAudio.clear();
        m_pidVideoSingleProgram = kNoPID;
        m_pidPmtSingleProgram = kNoPID;
        RebuildPIDFlags();

        m_patVersions.clear();
        m_catVersions.clear();
        m_pmtVersions.clear();
    }

    {
        // Deleting takes a table out of its map: walk copies.
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        const auto pats = m_cachedPats;
        for (ProgramAssociationTable *pat : pats)
            DeleteCachedTable(pat);
        m_cachedPats.clear();
        const auto pmts = m_cachedPmts;
        for (ProgramMapTable *pmt : pmts)
            DeleteCachedTable(pmt);
        m_cachedPmts.clear();
        const auto cats = m_cachedCats;
        for (ConditionalAccessTable *cat : cats)
            DeleteCachedTable(cat);
        m_cachedCats.clear();
    }

    ResetDecryptionMonitoringState();

    AddListeningPID(0x0000);
    AddListeningPID(0x0001);
}

void MPEGStreamData::SetEITHelper(EITHelper *eit_helper)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_eitHelper = eit_helper;
}

void MPEGStreamData::SetEITRate(float rate)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_eitRate = rate;
}

// ---------------------------------------------------------------------------
// Intake

int MPEGStreamData::ResyncStream(const unsigned char *buffer, int curr_pos,
                                 int len)
{
    const int size = int(TSPacket::kSize);
    if (curr_pos + size >= len)
        return -1;
    for (int pos = curr_pos; pos + size < len; ++pos)
    {
        if (buffer[pos] == kSyncByte && buffer[pos + size] == kSyncByte)
            return pos;
    }
    return -2;
}

int MPEGStreamData::ProcessData(const unsigned char *buffer, int len)
{
    const int size = int(TSPacket::kSize);
    int pos = 0;
    bool resync = false;

    if (!buffer || len <= 0)
        return len > 0 ? len : 0;

    while (pos + size <= len)
    {
        if (buffer[pos] != kSyncByte || resync)
        {
            const int newpos = ResyncStream(buffer, pos + 1, len);
            LOG(VB_RECORD, LOG_DEBUG, LOC +
                QString("Resyncing @ %1+1 w/len %2 -> %3")
                .arg(pos).arg(len).arg(newpos));
            if (newpos == -1)
                return len - pos;
            if (newpos == -2)
                return size;
            pos = newpos;
        }

        // The loop waits mostly for memory: ask for the headers of the
        // packets a little ahead while this one is routed.
        if (pos + kPrefetchAhead < len)
            __builtin_prefetch(buffer + pos + kPrefetchAhead);

        const auto *pkt = reinterpret_cast<const TSPacket *>(buffer + pos);
        pos += size;
        resync = false;
        if (!ProcessTSPacket(*pkt))
        {
            // A damaged packet may have been cut short: look again from
            // just after its start unless the next one is where it belongs.
            if (pos + size <= len && buffer[pos] != kSyncByte)
            {
                pos -= size;
                resync = true;
            }
        }
    }

    return len - pos;
}

bool MPEGStreamData::ProcessTSPacket(const TSPacket &tspacket)
{
    const uint8_t flags = m_pidFlags[tspacket.PID()].load(std::memory_order_relaxed);
    // Most packets of a stream are of PIDs nobody here watches: they are
    // done with after a look at their error and scrambling bits.
    if (flags == 0)
    {
        if (tspacket.TransportError())
            return false;
        if (tspacket.ScramblingControl() == 0 || tspacket.Scrambled())
            return true;
    }
    return RouteTSPacket(tspacket, flags);
}

bool MPEGStreamData::RouteTSPacket(const TSPacket &tspacket, uint8_t flags)
{
    const bool underTest = (flags & kPIDEncryptionTest) != 0;
    if (underTest)
        ProcessEncryptedPacket(tspacket);

    if (tspacket.TransportError())
        return false;
    if (tspacket.Scrambled())
        return true;

    if (flags & kPIDVideo)
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_tsAvListeners, [&](TSPacketListenerAV *listener)
            { listener->ProcessVideoTSPacket(tspacket); });
        return true;
    }

    if (flags & kPIDAudio)
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_tsAvListeners, [&](TSPacketListenerAV *listener)
            { listener->ProcessAudioTSPacket(tspacket); });
        return true;
    }

    if (flags & kPIDWriting)
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_tsWritingListeners, [&](TSPacketListener *listener)
            { listener->ProcessTSPacket(tspacket); });
    }
    else if (tspacket.ScramblingControl())
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_tsWritingListeners, [&](TSPacketListener *listener)
            { listener->ProcessScrambledTSPacket(tspacket); });
    }

    // A PID under encryption test carries audio or video: its PES starts
    // would read as sections, and with an ignored CRC even as a PAT.
    const bool listening = (flags & (kPIDListening | kPIDNotListening)) == kPIDListening;
    if (!underTest && listening && tspacket.HasPayload() &&
        !m_listeningDisabled.load(std::memory_order_relaxed))
    {
        HandleTSTables(&tspacket);
    }

    return true;
}

// ---------------------------------------------------------------------------
// Versions and sections seen

void MPEGStreamData::init_sections_seen(sections_t &sections,
                                        uint32_t last_section)
{
    last_section &= 0xff;
    sections.fill(0xff);
    const uint32_t full = last_section >> 3;
    std::fill(sections.begin(), sections.begin() + full, 0x00);
    sections[full] = uint8_t(0xff << ((last_section & 0x7) + 1));
}

void MPEGStreamData::VersionRecord::SetVersion(uint32_t key, int version,
                                               uint32_t last_section)
{
    auto it = versions.find(key);
    if (it != versions.end() && it.value() == version)
        return;
    versions.insert(key, version);
    init_sections_seen(seen[key], last_section);
}

void MPEGStreamData::VersionRecord::SetSectionSeen(uint32_t key,
                                                   uint32_t section)
{
    auto it = seen.find(key);
    if (it == seen.end())
    {
        sections_t empty {};
        it = seen.insert(key, empty);
    }
    section &= 0xff;
    it.value()[section >> 3] |= bit_sel[section & 0x7];
}

bool MPEGStreamData::VersionRecord::SectionSeen(uint32_t key,
                                                uint32_t section) const
{
    auto it = seen.constFind(key);
    if (it == seen.cend())
        return false;
    section &= 0xff;
    return (it.value()[section >> 3] & bit_sel[section & 0x7]) != 0;
}

bool MPEGStreamData::VersionRecord::HasAllSections(uint32_t key) const
{
    auto it = seen.constFind(key);
    if (it == seen.cend())
        return false;
    return std::all_of(it.value().begin(), it.value().end(),
                       [](uint8_t byte) { return byte == 0xff; });
}

void MPEGStreamData::MarkSectionSeen(VersionRecord &record, const PSIPTable &psip)
{
    const uint32_t key = psip.TableIDExtension();
    std::lock_guard<std::mutex> locker(m_stateLock);
    record.SetVersion(key, int(psip.Version()), psip.LastSection());
    record.SetSectionSeen(key, psip.Section());
}

STREAMDATA_VERSION_OPS(MPEGStreamData, PAT, m_patVersions)
STREAMDATA_VERSION_OPS(MPEGStreamData, CAT, m_catVersions)
STREAMDATA_VERSION_OPS(MPEGStreamData, PMT, m_pmtVersions)

// ---------------------------------------------------------------------------
// Dispatch

bool MPEGStreamData::IsRedundant(uint32_t /*pid*/, const PSIPTable &psip) const
{
    const VersionRecord *record = nullptr;
    switch (psip.TableID())
    {
        case TableID::PAT: record = &m_patVersions; break;
        case TableID::CAT: record = &m_catVersions; break;
        case TableID::PMT: record = &m_pmtVersions; break;
        default: return false;
    }
    const uint32_t key = psip.TableIDExtension();
    std::lock_guard<std::mutex> locker(m_stateLock);
    return record->Version(key) == int(psip.Version()) &&
           record->SectionSeen(key, psip.Section());
}

// The one redundancy check of a section, through the most derived
// IsRedundant; the derived dispatchers run only on what passes it.
bool MPEGStreamData::HandleTables(uint32_t pid, const PSIPTable &psip)
{
    if (IsRedundant(pid, psip))
    {
        RepeatSingleProgramTable(pid, psip);
        return true;
    }

    const uint32_t key = psip.TableIDExtension();
    const int version = int(psip.Version());
    switch (psip.TableID())
    {
        case TableID::PAT:
        {
            SetVersionPAT(key, version, psip.LastSection());
            SetPATSectionSeen(key, psip.Section());
            ProgramAssociationTable pat(psip);
            if (m_cacheTables)
                CachePAT(&pat);
            ProcessPAT(&pat);
            return true;
        }
        case TableID::CAT:
        {
            SetVersionCAT(key, version, psip.LastSection());
            SetCATSectionSeen(key, psip.Section());
            ConditionalAccessTable cat(psip);
            if (m_cacheTables)
                CacheCAT(&cat);
            ProcessCAT(&cat);
            return true;
        }
        case TableID::PMT:
        {
            SetVersionPMT(key, version, psip.LastSection());
            SetPMTSectionSeen(key, psip.Section());
            ProgramMapTable pmt(psip);
            if (m_cacheTables)
                CachePMT(&pmt);
            ProcessPMT(&pmt);
            return true;
        }
        case TableID::SITscte:
        {
            SpliceInformationTable sit(psip);
            std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
            ForEachListener(m_mpegListeners, [&](MPEGStreamListener *listener)
                { listener->HandleSplice(&sit); });
            return true;
        }
        default:
            break;
    }
    return false;
}

void MPEGStreamData::ProcessPAT(const ProgramAssociationTable *pat)
{
    const int desired = DesiredProgram();
    const bool foundProgram = desired >= 0 && pat->FindPID(uint32_t(desired)) != 0;

    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_mpegListeners, [&](MPEGStreamListener *listener)
            { listener->HandlePAT(pat); });
    }

    if (desired < 0)
        return;

    bool create = false;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        if (!foundProgram)
        {
            if (!m_invalidPatSeen)
            {
                m_invalidPatSeen = true;
                m_invalidPatWarning = false;
                m_invalidPatTimer.start();
                LOG(VB_RECORD, LOG_WARNING, LOC +
                    "ProcessPAT: PAT is missing program, setting timeout");
            }
            else if (!m_invalidPatWarning &&
                     PATTimeoutElapsed() > kPATTimeoutMs)
            {
                m_invalidPatWarning = true;
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "ProcessPAT: Program not found in PAT. "
                    "Rescan your transports.");
                create = true;
            }
        }
        else
        {
            if (m_invalidPatSeen)
            {
                LOG(VB_RECORD, LOG_INFO, LOC +
                    "ProcessPAT: Good PAT seen after a bad PAT");
            }
            m_invalidPatSeen = false;
            create = true;
        }
    }

    if (create && CreatePATSingleProgram(*pat))
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ProgramAssociationTable *sppat = PATSingleProgram();
        ForEachListener(m_mpegSpListeners,
            [&](MPEGSingleProgramStreamListener *listener)
            { listener->HandleSingleProgramPAT(sppat, false); });
    }
}

void MPEGStreamData::ProcessCAT(const ConditionalAccessTable *cat)
{
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_mpegListeners, [&](MPEGStreamListener *listener)
            { listener->HandleCAT(cat); });
    }

    const DescriptorList cas = MPEGDescriptor::ParseOnlyInclude(
        cat->Descriptors(), cat->DescriptorsLength(),
        DescriptorID::kConditionalAccess);
    for (const unsigned char *desc : cas)
    {
        ConditionalAccessDescriptor cad(desc);
        if (cad.IsValid())
            AddListeningPID(cad.PID());
    }
}

void MPEGStreamData::ProcessPMT(const ProgramMapTable *pmt)
{
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_mpegListeners, [&](MPEGStreamListener *listener)
            { listener->HandlePMT(pmt->ProgramNumber(), pmt); });
    }

    const int desired = DesiredProgram();
    if (desired >= 0 && pmt->ProgramNumber() == uint32_t(desired) &&
        CreatePMTSingleProgram(*pmt))
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ProgramMapTable *sppmt = PMTSingleProgram();
        ForEachListener(m_mpegSpListeners,
            [&](MPEGSingleProgramStreamListener *listener)
            { listener->HandleSingleProgramPMT(sppmt, false); });
    }
}

// ---------------------------------------------------------------------------
// PID sets

void MPEGStreamData::AddListeningPID(uint32_t pid, PIDPriority priority)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsListening[pid] = priority;
    SetPIDFlag(pid, kPIDListening, true);
}

void MPEGStreamData::AddNotListeningPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsNotListening[pid] = kPIDPriorityNormal;
    SetPIDFlag(pid, kPIDNotListening, true);
}

void MPEGStreamData::AddWritingPID(uint32_t pid, PIDPriority priority)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsWriting[pid] = priority;
    SetPIDFlag(pid, kPIDWriting, true);
}

void MPEGStreamData::AddAudioPID(uint32_t pid, PIDPriority priority)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsAudio[pid] = priority;
    SetPIDFlag(pid, kPIDAudio, true);
}

void MPEGStreamData::RemoveListeningPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsListening.remove(pid);
    SetPIDFlag(pid, kPIDListening, false);
}

void MPEGStreamData::RemoveNotListeningPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsNotListening.remove(pid);
    SetPIDFlag(pid, kPIDNotListening, false);
}

void MPEGStreamData::RemoveWritingPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsWriting.remove(pid);
    SetPIDFlag(pid, kPIDWriting, false);
}

void MPEGStreamData::RemoveAudioPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsAudio.remove(pid);
    SetPIDFlag(pid, kPIDAudio, false);
}

bool MPEGStreamData::IsListeningPID(uint32_t pid) const
{
    if (m_listeningDisabled || IsNotListeningPID(pid))
        return false;
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidsListening.contains(pid);
}

bool MPEGStreamData::IsNotListeningPID(uint32_t pid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidsNotListening.contains(pid);
}

bool MPEGStreamData::IsWritingPID(uint32_t pid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidsWriting.contains(pid);
}

bool MPEGStreamData::IsVideoPID(uint32_t pid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return pid == m_pidVideoSingleProgram;
}

bool MPEGStreamData::IsAudioPID(uint32_t pid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidsAudio.contains(pid);
}

void MPEGStreamData::RebuildPIDFlags(void)
{
    for (uint32_t word = 0; word < m_pidsFlagged.size(); ++word)
    {
        for (uint64_t bits = m_pidsFlagged[word]; bits; bits &= bits - 1)
        {
            const uint32_t pid = word * 64 + uint32_t(__builtin_ctzll(bits));
            m_pidFlags[pid].fetch_and(uint8_t(~kPIDSetFlags),
                                      std::memory_order_relaxed);
        }
        m_pidsFlagged[word] = 0;
    }
    const std::pair<const pid_map_t *, uint8_t> sets[] = {
        { &m_pidsListening, kPIDListening },
        { &m_pidsNotListening, kPIDNotListening },
        { &m_pidsWriting, kPIDWriting },
        { &m_pidsAudio, kPIDAudio },
    };
    for (const auto &set : sets)
    {
        for (auto it = set.first->cbegin(); it != set.first->cend(); ++it)
            SetPIDFlag(it.key(), set.second, true);
    }
    SetPIDFlag(m_pidVideoSingleProgram, kPIDVideo, true);
    for (auto it = m_partialPSIPPacketCache.cbegin();
         it != m_partialPSIPPacketCache.cend(); ++it)
    {
        SetPIDFlag(it.key(), kPIDPartial, true);
    }
}

void MPEGStreamData::SetVideoPIDSingleProgram(uint32_t pid)
{
    SetPIDFlag(m_pidVideoSingleProgram, kPIDVideo, false);
    m_pidVideoSingleProgram = pid;
    SetPIDFlag(pid, kPIDVideo, true);
}

pid_map_t MPEGStreamData::ListeningPIDs(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidsListening;
}

pid_map_t MPEGStreamData::WritingPIDs(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidsWriting;
}

pid_map_t MPEGStreamData::AudioPIDs(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidsAudio;
}

uint32_t MPEGStreamData::VideoPIDSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pidVideoSingleProgram;
}

int MPEGStreamData::GetPIDs(pid_map_t &pids) const
{
    const int before = pids.size();
    auto raise = [&pids](uint32_t pid, PIDPriority priority)
    {
        auto it = pids.find(pid);
        if (it == pids.end())
            pids.insert(pid, priority);
        else if (it.value() < priority)
            it.value() = priority;
    };

    std::lock_guard<std::mutex> locker(m_stateLock);
    if (m_pidVideoSingleProgram <= 0x1ffe)
        pids[m_pidVideoSingleProgram] = kPIDPriorityHigh;
    for (const pid_map_t *set : { &m_pidsListening, &m_pidsAudio, &m_pidsWriting })
    {
        for (auto it = set->cbegin(); it != set->cend(); ++it)
            raise(it.key(), it.value());
    }
    return pids.size() - before;
}

PIDPriority MPEGStreamData::GetPIDPriority(uint32_t pid) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    if (pid == m_pidVideoSingleProgram)
        return kPIDPriorityHigh;
    for (const pid_map_t *set : { &m_pidsListening, &m_pidsNotListening,
                                  &m_pidsWriting, &m_pidsAudio })
    {
        auto it = set->constFind(pid);
        if (it != set->cend())
            return it.value();
    }
    return kPIDPriorityNone;
}

// ---------------------------------------------------------------------------
// Broadcast time offset

bool MPEGStreamData::ReadSystemTime(double &seconds) const
{
    using namespace std::chrono;
    const auto now = duration_cast<microseconds>(
        system_clock::now().time_since_epoch()).count();
    seconds = double(now / 1000000) + double(now % 1000000) * 1e-6;
    return true;
}

void MPEGStreamData::UpdateTimeOffset(uint64_t si_utc_time)
{
    double local = 0.0;
    if (!ReadSystemTime(local))
        return;

    std::lock_guard<std::mutex> locker(m_siTimeLock);
    m_siTimeOffsets[m_siTimeOffsetIndx] = double(si_utc_time) - local;
    m_siTimeOffsetCnt = std::max(m_siTimeOffsetCnt, m_siTimeOffsetIndx + 1);
    m_siTimeOffsetIndx = (m_siTimeOffsetIndx + 1) & 0xf;
}

double MPEGStreamData::TimeOffset(void) const
{
    std::lock_guard<std::mutex> locker(m_siTimeLock);
    if (!m_siTimeOffsetCnt)
        return 0.0;

    const double avg_scale = 1.0 / m_siTimeOffsetCnt;
    double total = 0.0;
    for (uint32_t i = 0; i < m_siTimeOffsetCnt; ++i)
        total += m_siTimeOffsets[i] * avg_scale;
    return total;
}

int MPEGStreamData::PATTimeoutElapsed(void) const
{
    return m_invalidPatTimer.elapsed();
}

// ---------------------------------------------------------------------------
// Listeners

void MPEGStreamData::AddMPEGListener(MPEGStreamListener *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_mpegListeners, val);
}

void MPEGStreamData::RemoveMPEGListener(MPEGStreamListener *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_mpegListeners.removeOne(val);
}

void MPEGStreamData::AddWritingListener(TSPacketListener *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_tsWritingListeners, val);
}

void MPEGStreamData::RemoveWritingListener(TSPacketListener *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_tsWritingListeners.removeOne(val);
}

void MPEGStreamData::AddAVListener(TSPacketListenerAV *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_tsAvListeners, val);
}

void MPEGStreamData::RemoveAVListener(TSPacketListenerAV *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_tsAvListeners.removeOne(val);
}

void MPEGStreamData::AddMPEGSPListener(MPEGSingleProgramStreamListener *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    AddUniqueListener(m_mpegSpListeners, val);
    m_mpegSpListenerCount = m_mpegSpListeners.size();
}

void MPEGStreamData::RemoveMPEGSPListener(MPEGSingleProgramStreamListener *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_mpegSpListeners.removeOne(val);
    m_mpegSpListenerCount = m_mpegSpListeners.size();
}
