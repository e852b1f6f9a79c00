#ifndef ZORV_TEST_FAKEFILESERVER_H
#define ZORV_TEST_FAKEFILESERVER_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

// A backend stand-in on 127.0.0.1 (port chosen by the system) that serves
// the files below a directory. It accepts the version handshake and the
// announcements, opens a transfer for each "ANN FileTransfer" data socket
// and answers the QUERY_FILETRANSFER sub-commands on any other connection,
// sending and receiving the bytes on the transfer's data socket. It also
// answers the master's file queries. Knobs make it report counts other
// than the ones it moved, send less than a block, stall, or drop data
// connections. One thread per connection.
class FakeFileServer
{
  public:
    explicit FakeFileServer(const QString &root);
    ~FakeFileServer();
    FakeFileServer(const FakeFileServer &) = delete;
    FakeFileServer &operator=(const FakeFileServer &) = delete;

    bool IsListening(void) const { return m_listenFd >= 0; }
    quint16 Port(void) const { return m_port; }
    QString Root(void) const { return m_root; }

    // Block replies (REQUEST_BLOCK, WRITE_BLOCK) report this count instead
    // of the real one; -1 reports the truth.
    void SetReportedCount(qint64 count) { m_reportedCount = count; }
    // REQUEST_BLOCK sends at most this many bytes of each block (-1: all),
    // while still reporting the whole block.
    void SetSendLimit(qint64 bytes) { m_sendLimit = bytes; }
    // REQUEST_BLOCK is swallowed: no bytes, no reply.
    void SetStall(bool stall) { m_stall = stall; }
    // After this many bytes in all on data sockets, the data connection
    // that carries the next byte is closed (-1: never).
    void SetDropDataAfter(qint64 bytes) { m_dropAfter = bytes; }
    // Closes every data connection now.
    void DropDataConnections(void);
    // The reply to the next data-socket announcement, instead of opening
    // a transfer.
    void SetDataAnnounceReply(const QStringList &reply);
    // After the next block: these bytes on its data socket, and this list
    // on the control socket, unasked.
    void SetStrayAfterNextBlock(const QByteArray &data, const QStringList &control);
    // At once: these bytes on the newest transfer's data socket, and this
    // list on the connection that last sent a command for it, unasked.
    bool SendStray(const QByteArray &data, const QStringList &control);
    // The reply to a master command (first element of the request), in
    // place of the built-in answer.
    void SetReply(const QString &command, const QStringList &reply);

    // Every list received, per connection in order of connection.
    QList<QList<QStringList>> Connections(void) const;
    // Every list received whose first element starts with prefix.
    QList<QStringList> Requests(const QString &prefix = QString()) const;
    bool WaitForRequests(const QString &prefix, int count,
                         int timeoutMs = 10000) const;

    static QByteArray Frame(const QStringList &list);

  private:
    struct Transfer
    {
        int        id {0};
        int        dataFd {-1};
        int        controlFd {-1};
        QString    path;
        bool       write {false};
        qint64     pos {0};
    };

    void Accept(void);
    void Serve(int fd, int index);
    bool ReadList(int fd, QStringList &list);
    bool ReadExact(int fd, char *data, qint64 size, int timeoutMs);
    bool Reply(int fd, const QStringList &list);

    // Returns false when the connection has become a data connection and
    // takes no further requests.
    bool Handle(int fd, const QStringList &request);
    QStringList Announce(int fd, const QStringList &request, bool &isData);
    QStringList TransferCommand(int fd, const QStringList &request);
    QStringList MasterCommand(const QStringList &request);
    QString LocalPath(const QString &name) const;
    void CloseDataFd(int fd);

    QString                 m_root;
    int                     m_listenFd {-1};
    quint16                 m_port {0};
    std::atomic<bool>       m_stop {false};
    std::thread             m_acceptThread;

    std::atomic<qint64>     m_reportedCount {-1};
    std::atomic<qint64>     m_sendLimit {-1};
    std::atomic<bool>       m_stall {false};
    std::atomic<qint64>     m_dropAfter {-1};
    std::atomic<qint64>     m_dataSent {0};

    mutable QMutex          m_lock;     // guards everything below
    std::vector<std::thread> m_threads;
    std::vector<int>        m_fds;
    QList<QList<QStringList>> m_received;
    QMap<int, Transfer>     m_transfers;
    int                     m_nextId {1};
    bool                    m_haveAnnounceReply {false};
    QStringList             m_announceReply;
    bool                    m_haveStray {false};
    QByteArray              m_strayData;
    QStringList             m_strayControl;
    QHash<QString, QStringList> m_replies;
};

#endif
