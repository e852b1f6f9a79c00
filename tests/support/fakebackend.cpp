#include "fakebackend.h"
#include "loopback.h"

#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

FakeBackend::FakeBackend()
{
    int fd = BindLoopback(true, &m_port);
    if (fd < 0)
        return;
    m_listenFd = fd;
    m_thread = std::thread([this] { Run(); });
}

FakeBackend::~FakeBackend()
{
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    for (Conn &conn : m_conns)
    {
        if (conn.fd >= 0)
            ::close(conn.fd);
    }
    m_conns.clear();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QByteArray FakeBackend::Frame(const QStringList &list)
{
    QByteArray body = list.join("[]:[]").toUtf8();
    return (QByteArray::number(body.size()) + "        ").left(8) + body;
}

void FakeBackend::QueueReply(const QStringList &reply, int delayMs)
{
    Step step;
    step.kind = Step::kReply;
    step.bytes = Frame(reply);
    step.delayMs = delayMs;
    QMutexLocker locker(&m_lock);
    m_steps.push_back(step);
}

void FakeBackend::QueueRaw(const QByteArray &bytes, int delayMs,
                           int chunkSize, int chunkDelayMs)
{
    Step step;
    step.kind = Step::kRaw;
    step.bytes = bytes;
    step.delayMs = delayMs;
    step.chunkSize = chunkSize;
    step.chunkDelayMs = chunkDelayMs;
    QMutexLocker locker(&m_lock);
    m_steps.push_back(step);
}

void FakeBackend::QueueDrop(int delayMs)
{
    Step step;
    step.kind = Step::kDrop;
    step.delayMs = delayMs;
    QMutexLocker locker(&m_lock);
    m_steps.push_back(step);
}

void FakeBackend::QueueSilence(void)
{
    Step step;
    step.kind = Step::kSilence;
    QMutexLocker locker(&m_lock);
    m_steps.push_back(step);
}

void FakeBackend::SetHandler(Handler handler)
{
    QMutexLocker locker(&m_lock);
    m_handler = std::move(handler);
}

void FakeBackend::SetHandshake(Handshake mode, const QString &rejectVersion)
{
    QMutexLocker locker(&m_lock);
    m_handshake = mode;
    m_rejectVersion = rejectVersion;
}

bool FakeBackend::SendToEventSockets(const QByteArray &bytes)
{
    QMutexLocker locker(&m_lock);
    bool any = false;
    bool ok = true;
    for (const Conn &conn : m_conns)
    {
        if (conn.isEvent && !conn.closing)
        {
            any = true;
            ok = SendAll(conn.fd, bytes.constData(), bytes.size()) && ok;
        }
    }
    return any && ok;
}

void FakeBackend::DropEventSockets(void)
{
    QMutexLocker locker(&m_lock);
    for (Conn &conn : m_conns)
    {
        if (conn.isEvent)
            Shut(conn);
    }
}

int FakeBackend::EventSocketCount(void) const
{
    QMutexLocker locker(&m_lock);
    int count = 0;
    for (const Conn &conn : m_conns)
        count += (conn.isEvent && !conn.closing) ? 1 : 0;
    return count;
}

QList<QStringList> FakeBackend::RequestsOn(int connection) const
{
    QMutexLocker locker(&m_lock);
    QList<QStringList> result;
    for (int i = 0; i < m_requests.size(); ++i)
    {
        if (m_requestConn.value(i) == connection)
            result.append(m_requests[i]);
    }
    return result;
}

bool FakeBackend::SendRaw(const QByteArray &bytes)
{
    QMutexLocker locker(&m_lock);
    if (m_conns.empty() || m_conns.back().closing)
        return false;
    return SendAll(m_conns.back().fd, bytes.constData(), bytes.size());
}

void FakeBackend::DropAll(void)
{
    QMutexLocker locker(&m_lock);
    for (Conn &conn : m_conns)
        Shut(conn);
}

// Only the serving thread closes descriptors: another thread that closed
// one could see its number reused by a socket of the test itself. The
// others shut the connection down, the serving thread then reads the end
// of it and closes.
void FakeBackend::Shut(Conn &conn)
{
    if (conn.fd >= 0 && !conn.closing)
    {
        ::shutdown(conn.fd, SHUT_RDWR);
        conn.closing = true;
    }
}

QList<QStringList> FakeBackend::Requests(void) const
{
    QMutexLocker locker(&m_lock);
    return m_requests;
}

QByteArray FakeBackend::RawReceived(void) const
{
    QMutexLocker locker(&m_lock);
    return m_rawIn;
}

bool FakeBackend::WaitForRequests(int count, int timeoutMs) const
{
    for (int waited = 0; waited <= timeoutMs; waited += 5)
    {
        {
            QMutexLocker locker(&m_lock);
            if (m_requests.size() >= count)
                return true;
        }
        QThread::msleep(5);
    }
    return false;
}

bool FakeBackend::WaitForConnections(int count, int timeoutMs) const
{
    for (int waited = 0; waited <= timeoutMs; waited += 5)
    {
        if (m_connections.load() >= count)
            return true;
        QThread::msleep(5);
    }
    return false;
}

void FakeBackend::Perform(Conn &conn, const Step &step)
{
    if (step.delayMs > 0)
        QThread::msleep(ulong(step.delayMs));

    switch (step.kind)
    {
        case Step::kSilence:
            return;
        case Step::kDrop:
        {
            QMutexLocker locker(&m_lock);
            for (auto it = m_conns.begin(); it != m_conns.end(); ++it)
            {
                if (it->fd == conn.fd)
                {
                    m_conns.erase(it);
                    break;
                }
            }
            ::close(conn.fd);
            conn.fd = -1;
            return;
        }
        case Step::kReply:
        case Step::kRaw:
            break;
    }

    const int chunk = step.chunkSize > 0 ? step.chunkSize : step.bytes.size();
    for (int off = 0; off < step.bytes.size(); off += chunk)
    {
        if (off > 0 && step.chunkDelayMs > 0)
            QThread::msleep(ulong(step.chunkDelayMs));
        int n = qMin(chunk, step.bytes.size() - off);
        if (!SendAll(conn.fd, step.bytes.constData() + off, n))
            return;
    }
}

void FakeBackend::HandleInput(Conn &conn)
{
    while (conn.in.size() >= 8)
    {
        bool ok = false;
        int size = QString::fromLatin1(conn.in.left(8)).trimmed().toInt(&ok);
        if (!ok || size <= 0)
        {
            // Not our protocol: forget what came.
            conn.in.clear();
            return;
        }
        if (conn.in.size() < 8 + size)
            return;

        QString text = QString::fromUtf8(conn.in.mid(8, size));
        conn.in.remove(0, 8 + size);
        QStringList request = text.split("[]:[]");

        Step step;
        bool haveStep = false;
        {
            QMutexLocker locker(&m_lock);
            m_requests.append(request);
            m_requestConn.append(conn.id);
            const QString first = request.value(0);
            if (m_handshake != Handshake::kOff &&
                first.startsWith("ZORV_PROTO_VERSION "))
            {
                step.kind = Step::kReply;
                if (m_handshake == Handshake::kAccept)
                    step.bytes = Frame(QStringList("ACCEPT"));
                else if (m_handshake == Handshake::kReject)
                    step.bytes = Frame({"REJECT", m_rejectVersion});
                else
                    step.kind = Step::kSilence;
                haveStep = true;
            }
            else if (m_handshake != Handshake::kOff &&
                     request.size() == 1 && first.startsWith("ANN "))
            {
                if (first.endsWith(" 1"))
                {
                    conn.isEvent = true;
                    for (Conn &c : m_conns)
                    {
                        if (c.fd == conn.fd)
                            c.isEvent = true;
                    }
                }
                step.kind = Step::kReply;
                step.bytes = Frame(QStringList("OK"));
                haveStep = true;
            }
            else if (!m_steps.empty())
            {
                step = m_steps.front();
                m_steps.pop_front();
                haveStep = true;
            }
            else if (m_handler)
            {
                step.kind = Step::kReply;
                step.bytes = Frame(m_handler(request));
                haveStep = true;
            }
        }
        if (haveStep)
            Perform(conn, step);
        if (conn.fd < 0)
            return;
    }
}

void FakeBackend::Run(void)
{
    std::vector<pollfd> fds;
    while (!m_stop)
    {
        fds.clear();
        fds.push_back({m_listenFd, POLLIN, 0});
        {
            QMutexLocker locker(&m_lock);
            for (const Conn &conn : m_conns)
                fds.push_back({conn.fd, POLLIN, 0});
        }

        if (::poll(fds.data(), fds.size(), 20) <= 0)
            continue;

        if (fds[0].revents & POLLIN)
        {
            int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
            {
                QMutexLocker locker(&m_lock);
                Conn conn;
                conn.fd = fd;
                conn.id = m_connections.load();
                m_conns.push_back(conn);
                m_connections++;
            }
        }

        for (size_t i = 1; i < fds.size(); ++i)
        {
            if (!fds[i].revents)
                continue;
            const int fd = fds[i].fd;
            {
                // The connection may have gone meanwhile (a dropped step).
                QMutexLocker locker(&m_lock);
                bool known = false;
                for (const Conn &conn : m_conns)
                    known = known || conn.fd == fd;
                if (!known)
                    continue;
            }

            char buf[65536];
            ssize_t n = ::recv(fd, buf, sizeof(buf), 0);
            if (n < 0 && errno == EINTR)
                continue;
            Conn work;
            {
                QMutexLocker locker(&m_lock);
                auto it = m_conns.begin();
                while (it != m_conns.end() && it->fd != fd)
                    ++it;
                if (it == m_conns.end())
                    continue;
                if (n <= 0)
                {
                    ::close(fd);
                    m_conns.erase(it);
                    continue;
                }
                it->in.append(buf, int(n));
                m_rawIn.append(buf, int(n));
                work = *it;
            }
            HandleInput(work);
            QMutexLocker locker(&m_lock);
            for (Conn &conn : m_conns)
            {
                if (conn.fd == fd)
                {
                    conn.in = work.in;
                    break;
                }
            }
        }
    }
}
