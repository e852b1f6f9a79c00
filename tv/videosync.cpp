#include "videosync.h"

#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "logging/zorvlogging.h"

#define LOC QString("VSYNC: ")

namespace {

VideoSyncClock  s_realClock;
VideoSyncClock *s_clock = &s_realClock;

// A trial that never completes (the program died in a kind's TryInit)
// leaves the counter raised, so the next program skips that kind.
int  s_trialCounter = 0;
bool s_tryingVideoSync = false;

} // namespace

int64_t VideoSyncClock::NowMicroseconds(void)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::system_clock::now().time_since_epoch()).count();
}

void VideoSyncClock::SleepMicroseconds(int64_t usecs)
{
    if (usecs > 0)
        QThread::usleep(static_cast<unsigned long>(usecs));
}

VideoSyncClock *VideoSyncClock::Get(void)
{
    return s_clock;
}

void VideoSyncClock::Set(VideoSyncClock *clock)
{
    s_clock = clock ? clock : &s_realClock;
}

VideoSync::VideoSync(VideoOutput *video_output, int frame_interval,
                     int refresh_interval, bool interlaced)
    : m_output(video_output), m_frameInterval(frame_interval),
      m_refreshInterval(refresh_interval), m_interlaced(interlaced)
{
    // Frames are in step with the display when two frame intervals span a
    // whole number of refreshes; an unknown refresh rate never is.
    int fi = interlaced ? frame_interval / 2 : frame_interval;
    if (refresh_interval > 0)
    {
        double ratio = 2.0 * fi / refresh_interval;
        m_inStep = std::fabs(ratio - std::round(ratio)) <= 0.005;
    }

    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Set video sync frame interval to %1 (synced:%2)")
            .arg(frame_interval).arg(m_inStep ? 1 : 0));
}

int64_t VideoSync::GetTime(void)
{
    return VideoSyncClock::Get()->NowMicroseconds();
}

void VideoSync::Start(void)
{
    m_nextDue = GetTime();
}

void VideoSync::SetFrameInterval(int fi)
{
    m_frameInterval = fi;
}

int VideoSync::CalcDelay(void)
{
    int64_t now = GetTime();
    auto delay = static_cast<int>(m_nextDue - now);

    // Too far ahead: a jump in the timestamps. Pull the target in.
    if (delay > 4 * m_frameInterval)
    {
        delay = m_interlaced ? 4 * (m_frameInterval / 2) : 4 * m_frameInterval;
        m_nextDue = now + delay;
    }

    // More than a frame behind: restart the schedule one frame late
    // rather than rush to catch up.
    if (delay < -m_frameInterval && m_frameInterval >= m_refreshInterval)
    {
        delay = -m_frameInterval;
        m_nextDue = now + delay;
    }

    return delay;
}

int USleepVideoSync::WaitForFrame(int sync_delay)
{
    m_nextDue += sync_delay;
    m_delay = CalcDelay();
    if (m_delay > 0)
        VideoSyncClock::Get()->SleepMicroseconds(m_delay);
    return 0;
}

int BusyWaitVideoSync::WaitForFrame(int sync_delay)
{
    m_nextDue += sync_delay;
    m_delay = CalcDelay();
    if (m_delay <= 0)
        return 0;

    // Sleep a little less each frame, until the spin shows it overslept.
    m_wakeEarly += 100;
    if (m_delay > m_wakeEarly - m_spinMargin)
    {
        VideoSyncClock::Get()->SleepMicroseconds(
            m_delay - (m_wakeEarly - m_spinMargin));
    }

    m_delay = CalcDelay();
    m_spinMargin = std::min(m_spinMargin, m_frameInterval);

    int rounds = 0;
    while (m_delay + m_spinMargin > 0)
    {
        m_delay = CalcDelay();
        ++rounds;
    }

    m_spinMargin = std::abs(m_delay / 2);
    if (rounds > 1)
        m_wakeEarly -= 200;

    return 0;
}

VideoSync *VideoSync::BestMethod(VideoOutput *video_output,
                                 uint frame_interval, uint refresh_interval,
                                 bool halve_frame_interval)
{
    s_tryingVideoSync = true;

    int skip = 0;
    if (s_trialCounter != 0)
    {
        LOG(VB_PLAYBACK, LOG_INFO, LOC +
            QString("A previous trial crashed, skipping %1").arg(s_trialCounter));
        skip = s_trialCounter;
        s_trialCounter = 0;
    }

    if (++s_trialCounter > skip)
    {
        VideoSync *trial = new BusyWaitVideoSync(
            video_output, static_cast<int>(frame_interval),
            static_cast<int>(refresh_interval), halve_frame_interval);
        if (trial->TryInit())
        {
            s_trialCounter = skip;
            s_tryingVideoSync = false;
            return trial;
        }
        delete trial;
    }

    s_tryingVideoSync = false;
    return nullptr;
}

void VideoSync::ResetTrials(int counter)
{
    s_trialCounter = counter;
    s_tryingVideoSync = false;
}

bool VideoSync::IsTrying(void)
{
    return s_tryingVideoSync;
}
