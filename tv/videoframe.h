#ifndef VIDEOFRAME_H
#define VIDEOFRAME_H

#include <cstdint>

// Pixel layouts of a frame's buffer.
enum VideoFrameType
{
    FMT_NONE    = -1,
    FMT_RGB24   = 0,
    FMT_YV12    = 1,
    FMT_ARGB32  = 4,
    FMT_YUV422P = 6,
};

// One decoded video frame. With FMT_YV12 the pictures lie in buf as
// planar 4:2:0 without gaps unless the offsets say otherwise: the luma
// plane of width x height bytes, then the two chroma planes of a quarter
// of that each.
struct VideoFrame_
{
    VideoFrameType codec {FMT_YV12};
    unsigned char *buf {nullptr};
    int            width {0};
    int            height {0};
    float          aspect {0.0F};
    int            size {0};          // bytes at buf; 0 when unknown
    double         frame_rate {0.0};
    int64_t        frameNumber {0};
    int64_t        timecode {0};      // ms, stamped by the player
    int64_t        disp_timecode {0}; // ms, stamped by the decoder
    // Owned by the hardware decoder that filled the frame.
    unsigned char *priv[4] {nullptr, nullptr, nullptr, nullptr};
    int            interlaced_frame {0};
    int            top_field_first {1};
    int            repeat_pict {0};
    int            dummy {0};
    int            pitches[3] {0, 0, 0};
    int            offsets[3] {0, 0, 0};
    // The media library's pixel format of a hardware-decoded frame.
    int            pix_fmt {-1};
};
using VideoFrame = VideoFrame_;

#endif // VIDEOFRAME_H
