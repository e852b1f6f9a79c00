#include "network/backendlink.h"

#include <atomic>

namespace
{
std::atomic<BackendLink::Lookup> s_lookup {nullptr};
}

BackendLink::~BackendLink() = default;

BackendLink *BackendLink::Current(void)
{
    Lookup lookup = s_lookup.load();
    return lookup ? lookup() : nullptr;
}

BackendLink::Lookup BackendLink::InstallLookup(Lookup lookup)
{
    return s_lookup.exchange(lookup);
}
