#include "zorvimage.h"

#include <QByteArray>

#include "logging/zorvlogging.h"
#include "network/remotefile.h"
#include "network/zorvdownloadmanager.h"
#include "zorvuihelper.h"

ZorvImage::ZorvImage(ZorvPainter *parent, const char *name)
    : ReferenceCounter(name, true),
      m_parent(parent)
{
    if (!parent)
        LOG(VB_GENERAL, LOG_ERR, "Image created without parent!");
}

int ZorvImage::PixelBytes(void) const
{
    return static_cast<int>(sizeInBytes());
}

int ZorvImage::GetCacheSize(void) const
{
    return m_cached ? PixelBytes() : 0;
}

int ZorvImage::IncrRef(void)
{
    int cnt = ReferenceCounter::IncrRef();
    // Someone besides the cache holds it now: it no longer counts.
    if (cnt == 2 && m_cached)
        GetZorvUI()->ExcludeFromCacheSize(this);
    return cnt;
}

int ZorvImage::DecrRef(void)
{
    // Read before the release: once only the cache holds the image, the
    // cache may evict and free it before this call has returned.
    const bool cached = m_cached;
    const int bytes = GetCacheSize();
    int cnt = ReferenceCounter::DecrRef();
    if (cached && cnt == 1)
        GetZorvUI()->AddToCacheSize(bytes);
    else if (cached && cnt == 0)
    {
        LOG(VB_GENERAL, LOG_INFO,
            "Image should be removed from cache prior to deletion.");
    }
    return cnt;
}

void ZorvImage::SetIsInCache(bool cached)
{
    // The extra reference makes the release account for the new flag.
    IncrRef();
    m_cached = cached;
    DecrRef();
}

void ZorvImage::Assign(const QImage &img)
{
    if (m_cached)
    {
        SetIsInCache(false);
        QImage::operator=(img);
        SetIsInCache(true);
    }
    else
    {
        QImage::operator=(img);
    }
    SetChanged(true);
}

bool ZorvImage::Load(const QString &filename, bool scale)
{
    QImage *im = nullptr;
    if (scale)
    {
        im = GetZorvUI()->LoadScaleImage(filename, true);
    }
    else if (filename.startsWith("zorv://"))
    {
        im = new QImage();
        RemoteFile rf(filename, false, false, 0);
        QByteArray data;
        if (rf.SaveAs(data))
            im->loadFromData(data);
    }
    else if (filename.startsWith("http://") ||
             filename.startsWith("https://") ||
             filename.startsWith("ftp://"))
    {
        im = new QImage();
        QByteArray data;
        if (GetZorvDownloadManager()->download(filename, &data))
            im->loadFromData(data);
    }
    else
    {
        im = new QImage(filename);
    }

    SetFileName(filename);
    if (!im)
        return false;
    Assign(*im);
    delete im;
    return true;
}
