#ifndef ZORV_TEST_DEVICELAYERFIXTURE_H
#define ZORV_TEST_DEVICELAYERFIXTURE_H

// The wave and DirectSound layers under test: the device clock is the
// tests' own, what the clock plays is collected, and every layer looks
// for an ALSA PCM that does not exist, so that nothing depends on a sound
// card. Tests that want ALSA point a layer at its "file" PCM.

#include <functional>

#include <QByteArray>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include "audio/audiodeviceclock_p.h"
#include "audio/audiodevicesink_p.h"
#include "audio/directsound_p.h"
#include "audio/waveout_p.h"
#include "audioenginefixture.h"

namespace audiotest
{
constexpr const char kNoPcm[] = "zorv-test-no-such-pcm";

class DeviceLayerTest : public AudioEngineTest
{
  protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        if (IsSkipped())
            return;
        AudioDeviceClock::UseTestClock(true);
        AudioDeviceSink::SetTapForTesting([this](const uint8_t *data, int len) {
            QMutexLocker locker(&m_tapLock);
            m_tapped.append(reinterpret_cast<const char *>(data), len);
        });
        winaudio::WaveOutDriver::SetPcmName(kNoPcm);
        winaudio::SetPrimaryPcmForTesting(kNoPcm);
        winaudio::SetSoundDevicesForTesting({});
        winaudio::waveOutSetVolume(winaudio::WAVE_MAPPER, 0xFFFFFFFFU);
    }

    void TearDown() override
    {
        AudioDeviceSink::SetTapForTesting(nullptr);
        AudioDeviceClock::UseTestClock(false);
        winaudio::WaveOutDriver::Install(nullptr);
        winaudio::WaveOutDriver::SetPcmName(QString());
        winaudio::ClearSoundDevicesForTesting();
        winaudio::RegisterBuiltinLibraries();
        winaudio::waveOutSetVolume(winaudio::WAVE_MAPPER, 0xFFFFFFFFU);
        AudioEngineTest::TearDown();
    }

    QByteArray Tapped()
    {
        QMutexLocker locker(&m_tapLock);
        return m_tapped;
    }

  public:
    // Polls until done() holds, for at most 10 s of real time.
    static bool WaitUntil(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done())
        {
            if (timer.elapsed() > 10000)
                return false;
            QThread::msleep(2);
        }
        return true;
    }

  protected:
    // Steps the device clock 5 ms at a time until done() holds (bounded).
    // Each step gives the layers pauseMs of real time to catch up.
    static bool StepUntil(const std::function<bool()> &done, int pauseMs = 1)
    {
        for (int i = 0; i < 5000 && !done(); ++i)
        {
            AudioDeviceClock::Advance(5000);
            QThread::msleep(static_cast<unsigned long>(pauseMs));
        }
        return done();
    }

  private:
    QMutex     m_tapLock;
    QByteArray m_tapped;
};

// 16-bit frames as bytes.
inline QByteArray Bytes(const std::vector<int16_t> &pcm)
{
    return QByteArray(reinterpret_cast<const char *>(pcm.data()),
                      static_cast<int>(pcm.size() * sizeof(int16_t)));
}
} // namespace audiotest

#endif // ZORV_TEST_DEVICELAYERFIXTURE_H
