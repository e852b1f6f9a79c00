#ifndef FILESYSTEMINFO_H
#define FILESYSTEMINFO_H

#include <cstdint>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "zorvbaseexp.h"

class FileSystemInfo;
class ZorvSocket;
using FileSystemInfoList = QList<FileSystemInfo>;

// One storage directory of one host and the file system under it. Travels
// as eight strings (the weight stays behind); records on one shared file
// system are numbered alike, and can be merged, by Consolidate.
class ZBASE_PUBLIC FileSystemInfo : public QObject
{
    Q_OBJECT

  public:
    FileSystemInfo(void) = default;
    FileSystemInfo(const FileSystemInfo &other);
    FileSystemInfo(QString hostName, QString path, bool local, int fsID,
                   int groupID, int blksize, int64_t total, int64_t used);
    explicit FileSystemInfo(const QStringList &slist);
    FileSystemInfo(QStringList::const_iterator &it,
                   const QStringList::const_iterator &end);
    ~FileSystemInfo() override = default;

    virtual void clone(const FileSystemInfo &other);
    FileSystemInfo &operator=(const FileSystemInfo &other);

    void clear(void);

    bool ToStringList(QStringList &slist) const;
    bool FromStringList(const QStringList &slist);
    bool FromStringList(QStringList::const_iterator &it,
                        const QStringList::const_iterator &end);

    // The records of a backend: over sock when given, else from the master.
    static FileSystemInfoList RemoteGetInfo(ZorvSocket *sock = nullptr);
    static void Consolidate(FileSystemInfoList &disks, bool merge,
                            int64_t fuzz);

    void PopulateDiskSpace(void);
    void PopulateFSProp(void);

    QString getHostname(void) const   { return m_hostname; }
    QString getPath(void) const       { return m_path; }
    bool    isLocal(void) const       { return m_local; }
    int     getFSysID(void) const     { return m_fsid; }
    int     getGroupID(void) const    { return m_grpid; }
    int     getBlockSize(void) const  { return m_blksize; }
    int64_t getTotalSpace(void) const { return m_total; }
    int64_t getUsedSpace(void) const  { return m_used; }
    int64_t getFreeSpace(void) const  { return m_total - m_used; }
    int     getWeight(void) const     { return m_weight; }

    void setHostname(const QString &val) { m_hostname = val; }
    void setPath(const QString &val)     { m_path = val; }
    void setLocal(bool val = true)       { m_local = val; }
    void setFSysID(int val)              { m_fsid = val; }
    void setGroupID(int val)             { m_grpid = val; }
    void setBlockSize(int val)           { m_blksize = val; }
    void setTotalSpace(int64_t val)      { m_total = val; }
    void setUsedSpace(int64_t val)       { m_used = val; }
    void setWeight(int val)              { m_weight = val; }

  private:
    QString m_hostname;
    QString m_path;
    bool    m_local   {false};
    int     m_fsid    {-1};
    int     m_grpid   {-1};
    int     m_blksize {4096};
    int64_t m_total   {0};
    int64_t m_used    {0};
    int     m_weight  {0};
};

#endif // FILESYSTEMINFO_H
