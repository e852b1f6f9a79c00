#include "core/zorvcoreutil.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include "codecs/unzip.h"
#include "core/zorvcorecontext.h"
#include "logging/zorvlogging.h"
#include "system/zorvstatfs.h"

int64_t getDiskSpace(const QString &file_on_disk,
                     int64_t &total, int64_t &used)
{
    total = -1;
    used = -1;
    int64_t freespace = -1;

    ZorvStatFs statbuf;
    const QByteArray cstr = QFile::encodeName(file_on_disk);
    if (zorvStatFs(cstr.constData(), &statbuf) == 0 &&
        statbuf.f_blocks > 0 && statbuf.f_bsize > 0)
    {
        const int64_t bsize = statbuf.f_bsize;
        total = (static_cast<int64_t>(statbuf.f_blocks) * bsize) >> 10;
        freespace = (static_cast<int64_t>(statbuf.f_bavail) * bsize) >> 10;
        used = total - freespace;
    }

    return freespace;
}

// Archives come from downloads: an entry that names an absolute path or
// climbs out of the output directory condemns the whole archive.
static bool zipEntriesStayInside(const QStringList &names, const QString &outDir)
{
    const QString base = QDir::cleanPath(QDir(outDir).absolutePath());
    const QString prefix = base.endsWith('/') ? base : base + '/';

    for (const QString &name : names)
    {
        if (QDir::isAbsolutePath(name))
            return false;
        const QString target = QDir::cleanPath(base + '/' + name);
        if (target != base && !target.startsWith(prefix))
            return false;
    }
    return true;
}

bool extractZIP(const QString &zipFile, const QString &outDir)
{
    UnZip unzip;
    UnZip::ErrorCode ec = unzip.openArchive(zipFile);

    if (ec != UnZip::kZipOk)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("extractZIP(): Unable to open ZIP file %1").arg(zipFile));
        return false;
    }

    if (!zipEntriesStayInside(unzip.fileList(), outDir))
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("extractZIP(): Error extracting ZIP file %1").arg(zipFile));
        return false;
    }

    ec = unzip.extractAll(outDir, UnZip::kZipKeepPaths);

    if (ec != UnZip::kZipOk)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("extractZIP(): Error extracting ZIP file %1").arg(zipFile));
        return false;
    }

    unzip.closeArchive();
    return true;
}

static QString downloadRemoteFile(const QString &cmd, const QString &url,
                                  const QString &storageGroup,
                                  const QString &filename)
{
    QStringList strlist(cmd);
    strlist << url << storageGroup << filename;

    const bool ok = gCoreContext && gCoreContext->SendReceiveStringList(strlist);

    if (!ok || strlist.size() < 2 || strlist[0] != "OK")
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("downloadRemoteFile(): %1 returned ERROR!").arg(cmd));
        return QString();
    }

    return strlist[1];
}

QString RemoteDownloadFile(const QString &url, const QString &storageGroup,
                           const QString &filename)
{
    return downloadRemoteFile("DOWNLOAD_FILE", url, storageGroup, filename);
}

QString RemoteDownloadFileNow(const QString &url, const QString &storageGroup,
                              const QString &filename)
{
    return downloadRemoteFile("DOWNLOAD_FILE_NOW", url, storageGroup, filename);
}
