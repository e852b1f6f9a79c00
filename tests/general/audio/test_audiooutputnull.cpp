#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "audio/audiooutputnull.h"
#include "audioenginefixture.h"

using namespace audiotest;

namespace
{
// The null output with its device operations in reach.
class NullProbe : public AudioOutputNULL
{
  public:
    using AudioOutputNULL::AudioOutputNULL;
    using AudioOutputNULL::GetBufferedOnSoundcard;
    using AudioOutputNULL::GetOutputSettings;
    using AudioOutputNULL::WriteAudio;
};
} // namespace

class AudioNull : public AudioEngineTest
{
};

TEST_F(AudioNull, NeverOpens)
{
    AudioLog log;
    auto out = std::make_unique<NullProbe>(
        AudioSettings("NULL", "NULL", kFormatS16, 2, 0, 48000, kSourceVideo,
                      false, false, 0, nullptr));
    EXPECT_EQ(out->GetError(), "Aborting reconfigure");
    std::vector<int16_t> pcm(2048);
    EXPECT_FALSE(out->AddData(pcm.data(), 4096, 0, 0));
    EXPECT_EQ(out->GetVolumeChannel(0), 100);
    const QString text = log.Collect();
    EXPECT_TRUE(text.contains("Opening NULL audio device, will fail."));
    EXPECT_TRUE(text.contains("AddData called with audio framework not initialised"));
}

TEST_F(AudioNull, KeepsWrittenBytesForReaders)
{
    auto out = std::make_unique<NullProbe>(AudioSettings("NULL", "NULL"));
    std::vector<unsigned char> block(20000);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<unsigned char>(i * 7);

    // Without the flag the bytes vanish.
    out->WriteAudio(block.data(), 20000);
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 0);

    out->KeepOutputData(true);
    out->WriteAudio(block.data(), 20000);
    {
        DebugLogCapture log;
        std::vector<unsigned char> other(20000, 0xEE);
        out->WriteAudio(other.data(), 20000);
        EXPECT_TRUE(log.Collect().contains(
            "null audio output should not have just had data written to it"));
    }
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 20000);

    std::vector<unsigned char> got(5000);
    EXPECT_EQ(out->readOutputData(got.data(), 5000), 5000);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), block.begin()));
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 15000);
    std::vector<unsigned char> rest(30000);
    EXPECT_EQ(out->readOutputData(rest.data(), 30000), 15000);
    EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 15000, block.begin() + 5000));

    out->WriteAudio(block.data(), 100);
    out->Reset();
    EXPECT_EQ(out->GetBufferedOnSoundcard(), 0);
}

TEST_F(AudioNull, ClaimsEveryRateFormatAndLayout)
{
    auto out = std::make_unique<NullProbe>(AudioSettings("NULL", "NULL"));
    std::unique_ptr<AudioOutputSettings> caps(out->GetOutputSettings(false));
    ASSERT_TRUE(caps);
    EXPECT_FALSE(caps->IsInvalid());
    EXPECT_EQ(caps->canPassthrough(), -1);

    AudioOutputSettings candidates;
    int rates = 0;
    while (int rate = candidates.GetNextRate())
    {
        EXPECT_TRUE(caps->IsSupportedRate(rate)) << rate;
        ++rates;
    }
    EXPECT_EQ(rates, 12);
    int formats = 0;
    while (AudioFormat f = candidates.GetNextFormat())
    {
        EXPECT_TRUE(caps->IsSupportedFormat(f)) << f;
        ++formats;
    }
    EXPECT_EQ(formats, 6);
    for (int c = 1; c <= 8; ++c)
        EXPECT_TRUE(caps->IsSupportedChannels(c)) << c;
    EXPECT_FALSE(caps->IsSupportedChannels(9));
    EXPECT_EQ(caps->BestSupportedChannels(), 8);
}
