#ifndef TVREC_H
#define TVREC_H

// The recorder controller of one capture card. It owns the card's channel,
// signal monitor, recorder, ring buffer and guide-data scanner, and it is
// the only place that changes the card's TV state. Public operations run
// on the callers' threads: they record what is wanted under the state lock
// and wake the event loop, which runs on the thread "TVRecEvent" and does
// the work; where a caller needs the result it waits, the lock handed to
// the loop, until the loop has gone idle. Controllers register themselves
// by card id, so code in the same process can reach a card's controller.

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QRecursiveMutex>
#include <QRunnable>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <climits>
#include <deque>
#include <map>
#include <vector>

#include "channelutil.h"
#include "handovermutex.h"
#include "inputgroupmap.h"
#include "recorders/signalmonitorlistener.h"
#include "recordingtypes.h"
#include "tuningrequest.h"
#include "tv.h"
#include "zorvtvexp.h"

class ChannelBase;
class DTVChannel;
class DTVRecorder;
class DTVSignalMonitor;
class EITScanner;
class InputInfo;
class LiveTVChain;
class MPEGStreamData;
class MThread;
class ProgramInfo;
class RecorderBase;
class RecordingInfo;
class RecordingProfile;
class RecordingQuality;
class RingBuffer;
class SignalMonitor;
class TunedInputInfo;
class V4LChannel;

// Card options from the capturecard row.
class ZTV_PUBLIC GeneralDBOptions
{
  public:
    QString videoDevice;
    QString vbiDevice;
    QString audioDevice;
    QString cardType        {"V4L"};
    int     audioSampleRate {-1};
    bool    skipBtAudio     {false};
    uint    signalTimeout   {1000};   // ms
    uint    channelTimeout  {3000};   // ms
    bool    waitForSeqStart {false};
};

class ZTV_PUBLIC DVBDBOptions
{
  public:
    bool onDemand    {false};
    uint tuningDelay {0};
    bool eitScan     {true};
};

class ZTV_PUBLIC FireWireDBOptions
{
  public:
    int     speed      {-1};
    int     connection {-1};
    QString model;
};

// A recording announced ahead of its start, keyed in the controller's map
// by the card that is to record it.
class ZTV_PUBLIC PendingRecording
{
  public:
    ProgramInfo      *program {nullptr};   // owned by the map's entry
    QDateTime         startTime;
    bool              hasLaterShowing {false};
    bool              cancelled {false};
    // An "ASK_RECORDING" is still to go out.
    bool              askUser {false};
    // The next "ASK_RECORDING" carries -1 as the time until the start.
    bool              revoked {false};
    // Filled on the recording card only.
    std::vector<uint> conflictingCards;
};
using PendingRecordingMap = std::map<uint, PendingRecording>;

class ZTV_PUBLIC TVRec : public SignalMonitorListener, public QRunnable
{
  public:
    // Registers the controller under its card id; a second controller of
    // the same card takes the first one's place.
    explicit TVRec(uint cardid);
    ~TVRec() override;

    TVRec(const TVRec &) = delete;
    TVRec &operator=(const TVRec &) = delete;

    // The controller registered for the card in this process, or null.
    static TVRec *GetTVRec(uint cardid);

    // Reads the card's options and start channel, makes the channel and
    // starts the event thread; false when the card cannot be used.
    bool Init(void);

    // ---- Flags, shared with the tuning requests.
    static constexpr uint kFlagFrontendReady        = 0x00000001;
    static constexpr uint kFlagRunMainLoop          = 0x00000002;
    static constexpr uint kFlagExitPlayer           = 0x00000004;
    static constexpr uint kFlagFinishRecording      = 0x00000008;
    static constexpr uint kFlagErrored              = 0x00000010;
    static constexpr uint kFlagCancelNextRecording  = 0x00000020;
    static constexpr uint kFlagLiveTV               = 0x00000100;
    static constexpr uint kFlagRecording            = 0x00000200;
    static constexpr uint kFlagAntennaAdjust        = 0x00000400;
    static constexpr uint kFlagRec                  = 0x00000F00;
    static constexpr uint kFlagEITScan              = 0x00001000;
    static constexpr uint kFlagCloseRec             = 0x00002000;
    static constexpr uint kFlagKillRec              = 0x00004000;
    static constexpr uint kFlagNoRec                = 0x0000F000;
    static constexpr uint kFlagKillRingBuffer       = 0x00010000;
    static constexpr uint kFlagWaitingForRecPause   = 0x00100000;
    static constexpr uint kFlagWaitingForSignal     = 0x00200000;
    static constexpr uint kFlagNeedToStartRecorder  = 0x00800000;
    static constexpr uint kFlagPendingActions       = 0x00F00000;
    static constexpr uint kFlagSignalMonitorRunning = 0x01000000;
    static constexpr uint kFlagEITScannerRunning    = 0x04000000;
    static constexpr uint kFlagDummyRecorderRunning = 0x10000000;
    static constexpr uint kFlagRecorderRunning      = 0x20000000;
    static constexpr uint kFlagAnyRecRunning        = 0x30000000;
    static constexpr uint kFlagAnyRunning           = 0x3F000000;
    static constexpr uint kFlagRingBufferReady      = 0x40000000;
    // A channel change takes its kind from the last tuning request.
    static constexpr uint kFlagDetectKind           = 0x80000000;

    // The flag texts, each with its trailing comma; "0x<hex>" for none.
    static QString FlagToString(uint flags);

    // Normal update interval of the controller's signal monitors, in ms.
    static constexpr int kSignalMonitoringRate = 50;

    // What sets up the automatic jobs of a recording.
    enum AutoRunInitType { kAutoRunProfile = 0, kAutoRunNone = 1 };

    // ---- Card options and start channel.
    static bool GetDevices(uint cardid, GeneralDBOptions &general_opts,
                           DVBDBOptions &dvb_opts,
                           FireWireDBOptions &firewire_opts);
    // Never empty: "3" when nothing better is found.
    static QString GetStartChannel(uint cardid, const QString &startinput);

    // ---- State.
    // ChangingState while a requested change is still pending.
    virtual TVState GetState(void) const;
    bool IsRecording(void) const { return StateIsRecording(m_state); }
    bool IsPlaying(void) const { return StateIsPlaying(m_state); }
    static bool StateIsRecording(TVState state);
    static bool StateIsPlaying(TVState state);
    TVState RemoveRecording(TVState state) const;
    TVState RemovePlaying(TVState state) const;
    // Asks the event loop for the state; does not wait.
    void ChangeState(TVState nextState);

    virtual uint GetFlags(void) const { return m_flags; }
    bool HasFlags(uint f) const { return (m_flags & f) == f; }
    void SetFlags(uint f);
    void ClearFlags(uint f);

    void FrontendReady(void) { SetFlags(kFlagFrontendReady); }
    void FinishRecording(void) { SetFlags(kFlagFinishRecording); }
    void Stop(void) { ClearFlags(kFlagRunMainLoop); }
    bool IsRunning(void) const { return HasFlags(kFlagRunMainLoop); }
    bool IsErrored(void) const { return HasFlags(kFlagErrored); }

    virtual uint GetCaptureCardNum(void) const { return m_cardId; }

    // ---- Scheduled recordings.
    RecStatusTypes StartRecording(const ProgramInfo *pginfo);
    // killFile marks the recording failed instead of ending it normally.
    virtual void StopRecording(bool killFile = false);
    RecStatusTypes GetRecordingStatus(void) const;
    // line only names the caller in the log.
    void SetRecordingStatus(RecStatusTypes new_status, int line,
                            bool have_lock = false);
    bool IsReallyRecording(void);
    // A copy of the current recording, owned by the caller.
    ProgramInfo *GetRecording(void);
    // Takes over the record; the one it replaces is deleted.
    void SetPseudoLiveTVRecording(RecordingInfo *pi);
    QDateTime GetRecordEndTime(const ProgramInfo *pi) const;

    // ---- Pending recordings; a negative secsleft revokes one.
    virtual void RecordPending(const ProgramInfo *rcinfo, int secsleft,
                               bool hasLater);
    void CancelNextRecording(bool cancel);
    // Busy now or with a recording due within time_buffer seconds; fills
    // busy_input (when given) with what the card is tuned to.
    virtual bool IsBusy(TunedInputInfo *busy_input = nullptr,
                        int time_buffer = 5) const;

    // ---- Live TV.
    void SpawnLiveTV(LiveTVChain *newchain, bool pip, QString startchan);
    virtual void StopLiveTV(void);
    QString GetChainID(void);
    void SetLiveRecording(int recording);
    virtual void PauseRecorder(void);
    // Called by a recorder that has just paused, with its pause lock held.
    virtual void RecorderPaused(void);
    void SetNextLiveTVDir(QString dir);
    virtual void RingBufferChanged(RingBuffer *rb, RecordingInfo *pginfo,
                                   RecordingQuality *recq);
    virtual bool SetVideoFiltersForChannel(uint sourceid,
                                           const QString &channum);
    bool SetSignalMonitoringRate(int rate, int notifyFrontend = 1);

    // ---- Channel and input commands.
    // Returns once the event loop has taken the request and, for a
    // recording kind, once the new ring buffer is ready or the bounded
    // wait has given up.
    void SetChannel(const QString &name, uint requestType = kFlagDetectKind);
    void ChangeChannel(ChannelChangeDirection dir);
    // The input now current; null without a channel.
    QString SetInput(QString input, uint requestType = kFlagDetectKind);
    QString GetInput(void) const;
    uint GetSourceID(void) const;
    std::vector<InputInfo> GetFreeInputs(
        const std::vector<uint> &excluded_cardids) const;
    bool CheckChannel(const QString &name) const;
    // Whether prefix starts a channel number on some card; card is the
    // card on which it is complete (this one preferred, 0 when none or
    // not yet decided), extra whether more characters can still change
    // the choice, spacer what goes before the last typed character.
    bool CheckChannelPrefix(const QString &prefix, uint &is_complete_valid_channel_on_rec,
                            bool &is_extra_char_useful, QString &needed_spacer) const;
    bool ShouldSwitchToAnotherCard(const QString &chanid) const;
    void ToggleChannelFavorite(const QString &changroupname);
    // Never waits: false when the controller is busy or has work queued.
    bool QueueEITChannelChange(const QString &name);
    // 0 to 100, or -1.
    int GetPictureAttribute(PictureAttribute attr);
    int ChangePictureAttribute(PictureAdjustType type, PictureAttribute attr,
                               bool direction);

    // ---- Programme, channel and recorder queries.
    void GetNextProgram(BrowseDirections direction,
                        QString &title, QString &subtitle, QString &desc,
                        QString &category, QString &starttime,
                        QString &endtime, QString &callsign,
                        QString &iconpath, QString &channum, uint &chanid,
                        QString &seriesid, QString &programid);
    bool GetChannelInfo(uint &chanid, uint &sourceid, QString &callsign,
                        QString &channum, QString &channame,
                        QString &xmltvid) const;
    bool SetChannelInfo(uint chanid, uint sourceid, const QString &oldchannum,
                        const QString &callsign, const QString &channum,
                        const QString &channame, const QString &xmltvid);
    // -1 without a recorder, respectively a ring buffer.
    float GetFramerate(void);
    long long GetFramesWritten(void);
    long long GetFilePosition(void);
    long long GetKeyframePosition(uint64_t desired);
    bool GetKeyframePositions(long long start, long long end,
                              QMap<uint64_t, uint64_t> &map);
    bool GetKeyframeDurations(long long start, long long end,
                              QMap<uint64_t, uint64_t> &map);
    long long GetMaxBitrate(void) const;

    // ---- Accessors.
    DTVChannel *GetDTVChannel(void);
    DTVRecorder *GetDTVRecorder(void);
    // No analogue channel kind exists here.
    V4LChannel *GetV4LChannel(void) { return nullptr; }
    DTVSignalMonitor *GetDTVSignalMonitor(void);

    // SignalMonitorListener
    void AllGood(void) override { WakeEventLoop(); }
    void StatusChannelTuned(const SignalMonitorValue &/*val*/) override {}
    void StatusSignalLock(const SignalMonitorValue &/*val*/) override {}
    void StatusSignalStrength(const SignalMonitorValue &/*val*/) override {}

    // The event loop, on the thread "TVRecEvent".
    void run(void) override;

    // Test seam: the clock of the controllers' time tests (UTC). Null
    // puts the real one back.
    using ClockFunc = QDateTime (*)(void);
    static void SetClockForTesting(ClockFunc clock);

  protected:
    bool CreateChannel(const QString &startchanNum, bool enter_power_save_mode);
    void CloseChannel(void);
    void TeardownAll(void);

    void WakeEventLoop(void);
    // The caller holds the state lock once; it is handed to the event
    // loop for the wait. True when the loop went idle with nothing queued.
    bool WaitForEventThreadSleep(bool wake = true,
                                 unsigned long time = ULONG_MAX);
    void HandleStateChange(void);
    void HandlePendingRecordings(void);

    // ---- Recording start and completion.
    // False when the recording's rows could not be written.
    bool StartedRecording(RecordingInfo *curRec);
    // Takes recq over. Without framesWritten the recorder is asked.
    void FinishedRecording(RecordingInfo *curRec, RecordingQuality *recq,
                           long long framesWritten = kFramesFromRecorder);
    static constexpr long long kFramesFromRecorder = LLONG_MIN;
    void TeardownRecorder(uint request_flags);
    void InitAutoRunJobs(RecordingInfo *rec, AutoRunInitType t,
                         RecordingProfile *recpro, int line);

    // ---- Tuning, signal monitoring and recorder start.
    void HandleTuning(void);
    QString TuningGetChanNum(const TuningRequest &request,
                             QString &input) const;
    bool TuningOnSameMultiplex(TuningRequest &request);
    uint TuningCheckForHWChange(const TuningRequest &request,
                                QString &channum, QString &inputname);
    void TuningShutdowns(const TuningRequest &request);
    void TuningFrequency(const TuningRequest &request);
    MPEGStreamData *TuningSignalCheck(void);
    void TuningNewRecorder(MPEGStreamData *streamData);
    void TuningRestartRecorder(void);
    bool SetupSignalMonitor(bool tablemon, bool EITscan, bool notify);
    bool SetupDTVSignalMonitor(bool EITscan);
    void TeardownSignalMonitor(void);
    // With the state lock held once: runs the event loop until a queued
    // request has readied the ring buffer; false, logged, once the request
    // failed or after twice the channel time-out and five seconds.
    bool WaitForRingBufferReady(void);

    // ---- Live TV recordings and ring buffers.
    void CheckForRecGroupChange(void);
    void NotifySchedulerOfRecording(RecordingInfo *rec);
    bool WaitForNextLiveTVDir(void);
    bool GetProgramRingBufferForLiveTV(RecordingInfo **pginfo,
                                       RingBuffer **rb,
                                       const QString &channum, int inputID);
    // The input that carries channum, for the next live-TV recording;
    // false, live TV ended, when the channel has none.
    bool LiveTVInputOf(const QString &channum, int &inputID);
    // Virtual so that the tuning tests can stand in for live TV's files.
    virtual bool CreateLiveTVRingBuffer(const QString &channum);
    virtual bool SwitchLiveTVRingBuffer(const QString &channum, bool discont,
                                        bool set_rec);
    RecordingInfo *SwitchRecordingRingBuffer(const RecordingInfo &rcinfo);
    void SetRingBuffer(RingBuffer *rb);

    QDateTime Now(void) const;

    // Owned objects.
    RecorderBase     *m_recorder {nullptr};
    ChannelBase      *m_channel {nullptr};
    SignalMonitor    *m_signalMonitor {nullptr};
    EITScanner       *m_eitScanner {nullptr};

    QDateTime         m_signalDeadline;

    MThread          *m_eventThread {nullptr};
    MThread          *m_recorderThread {nullptr};

    // Settings read by Init.
    bool              m_transcodeFirst {false};
    bool              m_earlyCommFlag {false};
    bool              m_jobsOnRecordHost {false};
    int               m_eitCrawlIdleStart {60};      // s
    int               m_eitTransportTimeout {300};   // s
    int               m_audioSampleRate {0};
    int               m_overRecordSecs {0};
    int               m_overRecordCategorySecs {0};
    QString           m_overRecordCategory;

    InputGroupMap     m_inputGroups;

    uint              m_cardId;
    bool              m_isPip {false};

    GeneralDBOptions  m_generalOptions;
    DVBDBOptions      m_dvbOptions;
    FireWireDBOptions m_fireWireOptions;

    // Serialises channel and input commands.
    QMutex            m_channelLock;
    // Guards state, flags, the tuning queue and the owned objects.
    HandOverMutex     m_stateLock;
    // Guards the pending recordings and the recording status; taken after
    // the state lock.
    mutable QRecursiveMutex m_pendingLock;

    // Written under the state lock; GetState and the flag tests read the
    // three atomics without it.
    std::atomic<TVState> m_state {kState_None};
    TVState           m_desiredState {kState_None};
    std::atomic<bool> m_changeStatePending {false};
    // Read by the recorder's thread.
    std::atomic<bool> m_pauseNotify {true};
    std::atomic<uint> m_flags {0};

    std::deque<TuningRequest> m_tuningRequests;
    TuningRequest     m_lastTuningRequest {0};
    QDateTime         m_eitScanStartTime;

    QMutex            m_wakeLock;
    QWaitCondition    m_wakeCondition;
    bool              m_wakeSignal {false};
    QMutex            m_sleepLock;
    QWaitCondition    m_sleepCondition;
    bool              m_sleepSignal {false};
    // Whether the event loop runs, so that no caller waits for a loop
    // that has ended or never started; guarded by m_sleepLock.
    bool              m_eventLoopActive {false};

    bool              m_switchingBuffer {false};

    RecStatusTypes    m_recStatus {rsUnknown};
    RecordingInfo    *m_curRecording {nullptr};
    QDateTime         m_recordEndTime;
    // Recording key to the jobs still to queue when it finishes.
    QHash<QString, int> m_autoRunJobs;

    PendingRecordingMap m_pendingRecordings;

    RecordingInfo    *m_pseudoLiveTVRecording {nullptr};
    QString           m_nextLiveTVDir;
    QMutex            m_nextLiveTVDirLock;
    QWaitCondition    m_nextLiveTVDirCondition;
    QString           m_liveTVStartChannel;
    // Reference counted: released, not deleted.
    LiveTVChain      *m_tvChain {nullptr};
    RingBuffer       *m_ringBuffer {nullptr};
    QString           m_ringBufferExt {"mpg"};

  private:
    // The revocation of this card's own pending entry, under the pending
    // lock alone.
    void RevokePending(uint cardid, const ProgramInfo *pginfo);

    static QMutex                 cardsLock;
    static std::map<uint, TVRec*> cards;
};

#endif // TVREC_H
