#ifndef SERVERPOOL_H
#define SERVERPOOL_H

#include <functional>

#include <QHostAddress>
#include <QList>
#include <QNetworkAddressEntry>
#include <QNetworkProxy>
#include <QObject>
#include <QStringList>
#include <QTcpServer>
#include <QUdpSocket>

#include "zorvbaseexp.h"

class QTcpSocket;

// The native socket descriptor as the accept path hands it on.
using qt_socket_fd_t = qintptr;

// A listening socket of a pool: hands each accepted descriptor on raw, so
// that the pool (or a subclass of it) decides where the socket lives.
class ZBASE_PUBLIC PrivTcpServer : public QTcpServer
{
    Q_OBJECT

  public:
    explicit PrivTcpServer(QObject *parent = nullptr);

  signals:
    void newConnection(qt_socket_fd_t socket);

  protected:
    void incomingConnection(qintptr socket) override;
};

// A datagram socket of a pool, with the interface address it was bound to,
// so that the pool can send each datagram out of the matching subnet.
class ZBASE_PUBLIC PrivUdpSocket : public QUdpSocket
{
    Q_OBJECT

  public:
    PrivUdpSocket(QObject *parent, const QNetworkAddressEntry &host);

    QNetworkAddressEntry host(void) const { return m_host; }
    bool contains(const QHostAddress &addr) const;

  private:
    QNetworkAddressEntry m_host;
};

// What the default-address selection needs of one network interface.
struct ServerPoolInterface
{
    QString                     name;
    bool                        running {false};
    QList<QNetworkAddressEntry> entries;
};

// The one way the system opens listening sockets: one TCP server or UDP
// socket per address, all on one port, seen by the user as one server.
// Beside the pools stands the process-wide cache of the host's default
// addresses, filled on first use.
class ZBASE_PUBLIC ServerPool : public QObject
{
    Q_OBJECT

  public:
    explicit ServerPool(QObject *parent = nullptr);
    ~ServerPool() override;

    ServerPool(const ServerPool &) = delete;
    ServerPool &operator=(const ServerPool &) = delete;

    static void SelectDefaultListen(bool force = false);
    static void RefreshDefaultListen(void);
    static QList<QHostAddress> DefaultListen(void);
    static QList<QHostAddress> DefaultListenIPv4(void);
    static QList<QHostAddress> DefaultListenIPv6(void);
    static QList<QHostAddress> DefaultBroadcast(void);
    static QList<QHostAddress> DefaultBroadcastIPv4(void);

    // The source of the interface list the selection walks. An empty
    // function restores the system's own list. Tests use it to show the
    // selection hosts they are not running on.
    using InterfaceLister = std::function<QList<ServerPoolInterface>(void)>;
    static void SetInterfaceLister(const InterfaceLister &lister);

    void close(void);

    bool listen(const QList<QHostAddress> &addrs, quint16 port,
                bool requireall = true);
    bool listen(const QStringList &addrs, quint16 port,
                bool requireall = true);
    bool listen(quint16 port, bool requireall = true);

    bool bind(const QList<QHostAddress> &addrs, quint16 port,
              bool requireall = true);
    bool bind(const QStringList &addrs, quint16 port,
              bool requireall = true);
    bool bind(quint16 port, bool requireall = true);

    qint64 writeDatagram(const char *data, qint64 size,
                         const QHostAddress &addr, quint16 port);
    qint64 writeDatagram(const QByteArray &datagram,
                         const QHostAddress &addr, quint16 port);

    bool isListening(void) const { return m_listening; }
    void setMaxPendingConnections(int n) { m_maxPendingConn = n; }
    int maxPendingConnections(void) const { return m_maxPendingConn; }
    quint16 serverPort(void) const { return m_port; }
    void setProxy(const QNetworkProxy &proxy) { m_proxy = proxy; }
    QNetworkProxy proxy(void) const { return m_proxy; }

    int tryListeningPort(int baseport, int range = 1);
    int tryBindingPort(int baseport, int range = 1);

    // Port searches on the wildcard address of a caller's own socket,
    // IPv6 first; isipv6 tells whether IPv6 was still usable at the end.
    static int tryListeningPort(QTcpServer *server, int baseport,
                                int range = 1, bool *isipv6 = nullptr);
    static int tryBindingPort(QUdpSocket *socket, int baseport,
                              int range = 1, bool *isipv6 = nullptr);

  signals:
    void newConnection(QTcpSocket *socket);
    void newDatagram(QByteArray data, QHostAddress sender, quint16 port);

  protected slots:
    virtual void newUdpDatagram(void);
    virtual void newTcpConnection(qt_socket_fd_t socket);

  private:
    bool                  m_listening {false};
    int                   m_maxPendingConn {30};
    quint16               m_port {0};
    QNetworkProxy         m_proxy {QNetworkProxy::DefaultProxy};
    QList<PrivTcpServer*> m_tcpServers;
    QList<PrivUdpSocket*> m_udpSockets;
    PrivUdpSocket        *m_udpSend {nullptr};
};

#endif // SERVERPOOL_H
