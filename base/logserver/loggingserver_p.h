#ifndef LOGGINGSERVER_P_H
#define LOGGINGSERVER_P_H

// The threads of the log server. Not for use outside the log server.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "threads/mthread.h"

class ZorvSignalingTimer;

namespace nzmqt
{
class ZMQContext;
class ZMQSocket;
}

// Receives client messages and pings its clients once a second.
class LogServerThread : public QObject, public MThread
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

class LoggerBase;
class LoggingItem;

// Drains the inbox, registers and expires clients, makes the sinks and
// hands each item, decoded once, to the sinks of its client.
class LogForwardThread : public QObject, public MThread
{
    Q_OBJECT

  public:
    LogForwardThread(void);
    ~LogForwardThread() override;

    void run(void) override;
    void stop(void);

  signals:
    void incomingSigHup(void);
    void pingClient(const QString &clientId);

  protected slots:
    void handleSigHup(void);
    void shutdownTimerExpired(void);

  private:
    void forwardMessage(const QList<QByteArray> &msg);
    // Makes the sinks that a new client's first item names.
    QList<LoggerBase *> sinksFor(const QString &clientId,
                                 const LoggingItem *item);
    void expireClients(void);

    volatile bool       m_stopRequested {false};
    ZorvSignalingTimer *m_idleTimer {nullptr};
};

#endif // LOGGINGSERVER_P_H
