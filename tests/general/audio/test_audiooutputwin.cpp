#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "audio/audiooutputwin.h"
#include "devicelayerfixture.h"

using namespace audiotest;
using namespace winaudio;

namespace
{
// The back-end with its device operations in reach.
class WinProbe : public AudioOutputWin
{
  public:
    using AudioOutputWin::AudioOutputWin;
    using AudioOutputWin::GetBufferedOnSoundcard;
    using AudioOutputWin::ReleaseDevice;
    using AudioOutputWin::WriteAudio;
    int Fragment() const { return m_fragmentSize; }
    long DeviceBuffer() const { return m_soundcardBufferSize; }
    bool Configured() const { return m_configureSucceeded.load() != 0; }
};

// The built-in driver, with the calls a test wants to fail and the last
// format description it was opened with.
class FaultyDriver : public WaveOutDriver
{
  public:
    MMRESULT Open(HWAVEOUT *device, uint32_t id, const WAVEFORMATEX *format,
                  uintptr_t callback, uintptr_t instance, uint32_t flags) override
    {
        if (format)
        {
            std::memcpy(&opened, format,
                        format->cbSize >= 22 ? sizeof(WAVEFORMATEXTENSIBLE)
                                             : sizeof(WAVEFORMATEX));
        }
        if (openResult != MMSYSERR_NOERROR)
            return openResult;
        return WaveOutDriver::Open(device, id, format, callback, instance, flags);
    }
    MMRESULT PrepareHeader(HWAVEOUT device, WAVEHDR *header, uint32_t size) override
    {
        if (failPrepares > 0)
        {
            --failPrepares;
            return MMSYSERR_INVALPARAM;
        }
        return WaveOutDriver::PrepareHeader(device, header, size);
    }
    MMRESULT GetVolume(uint32_t id, uint32_t *volume) override
    {
        if (failVolumeReads)
            return MMSYSERR_ERROR;
        return WaveOutDriver::GetVolume(id, volume);
    }

    WAVEFORMATEXTENSIBLE opened {};
    MMRESULT openResult {MMSYSERR_NOERROR};
    std::atomic<int> failPrepares {0};
    bool failVolumeReads {false};
};

AudioSettings Devices()
{
    return AudioSettings("Windows:", "auto");
}
} // namespace

class AudioWin : public DeviceLayerTest
{
  protected:
    void SetUp() override
    {
        DeviceLayerTest::SetUp();
        Set("AlwaysProcessAudio", 0);
        Set("MaxChannels", 6);
        WaveOutDriver::Install(&m_driver);
    }

    FaultyDriver m_driver;
};

TEST_F(AudioWin, FragmentSizesAndFormatDescriptions)
{
    const struct
    {
        AudioFormat format;
        int channels;
        int rate;
        int fragment;
        uint16_t tag;
        uint16_t cbSize;
        uint16_t subTag;
    } cases[] = {
        {kFormatS16, 2, 48000, 9600, WAVE_FORMAT_PCM, 0, WAVE_FORMAT_PCM},
        {kFormatS16, 6, 44100, 26460, WAVE_FORMAT_EXTENSIBLE, 22, WAVE_FORMAT_PCM},
        {kFormatFLT, 2, 48000, 19200, WAVE_FORMAT_IEEE_FLOAT, 0,
         WAVE_FORMAT_IEEE_FLOAT},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.fragment);
        AudioLog log;
        auto out = std::make_unique<WinProbe>(Devices());
        out->Reconfigure(Stream(c.format, c.channels, c.rate));
        ASSERT_TRUE(out->Configured()) << out->GetError().toStdString();
        EXPECT_EQ(out->Fragment(), c.fragment);
        EXPECT_EQ(out->DeviceBuffer(), 4 * c.fragment);
        EXPECT_TRUE(log.Collect().contains(
            QString("Buffering 4 fragments of %1 bytes each, total: %2 bytes")
                .arg(c.fragment)
                .arg(4 * c.fragment)));

        const WAVEFORMATEXTENSIBLE &wf = m_driver.opened;
        EXPECT_EQ(wf.Format.wFormatTag, c.tag);
        EXPECT_EQ(wf.Format.cbSize, c.cbSize);
        EXPECT_EQ(wf.Format.nChannels, c.channels);
        EXPECT_EQ(wf.Format.nSamplesPerSec, static_cast<uint32_t>(c.rate));
        EXPECT_EQ(wf.Format.nAvgBytesPerSec, static_cast<uint32_t>(c.fragment * 20));
        if (c.cbSize == 22)
        {
            EXPECT_EQ(wf.dwChannelMask, 0x3FU);
            EXPECT_TRUE(wf.SubFormat == FormatTagGuid(c.subTag));
            EXPECT_EQ(wf.Samples.wValidBitsPerSample, 16);
        }
    }
}

TEST(AudioWaveFormat, DescriptionsForEveryOutput)
{
    const struct
    {
        AudioFormat format;
        int channels;
        int bpf;
        bool spdif;
        uint16_t tag;
        uint16_t bits;
        uint16_t valid;
        uint16_t sub;
    } cases[] = {
        {kFormatFLT, 2, 8, false, 0x0003, 32, 32, 0x0003},
        {kFormatS16, 6, 12, false, 0xFFFE, 16, 16, 0x0001},
        {kFormatS24, 2, 8, false, 0x0001, 32, 24, 0x0001},
        {kFormatS16, 2, 4, true, 0x0092, 16, 16, 0x0092},
        {kFormatS16, 8, 16, true, 0xFFFE, 16, 16, 0x0092},
        {kFormatFLT, 6, 24, false, 0xFFFE, 32, 32, 0x0003},
    };
    for (const auto &c : cases)
    {
        const WAVEFORMATEXTENSIBLE wf =
            DescribeWaveFormat(c.format, c.channels, 48000, c.bpf, c.spdif);
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(wf.Format.wFormatTag, c.tag);
        EXPECT_EQ(wf.Format.wBitsPerSample, c.bits);
        EXPECT_EQ(wf.Samples.wValidBitsPerSample, c.valid);
        EXPECT_EQ(wf.Format.cbSize, c.channels > 2 ? 22 : 0);
        EXPECT_EQ(wf.dwChannelMask, 0x3FU);
        EXPECT_TRUE(wf.SubFormat == FormatTagGuid(c.sub));
        EXPECT_EQ(wf.Format.nBlockAlign, c.bpf);
        // The layer takes every description the back-ends make.
        DevicePcmFormat pcm;
        EXPECT_TRUE(WaveFormatToPcm(&wf.Format, pcm));
        EXPECT_EQ(pcm.passthrough, c.spdif);
    }
    // KSDATAFORMAT_SUBTYPE_PCM.
    const GUID pcm = FormatTagGuid(1);
    EXPECT_EQ(pcm.Data1, 1U);
    EXPECT_EQ(pcm.Data3, 0x10);
    EXPECT_EQ(pcm.Data4[7], 0x71);
}

TEST_F(AudioWin, RefusedOpensLeaveTheEngineUnconfigured)
{
    const struct
    {
        MMRESULT result;
        const char *text;
    } cases[] = {
        {WAVERR_BADFORMAT, "Unable to set audio output parameters 48000"},
        {MMSYSERR_BADDEVICEID, "Unable to open the wave output device (error 2)"},
    };
    for (const auto &c : cases)
    {
        m_driver.openResult = c.result;
        AudioLog log;
        auto out = std::make_unique<WinProbe>(Devices());
        out->Reconfigure(Stream(kFormatS16, 2, 48000));
        EXPECT_FALSE(out->Configured());
        EXPECT_EQ(out->GetError(), c.text);
        std::vector<int16_t> pcm(960);
        EXPECT_FALSE(out->AddData(pcm.data(), 1920, 0, 0));
        const QString text = log.Collect();
        EXPECT_TRUE(text.contains(QString("AudioOutput Error: ") + c.text));
        EXPECT_TRUE(text.contains("Aborting reconfigure"));
    }
}

TEST_F(AudioWin, FifthWriteWaitsForTwoReturnedFragments)
{
    auto out = std::make_unique<WinProbe>(Devices());
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    ASSERT_TRUE(out->Configured());
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 0);

    std::vector<unsigned char> frag(9600, 0x11);
    for (int i = 0; i < 4; ++i)
        out->WriteAudio(frag.data(), 9600);
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 4 * 9600);
    // An empty write neither counts nor waits.
    out->WriteAudio(frag.data(), 0);
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 4 * 9600);

    std::atomic<bool> done {false};
    std::thread writer([&] {
        out->WriteAudio(frag.data(), 9600);
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return out->GetBufferedOnSoundcard() == 5 * 9600; }));

    // One fragment back (in 5 ms steps, so that no second one follows):
    // four pending, the event stays clear.
    ASSERT_TRUE(StepUntil([&] { return out->GetBufferedOnSoundcard() == 4 * 9600; }, 10));
    QThread::msleep(250);
    EXPECT_FALSE(done.load());
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 4 * 9600);

    ASSERT_TRUE(StepUntil([&] { return done.load(); }));
    writer.join();
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 3 * 9600);

    // A close returns every header. The clock steps may run a little into
    // the third fragment before the writer wakes, never through it.
    out->ReleaseDevice();
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 0);
    const QByteArray tapped = Tapped();
    EXPECT_GE(tapped.size(), 2 * 9600);
    EXPECT_LT(tapped.size(), 3 * 9600);
    EXPECT_EQ(tapped, QByteArray(tapped.size(), 0x11));
}

TEST_F(AudioWin, HeaderThatFailsToPrepareIsNotCountedOrPlayed)
{
    auto out = std::make_unique<WinProbe>(Devices());
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    ASSERT_TRUE(out->Configured());

    AudioLog log;
    std::vector<unsigned char> lost(9600, 0xEE);
    m_driver.failPrepares = 1;
    out->WriteAudio(lost.data(), 9600);
    EXPECT_TRUE(log.Collect().contains("AOWin: WriteAudio: failed to prepare header"));
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 0);

    // Five more writes go through: the lost one holds no place.
    QByteArray expected;
    std::thread writer([&] {
        for (int i = 0; i < 5; ++i)
        {
            std::vector<unsigned char> frag(9600, static_cast<unsigned char>(i));
            out->WriteAudio(frag.data(), 9600);
        }
    });
    for (int i = 0; i < 5; ++i)
        expected += QByteArray(9600, static_cast<char>(i));
    EXPECT_TRUE(StepUntil([&] { return Tapped().size() >= expected.size(); }));
    writer.join();
    EXPECT_EQ(Tapped(), expected);
}

TEST_F(AudioWin, MapperVolumeWord)
{
    auto out = std::make_unique<WinProbe>(Devices());

    waveOutSetVolume(WAVE_MAPPER, (32767U << 16) | 0xFFFFU);
    EXPECT_EQ(out->GetVolumeChannel(1), 50);
    EXPECT_EQ(out->GetVolumeChannel(0), 100);

    out->SetVolumeChannel(0, 100);
    uint32_t word = 0;
    waveOutGetVolume(WAVE_MAPPER, &word);
    EXPECT_EQ(word, (32767U << 16) | 65500U);

    {
        AudioLog log;
        out->SetVolumeChannel(2, 40);
        EXPECT_TRUE(log.Collect().contains("AOWin: Windows volume only supports stereo!"));
    }
    waveOutGetVolume(WAVE_MAPPER, &word);
    EXPECT_EQ(word, (26200U << 16) | 65500U);

    // An unreadable mapper reads as full volume and is written whole.
    m_driver.failVolumeReads = true;
    EXPECT_EQ(out->GetVolumeChannel(0), 100);
    out->SetVolumeChannel(0, 10);
    m_driver.failVolumeReads = false;
    waveOutGetVolume(WAVE_MAPPER, &word);
    EXPECT_EQ(word, (6550U << 16) | 6550U);
}

TEST_F(AudioWin, EngineAudioReachesTheDeviceInOrder)
{
    auto out = std::make_unique<WinProbe>(Devices());
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    ASSERT_TRUE(out->Configured());

    // One second in ten blocks.
    QByteArray expected;
    for (int b = 0; b < 10; ++b)
    {
        std::vector<int16_t> pcm = Ramp(4800, 2, b * 4800);
        expected += Bytes(pcm);
        ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 4, b * 100, 4800));
    }

    int64_t half = -1;
    EXPECT_TRUE(StepUntil([&] {
        if (half < 0 && Tapped().size() >= expected.size() / 2)
            half = out->GetAudiotime();
        return Tapped().size() >= expected.size() && out->GetAudiotime() == 1000;
    }));
    EXPECT_EQ(Tapped(), expected);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 1000);
}
