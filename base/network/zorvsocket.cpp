#include "network/zorvsocket.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <sys/socket.h>

#include "threads/mthread.h"
#include "hooks/programstate.h"
#include "hooks/settingssource.h"
#include "hooks/zorvclock.h"
#include "events/zorvevent.h"
#include "logging/zorvlogging.h"
#include "network/zorvprotoversion.h"
#include "threads/zorvtimer.h"

#define LOC Loc()

namespace
{
const QString kSeparator = QStringLiteral("[]:[]");
// The 8-byte prefix cannot express more.
constexpr qint64 kMaxWireBody = 99999999;
constexpr int kDefaultMaxMessageSize = 67108864;
constexpr qint64 kBodyWarnMs = 10000;
constexpr qint64 kBodyStallMs = 100000;


// Queued invocations carry these argument types.
struct SocketMetaTypes
{
    SocketMetaTypes()
    {
        qRegisterMetaType<const QStringList *>("const QStringList*");
        qRegisterMetaType<QStringList *>("QStringList*");
        qRegisterMetaType<const char *>("const char*");
        qRegisterMetaType<char *>("char*");
        qRegisterMetaType<bool *>("bool*");
        qRegisterMetaType<int *>("int*");
        qRegisterMetaType<QHostAddress>("QHostAddress");
    }
};
const SocketMetaTypes s_socketMetaTypes;

QString shortenForLog(const QString &msg)
{
    if (logLevel < LOG_DEBUG && msg.size() > 88)
        return msg.left(85) + "...";
    return msg;
}

// The start of a framed message for error lines, unprintable bytes as "?".
QString messageSample(const QByteArray &payload)
{
    QString sample;
    int n = qMin(payload.size(), 60);
    for (int i = 0; i < n; ++i)
    {
        QChar c = QChar::fromLatin1(payload.at(i));
        sample += c.isPrint() ? c : QChar('?');
    }
    if (payload.size() > 60)
        sample += "...";
    return sample;
}

QByteArray framePrefix(qint64 size)
{
    return (QByteArray::number(size) + "        ").left(8);
}
}

MThread *ZorvSocket::s_thread = nullptr;
int ZorvSocket::s_threadCnt = 0;
QMutex ZorvSocket::s_threadLock;
QHash<QString, QHostAddress::SpecialAddress> ZorvSocket::s_loopbackCache;
QMutex ZorvSocket::s_loopbackCacheLock;

QByteArray ZorvSocket::FrameStringList(const QStringList &list)
{
    QByteArray utf8 = list.join(kSeparator).toUtf8();
    QByteArray payload;
    payload.reserve(utf8.size() + 8);
    payload += framePrefix(utf8.size());
    payload += utf8;
    return payload;
}

QStringList ZorvSocket::SplitStringListBody(QByteArray body)
{
    // A zero byte ends the text.
    int zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    return QString::fromUtf8(body).split(kSeparator, Qt::KeepEmptyParts,
                                         Qt::CaseSensitive);
}

ZorvSocket::ZorvSocket(qintptr socket, ZorvSocketCBs *cb,
                       bool useSharedThread)
    : ReferenceCounter(QString("ZorvSocket(%1)").arg(socket), true),
      m_tcpSocket(new QTcpSocket()),
      m_callback(cb),
      m_useSharedThread(useSharedThread)
{
    LOG(VB_SOCKET, LOG_INFO, LOC + QString("ZorvSocket(%1, 0x%2) ctor")
        .arg(socket).arg(reinterpret_cast<quintptr>(cb), 0, 16));

    connect(m_tcpSocket, &QTcpSocket::connected,
            this, &ZorvSocket::ConnectHandler, Qt::DirectConnection);
    connect(m_tcpSocket, &QAbstractSocket::errorOccurred,
            this, &ZorvSocket::ErrorHandler, Qt::DirectConnection);
    connect(m_tcpSocket, &QIODevice::aboutToClose,
            this, &ZorvSocket::AboutToCloseHandler);
    connect(m_tcpSocket, &QTcpSocket::disconnected,
            this, &ZorvSocket::DisconnectHandler, Qt::DirectConnection);
    connect(m_tcpSocket, &QIODevice::readyRead,
            this, &ZorvSocket::ReadyReadHandler, Qt::DirectConnection);
    connect(this, &ZorvSocket::CallReadyRead,
            this, &ZorvSocket::CallReadyReadHandler, Qt::QueuedConnection);

    if (socket != -1)
    {
        // The peer is known, and the callback told, before we return.
        m_tcpSocket->setSocketDescriptor(socket, QAbstractSocket::ConnectedState,
                                         QIODevice::ReadWrite);
        ConnectHandler();
    }

    if (m_useSharedThread)
    {
        QMutexLocker locker(&s_threadLock);
        if (!s_thread)
        {
            s_thread = new MThread("SharedZorvSocketThread");
            s_thread->start();
        }
        m_thread = s_thread;
        s_threadCnt++;
    }
    else
    {
        m_thread = new MThread(QString("ZorvSocketThread(%1)").arg(socket));
        m_thread->start();
    }

    m_tcpSocket->moveToThread(m_thread->qthread());
    moveToThread(m_thread->qthread());
}

ZorvSocket::~ZorvSocket()
{
    LOG(VB_SOCKET, LOG_INFO, LOC + QString("ZorvSocket dtor : cb 0x%1")
        .arg(reinterpret_cast<quintptr>(m_callback), 0, 16));

    if (IsConnected())
        DisconnectFromHost();

    bool onOwnThread = OnSocketThread();

    // The TCP socket and its notifiers go on the thread they live on.
    QTcpSocket *tcp = m_tcpSocket;
    if (onOwnThread || !m_thread->isRunning())
        delete tcp;
    else
        QMetaObject::invokeMethod(this, [tcp]() { delete tcp; },
                                  Qt::BlockingQueuedConnection);
    m_tcpSocket = nullptr;

    MThread *toDelete = nullptr;
    if (m_useSharedThread)
    {
        QMutexLocker locker(&s_threadLock);
        if (--s_threadCnt == 0)
        {
            toDelete = s_thread;
            s_thread = nullptr;
        }
    }
    else
    {
        toDelete = m_thread;
    }
    m_thread = nullptr;

    if (toDelete)
    {
        toDelete->quit();
        if (onOwnThread)
        {
            // A thread cannot wait for itself: its loop ends when this
            // event returns, and the wrapper stays behind.
            LOG(VB_SOCKET, LOG_WARNING,
                "ZorvSocket: last reference dropped on its own thread");
        }
        else
        {
            toDelete->wait();
            delete toDelete;
        }
    }
}

QString ZorvSocket::Loc(void) const
{
    return QString("ZorvSocket(%1:%2): ")
        .arg(reinterpret_cast<quintptr>(this), 0, 16)
        .arg(GetSocketDescriptor());
}

bool ZorvSocket::OnSocketThread(void) const
{
    return m_thread && QThread::currentThread() == m_thread->qthread();
}

void ZorvSocket::ConnectHandler(void)
{
    {
        QMutexLocker locker(&m_lock);
        m_connected = true;
        m_socketDescriptor = m_tcpSocket->socketDescriptor();
        m_peerAddress = m_tcpSocket->peerAddress();
        m_peerPort = m_tcpSocket->peerPort();
    }

    m_tcpSocket->setSocketOption(QAbstractSocket::LowDelayOption, QVariant(1));
    m_tcpSocket->setSocketOption(QAbstractSocket::KeepAliveOption, QVariant(1));

    int fd = int(m_tcpSocket->socketDescriptor());
    int reuse = 1;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof(reuse)) < 0)
    {
        LOG(VB_SOCKET, LOG_INFO, LOC + "Failed to set SO_REUSEADDR" +
            "\n\t\t\teno: " + logStrerror(errno));
    }
    int rcvbuf = kSocketReceiveBufferSize;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof(rcvbuf)) < 0)
    {
        LOG(VB_SOCKET, LOG_INFO, LOC + "Failed to set SO_RCVBUF" +
            "\n\t\t\teno: " + logStrerror(errno));
    }

    if (m_callback)
    {
        LOG(VB_SOCKET, LOG_DEBUG, LOC + "calling m_callback->connected()");
        m_callback->connected(this);
    }
}

void ZorvSocket::ErrorHandler(QAbstractSocket::SocketError err)
{
    // Our own waits report their time-outs as errors.
    if (err == QAbstractSocket::SocketTimeoutError || !m_callback)
        return;

    LOG(VB_SOCKET, LOG_DEBUG, LOC + "calling m_callback->error() err: " +
        m_tcpSocket->errorString());
    m_callback->error(this, int(err));
}

void ZorvSocket::AboutToCloseHandler(void)
{
    LOG(VB_SOCKET, LOG_DEBUG, LOC + "AboutToClose");
}

void ZorvSocket::DisconnectHandler(void)
{
    {
        QMutexLocker locker(&m_lock);
        m_connected = false;
        m_socketDescriptor = -1;
        m_peerAddress.clear();
        m_peerPort = -1;
    }

    if (m_callback)
    {
        LOG(VB_SOCKET, LOG_DEBUG, LOC + "calling m_callback->connectionClosed()");
        m_callback->connectionClosed(this);
    }
}

void ZorvSocket::ReadyReadHandler(void)
{
    m_dataAvailable.fetchAndStoreOrdered(1);
    if (m_callback && m_disableReadyReadCallback.testAndSetOrdered(0, 0))
        emit CallReadyRead();
}

void ZorvSocket::CallReadyReadHandler(void)
{
    // Input that a read has consumed in the meantime is no news.
    if (!m_tcpSocket || m_tcpSocket->bytesAvailable() <= 0)
        return;
    if (m_callback)
    {
        LOG(VB_SOCKET, LOG_DEBUG, LOC + "calling m_callback->readyRead()");
        m_callback->readyRead(this);
    }
}

bool ZorvSocket::ConnectToHost(const QString &host, quint16 port)
{
    QHostAddress hadr;
    if (!hadr.setAddress(host))
    {
        bool found = false;
        if (SettingsSource *settings = SettingsSource::Current())
        {
            QString ip = settings->GetBackendServerIP(host);
            found = !ip.isEmpty() && hadr.setAddress(ip);
        }
        if (!found)
        {
            QHostInfo info = QHostInfo::fromName(host);
            if (info.addresses().isEmpty())
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "Unable to lookup: " + host);
                return false;
            }
            hadr = info.addresses().first();
        }
    }
    return ConnectToHost(hadr, port);
}

bool ZorvSocket::ConnectToHost(const QHostAddress &address, quint16 port)
{
    bool ret = false;
    QMetaObject::invokeMethod(
        this, "ConnectToHostReal",
        OnSocketThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
        Q_ARG(QHostAddress, address), Q_ARG(quint16, port),
        Q_ARG(bool *, &ret));
    return ret;
}

void ZorvSocket::ConnectToHostReal(QHostAddress address, quint16 port,
                                   bool *ret)
{
    if (m_tcpSocket->state() == QAbstractSocket::ConnectedState)
    {
        LOG(VB_SOCKET, LOG_ERR, LOC +
            "connect() called with already open socket, closing");
        m_tcpSocket->close();
    }
    if (m_tcpSocket->state() != QAbstractSocket::UnconnectedState)
        m_tcpSocket->abort();

    // A new connection is a new peer: it has to be validated and
    // announced again.
    m_isValidated = false;
    m_isAnnounced = false;
    m_announce.clear();

    QString key = address.toString();
    bool usingLoopback = false;
    {
        QMutexLocker locker(&s_loopbackCacheLock);
        auto it = s_loopbackCache.constFind(key);
        if (it != s_loopbackCache.constEnd())
        {
            address = QHostAddress(*it);
            usingLoopback = true;
        }
    }
    if (!usingLoopback)
    {
        const QList<QHostAddress> local = QNetworkInterface::allAddresses();
        for (const QHostAddress &addr : local)
        {
            if (addr != address)
                continue;
            QHostAddress::SpecialAddress loopback =
                (address.protocol() == QAbstractSocket::IPv6Protocol)
                    ? QHostAddress::LocalHostIPv6 : QHostAddress::LocalHost;
            {
                QMutexLocker locker(&s_loopbackCacheLock);
                s_loopbackCache.insert(key, loopback);
            }
            address = QHostAddress(loopback);
            usingLoopback = true;
            break;
        }
    }
    if (usingLoopback)
    {
        LOG(VB_SOCKET, LOG_INFO, LOC +
            "IP is local, using loopback address instead");
    }

    LOG(VB_SOCKET, LOG_INFO, LOC + QString("attempting connect() to (%1:%2)")
        .arg(address.toString()).arg(port));

    m_tcpSocket->connectToHost(address, port, QIODevice::ReadWrite);
    bool ok = m_tcpSocket->waitForConnected(kLongTimeout);
    if (ok)
    {
        LOG(VB_SOCKET, LOG_INFO, LOC + QString("Connected to (%1:%2)")
            .arg(address.toString()).arg(port));
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + QString("Failed to connect to (%1:%2) %3")
            .arg(address.toString()).arg(port).arg(m_tcpSocket->errorString()));
        if (m_tcpSocket->state() != QAbstractSocket::UnconnectedState)
            m_tcpSocket->abort();
    }
    *ret = ok;
}

void ZorvSocket::DisconnectFromHost(void)
{
    ProgramState *state = ProgramState::Current();
    if (!OnSocketThread() && state && state->IsExiting())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Programmer error, QEventLoop isn't running and deleting "
                    "ZorvSocket(0x%1)")
                .arg(reinterpret_cast<quintptr>(this), 0, 16));
        return;
    }
    QMetaObject::invokeMethod(
        this, "DisconnectFromHostReal",
        OnSocketThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
}

void ZorvSocket::DisconnectFromHostReal(void)
{
    m_tcpSocket->disconnectFromHost();
}

bool ZorvSocket::WriteStringList(const QStringList &list)
{
    bool ret = false;
    QMetaObject::invokeMethod(
        this, "WriteStringListReal",
        OnSocketThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
        Q_ARG(const QStringList *, &list), Q_ARG(bool *, &ret));
    return ret;
}

void ZorvSocket::WriteStringListReal(const QStringList *list, bool *ret)
{
    *ret = false;
    if (list->empty())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "WriteStringList: Error, invalid string list.");
        return;
    }

    if (m_tcpSocket->state() != QAbstractSocket::ConnectedState)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "WriteStringList: Error, called with unconnected socket.");
        return;
    }

    // Only a single empty string joins to nothing.
    if (list->size() == 1 && list->first().isEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "WriteStringList: Error, joined null string.");
        return;
    }

    QByteArray payload = FrameStringList(*list);
    if (payload.size() - 8 > kMaxWireBody)
    {
        // The size would not fit the prefix and the peer would lose step.
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("WriteStringList: Error, message of %1 bytes is too large.")
                .arg(payload.size() - 8));
        return;
    }
    const qint64 size = payload.size();

    if (VERBOSE_LEVEL_CHECK(VB_NETWORK, LOG_INFO))
    {
        QString msg = QString("write -> %1 %2")
            .arg(m_tcpSocket->socketDescriptor(), 2)
            .arg(QString::fromUtf8(payload));
        LOG(VB_NETWORK, LOG_INFO, LOC + shortenForLog(msg));
    }

    QElapsedTimer timer;
    timer.start();
    qint64 written = 0;
    qint64 writtenSinceRestart = 0;
    int errors = 0;
    while (written < size)
    {
        if (m_tcpSocket->state() != QAbstractSocket::ConnectedState)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                "WriteStringList: Error, socket went unconnected." +
                QString("\n\t\t\tWe wrote %1 of %2 bytes with %3 errors")
                    .arg(written).arg(size).arg(errors) +
                QString("\n\t\t\tstarts with: %1").arg(messageSample(payload)));
            return;
        }

        qint64 n = m_tcpSocket->write(payload.constData() + written,
                                      size - written);
        if (n > 0)
        {
            written += n;
            writtenSinceRestart += n;
            if (timer.elapsed() > 500 && writtenSinceRestart != 0)
            {
                timer.restart();
                writtenSinceRestart = 0;
            }
        }
        else
        {
            errors++;
            if (timer.elapsed() > 1000)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "WriteStringList: Error, " +
                    QString("No data written on write (%1 errors)").arg(errors) +
                    QString("\n\t\t\tstarts with: %1").arg(messageSample(payload)));
                return;
            }
            QThread::usleep(1000);
        }
    }

    m_tcpSocket->flush();
    *ret = true;
}

bool ZorvSocket::ReadStringList(QStringList &list, uint timeoutMS)
{
    bool ret = false;
    QMetaObject::invokeMethod(
        this, "ReadStringListReal",
        OnSocketThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
        Q_ARG(QStringList *, &list), Q_ARG(uint, timeoutMS),
        Q_ARG(bool *, &ret));
    return ret;
}

qint64 ZorvSocket::MaxMessageSize(void)
{
    // Read once, the first time the program's settings can answer.
    static std::atomic<qint64> s_max {0};
    qint64 max = s_max.load();
    if (max > 0)
        return max;
    SettingsSource *settings = SettingsSource::Current();
    if (!settings)
        return kDefaultMaxMessageSize;
    max = settings->GetNumSetting("ProtocolMaxMessageSize",
                                  kDefaultMaxMessageSize);
    if (max <= 0)
        max = kDefaultMaxMessageSize;
    s_max.store(max);
    return max;
}

void ZorvSocket::CloseAfterReadError(void)
{
    m_tcpSocket->close();
    m_dataAvailable.fetchAndStoreOrdered(0);
}

void ZorvSocket::ReadStringListReal(QStringList *list, uint timeoutMS,
                                    bool *ret)
{
    list->clear();
    *ret = false;

    QElapsedTimer timer;
    timer.start();
    while (m_tcpSocket->bytesAvailable() < 8)
    {
        if (timer.elapsed() >= qint64(timeoutMS))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "ReadStringList: " +
                QString("Error, timed out after %1 ms.").arg(timeoutMS));
            CloseAfterReadError();
            return;
        }

        if (m_tcpSocket->state() != QAbstractSocket::ConnectedState)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "ReadStringList: Connection died.");
            m_dataAvailable.fetchAndStoreOrdered(0);
            return;
        }

        m_tcpSocket->waitForReadyRead(50);
    }

    QByteArray sizestr = m_tcpSocket->read(8);
    if (sizestr.size() != 8)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("ReadStringList: Error, read return error (%1)")
                .arg(m_tcpSocket->errorString()));
        CloseAfterReadError();
        return;
    }

    QString prefix = QString::fromLatin1(sizestr);
    bool ok = false;
    qint64 btr = prefix.trimmed().toInt(&ok);
    if (!ok || btr <= 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Protocol error: '%1' is not a valid size prefix. "
                    "%2 bytes pending.")
                .arg(prefix).arg(m_tcpSocket->bytesAvailable()));
        DrainInput();
        return;
    }

    const qint64 maxSize = MaxMessageSize();
    if (btr > maxSize)
    {
        // The peer is out of step or hostile; either way the stream is lost.
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Protocol error: message of %1 bytes exceeds the limit "
                    "of %2 bytes.").arg(btr).arg(maxSize));
        CloseAfterReadError();
        return;
    }

    // Grows as the bytes come, whatever size the peer claims.
    QByteArray body;
    body.reserve(int(qMin<qint64>(btr, 65536)));
    qint64 remaining = btr;
    qint64 lastWarning = 0;
    qint64 start = ZorvClock::ElapsedMs();
    while (remaining > 0)
    {
        if (m_tcpSocket->bytesAvailable() <= 0)
        {
            if (m_tcpSocket->state() != QAbstractSocket::ConnectedState)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "ReadStringList: Connection died.");
                m_dataAvailable.fetchAndStoreOrdered(0);
                return;
            }
            m_tcpSocket->waitForReadyRead(50);
        }

        qint64 want = qMin(remaining, qMax<qint64>(m_tcpSocket->bytesAvailable(), 0));
        qint64 got = 0;
        if (want > 0)
        {
            int old = body.size();
            body.resize(old + int(want));
            got = m_tcpSocket->read(body.data() + old, want);
            body.resize(old + int(qMax<qint64>(got, 0)));
        }

        if (got < 0)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "ReadStringList: Error, read");
            CloseAfterReadError();
            return;
        }

        if (got == 0)
        {
            if (!m_tcpSocket->isValid())
            {
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "ReadStringList: Error, socket went unconnected");
                CloseAfterReadError();
                return;
            }

            qint64 elapsed = ZorvClock::ElapsedMs() - start;
            if (elapsed > kBodyWarnMs && elapsed - lastWarning > kBodyWarnMs)
            {
                lastWarning = elapsed;
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    QString("ReadStringList: Waiting for data: %1 %2")
                        .arg(body.size()).arg(remaining));
            }
            if (elapsed > kBodyStallMs)
            {
                // The rest of the message may still come and would be read
                // as a new one: the stream is out of step, so close it.
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "Error, ReadStringList timeout (readBlock)");
                CloseAfterReadError();
                return;
            }
            continue;
        }

        remaining -= got;
        if (remaining > 0)
            start = ZorvClock::ElapsedMs();
    }

    if (VERBOSE_LEVEL_CHECK(VB_NETWORK, LOG_INFO))
    {
        int zero = body.indexOf('\0');
        QString str = QString::fromUtf8(zero < 0 ? body : body.left(zero));
        QString msg = QString("read  <- %1 %2")
            .arg(m_tcpSocket->socketDescriptor(), 2)
            .arg(QString::fromLatin1(framePrefix(str.size())) + str);
        LOG(VB_NETWORK, LOG_INFO, LOC + shortenForLog(msg));
    }

    *list = SplitStringListBody(body);

    m_dataAvailable.fetchAndStoreOrdered(m_tcpSocket->bytesAvailable() > 0 ? 1 : 0);
    *ret = true;
}

bool ZorvSocket::SendReceiveStringList(QStringList &strlist,
                                       uint min_reply_length, uint timeoutMS)
{
    if (!WriteStringList(strlist))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to send command.");
        return false;
    }

    if (!ReadStringList(strlist, timeoutMS))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "No response.");
        return false;
    }

    if (min_reply_length && uint(strlist.size()) < min_reply_length)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Response too short.");
        return false;
    }

    if (!strlist.empty() && strlist[0] == "BACKEND_MESSAGE")
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Got ZorvEvent on non-event socket");
        return false;
    }

    return true;
}

bool ZorvSocket::Validate(uint timeout_ms, bool error_dialog_desired)
{
    if (m_isValidated)
        return true;

    QStringList strlist(QString("ZORV_PROTO_VERSION %1 %2")
                        .arg(ZORV_PROTO_VERSION, ZORV_PROTO_TOKEN));

    WriteStringList(strlist);

    if (!ReadStringList(strlist, timeout_ms) || strlist.empty())
    {
        LOG(VB_GENERAL, LOG_ERR, "Protocol version check failure.\n\t\t\t"
            "The response to ZORV_PROTO_VERSION was empty.\n\t\t\t"
            "This happens when the backend is too busy to respond,\n\t\t\t"
            "or has deadlocked due to bugs or hardware failure.");
        return false;
    }

    if (strlist[0] == "REJECT" && strlist.size() >= 2)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("Protocol version or token mismatch "
                    "(frontend=%1/%2,backend=%3/\?\?)\n")
                .arg(ZORV_PROTO_VERSION, ZORV_PROTO_TOKEN, strlist[1]));

        ProgramState *state = ProgramState::Current();
        QObject *gui = state ? state->GetGUIObject() : nullptr;
        if (error_dialog_desired && gui)
        {
            QStringList list(strlist[1]);
            QCoreApplication::postEvent(
                gui, new ZorvEvent("VERSION_MISMATCH", list));
        }
        return false;
    }

    if (strlist[0] == "ACCEPT")
    {
        LOG(VB_GENERAL, LOG_NOTICE, QString("Using protocol version %1")
            .arg(ZORV_PROTO_VERSION));
        m_isValidated = true;
        return true;
    }

    LOG(VB_GENERAL, LOG_ERR,
        QString("Unexpected response to ZORV_PROTO_VERSION: %1")
            .arg(strlist[0]));
    return false;
}

bool ZorvSocket::Announce(const QStringList &new_announce)
{
    if (!m_isValidated)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "refusing to announce unvalidated socket");
        return false;
    }

    if (m_isAnnounced)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "refusing to re-announce socket");
        return false;
    }

    WriteStringList(new_announce);

    QStringList tmplist;
    if (!ReadStringList(tmplist, kShortTimeout))
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("\n\t\t\tCould not read string list from server %1:%2")
                .arg(GetPeerAddress().toString()).arg(GetPeerPort()));
        m_announce.clear();
        m_isAnnounced = false;
        return false;
    }

    m_announce = new_announce;
    m_isAnnounced = true;
    return true;
}

void ZorvSocket::SetAnnounce(const QStringList &new_announce)
{
    m_announce = new_announce;
    m_isAnnounced = true;
}

bool ZorvSocket::IsConnected(void) const
{
    QMutexLocker locker(&m_lock);
    return m_connected;
}

bool ZorvSocket::IsDataAvailable(void) const
{
    if (OnSocketThread())
        return m_tcpSocket->bytesAvailable() > 0;

    if (m_dataAvailable.testAndSetOrdered(0, 0))
        return false;

    bool ret = false;
    QMetaObject::invokeMethod(const_cast<ZorvSocket *>(this),
                              "IsDataAvailableReal",
                              Qt::BlockingQueuedConnection,
                              Q_ARG(bool *, &ret));
    return ret;
}

void ZorvSocket::IsDataAvailableReal(bool *ret) const
{
    *ret = m_tcpSocket->bytesAvailable() > 0;
    m_dataAvailable.fetchAndStoreOrdered(*ret ? 1 : 0);
}

QHostAddress ZorvSocket::GetPeerAddress(void) const
{
    QMutexLocker locker(&m_lock);
    return m_peerAddress;
}

int ZorvSocket::GetPeerPort(void) const
{
    QMutexLocker locker(&m_lock);
    return m_peerPort;
}

int ZorvSocket::GetSocketDescriptor(void) const
{
    QMutexLocker locker(&m_lock);
    return int(m_socketDescriptor);
}

int ZorvSocket::Write(const char *data, int size)
{
    int ret = -1;
    QMetaObject::invokeMethod(
        this, "WriteReal",
        OnSocketThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
        Q_ARG(const char *, data), Q_ARG(int, size), Q_ARG(int *, &ret));
    return ret;
}

void ZorvSocket::WriteReal(const char *data, int size, int *ret)
{
    qint64 n = m_tcpSocket->write(data, size);
    *ret = int(n);
}

int ZorvSocket::Read(char *data, int size, int max_wait_ms)
{
    int ret = -1;
    QMetaObject::invokeMethod(
        this, "ReadReal",
        OnSocketThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection,
        Q_ARG(char *, data), Q_ARG(int, size), Q_ARG(int, max_wait_ms),
        Q_ARG(int *, &ret));
    return ret;
}

void ZorvSocket::ReadReal(char *data, int size, int max_wait_ms, int *ret)
{
    QElapsedTimer t;
    t.start();
    while (m_tcpSocket->state() == QAbstractSocket::ConnectedState &&
           m_tcpSocket->bytesAvailable() < size &&
           t.elapsed() < max_wait_ms)
    {
        m_tcpSocket->waitForReadyRead(qMax(2, max_wait_ms - int(t.elapsed())));
    }
    *ret = int(m_tcpSocket->read(data, size));

    if (t.elapsed() > 50)
    {
        LOG(VB_NETWORK, LOG_INFO,
            QString("ReadReal(?, %1, %2) -> %3 took %4 ms")
                .arg(size).arg(max_wait_ms).arg(*ret).arg(t.elapsed()));
    }

    m_dataAvailable.fetchAndStoreOrdered(m_tcpSocket->bytesAvailable() > 0 ? 1 : 0);
}

void ZorvSocket::Reset(void)
{
    QMetaObject::invokeMethod(
        this, "ResetReal",
        OnSocketThread() ? Qt::DirectConnection : Qt::BlockingQueuedConnection);
}

void ZorvSocket::ResetReal(void)
{
    DrainInput();
}

void ZorvSocket::DrainInput(void)
{
    QByteArray scratch;
    m_tcpSocket->waitForReadyRead(30);
    qint64 avail = 0;
    while ((avail = m_tcpSocket->bytesAvailable()) > 0)
    {
        if (scratch.size() < avail)
            scratch.resize(int(avail));
        m_tcpSocket->read(scratch.data(), avail);

        LOG(VB_NETWORK, LOG_INFO, LOC + "Reset() " +
            QString("%1 bytes available").arg(avail));

        m_tcpSocket->waitForReadyRead(30);
    }
    m_dataAvailable.fetchAndStoreOrdered(0);
}
