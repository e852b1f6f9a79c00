#include "imagecache_p.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "hooks/zorvclock.h"
#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "network/zorvdownloadmanager.h"
#include "system/zorvdirs.h"
#include "zorvimage.h"
#include "zorvpainter.h"

#define LOC QString("ZorvUIHelper: ")

namespace {

// Seconds since 1970; the clock tests can move.
uint Now(void)
{
    return static_cast<uint>(ZorvClock::CurrentUtc().toSecsSinceEpoch());
}

// An unknown time is older than any known one; two unknowns are equal.
bool Earlier(const QDateTime &a, const QDateTime &b)
{
    if (!a.isValid())
        return b.isValid();
    if (!b.isValid())
        return false;
    return a < b;
}

bool IsWebURL(const QString &url)
{
    return url.startsWith("http://") || url.startsWith("https://") ||
           url.startsWith("ftp://");
}

} // namespace

void ImageCache::DropLocked(const QString &url)
{
    ZorvImage *im = m_imageCache.take(url).image;
    if (im)
    {
        im->SetIsInCache(false);
        im->DecrRef();
    }
}

ZorvImage *ImageCache::GetImageFromCache(const QString &url)
{
    QMutexLocker locker(&m_cacheLock);
    auto it = m_imageCache.find(url);
    if (it == m_imageCache.end())
        return nullptr;
    it->accessed = Now();
    it->image->IncrRef();
    return it->image;
}

ZorvImage *ImageCache::CacheImage(const QString &url, ZorvImage *im,
                                  bool nodisk)
{
    if (!im)
        return nullptr;

    if (!nodisk)
    {
        QString dstfile = m_helper->GetThemeCacheDir() + '/' + url;
        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("Saved to Cache (%1)").arg(dstfile));

        QDir dir(m_helper->GetThemeCacheDir());
        if (!dir.exists())
            dir.mkdir(m_helper->GetThemeCacheDir());

        // Written aside and renamed into place: another loading thread may
        // save the same key at the same time, and a torn file would later
        // load as a broken image.
        QSaveFile file(dstfile);
        if (file.open(QIODevice::WriteOnly) && im->save(&file, "PNG"))
            file.commit();
        else
            file.cancelWriting();
    }

    QMutexLocker locker(&m_cacheLock);

    const int newBytes = static_cast<int>(im->sizeInBytes());
    while (m_cacheSize.load() + newBytes >= m_maxCacheSize.load() &&
           !m_imageCache.isEmpty())
    {
        uint oldestTime = Now();
        QString oldestKey = m_imageCache.firstKey();
        int count = 0;

        for (auto it = m_imageCache.cbegin(); it != m_imageCache.cend(); ++it)
        {
            if (it->accessed >= oldestTime)
                continue;
            // Count 2 after our reference: only the cache holds it.
            if (it->image->IncrRef() == 2 && it->image != im)
            {
                oldestTime = it->accessed;
                oldestKey = it.key();
                count++;
            }
            it->image->DecrRef();
        }

        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("%1 images are eligible for expiry").arg(count));

        if (count <= 0)
            break;

        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("Cache too big (%1), removing :%2:")
                .arg(m_cacheSize.load() + newBytes).arg(oldestKey));
        DropLocked(oldestKey);
    }

    auto it = m_imageCache.find(url);
    if (it == m_imageCache.end())
    {
        im->IncrRef();
        it = m_imageCache.insert(url, Entry {im, Now()});
        im->SetIsInCache(true);
        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("NOT IN RAM CACHE, Adding, and adding to size :%1: :%2:")
                .arg(url).arg(newBytes));
    }

    LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
        QString("ZorvUIHelper::CacheImage : Cache Count = :%1: size :%2:")
            .arg(m_imageCache.count()).arg(m_cacheSize.load()));

    return it->image;
}

ZorvImage *ImageCache::LoadCacheImage(const QString &srcfile,
                                      const QString &label,
                                      ZorvPainter *painter,
                                      ImageCacheMode cacheMode)
{
    LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
        QString("LoadCacheImage(%1,%2)").arg(srcfile, label));

    if (srcfile.isEmpty() || label.isEmpty())
        return nullptr;

    if (!(cacheMode & kImageCacheForceCheck))
    {
        // Checked within the last minute: no file system, no network.
        QMutexLocker locker(&m_cacheLock);
        auto it = m_imageCache.constFind(label);
        if (it != m_imageCache.constEnd() && it->accessed + 60 > Now())
        {
            it->image->IncrRef();
            return it->image;
        }
    }

    ZorvImage *ret = GetImageFromCache(label);
    if (!ret && (cacheMode & kImageCacheSkipDisk))
        return nullptr;

    QString cachefile = m_helper->GetThemeCacheDir() + '/' + label;
    QFileInfo cacheinfo(cachefile);
    QDateTime cacheTime;
    if (cacheinfo.exists())
        cacheTime = cacheinfo.lastModified().toUTC();

    QDateTime srcTime;
    if (IsWebURL(srcfile))
    {
        // A web image in memory is judged by its own cache file rather
        // than a request to the server.
        if (ret)
            srcTime = cacheTime;
        else
            srcTime = GetZorvDownloadManager()->GetLastModified(srcfile);
    }
    else if (srcfile.startsWith("zorv://"))
    {
        srcTime = RemoteFile::LastModified(srcfile);
    }
    else
    {
        QString themefile = srcfile;
        if (!m_helper->FindThemeFile(themefile))
        {
            if (ret)
                ret->DecrRef();
            return nullptr;
        }
        QFileInfo srcinfo(themefile);
        if (srcinfo.exists())
            srcTime = srcinfo.lastModified().toUTC();
    }

    if (!Earlier(cacheTime, srcTime))
    {
        if (ret || cacheMode != kImageCacheNormal)
            return ret;

        ZorvImage *im = painter ? painter->GetFormatImage() : nullptr;
        if (im && im->Load(cachefile, false) && !im->isNull())
        {
            CacheImage(label, im, true);
            return im;
        }

        LOG(VB_GUI | VB_FILE, LOG_WARNING, LOC +
            QString("LoadCacheImage: Could not load :%1").arg(cachefile));
        if (im)
        {
            im->SetIsInCache(false);
            im->DecrRef();
        }
        return nullptr;
    }

    // The source changed since the copy was made.
    if (ret)
        ret->DecrRef();
    RemoveFromCacheByURL(label);
    return nullptr;
}

bool ImageCache::IsImageInCache(const QString &url)
{
    QMutexLocker locker(&m_cacheLock);
    if (m_imageCache.contains(url))
        return true;
    return QFileInfo::exists(m_helper->GetThemeCacheDir() + '/' + url);
}

void ImageCache::RemoveFromCacheByURL(const QString &url)
{
    {
        QMutexLocker locker(&m_cacheLock);
        if (m_imageCache.contains(url))
            DropLocked(url);
    }

    QString dstfile = m_helper->GetThemeCacheDir() + '/' + url;
    LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
        QString("RemoveFromCacheByURL removed :%1: from cache").arg(dstfile));
    QFile::remove(dstfile);
}

void ImageCache::RemoveFromCacheByFile(const QString &fname)
{
    QString partialKey = fname;
    partialKey.replace('/', '-');

    QStringList keys;
    {
        QMutexLocker locker(&m_cacheLock);
        keys = m_imageCache.keys();
    }
    for (const auto &key : qAsConst(keys))
    {
        if (key.contains(partialKey))
            RemoveFromCacheByURL(key);
    }

    QDir dir(m_helper->GetThemeCacheDir());
    const QStringList entries =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                      QDir::NoDotAndDotDot);
    for (const auto &entry : entries)
    {
        if (!entry.contains(partialKey))
            continue;
        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("RemoveFromCacheByFile removed: %1: from cache").arg(entry));
        if (!dir.remove(entry))
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Failed to delete %1 from the theme cache").arg(entry));
        }
    }
}

void ImageCache::Clear(void)
{
    QMutexLocker locker(&m_cacheLock);
    for (const Entry &entry : qAsConst(m_imageCache))
    {
        entry.image->SetIsInCache(false);
        entry.image->DecrRef();
    }
    m_imageCache.clear();
    m_cacheSize.store(0);
}

QString ImageCache::ThemeCacheRoot(void) const
{
    return GetConfDir() + "/themecache/";
}

void ImageCache::ClearOldImageCache(void)
{
    QString cachedirname = ThemeCacheRoot();
    QDir dir(cachedirname);
    if (!dir.exists())
        dir.mkdir(cachedirname);

    QString themecachedir = m_helper->GetThemeCacheDir();
    QDir themeDir(themecachedir);
    if (!themeDir.exists())
        themeDir.mkdir(themecachedir);
    const QString current = QDir::cleanPath(themeDir.absolutePath());

    QMap<QDateTime, QString> dirtimes;
    dir.setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    const QFileInfoList entries = dir.entryInfoList();
    for (const auto &fi : entries)
    {
        if (fi.isSymLink() || !fi.isDir())
            continue;
        if (QDir::cleanPath(fi.absoluteFilePath()) == current)
            continue;
        dirtimes[fi.lastModified()] = fi.absoluteFilePath();
    }

    while (dirtimes.size() >= 2)
    {
        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("Removing cache dir: %1").arg(dirtimes.first()));
        RemoveCacheDir(dirtimes.first());
        dirtimes.erase(dirtimes.begin());
    }

    for (const auto &kept : qAsConst(dirtimes))
    {
        LOG(VB_GUI | VB_FILE, LOG_INFO, LOC +
            QString("Keeping cache dir: %1").arg(kept));
    }
}

void ImageCache::RemoveCacheDir(const QString &dirname)
{
    // A recursive delete: only what really lies below the cache root, by
    // its canonical path, and never through a link.
    const QString root = QFileInfo(ThemeCacheRoot()).canonicalFilePath();
    const QFileInfo target(dirname);
    const QString canonical = target.canonicalFilePath();
    if (root.isEmpty() || canonical.isEmpty() || target.isSymLink() ||
        !canonical.startsWith(root + '/'))
        return;

    LOG(VB_GENERAL, LOG_ERR, LOC +
        QString("Removing stale cache dir: %1").arg(dirname));

    QDir dir(canonical);
    if (!dir.exists())
        return;

    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System |
                  QDir::NoDotAndDotDot);
    const QFileInfoList entries = dir.entryInfoList();
    for (const auto &fi : entries)
    {
        if (fi.isSymLink())
            continue;
        if (fi.isDir())
            RemoveCacheDir(fi.absoluteFilePath());
        else
            QFile::remove(fi.absoluteFilePath());
    }

    dir.rmdir(canonical);
}
