#include "network/remotefile.h"
#include "network/urlmask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <limits>

#include <fcntl.h>
#include <sys/stat.h>

#include "threads/threadedfilewriter.h"
#include "hooks/zorvclock.h"
#include "network/backendlink.h"
#include "dates/zorvdate.h"
#include "database/zorvdb.h"
#include "logging/zorvlogging.h"
#include "system/zorvmiscutil.h"
#include "network/zorvsocket.h"

namespace
{
const int kDefaultBackendPort = 6543;
const int kBlockBoundMs = 10000;
const int kMaxWriteRounds = 50;
// SaveAs asks for the file in blocks of at most this size.
const int kSaveAsBlock = 1024 * 1024;
const long long kMaxSaveAsSize = std::numeric_limits<int>::max() - 1024;

// The name a transfer is opened with: path, decoded query and fragment.
QString transferFileName(const QUrl &qurl)
{
    QString filename = qurl.path(QUrl::FullyDecoded);
    if (qurl.hasQuery())
        filename += "?" + qurl.query(QUrl::FullyDecoded);
    if (qurl.hasFragment())
        filename += "#" + qurl.fragment(QUrl::FullyDecoded);
    return filename;
}

// The name the master is asked about: relative to the storage group.
QString queryFileName(const QString &url, const QUrl &qurl)
{
    QString filename = qurl.path(QUrl::FullyDecoded);
    const QString fragment = qurl.fragment(QUrl::FullyDecoded);
    if (!fragment.isEmpty() || url.endsWith("#"))
        filename += "#" + fragment;
    if (filename.startsWith("/"))
        filename.remove(0, 1);
    return filename;
}

QString localHostName(void)
{
    return GetZorvDB()->GetHostName();
}

// Milliseconds since the block started.
class BlockTimer
{
  public:
    int64_t elapsed(void) const { return ZorvClock::ElapsedMs() - m_start; }

  private:
    int64_t m_start {ZorvClock::ElapsedMs()};
};
// The byte count the server reports for a block on the control socket;
// false when no such reply arrives in time.
bool ReadReportedCount(ZorvSocket *control, int &count)
{
    QStringList reply;
    if (!control->ReadStringList(reply, ZorvSocket::kShortTimeout) ||
        reply.isEmpty())
        return false;
    count = reply[0].toInt();
    return true;
}
} // namespace

RemoteFile::RemoteFile(QString url, bool write, bool usereadahead,
                       int timeout_ms,
                       const QStringList *possibleAuxiliaryFiles)
    : m_fileUrl(std::move(url)),
      m_useReadAhead(usereadahead),
      m_timeoutMs(timeout_ms),
      m_writeMode(write)
{
    if (m_writeMode)
    {
        m_useReadAhead = false;
        m_timeoutMs = -1;
    }
    else if (possibleAuxiliaryFiles)
    {
        m_requestedAuxFiles = *possibleAuxiliaryFiles;
    }

    if (!m_fileUrl.isEmpty())
        Open();

    LOG(VB_FILE, LOG_DEBUG, QString("RemoteFile(%1)").arg(MaskUrlSecrets(m_fileUrl)));
}

RemoteFile::~RemoteFile()
{
    Close();
    if (m_controlSocket)
        m_controlSocket->DecrRef();
    if (m_dataSocket)
        m_dataSocket->DecrRef();
}

bool RemoteFile::isLocal(const QString &path)
{
    if (path.startsWith("/dev"))
        return false;
    if (path.startsWith("zorv:"))
        return false;
    if (path.startsWith("/"))
        return true;
    return QFileInfo::exists(path);
}

bool RemoteFile::isLocal(void) const
{
    return isLocal(m_fileUrl);
}

bool RemoteFile::isOpen(void) const
{
    if (isLocal())
        return m_writeMode ? (m_localWriter != nullptr) : (m_localFile != nullptr);
    return m_controlSocket && m_dataSocket;
}

bool RemoteFile::SocketsConnected(void) const
{
    return m_controlSocket && m_dataSocket &&
           m_controlSocket->IsConnected() && m_dataSocket->IsConnected();
}

QStringList RemoteFile::TransferCommand(const QString &subcommand) const
{
    QStringList strlist(m_queryPrefix.arg(m_transferId));
    strlist << subcommand;
    return strlist;
}

ZorvSocket *RemoteFile::openSocket(bool control)
{
    const QString loc = QString("RemoteFile::openSocket(%1): ")
        .arg(control ? "control socket" : "file data socket");

    QUrl qurl(m_fileUrl);
    const QString host = qurl.host();
    int port = qurl.port();
    if (port <= 0)
    {
        port = GetZorvDB()->GetSettingOnHost("BackendServerPort", host).toInt();
        if (port <= 0)
            port = kDefaultBackendPort;
    }
    const QString sgroup = qurl.userName();

    auto *lsock = new ZorvSocket(-1, nullptr, false);

    if (!lsock->ConnectToHost(host, static_cast<quint16>(port)))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Could not connect to server %1:%2").arg(host).arg(port));
        lsock->DecrRef();
        return nullptr;
    }

    const QString hostname = localHostName();

    // Without the program's link the socket's own handshake says the same.
    BackendLink *link = BackendLink::Current();
    const bool validated = link
        ? link->CheckProtoVersion(lsock, 30000, false)
        : lsock->Validate(30000, false);
    if (!validated)
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Failed validation to server %1:%2").arg(host).arg(port));
        lsock->DecrRef();
        return nullptr;
    }

    QStringList strlist;

    if (control)
    {
        strlist.append(QString("ANN Playback %1 %2").arg(hostname).arg(0));
        if (!lsock->SendReceiveStringList(strlist, 0, ZorvSocket::kLongTimeout))
        {
            LOG(VB_GENERAL, LOG_ERR, loc +
                QString("Could not read string list from server %1:%2")
                .arg(host).arg(port));
            lsock->DecrRef();
            return nullptr;
        }
    }
    else
    {
        strlist.append(QString("ANN FileTransfer %1 %2 %3 %4")
                       .arg(hostname).arg(m_writeMode ? 1 : 0)
                       .arg(m_useReadAhead ? 1 : 0).arg(m_timeoutMs));
        strlist << transferFileName(qurl) << sgroup;
        strlist << m_requestedAuxFiles;

        if (!lsock->SendReceiveStringList(strlist, 0, ZorvSocket::kLongTimeout))
        {
            LOG(VB_GENERAL, LOG_ERR, loc +
                QString("Did not get proper response from %1:%2")
                .arg(host).arg(port));
            strlist = QStringList{"ERROR", "invalid response"};
        }

        if (strlist.size() >= 3)
        {
            m_transferId = strlist[1].toInt();
            m_fileSize = strlist[2].toLongLong();
            for (int i = 3; i < strlist.size(); ++i)
                m_auxFiles << strlist[i];
        }
        else if (!strlist.isEmpty() && strlist[0] != "ERROR")
        {
            LOG(VB_GENERAL, LOG_ERR, loc +
                QString("Did not get proper response from %1:%2")
                .arg(host).arg(port));
            strlist = QStringList{"ERROR", "invalid response"};
        }
    }

    if (strlist.isEmpty() || strlist[0] == "ERROR")
    {
        lsock->DecrRef();
        lsock = nullptr;
        if (strlist.isEmpty())
        {
            LOG(VB_GENERAL, LOG_ERR, loc + "Failed to open socket, timeout");
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, loc + "Failed to open socket" +
                ((strlist.size() >= 2)
                 ? QString(", error was %1").arg(strlist[1])
                 : QString(", remote error")));
        }
    }

    return lsock;
}

bool RemoteFile::Open(void)
{
    if (isOpen())
        return true;

    QMutexLocker locker(&m_socketLock);

    if (!isLocal())
    {
        m_controlSocket = openSocket(true);
        if (!m_controlSocket)
            return false;

        m_dataSocket = openSocket(false);
        if (!m_dataSocket)
        {
            locker.unlock();
            Close();
            return false;
        }
        return true;
    }

    if (!Exists(m_fileUrl))
    {
        LOG(VB_FILE, LOG_ERR,
            QString("RemoteFile::Open(%1) Error: Do not exist").arg(MaskUrlSecrets(m_fileUrl)));
        return false;
    }

    if (m_writeMode)
    {
        m_localWriter = new ThreadedFileWriter(m_fileUrl,
                                               O_WRONLY | O_TRUNC | O_CREAT,
                                               0644);
        if (!m_localWriter->Open())
        {
            delete m_localWriter;
            m_localWriter = nullptr;
            LOG(VB_FILE, LOG_ERR,
                QString("RemoteFile::Open(%1) write mode error").arg(MaskUrlSecrets(m_fileUrl)));
            return false;
        }
        return true;
    }

    m_localFile = new QFile(m_fileUrl);
    if (!m_localFile->open(QIODevice::ReadOnly))
    {
        LOG(VB_FILE, LOG_ERR, QString("RemoteFile::Open(%1) Error: %2")
            .arg(MaskUrlSecrets(m_fileUrl)).arg(m_localFile->error()));
        delete m_localFile;
        m_localFile = nullptr;
        return false;
    }
    return true;
}

bool RemoteFile::ReOpen(const QString &newFilename)
{
    if (isLocal())
    {
        if (isOpen())
            Close();
        m_fileUrl = newFilename;
        return Open();
    }

    QMutexLocker locker(&m_socketLock);

    if (!m_dataSocket)
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::ReOpen(): Called with no socket");
        return false;
    }

    if (!SocketsConnected())
        return false;

    QStringList strlist = TransferCommand("REOPEN");
    strlist << newFilename;

    m_controlSocket->SendReceiveStringList(strlist, 0, ZorvSocket::kLongTimeout);

    locker.unlock();

    return !strlist.isEmpty() && strlist[0].toInt() != 0;
}

void RemoteFile::Close(void)
{
    if (isLocal())
    {
        delete m_localFile;
        m_localFile = nullptr;
        delete m_localWriter;
        m_localWriter = nullptr;
        return;
    }

    if (!m_controlSocket)
        return;

    QStringList strlist = TransferCommand("DONE");

    QMutexLocker locker(&m_socketLock);
    if (!m_controlSocket->SendReceiveStringList(strlist, 0,
                                                ZorvSocket::kShortTimeout))
    {
        LOG(VB_GENERAL, LOG_ERR, "Remote file timeout.");
    }

    if (m_dataSocket)
    {
        m_dataSocket->DecrRef();
        m_dataSocket = nullptr;
    }
    m_controlSocket->DecrRef();
    m_controlSocket = nullptr;
    // The transfer is over: a later open that fails before the server
    // names a new one must not close this id again (the server may have
    // handed it to another client by then), nor list its files twice.
    m_transferId = 0;
    m_auxFiles.clear();
}

void RemoteFile::Reset(void)
{
    if (isLocal())
        return;

    QMutexLocker locker(&m_socketLock);
    if (!m_dataSocket)
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::Reset(): Called with no socket");
        return;
    }
    m_dataSocket->Reset();
}

long long RemoteFile::Seek(long long pos, int whence, long long curpos)
{
    QMutexLocker locker(&m_socketLock);

    if (isLocal())
    {
        if (!isOpen())
        {
            LOG(VB_FILE, LOG_ERR, "RemoteFile::Seek(): Called with no file opened");
            return -1;
        }

        if (m_writeMode)
            return m_localWriter->Seek(pos, whence);

        long long offset = 0;
        if (whence == SEEK_SET)
        {
            offset = std::min(pos, static_cast<long long>(m_localFile->size()));
        }
        else if (whence == SEEK_END)
        {
            offset = m_localFile->size() + pos;
        }
        else if (whence == SEEK_CUR)
        {
            offset = ((curpos > 0) ? curpos : m_localFile->pos()) + pos;
        }
        else
        {
            return -1;
        }

        if (!m_localFile->seek(offset))
        {
            LOG(VB_FILE, LOG_ERR,
                QString("RemoteFile::Seek(): Couldn't seek to offset %1")
                .arg(offset));
            return -1;
        }
        return m_localFile->pos();
    }

    if (!m_dataSocket)
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::Seek(): Called with no socket");
        return -1;
    }

    if (!SocketsConnected())
        return -1;

    QStringList strlist = TransferCommand("SEEK");
    strlist << QString::number(pos)
            << QString::number(whence)
            << QString::number((curpos > 0) ? curpos : m_readPosition);

    if (m_controlSocket->SendReceiveStringList(strlist, 0,
                                               ZorvSocket::kLongTimeout) &&
        !strlist.isEmpty())
    {
        const long long retval = strlist[0].toLongLong();
        m_readPosition = retval;
        // Bytes of the old position would otherwise be read as the new.
        m_dataSocket->Reset();
        return retval;
    }

    return -1;
}

int RemoteFile::Write(const void *data, int size)
{
    if (!m_writeMode)
    {
        LOG(VB_NETWORK, LOG_ERR,
            "RemoteFile::Write(): Called when not in write mode");
        return -1;
    }

    if (isLocal())
    {
        if (!isOpen())
        {
            LOG(VB_FILE, LOG_ERR, "RemoteFile::Write(): File not opened");
            return -1;
        }
        return m_localWriter->Write(data, static_cast<uint32_t>(std::max(size, 0)));
    }

    QMutexLocker locker(&m_socketLock);

    if (!m_dataSocket)
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::Write(): Called with no socket");
        return -1;
    }

    if (!SocketsConnected())
        return -1;

    QStringList strlist = TransferCommand("WRITE_BLOCK");
    strlist << QString::number(size);
    if (!m_controlSocket->WriteStringList(strlist))
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::Write(): Block notification failed");
        return -1;
    }

    const char *buf = static_cast<const char *>(data);
    int expected = size;
    int sent = 0;
    bool error = false;
    bool response = false;
    int rounds = 0;

    while ((sent < expected) && !error && (rounds++ < kMaxWriteRounds))
    {
        // Never past the caller's buffer, whatever the server reported.
        const int toWrite = std::min(expected, size) - sent;
        const int ret = m_dataSocket->Write(buf + sent, toWrite);
        if (ret <= 0)
        {
            LOG(VB_GENERAL, LOG_ERR, "RemoteFile::Write(): socket error");
            error = true;
            break;
        }

        sent += ret;
        if (m_controlSocket->IsDataAvailable() &&
            ReadReportedCount(m_controlSocket, expected))
            response = true;
        if (expected > size)
            break;
    }

    if (!error && !response &&
        !ReadReportedCount(m_controlSocket, expected))
    {
        LOG(VB_GENERAL, LOG_ERR,
            "RemoteFile::Write(): No response from control socket.");
        expected = -1;
    }

    LOG(VB_NETWORK, LOG_DEBUG,
        QString("RemoteFile::Write(): reqd=%1, sent=%2, rept=%3, error=%4")
        .arg(size).arg(sent).arg(expected).arg(error ? 1 : 0));

    if (expected < 0)
        return expected;

    // A count above what was asked for cannot be true of this buffer.
    if (error || expected != sent || expected > size)
        return -1;

    return sent;
}

int RemoteFile::ReadLocal(void *data, int size)
{
    if (m_writeMode)
    {
        LOG(VB_FILE, LOG_ERR, "RemoteFile:Read() called in writing mode");
        return -1;
    }
    if (!isOpen())
    {
        LOG(VB_FILE, LOG_ERR, "RemoteFile:Read() called when local file not opened");
        return -1;
    }
    return static_cast<int>(m_localFile->read(static_cast<char *>(data), size));
}

int RemoteFile::Read(void *data, int size)
{
    QMutexLocker locker(&m_socketLock);

    if (isLocal())
        return ReadLocal(data, size);

    if (!m_dataSocket)
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::Read(): Called with no socket");
        return -1;
    }

    if (!SocketsConnected())
        return -1;

    if (m_dataSocket->IsDataAvailable())
    {
        LOG(VB_NETWORK, LOG_ERR,
            "RemoteFile::Read(): Read socket not empty to start!");
        m_dataSocket->Reset();
    }

    while (m_controlSocket->IsDataAvailable())
    {
        LOG(VB_NETWORK, LOG_ERR,
            "RemoteFile::Read(): Control socket not empty to start!");
        m_controlSocket->Reset();
    }

    QStringList strlist = TransferCommand("REQUEST_BLOCK");
    strlist << QString::number(size);
    if (!m_controlSocket->WriteStringList(strlist))
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::Read(): Block request failed");
        return -1;
    }

    char *buf = static_cast<char *>(data);
    int expected = size;
    int recv = 0;
    bool error = false;
    bool response = false;
    int waitms = 10;
    BlockTimer mtimer;

    while (recv < expected && !error && mtimer.elapsed() < kBlockBoundMs)
    {
        const int ret = m_dataSocket->Read(buf + recv, expected - recv, waitms);

        if (ret > 0)
            recv += ret;
        else if (ret < 0)
            error = true;

        if (waitms < 200)
            waitms += 20;

        if (m_controlSocket->IsDataAvailable() &&
            ReadReportedCount(m_controlSocket, expected))
        {
            response = true;
            // The buffer ends at size: a larger count cannot be read.
            if (expected > size)
                error = true;
        }
    }

    if (!error && !response)
    {
        if (!ReadReportedCount(m_controlSocket, expected))
        {
            LOG(VB_GENERAL, LOG_ERR,
                "RemoteFile::Read(): No response from control socket.");
            expected = -1;
        }
        else if (expected > size)
        {
            error = true;
        }
    }

    LOG(VB_NETWORK, LOG_DEBUG,
        QString("Read(): reqd=%1, rcvd=%2, rept=%3, error=%4")
        .arg(size).arg(recv).arg(expected).arg(error ? 1 : 0));

    if (expected < 0)
        return expected;

    if (error || recv != expected)
        return -1;

    return recv;
}

long long RemoteFile::GetFileSize(void) const
{
    if (!isLocal())
        return m_fileSize;

    if (isOpen())
    {
        if (!m_writeMode)
            return m_localFile->size();
        m_localWriter->Flush();
        return QFileInfo(m_fileUrl).size();
    }

    if (Exists(m_fileUrl))
        return QFileInfo(m_fileUrl).size();
    return -1;
}

bool RemoteFile::SaveAs(QByteArray &data)
{
    const long long fs = GetFileSize();
    if (fs < 0)
        return false;

    // A byte array holds at most 2 GiB; a larger file cannot be saved in one.
    if (fs > kMaxSaveAsSize)
    {
        LOG(VB_FILE, LOG_ERR,
            QString("RemoteFile::SaveAs(): %1 bytes are too many for memory")
            .arg(fs));
        return false;
    }

    data.resize(static_cast<int>(fs));

    // Block by block: one request for the whole file could ask for more
    // than a count can say, and a short answer must not pass as the file.
    long long done = 0;
    while (done < fs)
    {
        const int want = static_cast<int>(std::min<long long>(kSaveAsBlock, fs - done));
        const int got = Read(data.data() + done, want);
        if (got <= 0)
        {
            data.resize(static_cast<int>(done));
            return false;
        }
        done += got;
    }
    return true;
}

void RemoteFile::SetTimeout(bool fast)
{
    if (isLocal())
        return;

    if (m_fastTimeout == fast)
        return;

    QMutexLocker locker(&m_socketLock);

    if (!m_dataSocket)
    {
        LOG(VB_NETWORK, LOG_ERR, "RemoteFile::SetTimeout(): Called with no socket");
        return;
    }

    if (!SocketsConnected())
        return;

    QStringList strlist = TransferCommand("SET_TIMEOUT");
    strlist << (fast ? "1" : "0");

    m_controlSocket->SendReceiveStringList(strlist, 0, ZorvSocket::kLongTimeout);

    m_fastTimeout = fast;
}

bool RemoteFile::DeleteFile(const QString &url)
{
    if (isLocal(url))
        return QFile::remove(url);

    const QUrl qurl(url);
    const QString filename = queryFileName(url, qurl);
    const QString sgroup = qurl.userName();

    BackendLink *link = BackendLink::Current();
    if (filename.isEmpty() || sgroup.isEmpty() || !link)
        return false;

    QStringList strlist("DELETE_FILE");
    strlist << filename << sgroup;

    link->SendReceiveStringList(strlist);

    return !strlist.isEmpty() && strlist[0] == "1";
}

bool RemoteFile::Exists(const QString &url)
{
    struct stat fileinfo {};
    return Exists(url, &fileinfo);
}

bool RemoteFile::Exists(const QString &url, struct stat *fileinfo)
{
    if (isLocal(url))
    {
        const QFileInfo info(url);
        return info.exists() && info.isFile();
    }

    const QUrl qurl(url);
    const QString filename = queryFileName(url, qurl);
    const QString sgroup = qurl.userName();

    BackendLink *link = BackendLink::Current();
    if (filename.isEmpty() || !link)
        return false;

    QStringList strlist("QUERY_FILE_EXISTS");
    strlist << filename;
    if (!sgroup.isEmpty())
        strlist << sgroup;

    link->SendReceiveStringList(strlist);

    if (strlist.isEmpty() || strlist[0] != "1")
        return false;

    if (!fileinfo)
        return true;

    if (strlist.size() < 15)
        return false;

    auto num = [&strlist](int i) { return strlist[i].toLongLong(); };
    fileinfo->st_dev     = static_cast<dev_t>(num(2));
    fileinfo->st_ino     = static_cast<ino_t>(num(3));
    fileinfo->st_mode    = static_cast<mode_t>(num(4));
    fileinfo->st_nlink   = static_cast<nlink_t>(num(5));
    fileinfo->st_uid     = static_cast<uid_t>(num(6));
    fileinfo->st_gid     = static_cast<gid_t>(num(7));
    fileinfo->st_rdev    = static_cast<dev_t>(num(8));
    fileinfo->st_size    = static_cast<off_t>(num(9));
    fileinfo->st_blksize = static_cast<blksize_t>(num(10));
    fileinfo->st_blocks  = static_cast<blkcnt_t>(num(11));
    fileinfo->st_atime   = static_cast<time_t>(num(12));
    fileinfo->st_mtime   = static_cast<time_t>(num(13));
    fileinfo->st_ctime   = static_cast<time_t>(num(14));
    return true;
}

QString RemoteFile::GetFileHash(const QString &url)
{
    if (isLocal(url))
        return FileHash(url);

    const QUrl qurl(url);
    const QString filename = queryFileName(url, qurl);
    const QString sgroup = qurl.userName();
    const QString hostname = qurl.host();

    BackendLink *link = BackendLink::Current();
    if (filename.isEmpty() || sgroup.isEmpty() || !link)
        return QString();

    QStringList strlist("QUERY_FILE_HASH");
    strlist << filename << sgroup << hostname;

    link->SendReceiveStringList(strlist);
    if (strlist.isEmpty())
        return QString();
    return strlist[0];
}

QDateTime RemoteFile::LastModified(const QString &url)
{
    if (isLocal(url))
    {
        const QFileInfo info(url);
        return info.exists() ? info.lastModified().toUTC() : QDateTime();
    }

    const QUrl qurl(url);
    const QString filename = queryFileName(url, qurl);
    const QString sgroup = qurl.userName();
    const QString hostname = qurl.host();

    BackendLink *link = BackendLink::Current();
    if (filename.isEmpty() || sgroup.isEmpty() || !link)
        return QDateTime();

    QStringList strlist("QUERY_SG_FILEQUERY");
    strlist << hostname << sgroup << filename;

    link->SendReceiveStringList(strlist);

    if (strlist.size() > 1)
        return ZorvDate::fromTime_t(strlist[1].toUInt());

    return QDateTime();
}
