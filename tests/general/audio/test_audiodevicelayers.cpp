#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <QFile>

#include "audio/audiooutputdx.h"
#include "audio/audiooutputwin.h"
#include "devicelayerfixture.h"
#include "tempdir.h"

using namespace audiotest;
using namespace winaudio;

namespace
{
// ALSA's "file" PCM: what it is given goes to a file, over the "null" PCM,
// so no sound hardware is involved.
QString FilePcm(const QString &path)
{
    return QString("file:FILE=%1,FORMAT=raw").arg(path);
}

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<int16_t> Samples(const QByteArray &bytes)
{
    std::vector<int16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.constData(), out.size() * 2);
    return out;
}

// Feeds one second of the ramp to an output and waits until the engine
// has handed all of it to the device.
QByteArray PlaySecond(AudioOutput &out, int channels,
                      const std::function<bool()> &handedOver)
{
    QByteArray sent;
    for (int b = 0; b < 10; ++b)
    {
        std::vector<int16_t> pcm = Ramp(4800, channels, b * 4800);
        sent += Bytes(pcm);
        EXPECT_TRUE(out.AddData(pcm.data(), 4800 * 2 * channels, b * 100, 4800));
    }
    EXPECT_TRUE(DeviceLayerTest::WaitUntil(handedOver));
    return sent;
}

void WaveDone(HWAVEOUT, uint32_t msg, uintptr_t instance, uintptr_t, uintptr_t)
{
    if (msg == WOM_DONE)
        reinterpret_cast<std::atomic<int> *>(instance)->fetch_add(1);
}
} // namespace

TEST(AudioDeviceLayers, WaveChannelsInAlsaOrder)
{
    const struct
    {
        int channels;
        std::vector<int> order;
    } cases[] = {
        {2, {0, 1}},
        {4, {0, 1, 2, 3}},
        {5, {0, 1, 4, 2, 3}},
        {6, {0, 1, 4, 5, 2, 3}},
        {8, {0, 1, 4, 5, 2, 3, 6, 7}},
    };
    for (const auto &c : cases)
    {
        std::vector<int> order;
        for (int slot = 0; slot < c.channels; ++slot)
            order.push_back(WaveToAlsaChannel(c.channels, slot));
        EXPECT_EQ(order, c.order) << c.channels;
    }
}

class AudioAlsa : public DeviceLayerTest
{
  protected:
    void SetUp() override
    {
        DeviceLayerTest::SetUp();
        Set("AlwaysProcessAudio", 0);
        Set("MaxChannels", 6);
        ASSERT_TRUE(m_dir.IsValid());
        m_file = m_dir.FilePath("played.raw");
    }

    TempDir m_dir;
    QString m_file;
};

TEST_F(AudioAlsa, WaveOutputPlaysThroughAlsa)
{
    const struct
    {
        int volume;
        double gain;
    } volumes[] = {
        {100, 1.0},
        {25, 0.25},
    };
    for (const auto &v : volumes)
    {
        SCOPED_TRACE(v.gain);
        WaveOutDriver::SetPcmName(FilePcm(m_file));
        QByteArray sent;
        {
            auto out = std::make_unique<AudioOutputWin>(AudioSettings("Windows:", "auto"));
            out->Reconfigure(Stream(kFormatS16, 2, 48000));
            ASSERT_TRUE(out->GetError().isEmpty());
            out->SetVolumeChannel(0, v.volume);
            out->SetVolumeChannel(1, v.volume);
            sent = PlaySecond(*out, 2, [&] { return out->GetAudiotime() == 1000; });
        }
        const QByteArray played = ReadAll(m_file);
        ASSERT_EQ(played.size(), sent.size());
        if (v.gain == 1.0)
        {
            EXPECT_EQ(played, sent);
            continue;
        }
        const std::vector<int16_t> in = Samples(sent);
        const std::vector<int16_t> outS = Samples(played);
        int off = 0;
        for (size_t i = 0; i < in.size(); ++i)
            off += std::abs(outS[i] - in[i] * v.gain) > 1.0 ? 1 : 0;
        EXPECT_EQ(off, 0);
    }
}

TEST_F(AudioAlsa, SixChannelsGoInAlsaOrder)
{
    WaveOutDriver::SetPcmName(FilePcm(m_file));
    QByteArray sent;
    {
        auto out = std::make_unique<AudioOutputWin>(AudioSettings("Windows:", "auto"));
        out->Reconfigure(Stream(kFormatS16, 6, 48000));
        ASSERT_TRUE(out->GetError().isEmpty());
        sent = PlaySecond(*out, 6, [&] { return out->GetAudiotime() == 1000; });
    }
    const std::vector<int16_t> in = Samples(sent);
    const std::vector<int16_t> got = Samples(ReadAll(m_file));
    ASSERT_EQ(got.size(), in.size());
    const int order[6] = {0, 1, 4, 5, 2, 3};
    int off = 0;
    for (size_t f = 0; f < in.size() / 6; ++f)
        for (int slot = 0; slot < 6; ++slot)
            off += got[f * 6 + slot] != in[f * 6 + order[slot]] ? 1 : 0;
    EXPECT_EQ(off, 0);
}

TEST_F(AudioAlsa, DirectSoundOutputPlaysThroughAlsa)
{
    SetSoundDevicesForTesting({{"File", FilePcm(m_file)}});
    for (int volume : {100, 50})
    {
        SCOPED_TRACE(volume);
        QByteArray sent;
        {
            auto out = std::make_unique<AudioOutputDX>(AudioSettings("DirectX:File", "auto"));
            out->Reconfigure(Stream(kFormatS16, 2, 48000));
            ASSERT_TRUE(out->GetError().isEmpty());
            out->SetVolumeChannel(0, volume);
            // The buffer's four fragments count as queued until the end.
            sent = PlaySecond(*out, 2, [&] { return out->GetAudiotime() == 800; });
        }
        const QByteArray played = ReadAll(m_file);
        ASSERT_EQ(played.size(), sent.size());
        if (volume == 100)
        {
            EXPECT_EQ(played, sent);
            continue;
        }
        const double gain = std::pow(10.0, -602 / 2000.0);
        const std::vector<int16_t> in = Samples(sent);
        const std::vector<int16_t> outS = Samples(played);
        int off = 0;
        for (size_t i = 0; i < in.size(); ++i)
            off += std::abs(outS[i] - in[i] * gain) > 1.0 ? 1 : 0;
        EXPECT_EQ(off, 0);
    }
}

TEST_F(AudioAlsa, PassthroughBurstsGoUnchanged)
{
    WaveOutDriver::SetPcmName(FilePcm(m_file));
    waveOutSetVolume(WAVE_MAPPER, 0x10001000U);

    WAVEFORMATEXTENSIBLE wf = DescribeWaveFormat(kFormatS16, 2, 48000, 4, true);
    std::atomic<int> done {0};
    HWAVEOUT device = nullptr;
    ASSERT_EQ(waveOutOpen(&device, WAVE_MAPPER, &wf.Format,
                          reinterpret_cast<uintptr_t>(&WaveDone),
                          reinterpret_cast<uintptr_t>(&done), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);

    QByteArray burst(6144, 0);
    for (int i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<char>((i * 37) ^ 0x5A);
    WAVEHDR header {};
    header.lpData = burst.data();
    header.dwBufferLength = static_cast<uint32_t>(burst.size());
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_TRUE(WaitUntil([&] { return done.load() == 1; }));
    EXPECT_TRUE(header.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof(header)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    EXPECT_EQ(ReadAll(m_file), burst);
}

TEST_F(AudioAlsa, PcmThatDoesNotOpenFallsBackToTheClock)
{
    // The warning comes once per PCM name in a process.
    static int s_run = 0;
    const QString name = QString("zorv-test-missing-pcm-%1").arg(++s_run);
    WaveOutDriver::SetPcmName(name);
    AudioLog log;
    auto out = std::make_unique<AudioOutputWin>(AudioSettings("Windows:", "auto"));
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    EXPECT_TRUE(out->GetError().isEmpty());
    std::vector<int16_t> pcm = Ramp(4800, 2);
    ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 4, 0, 4800));
    EXPECT_TRUE(StepUntil([&] { return Tapped() == Bytes(pcm); }));
    const QString text = log.Collect();
    EXPECT_EQ(text.count(QString("No sound device at ALSA PCM '%1'").arg(name)), 1);
    // ALSA's own complaint went to the log too, not to standard error.
    EXPECT_TRUE(text.contains("ALSA: "));
}
