#ifndef TVREMOTEUTIL_H
#define TVREMOTEUTIL_H

// Questions about recorders that may live in another backend.

#include "zorvtvexp.h"

class TunedInputInfo;

// Whether the card's recorder is busy, with what it is tuned to in
// busy_input.
ZTV_PUBLIC bool RemoteIsBusy(uint cardid, TunedInputInfo &busy_input);

#endif // TVREMOTEUTIL_H
