#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "audio/freesurround.h"
#include "audioenginefixture.h"
#include "spdiffixtures.h"

using namespace audiotest;

namespace
{
constexpr int kRing = AudioOutputBase::kAudioRingBufferSize;
constexpr int kFragment = 1536 * 4; // 48 kHz 16-bit stereo

// Whether DrainBuffer comes back; a call that hangs is released by ending
// the output so that the test fails instead of hanging.
bool DrainReturns(TestOutput *out)
{
    auto done = std::async(std::launch::async, [out] { out->DrainBuffer(); });
    if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return true;
    out->KillAudio();
    done.wait();
    return false;
}
} // namespace

class AudioOutputThread : public AudioEngineTest
{
};

TEST_F(AudioOutputThread, WholeFragmentsAndSilence)
{
    auto out = Plain(false);
    {
        AudioLog log;
        out->SetPositions(0, kFragment - 1);
        EXPECT_TRUE(WaitFor([&] {
            return log.Peek().contains(
                "audio waiting for buffer to fill: have 6143 want 6144");
        }));
    }
    EXPECT_TRUE(out->Fragments().empty());

    out->SetPositions(0, kFragment);
    ASSERT_TRUE(WaitFor([&] { return out->Fragments().size() == 1; }));
    EXPECT_TRUE(WaitFor([&] { return out->RingUsed() == 0; }));
    EXPECT_EQ(out->ReadPos(), kFragment);

    unsigned fill = 0;
    unsigned total = 0;
    out->GetBufferStatus(fill, total);
    EXPECT_EQ(fill, 1U);

    // Paused: 8 ms of silence per pass.
    out->ClearWrites();
    out->Pause(true);
    ASSERT_TRUE(WaitFor([&] { return out->IsPaused(); }));
    ASSERT_TRUE(WaitFor([&] { return out->Writes().size() >= 2; }));
    for (const QByteArray &w : out->Writes())
    {
        EXPECT_EQ(w.size(), 1536);
        EXPECT_EQ(w, QByteArray(1536, '\0'));
    }
    EXPECT_TRUE(DrainReturns(out.get()));
    out->KillAudio();
}

TEST_F(AudioOutputThread, EventsForPlayPauseAndSeconds)
{
    auto out = Plain(false);
    EventRecorder rec;
    out->addListener(&rec);
    ASSERT_TRUE(WaitFor([&] { return rec.Count(OutputEvent::Playing) == 1; }));

    out->Pause(true);
    out->Pause(true);
    ASSERT_TRUE(WaitFor([&] { return out->IsPaused(); }));
    ASSERT_TRUE(WaitFor([&] { return rec.Count(OutputEvent::Paused) == 1; }));
    out->Pause(false);
    ASSERT_TRUE(WaitFor([&] { return rec.Count(OutputEvent::Playing) == 2; }));
    EXPECT_EQ(rec.Count(OutputEvent::Paused), 1);

    // Three seconds of audio with timecodes: one Info per second of clock.
    std::vector<int16_t> pcm = Ramp(4800, 2);
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 4, i * 100, 0));
    ASSERT_TRUE(WaitFor([&] { return out->RingReady() < kFragment; }));
    QCoreApplication::processEvents();
    ASSERT_GE(rec.m_seconds.size(), 2U);
    for (size_t i = 1; i < rec.m_seconds.size(); ++i)
        EXPECT_LT(rec.m_seconds[i - 1], rec.m_seconds[i]);

    out->KillAudio();
    EXPECT_TRUE(WaitFor([&] { return rec.Count(OutputEvent::Stopped) == 1; }));
    out->removeListener(&rec);
}

TEST_F(AudioOutputThread, ResetDuringWriteKeepsItsPosition)
{
    auto out = Plain(true);
    std::vector<int16_t> pcm = Ramp(3 * 1536, 2);
    ASSERT_TRUE(out->AddData(pcm.data(), 3 * kFragment, 1000, 0));
    ASSERT_TRUE(WaitFor([&] { return out->WritesEntered() == 1; }));

    out->Reset();
    const int position = out->ReadPos();
    EXPECT_EQ(out->WritePos(), position);
    out->Step(10);
    ASSERT_TRUE(WaitFor([&] { return out->Writes().size() == 1; }));
    QThread::msleep(30);

    // The fragment in flight was played, but the ring stays empty.
    EXPECT_EQ(out->ReadPos(), position);
    EXPECT_EQ(out->RingUsed(), 0);
    EXPECT_EQ(out->Fragments().size(), 1U);
    out->KillAudio();
}

TEST_F(AudioOutputThread, PauseUntilBufferedWaitsForFourFragments)
{
    auto out = Plain(false);
    out->PauseUntilBuffered();
    ASSERT_TRUE(WaitFor([&] { return out->IsPaused(); }));
    out->Pause(false); // ignored until enough is buffered
    EXPECT_TRUE(out->PauseRequested());

    std::vector<int16_t> pcm = Ramp(4 * 1536, 2);
    ASSERT_TRUE(out->AddData(pcm.data(), 4 * kFragment, 0, 0));
    ASSERT_TRUE(out->AddData(pcm.data(), 4, 128, 0));
    EXPECT_TRUE(out->PauseRequested()) << "exactly four fragments";
    out->ClearWrites();
    ASSERT_TRUE(out->AddData(pcm.data(), 4, 129, 0));
    EXPECT_FALSE(out->PauseRequested());
    EXPECT_TRUE(WaitFor([&] { return out->Fragments().size() >= 4; }));
    out->KillAudio();
}

TEST_F(AudioOutputThread, LeftMuteCopiesTheRightChannel)
{
    Set("MaxChannels", 6);
    Device dev;
    dev.probe = Caps({2, 6});
    auto out = Make(dev);
    out->Reconfigure(Stream(kFormatS16, 6, 48000));
    ASSERT_TRUE(out->Configured());
    out->SetMuteState(kMuteLeft);

    std::vector<int16_t> pcm = Ramp(1536, 6);
    ASSERT_TRUE(out->AddData(pcm.data(), 1536 * 12, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return !out->Fragments().empty(); }));
    const QByteArray frag = out->Fragments().front();
    const int sample = out->OutputBytesPerFrame() / 6;
    int differs = 0;
    for (int i = 0; i < 1536; ++i)
    {
        const char *f = frag.constData() + i * 6 * sample;
        ASSERT_EQ(std::memcmp(f, f + sample, sample), 0) << "frame " << i;
        differs += std::memcmp(f + sample, f + 2 * sample, sample) != 0;
    }
    EXPECT_GT(differs, 1000);
    out->KillAudio();
}

TEST_F(AudioOutputThread, DrainReturnsWhenNothingWillPlay)
{
    auto out = Plain(true);
    std::vector<int16_t> pcm = Ramp(3 * 1536, 2);
    ASSERT_TRUE(out->AddData(pcm.data(), 3 * kFragment, 0, 0));
    ASSERT_TRUE(WaitFor([&] { return out->WritesEntered() == 1; }));

    out->Pause(true);
    EXPECT_TRUE(DrainReturns(out.get())) << "paused";
    out->Pause(false);
    out->KillAudio();
    EXPECT_TRUE(DrainReturns(out.get())) << "killed";

    out->Reconfigure(Stream(kFormatS16, 0, 48000));
    ASSERT_FALSE(out->Configured());
    out->SetPositions(0, 3 * kFragment);
    EXPECT_TRUE(DrainReturns(out.get())) << "failed reconfigure";
    out->SetPositions(0, 0);
    out->KillAudio();

    // Playing: it returns once at most one fragment is left.
    auto playing = Plain(false);
    ASSERT_TRUE(playing->AddData(pcm.data(), 3 * kFragment, 0, 0));
    EXPECT_TRUE(DrainReturns(playing.get()));
    EXPECT_LE(playing->RingReady(), kFragment);
    playing->KillAudio();
}

// --- Intake ----------------------------------------------------------------

class AudioIntake : public AudioOutputThread
{
};

TEST_F(AudioIntake, EmptyAndExactlyFullCalls)
{
    auto out = Plain(true);
    int16_t dummy[2] = {0, 0};
    EXPECT_TRUE(out->AddData(dummy, 0, 7000, 0));
    EXPECT_EQ(out->WriteEndTimecode(), 7000);
    EXPECT_EQ(out->RingUsed(), 0);

    out->SetPositions(0, 3);
    ASSERT_EQ(out->RingFree(), kRing - 4);
    std::vector<char> big(kRing, 1);
    {
        AudioLog log;
        EXPECT_FALSE(out->AddData(big.data(), kRing - 3, 8000, 0));
        EXPECT_TRUE(log.Collect().contains("Buffer is full, AddData returning false"));
    }
    EXPECT_EQ(out->WritePos(), 3);
    EXPECT_EQ(out->WriteEndTimecode(), 7000);

    EXPECT_TRUE(out->AddData(big.data(), kRing - 4, 8000, 0));
    EXPECT_EQ(out->RingFree(), 0);
    EXPECT_EQ(out->WritePos(), kRing - 1);
    out->KillAudio();
}

TEST_F(AudioIntake, PackerWithoutBurstYet)
{
    Set("AlwaysProcessAudio", 0);
    std::vector<spdiftest::Frame> frames =
        spdiftest::EncodeFrames("truehd", 48000, 2, 2);
    ASSERT_FALSE(frames.empty()) << "no TrueHD encoder";
    Device dev;
    dev.probe = Caps({2, 8}, {48000, 192000}, 0);
    auto out = Make(dev);
    out->SetStepping(true);
    out->Reconfigure(Stream(kFormatS16, 2, 48000, AV_CODEC_ID_TRUEHD, true));
    ASSERT_TRUE(out->Configured()) << out->GetError().toStdString();
    // A burst gathers many TrueHD frames; the first makes none.
    EXPECT_TRUE(out->AddData(frames[0].data(), static_cast<int>(frames[0].size()),
                             0, 0));
    EXPECT_EQ(out->RingUsed(), 0);
    out->KillAudio();
}

TEST_F(AudioIntake, ThreeChannelFloatInChunksAcrossTheRingEnd)
{
    Set("MaxChannels", 6);
    const int frames = 12000; // three chunks of at most 5456 frames
    std::vector<float> input(static_cast<size_t>(frames) * 3);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i)) * 0.5);
    const QByteArray expected(reinterpret_cast<const char *>(input.data()),
                              static_cast<int>(input.size() * sizeof(float)));

    // Seeded so that the second chunk crosses the ring end.
    for (int start : {0, kRing - 12 * 7000})
    {
        SCOPED_TRACE(start);
        Device dev;
        dev.probe = Caps({2, 3, 6});
        auto out = Make(dev);
        out->SetStepping(true);
        out->Reconfigure(Stream(kFormatFLT, 3, 48000));
        ASSERT_TRUE(out->Configured());
        ASSERT_EQ(out->BytesPerFrame(), 12);
        ASSERT_FALSE(out->NeedsDownmix());
        out->SetPositions(start, start);
        ASSERT_TRUE(out->AddData(input.data(), expected.size(), 0, 0));
        EXPECT_EQ(out->RingUsed(), expected.size());
        EXPECT_EQ(out->RingBytes(start, expected.size()), expected);
        EXPECT_TRUE(out->GuardsIntact());
        out->KillAudio();
    }
}

TEST_F(AudioIntake, EveryStepSplitsAtTheRingEnd)
{
    const struct
    {
        const char *name;
        const char *key;
        const char *value;
        int channels;
        float stretch;
        int start;
    } modes[] = {
        {"software volume", "MixerDevice", "software", 2, 1.0F, kRing - 4000},
        {"time stretch", "AlwaysProcessAudio", "1", 2, 1.5F, kRing - 4000},
        {"AC-3 encoder", "AC3PassThru", "1", 6, 1.0F, kRing - 12000},
    };
    for (const auto &m : modes)
    {
        SCOPED_TRACE(m.name);
        Set(m.key, m.value);
        Set("MaxChannels", 6);
        std::vector<int16_t> pcm = Ramp(4800, m.channels);

        QByteArray ring[2];
        for (int pass = 0; pass < 2; ++pass)
        {
            const int start = pass == 0 ? 0 : m.start;
            Device dev;
            dev.probe = Caps({2}, {48000}, 0);
            auto out = Make(dev);
            out->SetStepping(true);
            out->Reconfigure(Stream(kFormatS16, m.channels, 48000));
            ASSERT_TRUE(out->Configured());
            EXPECT_EQ(out->Encoding(), m.channels == 6);
            out->SetStretchFactor(m.stretch);
            out->SetPositions(start, start);
            ASSERT_TRUE(out->AddData(pcm.data(), 4800 * 2 * m.channels, 0, 0));
            const int produced = out->RingUsed();
            if (pass == 1)
            {
                EXPECT_GT(produced, kRing - start) << "the data must wrap";
            }
            ring[pass] = out->RingBytes(start, produced);
            EXPECT_TRUE(out->GuardsIntact());
            out->KillAudio();
        }
        EXPECT_FALSE(ring[0].isEmpty());
        EXPECT_EQ(ring[0].size(), ring[1].size());
        EXPECT_TRUE(ring[0] == ring[1]);
        if (gCoreContext)
            gCoreContext->ClearOverrideSettingForSession(m.key);
    }
}

TEST_F(AudioIntake, SpaceEstimateCountsTheUpmixersFrames)
{
    Set("MaxChannels", 6);
    Set("AudioDefaultUpmix", 1);
    Device dev;
    dev.probe = Caps({2, 6});
    auto out = Make(dev);
    out->SetStepping(true);
    out->Reconfigure(Stream(kFormatS16, 2, 48000));
    ASSERT_TRUE(out->IsUpmixing());
    ASSERT_EQ(out->BytesPerFrame(), 24);

    std::vector<int16_t> pcm = Ramp(200, 2);
    ASSERT_TRUE(out->AddData(pcm.data(), 100 * 4, 0, 0));
    const int held = static_cast<int>(out->Upmixer()->inputFrames());
    ASSERT_GT(held, 0);

    // 200 stereo 16-bit frames become 200 frames of six floats, plus what
    // the upmixer still holds.
    const int estimate = 200 * 24 + held * 24;
    const int waud = out->WritePos();
    out->SetPositions((waud + estimate - 1 + 1) % kRing, waud);
    ASSERT_EQ(out->RingFree(), estimate - 1);
    EXPECT_FALSE(out->AddData(pcm.data(), 200 * 4, 10, 0));
    EXPECT_EQ(out->WritePos(), waud);

    out->SetPositions((waud + estimate + 1) % kRing, waud);
    ASSERT_EQ(out->RingFree(), estimate);
    EXPECT_TRUE(out->AddData(pcm.data(), 200 * 4, 10, 0));
    out->KillAudio();
}

TEST_F(AudioIntake, CallersOnThreeThreadsAgainstTheOutputThread)
{
    Set("MaxChannels", 6);
    Set("AudioDefaultUpmix", 1);
    Device dev;
    dev.probe = Caps({2, 6});
    auto out = Make(dev);
    out->Reconfigure(Stream(kFormatS16, 2, 44100));
    ASSERT_TRUE(out->Configured());
    out->SetStretchFactor(1.2F);

    std::vector<int16_t> pcm = Ramp(441, 2);
    std::thread intake([&] {
        for (int i = 0; i < 400; ++i)
            out->AddData(pcm.data(), 441 * 4, i * 10, 0);
    });
    std::thread control([&] {
        for (int i = 0; i < 60; ++i)
        {
            out->Pause(i % 2 == 0);
            if (i % 3 == 0)
                out->Reset();
            QThread::usleep(500);
        }
        out->Pause(false);
    });
    std::thread clock([&] {
        unsigned fill = 0;
        unsigned total = 0;
        for (int i = 0; i < 3000; ++i)
        {
            out->GetAudiotime();
            out->GetBufferStatus(fill, total);
            out->GetAudioBufferedTime();
        }
    });
    intake.join();
    control.join();
    clock.join();
    out->KillAudio();
    EXPECT_TRUE(out->GuardsIntact());
    EXPECT_LT(out->RingUsed(), kRing);
}
