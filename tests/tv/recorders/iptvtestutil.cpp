#include "recorders/iptvtestutil.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>

namespace iptvtest {

ScriptedRtspServer::ScriptedRtspServer(Script script, uint16_t port)
    : m_script(std::move(script)), m_wantedPort(port)
{
    m_thread = std::thread([this]() { Serve(); });
    QElapsedTimer timer;
    timer.start();
    while (!m_ready && timer.elapsed() < 10000)
        QThread::msleep(5);
}

ScriptedRtspServer::~ScriptedRtspServer()
{
    m_stop = true;
    m_release = true;
    m_thread.join();
}

QList<QByteArray> ScriptedRtspServer::Requests(void) const
{
    QMutexLocker locker(&m_lock);
    return m_requests;
}

bool ScriptedRtspServer::WaitForRequests(int count, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs)
    {
        if (Requests().size() >= count)
            return true;
        QThread::msleep(5);
    }
    return Requests().size() >= count;
}

QByteArray ScriptedRtspServer::Header(const QByteArray &request,
                                      const QByteArray &name)
{
    for (const QByteArray &line : request.split('\n'))
    {
        if (line.startsWith(name + ":"))
            return line.mid(name.size() + 1).trimmed();
    }
    return QByteArray();
}

QByteArray ScriptedRtspServer::Reply(const QByteArray &request,
                                     const QByteArray &headers,
                                     const QByteArray &content)
{
    QByteArray reply = "RTSP/1.0 200 OK\r\nCSeq: " + Header(request, "CSeq") +
                       "\r\n" + headers;
    if (!content.isEmpty())
        reply += "Content-Length: " + QByteArray::number(content.size()) + "\r\n";
    return reply + "\r\n" + content;
}

void ScriptedRtspServer::Serve(void)
{
    QTcpServer server;
    if (server.listen(QHostAddress::LocalHost, m_wantedPort))
        m_port = server.serverPort();
    m_ready = true;
    if (!m_port)
        return;

    QList<QTcpSocket *> held;
    int index = 0;
    while (!m_stop)
    {
        if (m_release)
        {
            qDeleteAll(held);
            held.clear();
        }
        if (!server.waitForNewConnection(20))
            continue;
        QTcpSocket *socket = server.nextPendingConnection();
        QByteArray request;
        QElapsedTimer timer;
        timer.start();
        while (!request.contains("\r\n\r\n") && timer.elapsed() < 10000 &&
               socket->state() == QAbstractSocket::ConnectedState)
        {
            if (socket->waitForReadyRead(50))
                request += socket->readAll();
        }
        {
            QMutexLocker locker(&m_lock);
            m_requests.push_back(request);
        }
        const RtspReply reply = m_script(request, index++);
        socket->write(reply.bytes);
        socket->waitForBytesWritten(5000);
        if (reply.hold)
        {
            m_release = false;
            held.push_back(socket);
            continue;
        }
        socket->disconnectFromHost();
        if (socket->state() != QAbstractSocket::UnconnectedState)
            socket->waitForDisconnected(1000);
        delete socket;
    }
    qDeleteAll(held);
}

DatagramSender::DatagramSender(const QString &from)
{
    m_fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = 0;
    inet_pton(AF_INET, from.toLatin1().constData(), &addr.sin_addr);
    if (bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) < 0)
    {
        close(m_fd);
        m_fd = -1;
    }
}

DatagramSender::~DatagramSender()
{
    if (m_fd >= 0)
        close(m_fd);
}

bool DatagramSender::Send(const QByteArray &datagram, uint16_t port,
                          const QString &to)
{
    if (m_fd < 0)
        return false;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, to.toLatin1().constData(), &addr.sin_addr);
    return sendto(m_fd, datagram.constData(), size_t(datagram.size()), 0,
                  reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) ==
           datagram.size();
}

uint16_t DatagramSender::LocalPort(void) const
{
    sockaddr_in addr {};
    socklen_t len = sizeof(addr);
    if (m_fd < 0 || getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) < 0)
        return 0;
    return ntohs(addr.sin_port);
}

uint16_t FreeUdpPort(void)
{
    QUdpSocket probe;
    probe.bind(QHostAddress(QHostAddress::LocalHost), 0);
    return probe.localPort();
}

bool WaitForUdpPortBound(uint16_t port, int timeoutMs)
{
    const QByteArray needle = ":" + QByteArray::number(port, 16).toUpper()
                                        .rightJustified(4, '0') + " ";
    return WaitUntil([&]()
    {
        QFile table("/proc/net/udp");
        if (!table.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : table.readAll().split('\n'))
        {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 1 && (fields[1] + " ").endsWith(needle))
                return true;
        }
        return false;
    }, timeoutMs);
}

int RecordingStreamData::ProcessData(const unsigned char *buffer, int len)
{
    {
        QMutexLocker locker(&m_lock);
        m_bytes.append(reinterpret_cast<const char *>(buffer), len);
    }
    return MPEGStreamData::ProcessData(buffer, len);
}

QByteArray RecordingStreamData::Bytes(void) const
{
    QMutexLocker locker(&m_lock);
    return m_bytes;
}

bool RecordingStreamData::WaitForBytes(int count, int timeoutMs) const
{
    return WaitUntil([&]() { return Bytes().size() >= count; }, timeoutMs);
}

QByteArray NumberedTSPackets(uint32_t first, int count)
{
    QByteArray out;
    for (int i = 0; i < count; ++i)
    {
        QByteArray packet(188, char(0xff));
        const uint32_t number = first + uint32_t(i);
        packet[0] = char(0x47);
        packet[1] = char(0x01);
        packet[2] = char(0x00);
        packet[3] = char(0x10 | (number & 0x0f));
        packet[4] = char(number >> 24);
        packet[5] = char(number >> 16);
        packet[6] = char(number >> 8);
        packet[7] = char(number);
        out += packet;
    }
    return out;
}

QList<uint32_t> PacketNumbers(const QByteArray &bytes)
{
    QList<uint32_t> numbers;
    for (int off = 0; off + 188 <= bytes.size(); off += 188)
    {
        const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData() + off);
        numbers.push_back((uint32_t(p[4]) << 24) | (uint32_t(p[5]) << 16) |
                          (uint32_t(p[6]) << 8) | p[7]);
    }
    return numbers;
}

QByteArray RtpPacket(uint16_t seq, const QByteArray &payload, uint8_t payloadType)
{
    QByteArray packet(12, '\0');
    packet[0] = char(0x80);
    packet[1] = char(payloadType & 0x7f);
    packet[2] = char(seq >> 8);
    packet[3] = char(seq & 0xff);
    return packet + payload;
}

bool WaitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done())
    {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

bool ReachesStreamData(RecordingStreamData &sd, uint16_t port,
                       uint32_t number, int timeoutMs)
{
    DatagramSender sender;
    const int before = sd.Bytes().size();
    return WaitUntil([&]() {
        sender.Send(NumberedTSPackets(number, 7), port);
        return PacketNumbers(sd.Bytes().mid(before)).contains(number);
    }, timeoutMs);
}

} // namespace iptvtest
