#include "filtermanager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QStringList>

#include "loadererrortext.h"
#include "logging/zorvlogging.h"
#include "system/zorvdirs.h"

#define LOC QString("FilterManager: ")

namespace
{
// A library of ours loads with its symbols to itself: two plug-ins may
// well use the same names.
constexpr int kDlFlags = RTLD_NOW | RTLD_LOCAL;

char *DupText(const char *text)
{
    return text ? strdup(text) : nullptr;
}

// The pairs up to and including the terminating one.
FilterFormatPair *CopyPairs(const FilterFormatPair *pairs)
{
    if (!pairs)
        return nullptr;
    size_t count = 1;
    while (pairs[count - 1].in != FMT_NONE)
        ++count;
    auto *copy = static_cast<FilterFormatPair *>(malloc(count * sizeof(FilterFormatPair)));
    if (copy)
        memcpy(copy, pairs, count * sizeof(FilterFormatPair));
    return copy;
}

// A description of our own, texts and pairs included, and without the
// plug-in's init: instances are always made through the library's table.
FilterInfo *CopyInfo(const FilterInfo &info, const char *libname)
{
    auto *copy = static_cast<FilterInfo *>(calloc(1, sizeof(FilterInfo)));
    if (!copy)
        return nullptr;
    copy->init        = nullptr;
    copy->name        = DupText(info.name);
    copy->description = DupText(info.description);
    copy->formats     = CopyPairs(info.formats);
    copy->libname     = DupText(libname);
    return copy;
}

void FreeInfo(const FilterInfo *info)
{
    if (!info)
        return;
    free(const_cast<char *>(info->name));
    free(const_cast<char *>(info->description));
    free(const_cast<FilterFormatPair *>(info->formats));
    free(const_cast<char *>(info->libname));
    free(const_cast<FilterInfo *>(info));
}

// Options go first and are cleared, so the plug-in's cleanup never sees a
// freed text; the library goes only after the plug-in's code has run.
void ReleaseFilter(VideoFilter *filter)
{
    if (!filter)
        return;
    free(filter->options);
    filter->options = nullptr;
    if (filter->cleanup)
        filter->cleanup(filter);
    void *library = filter->library;
    const FilterInfo *info = filter->info;
    free(filter);
    if (library)
        dlclose(library);
    FreeInfo(info);
}

qint64 FrameBytes(int type, int width, int height)
{
    const qint64 pixels = qint64(width) * qint64(height);
    switch (type)
    {
        case FMT_YV12:    return pixels * 3 / 2;
        case FMT_YUV422P: return pixels * 2;
        case FMT_RGB24:   return pixels * 3;
        case FMT_ARGB32:  return pixels * 4;
        default:          return 0;
    }
}

// Why an entry of the filters directory must not be loaded, or an empty
// text. Loading runs the library's code, so only regular libraries that
// stay inside the directory and that nobody but root or this user can
// change are taken.
QString UnsafeBecause(const QString &path, bool directory)
{
    struct stat st {};
    if (stat(QFile::encodeName(path).constData(), &st) != 0)
        return QString("cannot be examined: %1").arg(strerror(errno));
    if (directory ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
        return directory ? "not a directory" : "not a regular file";
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "writable by group or others";
    if (st.st_uid != 0 && st.st_uid != geteuid())
        return "not owned by root or the current user";
    return QString();
}

struct ChainEntry
{
    const FilterInfo *info {nullptr};
    QString           options;
    FilterFormatPair  pair {FMT_NONE, FMT_NONE};
};

bool PairsInclude(const FilterFormatPair *pairs, int in)
{
    for (const FilterFormatPair *p = pairs; p && p->in != FMT_NONE; ++p)
    {
        if (p->in == in)
            return true;
    }
    return false;
}

// The conversion of the last filter: into the wanted output if it can,
// from what comes in if it can.
FilterFormatPair ChooseLast(const FilterFormatPair *pairs, int current, int out)
{
    const FilterFormatPair *p = nullptr;
    for (p = pairs; p->in != FMT_NONE; ++p)
        if (p->in == current && p->out == out)
            return *p;
    for (p = pairs; p->in != FMT_NONE; ++p)
        if (p->in == current)
            return *p;
    for (p = pairs; p->in != FMT_NONE; ++p)
        if (p->out == out)
            return *p;
    return pairs[0];
}

// The conversion of a filter followed by another: one whose output the
// next filter takes, from what comes in if it can.
FilterFormatPair ChooseInner(const FilterFormatPair *pairs,
                             const FilterFormatPair *next, int current)
{
    const FilterFormatPair *p = nullptr;
    for (p = pairs; p->in != FMT_NONE; ++p)
        if (p->in == current && PairsInclude(next, p->out))
            return *p;
    for (p = pairs; p->in != FMT_NONE; ++p)
        if (p->in == current)
            return *p;
    for (p = pairs; p->in != FMT_NONE; ++p)
        if (PairsInclude(next, p->out))
            return *p;
    return pairs[0];
}
} // namespace

QString VideoFrameTypeName(int type)
{
    switch (type)
    {
        case FMT_NONE:    return "NONE";
        case FMT_RGB24:   return "RGB24";
        case FMT_YV12:    return "YV12";
        case FMT_ARGB32:  return "ARGB32";
        case FMT_YUV422P: return "YUV422P";
        default:          return "INVALID";
    }
}

// ------------------------------------------------------------ FilterChain

FilterChain::~FilterChain()
{
    for (VideoFilter *filter : m_filters)
        ReleaseFilter(filter);
}

void FilterChain::ProcessFrame(VideoFrame_ *frame, FrameScanType scan)
{
    if (!frame)
        return;
    const int field = (scan == kScan_Intr2ndField) ? 1 : 0;
    for (VideoFilter *filter : m_filters)
        filter->process(filter, frame, field);
}

// ---------------------------------------------------------- FilterManager

FilterManager::FilterManager()
{
    ScanFiltersDir();
}

FilterManager::~FilterManager()
{
    for (FilterInfo *info : qAsConst(m_filters))
        FreeInfo(info);
    m_filters.clear();
    for (void *handle : qAsConst(m_dlhandles))
        dlclose(handle);
    m_dlhandles.clear();
}

void FilterManager::ScanFiltersDir(void)
{
    QDir dir(GetFiltersDir());
    if (!dir.exists())
    {
        LOG(VB_GENERAL, LOG_ERR,
            "Filter dir '" + dir.absolutePath() + "' doesn't exist?");
        return;
    }

    const QString root = dir.canonicalPath();
    const QString rootUnsafe = UnsafeBecause(root, true);
    if (!rootUnsafe.isEmpty())
    {
        LOG(VB_GENERAL, LOG_WARNING,
            LOC + QString("Skipping '%1': %2").arg(root, rootUnsafe));
        return;
    }

    // Entries are named from the resolved directory, as they are checked.
    dir.setPath(root);
    dir.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                  QDir::System);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    const QFileInfoList entries = dir.entryInfoList();
    for (const QFileInfo &entry : entries)
    {
        const QString path = entry.absoluteFilePath();
        if (path.length() <= 1)
            continue;

        if (!entry.fileName().endsWith(".so"))
        {
            LOG(VB_GENERAL, LOG_INFO, LOC + QString("Skipping '%1': %2")
                .arg(path, "not a shared library (*.so)"));
            continue;
        }
        const QString target = entry.canonicalFilePath();
        if (target.isEmpty() || !target.startsWith(root + '/'))
        {
            LOG(VB_GENERAL, LOG_WARNING, LOC + QString("Skipping '%1': %2")
                .arg(path, "resolves outside the filters directory"));
            continue;
        }
        const QString unsafe = UnsafeBecause(target, false);
        if (!unsafe.isEmpty())
        {
            LOG(VB_GENERAL, LOG_WARNING,
                LOC + QString("Skipping '%1': %2").arg(path, unsafe));
            continue;
        }

        LOG(VB_PLAYBACK | VB_FILE, LOG_INFO,
            LOC + QString("Loading filter '%1'").arg(target));
        if (!LoadFilterLib(target))
        {
            LOG(VB_GENERAL, LOG_WARNING,
                LOC + QString("Failed to load filter library: %1").arg(target));
        }
    }
}

bool FilterManager::LoadFilterLib(const QString &path)
{
    void *handle = m_dlhandles.value(path, nullptr);
    if (!handle)
    {
        handle = dlopen(QFile::encodeName(path).constData(), kDlFlags);
        if (!handle)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to load filter library: " +
                "'" + path + "'" + "\n\t\t\t" + LoaderErrorText());
            return false;
        }
        m_dlhandles.insert(path, handle);
    }

    dlerror();
    const auto *table = static_cast<const FilterInfo *>(dlsym(handle, "filter_table"));
    if (!table)
    {
        LOG(VB_GENERAL, LOG_ERR, LOC + "Failed to load filter symbol: " +
            "'" + path + "'" + "\n\t\t\t" + LoaderErrorText());
        return false;
    }

    const QByteArray libname = QFile::encodeName(path);
    for (; table->init && table->name && table->formats; ++table)
    {
        FilterInfo *copy = CopyInfo(*table, libname.constData());
        if (!copy)
            continue;
        const QString name = QString::fromUtf8(table->name);
        // The same name in a later library replaces the earlier one.
        FreeInfo(m_filters.value(name, nullptr));
        m_filters.insert(name, copy);
        LOG(VB_PLAYBACK, LOG_DEBUG, LOC + QString("filters[%1] = 0x%2")
            .arg(name).arg(reinterpret_cast<quintptr>(copy), 0, 16));
    }
    return true;
}

const FilterInfo *FilterManager::GetFilterInfo(const QString &name) const
{
    const FilterInfo *info = m_filters.value(name, nullptr);
    LOG(VB_PLAYBACK, LOG_INFO, LOC + QString("GetFilterInfo(%1)").arg(name) +
        QString(" returning: 0x%1")
            .arg(reinterpret_cast<quintptr>(info ? info->description : nullptr),
                 0, 16));
    return info;
}

VideoFilter *FilterManager::LoadFilter(const FilterInfo *filtInfo,
                                       VideoFrameType inpixfmt,
                                       VideoFrameType outpixfmt,
                                       int &width, int &height,
                                       const char *opts, int max_threads)
{
    if (!filtInfo)
    {
        LOG(VB_GENERAL, LOG_ERR, "FilterManager: LoadFilter called with NULL"
                                 "FilterInfo");
        return nullptr;
    }
    if (!filtInfo->libname)
    {
        LOG(VB_GENERAL, LOG_ERR, "FilterManager: LoadFilter called with invalid "
                                 "FilterInfo (libname is NULL)");
        return nullptr;
    }

    // Each instance holds a load of its own, so that it outlives the
    // manager's.
    void *handle = dlopen(filtInfo->libname, kDlFlags);
    if (!handle)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("FilterManager: unable to load shared library '%1', "
                    "dlopen reports error '%2'")
                .arg(filtInfo->libname, LoaderErrorText()));
        return nullptr;
    }

    dlerror();
    const auto *table = static_cast<const FilterInfo *>(dlsym(handle, "filter_table"));
    if (!table || !table->init)
    {
        LOG(VB_GENERAL, LOG_ERR,
            QString("FilterManager: unable to load filter '%1' from shared "
                    "library '%2', dlopen reports error '%3'")
                .arg(filtInfo->name, filtInfo->libname, LoaderErrorText()));
        dlclose(handle);
        return nullptr;
    }

    // Every entry of a library is made by the init of its first one.
    VideoFilter *filter = table->init(inpixfmt, outpixfmt, &width, &height,
                                      opts, max_threads);
    if (!filter)
    {
        dlclose(handle);
        return nullptr;
    }

    filter->library     = handle;
    filter->input_type  = inpixfmt;
    filter->output_type = outpixfmt;
    filter->options     = DupText(opts);
    filter->info        = CopyInfo(*filtInfo, filtInfo->libname);
    return filter;
}

FilterChain *FilterManager::LoadFilters(const QString &filters,
                                        VideoFrameType &inpixfmt,
                                        VideoFrameType &outpixfmt,
                                        int &width, int &height, int &bufsize,
                                        int max_threads)
{
    if (filters.toLower() == "none")
        return nullptr;

    const FilterInfo *convert = GetFilterInfo("convert");

    QList<ChainEntry> entries;
    const QStringList parts = filters.split(',', Qt::SkipEmptyParts);
    for (const QString &part : parts)
    {
        const int eq = part.indexOf('=');
        const QString name = eq < 0 ? part : part.left(eq);
        const QString options = eq < 0 ? QString() : part.mid(eq + 1);

        // Those run inside their renderers, not as plug-ins.
        if (name.contains("opengl", Qt::CaseInsensitive) ||
            name.contains("vdpau", Qt::CaseInsensitive))
        {
            continue;
        }

        const FilterInfo *info = GetFilterInfo(name);
        if (!info)
        {
            LOG(VB_GENERAL, LOG_ERR, LOC +
                QString("Failed to load filter '%1', no such filter exists")
                    .arg(name));
            entries.clear();
            break;
        }
        entries.append({info, options, {FMT_NONE, FMT_NONE}});
    }

    // Negotiate the frame types from the requested input onwards.
    int current = inpixfmt;
    for (int i = 0; i < entries.size(); ++i)
    {
        const FilterFormatPair *pairs = entries[i].info->formats;
        const FilterFormatPair chosen =
            (i == entries.size() - 1)
                ? ChooseLast(pairs, current, outpixfmt)
                : ChooseInner(pairs, entries[i + 1].info->formats, current);

        // An unspecified input simply takes the first filter's.
        if (chosen.in != current && !(i == 0 && current == FMT_NONE))
        {
            if (!convert)
            {
                LOG(VB_GENERAL, LOG_ERR, LOC + "format conversion needed but "
                                               "convert filter not found");
                entries.clear();
                break;
            }
            entries.insert(i, {convert, QString(), {current, chosen.in}});
            ++i;
        }
        entries[i].pair = chosen;
        current = chosen.out;
    }

    if (outpixfmt != FMT_NONE && outpixfmt != current &&
        (!entries.isEmpty() || inpixfmt != FMT_NONE))
    {
        if (convert)
        {
            entries.append({convert, QString(), {current, outpixfmt}});
        }
        else
        {
            LOG(VB_GENERAL, LOG_ERR, LOC + "format conversion needed but "
                                           "convert filter not found");
            entries.clear();
        }
    }

    FilterChain *chain = nullptr;
    int runWidth = width;
    int runHeight = height;
    qint64 largest = 0;
    if (!entries.isEmpty())
    {
        chain = new FilterChain();
        for (const ChainEntry &entry : qAsConst(entries))
        {
            const QByteArray options = entry.options.toLocal8Bit();
            VideoFilter *filter = LoadFilter(
                entry.info, static_cast<VideoFrameType>(entry.pair.in),
                static_cast<VideoFrameType>(entry.pair.out), runWidth,
                runHeight, options.constData(), max_threads);
            if (!filter)
            {
                delete chain;
                chain = nullptr;
                LOG(VB_GENERAL, LOG_ERR, LOC +
                    QString("failed to load filter %1 %2->%3 with args %4")
                        .arg(entry.info->name,
                             VideoFrameTypeName(entry.pair.in),
                             VideoFrameTypeName(entry.pair.out),
                             entry.options));
                break;
            }
            if (filter->process)
                chain->Append(filter);
            else
                ReleaseFilter(filter); // its size change stays
            largest = std::max(largest, FrameBytes(entry.pair.out, runWidth,
                                                   runHeight));
        }
    }

    if (chain)
    {
        if (inpixfmt == FMT_NONE)
            inpixfmt = static_cast<VideoFrameType>(entries.first().pair.in);
        if (outpixfmt == FMT_NONE)
            outpixfmt = static_cast<VideoFrameType>(entries.last().pair.out);
        width = runWidth;
        height = runHeight;
    }
    else if (inpixfmt == FMT_NONE && outpixfmt == FMT_NONE)
    {
        inpixfmt = outpixfmt = FMT_YV12;
    }
    else if (inpixfmt == FMT_NONE)
    {
        inpixfmt = outpixfmt;
    }
    else if (outpixfmt == FMT_NONE)
    {
        outpixfmt = inpixfmt;
    }

    largest = std::max(largest, FrameBytes(inpixfmt, runWidth, runHeight));
    bufsize = static_cast<int>(std::clamp<qint64>(largest, 0, INT32_MAX));
    return chain;
}
