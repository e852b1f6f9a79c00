#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "audio/surrounddecoder.h"

namespace
{
constexpr unsigned kN = 8192;
constexpr unsigned kH = kN / 2;
constexpr float kPi = 3.1415927F;

// Measured planning makes the first decoder slow; the tests share one and
// put it back into its default state.
SurroundDecoder &Decoder()
{
    static std::unique_ptr<SurroundDecoder> s_dec;
    if (!s_dec)
        s_dec = std::make_unique<SurroundDecoder>(kN);
    s_dec->flush();
    s_dec->setSampleRate(48000);
    s_dec->setSurroundCoefficients(0.8165F, 0.5774F);
    s_dec->setPhaseMode(0);
    s_dec->setSeparation(1.0F, 1.0F);
    s_dec->setSteeringMode(true);
    return *s_dec;
}

// Fills the current input half with left and right of frame index n (from
// first), decodes and returns the six finished output halves.
using Source = std::function<void(unsigned n, float &l, float &r)>;
std::vector<std::vector<float>> Hop(SurroundDecoder &dec, const Source &src,
                                    unsigned first, float cw = 1.0F)
{
    float **in = dec.inputBuffers();
    for (unsigned k = 0; k < kH; ++k)
        src(first + k, in[0][k], in[1][k]);
    dec.decode(cw, 0.0F, 1.0F);
    std::vector<std::vector<float>> out(6);
    for (int c = 0; c < 6; ++c)
        out[c].assign(dec.outputBuffers()[c], dec.outputBuffers()[c] + kH);
    return out;
}

float Noise(unsigned n)
{
    uint32_t x = n * 2654435761U + 12345U;
    x ^= x >> 13;
    x *= 0x5bd1e995U;
    x ^= x >> 15;
    return static_cast<float>(x & 0xFFFF) / 65536.0F - 0.5F;
}
} // namespace

TEST(SurroundDecoder, LFECutOffFollowsTheRate)
{
    struct Case
    {
        unsigned rate;
        unsigned bins;   // bins passed: 0 to bins - 1
    };
    const Case cases[] = {{48000, 5}, {44100, 5}, {32000, 7}, {96000, 2}};
    SurroundDecoder &dec = Decoder();
    for (const Case &c : cases)
    {
        dec.setSampleRate(c.rate);
        const float *lfe = dec.filter(SurroundDecoder::kLFE);
        for (unsigned f = 0; f < c.bins; ++f)
            EXPECT_FLOAT_EQ(lfe[f], 0.35355338F) << c.rate << " bin " << f;
        for (unsigned f = c.bins; f <= kH; ++f)
            ASSERT_EQ(lfe[f], 0.0F) << c.rate << " bin " << f;
    }
}

TEST(SurroundDecoder, SteeringFits)
{
    EXPECT_NEAR(SurroundDecoder::steeringY(0, 0), 0.998987, 1e-6);
    EXPECT_NEAR(SurroundDecoder::steeringY(0, kPi), -1.001663, 1e-6);
    EXPECT_NEAR(SurroundDecoder::steeringX(1, 0.998987), 0.944784, 1e-5);
    EXPECT_NEAR(SurroundDecoder::steeringX(-1, 0.998987), -0.944784, 1e-5);
    for (double y : {-1.0, -0.4, 0.0, 0.3, 0.998987, 1.0})
        EXPECT_NEAR(SurroundDecoder::steeringX(0, y), 0.0, 1e-9) << y;
}

// Gains of one bin: front left, centre, front right, surround left and
// right, for level and phase differences across the field.
TEST(SurroundDecoder, BinGains)
{
    const float balance = 0.171533F;   // (0.8165 - 0.5774) / (0.8165 + 0.5774)
    const float level = 0.717412F;     // 1 / (0.8165 + 0.5774)
    const float ad = 0.2F / 2.2F;      // level difference of (1, 1.2)
    // Right only, linear: the fitted position is (0.944784, 0.998987).
    const float rx = 0.944784F;
    const float front = (1 + 0.998987F) / 2;
    const float back = (1 - 0.998987F) / 2;
    const float wy = 1 - ((2 * kPi - 6) / kPi) * 2;
    const float wf = (1 + wy) / 2;
    const float wb = (1 - wy) / 2;
    struct Case
    {
        const char *name;
        bool linear;
        float ampL, ampR, phaseL, phaseR, cw;
        float gains[5];
    };
    const Case cases[] = {
        {"equal, simple", false, 1, 1, 0.4F, 0.4F, 0.65F,
         {0.325F, 0.123744F, 0.325F, 0, 0}},
        {"negated, simple", false, 1, 1, 0.4F, 0.4F - kPi, 0.65F,
         {0, 0, 0, level / 2, level / 2}},
        // Phases 3 and -3 lie 0.283 apart across the wrap, not 6.
        {"close across the wrap, simple", false, 1, 1, 3.0F, -3.0F, 0.65F,
         {wf * 0.325F, wf * 0.123744F, wf * 0.325F, wb * level / 2,
          wb * level / 2}},
        // Below the balance, the surround pair pans by x / balance.
        {"behind, right of centre", false, 1, 1.2F, 0, kPi, 0.65F,
         {0, 0, 0, level * (1 - ad / balance) / 2,
          level * (1 + ad / balance) / 2}},
        // A silent bin counts as centred, not as undefined.
        {"silent, simple", false, 4e-7F, 1e-7F, 0, 0, 0.65F,
         {0.325F, 0.123744F, 0.325F, 0, 0}},
        {"quiet left, simple", false, 0, 2e-6F, 0, 0, 1.0F,
         {0, 0, 1.0F, 0, 0}},
        {"equal, linear", true, 1, 1, 0.4F, 0.4F, 0.65F,
         {0.5F * 0.65F * front, 0.35355338F * 0.35F * front,
          0.5F * 0.65F * front, back * level / 2, back * level / 2}},
        {"right only, linear", true, 0, 1, 0, 0, 1.0F,
         {front * (1 - rx) / 2, 0, front * (1 + rx) / 2,
          back * level * (1 - rx) / 2, back * level * (1 + rx) / 2}},
    };
    SurroundDecoder &dec = Decoder();
    for (const Case &c : cases)
    {
        dec.setSteeringMode(c.linear);
        float g[5];
        dec.binGains(c.ampL, c.ampR, c.phaseL, c.phaseR, c.cw, 0.0F, g);
        for (int k = 0; k < 5; ++k)
            EXPECT_NEAR(g[k], c.gains[k], 2e-6) << c.name << " gain " << k;
    }
}

// With adaption rate 1 every bin's filter is the latest gain; with a
// lower rate the filters move part of the way, and the LFE filter stays.
TEST(SurroundDecoder, FiltersFollowTheBlocks)
{
    SurroundDecoder &dec = Decoder();
    dec.setSteeringMode(false);
    Source equal = [](unsigned n, float &l, float &r) { l = r = Noise(n); };
    Source negated = [](unsigned n, float &l, float &r) {
        l = Noise(n);
        r = -l;
    };
    // After a flush the older half is silence, so each block holds one
    // kind of input only.
    Hop(dec, equal, 0, 0.65F);
    const float first[5] = {0.325F, 0.123744F, 0.325F, 0, 0};
    for (unsigned f = 0; f < kH; ++f)
        for (int c = 0; c < 5; ++c)
            ASSERT_NEAR(dec.filter(c)[f], first[c], 1e-5) << c << " bin " << f;

    dec.flush();
    float **in = dec.inputBuffers();
    for (unsigned k = 0; k < kH; ++k)
        negated(k, in[0][k], in[1][k]);
    dec.decode(0.65F, 0.0F, 0.5F);
    const float half = 0.358706F / 2;
    const float second[5] = {0.1625F, 0.061872F, 0.1625F, half, half};
    for (unsigned f = 0; f < kH; ++f)
        for (int c = 0; c < 5; ++c)
            ASSERT_NEAR(dec.filter(c)[f], second[c], 1e-5) << c << " bin " << f;
    EXPECT_FLOAT_EQ(dec.filter(SurroundDecoder::kLFE)[4], 0.35355338F);
    EXPECT_EQ(dec.filter(SurroundDecoder::kLFE)[5], 0.0F);
}

// The first half block comes out after the second decode, whole: a source
// in the middle passes to both fronts unchanged at full centre width (but
// for the top bin, which is never steered: a trace near 1e-4).
TEST(SurroundDecoder, OutputLagsInputByOneHop)
{
    SurroundDecoder &dec = Decoder();
    dec.setSteeringMode(false);
    const unsigned at = 1234;
    Source impulse = [at](unsigned n, float &l, float &r) {
        l = r = (n == at) ? 1.0F : 0.0F;
    };

    for (int round = 0; round < 2; ++round)
    {
        auto first = Hop(dec, impulse, 0);
        for (int c = 0; c < 5; ++c)
            for (unsigned k = 0; k < kH; ++k)
                ASSERT_NEAR(first[c][k], 0.0F, 5e-4) << c << " at " << k;

        auto second = Hop(dec, impulse, kH);
        for (int c : {SurroundDecoder::kFrontLeft, SurroundDecoder::kFrontRight})
            for (unsigned k = 0; k < kH; ++k)
                ASSERT_NEAR(second[c][k], k == at ? 1.0F : 0.0F, 5e-4)
                    << c << " at " << k;
        for (int c : {SurroundDecoder::kCentre, SurroundDecoder::kSurroundLeft,
                      SurroundDecoder::kSurroundRight})
            for (unsigned k = 0; k < kH; ++k)
                ASSERT_NEAR(second[c][k], 0.0F, 5e-4) << c << " at " << k;

        // Fill with noise, then a flush brings back the same lag.
        Hop(dec, [](unsigned n, float &l, float &r) { l = Noise(n); r = Noise(n + 7); }, 0);
        dec.flush();
    }
}

// A source behind the listener (right = -left) goes to the surrounds; the
// phase mode shifts their references.
TEST(SurroundDecoder, PhaseModesShiftTheSurrounds)
{
    // A tone that repeats every half block, so steady output lines up with
    // the input of any hop.
    const double w = 2 * M_PI * 256 / kN;
    auto sine = [w](unsigned n) { return 0.5 * std::sin(w * n); };
    auto cosine = [w](unsigned n) { return 0.5 * std::cos(w * n); };
    const float level = 0.717412F;
    struct Case
    {
        unsigned mode;
        std::function<double(unsigned)> sl;
        std::function<double(unsigned)> sr;
    };
    const Case cases[] = {
        {0, [&](unsigned n) { return level * sine(n); },
         [&](unsigned n) { return -level * sine(n); }},
        {1, [&](unsigned n) { return level * sine(n); },
         [&](unsigned n) { return level * sine(n); }},
        {2, [&](unsigned n) { return -level * sine(n); },
         [&](unsigned n) { return -level * sine(n); }},
        // Left -90 degrees, right +90: sin turns to -cos, -sin to -cos.
        {3, [&](unsigned n) { return -level * cosine(n); },
         [&](unsigned n) { return -level * cosine(n); }},
    };
    Source behind = [&](unsigned n, float &l, float &r) {
        l = static_cast<float>(sine(n));
        r = -l;
    };
    for (const Case &c : cases)
    {
        SurroundDecoder &dec = Decoder();
        dec.setSteeringMode(false);
        dec.setPhaseMode(c.mode);
        std::vector<std::vector<float>> out;
        for (unsigned hop = 0; hop < 3; ++hop)
            out = Hop(dec, behind, hop * kH, 0.65F);
        double errL = 0;
        double errR = 0;
        double front = 0;
        for (unsigned k = 0; k < kH; ++k)
        {
            errL = std::max(errL, std::fabs(out[3][k] - c.sl(k)));
            errR = std::max(errR, std::fabs(out[4][k] - c.sr(k)));
            front = std::max({front, std::fabs(double(out[0][k])),
                              std::fabs(double(out[1][k])),
                              std::fabs(double(out[2][k]))});
        }
        EXPECT_LT(errL, 0.01) << "mode " << c.mode;
        EXPECT_LT(errR, 0.01) << "mode " << c.mode;
        EXPECT_LT(front, 0.01) << "mode " << c.mode;
    }
}
