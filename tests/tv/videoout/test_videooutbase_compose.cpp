// What the video output places on the screen: OSD and bitmap geometry,
// picture-in-picture and the interactive-TV resize drawn into frames, the
// padding rows and the measurement of the display.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "fakevideooutput.h"
#include "logcapture.h"
#include "videoouttestenv.h"
#include "zorvplayer.h"

namespace
{

// A YV12 frame over a buffer of exactly its own size, so that a write
// past it is caught by the address checker.
struct TestFrame
{
    TestFrame(int width, int height, int lumaPitch = 0)
    {
        const int p0 = lumaPitch ? lumaPitch : width;
        const int p1 = p0 / 2;
        const int pitches[3] = {p0, p1, p1};
        const int offsets[3] = {0, p0 * height, p0 * height + p1 * (height / 2)};
        const int size = p0 * height + 2 * p1 * (height / 2);
        bytes.assign(static_cast<size_t>(size), 0);
        init_video_frame(&frame, FMT_YV12, bytes.data(), width, height, size,
                         pitches, offsets);
    }
    unsigned char &Y(int x, int y)
    {
        return bytes[static_cast<size_t>(frame.offsets[0] + y * frame.pitches[0] + x)];
    }
    unsigned char &U(int x, int y)
    {
        return bytes[static_cast<size_t>(frame.offsets[1] + y * frame.pitches[1] + x)];
    }
    void Fill(unsigned char value) { std::fill(bytes.begin(), bytes.end(), value); }

    std::vector<unsigned char> bytes;
    VideoFrame_ frame {};
};

class VideoOutputCompose : public VideoOutTest
{
  protected:
    // A renderer showing a video of this size on the 1920 x 1080 screen.
    static std::unique_ptr<FakeVideoOutput> Renderer(QSize video,
                                                     QSize buffer = QSize())
    {
        auto vo = std::make_unique<FakeVideoOutput>();
        vo->SetDisplayAspect(1.7777778F);
        vo->Init(buffer.isValid() ? buffer : video, video,
                 static_cast<float>(video.width()) / video.height(), 0,
                 QRect(0, 0, 1920, 1080), kCodec_MPEG2);
        return vo;
    }
};

// ---- geometry

TEST_F(VideoOutputCompose, ImageRectUsesTheNominalFrameOfTheVideoClass)
{
    struct Case
    {
        QSize video;
        int   referenceWidth;
    };
    const Case cases[] = {
        {QSize(720, 480), 720},   {QSize(720, 576), 720},
        {QSize(1280, 577), 1280}, {QSize(1280, 720), 1280},
        {QSize(1920, 1080), 1920},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.video.height());
        auto vo = Renderer(c.video);
        float aspect = 0.0F;
        float scaling = 0.0F;
        QRect osd = vo->GetVisibleOSDBounds(aspect, scaling, 0.0F);

        // A bitmap filling a 100 x 100 display maps onto the whole
        // nominal frame.
        QRect display(0, 0, 100, 100);
        QRect mapped = vo->GetImageRect(QRect(0, 0, 100, 100), &display);
        EXPECT_EQ(mapped, QRect(-osd.left(), -osd.top(), c.referenceWidth,
                                c.video.height()));
    }
}

TEST_F(VideoOutputCompose, ImageRectScalesOnlyBeyondOnePercent)
{
    struct Case
    {
        int   videoWidth;   // on 1080 lines: ratio to 1920
        QRect expected;
    };
    const Case cases[] = {
        {1929, QRect(100, 0, 200, 50)},   // 1.0047: kept
        {1958, QRect(102, 0, 204, 50)},   // 1.0198: scaled
        {1900, QRect(99, 0, 198, 50)},    // 0.9896: scaled
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.videoWidth);
        auto vo = Renderer(QSize(c.videoWidth, 1080));
        float aspect = 0.0F;
        float scaling = 0.0F;
        QRect osd = vo->GetVisibleOSDBounds(aspect, scaling, 0.0F);
        EXPECT_EQ(vo->GetImageRect(QRect(100, 0, 200, 50)),
                  c.expected.translated(-osd.left(), -osd.top()));
    }
}

TEST_F(VideoOutputCompose, FullScreenOSDBoundsAndSafeArea)
{
    struct Case
    {
        QSize screen;
        QRect visible;
        QRect safe;
    };
    const Case cases[] = {
        {QSize(1920, 1080), QRect(0, 0, 1920, 1080), QRect(96, 54, 1728, 972)},
        {QSize(1366, 768), QRect(0, 0, 1364, 768), QRect(68, 38, 1228, 692)},
        {QSize(1365, 767), QRect(0, 0, 1364, 766), QRect(68, 38, 1228, 690)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.screen.width());
        m_screens.m_screens = {QRect(QPoint(0, 0), c.screen)};
        auto vo = Renderer(QSize(1920, 1080));
        vo->m_fullScreenOSD = true;
        float aspect = 0.0F;
        float scaling = 0.0F;
        QRect total;
        QRect visible;
        vo->GetOSDBounds(total, visible, aspect, scaling, 1.0F);
        EXPECT_EQ(visible, c.visible);
        EXPECT_EQ(total, c.visible);
        EXPECT_FLOAT_EQ(scaling, 1.0F);
        EXPECT_EQ(vo->GetSafeRect(), c.safe);
    }
}

// ---- padding rows

TEST_F(VideoOutputCompose, ClearsOnlyThePaddingRowsBelowThePicture)
{
    struct Case
    {
        int  shownHeight;
        bool clears;
    };
    const Case cases[] = {{1080, true}, {1088, false}, {1072, false}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.shownHeight);
        auto vo = Renderer(QSize(1920, c.shownHeight), QSize(1920, 1088));
        TestFrame f(1920, 1088);
        f.Fill(0x55);
        vo->ClearPaddingRows(&f.frame);

        if (!c.clears)
        {
            EXPECT_TRUE(std::all_of(f.bytes.begin(), f.bytes.end(),
                                    [](unsigned char b) { return b == 0x55; }));
            continue;
        }
        EXPECT_EQ(f.Y(1919, 1079), 0x55);
        for (int row = 1080; row < 1088; ++row)
        {
            EXPECT_EQ(f.Y(0, row), 0);
            EXPECT_EQ(f.Y(1919, row), 0);
        }
        EXPECT_EQ(f.U(959, 539), 0x55);
        for (int row = 540; row < 544; ++row)
        {
            EXPECT_EQ(f.U(0, row), 128);
            EXPECT_EQ(f.U(959, row), 128);
        }
        EXPECT_EQ(f.bytes.back(), 128);
    }
}

// ---- the display

TEST_F(VideoOutputCompose, MeasuresTheDisplayFromSettingsOrGuesses)
{
    struct Case
    {
        int         widthMm;
        int         heightMm;
        const char *logged;
        QSize       monitorMm;
    };
    const Case cases[] = {
        {0, 0, "VideoOutput: Guessed! display dimensions: 533x300 mm",
         QSize(533, 300)},
        {800, 450, "VideoOutput: Database display dimensions: 800x450 mm",
         QSize(800, 450)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.logged);
        Override("DisplaySizeWidth", c.widthMm);
        Override("DisplaySizeHeight", c.heightMm);
        auto vo = Renderer(QSize(720, 576));

        PlaybackLogCapture capture;
        vo->InitDisplayMeasurements(720, 576, false);
        QByteArray log = capture.Collect();

        EXPECT_TRUE(log.contains(c.logged)) << log.toStdString();
        EXPECT_EQ(log.contains("Physical size of display unknown."),
                  c.widthMm == 0);
        EXPECT_EQ(vo->GetMonitorPixels(), QSize(1920, 1080));
        EXPECT_EQ(vo->GetMonitorMm(), c.monitorMm);
        // Square pixels: the window's aspect is the screen's.
        EXPECT_NEAR(vo->GetDisplayAspect(), 1920.0 / 1080.0, 0.01);
        EXPECT_FALSE(vo->ResizeForVideo(720, 576));
    }
}

// ---- picture-in-picture

class PipTest : public VideoOutputCompose
{
  protected:
    // A PiP player showing a grey picture of this size.
    void MakePip(int width, int height, bool active = false)
    {
        m_pip = std::make_unique<ZorvPlayer>();
        m_pip->SetVideoParams(width, height, 25.0);
        m_pipFrame = std::make_unique<TestFrame>(width, height);
        m_pipFrame->Fill(200);
        m_pip->SetCurrentFrame(&m_pipFrame->frame);
        m_pip->SetPIPActive(active);
    }

    std::unique_ptr<ZorvPlayer> m_pip;
    std::unique_ptr<TestFrame>  m_pipFrame;
};

TEST_F(PipTest, CopiesThePipIntoTheFrameAtItsPlace)
{
    auto vo = Renderer(QSize(1920, 1080));
    MakePip(640, 480);
    QRect where = vo->GetPIPRect(kPIPTopLeft, m_pip.get());
    ASSERT_EQ(where, QRect(115, 64, 373, 280));

    TestFrame main(1920, 1080);
    vo->ShowPIP(&main.frame, m_pip.get(), kPIPTopLeft);

    EXPECT_EQ(main.Y(114, 100), 0);            // left of it
    EXPECT_EQ(main.Y(115, 64 + 1), 0);         // its first two rows stay
    EXPECT_EQ(main.Y(115, 64 + 2), 200);
    EXPECT_EQ(main.Y(115 + 372, 64 + 279), 200);
    EXPECT_EQ(main.Y(115 + 373, 100), 0);      // right of it
    EXPECT_EQ(main.Y(200, 64 + 280), 0);       // below it
    EXPECT_EQ(main.U(115 / 2, 32 + 2), 200);
}

TEST_F(PipTest, TheActivePipGetsAFrame)
{
    auto vo = Renderer(QSize(1920, 1080));
    MakePip(640, 480, true);
    TestFrame main(1920, 1080);
    main.Fill(50);
    vo->ShowPIP(&main.frame, m_pip.get(), kPIPTopLeft);

    EXPECT_EQ(main.Y(115, 64 + 2), 20);
    EXPECT_EQ(main.Y(115 + 9, 64 + 20), 20);
    EXPECT_EQ(main.Y(115 + 10, 64 + 20), 200);
    EXPECT_EQ(main.U(115 / 2, 32 + 2), 0);
}

TEST_F(PipTest, APipLeftOfTheScreenIsScaledButNotCopied)
{
    auto vo = Renderer(QSize(1920, 1080));
    // Ten times as wide as high: wider than the screen, so a right-hand
    // corner puts its left edge off screen.
    MakePip(1000, 100);
    QRect where = vo->GetPIPRect(kPIPTopRight, m_pip.get());
    ASSERT_LT(where.left(), 0);

    TestFrame main(1920, 1080);
    vo->ShowPIP(&main.frame, m_pip.get(), kPIPTopRight);
    EXPECT_NE(vo->PipImage().buf, nullptr);
    EXPECT_EQ(vo->PipImage().width, where.width());
    EXPECT_TRUE(std::all_of(main.bytes.begin(), main.bytes.end(),
                            [](unsigned char b) { return b == 0; }));
}

TEST_F(PipTest, ScreenPlacedPipStaysInsideASmallerFrame)
{
    // The PiP is placed on the 1080-line screen, (1432, 736) for 4:3;
    // frames smaller than that must neither be overrun nor wrapped.
    struct Case
    {
        QSize frame;
        int   expectedRows;   // PiP luma rows landing in the frame
        int   expectedCols;
    };
    const Case cases[] = {
        {QSize(720, 576), 0, 0},
        {QSize(1500, 900), 900 - 736 - 2, 1500 - 1432},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.frame.width());
        auto vo = Renderer(QSize(1920, 1080));
        MakePip(640, 480);
        ASSERT_EQ(vo->GetPIPRect(kPIPBottomRight, m_pip.get()).topLeft(),
                  QPoint(1432, 736));

        TestFrame main(c.frame.width(), c.frame.height());
        vo->ShowPIP(&main.frame, m_pip.get(), kPIPBottomRight);

        int rows = 0;
        int cols = 0;
        for (int y = 0; y < c.frame.height(); ++y)
        {
            int inRow = 0;
            for (int x = 0; x < c.frame.width(); ++x)
                inRow += main.Y(x, y) == 200 ? 1 : 0;
            rows += inRow ? 1 : 0;
            cols = std::max(cols, inRow);
        }
        EXPECT_EQ(rows, c.expectedRows);
        EXPECT_EQ(cols, c.expectedCols);
        // Nothing wrapped into the start of the next row.
        EXPECT_EQ(main.Y(0, c.frame.height() - 1), 0);
    }
}

TEST_F(PipTest, NothingIsDrawnForAHiddenOrUnusablePip)
{
    auto vo = Renderer(QSize(1920, 1080));
    TestFrame main(1920, 1080);

    MakePip(640, 480);
    m_pip->SetPIPVisible(false);
    vo->ShowPIP(&main.frame, m_pip.get(), kPIPTopLeft);

    MakePip(640, 480);
    m_pipFrame->frame.codec = FMT_YUV422P;
    vo->ShowPIP(&main.frame, m_pip.get(), kPIPTopLeft);

    MakePip(640, 480);
    m_pip->SetCurrentFrame(nullptr);
    vo->ShowPIP(&main.frame, m_pip.get(), kPIPTopLeft);

    EXPECT_TRUE(std::all_of(main.bytes.begin(), main.bytes.end(),
                            [](unsigned char b) { return b == 0; }));
    // The current-frame lock was handed back each time.
    int w = 0;
    int h = 0;
    m_pip->SetCurrentFrame(&m_pipFrame->frame);
    VideoFrame_ *frame = m_pip->GetCurrentFrame(w, h);
    EXPECT_EQ(frame, &m_pipFrame->frame);
    m_pip->ReleaseCurrentFrame(frame);
}

// ---- interactive-TV resize

TEST_F(VideoOutputCompose, ResizeIsSwitchedOffByUnusableRectangles)
{
    auto vo = Renderer(QSize(720, 576));
    vo->SetVideoResize(QRect(10, 10, 100, 100));
    EXPECT_TRUE(vo->IsVideoResizing());
    vo->SetVideoResize(QRect(0, 0, 0, 0));
    EXPECT_FALSE(vo->IsVideoResizing());
    EXPECT_TRUE(vo->GetVideoResizeRect().isNull());

    struct Case
    {
        const char *what;
        QRect       rect;
    };
    const Case cases[] = {
        {"wider than the frame", QRect(0, 0, 800, 600)},
        {"reaching past the right edge", QRect(400, 0, 400, 100)},
        {"the whole frame", QRect(0, 0, 720, 576)},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        TestFrame f(720, 576);
        f.Fill(77);
        vo->SetVideoResize(c.rect);
        ASSERT_TRUE(vo->IsVideoResizing());
        vo->ResizeVideo(&f.frame);
        EXPECT_FALSE(vo->IsVideoResizing());
        EXPECT_TRUE(vo->GetVideoResizeRect().isNull());
        EXPECT_TRUE(std::all_of(f.bytes.begin(), f.bytes.end(),
                                [](unsigned char b) { return b == 77; }));
    }
}

TEST_F(VideoOutputCompose, ResizeWritesThroughTheFramesPitch)
{
    auto vo = Renderer(QSize(64, 32));
    // Rows of 96 bytes for a 64-pixel picture: the padding must stay.
    TestFrame f(64, 32, 96);
    f.Fill(0xEE);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x)
            f.Y(x, y) = x < 32 ? 50 : 200;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            f.U(x, y) = 128;

    vo->SetVideoResize(QRect(8, 4, 32, 16));
    vo->ResizeVideo(&f.frame);
    ASSERT_TRUE(vo->IsVideoResizing());

    for (int y = 0; y < 32; ++y)
        for (int x = 64; x < 96; ++x)
            ASSERT_EQ(f.Y(x, y), 0xEE) << x << "," << y;
    // The picture's bright half, shrunk, now starts inside the window.
    EXPECT_GT(f.Y(30, 10), 150);
    EXPECT_EQ(f.Y(6, 10), 50);
    EXPECT_EQ(f.Y(50, 2), 200);
    EXPECT_EQ(f.U(20, 8), 128);
}

} // namespace
