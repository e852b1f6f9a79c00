#ifndef STORAGEGROUP_H
#define STORAGEGROUP_H

#include <cstdint>
#include <functional>

#include <QMap>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

// A named set of directories, per host, in which recordings and other
// media are written and found. Directories come from the storagegroup
// table; a few groups for the system's own files are built in under the
// configuration directory. A plain value object, used by one thread at a
// time; the static operations may be called from any thread.
class ZBASE_PUBLIC StorageGroup
{
  public:
    explicit StorageGroup(const QString &group = "",
                          const QString &hostname = "",
                          bool allowFallback = true);

    void Init(const QString &group = "Default",
              const QString &hostname = "",
              bool allowFallback = true);

    QString getName(void) const { return m_groupname; }
    QStringList GetDirList(void) const { return m_dirlist; }
    QString GetFirstDir(bool appendSlash = false) const;

    QStringList GetDirFileList(const QString &dir, const QString &base,
                               bool recursive = false);
    QStringList GetFileList(const QString &path, bool recursive = false);
    QStringList GetFileInfoList(const QString &path);
    bool FileExists(const QString &filename);
    QStringList GetFileInfo(const QString &filename);

    QString FindFile(const QString &filename);
    QString FindFileDir(const QString &filename);

    QString FindNextDirMostFree(void);

    static void StaticInit(void);
    static bool FindDirs(const QString &group = "Default",
                         const QString &hostname = "",
                         QStringList *dirlist = nullptr);
    static QString GetRelativePathname(const QString &filename);
    static void CheckAllStorageGroupDirs(void);
    static QStringList getRecordingsGroups(void);
    static QStringList getGroupDirs(const QString &groupname,
                                    const QString &host);
    static QString GetGroupToUse(const QString &host, const QString &sgroup);
    static void ClearGroupToUseCache(void);

    // Free space of a directory in KiB, -1 when unknown. The file system's
    // own answer unless a test puts another in; an empty function restores
    // it.
    using FreeSpaceFunction = std::function<int64_t(const QString &dir)>;
    static void SetFreeSpaceFunction(const FreeSpaceFunction &func);

    static const char *kDefaultStorageDir;
    static const QStringList kSpecialGroups;

  private:
    QString     m_groupname;
    QString     m_hostname;
    bool        m_allowFallback {true};
    QStringList m_dirlist;
};

#endif // STORAGEGROUP_H
