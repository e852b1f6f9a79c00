#include "storage/storagegroup.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QUrl>

#include "database/msqlquery.h"
#include "core/zorvcorecontext.h"
#include "core/zorvcoreutil.h"
#include "database/zorvdb.h"
#include "system/zorvdirs.h"
#include "logging/zorvlogging.h"

#define LOC SGPrefix(m_groupname)

const char *StorageGroup::kDefaultStorageDir = "/var/lib/zorvtv/recordings";

const QStringList StorageGroup::kSpecialGroups = QStringList()
    << "LiveTV" << "DB Backups" << "Videos" << "Trailers" << "Coverart"
    << "Fanart" << "Screenshots" << "Banners";

namespace
{
QString SGPrefix(const QString &group)
{
    return QString("SG(%1): ").arg(group);
}

QMutex                 s_staticInitLock;
bool                   s_staticInitDone {false};
QMap<QString, QString> s_builtinGroups;

QMutex                 s_groupToUseLock;
QMap<QString, QString> s_groupToUseCache;

QMutex                             s_freeSpaceLock;
StorageGroup::FreeSpaceFunction    s_freeSpace;

int64_t FreeSpaceOf(const QString &dir)
{
    StorageGroup::FreeSpaceFunction func;
    {
        QMutexLocker locker(&s_freeSpaceLock);
        func = s_freeSpace;
    }
    if (func)
        return func(dir);
    int64_t total = -1;
    int64_t used = -1;
    return getDiskSpace(dir, total, used);
}

QString ReadSetting(const QString &key)
{
    if (gCoreContext)
        return gCoreContext->GetSetting(key, QString());
    return GetZorvDB()->GetSetting(key, QString());
}

QString ThisHost(void)
{
    if (gCoreContext)
        return gCoreContext->GetHostName();
    return GetZorvDB()->GetHostName();
}

// Whether path lies in dir: the text begins with the directory and, once
// "." and ".." are resolved, sits below it on a "/" boundary or is it.
bool InDirectory(const QString &path, const QString &dir)
{
    if (!path.startsWith(dir))
        return false;
    QString cleanDir = dir.isEmpty() ? QString("/") : QDir::cleanPath(dir);
    QString cleanPath = QDir::cleanPath(path);
    if (cleanDir == "/")
        return cleanPath.startsWith('/');
    return cleanPath == cleanDir || cleanPath.startsWith(cleanDir + '/');
}

// Names come from remote clients: a ".." component could climb out of the
// storage, so it is never followed.
bool HasParentComponent(const QString &name)
{
    return name.split('/').contains("..");
}

// The group directory that holds a full path, or empty text when the path
// lies outside all of them.
QString HoldingDirectory(const QString &path, const QStringList &dirs)
{
    for (const QString &dir : dirs)
    {
        if (InDirectory(path, dir))
            return dir;
    }
    return QString();
}

// The path below dir: the directory's leading text and one "/" removed.
QString BelowDirectory(const QString &path, const QString &dir)
{
    QString rel = path.mid(dir.length());
    if (rel.startsWith('/'))
        rel.remove(0, 1);
    return rel;
}

// Exists, or is a symbolic link even when it points nowhere.
bool PresentOnDisk(const QString &path)
{
    QFileInfo info(path);
    return info.exists() || info.isSymLink();
}
}

StorageGroup::StorageGroup(const QString &group, const QString &hostname,
                           bool allowFallback)
    : m_groupname(group), m_hostname(hostname),
      m_allowFallback(allowFallback)
{
    if (qEnvironmentVariableIsSet("ZORVTV_NOSGFALLBACK"))
        m_allowFallback = false;
    Init(m_groupname, m_hostname, m_allowFallback);
}

void StorageGroup::StaticInit(void)
{
    QMutexLocker locker(&s_staticInitLock);
    if (s_staticInitDone)
        return;

    const QString confDir = GetConfDir();
    if (confDir.isEmpty())
    {
        // Without a configuration directory the built-in groups would land
        // at the root of the file system. Try again once there is one.
        LOG(VB_GENERAL, LOG_ERR,
            "SG() Error: No configuration directory for the builtin "
            "Storage Groups");
        return;
    }
    s_staticInitDone = true;

    s_builtinGroups["ChannelIcons"] = confDir + "/channels";
    s_builtinGroups["Themes"] = confDir + "/themes";
    s_builtinGroups["Temp"] = confDir + "/tmp";
    s_builtinGroups["Streaming"] = confDir + "/tmp/hls";
    s_builtinGroups["3rdParty"] = confDir + "/3rdParty";

    for (auto it = s_builtinGroups.cbegin(); it != s_builtinGroups.cend(); ++it)
    {
        QDir qdir(it.value());
        if (!qdir.exists())
            qdir.mkpath(it.value());
        if (!qdir.exists())
        {
            LOG(VB_GENERAL, LOG_ERR,
                QString("SG() Error: Could not create builtinStorage Group "
                        "directory '%1' for '%2'").arg(it.value(), it.key()));
        }
    }
}

void StorageGroup::Init(const QString &group, const QString &hostname,
                        bool allowFallback)
{
    m_groupname = group;
    m_hostname = hostname;
    m_allowFallback = allowFallback;
    m_dirlist.clear();

    StaticInit();

    bool found = FindDirs(m_groupname, m_hostname, &m_dirlist);

    if (!found && s_builtinGroups.contains(group))
    {
        QDir testdir(s_builtinGroups[group]);
        if (!testdir.exists())
            testdir.mkpath(s_builtinGroups[group]);
        if (testdir.exists())
        {
            m_dirlist.append(testdir.absolutePath());
            found = true;
        }
    }

    if (!found && m_allowFallback && m_groupname != "LiveTV" &&
        !hostname.isEmpty())
    {
        LOG(VB_FILE, LOG_NOTICE, LOC +
            QString("Unable to find any directories for the local storage "
                    "group '%1' on '%2', trying directories on all hosts!")
                .arg(group, hostname));
        found = FindDirs(m_groupname, "", &m_dirlist);
        if (found)
            m_hostname = "";
    }

    if (!found && m_allowFallback && group != "Default")
    {
        LOG(VB_FILE, LOG_NOTICE, LOC +
            QString("Unable to find storage group '%1', trying 'Default' "
                    "group!").arg(group));
        found = FindDirs("Default", m_hostname, &m_dirlist);
        if (found)
        {
            m_groupname = "Default";
        }
        else if (!hostname.isEmpty())
        {
            LOG(VB_FILE, LOG_NOTICE, LOC +
                QString("Unable to find any directories for the local Default "
                        "storage group on '%1', trying directories in all "
                        "Default groups!").arg(hostname));
            found = FindDirs("Default", "", &m_dirlist);
            if (found)
            {
                m_groupname = "Default";
                m_hostname = "";
            }
        }
    }

    if (m_allowFallback && m_dirlist.isEmpty())
    {
        QString msg = "Unable to find any Storage Group Directories.  ";
        QString tmpDir = ReadSetting("RecordFilePrefix");
        if (!tmpDir.isEmpty())
        {
            msg += QString("Using old 'RecordFilePrefix' value of '%1'")
                       .arg(tmpDir);
        }
        else
        {
            tmpDir = kDefaultStorageDir;
            msg += QString("Using hardcoded default value of '%1'").arg(tmpDir);
        }
        LOG(VB_GENERAL, LOG_ERR, LOC + msg);
        m_dirlist << tmpDir;
    }
}

QString StorageGroup::GetFirstDir(bool appendSlash) const
{
    if (m_dirlist.isEmpty())
        return QString();
    QString first = m_dirlist.first();
    if (appendSlash)
        first += "/";
    return first;
}

QStringList StorageGroup::GetDirFileList(const QString &dir,
                                         const QString &lbase, bool recursive)
{
    QStringList files;
    QString base = lbase;
    QDir d(dir);

    if (!d.exists())
        return files;

    if (base.split("/").size() > 20)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "GetDirFileList(), 20 levels deep, "
                                       "possible directory loop detected.");
        return files;
    }

    if (!base.isEmpty())
        base += "/";

    // One pass over the directory: subdirectories are followed as they
    // come, this directory's own files follow their results.
    QDir::Filters filter = QDir::Files | QDir::NoDotAndDotDot | QDir::Readable;
    if (recursive)
        filter |= QDir::Dirs;
    QStringList names;
    QDirIterator it(dir, filter);
    while (it.hasNext())
    {
        it.next();
        const QString name = it.fileName();
        if (recursive && it.fileInfo().isDir())
        {
            LOG(VB_FILE, LOG_DEBUG, LOC +
                QString("GetDirFileList: Dir: %1/%2").arg(base, name));
            files << GetDirFileList(dir + "/" + name, base + name, true);
            continue;
        }
        LOG(VB_FILE, LOG_DEBUG, LOC +
            QString("GetDirFileList: File: %1%2").arg(base, name));
        names.append(recursive ? base + name : name);
    }
    files << names;
    return files;
}

QStringList StorageGroup::GetFileList(const QString &path, bool recursive)
{
    QStringList files;
    for (const QString &dir : qAsConst(m_dirlist))
    {
        QString tmpDir = dir + path;
        if (QDir(tmpDir).exists())
            files << GetDirFileList(tmpDir, path, recursive);
    }
    return files;
}

QStringList StorageGroup::GetFileInfoList(const QString &path)
{
    QStringList files;
    QString relPath;
    bool badPath = true;

    if (path.isEmpty() || path == "/")
    {
        for (const QString &dir : qAsConst(m_dirlist))
            files << QString("sgdir::%1").arg(dir);
        return files;
    }

    for (const QString &dir : qAsConst(m_dirlist))
    {
        if (InDirectory(path, dir))
        {
            relPath = BelowDirectory(path, dir);
            badPath = false;
        }
    }

    LOG(VB_FILE, LOG_INFO, LOC + QString("GetFileInfoList: Reading '%1'")
                                     .arg(path));

    if (badPath)
        return files;

    QDir d(path);
    if (!d.exists())
        return files;

    d.setFilter(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    d.setSorting(QDir::Unsorted);
    const QFileInfoList list = d.entryInfoList();
    for (const QFileInfo &fi : list)
    {
        if (fi.fileName() == "Thumbs.db")
            continue;

        QString entry;
        if (fi.isDir())
        {
            entry = QString("dir::%1::0").arg(fi.fileName());
        }
        else
        {
            entry = QString("file::%1::%2::%3%4")
                        .arg(fi.fileName())
                        .arg(fi.size())
                        .arg(relPath, fi.fileName());
        }
        LOG(VB_FILE, LOG_DEBUG, LOC + QString("GetFileInfoList: (%1)")
                                          .arg(entry));
        files.append(entry);
    }
    return files;
}

bool StorageGroup::FileExists(const QString &filename)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("FileExist: Testing for '%1'")
                                      .arg(filename));
    if (filename.isEmpty())
        return false;

    for (const QString &dir : qAsConst(m_dirlist))
    {
        if (InDirectory(filename, dir))
            return QFile::exists(QDir::cleanPath(filename));
    }
    return false;
}

QStringList StorageGroup::GetFileInfo(const QString &lfilename)
{
    QStringList details;
    QString filename = lfilename;

    LOG(VB_FILE, LOG_DEBUG, LOC + QString("GetFileInfo: For '%1'")
                                      .arg(filename));

    if (HasParentComponent(filename) ||
        (filename.startsWith('/') &&
         HoldingDirectory(filename, m_dirlist).isEmpty()))
        return details;

    bool searched = false;
    if (!FileExists(filename))
    {
        searched = true;
        filename = FindFile(filename);
    }

    if ((searched && !filename.isEmpty()) ||
        (!searched && FileExists(filename)))
    {
        QFileInfo fInfo(filename);
        details << filename;
        details << QString::number(fInfo.lastModified().toSecsSinceEpoch());
        details << QString::number(fInfo.size());
    }
    return details;
}

QString StorageGroup::FindFile(const QString &filename)
{
    LOG(VB_FILE, LOG_DEBUG, LOC + QString("FindFile: Searching for '%1'")
                                      .arg(filename));

    QString recDir = FindFileDir(filename);
    QString result;
    if (!recDir.isEmpty())
    {
        // A full path found inside the group is its own answer.
        result = filename.startsWith('/') ? filename : recDir + "/" + filename;
        LOG(VB_FILE, LOG_DEBUG, LOC + QString("FindFile: Found '%1'")
                                          .arg(result));
    }
    else
    {
        LOG(VB_FILE, LOG_ERR, LOC + QString("FindFile: Unable to find '%1'!")
                                        .arg(filename));
    }
    return result;
}

QString StorageGroup::FindFileDir(const QString &filename)
{
    if (HasParentComponent(filename))
        return QString();

    // A full path is answered only from this group's own directories: the
    // fallbacks below would widen what a client may ask about.
    if (filename.startsWith('/'))
    {
        QString dir = HoldingDirectory(filename, m_dirlist);
        if (dir.isEmpty())
            return QString();
        LOG(VB_FILE, LOG_DEBUG, LOC +
            QString("FindFileDir: Checking '%1' for '%2'").arg(dir, filename));
        return PresentOnDisk(QDir::cleanPath(filename)) ? dir : QString();
    }

    QString result;
    for (const QString &dir : qAsConst(m_dirlist))
    {
        QString testFile = dir + "/" + filename;
        LOG(VB_FILE, LOG_DEBUG, LOC +
            QString("FindFileDir: Checking '%1' for '%2'").arg(dir, testFile));
        if (PresentOnDisk(testFile))
            return dir;
    }

    if (m_groupname.isEmpty() || !m_allowFallback)
    {
        // Not found in any dir, so try RecordFilePrefix if it exists.
        QString tmpFile = ReadSetting("RecordFilePrefix") + "/" + filename;
        if (PresentOnDisk(tmpFile))
            result = ReadSetting("RecordFilePrefix");
    }
    else if (m_groupname != "Default")
    {
        // Not found in the given group, so try Default.
        StorageGroup sgroup("Default", "", true);
        QString tmpFile = sgroup.FindFileDir(filename);
        result = tmpFile.isEmpty() ? result : tmpFile;
    }
    else
    {
        // Not found in Default, so try every group.
        StorageGroup sgroup("", "", true);
        QString tmpFile = sgroup.FindFileDir(filename);
        result = tmpFile.isEmpty() ? result : tmpFile;
    }
    return result;
}

QString StorageGroup::FindNextDirMostFree(void)
{
    QString nextDir;
    int64_t nextDirFree = 0;

    LOG(VB_FILE, LOG_DEBUG, LOC + "FindNextDirMostFree: Starting");

    if (m_allowFallback)
        nextDir = kDefaultStorageDir;
    if (!m_dirlist.isEmpty())
        nextDir = m_dirlist.first();

    for (const QString &dir : qAsConst(m_dirlist))
    {
        if (QDir(dir).exists())
        {
            int64_t thisDirFree = FreeSpaceOf(dir);
            LOG(VB_FILE, LOG_DEBUG, LOC +
                QString("FindNextDirMostFree: '%1' has %2 KiB free")
                    .arg(dir).arg(thisDirFree));
            if (thisDirFree > nextDirFree)
            {
                nextDir = dir;
                nextDirFree = thisDirFree;
            }
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("FindNextDirMostFree: '%1' does not exist!").arg(dir));
        }
    }

    if (nextDir.isEmpty())
    {
        LOG(VB_FILE, LOG_ERR, LOC + "FindNextDirMostFree: Unable to find any "
                                    "directories to use.");
    }
    else
    {
        LOG(VB_FILE, LOG_DEBUG, LOC + QString("FindNextDirMostFree: Using '%1'")
                                          .arg(nextDir));
    }
    return nextDir;
}

bool StorageGroup::FindDirs(const QString &group, const QString &hostname,
                            QStringList *dirlist)
{
    StaticInit();

    bool found = false;
    QString sql = "SELECT DISTINCT dirname FROM storagegroup ";
    if (!group.isEmpty())
    {
        sql.append("WHERE groupname = :GROUP");
        if (!hostname.isEmpty())
            sql.append(" AND hostname = :HOSTNAME");
    }

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(sql);
    if (!group.isEmpty())
    {
        query.bindValue(":GROUP", group);
        if (!hostname.isEmpty())
            query.bindValue(":HOSTNAME", hostname);
    }

    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("StorageGroup::StorageGroup()", query);
    }
    else if (query.next())
    {
        do
        {
            QString dirname = QString::fromUtf8(query.value(0).toByteArray())
                                  .trimmed();
            if (dirname.endsWith("/"))
                dirname.chop(1);
            if (!dirlist)
                return true;
            dirlist->append(dirname);
        } while (query.next());
        found = true;
    }

    auto builtin = s_builtinGroups.constFind(group);
    if (builtin != s_builtinGroups.cend())
    {
        QDir testdir(builtin.value());
        if (testdir.exists())
        {
            if (dirlist && !dirlist->contains(testdir.absolutePath()))
                dirlist->append(testdir.absolutePath());
            found = true;
        }
    }
    return found;
}

QString StorageGroup::GetRelativePathname(const QString &filename)
{
    QString result = filename;

    LOG(VB_FILE, LOG_DEBUG,
        QString("StorageGroup::GetRelativePathname(%1)").arg(filename));

    StaticInit();

    if (filename.startsWith("zorv://"))
    {
        QUrl qurl(filename);
        if (qurl.hasFragment())
            result = qurl.path() + "#" + qurl.fragment();
        else
            result = qurl.path();
        if (result.startsWith("/"))
            result.remove(0, 1);
        return result;
    }

    auto found = [&](const QString &dir) {
        result = BelowDirectory(filename, dir);
        LOG(VB_FILE, LOG_DEBUG,
            QString("StorageGroup::GetRelativePathname(%1) = '%2'")
                .arg(filename, result));
        return result;
    };

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT DISTINCT dirname FROM storagegroup "
                  "ORDER BY dirname DESC;");
    if (query.exec())
    {
        while (query.next())
        {
            QString dirname = QString::fromUtf8(query.value(0).toByteArray());
            if (InDirectory(filename, dirname))
                return found(dirname);
        }
    }

    query.prepare("SELECT DISTINCT data FROM settings "
                  "WHERE value = 'VideoStartupDir';");
    if (query.exec())
    {
        while (query.next())
        {
            const QStringList videoDirs =
                query.value(0).toString().split(":", Qt::SkipEmptyParts);
            for (const QString &dir : videoDirs)
            {
                if (InDirectory(filename, dir))
                    return found(dir);
            }
        }
    }

    // s_builtinGroups is only written under the init lock, before this.
    for (auto it = s_builtinGroups.cbegin(); it != s_builtinGroups.cend(); ++it)
    {
        QDir qdir(it.value());
        if (!qdir.exists())
            qdir.mkpath(it.value());
        if (InDirectory(filename, it.value()))
            return found(it.value());
    }

    return result;
}

void StorageGroup::CheckAllStorageGroupDirs(void)
{
    QString group;   // the prefix names no group until the rows come
    QString hostname = ThisHost();

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare("SELECT groupname, dirname FROM storagegroup "
                  "WHERE hostname = :HOSTNAME;");
    query.bindValue(":HOSTNAME", hostname);
    if (!query.exec() || !query.isActive())
    {
        ZorvDB::DBError("StorageGroup::CheckAllStorageGroupDirs()", query);
        return;
    }

    LOG(VB_FILE, LOG_DEBUG, SGPrefix(group) +
        "CheckAllStorageGroupDirs(): Checking All Storage Group directories");

    while (query.next())
    {
        group = query.value(0).toString();
        QString dirname = QString::fromUtf8(query.value(1).toByteArray())
                              .trimmed();

        LOG(VB_FILE, LOG_DEBUG, SGPrefix(group) +
            QString("Checking directory '%1' in group '%2'.")
                .arg(dirname, group));

        QDir testdir(dirname);
        if (!testdir.exists())
        {
            LOG(VB_FILE, LOG_WARNING, SGPrefix(group) +
                QString("Group '%1' references directory '%2' but this "
                        "directory does not exist.  This directory will not "
                        "be used on this server.").arg(group, dirname));
            continue;
        }

        QFile testFile(dirname + "/.test");
        if (testFile.open(QIODevice::WriteOnly))
        {
            testFile.remove();
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, SGPrefix(group) +
                QString("Group '%1' wants to use directory '%2', but this "
                        "directory is not writeable.")
                    .arg(group, dirname));
        }
    }
}

QStringList StorageGroup::getRecordingsGroups(void)
{
    QStringList groups;

    QString sql = "SELECT DISTINCT groupname FROM storagegroup "
                  "WHERE groupname NOT IN (";
    for (const QString &group : kSpecialGroups)
        sql.append(QString(" '%1',").arg(group));
    sql.chop(1);
    sql.append(" );");

    MSqlQuery query(MSqlQuery::InitCon());
    if (query.exec(sql) && query.isActive() && query.size() > 0)
    {
        while (query.next())
            groups += query.value(0).toString();
    }
    groups.sort();
    return groups;
}

QStringList StorageGroup::getGroupDirs(const QString &groupname,
                                       const QString &host)
{
    QStringList groups;
    QString addHost;
    if (!host.isEmpty())
        addHost = " AND hostname = :HOSTNAME";

    MSqlQuery query(MSqlQuery::InitCon());
    query.prepare(QString("SELECT dirname,hostname FROM storagegroup "
                          "WHERE groupname = :GROUPNAME %1").arg(addHost));
    query.bindValue(":GROUPNAME", groupname);
    if (!host.isEmpty())
        query.bindValue(":HOSTNAME", host);

    if (query.exec() && query.isActive() && query.size() > 0)
    {
        while (query.next())
        {
            QString dirname = QString::fromUtf8(query.value(0).toByteArray());
            groups += ZorvCoreContext::GenZorvURL(query.value(1).toString(),
                                                  0, dirname, groupname);
        }
    }
    groups.sort();
    return groups;
}

QString StorageGroup::GetGroupToUse(const QString &host,
                                    const QString &sgroup)
{
    QString tmpGroup = sgroup;
    QString groupKey = QString("%1:%2").arg(sgroup, host);

    QMutexLocker locker(&s_groupToUseLock);

    auto cached = s_groupToUseCache.constFind(groupKey);
    if (cached != s_groupToUseCache.cend())
        return cached.value();

    if (!FindDirs(sgroup, host))
    {
        LOG(VB_FILE, LOG_DEBUG,
            QString("GetGroupToUse(): falling back to Videos Storage Group "
                    "for host %1 since it does not have a %2 Storage Group.")
                .arg(host, sgroup));
        tmpGroup = "Videos";
    }
    s_groupToUseCache[groupKey] = tmpGroup;
    return tmpGroup;
}

void StorageGroup::ClearGroupToUseCache(void)
{
    QMutexLocker locker(&s_groupToUseLock);
    s_groupToUseCache.clear();
}

void StorageGroup::SetFreeSpaceFunction(const FreeSpaceFunction &func)
{
    QMutexLocker locker(&s_freeSpaceLock);
    s_freeSpace = func;
}
