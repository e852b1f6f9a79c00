#ifndef VIDEOFRAME_H
#define VIDEOFRAME_H

/* One decoded picture as it travels from the decoder through the frame
 * pool to the renderers and the filter plug-ins. The plug-ins are C
 * libraries built apart from us and handed these records across the
 * library boundary, so this header stays plain C: the field order and
 * widths are a binary contract, and the helpers are inline so that a
 * plug-in needs nothing else of ours. */

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#define ZORV_FRAME_DEFAULT(value) = value
#else
#define ZORV_FRAME_DEFAULT(value)
#endif

/* Pixel layouts. The numbers are part of the plug-in contract, the
 * reserved ones included: nothing here creates those, but a plug-in may
 * name them. */
typedef enum VideoFrameType
{
    FMT_NONE      = -1,
    FMT_RGB24     = 0,
    FMT_YV12      = 1,  /* planar 4:2:0: Y, then quarter-size Cb and Cr */
    FMT_AI44      = 2,  /* OSD subpicture: alpha high nibble, intensity low */
    FMT_IA44      = 3,  /* OSD subpicture: intensity high nibble, alpha low */
    FMT_ARGB32    = 4,
    FMT_RESERVED5 = 5,  /* a further 32-bit packed layout */
    FMT_YUV422P   = 6,  /* planar 4:2:2: Y, then half-size Cb and Cr */
    FMT_RESERVED7 = 7,  /* a further 32-bit packed layout */
    FMT_RESERVED8 = 8,
    FMT_RESERVED9 = 9,
    FMT_PACKED422 = 10, /* 16-bit packed 4:2:2; the pool can allocate it */
    FMT_DXVA2     = 11  /* buf holds a hardware decoder surface, no pixels */
} VideoFrameType;

typedef struct VideoFrame_
{
    VideoFrameType codec;       /* pixel layout of buf */
    unsigned char *buf;         /* not owned: whoever attached it frees it */
    int            width;
    int            height;
    float          aspect;      /* display aspect; <= 0 when unknown */
    double         frame_rate;  /* <= 0 when unknown */
    int            bits_per_pixel;
    int            size;        /* bytes available at buf */
    int64_t        frameNumber;
    int64_t        timecode;      /* ms, stamped by the player */
    int64_t        disp_timecode; /* ms, stamped by the decoder */
    /* With hardware decoding buf and the first two of these go to the
     * media library as the picture's three data pointers. */
    unsigned char *priv[4];
    unsigned char *quant_table; /* owned: released with delete[] */
    int            quant_stride;
    int            interlaced_frame; /* 1, 0, or -1 while unknown */
    int            top_field_first;
    int            repeat_pict;
    int            force_key;
    int            dummy;       /* placeholder: neither filtered nor shown */
    int            pitches[3];  /* bytes per row of each plane */
    int            offsets[3];  /* start of each plane from buf */
    /* The media library's pixel format of a hardware-decoded frame. */
    int            pix_fmt;
} VideoFrame_;

typedef VideoFrame_ VideoFrame;

/* Pins a layout detail of the plug-in contract at compile time. */
#ifdef __cplusplus
#define ZORV_LAYOUT_ASSERT(expr) static_assert(expr, #expr)
#else
#define ZORV_LAYOUT_ASSERT(expr) _Static_assert(expr, #expr)
#endif

#if defined(__x86_64__)
/* The plug-ins were built against exactly this layout. */
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, buf) == 8);
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, frame_rate) == 32);
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, frameNumber) == 48);
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, priv) == 72);
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, quant_table) == 104);
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, interlaced_frame) == 116);
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, pitches) == 136);
ZORV_LAYOUT_ASSERT(offsetof(VideoFrame_, pix_fmt) == 160);
ZORV_LAYOUT_ASSERT(sizeof(VideoFrame_) == 168);
#endif

static inline int frame_bits_per_pixel(VideoFrameType type)
{
    switch (type)
    {
        case FMT_YV12:
            return 12;
        case FMT_YUV422P:
        case FMT_PACKED422:
            return 16;
        case FMT_RGB24:
            return 24;
        case FMT_ARGB32:
        case FMT_RESERVED5:
        case FMT_RESERVED7:
            return 32;
        default:
            return 8;
    }
}

/* Bytes a buffer of this type needs: decoders write whole 16 x 16
 * macroblocks, so both dimensions are rounded up to them, and two bytes
 * spare follow. */
static inline uint32_t frame_buffer_size(VideoFrameType type, int width, int height)
{
    uint32_t aligned_width  = ((uint32_t)width + 15U) & ~15U;
    uint32_t aligned_height = ((uint32_t)height + 15U) & ~15U;
    uint32_t bytes_per_2px  = (uint32_t)(frame_bits_per_pixel(type) / 4);
    return (aligned_width * aligned_height * bytes_per_2px + 4U) / 2U;
}

/* Sets every field for a picture of the given type over buf. Null pitches
 * or offsets are derived from the type; display_timecode keeps its value
 * because the decoder stamps it before the frame is set up again. */
static inline void init_video_frame(VideoFrame_ *frame, VideoFrameType type,
                                    unsigned char *buf, int width, int height,
                                    int size,
                                    const int *pitches ZORV_FRAME_DEFAULT(0),
                                    const int *offsets ZORV_FRAME_DEFAULT(0),
                                    float aspect ZORV_FRAME_DEFAULT(-1.0F),
                                    double rate ZORV_FRAME_DEFAULT(-1.0))
{
    int i;
    int planar = (type == FMT_YV12 || type == FMT_YUV422P);

    frame->bits_per_pixel = frame_bits_per_pixel(type);
    frame->codec          = type;
    frame->buf            = buf;
    frame->width          = width;
    frame->height         = height;
    frame->aspect         = aspect;
    frame->frame_rate     = rate;
    frame->size           = size;
    frame->frameNumber    = 0;
    frame->timecode       = 0;
    for (i = 0; i < 4; ++i)
        frame->priv[i] = 0;
    frame->quant_table      = 0;
    frame->quant_stride     = 0;
    frame->interlaced_frame = 1;
    frame->top_field_first  = 1;
    frame->repeat_pict      = 0;
    frame->force_key        = 0;
    frame->dummy            = 0;
    frame->pix_fmt          = 0;

    if (pitches)
    {
        memcpy(frame->pitches, pitches, 3 * sizeof(int));
    }
    else if (planar)
    {
        frame->pitches[0] = width;
        frame->pitches[1] = frame->pitches[2] = width >> 1;
    }
    else
    {
        frame->pitches[0] = (width * frame->bits_per_pixel) >> 3;
        frame->pitches[1] = frame->pitches[2] = 0;
    }

    if (offsets)
    {
        memcpy(frame->offsets, offsets, 3 * sizeof(int));
    }
    else
    {
        int luma = width * height;
        frame->offsets[0] = 0;
        frame->offsets[1] = 0;
        frame->offsets[2] = 0;
        if (type == FMT_YV12)
        {
            frame->offsets[1] = luma;
            frame->offsets[2] = luma + (luma >> 2);
        }
        else if (type == FMT_YUV422P)
        {
            frame->offsets[1] = luma;
            frame->offsets[2] = luma + (luma >> 1);
        }
    }
}

/* Paints a YV12 frame black: luma 0 and chroma 127. Anything else, and a
 * frame without a buffer (the pool's records after their buffers went),
 * stays as it is. */
static inline void clear_video_frame(VideoFrame_ *frame)
{
    int chroma_rows;
    if (!frame || frame->codec != FMT_YV12 || !frame->buf || frame->height <= 0)
        return;
    chroma_rows = frame->height >> 1;
    if (frame->pitches[0] > 0)
        memset(frame->buf + frame->offsets[0], 0,
               (size_t)frame->pitches[0] * (size_t)frame->height);
    if (frame->pitches[1] > 0)
        memset(frame->buf + frame->offsets[1], 127,
               (size_t)frame->pitches[1] * (size_t)chroma_rows);
    if (frame->pitches[2] > 0)
        memset(frame->buf + frame->offsets[2], 127,
               (size_t)frame->pitches[2] * (size_t)chroma_rows);
}

#undef ZORV_FRAME_DEFAULT

#ifdef __cplusplus
} /* extern "C" */

/* The layout of one buffer the frame pool allocates. Pitches and offsets
 * that are not given follow YV12 whatever the type, as the pool's own
 * buffers are laid out. */
struct FrameBufferInfo
{
    FrameBufferInfo(uint32_t w, uint32_t h, uint32_t s,
                    const int *p = nullptr, const int *o = nullptr)
        : width(w), height(h), size(s)
    {
        if (p)
        {
            memcpy(pitches, p, sizeof(pitches));
        }
        else
        {
            pitches[0] = static_cast<int>(w);
            pitches[1] = pitches[2] = static_cast<int>(w / 2);
        }
        if (o)
        {
            memcpy(offsets, o, sizeof(offsets));
        }
        else
        {
            offsets[0] = 0;
            offsets[1] = static_cast<int>(w * h);
            offsets[2] = static_cast<int>(w * h + (w * h) / 4);
        }
    }

    uint32_t width;
    uint32_t height;
    uint32_t size;
    int      pitches[3];
    int      offsets[3];
};
#endif

#endif /* VIDEOFRAME_H */
