#include "tvremoteutil.h"

#include "inputinfo.h"
#include "tvrec.h"

// Only controllers of this process are asked so far; a card without one
// counts as free.
bool RemoteIsBusy(uint cardid, TunedInputInfo &busy_input)
{
    busy_input.Clear();
    TVRec *rec = TVRec::GetTVRec(cardid);
    if (rec)
        return rec->IsBusy(&busy_input, 5);
    return false;
}
