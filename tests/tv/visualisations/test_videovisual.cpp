// The visualiser base: how audio buffers become sample nodes, which node
// is shown for the audio clock, the overflow guard, and the factories.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QDateTime>

#include "audioplayer.h"
#include "logcapture.h"
#include "visualisations/videovisual.h"

namespace
{

// A render device of any type; nothing is drawn on it.
class TestRender : public ZorvRender
{
  public:
    explicit TestRender(RenderType type) : ZorvRender(type) {}
};

class TestVisual : public VideoVisual
{
  public:
    using VideoVisual::VideoVisual;
    void Draw(const QRect &, ZorvPainter *, QPaintDevice *) override {}
    QString Name(void) override { return "Test"; }

    using VideoVisual::CurrentNode;
    using VideoVisual::MarkUpdate;
    const std::list<VisualSampleNode *> &Nodes(void) const { return m_nodes; }
};

// Factories as the visualisers register theirs: one static each.
class TestFactory : public VideoVisualFactory
{
  public:
    TestFactory(const char *name, std::vector<RenderType> types)
        : m_name(name), m_types(std::move(types)) {}
    const QString &Name(void) const override { return m_name; }
    VideoVisual *Create(AudioPlayer *audio, ZorvRender *render) const override
    {
        return new TestVisual(audio, render);
    }
    bool SupportsRender(RenderType type) override
    {
        return std::find(m_types.begin(), m_types.end(), type) != m_types.end();
    }

  private:
    QString                 m_name;
    std::vector<RenderType> m_types;
};

class VideoVisualTest : public ::testing::Test
{
  protected:
    void SetUp(void) override { m_audio.SetAudioParams(kFormatS16, 2, 2,
                                AV_CODEC_ID_PCM_S16LE, 48000, false); }

    void Add(TestVisual &vis, std::vector<uint8_t> bytes, int64_t timecode,
             int channels, int bits)
    {
        QMutexLocker locker(vis.mutex());
        vis.add(bytes.data(), bytes.size(), timecode, channels, bits);
    }

    AudioPlayer m_audio {nullptr, false};
};

TEST_F(VideoVisualTest, BuffersBecomeNodesOfAtMost512Samples)
{
    struct Case
    {
        const char *what;
        size_t      bytes;
        int         channels;
        int         bits;
        uint32_t    samples;
        bool        stereo;
    };
    const Case cases[] = {
        {"stereo 16-bit, cut", 4096, 2, 16, 512, true},
        {"stereo 16-bit", 400, 2, 16, 100, true},
        {"stereo 8-bit", 100, 2, 8, 50, true},
        {"mono 16-bit", 300, 1, 16, 150, false},
        {"no channels", 400, 0, 16, 0, false},
        {"six channels", 1200, 6, 16, 0, false},
        {"four-bit samples", 400, 2, 4, 0, false},
        {"24-bit samples", 600, 2, 24, 100, true},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        TestVisual vis(&m_audio, nullptr);
        std::vector<uint8_t> bytes(c.bytes);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<uint8_t>(i * 7 + 3);
        Add(vis, bytes, 1234, c.channels, c.bits);

        ASSERT_EQ(vis.Nodes().size(), 1U);
        const VisualSampleNode *node = vis.Nodes().front();
        EXPECT_EQ(node->m_length, c.samples);
        EXPECT_EQ(node->m_offset, 1234U);
        EXPECT_EQ(node->m_right != nullptr, c.stereo);
        if (c.bits == 8)
        {
            for (uint32_t i = 0; i < node->m_length; ++i)
            {
                ASSERT_EQ(node->m_left[i], bytes[2 * i]);
                ASSERT_EQ(node->m_right[i], bytes[2 * i + 1]);
            }
        }
        else if (c.bits == 16 && node->m_length > 0)
        {
            int16_t first = 0;
            std::memcpy(&first, bytes.data(), 2);
            EXPECT_EQ(node->m_left[0], first);
            std::memcpy(&first, bytes.data() + 2 * (node->m_length - 1) * c.channels, 2);
            EXPECT_EQ(node->m_left[node->m_length - 1], first);
        }
        else if (node->m_length > 0)
        {
            EXPECT_EQ(node->m_left[0], 0) << "unsupported widths give silence";
        }
    }
}

TEST_F(VideoVisualTest, ShowsTheFirstNodeNotYetDue)
{
    struct Case
    {
        std::vector<int64_t> nodes;
        int64_t              shown;
        size_t               left;
    };
    const Case cases[] = {
        {{900, 950, 1100}, 1100, 1},
        {{900, 950}, 950, 1},
        {{1000, 1200}, 1200, 1},
        {{1100, 1200}, 1100, 2},
    };
    m_audio.SetAudioTime(1000);
    for (const Case &c : cases)
    {
        TestVisual vis(&m_audio, nullptr);
        for (int64_t tc : c.nodes)
            Add(vis, std::vector<uint8_t>(16), tc, 2, 16);
        VisualSampleNode *node = vis.CurrentNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->m_offset, c.shown);
        EXPECT_EQ(vis.Nodes().size(), c.left);
    }
    TestVisual empty(&m_audio, nullptr);
    EXPECT_EQ(empty.CurrentNode(), nullptr);
}

TEST_F(VideoVisualTest, OverflowDisablesTheVisualiserForGood)
{
    TestVisual vis(&m_audio, nullptr);
    for (int i = 0; i < 501; ++i)
        Add(vis, std::vector<uint8_t>(16), i, 2, 16);
    EXPECT_FALSE(vis.IsDisabled());
    EXPECT_EQ(vis.Nodes().size(), 501U);

    DebugLogCapture capture;
    Add(vis, std::vector<uint8_t>(16), 501, 2, 16);
    EXPECT_TRUE(capture.Collect().contains(
        "Visualiser: Over 500 nodes buffered - disabling visualiser."));
    EXPECT_TRUE(vis.IsDisabled());
    EXPECT_TRUE(vis.Nodes().empty());

    Add(vis, std::vector<uint8_t>(16), 502, 2, 16);
    EXPECT_TRUE(vis.Nodes().empty());
    {
        QMutexLocker locker(vis.mutex());
        vis.prepare();
    }
    EXPECT_TRUE(vis.IsDisabled());
}

TEST_F(VideoVisualTest, RegistersWithTheAudioPlayerForItsLifetime)
{
    auto *vis = new TestVisual(&m_audio, nullptr);
    EXPECT_TRUE(m_audio.HasVisual(vis));
    delete vis;
    EXPECT_FALSE(m_audio.HasVisual(vis));
}

TEST_F(VideoVisualTest, FactoriesAreListedAndChosenByRenderAndName)
{
    // Made here rather than for the whole process, so that the other
    // suites see the library's own list; each leaves the list as it goes.
    TestFactory zebra("Zebra", {kRenderTypeOpenGL2});
    TestFactory any("Anything", {kRenderTypeDirect3D9, kRenderTypeOpenGL1,
                                 kRenderTypeOpenGL2});
    TestFactory bars("Bars", {kRenderTypeOpenGL1, kRenderTypeOpenGL2});

    EXPECT_EQ(VideoVisual::GetVisualiserList(kRenderTypeOpenGL2),
              (QStringList {"Anything", "Bars", "Circles", "Goom", "Goom HD",
                            "Spectrum", "Zebra"}));
    EXPECT_EQ(VideoVisual::GetVisualiserList(kRenderTypeDirect3D9),
              (QStringList {"Anything", "Spectrum"}));

    auto *render = new TestRender(kRenderTypeOpenGL2);
    ReferenceLocker release(render);
    VideoVisual *vis = VideoVisual::Create("Bars", &m_audio, render);
    ASSERT_NE(vis, nullptr);
    EXPECT_TRUE(m_audio.HasVisual(vis));
    delete vis;

    EXPECT_EQ(VideoVisual::Create("Nope", &m_audio, render), nullptr);
    EXPECT_EQ(VideoVisual::Create("", &m_audio, render), nullptr);
    EXPECT_EQ(VideoVisual::Create("Bars", nullptr, render), nullptr);
    EXPECT_EQ(VideoVisual::Create("Bars", &m_audio, nullptr), nullptr);
}

TEST_F(VideoVisualTest, VisualisesOnlyMonoAndStereo)
{
    auto *render = new TestRender(kRenderTypeDirect3D9);
    ReferenceLocker release(render);
    struct Case
    {
        int  channels;
        bool can;
    };
    for (const Case &c : {Case {1, true}, Case {2, true}, Case {6, false},
                          Case {0, false}})
    {
        m_audio.SetAudioParams(kFormatS16, c.channels, c.channels,
                               AV_CODEC_ID_PCM_S16LE, 48000, false);
        EXPECT_EQ(VideoVisual::CanVisualise(&m_audio, render), c.can)
            << c.channels;
    }
    EXPECT_FALSE(VideoVisual::CanVisualise(nullptr, render));
    EXPECT_FALSE(VideoVisual::CanVisualise(&m_audio, nullptr));
}

QDateTime s_now;
QDateTime TestNow(void) { return s_now; }

TEST_F(VideoVisualTest, UpdateIntervalIsPositiveAcrossMidnight)
{
    s_now = QDateTime(QDate(2026, 12, 17), QTime(23, 59, 59, 900), Qt::UTC);
    VideoVisual::SetNowForTesting(&TestNow);
    {
        TestVisual vis(&m_audio, nullptr);
        s_now = s_now.addMSecs(150);
        EXPECT_EQ(vis.MarkUpdate(), 150);
        s_now = s_now.addMSecs(40);
        EXPECT_EQ(vis.MarkUpdate(), 40);
    }
    VideoVisual::SetNowForTesting(nullptr);
}

} // namespace
