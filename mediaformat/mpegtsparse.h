#ifndef MPEGTSPARSE_H
#define MPEGTSPARSE_H

// The transport-stream demuxer on packets held in memory rather than read
// from the format context's I/O: PES payloads become packets of streams in
// the given context, services of the SDT become its programs.

#include <cstdint>

#include "zorvmediaformatexp.h"

struct AVFormatContext;
struct AVPacket;

namespace mpegts {
struct MpegTsContext;
}

// A parser over the context (which needs no I/O); null when out of memory.
ZMF_PUBLIC mpegts::MpegTsContext *ff_mpegts_parse_open(AVFormatContext *s);

// Handles whole 188-byte packets of buf, skipping bytes until a sync byte,
// until one fills pkt; returns the bytes consumed then, or -1 when buf ran
// out first.
ZMF_PUBLIC int ff_mpegts_parse_packet(mpegts::MpegTsContext *ts, AVPacket *pkt,
                                      const uint8_t *buf, int len);

ZMF_PUBLIC void ff_mpegts_parse_close(mpegts::MpegTsContext *ts);

#endif // MPEGTSPARSE_H
