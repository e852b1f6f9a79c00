#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "audio/audioconvert.h"
#include "audio/audiooutput.h"
#include "audio/audiooutpututil.h"
#include "audio/matrixdownmix.h"
#include "logcapture.h"
#include "logging/zorvlogging.h"
#include "vectorpaths.h"

namespace
{
class BuffersBothPaths : public BothPaths
{
};
} // namespace

TEST_P(BuffersBothPaths, AdjustVolume)
{
    struct Case
    {
        int   volume;
        bool  music;
        bool  upmix;
        float gain;
    };
    const Case cases[] = {
        {100, false, false, 1.0F}, {50, false, false, 0.25F},
        {100, false, true, 1.5F},  {100, true, false, 0.4F},
        {0, false, false, 0.0F},
    };
    for (const Case &c : cases)
    {
        // 37 samples: two vector blocks and a scalar tail.
        std::vector<float> samples(37);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<float>(i) / 64.0F - 0.25F;
        const std::vector<float> before = samples;
        AudioOutputUtil::AdjustVolume(samples.data(),
                                      static_cast<int>(samples.size() * 4),
                                      c.volume, c.music, c.upmix);
        for (size_t i = 0; i < samples.size(); ++i)
            EXPECT_FLOAT_EQ(samples[i], before[i] * c.gain)
                << c.volume << " " << c.music << c.upmix << " at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(AudioOutputUtil, BuffersBothPaths, ::testing::Bool(),
                         BothPaths::Name);

TEST(AudioOutputUtil, MuteChannelCopiesThePartner)
{
    std::vector<int16_t> s16 = {1, 2, 3, 4};
    AudioOutputUtil::MuteChannel(16, 2, 0, s16.data(), 8);
    EXPECT_EQ(s16, std::vector<int16_t>({2, 2, 4, 4}));
    s16 = {1, 2, 3, 4};
    AudioOutputUtil::MuteChannel(16, 2, 1, s16.data(), 8);
    EXPECT_EQ(s16, std::vector<int16_t>({1, 1, 3, 3}));

    // 24-bit samples travel in 4 bytes: two frames, nothing beyond.
    std::vector<int32_t> s24 = {10, 20, 30, 40, 99};
    AudioOutputUtil::MuteChannel(24, 2, 0, s24.data(), 16);
    EXPECT_EQ(s24, std::vector<int32_t>({20, 20, 40, 40, 99}));

    std::vector<uint8_t> u8 = {1, 2, 3, 4, 5, 6};
    AudioOutputUtil::MuteChannel(8, 3, 1, u8.data(), 6);
    EXPECT_EQ(u8, std::vector<uint8_t>({1, 1, 3, 4, 4, 6}));
}

TEST(AudioOutputUtil, MatrixDownmix)
{
    const std::vector<float> ones(6 * 2, 1.0F);
    std::vector<float> stereo(4, 0.0F);
    EXPECT_EQ(MatrixDownmix(6, 2, stereo.data(), ones.data(), 2), 2);
    const float expected = 1.0F + 0.7071068F + 0.8164966F - 0.5773503F;
    for (float v : stereo)
        EXPECT_NEAR(v, expected, 1e-6);
    EXPECT_NEAR(expected, 1.946, 0.001);

    // 7.1 to 5.1: the back pairs fold onto the surrounds.
    const float frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float surround[6] = {};
    EXPECT_EQ(MatrixDownmix(8, 6, surround, frame, 1), 1);
    const float a = 0.7071068F;
    const float want[6] = {1, 2, 3, 4, 5 * a + 7 * a, 6 * a + 8 * a};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(surround[i], want[i], 1e-5) << i;

    const float pair[2] = {0.25F, -0.5F};
    float same[2] = {};
    EXPECT_EQ(MatrixDownmix(2, 2, same, pair, 1), 1);
    EXPECT_EQ(same[0], 0.25F);
    EXPECT_EQ(same[1], -0.5F);

    float sink[64] = {};
    EXPECT_EQ(MatrixDownmix(2, 6, sink, frame, 1), -1);
    EXPECT_EQ(MatrixDownmix(6, 4, sink, frame, 1), -1);
    EXPECT_EQ(MatrixDownmix(9, 2, sink, sink, 1), -1);
}

TEST(AudioOutputUtil, PinkNoiseFrames)
{
    // The first values of the process-wide sequence: this must be the
    // process's first use of the generator.
    std::vector<int16_t> frames(16, 7);
    char *buffer = reinterpret_cast<char *>(frames.data());
    EXPECT_EQ(AudioOutputUtil::GeneratePinkFrames(buffer, 2, 1, 8, 16), buffer);
    EXPECT_EQ(frames, std::vector<int16_t>({0, -892, 0, 651, 0, 629, 0, -110,
                                            0, -1226, 0, -202, 0, -425, 0,
                                            -937}));

    // 32 bits ask for more rows than the state holds.
    std::vector<int32_t> wide(2 * 4096, 7);
    AudioOutputUtil::GeneratePinkFrames(reinterpret_cast<char *>(wide.data()),
                                        2, 0, 4096, 32);
    bool any = false;
    for (size_t i = 0; i < wide.size(); i += 2)
    {
        EXPECT_EQ(wide[i + 1], 0);
        EXPECT_LT(std::abs(static_cast<int64_t>(wide[i])), INT64_C(1) << 30);
        any |= wide[i] != 0;
    }
    EXPECT_TRUE(any);
}

namespace
{
// An output that takes 16-bit samples only, or every format but float.
class StubOutput : public AudioOutput
{
  public:
    explicit StubOutput(bool all) : m_all(all) {}
    bool CanProcess(AudioFormat fmt) const override
    {
        return m_all ? (CanProcess() & (1U << fmt)) != 0
                     : AudioOutput::CanProcess(fmt);
    }
    uint32_t CanProcess() const override
    {
        return m_all ? 63U : AudioOutput::CanProcess();
    }
    using AudioOutput::CanProcess;

    int GetVolumeChannel(int) const override { return 100; }
    void SetVolumeChannel(int, int) override {}
    void SetSoftwareVolume(int, bool) override {}
    int GetSoftwareVolume() const override { return 100; }
    void Reconfigure(const AudioSettings &) override {}
    void SetEffDsp(int) override {}
    void Reset() override {}
    bool AddSampleFrames(void *, int, int64_t) override { return false; }
    bool AddData(void *, int, int64_t, int) override { return false; }
    void SetBufferTimecode(int64_t) override {}
    bool IsPaused() const override { return false; }
    void Pause(bool) override {}
    void PauseUntilBuffered() override {}
    void DrainBuffer() override {}
    int64_t GetAudiotime() override { return 0; }
    void KeepOutputData(bool) override {}
    int readOutputData(unsigned char *, int) override { return 0; }

    using AudioOutput::ClearError;
    using AudioOutput::ClearWarning;
    using AudioOutput::Error;
    using AudioOutput::SilentError;
    using AudioOutput::Warn;

  private:
    bool m_all;
};

struct CodecDeleter
{
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
using Decoder = std::unique_ptr<AVCodecContext, CodecDeleter>;

// A planar 24-bit PCM decoder for the given channel count.
Decoder OpenDecoder(int channels)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_PCM_S24LE_PLANAR);
    if (!codec)
        return nullptr;
    Decoder ctx(avcodec_alloc_context3(codec));
    av_channel_layout_default(&ctx->ch_layout, channels);
    ctx->sample_rate = 48000;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return nullptr;
    return ctx;
}

// The packet of planar 24-bit samples: every channel's samples in turn.
std::vector<uint8_t> Planar24(const std::vector<std::vector<int32_t>> &planes)
{
    std::vector<uint8_t> data;
    for (const auto &plane : planes)
        for (int32_t v : plane)
            for (int b = 0; b < 3; ++b)
                data.push_back(static_cast<uint8_t>(v >> (8 * b)));
    return data;
}

int Decode(const AudioOutput *output, AVCodecContext *ctx,
           std::vector<uint8_t> &packet, std::vector<uint8_t> &buffer,
           int &size)
{
    AVPacket *pkt = av_packet_alloc();
    pkt->data = packet.empty() ? nullptr : packet.data();
    pkt->size = static_cast<int>(packet.size());
    int ret = output ? output->DecodeAudio(ctx, buffer.data(), size, pkt)
                     : AudioOutputUtil::DecodeAudio(ctx, buffer.data(), size,
                                                    pkt);
    av_packet_free(&pkt);
    return ret;
}

const std::vector<std::vector<int32_t>> kPlanes = {
    {0x123400, -0x100, 0x7FFFFF}, {-0x800000, 0x000100, 0x2000}};
} // namespace

TEST(AudioDecode, PlanarPacketsBecomeInterleavedSamples)
{
    std::vector<uint8_t> packet = Planar24(kPlanes);

    struct Case
    {
        const char          *what;
        bool                 output;
        bool                 all;
        std::vector<int32_t> s32;  // expected 4-byte samples, or
        std::vector<int16_t> s16;  // expected 16-bit samples
    };
    const Case cases[] = {
        {"every format", true, true,
         {0x12340000, -0x800000 * 256, -0x10000, 0x10000, 0x7FFFFF00,
          0x200000},
         {}},
        {"16-bit only", true, false, {}, {0x1234, -0x8000, -1, 1, 0x7FFF, 0x20}},
        {"no output", false, false,
         {0x12340000, -0x800000 * 256, -0x10000, 0x10000, 0x7FFFFF00,
          0x200000},
         {}},
    };
    for (const Case &c : cases)
    {
        Decoder ctx = OpenDecoder(2);
        ASSERT_TRUE(ctx) << "no planar 24-bit PCM decoder";
        StubOutput output(c.all);
        std::vector<uint8_t> buffer(256, 0xEE);
        int size = static_cast<int>(buffer.size());
        EXPECT_EQ(Decode(c.output ? &output : nullptr, ctx.get(), packet,
                         buffer, size),
                  static_cast<int>(packet.size()))
            << c.what;
        if (!c.s32.empty())
        {
            ASSERT_EQ(size, 24) << c.what;
            const auto *got = reinterpret_cast<const int32_t *>(buffer.data());
            EXPECT_EQ(std::vector<int32_t>(got, got + 6), c.s32) << c.what;
        }
        else
        {
            ASSERT_EQ(size, 12) << c.what;
            const auto *got = reinterpret_cast<const int16_t *>(buffer.data());
            EXPECT_EQ(std::vector<int16_t>(got, got + 6), c.s16) << c.what;
        }
        // The decoded samples use the buffer before they are narrowed;
        // nothing lands beyond them.
        EXPECT_EQ(buffer[24], 0xEE) << c.what;
    }
}

TEST(AudioDecode, FailuresLeaveNoData)
{
    StubOutput output(true);
    std::vector<uint8_t> packet = Planar24(kPlanes);

    struct Case
    {
        const char *what;
        int         channels;
        int         capacity;
        bool        empty;
        bool        negative;
        const char *message;
    };
    const Case cases[] = {
        {"no frame", 2, 256, true, false, "no frame decoded (0)"},
        {"too small", 2, 23, false, true, "buffer too small"},
        {"nine channels", 9, 4096, false, true, "9 channels not supported"},
    };
    for (const Case &c : cases)
    {
        for (const AudioOutput *out : {static_cast<const AudioOutput *>(&output),
                                       static_cast<const AudioOutput *>(nullptr)})
        {
            Decoder ctx = OpenDecoder(c.channels);
            ASSERT_TRUE(ctx);
            std::vector<uint8_t> in = c.empty ? std::vector<uint8_t>() : packet;
            if (c.channels == 9)
                in.resize(9 * 3 * 2, 1);
            std::vector<uint8_t> buffer(c.capacity + 64);
            int size = c.capacity;
            DebugLogCapture capture;
            verboseMask |= VB_AUDIO;
            const int ret = Decode(out, ctx.get(), in, buffer, size);
            EXPECT_EQ(size, 0) << c.what;
            EXPECT_EQ(ret < 0, c.negative) << c.what << " " << ret;
            const QByteArray log = capture.Collect();
            EXPECT_TRUE(log.contains(c.message)) << c.what;
            EXPECT_TRUE(log.contains(out ? "AO: " : "AOUtil: ")) << c.what;
        }
    }

    // A packet the decoder refuses passes its error on.
    Decoder ctx = OpenDecoder(2);
    std::vector<uint8_t> odd(4, 0);
    std::vector<uint8_t> buffer(64);
    int size = 64;
    DebugLogCapture capture;
    verboseMask |= VB_AUDIO;
    EXPECT_LT(Decode(&output, ctx.get(), odd, buffer, size), 0);
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(capture.Collect().contains("AO: audio decode error: "));
}

TEST(AudioOutput, DefaultsAndErrorState)
{
    StubOutput output(false);
    EXPECT_TRUE(output.CanProcess(kFormatS16));
    EXPECT_FALSE(output.CanProcess(kFormatFLT));
    EXPECT_EQ(static_cast<const AudioOutput &>(output).CanProcess(), 4U);
    EXPECT_EQ(output.GetChannels(), 2);
    EXPECT_EQ(output.GetBytesPerFrame(), 4);
    EXPECT_TRUE(output.NeedDecodingBeforePassthrough());
    EXPECT_EQ(output.LengthLastData(), -1);

    // The defaults keep what they return; it is the same object each time.
    AudioOutputSettings *cleaned = output.GetOutputSettingsCleaned(true);
    ASSERT_NE(cleaned, nullptr);
    EXPECT_FALSE(cleaned->IsInvalid());
    EXPECT_EQ(output.GetOutputSettingsCleaned(false), cleaned);
    EXPECT_NE(output.GetOutputSettingsUsers(true), nullptr);

    EXPECT_TRUE(output.GetError().isNull());
    {
        DebugLogCapture capture;
        output.Error("no such device");
        output.Warn("slow device");
        output.SilentError("quiet");
        const QByteArray log = capture.Collect();
        EXPECT_TRUE(log.contains("AudioOutput Error: no such device"));
        EXPECT_TRUE(log.contains("AudioOutput Warning: slow device"));
        EXPECT_FALSE(log.contains("quiet"));
    }
    EXPECT_EQ(output.GetError(), "quiet");
    EXPECT_EQ(output.GetWarning(), "slow device");
    output.ClearError();
    output.ClearWarning();
    EXPECT_TRUE(output.GetError().isNull());
    EXPECT_TRUE(output.GetWarning().isNull());
}
