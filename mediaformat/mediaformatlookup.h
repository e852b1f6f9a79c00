#ifndef MEDIAFORMATLOOKUP_H
#define MEDIAFORMATLOOKUP_H

// Finding input formats with our transport-stream demuxer in them: the
// lookup by name and the probe, both of which prefer our "mpegts" to the
// stock library's, which stays reachable as "mpegts-ffmpeg".

#include "zorvmediaformatexp.h"

struct AVInputFormat;
struct AVProbeData;

// The input format of a name: our demuxer for "mpegts", the stock one for
// "mpegts-ffmpeg", the stock library's lookup for any other name. Our
// demuxer is only handed out when the loaded library is the one it was
// built against; otherwise "mpegts" gives the stock record, with an error.
ZMF_PUBLIC const AVInputFormat *MediaFormatFindInputFormat(const char *name);

// av_probe_input_format3 with our demuxer scored beside the stock formats:
// on an equal score ours wins over the stock transport-stream demuxer,
// every other tie gives none. Returns the best format or null and puts the
// best score in *scoreRet.
ZMF_PUBLIC const AVInputFormat *MediaFormatProbeInputFormat(const AVProbeData *pd,
                                                           int isOpened, int *scoreRet);

// Whether a format record is our demuxer (the stock one has the same name).
ZMF_PUBLIC bool MediaFormatIsOurDemuxer(const AVInputFormat *fmt);

// Test seam: the version the loaded library reports, as avformat_version()
// gives it; 0 goes back to the real one.
ZMF_PUBLIC void MediaFormatSetLoadedVersionForTest(unsigned version);

#endif // MEDIAFORMATLOOKUP_H
