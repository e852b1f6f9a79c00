#include "storage/filesysteminfo.h"

#include <QFile>

#include <algorithm>
#include <cstdlib>

#include "core/zorvcorecontext.h"
#include "core/zorvcoreutil.h"
#include "logging/zorvlogging.h"
#include "network/zorvsocket.h"
#include "system/zorvstatfs.h"

#define LOC QString("FileSystemInfo: ")

FileSystemInfo::FileSystemInfo(const FileSystemInfo &other)
    : QObject()
{
    FileSystemInfo::clone(other);
}

FileSystemInfo::FileSystemInfo(QString hostName, QString path, bool local,
                               int fsID, int groupID, int blksize,
                               int64_t total, int64_t used)
    : m_hostname(std::move(hostName)), m_path(std::move(path)),
      m_local(local), m_fsid(fsID), m_grpid(groupID), m_blksize(blksize),
      m_total(total), m_used(used)
{
}

FileSystemInfo::FileSystemInfo(const QStringList &slist)
{
    FileSystemInfo::FromStringList(slist);
}

FileSystemInfo::FileSystemInfo(QStringList::const_iterator &it,
                               const QStringList::const_iterator &end)
{
    FileSystemInfo::FromStringList(it, end);
}

void FileSystemInfo::clone(const FileSystemInfo &other)
{
    m_hostname = other.m_hostname;
    m_path = other.m_path;
    m_local = other.m_local;
    m_fsid = other.m_fsid;
    m_grpid = other.m_grpid;
    m_blksize = other.m_blksize;
    m_total = other.m_total;
    m_used = other.m_used;
    m_weight = other.m_weight;
}

FileSystemInfo &FileSystemInfo::operator=(const FileSystemInfo &other)
{
    if (this != &other)
        clone(other);
    return *this;
}

void FileSystemInfo::clear(void)
{
    m_hostname.clear();
    m_path.clear();
    m_local = false;
    m_fsid = -1;
    m_grpid = -1;
    m_blksize = 4096;
    m_total = 0;
    m_used = 0;
    m_weight = 0;
}

bool FileSystemInfo::ToStringList(QStringList &slist) const
{
    slist << m_hostname << m_path
          << QString::number(m_local ? 1 : 0)
          << QString::number(m_fsid)
          << QString::number(m_grpid)
          << QString::number(m_blksize)
          << QString::number(m_total)
          << QString::number(m_used);
    return true;
}

bool FileSystemInfo::FromStringList(const QStringList &slist)
{
    QStringList::const_iterator it = slist.constBegin();
    return FromStringList(it, slist.constEnd());
}

bool FileSystemInfo::FromStringList(QStringList::const_iterator &it,
                                    const QStringList::const_iterator &end)
{
    QString fields[8];
    for (QString &field : fields)
    {
        if (it == end)
        {
            LOG(VB_GENERAL, LOG_ALERT,
                LOC + "FromStringList, not enough items in list.");
            clear();
            return false;
        }
        field = *it;
        ++it;
    }

    m_hostname = fields[0];
    m_path = fields[1];
    m_local = fields[2].toInt() != 0;
    m_fsid = static_cast<int>(fields[3].toLongLong());
    m_grpid = static_cast<int>(fields[4].toLongLong());
    m_blksize = static_cast<int>(fields[5].toLongLong());
    m_total = fields[6].toLongLong();
    m_used = fields[7].toLongLong();
    m_weight = 0;
    return true;
}

FileSystemInfoList FileSystemInfo::RemoteGetInfo(ZorvSocket *sock)
{
    FileSystemInfoList fsInfos;
    QStringList strlist(QString("QUERY_FREE_SPACE_LIST"));

    bool ok = false;
    if (sock)
        ok = sock->SendReceiveStringList(strlist, 0, ZorvSocket::kLongTimeout);
    else if (gCoreContext)
        ok = gCoreContext->SendReceiveStringList(strlist);

    if (!ok)
        return fsInfos;

    const int count = strlist.size() / 8;
    QStringList::const_iterator it = strlist.constBegin();
    const QStringList::const_iterator end = strlist.constEnd();
    FileSystemInfo fsInfo;
    for (int i = 0; i < count; ++i)
    {
        fsInfo.FromStringList(it, end);
        fsInfos.append(fsInfo);
    }

    return fsInfos;
}

static QString shortHost(const QString &hostname)
{
    return hostname.section('.', 0, 0);
}

void FileSystemInfo::Consolidate(FileSystemInfoList &disks, bool merge,
                                 int64_t fuzz)
{
    int newid = 0;

    // Indices rather than iterators: removing a record may detach the list.
    for (int a = 0; a < disks.size(); ++a)
    {
        FileSystemInfo &first = disks[a];
        if (first.getFSysID() == -1)
        {
            first.setFSysID(newid++);
            if (merge)
                first.setPath(shortHost(first.getHostname()) + ":" +
                              first.getPath());
        }

        int b = a + 1;
        while (b < disks.size())
        {
            FileSystemInfo &other = disks[b];
            if (other.getFSysID() != -1)
            {
                ++b;
                continue;
            }

            const int64_t tolerance =
                std::max(32, std::max(first.getBlockSize(),
                                      other.getBlockSize()) / 1024);
            const int64_t diffSize = first.getTotalSpace() - other.getTotalSpace();
            const int64_t diffUsed = first.getUsedSpace() - other.getUsedSpace();

            if (std::llabs(diffSize) <= tolerance && std::llabs(diffUsed) <= fuzz)
            {
                other.setFSysID(first.getFSysID());
                if (merge)
                {
                    if (!first.getHostname().contains(other.getHostname()))
                        first.setHostname(first.getHostname() + "," +
                                          other.getHostname());
                    first.setPath(first.getPath() + "," +
                                  shortHost(other.getHostname()) + ":" +
                                  other.getPath());
                    disks.removeAt(b);
                    continue;
                }
            }
            ++b;
        }
    }
}

void FileSystemInfo::PopulateDiskSpace(void)
{
    int64_t total = -1;
    int64_t used = -1;
    // The local 8-bit encoding, as getDiskSpace itself uses: narrowing to
    // Latin-1 would lose any other directory name.
    getDiskSpace(m_path, total, used);
    m_total = total;
    m_used = used;
}

void FileSystemInfo::PopulateFSProp(void)
{
    ZorvStatFs statbuf;
    const QByteArray cstr = QFile::encodeName(m_path);
    if (zorvStatFs(cstr.constData(), &statbuf) == 0)
        m_blksize = statbuf.f_bsize;
}
