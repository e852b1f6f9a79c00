#include "recorders/signalmonitor.h"

#include <QCoreApplication>

#include <algorithm>

#include "core/zorvcorecontext.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "recorders/channelbase.h"
#include "recorders/iptvchannel.h"
#include "recorders/iptvsignalmonitor.h"
#include "recorders/scriptsignalmonitor.h"

namespace
{
struct FlagName
{
    uint64_t    flag;
    const char *text;
};

const FlagName kSeenNames[] = {
    {kDTVSigMon_PATSeen, "PAT,"},   {kDTVSigMon_PMTSeen, "PMT,"},
    {kDTVSigMon_MGTSeen, "MGT,"},   {kDTVSigMon_VCTSeen, "VCT,"},
    {kDTVSigMon_TVCTSeen, "TVCT,"}, {kDTVSigMon_CVCTSeen, "CVCT,"},
    {kDTVSigMon_NITSeen, "NIT,"},   {kDTVSigMon_SDTSeen, "SDT,"},
    {kDTVSigMon_STBSeen, "STB,"},   {kDTVSigMon_CryptSeen, "Crypt,"},
};

const FlagName kMatchNames[] = {
    {kDTVSigMon_PATMatch, "PAT,"},   {kDTVSigMon_PMTMatch, "PMT,"},
    {kDTVSigMon_MGTMatch, "MGT,"},   {kDTVSigMon_VCTMatch, "VCT,"},
    {kDTVSigMon_TVCTMatch, "TVCT,"}, {kDTVSigMon_CVCTMatch, "CVCT,"},
    {kDTVSigMon_NITMatch, "NIT,"},   {kDTVSigMon_SDTMatch, "SDT,"},
    {kDTVSigMon_STBMatch, "STB,"},   {kDTVSigMon_CryptMatch, "Crypt,"},
};

const FlagName kWaitNames[] = {
    {kDTVSigMon_WaitForPAT, "PAT,"},     {kDTVSigMon_WaitForPMT, "PMT,"},
    {kDTVSigMon_WaitForMGT, "MGT,"},     {kDTVSigMon_WaitForVCT, "VCT,"},
    {kDTVSigMon_WaitForNIT, "NIT,"},     {kDTVSigMon_WaitForSDT, "SDT,"},
    {kSigMon_WaitForSig, "Sig,"},        {kDTVSigMon_WaitForSTB, "STB,"},
    {kDTVSigMon_WaitForCrypt, "Crypt,"}, {kDVBSigMon_WaitForSNR, "SNR,"},
    {kDVBSigMon_WaitForBER, "BER,"},     {kDVBSigMon_WaitForUB, "UB,"},
    {kDVBSigMon_WaitForPos, "Pos,"},
};

template <size_t N>
QString FlagTexts(uint64_t flags, const FlagName (&names)[N])
{
    QString str;
    for (const FlagName &name : names)
    {
        if (flags & name.flag)
            str += name.text;
    }
    return str;
}
} // namespace

QString sm_flags_to_string(uint64_t flags)
{
    return "Seen(" + FlagTexts(flags, kSeenNames) +
           ") Match(" + FlagTexts(flags, kMatchNames) +
           ") Wait(" + FlagTexts(flags, kWaitNames) + ")";
}

namespace
{
SignalMonitor::MonitorMaker s_monitorMaker;
} // namespace

void SignalMonitor::SetMonitorMakerForTesting(const MonitorMaker &maker)
{
    s_monitorMaker = maker;
}

SignalMonitor *SignalMonitor::Init(const QString &cardtype, int db_cardnum,
                                   ChannelBase *channel)
{
    if (s_monitorMaker)
    {
        if (SignalMonitor *made = s_monitorMaker(cardtype, db_cardnum, channel))
            return made;
    }

    if (cardtype.toUpper() == "FREEBOX")
    {
        if (auto *iptv = dynamic_cast<IPTVChannel *>(channel))
            return new IPTVSignalMonitor(db_cardnum, iptv, 0);
    }

    if (channel)
        return new ScriptSignalMonitor(db_cardnum, channel, 0);

    LOG(VB_GENERAL, LOG_ERR,
        QString("Failed to create signal monitor in Init(%1, %2, 0x%3)")
        .arg(cardtype).arg(db_cardnum)
        .arg(QString::number(reinterpret_cast<quintptr>(channel), 16)));
    return nullptr;
}

bool SignalMonitor::IsMonitorRequired(const QString &cardtype)
{
    return cardtype != "IMPORT" && cardtype != "DEMO";
}

bool SignalMonitor::IsMonitorSupported(const QString &cardtype)
{
    return IsMonitorRequired(cardtype);
}

SignalMonitor::SignalMonitor(int capturecardnum, ChannelBase *channel,
                             uint64_t wait_for_mask)
    : MThread("SignalMonitor"),
      m_channel(channel), m_capturecardnum(capturecardnum),
      m_flags(wait_for_mask),
      m_signalLock(QCoreApplication::translate("(Common)", "Signal Lock"),
                   "slock", 1, true, 0, 1, 0),
      m_signalStrength(QCoreApplication::translate("(Common)", "Signal Power"),
                       "signal", 0, true, 0, 100, 0),
      m_scriptStatus(QCoreApplication::translate("(Common)", "Script Status"),
                     "script", 3, true, 0, 3, 0)
{
    // Without a channel-change command a channel is tuned once set.
    if (!m_channel || !m_channel->IsExternalChannelChangeSupported())
        m_scriptStatus.SetValue(3);
}

SignalMonitor::~SignalMonitor()
{
    SignalMonitor::Stop();
    wait();
}

void SignalMonitor::LogCall(const char *function, const QString &text) const
{
    LOG(VB_CHANNEL, LOG_DEBUG,
        QString("SM[%1](%2)::%3: %4")
            .arg(m_capturecardnum)
            .arg(m_channel ? m_channel->GetDevice() : QString(),
                 QString(function), text));
}

void SignalMonitor::AddFlags(uint64_t _flags)
{
    LogCall("AddFlags", sm_flags_to_string(_flags));
    QMutexLocker locker(&m_statusLock);
    m_flags |= _flags;
}

void SignalMonitor::RemoveFlags(uint64_t _flags)
{
    LogCall("RemoveFlags", sm_flags_to_string(_flags));
    QMutexLocker locker(&m_statusLock);
    m_flags &= ~_flags;
}

bool SignalMonitor::HasAllFlags(uint64_t _flags) const
{
    QMutexLocker locker(&m_statusLock);
    return (m_flags & _flags) == _flags;
}

bool SignalMonitor::HasAnyFlags(uint64_t _flags) const
{
    QMutexLocker locker(&m_statusLock);
    return (m_flags & _flags) != 0;
}

void SignalMonitor::Start(void)
{
    LogCall("Start", "begin");
    {
        QMutexLocker locker(&m_startStopLock);
        m_exit = false;
        start(QThread::InheritPriority);
        while (!m_running)
            m_startStopWait.wait(locker.mutex());
    }
    LogCall("Start", "end");
}

void SignalMonitor::Stop(void)
{
    LogCall("Stop", "begin");

    QMutexLocker locker(&m_startStopLock);
    m_exit = true;
    if (m_running)
    {
        locker.unlock();
        wait();
    }

    LogCall("Stop", "end");
}

QStringList SignalMonitor::GetStatusStrings(void) const
{
    QMutexLocker locker(&m_statusLock);
    QStringList list;
    list << m_scriptStatus.GetLabel() << m_scriptStatus.GetStatusText();
    list << m_signalLock.GetLabel() << m_signalLock.GetStatusText();
    if (m_flags & kSigMon_WaitForSig)
        list << m_signalStrength.GetLabel() << m_signalStrength.GetStatusText();
    return list;
}

bool SignalMonitor::HasSignalLock(void) const
{
    QMutexLocker locker(&m_statusLock);
    return m_scriptStatus.IsGood() && m_signalLock.IsGood();
}

void SignalMonitor::AddListener(SignalMonitorListener *listener)
{
    QMutexLocker locker(&m_listenerLock);
    if (std::find(m_listeners.begin(), m_listeners.end(), listener) ==
        m_listeners.end())
    {
        m_listeners.push_back(listener);
    }
}

void SignalMonitor::RemoveListener(SignalMonitorListener *listener)
{
    QMutexLocker locker(&m_listenerLock);
    m_listeners.erase(
        std::remove(m_listeners.begin(), m_listeners.end(), listener),
        m_listeners.end());
}

void SignalMonitor::SetMonitoringRate(int msec)
{
    m_update_rate = std::max(msec, int(m_minimum_update_rate));
}

void SignalMonitor::ReportStatus(void)
{
    SignalMonitorValue scriptStatus;
    SignalMonitorValue signalLock;
    SignalMonitorValue signalStrength;
    bool withStrength = false;
    {
        QMutexLocker locker(&m_statusLock);
        scriptStatus = m_scriptStatus;
        signalLock = m_signalLock;
        signalStrength = m_signalStrength;
        withStrength = (m_flags & kSigMon_WaitForSig) != 0;
    }

    NotifyListeners(kMsgChannelTuned, scriptStatus);
    NotifyListeners(kMsgSignalLock, signalLock);
    if (withStrength)
        NotifyListeners(kMsgSignalStrength, signalStrength);
}

void SignalMonitor::PollValues(void)
{
    QMutexLocker locker(&m_statusLock);
    if (m_channel && m_channel->IsExternalChannelChangeSupported() &&
        (m_scriptStatus.GetValue() < 2))
    {
        m_scriptStatus.SetValue(int(m_channel->GetScriptStatus(false)));
    }
}

void SignalMonitor::NotifyListeners(SignalMonitorMessageType type,
                                    const SignalMonitorValue &val)
{
    SignalMonitorValue copy;
    {
        QMutexLocker locker(&m_statusLock);
        copy = val;
    }

    QMutexLocker locker(&m_listenerLock);
    for (SignalMonitorListener *listener : m_listeners)
    {
        auto *dvblistener = dynamic_cast<DVBSignalMonitorListener *>(listener);
        switch (type)
        {
            case kMsgAllGood:
                listener->AllGood();
                break;
            case kMsgChannelTuned:
                listener->StatusChannelTuned(copy);
                break;
            case kMsgSignalLock:
                listener->StatusSignalLock(copy);
                break;
            case kMsgSignalStrength:
                listener->StatusSignalStrength(copy);
                break;
            case kMsgSNR:
                if (dvblistener)
                    dvblistener->StatusSNR(copy);
                break;
            case kMsgBitErrors:
                if (dvblistener)
                    dvblistener->StatusBitErrors(copy);
                break;
            case kMsgUncorrectedBlocks:
                if (dvblistener)
                    dvblistener->StatusUncorrectedBlocks(copy);
                break;
            case kMsgPosition:
                if (dvblistener)
                    dvblistener->StatusPosition(copy);
                break;
        }
    }
}

void SignalMonitor::NotifyAllGood(void)
{
    QMutexLocker locker(&m_listenerLock);
    for (SignalMonitorListener *listener : m_listeners)
        listener->AllGood();
}

void SignalMonitor::SendSignalEvent(void)
{
    if (!m_notify_frontend || m_capturecardnum < 0 || !gCoreContext)
        return;
    ZorvEvent event(QString("SIGNAL %1").arg(m_capturecardnum),
                    GetStatusStrings());
    gCoreContext->dispatch(event);
}

void SignalMonitor::run(void)
{
    RunProlog();

    QMutexLocker locker(&m_startStopLock);
    m_running = true;
    m_startStopWait.wakeAll();

    while (!m_exit)
    {
        locker.unlock();

        PollValues();
        SendSignalEvent();

        locker.relock();
        m_startStopWait.wait(locker.mutex(), m_update_rate);
    }

    // One last status, so that viewers see how the tuning ended.
    locker.unlock();
    SendSignalEvent();
    locker.relock();

    m_running = false;
    m_startStopWait.wakeAll();
    locker.unlock();

    RunEpilog();
}
