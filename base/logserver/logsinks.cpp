// The log server's sinks: log files and the database table.

#include "logserver/logsinks_p.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <QFileInfo>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSqlError>
#include <QWaitCondition>

#include "core/zorvcorecontext.h"
#include "database/msqlquery.h"
#include "database/zorvdb.h"
#include "logger/loggingitem.h"
#include "logging/verbosecontrol_p.h"
#include "logging/zorvlogging.h"

namespace
{
// Failed inserts of one row before the row is given up.
constexpr int kMaxInsertTries = 3;
// How long a stopping database writer goes on with its queue.
constexpr qint64 kStopDrainMs = 5000;
} // namespace

QMutex                       sinkByNameLock;
QMap<QString, LoggerBase *>  sinkByName;

LoggerBase::LoggerBase(const char *name)
  : QObject(nullptr)
{
    QMutexLocker locker(&sinkByNameLock);
    if (name)
        m_name = QByteArray(name);
    sinkByName.insert(QString::fromLocal8Bit(m_name), this);
}

template <typename Sink>
LoggerBase *LoggerBase::obtainSink(const QString &name, QMutex *mutex)
{
    LoggerBase *sink = sinkByName.value(name, nullptr);
    if (sink && qobject_cast<Sink *>(sink))
        return sink;

    mutex->unlock();
    sink = new Sink(name.toLocal8Bit().constData());
    mutex->lock();
    return sink;
}

LoggerBase::~LoggerBase()
{
    QMutexLocker locker(&sinkByNameLock);
    QString key = QString::fromLocal8Bit(m_name);
    // A later sink of the same name may have taken the entry.
    if (sinkByName.value(key) == this)
        sinkByName.remove(key);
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
    if (!acceptableName(filename))
    {
        LOG(VB_GENERAL, LOG_ERR, QString("Refusing to log to '%1': not a "
            "log file name in an existing directory").arg(filename));
        return nullptr;
    }
    return obtainSink<FileLogger>(filename, mutex);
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
    if (len >= static_cast<int>(sizeof(line)))
    {
        // Cut, but still a line: the next entry must not be glued onto it.
        len = sizeof(line) - 1;
        line[len - 1] = '\n';
    }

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
    return obtainSink<DatabaseLogger>(table, mutex);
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
    item->IncrRef();
    if (m_writer->push(item))
        return true;
    item->DecrRef();
    return false;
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
