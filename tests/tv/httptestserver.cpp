#include "httptestserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFile>
#include <QRegularExpression>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

HttpTestServer::HttpTestServer(const Options &options) : m_options(options)
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listenFd < 0)
        return;
    int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 ||
        ::listen(m_listenFd, 16) != 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
    {
        ::close(m_listenFd);
        m_listenFd = -1;
        return;
    }
    m_port = ntohs(addr.sin_port);
    m_acceptThread = std::thread([this]() { Accept(); });
}

HttpTestServer::~HttpTestServer()
{
    m_stop = true;
    if (m_listenFd >= 0)
        ::shutdown(m_listenFd, SHUT_RDWR);
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread &t : m_threads)
        t.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString HttpTestServer::DataDir(void)
{
    return QString(ZORV_TEST_TV_DATA);
}

QString HttpTestServer::Url(const QString &path) const
{
    return QString("%1://127.0.0.1:%2/%3")
        .arg(m_options.tls ? "https" : "http").arg(m_port).arg(path);
}

QByteArray HttpTestServer::Bytes(qint64 from, int count)
{
    QByteArray out(count, '\0');
    for (int i = 0; i < count; ++i)
        out[i] = Byte(from + i);
    return out;
}

QStringList HttpTestServer::Requests(void) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_requests;
}

QStringList HttpTestServer::Ranges(void) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_ranges;
}

void HttpTestServer::Accept(void)
{
    while (!m_stop)
    {
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            break;
        if (m_stop)
        {
            ::close(fd);
            break;
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_fds.push_back(fd);
        m_threads.emplace_back([this, fd]() { Serve(fd); });
    }
}

void HttpTestServer::Serve(int fd)
{
    QSslSocket sock;
    if (!sock.setSocketDescriptor(fd))
    {
        ::close(fd);
        return;
    }

    if (m_options.tls)
    {
        const QString dir = DataDir();
        QFile certFile(dir + "/server.pem");
        QFile keyFile(dir + "/server.key");
        certFile.open(QIODevice::ReadOnly);
        keyFile.open(QIODevice::ReadOnly);
        sock.setLocalCertificate(QSslCertificate(certFile.readAll(), QSsl::Pem));
        sock.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem));
        sock.setPeerVerifyMode(QSslSocket::VerifyNone);
        sock.startServerEncryption();
        if (!sock.waitForEncrypted(5000))
            return;
        ++m_tlsOk;
    }

    QByteArray request;
    while (!request.contains("\r\n\r\n") && !m_stop)
    {
        // Bytes may already have come with the end of the handshake.
        if (sock.bytesAvailable() > 0)
        {
            request += sock.readAll();
            continue;
        }
        if (!sock.waitForReadyRead(200) &&
            sock.state() != QAbstractSocket::ConnectedState)
        {
            return;
        }
    }
    if (m_stop)
        return;

    const QString head = QString::fromLatin1(request);
    const QString line = head.section("\r\n", 0, 0);
    const QRegularExpressionMatch range =
        QRegularExpression("\r\nRange: *bytes=(\\d+)-(\\d*)",
                           QRegularExpression::CaseInsensitiveOption).match(head);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests << line;
        m_ranges << (range.hasMatch() ? range.captured(0).trimmed() : QString());
    }

    if (m_options.silent)
    {
        while (!m_stop && sock.state() == QAbstractSocket::ConnectedState)
            sock.waitForReadyRead(100);
        return;
    }

    QByteArray body = m_options.body;
    if (m_options.resource)
    {
        const QString path = line.section(' ', 1, 1).section('?', 0, 0);
        if (!m_options.resource(path, body))
        {
            sock.write("HTTP/1.1 404 Not Found\r\n"
                       "Content-Length: 0\r\nConnection: close\r\n\r\n");
            sock.waitForBytesWritten(5000);
            sock.disconnectFromHost();
            return;
        }
        if (body.isEmpty())
            body = QByteArray(1, '\n');
    }
    const qint64 size = body.isEmpty() ? m_options.size : body.size();
    qint64 from = 0;
    QByteArray header;
    if (m_options.range && range.hasMatch())
    {
        from = range.captured(1).toLongLong();
        if (from >= size)
        {
            header = QString("HTTP/1.1 416 Range Not Satisfiable\r\n"
                             "Content-Range: bytes */%1\r\n"
                             "Content-Length: 0\r\nConnection: close\r\n\r\n")
                         .arg(size).toLatin1();
            sock.write(header);
            sock.waitForBytesWritten(5000);
            return;
        }
        header = QString("HTTP/1.1 206 Partial Content\r\n"
                         "Accept-Ranges: bytes\r\n"
                         "Content-Range: bytes %1-%2/%3\r\n")
                     .arg(from).arg(size - 1).arg(size).toLatin1();
    }
    else
    {
        header = "HTTP/1.1 200 OK\r\n";
        if (m_options.range)
            header += "Accept-Ranges: bytes\r\n";
    }
    header += QString("Content-Type: application/octet-stream\r\n"
                      "Content-Length: %1\r\nConnection: close\r\n\r\n")
                  .arg(size - from).toLatin1();
    sock.write(header);

    const int kChunk = 64 * 1024;
    for (qint64 pos = from; pos < size && !m_stop;)
    {
        const int n = static_cast<int>(std::min<qint64>(kChunk, size - pos));
        const QByteArray data = body.isEmpty()
                                    ? Bytes(pos, n)
                                    : body.mid(static_cast<int>(pos), n);
        sock.write(data);
        while (sock.bytesToWrite() > 0)
        {
            if (!sock.waitForBytesWritten(2000) || m_stop)
                return;
        }
        pos += n;
    }
    sock.flush();
    sock.waitForBytesWritten(2000);
    sock.disconnectFromHost();
    if (sock.state() != QAbstractSocket::UnconnectedState)
        sock.waitForDisconnected(2000);
}
