#include "recorders/cetonrtsp.h"

#include <atomic>

#include <QMutex>
#include <QRegularExpression>
#include <QTcpSocket>

#include "logging/zorvlogging.h"
#include "network/urlmask.h"

#define LOC LogPrefix()

// A response larger than this is not what a tuner sends; refusing it
// keeps a broken or hostile server from making us allocate at will.
static constexpr int kMaxResponseBytes = 65536;

static std::atomic<int> s_responseTimeout {30000};

// Requests of all clients are composed one at a time, so that their log
// lines read in order; no connect or wait happens under it, so one silent
// server never stalls the other cards.
static QMutex s_rtspLock;

CetonRTSP::CetonRTSP(const QUrl &url)
    : m_ip(url.host()),
      m_port(url.port() >= 0 ? uint16_t(url.port()) : uint16_t(554)),
      // Encoded, so that no control character of the URL ends the request
      // line and starts a header of its own.
      m_requestUrl(url.toString(QUrl::FullyEncoded))
{
}

CetonRTSP::CetonRTSP(const QString &ip, uint tuner, uint16_t port)
    : m_ip(ip), m_port(port),
      m_requestUrl(QUrl(QString("rtsp://%1:%2/cetonmpeg%3")
                        .arg(ip).arg(port).arg(tuner))
                   .toString(QUrl::FullyEncoded))
{
}

int CetonRTSP::SetResponseTimeout(int msecs)
{
    return s_responseTimeout.exchange(msecs);
}

QString CetonRTSP::LogPrefix(void) const
{
    return QString("CetonRTSP(%1): ").arg(MaskUrlSecrets(m_requestUrl));
}

bool CetonRTSP::ProcessRequest(const QString &method, const QStringList *headers)
{
    const int timeout = s_responseTimeout.load();

    QTcpSocket socket;
    socket.connectToHost(m_ip, m_port, QIODevice::ReadWrite);

    QStringList request;
    {
        QMutexLocker locker(&s_rtspLock);
        request << QString("%1 %2 RTSP/1.0").arg(method, m_requestUrl)
                << "User-Agent: ZorvTV Ceton Recorder"
                << QString("CSeq: %1").arg(++m_sequenceNumber);
        if (m_sessionNumber)
            request << QString("Session: %1").arg(m_sessionNumber);
        if (headers)
            request << *headers;
        request << "\r\n";

        QStringList shown = request;
        shown[0] = QString("%1 %2 RTSP/1.0")
                       .arg(method, MaskUrlSecrets(m_requestUrl));
        LOG(VB_RECORD, LOG_DEBUG, LOC + QString("write: %1")
            .arg(shown.join("\r\n")));
    }
    socket.write(request.join("\r\n").toLatin1());

    return ReadResponse(socket, timeout);
}

bool CetonRTSP::ReadResponse(QIODevice &device, int timeout)
{
    m_responseHeaders.clear();
    m_responseContent.clear();

    static const QRegularExpression kFirstLine("^RTSP/1.0 (\\d+) ([^\\r\\n]+)");
    static const QRegularExpression kEmptyLine("^[\\r\\n]*$");
    static const QRegularExpression kHeaderLine("^([^:]+):\\s*([^\\r\\n]+)");

    bool firstLine = true;
    int headerBytes = 0;
    while (true)
    {
        while (!device.canReadLine())
        {
            if (device.bytesAvailable() + headerBytes > kMaxResponseBytes)
            {
                LOG(VB_RECORD, LOG_ERR, LOC + "RTSP response headers too large");
                return false;
            }
            if (!device.waitForReadyRead(timeout))
            {
                LOG(VB_RECORD, LOG_ERR, LOC + "RTSP server did not respond");
                return false;
            }
        }
        const QByteArray raw = device.readLine(kMaxResponseBytes + 1);
        headerBytes += raw.size();
        if (headerBytes > kMaxResponseBytes)
        {
            LOG(VB_RECORD, LOG_ERR, LOC + "RTSP response headers too large");
            return false;
        }
        const QString line = QString::fromLatin1(raw);
        LOG(VB_RECORD, LOG_DEBUG, LOC + QString("read: %1").arg(line));

        if (firstLine)
        {
            if (!kFirstLine.match(line).hasMatch())
                return false;
            firstLine = false;
            continue;
        }

        if (kEmptyLine.match(line).hasMatch())
            break;

        const QRegularExpressionMatch header = kHeaderLine.match(line);
        if (!header.hasMatch())
            return false;
        m_responseHeaders.insert(header.captured(1), header.captured(2));
    }

    const QString cseq = m_responseHeaders.value("CSeq");
    if (cseq != QString::number(m_sequenceNumber))
    {
        LOG(VB_RECORD, LOG_WARNING, LOC + QString("Expected CSeq of %1 but got %2")
            .arg(m_sequenceNumber).arg(cseq));
    }

    const QString lengthText = m_responseHeaders.value("Content-Length");
    const qint64 length = lengthText.toLongLong();
    if (length > kMaxResponseBytes)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + QString("Content-Length %1 too large")
            .arg(lengthText));
        return false;
    }
    if (length > 0)
    {
        m_responseContent.resize(int(length));
        qint64 have = 0;
        while (have < length)
        {
            if (device.bytesAvailable() <= 0 && !device.waitForReadyRead(timeout))
            {
                LOG(VB_RECORD, LOG_ERR, LOC + "RTSP server did not respond");
                m_responseContent.clear();
                return false;
            }
            const qint64 got = device.read(m_responseContent.data() + have,
                                           length - have);
            if (got < 0)
            {
                m_responseContent.clear();
                return false;
            }
            have += got;
        }
    }

    return true;
}

bool CetonRTSP::QueryOptions(QStringList &options)
{
    if (!ProcessRequest("OPTIONS"))
        return false;
    options = m_responseHeaders.value("Public").split(",");
    return true;
}

bool CetonRTSP::Describe(void)
{
    if (!ProcessRequest("DESCRIBE"))
        return false;
    if (!m_responseContent.contains("m=video 0 RTP/AVP 33"))
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "expected content to be type "
            "\"m=video 0 RTP/AVP 33\" but it appears not to be");
        return false;
    }
    return true;
}

bool CetonRTSP::Setup(uint16_t clientPort1, uint16_t clientPort2)
{
    const QString transport =
        QString("Transport: RTP/AVP;unicast;client_port=%1-%2")
            .arg(clientPort1).arg(clientPort2);
    LOG(VB_GENERAL, LOG_INFO, QString("CetonRTSP: ") + transport);

    const QStringList extra { transport };
    if (!ProcessRequest("SETUP", &extra))
        return false;

    bool ok = false;
    const uint32_t session = m_responseHeaders.value("Session").toUInt(&ok, 10);
    m_sessionNumber = ok ? session : 0;
    if (m_sessionNumber == 0)
    {
        LOG(VB_RECORD, LOG_ERR, LOC + "session number not found in SETUP response");
        return false;
    }
    return true;
}

bool CetonRTSP::Play(void)
{
    return ProcessRequest("PLAY");
}

bool CetonRTSP::Teardown(void)
{
    const bool result = ProcessRequest("TEARDOWN");
    m_sessionNumber = 0;
    return result;
}
