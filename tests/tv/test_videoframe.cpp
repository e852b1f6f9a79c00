// Frame layouts, initialisation, clearing and copying between frames of
// different sizes and layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "videoframe.h"
#include "videooutbase.h"

namespace
{
// A frame over a buffer of exactly its computed size, followed by a guard
// area that no operation on the frame may touch.
class OwnedFrame
{
  public:
    OwnedFrame(VideoFrameType type, int width, int height, int size = -1)
    {
        m_size = size < 0 ? width * height * 3 / 2 : size;
        m_data.assign(static_cast<size_t>(m_size) + kGuard, kGuardByte);
        init_video_frame(&m_frame, type, m_data.data(), width, height, m_size);
    }
    VideoFrame_ *Frame(void) { return &m_frame; }
    unsigned char *Plane(int i) { return m_data.data() + m_frame.offsets[i]; }
    void Fill(int seed)
    {
        for (int i = 0; i < m_size; ++i)
            m_data[i] = static_cast<unsigned char>((i * 7 + seed) & 0xFF);
    }
    bool GuardIntact(void) const
    {
        for (size_t i = m_size; i < m_data.size(); ++i)
            if (m_data[i] != kGuardByte)
                return false;
        return true;
    }

    static constexpr size_t        kGuard {4096};
    static constexpr unsigned char kGuardByte {0xEE};

  private:
    int                        m_size {0};
    std::vector<unsigned char> m_data;
    VideoFrame_                m_frame {};
};
} // namespace

TEST(VideoFrame, BufferSizesFollowMacroblockAlignedDimensions)
{
    const struct { VideoFrameType type; int w; int h; uint32_t size; } cases[] = {
        {FMT_YV12, 720, 576, 622082},
        {FMT_YV12, 1920, 1080, 3133442},  // the height counts as 1088
        {FMT_YV12, 1, 1, 386},
        {FMT_YV12, 0, 0, 2},
        {FMT_YUV422P, 720, 576, 829442},
        {FMT_ARGB32, 16, 16, 1026},
        {FMT_AI44, 16, 16, 258},
    };
    for (const auto &c : cases)
    {
        EXPECT_EQ(frame_buffer_size(c.type, c.w, c.h), c.size)
            << c.type << " " << c.w << "x" << c.h;
    }

    const struct { VideoFrameType type; int bits; } bits[] = {
        {FMT_NONE, 8},  {FMT_RGB24, 24}, {FMT_YV12, 12},  {FMT_AI44, 8},
        {FMT_IA44, 8},  {FMT_ARGB32, 32}, {FMT_RESERVED5, 32}, {FMT_YUV422P, 16},
        {FMT_RESERVED7, 32}, {FMT_RESERVED8, 8}, {FMT_PACKED422, 16},
        {FMT_DXVA2, 8}, {static_cast<VideoFrameType>(42), 8},
    };
    for (const auto &b : bits)
        EXPECT_EQ(frame_bits_per_pixel(b.type), b.bits) << b.type;
}

TEST(VideoFrame, InitialisationDerivesPitchesAndOffsets)
{
    const struct
    {
        VideoFrameType type;
        int            width;
        int            height;
        int            pitches[3];
        int            offsets[3];
    } cases[] = {
        {FMT_YV12, 720, 576, {720, 360, 360}, {0, 414720, 518400}},
        {FMT_YUV422P, 720, 576, {720, 360, 360}, {0, 414720, 622080}},
        {FMT_ARGB32, 100, 10, {400, 0, 0}, {0, 0, 0}},
        {FMT_RGB24, 100, 10, {300, 0, 0}, {0, 0, 0}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.type);
        VideoFrame_ f {};
        f.disp_timecode = 4711;
        f.frameNumber = 99;
        f.timecode = 1234;
        f.quant_stride = 8;
        f.dummy = 1;
        f.priv[2] = reinterpret_cast<unsigned char *>(&f);
        unsigned char byte = 0;
        init_video_frame(&f, c.type, &byte, c.width, c.height, 1);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(f.pitches[i], c.pitches[i]) << "plane " << i;
            EXPECT_EQ(f.offsets[i], c.offsets[i]) << "plane " << i;
        }
        EXPECT_EQ(f.disp_timecode, 4711);
        EXPECT_EQ(f.frameNumber, 0);
        EXPECT_EQ(f.timecode, 0);
        EXPECT_EQ(f.interlaced_frame, 1);
        EXPECT_EQ(f.top_field_first, 1);
        EXPECT_EQ(f.dummy, 0);
        EXPECT_EQ(f.quant_stride, 0);
        EXPECT_EQ(f.priv[2], nullptr);
        EXPECT_EQ(f.bits_per_pixel, frame_bits_per_pixel(c.type));
        EXPECT_FLOAT_EQ(f.aspect, -1.0F);
        EXPECT_DOUBLE_EQ(f.frame_rate, -1.0);
    }

    // Given layouts are taken as they are.
    VideoFrame_ f {};
    const int pitches[3] = {1024, 512, 512};
    const int offsets[3] = {64, 70000, 90000};
    init_video_frame(&f, FMT_YV12, nullptr, 720, 576, 0, pitches, offsets,
                     1.5F, 25.0);
    EXPECT_EQ(f.pitches[0], 1024);
    EXPECT_EQ(f.offsets[2], 90000);
    EXPECT_FLOAT_EQ(f.aspect, 1.5F);
    EXPECT_DOUBLE_EQ(f.frame_rate, 25.0);

    const FrameBufferInfo info(720, 576, 622082);
    EXPECT_EQ(info.pitches[1], 360);
    EXPECT_EQ(info.offsets[1], 414720);
    EXPECT_EQ(info.offsets[2], 518400);
}

TEST(VideoFrame, ClearingPaintsOnlyYV12Black)
{
    OwnedFrame yv12(FMT_YV12, 32, 16);
    yv12.Fill(3);
    clear_video_frame(yv12.Frame());
    const VideoFrame_ *f = yv12.Frame();
    for (int i = 0; i < 32 * 16; ++i)
        ASSERT_EQ(f->buf[i], 0) << i;
    for (int i = 32 * 16; i < 32 * 16 * 3 / 2; ++i)
        ASSERT_EQ(f->buf[i], 127) << i;
    EXPECT_TRUE(yv12.GuardIntact());

    OwnedFrame argb(FMT_ARGB32, 8, 8, 256);
    argb.Fill(5);
    const std::vector<unsigned char> before(argb.Frame()->buf, argb.Frame()->buf + 256);
    clear_video_frame(argb.Frame());
    EXPECT_EQ(0, std::memcmp(before.data(), argb.Frame()->buf, 256));

    // Neither a missing frame nor a record without a buffer is touched.
    clear_video_frame(nullptr);
    VideoFrame_ empty {};
    empty.codec = FMT_YV12;
    empty.height = 16;
    empty.pitches[0] = 16;
    clear_video_frame(&empty);
}

TEST(VideoFrame, CopyFrameChoosesWholeBufferPlanesOrRows)
{
    // Equal sizes copy every byte although the pitches differ.
    {
        OwnedFrame from(FMT_YV12, 64, 16);
        OwnedFrame to(FMT_YV12, 64, 16);
        to.Frame()->pitches[0] = 32;
        from.Fill(1);
        VideoOutput::CopyFrame(to.Frame(), from.Frame());
        EXPECT_EQ(0, std::memcmp(to.Frame()->buf, from.Frame()->buf, 64 * 16 * 3 / 2));
    }

    // Different pitches go row by row, each row the narrower pitch.
    {
        OwnedFrame from(FMT_YV12, 1920, 8);
        OwnedFrame to(FMT_YV12, 1280, 8);
        from.Fill(2);
        to.Fill(200);
        std::vector<unsigned char> untouched(to.Frame()->buf,
                                             to.Frame()->buf + 1280 * 8 * 3 / 2);
        VideoOutput::CopyFrame(to.Frame(), from.Frame());
        for (int plane = 0; plane < 3; ++plane)
        {
            const int rows = plane ? 4 : 8;
            const int width = plane ? 640 : 1280;
            for (int r = 0; r < rows; ++r)
            {
                EXPECT_EQ(0, std::memcmp(to.Plane(plane) + r * width,
                                         from.Plane(plane) + r * (width * 3 / 2),
                                         width))
                    << "plane " << plane << " row " << r;
            }
        }
        EXPECT_TRUE(to.GuardIntact());
    }

    // Equal pitches into a shorter frame: only the rows it has.
    {
        OwnedFrame from(FMT_YV12, 64, 32);
        OwnedFrame to(FMT_YV12, 64, 16);
        // The smaller frame's planes as a decoder with a common pitch lays
        // them out: chroma right after its own luma.
        from.Fill(9);
        VideoOutput::CopyFrame(to.Frame(), from.Frame());
        EXPECT_EQ(0, std::memcmp(to.Plane(0), from.Plane(0), 64 * 16));
        EXPECT_EQ(0, std::memcmp(to.Plane(1), from.Plane(1), 32 * 8));
        EXPECT_EQ(0, std::memcmp(to.Plane(2), from.Plane(2), 32 * 8));
        EXPECT_TRUE(to.GuardIntact());
    }

    // Numbering: frame number and display time travel, the timecode not.
    {
        OwnedFrame from(FMT_YV12, 16, 16);
        OwnedFrame to(FMT_YV12, 16, 16);
        from.Frame()->frameNumber = 77;
        from.Frame()->disp_timecode = 3000;
        from.Frame()->timecode = 4000;
        from.Frame()->interlaced_frame = 0;
        to.Frame()->timecode = 5;
        VideoOutput::CopyFrame(to.Frame(), from.Frame());
        EXPECT_EQ(to.Frame()->frameNumber, 77);
        EXPECT_EQ(to.Frame()->disp_timecode, 3000);
        EXPECT_EQ(to.Frame()->timecode, 5);
        EXPECT_EQ(to.Frame()->interlaced_frame, 1);
    }

    // A negative height stops a row copy; a missing frame does nothing.
    {
        OwnedFrame from(FMT_YV12, 32, 16);
        OwnedFrame to(FMT_YV12, 16, 16);
        from.Frame()->height = -16;
        from.Fill(4);
        to.Fill(5);
        const std::vector<unsigned char> before(to.Frame()->buf, to.Frame()->buf + 384);
        VideoOutput::CopyFrame(to.Frame(), from.Frame());
        EXPECT_EQ(0, std::memcmp(before.data(), to.Frame()->buf, 384));
        VideoOutput::CopyFrame(nullptr, from.Frame());
        VideoOutput::CopyFrame(to.Frame(), nullptr);
    }
}
