// Starting and stopping the process's logger thread.

#include "logger/logcontrol.h"

#include <unistd.h>

#include <cstdlib>

#include <QFileInfo>
#include <QMutexLocker>

#include "logger/loggerthread_p.h"
#include "logger/logqueue_p.h"
#include "logging/verbosecontrol_p.h"
#include "logging/zorvlogging.h"

// A program that leaves main without logStop: the logger thread would go
// on reading the queue and the thread tables while exit destroys them.
// Handlers registered with atexit run before the destructors of statics
// that existed when they were registered, so this one stops the logger
// while every table it touches is still there. A forked child that calls
// exit has no logger thread to stop.
static pid_t logExitPid = 0;

static void logStopAtExit(void)
{
    if (getpid() == logExitPid)
        logStop();
}

void logStart(const QString &logfile, int progress, int quiet, int facility,
              LogLevel_t level, bool dblog, bool propagate)
{
    if (logThread && logThread->isRunning())
        return;

    if (logExitPid == 0)
    {
        logExitPid = getpid();
        std::atexit(logStopAtExit);
    }

    logLevel = level;
    LOG(VB_GENERAL, LOG_NOTICE, QString("Setting Log Level to LOG_%1")
        .arg(logLevelGetName(level).toUpper()));

    QString logPath;
    if (propagate)
        logPath = QFileInfo(logfile).path();
    logPropagateStore(propagate, quiet, facility, dblog, logPath);
    logPropagateCalc();

    QString table = dblog ? QString("logging") : QString();

    if (!logThread)
    {
        auto *thread = new LoggerThread(logfile, progress != 0, quiet != 0,
                                        table, facility);
        QMutexLocker qLock(&logQueueMutex);
        logThread = thread;
    }

    logThread->start(QThread::InheritPriority);
}

void logStop(void)
{
    LoggerThread *thread = nullptr;
    {
        QMutexLocker qLock(&logQueueMutex);
        thread = logThread;
    }
    if (!thread)
        return;

    thread->stopLogging();
    thread->wait();
    {
        QMutexLocker qLock(&logQueueMutex);
        logThread = nullptr;
    }
    delete thread;
}
