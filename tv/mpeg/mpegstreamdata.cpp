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
const uint32_t kNoPID = 0xffffffff;
const uint32_t kTeletextDescriptor = 0x56;
const uint32_t kSubtitlingDescriptor = 0x59;
// A missing desired program is forgiven for this long before the user is
// told to rescan.
const int kPATTimeoutMs = 400;

const char *cryptStatusString(CryptStatus status)
{
    switch (status)
    {
        case kEncDecrypted: return "Decrypted";
        case kEncEncrypted: return "Encrypted";
        default:            return "Unknown";
    }
}

// A copy that shares no string data with the caller's.
QString deepCopy(const QString &str)
{
    return QString(str.constData(), str.size());
}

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
    const uint32_t pid = tspacket.PID();

    bool underTest = false;
    if (m_encryptionTestPIDCount.load(std::memory_order_relaxed) > 0 &&
        IsEncryptionTestPID(pid))
    {
        underTest = true;
        ProcessEncryptedPacket(tspacket);
    }

    if (tspacket.TransportError())
        return false;
    if (tspacket.Scrambled())
        return true;

    if (IsVideoPID(pid))
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_tsAvListeners, [&](TSPacketListenerAV *listener)
            { listener->ProcessVideoTSPacket(tspacket); });
        return true;
    }

    if (IsAudioPID(pid))
    {
        std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
        ForEachListener(m_tsAvListeners, [&](TSPacketListenerAV *listener)
            { listener->ProcessAudioTSPacket(tspacket); });
        return true;
    }

    if (IsWritingPID(pid))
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
    if (!underTest && tspacket.HasPayload() && IsListeningPID(pid))
        HandleTSTables(&tspacket);

    return true;
}

// ---------------------------------------------------------------------------
// Section assembly

void MPEGStreamData::HandleTSTables(const TSPacket *tspacket)
{
    const uint32_t pid = tspacket->PID();
    bool moreTablesInPacket = true;
    while (moreTablesInPacket)
    {
        std::unique_ptr<PSIPTable> psip(AssemblePSIP(tspacket, moreTablesInPacket));
        if (!psip)
            return;

        const uint32_t tid = psip->TableID();
        if (tid == 0x72 || tid == 0x80)
        {
            LOG(VB_RECORD, LOG_DEBUG, LOC + "Dropping Stuffing table");
            continue;
        }

        if (!psip->HasCRC())
        {
            HandleTables(pid, *psip);
            continue;
        }

        const bool ignoreCRC = m_haveCRCBug && (tid == TableID::PAT ||
                                                tid == TableID::PMT);
        if (!ignoreCRC && !psip->IsGood())
        {
            LOG(VB_RECORD, LOG_ERR, LOC +
                QString("PSIP packet failed CRC check. pid(0x%1) type(0x%2)")
                .arg(pid, 0, 16).arg(tid, 0, 16));
            continue;
        }

        if (tid >= TableID::MGT && tid <= TableID::STT && !psip->IsCurrent())
        {
            LOG(VB_RECORD, LOG_DEBUG, LOC + QString("Table not current 0x%1")
                .arg(tid, 2, 16, QChar('0')));
            continue;
        }

        if (tspacket->Scrambled())
        {
            LOG(VB_RECORD, LOG_ERR, LOC +
                "PSIP packet is scrambled, not ATSC/DVB compiant");
            continue;
        }

        // The CRC was settled above: a good one needs no second pass.
        if (!psip->VerifyPSIP(false))
        {
            LOG(VB_RECORD, LOG_ERR, LOC + QString("PSIP table 0x%1 is invalid")
                .arg(tid, 2, 16, QChar('0')));
            continue;
        }

        if (IsRedundant(pid, *psip))
        {
            // The recorder repeats its rewritten tables at the broadcast's
            // pace.
            if (tid == TableID::PAT)
            {
                std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
                ProgramAssociationTable *pat = PATSingleProgram();
                ForEachListener(m_mpegSpListeners,
                    [&](MPEGSingleProgramStreamListener *listener)
                    { listener->HandleSingleProgramPAT(pat, false); });
            }
            else if (tid == TableID::PMT)
            {
                std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
                ProgramMapTable *pmt = nullptr;
                {
                    std::lock_guard<std::mutex> state(m_stateLock);
                    if (pid == m_pidPmtSingleProgram)
                        pmt = m_pmtSingleProgram;
                    else
                        continue;
                }
                ForEachListener(m_mpegSpListeners,
                    [&](MPEGSingleProgramStreamListener *listener)
                    { listener->HandleSingleProgramPMT(pmt, false); });
            }
            continue;
        }

        HandleTables(pid, *psip);
    }
}

PSIPTable *MPEGStreamData::AssemblePSIP(const TSPacket *tspacket,
                                        bool &moreTablesInPacket)
{
    moreTablesInPacket = true;
    const uint32_t pid = tspacket->PID();

    std::lock_guard<std::mutex> locker(m_stateLock);

    auto partialIt = m_partialPSIPPacketCache.find(pid);
    if (partialIt != m_partialPSIPPacketCache.end())
    {
        PSIPTable *partial = partialIt.value();
        bool broken = true;
        const bool done = partial->AddTSPacket(tspacket, broken);
        if (done && !broken)
        {
            const uint32_t gathered = partial->TSSizeInBuffer();
            if (partial->PSIOffset() + 4 > gathered)
            {
                LOG(VB_RECORD, LOG_ERR, LOC +
                    QString("Discarding broken PSIP packet. Packet's length "
                            "at position %1 isn't in the buffer of %2 bytes.")
                    .arg(partial->PSIOffset() + 4).arg(gathered));
                delete partial;
                m_partialPSIPPacketCache.erase(partialIt);
                return nullptr;
            }

            const uint32_t tid = partial->TableID();
            const bool ignoreCRC = m_haveCRCBug && (tid == TableID::PAT ||
                                                    tid == TableID::PMT);
            if (!ignoreCRC && !partial->IsGood())
            {
                LOG(VB_SIPARSER, LOG_ERR, LOC + "Discarding broken PSIP packet");
                delete partial;
                m_partialPSIPPacketCache.erase(partialIt);
                return nullptr;
            }

            auto *psip = new PSIPTable(*partial);

            const uint32_t end = partial->PSIOffset() + partial->SectionLength() + 1;
            if (end < gathered && partial->data()[end] != 0xff)
            {
                // Another section follows: the next call, with the same
                // packet, finds it complete in the partial.
                partial->SetPSIOffset(partial->PSIOffset() +
                                      partial->SectionLength());
                return psip;
            }

            if (gathered < end)
            {
                LOG(VB_RECORD, LOG_ERR, LOC +
                    QString("Discarding broken PSIP packet. ") +
                    QString("Packet with %1 bytes doesn't fit into a buffer "
                            "of %2 bytes.").arg(end).arg(gathered));
                delete psip;
                psip = nullptr;
            }

            moreTablesInPacket = false;
            delete partial;
            m_partialPSIPPacketCache.erase(partialIt);
            return psip;
        }

        if (!done)
        {
            moreTablesInPacket = false;
            return nullptr;
        }

        // Broken: a section starting in this very packet is still good.
        delete partial;
        m_partialPSIPPacketCache.erase(partialIt);
    }

    if (!tspacket->PayloadStart())
    {
        moreTablesInPacket = false;
        return nullptr;
    }

    const uint32_t offset = tspacket->AFCOffset() + tspacket->StartOfFieldPointer();
    if (offset > 181)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Error: offset>181, pes length & current cannot be queried");
        moreTablesInPacket = false;
        return nullptr;
    }

    const unsigned char *data = tspacket->data();
    const uint32_t sectionLength = ((data[offset + 2] & 0x0f) << 8) | data[offset + 3];
    if (offset + sectionLength + 4 > TSPacket::kSize)
    {
        // The section runs into later packets.
        m_partialPSIPPacketCache.insert(pid, new PSIPTable(*tspacket));
        moreTablesInPacket = false;
        return nullptr;
    }

    auto *psip = new PSIPTable(*tspacket);
    const uint32_t next = offset + psip->SectionLength() + 1;
    if (next < TSPacket::kSize && data[next] != 0xff)
    {
        auto *following = new PSIPTable(*tspacket);
        following->SetPSIOffset(offset + psip->SectionLength());
        m_partialPSIPPacketCache.insert(pid, following);
        return psip;
    }

    moreTablesInPacket = false;
    return psip;
}

void MPEGStreamData::SavePartialPSIP(uint32_t pid, PSIPTable *packet)
{
    PSIPTable *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        old = m_partialPSIPPacketCache.value(pid, nullptr);
        m_partialPSIPPacketCache.insert(pid, packet);
    }
    if (old != packet)
        delete old;
}

PSIPTable *MPEGStreamData::GetPartialPSIP(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_partialPSIPPacketCache.value(pid, nullptr);
}

void MPEGStreamData::ClearPartialPSIP(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_partialPSIPPacketCache.remove(pid);
}

void MPEGStreamData::DeletePartialPSIP(uint32_t pid)
{
    PSIPTable *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        old = m_partialPSIPPacketCache.take(pid);
    }
    delete old;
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

bool MPEGStreamData::HandleTables(uint32_t pid, const PSIPTable &psip)
{
    if (IsRedundant(pid, psip))
        return true;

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
}

void MPEGStreamData::AddNotListeningPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsNotListening[pid] = kPIDPriorityNormal;
}

void MPEGStreamData::AddWritingPID(uint32_t pid, PIDPriority priority)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsWriting[pid] = priority;
}

void MPEGStreamData::AddAudioPID(uint32_t pid, PIDPriority priority)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsAudio[pid] = priority;
}

void MPEGStreamData::RemoveListeningPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsListening.remove(pid);
}

void MPEGStreamData::RemoveNotListeningPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsNotListening.remove(pid);
}

void MPEGStreamData::RemoveWritingPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsWriting.remove(pid);
}

void MPEGStreamData::RemoveAudioPID(uint32_t pid)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pidsAudio.remove(pid);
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

namespace {

} // namespace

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
}

void MPEGStreamData::RemoveMPEGSPListener(MPEGSingleProgramStreamListener *val)
{
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    m_mpegSpListeners.removeOne(val);
}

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

QByteArray MPEGStreamData::ExtraProgramInfoDescriptors(
    uint32_t /*programNumber*/,
    const std::vector<const unsigned char *> & /*kept*/) const
{
    return {};
}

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

// ---------------------------------------------------------------------------
// Single program

void MPEGStreamData::SetDesiredProgram(int p)
{
    pat_vec_t pats = GetCachedPATs();
    LOG(VB_RECORD, LOG_INFO, LOC + QString("SetDesiredProgram(%2)").arg(p));

    bool reset = true;
    if (p != 0)
    {
        const ProgramAssociationTable *found = nullptr;
        for (const ProgramAssociationTable *pat : pats)
        {
            if (pat->FindPID(uint32_t(p)))
            {
                found = pat;
                break;
            }
        }

        if (found)
        {
            {
                std::lock_guard<std::mutex> locker(m_stateLock);
                m_desiredProgram = p;
            }
            ProcessPAT(found);
            pmt_vec_t pmts = GetCachedPMTs();
            for (const ProgramMapTable *pmt : pmts)
            {
                if (pmt->ProgramNumber() == uint32_t(p))
                    ProcessPMT(pmt);
            }
            ReturnCachedPMTTables(pmts);
            reset = false;
        }
    }

    ReturnCachedPATTables(pats);

    if (reset)
        Reset(p);
}

int MPEGStreamData::DesiredProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_desiredProgram;
}

void MPEGStreamData::SetRecordingType(const QString &recording_type)
{
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_recordingType = deepCopy(recording_type);
    }
    SetVideoStreamsRequired(recording_type == "tv" ? 1 : 0);
    SetAudioStreamsRequired(recording_type == "audio" ? 1 : 0);
}

QString MPEGStreamData::GetRecordingType(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return deepCopy(m_recordingType);
}

void MPEGStreamData::SetVideoStreamsRequired(uint32_t num)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pmtSingleProgramNumVideo = num;
}

uint32_t MPEGStreamData::GetVideoStreamsRequired(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgramNumVideo;
}

void MPEGStreamData::SetAudioStreamsRequired(uint32_t num)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    m_pmtSingleProgramNumAudio = num;
}

uint32_t MPEGStreamData::GetAudioStreamsRequired(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgramNumAudio;
}

const ProgramAssociationTable *MPEGStreamData::PATSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_patSingleProgram;
}

const ProgramMapTable *MPEGStreamData::PMTSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgram;
}

ProgramAssociationTable *MPEGStreamData::PATSingleProgram(void)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_patSingleProgram;
}

ProgramMapTable *MPEGStreamData::PMTSingleProgram(void)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgram;
}

int MPEGStreamData::VersionPATSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_patSingleProgram ? int(m_patSingleProgram->Version()) : -1;
}

int MPEGStreamData::VersionPMTSingleProgram(void) const
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    return m_pmtSingleProgram ? int(m_pmtSingleProgram->Version()) : -1;
}

void MPEGStreamData::SetPATSingleProgram(ProgramAssociationTable *pat)
{
    // Listeners are handed these tables under the listener lock: taking it
    // here keeps a table alive until they are done with it.
    std::lock_guard<std::recursive_mutex> listeners(m_listenerLock);
    ProgramAssociationTable *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        old = m_patSingleProgram;
        m_patSingleProgram = pat;
    }
    if (old != pat)
        delete old;
}

void MPEGStreamData::SetPMTSingleProgram(ProgramMapTable *pmt)
{
    std::lock_guard<std::recursive_mutex> listeners(m_listenerLock);
    ProgramMapTable *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        old = m_pmtSingleProgram;
        m_pmtSingleProgram = pmt;
    }
    if (old != pmt)
        delete old;
}

bool MPEGStreamData::CreatePATSingleProgram(const ProgramAssociationTable &pat)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "CreatePATSingleProgram()");
    LOG(VB_RECORD, LOG_INFO, LOC + "PAT in input stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + pat.toString());

    const int desired = DesiredProgram();
    if (desired < 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "Desired program not set yet");
        return false;
    }

    uint32_t pmtPid = pat.FindPID(uint32_t(desired));
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_pidPmtSingleProgram = pmtPid;
    }
    LOG(VB_RECORD, LOG_INFO, LOC + QString("desired_program(%1) pid(0x%2)")
        .arg(desired).arg(pmtPid, 0, 16));

    if (!pmtPid)
    {
        pmtPid = pat.FindAnyPID();
        {
            std::lock_guard<std::mutex> locker(m_stateLock);
            m_pidPmtSingleProgram = pmtPid;
        }
        if (!pmtPid)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "No program found in PAT. "
                "This recording will not play in ZorvTV.");
        }
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Desired program #%1 not found in PAT."
                    "\n\t\t\tCannot create single program PAT.")
            .arg(desired));
        SetPATSingleProgram(nullptr);
        return false;
    }

    AddListeningPID(pmtPid);

    const uint_vec_t pnums { 1 };
    const uint_vec_t pids { pmtPid };
    ProgramAssociationTable *newpat = ProgramAssociationTable::Create(
        pat.TransportStreamID(), pat.Version(), pnums, pids);
    if (!newpat)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "MPEGStreamData::CreatePATSingleProgram: "
            "Failed to create Program Association Table.");
        return false;
    }

    newpat->tsheader()->SetContinuityCounter(pat.tsheader()->ContinuityCounter());

    LOG(VB_RECORD, LOG_INFO, LOC + QString("pmt_pid(0x%1)").arg(pmtPid, 0, 16));
    LOG(VB_RECORD, LOG_INFO, LOC + "PAT for output stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + newpat->toString());

    SetPATSingleProgram(newpat);
    return true;
}

bool MPEGStreamData::CreatePMTSingleProgram(const ProgramMapTable &pmt)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "CreatePMTSingleProgram()");
    LOG(VB_RECORD, LOG_INFO, LOC + "PMT in input stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + pmt.toString());

    uint32_t pmtPid = kNoPID;
    QString recordingType;
    uint32_t videoRequired = 0;
    uint32_t audioRequired = 0;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        if (!m_patSingleProgram)
        {
            LOG(VB_RECORD, LOG_ERR, LOC + "no PAT yet...");
            return false;
        }
        pmtPid = m_pidPmtSingleProgram;
        recordingType = m_recordingType;
        videoRequired = m_pmtSingleProgramNumVideo;
        audioRequired = m_pmtSingleProgramNumAudio;
    }

    // Conditional access stays with the broadcast: the recording is
    // written as it was received.
    DescriptorList globalDesc = MPEGDescriptor::ParseAndExclude(
        pmt.ProgramInfo(), pmt.ProgramInfoLength(),
        DescriptorID::kConditionalAccess);
    // Held until the new PMT is built: globalDesc points into it.
    const QByteArray extraDesc =
        ExtraProgramInfoDescriptors(pmt.ProgramNumber(), globalDesc);
    for (const unsigned char *desc : MPEGDescriptor::Parse(
             reinterpret_cast<const unsigned char *>(extraDesc.constData()),
             uint32_t(extraDesc.size())))
    {
        globalDesc.push_back(desc);
    }

    uint_vec_t pids;
    uint_vec_t types;
    std::vector<DescriptorList> pdesc;
    uint_vec_t videoPids;
    uint_vec_t audioPids;
    uint_vec_t dataPids;

    const bool tvOnly = recordingType == "tv";
    for (uint32_t i = 0; i < pmt.StreamCount(); ++i)
    {
        const uint32_t pid = pmt.StreamPID(i);
        const DescriptorList desc = MPEGDescriptor::Parse(
            pmt.StreamInfo(i), pmt.StreamInfoLength(i));

        for (const unsigned char *ca : MPEGDescriptor::FindAll(
                 desc, DescriptorID::kConditionalAccess))
        {
            dataPids.push_back(ConditionalAccessDescriptor(ca).PID());
        }

        const uint32_t type = StreamID::Normalize(pmt.StreamType(i), desc,
                                                  m_siStandard);
        const bool isVideo = StreamID::IsVideo(type);
        const bool isAudio = StreamID::IsAudio(type);
        if (isAudio)
            audioPids.push_back(pid);
        else if (isVideo)
            videoPids.push_back(pid);

        if (tvOnly && !isAudio && !isVideo &&
            !MPEGDescriptor::Find(desc, kTeletextDescriptor) &&
            !MPEGDescriptor::Find(desc, kSubtitlingDescriptor))
        {
            continue;
        }

        if (!isAudio && !isVideo)
            dataPids.push_back(pid);

        pdesc.push_back(desc);
        pids.push_back(pid);
        types.push_back(type);
    }

    if (videoPids.size() < videoRequired)
    {
        LOG(VB_RECORD, LOG_ERR, LOC +
            QString("Only %1 video streams seen in PMT, but %2 are required.")
            .arg(videoPids.size()).arg(videoRequired));
        return false;
    }
    if (audioPids.size() < audioRequired)
    {
        LOG(VB_RECORD, LOG_ERR, LOC +
            QString("Only %1 audio streams seen in PMT, but %2 are required.")
            .arg(audioPids.size()).arg(audioRequired));
        return false;
    }

    // Built before any PID set changes, so that a PMT too large to rewrite
    // leaves everything as it was.
    ProgramMapTable *newpmt = ProgramMapTable::Create(
        1, pmtPid, pmt.PCRPID(), pmt.Version(), globalDesc, pids, types, pdesc);
    if (!newpmt)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "MPEGStreamData::CreatePMTSingleProgram: "
            "Failed to create Program Map Table.");
        return false;
    }

    const DescriptorList cas = MPEGDescriptor::ParseOnlyInclude(
        pmt.ProgramInfo(), pmt.ProgramInfoLength(),
        DescriptorID::kConditionalAccess);
    for (const unsigned char *desc : cas)
    {
        ConditionalAccessDescriptor cad(desc);
        if (cad.IsValid())
            AddListeningPID(cad.PID());
    }

    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        m_pidsAudio.clear();
    }
    for (uint32_t pid : audioPids)
        AddAudioPID(pid, kPIDPriorityHigh);

    if (!videoPids.empty())
    {
        {
            std::lock_guard<std::mutex> locker(m_stateLock);
            m_pidVideoSingleProgram = videoPids[0];
        }
        for (size_t i = 1; i < videoPids.size(); ++i)
            AddWritingPID(videoPids[i], kPIDPriorityHigh);
    }

    for (uint32_t pid : dataPids)
        AddWritingPID(pid, kPIDPriorityHigh);

    if (pmt.FindPID(pmt.PCRPID()) < 0)
        AddWritingPID(pmt.PCRPID(), kPIDPriorityHigh);

    newpmt->tsheader()->SetContinuityCounter(pmt.tsheader()->ContinuityCounter());

    // Logged while it is still ours: once handed over, another thread may
    // replace it at any time.
    LOG(VB_RECORD, LOG_INFO, LOC + "PMT for output stream");
    if (VERBOSE_LEVEL_CHECK(VB_RECORD, LOG_INFO))
        LOG(VB_RECORD, LOG_INFO, LOC + newpmt->toString());
    SetPMTSingleProgram(newpmt);
    return true;
}

// ---------------------------------------------------------------------------
// Encryption monitoring

void MPEGStreamData::AddEncryptionTestPID(uint32_t pnum, uint32_t pid,
                                          bool isvideo)
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);

    AddListeningPID(pid);

    m_encryptionPIDToInfo[pid] = CryptInfo(isvideo ? 10000 : 500, 8);
    m_encryptionPIDToPnums[pid].push_back(pnum);
    m_encryptionPnumToPids[pnum].push_back(pid);
    m_encryptionPnumToStatus[pnum] = kEncUnknown;
    m_encryptionTestPIDCount = m_encryptionPIDToInfo.size();
}

void MPEGStreamData::RemoveEncryptionTestPIDs(uint32_t pnum)
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);

    const uint_vec_t pids = m_encryptionPnumToPids.value(pnum);
    for (uint32_t pid : pids)
    {
        RemoveListeningPID(pid);

        auto it = m_encryptionPIDToPnums.find(pid);
        if (it != m_encryptionPIDToPnums.end())
        {
            uint_vec_t &pnums = it.value();
            auto pos = std::find(pnums.begin(), pnums.end(), pnum);
            if (pos != pnums.end())
                pnums.erase(pos);
            if (pnums.empty())
            {
                m_encryptionPIDToPnums.erase(it);
                m_encryptionPIDToInfo.remove(pid);
            }
        }
    }
    m_encryptionPnumToPids.remove(pnum);
    m_encryptionTestPIDCount = m_encryptionPIDToInfo.size();
}

bool MPEGStreamData::IsEncryptionTestPID(uint32_t pid) const
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);
    return m_encryptionPIDToInfo.contains(pid);
}

void MPEGStreamData::TestDecryption(const ProgramMapTable *pmt)
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);

    const bool wholeProgram = pmt->IsProgramEncrypted();
    for (uint32_t i = 0; i < pmt->StreamCount(); ++i)
    {
        if (!wholeProgram && !pmt->IsStreamEncrypted(i))
            continue;

        const bool isVideo = pmt->IsVideo(i, m_siStandard);
        if (isVideo || pmt->IsAudio(i, m_siStandard))
            AddEncryptionTestPID(pmt->ProgramNumber(), pmt->StreamPID(i), isVideo);
    }
}

void MPEGStreamData::ResetDecryptionMonitoringState(void)
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);
    m_encryptionPIDToInfo.clear();
    m_encryptionPIDToPnums.clear();
    m_encryptionPnumToPids.clear();
    m_encryptionTestPIDCount = 0;
}

bool MPEGStreamData::IsProgramDecrypted(uint32_t pnum) const
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);
    return m_encryptionPnumToStatus.value(pnum, kEncUnknown) == kEncDecrypted;
}

bool MPEGStreamData::IsProgramEncrypted(uint32_t pnum) const
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);
    return m_encryptionPnumToStatus.value(pnum, kEncUnknown) == kEncEncrypted;
}

void MPEGStreamData::ProcessEncryptedPacket(const TSPacket &tspacket)
{
    std::vector<std::pair<uint32_t, CryptStatus>> changes;

    {
        std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);

        // The test may have ended since the caller looked: a PID added
        // back here would stay under test with no program to report to.
        const uint32_t pid = tspacket.PID();
        auto found = m_encryptionPIDToInfo.find(pid);
        if (found == m_encryptionPIDToInfo.end())
            return;
        CryptInfo &info = found.value();

        CryptStatus status = kEncUnknown;
        if (tspacket.Scrambled())
        {
            info.decrypted_packets = 0;
            if (info.encrypted_packets < info.encrypted_min)
                ++info.encrypted_packets;
            if (info.encrypted_packets >= info.encrypted_min)
                status = kEncEncrypted;
        }
        else
        {
            info.encrypted_packets = 0;
            if (info.decrypted_packets <= info.decrypted_min)
                ++info.decrypted_packets;
            if (info.decrypted_packets > info.decrypted_min)
                status = kEncDecrypted;
        }

        if (status == info.status)
            return;
        info.status = status;

        LOG(status == kEncDecrypted ? VB_RECORD : VB_GENERAL, LOG_INFO, LOC +
            QString("PID 0x%1 status: %2")
            .arg(pid, 0, 16).arg(cryptStatusString(status)));

        uint_vec_t done;
        const uint_vec_t pnums = m_encryptionPIDToPnums.value(pid);
        for (uint32_t pnum : pnums)
        {
            CryptStatus pstatus = m_encryptionPnumToStatus.value(pnum, kEncUnknown);
            const uint_vec_t pids = m_encryptionPnumToPids.value(pnum);
            if (!pids.empty())
            {
                uint32_t enc = 0;
                uint32_t dec = 0;
                for (uint32_t tpid : pids)
                {
                    auto it = m_encryptionPIDToInfo.constFind(tpid);
                    const CryptStatus s = it == m_encryptionPIDToInfo.cend()
                        ? kEncUnknown : it.value().status;
                    enc += s == kEncEncrypted ? 1 : 0;
                    dec += s == kEncDecrypted ? 1 : 0;
                }
                if (enc)
                    pstatus = kEncEncrypted;
                else if (dec >= std::min<uint32_t>(uint32_t(pids.size()), 2))
                    pstatus = kEncDecrypted;
                else
                    pstatus = kEncUnknown;
            }

            if (pstatus == m_encryptionPnumToStatus.value(pnum, kEncUnknown))
                continue;

            LOG(VB_RECORD, LOG_INFO, LOC + QString("Program %1 status: %2")
                .arg(pnum).arg(cryptStatusString(pstatus)));
            m_encryptionPnumToStatus[pnum] = pstatus;
            changes.emplace_back(pnum, pstatus);
            if (pstatus == kEncDecrypted)
                done.push_back(pnum);
        }

        // Once decrypted, a program is no longer watched.
        for (uint32_t pnum : done)
            RemoveEncryptionTestPIDs(pnum);
    }

    // Reported with the encryption lock released: a listener may start a
    // new test from here, and another thread may be holding the listener
    // lock while it waits for the encryption lock.
    if (changes.empty())
        return;
    std::lock_guard<std::recursive_mutex> locker(m_listenerLock);
    for (const auto &change : changes)
    {
        const bool encrypted = change.second != kEncDecrypted;
        ForEachListener(m_mpegListeners, [&](MPEGStreamListener *listener)
            { listener->HandleEncryptionStatus(change.first, encrypted); });
    }
}
