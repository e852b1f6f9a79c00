#include "zorviowrapper.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QHash>
#include <QMultiHash>
#include <QMutex>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "network/urlmask.h"
#include "ringbuffer.h"

#define LOC QString("zorviowrapper: ")

namespace
{
const int kFirstID = 100000;
const int kLastID = 0xFFFFF;

class Callback
{
  public:
    Callback(void *object, callback_t callback)
        : m_object(object), m_callback(callback) {}
    void       *m_object;
    callback_t  m_callback;
};

struct FileTables
{
    QReadWriteLock           lock;
    QHash<int, int>          localFiles;
    QHash<int, RemoteFile *> remoteFiles;
    QHash<int, RingBuffer *> ringBuffers;
    QHash<int, QString>      filenames;
};

struct DirTables
{
    QReadWriteLock            lock;
    QHash<int, DIR *>         localDirs;
    QHash<int, QStringList>   remoteDirs;
    QHash<int, int>           remotePositions;
    QHash<int, QString>       dirnames;
};

FileTables &Files(void)
{
    static FileTables s_tables;
    return s_tables;
}

DirTables &Dirs(void)
{
    static DirTables s_tables;
    return s_tables;
}

QMutex &CallbackLock(void)
{
    static QMutex s_lock;
    return s_lock;
}

QMultiHash<QString, Callback> &Callbacks(void)
{
    static QMultiHash<QString, Callback> s_callbacks;
    return s_callbacks;
}

// Called with the file-table lock held exclusively.
int getNextFileID(void)
{
    FileTables &t = Files();
    for (int id = kFirstID; id <= kLastID; ++id)
    {
        if (!t.localFiles.contains(id) && !t.remoteFiles.contains(id) &&
            !t.ringBuffers.contains(id))
        {
            LOG(VB_FILE, LOG_DEBUG, LOC + QString("getNextFileID() = %1").arg(id));
            return id;
        }
    }
    LOG(VB_GENERAL, LOG_ERR, LOC + "getNextFileID(), too many files are open.");
    return -1;
}

// Called with the directory-table lock held exclusively.
int getNextDirID(void)
{
    DirTables &t = Dirs();
    for (int id = kFirstID; id <= kLastID; ++id)
    {
        if (!t.localDirs.contains(id) && !t.remoteDirs.contains(id))
        {
            LOG(VB_FILE, LOG_DEBUG, LOC + QString("getNextDirID() = %1").arg(id));
            return id;
        }
    }
    LOG(VB_GENERAL, LOG_ERR,
        "ERROR: zorviowrapper getNextDirID(), too many files are open.");
    return -1;
}

bool IsZorvUrl(const char *path)
{
    return strncmp(path, "zorv://", 7) == 0;
}

void RunCallbacks(const QString &path)
{
    QMutexLocker locker(&CallbackLock());
    const QMultiHash<QString, Callback> &callbacks = Callbacks();
    for (auto it = callbacks.cbegin(); it != callbacks.cend(); ++it)
    {
        if (path.startsWith(it.key()))
            it.value().m_callback(it.value().m_object);
    }
}
} // namespace

extern "C" {

void zorvfile_open_register_callback(const char *pathname, void *object,
                                     callback_t func)
{
    QMutexLocker locker(&CallbackLock());
    QMultiHash<QString, Callback> &callbacks = Callbacks();
    const QString path(pathname);
    if (callbacks.contains(path))
    {
        // The same object registering again ends its registration.
        for (auto it = callbacks.begin(); it != callbacks.end(); ++it)
        {
            if (it.value().m_object == object)
            {
                callbacks.erase(it);
                LOG(VB_PLAYBACK, LOG_INFO, LOC +
                    QString("Removing fileopen callback for %1").arg(path));
                LOG(VB_PLAYBACK, LOG_INFO, LOC +
                    QString("%1 callbacks remaining").arg(callbacks.size()));
                return;
            }
        }
    }

    callbacks.insert(path, Callback(object, func));
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("Added fileopen callback for %1").arg(path));
    LOG(VB_PLAYBACK, LOG_INFO, LOC +
        QString("%1 callbacks open").arg(callbacks.size()));
}

int zorvfile_check(int id)
{
    LOG(VB_FILE, LOG_DEBUG, QString("zorvfile_check(%1)").arg(id));
    FileTables &t = Files();
    QReadLocker locker(&t.lock);
    return (t.localFiles.contains(id) || t.remoteFiles.contains(id) ||
            t.ringBuffers.contains(id)) ? 1 : 0;
}

int zorvfile_open(const char *pathname, int flags)
{
    LOG(VB_FILE, LOG_DEBUG, QString("zorvfile_open('%1', %2)")
        .arg(MaskUrlSecrets(pathname)).arg(flags));

    struct stat fileinfo {};
    if (zorvfile_stat(pathname, &fileinfo))
        return -1;

    if (S_ISDIR(fileinfo.st_mode))
    {
        errno = EISDIR;
        return -1;
    }

    FileTables &t = Files();
    int fileID = -1;
    if (!IsZorvUrl(pathname))
    {
        // Only what exists is opened: no mode is given, nothing created.
        const int lfd = ::open(pathname, flags);
        if (lfd < 0)
            return -1;

        QWriteLocker locker(&t.lock);
        fileID = getNextFileID();
        if (fileID < 0)
        {
            ::close(lfd);
            errno = EMFILE;
            return -1;
        }
        t.localFiles[fileID] = lfd;
        t.filenames[fileID] = pathname;
    }
    else
    {
        const bool write = (flags & O_WRONLY) != 0;
        RemoteFile *rf = nullptr;
        RingBuffer *rb = nullptr;

        // A small file left alone for a while is read whole; anything
        // else may be a growing recording and gets the ring buffer.
        if (fileinfo.st_size < 512 &&
            fileinfo.st_mtime < time(nullptr) - 300)
        {
            rf = write ? new RemoteFile(pathname, true, false, 2000)
                       : new RemoteFile(pathname, false, true, 2000);
            if (!rf->isOpen())
            {
                delete rf;
                errno = EIO;
                return -1;
            }
        }
        else
        {
            rb = write ? RingBuffer::Create(pathname, true, false,
                                            RingBuffer::kDefaultOpenTimeout, true)
                       : RingBuffer::Create(pathname, false, true,
                                            RingBuffer::kDefaultOpenTimeout, true);
            if (!rb->IsOpen())
            {
                delete rb;
                errno = EIO;
                return -1;
            }
            rb->Start();
        }

        QWriteLocker locker(&t.lock);
        fileID = getNextFileID();
        if (fileID < 0)
        {
            delete rf;
            delete rb;
            errno = EMFILE;
            return -1;
        }
        if (rf)
            t.remoteFiles[fileID] = rf;
        else
            t.ringBuffers[fileID] = rb;
        t.filenames[fileID] = pathname;
    }

    RunCallbacks(pathname);
    return fileID;
}

int zorvfile_close(int fileID)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvfile_close(%1)").arg(fileID));

    FileTables &t = Files();
    QWriteLocker locker(&t.lock);
    int result = -1;
    if (t.ringBuffers.contains(fileID))
    {
        delete t.ringBuffers.take(fileID);
        result = 0;
    }
    else if (t.remoteFiles.contains(fileID))
    {
        delete t.remoteFiles.take(fileID);
        result = 0;
    }
    else if (t.localFiles.contains(fileID))
    {
        ::close(t.localFiles.take(fileID));
        result = 0;
    }
    if (result == 0)
        t.filenames.remove(fileID);
    return result;
}

int64_t zorvfile_seek(int fileID, int64_t offset, int whence)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvfile_seek(%1, %2, %3)")
        .arg(fileID).arg(offset).arg(whence));

    FileTables &t = Files();
    QReadLocker locker(&t.lock);
    if (t.ringBuffers.contains(fileID))
        return t.ringBuffers[fileID]->Seek(offset, whence, false);
    if (t.remoteFiles.contains(fileID))
        return t.remoteFiles[fileID]->Seek(offset, whence, -1);
    if (t.localFiles.contains(fileID))
        return ::lseek(t.localFiles[fileID], offset, whence);
    return -1;
}

int64_t zorvfile_tell(int fileID)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvfile_tell(%1)").arg(fileID));

    FileTables &t = Files();
    QReadLocker locker(&t.lock);
    if (t.ringBuffers.contains(fileID))
        return t.ringBuffers[fileID]->Seek(0, SEEK_CUR, false);
    if (t.remoteFiles.contains(fileID))
        return t.remoteFiles[fileID]->Seek(0, SEEK_CUR, -1);
    if (t.localFiles.contains(fileID))
        return ::lseek(t.localFiles[fileID], 0, SEEK_CUR);
    return -1;
}

ssize_t zorvfile_read(int fileID, void *buf, size_t count)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvfile_read(%1, %2, %3)")
        .arg(fileID).arg(reinterpret_cast<quintptr>(buf)).arg(count));

    // The objects behind a descriptor count in int.
    const int n = static_cast<int>(std::min<size_t>(count, INT_MAX));

    FileTables &t = Files();
    QReadLocker locker(&t.lock);
    if (t.ringBuffers.contains(fileID))
        return t.ringBuffers[fileID]->Read(buf, n);
    if (t.remoteFiles.contains(fileID))
        return t.remoteFiles[fileID]->Read(buf, n);
    if (t.localFiles.contains(fileID))
        return ::read(t.localFiles[fileID], buf, count);
    return -1;
}

ssize_t zorvfile_write(int fileID, void *buf, size_t count)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvfile_write(%1, %2, %3)")
        .arg(fileID).arg(reinterpret_cast<quintptr>(buf)).arg(count));

    const int n = static_cast<int>(std::min<size_t>(count, INT_MAX));

    FileTables &t = Files();
    QReadLocker locker(&t.lock);
    if (t.ringBuffers.contains(fileID))
        return t.ringBuffers[fileID]->Write(buf, static_cast<uint>(n));
    if (t.remoteFiles.contains(fileID))
        return t.remoteFiles[fileID]->Write(buf, n);
    if (t.localFiles.contains(fileID))
        return ::write(t.localFiles[fileID], buf, count);
    return -1;
}

int zorvfile_stat(const char *path, struct stat *buf)
{
    LOG(VB_FILE, LOG_DEBUG, QString("zorvfile_stat('%1', %2)")
        .arg(MaskUrlSecrets(path)).arg(reinterpret_cast<quintptr>(buf)));

    if (IsZorvUrl(path) && RemoteFile::Exists(path, buf))
        return 0;

    return ::stat(path, buf);
}

int zorvfile_stat_fd(int fileID, struct stat *buf)
{
    LOG(VB_FILE, LOG_DEBUG, QString("zorvfile_stat_fd(%1, %2)")
        .arg(fileID).arg(reinterpret_cast<quintptr>(buf)));

    QString name;
    {
        FileTables &t = Files();
        QReadLocker locker(&t.lock);
        if (!t.filenames.contains(fileID))
            return -1;
        name = t.filenames[fileID];
    }
    return zorvfile_stat(name.toLocal8Bit().constData(), buf);
}

int zorvfile_exists(const char *path, const char *file)
{
    LOG(VB_FILE, LOG_DEBUG, QString("zorvfile_exists('%1', '%2')")
        .arg(MaskUrlSecrets(path), file));

    const QString joined = QString("%1/%2").arg(path, file);
    if (!IsZorvUrl(path))
        return QFile::exists(joined) ? 1 : 0;
    return RemoteFile::Exists(joined) ? 1 : 0;
}

int zorvdir_check(int id)
{
    LOG(VB_FILE, LOG_DEBUG, QString("zorvdir_check(%1)").arg(id));
    DirTables &t = Dirs();
    QReadLocker locker(&t.lock);
    return (t.localDirs.contains(id) || t.remoteDirs.contains(id)) ? 1 : 0;
}

int zorvdir_opendir(const char *dirname)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvdir_opendir(%1)")
        .arg(MaskUrlSecrets(dirname)));

    DirTables &t = Dirs();
    int id = -1;
    if (!IsZorvUrl(dirname))
    {
        DIR *dir = ::opendir(dirname);
        if (!dir)
            return -1;

        QWriteLocker locker(&t.lock);
        id = getNextDirID();
        if (id < 0)
        {
            ::closedir(dir);
            errno = EMFILE;
            return -1;
        }
        t.localDirs[id] = dir;
        t.dirnames[id] = dirname;
        return id;
    }

    const QUrl qurl(dirname);
    QString storageGroup = qurl.userName();
    if (storageGroup.isEmpty())
        storageGroup = "Default";

    QString path = qurl.path();
    if (!qurl.fragment().isEmpty())
        path += "#" + qurl.fragment();

    QStringList list;
    list << "QUERY_SG_GETFILELIST" << qurl.host() << storageGroup << path
         << "1";
    if (!gCoreContext || !gCoreContext->SendReceiveStringList(list))
    {
        errno = EIO;
        return -1;
    }
    if (list.size() == 1 && list[0] == "EMPTY LIST")
        list.clear();

    QWriteLocker locker(&t.lock);
    id = getNextDirID();
    if (id < 0)
    {
        errno = EMFILE;
        return -1;
    }
    t.remoteDirs[id] = list;
    t.remotePositions[id] = 0;
    t.dirnames[id] = dirname;
    return id;
}

int zorvdir_closedir(int dirID)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvdir_closedir(%1)").arg(dirID));

    DirTables &t = Dirs();
    QWriteLocker locker(&t.lock);
    if (t.remoteDirs.contains(dirID))
    {
        t.remoteDirs.remove(dirID);
        t.remotePositions.remove(dirID);
        t.dirnames.remove(dirID);
        return 0;
    }
    if (t.localDirs.contains(dirID))
    {
        const int result = ::closedir(t.localDirs[dirID]);
        if (result == 0)
        {
            t.localDirs.remove(dirID);
            t.dirnames.remove(dirID);
        }
        return result;
    }
    return -1;
}

char *zorvdir_readdir(int dirID)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("zorvdir_readdir(%1)").arg(dirID));

    DirTables &t = Dirs();
    // The remote position moves, so even this look-up writes.
    QWriteLocker locker(&t.lock);
    if (t.remoteDirs.contains(dirID))
    {
        int &pos = t.remotePositions[dirID];
        const QStringList &names = t.remoteDirs[dirID];
        if (pos < names.size())
            return strdup(names[pos++].toLocal8Bit().constData());
        return nullptr;
    }
    if (t.localDirs.contains(dirID))
    {
        DIR *dir = t.localDirs[dirID];
        struct dirent *entry = dir ? ::readdir(dir) : nullptr;
        if (entry)
            return strndup(entry->d_name, 260);
    }
    return nullptr;
}

} // extern "C"
