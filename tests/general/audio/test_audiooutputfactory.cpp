#include <gtest/gtest.h>

#include <memory>

#include "audio/audiooutputdx.h"
#include "audio/audiooutputnull.h"
#include "audio/audiooutputwin.h"
#include "devicelayerfixture.h"

using namespace audiotest;
using namespace winaudio;

namespace
{
enum class Kind
{
    kNone,
    kNull,
    kWin,
    kDX,
};

Kind KindOf(const AudioOutput *out)
{
    if (!out)
        return Kind::kNone;
    if (dynamic_cast<const AudioOutputNULL *>(out))
        return Kind::kNull;
    if (dynamic_cast<const AudioOutputWin *>(out))
        return Kind::kWin;
    if (dynamic_cast<const AudioOutputDX *>(out))
        return Kind::kDX;
    return Kind::kNone;
}

class RefusingDriver : public WaveOutDriver
{
  public:
    MMRESULT Open(HWAVEOUT *, uint32_t, const WAVEFORMATEX *, uintptr_t,
                  uintptr_t, uint32_t) override
    {
        return WAVERR_BADFORMAT;
    }
};

const char kNoDriver[] = "No useable audio output driver found.";
const char kOss[] = "Don't disable OSS support unless you're not running on Linux.";
} // namespace

class AudioFactory : public DeviceLayerTest
{
};

TEST_F(AudioFactory, DeviceNamesChooseTheBackEnd)
{
    const struct
    {
        const char *name;
        Kind kind;
        const char *error;
        bool noDriver;
    } cases[] = {
        {"NULL", Kind::kNull, nullptr, false},
        {"NULL anything", Kind::kNull, nullptr, false},
        {"null", Kind::kNone, nullptr, true},
        {"Windows:", Kind::kWin, nullptr, false},
        {"DirectX:Speakers", Kind::kDX, nullptr, false},
        {"ALSA:default",
         Kind::kNone,
         "Audio output device is set to an ALSA device but ALSA support is not "
         "compiled in!",
         true},
        {"JACK:system",
         Kind::kNone,
         "Audio output device is set to a JACK device but JACK support is not "
         "compiled in!",
         true},
        {"PulseAudio:default",
         Kind::kNone,
         "Audio output device is set to PulseAudio but PulseAudio support is "
         "not compiled in!",
         false},
        {"OSS:/dev/dsp", Kind::kNone, nullptr, true},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioLog log;
        std::unique_ptr<AudioOutput> out(AudioOutput::OpenAudio(c.name));
        EXPECT_EQ(KindOf(out.get()), c.kind);
        out.reset();
        const QString text = log.Collect();
        if (c.error)
        {
            const int at = text.indexOf(c.error);
            EXPECT_GE(at, 0);
            if (c.noDriver)
            {
                EXPECT_GT(text.indexOf(kNoDriver), at);
            }
        }
        EXPECT_EQ(text.contains(kNoDriver), c.noDriver);
        EXPECT_EQ(text.contains(kOss), c.noDriver);
    }
}

TEST_F(AudioFactory, BackEndThatFailedToOpenIsReturnedWithItsError)
{
    RefusingDriver driver;
    WaveOutDriver::Install(&driver);
    Set("AlwaysProcessAudio", 0);
    std::unique_ptr<AudioOutput> out(AudioOutput::OpenAudio(
        "Windows:", QString(), kFormatS16, 2, 0, 48000, kSourceVideo, false,
        false));
    ASSERT_EQ(KindOf(out.get()), Kind::kWin);
    EXPECT_EQ(out->GetError(), "Unable to set audio output parameters 48000");
}

TEST_F(AudioFactory, DeviceDescriptions)
{
    // Unusable devices: an entry that says so, or none.
    std::unique_ptr<AudioOutput::AudioDeviceEntry> jack(
        AudioOutput::GetAudioDeviceConfig("JACK:system", "Jack", true));
    ASSERT_TRUE(jack);
    EXPECT_EQ(jack->m_name, "JACK:system");
    EXPECT_EQ(jack->m_desc, "Invalid or unuseable audio device");
    EXPECT_TRUE(jack->m_settings.IsInvalid());
    EXPECT_FALSE(AudioOutput::GetAudioDeviceConfig("JACK:system", "Jack", false));

    // Six channels, no ELD, passthrough possible: the guessed codecs.
    AudioLog log;
    std::unique_ptr<AudioOutput::AudioDeviceEntry> win(
        AudioOutput::GetAudioDeviceConfig("Windows:", "Wave"));
    ASSERT_TRUE(win);
    EXPECT_EQ(win->m_desc,
              "Wave\nDevice supports up to 5.1 (guessing: LPCM, AC3, DTS)");
    EXPECT_FALSE(win->m_settings.IsInvalid());
    EXPECT_TRUE(win->m_settings.IsSupportedChannels(6));

    // Passthrough state -1: no codec text.
    std::unique_ptr<AudioOutput::AudioDeviceEntry> null(
        AudioOutput::GetAudioDeviceConfig("NULL", "Nothing"));
    ASSERT_TRUE(null);
    EXPECT_EQ(null->m_desc, "Nothing\nDevice supports up to 7.1");
    EXPECT_TRUE(log.Collect().contains(
        "Found Windows: (Wave\nDevice supports up to 5.1 (guessing: LPCM, AC3, DTS))"));
}

TEST_F(AudioFactory, OutputListEndsWithNull)
{
    SetSoundDevicesForTesting({{"Speakers (USB)", kNoPcm}, {"HDMI", kNoPcm}});
    std::unique_ptr<AudioOutput::ADCVect> list(AudioOutput::GetOutputList());
    QStringList names;
    for (const auto &entry : *list)
        names << entry.m_name;
    EXPECT_EQ(names, QStringList({"Windows:", "DirectX:Primary Sound Driver",
                                  "DirectX:Speakers (USB)", "DirectX:HDMI",
                                  "NULL"}));
    EXPECT_TRUE(list->first().m_desc.startsWith("Windows default output\n"));
    EXPECT_TRUE(list->at(2).m_desc.startsWith("Speakers (USB)\n"));
    EXPECT_TRUE(list->last().m_desc.startsWith("NULL device\n"));

    // Without the DirectSound library only the wave and null outputs remain.
    UnregisterLibrary("DSOUND.DLL");
    list.reset(AudioOutput::GetOutputList());
    names.clear();
    for (const auto &entry : *list)
        names << entry.m_name;
    EXPECT_EQ(names, QStringList({"Windows:", "NULL"}));
}
