#include "fileringbuffer.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "network/urlmask.h"
#include "threads/threadedfilewriter.h"
#include "livetvchain.h"

#define LOC QString("FileRingBuf(%1): ").arg(SafeName())

namespace
{
const char *WhenceName(int whence)
{
    if (whence == SEEK_SET)
        return "SEEK_SET";
    if (whence == SEEK_CUR)
        return "SEEK_CUR";
    return "SEEK_END";
}

// The file is there but this process may not read it: waiting will not help.
bool check_permissions(const QString &filename)
{
    QFileInfo fileInfo(filename);
    if (fileInfo.exists() && !fileInfo.isReadable())
    {
        LOG(VB_GENERAL, LOG_ERR, QString("FileRingBuf(%1): ")
            .arg(MaskUrlSecrets(filename)) +
            "File exists but is not readable by ZorvTV!");
        return false;
    }
    return true;
}

// A subtitle or picture file gets no subtitle search of its own.
bool may_have_subtitle_file(const QString &extension)
{
    QMutexLocker locker(&RingBuffer::subExtLock);
    for (const QString &ext : RingBuffer::subExtNoCheck)
    {
        if (extension.contains(ext.right(3)))
            return false;
    }
    return true;
}

QString find_local_subtitle_file(const QFileInfo &fileInfo)
{
    const QString dirName = fileInfo.absolutePath();
    QString baseName = fileInfo.fileName();
    const int dot = baseName.lastIndexOf('.');
    if (dot > 0)
        baseName = baseName.left(dot);

    // Brackets are wildcard syntax in a name filter; let each stand for
    // itself as one character.
    baseName.replace(QRegularExpression("[\\[\\]()]"), "?");

    QStringList filters;
    {
        QMutexLocker locker(&RingBuffer::subExtLock);
        for (const QString &ext : RingBuffer::subExt)
            filters << baseName + ext;
    }

    const QDir dir(dirName);
    for (const QString &name : dir.entryList(filters))
    {
        const QString path = dirName + "/" + name;
        const QFileInfo info(path);
        if (info.exists() && info.size() >= 20)
            return path;
    }
    return QString();
}
} // namespace

FileRingBuffer::FileRingBuffer(const QString &lfilename, bool write,
                               bool readahead, int timeout_ms)
    : RingBuffer(kRingBufferType_File)
{
    m_startReadAhead = readahead;
    m_safeFilename = lfilename;
    m_filename = lfilename;

    if (write)
    {
        if (m_filename.startsWith("zorv://"))
        {
            m_remoteFile = new RemoteFile(m_filename, true, true, 2000);
            if (!m_remoteFile->isOpen())
            {
                LOG(VB_GENERAL, LOG_ERR,
                    QString("RingBuffer::RingBuffer(): Failed to open "
                            "remote file (%1) for write").arg(SafeName()));
                delete m_remoteFile;
                m_remoteFile = nullptr;
            }
            else
            {
                m_writeMode = true;
            }
        }
        else
        {
            m_fileWriter = new ThreadedFileWriter(
                m_filename, O_WRONLY | O_TRUNC | O_CREAT, 0644);
            if (!m_fileWriter->Open())
            {
                delete m_fileWriter;
                m_fileWriter = nullptr;
            }
            else
            {
                m_writeMode = true;
            }
        }
    }
    else if (timeout_ms >= 0)
    {
        OpenFile(m_filename, static_cast<uint>(timeout_ms));
    }
}

FileRingBuffer::~FileRingBuffer()
{
    KillReadAheadThread();

    delete m_remoteFile;
    m_remoteFile = nullptr;

    delete m_fileWriter;
    m_fileWriter = nullptr;

    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool FileRingBuffer::OpenFile(const QString &lfilename, uint retry_ms)
{
    LOG(VB_PLAYBACK, LOG_INFO, QString("FileRingBuf(%1): ")
        .arg(MaskUrlSecrets(lfilename)) +
        QString("OpenFile(%1, %2 ms)").arg(MaskUrlSecrets(lfilename))
            .arg(retry_ms));

    std::unique_lock<std::shared_mutex> lock(m_rwLock);

    m_safeFilename = lfilename;
    m_filename = lfilename;
    m_subtitleFilename.clear();

    delete m_remoteFile;
    m_remoteFile = nullptr;
    if (m_fd >= 0)
    {
        ::close(m_fd);
        m_fd = -1;
    }

    const bool is_local =
        !m_filename.startsWith("/dev") &&
        (m_filename.startsWith("/") || QFile::exists(m_filename));

    if (is_local)
    {
        char buf[20];
        int lasterror = 0;
        const int64_t start = ClockMs();
        auto elapsed = [start]() {
            return static_cast<uint>(ClockMs() - start);
        };
        const QByteArray fname = QFile::encodeName(m_filename);
        uint openAttempts = 0;
        do
        {
            ++openAttempts;

            m_fd = ::open(fname.constData(), O_RDONLY);
            if (m_fd < 0)
            {
                if (!check_permissions(m_filename))
                {
                    lasterror = 3;
                    break;
                }
                lasterror = 1;
                PollSleep(10 * 1000);
                continue;
            }

            const ssize_t ret = ::read(m_fd, buf, sizeof(buf));
            if (ret == static_cast<ssize_t>(sizeof(buf)))
            {
                if (::lseek(m_fd, 0, SEEK_SET) != 0)
                {
                    lasterror = 4;
                    ::close(m_fd);
                    m_fd = -1;
                    continue;
                }
                // Advice only: a refusal changes nothing for correctness.
                (void)posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
                (void)posix_fadvise(m_fd, 0, 128 * 1024, POSIX_FADV_WILLNEED);
                lasterror = 0;
                break;
            }

            lasterror = 2;
            ::close(m_fd);
            m_fd = -1;
            if (m_oldFile)
                break;
            PollSleep(10 * 1000);
        } while (elapsed() < retry_ms);

        switch (lasterror)
        {
            case 0:
            {
                const QFileInfo fi(m_filename);
                m_oldFile = fi.lastModified().toUTC().secsTo(
                                ZorvDate::current()) > 60;
                const QString extension = fi.completeSuffix().toLower();
                if (may_have_subtitle_file(extension))
                    m_subtitleFilename = find_local_subtitle_file(fi);
                break;
            }
            case 1:
                LOG(VB_GENERAL, LOG_ERR, LOC + "OpenFile(): Could not open.");
                m_lastError = tr("Could not open %1").arg(SafeName());
                break;
            case 2:
            {
                const qint64 size = QFileInfo(m_filename).size();
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    QString("OpenFile(): File too small (%1B).").arg(size));
                m_lastError = tr("File too small (%1B)").arg(size);
                break;
            }
            case 3:
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "OpenFile(): Improper permissions.");
                m_lastError = tr("Improper permissions");
                break;
            case 4:
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    "OpenFile(): Cannot seek in file.");
                m_lastError = tr("Cannot seek in file");
                break;
            default:
                break;
        }
        LOG(VB_FILE, LOG_INFO, LOC + QString("OpenFile() made %1 attempts "
                                             "in %2 ms")
            .arg(openAttempts).arg(elapsed()));
    }
    else
    {
        QString dirName = ".";
        QString baseName = m_filename;
        const int dirIndex = m_filename.lastIndexOf('/');
        if (dirIndex > 0)
        {
            dirName = m_filename.left(dirIndex);
            baseName = m_filename.mid(dirIndex + 1);
        }

        QStringList auxFiles;
        const int suffixPos = baseName.lastIndexOf('.');
        if (suffixPos > 0)
        {
            const QString stem = baseName.left(suffixPos);
            const QString extension = baseName.mid(suffixPos + 1);
            if (may_have_subtitle_file(extension))
            {
                QMutexLocker locker(&subExtLock);
                for (const QString &ext : subExt)
                    auxFiles << stem + ext;
            }
        }

        m_remoteFile = new RemoteFile(m_filename, false, true,
                                      static_cast<int>(retry_ms), &auxFiles);
        if (m_remoteFile->isOpen())
        {
            const QStringList found = m_remoteFile->GetAuxiliaryFiles();
            if (!found.empty())
                m_subtitleFilename = dirName + "/" + found[0];
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("RingBuffer::RingBuffer(): Failed to open remote "
                        "file (%1)").arg(SafeName()));
            m_lastError = tr("Failed to open remote file %1").arg(SafeName());
            delete m_remoteFile;
            m_remoteFile = nullptr;
        }
    }

    m_chainSwitchRequested = false;
    m_atEOF = false;
    m_commsError = false;
    m_numFailures = 0;
    m_rawBitrate = 8000;
    CalcReadAheadThresh();

    return m_fd >= 0 || m_remoteFile;
}

bool FileRingBuffer::ReOpen(QString newFilename)
{
    if (!m_writeMode)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Tried to ReOpen a read only file.");
        return false;
    }

    std::unique_lock<std::shared_mutex> lock(m_rwLock);

    bool result = false;
    if (m_fileWriter && m_fileWriter->ReOpen(newFilename))
        result = true;
    else if (m_remoteFile && m_remoteFile->ReOpen(newFilename))
        result = true;

    if (result)
    {
        m_filename = newFilename;
        std::unique_lock<std::shared_mutex> poslock(m_posLock);
        m_writePos = 0;
    }

    return result;
}

bool FileRingBuffer::IsOpen(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return m_fileWriter || m_fd >= 0 || m_remoteFile;
}

long long FileRingBuffer::GetReadPosition(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_posLock);
    return m_readPos;
}

long long FileRingBuffer::CurrentFileSize(void) const
{
    if (m_remoteFile)
        return m_remoteFile->GetFileSize();
    return QFileInfo(m_filename).size();
}

long long FileRingBuffer::GetRealFileSize(void) const
{
    std::shared_lock<std::shared_mutex> lock(m_rwLock);
    return CurrentFileSize();
}

int FileRingBuffer::safe_read(void *data, uint sz)
{
    if (m_remoteFile)
        return safe_read(m_remoteFile, data, sz);
    if (m_fd >= 0)
        return safe_read(m_fd, data, sz);

    errno = EBADF;
    return -1;
}

int FileRingBuffer::safe_read(int /*fd*/, void *data, uint sz)
{
    if (m_fd < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "Invalid file descriptor in 'safe_read()'");
        return 0;
    }

    if (m_stopReads)
        return 0;

    uint tot = 0;
    uint errcnt = 0;
    uint zerocnt = 0;

    while (tot < sz)
    {
        const ssize_t ret = ::read(m_fd, static_cast<char *>(data) + tot,
                                   sz - tot);
        if (ret < 0)
        {
            if (errno == EAGAIN)
                continue;

            LOG(VB_GENERAL, LOG_ERR, LOC +
                "File I/O problem in 'safe_read()'" + "\n\t\t\teno: " +
                logStrerror(errno));

            ++errcnt;
            ++m_numFailures;
            if (errcnt == 3)
                break;
        }
        else if (ret > 0)
        {
            tot += static_cast<uint>(ret);
        }

        if (m_oldFile)
            break;

        if (ret == 0)
        {
            if (tot > 0)
                break;

            ++zerocnt;

            // A live recording's next file appears soon; anything else is
            // given longer to grow.
            if (zerocnt >= (m_liveTVChain ? 6U : 40U))
                break;
        }

        if (m_stopReads)
            break;

        if (tot < sz)
            PollSleep(60000);
    }

    return static_cast<int>(tot);
}

int FileRingBuffer::safe_read(RemoteFile *rf, void *data, uint sz)
{
    const int ret = rf->Read(data, static_cast<int>(sz));
    if (ret < 0)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            "safe_read(RemoteFile* ...): read failed");

        {
            std::shared_lock<std::shared_mutex> poslock(m_posLock);
            rf->Seek(m_readAheadPos - m_readAdjust, SEEK_SET);
        }
        ++m_numFailures;
    }
    else if (ret == 0)
    {
        LOG(VB_FILE, LOG_INFO, LOC + "safe_read(RemoteFile* ...): at EOF");
    }

    return ret;
}

// The seek of the file itself; whence values the platform may know but
// this interface does not are refused instead of handed on.
long long FileRingBuffer::SeekFile(long long pos, int whence)
{
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
    {
        errno = EINVAL;
        return -1;
    }
    return ::lseek(m_fd, pos, whence);
}

long long FileRingBuffer::Seek(long long pos, int whence, bool has_lock)
{
    LOG(VB_FILE, LOG_INFO, LOC + QString("Seek(%1,%2,%3)")
        .arg(pos).arg(WhenceName(whence))
        .arg(has_lock ? "locked" : "unlocked"));

    // Let a reader blocked in the buffer leave before the lock is taken.
    StopReads();
    if (!has_lock)
        m_rwLock.lock();
    StartReads();

    if (m_writeMode)
    {
        const long long ret = WriterSeek(pos, whence, true);
        if (!has_lock)
            m_rwLock.unlock();
        return ret;
    }

    m_posLock.lock();

    auto finish = [&](long long result) {
        m_posLock.unlock();
        m_generalWait.notify_all();
        if (!has_lock)
            m_rwLock.unlock();
        return result;
    };

    // Optimise no-op seeks
    if (m_readAheadRunning &&
        ((whence == SEEK_SET && pos == m_readPos) ||
         (whence == SEEK_CUR && pos == 0)))
    {
        const long long ret = m_readPos;
        m_posLock.unlock();
        if (!has_lock)
            m_rwLock.unlock();
        return ret;
    }

    const long long new_pos = (whence == SEEK_SET) ? pos : m_readPos + pos;

    // Seek inside the read-ahead buffer when the bytes are still there.
    if (m_readAheadRunning && (whence == SEEK_SET || whence == SEEK_CUR))
    {
        bool used_opt = false;
        {
            std::unique_lock<std::shared_mutex> rlock(m_rbReadLock);
            std::shared_lock<std::shared_mutex> wlock(m_rbWriteLock);

            const int bufsize = static_cast<int>(m_bufferSize);
            const int r = m_rbReadIndex;
            const int w = m_rbWriteIndex;

            LOG(VB_FILE, LOG_INFO, LOC +
                QString("Seek(): rbrpos: %1 rbwpos: %2"
                        "\n\t\t\treadpos: %3 internalreadpos: %4")
                    .arg(r).arg(w).arg(m_readPos).arg(m_readAheadPos));

            if (new_pos < m_readPos)
            {
                const int min_safety = std::max(m_fillMin,
                                                m_readBlockSize.load());
                const int free = (w >= r) ? (r + bufsize - w) : (r - w);
                int internal_backbuf = (w >= r) ? r : (r - w);
                internal_backbuf = std::min(internal_backbuf,
                                            free - min_safety);
                const long long sba = m_readPos - new_pos;
                LOG(VB_FILE, LOG_INFO, LOC +
                    QString("Seek(): internal_backbuf: %1 sba: %2")
                        .arg(internal_backbuf).arg(sba));
                if (internal_backbuf >= sba)
                {
                    int nr = r - static_cast<int>(sba);
                    if (r < sba)
                        nr += bufsize;
                    m_rbReadIndex = nr;
                    used_opt = true;
                    LOG(VB_FILE, LOG_INFO, LOC +
                        QString("Seek(): OPT1 rbrpos: %1 rbwpos: %2"
                                "\n\t\t\treadpos: %3 internalreadpos: %4")
                            .arg(nr).arg(w).arg(new_pos)
                            .arg(m_readAheadPos));
                }
            }
            else if (new_pos <= m_readAheadPos)
            {
                m_rbReadIndex = static_cast<int>(
                    (r + (new_pos - m_readPos)) % bufsize);
                used_opt = true;
                LOG(VB_FILE, LOG_INFO, LOC +
                    QString("Seek(): OPT2 rbrpos: %1 sba: %2")
                        .arg(m_rbReadIndex.load()).arg(m_readPos - new_pos));
            }
        }

        if (used_opt)
        {
            if (m_ignoreReadPos >= 0)
            {
                // The bypass moved the file; put it back under the buffer.
                long long ret = -1;
                if (m_remoteFile)
                {
                    ret = m_remoteFile->Seek(m_readAheadPos, SEEK_SET, -1);
                }
                else
                {
                    ret = ::lseek(m_fd, m_readAheadPos, SEEK_SET);
                    (void)posix_fadvise(m_fd, m_readAheadPos, 128 * 1024,
                                        POSIX_FADV_WILLNEED);
                }
                LOG(VB_FILE, LOG_INFO, LOC +
                    QString("Seek to %1 from ignore pos %2 returned %3")
                        .arg(m_readAheadPos).arg(m_ignoreReadPos).arg(ret));
                m_ignoreReadPos = -1;
            }

            if (new_pos > m_readPos)
            {
                m_atEOF = false;
                m_readsAllowed = false;
            }
            m_readPos = new_pos;
            return finish(new_pos);
        }
    }

    // Near the end, read straight from the file instead of refilling the
    // buffer; the next seek of any kind leaves this state.
    if ((m_remoteFile || m_fd >= 0) && m_ignoreReadPos < 0)
    {
        long long off_end = 0;
        long long target = new_pos;
        if (whence == SEEK_SET || whence == SEEK_CUR)
        {
            off_end = CurrentFileSize() - new_pos;
        }
        else
        {
            off_end = pos;
            target = CurrentFileSize() - pos;
        }
        LOG(VB_FILE, LOG_INFO, LOC +
            QString("Seek(): Offset from end: %1").arg(off_end));

        if (off_end == 250000)
        {
            LOG(VB_FILE, LOG_INFO, LOC +
                QString("Seek(): offset from end: %1").arg(off_end) +
                "\n\t\t\t -- ignoring read ahead thread until next seek.");

            m_ignoreReadPos = target;
            errno = EINVAL;
            long long ret = -1;
            if (m_remoteFile)
                ret = m_remoteFile->Seek(m_ignoreReadPos, SEEK_SET, -1);
            else
                ret = ::lseek(m_fd, m_ignoreReadPos, SEEK_SET);

            if (ret < 0)
            {
                const int tmp_eno = errno;
                const QString cmd = QString("Seek(%1, SEEK_SET) ign ")
                                        .arg(m_ignoreReadPos);
                m_ignoreReadPos = -1;
                LOG(VB_GENERAL, LOG_ERR, LOC + cmd + " Failed" +
                    "\n\t\t\teno: " + logStrerror(errno));

                // Try to return to where the read-ahead left the file.
                long long back = -1;
                if (m_remoteFile)
                    back = m_remoteFile->Seek(m_readAheadPos, SEEK_SET, -1);
                else
                    back = ::lseek(m_fd, m_readAheadPos, SEEK_SET);
                if (back < 0)
                {
                    LOG(VB_GENERAL, LOG_ERR, LOC +
                        QString("Seek(%1, SEEK_SET) int ")
                            .arg(m_readAheadPos) + " Failed" +
                        "\n\t\t\teno: " + logStrerror(errno));
                }
                else
                {
                    LOG(VB_GENERAL, LOG_ERR, LOC +
                        QString("Seek(%1, %2) int ").arg(m_readAheadPos)
                            .arg(WhenceName(whence)) + " succeeded");
                }
                ret = -1;
                errno = tmp_eno;
            }
            else
            {
                m_atEOF = false;
                m_readsAllowed = false;
            }
            return finish(ret);
        }
    }

    // Ordinary seek
    long long ret = -1;
    if (m_remoteFile)
    {
        ret = m_remoteFile->Seek(pos, whence, m_readPos);
        if (ret < 0)
            errno = EINVAL;
    }
    else if (whence == SEEK_SET || whence == SEEK_CUR)
    {
        ret = SeekFile(new_pos, SEEK_SET);
    }
    else
    {
        ret = SeekFile(pos, whence);
    }

    if (ret >= 0)
    {
        m_readPos = ret;
        m_ignoreReadPos = -1;
        if (m_readAheadRunning)
            ResetReadAhead(m_readPos);
        m_readAdjust = 0;
    }
    else
    {
        LOG(VB_GENERAL, LOG_ERR, LOC +
            QString("Seek(%1, %2)").arg(pos).arg(WhenceName(whence)) +
            " Failed" + "\n\t\t\teno: " + logStrerror(errno));
    }

    return finish(ret);
}
