#ifndef LOGGINGSERVER_H
#define LOGGINGSERVER_H

// The log server of the log-server program. Clients reach it over ZeroMQ
// (the logger thread's link); the server keeps a table of clients and
// writes each client's items to the log file and the database table that
// its first item names.

#include <QtGlobal>

#include "zorvbaseexp.h"
#include "logger/loglink.h"

// Starts the server in this process; true when its thread runs. A second
// call while it runs changes nothing.
ZBASE_PUBLIC bool logServerStart(void);
// Ends the server thread and stops every sink still present.
ZBASE_PUBLIC void logServerStop(void);
// Idle time after which the server program ends (5 minutes).
ZBASE_PUBLIC void logServerSetIdleMs(int ms);

#endif // LOGGINGSERVER_H
