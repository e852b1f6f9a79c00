#ifndef ZORVCOMMFLAGPLAYER_H
#define ZORVCOMMFLAGPLAYER_H

// A player without display for work on a recording's seek table. Decoding
// is not in this build: the rebuild runs a process-wide hook that a
// program (or a test) installs; without one it says so and fails.

#include <functional>

#include "zorvplayer.h"
#include "zorvtvexp.h"

class ZTV_PUBLIC ZorvCommFlagPlayer : public ZorvPlayer
{
  public:
    using StatusCallback = void (*)(int percent, void *data);
    // Gets the player (its context holds the ring buffer and the program)
    // and the show-progress flag; returns whether the table was rebuilt.
    using RebuildHook = std::function<bool(ZorvCommFlagPlayer &player,
                                           bool showPercentage)>;

    explicit ZorvCommFlagPlayer(PlayerFlags flags = kNoFlags)
        : ZorvPlayer(flags) {}

    // Decodes the recording through the context's ring buffer and rewrites
    // its seek table.
    bool RebuildSeekTable(bool showPercentage = true,
                          StatusCallback callback = nullptr,
                          void *callbackData = nullptr);

    // An empty hook restores the default.
    static void SetRebuildHook(const RebuildHook &hook);
};

#endif // ZORVCOMMFLAGPLAYER_H
