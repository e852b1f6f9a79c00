// The log call and thread registration: the producer side of the log
// queue.

#include <cstdarg>
#include <cstring>

#include <QMutexLocker>

#include "logger/loggerthread_p.h"
#include "logger/loggingitem.h"
#include "logger/logqueue_p.h"
#include "logging/zorvlogging.h"

QMutex                     logQueueMutex;
std::vector<LoggingItem *> logQueue;
LoggerThread              *logThread = nullptr;
std::atomic<bool>          logThreadFinished {false};

namespace
{

int messageType(uint64_t mask)
{
    int type = kLogMessage;
    if (mask & VB_FLUSH)
        type |= kLogFlush;
    if (mask & VB_STDIO)
        type |= kLogStdio;
    return type;
}

// Appends a finished item and, when the logger has ended on its own,
// writes the console on the caller's thread.
void enqueue(LoggingItem *item, bool flush)
{
    QMutexLocker qLock(&logQueueMutex);
    logQueue.push_back(item);

    if (logThread && logThreadFinished && !logThread->isRunning())
    {
        // The logger has ended on its own: the caller writes the console.
        while (!logQueue.empty())
        {
            LoggingItem *next = logQueue.front();
            logQueue.erase(logQueue.begin());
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
    const int type = messageType(mask);

    LoggingItem *item = LoggingItem::create(file, function, line, level, type);
    if (!item)
        return;

    const char *fmt = format ? format : "";
    if (fromQString)
    {
        // Prints as the text with its percent signs doubled would print
        // as a format: copied, each run of percent signs halved.
        item->setMessageFromText(fmt);
    }
    else
    {
        va_list args;
        va_start(args, format);
        item->vformatMessage(fmt, args);
        va_end(args);
    }

    enqueue(item, (type & kLogFlush) != 0);
}

void LogPrintText(uint64_t mask, LogLevel_t level, const char *file, int line,
                  const char *function, const QString &text)
{
    const int type = messageType(mask);

    LoggingItem *item = LoggingItem::create(file, function, line, level, type);
    if (!item)
        return;
    item->setMessageFromText(text);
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
