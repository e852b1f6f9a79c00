// The spectrum and circles visualisers: the logarithmic bar scale, set-up
// per area, the transform of the shown node into bars and their fall, and
// what reaches the painter.
#include <gtest/gtest.h>

#include <QImage>

#include "logcapture.h"
#include "visualisations/spectrumlogscale.h"
#include "visualisations/videovisualcircles.h"
#include "visualisations/videovisualspectrum.h"
#include "visualtesthelpers.h"
#include "zorvpainter_qimage.h"

namespace
{

template <typename Base>
class Probe : public Base
{
  public:
    using Base::Base;
    using Base::Initialise;
    using Base::m_barWidth;
    using Base::m_magnitudes;
    using Base::m_nodes;
    using Base::m_range;
    using Base::m_scale;

    int Bars(void) const { return this->m_scale.GetRange(); }
    double Left(int bar) const { return this->m_magnitudes[bar]; }
    double Right(int bar) const { return this->m_magnitudes[Bars() + bar]; }
};
using SpectrumProbe = Probe<VideoVisualSpectrum>;
using CirclesProbe = Probe<VideoVisualCircles>;

class SpectrumTest : public ::testing::Test
{
  protected:
    SpectrumTest()
    {
        m_audio.SetAudioParams(kFormatS16, 2, 2, AV_CODEC_ID_PCM_S16LE, 44100,
                               false);
        m_audio.SetAudioTime(0);
    }

    HeldNow          m_now;
    AudioPlayer      m_audio {nullptr, false};
    RenderHolder<PlainRender> m_render {new PlainRender(kRenderTypeOpenGL2)};
    RecordingPainter m_painter;
};

TEST(SpectrumLogScaleTest, LowBarsTakeFewBinsAndHighBarsMany)
{
    struct Case
    {
        int              bars;
        std::vector<int> first;
        std::vector<int> last;
    };
    const Case cases[] = {
        {64, {1, 2, 3, 4, 5, 7, 8, 9}, {182, 188, 191}},
        {32, {1, 2, 4, 5, 7}, {166, 182, 191}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.bars);
        SpectrumLogScale scale(192, c.bars);
        ASSERT_EQ(scale.GetRange(), c.bars);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(scale[static_cast<int>(i)], c.first[i]) << "bar " << i;
        for (size_t i = 0; i < c.last.size(); ++i)
        {
            int bar = c.bars - static_cast<int>(c.last.size()) + static_cast<int>(i);
            EXPECT_EQ(scale[bar], c.last[i]) << "bar " << bar;
        }
        for (int bar = 1; bar < c.bars; ++bar)
            EXPECT_GT(scale[bar], scale[bar - 1]) << "bar " << bar;
    }

    // Nothing to map leaves the scale as it was.
    SpectrumLogScale scale(192, 32);
    scale.Rebuild(0, 10);
    scale.Rebuild(192, 0);
    EXPECT_EQ(scale.GetRange(), 32);
    EXPECT_EQ(scale[31], 191);
}

TEST_F(SpectrumTest, BarsFollowTheAreaWidth)
{
    struct Case
    {
        int  width;
        int  barWidth;
        int  bars;
    };
    const Case cases[] = {
        {640, 10, 64},
        {300, 6, 50},   // 4 pixels a bar is raised to 6
        {1280, 20, 64},
        {6, 6, 1},
    };
    SpectrumProbe vis(&m_audio, m_render.get());
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.width);
        DebugLogCapture log;
        ASSERT_TRUE(vis.Initialise(QRect(0, 0, c.width, 400)));
        EXPECT_EQ(vis.m_barWidth, c.barWidth);
        EXPECT_EQ(vis.Bars(), c.bars);
        EXPECT_EQ(vis.m_magnitudes.size(), 2U * c.bars);
        EXPECT_DOUBLE_EQ(vis.m_range, 200.0);
        EXPECT_TRUE(log.Collect().contains(
            QString("Visualiser: Initialised Spectrum with %1 bars").arg(c.bars)
                .toUtf8()));
    }
}

TEST_F(SpectrumTest, ANewAreaZeroesTheBars)
{
    SpectrumProbe vis(&m_audio, m_render.get());
    Feed(vis, Sine(1000, 2000), Sine(1000, 2000), 100);
    vis.Draw(QRect(0, 0, 640, 600), &m_painter, nullptr);
    ASSERT_GT(*std::max_element(vis.m_magnitudes.begin(), vis.m_magnitudes.end()), 1.0);

    ASSERT_TRUE(vis.Initialise(QRect(0, 0, 300, 600)));
    for (double m : vis.m_magnitudes)
        ASSERT_EQ(m, 0.0);
}

TEST_F(SpectrumTest, SilenceGivesFlatBarsAndDrawsNothing)
{
    SpectrumProbe vis(&m_audio, m_render.get());
    Feed(vis, std::vector<int16_t>(kBlock), std::vector<int16_t>(kBlock), 100);
    vis.Draw(QRect(0, 0, 640, 600), &m_painter, nullptr);
    ASSERT_EQ(vis.Bars(), 64);
    for (double m : vis.m_magnitudes)
        ASSERT_EQ(m, 1.0);
    EXPECT_EQ(m_painter.m_begins, 1);
    EXPECT_EQ(m_painter.m_ends, 1);
    EXPECT_TRUE(m_painter.m_shapes.empty());
}

// A bar holds bin b when its index is b; the sine lies at 1000 / 44100 *
// 512 = 11.6 bins, and only bins within three of it rise above the floor.
TEST_F(SpectrumTest, ASineRaisesTheBarsAroundItsBinOnItsChannel)
{
    const double sineBin = 1000.0 / 44100.0 * kBlock;
    SpectrumProbe vis(&m_audio, m_render.get());
    Feed(vis, Sine(1000, 2000), std::vector<int16_t>(kBlock), 100);
    QImage image(640, 600, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    ZorvQImagePainter painter;
    vis.Draw(QRect(0, 0, 640, 600), &painter, &image);

    int loudest = -1;
    for (int bar = 0; bar < vis.Bars(); ++bar)
    {
        EXPECT_EQ(vis.Right(bar), 1.0) << bar;
        if (vis.Left(bar) > 1.0)
        {
            EXPECT_LT(std::fabs(vis.m_scale[bar] - sineBin), 3.0) << bar;
        }
        if (loudest < 0 || vis.Left(bar) > vis.Left(loudest))
            loudest = bar;
    }
    ASSERT_GT(vis.Left(loudest), 50.0);
    EXPECT_LT(std::fabs(vis.m_scale[loudest] - sineBin), 1.0);

    // Upwards from the middle in the bar's column, nothing below it.
    const int x = loudest * 10 + 4;
    const int height = static_cast<int>(vis.Left(loudest));
    QColor above = image.pixelColor(x, 300 - height / 2);
    EXPECT_GT(above.blue(), 100);
    EXPECT_EQ(above.red(), above.green());
    EXPECT_EQ(image.pixelColor(x, 310), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(x, 300 - height - 5), QColor(Qt::black));
    // Quiet columns stay black.
    EXPECT_EQ(image.pixelColor(63 * 10 + 4, 290), QColor(Qt::black));
}

TEST_F(SpectrumTest, MonoShowsTheOneChannelOnBothHalves)
{
    SpectrumProbe vis(&m_audio, m_render.get());
    // A stereo node first leaves other samples in the right input.
    Feed(vis, std::vector<int16_t>(kBlock), Sine(3000, 2000), 100);
    vis.Draw(QRect(0, 0, 640, 600), &m_painter, nullptr);
    Feed(vis, Sine(1000, 2000), {}, 200);
    m_audio.SetAudioTime(150);
    m_painter.m_shapes.clear();
    // Long enough for the stereo node's bars to have fallen.
    m_now.Advance(60000);
    vis.Draw(QRect(0, 0, 640, 600), &m_painter, nullptr);

    bool raised = false;
    for (int bar = 0; bar < vis.Bars(); ++bar)
    {
        EXPECT_EQ(vis.Left(bar), vis.Right(bar)) << bar;
        raised = raised || vis.Left(bar) > 1.0;
    }
    EXPECT_TRUE(raised);

    // Each drawn bar reaches as far down as up.
    ASSERT_FALSE(m_painter.m_shapes.empty());
    for (const auto &shape : m_painter.m_shapes)
    {
        EXPECT_EQ(300 - shape.m_area.top(), shape.m_area.bottom() - 300);
        EXPECT_EQ(shape.m_brush.color(), QColor(0, 0, 200, 180));
        EXPECT_EQ(shape.m_pen.color(), QColor(255, 255, 255, 255));
        EXPECT_EQ(shape.m_alpha, 255);
    }
}

// After a pause the loudest bar falls by the pause over 40 ms times the
// fall-off (the area height over 150), never by more than 2048.
TEST_F(SpectrumTest, BarsFallWithThePauseUpToALimit)
{
    struct Case
    {
        int     height;
        double  amplitude;
        int64_t pause;
        double  fall;
    };
    const Case cases[] = {
        {600, 3000, 2000, 200.0},
        {6000, 4000, 60000, 2048.0},
        {600, 3000, -5000, 0.0},   // a clock set back
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.height);
        m_audio.SetAudioTime(0);
        SpectrumProbe vis(&m_audio, m_render.get());
        const QRect area(0, 0, 640, c.height);
        Feed(vis, Sine(1000, c.amplitude), Sine(1000, c.amplitude), 100);
        vis.Draw(area, &m_painter, nullptr);
        std::vector<double> before = vis.m_magnitudes;
        double loudest = *std::max_element(before.begin(), before.end());
        ASSERT_GT(loudest, c.fall + 1.0);

        m_now.Advance(c.pause);
        Feed(vis, std::vector<int16_t>(kBlock), std::vector<int16_t>(kBlock), 200);
        m_audio.SetAudioTime(150);
        vis.Draw(area, &m_painter, nullptr);
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_DOUBLE_EQ(vis.m_magnitudes[i],
                             std::max(1.0, before[i] - c.fall)) << i;
    }
}

TEST_F(SpectrumTest, AnEmptyAreaDropsPastNodesAndDrawsNothing)
{
    SpectrumProbe vis(&m_audio, m_render.get());
    for (int64_t tc : {900, 950, 1100})
        Feed(vis, Sine(1000, 2000), Sine(1000, 2000), tc);
    m_audio.SetAudioTime(1000);

    vis.Draw(QRect(), &m_painter, nullptr);
    EXPECT_EQ(vis.m_nodes.size(), 1U);
    EXPECT_EQ(vis.m_nodes.front()->m_offset, 1100U);
    vis.Draw(QRect(0, 0, 640, 600), nullptr, nullptr);
    EXPECT_EQ(m_painter.m_begins, 0);
    EXPECT_TRUE(vis.m_magnitudes.empty());
}

TEST_F(SpectrumTest, AnAreaNarrowerThanABarDrawsNothingAfterAWideOne)
{
    SpectrumProbe vis(&m_audio, m_render.get());
    Feed(vis, Sine(1000, 2000), Sine(1000, 2000), 100);
    vis.Draw(QRect(0, 0, 640, 600), &m_painter, nullptr);
    ASSERT_EQ(m_painter.m_begins, 1);

    for (int i = 0; i < 2; ++i)
        vis.Draw(QRect(0, 0, 5, 600), &m_painter, nullptr);
    EXPECT_EQ(m_painter.m_begins, 1);
}

TEST_F(SpectrumTest, CirclesStepRingsOverTheBandsBeyondTheTenth)
{
    CirclesProbe vis(&m_audio, m_render.get());
    EXPECT_EQ(vis.Name(), "Circles");
    DebugLogCapture log;
    ASSERT_TRUE(vis.Initialise(QRect(0, 0, 1280, 720)));
    EXPECT_EQ(vis.m_barWidth, 40);
    EXPECT_EQ(vis.Bars(), 32);
    EXPECT_DOUBLE_EQ(vis.m_range, 16.0);   // 360 / 22
    EXPECT_TRUE(log.Collect().contains(
        "Visualiser: Initialised Circles with 32 circles."));
}

TEST_F(SpectrumTest, CirclesOnTenBandsOrFewerDrawNothing)
{
    for (int width = 60; width <= 66; ++width)
    {
        SCOPED_TRACE(width);
        CirclesProbe vis(&m_audio, m_render.get());
        RecordingPainter painter;
        Feed(vis, OnBins({1, 2}, 350), OnBins({1, 2}, 350), 100);
        for (int i = 0; i < 2; ++i)
            vis.Draw(QRect(0, 0, width, 400), &painter, nullptr);
        EXPECT_EQ(painter.m_begins, width == 66 ? 2 : 0);
    }
}

// Bins 1 and 2 are the first two bands: loud enough to show, not louder
// than one ring step (which starts them over).
TEST_F(SpectrumTest, CirclesDrawTheFirstTwoRingsGreen)
{
    CirclesProbe vis(&m_audio, m_render.get());
    Feed(vis, OnBins({1, 2}, 350), OnBins({1, 2}, 350), 100);
    const QRect area(100, 50, 1280, 720);
    vis.Draw(area, &m_painter, nullptr);

    ASSERT_EQ(m_painter.m_shapes.size(), 2U);
    const int widths[2] = {static_cast<int>(vis.Left(0)),
                           static_cast<int>(vis.Left(1))};
    for (int i = 0; i < 2; ++i)
    {
        const auto &ring = m_painter.m_shapes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(ring.m_pen.color(), QColor(0, 200, 0, 255));
        EXPECT_EQ(ring.m_pen.width(), widths[i]);
        EXPECT_GT(widths[i], 1);
        EXPECT_EQ(ring.m_brush.style(), Qt::NoBrush);
        EXPECT_EQ(ring.m_alpha, 200);
        EXPECT_EQ(ring.m_radius, 16 * (i + 1));
        // From the middle of the area, growing by a step on every side.
        EXPECT_EQ(ring.m_area, QRect(740 - 16 * i, 410 - 16 * i,
                                     16 + 32 * i, 16 + 32 * i));
    }
}

} // namespace
