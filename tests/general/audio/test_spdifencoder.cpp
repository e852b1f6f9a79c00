#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <QByteArray>
#include <QList>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "audio/spdifencoder.h"
#include "fuzzseed.h"
#include "logcapture.h"
#include "logging/zorvlogging.h"
#include "spdiffixtures.h"

using namespace spdiftest;

namespace
{
const std::vector<Frame> &AC3Frames()
{
    static const std::vector<Frame> s_frames =
        EncodeFrames("ac3", 48000, 2, 40, 192000);
    return s_frames;
}

// The packer's log lines are under the audio category.
struct AudioLogCapture
{
    AudioLogCapture() { verboseMask |= VB_AUDIO; }
    QByteArray Collect() { return log.Collect(); }
    DebugLogCapture log;
};

// A seed for the packer's fuzz target: codec index (0 AC-3, 3 TrueHD),
// mode byte, then each frame behind its 16-bit length.
void Seed(const char *name, uint8_t codec, uint8_t mode,
          const std::vector<Frame> &frames)
{
    QByteArray seed;
    seed.append(static_cast<char>(codec));
    seed.append(static_cast<char>(mode));
    for (const Frame &f : frames)
    {
        seed.append(static_cast<char>(f.size() & 0xFF));
        seed.append(static_cast<char>(f.size() >> 8));
        seed.append(reinterpret_cast<const char *>(f.data()),
                    static_cast<int>(f.size()));
    }
    WriteSeed("fuzz_spdifencoder", name, seed);
}

void Write(SPDIFEncoder &enc, const Frame &f)
{
    Frame copy = f;
    enc.WriteFrame(copy.data(), static_cast<int>(copy.size()));
}
} // namespace

TEST(SPDIFEncoder, EmptyPackerHasNoData)
{
    SPDIFEncoder enc("spdif", AV_CODEC_ID_AC3);
    ASSERT_TRUE(enc.Succeeded());
    std::vector<unsigned char> out(SPDIFEncoder::kBufferSize);
    int size = 1234;
    EXPECT_EQ(enc.GetData(out.data(), size), -1);
    EXPECT_EQ(size, 1234);
}

TEST(SPDIFEncoder, AC3FrameBecomesOneBurst)
{
    ASSERT_GE(AC3Frames().size(), 2U);
    Seed("ac3", 0, 1, {AC3Frames().begin(), AC3Frames().begin() + 4});
    AudioLogCapture log;
    SPDIFEncoder enc("spdif", AV_CODEC_ID_AC3);
    ASSERT_TRUE(enc.Succeeded());
    EXPECT_TRUE(log.Collect().contains(
        "SPDIFEncoder: Creating spdif encoder (for ac3)"));

    for (int i = 0; i < 2; ++i)
    {
        const Frame &frame = AC3Frames()[i];
        Write(enc, frame);
        ASSERT_EQ(enc.GetProcessedSize(), kAC3Burst) << "frame " << i;

        std::vector<unsigned char> out(SPDIFEncoder::kBufferSize);
        int size = 0;
        ASSERT_EQ(enc.GetData(out.data(), size), kAC3Burst);
        EXPECT_EQ(size, kAC3Burst);
        EXPECT_EQ(enc.GetProcessedSize(), 0);
        EXPECT_EQ(Word(&out[0]), kPa);
        EXPECT_EQ(Word(&out[2]), kPb);
        EXPECT_EQ(Word(&out[4]) & 0x1F, 1) << "data type AC-3";
        // The burst carries the frame itself, then zero padding.
        EXPECT_EQ(Payload(out.data()), frame);
        const size_t end = 8 + frame.size() + (frame.size() & 1);
        for (size_t k = end; k < static_cast<size_t>(kAC3Burst); ++k)
            ASSERT_EQ(out[k], 0) << "padding at " << k;
    }
}

// A TrueHD burst gathers many frames; none comes out until the frame that
// completes it, and then the whole burst at once.
TEST(SPDIFEncoder, MultiFrameBurstComesWhole)
{
    const std::vector<Frame> frames = EncodeFrames("truehd", 48000, 2, 80);
    ASSERT_EQ(frames.size(), 80U) << "no TrueHD encoder";
    Seed("truehd", 3, 0, frames);

    SPDIFEncoder enc("spdif", AV_CODEC_ID_TRUEHD);
    ASSERT_TRUE(enc.Succeeded());
    std::vector<unsigned char> out(SPDIFEncoder::kBufferSize);
    int bursts = 0;
    int quiet = 0;
    for (const Frame &f : frames)
    {
        Write(enc, f);
        int size = 0;
        if (enc.GetData(out.data(), size) < 0)
        {
            ++quiet;
            continue;
        }
        ++bursts;
        // 61,440 bytes: one MAT frame of 24 TrueHD frames at 48 kHz.
        EXPECT_EQ(size, 61440);
        EXPECT_EQ(Word(&out[0]), kPa);
        EXPECT_EQ(Word(&out[2]), kPb);
        EXPECT_EQ(Word(&out[4]) & 0x1F, 22) << "data type TrueHD";
    }
    EXPECT_GE(bursts, 2);
    EXPECT_GT(quiet, bursts * 20);
}

// Without draining, 31 AC-3 bursts fit the buffer; the 32nd is dropped
// whole with an error rather than written past the end.
TEST(SPDIFEncoder, FullBufferDropsWholeBursts)
{
    ASSERT_GE(AC3Frames().size(), 33U);
    SPDIFEncoder enc("spdif", AV_CODEC_ID_AC3);
    ASSERT_TRUE(enc.Succeeded());
    {
        AudioLogCapture log;
        for (int i = 0; i < 31; ++i)
            Write(enc, AC3Frames()[i]);
        EXPECT_EQ(enc.GetProcessedSize(), 31 * kAC3Burst);
        EXPECT_FALSE(log.Collect().contains("dropping"));
    }
    {
        AudioLogCapture log;
        Write(enc, AC3Frames()[31]);
        Write(enc, AC3Frames()[32]);
        EXPECT_EQ(enc.GetProcessedSize(), 31 * kAC3Burst);
        EXPECT_EQ(
            log.Collect().count("SPDIFEncoder: Buffer full, dropping a burst"),
            2);
    }
    const unsigned char *buf = enc.GetProcessedBuffer();
    for (int i = 0; i < 31; ++i)
    {
        ASSERT_EQ(Word(buf + i * kAC3Burst), kPa) << "burst " << i;
        ASSERT_EQ(Word(buf + i * kAC3Burst + 2), kPb) << "burst " << i;
    }

    // Once drained, bursts flow again.
    std::vector<unsigned char> out(SPDIFEncoder::kBufferSize);
    int size = 0;
    EXPECT_EQ(enc.GetData(out.data(), size), 31 * kAC3Burst);
    Write(enc, AC3Frames()[33]);
    EXPECT_EQ(enc.GetProcessedSize(), kAC3Burst);
}

TEST(SPDIFEncoder, FailedSetUpsAndDestroyTwice)
{
    struct Case
    {
        const char *muxer;
        int codec;
        const char *error;
    };
    const Case cases[] = {
        {"nosuchmuxer", AV_CODEC_ID_AC3, "SPDIFEncoder: av_guess_format"},
        // The burst muxer knows no framing for plain PCM.
        {"spdif", AV_CODEC_ID_PCM_S16LE, "SPDIFEncoder: avformat_write_header"},
    };
    for (const Case &c : cases)
    {
        AudioLogCapture log;
        auto enc = std::make_unique<SPDIFEncoder>(c.muxer, c.codec);
        EXPECT_FALSE(enc->Succeeded()) << c.muxer;
        EXPECT_TRUE(log.Collect().contains(c.error)) << c.muxer;
        // Nothing to write into: refused, not crashed.
        Write(*enc, AC3Frames()[0]);
        EXPECT_EQ(enc->GetProcessedSize(), 0);
        EXPECT_FALSE(enc->SetMaxHDRate(768000));
        enc->Destroy();
        enc.reset();
    }

    SPDIFEncoder enc("spdif", AV_CODEC_ID_DTS);
    ASSERT_TRUE(enc.Succeeded());
    EXPECT_TRUE(enc.SetMaxHDRate(192000));
    Write(enc, AC3Frames()[0]);   // not DTS: the muxer refuses it
    enc.Destroy();
    EXPECT_FALSE(enc.Succeeded());
    EXPECT_FALSE(enc.SetMaxHDRate(0));
    enc.Destroy();
}

// Every packer draws its timestamps from one counter; threads writing at
// once must never get the same value twice. A frame-hash muxer in place of
// the burst muxer prints each packet's timestamp into the buffer.
TEST(SPDIFEncoder, ConcurrentPackersGetDistinctTimestamps)
{
    constexpr int kThreads = 4;
    constexpr int kFrames = 400;
    std::vector<std::vector<qint64>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([t, &seen]() {
            SPDIFEncoder enc("framecrc", AV_CODEC_ID_AC3);
            if (!enc.Succeeded())
                return;
            enc.Reset();
            Frame frame = AC3Frames()[t];
            std::vector<unsigned char> out(SPDIFEncoder::kBufferSize);
            for (int i = 0; i < kFrames; ++i)
            {
                enc.WriteFrame(frame.data(), static_cast<int>(frame.size()));
                int size = 0;
                if (enc.GetData(out.data(), size) < 0)
                    continue;
                const QByteArray text(reinterpret_cast<char *>(out.data()), size);
                for (const QByteArray &line : text.split('\n'))
                {
                    if (line.isEmpty() || line.startsWith('#'))
                        continue;
                    // stream, dts, pts, duration, size, crc
                    const QList<QByteArray> fields = line.split(',');
                    if (fields.size() >= 3)
                        seen[t].push_back(fields[2].trimmed().toLongLong());
                }
            }
        });
    }
    for (auto &th : threads)
        th.join();

    std::set<qint64> all;
    for (int t = 0; t < kThreads; ++t)
    {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kFrames)) << "thread " << t;
        for (size_t i = 1; i < seen[t].size(); ++i)
            EXPECT_LT(seen[t][i - 1], seen[t][i]) << "thread " << t;
        all.insert(seen[t].begin(), seen[t].end());
    }
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kFrames));
}
