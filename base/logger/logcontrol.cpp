// Starting and stopping the process's logger thread.

#include "logger/logcontrol.h"

#include <QFileInfo>
#include <QMutexLocker>

#include "logger/loggerthread_p.h"
#include "logger/logqueue_p.h"
#include "logging/verbosecontrol_p.h"
#include "logging/zorvlogging.h"

void logStart(const QString &logfile, int progress, int quiet, int facility,
              LogLevel_t level, bool dblog, bool propagate)
{
    if (logThread && logThread->isRunning())
        return;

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
