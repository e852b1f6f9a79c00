#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "audio/freesurround.h"

namespace
{
constexpr unsigned kHalf = 4096;
constexpr float kM3dB = 0.70710677F;

std::vector<float> Receive(FreeSurround &fs, unsigned frames, int channels = 6)
{
    std::vector<float> out(static_cast<size_t>(frames) * channels, -99.0F);
    out.resize(static_cast<size_t>(fs.receiveFrames(out.data(), frames)) *
               channels);
    return out;
}
} // namespace

// Every passive case, two frames each so the interleaving stride shows.
TEST(FreeSurround, PassiveMatrices)
{
    struct Case
    {
        const char *name;
        UpmixMode mode;
        unsigned channels;
        std::vector<float> in;    // one frame; the second is it times -2
        std::vector<float> out;   // L R C LFE (RL RR) SL SR
    };
    const Case cases[] = {
        {"stereo, passive", kUpmixPassive, 2, {1, 0},
         {1, 0, kM3dB, kM3dB, -0.5F, 0.5F}},
        {"stereo, copy", kUpmixPassiveCopy, 2, {1, 1},
         {kM3dB, kM3dB, 1.4142135F, 1.4142135F, kM3dB, kM3dB}},
        {"mono, passive", kUpmixPassive, 1, {0.8F},
         {0.4F, 0.4F, 0.4F, 0, 0.4F, 0.4F}},
        {"mono, copy", kUpmixPassiveCopy, 1, {0.8F},
         {0.4F, 0.4F, 0.4F, 0, 0.4F, 0.4F}},
        {"5.0, passive", kUpmixPassive, 5, {1, 2, 3, 4, 5},
         {1, 2, 3, 0, 4, 5}},
        // The steering modes decode only mono and stereo.
        {"5.0, linear", kUpmixLinearSteering, 5, {1, 2, 3, 4, 5},
         {1, 2, 3, 0, 4, 5}},
        {"6.1, simple", kUpmixSimpleSteering, 7, {1, 2, 3, 4, 5, 6, 7},
         {1, 2, 3, 4, 5 * kM3dB, 5 * kM3dB, 6, 7}},
    };
    for (const Case &c : cases)
    {
        FreeSurround fs(48000, false, c.mode);
        std::vector<float> in = c.in;
        for (float v : c.in)
            in.push_back(v * -2);
        EXPECT_EQ(fs.putFrames(in.data(), 2, c.channels), 2U) << c.name;
        EXPECT_EQ(fs.readyFrames(), 2U) << c.name;
        const int outChannels = static_cast<int>(c.out.size());
        std::vector<float> out = Receive(fs, 10, outChannels);
        ASSERT_EQ(out.size(), 2 * c.out.size()) << c.name;
        for (int f = 0; f < 2; ++f)
            for (int k = 0; k < outChannels; ++k)
                EXPECT_FLOAT_EQ(out[f * outChannels + k],
                                c.out[k] * (f ? -2.0F : 1.0F))
                    << c.name << " frame " << f << " channel " << k;
        EXPECT_EQ(fs.readyFrames(), 0U) << c.name;
    }
}

TEST(FreeSurround, PassiveCounts)
{
    FreeSurround fs(48000, false, kUpmixPassive);
    EXPECT_EQ(fs.latencyFrames(), kHalf);

    std::vector<float> in(2 * 5000, 0.25F);
    EXPECT_EQ(fs.putFrames(in.data(), 100, 2), 100U);
    EXPECT_EQ(fs.readyFrames(), 100U);
    EXPECT_EQ(fs.inputFrames(), 0U);
    EXPECT_EQ(fs.latencyFrames(), 100U);
    EXPECT_EQ(Receive(fs, 100).size(), 600U);
    EXPECT_EQ(fs.latencyFrames(), 0U);

    // More than a half block: the rest is offered again.
    EXPECT_EQ(fs.putFrames(in.data(), 5000, 2), kHalf);
    EXPECT_EQ(fs.readyFrames(), kHalf);
    EXPECT_EQ(Receive(fs, 5000).size(), 6U * kHalf);
    EXPECT_EQ(fs.putFrames(in.data() + 2 * kHalf, 5000 - kHalf, 2), 904U);
    EXPECT_EQ(fs.readyFrames(), 904U);

    // Partial receives carry on where they stopped.
    std::vector<float> ramp;
    for (int i = 0; i < 10; ++i)
        ramp.push_back(static_cast<float>(i));
    FreeSurround fs2(48000, false, kUpmixPassive);
    fs2.putFrames(ramp.data(), 10, 1);
    Receive(fs2, 4);
    std::vector<float> rest = Receive(fs2, 100);
    ASSERT_EQ(rest.size(), 36U);
    EXPECT_FLOAT_EQ(rest[0], 2.0F);
    EXPECT_FLOAT_EQ(rest[30], 4.5F);
}

TEST(FreeSurround, SteeringCounts)
{
    FreeSurround fs(48000, false, kUpmixLinearSteering);
    EXPECT_EQ(fs.latencyFrames(), kHalf);

    std::vector<float> in(2 * 5000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3F * std::sin(static_cast<float>(i) * 0.01F);
    EXPECT_EQ(fs.putFrames(in.data(), 5000, 2), kHalf);
    EXPECT_EQ(fs.readyFrames(), kHalf);
    EXPECT_EQ(fs.inputFrames(), 0U);

    // The decoder's first half is what preceded the input: silence, but
    // for what the per-bin gains smear back from the new half.
    std::vector<float> first = Receive(fs, kHalf);
    ASSERT_EQ(first.size(), 6U * kHalf);
    float loudest = 0.0F;
    for (float v : first)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_LT(loudest, 0.03F);

    EXPECT_EQ(fs.putFrames(in.data() + 2 * kHalf, 100, 2), 100U);
    EXPECT_EQ(fs.readyFrames(), 0U);
    EXPECT_EQ(fs.inputFrames(), 100U);
    EXPECT_EQ(fs.latencyFrames(), kHalf + 100);

    // Ready frames not yet received stay counted while input collects.
    FreeSurround fs2(48000, false, kUpmixSimpleSteering);
    EXPECT_EQ(fs2.putFrames(in.data(), kHalf, 2), kHalf);
    EXPECT_EQ(fs2.putFrames(in.data(), 100, 2), 100U);
    EXPECT_EQ(fs2.readyFrames(), kHalf);
    EXPECT_EQ(fs2.latencyFrames(), kHalf + kHalf + 100);
    // Mono feeds both decoder inputs and fills the block the same way.
    EXPECT_EQ(fs2.putFrames(in.data(), 5000, 1), kHalf - 100);
    EXPECT_EQ(fs2.inputFrames(), 0U);
}

// A centred source keeps the centre width's share in each front; movie
// mode narrows it and inverts the right surround's reference.
TEST(FreeSurround, MovieMode)
{
    struct Case
    {
        bool movie;
        float width;
        float rightSurroundSign;
    };
    const Case cases[] = {{false, 0.65F, -1.0F}, {true, 0.25F, 1.0F}};
    const double w = 2 * M_PI * 128 / 8192;
    for (const Case &c : cases)
    {
        for (bool behind : {false, true})
        {
            FreeSurround fs(48000, c.movie, kUpmixSimpleSteering);
            std::vector<float> in(2 * kHalf);
            std::vector<float> out;
            for (unsigned hop = 0; hop < 3; ++hop)
            {
                for (unsigned k = 0; k < kHalf; ++k)
                {
                    in[2 * k] = static_cast<float>(0.5 * std::sin(w * k));
                    in[2 * k + 1] = behind ? -in[2 * k] : in[2 * k];
                }
                ASSERT_EQ(fs.putFrames(in.data(), kHalf, 2), kHalf);
                out = Receive(fs, kHalf);
            }
            ASSERT_EQ(out.size(), 6U * kHalf);
            for (unsigned k = 0; k < kHalf; k += 37)
            {
                const float s = in[2 * k];
                const float *f = &out[6 * k];
                if (!behind)
                {
                    EXPECT_NEAR(f[0], c.width * s, 1e-4) << c.movie << " " << k;
                    EXPECT_NEAR(f[1], c.width * s, 1e-4) << c.movie << " " << k;
                    // The centre's reference is the sum of both fronts'.
                    EXPECT_NEAR(f[2], 0.35355338F * (1 - c.width) * 4 * s, 1e-4)
                        << c.movie << " " << k;
                    EXPECT_NEAR(f[4], 0.0F, 1e-4);
                }
                else
                {
                    EXPECT_NEAR(f[4], 0.717412F * s, 1e-3) << c.movie << " " << k;
                    EXPECT_NEAR(f[5], c.rightSurroundSign * 0.717412F * s, 1e-3)
                        << c.movie << " " << k;
                }
            }
        }
    }
}

// A reset silences what is still waiting to be read.
TEST(FreeSurround, FlushSilencesReadyFrames)
{
    for (UpmixMode mode : {kUpmixPassive, kUpmixLinearSteering})
    {
        FreeSurround fs(48000, false, mode);
        std::vector<float> in(2 * kHalf, 0.5F);
        fs.putFrames(in.data(), kHalf, 2);
        fs.putFrames(in.data(), kHalf, 2);
        const unsigned ready = fs.readyFrames();
        ASSERT_GT(ready, 0U);
        fs.flush();
        EXPECT_EQ(fs.readyFrames(), ready) << mode;
        std::vector<float> out = Receive(fs, ready);
        ASSERT_EQ(out.size(), 6U * ready);
        for (float v : out)
            ASSERT_EQ(v, 0.0F) << mode;
    }
}

// Outputs on two threads build and drop their decoders at the same time.
TEST(FreeSurround, ConcurrentConstruction)
{
    std::vector<std::thread> threads;
    std::vector<unsigned> taken(2);
    for (int t = 0; t < 2; ++t)
    {
        threads.emplace_back([t, &taken]() {
            std::vector<float> in(2 * kHalf, 0.1F);
            for (int i = 0; i < 6; ++i)
            {
                FreeSurround fs(44100 + t, i % 2 == 0, kUpmixLinearSteering);
                taken[t] += fs.putFrames(in.data(), kHalf, 2);
            }
        });
    }
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(taken[0], 6 * kHalf);
    EXPECT_EQ(taken[1], 6 * kHalf);
}
