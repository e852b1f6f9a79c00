/* A video filter plug-in for the loader's tests, built twice: FILTER_TAG
 * names the copy. It records every call in the probe, and its options
 * steer it: "fail" makes init refuse, "noprocess" gives an instance
 * without a process function, "half" halves the frame size. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "filter.h"
#include "filterprobe.h"

typedef struct TestFilter
{
    VideoFilter base;
    int         frames;
} TestFilter;

static void record(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void record(const char *format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    filter_probe_record(text);
}

static int process(VideoFilter *filter, VideoFrame_ *frame, int field)
{
    TestFilter *self = (TestFilter *)filter;
    ++self->frames;
    if (frame->buf && frame->size > 0)
        frame->buf[0] = (unsigned char)(frame->buf[0] + 1);
    record("process %s field=%d", FILTER_TAG, field);
    return 0;
}

static void cleanup(VideoFilter *filter)
{
    record("cleanup %s options=%s info=%s", FILTER_TAG,
           filter->options ? "set" : "null",
           filter->info && filter->info->name ? filter->info->name : "null");
}

static VideoFilter *new_filter(VideoFrameType in_type, VideoFrameType out_type,
                               int *width, int *height, const char *options,
                               int max_threads)
{
    TestFilter *self;
    record("init %s %d->%d %dx%d opts=%s threads=%d", FILTER_TAG, in_type,
           out_type, *width, *height, options ? options : "(null)", max_threads);
    if (options && strstr(options, "fail"))
        return NULL;
    if (options && strstr(options, "half"))
    {
        *width /= 2;
        *height /= 2;
    }
    self = (TestFilter *)calloc(1, sizeof(TestFilter));
    if (!self)
        return NULL;
    if (!(options && strstr(options, "noprocess")))
        self->base.process = process;
    self->base.cleanup = cleanup;
    return &self->base;
}

__attribute__((destructor)) static void unloaded(void)
{
    record("unload %s", FILTER_TAG);
}

static const FilterFormatPair kSame[] = {
    {FMT_YV12, FMT_YV12}, {FMT_NONE, FMT_NONE}
};

#ifdef FILTER_WITH_CONVERT
static const FilterFormatPair kConvert[] = {
    {FMT_YV12, FMT_ARGB32}, {FMT_ARGB32, FMT_YV12}, {FMT_NONE, FMT_NONE}
};
#endif

__attribute__((visibility("default"))) const FilterInfo filter_table[] = {
    {new_filter, FILTER_TAG, "the test filter " FILTER_TAG, kSame, NULL},
    {new_filter, "dup", "dup from " FILTER_TAG, kSame, NULL},
#ifdef FILTER_WITH_CONVERT
    {new_filter, "convert", "frame type conversion", kConvert, NULL},
#endif
    {NULL, NULL, NULL, NULL, NULL}
};
