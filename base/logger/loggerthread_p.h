#ifndef LOGGERTHREAD_P_H
#define LOGGERTHREAD_P_H

// The logger thread of a process. Not for use outside the logging code.

#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "threads/mthread.h"

class LoggingItem;
class QMutex;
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
    // A producer has queued an item; the caller holds the queue mutex.
    void itemQueued(void);

  protected slots:
    // Any message of the server is contact, answered with one ping.
    void messageReceived(const QList<QByteArray> &msg);
    void checkHeartBeat(void);
    void initialTimeout(void);

  private:
    // Stamps, dispatches and writes everything taken from the queue at
    // once; the console gets one write for the lot.
    void handleBatch(const std::vector<LoggingItem *> &batch);
    // Quiet, progress and the item's kind allow a console line.
    bool consoleWanted(const LoggingItem *item) const;
    // The console line of an item in line, which has room for 2048 bytes;
    // returns its length.
    int consoleLine(LoggingItem *item, char *line);
    void flushConsole(void);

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

    // Under the queue mutex: the thread waits for items, or holds a batch
    // that is not written yet.
    bool            m_sleeping {false};
    bool            m_batchInFlight {false};
    // The link refused an item of the batch being handled.
    bool            m_linkRefused {false};
    // The stamps every item gets, in their 8-bit form.
    QByteArray      m_appnameBytes;
    QByteArray      m_tablenameBytes;
    QByteArray      m_filenameBytes;
    // Console lines of the batch being handled, and the time text of the
    // last second written, which consecutive lines nearly always share.
    QByteArray      m_console;
    qint64          m_stampEpoch {-1};
    char            m_stampText[24] {};
    // The mark of the level of the last line written.
    int             m_markLevel {-1000};
    char            m_mark {'-'};
};

#endif // LOGGERTHREAD_P_H
