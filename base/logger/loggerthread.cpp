// The logger thread: drains the log queue, writes the console and feeds
// the link to the log server.

#include "logger/loggerthread_p.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QWaitCondition>

#include "logger/loggingitem.h"
#include "logger/loggingitem_p.h"
#include "logger/loglink.h"
#include "logger/loglink_p.h"
#include "logger/logqueue_p.h"
#include "logging/verbosecontrol.h"
#include "logging/verbosecontrol_p.h"
#include "logging/zorvlogging.h"
#include "network/zorvzmq_p.h"
#include "system/zorvdirs.h"
#include "system/zorvsystemlegacy.h"
#include "threads/zorvsignalingtimer.h"

namespace
{
std::atomic<bool> debugRegistration {false};
// Set while the server is launched from the heartbeat, so that two ticks
// within the same second launch it once.
bool              relaunchGuard = false;
// Console lines are gathered up to this size before they are written.
constexpr int     kConsoleChunk = 64 * 1024;
constexpr int     kLineMax = 2048;
// How long the logger lets items gather after a batch before it looks
// again; short enough that a console stays live.
constexpr unsigned kGatherMicroseconds = 500;
} // namespace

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
    m_pid(getpid()),
    m_appnameBytes(m_appname.toLocal8Bit()),
    m_tablenameBytes(table.toLocal8Bit()),
    m_filenameBytes(filename.toLocal8Bit())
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

    // Everything queued is taken at once: producers then append to an
    // empty queue while this thread works through the batch.
    std::vector<LoggingItem *> batch;
    bool gatherNext = false;
    int quietPasses = 0;
    QMutexLocker qLock(&logQueueMutex);
    while (!m_aborted || !logQueue.empty())
    {
        qLock.unlock();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qLock.relock();

        if (logQueue.empty())
        {
            m_waitEmpty->wakeAll();
            // Right after a batch, more is likely on its way: a short nap
            // lets it gather, where sleeping until woken would cost the
            // next producer a wake-up call for every item or two.
            if (gatherNext)
            {
                gatherNext = false;
                qLock.unlock();
                usleep(kGatherMicroseconds);
                qLock.relock();
                continue;
            }
            // Producers wake us; the time limit keeps the link's timers
            // and socket messages going while nothing is logged.
            m_sleeping = true;
            bool woken = m_waitNotEmpty->wait(qLock.mutex(), 100);
            m_sleeping = false;
            // After a quiet second the memory of a past burst goes back.
            if (woken)
                quietPasses = 0;
            else if (++quietPasses == 10)
            {
                // The queue is empty here: both vectors give back what a
                // burst made them grow to.
                std::vector<LoggingItem *>().swap(logQueue);
                std::vector<LoggingItem *>().swap(batch);
                qLock.unlock();
                LoggingItem::trimPool();
                qLock.relock();
            }
            continue;
        }

        batch.swap(logQueue);
        m_batchInFlight = true;
        quietPasses = 0;
        qLock.unlock();

        handleBatch(batch);
        batch.clear();
        gatherNext = true;

        qLock.relock();
        m_batchInFlight = false;
    }
    // A producer flushing while the loop ended must not wait for a pass
    // that never comes.
    m_waitEmpty->wakeAll();
    qLock.unlock();
    logThreadFinished = true;

    teardownLink();
    RunEpilog();
}

void LoggerThread::itemQueued(void)
{
    // One wake-up is enough: the logger takes everything queued by then.
    if (m_sleeping)
    {
        m_waitNotEmpty->wakeOne();
        m_sleeping = false;
    }
}

bool LoggerThread::setupLink(void)
{
    try
    {
        if (m_noServer)
        {
            // The server's own logger: the in-process endpoint is reachable
            // only through the context that bound it.
            m_zmqContext = logLinkWaitForLocalServer();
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
    // A link that refuses an item (no server, or one that is behind) will
    // refuse the rest of the batch too: they are dropped without being
    // encoded, and the next batch tries again.
    if (m_linkRefused)
        return;
    if (!m_zmqSocket->sendMessage(item->toJson(),
                                  nzmqt::ZMQSocket::SND_NOBLOCK))
        m_linkRefused = true;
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
    item->m_pid = m_pid;
    if (item->m_threadName.isEmpty())
        item->m_threadName = item->registeredThreadName();
    item->m_appName = m_appnameBytes;
    item->m_table = m_tablenameBytes;
    item->m_logFile = m_filenameBytes;
    item->m_facility = m_facility;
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

bool LoggerThread::consoleWanted(const LoggingItem *item) const
{
    if (m_quiet || (m_progress && item->level() > LOG_ERR))
        return false;
    return (item->type() & kLogMessage) != 0;
}

int LoggerThread::consoleLine(LoggingItem *item, char *line)
{
    const char *message = item->messageChars();
    if (item->type() & kLogStdio)
    {
        int len = static_cast<int>(strnlen(message, kLineMax - 1));
        memcpy(line, message, static_cast<size_t>(len));
        return len;
    }

    // Local time to the second, converted once per second of items.
    if (item->epoch() != m_stampEpoch)
    {
        time_t epoch = static_cast<time_t>(item->epoch());
        struct tm tm {};
        localtime_r(&epoch, &tm);
        strftime(m_stampText, 21, "%Y-%m-%d %H:%M:%S", &tm);
        m_stampEpoch = item->epoch();
    }

    // The level's mark, looked up again only when the level changes.
    if (item->level() != m_markLevel)
    {
        m_mark = logLevelGetMark(item->level());
        m_markLevel = item->level();
    }

    // "<time>.<usec, at least six digits> <mark>  ", written by hand: a
    // format call for it cost as much as the rest of the line.
    char head[48];
    size_t stampLen = strlen(m_stampText);
    memcpy(head, m_stampText, stampLen);
    int headLen = static_cast<int>(stampLen);
    head[headLen++] = '.';
    char digits[12];
    int count = 0;
    for (uint usec = item->usec(); usec || count < 6; usec /= 10)
        digits[count++] = static_cast<char>('0' + usec % 10);
    while (count)
        head[headLen++] = digits[--count];
    head[headLen++] = ' ';
    head[headLen++] = m_mark;
    head[headLen++] = ' ';
    head[headLen++] = ' ';

    // "<time> <mark>  <message>\n", cut to 2047 bytes like a bounded
    // format would cut it.
    int len = headLen;
    memcpy(line, head, static_cast<size_t>(headLen));
    size_t room = static_cast<size_t>(kLineMax - 1 - len);
    size_t msgLen = strnlen(message, room + 1);
    if (msgLen > room)
        msgLen = room;
    memcpy(line + len, message, msgLen);
    len += static_cast<int>(msgLen);
    if (len < kLineMax - 1)
        line[len++] = '\n';
    return len;
}

bool LoggerThread::writeConsole(LoggingItem *item)
{
    if (!consoleWanted(item))
        return false;

    item->IncrRef();
    char line[kLineMax];
    int len = consoleLine(item, line);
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

void LoggerThread::flushConsole(void)
{
    // Whole lines only, so that several processes sharing the console
    // still never interleave inside a line.
    const char *data = m_console.constData();
    size_t left = static_cast<size_t>(m_console.size());
    while (left > 0)
    {
        ssize_t done = ::write(1, data, left);
        if (done <= 0)
            break;
        data += done;
        left -= static_cast<size_t>(done);
    }
    m_console.resize(0);
}

void LoggerThread::handleBatch(const std::vector<LoggingItem *> &batch)
{
    m_linkRefused = false;
    char line[kLineMax];
    for (LoggingItem *item : batch)
    {
        stampItem(item);
        dispatchItem(item);
        int len = consoleWanted(item) ? consoleLine(item, line) : 0;
        if (len > 0 && (item->type() & kLogStdio))
        {
            // A bare text has no line end: it goes out on its own.
            flushConsole();
            ssize_t result = ::write(1, line, static_cast<size_t>(len));
            (void)result;
        }
        else if (len > 0)
        {
            if (m_console.size() + len > kConsoleChunk)
                flushConsole();
            m_console.append(line, len);
        }
        item->DecrRef();
    }
    flushConsole();
}

bool LoggerThread::drainQueue(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    // A logger that does not run drains nothing: no point in waiting.
    while (!m_aborted && (!logQueue.empty() || m_batchInFlight) &&
           isRunning() && clock.elapsed() < timeoutMs)
    {
        m_waitNotEmpty->wakeAll();
        qint64 left = timeoutMs - clock.elapsed();
        if (left > 0)
            m_waitEmpty->wait(&logQueueMutex, static_cast<unsigned long>(left));
    }
    return logQueue.empty() && !m_batchInFlight;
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

