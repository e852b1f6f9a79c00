#ifndef VERBOSECONTROL_H
#define VERBOSECONTROL_H

// The log categories and levels by name: the "-v" list parser, the level
// names, and the logging options handed on to child programs.

#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"
#include "logging/verbosedefs.h"

extern ZBASE_PUBLIC QString      verboseString;
extern ZBASE_PUBLIC QString      logPropagateArgs;
extern ZBASE_PUBLIC QStringList  logPropagateArgList;

ZBASE_PUBLIC int         verboseArgParse(const QString &arg);
ZBASE_PUBLIC LogLevel_t  logLevelGet(const QString &level);
ZBASE_PUBLIC QString     logLevelGetName(LogLevel_t level);
ZBASE_PUBLIC int         syslogGetFacility(const QString &facility);
ZBASE_PUBLIC void        logPropagateCalc(void);
ZBASE_PUBLIC bool        logPropagateQuiet(void);

#endif // VERBOSECONTROL_H
