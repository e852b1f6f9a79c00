#include "network/zorvzmq_p.h"

#include <zmq.h>

#include <thread>

#include <QMutexLocker>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

namespace nzmqt
{

// Guards every context's socket set and every socket's context pointer:
// a context can go while sockets of other threads still exist.
static QMutex s_registryLock;

ZMQException::ZMQException(void) : ZMQException(zmq_errno())
{
}

ZMQException::ZMQException(int errnum)
  : m_errnum(errnum), m_text(zmq_strerror(errnum))
{
}

ZMQContext::ZMQContext(QObject *parent, int ioThreads)
  : QObject(parent), m_ctx(zmq_ctx_new())
{
    if (!m_ctx)
        throw ZMQException();
    zmq_ctx_set(m_ctx, ZMQ_IO_THREADS, ioThreads);
}

ZMQContext::~ZMQContext()
{
    // Sockets of this thread are closed here; those of other threads
    // cannot be touched from here, so the context is only shut down and
    // its final release waits for them on a thread of its own.
    QList<ZMQSocket*> own;
    {
        QMutexLocker locker(&s_registryLock);
        for (ZMQSocket *socket : qAsConst(m_sockets))
        {
            if (socket->thread() == QThread::currentThread())
                own << socket;
        }
    }
    for (ZMQSocket *socket : qAsConst(own))
        socket->close();

    bool foreign = false;
    {
        QMutexLocker locker(&s_registryLock);
        for (ZMQSocket *socket : qAsConst(m_sockets))
            socket->m_context = nullptr;
        foreign = !m_sockets.isEmpty();
        m_sockets.clear();
    }

    void *ctx = m_ctx;
    m_ctx = nullptr;
    if (foreign)
    {
        zmq_ctx_shutdown(ctx);
        std::thread([ctx]() { zmq_ctx_term(ctx); }).detach();
    }
    else
    {
        zmq_ctx_term(ctx);
    }
}

ZMQSocket *ZMQContext::createSocket(int type, QObject *parent)
{
    auto *socket = new ZMQSocket(this, type, parent);
    registerSocket(socket);
    return socket;
}

void ZMQContext::registerSocket(ZMQSocket *socket)
{
    QMutexLocker locker(&s_registryLock);
    m_sockets.insert(socket);
}

void ZMQContext::unregisterSocket(ZMQSocket *socket)
{
    m_sockets.remove(socket);   // the caller holds s_registryLock
}

ZMQSocket::ZMQSocket(ZMQContext *context, int type, QObject *parent)
  : QObject(parent), m_context(context)
{
    m_socket = zmq_socket(context->handle(), type);
    if (!m_socket)
        throw ZMQException();

    // Nothing queued may hold up the end of a context.
    int linger = 0;
    zmq_setsockopt(m_socket, ZMQ_LINGER, &linger, sizeof(linger));

    int fd = -1;
    size_t size = sizeof(fd);
    if (zmq_getsockopt(m_socket, ZMQ_FD, &fd, &size) == 0 && fd >= 0)
    {
        // The descriptor only signals that the socket's state changed:
        // poll() then reads what is there.
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated,
                this, &ZMQSocket::poll);
    }
    // The notifier is edge-triggered and misses changes made by our own
    // sends, so a timer looks as well.
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &ZMQSocket::poll);
    m_timer->start(context->interval());
}

ZMQSocket::~ZMQSocket()
{
    close();
}

static void check(int rc)
{
    if (rc != 0)
        throw ZMQException();
}

void ZMQSocket::bindTo(const QString &address)
{
    if (!m_socket)
        throw ZMQException(ENOTSOCK);
    check(zmq_bind(m_socket, address.toUtf8().constData()));
}

void ZMQSocket::connectTo(const QString &address)
{
    if (!m_socket)
        throw ZMQException(ENOTSOCK);
    check(zmq_connect(m_socket, address.toUtf8().constData()));
}

void ZMQSocket::setLinger(int ms)
{
    if (m_socket)
        check(zmq_setsockopt(m_socket, ZMQ_LINGER, &ms, sizeof(ms)));
}

void ZMQSocket::setIdentity(const QByteArray &id)
{
    if (m_socket)
        check(zmq_setsockopt(m_socket, ZMQ_ROUTING_ID, id.constData(),
                             static_cast<size_t>(id.size())));
}

void ZMQSocket::subscribeTo(const QByteArray &prefix)
{
    if (m_socket)
        check(zmq_setsockopt(m_socket, ZMQ_SUBSCRIBE, prefix.constData(),
                             static_cast<size_t>(prefix.size())));
}

void ZMQSocket::unsubscribeFrom(const QByteArray &prefix)
{
    if (m_socket)
        check(zmq_setsockopt(m_socket, ZMQ_UNSUBSCRIBE, prefix.constData(),
                             static_cast<size_t>(prefix.size())));
}

bool ZMQSocket::sendMessage(const QByteArray &frame, int flags)
{
    if (!m_socket)
        return false;
    if (zmq_send(m_socket, frame.constData(), static_cast<size_t>(frame.size()),
                 flags & ~ZMQ_SNDMORE) < 0)
        return false;
    lookAfterSend();
    return true;
}

bool ZMQSocket::sendMessage(const QList<QByteArray> &frames, int flags)
{
    if (!m_socket || frames.isEmpty())
        return false;
    int base = flags & ~ZMQ_SNDMORE;
    for (int i = 0; i < frames.size(); ++i)
    {
        int f = base | ((i + 1 < frames.size()) ? ZMQ_SNDMORE : 0);
        const QByteArray &frame = frames.at(i);
        if (zmq_send(m_socket, frame.constData(),
                     static_cast<size_t>(frame.size()), f) < 0)
            return false;
    }
    lookAfterSend();
    return true;
}

void ZMQSocket::lookAfterSend(void)
{
    // Sending can leave input pending without waking the notifier.
    if (m_timer && !m_polling && !m_pollQueued.exchange(true))
    {
        QTimer::singleShot(0, this, [this]
        {
            m_pollQueued = false;
            poll();
        });
    }
}

void ZMQSocket::close(void)
{
    if (m_notifier)
    {
        m_notifier->setEnabled(false);
        delete m_notifier;
        m_notifier = nullptr;
    }
    if (m_timer)
    {
        m_timer->stop();
        delete m_timer;
        m_timer = nullptr;
    }
    {
        QMutexLocker locker(&s_registryLock);
        if (m_context)
            m_context->unregisterSocket(this);
        m_context = nullptr;
    }
    if (m_socket)
    {
        zmq_close(m_socket);
        m_socket = nullptr;
    }
}

void ZMQSocket::poll(void)
{
    if (!m_socket || m_polling)
        return;
    {
        QMutexLocker locker(&s_registryLock);
        if (!m_context || m_context->isStopped())
            return;
    }

    m_polling = true;
    QPointer<ZMQSocket> guard(this);
    // Bounded, so that one busy socket leaves room for the rest of the
    // thread's events; the timer comes back for what is left.
    for (int count = 0; count < 1024 && m_socket; ++count)
    {
        int events = 0;
        size_t size = sizeof(events);
        if (zmq_getsockopt(m_socket, ZMQ_EVENTS, &events, &size) != 0 ||
            !(events & ZMQ_POLLIN))
            break;

        QList<QByteArray> message;
        bool more = true;
        while (more)
        {
            zmq_msg_t part;
            zmq_msg_init(&part);
            if (zmq_msg_recv(&part, m_socket, ZMQ_DONTWAIT) < 0)
            {
                zmq_msg_close(&part);
                break;
            }
            message << QByteArray(static_cast<const char *>(zmq_msg_data(&part)),
                                  static_cast<int>(zmq_msg_size(&part)));
            more = zmq_msg_more(&part) != 0;
            zmq_msg_close(&part);
        }
        if (message.isEmpty())
            break;
        emit messageReceived(message);
        if (!guard)
            return;
    }
    m_polling = false;
}

} // namespace nzmqt
