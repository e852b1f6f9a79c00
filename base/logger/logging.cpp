// The log call, the log queue and the logger thread that drains it.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QQueue>
#include <QWaitCondition>

#include "logger/loggerthread_p.h"
#include "logger/loggingitem.h"
#include "logserver/loggingserver.h"
#include "system/zorvdirs.h"
#include "logging/zorvlogging.h"
#include "threads/zorvsignalingtimer.h"
#include "system/zorvsystemlegacy.h"
#include "network/zorvzmq_p.h"

static QMutex                  logQueueMutex;
static QQueue<LoggingItem *>   logQueue;
static LoggerThread           *logThread = nullptr;
static std::atomic<bool>       logThreadFinished {false};
static std::atomic<bool>       debugRegistration {false};
// Set while the server is launched from the heartbeat, so that two ticks
// within the same second launch it once.
static bool                    relaunchGuard = false;

LoggerThread::LoggerThread(const QString &filename, bool progress, bool quiet,
                           const QString &table, int facility)
  : MThread("Logger"),
    m_waitNotEmpty(new QWaitCondition()),
    m_waitEmpty(new QWaitCondition()),
    m_filename(filename),
    m_progress(progress),
    m_quiet(quiet ? 1 : 0),
    m_appname(QCoreApplication::applicationName()),
    m_tablename(table),
    m_facility(facility),
    m_pid(getpid())
{
    m_noServer = (m_appname == "zorvlogserver");

    if (qEnvironmentVariableIsSet("VERBOSE_THREADS"))
    {
        LOG(VB_GENERAL, LOG_NOTICE,
            "Logging thread registration/deregistration enabled!");
        debugRegistration = true;
    }

    // The link's timers and socket signals are handled on this thread.
    moveToThread(qthread());
}

LoggerThread::~LoggerThread()
{
    stopLogging();
    wait();
    delete m_waitNotEmpty;
    delete m_waitEmpty;
}

void LoggerThread::run(void)
{
    RunProlog();
    logThreadFinished = false;

    LOG(VB_GENERAL, LOG_INFO, "Added logging to the console");

    if (!setupLink())
        m_aborted = true;

    QMutexLocker qLock(&logQueueMutex);
    while (!m_aborted || !logQueue.isEmpty())
    {
        qLock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qLock.relock();

        if (logQueue.isEmpty())
        {
            m_waitEmpty->wakeAll();
            m_waitNotEmpty->wait(qLock.mutex(), 100);
            continue;
        }

        LoggingItem *item = logQueue.dequeue();
        qLock.unlock();

        stampItem(item);
        dispatchItem(item);
        writeConsole(item);
        item->DecrRef();

        qLock.relock();
    }
    // A producer flushing while the loop ended must not wait for a pass
    // that never comes.
    m_waitEmpty->wakeAll();
    qLock.unlock();
    logThreadFinished = true;

    teardownLink();
    RunEpilog();
}

bool LoggerThread::setupLink(void)
{
    try
    {
        if (m_noServer)
        {
            // The server's own logger: the in-process endpoint is reachable
            // only through the context that bound it.
            waitForLogServer();
            m_zmqContext = logServerContext();
            m_ownsContext = false;
        }
        else
        {
            auto *context = new nzmqt::PollingZMQContext(nullptr, 4);
            m_zmqContext = context;
            m_ownsContext = true;
            context->start();
        }

        if (!m_zmqContext)
            return false;

        qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");
        m_zmqSocket = m_zmqContext->createSocket(nzmqt::ZMQSocket::TYP_DEALER,
                                                 this);
        connect(m_zmqSocket, &nzmqt::ZMQSocket::messageReceived,
                this, &LoggerThread::messageReceived, Qt::QueuedConnection);
        if (m_noServer)
            m_zmqSocket->connectTo("inproc://mylogs");
        else
            m_zmqSocket->connectTo(QString("tcp://127.0.0.1:%1")
                                   .arg(logLinkPort()));
    }
    catch (const nzmqt::ZMQException &e)
    {
        // Logging itself is what failed: straight to standard error.
        QByteArray text = QByteArray("Exception during logging socket setup: ")
                          + e.what() + "\n";
        ssize_t result = ::write(2, text.constData(), text.size());
        (void)result;
        teardownLink();
        return false;
    }

    if (m_noServer)
    {
        LOG(VB_GENERAL, LOG_INFO, "Added logging to zorvlogserver locally");
    }
    else
    {
        m_initialWaiting = true;
        pingServer();
        m_initialTimer = new ZorvSignalingTimer(this, SLOT(initialTimeout()));
        m_initialTimer->start(150);
    }

    m_lastContact = logLinkNow();
    m_heartbeatTimer = new ZorvSignalingTimer(this, SLOT(checkHeartBeat()));
    m_heartbeatTimer->start(logLinkSecondMs());
    return true;
}

void LoggerThread::teardownLink(void)
{
    if (m_initialTimer)
    {
        m_initialTimer->stop();
        delete m_initialTimer;
        m_initialTimer = nullptr;
    }
    if (m_heartbeatTimer)
    {
        m_heartbeatTimer->stop();
        delete m_heartbeatTimer;
        m_heartbeatTimer = nullptr;
    }
    if (m_zmqSocket)
    {
        // Unsent items are dropped: the process is on its way out.
        try
        {
            m_zmqSocket->setLinger(0);
        }
        catch (const nzmqt::ZMQException &)
        {
        }
        m_zmqSocket->close();
        delete m_zmqSocket;
        m_zmqSocket = nullptr;
    }
    if (m_ownsContext)
        delete m_zmqContext;
    m_zmqContext = nullptr;
    m_ownsContext = false;
}

void LoggerThread::sendItem(LoggingItem *item)
{
    m_zmqSocket->sendMessage(item->toJson(), nzmqt::ZMQSocket::SND_NOBLOCK);
}

void LoggerThread::pingServer(void)
{
    if (m_zmqSocket)
        m_zmqSocket->sendMessage(QByteArray(), nzmqt::ZMQSocket::SND_NOBLOCK);
}

void LoggerThread::messageReceived(const QList<QByteArray> & /*msg*/)
{
    m_initialWaiting = false;
    m_lastContact = logLinkNow();
    pingServer();
}

void LoggerThread::initialTimeout(void)
{
    // The timer repeats; only its first tick counts.
    if (!m_initialTimer)
        return;
    m_initialTimer->stop();
    delete m_initialTimer;
    m_initialTimer = nullptr;

    if (m_initialWaiting)
        launchLogServer();

    LOG(VB_GENERAL, LOG_INFO, QString("Added logging to zorvlogserver at "
                                      "TCP:%1").arg(logLinkPort()));
}

void LoggerThread::checkHeartBeat(void)
{
    qint64 elapsed = logLinkNow() - m_lastContact;
    if (elapsed % 30 == 5)
    {
        if (!relaunchGuard)
        {
            launchLogServer();
            relaunchGuard = true;
        }
    }
    else
    {
        relaunchGuard = false;
    }
}

void LoggerThread::launchLogServer(void)
{
    m_initialWaiting = false;
    if (m_noServer)
        return;

    LOG(VB_GENERAL, LOG_INFO, "Starting zorvlogserver");

    QString prefix = GetInstallPrefix();
    QString command = prefix.isEmpty() ? QString("zorvlogserver")
                                       : prefix + "/zorvlogserver";
    QStringList args;
    args << "--daemon" << logPropagateArgList;

    // No shell: a log path is one argument whatever it holds. In the
    // background and cleaned up by the runner, so that logging goes on.
    auto *runner = new ZorvSystemLegacy(command, args,
        kSysFlagKeepInputDevs | kSysFlagKeepDrawing | kSysFlagBackground |
        kSysFlagAutoCleanup);

    // Only a failure reported while Run is still on this thread means the
    // runner was not handed over.
    auto failedNow = std::make_shared<std::atomic<bool>>(false);
    QThread *self = QThread::currentThread();
    connect(runner, &ZorvSystemLegacy::error, runner,
            [failedNow, self](uint)
            {
                if (QThread::currentThread() == self)
                    *failedNow = true;
            }, Qt::DirectConnection);
    runner->Run();
    if (*failedNow)
        delete runner;
}

void LoggerThread::stampItem(LoggingItem *item)
{
    item->setPid(m_pid);
    item->setThreadName(item->resolvedThreadName());
    item->setAppName(m_appname);
    item->setTable(m_tablename);
    item->setLogFile(m_filename);
    item->setFacility(m_facility);
}

void LoggerThread::dispatchItem(LoggingItem *item)
{
    if (item->type() & kThreadRegister)
    {
        item->lookupTid();
        QMutexLocker locker(&logThreadNameMutex);
        QByteArray name = item->threadName().toLocal8Bit();
        logThreadNameHash[item->threadId()] = name;
        if (debugRegistration)
        {
            item->formatMessage(
                "Thread 0x%" PRIX64 " (%" PRId64 ") registered as '%s'",
                static_cast<uint64_t>(item->threadId()),
                static_cast<int64_t>(item->tid()), name.constData());
        }
    }
    else if (item->type() & kThreadDeregister)
    {
        qlonglong tid = 0;
        {
            QMutexLocker locker(&logThreadTidMutex);
            tid = logThreadTidHash.take(item->threadId());
        }
        QMutexLocker locker(&logThreadNameMutex);
        auto it = logThreadNameHash.find(item->threadId());
        if (it != logThreadNameHash.end())
        {
            if (debugRegistration)
            {
                item->formatMessage(
                    "Thread 0x%" PRIX64 " (%" PRId64 ") deregistered as '%s'",
                    static_cast<uint64_t>(item->threadId()),
                    static_cast<int64_t>(tid), it.value().constData());
            }
            logThreadNameHash.erase(it);
        }
    }

    if (item->messageChars()[0] != '\0' && !logThreadFinished && m_zmqSocket)
        sendItem(item);
}

bool LoggerThread::writeConsole(LoggingItem *item)
{
    if (m_quiet || (m_progress && item->level() > LOG_ERR))
        return false;
    if (!(item->type() & kLogMessage))
        return false;

    item->IncrRef();

    char line[2048];
    int len = 0;
    if (item->type() & kLogStdio)
    {
        len = snprintf(line, sizeof(line), "%s", item->messageChars());
    }
    else
    {
        char timestamp[32];
        time_t epoch = static_cast<time_t>(item->epoch());
        struct tm tm {};
        localtime_r(&epoch, &tm);
        strftime(timestamp, 21, "%Y-%m-%d %H:%M:%S", &tm);
        size_t used = strlen(timestamp);
        snprintf(timestamp + used, sizeof(timestamp) - used, ".%06u",
                 item->usec());
        len = snprintf(line, sizeof(line), "%s %c  %s\n", timestamp,
                       logLevelGetMark(item->level()), item->messageChars());
    }
    len = std::min<int>(len, sizeof(line) - 1);

    // One write per line, so that lines of several processes sharing the
    // console never interleave.
    if (len > 0)
    {
        ssize_t result = ::write(1, line, static_cast<size_t>(len));
        (void)result;
    }

    item->DecrRef();
    return true;
}

bool LoggerThread::drainQueue(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // A logger that does not run drains nothing: no point in waiting.
    while (!m_aborted && !logQueue.isEmpty() && isRunning() &&
           clock.elapsed() < timeoutMs)
    {
        m_waitNotEmpty->wakeAll();
        qint64 left = timeoutMs - clock.elapsed();
        if (left > 0)
            m_waitEmpty->wait(&logQueueMutex, static_cast<unsigned long>(left));
    }
    return logQueue.isEmpty();
}

void LoggerThread::stopLogging(void)
{
    {
        QMutexLocker qLock(&logQueueMutex);
        drainQueue(1000);
        m_aborted = true;
    }
    m_waitNotEmpty->wakeAll();
}

// Runs of one or two percent signs become two, so that a text used as the
// format prints as it stands (three signs print as two).
static QByteArray escapePercents(const char *text)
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

    QMutexLocker qLock(&logQueueMutex);
    logQueue.enqueue(item);

    if (logThread && logThreadFinished && !logThread->isRunning())
    {
        // The logger has ended on its own: the caller writes the console.
        while (!logQueue.isEmpty())
        {
            LoggingItem *next = logQueue.dequeue();
            qLock.unlock();
            logThread->dispatchItem(next);
            logThread->writeConsole(next);
            next->DecrRef();
            qLock.relock();
        }
    }
    else if (logThread && !logThreadFinished && (type & kLogFlush))
    {
        logThread->drainQueue(200000);
    }
}

void loggingRegisterThread(const QString &name)
{
    if (logThreadFinished)
        return;

    QMutexLocker qLock(&logQueueMutex);
    LoggingItem *item = LoggingItem::create(__FILE__, __FUNCTION__, __LINE__,
                                            LOG_DEBUG, kThreadRegister);
    if (item)
    {
        item->setThreadName(name);
        logQueue.enqueue(item);
    }
}

void loggingDeregisterThread(void)
{
    if (logThreadFinished)
        return;

    QMutexLocker qLock(&logQueueMutex);
    LoggingItem *item = LoggingItem::create(__FILE__, __FUNCTION__, __LINE__,
                                            LOG_DEBUG, kThreadDeregister);
    if (item)
        logQueue.enqueue(item);
}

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
