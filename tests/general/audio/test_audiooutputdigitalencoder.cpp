#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "audio/audiooutputdigitalencoder.h"
#include "logcapture.h"
#include "logging/zorvlogging.h"
#include "spdiffixtures.h"

using namespace spdiftest;

namespace
{
constexpr int kChannels = 6;
constexpr int kFrame = 1536;
constexpr int kBitrate = 448000;

// 16-bit interleaved frames: a tone on the channels of the mask, silence
// on the others.
std::vector<int16_t> Tone(int frames, unsigned mask, double hz = 100.0,
                          int from = 0)
{
    std::vector<int16_t> s(static_cast<size_t>(frames) * kChannels);
    for (int f = 0; f < frames; ++f)
    {
        const double v = 0.5 * std::sin(2 * M_PI * hz * (from + f) / 48000.0);
        for (int c = 0; c < kChannels; ++c)
            if (mask & (1U << c))
                s[f * kChannels + c] = static_cast<int16_t>(std::lround(v * 32767));
    }
    return s;
}

int Bytes(const std::vector<int16_t> &s)
{
    return static_cast<int>(s.size() * sizeof(int16_t));
}

struct AudioLogCapture
{
    AudioLogCapture() { verboseMask |= VB_AUDIO; }
    QByteArray Collect() { return log.Collect(); }
    DebugLogCapture log;
};

class DigitalEncoder : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(enc.Init(AV_CODEC_ID_AC3, kBitrate, 48000, kChannels));
    }

    int Encode(std::vector<int16_t> s)
    {
        return enc.Encode(s.data(), Bytes(s), kFormatS16);
    }

    std::vector<uint8_t> Take()
    {
        std::vector<uint8_t> out(1 << 20);
        out.resize(enc.GetFrames(out.data(), 1 << 20));
        return out;
    }

    AudioOutputDigitalEncoder enc;
};
} // namespace

// A partial frame waits; the sample that completes it brings one burst
// carrying one 1,792-byte AC-3 frame (448 kbit/s at 48 kHz).
TEST_F(DigitalEncoder, PartialFrameWaitsForTheNextCall)
{
    std::vector<int16_t> all = Tone(kFrame, 0x3F);
    std::vector<int16_t> head(all.begin(), all.end() - kChannels);
    std::vector<int16_t> last(all.end() - kChannels, all.end());

    EXPECT_EQ(Encode(head), 0);
    EXPECT_EQ(Encode(last), kAC3Burst);
    std::vector<uint8_t> burst = Take();
    ASSERT_EQ(burst.size(), static_cast<size_t>(kAC3Burst));
    EXPECT_EQ(Word(&burst[0]), kPa);
    EXPECT_EQ(Word(&burst[2]), kPb);
    EXPECT_EQ(Word(&burst[6]), 1792 * 8) << "payload length in bits";
    Frame ac3 = Payload(burst.data());
    ASSERT_EQ(ac3.size(), 1792U);
    EXPECT_EQ(ac3[0], 0x0B);
    EXPECT_EQ(ac3[1], 0x77);

    // Several frames in one call, with a tail left over.
    EXPECT_EQ(Encode(Tone(kFrame * 3 + 100, 0x3F)), 3 * kAC3Burst);
    EXPECT_EQ(Take().size(), static_cast<size_t>(3 * kAC3Burst));
    EXPECT_EQ(Encode(Tone(kFrame - 100, 0x3F)), kAC3Burst);
}

// Float input is converted to 16 bits first: the same samples give the
// same bursts, from twice as many bytes.
TEST_F(DigitalEncoder, FloatAndS16GiveIdenticalBursts)
{
    AudioOutputDigitalEncoder fenc;
    ASSERT_TRUE(fenc.Init(AV_CODEC_ID_AC3, kBitrate, 48000, kChannels));

    std::vector<int16_t> s16 = Tone(kFrame * 3, 0x15, 997.0);
    std::vector<float> flt(s16.size());
    for (size_t i = 0; i < s16.size(); ++i)
        flt[i] = s16[i] / 32768.0F;

    // Uneven pieces, so partial frames wait in both.
    const int cuts[] = {0, 1000, 1001, 3500, kFrame * 3};
    for (size_t i = 0; i + 1 < std::size(cuts); ++i)
    {
        const int from = cuts[i] * kChannels;
        const int n = (cuts[i + 1] - cuts[i]) * kChannels;
        const int a = enc.Encode(s16.data() + from, n * 2, kFormatS16);
        const int b = fenc.Encode(flt.data() + from, n * 4, kFormatFLT);
        EXPECT_EQ(a, b) << "piece " << i;
    }
    std::vector<uint8_t> ours = Take();
    std::vector<uint8_t> theirs(1 << 20);
    theirs.resize(fenc.GetFrames(theirs.data(), 1 << 20));
    EXPECT_EQ(ours.size(), static_cast<size_t>(3 * kAC3Burst));
    EXPECT_EQ(ours, theirs);
}

// Each input channel lands on its own channel of the AC-3 stream: decoded
// back, the tone is where it was put and nowhere else.
TEST_F(DigitalEncoder, ChannelsKeepTheirPlaces)
{
    for (int target = 0; target < kChannels; ++target)
    {
        AudioOutputDigitalEncoder e;
        ASSERT_TRUE(e.Init(AV_CODEC_ID_AC3, kBitrate, 48000, kChannels));
        std::vector<int16_t> s = Tone(kFrame * 4, 1U << target);
        ASSERT_EQ(e.Encode(s.data(), Bytes(s), kFormatS16), 4 * kAC3Burst);
        std::vector<uint8_t> bursts(4 * kAC3Burst);
        ASSERT_EQ(e.GetFrames(bursts.data(), 4 * kAC3Burst), 4 * kAC3Burst);

        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_AC3);
        AVCodecContext *dec = avcodec_alloc_context3(codec);
        ASSERT_EQ(avcodec_open2(dec, codec, nullptr), 0);
        AVPacket *pkt = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        std::vector<double> energy(kChannels);
        for (int b = 0; b < 4; ++b)
        {
            Frame ac3 = Payload(bursts.data() + b * kAC3Burst);
            pkt->data = ac3.data();
            pkt->size = static_cast<int>(ac3.size());
            ASSERT_EQ(avcodec_send_packet(dec, pkt), 0);
            while (avcodec_receive_frame(dec, frame) == 0)
            {
                ASSERT_EQ(frame->format, AV_SAMPLE_FMT_FLTP);
                ASSERT_EQ(frame->ch_layout.nb_channels, kChannels);
                // The first frame carries the encoder's start-up delay.
                for (int c = 0; b > 0 && c < kChannels; ++c)
                {
                    auto *p = reinterpret_cast<float *>(frame->extended_data[c]);
                    for (int i = 0; i < frame->nb_samples; ++i)
                        energy[c] += p[i] * p[i];
                }
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);

        for (int c = 0; c < kChannels; ++c)
        {
            const double rms = std::sqrt(energy[c] / (3.0 * kFrame));
            if (c == target)
                EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.05)
                    << "channel " << c;
            else
                EXPECT_LT(rms, 0.01) << "channel " << c << " tone on " << target;
        }
    }
}

TEST_F(DigitalEncoder, GetFramesGivesWhatThereIs)
{
    ASSERT_EQ(Encode(Tone(kFrame, 0x3F)), kAC3Burst);
    std::vector<uint8_t> out(3 * kAC3Burst);
    {
        AudioLogCapture log;
        EXPECT_EQ(enc.GetFrames(out.data(), 1000), 1000);
        EXPECT_FALSE(log.Collect().contains("getting less than requested"));
    }
    {
        AudioLogCapture log;
        EXPECT_EQ(enc.GetFrames(out.data() + 1000, 3 * kAC3Burst),
                  kAC3Burst - 1000);
        EXPECT_TRUE(log.Collect().contains(
            "DEnc: GetFrames: getting less than requested"));
    }
    EXPECT_EQ(Word(&out[0]), kPa);
    EXPECT_EQ(Word(&out[6]), 1792 * 8);
    EXPECT_EQ(enc.GetFrames(out.data(), 10), 0);
}

TEST_F(DigitalEncoder, ZeroSizedFormatIsRefused)
{
    std::vector<int16_t> s = Tone(kFrame, 0x3F);
    AudioLogCapture log;
    EXPECT_EQ(enc.Encode(s.data(), Bytes(s), kFormatNone), 0);
    EXPECT_TRUE(log.Collect().contains(
        "DEnc: AC-3 encode error, sample size is zero"));
}

TEST_F(DigitalEncoder, ClearDropsPendingInputAndBursts)
{
    EXPECT_EQ(Encode(Tone(kFrame + 1000, 0x3F)), kAC3Burst);
    enc.clear();
    std::vector<uint8_t> out(kAC3Burst);
    EXPECT_EQ(enc.GetFrames(out.data(), kAC3Burst), 0);
    // The 1000 frames that waited are gone: 1000 more do not make a frame.
    EXPECT_EQ(Encode(Tone(1000, 0x3F)), 0);
    EXPECT_EQ(Encode(Tone(kFrame - 1000, 0x3F)), kAC3Burst);
}

// Input growing beyond the first buffer is kept whole.
TEST_F(DigitalEncoder, LargeInputGrowsTheBuffers)
{
    const int frames = 40;   // 40 bursts: more than both first buffers
    AudioLogCapture log;
    EXPECT_EQ(Encode(Tone(kFrame * frames + 7, 0x3F)), frames * kAC3Burst);
    const QByteArray text = log.Collect();
    EXPECT_TRUE(text.contains("low mem, reallocating in buffer"));
    EXPECT_TRUE(text.contains("low mem, reallocating out buffer"));
    std::vector<uint8_t> out = Take();
    ASSERT_EQ(out.size(), static_cast<size_t>(frames * kAC3Burst));
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(Word(&out[i * kAC3Burst]), kPa) << "burst " << i;
    EXPECT_EQ(Encode(Tone(kFrame - 7, 0x3F)), kAC3Burst);
}

TEST(DigitalEncoderInit, RefusesWhatTheEncoderCannotDo)
{
    struct Case
    {
        int bitrate;
        int rate;
        int channels;
    };
    const Case cases[] = {
        {kBitrate, 22050, 6},   // not an AC-3 rate
        {kBitrate, 48000, 8},   // more channels than AC-3 carries
        {kBitrate, 48000, 0},   // no channels
    };
    for (const Case &c : cases)
    {
        AudioOutputDigitalEncoder e;
        AudioLogCapture log;
        EXPECT_FALSE(e.Init(AV_CODEC_ID_AC3, c.bitrate, c.rate, c.channels));
        EXPECT_TRUE(log.Collect().contains(
            "DEnc: Could not open codec, invalid bitrate or samplerate"))
            << c.rate << " " << c.channels;
        std::vector<int16_t> s = Tone(kFrame, 0x3F);
        EXPECT_EQ(e.Encode(s.data(), Bytes(s), kFormatS16), 0);
    }
}

// An encoder that opened but cannot encode (too few bits for six
// channels) reports the codec's error, and the frame is not tried again.
TEST(DigitalEncoderInit, EncodeErrorIsReturned)
{
    AudioOutputDigitalEncoder e;
    ASSERT_TRUE(e.Init(AV_CODEC_ID_AC3, 32000, 48000, kChannels));
    std::vector<int16_t> s = Tone(kFrame + 10, 0x3F);
    AudioLogCapture log;
    EXPECT_LT(e.Encode(s.data(), Bytes(s), kFormatS16), 0);
    EXPECT_TRUE(log.Collect().contains("DEnc: AC-3 encode error"));
    std::vector<int16_t> more = Tone(kFrame - 11, 0x3F);
    EXPECT_EQ(e.Encode(more.data(), Bytes(more), kFormatS16), 0);
}
