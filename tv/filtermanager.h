#ifndef FILTERMANAGER_H
#define FILTERMANAGER_H

#include <QMap>
#include <QString>
#include <QVector>

#include "filter.h"
#include "videoouttypes.h"
#include "zorvtvexp.h"

// The text of a frame type in messages; "INVALID" for a type filters do
// not speak.
ZTV_PUBLIC QString VideoFrameTypeName(int type);

// Filter instances run in order over each frame. The chain owns them:
// each keeps its own load of its library and its own copy of its
// description, so a chain stays whole after the manager that made it.
class ZTV_PUBLIC FilterChain
{
  public:
    FilterChain() = default;
    virtual ~FilterChain();
    FilterChain(const FilterChain &) = delete;
    FilterChain &operator=(const FilterChain &) = delete;

    void Append(VideoFilter *filter) { m_filters.append(filter); }
    void ProcessFrame(VideoFrame_ *frame, FrameScanType scan = kScan_Ignore);

  private:
    QVector<VideoFilter *> m_filters;
};

// Loads the filter plug-ins of the filters directory once and makes
// filter chains from their filters by name.
class ZTV_PUBLIC FilterManager
{
  public:
    FilterManager();
    ~FilterManager();
    FilterManager(const FilterManager &) = delete;
    FilterManager &operator=(const FilterManager &) = delete;

    // Loads one plug-in library and registers the filters of its table;
    // a name already known is taken over by this library.
    bool LoadFilterLib(const QString &path);
    const FilterInfo *GetFilterInfo(const QString &name) const;

    // Builds the chain for a comma-separated list of "name" or
    // "name=options", putting the "convert" filter between frame types
    // that do not meet. -1 for a type means any; types, size and the
    // largest buffer a stage needs come back. Null for "none", an empty
    // list, an unknown name or a failed filter.
    FilterChain *LoadFilters(const QString &filters,
                             VideoFrameType &inpixfmt,
                             VideoFrameType &outpixfmt,
                             int &width, int &height, int &bufsize,
                             int max_threads = 1);

    // One instance of a filter, holding its own load of the library;
    // the caller hands it to a chain, which releases it.
    VideoFilter *LoadFilter(const FilterInfo *filtInfo,
                            VideoFrameType inpixfmt, VideoFrameType outpixfmt,
                            int &width, int &height, const char *opts,
                            int max_threads);

  private:
    void ScanFiltersDir(void);

    QMap<QString, void *>       m_dlhandles;
    QMap<QString, FilterInfo *> m_filters;
};

#endif // FILTERMANAGER_H
