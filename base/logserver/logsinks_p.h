#ifndef LOGSINKS_P_H
#define LOGSINKS_P_H

// The writers of the log server: one per log file and one per database
// table, shared by every client that names it. The forward thread makes
// them, hands them their clients' items and deletes them.

#include <atomic>

#include <QByteArray>
#include <QElapsedTimer>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QQueue>
#include <QString>

#include "threads/mthread.h"
#include "zorvbaseexp.h"

class LoggerBase;
class LoggingItem;
class MSqlQuery;
class QWaitCondition;

// Every sink under its name; the sinks add and remove themselves.
extern QMutex                       sinkByNameLock;
extern QMap<QString, LoggerBase *>  sinkByName;

// A writer of the server, registered under its name in the sink table.
class ZBASE_PUBLIC LoggerBase : public QObject
{
    Q_OBJECT

  public:
    explicit LoggerBase(const char *name);
    ~LoggerBase() override;

    // Writes one item; true when the sink took it. A sink that keeps the
    // item beyond the call takes a reference of its own.
    virtual bool logmsg(LoggingItem *item) = 0;
    virtual void reopen(void) = 0;
    virtual void stopSink(void) {}

    QByteArray name(void) const { return m_name; }

  protected:
    // The sink of this kind under name, made when there is none. The
    // caller holds mutex, the sink table lock; it is released while a
    // sink is made, since a sink's constructor takes it.
    template <typename Sink>
    static LoggerBase *obtainSink(const QString &name, QMutex *mutex);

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
    // an acceptable log file. The caller holds the sink table lock.
    static LoggerBase *obtain(const QString &filename, QMutex *mutex);
    // Absolute, no "..", in an existing directory, named as the system
    // names its own log files.
    static bool acceptableName(const QString &filename);

    bool logmsg(LoggingItem *item) override;
    void reopen(void) override;

  private:
    bool m_isOpen {false};
    int  m_descriptor {-1};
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
};

// The writer thread of one database sink.
class ZBASE_PUBLIC DBLoggerThread : public MThread
{
  public:
    explicit DBLoggerThread(DatabaseLogger *sink);
    ~DBLoggerThread() override;

    void run(void) override;
    // Takes over one reference of the item; false when stopping.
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

#endif // LOGSINKS_P_H
