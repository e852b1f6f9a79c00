#ifndef ZORVZMQ_P_H
#define ZORVZMQ_P_H

// A thin Qt layer over libzmq: contexts, sockets and a messageReceived
// signal. Each socket belongs to the thread that made it: it is polled and
// used there only, so that thread has to run its event queue. Failures are
// thrown as ZMQException inside the library's own code paths.

#include <atomic>
#include <exception>
#include <string>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>

class QSocketNotifier;
class QTimer;

namespace nzmqt
{

class ZMQSocket;

class ZMQException : public std::exception
{
  public:
    ZMQException(void);                    // from zmq_errno()
    explicit ZMQException(int errnum);
    explicit ZMQException(const std::string &text) : m_text(text) {}
    const char *what(void) const noexcept override { return m_text.c_str(); }
    int num(void) const { return m_errnum; }

  private:
    int         m_errnum {0};
    std::string m_text;
};

class ZMQContext : public QObject
{
    Q_OBJECT

  public:
    explicit ZMQContext(QObject *parent = nullptr, int ioThreads = 1);
    ~ZMQContext() override;

    // Made on the calling thread and polled there; parent as usual.
    ZMQSocket *createSocket(int type, QObject *parent = nullptr);

    virtual void start(void) {}
    virtual void stop(void) {}
    virtual bool isStopped(void) const { return false; }
    // How often sockets look for messages besides their notifier, in ms.
    virtual int interval(void) const { return 10; }

    void *handle(void) const { return m_ctx; }

  private:
    friend class ZMQSocket;
    void registerSocket(ZMQSocket *socket);
    void unregisterSocket(ZMQSocket *socket);

    void            *m_ctx {nullptr};
    // Guarded by one lock shared with the sockets' back pointers.
    QSet<ZMQSocket*> m_sockets;
};

// A context whose sockets deliver what they receive as messageReceived
// once it has been started.
class PollingZMQContext : public ZMQContext
{
    Q_OBJECT

  public:
    explicit PollingZMQContext(QObject *parent = nullptr, int ioThreads = 1)
        : ZMQContext(parent, ioThreads) {}

    void start(void) override { m_running = true; }
    void stop(void) override  { m_running = false; }
    bool isStopped(void) const override { return !m_running; }
    int interval(void) const override { return m_interval; }
    void setInterval(int ms) { m_interval = ms; }

  private:
    std::atomic<bool> m_running {false};
    std::atomic<int>  m_interval {10};
};

class ZMQSocket : public QObject
{
    Q_OBJECT

  public:
    enum Type
    {
        TYP_PUB    = 1,
        TYP_SUB    = 2,
        TYP_DEALER = 5,
        TYP_ROUTER = 6,
    };
    enum SendFlag
    {
        SND_NOBLOCK = 1,   // ZMQ_DONTWAIT
        SND_SNDMORE = 2,   // ZMQ_SNDMORE
    };

    ~ZMQSocket() override;

    void bindTo(const QString &address);
    void connectTo(const QString &address);
    void setLinger(int ms);
    void setIdentity(const QByteArray &id);
    void subscribeTo(const QByteArray &prefix);
    void unsubscribeFrom(const QByteArray &prefix);

    // One frame; false when it could not be queued (no-wait and full).
    bool sendMessage(const QByteArray &frame, int flags = SND_NOBLOCK);
    // Several frames, each but the last marked as followed by more.
    bool sendMessage(const QList<QByteArray> &frames, int flags = SND_NOBLOCK);

    void close(void);
    bool isClosed(void) const { return m_socket == nullptr; }

  signals:
    void messageReceived(const QList<QByteArray> &message);

  private slots:
    void poll(void);

  private:
    friend class ZMQContext;
    ZMQSocket(ZMQContext *context, int type, QObject *parent);
    // Queues one look at the socket after our own sends.
    void lookAfterSend(void);

    ZMQContext      *m_context {nullptr};
    void            *m_socket {nullptr};
    QSocketNotifier *m_notifier {nullptr};
    QTimer          *m_timer {nullptr};
    bool             m_polling {false};
    // A look after our own sends is already on its way: a burst of sends
    // needs one, not one each.
    std::atomic<bool> m_pollQueued {false};
};

} // namespace nzmqt

#endif // ZORVZMQ_P_H
