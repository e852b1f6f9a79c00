#ifndef RECORDERBASE_H
#define RECORDERBASE_H

// The part of every recorder that does not depend on its input: options,
// the ring buffer and recording it writes, the pause and stop handshakes
// with its controller, the seamless switch to the next recording, the
// key-frame position and duration maps with their batched saving, and the
// statistics from which the recording's quality is judged.

#include <atomic>
#include <cstdint>
#include <functional>

#include <QDateTime>
#include <QMap>
#include <QMutex>
#include <QRunnable>
#include <QString>
#include <QWaitCondition>

#include "recorders/framerate.h"
#include "recordingquality.h"
#include "recordingtypes.h"
#include "zorvtvexp.h"

class ChannelBase;
class DVBDBOptions;
class GeneralDBOptions;
class RecordingInfo;
class RecordingProfile;
class RingBuffer;
class TVRec;

// Frame number to byte offset, or to milliseconds from the file start.
using RecorderPosMap = QMap<uint64_t, uint64_t>;

class ZTV_PUBLIC RecorderBase : public QRunnable
{
  public:
    explicit RecorderBase(TVRec *rec);
    ~RecorderBase() override;

    RecorderBase(const RecorderBase &) = delete;
    RecorderBase &operator=(const RecorderBase &) = delete;

    // Spacing the transport-stream recorder aims at between two samples of
    // the time of the latest data.
    static constexpr int kTimeOfLatestDataIntervalTarget = 5000; // ms

    // A new recorder for the card type, its options applied; null for a
    // card type without a recorder class (logged) or without a channel.
    static RecorderBase *CreateRecorder(TVRec *tvrec, ChannelBase *channel,
                                        RecordingProfile &profile,
                                        const GeneralDBOptions &genOpt,
                                        const DVBDBOptions &dvbOpt);
    // Test seam: makes the recorder in place of the card type's own class,
    // before the profile's options are applied like any other's; a maker
    // that answers null, or none, leaves the choice to the card type.
    using RecorderMaker = std::function<RecorderBase *(
        TVRec *, ChannelBase *, const GeneralDBOptions &)>;
    static void SetRecorderMakerForTesting(const RecorderMaker &maker);

    void run(void) override = 0;

    virtual void SetOption(const QString &name, const QString &value);
    virtual void SetOption(const QString &name, int value);
    virtual void SetVideoFilters(const QString &filters) = 0;
    virtual void ApplyProfileOptions(RecordingProfile *profile,
                                     const QString &videodev,
                                     const QString &audiodev,
                                     const QString &vbidev) = 0;
    virtual void Initialize(void) = 0;
    virtual void Reset(void) = 0;
    virtual bool IsErrored(void) = 0;
    virtual long long GetFramesWritten(void) = 0;
    virtual int GetVideoDescriptor(void) = 0;

    virtual void StopRecording(void);
    virtual bool IsRecording(void);
    virtual bool IsRecordingRequested(void);
    // A new verdict on the current file, owned by the caller.
    virtual RecordingQuality *GetRecordingQuality(const RecordingInfo *ri) const;

    virtual void Pause(bool clear = true);
    virtual void Unpause(void);
    virtual bool IsPaused(bool holding_lock = false) const;
    virtual bool WaitForPause(int timeout = 1000);
    virtual void CheckForRingBufferSwitch(void);

    void SetIntOption(RecordingProfile *profile, const QString &name);
    void SetStrOption(RecordingProfile *profile, const QString &name);
    void SetFrameRate(double rate);
    double GetFrameRate(void) const;

    void SetRingBuffer(RingBuffer *rbuf);
    RingBuffer *GetRingBuffer(void) const { return m_ringBuffer; }
    void SetRecording(const RecordingInfo *pginfo);
    // The recorder takes the ring buffer over; it keeps its own copy of
    // the record.
    void SetNextRecording(const RecordingInfo *ri, RingBuffer *rb);

    long long GetKeyframePosition(uint64_t desired) const;
    bool GetKeyframePositions(long long start, long long end,
                              RecorderPosMap &map) const;
    bool GetKeyframeDurations(long long start, long long end,
                              RecorderPosMap &map) const;

    void SavePositionMap(bool force = false);

    bool IsNTSC(void) const { return m_ntsc; }
    bool IsNTSCFrameRate(void) const { return m_ntscFrameRate; }
    FrameRate GetFrameRateRatio(void) const { return m_frameRate; }

    // The millisecond count behind the recorder's timers, a steady clock
    // unless a test has put its own in place with ZorvClock.
    static int64_t ElapsedMsClock(void);

  protected:
    // A millisecond timer on ElapsedMsClock; not running until started.
    class MsTimer
    {
      public:
        void start(void) { m_start = ElapsedMsClock(); }
        int64_t restart(void)
        {
            const int64_t now = ElapsedMsClock();
            const int64_t e = (m_start < 0) ? 0 : now - m_start;
            m_start = now;
            return e;
        }
        int64_t elapsed(void) const
        {
            return (m_start < 0) ? 0 : ElapsedMsClock() - m_start;
        }
        bool isRunning(void) const { return m_start >= 0; }

      private:
        int64_t m_start {-1};
    };

    virtual bool PauseAndWait(int timeout = 100);
    virtual void ResetForNewFile(void) = 0;
    virtual void ClearStatistics(void);
    virtual void FinishRecording(void) = 0;
    virtual void StartNewFile(void) {}

    void SetPositionMapType(MarkTypes type) { m_positionMapType = type; }
    void AspectChange(uint aspect, long long frame);
    void ResolutionChange(uint width, uint height, long long frame);
    void FrameRateChange(uint framerate, long long frame);
    void SetDuration(uint64_t duration);
    void SetTotalFrames(uint64_t total_frames);

    QString BaseLOC(void) const;

    TVRec            *m_tvrec {nullptr};
    RingBuffer       *m_ringBuffer {nullptr};
    bool              m_weMadeBuffer {true};

    QString           m_videocodec {"rtjpeg"};
    QString           m_videodevice;

    bool              m_ntsc {true};
    bool              m_ntscFrameRate {true};
    double            m_videoFrameRate {29.97};

    uint              m_videoAspect {0};
    uint              m_videoHeight {0};
    uint              m_videoWidth {0};
    FrameRate         m_frameRate {0, 1};

    RecordingInfo    *m_curRecording {nullptr};

    // Guards the four flags below and the three conditions.
    mutable QMutex    m_pauseLock;
    bool              m_requestPause {false};
    bool              m_paused {false};
    QWaitCondition    m_pauseWait;
    QWaitCondition    m_unpauseWait;
    bool              m_requestRecording {false};
    bool              m_recording {false};
    QWaitCondition    m_recordingWait;

    QMutex            m_nextRingBufferLock;
    RingBuffer       *m_nextRingBuffer {nullptr};
    RecordingInfo    *m_nextRecording {nullptr};

    MarkTypes         m_positionMapType {MARK_GOP_BYFRAME};
    // Guards the four maps and the save timer.
    mutable QMutex    m_positionMapLock;
    RecorderPosMap    m_positionMap;
    RecorderPosMap    m_positionMapDelta;
    RecorderPosMap    m_durationMap;
    RecorderPosMap    m_durationMapDelta;
    MsTimer           m_positionMapTimer;
    bool              m_savePositionMap {true};

    // Guards the times of first and latest data and the gap list; the
    // packet path tests the atomics without it.
    mutable QMutex    m_statisticsLock;
    std::atomic<int>  m_timeOfFirstDataIsSet {0};
    QDateTime         m_timeOfFirstData;
    std::atomic<int>  m_timeOfLatestDataCount {0};
    std::atomic<int>  m_timeOfLatestDataPacketInterval {2000};
    QDateTime         m_timeOfLatestData;
    MsTimer           m_timeOfLatestDataTimer;
    RecordingGaps     m_recordingGaps;
};

#endif // RECORDERBASE_H
