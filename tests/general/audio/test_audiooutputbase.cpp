#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "audioenginefixture.h"
#include "spdiffixtures.h"

using namespace audiotest;

namespace
{
constexpr int kRing = AudioOutputBase::kAudioRingBufferSize;
}

// --- The engine object -----------------------------------------------------

TEST(AudioEngineBasics, FreshEngineAndRingArithmetic)
{
    Device dev;
    auto out = std::make_unique<TestOutput>(Open(), dev);
    EXPECT_EQ(out->GetChannels(), -1);
    EXPECT_EQ(out->GetBytesPerFrame(), 0);
    EXPECT_EQ(out->GetAudiotime(), 0);
    EXPECT_EQ(out->CanProcess(), 63U);
    EXPECT_TRUE(out->CanProcess(kFormatFLT));
    EXPECT_TRUE(out->CanDownmix());
    EXPECT_FALSE(out->NeedDecodingBeforePassthrough());
    EXPECT_EQ(AudioOutputBase::QualityName(-1), "disabled");
    EXPECT_EQ(AudioOutputBase::QualityName(2), "high");
    EXPECT_EQ(AudioOutputBase::QualityName(7), "unknown");

    EXPECT_EQ(out->RingFree(), kRing - 1);
    unsigned fill = 0;
    unsigned total = 0;
    out->GetBufferStatus(fill, total);
    EXPECT_EQ(fill, 1U);
    EXPECT_EQ(total, static_cast<unsigned>(kRing));

    // Write ahead of read, and wrapped behind it.
    const struct
    {
        int raud;
        int waud;
        int used;
    } cases[] = {
        {0, kRing - 1, kRing - 1},
        {100, 99, kRing - 1},
        {kRing - 10, 20, 30},
        {500, 500, 0},
    };
    for (const auto &c : cases)
    {
        out->SetPositions(c.raud, c.waud);
        EXPECT_EQ(out->RingUsed(), c.used) << c.raud << " " << c.waud;
        EXPECT_EQ(out->RingFree(), kRing - 1 - c.used);
    }
    out->KillAudio();
}

TEST(AudioEngineBasics, DestroyWithoutKillIsReported)
{
    Device dev;
    dev.killOnDestroy = false;
    auto *out = new TestOutput(Open(), dev);
    uint64_t mask = verboseMask;
    DebugLogCapture log;
    delete out;
    QString text = QString::fromUtf8(log.Collect());
    verboseMask = mask;
    EXPECT_TRUE(text.contains("Programmer Error: ~AudioOutputBase called, "
                              "but KillAudio has not been called!"))
        << text.toStdString();
}

TEST(AudioEngineBasicsDeathTest, OverwrittenGuardWordStopsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int n = 0; n < 4; ++n)
    {
        EXPECT_DEATH(
            {
                auto *out = new TestOutput(Open(), Device());
                out->Guard(n) = 0;
                delete out;
            },
            QString("memory_corruption_test%1 == 0xdeadbeef")
                .arg(n)
                .toStdString());
    }
}

// --- Reconfiguration -------------------------------------------------------

namespace
{
struct ReconfigureCase
{
    const char *name;
    std::vector<int> deviceChannels;
    std::vector<int> deviceRates;
    int passthrough;                       // of the device probe
    std::vector<std::pair<const char *, int>> settings;
    int upmixer;                           // constructor's choice
    int channels;
    int rate;
    // Expected.
    int configured;
    int deviceChannelsOut;
    bool upmix;
    bool downmix;
    bool encode;
    bool upmixerMade;
    int outRate;
    AudioFormat outFormat;
};

const ReconfigureCase kReconfigureCases[] = {
    {"stereo upmixed to 5.1", {2, 6}, {48000}, -1,
     {{"MaxChannels", 6}, {"AudioDefaultUpmix", 1}, {"AudioUpmixType", 1}}, 0,
     2, 48000, 6, 6, true, false, false, true, 48000, kFormatFLT},
    {"stereo kept without default upmix", {2, 6}, {48000}, -1,
     {{"MaxChannels", 6}}, 0, 2, 48000, 2, 2, false, false, false, false,
     48000, kFormatFLT},
    {"5.1 encoded to AC-3", {2}, {48000}, 0,
     {{"MaxChannels", 6}, {"AC3PassThru", 1}}, 0, 6, 48000, 6, 2, false,
     false, true, false, 48000, kFormatS16},
    {"7.1 downmixed to 5.1", {2, 6}, {48000}, -1, {{"MaxChannels", 8}}, 0, 8,
     48000, 6, 6, false, true, false, false, 48000, kFormatFLT},
    {"6.1 to 7.1 on an 8-channel device", {2, 6, 8}, {48000}, -1,
     {{"MaxChannels", 8}}, 0, 7, 48000, 8, 8, true, false, false, true, 48000,
     kFormatFLT},
    {"6.1 to 7.1 capped at 5.1", {2, 6}, {48000}, -1, {{"MaxChannels", 6}}, 0,
     7, 48000, 6, 6, false, true, false, false, 48000, kFormatFLT},
    {"mono upmixed on 5.1", {2, 6}, {48000}, -1,
     {{"MaxChannels", 6}, {"AudioDefaultUpmix", 1}}, 0, 1, 48000, 6, 6, true,
     false, false, true, 48000, kFormatFLT},
    {"mono duplicated on stereo", {2}, {48000}, -1, {}, 2, 1, 48000, 2, 2,
     true, false, false, false, 48000, kFormatFLT},
    {"44.1 kHz forced to 48 kHz", {2}, {44100, 48000}, -1,
     {{"Audio48kOverride", 1}, {"SRCQualityOverride", 1}, {"SRCQuality", -1}},
     0, 2, 44100, 2, 2, false, false, false, false, 48000, kFormatFLT},
    {"AC-3 encoding of 96 kHz", {2}, {48000, 96000}, 0,
     {{"MaxChannels", 6}, {"AC3PassThru", 1}}, 0, 6, 96000, 6, 2, false,
     false, true, false, 48000, kFormatS16},
};
} // namespace

class AudioReconfigure : public AudioEngineTest
{
};

TEST_F(AudioReconfigure, ChannelsMixingEncodingAndRates)
{
    for (const ReconfigureCase &c : kReconfigureCases)
    {
        SCOPED_TRACE(c.name);
        for (const auto &s : c.settings)
            Set(s.first, s.second);

        Device dev;
        dev.probe = Caps(c.deviceChannels, c.deviceRates, c.passthrough);
        auto out = Make(dev, c.upmixer);
        out->Reconfigure(Stream(kFormatS16, c.channels, c.rate));

        EXPECT_TRUE(out->Configured()) << out->GetError().toStdString();
        EXPECT_EQ(out->ConfiguredChannels(), c.configured);
        EXPECT_EQ(out->GetChannels(), c.deviceChannelsOut);
        EXPECT_EQ(out->NeedsUpmix(), c.upmix);
        EXPECT_EQ(out->NeedsDownmix(), c.downmix);
        EXPECT_EQ(out->Encoding(), c.encode);
        EXPECT_EQ(out->HasEncoder(), c.encode);
        EXPECT_EQ(out->HasUpmixer(), c.upmixerMade);
        EXPECT_EQ(out->SampleRate(), c.outRate);
        EXPECT_EQ(out->HasResampler(), c.outRate != c.rate);
        // Processing is on by default: the ring holds floats.
        EXPECT_EQ(out->OutputFormat(), c.outFormat);
        EXPECT_EQ(out->BytesPerFrame(), 4 * c.configured);
        EXPECT_EQ(out->GetBytesPerFrame(), 2 * c.channels);
        if (c.encode)
        {
            EXPECT_EQ(out->OutputBytesPerFrame(), 4);
        }
        out->KillAudio();
        out.reset();

        if (gCoreContext)
            for (const auto &s : c.settings)
                gCoreContext->ClearOverrideSettingForSession(s.first);
    }
}

TEST_F(AudioReconfigure, UpmixModeAndResamplerQuality)
{
    Set("MaxChannels", 6);
    Set("AudioDefaultUpmix", 1);
    Set("AudioUpmixType", 3);
    Device dev;
    dev.probe = Caps({2, 6});
    auto out = Make(dev);
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    EXPECT_EQ(out->SurroundMode(), 3);
    EXPECT_TRUE(out->IsUpmixing());
    EXPECT_TRUE(out->CanUpmix());

    // The toggle turns the default off and reconfigures to stereo.
    EXPECT_FALSE(out->ToggleUpmix());
    EXPECT_EQ(out->ConfiguredChannels(), 2);
    EXPECT_TRUE(out->ToggleUpmix());
    EXPECT_EQ(out->ConfiguredChannels(), 6);
    out->KillAudio();

    Set("Audio48kOverride", 1);
    Set("SRCQualityOverride", 1);
    Set("SRCQuality", -1);
    AudioLog log;
    auto low = Make(Device{Caps({2}), true, 1536, true});
    low->Reconfigure(Stream(kFormatS16, 2, 44100));
    EXPECT_EQ(low->ResamplerQuality(), 1);
    low->KillAudio();
    EXPECT_TRUE(log.Collect().contains(
        "Resampling from 44 kHz to 48 kHz with quality medium"));
}

TEST_F(AudioReconfigure, NoChangeExitsAndFailedOpenIsRetried)
{
    Device dev;
    dev.probe = Caps({2});
    auto out = Make(dev);
    {
        AudioLog log;
        out->Reconfigure(Stream(kFormatS16, 2, 48000));
        out->Reconfigure(Stream(kFormatS16, 2, 48000));
        EXPECT_TRUE(log.Collect().contains("Reconfigure(): No change -> exiting"));
    }
    EXPECT_EQ(out->Opens(), 1);
    out->KillAudio();

    Device refuses;
    refuses.probe = Caps({2});
    refuses.opens = false;
    auto closed = Make(refuses);
    closed->Reconfigure(Stream(kFormatS16, 2, 48000));
    EXPECT_FALSE(closed->Configured());
    EXPECT_EQ(closed->GetError(), "Aborting reconfigure");
    closed->Reconfigure(Stream(kFormatS16, 2, 48000));
    EXPECT_EQ(closed->Opens(), 2);
    closed->KillAudio();
}

TEST_F(AudioReconfigure, AbortedReconfigureRefusesData)
{
    const struct
    {
        const char *name;
        AudioSettings settings;
        std::vector<int> deviceRates;
        const char *error;
    } cases[] = {
        {"invalid parameters", Stream(kFormatS16, 0, 48000), {48000},
         "Aborting Audio Reconfigure. Invalid audio parameters ch 0 fmt 2 @ 48000Hz"},
        {"downmix from 9 channels", Stream(kFormatS16, 9, 48000), {48000},
         "Aborting Audio Reconfigure. Can't handle audio with more than 8 channels."},
        // A resampler for more channels than libsamplerate takes.
        {"resampler not made",
         Stream(kFormatS16, 129, 44100, AV_CODEC_ID_AC3, true), {48000},
         "Error creating resampler: "},
    };
    Set("AlwaysProcessAudio", 0);
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        Device dev;
        dev.probe = Caps({2, 6}, c.deviceRates, 0);
        auto out = Make(dev);
        // Configured first: the failure must take that back.
        out->Reconfigure(Stream(kFormatS16, 2, 48000));
        ASSERT_TRUE(out->Configured());

        AudioLog log;
        out->Reconfigure(c.settings);
        EXPECT_TRUE(out->GetError().startsWith(c.error))
            << out->GetError().toStdString();
        EXPECT_FALSE(out->Configured());
        EXPECT_FALSE(out->ThreadRuns());
        std::vector<int16_t> pcm(4096);
        EXPECT_FALSE(out->AddData(pcm.data(), 8192, 1000, 0));
        EXPECT_EQ(out->LengthLastData(), 0);
        EXPECT_TRUE(log.Collect().contains(
            "AddData called with audio framework not initialised"));
        // Not "no change": the same settings are tried again.
        const int opens = out->Opens();
        out->Reconfigure(Stream(kFormatS16, 2, 48000));
        EXPECT_EQ(out->Opens(), opens + 1);
        out->KillAudio();
    }
}

// --- Passthrough -----------------------------------------------------------

class AudioPassthrough : public AudioEngineTest
{
  protected:
    void SetUp() override
    {
        AudioEngineTest::SetUp();
        if (IsSkipped())
            return;
        Set("AC3PassThru", 1);
        Set("DTSPassThru", 1);
    }
    // 5.1 AC-3 passed through to a device that takes AC-3 bursts.
    std::unique_ptr<TestOutput> AC3Passthrough()
    {
        Set("AlwaysProcessAudio", 0);
        auto out = Digital(6);
        out->Reconfigure(Stream(kFormatS16, 6, 48000, AV_CODEC_ID_AC3, true));
        EXPECT_TRUE(out->Configured());
        return out;
    }
    std::unique_ptr<TestOutput> Digital(int maxChannels)
    {
        Set("MaxChannels", maxChannels);
        Device dev;
        dev.probe = Caps({2}, {32000, 44100, 48000}, 0);
        return Make(dev);
    }
};

TEST_F(AudioPassthrough, CanPassthroughRules)
{
    auto six = Digital(6);
    EXPECT_FALSE(six->CanPassthrough(48000, 6, AV_CODEC_ID_DTS, 99));
    EXPECT_TRUE(six->CanPassthrough(48000, 6, AV_CODEC_ID_DTS, FF_PROFILE_DTS));
    EXPECT_FALSE(six->CanPassthrough(32000, 6, AV_CODEC_ID_AC3, 0));
    EXPECT_TRUE(six->CanPassthrough(48000, 6, AV_CODEC_ID_AC3, 0));
    EXPECT_FALSE(six->CanPassthrough(48000, 2, AV_CODEC_ID_AC3, 0));
    EXPECT_FALSE(six->CanPassthrough(48000, 6, AV_CODEC_ID_MP2, 0));
    six->KillAudio();

    auto two = Digital(2);
    EXPECT_TRUE(two->CanPassthrough(48000, 2, AV_CODEC_ID_AC3, 0));
    two->KillAudio();
}

TEST_F(AudioPassthrough, ProcessingDropsCompressedFrames)
{
    auto out = Digital(6);
    out->Reconfigure(Stream(kFormatS16, 6, 48000, AV_CODEC_ID_AC3, true));
    ASSERT_TRUE(out->Configured());
    EXPECT_TRUE(out->Processing());
    std::vector<spdiftest::Frame> frames =
        spdiftest::EncodeFrames("ac3", 48000, 6, 1, 448000);
    ASSERT_EQ(frames.size(), 1U);
    AudioLog log;
    EXPECT_FALSE(out->AddData(frames[0].data(), static_cast<int>(frames[0].size()),
                              0, 0));
    EXPECT_TRUE(log.Collect().contains(
        "Passthrough activated with audio processing. Dropping audio"));
    EXPECT_EQ(out->RingUsed(), 0);
    out->KillAudio();
}

TEST_F(AudioPassthrough, FramesReachTheDeviceAsBursts)
{
    auto out = AC3Passthrough();
    ASSERT_TRUE(out->Configured());
    EXPECT_FALSE(out->Processing());
    EXPECT_EQ(out->FragmentSize(), spdiftest::kAC3Burst);
    // A one-sided mute must not touch the bursts.
    out->SetMuteState(kMuteLeft);

    std::vector<spdiftest::Frame> frames =
        spdiftest::EncodeFrames("ac3", 48000, 6, 4, 448000);
    ASSERT_EQ(frames.size(), 4U);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        EXPECT_TRUE(out->AddData(frames[i].data(),
                                 static_cast<int>(frames[i].size()),
                                 static_cast<int64_t>(i) * 32, 0));
    }
    ASSERT_TRUE(WaitFor([&] { return out->Fragments().size() >= 4; }));
    std::vector<QByteArray> bursts = out->Fragments();
    for (size_t i = 0; i < 4; ++i)
    {
        const auto *b = reinterpret_cast<const uint8_t *>(bursts[i].constData());
        EXPECT_EQ(bursts[i].size(), spdiftest::kAC3Burst);
        EXPECT_EQ(spdiftest::Word(b), spdiftest::kPa);
        EXPECT_EQ(spdiftest::Word(b + 2), spdiftest::kPb);
        EXPECT_EQ(spdiftest::Payload(b), frames[i]);
    }
    out->KillAudio();
}

TEST_F(AudioPassthrough, NoPackerNoOutput)
{
    auto out = AC3Passthrough();
    ASSERT_TRUE(out->Configured());

    // The packer's muxer takes no FLAC: nothing may play as PCM.
    out->Reconfigure(Stream(kFormatS16, 2, 48000, AV_CODEC_ID_FLAC, true));
    EXPECT_FALSE(out->Configured());
    EXPECT_FALSE(out->ThreadRuns());
    EXPECT_TRUE(out->GetError().startsWith("Aborting Audio Reconfigure. "));
    out->ClearWrites();
    std::vector<uint8_t> raw(4096, 0x5a);
    EXPECT_FALSE(out->AddData(raw.data(), static_cast<int>(raw.size()), 0, 0));
    QThread::msleep(20);
    EXPECT_TRUE(out->Writes().empty());
    out->KillAudio();
}

// --- Time stretch ----------------------------------------------------------

class AudioStretch : public AudioEngineTest
{
};

TEST_F(AudioStretch, FactorsStretcherAndRing)
{
    auto out = Plain(true);
    ASSERT_TRUE(out->Configured());
    ASSERT_FALSE(out->Processing());
    ASSERT_EQ(out->BytesPerFrame(), 4);

    std::vector<int16_t> pcm = Ramp(4800, 2);
    ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 4, 1000, 0));
    const int used = out->RingUsed();
    EXPECT_EQ(used, 4800 * 4);

    // Close to 1: only the clock's scale moves.
    out->SetStretchFactor(1.005F);
    EXPECT_FALSE(out->HasStretcher());
    EXPECT_EQ(out->EffStretch(), 100500);
    EXPECT_EQ(out->RingUsed(), used);
    EXPECT_FALSE(out->Processing());

    out->SetStretchFactor(1.5F);
    EXPECT_TRUE(out->HasStretcher());
    EXPECT_TRUE(out->Processing());
    EXPECT_EQ(out->BytesPerFrame(), 8);
    EXPECT_EQ(out->RingUsed(), 0);

    // A second of audio leaves two thirds of a second in the ring (less
    // what the stretcher still holds).
    std::vector<int16_t> second = Ramp(48000, 2);
    ASSERT_TRUE(out->AddData(second.data(), 48000 * 4, 2000, 0));
    const int stretchedFrames = out->RingUsed() / 8;
    EXPECT_GT(stretchedFrames, 28000);
    EXPECT_LE(stretchedFrames, 32100);

    {
        AudioLog log;
        out->SetStretchFactor(1.0F);
        EXPECT_TRUE(log.Collect().contains("Cancelling time stretch"));
    }
    EXPECT_FALSE(out->HasStretcher());
    EXPECT_FALSE(out->Processing());
    EXPECT_EQ(out->BytesPerFrame(), 4);
    EXPECT_EQ(out->RingUsed(), 0);
    out->KillAudio();
}

TEST_F(AudioStretch, FactorSurvivesReconfigure)
{
    Device dev;
    dev.probe = Caps({2});
    auto out = Make(dev);
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    out->SetStretchFactor(1.5F);
    ASSERT_TRUE(out->HasStretcher());
    out->Reconfigure(Stream(kFormatS16, 2, 44100));
    ASSERT_TRUE(out->Configured());
    EXPECT_FLOAT_EQ(out->GetStretchFactor(), 1.5F);
    EXPECT_TRUE(out->HasStretcher());
    EXPECT_EQ(out->EffStretch(), 150000);

    out->KillAudio();

    // A factor that never made a stretcher is not carried over.
    auto slight = Make(dev);
    slight->Reconfigure(Stream(kFormatS16, 2, 48000));
    slight->SetStretchFactor(1.005F);
    slight->Reconfigure(Stream(kFormatS16, 2, 44100));
    EXPECT_FLOAT_EQ(slight->GetStretchFactor(), 1.0F);
    EXPECT_FALSE(slight->HasStretcher());
    slight->KillAudio();
}

// --- The audio clock -------------------------------------------------------

class AudioClock : public AudioEngineTest
{
};

TEST_F(AudioClock, QueuedAudioAndStretch)
{
    Device dev;
    dev.probe = Caps({2}, {44100, 48000}, -1, false);
    auto out = Make(dev);
    out->SetStepping(true);
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    ASSERT_TRUE(out->Configured());
    EXPECT_EQ(out->GetAudiotime(), 0);
    // Floats in the ring, 16-bit stereo to the device.
    ASSERT_EQ(out->BytesPerFrame(), 8);
    ASSERT_EQ(out->OutputBytesPerFrame(), 4);

    out->SetPositions(0, 2 * 19200);
    ASSERT_EQ(out->RingReady(), 19200);
    // The thread takes a fragment and then waits inside the device, so
    // the ring stays as set.
    ASSERT_TRUE(WaitFor([&] { return out->WritesEntered() >= 1; }));
    out->SetDeviceBuffered(9600);
    out->SetClock(10000, 0);
    EXPECT_EQ(out->GetAudiotime(), 9850);
    EXPECT_EQ(out->GetAudioBufferedTime(), 150);

    // Never backwards.
    out->SetClock(9990, 9850);
    EXPECT_EQ(out->GetAudiotime(), 9850);
    out->SetClock(9800, 9850);
    EXPECT_EQ(out->GetAudioBufferedTime(), 0);

    out->SetStretchFactor(1.5F);
    out->SetPositions(0, 2 * 19200);
    out->SetClock(10000, 0);
    EXPECT_EQ(out->GetAudiotime(), 9775);
    out->KillAudio();
}

TEST_F(AudioClock, WriteEndTimecodes)
{
    auto out = Plain(true);
    std::vector<int16_t> pcm = Ramp(4800, 2);
    ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 4, 20000, 0));
    EXPECT_EQ(out->WriteEndTimecode(), 20100);
    EXPECT_EQ(out->LengthLastData(), 100);

    // The stream went back: the clock starts afresh.
    out->SetClock(out->WriteEndTimecode(), 20050);
    ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 4, 5000, 0));
    EXPECT_EQ(out->WriteEndTimecode(), 5100);
    ASSERT_TRUE(WaitFor([&] { return out->WritesEntered() >= 1; }));
    EXPECT_EQ(out->GetAudiotime(), 5100 - 200);
    out->KillAudio();

    // Music without timecodes: 1024 frames at 44.1 kHz are 23 ms each.
    Device dev;
    dev.probe = Caps({2});
    auto music = Make(dev);
    music->SetStepping(true);
    music->Reconfigure(Stream(kFormatS16, 2, 44100));
    std::vector<int16_t> block = Ramp(1024, 2);
    std::vector<int64_t> ends;
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(music->AddData(block.data(), 1024 * 4, -1, 0));
        ends.push_back(music->WriteEndTimecode());
    }
    EXPECT_EQ(ends, (std::vector<int64_t>{23, 46, 69}));
    music->SetBufferTimecode(1000);
    ASSERT_TRUE(music->AddData(block.data(), 1024 * 4, -1, 0));
    EXPECT_EQ(music->WriteEndTimecode(), 1023);
    music->KillAudio();
}
