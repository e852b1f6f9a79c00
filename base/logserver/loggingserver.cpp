#include "logserver/loggingserver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>
#include <QWaitCondition>

#include "logger/loggerthread_p.h"
#include "logger/loggingitem.h"
#include "database/msqlquery.h"
#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "threads/zorvsignalingtimer.h"
#include "network/zorvzmq_p.h"

namespace
{

std::atomic<int> s_linkPort {35327};
std::atomic<int> s_linkSecondMs {1000};
std::atomic<int> s_idleMs {300000};

// A client silent this many link seconds is expired.
constexpr qint64 kExpirySeconds = 6;
// Failed inserts of one row before the row is given up.
constexpr int kMaxInsertTries = 3;
// How long a stopping database writer goes on with its queue.
constexpr qint64 kStopDrainMs = 5000;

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

QMutex                       sinkByNameLock;
QMap<QString, LoggerBase *>  sinkByName;

QString clientIdOf(const QList<QByteArray> &msg)
{
    return QString::fromLatin1(msg.at(0).toHex());
}

} // namespace

void logLinkSetPort(int port)      { s_linkPort = port; }
int  logLinkPort(void)             { return s_linkPort; }
void logLinkSetSecondMs(int ms)    { if (ms > 0) s_linkSecondMs = ms; }
int  logLinkSecondMs(void)         { return s_linkSecondMs; }
void logServerSetIdleMs(int ms)    { if (ms > 0) s_idleMs = ms; }

qint64 logLinkNow(void)
{
    if (s_linkSecondMs == 1000)
    {
        qlonglong epoch = 0;
        uint usec = 0;
        logTimeStamp(&epoch, &usec);
        return epoch;
    }
    return QDateTime::currentMSecsSinceEpoch() / s_linkSecondMs;
}

// ---- Start and stop ---------------------------------------------------

bool logServerStart(void)
{
    if (serverThread && serverThread->isRunning())
        return true;

    serverStarting = true;
    serverSetupOk = false;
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

void waitForLogServer(void)
{
    QMutexLocker locker(&serverStartLock);
    while (!serverStarted.wait(&serverStartLock, 100))
    {
        if (!serverStarting)
            break;
    }
}

nzmqt::ZMQContext *logServerContext(void)
{
    return serverThread ? serverThread->getZMQContext() : nullptr;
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
    qRegisterMetaType<QList<QByteArray>>("QList<QByteArray>");

    try
    {
        auto *context = new nzmqt::PollingZMQContext(nullptr, 4);
        m_context = context;
        context->start();
        m_publisher = m_context->createSocket(nzmqt::ZMQSocket::TYP_PUB, this);
        m_publisher->bindTo("inproc://loggers");
    }
    catch (const nzmqt::ZMQException &e)
    {
        // Clients are still tracked; nothing reaches a sink.
        LOG(VB_GENERAL, LOG_ERR,
            QString("Exception during socket setup: %1").arg(e.what()));
        delete m_publisher;
        m_publisher = nullptr;
    }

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

    if (m_publisher)
    {
        m_publisher->setLinger(0);
        m_publisher->close();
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
    // Deferred deletions of the sinks' sockets, before the context goes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    delete m_publisher;
    m_publisher = nullptr;
    delete m_context;
    m_context = nullptr;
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

    QMutexLocker locker(&clientTableLock);
    ClientRecord *record = clientTable.value(clientId, nullptr);
    if (record)
    {
        record->lastSeen = logLinkNow();
    }
    else
    {
        LoggingItem *item = LoggingItem::create(msg.at(1));
        int count = ++clientCount;
        LOG(VB_GENERAL, LOG_INFO,
            QString("New Client: %1 (#%2)").arg(clientId).arg(count));

        if (count > 1 && m_idleTimer && m_idleTimer->isActive())
        {
            LOG(VB_GENERAL, LOG_INFO, "Aborting shutdown timer");
            m_idleTimer->stop();
        }

        QMutexLocker sinkLocker(&sinkByNameLock);
        QMutexLocker clientsLocker(&clientsBySinkLock);
        QList<LoggerBase *> sinks;

        auto addSink = [&](LoggerBase *sink)
        {
            if (!sink)
                return;
            QStringList *ids = clientsBySink.value(sink, nullptr);
            if (ids)
                ids->prepend(clientId);
            sinks.prepend(sink);
        };
        if (!item->logFile().isEmpty())
            addSink(FileLogger::obtain(item->logFile(), &sinkByNameLock));
        if (!item->table().isEmpty())
            addSink(DatabaseLogger::obtain(item->table(), &sinkByNameLock));

        record = new ClientRecord;
        record->sinks = sinks;
        record->lastSeen = logLinkNow();
        clientTable.insert(clientId, record);

        clientsLocker.unlock();
        sinkLocker.unlock();
        item->DecrRef();
    }

    if (m_publisher)
        m_publisher->sendMessage(msg, nzmqt::ZMQSocket::SND_NOBLOCK);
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

// ---- Sinks ------------------------------------------------------------

LoggerBase::LoggerBase(const char *name)
  : QObject(nullptr)
{
    QMutexLocker locker(&sinkByNameLock);
    if (name)
        m_name = QByteArray(name);
    sinkByName.insert(QString::fromLocal8Bit(m_name), this);
}

LoggerBase::~LoggerBase()
{
    QMutexLocker locker(&sinkByNameLock);
    QString key = QString::fromLocal8Bit(m_name);
    // A later sink of the same name may have taken the entry.
    if (sinkByName.value(key) == this)
        sinkByName.remove(key);
}

bool LoggerBase::isOwnClient(const QList<QByteArray> &msg)
{
    if (msg.size() < 2)
        return false;
    QString clientId = clientIdOf(msg);
    QMutexLocker locker(&clientsBySinkLock);
    QStringList *ids = clientsBySink.value(this, nullptr);
    return ids && ids->contains(clientId);
}

// Subscribes a sink to the forward thread's published items.
static nzmqt::ZMQSocket *makeSubscriber(QObject *sink, const char *slot)
{
    LogForwardThread *forward = forwardThread;
    nzmqt::ZMQContext *context = forward ? forward->getZMQContext() : nullptr;
    if (!context)
        throw nzmqt::ZMQException(std::string("no log forwarding context"));

    nzmqt::ZMQSocket *socket =
        context->createSocket(nzmqt::ZMQSocket::TYP_SUB, sink);
    try
    {
        QObject::connect(socket,
                         SIGNAL(messageReceived(const QList<QByteArray>&)),
                         sink, slot, Qt::QueuedConnection);
        socket->subscribeTo(QByteArray());
        socket->connectTo("inproc://loggers");
    }
    catch (...)
    {
        delete socket;
        throw;
    }
    return socket;
}

static void releaseSubscriber(nzmqt::ZMQSocket *socket, QObject *sink)
{
    try
    {
        socket->unsubscribeFrom(QByteArray());
        socket->setLinger(0);
    }
    catch (const nzmqt::ZMQException &)
    {
        // Closing is all that matters now.
    }
    QObject::disconnect(socket, nullptr, sink, nullptr);
    socket->close();
    socket->deleteLater();
}

// ---- File sink

FileLogger::FileLogger(const char *filename)
  : LoggerBase(filename)
{
    m_descriptor = ::open(filename, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC,
                          0664);
    m_isOpen = m_descriptor >= 0;
    LOG(VB_GENERAL, LOG_INFO, QString("Added logging to %1")
        .arg(QString::fromLocal8Bit(filename)));
}

FileLogger::~FileLogger()
{
    if (m_isOpen)
    {
        LOG(VB_GENERAL, LOG_INFO, QString("Removed logging to %1")
            .arg(QString::fromLocal8Bit(m_name)));
        ::close(m_descriptor);
        m_descriptor = -1;
        m_isOpen = false;
    }
    if (m_subscriber)
    {
        releaseSubscriber(m_subscriber, this);
        m_subscriber = nullptr;
    }
}

bool FileLogger::acceptableName(const QString &filename)
{
    static const QRegularExpression kOwnName(
        "^[^/]+\\.[0-9]{14}\\.[0-9]+\\.log$");

    if (!filename.startsWith('/'))
        return false;
    if (filename.split('/').contains(".."))
        return false;
    QFileInfo info(filename);
    if (!kOwnName.match(info.fileName()).hasMatch())
        return false;
    return QFileInfo(info.path()).isDir();
}

LoggerBase *FileLogger::obtain(const QString &filename, QMutex *mutex)
{
    LoggerBase *sink = sinkByName.value(filename, nullptr);
    if (sink && qobject_cast<FileLogger *>(sink))
        return sink;

    if (!acceptableName(filename))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Refusing to log to '%1': not a "
            "log file name in an existing directory").arg(filename));
        return nullptr;
    }

    mutex->unlock();
    sink = new FileLogger(filename.toLocal8Bit().constData());
    mutex->lock();

    if (!sink->setupZMQSocket())
    {
        mutex->unlock();
        delete sink;
        mutex->lock();
        return nullptr;
    }
    clientsBySink.insert(sink, new QStringList());
    return sink;
}

bool FileLogger::setupZMQSocket(void)
{
    try
    {
        m_subscriber = makeSubscriber(
            this, SLOT(receivedMessage(const QList<QByteArray>&)));
    }
    catch (const nzmqt::ZMQException &e)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Exception during socket setup: %1").arg(e.what()));
        m_subscriber = nullptr;
        return false;
    }
    return true;
}

void FileLogger::receivedMessage(const QList<QByteArray> &msg)
{
    if (!isOwnClient(msg))
        return;
    LoggingItem *item = LoggingItem::create(msg.at(1));
    logmsg(item);
    item->DecrRef();
}

void FileLogger::reopen(void)
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = ::open(m_name.constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0664);
    m_isOpen = m_descriptor >= 0;
    LOG(VB_GENERAL, LOG_INFO, QString("Rolled logging on %1")
        .arg(QString::fromLocal8Bit(m_name)));
}

bool FileLogger::logmsg(LoggingItem *item)
{
    if (!m_isOpen)
        return false;

    char timestamp[22];
    char usec[9];
    time_t epoch = static_cast<time_t>(item->epoch());
    struct tm tm {};
    localtime_r(&epoch, &tm);
    strftime(timestamp, sizeof(timestamp), "%Y-%m-%d %H:%M:%S", &tm);
    snprintf(usec, sizeof(usec), ".%06u", item->usec());

    char mark = logLevelGetMark(item->level());

    char line[2048];
    int len = 0;
    if (item->tid() != 0)
    {
        len = snprintf(line, sizeof(line),
                       "%s%s %c [%d/%" PRId64 "] %s %s:%d (%s) - %s\n",
                       timestamp, usec, mark, item->pid(),
                       static_cast<int64_t>(item->tid()),
                       item->threadNameChars(), item->fileChars(),
                       item->line(), item->functionChars(),
                       item->messageChars());
    }
    else
    {
        len = snprintf(line, sizeof(line),
                       "%s%s %c [%d] %s %s:%d (%s) - %s\n",
                       timestamp, usec, mark, item->pid(),
                       item->threadNameChars(), item->fileChars(),
                       item->line(), item->functionChars(),
                       item->messageChars());
    }
    if (len < 0)
        return false;
    len = std::min<int>(len, sizeof(line) - 1);

    if (::write(m_descriptor, line, static_cast<size_t>(len)) == -1)
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Closed Log output on fd %1 due to "
                                         "errors").arg(m_descriptor));
        m_isOpen = false;
        ::close(m_descriptor);
        m_descriptor = -1;
        return false;
    }
    return true;
}

// ---- Database sink

DatabaseLogger::DatabaseLogger(const char *table)
  : LoggerBase(table)
{
    // The name is an identifier here: only "logging" comes from clients.
    m_insertSql = QString(
        "INSERT INTO `%1` (host, application, pid, tid, thread, filename, "
        "line, function, msgtime, level, message) VALUES (:HOST, :APP, :PID, "
        ":TID, :THREAD, :FILENAME, :LINE, :FUNCTION, :MSGTIME, :LEVEL, "
        ":MESSAGE);").arg(QString::fromLocal8Bit(table));

    LOG(VB_GENERAL, LOG_INFO, QString("Added database logging to table %1")
        .arg(QString::fromLocal8Bit(table)));

    m_writer = new DBLoggerThread(this);
    m_writer->start(QThread::InheritPriority);
    m_isOpen = true;
    m_refusing = false;
}

DatabaseLogger::~DatabaseLogger()
{
    LOG(VB_GENERAL, LOG_INFO, "Removing database logging");
    DatabaseLogger::stopSink();
    if (m_subscriber)
    {
        releaseSubscriber(m_subscriber, this);
        m_subscriber = nullptr;
    }
}

LoggerBase *DatabaseLogger::obtain(const QString &table, QMutex *mutex)
{
    // Clients name the table; anything but the system's own could reach
    // other tables.
    if (table != "logging")
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Refusing database logging to table '%1'").arg(table));
        return nullptr;
    }

    LoggerBase *sink = sinkByName.value(table, nullptr);
    if (sink && qobject_cast<DatabaseLogger *>(sink))
        return sink;

    mutex->unlock();
    sink = new DatabaseLogger(table.toLocal8Bit().constData());
    mutex->lock();

    if (!sink->setupZMQSocket())
    {
        mutex->unlock();
        delete sink;
        mutex->lock();
        return nullptr;
    }
    clientsBySink.insert(sink, new QStringList());
    return sink;
}

bool DatabaseLogger::setupZMQSocket(void)
{
    try
    {
        m_subscriber = makeSubscriber(
            this, SLOT(receivedMessage(const QList<QByteArray>&)));
    }
    catch (const nzmqt::ZMQException &e)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Exception during socket setup: %1").arg(e.what()));
        m_subscriber = nullptr;
        return false;
    }
    return true;
}

void DatabaseLogger::stopSink(void)
{
    if (m_writer)
    {
        m_writer->requestStop();
        m_writer->wait();
        delete m_writer;
        m_writer = nullptr;
    }
}

void DatabaseLogger::receivedMessage(const QList<QByteArray> &msg)
{
    if (!isOwnClient(msg))
        return;
    LoggingItem *item = LoggingItem::create(msg.at(1));
    if (!logmsg(item))
        item->DecrRef();
}

bool DatabaseLogger::logmsg(LoggingItem *item)
{
    if (!m_writer)
        return false;

    if (!m_writer->isRunning())
    {
        m_refusing = true;
        m_refusingSince.start();
    }

    if (!m_refusing && m_writer->isBacklogged())
    {
        m_refusing = true;
        m_refusingSince.start();
        LOG(VB_GENERAL, LOG_CRIT,
            "Disabling DB Logging: too many messages queued");
        return false;
    }

    if (m_refusing && m_refusingSince.elapsed() > 1000)
    {
        if (databaseUsable() && !m_writer->isBacklogged())
        {
            m_refusing = false;
            LOG(VB_GENERAL, LOG_CRIT, "Reenabling DB Logging");
        }
    }

    if (m_refusing)
        return false;
    return m_writer->push(item);
}

bool DatabaseLogger::databaseUsable(void)
{
    ZorvDB *db = GetZorvDB();
    if (!db || !db->HaveValidDatabase())
        return false;
    if (!m_tableFound)
        m_tableFound = hasLoggingTable(QString::fromLocal8Bit(m_name));
    return m_tableFound;
}

bool DatabaseLogger::hasLoggingTable(const QString &table)
{
    MSqlQuery query(MSqlQuery::InitCon());
    if (!query.isConnected())
        return false;
    if (!query.prepare(
            "SELECT INFORMATION_SCHEMA.COLUMNS.COLUMN_NAME "
            "  FROM INFORMATION_SCHEMA.COLUMNS "
            " WHERE INFORMATION_SCHEMA.COLUMNS.TABLE_SCHEMA = "
            "       DATABASE() "
            "   AND INFORMATION_SCHEMA.COLUMNS.TABLE_NAME = "
            "       :TABLENAME "
            "   AND INFORMATION_SCHEMA.COLUMNS.COLUMN_NAME = "
            "       :COLUMNNAME;"))
        return false;
    query.bindValue(":TABLENAME", table);
    query.bindValue(":COLUMNNAME", "function");
    return query.exec() && query.next();
}

bool DatabaseLogger::prepareInsert(MSqlQuery *query)
{
    if (!query->prepare(m_insertSql))
        return false;
    query->bindValue(":HOST",
                     gCoreContext ? gCoreContext->GetHostName() : QString());
    return true;
}

bool DatabaseLogger::insertItem(MSqlQuery *query, LoggingItem *item)
{
    char timestamp[22];
    time_t epoch = static_cast<time_t>(item->epoch());
    struct tm tm {};
    localtime_r(&epoch, &tm);
    strftime(timestamp, sizeof(timestamp), "%Y-%m-%d %H:%M:%S", &tm);

    // The texts are the sender's 8-bit local text; decoded as such, so
    // that the database gets characters and not their bytes.
    query->bindValue(":TID", static_cast<qlonglong>(item->tid()));
    query->bindValue(":THREAD", QString::fromLocal8Bit(item->threadNameChars()));
    query->bindValue(":FILENAME", QString::fromLocal8Bit(item->fileChars()));
    query->bindValue(":LINE", item->line());
    query->bindValue(":FUNCTION", QString::fromLocal8Bit(item->functionChars()));
    query->bindValue(":MSGTIME", QString::fromLatin1(timestamp));
    query->bindValue(":LEVEL", item->level());
    query->bindValue(":MESSAGE", QString::fromLocal8Bit(item->messageChars()));
    query->bindValue(":APP", QString::fromLocal8Bit(item->appName().toLatin1()));
    query->bindValue(":PID", item->pid());

    if (query->exec())
        return true;

    QSqlError err = query->lastError();
    QString native = err.nativeErrorCode();
    int number = native.isEmpty() ? -1 : native.toInt();
    bool quietConnectionError =
        err.type() == QSqlError::ConnectionError && number == -1;
    if (!quietConnectionError &&
        (!m_lastErrorReport.isValid() || m_lastErrorReport.elapsed() > 1000))
    {
        ZorvDB::DBError("DBLogging", *query);
        m_lastErrorReport.start();
    }
    return false;
}

// ---- Database writer

DBLoggerThread::DBLoggerThread(DatabaseLogger *sink)
  : MThread("DBLogger"),
    m_sink(sink),
    m_items(new QQueue<LoggingItem *>),
    m_itemsWake(new QWaitCondition)
{
}

DBLoggerThread::~DBLoggerThread()
{
    requestStop();
    wait();

    QMutexLocker locker(&m_itemsLock);
    for (LoggingItem *item : qAsConst(*m_items))
    {
        if (item)
            item->DecrRef();
    }
    delete m_items;
    m_items = nullptr;
    delete m_itemsWake;
    m_itemsWake = nullptr;
}

bool DBLoggerThread::push(LoggingItem *item)
{
    QMutexLocker locker(&m_itemsLock);
    if (m_stopping)
        return false;
    m_items->enqueue(item);
    return true;
}

bool DBLoggerThread::isBacklogged(void)
{
    QMutexLocker locker(&m_itemsLock);
    return m_items->size() >= 1000;
}

int DBLoggerThread::queued(void)
{
    QMutexLocker locker(&m_itemsLock);
    return m_items->size();
}

void DBLoggerThread::requestStop(void)
{
    QMutexLocker locker(&m_itemsLock);
    m_stopping = true;
    m_itemsWake->wakeAll();
}

void DBLoggerThread::run(void)
{
    RunProlog();

    for (;;)
    {
        {
            QMutexLocker locker(&m_itemsLock);
            if (m_stopping)
                break;
        }
        if (gCoreContext && m_sink->databaseUsable())
            break;
        QMutexLocker locker(&m_itemsLock);
        if (!m_stopping)
            m_itemsWake->wait(&m_itemsLock, 100);
    }

    m_itemsLock.lock();
    if (!m_stopping)
    {
        m_itemsLock.unlock();
        auto *query = new MSqlQuery(MSqlQuery::InitCon());
        m_sink->prepareInsert(query);
        m_itemsLock.lock();

        QElapsedTimer stopClock;
        int failures = 0;
        while (!m_stopping || !m_items->isEmpty())
        {
            if (m_stopping)
            {
                // A database that stays away must not hold up the stop.
                if (!stopClock.isValid())
                    stopClock.start();
                else if (stopClock.elapsed() > kStopDrainMs)
                {
                    LOG(VB_GENERAL, LOG_WARNING,
                        QString("DBLogging: giving up %1 queued messages")
                            .arg(m_items->size()));
                    break;
                }
            }

            if (m_items->isEmpty())
            {
                m_itemsWake->wait(&m_itemsLock, 100);
                continue;
            }

            LoggingItem *item = m_items->dequeue();
            if (!item)
                continue;
            if (item->messageChars()[0] == '\0')
            {
                item->DecrRef();
                continue;
            }

            m_itemsLock.unlock();
            bool ok = m_sink->insertItem(query, item);
            QSqlError::ErrorType errType = ok ? QSqlError::NoError
                                              : query->lastError().type();
            m_itemsLock.lock();

            if (ok)
            {
                failures = 0;
                item->DecrRef();
                continue;
            }

            // A row the database refuses is given up after a few tries;
            // a lost connection is waited out.
            if (errType != QSqlError::ConnectionError &&
                ++failures >= kMaxInsertTries)
            {
                LOG(VB_GENERAL, LOG_ERR, QString("DBLogging: dropping a "
                    "message after %1 failed inserts").arg(failures));
                failures = 0;
                item->DecrRef();
                continue;
            }

            m_items->prepend(item);
            m_itemsWake->wait(&m_itemsLock, 100);
            m_itemsLock.unlock();
            delete query;
            query = new MSqlQuery(MSqlQuery::InitCon());
            m_sink->prepareInsert(query);
            m_itemsLock.lock();
        }
        m_itemsLock.unlock();
        delete query;
    }
    else
    {
        m_itemsLock.unlock();
    }

    RunEpilog();
}
