#ifndef SIGNALMONITOR_H
#define SIGNALMONITOR_H

// Watches one tuned input from a thread of its own: polls it each update
// period, keeps its named status values, tells its listeners and
// broadcasts the status list as "SIGNAL <card id>" for viewers.

#include <QMutex>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "recorders/signalmonitorlistener.h"
#include "signalmonitorvalue.h"
#include "threads/mthread.h"
#include "zorvtvexp.h"

class ChannelBase;

// The flag word: tables seen, tables matching the wanted program, and what
// the monitor waits for.
constexpr uint64_t kDTVSigMon_PATSeen       = 0x0000000001ULL;
constexpr uint64_t kDTVSigMon_PMTSeen       = 0x0000000002ULL;
constexpr uint64_t kDTVSigMon_MGTSeen       = 0x0000000004ULL;
constexpr uint64_t kDTVSigMon_VCTSeen       = 0x0000000008ULL;
constexpr uint64_t kDTVSigMon_TVCTSeen      = 0x0000000010ULL;
constexpr uint64_t kDTVSigMon_CVCTSeen      = 0x0000000020ULL;
constexpr uint64_t kDTVSigMon_NITSeen       = 0x0000000040ULL;
constexpr uint64_t kDTVSigMon_SDTSeen       = 0x0000000080ULL;
constexpr uint64_t kDTVSigMon_STBSeen       = 0x0000000100ULL;
constexpr uint64_t kDTVSigMon_CryptSeen     = 0x0000000200ULL;

constexpr uint64_t kDTVSigMon_PATMatch      = 0x0000001000ULL;
constexpr uint64_t kDTVSigMon_PMTMatch      = 0x0000002000ULL;
constexpr uint64_t kDTVSigMon_MGTMatch      = 0x0000004000ULL;
constexpr uint64_t kDTVSigMon_VCTMatch      = 0x0000008000ULL;
constexpr uint64_t kDTVSigMon_TVCTMatch     = 0x0000010000ULL;
constexpr uint64_t kDTVSigMon_CVCTMatch     = 0x0000020000ULL;
constexpr uint64_t kDTVSigMon_NITMatch      = 0x0000040000ULL;
constexpr uint64_t kDTVSigMon_SDTMatch      = 0x0000080000ULL;
constexpr uint64_t kDTVSigMon_STBMatch      = 0x0000100000ULL;
constexpr uint64_t kDTVSigMon_CryptMatch    = 0x0000200000ULL;

constexpr uint64_t kDTVSigMon_WaitForPAT    = 0x0001000000ULL;
constexpr uint64_t kDTVSigMon_WaitForPMT    = 0x0002000000ULL;
constexpr uint64_t kDTVSigMon_WaitForMGT    = 0x0004000000ULL;
constexpr uint64_t kDTVSigMon_WaitForVCT    = 0x0008000000ULL;
constexpr uint64_t kDTVSigMon_WaitForNIT    = 0x0010000000ULL;
constexpr uint64_t kDTVSigMon_WaitForSDT    = 0x0020000000ULL;
constexpr uint64_t kSigMon_WaitForSig       = 0x0040000000ULL;
constexpr uint64_t kDTVSigMon_WaitForSTB    = 0x0080000000ULL;
constexpr uint64_t kDTVSigMon_WaitForCrypt  = 0x0100000000ULL;

constexpr uint64_t kDVBSigMon_WaitForSNR    = 0x1000000000ULL;
constexpr uint64_t kDVBSigMon_WaitForBER    = 0x2000000000ULL;
constexpr uint64_t kDVBSigMon_WaitForUB     = 0x4000000000ULL;
constexpr uint64_t kDVBSigMon_WaitForPos    = 0x8000000000ULL;

// "Seen(...) Match(...) Wait(...)" with the names of the set bits.
ZTV_PUBLIC QString sm_flags_to_string(uint64_t flags);

class ZTV_PUBLIC SignalMonitor : protected MThread
{
  public:
    // The channel must outlive the monitor. A negative card id keeps the
    // monitor from broadcasting.
    SignalMonitor(int capturecardnum, ChannelBase *channel,
                  uint64_t wait_for_mask);
    ~SignalMonitor() override;

    SignalMonitor(const SignalMonitor &) = delete;
    SignalMonitor &operator=(const SignalMonitor &) = delete;

    // A new monitor for the card type and channel (IPTV, or one that
    // waits for the channel-change command); null without a channel.
    static SignalMonitor *Init(const QString &cardtype, int db_cardnum,
                               ChannelBase *channel);
    // Test seam: makes the monitor in place of the card type's own class;
    // a maker that answers null, or none, leaves the choice to Init.
    using MonitorMaker = std::function<SignalMonitor *(
        const QString &cardtype, int db_cardnum, ChannelBase *channel)>;
    static void SetMonitorMakerForTesting(const MonitorMaker &maker);

    // Card types whose inputs need no tuning have no monitor.
    static bool IsMonitorRequired(const QString &cardtype);
    static bool IsMonitorSupported(const QString &cardtype);

    virtual void Start(void);
    // Returns once the thread has ended, at most one update period after
    // the call.
    virtual void Stop(void);

    virtual void AddFlags(uint64_t _flags);
    virtual void RemoveFlags(uint64_t _flags);
    bool HasAllFlags(uint64_t _flags) const;
    bool HasAnyFlags(uint64_t _flags) const;
    virtual bool HasSlowTuning(void) const { return false; }

    // Pairs of label and status text: script status, signal lock and, when
    // waited for, the signal strength.
    virtual QStringList GetStatusStrings(void) const;
    bool HasSignalLock(void) const;
    virtual bool IsAllGood(void) const { return HasSignalLock(); }
    bool HasError(void) const { return !m_error.isEmpty(); }

    void AddListener(SignalMonitorListener *listener);
    void RemoveListener(SignalMonitorListener *listener);
    // The period never goes below the monitor's minimum.
    void SetMonitoringRate(int msec);
    void SetFrontendNotify(bool notify) { m_notify_frontend = notify; }

    // Tells the listeners the script status, the lock and, when waited
    // for, the signal strength.
    virtual void ReportStatus(void);

  protected:
    void run(void) override;
    // One update step, on the monitor thread.
    virtual void PollValues(void);

    // Calls happen on the calling thread with the listener lock held.
    void NotifyListeners(SignalMonitorMessageType type,
                         const SignalMonitorValue &val);
    void NotifyAllGood(void);

    void SendSignalEvent(void);
    void LogCall(const char *function, const QString &text) const;

    ChannelBase        *m_channel             {nullptr};
    int                 m_capturecardnum      {0};
    uint64_t            m_flags               {0};
    std::atomic<int>    m_update_rate         {25};   // ms
    uint                m_minimum_update_rate {5};    // ms
    bool                m_updateDone          {false};
    std::atomic<bool>   m_notify_frontend     {true};
    QString             m_error;

    SignalMonitorValue  m_signalLock;
    SignalMonitorValue  m_signalStrength;
    SignalMonitorValue  m_scriptStatus;

    std::vector<SignalMonitorListener *> m_listeners;

    QMutex                  m_startStopLock;
    QWaitCondition          m_startStopWait;
    bool                    m_running             {false};
    bool                    m_exit                {false};

    mutable QRecursiveMutex m_statusLock;
    mutable QMutex          m_listenerLock;
};

#endif // SIGNALMONITOR_H
