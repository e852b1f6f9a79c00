#ifndef LOGGERTHREAD_P_H
#define LOGGERTHREAD_P_H

// The logger thread and the logging state shared inside libzorvbase. Not
// for use outside the logging code.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include "threads/mthread.h"

class LoggingItem;
class QWaitCondition;
class ZorvSignalingTimer;

namespace nzmqt
{
class ZMQContext;
class ZMQSocket;
}

// Drains the process's log queue: stamps each item, keeps the thread-name
// table, writes the console and hands the item to the log server link.
class LoggerThread : public QObject, public MThread
{
    Q_OBJECT

  public:
    LoggerThread(const QString &filename, bool progress, bool quiet,
                 const QString &table, int facility);
    ~LoggerThread() override;

    void run(void) override;

    void stampItem(LoggingItem *item);
    void dispatchItem(LoggingItem *item);
    bool writeConsole(LoggingItem *item);
    // The caller holds the queue mutex.
    bool drainQueue(int timeoutMs);
    void stopLogging(void);

  protected slots:
    // Any message of the server is contact, answered with one ping.
    void messageReceived(const QList<QByteArray> &msg);
    void checkHeartBeat(void);
    void initialTimeout(void);

  private:
    // The link to the log server; a failed set-up ends the logger.
    bool setupLink(void);
    void teardownLink(void);
    void sendItem(LoggingItem *item);
    void pingServer(void);
    void launchLogServer(void);

    QWaitCondition *m_waitNotEmpty {nullptr};
    QWaitCondition *m_waitEmpty {nullptr};
    bool            m_aborted {false};
    QString         m_filename;
    bool            m_progress {false};
    int             m_quiet {0};
    QString         m_appname;
    QString         m_tablename;
    int             m_facility {0};
    int             m_pid {0};
    bool            m_noServer {false};
    // The link: no socket means no sending.
    bool                m_initialWaiting {true};
    qint64              m_lastContact {0};
    nzmqt::ZMQContext  *m_zmqContext {nullptr};
    bool                m_ownsContext {false};
    nzmqt::ZMQSocket   *m_zmqSocket {nullptr};
    ZorvSignalingTimer *m_initialTimer {nullptr};
    ZorvSignalingTimer *m_heartbeatTimer {nullptr};
};

// Thread names and second thread ids, keyed by thread id.
extern QMutex                        logThreadNameMutex;
extern QHash<qulonglong, QByteArray> logThreadNameHash;
extern QMutex                        logThreadTidMutex;
extern QHash<qulonglong, qlonglong>  logThreadTidHash;

// The one-letter console mark of a level, '-' for one not in the table.
char logLevelGetMark(int level);
// What logStart hands on to child programs' command lines.
void logPropagateStore(bool propagate, int quiet, int facility, bool dblog,
                       const QString &path);

#endif // LOGGERTHREAD_P_H
