#ifndef ZORV_TEST_AUDIOENGINEFIXTURE_H
#define ZORV_TEST_AUDIOENGINEFIXTURE_H

#include <memory>
#include <vector>

#include <QString>
#include <QStringList>

#include "core/zorvcorecontext.h"
#include "dbfixture.h"
#include "logcapture.h"
#include "testaudiooutput.h"

namespace audiotest
{
// The engine's settings come from the settings database; each test sets
// the ones it needs as session overrides and they are cleared afterwards.
class AudioEngineTest : public SettingsDBFixture
{
  protected:
    void TearDown() override
    {
        if (gCoreContext)
            for (const QString &key : m_keys)
                gCoreContext->ClearOverrideSettingForSession(key);
        m_keys.clear();
        SettingsDBFixture::TearDown();
    }

    void Set(const QString &key, const QString &value)
    {
        // Without a database the fixture skipped and there is no context.
        if (IsSkipped())
            return;
        gCoreContext->OverrideSettingForSession(key, value);
        m_keys << key;
    }
    void Set(const QString &key, int value) { Set(key, QString::number(value)); }

    static std::unique_ptr<TestOutput> Make(Device dev = Device(),
                                            int upmixer = 0)
    {
        return std::make_unique<TestOutput>(Open(upmixer), std::move(dev));
    }

    // 48 kHz 16-bit stereo straight to a stereo device, no processing.
    std::unique_ptr<TestOutput> Plain(bool stepping)
    {
        Set("AlwaysProcessAudio", 0);
        Device dev;
        dev.probe = Caps({2});
        auto out = Make(dev);
        out->SetStepping(stepping);
        out->Reconfigure(Stream(kFormatS16, 2, 48000));
        EXPECT_TRUE(out->Configured());
        EXPECT_EQ(out->FragmentSize(), 1536 * 4);
        return out;
    }

  private:
    QStringList m_keys;
};

// The log with the audio category (and its per-buffer traces) on.
class AudioLog
{
  public:
    AudioLog() : m_oldMask(verboseMask)
    {
        verboseMask |= VB_AUDIO | VB_TIMESTAMP;
        m_capture = std::make_unique<DebugLogCapture>();
    }
    ~AudioLog()
    {
        m_capture.reset();
        verboseMask = m_oldMask;
    }
    AudioLog(const AudioLog &) = delete;
    AudioLog &operator=(const AudioLog &) = delete;

    QString Collect() { return QString::fromUtf8(m_capture->Collect()); }
    QString Peek() { return QString::fromUtf8(m_capture->Peek()); }

  private:
    uint64_t                         m_oldMask;
    std::unique_ptr<DebugLogCapture> m_capture;
};

// Interleaved 16-bit frames whose sample for channel c of frame i is
// distinct, so that copies, splits and mutes show.
inline std::vector<int16_t> Ramp(int frames, int channels, int start = 0)
{
    std::vector<int16_t> out(static_cast<size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out[static_cast<size_t>(i) * channels + c] =
                static_cast<int16_t>(((start + i) * 8 + c) % 30000);
    return out;
}
} // namespace audiotest

#endif // ZORV_TEST_AUDIOENGINEFIXTURE_H
