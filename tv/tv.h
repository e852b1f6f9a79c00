#ifndef TV_H
#define TV_H

// The state of a recorder controller or of a playback context, and the
// display names of the states, the picture-adjustment targets and the
// commercial auto-skip modes.

#include <QString>

#include "videoouttypes.h"
#include "zorvtvexp.h"

// Travels on the backend protocol as its decimal number.
enum TVState : int
{
    kState_Error = -1,
    kState_None = 0,
    kState_WatchingLiveTV,
    kState_WatchingPreRecorded,
    kState_WatchingVideo,
    kState_WatchingDVD,
    kState_WatchingBD,
    kState_WatchingRecording,
    kState_RecordingOnly,
    // A requested change has not been carried out yet; also what a failed
    // remote state query reports.
    kState_ChangingState,
};

// The player's automatic commercial skip.
enum CommSkipMode : int
{
    kCommSkipOff = 0,
    kCommSkipOn = 1,
    kCommSkipNotify = 2,
    kCommSkipCount,
    kCommSkipIncr,
};

// A step of programme browsing: the same channel, the next channel up or
// down, the programme before or after the browsed time, or the next
// favourite channel. Travels on the backend protocol as its number.
enum BrowseDirections : int
{
    kBrowseSame = 0,
    kBrowseUp,
    kBrowseDown,
    kBrowseLeft,
    kBrowseRight,
    kBrowseFavorite,
};

// Untranslated: the names go into log lines and display maps. Values
// outside the enumeration give "Unknown(<value>)".
ZTV_PUBLIC QString StateToString(TVState state);

// Translated at each call, so a change of language shows at once. Only the
// two low bits of the adjust type count, and the skip mode is taken
// modulo 3 as an unsigned number, so every value has a text.
ZTV_PUBLIC QString PictureAdjustTypeSuffix(PictureAdjustType type);
ZTV_PUBLIC QString PictureAdjustTypeTitle(PictureAdjustType type);
ZTV_PUBLIC QString CommSkipModeToString(CommSkipMode mode);

#endif // TV_H
