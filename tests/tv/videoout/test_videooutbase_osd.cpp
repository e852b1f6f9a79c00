// The software OSD: drawn by the OSD into the renderer's YUVA image and
// blended into YV12 frames over the areas it reports, in whole blocks.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fakevideooutput.h"
#include "osd.h"
#include "videoouttestenv.h"

namespace
{

struct Yv12Frame
{
    Yv12Frame(int width, int height, VideoFrameType type = FMT_YV12)
    {
        const int size = width * height * 3 / 2;
        bytes.assign(static_cast<size_t>(size), 50);
        init_video_frame(&frame, type, bytes.data(), width, height, size);
    }
    unsigned char Y(int x, int y) const
    {
        return bytes[static_cast<size_t>(y * frame.pitches[0] + x)];
    }

    std::vector<unsigned char> bytes;
    VideoFrame_ frame {};
};

class VideoOutputOSD : public VideoOutTest
{
  protected:
    void SetUp(void) override
    {
        VideoOutTest::SetUp();
        m_vo = std::make_unique<FakeVideoOutput>();
        m_vo->Init(QSize(720, 576), QSize(720, 576), 1.3333F, 0,
                   QRect(0, 0, 1920, 1080), kCodec_MPEG2);
        ASSERT_EQ(m_vo->GetTotalOSDBounds().size(), QSize(720, 576));
        // One white area whose edges fall inside chroma and vector blocks.
        m_osd.SetAreas({{QRect(13, 7, 50, 21), Qt::white}});
    }
    void TearDown(void) override
    {
        m_vo.reset();
        VideoOutTest::TearDown();
    }

    std::unique_ptr<FakeVideoOutput> m_vo;
    OSD m_osd;
};

TEST_F(VideoOutputOSD, BlendsTheVisibleAreasInWholeBlocks)
{
    Yv12Frame f(720, 576);
    PlaybackLogCapture capture;
    bool shown = m_vo->DisplayOSD(&f.frame, &m_osd);
    Yv12Frame again(720, 576);
    bool shownAgain = m_vo->DisplayOSD(&again.frame, &m_osd);
    QByteArray log = capture.Collect();

    EXPECT_TRUE(shown);
    EXPECT_TRUE(shownAgain);
    EXPECT_EQ(log.count("VideoOutput: Created YV12 OSD."), 1);

    // Blended region: x 8 to 63, y 6 to 27. Inside the drawn area the OSD
    // is opaque white; around it, in the same blocks, fully transparent,
    // which the blend leaves a hair darker; beyond the blocks untouched.
    // (The painter keeps a rectangle's outermost pixels free for a pen, so
    // the white is checked inside.)
    for (const Yv12Frame *frame : {&f, &again})
    {
        EXPECT_GT(frame->Y(20, 10), 200);
        EXPECT_GT(frame->Y(55, 24), 200);
        EXPECT_EQ(frame->Y(8, 6), 49);
        EXPECT_EQ(frame->Y(63, 27), 49);
        EXPECT_EQ(frame->Y(7, 10), 50);
        EXPECT_EQ(frame->Y(64, 10), 50);
        EXPECT_EQ(frame->Y(20, 5), 50);
        EXPECT_EQ(frame->Y(20, 28), 50);
    }
}

TEST_F(VideoOutputOSD, UnchangedOSDLeavesOtherFormatsAlone)
{
    Yv12Frame first(720, 576);
    ASSERT_TRUE(m_vo->DisplayOSD(&first.frame, &m_osd));

    Yv12Frame other(720, 576, FMT_YUV422P);
    EXPECT_TRUE(m_vo->DisplayOSD(&other.frame, &m_osd));
    EXPECT_TRUE(std::all_of(other.bytes.begin(), other.bytes.end(),
                            [](unsigned char b) { return b == 50; }));

    // Nothing visible: nothing to show, whatever the frame.
    m_osd.SetAreas({});
    Yv12Frame none(720, 576);
    EXPECT_FALSE(m_vo->DisplayOSD(&none.frame, &m_osd));
    EXPECT_FALSE(m_vo->DisplayOSD(nullptr, &m_osd));
    EXPECT_FALSE(m_vo->DisplayOSD(&none.frame, nullptr));
}

TEST_F(VideoOutputOSD, ANewOSDSizeMakesANewImage)
{
    Yv12Frame f(720, 576);
    ASSERT_TRUE(m_vo->DisplayOSD(&f.frame, &m_osd));

    m_vo->Init(QSize(1280, 720), QSize(1280, 720), 1.7777F, 0,
               QRect(0, 0, 1920, 1080), kCodec_H264);
    // As the player does after a geometry change: the OSD is laid out and
    // drawn afresh.
    m_osd.Invalidate();
    Yv12Frame big(1280, 720);
    PlaybackLogCapture capture;
    bool shown = m_vo->DisplayOSD(&big.frame, &m_osd);
    QByteArray log = capture.Collect();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(log.contains("VideoOutput: OSD size changed."));
    EXPECT_TRUE(log.contains("VideoOutput: Created YV12 OSD."));
    EXPECT_GT(big.Y(20, 10), 200);
}

TEST_F(VideoOutputOSD, FadingFollowsTheProfile)
{
    OSD osd;
    m_vo->InitOSD(&osd);
    EXPECT_TRUE(osd.IsFadeEnabled()) << "no profile: no change";
    m_vo->UseProfile({{"pref_osdfade", "0"}});
    m_vo->InitOSD(&osd);
    EXPECT_FALSE(osd.IsFadeEnabled());
}

} // namespace
