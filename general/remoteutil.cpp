#include "remoteutil.h"
#include "remoteutil_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/zorvcorecontext.h"
#include "dates/zorvdate.h"
#include "logging/zorvlogging.h"
#include "network/zorvsocket.h"
#include "storage/storagegroup.h"
#include "threads/mthread.h"
#include "programinfo.h"

namespace
{
// Items of one program on the wire.
constexpr int kProgramItems = 47;
// The largest preview the client takes from the backend.
const QString kPreviewSizeLimit = QString::number(200 * 1024);
const QString kPreviewLoc = QStringLiteral("RemoteGetPreviewIfModified: ");

QString iso_utc(const QDateTime &dt)
{
    return dt.toUTC().toString(Qt::ISODate);
}

QMutex               s_previewWriteLock;
PreviewWriteFunction s_previewWrite;

qint64 write_preview(QFile &file, const char *data, qint64 len)
{
    PreviewWriteFunction writer;
    {
        QMutexLocker locker(&s_previewWriteLock);
        writer = s_previewWrite;
    }
    if (writer)
        return writer(file, data, len);
    return file.write(data, len);
}
} // namespace

void SetPreviewWriteFunctionForTesting(const PreviewWriteFunction &func)
{
    QMutexLocker locker(&s_previewWriteLock);
    s_previewWrite = func;
}

uint ReadRecordingListReply(const QStringList &strList,
                            std::vector<ProgramInfo *> &reclist)
{
    if (strList.isEmpty())
        return 0;

    int numrecordings = strList[0].toInt();
    if (numrecordings <= 0)
        return 0;

    // Compared by division: a huge announced count must neither overflow
    // the size it implies nor make us allocate for it.
    if (numrecordings > (strList.size() - 1) / kProgramItems)
    {
        LOG(VB_GENERAL, LOG_ERR,
            "RemoteGetRecordingList() list size appears to be incorrect.");
        return 0;
    }

    uint reccount = 0;
    QStringList::const_iterator it = strList.cbegin() + 1;
    for (int i = 0; i < numrecordings; ++i)
    {
        reclist.push_back(new ProgramInfo(it, strList.cend()));
        ++reccount;
    }
    return reccount;
}

bool DecodePreviewData(const QString &length, const QString &checksum,
                       const QString &base64, const QString &logPrefix,
                       QByteArray &image)
{
    image.clear();
    uint64_t size = length.toULongLong();
    quint16 checksum16 = quint16(checksum.toULongLong() & 0xFFFF);
    QByteArray data = QByteArray::fromBase64(base64.toLatin1());
    if (uint64_t(data.size()) < size)
    {
        LOG(VB_GENERAL, LOG_ERR, logPrefix +
            QString("Preview size check failed %1 < %2")
                .arg(data.size()).arg(size));
        return false;
    }
    data.truncate(int(size));

    if (checksum16 != qChecksum(data.constData(), uint(data.size())))
    {
        LOG(VB_GENERAL, LOG_ERR, logPrefix + "Preview checksum failed");
        return false;
    }

    image = data;
    return true;
}

bool DecodePreviewImage(const QStringList &reply, QByteArray &image)
{
    image.clear();
    if (reply.size() < 4)
        return false;
    return DecodePreviewData(reply[1], reply[2], reply[3], kPreviewLoc, image);
}

bool WritePreviewData(QFile &file, const QByteArray &data)
{
    // A write that stores nothing counts as a failure too, so a device
    // that keeps accepting zero bytes cannot hold the loop for ever.
    qint64 remaining = data.size();
    qint64 offset = 0;
    int failures = 0;
    while (remaining > 0 && failures < 5)
    {
        qint64 written = write_preview(file, data.constData() + offset,
                                       remaining);
        if (written <= 0)
        {
            ++failures;
            MThread::usleep(50 * 1000);
            continue;
        }
        written = qMin(written, remaining);
        failures = 0;
        offset += written;
        remaining -= written;
    }
    return remaining == 0;
}

uint RemoteGetRecordingList(std::vector<ProgramInfo *> &reclist,
                            QStringList &strList)
{
    if (!gCoreContext->SendReceiveStringList(strList))
        return 0;
    return ReadRecordingListReply(strList, reclist);
}

std::vector<ProgramInfo *> *RemoteGetRecordedList(int sort)
{
    QString str = "QUERY_RECORDINGS ";
    if (sort < 0)
        str += "Descending";
    else if (sort > 0)
        str += "Ascending";
    else
        str += "Unsorted";

    QStringList strlist(str);
    auto *info = new std::vector<ProgramInfo *>;
    if (!RemoteGetRecordingList(*info, strlist))
    {
        delete info;
        return nullptr;
    }
    return info;
}

bool RemoteGetLoad(float load[3])
{
    QStringList strlist(QString("QUERY_LOAD"));
    if (gCoreContext->SendReceiveStringList(strlist) && strlist.size() >= 3)
    {
        load[0] = strlist[0].toFloat();
        load[1] = strlist[1].toFloat();
        load[2] = strlist[2].toFloat();
        return true;
    }
    return false;
}

bool RemoteGetUptime(int32_t &uptime)
{
    QStringList strlist(QString("QUERY_UPTIME"));
    if (!gCoreContext->SendReceiveStringList(strlist) || strlist.isEmpty() ||
        strlist[0].isEmpty() || !strlist[0][0].isDigit())
        return false;
    uptime = int32_t(strlist[0].toUInt());
    return true;
}

bool RemoteGetMemStats(int &totalMB, int &freeMB, int &totalVM, int &freeVM)
{
    QStringList strlist(QString("QUERY_MEMSTATS"));
    if (gCoreContext->SendReceiveStringList(strlist) && strlist.size() >= 4)
    {
        totalMB = strlist[0].toInt();
        freeMB = strlist[1].toInt();
        totalVM = strlist[2].toInt();
        freeVM = strlist[3].toInt();
        return true;
    }
    return false;
}

bool RemoteCheckFile(const ProgramInfo *pginfo, bool checkSlaves)
{
    QStringList strlist(QString("QUERY_CHECKFILE"));
    strlist << QString::number(int(checkSlaves));
    pginfo->ToStringList(strlist);

    if (!gCoreContext->SendReceiveStringList(strlist) || strlist.size() < 2 ||
        !strlist[0].toInt())
        return false;

    // The backend's path is only worth taking when this machine sees it.
    QString localpath = strlist[1];
    if (QFile::exists(localpath))
        pginfo->SetPathname(localpath);

    return true;
}

bool RemoteDeleteRecording(uint chanid, const QDateTime &recstartts,
                           bool forceMetadataDelete, bool forgetHistory)
{
    bool result = true;
    QString cmd = QString("DELETE_RECORDING %1 %2 %3 %4")
                      .arg(chanid)
                      .arg(iso_utc(recstartts))
                      .arg(forceMetadataDelete ? "FORCE" : "NO_FORCE")
                      .arg(forgetHistory ? "FORGET" : "NO_FORGET");
    QStringList strlist(cmd);

    if (!gCoreContext->SendReceiveStringList(strlist) || strlist.isEmpty() ||
        strlist[0].toInt() == -2)
        result = false;

    if (!result)
    {
        LOG(VB_GENERAL, LOG_ALERT,
            QString("Failed to delete recording %1:%2")
                .arg(chanid).arg(iso_utc(recstartts)));
    }
    return result;
}

bool RemoteUndeleteRecording(uint chanid, const QDateTime &recstartts)
{
    QStringList strlist(QString("UNDELETE_RECORDING"));
    strlist << QString::number(chanid) << iso_utc(recstartts);

    if (!gCoreContext->SendReceiveStringList(strlist) || strlist.isEmpty())
        return false;

    // Only a number counts: a text the backend did not mean as an answer
    // must not pass for success.
    bool ok = false;
    int value = strlist[0].toInt(&ok);
    return ok && value == 0;
}

void RemoteGetAllScheduledRecordings(std::vector<ProgramInfo *> &scheduledlist)
{
    QStringList strList(QString("QUERY_GETALLSCHEDULED"));
    RemoteGetRecordingList(scheduledlist, strList);
}

void RemoteGetAllExpiringRecordings(std::vector<ProgramInfo *> &expiringlist)
{
    QStringList strList(QString("QUERY_GETEXPIRING"));
    RemoteGetRecordingList(expiringlist, strList);
}

std::vector<ProgramInfo *> *RemoteGetConflictList(const ProgramInfo *pginfo)
{
    QStringList strlist(QString("QUERY_GETCONFLICTING"));
    pginfo->ToStringList(strlist);

    auto *retlist = new std::vector<ProgramInfo *>;
    RemoteGetRecordingList(*retlist, strlist);
    return retlist;
}

QDateTime RemoteGetPreviewLastModified(const ProgramInfo *pginfo)
{
    QStringList strlist(QString("QUERY_PIXMAP_LASTMODIFIED"));
    pginfo->ToStringList(strlist);

    if (!gCoreContext->SendReceiveStringList(strlist) || strlist.isEmpty() ||
        strlist[0].isEmpty() || strlist[0] == "BAD")
        return QDateTime();

    bool ok = false;
    qint64 secs = strlist[0].toLongLong(&ok);
    if (!ok || secs < 0)
        return QDateTime();
    return QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
}

QDateTime RemoteGetPreviewIfModified(const ProgramInfo &pginfo,
                                     const QString &cachefile)
{
    const QString &loc = kPreviewLoc;
    QDateTime cacheLastModified;
    QFileInfo cachefileinfo(cachefile);
    if (cachefileinfo.exists())
        cacheLastModified = cachefileinfo.lastModified();

    QStringList strlist(QString("QUERY_PIXMAP_GET_IF_MODIFIED"));
    strlist << (cacheLastModified.isValid()
                ? QString::number(cacheLastModified.toSecsSinceEpoch())
                : QString("-1"));
    strlist << kPreviewSizeLimit;
    pginfo.ToStringList(strlist);

    bool answered = gCoreContext->SendReceiveStringList(strlist);
    if (!answered || strlist.isEmpty() || strlist[0] == "ERROR")
    {
        // After a lost exchange the list is no reply, so only the
        // backend's own error carries a message worth showing.
        QString suffix;
        if (strlist.size() >= 2 && strlist[0] == "ERROR")
            suffix = ":\n\t\t\t" + strlist[1];
        LOG(VB_GENERAL, LOG_ERR, loc + "Remote error" + suffix);
        return QDateTime();
    }

    if (strlist[0] == "WARNING")
    {
        QString suffix;
        if (strlist.size() >= 2)
            suffix = ":\n\t\t\t" + strlist[1];
        LOG(VB_NETWORK, LOG_WARNING, loc + "Remote warning" + suffix);
        return QDateTime();
    }

    QDateTime retdatetime;
    qint64 timet = strlist[0].toLongLong();
    if (timet >= 0)
        retdatetime = QDateTime::fromSecsSinceEpoch(timet, Qt::UTC);

    // No image: the cached one is current, or there is none.
    if (strlist.size() < 4)
        return retdatetime;

    QByteArray data;
    if (!DecodePreviewImage(strlist, data))
        return QDateTime();

    QString pdir = cachefile.section('/', 0, -2);
    QDir cfd(pdir);
    if (!cfd.exists() && !cfd.mkdir(pdir))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Unable to create remote cache directory '%1'").arg(pdir));
        return QDateTime();
    }

    QFile file(cachefile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Unable to open cached preview file for writing '%1'")
                .arg(cachefile));
        return QDateTime();
    }

    if (!WritePreviewData(file, data))
    {
        LOG(VB_GENERAL, LOG_ERR, loc +
            QString("Failed to write cached preview file '%1'").arg(cachefile));
        file.resize(0);
        file.close();
        file.remove();
        return QDateTime();
    }

    file.close();
    return retdatetime;
}

bool RemoteFillProgramInfo(ProgramInfo &pginfo,
                           const QString &playbackhostname)
{
    QStringList strlist(QString("FILL_PROGRAM_INFO"));
    strlist << playbackhostname;
    pginfo.ToStringList(strlist);

    if (gCoreContext->SendReceiveStringList(strlist))
    {
        ProgramInfo tmp(strlist);
        if (tmp.HasPathname() || tmp.GetChanID())
        {
            pginfo = tmp;
            return true;
        }
    }
    return false;
}

QStringList RemoteRecordings(void)
{
    QStringList strlist(QString("QUERY_ISRECORDING"));
    if (!gCoreContext->SendReceiveStringList(strlist))
        return QStringList({"0", "0"});
    return strlist;
}

uint RemoteGetRecordingMask(void)
{
    uint mask = 0;

    QStringList strlist(QString("QUERY_ISRECORDING"));
    if (!gCoreContext->SendReceiveStringList(strlist) || strlist.isEmpty())
        return 0;

    // The mask has room for recorders 1 to 32, however many the backend
    // claims are busy.
    int recCount = strlist[0].toInt();
    int found = 0;
    for (int recnum = 1; found < recCount && recnum <= 32; ++recnum)
    {
        strlist = QStringList(QString("QUERY_RECORDER %1").arg(recnum));
        strlist << "IS_RECORDING";
        if (!gCoreContext->SendReceiveStringList(strlist) || strlist.isEmpty())
            break;
        if (strlist[0].toInt())
        {
            mask |= 1U << (recnum - 1);
            ++found;
        }
    }
    return mask;
}

int RemoteGetFreeRecorderCount(void)
{
    QStringList strlist(QString("GET_FREE_RECORDER_COUNT"));
    if (!gCoreContext->SendReceiveStringList(strlist, true) || strlist.isEmpty())
        return 0;

    if (strlist[0] == "UNKNOWN_COMMAND")
    {
        LOG(VB_GENERAL, LOG_EMERG, "Unknown command GET_FREE_RECORDER_COUNT, "
                                   "upgrade your backend version.");
        return 0;
    }
    return strlist[0].toInt();
}

bool RemoteGetFileList(const QString &host, const QString &path,
                       QStringList *list, QString sgroup, bool fileNamesOnly)
{
    list->clear();
    if (sgroup.isEmpty())
        sgroup = "Videos";

    *list << "QUERY_SG_GETFILELIST";
    *list << host;
    *list << StorageGroup::GetGroupToUse(host, sgroup);
    *list << path;
    *list << QString::number(int(fileNamesOnly));

    // The master's own command connection goes to itself; asking through
    // it would wait on the thread that has to answer.
    if (gCoreContext->IsMasterBackend())
    {
        ZorvSocket *sock = gCoreContext->ConnectCommandSocket(
            gCoreContext->GetBackendServerIP(host),
            gCoreContext->GetNumSettingOnHost("BackendServerPort", host, 6543),
            QString("ANN Playback %1 0").arg(gCoreContext->GetHostName()));
        if (!sock)
        {
            list->clear();
            return false;
        }
        bool ok = sock->SendReceiveStringList(*list, 0,
                                              ZorvSocket::kLongTimeout);
        sock->DecrRef();
        return ok;
    }

    return gCoreContext->SendReceiveStringList(*list);
}

int RemoteCheckForRecording(const ProgramInfo *pginfo)
{
    QStringList strlist(QString("CHECK_RECORDING"));
    pginfo->ToStringList(strlist);

    if (gCoreContext->SendReceiveStringList(strlist) && !strlist.isEmpty())
        return strlist[0].toInt();
    return 0;
}

int RemoteGetRecordingStatus(const ProgramInfo *pginfo, int overrecsecs,
                             int underrecsecs)
{
    if (!pginfo)
        return 0;

    QDateTime curtime = ZorvDate::current();
    QDateTime start = pginfo->GetScheduledStartTime();
    QDateTime end = pginfo->GetScheduledEndTime();

    if (curtime < start.addSecs(-underrecsecs) ||
        curtime >= end.addSecs(overrecsecs))
        return 0;

    if (curtime >= start && curtime < end)
        return 1;
    if (curtime < start && RemoteCheckForRecording(pginfo) > 0)
        return 2;
    if (curtime > end && RemoteCheckForRecording(pginfo) > 0)
        return 3;
    return 0;
}

std::vector<ProgramInfo *> *RemoteGetCurrentlyRecordingList(void)
{
    QStringList strList(QString("QUERY_RECORDINGS ") + "Recording");

    auto *reclist = new std::vector<ProgramInfo *>;
    std::vector<ProgramInfo *> info;
    if (RemoteGetRecordingList(info, strList))
    {
        for (ProgramInfo *p : info)
        {
            if (p->GetRecordingStatus() == rsRecording ||
                (p->GetRecordingStatus() == rsRecorded &&
                 p->GetRecordingGroup() == "LiveTV"))
                reclist->push_back(new ProgramInfo(*p));
        }
    }
    for (ProgramInfo *p : info)
        delete p;
    return reclist;
}

bool RemoteGetActiveBackends(QStringList *list)
{
    list->clear();
    *list << "QUERY_ACTIVE_BACKENDS";

    if (!gCoreContext->SendReceiveStringList(*list))
        return false;

    list->removeFirst();
    return true;
}
