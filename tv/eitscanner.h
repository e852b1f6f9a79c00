#ifndef EITSCANNER_H
#define EITSCANNER_H

// The guide-data scanner of one card as its recorder controller drives it:
// an active scan that would tune the card through its transports, and a
// passive scan of the multiplex the card is tuned to. Until guide-data
// collection is in, the scanner keeps its thread idle and only records the
// calls it was given, in order.

#include <QMutex>
#include <QRunnable>
#include <QStringList>
#include <QWaitCondition>

#include "zorvtvexp.h"

class ChannelBase;
class MPEGStreamData;
class MThread;
class TVRec;

class ZTV_PUBLIC EITScanner : public QRunnable
{
  public:
    explicit EITScanner(uint cardnum);
    ~EITScanner() override;
    EITScanner(const EITScanner &) = delete;
    EITScanner &operator=(const EITScanner &) = delete;

    void StartPassiveScan(ChannelBase *channel, MPEGStreamData *eitSource);
    void StopPassiveScan(void);

    void StartActiveScan(TVRec *rec, uint max_seconds_per_source);
    // Returns once the scan thread has acknowledged.
    void StopActiveScan(void);

    // "StartActiveScan <seconds>", "StopActiveScan", "StartPassiveScan",
    // "StopPassiveScan".
    QStringList GetCalls(void) const;

    void run(void) override;

  private:
    void Record(const QString &call);

    uint                   m_cardnum;
    MThread               *m_thread {nullptr};
    mutable QMutex         m_lock;
    QWaitCondition         m_wait;
    bool                   m_exit {false};
    bool                   m_activeScan {false};
    bool                   m_activeScanStopped {true};
    TVRec                 *m_rec {nullptr};
    ChannelBase           *m_channel {nullptr};
    MPEGStreamData        *m_eitSource {nullptr};
    QStringList            m_calls;
};

#endif // EITSCANNER_H
