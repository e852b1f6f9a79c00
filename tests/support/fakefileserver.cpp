#include "fakefileserver.h"
#include "loopback.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

FakeFileServer::FakeFileServer(const QString &root)
    : m_root(QDir(root).absolutePath())
{
    int fd = BindLoopback(true, &m_port);
    if (fd < 0)
        return;
    m_listenFd = fd;
    m_acceptThread = std::thread([this] { Accept(); });
}

FakeFileServer::~FakeFileServer()
{
    m_stop = true;
    if (m_acceptThread.joinable())
        m_acceptThread.join();

    std::vector<std::thread> threads;
    {
        QMutexLocker locker(&m_lock);
        for (int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
        threads.swap(m_threads);
    }
    for (std::thread &t : threads)
        t.join();

    QMutexLocker locker(&m_lock);
    for (int fd : m_fds)
        ::close(fd);
    m_fds.clear();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QByteArray FakeFileServer::Frame(const QStringList &list)
{
    QByteArray body = list.join("[]:[]").toUtf8();
    return (QByteArray::number(body.size()) + "        ").left(8) + body;
}

void FakeFileServer::SetDataAnnounceReply(const QStringList &reply)
{
    QMutexLocker locker(&m_lock);
    m_haveAnnounceReply = true;
    m_announceReply = reply;
}

void FakeFileServer::SetStrayAfterNextBlock(const QByteArray &data,
                                            const QStringList &control)
{
    QMutexLocker locker(&m_lock);
    m_haveStray = true;
    m_strayData = data;
    m_strayControl = control;
}

bool FakeFileServer::SendStray(const QByteArray &data, const QStringList &control)
{
    QMutexLocker locker(&m_lock);
    if (m_transfers.isEmpty())
        return false;
    const Transfer &t = m_transfers.last();
    bool ok = true;
    if (!data.isEmpty())
        ok = SendAll(t.dataFd, data.constData(), data.size());
    if (!control.isEmpty())
        ok = (t.controlFd >= 0) && Reply(t.controlFd, control) && ok;
    return ok;
}

void FakeFileServer::SetReply(const QString &command, const QStringList &reply)
{
    QMutexLocker locker(&m_lock);
    m_replies[command] = reply;
}

void FakeFileServer::DropDataConnections(void)
{
    QMutexLocker locker(&m_lock);
    for (Transfer &t : m_transfers)
    {
        if (t.dataFd >= 0)
            ::shutdown(t.dataFd, SHUT_RDWR);
    }
}

void FakeFileServer::CloseDataFd(int fd)
{
    // Shut down rather than closed: the descriptor stays ours until the
    // server ends, so its number cannot be reused under a transfer.
    ::shutdown(fd, SHUT_RDWR);
}

QList<QList<QStringList>> FakeFileServer::Connections(void) const
{
    QMutexLocker locker(&m_lock);
    return m_received;
}

QList<QStringList> FakeFileServer::Requests(const QString &prefix) const
{
    QMutexLocker locker(&m_lock);
    QList<QStringList> out;
    for (const QList<QStringList> &conn : m_received)
    {
        for (const QStringList &list : conn)
        {
            if (!list.isEmpty() && list[0].startsWith(prefix))
                out << list;
        }
    }
    return out;
}

bool FakeFileServer::WaitForRequests(const QString &prefix, int count,
                                     int timeoutMs) const
{
    for (int waited = 0; waited <= timeoutMs; waited += 5)
    {
        if (Requests(prefix).size() >= count)
            return true;
        QThread::msleep(5);
    }
    return false;
}

bool FakeFileServer::Reply(int fd, const QStringList &list)
{
    const QByteArray bytes = Frame(list);
    return SendAll(fd, bytes.constData(), bytes.size());
}

bool FakeFileServer::ReadExact(int fd, char *data, qint64 size, int timeoutMs)
{
    qint64 done = 0;
    int idle = 0;
    while (done < size)
    {
        if (m_stop)
            return false;
        pollfd pfd {fd, POLLIN, 0};
        int rc = ::poll(&pfd, 1, 50);
        if (rc == 0)
        {
            idle += 50;
            if (timeoutMs >= 0 && idle >= timeoutMs)
                return false;
            continue;
        }
        if (rc < 0 && errno == EINTR)
            continue;
        ssize_t n = ::recv(fd, data + done, size_t(size - done), 0);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
        idle = 0;
    }
    return true;
}

bool FakeFileServer::ReadList(int fd, QStringList &list)
{
    char prefix[8];
    if (!ReadExact(fd, prefix, 8, -1))
        return false;
    bool ok = false;
    const int size = QString::fromLatin1(prefix, 8).trimmed().toInt(&ok);
    if (!ok || size <= 0)
        return false;
    QByteArray body(size, '\0');
    if (!ReadExact(fd, body.data(), size, 10000))
        return false;
    list = QString::fromUtf8(body).split("[]:[]");
    return true;
}

void FakeFileServer::Accept(void)
{
    while (!m_stop)
    {
        pollfd pfd {m_listenFd, POLLIN, 0};
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        QMutexLocker locker(&m_lock);
        m_fds.push_back(fd);
        const int index = m_received.size();
        m_received.append(QList<QStringList>());
        m_threads.emplace_back([this, fd, index] { Serve(fd, index); });
    }
}

void FakeFileServer::Serve(int fd, int index)
{
    QStringList request;
    while (!m_stop && ReadList(fd, request))
    {
        {
            QMutexLocker locker(&m_lock);
            m_received[index].append(request);
        }
        if (!Handle(fd, request))
            return;
    }
}

QString FakeFileServer::LocalPath(const QString &name) const
{
    return m_root + (name.startsWith('/') ? "" : "/") + name;
}

bool FakeFileServer::Handle(int fd, const QStringList &request)
{
    const QString &first = request[0];

    if (first.startsWith("ZORV_PROTO_VERSION "))
    {
        Reply(fd, QStringList{"ACCEPT", "77"});
        return true;
    }

    if (first.startsWith("ANN "))
    {
        bool isData = false;
        QStringList reply = Announce(fd, request, isData);
        Reply(fd, reply);
        return !isData;
    }

    if (first.startsWith("QUERY_FILETRANSFER "))
    {
        QStringList reply = TransferCommand(fd, request);
        if (!reply.isEmpty())
            Reply(fd, reply);
        return true;
    }

    Reply(fd, MasterCommand(request));
    return true;
}

QStringList FakeFileServer::Announce(int fd, const QStringList &request,
                                     bool &isData)
{
    if (!request[0].startsWith("ANN FileTransfer "))
        return QStringList{"OK"};

    isData = true;
    QMutexLocker locker(&m_lock);
    if (m_haveAnnounceReply)
    {
        m_haveAnnounceReply = false;
        return m_announceReply;
    }

    const QStringList words = request[0].split(' ');
    if (request.size() < 3 || words.size() < 6)
        return QStringList{"ERROR", "bad announcement"};

    Transfer t;
    t.id = m_nextId++;
    t.dataFd = fd;
    t.path = LocalPath(request[1]);
    t.write = words[3] == "1";

    if (t.write)
    {
        QFile file(t.path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QStringList{"ERROR", "cannot create"};
    }
    else if (!QFileInfo(t.path).isFile())
    {
        return QStringList{"ERROR", "file not found"};
    }

    m_transfers[t.id] = t;

    QStringList reply{"OK", QString::number(t.id),
                      QString::number(QFileInfo(t.path).size())};
    const QString dir = QFileInfo(t.path).absolutePath();
    for (int i = 3; i < request.size(); ++i)
    {
        if (QFileInfo(dir + "/" + request[i]).isFile())
            reply << request[i];
    }
    return reply;
}

QStringList FakeFileServer::TransferCommand(int fd, const QStringList &request)
{
    const int id = request[0].section(' ', 1, 1).toInt();
    const QString sub = request.value(1);

    Transfer t;
    {
        QMutexLocker locker(&m_lock);
        if (!m_transfers.contains(id))
        {
            if (sub == "DONE")
                return QStringList{"OK"};
            return QStringList{"ERROR", "unknown transfer"};
        }
        m_transfers[id].controlFd = fd;
        t = m_transfers[id];
    }

    auto store = [this, id](const Transfer &changed) {
        QMutexLocker locker(&m_lock);
        if (m_transfers.contains(id))
            m_transfers[id] = changed;
    };

    if (sub == "REQUEST_BLOCK")
    {
        if (m_stall)
            return QStringList();

        const qint64 want = request.value(2).toLongLong();
        QByteArray block;
        QFile file(t.path);
        if (want > 0 && file.open(QIODevice::ReadOnly) && file.seek(t.pos))
            block = file.read(want);
        t.pos += block.size();
        store(t);

        qint64 toSend = block.size();
        if (m_sendLimit >= 0)
            toSend = std::min(toSend, qint64(m_sendLimit));
        bool drop = false;
        if (m_dropAfter >= 0)
        {
            const qint64 room = std::max<qint64>(0, m_dropAfter - m_dataSent);
            if (toSend > room)
            {
                toSend = room;
                drop = true;
            }
        }
        SendAll(t.dataFd, block.constData(), toSend);
        m_dataSent += toSend;
        if (drop)
            CloseDataFd(t.dataFd);

        const qint64 reported = m_reportedCount >= 0 ? qint64(m_reportedCount)
                                                      : block.size();
        Reply(fd, QStringList{QString::number(reported)});

        QMutexLocker locker(&m_lock);
        if (m_haveStray)
        {
            m_haveStray = false;
            if (!m_strayData.isEmpty())
                SendAll(t.dataFd, m_strayData.constData(), m_strayData.size());
            if (!m_strayControl.isEmpty())
                Reply(fd, m_strayControl);
        }
        return QStringList();
    }

    if (sub == "WRITE_BLOCK")
    {
        const qint64 want = request.value(2).toLongLong();
        QByteArray block(int(std::max<qint64>(want, 0)), '\0');
        qint64 got = 0;
        if (want > 0 && ReadExact(t.dataFd, block.data(), want, 5000))
            got = want;
        QFile file(t.path);
        if (got > 0 && file.open(QIODevice::ReadWrite) && file.seek(t.pos))
            file.write(block.constData(), got);
        t.pos += got;
        store(t);
        const qint64 reported = m_reportedCount >= 0 ? qint64(m_reportedCount)
                                                      : got;
        return QStringList{QString::number(reported)};
    }

    if (sub == "SEEK")
    {
        const qint64 pos = request.value(2).toLongLong();
        const int whence = request.value(3).toInt();
        const qint64 cur = request.value(4).toLongLong();
        qint64 newpos = pos;
        if (whence == 1)
            newpos = cur + pos;
        else if (whence == 2)
            newpos = QFileInfo(t.path).size() + pos;
        if (newpos < 0)
            return QStringList{"-1"};
        t.pos = newpos;
        store(t);
        return QStringList{QString::number(newpos)};
    }

    if (sub == "SET_TIMEOUT")
        return QStringList{"OK"};

    if (sub == "REOPEN")
    {
        const QString path = LocalPath(request.value(2));
        if (!QFileInfo(path).isFile())
            return QStringList{"0"};
        t.path = path;
        t.pos = 0;
        store(t);
        return QStringList{"1"};
    }

    if (sub == "DONE")
    {
        QMutexLocker locker(&m_lock);
        m_transfers.remove(id);
        return QStringList{"OK"};
    }

    return QStringList{"ERROR", "unknown sub-command"};
}

QStringList FakeFileServer::MasterCommand(const QStringList &request)
{
    const QString &command = request[0];
    {
        QMutexLocker locker(&m_lock);
        auto it = m_replies.constFind(command);
        if (it != m_replies.constEnd())
            return *it;
    }

    if (command == "QUERY_FILE_EXISTS")
    {
        const QString path = LocalPath(request.value(1));
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return QStringList{"0"};
        return QStringList{"1", path,
                           QString::number(st.st_dev), QString::number(st.st_ino),
                           QString::number(st.st_mode), QString::number(st.st_nlink),
                           QString::number(st.st_uid), QString::number(st.st_gid),
                           QString::number(st.st_rdev), QString::number(st.st_size),
                           QString::number(st.st_blksize), QString::number(st.st_blocks),
                           QString::number(st.st_atime), QString::number(st.st_mtime),
                           QString::number(st.st_ctime)};
    }

    if (command == "DELETE_FILE")
        return QStringList{QFile::remove(LocalPath(request.value(1))) ? "1" : "0"};

    if (command == "QUERY_SG_FILEQUERY")
    {
        const QFileInfo info(LocalPath(request.value(3)));
        if (!info.isFile())
            return QStringList{"EMPTY LIST"};
        return QStringList{info.absoluteFilePath(),
                           QString::number(info.lastModified().toSecsSinceEpoch()),
                           QString::number(info.size())};
    }

    return QStringList{"ERROR", "not answered"};
}
