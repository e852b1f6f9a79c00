#ifndef VIDEOFRAME_H
#define VIDEOFRAME_H

#include <cstdint>

// One decoded video frame. The pictures lie in buf as planar 4:2:0
// without gaps: the luma plane of width x height bytes, then the two
// chroma planes of a quarter of that each.
struct VideoFrame_
{
    unsigned char *buf {nullptr};
    int            width {0};
    int            height {0};
    int64_t        timecode {0}; // ms
};
using VideoFrame = VideoFrame_;

#endif // VIDEOFRAME_H
