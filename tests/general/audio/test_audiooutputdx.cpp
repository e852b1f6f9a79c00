#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <QMutex>
#include <QMutexLocker>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "audio/audiooutputdx.h"
#include "devicelayerfixture.h"

using namespace audiotest;
using namespace winaudio;

namespace
{
class DXProbe : public AudioOutputDX
{
  public:
    using AudioOutputDX::AudioOutputDX;
    using AudioOutputDX::GetBufferedOnSoundcard;
    using AudioOutputDX::WriteAudio;
    bool Configured() const { return m_configureSucceeded.load() != 0; }
    QString Passthru() const { return m_passthruDevice; }
    bool Discrete() const { return m_discreteDigital; }
    void RequestKill() { m_killAudio = true; }
};

// A sound device of the tests' own, put in the library registry in place
// of the layer's: its buffer's cursors stand where the test puts them.
struct FakeState
{
    QMutex   lock;
    uint32_t play {0};
    uint32_t write {0};
    std::vector<uint32_t> lockOffsets;
    QByteArray written;
    int      lostLocks {0};
    int      lostPlays {0};
    int      restores {0};
    int      plays {0};
    int32_t  volume {0};
    int      volumeWrites {0};
    // Result of each buffer creation: hardware, then software.
    HRESULT  hardwareResult {DSERR_INVALIDCALL};
    HRESULT  softwareResult {DS_OK};
    std::vector<uint32_t> createFlags;
    WAVEFORMATEXTENSIBLE format {};
};

FakeState *g_fake = nullptr;

class FakeBuffer : public IDirectSoundBuffer
{
  public:
    explicit FakeBuffer(uint32_t size) : m_ring(size, 0) {}

    HRESULT GetCurrentPosition(uint32_t *play, uint32_t *write) override
    {
        QMutexLocker locker(&g_fake->lock);
        if (play)
            *play = g_fake->play;
        if (write)
            *write = g_fake->write;
        return DS_OK;
    }
    HRESULT Lock(uint32_t offset, uint32_t bytes, void **r1, uint32_t *b1,
                 void **r2, uint32_t *b2, uint32_t /*flags*/) override
    {
        QMutexLocker locker(&g_fake->lock);
        if (g_fake->lostLocks > 0)
        {
            --g_fake->lostLocks;
            return DSERR_BUFFERLOST;
        }
        g_fake->lockOffsets.push_back(offset);
        const auto size = static_cast<uint32_t>(m_ring.size());
        *b1 = std::min(bytes, size - offset);
        *r1 = m_ring.data() + offset;
        *b2 = bytes - *b1;
        *r2 = *b2 ? m_ring.data() : nullptr;
        return DS_OK;
    }
    HRESULT Unlock(void *r1, uint32_t b1, void *r2, uint32_t b2) override
    {
        QMutexLocker locker(&g_fake->lock);
        g_fake->written.append(static_cast<const char *>(r1), static_cast<int>(b1));
        if (r2)
            g_fake->written.append(static_cast<const char *>(r2), static_cast<int>(b2));
        return DS_OK;
    }
    HRESULT Play(uint32_t, uint32_t, uint32_t) override
    {
        QMutexLocker locker(&g_fake->lock);
        if (g_fake->lostPlays > 0)
        {
            --g_fake->lostPlays;
            return DSERR_BUFFERLOST;
        }
        ++g_fake->plays;
        return DS_OK;
    }
    HRESULT Stop() override { return DS_OK; }
    HRESULT SetCurrentPosition(uint32_t) override { return DS_OK; }
    HRESULT Restore() override
    {
        QMutexLocker locker(&g_fake->lock);
        ++g_fake->restores;
        return DS_OK;
    }
    HRESULT GetVolume(int32_t *volume) override
    {
        QMutexLocker locker(&g_fake->lock);
        *volume = g_fake->volume;
        return DS_OK;
    }
    HRESULT SetVolume(int32_t volume) override
    {
        QMutexLocker locker(&g_fake->lock);
        g_fake->volume = volume;
        ++g_fake->volumeWrites;
        return DS_OK;
    }
    uint32_t Release() override
    {
        delete this;
        return 0;
    }

  private:
    ~FakeBuffer() override = default;
    std::vector<uint8_t> m_ring;
};

class FakeDevice : public IDirectSound
{
  public:
    HRESULT SetCooperativeLevel(HWND, uint32_t) override { return DS_OK; }
    HRESULT GetCaps(DSCAPS *caps) override
    {
        caps->dwFlags = DSCAPS_PRIMARY16BIT;
        caps->dwMinSecondarySampleRate = 100000;
        caps->dwMaxSecondarySampleRate = 1000;
        return DS_OK;
    }
    HRESULT CreateSoundBuffer(const DSBUFFERDESC *desc, IDirectSoundBuffer **buffer,
                              void *) override
    {
        QMutexLocker locker(&g_fake->lock);
        g_fake->createFlags.push_back(desc->dwFlags);
        g_fake->format = *desc->lpwfxFormat;
        const HRESULT r = (desc->dwFlags & DSBCAPS_LOCHARDWARE)
                              ? g_fake->hardwareResult
                              : g_fake->softwareResult;
        if (r < 0)
            return r;
        *buffer = new FakeBuffer(desc->dwBufferBytes);
        return DS_OK;
    }
    uint32_t Release() override
    {
        delete this;
        return 0;
    }

  private:
    ~FakeDevice() override = default;
};

HRESULT FakeCreate(const GUID *, IDirectSound **object, void *)
{
    *object = new FakeDevice;
    return DS_OK;
}

// 48 kHz 16-bit stereo on the given device, the engine told what the
// device takes so that nothing is probed.
AudioSettings OpenOn(const QString &device, AudioFormat format = kFormatS16,
                     int channels = 2)
{
    auto caps = Caps({2, 6});
    return AudioSettings(device, "auto", format, channels, 0, 48000,
                         kSourceUnknown, false, false, 0, caps.get());
}
} // namespace

class AudioDX : public DeviceLayerTest
{
  protected:
    void SetUp() override
    {
        DeviceLayerTest::SetUp();
        Set("AlwaysProcessAudio", 0);
        Set("MaxChannels", 6);
    }
    void TearDown() override
    {
        g_fake = nullptr;
        DeviceLayerTest::TearDown();
    }

    void UseFake()
    {
        g_fake = &m_fake;
        QHash<QString, void *> entries;
        entries["DirectSoundEnumerateA"] =
            reinterpret_cast<void *>(&BuiltinDirectSoundEnumerateA);
        entries["DirectSoundCreate"] = reinterpret_cast<void *>(&FakeCreate);
        RegisterLibrary("dsound.dll", entries);
    }

    void Cursors(uint32_t play, uint32_t write)
    {
        QMutexLocker locker(&m_fake.lock);
        m_fake.play = play;
        m_fake.write = write;
    }
    std::vector<uint32_t> Locks()
    {
        QMutexLocker locker(&m_fake.lock);
        return m_fake.lockOffsets;
    }

    FakeState m_fake;
};

TEST_F(AudioDX, DeviceChoice)
{
    SetSoundDevicesForTesting({{"Speakers (USB)", kNoPcm},
                               {"speakers (usb) second", kNoPcm},
                               {"HDMI", kNoPcm}});
    const struct
    {
        const char *name;
        const char *chosen;
    } cases[] = {
        {"DirectX:SPEAKERS (usb)", "Using device 1:Speakers (USB)"},
        {"DirectX:2", "Using device 2:speakers (usb) second"},
        {"DirectX:", "Using device 0:Primary Sound Driver"},
        {"DirectX:Headphones", "Using device 0:Primary Sound Driver"},
    };
    for (const auto &c : cases)
    {
        AudioLog log;
        auto out = std::make_unique<DXProbe>(AudioSettings(c.name, "auto"));
        const QString text = log.Collect();
        EXPECT_TRUE(text.contains(QString("AODX: ") + c.chosen)) << c.name;
        EXPECT_TRUE(text.contains("AODX: Device 0:Primary Sound Driver"));
        EXPECT_TRUE(text.contains("AODX: Initialised DirectSound"));
    }

    std::unique_ptr<QMap<int, QString>> devices(AudioOutputDX::EnumerateDevices());
    EXPECT_EQ(devices->values(),
              QStringList({"Primary Sound Driver", "Speakers (USB)",
                           "speakers (usb) second", "HDMI"}));
}

TEST_F(AudioDX, MissingLibraryFailsTheOpen)
{
    UnregisterLibrary("DSOUND.DLL");
    AudioLog log;
    auto out = std::make_unique<DXProbe>(OpenOn("DirectX:"));
    EXPECT_FALSE(out->Configured());
    EXPECT_EQ(out->GetError(), "DirectSound initialization failed");
    const QString text = log.Collect();
    const int missing = text.indexOf("AODX: Cannot open DSOUND.DLL");
    EXPECT_GE(missing, 0);
    EXPECT_GT(text.indexOf("DirectSound initialization failed"), missing);
    std::unique_ptr<QMap<int, QString>> devices(AudioOutputDX::EnumerateDevices());
    EXPECT_TRUE(devices->isEmpty());
}

TEST_F(AudioDX, PassthroughDeviceRule)
{
    const struct
    {
        const char *passthru;
        const char *kept;
        bool discrete;
    } cases[] = {
        {"auto", "DirectX:Main", false},
        {"DEFAULT", "DirectX:Main", false},
        {"Auto", "Auto", true},
        {"DirectX:HDMI", "DirectX:HDMI", true},
    };
    for (const auto &c : cases)
    {
        auto out = std::make_unique<DXProbe>(AudioSettings("DirectX:Main", c.passthru));
        EXPECT_EQ(out->Passthru(), c.kept) << c.passthru;
        EXPECT_EQ(out->Discrete(), c.discrete) << c.passthru;
    }
}

TEST_F(AudioDX, BufferCreation)
{
    UseFake();
    {
        AudioLog log;
        auto out = std::make_unique<DXProbe>(OpenOn("DirectX:", kFormatFLT, 6));
        EXPECT_TRUE(out->Configured());
        EXPECT_TRUE(log.Collect().contains("AODX: Using software mixer"));
        ASSERT_EQ(m_fake.createFlags.size(), 2U);
        EXPECT_EQ(m_fake.createFlags[0], 0x18004U | DSBCAPS_CTRLVOLUME);
        EXPECT_EQ(m_fake.createFlags[1], 0x18000U | DSBCAPS_CTRLVOLUME);
        EXPECT_EQ(m_fake.format.Format.wFormatTag, WAVE_FORMAT_EXTENSIBLE);
        EXPECT_EQ(m_fake.format.dwChannelMask, 0x3FU);
        EXPECT_TRUE(m_fake.format.SubFormat == FormatTagGuid(WAVE_FORMAT_IEEE_FLOAT));
    }

    const struct
    {
        HRESULT result;
        const char *text;
    } refusals[] = {
        {E_NOTIMPL, "Unsupported format for device 0:Primary Sound Driver"},
        {DSERR_INVALIDPARAM, "Failed to create DS buffer 0x80070057"},
    };
    for (const auto &r : refusals)
    {
        m_fake.softwareResult = r.result;
        auto out = std::make_unique<DXProbe>(OpenOn("DirectX:"));
        EXPECT_FALSE(out->Configured());
        EXPECT_EQ(out->GetError(), r.text);
    }
}

TEST_F(AudioDX, PassthroughBufferHasNoVolume)
{
    UseFake();
    Set("AC3PassThru", 1);
    auto out = std::make_unique<DXProbe>(AudioSettings("DirectX:", "auto"));
    out->Reconfigure(Stream(kFormatS16, 2, 48000, AV_CODEC_ID_AC3, true));
    ASSERT_TRUE(out->Configured()) << out->GetError().toStdString();
    EXPECT_EQ(m_fake.format.Format.wFormatTag, WAVE_FORMAT_DOLBY_AC3_SPDIF);
    EXPECT_EQ(m_fake.createFlags.back() & DSBCAPS_CTRLVOLUME, 0U);
    out->SetVolumeChannel(0, 50);
    EXPECT_EQ(out->GetVolumeChannel(0), 100);
    EXPECT_EQ(m_fake.volumeWrites, 0);
}

TEST_F(AudioDX, Volume)
{
    UseFake();
    // No buffer yet: full volume, nothing written.
    auto idle = std::make_unique<DXProbe>(AudioSettings("DirectX:", "auto"));
    idle->SetVolumeChannel(0, 30);
    EXPECT_EQ(idle->GetVolumeChannel(0), 100);
    EXPECT_EQ(m_fake.volumeWrites, 0);

    auto out = std::make_unique<DXProbe>(OpenOn("DirectX:"));
    ASSERT_TRUE(out->Configured());
    const int written = m_fake.volumeWrites;
    out->SetVolumeChannel(0, 50);
    EXPECT_EQ(m_fake.volume, -602);
    EXPECT_EQ(out->GetVolumeChannel(1), 50);
    out->SetVolumeChannel(0, 0);
    EXPECT_EQ(m_fake.volume, -10000);
    out->SetVolumeChannel(0, 100);
    EXPECT_EQ(m_fake.volume, 0);
    EXPECT_EQ(out->GetVolumeChannel(0), 100);
    EXPECT_EQ(m_fake.volumeWrites, written + 3);
}

TEST_F(AudioDX, FillSkipsTheCommittedRegion)
{
    UseFake();
    auto out = std::make_unique<DXProbe>(OpenOn("DirectX:"));
    ASSERT_TRUE(out->Configured());
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 0);

    std::vector<unsigned char> frag(9600, 0x22);
    out->WriteAudio(frag.data(), 1000);
    EXPECT_EQ(m_fake.plays, 1);

    // C 1000 lies in [P 500, W 3000): one underrun, written at 10600.
    Cursors(500, 3000);
    {
        AudioLog log;
        out->WriteAudio(frag.data(), 9600);
        EXPECT_EQ(log.Collect().count("AODX: buffer underrun"), 1);
    }
    EXPECT_EQ(Locks(), std::vector<uint32_t>({0, 10600}));

    // A write cursor on the play cursor counts as a full buffer.
    Cursors(20200, 20200);
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 38400);
    Cursors(10600, 20200);
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 9600);
}

TEST_F(AudioDX, FillWaitsForRoomUntilKilledOrStalled)
{
    UseFake();
    std::vector<unsigned char> frag(9600, 0x33);
    {
        auto out = std::make_unique<DXProbe>(OpenOn("DirectX:"));
        ASSERT_TRUE(out->Configured());
        out->WriteAudio(frag.data(), 800);
        out->WriteAudio(frag.data(), 9600);
        out->WriteAudio(frag.data(), 9600);

        // C 20000 with P 9600 and W 12000: room up to the end and round.
        Cursors(9600, 12000);
        out->WriteAudio(frag.data(), 9600);
        out->WriteAudio(frag.data(), 8800);
        EXPECT_EQ(Locks(), std::vector<uint32_t>({0, 800, 10400, 20000, 29600}));

        // C 0: 9600 bytes would reach P.
        std::atomic<bool> done {false};
        std::thread writer([&] {
            out->WriteAudio(frag.data(), 9600);
            done = true;
        });
        QThread::msleep(200);
        EXPECT_FALSE(done.load());
        EXPECT_EQ(Locks().size(), 5U);
        Cursors(10000, 12000);
        ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
        writer.join();
        EXPECT_EQ(Locks().back(), 0U);

        // A stop request ends the wait; the fragment is not written.
        std::thread stopped([&] { out->WriteAudio(frag.data(), 9600); });
        QThread::msleep(100);
        out->RequestKill();
        stopped.join();
        EXPECT_EQ(Locks().size(), 6U);
    }

    // A play cursor that never moves: the fragment goes after 20 waits.
    m_fake.lockOffsets.clear();
    Cursors(0, 0);
    auto out = std::make_unique<DXProbe>(OpenOn("DirectX:"));
    ASSERT_TRUE(out->Configured());
    for (int i = 0; i < 3; ++i)
        out->WriteAudio(frag.data(), 9600);
    AudioLog log;
    out->WriteAudio(frag.data(), 9600);
    const QString text = log.Collect();
    EXPECT_EQ(text.count("play: 0 write: 0 wcursor: 28800"), 21);
    EXPECT_TRUE(text.contains("AODX: FillBuffer: the device does not play, audio dropped"));
    EXPECT_EQ(Locks().size(), 3U);
}

TEST_F(AudioDX, LostBufferIsRestoredOnceOnLockAndOnPlay)
{
    UseFake();
    auto out = std::make_unique<DXProbe>(OpenOn("DirectX:"));
    ASSERT_TRUE(out->Configured());
    m_fake.lostLocks = 1;
    m_fake.lostPlays = 1;
    std::vector<unsigned char> frag(9600, 0x44);
    out->WriteAudio(frag.data(), 9600);
    EXPECT_EQ(m_fake.restores, 2);
    EXPECT_EQ(m_fake.plays, 1);
    EXPECT_EQ(m_fake.written, QByteArray(9600, 0x44));

    // Lost twice in a row: the fragment is dropped.
    m_fake.lostLocks = 2;
    AudioLog log;
    out->WriteAudio(frag.data(), 9600);
    EXPECT_TRUE(log.Collect().contains("AODX: Cannot lock buffer, audio dropped"));
    EXPECT_EQ(m_fake.written.size(), 9600);
}

TEST_F(AudioDX, EngineAudioReachesTheDeviceInOrder)
{
    auto out = std::make_unique<DXProbe>(AudioSettings("DirectX:", "auto"));
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    ASSERT_TRUE(out->Configured()) << out->GetError().toStdString();

    QByteArray expected;
    for (int b = 0; b < 10; ++b)
    {
        std::vector<int16_t> pcm = Ramp(4800, 2, b * 4800);
        expected += Bytes(pcm);
        ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 4, b * 100, 4800));
    }

    int64_t half = -1;
    EXPECT_TRUE(StepUntil([&] {
        const int64_t now = out->GetAudiotime();
        if (half < 0 && Tapped().size() >= expected.size() / 2)
            half = now;
        return Tapped().size() >= expected.size();
    }));
    EXPECT_EQ(Tapped(), expected);
    EXPECT_GT(half, 0);
    EXPECT_LT(half, 1000);
}
