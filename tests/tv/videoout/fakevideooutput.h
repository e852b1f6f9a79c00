#ifndef ZORV_TEST_FAKEVIDEOOUTPUT_H
#define ZORV_TEST_FAKEVIDEOOUTPUT_H

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include "videodisplayprofile.h"
#include "videooutbase.h"

// A renderer that draws nothing and records what creation asked of it.
// Its Init succeeds unless told otherwise; the rest is the base's.
class FakeVideoOutput : public VideoOutput
{
  public:
    explicit FakeVideoOutput(const QString &name = "fake", bool initOk = true)
        : m_name(name), m_initOk(initOk) {}

    bool Init(const QSize &video_dim_buf, const QSize &video_dim_disp,
              float aspect, WId winid, const QRect &win_rect,
              ZorvCodecID codec_id) override
    {
        m_calls << "Init";
        m_winid = winid;
        m_winRect = win_rect;
        bool ok = VideoOutput::Init(video_dim_buf, video_dim_disp, aspect,
                                    winid, win_rect, codec_id);
        ApplyPreferences();
        return ok && m_initOk;
    }
    void SetVideoFrameRate(float fps) override
    {
        m_calls << QString("SetVideoFrameRate(%1)").arg(double(fps));
        VideoOutput::SetVideoFrameRate(fps);
    }
    void SetPIPState(PIPState state) override
    {
        m_calls << QString("SetPIPState(%1)").arg(int(state));
        VideoOutput::SetPIPState(state);
    }
    bool HasFullScreenOSD(void) const override { return m_fullScreenOSD; }

    void PrepareFrame(VideoFrame_ *, FrameScanType, OSD *) override {}
    void Show(FrameScanType) override {}
    void MoveResizeWindow(QRect) override {}
    void ReservedHook(bool) override {}
    void ProcessFrame(VideoFrame_ *, OSD *, FilterChain *, const PIPMap &,
                      FrameScanType) override {}
    void UpdatePauseFrame(qint64 &) override {}

    // A profile of its own even with the database ignored, with the
    // preferences a test gives it; they stand again after each Init, which
    // has the profile choose for the new size.
    void UseProfile(const QMap<QString, QString> &prefs)
    {
        delete m_displayProfile;
        m_displayProfile = new VideoDisplayProfile();
        m_prefs = prefs;
        ApplyPreferences();
    }
    void ApplyPreferences(void)
    {
        if (!m_displayProfile)
            return;
        for (auto it = m_prefs.cbegin(); it != m_prefs.cend(); ++it)
            m_displayProfile->SetPreference(it.key(), it.value());
    }

    // The base's protected parts, for the tests.
    using VideoOutput::DoPipResize;
    using VideoOutput::InitDisplayMeasurements;
    using VideoOutput::ResizeVideo;
    VideoOutWindow &Window(void) { return m_window; }
    VideoBuffers &Frames(void) { return m_frames; }
    void SetDisplayAspect(float aspect) { m_window.SetDisplayAspect(aspect); }
    void SetFramesPlayedDirect(qint64 n) { m_framesPlayed = n; }
    void SetDeinterlaceState(const QString &name, bool on)
    {
        m_deinterlacer = name;
        m_deinterlaceOn = on;
    }
    const VideoFrame_ &PipImage(void) const { return m_pipImage; }
    void SetSupportedAttributes(uint mask)
    {
        m_colourSpace.SetSupportedAttributes(mask);
    }

    QMap<QString, QString> m_prefs;
    QString     m_name;
    bool        m_initOk {true};
    bool        m_fullScreenOSD {false};
    QStringList m_calls;
    WId         m_winid {0};
    QRect       m_winRect;
};

#endif // ZORV_TEST_FAKEVIDEOOUTPUT_H
