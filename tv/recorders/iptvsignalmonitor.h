#ifndef IPTVSIGNALMONITOR_H
#define IPTVSIGNALMONITOR_H

// The signal monitor of an IPTV input. A network source has no signal to
// measure: lock and full strength are taken for granted and the tables of
// the wanted program decide. Attaching its stream data to the channel is
// what starts the data flowing.

#include "recorders/dtvsignalmonitor.h"
#include "zorvtvexp.h"

class IPTVChannel;

class ZTV_PUBLIC IPTVSignalMonitor : public DTVSignalMonitor
{
  public:
    IPTVSignalMonitor(int capturecardnum, IPTVChannel *channel,
                      uint64_t wait_for_mask = 0);
    ~IPTVSignalMonitor() override;

    void Stop(void) override;
    void SetStreamData(MPEGStreamData *data) override;
    void HandlePAT(const ProgramAssociationTable *pat) override;

  protected:
    void PollValues(void) override;
    IPTVChannel *GetIPTVChannel(void) const;

  private:
    QString Loc(void) const;

    bool m_streamHandlerStarted {false};
};

#endif // IPTVSIGNALMONITOR_H
