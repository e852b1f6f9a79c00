/* A filter plug-in that does nothing, so that a benchmark measures the
 * chain around it. */
#include <stdlib.h>

#include "filter.h"

static int process(VideoFilter *filter, VideoFrame_ *frame, int field)
{
    (void)filter;
    (void)frame;
    return field;
}

static VideoFilter *new_filter(VideoFrameType in_type, VideoFrameType out_type,
                               int *width, int *height, const char *options,
                               int max_threads)
{
    VideoFilter *filter;
    (void)in_type;
    (void)out_type;
    (void)width;
    (void)height;
    (void)options;
    (void)max_threads;
    filter = (VideoFilter *)calloc(1, sizeof(VideoFilter));
    if (filter)
        filter->process = process;
    return filter;
}

static const FilterFormatPair kFormats[] = {
    {FMT_YV12, FMT_YV12}, {FMT_NONE, FMT_NONE}
};

__attribute__((visibility("default"))) const FilterInfo filter_table[] = {
    {new_filter, "noop", "does nothing", kFormats, NULL},
    {NULL, NULL, NULL, NULL, NULL}
};
