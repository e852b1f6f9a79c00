#ifndef ZORV_TEST_TESTAUDIOOUTPUT_H
#define ZORV_TEST_TESTAUDIOOUTPUT_H

// A back-end of the tests' own for the audio engine: it opens (or refuses
// to), records every block the output thread writes, can hold the thread
// inside WriteAudio until the test lets one write through, and reports
// the device level the test sets. Hooks reach the ring positions, the
// clock and the guard words.

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include "audio/audiooutputbase.h"
#include "audio/outputevent.h"

namespace audiotest
{
struct Device
{
    // Returned (as a copy) by the device probe; null: the engine default.
    std::shared_ptr<AudioOutputSettings> probe;
    bool opens {true};
    // Fragment in output frames.
    int fragmentFrames {1536};
    // Whether the destructor calls KillAudio as back-ends must.
    bool killOnDestroy {true};
};

class TestOutput : public AudioOutputBase
{
  public:
    explicit TestOutput(const AudioSettings &settings, Device dev = Device())
        : AudioOutputBase(settings), m_dev(std::move(dev))
    {
        // The tests reconfigure themselves, so a device never opens
        // behind their back.
        ApplyDeviceSettings(settings);
    }
    ~TestOutput() override
    {
        if (m_dev.killOnDestroy)
            KillAudio();
    }

    using AudioOutputBase::KillAudio;
    using AudioOutputBase::LaunchOutputThread;
    using AudioOutputBase::RingFree;
    using AudioOutputBase::RingReady;
    using AudioOutputBase::RingUsed;

    int GetVolumeChannel(int /*channel*/) const override { return 100; }
    void SetVolumeChannel(int /*channel*/, int /*volume*/) override {}

    // Stepping: every write waits for a permit (or the end of the thread).
    void SetStepping(bool on) { m_stepping = on; }
    void Step(int writes = 1) { m_permits.release(writes); }
    int WritesEntered() const { return m_entered.load(); }

    std::vector<QByteArray> Writes() const
    {
        QMutexLocker locker(&m_lock);
        return m_writes;
    }
    // Writes of exactly one fragment (silence blocks are shorter).
    std::vector<QByteArray> Fragments() const
    {
        std::vector<QByteArray> out;
        for (const QByteArray &w : Writes())
            if (w.size() == m_fragmentSize)
                out.push_back(w);
        return out;
    }
    void ClearWrites()
    {
        QMutexLocker locker(&m_lock);
        m_writes.clear();
    }

    int Opens() const { return m_opens; }
    void SetDeviceBuffered(int bytes) { m_deviceBuffered = bytes; }

    // State the tests check.
    int ConfiguredChannels() const { return m_configuredChannels; }
    int MaxChannels() const { return m_maxChannels; }
    int SampleRate() const { return m_sampleRate; }
    int SourceChannels() const { return m_sourceChannels; }
    int BytesPerFrame() const { return m_bytesPerFrame; }
    int OutputBytesPerFrame() const { return m_outputBytesPerFrame; }
    AudioFormat OutputFormat() const { return m_outputFormat; }
    int FragmentSize() const { return m_fragmentSize; }
    bool NeedsUpmix() const { return m_needsUpmix; }
    bool NeedsDownmix() const { return m_needsDownmix; }
    bool Encoding() const { return m_enc; }
    bool Processing() const { return m_processing; }
    bool HasEncoder() const { return m_encoder != nullptr; }
    bool HasUpmixer() const { return m_upmixer != nullptr; }
    bool HasResampler() const { return m_srcCtx != nullptr; }
    bool HasStretcher() const { return m_pSoundStretch != nullptr; }
    FreeSurround *Upmixer() const { return m_upmixer; }
    int SurroundMode() const { return m_surroundMode; }
    int ResamplerQuality() const { return m_srcQuality; }
    int EffStretch() const { return m_effStretchFactor; }
    bool Configured() const { return m_configureSucceeded.load() != 0; }
    bool PauseRequested() const { return m_pauseAudio.load(); }
    bool ThreadRuns() const { return isRunning(); }

    // Hooks.
    int ReadPos() const { return m_raud.load(); }
    int WritePos() const { return m_waud.load(); }
    void SetPositions(int raud, int waud)
    {
        m_raud.store(raud);
        m_waud.store(waud);
    }
    int64_t WriteEndTimecode() const { return m_audbufTimecode.load(); }
    void SetClock(int64_t writeEnd, int64_t clock)
    {
        m_audbufTimecode = writeEnd;
        m_audioTime = clock;
    }
    uint32_t &Guard(int n)
    {
        switch (n)
        {
            case 0:
                return m_memoryCorruptionTest0;
            case 1:
                return m_memoryCorruptionTest1;
            case 2:
                return m_memoryCorruptionTest2;
            default:
                return m_memoryCorruptionTest3;
        }
    }
    bool GuardsIntact() const
    {
        return m_memoryCorruptionTest0 == kGuardWord &&
               m_memoryCorruptionTest1 == kGuardWord &&
               m_memoryCorruptionTest2 == kGuardWord &&
               m_memoryCorruptionTest3 == kGuardWord;
    }
    // count bytes of the ring from offset, unwrapped.
    QByteArray RingBytes(int offset, int count) const
    {
        QByteArray out;
        out.reserve(count);
        for (int i = 0; i < count; ++i)
            out.append(static_cast<char>(
                m_audioBuffer[(offset + i) % kAudioRingBufferSize]));
        return out;
    }

  protected:
    bool OpenDevice() override
    {
        ++m_opens;
        if (!m_dev.opens)
            return false;
        m_fragmentSize = m_dev.fragmentFrames * m_outputBytesPerFrame;
        m_soundcardBufferSize = 4 * m_fragmentSize;
        return true;
    }
    void ReleaseDevice() override {}
    void WriteAudio(unsigned char *aubuf, int size) override
    {
        m_entered.fetch_add(1);
        if (m_stepping)
        {
            while (!m_permits.tryAcquire(1, 5))
                if (m_killAudio.load())
                    return;
        }
        else
        {
            // A device paces the loop; silence would otherwise spin it.
            QThread::usleep(200);
        }
        QMutexLocker locker(&m_lock);
        m_writes.emplace_back(reinterpret_cast<const char *>(aubuf), size);
    }
    int GetBufferedOnSoundcard() const override { return m_deviceBuffered; }
    AudioOutputSettings *GetOutputSettings(bool digital) override
    {
        if (!m_dev.probe)
            return AudioOutputBase::GetOutputSettings(digital);
        return new AudioOutputSettings(*m_dev.probe);
    }

  private:
    Device                  m_dev;
    std::atomic<bool>       m_stepping {false};
    QSemaphore              m_permits;
    std::atomic<int>        m_entered {0};
    mutable QMutex          m_lock;
    std::vector<QByteArray> m_writes;
    int                     m_opens {0};
    std::atomic<int>        m_deviceBuffered {0};
};

// Collects the types (and Info seconds) of the events an output posts.
class EventRecorder : public QObject
{
  public:
    bool event(QEvent *e) override
    {
        if (e->type() == OutputEvent::Playing || e->type() == OutputEvent::Paused ||
            e->type() == OutputEvent::Stopped || e->type() == OutputEvent::Info)
        {
            m_types.push_back(e->type());
            if (e->type() == OutputEvent::Info)
                m_seconds.push_back(static_cast<OutputEvent *>(e)->elapsedSeconds());
            return true;
        }
        return QObject::event(e);
    }
    int Count(QEvent::Type type) const
    {
        int n = 0;
        for (QEvent::Type t : m_types)
            n += t == type ? 1 : 0;
        return n;
    }

    std::vector<QEvent::Type> m_types;
    std::vector<long>         m_seconds;
};

// Polls (delivering posted events) until the condition holds or 10 s pass.
inline bool WaitFor(const std::function<bool()> &cond, int ms = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!cond())
    {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

// Capabilities with the given channels and rates, S16 (and float), and a
// passthrough state.
inline std::shared_ptr<AudioOutputSettings> Caps(std::vector<int> channels,
                                                 std::vector<int> rates = {44100, 48000},
                                                 int passthrough = -1,
                                                 bool withFloat = true)
{
    auto s = std::make_shared<AudioOutputSettings>();
    for (int c : channels)
        s->AddSupportedChannels(c);
    for (int r : rates)
        s->AddSupportedRate(r);
    s->AddSupportedFormat(kFormatS16);
    if (withFloat)
        s->AddSupportedFormat(kFormatFLT);
    s->setPassthrough(passthrough);
    return s;
}

inline AudioSettings Stream(AudioFormat format, int channels, int rate,
                            int codec = 0, bool passthru = false,
                            int upmixer = 0, int profile = 0)
{
    return AudioSettings(format, channels, codec, rate, passthru, upmixer,
                         profile);
}

// The constructor settings of an output on a named test device.
inline AudioSettings Open(int upmixer = 0)
{
    return AudioSettings("TestDevice", "TestDevice", kFormatNone, -1, 0, -1,
                         kSourceVideo, false, false, upmixer, nullptr);
}
} // namespace audiotest

#endif // ZORV_TEST_TESTAUDIOOUTPUT_H
