#ifndef SIGNALMONITORLISTENER_H
#define SIGNALMONITORLISTENER_H

// The interfaces through which a signal monitor tells its listeners about
// the tuned state, the lock and the signal of its input. Listeners are
// called on the monitor's thread with the monitor's listener lock held:
// they must not add or remove listeners from inside a call.

#include "zorvtvexp.h"

class SignalMonitorValue;

enum SignalMonitorMessageType
{
    kMsgAllGood            = 0,
    kMsgChannelTuned       = 1,
    kMsgSignalLock         = 2,
    kMsgSignalStrength     = 3,
    // Only for DVBSignalMonitorListener.
    kMsgSNR                = 4,
    kMsgBitErrors          = 5,
    kMsgUncorrectedBlocks  = 6,
    kMsgPosition           = 7,
};

class ZTV_PUBLIC SignalMonitorListener
{
  public:
    virtual ~SignalMonitorListener() = default;

    virtual void AllGood(void) = 0;
    virtual void StatusChannelTuned(const SignalMonitorValue &val) = 0;
    virtual void StatusSignalLock(const SignalMonitorValue &val) = 0;
    virtual void StatusSignalStrength(const SignalMonitorValue &val) = 0;
};

class ZTV_PUBLIC DVBSignalMonitorListener : public SignalMonitorListener
{
  public:
    ~DVBSignalMonitorListener() override = default;

    virtual void StatusSNR(const SignalMonitorValue &val) = 0;
    virtual void StatusBitErrors(const SignalMonitorValue &val) = 0;
    virtual void StatusUncorrectedBlocks(const SignalMonitorValue &val) = 0;
    virtual void StatusPosition(const SignalMonitorValue &val) = 0;
};

#endif // SIGNALMONITORLISTENER_H
