// The recorder controller's signal monitor: its creation, the stream data
// and table waits chosen by the channel's standard, its teardown that
// keeps the table PIDs it learnt for the next tune, and the switch of live
// TV into antenna-adjust monitoring.

#include "tvrec.h"

#include <QThread>

#include "logging/zorvlogging.h"
#include "mpeg/atscstreamdata.h"
#include "mpeg/atsctables.h"
#include "mpeg/dvbstreamdata.h"
#include "mpeg/mpegstreamdata.h"
#include "recorders/channelbase.h"
#include "recorders/dtvchannel.h"
#include "recorders/dtvrecorder.h"
#include "recorders/dtvsignalmonitor.h"
#include "recorders/signalmonitor.h"
#include "recordingprofile.h"
#include "signalmonitorvalue.h"
#include "threads/zorvtimer.h"
#include "tvrec_p.h"

#define LOC QString("TVRec[%1]: ").arg(m_cardId)

namespace
{

// Wait flags of the table monitoring per standard; 0x8000000000 is the
// position wait that only rotor-driven inputs ever hold up.
constexpr uint64_t kDVBTableWaits =
    kDTVSigMon_WaitForPMT | kDTVSigMon_WaitForSDT | kDVBSigMon_WaitForPos;
constexpr uint64_t kMPEGTableWaits =
    kDTVSigMon_WaitForPAT | kDTVSigMon_WaitForPMT | kDVBSigMon_WaitForPos;

// The table id that the tables of an MGT entry's class carry; 0 for a
// class the cache has no use for.
uint TableIdOfClass(int tableClass)
{
    switch (tableClass)
    {
        case 0: case 1: return 0xC8;   // terrestrial VCT
        case 2: case 3: return 0xC9;   // cable VCT
        case 4: case 7: return 0xCC;   // ETT
        case 5:         return 0xD4;   // DCCSCT
        case 6:         return 0xCB;   // EIT
        case 8:         return 0xD3;   // DCCT
        case 9:         return 0xCA;   // RRT
        default:        return 0;
    }
}

} // namespace

void get_pids_to_cache(DTVSignalMonitor *dtvMon, pid_cache_t &pid_cache)
{
    if (!dtvMon)
        return;
    ATSCStreamData *atsc = dtvMon->GetATSCStreamData();
    if (!atsc)
        return;

    const MasterGuideTable *mgt = atsc->GetCachedMGT();
    if (!mgt)
        return;

    // The cache holds table ids: the MGT's 16-bit table types are ranges
    // (an RRT of region 200 is 0x03C8), so each is stored by its class.
    for (uint32_t i = 0; i < mgt->TableCount(); ++i)
    {
        const uint tableid = TableIdOfClass(mgt->TableClass(i));
        if (tableid)
            pid_cache.emplace_back(mgt->TablePID(i), tableid);
    }
    atsc->ReturnCachedTable(mgt);
}

bool apply_cached_pids(DTVSignalMonitor *dtvMon, const DTVChannel *channel)
{
    if (!dtvMon || !channel)
        return false;

    pid_cache_t pid_cache;
    channel->GetCachedPids(pid_cache);

    ATSCStreamData *atsc = dtvMon->GetATSCStreamData();
    bool vctpid_cached = false;
    for (const pid_cache_item_t &item : pid_cache)
    {
        const uint tableid = item.GetComposite() & 0xff;
        if (tableid == 0xC8 || tableid == 0xC9)
        {
            vctpid_cached = true;
            if (atsc)
                atsc->AddListeningPID(item.GetPID(), kPIDPriorityNormal);
        }
    }
    return vctpid_cached;
}

bool TVRec::SetupSignalMonitor(bool tablemon, bool EITscan, bool notify)
{
    LOG(VB_RECORD, LOG_INFO, LOC + QString("SetupSignalMonitor(%1, %2)")
                                       .arg(tablemon ? 1 : 0)
                                       .arg(notify ? 1 : 0));

    if (m_signalMonitor)
        return true;
    if (!m_channel)
        return false;

    const QString &type = m_generalOptions.cardType;
    if (type == "IMPORT" || type == "DEMO")
        return true;

    SignalMonitorValue::InitCommonValues();

    if (SignalMonitor::IsMonitorSupported(type) && m_channel->Open())
    {
        m_signalMonitor = SignalMonitor::Init(type, static_cast<int>(m_cardId),
                                              m_channel);
    }

    if (m_signalMonitor)
    {
        LOG(VB_RECORD, LOG_INFO, LOC + "Signal monitor successfully created");

        if (GetDTVSignalMonitor() && tablemon &&
            !SetupDTVSignalMonitor(EITscan))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "Failed to setup digital signal monitoring");
            return false;
        }

        m_signalMonitor->AddListener(this);
        m_signalMonitor->SetMonitoringRate(
            m_signalMonitor->HasSlowTuning() ? 250 : kSignalMonitoringRate);
        m_signalMonitor->SetFrontendNotify(notify);
        m_signalMonitor->Start();
    }

    return true;
}

bool TVRec::SetupDTVSignalMonitor(bool EITscan)
{
    LOG(VB_RECORD, LOG_INFO, LOC + "Setting up table monitoring.");

    DTVSignalMonitor *sm = GetDTVSignalMonitor();
    DTVChannel *dtvchan = GetDTVChannel();
    if (!sm || !dtvchan)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Setting up table monitoring.");
        return false;
    }

    MPEGStreamData *sd = nullptr;
    if (GetDTVRecorder())
    {
        sd = GetDTVRecorder()->GetStreamData();
        if (sd)
            sd->SetCaching(true);
    }

    QString recording_type = "all";
    {
        RecordingProfile profile;
        load_profile(m_generalOptions.cardType, m_tvChain,
                     m_lastTuningRequest.program, profile);
        if (const auto type = profile.byName("recordingtype"))
            recording_type = *type;
    }

    // A stream data made here is the recorder's from now on, or goes to
    // the recorder that the signal check starts.
    auto adopt = [&](MPEGStreamData *made)
    {
        sd = made;
        if (GetDTVRecorder())
            GetDTVRecorder()->SetStreamData(sd);
    };

    const QString tuningmode = dtvchan->GetTuningMode();
    const int major = static_cast<int>(dtvchan->GetMajorChannel());
    const int minor = static_cast<int>(dtvchan->GetMinorChannel());

    if (minor > 0 && tuningmode == "atsc")
    {
        LOG(VB_RECORD, LOG_INFO, LOC + QString("ATSC channel: %1_%2")
                                           .arg(major).arg(minor));

        auto *asd = dynamic_cast<ATSCStreamData *>(sd);
        if (!asd)
        {
            asd = new ATSCStreamData(major, minor, static_cast<int>(m_cardId),
                                     true);
            adopt(asd);
        }

        asd->Reset();
        sm->SetStreamData(sd);
        sm->SetChannel(major, minor);
        sd->SetRecordingType(recording_type);

        if (!apply_cached_pids(sm, dtvchan))
            sm->AddFlags(kDTVSigMon_WaitForMGT);

        LOG(VB_RECORD, LOG_INFO, LOC +
            "Successfully set up ATSC table monitoring.");
        return true;
    }

    const int progNum = dtvchan->GetProgramNumber();
    const uint netid = dtvchan->GetOriginalNetworkID();
    const uint tsid = dtvchan->GetTransportID();

    if (progNum >= 0 && tuningmode == "dvb")
    {
        auto *dsd = dynamic_cast<DVBStreamData *>(sd);
        if (!dsd)
        {
            dsd = new DVBStreamData(netid, tsid, progNum,
                                    static_cast<int>(m_cardId), true);
            adopt(dsd);
        }

        LOG(VB_RECORD, LOG_INFO, LOC +
            QString("DVB service_id %1 on net_id %2 tsid %3")
                .arg(progNum).arg(netid).arg(tsid));

        dsd->Reset();
        sm->SetStreamData(sd);
        sm->SetDVBService(netid, tsid, progNum);
        sd->SetRecordingType(recording_type);
        sm->AddFlags(kDVBTableWaits);
        if (EITscan)
        {
            sd->SetVideoStreamsRequired(0);
            sm->IgnoreEncrypted(true);
        }

        LOG(VB_RECORD, LOG_INFO, LOC +
            "Successfully set up DVB table monitoring.");
        return true;
    }

    if (progNum < 0)
    {
        pid_cache_t pid_cache;
        dtvchan->GetCachedPids(pid_cache);
        bool ok = false;
        for (const pid_cache_item_t &item : pid_cache)
            ok |= item.IsPermanent();

        if (ok)
        {
            LOG(VB_RECORD, LOG_INFO, LOC +
                "Successfully set up raw pid monitoring.");
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("No valid DTV info, ATSC maj(%1) min(%2), MPEG pn(%3)")
                    .arg(major).arg(minor).arg(progNum));
        }
        return ok;
    }

    if (!sd)
        adopt(new MPEGStreamData(progNum, static_cast<int>(m_cardId), true));

    LOG(VB_RECORD, LOG_INFO, LOC + QString("MPEG program number: %1")
                                       .arg(progNum));

    sd->Reset();
    sm->SetStreamData(sd);
    sm->SetProgramNumber(progNum);
    sd->SetRecordingType(recording_type);
    sm->AddFlags(kMPEGTableWaits);
    if (EITscan)
    {
        sd->SetVideoStreamsRequired(0);
        sm->IgnoreEncrypted(true);
    }

    LOG(VB_RECORD, LOG_INFO, LOC + "Successfully set up MPEG table monitoring.");
    return true;
}

void TVRec::TeardownSignalMonitor(void)
{
    if (!m_signalMonitor)
        return;

    LOG(VB_RECORD, LOG_INFO, LOC + "TeardownSignalMonitor() -- begin");

    DTVSignalMonitor *dtvMon = GetDTVSignalMonitor();
    DTVChannel *dtvChan = GetDTVChannel();
    if (dtvMon && dtvChan)
    {
        pid_cache_t pid_cache;
        get_pids_to_cache(dtvMon, pid_cache);
        if (!pid_cache.empty())
            dtvChan->SaveCachedPids(pid_cache);
    }

    delete m_signalMonitor;
    m_signalMonitor = nullptr;

    LOG(VB_RECORD, LOG_INFO, LOC + "TeardownSignalMonitor() -- end");
}

bool TVRec::WaitForRingBufferReady(void)
{
    const qint64 limit =
        2 * static_cast<qint64>(m_generalOptions.channelTimeout) + 5000;
    ZorvTimer timer;
    timer.start();

    while (!HasFlags(kFlagRingBufferReady))
    {
        // A request that failed readies nothing; neither does the wait.
        const bool failed = (m_state == kState_None && !m_changeStatePending) ||
                            HasFlags(kFlagErrored);
        const qint64 left = limit - timer.elapsed();
        if (failed || left <= 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + QString(
                    "Gave up waiting for the ring buffer after %1 ms")
                .arg(timer.elapsed()));
            return false;
        }
        WaitForEventThreadSleep(true, static_cast<unsigned long>(left));
        if (!HasFlags(kFlagRingBufferReady))
        {
            // An idle loop answers at once; the lock goes to it meanwhile.
            const int depth = m_stateLock.ReleaseAll();
            QThread::msleep(10);
            m_stateLock.Reacquire(depth);
        }
    }
    return true;
}

bool TVRec::SetSignalMonitoringRate(int rate, int notifyFrontend)
{
    QString msg = "SetSignalMonitoringRate(%1, %2)";
    LOG(VB_RECORD, LOG_INFO, LOC + msg.arg(rate).arg(notifyFrontend) +
                                 "-- start");

    HandOverMutexLocker lock(&m_stateLock);

    if (!SignalMonitor::IsMonitorSupported(m_generalOptions.cardType))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Signal Monitoring is notsupported by your hardware.");
        return false;
    }

    if (m_state != kState_WatchingLiveTV)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Signal can only be monitored in LiveTV Mode.");
        return false;
    }

    ClearFlags(kFlagRingBufferReady);

    if (rate > 0)
    {
        m_tuningRequests.emplace_back(
            kFlagAntennaAdjust,
            m_channel ? m_channel->GetCurrentName() : QString(), QString());
    }
    else
    {
        m_tuningRequests.emplace_back(kFlagLiveTV);
    }

    if (!WaitForRingBufferReady())
        return false;

    LOG(VB_RECORD, LOG_INFO, LOC + msg.arg(rate).arg(notifyFrontend) +
                                 " -- end");
    return true;
}
