#ifndef IPTVRECORDER_H
#define IPTVRECORDER_H

// The recorder of an IPTV input. The packets arrive on the stream
// handler's thread through the stream data this recorder attaches to its
// channel; the recorder's own thread only opens, waits and finishes. It
// detaches while paused.

#include "recorders/dtvrecorder.h"
#include "zorvtvexp.h"

class IPTVChannel;

class ZTV_PUBLIC IPTVRecorder : public DTVRecorder
{
  public:
    IPTVRecorder(TVRec *rec, IPTVChannel *channel);
    ~IPTVRecorder() override;

    virtual bool Open(void);
    virtual void Close(void);
    bool IsOpen(void) const { return m_open; }

    void SetStreamData(MPEGStreamData *data) override;
    void run(void) override;

  protected:
    bool PauseAndWait(int timeout = 100) override;
    void StartNewFile(void) override;

  private:
    IPTVChannel *m_channel {nullptr};
    bool         m_open {false};
};

#endif // IPTVRECORDER_H
