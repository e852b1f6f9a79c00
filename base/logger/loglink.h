#ifndef LOGLINK_H
#define LOGLINK_H

// Knobs of the link between a program's logger and the log server, which
// both ends read. The defaults are the system's; tests shrink them. Set
// them before logging or the server starts.

#include <QtGlobal>

#include "zorvbaseexp.h"

ZBASE_PUBLIC void logLinkSetPort(int port);
ZBASE_PUBLIC int  logLinkPort(void);
// Length in ms of the "second" of the heartbeat, expiry and relaunch rules.
ZBASE_PUBLIC void logLinkSetSecondMs(int ms);
ZBASE_PUBLIC int  logLinkSecondMs(void);
// Now in whole link seconds since 1970.
ZBASE_PUBLIC qint64 logLinkNow(void);

#endif // LOGLINK_H
