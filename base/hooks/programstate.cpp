#include "hooks/programstate.h"

#include <atomic>
#include <utility>

namespace
{
std::atomic<ProgramState::Lookup> s_lookup {nullptr};
}

ProgramState::~ProgramState() = default;

ProgramState *ProgramState::Current(void)
{
    Lookup lookup = s_lookup.load();
    return lookup ? lookup() : nullptr;
}

ProgramState::Lookup ProgramState::InstallLookup(Lookup lookup)
{
    return s_lookup.exchange(lookup);
}

bool ProgramState::OnUIThread(void)
{
    ProgramState *state = Current();
    return state && state->IsUIThread();
}

bool ProgramState::PostToUI(std::function<void(void)> task)
{
    ProgramState *state = Current();
    return state && state->PostToUIThread(std::move(task));
}
