// The log server: its socket thread, its forward thread and the table of
// clients with their sinks.

#include "logserver/loggingserver.h"
#include "logserver/loggingserver_p.h"

#include <atomic>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QHash>
#include <QMutexLocker>
#include <QStringList>
#include <QWaitCondition>

#include "logger/loggingitem.h"
#include "logger/loglink_p.h"
#include "logging/zorvlogging.h"
#include "logserver/logsinks_p.h"
#include "network/zorvzmq_p.h"
#include "threads/zorvsignalingtimer.h"

namespace
{

std::atomic<int> s_idleMs {300000};

// A client silent this many link seconds is expired.
constexpr qint64 kExpirySeconds = 6;

struct ClientRecord
{
    QList<LoggerBase *> sinks;
    qint64              lastSeen {0};
};

LogServerThread            *serverThread = nullptr;
std::atomic<LogForwardThread *> forwardThread {nullptr};
QMutex                      serverStartLock;
QWaitCondition              serverStarted;
std::atomic<bool>           serverStarting {true};
std::atomic<bool>           serverSetupOk {false};

QMutex                        inboxLock;
QWaitCondition                inboxNotEmpty;
QList<QList<QByteArray> *>    inbox;

QMutex                          clientTableLock;
QHash<QString, ClientRecord *>  clientTable;
QAtomicInt                      clientCount {0};

QMutex                               clientsBySinkLock;
QHash<LoggerBase *, QStringList *>   clientsBySink;

QMutex       expiryListLock;
QStringList  expiryList;

QString clientIdOf(const QList<QByteArray> &msg)
{
    return QString::fromLatin1(msg.at(0).toHex());
}

} // namespace

void logServerSetIdleMs(int ms)    { if (ms > 0) s_idleMs = ms; }

// ---- Start and stop ---------------------------------------------------

bool logServerStart(void)
{
    if (serverThread && serverThread->isRunning())
        return true;

    serverStarting = true;
    serverSetupOk = false;
    logLinkLocalServerStarting();
    if (!serverThread)
        serverThread = new LogServerThread();

    {
        QMutexLocker locker(&serverStartLock);
        serverThread->start(QThread::InheritPriority);
        serverStarted.wait(&serverStartLock);
    }
    MThread::msleep(10);

    // The thread of a failed set-up may still be on its way out.
    return serverThread && serverSetupOk && serverThread->isRunning();
}

void logServerStop(void)
{
    if (serverThread)
    {
        serverThread->stop();
        serverThread->wait();
    }

    QMutexLocker locker(&sinkByNameLock);
    for (LoggerBase *sink : qAsConst(sinkByName))
        sink->stopSink();
}

// ---- Server thread ----------------------------------------------------

LogServerThread::LogServerThread(void)
  : MThread("LogServer")
{
    moveToThread(qthread());
}

LogServerThread::~LogServerThread()
{
    stop();
    wait();
}

void LogServerThread::stop(void)
{
    // A quit that comes before the event loop is kept by the thread and
    // ends the loop as soon as it starts.
    quit();
}

void LogServerThread::run(void)
{
    RunProlog();
    serverStartLock.lock();
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");

    bool failed = false;
    try
    {
        auto *context = new nzmqt::PollingZMQContext(nullptr, 4);
        m_context = context;
        context->setInterval(100);
        context->start();

        m_router = m_context->createSocket(nzmqt::ZMQSocket::TYP_ROUTER,
                                           m_context);
        connect(m_router, &nzmqt::ZMQSocket::messageReceived,
                this, &LogServerThread::receivedMessage,
                Qt::QueuedConnection);
        // Loopback only: log items name files the server writes to.
        m_router->bindTo(QString("tcp://127.0.0.1:%1").arg(logLinkPort()));
        m_router->bindTo("inproc://mylogs");
    }
    catch (const nzmqt::ZMQException &e)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Exception during socket setup: %1").arg(e.what()));
        failed = true;
    }

    if (!failed)
    {
        auto *forward = new LogForwardThread();
        forwardThread = forward;
        forward->start(QThread::InheritPriority);
        connect(forward, &LogForwardThread::pingClient,
                this, &LogServerThread::pingClient, Qt::QueuedConnection);

        serverSetupOk = true;
        serverStarting = false;
        serverStartLock.unlock();
        serverStarted.wakeAll();
        logLinkLocalServerReady(m_context);

        m_pingTimer = new ZorvSignalingTimer(this, SLOT(checkHeartBeats()));
        m_pingTimer->start(logLinkSecondMs());
        exec();
    }

    if (m_pingTimer)
    {
        m_pingTimer->stop();
        delete m_pingTimer;
        m_pingTimer = nullptr;
    }
    if (m_router)
    {
        m_router->setLinger(0);
        m_router->close();
    }
    LogForwardThread *forward = forwardThread.exchange(nullptr);
    if (forward)
    {
        forward->stop();
        delete forward;
    }
    // The program's own logger must not take a context that is gone; a
    // logger still waiting for a server that failed is released.
    logLinkLocalServerReady(nullptr);
    delete m_context;   // its child, the router, goes with it
    m_context = nullptr;
    m_router = nullptr;

    // Forget the clients of this run: their sinks are gone with the
    // forward thread, and a later run starts afresh.
    {
        QMutexLocker tableLocker(&clientTableLock);
        QMutexLocker sinkLocker(&clientsBySinkLock);
        QMutexLocker expiryLocker(&expiryListLock);
        qDeleteAll(clientTable);
        clientTable.clear();
        qDeleteAll(clientsBySink);
        clientsBySink.clear();
        expiryList.clear();
        clientCount = 0;
    }
    {
        QMutexLocker locker(&inboxLock);
        for (QList<QByteArray> *msg : qAsConst(inbox))
            delete msg;
        inbox.clear();
    }

    RunEpilog();

    if (failed)
    {
        serverSetupOk = false;
        serverStarting = false;
        serverStartLock.unlock();
        serverStarted.wakeAll();
        QCoreApplication::processEvents();
    }
}

void LogServerThread::receivedMessage(const QList<QByteArray> &msg)
{
    auto *copy = new QList<QByteArray>(msg);
    QMutexLocker locker(&inboxLock);
    bool wasEmpty = inbox.isEmpty();
    inbox.append(copy);
    if (wasEmpty)
        inboxNotEmpty.wakeAll();
}

void LogServerThread::checkHeartBeats(void)
{
    QMutexLocker tableLocker(&clientTableLock);
    QMutexLocker expiryLocker(&expiryListLock);
    qint64 now = logLinkNow();

    for (auto it = clientTable.cbegin(); it != clientTable.cend(); ++it)
    {
        if (now - it.value()->lastSeen < kExpirySeconds)
            pingClient(it.key());
        else if (!expiryList.contains(it.key()))
            expiryList.append(it.key());   // once, however often it is found
    }
}

void LogServerThread::pingClient(const QString &clientId)
{
    if (!m_router)
        return;
    QList<QByteArray> ping;
    ping << QByteArray::fromHex(clientId.toLatin1()) << QByteArray();
    m_router->sendMessage(ping, nzmqt::ZMQSocket::SND_NOBLOCK);
}

// ---- Forward thread ---------------------------------------------------

LogForwardThread::LogForwardThread(void)
  : MThread("LogForward")
{
    moveToThread(qthread());
}

LogForwardThread::~LogForwardThread()
{
    m_stopRequested = true;
    wait();
}

void LogForwardThread::stop(void)
{
    m_stopRequested = true;
}

void LogForwardThread::run(void)
{
    RunProlog();
    connect(this, &LogForwardThread::incomingSigHup,
            this, &LogForwardThread::handleSigHup, Qt::QueuedConnection);

    m_idleTimer = new ZorvSignalingTimer(this, SLOT(shutdownTimerExpired()));
    LOG(VB_GENERAL, LOG_INFO, "Starting 5min shutdown timer");
    m_idleTimer->start(s_idleMs);

    while (!m_stopRequested)
    {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        inboxLock.lock();
        if (inbox.isEmpty() && !inboxNotEmpty.wait(&inboxLock, 90))
        {
            inboxLock.unlock();
            continue;
        }

        int count = 0;
        while (!inbox.isEmpty())
        {
            QList<QByteArray> *msg = inbox.takeFirst();
            inboxLock.unlock();
            forwardMessage(*msg);
            delete msg;
            if (++count % 128 == 0)
            {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                QCoreApplication::sendPostedEvents(nullptr,
                                                   QEvent::DeferredDelete);
            }
            inboxLock.lock();
        }
        inboxLock.unlock();
        expireClients();
    }

    if (m_idleTimer)
    {
        if (m_idleTimer->isActive())
            m_idleTimer->stop();
        delete m_idleTimer;
        m_idleTimer = nullptr;
    }

    QList<LoggerBase *> sinks;
    {
        QMutexLocker locker(&sinkByNameLock);
        sinks = sinkByName.values();
    }
    qDeleteAll(sinks);
    {
        // The records still name the sinks just deleted.
        QMutexLocker tableLocker(&clientTableLock);
        QMutexLocker sinkLocker(&clientsBySinkLock);
        for (ClientRecord *record : qAsConst(clientTable))
            record->sinks.clear();
        qDeleteAll(clientsBySink);
        clientsBySink.clear();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    RunEpilog();
}

void LogForwardThread::forwardMessage(const QList<QByteArray> &msg)
{
    if (msg.size() < 2)
        return;
    QString clientId = clientIdOf(msg);

    if (msg.at(1).isEmpty())
    {
        QMutexLocker locker(&clientTableLock);
        ClientRecord *record = clientTable.value(clientId, nullptr);
        if (record)
            record->lastSeen = logLinkNow();
        else
            emit pingClient(clientId);
        return;
    }

    // Decoded once here; every sink of the client writes this one item.
    LoggingItem *item = LoggingItem::create(msg.at(1));

    QList<LoggerBase *> sinks;
    {
        QMutexLocker locker(&clientTableLock);
        ClientRecord *record = clientTable.value(clientId, nullptr);
        if (record)
        {
            record->lastSeen = logLinkNow();
        }
        else
        {
            int count = ++clientCount;
            LOG(VB_GENERAL, LOG_INFO,
                QString("New Client: %1 (#%2)").arg(clientId).arg(count));

            if (count > 1 && m_idleTimer && m_idleTimer->isActive())
            {
                LOG(VB_GENERAL, LOG_INFO, "Aborting shutdown timer");
                m_idleTimer->stop();
            }

            record = new ClientRecord;
            record->sinks = sinksFor(clientId, item);
            record->lastSeen = logLinkNow();
            clientTable.insert(clientId, record);
        }
        sinks = record->sinks;
    }

    // Sinks are made and deleted on this thread only, so the copy stays
    // good without the table lock, which a slow database must not hold.
    for (LoggerBase *sink : qAsConst(sinks))
        sink->logmsg(item);
    item->DecrRef();
}

QList<LoggerBase *> LogForwardThread::sinksFor(const QString &clientId,
                                               const LoggingItem *item)
{
    QList<LoggerBase *> sinks;
    {
        QMutexLocker sinkLocker(&sinkByNameLock);
        LoggerBase *file = nullptr;
        LoggerBase *table = nullptr;
        if (!item->logFile().isEmpty())
            file = FileLogger::obtain(item->logFile(), &sinkByNameLock);
        if (!item->table().isEmpty())
            table = DatabaseLogger::obtain(item->table(), &sinkByNameLock);
        // Front first, as expiry visits them.
        for (LoggerBase *sink : {file, table})
        {
            if (sink)
                sinks.prepend(sink);
        }
    }

    QMutexLocker clientsLocker(&clientsBySinkLock);
    for (LoggerBase *sink : qAsConst(sinks))
    {
        QStringList *&ids = clientsBySink[sink];
        if (!ids)
            ids = new QStringList();
        ids->prepend(clientId);
    }
    return sinks;
}

void LogForwardThread::expireClients(void)
{
    QMutexLocker tableLocker(&clientTableLock);
    QMutexLocker clientsLocker(&clientsBySinkLock);
    QMutexLocker expiryLocker(&expiryListLock);

    while (!expiryList.isEmpty())
    {
        QString clientId = expiryList.takeFirst();
        ClientRecord *record = clientTable.take(clientId);
        if (!record)
            continue;   // already gone: counted once only

        int count = --clientCount;
        LOG(VB_GENERAL, LOG_INFO,
            QString("Expiring client %1 (#%2)").arg(clientId).arg(count));

        for (LoggerBase *sink : qAsConst(record->sinks))
        {
            QStringList *ids = clientsBySink.value(sink, nullptr);
            if (ids && ids->size() != 1)
            {
                ids->removeAll(clientId);
                continue;
            }
            clientsBySink.remove(sink);
            delete ids;
            delete sink;
        }
        delete record;
    }

    if (clientCount == 1 && m_idleTimer && !m_idleTimer->isActive())
    {
        LOG(VB_GENERAL, LOG_INFO, "Starting 5min shutdown timer");
        m_idleTimer->start(s_idleMs);
    }
}

void LogForwardThread::handleSigHup(void)
{
    // No hang-up signal on this platform: nothing asks for a reopen.
}

void LogForwardThread::shutdownTimerExpired(void)
{
    // A tick queued before the timer was stopped is stale.
    if (!m_idleTimer || !m_idleTimer->isActive())
        return;

    m_idleTimer->stop();
    delete m_idleTimer;
    m_idleTimer = nullptr;

    LOG(VB_GENERAL, LOG_INFO, "Shutting down because of idleness");
    MThread::msleep(500);
    QCoreApplication::quit();
}

