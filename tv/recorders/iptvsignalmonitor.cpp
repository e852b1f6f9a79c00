#include "recorders/iptvsignalmonitor.h"

#include "logging/zorvlogging.h"
#include "recorders/iptvchannel.h"

#define LOC Loc()

IPTVSignalMonitor::IPTVSignalMonitor(int capturecardnum, IPTVChannel *channel,
                                     uint64_t wait_for_mask)
    : DTVSignalMonitor(capturecardnum, channel, wait_for_mask)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "ctor");
    QMutexLocker locker(&m_statusLock);
    m_signalLock.SetValue(1);
    m_signalStrength.SetValue(100);
}

IPTVSignalMonitor::~IPTVSignalMonitor()
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "dtor");
    IPTVSignalMonitor::Stop();
}

QString IPTVSignalMonitor::Loc(void) const
{
    return QString("IPTVSigMon[%1](%2): ")
        .arg(m_capturecardnum)
        .arg(m_channel ? m_channel->GetDevice() : QString());
}

IPTVChannel *IPTVSignalMonitor::GetIPTVChannel(void) const
{
    return dynamic_cast<IPTVChannel *>(m_channel);
}

void IPTVSignalMonitor::Stop(void)
{
    LOG(VB_CHANNEL, LOG_INFO, LOC + "Stop() -- begin");
    SignalMonitor::Stop();
    if (IPTVChannel *channel = GetIPTVChannel())
        channel->SetStreamData(nullptr);
    m_streamHandlerStarted = false;
    LOG(VB_CHANNEL, LOG_INFO, LOC + "Stop() -- end");
}

void IPTVSignalMonitor::SetStreamData(MPEGStreamData *data)
{
    DTVSignalMonitor::SetStreamData(data);
    if (IPTVChannel *channel = GetIPTVChannel())
        channel->SetStreamData(GetStreamData());
}

void IPTVSignalMonitor::HandlePAT(const ProgramAssociationTable *pat)
{
    int programNumber = -1;
    {
        std::lock_guard<std::mutex> locker(m_dtvLock);
        programNumber = m_programNumber;
    }
    LOG(VB_CHANNEL, LOG_INFO, LOC + QString("HandlePAT pn: %1")
        .arg(programNumber));
    DTVSignalMonitor::HandlePAT(pat);
}

void IPTVSignalMonitor::PollValues(void)
{
    {
        QMutexLocker locker(&m_startStopLock);
        if (!m_running || m_exit)
            return;
    }

    if (m_streamHandlerStarted)
    {
        ReportStatus();
        if (IsAllGood())
            NotifyAllGood();
        m_updateDone = true;
        return;
    }

    bool isLocked = false;
    {
        QMutexLocker locker(&m_statusLock);
        isLocked = m_signalLock.IsGood();
    }

    ReportStatus();
    if (IsAllGood())
        NotifyAllGood();

    MPEGStreamData *data = GetStreamData();
    if (isLocked && data &&
        HasAnyFlags(kDTVSigMon_WaitForPAT | kDTVSigMon_WaitForPMT |
                    kDTVSigMon_WaitForMGT | kDTVSigMon_WaitForVCT |
                    kDTVSigMon_WaitForNIT | kDTVSigMon_WaitForSDT))
    {
        if (IPTVChannel *channel = GetIPTVChannel())
            channel->SetStreamData(data);
        m_streamHandlerStarted = true;
    }

    m_updateDone = true;
}
