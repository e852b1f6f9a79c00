#include "recorders/dtvsignalmonitor.h"

#include <QCoreApplication>

#include <algorithm>

#include "logging/zorvlogging.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/atsctables.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/dvbtables.h"
#include "mpeg/mpegstreamdata.h"
#include "mpeg/mpegtables.h"
#include "mpeg/scanstreamdata.h"
#include "recorders/dtvchannel.h"

namespace
{
// The SDT's PID, listened on while a DVB service is wanted.
constexpr uint32_t kSDTPID = 0x11;

SignalMonitorValue TableValue(const char *word, const char *table,
                              const QString &key)
{
    return SignalMonitorValue(
        QCoreApplication::translate("(Common)", word) + " " + table,
        key, 1, true, 0, 1, 0);
}
} // namespace

DTVSignalMonitor::DTVSignalMonitor(int capturecardnum, DTVChannel *channel,
                                   uint64_t wait_for_mask)
    : SignalMonitor(capturecardnum, channel, wait_for_mask),
      m_seenPAT(TableValue("Seen", "PAT", "seen_pat")),
      m_seenPMT(TableValue("Seen", "PMT", "seen_pmt")),
      m_seenMGT(TableValue("Seen", "MGT", "seen_mgt")),
      m_seenVCT(TableValue("Seen", "VCT", "seen_vct")),
      m_seenNIT(TableValue("Seen", "NIT", "seen_nit")),
      m_seenSDT(TableValue("Seen", "SDT", "seen_sdt")),
      m_seenCrypt(TableValue("Seen", "Crypt", "seen_crypt")),
      m_matchingPAT(TableValue("Matching", "PAT", "matching_pat")),
      m_matchingPMT(TableValue("Matching", "PMT", "matching_pmt")),
      m_matchingMGT(TableValue("Matching", "MGT", "matching_mgt")),
      m_matchingVCT(TableValue("Matching", "VCT", "matching_vct")),
      m_matchingNIT(TableValue("Matching", "NIT", "matching_nit")),
      m_matchingSDT(TableValue("Matching", "SDT", "matching_sdt")),
      m_matchingCrypt(TableValue("Matching", "Crypt", "matching_crypt"))
{
}

DTVSignalMonitor::~DTVSignalMonitor()
{
    DTVSignalMonitor::SetStreamData(nullptr);
    // Stopped here, while the thread may still call into this class.
    SignalMonitor::Stop();
}

QString DTVSignalMonitor::Loc(void) const
{
    return QString("DTVSigMon[%1](%2): ")
        .arg(m_capturecardnum)
        .arg(m_channel ? m_channel->GetDevice() : QString());
}

void DTVSignalMonitor::LogSet(const QString &call, const QString &text) const
{
    LOG(VB_CHANNEL, LOG_INFO, QString("DTVSigMon[%1](%2)::%3: %4")
        .arg(m_capturecardnum)
        .arg(m_channel ? m_channel->GetDevice() : QString(), call, text));
}

DTVChannel *DTVSignalMonitor::GetDTVChannel(void) const
{
    return dynamic_cast<DTVChannel *>(m_channel);
}

MPEGStreamData *DTVSignalMonitor::GetStreamData(void) const
{
    std::lock_guard<std::mutex> locker(m_dtvLock);
    return m_stream_data;
}

ATSCStreamData *DTVSignalMonitor::GetATSCStreamData(void) const
{
    return dynamic_cast<ATSCStreamData *>(GetStreamData());
}

DVBStreamData *DTVSignalMonitor::GetDVBStreamData(void) const
{
    return dynamic_cast<DVBStreamData *>(GetStreamData());
}

ScanStreamData *DTVSignalMonitor::GetScanStreamData(void) const
{
    return dynamic_cast<ScanStreamData *>(GetStreamData());
}

void DTVSignalMonitor::SetStreamData(MPEGStreamData *data)
{
    MPEGStreamData *old = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        old = m_stream_data;
        m_stream_data = nullptr;
    }

    if (old)
    {
        old->RemoveMPEGListener(this);
        if (auto *atsc = dynamic_cast<ATSCStreamData *>(old))
        {
            atsc->RemoveATSCMainListener(this);
            atsc->RemoveATSCAuxListener(this);
        }
        if (auto *dvb = dynamic_cast<DVBStreamData *>(old))
            dvb->RemoveDVBMainListener(this);
    }

    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        m_stream_data = data;
    }

    if (data)
    {
        data->AddMPEGListener(this);
        if (auto *atsc = dynamic_cast<ATSCStreamData *>(data))
        {
            atsc->AddATSCMainListener(this);
            atsc->AddATSCAuxListener(this);
        }
        if (auto *dvb = dynamic_cast<DVBStreamData *>(data))
            dvb->AddDVBMainListener(this);
    }
}

void DTVSignalMonitor::AddFlags(uint64_t _flags)
{
    SignalMonitor::AddFlags(_flags);
    UpdateMonitorValues();
}

void DTVSignalMonitor::RemoveFlags(uint64_t _flags)
{
    SignalMonitor::RemoveFlags(_flags);
    UpdateMonitorValues();
}

void DTVSignalMonitor::UpdateMonitorValues(void)
{
    QMutexLocker locker(&m_statusLock);
    auto bit = [this](uint64_t flag) { return (m_flags & flag) ? 1 : 0; };
    m_seenPAT.SetValue(bit(kDTVSigMon_PATSeen));
    m_seenPMT.SetValue(bit(kDTVSigMon_PMTSeen));
    m_seenMGT.SetValue(bit(kDTVSigMon_MGTSeen));
    m_seenVCT.SetValue(bit(kDTVSigMon_VCTSeen));
    m_seenNIT.SetValue(bit(kDTVSigMon_NITSeen));
    m_seenSDT.SetValue(bit(kDTVSigMon_SDTSeen));
    m_seenCrypt.SetValue(bit(kDTVSigMon_CryptSeen));
    m_matchingPAT.SetValue(bit(kDTVSigMon_PATMatch));
    m_matchingPMT.SetValue(bit(kDTVSigMon_PMTMatch));
    m_matchingMGT.SetValue(bit(kDTVSigMon_MGTMatch));
    m_matchingVCT.SetValue(bit(kDTVSigMon_VCTMatch));
    m_matchingNIT.SetValue(bit(kDTVSigMon_NITMatch));
    m_matchingSDT.SetValue(bit(kDTVSigMon_SDTMatch));
    m_matchingCrypt.SetValue(bit(kDTVSigMon_CryptMatch));
}

QStringList DTVSignalMonitor::GetStatusStrings(void) const
{
    QStringList list = SignalMonitor::GetStatusStrings();

    QMutexLocker locker(&m_statusLock);
    auto add = [&list](const SignalMonitorValue &value) {
        list << value.GetLabel() << value.GetStatusText();
    };
    const struct
    {
        uint64_t                  wait;
        const SignalMonitorValue &seen;
        const SignalMonitorValue &matching;
    } tables[] = {
        {kDTVSigMon_WaitForPAT,   m_seenPAT,   m_matchingPAT},
        {kDTVSigMon_WaitForPMT,   m_seenPMT,   m_matchingPMT},
        {kDTVSigMon_WaitForMGT,   m_seenMGT,   m_matchingMGT},
        {kDTVSigMon_WaitForVCT,   m_seenVCT,   m_matchingVCT},
        {kDTVSigMon_WaitForNIT,   m_seenNIT,   m_matchingNIT},
        {kDTVSigMon_WaitForSDT,   m_seenSDT,   m_matchingSDT},
        {kDTVSigMon_WaitForCrypt, m_seenCrypt, m_matchingCrypt},
    };
    for (const auto &table : tables)
    {
        if (m_flags & table.wait)
        {
            add(table.seen);
            add(table.matching);
        }
    }
    if (!m_error.isEmpty())
        list << "error" << m_error;
    return list;
}

bool DTVSignalMonitor::IsAllGood(void) const
{
    QMutexLocker locker(&m_statusLock);
    if (!HasSignalLock())
        return false;

    const struct
    {
        uint64_t                  wait;
        const SignalMonitorValue &matching;
    } tables[] = {
        {kDTVSigMon_WaitForPAT, m_matchingPAT},
        {kDTVSigMon_WaitForPMT, m_matchingPMT},
        {kDTVSigMon_WaitForMGT, m_matchingMGT},
        {kDTVSigMon_WaitForVCT, m_matchingVCT},
        {kDTVSigMon_WaitForNIT, m_matchingNIT},
        {kDTVSigMon_WaitForSDT, m_matchingSDT},
    };
    for (const auto &table : tables)
    {
        if ((m_flags & table.wait) && !table.matching.IsGood())
            return false;
    }
    return true;
}

bool DTVSignalMonitor::IsNewTable(const PSIPTable &table)
{
    const uint64_t key = (uint64_t(table.TableID()) << 32) | table.CRC();
    std::lock_guard<std::mutex> locker(m_dtvLock);
    auto it = std::lower_bound(m_seen_table_crc.begin(),
                               m_seen_table_crc.end(), key);
    if (it != m_seen_table_crc.end() && *it == key)
        return false;
    m_seen_table_crc.insert(it, key);
    return true;
}

void DTVSignalMonitor::ClearSeenTables(void)
{
    std::lock_guard<std::mutex> locker(m_dtvLock);
    m_seen_table_crc.clear();
}

void DTVSignalMonitor::IgnoreEncrypted(bool ignore)
{
    std::lock_guard<std::mutex> locker(m_dtvLock);
    m_ignore_encrypted = ignore;
}

// ---- what to wait for -------------------------------------------------------

void DTVSignalMonitor::SetChannel(int major, int minor)
{
    LogSet(QString("SetChannel(%1, %2)").arg(major).arg(minor), "");
    ClearSeenTables();

    ATSCStreamData *atsc = GetATSCStreamData();
    bool changed = false;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        changed = (m_majorChannel != major) || (m_minorChannel != minor);
    }
    if (!atsc || !changed)
        return;

    RemoveFlags(kDTVSigMon_PATSeen | kDTVSigMon_PATMatch |
                kDTVSigMon_PMTSeen | kDTVSigMon_PMTMatch |
                kDTVSigMon_VCTSeen | kDTVSigMon_VCTMatch |
                kDTVSigMon_CryptSeen | kDTVSigMon_CryptMatch);
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        m_majorChannel = major;
        m_minorChannel = minor;
    }
    atsc->SetDesiredChannel(major, minor);
    AddFlags(kDTVSigMon_WaitForPAT | kDTVSigMon_WaitForVCT);
}

void DTVSignalMonitor::SetProgramNumber(int progNum)
{
    LogSet(QString("SetProgramNumber(%1)").arg(progNum), "");
    ClearSeenTables();

    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        if (m_programNumber == progNum)
            return;
    }

    RemoveFlags(kDTVSigMon_PMTSeen | kDTVSigMon_PMTMatch |
                kDTVSigMon_CryptSeen | kDTVSigMon_CryptMatch);

    MPEGStreamData *sd = nullptr;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        m_programNumber = progNum;
        sd = m_stream_data;
    }
    if (sd)
        sd->SetDesiredProgram(progNum);
    AddFlags(kDTVSigMon_WaitForPMT);
}

void DTVSignalMonitor::SetDVBService(uint network_id, uint transport_id,
                                     int service_id)
{
    LogSet(QString("SetDVBService(transport_id: %1, network_id: %2, "
                   "service_id: %3)")
               .arg(transport_id).arg(network_id).arg(service_id), "");
    ClearSeenTables();

    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        if (network_id == m_networkID && transport_id == m_transportID &&
            service_id == m_programNumber)
            return;
    }

    RemoveFlags(kDTVSigMon_PMTSeen | kDTVSigMon_PMTMatch |
                kDTVSigMon_SDTSeen | kDTVSigMon_SDTMatch |
                kDTVSigMon_CryptSeen | kDTVSigMon_CryptMatch);
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        m_networkID = network_id;
        m_transportID = transport_id;
        m_programNumber = service_id;
    }

    DVBStreamData *dvb = GetDVBStreamData();
    if (!dvb)
        return;

    dvb->SetDesiredService(network_id, transport_id, service_id);
    AddFlags(kDTVSigMon_WaitForPMT | kDTVSigMon_WaitForSDT);
    dvb->AddListeningPID(kSDTPID, kPIDPriorityNormal);
}

// ---- table handlers ---------------------------------------------------------

void DTVSignalMonitor::HandlePAT(const ProgramAssociationTable *pat)
{
    AddFlags(kDTVSigMon_PATSeen);

    MPEGStreamData *sd = nullptr;
    int programNumber = -1;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        sd = m_stream_data;
        programNumber = m_programNumber;
    }

    uint pmt_pid = (programNumber < 0) ? 0 : pat->FindPID(uint(programNumber));
    if (sd && pmt_pid)
    {
        AddFlags(kDTVSigMon_PATMatch);
        sd->AddListeningPID(pmt_pid, kPIDPriorityNormal);
        IsNewTable(*pat);
        return;
    }

    if (programNumber < 0)
        return;

    // Parse the next copy again: the wanted program may appear in it.
    if (sd)
        sd->SetVersionPAT(pat->TransportStreamID(), -1, 0);

    if (IsNewTable(*pat))
    {
        LOG(VB_GENERAL, LOG_ERR, Loc() +
            QString("Program #%1 not found in PAT!").arg(programNumber) +
            "\n" + pat->toString());
    }

    if (pat->ProgramCount() == 1)
    {
        LOG(VB_GENERAL, LOG_ERR, Loc() + "But there is only one program "
            "in the PAT, so we'll just use it");
        SetProgramNumber(int(pat->ProgramNumber(0)));
        AddFlags(kDTVSigMon_PATMatch);
        if (sd)
            sd->AddListeningPID(pat->ProgramPID(0), kPIDPriorityNormal);
    }
}

void DTVSignalMonitor::HandlePMT(uint32_t /*program_num*/,
                                 const ProgramMapTable *pmt)
{
    AddFlags(kDTVSigMon_PMTSeen);

    MPEGStreamData *sd = nullptr;
    int programNumber = -1;
    bool ignoreEncrypted = false;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        sd = m_stream_data;
        programNumber = m_programNumber;
        ignoreEncrypted = m_ignore_encrypted;
    }

    if (programNumber < 0)
        return;

    if (pmt->ProgramNumber() != uint(programNumber))
    {
        if (IsNewTable(*pmt))
        {
            LOG(VB_GENERAL, LOG_ERR, Loc() +
                QString("Wrong PMT; pmt->pn(%1) desired(%2)")
                    .arg(pmt->ProgramNumber()).arg(programNumber));
        }
        return;
    }

    DTVChannel *chan = GetDTVChannel();
    QString sistandard = chan ? chan->GetSIStandard() : QString("mpeg");

    bool encrypted = pmt->IsEncrypted(sistandard);
    if (encrypted)
    {
        LOG(VB_GENERAL, LOG_NOTICE, Loc() +
            QString("PMT says program %1 is encrypted").arg(programNumber));
        if (sd)
            sd->TestDecryption(pmt);
    }

    uint hasVideo = 0;
    uint hasAudio = 0;
    for (uint i = 0; i < pmt->StreamCount(); ++i)
    {
        hasVideo += pmt->IsVideo(i, sistandard) ? 1 : 0;
        hasAudio += pmt->IsAudio(i, sistandard) ? 1 : 0;
    }

    uint videoRequired = sd ? sd->GetVideoStreamsRequired() : 0;
    uint audioRequired = sd ? sd->GetAudioStreamsRequired() : 0;
    if (hasVideo >= videoRequired && hasAudio >= audioRequired)
    {
        if (encrypted && !ignoreEncrypted)
            AddFlags(kDTVSigMon_WaitForCrypt);
        AddFlags(kDTVSigMon_PMTMatch);
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, Loc() +
            QString("We want %1 audio and %2 video streams")
                .arg(audioRequired).arg(videoRequired) +
            QString("\n\t\t\tBut have %1 audio and %2 video streams")
                .arg(hasAudio).arg(hasVideo));
    }
}

void DTVSignalMonitor::HandleEncryptionStatus(uint32_t /*program_number*/,
                                              bool encrypted)
{
    AddFlags(kDTVSigMon_CryptSeen);
    if (!encrypted)
        AddFlags(kDTVSigMon_CryptMatch);
}

void DTVSignalMonitor::HandleSTT(const SystemTimeTable * /*stt*/)
{
    MPEGStreamData *sd = GetStreamData();
    if (sd)
    {
        LOG(VB_CHANNEL, LOG_DEBUG, Loc() +
            QString("Time Offset: %1").arg(sd->TimeOffset()));
    }
}

void DTVSignalMonitor::HandleTDT(const TimeDateTable * /*tdt*/)
{
    MPEGStreamData *sd = GetStreamData();
    if (sd)
    {
        LOG(VB_CHANNEL, LOG_DEBUG, Loc() +
            QString("Time Offset: %1").arg(sd->TimeOffset()));
    }
}

void DTVSignalMonitor::HandleMGT(const MasterGuideTable *mgt)
{
    AddFlags(kDTVSigMon_MGTSeen);

    ATSCStreamData *atsc = GetATSCStreamData();
    if (!atsc)
        return;

    for (uint i = 0; i < mgt->TableCount(); ++i)
    {
        // Current terrestrial and cable VCTs.
        if (mgt->TableClass(i) == 0 || mgt->TableClass(i) == 2)
        {
            atsc->AddListeningPID(mgt->TablePID(i), kPIDPriorityNormal);
            AddFlags(kDTVSigMon_MGTMatch);
        }
    }
}

void DTVSignalMonitor::HandleTVCT(uint32_t /*pid*/,
                                  const TerrestrialVirtualChannelTable *tvct)
{
    AddFlags(kDTVSigMon_VCTSeen | kDTVSigMon_TVCTSeen);

    int major = -1;
    int minor = -1;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        major = m_majorChannel;
        minor = m_minorChannel;
    }
    int idx = tvct->Find(major, minor);

    if (minor < 0)
        return;

    if (idx < 0)
    {
        if (IsNewTable(*tvct))
        {
            LOG(VB_GENERAL, LOG_ERR, Loc() +
                QString("Could not find channel %1_%2 in TVCT")
                    .arg(major).arg(minor));
            LOG(VB_GENERAL, LOG_ERR, Loc() + tvct->toString());
        }
        if (ATSCStreamData *atsc = GetATSCStreamData())
            atsc->SetVersionTVCT(tvct->TransportStreamID(), -1);
        return;
    }

    LogSet("SetVCT()", QString("tvct->ProgramNumber(idx %1): prog num %2")
               .arg(idx).arg(tvct->ProgramNumber(uint(idx))));

    SetProgramNumber(int(tvct->ProgramNumber(uint(idx))));
    AddFlags(kDTVSigMon_VCTMatch | kDTVSigMon_TVCTMatch);
}

void DTVSignalMonitor::HandleCVCT(uint32_t /*pid*/,
                                  const CableVirtualChannelTable *cvct)
{
    AddFlags(kDTVSigMon_VCTSeen | kDTVSigMon_CVCTSeen);

    int major = -1;
    int minor = -1;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        major = m_majorChannel;
        minor = m_minorChannel;
    }
    int idx = cvct->Find(major, minor);

    if (idx < 0)
    {
        if (IsNewTable(*cvct))
        {
            LOG(VB_GENERAL, LOG_ERR, Loc() +
                QString("Could not find channel %1_%2 in CVCT")
                    .arg(major).arg(minor));
            LOG(VB_GENERAL, LOG_ERR, Loc() + cvct->toString());
        }
        if (ATSCStreamData *atsc = GetATSCStreamData())
            atsc->SetVersionCVCT(cvct->TransportStreamID(), -1);
        return;
    }

    LogSet("SetVCT()", QString("cvct->ProgramNumber(idx %1): prog num %2")
               .arg(idx).arg(cvct->ProgramNumber(uint(idx))));

    SetProgramNumber(int(cvct->ProgramNumber(uint(idx))));
    AddFlags(kDTVSigMon_VCTMatch | kDTVSigMon_CVCTMatch);
}

void DTVSignalMonitor::HandleNIT(const NetworkInformationTable *nit)
{
    LogSet("SetNIT()", QString("net_id = %1").arg(nit->NetworkID()));
    AddFlags(kDTVSigMon_NITSeen);
}

void DTVSignalMonitor::HandleSDT(uint32_t /*tsid*/,
                                 const ServiceDescriptionTable *sdt)
{
    AddFlags(kDTVSigMon_SDTSeen);

    bool matches = false;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        m_detectedNetworkID = sdt->OriginalNetworkID();
        m_detectedTransportID = sdt->TSID();

        // Nothing wanted yet: the first transport is ours.
        if (!m_networkID && !m_transportID)
        {
            m_networkID = m_detectedNetworkID;
            m_transportID = m_detectedTransportID;
        }
        matches = sdt->OriginalNetworkID() == m_networkID &&
                  sdt->TSID() == m_transportID;
    }

    if (!matches)
    {
        if (DVBStreamData *dvb = GetDVBStreamData())
            dvb->SetVersionSDT(sdt->TSID(), -1, 0);
        return;
    }

    LogSet("SetSDT()", QString("tsid = %1 orig_net_id = %2")
               .arg(sdt->TSID()).arg(sdt->OriginalNetworkID()));
    AddFlags(kDTVSigMon_SDTMatch);
    RemoveFlags(kDVBSigMon_WaitForPos);
}
