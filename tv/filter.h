#ifndef FILTER_H
#define FILTER_H

/* The contract between the TV library and the video filter plug-ins.
 * A plug-in is a C library that exports `filter_table`, an array of
 * FilterInfo records ended by one whose init, name or formats is null.
 * The loader calls the init function of the table's first record, which
 * returns a VideoFilter that the plug-in allocated with malloc (usually
 * as the first member of a larger record of its own); the loader fills
 * in the fields after `cleanup` and frees the record with free. */

#include "videoframe.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One conversion a filter can do. A list of them ends with in == -1. */
typedef struct FilterFormatPair
{
    int in;
    int out;
} FilterFormatPair;

struct VideoFilter_;

/* Makes an instance for these frame types, or returns null when the
 * filter cannot work with them or with the options. Width and height
 * may be changed: the filters after this one see the new size. */
typedef struct VideoFilter_ *(*init_filter)(VideoFrameType in_type,
                                            VideoFrameType out_type,
                                            int *width, int *height,
                                            const char *options,
                                            int max_threads);

typedef struct FilterInfo
{
    init_filter              init;
    const char              *name;
    const char              *description;
    const FilterFormatPair  *formats;     /* best first */
    const char              *libname;     /* null in the plug-in's table */
} FilterInfo;

typedef struct VideoFilter_
{
    /* Filters the frame in place; field is 1 for the second field of an
     * interlaced frame, else 0. */
    int  (*process)(struct VideoFilter_ *filter, VideoFrame_ *frame, int field);
    /* Frees what the plug-in allocated for the instance; may be null. */
    void (*cleanup)(struct VideoFilter_ *filter);

    /* Written by the loader. */
    void             *library;
    int               input_type;
    int               output_type;
    char             *options;
    const FilterInfo *info;
    /* The plug-in's own state follows. */
} VideoFilter;

#if defined(__x86_64__)
ZORV_LAYOUT_ASSERT(sizeof(FilterFormatPair) == 8);
ZORV_LAYOUT_ASSERT(sizeof(FilterInfo) == 40);
ZORV_LAYOUT_ASSERT(offsetof(FilterInfo, formats) == 24);
ZORV_LAYOUT_ASSERT(offsetof(FilterInfo, libname) == 32);
ZORV_LAYOUT_ASSERT(offsetof(VideoFilter, library) == 16);
ZORV_LAYOUT_ASSERT(offsetof(VideoFilter, input_type) == 24);
ZORV_LAYOUT_ASSERT(offsetof(VideoFilter, options) == 32);
ZORV_LAYOUT_ASSERT(offsetof(VideoFilter, info) == 40);
ZORV_LAYOUT_ASSERT(sizeof(VideoFilter) == 48);
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* FILTER_H */
