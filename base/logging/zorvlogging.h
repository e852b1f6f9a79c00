#ifndef ZORVLOGGING_H
#define ZORVLOGGING_H

// The log call. A log site tests its mask and level first and only then
// builds its text, so a disabled site costs one mask test and one compare.
// The text goes to LogPrintText, which logs it as LogPrintLine logs a
// text handed over as its format with the from-string flag set: converted
// to the local 8-bit encoding, each run of percent signs printing half as
// many (rounded up), so that most texts print literally.
//
// Starting and stopping the logger and choosing the categories and level
// are in "logger/logcontrol.h".

#include <cstdint>

#include <QString>

#include "zorvbaseexp.h"
#include "logging/verbosedefs.h"

extern "C" {
ZBASE_PUBLIC void LogPrintLine(uint64_t mask, LogLevel_t level,
                               const char *file, int line,
                               const char *function, int fromQString,
                               const char *format, ...);
}

// The log call of the LOG macro: the text is converted straight into the
// log item, with no 8-bit copy of its own.
ZBASE_PUBLIC void LogPrintText(uint64_t mask, LogLevel_t level,
                               const char *file, int line,
                               const char *function, const QString &text);

extern ZBASE_PUBLIC int          logLevel;
extern ZBASE_PUBLIC uint64_t     verboseMask;

// A thread announces its name to the logger when it starts and its end
// when it finishes.
ZBASE_PUBLIC void loggingRegisterThread(const QString &name);
ZBASE_PUBLIC void loggingDeregisterThread(void);
// The name the calling thread's items carry while it does one piece of
// work for someone else (a pool task); empty gives the registered name
// back. Nothing is queued: the name travels in the items themselves.
ZBASE_PUBLIC void loggingSetTaskName(const QString &name);

ZBASE_PUBLIC QString     logStrerror(int errnum);

static inline bool logWanted(uint64_t mask, int level)
{
    return ((verboseMask & mask) == mask) && (logLevel >= level);
}

#define VERBOSE_LEVEL_CHECK(_MASK_, _LEVEL_) logWanted((_MASK_), (_LEVEL_))

#define LOG(_MASK_, _LEVEL_, _STRING_)                                      \
    do {                                                                    \
        if (VERBOSE_LEVEL_CHECK((_MASK_), (_LEVEL_)) && ((_LEVEL_) >= 0))   \
        {                                                                   \
            LogPrintText((_MASK_), static_cast<LogLevel_t>(_LEVEL_),        \
                         __FILE__, __LINE__, __FUNCTION__,                  \
                         QString(_STRING_));                                \
        }                                                                   \
    } while (false)

#endif // ZORVLOGGING_H
