#ifndef IPTVCHANNEL_H
#define IPTVCHANNEL_H

// The channel of an IPTV input. Tuning remembers the source; receiving
// holds one reference to the source's shared stream handler and keeps the
// card's one stream data (the monitor's and the recorder's) attached to
// it. A detached handler is given back only after a grace period, so that
// the next attach finds it still running.

#include <QMutex>
#include <QObject>

#include "iptvtuningdata.h"
#include "recorders/dtvchannel.h"
#include "zorvtvexp.h"

class IPTVStreamHandler;
class MPEGStreamData;

class ZTV_PUBLIC IPTVChannel : private QObject, public DTVChannel
{
  public:
    // The tick of the delayed release.
    static constexpr int kReleaseTickMs = 5000;

    IPTVChannel(TVRec *parent, const QString &videodev);
    ~IPTVChannel() override;

    // ChannelBase
    bool Open(void) override;
    void Close(void) override;
    bool IsOpen(void) const override;

    // DTVChannel
    bool Tune(const IPTVTuningData &tuning) override;
    bool Tune(const DTVMultiplex & /*tuning*/,
              const QString & /*inputname*/) override { return false; }
    bool IsIPTV(void) const override { return true; }
    using DTVChannel::Tune;

    // Null detaches; the handler then goes back after 5 to 10 seconds.
    void SetStreamData(MPEGStreamData *data);

  protected:
    void timerEvent(QTimerEvent *event) override;

  private:
    // These run with the stream lock held.
    void SetStreamDataInternal(MPEGStreamData *data, bool closeAtOnce);
    void AcquireStreamHandler(void);
    void ReleaseStreamHandler(void);
    QString Loc(void) const;

    mutable QMutex     m_streamLock;
    bool               m_open {false};
    bool               m_firstTune {true};
    IPTVTuningData     m_lastTuning;
    IPTVStreamHandler *m_streamHandler {nullptr};
    MPEGStreamData    *m_streamData {nullptr};
    int                m_timerId {0};
    int                m_releaseCountdown {0};
    bool               m_releasePending {false};
};

#endif // IPTVCHANNEL_H
