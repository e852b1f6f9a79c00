#ifndef ZORV_TEST_MPEGSTREAMDATA_UTIL_H
#define ZORV_TEST_MPEGSTREAMDATA_UTIL_H

// A stream data with a hand-moved clock and access to its inner state, and
// a listener that records every call it receives.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include <QString>
#include <QStringList>

#include "mpeg/mpegstreamdata.h"
#include "mpeg/mpegtables.h"
#include "mpeg/sctetables.h"
#include "mpeg/tspacket.h"
#include "mpegtestutil.h"

namespace sdtest {

using mpegtest::Bytes;

class TestStreamData : public MPEGStreamData
{
  public:
    TestStreamData(int desired = -1, bool caching = true)
        : MPEGStreamData(desired, 7, caching) {}

    // The clock seam.
    int    m_elapsedMs {0};
    double m_systemTime {1000000.0};
    bool   m_clockReadable {true};

    // Table ids handed to HandleTables, in order.
    std::vector<uint32_t> m_handled;

    bool HandleTables(uint32_t pid, const PSIPTable &psip) override
    {
        m_handled.push_back(psip.TableID());
        return MPEGStreamData::HandleTables(pid, psip);
    }

    void SetVideoPID(uint32_t pid)
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        SetVideoPIDSingleProgram(pid);
    }
    uint32_t PMTPIDSingleProgram(void) const
    {
        std::lock_guard<std::mutex> locker(m_stateLock);
        return m_pidPmtSingleProgram;
    }
    int SlatedForDeletion(void) const
    {
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        return m_cachedSlatedForDeletion.size();
    }
    bool HasRefCount(const PSIPTable *psip) const
    {
        std::lock_guard<std::recursive_mutex> locker(m_cacheLock);
        return m_cachedRefCnt.contains(psip);
    }
    EITHelper *Helper(void) const { return m_eitHelper; }
    float Rate(void) const { return m_eitRate; }
    bool HasPartial(uint32_t pid) { return GetPartialPSIP(pid) != nullptr; }

    using MPEGStreamData::ProcessEncryptedPacket;

  protected:
    int PATTimeoutElapsed(void) const override { return m_elapsedMs; }
    bool ReadSystemTime(double &seconds) const override
    {
        seconds = m_systemTime;
        return m_clockReadable;
    }
};

// Records what it hears, as short texts.
class RecordingListener : public MPEGStreamListener,
                          public MPEGSingleProgramStreamListener,
                          public TSPacketListener,
                          public TSPacketListenerAV
{
  public:
    ~RecordingListener() override = default;

    void HandlePAT(const ProgramAssociationTable *pat) override
    {
        Add(QString("PAT %1 v%2").arg(pat->TransportStreamID()).arg(pat->Version()));
    }
    void HandleCAT(const ConditionalAccessTable *cat) override
    {
        Add(QString("CAT v%1").arg(cat->Version()));
    }
    void HandlePMT(uint32_t pnum, const ProgramMapTable *pmt) override
    {
        Add(QString("PMT %1 v%2").arg(pnum).arg(pmt->Version()));
        if (m_onPMT)
            m_onPMT(pmt);
    }
    void HandleEncryptionStatus(uint32_t pnum, bool encrypted) override
    {
        Add(QString("ENC %1 %2").arg(pnum).arg(encrypted ? "encrypted" : "clear"));
    }
    void HandleSplice(const SpliceInformationTable *sit) override
    {
        Add(QString("SPLICE %1").arg(sit->SpliceCommandType()));
    }
    void HandleSingleProgramPAT(ProgramAssociationTable *pat, bool) override
    {
        Add(pat ? QString("SPPAT v%1").arg(pat->Version()) : QString("SPPAT null"));
    }
    void HandleSingleProgramPMT(ProgramMapTable *pmt, bool) override
    {
        Add(pmt ? QString("SPPMT v%1").arg(pmt->Version()) : QString("SPPMT null"));
    }
    bool ProcessTSPacket(const TSPacket &pkt) override
    {
        Add(QString("TS %1").arg(pkt.PID(), 0, 16));
        return true;
    }
    bool ProcessScrambledTSPacket(const TSPacket &pkt) override
    {
        Add(QString("SCR %1").arg(pkt.PID(), 0, 16));
        return true;
    }
    bool ProcessVideoTSPacket(const TSPacket &pkt) override
    {
        Add(QString("VID %1").arg(pkt.PID(), 0, 16));
        return true;
    }
    bool ProcessAudioTSPacket(const TSPacket &pkt) override
    {
        Add(QString("AUD %1").arg(pkt.PID(), 0, 16));
        return true;
    }

    void RegisterAll(MPEGStreamData &sd)
    {
        sd.AddMPEGListener(this);
        sd.AddMPEGSPListener(this);
        sd.AddWritingListener(this);
        sd.AddAVListener(this);
    }
    void UnregisterAll(MPEGStreamData &sd)
    {
        sd.RemoveMPEGListener(this);
        sd.RemoveMPEGSPListener(this);
        sd.RemoveWritingListener(this);
        sd.RemoveAVListener(this);
    }

    QStringList Events(void)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        return m_events;
    }
    QStringList Take(void)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        QStringList events = m_events;
        m_events.clear();
        return events;
    }
    int Count(const QString &prefix)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        int n = 0;
        for (const QString &e : m_events)
            n += e.startsWith(prefix) ? 1 : 0;
        return n;
    }

    std::function<void(const ProgramMapTable *)> m_onPMT;

  private:
    void Add(const QString &event)
    {
        std::lock_guard<std::mutex> locker(m_lock);
        m_events.append(event);
    }

    std::mutex  m_lock;
    QStringList m_events;
};

inline Bytes PacketBytes(const std::vector<TSPacket> &packets)
{
    Bytes out;
    for (const TSPacket &p : packets)
        out.insert(out.end(), p.data(), p.data() + TSPacket::kSize);
    return out;
}

inline int Feed(MPEGStreamData &sd, const Bytes &bytes)
{
    return sd.ProcessData(bytes.data(), int(bytes.size()));
}

inline int Feed(MPEGStreamData &sd, const std::vector<TSPacket> &packets)
{
    return Feed(sd, PacketBytes(packets));
}

// A one-packet payload-only packet of pid with the given payload bytes.
inline TSPacket MakePacket(uint16_t pid, const Bytes &payload, bool start,
                           uint8_t cc = 0, uint8_t scrambling = 0)
{
    TSPacket pkt;
    const unsigned char header[4] = {
        0x47, uint8_t((start ? 0x40 : 0x00) | (pid >> 8)), uint8_t(pid & 0xff),
        uint8_t((scrambling << 6) | 0x10 | (cc & 0xf)) };
    pkt.InitHeader(header);
    pkt.InitPayload(payload.data(), uint32_t(payload.size()));
    return pkt;
}

inline Bytes PATSection(uint16_t tsid, uint8_t version,
                        const std::vector<std::pair<uint16_t, uint16_t>> &programs,
                        uint8_t section = 0, uint8_t last = 0)
{
    return mpegtest::MakeSection(0x00, tsid, mpegtest::PatBody(programs),
                                 version, section, last);
}

inline Bytes PMTSection(uint16_t pnum, uint8_t version, uint16_t pcr,
                        const Bytes &programInfo,
                        const std::vector<mpegtest::PmtStream> &streams)
{
    return mpegtest::MakeSection(0x02, pnum,
                                 mpegtest::PmtBody(pcr, programInfo, streams),
                                 version);
}

inline Bytes CATSection(uint8_t version, const Bytes &descriptors)
{
    return mpegtest::MakeSection(0x01, 0xffff, descriptors, version);
}

} // namespace sdtest

#endif // ZORV_TEST_MPEGSTREAMDATA_UTIL_H
