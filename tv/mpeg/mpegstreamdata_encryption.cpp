#include "mpeg/mpegstreamdata.h"

// Encryption monitoring: whether the programs under test arrive
// descrambled, from the scrambling bits of their audio and video packets.

#include <algorithm>

#include "mpeg/mpegtables.h"
#include "mpeg/tspacket.h"
#include "logging/zorvlogging.h"

#define LOC QString("MPEGStream[%1]: ").arg(m_cardId)

namespace {

const char *cryptStatusString(CryptStatus status)
{
    switch (status)
    {
        case kEncDecrypted: return "Decrypted";
        case kEncEncrypted: return "Encrypted";
        default:            return "Unknown";
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Encryption monitoring

void MPEGStreamData::AddEncryptionTestPID(uint32_t pnum, uint32_t pid,
                                          bool isvideo)
{
    std::lock_guard<std::recursive_mutex> locker(m_encryptionLock);

    AddListeningPID(pid);

    m_encryptionPIDToInfo[pid] = CryptInfo(isvideo ? 10000 : 500, 8);
    SetPIDFlag(pid, kPIDEncryptionTest, true);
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
                SetPIDFlag(pid, kPIDEncryptionTest, false);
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
    for (auto it = m_encryptionPIDToInfo.cbegin(); it != m_encryptionPIDToInfo.cend(); ++it)
        SetPIDFlag(it.key(), kPIDEncryptionTest, false);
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
