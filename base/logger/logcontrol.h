#ifndef LOGCONTROL_H
#define LOGCONTROL_H

// Control of the logging machinery, for host programs and their command
// lines: starting and stopping the logger thread, and the categories and
// level by name. Log sites need only "logging/zorvlogging.h".

#include <QString>

#include "zorvbaseexp.h"
#include "logging/verbosecontrol.h"

ZBASE_PUBLIC void logStart(const QString &logfile, int progress = 0,
                           int quiet = 0, int facility = 0,
                           LogLevel_t level = LOG_INFO, bool dblog = false,
                           bool propagate = false);
ZBASE_PUBLIC void logStop(void);

#endif // LOGCONTROL_H
