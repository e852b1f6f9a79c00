#ifndef ZORV_TEST_OPENGLVIDEOTEST_H
#define ZORV_TEST_OPENGLVIDEOTEST_H

#include <gtest/gtest.h>

#include <QByteArray>
#include <QSize>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/zorvcorecontext.h"
#include "database/zorvdb.h"
#include "glstateguard.h"
#include "logcapture.h"
#include "openglvideo.h"
#include "videoframe.h"
#include "zorvrender_opengl.h"

// The video path with its stages and internals in reach of the tests.
class TestVideo : public OpenGLVideo
{
  public:
    using OpenGLVideo::AddFilter;
    using OpenGLVideo::AllocationSize;
    using OpenGLVideo::BuildFragmentProgram;
    using OpenGLVideo::BuildShaderSources;
    using OpenGLVideo::FillProgramParameters;
    using OpenGLVideo::LinkFilters;
    using OpenGLVideo::RemoveFilter;
    using OpenGLVideo::SetViewPort;

    // Removes a stage and its entry, as the path's own callers do.
    bool Drop(VideoFilterStage stage)
    {
        bool result = RemoveFilter(stage);
        m_filters.erase(stage);
        return result;
    }
    std::vector<VideoFilterStage> Stages(void) const
    {
        std::vector<VideoFilterStage> stages;
        for (const auto &entry : m_filters)
            stages.push_back(entry.first);
        return stages;
    }
    const FilterStage *Stage(VideoFilterStage stage) const
    {
        auto it = m_filters.find(stage);
        return it == m_filters.end() ? nullptr : it->second;
    }
    InputTextureFormat Format(void) const { return m_inputFormat; }
    uint Input(void) const { return FirstInputTexture(); }
    QVector<uint32_t> References(void) const { return m_referenceTextures; }
    QSize InputTextureSize(void) const { return m_inputTextureSize; }
    bool RectTextures(void) const { return m_rectTextures; }
    uint HelperTexture(void) const { return m_helperTexture; }
    int ReferencesNeeded(void) const { return m_referencesNeeded; }
    bool InputUpdated(void) const { return m_inputUpdated; }
    int64_t CurrentFrame(void) const { return m_currentFrame; }
};

// A YV12 frame the test owns: planes without padding, each filled from a
// function of the pixel position.
class TestFrame
{
  public:
    using Sample = std::function<int(int x, int y)>;

    TestFrame(int width, int height, const Sample &luma, const Sample &cb,
              const Sample &cr, bool interlaced = false)
    {
        int size = width * height + 2 * ((width / 2) * (height / 2));
        m_buffer = QByteArray(size, '\0');
        auto *buf = reinterpret_cast<unsigned char *>(m_buffer.data());
        init_video_frame(&m_frame, FMT_YV12, buf, width, height, size);
        m_frame.interlaced_frame = interlaced ? 1 : 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                buf[y * width + x] = static_cast<unsigned char>(luma(x, y));
        for (int y = 0; y < height / 2; ++y)
        {
            for (int x = 0; x < width / 2; ++x)
            {
                buf[m_frame.offsets[1] + y * m_frame.pitches[1] + x] =
                    static_cast<unsigned char>(cb(x, y));
                buf[m_frame.offsets[2] + y * m_frame.pitches[2] + x] =
                    static_cast<unsigned char>(cr(x, y));
            }
        }
    }

    // The frame points into its own buffer.
    TestFrame(const TestFrame &) = delete;
    TestFrame &operator=(const TestFrame &) = delete;

    // One colour over the whole picture.
    static TestFrame Flat(int width, int height, int y, int cb, int cr,
                          bool interlaced = false)
    {
        return TestFrame(width, height, [y](int, int) { return y; },
                         [cb](int, int) { return cb; },
                         [cr](int, int) { return cr; }, interlaced);
    }

    VideoFrame *Frame(void) { return &m_frame; }
    const unsigned char *Buffer(void) const
        { return reinterpret_cast<const unsigned char *>(m_buffer.constData()); }

  private:
    QByteArray m_buffer;
    VideoFrame m_frame {};
};

// Settings by session override with the database ignored, the OpenGL
// switches cleared and the render's process state fresh.
class OpenGLVideoEnvironment : public ::testing::Test
{
  protected:
    // Before the members: a colour space reads its settings when made.
    OpenGLVideoEnvironment(void)
    {
        if (!gCoreContext)
            gCoreContext = new ZorvCoreContext("0.1", nullptr);
        if (gCoreContext->GetHostName().isEmpty())
            gCoreContext->SetLocalHostname("zorvtesthost");
        GetZorvDB()->IgnoreDatabase(true);
    }
    void SetUp(void) override
    {
        m_gl.emplace({ "OPENGL_NOUYVY", "OPENGL_NORECT", "OPENGL_NOFBO",
                       "OPENGL_NOGLSL", "OPENGL_NOFRAGPROG" });
    }
    void TearDown(void) override
    {
        m_gl.reset();
        GetZorvDB()->IgnoreDatabase(false);
    }

    std::optional<GLStateGuard> m_gl;
};

// The log with the playback category on, where the video path tells its
// choices.
class PlaybackLogCapture : public DebugLogCapture
{
  public:
    PlaybackLogCapture(void) { verboseMask |= VB_PLAYBACK; }
};

#endif // ZORV_TEST_OPENGLVIDEOTEST_H
