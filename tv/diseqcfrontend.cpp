#include "diseqcfrontend.h"

#include <cerrno>

#include <atomic>
#include <chrono>

#include "threads/mthread.h"

namespace
{
// This platform has no frontend interface: nothing reaches a device.
class AbsentFrontend : public DiSEqCFrontend
{
  public:
    bool SetTone(int /*fd*/, bool /*on*/) override { return Fail(); }
    bool SetVoltage(int /*fd*/, uint /*voltage*/) override { return Fail(); }
    bool SendBurst(int /*fd*/, bool /*burst_b*/) override { return Fail(); }
    bool SendMasterCommand(int /*fd*/, const uint8_t * /*msg*/,
                           uint /*len*/) override
    {
        return Fail();
    }

  private:
    static bool Fail(void)
    {
        errno = ENODEV;
        return false;
    }
};

AbsentFrontend                      s_absent;
std::atomic<DiSEqCFrontend *>       s_installed {nullptr};
std::atomic<DiSEqCFrontend::SleepFunc> s_sleep {nullptr};
std::atomic<DiSEqCFrontend::ClockFunc> s_clock {nullptr};
} // namespace

DiSEqCFrontend::~DiSEqCFrontend() = default;

DiSEqCFrontend *DiSEqCFrontend::Current(void)
{
    DiSEqCFrontend *frontend = s_installed.load();
    return frontend ? frontend : &s_absent;
}

DiSEqCFrontend *DiSEqCFrontend::Install(DiSEqCFrontend *frontend)
{
    return s_installed.exchange(frontend);
}

void DiSEqCFrontend::SetSleepForTesting(SleepFunc sleeper)
{
    s_sleep = sleeper;
}

void DiSEqCFrontend::SetClockForTesting(ClockFunc clock)
{
    s_clock = clock;
}

void DiSEqCFrontend::Sleep(unsigned long usecs)
{
    SleepFunc sleeper = s_sleep.load();
    if (sleeper)
        sleeper(usecs);
    else
        MThread::usleep(usecs);
}

double DiSEqCFrontend::Now(void)
{
    ClockFunc clock = s_clock.load();
    if (clock)
        return clock();
    using namespace std::chrono;
    const auto since = system_clock::now().time_since_epoch();
    return duration_cast<microseconds>(since).count() / 1e6;
}
