#include "mpeg/mpegstreamdata.h"

// Section assembly: the packets of a listening PID gathered into sections,
// checked and handed to the dispatch.

#include <memory>

#include "mpeg/mpegtables.h"
#include "mpeg/tspacket.h"
#include "logging/zorvlogging.h"

#define LOC QString("MPEGStream[%1]: ").arg(m_cardId)

// ---------------------------------------------------------------------------
// Section assembly

void MPEGStreamData::HandleTSTables(const TSPacket *tspacket)
{
    const uint32_t pid = tspacket->PID();

    // Most sections start and end in one packet, with nothing gathered
    // before them on their PID and nothing after them in the packet: those
    // go straight to the checks, with no lock and no partial kept.
    if (tspacket->PayloadStart() &&
        !(m_pidFlags[pid].load(std::memory_order_relaxed) & kPIDPartial))
    {
        const uint32_t offset = tspacket->AFCOffset() + tspacket->StartOfFieldPointer();
        const unsigned char *data = tspacket->data();
        if (offset <= 181)
        {
            const uint32_t end = offset + 4 + (((data[offset + 2] & 0x0f) << 8) |
                                               data[offset + 3]);
            if (end <= TSPacket::kSize &&
                (end == TSPacket::kSize || data[end] == 0xff))
            {
                const PSIPTable section(*tspacket);
                DispatchSection(pid, section, *tspacket);
                return;
            }
        }
    }

    bool moreTablesInPacket = true;
    while (moreTablesInPacket)
    {
        std::unique_ptr<PSIPTable> psip(AssemblePSIP(tspacket, moreTablesInPacket));
        if (!psip)
            return;
        DispatchSection(pid, *psip, *tspacket);
    }
}

void MPEGStreamData::DispatchSection(uint32_t pid, const PSIPTable &psip,
                                     const TSPacket &tspacket)
{
    const uint32_t tid = psip.TableID();
    if (tid == 0x72 || tid == 0x80)
    {
        LOG(VB_RECORD, LOG_DEBUG, LOC + "Dropping Stuffing table");
        return;
    }

    if (!psip.HasCRC())
    {
        HandleTables(pid, psip);
        return;
    }

    const bool ignoreCRC = m_haveCRCBug && (tid == TableID::PAT ||
                                            tid == TableID::PMT);
    if (!ignoreCRC && !psip.IsGood())
    {
        LOG(VB_RECORD, LOG_ERR, LOC +
            QString("PSIP packet failed CRC check. pid(0x%1) type(0x%2)")
            .arg(pid, 0, 16).arg(tid, 0, 16));
        return;
    }

    if (tid >= TableID::MGT && tid <= TableID::STT && !psip.IsCurrent())
    {
        LOG(VB_RECORD, LOG_DEBUG, LOC + QString("Table not current 0x%1")
            .arg(tid, 2, 16, QChar('0')));
        return;
    }

    if (tspacket.Scrambled())
    {
        LOG(VB_RECORD, LOG_ERR, LOC +
            "PSIP packet is scrambled, not ATSC/DVB compiant");
        return;
    }

    // The CRC was settled above: a good one needs no second pass.
    if (!psip.VerifyPSIP(false))
    {
        LOG(VB_RECORD, LOG_ERR, LOC + QString("PSIP table 0x%1 is invalid")
            .arg(tid, 2, 16, QChar('0')));
        return;
    }

    HandleTables(pid, psip);
}

PSIPTable *MPEGStreamData::AssemblePSIP(const TSPacket *tspacket,
                                        bool &moreTablesInPacket)
{
    std::lock_guard<std::mutex> locker(m_stateLock);
    PSIPTable *psip = AssemblePSIPLocked(tspacket, moreTablesInPacket);
    SyncPartialFlag(tspacket->PID());
    return psip;
}

void MPEGStreamData::SyncPartialFlag(uint32_t pid)
{
    SetPIDFlag(pid, kPIDPartial, m_partialPSIPPacketCache.contains(pid));
}

PSIPTable *MPEGStreamData::AssemblePSIPLocked(const TSPacket *tspacket,
                                              bool &moreTablesInPacket)
{
    moreTablesInPacket = true;
    const uint32_t pid = tspacket->PID();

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

            const uint32_t end = partial->PSIOffset() + partial->SectionLength() + 1;
            if (end < gathered && partial->data()[end] != 0xff)
            {
                // Another section follows: the next call, with the same
                // packet, finds it complete in the partial.
                auto *psip = new PSIPTable(*partial);
                partial->SetPSIOffset(partial->PSIOffset() +
                                      partial->SectionLength());
                return psip;
            }

            moreTablesInPacket = false;
            m_partialPSIPPacketCache.erase(partialIt);
            if (gathered < end)
            {
                LOG(VB_RECORD, LOG_ERR, LOC +
                    QString("Discarding broken PSIP packet. ") +
                    QString("Packet with %1 bytes doesn't fit into a buffer "
                            "of %2 bytes.").arg(end).arg(gathered));
                delete partial;
                return nullptr;
            }
            // The gathered section is handed on as it is, not copied.
            return partial;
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
        SyncPartialFlag(pid);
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
    SyncPartialFlag(pid);
}

void MPEGStreamData::DeletePartialPSIP(uint32_t pid)
{
    PSIPTable *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        old = m_partialPSIPPacketCache.take(pid);
        SyncPartialFlag(pid);
    }
    delete old;
}
