#ifndef VIDEOSYNC_H
#define VIDEOSYNC_H

#include <QString>

#include <cstdint>

#include "zorvtvexp.h"

class VideoOutput;

// The wall clock and the sleep that frame pacing and the jitter meter use;
// the real ones unless a test puts its own in place.
class ZTV_PUBLIC VideoSyncClock
{
  public:
    virtual ~VideoSyncClock() = default;
    // Wall-clock time in microseconds.
    virtual int64_t NowMicroseconds(void);
    virtual void SleepMicroseconds(int64_t usecs);

    static VideoSyncClock *Get(void);
    // Null restores the real clock; the caller keeps ownership.
    static void Set(VideoSyncClock *clock);
};

// Paces the display loop: waits until the next frame is due.
class ZTV_PUBLIC VideoSync
{
  public:
    VideoSync(VideoOutput *video_output, int frame_interval,
              int refresh_interval, bool interlaced);
    virtual ~VideoSync() = default;

    virtual QString GetName(void) const = 0;
    virtual bool TryInit(void) = 0;
    // Anchors the schedule at now.
    virtual void Start(void);
    // Moves the schedule on by sync_delay and waits for the frame.
    virtual int WaitForFrame(int sync_delay) = 0;
    virtual void SetFrameInterval(int fi);
    virtual void Stop(void) {}

    int GetRefreshInterval(void) const { return m_refreshInterval; }
    int GetFrameInterval(void) const { return m_frameInterval; }
    bool IsInStep(void) const { return m_inStep; }
    int64_t GetNextDue(void) const { return m_nextDue; }
    int GetDelay(void) const { return m_delay; }

    static int64_t GetTime(void);

    // The first kind that initialises, or null; a kind whose earlier
    // trial never finished (the program died in it) is skipped.
    static VideoSync *BestMethod(VideoOutput *video_output,
                                 uint frame_interval, uint refresh_interval,
                                 bool halve_frame_interval);
    // The process-wide trial state, for tests: the counter set to counter
    // and no trial under way.
    static void ResetTrials(int counter = 0);
    static bool IsTrying(void);

  protected:
    int CalcDelay(void);

    VideoOutput *m_output {nullptr};
    int          m_frameInterval {0};
    int          m_refreshInterval {0};
    bool         m_interlaced {false};
    int64_t      m_nextDue {0};
    int          m_delay {-1};
    bool         m_inStep {false};
};

// For picture-in-picture players without video: never waits.
class ZTV_PUBLIC DummyVideoSync : public VideoSync
{
  public:
    using VideoSync::VideoSync;
    QString GetName(void) const override { return "Dummy"; }
    bool TryInit(void) override { return true; }
    int WaitForFrame(int /*sync_delay*/) override { return 0; }
};

// For null video: sleeps until the frame is due.
class ZTV_PUBLIC USleepVideoSync : public VideoSync
{
  public:
    using VideoSync::VideoSync;
    QString GetName(void) const override { return "USleep"; }
    bool TryInit(void) override { return true; }
    int WaitForFrame(int sync_delay) override;
};

// Sleeps most of the wait and spins the rest, learning how early to wake.
class ZTV_PUBLIC BusyWaitVideoSync : public VideoSync
{
  public:
    using VideoSync::VideoSync;
    QString GetName(void) const override { return "USleep with busy wait"; }
    bool TryInit(void) override { return true; }
    int WaitForFrame(int sync_delay) override;

    int GetWakeEarly(void) const { return m_wakeEarly; }
    int GetSpinMargin(void) const { return m_spinMargin; }

  private:
    int m_wakeEarly {5000};
    int m_spinMargin {0};
};

#endif // VIDEOSYNC_H
