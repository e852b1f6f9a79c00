#ifndef ZORVLOGGING_H
#define ZORVLOGGING_H

// The log call. A log site tests its mask and level first and only then
// builds its text, so a disabled site costs one mask test and one compare.
// The text is handed over as the format with the from-string flag set;
// LogPrintLine doubles its percent signs so that it prints literally.

#include <cstdint>

#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"
#include "logging/verbosedefs.h"

extern "C" {
ZBASE_PUBLIC void LogPrintLine(uint64_t mask, LogLevel_t level,
                               const char *file, int line,
                               const char *function, int fromQString,
                               const char *format, ...);
}

extern ZBASE_PUBLIC int          logLevel;
extern ZBASE_PUBLIC uint64_t     verboseMask;
extern ZBASE_PUBLIC QString      verboseString;
extern ZBASE_PUBLIC QString      logPropagateArgs;
extern ZBASE_PUBLIC QStringList  logPropagateArgList;

ZBASE_PUBLIC int         verboseArgParse(const QString &arg);
ZBASE_PUBLIC LogLevel_t  logLevelGet(const QString &level);
ZBASE_PUBLIC QString     logLevelGetName(LogLevel_t level);
ZBASE_PUBLIC int         syslogGetFacility(const QString &facility);
ZBASE_PUBLIC void        logPropagateCalc(void);
ZBASE_PUBLIC bool        logPropagateQuiet(void);
ZBASE_PUBLIC QString     logStrerror(int errnum);

ZBASE_PUBLIC void logStart(const QString &logfile, int progress = 0,
                           int quiet = 0, int facility = 0,
                           LogLevel_t level = LOG_INFO, bool dblog = false,
                           bool propagate = false);
ZBASE_PUBLIC void logStop(void);
ZBASE_PUBLIC void loggingRegisterThread(const QString &name);
ZBASE_PUBLIC void loggingDeregisterThread(void);

static inline bool logWanted(uint64_t mask, int level)
{
    return ((verboseMask & mask) == mask) && (logLevel >= level);
}

#define VERBOSE_LEVEL_CHECK(_MASK_, _LEVEL_) logWanted((_MASK_), (_LEVEL_))

#define LOG(_MASK_, _LEVEL_, _STRING_)                                      \
    do {                                                                    \
        if (VERBOSE_LEVEL_CHECK((_MASK_), (_LEVEL_)) && ((_LEVEL_) >= 0))   \
        {                                                                   \
            LogPrintLine((_MASK_), static_cast<LogLevel_t>(_LEVEL_),        \
                         __FILE__, __LINE__, __FUNCTION__, 1,               \
                         QString(_STRING_).toLocal8Bit().constData());    \
        }                                                                   \
    } while (false)

#endif // ZORVLOGGING_H
