#ifndef AVSTREAMLIST_H
#define AVSTREAMLIST_H

// Streams that come and go while a format context is open: the transport-
// stream demuxer replaces its streams on PMT changes through these, and the
// decoders drop streams of their own accord.

#include <cstdint>

#include "zorvmediaformatexp.h"

struct AVFormatContext;
struct AVStream;

// Takes every stream with the id out of the context's list and renumbers
// the rest; the records stay with the context's bridge until it closes and
// discard everything meanwhile. With removeFilter set and the context read
// by our "mpegts", the demuxer forgets the PID too.
ZMF_PUBLIC void av_remove_stream(AVFormatContext *s, int id, int removeFilter);

// Puts a stream record that av_remove_stream took out back at the end of
// the list under the id, replacing a listed stream with that id. Returns
// the stream, or null for a null or unknown record or a full list.
ZMF_PUBLIC AVStream *av_add_stream(AVFormatContext *s, AVStream *st, int id);

// The stock library estimates start time, duration and bit rate at the end
// of avformat_find_stream_info and offers no separate call; this keeps what
// that estimate found.
ZMF_PUBLIC void av_estimate_timings(AVFormatContext *s, int64_t oldOffset);

#endif // AVSTREAMLIST_H
