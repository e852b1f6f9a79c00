#include "filterprobe.h"

#include <mutex>

namespace
{
std::mutex               s_lock;
std::vector<std::string> s_events;
}

void filter_probe_record(const char *event)
{
    std::lock_guard<std::mutex> locker(s_lock);
    s_events.emplace_back(event);
}

std::vector<std::string> FilterProbeEvents(void)
{
    std::lock_guard<std::mutex> locker(s_lock);
    return s_events;
}

void FilterProbeClear(void)
{
    std::lock_guard<std::mutex> locker(s_lock);
    s_events.clear();
}
