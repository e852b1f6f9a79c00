#ifndef LOGGINGSERVER_H
#define LOGGINGSERVER_H

// The log server of the log-server program and its sinks. Clients reach
// it over ZeroMQ (Part of the logger thread's link); the server keeps a
// table of clients and writes each client's items to the log file and the
// database table that its first item names.

#include <atomic>

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QElapsedTimer>

#include "threads/mthread.h"
#include "zorvbaseexp.h"

class LoggingItem;
class MSqlQuery;
class QWaitCondition;
class ZorvSignalingTimer;

namespace nzmqt
{
class ZMQContext;
class ZMQSocket;
}

// Starts the server in this process; true when its thread runs. A second
// call while it runs changes nothing.
ZBASE_PUBLIC bool logServerStart(void);
// Ends the server thread and stops every sink still present.
ZBASE_PUBLIC void logServerStop(void);
// For the logger thread of the log-server program: returns once the
// server thread has set up its sockets or failed to.
void waitForLogServer(void);
// The messaging context of the running server thread, or null.
nzmqt::ZMQContext *logServerContext(void);

// Knobs of the link between clients and server. The defaults are the
// system's; tests shrink them. Set them before logging or the server
// starts.
ZBASE_PUBLIC void logLinkSetPort(int port);
ZBASE_PUBLIC int  logLinkPort(void);
// Length in ms of the "second" of the heartbeat, expiry and relaunch rules.
ZBASE_PUBLIC void logLinkSetSecondMs(int ms);
ZBASE_PUBLIC int  logLinkSecondMs(void);
// Idle time after which the server program ends (5 minutes).
ZBASE_PUBLIC void logServerSetIdleMs(int ms);
// Now in whole link seconds since 1970.
ZBASE_PUBLIC qint64 logLinkNow(void);

// Receives client messages and pings its clients once a second.
class ZBASE_PUBLIC LogServerThread : public QObject, public MThread
{
    Q_OBJECT

  public:
    LogServerThread(void);
    ~LogServerThread() override;

    void run(void) override;
    void stop(void);
    nzmqt::ZMQContext *getZMQContext(void) { return m_context; }

  protected slots:
    void receivedMessage(const QList<QByteArray> &msg);
    void checkHeartBeats(void);
    void pingClient(const QString &clientId);

  private:
    nzmqt::ZMQContext  *m_context {nullptr};
    nzmqt::ZMQSocket   *m_router {nullptr};
    ZorvSignalingTimer *m_pingTimer {nullptr};
};

// Drains the inbox, registers and expires clients, makes the sinks and
// publishes each item to them.
class ZBASE_PUBLIC LogForwardThread : public QObject, public MThread
{
    Q_OBJECT

  public:
    LogForwardThread(void);
    ~LogForwardThread() override;

    void run(void) override;
    void stop(void);
    nzmqt::ZMQContext *getZMQContext(void) { return m_context; }

  signals:
    void incomingSigHup(void);
    void pingClient(const QString &clientId);

  protected slots:
    void handleSigHup(void);
    void shutdownTimerExpired(void);

  private:
    void forwardMessage(const QList<QByteArray> &msg);
    void expireClients(void);

    volatile bool       m_stopRequested {false};
    nzmqt::ZMQContext  *m_context {nullptr};
    nzmqt::ZMQSocket   *m_publisher {nullptr};
    ZorvSignalingTimer *m_idleTimer {nullptr};
};

// A writer of the server, registered under its name in the sink table.
class ZBASE_PUBLIC LoggerBase : public QObject
{
    Q_OBJECT

  public:
    explicit LoggerBase(const char *name);
    ~LoggerBase() override;

    virtual bool logmsg(LoggingItem *item) = 0;
    virtual void reopen(void) = 0;
    virtual void stopSink(void) {}
    virtual bool setupZMQSocket(void) = 0;

    QByteArray name(void) const { return m_name; }

  protected:
    // Whether the client that sent this published message is one of ours.
    bool isOwnClient(const QList<QByteArray> &msg);

    QByteArray m_name;
};

// Appends one text line per item to a file.
class ZBASE_PUBLIC FileLogger : public LoggerBase
{
    Q_OBJECT

  public:
    explicit FileLogger(const char *filename);
    ~FileLogger() override;

    // The sink for the file, made when needed; null when the name is not
    // an acceptable log file or the sink cannot subscribe. The caller
    // holds the sink table lock and the clients-by-sink lock.
    static LoggerBase *obtain(const QString &filename, QMutex *mutex);
    // Absolute, no "..", in an existing directory, named as the system
    // names its own log files.
    static bool acceptableName(const QString &filename);

    bool logmsg(LoggingItem *item) override;
    void reopen(void) override;
    bool setupZMQSocket(void) override;

  protected slots:
    void receivedMessage(const QList<QByteArray> &msg);

  private:
    bool              m_isOpen {false};
    int               m_descriptor {-1};
    nzmqt::ZMQSocket *m_subscriber {nullptr};
};

class DBLoggerThread;

// Inserts the items of its clients into a database table, through a
// writer thread of its own.
class ZBASE_PUBLIC DatabaseLogger : public LoggerBase
{
    Q_OBJECT

    friend class DBLoggerThread;

  public:
    explicit DatabaseLogger(const char *table);
    ~DatabaseLogger() override;

    // As FileLogger::obtain; only the table "logging" is accepted.
    static LoggerBase *obtain(const QString &table, QMutex *mutex);

    bool logmsg(LoggingItem *item) override;
    void reopen(void) override {}
    void stopSink(void) override;
    bool setupZMQSocket(void) override;

  protected slots:
    void receivedMessage(const QList<QByteArray> &msg);

  protected:
    bool insertItem(MSqlQuery *query, LoggingItem *item);
    bool prepareInsert(MSqlQuery *query);
    bool databaseUsable(void);
    static bool hasLoggingTable(const QString &table);

  private:
    DBLoggerThread   *m_writer {nullptr};
    QString           m_insertSql;
    bool              m_isOpen {false};
    std::atomic<bool> m_tableFound {false};
    bool              m_refusing {false};
    QElapsedTimer     m_refusingSince;
    QElapsedTimer     m_lastErrorReport;
    nzmqt::ZMQSocket *m_subscriber {nullptr};
};

// The writer thread of one database sink.
class ZBASE_PUBLIC DBLoggerThread : public MThread
{
  public:
    explicit DBLoggerThread(DatabaseLogger *sink);
    ~DBLoggerThread() override;

    void run(void) override;
    bool push(LoggingItem *item);
    bool isBacklogged(void);
    void requestStop(void);
    int queued(void);

  private:
    DatabaseLogger         *m_sink {nullptr};
    QMutex                  m_itemsLock;
    QQueue<LoggingItem *>  *m_items {nullptr};
    QWaitCondition         *m_itemsWake {nullptr};
    bool                    m_stopping {false};
};

#endif // LOGGINGSERVER_H
