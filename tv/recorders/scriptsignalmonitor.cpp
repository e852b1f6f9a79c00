#include "recorders/scriptsignalmonitor.h"

ScriptSignalMonitor::ScriptSignalMonitor(int capturecardnum,
                                         ChannelBase *channel,
                                         uint64_t wait_for_mask)
    : SignalMonitor(capturecardnum, channel, wait_for_mask)
{
    // Nothing to measure: lock and signal are taken for granted.
    m_signalLock.SetValue(1);
    m_signalStrength.SetValue(100);
}

ScriptSignalMonitor::~ScriptSignalMonitor()
{
    // The thread must not step into this class's PollValues while it goes.
    SignalMonitor::Stop();
}

void ScriptSignalMonitor::PollValues(void)
{
    SignalMonitor::PollValues();
    ReportStatus();
    if (IsAllGood())
        NotifyAllGood();
}
