#ifndef IMAGECACHE_P_H
#define IMAGECACHE_P_H

#include <QMap>
#include <QRecursiveMutex>
#include <QString>
#include <atomic>

#include "zorvuihelper.h"

class ZorvImage;
class ZorvPainter;

// The UI helper's two image caches: reference-counted images in memory,
// held within a byte limit, and their PNG files in the theme-cache
// directory of the current theme and UI size. Image-loading threads and
// the UI thread use it at once; the maps are guarded by one recursive
// lock, the byte counts are atomics that image reference changes update
// without the lock.
class ImageCache
{
  public:
    explicit ImageCache(ZorvUIHelper *helper) : m_helper(helper) {}
    ~ImageCache() { Clear(); }
    ImageCache(const ImageCache &) = delete;
    ImageCache &operator=(const ImageCache &) = delete;

    ZorvImage *LoadCacheImage(const QString &srcfile, const QString &label,
                              ZorvPainter *painter, ImageCacheMode cacheMode);
    ZorvImage *CacheImage(const QString &url, ZorvImage *im, bool nodisk);
    ZorvImage *GetImageFromCache(const QString &url);
    bool IsImageInCache(const QString &url);
    void RemoveFromCacheByURL(const QString &url);
    void RemoveFromCacheByFile(const QString &fname);
    // Empties the memory cache; the disk cache stays.
    void Clear(void);

    void ClearOldImageCache(void);
    void RemoveCacheDir(const QString &dirname);

    void AddToCountedSize(int bytes) { m_cacheSize.fetch_add(bytes); }
    int CountedSize(void) const { return m_cacheSize.load(); }
    void SetLimit(int bytes) { m_maxCacheSize.store(bytes); }
    int Limit(void) const { return m_maxCacheSize.load(); }

  private:
    // Under the lock: the cache forgets the key and lets go of its image.
    void DropLocked(const QString &url);
    QString ThemeCacheRoot(void) const;

    // An image with the second it was inserted or last found; one map, so
    // the eviction scan reads both without a second look-up.
    struct Entry
    {
        ZorvImage *image {nullptr};
        uint       accessed {0};
    };

    ZorvUIHelper          *m_helper {nullptr};
    QRecursiveMutex        m_cacheLock;
    QMap<QString, Entry>   m_imageCache;
    std::atomic<int>           m_cacheSize {0};
    std::atomic<int>           m_maxCacheSize {30 * 1024 * 1024};
};

#endif // IMAGECACHE_P_H
