#ifndef ZORVSYSTEMEVENT_H
#define ZORVSYSTEMEVENT_H

#include <QString>

#include "zorvtvexp.h"

class RecordingInfo;

// Sends "<event> CARDID <card> CHANID <chan> STARTTIME <iso utc>
// RECSTATUS <status>" as a system event, so each host's event handler
// can run the command configured for it. A null recording logs an error
// and sends nothing.
ZTV_PUBLIC void SendZorvSystemRecEvent(const QString &msg,
                                       const RecordingInfo *pginfo);

#endif // ZORVSYSTEMEVENT_H
