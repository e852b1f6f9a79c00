#include "httpfixture.h"

#include <QDateTime>
#include <QEventLoop>
#include <QLocale>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

QByteArray HttpDate(qint64 secondsFromNow)
{
    return QLocale::c()
        .toString(QDateTime::currentDateTimeUtc().addSecs(secondsFromNow),
                  "ddd, dd MMM yyyy hh:mm:ss 'GMT'")
        .toLatin1();
}

namespace {

// One client connection: reads a request, answers it as its route says.
class Connection : public QObject
{
  public:
    Connection(HttpFixture *fixture, QTcpSocket *socket)
        : m_fixture(fixture), m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { onRead(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { finish(); });
    }

  private:
    void onRead(void)
    {
        m_buffer += m_socket->readAll();
        while (!m_busy)
        {
            int end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            QList<QByteArray> lines = m_buffer.left(end).split('\n');
            HttpRequestSeen req;
            QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.path = first.value(1);
            int length = 0;
            for (int i = 1; i < lines.size(); ++i)
            {
                int colon = lines[i].indexOf(':');
                if (colon < 0)
                    continue;
                QByteArray name = lines[i].left(colon).trimmed().toLower();
                QByteArray value = lines[i].mid(colon + 1).trimmed();
                req.headers[name] = value;
                if (name == "content-length")
                    length = value.toInt();
            }
            if (m_buffer.size() < end + 4 + length)
                return;
            req.body = m_buffer.mid(end + 4, length);
            m_buffer.remove(0, end + 4 + length);
            respond(req);
        }
    }

    void respond(const HttpRequestSeen &req)
    {
        m_busy = true;
        m_path = req.path;
        m_fixture->opened(req);

        HttpRoute route;
        if (!m_fixture->route(req.path, route))
        {
            route.status = 404;
            route.reason = "Not Found";
            route.body = "no such path";
        }
        if (!route.requireAuth.isEmpty() &&
            req.headers.value("authorization") != "Basic " + route.requireAuth.toBase64())
        {
            route = HttpRoute();
            route.status = 401;
            route.reason = "Unauthorized";
            route.headers << qMakePair(QByteArray("WWW-Authenticate"),
                                       QByteArray("Basic realm=\"test\""));
            route.body = "who are you";
        }

        QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + " " +
                          route.reason + "\r\n";
        bool hasDate = false;
        for (const auto &h : route.headers)
        {
            head += h.first + ": " + h.second + "\r\n";
            hasDate |= (h.first.toLower() == "date");
        }
        if (!hasDate)
            head += "Date: " + HttpDate(0) + "\r\n";
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        m_socket->write(head);

        if (req.method == "HEAD")
        {
            done();
            return;
        }
        if (route.stallAfter >= 0)
        {
            m_socket->write(route.body.left(route.stallAfter));
            m_socket->flush();
            return;   // until the client goes away
        }
        if (route.chunkSize <= 0)
        {
            m_socket->write(route.body);
            done();
            return;
        }
        m_pending = route.body;
        m_chunk = route.chunkSize;
        m_delay = route.chunkDelayMs;
        sendChunk();
    }

    void sendChunk(void)
    {
        if (!m_socket)
            return;
        m_socket->write(m_pending.left(m_chunk));
        m_pending.remove(0, m_chunk);
        m_socket->flush();
        if (m_pending.isEmpty())
        {
            done();
            return;
        }
        QPointer<Connection> self(this);
        QTimer::singleShot(m_delay, this, [self] { if (self) self->sendChunk(); });
    }

    // A request counts as open until its whole response was handed to
    // the socket, so a client never sees two of one path overlap when it
    // waits for the first reply.
    void done(void)
    {
        if (m_busy)
            m_fixture->closed(m_path);
        m_busy = false;
        m_socket->disconnectFromHost();
    }

    void finish(void)
    {
        if (m_busy)
            m_fixture->closed(m_path);
        m_busy = false;
        m_socket->deleteLater();
        deleteLater();
    }

    HttpFixture *m_fixture;
    QTcpSocket  *m_socket;
    QByteArray   m_buffer;
    QByteArray   m_path;
    QByteArray   m_pending;
    int          m_chunk {0};
    int          m_delay {0};
    bool         m_busy {false};
};

} // namespace

HttpFixture::HttpFixture()
{
    start();
    while (true)
    {
        {
            QMutexLocker locker(&m_lock);
            if (m_ready)
                break;
        }
        QThread::msleep(5);
    }
}

HttpFixture::~HttpFixture()
{
    quit();
    wait();
}

void HttpFixture::run(void)
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this, &server] {
        while (QTcpSocket *socket = server.nextPendingConnection())
            new Connection(this, socket);
    });
    {
        QMutexLocker locker(&m_lock);
        m_port = server.serverPort();
        m_ready = true;
    }
    exec();
}

void HttpFixture::setRoute(const QByteArray &path, const HttpRoute &route)
{
    QMutexLocker locker(&m_lock);
    m_routes[path] = route;
}

bool HttpFixture::route(const QByteArray &path, HttpRoute &out)
{
    QMutexLocker locker(&m_lock);
    auto it = m_routes.constFind(path);
    if (it == m_routes.constEnd())
        return false;
    out = *it;
    return true;
}

void HttpFixture::opened(const HttpRequestSeen &req)
{
    QMutexLocker locker(&m_lock);
    ++m_hits[req.path];
    int open = ++m_open[req.path];
    m_maxOpen[req.path] = qMax(m_maxOpen.value(req.path), open);
    m_seen[req.path].append(req);
}

void HttpFixture::closed(const QByteArray &path)
{
    QMutexLocker locker(&m_lock);
    --m_open[path];
}

int HttpFixture::hits(const QByteArray &path)
{
    QMutexLocker locker(&m_lock);
    return m_hits.value(path);
}

int HttpFixture::maxOverlap(const QByteArray &path)
{
    QMutexLocker locker(&m_lock);
    return m_maxOpen.value(path);
}

QList<HttpRequestSeen> HttpFixture::requests(const QByteArray &path)
{
    QMutexLocker locker(&m_lock);
    return m_seen.value(path);
}
