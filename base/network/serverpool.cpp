#include "network/serverpool.h"

#include <unistd.h>

#include <QMutex>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QReadLocker>
#include <QReadWriteLock>
#include <QTcpSocket>
#include <QWriteLocker>

#include "hooks/settingssource.h"
#include "logging/zorvlogging.h"

namespace
{
// The default address cache shared by every pool of the process.
QReadWriteLock              s_cacheLock;
QList<QNetworkAddressEntry> s_defaultIPv4;
QList<QNetworkAddressEntry> s_defaultIPv6;

QMutex                      s_listerLock;
ServerPool::InterfaceLister s_lister;

using Subnet = QPair<QHostAddress, int>;

const Subnet &LinkLocalIPv4(void)
{
    static const Subnet kSubnet = QHostAddress::parseSubnet("169.254.0.0/16");
    return kSubnet;
}

const Subnet &LinkLocalIPv6(void)
{
    static const Subnet kSubnet = QHostAddress::parseSubnet("fe80::/10");
    return kSubnet;
}

const Subnet &UniqueLocalIPv6(void)
{
    static const Subnet kSubnet = QHostAddress::parseSubnet("fc00::/7");
    return kSubnet;
}

const QList<Subnet> &PrivateIPv4(void)
{
    static const QList<Subnet> kSubnets {
        QHostAddress::parseSubnet("10.0.0.0/8"),
        QHostAddress::parseSubnet("172.16.0.0/12"),
        QHostAddress::parseSubnet("192.168.0.0/16"),
    };
    return kSubnets;
}

// Addresses as the log writes them: lower case, IPv6 in brackets.
QString PrettyIp(const QHostAddress &addr)
{
    if (addr.protocol() == QAbstractSocket::IPv6Protocol)
        return "[" + addr.toString().toLower() + "]";
    return addr.toString().toLower();
}

QList<ServerPoolInterface> SystemInterfaces(void)
{
    QList<ServerPoolInterface> result;
    const auto ifaces = QNetworkInterface::allInterfaces();
    for (const auto &iface : ifaces)
    {
        ServerPoolInterface item;
        item.name = iface.name();
        item.running = iface.flags().testFlag(QNetworkInterface::IsRunning);
        item.entries = iface.addressEntries();
        result.append(item);
    }
    return result;
}

QList<ServerPoolInterface> CurrentInterfaces(void)
{
    ServerPool::InterfaceLister lister;
    {
        QMutexLocker locker(&s_listerLock);
        lister = s_lister;
    }
    return lister ? lister() : SystemInterfaces();
}

QString ConfiguredSetting(const QString &key)
{
    return SettingsSource::Setting(key, QString());
}

// One IPv6 entry of a running interface, against the rules of the
// selection; appends it to the cache when it is taken.
void SelectIPv6(QNetworkAddressEntry entry, const QString &ifname,
                const QHostAddress &config, bool &matched, bool allowLinkLocal)
{
    QHostAddress ip = entry.ip();
    bool linkLocal = ip.isInSubnet(LinkLocalIPv6());
    if (linkLocal)
    {
        // A link-local address means nothing without its interface.
        ip.setScopeId(ifname);
        entry.setIp(ip);
    }

    if (s_defaultIPv6.contains(entry))
        return;

    if (!config.isNull() && ip == config)
    {
        LOG(VB_GENERAL, LOG_DEBUG, "Adding BackendServerIP6 to address list.");
        s_defaultIPv6.append(entry);
        matched = true;
    }
    else if (ip == QHostAddress(QHostAddress::LocalHostIPv6))
    {
        LOG(VB_GENERAL, LOG_DEBUG, "Adding IPv6 loopback to address list.");
        s_defaultIPv6.append(entry);
        if (!matched && config == ip)
            matched = true;
    }
    else if (linkLocal && allowLinkLocal)
    {
        LOG(VB_GENERAL, LOG_DEBUG,
            QString("Adding link-local '%1' to address list.")
                .arg(ip.toString()));
        s_defaultIPv6.append(entry);
    }
    else if (config.isNull())
    {
        // Automatic selection stays within this host's own networks.
        if (linkLocal)
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Adding link-local '%1' to address list.")
                    .arg(PrettyIp(ip)));
            s_defaultIPv6.append(entry);
        }
        else if (ip.isInSubnet(UniqueLocalIPv6()))
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Adding '%1' to address list.").arg(PrettyIp(ip)));
            s_defaultIPv6.append(entry);
        }
        else
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Skipping non-private address during IPv6 "
                        "autoselection: %1").arg(PrettyIp(ip)));
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_DEBUG,
            QString("Skipping address: %1").arg(PrettyIp(ip)));
    }
}

void SelectIPv4(const QNetworkAddressEntry &entry, const QHostAddress &config,
                bool &matched, bool allowLinkLocal)
{
    const QHostAddress ip = entry.ip();
    if (s_defaultIPv4.contains(entry))
        return;

    bool linkLocal = ip.isInSubnet(LinkLocalIPv4());

    if (!config.isNull() && ip == config)
    {
        LOG(VB_GENERAL, LOG_DEBUG, "Adding BackendServerIP to address list.");
        s_defaultIPv4.append(entry);
        matched = true;
    }
    else if (ip == QHostAddress(QHostAddress::LocalHost))
    {
        LOG(VB_GENERAL, LOG_DEBUG, "Adding IPv4 loopback to address list.");
        s_defaultIPv4.append(entry);
        if (!matched && config == ip)
            matched = true;
    }
    else if (linkLocal && allowLinkLocal)
    {
        LOG(VB_GENERAL, LOG_DEBUG,
            QString("Adding link-local '%1' to address list.")
                .arg(PrettyIp(ip)));
        s_defaultIPv4.append(entry);
    }
    else if (config.isNull())
    {
        bool isPrivate = false;
        for (const auto &subnet : PrivateIPv4())
            isPrivate = isPrivate || ip.isInSubnet(subnet);

        if (isPrivate)
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Adding '%1' to address list.").arg(PrettyIp(ip)));
            s_defaultIPv4.append(entry);
        }
        else if (linkLocal)
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Adding link-local '%1' to address list.")
                    .arg(PrettyIp(ip)));
            s_defaultIPv4.append(entry);
        }
        else
        {
            LOG(VB_GENERAL, LOG_DEBUG,
                QString("Skipping non-private address during IPv4 "
                        "autoselection: %1").arg(PrettyIp(ip)));
        }
    }
    else
    {
        LOG(VB_GENERAL, LOG_DEBUG,
            QString("Skipping address: %1").arg(PrettyIp(ip)));
    }
}

void ReportUnmatched(const QHostAddress &config, bool matched,
                     const QHostAddress &loopback,
                     const QList<QNetworkAddressEntry> &list)
{
    if (matched || config == loopback || list.isEmpty())
        return;
    LOG(VB_GENERAL, LOG_CRIT,
        QString("ServerPool: Host is configured to listen on %1, but address "
                "is not used on any local network interfaces.")
            .arg(PrettyIp(config)));
}

QList<QHostAddress> Addresses(const QList<QNetworkAddressEntry> &entries)
{
    QList<QHostAddress> result;
    for (const auto &entry : entries)
    {
        if (!result.contains(entry.ip()))
            result.append(entry.ip());
    }
    return result;
}

// Whether a destination lies in the subnet of an interface address; a
// link-local destination only on the interface it names.
bool EntryContains(const QNetworkAddressEntry &host, const QHostAddress &addr)
{
    if (addr.protocol() == QAbstractSocket::IPv6Protocol &&
        addr.isInSubnet(LinkLocalIPv6()) &&
        addr.scopeId() != host.ip().scopeId())
    {
        return false;
    }
    if (host.ip().isNull())
        return false;
    return addr.isInSubnet(host.ip(), host.prefixLength());
}

// The first cached entry whose subnet holds the address; empty when none.
QNetworkAddressEntry CachedEntryFor(const QHostAddress &addr)
{
    QReadLocker locker(&s_cacheLock);
    const auto &list = (addr.protocol() == QAbstractSocket::IPv6Protocol)
        ? s_defaultIPv6 : s_defaultIPv4;
    for (const auto &entry : list)
    {
        if (EntryContains(entry, addr))
            return entry;
    }
    return QNetworkAddressEntry();
}
} // namespace

PrivTcpServer::PrivTcpServer(QObject *parent) : QTcpServer(parent)
{
}

void PrivTcpServer::incomingConnection(qintptr socket)
{
    emit newConnection(socket);
}

PrivUdpSocket::PrivUdpSocket(QObject *parent, const QNetworkAddressEntry &host)
    : QUdpSocket(parent), m_host(host)
{
}

bool PrivUdpSocket::contains(const QHostAddress &addr) const
{
    return EntryContains(m_host, addr);
}

ServerPool::ServerPool(QObject *parent) : QObject(parent)
{
}

ServerPool::~ServerPool()
{
    close();
}

void ServerPool::SetInterfaceLister(const InterfaceLister &lister)
{
    QMutexLocker locker(&s_listerLock);
    s_lister = lister;
}

void ServerPool::SelectDefaultListen(bool force)
{
    if (!force)
    {
        QReadLocker rlock(&s_cacheLock);
        if (!s_defaultIPv4.isEmpty() || !s_defaultIPv6.isEmpty())
            return;
    }

    QWriteLocker wlock(&s_cacheLock);
    s_defaultIPv4.clear();
    s_defaultIPv6.clear();

    // An empty or unparsable setting leaves the address null: none set.
    QHostAddress config4(ConfiguredSetting("BackendServerIP"));
    QHostAddress config6(ConfiguredSetting("BackendServerIP6"));
    bool matched4 = config4.isNull();
    bool matched6 = config6.isNull();

    bool allowLinkLocal = SettingsSource::NumSetting("AllowLinkLocal", 1) > 0;

    const auto ifaces = CurrentInterfaces();
    for (const auto &iface : ifaces)
    {
        if (!iface.running)
            continue;

        for (const auto &entry : iface.entries)
        {
            switch (entry.ip().protocol())
            {
              case QAbstractSocket::IPv6Protocol:
                SelectIPv6(entry, iface.name, config6, matched6,
                           allowLinkLocal);
                break;
              case QAbstractSocket::IPv4Protocol:
                SelectIPv4(entry, config4, matched4, allowLinkLocal);
                break;
              default:
                break;
            }
        }
    }

    ReportUnmatched(config4, matched4, QHostAddress(QHostAddress::LocalHost),
                    s_defaultIPv4);
    ReportUnmatched(config6, matched6,
                    QHostAddress(QHostAddress::LocalHostIPv6), s_defaultIPv6);
}

void ServerPool::RefreshDefaultListen(void)
{
    SelectDefaultListen(true);
}

QList<QHostAddress> ServerPool::DefaultListenIPv4(void)
{
    SelectDefaultListen(false);
    QReadLocker rlock(&s_cacheLock);
    return Addresses(s_defaultIPv4);
}

QList<QHostAddress> ServerPool::DefaultListenIPv6(void)
{
    SelectDefaultListen(false);
    QReadLocker rlock(&s_cacheLock);
    return Addresses(s_defaultIPv6);
}

QList<QHostAddress> ServerPool::DefaultListen(void)
{
    return DefaultListenIPv4() + DefaultListenIPv6();
}

QList<QHostAddress> ServerPool::DefaultBroadcast(void)
{
    return DefaultBroadcastIPv4();
}

QList<QHostAddress> ServerPool::DefaultBroadcastIPv4(void)
{
    SelectDefaultListen(false);
    QReadLocker rlock(&s_cacheLock);

    QList<QHostAddress> result;
    for (const auto &entry : qAsConst(s_defaultIPv4))
    {
        QHostAddress broadcast = entry.broadcast();
        // A point-to-point entry has no broadcast address to offer.
        if (broadcast.isNull() || result.contains(broadcast))
            continue;
        if (entry.prefixLength() == 32 ||
            entry.ip() == QHostAddress(QHostAddress::LocalHost))
            continue;
        result.append(broadcast);
    }
    return result;
}

void ServerPool::close(void)
{
    for (auto *server : qAsConst(m_tcpServers))
    {
        server->disconnect();
        server->close();
        server->deleteLater();
    }
    m_tcpServers.clear();

    for (auto *socket : qAsConst(m_udpSockets))
    {
        socket->disconnect();
        socket->close();
        socket->deleteLater();
    }
    m_udpSockets.clear();

    m_udpSend = nullptr;
    m_listening = false;
}

bool ServerPool::listen(const QList<QHostAddress> &addrs, quint16 port,
                        bool requireall)
{
    m_port = port;

    for (const auto &addr : addrs)
    {
        auto *server = new PrivTcpServer(this);
        server->setProxy(m_proxy);
        server->setMaxPendingConnections(m_maxPendingConn);
        connect(server, &PrivTcpServer::newConnection,
                this, &ServerPool::newTcpConnection);

        // A null address would make the socket layer open the wildcard:
        // every interface of the host instead of none.
        bool ok = !addr.isNull() && server->listen(addr, m_port);
        if (ok)
        {
            LOG(VB_GENERAL, LOG_INFO, QString("Listening on TCP %1:%2")
                .arg(PrettyIp(addr)).arg(port));
            m_tcpServers.append(server);
            if (m_port == 0)
                m_port = server->serverPort();
            continue;
        }

        QAbstractSocket::SocketError err = addr.isNull()
            ? QAbstractSocket::UnsupportedSocketOperationError
            : server->serverError();
        QString errText = addr.isNull()
            ? QString("No valid address to listen on")
            : server->errorString();
        LOG(VB_GENERAL, LOG_ERR,
            QString("Failed listening on TCP %1:%2 - Error %3: %4")
                .arg(PrettyIp(addr)).arg(port).arg(err).arg(errText));
        server->disconnect();
        server->deleteLater();

        // The socket layer here reports an address that has gone away as
        // not available rather than as not found.
        if (err == QAbstractSocket::HostNotFoundError ||
            err == QAbstractSocket::SocketAddressNotAvailableError)
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("Address %1 no longer exists - ignoring")
                    .arg(PrettyIp(addr)));
            continue;
        }

        if (requireall)
        {
            close();
            return false;
        }
    }

    if (m_tcpServers.isEmpty())
        return false;

    m_listening = true;
    return true;
}

bool ServerPool::listen(const QStringList &addrs, quint16 port,
                        bool requireall)
{
    QList<QHostAddress> list;
    for (const auto &text : addrs)
        list.append(QHostAddress(text));
    return listen(list, port, requireall);
}

bool ServerPool::listen(quint16 port, bool requireall)
{
    return listen(DefaultListen(), port, requireall);
}

bool ServerPool::bind(const QList<QHostAddress> &addrs, quint16 port,
                      bool requireall)
{
    m_port = port;

    for (const auto &addr : addrs)
    {
        auto *socket = new PrivUdpSocket(this, CachedEntryFor(addr));

        bool ok = !addr.isNull() && socket->bind(addr, m_port);
        if (ok)
        {
            LOG(VB_GENERAL, LOG_INFO, QString("Binding to UDP %1:%2")
                .arg(PrettyIp(addr)).arg(port));
            m_udpSockets.append(socket);
            connect(socket, &QUdpSocket::readyRead,
                    this, &ServerPool::newUdpDatagram);
            continue;
        }

        QAbstractSocket::SocketError err = addr.isNull()
            ? QAbstractSocket::UnsupportedSocketOperationError
            : socket->error();
        QString errText = addr.isNull()
            ? QString("No valid address to bind to")
            : socket->errorString();
        LOG(VB_GENERAL, LOG_ERR,
            QString("Failed binding to UDP %1:%2 - Error %3: %4")
                .arg(PrettyIp(addr)).arg(port).arg(err).arg(errText));
        socket->disconnect();
        socket->deleteLater();

        if (err == QAbstractSocket::SocketAddressNotAvailableError)
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("Address %1 no longer exists - ignoring")
                    .arg(PrettyIp(addr)));
            continue;
        }

        if (requireall)
        {
            close();
            return false;
        }
    }

    if (m_udpSockets.isEmpty())
        return false;

    m_listening = true;
    return true;
}

bool ServerPool::bind(const QStringList &addrs, quint16 port, bool requireall)
{
    QList<QHostAddress> list;
    for (const auto &text : addrs)
        list.append(QHostAddress(text));
    return bind(list, port, requireall);
}

bool ServerPool::bind(quint16 port, bool requireall)
{
    return bind(DefaultListen(), port, requireall);
}

qint64 ServerPool::writeDatagram(const char *data, qint64 size,
                                 const QHostAddress &addr, quint16 port)
{
    if (!m_listening || m_udpSockets.isEmpty())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Trying to write datagram to disconnected ServerPool instance.");
        return -1;
    }

    if (!m_udpSend || !m_udpSend->contains(addr))
    {
        m_udpSend = nullptr;
        for (auto *socket : qAsConst(m_udpSockets))
        {
            if (socket->contains(addr))
            {
                m_udpSend = socket;
                break;
            }
        }
    }

    if (!m_udpSend)
        return -1;

    qint64 written = m_udpSend->writeDatagram(data, size, addr, port);
    if (written != size)
    {
        LOG(VB_GENERAL, LOG_DEBUG, QString("Error = %1 : %2")
            .arg(written).arg(m_udpSend->error()));
    }
    return written;
}

qint64 ServerPool::writeDatagram(const QByteArray &datagram,
                                 const QHostAddress &addr, quint16 port)
{
    return writeDatagram(datagram.constData(), datagram.size(), addr, port);
}

int ServerPool::tryListeningPort(int baseport, int range)
{
    for (int port = baseport; port < baseport + range; ++port)
    {
        if (port < 0 || port > 65535)
            continue;
        if (listen(static_cast<quint16>(port), true))
            return port;
    }
    return -1;
}

int ServerPool::tryBindingPort(int baseport, int range)
{
    for (int port = baseport; port < baseport + range; ++port)
    {
        if (port < 0 || port > 65535)
            continue;
        if (bind(static_cast<quint16>(port), true))
            return port;
    }
    return -1;
}

namespace
{
// Walks the port range, opening each port on IPv6 (which also takes IPv4
// on a dual-stack host) and falling back to IPv4 for the rest of the walk
// once the host turns out to have no IPv6.
template <typename Open, typename LastError>
int TryPorts(int baseport, int range, bool *isipv6, Open open,
             LastError lastError)
{
    bool ipv6 = true;
    int found = -1;
    for (int port = baseport; port < baseport + range && found < 0; ++port)
    {
        if (port < 0 || port > 65535)
            continue;
        auto qport = static_cast<quint16>(port);
        if (ipv6)
        {
            if (open(QHostAddress(QHostAddress::AnyIPv6), qport))
            {
                found = port;
                break;
            }
            if (lastError() ==
                QAbstractSocket::UnsupportedSocketOperationError)
                ipv6 = false;
            else
                continue;
        }
        if (open(QHostAddress(QHostAddress::Any), qport))
            found = port;
    }

    if (isipv6)
        *isipv6 = ipv6;
    return found;
}
} // namespace

int ServerPool::tryListeningPort(QTcpServer *server, int baseport,
                                 int range, bool *isipv6)
{
    if (!server)
        return -1;

    int found = TryPorts(
        baseport, range, isipv6,
        [server](const QHostAddress &addr, quint16 port)
        { return server->listen(addr, port); },
        [server] { return server->serverError(); });
    if (found == 0)
        return server->serverPort();
    return found;
}

int ServerPool::tryBindingPort(QUdpSocket *socket, int baseport,
                               int range, bool *isipv6)
{
    if (!socket)
        return -1;

    return TryPorts(
        baseport, range, isipv6,
        [socket](const QHostAddress &addr, quint16 port)
        { return socket->bind(addr, port); },
        [socket] { return socket->error(); });
}

void ServerPool::newUdpDatagram(void)
{
    auto *socket = qobject_cast<QUdpSocket *>(sender());
    if (!socket)
        return;

    while (socket->state() == QAbstractSocket::BoundState &&
           socket->hasPendingDatagrams())
    {
        QByteArray buffer;
        buffer.resize(static_cast<int>(qMax<qint64>(0,
                                       socket->pendingDatagramSize())));
        QHostAddress sender;
        quint16 senderPort = 0;
        if (socket->readDatagram(buffer.data(), buffer.size(),
                                 &sender, &senderPort) < 0)
            break;
        emit newDatagram(buffer, sender, senderPort);
    }
}

void ServerPool::newTcpConnection(qt_socket_fd_t socket)
{
    auto *qsocket = new QTcpSocket(this);
    if (!qsocket->setSocketDescriptor(socket, QAbstractSocket::ConnectedState,
                                      QIODevice::ReadWrite))
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("ServerPool: Could not take over accepted socket %1: %2")
                .arg(socket).arg(qsocket->errorString()));
        delete qsocket;
        ::close(static_cast<int>(socket));
        return;
    }
    emit newConnection(qsocket);
}
