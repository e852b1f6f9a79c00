#ifndef ZORV_TEST_FAKEBACKEND_H
#define ZORV_TEST_FAKEBACKEND_H

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <vector>

// A backend stand-in on 127.0.0.1 (port chosen by the system) that speaks
// the string-list wire format. Each request it reads takes the next
// scripted step: a reply, raw bytes (optionally in delayed chunks), a
// dropped connection or silence. Without a step the handler, when set,
// makes the reply; otherwise the request goes unanswered. One thread
// serves every connection, so a step's delay holds up the others.
class FakeBackend
{
  public:
    struct Step
    {
        enum Kind { kReply, kRaw, kDrop, kSilence };
        Kind        kind {kReply};
        QByteArray  bytes;          // framed reply or raw bytes
        int         delayMs {0};    // before the first byte
        int         chunkSize {0};  // 0: all at once
        int         chunkDelayMs {0};
    };
    using Handler = std::function<QStringList(const QStringList &request)>;

    // How a master backend answers the version handshake. Off: the
    // handshake is a request like any other.
    enum class Handshake { kOff, kAccept, kReject, kSilence };

    FakeBackend();
    ~FakeBackend();
    FakeBackend(const FakeBackend &) = delete;
    FakeBackend &operator=(const FakeBackend &) = delete;

    bool IsListening(void) const { return m_listenFd >= 0; }
    quint16 Port(void) const { return m_port; }

    void QueueReply(const QStringList &reply, int delayMs = 0);
    void QueueRaw(const QByteArray &bytes, int delayMs = 0, int chunkSize = 0,
                  int chunkDelayMs = 0);
    void QueueDrop(int delayMs = 0);
    void QueueSilence(void);
    void SetHandler(Handler handler);

    // Master mode: "ZORV_PROTO_VERSION ..." gets ACCEPT, REJECT with the
    // given version, or nothing; every "ANN ..." gets "OK", and an
    // announcement that ends in " 1" marks its connection as an event
    // socket. Neither takes a scripted step.
    void SetHandshake(Handshake mode, const QString &rejectVersion = "99");

    // Sends bytes on the newest connection at once, unasked.
    bool SendRaw(const QByteArray &bytes);
    // Sends bytes on every event socket; false when there is none.
    bool SendToEventSockets(const QByteArray &bytes);
    // Closes the event sockets only.
    void DropEventSockets(void);
    int EventSocketCount(void) const;
    // Closes every connection.
    void DropAll(void);

    QList<QStringList> Requests(void) const;
    // The requests read on one connection, by accept order from 0.
    QList<QStringList> RequestsOn(int connection) const;
    // Every byte received so far, of all connections, in arrival order.
    QByteArray RawReceived(void) const;
    int ConnectionCount(void) const { return m_connections.load(); }
    bool WaitForRequests(int count, int timeoutMs = 10000) const;
    bool WaitForConnections(int count, int timeoutMs = 10000) const;

    // The wire form of a list: 8-byte left-aligned size, then the body.
    static QByteArray Frame(const QStringList &list);

  private:
    struct Conn
    {
        int        fd {-1};
        QByteArray in;
        int        id {0};
        bool       isEvent {false};
        bool       closing {false};   // shut down, not closed yet
    };

    void Run(void);
    void HandleInput(Conn &conn);
    void Perform(Conn &conn, const Step &step);
    void Shut(Conn &conn);

    int                 m_listenFd {-1};
    quint16             m_port {0};
    std::atomic<bool>   m_stop {false};
    std::atomic<int>    m_connections {0};
    std::thread         m_thread;

    mutable QMutex      m_lock;        // guards everything below
    std::deque<Step>    m_steps;
    Handler             m_handler;
    QList<QStringList>  m_requests;
    QList<int>          m_requestConn;  // connection of each request
    Handshake           m_handshake {Handshake::kOff};
    QString             m_rejectVersion;
    QByteArray          m_rawIn;
    std::vector<Conn>   m_conns;
};

#endif
