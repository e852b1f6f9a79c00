#ifndef ZORVSOCKET_H
#define ZORVSOCKET_H

#include <QAbstractSocket>
#include <QAtomicInt>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QObject>
#include <QStringList>

#include "network/zorvsocketcbs.h"
#include "threads/referencecounter.h"
#include "zorvbaseexp.h"

class MThread;
class QTcpSocket;

// The protocol socket: string lists over TCP, the version handshake and
// the announcement. All network work runs on the socket's own thread (or
// the shared one); a call from any other thread blocks until it is done.
// Shared between threads and freed by the last DecrRef.
class ZBASE_PUBLIC ZorvSocket : public QObject, public ReferenceCounter
{
    Q_OBJECT

  public:
    explicit ZorvSocket(qintptr socket = -1, ZorvSocketCBs *cb = nullptr,
                        bool useSharedThread = false);

    bool ConnectToHost(const QString &host, quint16 port);
    bool ConnectToHost(const QHostAddress &address, quint16 port);
    void DisconnectFromHost(void);

    bool Validate(uint timeout_ms = kLongTimeout, bool error_dialog_desired = false);
    bool Announce(const QStringList &new_announce);
    QStringList GetAnnounce(void) const { return m_announce; }
    void SetAnnounce(const QStringList &new_announce);
    bool IsValidated(void) const { return m_isValidated; }
    bool IsAnnounced(void) const { return m_isAnnounced; }

    void SetReadyReadCallbackEnabled(bool enabled)
    {
        m_disableReadyReadCallback.fetchAndStoreOrdered(enabled ? 0 : 1);
    }

    bool SendReceiveStringList(QStringList &list, uint min_reply_length = 0,
                               uint timeoutMS = kLongTimeout);
    bool ReadStringList(QStringList &list, uint timeoutMS = kShortTimeout);
    bool WriteStringList(const QStringList &list);

    bool IsConnected(void) const;
    bool IsDataAvailable(void) const;

    QHostAddress GetPeerAddress(void) const;
    int GetPeerPort(void) const;
    int GetSocketDescriptor(void) const;

    int Write(const char *data, int size);
    int Read(char *data, int size, int max_wait_ms);
    void Reset(void);

    static constexpr int kShortTimeout = 7000;
    static constexpr int kLongTimeout = 30000;
    static constexpr int kSocketReceiveBufferSize = 131072;

    // The wire form of a list (8-byte size, then the joined UTF-8 body),
    // and the list of a received body. No checks: the socket makes them.
    static QByteArray FrameStringList(const QStringList &list);
    static QStringList SplitStringListBody(QByteArray body);

  signals:
    void CallReadyRead(void);

  protected slots:
    void ConnectHandler(void);
    void ErrorHandler(QAbstractSocket::SocketError err);
    void AboutToCloseHandler(void);
    void DisconnectHandler(void);
    void ReadyReadHandler(void);
    void CallReadyReadHandler(void);

    void ReadStringListReal(QStringList *list, uint timeoutMS, bool *ret);
    void WriteStringListReal(const QStringList *list, bool *ret);
    void ConnectToHostReal(QHostAddress address, quint16 port, bool *ret);
    void DisconnectFromHostReal(void);

    void WriteReal(const char *data, int size, int *ret);
    void ReadReal(char *data, int size, int max_wait_ms, int *ret);
    void ResetReal(void);

    void IsDataAvailableReal(bool *ret) const;

  protected:
    ~ZorvSocket() override;

  private:
    QString Loc(void) const;
    bool OnSocketThread(void) const;
    void DrainInput(void);
    void CloseAfterReadError(void);
    static qint64 MaxMessageSize(void);

    QTcpSocket     *m_tcpSocket {nullptr};
    MThread        *m_thread {nullptr};
    mutable QMutex  m_lock;
    qintptr         m_socketDescriptor {-1};
    QHostAddress    m_peerAddress;
    int             m_peerPort {-1};
    ZorvSocketCBs  *m_callback {nullptr};
    bool            m_useSharedThread {false};
    QAtomicInt      m_disableReadyReadCallback {0};
    bool            m_connected {false};
    mutable QAtomicInt m_dataAvailable {0};
    bool            m_isValidated {false};
    bool            m_isAnnounced {false};
    QStringList     m_announce;

    static MThread *s_thread;
    static int      s_threadCnt;
    static QMutex   s_threadLock;
    static QHash<QString, QHostAddress::SpecialAddress> s_loopbackCache;
    static QMutex   s_loopbackCacheLock;
};

#endif // ZORVSOCKET_H
