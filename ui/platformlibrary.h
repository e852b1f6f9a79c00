#ifndef PLATFORMLIBRARY_H
#define PLATFORMLIBRARY_H

// Libraries of the target platform that are loaded by name at run time
// (Direct3D 9) or whose calls only matter there (power management). This
// platform has none of them: each is a table of entry points that only a
// registration puts in place, so a missing library is found missing exactly
// as on a machine that lacks it. Names compare without regard to case, as
// the platform's loader does.

#include <cstdint>

#include <QString>

#include "zorvuiexp.h"

class ZUI_PUBLIC PlatformLibrary
{
  public:
    // Any entry point, cast to its own type by whoever resolves it.
    using Entry = void (*)(void);

    // Adds or replaces one entry point of a library.
    static void Register(const QString &library, const QString &symbol,
                         Entry entry);
    // Forgets the library with all its entry points.
    static void Unregister(const QString &library);
    // The entry point, or none when the library or the symbol is missing.
    static Entry Resolve(const QString &library, const QString &symbol);
};

// Execution-state bits of the power request: keep the display, and the
// system, from sleeping.
constexpr uint32_t ES_SYSTEM_REQUIRED = 0x00000001;
constexpr uint32_t ES_DISPLAY_REQUIRED = 0x00000002;

// Asks the platform's power management ("KERNEL32", entry point
// "SetThreadExecutionState") to keep what the flags name awake; nothing
// happens where that library is not registered, as on this platform.
ZUI_PUBLIC void RequestExecutionState(uint32_t flags);
using SetThreadExecutionStateProc = uint32_t (*)(uint32_t flags);

#endif // PLATFORMLIBRARY_H
