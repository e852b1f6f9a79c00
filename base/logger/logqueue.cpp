// The log call and thread registration: the producer side of the log
// queue.

#include <cstdarg>
#include <cstring>

#include <QMutexLocker>

#include "logger/loggerthread_p.h"
#include "logger/loggingitem.h"
#include "logger/logqueue_p.h"
#include "logging/zorvlogging.h"

QMutex               logQueueMutex;
QList<LoggingItem *> logQueue;
LoggerThread        *logThread = nullptr;
std::atomic<bool>    logThreadFinished {false};

namespace
{

// Runs of one or two percent signs become two, so that a text used as the
// format prints as it stands (three signs print as two).
QByteArray escapePercents(const char *text)
{
    QByteArray out;
    out.reserve(static_cast<int>(strlen(text)) + 8);
    for (const char *p = text; *p; )
    {
        if (*p != '%')
        {
            out.append(*p++);
            continue;
        }
        int run = 0;
        while (p[run] == '%')
            run++;
        p += run;
        for (int pairs = (run + 1) / 2; pairs > 0; --pairs)
            out.append("%%", 2);
    }
    return out;
}

// Appends a finished item and, when the logger has ended on its own,
// writes the console on the caller's thread.
void enqueue(LoggingItem *item, bool flush)
{
    QMutexLocker qLock(&logQueueMutex);
    logQueue.append(item);

    if (logThread && logThreadFinished && !logThread->isRunning())
    {
        // The logger has ended on its own: the caller writes the console.
        while (!logQueue.isEmpty())
        {
            LoggingItem *next = logQueue.takeFirst();
            qLock.unlock();
            logThread->dispatchItem(next);
            logThread->writeConsole(next);
            next->DecrRef();
            qLock.relock();
        }
    }
    else if (logThread && !logThreadFinished)
    {
        logThread->itemQueued();
        if (flush)
            logThread->drainQueue(200000);
    }
}

} // namespace

extern "C" void LogPrintLine(uint64_t mask, LogLevel_t level, const char *file,
                             int line, const char *function, int fromQString,
                             const char *format, ...)
{
    int type = kLogMessage;
    if (mask & VB_FLUSH)
        type |= kLogFlush;
    if (mask & VB_STDIO)
        type |= kLogStdio;

    LoggingItem *item = LoggingItem::create(file, function, line, level, type);
    if (!item)
        return;

    const char *fmt = format ? format : "";
    QByteArray escaped;
    if (fromQString && strchr(fmt, '%'))
    {
        escaped = escapePercents(fmt);
        fmt = escaped.constData();
    }

    va_list args;
    va_start(args, format);
    item->vformatMessage(fmt, args);
    va_end(args);

    enqueue(item, (type & kLogFlush) != 0);
}

void loggingRegisterThread(const QString &name)
{
    if (logThreadFinished)
        return;

    LoggingItem *item = LoggingItem::create(__FILE__, __FUNCTION__, __LINE__,
                                            LOG_DEBUG, kThreadRegister);
    if (!item)
        return;
    item->setThreadName(name);
    enqueue(item, false);
}

void loggingDeregisterThread(void)
{
    if (logThreadFinished)
        return;

    LoggingItem *item = LoggingItem::create(__FILE__, __FUNCTION__, __LINE__,
                                            LOG_DEBUG, kThreadDeregister);
    if (item)
        enqueue(item, false);
}
