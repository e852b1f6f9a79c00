#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <QByteArray>

#include "audio/eldutils.h"
#include "logcapture.h"
#include "logging/zorvlogging.h"

namespace
{
// An ELD block: fixed part, monitor name, then the descriptors.
std::vector<char> Block(int version, const char *name,
                        const std::vector<std::vector<unsigned char>> &sads,
                        unsigned char speakers = 0x01, int conn = 0)
{
    const int mnl = static_cast<int>(strlen(name));
    std::vector<char> b(20, 0);
    b[0] = static_cast<char>(version << 3);
    b[2] = 5;
    b[4] = static_cast<char>((3 << 5) | mnl);
    b[5] = static_cast<char>((static_cast<int>(sads.size()) << 4) |
                             (conn << 2) | 0x3);
    b[6] = 10;
    b[7] = static_cast<char>(speakers);
    b[8] = 0x11;
    b[15] = 0x22;
    b[16] = 0x34;
    b[17] = 0x12;
    b[18] = 0x78;
    b[19] = 0x56;
    for (int i = 0; i < mnl; ++i)
        b.push_back(name[i]);
    for (const auto &sad : sads)
        for (unsigned char byte : sad)
            b.push_back(static_cast<char>(byte));
    return b;
}

ELD Parse(const std::vector<char> &b)
{
    return ELD(b.data(), static_cast<int>(b.size()));
}
} // namespace

TEST(ELD, ParsesTheFixedPartAndNameOfBothVersions)
{
    for (int version : {2, 31})
    {
        ELD eld = Parse(Block(version, "TV Set", {{0x09, 0x07, 0x07}}));
        ASSERT_TRUE(eld.isValid()) << version;
        EXPECT_EQ(eld.eld_version_name(), version == 2 ? "CEA-861D or below"
                                                       : "partial");
        EXPECT_EQ(eld.product_name(), "TV Set");
        EXPECT_EQ(eld.connection_name(), "HDMI");
        EXPECT_EQ(eld.edid_version_name(), "CEA-861-B, C or D");
        EXPECT_EQ(eld.info_desc(),
                  "manufacture_id\t\t0x1234\nproduct_id\t\t0x5678\n"
                  "port_id\t\t\t0x2200000000000011\nsupport_hdcp\t\t1\n"
                  "support_ai\t\t1\naudio_sync_delay\t20\nsad_count\t\t1\n");
        EXPECT_EQ(eld.channel_allocation_desc(), " FL/FR");
    }

    ELD dp = Parse(Block(2, "", {}, 0, 1));
    ASSERT_TRUE(dp.isValid());
    EXPECT_EQ(dp.connection_name(), "DisplayPort");
    // No allocation given: every speaker.
    EXPECT_EQ(dp.data().spk_alloc, 65535);
    EXPECT_EQ(dp.channel_allocation_desc(),
              " FL/FR LFE FC RL/RR RC FLC/FRC RLC/RRC FLW/FRW FLH/FRH TC FCH");
    // An empty record and one without descriptors report stereo.
    EXPECT_EQ(dp.maxChannels(), 2);
    EXPECT_EQ(ELD().maxLPCMChannels(), 2);
    EXPECT_FALSE(ELD().isValid());
}

TEST(ELD, ReadsShortAudioDescriptors)
{
    ELD eld = Parse(Block(2, "AVR", {
                                        {0x0F, 0x07, 0x07}, // LPCM 8 ch
                                        {0x15, 0x07, 80},   // AC-3 6 ch
                                        {0x7D, 0x7F, 5 << 3}, // ext type 5
                                        {0x7D, 0x07, 1 << 3}, // HE-AAC
                                    }));
    ASSERT_TRUE(eld.isValid());
    EXPECT_EQ(eld.maxLPCMChannels(), 8);
    EXPECT_EQ(eld.maxChannels(), 8);
    EXPECT_EQ(eld.sad_desc(0), "supports coding type LPCM: channels = 8, "
                               "rates = 32000 44100 48000, bits = 16 20 24");
    EXPECT_EQ(eld.data().sad[1].max_bitrate, 640000);
    EXPECT_EQ(eld.sad_desc(1), "supports coding type AC3: channels = 6, "
                               "rates = 32000 44100 48000, max bitrate = "
                               "640000");
    // An unknown extension type loses its coding type, but the type seen
    // in the block is still listed.
    EXPECT_EQ(eld.data().sad[2].format, 0);
    EXPECT_EQ(eld.sad_desc(2), "");
    EXPECT_EQ(eld.data().sad[3].format, 15);
    EXPECT_EQ(eld.codecs_desc(), "LPCM, AC3, HE-AAC");
    EXPECT_EQ(ELD::print_pcm_rates(32 | 4096), " 32000 192000");
}

TEST(ELD, RefusesMalformedBlocks)
{
    struct Case
    {
        const char       *what;
        std::vector<char> block;
        const char       *message;
    };
    std::vector<char> longName = Block(2, "0123456789abcdef", {});
    longName[4] = static_cast<char>((3 << 5) | 17);
    std::vector<char> shortName = Block(2, "abcdef", {});
    shortName.resize(22);
    std::vector<char> missingSad = Block(2, "abcde", {{0x09, 0x07, 0x07}});
    missingSad.resize(25);
    const Case cases[] = {
        {"version", Block(3, "x", {}), "Unknown ELD version 3"},
        {"name length", longName, "MNL is reserved value 17"},
        {"name", shortName, "out of range MNL 6"},
        {"descriptor", missingSad, "out of range SAD 0"},
    };
    for (const Case &c : cases)
    {
        DebugLogCapture capture;
        verboseMask |= VB_AUDIO;
        ELD eld = Parse(c.block);
        EXPECT_FALSE(eld.isValid()) << c.what;
        EXPECT_TRUE(capture.Collect().contains(c.message)) << c.what;
    }

    // Shorter than the fixed part: refused without reading past the end
    // (each length gets a buffer of exactly that size for ASan to watch).
    for (int size = 0; size < 20; ++size)
    {
        std::vector<char> full = Block(2, "", {});
        auto *exact = new char[size];
        memcpy(exact, full.data(), size);
        ELD eld(exact, size);
        EXPECT_FALSE(eld.isValid()) << size;
        delete[] exact;
    }
}
