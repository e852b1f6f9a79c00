#ifndef SCRIPTSIGNALMONITOR_H
#define SCRIPTSIGNALMONITOR_H

#include "recorders/signalmonitor.h"

// The monitor of an input that cannot measure a signal: it is all good as
// soon as the channel-change command has succeeded.
class ZTV_PUBLIC ScriptSignalMonitor : public SignalMonitor
{
  public:
    ScriptSignalMonitor(int capturecardnum, ChannelBase *channel,
                        uint64_t wait_for_mask);
    ~ScriptSignalMonitor() override;

  protected:
    void PollValues(void) override;
};

#endif // SCRIPTSIGNALMONITOR_H
