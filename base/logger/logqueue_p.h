#ifndef LOGQUEUE_P_H
#define LOGQUEUE_P_H

// The process's log queue, shared by the log call, the logger thread and
// logging start and stop. An item in the queue carries one reference,
// owned by the queue.

#include <atomic>
#include <vector>

#include <QMutex>

class LoggerThread;
class LoggingItem;

extern QMutex               logQueueMutex;
// A vector, swapped whole with the logger's batch: both keep their
// capacity, so appending seldom allocates.
extern std::vector<LoggingItem *> logQueue;
// Set and cleared under the queue mutex.
extern LoggerThread        *logThread;
// The logger's loop has ended; set by the logger thread, cleared when it
// starts again.
extern std::atomic<bool>    logThreadFinished;

#endif // LOGQUEUE_P_H
